/*
 * Drives the unlock notices, the warp list, the travel veil and the altar panels by changing their
 * state or feeding events to the world's bridge, then checks what listeners are told and what the
 * widgets show. The plain tests work on state objects, alone or with a bridge or world root, while
 * the fixture tests boot a whole GameView and find its widgets by object name. Events go through
 * the bridge into shared states such as spellUnlockState(), whose changes move one acknowledgement
 * card. Those states outlive a single test, so tests empty them before or after use. A class
 * notice goes before waiting spells, and widgets that follow the event loop are waited for.
 */
#include <gtest/gtest.h>

#include "tests/overlays/shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/core/game_sfx.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/forge/upgrade_success.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_state.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/overlays/rank_reveal_overlay.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/ship/ship_voyage_state.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/floor_change.h"
#include "components/game/world/game_overlay_stack.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/travel_veil.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_features.h"
#include "sim/map/teleport_stones.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// Fills in just the id and the name and leaves the rest of the definition at its defaults. The id
// is what matters to the card's level line and hotkey line, so a name need not belong to its id:
// later tests pass 9004 as "Heal" and a real id under the name "Spell".
sim::SpellDef spell(std::int64_t id, const char* name) {
  sim::SpellDef def;
  def.id = id;
  def.name = name;
  return def;
}

// Copies the ids from the front of the queue to its back, so a comparison checks the order as well
// as the content. The front is the spell that pending() returns.
std::vector<std::int64_t> idsOf(const SpellUnlockState& spells) {
  std::vector<std::int64_t> ids;
  for (const sim::SpellDef& s : spells.queue()) ids.push_back(s.id);
  return ids;
}

// The fight line comes first when it applies. The second place is shared: being targeted by
// monsters puts the monster line there instead of the combat line, even when combat seconds
// remain. So 5 fight seconds, 4 combat seconds and targeted give fight and monster, with no combat
// line.
TEST(WarpPoints, TheLockLinesSayWhatHoldsTheHeroBack) {
  struct Case {
    double fight;
    double combat;
    bool targeted;
    std::vector<std::string> lines;
  };
  const std::string fight = "Fight status \u2014 warp locked";
  const std::string monster = "Monster targeting \u2014 warp locked";
  const std::string combat = "Combat status \u2014 warp locked";
  for (const Case& c : {Case{0, 0, false, {}}, Case{5, 0, false, {fight}}, Case{0, 4, false, {combat}},
                        Case{0, 4, true, {monster}}, Case{0, 0, true, {monster}}, Case{5, 4, false, {fight, combat}},
                        Case{5, 4, true, {fight, monster}}}) {
    sim::HeadlessActor hero("hero", 100, 0, 0);
    hero.fightStatusSeconds = c.fight;
    hero.combatStatusSeconds = c.combat;
    hero.engagedWithMonsters = c.targeted;
    // A null land is accepted here because just the lock lines and the locked flag are read; the
    // destinations are tested further down with a real land.
    const WarpPointsView view = warpPointsView(hero, nullptr);
    EXPECT_EQ(view.lockLines, c.lines) << c.fight << " " << c.combat << " " << c.targeted;
    // The flag must agree with the lines: locked with at least one line, free with none. A reason
    // for a lock that added no line would leave the player without an explanation.
    EXPECT_EQ(view.locked, !c.lines.empty());
  }
}

// The list's top right corner goes 6 px left of the button, level with its top. With the button at
// x 1000 and a list 210 wide, the left edge is 1000 - 6 - 210 = 784.
TEST(WarpPoints, TheDropdownStandsBesideTheButtonAndFitsTheRoomBelowIt) {
  EXPECT_EQ(WarpDropdownPlacement::topLeft(QRect(1000, 200, 30, 24)), QPoint(1000 - 6 - 210, 200));
  struct Case {
    std::optional<QRect> trigger;
    int screen;
    int inset;
    int height;
  };
  // The height is the room from the button's top to the screen's bottom, less the inset and 12 px,
  // held between 120 and 420. A top at 500 on a 720 screen gives 720 - 500 - 12 = 208, and an
  // inset of 40 makes it 168. A top at 650 would leave 58, so the lower bound of 120 holds.
  // Without a button the upper bound is used.
  for (const Case& c : {Case{std::nullopt, 720, 0, 420}, Case{QRect(1000, 100, 30, 24), 720, 0, 420},
                        Case{QRect(1000, 500, 30, 24), 720, 0, 208}, Case{QRect(1000, 500, 30, 24), 720, 40, 168},
                        Case{QRect(1000, 650, 30, 24), 720, 0, 120}}) {
    EXPECT_EQ(WarpDropdownPlacement::maxHeight(c.trigger, c.screen, c.inset), c.height)
        << (c.trigger ? c.trigger->top() : -1) << " " << c.inset;
  }
}

// The state holds one class, not a queue, so a second class overwrites the first. Showing none is
// ignored instead of clearing what is up, and a dismiss with nothing pending stays silent.
TEST(EventOverlayStates, ANewerClassReplacesTheClassShownAndNoClassIsNoNews) {
  ClassUnlockState classes;
  int told = 0;
  // The counter is declared before the subscription and the state before both, so the subscription
  // is destroyed first and its callback can't run on a counter that is gone. The other state tests
  // keep the same order.
  const Subscription watch(classes, [&] { ++told; });
  classes.show(sim::HunterClass::none);
  EXPECT_FALSE(classes.pendingClass().has_value());
  EXPECT_EQ(told, 0) << "no class tells nobody";
  classes.dismiss();
  EXPECT_EQ(told, 0) << "nothing to put away tells nobody";
  classes.show(sim::HunterClass::archer);
  classes.show(sim::HunterClass::vampire);
  // Two shows with a real class are two notifications; the earlier none and the earlier dismiss
  // added nothing.
  EXPECT_EQ(told, 2);
  EXPECT_EQ(classes.pendingClass(), sim::HunterClass::vampire);
  classes.show(sim::HunterClass::none);
  EXPECT_EQ(classes.pendingClass(), sim::HunterClass::vampire) << "none never clears a class";
  classes.dismiss();
  EXPECT_FALSE(classes.pendingClass().has_value()) << "one acknowledgement clears the class";
  EXPECT_EQ(told, 3);
  classes.dismiss();
  EXPECT_EQ(told, 3);
}

// The queue is first in, first out, and refuses a spell that already waits. Listeners hear of real
// changes alone, so a refused spell, or a dismiss or clear on an empty queue, must not raise the
// count.
TEST(EventOverlayStates, ASpellIsQueuedOnceInItsOrderAndOnlyAChangeIsTold) {
  SpellUnlockState spells;
  int told = 0;
  const Subscription watch(spells, [&] { ++told; });
  EXPECT_EQ(spells.pending(), nullptr);
  spells.dismiss();
  spells.clear();
  EXPECT_EQ(told, 0) << "an empty queue has nothing to put away";
  spells.enqueue(spell(9001, "Heal"));
  spells.enqueue(spell(9002, "Haste"));
  spells.enqueue(spell(9001, "Heal"));
  EXPECT_EQ(told, 2) << "a spell already waiting is nobody's news";
  EXPECT_EQ(idsOf(spells), (std::vector<std::int64_t>{9001, 9002}));
  spells.enqueue(spell(9003, "Light"));
  spells.enqueue(spell(9002, "Haste"));
  // Enqueuing 9002 again must not move it to the back: a repeated spell keeps its first place.
  EXPECT_EQ(idsOf(spells), (std::vector<std::int64_t>{9001, 9002, 9003})) << "the order stays";
  ASSERT_NE(spells.pending(), nullptr);
  EXPECT_EQ(spells.pending()->name, "Heal");
  spells.dismiss();
  EXPECT_EQ(spells.pending()->id, 9002);
  // The fourth notification is the dismiss. Three spells were accepted, the repeats of 9001 and
  // 9002 told nobody, so 3 + 1 = 4. The clear that follows makes 5, however many spells it
  // removes.
  EXPECT_EQ(told, 4);
  spells.clear();
  EXPECT_EQ(told, 5);
  EXPECT_EQ(spells.pending(), nullptr);
  spells.clear();
  spells.dismiss();
  EXPECT_EQ(told, 5);
  // A spell put away is news again when a later level names it.
  spells.enqueue(spell(9001, "Heal"));
  EXPECT_EQ(told, 6);
}

// The queue is bounded by kMaxQueued. Once it is full a new spell is still accepted, but the
// oldest one behind the front is dropped for it, so the card on screen doesn't change under the
// player.
TEST(EventOverlayStates, ABurstOfSpellsKeepsTheOneShownAndTheNewestWaiting) {
  SpellUnlockState spells;
  int told = 0;
  const Subscription watch(spells, [&] { ++told; });
  const std::size_t burst = SpellUnlockState::kMaxQueued + 4;
  for (std::size_t i = 0; i < burst; ++i) spells.enqueue(spell(20000 + static_cast<std::int64_t>(i), "s"));
  // A drop is not told by itself: an enqueue that pushes another spell out still counts as one
  // change.
  EXPECT_EQ(told, static_cast<int>(burst));
  ASSERT_EQ(spells.queue().size(), SpellUnlockState::kMaxQueued);
  // The one shown stays; those behind it are the newest.
  EXPECT_EQ(spells.pending()->id, 20000);
  spells.dismiss();
  // Four spells more than the limit were offered, so four were dropped from just behind the front:
  // 20001 to 20004. After 20000 is dismissed the next is therefore 20005, and the back is the last
  // one offered.
  EXPECT_EQ(spells.pending()->id, 20005);
  EXPECT_EQ(spells.queue().back().id, 20000 + static_cast<std::int64_t>(burst) - 1);
}

