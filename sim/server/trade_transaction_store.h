#pragma once
// Where a trade is committed: both characters' stored sheets change in one
// step or not at all, a repeated confirmation of the same two characters is
// answered with the stored result, and a transaction id is never reused by
// others. The server keeps it in its database beside the sheets (server/);
// co-op hosts and tests keep it in memory.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "sim/economy/trade_commit.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

class TradeTransactionStore {
 public:
  virtual ~TradeTransactionStore() = default;
  // Throws TradeStoreException: 409 for a revision conflict, no status for
  // any other refusal; a refused commit changes nothing.
  [[nodiscard]] virtual TradeCommitResult commitTransaction(
      const std::string& initiatorAccountId, const std::string& initiatorCharacterId,
      std::int64_t initiatorExpectedRevision, const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
      const std::string& partnerCharacterId, std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
      const std::string& transactionId) = 0;
};

// What a store keeps of one committed trade, so a repeat can be answered.
struct StoredTrade {
  std::string initiatorCharacterId;
  std::string partnerCharacterId;
  TradeCommitResult result;
};

// The decision every store makes the same way, given what it read: the
// stored result of the transaction id (a replay, or a refusal when other
// characters committed it), else the commit on the stored sheets. Throws
// TradeStoreException. `write` false: nothing to store.
struct TradeCommitPlan {
  TradeCommitResult result;
  bool write = false;
};
struct TradeCommitInputs {
  std::optional<StoredTrade> stored;
  // The stored sheets (none: the character has none yet) and their owners.
  std::optional<wire::Json> initiatorSheet, partnerSheet;
  std::optional<std::string> initiatorOwner, partnerOwner;
  AccountStashSnapshot initiatorStash = emptyAccountStash();
  AccountStashSnapshot partnerStash = emptyAccountStash();
};
[[nodiscard]] TradeCommitPlan planTradeCommit(const TradeCommitInputs& in, const std::string& initiatorAccountId,
                                              const std::string& initiatorCharacterId,
                                              std::int64_t initiatorExpectedRevision,
                                              const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
                                              const std::string& partnerCharacterId,
                                              std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer);

// Sheets and owners in memory; committed trades kept for the store's life.
class MemoryTradeTransactionStore : public TradeTransactionStore {
 public:
  // Records the character's owner and its sheet as stored.
  void putSheet(const std::string& accountId, const std::string& characterId, wire::Json sheet);
  [[nodiscard]] std::optional<wire::Json> sheetOf(const std::string& characterId) const;
  [[nodiscard]] TradeCommitResult commitTransaction(
      const std::string& initiatorAccountId, const std::string& initiatorCharacterId,
      std::int64_t initiatorExpectedRevision, const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
      const std::string& partnerCharacterId, std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
      const std::string& transactionId) override;

  // Tests look inside through these.
  // Read only: tests count the stored trades through it.
  [[nodiscard]] std::size_t committedCount() const noexcept { return _trades.size(); }

 private:
  std::map<std::string, wire::Json> _sheets;
  std::map<std::string, std::string> _owners;
  std::map<std::string, StoredTrade> _trades;
};

// Both sides of a trade the co-op host's store committed, with each sheet as
// it stood before the trade and after it.
struct CoopTradeCommit {
  std::string firstCharacterId;
  wire::Json firstBefore, firstAfter;
  std::string secondCharacterId;
  wire::Json secondBefore, secondAfter;
  // Goods collected at the market from the second side's earlier commit: the
  // second side may have left the world since, and the goods are held still.
  bool fromMarket = false;
};

// The co-op host's store: its sheets are the host's, and a fresh commit is
// told to the host as the commit, then as two saved sheets.
class CoopTradeTransactionStore final : public MemoryTradeTransactionStore {
 public:
  using SheetSaved = std::function<void(const std::string& characterId, const wire::Json& sheet)>;
  using TradeCommitted = std::function<void(const CoopTradeCommit& commit)>;
  explicit CoopTradeTransactionStore(SheetSaved onSaved = nullptr, TradeCommitted onCommitted = nullptr)
      : _onSaved(std::move(onSaved)), _onCommitted(std::move(onCommitted)) {}
  [[nodiscard]] TradeCommitResult commitTransaction(
      const std::string& initiatorAccountId, const std::string& initiatorCharacterId,
      std::int64_t initiatorExpectedRevision, const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
      const std::string& partnerCharacterId, std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
      const std::string& transactionId) override;

 private:
  SheetSaved _onSaved;
  TradeCommitted _onCommitted;
};

// The stored form of a committed trade's result, for durable stores.
[[nodiscard]] wire::Json tradeResultToJson(const TradeCommitResult& result);
[[nodiscard]] TradeCommitResult tradeResultFromJson(const wire::Json& value);

}  // namespace quill::sim
