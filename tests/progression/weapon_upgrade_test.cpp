// Enhance levels, material tiers, the upgrade rolls and their banners.
#include "sim/progression/weapon_upgrade.h"

#include <gtest/gtest.h>

#include "imports/item_catalog.h"
#include "sim/core/random.h"
#include "sim/progression/wearable_enhance.h"

namespace quill::sim {
namespace {

// Stands in for the random source with one fixed value, so that a roll's outcome is decided by the
// test. It also counts the draws, which shows whether a refused roll touched the source at all;
// nextInt is not counted.
class Draw : public Random {
 public:
  explicit Draw(double d) : _d(d) {}
  double nextDouble() override {
    ++draws;
    return _d;
  }
  std::int64_t nextInt(std::int64_t) override { return 0; }
  int draws = 0;

 private:
  double _d;
};

TEST(WeaponUpgrade, ScaledStat) {
  struct Case {
    std::int64_t base, level, step, result;
  };
  // The later rows pin the limits: a base of 0 stays 0, level 25 gives the same 522 as level 20,
  // and results stop at 9999. The row with the largest 64-bit base checks that the calculation
  // does not overflow on its way to that cap.
  const Case cases[] = {{10, 3, 1, 13},    {10, 3, 0, 16},     {60, 1, 1, 63},   {100, 10, 3, 168},
                        {100, 11, 3, 181}, {100, 20, 3, 522},  {2000, 20, 5, 9950}, {100000, 20, 5, 9999},
                        {100, 25, 3, 522}, {0, 5, 3, 0},       {50, 0, 3, 50},   {INT64_MAX, 20, 3, 9999}};
  for (const Case& c : cases) {
    EXPECT_EQ(WeaponUpgrade::scaledStat(c.base, c.level, c.step), c.result) << c.base << " " << c.level;
  }
}

TEST(WeaponUpgrade, NamesAndMaterials) {
  EXPECT_EQ(WeaponUpgrade::displayName("  Long Sword ", 3), "Long Sword +3");
  EXPECT_EQ(WeaponUpgrade::displayName("Long Sword", 0), "Long Sword");
  // Both words of the prefix go, and so does the first alone. A prefix has to be a whole word, so
  // "Ironwood" keeps its "Iron".
  EXPECT_EQ(WeaponUpgrade::stripMaterialPrefix("Royal Steel Axe"), "Axe");
  EXPECT_EQ(WeaponUpgrade::stripMaterialPrefix("Royal Axe"), "Axe");
  EXPECT_EQ(WeaponUpgrade::stripMaterialPrefix("Ironwood Staff"), "Ironwood Staff");
  EXPECT_EQ(WeaponUpgrade::stripMaterialPrefix(""), "");
  EXPECT_EQ(WeaponUpgrade::materialLabelFor("boots", 6), "Mythril");
  EXPECT_EQ(WeaponUpgrade::materialLabelFor("weapon", 9), "Emerald");
  EXPECT_EQ(WeaponUpgrade::sheetForTier(-2), "weapons/sheets/wood-weapons.png");
  // When the level before and after is the same, the banner leaves out the new level.
  EXPECT_EQ(WeaponUpgrade::blessedFailureBanner("Axe", 3, 3), "Axe blessing failed");
  EXPECT_EQ(WeaponUpgrade::blessedFailureBanner("Axe", 3, 2), "Axe blessing failed \u2014 now +2");
  EXPECT_EQ(WeaponUpgrade::blessFailureBanner("Axe"), "Axe bless failed \u2014 level kept");
}

TEST(WeaponUpgrade, Rolls) {
  EXPECT_DOUBLE_EQ(WeaponUpgrade::blessedGemChance(5), 0.70);
  EXPECT_DOUBLE_EQ(WeaponUpgrade::blessedGemChance(6), 0.65);
  // A draw of 0.99 loses. The loss costs one level, 4 to 3, but never goes below 0.
  Draw fail(0.99);
  EXPECT_EQ(WeaponUpgrade::rollBlessedGem(0, fail), (std::pair<std::int64_t, bool>{0, false}));
  EXPECT_EQ(WeaponUpgrade::rollBlessedGem(4, fail), (std::pair<std::int64_t, bool>{3, false}));
  // A draw of 0.0 would win a real roll, so the refusals at 9 and 6 must come from the level
  // limits.
  Draw none(0.0);
  EXPECT_EQ(WeaponUpgrade::rollBlessedGem(9, none), (std::pair<std::int64_t, bool>{9, false}));
  EXPECT_EQ(WeaponUpgrade::rollJewelOfBless(6, none), (std::pair<std::int64_t, bool>{6, false}));
  // This check has to stand before the next successful roll, which uses the same source.
  EXPECT_EQ(none.draws, 0);
  EXPECT_FALSE(WeaponUpgrade::canApplySoulGem(6));
  EXPECT_EQ(WeaponUpgrade::rollJewelOfBless(5, none), (std::pair<std::int64_t, bool>{6, true}));
  // One draw lies between two chances: at level 5, 0.66 is below 0.70 and wins, giving 6; at level
  // 6 it is not below 0.65 and loses, giving 5.
  Draw edge(0.66);
  EXPECT_EQ(WeaponUpgrade::rollBlessedGem(5, edge), (std::pair<std::int64_t, bool>{6, true}));
  EXPECT_EQ(WeaponUpgrade::rollBlessedGem(6, edge), (std::pair<std::int64_t, bool>{5, false}));
}

TEST(WearableEnhance, OnlyArmourAndUniqueNecklaces) {
  ItemData helmet;
  helmet.kind = ItemKind::helmet;
  helmet.armor = 10;
  helmet.group = 1;
  ItemData necklace;
  necklace.kind = ItemKind::necklace;
  ItemData ring;
  ring.kind = ItemKind::ring;
  // The ring is unique as well, to show that this mark opens the upgrade for necklaces but not for
  // rings.
  ring.unique = true;
  EXPECT_TRUE(WearableEnhance::supports(&helmet));
  EXPECT_FALSE(WearableEnhance::supports(&necklace));
  necklace.unique = true;
  EXPECT_TRUE(WearableEnhance::supports(&necklace));
  EXPECT_FALSE(WearableEnhance::supports(&ring));
  EXPECT_FALSE(WearableEnhance::supports(nullptr));
  // Armour 10 at level 3 in group 1 gives the same 13 as the first scaledStat row above. A missing
  // item counts as 0 armour.
  EXPECT_EQ(WearableEnhance::effectiveArmor(&helmet, 3, std::nullopt), 13);
  EXPECT_EQ(WearableEnhance::effectiveArmor(nullptr, 3, std::nullopt), 0);
}

}  // namespace
}  // namespace quill::sim
