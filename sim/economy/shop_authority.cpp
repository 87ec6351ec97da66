/*
 * Judges shop purchases and carries out sales for actors of the headless world. A purchase runs
 * through an ordered chain of checks and ends in one event; the actor's bag is only read, and the
 * event carries a preview of it. A sale takes units out of the bag at once, while the gold earned
 * travels only in the returned event. Balances and bag space are asked through the ports, so the
 * same purchase code can also be judged against a borrowed wallet balance. Prices come from the
 * catalog, not from the intent.
 */
#include "sim/economy/shop_authority.h"

#include <algorithm>
#include <array>
#include <limits>

#include "imports/item_balance.h"
#include "imports/shop_catalog.h"
#include "sim/core/numbers.h"
#include "sim/economy/account_stash.h"
#include "sim/economy/shop_buyback.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/npc/npc_authority.h"
#include "sim/protocol/messages_market.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Bounds a single offer price as well as the running cart total. With the price checked before the
// multiplication, a line is at most 2,147,483,647 times 99, about 212.6 billion, which a 64-bit
// integer holds easily.
constexpr std::int64_t kMaxCartTotal = 2'147'483'647;
constexpr std::array<std::string_view, 6> kWandElements = {"blood", "fire", "ice", "lightning", "earth", "death"};

// Wraps a refusal in a one-element list so each failing check can return it directly.
// currencyAfter is not filled in here, which lets attachQuillWalletToRejections stamp it later.
std::vector<SimEvent> shopAuthorityRejected(const ShopBuyCartIntent& intent, std::string reason) {
  ShopPurchaseRejectedEvent e;
  e.requestId = intent.requestId;
  e.actorId = intent.actorId;
  e.reason = std::move(reason);
  return {SimEvent(std::move(e))};
}

// Counts units of an offer, not items: 99 units of an offer with count 10 are 990 items.
bool quantityInRange(std::int64_t q) {
  return q >= 1 && q <= ShopAuthority::kMaxUnitsPerLine;
}

const char* currencyId(ShopCurrency c) {
  return c == ShopCurrency::quillCoins ? "quillCoins" : "gold";
}

// The vendor's reach: the coin shop is everywhere, the merchant only beside
// one of the land's merchants the player is talking to.
bool actorMayUseVendor(const HeadlessDungeonState& world, const HeadlessActor& actor, const std::string& vendorId) {
  if (vendorId == "personal") return true;
  return NpcAuthority::actorMayUseVendor(world, actor, vendorId);
}

std::vector<std::int64_t> cartItemIds(const OrderedMap<std::int64_t, std::int64_t>& cart) {
  std::vector<std::int64_t> ids;
  for (const auto& [id, quantity] : cart) ids.push_back(id);
  return ids;
}

// These two classes sell one at a time whatever isStackableItem says, and the sell-all flag does
// not extend to them.
constexpr std::int64_t kBlessedGem = 8504;
constexpr std::int64_t kSoulGem = 8505;

bool sellsAsUnit(std::int64_t itemClassId) {
  return itemClassId == kBlessedGem || itemClassId == kSoulGem || isStackableItem(itemClassId);
}

// An unknown class falls into group 0. ShopBuyback looks up a group's own price from group 1
// upward, so such an item gets the group 0 price only when its other values come to nothing.
std::int64_t balanceGroupOf(std::int64_t itemClassId) {
  const ItemBalanceEntry* e = ItemBalanceData::entryFor(itemClassId);
  return e != nullptr ? e->group : 0;
}

// What one unit of the row (a whole row of gear) fetches, without selling it.
std::int64_t priceOfOneUnit(const HeadlessInventoryEntry& row) {
  const std::int64_t group = balanceGroupOf(row.itemClassId);
  // A row of unit goods with a count below 1 has nothing to sell and is worth 0. For other rows
  // the count plays no part in the price.
  if (sellsAsUnit(row.itemClassId)) return row.count < 1 ? 0 : ShopBuyback::buybackUnitPrice(row.itemClassId, group);
  return ShopBuyback::buybackPrice(row.itemClassId, group, row.enhanceLevel, row.appliedShardClassIds, row.craft,
                                   row.attackElement);
}

