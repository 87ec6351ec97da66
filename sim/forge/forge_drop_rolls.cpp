/*
 * Rolls which recipe items a kill drops. rollKill runs the separate rolls in a fixed order: base
 * recipe, boss rites, scaling rite, then the monster rite open to every kill with a positive
 * creature group. Each roll first draws against a chance and then draws one candidate that the
 * excluded set does not already cover. All of them share one random stream, so changing their
 * order, or whether a draw is taken, changes every later result from the same seed.
 */
#include "sim/forge/forge_drop_rolls.h"

#include <algorithm>

#include "sim/core/random.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/item_class_lookups.h"
#include "sim/map/floor_ids.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
namespace {

// Indexed by the group itself, 0 to 11, while kBaseChance begins at group 1 and is read at g - 1.
// Whoever reads them must bound the index first.
constexpr double kGroupWeights[] = {1, 1, 10, 8, 7, 6, 4, 3, 2, 1, 1, 1};
constexpr double kBaseChance[] = {0.5, 0.45, 0.4, 0.32, 0.3, 0.26, 0.21, 0.18, 0.175, 0.16, 0.15};

// The known-recipe rule with the excluded set standing in for the codex.
bool isNew(const ForgeDropRolls::Excluded& excluded, std::int64_t recipeId) {
  return !ForgeCrafting::knowsRecipe(excluded, recipeId);
}

// An empty list takes no draw, so how far the random stream moves depends on what is already
// excluded.
std::optional<std::int64_t> pick(const std::vector<std::int64_t>& candidates, Random& random) {
  if (candidates.empty()) return std::nullopt;
  return candidates[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(candidates.size())))];
}

std::vector<std::int64_t> riteCandidates(std::int64_t group, const ForgeDropRolls::Excluded& excluded,
                                         const Land& land) {
  std::vector<std::int64_t> out;
  for (const std::int64_t g : ForgeDropRolls::passiveRecipeGroupsForBoss(group)) {
    for (const std::int64_t id : ForgeCrafting::ritesDroppedIn(land, g)) {
      // Scaling rites are left out because rollScalingRite has its own chance and pool for them.
      if (isNew(excluded, id) && !ForgeCrafting::isScalingRite(id)) out.push_back(id);
    }
  }
  return out;
}

bool catalogHasRiteGroup(std::int64_t group) {
  return !ForgeCrafting::passiveRecipesForGroup(group).empty();
}

}  // namespace

// A recipe item lying unlearned in the bag is excluded just like a learned one, so a second copy
// does not drop.
ForgeDropRolls::Excluded ForgeDropRolls::excludedRecipes(const std::set<std::int64_t>& codex,
                                                         const std::vector<HeadlessInventoryEntry>& bag) {
  Excluded out = codex;
  for (const HeadlessInventoryEntry& e : bag) {
    if (ForgeCrafting::isRecipeItem(e.itemClassId)) out.insert(e.itemClassId);
  }
  return out;
}

double ForgeDropRolls::baseRecipeChance(std::int64_t g) noexcept {
  if (g < 1) return 0;
  // Groups above 11 keep the last chance, 0.15.
  return kBaseChance[std::min<std::int64_t>(g, 11) - 1];
}

double ForgeDropRolls::passiveRecipeChance(std::int64_t g, bool champion) noexcept {
  if (g >= 10) {
    if (champion) return 0.04;
    return g == 10 ? 0.1 : 0.08;
  }
  const std::int64_t c = std::clamp<std::int64_t>(g, 1, 9);
  // The product passes 1 for groups 1 to 7, which the cap turns into a certain roll. Group 8 gives
  // 2 * 12 * 2 / 100 = 0.48 and group 9 gives 0.12. Champion has no effect below group 10.
  return std::min(1.0, kGroupWeights[c] * 12.0 * static_cast<double>(10 - c) / 100.0);
}

// The flags are tried from the strongest down and do not add up: a named boss that is also a
// champion in group 11 has 0.24.
double ForgeDropRolls::scalingRiteChance(std::int64_t g, bool champion, bool namedBoss, bool sigilBoss) noexcept {
  if (g < 10) return 0;
  const bool high = g >= 11;
  if (namedBoss) return high ? 0.24 : 0.2;
  if (sigilBoss) return high ? 0.16 : 0.12;
  if (champion) return high ? 0.03 : 0.02;
  return high ? 0.06 : 0.04;
}

