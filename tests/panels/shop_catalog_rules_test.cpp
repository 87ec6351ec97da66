// The merchant's rules without a screen: the offers of a vendor by land and
// category and their order, the titles, the one-line descriptions and count
// labels, the overlay's filter and the cart correlator. The catalogs are
// this test's own small ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/shop_catalog_rules.h"
#include "imports/item_catalog.h"
#include "imports/shop_catalog.h"
#include "sim/protocol/messages_market.h"

namespace quill::client {
namespace {

// There is no item 999 here, though the shops below offer one, so the tests also see an offer
// whose item is unknown. Items 34 and 9601 are both generic and differ only in id and name, yet
// just one of them gets a description.
constexpr const char* kItems = R"({"items": [
  {"id": 7, "name": "Seven", "kind": "healing", "healHp": 50},
  {"id": 12, "name": "Twelve", "kind": "healing", "healHp": 20, "healMana": 10, "requiredLevel": 3},
  {"id": 20, "name": "Short Bow", "kind": "weapon", "usesAmmo": true, "damage": 9, "range": 5, "twoHanded": true},
  {"id": 21, "name": "Arrow", "kind": "ammo", "damage": 2},
  {"id": 23, "name": "Bare Wand", "kind": "weapon", "damage": 6, "weaponFamily": "wand", "manaPerShot": 2},
  {"id": 24, "name": "Short Wand", "kind": "weapon", "damage": 6, "weaponFamily": "wand", "manaPerShot": 2,
   "range": 4},
  {"id": 25, "name": "Club", "kind": "weapon", "damage": 5, "range": 1},
  {"id": 22, "name": "Blade", "kind": "weapon", "damage": 14, "speedBonus": 2, "armorPenetration": 10},
  {"id": 30, "name": "Cap", "kind": "helmet", "armor": 3, "armorSubclass": "heavy"},
  {"id": 31, "name": "Band", "kind": "ring", "regenHpPerTick": 4, "regenManaPerTick": 2},
  {"id": 32, "name": "Charm", "kind": "necklace", "elementResistancePercent": 5, "expMultiplier": 2,
   "wearDurationSeconds": 59},
  {"id": 33, "name": "Long Charm", "kind": "necklace", "wearDurationSeconds": 150},
  {"id": 34, "name": "Plain", "kind": "generic"},
  {"id": 40, "name": "Eye", "kind": "scroll", "revealsHunterRank": true},
  {"id": 41, "name": "Star", "kind": "scroll", "godEnhance": true},
  {"id": 42, "name": "Bless", "kind": "scroll", "blessedEnhance": true},
  {"id": 43, "name": "Hone", "kind": "scroll", "enhancesWeapon": true},
  {"id": 44, "name": "Key", "kind": "scroll", "opensInstance": "no_such_dungeon"},
  {"id": 45, "name": "Boss Key", "kind": "scroll", "opensInstance": "no_such_dungeon", "opensAtBoss": true},
  {"id": 46, "name": "Blank", "kind": "scroll"},
  {"id": 50, "name": "Heavy Rune", "kind": "rune"},
  {"id": 9601, "name": "Shard", "kind": "generic"}
]})";

// The listing order differs from the sorted order on purpose: 12 stands before 7 at the same price
// of 50. Offer 22 is the only one with a land list, item 7 is sold by both vendors at different
// prices, and "personal" has neither a title nor a categories flag, which leaves those to the
// defaults.
constexpr const char* kShops = R"({"vendors": {
  "ulf": {"title": "Ulf's Wares", "categories": true, "offers": [
    {"itemId": 12, "price": 50}, {"itemId": 7, "price": 50}, {"itemId": 20, "price": 40},
    {"itemId": 21, "price": 5, "count": 20}, {"itemId": 22, "price": 80, "lands": ["north"]},
    {"itemId": 30, "price": 60}, {"itemId": 999, "price": 1}]},
  "personal": {"offers": [{"itemId": 7, "price": 3}, {"itemId": 50, "price": 9}]}
}})";

class ShopRules : public ::testing::Test {
 protected:
  // Both imports are static state shared by the whole test program, so the catalogs are loaded
  // afresh before each test. A test may then load other shops without affecting the next one.
  void SetUp() override {
    sim::ItemImport::reset();
    sim::ItemImport::ingestDocument(kItems, "test-items", false);
    sim::ShopImport::loadFromJsonString(kShops);
  }
  void TearDown() override {
    sim::ShopImport::reset();
    sim::ItemImport::reset();
  }
  static const sim::ItemData* item(std::int64_t id) { return sim::ItemImport::byId(id); }
  // Keeps order and duplicates, so comparing the result with a list checks the sorting and the
  // once-only rule as well as membership.
  static std::vector<std::int64_t> ids(const std::vector<sim::ShopOffer>& offers) {
    std::vector<std::int64_t> out;
    for (const sim::ShopOffer& o : offers) out.push_back(o.itemId);
    return out;
  }
};

