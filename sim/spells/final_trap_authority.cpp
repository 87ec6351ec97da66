/*
 * Runs the life of a laid trap, held in world.spells.finalTraps under its owner's id, so an owner
 * has one at a time. place stores it; tick counts it down and then closes it, leaves it waiting,
 * or gathers the victims in reach and detonates it. Detonation, expiry and cancel all erase the
 * stored entry first and then take their closing events from one helper, which also starts the
 * cooldown. The closing code therefore works on a copy of the trap, not on the stored entry.
 */
#include "sim/spells/final_trap_authority.h"

#include <algorithm>

#include "imports/content_json.h"
#include "imports/spell_balance.h"
#include "sim/combat/attack_rules.h"
#include "sim/core/numbers.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/protocol/messages_status.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_events.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/final_trap_charges.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kSpell = 9072;

// Exactly one of entityId and actorId is set, and detonate picks the attack call by actorId. The
// charges are copied at gathering so that the victims can be sorted by them.
struct TrapVictim {
  std::string chargeKey;
  std::optional<std::int64_t> entityId;
  std::optional<std::string> actorId;
  std::int64_t charges = 0;
};

void appendFinalTrapEvents(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The reach is a square: a radius of 2 covers 5 by 5 tiles around the trap. Positions are turned
// into tiles first, so where a creature stands within its tile makes no difference.
bool withinTrap(const FinalTrapState& trap, std::int64_t floorId, double x, double y) {
  return floorId == trap.floorId &&
         chebyshevTileDistance(trap.tileX, trap.tileY, creatureTile(x), creatureTile(y)) <= trap.radiusTiles;
}

// The closing pair, with the cooldown that the trap held back until now.
std::vector<SimEvent> endedEvents(HeadlessDungeonState& world, SpellRulePorts& ports, const FinalTrapState& trap) {
  HeadlessActor* owner = world.actorState(trap.ownerActorId);
  // An owner no longer in the world gets no cooldown and no closing events.
  if (owner == nullptr) return {};
  // Started before the event is built, because the cooldown left is read back from the owner
  // below.
  SpellCastGate::startCooldowns(ports, *owner, kSpell);
  SpellCastEvent e = acceptedCastEvent(*owner, kSpell);
  // The trap's floor: the owner may have left it, which is what ends the trap.
  e.floorId = trap.floorId;
  e.buffKind = "final_trap";
  e.toTileX = trap.tileX;
  e.toTileY = trap.tileY;
  if (const double* left = owner->spellCooldowns.get(kSpell)) e.cooldownRemainingSeconds = *left;
  return {SimEvent(std::move(e)), SimEvent(FinalTrapStatusEvent{owner->id, false, 0, 0})};
}

// Gathers everyone the trap would strike now. tick detonates as soon as this list is not empty, so
// a rule changed here also changes what sets the trap off, not just who is hurt.
std::vector<TrapVictim> victimsOnTrap(HeadlessDungeonState& world, SpellRulePorts& ports, const FinalTrapState& trap,
                                      const HeadlessActor& owner) {
  std::vector<TrapVictim> out;
  const auto chargesOf = [&](const std::string& key) {
    const std::int64_t* n = trap.charges.get(key);
    return n != nullptr ? *n : 0;
  };
  for (const HeadlessMonsterSnapshot* m : world.monstersOnFloor(trap.floorId)) {
    if (!m->alive || m->hp <= 0 || !withinTrap(trap, m->floorId, m->x, m->y)) continue;
    if (m->isFriendly() && !NonPvpAuthority::actorVsOwnedSummonAllowed(owner.id, m->disposition.ownerActorId, world)) {
      continue;
    }
    std::string key = FinalTrapCharges::monsterKey(m->entityId);
    const std::int64_t n = chargesOf(key);
    out.push_back({std::move(key), m->entityId, std::nullopt, n});
  }
  const std::vector<std::string> party = world.ports().partyMemberIdsFor(world, owner.id);
  for (const std::string& id : world.actors.keys()) {
    const HeadlessActor* a = world.actorState(id);
    if (a == nullptr || id == owner.id || a->hp < 1 || !withinTrap(trap, a->floorId, a->x, a->y)) continue;
    if (std::find(party.begin(), party.end(), id) != party.end()) continue;
    // A player counts only if the owner has PvP on, both sides may start hostile actions, the
    // victim has no open-world protection and the pair is allowed. A player spared here does not
    // set the trap off either.
    if (!owner.pvpEnabled || !NonPvpAuthority::actorCanInitiateHostileAction(world, owner.id) ||
        !NonPvpAuthority::actorCanInitiateHostileAction(world, id) || ports.protectsFromOpenWorldPvp(world, id) ||
        !ports.pvpPairAllowed(world, owner.id, id)) {
      continue;
    }
    std::string key = FinalTrapCharges::actorKey(id);
    const std::int64_t n = chargesOf(key);
    out.push_back({std::move(key), std::nullopt, id, n});
  }
  return out;
}

std::vector<SimEvent> detonate(HeadlessDungeonState& world, SpellRulePorts& ports, const FinalTrapState& trap,
                               HeadlessActor& owner, std::vector<TrapVictim> victims) {
  // Erased before any hit, so isActive already answers false while the attacks resolve.
  world.spells.finalTraps.erase(trap.ownerActorId);
  // The most charged are paid first; a dry owner strikes the rest at the base.
  std::stable_sort(victims.begin(), victims.end(),
                   [](const TrapVictim& a, const TrapVictim& b) { return a.charges > b.charges; });
  // A 30 percent cut makes a charge cost 35 mana instead of 50; the limit of 90 percent keeps the
  // cost at 5.
  const double cut =
      std::clamp(SpellRulePorts::loadoutOf(owner)->sum(SkillStat::finalTrapChargeCostPercent), 0.0, 90.0);
  const std::int64_t perCharge =
      cut > 0 ? roundHalfAway((1.0 - cut / 100.0) * static_cast<double>(FinalTrapAuthority::kManaPerCharge))
              : FinalTrapAuthority::kManaPerCharge;
  std::vector<SimEvent> events;
  for (const TrapVictim& v : victims) {
    const std::int64_t charges = std::clamp<std::int64_t>(v.charges, 0, kMaxFinalTrapCharges);
    // The victims are paid for from one pool. With 230 mana at 50 a charge, a victim with 4
    // charges takes 200 and is hit at scale 1.0; the next, with 3, finds 30 mana, affords none and
    // is hit at 0.5.
    const std::int64_t affordable =
        perCharge <= 0 ? kMaxFinalTrapCharges : std::max<std::int64_t>(owner.mana, 0) / perCharge;
    const std::int64_t spent = std::min(charges, affordable);
    // The mana goes before the attack resolves, so it is spent whatever the hit then does.
    owner.mana = std::clamp<std::int64_t>(saturatingSub(owner.mana, saturatingMul(perCharge, spent)), 0, owner.maxMana);
    const SpellHitOptions hit{.areaDamageScale = FinalTrapAuthority::damageScale(spent)};
    if (v.actorId) {
      appendFinalTrapEvents(
          events,
          ports.applyAttackActor(
              world, AttackActorIntent{owner.id, *v.actorId, "spell", kSpell, trap.element, trap.armorPenetration, {}},
              hit));
    } else {
      appendFinalTrapEvents(events,
             ports.applyAttackEntity(
                 world,
                 AttackEntityIntent{owner.id, *v.entityId, "spell", kSpell, trap.element, trap.armorPenetration, {}},
                 hit));
    }
  }
  appendFinalTrapEvents(events, endedEvents(world, ports, trap));
  return events;
}

}  // namespace

