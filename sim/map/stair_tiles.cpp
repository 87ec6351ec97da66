/*
 * Maps stair gids to directions and facings and back, and answers stair questions about tiles. One
 * table, kInfo, holds the gids and steps, and the lookups in both directions read it through
 * stairFacingInfo(). Facing texts go through parseStairFacing(), so missing or unknown text acts
 * as west throughout. The last two functions build predicates that own their inputs and can
 * outlive the call.
 */
#include "sim/map/stair_tiles.h"

#include <array>

namespace quill::sim {
namespace {

constexpr std::array<StairFacing, 4> kFacings = {StairFacing::north, StairFacing::east, StairFacing::south,
                                                 StairFacing::west};

// Rows are indexed by the enum's value, so they must stay in the order north, east, south, west.
// North is y - 1. The west gids do not follow the run of the others, so a gid cannot be computed
// from a facing and has to be looked up.
constexpr std::array<StairFacingInfo, 4> kInfo = {{
    {0, -1, 2004, 2007, "world/stairs_up_north.png", "world/stairs_down_north.png"},
    {1, 0, 2005, 2008, "world/stairs_up_east.png", "world/stairs_down_east.png"},
    {0, 1, 2006, 2009, "world/stairs_up_south.png", "world/stairs_down_south.png"},
    {-1, 0, 2002, 2001, "world/stairs_up.png", "world/stairs_down.png"},
}};

}  // namespace

const StairFacingInfo& stairFacingInfo(StairFacing facing) noexcept {
  return kInfo[static_cast<std::size_t>(facing)];
}

// These names are also what parseStairFacing() accepts, so changing one changes which texts are
// understood.
std::string_view toString(StairFacing facing) noexcept {
  switch (facing) {
    case StairFacing::north:
      return "north";
    case StairFacing::east:
      return "east";
    case StairFacing::south:
      return "south";
    case StairFacing::west:
      return "west";
  }
  return "west";
}

StairFacing opposite(StairFacing facing) noexcept {
  switch (facing) {
    case StairFacing::north:
      return StairFacing::south;
    case StairFacing::south:
      return StairFacing::north;
    case StairFacing::east:
      return StairFacing::west;
    case StairFacing::west:
      return StairFacing::east;
  }
  return StairFacing::east;
}

StairFacing parseStairFacing(std::optional<std::string_view> text) noexcept {
  if (text) {
    for (const StairFacing f : kFacings) {
      // The match is case-sensitive: "North" is not "north" and ends up as west.
      if (*text == toString(f)) return f;
    }
  }
  return StairFacing::west;
}

// Searches the up column only: 2005 gives east, while 2008, the east stair down, gives none.
std::optional<StairFacing> stairFacingFromUpGid(std::int32_t gid) noexcept {
  for (const StairFacing f : kFacings) {
    if (stairFacingInfo(f).upGid == gid) return f;
  }
  return std::nullopt;
}

std::optional<StairFacing> stairFacingFromDownGid(std::int32_t gid) noexcept {
  for (const StairFacing f : kFacings) {
    if (stairFacingInfo(f).downGid == gid) return f;
  }
  return std::nullopt;
}

bool isStairUpGid(std::int32_t gid) noexcept {
  return stairFacingFromUpGid(gid).has_value();
}
bool isStairDownGid(std::int32_t gid) noexcept {
  return stairFacingFromDownGid(gid).has_value();
}
bool isStairItemGid(std::int32_t gid) noexcept {
  return isStairUpGid(gid) || isStairDownGid(gid);
}

// "up" with "south" gives 2006; "down" with no facing gives 2001, the west stair.
std::optional<std::int32_t> stairGidForDirection(std::string_view dir,
                                                 std::optional<std::string_view> facing) noexcept {
  const StairFacingInfo& info = stairFacingInfo(parseStairFacing(facing));
  if (dir == "down") return info.downGid;
  if (dir == "up") return info.upGid;
  return std::nullopt;
}

bool hasStairItemAt(std::string_view dir, std::optional<std::string_view> facing, const TileMatrix* items,
                    std::int64_t x, std::int64_t y) noexcept {
  const auto gid = stairGidForDirection(dir, facing);
  // The signs are tested before the casts, since a negative coordinate would become a huge
  // unsigned index. Only y can be checked here; x is checked against its own row below, so rows
  // may differ in length.
  if (!gid || items == nullptr || y < 0 || x < 0 || static_cast<std::size_t>(y) >= items->size()) return false;
  const TileRow& row = (*items)[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() && row[static_cast<std::size_t>(x)] == *gid;
}

bool detectStairTile(const TilePredicate& isStair, const TileMatrix* items, std::int64_t x, std::int64_t y) {
  // A false from the predicate does not settle it; the items layer is still asked.
  if (isStair && isStair(x, y)) return true;
  if (items == nullptr || y < 0 || x < 0 || static_cast<std::size_t>(y) >= items->size()) return false;
  const TileRow& row = (*items)[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() && isStairItemGid(row[static_cast<std::size_t>(x)]);
}

// Taking "north" up arrives north; going down to a destination facing "north" arrives south. With
// neither text, up gives west and down gives east. A text that is present but unknown still counts
// as present: it reads as west and the other link is not consulted.
StairFacing stairArrivalSide(bool goingUp, std::optional<std::string_view> destinationFacing,
                             std::optional<std::string_view> takenFacing) noexcept {
  if (goingUp) return parseStairFacing(takenFacing ? takenFacing : destinationFacing);
  return opposite(parseStairFacing(destinationFacing ? destinationFacing : takenFacing));
}

TilePredicate avoidStairsExceptDestination(std::int64_t destX, std::int64_t destY, TilePredicate isStair) {
  // The predicate is moved into the lambda, so the caller's copy need not live on. An empty one
  // avoids nothing.
  return [destX, destY, isStair = std::move(isStair)](std::int64_t x, std::int64_t y) {
    if (x == destX && y == destY) return false;
    return isStair && isStair(x, y);
  };
}

TilePredicate mergeAvoid(TilePredicate first, TilePredicate second) {
  // Either side may be empty and then counts as false. The second is not called where the first
  // says true.
  return [first = std::move(first), second = std::move(second)](std::int64_t x, std::int64_t y) {
    return (first && first(x, y)) || (second && second(x, y));
  };
}

}  // namespace quill::sim
