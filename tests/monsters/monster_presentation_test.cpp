// How a client shows a monster that the authoritative state heals, moves and
// kills: the pure rules, on their tables.
#include <gtest/gtest.h>

#include "sim/monsters/monster_presentation.h"

namespace quill::sim {
namespace {

TEST(MonsterPresentation, HealAmountsAndVitals) {
  EXPECT_EQ(monsterHealPresentationAmount(80, 100, 60), 20);
  // The new value is capped at the maximum before the old one is taken away: 120 of 100 counts as
  // 100, and 100 - 90 shows 10, not 30.
  EXPECT_EQ(monsterHealPresentationAmount(120, 100, 90), 10);
  EXPECT_EQ(monsterHealPresentationAmount(50, 100, 70), 0);
  // A maximum of 0 counts as 1, so 5 is cut to 1 and the gain from 0 is 1.
  EXPECT_EQ(monsterHealPresentationAmount(5, 0, 0), 1);
  EXPECT_EQ(authoritativeMonsterVitals(150, 100), (std::pair<std::int64_t, std::int64_t>{100, 100}));
  // Both numbers are mended: current hit points no lower than 0, the maximum no lower than 1.
  EXPECT_EQ(authoritativeMonsterVitals(-5, 0), (std::pair<std::int64_t, std::int64_t>{0, 1}));
  EXPECT_EQ(authoritativeMonsterVitals(40, 100), (std::pair<std::int64_t, std::int64_t>{40, 100}));
}

TEST(MonsterPresentation, HowAVisualFollowsASnapshot) {
  using K = SnapshotPoseVisualKind;
  struct Case {
    const char* name;
    std::int64_t previousFloor;
    bool friendly;
    std::optional<double> fromX, fromY;
    bool moving;
    // Positions are in pixels, 16 to a tile: present is where the visual stands, world where the
    // snapshot puts it.
    double presentX, presentY, worldX, worldY;
    bool forceLongSlide;
    K kind;
  };
  // At rest, an offset of 8 px only updates the vitals, 9 px is walked as a step and 32 px is
  // again left alone. A friendly monster at rest snaps when its origin is absent or equals the new
  // place.
  const std::vector<Case> cases = {
      {"another floor snaps", 2, false, 0.0, 0.0, true, 0, 0, 16, 0, false, K::snap},
      {"one tile walked", 1, false, 0.0, 0.0, true, 0, 0, 16, 0, false, K::gridStep},
      {"two tiles walked", 1, false, 0.0, 0.0, true, 0, 0, 32, 16, false, K::snap},
      {"two tiles slid", 1, false, 0.0, 0.0, true, 0, 0, 32, 16, true, K::longSlide},
      {"moving nowhere", 1, false, 0.0, 0.0, true, 0, 0, 0, 0, false, K::vitalsOnly},
      {"moving without origin", 1, false, std::nullopt, std::nullopt, true, 0, 0, 16, 0, false, K::vitalsOnly},
      {"resting half a tile off", 1, false, std::nullopt, std::nullopt, false, 0, 0, 8, 0, false, K::vitalsOnly},
      {"resting 9 px off", 1, false, std::nullopt, std::nullopt, false, 0, 0, 9, 0, false, K::gridStep},
      {"resting two tiles off", 1, false, std::nullopt, std::nullopt, false, 0, 0, 32, 0, false, K::vitalsOnly},
      {"resting summon without origin", 1, true, std::nullopt, std::nullopt, false, 0, 0, 9, 0, false, K::snap},
      {"resting summon at its origin", 1, true, 9.0, 0.0, false, 0, 0, 9, 0, false, K::snap},
      {"resting summon with another origin", 1, true, 0.0, 0.0, false, 0, 0, 9, 0, false, K::vitalsOnly},
      {"resting hostile at its origin", 1, false, 9.0, 0.0, false, 0, 0, 9, 0, false, K::vitalsOnly},
  };
  for (const Case& c : cases) {
    // The literal 1 is the snapshot's floor, so only the row whose previous floor is 2 changes
    // floors.
    EXPECT_EQ(snapshotPoseVisualKind(c.previousFloor, c.friendly, c.fromX, c.fromY, c.moving, 1, c.presentX, c.presentY,
                                     c.worldX, c.worldY, c.forceLongSlide),
              c.kind)
        << c.name;
  }
}

TEST(MonsterPresentation, DeathAndIncomingSteps) {
  EXPECT_EQ(lethalMonsterDeathAction(false, false), LethalMonsterDeathAction::beginDeath);
  EXPECT_EQ(lethalMonsterDeathAction(true, false), LethalMonsterDeathAction::retryFinishDeath);
  EXPECT_EQ(lethalMonsterDeathAction(true, true), LethalMonsterDeathAction::ignore);
  EXPECT_EQ(lethalMonsterDeathAction(false, true), LethalMonsterDeathAction::ignore);
  EXPECT_EQ(incomingGridStepAction(false, 32, 0, 500, 500), IncomingGridStepAction::start);
  EXPECT_EQ(incomingGridStepAction(true, 32, 0, 32, 0), IncomingGridStepAction::ignore);
  // A step is under way to (32,0): a target one tile past it, diagonal included, waits its turn;
  // the same target, or one two tiles on, is dropped.
  EXPECT_EQ(incomingGridStepAction(true, 32, 0, 48, 0), IncomingGridStepAction::queueBehind);
  EXPECT_EQ(incomingGridStepAction(true, 32, 0, 48, 16), IncomingGridStepAction::queueBehind);
  EXPECT_EQ(incomingGridStepAction(true, 32, 0, 64, 0), IncomingGridStepAction::ignore);
}

TEST(MonsterPresentation, PosesOutsideTheUpdateAndVisualReconciling) {
  // Without a set of ids no pose is retained; with one, only a monster missing from it, such as 7
  // against {5, 6}, keeps its pose.
  EXPECT_FALSE(shouldRetainOffScopeMonsterPose(5, std::nullopt));
  EXPECT_FALSE(shouldRetainOffScopeMonsterPose(5, std::set<std::int64_t>{5, 6}));
  EXPECT_TRUE(shouldRetainOffScopeMonsterPose(7, std::set<std::int64_t>{5, 6}));
  using A = MonsterVisualReconcileAction;
  struct Case {
    bool exists, begun, finished, alive, shown;
    A action;
  };
  // A missing visual is created only for a living monster that is shown. An existing one is reused
  // until its death is finished, even when hidden; after that it is replaced if the monster lives
  // and is shown, else removed.
  const std::vector<Case> cases = {
      {false, false, false, false, true, A::skip},       {false, false, false, true, false, A::skip},
      {false, false, false, true, true, A::create},      {true, true, false, false, false, A::reuse},
      {true, true, true, true, true, A::replace},        {true, false, true, false, true, A::removeAndSkip},
      {true, true, true, true, false, A::removeAndSkip}, {true, false, false, false, false, A::reuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monsterVisualReconcileAction(c.exists, c.begun, c.finished, c.alive, c.shown), c.action)
        << c.exists << c.begun << c.finished << c.alive << c.shown;
  }
}

}  // namespace
}  // namespace quill::sim
