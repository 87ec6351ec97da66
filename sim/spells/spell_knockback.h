#pragma once
// Where pulled and pushed creatures land: pure planners over a stand test,
// shared by the enemy pull, the enemy push, the ground slam's pull and the
// mana rebound rite.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::sim {

struct EnemyPullTargetInput {
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  double squaredDistance = 0;
  std::size_t payload = 0;  // the caller's index of the target
};

struct EnemyPullPlannedMove {
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::size_t payload = 0;
  bool operator==(const EnemyPullPlannedMove&) const = default;
};

// Whether the target (by payload) may stand on a tile.
using KnockbackStandTest = std::function<bool(std::int64_t x, std::int64_t y, std::size_t payload)>;
using TileStandTest = std::function<bool(std::int64_t x, std::int64_t y)>;

[[nodiscard]] std::vector<EnemyPullPlannedMove> planEnemyPullMoves(const KnockbackStandTest& stand,
                                                                   std::int64_t casterX, std::int64_t casterY,
                                                                   std::vector<EnemyPullTargetInput> targets);
[[nodiscard]] std::vector<EnemyPullPlannedMove> planEnemyPushMoves(const KnockbackStandTest& stand,
                                                                   std::int64_t casterX, std::int64_t casterY,
                                                                   std::int64_t steps,
                                                                   std::vector<EnemyPullTargetInput> targets);
[[nodiscard]] std::optional<TileXY> enemyPullLandingTile(const TileStandTest& canStand, std::int64_t casterX,
                                                         std::int64_t casterY, std::int64_t targetX,
                                                         std::int64_t targetY);
[[nodiscard]] std::optional<TileXY> enemyPullPartialStepTile(const TileStandTest& canStand, std::int64_t casterX,
                                                             std::int64_t casterY, std::int64_t targetX,
                                                             std::int64_t targetY);
[[nodiscard]] std::optional<TileXY> enemyPushLandingTile(const TileStandTest& canStand, std::int64_t casterX,
                                                         std::int64_t casterY, std::int64_t targetX,
                                                         std::int64_t targetY, std::int64_t steps);
[[nodiscard]] bool inSpellAreaRadius(bool square, double dx, double dy, double radius) noexcept;

}  // namespace quill::sim
