#pragma once
// The HUD pieces of the world root, drawn in screen space over the world from
// the interface states (hud_state.h) and the hero's live values: the hero's
// bars and purse top left, the dungeon timer top right, the banner across the
// top, the popup under it and the chat's latest system lines bottom left.
// Texts are laid out only when they change.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/game/hud/hud_state.h"
#include "components/game/hud/status_glyphs.h"
#include "components/game/hud/top_bar_geometry.h"
#include "engine/components/core/component.h"
#include "engine/qt/device_picture.h"

namespace quill::engine {
class TextLayout;
}
namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

class ChatState;
struct GameHudState;
struct CrowdControlReading;

// The HUD's small typographic rules.
struct GameUiTheme {
  // The typographic signs the HUD's small fonts draw poorly become plain
  // ones: "×" x, "·" "—" "–" "•" -, "…" ..., "→" ->, "←" <-, "★" *.
  [[nodiscard]] static std::string sanitizeDisplayText(const std::string& text);
  // Whether a text holds a Thai or Devanagari letter: their marks stack on
  // the letters, and a spaced heading style pulls them apart.
  [[nodiscard]] static bool hasMarkedScript(std::string_view text);
  // The letter spacing a style keeps for this text: none for those scripts.
  [[nodiscard]] static double scriptSafeLetterSpacing(double letterSpacing, std::string_view text);
  // The accent gold at an opacity, for the highlight of a chosen card or slot.
  [[nodiscard]] static std::uint32_t accentWash(double opacity = 0.14);
};

// Of several wordings, longest first, the first whose single line fits the
// width; the last is the fallback (shrunk to fit) and is never measured.
struct FirstFitText {
  [[nodiscard]] static std::size_t pick(const std::vector<std::string>& candidates, double maxWidth,
                                        const std::function<double(const std::string&)>& lineWidth);
};

// The black rim of a number drawn over an icon grows with its font.
struct OutlinedNumberText {
  [[nodiscard]] static double strokeWidthFor(double fontSize);
};

// Text laid in lines within a width: words greedily (a word wider than the
// width is broken between its characters), at most `maxLines` of them
// unless none is given; `truncated` when the text needed more.
struct WrappedLines {
  std::vector<std::string> lines;
  bool truncated = false;
};
[[nodiscard]] WrappedLines wrapWords(const std::string& text, double maxWidth, std::optional<int> maxLines,
                                     const std::function<double(const std::string&)>& measure);

// A text that keeps its layout until its string, its colour or the language
// changes, and while it stands still is copied from a picture of its rim
// and fill instead of drawn in five passes. Texts are English source texts drawn in the current language;
// names and what players type are drawn as given (`translate` false).
// The face a text is set in: the interface face, which the HUD and the
// panels set their texts in as the widgets do, or the plain sans face a
// text that asks for nothing is still drawn in (the travel veil's label).
enum class HudTextFace { hud, panel };

class HudText {
 public:
  HudText(double size, bool bold, bool translate = true, HudTextFace face = HudTextFace::hud)
      : _size(size), _bold(bold), _translate(translate), _face(face) {}
  void set(const std::string& text, std::uint32_t argb);
  // A new size lays the text out again at its next `set`.
  void setSize(double size) {
    if (size == _size) return;
    _size = size;
    _fill.reset();
  }
  [[nodiscard]] const engine::TextLayout* layout() const { return _fill.get(); }
  [[nodiscard]] double width() const;
  [[nodiscard]] double height() const;
  // A number over an icon: its rim is as wide as an outlined number's of its
  // size, in eight directions, rather than the one pixel of other texts.
  void setOutlinedNumber(bool outlined) {
    if (outlined == _outlinedNumber) return;
    _outlinedNumber = outlined;
    _fill.reset();
  }
  // A text over open ground, such as the chat lines over the world: its rim
  // closes round every letter, diagonals too, so pale words keep a dark edge
  // against bright snow where the four-way rim leaves the corners open.
  void setClosedRim(bool closed) {
    if (closed == _closedRim) return;
    _closedRim = closed;
    _fill.reset();
  }
  // Set in the face's italic: a text told rather than said (a told chapter).
  void setItalic(bool italic) {
    if (italic == _italic) return;
    _italic = italic;
    _fill.reset();
  }
  // How far the rim reaches past the letters.
  [[nodiscard]] double rimReach() const;
  // With a dark rim, so it reads over any floor.
  void paint(engine::Canvas& canvas, engine::Vector2 topLeft) const;
  // The same, cut at a width when the text runs past it.
  void paintWithin(engine::Canvas& canvas, engine::Vector2 topLeft, std::optional<double> maxWidth) const;
  [[nodiscard]] std::int64_t layouts() const { return _layouts; }
  [[nodiscard]] bool translates() const { return _translate; }

