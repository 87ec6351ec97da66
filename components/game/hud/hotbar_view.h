#pragma once
// The action bar at the foot of the view: a panel of the ten slots of the
// hero's bar on the keys 1 to 9 and 0, each with its key, an icon, its name
// and the cooldown it is under, and above its right end the two potion keys
// (R and E). A tap on a slot uses it as its key would, or picks an empty one
// for the next bind; a long press on a spell repeats it until the finger
// lifts, on an item unbinds it. What a slot holds is the world's actor's; the
// row is rebuilt from it every frame (Qt-free rows, so what the bar shows is
// checked without a display). The bar grows with the interface scale and
// always stays inside the view.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/action_bar_layout.h"
#include "components/game/hud/hud_views.h"
#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"
#include "sim/items/inventory_potion_policy.h"

namespace quill::sim {
class HeadlessActor;
struct SpellDef;
}  // namespace quill::sim

namespace quill::client {

// The icon colour of a spell: its kind, and an attack's element, at a glance.
[[nodiscard]] std::uint32_t spellArgb(const sim::SpellDef& def);

// What one slot of the bar shows.
struct HotbarSlotView {
  // "1" to "9", then "0".
  std::string keyLabel;
  std::optional<std::int64_t> entryId;
  bool spell = false;
  std::string name;
  // The letters drawn on the icon when it has no picture.
  std::string glyph;
  std::uint32_t iconArgb = 0;
  // An item's picture under assets/images (empty for a spell).
  std::string iconPath;
  // Seconds the slot still waits, and that wait as a share of the whole.
  double cooldownSeconds = 0;
  double cooldownFraction = 0;
  // Units of the item in the bag, and with what the hero wears (0 for a spell).
  std::int64_t count = 0;
  std::int64_t owned = 0;
  // What a cast of the spell costs.
  std::int64_t manaCost = 0;
  // False while the hero lacks the mana or the bag lacks the item.
  bool usable = false;
  // A lasting spell of the hero's that is up now (a shield, an aura, a
  // haste): its slot shows it and a tap takes it down.
  bool engaged = false;
  // The slot the player picked for the next bind; an item the hero wears.
  bool selected = false;
  bool equipped = false;
  // False for a spell id the catalog lacks.
  bool known = true;
  // A potion where the arena forbids drinking one: shown, never usable.
  bool arenaBlocked = false;
  // A light spell in the Night Reign's darkness: shown, never usable.
  bool blockedOnFloor = false;
  // The spell's own words for the tooltip, and what it asks of a cast.
  std::string description;
  // A spell that needs a target, or a rune thrown at one.
  bool needsTarget = false;
  bool heavyMissile = false;
  // The art's native side (16 or 32 pixels).
  int sourcePixels = 32;
  // Conjure Summon stands for the creature the hero has captured, if any.
  std::optional<std::int64_t> summonCreatureId;
  // The spell as the hero's skills present it, whose picture the slot
  // shows; catalog definitions live as long as the program.
  const sim::SpellDef* spellDef = nullptr;
};

inline constexpr int kHotbarSlots = 10;
using HotbarRow = std::array<HotbarSlotView, kHotbarSlots>;

class ActionBarState;
class ClientSpellClock;
class ConsumableCooldown;

// The bar of the actor as it stands. With the hero's spell clock the waits
// are the clock's (what the world last reported, counted down, with the
// offensive lockout); without one, the actor's own record of them.
[[nodiscard]] HotbarRow hotbarRowOf(const sim::HeadlessActor& actor, const ClientSpellClock* clock = nullptr);
// Marks the row's potions blocked (and not usable) while the arena forbids them.
void blockPotionsInTheArena(HotbarRow& row, bool arenaBlocks);
void blockPotionSlotInTheArena(HotbarSlotView& slot, bool arenaBlocks);
// Puts the wait after a potion on every potion of the row: its seconds and
// share, and not usable until it has run.
void coolPotions(HotbarRow& row, const ConsumableCooldown* potions);
void coolPotionSlot(HotbarSlotView& slot, const ConsumableCooldown* potions);
// The same for the wait after a rune, on every rune of the row.
void coolRunes(HotbarRow& row, const ConsumableCooldown* runes);
void coolRuneSlot(HotbarSlotView& slot, const ConsumableCooldown* runes);
// The face of one id as a slot shows it (without its key); a hero lets it
// count the bag and read the cooldowns and mana, a clock gives the waits.
// Whether the hero's lasting spell of this id is up, as its record says.
[[nodiscard]] bool hotbarSpellEngaged(const sim::HeadlessActor& hero, std::int64_t spellId);
inline constexpr std::uint32_t kEngagedSlotArgb = 0xFF3CB371;

[[nodiscard]] HotbarSlotView hotbarSlotViewOf(std::int64_t id, const sim::HeadlessActor* hero,
                                              const ClientSpellClock* clock = nullptr);
// The first letters of a name's first two words ("Light Healing" -> "LH").
[[nodiscard]] std::string hotbarGlyphOf(const std::string& name);

// The native side of an id's art: 16 for Light Healing, Conjure Summon, a
// healing item and an item with its own picture; 32 for anything else.
[[nodiscard]] int hotbarIconSourcePixelsForId(std::int64_t id);
// The side the art is drawn at in that box: the largest whole multiple of
// its native pixels that fits, so small art doubles crisply; the box itself
// when it is smaller than 32-pixel art, whatever the art's own side.
[[nodiscard]] double hotbarIconDrawnSide(double inner, int sourcePixels);

// A slot's picture and the part of it to draw: an item's own art, a spell's
// picture, or the first frame of the captured creature Conjure Summon stands
// for. None while the picture loads or when the slot has none.
struct HotbarIconArt {
  std::shared_ptr<engine::Image> image;
  engine::Rect source;
};
[[nodiscard]] std::optional<HotbarIconArt> hotbarIconArt(const HotbarSlotView& slot);
// Draws the slot's picture centred in `box` (nearest-neighbour, dimmed while
// it cannot be used); false when it has none to draw. A spell without an
// offscreen raster to keep its picture in is painted straight into the box.
bool drawHotbarIcon(engine::Canvas& canvas, const HotbarSlotView& slot, const engine::Rect& box);

// What the pointer over a slot tells, in English (translated line by line
// when shown): the name and key, the spell's words, then what a tap does or
// why it cannot.
struct HotbarTooltipState {
  bool hasTarget = false;
  // The spell waiting for a click on its target or the ground.
  std::optional<std::int64_t> armedSpell;
};
[[nodiscard]] std::string hotbarSlotTooltip(const HotbarSlotView& slot, const HotbarTooltipState& state);
// Whether a tap on the slot would act now: a spell paid for, off its
// cooldown and with what it needs to aim at; an item the hero can use.
[[nodiscard]] bool hotbarSlotReady(const HotbarSlotView& slot, const HotbarTooltipState& fight);
// The number in a slot's lower right corner: a spell's seconds left while
// it waits (gold), else its mana cost (light blue when ready, grey when
// not); an item's count owned; none for an empty slot or nothing owned.
struct HotbarCornerNumber {
  std::string text;
  std::uint32_t argb = 0;
  bool operator==(const HotbarCornerNumber&) const = default;
};
[[nodiscard]] std::optional<HotbarCornerNumber> hotbarCornerNumber(const HotbarSlotView& slot,
                                                                   const HotbarTooltipState& fight);
[[nodiscard]] std::string potionKeyTooltip(sim::PotionCarryKind kind);
[[nodiscard]] std::string pullLootTooltip();

// The wedge a cooldown still covers, from 12 o'clock clockwise over
// `progress` of a turn, as a fan round `centre` of `radius`; empty when
// nothing is left.
[[nodiscard]] std::vector<engine::Vector2> cooldownSweepWedge(engine::Vector2 centre, double radius, double progress);

class HotbarView final : public engine::Component, public engine::TapCallbacks {
 public:
  // The height of the strip the bar keeps at the foot of a view at scale 1;
  // `reservedHeight` gives it for a view and scale.
  static constexpr double kReservedHeight = ActionBarLayout::kBottom + ActionBarLayout::kSlotHeight +
                                            2 * ActionBarLayout::kPanelPadY + ActionBarLayout::kGap +
                                            ActionBarLayout::kQuickSize;

