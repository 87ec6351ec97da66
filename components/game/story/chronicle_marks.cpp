#include "components/game/story/chronicle_marks.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "components/game/hud/status_glyphs.h"
#include "engine/rendering/paints.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Rect;
using engine::Vector2;

// Points in fractions of the mark's square, laid over its box.
class Square {
 public:
  explicit Square(const Rect& box)
      : _side(std::min(box.width(), box.height())),
        _left(box.left + (box.width() - _side) / 2),
        _top(box.top + (box.height() - _side) / 2) {}

  [[nodiscard]] Vector2 at(double u, double v) const { return {_left + u * _side, _top + v * _side}; }
  [[nodiscard]] std::vector<Vector2> shape(std::initializer_list<std::pair<double, double>> points) const {
    return shape(std::span<const std::pair<double, double>>(points.begin(), points.size()));
  }
  [[nodiscard]] std::vector<Vector2> shape(std::span<const std::pair<double, double>> points) const {
    std::vector<Vector2> out;
    out.reserve(points.size());
    for (const auto& [u, v] : points) out.push_back(at(u, v));
    return out;
  }
  // A line's width in pixels, never thinner than one, so that it shows at
  // the timeline's small sizes.
  [[nodiscard]] double width(double u) const { return std::max(1.0, u * _side); }

 private:
  double _side;
  double _left;
  double _top;
};

// The dark of the panel behind the marks, for the lines drawn on them.
constexpr std::uint32_t kInkArgb = 0xFF1E1713;

}  // namespace

void paintChronicleMark(Canvas& canvas, ChronicleMark mark, const Rect& box, std::uint32_t argb) {
  if (box.width() <= 0 || box.height() <= 0) return;
  const Square sq(box);
  switch (mark) {
    case ChronicleMark::book: {
      // An open book seen from above: two pages that dip to the spine, a
      // few lines of writing on each.
      canvas.drawPolygon(sq.shape({{0.04, 0.2}, {0.48, 0.3}, {0.48, 0.9}, {0.04, 0.8}}), engine::fillOf(argb));
      canvas.drawPolygon(sq.shape({{0.52, 0.3}, {0.96, 0.2}, {0.96, 0.8}, {0.52, 0.9}}), engine::fillOf(argb));
      for (const double v : {0.42, 0.56, 0.7}) {
        canvas.drawLine(sq.at(0.14, v - 0.02), sq.at(0.4, v + 0.04), engine::strokeOf(kInkArgb, sq.width(0.07)));
        canvas.drawLine(sq.at(0.6, v + 0.04), sq.at(0.86, v - 0.02), engine::strokeOf(kInkArgb, sq.width(0.07)));
      }
      return;
    }
    case ChronicleMark::flame:
      canvas.drawPolygon(sq.shape(kFlameOutline), engine::fillOf(argb));
      canvas.drawPolygon(sq.shape({{0.5, 0.5}, {0.62, 0.7}, {0.58, 0.86}, {0.5, 0.9}, {0.42, 0.86}, {0.38, 0.7}}),
                         engine::fillOf(kInkArgb));
      return;
    case ChronicleMark::chart:
      // A map folded in three, its middle panel set back, and a road across.
      canvas.drawPolygon(sq.shape({{0.04, 0.2}, {0.36, 0.1}, {0.36, 0.8}, {0.04, 0.9}}), engine::fillOf(argb));
      canvas.drawPolygon(sq.shape({{0.36, 0.1}, {0.64, 0.2}, {0.64, 0.9}, {0.36, 0.8}}), engine::fillOf(argb, 0.7));
      canvas.drawPolygon(sq.shape({{0.64, 0.2}, {0.96, 0.1}, {0.96, 0.8}, {0.64, 0.9}}), engine::fillOf(argb));
      canvas.drawLine(sq.at(0.12, 0.7), sq.at(0.36, 0.45), engine::strokeOf(kInkArgb, sq.width(0.07)));
      canvas.drawLine(sq.at(0.36, 0.45), sq.at(0.64, 0.6), engine::strokeOf(kInkArgb, sq.width(0.07)));
      canvas.drawLine(sq.at(0.64, 0.6), sq.at(0.86, 0.3), engine::strokeOf(kInkArgb, sq.width(0.07)));
      return;
  }
}

}  // namespace quill::client
