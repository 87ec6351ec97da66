#pragma once
// A party member's side of an activity summons: the one invitation into the
// story dungeon a party member opened, shown by the prompt until the player
// answers it, a newer one takes its place, or its minute runs out. The world
// keeps its own clock on the offer; this one only closes the prompt when the
// world would refuse a yes anyway.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sim/protocol/messages_party.h"

namespace quill::client {

struct PendingActivitySummon {
  std::string fromName;
  std::string activityTitle;
  std::string instanceId;
  bool operator==(const PendingActivitySummon&) const = default;
};

class ActivitySummonState {
 public:
  // Sends the answer to the running world; none before the world is set up,
  // when the answer is dropped.
  using Submit = std::function<void(const sim::RespondActivitySummonIntent&)>;

  void setSubmit(Submit submit) { _submit = std::move(submit); }
  // Told after every change, so the prompt shows what is pending.
  std::function<void()> changed;

  // An offer addressed to this client becomes the pending one and answers
  // the chat line that tells of it; an offer for someone else changes
  // nothing.
  std::optional<std::string> applyOffered(const sim::ActivitySummonOfferedEvent& event, bool addressedToLocal);
  // Each answers the pending offer and closes it; nothing without one.
  bool accept(const std::string& localActorId);
  bool decline(const std::string& localActorId);
  // Forgets the pending offer without an answer (a world that loads anew).
  void reset();
  // A frame's time: the pending offer goes when its seconds have passed.
  void update(double dt);

  [[nodiscard]] const std::optional<PendingActivitySummon>& pending() const noexcept { return _pending; }
  [[nodiscard]] std::optional<double> secondsLeft() const noexcept { return _secondsLeft; }
  [[nodiscard]] std::int64_t generation() const noexcept { return _generation; }

  // What the player reads for the world's refusal of a yes.
  [[nodiscard]] static std::string rejectMessage(std::string_view reason);
  // What the opener reads when a member says no.
  [[nodiscard]] static std::string declinedMessage(const std::string& memberName);

 private:
  bool respond(const std::string& localActorId, bool accept);
  void notify();

  Submit _submit;
  std::optional<PendingActivitySummon> _pending;
  // Seconds until the pending offer runs out; none: it waits for an answer.
  std::optional<double> _secondsLeft;
  std::int64_t _generation = 0;
};

}  // namespace quill::client
