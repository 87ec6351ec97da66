/*
 * Checks the rules that decide which bag row an item lands in, which instance id it carries and
 * what potions, ammunition, backpacks and hotbars allow. The bag tests build plain rows with entry
 * and call the rule functions on them directly, with no running world. The grant tests share one
 * path: a plan names the id first, the grant then takes that id and changes the bag, and the two
 * must agree.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "item_fixture.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"

namespace quill::sim::testing {
namespace {

TEST(ItemInstanceIdsTest, GeneratedIdsHaveTheFormAndDoNotRepeat) {
  const std::regex form("^itm_[0-9a-f]{32}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = ItemInstanceIds::generate();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_TRUE(ItemInstanceIds::isValid(id));
    EXPECT_TRUE(seen.insert(id).second);
  }
  // Each string breaks the form in its own way: empty, a bare prefix, upper-case hex digits, 31
  // digits, another prefix and 33 digits.
  for (const char* bad : {"", "itm_", "itm_0123456789abcdef0123456789ABCDEF", "itm_0123456789abcdef0123456789abcde",
                          "xtm_0123456789abcdef0123456789abcdef", "itm_0123456789abcdef0123456789abcdef0"}) {
    EXPECT_FALSE(ItemInstanceIds::isValid(bad)) << bad;
  }
  EXPECT_FALSE(ItemInstanceIds::hasValid(std::nullopt));
}

TEST(ItemInstanceIdsTest, AllocatorKeepsFirstValidIdsAndReplacesRepeatsAndJunk) {
  const std::string a = ItemInstanceIds::generate();
  ItemInstanceIdAllocator ids;
  EXPECT_EQ(ids.claim(a), a);
  EXPECT_FALSE(ids.changed());
  // The allocator remembers the ids it has handed out, so a second claim of the same valid id gets
  // a new one. changed() was false after the first claim and turns true here, which tells a caller
  // that an id was replaced.
  const std::string again = ids.claim(a);
  EXPECT_NE(again, a);
  EXPECT_TRUE(ItemInstanceIds::isValid(again));
  EXPECT_TRUE(ids.changed());
  EXPECT_TRUE(ItemInstanceIds::isValid(ids.claim(std::string("itm_nope"))));
  EXPECT_TRUE(ItemInstanceIds::isValid(ids.claim(std::nullopt)));

  std::vector<HeadlessInventoryEntry> rows = {entry(kSword, 1, a), entry(kSword, 1, a), entry(kOre, 3)};
  EXPECT_TRUE(backfillItemInstanceIds(rows));
  EXPECT_EQ(rows[0].itemInstanceId, a);
  EXPECT_NE(rows[1].itemInstanceId, a);
  EXPECT_TRUE(ItemInstanceIds::hasValid(rows[2].itemInstanceId));
  // The second pass finds three valid, distinct ids and reports no change, so a repeated backfill
  // leaves the rows alone.
  EXPECT_FALSE(backfillItemInstanceIds(rows));
}

TEST_F(ItemCatalogTest, StackingFollowsKindStackSizeAndUniqueness) {
  const std::pair<std::int64_t, bool> cases[] = {
      {kHealthDraught, true}, {kArrows, true}, {kOre, true},
      {9600, true},           {9617, true},    {kTrinket, false},
      {kSword, false},        {kRing, false},  {kUniqueNecklace, false},
      {12345, false},
  };
  for (const auto& [id, stacks] : cases) EXPECT_EQ(headlessStackableItem(id), stacks) << id;
  EXPECT_FALSE(isStackableMaterial(9600));
  EXPECT_TRUE(isStackableMaterial(kOre));
}

TEST_F(ItemCatalogTest, PotionCarryKindsAndTheCapOfAHundred) {
  EXPECT_EQ(InventoryPotionPolicy::carryKindFor(kHealthDraught), PotionCarryKind::health);
  EXPECT_EQ(InventoryPotionPolicy::carryKindFor(kManaDraught), PotionCarryKind::mana);
  EXPECT_EQ(InventoryPotionPolicy::carryKindFor(kMixedDraught), std::nullopt);
  EXPECT_EQ(InventoryPotionPolicy::carryKindFor(kSword), std::nullopt);
  // The two rows add up to exactly 100, so one more health draught is refused. Mana is counted
  // apart, so 100 mana draughts still fit, and a quantity of zero passes even with a full budget.
  const std::vector<HeadlessInventoryEntry> bag = {entry(kHealthDraught, 60), entry(kHealthDraught, 40)};
  EXPECT_EQ(InventoryPotionPolicy::carriedCount(bag, PotionCarryKind::health), 100);
  EXPECT_FALSE(InventoryPotionPolicy::canAddToInventory(1, bag, kHealthDraught));
  EXPECT_TRUE(InventoryPotionPolicy::canAddToInventory(100, bag, kManaDraught));
  EXPECT_TRUE(InventoryPotionPolicy::canAddToInventory(0, bag, kHealthDraught));
  // Lines of the same kind are summed before the check: 60 or 41 would fit alone, but together
  // they make 101.
  EXPECT_FALSE(InventoryPotionPolicy::canGrantQuantities({}, {{kManaDraught, 60}, {kManaDraught, 41}}));
  EXPECT_TRUE(InventoryPotionPolicy::canGrantQuantities(bag, {}));
  // Health takes 80, then only 20 of the next 30, and the row of 5 finds no budget left. The mana
  // row of 0 goes too, and 130 is cut to 100. The sword has no carry kind, so it passes through
  // and keeps its place.
  const auto trimmed = InventoryPotionPolicy::trimInventoryToCaps(
      {entry(kHealthDraught, 80), entry(kManaDraught, 0), entry(kSword), entry(kHealthDraught, 30),
       entry(kHealthDraught, 5), entry(kManaDraught, 130)});
  // The budget is per kind and in bag order; a row left with none goes.
  ASSERT_EQ(trimmed.size(), 4u);
  EXPECT_EQ(trimmed[0].count, 80);
  EXPECT_EQ(trimmed[1].itemClassId, kSword);
  EXPECT_EQ(trimmed[2].count, 20);
  EXPECT_EQ(trimmed[3].itemClassId, kManaDraught);
  EXPECT_EQ(trimmed[3].count, 100);
}

TEST_F(ItemCatalogTest, BagGrantStacksOrAppendsOneRowAUnit) {
  std::vector<HeadlessInventoryEntry> bag = {entry(kOre, 5)};  // a row without an id
  const std::string preferred = ItemInstanceIds::generate();
  applyBagItemGrant(bag, 7, &headlessStackableItem, kOre, {.itemInstanceId = preferred});
  ASSERT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag[0].count, 12);
  EXPECT_EQ(bag[0].itemInstanceId, preferred);

  const std::string swordId = ItemInstanceIds::generate();
  // Swords do not stack, so 3 units become 3 rows of one. Only the first can carry the preferred
  // id; the others get ids of their own, while the enhance level goes to all three.
  applyBagItemGrant(bag, 3, &headlessStackableItem, kSheetSword, {.itemInstanceId = swordId, .enhanceLevel = 2});
  ASSERT_EQ(bag.size(), 4u);
  EXPECT_EQ(bag[1].itemInstanceId, swordId);
  EXPECT_NE(bag[2].itemInstanceId, swordId);
  EXPECT_NE(bag[2].itemInstanceId, bag[3].itemInstanceId);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(bag[i].count, 1);
    EXPECT_EQ(bag[i].enhanceLevel, 2);
    EXPECT_EQ(bag[i].materialTier, 2) << "group 5 forges at gear group 3, tier index 2";
  }
  for (const std::int64_t bad : {0, -3}) {
    applyBagItemGrant(bag, bad, &headlessStackableItem, kOre);
    applyBagItemGrant(bag, 1, &headlessStackableItem, bad);
  }
  EXPECT_EQ(bag.size(), 4u);
  applyBagItemGrant(bag, 101, &headlessStackableItem, kHealthDraught);
  EXPECT_EQ(bag.size(), 4u) << "past the potion cap nothing is granted";
}

// An id the bag already holds never names a second row: the grant and its
// plan both give the newcomer an id of its own, and agree on it.
TEST_F(ItemCatalogTest, ABagGrantNeverRepeatsAnIdTheBagHolds) {
  const std::string taken = ItemInstanceIds::generate();
  struct Case {
    const char* what;
    std::int64_t classId;
    std::vector<HeadlessInventoryEntry> bag;
  };
  // The cases reach the id choice by three ways: a unit that never stacks, a stackable class with
  // no row yet, and an existing stack that lacks an id. In each, another row already holds the id
  // asked for.
  const Case cases[] = {
      {"a unit beside the row holding the id", kSword, {entry(kOre, 5, taken)}},
      {"a new stack beside it", kHealthDraught, {entry(kSword, 1, taken)}},
      {"a stack without an id of its own", kOre, {entry(kSword, 1, taken), entry(kOre, 2)}},
  };
  for (const Case& c : cases) {
    std::vector<HeadlessInventoryEntry> bag = c.bag;
    const std::string planned = planBagGrantInstanceId(bag, &headlessStackableItem, c.classId, taken);
    EXPECT_NE(planned, taken) << c.what;
    // The planned id goes in as the preferred one. It is valid and unused in the bag, so the grant
    // can keep it.
    applyBagItemGrant(bag, 1, &headlessStackableItem, c.classId, {.itemInstanceId = planned});
    std::set<std::string> ids;
    for (const HeadlessInventoryEntry& e : bag) {
      ASSERT_TRUE(ItemInstanceIds::hasValid(e.itemInstanceId)) << c.what;
      EXPECT_TRUE(ids.insert(*e.itemInstanceId).second) << c.what << ": " << *e.itemInstanceId << " twice";
    }
    EXPECT_TRUE(ids.contains(planned)) << c.what << ": the grant gave the planned id";
    // Given the used id itself, the grant still takes a new one.
    std::vector<HeadlessInventoryEntry> direct = c.bag;
    applyBagItemGrant(direct, 1, &headlessStackableItem, c.classId, {.itemInstanceId = taken});
    std::set<std::string> directIds;
    for (const HeadlessInventoryEntry& e : direct) {
      ASSERT_TRUE(ItemInstanceIds::hasValid(e.itemInstanceId)) << c.what << " (direct)";
      EXPECT_TRUE(directIds.insert(*e.itemInstanceId).second) << c.what << " (direct)";
    }
  }
}

TEST_F(ItemCatalogTest, BoundClassesTakeTheOwnersKeyAndWandsRollAnElement) {
  std::vector<HeadlessInventoryEntry> bag;
  SeededRandom random(3);
  // The owner's key is passed for both the recipe and the sword, but only the recipe is of a class
  // that binds, so the sword row stays without an owner.
  applyBagItemGrant(bag, 1, &headlessStackableItem, kRecipe, {.bindUniqueTo = "acct-a"});
  applyBagItemGrant(bag, 1, &headlessStackableItem, kSword, {.bindUniqueTo = "acct-a"});
  applyBagItemGrant(bag, 1, &headlessStackableItem, kWand, {.random = &random});
  ASSERT_EQ(bag.size(), 3u);
  EXPECT_EQ(bag[0].boundPlayerName, "acct-a");
  EXPECT_EQ(bag[1].boundPlayerName, std::nullopt);
  ASSERT_TRUE(bag[2].attackElement);
  EXPECT_NE(*bag[2].attackElement, "physical");
  EXPECT_TRUE(SimWandInfusion::rollsOnCreate(kWand));
  EXPECT_FALSE(SimWandInfusion::rollsOnCreate(kSword));
  EXPECT_EQ(SimWandInfusion::resolveElement(kWand, nullptr, std::string("ice")), "ice");
  EXPECT_EQ(SimWandInfusion::resolveElement(kWand, nullptr, std::string("physical")), std::nullopt);
}

// The id a plan names is the id the grant then gives, for every case of the plan.
TEST_F(ItemCatalogTest, PlannedInstanceIdIsTheIdTheGrantGives) {
  const std::string stackId = ItemInstanceIds::generate();
  const std::string preferred = ItemInstanceIds::generate();
  struct Case {
    const char* name;
    std::vector<HeadlessInventoryEntry> bag;
    std::int64_t classId;
    std::optional<std::string> preferred;
  };
  const Case cases[] = {
      {"stack with its own id", {entry(kOre, 2, stackId)}, kOre, preferred},
      {"stack without a valid id takes the preferred", {entry(kOre, 2, "junk")}, kOre, preferred},
      {"stack without a valid id and no preferred", {entry(kOre, 2)}, kOre, std::nullopt},
      {"new stack takes the preferred", {}, kOre, preferred},
      {"non-stackable takes the preferred", {entry(kSword, 1, stackId)}, kSword, preferred},
      {"preferred already used in the bag", {entry(kSword, 1, preferred)}, kSword, preferred},
      {"invalid preferred", {}, kSword, std::string("itm_xyz")},
  };
  for (const Case& c : cases) {
    std::vector<HeadlessInventoryEntry> bag = c.bag;
    const std::string planned = planBagGrantInstanceId(bag, &headlessStackableItem, c.classId, c.preferred);
    applyBagItemGrant(bag, 1, &headlessStackableItem, c.classId, {.itemInstanceId = planned});
    bool found = false;
    for (const HeadlessInventoryEntry& e : bag)
      found = found || (e.itemClassId == c.classId && e.itemInstanceId == planned);
    EXPECT_TRUE(found) << c.name;
    EXPECT_TRUE(ItemInstanceIds::isValid(planned)) << c.name;
    if (std::string(c.name) == "preferred already used in the bag") {
      EXPECT_NE(planned, preferred);
    }
  }
}

TEST_F(ItemCatalogTest, AmmunitionGoesToTheAmmoSlotWhenItMayHoldIt) {
  // The first argument is the class now in the ammunition slot. An empty slot or the same class
  // accepts the arrows, bolts in the slot do not, and a sword is not ammunition.
  EXPECT_TRUE(ammoGrantGoesToAmmoSlot(std::nullopt, kArrows));
  EXPECT_TRUE(ammoGrantGoesToAmmoSlot(kArrows, kArrows));
  EXPECT_FALSE(ammoGrantGoesToAmmoSlot(kBolts, kArrows));
  EXPECT_FALSE(ammoGrantGoesToAmmoSlot(std::nullopt, kSword));
  std::map<std::int64_t, HeadlessInventoryEntry> worn;
  // The first grant creates the worn stack and the second joins it, 20 + 5 = 25. Bolts are then
  // refused because the slot holds arrows.
  EXPECT_TRUE(applyAmmoSlotGrant(worn, 20, kArrows, std::nullopt));
  EXPECT_TRUE(applyAmmoSlotGrant(worn, 5, kArrows, std::nullopt));
  EXPECT_EQ(worn.at(kAmmoSlot).count, 25);
  EXPECT_FALSE(applyAmmoSlotGrant(worn, 5, kBolts, std::nullopt));
  // The bag is empty but arrows are worn, so the loot would join the worn stack and the plan must
  // name that stack's id.
  const std::string planned = planLootGrantInstanceId({}, worn, &headlessStackableItem, kArrows, std::nullopt);
  EXPECT_EQ(planned, worn.at(kAmmoSlot).itemInstanceId);
}

TEST(InventoryRowLookupTest, ValidIdWinsThenIndexAndClass) {
  const std::string a = ItemInstanceIds::generate();
  const std::string b = ItemInstanceIds::generate();
  const std::vector<HeadlessInventoryEntry> bag = {entry(400, 1, a), entry(401, 1, b), entry(402, 1)};
  // A valid id decides alone: index 0 with the second row's id gives row 1. A valid id that no row
  // holds gives -1 although index 0 exists, so a stale request does not hit a different item.
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 1, b), 1);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 0, b), 1);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 0, ItemInstanceIds::generate()), -1);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 2, std::nullopt), 2);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 3, std::nullopt), -1);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, -1, std::string("junk")), -1);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 2, std::nullopt, 401), -1);
  EXPECT_EQ(InventoryRowLookup::resolve(bag, 2, std::nullopt, 402), 2);
  std::vector<HeadlessInventoryEntry> stacks = {entry(800, 2), entry(400), entry(800, 5)};
  // Units come from the named row first, then from other rows of its class: 2 empty row 0, which
  // is removed, and 2 more leave 3 of the last row's 5. The row of class 400 stays and moves to
  // index 0.
  EXPECT_EQ(InventoryRowLookup::consumeUnits(stacks, 0, 4), 4);
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[1].count, 3);
  EXPECT_EQ(InventoryRowLookup::heldUnits(stacks, 800), 3);
}

TEST(BackpackUpgradeTest, TiersCountOnlyAnUnbrokenPrefix) {
  StoryFlags flags;
  EXPECT_EQ(BackpackUpgrade::sizeFor(flags), 25);
  EXPECT_EQ(BackpackUpgrade::upgradedSize(flags), std::nullopt);
  // The sizes climb 25, 35, 45, 55. With only the 45 flag set the chain breaks at 35 and the size
  // stays 25; once 35 is set both count, and the size jumps to 45.
  flags.insert_or_assign("backpack.slots.45", true);
  EXPECT_EQ(BackpackUpgrade::sizeFor(flags), 25) << "a tier without the ones below it is not owned";
  flags.insert_or_assign("backpack.slots.35", true);
  EXPECT_EQ(BackpackUpgrade::sizeFor(flags), 45);
  EXPECT_EQ(BackpackUpgrade::nextTier(flags)->slots, 55);
  flags.insert_or_assign("backpack.slots.55", std::int64_t{1});
  EXPECT_EQ(BackpackUpgrade::sizeFor(flags), 45) << "only the boolean true sets a flag";
  EXPECT_EQ(BackpackUpgrade::formatGold(500'000'000), "500,000,000");
  EXPECT_EQ(BackpackUpgrade::formatGold(999), "999");
  EXPECT_EQ(BackpackUpgrade::notEnoughGoldMessage(BackpackUpgrade::kTiers[1]), "You need 26,000 gold for that.");
}

TEST_F(ItemCatalogTest, HotbarKeepsTenUsableIds) {
  EXPECT_EQ(HotbarAuthority::defaultSlots(), (HotbarSlots{9001, {}, {}, {}, {}, {}, {}, {}, {}, {}}));
  // A missing bar becomes the default one when the second argument is true; left out, it becomes
  // ten empty slots.
  EXPECT_EQ(HotbarAuthority::sanitize(std::nullopt, true), HotbarAuthority::defaultSlots());
  EXPECT_EQ(HotbarAuthority::sanitize(std::nullopt), HotbarSlots(10));
  // Twelve ids come in and the last two, 8 and 9, are cut. A refused id leaves its slot empty
  // instead of shifting the rest, so 288 stays seventh and 9002 ninth.
  const HotbarSlots raw = {0, 2150, 9019, 9025, 9039, 9041, 288, -4, 9002, 7, 8, 9};
  const HotbarSlots clean = HotbarAuthority::sanitize(raw);
  EXPECT_EQ(clean, (HotbarSlots{{}, {}, {}, {}, {}, {}, 288, {}, 9002, 7}));
  EXPECT_EQ(HotbarAuthority::sanitizeHealthPotionBind(kHealthDraught), kHealthDraught);
  EXPECT_EQ(HotbarAuthority::sanitizeHealthPotionBind(kManaDraught), std::nullopt);
  EXPECT_EQ(HotbarAuthority::sanitizeManaPotionBind(kManaDraught), kManaDraught);
  EXPECT_EQ(HotbarAuthority::sanitizeManaPotionBind(kMixedDraught), std::nullopt);
}

TEST(GearTiersTest, GroupTablesAndMinerals) {
  // The table is indexed by progression group and gives the gear group. Progression group 5 maps
  // to gear group 3, whose tier index is 2, the material tier checked on the sword grants above.
  const std::int64_t expected[] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 8};
  for (std::int64_t g = 0; g < 14; ++g) EXPECT_EQ(GearTiers::groupForProgressionGroup(g), expected[g]) << g;
  EXPECT_EQ(GearTiers::tierOfGroup(0), 0);
  EXPECT_EQ(GearTiers::tierOfGroup(8), 7);
  EXPECT_EQ(GearTiers::tierOfGroup(12), 7);
  // Progression groups 1 and 2 both map to gear group 1, and the way back gives the higher of
  // them, 2.
  EXPECT_EQ(GearTiers::topProgressionGroupOf(1), 2);
  EXPECT_EQ(GearTiers::topProgressionGroupOf(9), 11);
  EXPECT_EQ(GearTiers::mineralId(GearMineralSet::armor, 4), 10023);
  EXPECT_EQ(GearTiers::groupOfMineral(GearMineralSet::armor, 10032), 7);
  EXPECT_TRUE(GearTiers::isMineral(10028));
  EXPECT_FALSE(GearTiers::isMineral(10034));
  EXPECT_EQ(GearTiers::mineralUnits(3), 10);
}

}  // namespace
}  // namespace quill::sim::testing
