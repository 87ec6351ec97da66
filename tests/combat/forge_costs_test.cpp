// The forge's prices and shared checks: bands and material ids, craft and
// infusion costs on their tables, the cost check and the name rule.
#include <gtest/gtest.h>

#include "sim/forge/forge_costs.h"
#include "sim/items/item_class_lookups.h"

namespace quill::sim::testing {
namespace {

// The key must be one the table knows: byKey answers null for others, and the result is
// dereferenced at once.
const ForgeCraftClass& craftClass(std::string_view key) {
  return *ForgeCraftClass::byKey(key);
}

// The count of a material in a cost, -1 when it is not named.
std::int64_t countOf(const OrderedMap<std::int64_t, std::int64_t>& m, std::int64_t id) {
  const std::int64_t* c = m.get(id);
  return c == nullptr ? -1 : *c;
}

// Two neighbouring gear groups share a band, and the position says which of the two it is: groups
// 1 and 2 are band 1 at positions 0 and 1, group 3 opens band 2. Groups outside the table are
// clamped, so -3 reads like 1 and 12 like 8.
TEST(ForgeCosts, BandsAndMaterialIdsFollowTheGearGroup) {
  struct Case {
    std::int64_t g, band, position;
  };
  for (const Case& c : {Case{-3, 1, 0}, Case{1, 1, 0}, Case{2, 1, 1}, Case{3, 2, 0}, Case{6, 3, 1}, Case{8, 4, 1},
                        Case{12, 4, 1}}) {
    EXPECT_EQ(ForgeCosts::band(c.g), c.band) << c.g;
    EXPECT_EQ(ForgeCosts::bandPosition(c.g), c.position) << c.g;
  }
  // Within a land the first three bands have consecutive ids, such as 10007 to 10009 for niflheim.
  // The fourth band lives in a separate block above 11000, so an id cannot be computed by simply
  // adding the band.
  EXPECT_EQ(ForgeCosts::materialId(ForgeLand::mainland, 1), 10001);
  EXPECT_EQ(ForgeCosts::materialId(ForgeLand::niflheim, 3), 10009);
  EXPECT_EQ(ForgeCosts::materialId(ForgeLand::kemet, 4), 11001);
  EXPECT_EQ(ForgeCosts::essenceId(ForgeLand::kemet, 1), 10014);
  EXPECT_EQ(ForgeCosts::essenceId(ForgeLand::niflheim, 4), 11005);
  int common = 0;
  // The sweep spans both id blocks. Twelve is three lands times four bands, so an essence or a
  // stray id counted as common would raise the sum.
  for (std::int64_t id = 9990; id < 11010; ++id) common += ForgeCosts::isCommonMaterialId(id) ? 1 : 0;
  EXPECT_EQ(common, 12);
  EXPECT_FALSE(ForgeCosts::isCommonMaterialId(10011)) << "an essence is no common material";
}

// Keys are matched with their case, and an absent key gives null instead of a default class. Label
// and key may differ: the class with key "distance" is shown as "Bow".
TEST(ForgeCosts, TheCraftClassesAndTheirHomeLands) {
  ASSERT_EQ(ForgeCraftClass::values().size(), 16u);
  EXPECT_EQ(ForgeCraftClass::values().front().key, "sword");
  EXPECT_EQ(craftClass("distance").label, "Bow");
  EXPECT_EQ(ForgeCraftClass::byKey("Sword"), nullptr);
  EXPECT_EQ(ForgeCraftClass::byKey(std::nullopt), nullptr);
  EXPECT_EQ(ForgeCraftClass::homeLand(craftClass("boots").category), ForgeLand::niflheim);
  EXPECT_EQ(ForgeCraftClass::homeLand(craftClass("ring").category), ForgeLand::kemet);
}

TEST(ForgeCosts, ABaseCraftPaysTheMineralAndHalfItsUnitsAtHome) {
  const ForgeCost sword = ForgeCosts::baseCraftCost(craftClass("sword"), 1);
  EXPECT_EQ(sword.gold(), 1500);
  EXPECT_EQ(sword.soulShards(), 0);
  // The order is part of the check: the mineral comes first, then the lands' materials. The
  // sword's home material costs 14 and the two foreign ones 7 apiece.
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {GearTiers::mineralId(GearMineralSet::weapon, 1), 6}, {10001, 14}, {10004, 7}, {10007, 7}};
  EXPECT_EQ(std::vector(sword.materials().begin(), sword.materials().end()), expected);

  // Group 4 falls in band 2, hence the ids 10008 and 10002. Half of an odd home count rounds up:
  // 95 / 2 = 47.5 becomes 48.
  const ForgeCost helmet = ForgeCosts::baseCraftCost(craftClass("helmet"), 4);
  EXPECT_EQ(helmet.gold(), 25000);
  EXPECT_EQ(countOf(helmet.materials(), GearTiers::mineralId(GearMineralSet::armor, 4)), 12);
  EXPECT_EQ(countOf(helmet.materials(), 10008), 95) << "niflheim is armour's home";
  EXPECT_EQ(countOf(helmet.materials(), 10002), 48);

  const ForgeCost twoHanded = ForgeCosts::baseCraftCost(craftClass("sword2h"), 1, {}).withMaterialsTimes(2);
  EXPECT_EQ(twoHanded.gold(), 1500) << "a two-handed template doubles the materials, not the gold";
  EXPECT_EQ(countOf(twoHanded.materials(), 10001), 28);

