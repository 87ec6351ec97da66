#pragma once
// What the client shows of the arena: whether the Arena Master's window is
// open with the last refusal and the cooldown, the running match's clock,
// and the reward of a won match until the player goes on. The world's arena
// events feed them (from the local world or a server); the arena window, the
// timer and the victory card read them. Qt-free.
#include <cstdint>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {

class ArenaOverlayStateManager final : public Notifier {
 public:
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::optional<std::string>& rejectReason() const { return _rejectReason; }
  [[nodiscard]] double cooldownRemainingSeconds() const { return _cooldown; }

  void openWithCooldown(double seconds);
  void open() { openWithCooldown(0); }
  void close();
  void clearRejectReason() { _rejectReason.reset(); }
  void applyRejected(const std::string& reason, double cooldownSeconds);
  void applyCooldownCleared();

 private:
  bool _open = false;
  std::optional<std::string> _rejectReason;
  double _cooldown = 0;
};

// The character's last arena match as the client keeps it in its save,
// from which the hour between matches is counted. A client that holds the
// world itself keeps the time the world wrote when the match began; one
// that plays on a server has no such record and takes the start's own time.
void rememberArenaMatchStart(std::optional<sim::Timestamp>& lastMatchAt, bool holdsWorld, sim::Timestamp now);
// An administrator's clear forgets it: the next match may start at once.
inline void forgetArenaMatch(std::optional<sim::Timestamp>& lastMatchAt) { lastMatchAt.reset(); }

class ArenaTimerState final : public Notifier {
 public:
  static constexpr double kMaxSeconds = 100;
  [[nodiscard]] const std::optional<double>& remainingSeconds() const { return _remaining; }
  // A match runs for the client while its clock shows time.
  [[nodiscard]] bool running() const { return _remaining && *_remaining > 0; }
  void start(double durationSeconds);
  // A tick of a match the client never saw start makes no clock.
  void tick(double remainingSeconds);
  void clear();

 private:
  std::optional<double> _remaining;
};

struct ArenaVictoryReward {
  std::int64_t gainedExperience = 0;
  std::int64_t goldGained = 0;
  std::int64_t gemItemClassId = 0;
  bool operator==(const ArenaVictoryReward&) const = default;
};

class ArenaVictoryState final : public Notifier {
 public:
  [[nodiscard]] const std::optional<ArenaVictoryReward>& reward() const { return _reward; }
  void set(ArenaVictoryReward reward);
  void clear();

 private:
  std::optional<ArenaVictoryReward> _reward;
};

[[nodiscard]] ArenaOverlayStateManager& arenaOverlayStateManager();
[[nodiscard]] ArenaTimerState& arenaTimerState();
[[nodiscard]] ArenaVictoryState& arenaVictoryState();

// What the arena events addressed to the local player do to the three
// states, and the words the player is told; false for any other event.
struct ArenaEventOutcome {
  std::optional<std::string> banner;
  std::optional<std::string> chatLine;
};
bool applyArenaEvent(const sim::SimEvent& event, ArenaOverlayStateManager& overlay, ArenaTimerState& timer,
                     ArenaVictoryState& victory, ArenaEventOutcome& outcome);

// The arena window's sentence for the last refusal; none: nothing to say.
[[nodiscard]] std::optional<std::string> arenaRejectLabel(const std::optional<std::string>& reason,
                                                          double cooldownSeconds);
// The timer's words: "Arena: " and the whole seconds, 0 to 100.
[[nodiscard]] std::string arenaTimerText(double remainingSeconds);
[[nodiscard]] bool arenaTimerUrgent(double remainingSeconds);

}  // namespace quill::client
