/*
 * Holds the glow palettes and a fixed-capacity pool of glow particles kept as parallel arrays,
 * where slots 0 to _count - 1 are alive. The makers for the single kinds randomise their arguments
 * and pass them to spawn(), the one place that checks and fills a slot. update() then ages, steers
 * and moves each particle by its kind and drops the ended ones. Drawing splits the pool by kind:
 * smoke goes to the dark pass, shards to the solid pass and the rest to the additive pass, all
 * faded by envelope().
 */
#include "components/game/lighting/glow_particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/lighting/glow_batch.h"

namespace quill::client {
namespace {

constexpr double kGlowTau = 2 * std::numbers::pi;

// The fade-in end and fade-out start of each kind, as shares of its life.
constexpr std::array<std::array<double, 2>, 8> kEnvelopes{{
    {0.08, 0.5},  // flame
    {0.05, 0.6},  // spark
    {0.15, 0.7},  // quill
    {0.15, 0.7},  // mote
    {0.15, 0.7},  // wisp
    {0.2, 0.4},   // smoke
    {0.15, 0.7},  // frost
    {0.0, 0.7},   // shard
}};

// std::clamp hands a NaN back unchanged, so the palette lookups test isfinite before they call
// this.
double glowClamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

// Four stops make three segments. For t = 0.5, s is 1.5 and i is 1, halfway between stops 1 and 2.
// The cap of 2 on i matters at t = 1, where s - i is 1 and the last stop is reached without
// reading past the array. A non-finite t counts as 0. The result is forced opaque because
// GlowColor carries the opacity separately.
std::uint32_t GlowPalette::at(double t) const {
  const double s = 3 * (std::isfinite(t) ? glowClamp01(t) : 0.0);
  const int i = std::clamp(static_cast<int>(std::floor(s)), 0, 2);
  return lerpArgb(stops[static_cast<std::size_t>(i)], stops[static_cast<std::size_t>(i) + 1], s - i) | 0xFF000000u;
}

GlowColor GlowPalette::colorAt(double t, double alpha) const {
  return GlowColor{at(t), std::isfinite(alpha) ? glowClamp01(alpha) : 0.0};
}

// The strength is applied before colorAt() clamps, so an alpha of 1.5 at strength 0.5 still gives
// 0.75.
GlowColor GlowPalette::coreAt(double t, double alpha) const {
  return colorAt(t, alpha * coreStrength);
}

GlowColor GlowPalette::coreColor(double alpha) const {
  return GlowColor{stops[0] | 0xFF000000u, std::isfinite(alpha) ? glowClamp01(alpha * coreStrength) : 0.0};
}

// Each palette lists its four gradient stops, the smoke colour and the core strength. A strength
// below 1 dims the cores alone: death at 0.45 turns a core alpha of 0.8 into 0.36, while its halos
// keep their full alpha.
const GlowPalette GlowPalette::physical{{0xFFFFF8EE, 0xFFE8DCC8, 0xFF968064, 0xFF4A3A2A}, 0xFF2A241C, 1.0};
const GlowPalette GlowPalette::blood{{0xFFFFB0BC, 0xFFE84A68, 0xFFB01438, 0xFF500816}, 0xFF2A0C14, 0.6};
const GlowPalette GlowPalette::fire{{0xFFFFF6D8, 0xFFFFC040, 0xFFFF6A14, 0xFFB01A08}, 0xFF2A1A16, 1.0};
const GlowPalette GlowPalette::ice{{0xFFF4FDFF, 0xFFB8F1FF, 0xFF50B4FF, 0xFF1E5CC8}, 0xFF1A2A40, 1.0};
const GlowPalette GlowPalette::lightning{{0xFFFFFFFF, 0xFFFFF8C0, 0xFFFFDC50, 0xFFC08A10}, 0xFF2A2418, 1.0};
const GlowPalette GlowPalette::earth{{0xFFF2F8DC, 0xFFC8E86A, 0xFF7CB342, 0xFF3C6A1C}, 0xFF2E2A1A, 1.0};
const GlowPalette GlowPalette::death{{0xFFC088E8, 0xFF9A50D8, 0xFF7A1FB0, 0xFF2A0840}, 0xFF160A1E, 0.45};
const GlowPalette GlowPalette::manaAccent{{0xFFC0FFDC, 0xFF3CFF9A, 0xFF16C46C, 0xFF07602F}, 0xFF0A1E14, 0.5};
const GlowPalette GlowPalette::bloodAccent{{0xFFE8A0A8, 0xFFC83048, 0xFF800C28, 0xFF3A0410}, 0xFF200408, 0.6};

// Physical leaves the switch for the final return, which also catches a value outside the enum.
// With no default label, compiler switch warnings can point out an element added later.
const GlowPalette& GlowPalette::forElement(DamageElement element) {
  switch (element) {
    case DamageElement::blood:
      return blood;
    case DamageElement::fire:
      return fire;
    case DamageElement::ice:
      return ice;
    case DamageElement::lightning:
      return lightning;
    case DamageElement::earth:
      return earth;
    case DamageElement::death:
      return death;
    case DamageElement::physical:
      break;
  }
  return physical;
}

// The arrays get their full size here, and spawn() writes by index without growing them. The
// palette pointers start at a real palette, so no slot holds a null one.
GlowParticleField::GlowParticleField(std::size_t capacity)
    : _capacity(capacity),
      _x(capacity),
      _y(capacity),
      _vx(capacity),
      _vy(capacity),
      _age(capacity),
      _life(capacity),
      _size(capacity),
      _phase(capacity),
      _ax(capacity),
      _ay(capacity),
      _extra(capacity),
      _kind(capacity),
      _tint(capacity),
      _palette(capacity, &GlowPalette::fire) {}

// Drops the request silently when the pool is full or a number is unusable. Writing !(life > 0)
// also refuses NaN, and later divisions by the life rely on it being positive. The palette is kept
// by address, so it must outlive the particle.
void GlowParticleField::spawn(GlowKind kind, const GlowPalette& palette, double life, double x, double y, double size,
                              double vx, double vy, const GlowParticleExtra& extra) {
  if (_count >= _capacity || !(life > 0) || !std::isfinite(life) || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(vx) || !std::isfinite(vy) || !std::isfinite(size)) {
    return;
  }
  // The slot may still hold a removed particle's values, so every array is written.
  const std::size_t i = _count++;
  _kind[i] = static_cast<std::uint8_t>(kind);
  _palette[i] = &palette;
  _life[i] = life;
  _x[i] = x;
  _y[i] = y;
  _size[i] = size;
  _vx[i] = vx;
  _vy[i] = vy;
  _ax[i] = extra.ax;
  _ay[i] = extra.ay;
  _extra[i] = extra.extra;
  _tint[i] = extra.tint;
  _age[i] = 0;
  // A random phase keeps particles born together from swaying and twinkling in step.
  _phase[i] = u() * kGlowTau;
}

// Starts on a ring around (cx, cy), moving along the tangent; the sign of `spin` picks the
// direction. At angle 0 the mote begins to the right of the centre with velocity (0, swirl *
// spin). The centre and the pull are stored for update(), which draws the mote inwards. A negative
// angle asks for a random one.
void GlowParticleField::mote(const GlowPalette& p, double cx, double cy, double life, double radius, double pull,
                             double size, double swirl, double angle, double spin) {
  const double th = angle >= 0 ? angle : u() * kGlowTau;
  const double l = life * (0.7 + 0.6 * u());
  const double rho = radius * (0.9 + 0.2 * u());
  const double s = size * (0.7 + 0.6 * u());
  spawn(GlowKind::mote, p, l, cx + rho * std::cos(th), cy + rho * std::sin(th), s, -std::sin(th) * swirl * spin,
        std::cos(th) * swirl * spin, GlowParticleExtra{.ax = cx, .ay = cy, .extra = pull});
}

void GlowParticleField::flame(const GlowPalette& p, double x, double y, double life, double size, double rise,
                              double sway, double driftX) {
  // The random draws go into locals first because C++ leaves the evaluation order of call
  // arguments open; this fixes which draw feeds which value.
  const double l = life * (0.7 + 0.6 * u());
  const double px = x + jitter(2);
  const double py = y + jitter(1.5);
  const double s = size * (0.7 + 0.6 * u());
  const double vx = driftX + jitter(sway);
  const double vy = -rise * (0.7 + 0.6 * u());
  spawn(GlowKind::flame, p, l, px, py, s, vx, vy);
}

void GlowParticleField::smoke(const GlowPalette& p, double x, double y, double life, double size, double rise) {
  const double l = life * (0.7 + 0.6 * u());
  const double px = x + jitter(0.4 * size);
  const double py = y + jitter(0.3 * size);
  const double s = size * (0.7 + 0.6 * u());
  const double vx = jitter(8);
  const double vy = -rise * (0.6 + 0.8 * u());
  spawn(GlowKind::smoke, p, l, px, py, s, vx, vy);
}

// `lift` is taken off after the angle is applied, so it adds upward speed whatever the direction,
// y growing downwards. `gravity` travels in the extra slot, and a negative angle means a random
// one.
void GlowParticleField::spark(const GlowPalette& p, double x, double y, double speed, double life, double size,
                              double gravity, double angle, double lift) {
  const double th = angle >= 0 ? angle : u() * kGlowTau;
  const double l = life * (0.6 + 0.8 * u());
  const double s = size * (0.7 + 0.6 * u());
  const double v = speed * (0.45 + 0.75 * u());
  spawn(GlowKind::spark, p, l, x, y, s, v * std::cos(th), v * std::sin(th) - lift, GlowParticleExtra{.extra = gravity});
}

void GlowParticleField::quill(const GlowPalette& p, double x, double y, double life) {
  const double l = life * (0.6 + 0.8 * u());
  const double px = x + jitter(3);
  const double py = y + jitter(2);
  const double s = 0.9 * (0.7 + 0.6 * u());
  const double vx = jitter(5);
  const double vy = -(10 + 12 * u());
  spawn(GlowKind::quill, p, l, px, py, s, vx, vy);
}

void GlowParticleField::frost(const GlowPalette& p, double x, double y, double life, double radius) {
  const double l = life * (0.6 + 0.8 * u());
  const double s = radius * (0.7 + 0.6 * u());
  const double vx = jitter(1.5);
  const double vy = 1 + 2 * u();
  spawn(GlowKind::frost, p, l, x, y, s, vx, vy);
}

void GlowParticleField::wisp(const GlowPalette& p, double x, double y, double life, double size, double wander,
                             double velX, double velY) {
  const double l = life * (0.7 + 0.6 * u());
  const double px = x + jitter(1.5);
  const double py = y + jitter(1.5);
  const double s = size * (0.7 + 0.6 * u());
  const double vx = velX + jitter(wander);
  const double vy = velY + jitter(wander);
  spawn(GlowKind::wisp, p, l, px, py, s, vx, vy);
}

// Fills the gap with the last live particle, so removal is cheap but slot order is not kept. `i`
// must be a live slot. A new per-particle array needs a line here as well as in spawn().
void GlowParticleField::removeAt(std::size_t i) {
  const std::size_t last = --_count;
  if (i == last) return;
  _x[i] = _x[last];
  _y[i] = _y[last];
  _vx[i] = _vx[last];
  _vy[i] = _vy[last];
  _age[i] = _age[last];
  _life[i] = _life[last];
  _size[i] = _size[last];
  _phase[i] = _phase[last];
  _ax[i] = _ax[last];
  _ay[i] = _ay[last];
  _extra[i] = _extra[last];
  _kind[i] = _kind[last];
  _tint[i] = _tint[last];
  _palette[i] = _palette[last];
}

// Velocity is changed first and then moves the position. The drag factors are linear in dt and
// suit short steps: at dt = 0.016 a flame keeps about 95 % of its vx.
void GlowParticleField::update(double dt, const engine::Rect& view) {
  if (!std::isfinite(dt) || dt < 0) return;
  std::size_t i = 0;
  while (i < _count) {
    _age[i] += dt;
    const double a = _age[i];
    const double ph = _phase[i];
    double& vx = _vx[i];
    double& vy = _vy[i];
    switch (static_cast<GlowKind>(_kind[i])) {
      case GlowKind::flame:
        vy -= 55 * dt;
        vx = (vx + std::sin(9 * a + ph) * 30 * dt) * (1 - 3 * dt);
        break;
      case GlowKind::spark:
        vy += _extra[i] * dt;
        vx *= 1 - 2.2 * dt;
        vy *= 1 - 2.2 * dt;
        break;
      case GlowKind::quill:
        vy -= 8 * dt;
        vx += std::sin(4 * a + ph) * 12 * dt;
        break;
      case GlowKind::mote: {
        const double dx = _ax[i] - _x[i];
        const double dy = _ay[i] - _y[i];
        const double d = std::hypot(dx, dy);
        if (d < 2.5) {
          // A mote that reaches its centre is aged to its end, so the test below removes it in
          // this same step. This branch also keeps the division by d away from zero.
          _age[i] = _life[i];
        } else {
          vx += dx * _extra[i] * dt / d;
          vy += dy * _extra[i] * dt / d;
          vx *= 1 - 0.6 * dt;
          vy *= 1 - 0.6 * dt;
        }
        break;
      }
      case GlowKind::wisp:
        vx += std::sin(3.1 * a + ph) * 24 * dt;
        vy += std::cos(2.6 * a + ph) * 24 * dt;
        vx *= 1 - 1.5 * dt;
        vy *= 1 - 1.5 * dt;
        break;
      case GlowKind::smoke:
        vy -= 14 * dt;
        vx = (vx + std::sin(1.7 * a + ph) * 8 * dt) * (1 - 1.2 * dt);
        vy *= 1 - 1.2 * dt;
        break;
      case GlowKind::frost:
        vy += 4 * dt;
        break;
      case GlowKind::shard:
        vy += _extra[i] * dt;
        vx *= 1 - 0.8 * dt;
        if (vy > 0 && _y[i] + vy * dt >= _ay[i]) {
          // It lands on its floor line: a hard fall bounces, a soft one rests.
          _y[i] = _ay[i];
          // A fall at 100 rebounds at -38, comes back at about 38 and rebounds at about -14, then
          // lands below 30 and rests. Clearing the stored gravity keeps it on the floor line,
          // while its vx fades through drag.
          vy = vy > 30 ? -0.38 * vy : 0;
          vx *= 0.55;
          if (vy == 0) _extra[i] = 0;
        }
        break;
    }
    _x[i] += vx * dt;
    _y[i] += vy * dt;
    // Leaving the view by more than the margin ends a particle for good; it does not return if the
    // view moves back.
    const bool gone = _age[i] >= _life[i] || _x[i] < view.left - kCullMargin || _x[i] > view.right + kCullMargin ||
                      _y[i] < view.top - kCullMargin || _y[i] > view.bottom + kCullMargin;
    if (gone) {
      removeAt(i);  // the particle moved in is stepped next
    } else {
      ++i;
    }
  }
}

// Rises from 0 to 1, holds, then falls back to 0. A flame (0.08, 0.5) is at half strength at 4 %
// and again at 75 % of its life. A shard's fade-in end of 0 skips the first branch, so nothing
// divides by zero and it starts at full strength. The table is indexed by the kind's number, so
// its rows must follow the order of GlowKind.
double GlowParticleField::envelope(std::size_t slot) const {
  if (slot >= _count) return 0;
  const double p = _life[slot] > 0 ? glowClamp01(_age[slot] / _life[slot]) : 1.0;
  const auto& [f, g] = kEnvelopes[_kind[slot]];
  if (p < f) return p / f;
  if (p > g) return (1 - p) / (1 - g);
  return 1;
}

// Each particle gives a wide halo (palette place th, alpha ah, size factor kh) and a small core
// (tc, ac). Except for the quill kind, the halo sits further along the palette than the core.
void GlowParticleField::collectAdditive(GlowBatch& batch) const {
  for (std::size_t i = 0; i < _count; ++i) {
    const auto kind = static_cast<GlowKind>(_kind[i]);
    if (kind == GlowKind::smoke || kind == GlowKind::shard) continue;
    const double e = envelope(i);
    if (e <= 0.01) continue;
    const double p = glowClamp01(_age[i] / _life[i]);
    const GlowPalette& pal = *_palette[i];
    double th = 0, ah = 0, kh = 0, tc = 0, ac = 0;
    switch (kind) {
      case GlowKind::flame:
        th = std::min(0.85 * p + 0.5, 1.0), ah = 0.22 * e, kh = 2.6, tc = 0.85 * p + 0.15, ac = 0.8 * e;
        break;
      case GlowKind::spark:
        th = 0.6 * p + 0.4, ah = 0.18 * e, kh = 2.2, tc = 0.6 * p + 0.1, ac = 0.95 * e;
        break;
      case GlowKind::quill:
        th = 0.5 * p + 0.5, ah = 0.16 * e, kh = 2.4, tc = 0.5 * p + 0.5;
        ac = e * (0.6 + 0.4 * std::sin(9 * _age[i] + _phase[i]));
        break;
      case GlowKind::mote: {
        // Squaring the sine makes the bright moments brief: s = 0.5 gives w = 0.25 and a core at
        // 0.325 of the envelope. At w = 0 the halo vanishes, while the core keeps a tenth and
        // shifts along the palette.
        const double s = 0.5 + 0.5 * std::sin(6 * _age[i] + _phase[i]);
        const double w = s * s;
        const double v = 0.2 + 0.4 * (1 - w);
        th = v + 0.3, ah = 0.25 * e * w, kh = 3, tc = v, ac = e * (0.1 + 0.9 * w);
        break;
      }
      case GlowKind::wisp:
        th = 0.5 * p + 0.5, ah = 0.2 * e, kh = 3, tc = 0.5 * p + 0.2, ac = 0.8 * e;
        break;
      case GlowKind::frost: {
        const double q = 0.5 + 0.5 * std::sin(5 * _age[i] + _phase[i]);
        th = 0.6, ah = 0.14 * e, kh = 2.5, tc = 0.1 + 0.3 * q, ac = e * (0.3 + 0.7 * q);
        break;
      }
      default:
        break;
    }
    batch.push(pal.colorAt(th, ah), _x[i], _y[i], kh * _size[i]);
    batch.pushPixel(pal.coreAt(tc, ac), _x[i], _y[i]);
  }
}

// Smoke spreads from 0.7 to 2 times its size as it thins. At mid-life the envelope is about 0.83,
// which gives an alpha near 0.39 and 1.35 times the size.
void GlowParticleField::collectDark(GlowBatch& batch) const {
  for (std::size_t i = 0; i < _count; ++i) {
    if (static_cast<GlowKind>(_kind[i]) != GlowKind::smoke) continue;
    const double e = envelope(i);
    if (e <= 0.01) continue;
    const double p = glowClamp01(_age[i] / _life[i]);
    const GlowColor c{_palette[i]->smokeArgb | 0xFF000000u, glowClamp01(0.55 * e * (1 - 0.3 * p))};
    batch.push(c, _x[i], _y[i], _size[i] * (0.7 + 1.3 * p));
  }
}

void GlowParticleField::collectSolid(GlowBatch& batch) const {
  for (std::size_t i = 0; i < _count; ++i) {
    if (static_cast<GlowKind>(_kind[i]) != GlowKind::shard) continue;
    const double e = envelope(i);
    if (e <= 0.01) continue;
    // The flash works on a copy, so the stored tint stays intact. The white share falls from 0.65
    // at birth to 0.325 at 0.035 seconds and ends at 0.07.
    std::uint32_t argb = _tint[i];
    // A white flash at birth.
    if (_age[i] < 0.07) argb = lerpArgb(argb, 0xFFFFFFFFu, 0.65 * (1 - _age[i] / 0.07));
    batch.pushPixel(GlowColor{argb | 0xFF000000u, e}, _x[i], _y[i], _size[i]);
  }
}

}  // namespace quill::client
