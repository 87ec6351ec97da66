/*
 * Applies what a landed hit gives back or throws back. On the attacker's side, the percent
 * functions add up skills, unique items and weapon shards, and applyOnHitResourceRestore turns the
 * damage dealt into mana, life and summon healing. On the victim's side, ThornsReflect takes the
 * health lost, gets the percent from ThornsMath and damages either the attacking player or the
 * attacking monster. Both sides read skills through loadoutFor, change the world first and then
 * build their events from the resulting state.
 */
#include "sim/combat/on_hit_effects.h"

#include <algorithm>
#include <cmath>

#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/core/numbers.h"
#include "sim/forge/shard_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/outfit_achievement_authority.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr double kRestoreCapPercent = 50.0;
constexpr double kPvpThornsCapPercent = 45.0;

std::string number(double v) {
  const double whole = std::round(v);
  if (std::abs(v - whole) < 1e-9) return std::to_string(static_cast<std::int64_t>(whole));
  const double tenth = std::round(v * 10.0) / 10.0;
  std::string s = std::to_string(tenth);
  return s.substr(0, s.find('.') + 2);
}

}  // namespace

// Callers dereference the result without a check, so an actor without a class and a failed lookup
// both end in the empty loadout instead of null.
std::shared_ptr<const SkillLoadout> loadoutFor(const HeadlessActor& actor) {
  if (!actor.hunterClassId) return SkillLoadout::empty();
  auto loadout = SkillTrees::loadout(actor.hunterClassId, actor.skillPoints);
  return loadout ? loadout : SkillLoadout::empty();
}

// The missing-health bonus depends on the actor's current health, so the percent has to be read
// before the hit's own healing is applied. The cap covers the whole sum: skills 30, items 15 and
// shards 10 make 55, which is cut to 50.
double onHitLifeStealPercentForActor(const HeadlessActor& a) {
  const auto l = loadoutFor(a);
  const double skills = l->passiveLifeStealFromDamageDealtPercent() +
                        l->missingHpLifeStealBonusPercent(static_cast<double>(a.hp), static_cast<double>(a.maxHp)) +
                        (a.lifeStealBuffActive ? 10.0 : 0.0);
  return std::min(kRestoreCapPercent, skills + UniqueItemRules::lifeStealPercentForActor(a) +
                                          ShardEffects::allWeaponShardBonuses(a.equipment).lifeStealPercent);
}

// The skill multiplier raises only the share from unique items. With items 4, multiplier 1.5,
// skills 3 and shards 2 the result is 6 + 3 + 2 = 11.
double onHitManaLeechPercentForActor(const HeadlessActor& a) {
  const auto l = loadoutFor(a);
  const double items = UniqueItemRules::manaDrainPercentForActor(a) * l->passiveManaLeechBonusMultiplier();
  return std::min(kRestoreCapPercent, l->passiveManaDrainFromDamageDealtPercent() + items +
                                          ShardEffects::allWeaponShardBonuses(a.equipment).manaStealPercent);
}

// All gains are worked out from the state before any healing, then applied, and the event and the
// achievement credits use the measured change. An attacker already at full life and mana therefore
// gets no event, however large the hit was.
std::vector<SimEvent> applyOnHitResourceRestore(const std::string& actorId, std::int64_t damageDealt,
                                                HeadlessDungeonState& world, std::optional<std::int64_t> spellId) {
  HeadlessActor* a = world.actorState(actorId);
  if (damageDealt <= 0 || a == nullptr) return {};
  const std::int64_t hp0 = a->hp;
  const std::int64_t mana0 = a->mana;
  std::int64_t manaGain = CombatMath::restoreFromDamageDealtPercent(damageDealt, onHitManaLeechPercentForActor(*a));
  // An attacker at 0 health gets no life from its hit, so leeching cannot bring it back; the mana
  // gain has no such condition.
  const std::int64_t lifeGain =
      a->hp > 0 ? CombatMath::restoreFromDamageDealtPercent(damageDealt, onHitLifeStealPercentForActor(*a)) : 0;
  HeadlessMonsterSnapshot* summon = nullptr;
  std::int64_t summonHeal = 0;
  if (const auto entity = world.summonRegistry.entityFor(actorId)) {
    summon = world.monster(*entity);
    // The summon shares in the hit only when it came from a spell, by the percent the owner's
    // skills give for that spell.
    if (summon != nullptr && spellId) {
      summonHeal = CombatMath::restoreFromDamageDealtPercent(
          damageDealt, SkillSpellMods::summonHealPercent(*spellId, loadoutFor(*a).get()));
    }
  }
  // Leeched mana is healing received: the wearer's bonuses raise it, as the
  // world's heal raises the stolen life.
  manaGain = ActorVitals::scaleActorHealingReceivedBonuses(*a, manaGain);
  // The upper bound is held at 0 or more because std::clamp needs its low bound not to exceed its
  // high one.
  if (manaGain > 0)
    a->mana = std::clamp<std::int64_t>(saturatingAdd(a->mana, manaGain), 0, std::max<std::int64_t>(a->maxMana, 0));
  if (lifeGain > 0) ActorVitals::healActor(world, actorId, lifeGain);
  std::int64_t summonHp0 = 0;
  if (summon != nullptr && summonHeal >= 1) {
    summonHp0 = summon->hp;
    ActorVitals::healMonster(world, summon->entityId, summonHeal);
  }
  // The actor is looked up afresh after the heals, and nothing is credited or reported if it is
  // gone.
  a = world.actorState(actorId);
  if (a == nullptr) return {};
  OutfitAchievementAuthority::credit(world, actorId, OutfitStat::manaLeeched, a->mana - mana0);
  OutfitAchievementAuthority::credit(world, actorId, OutfitStat::lifeLeeched, a->hp - hp0);
  std::vector<SimEvent> events;
  if (a->hp != hp0 || a->mana != mana0) {
    ActorHealedEvent e;
    e.actorId = a->id;
    e.hp = a->hp;
    e.maxHp = a->maxHp;
    e.mana = a->mana;
    e.maxMana = a->maxMana;
    e.sourceActorId = a->id;
    events.emplace_back(std::move(e));
  }
  // The summon is reported only if its health really rose, so a full one stays silent.
  if (summon != nullptr && summonHeal >= 1 && summon->hp > summonHp0) {
    events.emplace_back(MonsterHealedEvent{.entityId = summon->entityId, .hp = summon->hp, .maxHp = summon->maxHp});
  }
  return events;
}

