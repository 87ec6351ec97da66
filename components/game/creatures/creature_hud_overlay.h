#pragma once
// What is drawn over the actors: each creature's name in its health colour,
// its health bar, its floating numbers and its speech, and the numbers of
// creatures that are gone. Only actors inside the camera's view, grown by 64
// pixels, are visited, through the manager's spatial index.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/math/vector2.h"
#include "engine/qt/device_picture.h"
#include "engine/text/text_paint.h"

namespace quill::client {

class Creature;
class CreatureManager;
enum class CreatureKind;

// A name drawn with a dark outline, laid out again only when its text or
// colour changes. Text is laid out as plain text: a player's name is never
// read as markup. A name that stands still on the screen is copied from a
// picture of its nine passes instead of drawing them again every frame.
class CombatHudNameLabel {
 public:
  void layout(const std::string& text, std::uint32_t argb);
  void paint(engine::Canvas& canvas, engine::Vector2 topLeft) const;
  [[nodiscard]] double width() const;
  [[nodiscard]] double height() const;
  [[nodiscard]] const std::string& text() const { return _text; }
  [[nodiscard]] int layouts() const { return _layouts; }

 private:
  std::shared_ptr<engine::TextLayout> _fill;
  std::shared_ptr<engine::TextLayout> _outline;
  std::string _text;
  std::uint32_t _argb = 0;
  int _layouts = 0;
  mutable engine::DevicePicture _picture;
};

// The overheal shield's bar, one pixel high just above a health bar, filled
// by the shield's share of the maximum hit points (all of it for a shield
// larger than the maximum); nothing without a shield. Drawn in the actor's
// own pixels.
class OverheadOverhealShieldBar {
 public:
  static constexpr std::uint32_t kBackArgb = 0xFF2A2208;
  static constexpr std::uint32_t kFillArgb = 0xFFFFD21F;
  static constexpr std::uint32_t kBorderArgb = 0xAA000000;
  static void paint(engine::Canvas& canvas, std::int64_t maxHitPoints, std::int64_t shield, double left, double width);
};

// The colour a name is drawn in: its health colour, lifted toward white where
// it is too dark to read against its outline (a nearly dead creature's red).
[[nodiscard]] std::uint32_t readableNameArgb(std::uint32_t healthArgb);

// What the quest glyphs over NPCs show, asked twice a second.
struct QuestGlyphs {
  // NPCs with a quest the hero could take: an exclamation mark.
  std::set<std::string> offerNpcIds;
  // A forge quest waits: a question mark over the forge masters and the city's Holy Forge.
  bool forgePending = false;
};

class CreatureHudOverlay final : public engine::Component {
 public:
  static constexpr double kQuestGlyphRefreshSeconds = 0.5;
  static constexpr double kViewPadding = 64;
  // Text is laid out this many times larger and drawn scaled down, so the
  // tiny world-pixel sizes stay sharp under the camera's zoom.
  static constexpr double kTextScale = 4;
  static constexpr double kNameSize = 4.2;
  static constexpr double kNameLetterSpacing = 0.25;
  // A name's line is this many times its size high.
  static constexpr double kNameLineHeight = 1.0;
  static constexpr double kNumberSize = 6;
  static constexpr double kSpeechSize = 4.5;
  static constexpr double kBannerSize = 5;
  // A bubble keeps four lines this wide; a widened one takes the whole text.
  static constexpr double kBubbleWidth = 102.4;
  static constexpr double kWidenedBubbleWidth = 384;
  static constexpr int kBubbleLines = 4;
  static constexpr std::uint32_t kBannerArgb = 0xFFFFB08A;
  // Above the darkness and the lighting layers: names, bars, numbers and
  // speech read the same by day and by night.
  static constexpr std::int64_t kAboveLightingPriority = 280;
  // How far a name's bottom stands above its figure's top, just clear of the
  // health bar.
  static constexpr double kNameAboveTile = 4.35;
  // The least room between two NPCs' names side by side, about a blank's
  // width, and between one name and the next lifted over it.
  static constexpr double kNameSpacing = 1.5;
  static constexpr double kNameLineGap = 1.0;
  // How far a banner's bottom stands above the name or bubble it clears.
  static constexpr double kBannerGap = 1.45;

  // `visible` gives the world rectangle the camera shows now.
  CreatureHudOverlay(const CreatureManager& manager, std::function<engine::Rect()> visible,
                     std::int64_t priority = 106);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  // The words a creature's banner shows: its text in the interface language
  // (a refusal is kept as its English key and read at drawing, so a
  // language chosen while it shows is followed too).
  [[nodiscard]] static std::string bannerShown(const Creature& c);
  // The quest glyphs' source and the floor the view shows (the Holy Forge
  // glyph stands on the city floor).
  void setQuestGlyphSource(std::function<QuestGlyphs()> source, std::function<std::int64_t()> viewFloor);
  // While this says so (a dialogue stands open, showing the same words in
  // its own panel) no bubble is drawn: one wider than the panel would poke
  // out at its edges. The words are kept and show again when it closes.
  void setBubblesHiddenWhile(std::function<bool()> hidden);

