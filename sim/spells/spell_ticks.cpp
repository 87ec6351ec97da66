#include "sim/spells/spell_ticks.h"

#include <cmath>

#include "imports/spell_balance.h"
#include "sim/combat/actor_ticks.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/regen_rules.h"
#include "sim/progression/skill_loadout.h"
#include "sim/spells/dot_authority.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_events.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/spells/stalk_focus.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kBreathOfForestSpellId = 9035;
constexpr std::int64_t kDenyDeathSpellId = 9038;
constexpr std::int64_t kPerseveranceSpellId = 9040;
constexpr double kHasteBillSeconds = 2.0;
constexpr double kDenyDeathBillSeconds = 1.0;
constexpr double kPerseveranceBillSeconds = 2.0;
constexpr std::int64_t kPerseveranceManaPerBill = 2;
constexpr double kPerseveranceHealSeconds = 4.0;
// A tick never runs more heal intervals than this in one call, so a huge dt
// cannot stall the step.
constexpr int kMaxIntervalsPerCall = 1024;

// The toggle switched off by the buff tick: the client hears the buff end
// with the actor's vitals; the floor stays off the wire.
SpellCastEvent toggleEndedEvent(const HeadlessActor& a, std::int64_t spellId, std::string buffKind) {
  SpellCastEvent e = buffSwitchedEvent(a, spellId, std::move(buffKind), false);
  e.floorId = 0;
  return e;
}

// The haste's mana upkeep: its flat charge plus a share of the maximum, every
// two seconds; a bill the actor cannot pay ends the haste without a word.
void tickEot(HeadlessActor& a, double dt) {
  if (!a.eotSpellId || *a.eotSpellId == 9010) return;
  if (a.eotManaPerTick < 1 && !(a.eotMaxManaPercent > 0)) return;
  const std::int64_t cost = saturatingAdd(manaDrainFromMaxPercent(a.maxMana, a.eotMaxManaPercent), a.eotManaPerTick);
  const PeriodicManaBill bill = billPeriodicMana(cost, a.mana, a.eotBillingCarry, dt, kHasteBillSeconds);
  if (bill.exhausted) {
    a.eotSpellId.reset();
    a.eotManaPerTick = 0;
    a.eotMaxManaPercent = 0;
    a.eotBillingCarry = 0;
    return;
  }
  a.eotBillingCarry = bill.carrySeconds;
  if (bill.charged > 0) a.mana = bill.mana;
}

std::vector<SimEvent> tickDenyDeathMana(HeadlessActor& a, double dt) {
  if (!a.denyDeathActive) return {};
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(kDenyDeathSpellId);
  const std::int64_t cost = entry != nullptr ? entry->manaPerSecond : 5;
  const PeriodicManaBill bill = billPeriodicMana(cost, a.mana, a.denyDeathBillingCarry, dt, kDenyDeathBillSeconds);
  if (!bill.exhausted) {
    a.denyDeathBillingCarry = bill.carrySeconds;
    if (bill.charged > 0) a.mana = bill.mana;
    return {};
  }
  a.denyDeathActive = false;
  a.denyDeathBillingCarry = 0;
  return {SimEvent(toggleEndedEvent(a, kDenyDeathSpellId, "deny_death"))};
}

std::vector<SimEvent> tickPerseverance(SpellContext ctx, HeadlessActor& a, double dt) {
  if (!a.perseveranceEnabled) return {};
  std::vector<SimEvent> events;
  if (a.hp > 0) {
    const PeriodicManaBill bill =
        billPeriodicMana(kPerseveranceManaPerBill, a.mana, a.perseveranceBillingCarry, dt, kPerseveranceBillSeconds);
    if (!bill.exhausted) {
      a.perseveranceBillingCarry = bill.carrySeconds;
      if (bill.charged > 0) a.mana = bill.mana;
      a.perseveranceHealSeconds += dt;
      const double power = SpellRulePorts::loadoutOf(a)->perseverancePowerPercent();
      for (int i = 0; i < kMaxIntervalsPerCall && a.perseveranceHealSeconds >= kPerseveranceHealSeconds; ++i) {
        a.perseveranceHealSeconds -= kPerseveranceHealSeconds;
        if (a.hp < a.maxHp) {
          std::int64_t heal = regenGainFromMaxPercent(a.maxHp);
          if (power > 0) heal = nearestInt(static_cast<double>(heal) * (1.0 + power / 100.0));
          (void)ctx.ports.healActor(ctx.world, a.id, heal, false, 0, std::nullopt);
        }
        ActorHealedEvent healed;
        healed.actorId = a.id;
        healed.hp = a.hp;
        healed.maxHp = a.maxHp;
        healed.mana = a.mana;
        healed.maxMana = a.maxMana;
        healed.spellId = kPerseveranceSpellId;
        events.emplace_back(std::move(healed));
      }
      return events;
    }
  }
  events.emplace_back(toggleEndedEvent(a, kPerseveranceSpellId, "perseverance"));
  for (SimEvent& e : SpellAuthority::setPerseverance(ctx, a, false)) events.push_back(std::move(e));
  return events;
}

