/*
 * Lays touch controls, altar panels and the death screen over the game view and ties them to the
 * hero in the world root. World events and hero callbacks change the shared states, whose change
 * handlers refresh the overlays; taps go back as intents or hero calls. A timer compares the
 * player's touch settings with what is shown and rebuilds or moves the controls when they differ.
 * Layout reads the shown control, or the places being arranged while an edit session runs, so both
 * must be set before it is called. The world root is held weakly and locked again at each use.
 */
#include "components/game/world/hero_screen_controls.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "client/settings/game_ui_settings.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/hud/touch_action_arc.h"
#include "components/game/hud/touch_hud_layout.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/panels/altar_panels.h"
#include "components/game/world/world_root.h"
#include "imports/item_catalog.h"
#include "sim/combat/gear_auras.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

// What the handlers given to the world may touch. They hold it by weak pointer, so they do nothing
// once the owning screen has let it go. The overlays are QPointers because they are made on the
// view, which can delete them while a handler can still run.
struct HeroScreenControls::States {
  OfferAltairOverlayState offer;
  SummonAltairOverlayState summon;
  QPointer<OfferAltairOverlay> offerOverlay;
  QPointer<SummonAltairOverlay> summonOverlay;
  QPointer<DeathOverlay> death;
  // The travel veil covers the death screen: it waits under the veil.
  Subscription travel;
};

namespace {

// Every slot of the hero's bag in bag order, whatever it holds.
std::vector<AltarBagRow> bagRowsOf(const std::weak_ptr<GameWorldRoot>& weak) {
  std::vector<AltarBagRow> rows;
  const auto root = weak.lock();
  const sim::HeadlessActor* hero = root ? root->solo().hero() : nullptr;
  // With no world or no hero the altar panel gets an empty bag rather than an error.
  if (hero == nullptr) return rows;
  for (std::size_t i = 0; i < hero->inventory.size(); ++i) {
    const sim::HeadlessInventoryEntry& e = hero->inventory[i];
    const sim::ItemData* item = sim::ItemImport::byId(e.itemClassId);
    // The slot index is the position in the inventory itself, so a row names its slot without a
    // search. An entry whose id the catalog does not know still gets a row: id 812 shows as "item
    // 812", as does an item with an empty name.
    rows.push_back(AltarBagRow{
        .slotIndex = static_cast<std::int64_t>(i),
        .itemId = e.itemClassId,
        .displayName = item != nullptr && !item->name.empty() ? item->name : "item " + std::to_string(e.itemClassId),
        .count = e.count});
  }
  return rows;
}

// Makes the function an altar state sends its intent with. The intent is copied because it arrives
// const, and its actor id is overwritten, so the state need not know who the local actor is. After
// the world has gone the intent is dropped silently.
template <class Intent>
std::function<void(const Intent&)> submitterFor(const std::weak_ptr<GameWorldRoot>& weak) {
  return [weak](const Intent& intent) {
    const auto root = weak.lock();
    if (!root) return;
    Intent addressed = intent;
    addressed.actorId = kLocalActorId;
    (void)root->bridge().submitAndApply(addressed);
  };
}

// The hero's target as the attack button shows it.
std::optional<TargetPortraitSnapshot> heroTargetSnapshot(const std::weak_ptr<GameWorldRoot>& weak) {
  const auto root = weak.lock();
  if (!root) return std::nullopt;
  GameWorldRoot* raw = root.get();
  // The locked root stays in scope until the return, so the raw pointer in the look-up holds while
  // the target is resolved.
  return TargetPortraitSnapshot::resolve(
      root->population().hero().target(),
      [raw](const std::string& peerId) -> std::optional<RemotePlayerLook> { return remotePlayerLookOf(*raw, peerId); });
}

}  // namespace

