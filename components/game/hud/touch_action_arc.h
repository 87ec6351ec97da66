#pragma once
// The touch scheme's action group at the lower right: a big attack button
// (the Space key's action), a loot button left of it, and on a tall screen
// five hotbar buttons on a quarter circle round the attack button, with two
// page buttons (slots 1 to 5, 6 to 0) and the two potion keys between. A tap
// uses a slot as its key would or picks an empty one; a long press on a
// spell repeats it until the finger lifts, on an item unbinds it. With a
// target, the attack button shows the target's portrait inside a ring of its
// health.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/ui/shown_controls.h"
#include "components/game/hud/target_portrait.h"
#include "components/game/hud/touch_hud_layout.h"
#include "components/game/spells/hero_action_keys.h"

class QTimer;
class QVariantAnimation;

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

class ActionBarState;
class HotbarAutoCast;
class ClientSpellClock;
class ConsumableCooldown;

struct HotbarSlotView;
struct HotbarTooltipState;
struct HotbarCornerNumber;

// How one ability button of the arc looks: its fill and rim (red-orange
// while its spell waits for a target or the ground, green while its lasting
// spell is up, gold while picked or worn), how clearly its picture shows
// (dimmed while a tap would not act) and the number in its corner (the wait
// while cooling, else a spell's mana cost, blue when it can be cast, or how
// many of an item the hero owns when more than one). Colours are RGB.
struct ArcSlotLook {
  std::uint32_t fillRgb = 0x1F1814;
  double fillOpacity = 0.92;
  std::uint32_t rimRgb = 0x6B5340;
  double rimWidth = 1.6;
  double iconOpacity = 1;
  std::optional<std::string> cornerText;
  std::uint32_t cornerRgb = 0;
  // The corner number's height as a share of the button's size.
  double cornerHeight = 0.185;
};
[[nodiscard]] ArcSlotLook arcSlotLookOf(const HotbarSlotView& face, bool selected, const HotbarTooltipState& fight);

class TouchActionArc final : public QWidget, public ShownControls {
 public:
  // In portrait: each ability button, "mobile-arc-slot-" and the hotbar slot
  // it shows, and each potion slot, "potion-hotkey-" and its kind, with its
  // cooldown sweep "potion-hotkey-cooldown-" and the kind while it runs.
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  // What a finger can land on.
  struct Hit {
    enum class Kind { none, slot, potion, page, pickup, attack };
    Kind kind = Kind::none;
    // The hotbar slot (0 to 9), the potion kind's index (0 health, 1 mana)
    // or the page (0 or 1).
    int index = -1;
    bool operator==(const Hit&) const = default;
  };
  struct Ports {
    std::function<ActionBarState*()> bar;
    std::function<HotbarAutoCast*()> autoCast;
    std::function<const sim::HeadlessActor*()> hero;
    std::function<void()> attack;
    std::function<void()> pickup;
    // A second's hold of the loot button opens the loot filter instead of pulling.
    std::function<void()> openLootFilter;
    // The hero's target as the button shows it, none without one.
    std::function<std::optional<TargetPortraitSnapshot>()> target;
    // Makes the moving picture of a target, `side` pixels square; none
    // leaves the button red with its ring only.
    std::function<QWidget*(const TargetPortraitSpec& spec, int side, QWidget* parent)> makePortrait;
    // The hero's spell clock, whose waits the slots show; none reads the actor's.
    std::function<const ClientSpellClock*()> spellClock;
    // The wait after a potion; none: potions never wait.
    std::function<const ConsumableCooldown*()> potionCooldown;
    std::function<const ConsumableCooldown*()> runeCooldown;
    // Whether the hero has a target and which spell waits for one; none:
    // no target, nothing waiting.
    std::function<HotbarTooltipState()> fight;
    // True where the arena forbids potions; none: never.
    std::function<bool()> arenaBlocksPotions;
  };
  static constexpr int kLongPressMs = 500;
  static constexpr int kTargetRefreshMs = 120;
  // The attack button gives under the finger: it shrinks to this share of
  // its size over a few frames, and grows back as the finger lifts.
  static constexpr double kPressedScale = 0.92;
  static constexpr int kPressShrinkMs = 60;

  TouchActionArc(Ports ports, QWidget* parent);
  // Lays the arc out for a portrait or landscape screen at a scale and a
  // hotkey spacing (0 to 4); the caller places the widget.
  void configure(bool portrait, double scale, int spacing);
  [[nodiscard]] const MobileActionArcLayout& arcLayout() const { return _layout; }
  [[nodiscard]] bool portrait() const { return _portrait; }
  [[nodiscard]] int page() const { return _page; }
  [[nodiscard]] Hit hitAt(QPointF point) const;

  // Tests look inside through these.
  // The loot button's gesture: a tap pulls, a second's hold opens the filter.
  [[nodiscard]] const LootFilterHoldHandler& lootHold() const { return _lootHold; }
  // The target the button shows, as of its last refresh.
  [[nodiscard]] const std::optional<TargetPortraitSnapshot>& shownTarget() const { return _target; }
  [[nodiscard]] QWidget* targetPortrait() const { return _targetPortrait; }
  // The attack button's size now, as a share of its full size.
  [[nodiscard]] double attackScale() const { return _attackScale; }

  // Reads the target again; redraws only when it changed.
  void refreshTarget();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void fingerDown(QPointF point);
  void fingerUp(QPointF point);
  void longPress();
  void placeTargetPortrait();
  void pressAttack(bool pressed);

  Ports _ports;
  MobileActionArcLayout _layout;
  bool _portrait = false;
  double _scale = 1;
  int _page = 0;
  Hit _down;
  bool _held = false;
  bool _attackPressed = false;
  double _attackScale = 1;
  QVariantAnimation* _pressAnimation = nullptr;
  QTimer* _longPress = nullptr;
  LootFilterHoldHandler _lootHold;
  // Runs the loot hold's clock while the loot button is pressed.
  QTimer* _lootClock = nullptr;
  QTimer* _targetRefresh = nullptr;
  std::optional<TargetPortraitSnapshot> _target;
  QWidget* _targetPortrait = nullptr;
};

}  // namespace quill::client