// A row that leaves out the interval (or gives 0) pulses at the world's
// breath interval, so the breath still heals, runs out with its duration and
// takes its ward along; skipping the pulse instead would freeze the timer and
// leave the ward up for good.
double breathOfForestPulseSeconds() {
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(kBreathOfForestSpellId);
  if (entry != nullptr && entry->tickIntervalSeconds > 0) return entry->tickIntervalSeconds;
  const double global = SpellBalanceData::global().breathOfForestTickSeconds;
  return global > 0 ? global : 1.0;
}

// One pulse of the breath of forest: the caster's level and earth mastery
// size it (the target's own level when the caster has gone), the caster's
// healing done and the target's healing received scale it.
void breathOfForestPulse(SpellContext ctx, HeadlessActor& target) {
  HeadlessActor* caster =
      target.breathOfForestCasterId ? ctx.world.actorState(*target.breathOfForestCasterId) : nullptr;
  const std::int64_t level = caster != nullptr ? caster->level() : target.level();
  const double earth = caster != nullptr ? static_cast<double>(ctx.ports.earthProficiency(ctx.world, *caster)) : 0;
  const SpellGlobalBalance& global = SpellBalanceData::global();
  const std::optional<SpellPowerProfile> power = SpellBalanceData::resolvedPowerFor(kBreathOfForestSpellId);
  std::int64_t amount =
      breathOfForestTickHeal(earth, global.healBase, global.healPerLevel, power ? power->healBase : std::nullopt,
                             power ? power->healPerLevel : std::nullopt, level);
  if (amount < 1) return;
  if (caster != nullptr) amount = ctx.ports.spellHealing(*caster, amount);
  // The heal credits the caster's support at a boss.
  (void)ctx.ports.healActor(ctx.world, target.id, amount, caster != nullptr && ctx.ports.overhealToShield(caster), 5.0,
                            target.breathOfForestCasterId);
}

void tickBreathOfForest(SpellContext ctx, HeadlessActor& a, double dt) {
  if (a.breathOfForestSeconds <= 0) {
    a.breathOfForestTickSeconds = 0;
    return;
  }
  if (a.hp <= 0) {
    a.breathOfForestSeconds = 0;
    a.breathOfForestTickSeconds = 0;
    a.breathOfForestCasterId.reset();
    return;
  }
  a.breathOfForestTickSeconds += dt;
  const double interval = breathOfForestPulseSeconds();
  for (int i = 0; i < kMaxIntervalsPerCall && a.breathOfForestTickSeconds >= interval && a.breathOfForestSeconds > 0;
       ++i) {
    a.breathOfForestTickSeconds -= interval;
    a.breathOfForestSeconds -= interval;
    breathOfForestPulse(ctx, a);
  }
  if (a.breathOfForestSeconds <= 0) {
    a.breathOfForestSeconds = 0;
    a.breathOfForestWard = false;
  }
}

}  // namespace

std::vector<SimEvent> tickSpellBuffs(SpellContext ctx, double dt) {
  std::vector<SimEvent> events;
  const auto append = [&events](std::vector<SimEvent> more) {
    for (SimEvent& e : more) events.push_back(std::move(e));
  };
  // One pass per actor in table order, each step seeing what the earlier
  // ones did: the toggles bill their mana before the regeneration refills
  // it, and an actor's events come together. No step adds or removes
  // actors, so the live table is walked in place.
  ctx.world.actors.forEach([&](const std::string&, std::unique_ptr<HeadlessActor>& slot) {
    HeadlessActor& a = *slot;
    a.tickOffensiveLockout(dt);
    SpellCastGate::tickSpellCooldowns(a, dt);
    tickStalkFocus(a, ctx.world, ctx.ports, dt);
    append(ActorTicks::tickTimersBeforeHealing(a, dt));
    tickBreathOfForest(ctx, a, dt);
    tickEot(a, dt);
    append(ActorTicks::tickTimersAfterHealing(ctx.world, a, dt));
    append(tickDenyDeathMana(a, dt));
    append(tickPerseverance(ctx, a, dt));
    append(ActorTicks::tickActorRegen(ctx.world, a, dt));
  });
  ActorTicks::tickCrowdControl(ctx.world, dt);
  for (SimEvent& e : DotAuthority::tickAll(ctx, dt)) events.push_back(std::move(e));
  return events;
}

}  // namespace quill::sim
