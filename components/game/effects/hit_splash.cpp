/*
 * Throws a short burst of drops around the point (8, 8): four tears and four droplets fly out
 * along the diagonals, slow down, fall and fade. The constructor fixes their starting places and
 * speeds, update() moves them until the splash's time is up, and render() takes size and fade from
 * progress() and a tear's direction from its velocity. Nothing is random, so splashes given the
 * same frame times look alike. HitSplashes advances its splashes and then erases the finished
 * ones.
 */
#include "components/game/effects/hit_splash.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "components/game/effects/effect_drawing.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

using engine::Vector2;

// A drop nearly at rest has no usable direction, so below a speed of 0.01 it points straight up (y
// runs down).
double angleOf(Vector2 velocity) {
  return std::hypot(velocity.x, velocity.y) < 0.01 ? -std::numbers::pi / 2 : std::atan2(velocity.y, velocity.x);
}

Vector2 turned(Vector2 centre, double angle, double lx, double ly) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return Vector2(centre.x + lx * c - ly * s, centre.y + lx * s + ly * c);
}

Vector2 quad(Vector2 a, Vector2 control, Vector2 b, double t) {
  const double u = 1 - t;
  return Vector2(u * u * a.x + 2 * u * t * control.x + t * t * b.x, u * u * a.y + 2 * u * t * control.y + t * t * b.y);
}

engine::Paint fillOf(std::uint32_t rgb, double alpha) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(0xFF000000 | rgb).withAlpha(alpha);
  return p;
}

}  // namespace

HitSplashAnimation::HitSplashAnimation() {
  constexpr std::array<std::array<double, 2>, 4> kDiagonals = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
  for (std::size_t i = 0; i < kDiagonals.size(); ++i) {
    // In doubles: the drops' paths are fixed to the digit, not to a float's.
    const double n = std::hypot(kDiagonals[i][0], kDiagonals[i][1]);
    const struct {
      double x, y;
    } d{kDiagonals[i][0] / n, kDiagonals[i][1] / n};
    const double k = static_cast<double>(i);
    // Speeds grow with the diagonal's index, 22, 23.5, 25 and 26.5 before scaling for the tears,
    // so the four do not fly out evenly.
    const double tearSpeed = (22 + 1.5 * k) * kScale;
    const double dropSpeed = (14 + k) * kScale;
    _particles[2 * i] = {8, 8, d.x * tearSpeed, d.y * tearSpeed, 1.785, true};
    _particles[2 * i + 1] = {8 + d.x * 1.26, 8 + d.y * 1.26, d.x * dropSpeed, d.y * dropSpeed + 2.1, 0.945, false};
  }
}

double HitSplashAnimation::progress() const {
  return std::clamp(_elapsed / kSeconds, 0.0, 1.0);
}

void HitSplashAnimation::update(double dt) {
  // Written so that a NaN fails it as well as a negative time; zero passes and moves nothing.
  if (_finished || !(dt >= 0)) return;
  _elapsed += dt;
  if (_elapsed >= kSeconds) {
    _finished = true;
    return;
  }
  // The drag is the share of speed kept over a second, so two half steps of it slow a drop as much
  // as one whole step.
  const double keepX = std::pow(kDragX, dt);
  const double keepY = std::pow(kDragY, dt);
  for (BloodParticle& p : _particles) {
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.vx *= keepX;
    p.vy = (p.vy + kGravity * dt) * keepY;
  }
}

std::array<Vector2, 16> HitSplashAnimation::tearOutline(Vector2 centre, Vector2 velocity, double s) {
  const double angle = angleOf(velocity);
  const Vector2 tip(1.6 * s, 0);
  const Vector2 tail(-0.9 * s, 0);
  const Vector2 upper(0.4 * s, -0.85 * s);
  const Vector2 lower(0.4 * s, 0.85 * s);
  std::array<Vector2, 16> out{};
  std::size_t at = 0;
  for (int i = 0; i <= 8; ++i) {
    const Vector2 l = quad(tip, upper, tail, i / 8.0);
    out[at++] = turned(centre, angle, l.x, l.y);
  }
  // Starts at 1 and stops before 8, as the tail and the tip are already in: 9 + 7 points fill the
  // 16.
  for (int i = 1; i < 8; ++i) {
    const Vector2 l = quad(tail, lower, tip, i / 8.0);
    out[at++] = turned(centre, angle, l.x, l.y);
  }
  return out;
}

Vector2 HitSplashAnimation::tearGlint(Vector2 centre, Vector2 velocity, double s) {
  return turned(centre, angleOf(velocity), 0.15 * s, -0.25 * s);
}

void HitSplashAnimation::render(engine::Canvas& canvas) const {
  if (_finished) return;
  const double t = progress();
  const double b = 1 - t;
  if (t < kFlashUntil) {
    const double f = 1 - t / kFlashUntil;
    canvas.drawCircle(Vector2(8, 8), (2.8 + 3.5 * (1 - f)) * kScale,
                      fillOf(kFlashRgb, std::round(140 * f) / 255.0));
  }
  // Squared, so the fade is quickest at first: halfway through it is 64 of 255. Rounding brings it
  // to 0 shortly before the end, and no drop is drawn from then on.
  const double alphaByte = std::round(255 * b * b);
  if (alphaByte <= 0) return;
  std::vector<Vector2> outline(16);
  for (const BloodParticle& p : _particles) {
    const Vector2 at(p.x, p.y);
    if (!p.tear) {
      canvas.drawCircle(at, p.size * b, fillOf(kDropletRgb, alphaByte / 255));
      continue;
    }
    // A tear shrinks only towards three quarters of its size, while a droplet shrinks towards
    // nothing.
    const double s = p.size * (0.75 + 0.25 * b);
    const Vector2 v(p.vx, p.vy);
    const auto shape = tearOutline(at, v, s);
    // A hit on many creatures at once throws the same tears over each.
    const engine::Paint tear = fillOf(kTearRgb, alphaByte / 255);
    if (!fxdraw::drawKeptPolygon(canvas, shape, tear)) {
      std::copy(shape.begin(), shape.end(), outline.begin());
      canvas.drawPolygon(outline, tear);
    }
    canvas.drawCircle(tearGlint(at, v, s), 0.35 * s, fillOf(kGlintRgb, std::round(0.45 * alphaByte) / 255));
  }
}

void HitSplashes::update(double dt) {
  for (HitSplashAnimation& s : _splashes) s.update(dt);
  std::erase_if(_splashes, [](const HitSplashAnimation& s) { return s.finished(); });
}

void HitSplashes::render(engine::Canvas& canvas) const {
  for (const HitSplashAnimation& s : _splashes) s.render(canvas);
}

}  // namespace quill::client
