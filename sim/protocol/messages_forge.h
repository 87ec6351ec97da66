/*
 * Declares the plain records that carry forge, enhancement and salvage requests in and their
 * outcomes out, with two lists pairing each record with its wire name. Intents point at items by
 * bag row, slot, class or instance id, and events tell what came of them. The records hold no
 * logic beyond memberwise comparison, so checking rows, ids and prices falls to the code that
 * handles them. A new message needs its struct and an entry in the matching list.
 */
#pragma once
// Forge, enhancement and salvage: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

// Whoever expands the list supplies X, which receives a type and its wire name per row. Rows have
// no separator between them, so X brings its own: X(T, n) defined as "n," gives nine names, each
// followed by a comma. A row added at the end needs a backslash on the row before it.
#define QUILL_INTENTS_FORGE(X)                        \
  X(ForgeCraftIntent, "forge_craft")                  \
  X(ForgeInfuseIntent, "forge_infuse")                \
  X(ForgeLearnRecipeIntent, "forge_learn_recipe")     \
  X(HolyForgeCookIntent, "holy_forge_cook")           \
  X(HolyForgeLifeRingIntent, "holy_forge_life_rings") \
  X(HighForgeCombineIntent, "high_forge_combine")     \
  X(EnhanceItemIntent, "enhance_item")                \
  X(SalvageItemIntent, "salvage_item")                \
  X(ApplyShardIntent, "apply_shard")

#define QUILL_EVENTS_FORGE(X)                       \
  X(ForgeCraftResultEvent, "forge_craft_result")    \
  X(ForgeCodexEvent, "forge_codex")                 \
  X(ForgeSkinsEvent, "forge_skins")                 \
  X(HolyForgeRiteEvent, "holy_forge_rite")          \
  X(HolyForgeLifeRingEvent, "holy_forge_life_ring") \
  X(ItemEnhancedEvent, "item_enhanced")             \
  X(ItemSalvagedEvent, "item_salvaged")             \
  X(ItemShardAppliedEvent, "item_shard_applied")