double ForgeDropRolls::monsterRiteChanceForGroup(std::int64_t g) noexcept {
  if (g < 0 || g > 11) return 1.0 / 600.0;
  return kGroupWeights[g] / 600.0;
}

double ForgeDropRolls::monsterRiteChanceScaled(double percent, double multiplier, std::int64_t g) noexcept {
  const double base = monsterRiteChanceForGroup(g);
  if (base <= 0) return 0;
  // A multiplier of 0 or less counts as 1 instead of switching the drop off. For group 2, a
  // multiplier of 2 and 50 percent give 10 / 600 * 2 * 1.5 = 0.05. The lower clamp at -99 always
  // leaves a hundredth of the chance.
  double chance = base * (multiplier <= 0 ? 1.0 : multiplier);
  if (percent != 0) chance = chance * (std::clamp(percent, -99.0, 10000.0) + 100.0) / 100.0;
  return std::min(1.0, chance);
}

// Maps a creature's group to the groups its rites come from. Group 1 borrows from group 2, and
// groups 9 and 11 also reach one group down. riteCandidates uses this for ordinary monsters too,
// not just for bosses.
std::vector<std::int64_t> ForgeDropRolls::passiveRecipeGroupsForBoss(std::int64_t g) {
  if (g <= 1) return {2};
  if (g <= 8) return {g};
  if (g == 9) return catalogHasRiteGroup(9) ? std::vector<std::int64_t>{8, 9} : std::vector<std::int64_t>{8};
  if (g == 10) return {10};
  return catalogHasRiteGroup(10) ? std::vector<std::int64_t>{10, 11} : std::vector<std::int64_t>{11};
}

std::vector<std::int64_t> ForgeDropRolls::baseRecipesForGroup(std::int64_t gearGroup) {
  std::vector<std::int64_t> out;
  for (const ForgeCraftClass& c : ForgeCraftClass::values()) {
    if (const auto id = ForgeCrafting::baseRecipeId(c.key, gearGroup)) out.push_back(*id);
  }
  return out;
}

std::vector<std::int64_t> ForgeDropRolls::scalingRitesForGroup(std::int64_t recipeGroup) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : ForgeCrafting::passiveRecipesForGroup(recipeGroup)) {
    if (ForgeCrafting::isScalingRite(id)) out.push_back(id);
  }
  return out;
}

std::optional<std::int64_t> ForgeDropRolls::rollBaseRecipe(bool boss, const Excluded& excluded, std::int64_t g,
                                                           Random& random) {
  if (g <= 0 || g > 11) return std::nullopt;
  // A boss always passes, but its draw is still taken so the stream stays in step.
  if (random.nextDouble() >= (boss ? 1.0 : baseRecipeChance(g))) return std::nullopt;
  // The chance above goes by the creature's group, but recipes are filed by gear group, so g is
  // converted before the lookup.
  const std::int64_t gear = GearTiers::groupForProgressionGroup(g);
  std::vector<std::int64_t> candidates;
  for (const std::int64_t id : baseRecipesForGroup(gear)) {
    const ForgeCraftClass* c = ForgeCrafting::craftClassOfRecipe(id);
    // Base recipes are compared by craft class and gear group, not by recipe id as isNew does for
    // rites.
    if (c != nullptr && !ForgeCrafting::knowsBasePattern(excluded, c->key, gear)) candidates.push_back(id);
  }
  return pick(candidates, random);
}

std::optional<std::int64_t> ForgeDropRolls::rollPassiveRecipe(std::int64_t g, bool champion, const Excluded& excluded,
                                                              const Land& land, Random& random) {
  if (g <= 0) return std::nullopt;
  // This draw is spent even when no rite is left to drop; only the second draw, inside pick,
  // depends on the candidates.
  if (random.nextDouble() >= passiveRecipeChance(g, champion)) return std::nullopt;
  return pick(riteCandidates(g, excluded, land), random);
}

