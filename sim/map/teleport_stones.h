#pragma once
// Teleport stones: discovery by standing beside one, warps to discovered
// stones of the same land for their price.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/floor_features.h"
#include "sim/map/tile_collision.h"

namespace quill::sim {

struct Land;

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
  [[nodiscard]] static std::vector<WarpPointListEntry> listDiscoveredDestinations(
      std::int64_t gold, const Land* land, const std::vector<TeleportStone>& stones,
      const std::vector<std::string>& discovered);
};

}  // namespace quill::sim
