// The merchant's counter without a window: what a cart costs and says,
// the quantity dialog's bounds, the held step button's beat, the sell
// prices, and how the answers of a world here and of a server far away are
// worded on the counter's one feedback line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/items/boss_chest_state.h"
#include "components/game/panels/market_model.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "components/game/panels/shop_catalog_rules.h"
#include "components/game/panels/shop_panel.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "imports/shop_catalog.h"
#include "sim/economy/shop_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// Drives the merchant's counter without a window: the fixture wires a ShopPanelState to its own
// hero, keeps each intent the counter submits, and lets a test answer from inside the send, as a
// local world does. A test opens a counter, buys or sells, then checks the sent intents, the
// returned status and the message line. A server's later answer is played by calling onPurchase,
// onRejected or onSell after the send. Counters made in one test share hero, sent and answer, so
// cases reset these between runs. The tests outside the fixture check wording, layout sums, the
// quantity dialog and the held button.
class ShopRules : public ::testing::Test {
 protected:
  // Goods and prices come from the catalogs, so they are loaded before the first counter opens.
  // This covers the fixture's tests only; a plain TEST that reads the catalog loads it for itself.
  static void SetUpTestSuite() { sim::CatalogBootstrap::ensureLoaded(); }

  // A counter whose sends are kept; `answer` stands for the world and is
  // called during the send when the world runs here.
  ShopPanelState counter(bool local) {
    ShopPanelState::Ports ports;
    // The hero is handed out by pointer, not copied, so a test can change gold, coins or inventory
    // on an existing counter and the next purchase is judged by the new values.
    ports.hero = [this] { return &hero; };
    ports.actorId = [] { return std::string("local"); };
    // The intent is recorded before the answer runs. An answer that throws therefore still leaves
    // its intent in `sent`, which the breaking-send case of the purchase test relies on.
    ports.submit = [this](const sim::SimIntent& intent) {
      sent.push_back(intent);
      if (answer) answer(intent);
    };
    // Captured by value, because the port is called long after counter() has returned. It decides
    // how silence is read: an unanswered sale says "Sale submitted" with a server and "Could not
    // sell item" with a world here.
    ports.worldIsLocal = [local] { return local; };
    // The ports hold the fixture's `this`, so a counter must not outlive the test that made it.
    return ShopPanelState(std::move(ports));
  }
  // Gives null when the intent is of another kind, so callers check the pointer before reading the
  // cart.
  static const sim::ShopBuyCartIntent* cartOf(const sim::SimIntent& intent) {
    return intent.as<sim::ShopBuyCartIntent>();
  }
  static std::optional<ShopLine> lineFor(const ShopPanelState& shop, std::int64_t itemId) {
    for (const ShopLine& l : shop.lines()) {
      if (l.itemId == itemId) return l;
    }
    return std::nullopt;
  }

  // The id matches what the actorId port returns and what the played answers carry as their actor.
  sim::HeadlessActor hero{"local", 100, 0, 0};
  // Grows across all counters of a test; a test that counts sends for one case clears it first.
  std::vector<sim::SimIntent> sent;
  // Empty by default, which plays a world that has not answered. Lambdas put here often hold a
  // local counter by reference, so they must be replaced or cleared before that counter is gone.
  std::function<void(const sim::SimIntent&)> answer;
};

// Checks the order on the full list first, then compares each chip with the shop catalog's own
// answer for that category.
TEST_F(ShopRules, TheCountersGoodsAreTheLandsCheapestFirstAndTheChipsNarrowThem) {
  ShopPanelState shop = counter(true);
  shop.open("Ulf", std::nullopt);
  const std::vector<ShopLine> all = shop.offers();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.size(), shop.lines().size());
  for (std::size_t i = 1; i < all.size(); ++i) {
    const ShopLine& a = all[i - 1];
    const ShopLine& b = all[i];
    // Price decides and the item id breaks ties, so two goods at 10 gold stand with the lower id
    // first. The order is strict: the same id twice at one price would fail.
    EXPECT_TRUE(a.price < b.price || (a.price == b.price && a.itemId < b.itemId)) << a.itemId << " then " << b.itemId;
  }
  EXPECT_TRUE(shop.usesCategories());
  std::size_t shownUnderChips = 0;
  for (ShopCategory c : kShopCategories) {
    shop.setCategory(c);
    for (const ShopLine& l : shop.offers()) {
      EXPECT_TRUE(ShopCategories::matches(c, sim::ItemImport::importedItems().get(l.itemId))) << shopCategoryLabel(c);
    }
    // The chips show exactly the shop catalog's offers of the category, in its order.
    std::vector<std::int64_t> shown;
    for (const ShopLine& l : shop.offers()) shown.push_back(l.itemId);
    std::vector<std::int64_t> catalog;
    for (const sim::ShopOffer& o : ShopCatalog::offersFor(sim::ShopVendor::ulf, c, std::nullopt)) {
      catalog.push_back(o.itemId);
    }
    // Compares the ids in sequence, so a good that is absent, extra or out of place under a chip
    // fails here.
    EXPECT_EQ(shown, catalog) << shopCategoryLabel(c);
    // The chip for everything is left out of the sum, since it would reach the total alone. A good
    // may sit under two chips and count twice, hence "at least" in the check below.
    if (c != ShopCategory::all) shownUnderChips += shop.offers().size();
  }
  EXPECT_GE(shownUnderChips, shop.lines().size()) << "every good is under some chip";
  shop.setCategory(ShopCategory::potions);
  // Without this, an empty potion list would let the loop below pass with nothing checked.
  ASSERT_FALSE(shop.offers().empty());
  for (const ShopLine& l : shop.offers()) {
    EXPECT_EQ(sim::ItemImport::byId(l.itemId)->kind, sim::ItemKind::healing);
  }
}

