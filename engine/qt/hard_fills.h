#pragma once
// Hard-edged fills in one solid colour laid straight into the pixels of an
// image: a pixel is filled when its centre lies inside the shape, as the
// raster painter fills a shape it does not smooth, and the colour is laid
// over it with the painter's own source-over formula. A fight's bursts and
// waves are dozens of large discs and rings a frame; the painter works
// each one's outline out through its general path machinery and hands a
// tall one to its thread pool, where these cost a pass over their rows.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <span>
#include <vector>

namespace quill::engine {

struct HardFillTarget {
  std::uint32_t* pixels = nullptr;  // the image's first row
  qsizetype stride = 0;             // pixels from one row to the next
  QRect clip;                       // the pixels that may change, within the image
};

// The pixels [from, to) of one row of a shape.
struct HardFillSpan {
  int row, from, to;
};

// The colour laid over `count` pixels from `px`, premultiplied, as the
// painter blends a solid brush.
void blendSolidSpan(std::uint32_t* px, int count, std::uint32_t premultiplied);
// The colour added to `count` pixels, each channel held at 255, as the
// painter adds a solid brush.
void addSolidSpan(std::uint32_t* px, int count, std::uint32_t premultiplied);

// A premultiplied picture laid over the pixels with its top-left corner on
// `at`, at `opacity`, as the painter lays a picture it need not resample:
// the opacity cut to 256ths and then to a byte, the picture's pixels taken
// to it, and each laid over what is there. With `part`, only that part of
// the picture, its top-left corner on `at`.
void blendImage(const HardFillTarget& target, QPoint at, const QImage& image, double opacity);
void blendImage(const HardFillTarget& target, QPoint at, const QImage& image, const QRect& part, double opacity);

// `count` pixels of a premultiplied picture's row laid over as many from
// `px` at full opacity, as blendImage lays each of its rows: for a caller
// that lays the same row again and again (a picture scaled up).
void blendImageRow(std::uint32_t* px, const std::uint32_t* from, int count);

// The pixels of `rect` (device pixels, whole) within the clip.
void fillRect(const HardFillTarget& target, const QRect& rect, std::uint32_t premultiplied);

// Whether a line from `a` to `b` (device pixels) may be stepped by
// `hairLine`: both ends finite, within the clip, and apart. The painter
// clips a line that leaves its area before stepping it, which moves where
// its steps fall, and draws a point for ends that meet.
bool hairLineFits(const HardFillTarget& target, QPointF a, QPointF b);

// A line of the painter's one-pixel pen with square ends, each pixel laid
// on once, as the painter steps it: the ends in 64ths of a pixel (cut
// towards zero), run on half a pixel past either end, one pixel a row or a
// column (whichever way the line is longer) where it crosses that row's or
// column's start in 16.16 fixed point. A wave's spokes and crests are
// dozens of short lines a frame, and the painter sets up each one at many
// times the cost of its few pixels.
void hairLine(const HardFillTarget& target, QPointF a, QPointF b, std::uint32_t premultiplied);

class HardFiller {
 public:
  // A polygon in device pixels, odd-even filled as the painter fills one.
  void polygon(const HardFillTarget& target, const QPointF* points, int count, std::uint32_t premultiplied);
  // `count` polygons of `each` points, one after another in `points`, filled
  // in turn as `polygon` fills each, with one set-up of the blend for all.
  void polygons(const HardFillTarget& target, const QPointF* points, int each, int count,
                std::uint32_t premultiplied);
  // Rectangles of device pixels within the clip, each laid on once.
  void rects(const HardFillTarget& target, std::span<const QRect> rects, std::uint32_t premultiplied);
  // An ellipse about `centre` with radii `rx` and `ry`; with an inner pair
  // above zero, the ring between the two (a thick outline of the ellipse).
  void ellipse(const HardFillTarget& target, QPointF centre, double rx, double ry, double innerRx, double innerRy,
               std::uint32_t premultiplied);

 private:
  // An edge in 16.16 fixed point: where it crosses its first row's
  // centre, and how far it moves a row.
  struct Edge {
    std::int64_t x;
    std::int64_t step;
    int firstRow, lastRow;
  };
  struct FixedPoint {
    std::int64_t x, y;
  };
  // The polygon's spans put after the first `used` of `_spans`; the count
  // of them all then.
  std::size_t gather(const HardFillTarget& target, const QPointF* points, int count, std::size_t used);
  std::vector<FixedPoint> _points;
  std::vector<Edge> _edges;
  std::vector<Edge> _active;
  // Scratch for putting many edges in order of their first rows.
  std::vector<int> _rowStarts;
  std::vector<Edge> _sorted;
  std::vector<HardFillSpan> _spans;
};

}  // namespace quill::engine
