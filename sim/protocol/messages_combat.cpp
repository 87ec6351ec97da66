/*
 * Gives each combat intent and event the table of keys by which it is written to and read from the
 * wire. A field entry pairs a key with a member, and a When condition or a fieldIf predicate
 * decides whether the writer emits that key. A key left out leaves the member at the start its
 * struct declares, so the conditions here and the initial values there must agree. The predicates
 * stand above the event tables that name them, and the family line closes the file once all the
 * tables exist.
 */
#include "sim/protocol/messages_combat.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// The table has no key for actorId, and operator== compares that member too, so a decoded intent
// equals the original only after actorId is filled in separately. armorPenetration is skipped at 0
// alone: a value of -3 still travels.
template <>
inline constexpr auto wireSchema<AttackActorIntent> = schema<AttackActorIntent>(
    field("targetActorId", &AttackActorIntent::targetActorId), field("attackKind", &AttackActorIntent::attackKind),
    field("spellId", &AttackActorIntent::spellId, When::NotNull), field("element", &AttackActorIntent::element),
    field("armorPenetration", &AttackActorIntent::armorPenetration, When::NonZero),
    field("weaponFamily", &AttackActorIntent::weaponFamily, When::NotNull));

// attackKind and element carry no condition, so even their starting values "melee" and "physical"
// are spelled out on the wire.
template <>
inline constexpr auto wireSchema<AttackEntityIntent> = schema<AttackEntityIntent>(
    field("entityId", &AttackEntityIntent::entityId), field("attackKind", &AttackEntityIntent::attackKind),
    field("spellId", &AttackEntityIntent::spellId, When::NotNull), field("element", &AttackEntityIntent::element),
    field("armorPenetration", &AttackEntityIntent::armorPenetration, When::NonZero),
    field("weaponFamily", &AttackEntityIntent::weaponFamily, When::NotNull));

// The ways of aiming (entity, actor, tile) are optional and independent of each other. NotNull
// asks whether the optional is set, not what it holds: a centerTileX of 0 is written, an unset one
// is not. X and Y are separate keys, so one can arrive without the other.
template <>
inline constexpr auto wireSchema<CastSpellIntent> = schema<CastSpellIntent>(
    field("spellId", &CastSpellIntent::spellId), field("entityId", &CastSpellIntent::entityId, When::NotNull),
    field("targetActorId", &CastSpellIntent::targetActorId, When::NotNull),
    field("centerTileX", &CastSpellIntent::centerTileX, When::NotNull),
    field("centerTileY", &CastSpellIntent::centerTileY, When::NotNull), field("element", &CastSpellIntent::element),
    field("armorPenetration", &CastSpellIntent::armorPenetration, When::NonZero));

// Aimed as a cast is, but keyed by itemClassId and without armorPenetration.
template <>
inline constexpr auto wireSchema<UseRuneIntent> = schema<UseRuneIntent>(
    field("itemClassId", &UseRuneIntent::itemClassId), field("entityId", &UseRuneIntent::entityId, When::NotNull),
    field("targetActorId", &UseRuneIntent::targetActorId, When::NotNull), field("element", &UseRuneIntent::element),
    field("centerTileX", &UseRuneIntent::centerTileX, When::NotNull),
    field("centerTileY", &UseRuneIntent::centerTileY, When::NotNull));

template <>
inline constexpr auto wireSchema<UseHealingItemIntent> =
    schema<UseHealingItemIntent>(field("itemClassId", &UseHealingItemIntent::itemClassId));

// With neither member set, the message names no target at all, which a reader can tell from one
// that names entity 0.
template <>
inline constexpr auto wireSchema<SetCombatTargetIntent> =
    schema<SetCombatTargetIntent>(field("entityId", &SetCombatTargetIntent::entityId, When::NotNull),
                                  field("targetActorId", &SetCombatTargetIntent::targetActorId, When::NotNull));

