#pragma once
// The exchange of a trade on the two stored character sheets: every check
// again on what is stored, then both new sheets, or a refusal that changes
// nothing. Stores run it inside their one transaction (trade_transaction_store.h).
#include <cstdint>
#include <nlohmann/json.hpp>  // the result holds whole sheets
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/economy/account_stash.h"
#include "sim/economy/trade_records.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

// What one side hands over.
struct TradeSideOffer {
  std::int64_t gold = 0;
  std::vector<TradeOfferLine> items;
  bool operator==(const TradeSideOffer&) const = default;
  [[nodiscard]] wire::Json toJson() const;
  // The form toJson writes; a value of the wrong kind throws RecordFormatError.
  [[nodiscard]] static TradeSideOffer fromJson(const wire::Json& value);
};

struct TradeCommitResult {
  wire::Json initiatorSheet;
  wire::Json partnerSheet;
  std::int64_t initiatorRevision = 0;
  std::int64_t partnerRevision = 0;
  bool replayed = false;
};

// The commit's refusal; the message names the check ("initiator revision conflict").
class TradeCommitValidationException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A store's refusal. Status 409: a sheet changed since the pre-check.
class TradeStoreException : public std::runtime_error {
 public:
  explicit TradeStoreException(const std::string& message, std::optional<int> statusCode = std::nullopt)
      : std::runtime_error(message), _statusCode(statusCode) {}
  [[nodiscard]] std::optional<int> statusCode() const noexcept { return _statusCode; }
  // "TradeStoreException(409): initiator revision conflict"; "null" without a status.
  [[nodiscard]] std::string text() const;
  // A validation refusal as a store reports it.
  [[nodiscard]] static TradeStoreException fromValidation(const TradeCommitValidationException& e);

 private:
  std::optional<int> _statusCode;
};

inline constexpr const char* kTradeCharacterAccountMismatch = "character account mismatch";
inline constexpr const char* kTradeTransactionOfOthers = "transaction id was committed by other characters";

struct TradeCommitLogic {
  // Works on copies; the given sheets are not changed. The new sheets carry
  // the final bags and purses and "sheetRevision" raised by one, every other
  // key as it was. Throws TradeCommitValidationException.
  [[nodiscard]] static TradeCommitResult apply(std::int64_t initiatorExpectedRevision,
                                               const TradeSideOffer& initiatorOffer, const wire::Json& initiatorSheet,
                                               const AccountStashSnapshot& initiatorStash,
                                               std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
                                               const wire::Json& partnerSheet,
                                               const AccountStashSnapshot& partnerStash);
};

// Gives every bag and worn row of a sheet a valid id that no other row of
// it has (bag rows first), dropping rows that are no objects; true when it
// changed the sheet. Trades and stashes tell items apart by these ids, so a
// sheet must have them before its character plays.
bool migrateMissingItemInstanceIds(wire::Json& sheet);

}  // namespace quill::sim
