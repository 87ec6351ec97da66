/*
 * Applies hits and heals to player actors and works out how much an incoming hit is reduced by
 * armour, resistances and class. applyActorHit is the centre: it lowers the damage step by step,
 * lets a summon or guardian take a share, spends mana, then shield, then HP, and finally tries the
 * death saves before running the consequences of a death. A guardian's share goes through the same
 * function again, with further redirection switched off. State lives in the world and its actors,
 * and side effects are queued on the world's pending event lists, while the caller gets the
 * resulting numbers back. The mitigation at the end is a separate calculation that applyActorHit
 * does not call.
 */
#include "sim/combat/actor_vitals.h"

#include <algorithm>
#include <cmath>

#include "sim/combat/actor_status.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/combat/regen_rules.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_pvp_rite_combat.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/forge/shard_effects.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/unique_item_rules.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/party/reputation.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/progression/skill_actor_mods.h"
#include "sim/progression/skill_loadout.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Takes the source list by value so its events can be moved out instead of copied; an empty list
// adds nothing.
void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// What the actor's own summon takes of a hit: its loadout's guard percent
// (at most 90) while the summon lives on the actor's floor within 9 tiles,
// never more than the summon's health.
std::int64_t summonGuardShare(const HeadlessActor& a, const HeadlessMonsterSnapshot* m, std::int64_t damage) {
  // For a hit of 100 and a guard percent of 40 the summon takes 40, or 25 if it has just 25 health
  // left. A hit of 1 cannot be split, so it stays with the actor.
  const double percent = loadoutFor(a)->sum(SkillStat::summonGuardPercent);
  if (!(percent > 0) || damage < 2 || m == nullptr || !m->alive || m->hp <= 0 || m->floorId != a.floorId) return 0;
  if (ActorVitals::chebTilesBetween(m->x, m->y, a.x, a.y) > 9) return 0;
  const std::int64_t taken = nearestInt(static_cast<double>(damage) * std::clamp(percent, 0.0, 90.0) / 100.0);
  return std::min(taken, m->hp);
}

// The guard summon takes its share first, then a party's shared-fate
// guardian a share of what is left; the damage left for the actor.
std::int64_t redirectToGuards(HeadlessDungeonState& world, HeadlessActor& a, std::int64_t damage,
                              std::int64_t sourceEntityId) {
  // The order matters: the guardian's percentage is taken from what the summon left over. With 100
  // damage, 40 lost by the summon and a 50 percent redirect, the guardian is handed 30 and 30
  // remain for the actor.
  if (const auto summonId = world.summonRegistry.entityFor(a.id)) {
    HeadlessMonsterSnapshot* m = world.monster(*summonId);
    const std::int64_t share = summonGuardShare(a, m, damage);
    if (share >= 1 && m != nullptr) {
      WorldCombatPorts ports(world);
      const std::int64_t lost = ports.applyMonsterDamage(m->entityId, share, false);
      if (lost > 0) {
        if (const HeadlessMonsterSnapshot* still = world.monster(m->entityId)) {
          EntityDamagedEvent hit;
          hit.entityId = still->entityId;
          hit.damageDealt = lost;
          hit.element = "physical";
          world.pendingUniqueProcEvents.emplace_back(std::move(hit));
          world.pendingUniqueProcEvents.emplace_back(HeadlessDungeonState::_entitySnapshotEvent(*still));
        }
        // The actor is spared what the summon really lost, not the share that was asked for, so
        // damage the summon did not take stays on the actor.
        damage = saturatingSub(damage, lost);
      }
    }
  }
  if (HeadlessActor* guardian = ActorVitals::sharedFateGuardianFor(world, a.id)) {
    damage = saturatingSub(damage, ActorVitals::shareDamageWithGuardian(world, *guardian, damage, sourceEntityId));
  }
  return damage;
}