double ThornsMath::pvePercent(double skillPercent, double uniquePercent) noexcept {
  return std::clamp(skillPercent + uniquePercent, 0.0, 100.0);
}

double ThornsMath::pvpPercent(double skillPercent, double uniquePercent) noexcept {
  return std::min(pvePercent(skillPercent, uniquePercent), kPvpThornsCapPercent);
}

// Written as a negated comparison so that a percent that is not a number also reflects nothing. A
// loss of 200 at 45 percent reflects 90.
std::int64_t ThornsMath::reflected(std::int64_t amount, double percent) noexcept {
  if (!(percent > 0)) return 0;
  return nearestInt(static_cast<double>(amount) * percent / 100.0);
}

// Skills 30 and unique items 40 read "70% (PvP 45%)"; 20 and 10 stay under the player cap and read
// just "30%".
std::string ThornsMath::label(double skillPercent, double uniquePercent) {
  const double pve = pvePercent(skillPercent, uniquePercent);
  const double pvp = pvpPercent(skillPercent, uniquePercent);
  if (pve == pvp) return number(pve) + "%";
  return number(pve) + "% (PvP " + number(pvp) + "%)";
}

// A player attacker takes precedence over a monster one. A victim that hurt itself skips the
// player branch, so it reflects nothing onto itself and the call ends empty unless a monster is
// named too.
std::vector<SimEvent> ThornsReflect::fromActorVictim(std::int64_t hpLost, const HeadlessActor& victim,
                                                     HeadlessDungeonState& world,
                                                     const std::optional<std::string>& attackerActorId,
                                                     std::optional<std::int64_t> attackerEntityId) {
  if (hpLost <= 0) return {};
  const double skill = loadoutFor(victim)->passiveThornsPercent();
  const double unique = UniqueItemRules::thornsPercentForActor(victim);
  if (attackerActorId && *attackerActorId != victim.id) {
    const std::int64_t amount = ThornsMath::reflected(hpLost, ThornsMath::pvpPercent(skill, unique));
    if (amount <= 0 || NonPvpAuthority::isActorProtected(world, world.actorState(*attackerActorId))) return {};
    // The player damage reduction is applied to the reflected amount, after the thorns cap. The
    // event and the credit below use what the hit really took, which may differ from that amount.
    const auto hit = ActorVitals::applyActorHit(world, *attackerActorId, CombatMath::applyPvpDamageReduction(amount),
                                                {.nonLethal = true, .sourceActorId = victim.id});
    if (!hit) return {};
    OutfitAchievementAuthority::credit(world, victim.id, OutfitStat::thornsDamage, hit->damageTaken);
    ActorDamagedEvent e;
    e.actorId = *attackerActorId;
    e.damageDealt = hit->damageTaken;
    e.hp = hit->hp;
    e.maxHp = hit->maxHp;
    e.sourceActorId = victim.id;
    e.mana = hit->mana;
    e.maxMana = hit->maxMana;
    e.manaPaid = hit->manaPaid;
    e.magicShieldActive = hit->magicShieldActive;
    e.denyDeathProc = hit->denyDeathProc;
    return {SimEvent(std::move(e))};
  }
  if (!attackerEntityId) return {};
  const std::int64_t amount = ThornsMath::reflected(hpLost, ThornsMath::pvePercent(skill, unique));
  if (amount <= 0) return {};
  WorldCombatPorts ports(world);
  const std::int64_t dealt = ports.applyMonsterDamage(*attackerEntityId, amount);
  if (dealt <= 0) return {};
  // The thorns damage is recorded under the victim's id, so it counts as that player's hit on the
  // monster.
  ports.recordMonsterHit(*attackerEntityId, victim.id, dealt);
  OutfitAchievementAuthority::credit(world, victim.id, OutfitStat::thornsDamage, dealt);
  // Read after the damage, so the snapshot carries the new health and the alive flag decides
  // whether a kill follows. The events go out as damage, then snapshot, then kill, and the kill
  // names the thorns wearer as the killer.
  const HeadlessMonsterSnapshot* m = world.monster(*attackerEntityId);
  std::vector<SimEvent> events;
  EntityDamagedEvent damaged;
  damaged.entityId = *attackerEntityId;
  damaged.damageDealt = dealt;
  events.emplace_back(std::move(damaged));
  if (m != nullptr) {
    EntitySnapshotEvent snap = HeadlessDungeonState::_entitySnapshotEvent(*m);
    snap.moving = false;
    snap.fromX.reset();
    snap.fromY.reset();
    snap.speed = 0;
    snap.motionSequence = 0;
    snap.disposition = {};
    events.emplace_back(std::move(snap));
    if (!m->alive) events.emplace_back(EntityKilledEvent{m->entityId, victim.id, m->experienceReward, m->spriteId});
  }
  return events;
}

}  // namespace quill::sim
