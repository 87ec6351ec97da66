#pragma once
// The HUD pieces of the world root, drawn in screen space over the world from
// the interface states (hud_state.h) and the hero's live values: the hero's
// bars and purse top left, the dungeon timer top right, the banner across the
// top, the popup under it and the chat's latest system lines bottom left.
// Texts are laid out only when they change.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A text that keeps its layout until its string, its colour or the language
// changes, and while it stands still is copied from a picture of its rim
// and fill instead of drawn in five passes. Texts are English source texts drawn in the current language;
// names and what players type are drawn as given (`translate` false).
class HudText {
 public:
  HudText(double size, bool bold, bool translate = true) : _size(size), _bold(bold), _translate(translate) {}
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
  // How far the rim reaches past the letters.
  [[nodiscard]] double rimReach() const;
  // With a dark rim, so it reads over any floor.
  void paint(engine::Canvas& canvas, engine::Vector2 topLeft) const;
  // The same, cut at a width when the text runs past it.
  void paintWithin(engine::Canvas& canvas, engine::Vector2 topLeft, std::optional<double> maxWidth) const;
  [[nodiscard]] std::int64_t layouts() const { return _layouts; }

 private:
  double _size;
  bool _bold;
  bool _translate;
  bool _outlinedNumber = false;
  std::string _text;
  std::uint32_t _argb = 0;
  int _revision = -1;
  std::shared_ptr<engine::TextLayout> _fill;
  std::shared_ptr<engine::TextLayout> _rim;
  std::int64_t _layouts = 0;
  mutable engine::DevicePicture _picture;
};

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

class HeroVitalsBar final : public engine::Component {
 public:
  static constexpr double kBarWidth = 180;
  static constexpr double kBarHeight = 12;
  static constexpr double kLeft = 12;
  static constexpr double kTop = 12;
  // Below the purse line: the view's own buttons start here, so they never
  // cover the bars (a 12 px line is at most 18 px high).
  static constexpr double kBlockBottom = kTop + 2 * (kBarHeight + 4) + 4 + 4 + 18;
  // The widest row under the bars: the top bar's four navigation buttons
  // and the level badge at its widest (a longer class name is cut short).
  static constexpr double kLevelBadgeMaxWidth = 90;
  static constexpr double kNavRowWidth = 4 * 40 + 3 + 8 + kLevelBadgeMaxWidth;
  // The top-left corner the bars and the view's buttons under them take
  // (the navigation row, then the Leave row, each at most 40 px high);
  // panels drawn over the world keep out of it, as the buttons are widgets
  // over the whole canvas.
  static constexpr double kCornerRight = kLeft + (kNavRowWidth > kBarWidth + 40 ? kNavRowWidth : kBarWidth + 40) + 4;
  static constexpr double kCornerBottom = kBlockBottom + 4 + 40 + 4 + 40;
  // The plate under the bars and the purse line: near black, nearly opaque.
  static constexpr std::uint32_t kPlateArgb = 0xFF120E0B;
  static constexpr double kPlateOpacity = 0.92;
  [[nodiscard]] static engine::Rect plateRect() {
    return engine::Rect::fromLTRB(kLeft - 6, kTop - 8, kLeft + kBarWidth + 6, kBlockBottom);
  }
  explicit HeroVitalsBar(std::function<std::optional<HeroVitals>()> source);
  void render(engine::Canvas& canvas) override;

 private:
  std::function<std::optional<HeroVitals>()> _source;
  HudText _hp{11, true};
  HudText _mana{11, true};
  HudText _purse{12, true};
};

// The hero's status chips in a row beside its bars, wrapping onto further
// rows before the view's right quarter: the magic shield and deny death, the
// crowd-control and stealth times, momentum and the final trap, each live
// rite stack (its name and count) and each resting unique passive (its name
// and the time until it is ready, over a bar of the wait already passed),
// then the fight and combat statuses that keep the hero from logging out.
class StatusChipsView final : public engine::Component {
 public:
  static constexpr double kLeft = HeroVitalsBar::kCornerRight + 8;
  static constexpr double kTop = HeroVitalsBar::kTop;
  static constexpr double kGap = 4;
  explicit StatusChipsView(const GameHudState& state, std::function<const sim::HeadlessActor*()> hero = {},
                           std::function<engine::Rect()> viewRect = {});
  // The room the buttons at the view's top right take from its right edge,
  // read each frame; the chips wrap before it.
  void setTopRightReserve(std::function<double()> reserve) { _topRightReserve = std::move(reserve); }
  void render(engine::Canvas& canvas) override;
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
  std::vector<HudText> _texts;
  std::vector<std::string> _shown;
  std::vector<engine::Rect> _boxes;
  std::vector<std::string> _tooltips;
};

// The experience strip along the view's foot: the level, the experience
// gathered into it and the share of the way to the next, over a gold fill.
class ExperienceBarView final : public engine::Component {
 public:
  static constexpr double kHeight = 10;
  ExperienceBarView(std::function<std::optional<std::int64_t>()> experience, std::function<engine::Rect()> viewRect);
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const std::string& shownLabel() const { return _shown; }

 private:
  std::function<std::optional<std::int64_t>()> _experience;
  std::function<engine::Rect()> _viewRect;
  HudText _label{7, false};
  std::string _shown;
};

// The banner, popup, dungeon timer and chat lines of the HUD state.
class HudMessagesView final : public engine::Component {
 public:
  // Chat lines stay on screen this long after they were added.
  static constexpr double kChatLineSeconds = 12;
  static constexpr std::size_t kChatLinesShown = 6;
  HudMessagesView(const GameHudState& state, std::function<engine::Rect()> viewRect);
  void render(engine::Canvas& canvas) override;
  // How far above their usual place the chat lines start, read each frame:
  // the frame-rate readout takes the corner under them while it is shown.
  void setChatLift(std::function<double()> lift) { _chatLift = std::move(lift); }
  // The height the hotbar keeps at the foot, read each frame; none: the
  // bar's height at scale 1.
  void setFootReserve(std::function<double()> reserve) { _footReserve = std::move(reserve); }
  // The room the buttons at the view's top right take from its right edge,
  // read each frame: the dungeon timer stands left of them.
  void setTopRightReserve(std::function<double()> reserve) { _topRightReserve = std::move(reserve); }

 private:
  const GameHudState& _state;
  std::function<engine::Rect()> _viewRect;
  std::function<double()> _chatLift;
  std::function<double()> _footReserve;
  std::function<double()> _topRightReserve;
  // A banner may hold several lines (a whisper's); each is laid out alone.
  std::vector<HudText> _banner;
  std::string _bannerText;
  HudText _popup{14, false};
  HudText _timer{16, true};
  std::vector<HudText> _chat;
};

}  // namespace quill::client
