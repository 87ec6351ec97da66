/*
 * Each effect first turns the clock, and for rage the bonus figures, into a few numbers, and
 * leaves early when nothing is due to show. Only then does it stroke its shapes, so the bodies of
 * the paint routines can take a positive strength for granted. Arcs and curves are broken into
 * short lines, gathered as pairs of end points and sent to the canvas in one call. The ring and
 * the crackle fold the clock into a repeating period with a short visible part, while the rage
 * aura runs on the clock without a break.
 */
#include "components/game/effects/unique_auras.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "components/game/character/held_weapon.h"
#include "components/game/effects/effect_drawing.h"
#include "components/game/effects/soft_fills.h"

namespace quill::client {

using engine::Vector2;
using namespace fxdraw;

namespace {

constexpr double kPi = std::numbers::pi;

double clamp01(double v) {
  // The finite test comes first because std::clamp would hand a NaN straight back. Infinity also
  // reads as 0 here, not as 1.
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// A clock that is not a number reads as its start.
double saneClock(double t) {
  return std::isfinite(t) ? t : 0.0;
}

// The easing curve through (0, 0), (x1, y1), (x2, y2), (1, 1): x(u) is
// solved for u by bisection, then y(u) is the eased value.
double cubicBezierEase(double x, double x1, double y1, double x2, double y2) {
  // Bisection needs x(u) to rise steadily, which holds while x1 and x2 lie within 0 to 1. Forty
  // halvings leave an interval of about 1e-12, so the ends come out very close to 0 and 1 but not
  // exactly on them.
  x = clamp01(x);
  const auto bez = [](double u, double p1, double p2) {
    const double v = 1 - u;
    return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
  };
  double lo = 0;
  double hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    if (bez(mid, x1, x2) < x) lo = mid;
    else hi = mid;
  }
  return bez((lo + hi) / 2, y1, y2);
}

Vector2 at(double x, double y) {
  return Vector2(static_cast<float>(x), static_cast<float>(y));
}

// An open arc on the ellipse about `c`, stroked as short lines.
void strokeEllipseArc(engine::Canvas& canvas, Vector2 c, double rx, double ry, double start, double sweep,
                      const engine::Paint& paint, std::vector<Vector2>& ends) {
  // Written as a negated test so that a NaN radius is turned away along with zero and negative
  // ones.
  if (!(rx > 0) || !(ry > 0)) return;
  // About one line for every two pixels of arc, measured on the longer radius and held to 4 to 32.
  // The armour ring at its smallest has radius 10.71 and sweep 0.82 pi, an arc of some 27.6
  // pixels, which gives 14 lines.
  const int n = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) * std::max(rx, ry) / 2)), 4, 32);
  ends.clear();
  Vector2 last = c + at(rx * std::cos(start), ry * std::sin(start));
  for (int i = 1; i <= n; ++i) {
    const double a = start + sweep * i / n;
    const Vector2 next = c + at(rx * std::cos(a), ry * std::sin(a));
    // Every two entries make one separate line, so each inner point is stored twice: as the end of
    // one line and the start of the next.
    ends.push_back(last);
    ends.push_back(next);
    last = next;
  }
  canvas.drawLines(ends, paint);
}

// A cubic curve from p0 with controls p1, p2 to p3, stroked as short lines.
void strokeCubic(engine::Canvas& canvas, Vector2 p0, Vector2 p1, Vector2 p2, Vector2 p3, const engine::Paint& paint,
                 std::vector<Vector2>& ends) {
  constexpr int kSegments = 8;
  ends.clear();
  Vector2 last = p0;
  for (int i = 1; i <= kSegments; ++i) {
    const double u = static_cast<double>(i) / kSegments;
    const double v = 1 - u;
    // The four weights add up to 1 for any u, and at u = 1 only p3 is left, so the stroke ends on
    // its last point.
    const Vector2 next = p0 * static_cast<float>(v * v * v) + p1 * static_cast<float>(3 * v * v * u) +
                         p2 * static_cast<float>(3 * v * u * u) + p3 * static_cast<float>(u * u * u);
    ends.push_back(last);
    ends.push_back(next);
    last = next;
  }
  canvas.drawLines(ends, paint);
}

