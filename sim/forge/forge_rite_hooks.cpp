/*
 * Turns an actor's passive abilities into combat effects: blocked or absorbed hits, shields,
 * refilled mana, extra damage and raised defences. An ability is looked up again on each call, so
 * what applies follows the actor's present gear and skills, while counters, cooldowns, ward pools
 * and tempering stacks live in the world. Bulwark and mana rebound keep their cooldowns under an
 * account key; the other memory goes by actor id. Tempering alone rewrites the actor's defences,
 * so its functions work from the base values in the world's entry, and a rebuilt sheet must be
 * reported before the bonus can go on again.
 */
#include "sim/forge/forge_rite_hooks.h"

#include <algorithm>
#include <cmath>

#include "sim/combat/actor_vitals.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/combat/unique_procs.h"
#include "sim/core/numbers.h"
#include "sim/forge/rite_states.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Actors without gear or skills are the common case on every hit.
bool bare(const HeadlessActor& a) {
  // Both must hold: an actor with no gear but with a hunter class still goes through the ability
  // lookup.
  return a.equipment.empty() && !a.hunterClassId;
}

// Null covers both a bare actor and one without this family, and callers read it as the rite being
// absent.
const UniqueWeaponAbility* strongest(const HeadlessActor& a, PassiveFamily family) {
  return bare(a) ? nullptr : UniqueItemRules::bestAbilityForActor(a, family);
}

// The member pointer picks the ability field to search. Zero comes first in std::max, so a
// negative or NaN result also ends as 0.
double forgeRiteLargest(const HeadlessActor& a, double UniqueWeaponAbility::*field) {
  return bare(a) ? 0 : std::max(0.0, UniqueItemRules::maxAbilityValueForActor(a, field));
}

}  // namespace

// ---- Block, bulwark, mana rebound.

std::int64_t ForgeDefensiveRites::blockEveryHitsForActor(const HeadlessActor& actor) {
  const UniqueWeaponAbility* b = strongest(actor, PassiveFamily::block);
  // The negated test turns away NaN as well as values below 1. Capping at 1e9 keeps the cast in
  // range, and the cast drops fractions, so 4.9 means every 4 hits.
  return b == nullptr || !(b->blockEveryHits >= 1) ? 0 : static_cast<std::int64_t>(std::min(b->blockEveryHits, 1e9));
}

bool ForgeDefensiveRites::blocksHit(HeadlessDungeonState& world, const HeadlessActor& actor) {
  const std::int64_t n = blockEveryHitsForActor(actor);
  if (n < 1) {
    // An actor without the rite has its counter dropped, so hits counted under earlier gear do not
    // carry over.
    world.defensiveRites.forgetBlock(actor.id);
    return false;
  }
  const bool blocked = world.defensiveRites.countBlockHit(actor.id, n);
  // The count is read back after this hit was counted, so the notice shows the new state.
  RiteStacks::notify(world, actor.id, RiteStack::block, world.defensiveRites.blockHitsFor(actor.id), n, 0,
                     kBlockStackSeconds);
  return blocked;
}

std::optional<ForgeDefensiveRites::Rite> ForgeDefensiveRites::bulwarkForActor(const HeadlessActor& actor) {
  const UniqueWeaponAbility* b = strongest(actor, PassiveFamily::bulwark);
  // A rite needs both a cooldown and a strength above zero; with either one missing it counts as
  // absent.
  if (b == nullptr || !(b->bulwarkCooldownSeconds > 0) || !(b->bulwarkShieldPercent > 0)) return std::nullopt;
  return Rite{b->bulwarkCooldownSeconds, b->bulwarkShieldPercent};
}

// Reads the hp as it stands, so the hit must already be taken off. The threshold is strict: with
// 1000 max hp, 350 does nothing and 349 raises the shield.
void ForgeDefensiveRites::raiseBulwark(HeadlessDungeonState& world, HeadlessActor& actor) {
  if (actor.hp <= 0 || actor.maxHp <= 0) return;
  if (!(static_cast<double>(actor.hp) < kBulwarkHpFraction * static_cast<double>(actor.maxHp))) return;
  const auto rite = bulwarkForActor(actor);
  if (!rite) return;
  // Readiness belongs to the account key, while the shield goes to the actor id, so actors sharing
  // a key share one cooldown.
  const std::string key = UniqueItemRules::accountKey(actor);
  if (!world.defensiveRites.bulwarkReady(key)) return;
  world.defensiveRites.armBulwark(key, rite->cooldownSeconds);
  UniquePassiveCooldowns::notePassiveCooldown(world, actor, UniquePassiveCooldown::bulwark, rite->cooldownSeconds);
  // 12.5 percent of 1000 max hp gives 125. The floor of 1 keeps a tiny pool from rounding down to
  // no shield after the cooldown was spent.
  const std::int64_t shield =
      std::max<std::int64_t>(1, nearestInt(static_cast<double>(actor.maxHp) * rite->percent / 100.0));
  (void)ActorVitals::grantOverhealShield(world, actor.id, shield);
}