// Covers two small states. The stone state keeps the newest name and tells even when the name is
// the same, unlike the spell queue. The travel state keeps its last label after it ends, so the
// text doesn't change while the veil goes.
TEST(EventOverlayStates, AStoneFoundReplacesTheStoneShownAndTheTravelLabelFollowsItsDestination) {
  TeleportStoneUnlockState stones;
  int stonesTold = 0;
  const Subscription stoneWatch(stones, [&] { ++stonesTold; });
  stones.dismiss();
  EXPECT_EQ(stonesTold, 0);
  stones.show("Mill Stone");
  stones.show("Harbour Stone");
  stones.show("Harbour Stone");
  EXPECT_EQ(stonesTold, 3) << "each find is told, the same name too";
  EXPECT_EQ(stones.stoneName(), "Harbour Stone");
  stones.dismiss();
  EXPECT_FALSE(stones.stoneName().has_value());
  EXPECT_EQ(stonesTold, 4);

  TravelState travel;
  int travelTold = 0;
  const Subscription travelWatch(travel, [&] { ++travelTold; });
  EXPECT_FALSE(travel.active());
  // Before a first begin there is no destination to name, so the label is the general loading
  // text.
  EXPECT_EQ(travel.label(), "Loading…");
  travel.end();
  EXPECT_EQ(travelTold, 0) << "an inactive travel has nothing to end";
  struct Case {
    std::string destination, label;
  };
  // Each round is one begin and one end, hence two notifications, and the two rounds bring the
  // count to 4. An empty destination gives the label without a name.
  for (const Case& c : std::vector<Case>{{"", "Traveling…"}, {"Upper Ward", "Traveling to Upper Ward…"}}) {
    travel.begin(c.destination);
    EXPECT_TRUE(travel.active());
    EXPECT_EQ(travel.label(), c.label);
    travel.end();
    EXPECT_FALSE(travel.active());
    EXPECT_EQ(travel.label(), c.label) << "the label stays for the next look";
  }
  travel.begin("Moss Cellar");
  travel.begin("Moss Cellar");
  // The 4 from the rounds plus two begins make 6, since a begin isn't compared with the travel
  // already running. Of the two ends that follow, the first makes 7 and the second finds nothing
  // active.
  EXPECT_EQ(travelTold, 6) << "a begin is told even while active";
  travel.end();
  travel.end();
  EXPECT_EQ(travelTold, 7);
}

// A level's new spells are queued earliest first, then by name, when the
// player wants the notices; otherwise the ones still waiting go too.
TEST(UnlockNoticeWriters, ALevelsSpellsAreQueuedInTheirOrderOnlyWhileThePlayerWantsTheNotices) {
  // A class opens spells of its own on the way up.
  sim::HeadlessActor hero("local", 101, 0, 0,
                          {.hunterClassId = std::string(sim::hunterClassId(sim::HunterClass::fireMage))});
  // Captured by reference in the popupsWanted callback, so changing it later in the test acts on
  // the next event without wiring the handlers again.
  bool wanted = true;
  // The bridge is given no authority check and reports no link; the test hands it events itself
  // through applyEvents. What is observed therefore comes from the HUD handlers wired to it below.
  GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{.isSimAuthority = nullptr,
                                                                 .linkConnected = [] { return false; },
                                                                 .sessionActorId = [] { return std::string(); }}};
  GameHudState hud;
  std::vector<std::int64_t> bound;
  // The callbacks give the handlers the hero to compare events with, the player's wish for
  // notices, and a place to bind a new spell. They hold references to locals, so the test sees
  // their effects in bound directly.
  wireBridgeHudHandlers(bridge, hud,
                        {.hero = [&] { return &hero; },
                         .popupsWanted = [&] { return wanted; },
                         .bindSpell = [&](std::int64_t id) { bound.push_back(id); }});
  SpellUnlockState& spells = spellUnlockState();
  // The queue is shared with the other tests, so it is emptied before this one counts on what is
  // in it.
  spells.clear();
  const std::int64_t top = 200;
  const std::vector<std::int64_t> opened = spellsUnlockedBetween(hero.hunterClassId, 1, top);
  ASSERT_GE(opened.size(), 2u);
  // Checks each neighbouring pair: a lower unlock level goes first, and on equal levels the names
  // decide. The definitions are looked up on a tie alone, because the first half of the condition
  // already settles the rest.
  for (std::size_t i = 1; i < opened.size(); ++i) {
    const std::int64_t la = sim::SpellUnlocks::unlockLevelFor(opened[i - 1]);
    const std::int64_t lb = sim::SpellUnlocks::unlockLevelFor(opened[i]);
    EXPECT_TRUE(la < lb || (la == lb && sim::Spells::def(opened[i - 1])->name <= sim::Spells::def(opened[i])->name))
        << opened[i - 1] << " before " << opened[i];
  }
  // Experience from the first level up to the top in one gain.
  std::int64_t xp = 0;
  while (sim::characterLevelFromExperience(xp) < top) xp = xp == 0 ? 1 : xp * 2;
  // The hero holds the experience after the gain when the event arrives, and the event says how
  // much of it was new. Here that is all of it, so the levels passed run from the level at 0
  // experience to the level at xp.
  hero.experience = xp;
  const sim::SimEvent gain = sim::ExperienceGrantedEvent{.actorId = "local", .baseExperience = xp, .gainedExperience = xp};
  // The same gain under another actor id must leave the hero's queue empty, which shows that the
  // handler compares the actor and doesn't react to every grant.
  bridge.applyEvents({sim::ExperienceGrantedEvent{.actorId = "p-9", .baseExperience = xp, .gainedExperience = xp}});
  EXPECT_EQ(spells.pending(), nullptr) << "another player's level";
  bridge.applyEvents({gain});
  // The experience was doubled until it reached the top level, so it may land beyond it. The
  // expected list is worked out from the level really reached and not from 200, or spells opened
  // past the top would look like extra ones.
  const std::vector<std::int64_t> everyOpened =
      spellsUnlockedBetween(hero.hunterClassId, sim::characterLevelFromExperience(0), sim::characterLevelFromExperience(xp));
  std::vector<std::int64_t> queued;
  for (const sim::SpellDef& spell : spells.queue()) queued.push_back(spell.id);
  EXPECT_EQ(queued, everyOpened);
  EXPECT_EQ(bound, everyOpened) << "each is bound as it is told, in the same order";
  // Subscribed after the first batch, so the count covers what happens once the notices are
  // switched off.
  int told = 0;
  const Subscription watch(spells, [&] { ++told; });
  // With the notices off, the first gain clears the waiting queue, which is one notification. The
  // second finds it already empty and is silent, and neither binds a spell again.
  wanted = false;
  bridge.applyEvents({gain});
  EXPECT_EQ(spells.pending(), nullptr) << "switched off, the waiting notices go";
  EXPECT_EQ(told, 1);
  bridge.applyEvents({gain});
  EXPECT_EQ(told, 1) << "and no new ones come";
  EXPECT_EQ(bound.size(), everyOpened.size()) << "nor bound";
}

// A travel to another floor is veiled from its start for at least its
// minimum, even when the floor stood ready and the change was done at once;
// a placement (the first floor, a test's) is no travel and shows no veil.
// A class gained past the levels its path opens spells at brings those
// spells with it: they wait behind the class's notice, each bound as told.
TEST(UnlockNoticeWriters, AClassGainedBringsTheSpellsOfItsPathUpToTheLevelReached) {
  sim::HeadlessActor hero("local", 101, 0, 0);
  std::int64_t xp = 1;
  while (sim::characterLevelFromExperience(xp) < 12) xp *= 2;
  // Doubling the experience stops at level 12 or somewhat past it, so the level is read back from
  // the experience and that value is used in the checks.
  hero.experience = xp;
  const std::int64_t level = sim::characterLevelFromExperience(xp);
  GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{.isSimAuthority = nullptr,
                                                                 .linkConnected = [] { return false; },
                                                                 .sessionActorId = [] { return std::string(); }}};
  GameHudState hud;
  std::vector<std::int64_t> bound;
  // popupsWanted is left unset here, and the notices are still expected: leaving the callback out
  // counts as wanting them.
  wireBridgeHudHandlers(bridge, hud,
                        {.hero = [&] { return &hero; }, .bindSpell = [&](std::int64_t id) { bound.push_back(id); }});
  // Both shared notices are emptied first, so the class and the spells found later can come from
  // this test's event alone.
  classUnlockState().dismiss();
  spellUnlockState().clear();
  const std::string fire(sim::hunterClassId(sim::HunterClass::fireMage));
  const std::vector<std::int64_t> opened = spellsOpenedByClass(fire, level);
  ASSERT_FALSE(opened.empty()) << "a fire mage's path opens spells by level " << level;
  // None of them is one the hero had without a class, and none lies past its level.
  sim::SpellCharacter plain;
  // A character of the same level with no class. A spell that it could already use was not brought
  // by the path, so none of the opened ones may be available to it, nor may one need a higher
  // level than the hero has.
  plain.level = level;
  for (const std::int64_t id : opened) {
    EXPECT_FALSE(sim::SpellUnlocks::isAvailableForCharacter(plain, id)) << id;
    EXPECT_LE(sim::SpellUnlocks::unlockLevelFor(id), level) << id;
  }
  // One event fills both states: the class becomes pending, and the spells of its path are queued
  // and bound in the order spellsOpenedByClass gives. The hero's level comes from its experience,
  // as the event carries just the actor and the class.
  bridge.applyEvents({sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = fire}});
  EXPECT_EQ(classUnlockState().pendingClass(), sim::HunterClass::fireMage);
  EXPECT_EQ(idsOf(spellUnlockState()), opened);
  EXPECT_EQ(bound, opened);
  // The same class told again is no first class: nothing more is told.
  bridge.applyEvents({sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = fire}});
  EXPECT_EQ(bound.size(), opened.size());
  classUnlockState().dismiss();
  spellUnlockState().clear();
}

