/*
 * Keeps what the Auction House window shows and turns the player's actions into market requests.
 * The begin methods and pickFromBag fill the single dialog slot, and confirmDialog empties it and
 * builds the intent. Requests leave through submit, which stamps an id and remembers the success
 * text; the answer comes back through applyEvent, as a snapshot that replaces the old one or as a
 * rejection. Events are ignored while the window is closed, so open must run first. The clock, the
 * hero and the sending itself are reached through ports, and most missing ones have a fallback.
 */
#include "components/game/panels/marketplace_panel_state.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "components/game/panels/inventory_rules.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// bag() answers a reference, so the empty case needs an object that outlives the call.
const std::vector<sim::HeadlessInventoryEntry> kNoBag;

}  // namespace

// The cap is raised to 1 when max is zero or negative, because std::clamp requires its lower bound
// not to exceed the upper one. With value 3 and max 8, a step of 10 gives 8 and a step of -10
// gives 1.
std::int64_t marketQuantityStep(std::int64_t value, std::int64_t step, std::int64_t max) {
  const std::int64_t cap = max > 0 ? max : 1;
  return std::clamp<std::int64_t>(value + step, 1, cap);
}

// Other characters are skipped without using up the limit: "1a2,345" with maxDigits 4 gives
// "1234".
std::string marketDigitsOnly(std::string_view text, std::size_t maxDigits) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9' && out.size() < maxDigits) out.push_back(c);
  }
  return out;
}

