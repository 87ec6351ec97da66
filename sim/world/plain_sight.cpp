#include "sim/world/plain_sight.h"

#include <algorithm>
#include <cstdlib>

#include "sim/map/floor_features.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Rings searched for a tile in plain sight before any free tile will do.
constexpr std::int64_t kPlainSightRings = 3;
// Rings an entering character may be put away from its tile when nothing
// near is in plain sight.
constexpr std::int64_t kArrivalRings = 8;

}  // namespace

bool tileInPlainSight(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x, std::int64_t y) {
  for (const TeleportStone& stone : TeleportStoneCatalog::all()) {
    if (stone.floorId == floorId && stone.x == x && (stone.y == y || stone.y == y + 1)) return false;
  }
  bool behindNpc = false;
  world.npcs.forEach([&](const std::string&, const HeadlessNpcSnapshot& npc) {
    if (npc.floorId == floorId && npc.tileX == x && npc.tileY == y + 1) behindNpc = true;
  });
  return !behindNpc;
}

std::optional<TileXY> visibleLandingNear(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                         std::int64_t y, const std::string& actorId, std::int64_t maxRing) {
  const WalkQuery query{.exceptActorId = actorId};
  const auto seen = [&](std::int64_t tx, std::int64_t ty) {
    return world.canWalkTile(floorId, tx, ty, query) && tileInPlainSight(world, floorId, tx, ty);
  };
  if (seen(x, y)) return TileXY{x, y};
  // Ring by ring as the landing search goes: orthogonals before diagonals
  // on the first, rows then columns beyond.
  for (std::int64_t ring = 1; ring <= std::min(maxRing, kPlainSightRings); ++ring) {
    std::optional<TileXY> diagonal;
    for (std::int64_t dy = -ring; dy <= ring; ++dy) {
      for (std::int64_t dx = -ring; dx <= ring; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != ring || !seen(x + dx, y + dy)) continue;
        if (ring > 1 || dx == 0 || dy == 0) return TileXY{x + dx, y + dy};
        if (!diagonal) diagonal = TileXY{x + dx, y + dy};
      }
    }
    if (diagonal) return diagonal;
  }
  return world.freeLandingNear(floorId, x, y, actorId, maxRing);
}

TileXY arrivalInPlainSight(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x, std::int64_t y,
                           const std::string& actorId) {
  return visibleLandingNear(world, floorId, x, y, actorId, kArrivalRings).value_or(TileXY{x, y});
}

}  // namespace quill::sim
