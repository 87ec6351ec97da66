/*
 * Drives a small test world with move requests and reads the events applyMoveStart returns: a
 * rejection, or a start followed by what the step set off, such as a door, a sign or a walked
 * gate. An accepted step puts the actor on its new tile at once and holds back the next one for
 * the step's duration, so tests that walk on let world time pass first. The MoveRules tests call
 * the helpers without a world.
 */
#include <gtest/gtest.h>

#include <limits>

#include "sim/map/move_rules.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Columns count from 0 at the left and rows from 0 at the top. The door D is at (5,3) between two
// walls, so it is entered straight only from (5,2) or (5,4); N is at (2,5).
const std::vector<std::string> kMoveStartRoom = {
    "##########",  //
    "#........#",  //
    "#........#",  //
    "#...#D#..#",  //
    "#........#",  //
    "#.N......#",  //
    "##########",
};

// The closing 0 is the move number, which is why the rejections below are expected to carry
// moveSeq 0.
MoveStartIntent step(const std::string& id, std::int64_t fromX, std::int64_t fromY, std::int64_t dx, std::int64_t dy,
                     std::int64_t floorId = 1) {
  return MoveStartIntent{id, floorId, fromX, fromY, dx, dy, 0.0, 0};
}

// Looks at the first event only; the words in angle brackets keep results without a reason apart
// from real reasons.
std::string reasonOf(const std::vector<SimEvent>& events) {
  if (events.empty()) return "<none>";
  if (const auto* r = events.front().as<MoveRejectedEvent>()) return r->reason;
  return events.front().is<MoveStartedEvent>() ? "<started>" : "<other>";
}

class MoveStartTest : public ::testing::Test {
 protected:
  // A level 20 gate without a flag at (7,2). The fixture is built anew for each test, so no door
  // or claim carries over.
  void SetUp() override { t.addFloor(1, kMoveStartRoom, {LevelGate{7, 2, 20, std::nullopt}}); }
  TestWorld t;
};

TEST_F(MoveStartTest, RefusalsComeInTheirFixedOrder) {
  struct Case {
    const char* name;
    void (*setUp)(HeadlessActor&);
    MoveStartIntent intent;
    const char* reason;
  };
  // The first six cases break two rules or more, and the reason expected is that of the rule
  // checked first. In the catch-up case the actor stands at (2,2) but claims (3,2): going on to
  // (4,2) would carry it two tiles. In the immobile case the slow factor of 0 brings the speed to
  // zero.
  const Case cases[] = {
      {"dead before snared and wrong floor", [](HeadlessActor& a) { a.hp = 0, a.snareSeconds = 3; },
       step("p", 2, 2, 1, 0, 9), "dead"},
      {"snared before wrong floor", [](HeadlessActor& a) { a.snareSeconds = 3; }, step("p", 2, 2, 1, 0, 9), "snared"},
      {"stunned before wrong floor", [](HeadlessActor& a) { a.stunSeconds = 1; }, step("p", 2, 2, 1, 0, 9), "stunned"},
      {"frozen before wrong floor", [](HeadlessActor& a) { a.freezeSeconds = 1; }, step("p", 2, 2, 1, 0, 9), "frozen"},
      {"wrong floor before desync", [](HeadlessActor&) {}, step("p", 8, 5, 1, 0, 9), "wrong_floor"},
      {"desync before invalid direction", [](HeadlessActor&) {}, step("p", 5, 5, 2, 0), "desync"},
      {"invalid direction", [](HeadlessActor&) {}, step("p", 2, 2, 0, 0), "invalid_direction"},
      {"a catch-up step may not carry the actor two tiles", [](HeadlessActor&) {}, step("p", 3, 2, 1, 0), "desync"},
      {"immobile before the step checks",
       [](HeadlessActor& a) { a.stoneSkinActive = true, a.slowSeconds = 1, a.slowFactor = 0; }, step("p", 2, 2, 1, 0),
       "immobile"},
      {"a wall blocks", [](HeadlessActor& a) { a.y = 16; }, step("p", 2, 1, 0, -1), "blocked"},
      {"fight status on non-PvP ground",
       [](HeadlessActor& a) { a.fightStatusSeconds = 100, a.x = 2 * 16, a.y = 5 * 16; }, step("p", 2, 5, 1, 0),
       "fight_status"},
  };
  for (const Case& c : cases) {
    TestWorld w;
    w.addFloor(1, kMoveStartRoom);
    HeadlessActor& a = w.addActor("p", 1, 2, 2);
    c.setUp(a);
    // setUp may write x and y directly, so the tile claim made by addActor has to be brought into
    // line before the step is judged.
    w.world->syncActorOccupancy("p");
    const auto events = w.world->applyMoveStart(c.intent);
    EXPECT_EQ(reasonOf(events), c.reason) << c.name;
    ASSERT_EQ(events.size(), 1u) << c.name;
    const auto* r = events.front().as<MoveRejectedEvent>();
    // A rejection tells where the actor really stands, not what was asked: floor 1 even when the
    // request named floor 9.
    EXPECT_EQ(r->floorId, a.floorId) << c.name;
    EXPECT_EQ(r->tileX, a.tileX()) << c.name;
    EXPECT_EQ(r->moveSeq, 0) << c.name;
  }
}