// Answers 0 for empty text, for any non-digit and for a number that is too large, so a caller
// cannot tell these from a typed "0". Leading zeros do no harm: "007" gives 7.
std::int64_t marketParseAmount(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    // Past 18 digits the number would overflow; no field takes that many.
    if (v > (INT64_MAX - 9) / 10) return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::vector<sim::MarketplaceOffer> marketActiveOffersByExpiry(const std::vector<sim::MarketplaceOffer>& offers) {
  std::vector<sim::MarketplaceOffer> out;
  for (const auto& o : offers) {
    if (o.status == sim::MarketplaceOfferStatus::active) out.push_back(o);
  }
  // Soonest to expire comes first. The stable sort keeps offers with the same expiry in the order
  // they came, so rows do not swap places between calls on the same list.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.expiresAt < b.expiresAt; });
  return out;
}

std::vector<sim::MarketplaceInboxEntry> marketParcelsNewestFirst(const std::vector<sim::MarketplaceInboxEntry>& inbox) {
  std::vector<sim::MarketplaceInboxEntry> out = inbox;
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
  return out;
}

// The match is exact, including case, and any other reason gets the general title. The results are
// string literals, so the pointer stays valid for the whole run.
const char* marketParcelTitle(std::string_view reason) {
  if (reason == "purchase") return "Purchase delivered";
  if (reason == "sale_proceeds") return "Sale proceeds";
  if (reason == "expired") return "Offer expired";
  if (reason == "cancelled") return "Offer cancelled";
  return "Parcel";
}

std::string marketParcelsWaiting(std::size_t count) {
  return count == 1 ? std::string("1 parcel waiting") : std::to_string(count) + " parcels waiting";
}

// With 10 posted and 4 remaining this reads "4 of 10 left"; with all 10 still there it reads "10
// listed".
std::string marketOwnOfferProgress(const sim::MarketplaceOffer& o) {
  if (o.originalQuantity - o.remainingQuantity < 1) return formatExactCurrency(o.remainingQuantity) + " listed";
  return formatExactCurrency(o.remainingQuantity) + " of " + formatExactCurrency(o.originalQuantity) + " left";
}

// Worked out anew on each call, because the cap takes in the unit price, which can change while
// the dialog is open.
std::int64_t MarketCreateOfferDialog::maxQuantity() const {
  return marketCreateQuantityCap(side, ownedQuantity, gold, unitPrice());
}

// Gold, owned quantity and open offer count are the copies taken when the dialog was opened, not
// the hero's present values.
std::optional<std::string> MarketCreateOfferDialog::validation() const {
  return validateMarketOffer(openOfferCount, gold, key, ownedQuantity, quantity, side, unitPrice());
}

// Notice expiry and request ids both read this clock, so a supplied port controls both.
sim::Timestamp MarketplacePanelState::now() const {
  if (_ports.now) return _ports.now();
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// A missing port and an empty id both end as "local", so an intent never carries an empty actor
// id.
std::string MarketplacePanelState::actor() const {
  const std::string id = _ports.actorId ? _ports.actorId() : std::string();
  return id.empty() ? std::string("local") : id;
}

// The counter keeps two ids made in the same microsecond apart: the endings run -0, -1, -2. open()
// sets it back to 0, and from then on the time part tells the new ids from the earlier ones.
std::string MarketplacePanelState::nextRequestId() {
  const std::int64_t micros = now().time_since_epoch().count();
  std::string id = "mkt-" + std::to_string(micros) + "-" + std::to_string(_requestCounter);
  ++_requestCounter;
  _lastRequestId = id;
  return id;
}

// The last snapshot is kept, so the window has data to show until a new one arrives. browse() must
// come last: its answer may arrive inside the call and is dropped unless _open is set, and a
// refusal shows a notice that a later reset would wipe.
void MarketplacePanelState::open() {
  _open = true;
  _tab = Tab::market;
  _selectedKey.reset();
  _filters = {};
  _notice.reset();
  _dialog = std::monostate{};
  _requestCounter = 0;
  _pendingSuccess.reset();
  (void)browse();
}

// Dropping the pending text keeps a request from this visit from being announced later. Filters
// and notice are left as they are, since open() resets them.
void MarketplacePanelState::close() {
  _open = false;
  _dialog = std::monostate{};
  _pendingSuccess.reset();
}

void MarketplacePanelState::applyEvent(const sim::MarketplaceSnapshotEvent& event) {
  if (!_open) return;
  _snapshot = event;
  // The exchange empties the slot as it reads it, so the text is shown once and later snapshots
  // stay silent.
  if (auto success = std::exchange(_pendingSuccess, std::nullopt)) showNotice(std::move(*success), false);
}

void MarketplacePanelState::applyEvent(const sim::MarketplaceRejectedEvent& event) {
  if (!_open) return;
  // Without this the next snapshot would announce success for the refused request. The snapshot
  // itself stays, so the lists still show the last known state.
  _pendingSuccess.reset();
  showNotice(marketplaceRejectionMessage(event.reason), true);
}

// Answers whether the tab really changed; choosing the current one leaves its filters alone.
bool MarketplacePanelState::setTab(Tab tab) {
  if (tab == _tab) return false;
  // The browse tab's filters belong to its view, which goes when another tab is shown.
  if (_tab == Tab::market) _filters = {};
  _tab = tab;
  return true;
}

void MarketplacePanelState::select(const sim::MarketplaceItemKey& key) {
  _filters.showDetail = true;
  _selectedKey = key;
}

std::vector<MarketBrowseRow> MarketplacePanelState::browseRows() const {
  // The catalogue is fetched on first use and kept, even though the method is const. Before any
  // snapshot has come, rows are still built from it, with an empty list of summaries.
  if (!_catalog) _catalog = MarketItemVisuals::catalog();
  static const std::vector<sim::MarketplaceCatalogSummary> kNone;
  return buildMarketBrowseRows(*_catalog, _filters.category, _filters.activeOnly, _filters.search, _filters.sort,
                               _snapshot ? _snapshot->summaries : kNone);
}

std::map<MarketCategory, std::int64_t> MarketplacePanelState::categoryCounts() const {
  if (!_snapshot) return {};
  return marketCategoryOfferCounts(_snapshot->summaries);
}

// The search text is named first, then the "Active only" switch, then the category. Spaces and
// tabs at the ends are cut, so "  iron " is quoted as "iron", and a search of blanks alone counts
// as no search.
std::string MarketplacePanelState::emptyLedgerMessage() const {
  const auto first = _filters.search.find_first_not_of(" \t");
  if (first != std::string::npos) {
    const auto last = _filters.search.find_last_not_of(" \t");
    return "No goods match \"" + _filters.search.substr(first, last - first + 1) + "\".";
  }
  if (_filters.activeOnly) {
    return "Nobody is trading these goods right now. Turn off \"Active only\" to post the first offer.";
  }
  return "No goods in this category.";
}

// No timer clears a notice; it simply stops being answered once the clock reaches _noticeUntil.
std::optional<MarketplacePanelState::Notice> MarketplacePanelState::notice() const {
  if (!_notice || now() >= _noticeUntil) return std::nullopt;
  return _notice;
}

void MarketplacePanelState::showNotice(std::string text, bool isError) {
  _notice = Notice{std::move(text), isError};
  _noticeUntil = now() + std::chrono::milliseconds(isError ? kErrorNoticeMs : kSuccessNoticeMs);
}

// True means the request was handed over, not that the market accepted it. A missing canSubmit
// port counts as permission, while a missing submit port counts as closed. `make` runs inside this
// call, so callers' lambdas may capture their locals by reference.
bool MarketplacePanelState::submit(const std::function<sim::SimIntent(std::string)>& make,
                                   std::optional<std::string> onSuccess) {
  if (!_ports.submit || (_ports.canSubmit && !_ports.canSubmit())) {
    showNotice("The Auction House is closed right now", true);
    return false;
  }
  // The id is made only for a request that leaves.
  const sim::SimIntent intent = make(nextRequestId());
  // Noted before the hand-over: in solo play the answer comes inside it.
  _pendingSuccess = std::move(onSuccess);
  _ports.submit(intent);
  return true;
}

bool MarketplacePanelState::browse() {
  return submit([&](std::string id) { return sim::SimIntent(sim::BrowseMarketplaceIntent{actor(), std::move(id)}); },
                std::nullopt);
}

std::int64_t MarketplacePanelState::gold() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->gold : 0;
}

std::int64_t MarketplacePanelState::quillCoins() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->quillCoins : 0;
}