// Sells one unit of the row at the index; 0 when it fetches nothing, or when
// the purse (with what this sale already gained) could not hold its price.
std::int64_t sellOneUnit(HeadlessActor& actor, std::int64_t index, std::int64_t gainedSoFar) {
  if (index < 0 || index >= static_cast<std::int64_t>(actor.inventory.size())) return 0;
  HeadlessInventoryEntry& row = actor.inventory[static_cast<std::size_t>(index)];
  // Price and purse ceiling are settled before the row is touched, so a result of 0 leaves the bag
  // as it was.
  const std::int64_t price = priceOfOneUnit(row);
  if (price < 1) return 0;
  // Gold beyond the largest whole number every peer reads exactly is never paid.
  if (saturatingAdd(saturatingAdd(actor.gold, gainedSoFar), price) > kMaxStashBalance) return 0;
  // A unit row of 3 drops to 2 and keeps its index. A last unit, or a gear row, is erased, which
  // shifts later rows down by one and ends the life of the reference, so only the saved price is
  // used afterwards.
  if (sellsAsUnit(row.itemClassId) && row.count > 1) {
    row.count -= 1;
  } else {
    actor.inventory.erase(actor.inventory.begin() + index);
  }
  return price;
}

// Restores the actor's own coin balance however the borrowed call ends.
class BorrowedCoins {
 public:
  // The actor must outlive this object, because the destructor writes the saved balance back
  // through the pointer.
  BorrowedCoins(HeadlessActor& actor, std::int64_t balance) : _actor(&actor), _saved(actor.quillCoins) {
    actor.quillCoins = balance;
  }
  ~BorrowedCoins() { _actor->quillCoins = _saved; }
  // A copy would hold the same saved balance and write it back a second time, possibly while the
  // loan is still running.
  BorrowedCoins(const BorrowedCoins&) = delete;
  BorrowedCoins& operator=(const BorrowedCoins&) = delete;

 private:
  HeadlessActor* _actor;
  std::int64_t _saved;
};

}  // namespace

std::int64_t WorldShopPorts::gold(const std::string& actorId) const {
  const HeadlessActor* a = _world->actorState(actorId);
  return a == nullptr ? 0 : a->gold;
}

std::int64_t WorldShopPorts::quillCoins(const std::string& actorId) const {
  const HeadlessActor* a = _world->actorState(actorId);
  return a == nullptr ? 0 : a->quillCoins;
}

bool WorldShopPorts::canFitCart(const std::string& actorId, const OrderedMap<std::int64_t, std::int64_t>& cart,
                                const std::string& vendorId) const {
  const HeadlessActor* a = _world->actorState(actorId);
  if (a == nullptr) return false;
  // Collects stacking classes only, once each however many rows hold them. Gear needs no entry, as
  // a new piece takes a slot of its own; the rows already in the bag are counted through the row
  // total.
  std::set<std::int64_t> held;
  for (const HeadlessInventoryEntry& row : a->inventory) {
    if (headlessStackableItem(row.itemClassId)) held.insert(row.itemClassId);
  }
  return ShopAuthority::canFitCartInInventory(std::move(held), BackpackUpgrade::sizeFor(a->storyFlags),
                                              &headlessStackableItem, cart,
                                              static_cast<std::int64_t>(a->inventory.size()), vendorId);
}

