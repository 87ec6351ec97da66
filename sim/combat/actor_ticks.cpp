/*
 * Advances the per-actor clocks of a world step: health and mana regeneration, short combat
 * timers, control effects and the wait before revival. Regeneration gathers its rates into a
 * RegenInputs, then pays out whole points per elapsed period and keeps the rounding remainder on
 * the actor. The other timers are split into a part that runs before healing and a part that runs
 * after it, and the caller keeps that order. Methods that return events leave sending them to the
 * caller, and tickDeathRevival likewise just names the actors whose wait is over.
 */
#include "sim/combat/actor_ticks.h"

#include "sim/combat/auto_attack_procs.h"

#include <algorithm>
#include <cmath>

#include "imports/item_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/regen_rules.h"
#include "sim/combat/swing_gate.h"
#include "sim/forge/forge_pvp_rite_combat.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/skill_actor_mods.h"
#include "sim/progression/skill_loadout.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Divided by the frequency multiplier, so a multiplier of 2 pays out every 2 seconds.
constexpr double kRegenPeriodSeconds = 4.0;
// The base regeneration of the maximum per tick, in percent.
constexpr double kBaseRegenPercent = 2.333333333333333;
// A regeneration step never runs more periods than this in one call, so a
// huge dt cannot stall the tick.
constexpr int kMaxRegenPeriodsPerCall = 1024;

// A value at or below 0 comes back unchanged, not raised to 0.
double countDown(double value, double dt) noexcept {
  return value > 0 ? std::max(0.0, value - dt) : value;
}

// A crafted item's stat percent: its roll (100 below 1) plus the skin bonus.
double craftStatPercent(const std::optional<CraftedItemData>& craft) {
  if (!craft) return 100.0;
  static constexpr std::int64_t kSkinBonus[] = {0, 5, 10, 15, 30};
  const std::int64_t roll = craft->roll < 1 ? 100 : craft->roll;
  // A skin outside 0 to 4 adds nothing, which also keeps the table index in bounds. A roll of 110
  // with skin 2 gives 120 percent.
  const std::int64_t skin = craft->skin >= 0 && craft->skin <= 4 ? kSkinBonus[craft->skin] : 0;
  return static_cast<double>(roll + skin);
}

// The skills' and the unique items' share of the regeneration: percents per
// tick and how much more often the ticks come.
void addSkillAndUniqueRegen(const HeadlessActor& a, RegenInputs& in) {
  // With neither a class nor equipment the defaults of RegenInputs stand and the loadout lookup is
  // skipped.
  if (!a.hunterClassId && a.equipment.empty()) return;
  const auto loadout = loadoutFor(a);
  in.skillHpPercentPerTick = loadout->passiveRegenHpPercentPerTick();
  in.skillManaPercentPerTick = loadout->passiveRegenManaPercentPerTick();
  in.healingEffectivenessPercent = loadout->healingEffectivenessPercent();
  // Skill and unique item multiply: a skill multiplier of 1.5 with 20 from the item gives 1.8. A
  // skill value of 0 or less counts as 1.
  const auto frequency = [&a](double skill, PassiveFamily family) {
    double f = skill > 0 ? skill : 1.0;
    const double unique = UniqueItemRules::inForce(a, family);
    if (unique > 0) f *= 1.0 + unique / 100.0;
    return f;
  };
  in.hpFrequencyMultiplier = frequency(loadout->passiveHpRegenFrequencyMultiplier(), PassiveFamily::hpRegenSpeed);
  in.manaFrequencyMultiplier = frequency(loadout->passiveManaRegenFrequencyMultiplier(), PassiveFamily::manaRegenSpeed);
  in.uniqueManaPercentPerTick = ForgeScalingRites::manaRegenPercentPerTickForActor(a);
}

}  // namespace

// Clocks and remainders go together, so a part-run period or a leftover fraction does not carry
// into the next time the actor is hurt.
void ActorTicks::resetActorRegen(HeadlessActor& a) noexcept {
  a.hpRegenSeconds = a.manaRegenSeconds = 0;
  a.hpRegenCarry = a.manaRegenCarry = 0;
}

