/*
 * Describes 32 aspects of a unique ability through one table: for each, the values that show an
 * ability carries it, the values a projection keeps and the key it is looked up by. Presence
 * tests, key lookup and projection read that table through rowOf, while the wording comes from one
 * switch in line. project ties them together: it tests the source, writes the text from it, then
 * copies the kept values into a new ability. The table is indexed by the enum's numeric value, so
 * the rows, the enum's declaration order and kFacetCount must change together.
 */
#include "sim/forge/forge_passive_facet.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace quill::sim {
namespace {

using M = ForgePassiveFacet::Member;
using Field = double UniqueWeaponAbility::*;
using A = UniqueWeaponAbility;

// The values are named by pointers to double members, so one loop can test or copy any facet. In
// this table each row's kept list includes its whole test list, so a projected ability still
// passes presentIn for the same facet.
struct FacetRow {
  // The text that key() returns and byKey compares. It can differ from the enum name: staticCharge
  // has the key "static".
  std::string_view key;
  // Carried when any of `any` is not 0, or (with `all`) when every one is.
  std::initializer_list<Field> test;
  // True for kindle and static, which need both of their values: a burn percent without a hit
  // count does not make a kindle.
  bool all;
  // Values that project copies. It can hold more than the test, such as durations and cooldowns
  // that mean nothing without the main value.
  std::initializer_list<Field> kept;
};

// The rows are braced directly inside the static array, so the lists behind each initializer_list
// live as long as the table. Rows copied in from temporaries would be left pointing at lists that
// are gone.
const FacetRow& rowOf(M m) {
  static const std::array<FacetRow, 32> kRows = {{
      {"attackSpeed", {&A::attackSpeedPercent}, false, {&A::attackSpeedPercent}},
      {"lifeSteal", {&A::lifeStealPercent}, false, {&A::lifeStealPercent}},
      {"damageDealt", {&A::damageDealtPercent}, false, {&A::damageDealtPercent}},
      {"damageReceived", {&A::damageReceivedPercent}, false, {&A::damageReceivedPercent}},
      {"spellDamage", {&A::spellDamagePercent}, false, {&A::spellDamagePercent}},
      {"cooldownReduction", {&A::cooldownReductionPercent}, false, {&A::cooldownReductionPercent}},
      {"healingReceived", {&A::healingReceivedPercent}, false, {&A::healingReceivedPercent}},
      {"healingDone", {&A::healingDonePercent}, false, {&A::healingDonePercent}},
      {"thorns", {&A::thornsPercent}, false, {&A::thornsPercent}},
      {"manaDrain", {&A::manaDrainPercent}, false, {&A::manaDrainPercent}},
      {"crowdControlReduction", {&A::crowdControlReductionPercent}, false, {&A::crowdControlReductionPercent}},
      {"groundSlam", {&A::groundSlamBonusDamagePercent}, false, {&A::groundSlamBonusDamagePercent}},
      {"bleed", {&A::damageBleedPercent}, false, {&A::damageBleedPercent}},
      {"momentum", {&A::momentumDamagePercentPerStack}, false, {&A::momentumDamagePercentPerStack}},
      {"voidMark", {&A::voidMarkDetonationPercent}, false, {&A::voidMarkDetonationPercent, &A::voidMarkEveryHits}},
      {"cleave", {&A::cleaveDamagePercent}, false, {&A::cleaveDamagePercent}},
      {"overcharge",
       {&A::wandShotDamagePercent, &A::wandChainTargets},
       false,
       {&A::wandShotDamagePercent, &A::wandChainTargets}},
      {"kindle", {&A::kindleEveryHits, &A::kindleBurnPercent}, true, {&A::kindleEveryHits, &A::kindleBurnPercent}},
      {"deadeye", {&A::deadeyeDamagePercent}, false, {&A::deadeyeDamagePercent}},
      {"echo", {&A::echoChancePercent}, false, {&A::echoChancePercent, &A::echoDamagePercent}},
      {"lastStand",
       {&A::lastStandHealPercent, &A::lastStandDamageReductionPercent},
       false,
       {&A::lastStandHealPercent, &A::lastStandDamageReductionPercent, &A::lastStandThresholdPercent,
        &A::lastStandBuffSeconds, &A::lastStandCooldownSeconds}},
      {"rebirth",
       {&A::rebirthCooldownSeconds},
       false,
       {&A::rebirthCooldownSeconds, &A::rebirthHealPercent, &A::rebirthImmunitySeconds}},
      {"summonPower", {&A::summonPowerPercent}, false, {&A::summonPowerPercent}},
      {"summonKillHeal", {&A::summonKillHealPercent}, false, {&A::summonKillHealPercent}},
      {"sharedFate",
       {&A::sharedFateRedirectPercent},
       false,
       {&A::sharedFateRedirectPercent, &A::sharedFateTakenPercent}},
      {"static",
       {&A::staticChainTargets, &A::staticDamagePercent},
       true,
       {&A::staticChainTargets, &A::staticDamagePercent, &A::staticRechargeSeconds}},
      {"execute", {&A::executeDamagePercent}, false, {&A::executeDamagePercent}},
      {"killHeal", {&A::killHealPercent}, false, {&A::killHealPercent}},
      {"shockwave", {&A::shockwaveEveryHits}, false, {&A::shockwaveEveryHits, &A::shockwaveStunSeconds}},
      {"ricochet", {&A::ricochetTargets}, false, {&A::ricochetTargets, &A::ricochetDamagePercent}},
      {"frostbite", {&A::frostbiteEveryHits}, false, {&A::frostbiteEveryHits, &A::frostbiteFreezeSeconds}},
      {"thunderclap",
       {&A::thunderclapEveryHits},
       false,
       {&A::thunderclapEveryHits, &A::thunderclapChainTargets, &A::thunderclapDamagePercent}},
  }};
  // There is no range check, so m must be a declared member. A row out of order would give a facet
  // the key, test and values of another without any compile error.
  return kRows[static_cast<std::size_t>(m)];
}

// Bounds the loops in byKey and facetsOf, which cast every index below it to a Member. It has to
// equal the number of table rows and enum members.
constexpr std::size_t kFacetCount = 32;

// Rounds to the nearest whole number, halves away from zero, so 2.5 gives "3". Used for target
// counts, which never show a fraction.
std::string integer(double x) {
  return std::to_string(static_cast<std::int64_t>(std::llround(x)));
}

// Builds the text whether or not the facet is present, so callers that care test presentIn first.
// The switch has no default, which lets a compiler warn when a new member has no case.
std::string line(M m, const A& a) {
  using F = ForgePassiveFacet;
  switch (m) {
    case M::attackSpeed:
      return F::signedNumber(a.attackSpeedPercent) + "% attack speed";
    case M::lifeSteal:
      return F::signedNumber(a.lifeStealPercent) + "% life steal";
    case M::damageDealt:
      return F::signedNumber(a.damageDealtPercent) + "% damage dealt";
    case M::damageReceived:
      // A negative value keeps its minus, so -9 reads "-9% damage received".
      return F::signedNumber(a.damageReceivedPercent) + "% damage received";
    case M::spellDamage:
      return F::signedNumber(a.spellDamagePercent) + "% damage to all spells";
    case M::cooldownReduction:
      return F::signedNumber(a.cooldownReductionPercent) + "% cooldown reduction to all spells";
    case M::healingReceived:
      return F::signedNumber(a.healingReceivedPercent) + "% healing received";
    case M::healingDone:
      return F::signedNumber(a.healingDonePercent) + "% healing done by your spells";
    case M::thorns:
      return "Reflects " + F::number(a.thornsPercent) + "% of damage taken back at the attacker";
    case M::manaDrain:
      return "Restores mana equal to " + F::number(a.manaDrainPercent) + "% of damage dealt";
    case M::crowdControlReduction:
      return "Stuns, freezes and slows on you last " + F::number(a.crowdControlReductionPercent) + "% shorter";
    case M::groundSlam:
      return "Ground Slam deals " + F::number(a.groundSlamBonusDamagePercent) + "% of each hit as additional " +
             a.groundSlamBonusElement + " damage";
    case M::bleed:
      return F::number(a.damageBleedPercent) + "% of damage dealt bleeds over 5 seconds";
    case M::momentum:
      return "Momentum: +" + F::number(a.momentumDamagePercentPerStack) +
             "% damage per consecutive hit on the same target (max 10 stacks)";
    case M::voidMark: {
      // The cast drops any fraction, and a count below 1 is shown as 5: with 0 stored the line
      // reads "every 5th hit".
      const auto every = static_cast<std::int64_t>(a.voidMarkEveryHits);
      return "Void Mark: every " + F::ordinal(every < 1 ? 5 : every) + " hit detonates " +
             F::number(a.voidMarkDetonationPercent) + "% of the stored damage as death damage within 2 tiles";
    }
    case M::cleave:
      return "Cleave: basic attacks also hit all adjacent enemies for " + F::number(a.cleaveDamagePercent) + "% damage";
    case M::overcharge: {
      std::string s = "Overcharge: +" + F::number(a.wandShotDamagePercent) + "% wand shot damage";
      // The facet is also present with shot damage alone, and then the chain clause is left out.
      if (a.wandChainTargets >= 1) s += ", chains to " + integer(a.wandChainTargets) + " more enemies";
      return s;
    }
    case M::kindle:
      return "Kindle: every " + F::ordinal(static_cast<std::int64_t>(a.kindleEveryHits)) +
             " hit ignites the target for " + F::number(a.kindleBurnPercent) + "% of the hit over 4 seconds";
    case M::deadeye:
      return "Deadeye: +" + F::number(a.deadeyeDamagePercent) +
             "% distance damage against a new or near-full-HP target";
    case M::echo:
      return "Echo: paid spell hits have a " + F::number(a.echoChancePercent) + "% chance to strike again for " +
             F::number(a.echoDamagePercent) + "% damage";
    case M::lastStand:
      return "Last Stand: dropping below " +
             F::number(a.lastStandThresholdPercent > 0 ? a.lastStandThresholdPercent : 30) + "% HP heals " +
             F::number(a.lastStandHealPercent) + "% max HP and cuts damage taken by " +
             F::number(a.lastStandDamageReductionPercent) + "%";
    case M::rebirth: {
      std::string s = "Rebirth: a killing blow leaves you at ";
      // Without a heal percent the line promises 1 HP, and without immunity seconds the next part
      // shows 2. A cooldown of 120 reads "2 minutes cooldown".
      s += a.rebirthHealPercent > 0 ? F::number(a.rebirthHealPercent) + "% HP" : std::string("1 HP");
      s += " with " + F::number(a.rebirthImmunitySeconds > 0 ? a.rebirthImmunitySeconds : 2) +
           " seconds of immunity instead (" + F::duration(a.rebirthCooldownSeconds) + " cooldown)";
      return s;
    }
    case M::summonPower:
      return "Pack Leader: your summons get +" + F::number(a.summonPowerPercent) + "% HP and damage";
    case M::summonKillHeal:
      return "Your summon's kills heal you for " + F::number(a.summonKillHealPercent) + "% max HP";
    case M::sharedFate:
      return "Shared Fate: " + F::number(a.sharedFateRedirectPercent) +
             "% of the damage nearby allies take is moved to you";
    case M::staticCharge:
      return "Static: a charged paid spell hit chains to " + integer(a.staticChainTargets) + " more enemies for " +
             F::number(a.staticDamagePercent) + "%";
    case M::execute:
      return "Execute: +" + F::number(a.executeDamagePercent) + "% damage to targets below 30% HP";
    case M::killHeal:
      return "Killing blows heal you for " + F::number(a.killHealPercent) + "% max HP";
    case M::shockwave:
      return "Shockwave: every " + F::ordinal(static_cast<std::int64_t>(a.shockwaveEveryHits)) +
             " swing stuns your target and adjacent enemies for " + F::seconds(a.shockwaveStunSeconds);
    case M::ricochet:
      return "Ricochet: shots bounce to " + integer(a.ricochetTargets) + " more enemies for " +
             F::number(a.ricochetDamagePercent) + "% damage";
    case M::frostbite:
      return "Frostbite: every " + F::ordinal(static_cast<std::int64_t>(a.frostbiteEveryHits)) +
             " basic hit freezes the target for " + F::seconds(a.frostbiteFreezeSeconds);
    case M::thunderclap:
      return "Thunderclap: every " + F::ordinal(static_cast<std::int64_t>(a.thunderclapEveryHits)) +
             " basic hit calls lightning for " + F::number(a.thunderclapDamagePercent) + "% damage that chains to " +
             integer(a.thunderclapChainTargets) + " more enemies";
  }
  // Reached only by a value that matches no case.
  return {};
}

}  // namespace

