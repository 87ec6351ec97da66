/*
 * Runs the monsters' step on drawn floors and checks how they choose targets, chase, strike,
 * shoot, roam and serve an owner. Many tests place actors and monsters, step the monster rules
 * with plain damage and read the events and the monsters' fields. Others run the whole world
 * simulation, so that intents, combat rules and monster steps act together, and some call one
 * piece alone, such as the path share or the actor index. A step is 0.05 s, so 200 steps stand for
 * 10 s. Ordinary monsters stand still on a floor without players, which is why tests keep one
 * there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "monsters/monster_fixture.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/target_authority.h"
#include "sim/items/unique_item_rules.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/summon_authority.h"
#include "sim/server/mutable_world_sim.h"

namespace quill::sim::testing {
namespace {

class MonsterTick : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(30, 20));
    t.addFloor(2, open(30, 20));
  }
  // Advances the tick count and gives the step a full path budget of its own; damage goes through
  // the plain ports, unmitigated. Tests that need the combat rules use MutableWorldSim instead.
  std::vector<SimEvent> tick(double dt = 0.05) {
    ++t.world->tickCount;
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    return MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, dt);
  }
  TestWorld t;
};

TEST(PathShare, Table) {
  struct Case {
    std::int64_t remaining, turns, share;
  };
  // The share is what remains divided by the turns left, in whole numbers and held between 8 and
  // 96: 384 / 10 gives 38, 384 / 100 gives 3, raised to 8, and 384 / 2 gives 192, cut to 96.
  // Nothing left gives 0, not the minimum.
  for (const Case& c :
       {Case{384, 100, 8}, Case{384, 2, 96}, Case{50, 1, 50}, Case{0, 5, 0}, Case{384, 10, 38}, Case{384, 1, 96}}) {
    EXPECT_EQ(pathShareFor(c.remaining, c.turns), c.share) << c.remaining << " / " << c.turns;
  }
}

TEST(StepCooldown, FromSpeedSlowAndDirection) {
  struct Case {
    double speed, slow;
    TileXY to;
    double seconds;
  };
  // A straight step takes 16 px divided by the speed: 16 / 40 = 0.4 s, or 0.8 s when slowed by
  // half. A diagonal is longer by the square root of 2 and walked at three quarters of the speed,
  // 30 instead of 40. A speed of 0 counts as 1, hence 16 s rather than a division by zero.
  for (const Case& c : {Case{40, 1, {1, 1}, std::sqrt(2.0) * 16 / 30}, Case{40, 1, {1, 0}, 0.4},
                        Case{40, 0.5, {1, 0}, 0.8}, Case{0, 1, {0, 1}, 16}}) {
    HeadlessMonsterSnapshot m;
    m.speed = c.speed;
    if (c.slow < 1) m.applySlow(2, c.slow);
    MonsterAuthority::_setStepCooldownAfterMove(m, {0, 0}, c.to, MonsterAuthority::effectiveSpeed(m));
    EXPECT_NEAR(m.stepCooldownSeconds, c.seconds, 1e-9) << c.speed << " " << c.slow;
    EXPECT_EQ(m.motionSequence, 1);
    EXPECT_EQ(m.stepFromX, 0.0);
  }
}

TEST(MonsterRecord, SlowsStunsAndResistances) {
  HeadlessMonsterSnapshot m;
  m.applySlow(3, 0.5);
  m.applySlow(1, 0.8);
  EXPECT_EQ(m.slowRemainingSeconds, 3);
  EXPECT_EQ(m.slowFactor, 0.5);
  // Time and strength are kept apart, the longest time and the strongest slow each winning: 5 s at
  // 0.9 after 3 s at 0.5 leaves 5 s at 0.5.
  m.applySlow(5, 0.9);
  EXPECT_EQ(m.slowRemainingSeconds, 5);
  EXPECT_EQ(m.slowFactor, 0.5);
  EXPECT_TRUE(m.applyShardIceSlow(0.6));
  // An ice slow takes hold only when it is stronger than the one in force: 0.7 after 0.6 is
  // refused, 0.4 accepted.
  EXPECT_FALSE(m.applyShardIceSlow(0.7));
  EXPECT_TRUE(m.applyShardIceSlow(0.4));
  // A reduction above 100 % stops the stun outright instead of making its time negative; 25 %
  // leaves 1.5 of 2 s.
  m.resistances.stunReductionPercent = 150;
  EXPECT_EQ(m.applyIncomingStun(2), 0);
  m.resistances.stunReductionPercent = 25;
  EXPECT_EQ(m.applyIncomingStun(2), 1.5);
  m.resistances.lightningResistancePercent = 33;
  EXPECT_EQ(m.percentFor(DamageElement::lightning), 33);
  m.disposition.ownerActorId = "p";
  // An owner alone is not enough: the summon id must be set too.
  EXPECT_FALSE(m.isFriendly());
  m.disposition.summonId = "goblin_fighter";
  EXPECT_TRUE(m.isFriendly());
}

TEST_F(MonsterTick, StunnedMonsterOnlyCountsDown) {
  t.addActor("p", 1, 20, 10);
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 10, 1, 5, 10);
  // Stunned, the monster still counts down its attack, ranged, repath and step cooldowns by 0.05
  // s, so they may run out while it cannot act. The roam pause and the target switch timer stand
  // still, and no target is taken.
  m.stunRemainingSeconds = 1;
  m.attackCooldown = 1;
  m.rangedCooldown = 1;
  m.repathCooldown = 1;
  m.stepCooldownSeconds = 1;
  m.roamIdleSeconds = 1;
  m.targetSwitchIntervalSeconds = 5;
  m.targetSwitchRemainingSeconds = 1;
  (void)tick();
  EXPECT_NEAR(m.attackCooldown, 0.95, 1e-9);
  EXPECT_NEAR(m.rangedCooldown, 0.95, 1e-9);
  EXPECT_NEAR(m.repathCooldown, 0.95, 1e-9);
  EXPECT_NEAR(m.stepCooldownSeconds, 0.95, 1e-9);
  EXPECT_EQ(m.roamIdleSeconds, 1);
  EXPECT_EQ(m.targetSwitchRemainingSeconds, 1);
  EXPECT_FALSE(m.targetActorId.has_value());
}

TEST_F(MonsterTick, UnobservedFloorsStandStillExceptTheAlwaysTickingCreature) {
  t.addActor("p", 2, 5, 5);
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 10, 10);
  rat.attackCooldown = 1;
  HeadlessMonsterSnapshot& drifter = placeMonster(*t.world, 10, 1, 12, 10);
  // Both monsters are creature 10; the sprite id alone makes this one tick on a floor without
  // players and roam up to 16 tiles instead of 1.
  drifter.spriteId = 1213;
  drifter.attackCooldown = 1;
  (void)tick();
  EXPECT_EQ(rat.attackCooldown, 1);
  EXPECT_NEAR(drifter.attackCooldown, 0.95, 1e-9);
  EXPECT_EQ(MonsterAuthority::roamMaxDistanceTilesFor(drifter), 16);
  EXPECT_EQ(MonsterAuthority::roamMaxDistanceTilesFor(rat), 1);
}

TEST_F(MonsterTick, MonsterAcquiresAndChasesAPlayerAndStrikesInContact) {
  HeadlessActor& p = t.addActor("p", 1, 12, 10);
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 10, 1, 5, 10);
  bool struck = false;
  // Up to 20 s for a walk of six tiles at 0.4 s each, which leaves ample room for the first
  // strike. The loop stops in the step of that strike, so the cooldown read below is still whole.
  for (int i = 0; i < 400 && !struck; ++i) {
    for (const auto& d : eventsOf<ActorDamagedEvent>(tick())) {
      EXPECT_EQ(d.actorId, "p");
      EXPECT_EQ(d.sourceEntityId, m.entityId);
      struck = true;
    }
  }
  EXPECT_TRUE(struck);
  EXPECT_EQ(m.targetActorId, "p");
  EXPECT_LE(MonsterAiPlanner::_cheb({m.tileX(), m.tileY()}, {p.tileX(), p.tileY()}), 1);
  EXPECT_LT(p.hp, p.maxHp);
  EXPECT_EQ(m.attackCooldown, MonsterAuthority::kMeleeCooldownSeconds);
}

// A creature with an aggro radius of its own notices a player only that
// near, so a newcomer can pass between two; the world's reach holds for the
// others, and one struck from afar turns on its striker all the same.
TEST_F(MonsterTick, ACreatureNoticesAPlayerWithinItsOwnAggroRadiusOrOnceStruck) {
  struct Case {
    const char* what;
    std::int64_t creatureId;
    std::int64_t distance;
    bool struck;
    bool acquired;
  };
  // Being struck lifts the creature's own radius but not the world's: the shy crab turns on a
  // striker 9 tiles off, while the rat ignores one a single tile past the acquire radius.
  const Case cases[] = {
      {"shy, at its radius", 16, 4, false, true},
      {"shy, a tile beyond", 16, 5, false, false},
      {"shy, far but struck by the player", 16, 9, true, true},
      {"plain, at the world's reach", 10, MonsterAuthority::kAcquireRadius, false, true},
      {"plain, beyond it even when struck", 10, MonsterAuthority::kAcquireRadius + 1, true, false},
  };
  for (const Case& c : cases) {
    TestWorld w;
    w.addFloor(5, open(40, 8));
    w.addActor("p", 5, 2 + c.distance, 3);
    HeadlessMonsterSnapshot& m = placeMonster(*w.world, c.creatureId, 5, 2, 3);
    // Writes the hit straight into the per-monster damage table, 5 points by p, without a combat
    // step.
    if (c.struck) w.world->monsterHitDamage.insert_or_assign(m.entityId, {}).insert_or_assign("p", 5);
    ++w.world->tickCount;
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    (void)MonsterAuthority::tick(*w.world, plainMonsterPorts(), budget, 0.05);
    EXPECT_EQ(m.targetActorId.has_value(), c.acquired) << c.what;
  }
  EXPECT_EQ(MonsterAuthority::acquireRadiusFor(placeMonster(*t.world, 16, 1, 20, 3)), 4);
  EXPECT_EQ(MonsterAuthority::acquireRadiusFor(placeMonster(*t.world, 10, 1, 24, 3)), MonsterAuthority::kAcquireRadius);
}

TEST_F(MonsterTick, ProtectedAndHiddenActorsAreNeitherAcquiredNorKept) {
  t.addFloor(3, {"#########", "#.......#", "#NNN....#", "#########"});
  // Stands on N ground, three tiles from the rat, near enough to be chased were it not protected.
  t.addActor("safe", 3, 2, 2);
  HeadlessActor& hidden = t.addActor("hidden", 1, 7, 10);
  hidden.invisible = true;
  HeadlessMonsterSnapshot& a = placeMonster(*t.world, 10, 3, 5, 2);
  HeadlessMonsterSnapshot& b = placeMonster(*t.world, 10, 1, 5, 10);
  for (int i = 0; i < 5; ++i) (void)tick();
  EXPECT_FALSE(a.targetActorId.has_value());
  EXPECT_FALSE(b.targetActorId.has_value());
}

// The index reads the peaceful-ground test once when built; it must give
// the answer the combat rules give for each actor where it stands, a stair
// on peaceful ground included.
TEST_F(MonsterTick, ActorIndexKnowsWhichActorsStandOnPeacefulGround) {
  t.addFloor(3, {"##########", "#NNN.....#", "#...NN...#", "##########"});
  // The stair lies on N ground but counts as open, so the index must not go by the ground alone.
  t.world->authority.markStair(3, 2, 1);
  std::vector<TileXY> spots;
  for (std::int64_t y = 1; y <= 2; ++y) {
    for (std::int64_t x = 1; x <= 8; ++x) spots.push_back({x, y});
  }
  for (std::size_t i = 0; i < spots.size(); ++i) t.addActor("a" + std::to_string(i), 3, spots[i].x, spots[i].y);
  t.addActor("elsewhere", 1, 4, 4);
  MonsterActorIndex index;
  index.build(*t.world);
  std::vector<MonsterActorIndex::Entry> near;
  index.near(3, TileXY{4, 1}, 8, near);
  ASSERT_EQ(near.size(), spots.size());
  std::size_t guarded = 0;
  for (const MonsterActorIndex::Entry& e : near) {
    const bool expected = NonPvpAuthority::isActorProtected(*t.world, e.actor);
    EXPECT_EQ(e.protectedGround, expected) << e.actor->id;
    guarded += expected ? 1 : 0;
  }
  // (1,1), (3,1), (4,2), (5,2): the stair at (2,1) is open ground.
  EXPECT_EQ(guarded, 4U);
}

// The index's answer is every actor of the floor within the radius, in
// actor table order: the same list as a walk over the whole table, both for
// a floor whose cells lie in one array and for one with an actor so far off
// that its cells stay hashed.
TEST_F(MonsterTick, ActorIndexNearListsWhatAWalkOverEveryActorLists) {
  SeededRandom placement{11};
  for (int i = 0; i < 300; ++i) {
    // Every third actor goes to floor 2. The offsets put many on negative tiles, where rounding
    // toward zero would file them in the wrong cell.
    const std::int64_t floorId = i % 3 == 0 ? 2 : 1;
    t.addActor("p" + std::to_string(i), floorId, placement.nextInt(90) - 20, placement.nextInt(70) - 15);
  }
  // Stretches floor 2 over millions of tiles, which rules out one array of cells for it; floor 1
  // stays compact.
  t.addActor("far", 2, 4'000'000, -3'000'000);
  MonsterActorIndex index;
  index.build(*t.world);
  struct Query {
    std::int64_t floorId;
    TileXY at;
    std::int64_t radius;
  };
  // The queries take in the corners of the spread, radius 0, a centre 20 tiles outside it whose
  // radius of 12 finds nobody, the far actor, and floor 9, which has no actors at all.
  const Query queries[] = {{1, {0, 0}, 1},   {1, {10, 10}, 12}, {1, {-20, -15}, 5}, {1, {69, 54}, 28},
                           {1, {-40, 5}, 12}, {1, {35, 25}, 0},  {2, {10, 10}, 12},  {2, {4'000'000, -3'000'000}, 1},
                           {2, {60, 40}, 28}, {2, {33, 24}, 20}, {9, {0, 0}, 12}};
  // Reused without clearing, so near() must replace what the last query left.
  std::vector<MonsterActorIndex::Entry> near;
  for (const Query& q : queries) {
    std::vector<std::string> walked;
    t.world->actors.forEach([&](const std::string& id, std::unique_ptr<HeadlessActor>& a) {
      if (a->floorId == q.floorId &&
          MonsterAiPlanner::_cheb(q.at, TileXY{a->tileX(), a->tileY()}) <= q.radius) {
        walked.push_back(id);
      }
    });
    index.near(q.floorId, q.at, q.radius, near);
    std::vector<std::string> listed;
    for (const MonsterActorIndex::Entry& e : near) listed.push_back(e.actor->id);
    // The lists are compared in order, not as sets, so a change of order alone fails here.
    EXPECT_EQ(listed, walked) << "floor " << q.floorId << " at " << q.at.x << "," << q.at.y << " r " << q.radius;
  }
}

TEST_F(MonsterTick, ArrowAtAnAdjacentTargetLandsInTheStepOfItsCast) {
  HeadlessActor& p = t.addActor("p", 1, 11, 10);
  HeadlessMonsterSnapshot& archer = placeMonster(*t.world, 11, 1, 10, 10);
  const auto events = tick();
  const auto casts = eventsOf<MonsterRangedCastEvent>(events);
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_TRUE(casts[0].isArrow);
  EXPECT_EQ(casts[0].targetActorId, "p");
  // The arrow lands at once; standing in contact, the archer strikes too.
  const auto hits = eventsOf<ActorDamagedEvent>(events);
  // The two hits are told apart by spell id: the first has none, the second carries 0 and the
  // creature's 6 damage.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].spellId, std::nullopt);
  EXPECT_EQ(hits[1].spellId, 0);
  EXPECT_EQ(hits[1].damageDealt, 6);
  EXPECT_EQ(p.hp, p.maxHp - 6 - hits[0].damageDealt);
  // Minimum and maximum interval are both 2 in the creature row, so the cooldown is exact.
  EXPECT_EQ(archer.rangedCooldown, 2);
  EXPECT_TRUE(t.world->pendingMonsterRangedImpacts.empty());
}

TEST_F(MonsterTick, ProjectileOfADeadShooterDoesNoDamage) {
  HeadlessActor& p = t.addActor("p", 1, 16, 10);
  HeadlessMonsterSnapshot& archer = placeMonster(*t.world, 11, 1, 10, 10);
  (void)tick();
  // At six tiles the arrow does not land in the step of its cast and waits as a pending impact.
  ASSERT_EQ(t.world->pendingMonsterRangedImpacts.size(), 1u);
  archer.alive = false;
  for (int i = 0; i < 20; ++i) (void)tick();
  EXPECT_EQ(p.hp, p.maxHp);
  EXPECT_TRUE(t.world->pendingMonsterRangedImpacts.empty());
}

// An arrow in flight belongs to the life and the place it was loosed at: a
// target that jumped (even back onto the same tile), changed floor and came
// back, or died and rose again is out of its way.
TEST_F(MonsterTick, AnArrowInFlightMissesATargetThatDiedOrJumpedSinceItWasLoosed) {
  struct Case {
    const char* name;
    // What befalls the target between the shot and the landing; the lambdas capture nothing, so
    // they fit a plain function pointer.
    void (*since)(HeadlessDungeonState& world);
    bool lands;
  };
  const Case cases[] = {
      {"stayed put", [](HeadlessDungeonState&) {}, true},
      {"jumped back onto its own tile", [](HeadlessDungeonState& w) { (void)w.relocateActorTo("p", 1, 16, 10); },
       false},
      {"went to another floor and came back",
       [](HeadlessDungeonState& w) {
         (void)w.relocateActorTo("p", 2, 16, 10);
         (void)w.relocateActorTo("p", 1, 16, 10);
       },
       false},
      {"died and was raised where it fell",
       [](HeadlessDungeonState& w) {
         (void)ActorVitals::setActorHp(w, "p", 0);
         (void)ActorVitals::setActorHp(w, "p", w.actorState("p")->maxHp);
       },
       false},
  };
  for (const Case& c : cases) {
    TestWorld w;
    w.addFloor(1, open(30, 20));
    w.addFloor(2, open(30, 20));
    HeadlessActor& p = w.addActor("p", 1, 16, 10);
    (void)placeMonster(*w.world, 11, 1, 10, 10);
    const auto step = [&] {
      ++w.world->tickCount;
      PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
      return MonsterAuthority::tick(*w.world, plainMonsterPorts(), budget, 0.05);
    };
    (void)step();
    // Without an arrow in flight the cases that expect a miss would pass for nothing.
    ASSERT_EQ(w.world->pendingMonsterRangedImpacts.size(), 1u) << c.name;
    c.since(*w.world);
    // Stops once the arrow is resolved, within 1 s at most: the archer's next shot comes after 2
    // s, so no second arrow can blur the result.
    for (int i = 0; i < 20 && !w.world->pendingMonsterRangedImpacts.empty(); ++i) (void)step();
    EXPECT_TRUE(w.world->pendingMonsterRangedImpacts.empty()) << c.name;
    EXPECT_EQ(p.hp < p.maxHp, c.lands) << c.name;
  }
}

TEST_F(MonsterTick, RoamingStaysWithinTheRoamRadiusAndWaitsWhenBoxedIn) {
  t.addActor("p", 1, 28, 18);
  t.addFloor(4, {"#####", "#...#", "#####"});
  // Keeps floor 4 running; being invisible, it does not draw the boxed monster.
  t.addActor("q", 4, 1, 1).invisible = true;
  HeadlessMonsterSnapshot& m = placeMonster(*t.world, 10, 1, 5, 5);
  for (int i = 0; i < 300; ++i) {
    (void)tick();
    // The rat's roam radius is 1, measured from the tile it was placed on, and it must hold for 15
    // s.
    EXPECT_LE(MonsterAiPlanner::_cheb({m.tileX(), m.tileY()}, {5, 5}), 1);
  }
  HeadlessMonsterSnapshot& boxed = placeMonster(*t.world, 10, 4, 3, 1);
  // The tile to its west is the monster's only way out, and this claim shuts it.
  t.world->occupancy.claimForSpawn(4, "wall", 2, 1);
  (void)tick();
  EXPECT_EQ(boxed.roamIdleSeconds, 3);
}

TEST_F(MonsterTick, NoMonsterStarvesOfPathBudget) {
  // 100 monsters behind a wall from a player: each step the budget is spent
  // long before the last turn, but the first turn moves on every step.
  std::vector<std::string> rows = open(40, 17);
  for (std::size_t x = 1; x + 1 < rows[13].size(); ++x) rows[13][x] = '#';
  // The single gap is at x 38, far from the player's x of 15, so each search has a long way round.
  rows[13][38] = '.';
  t.addFloor(5, rows);
  t.addActor("p", 5, 15, 15);
  std::set<std::int64_t> ids;
  for (std::int64_t y = 3; y <= 12; ++y) {
    for (std::int64_t x = 10; x < 20; ++x) ids.insert(placeMonster(*t.world, 10, 5, x, y).entityId);
  }
  std::map<std::int64_t, int> starved;
  std::int64_t starvedTurns = 0;
  constexpr int kTicks = 100;
  for (int i = 0; i < kTicks; ++i) {
    ++t.world->tickCount;
    PathFrameBudget budget{MonsterAuthority::kServerPathBudget};
    MonsterTickStats stats;
    (void)MonsterAuthority::tick(*t.world, plainMonsterPorts(), budget, 0.05, &stats);
    starvedTurns += stats.starvedTurns;
    for (const std::int64_t id : stats.starvedEntityIds) ++starved[id];
  }
  // If the budget never ran out, the check below would prove nothing.
  EXPECT_GT(starvedTurns, 0);
  for (const std::int64_t id : ids) EXPECT_LT(starved[id], kTicks) << id;
}

TEST_F(MonsterTick, ACalledSummonGrowsWithItsOwnersSummonSkillsAndPackLeaderPassive) {
  // The goblin (creature 14) has 120 hit points and 20 damage.
  UniqueWeaponAbility packLeader;
  packLeader.summonPowerPercent = 25;
  UniqueAbilityCatalog::registerAbility(95601, packLeader);
  struct Case {
    bool skills;  // Bone Legion I (+15 % power), Thick Marrow I (+10 % hit points)
    bool ring;    // a pack-leader ring of +25 % power
    std::int64_t hp, damage;
  };
  // The percentages are added up before they are applied. Hit points take skill power, skill life
  // and ring power: 120 * (1 + 0.15 + 0.10 + 0.25) = 180. Damage takes the two powers only: 20 *
  // (1 + 0.15 + 0.25) = 28, where multiplying them one after the other would give 28.75.
  for (const Case& c : {Case{false, false, 120, 20}, Case{true, false, 150, 23}, Case{false, true, 150, 25},
                        Case{true, true, 180, 28}}) {
    TestWorld w;
    w.addFloor(1, open(30, 20));
    HeadlessActor& owner = w.addActor("p", 1, 5, 5);
    owner.hunterClassId = "necromancer";
    if (c.skills) owner.skillPoints = SkillAllocation{{"bone_legion_1", 1}, {"thick_marrow_1", 1}};
    if (c.ring) owner.equipment[4] = HeadlessInventoryEntry{.itemClassId = 95601};
    owner.capturedSummonCreatureId = 14;
    const auto called = SummonAuthority::castCapturedSummon(*w.world, owner);
    ASSERT_EQ(eventsOf<EntitySnapshotEvent>(called).size(), 1u);
    const HeadlessMonsterSnapshot& s = *w.world->monster(*w.world->summonRegistry.entityFor("p"));
    EXPECT_EQ(s.maxHp, c.hp) << c.skills << c.ring;
    EXPECT_EQ(s.hp, c.hp) << c.skills << c.ring;
    EXPECT_EQ(s.damage, c.damage) << c.skills << c.ring;
    EXPECT_EQ(eventsOf<EntitySnapshotEvent>(called)[0].maxHp, c.hp);
  }
  // The catalog is shared with other tests, so the ring's ability is taken out again.
  UniqueAbilityCatalog::clear();
}

TEST_F(MonsterTick, SummonFollowsItsOwnerAndIsBroughtBackBeyondTheLeash) {
  HeadlessActor& owner = t.addActor("p", 1, 5, 5);
  owner.capturedSummonCreatureId = 14;
  const auto called = SummonAuthority::castCapturedSummon(*t.world, owner);
  ASSERT_EQ(eventsOf<EntitySnapshotEvent>(called).size(), 1u);
  const std::int64_t id = *t.world->summonRegistry.entityFor("p");
  HeadlessMonsterSnapshot& s = *t.world->monster(id);
  EXPECT_TRUE(s.isFriendly());
  EXPECT_EQ(s.disposition.summonId, "creature_14");
  EXPECT_EQ(s.experienceReward, 0);
  // The owner walks 8 tiles east: within the leash the summon follows.
  owner.x = 13 * 16;
  // The position was written directly, so the tile claims are brought in line before the next
  // step.
  t.world->syncActorOccupancy("p");
  for (int i = 0; i < 200; ++i) (void)tick();
  EXPECT_LE(MonsterAiPlanner::_cheb({s.tileX(), s.tileY()}, {13, 5}), 1);
  // Beyond 9 tiles it is brought next to the owner in the same step.
  owner.x = 25 * 16;
  owner.y = 15 * 16;
  t.world->syncActorOccupancy("p");
  (void)tick();
  EXPECT_EQ(MonsterAiPlanner::_cheb({s.tileX(), s.tileY()}, {25, 15}), 1);
  // And after the owner changes floor, it stands beside it on the new floor.
  owner.floorId = 2;
  t.world->syncActorOccupancy("p");
  (void)tick();
  EXPECT_EQ(s.floorId, 2);
}

// The summon fights whatever its owner keeps as target; the owner's hold on
// that target may lapse only when no living summon of its own still fights.
TEST_F(MonsterTick, AnOwnersKeptTargetHoldsWhileItsSummonLives) {
  struct Case {
    const char* name;
    bool callSummon;
    bool summonDies;
    bool targetDies;
    bool targetElsewhere;
    bool kept;
  };
  const Case cases[] = {
      {"a living summon keeps the target", true, false, false, false, true},
      {"without a summon the hold lapses", false, false, false, false, false},
      {"a fallen summon no longer holds it", true, true, false, false, false},
      {"a fallen target is not held", true, false, true, false, false},
      {"a target on another floor is not fought, so not held", true, false, false, true, false},
  };
  for (const Case& c : cases) {
    TestWorld w;
    w.addFloor(1, open(30, 20));
    w.addFloor(2, open(30, 20));
    HeadlessActor& owner = w.addActor("p", 1, 5, 5);
    owner.capturedSummonCreatureId = 14;
    // A target far beyond the summon's leash, so the summon never reaches it
    // and the fight's outcome cannot decide the case.
    HeadlessMonsterSnapshot& doll = placeMonster(*w.world, 13, c.targetElsewhere ? 2 : 1, 27, 17);
    if (c.callSummon) (void)SummonAuthority::castCapturedSummon(*w.world, owner);
    TargetAuthority::rememberMonsterTarget(*w.world, "p", doll.entityId);
    // The hold must exist first, even on a target on another floor, or its lapse would show
    // nothing.
    ASSERT_EQ(owner.targetEntityId, doll.entityId) << c.name;
    if (c.summonDies) {
      // The summon dies by its fields alone and is not unbound here, so the target rule must look
      // at its life, not just at the binding.
      HeadlessMonsterSnapshot* s = w.world->monster(*w.world->summonRegistry.entityFor("p"));
      s->alive = false;
      s->hp = 0;
    }
    if (c.targetDies) {
      doll.alive = false;
      doll.hp = 0;
    }
    // Only the target rule is stepped, so no monster moves or strikes meanwhile.
    for (int i = 0; i < 200; ++i) TargetAuthority::tick(*w.world, 0.05);  // 10 s
    EXPECT_EQ(owner.targetEntityId.has_value(), c.kept) << c.name;
    EXPECT_EQ(owner.targetMemorySeconds > 0, c.kept) << c.name;
  }
}

// End to end: ten seconds after the owner last struck, its summon still has
// the owner's target as its own.
TEST_F(MonsterTick, ASummonKeepsFightingAfterItsOwnerStopsAttacking) {
  HeadlessActor& owner = t.addActor("p", 1, 5, 5);
  owner.capturedSummonCreatureId = 14;
  (void)SummonAuthority::castCapturedSummon(*t.world, owner);
  HeadlessMonsterSnapshot& summon = *t.world->monster(*t.world->summonRegistry.entityFor("p"));
  HeadlessMonsterSnapshot& doll = placeMonster(*t.world, 13, 1, 9, 5);
  TargetAuthority::rememberMonsterTarget(*t.world, "p", doll.entityId);
  for (int i = 0; i < 200; ++i) {
    // The owner's hold is brought up to date before the monsters act, so the summon reads this
    // step's target.
    TargetAuthority::tick(*t.world, 0.05);
    (void)tick();
  }
  // A dead doll would be let go for that reason alone; its 500 hit points must outlast 10 s of
  // blows of 20.
  ASSERT_TRUE(doll.alive);
  EXPECT_EQ(owner.targetEntityId, doll.entityId);
  EXPECT_EQ(summon.targetEntityId, doll.entityId);
  EXPECT_LT(doll.hp, doll.maxHp) << "the summon went on striking";
}

// Through the world's intents and ticks: the summon takes from its owner only
// a target the owner may still fight. Once the owner turns PvP off (or the
// other player is out of reach on another floor) the summon lets the player
// go, strikes no more and comes back to heel.
TEST_F(MonsterTick, ThroughTheWorldASummonDropsAPlayerItsOwnerMayNoLongerFight) {
  struct Case {
    const char* name;
    bool ownerPvpOff;
    bool rivalLeavesFloor;
  };
  for (const Case& c : {Case{"the owner turns PvP off", true, false},
                        Case{"the rival takes the stair down", false, true}}) {
    TestWorld w;
    w.addFloor(1, open(30, 20));
    w.addFloor(2, open(30, 20));
    HeadlessActor& owner = w.addActor("p", 1, 5, 5);
    HeadlessActor& rival = w.addActor("r", 1, 8, 5);
    // Enough to live through the 6.5 s this case runs, so the target is not lost by death.
    rival.maxHp = rival.hp = 5000;
    // A player who struck another lately is no longer shielded as peaceful.
    rival.lastPlayerAttackAt = w.clock.now();
    owner.capturedSummonCreatureId = 14;
    (void)SummonAuthority::castCapturedSummon(*w.world, owner);
    const std::int64_t summonId = *w.world->summonRegistry.entityFor("p");
    MutableWorldSim sim(*w.world);
    (void)sim.submitIntent(SetPvpEnabledIntent{"p", true});
    (void)sim.submitIntent(SetPvpEnabledIntent{"r", true});
    (void)sim.submitIntent(SetCombatTargetIntent{"p", std::nullopt, std::string("r")});
    // The intents before this must have been accepted: both players in PvP, then the rival as
    // target.
    ASSERT_EQ(owner.targetActorId, "r") << c.name;
    for (int i = 0; i < 60; ++i) (void)sim.tick(0.05);
    const HeadlessMonsterSnapshot& summon = *w.world->monster(summonId);
    EXPECT_EQ(summon.targetActorId, "r") << c.name;
    // The summon must have struck before the change, or the absence of strikes later would be no
    // sign.
    ASSERT_LT(rival.hp, rival.maxHp) << c.name << ": the summon fights the rival";

    if (c.ownerPvpOff) (void)sim.submitIntent(SetPvpEnabledIntent{"p", false});
    if (c.rivalLeavesFloor) {
      rival.floorId = 2;
      w.world->syncActorOccupancy("r");
    }
    // Half a second for the summon to let go and turn back; strikes are counted only afterwards.
    for (int i = 0; i < 10; ++i) (void)sim.tick(0.05);
    std::size_t strikes = 0;
    for (int i = 0; i < 60; ++i) {
      for (const ActorDamagedEvent& hit : eventsOf<ActorDamagedEvent>(sim.tick(0.05))) {
        if (hit.actorId == "r" && hit.sourceEntityId == summonId) ++strikes;
      }
    }
    EXPECT_FALSE(summon.targetActorId.has_value()) << c.name;
    EXPECT_FALSE(owner.targetActorId.has_value()) << c.name << ": the owner's hold is let go as well";
    EXPECT_EQ(strikes, 0u) << c.name;
    EXPECT_LE(MonsterAiPlanner::_cheb({summon.tileX(), summon.tileY()}, {owner.tileX(), owner.tileY()}), 1)
        << c.name << ": back at heel";
  }
}

// Through the world's ticks, a summon and a wild monster strike each other by
// the combat rules: the rat's hits show as damage to the summon, and the
// summon's kill is its owner's.
TEST_F(MonsterTick, ThroughTheWorldASummonAndARatFightAndTheKillIsTheOwners) {
  HeadlessActor& owner = t.addActor("p", 1, 5, 5);
  owner.maxHp = owner.hp = 100000;
  owner.capturedSummonCreatureId = 14;
  (void)SummonAuthority::castCapturedSummon(*t.world, owner);
  const std::int64_t summonId = *t.world->summonRegistry.entityFor("p");
  const std::int64_t ratId = placeMonster(*t.world, 10, 1, 8, 5).entityId;
  MutableWorldSim sim(*t.world);
  (void)sim.submitIntent(SetCombatTargetIntent{"p", ratId, std::nullopt});
  std::vector<EntityKilledEvent> kills;
  std::int64_t summonHurt = 0;
  // Up to 120 s, ended by the first kill. Unmitigated, the goblin needs three blows of 20 for the
  // rat's 50, the rat fourteen of 9 for the goblin's 120.
  for (int i = 0; i < 2400 && kills.empty(); ++i) {
    const auto events = sim.tick(0.05);
    for (const EntityDamagedEvent& d : eventsOf<EntityDamagedEvent>(events)) {
      if (d.entityId == summonId) summonHurt += d.damageDealt;
    }
    for (const EntityKilledEvent& k : eventsOf<EntityKilledEvent>(events)) kills.push_back(k);
  }
  ASSERT_EQ(kills.size(), 1u) << "the goblin (120 life, 20 damage) outlasts the rat (50, 9)";
  EXPECT_EQ(kills[0].entityId, ratId);
  EXPECT_EQ(kills[0].actorId, "p");
  EXPECT_GT(summonHurt, 0) << "the rat fought back";
  EXPECT_TRUE(t.world->monster(summonId)->alive);
}

TEST_F(MonsterTick, OrphanedSummonIsRemovedEvenWhenTheRegistryLostIt) {
  HeadlessActor& owner = t.addActor("p", 1, 5, 5);
  owner.capturedSummonCreatureId = 14;
  (void)SummonAuthority::castCapturedSummon(*t.world, owner);
  const std::int64_t id = *t.world->summonRegistry.entityFor("p");
  // With the binding gone, what still marks the orphan is its own owner field, which names an
  // actor no longer in the world.
  t.world->summonRegistry.unbindEntity(id);
  t.world->removeActor("p");
  // Keeps the floor observed once the owner is gone.
  t.addActor("other", 1, 20, 10);
  const auto events = tick();
  const auto gone = eventsOf<EntityDespawnedEvent>(events);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].entityId, id);
  EXPECT_EQ(t.world->monster(id), nullptr);
}

TEST_F(MonsterTick, HostileMonsterPrefersANearSummonOverAFartherActor) {
  HeadlessActor& owner = t.addActor("p", 1, 20, 10);
  owner.capturedSummonCreatureId = 14;
  (void)SummonAuthority::castCapturedSummon(*t.world, owner);
  const std::int64_t summon = *t.world->summonRegistry.entityFor("p");
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, 1, 14, 10);
  (void)tick();
  // One step settles it: the target is held as an entity, and the actor field stays empty.
  EXPECT_EQ(rat.targetEntityId, summon);
  EXPECT_FALSE(rat.targetActorId.has_value());
}

TEST_F(MonsterTick, MinionsNeverCallMinionsAndVanishWithTheirSummoner) {
  t.addActor("p", 1, 15, 10);
  HeadlessMonsterSnapshot& caller = placeMonster(*t.world, 12, 1, 12, 10);
  const std::int64_t callerId = caller.entityId;
  // Ten seconds with a spell cooldown of 0.5 s give time for many casts, so the limit of two
  // active minions is really tested. The spell calls creature 12, the caller's own kind, so the
  // ban on minions calling cannot go by the kind.
  for (int i = 0; i < 200; ++i) (void)tick();
  // The caller keeps at most two minions; the minions, though of the same
  // kind, call none of their own.
  EXPECT_EQ(t.world->monsters.size(), 3u);
  for (const std::int64_t id : t.world->monsters.keys()) {
    if (id == callerId) continue;
    EXPECT_TRUE(t.world->monsterSpellSummonRegistry.isMinion(id));
    EXPECT_EQ(t.world->monsterSpellSummonRegistry.summonerOf(id), callerId);
  }
  t.world->monster(callerId)->alive = false;
  const auto events = tick();
  EXPECT_EQ(eventsOf<EntityDespawnedEvent>(events).size(), 2u);
  // Only the minions are removed by this step; the dead caller's record stays and is the one left.
  EXPECT_EQ(t.world->monsters.size(), 1u);
}

TEST_F(MonsterTick, RegionLabelsAnswerAWalledOffGoalWithoutSpendingTheBudget) {
  t.addFloor(6, {"##########", "#...#....#", "#...#....#", "##########"});
  PathFrameBudget budget{384};
  // The full wall at x 4 puts start and goal in different regions, so the search is refused before
  // any of the budget is paid.
  const PathResult r = MonsterAuthority::_chasePathTo(*t.world, 6, {1, 1}, {7, 2}, false, 96, budget);
  EXPECT_EQ(r.status, PathStatus::unreachable);
  EXPECT_EQ(budget.remaining, 384);
  const PathResult reachable = MonsterAuthority::_chasePathTo(*t.world, 6, {1, 1}, {3, 2}, false, 96, budget);
  EXPECT_EQ(reachable.status, PathStatus::found);
  EXPECT_LT(budget.remaining, 384);
}

TEST_F(MonsterTick, RegionLabelsFollowADoorThatOpens) {
  t.addFloor(7, {"#######", "#..D..#", "#######"});
  EXPECT_FALSE(t.world->authority.regionsMayConnect(7, 1, 1, 5, 1));
  // Opening the door must renew the labels, since a chase to a goal they rule out is not searched
  // at all.
  ASSERT_TRUE(t.world->authority.toggleDoor(7, 3, 1).has_value());
  EXPECT_TRUE(t.world->authority.regionsMayConnect(7, 1, 1, 5, 1));
}

}  // namespace
}  // namespace quill::sim::testing
