#include "sim/combat/combat_authority.h"

#include <algorithm>
#include <cmath>

#include "imports/creature_balance.h"
#include "imports/spell_balance.h"
#include "imports/spell_level_scale.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/ammo_on_hit.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_authority_internal.h"
#include "sim/combat/auto_attack_procs.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/spell_formulas.h"
#include "sim/combat/spell_hit_effects.h"
#include "sim/combat/stalk_focus_state.h"
#include "sim/combat/swing_gate.h"
#include "sim/combat/target_authority.h"
#include "sim/combat/unique_procs.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/forge/forge_pvp_rite_combat.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/forge/shard_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/party/arena_authority.h"
#include "sim/party/reputation.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/skill_actor_mods.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/protocol/messages_session.h"
#include "sim/spells/spell_damage_tuning.h"
#include "sim/world/final_trap_charges.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using combat_authority_internal::appendAll;
using combat_authority_internal::kHeavyMissileSpellId;

// The doll a town puts up for practice: it never strikes back, so it may be
// struck from the town's peaceful ground.
bool isTrainingDoll(const HeadlessMonsterSnapshot& m) {
  return NonPvpAuthority::mayBeStruckFromPeacefulGround(m);
}

constexpr std::int64_t kHeavyIceMissileSpellId = 9015;
// The Overload and Shatterpoint keystones: every fifth heavy missile in a
// row on one victim stuns it or freezes it.
constexpr double kMissileStreakStunSeconds = 2.0;
constexpr double kMissileStreakFreezeSeconds = 3.0;
constexpr std::int64_t kGroundSlamSpellId = 9050;

bool isSpellOrRune(std::string_view kind) {
  return kind == "spell" || kind == "rune";
}

HeadlessDungeonState* worldOf(HeadlessDungeonState* world, CombatAuthorityPorts& ports) {
  return world != nullptr ? world : ports.worldState();
}

// The combat skill a hit trains: the element's own for a non-physical hit
// (an unknown element is physical), distance for bows, else by the weapon
// family (bare hands when it names none).
std::string_view combatSkillForHit(std::string_view element, std::string_view kind,
                                   const std::optional<std::string>& family) {
  const DamageElement e = damageElementFromName(element);
  if (e == DamageElement::physical && (kind == "ranged" || kind == "bow" || family == "distance")) {
    return combatSkillId(CombatSkill::distance);
  }
  const std::optional<WeaponFamily> parsed = family ? tryParseWeaponFamily(*family) : std::nullopt;
  return combatSkillId(combatSkillForAttack(e, parsed.value_or(WeaponFamily::bareHanded)));
}

std::int64_t shatterDamage(std::int64_t hitDamage, bool iceSpellHit, std::optional<std::int64_t> maxHp) {
  const double mhp = static_cast<double>(maxHp.value_or(100));
  const std::int64_t base = std::clamp<std::int64_t>(nearestInt(mhp * 0.18 + 10.0), 12, 90);
  if (iceSpellHit && hitDamage >= 1) return std::max(base, hitDamage);
  return base;
}

}  // namespace

bool CombatAuthority::attackEntityReachAllowed(const ActorSnapshot& a, const AttackEntityIntent& intent,
                                               const HeadlessMonsterSnapshot& m, const HeadlessDungeonState* world) {
  return AttackRules::reachAllowed(world, a.floorId, a.x, a.y, m.floorId, m.x, m.y, intent.attackKind);
}

// ---- The shared head of an attack.

namespace {

constexpr double kMomentumSlowSeconds = 2.0;
constexpr double kMomentumSlowFactor = 0.5;
constexpr double kUniqueBleedingSeconds = UniqueBleedingState::kWindowSeconds;

// Who may show its status on a damaged event, strongest first: the procs
// run in the attack's own order, but the event shows the strongest status.
// A shard proc's kind replaces the rolled control's (a plain swing rolls none).
enum class StatusSource { shard, crowdControl, bleeding, momentum, accessory, control, ammunition, none };

// The status a damaged event shows: the strongest source that offered one.
struct StatusShown {
  std::optional<std::string> kind;
  double seconds = 0;
  double slowSeconds = 0;
  double slowFactor = 0;
  StatusSource source = StatusSource::none;

