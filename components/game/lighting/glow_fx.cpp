/*
 * Drives the moving light of blasts, standing fields, projectile trails, channels and drain
 * sparkles on the enhanced lighting layer. Static factories look up the current layer, answer
 * empty or false without a usable one, and otherwise hand it a shared effect. An effect's `update`
 * advances its state and spawns into the context's particle field, except the sparkles, which move
 * points of their own; `collectAdditive` then turns that state into light sprites and
 * `collectDark` into a portal's shade. Positions, strength and liveness mostly come through
 * callables, so an effect can follow things it does not own. The drain helpers tie the sparkles of
 * a hit to the gain that follows, through a shared list of swarms in flight.
 */
#include "components/game/lighting/glow_fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_batch.h"

namespace quill::client {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kGlowPi = std::numbers::pi;
// The near-black heart of a portal, laid with the multiplying pass.
constexpr std::uint32_t kVoidArgb = 0xFF14031C;
// A frame that comes after a long stall owes no more than this many particles
// to one emitter.
constexpr double kMaxOwed = 64;

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
// The clamp lets callers pass raw time ratios, even negative ones: before its start a ramp rests
// at 0 and after its end at 1. A quarter of the way in it gives 0.0625 * 2.5, about 0.16.
double smoothstep(double x) {
  const double c = clamp01(x);
  return c * c * (3 - 2 * c);
}
// Fast at first, then settling: halfway through the input it has already covered 0.75 of the way.
double easeOut(double x) {
  const double c = clamp01(x);
  return 1 - (1 - c) * (1 - c);
}
// The cast comes before the clamp, so `v` must already fit an int; the callers here build it from
// a capped radius and a small scale.
int clampRound(double v, int lo, int hi) {
  return std::clamp(static_cast<int>(std::round(v)), lo, hi);
}

// Spawns one particle for every whole one owed at `rate` a second.
template <class Spawn>
void emit(double& carry, double rate, double dt, Spawn&& spawn) {
  // Written as negations so that a NaN rate or step also leaves here. `carry` keeps the fraction
  // between frames, which makes the rate hold at any frame rate: 26 a second at steps of 0.016
  // owes 0.416 a frame, so the first particle comes on the third frame (1.248) and 0.248 stays
  // owed.
  if (!(rate > 0) || !(dt > 0)) return;
  carry = std::min(carry + rate * dt, kMaxOwed);
  while (carry >= 1) {
    carry -= 1;
    spawn();
  }
}

engine::Vector2 around(engine::Vector2 c, double angle, double distance) {
  return {c.x + distance * std::cos(angle), c.y + distance * std::sin(angle)};
}

double uniformOf(std::mt19937& random) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

bool smokes(DamageElement e) {
  return e == DamageElement::fire || e == DamageElement::lightning;
}

// std::clamp hands a NaN back unchanged, because both of its comparisons are false, so the
// constructors pass their numbers through here before clamping them.
double sanitized(double v, double fallback) {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

double GlowFxContext::emitScale() const {
  const double base = detail == 3 ? 1.0 : detail == 2 ? 0.75 : detail == 1 ? 0.45 : 0.25;
  const double fill = field.capacity() > 0 ? static_cast<double>(field.count()) / field.capacity() : 1.0;
  return fill >= 0.7 ? base * (1 - fill) / 0.3 : base;
}

double GlowFxContext::u() {
  return uniformOf(random);
}

// Shade is optional: an effect without an override adds none to the multiplying pass. Here the
// portal forms of the blast and the field override it.
void GlowFx::collectDark(GlowBatch& /*batch*/, double /*t*/) const {}

// ---- Blast ----

BlastGlowFx::BlastGlowFx(engine::Vector2 centre, DamageElement element, double radius, std::optional<BlastShape> shape,
                         double collapseAt, double delay)
    : _centre(centre),
      _radius(std::clamp(sanitized(radius, 0.0), 0.0, 16.0 * 16)),
      _palette(&GlowPalette::forElement(element)),
      _shape(shape.value_or(element == DamageElement::death ? BlastShape::portal : BlastShape::burst)),
      _element(element),
      _collapseAt(std::clamp(sanitized(collapseAt, kDefaultCollapseAt), 0.0, 5.0)),
      _delay(std::clamp(sanitized(delay, 0.0), 0.0, 10.0)) {
  // The portal's life must outlast its closing. With a collapse at 1.0 s it starts to shut at
  // 0.92, is closed at 1.22 and ends at 1.32, so neither the shutting nor the closing flash (0.18
  // s) is cut off.
  switch (_shape) {
    case BlastShape::portal:
      _duration = _collapseAt + 0.32;
      break;
    case BlastShape::column:
      _duration = 0.9;
      break;
    case BlastShape::puff:
      _duration = 0.3;
      break;
    case BlastShape::burst:
    case BlastShape::implode:
      _duration = 0.75;
      break;
  }
  // A random phase, so that blasts born on the same frame do not flicker in step.
  _seed = uniformOf(_random) * kTau;
  // The lobes are drawn once and kept, 0.18 to 0.4 of the radius from the centre; drawing them
  // anew while collecting would make them jump from frame to frame.
  for (int i = 0; i < 4; ++i) {
    _lobeAngle[i] = uniformOf(_random) * kTau;
    _lobeDistance[i] = 0.18 + 0.22 * uniformOf(_random);
  }
}

// True tells the caller that the enhanced look has taken over this blast; false, that there is no
// layer or that it is off.
bool BlastGlowFx::spawnIfEnhanced(engine::Vector2 at, DamageElement element, double radius,
                                  std::optional<double> collapseAt, std::optional<BlastShape> shape, double delay) {
  EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
  if (layer == nullptr || !layer->isEnabled()) return false;
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return true;  // nothing to show, and no plain burst either
  layer->addGlowFx(
      std::make_shared<BlastGlowFx>(at, element, radius, shape, collapseAt.value_or(kDefaultCollapseAt), delay));
  return true;
}

double BlastGlowFx::progress() const {
  return _duration > 0 ? clamp01(_elapsed / _duration) : 1.0;
}

// How far the portal stands open, 0 to 1, as the product of an opening and a closing ramp. With a
// very early collapse the two overlap and it never opens fully: for a collapse at 0, the opening
// ramp is done at 0.15 s but the closing one leaves just 0.14.
double BlastGlowFx::portalOpen() const {
  if (_shape != BlastShape::portal) return 0;
  return smoothstep(_elapsed / 0.15) * (1 - smoothstep((_elapsed - (_collapseAt - 0.08)) / 0.3));
}

void BlastGlowFx::spawnInitial(GlowFxContext& c) {
  // Read once for the whole batch, so particles spawned early in it do not thin out the later ones
  // as the field fills.
  const double s = c.emitScale();
  const double R = _radius;
  GlowParticleField& f = c.field;
  const GlowPalette& p = *_palette;
  if (_shape == BlastShape::puff) {
    // The lower limit wins over the scale: even at scale 0 two sparks are asked for. The flame,
    // frost and cinder counts below work the same way.
    const int n = clampRound(4 * s, 2, 6);
    for (int i = 0; i < n; ++i) f.spark(p, _centre.x, _centre.y, 2 * R + 50, 0.3, 0.9, 120, -1, 20);
    return;
  }
  // Portals and implosions start without particles; a portal gets its own over time in `update`.
  if (_shape != BlastShape::burst && _shape != BlastShape::column) return;
  // Count and speed grow with the radius. For a radius of 32, `b` is 20.4 rounded to 20 and `w` is
  // 166.8, so a fire blast at scale 0.75 throws 15 sparks at speed 166.8.
  const int b = clampRound(0.45 * R + 6, 6, 40);
  const double w = 2.4 * R + 90;
  int count = b;
  // These defaults are what a physical blast uses; the cases below override just what differs, so
  // earth keeps the gravity of 320.
  double gravity = 320, speed = 0.7 * w;
  switch (_element) {
    case DamageElement::physical:
      break;
    case DamageElement::blood:
      gravity = 300, speed = 0.8 * w;
      break;
    case DamageElement::fire:
      gravity = 120, speed = w;
      break;
    case DamageElement::ice:
      gravity = 220, speed = 0.9 * w;
      break;
    case DamageElement::lightning:
      count = static_cast<int>(std::round(1.4 * b)), gravity = 30, speed = 1.5 * w;
      break;
    case DamageElement::earth:
      count = static_cast<int>(std::round(1.2 * b)), speed = 0.8 * w;
      break;
    case DamageElement::death:
      count = static_cast<int>(std::round(0.6 * b)), gravity = 20, speed = 0.6 * w;
      break;
  }
  // Unlike the other counts this one has no lower limit, so a full field gives no sparks at all.
  const int sparks = static_cast<int>(std::round(count * s));
  for (int i = 0; i < sparks; ++i)
    f.spark(p, _centre.x, _centre.y, speed, 0.004 * R + 0.5, 0.02 * R + 1, gravity, -1, 0.3 * speed);
  if (smokes(_element)) {
    const int n = clampRound(0.35 * R * s, 3, 18);
    for (int i = 0; i < n; ++i) {
      const engine::Vector2 at = around(_centre, c.u() * kTau, c.u() * 0.5 * R);
      f.flame(p, at.x, at.y, 0.55, 0.05 * R + 2, 0.6 * R + 30, 14);
    }
  }
  if (_element == DamageElement::ice) {
    const int n = clampRound(0.3 * R * s, 3, 14);
    for (int i = 0; i < n; ++i) {
      // Starts at 0.3 of the radius, which keeps the frost off the bright centre.
      const engine::Vector2 at = around(_centre, c.u() * kTau, (0.3 + 0.7 * c.u()) * R);
      f.frost(p, at.x, at.y, 0.9, 1.2);
    }
  }
  const int cinders = clampRound(0.2 * R * s, 2, 10);
  for (int i = 0; i < cinders; ++i) {
    const engine::Vector2 at = around(_centre, c.u() * kTau, c.u() * 0.6 * R);
    f.quill(p, at.x, at.y, 1.2);
  }
}

void BlastGlowFx::update(GlowFxContext& c, double dt) {
  // A bad step is dropped whole: a NaN added to `_elapsed` would stay there and spoil all later
  // ramps.
  if (!std::isfinite(dt) || dt < 0) return;
  if (_delay > 0) {
    // Unseen until its flight lands; the rest of the frame counts.
    _delay -= dt;
    if (_delay > 0) return;
    // Hands the overshoot on as this frame's step: with 0.010 s of delay left and a step of 0.016
    // the blast starts 0.006 s old, so its timing does not depend on where the frames fall.
    dt = -_delay;
    _delay = 0;
  }
  // The flag does two jobs: the opening particles come once, and the collect methods draw nothing
  // during the delay, when an age of 0 would otherwise show the opening flash at full strength.
  if (!_started) {
    _started = true;
    spawnInitial(c);
  }
  _elapsed += dt;
  // Taken after `spawnInitial`, so the steady emitters below reckon with a field that the opening
  // particles have already filled further.
  const double s = c.emitScale();
  const double R = _radius;
  const GlowPalette& p = *_palette;
  GlowParticleField& f = c.field;
  if (_shape == BlastShape::burst || _shape == BlastShape::column) {
    // Smoke waits until the opening flash (0.12 s) is over and stops at 70% of the life, 0.525 s
    // for a burst and 0.63 s for a column.
    if (smokes(_element) && _elapsed > 0.12 && _elapsed < 0.7 * _duration) {
      emit(_smokeCarry, (0.25 * R + 6) * s, dt, [&] {
        const engine::Vector2 at = around(_centre, c.u() * kTau, c.u() * 0.5 * R);
        f.smoke(p, at.x, at.y, 0.01 * R + 1, 0.12 * R + 3, 0.3 * R + 16);
      });
    }
    if (_shape == BlastShape::column && _elapsed < 0.4) {
      emit(_flameCarry, 90 * s, dt, [&] {
        const double x = _centre.x + (c.u() - 0.5) * 0.7 * R;
        const double y = _centre.y + (c.u() - 0.5) * 0.3 * R;
        f.flame(p, x, y, 0.5, 0.06 * R + 2.5, 2.5 * R + 150, 20);
      });
    }
  } else if (_shape == BlastShape::portal) {
    const double open = portalOpen();
    // The inward motes stop 0.1 s before the collapse. Their orbit shrinks with `open`, so they
    // start near the rim as it is drawn at that moment.
    if (open > 0.05 && _elapsed < _collapseAt - 0.1) {
      emit(_moteCarry, 26 * s, dt,
           [&] { f.mote(p, _centre.x, _centre.y, 0.9, 0.8 * R * open, 1.2 * R + 60, 0.01 * R + 1.2, 0.6 * R + 40); });
    }
    // Tested with `>=` and a latch: a long frame may step right over the moment of collapse, and
    // the ring of sparks must still come, once.
    if (!_finaleDone && _elapsed >= _collapseAt) {
      // The portal shuts: a ring of sparks falls back into it.
      _finaleDone = true;
      const int n = clampRound(10 * s, 4, 14);
      for (int i = 0; i < n; ++i) {
        const double th = c.u() * kTau;
        const engine::Vector2 at = around(_centre, th, (0.6 + 0.5 * c.u()) * R);
        // `th` points from the centre out to the spark, so `th` plus half a turn sends it back
        // inward.
        f.spark(p, at.x, at.y, 1.5 * R + 60, 0.3, 1, 0, th + kGlowPi);
      }
    }
  }
}

void BlastGlowFx::collectAdditive(GlowBatch& batch, double t) const {
  if (!_started || done()) return;
  switch (_shape) {
    case BlastShape::puff:
      collectPuff(batch);
      break;
    case BlastShape::portal:
      collectPortal(batch, t);
      break;
    // Columns and implosions share the burst's sprites; a column differs by its longer life and
    // its particles.
    default:
      collectBurst(batch, t);
      break;
  }
}

void BlastGlowFx::collectPuff(GlowBatch& batch) const {
  // The wide glow fades evenly and the core with the square, so the core goes out sooner: halfway,
  // the core has dropped from 0.7 to 0.175 and the glow from 0.35 to 0.175.
  const double k = clamp01(1 - _elapsed / _duration);
  batch.push(_palette->colorAt(0.5, 0.35 * k), _centre.x, _centre.y, 1.6 * _radius);
  batch.push(_palette->coreColor(0.7 * k * k), _centre.x, _centre.y, 0.7 * _radius, GlowCell::core);
}

void BlastGlowFx::collectBurst(GlowBatch& batch, double t) const {
  const GlowPalette& p = *_palette;
  const double R = _radius;
  const double x = _centre.x;
  const double y = _centre.y;
  // The opening flash lasts 0.12 s; while it fades, its core widens from 0.8 to 1.2 of the radius.
  const double f = clamp01(1 - _elapsed / 0.12);
  if (f > 0) {
    batch.push(p.colorAt(0.3, 0.55 * f), x, y, 2 * R);
    batch.push(p.coreColor(0.9 * f), x, y, (0.8 + 0.4 * (1 - f)) * R, GlowCell::core);
  }
  const double g = smoothstep(_elapsed / 0.28);
  // Cooling starts 0.3 s in, just after the fireball has finished growing at 0.28 s. The test on
  // `_duration` keeps the division away from zero.
  const double cc = _duration > 0.3 ? clamp01((_elapsed - 0.3) / (_duration - 0.3)) : 1.0;
  // Position along the palette. It runs 1.3 times as fast as the life and reaches the end at about
  // 77%, so the last stretch fades in opacity alone.
  const double h = clamp01(1.3 * progress());
  // The size of the fireball: for a radius of 32 it peaks at 0.62 * 32 = 19.8 and cooling shrinks
  // it by 35% to 12.9, while the lobes drift outward with the same `cc`.
  const double e = 0.62 * R * g * (1 - 0.35 * cc);
  const double fade = 1 - progress();
  if (e > 0 && fade > 0) {
    batch.push(p.colorAt(std::min(h + 0.4, 1.0), 0.3 * fade), x, y, 2.1 * e);
    batch.push(p.colorAt(h, 0.6 * fade), x, y, e, GlowCell::core);
    for (int i = 0; i < 4; ++i) {
      // Sways each lobe by up to 0.2 radians around its kept angle; adding `i` to the phase keeps
      // the four from swaying together.
      const double dir = _lobeAngle[i] + 0.2 * std::sin(_seed + 5 * t + i);
      const engine::Vector2 at = around(_centre, dir, _lobeDistance[i] * R * g * (1 + 0.6 * cc));
      batch.push(p.colorAt(std::min(h + 0.25 + 0.1 * i, 1.0), 0.4 * fade), at.x, at.y, 0.62 * e, GlowCell::core);
    }
    if (progress() < 0.35) batch.push(p.coreColor(0.7 * (1 - progress() / 0.35)), x, y, 0.4 * e, GlowCell::core);
  }
  if (_elapsed < 0.45) {
    const double q = _elapsed / 0.45;
    // The shock ring runs from 0.25 to 1.2 of the radius and slows as it goes: at half its time it
    // is already at 0.96.
    const double rho = R * (0.25 + 0.95 * easeOut(q));
    batch.pushRing(p.colorAt(0.2 + 0.5 * q, 0.75 * (1 - q)), x, y, rho);
    batch.pushRing(p.coreColor(0.35 * (1 - q) * (1 - q)), x, y, 0.92 * rho);
  }
}

void BlastGlowFx::collectPortal(GlowBatch& batch, double t) const {
  const GlowPalette& p = *_palette;
  const double R = _radius;
  const double x = _centre.x;
  const double y = _centre.y;
  const double o = portalOpen();
  if (o > 0) {
    // Flicker between 0.7 and 1, shifted by the blast's own phase.
    const double w = 0.85 + 0.15 * std::sin(9 * t + _seed);
    const double d = 0.8 * R * o;
    batch.push(p.colorAt(0.9, 0.25 * o), x, y, 1.5 * d);
    batch.pushRing(p.colorAt(0.55, 0.45 * o * w), x, y, d);
    // Eight glows circle the rim at 3 radians a second, a turn in about 2.1 s. `q` swings from -1
    // to 1, so `k` stays within 0 to 0.3 and drives colour and opacity, while size follows `q`
    // directly.
    for (int i = 0; i < 8; ++i) {
      const double q = std::sin(1.9 * i + 5 * t);
      const double k = 0.3 * (0.5 + 0.5 * q);
      const engine::Vector2 at = around(_centre, kTau * i / 8 + 3 * t + _seed, 0.9 * d);
      batch.push(p.colorAt(0.3 + k, (0.2 + k) * o), at.x, at.y, 0.24 * d * (0.8 + 0.4 * (0.5 + 0.5 * q)));
    }
    batch.pushRing(p.colorAt(0.1, 0.3 * o * w), x, y, 0.55 * d);
  }
  // Flash of the closing portal. The test on the collapse time is needed: before it the ratio is
  // negative and the clamp would give a full flash for the whole life.
  const double k2 = _elapsed > _collapseAt ? clamp01(1 - (_elapsed - _collapseAt) / 0.18) : 0.0;
  // One pair of sprites serves both flashes, at the opening and at the collapse; the stronger one
  // counts when a short-lived portal makes them overlap.
  const double v = std::max(clamp01(1 - _elapsed / 0.12), k2);
  if (v > 0) {
    batch.push(p.colorAt(0.3, 0.45 * v), x, y, 1.4 * R);
    batch.push(p.coreColor(0.9 * v), x, y, 0.45 * R, GlowCell::core);
  }
}

void BlastGlowFx::collectDark(GlowBatch& batch, double /*t*/) const {
  if (_shape != BlastShape::portal || !_started || done()) return;
  const double o = portalOpen();
  if (!(o > 0)) return;
  // The dark heart is 0.7 of the rim radius that `collectPortal` uses (0.56 against 0.8) and the
  // inner layer 0.6 of that again. Both scale with `portalOpen`, so they stay inside the bright
  // rim as it opens and shuts.
  batch.push(GlowColor{kVoidArgb, 0.85 * o}, _centre.x, _centre.y, 0.56 * _radius * o);
  batch.push(GlowColor{kVoidArgb, 0.9 * o}, _centre.x, _centre.y, 0.336 * _radius * o, GlowCell::core);
}

// ---- Field ----

FieldGlowFx::FieldGlowFx(std::function<engine::Vector2()> position, std::function<double()> strength,
                         const GlowPalette& palette, FieldStyle style, double radiusTiles, double intensity)
    : _position(std::move(position)),
      _strength(std::move(strength)),
      _palette(&palette),
      _style(style),
      _r(std::clamp(sanitized(radiusTiles, 0.0), 0.0, 16.0)),
      _intensity(sanitized(intensity, 1.0)) {
  _seed = uniformOf(_random) * kTau;
}

// Starts a glow at a fixed place for a set time and answers a lease on it. Null means that there
// is no usable layer or that the centre is not finite.
std::shared_ptr<FieldGlowFx> FieldGlowFx::spawnIfEnhanced(engine::Vector2 centre, FieldStyle style,
                                                          const GlowPalette& palette, double radiusTiles, double delay,
                                                          double seconds) {
  EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
  if (layer == nullptr || !layer->isEnabled() || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return nullptr;
  const double start = layer->clock() + std::clamp(sanitized(delay, 0.0), 0.0, 10.0);
  const double end = start + std::clamp(sanitized(seconds, 0.0), 0.0, 60.0);
  // The glow lives in the layer's list, so its sources may read the layer.
  auto glow = std::make_shared<FieldGlowFx>([centre] { return centre; },
                                            [layer, start, end] {
                                              const double t = layer->clock();
                                              if (t < start || t >= end) return 0.0;
                                              // The lower of a 0.3 s fade in and a 0.5 s fade out.
                                              // A span shorter than 0.8 s never reaches full
                                              // strength: with 0.4 s the ramps cross at 0.15 s, at
                                              // a strength of 0.5.
                                              return clamp01(std::min((t - start) / 0.3, (end - t) / 0.5));
                                            },
                                            palette, style, radiusTiles);
  // Strength cannot signal the end, as it is 0 before the start as well; the end needs its own
  // test on the layer's clock.
  glow->endWhen([layer, end] { return layer->clock() >= end; });
  layer->addGlowFx(glow);
  // The lease: when its holder lets the last copy go, the glow stops.
  FieldGlowFx* raw = glow.get();
  // The deleter owns `glow`, so the pointer stays valid for the holder even after the layer has
  // dropped its own copy, and releasing the lease stops the effect instead of deleting it
  // directly. `raw` must be taken before `glow` is moved into the deleter.
  return std::shared_ptr<FieldGlowFx>(raw, [keep = std::move(glow)](FieldGlowFx* f) { f->stop(); });
}

// A source that yields NaN or infinity counts as off. The product is not limited to 1, and the
// callers skip values that are not above 0.
double FieldGlowFx::strength() const {
  if (!enabled || !_strength) return 0;
  const double s = _strength() * _intensity;
  return std::isfinite(s) ? s : 0.0;
}

FieldGlowFx::~FieldGlowFx() = default;

void FieldGlowFx::update(GlowFxContext& c, double dt) {
  if (done()) return;
  const double st = strength();
  if (!(st > 0) || !_position) return;
  // Strength scales the spawn rates, not the particles, so a fading field thins out while those
  // already born live on.
  const double k = c.emitScale() * st;
  const engine::Vector2 centre = _position();
  const double r = _r;
  // The radius is given in tiles of 16 pixels; the distances below are in pixels.
  const double d = 16 * r;
  const GlowPalette& p = *_palette;
  GlowParticleField& f = c.field;
  switch (_style) {
    case FieldStyle::fire:
      // Each emitter has its own slot in `_carry`, since a shared one would mix their owed
      // fractions. For a radius of 2 this one runs at 24 + 32 = 56 a second at full strength and
      // scale, along a band of 0.84 to 0.98 of the radius.
      emit(_carry[0], (24 + d) * k, dt, [&] {
        const engine::Vector2 at = around(centre, c.u() * kTau, (0.84 + 0.14 * c.u()) * d);
        f.flame(p, at.x, at.y, 0.5, 2.4, 34, 8);
      });
      // Larger fires get a second, inner circle of flames; `collectAdditive` uses the same limit
      // of 1.4 for its inner ring, so change both together.
      if (r > 1.4) {
        emit(_carry[1], (7 * r + 10) * k, dt, [&] {
          const engine::Vector2 at = around(centre, c.u() * kTau, (0.38 + 0.12 * c.u()) * d);
          f.flame(p, at.x, at.y, 0.45, 2, 28, 8);
        });
      }
      emit(_carry[2], (r + 3) * k, dt, [&] {
        const engine::Vector2 at = around(centre, c.u() * kTau, c.u() * d);
        // A fresh draw, independent of the place: about 70% become drifting embers and 30% sparks.
        if (c.u() >= 0.3) {
          f.quill(p, at.x, at.y);
        } else {
          f.spark(p, at.x, at.y, 40, 0.4, 0.8, 90, -1, 50);
        }
      });
      break;
    case FieldStyle::portal:
      emit(_carry[0], (6 * r + 16) * k, dt,
           [&] { f.mote(p, centre.x, centre.y, 2.2, (0.9 + 0.3 * c.u()) * d, 5 * r + 22, 1.4, 8 * r + 30); });
      emit(_carry[1], 6 * k, dt, [&] {
        const double th = c.u() * kTau;
        // The two half axes are drawn separately, so the wisps scatter around the rim instead of
        // lying on an exact circle.
        const double a = d * (0.95 + 0.2 * c.u());
        const double b = d * (0.95 + 0.2 * c.u());
        f.wisp(p, centre.x + a * std::cos(th), centre.y + b * std::sin(th), 0.7, 1.1, 3);
      });
      break;
    case FieldStyle::frost:
      emit(_carry[0], (4 * r + 7) * k, dt, [&] {
        // The square root spreads frost evenly over the disc's area: a quarter of the draws land
        // within half the radius, which is a quarter of the area. A plain draw, as in the wisps
        // below, crowds towards the centre.
        const engine::Vector2 at = around(centre, c.u() * kTau, std::sqrt(c.u()) * d);
        f.frost(p, at.x, at.y);
      });
      emit(_carry[1], 3 * k, dt, [&] {
        const engine::Vector2 at = around(centre, c.u() * kTau, c.u() * d);
        f.wisp(p, at.x, at.y - 0.3 * d, 1.4, 1, 4, 0, 10);
      });
      emit(_carry[2], 1.2 * k, dt, [&] {
        const double th = c.u() * kTau;
        const engine::Vector2 at = around(centre, th, 0.9 * d);
        // A quarter turn from the outward direction sends the spark along the rim.
        f.spark(p, at.x, at.y, 70, 0.35, 0.9, 0, th + kGlowPi / 2);
      });
      break;
  }
}

void FieldGlowFx::collectSwirl(GlowBatch& batch, double t, double s, double d) const {
  const engine::Vector2 centre = _position();
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 9; ++j) {
      const double q = std::sin(2.1 * j + 3.7 * t + 4 * i);
      const double k = 0.3 * (0.5 + 0.5 * q);
      const double angle = kTau * j / 9 + (i == 0 ? 1.4 * t : -0.9 * t) + _seed + i;
      const engine::Vector2 at = around(centre, angle, i == 0 ? 0.92 * d : 0.74 * d);
      const double radius = (0.8 + 0.4 * (0.5 + 0.5 * q)) * (i == 0 ? 0.22 * d : 0.17 * d);
      batch.push(_palette->colorAt(k + (i == 0 ? 0.35 : 0.2), (k + 0.18) * s), at.x, at.y, radius);
    }
  }
}

void FieldGlowFx::collectAdditive(GlowBatch& batch, double t) const {
  const double s = strength();
  // `_position` may be empty, so this must come before it is called. A field at zero strength
  // stays registered and merely draws nothing.
  if (!(s > 0) || !_position || done()) return;
  const engine::Vector2 c = _position();
  const double d = 16 * _r;
  const GlowPalette& p = *_palette;
  switch (_style) {
    case FieldStyle::fire: {
      const double w = 0.85 + 0.15 * std::sin(5.3 * t + _seed);
      batch.pushRing(p.colorAt(0.9, 0.2 * s * w), c.x, c.y, 0.9 * d);
      batch.pushRing(p.colorAt(0.6, 0.08 * s), c.x, c.y, 0.9 * d);
      if (_r > 1.4) batch.pushRing(p.colorAt(0.75, 0.14 * s * w), c.x, c.y, 0.45 * d);
      batch.push(p.colorAt(0.8, 0.08 * s), c.x, c.y, 0.7 * d);
      break;
    }
    case FieldStyle::portal: {
      const double w = 0.8 + 0.2 * std::sin(7 * t + _seed);
      batch.push(p.colorAt(0.9, 0.22 * s), c.x, c.y, 1.3 * d);
      batch.pushRing(p.colorAt(0.6, 0.3 * s * w), c.x, c.y, 0.95 * d);
      collectSwirl(batch, t, s, d);
      batch.pushRing(p.colorAt(0.15, 0.22 * s * w), c.x, c.y, 0.58 * d);
      // A second, slower pulse, between 0.5 and 1, so that the heart does not beat in time with
      // the rim.
      const double w2 = 0.75 + 0.25 * std::sin(1.7 * t + _seed);
      batch.push(p.colorAt(0.6, 0.3 * s * w2), c.x, c.y, 0.4 * d);
      batch.push(p.colorAt(0.3, 0.35 * s * w2), c.x, c.y, 0.16 * d, GlowCell::core);
      break;
    }
    case FieldStyle::frost: {
      const double w = 0.8 + 0.2 * std::sin(0.9 * t + _seed);
      batch.pushRing(p.colorAt(0.25, 0.26 * s * w), c.x, c.y, 0.92 * d);
      batch.push(p.colorAt(0.55, 0.1 * s), c.x, c.y, 0.85 * d);
      batch.push(p.colorAt(0.15, 0.08 * s * w), c.x, c.y, 0.4 * d);
      break;
    }
  }
}

void FieldGlowFx::collectDark(GlowBatch& batch, double t) const {
  // Leaves early for the styles without shade, before the strength callable is asked.
  if (_style != FieldStyle::portal || done()) return;
  const double s = strength();
  if (!(s > 0) || !_position) return;
  const engine::Vector2 c = _position();
  const double d = 16 * _r;
  batch.push(GlowColor{kVoidArgb, 0.4 * s}, c.x, c.y, 0.62 * d * (0.9 + 0.1 * std::sin(7 * t + _seed)));
  batch.push(GlowColor{kVoidArgb, 0.35 * s}, c.x, c.y, 0.4 * d, GlowCell::core);
}

// ---- Trail ----

TrailGlowFx::TrailGlowFx(std::function<engine::Vector2()> position, std::function<bool()> alive, DamageElement element,
                         double scale)
    : _position(std::move(position)),
      _alive(std::move(alive)),
      _palette(&GlowPalette::forElement(element)),
      _element(element),
      _scale(std::clamp(sanitized(scale, 1.0), 0.0, 16.0)) {}

std::shared_ptr<TrailGlowFx> TrailGlowFx::attachIfEnhanced(std::function<engine::Vector2()> position,
                                                           std::function<bool()> alive, DamageElement element,
                                                           double scale) {
  EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
  // Empty callables are refused here because `update`, `done` and `collectAdditive` call them
  // without a test.
  if (layer == nullptr || !layer->isEnabled() || !position || !alive) return nullptr;
  auto trail = std::make_shared<TrailGlowFx>(std::move(position), std::move(alive), element, scale);
  layer->addGlowFx(trail);
  return trail;
}

std::shared_ptr<TrailGlowFx> TrailGlowFx::attachToFlight(engine::Vector2 from, engine::Vector2 to, double speed,
                                                         DamageElement element, double scale) {
  EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
  // The speed is a divisor below: 160 pixels at a speed of 320 make a flight of 0.5 s. Flights
  // shorter than one pixel get no trail.
  if (layer == nullptr || !layer->isEnabled() || !(speed > 0) || !std::isfinite(speed)) return nullptr;
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  if (!std::isfinite(length) || length < 1) return nullptr;
  const double start = layer->clock();
  const double flight = length / speed;
  // The flight is a straight line at a steady speed: its place follows from
  // the time since it left, on the same frames the projectile moves on.
  return attachIfEnhanced(
      [layer, from, to, start, flight] {
        // The clamp holds the trail at its target if the place is asked for after arrival.
        const double k = clamp01((layer->clock() - start) / flight);
        return engine::Vector2(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k);
      },
      [layer, start, flight] { return layer->clock() - start < flight; }, element, scale);
}

void TrailGlowFx::update(GlowFxContext& c, double dt) {
  if (!std::isfinite(dt) || dt < 0) return;
  // Age counts before the position is tested, so a trail whose position stays invalid still ends
  // at `kMaxAge`.
  _age += dt;
  const engine::Vector2 p = _position();
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  // The velocity comes from two successive positions. A step of zero length keeps the previous
  // one, as dividing by it would not give a finite speed.
  if (_last && dt > 0) _velocity = engine::Vector2((p.x - _last->x) / dt, (p.y - _last->y) / dt);
  _last = p;
  // A trail at rest emits nothing, and the division by `speed` below needs this test as well.
  if (_velocity.x == 0 && _velocity.y == 0) return;
  const double base = _element == DamageElement::fire ? 130 : _element == DamageElement::lightning ? 90 : 70;
  const double speed = std::hypot(_velocity.x, _velocity.y);
  const engine::Vector2 back(-_velocity.x / speed, -_velocity.y / speed);
  const GlowPalette& pal = *_palette;
  GlowParticleField& f = c.field;
  emit(_carry, base * c.emitScale(), dt, [&] {
    // Spreads the spawns back over the stretch covered in this frame. At 300 pixels a second and a
    // step of 0.016 that is up to 4.8 pixels; without it they would clump at each frame's
    // position.
    const double along = c.u() * speed * dt;
    const double x = p.x + back.x * along;
    const double y = p.y + back.y * along;
    switch (_element) {
      case DamageElement::fire:
        f.flame(pal, x, y, 0.35, 0.45 * _scale, 20, 12, 20 * back.x);
        break;
      case DamageElement::lightning:
        f.spark(pal, x, y, 40, 0.22, 0.8, 0);
        break;
      case DamageElement::ice:
        f.frost(pal, x, y, 0.6, 1.0);
        break;
      default:
        f.wisp(pal, x, y, 0.4, 0.3 * _scale, 8, 15 * back.x, 15 * back.y);
        break;
    }
  });
}

bool TrailGlowFx::done() const {
  // The age limit ends the trail even if `_alive` goes on answering true.
  return _age >= kMaxAge || !_alive();
}

void TrailGlowFx::collectAdditive(GlowBatch& batch, double t) const {
  if (!_alive()) return;
  const engine::Vector2 p = _position();
  const double w = 0.9 + 0.1 * std::sin(23 * t);
  batch.push(_palette->colorAt(0.7, 0.22 * w), p.x, p.y, 4 * _scale);
  batch.push(_palette->colorAt(0.35, 0.5), p.x, p.y, 1.8 * _scale);
  batch.push(_palette->coreColor(0.9), p.x, p.y, 0.9 * _scale, GlowCell::core);
}

// ---- Channel ----

ChannelGlowFx::ChannelGlowFx(std::function<bool()> alive, std::function<std::optional<engine::Vector2>()> source,
                             const GlowPalette& palette, std::function<std::optional<engine::Vector2>()> sink)
    : _alive(std::move(alive)), _source(std::move(source)), _palette(&palette), _sink(std::move(sink)) {}

std::shared_ptr<ChannelGlowFx> ChannelGlowFx::spawnIfEnhanced(engine::Vector2 from, engine::Vector2 to,
                                                              const GlowPalette& palette, double delay,
                                                              double seconds) {
  EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
  if (layer == nullptr || !layer->isEnabled()) return nullptr;
  const double start = layer->clock() + std::clamp(sanitized(delay, 0.0), 0.0, 10.0);
  const double end = start + std::clamp(sanitized(seconds, 0.0), 0.0, 30.0);
  // Hides both ends until the delay is over: with no points, `update` and `collectAdditive` leave
  // early, while the channel is already registered and counted as alive.
  const auto during = [layer, start](engine::Vector2 p) {
    return layer->clock() >= start ? std::optional<engine::Vector2>(p) : std::nullopt;
  };
  auto channel = std::make_shared<ChannelGlowFx>([layer, end] { return layer->clock() < end; },
                                                 [during, from] { return during(from); }, palette,
                                                 [during, to] { return during(to); });
  layer->addGlowFx(channel);
  return channel;
}

void ChannelGlowFx::update(GlowFxContext& c, double dt) {
  if (!std::isfinite(dt) || dt < 0) return;
  _age += dt;
  const std::optional<engine::Vector2> P = _source ? _source() : std::nullopt;
  const std::optional<engine::Vector2> Q = _sink ? _sink() : std::nullopt;
  // Either end may be missing for a while. The channel then pauses without ending, and its age
  // goes on.
  if (!P || !Q) return;
  const double dist = std::hypot(P->x - Q->x, P->y - Q->y);
  // Ends closer than 6 pixels get no motes. The negated test also catches a NaN distance.
  if (!(dist >= 6) || !std::isfinite(dist)) return;
  const double toSource = std::atan2(P->y - Q->y, P->x - Q->x);
  emit(_carry, kRate * c.emitScale(), dt, [&] {
    // Motes are placed in polar form around the sink so that they start near the source. With the
    // ends 100 pixels apart they are born 95 to 105 pixels out and at most 0.1 radians, about 10
    // pixels, to either side.
    const double radius = (0.95 + 0.1 * uniformOf(_random)) * dist;
    double angle = toSource + (uniformOf(_random) - 0.5) * 0.2;
    // atan2 answers from minus half a turn to half a turn; adding a full turn gives the same
    // direction as a number that is not negative.
    if (angle < 0) angle += kTau;
    const double swirl = 14 + 16 * uniformOf(_random);
    const double spin = uniformOf(_random) < 0.5 ? 1 : -1;
    c.field.mote(*_palette, Q->x, Q->y, 2.5, radius, 1.4 * dist + 80, 1.1, swirl, angle, spin);
  });
}

bool ChannelGlowFx::done() const {
  // An empty `_alive` counts as ended, so the call after it is never made on an empty callable.
  return _stopped || !_alive || !_alive();
}

void ChannelGlowFx::collectAdditive(GlowBatch& batch, double t) const {
  const std::optional<engine::Vector2> P = _source ? _source() : std::nullopt;
  const std::optional<engine::Vector2> Q = _sink ? _sink() : std::nullopt;
  if (!P || !Q) return;
  const double w = 0.8 + 0.2 * std::sin(6 * t + _age);
  batch.push(_palette->colorAt(0.7, 0.22 * w), P->x, P->y, 8);
  batch.push(_palette->coreAt(0.35, 0.35 * w), P->x, P->y, 3.5, GlowCell::core);
  batch.push(_palette->colorAt(0.6, 0.16 * w), Q->x, Q->y, 7);
}

ChannelGlowHandOff enhancedChannelGlowHandOff() {
  // `attach` asks just for a layer, not whether it is enabled. The caller learns from
  // `carriesLook`, asked afresh, whether the glow shows the drain at that moment.
  return {.attach = [](std::function<bool()> alive, ChannelGlowHandOff::Point source, ChannelGlowHandOff::Point sink,
                       bool consumeSoul) -> ChannelGlow {
    EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
    if (layer == nullptr) return {};
    auto glow = std::make_shared<ChannelGlowFx>(std::move(alive), std::move(source),
                                                consumeSoul ? GlowPalette::death : GlowPalette::blood, std::move(sink));
    layer->addGlowFx(glow);
    // The layer holds its glows and lets them go when it is switched off;
    // what it let go no longer carries the drain.
    const std::weak_ptr<ChannelGlowFx> held = glow;
    return {.carriesLook =
                [held] {
                  const auto g = held.lock();
                  return g != nullptr && !g->done() && EnhancedLightingLayer::enhancedActive();
                },
            .stop =
                [held] {
                  if (const auto g = held.lock()) g->stop();
                }};
  }};
}

// ---- Mana sparkles ----

namespace {
// Weak entries, so the list does not keep a swarm alive once the layer and the callers have let it
// go. There is no lock: adding and searching must happen on one thread.
std::vector<std::weak_ptr<ManaSparklesFx>>& inFlight() {
  static std::vector<std::weak_ptr<ManaSparklesFx>> list;
  return list;
}
}  // namespace

ManaSparklesFx::ManaSparklesFx(std::string key, std::function<std::optional<engine::Vector2>()> target, double x,
                               double y, SparkleStyle style)
    : _x(sanitized(x, 0.0)), _y(sanitized(y, 0.0)), _target(std::move(target)), _key(std::move(key)), _style(style) {
  _sparkles.reserve(kSparkles);
  for (int i = 0; i < kSparkles; ++i) {
    Wisp w{};
    w.x = _x + (u() - 0.5) * 16;
    w.y = _y + (u() - 0.5) * 14;
    // Centred on -90 degrees with about 46 degrees to either side, so the sparkles first fly
    // towards smaller y.
    const double angle = (u() - 0.5) * 1.6 - kGlowPi / 2;
    const double speed = 55 + 75 * u();
    w.vx = std::cos(angle) * speed;
    w.vy = std::sin(angle) * speed;
    w.size = 1.3 + 1.1 * u();
    w.phase = kTau * u();
    w.accent = u() < 0.45;
    w.delay = 0.2 * u();
    // Counted from the end of the sparkle's own delay: it drifts for 0.38 to 0.63 s before it
    // turns to the target.
    w.homeAt = 0.38 + 0.25 * u();
    w.spin = u() < 0.5 ? -1 : 1;
    _sparkles.push_back(w);
  }
}

std::shared_ptr<ManaSparklesFx> ManaSparklesFx::spawnIfEnhanced(std::string key,
                                                                std::function<std::optional<engine::Vector2>()> target,
                                                                double x, double y) {
  EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
  if (layer == nullptr || !layer->isEnabled() || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
  auto swarm = std::make_shared<ManaSparklesFx>(std::move(key), std::move(target), x, y, SparkleStyle::blood);
  // Without this entry `pendingFor` could not find the swarm, and a leech would not wait for it.
  inFlight().push_back(swarm);
  layer->addGlowFx(swarm);
  return swarm;
}

std::shared_ptr<ManaSparklesFx> ManaSparklesFx::pendingFor(const std::string& key) {
  auto& list = inFlight();
  // Tidies the list on the way and drops swarms that have landed, so a new gain is not tied to an
  // arrival already past.
  std::erase_if(list, [](const std::weak_ptr<ManaSparklesFx>& w) {
    const std::shared_ptr<ManaSparklesFx> s = w.lock();
    return s == nullptr || s->done() || s->landed();
  });
  // Searched from the back, so of several swarms with the same key the newest is answered.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (std::shared_ptr<ManaSparklesFx> s = it->lock(); s != nullptr && s->_key == key) return s;
  }
  return nullptr;
}

void ManaSparklesFx::onLanded(std::function<void()> listener) {
  if (!listener) return;
  // A listener that comes after the landing runs at once, as the stored list is not run a second
  // time.
  if (_landed) {
    listener();
    return;
  }
  _listeners.push_back(std::move(listener));
}

void ManaSparklesFx::land() {
  if (_landed) return;
  _landed = true;
  std::vector<std::function<void()>> run;
  // The flag is set and the list emptied before any listener runs. One that calls `onLanded` again
  // is then served at once and does not change the list being walked.
  run.swap(_listeners);
  for (const auto& listener : run) listener();
}

void ManaSparklesFx::update(GlowFxContext& /*context*/, double dt) {
  if (!std::isfinite(dt) || dt < 0) return;
  _age += dt;
  // Running out of time counts as landing too, so what waits for the swarm is released even if no
  // sparkle reached a target.
  if (_age >= kLife || _sparkles.empty()) {
    land();
    return;
  }
  // One arrival adds 0.35, which fades in about 0.16 s; arrivals in quick succession add up, to
  // 1.5 at most.
  _pulse = std::max(0.0, _pulse - 2.2 * dt);
  _lastTarget = _target ? _target() : std::nullopt;
  if (_lastTarget && (!std::isfinite(_lastTarget->x) || !std::isfinite(_lastTarget->y))) _lastTarget.reset();
  // Walks backwards, because erasing an element shifts those behind it, which have been handled
  // already.
  for (std::size_t k = _sparkles.size(); k-- > 0;) {
    Wisp& w = _sparkles[k];
    if (_age < w.delay) continue;
    const double a = _age - w.delay;
    // Without a target a sparkle goes on drifting and turns homeward as soon as one is known
    // again.
    if (a < w.homeAt || !_lastTarget) {
      w.vx = (w.vx + 60 * std::sin(9 * a + w.phase) * dt) * (1 - 3.2 * dt);
      w.vy = (w.vy + 40 * std::cos(7 * a + w.phase) * dt - 10 * dt) * (1 - 3.2 * dt);
      w.x += w.vx * dt;
      w.y += w.vy * dt;
      continue;
    }
    const double dx = _lastTarget->x - w.x;
    const double dy = _lastTarget->y - w.y;
    const double r = std::hypot(dx, dy);
    // Arrival within 5 pixels; the limit also keeps the divisions by `r` below away from zero.
    if (r >= 5) {
      // At least 380 here, as the age has passed `homeAt`, and growing with time: 0.1 s past it
      // gives 520. The term with `spin` pushes sideways, to the left or right of the line home,
      // which bends the path.
      const double pull = 1400 * (_age - w.homeAt) + 380;
      w.vx = (w.vx + (dx / r * pull - dy / r * w.spin * 90) * dt) * (1 - 2.4 * dt);
      w.vy = (w.vy + (dy / r * pull + dx / r * w.spin * 90) * dt) * (1 - 2.4 * dt);
      w.x += w.vx * dt;
      w.y += w.vy * dt;
    } else {
      _sparkles.erase(_sparkles.begin() + static_cast<std::ptrdiff_t>(k));
      _pulse = std::min(1.5, _pulse + 0.35);
      // The first arrival lands the whole swarm; `land` ignores the later ones, which still feed
      // the pulse.
      land();
    }
  }
}

bool ManaSparklesFx::done() const {
  return _age >= kLife || _sparkles.empty();
}

void ManaSparklesFx::collectAdditive(GlowBatch& batch, double t) const {
  const bool mana = _style == SparkleStyle::mana;
  const GlowPalette& main = mana ? GlowPalette::death : GlowPalette::blood;
  const GlowPalette& accent = mana ? GlowPalette::manaAccent : GlowPalette::bloodAccent;
  const double a = mana ? 1.0 : 0.7;
  // Birth flash of 0.2 s at the place of the hit, with a ring that widens from 10 to 22 pixels as
  // it fades.
  const double v = clamp01(1 - _age / 0.2);
  if (v > 0) {
    batch.push(main.colorAt(0.6, 0.35 * v * a), _x, _y, 14 * (2 - v));
    batch.push(accent.coreAt(0.3, 0.3 * v * v * a), _x, _y, 6, GlowCell::core);
    batch.pushRing(accent.colorAt(0.3, 0.5 * v * a), _x, _y, 10 + 12 * (1 - v));
  }
  // Fades all sparkles together over the last 0.4 s of life, but not before the age of 2 s.
  const double m = _age < 2 ? 1.0 : clamp01((kLife - _age) / 0.4);
  for (const Wisp& w : _sparkles) {
    if (_age < w.delay) continue;
    const GlowPalette& p = w.accent ? accent : main;
    // The twinkle runs between 0.2 and 1 with a phase for each sparkle, multiplied by a fade in of
    // 0.15 s after its delay.
    const double k = m * (0.6 + 0.4 * std::sin(w.phase + 11 * t)) * a * clamp01((_age - w.delay) / 0.15);
    batch.push(p.colorAt(0.6, 0.2 * k), w.x, w.y, 3.4 * w.size);
    // The sharp point goes in as a solid square, which the batch draws through `flushPixels`,
    // separately from the soft halo above.
    batch.pushPixel(p.colorAt(1.0 / 3, 0.95 * k), w.x, w.y);
  }
  if (_lastTarget && _pulse > 0) {
    // The pulse may stand above 1; the surplus does not brighten the glow but holds it at full,
    // about 0.23 s from the cap of 1.5.
    const double h = std::min(_pulse, 1.0) * a;
    const double l = 0.3 * h;
    const double x = _lastTarget->x;
    const double y = _lastTarget->y;
    batch.push(main.colorAt(0.6, l), x, y, 16 + 10 * h);
    batch.push(accent.colorAt(0.3, l), x, y, 7 + 4 * h);
    batch.push(accent.coreAt(0.3, 0.25 * h), x, y, 3.5, GlowCell::core);
    batch.pushRing(main.colorAt(0.4, l), x, y, 10 + 8 * (1 - h));
  }
}

bool DrainPresentation::isLocalDrainHit(const DrainState& hero, const std::string& element,
                                        std::optional<std::int64_t> spellId) {
  constexpr std::int64_t kLifeDrain = 9010, kConsumeSoul = 9060, kBloodAura = 9045;
  // Without a spell id the element decides: a blood hit under an active aura counts by itself, and
  // anything else counts only with `extraction`. For the three ids below `extraction` is not
  // consulted.
  if (!spellId) return element == "blood" && hero.bloodAuraSeconds > 0 ? true : hero.extraction;
  switch (*spellId) {
    case kLifeDrain:
      return hero.drainingLife;
    case kConsumeSoul:
      return hero.consumingSoul;
    case kBloodAura:
      return hero.bloodAuraSeconds > 0;
    default:
      return hero.extraction;
  }
}

std::shared_ptr<ManaSparklesFx> DrainPresentation::noteHit(
    const std::string& localActorId, const DrainState& hero, const std::string& element,
    std::optional<std::int64_t> spellId, std::optional<engine::Vector2> monsterCentre,
    std::function<std::optional<engine::Vector2>()> heroCentre) {
  if (localActorId.empty() || !monsterCentre || !isLocalDrainHit(hero, element, spellId)) return nullptr;
  // The local actor's id becomes the swarm's key, the same one `onSelfLeech` later searches for.
  return ManaSparklesFx::spawnIfEnhanced(localActorId, std::move(heroCentre), monsterCentre->x, monsterCentre->y);
}

// Holds back a gain until the sparkles arrive. True means that `release` now belongs to the swarm
// and runs on landing; false, that nothing was held and neither callable was run.
bool DrainPresentation::onSelfLeech(const std::string& localActorId, std::int64_t hpGain, std::int64_t manaGain,
                                    const std::function<void(std::int64_t, std::int64_t)>& hold,
                                    std::function<void()> release) {
  if (hpGain <= 0 && manaGain <= 0) return false;
  if (!EnhancedLightingLayer::enhancedActive()) return false;
  const std::shared_ptr<ManaSparklesFx> swarm = ManaSparklesFx::pendingFor(localActorId);
  if (swarm == nullptr) return false;
  // Must come before `onLanded`, which may run `release` at once. A loss in one of the two counts
  // as 0: a gain of 12 with a mana change of -3 holds 12 and 0.
  if (hold) hold(std::max<std::int64_t>(0, hpGain), std::max<std::int64_t>(0, manaGain));
  swarm->onLanded(std::move(release));
  return true;
}

}  // namespace quill::client
