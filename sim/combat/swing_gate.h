#pragma once
// The server's gate on basic attacks: the swing interval and the stun, held
// whatever the client sends. A hero holding two one-handed melee weapons
// strikes with each hand in turn, the second hand a moment after the first,
// so after one hand lands the other hand alone may swing inside a short
// window; a third swing, the same hand again or a swing after the window
// waits for the interval.
#include <optional>
#include <string_view>

namespace quill::sim {

class HeadlessActor;

class SwingGate {
 public:
  // Reason codes of a refused swing. The attack itself answers no events.
  static constexpr std::string_view kSwingInterval = "swing_interval";
  static constexpr std::string_view kSameHand = "same_hand";
  static constexpr std::string_view kStunned = "stunned";
  // A swing a little before the interval ends still passes, for network
  // jitter and the fixed step.
  static constexpr double kLatencyToleranceSeconds = 0.15;

  // Why this attack may not start, or none. `basic` is a plain swing (no
  // paid spell or rune, no follow-up): only those wait for the interval; the
  // stun holds every attack. Reads the claimed kind before it is resolved,
  // which is safe: a dual wielder's hand kinds resolve to themselves.
  [[nodiscard]] static std::optional<std::string_view> refusal(const HeadlessActor& attacker,
                                                               std::string_view claimedKind, bool basic);
  // After a basic swing landed: the other hand's swing inside its window
  // closes the window and leaves the interval running; any other swing
  // starts the interval, and a dual wielder's hand swing opens the window
  // for the other hand.
  static void noteLandedSwing(HeadlessActor& attacker, std::string_view kind);
  // Both hand slots hold weapons that may strike their own burst.
  [[nodiscard]] static bool dualWields(const HeadlessActor& attacker);
  [[nodiscard]] static double cooldownAfterSwing(const HeadlessActor& attacker);
  static void tick(HeadlessActor& attacker, double dt) noexcept;
};

}  // namespace quill::sim
