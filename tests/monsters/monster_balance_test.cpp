/*
 * Checks how creature catalog entries become monsters in a world, from resolving an id to the
 * spawned monster's position, stats and snapshot event, and how a wave builds bosses when the
 * catalog lists none. Both tests load a small catalog from JSON before anything resolves or
 * spawns. That catalog is reached through static calls and so is shared by the whole process,
 * which is why each test clears it at the end.
 */
#include <gtest/gtest.h>

#include "monster_fixture.h"
#include "sim/monsters/monster_balance_authority.h"
#include "sim/party/night_reign_authority.h"

namespace quill::sim::testing {
namespace {

TEST(MonsterBalance, ResolvesTheCatalogAndSpawnsAHostileMonsterAtTheTile) {
  CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
    {"id": 40, "class_name": "colossus", "display_name": "Colossus", "hp": 20000, "damage": 30, "speed": 55,
     "armor": 7, "special_spells": [501]},
    {"id": 41, "class_name": "mote", "hp": 1},
    {"id": 42, "class_name": "statue", "hp": 90, "ai": "dummy"}
  ]})"));
  EXPECT_EQ(MonsterBalanceAuthority::resolve(999), std::nullopt);
  const ResolvedMonsterBalance colossus = *MonsterBalanceAuthority::resolve(40);
  EXPECT_EQ(colossus.name, "Colossus");
  // 20000 × 0.4 would be 8000, so this entry hits the ceiling.
  EXPECT_EQ(colossus.experience, 5000) << "hit points × 0.4, held to 5000";
  EXPECT_EQ(colossus.specialSpellIds, (std::vector<std::int64_t>{501}));
  // 1 × 0.4 is below one, yet the reward is still 1.
  EXPECT_EQ(MonsterBalanceAuthority::resolve(41)->experience, 1);
  // The dummy AI earns nothing, although 90 hit points would otherwise give 36.
  EXPECT_EQ(MonsterBalanceAuthority::resolve(42)->experience, 0);

  TestWorld t;
  t.addFloor(1, open(20, 20));
  const std::int64_t id = MonsterBalanceAuthority::spawnResolved(*t.world, colossus, 1, 5, 6);
  const HeadlessMonsterSnapshot& m = *t.world->monster(id);
  // Tiles are 16 pixels wide, so tile (5, 6) lands at (80, 96).
  EXPECT_DOUBLE_EQ(m.x, 80);
  EXPECT_DOUBLE_EQ(m.spawnWorldY, 96);
  EXPECT_EQ(m.maxHp, 20000);
  EXPECT_EQ(m.armor, 7);
  EXPECT_EQ(m.spriteId, 40);
  EXPECT_EQ(m.experienceReward, 5000);
  EXPECT_FALSE(m.isFriendly());
  // An explicit reward of 0 must survive as an override and not fall back to the resolved 5000.
  const std::int64_t worthless =
      MonsterBalanceAuthority::spawnResolved(*t.world, colossus, 1, 8, 8, {.experienceReward = 0});
  EXPECT_NE(worthless, id);
  EXPECT_EQ(t.world->monster(worthless)->experienceReward, 0);

  const EntitySnapshotEvent e = MonsterBalanceAuthority::spawnSnapshotEvent(m);
  EXPECT_EQ(e.entityId, id);
  // A fresh spawn is reported at rest: no starting point for a move, and speed 0 even though the
  // catalog gives 55.
  EXPECT_FALSE(e.moving);
  EXPECT_FALSE(e.fromX);
  EXPECT_DOUBLE_EQ(e.speed, 0);
  EXPECT_EQ(e.hp, 20000);
  CreatureBalanceData::clear();
}

// With no listed boss in the catalog, a wave's bosses are its toughest
// regular creature made five times as tough.
TEST(MonsterBalance, ANightReignWaveWithoutItsBossesMakesThemFromItsToughestCreature) {
  CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
    {"id": 20, "class_name": "shade", "hp": 40, "damage": 5, "experience": 10, "group": 1, "role": "normal"},
    {"id": 21, "class_name": "wraith", "hp": 60, "damage": 5, "experience": 12, "group": 1, "role": "normal"}
  ]})"));
  TestWorld t;
  t.addFloor(NightReignRules::eventFloorId, open(200, 200));
  // The actor's id must match the one given to the run below, and it stands on the event floor
  // where the wave appears.
  t.addActor("a", NightReignRules::eventFloorId, 50, 50);
  NightReignRun run({"a"}, 0);
  const auto events = NightReignAuthority::_spawnWave(*t.world, run, t.random);
  EXPECT_EQ(run.regularMonsterIds.size(), 42u);
  ASSERT_EQ(run.bossMonsterIds.size(), 3u);
  for (const std::int64_t id : run.bossMonsterIds) {
    const HeadlessMonsterSnapshot& boss = *t.world->monster(id);
    // The wraith is chosen for its 60 hit points against the shade's 40; five times its values
    // gives 300 hit points and 60 experience.
    EXPECT_EQ(boss.creatureId, 21);
    EXPECT_EQ(boss.maxHp, 300);
    EXPECT_EQ(boss.experienceReward, 60);
  }
  // One snapshot for each spawned monster: 42 regular ones plus 3 bosses.
  EXPECT_EQ(eventsOf<EntitySnapshotEvent>(events).size(), 45u);
  CreatureBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim::testing
