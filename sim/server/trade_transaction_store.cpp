/*
 * Settles a trade between two characters and keeps its outcome. planTradeCommit touches no store:
 * it takes what was read and returns a result and whether to write it. The memory store gathers
 * those inputs, runs the plan, then writes both sheets and the trade's record. The co-op store
 * wraps that commit and tells its callbacks of a fresh one.
 */
#include "sim/server/trade_transaction_store.h"

#include <nlohmann/json.hpp>

#include "sim/items/sheet_revision.h"
#include "sim/server/server_sheet_codec.h"

namespace quill::sim {

// The stored trade is looked at before owners and revisions, so a repeat gets its answer even when
// the sheets have changed since.
TradeCommitPlan planTradeCommit(const TradeCommitInputs& in, const std::string& initiatorAccountId,
                                const std::string& initiatorCharacterId, std::int64_t initiatorExpectedRevision,
                                const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
                                const std::string& partnerCharacterId, std::int64_t partnerExpectedRevision,
                                const TradeSideOffer& partnerOffer) {
  if (in.stored) {
    // Sides count: a trade stored with A as initiator and B as partner is refused under the same
    // id when B comes as initiator and A as partner.
    if (in.stored->initiatorCharacterId != initiatorCharacterId ||
        in.stored->partnerCharacterId != partnerCharacterId) {
      throw TradeStoreException(kTradeTransactionOfOthers);
    }
    // Only a copy is marked, so the stored record keeps its own flag; `write` false keeps the
    // caller from putting an old trade's sheets over newer ones.
    TradeCommitResult replay = in.stored->result;
    replay.replayed = true;
    return {std::move(replay), false};
  }
  // A character with no recorded owner is no one's to trade away.
  if (!in.initiatorOwner || *in.initiatorOwner != initiatorAccountId || !in.partnerOwner ||
      *in.partnerOwner != partnerAccountId) {
    throw TradeStoreException(kTradeCharacterAccountMismatch);
  }
  TradeCommitResult result;
  try {
    // A character with an owner but no sheet yet trades from an empty object.
    result = TradeCommitLogic::apply(
        initiatorExpectedRevision, initiatorOffer, in.initiatorSheet.value_or(wire::Json::object()), in.initiatorStash,
        partnerExpectedRevision, partnerOffer, in.partnerSheet.value_or(wire::Json::object()), in.partnerStash);
  } catch (const TradeCommitValidationException& e) {
    throw TradeStoreException::fromValidation(e);
  }
  // Done before the plan is returned, so the stored sheets, the trade's record and the caller's
  // answer share one form.
  ServerSheetCodec::normalizeSheet(result.initiatorSheet);
  ServerSheetCodec::normalizeSheet(result.partnerSheet);
  return {std::move(result), true};
}

void MemoryTradeTransactionStore::putSheet(const std::string& accountId, const std::string& characterId,
                                           wire::Json sheet) {
  _owners[characterId] = accountId;
  _sheets[characterId] = std::move(sheet);
}

std::optional<wire::Json> MemoryTradeTransactionStore::sheetOf(const std::string& characterId) const {
  const auto it = _sheets.find(characterId);
  if (it == _sheets.end()) return std::nullopt;
  return it->second;
}

TradeCommitResult MemoryTradeTransactionStore::commitTransaction(
    const std::string& initiatorAccountId, const std::string& initiatorCharacterId,
    std::int64_t initiatorExpectedRevision, const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
    const std::string& partnerCharacterId, std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
    const std::string& transactionId) {
  // The stashes stay at their empty defaults: this store keeps none.
  TradeCommitInputs in;
  if (const auto it = _trades.find(transactionId); it != _trades.end()) in.stored = it->second;
  in.initiatorSheet = sheetOf(initiatorCharacterId);
  in.partnerSheet = sheetOf(partnerCharacterId);
  if (const auto it = _owners.find(initiatorCharacterId); it != _owners.end()) in.initiatorOwner = it->second;
  if (const auto it = _owners.find(partnerCharacterId); it != _owners.end()) in.partnerOwner = it->second;
  // A refusal throws from here, before the first write, so both sheets and the record stay as they
  // were.
  TradeCommitPlan plan =
      planTradeCommit(in, initiatorAccountId, initiatorCharacterId, initiatorExpectedRevision, initiatorOffer,
                      partnerAccountId, partnerCharacterId, partnerExpectedRevision, partnerOffer);
  if (plan.write) {
    _sheets[initiatorCharacterId] = plan.result.initiatorSheet;
    _sheets[partnerCharacterId] = plan.result.partnerSheet;
    _trades[transactionId] = StoredTrade{initiatorCharacterId, partnerCharacterId, plan.result};
  }
  return std::move(plan.result);
}

TradeCommitResult CoopTradeTransactionStore::commitTransaction(
    const std::string& initiatorAccountId, const std::string& initiatorCharacterId,
    std::int64_t initiatorExpectedRevision, const TradeSideOffer& initiatorOffer, const std::string& partnerAccountId,
    const std::string& partnerCharacterId, std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
    const std::string& transactionId) {
  // Read before the commit, which overwrites both sheets; sheetOf returns copies, so these keep
  // the old state.
  const wire::Json initiatorBefore = sheetOf(initiatorCharacterId).value_or(wire::Json::object());
  const wire::Json partnerBefore = sheetOf(partnerCharacterId).value_or(wire::Json::object());
  TradeCommitResult result = MemoryTradeTransactionStore::commitTransaction(
      initiatorAccountId, initiatorCharacterId, initiatorExpectedRevision, initiatorOffer, partnerAccountId,
      partnerCharacterId, partnerExpectedRevision, partnerOffer, transactionId);
  // A repeat calls nobody: the first commit of an id gives one _onCommitted and then two _onSaved,
  // a second with the same id gives none.
  if (!result.replayed && _onCommitted) {
    _onCommitted(CoopTradeCommit{initiatorCharacterId, initiatorBefore, result.initiatorSheet, partnerCharacterId,
                                 partnerBefore, result.partnerSheet});
  }
  if (!result.replayed && _onSaved) {
    _onSaved(initiatorCharacterId, result.initiatorSheet);
    _onSaved(partnerCharacterId, result.partnerSheet);
  }
  return result;
}

wire::Json tradeResultToJson(const TradeCommitResult& r) {
  wire::Json o = wire::Json::object();
  o["initiatorSheet"] = r.initiatorSheet;
  o["partnerSheet"] = r.partnerSheet;
  o["initiatorRevision"] = r.initiatorRevision;
  o["partnerRevision"] = r.partnerRevision;
  return o;
}

// Revisions are read from the sheets themselves, not from the two revision fields, so they agree
// with the sheets returned. A value that is not an object gives a default result, a missing sheet
// an empty object.
TradeCommitResult tradeResultFromJson(const wire::Json& v) {
  TradeCommitResult r;
  if (!v.is_object()) return r;
  r.initiatorSheet = v.value("initiatorSheet", wire::Json::object());
  r.partnerSheet = v.value("partnerSheet", wire::Json::object());
  r.initiatorRevision = sheetRevisionFrom(r.initiatorSheet);
  r.partnerRevision = sheetRevisionFrom(r.partnerSheet);
  return r;
}

}  // namespace quill::sim
