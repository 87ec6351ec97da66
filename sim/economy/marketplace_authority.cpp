/*
 * Runs the player market: offers to buy or sell items and quillCoins for gold, held in a
 * MarketplaceState. apply is the entry point; it checks the actor, the request id and the reach,
 * expires old offers, answers repeated requests from memory, then hands the request to one
 * handler. What an offer promises leaves the actor when it is made and waits in the offer as
 * escrow. Whatever is bought, earned or returned goes into an inbox entry, and collect moves it on
 * to the actor. A handler answers with a snapshot, or with a rejection.
 */
#include "sim/economy/marketplace_authority.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/currency.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using Entries = std::vector<HeadlessInventoryEntry>;

std::vector<SimEvent> rejected(const std::string& actorId, std::string reason) {
  return {SimEvent(MarketplaceRejectedEvent{actorId, std::move(reason)})};
}

// Handlers report failure only through the event they return, so apply looks here to learn whether
// a request went through.
bool containsRejection(const std::vector<SimEvent>& events) {
  return std::any_of(events.begin(), events.end(), [](const SimEvent& e) { return e.is<MarketplaceRejectedEvent>(); });
}

// Run before a row is copied, so the copy and the row share one valid id when the row moves whole.
void ensureInstanceId(HeadlessInventoryEntry& e) {
  if (!ItemInstanceIds::hasValid(e.itemInstanceId)) e.itemInstanceId = ItemInstanceIds::generate();
}

// A negative count adds nothing, so it cannot hide units held in other rows.
std::int64_t unitsOf(const Entries& entries) {
  std::int64_t n = 0;
  for (const HeadlessInventoryEntry& e : entries) n = saturatingAdd(n, std::max<std::int64_t>(0, e.count));
  return n;
}

// Takes the amount from the one given row or not at all. An index outside the bag, a row that does
// not match the key, or one with too few units gives an empty result and leaves the bag as it was.
// Taking 4 from a row of 10 leaves 6 under the old id and returns 4 under a new one.
Entries takeFromInventoryIndex(HeadlessActor& actor, const MarketplaceItemKey& key, std::int64_t index,
                               std::int64_t quantity) {
  if (quantity <= 0 || index < 0 || index >= static_cast<std::int64_t>(actor.inventory.size())) return {};
  HeadlessInventoryEntry& row = actor.inventory[static_cast<std::size_t>(index)];
  if (!key.matchesEntry(row) || row.count < quantity) return {};
  ensureInstanceId(row);
  HeadlessInventoryEntry taken = row;
  taken.count = quantity;
  if (quantity == row.count) {
    actor.inventory.erase(actor.inventory.begin() + index);
  } else {
    // The part that leaves is an item of its own: one id in the bag and the
    // same in the escrow would be one item in two places.
    row.count -= quantity;
    taken.itemInstanceId = ItemInstanceIds::generate();
  }
  return {taken};
}