// Steps a real solo world by hand in frames of 1/60 second, so the veil's time is measured in
// simulated time and doesn't depend on the machine's speed. It moves the hero by a placement
// first, then travels back, then travels out again with a long first frame.
TEST(TravelNotice, ATravelIsVeiledForItsMinimumWithTheDestinationsName) {
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  struct {
    std::shared_ptr<SoloWorld> solo;
    std::shared_ptr<GameWorldRoot> root;
    void frames(int n) {
      for (int i = 0; i < n; ++i) root->update(1.0 / 60);
    }
  } s{solo, std::make_shared<GameWorldRoot>(solo, WorldRootHooks{})};
  s.frames(2);
  const std::int64_t from = s.root->floorId();
  const sim::HeadlessFloorEntry* floor = s.solo->floor(from);
  ASSERT_NE(floor, nullptr);
  std::optional<sim::HeadlessStairLink> stair;
  // Looks for a stair that leads to another floor which the world can supply. The link is copied,
  // so its floor and target remain usable after the hero has left the floor it was read from.
  for (const sim::HeadlessStairLink& link : floor->stairs) {
    if (link.toFloor != from && s.solo->floor(link.toFloor) != nullptr) {
      stair = link;
      break;
    }
  }
  ASSERT_TRUE(stair.has_value());
  TravelState& travel = travelState();
  // Ends a travel left active in the shared state. This is done before subscribing, so the
  // notification it may cause isn't counted.
  travel.end();
  int told = 0;
  const Subscription watch(travel, [&] { ++told; });
  // Putting the hero on the other floor first makes the following travel back to the start floor a
  // real change of floor, and it checks on the way that a placement tells no one.
  s.root->placeHero(stair->toFloor, stair->toX, stair->toY);
  EXPECT_EQ(s.root->floorId(), stair->toFloor);
  EXPECT_EQ(told, 0) << "a placement is no travel";
  EXPECT_FALSE(s.root->travelVeil().shown());

  // The event is applied to the bridge directly, with no stair walked. By the time the call
  // returns the floor has changed and the veil is up, which the assertions check before a single
  // frame runs.
  s.root->bridge().applyEvents(
      {sim::SimEvent(sim::TravelEvent{.actorId = kLocalActorId, .floorId = from, .toX = floor->x, .toY = floor->y})});
  ASSERT_EQ(s.root->floorId(), from);
  ASSERT_TRUE(travel.active());
  EXPECT_TRUE(s.root->travelVeil().shown());
  const std::string name = s.solo->floorName(from);
  EXPECT_EQ(travel.label(), name.empty() ? std::string("Traveling…") : "Traveling to " + name + "…");
  double veiled = 0;
  // The limit of 2 seconds ends the loop if the veil stays up, so the test fails on the next line
  // instead of hanging.
  while (travel.active() && veiled < 2) {
    s.frames(1);
    veiled += 1.0 / 60;
  }
  EXPECT_FALSE(travel.active());
  // The small allowance is for rounding: adding 1/60 again and again doesn't give exact sums. The
  // upper bound allows 0.1 second, which is six frames.
  EXPECT_GE(veiled, FloorChange::kMinimumVeilSeconds - 1e-9) << "the veil stays its minimum";
  EXPECT_LT(veiled, FloorChange::kMinimumVeilSeconds + 0.1) << "and not much past it";
  EXPECT_FALSE(s.root->travelVeil().shown());
  EXPECT_EQ(told, 2) << "one begin, one end";

  // A floor built at once makes the frame after the travel a long one: the
  // veil's minimum runs from the frame after, so the player still sees it.
  s.root->bridge().applyEvents({sim::SimEvent(
      sim::TravelEvent{.actorId = kLocalActorId, .floorId = stair->toFloor, .toX = stair->toX, .toY = stair->toY})});
  ASSERT_TRUE(travel.active());
  // One frame of 0.8 second stands for the pause while a floor is built. If that frame were
  // charged to the veil, the minimum could be spent before the player saw a picture.
  s.root->update(0.8);
  EXPECT_TRUE(travel.active()) << "a long frame does not use the veil up";
  // Counting starts again after the long frame, so the full minimum must still pass in ordinary
  // frames.
  veiled = 0;
  while (travel.active() && veiled < 2) {
    s.frames(1);
    veiled += 1.0 / 60;
  }
  EXPECT_GE(veiled, FloorChange::kMinimumVeilSeconds - 1e-9);
  EXPECT_LT(veiled, FloorChange::kMinimumVeilSeconds + 0.1);
}

// Runs the event loop until the view's boot has ended, either way. The world
// root stands a stage before the world shows with its screens, and a loaded
// machine can run a test's next lines in between: it waits for the showing.
void waitForBoot(const GameView& view) {
  (void)testsupport::waitFor(
      [&] { return view.bootFailed() || (view.booted() && !view.bootState().active()); });
}

// Boots a 1280 by 720 GameView on a solo start for each test and records what the start's hooks
// are told: a count of saves and the ids of celebrated spells, in order. Tests change the shared
// notice states or apply events, then read the one card that shows them.
class UnlockNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(1280, 720);
    view.show();
    // The hooks are set before the start is handed over and before the boot, so a save or a
    // celebration can't be missed. They write to the fixture's own members.
    start->persist = [this](const sim::HeadlessActor&) { ++saves; };
    start->spellCelebrated = [this](std::int64_t id) { celebrated.push_back(id); };
    view.setSoloStart(start);
    view.boot();
    waitForBoot(view);
    ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
    // Found once after the boot and kept: class, spell and stone notices share this widget, and
    // tests tell whether a notice is up by its visibility.
    card = view.findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
    ASSERT_NE(card, nullptr);
  }
  // The notices outlive a world: what an earlier test left is put away.
  void TearDown() override {
    classUnlockState().dismiss();
    spellUnlockState().clear();
    teleportStoneUnlockState().dismiss();
  }
  // Returns the source text, which is the English one before translation, so comparisons don't
  // depend on the language. A missing label and a hidden one both give an empty string, which lets
  // a test check that a line is gone by isEmpty().
  QString text(const char* name) {
    auto* t = view.findChild<GameUiText*>(QString::fromLatin1(name));
    return t != nullptr && t->isVisible() ? t->source() : QString();
  }
  QPushButton* button(const char* name) { return view.findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Passes events straight to the bridge as if the world had produced them, without an intent and
  // without changing the world first.
  void apply(std::vector<sim::SimEvent> events) { view.worldRoot()->bridge().applyEvents(std::move(events)); }

  GameView view{testsupport::dataFolder(), [] {}};
  std::shared_ptr<SoloStart> start = std::make_shared<SoloStart>();
  int saves = 0;
  std::vector<std::int64_t> celebrated;
  QWidget* card = nullptr;
};

// The spells are queued before the class is shown, and the class must still come first. Once it is
// acknowledged, the three spells are walked through one by one.
TEST_F(UnlockNotices, AClassNoticeComesFirstWaitsForContinueAndThenTheSpellsFollow) {
  spellUnlockState().enqueue(spell(9001, "Heal"));
  spellUnlockState().enqueue(spell(9002, "Haste"));
  spellUnlockState().enqueue(spell(9003, "Light"));
  classUnlockState().show(sim::HunterClass::archer);
  ASSERT_TRUE(card->isVisible());
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("Congratulations!"));
  // A fresh hero stands at level 1, yet the card says 3: the lead doesn't name a level below the
  // one where a class is gained. A later test shows that a higher level, 15, is named as it is.
  EXPECT_EQ(text("game-acknowledgement-lead"),
            QStringLiteral("You reached level 3.\nYour path is clear — you have become a"));
  EXPECT_EQ(text("game-acknowledgement-name"), QStringLiteral("Archer"));
  EXPECT_EQ(button("game-acknowledgement-ok")->text(), QStringLiteral("Continue"));
  EXPECT_FALSE(button("game-acknowledgement-all")->isVisible());
  // Pictures are saved for a person to look at; nothing compares them and the result of the save
  // isn't checked.
  view.grab().save(shotPath("class_unlock.png"));
  // Neither a key nor a tap beside the card closes a class notice.
  QTest::keyClick(&view, Qt::Key_Left);
  QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("game-acknowledgement-dim")), Qt::LeftButton, {},
                    QPoint(5, 5));
  ASSERT_EQ(classUnlockState().pendingClass(), sim::HunterClass::archer);
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("Congratulations!"));
  EXPECT_EQ(spellUnlockState().queue().size(), 3u) << "the spells wait behind the class";
  button("game-acknowledgement-ok")->click();
  // Acknowledging the class causes exactly one save, before a spell has been put away.
  EXPECT_EQ(saves, 1);
  // Three spells: the waiting line counts the two behind, with Next and Close All.
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("New Spell Unlocked!"));
  EXPECT_EQ(text("game-acknowledgement-lead"),
            QString::fromStdString("Level " + std::to_string(sim::SpellUnlocks::unlockLevelFor(9001)) + " reached"));
  EXPECT_EQ(text("game-acknowledgement-waiting"), QStringLiteral("+ 2 more spells waiting"));
  EXPECT_EQ(button("game-acknowledgement-ok")->text(), QStringLiteral("Next"));
  EXPECT_TRUE(button("game-acknowledgement-all")->isVisible());
  // Whether 9001 is on the bar depends on the hero's start, so the test asks the bar and expects
  // the matching text: the hotkey if the spell has a slot, or the hint to open the spellbook if it
  // has none.
  const std::optional<int> slot = view.worldRoot()->actionBar().slotIndexOf(9001);
  EXPECT_EQ(text("game-acknowledgement-text"),
            slot ? QString::fromStdString("Added to hotkey " + ActionBarState::hotkeyLabel(*slot) + ".")
                 : QStringLiteral("Open the spellbook to bind it to your hotbar."));
  view.grab().save(shotPath("spell_unlock.png"));
  // The waiting line counts the queue without the spell on show. Three queued give 2, two give 1
  // with the singular wording, and the last one has no line. With nothing left behind it the
  // button reads Continue instead of Next and Close All goes away.
  button("game-acknowledgement-ok")->click();
  EXPECT_EQ(text("game-acknowledgement-waiting"), QStringLiteral("+ 1 more spell waiting"));
  button("game-acknowledgement-ok")->click();
  EXPECT_TRUE(text("game-acknowledgement-waiting").isEmpty());
  EXPECT_EQ(button("game-acknowledgement-ok")->text(), QStringLiteral("Continue"));
  EXPECT_FALSE(button("game-acknowledgement-all")->isVisible());
  button("game-acknowledgement-ok")->click();
  EXPECT_FALSE(card->isVisible());
  // Each spell is celebrated once as it leaves the card, in queue order; the class adds no entry
  // to this list.
  EXPECT_EQ(celebrated, (std::vector<std::int64_t>{9001, 9002, 9003}));
}

