// The training-doll tutorial on a bare world: its three flags, who it tracks,
// and the facade's routes that start and end it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/quests/doll_tutorial.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Two kinds of doll, as two towns may put up their own, and a wolf; what
// makes a doll is the catalog's flag, not its id or its way of standing still.
constexpr std::int64_t kStrawDoll = 1267;
// The ids here must match those in the JSON that SetUp loads.
constexpr std::int64_t kTownsOwnDoll = 4242;
constexpr std::int64_t kWolf = 1;
// Shares the "dummy" ai with the dolls but has training_dummy set to false, so a check based on
// behaviour would wrongly accept it.
constexpr std::int64_t kStillTarget = 2;

// The creature catalog is static, so each test loads it in SetUp and TearDown empties it. The
// world belongs to the harness and is new for each test.
class DollTutorialWorld : public ::testing::Test {
 protected:
  DollTutorialWorld() : h(std::make_unique<HeadlessDungeonState>(WorldBuildOptions{})) {}
  void SetUp() override {
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
      {"id": 1267, "class_name": "training_doll", "hp": 5000, "damage": 0, "ai": "dummy", "training_dummy": true},
      {"id": 4242, "class_name": "ice_doll", "hp": 5000, "damage": 0, "ai": "dummy", "training_dummy": true},
      {"id": 1, "class_name": "wolf", "hp": 40, "damage": 5},
      {"id": 2, "class_name": "scarecrow", "hp": 500, "damage": 0, "ai": "dummy", "training_dummy": false}
    ]})"));
  }
  void TearDown() override { CreatureBalanceData::clear(); }

  HeadlessDungeonState& w() { return h.world(); }
  HeadlessActor& player(const std::string& id) { return w().addActor(HeadlessActor(id, 1, 16, 16)); }
  // Returns the id of the spawned entity, not of the creature. Damage events carry the entity id,
  // so the tutorial has to find the creature through the world.
  std::int64_t monster(std::int64_t creatureId) {
    return w().spawnMonster(HeadlessMonsterSnapshot{.creatureId = creatureId, .floorId = 1, .x = 32, .y = 16}).entityId;
  }
  // A hand-made event with only the source and the target filled in. No combat runs, so no skill
  // experience is gained that could affect who may start.
  static SimEvent hit(const std::string& source, std::int64_t entityId) {
    EntityDamagedEvent e;
    e.entityId = entityId;
    e.sourceActorId = source;
    return SimEvent(e);
  }
  // Collects the flags of every story event in order and passes over other kinds, so replies that
  // carry more than flags can be compared too.
  static std::vector<std::string> flagsOf(const std::vector<SimEvent>& events) {
    std::vector<std::string> flags;
    for (const SimEvent& e : events) {
      if (const auto* f = e.as<StoryFlagsEvent>()) {
        // The tutorial only ever adds flags. A cleared one fails whichever test is reading the
        // events.
        EXPECT_TRUE(f->clearedFlags.empty());
        flags.insert(flags.end(), f->flags.begin(), f->flags.end());
      }
    }
    return flags;
  }

  HeadlessWorldSimHarness h;
};

TEST_F(DollTutorialWorld, ThePhaseReadsOnlyTrueFlags) {
  struct Case {
    std::vector<std::pair<std::string, StoryFlagValue>> flags;
    DollTutorialPhase phase;
  };
  // The started flag gives findDoll, adding the hit flag gives showProficiency, and the done flag
  // gives none even with started still set. The text "true" and the number 1 do not count as set,
  // and a hit flag stored as false is the same as none.
  const std::vector<Case> cases = {
      {{}, DollTutorialPhase::none},
      {{{DollTutorial::kStartedFlag, true}}, DollTutorialPhase::findDoll},
      {{{DollTutorial::kStartedFlag, true}, {DollTutorial::kHitFlag, true}}, DollTutorialPhase::showProficiency},
      {{{DollTutorial::kStartedFlag, true}, {DollTutorial::kDoneFlag, true}}, DollTutorialPhase::none},
      {{{DollTutorial::kStartedFlag, std::string("true")}}, DollTutorialPhase::none},
      {{{DollTutorial::kStartedFlag, std::int64_t{1}}}, DollTutorialPhase::none},
      {{{DollTutorial::kStartedFlag, true}, {DollTutorial::kHitFlag, false}}, DollTutorialPhase::findDoll},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new map for each case, so flags from one row do not reach the next.
    OrderedMap<std::string, StoryFlagValue> flags;
    for (const auto& [k, v] : cases[i].flags) flags.insert_or_assign(k, v);
    EXPECT_EQ(DollTutorial::phaseOf(flags), cases[i].phase) << "case " << i;
  }
}