TEST_F(MoveStartTest, AnUnknownActorGetsNoEvents) {
  EXPECT_TRUE(t.world->applyMoveStart(step("ghost", 2, 2, 1, 0)).empty());
}

TEST_F(MoveStartTest, AnAcceptedStepMovesClaimsAndTimesTheStep) {
  HeadlessActor& a = t.addActor("p", 1, 2, 2);
  const auto events = t.world->applyMoveStart(step("p", 2, 2, 1, 0));
  ASSERT_FALSE(events.empty());
  const auto* started = events.front().as<MoveStartedEvent>();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(*started, (MoveStartedEvent{"p", 1, 2, 2, 3, 2, 1, 0, 32.0}));
  // The position jumps to the new tile at once, 3 * 16 = 48, while stepFromX keeps the old 32.
  // Covering 16 pixels at 32 a second gives the 0.5 s below.
  EXPECT_EQ(a.x, 48.0);
  EXPECT_EQ(*t.world->occupancy.occupantAt(1, 3, 2), "p");
  EXPECT_EQ(t.world->occupancy.occupantAt(1, 2, 2), nullptr);
  EXPECT_DOUBLE_EQ(a.stepContactSeconds, 0.5);
  EXPECT_EQ(a.stepFromX, 32.0);
}

TEST_F(MoveStartTest, ADiagonalStepBetweenTwoWallsIsJudgedByItsDestination) {
  TestWorld w;
  w.addFloor(1, {"#####", "#.#.#", "##..#", "#####"});
  w.addActor("p", 1, 1, 1);
  // (2,1) and (1,2) are walls; (2,2) is free.
  EXPECT_EQ(reasonOf(w.world->applyMoveStart(step("p", 1, 1, 1, 1))), "<started>");
}

TEST_F(MoveStartTest, StepsFasterThanTheActorsSpeedAreRefused) {
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", 1, 1, 1, 0))), "<started>");
  // A straight step at 32 px/s lasts 0.5 s; a second one at once is too early.
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", 2, 1, 1, 0))), "step_cooldown");
  EXPECT_EQ(a.tileX(), 2);
  // Half a second less the tolerance is already enough, so a request that arrives slightly early
  // still passes.
  t.world->elapsedSeconds += 0.5 - kMoveLatencyToleranceSeconds;
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", 2, 1, 1, 0))), "<started>");
}