std::optional<ForgeDefensiveRites::Rite> ForgeDefensiveRites::manaReboundForActor(const HeadlessActor& actor) {
  const UniqueWeaponAbility* r = strongest(actor, PassiveFamily::manaRebound);
  if (r == nullptr || !(r->manaReboundCooldownSeconds > 0) || !(r->manaReboundPercent > 0)) return std::nullopt;
  return Rite{r->manaReboundCooldownSeconds, r->manaReboundPercent};
}

// A valid rite gives back at least 1 mana: 25 percent of 240 is 60, and 10 percent of 3 is 0.3,
// which rounds to 0 and is lifted to 1.
std::int64_t ForgeDefensiveRites::manaReboundAmountFor(std::int64_t maxMana, double percent) noexcept {
  if (maxMana < 1 || !(percent > 0)) return 0;
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(maxMana) * percent / 100.0));
}

void ForgeDefensiveRites::manaRebound(HeadlessDungeonState& world, HeadlessActor& actor) {
  if (actor.hp <= 0 || actor.maxMana <= 0) return;
  const auto rite = manaReboundForActor(actor);
  if (!rite) return;
  const std::string key = UniqueItemRules::accountKey(actor);
  if (!world.defensiveRites.manaReboundReady(key)) return;
  // The cooldown starts before the push is cast, so if the push leads back here for the same
  // account, the rite is already cooling down.
  world.defensiveRites.armManaRebound(key, rite->cooldownSeconds);
  UniquePassiveCooldowns::notePassiveCooldown(world, actor, UniquePassiveCooldown::manaRebound, rite->cooldownSeconds);
  // The push is free: no validation, payment or cooldown. The spell rules sit
  // above combat, so the world's ports cast it.
  const std::string id = actor.id;
  // The cast may change the world's actors, so `id` is a copy and the actor is looked up again
  // below. Do not use `actor` after this call.
  std::vector<SimEvent> events = world.ports().castFreeEnemyPush(world, id);
  HeadlessActor* a = world.actorState(id);
  if (a == nullptr) return;
  // The sum saturates before it is capped at max mana, so a huge refill cannot wrap to a negative
  // value.
  a->mana = std::min(a->maxMana, saturatingAdd(a->mana, manaReboundAmountFor(a->maxMana, rite->percent)));
  ActorHealedEvent healed;
  healed.actorId = a->id;
  healed.hp = a->hp;
  healed.maxHp = a->maxHp;
  healed.mana = a->mana;
  healed.maxMana = a->maxMana;
  healed.sourceActorId = a->id;
  events.emplace_back(std::move(healed));
  // The push's events are queued ahead of the mana update, in the order in which they took effect.
  for (SimEvent& e : events) world.pendingUniqueProcEvents.push_back(std::move(e));
}

void ForgeDefensiveRites::breakDrainedMagicShield(HeadlessDungeonState& world, HeadlessActor& actor) {
  if (!actor.magicShieldActive || actor.mana >= 1) return;
  // The flag falls before the rebound, so a nested call stops at the check above. The refilled
  // mana does not raise the shield again.
  actor.magicShieldActive = false;
  manaRebound(world, actor);
}

// ---- Might, conduit, well, ward.

double ForgeScalingRites::mightPercentForActor(const HeadlessActor& actor) {
  return forgeRiteLargest(actor, &UniqueWeaponAbility::mightPercent);
}

double ForgeScalingRites::conduitPercentForActor(const HeadlessActor& actor) {
  return forgeRiteLargest(actor, &UniqueWeaponAbility::conduitPercent);
}

double ForgeScalingRites::manaRegenPercentPerTickForActor(const HeadlessActor& actor) {
  return forgeRiteLargest(actor, &UniqueWeaponAbility::manaRegenPercentPerTick);
}

// 5 percent of 2000 is 100, or 50 against a player. Zero or negative bases and NaN percentages
// give no bonus.
std::int64_t ForgeScalingRites::bonusFor(std::int64_t base, double percent, bool vsPlayer) noexcept {
  if (base <= 0 || !(percent > 0)) return 0;
  return nearestInt(static_cast<double>(base) * percent / 100.0 * (vsPlayer ? 0.5 : 1.0));
}