// Turns one request into one or more unit sales. The bag changes immediately but actor.gold does
// not, so the running sum in gained stands in for the gold still to be credited.
std::vector<SimEvent> ShopAuthority::applySellInventorySlot(const SellInventorySlotIntent& intent) const {
  HeadlessActor* actor = _world->actorState(intent.actorId);
  if (actor == nullptr) return {};
  std::int64_t index =
      InventoryRowLookup::resolve(actor->inventory, intent.inventoryIndex, intent.itemInstanceId, intent.itemClassId);
  if (index < 0) return {};
  // Read before the first sale, since that sale may erase the row and leave another one, or none,
  // at this index.
  const std::int64_t classId = actor->inventory[static_cast<std::size_t>(index)].itemClassId;
  std::int64_t gained = sellOneUnit(*actor, index, 0);
  if (gained > 0 && intent.sellAll && classId != kBlessedGem && classId != kSoulGem && isStackableItem(classId)) {
    for (;;) {
      // After an erase the index may point at another class or past the end. The search then
      // restarts from the front, so split stacks are sold too: rows of 2 and 1 at 25 gold a unit
      // bring 75.
      const bool sameRow = index < static_cast<std::int64_t>(actor->inventory.size()) &&
                           actor->inventory[static_cast<std::size_t>(index)].itemClassId == classId;
      if (!sameRow) {
        const auto next = std::find_if(actor->inventory.begin(), actor->inventory.end(),
                                       [&](const HeadlessInventoryEntry& e) { return e.itemClassId == classId; });
        if (next == actor->inventory.end()) break;
        index = next - actor->inventory.begin();
      }
      // Passing gained makes the purse ceiling count what this request has already earned. Each
      // pass removes a unit or ends the loop. Units sold before the ceiling was met stay sold and
      // paid for.
      const std::int64_t price = sellOneUnit(*actor, index, gained);
      if (price < 1) break;
      gained += price;
    }
  }
  if (gained <= 0) return {};
  std::vector<SimEvent> events;
  // The event repeats the index the intent named, which may differ from the row that was resolved.
  events.emplace_back(ShopSellEvent{intent.actorId, gained, intent.inventoryIndex});
  events.emplace_back(equipmentChangedEventFor(intent.actorId, *actor));
  return events;
}

std::int64_t ShopAuthority::sellPriceOfOneUnit(const HeadlessInventoryEntry& row) {
  return priceOfOneUnit(row);
}

// One bad line voids the whole total. Three units at 40 and two at 15 cost 150; a price of 0 is
// accepted.
std::optional<std::int64_t> ShopAuthority::cartTotalCost(const OrderedMap<std::int64_t, std::int64_t>& cart,
                                                         const std::string& vendorId) {
  if (cart.empty()) return std::nullopt;
  std::int64_t total = 0;
  for (const auto& [itemId, quantity] : cart) {
    if (!quantityInRange(quantity)) return std::nullopt;
    const ShopOffer* offer = ShopBalanceData::offerFor(vendorId, itemId);
    if (offer == nullptr || offer->price < 0) return std::nullopt;
    // Prices come from the catalog; the bound keeps the product and the sum in range.
    if (offer->price > kMaxCartTotal) return std::nullopt;
    const std::int64_t line = offer->price * quantity;
    if (line < 0 || total + line > kMaxCartTotal) return std::nullopt;
    total += line;
  }
  return total;
}

// Counts the new slots a cart needs: one for each unit of gear, one in total for a stacking class,
// and none if that class is already held. Three swords and 50 potions need 4 slots, or 3 when a
// potion row exists. The set is taken by value because the loop adds to it.
bool ShopAuthority::canFitCartInInventory(std::set<std::int64_t> held, std::int64_t capacity, StackTest stacks,
                                          const OrderedMap<std::int64_t, std::int64_t>& cart, std::int64_t usedSlots,
                                          const std::string& vendorId) {
  if (cart.empty()) return false;
  std::int64_t needed = 0;
  for (const auto& [itemId, quantity] : cart) {
    if (!quantityInRange(quantity) || ShopBalanceData::offerFor(vendorId, itemId) == nullptr) return false;
    for (std::int64_t unit = 0; unit < quantity; ++unit) {
      if (!stacks(itemId)) {
        ++needed;
      } else if (held.insert(itemId).second) {
        ++needed;
      }
    }
  }
  // A bag already over its capacity gives a negative difference, so even a cart that only tops up
  // held stacks is refused.
  return capacity - usedSlots >= needed;
}