// Gathers the look from two places: the simulated actor gives appearance and health, the drawn
// figure may give the weapon. The actor is asked first, so a player who has a figure but no actor
// yields none.
std::optional<RemotePlayerLook> remotePlayerLookOf(GameWorldRoot& root, const std::string& peerId) {
  const sim::HeadlessActor* a = root.solo().world().actorState(peerId);
  if (a == nullptr) return std::nullopt;
  // The weapon its figure holds: what its pose says online, else what the
  // world has in its hand.
  std::optional<sim::HeldLook> held;
  if (const Creature* figure = root.population().remotePlayerFigure(peerId)) held = figure->gearAuras().mainHand;
  if (!held) held = sim::gearAurasOf(*a).mainHand;
  // A bare main hand leaves the weapon id unset, which keeps it apart from an item whose id is a
  // number such as zero.
  return RemotePlayerLook{.appearance = a->appearance,
                          .weaponItemId = held ? std::optional<std::int64_t>(held->itemClassId) : std::nullopt,
                          .hp = a->hp,
                          .maxHp = a->maxHp};
}

// Needs a live root and a view, as both are used at once. The overlays are made before the
// handlers that refresh them, and the touch controls come last, because their layout also places
// the overlays.
HeroScreenControls::HeroScreenControls(std::shared_ptr<GameWorldRoot> root, QWidget* view, TouchWalkSource touchWalk,
                                       TargetPortraitFactory makePortrait, HudLayoutStore layoutStore)
    : QObject(view),
      _root(root),
      _view(view),
      _touchWalk(std::move(touchWalk)),
      _makePortrait(std::move(makePortrait)),
      _layoutStore(std::move(layoutStore)),
      _states(std::make_shared<States>()) {
  Character& hero = root->population().hero();
  _death = new DeathOverlay(
      [weak = _root] {
        // The overlay belongs to the view and not to the world, so its respawn action looks the
        // world up when pressed.
        if (const auto r = weak.lock()) (void)r->population().hero().respawn();
      },
      view);
  _states->death = _death;
  const std::weak_ptr<States> states = _states;
  // The screen depends on two things, the hero's death and the travel veil. Either change runs the
  // same call with both current values, so the order in which they change does not matter.
  hero.deathState().setChanged([states, &death = hero.deathState()] {
    if (const auto s = states.lock(); s && s->death) s->death->follow(death, travelState().active());
  });
  _states->travel = Subscription(travelState(), [states, &death = hero.deathState()] {
    if (const auto s = states.lock(); s && s->death) s->death->follow(death, travelState().active());
  });
  // Takes up the state that already stands, such as a hero who is dead when the screen is made,
  // without waiting for a change.
  _death->follow(hero.deathState(), travelState().active());

  _offerOverlay = new OfferAltairOverlay(_states->offer, view);
  _summonOverlay = new SummonAltairOverlay(_states->summon, view);
  _states->offerOverlay = _offerOverlay;
  _states->summonOverlay = _summonOverlay;
  // One timer serves both altar panels. It is single shot, so an unanswered offering is given up
  // once and the refresh below decides when it runs again.
  _altarAnswer = new QTimer(this);
  _altarAnswer->setSingleShot(true);
  _altarAnswer->setInterval(kAltarAnswerMs);
  // The timer does not record which panel was waiting, so both states are told.
  connect(_altarAnswer, &QTimer::timeout, this, [this] {
    _states->offer.submissionTimedOut();
    _states->summon.submissionTimedOut();
  });
  QPointer<QTimer> answer = _altarAnswer;
  // Runs on a change of either altar state. It redraws both panels and then sets the answer timer
  // from the two states together. The timer is held by QPointer since this handler is stored
  // outside the screen object.
  const auto refresh = [states, answer] {
    const auto s = states.lock();
    if (!s) return;
    if (s->offerOverlay) s->offerOverlay->refresh();
    if (s->summonOverlay) s->summonOverlay->refresh();
    // An offering on its way waits for its answer only so long.
    const bool waiting = s->offer.selection().isSubmitting() || s->summon.selection().isSubmitting();
    // A running timer is not started again, since that would push the deadline back. An offering
    // sent at second 0 with another change at second 4 still times out at second 10, not 14.
    if (answer && waiting && !answer->isActive()) answer->start();
    // Stopping once neither panel waits keeps the rest of an old delay from cutting short the next
    // offering.
    if (answer && !waiting) answer->stop();
  };
  _states->offer.setChanged(refresh);
  _states->summon.setChanged(refresh);
  const std::weak_ptr<GameWorldRoot> weakRoot = _root;
  // The world root's own panels (the stash) stay.
  InteractionPanels panels = hero.interactionPanels();
  // Opens the panel for the tapped altar. The handler captures only weak pointers, so the hero who
  // stores it keeps neither the states nor the world alive.
  panels.openOfferAltar = [states, weakRoot](const sim::OfferAltair& altar) {
    const auto s = states.lock();
    if (!s) return;
    // The bag is passed as a function and not as a list, so each call reads the inventory as it
    // stands then, not as it was when the altar opened.
    s->offer.open(
        altar, [weakRoot] { return bagRowsOf(weakRoot); }, submitterFor<sim::OfferAltairIntent>(weakRoot));
    // An altar that takes only a key is submitted without waiting for a choice. This must follow
    // the open call, which gives the state its altar and its sender.
    if (altar.isKeyOnly()) (void)s->offer.submitKeyOnly();
  };
  panels.openSummonAltar = [states, weakRoot](const sim::SummonAltair& altar) {
    if (const auto s = states.lock()) {
      s->summon.open(
          altar, [weakRoot] { return bagRowsOf(weakRoot); }, submitterFor<sim::SummonAltairIntent>(weakRoot));
    }
  };
  hero.setInteractionPanels(std::move(panels));
  // The world's verdicts on the hero's offerings reach the open panel.
  GameWorldSimBridge& bridge = root->bridge();
  GameWorldRoot* raw = root.get();
  // Results for other actors also arrive here and are passed over. The raw root is read only after
  // the states have been locked, so a handler left behind by a closed screen stops before it.
  bridge.on<sim::OfferAltairResultEvent>([states, raw](const sim::OfferAltairResultEvent& e) {
    const auto s = states.lock();
    if (s && raw->bridge().isLocalActor(e.actorId)) s->offer.apply(e);
  });
  bridge.on<sim::SummonAltairResultEvent>([states, raw](const sim::SummonAltairResultEvent& e) {
    const auto s = states.lock();
    if (s && raw->bridge().isLocalActor(e.actorId)) s->summon.apply(e);
  });

  // The flag is ignored because showTouchControls asks the popup itself, which lets the same
  // method serve controls made while the popup is already open.
  root->hotbarBindPopup().setShownChanged([self = QPointer<HeroScreenControls>(this)](bool) {
    if (self) self->showTouchControls();
  });

  _poll = new QTimer(this);
  _poll->setInterval(kSettingsPollMs);
  // The settings come through a plain function that announces no changes, so they are asked for at
  // intervals. A check that finds nothing new leaves the widgets as they are.
  connect(_poll, &QTimer::timeout, this, [this] { refreshTouchWalk(); });
  _poll->start();
  _editingListener = HudLayoutEditing::instance().listen([this](bool editing) { onEditingChanged(editing); });
  refreshTouchWalk();
  // An arrangement switched on before this object existed is taken up here, as the listener was
  // not there to hear it.
  if (HudLayoutEditing::instance().value()) onEditingChanged(true);
  // The refresh lays out only when a touch control is new or has moved. With the keyboard scheme
  // it returns early, so this call is what first places the hotbar and overlays.
  layout();
}

