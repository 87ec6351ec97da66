/*
 * Sends item requests through the world's harness and checks both the events that come back and
 * the state left on the actors and the ground. A refused request gives an empty event list and
 * leaves the bag as it was. Several tests follow one item from bag or stored sheet to ground or
 * equipment and back, using its instance id to prove that it is the same item.
 */
#include <gtest/gtest.h>

#include "item_fixture.h"
#include "sim/combat/death_consequences.h"
#include "sim/items/equip_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_progression.h"
#include "sim/server/server_sheet_codec.h"

namespace quill::sim::testing {
namespace {

using FacadeItemsTest = ItemCatalogTest;

TEST_F(FacadeItemsTest, DroppedItemsArePickedUpOnlyByTheirTileAndFloor) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  HeadlessActor& b = f.add("b", 15, 9);
  const std::string swordId = ItemInstanceIds::generate();
  a.inventory = {entry(kSword, 1, swordId)};
  const auto drop = f.harness.submit(DropItemIntent{"a", kSword, swordId, 0, 1});
  const auto spawned = eventsOf<GroundLootSpawnedEvent>(drop);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_TRUE(a.inventory.empty());
  ASSERT_EQ(f.harness.world().groundLoot.size(), 1u);

  // b names the pile from across the room: the world refuses.
  EXPECT_TRUE(f.harness.submit(PickupLootIntent{"b", spawned[0].tileX, spawned[0].tileY, spawned[0].lootKey}).empty());
  EXPECT_TRUE(b.inventory.empty());

  // Without a loot key the tile alone finds the pile. The grant event comes before the removal
  // event, and the test holds the world to that order.
  const auto taken = f.harness.submit(PickupLootIntent{"a", spawned[0].tileX, spawned[0].tileY, std::nullopt});
  ASSERT_EQ(taken.size(), 2u);
  ASSERT_TRUE(taken[0].is<LootGrantedEvent>());
  ASSERT_TRUE(taken[1].is<LootRemovedFromGroundEvent>());
  EXPECT_EQ(taken[0].as<LootGrantedEvent>()->itemInstanceId, swordId);
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].itemInstanceId, swordId);
  EXPECT_TRUE(f.harness.world().groundLoot.empty());
}

// Gear left where its owner died comes back whole: the crystals socketed
// into it, the wear it has left and its id.
TEST_F(FacadeItemsTest, GearDroppedAtDeathKeepsItsShardsWearAndId) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  const std::string swordId = ItemInstanceIds::generate();
  HeadlessInventoryEntry sword = entry(kSword, 1, swordId);
  sword.appliedShardClassIds = {9600, 9603};
  sword.wearRemainingSeconds = 321.5;
  // The bag gets a copy, so the local sword still holds the values to compare with once the row
  // has left the bag.
  a.inventory = {sword};
  const auto died = DeathConsequencesAuthority::applyNormalPlayerDeath(f.harness.world(), a, "");
  const auto spawned = eventsOf<GroundLootSpawnedEvent>(died);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_TRUE(a.inventory.empty());
  EXPECT_EQ(spawned[0].appliedShardClassIds, sword.appliedShardClassIds);
  EXPECT_EQ(spawned[0].wearRemainingSeconds, sword.wearRemainingSeconds);
  EXPECT_EQ(spawned[0].itemInstanceId, swordId);

  const auto taken = f.harness.submit(PickupLootIntent{"a", spawned[0].tileX, spawned[0].tileY, spawned[0].lootKey});
  ASSERT_EQ(eventsOf<LootGrantedEvent>(taken).size(), 1u);
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].appliedShardClassIds, sword.appliedShardClassIds);
  EXPECT_EQ(a.inventory[0].wearRemainingSeconds, sword.wearRemainingSeconds);
  EXPECT_EQ(a.inventory[0].itemInstanceId, swordId);
}

// A stored sheet may show a two-handed weapon in both hands, with one id or
// none: it signs in as one weapon, and taking it off gives back one.
TEST_F(FacadeItemsTest, ATwoHandedWeaponStoredInBothHandsSignsInAsOneWeapon) {
  const std::string axeId = ItemInstanceIds::generate();
  for (const bool withIds : {true, false}) {
    wire::Json sheet = wire::Json::parse(R"({"inventory": [], "equipment": {"1": {"itemClassId": 8726},
                                                                             "3": {"itemClassId": 8726}}})");
    if (withIds) {
      // Both hands get the same id, as one weapon shown twice. In the other round the entries
      // carry no id, so only the class and the slots can show that they are one weapon.
      sheet["equipment"]["1"]["itemInstanceId"] = axeId;
      sheet["equipment"]["3"]["itemInstanceId"] = axeId;
    }
    FacadeWorld f;
    HeadlessActor& a = f.harness.world().addActor(ServerSheetCodec::actorFromSheet("a", "Ann", sheet));
    ASSERT_EQ(a.equipment.size(), 1u) << withIds;
    ASSERT_TRUE(a.equipment.contains(kSlotMainHand));
    if (withIds) {
      EXPECT_EQ(a.equipment.at(kSlotMainHand).itemInstanceId, axeId);
    }
    (void)f.harness.submit(UnequipItemIntent{"a", kSlotMainHand});
    (void)f.harness.submit(UnequipItemIntent{"a", kSlotSecondHand});
    // The second unequip finds an empty hand. Had the twin entry survived the sign-in, it would
    // have become a second axe in the bag.
    EXPECT_TRUE(a.equipment.empty());
    ASSERT_EQ(a.inventory.size(), 1u) << withIds;
    EXPECT_EQ(a.inventory[0].itemClassId, kGreatAxe);
  }
}