std::string_view ForgePassiveFacet::key() const noexcept {
  return rowOf(_member).key;
}

// Scans the table in order. Empty text finds nothing because no row has an empty key.
std::optional<ForgePassiveFacet> ForgePassiveFacet::byKey(std::optional<std::string_view> key) noexcept {
  if (!key) return std::nullopt;
  for (std::size_t i = 0; i < kFacetCount; ++i) {
    const auto m = static_cast<Member>(i);
    if (rowOf(m).key == *key) return ForgePassiveFacet(m);
  }
  return std::nullopt;
}

// Works out both answers in one pass. With 2 chain targets and 0 shot damage overcharge is
// present, while kindle with 2 hits and 0 burn is not.
bool ForgePassiveFacet::presentIn(const UniqueWeaponAbility& ability) const noexcept {
  const FacetRow& row = rowOf(_member);
  bool any = false;
  bool every = true;
  for (const Field f : row.test) {
    // A value that is not a number counts as not 0.
    const bool set = ability.*f != 0;
    any = any || set;
    every = every && set;
  }
  return row.all ? every : any;
}

// The result follows the enum's declaration order and is empty when the ability carries no facet.
std::vector<ForgePassiveFacet> ForgePassiveFacet::facetsOf(const UniqueWeaponAbility& ability) {
  std::vector<ForgePassiveFacet> out;
  for (std::size_t i = 0; i < kFacetCount; ++i) {
    const ForgePassiveFacet f(static_cast<Member>(i));
    if (f.presentIn(ability)) out.push_back(f);
  }
  return out;
}

