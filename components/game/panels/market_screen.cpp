/*
 * Turns picked rows and typed numbers into marketplace requests, and the last snapshot plus the
 * hero's purse and bag into the text to draw. rows() derives the list for the current mode;
 * model() draws its labels and choose() acts on the same positions, so both must go through it.
 * Requests leave through send(), which marks the screen busy until applySnapshot() or
 * applyRejected() answers. Listing goes from slot to amount to price, and filling from offer to
 * amount. Each confirm step tests the goods or the purse again, because an open entry can outlive
 * the state it was opened on.
 */
#include "components/game/panels/market_screen.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/panel_phrase.h"
#include "engine/events/keyboard.h"
#include "imports/item_display.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// The kind is tested first, so a coin key never reaches the lookup by item class.
std::string goodsName(const sim::MarketplaceItemKey& key) {
  if (key.kind == sim::MarketplaceCommodityKind::quillCoins) return "Quill Coins";
  return sim::ItemDisplay::nameForId(key.itemClassId, key.enhanceLevel);
}

// These four fields decide what counts as the same goods: two stacks of one class at different
// enhance levels give different keys, so they are neither summed nor priced together.
sim::MarketplaceItemKey keyOf(const sim::HeadlessInventoryEntry& e) {
  sim::MarketplaceItemKey key;
  key.itemClassId = e.itemClassId;
  key.enhanceLevel = e.enhanceLevel;
  key.materialTier = e.materialTier;
  key.attackElement = e.attackElement;
  return key;
}

}  // namespace

// The previous snapshot is kept, so its rows can be shown until the new one arrives. browse() has
// to come after the error is reset: without a submit port it sets an error of its own, which a
// later reset would wipe.
void MarketScreenState::open(std::string title) {
  _open = true;
  cancelPriceEntry();
  _title = std::move(title);
  _mode = Mode::browse;
  _error.reset();
  (void)browse();
}

// Returns false and changes nothing when the request is for another screen.
bool MarketScreenState::openFor(const NpcScreenRequest& request) {
  if (request.screen != NpcScreen::marketplace) return false;
  open(request.title.empty() ? std::string("Marketplace") : request.title);
  return true;
}

// Falls back to "local" when the port is unset or gives an empty id, so an intent never carries an
// empty actor.
std::string MarketScreenState::actor() const {
  const std::string id = _ports.actorId ? _ports.actorId() : std::string();
  return id.empty() ? std::string("local") : id;
}

// Counts up before use, so a counter at 4 yields "market-5". The number is spent even when send()
// then finds no port.
std::string MarketScreenState::nextRequestId() {
  return "market-" + std::to_string(++_requestCounter);
}

bool MarketScreenState::send(const sim::SimIntent& intent) {
  if (!_ports.submit) {
    _error = phrase("Not connected to server");
    return false;
  }
  // Set before the submit call: a port that answers within the call clears the flag through
  // applySnapshot() or applyRejected(), and setting it afterwards would leave the screen busy with
  // nothing pending.
  _busy = true;
  _error.reset();
  _ports.submit(intent);
  return true;
}

// Replaces the whole snapshot, which invalidates any pointer standingOffer() gave out earlier.
// Open number entries are left as they are, with the maximum they were started with.
void MarketScreenState::applySnapshot(const sim::MarketplaceSnapshotEvent& event) {
  _snapshot = event;
  _busy = false;
  _error.reset();
}

// The snapshot stays, so the rows remain usable under the message. The reason is shown as it came,
// without passing through phrase().
void MarketScreenState::applyRejected(const sim::MarketplaceRejectedEvent& event) {
  _busy = false;
  _error = event.reason;
}

// None before the first snapshot or when no summary has this key. The result serves both the label
// of a List row and the start of the price entry.
std::optional<std::int64_t> MarketScreenState::listingPriceFor(const sim::MarketplaceItemKey& key) const {
  if (!_snapshot) return std::nullopt;
  for (const sim::MarketplaceCatalogSummary& s : _snapshot->summaries) {
    if (s.key == key) return s.lowestSellPrice;
  }
  return std::nullopt;
}