// Recomputes each card's texts from the catalog and compares them, then reopens the same counter
// with different filters and as the personal shop to see that nothing of the previous opening
// stays behind.
TEST_F(ShopRules, TheCardsTakeTheirLineBadgeTitleAndFilterFromTheShopCatalog) {
  ShopPanelState shop = counter(true);
  shop.open("Ulf", std::nullopt);
  ASSERT_FALSE(shop.offers().empty());
  // The comparisons in the loop also hold when both sides have no text, so these two flags demand
  // at least one real description and one real badge.
  bool anyDescription = false;
  bool anyBadge = false;
  for (const ShopLine& l : shop.offers()) {
    const sim::ItemData* item = sim::ItemImport::importedItems().get(l.itemId);
    EXPECT_EQ(l.description, shopOfferDescription(item)) << l.itemId;
    const sim::ShopVendorDef* ulf = sim::ShopImport::forVendor(sim::ShopVendor::ulf);
    ASSERT_NE(ulf, nullptr);
    // The vendor's own offer is looked up because the badge is worked out from the pack count
    // written there, independently of what the counter's line says.
    const auto offer = std::find_if(ulf->offers.begin(), ulf->offers.end(),
                                    [&](const sim::ShopOffer& o) { return o.itemId == l.itemId; });
    ASSERT_NE(offer, ulf->offers.end());
    EXPECT_EQ(l.countLabel, shopOfferCountLabel(offer->count, item)) << l.itemId;
    anyDescription = anyDescription || l.description.has_value();
    anyBadge = anyBadge || l.countLabel.has_value();
  }
  EXPECT_TRUE(anyDescription) << "Ulf's draughts say what they restore";
  EXPECT_TRUE(anyBadge) << "his arrows come in packs";
  EXPECT_TRUE(shop.overlay().isOpen());
  EXPECT_EQ(shop.overlay().vendorName(), "Ulf");

  // A filter of goods narrows the counter; an empty one shows nothing.
  const std::int64_t only = shop.offers().back().itemId;
  // Opening an already open counter replaces its filter; no close is needed in between.
  shop.open("Ulf", std::nullopt, sim::ShopVendor::ulf, std::vector<std::int64_t>{only});
  ASSERT_EQ(shop.offers().size(), 1u);
  EXPECT_EQ(shop.offers().front().itemId, only);
  EXPECT_EQ(shop.lines().size(), 1u) << "the numbered list too";
  // An empty list is not the same as no list: the first leaves nothing for sale, while leaving the
  // argument out brings back the whole stock.
  shop.open("Ulf", std::nullopt, sim::ShopVendor::ulf, std::vector<std::int64_t>{});
  EXPECT_TRUE(shop.offers().empty());
  shop.open("Ulf", std::nullopt);
  EXPECT_GT(shop.offers().size(), 1u) << "opened again without a filter, the filter is gone";

  // The player's own counter is named by the catalog.
  shop.openPersonal();
  // The same object was Ulf's a moment ago, so title, vendor id and the use of chips must all
  // change over with openPersonal.
  EXPECT_EQ(shop.title(), ShopCatalog::vendorTitle(sim::ShopVendor::personal));
  EXPECT_EQ(shop.vendorId(), "personal");
  EXPECT_FALSE(shop.usesCategories());
  shop.close();
  EXPECT_FALSE(shop.isOpen());
  EXPECT_TRUE(shop.offers().empty());
}

TEST(ShopScreenRules, TheTabsFadeIn200MsAndTheChipRowScrollsOnlyWithinItself) {
  // The fade is the elapsed time over 200 ms, held between 0 and 1: 50 ms gives 0.25 and 199 ms
  // gives 0.995. A time before the start counts as 0.
  const struct {
    std::int64_t ms;
    double fade;
  } fades[] = {{-10, 0}, {0, 0}, {50, 0.25}, {100, 0.5}, {199, 0.995}, {200, 1}, {5000, 1}};
  for (const auto& f : fades) EXPECT_NEAR(shopTabFade(f.ms), f.fade, 1e-12) << f.ms;
  // The wanted offset is held between 0 and the part of the row that does not fit. Chips 700 wide
  // in a strip of 400 scroll at most 300, so 900 becomes 300; chips of 300 fit in 400 and stay at
  // 0.
  const struct {
    double wanted;
    double chips;
    double shown;
    double scroll;
  } scrolls[] = {{40, 300, 400, 0}, {-20, 700, 400, 0}, {120, 700, 400, 120}, {900, 700, 400, 300}};
  for (const auto& s : scrolls) EXPECT_DOUBLE_EQ(shopChipScroll(s.wanted, s.chips, s.shown), s.scroll) << s.wanted;
}

