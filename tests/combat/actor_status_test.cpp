/*
 * Checks the rules for timed effects on an actor: stun, freeze, snare, the two slows, fight status
 * and combat status. The apply calls write seconds and factors onto the actor, and the tick calls
 * count them down, so a test arms an effect, ticks it and reads the same fields back. The first
 * tests need just a bare actor. Those on monsters use a TestWorld, because engagement is worked
 * out from its monsters and pending shots. The last ones send move intents through
 * MutableWorldSim, where the timers decide whether a step starts.
 */
#include "sim/combat/actor_status.h"

#include <gtest/gtest.h>

#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// The open area is x 1 to 8 and y 1 to 3. The walking tests start at x 1 or 2 and step in the +x
// direction, so shortening the rows could put a wall in their path.
const std::vector<std::string> kActorStatusField = {
    "##########",  //
    "#........#",  //
    "#........#",  //
    "#........#",  //
    "##########",
};

// No world is attached, so this actor suits only the rules that take the actor itself.
HeadlessActor actorAt() {
  return HeadlessActor("p", 1, 32, 32);
}

TEST(ActorStatus, PvpStunArmsProtectionThatRefusesTheNextPvpStunOnly) {
  HeadlessActor a = actorAt();
  // The protection outlasts the stun by 4 seconds: a 2 second stun arms 2 + 4 = 6.
  EXPECT_TRUE(ActorStatus::applyIncomingStun(a, false, true, 2));
  EXPECT_DOUBLE_EQ(a.stunSeconds, 2);
  EXPECT_DOUBLE_EQ(a.stunProtectionSeconds, 6);
  // This call and the next differ only in the third argument, the PvP flag. With it set, the open
  // window refuses the stun; without it, the same 3 seconds get through.
  EXPECT_FALSE(ActorStatus::applyIncomingStun(a, false, true, 3));
  EXPECT_TRUE(ActorStatus::applyIncomingStun(a, false, false, 3));
  EXPECT_DOUBLE_EQ(a.stunSeconds, 3);
  // Any freeze is refused while the window is open.
  EXPECT_DOUBLE_EQ(ActorStatus::applyIncomingFreeze(a, 2), 0);
}

TEST(ActorStatus, EffectsOnTheDeadOrWithoutTimeAreRefused) {
  HeadlessActor a = actorAt();
  a.hp = 0;
  // A refusal has two forms: stun and ice slow return false, while freeze and snare return the
  // seconds granted, here 0.
  EXPECT_FALSE(ActorStatus::applyIncomingStun(a, false, false, 2));
  EXPECT_DOUBLE_EQ(ActorStatus::applyIncomingFreeze(a, 2), 0);
  EXPECT_DOUBLE_EQ(ActorStatus::applySnare(a, 2), 0);
  EXPECT_FALSE(ActorStatus::applyShardIceSlow(a, 0.5));
  // A living actor is needed here, so that the duration is the sole ground for refusal: one call
  // has a negative time, the other exactly zero.
  HeadlessActor b = actorAt();
  EXPECT_FALSE(ActorStatus::applyIncomingStun(b, false, false, -1));
  EXPECT_DOUBLE_EQ(ActorStatus::applySnare(b, 0), 0);
}

TEST(ActorStatus, SlowsCombineTheLongestTimeAndTheStrongestFactor) {
  HeadlessActor a = actorAt();
  ActorStatus::applySlow(a, 3, 0.5);
  // Time and factor are merged separately. 3 s at 0.5 followed by 5 s at 0.8 gives 5 s at 0.5, a
  // pair that neither call asked for.
  ActorStatus::applySlow(a, 5, 0.8);
  EXPECT_DOUBLE_EQ(a.slowSeconds, 5);
  EXPECT_DOUBLE_EQ(a.slowFactor, 0.5);
  ActorStatus::applySlow(a, 1, 7.0);  // a factor above 1 is clamped, never a haste
  EXPECT_DOUBLE_EQ(a.slowFactor, 0.5);
}