TEST_F(MoveStartTest, NoClientCoversMoreGroundThanItsSpeedAllows) {
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  int accepted = 0;
  int direction = 1;
  // Ten seconds of a request on every 50 ms step, back and forth along a row.
  for (int tick = 0; tick < 200; ++tick) {
    // Row 1 is free from column 1 to 8; turning at its ends keeps walls out of the count, so that
    // only the cooldown refuses.
    if (a.tileX() >= 8) direction = -1;
    if (a.tileX() <= 1) direction = 1;
    const auto events = t.world->applyMoveStart(step("p", a.tileX(), a.tileY(), direction, 0));
    if (!events.empty() && events.front().is<MoveStartedEvent>()) ++accepted;
    t.world->elapsedSeconds += 0.05;
  }
  // 32 px/s for 10 s is 20 tiles, plus what the tolerance lends at both ends.
  EXPECT_LE(accepted, 21);
  EXPECT_GE(accepted, 19);
}

TEST_F(MoveStartTest, WalkingIntoAFacedClosedDoorOpensItAndPasses) {
  t.addActor("p", 1, 5, 2);
  const auto events = t.world->applyMoveStart(step("p", 5, 2, 0, 1));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].is<MoveStartedEvent>());
  // 6102 is the door's tile when open and 6101 when shut; the toggle follows the start in the same
  // reply.
  EXPECT_EQ(*events[1].as<DoorToggledEvent>(), (DoorToggledEvent{1, 5, 3, 6102}));
  // Leaving the doorway on its far side closes it behind the walker.
  t.waitForSteps();
  // The wait before this step is needed, or it would be refused as step_cooldown.
  const auto leave = t.world->applyMoveStart(step("p", 5, 3, 0, 1));
  ASSERT_EQ(leave.size(), 2u);
  EXPECT_EQ(*leave[1].as<DoorToggledEvent>(), (DoorToggledEvent{1, 5, 3, 6101}));
}

TEST_F(MoveStartTest, ADoorApproachedAlongTheWallOrDiagonallyStaysShut) {
  t.addActor("p", 1, 4, 2);
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", 4, 2, 1, 1))), "blocked");
  EXPECT_EQ(t.world->doorGidAt(1, 5, 3), 6101);
}

TEST_F(MoveStartTest, AnotherPlayerInTheDoorwayHoldsItOpenAndBlocksTheStep) {
  t.world->authority.toggleDoor(1, 5, 3);
  t.addActor("holder", 1, 5, 3);
  t.addActor("p", 1, 5, 2);
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", 5, 2, 0, 1))), "blocked");
  t.addActor("q", 1, 5, 4);
  // Clears the doorway, leaving q at (5,4) as the one who keeps the door open when p goes to
  // (6,2).
  t.world->removeActor("holder");
  // q stands on an approach tile: the door does not close when p walks off.
  t.waitForSteps();
  const auto events = t.world->applyMoveStart(step("p", 5, 2, 1, 0));
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(t.world->doorGidAt(1, 5, 3), 6102);
}

TEST_F(MoveStartTest, AGateWithAFlagRefusesUntilLevelAndFlagAreThere) {
  TestWorld w;
  w.addFloor(1, kMoveStartRoom, {LevelGate{3, 1, 5, std::string("seal.open")}});
  HeadlessActor& a = w.addActor("p", 1, 2, 1);
  // The same step is sent three times with no wait between: a refusal starts no cooldown. The
  // level is checked before the flag.
  EXPECT_EQ(reasonOf(w.world->applyMoveStart(step("p", 2, 1, 1, 0))), "level_required:5");
  a.experience = characterExperienceForLevel(5);
  EXPECT_EQ(reasonOf(w.world->applyMoveStart(step("p", 2, 1, 1, 0))), "passage_sealed:seal.open");
  a.storyFlags.insert_or_assign("seal.open", true);
  EXPECT_EQ(reasonOf(w.world->applyMoveStart(step("p", 2, 1, 1, 0))), "<started>");
}

TEST_F(MoveStartTest, ALevelGateWithoutFlagStopsOnlyAtDoors) {
  TestWorld w;
  w.addFloor(1, kMoveStartRoom, {LevelGate{5, 3, 20, std::nullopt}, LevelGate{2, 1, 20, std::nullopt}});
  w.addActor("p", 1, 5, 2);
  w.addActor("q", 1, 1, 1);
  EXPECT_EQ(reasonOf(w.world->applyMoveStart(step("p", 5, 2, 0, 1))), "level_required:20");
  // The level is judged before the door opens, so a refused walker leaves it shut.
  EXPECT_EQ(w.world->doorGidAt(1, 5, 3), 6101);
  EXPECT_EQ(reasonOf(w.world->applyMoveStart(step("q", 1, 1, 1, 0))), "<started>");
}