TEST_F(FacadeItemsTest, LootKeptForAnotherAccountStaysOnTheGround) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  (void)f.harness.world().spawnReservedLoot("acct-b", 1, kRecipe, 5, 5);
  EXPECT_TRUE(f.harness.submit(PickupNearbyLootIntent{"a"}).empty());
  EXPECT_TRUE(f.harness.submit(PullLootIntent{"a"}).empty());
  EXPECT_TRUE(a.inventory.empty());
  // The reserved pile is the only one on the floor, so front is that pile. The second actor is
  // placed one tile away from it in y, which the nearby pickup still reaches.
  const GroundLootSnapshot* kept = f.harness.world().groundLoot.onFloor(1).front();
  HeadlessActor& b = f.add("b", kept->tileX, kept->tileY + 1);
  const auto taken = f.harness.submit(PickupNearbyLootIntent{"b"});
  ASSERT_EQ(eventsOf<LootGrantedEvent>(taken).size(), 1u);
  ASSERT_EQ(b.inventory.size(), 1u);
  EXPECT_EQ(b.inventory[0].boundPlayerName, "acct-b");
}

TEST_F(FacadeItemsTest, SeveralPilesOfOneStackGetThePlannedIds) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  HeadlessDungeonState& w = f.harness.world();
  for (int i = 0; i < 3; ++i) {
    GroundLootSnapshot s;
    s.lootKey = w.nextLootKey();
    s.floorId = 1;
    s.tileX = 5 + i;
    s.tileY = 6;
    s.itemClassId = kOre;
    s.count = 2;
    s.itemInstanceId = ItemInstanceIds::generate();
    w.placeLoot(s);
  }
  const auto grants = eventsOf<LootGrantedEvent>(f.harness.submit(PullLootIntent{"a"}));
  ASSERT_EQ(grants.size(), 3u);
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].count, 6);
  // The three grants merge into one row of 6, so each event must name that row's id and not the id
  // its own pile had. The second and third plans therefore have to take account of the row the
  // first grant makes.
  for (const auto& g : grants) EXPECT_EQ(g.itemInstanceId, a.inventory[0].itemInstanceId);
}

TEST_F(FacadeItemsTest, EquipRefusalsGiveNothingAndSuccessOneChange) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  const std::string plate = ItemInstanceIds::generate();
  a.inventory = {entry(kSword, 1, ItemInstanceIds::generate()),
                 entry(kPlate, 1, plate),
                 entry(kOre, 3),
                 entry(kRing, 1, ItemInstanceIds::generate()),
                 entry(kRing, 1, ItemInstanceIds::generate()),
                 entry(kRing, 1, ItemInstanceIds::generate())};
  struct Case {
    const char* name;
    EquipItemIntent intent;
  };
  // Each intent gives the actor, the bag index, the slot and an optional id. The one with the
  // plate's id is the same request that succeeds below: the id leads to the plate, and what
  // refuses it here is the class the actor still lacks.
  const Case refusals[] = {
      {"a sword in the body slot", {"a", 0, 2, std::nullopt}},
      {"ore anywhere", {"a", 2, kQuickEquipSlot, std::nullopt}},
      {"slot 7 takes nothing", {"a", 0, 7, std::nullopt}},
      {"a slot beyond the eleven", {"a", 0, 11, std::nullopt}},
      {"an index outside the bag", {"a", 9, 1, std::nullopt}},
      {"an id that names another row at the index", {"a", 0, 2, plate}},
      {"heavy armour without a class that wears it", {"a", 1, 2, std::nullopt}},
      {"an unknown actor", {"x", 0, 1, std::nullopt}},
  };
  for (const Case& c : refusals) {
    EXPECT_TRUE(f.harness.submit(c.intent).empty()) << c.name;
  }
  EXPECT_EQ(a.inventory.size(), 6u);
  a.hunterClassId = "swordsman";
  const auto ok = f.harness.submit(EquipItemIntent{"a", 0, 2, plate});
  ASSERT_EQ(ok.size(), 1u) << "the id finds the row away from the index";
  EXPECT_TRUE(ok[0].is<EquipmentChangedEvent>());
  EXPECT_EQ(a.equipment.at(2).itemInstanceId, plate);

  // Quick equip: a free ring slot first, then the two rings in turn.
  ASSERT_EQ(f.harness.submit(EquipItemIntent{"a", 2, kQuickEquipSlot, std::nullopt}).size(), 1u);
  // With the plate worn, index 2 is the first ring. Each equip takes that ring out and the next
  // moves up to index 2, so the same request can be sent again.
  ASSERT_EQ(f.harness.submit(EquipItemIntent{"a", 2, kQuickEquipSlot, std::nullopt}).size(), 1u);
  EXPECT_TRUE(a.equipment.contains(4));
  EXPECT_TRUE(a.equipment.contains(5));
  const std::string left = *a.equipment.at(4).itemInstanceId;
  const std::string right = *a.equipment.at(5).itemInstanceId;
  // Both ring slots are full now, so this swap replaces slot 4 and the next one slot 5. The ring
  // taken off returns to the bag and is the one at index 2 for the fourth request.
  ASSERT_EQ(f.harness.submit(EquipItemIntent{"a", 2, kQuickEquipSlot, std::nullopt}).size(), 1u);
  EXPECT_NE(*a.equipment.at(4).itemInstanceId, left);
  EXPECT_EQ(*a.equipment.at(5).itemInstanceId, right);
  ASSERT_EQ(f.harness.submit(EquipItemIntent{"a", 2, kQuickEquipSlot, std::nullopt}).size(), 1u);
  EXPECT_NE(*a.equipment.at(5).itemInstanceId, right);
  EXPECT_EQ(a.inventory.size() + a.equipment.size(), 6u) << "swaps never lose an item";
}