TEST(ActorStatus, IceSlowRefusesAWeakerOneWhileRunning) {
  HeadlessActor a = actorAt();
  EXPECT_TRUE(ActorStatus::applyShardIceSlow(a, 0.4));
  ActorStatus::tickCrowdControl(a, 1.0);
  // A lower factor slows more, so 0.7 is weaker than the running 0.4 and is turned away instead of
  // being merged as applySlow would do.
  EXPECT_FALSE(ActorStatus::applyShardIceSlow(a, 0.7));
  // Equal strength is not weaker, so it is accepted and puts the timer at the full 2.0 seconds
  // although one second has already been ticked off.
  EXPECT_TRUE(ActorStatus::applyShardIceSlow(a, 0.4));
  EXPECT_DOUBLE_EQ(a.shardIceSlowSeconds, 2.0);
}

TEST(ActorStatus, EveryTimedStatusCountsDownAndRestoresItsFactor) {
  HeadlessActor a = actorAt();
  a.stunSeconds = 1;
  a.freezeSeconds = 1;
  a.snareSeconds = 1;
  a.slowSeconds = 1;
  a.slowFactor = 0.3;
  a.shardIceSlowSeconds = 1;
  a.shardIceSlowFactor = 0.5;
  a.monsterStunImmunitySeconds = 1;
  // 19 ticks of 0.05 make 0.95 s, so about 0.05 s is left and the effects must still hold. The
  // closing tick of 0.06 overshoots on purpose: rounding cannot leave a sliver of time, and the
  // timers have to stop at 0 instead of going negative.
  for (int i = 0; i < 19; ++i) ActorStatus::tickCrowdControl(a, 0.05);
  EXPECT_TRUE(a.isStunned());
  EXPECT_TRUE(a.isSnared());
  ActorStatus::tickCrowdControl(a, 0.06);
  EXPECT_FALSE(a.isStunned());
  EXPECT_FALSE(a.isFrozen());
  EXPECT_FALSE(a.isSnared());
  // 1.0 is the neutral factor. It has to come back together with the end of the timer, or the
  // actor would keep a slow that has no time left.
  EXPECT_DOUBLE_EQ(a.slowFactor, 1.0);
  EXPECT_DOUBLE_EQ(a.shardIceSlowFactor, 1.0);
  EXPECT_DOUBLE_EQ(a.monsterStunImmunitySeconds, 0);
}

TEST(ActorStatus, FightStatusArmsNeverLowerAndEndsWithOneEvent) {
  HeadlessActor a = actorAt();
  // 500 lies above what a plain arm sets and below the 900 of a lethal one, so the plain call must
  // leave it alone and the lethal call must raise it.
  a.fightStatusSeconds = 500;
  (void)ActorStatus::armFightStatus(a);
  EXPECT_DOUBLE_EQ(a.fightStatusSeconds, 500);
  const auto lethal = ActorStatus::armFightStatus(a, true);
  EXPECT_DOUBLE_EQ(a.fightStatusSeconds, 900);
  ASSERT_EQ(lethal.size(), 1u);
  // The first tick leaves 0.03 s and is silent, the second crosses zero and reports the end, and
  // the third finds nothing running and stays silent.
  a.fightStatusSeconds = 0.08;
  EXPECT_TRUE(ActorStatus::tickFightStatus(a, 0.05).empty());
  const auto ended = ActorStatus::tickFightStatus(a, 0.05);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_DOUBLE_EQ(ended[0].as<FightStatusEvent>()->remainingSeconds, 0);
  EXPECT_TRUE(ActorStatus::tickFightStatus(a, 0.05).empty());
}

