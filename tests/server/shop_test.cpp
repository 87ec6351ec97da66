// The NPC shop's cart rules and the quill-coin purchase coordinator, on the
// small test catalog with vendors of their own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/shop_catalog.h"
#include "items/item_fixture.h"
#include "sim/core/clock.h"
#include "sim/economy/shop_authority.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_market.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/shop_purchase_coordinator.h"

namespace quill::sim::testing {
namespace {

// Runs carts through ShopAuthority alone: cart builds the intent, buy returns the resulting events
// without applying them, and reasonOf boils those down to one word to compare. Item 288 is on both
// lists, at 25 gold from ulf and 4 quill coins from personal, so the vendor decides price and
// currency.
class ShopRulesTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    ItemCatalogTest::SetUp();
    ShopImport::loadFromJsonString(R"({"vendors": {
      "ulf": {"offers": [{"itemId": 288, "price": 25}, {"itemId": 500, "price": 20, "count": 50},
                         {"itemId": 400, "price": 150}, {"itemId": 800, "price": 5, "lands": ["kemet"]},
                         {"itemId": 601, "price": 10, "count": 3}]},
      "personal": {"offers": [{"itemId": 288, "price": 4}, {"itemId": 900, "price": 30},
                              {"itemId": 400, "price": 10, "currency": "gold"}]}}})");
  }
  static ShopBuyCartIntent cart(std::vector<std::pair<std::int64_t, std::int64_t>> lines,
                                std::string vendor = "personal", std::string actor = "p") {
    ShopBuyCartIntent c;
    c.actorId = std::move(actor);
    // A class listed twice keeps its last count; the counts are not added up.
    for (const auto& [id, n] : lines) c.quantities.insert_or_assign(id, n);
    c.vendorId = std::move(vendor);
    // Each cart carries the same request id, so two carts sent through the coordinator count as
    // one request unless a test changes it.
    c.requestId = "buy-1";
    return c;
  }
  // A lone event that is no rejection reads as "bought", whatever its type; none or several read
  // as their number.
  static std::string reasonOf(const std::vector<SimEvent>& events) {
    if (events.size() != 1) return "events: " + std::to_string(events.size());
    if (const auto* r = events[0].as<ShopPurchaseRejectedEvent>()) return r->reason;
    return "bought";
  }
  // Only asks the authority: wallet and bag stay as they were, so carts tried one after another
  // all meet the same balance.
  std::vector<SimEvent> buy(const ShopBuyCartIntent& c) {
    const WorldShopPorts ports(w.world());
    return ShopAuthority(ports, w.world()).applyShopBuyCart(c);
  }
  ItemWorld w;
};

TEST_F(ShopRulesTest, CartsAreRefusedForTheFirstRuleTheyBreak) {
  HeadlessActor& a = w.add("p", 3, 3);
  a.quillCoins = 100;
  a.gold = 1000;
  ShopBuyCartIntent wandWithPhysical = cart({{900, 1}});
  wandWithPhysical.wandElements.insert_or_assign(900, std::string("physical"));
  ShopBuyCartIntent elementForAbsentItem = cart({{288, 1}});
  elementForAbsentItem.wandElements.insert_or_assign(900, std::string("fire"));
  struct Case {
    const char* name;
    ShopBuyCartIntent intent;
    const char* reason;
  };
  // Each cart breaks one rule. For the wallet, 26 draughts at 4 coins cost 104, over the 100 held,
  // while staying under the bound on units.
  const Case cases[] = {
      {"empty", cart({}), "invalid_cart"},
      {"100 units", cart({{288, 100}}), "invalid_cart"},
      {"no offer", cart({{289, 1}}), "invalid_cart"},
      {"mixed currencies", cart({{288, 1}, {400, 1}}), "invalid_cart"},
      {"a gold-only cart at the coin shop", cart({{400, 1}}), "invalid_cart"},
      {"the merchant out of reach", cart({{288, 1}}, "ulf"), "npc_not_in_range"},
      {"another vendor", cart({{288, 1}}, "bob"), "npc_not_in_range"},
      {"a physical wand", wandWithPhysical, "invalid_element"},
      {"an element for an item not bought", elementForAbsentItem, "invalid_element"},
      {"a wand without an element", cart({{900, 1}}), "element_required"},
      {"more than the wallet", cart({{288, 26}}), "insufficient_quill_coins"},
  };
  for (const Case& c : cases) EXPECT_EQ(reasonOf(buy(c.intent)), c.reason) << c.name;
  // 25 draughts cost exactly the 100 coins, so a price equal to the balance passes.
  EXPECT_EQ(reasonOf(buy(cart({{288, 25}}))), "bought");
  EXPECT_EQ(reasonOf(buy(cart({{288, 99}}))), "insufficient_quill_coins");  // 99 units pass the bound

  // 11 more would make 101 draughts. They cost 44 coins, so the wallet is not what refuses them.
  a.inventory = {entry(kHealthDraught, 90)};
  EXPECT_EQ(reasonOf(buy(cart({{288, 11}}))), "potion_cap");
  // With 25 swords and no draughts there is no stack to add to, and no row left for a new one.
  a.inventory.assign(25, entry(kSword));
  EXPECT_EQ(reasonOf(buy(cart({{288, 1}}))), "inventory_full");
}

