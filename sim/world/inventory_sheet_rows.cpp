/*
 * Writes bag entries as JSON sheet rows and reads them back under the item rules. Writing takes
 * one entry at a time and leaves out optional keys that hold nothing. Reading has two stages: the
 * tree reader copies a row's keys into SheetRowFields and only notes a wrong JSON kind, then
 * inventoryEntryFromSheetFields judges them, so another reader can share the same rules. That
 * second stage depends on its order: class and count decide first whether the row is usable, and
 * the remaining keys can throw only after that.
 */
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

// A name left on an entry of an unbound class is never written, and an empty name counts as no
// binding.
std::optional<std::string> bindingOf(const HeadlessInventoryEntry& e) {
  if (!BoundItemClasses::isBoundClass(e.itemClassId) || !e.boundPlayerName || e.boundPlayerName->empty()) {
    return std::nullopt;
  }
  return e.boundPlayerName;
}

std::vector<std::int64_t> appliedShardIdsFromRow(const Json& row) {
  std::vector<std::int64_t> ids;
  const auto it = row.find("appliedShardClassIds");
  if (it == row.end() || !it->is_array()) return ids;
  for (const auto& e : *it) {
    // Elements that are no number or not positive are skipped without an error, so [5, "x", 0, 7]
    // gives [5, 7]. Duplicates stay.
    if (!e.is_number()) continue;
    const std::int64_t id = record_json::numberToInt(e);
    if (id > 0) ids.push_back(id);
  }
  return ids;
}

}  // namespace

Json inventoryEntryToSheet(const HeadlessInventoryEntry& e) {
  Json row = Json::object();
  // An invalid id costs the row only this key; the entry itself is still written.
  if (e.itemInstanceId && ItemInstanceIds::isValid(*e.itemInstanceId)) row["itemInstanceId"] = *e.itemInstanceId;
  row["itemClassId"] = e.itemClassId;
  row["count"] = e.count;
  row["enhanceLevel"] = e.enhanceLevel;
  row["materialTier"] = e.materialTier;
  if (e.wearRemainingSeconds) row["wearRemainingSeconds"] = *e.wearRemainingSeconds;
  if (e.attackElement) row["attackElement"] = record_json::text(*e.attackElement);
  if (!e.appliedShardClassIds.empty()) row["appliedShardClassIds"] = e.appliedShardClassIds;
  // The entry's boundPlayerName is stored under "boundAccountId", the key the reader tries first.
  if (const auto binding = bindingOf(e)) row["boundAccountId"] = record_json::text(*binding);
  if (e.craft) row["craft"] = CraftedItemData::toJson(*e.craft);
  return row;
}

Json inventoryToSheet(const std::vector<HeadlessInventoryEntry>& entries) {
  Json rows = Json::array();
  for (const auto& e : entries) rows.push_back(inventoryEntryToSheet(e));
  return rows;
}

