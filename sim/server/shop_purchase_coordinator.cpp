/*
 * Takes a cart from request to reply: handle screens it, queues it under the actor and account
 * locks, and gives done the events handleUnlocked returns. The store is written first and the live
 * actor second, so a failed commit leaves the actor's bag and coins as they were. A completed
 * purchase is then remembered in _requestTimes and _requestLog, and handle looks for its key both
 * before and after the wait for the locks.
 */
#include "sim/server/shop_purchase_coordinator.h"

#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/core/text.h"
#include "sim/economy/shop_authority.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/protocol/messages_market.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim {
namespace {

// The purse as the world has it now: it is written with every bag the store
// commits, so a sale to a merchant since the last save cannot leave the bag
// without the item and the stored purse without its price.
std::optional<std::int64_t> purseOf(const HeadlessDungeonState& world, const std::string& actorId) {
  // An absent actor gives no value rather than 0, which would read as an empty purse.
  const HeadlessActor* a = world.actorState(actorId);
  return a != nullptr ? std::optional<std::int64_t>(a->gold) : std::nullopt;
}

// Without a balance the currency fields stay unset, as in refusals made before the wallet is
// loaded.
std::vector<SimEvent> refusal(const std::string& actorId, const ShopBuyCartIntent& intent, std::string reason,
                              std::optional<std::int64_t> balance = std::nullopt) {
  ShopPurchaseRejectedEvent e;
  e.requestId = intent.requestId;
  e.actorId = actorId;
  e.reason = std::move(reason);
  if (balance) {
    e.currencyId = "quillCoins";
    e.currencyAfter = *balance;
  }
  return {SimEvent(std::move(e))};
}

}  // namespace

ShopPurchaseCoordinator::ShopPurchaseCoordinator(ActorLockTable& locks, HeadlessDungeonState& world,
                                                 AccountStashStore& store, const Clock& clock, ApplyPurchase apply)
    : _locks(&locks), _world(&world), _store(&store), _clock(&clock), _apply(std::move(apply)) {
  // The default does nothing once the actor has left. It captures this, so the coordinator has to
  // stay at its address.
  if (!_apply) {
    _apply = [this](const std::string& actorId, const wire::Json& rows, std::int64_t coins) {
      HeadlessActor* a = _world->actorState(actorId);
      if (a == nullptr) return;
      a->inventory = inventoryEntriesFromSheet(rows);
      a->quillCoins = coins;
    };
  }
}

void ShopPurchaseCoordinator::handle(const std::string& accountId, const std::string& actorId,
                                     const std::string& characterId, const ShopBuyCartIntent& intent, Done done,
                                     OnError onError) {
  if (intent.actorId != actorId || accountId.empty() || characterId.empty() || intent.vendorId != "personal" ||
      trimAscii(intent.requestId).empty()) {
    done(refusal(actorId, intent, "invalid_purchase_request"));
    return;
  }
  // The account is part of the key, so two accounts may use the same request id.
  const std::string key = accountId + ":" + intent.requestId;
  // Expiry runs before the lookup, or a key past its time would still refuse.
  discardExpiredRequests(_clock->now());
  if (_requestTimes.contains(key)) {
    done(refusal(actorId, intent, "duplicate_request"));
    return;
  }
  // The account joins the actor in the lock: purchases of one account run one
  // after another in arrival order, and the shard's other economy work on the
  // actor waits for the whole purchase, its retry included.
  _locks->withLocks(
      {actorId, "account:" + accountId},
      [this, accountId, actorId, characterId, key, intent, done](const std::shared_ptr<ActorLockTable::Hold>&) {
        // A purchase queued behind the same request finds it remembered now.
        if (_requestTimes.contains(key)) return done(refusal(actorId, intent, "duplicate_request"));
        // A queued purchase may run after handle has returned, hence the captured copies of its
        // arguments.
        done(handleUnlocked(accountId, actorId, characterId, key, intent, true));
      },
      std::move(onError));
}