// The first failing check gives the reason, so reordering them changes what a cart with several
// problems reports. An actor the world does not hold skips the reach, potion and preview steps;
// with WorldShopPorts it still fails, on its balance of 0 or on bag space.
std::vector<SimEvent> ShopAuthority::applyShopBuyCart(const ShopBuyCartIntent& intent) const {
  const OrderedMap<std::int64_t, std::int64_t>& cart = intent.quantities;
  if (cart.empty()) return shopAuthorityRejected(intent, "invalid_cart");
  const HeadlessActor* actor = _world->actorState(intent.actorId);
  if (actor != nullptr && intent.vendorId != "personal" && !actorMayUseVendor(*_world, *actor, intent.vendorId)) {
    // A quest master's supply gate may let the merchant's goods through from afar.
    const bool supplied =
        intent.vendorId == "ulf" && QuestMasterUtilityAuthority::supplyAllows(*_world, *actor, cartItemIds(cart));
    if (!supplied) return shopAuthorityRejected(intent, "npc_not_in_range");
  }
  const std::optional<std::int64_t> total = cartTotalCost(cart, intent.vendorId);
  if (!total) return shopAuthorityRejected(intent, "invalid_cart");
  std::vector<const ShopOffer*> offers;
  // Filled in cart order. The loops below rely on that to pair offers[i] with the cart line at the
  // same position.
  for (const auto& [itemId, quantity] : cart) {
    const ShopOffer* offer = ShopBalanceData::offerFor(intent.vendorId, itemId);
    if (offer == nullptr) return shopAuthorityRejected(intent, "invalid_cart");
    offers.push_back(offer);
  }
  // Stays empty for an unknown actor or a floor that belongs to no land, and soldInLand is then
  // asked with no land.
  std::optional<std::string> landId;
  if (actor != nullptr) {
    if (const Land* land = _world->landForFloor(actor->floorId)) landId = land->id;
  }
  for (const ShopOffer* offer : offers) {
    if (!offer->soldInLand(landId)) return shopAuthorityRejected(intent, "offer_not_sold_here");
  }
  // Together the two loops demand an exact match: each element given must belong to a cart item
  // that rolls one, and each such item must come with an element.
  for (const auto& [itemId, element] : intent.wandElements) {
    const bool known = std::find(kWandElements.begin(), kWandElements.end(), element) != kWandElements.end();
    if (!cart.contains(itemId) || !SimWandInfusion::rollsOnCreate(itemId) || !known) {
      return shopAuthorityRejected(intent, "invalid_element");
    }
  }
  for (const auto& [itemId, quantity] : cart) {
    if (SimWandInfusion::rollsOnCreate(itemId) && !intent.wandElements.contains(itemId)) {
      return shopAuthorityRejected(intent, "element_required");
    }
  }
  // front() is valid because the cart is not empty and each of its lines added an offer. A single
  // balance pays for the purchase, so mixed currencies are refused.
  const ShopCurrency currency = offers.front()->currency;
  for (const ShopOffer* offer : offers) {
    if (offer->currency != currency) return shopAuthorityRejected(intent, "invalid_cart");
  }
  // Two pairings pass: personal with quill coins, and ulf with gold. Any other vendor id ends
  // here, even if the catalog lists offers for it.
  const bool vendorCurrencyOk = (intent.vendorId == "personal" && currency == ShopCurrency::quillCoins) ||
                                (intent.vendorId == "ulf" && currency == ShopCurrency::gold);
  if (!vendorCurrencyOk) return shopAuthorityRejected(intent, "invalid_cart");
  const bool coins = currency == ShopCurrency::quillCoins;
  const std::int64_t balance = coins ? _ports->quillCoins(intent.actorId) : _ports->gold(intent.actorId);
  if (balance < *total) return shopAuthorityRejected(intent, coins ? "insufficient_quill_coins" : "insufficient_gold");
  if (!_ports->canFitCart(intent.actorId, cart, intent.vendorId))
    return shopAuthorityRejected(intent, "inventory_full");

  if (actor != nullptr) {
    ClassQuantities granted;
    std::size_t i = 0;
    for (const auto& [itemId, quantity] : cart) {
      // Three units of an offer with count 10 grant 30 items, while a unique class grants 1 per
      // unit. The purchase lines below use the same rule; if the two differed, the potion cap
      // would be judged on the wrong amount.
      const std::int64_t perUnit = isUniqueItemClass(itemId) ? 1 : offers[i]->count;
      granted.emplace_back(itemId, quantity * perUnit);
      ++i;
    }
    if (!InventoryPotionPolicy::canGrantQuantities(actor->inventory, granted))
      return shopAuthorityRejected(intent, "potion_cap");
  }

  std::vector<ShopPurchaseLine> lines;
  {
    std::size_t i = 0;
    for (const auto& [itemId, quantity] : cart) {
      if (!quantityInRange(quantity)) return shopAuthorityRejected(intent, "invalid_cart");
      const ShopOffer* offer = offers[i++];
      std::optional<std::string> wanted;
      if (const auto it = intent.wandElements.find(itemId); it != intent.wandElements.end()) wanted = it->second;
      // Makes one line per unit rather than per cart entry, so each piece of gear becomes a row of
      // its own in the preview.
      for (std::int64_t unit = 0; unit < quantity; ++unit) {
        lines.push_back(ShopPurchaseLine{itemId, isUniqueItemClass(itemId) ? 1 : offer->count,
                                         SimWandInfusion::resolveElement(itemId, nullptr, wanted), std::nullopt});
      }
    }
  }

  ShopPurchaseEvent purchase;
  purchase.requestId = intent.requestId;
  purchase.actorId = intent.actorId;
  purchase.goldSpent = coins ? 0 : *total;
  purchase.vendorId = intent.vendorId;
  purchase.currencyId = currencyId(currency);
  purchase.currencySpent = *total;
  if (actor != nullptr) {
    std::vector<InventoryEntrySnapshot> preview;
    preview.reserve(actor->inventory.size() + lines.size());
    for (const HeadlessInventoryEntry& row : actor->inventory) preview.push_back(inventoryEntryToSnapshot(row));
    for (const ShopPurchaseLine& line : lines) {
      // The search runs over the preview, not the actor's bag, so the second unit of a newly
      // bought stack joins the row the first one made. Holding 4 and buying 3 units of 10 gives
      // 34.
      auto same = isStackableItem(line.itemClassId)
                      ? std::find_if(preview.begin(), preview.end(),
                                     [&](const InventoryEntrySnapshot& r) { return r.itemClassId == line.itemClassId; })
                      : preview.end();
      if (same != preview.end()) {
        same->count += line.count;
        continue;
      }
      InventoryEntrySnapshot row;
      row.itemInstanceId = ItemInstanceIds::generate();
      row.itemClassId = line.itemClassId;
      row.count = line.count;
      row.materialTier = GearTiers::forgedTier(line.itemClassId);
      row.attackElement = line.attackElement;
      preview.push_back(std::move(row));
    }
    purchase.inventory = std::move(preview);
    // Not set for coin purchases, where currencyAfter alone carries the new balance. That figure
    // cannot fall below zero, as the balance was found to cover the total.
    if (!coins) purchase.goldAfter = actor->gold - *total;
    purchase.currencyAfter = balance - *total;
  }
  // Moved only now, because the preview loop above still reads the lines.
  purchase.items = std::move(lines);
  return {SimEvent(std::move(purchase))};
}

