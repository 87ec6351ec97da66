#pragma once
// The single-tile movement rules every moving creature shares: chasing a
// target, aiming for a free tile beside it, the short run of steps a chaser
// queues, fleeing from a threat and roaming near home. They know nothing of
// the world: the caller hands in the step test (may the mover enter x, y?),
// and where needed a shot-line test, a fallback path planner and the step's
// path budget. Only the roam step draws a random number.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imports/monster_readers.h"
#include "sim/core/random.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/tile_key.h"
#include "sim/monsters/function_ref.h"

namespace quill::sim {

enum class MonsterMoveIntent { chase, flee, hold };

using TileTest = FunctionRef<bool(std::int64_t, std::int64_t)>;
using PathPlanner = FunctionRef<PathResult()>;

inline constexpr std::int64_t kDefaultMaxExpansions = 96;

struct MonsterAiPlanner {
  // In the header: step plans and targeting ask these of every tile and
  // actor they weigh.
  [[nodiscard]] static std::int64_t _cheb(TileXY a, TileXY b) noexcept {
    const std::int64_t dx = a.x > b.x ? a.x - b.x : b.x - a.x, dy = a.y > b.y ? a.y - b.y : b.y - a.y;
    return dx > dy ? dx : dy;
  }
  [[nodiscard]] static std::int64_t _manhattan(TileXY a, TileXY b) noexcept {
    return (a.x > b.x ? a.x - b.x : b.x - a.x) + (a.y > b.y ? a.y - b.y : b.y - a.y);
  }
  // Chebyshev distance below 2, the same tile included.
  [[nodiscard]] static bool inGridMelee(TileXY a, TileXY b) noexcept { return _cheb(a, b) < 2; }
  // Within one tile (Chebyshev, in pixels / 16); a distance that is not a number is not.
  [[nodiscard]] static bool inMeleeReach(double ax, double ay, double bx, double by) noexcept;

  [[nodiscard]] static std::int64_t kiteDistanceTiles(std::int64_t attackRangeTiles,
                                                      std::optional<std::int64_t> configured) noexcept;
  [[nodiscard]] static MonsterMoveIntent intent(std::int64_t attackRangeTiles, std::int64_t distance,
                                                std::optional<std::int64_t> configuredKite, bool lineClear) noexcept;

  [[nodiscard]] static std::optional<TileXY> pickDirectChaseStep(TileTest canStep, TileXY from, TileXY target);
  [[nodiscard]] static std::optional<TileXY> pickChaseStep(TileTest canStep, TileXY from, TileXY target);
  [[nodiscard]] static std::optional<TileXY> pickMeleeSlotStep(TileTest canStep, std::int64_t maxExpansions,
                                                               TileXY from, PathFrameBudget* budget, TileXY target);
  [[nodiscard]] static std::optional<TileXY> _pickSlotSearchStep(TileTest canStep, std::int64_t maxExpansions,
                                                                 TileXY from, PathFrameBudget* budget,
                                                                 std::span<const TileXY> slots, TileXY target);
  [[nodiscard]] static PathResult planChasePath(TileTest canStep, bool lineClear, TileXY from, PathPlanner fallback,
                                                TileXY target, std::int64_t maxExpansions = kDefaultMaxExpansions,
                                                PathFrameBudget* pathBudget = nullptr);
  [[nodiscard]] static std::optional<TileXY> resolveChaseStep(TileTest canStep, std::int64_t maxExpansions,
                                                              TileXY from, PathFrameBudget* budget,
                                                              const PathResult& result, TileXY target);
  [[nodiscard]] static std::vector<TileXY> buildChaseStepPrefix(TileTest canStep, bool lineClear, TileXY from,
                                                                const PathResult& result, TileXY target,
                                                                std::int64_t maxExpansions = kDefaultMaxExpansions,
                                                                PathFrameBudget* pathBudget = nullptr);
  // `hasShotLos` says whether a shot from a tile to the threat would be clear.
  [[nodiscard]] static std::optional<TileXY> pickFleeStep(TileTest canStep, TileXY from, TileXY threat,
                                                          const TileTest* hasShotLos = nullptr,
                                                          PathFrameBudget* pathBudget = nullptr);
  [[nodiscard]] static std::optional<TileXY> pickRoamStep(TileTest canStep, TileXY home, std::int64_t radius,
                                                          TileXY from, Random& random);

 private:
  [[nodiscard]] static std::optional<TileXY> _pickFleeFromDeltas(TileTest canStep, TileXY from, TileXY threat,
                                                                 const TileTest* hasShotLos, bool requireShotLos,
                                                                 bool increaseOnly, bool diagonal);
  [[nodiscard]] static std::optional<TileXY> _pickFleeSearchStep(TileTest canStep, TileXY from, TileXY threat,
                                                                 const TileTest* hasShotLos, bool requireShotLos,
                                                                 PathFrameBudget* budget);
  [[nodiscard]] static std::optional<TileXY> _greedyThenSlot(TileTest canStep, std::int64_t maxExpansions,
                                                             TileXY from, PathFrameBudget* budget, TileXY target);
};

}  // namespace quill::sim
