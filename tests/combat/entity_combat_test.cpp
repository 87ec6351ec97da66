/*
 * Drives melee and ranged fights between summons and wild monsters on a small walled floor and
 * checks reach, damage, cooldowns and credit. Field builds the world, its combat ports and an
 * owner actor, and spawns monsters into it. A test then passes attacker and target straight to
 * EntityCombatAuthority and searches the returned event list by type. The calls also change the
 * monsters in place, so cooldowns and hit points are read from the spawned references afterwards.
 */
#include "sim/combat/entity_combat_authority.h"

#include <gtest/gtest.h>

#include "imports/monster_readers.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/protocol/messages_session.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Member order matters: ports is bound to *t.world in its initializer, so t must be declared, and
// so constructed, before it.
struct Field {
  TestWorld t;
  WorldCombatPorts ports{*t.world};
  Field() {
    t.addFloor(1, {"##########", "#........#", "#........#", "#........#", "##########"});
    t.addActor("owner", 1, 8, 3);
  }
  // Takes tile coordinates and stores positions in units of 16 per tile, so tile 2 becomes 32. The
  // returned reference is the world's own monster, not the local m, which is why tests can see
  // cooldowns and hit points change. A summon belongs to the actor "owner" created in the
  // constructor.
  HeadlessMonsterSnapshot& spawn(std::int64_t x, std::int64_t y, bool summon, std::int64_t hp = 100) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = static_cast<double>(x) * 16;
    m.y = static_cast<double>(y) * 16;
    m.hp = m.maxHp = hp;
    m.damage = 30;
    m.experienceReward = 20;
    if (summon) m.disposition = {std::string("owner"), std::string("s1")};
    return t.world->spawnMonster(m);
  }
};

// Returns the earliest event of type E, or null when there is none. The result is valid as long as
// the list is neither changed nor destroyed.
template <class E>
const E* first(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* found = e.as<E>()) return found;
  }
  return nullptr;
}
// The pointer points into the list: only a list that outlives it is searched.
template <class E>
const E* first(std::vector<SimEvent>&&) = delete;

TEST(EntityCombat, MeleeReachIsOneTileDiagonalsIncluded) {
  // The target stands one row below the summon at (2, 1). With dx 1 it is at (3, 2), a diagonal
  // neighbour, and is hit; with dx 2 it is at (4, 2) and out of reach.
  for (const auto& [dx, hits] : std::vector<std::pair<std::int64_t, bool>>{{1, true}, {2, false}}) {
    Field f;
    HeadlessMonsterSnapshot& summon = f.spawn(2, 1, true);
    HeadlessMonsterSnapshot& wild = f.spawn(2 + dx, 2, false);
    const auto events = EntityCombatAuthority::applyMeleeAttack("owner", f.ports, f.t.random, summon, wild, *f.t.world);
    EXPECT_EQ(first<EntityDamagedEvent>(events) != nullptr, hits) << dx;
    if (hits) {
      EXPECT_DOUBLE_EQ(summon.attackCooldown, 3.0);
      // Damage is booked under the owner's id, not the summon's.
      EXPECT_EQ(*f.t.world->monsterHitDamage.get(wild.entityId)->get("owner"),
                first<EntityDamagedEvent>(events)->damageDealt);
    }
  }
}

// Two wild monsters, then two summons, stand side by side within reach, so the empty event lists
// come from the pairing and not from distance.
TEST(EntityCombat, OnlyASummonAgainstAWildMonsterFights) {
  Field f;
  HeadlessMonsterSnapshot& a = f.spawn(2, 1, false);
  HeadlessMonsterSnapshot& b = f.spawn(3, 1, false);
  EXPECT_TRUE(EntityCombatAuthority::applyMeleeAttack("", f.ports, f.t.random, a, b, *f.t.world).empty());
  HeadlessMonsterSnapshot& c = f.spawn(2, 2, true);
  HeadlessMonsterSnapshot& d = f.spawn(3, 2, true);
  EXPECT_TRUE(EntityCombatAuthority::applyMeleeAttack("owner", f.ports, f.t.random, c, d, *f.t.world).empty());
  EXPECT_EQ(b.hp, 100);
  EXPECT_EQ(d.hp, 100);
}

TEST(EntityCombat, AWildKillOfASummonNamesItsOwner) {
  Field f;
  // One hit point against a damage of 30 makes the wild monster's blow lethal.
  HeadlessMonsterSnapshot& summon = f.spawn(2, 1, true, 1);
  HeadlessMonsterSnapshot& wild = f.spawn(3, 1, false);
  const auto events = EntityCombatAuthority::applyMeleeAttack("owner", f.ports, f.t.random, wild, summon, *f.t.world);
  const auto* killed = first<EntityKilledEvent>(events);
  ASSERT_NE(killed, nullptr);
  EXPECT_EQ(killed->actorId, "owner");
}

TEST(EntityCombat, FixedRangedBoundsDealTheirBase) {
  Field f;
  HeadlessMonsterSnapshot& summon = f.spawn(1, 1, true);
  HeadlessMonsterSnapshot& wild = f.spawn(6, 1, false);
  MonsterRangedAttack arrow;
  arrow.kind = MonsterRangedKind::arrow;
  // Equal bounds leave no spread to the random source, so exactly 10 is expected. The target is
  // five tiles away, far beyond melee reach.
  arrow.damageMin = arrow.damageMax = 10;
  arrow.intervalMin = 2.5;
  const auto events =
      EntityCombatAuthority::applyRangedAttack(arrow, "owner", f.ports, f.t.random, summon, wild, *f.t.world);
  ASSERT_NE(first<EntityDamagedEvent>(events), nullptr);
  EXPECT_EQ(first<EntityDamagedEvent>(events)->damageDealt, 10);
  ASSERT_NE(first<MonsterRangedCastEvent>(events), nullptr);
  EXPECT_TRUE(first<MonsterRangedCastEvent>(events)->isArrow);
  EXPECT_DOUBLE_EQ(summon.rangedCooldown, 2.5);
}

}  // namespace
}  // namespace quill::sim::testing
