// What a completed run pays: experience by the hero's multiplier, the item
// and the gem in the bag, a full bag's reward reserved at the hero's feet.
#include <gtest/gtest.h>

#include <algorithm>

#include "instance_fixture.h"
#include "sim/items/item_bindings.h"
#include "sim/world/dungeon_completion_rewards.h"

namespace quill::sim::testing {
namespace {

// Builds the one class each test completes. Pools of at most one id and a gem chance of 1.0 leave
// the draw a single outcome, so the tests can compare exact ids; a second id in either pool would
// make them depend on the roll.
DungeonClassDef paying(std::int64_t xp, std::vector<std::int64_t> items, std::vector<std::int64_t> gems) {
  DungeonClassDef d = testClass("vault", 900);
  d.completionBonusXp = xp;
  d.completionRewardItemIds = std::move(items);
  d.completionGemPool = std::move(gems);
  d.completionGemChance = 1.0;
  return d;
}

bool holds(const HeadlessActor& a, std::int64_t itemClassId) {
  return std::any_of(a.inventory.begin(), a.inventory.end(),
                     [&](const HeadlessInventoryEntry& e) { return e.itemClassId == itemClassId; });
}

TEST(DungeonCompletionRewards, EachPlayerInTheWorldTakesTheExperienceTheItemAndTheGem) {
  InstanceWorld iw({paying(40, {8701}, {8504})});
  HeadlessActor& a = iw.player("a", 100, 10, 10);
  HeadlessActor& b = iw.player("b", 100, 12, 10);
  b.expMultiplier = 2;
  // "gone" was never added to the world, so it must be passed over without costing "b", listed
  // after it, the reward.
  const auto events =
      DungeonCompletionRewardAuthority::grant(iw.world(), InstanceCompletedEvent{"vault", {"a", "gone", "b"}});
  const auto rewards = eventsOf<DungeonRewardGrantedEvent>(events);
  ASSERT_EQ(rewards.size(), 2u);
  EXPECT_EQ(*rewards[0], (DungeonRewardGrantedEvent{"a", "vault", 40, {8701, 8504}}));
  // The multiplier scales the experience alone: 40 * 2 = 80, with the same item and gem as "a".
  // The ids compare in order, item before gem.
  EXPECT_EQ(*rewards[1], (DungeonRewardGrantedEvent{"b", "vault", 80, {8701, 8504}}));
  EXPECT_EQ(a.experience, 40);
  EXPECT_EQ(b.experience, 80);
  for (const HeadlessActor* who : {&a, &b}) {
    EXPECT_TRUE(holds(*who, 8701)) << who->id;
    EXPECT_TRUE(holds(*who, 8504)) << who->id;
  }
  EXPECT_EQ(eventsOf<ExperienceGrantedEvent>(events).size(), 2u);
  // One change per player, though two things entered each bag.
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(events).size(), 2u);
}

TEST(DungeonCompletionRewards, NothingToGiveGivesNoEvent) {
  // The gem chance is still 1.0 here, so the empty pool alone must hold the gem back.
  InstanceWorld iw({paying(0, {}, {})});
  iw.player("a", 100, 10, 10);
  EXPECT_TRUE(DungeonCompletionRewardAuthority::grant(iw.world(), InstanceCompletedEvent{"vault", {"a"}}).empty());
  // A class id the world does not know yields no events either.
  EXPECT_TRUE(DungeonCompletionRewardAuthority::grant(iw.world(), InstanceCompletedEvent{"nowhere", {"a"}}).empty());
}

TEST(DungeonCompletionRewards, AFullBagsRewardIsReservedAtTheHerosFeet) {
  InstanceWorld iw({paying(0, {8701}, {})});
  HeadlessActor& a = iw.player("a", 100, 10, 10);
  // The world's own fit check ends the filling, so no bag size is written here; the guard only
  // bounds the loop.
  for (int guard = 0; guard < 1000 && iw.world().canFitRewardItem("a", 8701); ++guard) {
    HeadlessInventoryEntry filler;
    filler.itemClassId = 8713;
    a.inventory.push_back(filler);
  }
  ASSERT_FALSE(iw.world().canFitRewardItem("a", 8701));
  // Counted after the filling, so any growth would come from the grant.
  const std::size_t bag = a.inventory.size();
  const auto events = DungeonCompletionRewardAuthority::grant(iw.world(), InstanceCompletedEvent{"vault", {"a"}});
  const auto rewards = eventsOf<DungeonRewardGrantedEvent>(events);
  ASSERT_EQ(rewards.size(), 1u);
  // The run is still told complete, but the item on the ground is not told as
  // received: it is told as laid, so the player learns where it went.
  EXPECT_TRUE(rewards[0]->itemClassIds.empty());
  EXPECT_EQ(rewards[0]->laidItemClassIds, (std::vector<std::int64_t>{8701}));
  EXPECT_EQ(a.inventory.size(), bag);
  EXPECT_TRUE(eventsOf<EquipmentChangedEvent>(events).empty());
  const auto laid = eventsOf<GroundLootSpawnedEvent>(events);
  ASSERT_EQ(laid.size(), 1u);
  const auto loot = iw.world().lootOnFloor(100);
  ASSERT_EQ(loot.size(), 1u);
  EXPECT_EQ(loot[0]->itemClassId, 8701);
  // The reservation is held under the hero's binding account key, not compared with the actor id.
  EXPECT_EQ(loot[0]->reservedFor, bindingAccountKey(a));
  // His own tile or one of its eight neighbours: (11, 11) passes, (12, 10) is 2 away and fails.
  EXPECT_LE(tileChebyshev(loot[0]->tileX, loot[0]->tileY, 10, 10), 1);
}

}  // namespace
}  // namespace quill::sim::testing
