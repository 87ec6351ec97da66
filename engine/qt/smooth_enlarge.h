#pragma once
// A small picture smoothed up over a large part of an image and laid on with
// plus, source-over, destination-out or screen, pixel for pixel as the raster
// painter would (its 16.16 steps, its two-row blend in 256ths, then the
// blend along the row): the soft layers of the world (the darkness, the
// glows, the fog) are pictures of a few hundred pixels laid over the whole
// view every frame, and the painter's general path through fetch buffers
// and composition functions cost several of a frame's milliseconds for
// them.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <utility>
#include <vector>

#include "engine/qt/hard_fills.h"

namespace quill::engine {

class SmoothEnlarger {
 public:
  // Lays `src` (whole pixels of `image`) smoothed onto `dst`, which
  // `toDevice` maps onto the target's pixels, with `mode`. False, with
  // nothing drawn, where the painter would not take its simple enlarging
  // path or where this cannot match it: a transform that turns or flips, a
  // picture narrowed across, an edge of `dst` inside the clip off whole
  // pixels (the painter smooths such an edge), another blend or format.
  bool lay(const HardFillTarget& target, const QImage& image, const QRect& src, const QRectF& dst,
           const QTransform& toDevice, QPainter::CompositionMode mode);
  // The same, but only the pixels within `windows` (of the target's, each
  // cut to the clip) are laid, each exactly as the whole lay lays it: the
  // steps still start where the clip starts them. For a caller that keeps
  // the whole result and lays again only where its picture changed.
  bool layWithin(const HardFillTarget& target, const QImage& image, const QRect& src, const QRectF& dst,
                 const QTransform& toDevice, QPainter::CompositionMode mode, const std::vector<QRect>& windows);
  // The lay worked out as `lay` would start it, but nothing laid yet: the
  // rows from top() to bottom() are then laid one by one with layRow, in
  // any order, each as `lay` lays it. A canvas that lays several layers
  // over the same rows thus lays each row of all of them while it is in
  // the cache. False where `lay` would refuse. The picture is held (its
  // pixels shared) until the next start.
  bool start(const HardFillTarget& target, const QImage& image, const QRect& src, const QRectF& dst,
             const QTransform& toDevice, QPainter::CompositionMode mode);
  [[nodiscard]] int top() const { return _top; }
  [[nodiscard]] int bottom() const { return _bottom; }
  // Row `y` of the target (from top() up to bottom()), the columns from
  // `from` up to `to` only (each cut to the lay's own).
  void layRow(int y, int from, int to);
  void layRow(int y) { layRow(y, _left, _right); }
  // Lets go of the picture the last start held.
  void release() { _image = QImage(); }

 private:
  // Each run's first pixel, count, and the picture's columns it blends.
  struct Run {
    int from;
    int count;
    int offset;
    int samples;
  };
  std::vector<std::uint32_t> _rb;
  std::vector<std::uint32_t> _ag;
  std::vector<std::uint32_t> _row;
  std::vector<int> _index;
  std::vector<std::uint32_t> _weights;
  // Each row of the picture's first and last column holding anything.
  std::vector<std::pair<int, int>> _marks;
  std::vector<Run> _runs;
  // What the last start worked out.
  HardFillTarget _target{};
  QImage _image;
  QPainter::CompositionMode _mode = QPainter::CompositionMode_SourceOver;
  double _m12 = 0;
  double _m22 = 0;
  double _dy = 0;
  int _left = 0;
  int _right = 0;
  int _top = 0;
  int _bottom = 0;
  int _x1 = 0;
  int _x2 = 0;
  int _y1 = 0;
  int _y2 = 0;
};

}  // namespace quill::engine
