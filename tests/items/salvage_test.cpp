/*
 * Pins the numbers of salvaging: gold and jewels for gear, potions for jewels, values for shards
 * and altar items, socket prices, and the half refund of what was invested in an item. Random
 * outcomes are scripted through Draws, which stands in for the random source and hands out fixed
 * answers. The rule and price tests need no catalog; the investment tests use the catalog fixture
 * because cost depends on the item's group and uniqueness.
 */
#include <gtest/gtest.h>

#include "item_fixture.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/salvage_rules.h"

namespace quill::sim::testing {
namespace {

// Answers the listed draws in turn, then 0.
struct Draws {
  std::vector<std::int64_t> values;
  // Position of the next scripted answer; it moves on across all calls that share this object.
  std::size_t at = 0;
  static std::int64_t next(void* self, std::int64_t bound) {
    auto* d = static_cast<Draws*>(self);
    const std::int64_t v = d->at < d->values.size() ? d->values[d->at++] : 0;
    // The cap keeps a scripted answer below the bound the caller asked for, as a real draw would
    // be.
    return std::min(v, bound - 1);
  }
  // The result holds a pointer to this object, so the Draws must outlive every use of it.
  SalvageRandom random() { return {&Draws::next, this}; }
};

// Sums over all entries, since one class may be spread over several grants; a class that does not
// occur gives 0.
std::int64_t unitsOf(const std::vector<SalvageGrant>& grants, std::int64_t classId) {
  std::int64_t n = 0;
  for (const SalvageGrant& g : grants) n += g.classId == classId ? g.count : 0;
  return n;
}

TEST(SalvageRulesTest, GearGoldAndAcceptedKinds) {
  EXPECT_EQ(salvageGoldForGroup(0), 0);
  EXPECT_EQ(salvageGoldForGroup(3), 600);
  // A unique is worth twenty times the plain item of its group: 600 becomes 12000, and for group
  // 11, 240000 becomes 4800000.
  EXPECT_EQ(salvageGoldForGroup(3, true), 12000);
  EXPECT_EQ(salvageGoldForGroup(11), 240000);
  EXPECT_EQ(salvageGoldForGroup(12), 480000);
  EXPECT_EQ(salvageGoldForGroup(11, true), 4800000);
  EXPECT_GT(salvageGoldForGroup(200), 0) << "saturates, never wraps";
  EXPECT_TRUE(salvageGearKindAccepted(ItemKind::boots, false));
  // The flag admits a necklace only as a unique, but it does not turn a healing item into gear.
  EXPECT_FALSE(salvageGearKindAccepted(ItemKind::necklace, false));
  EXPECT_TRUE(salvageGearKindAccepted(ItemKind::necklace, true));
  EXPECT_FALSE(salvageGearKindAccepted(ItemKind::healing, true));
}

TEST(SalvageRulesTest, JewelDrawsFollowTheUnitsAndTheStrictRemainder) {
  // Group 1 has a remainder of 30, so the first draw, 29, earns one jewel; the second draw, 1,
  // makes it a soul gem.
  Draws d{{29, 1}};
  EXPECT_EQ(outputsForGroup(1, d.random()), (std::vector<SalvageGrant>{{kSoulGem, 1}}));
  Draws edge{{30}};
  EXPECT_TRUE(outputsForGroup(1, edge.random()).empty()) << "a draw equal to the remainder adds nothing";
  Draws ten;
  EXPECT_EQ(outputsForGroup(10, ten.random()).size(), 3u);
  Draws none;
  EXPECT_TRUE(outputsForGroup(0, none.random()).empty());
  // Group 0 still gives one soul shard when the flag is set; without the flag even group 4 gives
  // none.
  EXPECT_EQ(salvageSoulShardGrants(0, true), (std::vector<SalvageGrant>{{kSoulShard, 1}}));
  EXPECT_TRUE(salvageSoulShardGrants(4, false).empty());
}

TEST(SalvageRulesTest, EnhanceRefundsAndPotions) {
  // Pairs of enhancement level and expected blessed gems: half the level rounded down, so 3 gives
  // 1, and flat at 3 from level 6 on.
  const std::pair<std::int64_t, std::int64_t> levels[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1},
                                                          {4, 2}, {6, 3}, {7, 3}, {20, 3}};
  for (const auto& [level, jewels] : levels) {
    Draws d;
    const auto grants = salvageGemRefunds(level, 0, d.random(), false);
    EXPECT_EQ(unitsOf(grants, kBlessedGem), jewels) << level;
    EXPECT_EQ(unitsOf(grants, kSoulGem), 0) << level;
  }
  // Each jewel is worth five potions, so two give 10; the kind of jewel decides between health and
  // mana.
  EXPECT_EQ(salvageJewelPotionGrants(kSoulGem, 2), (std::vector<SalvageGrant>{{kGreaterHealthPotion, 10}}));
  EXPECT_EQ(salvageJewelPotionGrants(kBlessedGem), (std::vector<SalvageGrant>{{kGreaterManaPotion, 5}}));
  EXPECT_TRUE(salvageJewelPotionGrants(400, 3).empty());
  EXPECT_TRUE(salvageJewelPotionGrants(kSoulGem, 0).empty());
}

TEST(SalvageRulesTest, ShardsAndOfferAltarItems) {
  EXPECT_EQ(salvageGoldForRegularShard(9602), 300000);
  // A higher id does not mean a higher value: 9603 is worth a tenth of 9602.
  EXPECT_EQ(salvageGoldForRegularShard(9603), 30000);
  EXPECT_EQ(salvageGoldForRegularShard(9618), 0);
  Draws d;
  EXPECT_EQ(salvageRegularShardJewels(d.random(), 9605).size(), 3u);
  EXPECT_EQ(salvageGoldForOfferAltairItem(9655), 7500);
  EXPECT_EQ(salvageGoldForOfferAltairItem(9636), 150000);
  EXPECT_EQ(salvageGoldForOfferAltairItem(std::nullopt), 0);
  EXPECT_TRUE(isMonsterCollectible(9800));
  EXPECT_FALSE(isOfferAltairSalvageItem(9800)) << "a collectible without catalog gold is worth nothing";
}

TEST(ShardCatalogTest, SocketPricesAndCaps) {
  // One row per entry of groups below, in the same order, and one column per shard tier. The price
  // is (10 + 5 * tier) to the power of the group, plus 10: group 4, tier 1 gives 15^4 + 10 =
  // 50635. From group 5 on a cap can replace it, as 15^5 + 10 = 759385 is held at 450000.
  const std::int64_t expected[][3] = {{11, 11, 11},
                                      {20, 25, 30},
                                      {110, 235, 410},
                                      {10010, 50635, 160010},
                                      {100010, 450000, 1200000},
                                      {250000, 750000, 2000000}};
  const std::int64_t groups[] = {0, 1, 2, 4, 5, 6};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::int64_t t = 0; t < 3; ++t) {
      EXPECT_EQ(ElementalShardCatalog::applyGoldCostForGroupAndShardTier(groups[i], t), expected[i][t])
          << groups[i] << "/" << t;
    }
  }
  EXPECT_EQ(ElementalShardCatalog::applyGoldCostForGroupAndShardTier(10, 2), 12000000);
  EXPECT_EQ(ElementalShardCatalog::socketCostCapForGroup(11), 2250000);
  // Group 4 has no cap at all, which is reported as nullopt rather than as 0.
  EXPECT_EQ(ElementalShardCatalog::socketCostCapForGroup(4), std::nullopt);
}