// Each notice wears its own card, centred over the world: the class and the
// stone a dark brown one in a thin bronze edge, a new spell a night-blue one
// in a gold frame.
TEST_F(UnlockNotices, EachNoticeWearsItsOwnCardCentredOverTheWorld) {
  auto* stage = view.findChild<engine::GameWidget*>();
  ASSERT_NE(stage, nullptr);
  // One row per kind of notice: how to raise it, the card's body and edge colours, and the width
  // of the edge, from which the sample points are worked out.
  struct Case {
    const char* what;
    std::function<void()> raise;
    QColor body;
    QColor edge;
    int edgeWidth;
  };
  const std::vector<sim::TeleportStone>& stones = sim::TeleportStoneCatalog::all();
  ASSERT_FALSE(stones.empty());
  const std::vector<Case> cases{
      {"class", [] { classUnlockState().show(sim::HunterClass::archer); }, QColor(0x1F, 0x18, 0x14),
       QColor(0xA8, 0x88, 0x5C), 1},
      {"stone", [&] { teleportStoneUnlockState().show(stones[0].name); }, QColor(0x1F, 0x18, 0x14),
       QColor(0xA8, 0x88, 0x5C), 1},
      {"spell", [] { spellUnlockState().enqueue(spell(9001, "Heal")); }, QColor(0x14, 0x1A, 0x28),
       QColor(0xD4, 0xA8, 0x4B), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.raise();
    // Lets pending layout and paint work run first, or the geometry and the picture could be those
    // of the card before this notice.
    QApplication::processEvents();
    ASSERT_TRUE(card->isVisible());
    const QRect at = card->geometry();
    const QRect world = stage->geometry();
    // Two pixels are allowed because centres are whole numbers: an odd and an even size can't
    // share an exact middle.
    EXPECT_LE(std::abs(at.center().y() - world.center().y()), 2);
    EXPECT_LE(std::abs(at.center().x() - world.center().x()), 2);
    const QImage shot = card->grab().toImage();
    // Just inside the edge, at the top left, where no text stands.
    const QColor body = shot.pixelColor(c.edgeWidth + 3, shot.height() / 2 + 0);
    // Sample points are counted inward from the edge. For the spell's 2 px frame the body is read
    // at x 5 and mid height, the corner at (6, 10) and the edge at x 1; for a 1 px edge they are x
    // 4, (5, 9) and x 0.
    const QColor corner = shot.pixelColor(c.edgeWidth + 4, c.edgeWidth + 8);
    const QColor edge = shot.pixelColor(c.edgeWidth / 2, shot.height() / 2);
    // Compares channel by channel, so a difference in one channel can't be made up for by the
    // other two.
    const auto near = [](const QColor& a, const QColor& b, int tolerance) {
      return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
             std::abs(a.blue() - b.blue()) <= tolerance;
    };
    // The spell card is held to its exact colour near the top corner alone. At mid height it must
    // just stay clearly blue, more than 8 above red; the named body colour itself has 40 against
    // 20. The other two cards are one colour there and are compared closely.
    if (std::string(c.what) == "spell") {
      EXPECT_TRUE(near(corner, c.body, 6)) << corner.name().toStdString();
      EXPECT_GT(body.blue(), body.red() + 8) << body.name().toStdString();
    } else {
      EXPECT_TRUE(near(body, c.body, 3)) << body.name().toStdString();
    }
    EXPECT_TRUE(near(edge, c.edge, 40)) << edge.name().toStdString();
    // Puts away all three kinds whichever was raised, so the next case starts from a hidden card.
    // A class left pending would cover the notices after it.
    classUnlockState().dismiss();
    teleportStoneUnlockState().dismiss();
    spellUnlockState().clear();
    QApplication::processEvents();
  }
}

// Every button of the notices clicks after it acts: Continue on a class,
// Next and Close All on spells, Continue on a found stone.
TEST_F(UnlockNotices, EachNoticesButtonsClickAfterTheyAct) {
  // Replaces the game's sound player with one that writes each key into a local list, so that
  // clicks can be counted without audio.
  std::vector<std::string> sounds;
  GameSfx::setPlayer([&](std::string_view key) { sounds.emplace_back(key); });
  const std::vector<sim::TeleportStone>& stones = sim::TeleportStoneCatalog::all();
  ASSERT_FALSE(stones.empty());
  // raise puts the notice up, button names the widget to press, and acted asks the state whether
  // the press did its work, so a sound without an effect fails too.
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* button;
    std::function<bool()> acted;
  };
  const std::vector<Case> cases{
      {"class Continue", [] { classUnlockState().show(sim::HunterClass::archer); }, "game-acknowledgement-ok",
       [] { return !classUnlockState().pendingClass().has_value(); }},
      {"spell Next",
       [] {
         spellUnlockState().enqueue(spell(9001, "Heal"));
         spellUnlockState().enqueue(spell(9002, "Haste"));
       },
       "game-acknowledgement-ok", [] { return spellUnlockState().queue().size() == 1; }},
      {"spell Close All",
       [] {
         spellUnlockState().enqueue(spell(9001, "Heal"));
         spellUnlockState().enqueue(spell(9002, "Haste"));
       },
       "game-acknowledgement-all", [] { return spellUnlockState().queue().empty(); }},
      {"stone Continue", [&] { teleportStoneUnlockState().show(stones[0].name); }, "game-acknowledgement-ok",
       [] { return !teleportStoneUnlockState().stoneName().has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.raise();
    QApplication::processEvents();
    ASSERT_TRUE(card->isVisible());
    // Cleared after the notice is up, so a sound that its appearance makes isn't counted with the
    // press.
    sounds.clear();
    QTest::mouseClick(button(c.button), Qt::LeftButton);
    EXPECT_TRUE(c.acted());
    // Counts the click key alone: the action may play other sounds as well, but the click must be
    // heard exactly once.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), std::string("ui/click")), 1);
    // The Next case leaves one spell waiting. It must go before the next case, or that case would
    // find a longer queue than it expects.
    spellUnlockState().clear();
    QApplication::processEvents();
  }
  // The player holds a reference to the local list, so it is taken off before the list goes out of
  // scope.
  GameSfx::setPlayer(nullptr);
}

// The bar the card reads is the world's copy of it: online a bind shows once
// the server has taken it, after the card was made, and a player may bind
// the spell by hand while its card waits. The card follows the bar.
TEST_F(UnlockNotices, ASpellCardSaysTheHotkeyOnceTheBarHoldsTheSpell) {
  // This is the world's own actor and not a copy, so writes to its bar below are what the card
  // must come to follow.
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  // A full bar: the card can bind nothing itself.
  hero->hotbarItemIds.assign(ActionBarState::kSlots, std::nullopt);
  // Slot i gets 9001 + i, which leaves no free slot. Slot 6 therefore holds 9007, the value put
  // back at the end of the test.
  for (int i = 0; i < ActionBarState::kSlots; ++i) hero->hotbarItemIds[static_cast<std::size_t>(i)] = 9001 + i;
  spellUnlockState().enqueue(spell(9050, "Ground Slam"));
  ASSERT_TRUE(card->isVisible());
  EXPECT_EQ(text("game-acknowledgement-name"), QStringLiteral("Ground Slam"));
  EXPECT_EQ(text("game-acknowledgement-text"), QStringLiteral("Open the spellbook to bind it to your hotbar."));
  // The world's bar now holds it on the seventh slot.
  hero->hotbarItemIds[6] = 9050;
  // The bar is changed without telling the notice state, so the card must notice by itself as the
  // event loop runs; the test waits up to 3 seconds for that. Slot index 6 reads as hotkey 7,
  // since labels count from one.
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return text("game-acknowledgement-text") == QStringLiteral("Added to hotkey 7."); }, 3000))
      << text("game-acknowledgement-text").toStdString();
  // And taken off it again, the card sends the player to the spellbook.
  hero->hotbarItemIds[6] = 9007;
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return text("game-acknowledgement-text") == QStringLiteral("Open the spellbook to bind it to your hotbar."); },
      3000))
      << text("game-acknowledgement-text").toStdString();
}

// A level granted in one's own world raises the life and mana maxima with
// it, while the card that celebrates it is still up.
TEST_F(UnlockNotices, ALevelGrantedRaisesTheMaximaUnderItsCard) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  // The level is raised by a chat command, and the hero is made an admin before it is sent so that
  // the command is carried out.
  hero->isAdmin = true;
  const std::int64_t hpBefore = hero->maxHp;
  const std::int64_t manaBefore = hero->maxMana;
  ASSERT_EQ(hero->level(), 1);
  (void)view.worldRoot()->bridge().submitAndApply(sim::ChatIntent{kLocalActorId, "say", "/levelup 14"});
  // Level 1 plus 14 granted levels is 15. The maxima were read beforehand, so the comparison below
  // spans the whole rise.
  ASSERT_EQ(hero->level(), 15);
  // One frame of the world and then one turn of the event loop bring the result to the card, which
  // is the path a running game takes.
  view.worldRoot()->update(1.0 / 60);
  QApplication::processEvents();
  EXPECT_TRUE(card->isVisible()) << "a class or spell card shows the level";
  EXPECT_GT(hero->maxHp, hpBefore);
  EXPECT_GT(hero->maxMana, manaBefore);
  EXPECT_EQ(hero->hp, hero->maxHp) << "the life grows by what its maximum gained";
}

