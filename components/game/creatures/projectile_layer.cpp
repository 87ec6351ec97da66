#include "components/game/creatures/projectile_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "components/game/effects/spell_effects.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

using engine::Color;
using engine::Paint;
using engine::Vector2;

constexpr std::array<std::uint32_t, 7> kWandArgb = {0xFFD32F45, 0xFFFF1744, 0xFFFF6A20, 0xFF7AD8FF,
                                                    0xFFFFE066, 0xFFA8D060, 0xFFB0006A};

double length(Vector2 v) {
  return std::hypot(v.x, v.y);
}

bool finite(Vector2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

Vector2 creatureCentre(const Creature& c) {
  return c.position() + Vector2(kTileSize / 2, kTileSize / 2);
}

std::uint32_t ProjectileLayer::wandArgb(DamageElement element) {
  return kWandArgb[static_cast<std::size_t>(element)];
}

ProjectileLayer::ProjectileLayer(std::int64_t priority) : engine::Component(priority) {}

void ProjectileLayer::launch(ProjectileKind kind, Vector2 from, Vector2 to, std::uint32_t argb, CreatureHandle target) {
  // A peer's coordinates may be anything: a flight that cannot be drawn is not kept.
  if (!finite(from) || !finite(to)) return;
  const double speed =
      kind == ProjectileKind::arrow ? kArrowSpeed : (kind == ProjectileKind::magicMissile ? kMissileSpeed : kOrbSpeed);
  _flights.push_back(
      Projectile{.kind = kind, .position = from, .to = to, .target = std::move(target), .argb = argb, .speed = speed});
  if (kind == ProjectileKind::rock) RockProjectile::drawAngles(_flights.back().spin, _flights.back().specks);
  ++_launched;
  while (_flights.size() > kMaxProjectiles) _flights.pop_front();
}

void ProjectileLayer::launch(ProjectileKind kind, Vector2 from, Vector2 to, const FlightStyle& style,
                             CreatureHandle target) {
  launch(kind, from, to, style.coreArgb, std::move(target));
  if (_flights.empty() || !finite(from) || !finite(to)) return;
  Projectile& p = _flights.back();
  p.trailArgb = style.trailArgb;
  if (std::isfinite(style.speed) && style.speed > 0) p.speed = std::min(style.speed, 2000.0);
  if (std::isfinite(style.radius) && style.radius > 0) p.radius = std::min(style.radius, 8.0);
}

void ProjectileLayer::fly(ProjectileKind kind, Vector2 from, Vector2 to, const FlightStyle& style, Landed landed,
                          CreatureHandle target) {
  const std::uint64_t before = _launched;
  launch(kind, from, to, style, target);
  if (_launched == before) return;
  Projectile& p = _flights.back();
  auto arrivedAt = std::make_shared<std::optional<Vector2>>();
  // Aimed at a creature it follows it; aimed at a point it keeps to it.
  const std::optional<Vector2> fixed = target.get() != nullptr ? std::nullopt : std::optional(to);
  switch (kind) {
    case ProjectileKind::magicMissile:
      p.body = std::make_shared<MagicMissileProjectile>(
          p.argb, from, [arrivedAt] { *arrivedAt = Vector2(); },
          MagicMissileProjectile::Options{.speed = p.speed, .target = target, .to = fixed});
      break;
    case ProjectileKind::spellOrb:
      p.body = std::make_shared<HeavyMissileProjectile>(
          from, p.argb, p.trailArgb != 0 ? p.trailArgb : 0xFFFFFFFF, nullptr,
          [arrivedAt](Vector2 impact, const CreatureHandle&, std::optional<Vector2>) { *arrivedAt = impact; },
          HeavyMissileProjectile::Options{.speed = p.speed, .target = target, .to = fixed});
      break;
    case ProjectileKind::rock:
      // A rock is thrown at one pace whoever throws it.
      p.speed = RockProjectile::kSpeed;
      p.body = std::make_shared<RockProjectile>(from, nullptr, [arrivedAt] { *arrivedAt = Vector2(); },
                                                RockProjectile::Options{.target = target, .to = fixed});
      break;
    case ProjectileKind::arrow:
    case ProjectileKind::cone:
    case ProjectileKind::breath:
      // Not a spell's body: it flies as any other and lands nothing.
      return;
  }
  p.landed = std::move(landed);
  p.arrivedAt = std::move(arrivedAt);
}

void ProjectileLayer::launchCone(Vector2 from, Vector2 direction, double reachPixels, double halfAngle,
                                 std::uint32_t argb) {
  const double n = length(direction);
  if (!finite(from) || !(n > 0) || !std::isfinite(n) || !std::isfinite(reachPixels) || !std::isfinite(halfAngle)) {
    return;
  }
  _flights.push_back(Projectile{.kind = ProjectileKind::cone,
                                .position = from,
                                .to = from,
                                .argb = argb,
                                .direction = Vector2(direction.x / n, direction.y / n),
                                .reach = std::clamp(reachPixels, 0.0, 16.0 * 16),
                                .halfAngle = std::clamp(halfAngle, 0.0, std::numbers::pi / 2)});
  ++_launched;
  while (_flights.size() > kMaxProjectiles) _flights.pop_front();
}

void ProjectileLayer::launchBreath(Vector2 from, Vector2 direction, int rangeTiles, double halfAngle,
                                   std::uint32_t argb) {
  // A breath whose direction has no length opens along +x.
  const Vector2 dir = length(direction) > 0 && std::isfinite(length(direction)) ? direction : Vector2(1, 0);
  const std::size_t before = _flights.size();
  const std::uint64_t launched = _launched;
  launchCone(from, dir, std::clamp(rangeTiles, 0, 16) * kTileSize, halfAngle, argb);
  if (_launched != launched && _flights.size() >= before && !_flights.empty()) _flights.back().kind = ProjectileKind::breath;
}

void ProjectileLayer::advance(double dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // The landings run once the flights are settled: what one lands may
  // launch another.
  std::vector<Landing> due;
  for (Projectile& p : _flights) {
    p.age += dt;
    if (p.kind == ProjectileKind::cone || p.kind == ProjectileKind::breath) continue;
    if (const Creature* t = p.target.get()) p.to = creatureCentre(*t);
    if (p.body) {
      p.body->update(dt);
      p.position = p.body->position();
      // The flight's bound lands it on its mark, so no spell goes unseen.
      const bool late = !p.body->ended() && p.age >= kMaxFlightSeconds;
      const bool arrived = p.arrivedAt && p.arrivedAt->has_value();
      if ((late || arrived) && p.landed) {
        const Vector2 at = arrived && p.kind == ProjectileKind::spellOrb ? **p.arrivedAt : p.to;
        due.push_back({std::move(p.landed), at, p.age});
        p.landed = nullptr;
      }
      continue;
    }
    const Vector2 left = p.to - p.position;
    const double d = length(left);
    const double step = p.speed * dt;
    p.position = d <= step ? p.to : p.position + left * (step / d);
  }
  std::erase_if(_flights, [](const Projectile& p) {
    if (p.kind == ProjectileKind::cone) return p.age >= kConeSeconds;
    if (p.kind == ProjectileKind::breath) return p.age >= DragonBreathConeEffect::kSeconds;
    if (p.body) return p.body->ended() || p.age >= kMaxFlightSeconds;
    return p.age >= kMaxFlightSeconds || length(p.to - p.position) < 0.5;
  });
  for (Landing& l : due) l.landed(l.at, l.flew);
}

void ProjectileLayer::render(engine::Canvas& canvas) {
  for (const Projectile& p : _flights) {
    if (p.body) {
      p.body->render(canvas);
      continue;
    }
    Paint paint;
    paint.isAntiAlias = true;
    paint.color = Color::fromArgb32(p.argb);
    const Vector2 to = p.to - p.position;
    const double d = length(to);
    const Vector2 dir = d > 0 ? to * (1 / d) : Vector2(1, 0);
    switch (p.kind) {
      case ProjectileKind::arrow: {
        // A shaft along the flight with a head at its front.
        Paint shaft;
        shaft.isAntiAlias = true;
        shaft.strokeWidth = 1;
        shaft.color = Color::fromArgb32(0xFF8A6A3A);
        canvas.drawLine(p.position - dir * 6, p.position, shaft);
        const Vector2 side(-dir.y, dir.x);
        paint.color = Color::fromArgb32(0xFFD8D8D0);
        canvas.drawPolygon(
            {p.position + dir * 2, p.position - dir * 1.5 + side * 1.5, p.position - dir * 1.5 - side * 1.5}, paint);
        break;
      }
      case ProjectileKind::magicMissile:
        MagicMissileProjectile::draw(canvas, p.position, p.argb);
        break;
      case ProjectileKind::spellOrb:
        // The heavy missile's two colours: its main one and a core of its trail's.
        HeavyMissileProjectile::draw(canvas, p.position, p.argb, p.trailArgb != 0 ? p.trailArgb : 0xFFFFFFFF);
        break;
      case ProjectileKind::rock:
        RockProjectile::draw(canvas, p.position, p.spin + 9.5 * p.age, p.specks);
        break;
      case ProjectileKind::breath:
        DragonBreathConeEffect::draw(canvas, p.position, p.argb, p.reach, std::atan2(p.direction.y, p.direction.x),
                                     p.halfAngle, std::clamp(p.age / DragonBreathConeEffect::kSeconds, 0.0, 1.0),
                                     _scratch);
        break;
      case ProjectileKind::cone: {
        // A wedge that flashes and fades.
        const double fade = std::max(0.0, 1 - p.age / kConeSeconds);
        paint.color = paint.color.withAlpha(0.45 * fade);
        const double a0 = std::atan2(p.direction.y, p.direction.x);
        std::vector<Vector2> wedge{p.position};
        constexpr int kSteps = 8;
        for (int i = 0; i <= kSteps; ++i) {
          const double a = a0 - p.halfAngle + 2 * p.halfAngle * i / kSteps;
          wedge.push_back(p.position + Vector2(std::cos(a), std::sin(a)) * p.reach);
        }
        canvas.drawPolygon(wedge, paint);
        break;
      }
    }
  }
}

}  // namespace quill::client