std::vector<std::int64_t> ForgeDropRolls::rollSigilBossRites(const Excluded& excluded, const Land& land, Random& random,
                                                             const std::vector<std::int64_t>& riteGroups) {
  // The set drops repeated groups and sorts the rest, so each group is rolled once, in ascending
  // order, whatever order the caller lists them in.
  std::set<std::int64_t> groups;
  for (const std::int64_t g : riteGroups) {
    if (g > 0) groups.insert(g);
  }
  std::vector<std::int64_t> picked;
  for (const std::int64_t g : groups) {
    std::vector<std::int64_t> rites;
    for (const std::int64_t id : ForgeCrafting::ritesDroppedIn(land, g)) {
      if (!ForgeCrafting::isScalingRite(id)) rites.push_back(id);
    }
    // A group without rites in this land costs no draw.
    if (rites.empty()) continue;
    // Twice the ordinary chance: 0.96 for group 8 and 0.24 for group 9. Excluded rites are
    // filtered out only afterwards, so a group whose rites are all known still costs this draw.
    if (random.nextDouble() >= std::min(1.0, 2.0 * passiveRecipeChance(g))) continue;
    std::vector<std::int64_t> pool;
    for (const std::int64_t id : rites) {
      // Checking picked as well keeps a rite that is listed under two groups from dropping twice.
      if (isNew(excluded, id) && std::find(picked.begin(), picked.end(), id) == picked.end()) pool.push_back(id);
    }
    if (const auto id = pick(pool, random)) picked.push_back(*id);
  }
  return picked;
}

std::optional<std::int64_t> ForgeDropRolls::rollScalingRite(std::int64_t g, bool champion, const Excluded& excluded,
                                                            const Land& land, bool namedBoss, Random& random,
                                                            bool sigilBoss) {
  const double chance = scalingRiteChance(g, champion, namedBoss, sigilBoss);
  // Groups below 10 leave here without a draw.
  if (chance <= 0) return std::nullopt;
  if (random.nextDouble() >= chance) return std::nullopt;
  std::vector<std::int64_t> candidates;
  // Every group above 10 shares the rites of group 11. That list spans all lands, so the land is
  // matched here.
  for (const std::int64_t id : scalingRitesForGroup(g == 10 ? 10 : 11)) {
    if (ForgeCrafting::riteLand(id) == land && isNew(excluded, id)) candidates.push_back(id);
  }
  return pick(candidates, random);
}

std::optional<std::int64_t> ForgeDropRolls::rollMonsterRite(double percent, double multiplier, const Excluded& excluded,
                                                            const Land& land, std::int64_t g, Random& random) {
  if (g <= 0) return std::nullopt;
  if (random.nextDouble() >= monsterRiteChanceScaled(percent, multiplier, g)) return std::nullopt;
  return pick(riteCandidates(g, excluded, land), random);
}

std::vector<std::int64_t> ForgeDropRolls::rollKill(const ForgeKillFacts& kill, const Excluded& excluded,
                                                   const Land& land, const ForgeDropRates& rates, Random& random) {
  std::vector<std::int64_t> drops;
  if (kill.creatureGroup <= 0) return drops;
  if (const auto id = rollBaseRecipe(kill.boss, excluded, kill.creatureGroup, random)) drops.push_back(*id);
  // A boss with rite groups rolls once for each of them in place of the single passive roll, and
  // its scaling rite chance changes as well.
  const bool sigilBoss = kill.boss && !kill.riteGroups.empty();
  if (sigilBoss) {
    for (const std::int64_t id : rollSigilBossRites(excluded, land, random, kill.riteGroups)) drops.push_back(id);
  } else if (kill.boss) {
    if (const auto id = rollPassiveRecipe(kill.creatureGroup, kill.champion, excluded, land, random)) {
      drops.push_back(*id);
    }
  }
  if (kill.boss) {
    if (const auto id =
            rollScalingRite(kill.creatureGroup, kill.champion, excluded, land, kill.namedBoss, random, sigilBoss)) {
      drops.push_back(*id);
    }
  }
  // The monster rite draws from the same kind of pool as the boss rites, so this kill's drops must
  // be excluded first or one rite could fall twice. The scaling roll needs no such step, as its
  // pool and the boss rite pools never overlap.
  Excluded extended = excluded;
  extended.insert(drops.begin(), drops.end());
  if (const auto id = rollMonsterRite(rates.percent, rates.multiplier, extended, land, kill.creatureGroup, random)) {
    drops.push_back(*id);
  }
  return drops;
}

}  // namespace quill::sim
