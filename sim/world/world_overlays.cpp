// Spell ground overlays (walk blocks, magic walls, wild growth, thorns), the
// line-of-fire tests that depend on them, and non-PvP ground.
#include <algorithm>
#include <cmath>

#include "dungeon/outdoor_tiles.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Time is only ever raised. A missing tile counts as 0 seconds left, so a cast of zero or negative
// length adds no entry. With 5 seconds left, a cast of 3 changes nothing and a cast of 8 sets 8;
// the two are not added up.
void extend(IndexedOrderedMap<FloorTile, double, FloorTileHash>& map, const FloorTile& key, double seconds) {
  const double* current = map.get(key);
  if (seconds > (current == nullptr ? 0.0 : *current)) map.insert_or_assign(key, seconds);
}

// Expired keys are gathered first and erased after the walk, so the map does not change while
// forEach is running over it.
void countDown(IndexedOrderedMap<FloorTile, double, FloorTileHash>& map, double dt) {
  if (map.empty()) return;
  std::vector<FloorTile> expired;
  map.forEach([&](const FloorTile& key, double& left) {
    left -= dt;
    // The small margin absorbs rounding left by repeated subtraction: 1 second counted down in ten
    // steps of 0.1 leaves about 1.4e-16, which would otherwise hold the tile for one more tick.
    if (left <= 1e-9) expired.push_back(key);
  });
  for (const FloorTile& key : expired) map.erase(key);
}

// Bounds the work of one line walk. The limit is inclusive: a span of 4096 is walked, one of 4097
// is not.
constexpr std::int64_t kMaxLineTiles = 4096;

// Each axis is tested on its own, so a diagonal of 4096 by 4096 still passes. Every caller picks
// its own answer for a refused line.
bool lineTooLong(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  return absDiff(x0, x1) > kMaxLineTiles || absDiff(y0, y1) > kMaxLineTiles;
}

}  // namespace

// Covers a square of side 2 * radius + 1 around the centre. Each effect has its own map and so its
// own timer: a 20 second magic wall followed by a 45 second wild growth on the same tile blocks
// walking for 45 seconds but shots for only 20.
void HeadlessDungeonState::applyWalkBlockOverlay(std::int64_t cx, std::int64_t cy, std::int64_t floorId,
                                                 std::int64_t radius, double seconds, bool blocksProjectiles,
                                                 bool rootsMonsters) {
  // A negative radius becomes 0, the centre tile alone; the upper bound of 12 limits one call to
  // 25 x 25 = 625 tiles.
  radius = std::clamp<std::int64_t>(radius, 0, 12);
  for (std::int64_t y = cy - radius; y <= cy + radius; ++y) {
    for (std::int64_t x = cx - radius; x <= cx + radius; ++x) {
      // A tile that cannot be walked anyway is skipped on its own; the rest of the square is still
      // laid, even when the centre is the one skipped.
      if (!_isStaticWalkable(floorId, x, y)) continue;
      const FloorTile key{floorId, x, y};
      extend(walkBlockOverlays, key, seconds);
      if (rootsMonsters) extend(wildGrowthRoots, key, seconds);
      if (blocksProjectiles) extend(magicWalls, key, seconds);
    }
  }
}

// Radius 0 lays one tile, which stops both walkers and shots but roots nothing.
void HeadlessDungeonState::applyMagicWallOverlay(std::int64_t x, std::int64_t y, std::int64_t floorId, double seconds) {
  applyWalkBlockOverlay(x, y, floorId, 0, seconds, true, false);
}

// Leaves magicWalls alone, so shots still pass over the growth while it blocks walking and roots
// monsters.
void HeadlessDungeonState::applyWildGrowthOverlay(std::int64_t x, std::int64_t y, std::int64_t floorId,
                                                  std::int64_t radius, double seconds) {
  applyWalkBlockOverlay(x, y, floorId, radius, seconds, false, true);
}

