/*
 * Works out an element's glow as a colour, a radius and a falloff of alpha, and paints it as a
 * stack of discs. paintGlow builds on the other three methods, so a change to the falloff changes
 * the painted rings too.
 */
#include "components/game/items/wand_infusion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

// Indexed by the element's enum value, so the order here must follow DamageElement.
constexpr std::array<std::uint32_t, 7> kGlow = {0xFFD32F45, 0xFFFF1744, 0xFFFF6A20, 0xFF7AD8FF,
                                                0xFFFFE066, 0xFFA8D060, 0xFFB0006A};

}  // namespace

std::uint32_t WandInfusion::glowColor(DamageElement element, double alpha) {
  const std::uint32_t rgb = kGlow[static_cast<std::size_t>(element)] & 0x00FFFFFF;
  // std::clamp would let a NaN through to the rounding, so a non-finite alpha becomes 0.
  const double a = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
  return (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) | rgb;
}

double WandInfusion::glowRadius(const engine::Rect& rect) {
  return std::min(rect.width(), rect.height()) * 0.92 * 0.5;
}

double WandInfusion::glowAlphaAt(double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  return f <= 0.5 ? 0.65 + (0.28 - 0.65) * (f / 0.5) : 0.28 * (1 - (f - 0.5) / 0.5);
}

void WandInfusion::paintGlow(engine::Canvas& canvas, const engine::Rect& rect, DamageElement element) {
  const double radius = glowRadius(rect);
  if (!(radius > 0) || !std::isfinite(radius)) return;
  const engine::Vector2 centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  engine::Paint paint;
  paint.isAntiAlias = true;
  // From the rim inwards: the stack inside ring k must compose to the
  // gradient's alpha at ring k's edge, so each ring adds only what the rings
  // beneath it lack.
  double below = 0;
  for (int k = kRings - 1; k >= 0; --k) {
    const double edge = static_cast<double>(k) / kRings;
    const double target = glowAlphaAt(edge + 0.5 / kRings);
    // Ring 9 is sampled at 0.95 and needs 0.028, all of which it adds. Ring 8 needs 0.084 and adds
    // 1 - 0.916 / 0.972, about 0.058. The test on below avoids a division by zero.
    const double add = below >= 1 ? 0 : std::clamp(1 - (1 - target) / (1 - below), 0.0, 1.0);
    below = 1 - (1 - below) * (1 - add);
    if (add <= 0) continue;
    paint.color = engine::Color::fromArgb32(glowColor(element, add));
    canvas.drawCircle(centre, radius * (static_cast<double>(k) + 1) / kRings, paint);
  }
}

}  // namespace quill::client
