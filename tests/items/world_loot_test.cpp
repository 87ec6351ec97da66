/*
 * Exercises loot in the headless world: whether a bag can take it, how coins merge on a tile, how
 * drops leave the bag, where they land, when they expire, and how the event applier hands
 * purchases and grants to an actor. Each test builds its own ItemWorld and calls the world state
 * directly or through a HeadlessEventApplier. The steps within a test build on one another,
 * because the bag, the purse and the ground keep what earlier calls did to them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "item_fixture.h"
#include "sim/items/equip_authority.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_quest.h"

namespace quill::sim::testing {
namespace {

using WorldLootTest = ItemCatalogTest;

// Only class and count are set, which is enough for the capacity questions; key and tile keep
// their defaults.
GroundLootSnapshot pile(std::int64_t classId, std::int64_t count = 1) {
  GroundLootSnapshot s;
  s.itemClassId = classId;
  s.count = count;
  return s;
}

// The unit is the gold worth of one coin, so 2 coins of unit 100 carry a gold value of 200.
GroundLootSnapshot coins(std::int64_t classId, std::int64_t amount, std::int64_t unit, const std::string& key,
                         std::int64_t x, std::int64_t y) {
  GroundLootSnapshot s;
  s.lootKey = key;
  s.floorId = 1;
  s.tileX = x;
  s.tileY = y;
  s.itemClassId = classId;
  s.currencyAmount = amount;
  s.gold = amount * unit;
  s.isCurrency = true;
  return s;
}

TEST_F(WorldLootTest, CapacityCountsSlotsStacksAndPotions) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  // With the draughts added below, the 24 trinkets fill all 25 slots of the bag.
  for (int i = 0; i < 24; ++i) a.inventory.push_back(entry(kTrinket));
  a.inventory.push_back(entry(kHealthDraught, 3));
  HeadlessDungeonState& world = w.world();
  EXPECT_TRUE(world.canAcceptItem("a", pile(kHealthDraught))) << "a full bag still takes a stack it holds";
  EXPECT_FALSE(world.canAcceptItem("a", pile(kSword)));
  EXPECT_TRUE(world.canAcceptItem("nobody", coins(2151, 5, 1, "", 0, 0))) << "coins go to the purse";
  EXPECT_FALSE(world.canAcceptItem("nobody", pile(kSword)));
  EXPECT_TRUE(world.canAcceptItem("a", pile(kArrows))) << "no ammunition worn: arrows go to the slot";
  // With bolts worn, arrows can no longer go to the ammunition slot and would need a bag slot,
  // while more bolts join the worn stack.
  a.equipment[6] = entry(kBolts, 10);
  EXPECT_FALSE(world.canAcceptItem("a", pile(kArrows)));
  EXPECT_TRUE(world.canAcceptItem("a", pile(kBolts)));

  // A potion kind is capped at 100 pieces whatever the free slots; the cap is counted per kind, so
  // mana draughts still fit.
  a.inventory = {entry(kHealthDraught, 100)};
  EXPECT_FALSE(world.canAcceptItem("a", pile(kHealthDraught)));
  EXPECT_TRUE(world.canAcceptItem("a", pile(kManaDraught)));
  a.inventory[0].count = 60;
  // Pending piles count against the cap as well: 60 + 11 + 30 = 101.
  EXPECT_FALSE(world.canAcceptItem("a", pile(kHealthDraught, 30), {pile(kHealthDraught, 11)}));

  a.inventory.clear();
  for (int i = 0; i < 23; ++i) a.inventory.push_back(entry(kTrinket));
  EXPECT_EQ(world._slotsUsed(a, {pile(kOre), pile(kOre)}), 24) << "two pending piles of one stack take one slot";
  // Swords do not stack, so two pending ones take two slots: 23 + 2 = 25.
  EXPECT_EQ(world._slotsUsed(a, {pile(kSword), pile(kSword)}), 25);
  EXPECT_FALSE(world.canAcceptItem("a", pile(kTrinket), {pile(kSword), pile(kSword)}));
  // The pending piles alone come to 26 slots, yet more ore passes: it joins ore that is already
  // pending and asks for no new slot.
  EXPECT_TRUE(world.canAcceptItem("a", pile(kOre), {pile(kOre), pile(kSword), pile(kSword)}));

  a.inventory.clear();
  for (int i = 0; i < 22; ++i) a.inventory.push_back(entry(kTrinket));
  // Three swords bring 22 slots to exactly 25, and a fourth would need a 26th.
  EXPECT_TRUE(world.canFitRewardQuantities("a", {{kSword, 3}}));
  EXPECT_FALSE(world.canFitRewardQuantities("a", {{kSword, 4}}));
  a.inventory.push_back(entry(kArrows, 5));
  // Taking one trinket out keeps the bag at 22 slots with the arrows in it, so three swords still
  // fit and the 50 arrows join their stack.
  a.inventory.erase(a.inventory.begin());
  EXPECT_TRUE(world.canFitRewardQuantities("a", {{kSword, 3}, {kArrows, 50}}));
  // An empty reward list is answered with false, not with a trivial yes.
  EXPECT_FALSE(world.canFitRewardQuantities("a", {}));
  EXPECT_FALSE(world.canFitRewardQuantities("a", {{kHealthDraught, 101}}));
  a.inventory.resize(25);
  // The flag raises the capacity from 25 to 35, which leaves 10 slots free beside the 25 entries.
  a.storyFlags.insert_or_assign("backpack.slots.35", true);
  EXPECT_EQ(world.bagCapacity(a) - static_cast<std::int64_t>(a.inventory.size()), 10);
}

TEST_F(WorldLootTest, PlaceLootMergesCoinsOfOneMetalAndNeverAPileWithItself) {
  ItemWorld w;
  HeadlessDungeonState& world = w.world();
  // placeLoot returns true when the coins joined a pile already there, and false when they became
  // a pile of their own.
  EXPECT_FALSE(world.placeLoot(coins(2151, 30, 1, "L1", 4, 4)));
  // Moves the clock on, so that the time kept by the merged pile can be told from the time of the
  // second coin.
  world.lootClockSeconds = 50;
  EXPECT_TRUE(world.placeLoot(coins(2149, 12, 1, "L2", 4, 4)));
  EXPECT_FALSE(world.placeLoot(coins(2155, 2, 100, "L3", 4, 4))) << "platinum does not join gold";
  ASSERT_EQ(world.groundLoot.size(), 2u);
  // The merged pile lives on under the first key and class, with 30 + 12 = 42 gold.
  const GroundLootSnapshot* merged = world.lootByKey("L1");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->gold, 42);
  EXPECT_EQ(merged->currencyAmount, 42);
  EXPECT_EQ(merged->itemClassId, 2151);
  EXPECT_EQ(merged->placedAtSimSeconds, 0.0) << "a merged pile keeps the first coin's time";

  // The world hands its own spawn event to its applier again: same pile, same coins.
  HeadlessEventApplier applier(world);
  GroundLootSnapshot again = *merged;
  applier.apply(SimEvent(again.toSpawnedEvent()));
  applier.apply(SimEvent(again.toSpawnedEvent()));
  // Spawning a key that already lies there must change nothing; merging the pile with itself would
  // double it to 84.
  EXPECT_EQ(world.lootByKey("L1")->gold, 42);
  EXPECT_EQ(world.groundLoot.size(), 2u);
  EXPECT_EQ(world.lootAt(1, 4, 4)->lootKey, "L1");
}

TEST_F(WorldLootTest, DropsFollowIndexIdCountAndBinding) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  const std::string oreId = ItemInstanceIds::generate();
  a.inventory = {entry(kOre, 5, oreId), entry(kRecipe, 1, ItemInstanceIds::generate())};
  HeadlessDungeonState& world = w.world();
  // The fields are actor, class, instance id, bag index and count.
  EXPECT_TRUE(world.applyDropItem({"a", kOre, std::nullopt, 0, 6}).empty()) << "more than the stack holds";
  EXPECT_TRUE(world.applyDropItem({"a", kOre, std::nullopt, 1, 1}).empty()) << "stale index without an id";
  EXPECT_TRUE(world.applyDropItem({"a", kRecipe, std::nullopt, 1, 1}).empty()) << "bound items stay";
  // Index 1 holds the recipe, but the instance id finds the ore all the same; 2 of the 5 pieces
  // leave and 3 stay.
  const auto part = world.applyDropItem({"a", kOre, oreId, 1, 2});
  ASSERT_EQ(eventsOf<GroundLootSpawnedEvent>(part).size(), 1u);
  EXPECT_NE(eventsOf<GroundLootSpawnedEvent>(part)[0].itemInstanceId, oreId)
      << "a part of a stack leaves with an id of its own";
  EXPECT_EQ(a.inventory[0].count, 3);
  // A count of 0 drops the whole stack, which then keeps its own instance id.
  const auto all = world.applyDropItem({"a", kOre, std::nullopt, 0, 0});
  const auto spawned = eventsOf<GroundLootSpawnedEvent>(all);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].count, 3);
  EXPECT_EQ(spawned[0].itemInstanceId, oreId);
  ASSERT_EQ(eventsOf<EquipmentChangedEvent>(all).size(), 1u);
  EXPECT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(spawned[0].floorId, 1);
  EXPECT_LE(std::max(std::abs(spawned[0].tileX - 5), std::abs(spawned[0].tileY - 5)), 1)
      << "beside the actor, whose own tile it occupies";

  a.equipment[1] = entry(kSword, 1, ItemInstanceIds::generate());
  // The class named in the request must match the worn item, otherwise nothing is dropped.
  EXPECT_TRUE(world.applyDropEquippedItem({"a", 1, kSheetSword, std::nullopt}).empty());
  EXPECT_FALSE(world.applyDropEquippedItem({"a", 1, kSword, std::nullopt}).empty());
  // The slot's entry is removed from the map, not left behind empty.
  EXPECT_FALSE(a.equipment.contains(1));
}

TEST_F(WorldLootTest, TheRingSearchAndItsFallbackTile) {
  std::vector<std::int64_t> order;
  // The callback accepts no tile, so the search has to run through its full range and its order
  // can be recorded. A tile is coded as x * 100 + y, so 909 is (9, 9).
  const auto probe = firstFreeGroundLootTileExpanding(
      [&](std::int64_t x, std::int64_t y) {
        order.push_back(x * 100 + y);
        return false;
      },
      10, 10);
  EXPECT_EQ(probe, std::nullopt);
  ASSERT_GE(order.size(), 10u);
  // The start tile comes first. Then the ring goes column by column through its two outer rows,
  // and the left and right sides follow last.
  EXPECT_EQ(std::vector<std::int64_t>(order.begin(), order.begin() + 9),
            (std::vector<std::int64_t>{1010, 909, 911, 1009, 1011, 1109, 1111, 910, 1110}));
  // 17 is 2 * 8 + 1: the search reaches eight tiles out in each direction and then gives up.
  EXPECT_EQ(order.size(), 17u * 17u);
  // A room without a free tile: items land on the start tile itself.
  ItemWorld w({"###", "#.#", "###"});
  // This coin occupies the only floor tile, so the search finds nothing free and falls back to the
  // start.
  w.world().placeLoot(coins(2151, 1, 1, "L9", 1, 1));
  const TileXY t = w.world()._lootTile(1, 1, 1);
  EXPECT_EQ(t, (TileXY{1, 1}));
}

TEST_F(WorldLootTest, ExpiryRunsEverySixtySecondsWithFloorLifetimes) {
  ItemWorld w;
  w.t.addFloor(104, kOpenRoom);
  HeadlessDungeonState& world = w.world();
  world.placeLoot(coins(2151, 1, 1, "L1", 2, 2));
  GroundLootSnapshot reign = coins(2151, 1, 1, "L2", 2, 2);
  reign.floorId = 104;
  world.placeLoot(reign);
  std::vector<std::string> removedAt;
  // One second at a time shows the exact sweep that removes a pile. Both lie from second 0, but
  // the one on floor 104 goes at 120 and the one on floor 1 at 600.
  for (int second = 1; second <= 720; ++second) {
    for (const auto& r : eventsOf<LootRemovedFromGroundEvent>(world.tickGroundLootExpiry(1.0))) {
      removedAt.push_back(r.lootKey + "@" + std::to_string(second));
    }
  }
  EXPECT_EQ(removedAt, (std::vector<std::string>{"L2@120", "L1@600"}));
  EXPECT_TRUE(world.groundLoot.empty());
  EXPECT_TRUE(world.tickGroundLootExpiry(0).empty());
  EXPECT_TRUE(world.tickGroundLootExpiry(-5).empty());
}

TEST_F(WorldLootTest, ApplierDeliversAllOrNothingAndNeverTakesGoldForDroppedItems) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  a.gold = 1000;
  a.inventory = {entry(kHealthDraught, 95)};
  HeadlessEventApplier applier(w.world());
  ShopPurchaseEvent buy;
  buy.actorId = "a";
  buy.goldSpent = 300;
  buy.items = {{kSword, 1, std::nullopt, std::nullopt}, {kHealthDraught, 10, std::nullopt, std::nullopt}};
  applier.apply(SimEvent(buy));
  // 95 + 10 draughts would pass the cap of 100, so the sword is withheld too and no gold is taken.
  EXPECT_EQ(a.gold, 1000);
  EXPECT_EQ(a.inventory.size(), 1u);
  // 95 + 5 is exactly 100, so now the whole purchase goes through.
  buy.items[1].count = 5;
  applier.apply(SimEvent(buy));
  EXPECT_EQ(a.gold, 700);
  EXPECT_EQ(a.inventory.size(), 2u);
  EXPECT_EQ(a.inventory[0].count, 100);

  LootGrantedEvent plat;
  plat.actorId = "a";
  plat.itemClassId = 2153;
  plat.currencyAmount = 4;
  applier.apply(SimEvent(plat));
  // Four platinum coins at 100 gold each add 400 to the 700 left.
  EXPECT_EQ(a.gold, 1100);
  plat.currencyAmount = -50;
  plat.itemClassId = 2157;
  applier.apply(SimEvent(plat));
  EXPECT_EQ(a.gold, 1100) << "a negative coin count never drains the purse";

  LootGrantedEvent flood;
  flood.actorId = "a";
  flood.itemClassId = kSword;
  flood.count = 1'000'000'000;
  applier.apply(SimEvent(flood));
  EXPECT_EQ(a.inventory.size(), 2u) << "a count no bag could hold is not honoured";
}

}  // namespace
}  // namespace quill::sim::testing
