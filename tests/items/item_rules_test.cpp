/*
 * Checks the item rules one by one: loot filtering, gear slots and armor classes, crystal sockets,
 * turning coin rows into gold, moving loot out of instance floors, and applying item events to a
 * world. Most tests call a rule directly on an ItemWorld, then check both the returned events and
 * the changed actor. The applier tests go the other way: they build an event by hand, apply it,
 * and look at what the actor holds. Tests on ItemRulesTest have the small catalog loaded; the
 * currency sweep runs without it.
 */
#include <gtest/gtest.h>

#include "item_fixture.h"
#include "sim/items/currency_sweep.h"
#include "sim/items/equip_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/items/ground_loot_relocation.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/loot_filter_rules.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"

namespace quill::sim::testing {
namespace {

using ItemRulesTest = ItemCatalogTest;

// Builds a pile with just the fields the filter cases vary. isCurrency, the key and the place keep
// their defaults, so a test that places the pile in a world has to fill those in itself.
GroundLootSnapshot item(std::int64_t classId, std::int64_t tier = 0, std::optional<std::string> element = {}) {
  GroundLootSnapshot s;
  s.itemClassId = classId;
  s.materialTier = tier;
  s.attackElement = std::move(element);
  return s;
}

// Each filter differs from the default in one setting, so a failing row points at one rule. Both
// minimums are inclusive: the sword of group 3 passes a minimum of 3 and the robe of group 2 does
// not, and tier 2 passes a minimum of 2 while tier 1 does not.
TEST_F(ItemRulesTest, LootFilterDecidesPileByPile) {
  LootFilterConfig all;
  GroundLootSnapshot gold;
  gold.itemClassId = 2151;
  // The gold pile carries the currency mark itself, set by hand next to its class.
  gold.isCurrency = true;
  struct Case {
    const char* name;
    GroundLootSnapshot pile;
    LootFilterConfig filter;
    // Item class ids of the recipes the player already knows. The same recipe pile is refused when
    // this holds its class and taken when it is empty.
    std::set<std::int64_t> known;
    bool passes;
  };
  LootFilterConfig noGold = all, noUniques = all, noConsumables = all, group3 = all, tier2 = all, noFire = all,
                   skipKnown = all;
  noGold.pickGold = false;
  noUniques.pickUniques = false;
  noConsumables.pickConsumables = false;
  group3.minGroup = 3;
  tier2.minMaterialTier = 2;
  // The exclusion is written after sanitizing, so the list the rule receives is exactly the one
  // given here.
  noFire = noFire.sanitized();
  noFire.excludedWandElements = {"fire"};
  skipKnown.skipKnownRecipes = true;
  // Class 4242 has no row in the catalog and still passes with consumables refused. The refused
  // consumables include arrows, whose kind is ammo, as well as draughts.
  const Case cases[] = {
      {"gold by default", gold, all, {}, true},
      {"gold refused", gold, noGold, {}, false},
      {"unknown class always", item(4242), noConsumables, {}, true},
      {"unique refused", item(kUniqueNecklace), noUniques, {}, false},
      {"potions refused", item(kHealthDraught), noConsumables, {}, false},
      {"arrows refused", item(kArrows), noConsumables, {}, false},
      {"a group below the minimum", item(kRobe), group3, {}, false},
      {"a group at the minimum", item(kSword), group3, {}, true},
      {"a weapon below the tier", item(kSword, 1), tier2, {}, false},
      {"a weapon at the tier", item(kSword, 2), tier2, {}, true},
      {"a fire wand excluded", item(kWand, 0, "fire"), noFire, {}, false},
      {"an ice wand kept", item(kWand, 0, "ice"), noFire, {}, true},
      {"a known recipe skipped", item(kRecipe), skipKnown, {kRecipe}, false},
      {"an unknown recipe taken", item(kRecipe), skipKnown, {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LootFilterRules::passes(c.pile, c.filter, c.known), c.passes) << c.name;
}

// Slots run from 0 to 10, so 11 accepts nothing here and is also the first number a saved slot
// cannot keep.
TEST_F(ItemRulesTest, SlotsKindsArmourAndSavedSlots) {
  EXPECT_TRUE(GearSlots::acceptsKind(0, ItemKind::necklace));
  EXPECT_TRUE(GearSlots::acceptsKind(3, ItemKind::weapon));
  EXPECT_FALSE(GearSlots::acceptsKind(7, ItemKind::ring));
  EXPECT_FALSE(GearSlots::acceptsKind(11, ItemKind::boots));
  // The second argument picks how a saved number is read. With 0 it is translated: 9 becomes 6, 11
  // becomes 7, and 1 has no slot to go to. With 1, slot 10 stays 10 and 11 is dropped.
  EXPECT_EQ(GearSlots::resolveSavedSlot(9, 0), 6);
  EXPECT_EQ(GearSlots::resolveSavedSlot(11, 0), 7);
  EXPECT_EQ(GearSlots::resolveSavedSlot(1, 0), std::nullopt);
  EXPECT_EQ(GearSlots::resolveSavedSlot(10, 1), 10);
  EXPECT_EQ(GearSlots::resolveSavedSlot(11, 1), std::nullopt);
  // An actor without a class is treated like a mage and prefers light armor, so the lookup has an
  // answer even then.
  EXPECT_EQ(ArmorEligibility::preferredSubclass(std::nullopt), ArmorSubclass::light);
  EXPECT_EQ(ArmorEligibility::preferredSubclass(std::string("archer")), ArmorSubclass::armor);
  EXPECT_EQ(ArmorEligibility::preferredSubclass(std::string("axeman")), ArmorSubclass::heavy);
  EXPECT_EQ(ArmorEligibility::preferredSubclass(std::string("fireMage")), ArmorSubclass::light);
  EXPECT_EQ(itemCategoryForClass(kArrows), ItemCategory::weapons);
  EXPECT_EQ(itemCategoryForClass(kRing), ItemCategory::armor);
  EXPECT_EQ(itemCategoryForClass(kHealthDraught), ItemCategory::consumables);
  // The catalog gives both the recipe and the ore the kind generic. The recipe still counts as a
  // consumable and the ore as a material, so the category does not follow from the kind alone.
  EXPECT_EQ(itemCategoryForClass(kRecipe), ItemCategory::consumables);
  EXPECT_EQ(itemCategoryForClass(kOre), ItemCategory::materials);
}

// A mage wears light armor, so the heavy plate in slot 2 goes to the empty bag while the sword in
// slot 1 stays. The rule changes the actor itself and returns one event that tells of it.
TEST_F(ItemRulesTest, StripIneligibleArmorMovesOnlyWhatTheClassCannotWear) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  a.hunterClassId = "fireMage";
  a.equipment[2] = entry(kPlate, 1, ItemInstanceIds::generate());
  a.equipment[1] = entry(kSword, 1, ItemInstanceIds::generate());
  const auto events = EquipAuthority::stripIneligibleArmor(w.world(), a);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].is<EquipmentChangedEvent>());
  EXPECT_FALSE(a.equipment.contains(2));
  EXPECT_TRUE(a.equipment.contains(1));
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].itemClassId, kPlate);
  // The robe is light, so a second call finds nothing to take off and returns no events. A caller
  // can run the rule again without sending needless changes.
  a.equipment[2] = entry(kRobe, 1, ItemInstanceIds::generate());
  EXPECT_TRUE(EquipAuthority::stripIneligibleArmor(w.world(), a).empty());
}

