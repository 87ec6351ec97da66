/*
 * Keeps a timed list of attackers' positions and turns them into arrows at the view's edge. note()
 * and update() share one clock that only update() advances, so entries age only while it is
 * called. render() reads the list and asks edgeArrowFor() for each place;
 * computeThreatZoomFactor() stands apart and works on offsets its caller supplies.
 */
#include "components/game/overlays/offscreen_threats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/rendering/canvas.h"

namespace quill::client {

void OffscreenThreatTracker::note(std::int64_t id, double x, double y) {
  for (auto& [key, threat] : _threats) {
    if (key == id) {
      threat = {x, y, _clock + kHoldSeconds};
      return;
    }
  }
  if (_threats.size() >= kMaxThreats) _threats.erase(_threats.begin());
  _threats.push_back({id, {x, y, _clock + kHoldSeconds}});
}

void OffscreenThreatTracker::forget(std::int64_t id) {
  std::erase_if(_threats, [&](const auto& t) { return t.first == id; });
}

void OffscreenThreatTracker::update(double dt) {
  if (std::isfinite(dt) && dt > 0) _clock += dt;
  if (_threats.empty()) return;
  // Noted at clock 10, a threat is dropped once the clock reaches 14.
  std::erase_if(_threats, [&](const auto& t) { return t.second.expiresAt <= _clock; });
}

void OffscreenThreatTracker::clear() {
  _threats.clear();
}

std::optional<EdgeArrow> edgeArrowFor(double dx, double dy, double halfHeight, double halfWidth, double margin) {
  if (!(halfWidth > 0) || !(halfHeight > 0)) return std::nullopt;
  if (std::abs(dx) <= halfWidth && std::abs(dy) <= halfHeight) return std::nullopt;
  const double innerW = std::max(halfWidth - margin, 0.0);
  const double innerH = std::max(halfHeight - margin, 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  const double sx = dx == 0 ? inf : innerW / std::abs(dx);
  const double sy = dy == 0 ? inf : innerH / std::abs(dy);
  // The smaller factor belongs to the side the ray meets first. With half sizes 400 by 300, margin
  // 20 and offset (800, 150) it is min(0.475, 1.87), so the arrow sits at (380, 71.25).
  const double s = std::min(sx, sy);
  return EdgeArrow{std::atan2(dy, dx), dx * s, dy * s};
}

namespace {

// An offset gets 16 to spare, and cap is the largest half extent counted on. With half 200 and
// offset 300, no cap gives 200 / 316 = 0.63, while a cap of 250 gives 0.8.
double axisFactor(double offset, double half, std::optional<double> cap) {
  const double need = std::abs(offset) + 16;
  if (need <= half) return 1;
  if (!cap) return half / need;
  if (half >= *cap - 0.000001) return 1;
  return half / std::min(need, *cap);
}

}  // namespace

double computeThreatZoomFactor(std::optional<double> capH, std::optional<double> capW,
                               const std::vector<engine::Vector2>& offsets, double halfHeight, double halfWidth) {
  if (!(halfWidth > 0) || !(halfHeight > 0)) return 1;
  double factor = 1;
  for (const engine::Vector2& o : offsets) {
    factor = std::min({factor, axisFactor(o.x, halfWidth, capW), axisFactor(o.y, halfHeight, capH)});
  }
  return std::clamp(factor, 0.5, 1.0);
}

// The arrow's tip is the origin and its body trails behind it, so render() turns it about the tip,
// and the tip lands on the edge point.
OffscreenThreatArrows::OffscreenThreatArrows(Sources sources)
    : engine::Component(kBeneathHudPriority), _s(std::move(sources)), _arrow{{0, 0}, {-22, -11}, {-15.4, 0}, {-22, 11}} {}

void OffscreenThreatArrows::render(engine::Canvas& canvas) {
  if (_s.tracker == nullptr || _s.tracker->threats().empty()) return;
  // Each source is tested before use, since calling an empty std::function throws.
  if (!_s.enabled || !_s.enabled() || !_s.viewRect || !_s.cameraCentre || !_s.zoom) return;
  const engine::Rect view = _s.viewRect();
  if (view.left >= view.right || view.top >= view.bottom) return;
  const double zoom = _s.zoom();
  const engine::Vector2 centre = _s.cameraCentre();
  const double halfW = (view.right - view.left) / 2;
  const double halfH = (view.bottom - view.top) / 2;
  engine::Paint fill;
  fill.color = engine::Color::fromArgb32(0xFFE5392B).withAlpha(0.5);
  engine::Paint outline;
  outline.color = engine::Color::fromArgb32(0xFF1A0705).withAlpha(0.5);
  outline.style = engine::PaintingStyle::stroke;
  outline.strokeWidth = 1.5;
  for (const auto& [id, t] : _s.tracker->threats()) {
    const auto arrow = edgeArrowFor((t.x - centre.x) * zoom, (t.y - centre.y) * zoom, halfH, halfW, 20);
    if (!arrow) continue;
    canvas.save();
    canvas.translate(view.left + halfW + arrow->x, view.top + halfH + arrow->y);
    canvas.rotate(arrow->angle);
    canvas.drawPolygon(_arrow, fill);
    canvas.drawPolygon(_arrow, outline);
    canvas.restore();
  }
}

}  // namespace quill::client
