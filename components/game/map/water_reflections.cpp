/*
 * Draws the mirror images of bodies near water into one translucent layer, then cuts and colours
 * them there. Bodies without water under their image are dropped first, and with none left no
 * layer is opened. The order inside the layer matters: the flipped bodies, then the erasing of
 * land and the fade, then the tint, and last the restore that lays the result on the scene. The
 * tile range is worked out in three places, which must agree.
 */
#include "components/game/map/water_reflections.h"

#include <cmath>
#include <optional>
#include <set>

#include "engine/components/core/component.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

// Floor and not a plain cast, which would put pixel -1 in tile 0 instead of tile -1.
std::int32_t floorTile(double px) {
  return static_cast<std::int32_t>(std::floor(px / 16));
}

}  // namespace

std::vector<std::pair<std::int32_t, std::int32_t>> WaterReflections::waterTilesUnder(const engine::Rect& body,
                                                                                     const sim::TileMatrix& water) {
  std::vector<std::pair<std::int32_t, std::int32_t>> tiles;
  const double height = body.bottom - body.top;
  if (!(height > 0) || !(body.right > body.left)) return tiles;
  const double footY = body.bottom;
  // A body from x 32 to 48 with its feet at 64 and a height of 16 checks rows 4 to 5 and columns 1
  // to 3.
  for (std::int32_t y = floorTile(footY); y <= floorTile(footY + height + 15); ++y) {
    for (std::int32_t x = floorTile(body.left - 16); x <= floorTile(body.right + 15); ++x) {
      if (sim::gidAt(&water, x, y) > 0) tiles.emplace_back(x, y);
    }
  }
  return tiles;
}

int WaterReflections::render(engine::Canvas& canvas, const std::vector<ReflectedBody>& bodies,
                             const sim::TileMatrix* water) {
  if (water == nullptr || bodies.empty()) return 0;
  // Points into `bodies`, which outlives this call.
  struct Shown {
    const ReflectedBody* body;
    std::vector<std::pair<std::int32_t, std::int32_t>> tiles;
  };
  std::vector<Shown> shown;
  for (const ReflectedBody& b : bodies) {
    if (b.component == nullptr) continue;
    auto tiles = waterTilesUnder(b.body, *water);
    if (!tiles.empty()) shown.push_back({&b, std::move(tiles)});
  }
  if (shown.empty()) return 0;
  // The layer covers the tiles under the bodies, where the image is kept
  // or erased: no more than that of it is ever seen.
  std::optional<engine::Rect> bounds;
  // Same tile range as waterTilesUnder, with 1 added to the last column and row to reach their far
  // edges.
  for (const Shown& s : shown) {
    const engine::Rect& b = s.body->body;
    const double height = b.bottom - b.top;
    const engine::Rect r =
        engine::Rect::fromLTRB(floorTile(b.left - 16) * 16.0, floorTile(b.bottom) * 16.0,
                               (floorTile(b.right + 15) + 1) * 16.0, (floorTile(b.bottom + height + 15) + 1) * 16.0);
    bounds = bounds ? bounds->expandToInclude(r) : r;
  }
  engine::Paint layer;
  layer.color = engine::Color::white().withAlpha(0.55);
  // The erasing below needs a layer of its own: on the scene itself it would cut holes in the
  // water and the land.
  canvas.saveLayer(bounds, layer);
  for (const Shown& s : shown) {
    const double footY = s.body->body.bottom;
    canvas.save();
    // Mirrored about the feet: y becomes 2 * footY - y.
    canvas.translate(0, 2 * footY);
    canvas.scale(1, -1);
    s.body->component->renderTree(canvas);
    canvas.restore();
  }
  engine::Paint erase;
  erase.blendMode = engine::BlendMode::dstOut;
  erase.isAntiAlias = false;
  // Starts after the last body is drawn, since a body drawn later would put its image back on land
  // already erased.
  for (const Shown& s : shown) {
    const engine::Rect& b = s.body->body;
    const double height = b.bottom - b.top;
    const std::set<std::pair<std::int32_t, std::int32_t>> wet(s.tiles.begin(), s.tiles.end());
    // Nothing of the image stays on land.
    erase.color = engine::Color{0, 0, 0, 1};
    for (std::int32_t y = floorTile(b.bottom); y <= floorTile(b.bottom + height + 15); ++y) {
      for (std::int32_t x = floorTile(b.left - 16); x <= floorTile(b.right + 15); ++x) {
        if (!wet.contains({x, y})) canvas.drawRect(engine::Rect::fromLTWH(x * 16.0, y * 16.0, 16, 16), erase);
      }
    }
    // Fading with the depth below the feet, in bands.
    constexpr int kBands = 6;
    for (int i = 0; i < kBands; ++i) {
      // Takes away 1/7 in the band at the feet and 6/7 in the last one; a body 24 pixels high gets
      // bands of 4 pixels.
      erase.color = engine::Color{0, 0, 0, static_cast<float>((i + 1) / static_cast<double>(kBands + 1))};
      const double top = b.bottom + height * i / kBands;
      canvas.drawRect(engine::Rect::fromLTRB(b.left - 16, top, b.right + 16, top + height / kBands), erase);
    }
  }
  // The water's colour over what is left.
  engine::Paint tint;
  // Colours just what the layer already holds and keeps its alpha, so the rectangle itself does
  // not show on bare water.
  tint.blendMode = engine::BlendMode::srcATop;
  tint.color = engine::Color::fromArgb32(0x9C1E3C78);
  tint.isAntiAlias = false;
  for (const Shown& s : shown) {
    const engine::Rect& b = s.body->body;
    canvas.drawRect(engine::Rect::fromLTRB(b.left - 16, b.bottom, b.right + 16, b.bottom + (b.bottom - b.top) + 16),
                    tint);
  }
  canvas.restore();
  return static_cast<int>(shown.size());
}

}  // namespace quill::client