// A full bag takes nothing more: the piece taken off lies at the wearer's
// feet, whole, for it to pick up once it has made room.
TEST_F(ItemRulesTest, ArmourStrippedFromAFullBagsWearerLiesAtItsFeet) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  a.hunterClassId = "fireMage";
  // Capacity is counted in rows, not pieces. The swords have no stack size in the catalog and are
  // pushed as separate rows, so each one uses up a place.
  while (static_cast<std::int64_t>(a.inventory.size()) < w.world().bagCapacity(a)) {
    a.inventory.push_back(entry(kSword, 1, ItemInstanceIds::generate()));
  }
  const std::size_t full = a.inventory.size();
  HeadlessInventoryEntry plate = entry(kPlate, 1, ItemInstanceIds::generate());
  // A level other than the default shows that the piece on the floor is the one that was worn, not
  // a fresh item of the same class. The instance id is compared for the same reason.
  plate.enhanceLevel = 3;
  a.equipment[2] = plate;
  const auto events = EquipAuthority::stripIneligibleArmor(w.world(), a);
  EXPECT_FALSE(a.equipment.contains(2));
  EXPECT_EQ(a.inventory.size(), full) << "the bag is not filled past its capacity";
  const auto piles = w.world().lootOnFloor(1);
  ASSERT_EQ(piles.size(), 1u);
  EXPECT_EQ(piles[0]->itemClassId, kPlate);
  EXPECT_EQ(piles[0]->enhanceLevel, 3);
  EXPECT_EQ(piles[0]->itemInstanceId, plate.itemInstanceId);
  // The larger of the two axis distances is at most 1, so the wearer's own tile and its eight
  // neighbours all count as beside it.
  EXPECT_LE(std::max(std::abs(piles[0]->tileX - a.tileX()), std::abs(piles[0]->tileY - a.tileY())), 1)
      << "beside the wearer";
  // The order is part of the contract: the pile appears first, then the gear changes. With room in
  // the bag there is no pile and only the second event is sent.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].is<GroundLootSpawnedEvent>());
  EXPECT_TRUE(events[1].is<EquipmentChangedEvent>());
}