  struct Sources {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<engine::Rect()> viewRect;
    // Uses slot 0 to 9, as its key would (when no bar model is given).
    std::function<void(int slot)> activate;
    // The bar's model: taps pick, use and unbind through it.
    ActionBarState* actionBar = nullptr;
    // The interface scale (1 at 100 %); none is 1.
    std::function<double()> scale;
    // Hold-to-cast of a slot under a long press, and its end.
    std::function<void(int slot)> beginHold;
    std::function<void(int slot)> endHold;
    // The hero's spell clock, whose waits the slots sweep; none reads the actor's.
    std::function<const ClientSpellClock*()> spellClock;
    // The pull-loot key left of the potions: pressed, lifted (a tap pulls,
    // a second's hold opens the loot filter) or abandoned.
    std::function<void()> pullLootDown;
    std::function<void()> pullLootUp;
    std::function<void()> pullLootCancel;
    // What the tooltip needs of the hero's fight.
    std::function<HotbarTooltipState()> tooltipState;
    // True during an arena match and on the arena's floor, where no potion
    // may be drunk; none: potions are never blocked.
    std::function<bool()> arenaBlocksPotions;
    // The wait after a potion, shown on the potion keys and slots; none: no wait.
    std::function<const ConsumableCooldown*()> potionCooldown;
    // The wait after a rune, shown on the rune slots; none: no wait.
    std::function<const ConsumableCooldown*()> runeCooldown;
  };