TEST_F(ShopRulesTest, TheMerchantsOffersForAnActorOutsideTheWorld) {
  // No reach check and no land: offers kept to lands are not sold, the rest are.
  EXPECT_EQ(reasonOf(buy(cart({{800, 1}}, "ulf", "nobody"))), "offer_not_sold_here");
  // An actor in the world hears npc_not_in_range for this vendor; without a reach check the cart
  // fails on having no such offers.
  EXPECT_EQ(reasonOf(buy(cart({{288, 1}}, "bob", "nobody"))), "invalid_cart");
  EXPECT_EQ(reasonOf(buy(cart({{288, 1}}, "ulf", "nobody"))), "insufficient_gold");  // the ports know no gold
}

TEST_F(ShopRulesTest, APurchasePreviewsTheBagWithStacksAndNewRows) {
  HeadlessActor& a = w.add("p", 3, 3);
  a.quillCoins = 50;
  a.inventory = {entry(kSword), entry(kHealthDraught, 3)};
  ShopBuyCartIntent c = cart({{288, 2}, {900, 1}});
  c.wandElements.insert_or_assign(900, std::string("ice"));
  const auto events = buy(c);
  ASSERT_EQ(reasonOf(events), "bought");
  const auto& p = *events[0].as<ShopPurchaseEvent>();
  EXPECT_EQ(p.currencyId, "quillCoins");
  // Two draughts at 4 and a wand at 30 make 38, leaving 12 of the 50 coins.
  EXPECT_EQ(p.currencySpent, 38);
  EXPECT_EQ(p.goldSpent, 0);
  EXPECT_EQ(p.currencyAfter, 12);
  EXPECT_FALSE(p.goldAfter);
  ASSERT_EQ(p.items.size(), 3u);  // one line per unit
  EXPECT_EQ(p.items[2].attackElement, "ice");
  ASSERT_TRUE(p.inventory);
  ASSERT_EQ(p.inventory->size(), 3u);
  EXPECT_EQ((*p.inventory)[1].count, 5);  // onto the draughts
  EXPECT_EQ((*p.inventory)[2].itemClassId, 900);
  // The preview already gives the new row its instance id, before anything enters the real bag.
  EXPECT_TRUE(ItemInstanceIds::isValid(*(*p.inventory)[2].itemInstanceId));
  EXPECT_EQ(a.quillCoins, 50);  // nothing changes before the event is applied
}