// In one's own world too, the level a quest's reward reaches brings its
// class with the reward: the card that names it is up at once.
TEST_F(UnlockNotices, AQuestRewardThatReachesTheThirdLevelShowsTheClassAtOnce) {
  GameWorldRoot& root = *view.worldRoot();
  sim::HeadlessDungeonState& world = root.solo().world();
  sim::HeadlessActor* hero = world.actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  // One point short of level 3, so the hero stands at level 2 and even the smallest reward in
  // experience reaches the third level.
  hero->experience = sim::CharacterProgress::experienceForLevel(3) - 1;
  hero->hunterClassId.reset();
  ASSERT_EQ(hero->level(), 2);
  const sim::HeadlessNpcSnapshot* giver = world.npcs.get("dezodu");
  ASSERT_NE(giver, nullptr);
  bool placed = false;
  // Tries six tiles around the quest giver and takes the first that can be walked on, because the
  // talk needs the hero close by and the map may block some of them. Stairs are left out, and the
  // hero itself is passed as an exception to the check.
  for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}}) {
    if (world.canWalkTile(giver->floorId, giver->tileX + dx, giver->tileY + dy,
                          {.allowStairs = false, .exceptActorId = kLocalActorId})) {
      (void)world.relocateActorTo(kLocalActorId, giver->floorId, giver->tileX + dx, giver->tileY + dy);
      placed = true;
      break;
    }
  }
  ASSERT_TRUE(placed);
  (void)root.bridge().submitAndApply(sim::InteractNpcIntent{kLocalActorId, "dezodu", "dezodu"});
  (void)root.bridge().submitAndApply(sim::AcceptQuestIntent{kLocalActorId, "rat_trouble"});
  // Confirms that the quest really entered the log. Writing a finished entry without this check
  // would hide a failed accept.
  const sim::QuestProgressEntry* accepted = hero->questLog.get("rat_trouble");
  ASSERT_NE(accepted, nullptr);
  const sim::QuestBalanceEntry* rats = sim::QuestCatalog::questById("rat_trouble");
  ASSERT_NE(rats, nullptr);
  // Replaces the accepted entry by one whose count is the catalog's full count, so the quest can
  // be turned in without a fight. The pointer to the earlier entry isn't used after this.
  hero->questLog.insert_or_assign("rat_trouble", sim::QuestProgressEntry{true, rats->count, false, false});
  // Puts away a class notice from the earlier steps, so a card seen at the end can come from the
  // turn-in alone.
  classUnlockState().dismiss();
  ASSERT_FALSE(card->isVisible());
  const std::vector<sim::SimEvent> events =
      root.bridge().submitAndApply(sim::TurnInQuestIntent{kLocalActorId, "rat_trouble"});
  // Looks for the reward among the returned events first, so a refused turn-in is reported here
  // and not as a missing class further down.
  ASSERT_TRUE(std::any_of(events.begin(), events.end(), [](const sim::SimEvent& e) { return e.is<sim::QuestRewardEvent>(); }));
  ASSERT_GE(hero->level(), 3);
  ASSERT_TRUE(hero->hunterClassId.has_value()) << "the class came with the reward";
  root.update(1.0 / 60);
  QApplication::processEvents();
  // The notice must name the very class the hero received; the test doesn't fix which one that is.
  EXPECT_EQ(classUnlockState().pendingClass(), sim::hunterClassFromId(*hero->hunterClassId));
  EXPECT_TRUE(card->isVisible());
}

// Levels granted at once bring the class past level 3: the card names the
// level the hero stands at, in the player's language too.
TEST_F(UnlockNotices, AClassGainedPastLevelThreeNamesTheLevelReached) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  // Writing the experience directly raises the level without an event, so no level or class notice
  // appears by itself and the class shown next is the one under test.
  hero->experience = sim::CharacterProgress::experienceForLevel(15);
  ASSERT_EQ(hero->level(), 15);
  classUnlockState().show(sim::HunterClass::brawler);
  ASSERT_TRUE(card->isVisible());
  // Kept as English source text, so the same string can be translated below after the language has
  // changed.
  const QString lead = text("game-acknowledgement-lead");
  EXPECT_EQ(lead, QStringLiteral("You reached level 15.\nYour path is clear — you have become a"));
  // Puts English back when the test ends, even when a failed assertion returns early. The
  // installed language is shared, and the tests after this one compare English text.
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } restore;
  // Reads an asset as raw bytes from the test data folder. A file that can't be opened throws,
  // which the test framework reports as a failure, instead of giving an empty table that would
  // leave the text in English.
  const auto readAsset = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(testsupport::dataFolder()) / path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("de"), GameLocale::loadTable(readAsset, "de"));
  // The level must survive translation: 15 stands inside the sentence, so a table that knew the
  // sentence for level 3 alone would fail. The comparison ends at the first line break.
  EXPECT_TRUE(L10n::render(lead).startsWith(QStringLiteral("Du hast Stufe 15 erreicht.\n"))) << L10n::render(lead).toStdString();
  button("game-acknowledgement-ok")->click();
  EXPECT_FALSE(card->isVisible());
}

// The card has to tell how a spell was gained. It compares the hero's level with the spell's
// unlock level, but for a spell that a skill node can open alone.
TEST_F(UnlockNotices, ASpellItsSkillNodeOpenedPastItsLevelSaysTheTreeOpenedIt) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  const std::int64_t vines = sim::spell_ids::forceOfNature;
  const std::int64_t opensAt = sim::SpellUnlocks::unlockLevelFor(vines);
  struct Case {
    std::int64_t spellId;
    std::int64_t level;
    QString lead;
  };
  const QString byLevel = QString::fromStdString("Level " + std::to_string(opensAt) + " reached");
  const QString heal = QString::fromStdString("Level " + std::to_string(sim::SpellUnlocks::unlockLevelFor(9001)) +
                                              " reached");
  // At 8 levels past its own level the vines spell can't be news from that level, so the tree is
  // named; exactly at its level the level is named. The third case keeps the late hero but takes
  // 9001, which no node opens, and so shows that being late isn't enough.
  for (const Case& c : {Case{vines, opensAt + 8, QStringLiteral("Learned in the skill tree")},
                        Case{vines, opensAt, byLevel}, Case{9001, opensAt + 8, heal}}) {
    SCOPED_TRACE(c.spellId);
    SCOPED_TRACE(c.level);
    // The hero's level is set before the spell is queued, since the lead depends on the level the
    // hero stands at.
    hero->experience = sim::CharacterProgress::experienceForLevel(c.level);
    ASSERT_EQ(hero->level(), c.level);
    spellUnlockState().enqueue(spell(c.spellId, "Spell"));
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(text("game-acknowledgement-lead"), c.lead);
    button("game-acknowledgement-ok")->click();
    EXPECT_FALSE(card->isVisible());
  }
  // It reads in the player's language too.
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } restore;
  const auto readAsset = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(testsupport::dataFolder()) / path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("de"), GameLocale::loadTable(readAsset, "de"));
  EXPECT_EQ(L10n::render(QStringLiteral("Learned in the skill tree")), QStringLiteral("Im Talentbaum erlernt"));
}

// Both ways of closing empty the whole queue, unlike Next, which removes the front alone. Close
// All celebrates each spell it removes but saves once. Ids 9004 and 9005 make the second half
// independent of the first.
TEST_F(UnlockNotices, CloseAllAndATapBesideTheCardPutAwayEverySpellWaiting) {
  spellUnlockState().enqueue(spell(9001, "Heal"));
  spellUnlockState().enqueue(spell(9002, "Haste"));
  button("game-acknowledgement-all")->click();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(celebrated, (std::vector<std::int64_t>{9001, 9002}));
  EXPECT_EQ(saves, 1) << "saved once for all";
  spellUnlockState().enqueue(spell(9004, "Heal"));
  spellUnlockState().enqueue(spell(9005, "Haste"));
  QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("game-acknowledgement-dim")), Qt::LeftButton, {},
                    QPoint(5, 5));
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(spellUnlockState().pending(), nullptr);
}