// Undoes what the constructor hung on longer-lived objects. The editing listener goes first, so a
// later switch change cannot call into this object. The bridge handlers stay registered and go
// quiet when the states they hold weakly are released.
HeroScreenControls::~HeroScreenControls() {
  HudLayoutEditing::instance().unlisten(_editingListener);
  // Leaving the game while arranging drops the arrangement unsaved; the
  // switch goes off once this screen is gone.
  if (HudLayoutEditing::instance().value()) {
    // The zero delay puts the switch on the next pass of the event loop. The lambda captures
    // nothing, so it does not matter that this object is gone by then.
    QTimer::singleShot(0, [] { HudLayoutEditing::instance().set(false); });
  }
  removeTouchWalk();
  if (const auto root = _root.lock()) {
    // Done only while the world still stands; if it has gone, its popup and hero are out of reach
    // and need no clearing.
    root->hotbarBindPopup().setShownChanged(nullptr);
    Character& hero = root->population().hero();
    hero.deathState().setChanged(nullptr);
    _states->travel.reset();
    // The panels are read, changed in two entries and written back, so entries set by others
    // survive.
    InteractionPanels panels = hero.interactionPanels();
    panels.openOfferAltar = nullptr;
    panels.openSummonAltar = nullptr;
    hero.setInteractionPanels(std::move(panels));
  }
}