  void offer(StatusSource from, std::string k, double s, double slowS = 0, double slowF = 0) {
    if (from >= source) return;
    source = from;
    kind = std::move(k);
    seconds = s;
    slowSeconds = slowS;
    slowFactor = slowF;
  }
  template <class Event>
  void showOn(Event& e) const {
    if (!kind) return;
    e.statusKind = kind;
    e.statusSeconds = seconds;
    e.slowSeconds = slowSeconds;
    e.slowFactor = slowFactor;
  }
};

// Whom an attack is aimed at, as the shared head of the attack needs it: its
// memory key, the health the unique bonuses read, and which target memory
// the attacker's choice goes to.
struct AttackAim {
  std::string key;
  std::int64_t hp = 0;
  std::int64_t maxHp = 0;
  // Basic-hit unique bonuses apply only where the target is a live record.
  bool procsEligible = false;
  std::optional<std::string> actorId;
  std::optional<std::int64_t> entityId;
  bool targetBurning = false;
  // Slowed, snared, stunned or frozen: the skills' preying bonus.
  bool targetImpaired = false;
  // On a player the control is rolled before the outgoing damage; on a
  // monster only after the hit took.
  bool rollControlFirst = false;
};

// The outgoing damage of an attack before mitigation, with what the rest of
// the attack needs: the sheet it came from (for penetration), the element,
// the random source every later draw uses, and the attacker's stealth break.
struct OutgoingRoll {
  std::int64_t damage = 0;
  bool spellProcs = false;
  CombatSheetSnapshot sheet;
  DamageElement element = DamageElement::physical;
  AttackPayment pay;
  bool basicProcs = false;
  // The skills' critical roll took: the struck monster's damage event says
  // so, and the striker's screen and the number show it.
  bool critical = false;
  std::unique_ptr<Random> owned;
  Random* rng = nullptr;
  std::vector<SimEvent> started;
  std::optional<SpellCrowdControl> control;
  bool aimTargetBurning = false;
};

struct AttackHead {
  const std::string& actorId;
  std::string_view attackKind;
  const std::string& element;
  std::optional<std::int64_t> spellId;
};

// A paid spell hit's unique bonuses: momentum, then deadeye on a healthy or
// new target.
std::int64_t spellHitBonuses(const HeadlessActor& attacker, std::int64_t damage, const AttackAim& aim,
                             const HeadlessDungeonState& world) {
  if (attacker.equipment.empty() && !attacker.hunterClassId) return damage;
  damage = UniqueProcs::_applyMomentumBonus(attacker, damage, aim.key, world);
  const double c = UniqueItemRules::inForce(attacker, PassiveFamily::deadeye);
  const bool healthy = aim.maxHp > 0 && static_cast<double>(aim.hp) >= 0.9 * static_cast<double>(aim.maxHp);
  if (c > 0 && damage > 0 && (healthy || world.uniqueAccessoryProcs.isNewDeadeyeTarget(attacker.id, aim.key))) {
    damage = nearestInt(static_cast<double>(damage) * (1.0 + c / 100.0));
  }
  return damage;
}

// From the ammunition and wand-mana checks through the outgoing roll, the
// same for attacks on actors and on monsters; each caller keeps its own
// swing, stun, hostility and reach gates before it. None means no attack.
std::optional<OutgoingRoll> rollAttackOutgoing(const AttackHead& r, const AttackAim& aim, HeadlessActor* ar,
                                               HeadlessDungeonState* world, CombatAuthorityPorts& ports,
                                               const AttackOptions& o) {
  const bool paid = o.fromPaidSpell || o.fromPaidRune;
  OutgoingRoll roll;
  roll.pay = AttackPayment{o.followUp, o.fromPaidRune, o.fromPaidSpell};
  if (AttackRules::rangedAttackRequiresAmmo(r.attackKind, roll.pay, world) &&
      !AttackRules::hasRangedAmmo(*world, r.actorId)) {
    return std::nullopt;
  }
  if (AttackRules::wandAttackRequiresMana(r.attackKind, roll.pay, world) &&
      !AttackRules::hasWandMana(*world, r.actorId)) {
    return std::nullopt;
  }
  if (world != nullptr) {
    if (aim.actorId) TargetAuthority::rememberActorTarget(*world, r.actorId, *aim.actorId);
    if (aim.entityId) TargetAuthority::rememberMonsterTarget(*world, r.actorId, *aim.entityId);
  }
  auto sheet = CombatAuthority::_combatSheetForAttack(r.actorId, world, ports);
  if (!sheet) return std::nullopt;
  roll.sheet = std::move(*sheet);
  roll.element = damageElementFromName(r.element);
  roll.rng = &resolveCombatRng({.override = o.rng, .world = world, .ports = &ports}, roll.owned);
  Random& rng = *roll.rng;
  roll.aimTargetBurning = aim.targetBurning;
  if (aim.rollControlFirst && !o.echo && !o.splash) {
    roll.control = SpellHitEffects::_rolledCrowdControlForSpell(ar, rng, r.spellId, aim.targetBurning);
  }

  std::int64_t damage =
      CombatAuthority::computeOutgoing(r.attackKind, roll.element, roll.sheet, r.spellId,
                                       {.hunterClassIdOverride = ar != nullptr ? ar->hunterClassId : std::nullopt,
                                        .ports = &ports,
                                        .rng = &rng,
                                        .world = world});
  if (damage < 1) return std::nullopt;
  if (!isSpellOrRune(r.attackKind)) damage = CombatMath::rollAttackKindDamage(damage, r.attackKind, rng);
  if (o.followUp) damage = CombatAuthority::_followUpOutgoing(damage, r.spellId, ar);
  damage = CombatMath::scaleOutgoingByAreaFactor(std::max<std::int64_t>(damage, 1), o.areaDamageScale);
  if (damage <= 0) return std::nullopt;
  damage = CombatAuthority::_applyShadowStepOutgoing(damage, ar, roll.started);
  // The stalk focus raises every hit, the one that ended the stalk as well.
  if (ar != nullptr) damage = scaleStalkFocusDamage(damage, ar->stalkFocusBonus);
  if (ar != nullptr) {
    damage = CombatAuthority::_applyAxeRageOutgoing(ar->hp, ar->hunterClassId, ar->maxHp, damage, ar->skillPoints);
  }
  if (ar != nullptr) {
    // Fire shards raise the hit of the weapon the kind swings; a spell or a
    // rune draws on both weapons.
    const WeaponShardBonuses fire = isSpellOrRune(r.attackKind)
                                        ? ShardEffects::allWeaponShardBonuses(ar->equipment)
                                        : ShardEffects::weaponBonusesForActor(ar->equipment, r.attackKind);
    damage = ShardEffects::scaleOutgoingForFireShards(fire, damage);
    damage = CombatAuthority::_scaleOutgoingForRecord(damage, *ar, o.fromPaidSpell);
  }
  // The skill tree's percent for the spell raises a paid hit, never its splash.
  if (ar != nullptr && o.fromPaidSpell && !o.splash && r.spellId && damage >= 1) {
    const double p = SkillSpellMods::damagePercent(*r.spellId, loadoutFor(*ar).get());
    if (p > 0) damage = std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * (1.0 + p / 100.0)));
  }
  // The duelist's oath weighs every hit on a player, basic or spell.
  if (world != nullptr && ar != nullptr && aim.actorId) {
    damage = ForgePvpRiteCombat::applyDuelistsOath(*ar, damage, *aim.actorId, *world);
  }
  roll.basicProcs = world != nullptr && ar != nullptr && aim.procsEligible && !paid && !isSpellOrRune(r.attackKind);
  if (roll.basicProcs) {
    damage =
        CombatAuthority::_applyUniqueBasicHitBonuses(r.attackKind, *ar, damage, aim.key, aim.hp, aim.maxHp, *world);
    damage = saturatingAdd(damage, ForgePvpRiteCombat::releaseVengeance(*world, *ar));
  }
  roll.spellProcs = world != nullptr && ar != nullptr && aim.procsEligible && o.fromPaidSpell;
  if (roll.spellProcs) damage = spellHitBonuses(*ar, damage, aim, *world);
  // The skills' execute and preying bonuses, and a critical roll for a basic hit.
  if (ar != nullptr && aim.procsEligible) {
    damage = SkillSpellMods::hitBonuses(loadoutFor(*ar).get(),
                                        {.canCrit = roll.basicProcs && !o.followUp,
                                         .damage = damage,
                                         .targetImpaired = aim.targetImpaired,
                                         .targetHp = aim.hp,
                                         .targetMaxHp = aim.maxHp},
                                        rng, &roll.critical);
  }
  // Might and conduit come last before mitigation, so the bonus is mitigated
  // like the rest of the hit; follow-ups and echoes never carry them.
  if (ar != nullptr && !o.followUp && !o.echo) {
    damage = ForgeScalingRites::applyOutgoing(*ar, !paid && !isSpellOrRune(r.attackKind), damage, o.fromPaidSpell,
                                              o.areaDamageScale, aim.actorId.has_value());
  }
  roll.damage = damage;
  return roll;
}