std::optional<HeadlessInventoryEntry> inventoryEntryFromSheetFields(const SheetRowFields& row, SheetRowKind kind) {
  // Throws only when called, so the order of the calls below decides which malformed key is
  // reported.
  const auto number = [](const SheetRowFields::Field<std::int64_t>& f, std::string_view key) {
    if (f.wrongKind) record_json::fail(key, "a number");
    return f.value;
  };
  const auto text = [](const SheetRowFields::Field<std::string>& f, std::string_view key) {
    if (f.wrongKind) record_json::fail(key, "a string");
    return f.value;
  };
  HeadlessInventoryEntry e;
  // A missing class becomes 0 and is refused below, while a missing count means one item. A wrong
  // kind in either of these two throws even if the row would have dropped out.
  e.itemClassId = number(row.itemClassId, "itemClassId").value_or(0);
  e.count = number(row.count, "count").value_or(1);
  const bool bag = kind == SheetRowKind::bag;
  // Comes before the usability test, which therefore judges the replacement class: 3 of 8534
  // become 6 of 8505. The multiplication saturates, so a huge count cannot wrap to a negative one.
  if (bag && e.itemClassId == kRetiredDoubleClassId) {
    e.itemClassId = kDoubleReplacementClassId;
    e.count = saturatingMul(e.count, 2);
  }
  // Keep the reads of the other keys below this test, or a malformed key would throw for a row
  // that should just drop out. Coins are refused in bag rows only.
  if (e.itemClassId <= 0 || isRetiredItemId(e.itemClassId) || e.count < 1 ||
      (bag && isCurrencyClassId(e.itemClassId))) {
    return std::nullopt;
  }
  e.attackElement = text(row.attackElement, "attackElement");
  e.wearRemainingSeconds = row.wearRemainingSeconds;
  e.itemInstanceId = text(row.itemInstanceId, "itemInstanceId");
  e.enhanceLevel = number(row.enhanceLevel, "enhanceLevel").value_or(0);
  // The stored tier is checked for its kind only: a class is always forged at
  // its own tier, so an edited row cannot raise it.
  (void)number(row.materialTier, "materialTier");
  e.materialTier = GearTiers::forgedTier(e.itemClassId);
  e.appliedShardClassIds = row.appliedShardClassIds;
  // The second key is read only when the first is absent or null; an empty "boundAccountId" does
  // not fall back and leaves the entry unbound.
  auto binding = text(row.boundAccountId, "boundAccountId");
  if (!binding) binding = text(row.boundPlayerName, "boundPlayerName");
  if (binding && !binding->empty() && BoundItemClasses::isBoundClass(e.itemClassId)) e.boundPlayerName = binding;
  e.craft = row.craft;
  return e;
}

std::optional<HeadlessInventoryEntry> inventoryEntryFromSheetRow(const Json& row, SheetRowKind kind) {
  if (!row.is_object()) return std::nullopt;
  SheetRowFields f;
  const auto number = [&](std::string_view key, SheetRowFields::Field<std::int64_t>& out) {
    const Json* v = record_json::present(row, key);
    if (v == nullptr) return;
    if (v->is_number()) {
      out.value = record_json::numberToInt(*v);
    } else {
      out.wrongKind = true;
    }
  };
  const auto text = [&](std::string_view key, SheetRowFields::Field<std::string>& out) {
    const Json* v = record_json::present(row, key);
    if (v == nullptr) return;
    if (v->is_string()) {
      out.value = v->get<std::string>();
    } else {
      out.wrongKind = true;
    }
  };
  number("itemClassId", f.itemClassId);
  number("count", f.count);
  number("enhanceLevel", f.enhanceLevel);
  number("materialTier", f.materialTier);
  text("attackElement", f.attackElement);
  text("itemInstanceId", f.itemInstanceId);
  text("boundAccountId", f.boundAccountId);
  text("boundPlayerName", f.boundPlayerName);
  // Wear has no wrongKind mark: a text or a negative number reads as absent and never throws.
  if (const Json* wear = record_json::present(row, "wearRemainingSeconds");
      wear != nullptr && wear->is_number() && wear->get<double>() >= 0) {
    f.wearRemainingSeconds = wear->get<double>();
  }
  f.appliedShardClassIds = appliedShardIdsFromRow(row);
  if (const auto it = row.find("craft"); it != row.end()) f.craft = CraftedItemData::fromJson(*it);
  return inventoryEntryFromSheetFields(f, kind);
}

std::vector<HeadlessInventoryEntry> inventoryEntriesFromSheet(const Json& rows) {
  std::vector<HeadlessInventoryEntry> entries;
  if (!rows.is_array()) return entries;
  entries.reserve(rows.size());
  for (const auto& row : rows) {
    // Each row is read as a bag row. Unusable rows are skipped, so the result can be shorter than
    // the list, but a malformed key in a usable row throws and ends the whole read.
    if (auto e = inventoryEntryFromSheetRow(row)) entries.push_back(std::move(*e));
  }
  return entries;
}

}  // namespace quill::sim
