#pragma once
// What the game screen lays over the world for the hero: the touch walk
// control of the touch scheme at the lower left, the death screen while the
// hero lies dead, and the altar panels a tap on an altar opens. The game view
// makes one once its world root is up and lays it out with itself.
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <memory>
#include <optional>

#include "components/game/hud/hud_layout_editor.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/touch_action_arc.h"
#include "components/game/hud/virtual_joystick.h"

class QTimer;
class QWidget;

namespace quill::client {

class DeathOverlay;
class GameWorldRoot;
class HotbarView;
class MobileArrowPad;
class OfferAltairOverlay;
class OfferAltairOverlayState;
class SummonAltairOverlay;
class SummonAltairOverlayState;
class VirtualJoystick;

// The touch scheme's walk control for a screen orientation (true: portrait);
// none while the keyboard scheme is chosen.
using TouchWalkSource = std::function<std::optional<TouchWalkControl>(bool portrait)>;
// Makes the moving picture of the hero's target inside the touch attack
// button; none leaves the button with its health ring only.
// Where the player's arrangement of the touch controls is kept.
struct HudLayoutStore {
  std::function<HudLayoutOffsets()> load;
  std::function<void(const HudLayoutOffsets&)> save;
};
using TargetPortraitFactory = std::function<QWidget*(const TargetPortraitSpec& spec, int side, QWidget* parent)>;

// Another player as the target portrait shows it: its look, the weapon in
// its main hand and its health; none for a player the world does not hold.
[[nodiscard]] std::optional<RemotePlayerLook> remotePlayerLookOf(GameWorldRoot& root, const std::string& peerId);

class HeroScreenControls final : public QObject {
 public:
  // How often the walk control is checked against the player's settings.
  static constexpr int kSettingsPollMs = 250;
  // An offering the world has not answered in this long counts as refused.
  static constexpr int kAltarAnswerMs = 10000;

  HeroScreenControls(std::shared_ptr<GameWorldRoot> root, QWidget* view, TouchWalkSource touchWalk,
                     TargetPortraitFactory makePortrait = {}, HudLayoutStore layoutStore = {});
  ~HeroScreenControls() override;

  // Places the overlays over the view's whole area.
  void layout();
  // Makes, replaces or removes the walk control after the settings.
  void refreshTouchWalk();

  // What the information popup stands above: the walk control while one
  // is shown, else the desktop hotbar at `hudScale`.
  [[nodiscard]] HudInfoPopupPlacement infoPopupPlacement(double hudScale) const;
  // How far in from the view's left and right edges the desktop hotbar
  // stands (beside docks that cover the view); none keeps it to the edges.
  using HotbarInsets = std::function<std::pair<double, double>()>;
  void setDesktopHotbarInsets(HotbarInsets insets) {
    _desktopInsets = std::move(insets);
    placeHotbar();
  }
  [[nodiscard]] VirtualJoystick* joystick() const { return _joystick.data(); }
  [[nodiscard]] MobileArrowPad* arrowPad() const { return _arrowPad.data(); }

  [[nodiscard]] DeathOverlay* deathOverlay() const { return _death; }
  [[nodiscard]] OfferAltairOverlay* offerAltarOverlay() const { return _offerOverlay; }
  [[nodiscard]] SummonAltairOverlay* summonAltarOverlay() const { return _summonOverlay; }
  [[nodiscard]] OfferAltairOverlayState& offerAltar();
  [[nodiscard]] SummonAltairOverlayState& summonAltar();

  // Tests look inside through these.
  [[nodiscard]] TouchActionArc* actionArc() const { return _arc.data(); }
  // Shown while the player arranges the touch controls.
  [[nodiscard]] HudLayoutEditorOverlay* layoutEditor() const { return _editor.data(); }

 private:
  struct States;

  void removeTouchWalk();
  // The bind card is modal and drawn on the canvas these widgets stand
  // above: while it is up the touch controls go, so they neither cover it
  // nor act behind it.
  void showTouchControls();
  void onEditingChanged(bool editing);
  // The player's walk control with the places being arranged, if any.
  [[nodiscard]] TouchWalkControl placedWalk() const;
  [[nodiscard]] HudLayoutGeometry touchGeometry() const;
  [[nodiscard]] HotbarView* hotbar() const;
  void placeHotbar();

  std::weak_ptr<GameWorldRoot> _root;
  QWidget* _view;
  TouchWalkSource _touchWalk;
  TargetPortraitFactory _makePortrait;
  HudLayoutStore _layoutStore;
  std::optional<HudLayoutEditSession> _edit;
  QPointer<HudLayoutEditorOverlay> _editor;
  int _editingListener = 0;
  // Shared with the bridge's handlers, which may outlive this object.
  std::shared_ptr<States> _states;
  QPointer<VirtualJoystick> _joystick;
  QPointer<MobileArrowPad> _arrowPad;
  QPointer<TouchActionArc> _arc;
  std::optional<TouchWalkControl> _shownWalk;
  DeathOverlay* _death = nullptr;
  OfferAltairOverlay* _offerOverlay = nullptr;
  SummonAltairOverlay* _summonOverlay = nullptr;
  QTimer* _poll = nullptr;
  QTimer* _altarAnswer = nullptr;
  HotbarInsets _desktopInsets;
};

}  // namespace quill::client
