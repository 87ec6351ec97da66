#pragma once
// The night reign: every 90 minutes of UTC time players of four level tiers
// enlist for a fee, and at the start each tier is moved into its own quarter
// of the event floor, where six waves of monsters come at it. Clearing the
// sixth wave pays half a level of experience. Deaths on the event floor cost
// nothing.
//
// NightReignRules are the pure rules (schedule, tiers, zones, wave sizes),
// NightReignRoster picks a wave's creatures and tiles, NightReignAuthority
// runs the event over the world's NightReignState. The authority reads the
// time from the world's injected clock only; the run's timers count
// simulation seconds.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sim/map/tile_key.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/night_reign_records.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class Random;
struct CreatureBalanceEntry;
struct HeadlessMonsterSnapshot;

struct NightReignTier {
  std::int64_t minLevel = 1;
  std::optional<std::int64_t> maxLevel;
  std::int64_t goldCost = 0;
};

struct NightReignScheduleState {
  NightReignPhase phase = NightReignPhase::idle;
  std::int64_t startsAtMs = 0;
  double secondsUntilStart = 0;
};

// Tiles, all four bounds inclusive.
struct NightReignRect {
  std::int64_t minX = 0, minY = 0, maxX = -1, maxY = -1;
  [[nodiscard]] std::int64_t width() const noexcept { return maxX - minX + 1; }
  [[nodiscard]] std::int64_t height() const noexcept { return maxY - minY + 1; }
  [[nodiscard]] bool contains(std::int64_t x, std::int64_t y) const noexcept {
    return minX <= x && x <= maxX && minY <= y && y <= maxY;
  }
};

class NightReignRules {
 public:
  static constexpr std::int64_t eventFloorId = 104;
  static constexpr std::int64_t schedulePeriodMs = 5'400'000;
  static constexpr double enlistmentWindowSeconds = 900;
  static constexpr double lockWindowSeconds = 30;
  static constexpr std::int64_t totalWaves = 6;
  static constexpr std::int64_t monsterCap = 250;
  static constexpr std::int64_t interiorMargin = 6;
  static constexpr std::array<NightReignTier, 4> tiers{{
      {1, 100, 2000},
      {101, 200, 10000},
      {201, 300, 30000},
      {301, std::nullopt, 80000},
  }};

  [[nodiscard]] static NightReignScheduleState scheduleAt(std::int64_t nowMs) noexcept;
  [[nodiscard]] static NightReignScheduleState scheduleFor(std::int64_t nowMs, std::int64_t startsAtMs) noexcept;
  [[nodiscard]] static const NightReignTier* tier(std::int64_t tierIndex) noexcept;
  // "1–100" or "301+".
  [[nodiscard]] static std::string tierLabel(std::int64_t tierIndex);
  [[nodiscard]] static NightReignRect zoneRect(std::int64_t tierIndex) noexcept;
  [[nodiscard]] static NightReignRect interiorRect(std::int64_t tierIndex) noexcept;
  [[nodiscard]] static std::optional<std::int64_t> quadrantAt(std::int64_t tileX, std::int64_t tileY) noexcept;
  [[nodiscard]] static std::int64_t regularCount(std::int64_t players, std::int64_t wave) noexcept;
  [[nodiscard]] static std::int64_t bossCount(std::int64_t players) noexcept;
  [[nodiscard]] static std::int64_t waveSize(std::int64_t players, std::int64_t wave) noexcept;
  [[nodiscard]] static double waveSeconds(std::int64_t wave) noexcept;
  [[nodiscard]] static std::string formatCountdown(double seconds);
  [[nodiscard]] static std::vector<std::int64_t> countdownMarks();
  [[nodiscard]] static bool blocksLightSpell(std::int64_t floorId, std::int64_t spellId) noexcept;
  [[nodiscard]] static bool isEventFloor(std::int64_t floorId) noexcept { return floorId == eventFloorId; }
  [[nodiscard]] static std::string_view phaseName(NightReignPhase phase) noexcept;
};

struct NightReignWaveRoster {
  std::vector<std::int64_t> regularIds;  // ascending
  std::vector<std::int64_t> bossIds;     // in the boss table's order
};

class NightReignRoster {
 public:
  using TileTest = std::function<bool(std::int64_t x, std::int64_t y)>;
  using TileSet = std::unordered_set<TileXY, TileXYHash>;

