/*
 * Decides what a request to the account stash would do, without changing the actor or the stash it
 * is given. applyIntent first checks that the actor stands at a stash, then hands the request to
 * the method for its type, which works on copies and returns them as a candidate with a result
 * code. A change carries the next version, and the new purse when gold moved; a refusal carries
 * the bag and stash as they were. After a successful item request split stacks are folded
 * together. The placing and merging helpers write straight into the bag or stash passed to them.
 */
#include "sim/economy/stash_authority.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/items/gear_rules.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

// Indexed by the number of tabs already owned: with 1 tab the next costs 50,000, with 5 it costs
// 5,000,000. The first entry is not charged, since a stash without tabs gets no price.
constexpr std::array<std::int64_t, kMaxStashTabs> kTabPrices = {0, 50'000, 200'000, 500'000, 1'000'000, 5'000'000};

// The number of places a tab's rules may look at: a stored tab may carry a
// slot list shorter than its size.
std::int64_t usableSlots(const StashTabSnapshot& tab) {
  // A tab of 10 by 5 with only 40 stored slots yields 40. Negative sizes count as 0, so two of
  // them cannot multiply into a positive area.
  return std::min<std::int64_t>(static_cast<std::int64_t>(tab.slots.size()),
                                std::max<std::int64_t>(0, tab.width) * std::max<std::int64_t>(0, tab.height));
}

// Applies the same limits as usableSlots to one slot number. It must pass before a requested slot
// is used as an index.
bool slotInTab(const StashTabSnapshot& tab, std::int64_t slot) {
  return slot >= 0 && slot < std::max<std::int64_t>(0, tab.width) * std::max<std::int64_t>(0, tab.height) &&
         slot < static_cast<std::int64_t>(tab.slots.size());
}

// The pointer leads into stash.tabs and dies when that list grows. It is null for an unknown id,
// so callers first look the tab up in the stash they copied from, or use an id that a search of
// the same stash returned.
StashTabSnapshot* mutableTab(AccountStashSnapshot& stash, std::int64_t tabId) {
  for (StashTabSnapshot& t : stash.tabs) {
    if (t.tabId == tabId) return &t;
  }
  return nullptr;
}

bool isCurrencyItem(std::int64_t itemClassId) {
  return itemClassId >= 2148 && itemClassId <= 2159;
}

// Why a bag row may not go into the stash, or none.
std::optional<StashResultCode> depositRejection(const HeadlessActor& actor, const HeadlessInventoryEntry& row) {
  if (row.itemClassId < 1 || row.count < 1) return StashResultCode::emptySource;
  if (!actorOwnsBinding(actor, row)) return StashResultCode::invalidItem;
  if (isCurrencyItem(row.itemClassId)) return StashResultCode::invalidItem;
  if (ItemBalanceData::entryFor(row.itemClassId) == nullptr) return StashResultCode::invalidItem;
  return std::nullopt;
}

bool inCategory(ItemCategory filter, std::int64_t itemClassId) {
  return filter == ItemCategory::all || itemCategoryForClass(itemClassId) == filter;
}

StashMutationCandidate changed(std::vector<HeadlessInventoryEntry> bag, AccountStashSnapshot stash,
                               std::optional<std::int64_t> gold = std::nullopt) {
  // Read before the stash is moved away. The raised number goes into the candidate, while the
  // snapshot inside keeps the version it was based on. gold stays empty when the purse is not
  // touched.
  const std::int64_t next = stash.version + 1;
  return StashMutationCandidate{StashResultCode::ok, std::move(bag), std::move(stash), next, gold};
}

bool sameBinding(const HeadlessInventoryEntry& a, const HeadlessInventoryEntry& b) {
  return a.boundPlayerName == b.boundPlayerName;
}

}  // namespace

std::optional<std::int64_t> nextStashExpansionCost(const AccountStashSnapshot& stash) {
  const std::size_t n = stash.tabs.size();
  // No price exists for a stash without tabs or for a full one. The upper bound also keeps the
  // index inside the price table.
  if (n == 0 || n >= kMaxStashTabs) return std::nullopt;
  return kTabPrices[n];
}