// Each case gets its own counter and purse and tries to buy the first good. With a world here the
// answer arrives while buyQuantities is still running, so the returned status already tells the
// outcome; with a server it returns pending and the answer is played afterwards.
TEST_F(ShopRules, APurchaseIsCheckedAgainstThePurseAndWordedFromTheWorldsAnswer) {
  struct Case {
    const char* what;
    bool local;
    std::int64_t gold;
    std::int64_t quantity;
    // What the world answers: nothing, a purchase or a refusal with this reason.
    std::optional<std::string> refusal;
    // False installs no answer, which serves both the server that replies later and the purchases
    // that never leave the counter.
    bool answers;
    // No status at all means the counter did not submit; that is different from rejected, which
    // follows a send.
    std::optional<ShopBuySubmitStatus> status;
    bool sends;
    // The send itself breaks (the link, the world).
    bool throws = false;
  };
  // Opened just to learn the first good and its price, so that the purses below follow the catalog
  // instead of fixed numbers.
  ShopPanelState probe = counter(true);
  probe.open("Ulf", std::nullopt);
  ASSERT_FALSE(probe.offers().empty());
  const ShopLine line = probe.offers().front();
  // The price is for one pack, so this is the cost of three packs. A purse of exactly this sum
  // buys, and one gold less does not.
  const std::int64_t total3 = line.price * 3;
  const Case cases[] = {
      {"a world here takes the cart", true, total3 * 2, 3, std::nullopt, true, ShopBuySubmitStatus::accepted, true},
      {"a purse exactly the price is enough", true, total3, 3, std::nullopt, true, ShopBuySubmitStatus::accepted, true},
      {"a world here refuses with its reason", true, total3, 3, "potion_cap", true, ShopBuySubmitStatus::rejected,
       true},
      {"a server answers later", false, total3, 3, std::nullopt, false, ShopBuySubmitStatus::pending, true},
      {"a purse short of the total sends nothing", true, total3 - 1, 3, std::nullopt, false, std::nullopt, false},
      {"a quantity of 0 does nothing", true, total3, 0, std::nullopt, false, std::nullopt, false},
      {"a send that breaks is one sentence", true, total3, 3, std::nullopt, true, ShopBuySubmitStatus::rejected, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    hero.gold = c.gold;
    // The previous case's lambda refers to a counter that no longer exists; clearing it keeps it
    // from being called before a new one is set.
    answer = nullptr;
    ShopPanelState shop = counter(c.local);
    shop.open("Ulf", std::nullopt);
    if (c.answers) {
      // Set after the counter is built because it answers through that counter. A failed ASSERT
      // inside leaves only this lambda, and the checks after the purchase still run.
      answer = [&](const sim::SimIntent& intent) {
        if (c.throws) throw std::runtime_error("link lost");
        const auto* cart = cartOf(intent);
        ASSERT_NE(cart, nullptr);
        if (c.refusal) {
          (void)shop.onRejected(sim::ShopPurchaseRejectedEvent{cart->requestId, "local", *c.refusal}, true);
          return;
        }
        sim::ShopPurchaseEvent bought;
        // The answer repeats the cart's request id, which is how the counter knows that it belongs
        // to this purchase.
        bought.requestId = cart->requestId;
        bought.actorId = "local";
        bought.goldSpent = total3;
        bought.currencySpent = total3;
        // Three packs make three lines of line.count units. The sentence counts units, so packs of
        // 5 would read "Bought 15 items".
        for (int i = 0; i < 3; ++i) bought.items.push_back(sim::ShopPurchaseLine{line.itemId, line.count});
        (void)shop.onPurchase(bought, true);
      };
    }
    const auto status = shop.buyQuantities({{line.itemId, c.quantity}});
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(!sent.empty(), c.sends);
    const std::string units = std::to_string(3 * line.count);
    if (c.status == ShopBuySubmitStatus::accepted) {
      EXPECT_EQ(shop.message(), "Bought " + units + " items for " + shopCurrencyText(total3, false));
      EXPECT_TRUE(shop.pendingRequests().empty()) << "one answer, one line";
    } else if (c.status == ShopBuySubmitStatus::rejected && c.throws) {
      // The exception does not reach the caller: the counter turns it into a rejected status and
      // this general sentence, and the purse stays as it was.
      EXPECT_EQ(shop.message(), "Could not buy items");
      EXPECT_EQ(hero.gold, c.gold) << "nothing else changes";
    } else if (c.status == ShopBuySubmitStatus::rejected) {
      // The world sends a bare code; the counter shows the sentence for it, not "potion_cap".
      EXPECT_EQ(shop.message(), "Purchase rejected: carried potion limit reached");
    } else if (c.status == ShopBuySubmitStatus::pending) {
      EXPECT_EQ(shop.message(), "Purchase submitted");
      ASSERT_EQ(shop.pendingRequests().size(), 1u);
      // The server's answer comes: the line says what it sold.
      sim::ShopPurchaseEvent bought;
      // The id is taken from the waiting list, since a server's answer is matched by request id.
      // Once it is taken in, the entry leaves the list and the sold line replaces "Purchase
      // submitted".
      bought.requestId = shop.pendingRequests().front();
      bought.currencySpent = total3;
      bought.goldSpent = total3;
      for (int i = 0; i < 3; ++i) bought.items.push_back(sim::ShopPurchaseLine{line.itemId, line.count});
      (void)shop.onPurchase(bought, true);
      EXPECT_EQ(shop.message(), "Bought " + units + " items for " + shopCurrencyText(total3, false));
      EXPECT_TRUE(shop.pendingRequests().empty());
    } else if (c.quantity > 0) {
      // The refusal names the whole cost of the three packs, not the price of one, beside what the
      // purse holds.
      EXPECT_EQ(shop.message(), "Need " + shopCurrencyText(total3, false) + " (have " +
                                    std::to_string(c.gold) + " gold)");
    } else {
      // A quantity of 0 is passed over silently, whereas a short purse gets a sentence.
      EXPECT_FALSE(shop.message().has_value());
    }
  }
}

// Uses a server that never answers, so both carts stay open at once and the second purchase must
// not be held up by the first.
TEST_F(ShopRules, TheCartCarriesTheVendorAndItsIdsCountUpBehindTheClock) {
  hero.gold = 1000000;
  hero.quillCoins = 12;
  ShopPanelState shop = counter(false);
  shop.open("Ulf", std::nullopt);
  const ShopLine line = shop.lines().front();
  ASSERT_TRUE(shop.buyQuantities({{line.itemId, 1}}));
  ASSERT_TRUE(shop.buyQuantities({{line.itemId, 2}}));
  ASSERT_EQ(sent.size(), 2u);
  const auto* first = cartOf(sent[0]);
  const auto* second = cartOf(sent[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->vendorId, "ulf");
  // An id reads "shop-", a time stamp, then a running number after the last dash.
  EXPECT_TRUE(first->requestId.starts_with("shop-") && first->requestId.ends_with("-1")) << first->requestId;
  EXPECT_TRUE(second->requestId.ends_with("-2")) << second->requestId;
  const auto stamp = [](const std::string& id) {
    // Cuts out the stamp: "shop-" fills the first 5 places and the last dash ends it. In
    // "shop-1700-2" that dash is at 9, so 9 - 5 = 4 characters are taken, giving 1700.
    return std::stoll(id.substr(5, id.rfind('-') - 5));
  };
  // Equal stamps are allowed, because two sends can fall on the same tick of the clock; the
  // running number still tells them apart.
  EXPECT_GE(stamp(second->requestId), stamp(first->requestId));
  EXPECT_EQ(second->quantities.get(line.itemId) ? *second->quantities.get(line.itemId) : 0, 2);

  // Answers that are not ours leave the line as it is.
  const std::optional<std::string> before = shop.message();
  // Three ids that match no open request: none, blank, and one of the right shape that was never
  // sent. Each is tried while two real purchases are waiting, so the waiting line must survive.
  for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("  "),
                                               std::optional<std::string>("shop-1-99")}) {
    sim::ShopPurchaseRejectedEvent stray;
    stray.requestId = id;
    stray.reason = "inventory_full";
    (void)shop.onRejected(stray, true);
    EXPECT_EQ(shop.message(), before);
  }

  // The personal shop is paid in Quill Coins.
  sent.clear();
  ShopPanelState own = counter(false);
  own.openPersonal();
  ASSERT_FALSE(own.lines().empty());
  const auto coinLine = std::find_if(own.lines().begin(), own.lines().end(), [](const ShopLine& l) {
    return l.quillCoins && l.price > 1;
  });
  ASSERT_NE(coinLine, own.lines().end());
  // The smallest count that 12 coins cannot pay. At a price of 5 it is 12 / 5 + 1 = 3, which costs
  // 15.
  const std::int64_t qty = 12 / coinLine->price + 1;
  EXPECT_FALSE(own.buyQuantities({{coinLine->itemId, qty}}).has_value());
  // The hero still has a million gold here, so the refusal shows that this shop looks at the coins
  // alone.
  EXPECT_EQ(own.message(), "Need " + shopCurrencyText(coinLine->price * qty, true) + " (have 12 Quill Coins)");
  EXPECT_TRUE(sent.empty());
  // One pack goes through, so the good found above must cost no more than the 12 coins held.
  ASSERT_TRUE(own.buyQuantities({{coinLine->itemId, 1}}));
  EXPECT_EQ(cartOf(sent.back())->vendorId, "personal");
}