engine::Paint roundStroke(int r, int g, int b, double alpha, double width) {
  engine::Paint p = strokeRgb(r, g, b, alpha, width);
  return p;
}

}  // namespace

double easeOutCubicBezier(double x) {
  return cubicBezierEase(x, 0, 0, 0.58, 1);
}

double easeInOutCubicBezier(double x) {
  return cubicBezierEase(x, 0.42, 0, 0.58, 1);
}

// ---- The unique armour's ring.

std::optional<UniqueArmorAuraEffect::Ring> UniqueArmorAuraEffect::ringAt(double w, double h, double t) {
  t = saneClock(t);
  // Using floor keeps the phase within the period for negative clocks too: -1 gives 4. A clock of
  // 12.3 gives 2.3, which is past the shown part, so there is no ring.
  const double p = t - kPeriodSeconds * std::floor(t / kPeriodSeconds);
  if (p > kShownSeconds) return std::nullopt;
  const double e = easeInOutCubicBezier(clamp01(p / kShownSeconds));
  // The ring starts 1.92 pixels above the bottom of the box and climbs to 0.48 of its height. For
  // a body 16 high the centre goes from y = 14.08 to y = 7.68, while the half width grows from
  // about 10.7 to 11.5.
  const double feet = h - 1.92;
  const double k = (1.08 + 0.08 * e) * 9.92;
  // Alpha falls from 245 to 55 over the climb, so the ring is still faintly visible when its time
  // runs out.
  return Ring{.centre = at(w / 2, feet + (0.48 * h - feet) * e),
              .alpha = static_cast<int>(std::lround((1 - e) * 190 + 55)),
              .halfWidth = k,
              .halfHeight = 0.38 * k};
}

void UniqueArmorAuraEffect::paint(engine::Canvas& canvas, double w, double h, double t) {
  const std::optional<Ring> ring = ringAt(w, h, t);
  if (!ring) return;
  std::vector<Vector2> scratch;
  drawOval(canvas, ring->centre, 2 * ring->halfWidth, 2 * ring->halfHeight,
           fillRgb(138, 79, 178, byteAlpha(0.28 * ring->alpha)), scratch);
  const engine::Paint arc = roundStroke(191, 142, 255, byteAlpha(ring->alpha), 0.85);
  // Two arcs start half a turn apart, the second 1.5 pixels further in. Each spans 0.82 of a half
  // turn, which leaves gaps between them. The spin follows the whole clock and not the phase, so
  // successive rings start at different angles.
  for (int i = 0; i < 2; ++i) {
    strokeEllipseArc(canvas, ring->centre, ring->halfWidth - 1.5 * i, ring->halfHeight - 1.5 * i,
                     kPi * i + 5.5 * saneClock(t), 0.82 * kPi, arc, scratch);
  }
}

// ---- The rage aura.

double RageAuraEffect::intensity(double maximumBonus, double currentBonus) {
  // Both tests are negated to catch NaN, and they keep the division below away from a zero
  // maximum. A bonus of 30 out of 40 gives 0.75; one above the maximum gives 1.
  if (!(currentBonus > 0) || !(maximumBonus > 0)) return 0;
  return clamp01(currentBonus / maximumBonus);
}

double RageAuraEffect::radiusFor(double maximumBonus, double currentBonus) {
  const double i = intensity(maximumBonus, currentBonus);
  // The radius does not grow from nothing: the slightest rage already gives about 6.08 pixels, and
  // full rage 14.88.
  return i > 0 ? (0.38 + 0.55 * i) * 16 : 0.0;
}

