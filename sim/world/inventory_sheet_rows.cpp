#include "sim/world/inventory_sheet_rows.h"

#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/items/currency.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_retirement.h"
#include "sim/world/record_json.h"

namespace quill::sim {

using record_json::Json;

namespace {

// A retired double-stack class that old sheets still hold: one of its items
// is two of the class that replaced it.
constexpr std::int64_t kRetiredDoubleClassId = 8534;
constexpr std::int64_t kDoubleReplacementClassId = 8505;

std::optional<std::string> bindingOf(const HeadlessInventoryEntry& e) {
  if (!UniqueItemRules::isBoundClass(e.itemClassId) || !e.boundPlayerName || e.boundPlayerName->empty()) {
    return std::nullopt;
  }
  return e.boundPlayerName;
}

std::vector<std::int64_t> appliedShardIdsFromRow(const Json& row) {
  std::vector<std::int64_t> ids;
  const auto it = row.find("appliedShardClassIds");
  if (it == row.end() || !it->is_array()) return ids;
  for (const auto& e : *it) {
    if (!e.is_number()) continue;
    const std::int64_t id = record_json::numberToInt(e);
    if (id > 0) ids.push_back(id);
  }
  return ids;
}

}  // namespace

Json inventoryEntryToSheet(const HeadlessInventoryEntry& e) {
  Json row = Json::object();
  if (e.itemInstanceId && ItemInstanceIds::isValid(*e.itemInstanceId)) row["itemInstanceId"] = *e.itemInstanceId;
  row["itemClassId"] = e.itemClassId;
  row["count"] = e.count;
  row["enhanceLevel"] = e.enhanceLevel;
  row["materialTier"] = e.materialTier;
  if (e.wearRemainingSeconds) row["wearRemainingSeconds"] = *e.wearRemainingSeconds;
  if (e.attackElement) row["attackElement"] = record_json::text(*e.attackElement);
  if (!e.appliedShardClassIds.empty()) row["appliedShardClassIds"] = e.appliedShardClassIds;
  if (const auto binding = bindingOf(e)) row["boundAccountId"] = record_json::text(*binding);
  if (e.craft) row["craft"] = CraftedItemData::toJson(*e.craft);
  return row;
}

Json inventoryToSheet(const std::vector<HeadlessInventoryEntry>& entries) {
  Json rows = Json::array();
  for (const auto& e : entries) rows.push_back(inventoryEntryToSheet(e));
  return rows;
}

std::optional<HeadlessInventoryEntry> inventoryEntryFromSheetRow(const Json& row, SheetRowKind kind) {
  if (!row.is_object()) return std::nullopt;
  HeadlessInventoryEntry e;
  e.itemClassId = record_json::intOr(row, "itemClassId", 0);
  e.count = record_json::intOr(row, "count", 1);
  const bool bag = kind == SheetRowKind::bag;
  if (bag && e.itemClassId == kRetiredDoubleClassId) {
    e.itemClassId = kDoubleReplacementClassId;
    e.count = saturatingMul(e.count, 2);
  }
  if (e.itemClassId <= 0 || isRetiredItemId(e.itemClassId) || e.count < 1 ||
      (bag && isCurrencyClassId(e.itemClassId))) {
    return std::nullopt;
  }
  e.attackElement = record_json::optionalString(row, "attackElement");
  if (const Json* wear = record_json::present(row, "wearRemainingSeconds");
      wear != nullptr && wear->is_number() && wear->get<double>() >= 0) {
    e.wearRemainingSeconds = wear->get<double>();
  }
  e.itemInstanceId = record_json::optionalString(row, "itemInstanceId");
  e.enhanceLevel = record_json::intOr(row, "enhanceLevel", 0);
  // The stored tier is checked for its kind only: a class is always forged at
  // its own tier, so an edited row cannot raise it.
  (void)record_json::optionalInt(row, "materialTier");
  e.materialTier = GearTiers::forgedTier(e.itemClassId);
  e.appliedShardClassIds = appliedShardIdsFromRow(row);
  auto binding = record_json::optionalString(row, "boundAccountId");
  if (!binding) binding = record_json::optionalString(row, "boundPlayerName");
  if (binding && !binding->empty() && UniqueItemRules::isBoundClass(e.itemClassId)) e.boundPlayerName = binding;
  if (const auto it = row.find("craft"); it != row.end()) e.craft = CraftedItemData::fromJson(*it);
  return e;
}

std::vector<HeadlessInventoryEntry> inventoryEntriesFromSheet(const Json& rows) {
  std::vector<HeadlessInventoryEntry> entries;
  if (!rows.is_array()) return entries;
  entries.reserve(rows.size());
  for (const auto& row : rows) {
    if (auto e = inventoryEntryFromSheetRow(row)) entries.push_back(std::move(*e));
  }
  return entries;
}

}  // namespace quill::sim
