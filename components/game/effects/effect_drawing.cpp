#include "components/game/effects/effect_drawing.h"

#include <algorithm>
#include <cmath>

namespace quill::client::fxdraw {

using engine::Color;
using engine::Paint;
using engine::Vector2;

namespace {

// Segments for an arc: enough that a 60 px arc shows no corners, few
// enough that a small one costs little.
int segmentsFor(double radius, double sweep) {
  const double length = std::abs(sweep) * std::max(0.0, radius);
  return std::clamp(static_cast<int>(std::ceil(length / 3)), 4, 48);
}

}  // namespace

Paint fill(std::uint32_t argb, double alpha) {
  // Hard-edged, as the world's pixel art is drawn: a smoothed disc or
  // stroke whose size changes every frame costs the painter hundreds of
  // microseconds, a hard one a few, and a fight shows dozens at once.
  Paint p;
  p.isAntiAlias = false;
  p.color = Color::fromArgb32(argb | 0xFF000000).withAlpha(std::clamp(alpha, 0.0, 1.0));
  return p;
}

Paint fillRgb(int r, int g, int b, double alpha) {
  const auto argb = 0xFF000000U | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
                    (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
  return fill(argb, alpha);
}

Paint stroke(std::uint32_t argb, double alpha, double width) {
  Paint p = fill(argb, alpha);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

Paint strokeRgb(int r, int g, int b, double alpha, double width) {
  Paint p = fillRgb(r, g, b, alpha);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

double byteAlpha(double bytes) {
  return std::clamp(std::round(bytes), 0.0, 255.0) / 255.0;
}

Paint fillTimes(std::uint32_t argb, double k) {
  const double own = static_cast<double>((argb >> 24) & 0xFF) / 255.0;
  return fill(argb, own * k);
}

void appendDiscRows(Vector2 c, double radius, Vector2 frame, std::vector<engine::Rect>& out) {
  if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
  const double r = std::min(radius, 4096.0);
  const double top = std::floor(c.y - r);
  const double bottom = std::ceil(c.y + r);
  const std::size_t first = out.size();
  for (double row = top; row <= bottom; ++row) {
    const double dy = row + 0.5 - c.y;
    if (std::abs(dy) > r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    const double left = std::ceil(c.x - half - 0.5) - frame.x;
    const double right = std::floor(c.x + half - 0.5) - frame.x;
    if (right < left) continue;
    // A row as wide as the one above it lengthens that one: the same pixels
    // in fewer rectangles.
    if (out.size() > first) {
      engine::Rect& above = out.back();
      const auto same = [](double a, double b) { return std::abs(a - b) < 1e-6; };
      if (same(above.left, left) && same(above.right, right + 1) && same(above.bottom, row - frame.y)) {
        above.bottom += 1;
        continue;
      }
    }
    out.push_back(engine::Rect::fromLTWH(left, row - frame.y, right - left + 1, 1));
  }
}

void strokeArc(engine::Canvas& canvas, Vector2 c, double radius, double start, double sweep, const Paint& paint,
               std::vector<Vector2>& scratch) {
  if (!(radius > 0)) return;
  const int n = segmentsFor(radius, sweep);
  scratch.clear();
  Vector2 last = c + Vector2(std::cos(start), std::sin(start)) * radius;
  for (int i = 1; i <= n; ++i) {
    const double a = start + sweep * i / n;
    const Vector2 next = c + Vector2(std::cos(a), std::sin(a)) * radius;
    scratch.push_back(last);
    scratch.push_back(next);
    last = next;
  }
  canvas.drawLines(scratch, paint);
}

void fillSector(engine::Canvas& canvas, Vector2 c, double radius, double start, double sweep, const Paint& paint,
                std::vector<Vector2>& scratch) {
  if (!(radius > 0)) return;
  const int n = segmentsFor(radius, sweep);
  scratch.clear();
  scratch.push_back(c);
  for (int i = 0; i <= n; ++i) {
    const double a = start + sweep * i / n;
    scratch.push_back(c + Vector2(std::cos(a), std::sin(a)) * radius);
  }
  canvas.drawPolygon(scratch, paint);
}

void drawOval(engine::Canvas& canvas, Vector2 c, double width, double height, const Paint& paint,
              std::vector<Vector2>& scratch) {
  const int n = std::clamp(static_cast<int>(std::ceil((width + height) * 1.2)), 12, 40);
  scratch.clear();
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / n;
    scratch.push_back(c + Vector2(std::cos(a) * width / 2, std::sin(a) * height / 2));
  }
  canvas.drawPolygon(scratch, paint);
}

void strokePolyline(engine::Canvas& canvas, const std::vector<Vector2>& points, std::size_t count, const Paint& paint,
                    std::vector<Vector2>& scratch) {
  count = std::min(count, points.size());
  if (count < 2) return;
  scratch.clear();
  for (std::size_t i = 1; i < count; ++i) {
    scratch.push_back(points[i - 1]);
    scratch.push_back(points[i]);
  }
  canvas.drawLines(scratch, paint);
}

}  // namespace quill::client::fxdraw
