#pragma once
// The merchant's counter: the goods the merchant sells in this land with
// their prices, by category, and the hero's bag to sell from. Buying and
// selling are asked of the world (a cart, one bag slot); the world's merchant
// rules decide, and its answers come back as events that this state words as
// the counter's one feedback line. The shop screen draws it; the NPC panel's
// numbered list reads the same state. Qt-free.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/game/panels/shop_catalog_rules.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::sim {
struct HeadlessInventoryEntry;
}

namespace quill::client {

// The category chips in their order; the categories themselves, and which
// goods each holds, are the shop catalog's.
inline constexpr std::array<ShopCategory, 9> kShopCategories = {
    ShopCategory::all,  ShopCategory::potions, ShopCategory::gems, ShopCategory::weapons, ShopCategory::bows,
    ShopCategory::armor, ShopCategory::rings,  ShopCategory::ammo, ShopCategory::runes};
[[nodiscard]] const char* shopCategoryLabel(ShopCategory category);

// The sentence of a refusal's reason code; unknown codes read "Purchase rejected".
[[nodiscard]] std::string shopRejectionMessage(const std::string& reason);
// The coin's name after an amount: "Quill Coin" for exactly one, else "Quill Coins".
[[nodiscard]] std::string quillCoinsWord(std::int64_t amount);
// An amount with its currency word: "1,500 gold", "1 Quill Coin", "40 Quill Coins".
[[nodiscard]] std::string shopCurrencyText(std::int64_t amount, bool quillCoins);
// How far the Buy and Sell tabs' fill has faded over to the tab chosen that
// long ago: 0 at the choice, 1 from 200 ms on.
inline constexpr int kShopTabFadeMs = 200;
[[nodiscard]] double shopTabFade(std::int64_t msSinceChoice);
// The chip row's sideways scroll kept within the row: 0 when the chips fit.
[[nodiscard]] double shopChipScroll(double wanted, double chipsWidth, double shownWidth);
// Card columns for the grid's width: the cards and their gaps that fit,
// never fewer than 2 nor more than 8.
[[nodiscard]] int shopGridColumns(double availableWidth, double cardWidth);

// The wand elements a buyer may choose, in the picker's order.
inline constexpr std::array<const char*, 6> kWandElementKeys = {"blood", "fire", "ice", "lightning", "earth", "death"};
// "Lightning" for "lightning": the key with its first letter in capitals.
[[nodiscard]] std::string wandElementLabel(const std::string& key);
// The element's colour as 0xAARRGGBB; the physical one (or any other) is a muted parchment.
[[nodiscard]] std::uint32_t wandElementColour(const std::string& key);

// How many purchases of one offer to make: at least 1, at most what the
// balance pays for (and never more than 99).
class BuyQuantityModel {
 public:
  static constexpr std::int64_t kMaxQuantity = 99;
  BuyQuantityModel(std::int64_t itemClassId, std::string name, std::int64_t price, std::int64_t count,
                   std::int64_t balance, bool quillCoins);

  [[nodiscard]] std::int64_t quantity() const { return _qty; }
  [[nodiscard]] std::int64_t maxAffordable() const;
  // Moves the quantity by one within its bounds; false when it did not move.
  bool step(int delta);
  void setMax();
  [[nodiscard]] bool canDecrease() const { return _qty > 1; }
  [[nodiscard]] bool canIncrease() const { return _qty < maxAffordable(); }
  [[nodiscard]] bool canBuy() const { return maxAffordable() >= 1; }

  [[nodiscard]] std::int64_t itemClassId() const { return _itemClassId; }
  [[nodiscard]] std::string title() const { return "Buy " + _name; }
  // "7 gold each (pack of 5)", "12 each (3 charges)" (the coin follows for Quill Coins).
  [[nodiscard]] std::string priceLine() const;
  [[nodiscard]] std::string maxLabel() const { return "Max (" + std::to_string(maxAffordable()) + ")"; }
  // "Total 70 gold - 50 available"; the part after the amount only with a balance.
  [[nodiscard]] std::string totalLine() const;
  // The Quill Coin total cut where its coin stands, right after the amount:
  // "Total 40" and " - 12 available" (empty without a balance).
  struct AroundCoin {
    std::string head;
    std::string tail;
    bool operator==(const AroundCoin&) const = default;
  };
  [[nodiscard]] AroundCoin totalAroundCoin() const;
  [[nodiscard]] bool quillCoins() const { return _quillCoins; }