// The actor's strongest shared-fate ability: (redirect percent, taken percent).
std::pair<double, double> sharedFateOf(const HeadlessActor& g) {
  // Without such an ability both percents are 0, which mayGuard reads as not being able to guard.
  const UniqueWeaponAbility* sf = UniqueItemRules::bestAbilityForActor(g, PassiveFamily::sharedFate);
  if (sf == nullptr) return {0.0, 0.0};
  return {sf->sharedFateRedirectPercent, sf->sharedFateTakenPercent};
}

// The position is passed in rather than an actor, so the same terms serve a party member and a
// summon. Less than 4 means a tile distance of 0 to 3.
bool mayGuard(const HeadlessActor& g, std::int64_t floorId, double x, double y) {
  if (g.hp <= 0 || !g.ready || g.floorId != floorId) return false;
  if (!(sharedFateOf(g).first > 0)) return false;
  return ActorVitals::chebTilesBetween(g.x, g.y, x, y) < 4;
}

}  // namespace

HeadlessActor* ActorVitals::sharedFateGuardianFor(HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return nullptr;
  HeadlessActor* best = nullptr;
  std::int64_t bestDistance = 0;
  for (const std::string& id : world.ports().partyMemberIdsFor(world, actorId)) {
    if (id == actorId) continue;
    HeadlessActor* g = world.actorState(id);
    if (g == nullptr || !mayGuard(*g, a->floorId, a->x, a->y)) continue;
    const std::int64_t d = chebTilesBetween(g->x, g->y, a->x, a->y);
    // Equal distances are settled by the lower id, so the choice does not depend on the order of
    // the party list: with "b" and "a" both one tile away, "a" guards.
    if (best == nullptr || d < bestDistance || (d == bestDistance && g->id < best->id)) {
      best = g;
      bestDistance = d;
    }
  }
  return best;
}

// There is one candidate, the owner, so nothing is ranked; a monster without an owner, or whose
// owner is unknown to the world, gets no guardian.
HeadlessActor* ActorVitals::sharedFateGuardianForSummon(HeadlessDungeonState& world,
                                                        const HeadlessMonsterSnapshot& monster) {
  const auto& owner = monster.disposition.ownerActorId;
  if (!owner) return nullptr;
  HeadlessActor* g = world.actorState(*owner);
  return g != nullptr && mayGuard(*g, monster.floorId, monster.x, monster.y) ? g : nullptr;
}

std::int64_t ActorVitals::shareDamageWithGuardian(HeadlessDungeonState& world, HeadlessActor& guardian,
                                                  std::int64_t damage, std::int64_t sourceEntityId) {
  const auto [percent, takenPercent] = sharedFateOf(guardian);
  // With 200 damage, a redirect of 30 and no taken percent set, 60 is redirected, the guardian is
  // hit for 50 percent of that, 30, and the ward is spared the full 60.
  const std::int64_t redirected = nearestInt(static_cast<double>(damage) * percent / 100.0);
  // A share that rounds to nothing, or to the whole hit, is not redirected, so the ward keeps at
  // least 1 damage whenever a guardian steps in.
  if (redirected < 1 || redirected >= damage) return 0;
  const std::int64_t taken = std::max<std::int64_t>(
      1, nearestInt(static_cast<double>(redirected) * (takenPercent > 0 ? takenPercent : 50.0) / 100.0));
  const std::string id = guardian.id;
  // Redirection is off for this hit, otherwise two members who guard each other could pass the
  // damage back and forth. The guardian's other defences still apply.
  const auto hit = applyActorHit(world, id, taken, {.sharedFateRedirect = false, .sourceEntityId = sourceEntityId});
  // The result of this nested hit goes no further than here, so the guardian's damage event has to
  // be queued at this point. A hit that costs the guardian no HP queues none.
  if (hit && hit->damageTaken > 0) {
    ActorDamagedEvent e;
    e.actorId = id;
    e.damageDealt = hit->damageTaken;
    e.hp = hit->hp;
    e.maxHp = hit->maxHp;
    e.mana = hit->mana;
    e.maxMana = hit->maxMana;
    e.manaPaid = hit->manaPaid;
    e.magicShieldActive = hit->magicShieldActive;
    e.denyDeathProc = hit->denyDeathProc;
    e.element = "physical";
    world.pendingUniqueProcEvents.emplace_back(std::move(e));
  }
  // The ward is spared this amount even if the guardian's own defences stopped the hit.
  return redirected;
}