// A plain weapon swing that dealt damage may stun or slow through the
// weapon's shards; the proc's status stands above every proc after it.
void offerShardProc(StatusShown& status, std::string_view kind, const std::string& attackerId, Random& rng,
                    const std::optional<std::string>& targetActorId, std::optional<std::int64_t> targetEntityId,
                    HeadlessDungeonState* world, bool paid, std::int64_t dealt) {
  if (world == nullptr || paid || isSpellOrRune(kind) || dealt < 1) return;
  const ShardAutoAttackProcResult r =
      ShardCombatProcs::tryApplyOnAutoAttack(kind, attackerId, rng, targetActorId, targetEntityId, *world);
  if (!r.kind) return;
  if (r.slowSeconds > 0) {
    status.offer(StatusSource::shard, *r.kind, r.seconds, r.slowSeconds, r.slowFactor);
  } else {
    status.offer(StatusSource::shard, *r.kind, r.seconds);
  }
}

// The unique ground-slam bonus of a slam that dealt `total`: its amount
// before mitigation and its element; none when the gear gives none.
std::optional<std::pair<std::int64_t, DamageElement>> groundSlamBonus(const HeadlessActor* attacker,
                                                                      const AttackOptions& o,
                                                                      std::optional<std::int64_t> spellId,
                                                                      std::int64_t total) {
  if (attacker == nullptr || !o.fromPaidSpell || spellId != kGroundSlamSpellId || total < 1) return std::nullopt;
  const UniqueWeaponAbility* g = UniqueItemRules::bestAbilityForActor(*attacker, PassiveFamily::groundSlamDamage);
  if (g == nullptr || !(g->groundSlamBonusDamagePercent > 0)) return std::nullopt;
  const std::int64_t bonus = nearestInt(static_cast<double>(total) * g->groundSlamBonusDamagePercent / 100.0);
  if (bonus < 1) return std::nullopt;
  return std::pair{bonus, damageElementFromName(g->groundSlamBonusElement)};
}

// The rolled control's status. `stunSeconds`, when given, is what a stun or
// a freeze really left: none of it (0) shows nothing.
void offerControlStatus(StatusShown& status, const std::optional<SpellCrowdControl>& cc,
                        std::optional<double> stunSeconds) {
  if (!cc) return;
  const bool stunKind = isStunCrowdControlKind(cc->kind);
  if (stunKind || cc->kind == "freeze") {
    const double shown = stunSeconds ? *stunSeconds : cc->seconds;
    if (!(shown > 0)) return;
    status.offer(StatusSource::crowdControl, cc->kind, shown);
    return;
  }
  if (cc->kind == "slow") {
    status.offer(StatusSource::crowdControl, cc->kind, cc->seconds, cc->seconds, cc->slowFactor);
    return;
  }
  status.offer(StatusSource::crowdControl, cc->kind, cc->seconds);
}

// The ammunition's status stands below every other proc's.
void offerAmmoStatus(StatusShown& status, const AmmoOnHitResult& ammo) {
  if (ammo.freezeSeconds > 0) {
    status.offer(StatusSource::ammunition, "freeze", ammo.freezeSeconds);
  } else if (ammo.slowSeconds > 0) {
    status.offer(StatusSource::ammunition, "slow", ammo.slowSeconds, ammo.slowSeconds, ammo.slowFactor);
  } else if (ammo.burnSeconds > 0) {
    status.offer(StatusSource::ammunition, "burning", ammo.burnSeconds);
  }
}

// The cast event of a double hit that earned its follow-up swing, or none.
std::optional<SimEvent> doubleHitCast(HeadlessActor* ar, const std::string& attackerId, std::string_view kind,
                                      const AttackOptions& o, std::int64_t dealt) {
  // A hit the defences took whole starts no double hit.
  if (dealt < 1 || !DoubleHitProc::consumeDoubleHitFollowUp(ar, kind, o.followUp, o.fromPaidSpell)) {
    return std::nullopt;
  }
  SpellCastEvent e;
  e.actorId = attackerId;
  e.spellId = DoubleHitProc::kSpellId;
  e.accepted = true;
  e.mana = ar->mana;
  e.maxMana = ar->maxMana;
  e.hp = ar->hp;
  e.maxHp = ar->maxHp;
  e.buffKind = "double_hit";
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(DoubleHitProc::kSpellId);
  e.buffSeconds = entry != nullptr ? entry->cooldownSeconds : 0;
  e.buffActive = ar->doubleHitArmed;
  return SimEvent(std::move(e));
}

}  // namespace

// ---- Attacks on actors.