// Starts or ends arranging the touch controls. Starting loads a working copy of the offsets and
// makes the editor; ending drops both, whether the player saved or cancelled.
void HeroScreenControls::onEditingChanged(bool editing) {
  if (editing) {
    // Each start begins from the stored arrangement, or from default offsets when no loader was
    // given, so nothing of an earlier session carries over.
    _edit.emplace(_layoutStore.load ? _layoutStore.load() : HudLayoutOffsets{});
    if (_editor == nullptr) {
      // Orientation is read when the button is pressed, because the view can turn while the editor
      // is open and the reset is for one orientation.
      const auto portraitNow = [this] { return _view->height() > _view->width(); };
      _editor = new HudLayoutEditorOverlay(
          HudLayoutEditorOverlay::Actions{.drag =
                                              [this](HudControl control, HudOffset delta) {
                                                if (!_edit || !_shownWalk) return;
                                                // Changes the working copy only. The layout that
                                                // follows reads it through placedWalk and moves the
                                                // real controls along with the handle.
                                                _edit->drag(touchGeometry(), control, delta);
                                                layout();
                                              },
                                          .reset =
                                              [this, portraitNow] {
                                                if (!_edit) return;
                                                _edit->reset(portraitNow());
                                                layout();
                                              },
                                          .done =
                                              [this] {
                                                if (_edit) {
                                                  // Saving comes before the switch goes off, since
                                                  // switching off ends the session that holds the
                                                  // offsets. When the session has nothing to store, or
                                                  // no saver was given, the save is skipped.
                                                  if (const auto stored = _edit->toStore(); stored && _layoutStore.save)
                                                    _layoutStore.save(*stored);
                                                }
                                                HudLayoutEditing::instance().set(false);
                                              },
                                          .cancel = [] { HudLayoutEditing::instance().set(false); }},
          _view);
    }
  } else {
    _edit.reset();
    // The QPointer becomes null on deletion, so the next start makes a new editor. When none was
    // made this deletes null, which does nothing.
    delete _editor.data();
  }
  // The controls take their saved places again at once.
  refreshTouchWalk();
  // Needed even when the refresh finds the settings unchanged: during arranging the places came
  // from the session, a difference its comparison does not see.
  layout();
}

// With a touch control shown, the caller's scale is ignored and the player's own percentage is
// used, held to 70 to 140. So 120 gives 1.2, while 200 gives 1.4 and 50 gives 0.7.
HudInfoPopupPlacement HeroScreenControls::infoPopupPlacement(double hudScale) const {
  if (!_shownWalk) return HudInfoPopupPlacement{.hudScale = hudScale};
  const TouchWalkControl placed = placedWalk();
  return HudInfoPopupPlacement{.touch = true,
                               .portrait = _view->height() > _view->width(),
                               .walkArrows = placed.arrowPad,
                               .hudScale = std::clamp(placed.hudScalePercent, 70, 140) / 100.0,
                               .walkOffsetY = placed.offsetY};
}

