// The pull and push planners on a stand test, and moving real creatures.
#include "sim/spells/spell_knockback.h"

#include <set>

#include "sim/items/unique_item_rules.h"

#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

using Blocked = std::set<std::pair<std::int64_t, std::int64_t>>;

// The returned test holds a reference to the set, so the set must outlive it. Pass a named local:
// a temporary would be gone before the planner asks. The third argument, the index of the moving
// creature, is ignored.
KnockbackStandTest freeExcept(const Blocked& blocked) {
  return [&blocked](std::int64_t x, std::int64_t y, std::size_t) { return !blocked.contains({x, y}); };
}

TEST(KnockbackPlanners, PullTakesTheNearestFirstAndTiesGoByNeighbourOrder) {
  const Blocked none;
  // The third value orders the targets: four tiles of 16 are 64, squared 4096 = 16 * 16 * 16. The
  // nearer target takes (1, 0). For the one at (4, 0), tiles (1, -1) and (1, 1) are then equally
  // far, 9 + 1 = 10 squared, so the neighbour order decides.
  const auto moves = planEnemyPullMoves(freeExcept(none), 0, 0, {{4, 0, 16.0 * 16 * 16, 1}, {3, 0, 9.0 * 16 * 16, 0}});
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], (EnemyPullPlannedMove{1, 0, 0}));
  EXPECT_EQ(moves[1], (EnemyPullPlannedMove{1, -1, 1})) << "north-east ties south-east and comes first";
}

TEST(KnockbackPlanners, PullStepsPartlyWhenTheCasterIsWalledIn) {
  Blocked ring;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (dx != 0 || dy != 0) ring.insert({dx, dy});
    }
  }
  // With all eight tiles round the caster blocked, the target at (4, 1) only steps closer. The
  // diagonal tile (3, 0) would be nearer, 9 against 10 squared, yet the straight step to (3, 1)
  // wins.
  const auto moves = planEnemyPullMoves(freeExcept(ring), 0, 0, {{4, 1, 1, 0}});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (EnemyPullPlannedMove{3, 1, 0})) << "a straight step before a diagonal one";
}

TEST(KnockbackPlanners, AdjacentTargetsAreNotPulledButArePushed) {
  const Blocked none;
  EXPECT_EQ(enemyPullPartialStepTile([](auto, auto) { return true; }, 0, 0, 1, 0), std::nullopt);
  // Pushed three tiles straight away from the caster: 1 + 3 = 4.
  const auto push = planEnemyPushMoves(freeExcept(none), 0, 0, 3, {{1, 0, 1, 0}});
  ASSERT_EQ(push.size(), 1u);
  EXPECT_EQ(push[0], (EnemyPullPlannedMove{4, 0, 0}));
}

TEST(KnockbackPlanners, PushStopsBeforeWallsAndFollowsTheFartherOne) {
  const Blocked wall{{5, -5}};
  // The diagonal path runs (3, -3), (4, -4), (5, -5); the last is the wall, so the creature stays
  // on the tile before it.
  auto moves = planEnemyPushMoves(freeExcept(wall), 0, 0, 3, {{2, -2, 8, 0}});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (EnemyPullPlannedMove{4, -4, 0})) << "stops before the first wall";
  // A target on the caster's own tile has no side to be pushed towards, so no move is planned.
  EXPECT_TRUE(planEnemyPushMoves(freeExcept(wall), 0, 0, 3, {{0, 0, 0, 0}}).empty()) << "no direction";
  // The nearer one may move into the tile the farther one left; every
  // creature still stands where it stood while the plan is made.
  const std::vector<std::pair<std::int64_t, std::int64_t>> standing = {{2, 0}, {3, 0}};
  const KnockbackStandTest occupied = [&](std::int64_t x, std::int64_t y, std::size_t self) {
    if (x == 5 && y == 0) return false;
    for (std::size_t i = 0; i < standing.size(); ++i) {
      // Skipping self keeps a creature from blocking its own tile.
      if (i != self && standing[i] == std::pair{x, y}) return false;
    }
    return true;
  };
  // Creature 1 goes from (3, 0) to (4, 0), held there by the wall at (5, 0). The stand test still
  // reports (3, 0) as taken by it, so the planner itself has to treat that tile as vacated for
  // creature 0, and (4, 0) as claimed.
  moves = planEnemyPushMoves(occupied, 0, 0, 3, {{2, 0, 4, 0}, {3, 0, 9, 1}});
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], (EnemyPullPlannedMove{4, 0, 1})) << "the farther first";
  EXPECT_EQ(moves[1], (EnemyPullPlannedMove{3, 0, 0})) << "into the tile it left, not past the claimed one";
}

class KnockbackTest : public SpellTest {
 protected:
  void SetUp() override {
    balance(R"([{"id": 9051, "areaRadius": 5}, {"id": 9052, "areaRadius": 3}])");
    room(1);
    caster = &t.addActor("c", 1, 10, 10, HeadlessActorArgs{.pvpEnabled = true});
  }
  // Kept across later addActor calls, so the tests rely on actor references staying valid as the
  // floor fills.
  HeadlessActor* caster = nullptr;
};

