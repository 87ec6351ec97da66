#pragma once
// Water that ripples: short strips (16 x 2 pixels) of the water already
// drawn, ground chunks and reflections together, are shown moved one pixel
// to the left or right, in slow waves across the tiles. The strips that move
// are worked out from the tile and the clock alone; one image of the moving
// region is drawn once, and every strip is cut out of it, so the cost is one
// small raster a frame however many strips move. The buffers only grow and
// are reused every frame: one wobble is not reentrant.
#include <cstddef>
#include <optional>
#include <vector>

#include "components/game/map/map_layer.h"
#include "dungeon/tile_matrix.h"
#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
class Image;
}  // namespace quill::engine

namespace quill::client {

class WaterWobble {
 public:
  static constexpr int kStrips = 8;  // strips of two pixel rows in a tile

  // The shift (-1, 0 or +1 pixels) of strip `strip` of tile (column, row) at
  // the clock.
  [[nodiscard]] static int shiftAt(std::int32_t column, std::int32_t row, int strip, double clock);

  // Finds the moving strips of the visible water; the bounding rectangle of
  // them in world pixels (one pixel wider on both sides, where the strips
  // take their pixels from), or none when nothing moves.
  [[nodiscard]] std::optional<engine::Rect> collect(const TileBounds& bounds, const sim::TileMatrix* water,
                                                    double clock);
  // Draws the strips of the last collection from `image`, a picture of the
  // world rectangle `covered` at `scale` image pixels per world pixel, each
  // moved by its shift; returns how many were drawn.
  int draw(engine::Canvas& canvas, const engine::Image& image, const engine::Rect& covered, double scale);

  // Left x, top y and shift of strip i of the last collection.
  [[nodiscard]] double bandX(std::size_t i) const { return _bands[i * 3]; }
  [[nodiscard]] double bandY(std::size_t i) const { return _bands[i * 3 + 1]; }
  [[nodiscard]] int bandShift(std::size_t i) const { return static_cast<int>(_bands[i * 3 + 2]); }

  // Tests look inside through these.
  [[nodiscard]] std::size_t bandCount() const { return _count; }

 private:
  std::vector<double> _bands;  // three values a strip
  std::size_t _count = 0;
  std::vector<engine::Rect> _sources;
  std::vector<engine::Rect> _targets;
};

}  // namespace quill::client
