/*
 * Works out how large the world is drawn, which part of the screen it fills and how the camera
 * eases out under threat. The animator and the shared factor keep state between calls; the layout,
 * zoom, window and frame functions depend on their arguments alone. Online, the zoom and the
 * vision scale share a floor of 1.8, so their product, and with it the window's side, stays the
 * same at each percent setting. Change both floors together.
 */
#include "components/game/map/view_zoom.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

void ThreatZoomAnimator::update(double dt, double wanted) {
  if (wanted >= 1) {
    holdTimer += std::max(dt, 0.0);
    // Until the hold has run out the old target stays, so a short gap between threats does not
    // start a zoom back in.
    if (holdTimer >= kHoldSeconds) target = 1;
  } else {
    holdTimer = 0;
    // A milder threat does not raise the target: at 0.6, a wanted 0.8 leaves it at 0.6 until the
    // hold has let it go to 1.
    target = std::min(target, wanted);
  }
  if (!(dt > 0) || (current == target && velocity == 0)) return;
  const double omega = 2 / kSmoothSeconds;
  const double x = omega * dt;
  // Approximates exp(-x) and falls towards 0 as x grows, so a long frame lands near the target
  // instead of swinging away from it.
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

GameWorldViewLayout GameWorldViewLayout::fromSize(engine::Vector2 size) {
  if (!(size.x > 0) || !(size.y > 0)) return GameWorldViewLayout{};
  const double sx = size.x / 1920;
  const double sy = size.y / 1080;
  const double c = std::min(sx, sy);
  // 2560 x 1080 gives c = 1: a 1920 x 1080 canvas with 320 pixels free on each side.
  if (c >= 1) {
    return GameWorldViewLayout{.canvasSize = engine::Vector2(1920 * c, 1080 * c),
                               .offset = engine::Vector2((size.x - 1920 * c) / 2, (size.y - 1080 * c) / 2),
                               .scale = c};
  }
  // 2560 x 720 comes here with c = 0.67 and takes the larger ratio, 1.33; 1280 x 720 takes 1.
  return GameWorldViewLayout{
      .canvasSize = size, .offset = engine::Vector2(0, 0), .scale = std::max(1.0, std::max(sx, sy))};
}

double resolveGameWorldZoom(engine::Vector2 viewport, bool online, std::optional<double> scale, double zoom) {
  if (online) zoom = std::max(zoom, 0.6 * 3);
  const double by = scale ? *scale : GameWorldViewLayout::fromSize(viewport).scale;
  return zoom * by;
}

void ThreatZoomFactor::set(double value) {
  if (value == _value) return;
  // Stored before anyone is told, so a listener that reads value() sees the new one.
  _value = value;
  // A copy: a listener may remove itself while told.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) {
    if (listener) listener();
  }
}

ThreatZoomFactor::ListenerId ThreatZoomFactor::addListener(std::function<void()> listener) {
  _listeners.emplace_back(_next, std::move(listener));
  return _next++;
}

void ThreatZoomFactor::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

ThreatZoomFactor& threatZoomFactor() {
  static ThreatZoomFactor factor;
  return factor;
}

double visionScale(bool online, double percent) {
  if (!online) return 1;
  return 3 / std::max(percent * 3 / 100, 1.8);
}

engine::Rect resolveGameWorldWindow(engine::Vector2 viewport, bool online, double vision, double zoom) {
  const engine::Rect whole = engine::Rect::fromLTWH(0, 0, viewport.x, viewport.y);
  if (!online || viewport.x <= 0 || viewport.y <= 0 || !(zoom > 0)) return whole;
  // At 100 percent and a layout scale of 1 this is 1 x 192 x 3 = 576; at 50 percent it is 3 / 1.8
  // x 192 x 1.8, again 576.
  const double side = vision * 12 * 16 * zoom;
  // A side from a product of scales lands a hair under a whole pixel
  // (714 / 576 x 576 is 713.9999...); the square must still fill it.
  const double w = viewport.x <= side ? viewport.x : std::floor(side + 1e-9);
  const double h = viewport.y <= side ? viewport.y : std::floor(side + 1e-9);
  const double left = std::round((viewport.x - w) / 2);
  const double top = std::round((viewport.y - h) / 2);
  return engine::Rect::fromLTWH(left, top, w, h);
}

WorldWindowFrame worldWindowFrame(engine::Vector2 viewport, const engine::Rect& window, double borderWidth) {
  WorldWindowFrame frame;
  // A window flush with the left and top edges counts as having no margins.
  const bool margins = window.left > 0 || window.top > 0;
  if (!margins || !(window.left < window.right && window.top < window.bottom)) return frame;
  const double w = viewport.x;
  const double h = viewport.y;
  // Full-width bands above and below, the side bands between them: four
  // rectangles that never overlap, so a translucent fill shades evenly.
  const auto add = [](std::vector<engine::Rect>& out, double l, double t, double r, double b) {
    // Drops empty bands, such as those above and below a window of full height.
    if (l < r && t < b) out.push_back(engine::Rect::fromLTRB(l, t, r, b));
  };
  add(frame.margins, 0, 0, w, window.top);
  add(frame.margins, 0, window.bottom, w, h);
  add(frame.margins, 0, window.top, window.left, window.bottom);
  add(frame.margins, window.right, window.top, w, window.bottom);
  const double b = std::max(0.0, borderWidth);
  const double l = std::max(0.0, window.left - b);
  const double t = std::max(0.0, window.top - b);
  const double r = std::min(w, window.right + b);
  const double bt = std::min(h, window.bottom + b);
  add(frame.border, l, t, r, window.top);
  add(frame.border, l, window.bottom, r, bt);
  add(frame.border, l, window.top, window.left, window.bottom);
  add(frame.border, window.right, window.top, r, window.bottom);
  return frame;
}

double walkAnimSpeedFactor(double speed, double reference) {
  // Negated tests, so that NaN also gives the plain pace.
  if (!(speed > 0) || !(reference > 0)) return 1;
  return std::clamp(speed / reference, 0.25, 4.0);
}

}  // namespace quill::client
