/*
 * Declares the combat messages as plain value structs, with two X-macro lists that pair each
 * struct with its wire name. The structs hold no logic beyond a defaulted operator==, which
 * compares every member. Their initial values are part of the format: a key the writer leaves out
 * reads back as the member's start, so that start has to equal the value being skipped. Optionals
 * serve where "not given" must differ from 0 or false.
 */
#pragma once
// Combat and spells: intents and events.
//
// Elements and attack kinds travel as plain names, kept verbatim: the combat
// rules match them by name (kinds beyond a client's own, such as "spell",
// "rune" and "bow", included), and an element name they do not know counts
// as physical there, not on the wire.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

// X is a macro supplied by whoever expands the list, called once per row. Rows are plain text
// until then, so the list can stand above the structs it names. A new intent needs a row here, a
// struct and a wireSchema. The quoted name is separate from the type name, so renaming a struct
// alone leaves it unchanged.
#define QUILL_INTENTS_COMBAT(X)                 \
  X(AttackActorIntent, "attack_actor")          \
  X(AttackEntityIntent, "attack_entity")        \
  X(CastSpellIntent, "cast_spell")              \
  X(UseRuneIntent, "use_rune")                  \
  X(UseHealingItemIntent, "use_healing_item")   \
  X(SetCombatTargetIntent, "set_combat_target") \
  X(SetPvpEnabledIntent, "set_pvp_enabled")

// Every row but the last ends in a backslash. A row added at the end needs one put on the row
// before it, or the macro stops short.
#define QUILL_EVENTS_COMBAT(X)                     \
  X(ActorDamagedEvent, "actor_damaged")            \
  X(EntityDamagedEvent, "entity_damaged")          \
  X(EntityKilledEvent, "entity_killed")            \
  X(EntityDespawnedEvent, "entity_despawned")      \
  X(ActorHealedEvent, "actor_healed")              \
  X(MonsterHealedEvent, "monster_healed")          \
  X(ActorRevivedEvent, "actor_revived")            \
  X(SpellCastEvent, "spell_cast")                  \
  X(MonsterRangedCastEvent, "monster_ranged_cast") \
  X(PvpEnabledAckEvent, "pvp_enabled_ack")         \
  X(AttackMissedEvent, "attack_missed")

