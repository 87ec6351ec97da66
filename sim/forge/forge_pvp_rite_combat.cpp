/*
 * Turns the abilities a player wears or has learned into changes to a hit, to mana and to healing.
 * Most functions look up the ability in force, leave early when it grants nothing, and then work
 * out a whole number from the damage. Effects that outlast the hit are written to the world's
 * per-actor stores under the actor's id, and later calls read them back from there. Vengeance is
 * stored when a player is hurt and taken out on that player's own attack, while healing cuts from
 * rites and from skills meet in one store. Where a store has changed, the notice carries the value
 * read back from it, not the value just put in.
 */
#include "sim/forge/forge_pvp_rite_combat.h"

#include <algorithm>
#include <cmath>

#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/combat/unique_procs.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/forge/pvp_rite_state.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/skill_actor_mods.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

double largest(const HeadlessActor& a, double UniqueWeaponAbility::*field) {
  // Actors without gear or skills are the common case on every hit.
  if (a.equipment.empty() && !a.hunterClassId) return 0;
  return UniqueItemRules::maxAbilityValueForActor(a, field);
}

// Returns one whole ability instead of a single number, so a percent and its duration or cooldown
// come from the same source. Null means nothing of that family is in force, and callers must check
// for it.
const UniqueWeaponAbility* forgePvpStrongest(const HeadlessActor& a, PassiveFamily family) {
  if (a.equipment.empty() && !a.hunterClassId) return nullptr;
  return UniqueItemRules::bestAbilityForActor(a, family);
}

// Tiles are 16 pixels wide. Rounding down instead of towards zero keeps tiles even across the
// origin: pixel -1 falls in tile -1, not in tile 0 beside pixel 1.
std::int64_t pixelTile(double pixels) {
  return saturatingInt(std::floor(pixels / 16.0));
}

}  // namespace

std::int64_t ForgePvpRiteCombat::applyDuelistsOath(const HeadlessActor& attacker, std::int64_t damage,
                                                   const std::string& targetId, const HeadlessDungeonState& world) {
  const double p = largest(attacker, &UniqueWeaponAbility::duelistDamagePercent);
  // Hits below 1 leave here unchanged, so the floor of 1 further down can't turn a blocked hit
  // into damage.
  if (!(p > 0) || damage < 1) return damage;
  // With 20 percent, a hit of 50 becomes 60 alone and 40 with another player near. The bonus has
  // no upper limit here, but the penalty is held to 100 percent so the factor can't go negative.
  if (!otherPlayerNear(world, attacker, targetId)) return nearestInt(static_cast<double>(damage) * (1.0 + p / 100.0));
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * (1.0 - std::min(p, 100.0) / 100.0)));
}

// Looks for one qualifying player and stops testing once it is found. Someone counts only when
// alive, open to PvP, on the attacker's floor and outside the attacker's party.
bool ForgePvpRiteCombat::otherPlayerNear(const HeadlessDungeonState& world, const HeadlessActor& attacker,
                                         const std::string& targetId) {
  const std::vector<std::string> party = world.ports().partyMemberIdsFor(world, attacker.id);
  const std::int64_t ax = pixelTile(attacker.x), ay = pixelTile(attacker.y);
  bool near = false;
  world.actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& slot) {
    // The walk has no early exit, so the flag makes the remaining visits return at once. It also
    // keeps a later, distant player from overwriting a match.
    if (near || id == attacker.id || id == targetId) return;
    const HeadlessActor& o = *slot;
    if (o.hp <= 0 || !o.pvpEnabled || o.floorId != attacker.floorId) return;
    if (std::find(party.begin(), party.end(), id) != party.end()) return;
    // Distance is the larger of the two axis gaps in whole tiles, so the area is a square and
    // diagonals cost nothing extra. Attacker at x 0 and other at x 111 are 6 tiles apart and near;
    // at x 112 the gap is 7 and they are not.
    const std::int64_t dx = std::llabs(pixelTile(o.x) - ax), dy = std::llabs(pixelTile(o.y) - ay);
    near = static_cast<double>(std::max(dx, dy)) <= kDuelistRadiusTiles;
  });
  return near;
}

std::int64_t ForgePvpRiteCombat::burnMana(const HeadlessActor& attacker, std::int64_t damage, HeadlessActor& target,
                                          HeadlessDungeonState& world) {
  const double percent = largest(attacker, &UniqueWeaponAbility::manaBurnPercent);
  if (damage <= 0 || !(percent > 0) || target.mana <= 0) return 0;
  // The burn can't exceed the mana left: a hit of 40 at 25 percent asks for 10, but a target
  // holding 6 loses 6. A small hit can round to 0 and burns nothing.
  const std::int64_t burned = std::min(target.mana, nearestInt(static_cast<double>(damage) * percent / 100.0));
  if (burned <= 0) return 0;
  target.mana -= burned;
  // Must follow the subtraction, because the shield check depends on the mana that remains.
  ForgeDefensiveRites::breakDrainedMagicShield(world, target);
  return burned;
}