// The three zeros are the HP lost, the mana paid and the total dealt; the rest is copied from the
// actor.
ActorHitApply ActorVitals::unchanged(const HeadlessActor& a) {
  return ActorHitApply{a.hp, a.maxHp, a.mana, a.maxMana, 0, 0, 0, a.magicShieldActive, false};
}

// Damage of 200 weakened by 25 percent becomes 150. At 100 percent the result would be 0 and is
// raised to 1; damage that is already 0 or less is returned as it came.
std::int64_t ActorVitals::weakenedDamage(double remainingSeconds, double percent, std::int64_t damage) noexcept {
  if (!(remainingSeconds > 0) || !(percent > 0) || damage <= 0) return damage;
  return std::max<std::int64_t>(
      1, nearestInt(static_cast<double>(damage) * (100.0 - std::clamp(percent, 0.0, 100.0)) / 100.0));
}

// Positions are turned into tiles of 16 units before they are subtracted, and the larger axis
// counts. From (32, 16) to (80, 32) is tile (2, 1) to (5, 2), a distance of 3.
std::int64_t ActorVitals::chebTilesBetween(double x1, double y1, double x2, double y2) noexcept {
  const std::int64_t dx = saturatingInt(x1 / 16.0) - saturatingInt(x2 / 16.0);
  const std::int64_t dy = saturatingInt(y1 / 16.0) - saturatingInt(y2 / 16.0);
  return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

// An empty result means there was no hit to report: no damage, an unknown actor, or damage reduced
// below 1. A hit that was stopped by immunity, a block or the ward returns the actor's present
// values instead, so callers must tell the two apart.
std::optional<ActorHitApply> ActorVitals::applyActorHit(HeadlessDungeonState& world, const std::string& actorId,
                                                        std::int64_t damage, const ActorHitOptions& o) {
  HeadlessActor* found = world.actorState(actorId);
  if (damage <= 0 || found == nullptr) return std::nullopt;
  HeadlessActor& a = *found;

  // The attacker's weakening comes first: it shrinks what the attacker deals,
  // before the victim's own defences.
  if (o.sourceEntityId != 0) {
    if (const HeadlessMonsterSnapshot* m = world.monster(o.sourceEntityId)) {
      damage = weakenedDamage(m->weakenRemainingSeconds, m->weakenPercent, damage);
    }
  } else if (o.sourceActorId) {
    if (const HeadlessActor* src = world.actorState(*o.sourceActorId)) {
      damage = weakenedDamage(src->weakenRemainingSeconds, src->weakenPercent, damage);
    }
  }
  // A resuming client that has not reported ready cannot be hurt.
  if (!a.ready) return unchanged(a);
  damage = CombatMath::applyDefenderDamageReduction(damage, {.stoneSkinActive = a.stoneSkinActive});
  if (damage < 1) return std::nullopt;
  const double now = world.elapsedSeconds;
  UniqueAccessoryProcState& procs = world.uniqueAccessoryProcs;
  // The running buff is looked up by actor id, while readiness further down is looked up by
  // account. The percent is read from the ability the actor has now, so without that ability a
  // running buff reduces nothing.
  if (procs.lastStandBuffRunning(a.id, now)) {
    const UniqueWeaponAbility* ls = UniqueItemRules::bestAbilityForActor(a, PassiveFamily::lastStand);
    const double p = ls == nullptr ? 0 : std::clamp(ls->lastStandDamageReductionPercent, 0.0, 100.0);
    if (p > 0) damage = std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * (100.0 - p) / 100.0));
  }
  // This stands before the guards and the mana split, so a hit during the immunity costs no mana
  // and is not passed on to a summon or guardian.
  if (a.denyDeathGraceSeconds > 0) return unchanged(a);
  // A blocked hit, or one the ward swallows whole, does nothing: no mana,
  // HP or shield, and none of the later rites (bulwark, vengeance, tempering).
  if (ForgeDefensiveRites::blocksHit(world, a)) return unchanged(a);
  // The guards come before the ward, so the ward is spent on what they left. Their losses stand
  // even if the ward then absorbs the rest.
  if (o.sharedFateRedirect) damage = redirectToGuards(world, a, damage, o.sourceEntityId);
  damage = ForgeScalingRites::absorbWithWard(world, a, damage);
  if (damage <= 0) return unchanged(a);

  // Mana split: with the magic shield at least the whole hit goes to mana
  // while mana lasts.
  const double passiveToMana = a.passiveDamageToManaPercent + loadoutFor(a)->passiveDamageToManaPercent() +
                               UniqueItemRules::damageToManaBonusPercentForActor(a);
  const std::int64_t splitPercent = CombatMath::incomingDamageManaSplitPercent(a.magicShieldActive, passiveToMana);
  const ManaSplit split = CombatMath::splitIncomingDamageToMana(damage, a.mana, static_cast<double>(splitPercent));
  a.mana = split.manaAfter;
  const std::int64_t manaPaid = split.manaPaid;
  // The break is remembered because the flag is cleared at once, while the mana rebound it can
  // trigger has to wait until the actor is known to have survived.
  const bool shieldBroke = a.magicShieldActive && a.mana < 1;
  if (shieldBroke) a.magicShieldActive = false;

  const std::int64_t hpPart = std::max<std::int64_t>(0, split.hpDamage);
  std::int64_t absorbed = 0;
  std::int64_t hpDamage = hpPart;
  // The shield covers just the part that was not paid in mana. With 80 left for HP and a shield of
  // 30, the shield drops to 0 and 50 goes on to HP.
  if (a.overhealShield >= 1 && hpPart >= 1) {
    absorbed = std::min(a.overhealShield, hpPart);
    hpDamage = hpPart - absorbed;
    setOverhealShield(world, a, a.overhealShield - absorbed);
  }
  // Capped after the shield, so the shield is still used up. An actor with 5 HP facing 9 damage
  // loses 4 and keeps 1.
  if (o.nonLethal) hpDamage = std::min(hpDamage, std::max<std::int64_t>(a.hp - 1, 0));

  const std::int64_t hpBefore = a.hp;
  // Deny death is tried before the unique rebirth, so a save that leaves the actor with HP does
  // not spend the rebirth cooldown.
  const DenyDeathAbsorb taken = absorbDenyDeathHit(a.denyDeathActive, hpBefore, hpDamage);
  a.hp = taken.hpAfter;
  std::int64_t hpLost = taken.damageTaken;
  bool denyDeathProc = taken.denied;
  if (taken.denied) {
    // The save is spent, and a short immunity keeps the next hit of the
    // same volley from finishing the job.
    a.denyDeathActive = false;
    a.denyDeathGraceSeconds = 2.0;
  }
  if (hpBefore > 0 && a.hp < 1) {
    // A unique rebirth: once per cooldown per account, the lethal hit heals
    // instead and a short immunity follows.
    const UniqueWeaponAbility* rb = UniqueItemRules::bestAbilityForActor(a, PassiveFamily::rebirth);
    const std::string account = UniqueItemRules::accountKey(a);
    if (rb != nullptr && rb->rebirthCooldownSeconds > 0 && procs.rebirthReady(account, now)) {
      procs.armRebirth(account, now, rb->rebirthCooldownSeconds);
      UniquePassiveCooldowns::notePassiveCooldown(world, a, UniquePassiveCooldown::rebirth, rb->rebirthCooldownSeconds);
      // The longer immunity wins, so a rebirth never shortens one already running; 2 seconds apply
      // when the ability names none.
      a.denyDeathGraceSeconds =
          std::max(a.denyDeathGraceSeconds, rb->rebirthImmunitySeconds > 0 ? rb->rebirthImmunitySeconds : 2.0);
      const std::int64_t cap = std::max<std::int64_t>(a.maxHp, 1);
      a.hp = std::clamp<std::int64_t>(
          std::max<std::int64_t>(1, nearestInt(static_cast<double>(a.maxHp) * rb->rebirthHealPercent / 100.0)), 1, cap);
      denyDeathProc = true;
      // The loss is measured again after the heal. An actor with 40 HP reborn at 30 percent of 200
      // stands at 60, so the reported loss is 0 and not negative.
      hpLost = std::max<std::int64_t>(hpBefore - a.hp, 0);
    }
  }
  const bool died = hpBefore >= 1 && a.hp < 1;
  if (!died && a.hp > 0 && a.maxHp > 0) {
    // Last stand: below its threshold a surviving actor heals once per
    // cooldown of its account.
    const UniqueWeaponAbility* ls = UniqueItemRules::bestAbilityForActor(a, PassiveFamily::lastStand);
    // Without a threshold of its own the ability uses 30 percent: at 1000 maximum HP, 299 triggers
    // it and 300 does not.
    const double fraction =
        ls != nullptr && ls->lastStandThresholdPercent > 0 ? ls->lastStandThresholdPercent / 100.0 : 0.3;
    // The heal is 0 when the actor has no such ability, and the test for a positive heal is what
    // allows the pointer to be used below.
    const double heal = ls == nullptr ? 0 : ls->lastStandHealPercent;
    const std::string account = UniqueItemRules::accountKey(a);
    if (heal > 0 && static_cast<double>(a.hp) < static_cast<double>(a.maxHp) * fraction &&
        procs.lastStandReady(account, now)) {
      const double cooldown = ls->lastStandCooldownSeconds > 0 ? ls->lastStandCooldownSeconds : 60.0;
      procs.armLastStand(a.id, account, now, ls->lastStandBuffSeconds > 0 ? ls->lastStandBuffSeconds : 4.0, cooldown);
      UniquePassiveCooldowns::notePassiveCooldown(world, a, UniquePassiveCooldown::lastStand, cooldown);
      a.hp = std::min(a.maxHp, saturatingAdd(a.hp, std::max<std::int64_t>(
                                                       1, nearestInt(static_cast<double>(a.maxHp) * heal / 100.0))));
      ActorHealedEvent healed;
      healed.actorId = a.id;
      healed.hp = a.hp;
      healed.maxHp = a.maxHp;
      healed.mana = a.mana;
      healed.maxMana = a.maxMana;
      healed.sourceActorId = a.id;
      world.pendingUniqueProcEvents.emplace_back(std::move(healed));
    }
    ForgeDefensiveRites::raiseBulwark(world, a);
    if (shieldBroke) ForgeDefensiveRites::manaRebound(world, a);
  }
  // Everything the hit cost the actor: 40 mana, 20 shield and 40 HP make 100. It can be positive
  // while the HP loss is 0, so a hit paid wholly in mana still counts for the rites and the fight
  // status below.
  const std::int64_t dealt = saturatingAdd(saturatingAdd(manaPaid, hpLost), absorbed);
  // Vengeance is stored by survivors alone, while tempering also follows a lethal hit.
  if (a.hp > 0) ForgePvpRiteCombat::storeVengeance(world, a, dealt);
  if (dealt > 0) ForgeResistanceRites::temperOnHitTaken(world, a);

  // Damage from the actor itself, an empty id or a source the world does not know is not treated
  // as a player's attack.
  const bool fromOtherPlayer = o.sourceActorId && !o.sourceActorId->empty() && *o.sourceActorId != a.id &&
                               world.actorState(*o.sourceActorId) != nullptr;
  if (dealt > 0 && a.hp > 0 && fromOtherPlayer) {
    a.combatStatusSeconds = 10.0;
    world.pendingCombatStatusEvents.emplace_back(CombatStatusEvent{a.id, 10.0, a.engagedWithMonsters, {}});
  }
  if (o.sourceActorId && !o.sourceActorId->empty() && (dealt > 0 || died)) {
    appendAll(world.pendingDeathEvents, ReputationAuthority::creditOpenWorldHit(world, *o.sourceActorId, died, a.id));
  }
  if (died && fromOtherPlayer) {
    // fromOtherPlayer has already found this actor in the world, which is why the pointer is used
    // without another check.
    HeadlessActor* killer = world.actorState(*o.sourceActorId);
    // The fight status is tied to open-world PvP, but the soulbind call below follows a kill by
    // another player anywhere.
    if (killer->pvpEnabled && isOpenWorldPlayerPair(world, killer->id, a.id)) {
      appendAll(world.pendingDeathEvents, ActorStatus::armFightStatus(*killer, true));
    }
    appendAll(world.pendingDeathEvents, ForgePvpRiteCombat::soulbindOnPlayerKill(killer));
  }
  if (died) {
    // HP and shield are settled before occupancy is synchronised and the death is handed on, so
    // the calls that follow see an actor who is already dead. The running forest heal is cleared
    // too, so it does not carry on past the death.
    a.hp = 0;
    ++a.placementSerial;
    setOverhealShield(world, a, 0);
    a.revivalSeconds = 60.0;
    a.breathOfForestSeconds = 0;
    a.breathOfForestTickSeconds = 0;
    a.breathOfForestCasterId.reset();
    world.syncActorOccupancy(a.id);
    appendAll(world.pendingDoorEvents, world._closeDoorsOnPlayerDeath(a));
    appendAll(world.pendingDeathEvents, DeathMarkerAuthority::recordDeath(world, a));
    appendAll(world.pendingDeathEvents,
              DeathConsequencesAuthority::applyNormalPlayerDeath(world, a, o.sourceActorId.value_or("")));
    ArenaAuthority::applyLethalHit(world, a.id);
    appendAll(world.pendingDeathEvents, NightReignAuthority::applyLethalHit(world, a.id));
  }
  // The HP loss and the total dealt are reported separately, and the HP already includes any
  // rebirth or last-stand heal.
  return ActorHitApply{a.hp, a.maxHp, a.mana, a.maxMana, hpLost, manaPaid, dealt, a.magicShieldActive, denyDeathProc};
}