// The reference points into the hero's own inventory, so use it at once and do not hold it across
// a change to the bag.
const std::vector<sim::HeadlessInventoryEntry>& MarketplacePanelState::bag() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->inventory : kNoBag;
}

std::int64_t MarketplacePanelState::ownedCount(const sim::MarketplaceItemKey& key) const {
  // Quill coins are passed beside the bag because they are a balance on the hero, not an inventory
  // entry.
  return MarketItemVisuals::ownedCount(bag(), quillCoins(), key);
}

std::int64_t MarketplacePanelState::ownOfferCount() const {
  return _snapshot ? _snapshot->mySellCount + _snapshot->myBuyCount : 0;
}

std::vector<std::string> MarketplacePanelState::ownOfferIds() const {
  std::vector<std::string> ids;
  if (_snapshot) {
    for (const auto& o : _snapshot->myOffers) ids.push_back(o.id);
  }
  return ids;
}

void MarketplacePanelState::beginCreateOffer(const sim::MarketplaceItemKey& key, sim::MarketplaceSide side,
                                             std::optional<std::int64_t> inventoryIndex,
                                             std::optional<std::int64_t> initialQuantity) {
  static const std::vector<sim::MarketplaceOffer> kNoOffers;
  const MarketOrderBook book = MarketOrderBook::forKey(_snapshot ? _snapshot->offers : kNoOffers, key);
  const bool selling = side == sim::MarketplaceSide::sell;
  // Only offers on the same side are counted, and the count is 0 until a snapshot has arrived.
  const std::int64_t openCount = !_snapshot ? 0 : (selling ? _snapshot->mySellCount : _snapshot->myBuyCount);
  const std::int64_t owned = ownedCount(key);
  std::int64_t quantity = 1;
  // A given quantity wins. Otherwise a sale starts with everything owned, so 12 owned gives 12,
  // while buying, selling quill coins or owning none starts at 1.
  if (initialQuantity) {
    quantity = *initialQuantity;
  } else if (selling && !isQuillCoinsKey(key) && owned >= 1) {
    quantity = owned;
  }
  MarketCreateOfferDialog d{.side = side,
                            .key = key,
                            .ownedQuantity = owned,
                            .gold = gold(),
                            .openOfferCount = openCount,
                            .lowestAsk = book.lowestAsk(),
                            .highestBid = book.highestBid(),
                            .quantity = quantity,
                            .inventoryIndex = inventoryIndex};
  // The price is set after the dialog is built because the suggestion reads its ask and bid.
  // Without a suggestion the dialog keeps its initial price.
  if (const auto price = marketSuggestedPrice(side, d.lowestAsk, d.highestBid)) d.setPrice(*price);
  _dialog = std::move(d);
}

void MarketplacePanelState::beginFill(const sim::MarketplaceOffer& offer) {
  MarketFillOfferDialog d{.offer = offer, .ownedQuantity = ownedCount(offer.key), .gold = gold()};
  d.max = marketFillMax(offer, d.ownedQuantity, d.gold);
  // The shown quantity never drops below 1: a max of 5 starts at 5, and a max of 0 still starts at
  // 1. max keeps the real limit.
  d.quantity = d.max < 1 ? 1 : d.max;
  _dialog = std::move(d);
}

void MarketplacePanelState::beginCancel(const sim::MarketplaceOffer& offer) {
  _dialog = MarketCancelOfferDialog{offer};
}