// Returns the shown control, or a default one if none is shown. During arranging, only the four
// offsets are replaced, from the set for the view's present orientation; size, kind and spacing
// stay as the player set them.
TouchWalkControl HeroScreenControls::placedWalk() const {
  TouchWalkControl placed = _shownWalk.value_or(TouchWalkControl{});
  if (!_edit) return placed;
  const bool portrait = _view->height() > _view->width();
  const HudOffset walk = _edit->working().of(HudControl::walk, portrait);
  const HudOffset actions = _edit->working().of(HudControl::actions, portrait);
  placed.offsetX = walk.x;
  placed.offsetY = walk.y;
  placed.actionsOffsetX = actions.x;
  placed.actionsOffsetY = actions.y;
  return placed;
}

HudLayoutGeometry HeroScreenControls::touchGeometry() const {
  const TouchWalkControl placed = placedWalk();
  const double scale = std::clamp(placed.hudScalePercent, 70, 140) / 100.0;
  // Once the arc exists its own measured cluster is used, so callers that have changed size or
  // orientation must configure the arc first. Before that the size is worked out from the
  // settings.
  const double cluster = _arc != nullptr ? _arc->arcLayout().clusterSize
                                         : GameUiSettings::hotkeyClusterSizeAt(placed.hotkeySpacing, scale);
  return HudLayoutGeometry::compute(SafeInsets{}, engine::Vector2(_view->width(), _view->height()), placed.arrowPad,
                                    cluster, scale);
}

OfferAltairOverlayState& HeroScreenControls::offerAltar() {
  return _states->offer;
}

SummonAltairOverlayState& HeroScreenControls::summonAltar() {
  return _states->summon;
}

// Visibility follows the popup's present state, so repeated calls are harmless. If the world has
// gone no popup counts as open and the controls are shown.
void HeroScreenControls::showTouchControls() {
  const auto root = _root.lock();
  const bool modal = root && root->hotbarBindPopup().isOpen();
  for (QWidget* control : {static_cast<QWidget*>(_joystick.data()), static_cast<QWidget*>(_arrowPad.data()),
                           static_cast<QWidget*>(_arc.data())}) {
    if (control != nullptr) control->setVisible(!modal);
  }
}

// Deletes whichever controls exist; the QPointers then read null. The shown control is cleared
// before the hotbar is placed, which makes the bar take its desktop form again.
void HeroScreenControls::removeTouchWalk() {
  // A removed control lets go of the walk itself (its state's destructor).
  delete _joystick.data();
  delete _arrowPad.data();
  delete _arc.data();
  _shownWalk.reset();
  placeHotbar();
}

HotbarView* HeroScreenControls::hotbar() const {
  const auto root = _root.lock();
  return root ? hotbarIn(root->hud()) : nullptr;
}

void HeroScreenControls::placeHotbar() {
  HotbarView* bar = hotbar();
  if (bar == nullptr) return;
  // Desktop form: the bar is framed, has its own loot button and keeps clear of the docks. Without
  // an inset function it reaches both edges. All four properties are set because the touch form
  // below may have changed them.
  if (!_shownWalk || _arc == nullptr) {
    const auto [left, right] = _desktopInsets ? _desktopInsets() : std::pair<double, double>(0, 0);
    bar->setInsets(left, right);
    bar->setHidden(false);
    bar->setShowPullLoot(true);
    bar->setFramed(true);
    return;
  }
  // The arc has the loot button of the touch scheme, and the world shows
  // between the touch controls.
  bar->setShowPullLoot(false);
  bar->setFramed(false);
  // Landscape: the bar between the walk control and the attack buttons;
  // portrait: the action group's arc holds the slots instead.
  const TouchWalkControl placed = placedWalk();
  const auto g = touchGeometry();
  const engine::Rect walk = g.rect(HudControl::walk, HudOffset{placed.offsetX, placed.offsetY});
  const engine::Rect actions = g.rect(HudControl::actions, HudOffset{placed.actionsOffsetX, placed.actionsOffsetY});
  bar->setHidden(g.portrait());
  // Insets are measured from the view's edges. In a view 1000 wide with the walk control ending at
  // 180, the action group at 990 and an attack width of 120, the left inset is 188 and the right
  // is 1000 - 990 + 120 + 8 = 138.
  bar->setInsets(walk.right + 8, _view->width() - actions.right + _arc->arcLayout().attackOnlyWidth() + 8);
}

