/*
 * Decides which control effect a spell hit carries and puts it on an actor or a monster. The roll
 * comes first and takes its data either from the attacker's skill loadout or from the balance
 * table, never from both. The apply step then receives the result, which may be empty, and handles
 * the direct effects, the skill snare and burning in that order. The snare depends on the
 * attacker's skills alone, so it can land when the roll gave nothing.
 */
#include "sim/combat/spell_hit_effects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/combat_ports.h"
#include "sim/combat/dot_starts.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kFirePillarSpellId = 9069;
constexpr double kFirePillarStunSeconds = 3.0;

// For these ids the loadout alone decides the control effect, so control values in the balance
// table have no influence on the roll. The search is linear, so order does not matter, but the
// array size must match the list.
constexpr std::array<std::int64_t, 19> kSkillControlledSpells = {
    9002, 9008, 9009, 9011, 9012, 9013, 9015, 9016, 9018, 9020, 9022, 9028, 9029, 9046, 9048, 9049, 9050, 9056, 9058};

// A certain chance returns without drawing, so it leaves the random sequence where it was; any
// lower chance, even 0, consumes one number. With chance 25 a draw of 0.2 holds and 0.3 does not.
bool chanceHolds(double chance, Random& random) {
  if (chance >= 100) return true;
  return random.nextDouble() * 100.0 < chance;
}

// The floor of 1 means even a hit of 0 burns for 1 per tick; 120 at fraction 0.25 burns for 30.
std::int64_t burnPerTick(std::int64_t amount, double fraction) {
  return std::max<std::int64_t>(1, saturatingInt(std::round(static_cast<double>(amount) * fraction)));
}

}  // namespace

// Clamping keeps a negative reduction from lengthening the stun and one above 100 from making it
// negative. Four seconds at 25 percent become 3, and NaN seconds count as 0.
double reducedStunDuration(double seconds, double reductionPercent) noexcept {
  if (!(seconds > 0)) return 0;
  const double p = std::clamp(reductionPercent, 0.0, 100.0);
  return p > 0 ? seconds * (1.0 - p / 100.0) : seconds;
}

// Confusion takes the same path as a stun; the apply steps pass on a flag that tells the two
// apart.
bool isStunCrowdControlKind(std::string_view kind) noexcept {
  return kind == "stun" || kind == "confusion";
}

bool SpellHitEffects::crowdControlIsFromSkills(std::int64_t spellId) noexcept {
  return std::find(kSkillControlledSpells.begin(), kSkillControlledSpells.end(), spellId) !=
         kSkillControlledSpells.end();
}

std::optional<SpellCrowdControl> crowdControlForSpell(std::optional<std::int64_t> spellId, bool targetBurning) {
  if (!spellId) return std::nullopt;
  // This spell stuns only a target that already burns, whatever control kind its table entry
  // names. chancePercent is not set here, so the later roll sees the struct's default.
  if (*spellId == kFirePillarSpellId) {
    if (!targetBurning) return std::nullopt;
    const SpellBalanceEntry* e = SpellBalanceData::entryFor(kFirePillarSpellId);
    SpellCrowdControl cc;
    cc.kind = "stun";
    cc.seconds = e != nullptr && e->ccDurationSeconds > 0 ? e->ccDurationSeconds : kFirePillarStunSeconds;
    return cc;
  }
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(*spellId);
  if (e == nullptr || !e->ccKind || e->ccKind->empty()) return std::nullopt;
  SpellCrowdControl cc;
  cc.kind = *e->ccKind;
  // An entry without its own control duration borrows the buff duration, and with neither the
  // effect lasts 0 seconds.
  cc.seconds =
      e->ccDurationSeconds > 0 ? e->ccDurationSeconds : (e->buffDurationSeconds > 0 ? e->buffDurationSeconds : 0);
  cc.slowFactor = cc.kind == "slow" ? e->ccSlowFactor : 0;
  cc.chancePercent = e->ccChancePercent;
  cc.tickIntervalSeconds = e->tickIntervalSeconds;
  cc.tickCount = e->tickMaxTicks;
  cc.dotDamageFraction = e->dotDamageFraction;
  return cc;
}

std::optional<SpellCrowdControl> SpellHitEffects::_rolledCrowdControlForSpell(const HeadlessActor* record,
                                                                              Random& random,
                                                                              std::optional<std::int64_t> spellId,
                                                                              bool targetBurning) {
  // Every path in this branch returns, so a spell on the skill list never falls back to the table,
  // even when the loadout grants it nothing.
  if (spellId && crowdControlIsFromSkills(*spellId)) {
    // Held in a local so that the raw pointer passed on the next line stays valid.
    const auto loadout = record != nullptr ? loadoutFor(*record) : nullptr;
    const auto skill = SkillSpellMods::crowdControlFor(*spellId, loadout.get());
    if (!skill) return std::nullopt;
    if (!chanceHolds(skill->chancePercent, random)) return std::nullopt;
    SpellCrowdControl cc;
    cc.kind = skill->kind;
    cc.seconds = skill->durationSeconds;
    cc.slowFactor = skill->speedFactor;
    cc.chancePercent = skill->chancePercent;
    return cc;
  }
  auto cc = crowdControlForSpell(spellId, targetBurning);
  // A table chance of 0 ends here without consuming a random number.
  if (!cc || !(cc->chancePercent > 0)) return std::nullopt;
  if (!chanceHolds(cc->chancePercent, random)) return std::nullopt;
  return cc;
}