std::vector<SimEvent> ShopAuthority::applyShopBuyCartWithQuillCoins(const ShopBuyCartIntent& intent,
                                                                    std::int64_t walletBalance) const {
  HeadlessActor* actor = _world->actorState(intent.actorId);
  if (actor == nullptr) return shopAuthorityRejected(intent, "unknown_actor");
  // Puts the wallet balance where WorldShopPorts reads the actor's coins: a wallet of 500 and a
  // cart of 120 give a currencyAfter of 380. The result is built before this object is destroyed,
  // so the event keeps the wallet's figures while the actor gets its own coins back.
  const BorrowedCoins borrowed(*actor, walletBalance);
  return applyShopBuyCart(intent);
}

std::vector<SimEvent> attachQuillWalletToRejections(const std::vector<SimEvent>& events, const std::string& actorId,
                                                    std::int64_t walletBalance, const std::string& requestId) {
  std::vector<SimEvent> out;
  out.reserve(events.size());
  for (const SimEvent& e : events) {
    const auto* r = e.as<ShopPurchaseRejectedEvent>();
    // Other kinds of event, other actors' rejections and rejections that already carry a balance
    // pass through unchanged and in order.
    if (r == nullptr || r->actorId != actorId || r->currencyAfter) {
      out.push_back(e);
      continue;
    }
    ShopPurchaseRejectedEvent stamped;
    stamped.actorId = r->actorId;
    stamped.reason = r->reason;
    stamped.currencyId = "quillCoins";
    stamped.currencyAfter = walletBalance;
    // The rejection's own request id wins; the parameter only fills a gap.
    stamped.requestId = r->requestId ? r->requestId : std::optional<std::string>(requestId);
    out.emplace_back(std::move(stamped));
  }
  return out;
}

}  // namespace quill::sim