// A tile holds one thorns record, and seconds, damage and source are replaced together so that
// they stay those of a single cast.
void HeadlessDungeonState::applyThornsOverlay(std::int64_t x, std::int64_t y, std::int64_t damage, std::int64_t floorId,
                                              const std::string& sourceActorId, double seconds) {
  if (!_isStaticWalkable(floorId, x, y)) return;
  const FloorTile key{floorId, x, y};
  const ThornsOverlayTile* current = thornsOverlays.get(key);
  // The longer time wins whatever the damage: with 6 seconds left at 10 damage, a new cast of 5
  // seconds at 50 is dropped. A tie keeps the record already there.
  if (current != nullptr && current->remainingSeconds >= seconds) return;
  thornsOverlays.insert_or_assign(key, ThornsOverlayTile{seconds, damage, sourceActorId});
}

// All three maps take the same dt, so entries laid by one cast on fresh tiles run out in the same
// tick. The thorns records are not touched by this call.
void HeadlessDungeonState::tickSpellOverlays(double dt) {
  countDown(walkBlockOverlays, dt);
  countDown(wildGrowthRoots, dt);
  countDown(magicWalls, dt);
}

// The empty test comes first to spare the key and its lookup, since line traces ask this for tile
// after tile.
bool HeadlessDungeonState::magicWallAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return !magicWalls.empty() && magicWalls.contains(FloorTile{floorId, x, y});
}

bool HeadlessDungeonState::isWildGrowthRootedAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return !wildGrowthRoots.empty() && wildGrowthRoots.contains(FloorTile{floorId, x, y});
}

// Joins the temporary walls with the fixed obstacles. A floor without an obstacle layer stops
// shots only where a magic wall stands.
bool HeadlessDungeonState::_blocksProjectileTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  if (magicWallAt(floorId, x, y)) return true;
  const ObstacleLayer* layer = floorObstacles(floorId);
  return layer != nullptr && layer->blocksProjectile(x, y);
}

bool HeadlessDungeonState::projectileLineClear(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                               std::int64_t y1) const {
  // A shot within one tile is clear even if that tile itself blocks shots.
  if (x0 == x1 && y0 == y1) return true;
  // A line too long to walk counts as blocked, so nothing is hit across it.
  if (lineTooLong(x0, y0, x1, y1)) return false;
  // The floor's grid is looked up once a line, and with no magic wall up
  // (nearly always) each tile is one read of it: the monster step traces
  // thousands of these lines.
  if (magicWalls.empty()) {
    const ObstacleLayer* layer = floorObstacles(floorId);
    if (layer == nullptr) return true;
    const auto blocks = [layer](std::int64_t x, std::int64_t y) { return layer->blocksProjectile(x, y); };
    return !firstSegmentBlockerWith(blocks, x0, y0, x1, y1);
  }
  // Reached as soon as a magic wall stands on any floor, because the map is shared by all floors.
  // The answer differs from the quick path above only by the magic walls it also sees.
  const auto blocks = [this, floorId](std::int64_t x, std::int64_t y) { return _blocksProjectileTile(floorId, x, y); };
  return !firstSegmentBlocker(TileTest::of(blocks), x0, y0, x1, y1);
}

TileXY HeadlessDungeonState::projectileImpactTile(std::int64_t floorId, std::int64_t x0, std::int64_t y0,
                                                  std::int64_t x1, std::int64_t y1) const {
  // Both the shot within one tile and the line too long to walk land on the starting tile.
  if ((x0 == x1 && y0 == y1) || lineTooLong(x0, y0, x1, y1)) return TileXY{x0, y0};
  const auto blocks = [this, floorId](std::int64_t x, std::int64_t y) { return _blocksProjectileTile(floorId, x, y); };
  return resolveProjectileImpactTile(TileTest::of(blocks), x0, y0, x1, y1);
}

