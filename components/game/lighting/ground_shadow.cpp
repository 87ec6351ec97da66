#include "components/game/lighting/ground_shadow.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

int GroundShadow::rowsFor(double width) {
  return std::max(static_cast<int>(std::round(width / 5)), 2);
}

std::vector<int> GroundShadow::rowWidths(double width) {
  if (!std::isfinite(width) || width <= 0) return {};
  const int w = static_cast<int>(std::round(std::min(width, 4096.0)));
  const int n = rowsFor(w);
  if (n == 2) return {std::max(w - 2, 1), std::max(w, 1)};
  std::vector<int> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double c = (i + 0.5) / n * 2 - 1;
    const int h = static_cast<int>(std::round(std::sqrt(1 - c * c) * w / 2));
    int row = 2 * h + w % 2;
    if (row > w) row -= 2;
    rows[static_cast<std::size_t>(i)] = std::max(row, 1);
  }
  return rows;
}

void GroundShadow::paint(engine::Canvas& canvas, double opacity, double bottomY, double centreX, double width) {
  if (!(opacity > 0) || !(width > 0) || !std::isfinite(bottomY) || !std::isfinite(centreX)) return;
  engine::Paint p;
  p.isAntiAlias = false;
  p.color = engine::Color::black().withAlpha(std::clamp(opacity, 0.0, 1.0));
  const std::vector<int> rows = rowWidths(width);
  const auto n = static_cast<int>(rows.size());
  const double b = std::floor(bottomY);
  for (int i = 0; i < n; ++i) {
    const int wi = rows[static_cast<std::size_t>(i)];
    canvas.drawRect(engine::Rect::fromLTWH(std::floor(centreX - wi / 2.0), b - (n - 1 - i), wi, 1), p);
  }
}

}  // namespace quill::client
