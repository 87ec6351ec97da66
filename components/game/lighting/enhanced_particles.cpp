/*
 * Runs a pool of particles whose live ones fill the slots from 0 up to _count in every column.
 * Particles enter through spawn, whether from burst, sourceQuill, wisp or emitAmbient, and leave
 * in update, which fills the hole with the last one. The kind chosen at spawn decides both the
 * steering in update and the curve in brightness. Because update reorders the slots, an index is
 * good only until the next update or clear. The random draws share one generator, so adding or
 * moving a draw changes a seeded run from there on.
 */
#include "components/game/lighting/enhanced_particles.h"

#include <cmath>

namespace quill::client {
namespace {

constexpr double kEnhancedTau = 6.283185307179586;

// The kind's number is its slot in _carry, so kKinds must stay above the largest number in
// MoodParticle.
std::size_t index(MoodParticle k) {
  return static_cast<std::size_t>(k);
}

}  // namespace

EnhancedParticleField::EnhancedParticleField(std::size_t capacity)
    : _capacity(capacity),
      _x(capacity),
      _y(capacity),
      _vx(capacity),
      _vy(capacity),
      _age(capacity),
      _life(capacity),
      _size(capacity),
      _phase(capacity),
      _argb(capacity),
      _kind(capacity) {}

void EnhancedParticleField::spawn(std::uint32_t argb, MoodParticle kind, double life, double x, double y, double size,
                                  double vx, double vy) {
  if (_count >= _capacity) return;
  // Written as !(life > 0) so that a NaN life is refused along with zero and negative ones;
  // brightness divides by it later.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(vx) || !std::isfinite(vy) || !(life > 0)) return;
  const std::size_t i = _count++;
  _x[i] = x;
  _y[i] = y;
  _vx[i] = vx;
  _vy[i] = vy;
  _age[i] = 0;
  _life[i] = life;
  _size[i] = size;
  // A random phase keeps particles of one kind from swaying and blinking in step. It is drawn
  // after the checks, so a refused particle uses up no draw here.
  _phase[i] = u() * kEnhancedTau;
  _argb[i] = argb;
  _kind[i] = static_cast<std::uint8_t>(kind);
}

void EnhancedParticleField::clear() {
  _count = 0;
  // Without this the fractions saved by emitAmbient would carry over and bring the first new
  // particle early.
  _carry.fill(0);
}

// Every column has to be copied here: one left out would give the moved particle a value of the
// one that was just removed.
void EnhancedParticleField::moveInto(std::size_t to, std::size_t from) {
  _x[to] = _x[from];
  _y[to] = _y[from];
  _vx[to] = _vx[from];
  _vy[to] = _vy[from];
  _age[to] = _age[from];
  _life[to] = _life[from];
  _size[to] = _size[from];
  _phase[to] = _phase[from];
  _argb[to] = _argb[from];
  _kind[to] = _kind[from];
}

void EnhancedParticleField::update(double dt, double left, double top, double right, double bottom) {
  if (!std::isfinite(dt) || dt < 0) return;
  std::size_t i = 0;
  while (i < _count) {
    // Age and velocity change first and the position then uses the new velocity, so steering
    // already shows in the same step.
    _age[i] += dt;
    const double t = _age[i];
    const double p = _phase[i];
    switch (static_cast<MoodParticle>(_kind[i])) {
      case MoodParticle::quill:
        _vy[i] -= 6 * dt;
        _vx[i] += std::sin(4 * t + p) * 12 * dt;
        break;
      case MoodParticle::firefly:
      case MoodParticle::plankton:
        _vx[i] += std::sin(3.1 * t + p) * 40 * dt;
        _vy[i] += std::cos(2.6 * t + p) * 40 * dt;
        break;
      case MoodParticle::spore:
      case MoodParticle::flake:
      case MoodParticle::petal:
        _vx[i] += std::sin(1.3 * t + p) * 10 * dt;
        break;
      case MoodParticle::spark:
        _vy[i] += 90 * dt;
        _vx[i] *= 1 - 2.5 * dt;
        break;
      case MoodParticle::bubble:
        // The sideways speed is set, not added to, so a bubble sways at up to 6 either way and
        // never builds up a drift.
        _vx[i] = std::sin(5 * t + p) * 6;
        _vy[i] -= 4 * dt;
        break;
      case MoodParticle::rain:
        // The drop stops and lingers a moment as its splash.
        if (t >= 0.8 * _life[i]) _vx[i] = _vy[i] = 0;
        break;
      default:
        break;
    }
    _x[i] += _vx[i] * dt;
    _y[i] += _vy[i] * dt;
    // Rain falls in from well above the view.
    const double above = static_cast<MoodParticle>(_kind[i]) == MoodParticle::rain ? 140 : 48;
    // A position that has become NaN fails these comparisons too, so such a particle is dropped
    // and not kept until its life ends.
    const bool stays = _age[i] < _life[i] && _x[i] >= left - 48 && _x[i] <= right + 48 && _y[i] >= top - above &&
                       _y[i] <= bottom + 48;
    if (stays) {
      ++i;
      continue;
    }
    // The last one takes the hole and is stepped in this same pass.
    if (i != _count - 1) moveInto(i, _count - 1);
    --_count;
  }
}

double EnhancedParticleField::brightness(std::size_t i) const {
  if (i >= _count || !(_life[i] > 0)) return 0;
  const double r = _age[i] / _life[i];
  // Fades in over the first 15% of the life and out over the last 30%. A particle of age 3.4 and
  // life 4 has r = 0.85, so e = 0.15 / 0.3 = 0.5.
  const double e = r < 0.15 ? r / 0.15 : r > 0.7 ? (1 - r) / 0.3 : 1;
  switch (static_cast<MoodParticle>(_kind[i])) {
    case MoodParticle::firefly: {
      // Cubing the wave keeps a firefly dim for most of its cycle with short peaks: apart from the
      // fade it runs from 0.55 * 0.15 = 0.0825 up to 0.55.
      const double s = 0.5 + 0.5 * std::sin(1.6 * _age[i] + _phase[i]);
      return e * 0.55 * (0.85 * s * s * s + 0.15);
    }
    case MoodParticle::glint:
      return e * (0.5 + 0.5 * std::sin(_phase[i] + 14 * _age[i]));
    case MoodParticle::voidMote:
      return e * 0.9;
    case MoodParticle::plankton:
      return e * (0.6 + 0.4 * std::sin(_phase[i] + 2 * _age[i]));
    case MoodParticle::bubble:
      // A bubble fades in but not out, so it ends at full brightness; rain does the reverse and
      // dims only during its splash.
      return r < 0.1 ? r / 0.1 : 1;
    case MoodParticle::rain:
      return r >= 0.8 ? 1 - (r - 0.8) / 0.2 : 1;
    default:
      return e;
  }
}

void EnhancedParticleField::burst(int count, std::uint32_t argb, double x, double y, double speed) {
  for (int n = 0; n < count; ++n) {
    const double theta = u() * kEnhancedTau;
    // The speeds run from 0.45 to 1.5 times the given one, and the quarter taken off the vertical
    // part below throws the whole burst a little upwards before update pulls it down.
    const double s = 1.5 * speed * (0.3 + 0.7 * u());
    const double life = 0.25 + 0.35 * u();
    const double size = 0.4 + 0.6 * u();
    spawn(argb, MoodParticle::spark, life, x, y, size, std::cos(theta) * s, std::sin(theta) * s - 0.25 * speed);
  }
}

void EnhancedParticleField::sourceQuill(std::uint32_t argb, double x, double y) {
  // The draws are taken one by one into names because C++ leaves the order in which arguments are
  // evaluated open; inside the call, a seeded run could differ between compilers.
  const double u1 = u();
  const double u2 = u();
  const double u3 = u();
  const double u4 = u();
  const double u5 = u();
  const double u6 = u();
  spawn(argb, MoodParticle::quill, 0.6 + 0.7 * u5, x + (u1 - 0.5) * 6, y + (u2 - 0.5) * 4, 0.35 + 0.45 * u6,
        (u3 - 0.5) * 6, -8 - 8 * u4);
}

void EnhancedParticleField::wisp(std::uint32_t argb, MoodParticle kind, double x, double y, double radius) {
  const double theta = u() * kEnhancedTau;
  const double s = 40 + 40 * u();
  const double life = 0.5 + 0.5 * u();
  const double size = 0.3 + 0.3 * u();
  // (-sin, cos) is at right angles to the offset (cos, sin), which makes the start velocity run
  // along the circle. Nothing holds the particle to it afterwards.
  spawn(argb, kind, life, x + std::cos(theta) * radius, y + std::sin(theta) * radius, size, -std::sin(theta) * s,
        std::cos(theta) * s);
}

// Counts by kind and not by origin, so sparks from burst also count towards the cap of a mood
// whose particle is the spark.
std::size_t EnhancedParticleField::ambientAlive(MoodParticle kind) const {
  std::size_t n = 0;
  const auto k = static_cast<std::uint8_t>(kind);
  for (std::size_t i = 0; i < _count; ++i) n += _kind[i] == k ? 1 : 0;
  return n;
}

void EnhancedParticleField::emitAmbient(const BiomeLightMood& mood, double dt, double rate, double left, double top,
                                        double width, double height,
                                        const std::function<bool(double, double)>& underwaterAt) {
  if (!std::isfinite(dt) || !std::isfinite(rate) || dt <= 0 || rate <= 0) return;
  double& carry = _carry[index(mood.particle)];
  // The fraction left over is kept for each kind, so low rates still come out right. At 20 a
  // second and steps of 0.016 s each step adds 0.32: the fourth reaches 1.28, emits one and leaves
  // 0.28.
  carry += rate * dt;
  while (carry >= 1) {
    carry -= 1;
    if (mood.particleCap >= 0 && ambientAlive(mood.particle) >= static_cast<std::size_t>(mood.particleCap)) {
      // Dropping what is owed, here and when the pool is full, keeps a backlog from bursting out
      // once there is room. A negative cap means no limit.
      carry = 0;
      return;
    }
    if (_count >= _capacity) {
      carry = 0;
      return;
    }
    const double x = left + u() * width;
    const double y = top + u() * height;
    if (!underwaterAt || !underwaterAt(x, y)) {
      spawnAmbient(mood, x, y);
    } else if (u() < 0.5) {
      if (const BiomeLightMood* sea = BiomeLightMood::byId("underwater")) spawnAmbient(*sea, x, y);
    }
  }
}

void EnhancedParticleField::spawnAmbient(const BiomeLightMood& mood, double x, double y) {
  const double c = u();
  // The same draw sets the hue shift, from -20 up to 20, and the sideways speed of many kinds, so
  // colour and drift go together.
  const double d = c - 0.5;
  const std::uint32_t argb = hueShiftArgb(mood.particleArgb, 40 * d);
  const double u2 = u();
  const double u3 = u();
  const double u4 = u();
  const double w = mood.wind;
  const double s = mood.particleScale;
  switch (mood.particle) {
    case MoodParticle::quill:
      spawn(argb, mood.particle, 1.2 + 1.6 * u3, x, y, 0.34 + 0.59 * u4, 16.8 * d, -14 - 25.2 * u2);
      break;
    case MoodParticle::firefly:
      spawn(argb, mood.particle, 4 + 5 * u3, x, y, 0.5 + 0.34 * u4, 11.2 * d, 8.4 * (u2 - 0.5));
      break;
    case MoodParticle::spore:
      spawn(argb, mood.particle, 5 + 6 * u3, x, y, 0.42 + 0.63 * u4, 5.6 * d, 2.8 + 5.6 * u2);
      break;
    case MoodParticle::glint:
      spawn(argb, mood.particle, 0.6 + 1.2 * u2, x, y, 0.42 + 0.67 * u3, 0, 0);
      break;
    case MoodParticle::spark: {
      const double theta = kEnhancedTau * u2;
      spawn(argb, mood.particle, 0.2 + 0.3 * u3, x, y, 0.8 + u4, 56 * std::cos(theta), 56 * std::sin(theta));
      break;
    }
    case MoodParticle::voidMote:
      spawn(argb, mood.particle, 3 + 4 * u3, x, y, 0.84 + 1.26 * u4, 8.4 * d, 8.4 * (u2 - 0.5));
      break;
    case MoodParticle::plankton:
      spawn(argb, mood.particle, 4 + 5 * u3, x, y, 0.42 + 0.84 * u4, 7 * d, -1.4 - 4.2 * u2);
      break;
    case MoodParticle::bubble:
      spawn(argb, mood.particle, 2.5 + 2.5 * u3, x, y, 0.9 + 1.3 * u4, 4 * d, -14 - 14 * u2);
      break;
    case MoodParticle::dust:
      // Built on c, not d, the sideways speed is always positive, 4.2 to 9.8, so dust drifts one
      // way; petals do the same.
      spawn(argb, mood.particle, 4 + 4 * u3, x, y, (0.7 + u4) * s, 4.2 + 5.6 * c, 1.4 + 2.8 * u2);
      break;
    case MoodParticle::flake:
      spawn(argb, mood.particle, 4 + 4 * u3, x, y, (0.42 + 0.5 * u4) * s, 14 * d + w, 11.2 + 14 * u2);
      break;
    case MoodParticle::petal:
      spawn(argb, mood.particle, 4 + 4 * u3, x, y, 0.59 + 0.5 * u4, 5.6 + 11.2 * c, 8.4 + 8.4 * u2);
      break;
    case MoodParticle::rain:
      // update stops a drop at 0.8 of its life, so dividing by 0.8 makes 0.2 to 0.55 s the time it
      // falls. With u3 = 0 the life is 0.25 s: 0.2 falling and 0.05 as splash.
      spawn(argb, mood.particle, (0.2 + 0.35 * u3) / 0.8, x, y, 0.8 + 0.5 * u4, w + 12 * d, 300 + 90 * u2);
      break;
  }
}

}  // namespace quill::client
