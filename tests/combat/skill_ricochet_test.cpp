// The skill tree's ricochet of paid spells and the bow split of distance
// basic attacks: their hops, their line of effect and their share.
#include <gtest/gtest.h>

#include "imports/item_balance.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/unique_procs.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/protocol/messages_combat.h"
#include "sim/server/mutable_world_sim.h"
#include "tests/combat/provisional_items.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kBow = 95201;
constexpr std::int64_t kArrows = 95202;

// Open ground with one wall tile at (8, 3).
const std::vector<std::string> kField = {
    "................",  //
    "................",  //
    "................",  //
    "........#.......",  //
    "................",  //
    "................",  //
};

// Adds up the damage events of one monster, since a single attack may hit it more than once. A
// monster that was not hit gives 0.
std::int64_t skillRicochetDamageTo(const std::vector<SimEvent>& events, std::int64_t entityId) {
  std::int64_t sum = 0;
  for (const SimEvent& e : events) {
    if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->entityId == entityId) sum += d->damageDealt;
  }
  return sum;
}

// The bow and arrows are defined first, so that they are known before an actor carries them. The
// simulation and the ports both refer to the world in t and are declared after it, so they are
// destroyed before it.
struct RicochetWorld : ProvisionalItems {
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  std::unique_ptr<WorldCombatPorts> ports;
  RicochetWorld() {
    addBowAndArrows(kBow, kArrows);
    t.addFloor(1, kField);
    sim = std::make_unique<MutableWorldSim>(*t.world);
    ports = std::make_unique<WorldCombatPorts>(*t.world);
  }
  HeadlessActor& archer(SkillPointMap points) {
    HeadlessActor& a = t.addActor("p", 1, 2, 3, {.hunterClassId = std::string("archer")});
    a.skillPoints = std::move(points);
    a.equipment[1] = HeadlessInventoryEntry{.itemClassId = kBow};
    // The shot needs arrows besides the bow; they sit in a slot of their own as a stack of 20.
    a.equipment[6] = HeadlessInventoryEntry{.itemClassId = kArrows, .count = 20};
    return a;
  }
  // Takes tiles and converts them to pixels, 16 to a tile. The high health keeps a monster alive
  // through the shot, so the damage dealt is not limited by what it had left.
  std::int64_t monster(std::int64_t x, std::int64_t y) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = static_cast<double>(x) * 16;
    m.y = static_cast<double>(y) * 16;
    m.hp = m.maxHp = 100000;
    return t.world->spawnMonster(m).entityId;
  }
  std::vector<SimEvent> shoot(std::int64_t entityId) {
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entityId;
    i.attackKind = "ranged";
    return sim->submitIntent(i);
  }
};

TEST(SkillRicochet, HopsNeedAClearLineFromTheTileTheyLeave) {
  RicochetWorld w;
  HeadlessActor& a = w.archer({});
  const std::int64_t target = w.monster(6, 3);
  // Both three tiles from the target; the lower entity id would go first,
  // but the wall stands between it and the target.
  const std::int64_t walled = w.monster(9, 3);
  const std::int64_t open = w.monster(5, 6);
  // The ricochet is called directly with the monster already hit as its origin, so the events hold
  // the hops alone. That is why the origin itself shows no damage below.
  const UniqueProcTarget origin = UniqueProcTarget::monster(*w.t.world->monster(target));
  const auto events = UniqueProcs::_applySkillRicochet(0, a, DamageElement::physical, 1, *w.ports, origin, 100,
                                                       std::nullopt, *w.t.world, 1, 50);
  // The last argument of the call is the skills' percent: 50 % of the 100 dealt to the origin.
  EXPECT_EQ(skillRicochetDamageTo(events, open), 50);
  EXPECT_EQ(skillRicochetDamageTo(events, walled), 0);
  EXPECT_EQ(skillRicochetDamageTo(events, target), 0);
  // Without the skills' percent nothing hops.
  EXPECT_TRUE(
      UniqueProcs::_applySkillRicochet(0, a, DamageElement::physical, 1, *w.ports, origin, 100, 9002, *w.t.world)
          .empty());
}

TEST(SkillRicochet, TheBowSplitOfAnArcherShotReachesTheNextFoe) {
  RicochetWorld w;
  // Here the ricochet comes from the skill nodes and a real shot through the simulation. The exact
  // damage depends on the weapon roll, so the test asks just that the second monster loses
  // something, and less than the one aimed at.
  w.archer({{"split_shot_1", 1}, {"fletching_1", 1}});
  const std::int64_t target = w.monster(6, 3);
  const std::int64_t next = w.monster(6, 5);
  const auto events = w.shoot(target);
  const std::int64_t hit = skillRicochetDamageTo(events, target);
  ASSERT_GT(hit, 0);
  EXPECT_GT(skillRicochetDamageTo(events, next), 0);
  EXPECT_LT(skillRicochetDamageTo(events, next), hit);
}

// The same places and the same bow as in the test before, with no skill points, so the split there
// must come from the nodes and not from the weapon.
TEST(SkillRicochet, WithoutTheNodesAShotSplitsNowhere) {
  RicochetWorld w;
  w.archer({});
  const std::int64_t target = w.monster(6, 3);
  const std::int64_t next = w.monster(6, 5);
  const auto events = w.shoot(target);
  EXPECT_GT(skillRicochetDamageTo(events, target), 0);
  EXPECT_EQ(skillRicochetDamageTo(events, next), 0);
}

}  // namespace
}  // namespace quill::sim::testing
