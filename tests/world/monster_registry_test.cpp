#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

const std::vector<std::string> kYard = {
    "########",  //
    "#......#",  //
    "#......#",  //
    "########",
};

HeadlessMonsterSnapshot monsterAt(std::int64_t tx, std::int64_t ty, std::int64_t entityId = 0) {
  HeadlessMonsterSnapshot m;
  m.entityId = entityId;
  m.floorId = 1;
  m.x = static_cast<double>(tx) * 16.0;
  m.y = static_cast<double>(ty) * 16.0;
  m.hp = m.maxHp = 40;
  return m;
}

// A registered id is a broken invariant, told in the registry's own words,
// and the registry keeps the monster it had.
TEST(MonsterRegistry, ASecondMonsterUnderARegisteredIdIsRefusedWithItsMessage) {
  TestWorld t;
  t.addFloor(1, kYard);
  t.world->spawnMonster(monsterAt(1, 1, 5000));
  HeadlessMonsterSnapshot again = monsterAt(3, 2, 5000);
  again.hp = 7;
  try {
    t.world->spawnMonster(again);
    FAIL() << "a duplicate id was registered";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "Monster entity id 5000 is already registered");
  }
  ASSERT_NE(t.world->monster(5000), nullptr);
  EXPECT_EQ(t.world->monster(5000)->hp, 40);
  EXPECT_EQ(t.world->monster(5000)->tileX(), 1);
}

// A boss that leaves the world without dying (its instance closed, a
// despawn) leaves no boss mark, summon record or damage shares behind.
TEST(MonsterRegistry, UnregisteringABossForgetsItsMarkSummonAndShares) {
  TestWorld t;
  t.addFloor(1, kYard);
  t.addActor("p", 1, 2, 1);
  const std::int64_t boss = t.world->spawnMonster(monsterAt(4, 1)).entityId;
  const std::int64_t other = t.world->spawnMonster(monsterAt(5, 2)).entityId;
  for (const std::int64_t id : {boss, other}) {
    t.world->bossEntityIds.insert(id);
    t.world->bossSummons.insert_or_assign(id, BossSummonRecord{"p", {1, 2, 3, 4}});
    t.world->bossContributions.record(id, "p", 25, 0.0);
  }

  t.world->unregisterMonster(boss);

  EXPECT_EQ(t.world->monster(boss), nullptr);
  EXPECT_FALSE(t.world->bossEntityIds.contains(boss));
  EXPECT_EQ(t.world->bossSummons.get(boss), nullptr);
  EXPECT_EQ(t.world->bossContributions.contributionsTo(boss), nullptr);
  // The other boss keeps all of its own.
  EXPECT_TRUE(t.world->bossEntityIds.contains(other));
  EXPECT_NE(t.world->bossSummons.get(other), nullptr);
  ASSERT_NE(t.world->bossContributions.contributionsTo(other), nullptr);
  EXPECT_EQ(t.world->bossContributions.contributionsTo(other)->at("p").damage, 25);
}

}  // namespace
}  // namespace quill::sim::testing
