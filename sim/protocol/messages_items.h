/*
 * Declares the item, loot and equipment messages as plain value structs, next to two macro lists
 * that pair message types with their text names. Intents carry an actor's request, and events
 * carry a result as finished values, such as a whole bag or the gold left. The structs hold no
 * logic beyond equality and one query, so checking indices and ids falls to the code that handles
 * them. Defaults matter: -1 stands for an index or slot that was not given.
 */
#pragma once
// Items, loot and equipment: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/crafted_item_data.h"
#include "sim/items/loot_filter_config.h"
#include "sim/protocol/shared_payloads.h"

// Each row is handed to whatever macro is passed as X, so one list can generate several pieces of
// code. A new intent needs a row here besides its struct, and every row but the last must end in a
// backslash.
#define QUILL_INTENTS_ITEMS(X)                    \
  X(PickupLootIntent, "pickup_loot")              \
  X(PickupNearbyLootIntent, "pickup_nearby_loot") \
  X(PullLootIntent, "pull_loot")                  \
  X(DropItemIntent, "drop_item")                  \
  X(DropEquippedItemIntent, "drop_equipped_item") \
  X(EquipItemIntent, "equip_item")                \
  X(UnequipItemIntent, "unequip_item")            \
  X(MoveEquipmentIntent, "move_equipment")        \
  X(ReorderInventoryIntent, "reorder_inventory")  \
  X(SetLootFilterIntent, "set_loot_filter")

// The text is spelled out because it does not always follow the type: LootRemovedFromGroundEvent
// goes by "loot_removed".
#define QUILL_EVENTS_ITEMS(X)                          \
  X(LootGrantedEvent, "loot_granted")                  \
  X(LootRemovedFromGroundEvent, "loot_removed")        \
  X(GroundLootSpawnedEvent, "ground_loot_spawned")     \
  X(GroundLootRelocatedEvent, "ground_loot_relocated") \
  X(EquipmentChangedEvent, "equipment_changed")        \
  X(BackpackUpgradedEvent, "backpack_upgraded")

namespace quill::sim {

struct PickupLootIntent {
  std::string actorId{};
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  // Unset and set-but-empty are different states and compare unequal.
  std::optional<std::string> lootKey{};
  // Defaulted equality compares every member, so a field added later is included by itself,
  // provided its type has == too.
  bool operator==(const PickupLootIntent&) const = default;
};

struct PickupNearbyLootIntent {
  std::string actorId{};
  bool operator==(const PickupNearbyLootIntent&) const = default;
};

struct PullLootIntent {
  std::string actorId{};
  bool operator==(const PullLootIntent&) const = default;
};

struct DropItemIntent {
  std::string actorId{};
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId{};
  std::int64_t inventoryIndex = -1;
  std::int64_t count = 1;  // 0 or less drops the whole stack
  bool operator==(const DropItemIntent&) const = default;
};

struct DropEquippedItemIntent {
  std::string actorId{};
  std::int64_t slotIndex = -1;
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId{};
  bool operator==(const DropEquippedItemIntent&) const = default;
};

// Slot -2 lets the world choose the slot (quick equip).
inline constexpr std::int64_t kQuickEquipSlot = -2;

struct EquipItemIntent {
  std::string actorId{};
  std::int64_t inventoryIndex = -1;
  // The default of -1 is not the quick-equip value; a sender that wants the world to choose must
  // set kQuickEquipSlot (-2) itself.
  std::int64_t slotIndex = -1;
  std::optional<std::string> itemInstanceId{};
  bool operator==(const EquipItemIntent&) const = default;
};

struct UnequipItemIntent {
  std::string actorId{};
  std::int64_t slotIndex = -1;
  bool operator==(const UnequipItemIntent&) const = default;
};

struct MoveEquipmentIntent {
  std::string actorId{};
  std::int64_t fromSlot = -1;
  std::int64_t toSlot = -1;
  bool operator==(const MoveEquipmentIntent&) const = default;
};

struct ReorderInventoryIntent {
  std::string actorId{};
  std::int64_t fromIndex = -1;
  // In a bag A, B, C, D, moving index 0 to 2 first leaves B, C, D and then gives B, C, A, D.
  std::int64_t toIndex = -1;  // the position after the item's removal
  bool operator==(const ReorderInventoryIntent&) const = default;
};

// The filter's eight fields travel flattened as the intent's keys.
struct SetLootFilterIntent {
  std::string actorId{};
  LootFilterConfig filter{};
  bool operator==(const SetLootFilterIntent&) const = default;
};

struct LootGrantedEvent {
  std::string actorId{};
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  std::int64_t gold = 0;
  std::optional<double> wearRemainingSeconds{};
  std::vector<std::int64_t> appliedShardClassIds{};
  std::optional<std::int64_t> currencyItemClassId{};
  std::int64_t currencyAmount = 0;
  std::optional<std::string> attackElement{};
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> itemInstanceId{};
  std::optional<std::string> boundPlayerName{};
  std::optional<CraftedItemData> craft{};
  bool operator==(const LootGrantedEvent&) const = default;

  [[nodiscard]] bool isCurrency() const noexcept;
};

struct LootRemovedFromGroundEvent {
  std::string lootKey{};
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool operator==(const LootRemovedFromGroundEvent&) const = default;
};

// The pile keeps its key; its instance id, crafted data, wear, shards and
// reservation stay with the receiver's own copy.
struct GroundLootRelocatedEvent {
  std::string lootKey{};
  // The "from" fields are the old place; floorId, tileX and tileY are the new one.
  std::int64_t fromFloorId = 0;
  std::int64_t fromTileX = 0;
  std::int64_t fromTileY = 0;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t itemClassId = 0;
  std::int64_t gold = 0;
  std::int64_t currencyAmount = 0;
  std::int64_t count = 1;
  // A stored flag, unlike LootGrantedEvent's isCurrency() method: filling currencyAmount does not
  // set it.
  bool isCurrency = false;
  std::optional<std::string> attackElement{};
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<double> placedAtSimSeconds{};
  bool operator==(const GroundLootRelocatedEvent&) const = default;
};

struct EquipmentChangedEvent {
  std::string actorId{};
  // The whole bag, not a difference; equality depends on the order of the rows.
  std::vector<InventoryEntrySnapshot> inventory{};  // in bag order
  EquipmentSnapshots equipment{};
  bool operator==(const EquipmentChangedEvent&) const = default;
};

struct BackpackUpgradedEvent {
  std::string actorId{};
  std::int64_t inventorySize = 0;
  std::int64_t goldSpent = 0;
  std::int64_t goldAfter = 0;
  bool operator==(const BackpackUpgradedEvent&) const = default;
};

}  // namespace quill::sim