namespace quill::sim {

struct AttackActorIntent {
  std::string actorId;
  std::string targetActorId;
  std::string attackKind = "melee";
  // Unset and 0 are different messages: unset sends no key, 0 sends one.
  std::optional<std::int64_t> spellId;
  std::string element = "physical";
  // Has to start at 0, since the writer skips 0: with a start of 5, a sent 0 would read back as 5.
  std::int64_t armorPenetration = 0;
  std::optional<std::string> weaponFamily;
  bool operator==(const AttackActorIntent&) const = default;
};

struct AttackEntityIntent {
  std::string actorId;
  std::int64_t entityId = 0;
  std::string attackKind = "melee";
  std::optional<std::int64_t> spellId;
  std::string element = "physical";
  std::int64_t armorPenetration = 0;
  std::optional<std::string> weaponFamily;
  bool operator==(const AttackEntityIntent&) const = default;
};

struct CastSpellIntent {
  std::string actorId;
  std::int64_t spellId = 0;
  std::optional<std::int64_t> entityId;
  std::optional<std::string> targetActorId;
  // Optional so that tile 0 can be told from no tile at all.
  std::optional<std::int64_t> centerTileX;
  std::optional<std::int64_t> centerTileY;
  std::string element = "physical";
  std::int64_t armorPenetration = 0;
  bool operator==(const CastSpellIntent&) const = default;
};

struct UseRuneIntent {
  std::string actorId;
  std::int64_t itemClassId = 0;
  std::optional<std::int64_t> entityId;
  std::optional<std::string> targetActorId;
  std::string element = "physical";
  std::optional<std::int64_t> centerTileX;
  std::optional<std::int64_t> centerTileY;
  bool operator==(const UseRuneIntent&) const = default;
};

struct UseHealingItemIntent {
  std::string actorId;
  std::int64_t itemClassId = 0;
  bool operator==(const UseHealingItemIntent&) const = default;
};

struct SetCombatTargetIntent {
  std::string actorId;
  std::optional<std::int64_t> entityId;
  std::optional<std::string> targetActorId;
  bool operator==(const SetCombatTargetIntent&) const = default;
};

struct SetPvpEnabledIntent {
  std::string actorId;
  bool pvpEnabled = true;
  bool operator==(const SetPvpEnabledIntent&) const = default;
};

struct ActorDamagedEvent {
  std::string actorId;
  std::int64_t damageDealt = 0;
  std::int64_t hp = 0;
  // With a start of 1, hp / maxHp on an event nobody has filled is 0 / 1 and not a division by
  // zero.
  std::int64_t maxHp = 1;
  std::int64_t sourceEntityId = 0;
  std::optional<std::string> sourceActorId;
  std::string element = "physical";
  // Unset says nothing about mana; a set 0 says there is none left.
  std::optional<std::int64_t> mana;
  std::optional<std::int64_t> maxMana;
  std::int64_t manaPaid = 0;
  // Has three states: unset sends no key, while false and true are both sent.
  std::optional<bool> magicShieldActive;
  std::optional<std::string> statusKind;
  // A value of 0.05 arrives as 0, so the decoded event no longer compares equal to the one sent.
  double statusSeconds = 0;
  double slowSeconds = 0;
  double slowFactor = 0;
  bool denyDeathProc = false;
  std::optional<std::int64_t> spellId;
  bool operator==(const ActorDamagedEvent&) const = default;
};

struct EntityDamagedEvent {
  std::int64_t entityId = 0;
  std::int64_t damageDealt = 0;
  std::string element = "physical";
  std::optional<std::string> statusKind;
  double statusSeconds = 0;
  double slowSeconds = 0;
  double slowFactor = 0;
  std::optional<std::int64_t> spellId;
  // The only source this event can name; it has no member for a source entity.
  std::optional<std::string> sourceActorId;
  bool crit = false;
  bool operator==(const EntityDamagedEvent&) const = default;
};

// A swing of the actor that the world let land nothing of (the target
// slipped out of reach, the actor was held, the ground forbids the fight),
// told to the actor alone: a world that answers at once says it by
// answering nothing, one across a link must say it.
struct AttackMissedEvent {
  std::string actorId;
  // Neither this nor targetActorId is forced by the type, so a reader has to check which one is
  // set.
  std::optional<std::int64_t> entityId;
  std::optional<std::string> targetActorId;
  std::string attackKind = "melee";
  bool operator==(const AttackMissedEvent&) const = default;
};

struct EntityKilledEvent {
  std::int64_t entityId = 0;
  std::string actorId;
  std::int64_t baseExperience = 0;
  // 0 doubles as "no sprite given", because the writer sends positive values alone.
  std::int64_t spriteId = 0;
  bool operator==(const EntityKilledEvent&) const = default;
};

struct EntityDespawnedEvent {
  std::int64_t entityId = 0;
  bool operator==(const EntityDespawnedEvent&) const = default;
};

struct ActorHealedEvent {
  std::string actorId;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  // Must start false: the key is sent only for true, so a missing key has to read as false.
  bool clearCrowdControl = false;
  std::optional<std::int64_t> mana;
  std::optional<std::int64_t> maxMana;
  std::optional<std::string> sourceActorId;
  std::optional<std::int64_t> spellId;
  std::optional<std::int64_t> itemClassId;
  bool operator==(const ActorHealedEvent&) const = default;
};

struct MonsterHealedEvent {
  std::int64_t entityId = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::int64_t sourceEntityId = 0;
  std::int64_t spellId = 0;
  std::optional<std::int64_t> targetEntityId;
  bool operator==(const MonsterHealedEvent&) const = default;
};

struct ActorRevivedEvent {
  std::string actorId;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  // The starts 100, 12 and 14 are ordinary values to a reader, not markers for "unset"; whoever
  // fills the event must set all three.
  std::int64_t floorId = 100;
  std::int64_t tileX = 12;
  std::int64_t tileY = 14;
  bool operator==(const ActorRevivedEvent&) const = default;
};

struct SpellCastEvent {
  std::string actorId;
  std::int64_t spellId = 0;
  bool accepted = false;
  std::string reason;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  // 0 means no floor was sent, as the writer skips it.
  std::int64_t floorId = 0;
  std::string buffKind;
  double buffSeconds = 0;
  bool buffActive = false;
  std::optional<std::int64_t> toTileX;
  std::optional<std::int64_t> toTileY;
  // A cooldown that has run out arrives as 0, and so does a slightly negative one such as -0.2.
  double cooldownRemainingSeconds = 0;
  double offensiveGroupCooldownRemainingSeconds = 0;
  bool operator==(const SpellCastEvent&) const = default;
};

struct MonsterRangedCastEvent {
  std::int64_t entityId = 0;
  std::int64_t spellId = 0;
  std::string targetActorId;
  std::optional<std::int64_t> targetEntityId;
  std::int64_t floorId = 0;
  double fromWorldX = 0;
  double fromWorldY = 0;
  double toWorldX = 0;
  double toWorldY = 0;
  double radiusWorld = 0;
  bool isArrow = false;
  // Decides whether the four members below travel. When it is false the writer drops them, so
  // leftover values are lost and the decoded event differs from the one sent.
  bool isCone = false;
  double dirX = 0;
  double dirY = 0;
  std::int64_t coneRangeTiles = 0;
  double coneHalfAngleRadians = 0;
  bool operator==(const MonsterRangedCastEvent&) const = default;
};

struct PvpEnabledAckEvent {
  std::string actorId;
  bool pvpEnabled = true;
  bool operator==(const PvpEnabledAckEvent&) const = default;
};

}  // namespace quill::sim