 private:
  double _size;
  bool _bold;
  bool _translate;
  HudTextFace _face;
  bool _outlinedNumber = false;
  bool _closedRim = false;
  bool _italic = false;
  std::string _text;
  std::uint32_t _argb = 0;
  int _revision = -1;
  std::shared_ptr<engine::TextLayout> _fill;
  std::shared_ptr<engine::TextLayout> _rim;
  std::int64_t _layouts = 0;
  mutable engine::DevicePicture _picture;
};

// A row of alike texts in the interface face, for a row of cells.
template <std::size_t N>
[[nodiscard]] std::array<HudText, N> interfaceTexts(double size, bool bold, bool translate) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<HudText, N>{((void)I, HudText(size, bold, translate, HudTextFace::panel))...};
  }(std::make_index_sequence<N>{});
}

// What the hero's bars show, read from the world's actor every frame.
struct HeroVitals {
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::int64_t mana = 0;
  std::int64_t maxMana = 1;
  std::int64_t level = 1;
  std::int64_t gold = 0;
  // Progress through the current level, 0 to 1.
  double levelProgress = 0;
  bool inFight = false;
  // The shield over the hero's health, drawn as a gold strip above the bar.
  std::int64_t overhealShield = 0;
};

// The bars of the world's actor: a non-positive maximum shows as 1, so a bar
// never divides by zero or overflows.
[[nodiscard]] HeroVitals heroVitalsOf(const sim::HeadlessActor& actor);

// The top bar's strip and the hero's two vital bars in it, where the bar's
// geometry puts them (top_bar_geometry.h), the overheal shield over the
// health bar; under the strip's left end the purse line. The bar's buttons
// and badge are widgets over the world, placed from the same geometry.
class HeroVitalsBar final : public engine::Component {
 public:
  // The purse line under the strip, its left edge and its height.
  static constexpr double kPurseLeft = 12;
  static constexpr double kPurseHeight = 18;
  // The gold coin after the purse's amount, 4 pixels after it, as a gold amount label draws it.
  static constexpr double kPurseCoinSize = 13;
  static constexpr double kPurseCoinGap = 4;
  // The strip: near black, nearly opaque, with a bronze line at its foot.
  static constexpr std::uint32_t kPlateArgb = 0xFF120E0B;
  static constexpr double kPlateOpacity = 0.92;
  static constexpr std::uint32_t kStripFootArgb = 0xFF6B5340;
  // The geometry as the bar was last placed over the world; without one
  // (no top bar laid out yet) the full bar is resolved for the view.
  explicit HeroVitalsBar(std::function<std::optional<HeroVitals>()> source,
                         std::function<engine::Rect()> viewRect = {},
                         std::function<std::optional<TopBarGeometry>()> placed = {});
  void render(engine::Canvas& canvas) override;
  // The geometry of the last frame drawn.
  [[nodiscard]] const TopBarGeometry& geometry() const { return _geometry; }
  // The full bar's geometry for a view with no top bar laid out over it.
  [[nodiscard]] static TopBarGeometry defaultGeometry(const engine::Rect& view);