  explicit HotbarView(Sources sources);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onLongTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;
  void onTapCancel(engine::TapCancelEvent& event) override;

  // The bar's places in a view at a scale; none for a frame smaller than the
  // smallest window (a thumbnail of the world), which is left to the world.
  [[nodiscard]] static std::optional<ActionBarLayout> layoutIn(const engine::Rect& view, double scale = 1);

  // Tests look inside through these.
  // What the bar showed at its last frame, and where.
  [[nodiscard]] const HotbarRow& shownRow() const { return _row; }
  [[nodiscard]] const std::optional<ActionBarLayout>& shownLayout() const { return _layout; }

  [[nodiscard]] static std::optional<int> slotAt(const engine::Rect& view, engine::Vector2 point);
  // How much of the view's foot the bar takes at a scale (0 without a bar).
  [[nodiscard]] static double reservedHeight(const engine::Rect& view, double scale);
  // Docked in the right pane: the bar becomes the pane's grid of twelve
  // cells in `area` (the pane's card's own coordinates) and leaves the
  // world, which then neither draws it nor gives it taps; the card draws it
  // with `renderDocked` and hands it its presses. None brings it back under
  // the world.
  struct DockGrid {
    engine::Rect area;
    int columns = 4;
    double slotSize = 48;
    double gap = 4;
    bool operator==(const DockGrid&) const = default;
  };
  void setDockGrid(std::optional<DockGrid> grid) { _dockGrid = grid; }
  // The bar's pieces by the names a tool finds them by, where they stand now:
  // each slot ("action-bar-slot-" and its index, "action-grid-slot-" in the
  // pane's grid), the potion keys ("potion-hotkey-" and the kind) and, while
  // the potion wait runs, their sweeps ("potion-hotkey-cooldown-" and the kind).
  [[nodiscard]] std::vector<std::pair<std::string, engine::Rect>> namedBoxes() const;
  void renderDocked(engine::Canvas& canvas);
  // A press, a long press, a release and a lost press at a point of the
  // bar's own coordinates, as the world's taps give them.
  void pressAt(engine::Vector2 point);
  void longPressAt(engine::Vector2 point);
  void releaseAt(engine::Vector2 point);
  void cancelPress();
  [[nodiscard]] const std::optional<DockGrid>& dockGrid() const { return _dockGrid; }
  // Between the touch scheme's walk control and action group the bar keeps
  // clear of both; on a tall touch screen the action group holds the slots
  // and the bar is not shown.
  void setInsets(double left, double right) {
    _leftInset = left;
    _rightInset = right;
  }
  void setHidden(bool hidden) { _hidden = hidden; }
  // Off between the touch controls, where the loot button is the arc's.
  void setShowPullLoot(bool show) { _showPullLoot = show; }
  // Between the touch controls the slots stand without the panel behind them.
  void setFramed(bool framed) { _framed = framed; }
  // The tooltip of what lies under a point of the view, empty over nothing.
  [[nodiscard]] std::string tooltipAt(engine::Vector2 point) const;
  // The same in the current language; a spell's name, story text, stays as
  // it is while the lines under it are translated.
  [[nodiscard]] std::string shownTooltipAt(engine::Vector2 point) const;
  // A slot's box and rim as drawn now: a change of size (a new interface
  // scale) or of rim (picked, engaged, worn) runs over kMotionSeconds; a new
  // window puts the bar at once where it belongs.
  static constexpr double kMotionSeconds = 0.12;
  struct SlotLook {
    engine::Rect box;
    std::uint32_t rimArgb = 0;
    double rimWidth = 0;
    bool operator==(const SlotLook&) const = default;
  };
  [[nodiscard]] SlotLook drawnSlot(int index) const;