bool MarketScreenState::browse() {
  return send(sim::BrowseMarketplaceIntent{actor(), nextRequestId()});
}

bool MarketScreenState::fill(const std::string& offerId, std::int64_t quantity) {
  return send(sim::FillMarketplaceOfferIntent{actor(), nextRequestId(), offerId, quantity});
}

// Searches the market's offers, not the hero's own list, and skips those that are closed or used
// up. The pointer reaches into the snapshot, so use it before the next one is applied.
const sim::MarketplaceOffer* MarketScreenState::standingOffer(const std::string& offerId) const {
  if (!_snapshot) return nullptr;
  for (const sim::MarketplaceOffer& o : _snapshot->offers) {
    if (o.id == offerId && o.status == sim::MarketplaceOfferStatus::active && o.remainingQuantity > 0) return &o;
  }
  return nullptr;
}

// The most units the hero can take now, or 0 when there is no hero. With 250 gold and a sell offer
// of 3 units at 60 each, the gold pays for 250 / 60 = 4, and the remaining quantity brings it down
// to 3.
std::int64_t MarketScreenState::fillBound(const sim::MarketplaceOffer& offer) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  // A price below 1 is turned away here because the price is the divisor further down.
  if (hero == nullptr || offer.unitPriceGold < 1) return 0;
  std::int64_t held = 0;
  if (offer.side == sim::MarketplaceSide::sell) {
    // The buyer pays the whole price; the market's fee comes off the seller's proceeds.
    held = std::max<std::int64_t>(0, hero->gold) / offer.unitPriceGold;
  } else if (offer.key.kind == sim::MarketplaceCommodityKind::quillCoins) {
    // Coins are held as a balance on the hero and not as bag entries, so ownedCount() is not asked
    // for them.
    held = std::max<std::int64_t>(0, hero->quillCoins);
  } else {
    held = ownedCount(offer.key);
  }
  return std::min({offer.remainingQuantity, held, sim::MarketplaceAuthority::kMaxQuantity});
}

// Meant for a standing offer whose fillBound() is 0. For a sell offer the purse is what falls
// short: 50 gold at a price of 60 gives 50 / 60 = 0 units.
std::string MarketScreenState::cannotFillReason(const sim::MarketplaceOffer& offer) const {
  if (offer.side == sim::MarketplaceSide::sell) {
    return phrase("Not enough gold: one costs {price} gold", {{"price", std::to_string(offer.unitPriceGold)}});
  }
  return phrase("You have no {goods} to sell", {{"goods", goodsName(offer.key)}});
}

bool MarketScreenState::beginFill(const std::string& offerId) {
  const sim::MarketplaceOffer* o = standingOffer(offerId);
  if (o == nullptr) return false;
  const std::int64_t bound = fillBound(*o);
  if (bound < 1) {
    _error = cannotFillReason(*o);
    return false;
  }
  // With a single unit possible there is no amount to ask, so the request goes out at once and no
  // entry opens.
  if (bound == 1) return fill(offerId, 1);
  _fillOfferId = offerId;
  _quantityEntry.end();
  _priceEntry.end();
  _fillEntry.begin(1, bound, 1);
  _error.reset();
  return true;
}