class TrackingPorts : public WorldPorts {
 public:
  // Answers yes only for the level 20 gate on floor 1, which makes the world report that gate when
  // an actor walks it.
  bool walkedGateTracked(std::int64_t floorId, std::int64_t level) const override {
    return floorId == 1 && level == 20;
  }
};

TEST_F(MoveStartTest, AWalkedGateIsReportedOncePerActor) {
  TrackingPorts ports;
  TestWorld w({}, &ports);
  w.addFloor(1, kMoveStartRoom, {LevelGate{2, 1, 20, std::nullopt}});
  HeadlessActor& a = w.addActor("p", 1, 1, 1);
  const auto first = w.world->applyMoveStart(step("p", 1, 1, 1, 0));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].as<StoryFlagsEvent>()->flags, std::vector<std::string>{"gate.walked.1.20"});
  EXPECT_TRUE(a.storyFlag("gate.walked.1.20"));
  w.waitForSteps();
  (void)w.world->applyMoveStart(step("p", 2, 1, -1, 0));
  w.waitForSteps();
  EXPECT_EQ(w.world->applyMoveStart(step("p", 1, 1, 1, 0)).size(), 1u);
}

TEST_F(MoveStartTest, AnInvisibleActorClaimsNothingButStillCannotEnterAHeldTile) {
  HeadlessActor& a = t.addActor("p", 1, 2, 2);
  t.world->adminSetInvisible("p", true);
  EXPECT_EQ(t.world->occupancy.positionOf("p"), nullptr);
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", 2, 2, 1, 0))), "<started>");
  EXPECT_EQ(t.world->occupancy.occupantAt(1, 3, 2), nullptr);
  t.addActor("q", 1, 4, 2);
  t.waitForSteps();
  // p is now at (3,2) and asks for (4,2), where q stands: being invisible frees p from claiming
  // tiles, not from the claims of others.
  EXPECT_EQ(reasonOf(t.world->applyMoveStart(step("p", a.tileX(), 2, 1, 0))), "blocked");
}

TEST_F(MoveStartTest, SignsAreReadOnceAnApproachAndAgainAfterLeaving) {
  t.world->setSigns(1, {MapSign{3, 1, "  Welcome  ", SignFacing::south, std::nullopt, std::nullopt}});
  t.addActor("p", 1, 1, 2);
  const auto besides = t.world->applyMoveStart(step("p", 1, 2, 1, 0));  // to (2,2): not next to (3,1)
  EXPECT_EQ(besides.size(), 1u);
  t.waitForSteps();
  const auto next = t.world->applyMoveStart(step("p", 2, 2, 1, 0));  // to (3,2): below the sign
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(*next[1].as<SignReadEvent>(), (SignReadEvent{"p", "Welcome", 3, 1, std::nullopt}));
  t.waitForSteps();
  // (3,2) and (4,1) both share an edge with the sign, so moving between them is still one approach
  // and reads nothing new.
  EXPECT_EQ(t.world->applyMoveStart(step("p", 3, 2, 1, -1)).size(), 1u);  // to (4,1): still beside it
  t.waitForSteps();
  (void)t.world->applyMoveStart(step("p", 4, 1, 1, 0));  // to (5,1): away
  t.waitForSteps();
  EXPECT_EQ(t.world->applyMoveStart(step("p", 5, 1, -1, 0)).size(), 2u);  // back to (4,1)
}