// The source is left unchanged; none is returned when it does not carry the facet.
std::optional<UniqueWeaponAbility> ForgePassiveFacet::project(const UniqueWeaponAbility& source) const {
  if (!presentIn(source)) return std::nullopt;
  UniqueWeaponAbility out;
  out.lines = linesFor(source);
  // linesFor returns exactly one line, so front() has something to read.
  out.text = out.lines.front();
  // Copies the stored values, not the fallbacks shown in the text: a last stand threshold of 0
  // stays 0 although its line says 30%.
  for (const Field f : rowOf(_member).kept) out.*f = source.*f;
  // The element is text, so the table of double members cannot carry it and it needs its own copy.
  if (_member == Member::groundSlam) out.groundSlamBonusElement = source.groundSlamBonusElement;
  return out;
}

std::vector<std::string> ForgePassiveFacet::linesFor(const UniqueWeaponAbility& ability) const {
  return {line(_member, ability)};
}

std::string ForgePassiveFacet::number(double x) {
  // The isfinite test keeps infinities and NaN away from the integer cast. Other values get one
  // decimal, so 33.33 becomes "33.3".
  if (std::isfinite(x) && x == std::trunc(x)) return std::to_string(static_cast<std::int64_t>(x));
  char buf[64];
  // A double with a fraction is smaller than 2^52, so 64 bytes are enough.
  std::snprintf(buf, sizeof buf, "%.1f", x);
  return buf;
}