TEST_F(KnockbackTest, PullMovesAndBrieflyStunsMonsters) {
  HeadlessMonsterSnapshot& m = monster(1, 14, 10);
  HeadlessMonsterSnapshot& resistant = monster(1, 10, 14);
  resistant.resistances.stunReductionPercent = 100;
  // The last argument picks the direction: false pulls towards the caster, true pushes away.
  const auto events = SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", 9051}, false);
  EXPECT_EQ(m.tileX(), 11);
  EXPECT_DOUBLE_EQ(m.stunRemainingSeconds, 0.35);
  EXPECT_EQ(resistant.tileY(), 11);
  EXPECT_DOUBLE_EQ(resistant.stunRemainingSeconds, 0.0) << "moved, never stunned";
  EXPECT_EQ(eventsOf<EntitySnapshotEvent>(events).size(), 2u);
}

TEST_F(KnockbackTest, PlayersMoveOnlyUnderTheHostilityRulesAndTheArenaPairRule) {
  HeadlessActor& enemy = t.addActor("e", 1, 13, 10);
  enemy.lastPlayerAttackAt = t.clock.now();  // not peaceful: players may move it
  // The enemy already counts as hostile here, so the pair rule alone holds it in place. Once the
  // rule allows the pair, the same cast moves it three tiles, from 13 to 16.
  ports.pvpPairs = false;
  (void)SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", 9052}, true);
  EXPECT_EQ(enemy.tileX(), 13) << "an arena teammate is not moved";
  ports.pvpPairs = true;
  const auto events = SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", 9052}, true);
  EXPECT_EQ(enemy.tileX(), 16);
  ASSERT_EQ(eventsOf<ActorPulledEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<FightStatusEvent>(events).size(), 1u) << "moving a real player arms the caster's fight";
  caster->pvpEnabled = false;
  (void)SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", 9052}, true);
  EXPECT_EQ(enemy.tileX(), 16) << "a caster with PvP off moves no player";
}

TEST_F(KnockbackTest, SummonsOfTheCasterStay) {
  HeadlessMonsterSnapshot& own = monster(1, 14, 10);
  // Same tile and same spell as the monster that is pulled in the first test; only the owner
  // differs.
  own.disposition = MonsterDisposition{"c", "s1"};
  (void)SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", 9051}, false);
  EXPECT_EQ(own.tileX(), 14);
}

TEST_F(KnockbackTest, AMovedMonsterForgetsThePathItWasWalking) {
  // Steps queued from the tile it stood on: followed from the tile it was
  // dragged to, they would walk it back the way it came.
  struct Case {
    const char* what;
    std::int64_t spellId;
    bool push;
  };
  for (const Case& c : {Case{"pulled", 9051, false}, Case{"pushed", 9052, true}}) {
    HeadlessMonsterSnapshot& m = monster(1, 12, 10);
    m.chaseStepQueue = {TileXY{13, 10}, TileXY{14, 10}};
    m.chaseGoalTile = TileXY{15, 10};
    (void)SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", c.spellId}, c.push);
    EXPECT_NE(m.tileX(), 12) << c.what;
    EXPECT_TRUE(m.chaseStepQueue.empty()) << c.what;
    EXPECT_FALSE(m.chaseGoalTile.has_value()) << c.what;
    // Frees the tile and the area, so the next pass starts with its own monster alone.
    t.world->unregisterMonster(m.entityId);
  }
}

TEST_F(KnockbackTest, APullSlowOnAPlayerIsShortenedByTheirCrowdControlReduction) {
  balance(R"([{"id": 9051, "areaRadius": 5, "ccKind": "slow", "ccDurationSeconds": 4, "ccSlowFactor": 0.5}])");
  // The ability catalogue is shared by the whole process and this fixture does not clear it. The
  // destructor does so however the test ends, so the ring cannot reach another test.
  struct SteadfastRing {
    SteadfastRing() {
      UniqueWeaponAbility ring;
      ring.crowdControlReductionPercent = 50;
      UniqueAbilityCatalog::registerAbility(7302, ring);
    }
    ~SteadfastRing() { UniqueAbilityCatalog::clear(); }
  } ring;
  HeadlessActor& enemy = t.addActor("e", 1, 14, 10);
  enemy.lastPlayerAttackAt = t.clock.now();
  enemy.equipment[5] = HeadlessInventoryEntry{.itemClassId = 7302};
  HeadlessActor& plain = t.addActor("p", 1, 10, 14);
  plain.lastPlayerAttackAt = t.clock.now();
  const auto events = SpellAuthority::applyKnockback(ctx(), CastSpellIntent{"c", 9051}, false);
  EXPECT_EQ(enemy.tileX(), 11);
  // 4 s * (1 - 50 / 100) = 2 s. The reduction shortens the time but leaves the strength of the
  // slow at 0.5; the player without the ring keeps the full four seconds.
  EXPECT_DOUBLE_EQ(enemy.slowSeconds, 2.0) << "half of the four seconds";
  EXPECT_DOUBLE_EQ(enemy.slowFactor, 0.5);
  EXPECT_DOUBLE_EQ(plain.slowSeconds, 4.0);
  EXPECT_EQ(eventsOf<ActorDamagedEvent>(events).size(), 2u);
}

}  // namespace
}  // namespace quill::sim::testing
