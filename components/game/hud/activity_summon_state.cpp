/*
 * Holds at most one pending invitation with an optional countdown, and words the outcomes for
 * chat. An offer for this player fills both, an answer clears them and sends an intent, and update
 * clears them when the time is up. Each change goes through notify once the state is set, so a
 * listener on changed reads the new state.
 */
#include "components/game/hud/activity_summon_state.h"
#include "sim/protocol/actor_binding.h"

#include <array>
#include <cmath>
#include <utility>

namespace quill::client {
namespace {

// The size is fixed at 9. A count higher than the rows leaves empty pairs, and an empty reason
// would then match one and give blank text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kRejections{{
    {"no_summon", "No activity invite pending."},
    {"summon_expired", "That activity invite expired."},
    {"not_in_party", "You are no longer in that party."},
    {"activity_closed", "That activity has already ended."},
    {"already_inside", "You are already inside."},
    {"busy", "Leave your current dungeon or arena first."},
    {"level_required", "Your level is too low for that activity."},
    {"in_combat", "You cannot teleport while in combat."},
    {"instance_full", "That activity is full."},
}};

std::string activityTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> ActivitySummonState::applyOffered(const sim::ActivitySummonOfferedEvent& event,
                                                             bool addressedToLocal) {
  if (!addressedToLocal) return std::nullopt;
  _pending = PendingActivitySummon{event.fromName, event.activityTitle, event.instanceId};
  // The older offer's time goes with it: it must not close the new one.
  _secondsLeft.reset();
  // Zero or less means no countdown: the offer stays until it is answered, replaced or reset.
  if (event.expiresInSeconds > 0) _secondsLeft = static_cast<double>(event.expiresInSeconds);
  notify();
  return event.fromName + " invites you to " + event.activityTitle + ".";
}

bool ActivitySummonState::accept(const std::string& localActorId) {
  return respond(localActorId, true);
}

bool ActivitySummonState::decline(const std::string& localActorId) {
  return respond(localActorId, false);
}

bool ActivitySummonState::respond(const std::string& localActorId, bool accept) {
  if (!_pending) return false;
  // Cleared before the answer goes out, so a second accept or decline returns false and sends
  // nothing.
  _pending.reset();
  _secondsLeft.reset();
  notify();
  if (_submit) _submit(sim::RespondActivitySummonIntent{sim::submitIntentActorId(localActorId), accept});
  return true;
}

void ActivitySummonState::reset() {
  _pending.reset();
  _secondsLeft.reset();
  notify();
}

void ActivitySummonState::update(double dt) {
  // A NaN step would spoil the countdown for good. With 0.5 seconds left, a step of 0.5 leaves 0
  // and closes the offer.
  if (!_pending || !_secondsLeft || !std::isfinite(dt) || dt <= 0) return;
  *_secondsLeft -= dt;
  if (*_secondsLeft > 0) return;
  _pending.reset();
  _secondsLeft.reset();
  notify();
}

void ActivitySummonState::notify() {
  ++_generation;
  if (changed) changed();
}

std::string ActivitySummonState::rejectMessage(std::string_view reason) {
  for (const auto& [code, text] : kRejections) {
    if (code == reason) return std::string(text);
  }
  return "Could not join the activity.";
}

std::string ActivitySummonState::declinedMessage(const std::string& memberName) {
  const std::string name = activityTrimmed(memberName);
  // A name of blanks alone trims to nothing and reads as "A party member".
  return (name.empty() ? std::string("A party member") : name) + " declined to join your activity.";
}

}  // namespace quill::client
