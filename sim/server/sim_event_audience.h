#pragma once
// Who receives an event that a shard publishes.
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

enum class SimEventAudience : std::uint8_t {
  origin,  // only the connection whose intent produced it
  all,     // every connection of the shard
  others,  // every connection but the origin
  actor,   // the connection of the subject actor, else the origin
};

// How delivery routes one kind of event, looked up by kind so the per-event
// path compares no tags.
struct SimEventRoute {
  SimEventAudience audience = SimEventAudience::all;
  bool listed = false;             // false: seen by the players near its actor or monster
  std::string_view subjectKey;     // the key naming an actor-audience event's receiver
  // A timed status of the actor's own (in combat, fighting, momentum and
  // the like): only its own client reads it, whoever else stands near.
  bool ownStatus = false;
};
[[nodiscard]] const SimEventRoute& simEventRoute(EventKind kind) noexcept;

[[nodiscard]] SimEventAudience simEventAudience(const SimEvent& event);
[[nodiscard]] SimEventAudience simEventAudienceForTag(std::string_view tag) noexcept;
// Whether the tag has an audience of its own; the others are world events
// seen by the players near their actor.
[[nodiscard]] bool simEventAudienceIsListed(std::string_view tag) noexcept;

// The actor an actor-audience event goes to; empty when it names none.
[[nodiscard]] std::string simEventSubjectActorId(const SimEvent& event);

}  // namespace quill::sim
