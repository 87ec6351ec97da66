#pragma once
// Vertical stacks of floors: a land's floors ordered by altitude, and the
// levels of one generated instance. The lower floors that show through a
// floor are the first six below it in its stack; the simulation uses the same
// list to decide which lower floors a client must hear about.
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::sim {

inline constexpr std::size_t kMaxLowerFloorsShown = 6;

enum class WorldMapStairKind { up, down, teleport };

class FloorStacks {
 public:
  [[nodiscard]] static std::int64_t persistentFloorAltitude(std::int64_t floorId, std::int64_t baseFloorId);
  [[nodiscard]] static std::vector<std::int64_t> sortPersistentStackDescending(std::vector<std::int64_t> floorIds,
                                                                               std::int64_t baseFloorId);
  // Keeps ids of -999 and above, sorted with base 100.
  [[nodiscard]] static std::vector<std::int64_t> persistentStackIdsFromRegistry(
      const std::vector<std::int64_t>& floorIds);
  [[nodiscard]] static std::vector<std::int64_t> persistentStackForLandOf(std::int64_t floorId,
                                                                          const std::vector<std::int64_t>& stack);
  [[nodiscard]] static std::vector<std::int64_t> seeThroughStackIds(std::int64_t floorId,
                                                                    const std::vector<std::int64_t>& instanceFloorIds,
                                                                    const std::vector<std::int64_t>& persistentStack);
  [[nodiscard]] static std::vector<std::int64_t> floorIdsBelow(std::int64_t floorId,
                                                               const std::vector<std::int64_t>& stack);
  [[nodiscard]] static std::vector<std::int64_t> seeThroughLowerFloorIds(
      std::int64_t floorId, const std::vector<std::int64_t>& instanceFloorIds,
      const std::vector<std::int64_t>& persistentStack);

  [[nodiscard]] static bool isSeeThroughObstacle(std::int32_t gid) noexcept;
  // Levels to draw at a tile, deepest first, ending with 0.
  [[nodiscard]] static std::vector<std::int64_t> floorCompositeOrder(std::int32_t topObstacleGid,
                                                                     const std::vector<std::int32_t>& groundStack,
                                                                     std::size_t lowerCount,
                                                                     const std::vector<std::int32_t>& obstacleStack);

  [[nodiscard]] static bool isLowerFloorGhostFloor(const std::vector<std::int64_t>& lowerFloorIds, std::int64_t floorId,
                                                   std::int64_t viewedFloorId);
  [[nodiscard]] static bool shouldSpawnGhostTransientFx(std::int64_t fxFloorId,
                                                        const std::vector<std::int64_t>& lowerFloorIds, bool revealed,
                                                        std::int64_t viewedFloorId);
  [[nodiscard]] static std::optional<std::size_t> ghostFloorStackIndex(const std::vector<std::int64_t>& lowerFloorIds,
                                                                       std::int64_t floorId);
  // Whether a pixel rectangle touches a tile of the set (column, row).
  [[nodiscard]] static bool seeThroughTilesOverlapRect(const std::set<std::pair<std::int32_t, std::int32_t>>& tiles,
                                                       double left, double top, double right, double bottom);

  [[nodiscard]] static WorldMapStairKind worldMapStairKind(std::string_view kind, std::string_view dir) noexcept;
  // The floors of the floor's land the world map pages through, highest first.
  [[nodiscard]] static std::vector<std::int64_t> worldMapFloorStack(
      std::int64_t floorId, const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>& linkGraph);
  [[nodiscard]] static std::optional<std::int64_t> worldMapNeighborFloor(const std::vector<std::int64_t>& stack,
                                                                         std::int64_t floorId, int step);
};

}  // namespace quill::sim