// 999 stays "999", 50,000 becomes "50k" and 1,500,000 becomes "1.5m". Negative amounts are scaled
// by the same limits.
std::string formatStashExpansionCost(std::int64_t cost) {
  if (cost < 1000 && cost > -1000) return std::to_string(cost);
  const bool millions = cost >= 1'000'000 || cost <= -1'000'000;
  const double q = static_cast<double>(cost) / (millions ? 1e6 : 1e3);
  char buf[64];
  // The shortest decimal that reads back to the same number.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, q);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::to_string(q);
  return text + (millions ? "m" : "k");
}

std::string stashExpansionButtonLabel(std::int64_t cost) {
  return "Expand for " + formatStashExpansionCost(cost);
}

// --- Access and entry -------------------------------------------------------

bool StashAuthority::isPlayerNearStash(std::int64_t playerX, std::int64_t playerY, std::int64_t stashX,
                                       std::int64_t stashY) {
  // The larger of the two axis distances must be exactly 1, so the eight surrounding tiles count.
  // From a stash at (6,6) a player at (5,5) is near, one at (4,6) is too far, and one on (6,6)
  // itself is refused.
  return std::max(std::llabs(playerX - stashX), std::llabs(playerY - stashY)) == 1;
}

bool StashAuthority::canAccessStash(const HeadlessActor& actor, std::int64_t floorId, const StashTiles& tiles,
                                    std::int64_t tileX, std::int64_t tileY) {
  // The floor and tile come from the request, so they are held against the actor's own floor and
  // the tile lookup before the distance is measured. A missing lookup refuses access.
  if (actor.hp <= 0) return false;
  if (floorId != actor.floorId) return false;
  if (!tiles || tiles(floorId, tileX, tileY) != kStashTileGid) return false;
  // A quest master's cache opens only to those the master trusts.
  if (!QuestMasterUtilityAuthority::cacheAllowed(actor, floorId, tileX, tileY)) return false;
  // The actor's position has 16 units to a tile, so x = 100 falls on tile 6.
  const auto px = static_cast<std::int64_t>(std::trunc(actor.x / 16.0));
  const auto py = static_cast<std::int64_t>(std::trunc(actor.y / 16.0));
  return isPlayerNearStash(px, py, tileX, tileY);
}

// Hands back untouched copies with neither a new version nor a purse. It also serves with the code
// ok, for requests that succeed without changing anything, such as opening the stash.
StashMutationCandidate StashAuthority::reject(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                              StashResultCode code) {
  return StashMutationCandidate{code, actor.inventory, stash, std::nullopt, std::nullopt};
}

StashMutationCandidate StashAuthority::applyIntent(const HeadlessActor& actor, const StashRequest& request,
                                                   std::int64_t bagCapacity, const AccountStashSnapshot& stash,
                                                   const StashTiles& tiles) {
  // Runs before any request is looked at, opening included. The generic lambda needs floorId,
  // tileX and tileY in every request type.
  const bool near =
      std::visit([&](const auto& r) { return canAccessStash(actor, r.floorId, tiles, r.tileX, r.tileY); }, request);
  if (!near) return reject(actor, stash, StashResultCode::notNearStash);

  // Cleared by the branches that move no items, so that opening, gold and expansion leave the
  // stacks as they are.
  bool itemRequest = true;
  StashMutationCandidate c = std::visit(
      [&](const auto& r) -> StashMutationCandidate {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, OpenStashIntent>) {
          itemRequest = false;
          return openSnapshot(actor, stash);
        } else if constexpr (std::is_same_v<R, StashDepositIntent>) {
          return applyDeposit(actor, stash, r);
        } else if constexpr (std::is_same_v<R, StashWithdrawIntent>) {
          return applyWithdraw(actor, stash, r, bagCapacity);
        } else if constexpr (std::is_same_v<R, StashMoveIntent>) {
          return applyMoveWithinStash(actor, stash, r.tabId, r.fromSlot, r.toSlot);
        } else if constexpr (std::is_same_v<R, StashDepositAllIntent>) {
          return applyDepositAll(actor, stash, r.tabId, r.category);
        } else if constexpr (std::is_same_v<R, StashWithdrawAllIntent>) {
          return applyWithdrawAll(actor, stash, r.tabId, r.category, bagCapacity);
        } else if constexpr (std::is_same_v<R, StashGoldDepositIntent>) {
          itemRequest = false;
          return applyGoldDeposit(actor, stash, r.amount);
        } else if constexpr (std::is_same_v<R, StashGoldWithdrawIntent>) {
          itemRequest = false;
          return applyGoldWithdraw(actor, stash, r.amount);
        } else {
          // This branch takes whatever type is left. A new kind of request needs its own branch
          // above, or it would be handled as a tab expansion.
          itemRequest = false;
          return applyExpandTab(actor, stash);
        }
      },
      request);
  // Folds after the request has run, so the final layout can differ from the slot asked for: a
  // stack that was moved or stored can end up in an earlier slot holding the same item.
  if (c.code == StashResultCode::ok && itemRequest) mergeSplitStacks(c.inventory, c.snapshot);
  return c;
}