std::vector<SimEvent> CombatAuthority::applyAttackActor(const AttackActorIntent& intent, CombatAuthorityPorts& ports,
                                                        HeadlessDungeonState* world0, const AttackOptions& o) {
  HeadlessDungeonState* world = worldOf(world0, ports);
  const bool paid = o.fromPaidSpell || o.fromPaidRune;
  if (!paid && (intent.spellId || isSpellOrRune(intent.attackKind))) return {};
  if (intent.actorId == intent.targetActorId) return {};
  HeadlessActor* ar = world != nullptr ? world->actorState(intent.actorId) : nullptr;
  // The swing interval and the stun hold on every basic attack, against
  // monsters as against players: without them a client could attack as fast
  // as it sends. They come first since they refuse most swings, and nothing
  // before them changes the world.
  const bool basic = !o.followUp && !paid;
  if (ar != nullptr && SwingGate::refusal(*ar, intent.attackKind, basic)) return {};
  const AttackActorIntent r = AttackIntentResolver::resolveAttackActor(intent, world, paid);
  if (world != nullptr && (!NonPvpAuthority::actorCanInitiateHostileAction(*world, r.actorId) ||
                           !NonPvpAuthority::actorCanInitiateHostileAction(*world, r.targetActorId))) {
    return {};
  }
  const auto a = ports.actor(r.actorId);
  const auto t = ports.actor(r.targetActorId);
  if (!a || !t || a->floorId != t->floorId) return {};
  HeadlessActor* tr = world != nullptr ? world->actorState(r.targetActorId) : nullptr;
  if (world != nullptr && !NonPvpAuthority::actorVsActorHostileAllowed(r.actorId, ar != nullptr && ar->pvpEnabled,
                                                                       r.targetActorId, *world, true)) {
    return {};
  }
  if (a->hp.value_or(0) <= 0 || t->hp.value_or(0) <= 0) return {};
  if (!o.ignoreRange &&
      !AttackRules::reachAllowed(world, a->floorId, a->x, a->y, t->floorId, t->x, t->y, r.attackKind)) {
    return {};
  }
  // A peaceful target's standing turns the blow into a mark on a peaceful
  // attacker's own standing, and nothing else.
  if (world != nullptr && ReputationAuthority::protectsFromOpenWorldPvp(*world, r.targetActorId)) {
    return ReputationAuthority::creditOpenWorldAttackAttempt(*world, r.actorId, r.targetActorId);
  }
  const std::string targetKey = uniqueActorTargetKey(r.targetActorId);
  auto roll = rollAttackOutgoing({r.actorId, r.attackKind, r.element, r.spellId},
                                 {.key = targetKey,
                                  .hp = tr != nullptr ? tr->hp : 0,
                                  .maxHp = tr != nullptr ? tr->maxHp : 0,
                                  .procsEligible = tr != nullptr,
                                  .actorId = r.targetActorId,
                                  .targetBurning = tr != nullptr && tr->burningSeconds > 0,
                                  .targetImpaired = tr != nullptr && (tr->slowSeconds > 0 || tr->snareSeconds > 0 ||
                                                                      tr->stunSeconds > 0 || tr->freezeSeconds > 0),
                                  .rollControlFirst = true},
                                 ar, world, ports, o);
  if (!roll) return {};
  std::int64_t damage = roll->damage;
  const std::int64_t outgoing = roll->damage;
  const DamageElement element = roll->element;
  const AttackPayment& pay = roll->pay;
  const bool basicProcs = roll->basicProcs;
  const bool spellProcs = roll->spellProcs;
  const CombatSheetSnapshot* sheet = &roll->sheet;
  Random& rng = *roll->rng;
  std::vector<SimEvent> started = std::move(roll->started);

  const std::int64_t pen = std::clamp<std::int64_t>(sheet->armorPenetration, 0, 100);
  if (tr != nullptr) {
    damage = mitigateIncomingOnHeadlessActor(damage, element, *tr, a->x, a->y, pen);
  } else {
    damage = CombatMath::applyIncomingDamage(
        damage, element, {},
        {.armor = t->armor, .armorPenetration = pen, .physicalResistancePercent = t->physicalDefensePercent});
  }
  const std::int64_t attackerLevel = ar != nullptr && world != nullptr ? world->levelOf(*ar) : 1;
  damage = CombatMath::applyPvpDamageReduction(damage, attackerLevel);
  {
    // The skills' player-versus-player percents of both sides.
    const std::shared_ptr<const SkillLoadout> mine = ar != nullptr ? loadoutFor(*ar) : nullptr;
    const std::shared_ptr<const SkillLoadout> theirs = tr != nullptr ? loadoutFor(*tr) : nullptr;
    std::optional<SkillSpellMods::PvpVictim> victim;
    if (tr != nullptr) victim = SkillSpellMods::PvpVictim{theirs.get(), tr->hp, tr->maxHp};
    damage = SkillSpellMods::pvpDamage(mine.get(), damage, o.fromPaidSpell, victim);
  }

  const bool wandNeeded = AttackRules::wandAttackRequiresMana(r.attackKind, pay, world);
  const std::optional<SimEvent> wandEvent = AttackRules::consumeWandMana(r.actorId, r.attackKind, pay, world);
  if (wandNeeded && !wandEvent) return {};
  // The shot's effects are those of the ammunition it spends, read before it is spent.
  const std::vector<AmmoOnHitEffect> ammoEffects =
      AmmoOnHit::_ammoOnHitEffects(r.actorId, r.attackKind, o.followUp, o.fromPaidRune, o.fromPaidSpell, world);
  const std::optional<SimEvent> ammoEvent = AttackRules::consumeRangedAmmo(r.actorId, r.attackKind, pay, world);
  const auto spent = [&] {
    std::vector<SimEvent> out;
    if (wandEvent) out.push_back(*wandEvent);
    if (ammoEvent) out.push_back(*ammoEvent);
    return out;
  };

  if (tr != nullptr) {
    const double chance = _passiveNegateChance(*tr);
    if (chance > 0 && rng.nextDouble() * 100.0 < chance) {
      // A negated swing was still swung: without its interval a client
      // could swing at a negating target as fast as it sends.
      if (basic && ar != nullptr) SwingGate::noteLandedSwing(*ar, r.attackKind);
      std::vector<SimEvent> negated = spent();
      ActorDamagedEvent none;
      none.actorId = r.targetActorId;
      none.hp = t->hp.value_or(0);
      none.maxHp = t->maxHp.value_or(1);
      none.sourceActorId = r.actorId;
      none.element = std::string(damageElementName(element));
      none.spellId = r.spellId;
      negated.emplace_back(std::move(none));
      appendAll(negated, _pvpFightStatusEvents(r.actorId, world, r.targetActorId));
      if (world != nullptr) {
        appendAll(negated, ReputationAuthority::creditOpenWorldHit(*world, r.actorId, false, r.targetActorId));
      }
      return negated;
    }
  }
  damage = std::max<std::int64_t>(damage, 1);
  const bool basicHit = !paid && !isSpellOrRune(r.attackKind);
  if (world != nullptr && ar != nullptr && tr != nullptr && basicHit) {
    damage = saturatingAdd(damage, ForgePvpRiteCombat::burnMana(*ar, damage, *tr, *world));
  }
  // A paid spell may be half turned back on its caster by the target's
  // mirror; the target takes the rest.
  std::int64_t mirrored = 0;
  if (world != nullptr && tr != nullptr && o.fromPaidSpell && !o.fromPaidRune && !o.echo) {
    const ForgePvpRiteCombat::MirrorSplit split = ForgePvpRiteCombat::spellMirrorSplit(damage, *tr, *world);
    mirrored = split.mirrored;
    damage = split.kept;
  }
  const bool frozenBefore = tr != nullptr && tr->isFrozen();
  const auto hit = ports.applyActorHit(r.targetActorId, damage, {.sourceActorId = r.actorId});
  if (!hit) return spent();
  if (basic && ar != nullptr) SwingGate::noteLandedSwing(*ar, r.attackKind);
  std::int64_t dealt = hit->damageTaken;
  ActorHitApply shown = *hit;
  std::optional<FinalTrapStatusEvent> trapStatus;
  if (dealt >= 1) {
    ports.grantCombatSkillXp(r.actorId, combatSkillForHit(r.element, r.attackKind, r.weaponFamily));
    if (world != nullptr) {
      trapStatus = FinalTrapCharges::registerHit(world->spells, r.attackKind, r.actorId, o.fromPaidSpell, r.spellId,
                                                 FinalTrapCharges::actorKey(r.targetActorId));
    }
  }

  if (frozenBefore && tr != nullptr) {
    tr->freezeSeconds = 0;
    std::int64_t shatter = shatterDamage(dealt, o.fromPaidSpell && element == DamageElement::ice, tr->maxHp);
    shatter = mitigateIncomingOnHeadlessActor(shatter, DamageElement::ice, *tr, a->x, a->y, 0);
    shatter = CombatMath::applyPvpDamageReduction(shatter, attackerLevel);
    if (shatter >= 1) {
      if (const auto second = ports.applyActorHit(r.targetActorId, shatter, {.sourceActorId = r.actorId})) {
        shown = *second;
        shown.damageTaken = saturatingAdd(hit->damageTaken, second->damageTaken);
        shown.hpDamage = saturatingAdd(hit->hpDamage, second->hpDamage);
        dealt = shown.damageTaken;
      }
    }
  }
  // The slam's unique bonus: a third hit of its element on a living player,
  // reported as a damaged event of its own.
  std::optional<ActorDamagedEvent> slamEvent;
  if (tr != nullptr && tr->hp > 0) {
    if (const auto slam = groundSlamBonus(ar, o, r.spellId, dealt)) {
      std::int64_t bonus = mitigateIncomingOnHeadlessActor(slam->first, slam->second, *tr, a->x, a->y, 0);
      bonus = CombatMath::applyPvpDamageReduction(bonus, attackerLevel);
      if (bonus >= 1) {
        if (const auto third = ports.applyActorHit(r.targetActorId, bonus, {.sourceActorId = r.actorId})) {
          ActorDamagedEvent e;
          e.actorId = r.targetActorId;
          e.damageDealt = third->damageTaken;
          e.hp = third->hp;
          e.maxHp = third->maxHp;
          e.sourceActorId = r.actorId;
          e.element = std::string(damageElementName(slam->second));
          e.mana = third->mana;
          e.maxMana = third->maxMana;
          e.manaPaid = third->manaPaid;
          e.magicShieldActive = third->magicShieldActive;
          e.denyDeathProc = third->denyDeathProc;
          e.spellId = r.spellId;
          slamEvent = std::move(e);
        }
      }
    }
  }

  // The unique procs on the struck player: momentum (its tenth stack slows),
  // the kindle burn, and frostbite or shockwave on a survivor.
  std::optional<UniqueProcTarget> procTarget;
  if (tr != nullptr) procTarget = UniqueProcTarget::actor(*tr);
  StatusShown status;
  // A unique weapon's bleeding takes its share of everything the blow dealt,
  // the slam's bonus included.
  const std::int64_t grandTotal = saturatingAdd(dealt, slamEvent ? slamEvent->damageDealt : 0);
  if (world != nullptr && ar != nullptr && procTarget &&
      UniqueProcs::_applyUniqueBleeding(*ar, grandTotal, *procTarget, *world)) {
    status.offer(StatusSource::bleeding, "bleeding", kUniqueBleedingSeconds);
  }
  std::optional<MomentumStatusEvent> momentumEvent;
  if (world != nullptr && procTarget && (basicProcs || spellProcs) && dealt >= 1) {
    const MomentumHit mh = UniqueProcs::_registerUniqueMomentumHit(*ar, !basicProcs, targetKey, *world);
    momentumEvent = mh.event;
    if (mh.reachedMaximum && tr->hp > 0) {
      ActorStatus::applySlow(*tr, kMomentumSlowSeconds, kMomentumSlowFactor);
      status.offer(StatusSource::momentum, "slow", kMomentumSlowSeconds, kMomentumSlowSeconds, kMomentumSlowFactor);
    }
  }
  if (world != nullptr && procTarget && basicProcs && dealt >= 1) {
    if (UniqueProcs::_applyUniqueAccessoryOnBasicHit(*ar, dealt, *procTarget, *world))
      status.offer(StatusSource::accessory, "burning", 4);
    if (tr->hp > 0) {
      const ControlProcResult c =
          UniqueProcs::_applyUniqueControlOnBasicHit(r.attackKind, *ar, a->floorId, ports, *procTarget, *world);
      if (c.kind) status.offer(StatusSource::control, *c.kind, c.seconds);
    }
  }
  if (world != nullptr && ar != nullptr && tr != nullptr && basicHit && dealt >= 1 && tr->hp > 0) {
    ForgePvpRiteCombat::applyWither(*ar, tr->id, *world);
    ForgeRegenRites::applyDrought(*ar, tr->id, *world);
  }
  // A control not applied here (no world, or not a paid spell) counts as taken.
  bool controlTook = true;
  if (world != nullptr && o.fromPaidSpell && tr != nullptr) {
    controlTook = SpellHitEffects::applyToActor(*world, ar, *tr, roll->control, r.spellId, dealt);
    if (ar != nullptr && dealt >= 1) ForgePvpRiteCombat::pvpSpellAftermath(*ar, dealt, *tr, *world);
  }
  offerControlStatus(status, roll->control, controlTook ? std::optional<double>() : std::optional<double>(0.0));
  AmmoOnHitResult ammo;
  if (world != nullptr && ar != nullptr && procTarget) {
    ammo = AmmoOnHit::_applyAmmoOnHit(pen, *ar, ammoEffects, element, a->floorId, ports, *procTarget, dealt, outgoing,
                                      rng, *world);
  }
  offerShardProc(status, r.attackKind, r.actorId, rng, r.targetActorId, std::nullopt, world, paid, dealt);
  offerAmmoStatus(status, ammo);

  std::vector<SimEvent> events = std::move(started);
  // Spent ammunition or mana, the damage, a restore and the fight status.
  events.reserve(events.size() + 6);
  if (tr != nullptr) appendAll(events, AttackRules::breakStealth(*tr));
  if (momentumEvent) events.emplace_back(*momentumEvent);
  if (trapStatus) events.emplace_back(std::move(*trapStatus));
  appendAll(events, spent());
  ActorDamagedEvent damaged;
  damaged.actorId = r.targetActorId;
  damaged.damageDealt = dealt;
  damaged.hp = shown.hp;
  damaged.maxHp = shown.maxHp;
  damaged.sourceActorId = r.actorId;
  damaged.element = std::string(damageElementName(element));
  damaged.mana = shown.mana;
  damaged.maxMana = shown.maxMana;
  damaged.manaPaid = shown.manaPaid;
  damaged.magicShieldActive = shown.magicShieldActive;
  damaged.denyDeathProc = shown.denyDeathProc;
  damaged.spellId = r.spellId;
  status.showOn(damaged);
  events.emplace_back(std::move(damaged));
  if (slamEvent) events.emplace_back(std::move(*slamEvent));
  if (world != nullptr && ar != nullptr && dealt >= 1) {
    if (basicProcs && AttackRules::isDistanceAttack(r.attackKind))
      _rememberDeadeyeTarget(*world, *ar, targetKey, false);
    if (o.fromPaidSpell) _rememberDeadeyeTarget(*world, *ar, targetKey, true);
  }
  if (world != nullptr && dealt >= 1) appendAll(events, applyOnHitResourceRestore(r.actorId, dealt, *world, r.spellId));
  if (world != nullptr && mirrored > 0) {
    appendAll(events, ForgePvpRiteCombat::reflectSpell(mirrored, r.actorId, std::string(damageElementName(element)),
                                                       r.targetActorId, *world));
  }
  if (world != nullptr && tr != nullptr && shown.hpDamage > 0) {
    appendAll(events, ThornsReflect::fromActorVictim(shown.hpDamage, *tr, *world, r.actorId, std::nullopt));
  }
  appendAll(events, std::move(ammo.events));
  if (world != nullptr && procTarget && basicProcs && dealt >= 1) {
    appendAll(events, UniqueProcs::_applyUniqueSecondaryProcs(pen, r.attackKind, *ar, element, a->floorId, ports,
                                                              *procTarget, dealt, outgoing, *world));
    if (!o.followUp && AttackRules::isDistanceAttack(r.attackKind)) {
      appendAll(events,
                UniqueProcs::_applySkillBowSplit(pen, *ar, element, a->floorId, ports, *procTarget, outgoing, *world));
    }
  }
  // The blow that kills heals, a double hit's second swing as well.
  if (world != nullptr && ar != nullptr && basicProcs && dealt >= 1 && (tr == nullptr || tr->hp <= 0)) {
    appendAll(events, _killHeal(*world, *ar));
  }
  if (world != nullptr && ar != nullptr && procTarget && o.fromPaidSpell && !o.fromPaidRune && !o.echo) {
    appendAll(events, UniqueProcs::_applyUniqueStaticChain(pen, *ar, element, a->floorId, ports, *procTarget, outgoing,
                                                           *world));
    if (!o.followUp) {
      const std::string streakKey = "actor:" + r.targetActorId;
      if (r.spellId == kHeavyIceMissileSpellId && SkillActorMods::recordIceMissileHit(*ar, streakKey)) {
        (void)ActorStatus::applyIncomingFreezeToActor(*world, r.targetActorId, kMissileStreakFreezeSeconds);
      } else if (r.spellId == kHeavyMissileSpellId && SkillActorMods::recordMagicMissileHit(*ar, streakKey)) {
        (void)ActorStatus::applyIncomingStunToActor(*world, r.targetActorId, kMissileStreakStunSeconds, false, true);
      }
      appendAll(events, UniqueProcs::_applySkillRicochet(pen, *ar, element, a->floorId, ports, *procTarget, outgoing,
                                                         r.spellId, *world));
    }
  }
  if (tr != nullptr && tr->hp > 0 && !o.fromPaidRune &&
      UniqueProcs::_rollEcho(ar, o.echo, o.followUp, o.fromPaidSpell, rng)) {
    appendAll(events, applyAttackActor(r, ports, world,
                                       {.areaDamageScale = UniqueProcs::_echoAreaScale(*ar, o.areaDamageScale),
                                        .echo = true,
                                        .fromPaidSpell = true,
                                        .rng = &rng}));
  }
  if (auto cast = doubleHitCast(ar, r.actorId, r.attackKind, o, dealt)) {
    events.push_back(std::move(*cast));
    // The follow-up swings at the full area scale, whatever the first hit's.
    appendAll(events,
              applyAttackActor(
                  r, ports, world,
                  {.followUp = true, .fromPaidRune = o.fromPaidRune, .fromPaidSpell = o.fromPaidSpell, .rng = &rng}));
  }
  appendAll(events, _pvpFightStatusEvents(r.actorId, world, r.targetActorId));
  return events;
}