// Pressed with the mouse as a player does: a press on Next is Next's, a
// press on the card beside its buttons closes every spell waiting.
TEST_F(UnlockNotices, APressOnNextShowsTheNextSpellAndAPressOnTheCardClosesThemAll) {
  spellUnlockState().enqueue(spell(9001, "Heal"));
  spellUnlockState().enqueue(spell(9002, "Haste"));
  spellUnlockState().enqueue(spell(9003, "Light"));
  ASSERT_TRUE(card->isVisible());
  // A real mouse event is sent here instead of click(), which would skip event delivery. If the
  // press on Next went on to the card beneath, the card would close all three spells.
  QTest::mouseClick(button("game-acknowledgement-ok"), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(card->isVisible()) << "Next leaves the spells behind it";
  EXPECT_EQ(spellUnlockState().queue().size(), 2u);
  EXPECT_EQ(text("game-acknowledgement-waiting"), QStringLiteral("+ 1 more spell waiting"));
  EXPECT_EQ(celebrated, (std::vector<std::int64_t>{9001}));
  // A point near the card's corner, away from the buttons, counts as a press on the card itself.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
  QCoreApplication::processEvents();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(spellUnlockState().pending(), nullptr);
  // Next celebrated 9001, and the press on the card celebrates the two that were left, so no spell
  // is skipped or told twice.
  EXPECT_EQ(celebrated, (std::vector<std::int64_t>{9001, 9002, 9003}));
}

// A stone's notice is lighter than a class's: a newer stone replaces it, an ordinary key closes
// it, and putting it away must not save the hero.
TEST_F(UnlockNotices, ADiscoveredStoneIsAnnouncedAndAnyKeyPutsItAwayWithoutASave) {
  const std::vector<sim::TeleportStone>& stones = sim::TeleportStoneCatalog::all();
  ASSERT_GE(stones.size(), 2u);
  apply({sim::TeleportStoneDiscoveredEvent{.actorId = "local", .stoneId = stones[0].id}});
  ASSERT_TRUE(card->isVisible());
  EXPECT_EQ(text("game-acknowledgement-title"), QStringLiteral("Warp point unlocked!"));
  EXPECT_EQ(text("game-acknowledgement-name"), QString::fromStdString(stones[0].name));
  EXPECT_EQ(text("game-acknowledgement-text"),
            QStringLiteral("This destination is now available in your warp points."));
  apply({sim::TeleportStoneDiscoveredEvent{.actorId = "local", .stoneId = stones[1].id}});
  EXPECT_EQ(text("game-acknowledgement-name"), QString::fromStdString(stones[1].name)) << "the newer stone replaces";
  view.grab().save(shotPath("stone_unlock.png"));
  // Sends the key to where a player's key would go: the widget with the focus, or the view when
  // nothing has it.
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  // Press and release are delivered at once as two separate events, and the event loop then runs
  // so that the card can hide before it is checked.
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(target, &up);
  QApplication::processEvents();
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(saves, 0);
}

// Escape over a notice is the notice's: a spell or a stone is put away by it
// as by any key, the class waits for its button, and none of them lets the
// key on to open the settings over it. Over the bare world Escape opens them.
TEST_F(UnlockNotices, EscapeOverANoticeNeverOpensTheSettings) {
  // Counts how often the settings would open instead of opening them, so a key that slips past a
  // notice shows up as a number.
  int settingsOpened = 0;
  view.setSettingsOpener([&settingsOpened] { ++settingsOpened; });
  const auto pressEscape = [this] {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    QApplication::processEvents();
  };
  const std::vector<sim::TeleportStone>& stones = sim::TeleportStoneCatalog::all();
  ASSERT_FALSE(stones.empty());
  // putAway tells whether Escape may close the notice. It is false for the class alone, which
  // stays on screen and still keeps the key from the settings.
  struct Case {
    const char* what;
    std::function<void()> show;
    bool putAway;
  };
  // One Escape empties the whole spell queue: the case with two spells must end with nothing
  // pending, just as the case with one.
  const Case cases[] = {
      {"a spell", [] { spellUnlockState().enqueue(spell(9001, "Heal")); }, true},
      {"two spells", [] {
         spellUnlockState().enqueue(spell(9001, "Heal"));
         spellUnlockState().enqueue(spell(9002, "Haste"));
       }, true},
      {"a stone", [&] { apply({sim::TeleportStoneDiscoveredEvent{.actorId = "local", .stoneId = stones[0].id}}); },
       true},
      {"a class", [] { classUnlockState().show(sim::HunterClass::archer); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.show();
    ASSERT_TRUE(card->isVisible());
    pressEscape();
    EXPECT_EQ(settingsOpened, 0) << "the settings stay shut behind the notice";
    EXPECT_EQ(card->isVisible(), !c.putAway);
    EXPECT_EQ(spellUnlockState().pending(), nullptr);
    classUnlockState().dismiss();
    spellUnlockState().clear();
    teleportStoneUnlockState().dismiss();
    // processEvents doesn't destroy objects handed to deleteLater, so the deferred deletions are
    // sent explicitly after it. An old notice's key watch still alive could take the next case's
    // Escape and make the test pass or fail for the wrong reason.
    QApplication::processEvents();
    // What the event loop would have put away by the next key: the last notice's watch on every key.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(card->isVisible());
  }
  // The counter-check: over the bare world the same key must reach the opener. Without it the
  // zeros above would also pass if Escape had no effect at all.
  pressEscape();
  EXPECT_EQ(settingsOpened, 1) << "with nothing in front Escape opens the settings";
}

// A new hero knows its watch's ward stone wherever it settled; the list
// names only the stones of the land it stands in, so a hero settled in
// Kemet has none until it walks up to Waset's stone.
TEST_F(UnlockNotices, TheWarpPointsListOnlyTheStonesOfTheLandTheHeroStandsIn) {
  // Positions are in pixels, 16 to a tile, so tile 100 is 1600 on both axes. The adjacency check
  // at the end uses the same tile.
  const sim::HeadlessActor fresh("local", 200, 100 * 16.0, 100 * 16.0);
  const sim::TeleportStone* ward = sim::TeleportStoneCatalog::byId("stone_101_101_107");
  const sim::TeleportStone* waset = sim::TeleportStoneCatalog::byId("stone_200_104_99");
  ASSERT_TRUE(ward != nullptr && waset != nullptr) << "the pack's ward and Waset stones";
  // A new actor starts with exactly one known stone, the ward's, although it stands in another
  // land. The rest of the test depends on that.
  ASSERT_EQ(fresh.discoveredTeleportStoneIds, std::vector<std::string>{ward->id});
  ASSERT_NE(sim::Lands::landOf(waset->floorId), sim::Lands::landOf(ward->floorId));
  // Asks for the list of the land that the hero's floor belongs to and returns the stone ids in
  // the order shown.
  const auto names = [](const sim::HeadlessActor& hero) {
    std::vector<std::string> out;
    for (const WarpDestinationTile& t : warpPointsView(hero, sim::Lands::landOf(hero.floorId)).tiles) {
      out.push_back(t.stoneId);
    }
    return out;
  };
  EXPECT_TRUE(names(fresh).empty()) << "the ward stone lies in another land";
  // The same hero with just the floor changed: the ward stone now appears, so the land filters the
  // list and not what the hero knows.
  sim::HeadlessActor atWatch = fresh;
  atWatch.floorId = ward->floorId;
  EXPECT_EQ(names(atWatch), std::vector<std::string>{ward->id});
  // This hero knows both stones but stays where it was, so the ward's is held back and Waset's
  // alone is listed.
  sim::HeadlessActor attuned = fresh;
  attuned.discoveredTeleportStoneIds.push_back(waset->id);
  EXPECT_EQ(names(attuned), std::vector<std::string>{waset->id});
  EXPECT_FALSE(sim::TeleportStoneAuthority::isAdjacentToStone(100, 100, *waset))
      << "Kemet's home tile is not beside the stone: the hero attunes it by walking up";
}

// Checks the list first as plain data for different purses and states, then plays it through: key,
// panel, tap, payment and arrival.
TEST_F(UnlockNotices, TheWarpPointsListTheStonesFoundAndATapOnOneThePurseAllowsWarpsThere) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState("local");
  ASSERT_NE(hero, nullptr);
  const sim::TeleportStone* market = sim::TeleportStoneCatalog::byId("stone_100_106_104");
  const sim::TeleportStone* ward = sim::TeleportStoneCatalog::byId("stone_101_101_107");
  ASSERT_TRUE(market != nullptr && ward != nullptr) << "the pack's town and ward stones";
  const sim::Land* land = sim::Lands::landOf(hero->floorId);
  hero->discoveredTeleportStoneIds = {ward->id, market->id};
  // One gold short of the dearer stone: the market is out of reach while the ward can still be
  // paid for, so a single view shows both kinds of tile.
  hero->gold = market->goldPrice - 1;
  // The view is computed from the hero at the moment of the call and doesn't follow later changes,
  // so it is asked for again after the fight status is set and after the stones are cleared. The
  // stones were given ward first, and the list must sort them by name.
  WarpPointsView list = warpPointsView(*hero, land);
  ASSERT_EQ(list.tiles.size(), 2u);
  EXPECT_EQ(list.tiles[0].name, market->name) << "sorted by name";
  EXPECT_FALSE(list.tiles[0].enabled);
  EXPECT_EQ(list.tiles[0].line, "Need " + std::to_string(market->goldPrice) + " gold");
  EXPECT_TRUE(list.tiles[1].enabled);
  EXPECT_EQ(list.tiles[1].line, warpFloorLabel(ward->floorId) + " - " + std::to_string(ward->goldPrice) + " gold");
  EXPECT_TRUE(list.lockLines.empty());
  hero->fightStatusSeconds = 5;
  list = warpPointsView(*hero, land);
  EXPECT_EQ(list.lockLines, (std::vector<std::string>{"Fight status \u2014 warp locked"}));
  EXPECT_FALSE(list.tiles[1].enabled) << "a fight locks every stone";
  hero->fightStatusSeconds = 0;
  hero->discoveredTeleportStoneIds.clear();
  EXPECT_TRUE(warpPointsView(*hero, land).tiles.empty());

  // Played: T opens the list, the town's stone is paid for and the hero stands there.
  hero->discoveredTeleportStoneIds = {ward->id, market->id};
  // Five gold above the price, so that the 5 left after the warp shows the price was taken once
  // and in full.
  hero->gold = market->goldPrice + 5;
  QWidget* game = view.findChild<QWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(game, nullptr);
  // The T key is handled by the game widget, so it gets the focus before the key is sent.
  game->setFocus();
  QTest::keyClick(game, Qt::Key_T);
  QWidget* panel = nullptr;
  // The panel is looked up inside the wait because it may not exist until the key has been
  // handled.
  ASSERT_TRUE(testsupport::waitFor([&] {
    panel = view.findChild<QWidget*>(QStringLiteral("warp-points-panel"));
    return panel != nullptr && panel->isVisible();
  }));
  auto* tile = panel->findChild<QPushButton*>(QString::fromStdString("warp-destination-" + market->id));
  ASSERT_NE(tile, nullptr);
  // A click on a disabled button does nothing, so the test waits until the tile can be chosen.
  ASSERT_TRUE(testsupport::waitFor([&] { return tile->isEnabled(); }));
  view.grab().save(shotPath("warp_points.png"));
  tile->click();
  // The warp is finished when the hero's floor has changed. The hero is read from the world again
  // at each look instead of through the pointer taken at the start.
  ASSERT_TRUE(testsupport::waitFor([&] { return view.worldRoot()->solo().hero()->floorId == market->floorId; }));
  EXPECT_EQ(view.worldRoot()->solo().hero()->gold, 5) << "the stone's price was paid";
  EXPECT_FALSE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints)) << "the list closes on the warp";
}

