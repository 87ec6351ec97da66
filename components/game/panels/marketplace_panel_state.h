#pragma once
// The Auction House panel: which tab is shown, the good chosen, the browse
// tab's filters, the notice under the tabs, the dialog in front (post an
// offer, fill one, withdraw one, pick from the bag), and every request it
// sends. The market itself is only the last snapshot the world answered
// with; the panel changes nothing of it and learns each outcome from the
// next answer. Qt-free: time comes through a port, so notices and request
// ids are tested without a window or a clock of their own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "components/game/panels/market_model.h"
#include "sim/core/timestamp.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

// The amount a quantity field holds after a step: within 1 and the field's
// cap (its maximum, or 1 when that is below 1).
[[nodiscard]] std::int64_t marketQuantityStep(std::int64_t value, std::int64_t step, std::int64_t max);
// The number a digits-only field reads (0 when empty), keeping at most `maxDigits` digits.
[[nodiscard]] std::string marketDigitsOnly(std::string_view text, std::size_t maxDigits);
[[nodiscard]] std::int64_t marketParseAmount(std::string_view digits);
// The active own offers, soonest to expire first.
[[nodiscard]] std::vector<sim::MarketplaceOffer> marketActiveOffersByExpiry(
    const std::vector<sim::MarketplaceOffer>& offers);
// The parcels newest first.
[[nodiscard]] std::vector<sim::MarketplaceInboxEntry> marketParcelsNewestFirst(
    const std::vector<sim::MarketplaceInboxEntry>& inbox);
// "Purchase delivered", "Sale proceeds", "Offer expired", "Offer cancelled" or "Parcel".
[[nodiscard]] const char* marketParcelTitle(std::string_view reason);
// "1 parcel waiting" / "3 parcels waiting".
[[nodiscard]] std::string marketParcelsWaiting(std::size_t count);
// "40 of 100 left" / "100 listed".
[[nodiscard]] std::string marketOwnOfferProgress(const sim::MarketplaceOffer& offer);

struct MarketCreateOfferDialog {
  sim::MarketplaceSide side = sim::MarketplaceSide::sell;
  sim::MarketplaceItemKey key;
  std::int64_t ownedQuantity = 0;
  std::int64_t gold = 0;
  std::int64_t openOfferCount = 0;
  std::optional<std::int64_t> lowestAsk;
  std::optional<std::int64_t> highestBid;
  std::int64_t quantity = 1;
  std::string priceText;
  // The bag slot a sell offer takes its goods from; none: the first that holds them.
  std::optional<std::int64_t> inventoryIndex;

  static constexpr std::size_t kPriceDigits = 12;
  [[nodiscard]] bool selling() const { return side == sim::MarketplaceSide::sell; }
  [[nodiscard]] std::int64_t unitPrice() const { return marketParseAmount(priceText); }
  [[nodiscard]] std::int64_t maxQuantity() const;
  [[nodiscard]] MarketTradeQuote quote() const { return {marketTradeGross(quantity, unitPrice())}; }
  [[nodiscard]] std::optional<std::string> validation() const;
  // A message shown as a hint rather than a warning while nothing is typed yet.
  [[nodiscard]] bool validationNeutral() const { return unitPrice() <= 0 || quantity <= 0; }
  [[nodiscard]] bool canConfirm() const { return !validation().has_value(); }
  void setPrice(std::int64_t price) { priceText = std::to_string(price); }
  void typePrice(std::string_view text) { priceText = marketDigitsOnly(text, kPriceDigits); }
};

struct MarketFillOfferDialog {
  sim::MarketplaceOffer offer;
  std::int64_t ownedQuantity = 0;
  std::int64_t gold = 0;
  // Worked out once, when the dialog opened.
  std::int64_t max = 0;
  std::int64_t quantity = 1;

  [[nodiscard]] bool buying() const { return offer.side == sim::MarketplaceSide::sell; }
  [[nodiscard]] MarketTradeQuote quote() const { return {marketTradeGross(quantity, offer.unitPriceGold)}; }
  [[nodiscard]] std::optional<std::string> validation() const {
    return validateMarketFill(gold, offer, ownedQuantity, quantity);
  }
  [[nodiscard]] bool canConfirm() const { return !validation().has_value(); }
};

struct MarketCancelOfferDialog {
  sim::MarketplaceOffer offer;
};

struct MarketInventoryPickerDialog {};

using MarketDialog = std::variant<std::monostate, MarketCreateOfferDialog, MarketFillOfferDialog,
                                  MarketCancelOfferDialog, MarketInventoryPickerDialog>;

// The browse tab's own choices, which start afresh each time it is shown.
struct MarketBrowseFilters {
  MarketCategory category = MarketCategory::all;
  MarketSort sort = MarketSort::alphabetical;
  bool activeOnly = true;
  bool showDetail = false;
  std::string search;
};