// Compares the wanted control with the shown one. None wanted removes it, another kind rebuilds
// the widgets, and a change of size or place only lays them out again, so a finger held on the
// stick is not cut off by a moved setting.
void HeroScreenControls::refreshTouchWalk() {
  const bool portrait = _view->height() > _view->width();
  const std::optional<TouchWalkControl> wanted = _touchWalk ? _touchWalk(portrait) : std::nullopt;
  if (!wanted) {
    if (_joystick || _arrowPad) removeTouchWalk();
    return;
  }
  // Nothing shown yet counts as a change of kind too, so first use and a switch between stick and
  // arrows share one path.
  const bool kindChanged = !_shownWalk || _shownWalk->arrowPad != wanted->arrowPad;
  if (kindChanged) {
    removeTouchWalk();
    const std::weak_ptr<GameWorldRoot> weak = _root;
    const auto walk = [weak](int dx, int dy) {
      if (const auto r = weak.lock()) r->population().hero().setJoystickDirection(dx, dy);
    };
    const std::weak_ptr<GameWorldRoot> arcRoot = _root;
    // The arc is a widget of the view and may be asked to draw after the world has gone. Each port
    // therefore locks the root anew and answers null, false or an empty state when that fails.
    _arc = new TouchActionArc(TouchActionArc::Ports{.bar = [arcRoot]() -> ActionBarState* {
                                                      const auto r = arcRoot.lock();
                                                      return r ? &r->actionBar() : nullptr;
                                                    },
                                                    .autoCast = [arcRoot]() -> HotbarAutoCast* {
                                                      const auto r = arcRoot.lock();
                                                      return r ? &r->population().hero().autoCast() : nullptr;
                                                    },
                                                    .hero = [arcRoot]() -> const sim::HeadlessActor* {
                                                      const auto r = arcRoot.lock();
                                                      return r ? r->solo().hero() : nullptr;
                                                    },
                                                    .attack =
                                                        [arcRoot] {
                                                          if (const auto r = arcRoot.lock()) {
                                                            Character& hero = r->population().hero();
                                                            // The attack button serves a nearby forge first. The
                                                            // target is cycled only when no forge was opened, so
                                                            // one press never does both.
                                                            if (!hero.tryOpenHolyForgeIfNear())
                                                              (void)hero.cycleTarget();
                                                          }
                                                        },
                                                    .pickup =
                                                        [arcRoot] {
                                                          if (const auto r = arcRoot.lock())
                                                            (void)r->population().hero().lootPull();
                                                        },
                                                    .openLootFilter =
                                                        [arcRoot] {
                                                          if (const auto r = arcRoot.lock())
                                                            r->population().hero().openLootFilter();
                                                        },
                                                    .target = [arcRoot] { return heroTargetSnapshot(arcRoot); },
                                                    .makePortrait = _makePortrait,
                                                    .spellClock = [arcRoot]() -> const ClientSpellClock* {
                                                      const auto r = arcRoot.lock();
                                                      return r ? &r->population().hero().spellClock() : nullptr;
                                                    },
                                                    .potionCooldown = [arcRoot]() -> const ConsumableCooldown* {
                                                      const auto r = arcRoot.lock();
                                                      return r ? &r->population().hero().potionCooldown() : nullptr;
                                                    },
                                                    .runeCooldown = [arcRoot]() -> const ConsumableCooldown* {
                                                      const auto r = arcRoot.lock();
                                                      return r ? &r->population().hero().runeCooldown() : nullptr;
                                                    },
                                                    .fight =
                                                        [arcRoot] {
                                                          const auto r = arcRoot.lock();
                                                          if (!r) return HotbarTooltipState{};
                                                          const Character& hero = r->population().hero();
                                                          return HotbarTooltipState{
                                                              .hasTarget = hero.target() != nullptr,
                                                              .armedSpell = hero.pendingLaunchSpell()};
                                                        },
                                                    .arenaBlocksPotions =
                                                        [arcRoot] {
                                                          const auto r = arcRoot.lock();
                                                          return r && r->population().hero().arenaBlocksPotions();
                                                        }},
                              _view);
    // Qt does not show a child added to a parent that is already visible, so each new control is
    // shown by hand.
    _arc->show();
    if (wanted->arrowPad) {
      _arrowPad = new MobileArrowPad(
          walk,
          [weak] {
            if (const auto r = weak.lock()) r->population().hero().stopHeldWalk();
          },
          _view);
      _arrowPad->show();
    } else {
      _joystick = new VirtualJoystick(walk, _view);
      _joystick->show();
    }
  }
  // The order of the tests matters: a rebuild leaves the shown control empty, and the first test
  // keeps it from being read then. The last test catches a turned view whose settings are equal in
  // both orientations.
  const bool placeChanged = kindChanged || *_shownWalk != *wanted || (_arc != nullptr && _arc->portrait() != portrait);
  // Stored before the layout, which takes its places from this field and would otherwise leave new
  // widgets unplaced.
  _shownWalk = wanted;
  if (placeChanged) layout();
  // Controls made while the bind card stands wait for it to go.
  if (kindChanged) showTouchControls();
}

