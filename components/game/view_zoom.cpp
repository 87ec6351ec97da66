/*
 * Zoom and view arithmetic for the game world. The animator turns a wanted zoom into a smoothed
 * current one, and the free functions size the world window, trim the visible rectangle, pace the
 * walk animation and test boxes against the view. They keep no state; only the animator carries
 * values from one update to the next.
 */
#include "components/game/view_zoom.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

// Zooming out starts at once, while the return to 1 waits until the wish has stayed at 1 for
// kHoldSeconds. A wish that rises from 0.6 to 0.8 leaves the target at 0.6.
void ThreatZoomAnimator::update(double dt, double wanted) {
  if (wanted >= 1) {
    holdTimer += std::max(dt, 0.0);
    if (holdTimer >= kHoldSeconds) target = 1;
  } else {
    holdTimer = 0;
    target = std::min(target, wanted);
  }
  if (!(dt > 0) || (current == target && velocity == 0)) return;
  // A critically damped spring: k approximates exp(-x), so long frames stay stable.
  const double omega = 2 / kSmoothSeconds;
  const double x = omega * dt;
  const double k = 1 / (1 + x + 0.48 * x * x + 0.235 * x * x * x);
  const double change = current - target;
  const double temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * k;
  double out = target + (change + temp) * k;
  // Never past the target, and onto it once close.
  if ((change > 0) != (out - target > 0) || std::abs(out - target) < 0.0005) {
    out = target;
    velocity = 0;
  }
  current = out;
}

double visionScale(bool online, double percent) {
  if (!online) return 1;
  // 100 percent gives 1 and 200 gives 0.5; the floor of 1.8 holds 50 percent at about 1.67.
  return 3 / std::max(percent * 3 / 100, 1.8);
}

engine::Rect resolveGameWorldWindow(engine::Vector2 viewport, bool online, double vision, double zoom) {
  const engine::Rect whole = engine::Rect::fromLTWH(0, 0, viewport.x, viewport.y);
  if (!online || viewport.x <= 0 || viewport.y <= 0 || !(zoom > 0)) return whole;
  // With vision 1 and zoom 2 the side is 384, so an 800x300 viewport gets a 384x300 window at left
  // 208.
  const double side = vision * 12 * 16 * zoom;
  const double w = viewport.x <= side ? viewport.x : std::floor(side);
  const double h = viewport.y <= side ? viewport.y : std::floor(side);
  const double left = std::round((viewport.x - w) / 2);
  const double top = std::round((viewport.y - h) / 2);
  return engine::Rect::fromLTWH(left, top, w, h);
}

engine::Rect capVisibleWorldRect(const engine::Rect& rect, std::optional<engine::Vector2> size, double zoom) {
  if (!size || !(zoom > 0)) return rect;
  const double rw = rect.right - rect.left;
  const double rh = rect.bottom - rect.top;
  const double w = std::min(rw, size->x / zoom);
  const double h = std::min(rh, size->y / zoom);
  // An uncut rectangle goes back untouched, without rounding from a rebuild about its centre.
  if (w == rw && h == rh) return rect;
  const double cx = (rect.left + rect.right) / 2;
  const double cy = (rect.top + rect.bottom) / 2;
  return engine::Rect::fromLTWH(cx - w / 2, cy - h / 2, w, h);
}

double walkAnimSpeedFactor(double speed, double reference) {
  if (!(speed > 0) || !(reference > 0)) return 1;
  return std::clamp(speed / reference, 0.25, 4.0);
}

bool aabbOverlapsView(const engine::Rect& view, double x, double y, double width, double height) {
  // Strict comparisons: a box that only touches the edge is outside.
  return view.right > x && x + width > view.left && view.bottom > y && y + height > view.top;
}

}  // namespace quill::client
