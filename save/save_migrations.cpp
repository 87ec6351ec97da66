/*
 * Moves shards an item may no longer hold out of saved items, and places a new character in its
 * starting land. The migration walks the bag rows, then the equipped items, and hands
 * sim::CrystalSlotMigration one callback for the bag and one for the stash. Both callbacks share
 * one BagPlacement, so room taken by one shard is gone for the next. The stash is edited as a
 * snapshot and written back once at the end. Both functions change the save in memory and leave
 * storing it to the caller.
 */
#include "save/save_migrations.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "save/character_save.h"
#include "save/save_log.h"
#include "sim/core/numbers.h"
#include "sim/economy/account_stash.h"
#include "sim/economy/stash_authority.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/gear_rules.h"
#include "sim/map/residence.h"
#include "sim/progression/combat_skill.h"
#include "sim/world/headless_actor.h"
#include "sim/world/residence_authority.h"

namespace quill::client {

namespace {

struct BagPlacement {
  CharacterWorldState* sheet;
  std::int64_t capacity;
  // Made from the sheet's stash on the first shard the bag cannot take.
  std::optional<sim::AccountStashSnapshot> stash;
  // Once set, later shards are refused without another attempt to read, so the log gets one line
  // per migration.
  bool stashUnreadable = false;
  bool stashChanged = false;
};

void appendBagRow(CharacterWorldState& s, std::int64_t itemClassId) {
  const std::size_t n = s.inventoryItemIds.size();
  s.inventoryItemIds.push_back(itemClassId);
  // Each parallel list first reaches the old row count, then gets the new row.
  auto pad = [n](auto& list, auto rowDefault) {
    // With 5 rows and a wear list of 3 entries, that list is filled to 5 and then gets the new
    // row's -1 as its sixth; a list longer than 5 is first cut to 5.
    list.resize(n, rowDefault);
    list.push_back(rowDefault);
  };
  pad(s.inventoryCounts, std::int64_t{1});
  pad(s.inventoryWearSeconds, std::int64_t{-1});
  pad(s.inventoryUpgradeLevels, std::int64_t{0});
  pad(s.inventoryMaterialTiers, std::int64_t{0});
  pad(s.inventoryEnhanceLevels, std::int64_t{0});
  pad(s.inventoryAttackElements, std::optional<std::string>{});
  pad(s.inventoryAppliedShardClassIds, std::vector<std::int64_t>{});
  pad(s.inventoryCrafted, std::optional<SheetJson>{});
}

bool offerToBag(void* context, std::int64_t shardClassId) {
  auto* placement = static_cast<BagPlacement*>(context);
  CharacterWorldState& s = *placement->sheet;
  for (std::size_t i = 0; i < s.inventoryItemIds.size(); ++i) {
    if (s.inventoryItemIds[i] != shardClassId) continue;
    // A matching row without a stored count cannot be stacked onto; the shard then needs a row of
    // its own.
    if (i >= s.inventoryCounts.size()) break;
    s.inventoryCounts[i] = sim::saturatingAdd(s.inventoryCounts[i], 1);
    return true;
  }
  // Stacking above needs no free row, so a full bag still takes a shard it already holds.
  if (static_cast<std::int64_t>(s.inventoryItemIds.size()) >= placement->capacity) return false;
  appendBagRow(s, shardClassId);
  return true;
}

bool offerToStash(void* context, std::int64_t shardClassId) {
  auto* placement = static_cast<BagPlacement*>(context);
  if (placement->stashUnreadable) return false;
  if (!placement->stash) {
    const auto& stored = placement->sheet->soloStash;
    if (!stored) {
      placement->stash = sim::emptyAccountStash();
    } else {
      try {
        placement->stash = sim::stashSnapshotFromJson(*stored);
      } catch (const std::exception& e) {
        // Writing a stash over one that could not be read would lose what it
        // holds: the shard stays on its item instead.
        logSaveRepair(std::string("the shard migration left an unreadable stash alone: ") + e.what());
        placement->stashUnreadable = true;
        return false;
      }
    }
  }
  if (!sim::StashAuthority::placeInStash(*placement->stash, sim::CrystalSlotMigration::crystalRow(shardClassId))) {
    return false;
  }
  placement->stashChanged = true;
  return true;
}

}  // namespace

bool migrateCrystalSlotsInSave(CharacterSave& save) {
  CharacterWorldState& s = save.world;
  sim::StoryFlags flags;
  for (const auto& [k, v] : s.storyFlags.items()) {
    if (v.is_boolean()) flags.insert_or_assign(k, v.get<bool>());
  }
  BagPlacement placement{&s, sim::BackpackUpgrade::sizeFor(flags)};
  bool changed = false;
  // Fixed before the loop: rows that offerToBag appends are loose shards and are not visited.
  const std::size_t rows = s.inventoryItemIds.size();
  for (std::size_t i = 0; i < rows && i < s.inventoryAppliedShardClassIds.size(); ++i) {
    // A copy, since offerToBag can append to this very list while the shards are being placed.
    const auto shards = s.inventoryAppliedShardClassIds[i];
    if (auto kept = sim::CrystalSlotMigration::migratePiece(shards, s.inventoryItemIds[i], &offerToBag, &offerToStash,
                                                            &placement)) {
      s.inventoryAppliedShardClassIds[i] = std::move(*kept);
      changed = true;
    }
  }
  // The keys are gathered first because the loop below writes to the map they come from.
  std::vector<std::string> keys;
  for (const auto& [key, ids] : s.equipmentAppliedShardClassIds) keys.push_back(key);
  for (const std::string& key : keys) {
    const auto* item = s.equipmentItemIds.get(key);
    if (item == nullptr || !*item) continue;
    const auto shards = *s.equipmentAppliedShardClassIds.get(key);
    if (auto kept = sim::CrystalSlotMigration::migratePiece(shards, **item, &offerToBag, &offerToStash, &placement)) {
      s.equipmentAppliedShardClassIds.insert_or_assign(key, std::move(*kept));
      changed = true;
    }
  }
  if (placement.stashChanged) {
    // Rises once per migration, not per shard: version 7 becomes 8 whether one or three shards
    // moved in.
    placement.stash->version = sim::saturatingAdd(placement.stash->version, 1);
    s.soloStash = sim::stashSnapshotToJson(*placement.stash);
  }
  return changed;
}

bool applyStartingResidence(CharacterSave& save, std::string_view landId) {
  CharacterWorldState& s = save.world;
  const SheetJson flags = s.storyFlags;
  // A flag that is absent or not a boolean reads as not set.
  const sim::StoryFlagTest isSet = [&flags](std::string_view flag) {
    const auto it = flags.find(std::string(flag));
    return it != flags.end() && it->is_boolean() && it->get<bool>();
  };
  const auto settlement = sim::ResidenceAuthority::newCharacterStart(isSet, std::string(landId),
                                                                     sim::characterLevelFromExperience(s.experience));
  // Everything is decided before the first write, so a refusal leaves the save as it was.
  if (!settlement) return false;
  for (const std::string& flag : settlement->flags) s.storyFlags[flag] = true;
  // Without a target tile the flags are still set and the position stays.
  if (settlement->moveTo) {
    s.floorId = settlement->moveTo->floorId;
    s.gridX = settlement->moveTo->x;
    s.gridY = settlement->moveTo->y;
  }
  return true;
}

}  // namespace quill::client
