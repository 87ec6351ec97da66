/*
 * Turns trained combat skills into a hunter class and a class into its training boost, defence
 * numbers and panel text. A class is earned in two stages: the most developed skill picks it, then
 * a lottery may replace it with a rarer one. Both stages draw from the caller's random source, so
 * the number and order of draws affect whatever is drawn from it later. The panel text depends
 * only on the numbers passed in.
 */
#include "sim/progression/hunter_class_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"

namespace quill::sim {
namespace {

// One trained skill as a candidate. development is the lifetime experience, whereas xp is only the
// part gained since the current level began. The fields are filled by position, so their order
// matters.
struct Ranked {
  std::int64_t development;
  std::int64_t level;
  CombatSkill skill;
  std::int64_t xp;
};

// The skills that can destine a class. Blood is absent, so training it never leads to a class
// here. The stable sort keeps this order between entries that tie on every sort key.
constexpr CombatSkill kRankedSkills[] = {CombatSkill::fire,     CombatSkill::ice,        CombatSkill::death,
                                         CombatSkill::earth,    CombatSkill::lightning,  CombatSkill::distance,
                                         CombatSkill::bareHanded, CombatSkill::dagger,   CombatSkill::sword,
                                         CombatSkill::axe,      CombatSkill::club};

// Bare-handed and club training both reach the default and give a brawler.
HunterClass classForSkill(CombatSkill skill) noexcept {
  switch (skill) {
    case CombatSkill::fire: return HunterClass::fireMage;
    case CombatSkill::ice: return HunterClass::iceMage;
    case CombatSkill::death: return HunterClass::deathMage;
    case CombatSkill::earth: return HunterClass::natureMage;
    case CombatSkill::lightning: return HunterClass::energyMage;
    case CombatSkill::distance: return HunterClass::archer;
    case CombatSkill::dagger: return HunterClass::stalker;
    case CombatSkill::sword: return HunterClass::swordsman;
    case CombatSkill::axe: return HunterClass::axeman;
    default: return HunterClass::brawler;
  }
}

std::string format(const char* spec, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, spec, x);
  return buf;
}

}  // namespace

// Club is left out for the brawler, although trainsProficiency accepts it; a caller that wants to
// know what trains faster should ask that method rather than read this list.
std::vector<CombatSkill> HunterClassRules::favoredSkills(HunterClass c) {
  switch (c) {
    case HunterClass::none: return {};
    case HunterClass::fireMage: return {CombatSkill::fire};
    case HunterClass::iceMage: return {CombatSkill::ice};
    case HunterClass::deathMage: return {CombatSkill::death};
    case HunterClass::natureMage: return {CombatSkill::earth};
    case HunterClass::energyMage: return {CombatSkill::lightning};
    case HunterClass::archer: return {CombatSkill::distance};
    case HunterClass::brawler: return {CombatSkill::bareHanded};
    case HunterClass::stalker: return {CombatSkill::dagger};
    case HunterClass::swordsman: return {CombatSkill::sword};
    case HunterClass::axeman: return {CombatSkill::axe};
    case HunterClass::necromancer: return {CombatSkill::death};
    case HunterClass::vampire:
      return {CombatSkill::blood, CombatSkill::bareHanded, CombatSkill::dagger,
              CombatSkill::sword, CombatSkill::axe,        CombatSkill::club};
  }
  return {};
}

bool HunterClassRules::trainsProficiency(HunterClass c, CombatSkill skill) {
  if (c == HunterClass::brawler && skill == CombatSkill::club) return true;
  const auto favored = favoredSkills(c);
  return std::find(favored.begin(), favored.end(), skill) != favored.end();
}

// The result is the multiplier itself, not a percentage, and 0 means no boost rather than no
// experience. boostedCombatXp turns that 0 into a factor of 1.
std::int64_t HunterClassRules::proficiencyBoostFor(HunterClass c, CombatSkill skill) {
  return c != HunterClass::none && trainsProficiency(c, skill) ? 25 : 0;
}

// Experience below 1 yields 0. For a swordsman, 4 sword experience becomes 4 * 25 = 100, while 4
// axe experience stays 4. The multiplication saturates, so a huge amount can't wrap around to a
// negative one.
std::int64_t HunterClassRules::boostedCombatXp(std::int64_t xp, HunterClass c, CombatSkill skill) noexcept {
  if (xp < 1) return 0;
  if (c == HunterClass::none) return xp;
  const std::int64_t boost = proficiencyBoostFor(c, skill);
  return saturatingMul(xp, boost == 0 ? 1 : boost);
}

