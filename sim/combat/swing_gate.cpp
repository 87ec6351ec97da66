/*
 * Decides whether an attack may start, from two timers on the actor: the swing interval and the
 * window of the other hand. A caller asks refusal first and reports a landed basic swing to
 * noteLandedSwing, which sets the timers; tick runs them down. The window counts as open only
 * while its timer runs and it names a hand.
 */
#include "sim/combat/swing_gate.h"

#include <algorithm>

#include "sim/combat/auto_attack_procs.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/weapon_handedness.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kFirstHandSlot = 1;
constexpr std::int64_t kSecondHandSlot = 3;
constexpr std::string_view kFirstHand = "melee_left";
constexpr std::string_view kSecondHand = "melee_right";

bool isHandKind(std::string_view kind) {
  return kind == kFirstHand || kind == kSecondHand;
}

std::string_view otherHand(std::string_view kind) {
  // Anything but the first hand answers the first hand, so callers check isHandKind beforehand.
  return kind == kFirstHand ? kSecondHand : kFirstHand;
}

bool handEligible(const HeadlessActor& a, std::int64_t slot) {
  const auto it = a.equipment.find(slot);
  return it != a.equipment.end() && dualWieldHandEligible(it->second.itemClassId);
}

bool offHandWindowOpen(const HeadlessActor& a) {
  return a.offHandSwingSeconds > 0 && !a.offHandSwingKind.empty();
}

// Fixed steps leave a residue of about 1e-17 where a timer should reach 0;
// it would keep a window open, or an interval running, one step too long.
double countDown(double left, double dt) noexcept {
  const double next = left - dt;
  return next > 1e-9 ? next : 0.0;
}

}  // namespace

bool SwingGate::dualWields(const HeadlessActor& a) {
  return handEligible(a, kFirstHandSlot) && handEligible(a, kSecondHandSlot);
}

double SwingGate::cooldownAfterSwing(const HeadlessActor& a) {
  // An interval of 2.0 seconds holds for 1.85; one shorter than the tolerance holds for none.
  return std::max(0.0, CombatAuthority::_meleeSwingIntervalSeconds(a) - kLatencyToleranceSeconds);
}

std::optional<std::string_view> SwingGate::refusal(const HeadlessActor& a, std::string_view kind, bool basic) {
  // Tested before the stun, so a stunned attacker who is also too early gets the interval or
  // same-hand reason.
  if (basic && a.meleeSwingSeconds > 0) {
    // Equipment may have changed since the window opened: a hero who no
    // longer holds two weapons gets no second hand.
    if (!offHandWindowOpen(a) || !isHandKind(kind) || !dualWields(a)) return kSwingInterval;
    if (kind != a.offHandSwingKind) return kSameHand;
  }
  if (a.isStunned()) return kStunned;
  return std::nullopt;
}

void SwingGate::noteLandedSwing(HeadlessActor& a, std::string_view kind) {
  // The interval is not restarted here, so a pair of swings costs one interval, counted from the
  // first.
  if (a.meleeSwingSeconds > 0 && offHandWindowOpen(a) && kind == a.offHandSwingKind) {
    a.offHandSwingSeconds = 0;
    a.offHandSwingKind.clear();
    return;
  }
  a.meleeSwingSeconds = cooldownAfterSwing(a);
  if (isHandKind(kind) && dualWields(a)) {
    a.offHandSwingSeconds = DoubleHitProc::kGraceSeconds;
    a.offHandSwingKind = std::string(otherHand(kind));
  } else {
    a.offHandSwingSeconds = 0;
    a.offHandSwingKind.clear();
  }
}

void SwingGate::tick(HeadlessActor& a, double dt) noexcept {
  if (a.meleeSwingSeconds > 0) a.meleeSwingSeconds = countDown(a.meleeSwingSeconds, dt);
  if (a.offHandSwingSeconds > 0) a.offHandSwingSeconds = countDown(a.offHandSwingSeconds, dt);
  // Timer and hand are cleared together, so no stale hand outlives its window.
  if (!(a.offHandSwingSeconds > 0)) a.offHandSwingKind.clear();
}

}  // namespace quill::sim
