/*
 * Runs a solo world through its game root and checks that the bridge asks about the doll tutorial
 * once, at the first tick. The fixture enters the start floor, a test may then change the hero,
 * and makeRoot and frames set the ticks going. Two flags are read apart: the bridge's tells that
 * the question was asked, the hero's story flag that the tutorial began.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/quests/doll_tutorial.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

class TutorialEnrolment : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
  }
  // Not part of SetUp, so that a test can train the hero before the first tick.
  void makeRoot() { root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{}); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }

  std::shared_ptr<SoloWorld> solo;
  // Declared after the world, so it is destroyed before it.
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(TutorialEnrolment, AnUntrainedHeroStartsTheDollTutorialAtTheFirstTick) {
  makeRoot();
  EXPECT_FALSE(root->bridge().dollTutorialEnrolled());
  frames(1);
  EXPECT_TRUE(root->bridge().dollTutorialEnrolled());
  EXPECT_TRUE(hero().storyFlag(sim::DollTutorial::kStartedFlag));
  EXPECT_EQ(sim::DollTutorial::phaseOf(hero().storyFlags), sim::DollTutorialPhase::findDoll);
}

TEST_F(TutorialEnrolment, ItIsAskedOnceEvenWhenTheRuleDeclined) {
  hero().combatSkills.addXp(sim::CombatSkill::sword, 5);
  makeRoot();
  frames(1);
  EXPECT_TRUE(root->bridge().dollTutorialEnrolled());
  EXPECT_FALSE(hero().storyFlag(sim::DollTutorial::kStartedFlag)) << "a trained hero never starts it";
  // Untrained again: the bridge does not ask a second time.
  hero().combatSkills = sim::ElementProgression{};
  // The hero would now qualify, so a repeated question would set the flag.
  frames(5);
  EXPECT_FALSE(hero().storyFlag(sim::DollTutorial::kStartedFlag));
}

}  // namespace
}  // namespace quill::client