namespace quill::sim {

struct ForgeCraftIntent {
  std::string actorId{};
  std::int64_t recipeItemId = 0;
  std::int64_t templateClassId = 0;
  std::string name{};
  std::int64_t lookClassId = 0;
  // Optional so that no element and an empty name stay apart; the defaulted comparison treats them
  // as different.
  std::optional<std::string> element{};
  bool operator==(const ForgeCraftIntent&) const = default;
};

struct ForgeInfuseIntent {
  std::string actorId{};
  std::string itemInstanceId{};
  std::int64_t recipeItemId = 0;
  std::int64_t uniqueTemplateClassId = 0;  // 0 for none
  bool operator==(const ForgeInfuseIntent&) const = default;
};

struct ForgeLearnRecipeIntent {
  std::string actorId{};
  // Starts at -1 because 0 is a real row: an intent that was never filled in then points at no row
  // instead of the first one.
  std::int64_t inventoryIndex = -1;
  std::string itemInstanceId{};
  bool operator==(const ForgeLearnRecipeIntent&) const = default;
};

// The three lists run in parallel: one bag row, its expected instance id and
// the units taken from it per position.
struct HolyForgeCookIntent {
  std::optional<ForgeCraftChoice> craft{};
  std::optional<std::int64_t> expectedGoldCost{};
  std::string actorId{};
  // Rows {4, 7} with counts {1, 3} take one unit from row 4 and three from row 7. The struct does
  // not tie the list lengths together, so all three have to grow and shrink in step.
  std::vector<std::int64_t> inventoryIndices{};
  std::vector<std::string> itemInstanceIds{};
  std::vector<std::int64_t> counts{};
  bool operator==(const HolyForgeCookIntent&) const = default;
};

struct HolyForgeLifeRingIntent {
  std::string actorId{};
  std::int64_t inventoryIndexA = -1;
  std::int64_t inventoryIndexB = -1;
  std::string itemInstanceIdA{};
  std::string itemInstanceIdB{};
  bool operator==(const HolyForgeLifeRingIntent&) const = default;
};

// Names its two items by row alone, without the instance ids the ring intent has, so it only makes
// sense against the bag order the sender saw.
struct HighForgeCombineIntent {
  std::string actorId{};
  std::int64_t inventoryIndexA = -1;
  std::int64_t inventoryIndexB = -1;
  bool operator==(const HighForgeCombineIntent&) const = default;
};

struct EnhanceItemIntent {
  std::string actorId{};
  std::int64_t gemInventoryIndex = -1;
  std::optional<std::int64_t> targetInventoryIndex{};
  std::optional<std::int64_t> targetSlotIndex{};  // used when no bag row is given
  std::optional<std::string> gemItemInstanceId{};
  std::optional<std::string> targetItemInstanceId{};
  std::string gemKind{};  // "soul", "blessed" or "god"
  bool operator==(const EnhanceItemIntent&) const = default;
};

struct SalvageItemIntent {
  std::string actorId{};
  std::int64_t inventoryIndex = -1;
  std::optional<std::string> batchId{};
  std::optional<std::string> itemInstanceId{};
  std::optional<std::int64_t> itemClassId{};
  bool salvageAll = false;
  bool operator==(const SalvageItemIntent&) const = default;
};

struct ApplyShardIntent {
  std::string actorId{};
  std::int64_t shardInventoryIndex = -1;
  std::string shardItemInstanceId{};
  std::string targetItemInstanceId{};
  std::optional<std::int64_t> targetInventoryIndex{};
  std::optional<std::int64_t> targetSlotIndex{};
  bool operator==(const ApplyShardIntent&) const = default;
};

struct ForgeCraftResultEvent {
  std::string actorId{};
  std::string action{};  // "craft", "infuse" or "learn"
  // Starts false, so an event whose outcome was never filled in reads as a failure rather than a
  // success.
  bool success = false;
  std::optional<std::string> reason{};
  std::int64_t recipeItemId = 0;
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId{};
  std::optional<std::string> name{};
  std::optional<std::int64_t> goldAfter{};
  bool operator==(const ForgeCraftResultEvent&) const = default;
};

struct ForgeCodexEvent {
  std::string actorId{};
  std::vector<std::int64_t> recipeIds{};  // ascending
  std::int64_t learnedRecipeId = 0;       // 0 when the codex is only restated
  bool operator==(const ForgeCodexEvent&) const = default;
};

struct ForgeSkinsEvent {
  std::string actorId{};
  std::vector<std::int64_t> skins{};  // ascending
  std::int64_t unlocked = 0;
  bool operator==(const ForgeSkinsEvent&) const = default;
};

struct HolyForgeRiteEvent {
  std::string actorId{};
  std::string rite{};
  bool success = false;
  // Class and attack element travel as before and after pairs, so a change shows by comparing the
  // two; enhance level and socket count have one value each.
  std::int64_t itemClassIdBefore = 0;
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId{};
  std::int64_t enhanceLevel = 0;
  std::int64_t socketCount = 0;
  std::optional<std::string> attackElementBefore{};
  std::optional<std::string> attackElement{};
  bool operator==(const HolyForgeRiteEvent&) const = default;
};

struct HolyForgeLifeRingEvent {
  std::string actorId{};
  bool success = false;
  std::int64_t goldSpent = 0;
  std::int64_t goldAfter = 0;
  std::int64_t resultClassId = 0;
  bool operator==(const HolyForgeLifeRingEvent&) const = default;
};

// The level after travels twice, as "enhanceLevelAfter" and "enhanceLevel".
struct ItemEnhancedEvent {
  std::string actorId{};
  std::string gemKind{};  // "soul", "blessed", "god", or "high_forge" for tempering
  // Kept apart from success because the two can differ: a failed attempt that used up its gem is
  // success false with gemConsumed true.
  bool gemConsumed = false;
  bool success = false;
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId{};
  std::optional<std::int64_t> targetInventoryIndex{};
  std::optional<std::int64_t> targetSlotIndex{};
  std::int64_t enhanceLevelBefore = 0;
  std::int64_t enhanceLevelAfter = 0;
  std::int64_t materialTier = 0;
  bool operator==(const ItemEnhancedEvent&) const = default;
};

struct ItemSalvagedEvent {
  std::string actorId{};
  bool success = false;
  std::int64_t group = 0;
  // An empty list with goldGained above 0 describes a salvage that paid in gold alone.
  std::vector<std::int64_t> grantClassIds{};  // one entry per grant
  std::int64_t goldGained = 0;
  std::optional<std::string> batchId{};
  std::optional<std::int64_t> itemClassId{};
  std::optional<std::string> failureReason{};
  std::int64_t consumedCount = 1;
  bool operator==(const ItemSalvagedEvent&) const = default;
};

struct ItemShardAppliedEvent {
  std::string actorId{};
  bool success = false;
  std::optional<std::string> reason{};
  std::int64_t goldSpent = 0;
  // Optional, while goldSpent is not: 0 is a natural value for nothing spent, but a balance of 0
  // would claim an empty purse.
  std::optional<std::int64_t> goldAfter{};
  std::int64_t shardClassId = 0;
  bool shardConsumed = false;
  std::optional<std::int64_t> targetInventoryIndex{};
  std::optional<std::int64_t> targetSlotIndex{};
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId{};
  bool operator==(const ItemShardAppliedEvent&) const = default;
};

}  // namespace quill::sim