std::int64_t ForgeScalingRites::basicHitBonus(const HeadlessActor& actor, bool vsPlayer) {
  return bonusFor(actor.maxHp, mightPercentForActor(actor), vsPlayer);
}

std::int64_t ForgeScalingRites::spellHitBonus(const HeadlessActor& actor, bool vsPlayer) {
  return bonusFor(actor.maxMana, conduitPercentForActor(actor), vsPlayer);
}

// Adds the bonuses to damage already worked out; they scale with the attacker's max hp and max
// mana, not with the damage itself.
std::int64_t ForgeScalingRites::applyOutgoing(const HeadlessActor& actor, bool basicHit, std::int64_t damage,
                                              bool paidSpellHit, double areaScale, bool vsPlayer) {
  if (bare(actor)) return damage;
  std::int64_t bonus = 0;
  if (basicHit) bonus = saturatingAdd(bonus, basicHitBonus(actor, vsPlayer));
  if (paidSpellHit) bonus = saturatingAdd(bonus, spellHitBonus(actor, vsPlayer));
  if (bonus < 1) return damage;
  // An area scale that is not finite counts as full strength. A bonus of 100 at scale 0.25 adds
  // 25; the scale leaves `damage` itself alone.
  const double s = std::isfinite(areaScale) ? std::clamp(areaScale, 0.0, 1.0) : 1.0;
  return saturatingAdd(damage, nearestInt(static_cast<double>(bonus) * s));
}

std::optional<ForgeScalingRites::Ward> ForgeScalingRites::wardForActor(const HeadlessActor& actor) {
  const UniqueWeaponAbility* w = strongest(actor, PassiveFamily::ward);
  if (w == nullptr || !(w->wardRefillSeconds > 0) || !(w->wardPercent > 0)) return std::nullopt;
  return Ward{w->wardPercent, w->wardRefillSeconds};
}

// Returns the damage left over for the actor's hp.
std::int64_t ForgeScalingRites::absorbWithWard(HeadlessDungeonState& world, const HeadlessActor& actor,
                                               std::int64_t damage) {
  if (damage <= 0) return damage;
  const auto ward = wardForActor(actor);
  if (!ward) {
    // Once the rite is gone its stored pool goes too, so damage is not absorbed by gear no longer
    // worn.
    if (!world.scalingWards.empty()) world.scalingWards.forget(actor.id);
    return damage;
  }
  // Capacity is worked out afresh from max hp on each hit, and without the halving against
  // players.
  const std::int64_t capacity = bonusFor(actor.maxHp, ward->percent);
  const std::int64_t left = world.scalingWards.absorb(actor.id, damage, capacity, ward->refillSeconds);
  // A hit that the ward took nothing from sends no notice.
  if (left < damage) {
    RiteStacks::notify(world, actor.id, RiteStack::ward, 0, capacity,
                       static_cast<double>(world.scalingWards.remaining(actor.id, capacity)), ward->refillSeconds);
  }
  return left;
}

// ---- Elemental resistance, colossus, tempering.

double ForgeResistanceRites::colossusPercent(const AbilityList& abilities, std::int64_t maxHp) noexcept {
  if (maxHp < 1) return 0;
  double best = 0;
  for (const auto& a : abilities) {
    if (!(a->colossusPercentPer1000Hp > 0) || !(a->colossusCapPercent > 0)) continue;
    // Each ability is capped by its own limit before the comparison, and the best one counts, not
    // the sum. At 3500 max hp, 2 percent per 1000 gives 7, which a cap of 6 cuts to 6.
    best = std::max(best, std::min(static_cast<double>(maxHp) / 1000.0 * a->colossusPercentPer1000Hp,
                                   a->colossusCapPercent));
  }
  return best;
}

// The two parts add up with no cap applied here.
double ForgeResistanceRites::elementalPercent(const AbilityList& abilities, std::int64_t maxHp) noexcept {
  return PassiveFamilies::inForce(abilities, PassiveFamily::elementalResistance) + colossusPercent(abilities, maxHp);
}

std::optional<ForgeResistanceRites::Tempering> ForgeResistanceRites::temperingFor(
    const AbilityList& abilities) noexcept {
  const UniqueWeaponAbility* t = PassiveFamilies::strongestAbility(abilities, PassiveFamily::tempering);
  if (t == nullptr || !(t->temperingMaxStacks >= 1) || !(t->temperingPercentPerStack > 0)) return std::nullopt;
  return Tempering{static_cast<std::int64_t>(std::min(t->temperingMaxStacks, 1e9)), t->temperingPercentPerStack};
}