  [[nodiscard]] static NightReignWaveRoster forWave(const std::vector<const CreatureBalanceEntry*>& entries,
                                                    std::int64_t tierIndex, std::int64_t wave);
  [[nodiscard]] static std::int64_t groupForWave(std::int64_t tierIndex, std::int64_t wave) noexcept;
  [[nodiscard]] static std::vector<std::int64_t> bossIdsForWave(std::int64_t tierIndex, std::int64_t wave);
  [[nodiscard]] static bool usable(const CreatureBalanceEntry& entry) noexcept;
  // Tiles spread over a grid of cells covering the area, one per cell, then
  // anywhere for the cells that had none. Every tile returned joins taken.
  [[nodiscard]] static std::vector<TileXY> spreadTiles(std::int64_t count, const NightReignRect& area, Random& random,
                                                       const TileTest& accept, TileSet* taken = nullptr);
  [[nodiscard]] static std::vector<TileXY> randomTiles(std::int64_t count, const NightReignRect& area, Random& random,
                                                       TileSet& taken, const TileTest& accept);
  [[nodiscard]] static std::optional<TileXY> pickIn(std::int64_t minX, std::int64_t minY, std::int64_t maxX,
                                                    std::int64_t maxY, const TileTest& ok, Random& random);
};

class NightReignAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyStatusRequest(const RequestNightReignStatusIntent& intent,
                                                                HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> applyEnlist(const NightReignEnlistIntent& intent,
                                                         HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> applyCancel(const NightReignCancelIntent& intent,
                                                         HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, double dt);
  [[nodiscard]] static NightReignStatusEvent statusAt(HeadlessDungeonState& world);
  // "Night Reign starts in <seconds>s."
  [[nodiscard]] static std::string scheduleAdminStart(HeadlessDungeonState& world, std::int64_t seconds);
  // An administrator's start at an instant another world of the cluster
  // took it for, so every world keeps one schedule; false (nothing changes)
  // when the instant has passed or is the start already held.
  static bool scheduleAdminStartAt(HeadlessDungeonState& world, std::int64_t startsAtMs);
  // After the world marked a player killed: on the event floor the player is
  // revived on the next step, and falls out of its run.
  [[nodiscard]] static std::vector<SimEvent> applyLethalHit(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static bool isLosslessDeath(const HeadlessActor& actor) noexcept;

  // ---- The run (night_reign_run.cpp); public for the tests that step one.
  [[nodiscard]] static std::vector<SimEvent> _tickRun(HeadlessDungeonState& world, NightReignRun& run, Random& random,
                                                      double dt);
  [[nodiscard]] static std::vector<SimEvent> _spawnWave(HeadlessDungeonState& world, NightReignRun& run,
                                                        Random& random);
  [[nodiscard]] static std::vector<SimEvent> _runEvents(const NightReignRun& run);
  [[nodiscard]] static std::vector<SimEvent> _endRun(HeadlessDungeonState& world, NightReignRun& run,
                                                     std::optional<std::string_view> outcome);
  [[nodiscard]] static std::vector<SimEvent> _clearQuadrant(HeadlessDungeonState& world, std::int64_t tierIndex);
  static void _hunt(HeadlessDungeonState& world, NightReignRun& run, bool rebuild);
  [[nodiscard]] static std::vector<std::int32_t> _huntField(const HeadlessDungeonState& world, std::int64_t tierIndex,
                                                            const std::vector<TileXY>& playerTiles);
  [[nodiscard]] static std::vector<TileXY> _huntSteps(const HeadlessDungeonState& world,
                                                      const HeadlessMonsterSnapshot& monster,
                                                      const std::vector<std::int32_t>& field,
                                                      const NightReignRect& area, std::int64_t tileX,
                                                      std::int64_t tileY);

 private:
  [[nodiscard]] static NightReignScheduleState _schedule(NightReignState& s, std::int64_t nowMs);
  [[nodiscard]] static NightReignStatusEvent _status(const NightReignState& s, const NightReignScheduleState& sch);
  [[nodiscard]] static std::vector<SimEvent> _broadcastStatus(NightReignState& s, const NightReignScheduleState& sch);
  [[nodiscard]] static std::vector<SimEvent> _refund(HeadlessDungeonState& world, const std::string& actorId,
                                                     std::int64_t amount);
  [[nodiscard]] static std::vector<SimEvent> _creditPendingRefunds(HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> _start(HeadlessDungeonState& world, Random& random);
  [[nodiscard]] static std::vector<SimEvent> _victory(HeadlessDungeonState& world, NightReignRun& run);
  [[nodiscard]] static NightReignMarkersEvent _markers(const HeadlessDungeonState& world, const NightReignRun& run);
  [[nodiscard]] static std::vector<SimEvent> _waveIncoming(const NightReignRun& run);
};

}  // namespace quill::sim
