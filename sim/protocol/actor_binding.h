#pragma once
// The actor an intent acts as, and what the server replaces in intents that
// come from clients before the world applies them.
#include <optional>
#include <string>
#include <string_view>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

// The signed-in actor id, or "local" (solo play) when there is none.
[[nodiscard]] std::string submitIntentActorId(const std::optional<std::string>& signedInActorId);

// The actor a signed-in character plays as on a server. The account service
// names its characters "chr-..." already, and that id is the actor's as it
// stands; a character id without the prefix (a test's, a store of another
// shape) gets it, so no player's actor id reads "chr-chr-...".
[[nodiscard]] std::string actorIdForCharacter(std::string_view characterId);
// The actor an id names now. Actors were once named "chr-" before the whole
// character id, the service's own prefix included ("chr-chr-..."): such an
// id still names the same actor.
[[nodiscard]] std::string currentActorId(std::string_view actorId);

// A copy acting as actorId. Seven intents name their actor for their own
// rules and come back as the very same record.
[[nodiscard]] SimIntent simIntentWithActorId(const SimIntent& intent, const std::string& actorId);

// Element, armour penetration, attack kind and bot parameters are the
// world's to decide, never the client's.
[[nodiscard]] SimIntent sanitizeClientCombatIntent(const SimIntent& intent);

}  // namespace quill::sim