double ForgeResistanceRites::temperingPercent(const AbilityList& abilities, std::int64_t stacks) noexcept {
  const auto t = temperingFor(abilities);
  if (!t || stacks < 1) return 0;
  // The present ability's limit applies to stacks gathered earlier: 7 stored stacks under a limit
  // of 5 at 2 percent each give 10.
  return static_cast<double>(std::min(stacks, t->maxStacks)) * t->percentPerStack;
}

double ForgeResistanceRites::temperingPercentForActor(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  if (bare(actor)) return 0;
  return temperingPercent(UniqueItemRules::equippedAbilities(actor), world.tempering.stacksFor(actor.id));
}

// 70 plus 10 under a cap of 75 gives 75. Without a bonus the value passes through unchanged, even
// above the cap.
double ForgeResistanceRites::tempered(double value, double bonus, double cap) noexcept {
  if (!(bonus > 0)) return value;
  const double sum = value + bonus;
  return sum > cap ? cap : sum;
}

void ForgeResistanceRites::_apply(HeadlessDungeonState& world, HeadlessActor& actor) {
  const TemperingEntry* e = world.tempering.entryFor(actor.id);
  if (e == nullptr) return;
  const double p = temperingPercentForActor(world, actor);
  // Both defences are derived from the stored base, not from the actor's current values, so
  // repeated calls do not pile one bonus on another.
  actor.resistances = raisedBy(e->baseResistances, p);
  actor.physicalDefensePercent = tempered(e->basePhysicalDefensePercent, p, kCapPercent);
}

void ForgeResistanceRites::_restore(HeadlessDungeonState& world, HeadlessActor& actor) {
  const TemperingEntry* e = world.tempering.entryFor(actor.id);
  if (e == nullptr) return;
  // The base must be copied out before `forget`, because `e` points into the entry that is
  // dropped.
  actor.resistances = e->baseResistances;
  actor.physicalDefensePercent = e->basePhysicalDefensePercent;
  world.tempering.forget(actor.id);
  RiteStacks::notify(world, actor.id, RiteStack::tempering);
}

void ForgeResistanceRites::temperOnHitTaken(HeadlessDungeonState& world, HeadlessActor& actor) {
  const auto t = bare(actor) ? std::nullopt : temperingFor(UniqueItemRules::equippedAbilities(actor));
  // A lethal hit or lost gear ends the stacks, and the actor gets its base defences back at once.
  if (!t || actor.hp < 1) {
    _restore(world, actor);
    return;
  }
  // From the second hit on, the actor's own defences already include a bonus, so `_apply` depends
  // on the entry's base staying free of it.
  world.tempering.addStack(actor.id, t->maxStacks, actor.resistances, actor.physicalDefensePercent);
  _apply(world, actor);
  const std::int64_t stacks = world.tempering.stacksFor(actor.id);
  RiteStacks::notify(world, actor.id, RiteStack::tempering, stacks, t->maxStacks,
                     static_cast<double>(std::min(stacks, t->maxStacks)) * t->percentPerStack,
                     TemperingRiteState::kIdleSeconds);
}

void ForgeResistanceRites::onSheetRebuilt(HeadlessDungeonState& world, HeadlessActor& actor) {
  const bool tempered = world.tempering.entryFor(actor.id) != nullptr;
  if (!tempered) return;
  const auto t = bare(actor) ? std::nullopt : temperingFor(UniqueItemRules::equippedAbilities(actor));
  if (!t) {
    // The fresh sheet already lacks the bonus: nothing to restore.
    world.tempering.forget(actor.id);
    RiteStacks::notify(world, actor.id, RiteStack::tempering);
    return;
  }
  // The rebuilt defences become the new base before the bonus goes on; `_apply` alone would write
  // back values from the old gear.
  if (world.tempering.rebase(actor.id, actor.resistances, actor.physicalDefensePercent)) _apply(world, actor);
}

void ForgeResistanceRites::tick(HeadlessDungeonState& world, double seconds) {
  if (world.tempering.empty()) return;
  for (const std::string& id : world.tempering.tick(seconds)) {
    // `_restore` reads the base from the entry, so an expired entry must still be stored at this
    // point.
    if (HeadlessActor* a = world.actorState(id)) _restore(world, *a);
    // Also clears entries whose actor has left the world, which `_restore` was not called for.
    world.tempering.forget(id);
  }
}

}  // namespace quill::sim
