#pragma once
// Where every account's stash is kept, and the one atomic commit that changes
// it: replay detection, the version check, the premium-coin check and the
// write happen together, so a stash is never written from a stale copy. The
// server keeps it in its database (server/); co-op hosts and tests keep it in
// memory.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim/economy/account_stash.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

// A commit the store refused. Status 409 marks a stash version conflict.
class StashStoreException : public std::runtime_error {
 public:
  explicit StashStoreException(const std::string& message, std::optional<int> statusCode = std::nullopt)
      : std::runtime_error(message), _statusCode(statusCode) {}
  [[nodiscard]] std::optional<int> statusCode() const noexcept { return _statusCode; }
  // "StashStoreException(409): stash version conflict"; "null" without a status.
  [[nodiscard]] std::string text() const;

 private:
  std::optional<int> _statusCode;
};

inline constexpr const char* kStashVersionConflict = "stash version conflict";

struct QuillCoinCommitMetadata {
  std::int64_t delta = 0;  // negative for a purchase
};

struct StashCommitOptions {
  std::optional<QuillCoinCommitMetadata> quillCoinMutation;
  // The character's gold after the commit, stored with its bag; the
  // coordinators always give it, so the stored bag and purse stay one state.
  std::optional<std::int64_t> gold;
};

struct StashCommitResult {
  AccountStashSnapshot snapshot;  // as now stored
  bool replayed = false;
  std::optional<wire::Json> inventory;  // bag rows, in the stored row form
  std::optional<std::int64_t> gold;
};

struct AccountEconomySnapshot {
  AccountStashSnapshot stash;
};

class AccountStashStore {
 public:
  virtual ~AccountStashStore() = default;
  // A copy of the stored stash; the empty stash (not stored) for an account without one.
  [[nodiscard]] virtual AccountStashSnapshot load(const std::string& accountId) = 0;
  // Stores a copy at once, with no check and no request record.
  virtual void replaceSnapshot(const std::string& accountId, const AccountStashSnapshot& stash) = 0;
  // Throws StashStoreException for a refused commit; a failed commit changes nothing.
  [[nodiscard]] virtual StashCommitResult commitTransaction(
      const std::string& accountId, const std::string& characterId, std::int64_t expectedVersion,
      const wire::Json& inventoryRows, const std::string& requestId, const AccountStashSnapshot& stash,
      const StashCommitOptions& options = {}) = 0;
  // Sets the coin balance (a new version); a negative balance or another
  // expected version is refused.
  virtual void replaceQuillCoins(const std::string& accountId, std::int64_t balance,
                                 std::optional<std::int64_t> expectedVersion = std::nullopt) = 0;
};

// A store that, before each commit, has the committing character's whole
// live sheet stored. A commit writes only the bag and the purse over the
// stored sheet, so the rest of it (what is worn, quests turned in, flags
// bought) must be what the world holds by then: otherwise a kill after the
// commit brings back a sheet whose gear still holds an item the bag holds
// too, or a quest whose reward is already in the bag.
class SheetFirstStashStore final : public AccountStashStore {
 public:
  // False when the sheet could not be stored; the commit is then refused.
  using StoreSheet = std::function<bool(const std::string& accountId, const std::string& characterId)>;
  SheetFirstStashStore(AccountStashStore& inner, StoreSheet storeSheet);

  [[nodiscard]] AccountStashSnapshot load(const std::string& accountId) override;
  void replaceSnapshot(const std::string& accountId, const AccountStashSnapshot& stash) override;
  [[nodiscard]] StashCommitResult commitTransaction(const std::string& accountId, const std::string& characterId,
                                                    std::int64_t expectedVersion, const wire::Json& inventoryRows,
                                                    const std::string& requestId, const AccountStashSnapshot& stash,
                                                    const StashCommitOptions& options = {}) override;
  void replaceQuillCoins(const std::string& accountId, std::int64_t balance,
                         std::optional<std::int64_t> expectedVersion = std::nullopt) override;

 private:
  AccountStashStore* _inner;
  StoreSheet _storeSheet;
};

inline constexpr const char* kSheetNotStored = "the character could not be stored";

// What a store holds for one commit, read before it decides.
struct StashCommitState {
  AccountStashSnapshot current = emptyAccountStash();
  std::optional<std::string> committedBy;        // the character that committed the request key before
  std::optional<wire::Json> committedInventory;  // that character's rows of its last commit
  std::optional<std::int64_t> committedGold;     // and its gold of its last commit with gold
};
// What the commit writes: `write` false for a replay; otherwise store
// `result.snapshot` for the account, the rows (and gold, when given) for the
// character and the request key. Throws StashStoreException for a refusal.
struct StashCommitPlan {
  StashCommitResult result;
  bool write = false;
};
[[nodiscard]] StashCommitPlan planStashCommit(const StashCommitState& state, const std::string& characterId,
                                              std::int64_t expectedVersion, const wire::Json& inventoryRows,
                                              const AccountStashSnapshot& stash, const StashCommitOptions& options);
[[nodiscard]] AccountStashSnapshot planQuillCoinReplacement(const AccountStashSnapshot& current, std::int64_t balance,
                                                            std::optional<std::int64_t> expectedVersion);

// "accountId:requestId"
[[nodiscard]] std::string stashRequestKey(const std::string& accountId, const std::string& requestId);

// Lives as long as its owner (the process, or a co-op host); nothing is ever removed.
class MemoryAccountStashStore final : public AccountStashStore {
 public:
  [[nodiscard]] AccountStashSnapshot load(const std::string& accountId) override;
  void replaceSnapshot(const std::string& accountId, const AccountStashSnapshot& stash) override;
  [[nodiscard]] StashCommitResult commitTransaction(const std::string& accountId, const std::string& characterId,
                                                    std::int64_t expectedVersion, const wire::Json& inventoryRows,
                                                    const std::string& requestId, const AccountStashSnapshot& stash,
                                                    const StashCommitOptions& options = {}) override;
  void replaceQuillCoins(const std::string& accountId, std::int64_t balance,
                         std::optional<std::int64_t> expectedVersion = std::nullopt) override;

 private:
  std::map<std::string, AccountStashSnapshot> _snapshots;
  std::map<std::string, std::string> _committedRequests;
  std::map<std::string, wire::Json> _committedInventories;
  std::map<std::string, std::int64_t> _committedGold;
};

}  // namespace quill::sim