TEST(ActorStatus, TimerRulesTable) {
  // The rule is the stun time plus 4, capped at 30: 3 gives 7, and 40 gives 30 instead of 44. A
  // negative first argument takes nothing off the result.
  EXPECT_DOUBLE_EQ(StunProtectionAuthority::armRemaining(3), 7);
  EXPECT_DOUBLE_EQ(StunProtectionAuthority::armRemaining(40), 30);
  EXPECT_DOUBLE_EQ(StunProtectionAuthority::armRemaining(-1, 2), 6);
  // The second resistance works on what the first lets through: 50 % of the remaining 50 % adds
  // 25, which makes 75. The total stops at 100.
  EXPECT_DOUBLE_EQ(StunResistance::combinedPercent(50, 50), 75);
  EXPECT_DOUBLE_EQ(StunResistance::combinedPercent(120, 90), 100);
  // Progress has two scales. 60 is half of 120 and 450 is half of 900, so a short status starts
  // with a full bar instead of a nearly empty one.
  EXPECT_DOUBLE_EQ(FightStatusAuthority::cooldownProgress(60), 0.5);
  EXPECT_DOUBLE_EQ(FightStatusAuthority::cooldownProgress(450), 0.5);
  EXPECT_DOUBLE_EQ(FightStatusAuthority::cooldownProgress(120), 1.0);
  // Remaining time is rounded up, 3.2 to 4, so that the player is not told to come back too early.
  // At zero the text names no number.
  EXPECT_EQ(CombatStatusAuthority::logoutRejectedMessage(false, 3.2),
            "Cannot log out yet. Wait 4s after monsters stop targeting you.");
  EXPECT_EQ(CombatStatusAuthority::logoutRejectedMessage(false, 0),
            "Cannot log out yet. Wait a moment after monsters stop targeting you.");
  // Recognition goes by the opening words, so the tail may vary, but the word "yet" must be there.
  // Changing the message therefore means changing the matcher too.
  EXPECT_TRUE(CombatStatusAuthority::isLogoutRejectedMessage("Cannot log out yet. anything"));
  EXPECT_TRUE(CombatStatusAuthority::isLogoutRejectedMessage(CombatStatusAuthority::logoutRejectedMessage(true, 0)));
  EXPECT_FALSE(CombatStatusAuthority::isLogoutRejectedMessage("Cannot log out"));
}

// While monsters target the actor the timer is held at 10; afterwards it loses 0.05 a step. A
// change is reported when targeting starts or stops, when the linger reaches zero, and when death
// cuts a running status to 0 at once.
TEST(ActorStatus, CombatStatusStepsAnnounceOnlyChanges) {
  struct Case {
    const char* name;
    bool alive, was, now;
    double remaining;
    CombatStatusStep expected;
  } const cases[] = {
      {"engagement starts", true, false, true, 0, {true, true, 10}},
      {"engagement goes on", true, true, true, 10, {false, true, 10}},
      {"engagement ends", true, true, false, 10, {true, false, 9.95}},
      {"lingering", true, false, false, 5, {false, false, 4.95}},
      {"linger runs out", true, false, false, 0.03, {true, false, 0}},
      {"idle", true, false, false, 0, {false, false, 0}},
      {"dead while running", false, true, true, 10, {true, false, 0}},
      {"dead and idle", false, false, false, 0, {false, false, 0}},
  };
  for (const Case& c : cases) {
    const CombatStatusStep s = CombatStatusAuthority::step(c.alive, c.was, c.now, 0.05, c.remaining);
    EXPECT_EQ(s.changed, c.expected.changed) << c.name;
    EXPECT_EQ(s.monstersTargeting, c.expected.monstersTargeting) << c.name;
    EXPECT_NEAR(s.remainingSeconds, c.expected.remainingSeconds, 1e-9) << c.name;
  }
}