void MarketplacePanelState::pickFromBag(std::int64_t inventoryIndex) {
  // The old dialog goes first, so a refused item leaves only the notice on screen.
  _dialog = std::monostate{};
  const auto& items = bag();
  // The order matters: the negative test comes before the cast to an unsigned type, and both
  // bounds come before the item is read.
  if (inventoryIndex < 0 || static_cast<std::size_t>(inventoryIndex) >= items.size() ||
      items[static_cast<std::size_t>(inventoryIndex)].itemClassId <= 0 ||
      !marketplaceCanListBagItem(items[static_cast<std::size_t>(inventoryIndex)])) {
    showNotice("That item cannot be traded on the market", true);
    return;
  }
  const sim::HeadlessInventoryEntry& item = items[static_cast<std::size_t>(inventoryIndex)];
  const sim::MarketplaceItemKey key = marketplaceKeyForBagItem(item);
  // Set directly rather than through select(), so the detail filter stays as it was.
  _selectedKey = key;
  beginCreateOffer(key, sim::MarketplaceSide::sell, inventoryIndex, item.count);
}

bool MarketplacePanelState::confirmDialog() {
  if (auto* create = std::get_if<MarketCreateOfferDialog>(&_dialog)) {
    if (!create->canConfirm()) return false;
    // Copied before the slot is emptied, because assigning monostate destroys the object `create`
    // points to. The slot is emptied before submit, so the dialog closes even when the request
    // cannot be sent.
    const MarketCreateOfferDialog d = *create;
    _dialog = std::monostate{};
    const std::string name = MarketItemVisuals::name(d.key);
    if (d.selling()) {
      // An index picked from the bag wins. Quill coins have no bag slot and send -1; other goods
      // take the index looked up in the present bag.
      const std::int64_t index = d.inventoryIndex ? *d.inventoryIndex
                                 : isQuillCoinsKey(d.key) ? -1
                                                          : MarketItemVisuals::firstBagIndex(bag(), d.key);
      return submit([&](std::string id) {
                      return sim::SimIntent(sim::CreateMarketplaceSellOfferIntent{
                        .actorId = actor(),
                        .requestId = std::move(id),
                        .commodityKind = d.key.kind,
                        .inventoryIndex = index,
                        .itemClassId = d.key.itemClassId,
                        .enhanceLevel = d.key.enhanceLevel,
                        .materialTier = d.key.materialTier,
                        .attackElement = d.key.attackElement,
                        .quantity = d.quantity,
                        .unitPriceGold = d.unitPrice()});
                    },
                    "Sell offer posted for " + name);
    }
    // A buy offer names the goods by key alone and carries no bag index.
    return submit([&](std::string id) {
                    return sim::SimIntent(sim::CreateMarketplaceBuyOfferIntent{.actorId = actor(),
                                                                      .requestId = std::move(id),
                                                                      .commodityKind = d.key.kind,
                                                                      .itemClassId = d.key.itemClassId,
                                                                      .enhanceLevel = d.key.enhanceLevel,
                                                                      .materialTier = d.key.materialTier,
                                                                      .attackElement = d.key.attackElement,
                                                                      .quantity = d.quantity,
                                                                      .unitPriceGold = d.unitPrice()});
                  },
                  "Buy offer posted for " + name);
  }
  if (auto* fill = std::get_if<MarketFillOfferDialog>(&_dialog)) {
    if (!fill->canConfirm()) return false;
    const MarketFillOfferDialog d = *fill;
    _dialog = std::monostate{};
    return submit(
        [&](std::string id) {
          return sim::SimIntent(sim::FillMarketplaceOfferIntent{actor(), std::move(id), d.offer.id, d.quantity});
        },
                  d.buying() ? "Purchase complete - collect it from your Mailbox"
                             : "Sale complete - collect your gold from the Mailbox");
  }
  if (auto* cancel = std::get_if<MarketCancelOfferDialog>(&_dialog)) {
    // Only the id is needed, and it must be copied out before the dialog that holds it is
    // destroyed.
    const std::string offerId = cancel->offer.id;
    _dialog = std::monostate{};
    return submit(
        [&](std::string id) {
          return sim::SimIntent(sim::CancelMarketplaceOfferIntent{actor(), std::move(id), offerId});
        },
                  "Offer withdrawn - escrow returned to your Mailbox");
  }
  return false;
}

bool MarketplacePanelState::collect(const std::string& entryId) {
  return submit(
      [&](std::string id) { return sim::SimIntent(sim::CollectMarketplaceInboxIntent{actor(), std::move(id), entryId}); },
                "Parcel collected");
}

bool MarketplacePanelState::collectAll() {
  return submit(
      [&](std::string id) {
        // The same intent as for a single parcel, with no entry id to stand for all of them.
        return sim::SimIntent(sim::CollectMarketplaceInboxIntent{actor(), std::move(id), std::nullopt});
      },
                "All parcels collected");
}

}  // namespace quill::client