// Only lifetime experience decides who takes part in the final draw; level and experience into the
// level merely order the tied entries. With fire 500, sword 500 and axe 300, the draw is between
// fire and sword: pick 0 gives a fire mage and pick 1 a swordsman. A character who trained none of
// the ranked skills becomes a brawler without a draw.
HunterClass HunterClassRules::destinedClass(const ElementProgression& progression, Random& random) {
  std::vector<Ranked> ranked;
  for (const CombatSkill s : kRankedSkills) {
    const std::int64_t xp = progression.xpOf(s);
    if (xp > 0) ranked.push_back({xp, progression.levelOf(s), s, progression.xpIntoLevelOf(s)});
  }
  if (ranked.empty()) return HunterClass::brawler;
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.development != b.development) return a.development > b.development;
    if (a.level != b.level) return a.level > b.level;
    return a.xp > b.xp;
  });
  std::vector<CombatSkill> top;
  // The sort put the largest development in front, so comparing with the first entry collects the
  // ties. The list holds at least that entry, which keeps the upper clamp bound at 0 or more.
  for (const Ranked& r : ranked) {
    if (r.development == ranked.front().development) top.push_back(r.skill);
  }
  // nextInt is called even when a single skill leads. Skipping the call in that case would shift
  // the later draws of the same source.
  const std::int64_t pick = std::clamp<std::int64_t>(random.nextInt(static_cast<std::int64_t>(top.size())), 0,
                                                     static_cast<std::int64_t>(top.size()) - 1);
  return classForSkill(top[static_cast<std::size_t>(pick)]);
}

// The vampire chance comes first and applies to whatever class is passed in. With uniform draws
// from 0 to 1, a death mage ends as a vampire in 2% of cases, a necromancer in 49% (half of the
// remaining 98%) and stays a death mage in 49%. The second draw happens only for a death mage who
// missed the first, so other classes use one draw.
HunterClass HunterClassRules::applySpecializationLottery(HunterClass c, Random& random) {
  if (random.nextDouble() < 0.02) return HunterClass::vampire;
  if (c == HunterClass::deathMage && random.nextDouble() < 0.5) return HunterClass::necromancer;
  return c;
}

HunterClass HunterClassRules::resolveFromProgression(const ElementProgression& progression, Random& random) {
  return applySpecializationLottery(destinedClass(progression, random), random);
}

// An id that names no class counts as having none, so it earns a new one. The level check comes
// before any draw. A brawler is checked again on each call and moves without the lottery, so it
// can't become a vampire or necromancer this way.
std::optional<HunterClass> HunterClassRules::identityChange(std::optional<std::string_view> currentClassId,
                                                            std::int64_t level, const ElementProgression& progression,
                                                            Random& random) {
  if (level < 3) return std::nullopt;
  const HunterClass current = hunterClassFromId(currentClassId);
  if (current == HunterClass::none) return resolveFromProgression(progression, random);
  if (current == HunterClass::brawler) {
    const HunterClass destined = destinedClass(progression, random);
    if (destined != HunterClass::brawler) return destined;
  }
  return std::nullopt;
}

HunterClassRules::IncomingDefense HunterClassRules::incomingDefense(double hp, std::optional<std::string_view> classId,
                                                                    double maxHp, const SkillAllocation& allocation,
                                                                    double attackerDistanceTiles,
                                                                    double physicalResistancePercent) {
  // The canonical text is held in a local because the view handed to the loadout points into it.
  const auto canonical = hunterClassCanonicalIdOrNull(classId);
  const auto loadout = SkillTrees::loadout(canonical ? std::optional<std::string_view>(*canonical) : std::nullopt,
                                           allocation);
  // Negative physical resistance is raised to 0, so it can't turn into extra damage through this
  // result. The values follow the field order of IncomingDefense.
  return {loadout->valorDamageReductionPercent(hp, maxHp), std::max(physicalResistancePercent, 0.0),
          loadout->passiveDistanceDamageNegationPercent(attackerDistanceTiles)};
}

// Whole values lose the decimals, others keep one: 12 gives "12" and 12.5 gives "12.5".
std::string HunterPassiveDisplay::p(double x) {
  if (x == std::trunc(x)) return format("%.0f", x);
  return format("%.1f", x);
}

