#pragma once
// The stored row form of bag entries: the "inventory" rows of a character
// sheet, the slots of an account stash and the bag of a stash event. Reading a
// row is not the inverse of writing one: the reader drops rows that name no
// usable item and takes the material tier and the binding from the item rules.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {

// Keys in this order: "itemInstanceId" (valid ids only), "itemClassId",
// "count", "enhanceLevel", "materialTier", then when present
// "wearRemainingSeconds", "attackElement", "appliedShardClassIds" (not empty),
// "boundAccountId" (bound classes only) and "craft".
[[nodiscard]] nlohmann::ordered_json inventoryEntryToSheet(const HeadlessInventoryEntry& entry);
[[nodiscard]] nlohmann::ordered_json inventoryToSheet(const std::vector<HeadlessInventoryEntry>& entries);

// Bag rows remap a retired double-stack class and never hold coins; worn
// rows are read as they stand.
enum class SheetRowKind { bag, gear };

// A row's keys as read, before the rules take them. A key of the wrong JSON
// kind is kept as such, not refused at once: the rules refuse it only where
// the tree reader would look at it, so a row of an unusable item with a
// malformed key still drops out quietly, whichever reader read it.
struct SheetRowFields {
  template <class T>
  struct Field {
    std::optional<T> value;  // absent or null: none
    bool wrongKind = false;
  };
  Field<std::int64_t> itemClassId, count, enhanceLevel, materialTier;
  Field<std::string> attackElement, itemInstanceId, boundAccountId, boundPlayerName;
  std::optional<double> wearRemainingSeconds;      // a number of at least 0 only
  std::vector<std::int64_t> appliedShardClassIds;  // the positive numbers of a list
  std::optional<CraftedItemData> craft;
};
// The rules of inventoryEntryFromSheetRow over fields read by any reader.
[[nodiscard]] std::optional<HeadlessInventoryEntry> inventoryEntryFromSheetFields(const SheetRowFields& row,
                                                                                  SheetRowKind kind = SheetRowKind::bag);

// One bag row; nothing for a row that is no object or names no usable item
// (no class, a retired or coin class, a count below 1). A number or text key
// holding a value of another JSON kind throws RecordFormatError.
[[nodiscard]] std::optional<HeadlessInventoryEntry> inventoryEntryFromSheetRow(const nlohmann::ordered_json& row,
                                                                               SheetRowKind kind = SheetRowKind::bag);

// The entries of a row list, in order; a value that is not a list gives none.
[[nodiscard]] std::vector<HeadlessInventoryEntry> inventoryEntriesFromSheet(const nlohmann::ordered_json& rows);

}  // namespace quill::sim