ForgePvpRiteCombat::MirrorSplit ForgePvpRiteCombat::spellMirrorSplit(std::int64_t damage, HeadlessActor& target,
                                                                     HeadlessDungeonState& world) {
  const UniqueWeaponAbility* mirror = forgePvpStrongest(target, PassiveFamily::spellMirror);
  if (mirror == nullptr || damage <= 1 || !world.pvpRiteProcs.spellMirrorReady(target.id)) return {0, damage};
  // Capping at one less than the damage is what leaves the holder a point: 10 damage at 100
  // percent mirrors 9 and keeps 1. The two parts add up to the original damage on each path.
  const std::int64_t m = std::min(
      nearestInt(static_cast<double>(damage) * std::clamp(mirror->spellMirrorPercent, 0.0, 100.0) / 100.0), damage - 1);
  if (m <= 0) return {0, damage};
  const double seconds =
      mirror->spellMirrorCooldownSeconds > 0 ? mirror->spellMirrorCooldownSeconds : kDefaultSpellMirrorCooldownSeconds;
  // Reached only when something is mirrored, so a share that rounds to 0 doesn't spend the
  // cooldown. The same seconds go to the rule's own timer and to the noted cooldown, which keeps
  // the two in step.
  world.pvpRiteProcs.armSpellMirror(target.id, seconds);
  UniquePassiveCooldowns::notePassiveCooldown(world, target, UniquePassiveCooldown::spellMirror, seconds);
  return {m, damage - m};
}

std::vector<SimEvent> ForgePvpRiteCombat::reflectSpell(std::int64_t mirrored, const std::string& casterId,
                                                       const std::string& element, const std::string& holderId,
                                                       HeadlessDungeonState& world) {
  // Spells cast on oneself are not reflected, and a caster who is gone, dead or protected takes
  // nothing. The mirrored share is then simply lost, since the holder's part was already reduced
  // by the split.
  if (mirrored <= 0 || casterId == holderId) return {};
  const HeadlessActor* caster = world.actorState(casterId);
  if (caster == nullptr || caster->hp <= 0 || NonPvpAuthority::isActorProtected(world, caster)) return {};
  const auto hit = ActorVitals::applyActorHit(world, casterId, mirrored, {.sourceActorId = holderId});
  if (!hit) return {};
  ActorDamagedEvent e;
  e.actorId = casterId;
  // The event reports what the hit result says was taken, which need not equal the mirrored
  // amount.
  e.damageDealt = hit->damageTaken;
  e.hp = hit->hp;
  e.maxHp = hit->maxHp;
  e.mana = hit->mana;
  e.maxMana = hit->maxMana;
  e.sourceActorId = holderId;
  e.element = element;
  e.manaPaid = hit->manaPaid;
  e.magicShieldActive = hit->magicShieldActive;
  e.denyDeathProc = hit->denyDeathProc;
  return {SimEvent(std::move(e))};
}

void ForgePvpRiteCombat::applyWither(const HeadlessActor& attacker, const std::string& targetId,
                                     HeadlessDungeonState& world) {
  const UniqueWeaponAbility* wither = forgePvpStrongest(attacker, PassiveFamily::wither);
  if (wither == nullptr) return;
  world.pvpRiteProcs.applyWither(targetId, wither->witherPercent, wither->witherSeconds);
  // Read back after applying, so the notice shows the wither now in force on the target, including
  // any that was there before.
  const double percent = world.pvpRiteProcs.witherPercentFor(targetId);
  if (!(percent > 0)) return;
  RiteStacks::notify(world, targetId, RiteStack::wither, 0, 0, percent,
                     world.pvpRiteProcs.witherRemainingFor(targetId));
}

std::int64_t ForgePvpRiteCombat::vengeanceCap(const HeadlessActor& actor) {
  return nearestInt(static_cast<double>(actor.maxHp) * 0.25);
}

void ForgePvpRiteCombat::storeVengeance(HeadlessDungeonState& world, const HeadlessActor& actor,
                                        std::int64_t damageTaken) {
  // Expects hit points as they stand after the hit, so a killing blow stores nothing.
  if (damageTaken <= 0 || actor.hp <= 0) return;
  const double percent = largest(actor, &UniqueWeaponAbility::vengeancePercent);
  if (!(percent > 0)) return;
  const std::int64_t amount = nearestInt(static_cast<double>(damageTaken) * percent / 100.0);
  if (amount <= 0) return;
  world.pvpRiteProcs.storeVengeance(actor.id, amount);
  // The amount is handed to the store without this cap; only the displayed figure is limited. With
  // 200 max HP and 70 stored, the notice shows 50, which is also the most a release could give.
  const std::int64_t shown = std::min(world.pvpRiteProcs.storedVengeance(actor.id), vengeanceCap(actor));
  RiteStacks::notify(world, actor.id, RiteStack::vengeance, 0, 0, static_cast<double>(shown),
                     PvpRiteProcState::kVengeanceWindowSeconds);
}

