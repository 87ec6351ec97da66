/*
 * Keeps no flag of its own for being shown: every call asks the shared travel state, so the veil
 * comes and goes with it. Updates advance a phase that rendering turns into the ring's angle,
 * between the cover below and the label drawn last.
 */
#include "components/game/world/travel_veil.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "components/game/overlays/event_overlay_states.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::PaintingStyle;
using engine::Rect;
using engine::Vector2;

TravelVeil::TravelVeil(std::function<Rect()> viewRect) : _viewRect(std::move(viewRect)) {
  setPriority(kPriority);
}

bool TravelVeil::shown() const {
  return travelState().active();
}

const std::string& TravelVeil::text() const {
  return travelState().label();
}

void TravelVeil::update(double dt) {
  // Each travel's ring starts from the top.
  if (!shown()) {
    _turn = 0;
    return;
  }
  // A NaN let into the phase would stay there through every later sum until the travel ends.
  if (!std::isfinite(dt) || dt <= 0) return;
  // The phase is a fraction of a turn in [0, 1): a 3 s frame adds 2.5 turns and, from 0, leaves
  // 0.5.
  _turn = std::fmod(_turn + dt / kTurnSeconds, 1.0);
}

void TravelVeil::render(Canvas& canvas) {
  if (!shown() || !_viewRect) return;
  const Rect view = _viewRect();
  // Written as a negation so that NaN edges are turned away along with empty rectangles.
  if (!(view.right > view.left && view.bottom > view.top)) return;
  Paint cover;
  cover.color = Color::fromArgb32(kCoverArgb);
  canvas.drawRect(view, cover);
  const Vector2 centre((view.left + view.right) / 2, (view.top + view.bottom) / 2);
  // A gold arc of three quarters of a turn, turning.
  const double radius = (kRingBox - kRingStroke) / 2;
  // The centre sits 18 + 6 = 24 above the view's middle, which puts the label 12 below it.
  const Vector2 ring = centre - Vector2(0, kRingBox / 2 + 6);
  constexpr int kSegments = 27;
  std::vector<Vector2> ends;
  ends.reserve(2 * kSegments);
  const double start = 2 * std::numbers::pi * _turn;
  // Each pass adds both ends of one chord of 270 / 27 = 10 degrees.
  for (int i = 0; i < kSegments; ++i) {
    const double a = start + 1.5 * std::numbers::pi * i / kSegments;
    const double b = start + 1.5 * std::numbers::pi * (i + 1) / kSegments;
    ends.push_back(ring + Vector2(std::cos(a) * radius, std::sin(a) * radius));
    ends.push_back(ring + Vector2(std::cos(b) * radius, std::sin(b) * radius));
  }
  Paint arc;
  arc.color = Color::fromArgb32(kRingArgb);
  arc.style = PaintingStyle::stroke;
  arc.strokeWidth = kRingStroke;
  canvas.drawLines(ends, arc);
  // Set before painting, since centring needs the width of the current text.
  _label.set(text(), kTextArgb);
  _label.paint(canvas, Vector2(centre.x - _label.width() / 2, ring.y + kRingBox / 2 + kLabelGap));
}

}  // namespace quill::client