 private:
  std::int64_t _itemClassId;
  std::string _name;
  std::int64_t _price;
  std::int64_t _count;
  std::int64_t _balance;
  bool _quillCoins;
  std::int64_t _qty = 1;
};

// A held step button: one step on the press, then after a pause one step
// every short beat while the button still can step. The widget runs its
// timer at the intervals this gives.
class HoldRepeat {
 public:
  static constexpr int kDelayMs = 400;
  static constexpr int kRepeatMs = 80;
  // Pressed: the caller steps once; the next tick is due in kDelayMs.
  void press() {
    _held = true;
    _repeating = false;
  }
  void release() {
    _held = false;
    _repeating = false;
  }
  [[nodiscard]] bool held() const { return _held; }
  // A tick came: whether to step now (the button is still enabled), and the
  // wait to the next tick; none ends the hold.
  struct Tick {
    bool step = false;
    std::optional<int> nextMs;
  };
  [[nodiscard]] Tick tick(bool enabled);
  // The wait before the first tick after the press.
  [[nodiscard]] static constexpr int firstWaitMs() { return kDelayMs; }

 private:
  bool _held = false;
  bool _repeating = false;
};

struct ShopLine {
  std::int64_t itemId = 0;
  std::string name;
  std::int64_t price = 0;
  std::int64_t count = 1;
  bool quillCoins = false;
  // The card's one line under the name, and its badge ("x50", "3 charges").
  std::optional<std::string> description;
  std::optional<std::string> countLabel;
};

// One row of the hero's bag offered for sale.
struct ShopSellRow {
  std::int64_t inventoryIndex = 0;
  std::int64_t itemClassId = 0;
  std::string itemInstanceId;
  std::string name;
  std::int64_t count = 1;
  std::int64_t enhanceLevel = 0;
  // What the merchant pays for one tap: a unit of stacking goods, else the item.
  std::int64_t sellPrice = 0;
};

class ShopPanelState {
 public:
  enum class Mode { buy, sell };

  struct Ports {
    // The world's actor of this client's hero; null before it enters.
    std::function<const sim::HeadlessActor*()> hero;
    // The id this client submits under.
    std::function<std::string()> actorId;
    // Sends an intent to the world that holds the hero.
    std::function<void(const sim::SimIntent&)> submit;
    // True when the world runs in this client, so its answer comes during the send.
    std::function<bool()> worldIsLocal;
  };

  explicit ShopPanelState(Ports ports = {}) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  // Opens the merchant's counter titled `title`; `landId` picks the goods sold
  // in that land (none: only what is sold everywhere), `onlyItemIds` when
  // given the only goods shown (an empty list shows none).
  void open(std::string title, std::optional<std::string> landId, sim::ShopVendor vendor = sim::ShopVendor::ulf,
            std::optional<std::vector<std::int64_t>> onlyItemIds = std::nullopt);
  // The player's own shop, priced in Quill Coins, with no sell pane.
  void openPersonal();
  void close();
  [[nodiscard]] sim::ShopVendor vendor() const { return _vendor; }
  [[nodiscard]] std::string vendorId() const { return std::string(shopVendorId(_vendor)); }
  [[nodiscard]] bool personal() const { return _vendor == sim::ShopVendor::personal; }
  [[nodiscard]] bool quillCoins() const { return personal(); }
  // Whether the counter groups its goods under category chips.
  [[nodiscard]] bool usesCategories() const { return ShopCatalog::vendorUsesCategories(_vendor); }
  // The counter's open state: whether it stands open, the merchant's name,
  // the land whose goods it shows and the filter of goods.
  [[nodiscard]] const ShopOverlayStateManager& overlay() const { return _overlay; }
  [[nodiscard]] bool isOpen() const { return _overlay.isOpen(); }
  [[nodiscard]] const std::string& title() const { return _overlay.vendorName(); }
  [[nodiscard]] const std::optional<std::string>& landId() const { return _overlay.landId(); }
  [[nodiscard]] Mode mode() const { return _mode; }
  void setMode(Mode mode);
  void toggleMode() { setMode(_mode == Mode::buy ? Mode::sell : Mode::buy); }
  // A chosen tab, even the one already shown, clears the feedback line.
  void chooseMode(Mode mode);

  [[nodiscard]] ShopCategory category() const { return _category; }
  void setCategory(ShopCategory category);
  // The goods of the chosen category (every good for the personal shop),
  // cheapest first; `lines` keeps the price list's order for the numbered list.
  [[nodiscard]] std::vector<ShopLine> offers() const;
  // The balance in the counter's currency; 0 before the hero is there.
  [[nodiscard]] std::int64_t balance() const;
  [[nodiscard]] std::int64_t gold() const;

  // The one feedback line: what came of the last purchase or sale.
  [[nodiscard]] const std::optional<std::string>& message() const { return _message; }
  // Set when the shop screen shows the counter: the answers are then told on
  // its feedback line rather than on the banner.
  void setShownOnScreen(bool shown) { _shownOnScreen = shown; }
  [[nodiscard]] bool shownOnScreen() const { return _shownOnScreen; }

