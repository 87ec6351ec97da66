#pragma once
// Bindings: forge recipe items and sea charts keep the account key of the one
// who found them. A bound entry never goes onto the ground and only its owner
// may take it.
#include <optional>
#include <string>

#include "sim/world/headless_actor.h"

namespace quill::sim {

// The trimmed account id, else the actor's name.
[[nodiscard]] std::string bindingAccountKey(const HeadlessActor& actor);
[[nodiscard]] bool isBoundEntry(const HeadlessInventoryEntry& entry);
// The entry's binding when its class binds and the binding is not empty.
[[nodiscard]] std::optional<std::string> bindingOf(const HeadlessInventoryEntry& entry);
[[nodiscard]] bool canDropEntry(const HeadlessInventoryEntry& entry);
[[nodiscard]] bool actorOwnsBinding(const HeadlessActor& actor, const HeadlessInventoryEntry& entry);
// A reservation for an account key other than the actor's.
[[nodiscard]] bool reservedForAnother(const std::optional<std::string>& reservedFor, const HeadlessActor& actor);

}  // namespace quill::sim
