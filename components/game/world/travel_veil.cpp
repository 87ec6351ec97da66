#include "components/game/world/travel_veil.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/rendering/canvas.h"

namespace quill::client {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

TravelVeil::TravelVeil(std::function<Rect()> viewRect) : _viewRect(std::move(viewRect)) {
  setPriority(kPriority);
}

std::string TravelVeil::textFor(const std::string& floorName) {
  return floorName.empty() ? std::string("Traveling…") : "Traveling to " + floorName + "…";
}

void TravelVeil::show(const std::string& floorName) {
  _shown = true;
  _text = textFor(floorName);
  _turn = 0;
}

void TravelVeil::hide() {
  _shown = false;
}

void TravelVeil::update(double dt) {
  if (!_shown || !std::isfinite(dt) || dt <= 0) return;
  _turn = std::fmod(_turn + dt / kTurnSeconds, 1.0);
}

void TravelVeil::render(Canvas& canvas) {
  if (!_shown || !_viewRect) return;
  const Rect view = _viewRect();
  if (!(view.right > view.left && view.bottom > view.top)) return;
  Paint cover;
  cover.color = Color::fromArgb32(kCoverArgb);
  canvas.drawRect(view, cover);
  const Vector2 centre((view.left + view.right) / 2, (view.top + view.bottom) / 2);
  // A ring of twelve dots, the brightest one turning.
  constexpr int kDots = 12;
  constexpr double kRadius = 18;
  for (int i = 0; i < kDots; ++i) {
    const double a = 2 * std::numbers::pi * i / kDots;
    const double lag = std::fmod(_turn * kDots - i + kDots, kDots) / kDots;
    Paint dot;
    dot.color = Color::fromArgb32(kRingArgb).withAlpha(1 - 0.8 * lag);
    canvas.drawCircle(centre + Vector2(std::cos(a) * kRadius, std::sin(a) * kRadius) - Vector2(0, 20), 3, dot);
  }
  _label.set(_text, kTextArgb);
  _label.paint(canvas, Vector2(centre.x - _label.width() / 2, centre.y + 12));
}

}  // namespace quill::client
