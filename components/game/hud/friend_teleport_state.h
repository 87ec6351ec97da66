#pragma once
// The friend's side of a friend teleport on the client: the one incoming
// request the player may accept or decline, until it runs out. The world
// keeps its own clock on the request; this one only closes the prompt when
// the world would refuse the answer anyway.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/protocol/messages_instance.h"

namespace quill::client {

struct PendingFriendTeleport {
  std::string requesterActorId;
  std::string requesterName;
  bool operator==(const PendingFriendTeleport&) const = default;
};

class FriendTeleportState {
 public:
  // Takes a request addressed to this client and answers the chat line that
  // tells of it; a request for someone else changes nothing. A newer request
  // replaces the one pending, with its own time left.
  std::optional<std::string> applyRequested(const sim::FriendTeleportRequestedEvent& event, bool addressedToLocal);
  // The answer to send for the pending request, which closes at once; none
  // without a request.
  [[nodiscard]] std::optional<sim::RespondFriendTeleportIntent> accept(const std::string& localActorId);
  [[nodiscard]] std::optional<sim::RespondFriendTeleportIntent> decline(const std::string& localActorId);
  // Forgets the pending request (a session that ended); nothing is sent.
  void reset();
  // A frame's time: the pending request expires when its seconds have passed.
  void update(double dt);

  [[nodiscard]] const std::optional<PendingFriendTeleport>& pending() const noexcept { return _pending; }
  // Rises on every change; the prompt compares it with the value it drew.
  [[nodiscard]] std::int64_t generation() const noexcept { return _generation; }

 private:
  std::optional<sim::RespondFriendTeleportIntent> respond(const std::string& localActorId, bool accept);
  void changed() noexcept { ++_generation; }

  std::optional<PendingFriendTeleport> _pending;
  // Seconds until the pending request runs out; none: it waits for an answer.
  std::optional<double> _secondsLeft;
  std::int64_t _generation = 0;
};

}  // namespace quill::client