 private:
  std::function<std::optional<HeroVitals>()> _source;
  std::function<engine::Rect()> _viewRect;
  std::function<std::optional<TopBarGeometry>()> _placed;
  TopBarGeometry _geometry;
  HudText _hp{12, true, true, HudTextFace::panel};
  HudText _mana{12, true, true, HudTextFace::panel};
  // The purse line: the level, the gold as an amount with its coin (as the
  // currency labels show money), and the fight mark.
  HudText _purse{12, true, true, HudTextFace::panel};
  HudText _purseGold{12, true, false, HudTextFace::panel};
  HudText _purseFight{12, true, true, HudTextFace::panel};
};

// The hero's status chips under the top bar, in rows that end against the
// minimap at the right and wrap before the buttons under the bar's left
// end: the magic shield and deny death, the
// crowd-control and stealth times, momentum and the final trap, each live
// rite stack (its name and count) and each resting unique passive (its name
// and the time until it is ready, over a bar of the wait already passed),
// then the fight and combat statuses that keep the hero from logging out.
class StatusChipsView final : public engine::Component {
 public:
  static constexpr double kGap = 4;
  // A chip's text at the status size of 100 %.
  static constexpr double kChipTextSize = 11;
  explicit StatusChipsView(const GameHudState& state, std::function<const sim::HeadlessActor*()> hero = {},
                           std::function<engine::Rect()> viewRect = {});
  // The room the minimap under the bar's right end takes from the view's
  // right edge, read each frame; the chips' rows end before it.
  void setTopRightReserve(std::function<double()> reserve) { _topRightReserve = std::move(reserve); }
  // The top bar's foot, read each frame; none: the last one laid out.
  void setTopBarBottom(std::function<double()> bottom) { _barBottom = std::move(bottom); }
  // Adds what the client's own statuses of the hero know (momentum, the
  // final trap) to the crowd-control reading; none adds nothing.
  void setHeroStatuses(std::function<void(CrowdControlReading&)> statuses) { _heroStatuses = std::move(statuses); }
  // The player's status size in percent (60 to 150), read each frame: the
  // chips' texts, marks, margins and gaps grow and shrink with it. None
  // keeps 100.
  void setStatusScalePercent(std::function<int()> percent) { _statusScalePercent = std::move(percent); }
  void render(engine::Canvas& canvas) override;

  // Tests look inside through these.
  // The chips' texts drawn by the last render, in order.
  [[nodiscard]] const std::vector<std::string>& shownTexts() const { return _shown; }
  // The boxes they took.
  [[nodiscard]] const std::vector<engine::Rect>& shownBoxes() const { return _boxes; }

  // What the chip under the point says of itself, translated; empty where
  // no chip with words of its own lies.
  [[nodiscard]] std::string tooltipAt(engine::Vector2 point) const;

 private:
  const GameHudState& _state;
  std::function<const sim::HeadlessActor*()> _hero;
  std::function<engine::Rect()> _viewRect;
  std::function<double()> _topRightReserve;
  std::function<double()> _barBottom;
  std::function<void(CrowdControlReading&)> _heroStatuses;
  std::function<int()> _statusScalePercent;
  std::vector<HudText> _texts;
  // Each chip's glyph, kept while it stands still.
  std::vector<KeptStatusGlyph> _glyphs;
  std::vector<std::string> _shown;
  std::vector<engine::Rect> _boxes;
  std::vector<std::string> _tooltips;
};

// The experience strip along the view's foot: the level, the experience
// gathered into it and the share of the way to the next, over a gold fill.
// The dark track and its fill are a 6-pixel band; the label is taller than
// the band, so it stands over it, rising above the track rather than being
// cut at the view's foot.
class ExperienceBarView final : public engine::Component {
 public:
  static constexpr double kHeight = 6;
  ExperienceBarView(std::function<std::optional<std::int64_t>()> experience, std::function<engine::Rect()> viewRect);
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const std::string& shownLabel() const { return _shown; }

 private:
  std::function<std::optional<std::int64_t>()> _experience;
  std::function<engine::Rect()> _viewRect;
  HudText _label{7, false, false, HudTextFace::panel};
  std::string _shown;
};