// ---- Attacks on monsters.

std::vector<SimEvent> CombatAuthority::applyAttackEntity(const AttackEntityIntent& intent, CombatAuthorityPorts& ports,
                                                         HeadlessDungeonState* world0, const AttackOptions& o) {
  HeadlessDungeonState* world = worldOf(world0, ports);
  const bool paid = o.fromPaidSpell || o.fromPaidRune;
  if (!paid && (intent.spellId || isSpellOrRune(intent.attackKind))) return {};
  HeadlessActor* ar = world != nullptr ? world->actorState(intent.actorId) : nullptr;
  // The swing interval and the stun hold on every basic attack, against
  // monsters as against players: without them a client could attack as fast
  // as it sends. They come first since they refuse most swings, and nothing
  // before them changes the world.
  const bool basic = !o.followUp && !paid;
  if (ar != nullptr && SwingGate::refusal(*ar, intent.attackKind, basic)) return {};
  const AttackEntityIntent r = AttackIntentResolver::resolveAttackEntity(intent, world, paid);
  const auto a = ports.actor(r.actorId);
  HeadlessMonsterSnapshot* m = ports.monster(r.entityId);
  if (m == nullptr || !m->alive || m->hp <= 0) return {};
  // Peaceful ground forbids fighting, but for the town's training doll,
  // which stands there to be practised on.
  if (world != nullptr && !isTrainingDoll(*m) && !NonPvpAuthority::actorCanInitiateHostileAction(*world, r.actorId)) {
    return {};
  }
  if (m->isFriendly()) {
    if (world == nullptr) return {};
    if (!NonPvpAuthority::actorVsOwnedSummonAllowed(r.actorId, m->disposition.ownerActorId, *world)) return {};
  }
  if (!o.fromPaidSpell) {
    if (!a || (a->hp && *a->hp < 1) || !attackEntityReachAllowed(*a, r, *m, world)) return {};
  } else if (a && a->hp && *a->hp < 1) {
    return {};
  }
  const std::string targetKey = uniqueMonsterTargetKey(r.entityId);
  auto roll = rollAttackOutgoing({r.actorId, r.attackKind, r.element, r.spellId},
                                 {.key = targetKey,
                                  .hp = m->hp,
                                  .maxHp = m->maxHp,
                                  .procsEligible = true,
                                  .entityId = r.entityId,
                                  .targetBurning = m->burningRemainingSeconds > 0,
                                  .targetImpaired = m->slowRemainingSeconds > 0 || m->stunRemainingSeconds > 0 ||
                                                    m->freezeRemainingSeconds > 0},
                                 ar, world, ports, o);
  if (!roll) return {};
  std::int64_t damage = roll->damage;
  const std::int64_t outgoing = roll->damage;
  const DamageElement element = roll->element;
  const AttackPayment& pay = roll->pay;
  const bool basicProcs = roll->basicProcs;
  const bool spellProcs = roll->spellProcs;
  const CombatSheetSnapshot* sheet = &roll->sheet;
  Random& rng = *roll->rng;
  std::vector<SimEvent> events = std::move(roll->started);
  // Spent ammunition or mana, the damage, the snapshot, a restore and a kill.
  events.reserve(events.size() + 6);

  const bool frozenBefore = ports.isMonsterFrozen(r.entityId);
  const std::int64_t pen = std::clamp<std::int64_t>(sheet->armorPenetration, 0, 100);
  damage = std::max<std::int64_t>(
      1, CombatMath::applyIncomingDamage(damage, element, resistanceLookup(m->resistances),
                                         {.armor = m->armor,
                                          .armorPenetration = pen,
                                          .physicalResistancePercent = m->resistances.physicalDefensePercent}));
  const std::optional<SimEvent> wandEvent = AttackRules::consumeWandMana(r.actorId, r.attackKind, pay, world);
  if (AttackRules::wandAttackRequiresMana(r.attackKind, pay, world) && !wandEvent) return {};
  std::int64_t dealt = ports.applyMonsterDamage(r.entityId, damage);
  if (dealt <= 0) return {};
  // Only a shot that hit reads its ammunition's effects and spends a piece.
  const std::vector<AmmoOnHitEffect> ammoEffects =
      AmmoOnHit::_ammoOnHitEffects(r.actorId, r.attackKind, o.followUp, o.fromPaidRune, o.fromPaidSpell, world);
  const std::optional<SimEvent> ammoEvent = AttackRules::consumeRangedAmmo(r.actorId, r.attackKind, pay, world);
  if (basic && ar != nullptr) SwingGate::noteLandedSwing(*ar, r.attackKind);

  if (frozenBefore) {
    ports.clearMonsterFreeze(r.entityId);
    const std::int64_t shatter = CombatMath::applyIncomingDamage(
        shatterDamage(dealt, o.fromPaidSpell && element == DamageElement::ice, m->maxHp), DamageElement::ice,
        resistanceLookup(m->resistances), {.armor = m->armor});
    if (shatter > 0) dealt = saturatingAdd(dealt, ports.applyMonsterDamage(r.entityId, shatter));
  }
  // The slam's bonus lands as a hit of its own while the monster still lives;
  // it counts towards the ledger but not towards the first damaged event.
  std::int64_t grandTotal = dealt;
  std::optional<EntityDamagedEvent> slamEvent;
  if (const auto slam = groundSlamBonus(ar, o, r.spellId, dealt)) {
    const HeadlessMonsterSnapshot* live = ports.monster(r.entityId);
    if (live != nullptr && live->alive && live->hp > 0) {
      const std::int64_t bonus = std::max<std::int64_t>(
          1, CombatMath::applyIncomingDamage(
                 slam->first, slam->second, resistanceLookup(m->resistances),
                 {.armor = m->armor, .physicalResistancePercent = m->resistances.physicalDefensePercent}));
      if (const std::int64_t took = ports.applyMonsterDamage(r.entityId, bonus); took > 0) {
        grandTotal = saturatingAdd(grandTotal, took);
        EntityDamagedEvent e;
        e.entityId = r.entityId;
        e.damageDealt = took;
        e.element = std::string(damageElementName(slam->second));
        e.spellId = r.spellId;
        slamEvent = std::move(e);
      }
    }
  }
  const bool bleeding = world != nullptr && ar != nullptr &&
                        UniqueProcs::_applyUniqueBleeding(*ar, grandTotal, UniqueProcTarget::monster(*m), *world);
  const HeadlessMonsterSnapshot* after = ports.monster(r.entityId);
  const bool killed = after == nullptr || !after->alive || after->hp < 1;
  const HeadlessMonsterSnapshot& shown = after != nullptr ? *after : *m;

  ports.recordMonsterHit(r.entityId, r.actorId, grandTotal);
  if (world != nullptr && ar != nullptr) {
    if (basicProcs && AttackRules::isDistanceAttack(r.attackKind))
      _rememberDeadeyeTarget(*world, *ar, targetKey, false);
    if (o.fromPaidSpell) _rememberDeadeyeTarget(*world, *ar, targetKey, true);
  }
  ports.grantCombatSkillXp(r.actorId, combatSkillForHit(r.element, r.attackKind, r.weaponFamily));
  std::optional<FinalTrapStatusEvent> trapStatus;
  if (world != nullptr) {
    trapStatus = FinalTrapCharges::registerHit(world->spells, r.attackKind, r.actorId, o.fromPaidSpell, r.spellId,
                                               FinalTrapCharges::monsterKey(r.entityId));
  }

  // A monster's control is rolled only once the hit took, then applied for a paid spell.
  StatusShown status;
  const std::optional<SpellCrowdControl> control =
      o.echo || o.splash ? std::nullopt
                         : SpellHitEffects::_rolledCrowdControlForSpell(ar, rng, r.spellId, roll->aimTargetBurning);
  std::optional<double> stunAnswered;
  if (world != nullptr && o.fromPaidSpell) {
    stunAnswered = SpellHitEffects::applyToMonster(*world, ports, ar, r.entityId, control, r.spellId, dealt, damage);
  }
  if (control && isStunCrowdControlKind(control->kind) && !stunAnswered) {
    // No stun was applied here: show what the monster's resistance would leave.
    stunAnswered = reducedStunDuration(control->seconds, shown.resistances.stunReductionPercent);
  }
  offerControlStatus(status, control, stunAnswered);
  if (bleeding) status.offer(StatusSource::bleeding, "bleeding", kUniqueBleedingSeconds);

  // The unique procs on the struck monster, as on a player.
  const UniqueProcTarget procTarget = UniqueProcTarget::monster(shown);
  if (world != nullptr && ar != nullptr && (basicProcs || spellProcs)) {
    const MomentumHit mh = UniqueProcs::_registerUniqueMomentumHit(*ar, !basicProcs, targetKey, *world);
    if (mh.event) events.emplace_back(*mh.event);
    if (mh.reachedMaximum && !killed) {
      if (HeadlessMonsterSnapshot* live = ports.monster(r.entityId)) {
        live->applySlow(kMomentumSlowSeconds, kMomentumSlowFactor);
        status.offer(StatusSource::momentum, "slow", kMomentumSlowSeconds, kMomentumSlowSeconds, kMomentumSlowFactor);
      }
    }
  }
  // The trap's status follows the momentum event, before the spent resources.
  if (trapStatus) events.emplace_back(std::move(*trapStatus));
  if (world != nullptr && ar != nullptr && basicProcs) {
    if (UniqueProcs::_applyUniqueAccessoryOnBasicHit(*ar, dealt, procTarget, *world))
      status.offer(StatusSource::accessory, "burning", 4);
    if (!killed) {
      const ControlProcResult c =
          UniqueProcs::_applyUniqueControlOnBasicHit(r.attackKind, *ar, m->floorId, ports, procTarget, *world);
      if (c.kind) status.offer(StatusSource::control, *c.kind, c.seconds);
    }
  }
  AmmoOnHitResult ammo;
  if (world != nullptr && ar != nullptr) {
    ammo = AmmoOnHit::_applyAmmoOnHit(pen, *ar, ammoEffects, element, m->floorId, ports, procTarget, dealt, outgoing,
                                      rng, *world);
  }
  offerShardProc(status, r.attackKind, r.actorId, rng, std::nullopt, r.entityId, world, paid, dealt);
  offerAmmoStatus(status, ammo);

  if (wandEvent) events.push_back(*wandEvent);
  if (ammoEvent) events.push_back(*ammoEvent);
  EntityDamagedEvent damaged;
  damaged.entityId = r.entityId;
  damaged.damageDealt = dealt;
  damaged.element = std::string(damageElementName(element));
  damaged.spellId = r.spellId;
  damaged.sourceActorId = r.actorId;
  damaged.crit = roll->critical;
  status.showOn(damaged);
  events.emplace_back(std::move(damaged));
  if (slamEvent) events.emplace_back(std::move(*slamEvent));
  events.emplace_back(entitySnapshotAtRest(shown));
  if (world != nullptr) appendAll(events, applyOnHitResourceRestore(r.actorId, dealt, *world, r.spellId));
  if (killed) {
    events.emplace_back(EntityKilledEvent{r.entityId, r.actorId, shown.experienceReward, shown.spriteId});
    if (world != nullptr && ar != nullptr && basicProcs) appendAll(events, _killHeal(*world, *ar));
  }
  appendAll(events, std::move(ammo.events));
  if (world != nullptr && ar != nullptr && basicProcs) {
    appendAll(events, UniqueProcs::_applyUniqueSecondaryProcs(pen, r.attackKind, *ar, element, m->floorId, ports,
                                                              procTarget, dealt, outgoing, *world));
    if (!o.followUp && AttackRules::isDistanceAttack(r.attackKind)) {
      appendAll(events,
                UniqueProcs::_applySkillBowSplit(pen, *ar, element, m->floorId, ports, procTarget, outgoing, *world));
    }
  }
  if (world != nullptr && ar != nullptr && o.fromPaidSpell && !o.fromPaidRune && !o.echo) {
    appendAll(events,
              UniqueProcs::_applyUniqueStaticChain(pen, *ar, element, m->floorId, ports, procTarget, outgoing, *world));
    if (!o.followUp) {
      const std::string streakKey = "monster:" + std::to_string(r.entityId);
      if (r.spellId == kHeavyIceMissileSpellId && SkillActorMods::recordIceMissileHit(*ar, streakKey)) {
        ports.applyMonsterFreeze(r.entityId, kMissileStreakFreezeSeconds);
      } else if (r.spellId == kHeavyMissileSpellId && SkillActorMods::recordMagicMissileHit(*ar, streakKey)) {
        HeadlessMonsterSnapshot* victim = world->monster(r.entityId);
        if (victim != nullptr && victim->alive) (void)victim->applyIncomingStun(kMissileStreakStunSeconds, false);
      }
      appendAll(events, UniqueProcs::_applySkillRicochet(pen, *ar, element, m->floorId, ports, procTarget, outgoing,
                                                         r.spellId, *world));
    }
  }
  if (!killed && !o.fromPaidRune && UniqueProcs::_rollEcho(ar, o.echo, o.followUp, o.fromPaidSpell, rng)) {
    appendAll(events, applyAttackEntity(r, ports, world,
                                        {.areaDamageScale = UniqueProcs::_echoAreaScale(*ar, o.areaDamageScale),
                                         .echo = true,
                                         .fromPaidSpell = true,
                                         .rng = &rng}));
  }
  if (auto cast = doubleHitCast(ar, r.actorId, r.attackKind, o, dealt)) {
    events.push_back(std::move(*cast));
    appendAll(events, applyAttackEntity(r, ports, world,
                                        {.areaDamageScale = o.areaDamageScale,
                                         .followUp = true,
                                         .fromPaidRune = o.fromPaidRune,
                                         .fromPaidSpell = o.fromPaidSpell,
                                         .rng = &rng}));
  }
  return events;
}

