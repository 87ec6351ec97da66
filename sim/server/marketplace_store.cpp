/*
 * Checks and applies one market change set, and keeps the in-memory market that local hosts and
 * tests run on. A commit first looks for its request key, then tests amounts, offers and inbox
 * entries against stored state, works out the new sheet, and after that starts writing. The checks
 * and the sheet step are free functions that reach stored data through lookups or arguments, so a
 * store with other storage can use the same rules. Sheets and coins live in two stores shared with
 * other code, while offers, inbox, burned gold and committed keys live here.
 */
#include "sim/server/marketplace_store.h"

#include <nlohmann/json.hpp>

#include "sim/economy/account_stash.h"
#include "sim/items/sheet_revision.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/trade_transaction_store.h"

namespace quill::sim {
namespace {

constexpr const char* kRevisionConflict = "revision conflict";
constexpr const char* kInboxOwnerMismatch = "inbox owner mismatch";

}  // namespace

std::string MarketplaceStoreException::text() const {
  return "MarketplaceStoreException(" + (_statusCode ? std::to_string(*_statusCode) : std::string("null")) +
         "): " + what();
}

// The account is part of the key, so two accounts may use the same request id: "a" and "b" with
// request 7 give "a:7" and "b:7".
std::string marketplaceRequestKey(const std::string& accountId, const std::string& requestId) {
  return accountId + ":" + requestId;
}

void checkMarketplaceCommit(const MarketplaceCommitRequest& r, const StoredOfferLookup& storedOffer,
                            const StoredInboxLookup& storedEntry) {
  // gold and quillCoins are new totals that replace the stored ones, while goldBurnedDelta is
  // added to a running total.
  if (r.goldBurnedDelta < 0) throw MarketplaceStoreException("goldBurnedDelta cannot be negative");
  if (r.gold && *r.gold < 0) throw MarketplaceStoreException("gold cannot be negative");
  if (r.quillCoins && *r.quillCoins < 0) throw MarketplaceStoreException("quillCoins cannot be negative");
  std::set<std::string> seen;
  for (const MarketplaceOfferMutation& m : r.offerMutations) {
    // One change per offer and request: a second one would be checked
    // against the stored offer, not against the first change.
    if (!seen.insert(m.offer.id).second) throw MarketplaceStoreException("repeated offer mutation");
    const std::optional<MarketplaceOffer> stored = storedOffer(m.offer.id);
    // Without an expected quantity the offer is new, so its id must be free, it must belong to the
    // requester, and nothing of it may be sold yet.
    if (!m.expectedRemainingQuantity) {
      if (stored) throw MarketplaceStoreException(kRevisionConflict, 409);
      if (m.offer.ownerId != r.characterId || m.offer.ownerAccountId != r.accountId) {
        throw MarketplaceStoreException("offer owner mismatch");
      }
      if (m.offer.status != MarketplaceOfferStatus::active || m.offer.remainingQuantity != m.offer.originalQuantity ||
          m.offer.remainingQuantity <= 0) {
        throw MarketplaceStoreException("invalid new offer");
      }
      continue;
    }
    // With 10 stored and 10 expected, a new quantity of 7 or 0 passes and 11 is refused. If
    // another buyer took 2 first, 8 is stored and the request gets the 409.
    if (!stored || stored->status != MarketplaceOfferStatus::active ||
        stored->remainingQuantity != *m.expectedRemainingQuantity || m.offer.remainingQuantity < 0 ||
        m.offer.remainingQuantity > stored->remainingQuantity) {
      throw MarketplaceStoreException(kRevisionConflict, 409);
    }
  }
  // An entry may belong to someone other than the requester, but an id already stored must keep
  // its owner and account.
  for (const MarketplaceInboxEntry& e : r.inboxUpserts) {
    if (e.gold < 0 || e.quillCoins < 0) throw MarketplaceStoreException("inbox amounts cannot be negative");
    if (const auto stored = storedEntry(e.id);
        stored && (stored->ownerId != e.ownerId || stored->ownerAccountId != e.ownerAccountId)) {
      throw MarketplaceStoreException(kInboxOwnerMismatch);
    }
  }
  // An id that is not stored passes.
  for (const std::string& id : r.inboxRemovals) {
    if (const auto stored = storedEntry(id); stored && stored->ownerId != r.characterId) {
      throw MarketplaceStoreException(kInboxOwnerMismatch);
    }
  }
}

wire::Json marketplaceSheetAfter(const MarketplaceCommitRequest& r, const wire::Json& stored) {
  wire::Json sheet = stored.is_object() ? stored : wire::Json::object();
  // Compared before the revision is raised below; without an expected revision any stored one is
  // accepted.
  if (r.expectedSheetRevision && sheetRevisionFrom(sheet) != *r.expectedSheetRevision) {
    throw MarketplaceStoreException(kRevisionConflict, 409);
  }
  if (r.gold) sheet["gold"] = *r.gold;
  if (r.inventory) sheet["inventory"] = r.inventory->is_array() ? *r.inventory : wire::Json::array();
  bumpSheetRevision(sheet);
  return sheet;
}

MarketplaceState MemoryMarketplaceStore::load(const std::string& ownerId) {
  MarketplaceState out;
  out.goldBurned = _state.goldBurned;
  for (const auto& [id, o] : _state.offers) {
    // Offers that are no longer active stay in the store under their id, so a new offer cannot
    // reuse it.
    if (o.status == MarketplaceOfferStatus::active) out.offers.insert_or_assign(id, o);
  }
  for (const auto& [id, e] : _state.inbox) {
    if (e.ownerId == ownerId) out.inbox.insert_or_assign(id, e);
  }
  return out;
}

bool MemoryMarketplaceStore::isRequestCommitted(const std::string& accountId, const std::string& requestId) {
  return _committedRequests.contains(marketplaceRequestKey(accountId, requestId));
}

MarketplaceCommitResult MemoryMarketplaceStore::commit(const MarketplaceCommitRequest& r) {
  const std::string key = marketplaceRequestKey(r.accountId, r.requestId);
  // This must come before the checks: a repeated purchase that took an offer from 10 to 7 would
  // still expect 10 and be refused as a conflict.
  if (_committedRequests.contains(key)) return {true, std::nullopt};
  checkMarketplaceCommit(
      r,
      [this](const std::string& id) -> std::optional<MarketplaceOffer> {
        const MarketplaceOffer* o = _state.offers.get(id);
        return o ? std::optional(*o) : std::nullopt;
      },
      [this](const std::string& id) -> std::optional<MarketplaceInboxEntry> {
        const MarketplaceInboxEntry* e = _state.inbox.get(id);
        return e ? std::optional(*e) : std::nullopt;
      });
  // Every check is made before the first write; the coin write is the only
  // one that can still refuse, so it goes first.
  std::optional<wire::Json> sheet;
  // Built before the coin write because it can throw the 409; a request with neither gold nor bag
  // leaves the sheet and its revision alone.
  if (r.gold || r.inventory)
    sheet = marketplaceSheetAfter(r, _sheets->sheetOf(r.characterId).value_or(wire::Json::object()));
  if (r.quillCoins) {
    try {
      _stashes->replaceQuillCoins(r.accountId, *r.quillCoins, r.expectedStashVersion);
    } catch (const StashStoreException& e) {
      // Rethrown with its message and status, so a stash conflict reaches the caller as this
      // store's own exception type.
      throw MarketplaceStoreException(e.what(), e.statusCode());
    }
  }
  MarketplaceCommitResult result;
  if (sheet) {
    // Read before the sheet is moved away on the next line.
    result.sheetRevision = sheetRevisionFrom(*sheet);
    _sheets->putSheet(r.accountId, r.characterId, std::move(*sheet));
  }
  for (const MarketplaceOfferMutation& m : r.offerMutations) _state.offers.insert_or_assign(m.offer.id, m.offer);
  for (const MarketplaceInboxEntry& e : r.inboxUpserts) _state.inbox.insert_or_assign(e.id, e);
  // Runs after the upserts, so an id in both lists ends up removed.
  for (const std::string& id : r.inboxRemovals) _state.inbox.erase(id);
  _state.goldBurned += r.goldBurnedDelta;
  // A refused request has thrown before this point, so its id stays free for another try.
  _committedRequests.insert(key);
  return result;
}

}  // namespace quill::sim
