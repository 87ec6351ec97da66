#pragma once
// Smoothed lines of one colour laid straight into the pixels of an image:
// the band a pen of the given width covers (its square ends running on half
// the pen past either end) is filled with each pixel taken to the share of
// it the band covers, worked out exactly from the band's four edges, and
// the colour is laid over at that share with the painter's source-over. A
// storm is hundreds of short slanted streaks a frame; the painter strokes
// each one's outline anew and hands the tall ones to its thread pool.
#include <QPointF>
#include <cstdint>
#include <vector>

#include "engine/qt/hard_fills.h"

namespace quill::engine {

class SoftLiner {
 public:
  // The longest side, across or down, of a shape this lays (device pixels):
  // a larger one is the painter's to draw.
  static constexpr int kLargestSide = 512;
  static constexpr int kMostPoints = 8;

  // The band a pen `width` wide covers from `a` to `b`, its ends square:
  // four corners, in the coordinates of the ends. False where the ends are
  // not finite or meet, or the width is none.
  [[nodiscard]] static bool band(QPointF a, QPointF b, double width, QPointF (&corners)[4]);
  // Whether `fill` lays a shape of these `count` device points: three to
  // kMostPoints of them, finite, within kLargestSide each way.
  [[nodiscard]] static bool fits(const QPointF* points, int count);
  // A polygon whose edges do not cross, in device pixels, filled with the
  // premultiplied colour laid over each pixel within the target's clip at
  // the share of it the polygon covers. Nothing is drawn where it does not fit.
  void fill(const HardFillTarget& target, const QPointF* points, int count, std::uint32_t premultiplied);

 private:
  // One edge's share of each pixel it passes, in the running sums of the
  // rows it crosses, in the box's own coordinates.
  void addEdge(QPointF p0, QPointF p1);
  // The box's rows summed along, each pixel laid at its share, and the box
  // left clear for the next shape.
  void lay(const HardFillTarget& target, std::uint32_t premultiplied);

  int _left = 0;
  int _top = 0;
  int _w = 0;  // cells a row: the box's pixels and one past its right edge
  int _h = 0;
  std::vector<double> _cells;
};

}  // namespace quill::engine