// Sets HP directly, past the defences and without the consequences of a death: no revival
// countdown, shield removal or death events. Falling to 0 still advances the placement serial, as
// a lethal hit does.
bool ActorVitals::setActorHp(HeadlessDungeonState& world, const std::string& actorId, std::int64_t hp) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return false;
  const std::int64_t before = a->hp;
  a->hp = std::clamp<std::int64_t>(hp, 0, std::max<std::int64_t>(a->maxHp, 0));
  if (before > 0 && a->hp == 0) ++a->placementSerial;
  world.syncActorOccupancy(actorId);
  return true;
}

// An actor without a hunter class gets the amount unchanged. A bonus of 40 percent turns a heal of
// 50 into 70.
std::int64_t ActorVitals::scaleIncomingHeal(const HeadlessActor& a, std::int64_t amount) {
  if (amount <= 0) return 0;
  if (!a.hunterClassId || a.maxHp <= 0) return amount;
  const double most = loadoutFor(a)->warriorHealMaxBonusPercent();
  if (!(most > 0)) return amount;
  const double bonus = missingHpBonusPercent(a.hp, a.maxHp, most);
  return bonus > 0 ? nearestInt(static_cast<double>(amount) * (1.0 + bonus / 100.0)) : amount;
}

std::int64_t ActorVitals::scaleActorHealingReceivedBonuses(const HeadlessActor& a, std::int64_t amount,
                                                           double witherPercent) {
  const double e = a.equipment.empty() ? 0.0 : ShardEffects::earthHealingReceivedPercent(a.equipment);
  // The earth bonus is applied and rounded first, then the unique percent less the wither. A heal
  // of 100 with 20 percent earth gives 120; a unique 10 less a wither of 30 is -20, which leaves
  // 96.
  if (e > 0) amount = saturatingInt(std::round(static_cast<double>(amount) * (e / 100.0 + 1.0)));
  return scaleActorHealingReceived(a, amount, witherPercent);
}