TEST(MoveRules, StampingTouchesOnlyUnnumberedRejectionsOfTheActor) {
  const MoveStartIntent intent{"p", 1, 0, 0, 1, 0, 0, 7};
  const std::vector<SimEvent> events{SimEvent(MoveRejectedEvent{"p", 1, 0, 0, "blocked", 0}),
                                     SimEvent(MoveRejectedEvent{"q", 1, 0, 0, "blocked", 0}),
                                     SimEvent(MoveRejectedEvent{"p", 1, 0, 0, "blocked", 3})};
  // Only the first event qualifies: it belongs to p and has number 0. The second is another
  // actor's, and the third already carries 3.
  const auto stamped = stampMoveRejections(events, intent);
  EXPECT_EQ(stamped[0].as<MoveRejectedEvent>()->moveSeq, 7);
  EXPECT_EQ(stamped[1].as<MoveRejectedEvent>()->moveSeq, 0);
  EXPECT_EQ(stamped[2].as<MoveRejectedEvent>()->moveSeq, 3);
  EXPECT_EQ(stampMoveRejections(events, MoveStartIntent{"p", 1, 0, 0, 1, 0, 0, 0})[0].as<MoveRejectedEvent>()->moveSeq,
            0);
}

TEST(MoveRules, StepDurationsFollowSpeedAndDirection) {
  EXPECT_DOUBLE_EQ(stepDurationSeconds(100, false), 0.16);
  // 16 pixels at 100 a second take 0.16 s. The diagonal takes about 1.886 times that, more than
  // the 1.414 its length alone explains.
  EXPECT_NEAR(stepDurationSeconds(100, true), 0.3017, 1e-4);
  EXPECT_EQ(stepDurationSeconds(0, false), 0.0);
  EXPECT_EQ(clampVisualWalkSpeed(2), 8.0);
  EXPECT_EQ(clampVisualWalkSpeed(900), 500.0);
  EXPECT_EQ(clampVisualWalkSpeed(-1), 0.0);
}

// The level, a running night dash and a bad number from the ports reach the
// speed the step is published and timed at.
TEST_F(MoveStartTest, TheLevelAndANightDashSetTheSpeedOfAStep) {
  struct Case {
    const char* name;
    std::int64_t level;
    double nightDashSeconds;
    double speed;
  };
  // The factors multiply: 32 * 1.35 = 43.2, and with the dash 43.2 * 1.3 = 56.16, so a step takes
  // about 0.37 s and 0.285 s. The 2 is a time in seconds, not a factor.
  const Case cases[] = {
      {"level 1 walks 32 pixels a second", 1, 0, 32.0},
      {"level 40 walks a third faster", 40, 0, 32.0 * 1.35},
      {"a night dash adds three tenths", 40, 2, 32.0 * 1.35 * 1.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    w.addFloor(1, kMoveStartRoom);
    HeadlessActor& a = w.addActor("p", 1, 2, 2);
    a.experience = characterExperienceForLevel(c.level);
    a.nightDashSeconds = c.nightDashSeconds;
    const auto events = w.world->applyMoveStart(step("p", 2, 2, 1, 0));
    ASSERT_FALSE(events.empty());
    const auto* started = events.front().as<MoveStartedEvent>();
    ASSERT_NE(started, nullptr) << reasonOf(events);
    EXPECT_NEAR(started->speed, c.speed, 1e-9);
    EXPECT_NEAR(a.stepContactSeconds, 16.0 / c.speed, 1e-9);
  }
}

TEST_F(MoveStartTest, SlowsAndStoneSkinScaleTheStepSpeed) {
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  EXPECT_DOUBLE_EQ(t.world->stepPxPerSec(a), 32.0);
  a.slowSeconds = 1;
  a.slowFactor = 0.5;
  a.shardIceSlowSeconds = 1;
  a.shardIceSlowFactor = 0.5;
  EXPECT_DOUBLE_EQ(t.world->stepPxPerSec(a), 8.0);
  // The two slows multiply, 32 * 0.5 * 0.5 = 8, and stone skin leaves a tenth of that, 0.8: it
  // slows the actor but does not stop it by itself.
  a.stoneSkinActive = true;
  EXPECT_DOUBLE_EQ(t.world->stepPxPerSec(a), 0.8);
}

}  // namespace
}  // namespace quill::sim::testing