// An unacceptable number leaves the entry open for correction. Past that point the entry is
// closed, so a later refusal means picking the offer again.
bool MarketScreenState::confirmFill() {
  if (!_fillEntry.active()) return false;
  if (!_fillEntry.acceptable()) {
    _error = phrase("Type an amount from 1 to {max}", {{"max", std::to_string(_fillEntry.maximum())}});
    return false;
  }
  const std::int64_t quantity = *_fillEntry.value();
  _fillEntry.end();
  // The snapshot or the purse may have changed under the entry: what can no
  // longer be taken is refused here rather than sent to be refused.
  const sim::MarketplaceOffer* o = standingOffer(_fillOfferId);
  if (o == nullptr) {
    _error = phrase("The offer is gone; pick again");
    return false;
  }
  // Compares with a fresh bound, not the entry's maximum. If 4 was typed while the gold paid for 4
  // and the purse now pays for 2, the fill is refused, not cut down to 2.
  if (fillBound(*o) < quantity) {
    _error = o->side == sim::MarketplaceSide::sell
                 ? phrase("Not enough gold for {count} at {price} gold each",
                          {{"count", std::to_string(quantity)}, {"price", std::to_string(o->unitPriceGold)}})
                 : phrase("You no longer hold {count} {goods}",
                          {{"count", std::to_string(quantity)}, {"goods", goodsName(o->key)}});
    return false;
  }
  return fill(_fillOfferId, quantity);
}

bool MarketScreenState::cancel(const std::string& offerId) {
  return send(sim::CancelMarketplaceOfferIntent{actor(), nextRequestId(), offerId});
}

bool MarketScreenState::collectInbox() {
  // The last field stays empty because the Collect row stands for the whole inbox, not for one
  // parcel.
  return send(sim::CollectMarketplaceInboxIntent{actor(), nextRequestId(), std::nullopt});
}

// Null without a hero or for an index outside the bag, so callers may pass a remembered slot that
// no longer exists. The pointer belongs to the hero's inventory and should not be kept across bag
// changes.
const sim::HeadlessInventoryEntry* MarketScreenState::bagSlot(std::int64_t inventoryIndex) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || inventoryIndex < 0 || inventoryIndex >= static_cast<std::int64_t>(hero->inventory.size())) {
    return nullptr;
  }
  return &hero->inventory[static_cast<std::size_t>(inventoryIndex)];
}

// Sums over all slots with an equal key, so stacks of 30 and 20 count as 50. Slots with a count of
// zero or less add nothing.
std::int64_t MarketScreenState::ownedCount(const sim::MarketplaceItemKey& key) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t n = 0;
  for (const sim::HeadlessInventoryEntry& e : hero->inventory) {
    // Saturating: a bag of absurd counts cannot wrap the sum round.
    if (keyOf(e) == key && e.count > 0) n = e.count > kMax - n ? kMax : n + e.count;
  }
  return n;
}

bool MarketScreenState::beginListing(std::int64_t inventoryIndex) {
  const sim::HeadlessInventoryEntry* e = bagSlot(inventoryIndex);
  if (e == nullptr || e->itemClassId < 1) return false;
  const std::int64_t owned = std::min(ownedCount(keyOf(*e)), sim::MarketplaceAuthority::kMaxQuantity);
  // One unit or none leaves no amount to choose, so the price is asked directly.
  if (owned <= 1) return beginPriceEntry(inventoryIndex);
  _pricedSlot = inventoryIndex;
  _pricedKey = keyOf(*e);
  _priceEntry.end();
  // Slots of 30 and 20 with equal keys, the first one picked, give a range of 1 to 50 and a
  // starting amount of 30. The early return above guarantees owned is at least 2, which keeps the
  // clamp's bounds in order.
  _quantityEntry.begin(1, owned, std::clamp<std::int64_t>(e->count, 1, owned));
  _error.reset();
  return true;
}

// Two conditions, because the request names a slot as well as goods: the picked slot must still
// hold the same key, and all matching slots together must cover the quantity. Moving the goods to
// another slot fails the first even if the total is unchanged.
bool MarketScreenState::pickedGoodsStillHeld(std::int64_t quantity) const {
  const sim::HeadlessInventoryEntry* e = bagSlot(_pricedSlot);
  return e != nullptr && _pricedKey && keyOf(*e) == *_pricedKey && ownedCount(*_pricedKey) >= quantity;
}