TEST_F(DollTutorialWorld, StartsOnceForAnUntrainedPlayerOnly) {
  player("fresh");
  EXPECT_EQ(flagsOf(DollTutorial::syncStart(w(), "fresh")), std::vector<std::string>{DollTutorial::kStartedFlag});
  // The first call stored the flag on the actor as well as reporting it, and the stored flag stops
  // the second.
  EXPECT_TRUE(DollTutorial::syncStart(w(), "fresh").empty()) << "started already";

  // Experience in one skill is enough to count as trained.
  player("trained").combatSkills.addXp(CombatSkill::sword, 10);
  EXPECT_TRUE(DollTutorial::syncStart(w(), "trained").empty());
  // The empty reply is not enough proof: the flag must not have been set silently either.
  EXPECT_FALSE(w().actorState("trained")->storyFlag(DollTutorial::kStartedFlag));

  // The done flag is set without the started one, so it has to block the start by itself.
  player("finished").storyFlags.insert_or_assign(DollTutorial::kDoneFlag, true);
  EXPECT_TRUE(DollTutorial::syncStart(w(), "finished").empty());

  player("bot");
  w().virtualPlayerIds.insert_or_assign("bot", true);
  EXPECT_TRUE(DollTutorial::syncStart(w(), "bot").empty()) << "bots never take part";
  // No actor has this id; the call answers with no events.
  EXPECT_TRUE(DollTutorial::syncStart(w(), "nobody").empty());
}

TEST_F(DollTutorialWorld, OnlyTheFirstDollHitWhileLookingCounts) {
  player("p");
  (void)DollTutorial::syncStart(w(), "p");
  const std::int64_t doll = monster(kStrawDoll);
  const std::int64_t wolf = monster(kWolf);
  const std::int64_t scarecrow = monster(kStillTarget);
  // The wolf and the scarecrow are hit first, to show that a wrong target neither counts nor uses
  // up the hit that does.
  EXPECT_TRUE(DollTutorial::observeEvents(w(), {hit("p", wolf)}).empty());
  EXPECT_TRUE(DollTutorial::observeEvents(w(), {hit("p", scarecrow)}).empty()) << "standing still makes no doll";
  // Two hits in one batch give one flag, so the first must take effect before the second is looked
  // at. The separate batch below then finds the flag already stored.
  const auto events = DollTutorial::observeEvents(w(), {hit("p", doll), hit("p", doll)});
  EXPECT_EQ(flagsOf(events), std::vector<std::string>{DollTutorial::kHitFlag});
  EXPECT_TRUE(DollTutorial::observeEvents(w(), {hit("p", doll)}).empty());
  // A player that never started is not followed.
  player("q").combatSkills.addXp(CombatSkill::fire, 1);
  EXPECT_TRUE(DollTutorial::observeEvents(w(), {hit("q", doll)}).empty());
}

TEST_F(DollTutorialWorld, ATownsOwnDollCountsByItsCatalogEntryAlone) {
  player("p");
  (void)DollTutorial::syncStart(w(), "p");
  // This doll differs from the straw one in id and class name and shares the catalog flag, so the
  // flag alone has to decide.
  const auto events = DollTutorial::observeEvents(w(), {hit("p", monster(kTownsOwnDoll))});
  EXPECT_EQ(flagsOf(events), std::vector<std::string>{DollTutorial::kHitFlag});
  EXPECT_TRUE(CreatureBalanceData::isTrainingDummy(kTownsOwnDoll));
  EXPECT_FALSE(CreatureBalanceData::isTrainingDummy(kStillTarget));
  EXPECT_FALSE(CreatureBalanceData::isTrainingDummy(999)) << "an id the catalog lacks";
}

TEST_F(DollTutorialWorld, TheFacadeStartsItWithAFreshSheetAndEndsItWhenAsked) {
  player("p");
  // The whole reply is empty, not just free of flags: ending needs a tutorial that has started.
  EXPECT_TRUE(h.submit(DollTutorialDoneIntent{"p"}).empty()) << "not started: nothing to end";
  // Asking for the combat state is what starts the tutorial through the facade. The helper picks
  // the flags out of whatever else the reply holds.
  const auto sheet = h.submit(RequestCombatStateIntent{"p"});
  EXPECT_EQ(flagsOf(sheet), std::vector<std::string>{DollTutorial::kStartedFlag});
  const auto done = h.submit(DollTutorialDoneIntent{"p"});
  EXPECT_EQ(flagsOf(done), std::vector<std::string>{DollTutorial::kDoneFlag});
  // The started flag was not cleared, as the helper checks, so the phase is none because the done
  // flag outranks it.
  EXPECT_EQ(DollTutorial::phaseOf(w().actorState("p")->storyFlags), DollTutorialPhase::none);
  // The player still has no skill experience, so only the done flag keeps this second request from
  // starting the tutorial again.
  EXPECT_TRUE(flagsOf(h.submit(RequestCombatStateIntent{"p"})).empty()) << "a finished tutorial never starts again";
}

}  // namespace
}  // namespace quill::sim
