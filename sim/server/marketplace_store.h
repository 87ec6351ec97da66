#pragma once
// Where the one market of a server is kept. It applies no market rules: the
// coordinator hands it one change set with what it expects to find (offer
// quantities, the sheet revision, the stash version), and the store writes
// the market, the player's bag and gold and the account's coins together or
// not at all, and remembers the request so a repeat is never applied twice.
// The server keeps it in its database beside the sheets and stashes
// (server/); co-op hosts and tests keep it in memory.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/economy/marketplace_authority.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

class AccountStashStore;
class MemoryTradeTransactionStore;

// 409: stored state changed since it was loaded; none: a malformed request.
class MarketplaceStoreException : public std::runtime_error {
 public:
  explicit MarketplaceStoreException(const std::string& message, std::optional<int> statusCode = std::nullopt)
      : std::runtime_error(message), _statusCode(statusCode) {}
  [[nodiscard]] std::optional<int> statusCode() const noexcept { return _statusCode; }
  // "MarketplaceStoreException(409): revision conflict"; "null" without a status.
  [[nodiscard]] std::string text() const;

 private:
  std::optional<int> _statusCode;
};

struct MarketplaceOfferMutation {
  MarketplaceOffer offer;
  // None: a new offer; otherwise what the stored offer must still have.
  std::optional<std::int64_t> expectedRemainingQuantity;
};

struct MarketplaceCommitRequest {
  std::string accountId;
  std::string characterId;
  std::string requestId;
  std::optional<std::int64_t> expectedSheetRevision;
  std::optional<std::int64_t> expectedStashVersion;
  std::optional<wire::Json> inventory;  // sheet rows, when the bag changed
  std::optional<std::int64_t> gold;
  std::optional<std::int64_t> quillCoins;
  std::vector<MarketplaceOfferMutation> offerMutations;
  std::vector<MarketplaceInboxEntry> inboxUpserts;
  std::vector<std::string> inboxRemovals;
  std::int64_t goldBurnedDelta = 0;
};

struct MarketplaceCommitResult {
  bool replayed = false;
  // The character sheet's revision after a commit that wrote it.
  std::optional<std::int64_t> sheetRevision;
};

class MarketplaceStore {
 public:
  virtual ~MarketplaceStore() = default;
  // Every active offer, the owner's inbox and the burned total; a copy.
  [[nodiscard]] virtual MarketplaceState load(const std::string& ownerId) = 0;
  // Throws MarketplaceStoreException; a failed commit leaves no trace.
  [[nodiscard]] virtual MarketplaceCommitResult commit(const MarketplaceCommitRequest& request) = 0;
  [[nodiscard]] virtual bool isRequestCommitted(const std::string& accountId, const std::string& requestId) = 0;
};

// The checks every store makes before it writes anything, against what it
// holds: the amounts, each offer mutation against the stored offer, each
// inbox change against the stored entry. Throws MarketplaceStoreException.
using StoredOfferLookup = std::function<std::optional<MarketplaceOffer>(const std::string& offerId)>;
using StoredInboxLookup = std::function<std::optional<MarketplaceInboxEntry>(const std::string& entryId)>;
void checkMarketplaceCommit(const MarketplaceCommitRequest& request, const StoredOfferLookup& storedOffer,
                            const StoredInboxLookup& storedEntry);
// The sheet after the commit: "gold" and "inventory" as given, the revision
// raised by one. Throws the 409 "revision conflict" when the revision moved.
[[nodiscard]] wire::Json marketplaceSheetAfter(const MarketplaceCommitRequest& request, const wire::Json& stored);
[[nodiscard]] std::string marketplaceRequestKey(const std::string& accountId, const std::string& requestId);

// In memory for its owner's life, over the sheets and stashes it shares.
class MemoryMarketplaceStore final : public MarketplaceStore {
 public:
  MemoryMarketplaceStore(MemoryTradeTransactionStore& sheets, AccountStashStore& stashes)
      : _sheets(&sheets), _stashes(&stashes) {}
  [[nodiscard]] MarketplaceState load(const std::string& ownerId) override;
  [[nodiscard]] MarketplaceCommitResult commit(const MarketplaceCommitRequest& request) override;
  [[nodiscard]] bool isRequestCommitted(const std::string& accountId, const std::string& requestId) override;
  [[nodiscard]] const MarketplaceState& state() const noexcept { return _state; }

 private:
  MarketplaceState _state;
  MemoryTradeTransactionStore* _sheets;
  AccountStashStore* _stashes;
  std::set<std::string> _committedRequests;
};

}  // namespace quill::sim
