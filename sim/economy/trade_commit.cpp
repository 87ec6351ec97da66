/*
 * Recomputes a trade from the two stored sheets and hands back two new ones, throwing as soon as a
 * check fails. Apply compares revisions, checks both offers against the bags and purses as stored,
 * derives the final bags and gold, and then tests those final states for capacity, potion caps and
 * item ids that occur twice. New sheets are built only after the last check, so a refusal leaves
 * no partial result. Separately, migrateMissingItemInstanceIds edits a sheet in place so that its
 * rows carry the ids this matching depends on.
 */
#include "sim/economy/trade_commit.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "imports/item_balance.h"
#include "sim/core/numbers.h"
#include "sim/economy/trade_authority.h"
#include "sim/items/currency.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/sheet_revision.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"

namespace quill::sim {
namespace {

using Json = wire::Json;

// Callers rely on this not returning: validateOffer dereferences its row pointer right after the
// null check that ends here.
[[noreturn]] void refuse(const std::string& message) {
  throw TradeCommitValidationException(message);
}

std::int64_t goldOf(const Json& sheet) {
  return sheet.is_object() ? record_json::intOr(sheet, "gold", 0) : 0;
}

std::int64_t capacityOf(const Json& sheet) {
  return sheet.is_object() ? record_json::intOr(sheet, "inventorySize", 25) : 25;
}

// The bag and purse must be the side's state before the exchange, so a side cannot pay with what
// it is about to receive. The label starts the refusal text, as in "partner excess quantity".
void validateOffer(const TradeSideOffer& offer, const std::vector<HeadlessInventoryEntry>& bag, std::int64_t gold,
                   const std::string& label) {
  if (offer.gold < 0 || offer.gold > gold) refuse(label + " gold offer invalid");
  std::unordered_set<std::string> seen;
  for (const TradeOfferLine& line : offer.items) {
    if (!ItemInstanceIds::isValid(line.itemInstanceId)) refuse(label + " foreign item id");
    // Each line is compared with the whole stack on its own, so two lines of 3 against a stack of
    // 5 would both pass the quantity check. Allowing an id only once per offer rules that out.
    if (!seen.insert(line.itemInstanceId).second) refuse(label + " duplicate item");
    if (line.quantity < 1) refuse(label + " invalid quantity");
    const HeadlessInventoryEntry* row = nullptr;
    for (const HeadlessInventoryEntry& e : bag) {
      // A bag row without an id never matches and so cannot be offered.
      if (e.itemInstanceId && *e.itemInstanceId == line.itemInstanceId) {
        row = &e;
        break;
      }
    }
    if (row == nullptr) refuse(label + " item not in bag");
    if (row->count < line.quantity) refuse(label + " excess quantity");
    if (isCurrencyClassId(row->itemClassId)) refuse(label + " invalid item class");
    if (ItemBalanceData::entryFor(row->itemClassId) == nullptr) refuse(label + " unknown item class");
  }
}

// Meant for the bag after the exchange, where potions given away no longer count and received ones
// do. A count equal to the cap passes.
void assertPotionCaps(const std::vector<HeadlessInventoryEntry>& bag, const std::string& label) {
  for (const PotionCarryKind kind : {PotionCarryKind::health, PotionCarryKind::mana}) {
    if (InventoryPotionPolicy::carriedCount(bag, kind) > InventoryPotionPolicy::kCarryCap) {
      refuse(label + " potion cap");
    }
  }
}

// Rows without a valid id are skipped, not refused, so several of them do not clash with each
// other.
void addUnique(std::unordered_set<std::string>& seen, const std::optional<std::string>& id) {
  if (!ItemInstanceIds::hasValid(id)) return;
  if (!seen.insert(*id).second) refuse("duplicate item instance id");
}

void addStash(std::unordered_set<std::string>& seen, const AccountStashSnapshot& stash) {
  for (const StashTabSnapshot& tab : stash.tabs) {
    for (const auto& slot : tab.slots) {
      if (slot) addUnique(seen, slot->itemInstanceId);
    }
  }
}

Json nextSheet(const Json& sheet, const std::vector<HeadlessInventoryEntry>& bag, std::int64_t gold) {
  Json next = sheet.is_object() ? sheet : Json::object();
  next["inventory"] = inventoryToSheet(bag);
  next["gold"] = gold;
  bumpSheetRevision(next);
  return next;
}

// One row's id, claimed; the row's "itemInstanceId" follows when it changed.
void claimRow(ItemInstanceIdAllocator& ids, Json& row) {
  std::optional<std::string> id;
  // A null id counts as missing and gets a fresh one; any other value that is not a string throws.
  if (const auto it = row.find("itemInstanceId"); it != row.end() && !it->is_null()) {
    if (!it->is_string()) throw RecordFormatError("itemInstanceId must be a string");
    id = it->get<std::string>();
  }
  const std::string claimed = ids.claim(id);
  if (!id || *id != claimed) row["itemInstanceId"] = claimed;
}

}  // namespace

Json TradeSideOffer::toJson() const {
  Json o = Json::object();
  o["gold"] = gold;
  o["items"] = Json::array();
  for (const TradeOfferLine& l : items) o["items"].push_back(TradeOfferLine::toJson(l));
  return o;
}

// A value that is no object gives an empty offer, and "items" that is no array is passed over.
TradeSideOffer TradeSideOffer::fromJson(const Json& value) {
  TradeSideOffer o;
  if (!value.is_object()) return o;
  o.gold = record_json::intOr(value, "gold", 0);
  if (const auto it = value.find("items"); it != value.end() && it->is_array()) {
    for (const Json& line : *it) o.items.push_back(TradeOfferLine::fromJson(line));
  }
  return o;
}

std::string TradeStoreException::text() const {
  return "TradeStoreException(" + (_statusCode ? std::to_string(*_statusCode) : std::string("null")) + "): " + what();
}

TradeStoreException TradeStoreException::fromValidation(const TradeCommitValidationException& e) {
  const std::string message = e.what();
  // The status hangs on the wording of the refusal: "partner revision conflict" becomes 409,
  // "partner potion cap" carries no status. Rewording the revision refusals in apply would lose
  // the 409.
  return TradeStoreException(
      message, message.find("revision conflict") != std::string::npos ? std::optional<int>(409) : std::nullopt);
}

TradeCommitResult TradeCommitLogic::apply(std::int64_t initiatorExpectedRevision, const TradeSideOffer& initiatorOffer,
                                          const Json& initiatorSheet, const AccountStashSnapshot& initiatorStash,
                                          std::int64_t partnerExpectedRevision, const TradeSideOffer& partnerOffer,
                                          const Json& partnerSheet, const AccountStashSnapshot& partnerStash) {
  const Json initSheet = initiatorSheet.is_object() ? initiatorSheet : Json::object();
  const Json partSheet = partnerSheet.is_object() ? partnerSheet : Json::object();
  // Revisions come first, so a sheet that has changed is reported as a conflict and not as
  // whichever offer check it would then fail.
  if (initiatorExpectedRevision != sheetRevisionFrom(initSheet)) refuse("initiator revision conflict");
  if (partnerExpectedRevision != sheetRevisionFrom(partSheet)) refuse("partner revision conflict");
  const std::vector<HeadlessInventoryEntry> initBag = inventoryFromSheet(initSheet);
  const std::vector<HeadlessInventoryEntry> partBag = inventoryFromSheet(partSheet);
  const std::int64_t initGold = goldOf(initSheet);
  const std::int64_t partGold = goldOf(partSheet);
  validateOffer(initiatorOffer, initBag, initGold, "initiator");
  validateOffer(partnerOffer, partBag, partGold, "partner");
  // Both sets of handed-over rows are cut from the untouched bags before either final bag is
  // built.
  const std::vector<HeadlessInventoryEntry> toInit = tradeHandedOverRows(partBag, partnerOffer.items);
  const std::vector<HeadlessInventoryEntry> toPart = tradeHandedOverRows(initBag, initiatorOffer.items);
  const std::vector<HeadlessInventoryEntry> initFinal = tradeFinalBag(initBag, initiatorOffer.items, toInit, true);
  const std::vector<HeadlessInventoryEntry> partFinal = tradeFinalBag(partBag, partnerOffer.items, toPart, true);
  // With 100 gold, 30 given and 50 received: 100 + 50 - 30 = 120. Saturating arithmetic keeps a
  // huge sum from wrapping round, which would be undefined for signed integers.
  const std::int64_t initAfter = saturatingSub(saturatingAdd(initGold, partnerOffer.gold), initiatorOffer.gold);
  const std::int64_t partAfter = saturatingSub(saturatingAdd(partGold, initiatorOffer.gold), partnerOffer.gold);
  if (initAfter < 0 || partAfter < 0) refuse("insufficient gold");
  if (initAfter > kMaxStashBalance || partAfter > kMaxStashBalance) refuse("gold overflow");
  // Capacity is measured on the final bag, so a full bag of 25 rows can still swap one whole row
  // for another.
  if (static_cast<std::int64_t>(initFinal.size()) > capacityOf(initSheet)) refuse("initiator inventory full");
  if (static_cast<std::int64_t>(partFinal.size()) > capacityOf(partSheet)) refuse("partner inventory full");
  assertPotionCaps(initFinal, "initiator");
  assertPotionCaps(partFinal, "partner");
  // One set spans both final bags, both characters' worn items and both stashes, so an id found in
  // any two of these places refuses the trade. Using final bags counts a row that moved whole
  // once, at its receiver.
  std::unordered_set<std::string> ids;
  for (const auto* bag : {&initFinal, &partFinal}) {
    for (const HeadlessInventoryEntry& e : *bag) addUnique(ids, e.itemInstanceId);
  }
  for (const Json* sheet : {&initSheet, &partSheet}) {
    for (const auto& [slot, e] : equipmentFromSheet(*sheet)) addUnique(ids, e.itemInstanceId);
  }
  addStash(ids, initiatorStash);
  addStash(ids, partnerStash);
  TradeCommitResult result;
  result.initiatorSheet = nextSheet(initSheet, initFinal, initAfter);
  result.partnerSheet = nextSheet(partSheet, partFinal, partAfter);
  result.initiatorRevision = sheetRevisionFrom(result.initiatorSheet);
  result.partnerRevision = sheetRevisionFrom(result.partnerSheet);
  return result;
}

bool migrateMissingItemInstanceIds(Json& sheet) {
  if (!sheet.is_object()) return false;
  // Both loops must share this allocator: if a bag row and a worn row carry the same id, the bag
  // row claims it first and the worn row gets another.
  ItemInstanceIdAllocator ids;
  bool dropped = false;
  if (const auto it = sheet.find("inventory"); it != sheet.end() && it->is_array()) {
    // Rows are gathered aside and swapped in once complete, so a throw from claimRow in this loop
    // leaves the stored bag as it was.
    Json rows = Json::array();
    for (const Json& row : *it) {
      if (!row.is_object()) {
        dropped = true;
        continue;
      }
      Json copy = row;
      claimRow(ids, copy);
      rows.push_back(std::move(copy));
    }
    *it = std::move(rows);
  }
  if (const auto it = sheet.find("equipment"); it != sheet.end() && it->is_object()) {
    Json slots = Json::object();
    for (const auto& [slot, row] : it->items()) {
      if (!row.is_object()) {
        dropped = true;
        continue;
      }
      Json copy = row;
      claimRow(ids, copy);
      slots[slot] = std::move(copy);
    }
    *it = std::move(slots);
  }
  const bool changed = ids.changed() || dropped;
  // Writes down the revision the sheet already reads as. An existing revision is not raised, so
  // migration alone does not cause a revision conflict.
  if (changed && !sheet.contains("sheetRevision")) sheet["sheetRevision"] = sheetRevisionFrom(sheet);
  return changed;
}

}  // namespace quill::sim