// Returns false only when a freeze or stun reports no time applied, for example after resistance;
// other kinds, and no effect at all, return true. A false result does not stop the snare below.
bool SpellHitEffects::applyToActor(HeadlessDungeonState& world, const HeadlessActor* attacker, HeadlessActor& t,
                                   const std::optional<SpellCrowdControl>& cc, std::optional<std::int64_t> spellId,
                                   std::int64_t dealt) {
  bool took = true;
  const std::optional<std::string> source =
      attacker != nullptr ? std::optional<std::string>(attacker->id) : std::nullopt;
  if (cc) {
    if (cc->kind == "bleeding") {
      DotStarts::startBleedingActor(world, t.id, dealt, source, cc->seconds);
    } else if (cc->kind == "freeze") {
      took = ActorStatus::applyIncomingFreezeToActor(world, t.id, cc->seconds) > 0;
    } else if (isStunCrowdControlKind(cc->kind)) {
      took = ActorStatus::applyIncomingStunToActor(world, t.id, cc->seconds, cc->kind == "confusion", true);
    } else if (cc->kind == "slow") {
      ActorStatus::applySlow(t, cc->seconds, cc->slowFactor);
    }
  }
  if (spellId && attacker != nullptr) {
    // The loadout is a temporary that lives to the end of this statement, so the pointer must not
    // be kept.
    const double snare = SkillSpellMods::snareSecondsFor(*spellId, loadoutFor(*attacker).get());
    if (snare > 0) (void)ActorStatus::applySnare(t, snare);
  }
  if (cc && cc->kind == "burning") {
    DotStarts::startBurningActor(world, t.id, burnPerTick(dealt, cc->dotDamageFraction), source, cc->tickCount,
                                 cc->seconds, cc->tickIntervalSeconds);
  }
  return took;
}

// Returns what the monster's stun handling reports, and nothing for other kinds or a target that
// is gone or dead. Bleeding is based on the damage dealt, but burning on mitigatedOutgoing, unlike
// for actors, whose burn uses the damage dealt.
std::optional<double> SpellHitEffects::applyToMonster(HeadlessDungeonState& world, CombatAuthorityPorts& ports,
                                                      const HeadlessActor* attacker, std::int64_t entityId,
                                                      const std::optional<SpellCrowdControl>& cc,
                                                      std::optional<std::int64_t> spellId, std::int64_t dealt,
                                                      std::int64_t mitigatedOutgoing) {
  std::optional<double> stun;
  const std::optional<std::string> source =
      attacker != nullptr ? std::optional<std::string>(attacker->id) : std::nullopt;
  // Looks the monster up afresh at each use, so no pointer is held across the calls in between,
  // and yields null once it is dead or removed.
  const auto living = [&]() -> HeadlessMonsterSnapshot* {
    HeadlessMonsterSnapshot* m = world.monster(entityId);
    return m != nullptr && m->alive ? m : nullptr;
  };
  if (cc) {
    if (cc->kind == "bleeding") {
      DotStarts::startBleedingMonster(world, entityId, dealt, source, cc->seconds);
    } else if (cc->kind == "freeze") {
      ports.applyMonsterFreeze(entityId, cc->seconds);
    } else if (isStunCrowdControlKind(cc->kind)) {
      if (HeadlessMonsterSnapshot* m = living()) stun = m->applyIncomingStun(cc->seconds, cc->kind == "confusion");
    } else if (cc->kind == "slow") {
      if (HeadlessMonsterSnapshot* m = living()) m->applySlow(cc->seconds, cc->slowFactor);
    }
  }
  if (spellId && attacker != nullptr) {
    const double snare = SkillSpellMods::snareSecondsFor(*spellId, loadoutFor(*attacker).get());
    if (snare > 0) {
      // The longer root wins and times do not add up: with 2 seconds left, a snare of 1.5 changes
      // nothing.
      if (HeadlessMonsterSnapshot* m = living()) m->rootRemainingSeconds = std::max(m->rootRemainingSeconds, snare);
    }
  }
  if (cc && cc->kind == "burning") {
    DotStarts::startBurningMonster(world, entityId, burnPerTick(mitigatedOutgoing, cc->dotDamageFraction), source,
                                   cc->tickCount, cc->seconds, cc->tickIntervalSeconds);
  }
  return stun;
}

}  // namespace quill::sim