// --- Requests ---------------------------------------------------------------

StashMutationCandidate StashAuthority::openSnapshot(const HeadlessActor& actor, const AccountStashSnapshot& stash) {
  return reject(actor, stash, StashResultCode::ok);
}

StashMutationCandidate StashAuthority::applyGoldWithdraw(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                         std::int64_t amount) {
  // Zero, negative and too large amounts all report insufficientGold.
  if (amount <= 0 || amount > stash.gold) return reject(actor, stash, StashResultCode::insufficientGold);
  AccountStashSnapshot next = stash;
  next.gold -= amount;
  return changed(actor.inventory, std::move(next), saturatingAdd(actor.gold, amount));
}

StashMutationCandidate StashAuthority::applyGoldDeposit(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                        std::int64_t amount) {
  // The stash keeps what a JSON number carries exactly; more would not read back.
  if (amount < 1 || amount > actor.gold || amount > kMaxStashBalance - stash.gold) {
    return reject(actor, stash, StashResultCode::insufficientGold);
  }
  AccountStashSnapshot next = stash;
  next.gold += amount;
  return changed(actor.inventory, std::move(next), actor.gold - amount);
}

StashMutationCandidate StashAuthority::applyExpandTab(const HeadlessActor& actor, const AccountStashSnapshot& stash) {
  const std::optional<std::int64_t> price = nextStashExpansionCost(stash);
  if (stash.tabs.size() >= kMaxStashTabs || !price) return reject(actor, stash, StashResultCode::maxTabsReached);
  std::vector<std::int64_t> ids;
  for (const StashTabSnapshot& t : stash.tabs) ids.push_back(t.tabId);
  std::sort(ids.begin(), ids.end());
  // The sorted ids must run 0, 1, 2 and so on, because the new tab takes the number of tabs as its
  // id. With tabs 0 and 2 the new one would also be 2, and lookups by id would no longer be
  // unique.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != static_cast<std::int64_t>(i)) return reject(actor, stash, StashResultCode::invalidTab);
  }
  // The price is paid from the gold the actor carries; gold in the stash does not count.
  if (actor.gold < *price) return reject(actor, stash, StashResultCode::insufficientGold);
  AccountStashSnapshot next = stash;
  next.tabs.push_back(StashTabSnapshot::empty(static_cast<std::int64_t>(stash.tabs.size())));
  return changed(actor.inventory, std::move(next), actor.gold - *price);
}

// Works inside one tab: an empty target takes the item, a matching stack absorbs it, and anything
// else swaps places with it.
StashMutationCandidate StashAuthority::applyMoveWithinStash(const HeadlessActor& actor,
                                                            const AccountStashSnapshot& stash, std::int64_t tabId,
                                                            std::int64_t fromSlot, std::int64_t toSlot) {
  const StashTabSnapshot* tab = stash.tabById(tabId);
  if (tab == nullptr) return reject(actor, stash, StashResultCode::invalidTab);
  if (!slotInTab(*tab, fromSlot) || !slotInTab(*tab, toSlot)) return reject(actor, stash, StashResultCode::invalidSlot);
  // Without this test a stack dropped on itself would merge, doubling its count and then clearing
  // the slot.
  if (fromSlot == toSlot) return reject(actor, stash, StashResultCode::ok);
  if (!tab->slots[static_cast<std::size_t>(fromSlot)]) return reject(actor, stash, StashResultCode::emptySource);
  AccountStashSnapshot next = stash;
  StashTabSnapshot& t = *mutableTab(next, tabId);
  auto& from = t.slots[static_cast<std::size_t>(fromSlot)];
  auto& to = t.slots[static_cast<std::size_t>(toSlot)];
  if (!to) {
    to = std::move(from);
    // Moving out of an optional leaves it engaged, so the source must be cleared explicitly or the
    // slot would still count as taken.
    from.reset();
  } else if (canMergeInto(*to, *from, &StashAuthority::isStackableItem)) {
    to->count = saturatingAdd(to->count, from->count);
    from.reset();
  } else {
    std::swap(from, to);
  }
  return changed(actor.inventory, std::move(next));
}