  // A tap at a world point on a bubble drawn in the last frame (the first
  // drawn there wins): true when the bubble took it.
  bool tapBubble(engine::Vector2 worldPoint) const;
  // Where the last frame drew each bubble, in the order drawn.
  struct BubbleHit {
    std::int64_t netId = 0;
    engine::Rect rect;
    bool truncated = false;
  };

  static void renderHealthBar(engine::Canvas& canvas, const Creature& creature);

  // Tests look inside through these.
  [[nodiscard]] const QuestGlyphs& questGlyphs() const { return _glyphs; }
  [[nodiscard]] const std::vector<BubbleHit>& bubbleHits() const { return _bubbleHits; }

 private:
  struct PlacedLabel {
    const Creature* creature = nullptr;
    CombatHudNameLabel* label = nullptr;
    engine::Rect rect;
  };
  // Draws one creature's name, bar and bubble, and keeps its banner for the
  // banners' pass.
  void renderCreature(engine::Canvas& canvas, const Creature& creature, const PlacedLabel* placed);
  // The name label a creature shows now, laid out; null for none (a dead monster).
  [[nodiscard]] CombatHudNameLabel* labelOf(const Creature& creature);
  // Where the label sits over its creature, centred on its tile.
  [[nodiscard]] static engine::Rect nameLabelRect(const Creature& creature, const CombatHudNameLabel& label);
  // A name placed this frame, over a creature of a kind, and the band under
  // it that the creature's bars take (empty for a creature without bars).
  struct Plate {
    engine::Rect rect;
    CreatureKind kind;
    engine::Rect bars;
  };
  // The band a name's bars take under it: the health bar and the shield's
  // bar over it, as wide as the bar, over the figure's tile.
  [[nodiscard]] static engine::Rect barsUnder(const Creature& creature, const engine::Rect& plate);
  // `plate`, the name of a creature of `kind`, lifted over the names of other
  // kinds already placed this frame that it or its bars would print into, or
  // whose bars would strike through it.
  [[nodiscard]] static engine::Rect clearOfPlatesAbove(engine::Rect plate, CreatureKind kind, engine::Rect bars,
                                                       const std::vector<Plate>& placed);
  // `text` moved sideways and down just enough to lie whole inside `view`
  // (a text wider than the view keeps its left edge at the view's).
  [[nodiscard]] static engine::Rect keptInView(engine::Rect text, const engine::Rect& view);
  // The passes names and bars are drawn in, each over the one before.
  enum class HudPass { monsters, locals, players };
  [[nodiscard]] static HudPass hudPassOf(const Creature& creature);
  void renderNumbers(engine::Canvas& canvas, engine::Vector2 origin, const class DamageNumbers& numbers);
  // Above the name label when there is one (`labelTop`, where it was placed);
  // where the bubble was drawn, when one was.
  std::optional<engine::Rect> renderSpeech(engine::Canvas& canvas, const Creature& creature,
                                           std::optional<double> labelTop);
  // A banner waiting for the banners' pass: its creature and the height its
  // bottom stays above (clear of the creature's own name and bubble).
  struct PendingBanner {
    const Creature* creature = nullptr;
    double above = 0;
  };
  void renderBanner(engine::Canvas& canvas, const PendingBanner& banner);
  void renderQuestGlyph(engine::Canvas& canvas, const Creature& npc, double labelTop);
  void renderHolyForgeGlyph(engine::Canvas& canvas, const engine::Rect& paddedView);
  [[nodiscard]] std::shared_ptr<engine::TextLayout> layoutText(const std::string& text, double size, std::uint32_t argb,
                                                               bool bold);

  const CreatureManager& _manager;
  std::vector<BubbleHit> _bubbleHits;
  // The name plates placed so far this frame.
  std::vector<Plate> _plates;
  // The banners of this frame, drawn after every name.
  std::vector<PendingBanner> _banners;
  std::function<engine::Rect()> _visible;
  std::function<QuestGlyphs()> _glyphSource;
  std::function<std::int64_t()> _viewFloor;
  std::function<bool()> _bubblesHidden;
  QuestGlyphs _glyphs;
  double _clock = 0;
  double _glyphRefresh = 0;
  std::unordered_map<std::int64_t, CombatHudNameLabel> _labels;
  // Laid-out numbers and speech, reused across frames; cleared when full, so
  // what the events show cannot grow it.
  static constexpr std::size_t kMaxCachedTexts = 512;
  std::unordered_map<std::string, std::shared_ptr<engine::TextLayout>> _texts;
};

}  // namespace quill::client