  // The map is handed over by pointer, so it has to outlive the call. It holds one new id and one
  // that the base cost already names, to tell adding from replacing.
  const OrderedMap<std::int64_t, std::int64_t> runes{{3001, 15}, {10004, 3}};
  const ForgeCost wand = ForgeCosts::baseCraftCost(craftClass("wand"), 1, {.wandElementMaterials = &runes});
  EXPECT_EQ(countOf(wand.materials(), 3001), 15);
  EXPECT_EQ(countOf(wand.materials(), 10004), 3) << "an id already present takes the new count";
  const ForgeCost sword2 = ForgeCosts::baseCraftCost(craftClass("sword"), 1, {.wandElementMaterials = &runes});
  EXPECT_EQ(sword2.materials().get(3001), nullptr) << "only wands take element materials";
}

// The arguments after the class are the gear group and the number of the rite. The rite is clamped
// to 1 through 6, so 9 costs the same as 6 and 0 the same as 1.
TEST(ForgeCosts, InfusionsRiseWithEveryRiteUpToTheLastColumn) {
  const ForgeCost first = ForgeCosts::infusionCost(craftClass("sword"), 1, 1);
  EXPECT_EQ(first.gold(), 4500);
  EXPECT_EQ(first.soulShards(), 2);
  const std::vector<std::pair<std::int64_t, std::int64_t>> essences = {{10014, 1}, {10017, 1}};
  EXPECT_EQ(std::vector(first.materials().begin(), first.materials().end()), essences);
  // items() is the materials plus the soul shards, which appear as ordinary item 8536: two
  // essences and one shard entry make three.
  EXPECT_EQ(first.items().size(), 3u);
  EXPECT_EQ(countOf(first.items(), 8536), 2);

  const ForgeCost sixth = ForgeCosts::infusionCost(craftClass("axe2h"), 2, 6);
  // The products keep the factors visible: 4000 * 3 * 9 is 108000 gold, 3 * 5 is 15 shards and 2 *
  // 3 is 6 essences.
  EXPECT_EQ(sixth.gold(), 4000 * 3 * 9);
  EXPECT_EQ(sixth.soulShards(), 3 * 5);
  EXPECT_EQ(countOf(sixth.materials(), 10014), 2 * 3);
  EXPECT_EQ(ForgeCosts::infusionCost(craftClass("axe2h"), 2, 9), sixth) << "never indexed beyond the table";
  EXPECT_EQ(ForgeCosts::infusionCost(craftClass("axe2h"), 2, 0), ForgeCosts::infusionCost(craftClass("axe2h"), 2, 1));
  // An infusion asks for essences of the two foreign lands. The ring is at home in kemet, so it
  // skips 10014 and takes 10011, while the sword above did the reverse.
  const ForgeCost ring = ForgeCosts::infusionCost(craftClass("ring"), 1, 1);
  EXPECT_EQ(ring.materials().get(10014), nullptr) << "no essence of the class's own land";
  EXPECT_NE(ring.materials().get(10011), nullptr);
}

TEST(ForgeCosts, TheCostCheckFindsGoldFirstThenTheFirstMissingItem) {
  const ForgeCost cost(100, 2, {{10001, 5}});
  struct Bag {
    std::int64_t material, shards;
  };
  // The lambda captures nothing and gets its bag through the untyped context pointer, so the last
  // argument of costBlock must point to a Bag. Soul shards are asked for under id 8536 like any
  // other item.
  const ForgeItemCount count = [](const void* c, std::int64_t id) {
    const Bag& b = *static_cast<const Bag*>(c);
    return id == 10001 ? b.material : id == 8536 ? b.shards : 0;
  };
  const Bag full{5, 2}, noShards{5, 1}, none{0, 0};
  EXPECT_EQ(ForgeCosts::costBlock(cost, 100, count, &full), std::nullopt);
  EXPECT_EQ(ForgeCosts::costBlock(cost, 99, count, &full), ForgeCraftBlock::notEnoughGold);
  // Gold and materials are both short here, and gold is the reason reported, which fixes the order
  // of the checks.
  EXPECT_EQ(ForgeCosts::costBlock(cost, 99, count, &none), ForgeCraftBlock::notEnoughGold);
  EXPECT_EQ(ForgeCosts::costBlock(cost, 100, count, &noShards), ForgeCraftBlock::missingMaterials);
  EXPECT_EQ(ForgeCosts::blockName(ForgeCraftBlock::missingMaterials), "missingMaterials");
  EXPECT_EQ(ForgeCosts::blockName(ForgeCraftBlock::skinLocked), "skinLocked");
}

// Outer spaces are trimmed and inner runs collapse to one before the name is returned. The word
// filter looks through digits standing for letters (1 for i, 4 for a) and through separators, and
// it matches inside longer words, which is why "Scunthorpe Axe" is refused as well. Apostrophes,
// hyphens and digits are allowed beside letters, but digits alone are not a name.
TEST(ForgeCosts, TheNameRule) {
  struct Case {
    std::string_view text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Ab", std::nullopt},
      {std::string_view("Abcdefghijklmnopqrstuvwxyzabcdefg"), std::nullopt},
      {"  Storm   Caller  ", "Storm Caller"},
      {"Ka'ri-7 Blade", "Ka'ri-7 Blade"},
      {"12345", std::nullopt},
      {"Blade!", std::nullopt},
      {"Sh1t Sword", std::nullopt},
      {"s-h-i-t blade", std::nullopt},
      {"N 4 Z 1 axe", std::nullopt},
      {"Scunthorpe Axe", std::nullopt},
      {"Grim Reaper", "Grim Reaper"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForgeCosts::normalizeName(c.text), c.name) << c.text;
  // The upper bound is inclusive: 32 characters pass, while the 33 letters in the table above are
  // refused.
  EXPECT_EQ(ForgeCosts::normalizeName(std::string(32, 'a')), std::string(32, 'a'));
}

}  // namespace
}  // namespace quill::sim::testing