bool MarketScreenState::confirmQuantity() {
  if (!_quantityEntry.active()) return false;
  if (!_quantityEntry.acceptable()) {
    _error = phrase("Type an amount from 1 to {max}", {{"max", std::to_string(_quantityEntry.maximum())}});
    return false;
  }
  const std::int64_t quantity = *_quantityEntry.value();
  _quantityEntry.end();
  if (!pickedGoodsStillHeld(quantity)) {
    _error = phrase("Your bag changed; pick the goods again");
    return false;
  }
  // Kept for confirmPrice(), which runs on a later key press and has no other source for the
  // amount.
  _listQuantity = quantity;
  _priceEntry.begin(1, sim::MarketplaceAuthority::kMaxUnitPrice, listingPriceFor(*_pricedKey));
  _error.reset();
  return true;
}

// Skips the amount and takes the picked slot's count. A count below 1 becomes 1, which
// confirmPrice() then checks against what is really held.
bool MarketScreenState::beginPriceEntry(std::int64_t inventoryIndex) {
  const sim::HeadlessInventoryEntry* e = bagSlot(inventoryIndex);
  if (e == nullptr || e->itemClassId < 1) return false;
  _pricedSlot = inventoryIndex;
  _pricedKey = keyOf(*e);
  _listQuantity = std::max<std::int64_t>(1, e->count);
  _quantityEntry.end();
  _priceEntry.begin(1, sim::MarketplaceAuthority::kMaxUnitPrice, listingPriceFor(*_pricedKey));
  _error.reset();
  return true;
}

bool MarketScreenState::confirmPrice() {
  if (!_priceEntry.active()) return false;
  if (!_priceEntry.acceptable()) {
    _error = phrase("Type a price from 1 to {max} gold",
                    {{"max", std::to_string(sim::MarketplaceAuthority::kMaxUnitPrice)}});
    return false;
  }
  const std::int64_t price = *_priceEntry.value();
  _priceEntry.end();
  if (!pickedGoodsStillHeld(_listQuantity)) {
    _error = phrase("Your bag changed; pick the goods again");
    return false;
  }
  // The check above fails on a null slot, so the dereference has an entry to read. The price is
  // per unit, not for the whole amount.
  return listAt(_pricedSlot, *bagSlot(_pricedSlot), price, _listQuantity);
}

bool MarketScreenState::onTypedKey(engine::LogicalKey key) {
  // The amount is asked before the price; only one entry is open at a time.
  PanelNumberEntry& entry = _fillEntry.active() ? _fillEntry : _quantityEntry.active() ? _quantityEntry : _priceEntry;
  // The entry is chosen once, before the key is handled. When confirmQuantity() opens the price
  // entry, the same key press is therefore not fed to it as well.
  const PanelNumberEntry::Typed typed = entry.typeKey(key);
  if (typed == PanelNumberEntry::Typed::confirm) {
    (void)(&entry == &_fillEntry ? confirmFill() : &entry == &_quantityEntry ? confirmQuantity() : confirmPrice());
  }
  // A confirm that was refused still counts as handled; false is left for keys the entry has no
  // use for.
  return typed != PanelNumberEntry::Typed::ignored;
}

void MarketScreenState::close() {
  _open = false;
  cancelPriceEntry();
}

// Sends the slot index together with the goods' identity. The quantity may exceed e.count, as when
// 45 are listed from a slot of 30 with 20 more elsewhere.
bool MarketScreenState::listAt(std::int64_t inventoryIndex, const sim::HeadlessInventoryEntry& e, std::int64_t price,
                               std::int64_t quantity) {
  sim::CreateMarketplaceSellOfferIntent i;
  i.actorId = actor();
  i.requestId = nextRequestId();
  i.inventoryIndex = inventoryIndex;
  i.itemClassId = e.itemClassId;
  i.enhanceLevel = e.enhanceLevel;
  i.materialTier = e.materialTier;
  i.attackElement = e.attackElement;
  i.quantity = quantity;
  i.unitPriceGold = price;
  return send(i);
}