// The intents name the actor, the slot moved from and the slot moved to. Refusals return no
// events, and they run first, while the ring is still in slot 4, so that the later move from 4 to
// 5 also shows that they changed nothing.
TEST_F(ItemRulesTest, MovingEquipmentChecksBothSlots) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  a.equipment[4] = entry(kRing, 1, ItemInstanceIds::generate());
  a.equipment[1] = entry(kSword, 1, ItemInstanceIds::generate());
  // The three refusals are a ring into the weapon slot that the sword holds, a move onto the same
  // slot, and a move out of an empty slot.
  EXPECT_TRUE(EquipAuthority::applyMoveEquipment(w.world(), {"a", 4, 1}).empty());
  EXPECT_TRUE(EquipAuthority::applyMoveEquipment(w.world(), {"a", 4, 4}).empty());
  EXPECT_TRUE(EquipAuthority::applyMoveEquipment(w.world(), {"a", 8, 5}).empty());
  EXPECT_EQ(EquipAuthority::applyMoveEquipment(w.world(), {"a", 4, 5}).size(), 1u);
  EXPECT_TRUE(a.equipment.contains(5));
  EXPECT_FALSE(a.equipment.contains(4));
  // Slot 3 also accepts weapons, so the sword may change sides.
  EXPECT_EQ(EquipAuthority::applyMoveEquipment(w.world(), {"a", 1, 3}).size(), 1u);
}

// The arguments of rejectionFor are the crystal, the crystals already in the item, and the item's
// class. The two-handed axe has two sockets and the sword one, so a single crystal fills the sword
// but leaves room in the axe.
TEST_F(ItemRulesTest, CrystalSocketsByKindSlotsAndMarkers) {
  EXPECT_EQ(CrystalSlotRules::slotCountFor(kGreatAxe), 2);
  EXPECT_EQ(CrystalSlotRules::slotCountFor(kSword), 1);
  // Class 400 is the sword itself offered as a crystal. Class 9600 is taken as a crystal although
  // kTestItems has no row for it.
  EXPECT_EQ(CrystalSlotRules::rejectionFor(400, {}, kSword), "not_a_crystal");
  EXPECT_EQ(CrystalSlotRules::rejectionFor(9600, {}, kOre), "not_socketable");
  EXPECT_EQ(CrystalSlotRules::rejectionFor(9600, {9601}, kSword), "slots_full");
  EXPECT_TRUE(CrystalSlotRules::canSocket(9600, {9601}, kGreatAxe));
  EXPECT_EQ(CrystalSlotRules::rejectionFor(9600, {}, kRing), "not_socketable");
  // Two crystals are already listed, yet the answer is about the kind of item and not about full
  // slots.
  EXPECT_EQ(CrystalSlotRules::rejectionFor(9600, {9601, 9599}, kUniqueNecklace), "not_socketable");
}

