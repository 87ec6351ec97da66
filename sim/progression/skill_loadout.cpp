/*
 * Derives loadouts from allocations and answers the questions that need more than a plain sum.
 * SkillTrees::loadout first tries the result cached on the allocation, then finds the class's tree
 * and lets buildLoadout add up the nodes. The finished loadout is shared and constant, so rules
 * that depend on hit points, level or distance take these as arguments and compute from the stored
 * sums.
 */
#include "sim/progression/skill_loadout.h"

#include <algorithm>
#include <cmath>

#include "sim/items/unique_weapon_ability.h"
#include "sim/progression/skill_tree.h"

namespace quill::sim {
namespace {

// These stats decide whether the tree-wide ability is made. Keep the list in step with the fields
// buildLoadout copies into it, or a stat missing here has no effect there when it is the only one
// set.
constexpr SkillStat kTreeWideStats[] = {
    SkillStat::damageDealtPercent,      SkillStat::spellDamagePercent, SkillStat::damageReductionPercent,
    SkillStat::healingReceivedPercent,  SkillStat::healingDonePercent, SkillStat::elementalResistancePercent,
    SkillStat::maxHpPercent,            SkillStat::maxManaPercent,     SkillStat::crowdControlReductionPercent,
};

double clamp01(double v) noexcept { return std::clamp(v, 0.0, 1.0); }

}  // namespace

const std::shared_ptr<const SkillLoadout>& SkillLoadout::empty() {
  static const std::shared_ptr<const SkillLoadout> none = std::make_shared<const SkillLoadout>();
  return none;
}

std::int64_t SkillLoadout::rounded(SkillStat stat) const noexcept {
  const double r = std::round(sum(stat));
  // The negated test also catches NaN, which becomes 0. The limits lie just inside the 64-bit
  // range, so the final cast is always defined.
  if (!(r > -9.0e18)) return r != r ? 0 : INT64_MIN;
  if (r > 9.0e18) return INT64_MAX;
  return static_cast<std::int64_t>(r);
}

std::int64_t SkillLoadout::passiveBonusHpForLevel(std::int64_t level) const noexcept {
  const double l = static_cast<double>(std::clamp<std::int64_t>(level, 1, 9999));
  // Rounding comes after the multiplication, so fractions per level add up: 2.5 per level at level
  // 5 gives 12.5, rounded to 13.
  return static_cast<std::int64_t>(std::round(passiveBonusHpPerLevel() * l));
}

double skillMissingHpBonusPercent(double hp, double maxHp, double maxBonus, double fullBonusAtHpRatio) noexcept {
  if (maxBonus <= 0 || maxHp <= 0 || hp >= maxHp) return 0.0;
  const double ratio = hp / maxHp;
  // Leaving here for low ratios also keeps the divisor below positive, as the ratio is under 1 by
  // now. With a bonus of 30 and the default 0.01, half health gives 30 * 0.5 / 0.99, about 15.2.
  if (ratio <= fullBonusAtHpRatio) return maxBonus;
  return maxBonus * clamp01((1.0 - ratio) / (1.0 - fullBonusAtHpRatio));
}

double SkillLoadout::missingHpLifeStealBonusPercent(double hp, double maxHp) const noexcept {
  const double most = sum(SkillStat::missingHpLifeStealMaxPercent);
  if (!(most > 0)) return 0.0;
  // A ratio of 0 makes the full bonus arrive only at zero hp, so 25 of 100 hp gives three quarters
  // of it.
  return skillMissingHpBonusPercent(hp, maxHp, most, 0.0);
}

double SkillLoadout::axeRageBonusPercent(double hp, double maxHp) const noexcept {
  const double most = sum(SkillStat::rageMaxPercent);
  if (!(most > 0)) return 0.0;
  return skillMissingHpBonusPercent(hp, maxHp, most);
}

double SkillLoadout::valorDamageReductionPercent(double hp, double maxHp) const noexcept {
  return skillMissingHpBonusPercent(hp, maxHp, valorMaxDamageReductionPercent());
}

double SkillLoadout::passiveDistanceDamageNegationPercent(double distanceTiles) const noexcept {
  const double most = sum(SkillStat::distanceDamageReductionMaxPercent);
  if (!(most > 0)) return 0.0;
  const double t = std::floor(distanceTiles);
  if (!(t > 0)) return 0.0;
  // With a maximum of 25, 2.9 tiles give 20 and 3 tiles give 25.
  return std::min(t * 10.0, most);
}

// Deriving loadouts.

std::shared_ptr<const SkillLoadout> SkillTrees::buildLoadout(const SkillTree& tree, const SkillPointMap& allocation) {
  SkillLoadout::Values values;
  values.fill(0.0);
  SkillLoadout::Abilities abilities;
  for (const auto& [id, points] : allocation) {
    if (points <= 0) continue;
    const SkillNode* node = tree.node(id);
    if (node == nullptr) continue;
    for (const auto& [stat, v] : node->perPoint) values[skillStatIndex(stat)] += node->valueAt(stat, points);
    for (const auto& rank : node->perRank) {
      const SkillStat stat = rank.first;
      // A stat named in both maps was summed whole above.
      const bool alsoPerPoint = std::any_of(node->perPoint.begin(), node->perPoint.end(),
                                            [&](const auto& pp) { return pp.first == stat; });
      if (!alsoPerPoint) values[skillStatIndex(stat)] += node->valueAt(stat, points);
    }
    // A keystone's ability is added once, however many points the node holds.
    if (node->ability) abilities.push_back(node->ability);
  }
  const bool treeWide = std::any_of(std::begin(kTreeWideStats), std::end(kTreeWideStats),
                                    [&](SkillStat s) { return values[skillStatIndex(s)] != 0.0; });
  if (treeWide) {
    auto a = std::make_shared<UniqueWeaponAbility>();
    a->element = "physical";
    a->label = "Skill tree";
    a->damageDealtPercent = values[skillStatIndex(SkillStat::damageDealtPercent)];
    // The ability stores damage received, so the sign flips: a reduction of 10 becomes -10.
    a->damageReceivedPercent = -values[skillStatIndex(SkillStat::damageReductionPercent)];
    a->spellDamagePercent = values[skillStatIndex(SkillStat::spellDamagePercent)];
    a->healingReceivedPercent = values[skillStatIndex(SkillStat::healingReceivedPercent)];
    a->healingDonePercent = values[skillStatIndex(SkillStat::healingDonePercent)];
    a->crowdControlReductionPercent = values[skillStatIndex(SkillStat::crowdControlReductionPercent)];
    a->elementalResistancePercent = values[skillStatIndex(SkillStat::elementalResistancePercent)];
    a->maxHpPercent = values[skillStatIndex(SkillStat::maxHpPercent)];
    a->maxManaPercent = values[skillStatIndex(SkillStat::maxManaPercent)];
    abilities.push_back(std::move(a));
  }
  return std::make_shared<const SkillLoadout>(values, std::move(abilities));
}

std::shared_ptr<const SkillLoadout> SkillTrees::loadout(std::optional<std::string_view> classId,
                                                        const SkillAllocation& allocation) {
  if (allocation.empty()) return SkillLoadout::empty();
  // Whether there was a class is compared apart from its id, because no class is stored as an
  // empty string too.
  if (allocation._loadout && allocation._loadoutVersion == allocation.version() &&
      allocation._loadoutHasClass == classId.has_value() &&
      (!classId || allocation._loadoutClassId == *classId)) {
    return allocation._loadout;
  }
  const SkillTree* tree = forClassId(classId);
  std::shared_ptr<const SkillLoadout> built = tree == nullptr ? SkillLoadout::empty()
                                                              : buildLoadout(*tree, allocation.points());
  // The cache is written through a const reference, so calls for the same allocation must not
  // overlap between threads. The empty result for a class without a tree is cached as well.
  allocation._loadout = built;
  allocation._loadoutVersion = allocation.version();
  allocation._loadoutHasClass = classId.has_value();
  allocation._loadoutClassId = classId ? std::string(*classId) : std::string();
  return built;
}

}  // namespace quill::sim