RegenInputs ActorTicks::regenInputsFor(const HeadlessDungeonState& world, const HeadlessActor& a) {
  RegenInputs in;
  addSkillAndUniqueRegen(a, in);
  // The combat sheet is read just for an actor with no equipment, and the item slots just for one
  // with some, so the same bonus is not counted from both sources.
  if (a.equipment.empty()) {
    if (const CombatSheetSnapshot* sheet = world.combatSheets.get(a.id)) {
      in.hpFlatPerTick = static_cast<double>(sheet->regenHpPerTick);
      in.hpPercentPerTick = sheet->regenHpPercentPerTick;
      in.manaFlatPerTick = static_cast<double>(sheet->regenManaPerTick);
      in.manaPercentPerTick = sheet->regenManaPercentPerTick;
    }
    return in;
  }
  for (const std::int64_t slot : {4, 5}) {
    const auto it = a.equipment.find(slot);
    if (it == a.equipment.end()) continue;
    const ItemBalanceEntry* def = ItemBalanceData::entryFor(it->second.itemClassId);
    if (def == nullptr) continue;
    const double q = craftStatPercent(it->second.craft);
    // Flat points are scaled to a whole number and a positive one never drops below 1: 1 point at
    // 40 percent is 0.4, which rounds to 0 and is raised to 1. The percentages above the flat
    // values stay fractional.
    const auto flat = [q](std::int64_t v) {
      if (v <= 0 || q == 100.0) return static_cast<double>(v);
      return static_cast<double>(std::max<std::int64_t>(1, nearestInt(static_cast<double>(v) * q / 100.0)));
    };
    in.hpPercentPerTick += def->regenHpPercentPerTick * q / 100.0;
    in.manaPercentPerTick += def->regenManaPercentPerTick * q / 100.0;
    in.hpFlatPerTick += flat(def->regenHpPerTick);
    in.manaFlatPerTick += flat(def->regenManaPerTick);
  }
  in.necklacePercent = NecklaceRegen::percentForActor(a);
  return in;
}

// A dead or completely filled actor gets no regeneration. Health is paid before mana, and the
// result is at most one event with both values, however many periods dt covered.
std::vector<SimEvent> ActorTicks::tickActorRegen(HeadlessDungeonState& world, HeadlessActor& a, double dt) {
  const std::int64_t hp0 = a.hp;
  const std::int64_t mana0 = a.mana;
  if (a.hp <= 0) return {};
  const auto full = [&a] { return a.hp >= a.maxHp && a.mana >= a.maxMana; };
  if (full()) {
    resetActorRegen(a);
    return {};
  }
  const double w = worldRegenMultiplier(world.worldRates());
  const RegenInputs in = regenInputsFor(world, a);
  bool stop = false;

  if (a.hp < a.maxHp) {
    const double f = in.hpFrequencyMultiplier > 0 ? in.hpFrequencyMultiplier : 1.0;
    const double period = kRegenPeriodSeconds / f;
    a.hpRegenSeconds += dt;
    // A long dt pays several periods in one call. Time beyond the period limit stays on the clock
    // for later calls.
    for (int i = 0; i < kMaxRegenPeriodsPerCall && a.hpRegenSeconds >= period; ++i) {
      a.hpRegenSeconds -= period;
      const double maxHp = static_cast<double>(a.maxHp);
      // The necklace share and the carry are added outside effectiveRegenPerTick, so the world
      // multiplier passed to it does not touch them.
      const double tick =
          effectiveRegenPerTick(
              (a.maxHp > 0 ? maxHp * (in.skillHpPercentPerTick + in.hpPercentPerTick + kBaseRegenPercent) / 100.0 : 0) +
                  in.hpFlatPerTick,
              w) +
          (a.maxHp > 0 && in.necklacePercent > 0 ? maxHp * in.necklacePercent / 100.0 : 0) + a.hpRegenCarry;
      const std::int64_t gain = std::max<std::int64_t>(0, saturatingInt(std::floor(tick + 0.5)));
      // Keeps the average exact despite whole-point gains: 2.4 pays 2 and carries 0.4, then 2.8
      // pays 3 and carries -0.2. The carry can therefore be negative.
      a.hpRegenCarry = tick - static_cast<double>(gain);
      ActorVitals::healActor(world, a.id, gain);
      if (full()) {
        resetActorRegen(a);
        stop = true;
        break;
      }
    }
  } else {
    // Health is full but mana is not; restarting the clock makes the next wound wait a whole
    // period for its first gain.
    a.hpRegenSeconds = 0;
    a.hpRegenCarry = 0;
  }

  if (!stop && a.mana < a.maxMana) {
    const double f = in.manaFrequencyMultiplier > 0 ? in.manaFrequencyMultiplier : 1.0;
    const double period = kRegenPeriodSeconds / f;
    a.manaRegenSeconds += dt;
    for (int i = 0; i < kMaxRegenPeriodsPerCall && a.manaRegenSeconds >= period; ++i) {
      a.manaRegenSeconds -= period;
      const double maxMana = static_cast<double>(a.maxMana);
      double tick = effectiveRegenPerTick((a.maxMana > 0 ? maxMana *
                                                               (in.skillManaPercentPerTick + in.manaPercentPerTick +
                                                                in.uniqueManaPercentPerTick + kBaseRegenPercent) /
                                                               100.0
                                                         : 0) +
                                              in.manaFlatPerTick,
                                          w) +
                    (a.maxMana > 0 && in.necklacePercent > 0 ? maxMana * in.necklacePercent / 100.0 : 0);
      // Applied before the carry is added, since the carry comes from a tick that was already
      // boosted.
      if (tick > 0 && in.healingEffectivenessPercent > 0) tick *= 1.0 + in.healingEffectivenessPercent / 100.0;
      tick += a.manaRegenCarry;
      const std::int64_t gain = std::max<std::int64_t>(0, saturatingInt(std::floor(tick + 0.5)));
      // Taken from the gain before cutHealing, so points removed by the cut do not come back
      // through the remainder.
      a.manaRegenCarry = tick - static_cast<double>(gain);
      const std::int64_t cut = ForgePvpRiteCombat::cutHealing(world, a.id, gain);
      // The inner maximum keeps the upper bound from falling below 0, which std::clamp requires.
      a.mana = std::clamp<std::int64_t>(saturatingAdd(a.mana, cut), 0, std::max<std::int64_t>(a.maxMana, 0));
      if (full()) {
        resetActorRegen(a);
        break;
      }
    }
  } else if (!stop) {
    a.manaRegenSeconds = 0;
    a.manaRegenCarry = 0;
  }

  // A period that only moved the remainder changes no visible value and sends nothing.
  if (a.hp == hp0 && a.mana == mana0) return {};
  ActorHealedEvent healed;
  healed.actorId = a.id;
  healed.hp = a.hp;
  healed.maxHp = a.maxHp;
  healed.mana = a.mana;
  healed.maxMana = a.maxMana;
  return {SimEvent(std::move(healed))};
}