  // The items of a cart whose element the buyer must pick first.
  [[nodiscard]] std::vector<std::int64_t> wandsToPick(const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities) const;
  // Buys the cart (item class to purchases): checks what this client sees,
  // sends one cart and words the outcome on the feedback line. Returns what
  // was known right after sending; none when nothing was sent.
  std::optional<ShopBuySubmitStatus> buyQuantities(const std::vector<std::pair<std::int64_t, std::int64_t>>& quantities,
                                                   const std::map<std::int64_t, std::string>& wandElements = {});
  // A quantity dialog for one line at the current balance.
  [[nodiscard]] BuyQuantityModel quantityFor(const ShopLine& line) const;

  // The bag rows with the merchant's price for each, for the sell pane.
  // What the merchant pays for one tap on the row (0: he does not buy it).
  [[nodiscard]] static std::int64_t sellPriceOf(const sim::HeadlessInventoryEntry& row);
  // Sells one unit (or the stack) of the bag row at that place in the bag.
  bool sellSlot(std::int64_t inventoryIndex, bool sellAll);
  // Clears the feedback line (a fresh pane).
  void clearMessage() {
    if (_message) ++_revision;
    _message.reset();
  }
  // The merchant's goods in this land, in the price list's order.
  [[nodiscard]] const std::vector<ShopLine>& lines() const { return _lines; }
  // The hero's bag as it stands now.
  [[nodiscard]] std::vector<ShopSellRow> sellRows() const;
  // The bag's own rows, for the looks the sell pane draws them in; null before the hero is there.
  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>* bagRows() const;
  // The rows of the current mode as labels, for the view.
  [[nodiscard]] std::vector<std::string> optionLabels() const;

  // Asks the world for one unit of a line, or to sell one bag row; false
  // when there is no such line or row (nothing is sent).
  bool buy(std::size_t lineIndex);
  bool sell(std::size_t rowIndex, bool sellAll = false);
  // Picks the row of the current mode.
  bool choose(std::size_t index);

  // The world's answers, for this client's hero only: each gives the line
  // to show, or none for another actor's answer or one that is not ours.
  [[nodiscard]] std::optional<std::string> onPurchase(const sim::ShopPurchaseEvent& event, bool local);
  [[nodiscard]] std::optional<std::string> onSell(const sim::ShopSellEvent& event, bool local);
  [[nodiscard]] std::optional<std::string> onRejected(const sim::ShopPurchaseRejectedEvent& event, bool local);

  // "shop-<microseconds>-<n>": n counts this counter's carts from 1, the
  // clock keeps ids apart across openings and never runs backwards.
  [[nodiscard]] std::string nextRequestId();
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

  static constexpr std::size_t kMaxPending = ShopPurchaseRequestCorrelator::kMaxSlots;

  // Tests look inside through these.
  // The cart ids sent and not answered yet (bounded).
  [[nodiscard]] std::vector<std::string> pendingRequests() const;

 private:
  void reload();
  [[nodiscard]] ShopLine lineOf(const sim::ShopOffer& offer) const;
  // The world's answer to a cart, to the correlator: a send still in
  // progress reads it when it returns; a finished one is worded now.
  void settle(const sim::SimEvent& result);
  ShopBuySubmitStatus sendCart(sim::OrderedMap<std::int64_t, std::int64_t> cart,
                               const std::map<std::int64_t, std::string>& wandElements, const std::string& vendorId);
  void setMessage(std::string text) {
    _message = std::move(text);
    ++_revision;
  }

  Ports _ports;
  ShopOverlayStateManager _overlay;
  sim::ShopVendor _vendor = sim::ShopVendor::ulf;
  Mode _mode = Mode::buy;
  std::vector<ShopLine> _lines;
  ShopCategory _category = ShopCategory::all;
  std::optional<std::string> _message;
  bool _shownOnScreen = false;
  ShopPurchaseRequestCorrelator _purchases;
  std::int64_t _requestSeq = 0;
  std::int64_t _lastStampUs = 0;
  // A sale sent and not answered yet: its answer words the feedback line.
  bool _saleInFlight = false;
  std::uint64_t _revision = 0;
};

// The lines the banner says of the world's answers, naming the goods.
[[nodiscard]] std::string shopPurchaseText(const sim::ShopPurchaseEvent& event);
// The counter's own line of a purchase: "Bought 5 items for 75 gold" counts
// the units the cart gave (a pack of 5 is 5 items) and the price the world took.
[[nodiscard]] std::string shopBoughtSentence(const sim::ShopPurchaseEvent& event);
[[nodiscard]] std::string shopSellText(std::int64_t goldGained);
// The counter's line for the world's answer to a cart: the bought sentence
// or the refusal's; empty for any other event.
[[nodiscard]] std::string shopResultSentence(const sim::SimEvent& result);

}  // namespace quill::client
