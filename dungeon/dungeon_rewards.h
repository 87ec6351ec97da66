#pragma once
// The two rolls a completed run makes for each rewarded player: one item of
// the class's reward pool and, by the class's chance, a bonus gem; and the
// candidate pool itself, expanded from the class's items, groups and unique
// groups.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quill::sim {

class Random;
struct DungeonClassDef;

struct RewardPoolLookup {
  // The item ids of an item group, in catalog order.
  std::function<std::vector<std::int64_t>(std::int64_t group)> itemsOfGroup;
  std::function<bool(std::int64_t itemId)> isUnique;
};

// The class's item ids, then the ids of each group that are not unique, then
// the ids of each unique group that are; ids below 1 skipped, each id once at
// its first place.
[[nodiscard]] std::vector<std::int64_t> expandedCompletionRewardPool(const DungeonClassDef& classDef,
                                                                     const RewardPoolLookup& lookup);

// A pick that favours the weapons the player is proficient with.
struct WeaponRewardPick {
  std::function<bool(std::int64_t itemId)> isWeapon;
  std::function<std::int64_t(const std::vector<std::int64_t>& weapons, Random& random)> pick;
};

class DungeonRewards {
 public:
  // At most one id: none from an empty pool, the only one of a single pool,
  // a weighted weapon when every id is a weapon and a pick is given, else a
  // uniform draw.
  [[nodiscard]] static std::vector<std::int64_t> rollItemChoices(const std::vector<std::int64_t>& pool,
                                                                 Random& random,
                                                                 const WeaponRewardPick* weapons = nullptr);
  // A chance of 1 or more always gives a gem; 0 or less, or no pool, never.
  [[nodiscard]] static std::optional<std::int64_t> rollBonusGem(const std::vector<std::int64_t>& pool, double chance,
                                                                Random& random);
};

}  // namespace quill::sim
