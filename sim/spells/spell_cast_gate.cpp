/*
 * Decides whether a cast is allowed, prices it, and keeps the cooldowns that later casts run into.
 * validate only reads; its caller passes the returned cost to applyPayment, which takes the mana
 * and, unless the cooldown starts late, calls startCooldowns. That raises the timers _isOnCooldown
 * tests at the next validate: one per spell id and one shared by the offensive spells. The price
 * comes from SpellPowerMana, which adds the percentages of kSurcharges to the base cost for the
 * actor's level. The description lines read the same table, so text and price stay in step.
 */
#include "sim/spells/spell_cast_gate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "imports/spell_balance.h"
#include "sim/combat/combat_math.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_actor.h"
#include "sim/world/self_buffs.h"

namespace quill::sim {
namespace {

// Upper bound of the shared offensive lockout, whatever the cooldown multiplier makes of it.
constexpr double kMaxLockoutSeconds = 9999;

SpellCastGateResult pay(std::int64_t cost) { return {true, "", cost, false}; }
SpellCastGateResult rejected(std::string reason) { return {false, std::move(reason), 0, false}; }
// A second cast of a spell that is on ends it, for nothing.
SpellCastGateResult toggleOffResult() { return {true, "", 0, true}; }

// One way in which abilities make spells dearer: which points count, what a point costs, which
// spells pay and how several abilities combine.
struct Surcharge {
  double (*value)(const ManaSurchargeAbility&);
  double percentPerPoint;
  bool (*appliesTo)(std::int64_t spellId);
  const char* label;
  bool stacking;
  double cap;  // 0 for none

