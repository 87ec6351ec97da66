/*
 * Keeps one incoming request with an optional countdown. A request enters through applyRequested
 * and leaves by an answer, a reset or the time running out in update. Each way out clears the
 * countdown along with the request and raises the generation.
 */
#include "components/game/hud/friend_teleport_state.h"

#include <cmath>

namespace quill::client {

std::optional<std::string> FriendTeleportState::applyRequested(const sim::FriendTeleportRequestedEvent& event,
                                                               bool addressedToLocal) {
  if (!addressedToLocal) return std::nullopt;
  _pending = PendingFriendTeleport{event.fromActorId, event.fromName};
  // The older request's time goes with it: it must not close the new one.
  _secondsLeft.reset();
  // Zero or less sets no countdown, so update never expires this request.
  if (event.expiresInSeconds > 0) _secondsLeft = static_cast<double>(event.expiresInSeconds);
  changed();
  return event.fromName + " wants to teleport to you.";
}

std::optional<sim::RespondFriendTeleportIntent> FriendTeleportState::accept(const std::string& localActorId) {
  return respond(localActorId, true);
}

std::optional<sim::RespondFriendTeleportIntent> FriendTeleportState::decline(const std::string& localActorId) {
  return respond(localActorId, false);
}

std::optional<sim::RespondFriendTeleportIntent> FriendTeleportState::respond(const std::string& localActorId,
                                                                             bool accept) {
  if (!_pending) return std::nullopt;
  // Built before the resets below, which destroy the requester's id held in _pending.
  sim::RespondFriendTeleportIntent intent{localActorId.empty() ? std::string("local") : localActorId,
                                          _pending->requesterActorId, accept};
  _pending.reset();
  _secondsLeft.reset();
  changed();
  return intent;
}

void FriendTeleportState::reset() {
  const bool had = _pending.has_value();
  _pending.reset();
  _secondsLeft.reset();
  if (had) changed();
}

void FriendTeleportState::update(double dt) {
  // A zero, negative or non-finite frame time is skipped, so the countdown can't grow or turn into
  // NaN.
  if (!_pending || !_secondsLeft || !std::isfinite(dt) || dt <= 0) return;
  *_secondsLeft -= dt;
  if (*_secondsLeft > 0) return;
  _pending.reset();
  _secondsLeft.reset();
  changed();
}

}  // namespace quill::client