// Written for false as well as true: the member starts as true, so leaving out false would make
// the reader see true.
template <>
inline constexpr auto wireSchema<SetPvpEnabledIntent> =
    schema<SetPvpEnabledIntent>(field("pvpEnabled", &SetPvpEnabledIntent::pvpEnabled));

namespace {
// Durations under a tenth of a second stay off the wire and read back as 0.
constexpr double kMinWrittenSeconds = 0.1;
// The threshold is inclusive: 0.1 is written, 0.05 is not, and a negative or NaN duration fails
// the comparison too. statusKind has its own condition, so it can arrive while statusSeconds reads
// 0.
bool actorStatusLasts(const ActorDamagedEvent& e) {
  return e.statusSeconds >= kMinWrittenSeconds;
}
// Does not govern slowFactor, which goes out whenever it is positive: 0.05 seconds with a factor
// of 0.5 sends the factor alone.
bool actorSlowLasts(const ActorDamagedEvent& e) {
  return e.slowSeconds >= kMinWrittenSeconds;
}
// Separate from the actor's test because a predicate takes the event type whose table names it;
// the shared constant keeps both events cutting off at the same length.
bool entityStatusLasts(const EntityDamagedEvent& e) {
  return e.statusSeconds >= kMinWrittenSeconds;
}
bool entitySlowLasts(const EntityDamagedEvent& e) {
  return e.slowSeconds >= kMinWrittenSeconds;
}
// Governs buffSeconds only. A buff with 0.05 seconds left still sends its buffKind and a true
// buffActive.
bool buffLasts(const SpellCastEvent& e) {
  return e.buffSeconds >= kMinWrittenSeconds;
}
// The cone keys mean nothing for a projectile, so they stay off its wire
// whatever the fields hold.
bool isCone(const MonsterRangedCastEvent& e) {
  // Guards dirX and dirY without looking at their values, so a cone pointing along one axis still
  // sends the 0 of the other.
  return e.isCone;
}
// With isCone true, a range of 5 and a half angle of 0, the keys dirX, dirY and coneRangeTiles go
// out and coneHalfAngleRadians does not.
bool coneHasRange(const MonsterRangedCastEvent& e) {
  return e.isCone && e.coneRangeTiles > 0;
}
bool coneHasAngle(const MonsterRangedCastEvent& e) {
  return e.isCone && e.coneHalfAngleRadians > 0;
}
}  // namespace

// For the optionals, absence means "not told" and not 0 or false: a magicShieldActive set to false
// is written. denyDeathProc is a plain bool sent when true, so its absence does mean false.
template <>
inline constexpr auto wireSchema<ActorDamagedEvent> = schema<ActorDamagedEvent>(
    field("actorId", &ActorDamagedEvent::actorId), field("damageDealt", &ActorDamagedEvent::damageDealt),
    field("hp", &ActorDamagedEvent::hp), field("maxHp", &ActorDamagedEvent::maxHp),
    field("sourceEntityId", &ActorDamagedEvent::sourceEntityId),
    field("sourceActorId", &ActorDamagedEvent::sourceActorId, When::NotNull),
    field("element", &ActorDamagedEvent::element), field("mana", &ActorDamagedEvent::mana, When::NotNull),
    field("maxMana", &ActorDamagedEvent::maxMana, When::NotNull),
    field("manaPaid", &ActorDamagedEvent::manaPaid, When::Positive),
    field("magicShieldActive", &ActorDamagedEvent::magicShieldActive, When::NotNull),
    field("statusKind", &ActorDamagedEvent::statusKind, When::NotNull),
    fieldIf("statusSeconds", &ActorDamagedEvent::statusSeconds, actorStatusLasts),
    fieldIf("slowSeconds", &ActorDamagedEvent::slowSeconds, actorSlowLasts),
    field("slowFactor", &ActorDamagedEvent::slowFactor, When::Positive),
    field("denyDeathProc", &ActorDamagedEvent::denyDeathProc, When::True),
    field("spellId", &ActorDamagedEvent::spellId, When::NotNull));

