#pragma once
// Wild growth's thorns: on each tile it grows on, a dark root mat, two harsh
// brown vines with thorns along them, a crown of thorns at the top and a
// barbed square round the tile, springing up with an overshoot, holding and
// sagging on a 1.25 s cycle from the tile's own start. A tile's drawing (two
// curved vines of fourteen points, six to seven thorns, the frame) costs the
// painter a fifth of a millisecond, so it is kept as a picture in the pixels
// of the view it lands on, one for each of the fifteen steps of the height,
// and copied every frame. The pictures are shared: a tile's look is one of
// its four variants turned to one of eight phases, so every patch after the
// first lays pictures that are already drawn.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/rendering/canvas.h"

class QPainter;

namespace quill::client {

struct WildGrowthThorns {
  static constexpr double kCycleSeconds = 1.25;
  static constexpr int kHeightSteps = 14;
  // The phases a tile's look is drawn at (its sway keeps its own phase).
  static constexpr int kPhaseLooks = 8;
  [[nodiscard]] static double lookPhase(double phase);
  // How tall the thorns stand (of their full height), `growth` seconds
  // after the tile's delay ended: up past whole and back, whole, then sagging.
  [[nodiscard]] static double heightFactor(double growth);
  // The height as one of the fifteen steps a picture is kept for.
  [[nodiscard]] static int heightStep(double factor);
  // Where variant `variant`'s second vine stands, in the tile's pixels.
  [[nodiscard]] static double secondVineX(int variant);
  // The tile's drawing in tile coordinates ((0, 0) its top-left corner,
  // 16 pixels a side), onto a painter already scaled to the picture.
  static void paint(QPainter& painter, double factor, double age, double phase, int variant);
};

// One tile's thorns and the picture kept of them.
struct WildGrowthTile {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double phase = 0;
  double delay = 0;
  int variant = 0;
};

class WildGrowthPatch {
 public:
  void add(WildGrowthTile tile) { _tiles.push_back(std::move(tile)); }
  [[nodiscard]] const std::vector<WildGrowthTile>& tiles() const { return _tiles; }
  // Draws every grown tile at `age` seconds of the field, drawing the
  // picture of a look's step the first time any tile needs it.
  void render(engine::Canvas& canvas, double age);

  // Tests look inside through these.
  // How many pictures this patch drew, over its life: tests read it to see
  // that the pictures are shared.
  [[nodiscard]] std::size_t recordings() const { return _recordings; }

 private:
  std::vector<WildGrowthTile> _tiles;
  std::size_t _recordings = 0;
};

}  // namespace quill::client
