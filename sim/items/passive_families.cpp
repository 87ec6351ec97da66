/*
 * Turns the raw fields of an ability into one number per family and combines those numbers over a
 * list of abilities. Here signedStrength holds the formulas, strength cuts its result at 0, and
 * the combining methods and familiesOf build on those two. The texts and rite categories come from
 * familiesOf and cap in turn, so a changed formula can also change which notes and category an
 * ability gets. Nothing is kept between calls.
 */
#include "sim/items/passive_families.h"

#include <cmath>

namespace quill::sim {
namespace {

// Infinity lets a family without a limit take the same summing path as a capped one, since no sum
// is above it. It has to stand before kRows, whose expansion of the family list names it.
constexpr double kUncapped = std::numeric_limits<double>::infinity();

struct FamilyRow {
  std::string_view label;
  double cap;  // 0: exclusive
};

// Expanded from the same list as the enum, so a row's position equals its enumerator's value.
constexpr std::array<FamilyRow, kPassiveFamilyCount> kRows = {{
#define QUILL_ROW(value, label, cap) {label, cap},
    QUILL_PASSIVE_FAMILIES(QUILL_ROW)
#undef QUILL_ROW
}};

// The family must be a listed enumerator, because its value is the index as it stands.
const FamilyRow& row(PassiveFamily f) {
  return kRows[static_cast<std::size_t>(f)];
}

// Spreads an effect over the hits it takes to trigger: a 2 second stun every 4 hits (0.5) ranks
// above 3 seconds every 10 hits (0.3). A period of 0 or less gives 0 instead of a division by
// zero.
double per(double amount, double period) {
  return period > 0 ? amount / period : 0;
}

}  // namespace

std::string_view PassiveFamilies::label(PassiveFamily family) noexcept {
  return row(family).label;
}

std::optional<double> PassiveFamilies::cap(PassiveFamily family) noexcept {
  const double c = row(family).cap;
  if (c == 0) return std::nullopt;
  return c;
}

// The scale differs from family to family: some results are plain percentages, others are products
// or offsets that serve only for ranking. Compare strengths within one family, not across
// families.
double PassiveFamilies::signedStrength(const UniqueWeaponAbility& a, PassiveFamily f) noexcept {
  using P = PassiveFamily;
  switch (f) {
    case P::attackSpeed:
      return a.attackSpeedPercent;
    case P::lifeSteal:
      return a.lifeStealPercent;
    case P::damageDealt:
      return a.damageDealtPercent;
    case P::damageReduction:
      // The field holds damage taken, so -15 becomes a strength of 15, while +20 becomes -20 and
      // acts as a penalty in inForce.
      return -a.damageReceivedPercent;
    case P::spellDamage:
      return a.spellDamagePercent;
    case P::cooldownReduction:
      return a.cooldownReductionPercent;
    case P::healingReceived:
      return a.healingReceivedPercent;
    case P::healingDone:
      return a.healingDonePercent;
    case P::thorns:
      return a.thornsPercent;
    case P::manaDrain:
      return a.manaDrainPercent;
    case P::crowdControlReduction:
      return a.crowdControlReductionPercent;
    case P::movementSpeed:
      return a.movementSpeedPercent;
    case P::groundSlamDamage:
      return a.groundSlamBonusDamagePercent;
    case P::bleed:
      return a.damageBleedPercent;
    case P::elementalResistance:
      return a.elementalResistancePercent;
    case P::maxHp:
      return a.maxHpPercent;
    case P::maxMana:
      return a.maxManaPercent;
    case P::hpRegenSpeed:
      return a.hpRegenSpeedPercent;
    case P::manaRegenSpeed:
      return a.manaRegenSpeedPercent;
    case P::regenCut:
      return a.regenCutSeconds > 0 ? a.regenCutPercent : 0;
    case P::momentum:
      return a.momentumDamagePercentPerStack;
    case P::voidMark:
      if (!(a.voidMarkDetonationPercent > 0)) return 0;
      // Percent per mark needed, with fewer than 1 hit read as 5, the same fallback
      // voidMarkMarksForActor uses: 100 percent at 0 hits gives 20.
      return a.voidMarkDetonationPercent / (a.voidMarkEveryHits < 1 ? 5.0 : a.voidMarkEveryHits);
    case P::cleave:
      return a.cleaveDamagePercent;
    case P::overcharge:
      if (!(a.wandShotDamagePercent > 0) && !(a.wandChainTargets > 0)) return 0;
      // The added 100 and 1 let either bonus rank alone: 50 percent with no chain gives 150, no
      // percent with 1 chain target gives 200. Without the check above, an ability with neither
      // would score 100 and count as having the family.
      return (a.wandShotDamagePercent + 100) * (a.wandChainTargets + 1);
    case P::kindle:
      return per(a.kindleBurnPercent, a.kindleEveryHits);
    case P::deadeye:
      return a.deadeyeDamagePercent;
    case P::echo:
      return a.echoChancePercent * a.echoDamagePercent;
    case P::lastStand:
      return a.lastStandHealPercent + a.lastStandDamageReductionPercent;
    case P::rebirth:
      // Subtracting from a large base makes the shorter cooldown stronger, with one percent of
      // healing weighing as much as one second: 300 seconds with 30 percent gives 999730, 240
      // seconds with 20 percent gives 999780.
      return a.rebirthCooldownSeconds > 0 ? 1'000'000 - a.rebirthCooldownSeconds + a.rebirthHealPercent : 0;
    case P::packLeader:
      return a.summonPowerPercent;
    case P::summonKillHeal:
      return a.summonKillHealPercent;
    case P::sharedFate:
      return a.sharedFateRedirectPercent;
    case P::staticCharge:
      return a.staticChainTargets * a.staticDamagePercent;
    case P::execute:
      return a.executeDamagePercent;
    case P::killHeal:
      return a.killHealPercent;
    case P::shockwave:
      return per(a.shockwaveStunSeconds, a.shockwaveEveryHits);
    case P::ricochet:
      return a.ricochetTargets * a.ricochetDamagePercent;
    case P::frostbite:
      return per(a.frostbiteFreezeSeconds, a.frostbiteEveryHits);
    case P::thunderclap:
      return per(a.thunderclapDamagePercent * (a.thunderclapChainTargets + 1), a.thunderclapEveryHits);
    case P::leechSigilDrain:
      return a.leechSigilDrainPercent;
    case P::leechSigilShield:
      return a.leechSigilShieldPercent;
    case P::wither:
      return a.witherSeconds > 0 ? a.witherPercent : 0;
    case P::duelist:
      return a.duelistDamagePercent;
    case P::manaBurn:
      return a.manaBurnPercent;
    case P::spellMirror:
      return a.spellMirrorPercent;
    case P::soulbind:
      return a.soulbind ? 1 : 0;
    case P::unbreakable:
      return a.unbreakableSeconds;
    case P::vengeance:
      return a.vengeancePercent;
    case P::might:
      return a.mightPercent;
    case P::conduit:
      return a.conduitPercent;
    case P::ward:
      return a.wardRefillSeconds > 0 ? a.wardPercent : 0;
    case P::well:
      return a.manaRegenPercentPerTick;
    case P::deathWard:
      // A lower level limit is the stronger ward: 3 gives 997, 5 gives 995.
      return a.deathWardMaxLevels >= 1 ? 1000 - a.deathWardMaxLevels : 0;
    case P::soulAnchor:
      return a.soulAnchorPercent;
    case P::bulwark:
      return a.bulwarkCooldownSeconds > 0 ? a.bulwarkShieldPercent : 0;
    case P::block:
      return a.blockEveryHits >= 1 ? 100.0 / a.blockEveryHits : 0;
    case P::manaGuard:
      return a.manaGuardPercent;
    case P::manaRebound:
      return a.manaReboundCooldownSeconds > 0 ? a.manaReboundPercent : 0;
    case P::colossus:
      return a.colossusCapPercent > 0 ? a.colossusPercentPer1000Hp : 0;
    case P::tempering:
      return a.temperingMaxStacks >= 1 ? a.temperingPercentPerStack : 0;
  }
  // The switch names each family and has no default, so a compiler that warns about unhandled
  // enumerators can point at a newly listed one.
  return 0;
}

double PassiveFamilies::strength(const UniqueWeaponAbility& ability, PassiveFamily family) noexcept {
  const double s = signedStrength(ability, family);
  return s > 0 ? s : 0;  // NaN compares false
}

// Life steal of 30 and 35 sums to 65 and is cut to 50; a third ability with -10 brings the result
// to 40. For an exclusive family, 4 and 6 give 6. The result can be below 0 when penalties
// outweigh the rest.
double PassiveFamilies::inForce(const AbilityList& abilities, PassiveFamily family) noexcept {
  const std::optional<double> limit = cap(family);
  double positive = 0;
  double negative = 0;
  for (const auto& a : abilities) {
    if (!a) continue;
    const double s = strength(*a, family);
    if (limit) {
      positive += s;
    } else if (s > positive) {
      positive = s;
    }
    const double signedValue = signedStrength(*a, family);
    if (signedValue < 0) negative += signedValue;
  }
  // The cut comes before the penalties are added, so surplus above the cap can't absorb them.
  if (limit && positive > *limit) positive = *limit;
  return positive + negative;
}

double PassiveFamilies::strongest(const AbilityList& abilities, PassiveFamily family) noexcept {
  const UniqueWeaponAbility* best = strongestAbility(abilities, family);
  return best == nullptr ? 0 : strength(*best, family);
}

const UniqueWeaponAbility* PassiveFamilies::strongestAbility(const AbilityList& abilities,
                                                             PassiveFamily family) noexcept {
  const UniqueWeaponAbility* best = nullptr;
  double bestStrength = 0;
  for (const auto& a : abilities) {
    if (!a) continue;
    const double s = strength(*a, family);
    // The strict comparison keeps the earlier ability on a tie and leaves the result null when no
    // strength is above 0.
    if (s > bestStrength) {
      best = a.get();
      bestStrength = s;
    }
  }
  return best;
}

// The result follows the order of the family list, which RiteCategories::ofAbility relies on.
std::vector<PassiveFamily> PassiveFamilies::familiesOf(const UniqueWeaponAbility& ability) {
  std::vector<PassiveFamily> out;
  for (std::size_t i = 0; i < kPassiveFamilyCount; ++i) {
    const auto f = static_cast<PassiveFamily>(i);
    if (strength(ability, f) > 0) out.push_back(f);
  }
  return out;
}

bool PassiveFamilies::isExclusive(const UniqueWeaponAbility& ability) {
  const auto families = familiesOf(ability);
  // Without this an ability with no family would pass the loop and be tagged as exclusive.
  if (families.empty()) return false;
  for (const PassiveFamily f : families) {
    if (cap(f)) return false;
  }
  return true;
}

std::string PassiveFamilies::tagged(const std::string& text, const UniqueWeaponAbility& ability) {
  return isExclusive(ability) ? text + " (exclusive)" : text;
}

std::optional<std::string> PassiveFamilies::stackingNote(const UniqueWeaponAbility& ability) {
  std::vector<std::string_view> labels;
  for (const PassiveFamily f : familiesOf(ability)) {
    // Only exclusive families are named, even for a mixed ability: life steal with cleave gets a
    // note about Cleave but no tag from tagged.
    if (!cap(f)) labels.push_back(label(f));
  }
  if (labels.empty()) return std::nullopt;
  if (labels.size() == 1) return "Does not stack: only the strongest equipped " + std::string(labels[0]) + " counts";
  std::string joined;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += labels[i];
  }
  return "Do not stack: " + joined + " (only the strongest equipped of each counts)";
}

