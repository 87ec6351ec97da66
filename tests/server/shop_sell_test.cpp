// Selling to the NPC shop: the buyback prices over the shop's price list,
// and the sell request through the world's facade.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/shop_catalog.h"
#include "items/item_fixture.h"
#include "sim/economy/shop_authority.h"
#include "sim/economy/shop_buyback.h"
#include "sim/server/shard_world.h"

namespace quill::sim::testing {
namespace {

// Prices chosen to show the quarter floor and the cap: arrows at 100 gold
// for 10, ore 250 for 1, trinkets 7 for 2, rings given away, plate only for
// quill coins; the shops buy group 2 at 1,000 and anything at 3.
constexpr const char* kShops = R"({"vendors": {
  "ulf": {"offers": [{"itemId": 500, "price": 100, "count": 10}, {"itemId": 800, "price": 250},
                     {"itemId": 801, "price": 7, "count": 2}, {"itemId": 600, "price": 0}],
          "buyGroups": [{"itemGroup": 2, "price": 1000}, {"itemGroup": 0, "price": 3}]},
  "personal": {"offers": [{"itemId": 700, "price": 5}, {"itemId": 10021, "price": 1, "currency": "gold"}]}
}})";

// Sells on behalf of one actor, p, against the price list above. That list lives in ShopImport's
// static state, not in the fixture, so SetUp loads it and TearDown drops it. Price tests call
// ShopBuyback directly; sale tests fill the actor's bag, call sell, then read both the returned
// events and the changed actor.
class ShopSellTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    ItemCatalogTest::SetUp();
    ShopImport::loadFromJsonString(kShops);
    w.add("p", 3, 3);
  }
  void TearDown() override {
    ShopImport::reset();
    ItemCatalogTest::TearDown();
  }
  HeadlessActor& actor() { return *w.world().actorState("p"); }
  // Runs the intent straight through ShopAuthority, which changes the world at once, so actor()
  // shows the result right after. Without an id the index alone picks the row.
  std::vector<SimEvent> sell(std::int64_t index, bool all = false, std::optional<std::string> id = std::nullopt) {
    const WorldShopPorts ports(w.world());
    return ShopAuthority(ports, w.world())
        .applySellInventorySlot(SellInventorySlotIntent{"p", index, all, std::move(id), std::nullopt});
  }
  static std::int64_t gained(const std::vector<SimEvent>& events) {
    const auto sold = eventsOf<ShopSellEvent>(events);
    // Anything but exactly one sale event reads as 0, so a check on a positive amount also proves
    // that the sale was reported once, even when it emptied several rows.
    return sold.size() == 1 ? sold[0].goldGained : 0;
  }
  ItemWorld w;
};

TEST_F(ShopSellTest, UnitPricesTakeTheQuarterFloorAndTheHalfPriceCap) {
  struct Case {
    const char* name;
    std::int64_t itemClassId, group, price;
  };
  // The group price is raised to a quarter of the list's unit price, then cut to half of it.
  // Arrows cost 10 each: the quarter 2.5 counts as 3, under the cap 5. Trinkets cost 3.5 each: the
  // fallback price 3 is cut to 1, half of 3.5 rounded down.
  const Case cases[] = {
      {"100 for 10: quarter 3, cap 5", kArrows, 0, 3},
      {"250 for 1: quarter 63", kOre, 0, 63},
      {"7 for 2: quarter 1, cap 1", kTrinket, 0, 1},
      {"given away somewhere: nothing", kRing, 0, 0},
      {"sold only for coins: no cap, the group price stands", kPlate, 2, 1000},
      {"a gem, whatever the list says", 8505, 0, 500},
      {"unpriced, no group: the group-0 fallback", kBolts, 0, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(ShopBuyback::buybackUnitPrice(c.itemClassId, c.group), c.price) << c.name;
}

TEST_F(ShopSellTest, WholeItemsGetTheGroupPriceWithTheEnhanceBonus) {
  EXPECT_EQ(ShopBuyback::enhanceBonus(9), 4'500);
  EXPECT_EQ(ShopBuyback::enhanceBonus(10), 9'000);
  // From 9 to 12 the bonus doubles at each level; level 11's 18,000 shows below as 19,000 less the
  // group price 1,000.
  EXPECT_EQ(ShopBuyback::enhanceBonus(12), 36'000);
  EXPECT_GT(ShopBuyback::enhanceBonus(1'000'000), 0);  // saturates, never wraps
  EXPECT_EQ(ShopBuyback::buybackPrice(kPlate, 2, 0, {}, std::nullopt, std::nullopt), 1'000);
  EXPECT_EQ(ShopBuyback::buybackPrice(kPlate, 2, 9, {}, std::nullopt, std::nullopt), 5'500);
  EXPECT_EQ(ShopBuyback::buybackPrice(kPlate, 2, 11, {}, std::nullopt, std::nullopt), 19'000);
  // A plain copy of a free item sells for nothing; an enhanced one keeps its worth.
  EXPECT_EQ(ShopBuyback::buybackPrice(kRing, 1, 0, {}, std::nullopt, std::nullopt), 0);
  EXPECT_GT(ShopBuyback::buybackPrice(kRing, 1, 1, {}, std::nullopt, std::nullopt), 0);
}

TEST_F(ShopSellTest, ALaterBuyGroupRuleForAGroupReplacesTheEarlierOne) {
  struct Case {
    const char* name;
    const char* shops;
    std::int64_t group;
    std::optional<std::int64_t> price;
  };
  // In the two-vendor case personal stands later in the file though its name sorts before ulf, so
  // 1,500 shows the file's order deciding.
  const Case cases[] = {
      {"twice in one vendor: the later price", R"({"vendors": {"ulf": {"buyGroups": [
         {"itemGroup": 2, "price": 1000}, {"itemGroup": 2, "price": 400}]}}})",
       2, 400},
      {"in two vendors: the later vendor's price", R"({"vendors": {
         "ulf": {"buyGroups": [{"itemGroup": 2, "price": 1000}]},
         "personal": {"buyGroups": [{"itemGroup": 2, "price": 1500}]}}})",
       2, 1500},
      {"a dropped rule replaces nothing", R"({"vendors": {"ulf": {"buyGroups": [
         {"itemGroup": 2, "price": 1000}, {"itemGroup": 2, "price": 0}]}}})",
       2, 1000},
      {"the fallback group likewise", R"({"vendors": {"ulf": {"buyGroups": [
         {"itemGroup": 0, "price": 3}, {"itemGroup": 0, "price": 9}]}}})",
       0, 9},
  };
  for (const Case& c : cases) {
    ShopImport::loadFromJsonString(c.shops);
    EXPECT_EQ(ShopBuyback::groupBuyPrice(c.group), c.price) << c.name;
  }
  // What a merchant pays follows the price the file ends on.
  ShopImport::loadFromJsonString(cases[0].shops);
  // This list has no offers, so neither quarter nor cap applies to the plate.
  EXPECT_EQ(ShopBuyback::buybackPrice(kPlate, 2, 0, {}, std::nullopt, std::nullopt), 400);
}