std::int64_t ActorVitals::scaleActorHealingReceived(const HeadlessActor& a, std::int64_t amount, double witherPercent) {
  // The wither is subtracted from the unique percent rather than multiplied in, so equal values
  // cancel and the amount passes through untouched.
  const double s = UniqueItemRules::healingReceivedPercentForActor(a) - std::clamp(witherPercent, 0.0, 100.0);
  if (amount < 1 || s == 0) return amount;
  return std::max<std::int64_t>(0, saturatingInt(std::round(static_cast<double>(amount) * (s / 100.0 + 1.0))));
}

double ActorVitals::totalHealingReceivedPercentForActor(const HeadlessActor& a) {
  const double earth = a.equipment.empty() ? 0.0 : ShardEffects::earthHealingReceivedPercent(a.equipment);
  const double e = earth > 0 ? earth : 0.0;
  const double u = UniqueItemRules::healingReceivedPercentForActor(a);
  // The two bonuses multiply, as they do in the heal itself: 20 and 10 percent give 1.2 times 1.1,
  // shown as 32 and not 30. A running wither is not part of this figure.
  const double total = e == 0 ? u : ((e / 100.0 + 1.0) * (u / 100.0 + 1.0) - 1.0) * 100.0;
  return std::max(-100.0, total);
}

