/*
 * Turns an enhance level and a time value into the numbers a painter needs for the glow. The level
 * picks a tier, the tier a fixed style, and that style feeds the pulse, the glow colour and the
 * waves, which waveFrame converts one at a time into gradients. Sparkles and the full-set aura
 * start at level 16 and work from the level, the time and a rectangle. No state is kept, so frames
 * can be computed in any order.
 */
#include "sim/progression/weapon_upgrade_glow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill::sim {
namespace {

constexpr double kPi = std::numbers::pi;

// fmod keeps the sign of its first argument; the correction wraps a hue of -10 to 350 instead of
// leaving it negative.
double positiveMod(double x, double m) {
  const double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

// Using floor keeps the result in 0..1 for negative input too: -0.25 gives 0.75. The sine hash in
// sparkles needs that.
double frac(double x) { return x - std::floor(x); }

EnhanceWave wave(double hue, double sat, double alpha, double half, double speed, double angle, double phase,
                 bool cycles = false) {
  return EnhanceWave{hue, sat, alpha, half, speed, angle, phase, cycles};
}

// The values follow the field order of EnhanceVfxStyle: tier, hue, saturation, pulse base,
// amplitude and speed, hue wobble, waves. Reordering those fields would silently change the looks.
EnhanceVfxStyle makeStyle(EnhanceVfxTier tier) {
  const double q = kPi / 4;
  switch (tier) {
    case EnhanceVfxTier::shimmer: return {tier, 48, 0.08, 0.06, 0.08, 2.0, 0, {wave(48, 0.06, 0.3, 0.16, 1, q, 0)}};
    case EnhanceVfxTier::crimson: return {tier, 352, 0.6, 0.14, 0.12, 0.5, 0, {wave(352, 0.55, 0.4, 0.22, 1, q, 0)}};
    case EnhanceVfxTier::azure: return {tier, 208, 0.55, 0.2, 0.14, 0.5, 0, {wave(208, 0.5, 0.46, 0.26, 1, q, 0)}};
    case EnhanceVfxTier::bursts:
      return {tier, 272, 0.5, 0.26, 0.16, 1.0, 0,
              {wave(272, 0.45, 0.5, 0.28, 1, q, 0), wave(272, 0.1, 0.28, 0.1, 1, q, 0.35)}};
    case EnhanceVfxTier::aura: return {tier, 42, 0.45, 0.32, 0.18, 1.0, 0, {wave(42, 0.4, 0.54, 0.34, 1, q, 0)}};
    case EnhanceVfxTier::gloss:
      return {tier, 186, 0.38, 0.4, 0.2, 1.0, 0,
              {wave(186, 0.34, 0.58, 0.36, 1, q, 0), wave(186, 0.04, 0.4, 0.12, 1, -q, 0.5)}};
    case EnhanceVfxTier::flash:
      return {tier, 322, 0.3, 0.46, 0.22, 2.0, 0,
              {wave(322, 0.26, 0.62, 0.38, 1, q, 0), wave(322, 0.03, 0.55, 0.14, 2, -q, 0.25)}};
    case EnhanceVfxTier::radiance:
      // The one style whose base hue wobbles, and whose second wave runs through the whole colour
      // circle.
      return {tier, 60, 0.06, 0.5, 0.3, 1.5, 30,
              {wave(60, 0.04, 0.5, 0.3, 1, q, 0), wave(0, 0.45, 0.55, 0.34, 1.5, -q, 0.33, true),
               wave(60, 0.04, 0.5, 0.38, 0.5, 0, 0.66)}};
    case EnhanceVfxTier::none: break;
  }
  return {};
}

}  // namespace

GlowColor EnhanceWave::color(double intensityValue, double t) const {
  double h = hue;
  // A full turn of the hue takes 4 pi of t.
  if (hueCycles) h += t * 90.0 / kPi;
  return GlowColor{positiveMod(h, 360.0), saturation, std::clamp(alpha * intensityValue, 0.0, 1.0)};
}

// Level 9 has a tier to itself, and levels above 13 all share radiance.
EnhanceVfxTier WeaponUpgradeGlow::tierOf(std::int64_t level) noexcept {
  if (level <= 0) return EnhanceVfxTier::none;
  if (level <= 2) return EnhanceVfxTier::shimmer;
  if (level <= 4) return EnhanceVfxTier::crimson;
  if (level <= 6) return EnhanceVfxTier::azure;
  if (level <= 8) return EnhanceVfxTier::bursts;
  if (level == 9) return EnhanceVfxTier::aura;
  if (level <= 11) return EnhanceVfxTier::gloss;
  if (level <= 13) return EnhanceVfxTier::flash;
  return EnhanceVfxTier::radiance;
}

std::optional<EnhanceVfxStyle> WeaponUpgradeGlow::styleOf(std::int64_t level) {
  const EnhanceVfxTier tier = tierOf(level);
  if (tier == EnhanceVfxTier::none) return std::nullopt;
  return makeStyle(tier);
}

// Rises from 0.5 at level 1 to 0.85 at level 13, restarts at 0.7 at level 14 and reaches 1.0 at
// level 20, where it stays.
double WeaponUpgradeGlow::intensity(std::int64_t level) noexcept {
  if (level < 1) return 0;
  if (level <= 13) return 0.5 + static_cast<double>(level - 1) * 0.35 / 12.0;
  return 0.7 + 0.3 * std::clamp(static_cast<double>(level - 14) / 6.0, 0.0, 1.0);
}

double WeaponUpgradeGlow::pulseAlpha(std::int64_t level, double t) {
  const auto style = styleOf(level);
  if (!style) return 0;
  // The sine is mapped to 0..1, so the pulse runs from the base to base plus amplitude: 0.5 to 0.8
  // for radiance, before intensity scales it.
  const double pulse = style->pulseBase + style->pulseAmplitude * (std::sin(t * style->pulseSpeed) * 0.5 + 0.5);
  return std::clamp(pulse * intensity(level), 0.0, 1.0);
}

double WeaponUpgradeGlow::tintAlpha(double x) noexcept { return std::clamp(x, 0.0, 1.0); }

GlowColor WeaponUpgradeGlow::glowColor(std::int64_t level, double t) {
  const auto style = styleOf(level);
  if (!style) return {};
  return GlowColor{positiveMod(style->hue + std::sin(t * 0.5) * style->hueWobble, 360.0), style->saturation, 1.0};
}

// Level 16 gives 2 sparkles and level 20 gives 6.
std::int64_t WeaponUpgradeGlow::sparkleCount(std::int64_t level) noexcept { return level >= 16 ? level - 14 : 0; }

std::optional<WaveFrame> WeaponUpgradeGlow::waveFrame(const EnhanceWave& w, double intensityValue, double t) {
  const GlowColor c = w.color(intensityValue, t);
  if (c.alpha < 0.01) return std::nullopt;
  // Progress of the sweep in 0..1; one pass takes 4 pi / speed of t, and the phase then offsets
  // waves against each other.
  const double s = positiveMod(t * w.speed / 2.0, 2.0 * kPi) / (2.0 * kPi);
  const double p = positiveMod(s + w.phase, 1.0);
  // Dividing by this sum shortens slanted lines: at 45 degrees the line runs from (-0.5, -0.5) to
  // (0.5, 0.5), at angle 0 from (-1, 0) to (1, 0).
  const double h = std::fabs(std::cos(w.angle)) + std::fabs(std::sin(w.angle));
  WaveFrame f;
  f.fromX = -std::cos(w.angle) / h;
  f.fromY = -std::sin(w.angle) / h;
  f.toX = std::cos(w.angle) / h;
  f.toY = std::sin(w.angle) / h;
  const double half = w.halfWidth;
  // The centre travels from -half to 1 + half, so the band is wholly outside the line when the
  // progress wraps and the jump back is not seen.
  const double m = -half + p * (2.0 * half + 1.0);
  const GlowColor clear{c.hue, c.saturation, 0};
  const GlowColor soft{c.hue, c.saturation, c.alpha * 0.4};
  // Stops beyond the line collapse onto its ends; their positions still never decrease.
  const auto at = [](double x) { return std::clamp(x, 0.0, 1.0); };
  f.stops = {{at(m - half), clear}, {at(m - 0.45 * half), soft}, {at(m), c}, {at(m + 0.45 * half), soft},
             {at(m + half), clear}};
  return f;
}

std::vector<GlowSquare> WeaponUpgradeGlow::sparkles(const GlowArea& area, std::int64_t level, double t,
                                                    double pixel) {
  std::vector<GlowSquare> out;
  const std::int64_t n = sparkleCount(level);
  // Written as a negation so that NaN is turned away as well; the grid steps below divide by
  // pixel.
  if (!(pixel > 0)) return out;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto di = static_cast<double>(i);
    const double k = static_cast<double>(i % 3 + 2);
    // k gives blink rates of 2, 3 or 4, and the index offset staggers the starts. After 8 pi of t,
    // r has grown by 2k, so phase and cycle repeat and the pattern loops.
    const double r = t / (4.0 * kPi) * k + di * 0.37;
    const double phase = positiveMod(r, 1.0);
    const double cycle = positiveMod(std::floor(r), 2.0 * k);
    const double v = std::pow(std::sin(kPi * phase), 2.0);
    if (v < 0.05) continue;
    // A hash of index and blink number: the spot holds still during a blink and changes only
    // between blinks, when the brightness is zero. The offset of 97 gives the row its own value.
    const double fx = frac(std::sin(di * 12.9898 + cycle * 78.233) * 43758.5453);
    const double fy = frac(std::sin((di + 97.0) * 12.9898 + cycle * 78.233) * 43758.5453);
    const double w = std::max(0.0, area.width - pixel), h = std::max(0.0, area.height - pixel);
    // Snaps to cells counted from coordinate 0, not from the area's edge: with pixel 4, 32 falls
    // in column 8, whose centre is 34.
    const double column = std::floor((area.left + pixel / 2 + w * fx) / pixel);
    const double row = std::floor((area.top + pixel / 2 + h * fy) / pixel);
    const double cx = column * pixel + pixel / 2, cy = row * pixel + pixel / 2;
    out.push_back({cx, cy, pixel, static_cast<int>(std::lround(v * 255.0))});
    // Near its peak the square grows into a plus; the arms fade in from alpha 0 at 0.6 to 163 at
    // full brightness, and can reach one pixel past the area.
    if (v > 0.6) {
      const int a = static_cast<int>(std::lround((v - 0.6) * 255.0 * 1.6));
      out.push_back({cx - pixel, cy, pixel, a});
      out.push_back({cx + pixel, cy, pixel, a});
      out.push_back({cx, cy - pixel, pixel, a});
      out.push_back({cx, cy + pixel, pixel, a});
    }
  }
  return out;
}

