#pragma once
// Teleport stones: discovery by standing beside one, warps to discovered
// stones of the same land for their price, and the landing search that
// waygates, ships and friend teleports share.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/floor_features.h"
#include "sim/map/tile_collision.h"

namespace quill::sim {

struct Land;

struct TeleportStoneLanding {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const TeleportStoneLanding&) const = default;
};

struct WarpPointListEntry {
  TeleportStone stone;
  bool affordable = false;
};

class TeleportStoneAuthority {
 public:
  [[nodiscard]] static bool isAdjacentToStone(std::int64_t x, std::int64_t y, const TeleportStone& stone);
  [[nodiscard]] static bool canActivate(std::int64_t actorFloorId, const std::string& actorId, std::int64_t x,
                                        std::int64_t y, const std::string& requestingActorId,
                                        const TeleportStone& stone);
  // Dead actors never warp: a corpse would otherwise leave its body's floor.
  [[nodiscard]] static bool canWarp(bool alive, std::int64_t gold, const std::string& actorId, const Land* actorLand,
                                    bool engagedInCombat, const std::vector<std::string>& discovered, bool fightStatus,
                                    const std::string& requestingActorId, const TeleportStone& stone);
  [[nodiscard]] static bool isInWarpNetwork(const Land* land, const TeleportStone& stone);
  // The tile itself, else the first standable orthogonal neighbour (up,
  // left, right, down), else the first standable diagonal; a floor without
  // an obstacle layer accepts the tile.
  [[nodiscard]] static std::optional<TeleportStoneLanding> snapLanding(std::int64_t floorId, const ObstacleLayer* layer,
                                                                       std::int64_t x, std::int64_t y);
  [[nodiscard]] static std::vector<WarpPointListEntry> listDiscoveredDestinations(
      std::int64_t gold, const Land* land, const std::vector<TeleportStone>& stones,
      const std::vector<std::string>& discovered);
};

}  // namespace quill::sim
