#pragma once
// The night reign as the world holds it: enlistments for the coming start,
// refunds owed to players who were away, and one run per tier while the
// event is fought. A server keeps each player's enlistment and owed refund
// in the player's sheet with the purse the fee left (NightReignClaims); the
// runs are not saved. The rules live in sim/party (NightReignAuthority).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"

namespace quill::sim {

enum class NightReignPhase { idle, enlisting, locked };
enum class NightReignRunPhase { fighting, victoryLinger };

struct NightReignEnlistment {
  std::int64_t tierIndex = 0;
  // The tier's cost when the player enlisted: what a refund gives back.
  std::int64_t goldPaid = 0;
  bool operator==(const NightReignEnlistment&) const = default;
};

struct NightReignRun {
  NightReignRun(const std::vector<std::string>& participantIds, std::int64_t tier)
      : tierIndex(tier), enlistedIds(participantIds), activeIds(participantIds) {}

  std::int64_t tierIndex = 0;
  // Who entered at the start; never changes, so victory rewards the fallen too.
  const std::vector<std::string> enlistedIds;
  // Who still fights, in entry order.
  std::vector<std::string> activeIds;
  std::int64_t wave = 0;
  std::int64_t wavesCleared = 0;
  // Monsters the run spawned and has not pruned yet, in spawn order.
  std::vector<std::int64_t> regularMonsterIds;
  std::vector<std::int64_t> bossMonsterIds;
  NightReignRunPhase phase = NightReignRunPhase::fighting;
  double timerSeconds = 0;
  bool incomingAnnounced = false;
  bool spawnedThisWave = false;
  double eventClock = 0;
  double huntClock = 0;
  double markerClock = 0;
  // Distance to the nearest player over the tier's interior, in half tiles.
  std::optional<std::vector<std::int32_t>> huntField;

  [[nodiscard]] std::int64_t playerCount() const noexcept { return static_cast<std::int64_t>(enlistedIds.size()); }
  [[nodiscard]] std::int64_t monstersLeft() const noexcept {
    return static_cast<std::int64_t>(regularMonsterIds.size() + bossMonsterIds.size());
  }
  // The looting clock after a victory, the last wave's clock, else -1: no
  // clock is shown between the earlier waves.
  [[nodiscard]] double secondsLeft() const noexcept {
    if (phase == NightReignRunPhase::victoryLinger) return std::clamp(timerSeconds, 0.0, 120.0);
    if (wave >= 6) return std::clamp(timerSeconds, 0.0, 600.0);
    return -1.0;
  }
  [[nodiscard]] bool isActive(const std::string& actorId) const {
    return std::find(activeIds.begin(), activeIds.end(), actorId) != activeIds.end();
  }
  bool dropActive(const std::string& actorId) {
    const auto it = std::find(activeIds.begin(), activeIds.end(), actorId);
    if (it == activeIds.end()) return false;
    activeIds.erase(it);
    return true;
  }
};

struct NightReignState {
  OrderedMap<std::string, NightReignEnlistment> enlistments;
  OrderedMap<std::string, std::int64_t> pendingRefunds;
  // At most one run per tier, in the order the runs began. Shared, so a run
  // stepped over a copy of the list outlives its own removal.
  std::vector<std::shared_ptr<NightReignRun>> runs;
  // UTC milliseconds since the epoch.
  std::optional<std::int64_t> nextStartAt;
  std::optional<std::int64_t> adminStartAt;
  NightReignPhase lastBroadcastPhase = NightReignPhase::idle;
  std::optional<std::int64_t> lastBroadcastSeconds;

  // Enlistments per tier 0..3; an out-of-range tier is not counted.
  [[nodiscard]] std::vector<std::int64_t> enlistedPerTier() const {
    std::vector<std::int64_t> counts(4, 0);
    for (const auto& [id, e] : enlistments) {
      if (e.tierIndex >= 0 && e.tierIndex < 4) ++counts[static_cast<std::size_t>(e.tierIndex)];
    }
    return counts;
  }
  // The first run that the actor still fights in.
  [[nodiscard]] NightReignRun* activeRunFor(const std::string& actorId) const {
    for (const auto& run : runs) {
      if (run->isActive(actorId)) return run.get();
    }
    return nullptr;
  }
  [[nodiscard]] std::shared_ptr<NightReignRun> runOfTier(std::int64_t tierIndex) const {
    for (const auto& run : runs) {
      if (run->tierIndex == tierIndex) return run;
    }
    return nullptr;
  }
};

}  // namespace quill::sim