StashMutationCandidate StashAuthority::applyDeposit(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                    const StashDepositIntent& intent) {
  const std::int64_t index = InventoryRowLookup::resolve(actor.inventory, intent.inventoryIndex, intent.itemInstanceId);
  if (index < 0 || index >= static_cast<std::int64_t>(actor.inventory.size())) {
    return reject(actor, stash, StashResultCode::invalidInventoryIndex);
  }
  const StashTabSnapshot* tab = stash.tabById(intent.tabId);
  if (tab == nullptr) return reject(actor, stash, StashResultCode::invalidTab);
  if (!slotInTab(*tab, intent.stashSlot)) return reject(actor, stash, StashResultCode::invalidSlot);
  const HeadlessInventoryEntry& row = actor.inventory[static_cast<std::size_t>(index)];
  if (const auto refusal = depositRejection(actor, row)) return reject(actor, stash, *refusal);

  AccountStashSnapshot next = stash;
  auto& chosen = mutableTab(next, intent.tabId)->slots[static_cast<std::size_t>(intent.stashSlot)];
  // Tries the chosen slot's stack, then a matching stack elsewhere with this tab first, and only
  // then the chosen slot as an empty place. If slot 2 holds 5 and 3 more are dropped on empty slot
  // 7, slot 2 becomes 8 and slot 7 stays empty.
  if (chosen && canMergeInto(*chosen, row, &StashAuthority::isStackableItem)) {
    chosen->count = saturatingAdd(chosen->count, row.count);
  } else if (const auto target = findStackTarget(&StashAuthority::isStackableItem, row, next, intent.tabId)) {
    auto& e = mutableTab(next, target->tabId)->slots[static_cast<std::size_t>(target->slot)];
    e->count = saturatingAdd(e->count, row.count);
  } else if (!chosen) {
    chosen = row;
  } else {
    // Means that the chosen slot holds something else and no stack could take the row, even if
    // other slots are free.
    return reject(actor, stash, StashResultCode::stashFull);
  }
  // The whole row leaves the bag, as its full count was stored above. Erasing is done on a copy,
  // which keeps row valid.
  std::vector<HeadlessInventoryEntry> bag = actor.inventory;
  bag.erase(bag.begin() + index);
  return changed(std::move(bag), std::move(next));
}

