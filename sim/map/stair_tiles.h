#pragma once
// Stairs are gids on a floor's items layer (sometimes its overlay). A stair
// gid says whether it leads up or down and which way it faces; the facing
// decides on which side an arriving traveller is placed. West is the plain
// stair pair (2002 up, 2001 down) that generated floors write.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "dungeon/tile_matrix.h"

namespace quill::sim {

enum class StairFacing { north, east, south, west };

struct StairFacingInfo {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t upGid = 0;
  std::int32_t downGid = 0;
  const char* upSprite = "";
  const char* downSprite = "";
};

[[nodiscard]] const StairFacingInfo& stairFacingInfo(StairFacing facing) noexcept;
[[nodiscard]] std::string_view toString(StairFacing facing) noexcept;
[[nodiscard]] StairFacing opposite(StairFacing facing) noexcept;

// The facing of that exact name; any other text, or none, gives west.
[[nodiscard]] StairFacing parseStairFacing(std::optional<std::string_view> text) noexcept;
[[nodiscard]] std::optional<StairFacing> stairFacingFromUpGid(std::int32_t gid) noexcept;
[[nodiscard]] std::optional<StairFacing> stairFacingFromDownGid(std::int32_t gid) noexcept;

[[nodiscard]] bool isStairUpGid(std::int32_t gid) noexcept;
[[nodiscard]] bool isStairDownGid(std::int32_t gid) noexcept;
[[nodiscard]] bool isStairItemGid(std::int32_t gid) noexcept;

// "down" or "up" with a facing text; any other direction gives none.
[[nodiscard]] std::optional<std::int32_t> stairGidForDirection(std::string_view dir,
                                                               std::optional<std::string_view> facing) noexcept;
// The items layer holds exactly the stair gid for that direction and facing at (x, y).
[[nodiscard]] bool hasStairItemAt(std::string_view dir, std::optional<std::string_view> facing, const TileMatrix* items,
                                  std::int64_t x, std::int64_t y) noexcept;

using TilePredicate = std::function<bool(std::int64_t x, std::int64_t y)>;

// Whether (x, y) is a stair: the predicate's word when it has one that says
// so, otherwise a stair gid in the items layer at that tile (when both the
// layer and the tile exist).
[[nodiscard]] bool detectStairTile(const TilePredicate& isStair, const TileMatrix* items, std::int64_t x,
                                   std::int64_t y);

// The side of the arrival stair a traveller lands on. Going up: the taken
// link's facing, else the destination link's. Going down: the opposite of the
// destination link's facing, else of the taken link's.
[[nodiscard]] StairFacing stairArrivalSide(bool goingUp, std::optional<std::string_view> destinationFacing,
                                           std::optional<std::string_view> takenFacing) noexcept;

// False on the destination tile, the stair predicate elsewhere: a click route
// never crosses a stair it does not end on.
[[nodiscard]] TilePredicate avoidStairsExceptDestination(std::int64_t destX, std::int64_t destY, TilePredicate isStair);
// True where either is true; the first is asked first.
[[nodiscard]] TilePredicate mergeAvoid(TilePredicate first, TilePredicate second);

}  // namespace quill::sim