// ---- Player versus player.

bool PvpCombatAuthority::pvpAllowed(const std::string& attackerId, bool attackerPvp, const std::string& targetId,
                                    const HeadlessDungeonState& world) {
  return ArenaAuthority::pvpPairAllowed(attackerId, targetId, world) &&
         NonPvpAuthority::actorVsActorHostileAllowed(attackerId, attackerPvp, targetId, world);
}

bool PvpCombatAuthority::attackReachAllowed(const ActorSnapshot& a, const AttackActorIntent& intent,
                                            const ActorSnapshot& t, const HeadlessDungeonState* world) {
  return AttackRules::reachAllowed(world, a.floorId, a.x, a.y, t.floorId, t.x, t.y, intent.attackKind);
}

std::vector<SimEvent> PvpCombatAuthority::applyAttack(bool attackerPvp, const AttackActorIntent& intent,
                                                      CombatAuthorityPorts& ports, HeadlessDungeonState* world) {
  const auto a = ports.actor(intent.actorId);
  const auto t = ports.actor(intent.targetActorId);
  if (!a || !t || a->hp.value_or(0) <= 0 || t->hp.value_or(0) <= 0) return {};
  // A client's claim of a spell or rune is refused here as the attack
  // resolution refuses it, rather than turned into a blow it never chose.
  if (intent.spellId || isSpellOrRune(intent.attackKind)) return {};
  const AttackActorIntent r = AttackIntentResolver::resolveAttackActor(intent, world);
  if (!attackReachAllowed(*a, r, *t, world)) return {};
  if (world == nullptr || pvpAllowed(r.actorId, attackerPvp, r.targetActorId, *world)) {
    return CombatAuthority::applyAttackActor(r, ports, world);
  }
  // Refused by the target's peaceful standing or by the arena alone: the
  // attempt still counts against a peaceful attacker's standing, if the
  // swing could have gone at all (a stunned or too early swing changes nothing).
  const HeadlessActor* ar = world->actorState(r.actorId);
  if (ar != nullptr && SwingGate::refusal(*ar, intent.attackKind, true)) return {};
  if (NonPvpAuthority::actorVsActorHostileAllowed(r.actorId, attackerPvp, r.targetActorId, *world, true)) {
    return ReputationAuthority::creditOpenWorldAttackAttempt(*world, r.actorId, r.targetActorId);
  }
  return {};
}

}  // namespace quill::sim