StashMutationCandidate StashAuthority::applyWithdraw(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                     const StashWithdrawIntent& intent, std::int64_t bagCapacity) {
  const StashTabSnapshot* tab = stash.tabById(intent.tabId);
  if (tab == nullptr) return reject(actor, stash, StashResultCode::invalidTab);
  if (!slotInTab(*tab, intent.stashSlot)) return reject(actor, stash, StashResultCode::invalidSlot);
  const auto& slot = tab->slots[static_cast<std::size_t>(intent.stashSlot)];
  if (!slot || slot->itemClassId <= 0 || slot->count <= 0) return reject(actor, stash, StashResultCode::emptySource);
  // Without a count the whole slot is taken. An explicit 0, a negative count or more than the slot
  // holds is refused, not trimmed.
  const std::int64_t n = intent.count.value_or(slot->count);
  if (n <= 0 || n > slot->count) return reject(actor, stash, StashResultCode::invalidItem);
  // Only stacking goods may be split.
  if (n < slot->count && !headlessStackableItem(slot->itemClassId)) {
    return reject(actor, stash, StashResultCode::invalidItem);
  }
  if (!InventoryPotionPolicy::canAddToInventory(n, actor.inventory, slot->itemClassId)) {
    return reject(actor, stash, StashResultCode::inventoryFull);
  }
  HeadlessInventoryEntry taken = *slot;
  taken.count = n;
  // A part that leaves the slot is an item of its own: the bag and the stash
  // must never hold one instance id together.
  if (n < slot->count) taken.itemInstanceId = ItemInstanceIds::generate();
  std::vector<HeadlessInventoryEntry> bag = actor.inventory;
  // Without a target index the item joins a matching row or goes to the end of the bag. With one,
  // an existing row must accept the merge; no swap takes place.
  if (!intent.inventoryIndex) {
    if (!placeInBag(bag, taken, bagCapacity, &StashAuthority::isStackableItem)) {
      return reject(actor, stash, StashResultCode::inventoryFull);
    }
  } else {
    const std::int64_t at = *intent.inventoryIndex;
    if (at < 0 || at >= bagCapacity) return reject(actor, stash, StashResultCode::invalidInventoryIndex);
    if (at < static_cast<std::int64_t>(bag.size())) {
      HeadlessInventoryEntry& row = bag[static_cast<std::size_t>(at)];
      if (!canMergeInto(row, taken, &StashAuthority::isStackableItem)) {
        return reject(actor, stash, StashResultCode::mergeFailed);
      }
      row.count = saturatingAdd(row.count, n);
    } else {
      if (static_cast<std::int64_t>(bag.size()) >= bagCapacity) {
        return reject(actor, stash, StashResultCode::inventoryFull);
      }
      // An index past the last row but within capacity appends: in a bag of 5 rows, index 9
      // becomes row 5, since the bag has no gaps.
      bag.push_back(taken);
    }
  }
  // Copied only after the bag side has succeeded. The slot here equals the one checked in the
  // given stash, so it is filled and holds at least n.
  AccountStashSnapshot next = stash;
  auto& left = mutableTab(next, intent.tabId)->slots[static_cast<std::size_t>(intent.stashSlot)];
  if (n == left->count) {
    left.reset();
  } else {
    left->count -= n;
  }
  return changed(std::move(bag), std::move(next));
}

// Moves what it can and succeeds if at least one row moved; rows without a place stay in the bag
// in their old order. Matching stacks are sought in all tabs, free slots only in the requested
// tab.
StashMutationCandidate StashAuthority::applyDepositAll(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                       std::int64_t tabId, ItemCategory category) {
  if (stash.tabById(tabId) == nullptr) return reject(actor, stash, StashResultCode::invalidTab);
  AccountStashSnapshot next = stash;
  std::vector<HeadlessInventoryEntry> kept;
  bool moved = false;
  bool full = false;
  for (const HeadlessInventoryEntry& row : actor.inventory) {
    const bool eligible = inCategory(category, row.itemClassId) && !depositRejection(actor, row);
    if (!eligible) {
      kept.push_back(row);
      continue;
    }
    // Searches the growing copy, so a row can join a stack that an earlier row of this same
    // request has just created.
    if (const auto target = findStackTarget(&StashAuthority::isStackableItem, row, next, tabId)) {
      auto& e = mutableTab(next, target->tabId)->slots[static_cast<std::size_t>(target->slot)];
      e->count = saturatingAdd(e->count, row.count);
      moved = true;
      continue;
    }
    StashTabSnapshot& tab = *mutableTab(next, tabId);
    bool placed = false;
    for (std::int64_t i = 0; i < usableSlots(tab); ++i) {
      auto& s = tab.slots[static_cast<std::size_t>(i)];
      if (!s) {
        s = row;
        placed = true;
        break;
      }
    }
    if (placed) {
      moved = true;
    } else {
      full = true;
      kept.push_back(row);
    }
  }
  // A full tab is reported only when nothing moved. emptySource means that no row was eligible.
  if (!moved) return reject(actor, stash, full ? StashResultCode::stashFull : StashResultCode::emptySource);
  return changed(std::move(kept), std::move(next));
}