std::int64_t ActorVitals::healActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t amount,
                                    const HealOptions& options) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return 0;
  // A dead actor is turned away here, before any scaling, so a heal cannot raise it.
  if (amount < 1 || a->hp < 1) return a->hp;
  // The starting HP and shield are kept so that the support credited below counts what was really
  // gained, not the size of the heal.
  const std::int64_t hp0 = a->hp;
  const std::int64_t shield0 = a->overhealShield;
  // Class and item bonuses come before the rite's cut, so the cut works on the raised amount, and
  // the overflow to the shield is measured after both.
  amount = scaleIncomingHeal(*a, amount);
  amount = scaleActorHealingReceivedBonuses(*a, amount, ForgePvpRiteCombat::witherPercentFor(world, actorId));
  amount = ForgePvpRiteCombat::cutHealing(world, actorId, amount);
  const std::int64_t cap = std::max<std::int64_t>(a->maxHp, 0);
  const std::int64_t sum = saturatingAdd(a->hp, amount);
  a->hp = std::clamp<std::int64_t>(sum, 0, cap);
  if (options.overhealToShield) {
    // An actor at 90 of 100 HP healed for 30 ends at 100, and the other 20 goes to the shield.
    // Without the option that surplus is lost.
    const std::int64_t overflow = amount >= 1 && sum > cap ? sum - cap : 0;
    if (overflow >= 1) grantOverhealShield(world, actorId, overflow, options.overhealShieldSeconds);
  }
  // A heal given by another is support its giver may be credited with at a boss.
  if (options.sourceActorId) {
    const std::int64_t support = (a->hp - hp0) + std::max<std::int64_t>(0, a->overhealShield - shield0);
    BossChestAuthority::noteSupport(world, support, *options.sourceActorId, actorId);
  }
  return a->hp;
}