// Every destination shows its place mark, its name and a line under it; a
// stone the purse cannot pay for is dimmed with only its "Need" line in red,
// and only a stone that can be chosen carries the arrow at its end.
TEST_F(UnlockNotices, ADestinationTileShowsItsPlaceAndOnlyWhatThePurseLacksIsRed) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState("local");
  ASSERT_NE(hero, nullptr);
  const sim::TeleportStone* market = sim::TeleportStoneCatalog::byId("stone_100_106_104");
  const sim::TeleportStone* ward = sim::TeleportStoneCatalog::byId("stone_101_101_107");
  ASSERT_TRUE(market != nullptr && ward != nullptr);
  ASSERT_GT(market->goldPrice, ward->goldPrice);
  hero->discoveredTeleportStoneIds = {ward->id, market->id};
  // The assertion above makes the market dearer than the ward, so one gold below the market's
  // price still pays for the ward: one tile is dimmed and one can be chosen.
  hero->gold = market->goldPrice - 1;
  QWidget* game = view.findChild<QWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(game, nullptr);
  game->setFocus();
  QTest::keyClick(game, Qt::Key_T);
  QWidget* panel = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] {
    panel = view.findChild<QWidget*>(QStringLiteral("warp-points-panel"));
    return panel != nullptr && panel->isVisible();
  }));
  struct Case {
    const sim::TeleportStone* stone;
    bool enabled;
    QString line;
  };
  // The value is in alpha, red, green, blue order. The comparisons below use rgb(), which ignores
  // the alpha, so a tile drawn with another opacity doesn't upset them.
  const QColor red = QColor::fromRgba(0xD9C45C5C);
  for (const Case& c :
       {Case{market, false, QString::fromStdString("Need " + std::to_string(market->goldPrice) + " gold")},
        Case{ward, true,
             QString::fromStdString(warpFloorLabel(ward->floorId) + " - " + std::to_string(ward->goldPrice) +
                                    " gold")}}) {
    SCOPED_TRACE(c.stone->id);
    QPushButton* tile = nullptr;
    // Looks the tile up on every try and waits for the expected enabled state, since the list may
    // still be building its tiles.
    ASSERT_TRUE(testsupport::waitFor([&] {
      tile = panel->findChild<QPushButton*>(QString::fromStdString("warp-destination-" + c.stone->id));
      return tile != nullptr && tile->isEnabled() == c.enabled;
    }));
    auto* name = tile->findChild<GameUiText*>(QStringLiteral("warp-destination-name"));
    auto* sub = tile->findChild<GameUiText*>(QStringLiteral("warp-destination-line"));
    ASSERT_TRUE(name != nullptr && sub != nullptr);
    EXPECT_EQ(name->source(), QString::fromStdString(c.stone->name));
    EXPECT_EQ(sub->source(), c.line);
    // A style sheet's colours reach the palette when a widget is polished. Without this the
    // palette could still hold the default colour and the check on red would mean little.
    name->ensurePolished();
    sub->ensurePolished();
    const QColor nameColour = name->palette().color(QPalette::WindowText);
    const QColor lineColour = sub->palette().color(QPalette::WindowText);
    EXPECT_NE(nameColour.rgb(), red.rgb()) << "the name is never red";
    // Holds both ways: the line is red on the tile that can't be paid for and must not be red on
    // the other.
    EXPECT_EQ(lineColour.rgb() == red.rgb(), !c.enabled) << lineColour.name().toStdString();
    EXPECT_NE(tile->findChild<QWidget*>(QStringLiteral("warp-destination-place")), nullptr);
    // The arrow is missing from a dimmed tile altogether, not just hidden, so a search for it must
    // come back empty.
    EXPECT_EQ(tile->findChild<QWidget*>(QStringLiteral("warp-destination-arrow")) != nullptr, c.enabled);
  }
  view.grab().save(shotPath("warp_points_short.png"));
}

// Opens the list by its button instead of the key, checks where it stands, then closes it once by
// the veil and once by the button.
TEST_F(UnlockNotices, TheHudsButtonDropsTheListBesideItAndATapOnTheVeilClosesItWithoutAWarp) {
  sim::HeadlessActor* hero = view.worldRoot()->solo().world().actorState("local");
  ASSERT_NE(hero, nullptr);
  const sim::TeleportStone* market = sim::TeleportStoneCatalog::byId("stone_100_106_104");
  ASSERT_NE(market, nullptr);
  hero->discoveredTeleportStoneIds = {market->id};
  hero->gold = market->goldPrice + 5;
  // Kept so the end of the test can prove that closing the list neither moved the hero nor cost
  // gold, although this purse could pay for the warp.
  const std::int64_t floor = hero->floorId;
  auto* trigger = view.findChild<WarpPointsButton*>(QStringLiteral("warp-points-button"));
  ASSERT_NE(trigger, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return trigger->isVisible(); }));
  EXPECT_EQ(trigger->toolTip(), QStringLiteral("Warp points (T)"));
  // The first entry of the look is the fill, which tells the player whether the list is open; it
  // is compared in the closed, the open and the closed state again.
  EXPECT_EQ(trigger->look()[0], WarpPointsButton::kClosedFill);
  EXPECT_TRUE(view.rect().contains(trigger->geometry())) << "the button lies in the window";
  QTest::mouseClick(trigger, Qt::LeftButton);
  ASSERT_TRUE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
  EXPECT_EQ(trigger->look()[0], WarpPointsButton::kOpenFill) << "the button shows the list is open";
  QWidget* layer = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] {
    layer = view.findChild<QWidget*>(QStringLiteral("warp-points-layer"));
    return layer != nullptr && layer->isVisible();
  }));
  EXPECT_EQ(layer->geometry(), view.rect()) << "the veil covers the game";
  // The cast relies on the widget of this name being the WarpPointsPanel; its dropdown is the list
  // itself, while the layer is the veil around it.
  auto* list = static_cast<WarpPointsPanel*>(layer)->dropdown();
  ASSERT_TRUE(testsupport::waitFor([&] {
    // QRect::right() is the last column inside the rectangle, one less than left plus width. Hence
    // the + 1 before it is compared with the button's left edge less the gap.
    return list->geometry().right() + 1 == trigger->geometry().left() - WarpDropdownPlacement::kGap;
  })) << "top-right corner 6 px left of the button";
  EXPECT_EQ(list->width(), WarpDropdownPlacement::kWidth);
  EXPECT_EQ(list->y(), trigger->y());
  EXPECT_LE(list->height(), WarpDropdownPlacement::kMaxHeight);
  view.grab().save(shotPath("warp_points_dropdown.png"));
  // A tap on the veil, away from the list: closed, and the hero has not moved.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(20, view.height() / 2));
  EXPECT_FALSE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
  EXPECT_EQ(trigger->look()[0], WarpPointsButton::kClosedFill);
  // Ten turns of the event loop give a warp started by mistake the time to show in the floor or
  // the gold before both are compared.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(view.worldRoot()->solo().hero()->floorId, floor);
  EXPECT_EQ(view.worldRoot()->solo().hero()->gold, market->goldPrice + 5);
  // A second tap on the button closes what the first opened.
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_TRUE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_FALSE(view.topOverlay()->manager().isOpen(TopPanel::warpPoints));
}

// The upgrade's celebration stands on its own layer of the stack, so what
// lies above it (the travel veil, the banner, the lost link) stays above.
TEST_F(UnlockNotices, AnUpgradeCelebrationStandsOnItsLayerOfTheStack) {
  // This local name hides the fixture's card: it is the upgrade's own widget and not the
  // acknowledgement card.
  auto* card = view.findChild<QWidget*>(QStringLiteral("upgrade-success"));
  ASSERT_NE(card, nullptr);
  upgradeSuccessState().enqueue(UpgradeSuccessCelebration{.itemClassId = 435, .message = "Ashwood Bow +1"});
  ASSERT_TRUE(testsupport::waitFor([&] { return card->isVisible(); }));
  const std::vector<GameLayer> shown = view.overlayStack().shownLayers();
  const auto at = std::find(shown.begin(), shown.end(), GameLayer::upgradeSuccess);
  EXPECT_NE(at, shown.end()) << "the celebration is one of the stack's layers";
  while (upgradeSuccessState().pending() != nullptr) upgradeSuccessState().dismiss();
  // The upgrade queue is emptied in a loop just before this, as TearDown doesn't touch it and a
  // celebration left there would reach the next test. The wait then confirms that the card goes
  // away with its queue.
  ASSERT_TRUE(testsupport::waitFor([&] { return !card->isVisible(); }));
}

// With no rank to reveal, the layer has to stay out of the way: hidden, transparent to the mouse
// and absent from the stack's shown layers.
TEST_F(UnlockNotices, TheRankRevealsLayerStandsEmptyAndLetsEveryTapThrough) {
  auto* rank = view.findChild<RankRevealOverlay*>(QStringLiteral("rank-reveal-overlay"));
  ASSERT_NE(rank, nullptr);
  EXPECT_FALSE(rankRevealState().rank().has_value());
  // Tells the listeners although nothing has changed, so the overlay runs its update with no rank.
  // An overlay that showed itself on any notification would be caught here.
  rankRevealState().notifyListeners();
  EXPECT_FALSE(rank->isVisible());
  EXPECT_TRUE(rank->testAttribute(Qt::WA_TransparentForMouseEvents));
  const std::vector<GameLayer> shown = view.overlayStack().shownLayers();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), GameLayer::rankReveal), shown.end());
}

// The chart's voyage screen replaces the bag. The bag is opened first and the overlay state
// closed, so both changes afterwards must come from the chart event.
TEST_F(UnlockNotices, AChartReadFromTheOpenBagTakesTheScreenAndTheBagMakesWay) {
  const std::vector<sim::HeartbornEntry>& hunt = sim::HeartbornCatalog::entries();
  ASSERT_FALSE(hunt.empty());
  InventoryOverlay* bag = view.inventoryOverlay();
  ASSERT_NE(bag, nullptr);
  bag->openBag();
  ASSERT_TRUE(bag->isScreenOpen());
  shipVoyageOverlayState().close();
  apply({sim::ChartReadEvent{kLocalActorId, hunt.front().chartItemId, true, {}}});
  ASSERT_TRUE(shipVoyageOverlayState().isOpen());
  ASSERT_TRUE(shipVoyageOverlayState().reading().has_value());
  EXPECT_TRUE(view.topOverlay()->manager().isOpen(TopPanel::shipVoyage));
  EXPECT_FALSE(bag->isScreenOpen()) << "no bag is left behind the chart without its keys";
  // Closing the state must also take the panel off the overlay manager, and since the bag was
  // closed too, no overlay may remain open.
  shipVoyageOverlayState().close();
  EXPECT_FALSE(view.topOverlay()->manager().hasOverlayOpen());
}