TEST_F(ShopRulesTest, TotalsAndBagFit) {
  // A quantity counts offers, not single items: 3 lots of 50 arrows at 20 and 2 draughts at 25
  // make 110.
  EXPECT_EQ(ShopAuthority::cartTotalCost(cart({{500, 3}, {288, 2}}, "ulf").quantities, "ulf"), 110);
  EXPECT_FALSE(ShopAuthority::cartTotalCost({}, "ulf"));
  const auto stacks = [](std::int64_t id) { return id != kSword; };
  // Takes the free rows of a ten-row bag and hands on the used ones. Without a free row only
  // classes already held, and able to stack, still fit.
  const auto fits = [&](std::set<std::int64_t> held, std::vector<std::pair<std::int64_t, std::int64_t>> lines,
                        std::int64_t free) {
    return ShopAuthority::canFitCartInInventory(std::move(held), 10, stacks, cart(lines, "ulf").quantities, 10 - free,
                                                "ulf");
  };
  EXPECT_TRUE(fits({kArrows}, {{500, 3}}, 0));  // onto the stack already there
  EXPECT_TRUE(fits({}, {{500, 2}}, 1));
  EXPECT_FALSE(fits({}, {{400, 2}}, 1));
  EXPECT_TRUE(fits({}, {{400, 2}}, 2));
}

TEST(QuillWallet, RejectionsOfTheActorCarryTheBalance) {
  ShopPurchaseRejectedEvent mine{std::nullopt, "p", "invalid_cart", std::nullopt, std::nullopt};
  // Already carries a balance, so it must keep its own request id and 3 coins instead of taking r1
  // and 70.
  ShopPurchaseRejectedEvent stamped{std::string("r0"), "p", "x", std::string("quillCoins"), 3};
  // Belongs to another actor, who must not be sent p's balance.
  ShopPurchaseRejectedEvent other{std::nullopt, "q", "invalid_cart", std::nullopt, std::nullopt};
  const auto out = attachQuillWalletToRejections({SimEvent(mine), SimEvent(stamped), SimEvent(other)}, "p", 70, "r1");
  const auto& first = *out[0].as<ShopPurchaseRejectedEvent>();
  EXPECT_EQ(first.currencyAfter, 70);
  EXPECT_EQ(first.currencyId, "quillCoins");
  EXPECT_EQ(first.requestId, "r1");
  EXPECT_EQ(*out[1].as<ShopPurchaseRejectedEvent>(), stamped);
  EXPECT_EQ(*out[2].as<ShopPurchaseRejectedEvent>(), other);
}

// A store whose wallet another writer bumps between loads and commits.
class BumpingStore final : public AccountStashStore {
 public:
  // Returns the snapshot read before the bump, while the inner store already holds the next
  // version, so a commit based on it conflicts. Tabs, gold and coins stay the same; each load uses
  // up one bump.
  AccountStashSnapshot load(const std::string& a) override {
    AccountStashSnapshot s = inner.load(a);
    if (bumps > 0) {
      --bumps;
      inner.replaceSnapshot(a, AccountStashSnapshot{s.version + 1, s.tabs, s.gold, s.quillCoins});
    }
    return s;
  }
  void replaceSnapshot(const std::string& a, const AccountStashSnapshot& s) override { inner.replaceSnapshot(a, s); }
  StashCommitResult commitTransaction(const std::string& a, const std::string& c, std::int64_t v, const wire::Json& r,
                                      const std::string& id, const AccountStashSnapshot& s,
                                      const StashCommitOptions& o) override {
    return inner.commitTransaction(a, c, v, r, id, s, o);
  }
  void replaceQuillCoins(const std::string& a, std::int64_t b, std::optional<std::int64_t> v) override {
    inner.replaceQuillCoins(a, b, v);
  }
  // Open to the tests, which seed and read the wallet here without using up a bump.
  MemoryAccountStashStore inner;
  int bumps = 0;
};

// Sends carts through the purchase coordinator, which spends the account's stored wallet and fills
// the actor's bag, unlike buy above.
class CoinShopTest : public ShopRulesTest {
 protected:
  // The answer is read as soon as handle returns, so this relies on the callback having run by
  // then; otherwise reasonOf reports "events: 0". An error passed to the second callback is thrown
  // into the test.
  std::vector<SimEvent> purchase(const ShopBuyCartIntent& c, const std::string& character = "c1") {
    std::vector<SimEvent> out;
    coordinator.handle(
        "acct-p", "p", character, c, [&](std::vector<SimEvent> e) { out = std::move(e); },
        [](const std::exception_ptr& e) { std::rethrow_exception(e); });
    return out;
  }
  // Empty both when the answer is no single rejection and when the rejection names no balance.
  static std::optional<std::int64_t> balanceOf(const std::vector<SimEvent>& events) {
    const auto* r = events.size() == 1 ? events[0].as<ShopPurchaseRejectedEvent>() : nullptr;
    return r == nullptr ? std::nullopt : r->currencyAfter;
  }
  ActorLockTable locks;
  BumpingStore store;
  ManualClock clock{timestampFromMillis(1'000'000)};
  // Declared last: it is built from the members above, which must exist before it and outlive it.
  ShopPurchaseCoordinator coordinator{locks, w.world(), store, clock};
};