// Unlike a heal on an actor, the amount is not scaled by any bonus. A dead monster's HP is
// returned unchanged, so this does not bring it back.
std::int64_t ActorVitals::healMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t amount) {
  HeadlessMonsterSnapshot* m = world.monster(entityId);
  if (m == nullptr) return 0;
  if (!m->alive || amount < 1) return m->hp;
  m->hp = std::clamp<std::int64_t>(saturatingAdd(m->hp, amount), 0, std::max<std::int64_t>(m->maxHp, 0));
  return m->hp;
}

std::int64_t ActorVitals::grantOverhealShield(HeadlessDungeonState& world, const std::string& actorId,
                                              std::int64_t amount, double durationSeconds) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return 0;
  if (amount < 1 || a->hp < 1) return a->overhealShield;
  // The duration is written before the shield is set, because the queued event reads it from the
  // actor. It replaces the time left, even when the new duration is shorter.
  a->overhealShieldSeconds = durationSeconds;
  const std::int64_t shield = grantedOverhealShield(amount, a->overhealShield, a->maxHp);
  // Forced, because a grant may leave the amount as it was, for instance at its limit, and the
  // renewed duration still has to be announced.
  setOverhealShield(world, *a, shield, true);
  return a->overhealShield;
}

void ActorVitals::setOverhealShield(HeadlessDungeonState& world, HeadlessActor& a, std::int64_t amount, bool force) {
  // An empty shield has no time left, so amount and duration are cleared together.
  if (amount < 1) {
    amount = 0;
    a.overhealShieldSeconds = 0;
  }
  // An unchanged amount queues no event unless forced, so clearing a shield that is already empty
  // stays silent.
  if (!force && amount == a.overhealShield) return;
  a.overhealShield = amount;
  world.pendingOverhealShieldEvents.emplace_back(
      ActorShieldEvent{a.id, a.overhealShield, a.maxHp, a.overhealShieldSeconds});
}

}  // namespace quill::sim

