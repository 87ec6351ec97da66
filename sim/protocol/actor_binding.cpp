/*
 * Settles which actor an intent runs under and cuts client-sent combat intents down to what a
 * client may decide. The id helpers work on plain strings, simIntentWithActorId puts an id into an
 * intent, and sanitizeClientCombatIntent replaces values the simulation must determine itself.
 * Each function returns a new value and leaves its input alone.
 */
#include "sim/protocol/actor_binding.h"

#include "sim/combat/combat_intent_authority.h"
#include "sim/monsters/virtual_player_roster.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/wire_registry.h"
#include "sim/spells/spell_access.h"

namespace quill::sim {

// A missing id and an empty one both become "local".
std::string submitIntentActorId(const std::optional<std::string>& signedInActorId) {
  if (signedInActorId && !signedInActorId->empty()) return *signedInActorId;
  return "local";
}

namespace {
constexpr std::string_view kCharacterActorPrefix = "chr-";
}  // namespace

// Can be applied twice without harm: "7" becomes "chr-7", and "chr-7" stays as it is.
std::string actorIdForCharacter(std::string_view characterId) {
  if (characterId.starts_with(kCharacterActorPrefix)) return std::string(characterId);
  return std::string(kCharacterActorPrefix).append(characterId);
}

// Drops one prefix from a doubled one, so "chr-chr-7" becomes "chr-7"; a single prefix is kept.
std::string currentActorId(std::string_view actorId) {
  const std::string doubled = std::string(kCharacterActorPrefix).append(kCharacterActorPrefix);
  if (actorId.starts_with(doubled)) actorId.remove_prefix(kCharacterActorPrefix.size());
  return std::string(actorId);
}

SimIntent simIntentWithActorId(const SimIntent& intent, const std::string& actorId) {
  // The listed kinds keep whatever they carry. The rest index the wire table by the kind's numeric
  // value, so its order must match the enum.
  switch (intent.kind()) {
    case IntentKind::TeleportToPartyMemberIntent:
    case IntentKind::RespondFriendTeleportIntent:
    case IntentKind::TeleportToFriendIntent:
    case IntentKind::GrantExperienceIntent:
    case IntentKind::AcceptQuestIntent:
    case IntentKind::TurnInQuestIntent:
    case IntentKind::CancelQuestIntent:
      return intent;
    default:
      // The bot a despawn names is a field of its own; only the acting actor changes.
      return wire::wireTables().intents[static_cast<std::size_t>(intent.kind())].withActorId(intent.record(), actorId);
  }
}

SimIntent sanitizeClientCombatIntent(const SimIntent& intent) {
  if (const auto* cast = intent.as<CastSpellIntent>()) {
    // Starts from defaults and copies chosen fields, so a field added to CastSpellIntent is
    // dropped here until it is copied too.
    CastSpellIntent safe;
    safe.actorId = cast->actorId;
    safe.spellId = cast->spellId;
    safe.entityId = cast->entityId;
    safe.targetActorId = cast->targetActorId;
    safe.centerTileX = cast->centerTileX;
    safe.centerTileY = cast->centerTileY;
    // The element follows from the spell id; the one the client sent is ignored.
    safe.element = std::string(SpellAccess::elementForSpellId(cast->spellId));
    safe.armorPenetration = 0;
    return safe;
  }
  if (const auto* rune = intent.as<UseRuneIntent>()) return CombatIntentAuthority::sanitizeClientUseRune(*rune);
  if (const auto* attack = intent.as<AttackEntityIntent>()) {
    return CombatIntentAuthority::sanitizeClientAttackEntity(*attack);
  }
  if (const auto* attack = intent.as<AttackActorIntent>()) {
    return CombatIntentAuthority::sanitizeClientAttackActor(*attack);
  }
  if (const auto* spawn = intent.as<SpawnVirtualPlayerIntent>()) return sanitizeSpawnVirtualPlayerIntent(*spawn);
  return intent;
}

}  // namespace quill::sim