TEST_F(ShopRules, AVendorsOffersAreSortedByPriceThenIdAndLimitedToTheLand) {
  // By price this is 999 at 1, 21 at 5, 20 at 40, 7 and 12 at 50, then 30 at 60. Offer 999 stays
  // in although it has no item record.
  EXPECT_EQ(ids(ShopCatalog::offersForVendor(sim::ShopVendor::ulf, std::nullopt)),
            (std::vector<std::int64_t>{999, 21, 20, 7, 12, 30}))
      << "no land hides every offer with a land list; 7 before 12 at one price";
  // Offer 22 costs 80, so once its land matches it comes last.
  EXPECT_EQ(ids(ShopCatalog::offersForVendor(sim::ShopVendor::ulf, std::string("north"))),
            (std::vector<std::int64_t>{999, 21, 20, 7, 12, 30, 22}));
  // A land that is not on an offer's list hides it just as having no land does: 22 names only
  // "north", which leaves six.
  EXPECT_EQ(ids(ShopCatalog::offersForVendor(sim::ShopVendor::ulf, std::string("south"))).size(), 6u);
  // This list is neither sorted nor limited by land, so 22 is in it. The second vendor adds only
  // 50, because its 7 was already listed by the first.
  EXPECT_EQ(ids(ShopCatalog::offers()), (std::vector<std::int64_t>{12, 7, 20, 21, 22, 30, 999, 50}))
      << "every vendor in file order, each item once";
}

TEST_F(ShopRules, AnItemListedTwiceShowsOnceAtThePriceACartIsCharged) {
  // Loading replaces the fixture's shops entirely, while its items stay. Item 12 is listed at 50
  // and again at 90 for two, and the later listing is the one that counts.
  sim::ShopImport::loadFromJsonString(R"({"vendors": {"ulf": {"offers": [
    {"itemId": 12, "price": 50}, {"itemId": 7, "price": 30}, {"itemId": 12, "price": 90, "count": 2}]}}})");
  const std::vector<sim::ShopOffer> shown = ShopCatalog::offersForVendor(sim::ShopVendor::ulf, std::nullopt);
  // Must stop the test on failure, since the next lines index the second element.
  ASSERT_EQ(ids(shown), (std::vector<std::int64_t>{7, 12}));
  EXPECT_EQ(shown[1].price, 90);
  EXPECT_EQ(shown[1].count, 2);
  // This is the lookup by vendor and item id. Comparing the whole offer with it ties the price and
  // count on screen to what that lookup yields.
  const sim::ShopOffer* charged = sim::ShopBalanceData::offerFor("ulf", 12);
  ASSERT_NE(charged, nullptr);
  EXPECT_EQ(shown[1], *charged);
}

TEST_F(ShopRules, CategoriesSortOffersByTheirItemsKind) {
  struct Case {
    ShopCategory category;
    std::vector<std::int64_t> ids;
  };
  // The land is "north" for every row, or the weapons row would be empty. Offer 999 appears under
  // "all" alone, as it has no item to judge by. Item 20 has the kind "weapon" but belongs to bows
  // and must not show up among the weapons too.
  const std::vector<Case> cases = {
      {ShopCategory::all, {999, 21, 20, 7, 12, 30, 22}},
      {ShopCategory::potions, {7, 12}},
      {ShopCategory::bows, {20}},
      {ShopCategory::weapons, {22}},
      {ShopCategory::ammo, {21}},
      {ShopCategory::armor, {30}},
      {ShopCategory::rings, {}},
      {ShopCategory::gems, {}},
      {ShopCategory::runes, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(ShopCatalog::offersFor(sim::ShopVendor::ulf, c.category, std::string("north"))), c.ids)
        << static_cast<int>(c.category);
  }
  // A null item is what an offer with an unknown id leads to: it matches "all" and no specific
  // category.
  EXPECT_TRUE(ShopCategories::matches(ShopCategory::all, nullptr));
  EXPECT_FALSE(ShopCategories::matches(ShopCategory::potions, nullptr));
  EXPECT_TRUE(ShopCategories::matches(ShopCategory::armor, item(32))) << "a necklace is armour";
  EXPECT_TRUE(ShopCategories::matches(ShopCategory::rings, item(31)));
  // Item 40 is a scroll, and scrolls are found under gems.
  EXPECT_TRUE(ShopCategories::matches(ShopCategory::gems, item(40)));
  EXPECT_TRUE(ShopCategories::matches(ShopCategory::runes, item(50)));
}

