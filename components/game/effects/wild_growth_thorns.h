#pragma once
// Wild growth's thorns: on each tile it grows on, a dark root mat, two harsh
// brown vines with thorns along them, a crown of thorns at the top and a
// barbed square round the tile, springing up with an overshoot, holding and
// sagging on a 1.25 s cycle from the tile's own start. Each tile's drawing
// (two curved vines of fourteen points, six to seven thorns, the frame) is
// kept as a picture in the pixels of the view it lands on and copied every
// frame; it is drawn again only when the thorns' height moves by a step (of
// fifteen) or, outside the hold, ten times a second as the mat breathes.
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
  // How tall the thorns stand (of their full height), `growth` seconds
  // after the tile's delay ended: up past whole and back, whole, then sagging.
  [[nodiscard]] static double heightFactor(double growth);
  [[nodiscard]] static bool inHoldPhase(double growth);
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
  std::shared_ptr<engine::Image> picture;
  int pictureScale = 0;
  int lastStep = -1;
  double recordedAt = 0;
};

class WildGrowthPatch {
 public:
  void add(WildGrowthTile tile) { _tiles.push_back(std::move(tile)); }
  [[nodiscard]] const std::vector<WildGrowthTile>& tiles() const { return _tiles; }
  // Draws every grown tile at `age` seconds of the field, its pictures
  // drawn anew where they are due.
  void render(engine::Canvas& canvas, double age);
  // How often a tile's picture was drawn, over the patch's life.
  [[nodiscard]] std::size_t recordings() const { return _recordings; }

 private:
  std::vector<WildGrowthTile> _tiles;
  std::size_t _recordings = 0;
};

}  // namespace quill::client