void ActorTicks::tickOverhealShield(HeadlessDungeonState& world, HeadlessActor& a, double dt) {
  if (a.overhealShield <= 0) return;
  a.overhealShieldSeconds -= dt;
  if (a.hp > 0 && a.overhealShieldSeconds > 0) {
    const std::int64_t cap = std::max<std::int64_t>(a.maxHp, 0);
    // The maximum health can fall while the shield lasts, so the shield is trimmed to it on later
    // ticks. Death or the end of its time removes it entirely.
    if (a.overhealShield > cap) ActorVitals::setOverhealShield(world, a, cap);
    return;
  }
  ActorVitals::setOverhealShield(world, a, 0);
}

std::vector<SimEvent> ActorTicks::tickTimersBeforeHealing(HeadlessActor& a, double dt) {
  std::vector<SimEvent> events;
  // Counted down before the dash is handled, so a shadow step opened by the dash ending below
  // keeps its full time this tick.
  a.shadowStepSeconds = std::max(0.0, a.shadowStepSeconds - dt);
  if (a.nightDashSeconds > 0) {
    // A dash that runs out ends as a broken one does: the shadow step
    // opens, the cooldown starts and every client is told.
    const double left = a.nightDashSeconds - dt;
    if (left > 0) {
      a.nightDashSeconds = left;
    } else {
      events = AttackRules::breakStealth(a, true);
    }
  }
  SwingGate::tick(a, dt);
  DoubleHitProc::tickDoubleHitProcGrace(a, dt);
  return events;
}

std::vector<SimEvent> ActorTicks::tickTimersAfterHealing(HeadlessDungeonState& world, HeadlessActor& a, double dt) {
  a.denyDeathGraceSeconds = countDown(a.denyDeathGraceSeconds, dt);
  tickOverhealShield(world, a, dt);
  SkillActorMods::trackBarkSkin(a, dt);
  if (a.groveSpeedSeconds > 0) {
    a.groveSpeedSeconds -= dt;
    if (a.groveSpeedSeconds <= 0) {
      // Timer and percent are cleared together, so no speed bonus outlives its time.
      a.groveSpeedSeconds = 0;
      a.groveSpeedPercent = 0;
    }
  }
  std::vector<SimEvent> events = ActorStatus::tickStunProtection(a, dt);
  for (SimEvent& e : ActorStatus::tickFightStatus(a, dt)) events.push_back(std::move(e));
  return events;
}

void ActorTicks::tickCrowdControl(HeadlessDungeonState& world, double dt) {
  world.actors.forEach(
      [dt](const std::string&, std::unique_ptr<HeadlessActor>& a) { ActorStatus::tickCrowdControl(*a, dt); });
}

// An id is reported once, on the tick its timer reaches 0; after that the guard skips the actor.
// Nobody is revived here, so the caller must act on the returned ids.
std::vector<std::string> ActorTicks::tickDeathRevival(HeadlessDungeonState& world, double dt) {
  std::vector<std::string> due;
  if (!(dt > 0)) return due;
  world.actors.forEach([&](const std::string& id, std::unique_ptr<HeadlessActor>& a) {
    if (a->hp > 0 || !(a->revivalSeconds > 0)) return;
    // The wait is held to 60 seconds: with 90 left and a dt of 1, the clamp leaves 60 instead of
    // 89.
    a->revivalSeconds = dt >= a->revivalSeconds ? 0.0 : std::clamp(a->revivalSeconds - dt, 0.0, 60.0);
    if (a->revivalSeconds == 0) due.push_back(id);
  });
  return due;
}

}  // namespace quill::sim