std::optional<FullSetAura> WeaponUpgradeGlow::fullSetAura(const GlowArea& rect, std::int64_t level, double t) {
  if (level <= 15) return std::nullopt;
  FullSetAura aura;
  aura.glow = glowColor(level, t);
  const double cx = rect.left + rect.width / 2, w = rect.width, h = rect.height;
  const double rx = 0.42 * w, ry = 0.14 * w, baseY = rect.top + 0.72 * h, pixel = w / 16.0;
  // Levels 16 and 17 get motes only, 18 and 19 one ring, 20 both.
  const int rings = level >= 20 ? 2 : (level >= 18 ? 1 : 0);
  for (int i = 0; i < rings; ++i) {
    const double di = i;
    // The second ring sits 0.12 of the height higher and turns twice as fast.
    aura.rings.push_back({cx, baseY - di * h * 0.12, rx, ry, 0.9 * pixel, (di * 0.5 + 0.5) * t + di * 2.1});
  }
  for (int i = 0; i < 6; ++i) {
    const double di = i;
    const double a = di * 2.0 * kPi / 6.0 + t * 0.5;
    AuraMote mote;
    mote.centerX = cx + std::cos(a) * rx;
    mote.centerY = baseY + std::sin(a) * ry - std::sin(di + t) * pixel * 1.5;
    mote.size = pixel;
    // Alpha runs from 0.45 to 0.9 and peaks where the sine puts the mote lowest on its ellipse,
    // which makes that side look nearer.
    mote.color = GlowColor{aura.glow.hue, aura.glow.saturation / 2.0, (std::sin(a) * 0.5 + 0.5) * 0.45 + 0.45};
    aura.motes.push_back(mote);
  }
  return aura;
}

}  // namespace quill::sim
