/*
 * Runs the two in-place changes to a local character's save: moving surplus shards off items, and
 * settling a new character in a chosen land. For the shards, a helper builds a bag by hand, the
 * migration runs on it, and the tests follow each surplus shard to a bag row, then to the solo
 * stash, and otherwise back to its item. Both functions return true only when they changed the
 * save. The refusing cases therefore also compare the save's contents before and after.
 */
#include <gtest/gtest.h>

#include "items/item_fixture.h"
#include "save/character_save.h"
#include "save/save_migrations.h"
#include "sim/economy/account_stash.h"
#include "sim/items/gear_rules.h"

namespace quill::client {
namespace {

using SaveMigrations = sim::testing::ItemCatalogTest;

// Only ids, counts and shards are filled here, and index n in each describes row n. The wear and
// crafted lists are not filled to match, so a caller that checks their length is checking what the
// migration did.
CharacterSave withBag(std::vector<std::int64_t> ids, std::vector<std::int64_t> counts,
                      std::vector<std::vector<std::int64_t>> shards) {
  CharacterSave save;
  save.world = CharacterWorldState::fresh();
  // Exactly this bag, not a new character's draughts beside it.
  clearBag(save.world);
  save.world.inventoryItemIds = std::move(ids);
  save.world.inventoryCounts = std::move(counts);
  save.world.inventoryAppliedShardClassIds = std::move(shards);
  return save;
}

TEST_F(SaveMigrations, ExtraShardsStackOntoTheirRowOrBecomeNewRows) {
  // The sword keeps its first shard, 9600. Shard 9601 joins the row that already holds two, giving
  // 3, and 9602 has no row yet, so it gets a new one with count 1.
  CharacterSave save = withBag({sim::testing::kSword, 9601}, {1, 2}, {{9600, 9601, 9602}, {}});
  ASSERT_TRUE(migrateCrystalSlotsInSave(save));
  const CharacterWorldState& s = save.world;
  EXPECT_EQ(s.inventoryAppliedShardClassIds[0], std::vector<std::int64_t>{9600});
  EXPECT_EQ(s.inventoryItemIds, (std::vector<std::int64_t>{sim::testing::kSword, 9601, 9602}));
  EXPECT_EQ(s.inventoryCounts, (std::vector<std::int64_t>{1, 3, 1}));
  // Every parallel list follows the new row.
  EXPECT_EQ(s.inventoryWearSeconds.size(), 3u);
  EXPECT_EQ(s.inventoryCrafted.size(), 3u);
  // A second run finds one shard per item and must report no change, otherwise a repeated
  // migration would keep adding shards.
  EXPECT_FALSE(migrateCrystalSlotsInSave(save));
}

// One sword row and 200 rows of item 800 make 201 rows. None holds 9601, so the sword's surplus
// shard can neither stack nor open a row.
CharacterSave withFullBag() {
  CharacterSave save = withBag({sim::testing::kSword}, {1}, {{9600, 9601}});
  for (int i = 0; i < 200; ++i) {
    save.world.inventoryItemIds.push_back(800);
    save.world.inventoryCounts.push_back(1);
    save.world.inventoryAppliedShardClassIds.push_back({});
  }
  return save;
}

TEST_F(SaveMigrations, WhatAFullBagCannotTakeGoesToTheSoloStash) {
  CharacterSave save = withFullBag();
  ASSERT_FALSE(save.world.soloStash);
  ASSERT_TRUE(migrateCrystalSlotsInSave(save));
  EXPECT_EQ(save.world.inventoryAppliedShardClassIds[0], std::vector<std::int64_t>{9600});
  // Still 201 rows: the migration must not grow a full bag to fit the shard.
  EXPECT_EQ(save.world.inventoryItemIds.size(), 201u);
  ASSERT_TRUE(save.world.soloStash);
  const sim::AccountStashSnapshot stash = sim::stashSnapshotFromJson(*save.world.soloStash);
  EXPECT_EQ(stash.version, 2);
  ASSERT_TRUE(stash.tabs.at(0).slots.at(0));
  EXPECT_EQ(stash.tabs[0].slots[0]->itemClassId, 9601);
  EXPECT_EQ(stash.tabs[0].slots[0]->count, 1);

  // A stash of its own: the shard joins it and its version rises from there.
  CharacterSave kept = withFullBag();
  // Version 7 must become 8 and the 55 gold must survive, which shows that the existing stash was
  // extended and not replaced by an empty one.
  sim::AccountStashSnapshot own = sim::emptyAccountStash(7);
  own.gold = 55;
  kept.world.soloStash = sim::stashSnapshotToJson(own);
  ASSERT_TRUE(migrateCrystalSlotsInSave(kept));
  const sim::AccountStashSnapshot after = sim::stashSnapshotFromJson(*kept.world.soloStash);
  EXPECT_EQ(after.version, 8);
  EXPECT_EQ(after.gold, 55);
  EXPECT_EQ(after.tabs.at(0).slots.at(0)->itemClassId, 9601);
}

TEST_F(SaveMigrations, AFullBagAndAFullOrUnreadableStashLeaveTheShardOnTheItem) {
  CharacterSave full = withFullBag();
  sim::AccountStashSnapshot stash = sim::emptyAccountStash();
  // A sword in every slot of this tab leaves no free slot and no 9601 row to stack on.
  for (auto& slot : stash.tabs.at(0).slots) slot = sim::CrystalSlotMigration::crystalRow(sim::testing::kSword);
  full.world.soloStash = sim::stashSnapshotToJson(stash);
  const SheetJson fullBefore = *full.world.soloStash;
  EXPECT_FALSE(migrateCrystalSlotsInSave(full));
  EXPECT_EQ(full.world.inventoryAppliedShardClassIds[0], (std::vector<std::int64_t>{9600, 9601}));
  EXPECT_EQ(*full.world.soloStash, fullBefore);

  // A stash that cannot be read is not written over: its items would be lost.
  CharacterSave damaged = withFullBag();
  // The version is text where a number belongs, so the snapshot cannot be read.
  damaged.world.soloStash = SheetJson::parse(R"({"version": "two", "tabs": []})");
  const SheetJson damagedBefore = *damaged.world.soloStash;
  EXPECT_FALSE(migrateCrystalSlotsInSave(damaged));
  EXPECT_EQ(damaged.world.inventoryAppliedShardClassIds[0], (std::vector<std::int64_t>{9600, 9601}));
  EXPECT_EQ(*damaged.world.soloStash, damagedBefore);
}

TEST_F(SaveMigrations, ASaveWithoutShardsIsUnchanged) {
  CharacterSave save = withBag({sim::testing::kSword}, {1}, {{}});
  // The whole sheet is compared, so a change made in spite of a false result would show.
  const SheetJson before = save.world.toJson();
  EXPECT_FALSE(migrateCrystalSlotsInSave(save));
  EXPECT_EQ(save.world.toJson(), before);
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

TEST(StartingResidence, ANewCharacterSettlesInTheChosenLandOnce) {
  CharacterSave save;
  save.world = CharacterWorldState::fresh();
  // The unknown land is tried first: once a home is set, any refusal could come from that and
  // would prove nothing about the name.
  EXPECT_FALSE(applyStartingResidence(save, "atlantis"));
  EXPECT_TRUE(save.world.storyFlags.empty());
  ASSERT_TRUE(applyStartingResidence(save, "kemet"));
  EXPECT_EQ(save.world.floorId, 200);
  EXPECT_EQ(save.world.gridX, 100);
  EXPECT_EQ(save.world.storyFlags["residence.kemet"], true);
  // The home is chosen: a second choice is refused and changes nothing.
  const SheetJson before = save.world.toJson();
  EXPECT_FALSE(applyStartingResidence(save, "niflheim"));
  EXPECT_EQ(save.world.toJson(), before);
}

}  // namespace
}  // namespace quill::client
