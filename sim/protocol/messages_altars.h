#pragma once
// Boss chests and altars: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_ALTARS(X)                    \
  X(OpenBossChestIntent, "open_boss_chest")        \
  X(SummonAltairIntent, "summon_altair")           \
  X(OfferAltairIntent, "offer_altair")             \
  X(OpenMapChestIntent, "open_map_chest")          \
  X(LookIntoMapChestIntent, "look_into_map_chest") \
  X(TakeFromMapChestIntent, "take_from_map_chest") \
  X(StoreInMapChestIntent, "store_in_map_chest")

#define QUILL_EVENTS_ALTARS(X)                       \
  X(BossChestEvent, "boss_chest")                    \
  X(BossChestExpiringEvent, "boss_chest_expiring")   \
  X(BossChestOpenedEvent, "boss_chest_opened")       \
  X(BossChestRemovedEvent, "boss_chest_removed")     \
  X(BossSummonedEvent, "boss_summoned")              \
  X(LandSummonNoticeEvent, "land_summon_notice")     \
  X(SummonAltairResultEvent, "summon_altair_result") \
  X(OfferAltairResultEvent, "offer_altair_result")   \
  X(MapChestOpenedEvent, "map_chest_opened")         \
  X(MapChestContentsEvent, "map_chest_contents")

namespace quill::sim {

// Altar refusals travel as these camel-case codes, unlike the snake_case
// reason codes elsewhere: "wrongActor", "dead", "notAltarTile",
// "notAdjacent", "inCombat", "wrongItem", "missingKey", "badIndex"; at offer
// altars also "noAltar", "destinationClosed", "pocketFull",
// "destinationBlocked"; at summon altars "invalidCreature", "spawnBlocked".

struct OpenBossChestIntent {
  std::string actorId;
  std::string chestKey;
  bool operator==(const OpenBossChestIntent&) const = default;
};

struct SummonAltairIntent {
  std::string actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::vector<std::int64_t> inventoryIndices;  // bag positions of the offered items
  bool private_ = false;                       // "private" on the wire: summon without announcing the boss
  bool operator==(const SummonAltairIntent&) const = default;
};

struct OfferAltairIntent {
  std::string actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::vector<std::int64_t> inventoryIndices;  // empty for an altar that takes only a key
  bool operator==(const OfferAltairIntent&) const = default;
};

// A chest that a floor map places in its items layer, opened by a player
// standing near it: this takes everything it holds at once. Each player has
// a chest of its own at that tile, filled once by the floor and afterwards
// holding what that player left in it.
struct OpenMapChestIntent {
  std::string actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool operator==(const OpenMapChestIntent&) const = default;
};

// What the player's chest at a tile holds, answered by a MapChestContentsEvent.
struct LookIntoMapChestIntent {
  std::string actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool operator==(const LookIntoMapChestIntent&) const = default;
};

// One row of the chest, whole, into the bag.
struct TakeFromMapChestIntent {
  std::string actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t index = 0;  // the chest's row
  bool operator==(const TakeFromMapChestIntent&) const = default;
};

// One bag row, whole, into the chest; the instance id, when given, names the
// row if the bag changed under the index.
struct StoreInMapChestIntent {
  std::string actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t inventoryIndex = 0;
  std::optional<std::string> itemInstanceId;
  bool operator==(const StoreInMapChestIntent&) const = default;
};

// A boss chest as one actor sees it.
struct BossChestEvent {
  std::string actorId;
  std::string chestKey;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t creatureId = 0;
  double secondsRemaining = 0.0;
  bool eligible = false;
  std::int64_t itemCount = 0;
  bool operator==(const BossChestEvent&) const = default;
};

struct BossChestExpiringEvent {
  std::string chestKey;
  std::int64_t floorId = 0;
  double secondsRemaining = 0.0;
  bool operator==(const BossChestExpiringEvent&) const = default;
};

struct BossChestOpenedEvent {
  std::string actorId;
  std::string chestKey;
  bool ok = false;
  std::string reason;  // "gone", "sealed", "too_far" or "bag_full"
  std::int64_t takenCount = 0;
  std::int64_t remainingCount = 0;
  bool expired = false;
  bool operator==(const BossChestOpenedEvent&) const = default;
};

struct BossChestRemovedEvent {
  std::string chestKey;
  std::int64_t floorId = 0;
  bool operator==(const BossChestRemovedEvent&) const = default;
};

struct MapChestOpenedEvent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool ok = false;
  std::string reason;                      // "no_chest", "too_far", "already_opened" or "bag_full"
  std::vector<std::int64_t> itemClassIds;  // what the player took
  bool operator==(const MapChestOpenedEvent&) const = default;
};

// A player's chest after a look, a take or a store, or the refusal of one:
// "no_chest", "too_far", "no_item", "bag_full", "chest_full", "not_yours",
// "coins" or "too_many_chests".
struct MapChestContentsEvent {
  std::string actorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool ok = false;
  std::string reason;
  std::int64_t capacity = 0;
  std::vector<InventoryEntrySnapshot> items;  // in the chest's order
  bool operator==(const MapChestContentsEvent&) const = default;
};

struct BossSummonedEvent {
  std::int64_t creatureId = 0;
  std::int64_t floorId = 0;
  std::string text;
  bool operator==(const BossSummonedEvent&) const = default;
};

struct LandSummonNoticeEvent {
  std::string actorId;
  std::int64_t creatureId = 0;
  std::string text;
  bool operator==(const LandSummonNoticeEvent&) const = default;
};

struct SummonAltairResultEvent {
  std::string actorId;
  bool success = false;
  std::optional<std::string> reason;
  std::optional<std::int64_t> entityId;
  std::optional<std::int64_t> creatureId;
  bool operator==(const SummonAltairResultEvent&) const = default;
};

struct OfferAltairResultEvent {
  std::string actorId;
  bool success = false;
  std::optional<std::string> reason;
  std::int64_t floorId = 0;  // destination; all three 0 on refusal
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool operator==(const OfferAltairResultEvent&) const = default;
};

}  // namespace quill::sim