// The banner, popup, dungeon timer and chat lines of the HUD state.
class HudMessagesView final : public engine::Component {
 public:
  // Chat lines stay on screen this long after they were added.
  static constexpr double kChatLineSeconds = 12;
  static constexpr std::size_t kChatLinesShown = 6;
  // Their rows, once long lines are wrapped, and the widest a row may be.
  static constexpr std::size_t kChatRowsShown = 12;
  static constexpr double kChatColumnWidth = 480;
  HudMessagesView(const GameHudState& state, std::function<engine::Rect()> viewRect);
  void render(engine::Canvas& canvas) override;
  // How far above their usual place the chat lines start, read each frame:
  // the frame-rate readout takes the corner under them while it is shown.
  void setChatLift(std::function<double()> lift) { _chatLift = std::move(lift); }
  // The height the hotbar keeps at the foot, read each frame; none: the
  // bar's height at scale 1.
  void setFootReserve(std::function<double()> reserve) { _footReserve = std::move(reserve); }
  // The top bar's foot, read each frame: the dungeon timer stands centred
  // under it, then the banner. None: the last one laid out.
  void setTopBarBottom(std::function<double()> bottom) { _barBottom = std::move(bottom); }
  // What the information popup's corner stands above (the desktop hotbar,
  // or the touch scheme's walk control), read each frame; none: the
  // desktop's at scale 1.
  void setPopupPlacement(std::function<HudInfoPopupPlacement()> placement) {
    _popupPlacement = std::move(placement);
  }
  // The banner: a rounded dark box under the top bar, its words at 15
  // pixels, framed in the HUD's gold; a just received whisper shown in its
  // place is framed and worded in the colour its line takes in the chat.
  static constexpr double kBannerFontSize = 15;
  static constexpr double kBannerCornerRadius = 8;
  // The dungeon timer's plate, rounded as it is laid out at 32 before it is
  // shown at a third of that.
  static constexpr double kDungeonTimerCornerRadius = 8;
  static constexpr std::uint32_t kBannerFrameArgb = 0xFFD4A84B;
  static constexpr std::uint32_t kWhisperNoticeArgb = 0xFFD4A0FF;
  // The information popup's card: a parchment card in the view's lower
  // left corner, at most this wide, its text wrapped inside.
  static constexpr double kPopupMaxWidth = 320;
  static constexpr double kPopupPadding = 10;
  static constexpr double kPopupFontSize = 13.5;
  static constexpr std::uint32_t kPopupFillArgb = 0xFFF3E6C8;
  static constexpr std::uint32_t kPopupBorderArgb = 0xFF7A5230;
  static constexpr std::uint32_t kPopupTextArgb = 0xFF2B2015;
  // Tests look inside through these.
  // Where the card was drawn at the last frame; none while no popup shows.
  [[nodiscard]] const std::optional<engine::Rect>& popupCard() const { return _popupCard; }

 private:
  const GameHudState& _state;
  std::function<engine::Rect()> _viewRect;
  std::function<double()> _chatLift;
  std::function<double()> _footReserve;
  std::function<double()> _barBottom;
  std::function<HudInfoPopupPlacement()> _popupPlacement;
  // A banner may hold several lines (a whisper's); each is laid out alone.
  std::vector<HudText> _banner;
  std::string _bannerText;
  bool _bannerIsWhisper = false;
  void paintPopupCard(engine::Canvas& canvas, const engine::Rect& view, const std::string& text);
  // The popup text the diagnostic trace last named; set once it has named one.
  std::optional<std::optional<std::string>> _tracedPopup;
  std::string _popupText;
  int _popupRevision = -1;
  std::vector<std::shared_ptr<engine::TextLayout>> _popupLines;
  std::optional<engine::Rect> _popupCard;
  HudText _timer{16, true, true, HudTextFace::panel};
  std::vector<HudText> _chat;
  // The rows a shown chat line wraps to, by its shown text, for the
  // language and column width they were wrapped at.
  [[nodiscard]] const std::vector<std::string>& chatRows(const std::string& line, double width);
  std::unordered_map<std::string, std::vector<std::string>> _wrapped;
  int _wrapRevision = -1;
  double _wrapWidth = 0;
};

}  // namespace quill::client
