/*
 * Routes arena events into three states that notify their listeners (the overlay, the match clock
 * and the victory reward) and words what they hold. applyArenaEvent picks the state by event type
 * and returns the player's messages through the outcome, so showing them is left to the caller. A
 * start creates the clock, ticks only move a clock that exists, and victory or defeat removes it,
 * so a tick arriving after the end changes nothing.
 */
#include "components/game/party/arena_state.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "sim/protocol/messages_party.h"
#include "sim/server/world_services.h"

namespace quill::client {
namespace {

// Brings a time into 0 to 100: 250 becomes 100 and -3 becomes 0. NaN fails the comparison with 0,
// so it ends as 0 like negative infinity, while positive infinity gives the full 100.
double heldClock(double seconds) {
  if (!std::isfinite(seconds)) return seconds > 0 ? ArenaTimerState::kMaxSeconds : 0;
  return std::clamp(seconds, 0.0, ArenaTimerState::kMaxSeconds);
}

std::string remaining(double seconds) {
  return sim::AccountPlayCooldown::formatRemaining(seconds);
}

}  // namespace

// Opening drops the refusal left from the last visit and notifies even if the window was already
// open. NaN, infinite and negative cooldowns count as 0.
void ArenaOverlayStateManager::openWithCooldown(double seconds) {
  _open = true;
  _rejectReason.reset();
  _cooldown = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  notifyListeners();
}

void ArenaOverlayStateManager::close() {
  if (!_open) return;
  _open = false;
  notifyListeners();
}

void ArenaOverlayStateManager::applyRejected(const std::string& reason, double cooldownSeconds) {
  _rejectReason = reason;
  // A refusal without a usable time keeps the cooldown already known: with 30 stored, a refusal
  // carrying 0 leaves 30.
  if (std::isfinite(cooldownSeconds) && cooldownSeconds > 0) _cooldown = cooldownSeconds;
  notifyListeners();
}

void ArenaOverlayStateManager::applyCooldownCleared() {
  _rejectReason.reset();
  _cooldown = 0;
  notifyListeners();
}

void ArenaTimerState::start(double durationSeconds) {
  _remaining = heldClock(durationSeconds);
  notifyListeners();
}

void ArenaTimerState::tick(double remainingSeconds) {
  if (!_remaining) return;
  _remaining = heldClock(remainingSeconds);
  notifyListeners();
}

void ArenaTimerState::clear() {
  if (!_remaining) return;
  // Emptied rather than set to 0, because a clock at 0 still takes ticks while an empty one
  // ignores them until the next start.
  _remaining.reset();
  notifyListeners();
}

void ArenaVictoryState::set(ArenaVictoryReward reward) {
  _reward = reward;
  notifyListeners();
}

void ArenaVictoryState::clear() {
  if (!_reward) return;
  _reward.reset();
  notifyListeners();
}

ArenaOverlayStateManager& arenaOverlayStateManager() {
  static ArenaOverlayStateManager manager;
  return manager;
}
ArenaTimerState& arenaTimerState() {
  static ArenaTimerState timer;
  return timer;
}
ArenaVictoryState& arenaVictoryState() {
  static ArenaVictoryState victory;
  return victory;
}

void rememberArenaMatchStart(std::optional<sim::Timestamp>& lastMatchAt, bool holdsWorld, sim::Timestamp now) {
  // A client that holds the world still falls through when no time is recorded, so the record is
  // never left empty after a start.
  if (holdsWorld && lastMatchAt) return;
  lastMatchAt = now;
}

bool applyArenaEvent(const sim::SimEvent& event, ArenaOverlayStateManager& overlay, ArenaTimerState& timer,
                     ArenaVictoryState& victory, ArenaEventOutcome& outcome) {
  if (const auto* e = event.as<sim::ArenaMatchStartedEvent>()) {
    timer.start(e->durationSeconds);
    return true;
  }
  if (const auto* e = event.as<sim::ArenaTimerEvent>()) {
    timer.tick(e->remainingSeconds);
    return true;
  }
  if (const auto* e = event.as<sim::ArenaVictoryEvent>()) {
    timer.clear();
    victory.set(ArenaVictoryReward{.gainedExperience = std::max<std::int64_t>(0, e->gainedExperience),
                                   .goldGained = std::max<std::int64_t>(0, e->goldGained),
                                   .gemItemClassId = std::max<std::int64_t>(0, e->gemItemClassId)});
    return true;
  }
  if (const auto* e = event.as<sim::ArenaDefeatEvent>()) {
    timer.clear();
    // Any reason other than "timeout" reads as a plain defeat.
    const std::string text = e->reason == "timeout" ? "The arena timer expired." : "Defeated in the arena.";
    outcome.banner = text;
    outcome.chatLine = text;
    return true;
  }
  if (const auto* e = event.as<sim::ArenaStartRejectedEvent>()) {
    overlay.applyRejected(e->reason, e->cooldownRemainingSeconds);
    return true;
  }
  if (event.as<sim::ArenaCooldownClearedEvent>() != nullptr) {
    overlay.applyCooldownCleared();
    outcome.chatLine = "Arena cooldown cleared.";
    return true;
  }
  return false;
}

std::optional<std::string> arenaRejectLabel(const std::optional<std::string>& reason, double cooldownSeconds) {
  if (!reason || reason->empty()) return std::nullopt;
  // A cooldown that is not a number is no time left to show.
  const bool cooling = cooldownSeconds > 0;
  const std::string& code = *reason;
  if (code == "cooldown") {
    // While time is left this sentence is withheld; only a cooldown refusal with no time to show
    // gets words.
    if (cooling) return std::nullopt;
    return "The arena is not ready yet.";
  }
  if (code == "party_cooldown") {
    if (cooling) return "A party member can fight again in " + remaining(cooldownSeconds) + ".";
    return "A party member is still on cooldown.";
  }
  if (code == "already_active") return "You are already fighting in the arena.";
  if (code == "party_full") return "The arena admits at most five fighters.";
  if (code == "out_of_range" || code == "wrong_floor") return "Talk to the Arena Master to enter.";
  // An unknown code is shown as it came, so a new refusal is still visible to the player.
  return code;
}

std::string arenaTimerText(double remainingSeconds) {
  // Rounding up keeps 0.2 seconds at "1s", so 0 appears only when no time is left. The clamp below
  // must precede the cast, since converting a double outside int's range is undefined.
  const double up = std::isfinite(remainingSeconds) ? std::ceil(remainingSeconds) : (remainingSeconds > 0 ? 100 : 0);
  const auto n = static_cast<int>(std::clamp(up, 0.0, 100.0));
  return "Arena: " + std::to_string(n) + "s";
}

bool arenaTimerUrgent(double remainingSeconds) {
  // Rounded as in arenaTimerText so that urgency starts exactly when the text reads 10: 10.4 shows
  // 11 and is not urgent, 10.0 is.
  const double up = std::isfinite(remainingSeconds) ? std::ceil(remainingSeconds) : (remainingSeconds > 0 ? 100 : 0);
  return std::clamp(up, 0.0, 100.0) <= 10;
}

}  // namespace quill::client
