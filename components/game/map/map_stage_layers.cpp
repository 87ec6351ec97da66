#include "components/game/map/map_stage_layers.h"

#include <algorithm>

#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "dungeon/outdoor_tiles.h"
#include "sim/map/floor_map.h"

namespace quill::client {
namespace {

engine::Paint tilePaint() {
  engine::Paint p;
  p.isAntiAlias = false;
  p.filterQuality = engine::FilterQuality::none;
  p.color = engine::Color::white();
  return p;
}

void drawTile(engine::Canvas& canvas, const engine::Sprite& s, std::int64_t x, std::int64_t y) {
  canvas.drawImageRect(*s.image(), s.src(), engine::Rect::fromLTWH(x * 16.0, y * 16.0, 16, 16), tilePaint());
}

}  // namespace

std::pair<std::int32_t, std::int32_t> MapObstaclesLayer::visibleRows() const {
  if (_map.runtime() == nullptr) return {0, 0};
  return {_map.bounds().startY, _map.bounds().endY};
}

void MapObstaclesLayer::paintLiveTiles(engine::Canvas& canvas, std::int32_t row, bool beforeActors) {
  const ClientFloorRuntime* rt = _map.runtime();
  const sim::TileMatrix* obstacles = rt->map->layer("obstacles");
  const sim::TileMatrix* overlay = rt->map->layer("overlay");
  const TileBounds& b = _map.bounds();
  for (std::int32_t x = b.startX; x < b.endX; ++x) {
    // Doors are drawn as the world holds them now, closed in the obstacles
    // and open in the overlay of the map.
    std::int32_t gid = sim::gidAt(obstacles, x, row);
    if (!sim::WorldGids::isDoorGid(gid)) gid = sim::gidAt(overlay, x, row);
    if (!sim::WorldGids::isDoorGid(gid)) continue;
    gid = _map.liveDoorGid(x, row, gid);
    if (obstacleDrawsInFront(_map.collision(), gid) == beforeActors) continue;
    if (const engine::Sprite* s = _map.tiles().tile(gid)) drawTile(canvas, *s, x, row);
  }
  if (!beforeActors || overlay == nullptr) return;
  // Overlay tiles that stand behind the actors of their row.
  for (std::int32_t x = b.startX; x < b.endX; ++x) {
    const std::int32_t gid = sim::gidAt(overlay, x, row);
    if (sim::WorldGids::isDoorGid(gid) || !overlayDrawsBehindActors(gid, _map.collision())) continue;
    if (const engine::Sprite* s = _map.tiles().animatedSprite(gid, _map.animationClock())) drawTile(canvas, *s, x, row);
  }
}

void MapObstaclesLayer::paintRow(engine::Canvas& canvas, std::int32_t row, bool beforeActors) {
  ClientFloorRuntime* rt = _map.runtime();
  if (rt == nullptr) return;
  const TileBounds& b = _map.bounds();
  if (beforeActors) {
    if (rt->obstacleRows) rt->obstacleRows->renderRow(canvas, true, b.startX, b.endX, row);
    paintLiveTiles(canvas, row, true);
  } else {
    paintLiveTiles(canvas, row, false);
    if (rt->obstacleRows) rt->obstacleRows->renderRow(canvas, false, b.startX, b.endX, row);
  }
}

void MapOverlayLayer::render(engine::Canvas& canvas) {
  ClientFloorRuntime* rt = _map.runtime();
  if (rt == nullptr) return;
  const sim::TileMatrix* overlay = rt->map->layer("overlay");
  if (overlay == nullptr) return;
  const TileBounds& b = _map.bounds();
  if (rt->overlayChunks) rt->overlayChunks->renderVisible(canvas, b, {});
  for (std::int32_t y = b.startY; y < b.endY; ++y) {
    for (std::int32_t x = b.startX; x < b.endX; ++x) {
      const std::int32_t gid = sim::gidAt(overlay, x, y);
      if (gid <= 0 || overlayDrawsBehindActors(gid, _map.collision())) continue;
      // The cache holds the static tiles; only animated ones are drawn here
      // (doors are drawn with the obstacle rows).
      if (!isAnimatedOverlayGid(gid) && rt->overlayChunks) continue;
      if (sim::WorldGids::isDoorGid(gid)) continue;
      if (const engine::Sprite* s = _map.tiles().animatedSprite(gid, _map.animationClock())) drawTile(canvas, *s, x, y);
    }
  }
}

}  // namespace quill::client