// Carries the damage dealt but no remaining hp, so a receiver cannot read the entity's health from
// this event.
template <>
inline constexpr auto wireSchema<EntityDamagedEvent> = schema<EntityDamagedEvent>(
    field("entityId", &EntityDamagedEvent::entityId), field("damageDealt", &EntityDamagedEvent::damageDealt),
    field("element", &EntityDamagedEvent::element), field("statusKind", &EntityDamagedEvent::statusKind, When::NotNull),
    fieldIf("statusSeconds", &EntityDamagedEvent::statusSeconds, entityStatusLasts),
    fieldIf("slowSeconds", &EntityDamagedEvent::slowSeconds, entitySlowLasts),
    field("slowFactor", &EntityDamagedEvent::slowFactor, When::Positive),
    field("spellId", &EntityDamagedEvent::spellId, When::NotNull),
    field("sourceActorId", &EntityDamagedEvent::sourceActorId, When::NotNull),
    field("crit", &EntityDamagedEvent::crit, When::True));

// A spriteId of 0 or less is left out and reads as 0, while a baseExperience of 0 is written.
template <>
inline constexpr auto wireSchema<EntityKilledEvent> = schema<EntityKilledEvent>(
    field("entityId", &EntityKilledEvent::entityId), field("actorId", &EntityKilledEvent::actorId),
    field("baseExperience", &EntityKilledEvent::baseExperience),
    field("spriteId", &EntityKilledEvent::spriteId, When::Positive));

template <>
inline constexpr auto wireSchema<EntityDespawnedEvent> =
    schema<EntityDespawnedEvent>(field("entityId", &EntityDespawnedEvent::entityId));

template <>
inline constexpr auto wireSchema<ActorHealedEvent> = schema<ActorHealedEvent>(
    field("actorId", &ActorHealedEvent::actorId), field("hp", &ActorHealedEvent::hp),
    field("maxHp", &ActorHealedEvent::maxHp),
    field("clearCrowdControl", &ActorHealedEvent::clearCrowdControl, When::True),
    field("mana", &ActorHealedEvent::mana, When::NotNull), field("maxMana", &ActorHealedEvent::maxMana, When::NotNull),
    field("sourceActorId", &ActorHealedEvent::sourceActorId, When::NotNull),
    field("spellId", &ActorHealedEvent::spellId, When::NotNull),
    field("itemClassId", &ActorHealedEvent::itemClassId, When::NotNull));

// spellId is always sent here, whereas the actor's heal has it as an optional.
template <>
inline constexpr auto wireSchema<MonsterHealedEvent> = schema<MonsterHealedEvent>(
    field("entityId", &MonsterHealedEvent::entityId), field("hp", &MonsterHealedEvent::hp),
    field("maxHp", &MonsterHealedEvent::maxHp), field("sourceEntityId", &MonsterHealedEvent::sourceEntityId),
    field("spellId", &MonsterHealedEvent::spellId),
    field("targetEntityId", &MonsterHealedEvent::targetEntityId, When::NotNull));

// Every key is unconditional, so the starting floor and tile in the struct matter only when the
// text lacks a key.
template <>
inline constexpr auto wireSchema<ActorRevivedEvent> = schema<ActorRevivedEvent>(
    field("actorId", &ActorRevivedEvent::actorId), field("hp", &ActorRevivedEvent::hp),
    field("maxHp", &ActorRevivedEvent::maxHp), field("mana", &ActorRevivedEvent::mana),
    field("maxMana", &ActorRevivedEvent::maxMana), field("floorId", &ActorRevivedEvent::floorId),
    field("tileX", &ActorRevivedEvent::tileX), field("tileY", &ActorRevivedEvent::tileY));

