#pragma once
// The client's picture of the night reign: the last status with the clock
// reading of its arrival (so the countdown runs on between statuses), the
// local enlistment, the run as the world last told it, and the event's
// monster marks. The world's six night reign events feed it, from the local
// world or from a server alike; the panel, the HUD chip, the final countdown,
// the minimap and the music read it. Qt-free: time comes from an injected
// monotonic clock.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/night_reign_records.h"

namespace quill::client {

class GlobalEventMutes;

struct NightReignRun {
  std::int64_t wave = 0;
  std::int64_t totalWaves = 0;
  std::int64_t monstersLeft = 0;
  // -1 when the run shows no clock.
  double secondsLeft = -1;
  bool looting = false;
  bool operator==(const NightReignRun&) const = default;
};

struct NightReignResult {
  std::string outcome;
  std::int64_t bonusExperience = 0;
};

enum class NightReignAnnouncement { enlistmentOpen, started };

class NightReignState final : public Notifier {
 public:
  // Seconds on a clock that never goes back.
  using Clock = std::function<double()>;
  // How long a run status counts as live: the world sends one a second.
  static constexpr double kRunFreshSeconds = 5;

  explicit NightReignState(Clock clock = {});

  // Derived from the last status on the local clock.
  [[nodiscard]] double secondsUntilStart() const;
  [[nodiscard]] sim::NightReignPhase phase() const;
  [[nodiscard]] bool isOpen() const { return phase() != sim::NightReignPhase::idle; }
  [[nodiscard]] std::optional<NightReignRun> run() const;
  [[nodiscard]] std::optional<double> runSecondsLeft() const;
  [[nodiscard]] std::optional<int> countdownMark() const;

  [[nodiscard]] bool hasStatus() const { return _hasStatus; }
  [[nodiscard]] const std::array<std::int64_t, 4>& enlistedPerTier() const { return _enlistedPerTier; }
  [[nodiscard]] std::int64_t enlistedTier() const { return _enlistedTier; }
  [[nodiscard]] const std::optional<std::string>& rejectReason() const { return _rejectReason; }
  [[nodiscard]] bool pending() const { return _pending; }
  [[nodiscard]] bool popupOpen() const { return _popupOpen; }
  // The tier the local player was enlisted in when enlistment locked: the
  // start clears the enlistment before its status arrives, so this is what
  // says the start is the player's own.
  [[nodiscard]] std::int64_t lockedTier() const { return _lockedTier; }
  [[nodiscard]] std::int64_t markerFloorId() const { return _markerFloorId; }
  [[nodiscard]] const std::vector<std::int64_t>& markerTiles() const { return _markerTiles; }
  [[nodiscard]] const std::vector<std::int64_t>& bossMarkerTiles() const { return _bossMarkerTiles; }

  std::optional<NightReignAnnouncement> applyStatus(const std::vector<std::int64_t>& enlistedPerTier,
                                                    const std::string& phaseName, double secondsUntilStart);
  void applyEnlistment(const std::string& reason, std::int64_t tierIndex);
  void applyRun(const NightReignRun& run);
  void applyResult();
  void applyMarkers(std::vector<std::int64_t> tiles, std::vector<std::int64_t> bossTiles, std::int64_t floorId,
                    std::int64_t tierIndex);
  void clearMarkers();
  void openPopup();
  void closePopup();
  void markPending();
  // A new world (another character, another server) knows nothing yet.
  void reset();

  [[nodiscard]] double now() const { return _clock(); }

  // The event's marks come from the world, so they are bounded all the same.
  static constexpr std::size_t kMaxMarkerValues = 4096;

  // Tests look inside through these.
  [[nodiscard]] sim::NightReignPhase statusPhase() const { return _statusPhase; }

 private:
  Clock _clock;
  sim::NightReignPhase _statusPhase = sim::NightReignPhase::idle;
  double _statusSeconds = 0;
  double _statusAt = 0;
  bool _hasStatus = false;
  std::array<std::int64_t, 4> _enlistedPerTier{};
  std::int64_t _enlistedTier = -1;
  std::int64_t _lockedTier = -1;
  std::optional<std::string> _rejectReason;
  bool _pending = false;
  bool _popupOpen = false;
  std::optional<NightReignRun> _lastRun;
  double _lastRunAt = 0;
  std::int64_t _markerTier = -1;
  std::int64_t _markerFloorId = -1;
  std::vector<std::int64_t> _markerTiles;
  std::vector<std::int64_t> _bossMarkerTiles;
};

// The program's one state, made at first use.
[[nodiscard]] NightReignState& nightReignState();
// The global event mutes the night reign's notices obey; none: nothing is muted.
void setNightReignMutes(GlobalEventMutes* mutes);
[[nodiscard]] GlobalEventMutes* nightReignMutes();

// What the events reach of the game.
struct NightReignEventSink {
  std::function<bool(const std::string& actorId)> isLocalActor;
  std::function<void(std::int64_t gold)> setGold;
  std::function<void(const std::string& text, double seconds)> showBanner;
  std::function<void(const std::string& text)> addChatSystem;
  // The quarter of the event floor the local player stands in; none off it.
  std::function<std::optional<std::int64_t>()> localQuadrant;
  std::function<void(const std::string& soundKey)> playSound;
};

// False for an event that is not one of the night reign's.
bool applyNightReignEvent(const sim::SimEvent& event, const NightReignEventSink& sink, NightReignState& state,
                          const GlobalEventMutes* mutes);

[[nodiscard]] std::optional<std::string> nightReignResultMessage(const NightReignResult& result);
[[nodiscard]] std::string nightReignWaveIncomingMessage(std::int64_t wave, double secondsUntil);
[[nodiscard]] std::string nightReignRejectMessage(const std::string& code);

[[nodiscard]] bool nightReignHiddenOnHud(const NightReignState& state, const GlobalEventMutes* mutes);
// UTC milliseconds of the occurrence the state speaks of: the next regular
// one while idle.
[[nodiscard]] std::int64_t nightReignOccurrenceStartUtc(const NightReignState& state, std::int64_t nowUtcMs);
void setNightReignMuted(bool muted, GlobalEventMutes& mutes, const NightReignState& state, std::int64_t nowUtcMs);

struct NightReignAudio {
  [[nodiscard]] static std::optional<std::string> musicFor(const NightReignState& state, std::int64_t floorId);
};
[[nodiscard]] std::optional<double> nightReignLightRadiusCapFor(std::int64_t floorId);

// The HUD chip's words; none hides the chip.
[[nodiscard]] std::optional<std::string> nightReignHudLabel(const NightReignState& state);

enum class NightReignRowAction { enlist, enlistDisabled, cancel, cancelDisabled };
[[nodiscard]] NightReignRowAction nightReignRowAction(std::int64_t enlistedTier, bool pending,
                                                      sim::NightReignPhase phase, std::int64_t gold, std::int64_t level,
                                                      std::int64_t tierIndex);

// The number the final countdown shows now; none: nothing shows.
[[nodiscard]] std::optional<int> nightReignCountdownShown(const NightReignState& state, const GlobalEventMutes* mutes);

}  // namespace quill::client