namespace quill::sim {

namespace {

// A player's resistance sheet raised by the skill tree's elemental bonus; the
// physical share keeps the sheet's value, since its bonus joins the physical
// resistance percent instead.
struct RaisedResistances {
  // Borrowed from the actor and not copied, so the actor must outlive any lookup built on this.
  const CreatureResistanceSheet* sheet;
  double elementalBonus;
};

// The context must point to a RaisedResistances, since the cast cannot check it; the lookup pairs
// the two in mitigateIncomingOnHeadlessActor.
double raisedResistancePercent(const void* context, DamageElement element) {
  const auto& r = *static_cast<const RaisedResistances*>(context);
  const double base = resistancePercentFor(*r.sheet, element);
  if (element == DamageElement::physical) return base;
  // The limit applies to the sum: a base of 60 with a bonus of 20 gives 75, not 80.
  return std::clamp(base + r.elementalBonus, 0.0, 75.0);
}

}  // namespace

// The attacker's position is for the hunter class's situational defence,
// which reads the distance to the attacker; it joins with the skill rules.
std::int64_t mitigateIncomingOnHeadlessActor(std::int64_t damage, DamageElement element, const HeadlessActor& actor,
                                             double sourceX, double sourceY, std::int64_t armorPenetration) {
  // The actor is read and not changed; the return value is the damage left, and 0 when there was
  // none to begin with.
  if (damage < 1) return 0;
  const double distance = static_cast<double>(ActorVitals::chebTilesBetween(sourceX, sourceY, actor.x, actor.y));
  const auto defense = HunterClassRules::incomingDefense(static_cast<double>(actor.hp), actor.hunterClassId,
                                                         static_cast<double>(actor.maxHp), actor.skillPoints, distance,
                                                         actor.physicalDefensePercent);
  const double elementalBonus = SkillActorMods::elementalResistanceBonusPercent(actor);
  // This must stay a named local, because the lookup keeps a pointer to it that is read during the
  // damage calculation below.
  const RaisedResistances raised{&actor.resistances, elementalBonus};
  const ResistanceLookup lookup =
      elementalBonus > 0 ? ResistanceLookup{&raised, &raisedResistancePercent} : resistanceLookup(actor.resistances);
  damage = CombatMath::applyIncomingDamage(
      damage, element, lookup,
      {.armor = actor.armor,
       .armorPenetration = armorPenetration,
       .flatElementalResistance = actor.elementalArmor,
       .physicalResistancePercent =
           defense.physicalResistancePercent + SkillActorMods::physicalResistanceBonusPercent(actor)});
  // Each step works on the result of the one before and may round, so changing the order can
  // change the final number: armour and resistances first, then the class reductions, the unique
  // items and last the forest ward.
  damage = CombatMath::applyDefenderDamageReduction(
      damage, {.classDamageReductionPercent = defense.distanceDamageNegationPercent,
               .warriorPassiveReductionPercent = defense.valorDamageReductionPercent});
  damage = UniqueItemRules::scaleDamageReceivedForActor(damage, actor);
  return SkillActorMods::breathOfForestWarded(damage, actor);
}

}  // namespace quill::sim
