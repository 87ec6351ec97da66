/*
 * Cuts a client's attack and rune intents down to the claims a client may make, and turns an
 * unanswered attack into a miss. Each sanitizer starts from a default intent, copies the ids it
 * accepts and sets the element to physical; the two attack sanitizers also share one check of the
 * attack kind. No state is kept between calls, but missOf needs the answer that the world gave to
 * that same intent.
 */
#include "sim/combat/combat_intent_authority.h"

#include <algorithm>

namespace quill::sim {

namespace {
constexpr std::string_view kPhysical = "physical";
}  // namespace

std::string_view CombatIntentAuthority::clientAttackKind(std::string_view claimed) noexcept {
  const bool allowed =
      std::find(kClientAttackKinds.begin(), kClientAttackKinds.end(), claimed) != kClientAttackKinds.end();
  // A claim of "spell" comes back as "melee", the first entry, so the order of the list matters.
  // An accepted claim is a view of the caller's text and must be copied before that text goes
  // away.
  return allowed ? claimed : kClientAttackKinds[0];
}

// Each result is built field by field from what the client may keep, so a
// field added to the intent later starts at its default instead of slipping
// through unchecked.
AttackEntityIntent CombatIntentAuthority::sanitizeClientAttackEntity(const AttackEntityIntent& intent) {
  AttackEntityIntent out;
  out.actorId = intent.actorId;
  out.entityId = intent.entityId;
  out.attackKind = std::string(clientAttackKind(intent.attackKind));
  out.element = std::string(kPhysical);
  return out;
}

AttackActorIntent CombatIntentAuthority::sanitizeClientAttackActor(const AttackActorIntent& intent) {
  AttackActorIntent out;
  out.actorId = intent.actorId;
  out.targetActorId = intent.targetActorId;
  out.attackKind = std::string(clientAttackKind(intent.attackKind));
  out.element = std::string(kPhysical);
  return out;
}

std::optional<AttackMissedEvent> CombatIntentAuthority::missOf(const SimIntent& intent,
                                                               const std::vector<SimEvent>& answer) {
  if (!answer.empty()) return std::nullopt;
  if (const auto* attack = intent.as<AttackEntityIntent>()) {
    // An attack on an entity leaves targetActorId at its default.
    return AttackMissedEvent{
        .actorId = attack->actorId, .entityId = attack->entityId, .attackKind = attack->attackKind};
  }
  if (const auto* attack = intent.as<AttackActorIntent>()) {
    return AttackMissedEvent{
        .actorId = attack->actorId, .targetActorId = attack->targetActorId, .attackKind = attack->attackKind};
  }
  return std::nullopt;
}

UseRuneIntent CombatIntentAuthority::sanitizeClientUseRune(const UseRuneIntent& intent) {
  UseRuneIntent out;
  out.actorId = intent.actorId;
  out.itemClassId = intent.itemClassId;
  out.entityId = intent.entityId;
  out.targetActorId = intent.targetActorId;
  out.element = std::string(kPhysical);
  out.centerTileX = intent.centerTileX;
  out.centerTileY = intent.centerTileY;
  return out;
}

}  // namespace quill::sim