// Places everything for the view's present size and can be called at any time. Raising happens
// from the bottom up: touch controls, then the editor, then a visible death screen above them.
void HeroScreenControls::layout() {
  const double w = _view->width();
  const double h = _view->height();
  if (_shownWalk) {
    const TouchWalkControl placed = placedWalk();
    const TouchWalkPlacement p = placeTouchWalkControl(w, h, placed);
    const double scale = std::clamp(placed.hudScalePercent, 70, 140) / 100.0;
    if (_joystick) {
      _joystick->setStickSize(VirtualJoystick::kBaseSize * scale);
      _joystick->move(static_cast<int>(p.left), static_cast<int>(p.top));
      _joystick->raise();
    }
    if (_arrowPad) {
      _arrowPad->setPadSize(MobileArrowPad::kBaseSize * scale);
      _arrowPad->move(static_cast<int>(p.left), static_cast<int>(p.top));
      _arrowPad->raise();
    }
    if (_arc) {
      // The arc is configured before the geometry is computed, because the geometry reads the
      // arc's cluster size. The other way round, a turn or a new scale would be placed by the old
      // size.
      _arc->configure(h > w, scale, placed.hotkeySpacing);
      const auto g = touchGeometry();
      const engine::Rect r = g.rect(HudControl::actions, HudOffset{placed.actionsOffsetX, placed.actionsOffsetY});
      _arc->move(static_cast<int>(std::lround(r.left)), static_cast<int>(std::lround(r.top)));
      _arc->raise();
    }
  }
  // Comes after the arc is configured, since the bar's right inset uses the arc's attack width. It
  // also runs without touch controls, to give the bar its desktop place.
  placeHotbar();
  if (_editor != nullptr) {
    // Over the whole screen and above the controls, so they cannot be used.
    _editor->setGeometry(_view->rect());
    if (_shownWalk && _edit) {
      const TouchWalkControl placed = placedWalk();
      const auto g = touchGeometry();
      _editor->setHandles(g.rect(HudControl::walk, HudOffset{placed.offsetX, placed.offsetY}),
                          g.rect(HudControl::actions, HudOffset{placed.actionsOffsetX, placed.actionsOffsetY}));
      _editor->show();
      _editor->raise();
    } else {
      // With no touch control there is nothing to arrange, so the editor is hidden but kept, and
      // comes back if the touch scheme returns.
      _editor->hide();
    }
  }
  if (_offerOverlay != nullptr) _offerOverlay->place();
  if (_summonOverlay != nullptr) _summonOverlay->place();
  if (_death != nullptr) {
    _death->setGeometry(_view->rect());
    if (_death->isVisible()) _death->raise();
  }
}

}  // namespace quill::client