TEST_F(ShopSellTest, SellingOneUnitOrAllOfAClassAcrossItsRows) {
  actor().inventory = {entry(kOre, 2), entry(kSword, 1), entry(kOre, 3)};
  const auto one = sell(0);
  EXPECT_EQ(gained(one), 63);
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(one).size(), 1u);
  EXPECT_EQ(actor().inventory[0].count, 1);
  EXPECT_EQ(gained(sell(0, true)), 63 * 4);  // this row, then the other ore row
  // Rows sold out are removed, not left at count 0, so the sword moves up to index 0.
  ASSERT_EQ(actor().inventory.size(), 1u);
  EXPECT_EQ(actor().inventory[0].itemClassId, kSword);
}

TEST_F(ShopSellTest, GemsSellOneAtATimeAndNothingWorthlessOrMissingSells) {
  actor().inventory = {entry(8505, 5), entry(kRing, 1, "itm_" + std::string(32, 'a'))};
  EXPECT_EQ(gained(sell(0, true)), 500);
  EXPECT_EQ(actor().inventory[0].count, 4);
  EXPECT_TRUE(sell(1).empty());  // given away by a vendor: worth nothing
  EXPECT_TRUE(sell(7).empty());
  // The instance id wins over a stale index.
  EXPECT_TRUE(sell(0, false, "itm_" + std::string(32, 'a')).empty());
  EXPECT_EQ(actor().inventory.size(), 2u);
}

TEST_F(ShopSellTest, APurseNearTheSafeLimitSellsOnlyWhatItCanHold) {
  actor().inventory = {entry(kOre, 3)};
  // Room for 100 gold: one ore at 63 fits, two at 126 do not, so selling all stops after one unit
  // instead of failing whole.
  actor().gold = 9'007'199'254'740'991 - 100;
  EXPECT_EQ(gained(sell(0, true)), 63);
  EXPECT_EQ(actor().inventory[0].count, 2);
  // Room for 10: not even one unit fits, so the row keeps its 2.
  actor().gold = 9'007'199'254'740'991 - 10;
  EXPECT_TRUE(sell(0).empty());
  EXPECT_EQ(actor().inventory[0].count, 2);
}

TEST_F(ShopSellTest, TheShardsFacadeCreditsTheSale) {
  // A second world with its own actor, still priced by the list SetUp loaded, since that is
  // static.
  FacadeWorld f;
  ShardWorld::installServerRoutes(f.harness.sim());
  HeadlessActor& a = f.add("q", 3, 3);
  a.inventory = {entry(kOre, 2)};
  a.gold = 10;
  const auto events = f.harness.submit(SellInventorySlotIntent{"q", 0, true, std::nullopt, std::nullopt});
  EXPECT_EQ(gained(events), 126);
  EXPECT_EQ(f.harness.world().actorState("q")->gold, 136);
  EXPECT_TRUE(f.harness.world().actorState("q")->inventory.empty());
}

}  // namespace
}  // namespace quill::sim::testing