std::vector<SimEvent> ShopPurchaseCoordinator::handleUnlocked(const std::string& accountId, const std::string& actorId,
                                                              const std::string& characterId, const std::string& key,
                                                              const ShopBuyCartIntent& intent, bool retryOnConflict) {
  if (_world->actorState(actorId) == nullptr) return refusal(actorId, intent, "unknown_actor");
  AccountStashSnapshot loaded;
  try {
    loaded = _store->load(accountId);
  } catch (const StashStoreException&) {
    return refusal(actorId, intent, "account_service_unavailable");
  }
  const std::int64_t wallet = loaded.quillCoins;
  const WorldShopPorts ports(*_world);
  const std::vector<SimEvent> result = ShopAuthority(ports, *_world).applyShopBuyCartWithQuillCoins(intent, wallet);
  // Anything but a single purchase event counts as a rejection and goes back with the wallet
  // balance.
  const ShopPurchaseEvent* purchase = result.size() == 1 ? result[0].as<ShopPurchaseEvent>() : nullptr;
  if (purchase == nullptr) return attachQuillWalletToRejections(result, actorId, wallet, intent.requestId);
  // The code below dereferences currencyAfter and inventory on the strength of this check.
  if (purchase->currencyId != "quillCoins" || !purchase->currencyAfter || *purchase->currencyAfter < 0 ||
      !purchase->inventory) {
    return refusal(actorId, intent, "invalid_purchase_result", wallet);
  }
  // The snapshot keeps the old coin balance; the price travels apart, as a signed change. With
  // version 7, a wallet of 500 and 380 left after the purchase, this holds version 8 and 500
  // coins, and the mutation is -120.
  const AccountStashSnapshot toCommit{loaded.version + 1, loaded.tabs, loaded.gold, loaded.quillCoins};
  wire::Json rows = wire::Json::array();
  for (const InventoryEntrySnapshot& row : *purchase->inventory) {
    rows.push_back(inventoryEntryToSheet(inventoryEntryFromSnapshot(row)));
  }
  StashCommitResult committed;
  try {
    committed = _store->commitTransaction(
        accountId, characterId, loaded.version, rows, intent.requestId, toCommit,
        StashCommitOptions{.quillCoinMutation = QuillCoinCommitMetadata{*purchase->currencyAfter - wallet},
                           .gold = purseOf(*_world, actorId)});
  } catch (const StashStoreException& e) {
    // 409 means the account changed since the load. The second attempt loads and prices afresh,
    // and passes false so that another conflict ends in a refusal.
    if (e.statusCode() == 409) {
      if (retryOnConflict) return handleUnlocked(accountId, actorId, characterId, key, intent, false);
      return refusal(actorId, intent, "account_state_conflict", wallet);
    }
    return refusal(actorId, intent, "purchase_commit_failed", wallet);
  }
  HeadlessActor* actor = _world->actorState(actorId);
  if (actor == nullptr) return refusal(actorId, intent, "unknown_actor");
  // The store knows requests that _requestTimes has forgotten. _apply sets bag and coins together,
  // so the actor's current bag is passed back to it unchanged.
  if (committed.replayed) {
    // Bought before: only the balance is brought up to date.
    _apply(actorId, inventoryToSheet(actor->inventory), committed.snapshot.quillCoins);
    return refusal(actorId, intent, "duplicate_request", committed.snapshot.quillCoins);
  }
  _apply(actorId, rows, committed.snapshot.quillCoins);
  // Refused purchases are not remembered, so the same request id can be tried again.
  rememberRequest(key);
  return result;
}

// The map answers lookups and the log keeps arrival order; both must change together. The key must
// not be in the log already, or its older entry would erase it early.
void ShopPurchaseCoordinator::rememberRequest(const std::string& key) {
  const Timestamp now = _clock->now();
  _requestTimes[key] = now;
  _requestLog.emplace_back(now, key);
  discardExpiredRequests(now);
  // At the 20,001st entry the oldest is dropped, even if it has not expired.
  while (_requestLog.size() > kMaxRememberedRequests) {
    _requestTimes.erase(_requestLog.front().second);
    _requestLog.pop_front();
  }
}

void ShopPurchaseCoordinator::discardExpiredRequests(Timestamp now) {
  // Entries are appended in time order, so the first one young enough ends the scan. An age of
  // exactly 600,000,000 microseconds is still kept.
  while (!_requestLog.empty()) {
    const auto age = std::chrono::duration_cast<std::chrono::microseconds>(now - _requestLog.front().first).count();
    if (age <= kRequestMemoryMicros) break;
    _requestTimes.erase(_requestLog.front().second);
    _requestLog.pop_front();
  }
}

}  // namespace quill::sim