// Gathers the amount from as many matching rows as it needs. The units are counted before anything
// is taken, so a shortfall gives an empty result and an untouched bag.
Entries takeMatchingFromInventory(HeadlessActor& actor, const MarketplaceItemKey& key, std::int64_t quantity) {
  std::int64_t held = 0;
  for (const HeadlessInventoryEntry& e : actor.inventory) {
    if (key.matchesEntry(e)) held = saturatingAdd(held, e.count);
  }
  if (quantity <= 0 || held < quantity) return {};
  Entries out;
  std::int64_t wanted = quantity;
  // Going from the back, an erase shifts only rows already visited. With matching rows of 3 and 5
  // and 6 wanted, the 5 leaves whole with its id, then 1 is split off the 3 under a new id and 2
  // remain.
  for (std::size_t i = actor.inventory.size(); i-- > 0 && wanted > 0;) {
    HeadlessInventoryEntry& row = actor.inventory[i];
    if (!key.matchesEntry(row)) continue;
    const std::int64_t take = std::min(row.count, wanted);
    ensureInstanceId(row);
    HeadlessInventoryEntry copy = row;
    copy.count = take;
    wanted -= take;
    if (take == row.count) {
      actor.inventory.erase(actor.inventory.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      row.count -= take;
      copy.itemInstanceId = ItemInstanceIds::generate();
    }
    out.push_back(std::move(copy));
  }
  return out;
}

// From the end of the escrow; a part of an entry becomes a new item.
Entries takeQuantityFromEntries(Entries& escrow, std::int64_t quantity) {
  // Counted first, so an escrow with too few units is left unchanged; fill reads the empty result
  // as a failed trade.
  if (quantity <= 0 || unitsOf(escrow) < quantity) return {};
  Entries out;
  std::int64_t wanted = quantity;
  for (std::size_t i = escrow.size(); i-- > 0 && wanted > 0;) {
    HeadlessInventoryEntry& row = escrow[i];
    const std::int64_t take = std::min(row.count, wanted);
    HeadlessInventoryEntry copy = row;
    copy.count = take;
    wanted -= take;
    if (take == row.count) {
      escrow.erase(escrow.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      row.count -= take;
      copy.itemInstanceId = ItemInstanceIds::generate();
    }
    out.push_back(std::move(copy));
  }
  if (wanted != 0) return {};
  return out;
}

// Serves both to undo a taking and to deliver goods from the inbox. Entries go in as ordinary
// grants, not at their old index. Each field that makes an item what it is must be passed on here,
// or it would be lost on the way through the market.
void restoreEntries(Entries& bag, const Entries& entries) {
  for (const HeadlessInventoryEntry& e : entries) {
    applyBagItemGrant(bag, e.count, headlessStackableItem, e.itemClassId,
                      BagGrantFields{.itemInstanceId = e.itemInstanceId,
                                     .attackElement = e.attackElement,
                                     .enhanceLevel = e.enhanceLevel,
                                     .materialTier = e.materialTier,
                                     .boundPlayerName = e.boundPlayerName,
                                     .craft = e.craft,
                                     .wearRemainingSeconds = e.wearRemainingSeconds,
                                     .appliedShardClassIds = e.appliedShardClassIds});
  }
}

// Counts the new slots the entries need, then checks the potion rules as well. A stackable class
// already in the bag needs no slot, and a new one needs a single slot however many entries bring
// it. With class 5 stacked in the bag, two entries of class 5, two of a new stackable class 7 and
// one unstackable item need 0 + 1 + 1 = 2 slots.
bool canFitEntries(const HeadlessActor& actor, const Entries& entries) {
  std::set<std::int64_t> stacking;
  for (const HeadlessInventoryEntry& e : actor.inventory) {
    if (headlessStackableItem(e.itemClassId)) stacking.insert(e.itemClassId);
  }
  std::int64_t slots = 0;
  for (const HeadlessInventoryEntry& e : entries) {
    const bool stacks = headlessStackableItem(e.itemClassId);
    if (stacks && stacking.contains(e.itemClassId)) continue;
    ++slots;
    // Later entries of this class join the stack that this one opens.
    if (stacks) stacking.insert(e.itemClassId);
  }
  if (static_cast<std::int64_t>(actor.inventory.size()) + slots > BackpackUpgrade::sizeFor(actor.storyFlags)) {
    return false;
  }
  return InventoryPotionPolicy::canGrantEntries(entries, actor.inventory);
}

Timestamp expiryOf(Timestamp createdAt) {
  return createdAt + std::chrono::seconds(MarketplaceAuthority::kOfferLifetimeSeconds);
}

}  // namespace

std::optional<MarketplaceRequest> marketplaceRequestOf(const SimIntent& intent) {
// Expands to one type test for each marketplace intent in the list, so an intent type added to the
// list is picked up here. Other intents fall through to an empty result.
#define QUILL_MARKET_REQUEST_OF_(T, tag) \
  if (const auto* r = intent.as<T>()) return MarketplaceRequest(*r);
  QUILL_MARKETPLACE_INTENTS(QUILL_MARKET_REQUEST_OF_)
#undef QUILL_MARKET_REQUEST_OF_
  return std::nullopt;
}

// The return type is spelled out so that the visitor gives a reference into the request, not a
// copy; the request must outlive its use.
const std::string& marketplaceRequestActor(const MarketplaceRequest& r) {
  return std::visit([](const auto& i) -> const std::string& { return i.actorId; }, r);
}
const std::string& marketplaceRequestId(const MarketplaceRequest& r) {
  return std::visit([](const auto& i) -> const std::string& { return i.requestId; }, r);
}

// The first four characters of a generated item id are replaced by a prefix of the same length,
// which tells offers from inbox entries. A generator with a longer or shorter prefix would need
// another cut here.
std::string MarketplaceIds::offer() {
  return "mkt_" + ItemInstanceIds::generate().substr(4);
}
std::string MarketplaceIds::inbox() {
  return "ibx_" + ItemInstanceIds::generate().substr(4);
}

bool canListOnMarketplace(const HeadlessInventoryEntry& e) {
  return !isBoundEntry(e) && !e.craft.has_value();
}

// Judges the kind of item, while canListOnMarketplace judges the single piece. A class that the
// balance data does not know is refused, as are gold and other currency, since quillCoins are
// traded through a commodity kind of their own.
bool isMarketableItem(std::int64_t itemClassId, std::int64_t enhanceLevel, std::int64_t materialTier) {
  if (itemClassId <= 0 || isUniqueItemClass(itemClassId) || isCurrencyClassId(itemClassId)) return false;
  const std::optional<ItemKind> kind = ItemBalanceData::kindFor(itemClassId);
  if (!kind || *kind == ItemKind::gold) return false;
  return enhanceLevel >= 0 && materialTier >= 0;
}

namespace {

// Every row taken from a bag for the market, not only the first: a crafted
// piece or a bound recipe that matches the key as a later row must not leave
// its owner.
bool allListable(const std::vector<HeadlessInventoryEntry>& taken) {
  // An empty list would pass, so callers refuse an empty taking before they ask.
  return std::all_of(taken.begin(), taken.end(), [](const HeadlessInventoryEntry& e) {
    return isMarketableItem(e.itemClassId, e.enhanceLevel, e.materialTier) && canListOnMarketplace(e);
  });
}

}  // namespace

bool actorMayUseMarketplace(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  // Standing by the market is not enough: a player who never spoke to its
  // NPC, or walked off since, is refused like a merchant's cart.
  return NpcAuthority::actorMayUseCapability(world, actor, NpcCapability::marketplace);
}

// The state is kept by pointer and must outlive this object. Without a reach function, apply
// refuses each request as out of range.
MarketplaceAuthority::MarketplaceAuthority(MarketplaceState& state, Now now, MarketplaceReach reach)
    : _state(&state), _now(std::move(now)), _reach(std::move(reach)) {}

// Both factors are bounded before they are multiplied. createSell needs only the check, while
// createBuy and fill also use the product as the price.
std::optional<std::int64_t> MarketplaceAuthority::offerTotal(std::int64_t quantity, std::int64_t unitPrice) {
  if (quantity < 1 || quantity > kMaxQuantity || unitPrice < 1 || unitPrice > kMaxUnitPrice) return std::nullopt;
  return quantity * unitPrice;  // at most 10^15
}

// The order of the steps matters: the actor, the request id and the reach are checked before
// anything changes, due offers expire before a handler can see them, and stored answers are looked
// up before a handler could run twice.
std::vector<SimEvent> MarketplaceAuthority::apply(const MarketplaceRequest& request, HeadlessDungeonState& world,
                                                  const Options& options) {
  const std::string& actorId = marketplaceRequestActor(request);
  HeadlessActor* actor = world.actorState(actorId);
  if (actor == nullptr) return rejected(actorId, "unknown_actor");
  // Trimmed, so ids that differ only in surrounding blanks count as one request, and a blank id is
  // refused.
  const std::string requestId(trimAscii(marketplaceRequestId(request)));
  if (requestId.empty()) return rejected(actorId, "invalid_request");
  if (!_reach || !_reach(world, *actor)) return rejected(actorId, "npc_not_in_range");
  expireDueOffers(_now());
  // Without an owner id the actor stands for itself. Offers, inbox entries and offer limits are
  // all matched by this value.
  const std::string owner = options.ownerId && !options.ownerId->empty() ? *options.ownerId : actorId;
  // Browsing goes around the stored answers, so the same request id still gets a fresh view.
  if (std::holds_alternative<BrowseMarketplaceIntent>(request)) return browse(actorId, *actor, owner);
  // The key holds the account, or else the owner, so equal request ids from two accounts do not
  // meet. The kind of request is not part of it, so each change needs a request id of its own.
  const std::string key = (options.accountId.empty() ? owner : options.accountId) + ":" + requestId;
  // A repeat gets the first answer back, with the balances of that time, and nothing is bought,
  // sold or paid again.
  if (const auto it = _mutationResults.find(key); it != _mutationResults.end()) return it->second;
  Events events;
  if (const auto* i = std::get_if<CreateMarketplaceSellOfferIntent>(&request)) {
    events = createSell(*i, *actor, owner, options.accountId);
  } else if (const auto* i = std::get_if<CreateMarketplaceBuyOfferIntent>(&request)) {
    events = createBuy(*i, *actor, owner, options.accountId);
  } else if (const auto* i = std::get_if<FillMarketplaceOfferIntent>(&request)) {
    events = fill(*i, *actor, owner, options.accountId);
  } else if (const auto* i = std::get_if<CancelMarketplaceOfferIntent>(&request)) {
    events = cancel(*i, *actor, owner);
  } else if (const auto* i = std::get_if<CollectMarketplaceInboxIntent>(&request)) {
    events = collect(*i, *actor, owner);
  }
  // Rejections are not kept, so a player who lacked gold can send the same request again once
  // there is enough.
  if (!containsRejection(events)) remember(key, events);
  return events;
}

void MarketplaceAuthority::remember(const std::string& key, const Events& events) {
  // The key joins the order list only when it is new, which keeps the list and the map in step.
  if (_mutationResults.emplace(key, events).second) _resultOrder.push_back(key);
  // A long local game keeps the latest replays only; each still replays
  // while it is kept.
  if (_resultOrder.size() > kMaxRememberedResults) {
    const std::size_t drop = _resultOrder.size() - kMaxRememberedResults;
    // The oldest keys stand at the front. The map entries go first, since the keys are read from
    // the list that is cut next.
    for (std::size_t i = 0; i < drop; ++i) _mutationResults.erase(_resultOrder[i]);
    _resultOrder.erase(_resultOrder.begin(), _resultOrder.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

// An offer is due at the very moment of expiresAt, not only after it. It stays in the map under
// its new status, and later passes skip it, so its escrow is returned once.
void MarketplaceAuthority::expireDueOffers(Timestamp now) {
  for (auto& [id, offer] : _state->offers) {
    if (offer.status != MarketplaceOfferStatus::active || offer.expiresAt > now) continue;
    returnEscrowToInbox(offer, now, "expired");
    offer.status = MarketplaceOfferStatus::expired;
  }
}

// Filled, cancelled and expired offers do not count, so each of them frees a place under the
// limit.
std::int64_t MarketplaceAuthority::activeCount(const std::string& owner, MarketplaceSide side) const {
  std::int64_t n = 0;
  for (const auto& [id, o] : _state->offers) {
    if (o.ownerId == owner && o.side == side && o.status == MarketplaceOfferStatus::active) ++n;
  }
  return n;
}

// Coins come before gold in the parameters, and both are plain integers, so swapped arguments
// would compile. The goods are copied, so the caller may clear its own list afterwards.
void MarketplaceAuthority::addInbox(std::int64_t coins, std::int64_t gold, const Entries& goods, Timestamp at,
                                    const std::string& ownerAccountId, const std::string& ownerId,
                                    const std::string& reason) {
  // Nothing to deliver makes no entry, for example when a fee has eaten up the whole proceeds.
  if (gold < 1 && coins < 1 && goods.empty()) return;
  MarketplaceInboxEntry e;
  e.id = MarketplaceIds::inbox();
  e.ownerId = ownerId;
  e.ownerAccountId = ownerAccountId;
  e.gold = std::max<std::int64_t>(0, gold);
  e.quillCoins = std::max<std::int64_t>(0, coins);
  e.items = goods;
  e.createdAt = at;
  e.reason = reason;
  const std::string id = e.id;
  _state->inbox.insert_or_assign(id, std::move(e));
}

// Moves all that an offer still holds into one inbox entry of its owner. It does not touch the
// status; expireDueOffers and cancel set that right after.
void MarketplaceAuthority::returnEscrowToInbox(MarketplaceOffer& offer, Timestamp at, const std::string& reason) {
  if (offer.remainingQuantity < 1 && offer.escrowGold < 1 && offer.escrowQuillCoins < 1 && offer.escrowItems.empty()) {
    return;
  }
  addInbox(offer.escrowQuillCoins, offer.escrowGold, offer.escrowItems, at, offer.ownerAccountId, offer.ownerId,
           reason);
  // Emptied only after the inbox has its copy; left filled, the offer and the inbox would both
  // hold the same goods.
  offer.escrowGold = 0;
  offer.escrowQuillCoins = 0;
  offer.escrowItems.clear();
  offer.remainingQuantity = 0;
}

MarketplaceAuthority::Events MarketplaceAuthority::browse(const std::string& actorId, const HeadlessActor& actor,
                                                          const std::string& owner) const {
  return success(actorId, actor, owner, false);
}

// Moves the goods or coins from the actor into a new offer. Everything that can fail comes before
// the offer is stored, and a taking that turns out not to be allowed is undone.
MarketplaceAuthority::Events MarketplaceAuthority::createSell(const CreateMarketplaceSellOfferIntent& i,
                                                              HeadlessActor& actor, const std::string& owner,
                                                              const std::string& accountId) {
  const std::optional<std::int64_t> total = offerTotal(i.quantity, i.unitPriceGold);
  if (!total) return rejected(i.actorId, "invalid_offer");
  if (activeCount(owner, MarketplaceSide::sell) >= kMaxActiveOffersPerSide) return rejected(i.actorId, "offer_limit");
  const Timestamp now = _now();
  MarketplaceOffer o;
  o.id = MarketplaceIds::offer();
  o.ownerId = owner;
  o.ownerAccountId = accountId;
  o.side = MarketplaceSide::sell;
  o.unitPriceGold = i.unitPriceGold;
  o.originalQuantity = o.remainingQuantity = i.quantity;
  o.createdAt = now;
  o.expiresAt = expiryOf(now);
  bool bagChanged = false;
  if (i.commodityKind == MarketplaceCommodityKind::quillCoins) {
    if (actor.quillCoins < i.quantity) return rejected(i.actorId, "insufficient_quill_coins");
    actor.quillCoins -= i.quantity;
    o.key = MarketplaceItemKey::coin();
    o.escrowQuillCoins = i.quantity;
  } else {
    if (!isMarketableItem(i.itemClassId, i.enhanceLevel, i.materialTier)) return rejected(i.actorId, "unknown_item");
    const MarketplaceItemKey key =
        MarketplaceItemKey::item(i.itemClassId, i.enhanceLevel, i.materialTier, i.attackElement);
    // The row the player pointed at is tried first. If it does not match the key or holds too few
    // units, the amount is gathered from the whole bag.
    Entries taken = takeFromInventoryIndex(actor, key, i.inventoryIndex, i.quantity);
    if (taken.empty()) taken = takeMatchingFromInventory(actor, key, i.quantity);
    if (taken.empty()) return rejected(i.actorId, "item_not_in_bag");
    const HeadlessInventoryEntry& first = taken.front();
    // This can only be judged on the rows really taken, since the key does not tell a bound or
    // crafted piece from a plain one. The rows are already out of the bag, so a refusal has to put
    // them back.
    if (!allListable(taken)) {
      restoreEntries(actor.inventory, taken);
      return rejected(i.actorId, "unknown_item");
    }
    // The key comes from the goods in escrow, not from the numbers in the request.
    o.key = MarketplaceItemKey::item(first.itemClassId, first.enhanceLevel, first.materialTier, first.attackElement);
    o.escrowItems = std::move(taken);
    bagChanged = true;
  }
  // Copied out first, as the offer that holds the id is about to be moved.
  const std::string id = o.id;
  _state->offers.insert_or_assign(id, std::move(o));
  return success(i.actorId, actor, owner, bagChanged);
}

// Puts the full price into escrow at once, so a later fill does not depend on what the buyer owns
// by then. Buying 10 at 7 gold sets 70 aside.
MarketplaceAuthority::Events MarketplaceAuthority::createBuy(const CreateMarketplaceBuyOfferIntent& i,
                                                             HeadlessActor& actor, const std::string& owner,
                                                             const std::string& accountId) {
  const std::optional<std::int64_t> total = offerTotal(i.quantity, i.unitPriceGold);
  if (!total) return rejected(i.actorId, "invalid_offer");
  if (activeCount(owner, MarketplaceSide::buy) >= kMaxActiveOffersPerSide) return rejected(i.actorId, "offer_limit");
  if (actor.gold < *total) return rejected(i.actorId, "insufficient_gold");
  MarketplaceItemKey key = MarketplaceItemKey::coin();
  if (i.commodityKind != MarketplaceCommodityKind::quillCoins) {
    if (!isMarketableItem(i.itemClassId, i.enhanceLevel, i.materialTier)) return rejected(i.actorId, "unknown_item");
    key = MarketplaceItemKey::item(i.itemClassId, i.enhanceLevel, i.materialTier, i.attackElement);
  }
  // The last check is behind, so a rejected request has not cost any gold.
  actor.gold -= *total;
  const Timestamp now = _now();
  MarketplaceOffer o;
  o.id = MarketplaceIds::offer();
  o.ownerId = owner;
  o.ownerAccountId = accountId;
  o.side = MarketplaceSide::buy;
  o.key = std::move(key);
  o.unitPriceGold = i.unitPriceGold;
  o.originalQuantity = o.remainingQuantity = i.quantity;
  o.escrowGold = *total;
  o.createdAt = now;
  o.expiresAt = expiryOf(now);
  const std::string id = o.id;
  _state->offers.insert_or_assign(id, std::move(o));
  return success(i.actorId, actor, owner, false);
}

// Trades against another owner's offer, in whole or in part. The side is the offer's: on a sell
// offer the actor pays gold and receives goods, on a buy offer the actor hands over goods and is
// paid from escrow. Both parties receive their share through the inbox, so the offer's owner need
// not be present.
MarketplaceAuthority::Events MarketplaceAuthority::fill(const FillMarketplaceOfferIntent& i, HeadlessActor& actor,
                                                        const std::string& owner, const std::string& accountId) {
  const auto it = _state->offers.find(i.offerId);
  if (it == _state->offers.end() || it->second.status != MarketplaceOfferStatus::active) {
    return rejected(i.actorId, "offer_not_found");
  }
  MarketplaceOffer& o = it->second;
  if (o.ownerId == owner) return rejected(i.actorId, "cannot_fill_own_offer");
  const bool coins = o.key.kind == MarketplaceCommodityKind::quillCoins;
  if (!coins && !isMarketableItem(o.key.itemClassId, o.key.enhanceLevel, o.key.materialTier)) {
    return rejected(i.actorId, "unknown_item");
  }
  const std::int64_t q = i.quantity;
  // Asking for more than is left is refused, not cut down to the rest.
  if (q < 1 || q > o.remainingQuantity) return rejected(i.actorId, "invalid_quantity");
  const std::optional<std::int64_t> total = offerTotal(q, o.unitPriceGold);
  if (!total) return rejected(i.actorId, "invalid_offer");
  const std::int64_t fee = feeOf(*total);
  const Timestamp now = _now();
  // The bookkeeping shared by all kinds of trade. It runs after the last check, because it has no
  // way back. The fee goes to nobody and is only added to the burned total.
  const auto settle = [&] {
    o.remainingQuantity -= q;
    if (o.remainingQuantity == 0) o.status = MarketplaceOfferStatus::filled;
    _state->goldBurned = saturatingAdd(_state->goldBurned, fee);
  };
  if (o.side == MarketplaceSide::sell) {
    // The gold is checked before the escrow is touched, and the goods are out of escrow before the
    // gold is taken, so a rejection on this path moves neither.
    if (actor.gold < *total) return rejected(i.actorId, "insufficient_gold");
    Entries goods;
    if (coins) {
      if (o.escrowQuillCoins < q) return rejected(i.actorId, "offer_not_found");
      o.escrowQuillCoins -= q;
    } else {
      goods = takeQuantityFromEntries(o.escrowItems, q);
      if (goods.empty()) return rejected(i.actorId, "offer_not_found");
    }
    actor.gold -= *total;
    settle();
    addInbox(coins ? q : 0, 0, goods, now, accountId, owner, "purchase");
    // The buyer pays the full total and the seller bears the fee: of 1000 gold with a fee of 50,
    // the seller would get 950.
    addInbox(0, *total - fee, {}, now, o.ownerAccountId, o.ownerId, "sale_proceeds");
    return success(i.actorId, actor, owner, false);
  }
  if (!coins) {
    Entries taken = takeMatchingFromInventory(actor, o.key, q);
    if (taken.empty()) return rejected(i.actorId, "item_not_in_bag");
    if (!allListable(taken)) {
      restoreEntries(actor.inventory, taken);
      return rejected(i.actorId, "unknown_item");
    }
    // Checked after the taking, so the goods must go back into the bag before the refusal.
    if (o.escrowGold < *total) {
      restoreEntries(actor.inventory, taken);
      return rejected(i.actorId, "offer_not_found");
    }
    // Each fill takes exactly its share, so the escrow stays at the remaining quantity times the
    // price: 70 gold for 10 units drops by 28 when 4 are sold, leaving 42 for 6.
    o.escrowGold -= *total;
    settle();
    addInbox(0, 0, taken, now, o.ownerAccountId, o.ownerId, "purchase");
    addInbox(0, *total - fee, {}, now, accountId, owner, "sale_proceeds");
    return success(i.actorId, actor, owner, true);
  }
  // With coins both checks come before the first change, so there is nothing to undo here.
  if (actor.quillCoins < q) return rejected(i.actorId, "insufficient_quill_coins");
  if (o.escrowGold < *total) return rejected(i.actorId, "offer_not_found");
  actor.quillCoins -= q;
  o.escrowGold -= *total;
  settle();
  addInbox(q, 0, {}, now, o.ownerAccountId, o.ownerId, "purchase");
  addInbox(0, *total - fee, {}, now, accountId, owner, "sale_proceeds");
  return success(i.actorId, actor, owner, false);
}

MarketplaceAuthority::Events MarketplaceAuthority::cancel(const CancelMarketplaceOfferIntent& i, HeadlessActor& actor,
                                                          const std::string& owner) {
  const auto it = _state->offers.find(i.offerId);
  if (it == _state->offers.end() || it->second.status != MarketplaceOfferStatus::active) {
    return rejected(i.actorId, "offer_not_found");
  }
  if (it->second.ownerId != owner) return rejected(i.actorId, "not_offer_owner");
  // The escrow goes to the inbox, not straight to the actor, so cancelling works even with a full
  // bag.
  returnEscrowToInbox(it->second, _now(), "cancelled");
  it->second.status = MarketplaceOfferStatus::cancelled;
  return success(i.actorId, actor, owner, false);
}

// Moves inbox entries of the owner to the actor, either all of them or the one named. An entry can
// be emptied in part, and what does not fit stays in it for a later try.
MarketplaceAuthority::Events MarketplaceAuthority::collect(const CollectMarketplaceInboxIntent& i, HeadlessActor& actor,
                                                           const std::string& owner) {
  // The ids are copied, since entries are erased from the inbox while this list is walked.
  std::vector<std::string> ids;
  for (const auto& [id, e] : _state->inbox) {
    if (e.ownerId == owner) ids.push_back(id);
  }
  // Oldest first, so when a balance nears its limit the earliest entries are paid out before the
  // later ones.
  std::stable_sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
    return _state->inbox.get(a)->createdAt < _state->inbox.get(b)->createdAt;
  });
  if (ids.empty()) return rejected(i.actorId, "inbox_empty");
  if (i.entryId && !i.entryId->empty()) {
    // Looked up among the owner's ids only, so another owner's entry gets the same answer as one
    // that does not exist.
    if (std::find(ids.begin(), ids.end(), *i.entryId) == ids.end()) return rejected(i.actorId, "inbox_empty");
    ids = {*i.entryId};
  }
  Entries allGoods;
  for (const std::string& id : ids) {
    for (const HeadlessInventoryEntry& e : _state->inbox.get(id)->items) allGoods.push_back(e);
  }
  // The goods of all chosen entries must fit together, or nothing is collected, not even the gold.
  // Naming a single entry narrows the check to that one.
  if (!allGoods.empty() && !canFitEntries(actor, allGoods)) return rejected(i.actorId, "inventory_full");
  bool added = false, bagChanged = false;
  for (const std::string& id : ids) {
    MarketplaceInboxEntry& e = _state->inbox.find(id)->second;
    // Written as a subtraction so that the sum cannot overflow. Gold is taken whole or left: 50
    // below the limit, an entry of 60 keeps its gold.
    if (e.gold > 0 && actor.gold <= kMaxGold - e.gold) {
      actor.gold += e.gold;
      e.gold = 0;
      added = true;
    }
    if (e.quillCoins > 0 && actor.quillCoins <= kMaxQuillCoins - e.quillCoins) {
      actor.quillCoins += e.quillCoins;
      e.quillCoins = 0;
      added = true;
    }
    // Checked again for this entry alone, against the bag as the entries before it have left it.
    if (!e.items.empty() && canFitEntries(actor, e.items)) {
      restoreEntries(actor.inventory, e.items);
      e.items.clear();
      added = bagChanged = true;
    }
    // An entry that still holds gold, coins or items is kept.
    if (e.isEmpty()) _state->inbox.erase(id);
  }
  // Nothing moved at all, for want of room or because the balances are near their limit. As a
  // rejection this is not remembered, so the same request may be tried again.
  if (!added) return rejected(i.actorId, "inventory_full");
  return success(i.actorId, actor, owner, bagChanged);
}

// The common ending of all handlers, to be called after the last change, since the snapshot reads
// balances, bag and market as they stand. The equipment event follows only when the bag has
// changed.
MarketplaceAuthority::Events MarketplaceAuthority::success(const std::string& actorId, const HeadlessActor& actor,
                                                           const std::string& owner, bool bagChanged) const {
  Events events;
  events.emplace_back(snapshot(actorId, actor, owner));
  if (bagChanged) events.emplace_back(equipmentChangedEventFor(actorId, actor));
  return events;
}

// Gathers the whole view of one player: own balances, bag and inbox beside the active offers of
// everyone.
MarketplaceSnapshotEvent MarketplaceAuthority::snapshot(const std::string& actorId, const HeadlessActor& actor,
                                                        const std::string& owner) const {
  MarketplaceSnapshotEvent e;
  e.actorId = actorId;
  e.goldAfter = actor.gold;
  e.quillCoinsAfter = actor.quillCoins;
  e.goldBurned = _state->goldBurned;
  e.mySellCount = activeCount(owner, MarketplaceSide::sell);
  e.myBuyCount = activeCount(owner, MarketplaceSide::buy);
  std::vector<MarketplaceOffer> active;
  for (const auto& [id, o] : _state->offers) {
    if (o.status == MarketplaceOfferStatus::active) active.push_back(o);
  }
  // Built from the full offers, before they are reduced to the copies that are sent out.
  e.summaries = summaries(active);
  for (const MarketplaceOffer& o : active) {
    // Own offers appear twice, once as the public copy that everyone gets and once as the owner's
    // copy.
    e.offers.push_back(o.publicCopy());
    if (o.ownerId == owner) e.myOffers.push_back(o.clientOwnerCopy());
  }
  for (const auto& [id, entry] : _state->inbox) {
    if (entry.ownerId == owner) e.inbox.push_back(entry.clientCopy());
  }
  for (const HeadlessInventoryEntry& row : actor.inventory) e.inventory.push_back(inventoryEntryToSnapshot(row));
  return e;
}

std::vector<MarketplaceCatalogSummary> MarketplaceAuthority::summaries(const std::vector<MarketplaceOffer>& offers) {
  std::vector<MarketplaceCatalogSummary> out;
  // Every answer carries the overview of the whole market: a search of the
  // lines for each offer would cost offers x kinds, seconds on a busy server.
  std::unordered_map<MarketplaceItemKey, std::size_t> lineOf;
  for (const MarketplaceOffer& o : offers) {
    // Remembers the line's index, not its address, because out may move its elements as it grows.
    // For a key already known try_emplace changes nothing and gives back the earlier index.
    const auto [at, fresh] = lineOf.try_emplace(o.key, out.size());
    if (fresh) out.push_back(MarketplaceCatalogSummary{o.key, std::nullopt, std::nullopt, 0, 0});
    MarketplaceCatalogSummary* it = &out[at->second];
    if (o.side == MarketplaceSide::sell) {
      // The first offer on a side sets the price, and later ones only improve it. Sell offers of 3
      // at 12 and 5 at 9 make one line with 8 units and a lowest price of 9.
      it->lowestSellPrice = it->lowestSellPrice ? std::min(*it->lowestSellPrice, o.unitPriceGold) : o.unitPriceGold;
      it->sellQuantity = saturatingAdd(it->sellQuantity, o.remainingQuantity);
    } else {
      it->highestBuyPrice = it->highestBuyPrice ? std::max(*it->highestBuyPrice, o.unitPriceGold) : o.unitPriceGold;
      it->buyQuantity = saturatingAdd(it->buyQuantity, o.remainingQuantity);
    }
  }
  // Coins first, then items by class, enhance level and tier; ties keep the
  // order they were met in.
  std::stable_sort(out.begin(), out.end(), [](const MarketplaceCatalogSummary& a, const MarketplaceCatalogSummary& b) {
    const auto rank = [](const MarketplaceItemKey& k) {
      return std::tuple(k.kind == MarketplaceCommodityKind::quillCoins ? 0 : 1, k.itemClassId, k.enhanceLevel,
                        k.materialTier);
    };
    return rank(a.key) < rank(b.key);
  });
  return out;
}

}  // namespace quill::sim