using InvestmentTest = ItemCatalogTest;

TEST_F(InvestmentTest, EnhancementSocketsAndShardsAreHalfRefunded) {
  EXPECT_EQ(SalvageInvestment::of({}, std::nullopt, std::nullopt, 12, 4242).gold, 0);
  EXPECT_TRUE(SalvageInvestment::of({}, std::nullopt, std::nullopt, 12, 4242).materials.empty());
  // The bronze sword is group 5: level 10 counts the step at 9, c = 45.
  const ItemInvestment sword = SalvageInvestment::of({}, std::nullopt, std::nullopt, 10, kSheetSword);
  // The odd one of the 45 jewels goes to the blessed gems. The refund halves each material on its
  // own and rounds down, so 23 and 22 both return 11.
  EXPECT_EQ(sword.materials, (std::vector<std::pair<std::int64_t, std::int64_t>>{{kBlessedGem, 23}, {kSoulGem, 22}}));
  EXPECT_EQ(sword.refund().grants(), (std::vector<SalvageGrant>{{kBlessedGem, 11}, {kSoulGem, 11}}));
  // Level 9 of the same sword counts for nothing; the investment begins with level 10.
  EXPECT_TRUE(SalvageInvestment::of({}, std::nullopt, std::nullopt, 9, kSheetSword).materials.empty());
  const ItemInvestment twenty = SalvageInvestment::of({}, std::nullopt, std::nullopt, 20, kSword);
  const ItemInvestment more = SalvageInvestment::of({}, std::nullopt, std::nullopt, 25, kSword);
  // Levels above 20 count as 20.
  EXPECT_EQ(twenty.materials, more.materials);
  // The pendant is unique, group 2: three sockets cost 2 + 4 + 6 soul shards.
  const ItemInvestment pendant =
      SalvageInvestment::of({9599, 9599, 9599}, std::nullopt, std::nullopt, 0, kUniqueNecklace);
  EXPECT_EQ(pendant.materials, (std::vector<std::pair<std::int64_t, std::int64_t>>{{kSoulShard, 12}}));
  EXPECT_EQ(pendant.refund().grants(), (std::vector<SalvageGrant>{{kSoulShard, 6}}));
  const ItemInvestment shard = SalvageInvestment::of({9601}, std::nullopt, std::nullopt, 0, kSword);
  EXPECT_EQ(shard.gold, ElementalShardCatalog::applyGoldCostForGroupAndShardTier(3, 1));
  // Half of one rounds down to 0, and a grant of 0 is left out of the list.
  EXPECT_TRUE(shard.refund().grants().empty()) << "a single shard is not returned";
  const ItemInvestment two = SalvageInvestment::of({9601, 9601}, std::nullopt, std::nullopt, 0, kSword);
  EXPECT_EQ(two.refund().grants(), (std::vector<SalvageGrant>{{9601, 1}}));
}

}  // namespace
}  // namespace quill::sim::testing