  // Stacking rows add the abilities up, the others take the largest. With 4 percent per point and
  // a cap of 50, stacking values of 30 and 35 give 65, cut to 50, so 200 percent; values of 5 and
  // 8 that do not stack give 8, so 32 percent.
  [[nodiscard]] double percent(const std::vector<ManaSurchargeAbility>& abilities) const {
    double total = 0;
    for (const ManaSurchargeAbility& a : abilities) {
      const double v = value(a);
      // Written as a negated test so that NaN is skipped along with zero and negative values.
      if (!(v > 0)) continue;
      total = stacking ? total + v : std::max(total, v);
    }
    if (cap > 0) total = std::min(total, cap);
    return total * percentPerPoint;
  }
};

bool everySpell(std::int64_t) {
  return true;
}
bool offensiveSpell(std::int64_t spellId) {
  return SpellBalanceData::offensiveKindFor(spellId).has_value();
}
bool groundSlamOnly(std::int64_t spellId) {
  return spellId == 9050;
}

// The row order is also the order of the lines in surchargeLines, and rows with equal labels are
// merged there. Keep the array size equal to the number of rows: a spare element would hold a null
// value pointer that percent calls.
const std::array<Surcharge, 6> kSurcharges = {{
    {[](const ManaSurchargeAbility& a) { return a.cooldownReductionPercent; }, 4, &everySpell, "all spells", true, 50},
    {[](const ManaSurchargeAbility& a) { return a.spellDamagePercent; }, 4, &offensiveSpell, "offensive spells", true,
     0},
    {[](const ManaSurchargeAbility& a) { return a.conduitPercent; }, 4, &offensiveSpell, "offensive spells", false, 0},
    {[](const ManaSurchargeAbility& a) { return a.echoChancePercent; }, 1, &offensiveSpell, "offensive spells", false,
     0},
    {[](const ManaSurchargeAbility& a) { return a.staticChargeChainPercent > 0 ? a.staticChargeExtraTargets : 0.0; },
     20, &offensiveSpell, "offensive spells", false, 0},
    {[](const ManaSurchargeAbility& a) { return a.groundSlamDamagePercent; }, 4, &groundSlamOnly, "Ground Slam", false,
     0},
}};

// The spells whose cooldown starts when their effect ends, not at payment.
bool cooldownStartsLate(std::int64_t spellId) {
  return spellId == 9032 || spellId == 9033 || spellId == 9054 || spellId == 9072;
}

// Whether the spell is one a second cast switches off (a value) and, if so,
// whether it is on now; nothing for every other spell.
std::optional<bool> switchedOn(const HeadlessActor& a, bool hasLiveSummon, std::int64_t spellId,
                               bool hasActiveFinalTrap) {
  switch (spellId) {
    case 9059:
      return hasLiveSummon;
    case 9005:
    case 9006:
      // Compares with the id itself, so casting 9006 while 9005 runs is a fresh cast and not a
      // switch-off.
      return a.eotSpellId == spellId;
    case 9072:
      return hasActiveFinalTrap;
    default:
      if (!isSelfBuffSpell(spellId)) return std::nullopt;
      return selfBuffFlagUp(a, spellId);
  }
}

bool isToggleOff(const HeadlessActor& a, bool hasLiveSummon, std::int64_t spellId, bool hasActiveFinalTrap) {
  return switchedOn(a, hasLiveSummon, spellId, hasActiveFinalTrap).value_or(false);
}

std::string percentText(double percent) {
  char buf[32];
  if (percent == std::floor(percent)) {
    std::snprintf(buf, sizeof buf, "%.0f", percent);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", percent);
  }
  return buf;
}

}  // namespace

bool SpellCastGate::secondCastSwitchesOff(std::int64_t spellId) {
  // Whether a spell is a switch at all does not hang on the actor asked about.
  static const HeadlessActor anyone("", 0, 0, 0);
  // has_value asks whether the spell is a switch, not whether it is on; an "off" answer counts as
  // true here.
  return switchedOn(anyone, false, spellId, false).has_value();
}

// The order matters beyond the reason given: the tests above the toggle check also bar switching a
// spell off, those below it do not.
SpellCastGateResult SpellCastGate::validate(SpellRulePorts& ports, const HeadlessActor& actor, bool hasLiveSummon,
                                            std::int64_t spellId, bool hasActiveFinalTrap) {
  if (actor.hp <= 0) return rejected("dead");
  if (actor.stunSeconds > 0) return rejected("stunned");
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(spellId);
  if (entry == nullptr) return rejected("unknown");
  if (NightReignSpellGate::blocksLightSpell(actor.floorId, spellId)) {
    return rejected("night_reign_darkness");
  }
  if (!ports.spellVisibleForClass(actor.hunterClassId, spellId)) return rejected("class");
  // The id is tested first because the last condition dereferences it.
  if (spellId == 9059 && (!actor.capturedSummonCreatureId || !actor.storyFlag("consume_soul_first_victim") ||
                          !ports.creatureKnown(*actor.capturedSummonCreatureId))) {
    return rejected("locked");
  }
  if (actor.level() < entry->unlockLevel) return rejected("level");
  // Has to come before the skill, cooldown and mana tests, so that a running spell can be ended
  // with no mana left or while its cooldown still runs.
  if (isToggleOff(actor, hasLiveSummon, spellId, hasActiveFinalTrap)) return toggleOffResult();
  if (!ports.spellLearned(actor, spellId)) return rejected("skill");
  if (spellId == 9032 && actor.nightDashSeconds > 0) return rejected("active");
  if (_isOnCooldown(actor, spellId)) return rejected("cooldown");
  const std::int64_t cost = SpellPowerMana::castCostForActor(ports, spellId, entry->manaCost, actor);
  // Mana equal to the cost is enough: 60 mana pays for a cost of 60.
  if (cost > 0 && actor.mana < cost) return rejected("mana");
  return pay(cost);
}

void SpellCastGate::applyPayment(SpellRulePorts& ports, HeadlessActor& actor, std::int64_t spellId, std::int64_t cost) {
  // The upper bound is kept at 0 or more because std::clamp is undefined when it lies below the
  // lower one. A free cast skips the line and leaves mana as it is.
  if (cost > 0) actor.mana = std::clamp<std::int64_t>(actor.mana - cost, 0, std::max<std::int64_t>(actor.maxMana, 0));
  if (!cooldownStartsLate(spellId)) startCooldowns(ports, actor, spellId);
}

// For the late spells this has to be called by whatever ends the effect, as _applyToggleOff does
// for 9033.
void SpellCastGate::startCooldowns(SpellRulePorts& ports, HeadlessActor& actor, std::int64_t spellId) {
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(spellId);
  if (entry == nullptr) return;
  const double m = ports.cooldownMultiplier(actor);
  double seconds = 0;
  if (spellId == 9050) {
    // The multiplier is handed over unapplied here, whereas the other branch multiplies before it
    // asks the ports.
    seconds = CombatMath::authoritativeGroundSlamCooldownSeconds(actor.hunterClassId, entry->cooldownSeconds, m);
  } else {
    seconds = ports.skillCooldownSeconds(actor, spellId, entry->cooldownSeconds * m);
  }
  if (seconds > 0) _raiseSpellCooldown(actor, spellId, seconds);
  if (SpellBalanceData::offensiveKindFor(spellId)) {
    actor.lastOffensiveSpellId = spellId;
    // Only ever lengthens a running lockout: with 3 seconds left and a new one of 2, it stays at
    // 3. The last offensive spell is replaced either way.
    actor.offensiveCooldownSeconds =
        std::clamp(std::max(actor.offensiveCooldownSeconds, SpellBalanceData::offensiveGroupLockoutSeconds(m)), 0.0,
                   kMaxLockoutSeconds);
  }
}

void SpellCastGate::applyAllSpellCooldown(HeadlessActor& actor, double seconds) {
  actor.applyAllSpellCooldown(seconds);
}

void SpellCastGate::_raiseSpellCooldown(HeadlessActor& actor, std::int64_t spellId, double seconds) {
  // Indexing creates a missing entry at 0, so a first cooldown needs no special case.
  double& left = actor.spellCooldowns[spellId];
  left = std::max(left, seconds);
}

// Blocked either by the spell's own timer or by the group rule, which weighs the last offensive
// spell against this one.
bool SpellCastGate::_isOnCooldown(const HeadlessActor& actor, std::int64_t spellId) {
  if (const auto it = actor.spellCooldowns.find(spellId); it != actor.spellCooldowns.end() && it->second > 0)
    return true;
  return SpellBalanceData::offensiveGroupBlocksSpell(actor.lastOffensiveSpellId, spellId,
                                                     actor.offensiveCooldownSeconds);
}

// Ages the per-spell timers only; offensiveCooldownSeconds is not touched here.
void SpellCastGate::tickSpellCooldowns(HeadlessActor& actor, double dt) {
  if (actor.spellCooldowns.empty()) return;
  std::vector<std::int64_t> ended;
  for (auto& [spellId, left] : actor.spellCooldowns) {
    left -= dt;
    if (left <= 0) ended.push_back(spellId);
  }
  // Erased after the loop, since removing the current entry inside it would invalidate the
  // iterator.
  for (std::int64_t id : ended) actor.spellCooldowns.erase(id);
}

std::int64_t SpellPowerMana::castCostForActor(SpellRulePorts& ports, std::int64_t spellId, std::int64_t baseCost,
                                              const HeadlessActor& actor) {
  return scale(spellId, castBaseForLevel(spellId, baseCost, actor.level()), ports.manaSurchargeAbilities(actor));
}

std::int64_t SpellPowerMana::castBaseForLevel(std::int64_t spellId, std::int64_t fallbackCost, std::int64_t level) {
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(spellId);
  // A per-level cost in the balance data wins over the cost the caller passed in.
  if (entry != nullptr && entry->manaCostPerLevel > 0) return entry->manaCostAtLevel(level);
  return fallbackCost;
}

// Rows add up and do not compound: 40 percent from one and 32 from another make 72.
double SpellPowerMana::surchargePercent(std::int64_t spellId, const std::vector<ManaSurchargeAbility>& abilities) {
  if (abilities.empty()) return 0;
  double total = 0;
  for (const Surcharge& row : kSurcharges) {
    if (row.appliesTo(spellId)) total += row.percent(abilities);
  }
  return total;
}

std::int64_t SpellPowerMana::scale(std::int64_t spellId, std::int64_t baseCost,
                                   const std::vector<ManaSurchargeAbility>& abilities) {
  const double percent = surchargePercent(spellId, abilities);
  // A base cost of 20 with 72 percent gives 34.4, charged as 34. Free spells stay free.
  if (baseCost > 0 && percent > 0) return roundHalfAway(static_cast<double>(baseCost) * (1.0 + percent / 100.0));
  return baseCost;
}

std::vector<std::string> SpellPowerMana::surchargeLines(const ManaSurchargeAbility& ability) {
  // A vector and not a map, so that labels keep the order in which the table first yields them.
  std::vector<std::pair<std::string, double>> byLabel;
  const std::vector<ManaSurchargeAbility> one{ability};
  for (const Surcharge& row : kSurcharges) {
    const double p = row.percent(one);
    if (!(p > 0)) continue;
    auto it = std::find_if(byLabel.begin(), byLabel.end(), [&](const auto& kv) { return kv.first == row.label; });
    if (it == byLabel.end()) {
      byLabel.emplace_back(row.label, p);
    } else {
      it->second += p;
    }
  }
  std::vector<std::string> lines;
  for (const auto& [label, p] : byLabel) lines.push_back("+" + percentText(p) + "% mana cost of " + label);
  return lines;
}

std::vector<std::string> SpellPowerMana::abilityLines(const ManaSurchargeAbility& ability) {
  std::vector<std::string> lines = ability.descriptionLines;
  for (std::string& l : surchargeLines(ability)) lines.push_back(std::move(l));
  if (ability.requirementNote) lines.push_back(*ability.requirementNote);
  if (ability.stackingNote) lines.push_back(*ability.stackingNote);
  return lines;
}

// Charges one cost per full period and returns the rest as carry. With cost 3, mana 10, carry 0.5,
// elapsed 2 and period 1, the carry of 2.5 pays twice: mana 4, charged 6, carry 0.5.
PeriodicManaBill billPeriodicMana(std::int64_t cost, std::int64_t mana, double carry, double elapsed, double period) {
  if (!(period > 0) || cost <= 0) return {carry, mana, 0, false};
  carry += elapsed;
  std::int64_t charged = 0;
  while (carry >= period) {
    // Periods already paid stay paid. With mana 5 in the same example, one charge leaves 2, too
    // little for the next, so the result is charged 3, carry 0 and exhausted.
    if (mana < cost) return {0, mana, charged, true};
    mana -= cost;
    charged += cost;
    carry -= period;
  }
  return {carry, mana, charged, false};
}

}  // namespace quill::sim