// The lists are parallel and may be shorter than itemIds. Class 500 has neither a count nor a
// level, so it reads as count 1 and level 0. The coins add up as 30 at 1, 2 at 100 and 1 at 10000,
// which gives 10230.
TEST(CurrencySweepTest, CoinRowsBecomeGoldAndOtherRowsKeepTheirValues) {
  LegacyInventoryRows rows;
  rows.itemIds = {2150, 400, 2154, 2158, 500};
  rows.counts = {30, 1, 2, 1};
  rows.enhancementLevels = {0, 3};
  rows.attackElements = {std::nullopt, std::string("ice")};
  const CurrencySweep swept = sweepCurrencyFromInventoryRows(rows);
  EXPECT_EQ(swept.gold, 30 + 200 + 10'000);
  EXPECT_EQ(swept.rows.itemIds, (std::vector<std::int64_t>{400, 500}));
  // The remaining rows close up, and each keeps the values from its old index: class 400 stood at
  // index 1 and brings level 3 and "ice" with it.
  EXPECT_EQ(swept.rows.counts, (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(swept.rows.enhancementLevels, (std::vector<std::int64_t>{3, 0}));
  EXPECT_EQ(swept.rows.attackElements[0], "ice");
  // No wear was given at all, so both rows read as -1.
  EXPECT_EQ(swept.rows.wearSeconds, (std::vector<double>{-1, -1}));
  // On the hotbar a coin becomes an empty place instead of being removed, so the other entries
  // keep their positions.
  EXPECT_EQ(sweepCurrencyFromHotbar({9001, 2151, std::nullopt, 2159, 288}),
            (std::vector<std::optional<std::int64_t>>{9001, std::nullopt, std::nullopt, std::nullopt, 288}));
}

TEST_F(ItemRulesTest, InstanceLootMovesToTheCityWithItsKeys) {
  ItemWorld w;
  w.t.addFloor(-1234, kOpenRoom);
  w.t.addFloor(-55, kOpenRoom);
  HeadlessDungeonState& world = w.world();
  // The piles get the keys L1, L2 and L3 in this order and all lie on tile 3, 3 of their floors.
  // The expectations below name them by those keys.
  for (const std::int64_t floor : {-1234, -55, -1234}) {
    GroundLootSnapshot s = item(kOre);
    s.lootKey = world.nextLootKey();
    s.floorId = floor;
    s.tileX = 3;
    s.tileY = 3;
    s.itemInstanceId = ItemInstanceIds::generate();
    world.placeLoot(s);
  }
  const auto events = GroundLootRelocationAuthority::relocateEphemeralInstanceLootToCity(world, 1, 8, 8, {-1234, -55});
  const auto moved = eventsOf<GroundLootRelocatedEvent>(events);
  ASSERT_EQ(moved.size(), 2u) << "floor -55 is no temporary instance floor";
  EXPECT_EQ(moved[0].lootKey, "L1");
  EXPECT_EQ(moved[1].lootKey, "L3");
  EXPECT_EQ(world.lootByKey("L1")->floorId, 1);
  // Each tile is folded into one number, such as 8, 9 into 809. Rows stay below 100 on this floor,
  // so different numbers mean different tiles: the piles are spread out instead of stacked on the
  // target.
  EXPECT_NE(moved[0].tileX * 100 + moved[0].tileY, moved[1].tileX * 100 + moved[1].tileY);
  EXPECT_EQ(world.lootByKey("L2")->floorId, -55);
  // A peer's world applies the event and keeps what the event does not carry.
  ItemWorld peer;
  peer.t.addFloor(-1234, kOpenRoom);
  GroundLootSnapshot copy = *world.lootByKey("L1");
  // Starts from the pile after its move and puts it back on its old floor and tile, as a peer
  // would still have it. The event then has something to move.
  copy.floorId = -1234;
  copy.tileX = copy.tileY = 3;
  copy.placedAtSimSeconds = 7;
  peer.world().placeLoot(copy);
  HeadlessEventApplier(peer.world()).apply(SimEvent(moved[0]));
  const GroundLootSnapshot* there = peer.world().lootByKey("L1");
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->floorId, 1);
  EXPECT_EQ(there->itemInstanceId, copy.itemInstanceId);
  EXPECT_EQ(peer.world().groundLoot.at(-1234, 3, 3).size(), 0u) << "the old tile index forgets it";
}

// Slot 6 holds 10 arrows. A grant of 15 arrows fits the stack of 100 and makes 25 there, leaving
// the bag empty. The same grant in bolts does not match the slot, so it becomes a bag row of 15.
TEST_F(ItemRulesTest, ApplierOffersAmmunitionToTheSlotFirstAndReplacesGearFromSnapshots) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  a.equipment[6] = entry(kArrows, 10, ItemInstanceIds::generate());
  HeadlessEventApplier applier(w.world());
  LootGrantedEvent arrows;
  arrows.actorId = "a";
  arrows.itemClassId = kArrows;
  arrows.count = 15;
  applier.apply(SimEvent(arrows));
  EXPECT_EQ(a.equipment.at(6).count, 25);
  EXPECT_TRUE(a.inventory.empty());
  arrows.itemClassId = kBolts;
  applier.apply(SimEvent(arrows));
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].count, 15);
  EquipmentChangedEvent changed;
  changed.actorId = "a";
  // The snapshot's values are given by position: instance id, class, count 1, then enhance level
  // 2. A new field in the middle of the type would shift them.
  changed.inventory = {InventoryEntrySnapshot{
      ItemInstanceIds::generate(), kSword, 1, 2, 0, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt}};
  changed.equipment.insert_or_assign(8, InventoryEntrySnapshot{});
  applier.apply(SimEvent(changed));
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].enhanceLevel, 2);
  // The event replaces bag and gear as a whole. The bolts and the arrows in slot 6 are gone
  // because it does not name them, and just slot 8 is left.
  EXPECT_EQ(a.equipment.size(), 1u);
  EXPECT_TRUE(a.equipment.contains(8));
}