// Up to four decimals without trailing zeros: 0.25 goes from "0.2500" to "0.25", and 10 from
// "10.0000" through "10." to "10". The dot check keeps the loop from eating zeros of a text
// without a fraction.
std::string HunterPassiveDisplay::r(double x) {
  std::string s = format("%.4f", x);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Used for seconds. A value within 0.05 of a whole number is shown as that number: 1.96 gives "2",
// while 2.67 gives "2.7".
std::string HunterPassiveDisplay::i(double x) {
  const double whole = std::round(x);
  if (std::fabs(x - whole) <= 0.05) return format("%.0f", whole);
  return format("%.1f", x);
}

// Lines come out in a fixed order, and a number that has no effect leaves its line out.
std::vector<std::string> HunterPassiveDisplay::lines(const HunterPassiveNumbers& n) {
  // How many times faster than normal the regeneration ticks. An unset frequency of 0 counts as 1,
  // and the speed percentage multiplies on top: frequency 2 with 50% speed gives 3. The result is
  // above 0 for ordinary numbers, so it can serve as a divisor.
  const auto tickFactor = [](double frequency, double speedPercent) {
    double t = frequency <= 0 ? 1.0 : frequency;
    if (speedPercent > 0) t *= 1.0 + speedPercent / 100.0;
    return t <= 0 ? 1.0 : t;
  };
  const double tH = tickFactor(n.healthRegenFrequencyMultiplier, n.healthRegenSpeedPercent);
  const double tM = tickFactor(n.manaRegenFrequencyMultiplier, n.manaRegenSpeedPercent);
  // The base interval is 4 seconds. A factor of 3 gives 4 / 3, shown as "1.3".
  const std::string everyH = i(4.0 / tH);
  const std::string everyM = i(4.0 / tM);
  std::vector<std::string> out;
  if (n.negateChancePercent > 0) out.push_back(p(n.negateChancePercent) + "% chance to fully negate incoming hits");
  if (n.distanceNegationPercent > 0) {
    out.push_back("Up to " + p(n.distanceNegationPercent) + "% damage reduction vs distant attackers (" + p(10) +
                  "% per sqm)");
  }
  if (n.thornsPercent > 0) out.push_back(p(n.thornsPercent) + "% thorns \u2014 reflect damage to attackers");
  if (n.valorPerMissingPercent > 0) {
    out.push_back("Valor: +" + r(n.valorPerMissingPercent) + "% damage reduction per 1% HP missing (up to +" +
                  p(n.valorMaxPercent) + "%)");
  }
  if (n.bonusHpPerLevel > 0) out.push_back("+" + r(n.bonusHpPerLevel) + " HP per level");
  if (n.healthRegenPercentPerTick > 0) out.push_back("+" + p(n.healthRegenPercentPerTick) + "% HP every " + everyH + " s");
  // Compared with 1.99 rather than 2, so a multiplier that falls just short through rounding still
  // counts as double. The interval shown already includes the speed percentage as well.
  if (n.healthRegenFrequencyMultiplier >= 1.99) {
    out.push_back("Health regenerates twice as often (every " + everyH + " s)");
  }
  if (n.healthRegenSpeedPercent > 0) {
    out.push_back("Health regenerates " + r(n.healthRegenSpeedPercent) + "% faster from rites (every " + everyH + " s)");
  }
  if (n.manaRegenPercentPerTick > 0) out.push_back("+" + p(n.manaRegenPercentPerTick) + "% mana every " + everyM + " s");
  if (n.manaRegenFrequencyMultiplier >= 1.99) {
    out.push_back("Mana regenerates twice as often (every " + everyM + " s)");
  } else if (n.manaRegenFrequencyMultiplier >= 1.49) {
    // Reached only below the double-rate threshold, so the two frequency lines never appear
    // together.
    out.push_back("Mana regenerates 50% more often (every " + everyM + " s)");
  }
  if (n.manaRegenSpeedPercent > 0) {
    out.push_back("Mana regenerates " + r(n.manaRegenSpeedPercent) + "% faster from rites (every " + everyM + " s)");
  }
  if (n.movementSpeedPercent > 0) out.push_back(p(n.movementSpeedPercent) + "% movement speed");
  if (n.attackSpeedPercent > 0) out.push_back(p(n.attackSpeedPercent) + "% attack speed");
  if (n.spellCooldownReductionPercent > 0) out.push_back(p(n.spellCooldownReductionPercent) + "% spell cooldown reduction");
  if (n.stunReductionPercent > 0) out.push_back(p(n.stunReductionPercent) + "% stun duration reduction");
  if (n.manaFromDamagePercent > 0) out.push_back(p(n.manaFromDamagePercent) + "% of damage dealt restores mana");
  // A multiplier of 1 changes nothing and 0 is the unset default, so the line needs more than 1.
  if (n.manaLeechMultiplier > 1) out.push_back("Mana leech from items, rites and shards x" + p(n.manaLeechMultiplier));
  if (n.damagePaidFromManaPercent > 0) {
    out.push_back(p(n.damagePaidFromManaPercent) + "% of incoming damage paid from mana first");
  }
  if (n.lifeStealPercent > 0) out.push_back(p(n.lifeStealPercent) + "% life steal on damage dealt");
  if (n.lifeStealPerMissingPercent > 0) out.push_back(r(n.lifeStealPerMissingPercent) + "% life steal per 1% HP missing");
  if (n.rageMaxPercent > 0) out.push_back("RAGE: Missing HP: up to +" + p(n.rageMaxPercent) + "% damage and attack speed at 1% HP");
  if (n.lastStandHealMaxPercent > 0) {
    out.push_back("Missing HP: up to +" + p(n.lastStandHealMaxPercent) + "% healing received at 1% HP");
  }
  return out;
}

}  // namespace quill::sim