double FinalTrapAuthority::durationSeconds() {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(kSpell);
  return e != nullptr && e->buffDurationSeconds > 0 ? e->buffDurationSeconds : 60.0;
}

std::int64_t FinalTrapAuthority::baseRadiusTiles() {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(kSpell);
  return e != nullptr && e->areaRadius > 0 ? e->areaRadius : 0;
}

double FinalTrapAuthority::damageScale(std::int64_t spentCharges) noexcept {
  return static_cast<double>(std::clamp<std::int64_t>(spentCharges, 0, kMaxFinalTrapCharges)) * 0.125 + 0.5;
}

bool FinalTrapAuthority::isActive(const HeadlessDungeonState& world, const std::string& actorId) {
  return world.spells.finalTraps.contains(actorId);
}

std::vector<SimEvent> FinalTrapAuthority::place(HeadlessDungeonState& world, const HeadlessActor& caster,
                                                const CastSpellIntent& intent) {
  FinalTrapState trap;
  trap.ownerActorId = caster.id;
  trap.floorId = caster.floorId;
  trap.tileX = creatureTile(caster.x);
  trap.tileY = creatureTile(caster.y);
  // A radius the skills could push past any floor is held to the spells' reach.
  trap.radiusTiles = std::clamp<std::int64_t>(
      SkillSpellMods::finalTrapRadiusTiles(SpellRulePorts::loadoutOf(caster).get(), baseRadiusTiles()), 0,
      kMaxSpellReachTiles);
  trap.remainingSeconds = durationSeconds();
  trap.armorPenetration = intent.armorPenetration;
  // Overwrites any earlier entry of the caster. The status is built from the stored trap, because
  // the local one has been moved from.
  const FinalTrapState& stored = world.spells.finalTraps.insert_or_assign(caster.id, std::move(trap));
  return {SimEvent(FinalTrapCharges::status(stored))};
}

std::vector<SimEvent> FinalTrapAuthority::cancel(HeadlessDungeonState& world, SpellRulePorts& ports,
                                                 const std::string& actorId) {
  const FinalTrapState* found = world.spells.finalTraps.get(actorId);
  if (found == nullptr) return {};
  // A copy, since the erase below ends the life of the entry that found points to.
  const FinalTrapState trap = *found;
  world.spells.finalTraps.erase(actorId);
  return endedEvents(world, ports, trap);
}

std::vector<SimEvent> FinalTrapAuthority::tick(HeadlessDungeonState& world, SpellRulePorts& ports, double dt) {
  if (world.spells.finalTraps.empty()) return {};
  std::vector<SimEvent> events;
  for (const std::string& ownerId : world.spells.finalTraps.keys()) {
    FinalTrapState* live = world.spells.finalTraps.get(ownerId);
    if (live == nullptr) continue;
    live->remainingSeconds -= dt;
    // Copied after the countdown, so it has the new time and outlives the erase in either branch.
    const FinalTrapState trap = *live;
    HeadlessActor* owner = world.actorState(ownerId);
    // Tested before any victim is looked for: on the step the time runs out, the trap closes
    // without firing, even with a monster on it.
    if (owner == nullptr || owner->hp <= 0 || owner->floorId != trap.floorId || trap.remainingSeconds <= 0) {
      world.spells.finalTraps.erase(ownerId);
      appendFinalTrapEvents(events, endedEvents(world, ports, trap));
      continue;
    }
    // A stunned or protected owner's trap keeps counting down but holds fire.
    if (owner->stunSeconds > 0 || NonPvpAuthority::isActorProtected(world, owner)) continue;
    std::vector<TrapVictim> victims = victimsOnTrap(world, ports, trap, *owner);
    if (!victims.empty()) appendFinalTrapEvents(events, detonate(world, ports, trap, *owner, std::move(victims)));
  }
  return events;
}

}  // namespace quill::sim