 private:
  struct SlotTexts {
    HudText key{11, true, false, HudTextFace::panel};
    HudText glyph{15, true, true, HudTextFace::panel};
    HudText corner{11, true, false, HudTextFace::panel};
  };
  enum class Target { none, slot, health, mana, pullLoot };
  struct Press {
    Target target = Target::none;
    int slot = -1;
  };

  [[nodiscard]] double scale() const;
  void renderBar(engine::Canvas& canvas);
  [[nodiscard]] std::optional<ActionBarLayout> currentLayout() const;
  [[nodiscard]] Press targetAt(engine::Vector2 point) const;
  void renderSlot(engine::Canvas& canvas, int index, const engine::Rect& target, double s, bool snap);
  void renderPullLootKey(engine::Canvas& canvas, const engine::Rect& r);
  void renderPotionKey(engine::Canvas& canvas, const sim::HeadlessActor& hero, sim::PotionCarryKind kind,
                       const engine::Rect& r, double s);

  struct SlotMotion {
    SlotLook from;
    SlotLook to;
    double elapsed = kMotionSeconds;
    bool started = false;
  };
  // Where slot i goes now; starts a motion from what is drawn when it changed.
  void aim(int index, const SlotLook& look, bool snap);

  Sources _sources;
  std::array<SlotMotion, kHotbarSlots> _motion;
  engine::Rect _motionView;
  HotbarRow _row;
  std::optional<ActionBarLayout> _layout;
  std::array<SlotTexts, kHotbarSlots> _texts;
  std::array<HudText, 2> _potionKeys = interfaceTexts<2>(11, true, false);
  std::array<HudText, 2> _potionCounts = interfaceTexts<2>(10, true, false);
  HotbarTooltipState _fight;
  Press _pressed;
  bool _holding = false;
  double _leftInset = 0;
  double _rightInset = 0;
  bool _hidden = false;
  bool _showPullLoot = true;
  bool _framed = true;
  std::optional<DockGrid> _dockGrid;
  HudText _pullLootKey{11, true, false, HudTextFace::panel};
};

// The bar among a HUD's pieces; none when it has none.
[[nodiscard]] HotbarView* hotbarIn(const engine::Component& hud);

}  // namespace quill::client
