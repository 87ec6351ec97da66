/*
 * Builds the reward pool of a class and draws from it. The pool's order matters, because a uniform
 * draw picks by index: the same random source gives another item if ids move. Both rolls return
 * before touching the source when the outcome is already settled.
 */
#include "dungeon/dungeon_rewards.h"

#include <algorithm>

#include "dungeon/dungeon_class.h"
#include "sim/core/random.h"

namespace quill::sim {

std::vector<std::int64_t> expandedCompletionRewardPool(const DungeonClassDef& classDef,
                                                       const RewardPoolLookup& lookup) {
  std::vector<std::int64_t> out;
  const auto add = [&](std::int64_t id) {
    if (id >= 1 && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  // Without an isUnique callback no id counts as unique, so plain groups add all their valid ids
  // and unique groups add none.
  const auto unique = [&](std::int64_t id) { return lookup.isUnique && lookup.isUnique(id); };
  for (const std::int64_t id : classDef.completionRewardItemIds) add(id);
  if (lookup.itemsOfGroup) {
    for (const std::int64_t group : classDef.completionRewardGroups) {
      for (const std::int64_t id : lookup.itemsOfGroup(group)) {
        if (!unique(id)) add(id);
      }
    }
    for (const std::int64_t group : classDef.completionRewardUniqueGroups) {
      for (const std::int64_t id : lookup.itemsOfGroup(group)) {
        if (unique(id)) add(id);
      }
    }
  }
  return out;
}

std::vector<std::int64_t> DungeonRewards::rollItemChoices(const std::vector<std::int64_t>& pool, Random& random,
                                                          const WeaponRewardPick* weapons) {
  if (pool.empty()) return {};
  if (pool.size() == 1) return {pool.front()};
  // The weighted pick needs both callbacks and a pool of weapons only; a single other item sends
  // the whole pool to the uniform draw.
  if (weapons != nullptr && weapons->isWeapon && weapons->pick &&
      std::all_of(pool.begin(), pool.end(), weapons->isWeapon)) {
    return {weapons->pick(pool, random)};
  }
  return {pool[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(pool.size())))]};
}

std::optional<std::int64_t> DungeonRewards::rollBonusGem(const std::vector<std::int64_t>& pool, double chance,
                                                         Random& random) {
  // Written as a negation so that a NaN chance is refused too.
  if (pool.empty() || !(chance > 0)) return std::nullopt;
  // With chance 0.25 a roll of 0.24 wins and 0.25 misses. Only a win makes the second draw.
  if (random.nextDouble() >= chance) return std::nullopt;
  return pool[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(pool.size())))];
}

}  // namespace quill::sim
