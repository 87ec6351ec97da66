/*
 * Declares the records and the tag list for status, death and experience events; the intent list
 * is empty, so this family has no requests. Each record names its actor and carries the values to
 * report, without logic of its own beyond memberwise equality. The list ties a type to its wire
 * tag, and messages_status.cpp supplies a schema for each entry. Defaults matter: where a schema
 * makes a key conditional, a reader that misses the key is left with the member's initial value.
 */
#pragma once
// Combat status, death and experience: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/combat/death_marker.h"
#include "sim/protocol/shared_payloads.h"

// Expands to nothing, yet has to exist, as the family macro in messages_status.cpp takes an intent
// list and an event list.
#define QUILL_INTENTS_STATUS(X)
// Adding an event takes three steps: the pair here, the struct below, and its wireSchema table in
// messages_status.cpp.
#define QUILL_EVENTS_STATUS(X)                             \
  X(ActorShieldEvent, "actor_shield")                      \
  X(CombatStatusEvent, "combat_status")                    \
  X(FightStatusEvent, "fight_status")                      \
  X(StunProtectionEvent, "stun_protection")                \
  X(MomentumStatusEvent, "momentum_status")                \
  X(RiteStackStatusEvent, "rite_stack_status")             \
  X(FinalTrapStatusEvent, "final_trap_status")             \
  X(UniquePassiveCooldownEvent, "unique_passive_cooldown") \
  X(SpellCooldownsResetEvent, "spell_cooldowns_reset")     \
  X(DeathMarkerEvent, "death_marker")                      \
  X(GoldDroppedOnDeathEvent, "gold_dropped_on_death")      \
  X(ExperienceLostEvent, "experience_lost")                \
  X(ExperienceGrantedEvent, "experience_granted")          \
  X(HunterClassAssignedEvent, "hunter_class_assigned")     \
  X(CapturedSummonUpdatedEvent, "captured_summon_updated")

namespace quill::sim {

struct ActorShieldEvent {
  std::string actorId;
  std::int64_t shield = 0;
  // Starts at 1 and not 0, so dividing shield by maxHp on an unfilled event does not divide by
  // zero.
  std::int64_t maxHp = 1;
  double remainingSeconds = 0;
  bool operator==(const ActorShieldEvent&) const = default;
};

struct CombatStatusEvent {
  std::string actorId;
  double remainingSeconds = 0;
  bool monstersTargeting = false;
  // Holds the ids themselves, while monstersTargeting is a flag of its own; nothing in the record
  // keeps the two in step.
  std::vector<std::int64_t> targeterEntityIds;
  bool operator==(const CombatStatusEvent&) const = default;
};

struct FightStatusEvent {
  std::string actorId;
  double remainingSeconds = 0;
  bool operator==(const FightStatusEvent&) const = default;
};

struct StunProtectionEvent {
  std::string actorId;
  double remainingSeconds = 0;
  bool operator==(const StunProtectionEvent&) const = default;
};

struct MomentumStatusEvent {
  std::string actorId;
  std::int64_t stacks = 0;
  double damagePercent = 0;
  double remainingSeconds = 0;
  bool operator==(const MomentumStatusEvent&) const = default;
};

struct RiteStackStatusEvent {
  std::string actorId;
  std::string rite;
  std::int64_t stacks = 0;
  std::int64_t maxStacks = 0;
  double value = 0;
  double remainingSeconds = 0;
  bool operator==(const RiteStackStatusEvent&) const = default;
};

struct FinalTrapStatusEvent {
  std::string actorId;
  bool active = false;
  std::int64_t charges = 0;
  double remainingSeconds = 0;
  bool operator==(const FinalTrapStatusEvent&) const = default;
};

struct UniquePassiveCooldownEvent {
  std::string actorId;
  std::string passive;
  double remainingSeconds = 0;
  double totalSeconds = 0;
  // Unset is the state without a known ready time; a default Timestamp would read as a real
  // instant.
  std::optional<Timestamp> readyAt;
  bool operator==(const UniquePassiveCooldownEvent&) const = default;
};

struct SpellCooldownsResetEvent {
  std::string actorId;
  bool operator==(const SpellCooldownsResetEvent&) const = default;
};

// The one event without a complete default: an object whose marker does not
// read decodes to no event at all.
struct DeathMarkerEvent {
  std::string actorId;
  DeathMarker marker;
  bool operator==(const DeathMarkerEvent&) const = default;
};

struct GoldDroppedOnDeathEvent {
  std::string actorId;
  // All three amounts travel as sent; the record does not derive goldDropped from the other two or
  // check it against them.
  std::int64_t goldBefore = 0;
  std::int64_t goldAfter = 0;
  std::int64_t goldDropped = 0;
  bool operator==(const GoldDroppedOnDeathEvent&) const = default;
};

struct ExperienceLostEvent {
  std::string actorId;
  std::int64_t experienceBefore = 0;
  std::int64_t experienceAfter = 0;
  std::int64_t xpLost = 0;
  bool operator==(const ExperienceLostEvent&) const = default;
};

struct ExperienceGrantedEvent {
  std::string actorId;
  std::int64_t baseExperience = 0;
  std::int64_t gainedExperience = 0;
  bool operator==(const ExperienceGrantedEvent&) const = default;
};

struct HunterClassAssignedEvent {
  std::string actorId;
  std::string hunterClassId;
  std::optional<std::string> hunterRankId;
  bool operator==(const HunterClassAssignedEvent&) const = default;
};

struct CapturedSummonUpdatedEvent {
  std::string actorId;
  // Unset stands apart from any id, so no number has to be reserved for having no creature.
  std::optional<std::int64_t> creatureId;
  bool operator==(const CapturedSummonUpdatedEvent&) const = default;
};

}  // namespace quill::sim