void MarketScreenState::onTab() {
  _mode = _mode == Mode::browse ? Mode::list : _mode == Mode::list ? Mode::mine : Mode::browse;
}

// Order and filters here define what an index given to choose() means. Offer rows carry the
// offer's id, List rows the bag position, and the Collect row neither.
std::vector<MarketScreenState::Row> MarketScreenState::rows() const {
  std::vector<Row> out;
  if (_mode == Mode::browse) {
    if (!_snapshot) return out;
    for (const sim::MarketplaceOffer& o : _snapshot->offers) {
      if (o.status != sim::MarketplaceOfferStatus::active || o.remainingQuantity < 1) continue;
      const PhraseValues values{{"goods", goodsName(o.key)},
                                {"price", std::to_string(o.unitPriceGold)},
                                {"left", std::to_string(o.remainingQuantity)}};
      // The wording takes the hero's view: someone's sell offer is a chance to buy, and a buy
      // offer a chance to sell.
      out.push_back({Row::Kind::fill, o.id, 0,
                     phrase(o.side == sim::MarketplaceSide::sell ? "Buy {goods} for {price} gold each ({left} left)"
                                                                 : "Sell {goods} for {price} gold each ({left} left)",
                            values)});
    }
  } else if (_mode == Mode::list) {
    const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
    if (hero == nullptr) return out;
    for (std::size_t i = 0; i < hero->inventory.size(); ++i) {
      const sim::HeadlessInventoryEntry& e = hero->inventory[i];
      const std::optional<std::int64_t> price = listingPriceFor(keyOf(e));
      std::string goods = sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel);
      if (e.count > 1) goods += " x" + std::to_string(e.count);
      std::string label =
          price ? phrase("List {goods} at {price} gold each", {{"goods", goods}, {"price", std::to_string(*price)}})
                : phrase("List {goods} (no price set)", {{"goods", goods}});
      out.push_back({Row::Kind::list, {}, static_cast<std::int64_t>(i), std::move(label)});
    }
  } else {
    if (!_snapshot) return out;
    for (const sim::MarketplaceOffer& o : _snapshot->myOffers) {
      if (o.status != sim::MarketplaceOfferStatus::active) continue;
      const PhraseValues values{{"count", std::to_string(o.remainingQuantity)},
                                {"goods", goodsName(o.key)},
                                {"price", std::to_string(o.unitPriceGold)}};
      out.push_back({Row::Kind::cancel, o.id, 0,
                     phrase(o.side == sim::MarketplaceSide::sell ? "Cancel: selling {count} {goods} at {price} gold"
                                                                 : "Cancel: buying {count} {goods} at {price} gold",
                            values)});
    }
    // One row for all parcels, placed after the offers so that its presence does not shift their
    // positions.
    if (!_snapshot->inbox.empty()) {
      out.push_back({Row::Kind::collect,
                     {},
                     0,
                     phrase("Collect {count} parcels", {{"count", std::to_string(_snapshot->inbox.size())}})});
    }
  }
  return out;
}

