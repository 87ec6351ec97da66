/*
 * Samples a colour and strength fall-off at evenly spaced radii and lays a flat disc for each step
 * that adds visibly, with fillRadialSteps asking radialAt for each target.
 */
#include "components/game/effects/soft_fills.h"

#include <algorithm>
#include <cmath>

#include "components/game/effects/effect_drawing.h"

namespace quill::client::fxdraw {

namespace {

int channel(std::uint32_t rgb, int shift) {
  return static_cast<int>((rgb >> shift) & 0xFF);
}

}  // namespace

RadialStop radialAt(const std::vector<RadialStop>& stops, double s) {
  if (stops.empty()) return {};
  if (s <= stops.front().at) return stops.front();
  // Needs the stops in ascending order of `at`. Two stops at one place make a hard edge: that
  // exact spot takes the first, anything just past it mixes from the second.
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const RadialStop& a = stops[i - 1];
    const RadialStop& b = stops[i];
    if (s > b.at) continue;
    const double k = b.at > a.at ? (s - a.at) / (b.at - a.at) : 1.0;
    const auto mix = [&](int shift) {
      return static_cast<std::uint32_t>(std::lround(channel(a.rgb, shift) + (channel(b.rgb, shift) - channel(a.rgb, shift)) * k));
    };
    return {s, (mix(16) << 16) | (mix(8) << 8) | mix(0), a.alpha + (b.alpha - a.alpha) * k};
  }
  return stops.back();
}

void fillRadialSteps(engine::Canvas& canvas, engine::Vector2 c, double radius, const std::vector<RadialStop>& stops,
                     int steps, std::vector<engine::Vector2>& scratch) {
  if (!(radius > 0) || !std::isfinite(radius) || steps < 1) return;
  // The strength reached by the discs so far. With 0.2 beneath and a target of 0.5 the next disc
  // gets 1 - 0.5 / 0.8 = 0.375, as 0.2 + 0.8 * 0.375 = 0.5. A target under `below` adds nothing,
  // since a disc cannot weaken what it covers.
  double below = 0;
  for (int k = steps; k >= 1; --k) {
    const double outer = static_cast<double>(k) / steps;
    const RadialStop here = radialAt(stops, outer - 0.5 / steps);
    const double target = std::clamp(here.alpha, 0.0, 1.0);
    // What this disc must add over the stack beneath to reach the target.
    const double alpha = target > below && below < 1 ? 1 - (1 - target) / (1 - below) : 0.0;
    below = std::max(below, target);
    if (alpha <= 0.004) continue;
    const engine::Paint paint = fill(0xFF000000u | here.rgb, alpha);
    const double r = radius * outer;
    if (r < 6) {
      canvas.drawCircle(c, r, paint);
    } else {
      drawOval(canvas, c, 2 * r, 2 * r, paint, scratch);
    }
  }
}

}  // namespace quill::client::fxdraw