TEST_F(ShopRules, TitlesAndCategoriesFallBackByVendor) {
  EXPECT_EQ(ShopCatalog::vendorTitle(sim::ShopVendor::ulf), "Ulf's Wares");
  EXPECT_TRUE(ShopCatalog::vendorUsesCategories(sim::ShopVendor::ulf));
  // This vendor is in the loaded file but does not set the flag, so the answer is its default.
  EXPECT_FALSE(ShopCatalog::vendorUsesCategories(sim::ShopVendor::personal));
  // With no vendors loaded, the title and the categories flag come from defaults that differ by
  // vendor, while the offers are simply empty.
  sim::ShopImport::loadFromJsonString(R"({"vendors": {}})");
  EXPECT_EQ(ShopCatalog::vendorTitle(sim::ShopVendor::ulf), "Ulf");
  EXPECT_EQ(ShopCatalog::vendorTitle(sim::ShopVendor::personal), "Shop");
  EXPECT_TRUE(ShopCatalog::vendorUsesCategories(sim::ShopVendor::ulf));
  EXPECT_FALSE(ShopCatalog::vendorUsesCategories(sim::ShopVendor::personal));
  EXPECT_TRUE(ShopCatalog::offersForVendor(sim::ShopVendor::ulf, std::nullopt).empty());
  // These strings have to equal the vendor keys in the shops document, which is how offers are
  // looked up.
  EXPECT_EQ(shopVendorId(sim::ShopVendor::ulf), "ulf");
  EXPECT_EQ(shopVendorId(sim::ShopVendor::personal), "personal");
}

TEST_F(ShopRules, OffersAreDescribedInOneLine) {
  struct Case {
    std::int64_t id;
    // Empty when the item has nothing to tell, which is not the same as an empty string.
    std::optional<std::string> text;
  };
  // Regeneration is shown at a quarter of the record's number: 4 gives +1 HP and 2 gives +0.5 MP.
  // Wear time is in seconds below a minute and in whole minutes above, so 150 seconds reads 2m.
  // The club's range of 1 is left out while the bow's 5 is shown. A dungeon id that is not known
  // is printed as it stands.
  const std::vector<Case> cases = {
      {7, "+50 HP"},
      {12, "+20 HP - +10 mana - Lv 3"},
      {20, "Atk 9 - Range 5 - 2H"},
      {22, "Atk 14 - Speed +2 - Armor pen 10%"},
      // A wand leaves the counter infused: its bolt flies as far as any
      // shot unless its record names a range of its own.
      {23, "Atk 6 - Range 10"},
      {24, "Atk 6 - Range 4"},
      {25, "Atk 5"},
      {30, "Heavy Armor - Arm 3"},
      {31, "+1 HP/tick - +0.5 MP/tick"},
      {32, "All resist +5% - 2x exp - 59s wear"},
      {33, "2m wear"},
      {34, std::nullopt},
      {40, "Reveals your hidden hunter rank"},
      {41, "Guaranteed +1 up to +20"},
      {42, "Chance upgrade +0\u2026+9"},
      {43, "75% upgrade to +6, no level loss"},
      {44, "Opens no_such_dungeon"},
      {45, "Teleports to no_such_dungeon boss"},
      {46, std::nullopt},
      {50, "Heavy missile - no mana - needs target"},
      {9601, "Holy Forge socket"},
  };
  for (const Case& c : cases) {
    // A null item also yields no description, so without this check a missing record would pass
    // for the rows that expect none, such as 34 and 46.
    ASSERT_NE(item(c.id), nullptr) << c.id;
    EXPECT_EQ(shopOfferDescription(item(c.id)), c.text) << c.id;
  }
  EXPECT_EQ(shopOfferDescription(nullptr), std::nullopt);
  // At a rate of 2 the amounts double: 4 / 4 * 2 is 2 HP and 2 / 4 * 2 is 1 MP. The rate defaults
  // to 1 when left out, as in the loop above.
  EXPECT_EQ(shopOfferDescription(item(31), 2.0), std::optional<std::string>("+2 HP/tick - +1 MP/tick"))
      << "the world's regeneration rate scales the amounts";
}

