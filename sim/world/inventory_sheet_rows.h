#pragma once
// The stored row form of bag entries: the "inventory" rows of a character
// sheet, the slots of an account stash and the bag of a stash event. Reading a
// row is not the inverse of writing one: the reader drops rows that name no
// usable item and takes the material tier and the binding from the item rules.
#include <nlohmann/json_fwd.hpp>
#include <optional>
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

// One bag row; nothing for a row that is no object or names no usable item
// (no class, a retired or coin class, a count below 1). A number or text key
// holding a value of another JSON kind throws RecordFormatError.
[[nodiscard]] std::optional<HeadlessInventoryEntry> inventoryEntryFromSheetRow(const nlohmann::ordered_json& row,
                                                                               SheetRowKind kind = SheetRowKind::bag);

// The entries of a row list, in order; a value that is not a list gives none.
[[nodiscard]] std::vector<HeadlessInventoryEntry> inventoryEntriesFromSheet(const nlohmann::ordered_json& rows);

}  // namespace quill::sim