// Taking the store empties it, so this is called once per attack and the result kept. The cap uses
// max HP at the moment of release, not at the time of the wounds.
std::int64_t ForgePvpRiteCombat::releaseVengeance(HeadlessDungeonState& world, const HeadlessActor& attacker) {
  if (world.pvpRiteProcs.storedVengeance(attacker.id) <= 0) return 0;
  RiteStacks::notify(world, attacker.id, RiteStack::vengeance);
  // The rite taken off since the damage was stored releases nothing, and
  // the store is emptied all the same.
  const bool worn = largest(attacker, &UniqueWeaponAbility::vengeancePercent) > 0;
  const std::int64_t released = world.pvpRiteProcs.takeVengeance(attacker.id, vengeanceCap(attacker));
  return worn ? released : 0;
}

// Accepts null for a kill without a player behind it. A killer who died in the same exchange gets
// no reset.
std::vector<SimEvent> ForgePvpRiteCombat::soulbindOnPlayerKill(HeadlessActor* killer) {
  if (killer == nullptr || killer->hp <= 0) return {};
  if (killer->equipment.empty() && !killer->hunterClassId) return {};
  if (!(UniqueItemRules::inForce(*killer, PassiveFamily::soulbind) > 0)) return {};
  killer->spellCooldowns.clear();
  // The shared offensive cooldown is cleared along with the per-spell ones; otherwise it could
  // still hold back the next cast.
  killer->offensiveCooldownSeconds = 0;
  return {SimEvent(SpellCooldownsResetEvent{killer->id})};
}

void ForgePvpRiteCombat::pvpSpellAftermath(const HeadlessActor& caster, std::int64_t damage, HeadlessActor& victim,
                                           HeadlessDungeonState& world) {
  if (!caster.hunterClassId) return;
  const SkillActorMods::SpellAftermath after = SkillActorMods::pvpSpellAftermath(caster, damage, victim);
  if (after.healingCutPercent > 0) {
    world.regenCuts.apply(victim.id, after.healingCutPercent, after.healingCutSeconds);
    RiteStacks::notify(world, victim.id, RiteStack::drought, 0, 0, world.regenCuts.percentFor(victim.id),
                       world.regenCuts.remainingFor(victim.id));
  }
  // No mana is subtracted in this function; a reported burn only prompts the shield check.
  if (after.manaBurned > 0) ForgeDefensiveRites::breakDrainedMagicShield(world, victim);
}

void ForgeRegenRites::applyDrought(const HeadlessActor& attacker, const std::string& targetId,
                                   HeadlessDungeonState& world) {
  if (attacker.equipment.empty() && !attacker.hunterClassId) return;
  const AbilityList abilities = UniqueItemRules::equippedAbilities(attacker);
  const double percent = PassiveFamilies::inForce(abilities, PassiveFamily::regenCut);
  // The duration is the longest among abilities that cut at all, chosen apart from the percent.
  // Worn cuts lasting 3 and 5 seconds give 5, whichever has the higher percent.
  double seconds = 0;
  for (const auto& a : abilities) {
    if (a->regenCutPercent > 0) seconds = std::max(seconds, a->regenCutSeconds);
  }
  if (!(percent > 0) || !(seconds > 0)) return;
  world.regenCuts.apply(targetId, percent, seconds);
  RiteStacks::notify(world, targetId, RiteStack::drought, 0, 0, world.regenCuts.percentFor(targetId),
                     world.regenCuts.remainingFor(targetId));
}

// The percent is looked up at each call, so a cut that starts or ends between two heals affects
// only the later one.
std::int64_t ForgeRegenRites::cutAmount(const HeadlessDungeonState& world, const std::string& actorId,
                                        std::int64_t amount) {
  return cutAmountFor(amount, world.regenCuts.percentFor(actorId));
}

// Held between 0 and 100 so that a caller taking this share off an amount can't push it below zero
// or raise it.
double ForgePvpRiteCombat::witherPercentFor(const HeadlessDungeonState& world, const std::string& actorId) {
  return std::clamp(world.pvpRiteProcs.witherPercentFor(actorId), 0.0, 100.0);
}

std::int64_t ForgePvpRiteCombat::cutHealing(const HeadlessDungeonState& world, const std::string& actorId,
                                            std::int64_t amount) {
  return ForgeRegenRites::cutAmount(world, actorId, amount);
}

}  // namespace quill::sim