TEST_F(ShopRules, CountLabelsSayStacksAndCharges) {
  struct Case {
    std::int64_t count;
    std::int64_t id;
    std::optional<std::string> label;
  };
  // Item 50 is a rune, so its count is worded as charges, is shown even for one, and reads "1
  // charge" for 0. Other items get "xN" only above one. Id 0 stands for a null item, which is
  // labelled like an ordinary one.
  const std::vector<Case> cases = {
      {1, 7, std::nullopt}, {5, 7, "x5"}, {0, 50, "1 charge"},  {1, 50, "1 charge"},
      {3, 50, "3 charges"}, {2, 0, "x2"}, {1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shopOfferCountLabel(c.count, c.id == 0 ? nullptr : item(c.id)), c.label) << c.count << " of " << c.id;
  }
}

TEST_F(ShopRules, TheOverlayKeepsItsLandAndFilterUntilOpenedAgain) {
  ShopOverlayStateManager overlay;
  int heard = 0;
  const auto id = overlay.addListener([&] { ++heard; });
  EXPECT_FALSE(overlay.isOpen());
  // The name an overlay has before it was ever opened.
  EXPECT_EQ(overlay.vendorName(), "Ulf");
  // The filter lists 22 before 7, but it only selects: the result is still sorted by price, 50
  // before 80. The land is needed too, as 22 is hidden without "north".
  overlay.open(std::string("north"), "Maren", std::vector<std::int64_t>{22, 7});
  EXPECT_TRUE(overlay.isOpen());
  EXPECT_EQ(overlay.vendorName(), "Maren");
  EXPECT_EQ(ids(overlay.shownOffers(sim::ShopVendor::ulf, ShopCategory::all)), (std::vector<std::int64_t>{7, 22}));
  // An empty list is a filter that lets nothing through, unlike a filter left out, which lets
  // every offer through.
  overlay.open(std::nullopt, "Maren", std::vector<std::int64_t>{});
  EXPECT_TRUE(overlay.shownOffers(sim::ShopVendor::ulf, ShopCategory::all).empty()) << "an empty filter shows nothing";
  overlay.open(std::nullopt, "Ulf");
  EXPECT_EQ(overlay.onlyItemIds(), std::nullopt) << "opening without a filter clears the old one";
  // Six and not seven: the land given at the first opening is gone as well, so 22 is hidden again.
  EXPECT_EQ(overlay.shownOffers(sim::ShopVendor::ulf, ShopCategory::all).size(), 6u);
  // One call for each of the three openings, counted before the overlay is closed.
  EXPECT_EQ(heard, 3);
  overlay.close();
  EXPECT_FALSE(overlay.isOpen());
  // The listener refers to the local counter, which is destroyed before the overlay, so it is
  // taken off while both still exist.
  overlay.removeListener(id);
}

// Without an id the event answers no particular request, which the tests below use for the ignored
// case.
sim::SimEvent bought(std::optional<std::string> requestId) {
  sim::ShopPurchaseEvent e;
  e.requestId = std::move(requestId);
  return sim::SimEvent(std::move(e));
}

sim::SimEvent refused(std::optional<std::string> requestId) {
  sim::ShopPurchaseRejectedEvent e;
  e.requestId = std::move(requestId);
  return sim::SimEvent(std::move(e));
}

TEST(ShopCorrelator, AnAnswerDuringTheSubmitIsTheSubmitsAndALaterOneTheCallbacks) {
  ShopPurchaseRequestCorrelator c;
  int called = 0;
  const auto callback = [&](const sim::SimEvent&) { ++called; };
  // This program's own world: the answer arrives inside the submit.
  c.registerRequest(" r1 ");
  // The request is registered but its submit has not finished, so the answer is kept for
  // finishSubmit and the callback stays silent. Ids are compared without surrounding spaces, here
  // on registering and below on the event and on the submit.
  c.onAuthoritativeResult(bought(std::string("r1")), callback);
  EXPECT_EQ(c.finishSubmit("r1"), ShopBuySubmitStatus::accepted);
  c.registerRequest("r2");
  c.onAuthoritativeResult(refused(std::string(" r2")), callback);
  EXPECT_EQ(c.finishSubmit("r2 "), ShopBuySubmitStatus::rejected);
  EXPECT_EQ(called, 0);
  // A server: the answer comes after the submit, once.
  c.registerRequest("r3");
  // No answer is there yet, so the slot stays and the next matching answer goes to the callback.
  EXPECT_EQ(c.finishSubmit("r3"), ShopBuySubmitStatus::pending);
  c.onAuthoritativeResult(bought(std::string("r3")), callback);
  // The first answer used up the slot, so a repeated one finds nothing and the callback is not run
  // twice.
  c.onAuthoritativeResult(bought(std::string("r3")), callback);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(c.pendingCount(), 0u);
  // What no slot awaits is ignored.
  c.registerRequest("   ");
  // An id of spaces alone is empty once trimmed and takes no slot.
  EXPECT_EQ(c.pendingCount(), 0u);
  c.onAuthoritativeResult(bought(std::nullopt), callback);
  c.onAuthoritativeResult(bought(std::string("  ")), callback);
  c.onAuthoritativeResult(bought(std::string("unknown")), callback);
  // A sale is not an answer to a purchase, so it has no status and reaches no callback.
  c.onAuthoritativeResult(sim::SimEvent(sim::ShopSellEvent{}), callback);
  // An unknown id gives the same status as one still waiting, so "pending" does not prove that a
  // slot exists.
  EXPECT_EQ(c.finishSubmit("never-registered"), ShopBuySubmitStatus::pending);
  EXPECT_EQ(called, 1);
  // The status follows from the type of the event alone; the request id plays no part.
  EXPECT_EQ(shopBuySubmitStatusFromResult(bought(std::nullopt)), ShopBuySubmitStatus::accepted);
  EXPECT_EQ(shopBuySubmitStatusFromResult(refused(std::nullopt)), ShopBuySubmitStatus::rejected);
  EXPECT_EQ(shopBuySubmitStatusFromResult(sim::SimEvent(sim::ShopSellEvent{})), std::nullopt);
}

