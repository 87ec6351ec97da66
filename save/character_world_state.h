#pragma once
// The persistent sheet of one character: position, vitals, experience, gold,
// bag, equipment, hotbar, story and the records that survive between
// sessions. One JSON form everywhere a sheet travels: inside the encrypted
// local save, as the "sheet" of an account character, towards a co-op host.
// The reader never trusts a sheet: every value is brought into range and the
// derived values are recomputed.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/items/map_chest_records.h"
#include "sim/progression/outfit_progress.h"
#include "sim/progression/pvp_weekly_kills.h"
#include "sim/world/world_rates.h"

namespace quill::client {

using SheetJson = nlohmann::ordered_json;

// A sheet value of the wrong kind; the whole read fails and builds nothing.
class SheetFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t kCurrentCityMapRev = 2;
inline constexpr std::int64_t kCityFloorId = 100;
inline constexpr std::int64_t kArrowItemId = 436;
inline constexpr std::int64_t kArrowStartCount = 200;
inline constexpr const char* kStartingStoneId = "stone_101_101_107";

template <class V>
using SlotMap = sim::OrderedMap<std::string, V>;

struct CharacterWorldState {
  std::int64_t hitPoints = 150;
  std::int64_t maxHitPoints = 150;
  std::int64_t mana = 50;
  std::int64_t maxMana = 50;
  std::int64_t experience = 0;
  std::int64_t gridX = 101;
  std::int64_t gridY = 107;
  std::int64_t floorId = 101;
  std::int64_t gold = 0;
  std::optional<SheetJson> activeInstance;

  std::vector<std::int64_t> inventoryItemIds;
  std::vector<std::int64_t> inventoryCounts;
  std::vector<std::int64_t> inventoryWearSeconds;
  std::vector<std::int64_t> inventoryUpgradeLevels;
  std::vector<std::int64_t> inventoryMaterialTiers;
  std::vector<std::int64_t> inventoryEnhanceLevels;
  std::vector<std::optional<std::string>> inventoryAttackElements;
  std::vector<std::vector<std::int64_t>> inventoryAppliedShardClassIds;

  SlotMap<std::optional<std::int64_t>> equipmentItemIds;
  SlotMap<std::int64_t> equipmentCounts;
  SlotMap<std::int64_t> equipmentWearSeconds;
  SlotMap<std::int64_t> equipmentUpgradeLevels;
  SlotMap<std::int64_t> equipmentMaterialTiers;
  SlotMap<std::int64_t> equipmentEnhanceLevels;
  SlotMap<std::string> equipmentAttackElements;
  SlotMap<std::vector<std::int64_t>> equipmentAppliedShardClassIds;
  std::int64_t equipmentSlotSchemaVersion = 1;

  std::vector<std::optional<std::int64_t>> hotbarItemIds;
  std::optional<std::int64_t> hotbarHealthPotionItemId;
  std::optional<std::int64_t> hotbarManaPotionItemId;

  std::int64_t storyChapter = 1;
  SheetJson storyFlags = SheetJson::object();
  std::int64_t playTimeSeconds = 0;
  sim::OutfitProgress outfits;
  // Parallel to the bag; none for a row without crafted data.
  std::vector<std::optional<SheetJson>> inventoryCrafted;
  SlotMap<SheetJson> equipmentCrafted;
  std::vector<std::int64_t> forgeCodex;
  std::vector<std::int64_t> forgeSkins;
  SlotMap<std::int64_t> skillPoints;
  std::optional<SheetJson> soloStash;
  // Co-op host: trades with guests whose machines have not yet said they
  // stored them. Each holds what the host received (kept out of its bag
  // until then) and what it gave (taken back if the guest never stored it).
  SheetJson coopTradeHolds = SheetJson::array();
  // Co-op guest: the host's trades this save holds, newest last.
  std::vector<std::string> coopStoredTrades;
  // Skill name -> {"xp": lifetime experience}, only positive entries.
  SheetJson combatSkills = SheetJson::object();
  SheetJson questLog = SheetJson::object();
  std::optional<std::string> hunterClassId;
  std::optional<std::string> hunterRankId;
  std::optional<std::int64_t> capturedSummonCreatureId;
  std::vector<std::int64_t> celebratedSpellUnlockIds;
  std::int64_t cityMapRev = kCurrentCityMapRev;
  std::optional<SheetJson> monsterWorld;
  std::int64_t xpMultiplier = 1;
  std::int64_t dropRateMultiplier = 1;
  sim::GameDifficulty difficulty = sim::GameDifficulty::normal;
  std::vector<std::string> discoveredTeleportStoneIds;
  sim::MapChestLedger openedMapChests;
  std::optional<sim::Timestamp> arenaLastMatchAt;
  std::optional<SheetJson> deathMarker;
  SheetJson activityStartedAtByGiver = SheetJson::object();
  SheetJson dezoduTaskStartTimes = SheetJson::array();
  std::optional<sim::Timestamp> lastPlayerAttackAt;
  std::optional<sim::Timestamp> lastPlayerKillAt;
  SheetJson passiveCooldownReadyAt = SheetJson::object();
  sim::PvpWeeklyKills pvpWeeklyKills;

  bool operator==(const CharacterWorldState&) const = default;

  struct FreshOptions {
    std::int64_t startingWeaponIndex = 0;
    std::int64_t xpMultiplier = 1;
    std::int64_t dropRateMultiplier = 1;
    sim::GameDifficulty difficulty = sim::GameDifficulty::normal;
  };
  // The sheet of a brand-new character.
  [[nodiscard]] static CharacterWorldState fresh(const FreshOptions& options);
  [[nodiscard]] static CharacterWorldState fresh() { return fresh(FreshOptions{}); }

  // Keys in their fixed order; optional records only when they hold something.
  [[nodiscard]] SheetJson toJson() const;
  // Throws SheetFormatError for a value of the wrong kind; a missing value
  // never fails the read.
  [[nodiscard]] static CharacterWorldState fromJson(const SheetJson& json);

  [[nodiscard]] std::int64_t level() const;
  [[nodiscard]] sim::WorldRates worldRates() const;
};

// Empties the bag: every list that runs parallel to it.
void clearBag(CharacterWorldState& state);

// The rates of a world as the character cards show them.
[[nodiscard]] std::string worldRatesDetailLabel(const sim::WorldRates& rates);

}  // namespace quill::client