// A replaced gear names only the eleven slots: an item under any other slot
// number would be counted as worn while no slot holds it.
TEST_F(ItemRulesTest, ApplierKeepsOnlyTheGearSlotsOfAnEquipmentChange) {
  ItemWorld w;
  HeadlessActor& a = w.add("a", 5, 5);
  HeadlessEventApplier applier(w.world());
  const auto sword = [](std::int64_t enhance) {
    return InventoryEntrySnapshot{ItemInstanceIds::generate(), kSword, 1, enhance, 0, std::nullopt, std::nullopt, {},
                                  std::nullopt, std::nullopt};
  };
  EquipmentChangedEvent changed;
  changed.actorId = "a";
  // The numbers lie on both sides of the bounds: -1 and 11 are just outside, 0 and 10 are the
  // first and last slot, and 64 is far out. Just 0 and 10 survive, and the bad ones are skipped
  // without refusing the whole event.
  for (const std::int64_t slot : {-1, 0, 10, 11, 64}) changed.equipment.insert_or_assign(slot, sword(slot < 0 ? 1 : 2));
  applier.apply(SimEvent(changed));
  std::vector<std::int64_t> slots;
  for (const auto& [slot, row] : a.equipment) slots.push_back(slot);
  EXPECT_EQ(slots, (std::vector<std::int64_t>{0, 10}));
}

// A refused Quill Coin purchase tells the balance the account holds; a
// refusal in gold, or one without a usable balance, leaves the coins alone.
TEST_F(ItemRulesTest, ApplierTakesTheQuillCoinBalanceOfARefusedPurchase) {
  struct Case {
    std::optional<std::string> currencyId;
    std::optional<std::int64_t> currencyAfter;
    std::int64_t coinsAfter;
  };
  // Each case gets a new world with 90 coins, so no balance carries over. A balance of 0 is real
  // and is taken, while -5 or an absent one leaves the 90.
  for (const Case& c : {Case{"quillCoins", 40, 40}, Case{"quillCoins", 0, 0}, Case{"quillCoins", -5, 90},
                        Case{"quillCoins", std::nullopt, 90}, Case{"gold", 40, 90}, Case{std::nullopt, 40, 90}}) {
    ItemWorld w;
    HeadlessActor& a = w.add("a", 5, 5);
    a.quillCoins = 90;
    ShopPurchaseRejectedEvent refused;
    refused.actorId = "a";
    refused.reason = "account_state_conflict";
    refused.currencyId = c.currencyId;
    refused.currencyAfter = c.currencyAfter;
    HeadlessEventApplier(w.world()).apply(SimEvent(refused));
    EXPECT_EQ(a.quillCoins, c.coinsAfter) << c.currencyId.value_or("none") << " " << c.currencyAfter.value_or(-1);
  }
}

}  // namespace
}  // namespace quill::sim::testing