TEST(ShopCorrelator, TheSubmitGetsTheWorldsOwnAnswerAndAWorldThatNeverAnswersIsBounded) {
  ShopPurchaseRequestCorrelator c;
  c.registerRequest("r1");
  sim::ShopPurchaseRejectedEvent refusal;
  refusal.requestId = "r1";
  refusal.reason = "potion_cap";
  // No callback is needed here, because the answer comes before the submit is finished and is
  // stored whole, reason included.
  c.onAuthoritativeResult(sim::SimEvent(refusal), nullptr);
  const ShopPurchaseRequestCorrelator::Finished done = c.finishSubmitWithResult("r1");
  EXPECT_EQ(done.status, ShopBuySubmitStatus::rejected);
  ASSERT_TRUE(done.result.has_value());
  ASSERT_NE(done.result->as<sim::ShopPurchaseRejectedEvent>(), nullptr);
  EXPECT_EQ(done.result->as<sim::ShopPurchaseRejectedEvent>()->reason, "potion_cap") << "its reason can be told";
  // Handing over the result also removes it, so asking again finds none.
  EXPECT_FALSE(c.finishSubmitWithResult("r1").result.has_value()) << "taken once";

  // Carts sent to a silent world: the oldest goes past the bound.
  const std::size_t extra = 3;
  // Each submit finishes without an answer, so its slot stays occupied. Past the bound every new
  // request pushes out the oldest: three extra ones drop cart-0, cart-1 and cart-2.
  for (std::size_t i = 0; i < ShopPurchaseRequestCorrelator::kMaxSlots + extra; ++i) {
    const std::string id = "cart-" + std::to_string(i);
    c.registerRequest(id);
    EXPECT_EQ(c.finishSubmit(id), ShopBuySubmitStatus::pending);
  }
  ASSERT_EQ(c.pendingCount(), ShopPurchaseRequestCorrelator::kMaxSlots);
  const std::vector<std::string> ids = c.pendingIds();
  ASSERT_EQ(ids.size(), ShopPurchaseRequestCorrelator::kMaxSlots);
  EXPECT_EQ(ids.front(), "cart-" + std::to_string(extra)) << "oldest first, the first three dropped";
  EXPECT_EQ(ids.back(), "cart-" + std::to_string(ShopPurchaseRequestCorrelator::kMaxSlots + extra - 1));
  int called = 0;
  c.onAuthoritativeResult(bought(std::string("cart-0")), [&](const sim::SimEvent&) { ++called; });
  EXPECT_EQ(called, 0) << "a dropped cart's late answer is not ours to word";
  // cart-5 is still among the slots, so its answer arrives and frees one, which is why the count
  // below is one under the bound.
  c.onAuthoritativeResult(bought(std::string("cart-5")), [&](const sim::SimEvent&) { ++called; });
  EXPECT_EQ(called, 1);
  // Registering an id again replaces its slot without growing the list.
  c.registerRequest("cart-6");
  EXPECT_EQ(c.pendingCount(), ShopPurchaseRequestCorrelator::kMaxSlots - 1);
  // The replaced id counts as the newest and moves to the end, so it will be dropped last.
  EXPECT_EQ(c.pendingIds().back(), "cart-6");
}

}  // namespace
}  // namespace quill::client