int RageAuraEffect::tongueCount(double i) {
  // From 3 to 5 tongues. Halves round up, so the fourth appears at intensity 0.25 and the fifth at
  // 0.75.
  return static_cast<int>(std::lround(2 * clamp01(i))) + 3;
}

int RageAuraEffect::sparkCount(double i) {
  // From 3 to 7 sparks; intensity 0.5 gives 5. Like the tongues, the count is 3 even at intensity
  // 0, so the painter has to leave before asking for it.
  return static_cast<int>(std::lround(4 * clamp01(i))) + 3;
}

void RageAuraEffect::paint(engine::Canvas& canvas, double w, double h, double maximumBonus, double t,
                           double currentBonus) {
  const double I = intensity(maximumBonus, currentBonus);
  if (!(I > 0)) return;
  t = saneClock(t);
  const double R = radiusFor(maximumBonus, currentBonus);
  const Vector2 C = at(w / 2, h - 2.56);
  // Only the width breathes, between 0.88 and 1 times its full size; the height depends on rage
  // alone.
  const double rx = (1.22 + 0.2 * I) * R * (0.94 + 0.06 * std::sin(1.7 * t));
  const double ry = (0.46 + 0.12 * I) * R;
  std::vector<Vector2> scratch;

  // The ground glow: a radial fall-off over the ellipse's box, its radius
  // the box's shorter half, so a disc of the ellipse's height.
  fillRadialSteps(canvas, C, ry,
                  {{0.08, 0xC51F18, 0.32 + 0.12 * I}, {0.56, 0xA51516, 0.14 + 0.1 * I}, {1.0, 0xA51516, 0.0}}, 4,
                  scratch);

  // Rim arcs, turning slowly.
  const engine::Paint rim = roundStroke(197, 42, 32, 0.24 + 0.18 * I, 1 + 0.65 * I);
  const Vector2 rimCentre = C + at(0, 0.12 * ry);
  // The inner arc turns at 0.32 radians a second against 0.24 for the outer one, so the two slowly
  // drift past each other.
  for (int i = 0; i < 2; ++i) {
    strokeEllipseArc(canvas, rimCentre, 0.74 * rx - 0.12 * R * i, 0.525 * ry - 0.12 * R * i,
                     (0.24 + 0.08 * i) * t + 1.35 * kPi * i, (0.72 + 0.2 * I) * kPi, rim, scratch);
  }

  // Fire tongues licking up from the ground.
  const int n = tongueCount(I);
  const engine::Paint tongue = roundStroke(225, 58, 41, 0.16 + 0.12 * I, 0.9 + 0.45 * I);
  for (int i = 0; i < n; ++i) {
    // Roots are spread evenly about the middle of the body: with four tongues they stand at
    // -0.375, -0.125, 0.125 and 0.375 of 1.1 times rx.
    const double x0 = ((i + 0.5) / n - 0.5) * 1.1 * rx + w / 2;
    const double L = (0.22 + 0.24 * I) * R * (0.85 + 0.15 * std::sin(i + t));
    // The sway moves only the upper control point and, by 0.55 of it, the tip, so the root stays
    // planted.
    const double b = std::sin(1.7 * i + 1.8 * t) * 0.1 * R;
    strokeCubic(canvas, at(x0, C.y + 0.15 * ry), at(x0 - 0.08 * R, C.y - 0.2 * L), at(x0 + b, C.y - 0.55 * L),
                at(x0 + 0.55 * b, C.y - L), tongue, scratch);
  }

  // Sparks climbing and fading, staggered by their index.
  const int m = sparkCount(I);
  for (int j = 0; j < m; ++j) {
    // The fraction of a steadily growing number is the spark's place in its climb. At t = 0 spark
    // 4 is at 0.92 and spark 5, at 1.15, has wrapped to 0.15. At full rage a climb takes 5
    // seconds.
    const double raw = 0.23 * j + (0.12 + 0.08 * I) * t;
    const double u = raw - std::floor(raw);
    const double x = std::cos(0.62 * kPi * j - 0.1 * kPi) * rx * (0.34 + 0.18 * u) + w / 2 + std::sin(2.1 * t + j) * 0.06 * R;
    const double y = C.y - 0.1 * ry - u * R * (0.38 + 0.24 * I);
    // Alpha runs down to nothing as u nears 1, which hides the jump back to the ground when the
    // fraction wraps.
    const double alpha = byteAlpha((1 - u) * (80 + 70 * I));
    if (alpha <= 0) continue;
    canvas.drawLine(at(x, y), at(x + 0.7 * std::sin(j + t), y - 1.5 - I), roundStroke(235, 76, 48, alpha, 0.8 + 0.35 * I));
  }
}

