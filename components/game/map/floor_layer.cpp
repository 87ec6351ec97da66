/*
 * Paints the current floor as flat coloured rectangles, reading the map and the door states afresh
 * on each render and keeping nothing between calls. Only tiles within the camera's view are
 * visited, and each is painted from the bottom up: ground, water, then a door or an obstacle.
 * Stairs follow after all tiles so that nothing in this layer covers them.
 */
#include "components/game/map/floor_layer.h"

#include <algorithm>
#include <cmath>

#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "dungeon/tile_matrix.h"
#include "engine/camera/camera_component.h"
#include "engine/rendering/canvas.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_map.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

// A double, so that dividing a world position by it keeps the fraction that floor works on.
constexpr double kTile = kTilePixels;

// Tile colours until the tile art is drawn: each gid gets a steady shade of
// its layer's colour, so neighbouring tiles of one kind read as one surface.
Color shade(std::uint32_t base, std::int32_t gid, double spread) {
  // The unsigned product wraps, which scatters neighbouring gids across the range while a given
  // gid gets the same result in every frame.
  const std::uint32_t h = static_cast<std::uint32_t>(gid) * 2654435761u;
  // The factor runs from 1 - spread to just below 1, so shades only darken. With spread 0.18, gid
  // 1 leaves remainder 761 and gives about 0.957, and gid 2 leaves 226 and gives about 0.861.
  const double k = 1.0 - spread + spread * static_cast<double>(h % 1000u) / 1000.0;
  Color c = Color::fromArgb32(0xFF000000u | base);
  c.r = static_cast<float>(c.r * k);
  c.g = static_cast<float>(c.g * k);
  c.b = static_cast<float>(c.b * k);
  return c;
}

Color groundColour(std::int32_t gid) {
  return sim::FloorMapGids::isGrass(gid) ? shade(0x4E8C3A, gid, 0.18) : shade(0x9C8A6A, gid, 0.22);
}

}  // namespace

void FloorLayer::render(Canvas& canvas) {
  SoloWorld& solo = _root.solo();
  const std::int64_t f = _root.floorId();
  const sim::CachedFloorMap* map = solo.floorMap(f);
  // Without a map for this floor nothing is drawn, stairs included.
  if (map == nullptr) return;
  const Rect visible = _root.camera().visibleWorldRect();
  // floor rounds towards the lower tile, so -0.5 becomes -1 and is then clamped to 0.
  const auto x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(visible.left / kTile)));
  const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(visible.top / kTile)));
  // The last column is inclusive, hence width - 1. When the view lies wholly past the right edge,
  // x0 exceeds x1 and the loop does not run.
  const auto x1 = std::min<std::int64_t>(map->width - 1, static_cast<std::int64_t>(visible.right / kTile));
  const auto y1 = std::min<std::int64_t>(map->height - 1, static_cast<std::int64_t>(visible.bottom / kTile));
  const sim::TileMatrix* ground = map->layer("ground");
  const sim::TileMatrix* water = map->layer("water");
  const sim::TileMatrix* obstacles = map->layer("obstacles");
  const sim::HeadlessDungeonState& world = solo.world();
  Paint paint;
  paint.isAntiAlias = false;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const Rect cell = Rect::fromLTWH(static_cast<double>(x) * kTile, static_cast<double>(y) * kTile, kTile, kTile);
      const std::int32_t g = sim::gidAt(ground, x, y);
      // Gid 0 means no ground tile, and the cell gets a dark fill instead of a shade.
      paint.color = g != 0 ? groundColour(g) : Color::fromArgb32(0xFF14110E);
      // A faint checker, so a step over a plain surface can be seen.
      if (((x + y) & 1) != 0) {
        // Tile (3, 4) has an odd sum and is darkened, (3, 5) is not. The colour is set anew for
        // each tile, so the darkening does not build up.
        paint.color.r *= 0.96f;
        paint.color.g *= 0.96f;
        paint.color.b *= 0.96f;
      }
      canvas.drawRect(cell, paint);
      if (const std::int32_t w = sim::gidAt(water, x, y); w != 0) {
        paint.color = shade(0x2F6FB0, w, 0.15);
        canvas.drawRect(cell, paint);
      }
      const std::int32_t o = sim::gidAt(obstacles, x, y);
      const std::int32_t door = world.doorGidAt(f, x, y);
      // A door takes the place of the obstacle's own drawing: if both gids are 6101 the whole cell
      // is filled, and if the world says 6102 only a strip 3 high is drawn along the top.
      if (door != 0) {
        // The map keeps closed doors among the obstacles; a door the world
        // holds at another gid stands open.
        const bool closed = door == o;
        paint.color = Color::fromArgb32(closed ? 0xFF6B4423 : 0xFFB08A5A);
        canvas.drawRect(closed ? cell : Rect::fromLTWH(cell.left, cell.top, kTile, 3), paint);
      } else if (o != 0) {
        paint.color = shade(0x4A4440, o, 0.3);
        canvas.drawRect(cell, paint);
      }
    }
  }
  // The stair list comes from the floor's entry, not from the tile layers, so a floor without an
  // entry shows its tiles but no stairs.
  if (const sim::HeadlessFloorEntry* entry = solo.floor(f)) {
    paint.color = Color::fromArgb32(0xFFE8C547);
    for (const sim::HeadlessStairLink& s : entry->stairs) {
      // Starting 3 in and taking 6 off the size leaves an even border of 3, through which the tile
      // below stays visible.
      canvas.drawRect(Rect::fromLTWH(static_cast<double>(s.x) * kTile + 3, static_cast<double>(s.y) * kTile + 3,
                                     kTile - 6, kTile - 6),
                      paint);
    }
  }
}

}  // namespace quill::client