// A refusal and a success use the same event, so accepted and reason are always written. floorId
// is skipped at 0 only, so a negative one travels, while cooldowns of 0 or less are left out and
// read as 0.
template <>
inline constexpr auto wireSchema<SpellCastEvent> = schema<SpellCastEvent>(
    field("actorId", &SpellCastEvent::actorId), field("spellId", &SpellCastEvent::spellId),
    field("accepted", &SpellCastEvent::accepted), field("reason", &SpellCastEvent::reason),
    field("mana", &SpellCastEvent::mana), field("maxMana", &SpellCastEvent::maxMana), field("hp", &SpellCastEvent::hp),
    field("maxHp", &SpellCastEvent::maxHp), field("floorId", &SpellCastEvent::floorId, When::NonZero),
    field("buffKind", &SpellCastEvent::buffKind, When::NotEmpty),
    fieldIf("buffSeconds", &SpellCastEvent::buffSeconds, buffLasts),
    field("buffActive", &SpellCastEvent::buffActive, When::True),
    field("toTileX", &SpellCastEvent::toTileX, When::NotNull),
    field("toTileY", &SpellCastEvent::toTileY, When::NotNull),
    field("cooldownRemainingSeconds", &SpellCastEvent::cooldownRemainingSeconds, When::Positive),
    field("offensiveGroupCooldownRemainingSeconds", &SpellCastEvent::offensiveGroupCooldownRemainingSeconds,
          When::Positive));

// A bare isCone in this table names the predicate above, while &MonsterRangedCastEvent::isCone is
// the member. targetActorId is written even when targetEntityId is set as well.
template <>
inline constexpr auto wireSchema<MonsterRangedCastEvent> = schema<MonsterRangedCastEvent>(
    field("entityId", &MonsterRangedCastEvent::entityId), field("spellId", &MonsterRangedCastEvent::spellId),
    field("targetActorId", &MonsterRangedCastEvent::targetActorId),
    field("targetEntityId", &MonsterRangedCastEvent::targetEntityId, When::NotNull),
    field("floorId", &MonsterRangedCastEvent::floorId), field("fromWorldX", &MonsterRangedCastEvent::fromWorldX),
    field("fromWorldY", &MonsterRangedCastEvent::fromWorldY), field("toWorldX", &MonsterRangedCastEvent::toWorldX),
    field("toWorldY", &MonsterRangedCastEvent::toWorldY),
    field("radiusWorld", &MonsterRangedCastEvent::radiusWorld, When::Positive),
    field("isArrow", &MonsterRangedCastEvent::isArrow, When::True),
    field("isCone", &MonsterRangedCastEvent::isCone, When::True),
    fieldIf("dirX", &MonsterRangedCastEvent::dirX, isCone), fieldIf("dirY", &MonsterRangedCastEvent::dirY, isCone),
    fieldIf("coneRangeTiles", &MonsterRangedCastEvent::coneRangeTiles, coneHasRange),
    fieldIf("coneHalfAngleRadians", &MonsterRangedCastEvent::coneHalfAngleRadians, coneHasAngle));

template <>
inline constexpr auto wireSchema<PvpEnabledAckEvent> = schema<PvpEnabledAckEvent>(
    field("actorId", &PvpEnabledAckEvent::actorId), field("pvpEnabled", &PvpEnabledAckEvent::pvpEnabled));

template <>
inline constexpr auto wireSchema<AttackMissedEvent> = schema<AttackMissedEvent>(
    field("actorId", &AttackMissedEvent::actorId), field("entityId", &AttackMissedEvent::entityId, When::NotNull),
    field("targetActorId", &AttackMissedEvent::targetActorId, When::NotNull),
    field("attackKind", &AttackMissedEvent::attackKind));

// An explicit specialization must be declared before anything instantiates the template for that
// type, so this line stays below the tables. A type added to either list in the header needs its
// table above.
QUILL_WIRE_FAMILY(Combat, QUILL_INTENTS_COMBAT, QUILL_EVENTS_COMBAT)

}  // namespace quill::sim::wire
