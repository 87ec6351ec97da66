/*
 * Keeps an actor's stalking flag, damage bonus, linger timer and mark in step, and does the
 * arithmetic on bonus and timer. Starting copies the current target into the mark; ending drops
 * the mark, then either starts the linger or clears the bonus. The arithmetic functions touch no
 * actor, so the caller must store what they return.
 */
#include "sim/combat/stalk_focus_state.h"

#include <algorithm>
#include <cmath>

#include "imports/content_json.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

constexpr double kBonusCap = 3.0;
constexpr double kLingerSeconds = 4.0;

}  // namespace

void beginStalkFocus(HeadlessActor& a) {
  a.stalk = true;
  // The bonus is left alone, so stalking again during the linger carries it on.
  a.stalkFocusLingerSeconds = 0;
  // Needs the flag set first: without it the mark is not taken.
  adoptStalkFocusMark(a);
}

void endStalkFocus(HeadlessActor& a, bool dead) {
  a.stalk = false;
  clearStalkFocusMark(a);
  if (!dead && a.hp > 0 && a.stalkFocusBonus > 0) {
    a.stalkFocusLingerSeconds = kLingerSeconds;
  } else {
    a.stalkFocusBonus = 0;
    a.stalkFocusLingerSeconds = 0;
  }
}

void adoptStalkFocusMark(HeadlessActor& a) {
  if (!a.stalk) return;
  a.stalkFocusMarkEntityId = a.targetEntityId;
  a.stalkFocusMarkActorId = a.targetActorId;
}

void clearStalkFocusMark(HeadlessActor& a) {
  a.stalkFocusMarkEntityId.reset();
  a.stalkFocusMarkActorId.reset();
}

double accumulateStalkFocusBonus(bool inPosition, double bonus, double gain) noexcept {
  // A gain of 0.5 adds 0.3; from 2.9 that makes 3.2, clamped to 3.0.
  if (inPosition && gain > 0 && bonus < kBonusCap) bonus += gain * 0.6;
  return std::clamp(bonus, 0.0, kBonusCap);
}

double tickStalkFocusLinger(double elapsed, double linger) noexcept {
  if (!(linger > 0) || !(elapsed > 0)) return 0;
  return std::clamp(linger - elapsed, 0.0, kLingerSeconds);
}

long long scaleStalkFocusDamage(long long damage, double bonus) noexcept {
  if (damage < 1 || !(bonus > 0)) return damage;
  return roundHalfAway(static_cast<double>(damage) * (1.0 + std::clamp(bonus, 0.0, kBonusCap)));
}

std::string stalkFocusHudLabel(bool stalking, double bonus, double linger) {
  std::string label = "+" + std::to_string(roundHalfAway(bonus * 100.0)) + "%";
  // Rounded up, so 3.2 seconds left shows as 4s.
  if (!stalking && linger > 0) label += " " + std::to_string(static_cast<long long>(std::ceil(linger))) + "s";
  return label;
}

}  // namespace quill::sim