TEST(ActorStatus, MonstersOnAnotherFloorDoNotEngage) {
  TestWorld t;
  t.addFloor(1, kActorStatusField);
  t.addFloor(2, kActorStatusField);
  t.addActor("p", 1, 2, 2);
  HeadlessMonsterSnapshot near;
  near.floorId = 1;
  near.x = 64;
  near.y = 32;
  near.targetActorId = "p";
  // Copied from the first monster, so the floor is the only difference and position cannot explain
  // the result.
  HeadlessMonsterSnapshot away = near;
  away.floorId = 2;
  const std::int64_t nearId = t.world->spawnMonster(near).entityId;
  t.world->spawnMonster(away);
  const auto events = ActorStatus::tickCombatStatus(*t.world, 0.05);
  ASSERT_EQ(events.size(), 1u);
  const auto* status = events[0].as<CombatStatusEvent>();
  EXPECT_TRUE(status->monstersTargeting);
  EXPECT_EQ(status->targeterEntityIds, std::vector<std::int64_t>{nearId});
  EXPECT_TRUE(ActorStatus::tickCombatStatus(*t.world, 0.05).empty());
}

// A monster that turned away still has its shot in the air: the target stays
// engaged with it until it lands, and the monster is named once even when it
// also targets the actor.
TEST(ActorStatus, AShotInFlightEngagesItsTargetOnTheMonstersFloor) {
  TestWorld t;
  t.addFloor(1, kActorStatusField);
  t.addFloor(2, kActorStatusField);
  t.addActor("p", 1, 2, 2);
  HeadlessMonsterSnapshot archer;
  archer.floorId = 1;
  archer.x = 96;
  archer.y = 32;
  const std::int64_t archerId = t.world->spawnMonster(archer).entityId;
  HeadlessMonsterSnapshot chaser = archer;
  chaser.x = 64;
  chaser.targetActorId = "p";
  const std::int64_t chaserId = t.world->spawnMonster(chaser).entityId;
  HeadlessMonsterSnapshot elsewhere = archer;
  elsewhere.floorId = 2;
  const std::int64_t elsewhereId = t.world->spawnMonster(elsewhere).entityId;
  // The three shots cover three cases: a monster with no target, one that also targets the actor,
  // and one on another floor.
  for (const std::int64_t from : {archerId, chaserId, elsewhereId}) {
    PendingMonsterRangedImpact shot;
    shot.entityId = from;
    shot.targetActorId = "p";
    shot.damage = 3;
    shot.remainingSeconds = 0.4;
    // The shot remembers the placement it was aimed at. It counts for the target only while the
    // actor's serial still has this value.
    shot.targetPlacementSerial = t.world->actorState("p")->placementSerial;
    t.world->pendingMonsterRangedImpacts.push_back(shot);
  }
  const auto events = ActorStatus::tickCombatStatus(*t.world, 0.05);
  ASSERT_EQ(events.size(), 1u);
  const auto* status = events[0].as<CombatStatusEvent>();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->monstersTargeting);
  // Monsters that target the actor come before those known only by a shot, so the chaser leads
  // although the archer spawned and fired first.
  EXPECT_EQ(status->targeterEntityIds, (std::vector<std::int64_t>{chaserId, archerId}));

  // Only the shot is left: the actor stays engaged, with no new event.
  t.world->monster(chaserId)->targetActorId.reset();
  // Index 1 is the chaser's shot, by the push order above, so this relies on the status tick
  // leaving the queue as it is.
  t.world->pendingMonsterRangedImpacts.erase(t.world->pendingMonsterRangedImpacts.begin() + 1);
  EXPECT_TRUE(ActorStatus::tickCombatStatus(*t.world, 0.05).empty());
  EXPECT_TRUE(t.world->actorState("p")->engagedWithMonsters);

  // Once the target has jumped, the shot will miss: the engagement ends.
  ++t.world->actorState("p")->placementSerial;
  const auto after = ActorStatus::tickCombatStatus(*t.world, 0.05);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].as<CombatStatusEvent>()->monstersTargeting);
}