// Empties the matching slots of one tab as far as the bag allows. Space and potion room are judged
// against the bag as filled so far, so earlier slots go first.
StashMutationCandidate StashAuthority::applyWithdrawAll(const HeadlessActor& actor, const AccountStashSnapshot& stash,
                                                        std::int64_t tabId, ItemCategory category,
                                                        std::int64_t bagCapacity) {
  if (stash.tabById(tabId) == nullptr) return reject(actor, stash, StashResultCode::invalidTab);
  AccountStashSnapshot next = stash;
  StashTabSnapshot& tab = *mutableTab(next, tabId);
  std::vector<HeadlessInventoryEntry> bag = actor.inventory;
  bool moved = false;
  bool full = false;
  for (std::int64_t i = 0; i < usableSlots(tab); ++i) {
    auto& slot = tab.slots[static_cast<std::size_t>(i)];
    if (!slot || slot->itemClassId <= 0 || slot->count <= 0 || !inCategory(category, slot->itemClassId)) continue;
    const std::int64_t n = maxWithdrawCount(bag, bagCapacity, *slot);
    if (n < 1) {
      full = true;
      continue;
    }
    if (!headlessStackableItem(slot->itemClassId) && n != slot->count) {
      full = true;
      continue;
    }
    HeadlessInventoryEntry taken = *slot;
    taken.count = n;
    // When the carry cap leaves room for 4 of a stack of 10, those 4 leave under a new id and the
    // remaining 6 keep the old one.
    if (n < slot->count) taken.itemInstanceId = ItemInstanceIds::generate();
    // Placing comes before the slot is reduced, so a refusal leaves the item in the stash.
    if (!placeInBag(bag, taken, bagCapacity, &StashAuthority::isStackableItem)) {
      full = true;
      continue;
    }
    moved = true;
    if (n == slot->count) {
      slot.reset();
    } else {
      slot->count -= n;
    }
  }
  if (!moved) return reject(actor, stash, full ? StashResultCode::inventoryFull : StashResultCode::emptySource);
  return changed(std::move(bag), std::move(next));
}

// --- Stacking and placement -------------------------------------------------

bool StashAuthority::isStackableItem(std::int64_t itemClassId) {
  return headlessStackableItem(itemClassId);
}

bool StashAuthority::canMergeInto(const HeadlessInventoryEntry& target, const HeadlessInventoryEntry& incoming,
                                  Stackable stackable) {
  return rowsStackTogether(target, incoming, stackable);
}

// Adds an entry to the first row in the list that accepts it. Crafted items are never folded, and
// both rows must be bound to the same player name. The list holds pointers, so the count changes
// in the owner's storage; on false the caller keeps the entry as a row of its own.
bool StashAuthority::foldInto(std::vector<HeadlessInventoryEntry*>& list, const HeadlessInventoryEntry& entry) {
  if (entry.craft) return false;
  for (HeadlessInventoryEntry* kept : list) {
    if (kept->craft) continue;
    if (sameBinding(*kept, entry) && canMergeInto(*kept, entry, &StashAuthority::isStackableItem)) {
      kept->count = saturatingAdd(kept->count, entry.count);
      return true;
    }
  }
  return false;
}

// Bag and stash are folded separately, so nothing passes between them. In the stash the earliest
// slot across all tabs keeps the stack: 5 in the first tab and 3 in the second become 8 in the
// first, and the other slot is emptied.
void StashAuthority::mergeSplitStacks(std::vector<HeadlessInventoryEntry>& bag, AccountStashSnapshot& stash) {
  // Reserved up front, so the pointers into the kept rows stay valid as it grows.
  std::vector<HeadlessInventoryEntry> keptRows;
  keptRows.reserve(bag.size());
  std::vector<HeadlessInventoryEntry*> keptView;
  for (const HeadlessInventoryEntry& row : bag) {
    if (foldInto(keptView, row)) continue;
    keptRows.push_back(row);
    keptView.push_back(&keptRows.back());
  }
  bag = std::move(keptRows);

  // These pointers stay valid because no tab or slot list changes size here; folded slots are only
  // emptied.
  std::vector<HeadlessInventoryEntry*> running;
  for (StashTabSnapshot& tab : stash.tabs) {
    for (auto& slot : tab.slots) {
      if (!slot) continue;
      if (foldInto(running, *slot)) {
        slot.reset();
      } else {
        running.push_back(&*slot);
      }
    }
  }
}