// Looks for a tile on the way that a shot can pass but a walker cannot enter.
bool HeadlessDungeonState::lineCrossesFootGap(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                              std::int64_t y1) const {
  // A line too long to walk reports no gap here. That alone does not make it open: lineOpenToFoot
  // refuses such lines by itself.
  if ((x0 == x1 && y0 == y1) || lineTooLong(x0, y0, x1, y1)) return false;
  // Short of the end and off a door, the path test of a tile is the corner
  // test of a monster that keeps to the wards; a wall, which stops shots,
  // is no gap and needs no more questions.
  const auto gap = [&](const TileXY& t) {
    // The end tile is exempt, so what stands on the target's own tile does not count as a gap.
    if (t.x == x1 && t.y == y1) return false;
    if (WorldGids::isDoorGid(authority.doorGidAt(floorId, t.x, t.y))) return false;
    return !_blocksProjectileTile(floorId, t.x, t.y) && !canMonsterCornerCutTile(floorId, t.x, t.y, false);
  };
  SegmentWalk walk(x0, y0, x1, y1);
  while (const auto s = walk.next()) {
    // The side tiles of a step, where it has them, count as much as the tile it enters; a single
    // gap among them settles the answer.
    if (s->sideA && gap(*s->sideA)) return true;
    if (s->sideB && gap(*s->sideB)) return true;
    if (gap(TileXY{s->x, s->y})) return true;
  }
  return false;
}

// True when shots pass and no foot gap lies between. Both branches below must give the same answer
// for the same map, so a change to the gap rule belongs here and in lineCrossesFootGap.
bool HeadlessDungeonState::lineOpenToFoot(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                          std::int64_t y1) const {
  if (x0 == x1 && y0 == y1) return true;
  if (lineTooLong(x0, y0, x1, y1)) return false;
  const ObstacleLayer* layer = floorObstacles(floorId);
  // The quick path reads the layer directly and knows nothing of magic walls, so it needs a layer
  // and an empty wall map; otherwise the two general tests are combined.
  if (!magicWalls.empty() || layer == nullptr) {
    return projectileLineClear(floorId, x0, y0, x1, y1) && !lineCrossesFootGap(floorId, x0, y0, x1, y1);
  }
  // With no magic wall up both walks read the floor's grid, looked up once
  // a line: a targeting re-pick asks this of every actor in reach. The walk
  // for foot gaps, which asks more of each tile, runs only on a clear line.
  const auto blocks = [layer](std::int64_t x, std::int64_t y) { return layer->blocksProjectile(x, y); };
  if (firstSegmentBlockerWith(blocks, x0, y0, x1, y1)) return false;
  // The same rule as the gap test in lineCrossesFootGap, with the grid read moved ahead of the
  // door lookup. The order does not alter the result, as each of these tests only rules a gap out.
  const auto gap = [&](std::int64_t x, std::int64_t y) {
    if ((x == x1 && y == y1) || layer->blocksProjectile(x, y)) return false;
    if (WorldGids::isDoorGid(authority.doorGidAt(floorId, x, y))) return false;
    return !canMonsterCornerCutTile(floorId, x, y, false);
  };
  SegmentWalk walk(x0, y0, x1, y1);
  while (const auto s = walk.next()) {
    if (s->sideA && gap(s->sideA->x, s->sideA->y)) return false;
    if (s->sideB && gap(s->sideB->x, s->sideB->y)) return false;
    if (gap(s->x, s->y)) return false;
  }
  return true;
}

// Ground counts as non-PvP if either the map authority marks it or a sanctuary covers it.
bool HeadlessDungeonState::isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return authority.isNonPvpTile(floorId, x, y) || _inSanctuary(floorId, x, y);
}

// Asked through _ports, which must be set by then. The base WorldPorts answers false to both
// questions, so sanctuaries exist only where a derived class supplies them.
bool HeadlessDungeonState::_inSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return _ports->inQuestMasterSanctuary(floorId, x, y) || _ports->inHarbourSanctuary(floorId, x, y);
}

}  // namespace quill::sim