// One coin is a Quill Coin, in the counter's refusal, its bought sentence
// and the spoken shop's option list; gold has no plural to mind.
TEST_F(ShopRules, OneQuillCoinIsNamedInTheSingular) {
  struct Case {
    std::int64_t amount;
    bool coins;
    const char* text;
  };
  // Only an amount of exactly one takes the singular: 0 is plural, and so is 1,001 although it
  // ends in a one. Thousands are set off by a comma.
  for (const Case c : {Case{1, true, "1 Quill Coin"}, Case{0, true, "0 Quill Coins"}, Case{2, true, "2 Quill Coins"},
                       Case{1'001, true, "1,001 Quill Coins"}, Case{1, false, "1 gold"}}) {
    EXPECT_EQ(shopCurrencyText(c.amount, c.coins), c.text) << c.amount;
  }

  ShopPanelState own = counter(false);
  own.openPersonal();
  const auto priced = [&](std::int64_t price) {
    return std::find_if(own.lines().begin(), own.lines().end(),
                        [price](const ShopLine& l) { return l.quillCoins && l.price == price && l.count <= 1; });
  };
  const auto one = priced(1);
  ASSERT_NE(one, own.lines().end()) << "the coin counter sells something for one coin";
  const auto three = priced(3);
  ASSERT_NE(three, own.lines().end());
  const struct {
    std::int64_t balance;
    std::int64_t itemId;
    const char* message;
  } shortfalls[] = {
      {0, one->itemId, "Need 1 Quill Coin (have 0 Quill Coins)"},
      {1, three->itemId, "Need 3 Quill Coins (have 1 Quill Coin)"},
      {2, three->itemId, "Need 3 Quill Coins (have 2 Quill Coins)"},
  };
  for (const auto& s : shortfalls) {
    // The balance changes while the counter stays open, so each try must read the purse afresh.
    // Both nouns are covered: the price and the balance each choose singular or plural for
    // themselves.
    hero.quillCoins = s.balance;
    EXPECT_FALSE(own.buyQuantities({{s.itemId, 1}}).has_value()) << s.message;
    EXPECT_EQ(own.message(), std::optional<std::string>(s.message));
  }
  EXPECT_TRUE(sent.empty());

  sim::ShopPurchaseEvent bought;
  // The currency id picks the wording. Left unset, as in the gold purchases of the other tests,
  // the amount is worded in gold.
  bought.currencyId = "quillCoins";
  bought.currencySpent = 1;
  sim::ShopPurchaseLine line;
  line.itemClassId = one->itemId;
  line.count = 1;
  bought.items = {line};
  EXPECT_EQ(shopBoughtSentence(bought), "Bought 1 item for 1 Quill Coin");
  EXPECT_TRUE(shopPurchaseText(bought).ends_with(" for 1 Quill Coin")) << shopPurchaseText(bought);
  // Only the amount changes, so "1 item" stays singular while the coins turn plural.
  bought.currencySpent = 3;
  EXPECT_EQ(shopBoughtSentence(bought), "Bought 1 item for 3 Quill Coins");

  const std::vector<std::string> labels = own.optionLabels();
  // The labels stand in the same order as the lines, so the position of the one-coin good in
  // lines() finds its label.
  const auto at = static_cast<std::size_t>(std::distance(own.lines().begin(), one));
  ASSERT_LT(at, labels.size());
  EXPECT_TRUE(labels[at].ends_with(" - 1 Quill Coin")) << labels[at];
}

TEST_F(ShopRules, AWandWhoseElementIsRolledIsNeverSentWithoutOne) {
  std::int64_t wand = 0;
  // Any wand with a rolled element will do, so the catalog is searched instead of an id being
  // fixed; if it has none, the test is skipped.
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (sim::SimWandInfusion::rollsOnCreate(id)) {
      wand = id;
      break;
    }
  }
  if (wand == 0) GTEST_SKIP() << "the catalog has no wand whose element is rolled";
  hero.gold = 1000000;
  ShopPanelState shop = counter(false);
  shop.open("Ulf", std::nullopt);
  // Pairs of item id and quantity. The second good has no element to choose, and wandsToPick must
  // leave it out and name the wand alone.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cart = {{wand, 1}, {288, 2}};
  EXPECT_EQ(shop.wandsToPick(cart), std::vector<std::int64_t>{wand});
}

TEST(ShopTexts, RefusalsBadgesAndColumnsReadAsTheCounterShowsThem) {
  sim::CatalogBootstrap::ensureLoaded();
  // The last two rows hold the fallback: a code without its own sentence and an empty code both
  // give the bare "Purchase rejected". A repeated request is worded apart, since that purchase has
  // already gone through.
  const std::pair<const char*, const char*> refusals[] = {
      {"insufficient_gold", "Purchase rejected: not enough gold"},
      {"insufficient_quill_coins", "Purchase rejected: not enough Quill Coins"},
      {"inventory_full", "Purchase rejected: inventory full"},
      {"potion_cap", "Purchase rejected: carried potion limit reached"},
      {"duplicate_request", "Purchase already processed"},
      {"element_required", "Purchase rejected: choose the wand's element"},
      {"npc_not_in_range", "Purchase rejected"},
      {"", "Purchase rejected"},
  };
  for (const auto& [code, sentence] : refusals) EXPECT_EQ(shopRejectionMessage(code), sentence) << code;

  std::int64_t rune = 0;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.kind == sim::ItemKind::rune) {
      rune = id;
      break;
    }
  }
  ASSERT_NE(rune, 0);
  // A single ordinary good has no badge and a pack shows "x5". A rune counts charges instead and
  // shows its badge even for one; a count of 0 is shown as "1 charge".
  const struct {
    std::int64_t count;
    std::int64_t item;
    const char* label;
  } badges[] = {{1, 288, ""}, {5, 288, "x5"}, {0, rune, "1 charge"}, {1, rune, "1 charge"}, {3, rune, "3 charges"}};
  for (const auto& b : badges) {
    // No label is turned into an empty string here, so the table can write "" for a card without a
    // badge.
    EXPECT_EQ(shopOfferCountLabel(b.count, sim::ItemImport::byId(b.item)).value_or(std::string()), b.label) << b.count;
  }

  // The number of columns stays between 2 and 8: a width of 50 cannot hold one card of 120 and
  // still gives 2, while 4000 stops at 8. Spacing counts too, as 1000 gives 7 although eight bare
  // cards would take 960.
  const struct {
    double width;
    double card;
    int columns;
  } grids[] = {{300, 108, 2}, {1000, 120, 7}, {4000, 120, 8}, {50, 120, 2}, {284 + 24, 108, 2}};
  for (const auto& g : grids) EXPECT_EQ(shopGridColumns(g.width, g.card), g.columns) << g.width;

  const struct {
    const char* key;
    const char* label;
    std::uint32_t colour;
  } elements[] = {{"blood", "Blood", 0xFFD8545C},     {"fire", "Fire", 0xFFF07A3C},   {"ice", "Ice", 0xFF8CC8F0},
                  {"lightning", "Lightning", 0xFFE8D86A}, {"earth", "Earth", 0xFF9FBF6A}, {"death", "Death", 0xFFB08CD8},
                  {"physical", "Physical", 0xFFC4B49A}};
  for (const auto& e : elements) {
    EXPECT_EQ(wandElementLabel(e.key), e.label);
    EXPECT_EQ(wandElementColour(e.key), e.colour) << e.key;
  }
}