std::string ForgePassiveFacet::signedNumber(double x) {
  // The minus is written by hand and number gets the positive size. Zero takes the other branch
  // and reads "+0".
  if (x < 0) return "-" + number(-x);
  return "+" + number(x);
}

std::string ForgePassiveFacet::seconds(double x) {
  if (x == 1) return "1 second";
  return number(x) + " seconds";
}

std::string ForgePassiveFacet::duration(double x) {
  // Only whole minutes switch units: 60 gives "1 minute", 120 gives "2 minutes", but 90 stays "90
  // seconds".
  if (x >= 60 && std::fmod(x, 60) == 0) {
    const double m = x / 60;
    return m == 1 ? std::string("1 minute") : number(m) + " minutes";
  }
  return seconds(x);
}

std::string ForgePassiveFacet::ordinal(std::int64_t k) {
  // Adding the divisor and taking the remainder again keeps both values non-negative even for a
  // negative k.
  const std::int64_t h = ((k % 100) + 100) % 100;
  const std::int64_t t = ((k % 10) + 10) % 10;
  std::string_view suffix = "th";
  // 11, 12 and 13 keep "th" in every hundred: 111 gives "111th", while 21 gives "21st".
  if (h < 11 || h > 13) {
    if (t == 1) suffix = "st";
    if (t == 2) suffix = "nd";
    if (t == 3) suffix = "rd";
  }
  return std::to_string(k) + std::string(suffix);
}

}  // namespace quill::sim