// An active number entry takes over the whole text and returns early, without options; the tabs
// and rows are drawn only when none is active.
PanelScreenModel MarketScreenState::model() const {
  PanelScreenModel m;
  m.title = _title;
  if (_quantityEntry.active()) {
    const sim::HeadlessInventoryEntry* e = bagSlot(_pricedSlot);
    const std::string what =
        e != nullptr ? sim::ItemDisplay::nameForId(e->itemClassId, e->enhanceLevel) : phrase("goods");
    const std::string max = std::to_string(_quantityEntry.maximum());
    m.text = phrase("How many {goods} to list? In your bag: {count}", {{"goods", what}, {"count", max}}) + "\n> " +
             _quantityEntry.text() + "_\n(" + phrase("1 to {max}", {{"max", max}}) + ")";
    if (_error) m.text += "\n" + *_error;
    m.footer = kNumberEntryFooter;
    return m;
  }
  if (_fillEntry.active()) {
    // May be null when a newer snapshot dropped the offer while the amount was being typed. The
    // prompt then falls back to general words, and confirmFill() reports that the offer is gone.
    const sim::MarketplaceOffer* o = standingOffer(_fillOfferId);
    const std::string max = std::to_string(_fillEntry.maximum());
    if (o != nullptr && o->side == sim::MarketplaceSide::sell) {
      m.text = phrase("How many {goods} to buy at {price} gold each? {left} left, your gold pays for {max}",
                      {{"goods", goodsName(o->key)},
                       {"price", std::to_string(o->unitPriceGold)},
                       {"left", std::to_string(o->remainingQuantity)},
                       {"max", max}});
    } else if (o != nullptr) {
      m.text = phrase("How many {goods} to sell at {price} gold each?",
                      {{"goods", goodsName(o->key)}, {"price", std::to_string(o->unitPriceGold)}});
    } else {
      m.text = phrase("How many {goods} to sell?", {{"goods", phrase("goods")}});
    }
    m.text += "\n> " + _fillEntry.text() + "_\n(" + phrase("1 to {max}", {{"max", max}}) + ")";
    if (_error) m.text += "\n" + *_error;
    m.footer = kNumberEntryFooter;
    return m;
  }
  if (_priceEntry.active()) {
    const sim::HeadlessInventoryEntry* e = bagSlot(_pricedSlot);
    std::string what = e != nullptr ? sim::ItemDisplay::nameForId(e->itemClassId, e->enhanceLevel) : phrase("goods");
    if (_listQuantity > 1) what += " x" + std::to_string(_listQuantity);
    m.text = phrase("Price for {goods}, gold each:", {{"goods", what}}) + "\n> " + _priceEntry.text() + "_\n(" +
             phrase("1 to {max}", {{"max", std::to_string(_priceEntry.maximum())}}) + ")";
    if (_error) m.text += "\n" + *_error;
    m.footer = kNumberEntryFooter;
    return m;
  }
  const auto chip = [this](Mode mode, const char* label) {
    return _mode == mode ? "[" + phrase(label) + "]" : phrase(label);
  };
  m.text = chip(Mode::browse, "Browse") + "  " + chip(Mode::list, "List") + "  " + chip(Mode::mine, "Mine");
  if (const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr) {
    m.text += "\n" + phrase("Your gold: {gold}", {{"gold", std::to_string(hero->gold)}});
  }
  if (_busy) m.text += "\n" + phrase("Working...");
  if (_error) m.text += "\n" + *_error;
  for (const Row& r : rows()) m.options.push_back(r.label);
  if (m.options.empty()) {
    // The placeholder exists only in the model. rows() is still empty, so picking it fails the
    // bounds test in choose().
    m.options.push_back(phrase(_mode == Mode::browse ? "Nothing on the market"
                               : _mode == Mode::list ? "Your bag is empty"
                                                     : "No offers or parcels"));
  }
  m.footer = "1-9 pick   Tab browse/list/mine   PgUp/PgDn page   Esc leave";
  return m;
}

bool MarketScreenState::choose(std::size_t index) {
  // A copy of its own: the offer id in the chosen row stays valid even if submitting brings in a
  // new snapshot before the call returns.
  const std::vector<Row> list = rows();
  if (!_open || index >= list.size()) return false;
  const Row& r = list[index];
  switch (r.kind) {
    case Row::Kind::fill:
      return beginFill(r.offerId);
    case Row::Kind::list:
      return beginListing(r.index);
    case Row::Kind::cancel:
      return cancel(r.offerId);
    case Row::Kind::collect:
      return collectInbox();
  }
  return false;
}

}  // namespace quill::client
