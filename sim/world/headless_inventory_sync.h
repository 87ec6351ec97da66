#pragma once
// The one mapping between the three forms of a bag and its gear: the world's
// entries, the sheet's JSON rows (with the older layout of parallel lists
// that sheets written before the rows still carry, and that the server's
// sheet still writes beside them), and the wire's snapshots (in
// sim/items/inventory_snapshots.h).
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim {

class HeadlessActor;

using GearMap = std::map<std::int64_t, HeadlessInventoryEntry>;

// The slot's decimal text to its row.
[[nodiscard]] nlohmann::ordered_json equipmentToSheet(const GearMap& gear);
// {"inventory": the bag as rows, "equipment": the gear as rows}.
[[nodiscard]] nlohmann::ordered_json snapshotActorInventoryPayload(const HeadlessActor& actor);
// Empties the actor's bag and fills it with copies of `entries`, in order.
void replaceActorInventory(HeadlessActor& actor, const std::vector<HeadlessInventoryEntry>& entries);

// The parallel lists of the older layout, one element per bag entry.
struct InventoryLegacyFields {
  std::vector<std::int64_t> itemIds;
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> enhanceLevels;
  std::vector<std::int64_t> materialTiers;
  std::vector<std::optional<std::string>> attackElements;
  std::vector<std::vector<std::int64_t>> appliedShardClassIds;
};
[[nodiscard]] InventoryLegacyFields inventoryLegacyFields(const std::vector<HeadlessInventoryEntry>& entries);

// The same, keyed by the slot's decimal text; elements and shards only for
// slots that have them.
struct EquipmentLegacyFields {
  std::map<std::string, std::int64_t> itemIds;
  std::map<std::string, std::int64_t> counts;
  std::map<std::string, std::int64_t> enhanceLevels;
  std::map<std::string, std::int64_t> materialTiers;
  std::map<std::string, std::string> attackElements;
  std::map<std::string, std::vector<std::int64_t>> appliedShardClassIds;
};
[[nodiscard]] EquipmentLegacyFields equipmentLegacyFields(const GearMap& gear);

// Writes both forms of a bag and gear into a sheet: "inventory" and
// "equipment" rows, and the legacy fields beside them.
void writeInventoryToSheet(nlohmann::ordered_json& sheet, const std::vector<HeadlessInventoryEntry>& bag,
                           const GearMap& gear);

// The bag of a sheet: its "inventory" rows when the key is there (an empty
// bag when they are no list, whatever legacy fields say), else the legacy
// lists. Rows that name no usable item are skipped; a value of the wrong kind
// throws RecordFormatError.
[[nodiscard]] std::vector<HeadlessInventoryEntry> inventoryFromSheet(const nlohmann::ordered_json& sheet);
// The gear of a sheet: its "equipment" object, else the legacy objects.
[[nodiscard]] GearMap equipmentFromSheet(const nlohmann::ordered_json& sheet);
// Every item of the bag and then of the gear (by slot) whose instance id is
// missing, malformed or held by an item before it takes a new one: sheets
// written before items had ids, or with a row copied twice, leave the world
// with each item its own. True when an id changed.
bool backfillActorItemInstanceIds(std::vector<HeadlessInventoryEntry>& bag, GearMap& gear);

// The row readers, with the sheet whose legacy fields fill what rows lack.
[[nodiscard]] std::vector<HeadlessInventoryEntry> inventoryEntriesFromSheet(const nlohmann::ordered_json& rows,
                                                                            const nlohmann::ordered_json& legacySheet);
[[nodiscard]] GearMap equipmentEntriesFromSheet(const nlohmann::ordered_json& slots,
                                                const nlohmann::ordered_json& legacySheet);

}  // namespace quill::sim
