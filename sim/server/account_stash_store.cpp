/*
 * Decides and applies stash commits. The plan functions hold the rules and touch no storage: they
 * take what is stored and either throw or return what to write. The memory store gathers that
 * state from its maps, asks for a plan and only then writes, so a refusal leaves the maps as they
 * were. The sheet-first store wraps another store and adds one step before each commit.
 */
#include "sim/server/account_stash_store.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace quill::sim {

std::string StashStoreException::text() const {
  return "StashStoreException(" + (_statusCode ? std::to_string(*_statusCode) : std::string("null")) + "): " + what();
}

// The account is part of the key, so two accounts may use the same request id without being taken
// for replays of each other.
std::string stashRequestKey(const std::string& accountId, const std::string& requestId) {
  return accountId + ":" + requestId;
}

StashCommitPlan planStashCommit(const StashCommitState& state, const std::string& characterId,
                                std::int64_t expectedVersion, const wire::Json& inventoryRows,
                                const AccountStashSnapshot& stash, const StashCommitOptions& options) {
  // Replays are recognised before the version check, because a repeated request still carries the
  // version it first expected and could otherwise fail as a conflict. The answer holds the present
  // stash and the character's latest committed rows and gold, which may come from a later request.
  if (state.committedBy) {
    if (*state.committedBy != characterId) throw StashStoreException("request replay across characters");
    return StashCommitPlan{StashCommitResult{state.current, true, state.committedInventory, state.committedGold},
                           false};
  }
  if (expectedVersion != state.current.version) throw StashStoreException(kStashVersionConflict, 409);
  std::int64_t coins = state.current.quillCoins;
  if (options.quillCoinMutation) {
    const std::int64_t delta = options.quillCoinMutation->delta;
    // Checked before adding, so a huge delta cannot wrap around into range.
    if ((delta < 0 && coins < -delta) || (delta > 0 && delta > kMaxStashBalance - coins)) {
      throw StashStoreException("invalid quill coin delta");
    }
    coins += delta;
  } else if (stash.quillCoins != coins) {
    // Without a declared coin change, the incoming stash must carry exactly the stored balance, so
    // coins cannot change as a side effect of moving items.
    throw StashStoreException("unsolicited quill wallet write");
  }
  // Tabs, gold and version come from the caller, but the coins are the balance worked out above.
  // The version is stored as given and not raised here, so the caller must have set the new one.
  AccountStashSnapshot stored{stash.version, stash.tabs, stash.gold, coins};
  // When no gold is given, the result reports the last committed gold, if there is one.
  return StashCommitPlan{
      StashCommitResult{std::move(stored), false, inventoryRows, options.gold ? options.gold : state.committedGold},
      true};
}

AccountStashSnapshot planQuillCoinReplacement(const AccountStashSnapshot& current, std::int64_t balance,
                                              std::optional<std::int64_t> expectedVersion) {
  if (balance < 0) throw StashStoreException("quillCoins cannot be negative");
  if (expectedVersion && *expectedVersion != current.version) throw StashStoreException(kStashVersionConflict, 409);
  // A balance above the maximum is cut down to it, while a negative one was refused above. The
  // raised version makes a commit that still expects the old one conflict.
  return AccountStashSnapshot{current.version + 1, current.tabs, current.gold, std::min(balance, kMaxStashBalance)};
}

AccountStashSnapshot MemoryAccountStashStore::load(const std::string& accountId) {
  const auto it = _snapshots.find(accountId);
  // find() is used so that reading an unknown account creates no entry.
  return it == _snapshots.end() ? emptyAccountStash() : it->second;
}

void MemoryAccountStashStore::replaceSnapshot(const std::string& accountId, const AccountStashSnapshot& stash) {
  _snapshots[accountId] = stash;
}

StashCommitResult MemoryAccountStashStore::commitTransaction(
    const std::string& accountId, const std::string& characterId, std::int64_t expectedVersion,
    const wire::Json& inventoryRows, const std::string& requestId, const AccountStashSnapshot& stash,
    const StashCommitOptions& options) {
  const std::string key = stashRequestKey(accountId, requestId);
  StashCommitState state{load(accountId), std::nullopt, std::nullopt, std::nullopt};
  if (const auto it = _committedRequests.find(key); it != _committedRequests.end()) state.committedBy = it->second;
  if (const auto it = _committedInventories.find(characterId); it != _committedInventories.end()) {
    state.committedInventory = it->second;
  }
  if (const auto it = _committedGold.find(characterId); it != _committedGold.end()) state.committedGold = it->second;
  // This may throw, so it must stay ahead of every map write below.
  StashCommitPlan plan = planStashCommit(state, characterId, expectedVersion, inventoryRows, stash, options);
  if (plan.write) {
    _snapshots[accountId] = plan.result.snapshot;
    _committedInventories[characterId] = inventoryRows;
    // A commit without gold leaves the earlier recorded gold in place.
    if (options.gold) _committedGold[characterId] = *options.gold;
    // Recording the key is what lets the next call with the same request be answered as a replay.
    _committedRequests[key] = characterId;
  }
  return std::move(plan.result);
}

void MemoryAccountStashStore::replaceQuillCoins(const std::string& accountId, std::int64_t balance,
                                                std::optional<std::int64_t> expectedVersion) {
  _snapshots[accountId] = planQuillCoinReplacement(load(accountId), balance, expectedVersion);
}

// Only a pointer to the inner store is kept, so that store must outlive this one.
SheetFirstStashStore::SheetFirstStashStore(AccountStashStore& inner, StoreSheet storeSheet)
    : _inner(&inner), _storeSheet(std::move(storeSheet)) {}

AccountStashSnapshot SheetFirstStashStore::load(const std::string& accountId) { return _inner->load(accountId); }

void SheetFirstStashStore::replaceSnapshot(const std::string& accountId, const AccountStashSnapshot& stash) {
  _inner->replaceSnapshot(accountId, stash);
}

StashCommitResult SheetFirstStashStore::commitTransaction(const std::string& accountId,
                                                          const std::string& characterId,
                                                          std::int64_t expectedVersion,
                                                          const wire::Json& inventoryRows,
                                                          const std::string& requestId,
                                                          const AccountStashSnapshot& stash,
                                                          const StashCommitOptions& options) {
  // Stored first and committed after: a kill between the two finds the
  // sheet as the world had it and the stash untouched, one state either way.
  if (!_storeSheet(accountId, characterId)) throw StashStoreException(kSheetNotStored);
  return _inner->commitTransaction(accountId, characterId, expectedVersion, inventoryRows, requestId, stash, options);
}

void SheetFirstStashStore::replaceQuillCoins(const std::string& accountId, std::int64_t balance,
                                             std::optional<std::int64_t> expectedVersion) {
  // Coin replacement, like replaceSnapshot(), goes straight through without storing a sheet, as
  // neither names a character.
  _inner->replaceQuillCoins(accountId, balance, expectedVersion);
}

}  // namespace quill::sim