// Whichever of the two move events comes first decides the answer. The marker for neither keeps a
// silent intent from passing as a started step.
std::string firstReason(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* r = e.as<MoveRejectedEvent>()) return r->reason;
    if (e.is<MoveStartedEvent>()) return "<started>";
  }
  return "<none>";
}

// Before the status tick counted these down, an actor once stunned, frozen
// or snared could never walk again.
TEST(ActorStatus, AnActorWalksAgainOnceItsControlEffectEnds) {
  struct Case {
    const char* name;
    void (*apply)(HeadlessActor&);
    const char* reason;
  } const cases[] = {
      {"stun", [](HeadlessActor& a) { ActorStatus::applyIncomingStun(a, false, false, 1.0); }, "stunned"},
      {"freeze", [](HeadlessActor& a) { ActorStatus::applyIncomingFreeze(a, 1.0); }, "frozen"},
      {"snare", [](HeadlessActor& a) { ActorStatus::applySnare(a, 1.0); }, "snared"},
  };
  for (const Case& c : cases) {
    TestWorld t;
    t.addFloor(1, kActorStatusField);
    HeadlessActor& a = t.addActor("p", 1, 2, 2);
    MutableWorldSim sim(*t.world);
    c.apply(a);
    EXPECT_EQ(firstReason(sim.submitIntent(MoveStartIntent{"p", 1, 2, 2, 1, 0, 0, 1})), c.reason) << c.name;
    // 21 ticks make 1.05 s, one more than the 1.0 s effect needs, so rounding in the countdown
    // cannot keep the actor held.
    for (int i = 0; i < 21; ++i) (void)sim.tick(0.05);
    EXPECT_EQ(firstReason(sim.submitIntent(MoveStartIntent{"p", 1, 2, 2, 1, 0, 0, 2})), "<started>") << c.name;
    // No tick follows the second intent: the actor's tile changes as soon as the step is accepted,
    // not when the walk is over.
    EXPECT_EQ(a.tileX(), 3) << c.name;
  }
}

// The client paces its steps by the speed the started event publishes; below
// the display clamp that is faster than the real speed, and an honest slowed
// client used to be refused "step_cooldown".
TEST(ActorStatus, AClientUnderTheStrongestSlowWalksAtThePublishedSpeed) {
  TestWorld t;
  t.addFloor(1, kActorStatusField);
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  a.slowSeconds = 600;
  a.slowFactor = 0.05;
  a.shardIceSlowSeconds = 600;
  a.shardIceSlowFactor = 0.05;
  MutableWorldSim sim(*t.world);
  const auto first = sim.submitIntent(MoveStartIntent{"p", 1, 1, 1, 1, 0, 0, 1});
  ASSERT_EQ(firstReason(first), "<started>");
  const double published = first[0].as<MoveStartedEvent>()->speed;
  // At 8 units a second a step of 16 units takes 2 s, which is the wait used in the loop below.
  EXPECT_DOUBLE_EQ(published, 8.0);
  // The tile the next intent must start from. The first step has already moved the actor from 1 to
  // 2.
  std::int64_t x = 2;
  for (std::int64_t seq = 2; seq <= 4; ++seq) {
    // Exactly one straight step at the published speed later.
    t.world->elapsedSeconds += 16.0 / published;
    a.shardIceSlowSeconds = 600;  // keep the slow in force while time jumps
    const auto next = sim.submitIntent(MoveStartIntent{"p", 1, x, 1, 1, 0, 0, seq});
    EXPECT_EQ(firstReason(next), "<started>") << "step " << seq;
    ++x;
  }
  // Faster than the published speed is still refused.
  t.world->elapsedSeconds += 0.5;
  // Only 0.5 s of the 2 s step has passed, so the cooldown still holds.
  EXPECT_EQ(firstReason(sim.submitIntent(MoveStartIntent{"p", 1, x, 1, 1, 0, 0, 9})), "step_cooldown");
}

}  // namespace
}  // namespace quill::sim::testing