TEST_F(CoinShopTest, APurchaseSpendsTheAccountsWalletOnceAndFillsTheBag) {
  HeadlessActor& a = w.add("p", 3, 3);
  a.quillCoins = 999;  // the character's own number is not the wallet
  store.inner.replaceQuillCoins("acct-p", 20);
  const auto bought = purchase(cart({{288, 3}}));
  ASSERT_EQ(reasonOf(bought), "bought");
  // 3 draughts at 4 coins take 12 of the 20; the actor's 999 is then overwritten with the stored
  // 8.
  EXPECT_EQ(store.inner.load("acct-p").quillCoins, 8);
  EXPECT_EQ(a.quillCoins, 8);
  ASSERT_EQ(a.inventory.size(), 1u);
  EXPECT_EQ(a.inventory[0].count, 3);

  EXPECT_EQ(reasonOf(purchase(cart({{288, 3}}))), "duplicate_request");
  EXPECT_FALSE(balanceOf(purchase(cart({{288, 3}}))));
  // Past the coordinator's memory the store still knows the request.
  clock.advanceMillis(601'000);
  // The cart differs but the request id does not, and the id decides. This refusal carries the
  // balance, which the earlier one did not.
  const auto late = purchase(cart({{288, 1}}));
  EXPECT_EQ(reasonOf(late), "duplicate_request");
  EXPECT_EQ(balanceOf(late), 8);
  EXPECT_EQ(a.inventory[0].count, 3);

  ShopBuyCartIntent dear = cart({{288, 3}});
  dear.requestId = "buy-2";
  EXPECT_EQ(reasonOf(purchase(dear)), "insufficient_quill_coins");
  EXPECT_EQ(balanceOf(purchase(dear)), 8);
}

TEST_F(CoinShopTest, MalformedRequestsAndConflictsLeaveThePlayerAsItWas) {
  HeadlessActor& a = w.add("p", 3, 3);
  store.inner.replaceQuillCoins("acct-p", 20);
  // The coordinator takes only the coin shop's carts; a merchant's cart is refused here before any
  // rule of the shop is tried.
  ShopBuyCartIntent merchant = cart({{288, 1}}, "ulf");
  EXPECT_EQ(reasonOf(purchase(merchant)), "invalid_purchase_request");
  ShopBuyCartIntent blank = cart({{288, 1}});
  blank.requestId = " ";
  EXPECT_EQ(reasonOf(purchase(blank)), "invalid_purchase_request");
  EXPECT_EQ(reasonOf(purchase(cart({{288, 1}}, "personal", "someone-else"))), "invalid_purchase_request");
  EXPECT_EQ(reasonOf(purchase(cart({{288, 1}}), "")), "invalid_purchase_request");

  // Two stale loads use up the first try and its one retry, so the purchase ends as a conflict
  // with nothing in the bag.
  store.bumps = 2;  // bumped before both commits
  const auto conflict = purchase(cart({{288, 1}}));
  EXPECT_EQ(reasonOf(conflict), "account_state_conflict");
  EXPECT_TRUE(a.inventory.empty());
  // The same request id is bought now, so the conflict did not use it up; 16 coins left of 20 show
  // a single charge.
  store.bumps = 1;  // once: priced again and bought
  EXPECT_EQ(reasonOf(purchase(cart({{288, 1}}))), "bought");
  EXPECT_EQ(a.quillCoins, 16);
}

}  // namespace
}  // namespace quill::sim::testing