// Finds a stack to add to and never reports a free slot. The preferred tab is searched first, then
// the others in stored order; without a preference or a hit there, the stored order decides.
std::optional<StashAuthority::SlotRef> StashAuthority::findStackTarget(Stackable stackable,
                                                                       const HeadlessInventoryEntry& entry,
                                                                       const AccountStashSnapshot& stash,
                                                                       std::optional<std::int64_t> preferredTabId) {
  if (entry.itemClassId <= 0 || !stackable(entry.itemClassId)) return std::nullopt;
  const auto search = [&](const StashTabSnapshot& tab) -> std::optional<SlotRef> {
    for (std::int64_t i = 0; i < usableSlots(tab); ++i) {
      const auto& s = tab.slots[static_cast<std::size_t>(i)];
      if (s && s->count > 0 && canMergeInto(*s, entry, stackable)) return SlotRef{tab.tabId, i};
    }
    return std::nullopt;
  };
  const StashTabSnapshot* preferred = preferredTabId ? stash.tabById(*preferredTabId) : nullptr;
  if (preferred != nullptr) {
    if (auto hit = search(*preferred)) return hit;
  }
  for (const StashTabSnapshot& tab : stash.tabs) {
    if (preferredTabId && tab.tabId == *preferredTabId) continue;
    if (auto hit = search(tab)) return hit;
  }
  return std::nullopt;
}

// The first matching row takes the whole entry, even in a full bag, because capacity limits rows
// and not counts. On false the bag is unchanged.
bool StashAuthority::placeInBag(std::vector<HeadlessInventoryEntry>& bag, const HeadlessInventoryEntry& entry,
                                std::int64_t capacity, Stackable stackable) {
  if (stackable(entry.itemClassId)) {
    for (HeadlessInventoryEntry& row : bag) {
      if (canMergeInto(row, entry, stackable)) {
        row.count = saturatingAdd(row.count, entry.count);
        return true;
      }
    }
  }
  if (static_cast<std::int64_t>(bag.size()) >= capacity) return false;
  bag.push_back(entry);
  return true;
}

bool StashAuthority::placeInBag(std::vector<HeadlessInventoryEntry>& bag, const HeadlessInventoryEntry& entry,
                                std::int64_t capacity) {
  // The name is qualified because a plain isStackableItem inside this class would mean the member
  // function instead.
  return placeInBag(bag, entry, capacity, &sim::isStackableItem);
}

// Writes into the given stash directly. A matching stack in any tab comes first, then the first
// free slot of any tab, unlike applyDepositAll, which fills free slots in one tab. On false the
// stash is unchanged.
bool StashAuthority::placeInStash(AccountStashSnapshot& stash, const HeadlessInventoryEntry& entry) {
  if (const auto target = findStackTarget(&sim::isStackableItem, entry, stash)) {
    auto& e = mutableTab(stash, target->tabId)->slots[static_cast<std::size_t>(target->slot)];
    e->count = saturatingAdd(e->count, entry.count);
    return true;
  }
  for (StashTabSnapshot& tab : stash.tabs) {
    for (std::int64_t i = 0; i < usableSlots(tab); ++i) {
      auto& s = tab.slots[static_cast<std::size_t>(i)];
      if (!s) {
        s = entry;
        return true;
      }
    }
  }
  return false;
}

// Gives how many items of the entry the bag can take now, or 0. Only the potion cap can make the
// answer smaller than the entry: with room for 4, a stack of 10 gives 4. Lack of space gives 0, as
// one row or slot takes the whole amount.
std::int64_t StashAuthority::maxWithdrawCount(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t capacity,
                                              const HeadlessInventoryEntry& entry,
                                              std::optional<std::int64_t> inventoryIndex) {
  std::int64_t n = entry.count;
  if (n <= 0) return 0;
  if (const auto kind = InventoryPotionPolicy::carryKindFor(entry.itemClassId)) {
    const std::int64_t room = InventoryPotionPolicy::kCarryCap - InventoryPotionPolicy::carriedCount(bag, *kind);
    if (room <= 0) return 0;
    n = std::min(n, room);
  }
  if (n <= 0) return 0;
  const auto size = static_cast<std::int64_t>(bag.size());
  // Follows the index rules of applyWithdraw: a taken row must merge, and an index past the last
  // row needs a free slot.
  if (inventoryIndex) {
    const std::int64_t at = *inventoryIndex;
    if (at < 0 || at >= capacity) return 0;
    if (at < size) {
      return canMergeInto(bag[static_cast<std::size_t>(at)], entry, &StashAuthority::isStackableItem) ? n : 0;
    }
    return size < capacity ? n : 0;
  }
  if (headlessStackableItem(entry.itemClassId)) {
    for (const HeadlessInventoryEntry& row : bag) {
      if (canMergeInto(row, entry, &StashAuthority::isStackableItem)) return n;
    }
  }
  return size < capacity ? n : 0;
}

}  // namespace quill::sim