// ---- The unique weapon's crackle.

int UniqueWeaponCracklingEffect::alphaAt(double t) {
  t = saneClock(t);
  const double p = t - kPeriodSeconds * std::floor(t / kPeriodSeconds);
  if (p > kShownSeconds) return 0;
  const double e = easeOutCubicBezier(clamp01(p / kShownSeconds));
  // Rounding brings this to 0 slightly before the shown time is over, and callers take 0 as
  // nothing to draw.
  return static_cast<int>(std::clamp(std::lround((1 - e) * 125), 0L, 125L));
}

void UniqueWeaponCracklingEffect::paintInCell(engine::Canvas& canvas, const engine::Rect& cell, double t) {
  const int A = alphaAt(t);
  if (A <= 0) return;
  t = saneClock(t);
  // The same phase and easing as in alphaAt; the two must change together or the glow's growth
  // will part from its fading.
  const double p = t - kPeriodSeconds * std::floor(t / kPeriodSeconds);
  const double e = easeOutCubicBezier(clamp01(p / kShownSeconds));
  const Vector2 c = at(cell.left + cell.width() / 2, cell.top + cell.height() / 2);
  // The glow, its blur laid as three widening discs.
  const double radius = 5.2 + 1.5 * e;
  // The discs overlap, so the middle gets all three layers and the outer rim only the faintest.
  const double glow = byteAlpha(0.22 * A);
  canvas.drawCircle(c, radius * 1.35, fillRgb(255, 20, 35, glow * 0.35));
  canvas.drawCircle(c, radius, fillRgb(255, 20, 35, glow * 0.6));
  canvas.drawCircle(c, radius * 0.65, fillRgb(255, 20, 35, glow));
  const engine::Paint bolt = roundStroke(255, 45, 55, byteAlpha(A), 0.65);
  std::vector<Vector2> ends;
  for (int i = 0; i < 3; ++i) {
    // Three bolts a third of a turn apart, spinning at 18 radians a second, nearly three turns.
    // Each runs inward from radius 7.5 through 4 to 1.5, twisted one way and then the other to
    // give a jagged look.
    const double a = 2 * kPi * i / 3 + 18 * t;
    const Vector2 p0 = c + at(7.5 * std::cos(a), 7.5 * std::sin(a));
    const Vector2 p1 = c + at(4 * std::cos(a + 0.32), 4 * std::sin(a + 0.32));
    const Vector2 p2 = c + at(1.5 * std::cos(a - 0.18), 1.5 * std::sin(a - 0.18));
    ends.insert(ends.end(), {p0, p1, p1, p2});
  }
  canvas.drawLines(ends, bolt);
}

void UniqueWeaponCracklingEffect::paint(engine::Canvas& canvas, Vector2 origin, bool mirror, int frame,
                                        const sim::HeldWeaponPose& pose, double t) {
  // Leaves before the pose transform is set up, since the crackle is dark for most of each period.
  if (alphaAt(t) <= 0) return;
  HeldWeaponPainter::paintTransformed(canvas, origin, mirror, frame, pose,
                                      [t](engine::Canvas& c, const engine::Rect& cell) { paintInCell(c, cell, t); });
}

}  // namespace quill::client