TEST_F(FacadeItemsTest, TwoHandedWeaponsClearTheOtherHandAndUnequipNeedsRoom) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  a.equipment[1] = entry(kSword, 1, ItemInstanceIds::generate());
  a.equipment[3] = entry(kSheetSword, 1, ItemInstanceIds::generate());
  a.inventory = {entry(kGreatAxe, 1, ItemInstanceIds::generate())};
  // The axe leaves the bag and both hand weapons enter it, 1 - 1 + 2 = 2 rows, so this swap ends
  // with one row more than it began.
  ASSERT_EQ(f.harness.submit(EquipItemIntent{"a", 0, kQuickEquipSlot, std::nullopt}).size(), 1u);
  EXPECT_EQ(a.equipment.at(1).itemClassId, kGreatAxe);
  EXPECT_FALSE(a.equipment.contains(3));
  EXPECT_EQ(a.inventory.size(), 2u);

  // 2 + 23 = 25 rows, the bag's size without an upgrade. Removing one trinket makes room for the
  // axe, which fills the bag again.
  for (int i = 0; i < 23; ++i) a.inventory.push_back(entry(kTrinket));
  EXPECT_TRUE(f.harness.submit(UnequipItemIntent{"a", 1}).empty()) << "a full bag leaves the item worn";
  EXPECT_TRUE(a.equipment.contains(1));
  a.inventory.pop_back();
  EXPECT_EQ(f.harness.submit(UnequipItemIntent{"a", 1}).size(), 1u);
  EXPECT_FALSE(a.equipment.contains(1));

  // Moving a row onto itself changes nothing and gives no event. The bag holds 25 rows, so 25 is
  // out of range and 24, used below, is the last valid index.
  EXPECT_TRUE(f.harness.submit(ReorderInventoryIntent{"a", 0, 0}).empty());
  EXPECT_TRUE(f.harness.submit(ReorderInventoryIntent{"a", 0, 25}).empty());
  const std::int64_t first = a.inventory[0].itemClassId;
  EXPECT_EQ(f.harness.submit(ReorderInventoryIntent{"a", 0, 24}).size(), 1u);
  EXPECT_EQ(a.inventory[24].itemClassId, first);
}

TEST_F(FacadeItemsTest, HotbarAndLootFilterAreStoredSanitised) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  // The mana draught is offered for both potion keys, but only the mana key may keep it. The short
  // bar is padded to ten slots, and the refused 2150 leaves its slot empty.
  SetHotbarIntent bar{"a", {9002, 2150, 288}, kManaDraught, kManaDraught, true};
  const auto events = eventsOf<HotbarUpdatedEvent>(f.harness.submit(bar));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(a.hotbarItemIds, (HotbarSlots{9002, {}, 288, {}, {}, {}, {}, {}, {}, {}}));
  EXPECT_EQ(a.hotbarHealthPotionItemId, std::nullopt);
  EXPECT_EQ(a.hotbarManaPotionItemId, kManaDraught);
  LootFilterConfig filter;
  filter.minGroup = 40;
  // Storing the filter gives no event even when it works, so the actor's own copy shows the
  // result: a minimum group of 40 is held down to 10.
  EXPECT_TRUE(f.harness.submit(SetLootFilterIntent{"a", filter}).empty());
  EXPECT_EQ(a.lootFilter.minGroup, 10);
}

}  // namespace
}  // namespace quill::sim::testing