// Adds helpers for the two altar panels to the booted view. SetUp and TearDown are inherited, so
// each altar test also starts with a fresh view and world.
class AltarOverlays : public UnlockNotices {
 protected:
  void pressEscape() {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view;
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
  }
  // The panel's own text of that name, as shown.
  static QString in(QWidget* panel, const char* name) {
    // Searches inside the given panel alone: the offering and the summons panel use the same
    // object names, so a search over the whole view could return the other one's label.
    auto* t = panel->findChild<GameUiText*>(QString::fromLatin1(name));
    return t != nullptr && t->isVisible() ? t->source() : QString();
  }
  // Each row is the inventory index, the item id, the name and the amount. Row 0 holds three keys
  // and can be offered twice, and the index is what the intents send back and what the tile names
  // end in.
  static std::vector<AltarBagRow> bag() { return {{0, 10401, "Scarab Key", 3}, {1, 10402, "Dusty Bone", 1}}; }
};

// Follows one offering through its stages: choosing, on its way, refused and closed. While it is
// on its way the panel must stay open and take no further choice, since the answer still has to be
// shown.
TEST_F(AltarOverlays, AnOfferingIsChosenByTapsAndNothingClosesThePanelWhileItIsOnItsWay) {
  OfferAltairOverlayState& offer = view.heroControls()->offerAltar();
  std::vector<sim::OfferAltairIntent> sent;
  sim::OfferAltair altar;
  altar.x = 3;
  altar.y = 4;
  // The same item is asked for twice, and the panel counts entries and not kinds: hence "2 items"
  // and "0 of 2".
  altar.itemIds = {10401, 10401};
  // The panel is given a function that supplies the bag and another that receives the finished
  // intent, so the test sees what would be sent in the sent list.
  offer.open(altar, [] { return bag(); }, [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  auto* panel = view.findChild<QWidget*>(QStringLiteral("offer-altar-overlay"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), view.rect()) << "the veil covers the game";
  auto* frame = panel->findChild<QWidget*>(QStringLiteral("altar-frame"));
  EXPECT_EQ(frame->size(), QSize(920, 600));
  EXPECT_EQ(in(panel, "altar-title"), QStringLiteral("Offer Altair"));
  EXPECT_EQ(in(panel, "altar-subtitle"), QStringLiteral("Select item(s) from your bag"));
  EXPECT_EQ(in(panel, "altar-instruction"), QStringLiteral("Select 2 items from your bag"));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Select offering 0 of 2"));
  const std::vector<GameLayer> layers = view.overlayStack().shownLayers();
  EXPECT_NE(std::find(layers.begin(), layers.end(), GameLayer::offerAltar), layers.end());
  // Finds the tile by its slot at every use instead of keeping a pointer, because the tiles may be
  // made anew when the choice changes.
  const auto tile = [&](int slot) {
    return panel->findChild<AltarSelectionTile*>(QStringLiteral("altar-tile-%1").arg(slot));
  };
  ASSERT_NE(tile(0), nullptr);
  ASSERT_NE(tile(1), nullptr);
  QTest::mouseClick(tile(0), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitFor([&] { return tile(0) != nullptr && tile(0)->timesOffered() == 1; }));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Select offering 1 of 2"));
  view.grab().save(shotPath("offer_altar.png"));
  // The second tap on the same tile completes 2 of 2. There is no separate confirm button, so this
  // tap sends the intent, and index 0 stands in it twice, once for each key taken from that row.
  QTest::mouseClick(tile(0), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u) << "the tap that completes the offering sends it";
  EXPECT_EQ(sent[0].inventoryIndices, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(in(panel, "altar-subtitle"), QStringLiteral("Offering selected items..."));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Offering..."));
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("altar-spinner")), nullptr);
  EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("altar-close"))->isEnabled());
  // Escape, the veil and the taps wait while it is on its way.
  pressEscape();
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(testsupport::waitFor([&] { return tile(1) != nullptr; }));
  // A tap on the other item must neither change the choice nor send a second intent: the count of
  // sent intents stays at 1.
  QTest::mouseClick(tile(1), Qt::LeftButton);
  EXPECT_TRUE(offer.isOpen());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(sent.size(), 1u);
  // A refusal ends the waiting but leaves the panel open: the reason "wrongItem" becomes a
  // sentence, the choice falls back to 0 of 2, and the panel can be closed again.
  offer.apply(sim::OfferAltairResultEvent{.actorId = "local", .success = false, .reason = "wrongItem"});
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("altar-message"))->text(),
            QStringLiteral("That is not the offering this altar accepts."));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Select offering 0 of 2")) << "the choice starts again";
  pressEscape();
  EXPECT_FALSE(offer.isOpen()) << "Escape closes it once nothing is on its way";
  EXPECT_FALSE(panel->isVisible());
  // The veil closes it as well.
  offer.open(altar, [] { return bag(); }, [&](const sim::OfferAltairIntent& i) { sent.push_back(i); });
  ASSERT_TRUE(panel->isVisible());
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(offer.isOpen());
}

TEST_F(AltarOverlays, ASummonsPanelCarriesThePrivateChoiceIntoItsIntent) {
  SummonAltairOverlayState& summon = view.heroControls()->summonAltar();
  std::vector<sim::SummonAltairIntent> sent;
  sim::SummonAltair altar;
  // With one item asked for, the first tap completes the choice and sends it. The private box
  // therefore has to be ticked before the tile is tapped.
  altar.itemIds = {10402};
  summon.open(altar, [] { return bag(); }, [&](const sim::SummonAltairIntent& i) { sent.push_back(i); });
  auto* panel = view.findChild<QWidget*>(QStringLiteral("summon-altar-overlay"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  // Both panels exist in the view all the time, so opening the summons must leave the offering's
  // hidden.
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("offer-altar-overlay"))->isVisible());
  EXPECT_EQ(in(panel, "altar-title"), QStringLiteral("Summon Altair"));
  EXPECT_EQ(in(panel, "altar-instruction"), QStringLiteral("Select 1 item from your bag"));
  auto* box = panel->findChild<QCheckBox*>(QStringLiteral("altar-private-summon"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_TRUE(summon.privateSummon());
  view.grab().save(shotPath("summon_altar.png"));
  auto* tile = panel->findChild<AltarSelectionTile*>(QStringLiteral("altar-tile-1"));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  // The tick reaches the intent through the overlay state, which privateSummon() showed just
  // before the tap.
  EXPECT_TRUE(sent[0].private_);
  EXPECT_EQ(in(panel, "altar-subtitle"), QStringLiteral("Summoning the configured monster..."));
  EXPECT_EQ(in(panel, "altar-status"), QStringLiteral("Summoning..."));
  EXPECT_FALSE(box->isEnabled()) << "the choice is fixed while it is on its way";
  // Success closes the panel without a further key or tap, unlike the refusal in the offering
  // test, which keeps it open.
  summon.apply(sim::SummonAltairResultEvent{.actorId = "local", .success = true});
  EXPECT_FALSE(panel->isVisible()) << "a summon that worked closes the panel";
}

// The private choice is a box a player can see before ticking it, and see
// change when ticked: on the altar's dark card the platform's box was dark
// too, so only the text showed and nothing told that it could be chosen.
TEST_F(AltarOverlays, ThePrivateSummonBoxIsSeenTickedOrNot) {
  // Works on pixels, since the state can be right while the box can't be seen. It finds the square
  // of the check box, compares it with the card beside it, then compares the pictures before and
  // after the tick.
  SummonAltairOverlayState& summon = view.heroControls()->summonAltar();
  sim::SummonAltair altar;
  altar.itemIds = {10402};
  summon.open(altar, [] { return bag(); }, [](const sim::SummonAltairIntent&) {});
  auto* panel = view.findChild<QWidget*>(QStringLiteral("summon-altar-overlay"));
  ASSERT_NE(panel, nullptr);
  auto* box = panel->findChild<QCheckBox*>(QStringLiteral("altar-private-summon"));
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  QStyleOptionButton option;
  option.initFrom(box);
  // The style knows where it draws the square within the widget, so the text beside it is left out
  // of the samples. The rectangle is in the box's own coordinates and is mapped to the view next,
  // because the picture is taken of the whole view.
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  ASSERT_FALSE(indicator.isEmpty());
  const QPoint at = box->mapTo(&view, indicator.topLeft());
  const QRect shown(at, indicator.size());
  // The card's own colour, just left of the box.
  const auto picture = [&] { return view.grab().toImage(); };
  const QImage unticked = picture();
  // A pixel 4 px left of the square at mid height gives the card's colour as it is really drawn.
  // The local name hides the fixture's card widget.
  const QColor card = unticked.pixelColor(shown.left() - 4, shown.center().y());
  // Adds the differences of the three channels, from 0 up to 765. Differences of 50, 40 and 30
  // make 120, which is just not enough for the checks below, as they ask for more.
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  // Takes the greatest distance over the square, so a bright outline alone is enough to make an
  // unticked box visible. The loops include right() and bottom(), as both still lie inside a
  // QRect.
  const auto farthest = [&](const QImage& image, const QColor& from) {
    int most = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
      for (int x = shown.left(); x <= shown.right(); ++x) most = std::max(most, distance(image.pixelColor(x, y), from));
    }
    return most;
  };
  EXPECT_GT(farthest(unticked, card), 120) << "the unticked box stands out from the card";
  box->click();
  ASSERT_TRUE(summon.privateSummon());
  const QImage ticked = picture();
  int changed = 0;
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    for (int x = shown.left(); x <= shown.right(); ++x) {
      // Counts the pixels that changed clearly, where the check before looked for a single one.
      // More than a quarter of the square must change: for a square of 16 by 16 that is more than
      // 64 of 256 pixels.
      changed += distance(ticked.pixelColor(x, y), unticked.pixelColor(x, y)) > 120 ? 1 : 0;
    }
  }
  EXPECT_GT(changed, shown.width() * shown.height() / 4) << "ticking the box changes it plainly";
  ticked.save(shotPath("summon_altar_private.png"));
  // TearDown empties the notice states but not the altar's, so the summons is closed here.
  summon.close();
}

}  // namespace
}  // namespace quill::client
