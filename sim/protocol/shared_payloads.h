#pragma once
// Payloads that several message families embed, and the lenient readers that
// they share.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/items/crafted_item_data.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {
namespace wire {
class WireWriter;
class WireObject;
class WireValue;
}  // namespace wire

// A copy of one inventory or equipment entry at the moment an event was made.
struct InventoryEntrySnapshot {
  std::optional<std::string> itemInstanceId;
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<double> wearRemainingSeconds;
  std::optional<std::string> attackElement;
  std::vector<std::int64_t> appliedShardClassIds;
  std::optional<std::string> boundPlayerName;
  std::optional<CraftedItemData> craft;

  bool operator==(const InventoryEntrySnapshot&) const = default;

  [[nodiscard]] static wire::Json toJson(const InventoryEntrySnapshot& row);
  [[nodiscard]] static InventoryEntrySnapshot fromJson(const wire::Json& row);
  // The same text and the same reading without a tree: bags ride in many
  // events, so they are on the hot path both ways.
  static void writeText(const InventoryEntrySnapshot& row, wire::WireWriter& w);
  [[nodiscard]] static InventoryEntrySnapshot fromWire(wire::WireObject& row);
  [[nodiscard]] static InventoryEntrySnapshot sample(int seed);
};

// Equipment slot number to the entry in it, one per occupied slot.
using EquipmentSnapshots = OrderedMap<std::int64_t, InventoryEntrySnapshot>;

// A pile of loot on the ground, as the world announces and snapshots it.
struct GroundLootSpawnedEvent {
  std::string lootKey;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t itemClassId = 0;
  std::int64_t gold = 0;
  std::int64_t currencyAmount = 0;
  std::int64_t count = 1;
  bool isCurrency = false;
  std::optional<std::string> attackElement;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> boundPlayerName;
  std::optional<std::string> itemInstanceId;
  std::optional<double> wearRemainingSeconds;
  std::vector<std::int64_t> appliedShardClassIds;
  std::optional<std::string> reservedFor;
  std::optional<CraftedItemData> craft;

  bool operator==(const GroundLootSpawnedEvent&) const = default;
};

// The player's choice for a crucible craft.
struct ForgeCraftChoice {
  std::string classKey;
  std::int64_t templateClassId = 0;
  std::string name;
  std::int64_t lookClassId = 0;

  bool operator==(const ForgeCraftChoice&) const = default;
};

namespace wire {

[[nodiscard]] std::vector<std::int64_t> intList(const Json& value);
// The same two readings of a value of a text read in one pass, without a tree.
[[nodiscard]] std::vector<std::int64_t> intListFromWire(WireValue value);
[[nodiscard]] std::optional<CraftedItemData> craftedItemFromWire(WireValue value);
// The typed readers of the records' fromJson (readString, readInt) on one
// value of the text: null leaves out as it stands, a wrong kind is the same
// type error.
void readTextFrom(WireValue value, std::string_view key, std::optional<std::string>& out);
void readIntFrom(WireValue value, std::string_view key, std::int64_t& out);
[[nodiscard]] std::optional<std::int64_t> nullableIntFromJson(const Json& value);
// Cut to maxUnits UTF-16 units, never inside a code point.
[[nodiscard]] std::string boundedWireString(const Json& value, std::size_t maxUnits);
[[nodiscard]] std::vector<Json> boundedWireList(const Json& value);
[[nodiscard]] std::optional<std::int64_t> colorRgbFromJson(const Json& value);
[[nodiscard]] std::vector<std::int64_t> inventoryIndicesFromJson(const Json& message);

[[nodiscard]] Json equipmentSnapshotsToJson(const EquipmentSnapshots& map);
[[nodiscard]] EquipmentSnapshots equipmentSnapshotsFromJson(const Json& value);
void writeEquipmentSnapshotsText(const EquipmentSnapshots& map, WireWriter& w);
[[nodiscard]] EquipmentSnapshots equipmentSnapshotsFromWire(WireObject& value);

[[nodiscard]] Json groundLootSpawnedToJson(const GroundLootSpawnedEvent& pile);
[[nodiscard]] GroundLootSpawnedEvent groundLootSpawnedFromJson(const Json& obj);

[[nodiscard]] Json forgeCraftChoiceToJson(const ForgeCraftChoice& choice);
[[nodiscard]] std::optional<ForgeCraftChoice> forgeCraftChoiceFromJson(const Json& value);

inline constexpr std::size_t kMaxCraftClassKeyUnits = 16;
inline constexpr std::size_t kMaxElementNameUnits = 16;
inline constexpr std::size_t kMaxPlayerItemNameUnits = 64;
inline constexpr std::size_t kMaxBoundedWireListLength = 13;

}  // namespace wire

// ISO-8601 week ids ("2026-W05"), the key of weekly counters.
struct IsoWeek {
  [[nodiscard]] static std::string idFor(Timestamp instant);
};

}  // namespace quill::sim