std::optional<std::string> PassiveFamilies::requirementNote(const UniqueWeaponAbility& ability) {
  if (strength(ability, PassiveFamily::cleave) > 0) return std::string("Cleave works with melee weapons only");
  return std::nullopt;
}

RiteCategory RiteCategories::ofFamily(PassiveFamily f) noexcept {
  using P = PassiveFamily;
  switch (f) {
    case P::damageReduction:
    case P::thorns:
    case P::crowdControlReduction:
    case P::elementalResistance:
    case P::maxHp:
    case P::lastStand:
    case P::rebirth:
    case P::sharedFate:
    case P::leechSigilDrain:
    case P::leechSigilShield:
    case P::spellMirror:
    case P::unbreakable:
    case P::ward:
    case P::bulwark:
    case P::block:
    case P::manaGuard:
    case P::manaRebound:
    case P::colossus:
    case P::tempering:
      return RiteCategory::defensive;
    case P::cooldownReduction:
    case P::healingReceived:
    case P::healingDone:
    case P::manaDrain:
    case P::movementSpeed:
    case P::maxMana:
    case P::hpRegenSpeed:
    case P::manaRegenSpeed:
    case P::packLeader:
    case P::summonKillHeal:
    case P::killHeal:
    case P::soulbind:
    case P::well:
    case P::deathWard:
    case P::soulAnchor:
      return RiteCategory::utility;
    // Damage, life steal, bleed and the rest land here, and so does a newly listed family until it
    // gets a case of its own.
    default:
      return RiteCategory::offensive;
  }
}

std::optional<RiteCategory> RiteCategories::ofAbility(const UniqueWeaponAbility& ability) {
  const auto families = PassiveFamilies::familiesOf(ability);
  if (families.empty()) return std::nullopt;
  // The first family in list order decides for the whole ability: life steal with thorns is
  // offensive, because life steal is listed earlier.
  return ofFamily(families.front());
}

std::string_view RiteCategories::label(RiteCategory c) noexcept {
  switch (c) {
    case RiteCategory::offensive:
      return "Offensive";
    case RiteCategory::defensive:
      return "Defensive";
    case RiteCategory::utility:
      return "Utility";
  }
  return "";
}

std::string_view RiteCategories::gear(RiteCategory c) noexcept {
  switch (c) {
    case RiteCategory::offensive:
      return "weapons";
    case RiteCategory::defensive:
      return "armor, helmets, trousers and boots";
    case RiteCategory::utility:
      return "rings and necklaces";
  }
  return "";
}

}  // namespace quill::sim