// The counter, the Auction House and the boss chest in German: every sentence
// they build, fixed or filled, is one the table knows.
TEST(ShopTexts, TheCounterTheAuctionHouseAndTheChestSpeakTheTablesLanguage) {
  sim::CatalogBootstrap::ensureLoaded();
  // The language table is read from the source tree; without the variable, paths start at the
  // working directory.
  const char* dir = std::getenv("QUILL_SOURCE_DIR");
  const std::string root = dir != nullptr ? dir : ".";
  const auto read = [&](const std::string& path) {
    std::ifstream in(root + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The language is set for the whole process, so it is put back to English at the end. The checks
  // in between are EXPECTs, which carry on after a failure and so still reach that line.
  L10n::install(QStringLiteral("de"), GameLocale::loadTable(read, "de"));
  const auto german = [](const std::string& english) { return L10n::render(QString::fromStdString(english)); };

  // Fixed sentences: each has its own line in the table.
  for (const char* code : {"insufficient_gold", "inventory_full", "potion_cap", "element_required", ""}) {
    const std::string english = shopRejectionMessage(code);
    // A sentence that comes back unchanged counts as one the table does not know.
    EXPECT_NE(german(english).toStdString(), english) << code;
    EXPECT_TRUE(german(english).startsWith(QStringLiteral("Kauf"))) << german(english).toStdString();
  }
  // The "?" brings up the market's fallback sentence, which needs its translation as much as the
  // named reasons do.
  for (const char* code : {"npc_not_in_range", "offer_limit", "inventory_full", "account_state_conflict", "?"}) {
    const std::string english = marketplaceRejectionMessage(code);
    EXPECT_NE(german(english).toStdString(), english) << code;
  }

  // Filled sentences, as the counter, the ledger and the chest build them.
  sim::ShopPurchaseEvent bought;
  sim::ShopPurchaseLine tonics;
  tonics.itemClassId = 288;
  tonics.count = 5;
  bought.items = {tonics};
  bought.goldSpent = 75;
  bought.currencySpent = 75;
  sim::BossChestOpenedEvent chest;
  chest.ok = true;
  chest.takenCount = 3;
  chest.remainingCount = 2;
  sim::MarketplaceOffer offer;
  offer.originalQuantity = 10;
  offer.remainingQuantity = 4;
  // On the left the finished English sentence, on the right its German. Numbers are carried over
  // as written, so "1,250" keeps its comma, and one parcel and several need different German
  // words.
  const std::pair<std::string, const char*> filled[] = {
      {shopBoughtSentence(bought), "5 Gegenstände für 75 Gold gekauft"},
      {marketParcelsWaiting(3), "3 Pakete warten"},
      {marketParcelsWaiting(1), "1 Paket wartet"},
      {marketOwnOfferProgress(offer), "4 von 10 übrig"},
      {*BossChestState::openedMessage(chest), "Bosstruhe: 3 Gegenstände genommen, 2 Gegenstände übrig (Tasche voll)."},
      {"My Offers (2)", "Meine Angebote (2)"},
      {"Total 1,250", "Gesamt 1,250"},
      {"Need 75 gold (have 12 gold)", "Benötigt 75 Gold (du hast 12 Gold)"},
      {"Need 1 Quill Coin (have 0 Quill Coins)", "Benötigt 1 Quill Coin (du hast 0 Quill Coins)"},
      {"Need 3 Quill Coins (have 1 Quill Coin)", "Benötigt 3 Quill Coins (du hast 1 Quill Coin)"},
      {"Bought 1 item for 1 Quill Coin", "1 Gegenstand für 1 Quill Coin gekauft"},
  };
  for (const auto& [english, expected] : filled) EXPECT_EQ(german(english), QString::fromUtf8(expected)) << english;

  // Lines built piece by piece are put in the language before they are joined.
  BuyQuantityModel seven(288, "Small Tonic", 7, 5, 50, false);
  // The model builds this line when asked, in the language set at that moment. The same object
  // therefore answers in English after the switch back below.
  EXPECT_EQ(seven.priceLine(), "7 Gold pro Stück (Packung mit 5)");
  EXPECT_EQ(seven.totalLine(), "Gesamt 7 Gold – 50 verfügbar");
  // With no item to look at, the count is worded as an ordinary pack.
  EXPECT_EQ(shopOfferCountLabel(3, nullptr), "x3");
  L10n::install(QStringLiteral("en"), {});
  EXPECT_EQ(seven.priceLine(), "7 gold each (pack of 5)");
}

TEST(BuyQuantity, TheDialogIsBoundByThePurseAndNinetyNine) {
  sim::CatalogBootstrap::ensureLoaded();
  // The bound is the balance divided by the price, rounded down and held at 99: 50 / 7 gives 7,
  // and 1000000 / 3 is cut to 99. A price of 0 gives 99, and 5 gold against a price of 10 gives 0.
  const struct {
    std::int64_t balance;
    std::int64_t price;
    std::int64_t most;
    // The total for one pack, which is where the dialog starts. A large balance is shortened,
    // 1000000 to "1kk", and an empty purse drops the "available" part.
    const char* total;
  } cases[] = {
      {50, 7, 7, "Total 7 gold - 50 available"},
      {1000000, 3, 99, "Total 3 gold - 1kk available"},
      {5, 0, 99, "Total 0 gold - 5 available"},
      {5, 10, 0, "Total 10 gold - 5 available"},
      {0, 10, 0, "Total 10 gold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " / " + std::to_string(c.price));
    BuyQuantityModel m(288, "Small Tonic", c.price, 1, c.balance, false);
    EXPECT_EQ(m.maxAffordable(), c.most);
    EXPECT_EQ(m.maxLabel(), "Max (" + std::to_string(c.most) + ")");
    // The quantity starts at 1 even when the purse pays for none; it is canBuy that holds such a
    // purchase back.
    EXPECT_EQ(m.quantity(), 1);
    EXPECT_EQ(m.totalLine(), std::string(c.total));
    EXPECT_EQ(m.canBuy(), c.most >= 1);
    EXPECT_FALSE(m.canDecrease());
    EXPECT_EQ(m.canIncrease(), c.most > 1);
  }
  BuyQuantityModel seven(288, "Small Tonic", 7, 5, 50, false);
  EXPECT_EQ(seven.title(), "Buy Small Tonic");
  EXPECT_EQ(seven.priceLine(), "7 gold each (pack of 5)");
  // Ten presses from 1 with room up to 7: six of them count and the other four change nothing.
  for (int i = 0; i < 10; ++i) (void)seven.step(+1);
  EXPECT_EQ(seven.quantity(), 7) << "the plus button stops at what the purse pays";
  // The result tells whether the quantity moved, so at the bound it is false.
  EXPECT_FALSE(seven.step(+1));
  seven.setMax();
  EXPECT_EQ(seven.quantity(), 7);
  for (int i = 0; i < 10; ++i) (void)seven.step(-1);
  EXPECT_EQ(seven.quantity(), 1);
  BuyQuantityModel coins(8504, "Gem", 3, 1, 20, true);
  // A price in coins is written without a currency name, because the coin is drawn as a picture.
  // For the total, the text comes in two parts that go on either side of it.
  EXPECT_EQ(coins.priceLine(), "3 each");
  EXPECT_EQ(coins.totalLine(), "Total 3 - 20 available");
  // The coin stands right after the amount, before the balance it leaves.
  EXPECT_EQ(coins.totalAroundCoin(), (BuyQuantityModel::AroundCoin{"Total 3", " - 20 available"}));
  (void)coins.step(+1);
  // The total has doubled but the second part still says 20: it is the purse the dialog was opened
  // with, not what would remain after buying.
  EXPECT_EQ(coins.totalAroundCoin(), (BuyQuantityModel::AroundCoin{"Total 6", " - 20 available"}));
  BuyQuantityModel broke(8504, "Gem", 3, 1, 0, true);
  EXPECT_EQ(broke.totalAroundCoin(), (BuyQuantityModel::AroundCoin{"Total 3", ""}));
}

// Plays the widget's timer by hand: each wait the hold asks for is added to a clock, and each step
// is noted with its time.
TEST(BuyQuantity, AHeldPlusStepsAtOnceThenEveryBeatAfterThePauseAndStopsAtItsBound) {
  BuyQuantityModel m(288, "Small Tonic", 7, 1, 50, false);
  HoldRepeat hold;
  // The clock of the widget's timer, and the quantity at each step.
  std::int64_t clock = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  hold.press();
  (void)m.step(+1);
  steps.emplace_back(clock, m.quantity());
  std::optional<int> wait = HoldRepeat::firstWaitMs();
  while (wait) {
    clock += *wait;
    // The hold is told whether the button is still enabled before anything is stepped, and answers
    // with whether to step now and how long to wait next.
    const HoldRepeat::Tick tick = hold.tick(m.canIncrease());
    if (tick.step) {
      (void)m.step(+1);
      steps.emplace_back(clock, m.quantity());
    }
    wait = tick.nextMs;
    // Keeps a hold that never stops asking for another beat from looping forever.
    ASSERT_LT(clock, 5000) << "the hold ends by itself";
  }
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {0, 2}, {480, 3}, {560, 4}, {640, 5}, {720, 6}, {800, 7}};
  // 50 gold at 7 each allows 7. After the first pause of 480 ms a step follows every 80 ms,
  // reaching 7 at 800; the tick at 880 finds the button disabled, does not step and asks for no
  // further wait.
  EXPECT_EQ(steps, expected);
  EXPECT_FALSE(hold.held()) << "the tick that finds the button disabled stops the repeat";
  // A release ends it at once.
  hold.press();
  hold.release();
  // The button is passed as enabled here, so it is the release alone that ends the beat.
  EXPECT_FALSE(hold.tick(true).nextMs.has_value());
}

TEST_F(ShopRules, TheSellPaneShowsTheWorldsOwnPriceAndWordsTheSale) {
  hero.gold = 12345;
  hero.inventory = {sim::HeadlessInventoryEntry{.itemInstanceId = "tonic-1", .itemClassId = 288, .count = 5}};
  ShopPanelState shop = counter(true);
  shop.open("Ulf", std::nullopt);
  shop.chooseMode(ShopPanelState::Mode::sell);
  const std::vector<ShopSellRow> rows = shop.sellRows();
  ASSERT_EQ(rows.size(), 1u);
  // The expected price is asked of the world's own rule, for one unit, so the row must show the
  // price of a single tonic and not of the five.
  const std::int64_t unit = sim::ShopAuthority::sellPriceOfOneUnit(hero.inventory[0]);
  ASSERT_GT(unit, 0);
  EXPECT_EQ(rows[0].sellPrice, unit);
  EXPECT_EQ(shop.gold(), 12345);

  struct Case {
    const char* what;
    bool local;
    bool sellAll;
    // False means that no sale event comes back. A world here has then refused, while a server may
    // still answer, so the same silence is worded in two ways.
    bool worldSells;
    const char* message;
  };
  // Kept in named strings because the cases hold plain pointers into them, which must stay valid
  // until the loop is done.
  const std::string one = "Sold for " + std::to_string(unit) + " gold";
  const std::string all = "Sold for " + std::to_string(unit * 5) + " gold";
  const Case cases[] = {
      {"one unit here", true, false, true, one.c_str()},
      {"the stack here", true, true, true, all.c_str()},
      {"a world here that refuses", true, false, false, "Could not sell item"},
      {"a server, before its answer", false, false, false, "Sale submitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    ShopPanelState s = counter(c.local);
    s.open("Ulf", std::nullopt);
    answer = [&](const sim::SimIntent& intent) {
      const auto* sale = intent.as<sim::SellInventorySlotIntent>();
      ASSERT_NE(sale, nullptr);
      EXPECT_EQ(sale->sellAll, c.sellAll);
      // The counter was asked to sell slot 0 but sends the id of the item lying there, so the
      // world is told which item is meant and not just a position.
      EXPECT_EQ(sale->itemInstanceId, std::optional<std::string>("tonic-1"));
      if (c.worldSells) (void)s.onSell(sim::ShopSellEvent{"local", c.sellAll ? unit * 5 : unit, 0}, true);
    };
    (void)s.sellSlot(0, c.sellAll);
    EXPECT_EQ(s.message(), std::string(c.message));
    EXPECT_EQ(sent.size(), 1u);
  }
  // The server's answer, when it comes, says what was sold.
  ShopPanelState far = counter(false);
  far.open("Ulf", std::nullopt);
  // The last lambda still refers to a counter from the loop that is gone, so it must be cleared
  // before the next send.
  answer = nullptr;
  (void)far.sellSlot(0, true);
  (void)far.onSell(sim::ShopSellEvent{"local", unit * 5, 0}, true);
  // The answer replaces "Sale submitted" with the sum for the whole stack.
  EXPECT_EQ(far.message(), all);

  // What the merchant does not buy is refused without asking the world.
  hero.inventory = {sim::HeadlessInventoryEntry{.itemInstanceId = "nothing", .itemClassId = 999999, .count = 1}};
  sent.clear();
  ShopPanelState s = counter(true);
  s.open("Ulf", std::nullopt);
  // Returns false because nothing was submitted: the counter finds no price for the item and
  // refuses on its own, even with a world here to ask.
  EXPECT_FALSE(s.sellSlot(0, false));
  EXPECT_EQ(s.message(), "Ulf does not buy that");
  EXPECT_TRUE(sent.empty());
  // Choosing a tab, even the shown one, clears the line.
  s.chooseMode(ShopPanelState::Mode::sell);
  EXPECT_FALSE(s.message().has_value());
}

}  // namespace
}  // namespace quill::client