class MarketplacePanelState {
 public:
  enum class Tab { market, mine, mailbox };

  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // None or false: no link to a world, and the Auction House is closed.
    std::function<bool()> canSubmit;
    std::function<void(const sim::SimIntent&)> submit;
    // The wall clock, for request ids and the notice's time.
    std::function<sim::Timestamp()> now;
    // The hero's actor in the world the intents go to; none: "local".
    std::function<std::string()> actorId;
  };

  struct Notice {
    std::string text;
    bool isError = false;
  };

  static constexpr std::int64_t kErrorNoticeMs = 6000;
  static constexpr std::int64_t kSuccessNoticeMs = 4000;

  explicit MarketplacePanelState(Ports ports = {}) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  // Opens on the market tab and asks for a fresh view.
  void open();
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }

  // The world's answers for this client's hero; only an open panel takes them.
  void applyEvent(const sim::MarketplaceSnapshotEvent& event);
  void applyEvent(const sim::MarketplaceRejectedEvent& event);
  // The last snapshot; it outlives closing, so a reopened panel shows it
  // until the fresh one comes.
  [[nodiscard]] const std::optional<sim::MarketplaceSnapshotEvent>& snapshot() const { return _snapshot; }
  [[nodiscard]] bool loading() const { return !_snapshot.has_value(); }

  [[nodiscard]] Tab tab() const { return _tab; }
  // False when it was the tab already shown.
  bool setTab(Tab tab);
  [[nodiscard]] const std::optional<sim::MarketplaceItemKey>& selectedKey() const { return _selectedKey; }
  // A goods row picked: its detail is shown (alone, in a narrow view).
  void select(const sim::MarketplaceItemKey& key);
  [[nodiscard]] MarketBrowseFilters& filters() { return _filters; }
  [[nodiscard]] const MarketBrowseFilters& filters() const { return _filters; }
  [[nodiscard]] std::vector<MarketBrowseRow> browseRows() const;
  [[nodiscard]] std::map<MarketCategory, std::int64_t> categoryCounts() const;
  [[nodiscard]] std::string emptyLedgerMessage() const;

  // The notice shown now, none once its time is over or it was dismissed.
  [[nodiscard]] std::optional<Notice> notice() const;
  void dismissNotice() { _notice.reset(); }
  void showNotice(std::string text, bool isError);

  [[nodiscard]] const MarketDialog& dialog() const { return _dialog; }
  [[nodiscard]] MarketDialog& dialog() { return _dialog; }
  [[nodiscard]] bool dialogOpen() const { return !std::holds_alternative<std::monostate>(_dialog); }
  // The dialog's confirm (Post Offer, Buy or Sell, Withdraw); false while it may not be pressed.
  bool confirmDialog();
  // Cancel, Keep, or a tap beside the dialog: nothing is sent.
  void dismissDialog() { _dialog = std::monostate{}; }

  // The requests; each answers whether it sent one.
  bool browse();
  void beginCreateOffer(const sim::MarketplaceItemKey& key, sim::MarketplaceSide side,
                        std::optional<std::int64_t> inventoryIndex = std::nullopt,
                        std::optional<std::int64_t> initialQuantity = std::nullopt);
  void beginFill(const sim::MarketplaceOffer& offer);
  void beginCancel(const sim::MarketplaceOffer& offer);
  void openInventoryPicker() { _dialog = MarketInventoryPickerDialog{}; }
  // The bag slot picked in "List from bag": its goods' sell dialog, or the
  // notice that they cannot be traded.
  void pickFromBag(std::int64_t inventoryIndex);
  bool collect(const std::string& entryId);
  bool collectAll();

  // The hero's purse and bag as the world last said.
  [[nodiscard]] std::int64_t gold() const;
  [[nodiscard]] std::int64_t quillCoins() const;
  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>& bag() const;
  [[nodiscard]] std::int64_t ownedCount(const sim::MarketplaceItemKey& key) const;
  [[nodiscard]] std::int64_t ownOfferCount() const;
  [[nodiscard]] std::vector<std::string> ownOfferIds() const;

  // Tests look inside through these.
  [[nodiscard]] std::int64_t requestCounter() const { return _requestCounter; }

 private:
  [[nodiscard]] sim::Timestamp now() const;
  [[nodiscard]] std::string nextRequestId();
  [[nodiscard]] std::string actor() const;
  // Sends one request with the sentence its success is told by.
  bool submit(const std::function<sim::SimIntent(std::string requestId)>& make, std::optional<std::string> onSuccess);

  Ports _ports;
  bool _open = false;
  Tab _tab = Tab::market;
  std::optional<sim::MarketplaceItemKey> _selectedKey;
  MarketBrowseFilters _filters;
  std::optional<sim::MarketplaceSnapshotEvent> _snapshot;
  std::optional<Notice> _notice;
  sim::Timestamp _noticeUntil{};
  MarketDialog _dialog;
  std::int64_t _requestCounter = 0;
  std::optional<std::string> _lastRequestId;
  // What the next view of the market tells, set by the last request sent.
  // Answers name no request: the first view after a request is its success,
  // a refusal cancels it, and a browse (a refresh) tells nothing.
  std::optional<std::string> _pendingSuccess;
  mutable std::optional<std::vector<MarketCatalogEntry>> _catalog;
};

}  // namespace quill::client
