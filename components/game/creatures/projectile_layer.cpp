/*
 * Keeps the queue of flights shown over the actors, from launch to landing. The launch overloads
 * and flyHit pass through fly, which builds a body that moves and draws itself; launchCone and
 * launchBreath queue their own entries, and a cone is the one kind without a body. Once a frame,
 * advance moves the bodies, learns of arrivals through a cell shared with their callbacks, erases
 * what is finished and then runs the landing callbacks. The queue is bounded, and each new flight
 * goes to its back.
 */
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

// Infinite for an infinite component and not above zero for a NaN one, so callers test the result
// before dividing by it.
double length(Vector2 v) {
  return std::hypot(v.x, v.y);
}

bool finite(Vector2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

Vector2 creatureCentre(const Creature& c) {
  // The half tile turns the tile's corner into its middle. advance calls this again on each step
  // to re-aim at a moving target.
  return c.position() + Vector2(kTileSize / 2, kTileSize / 2);
}

// An arrow's body is built without a speed option and flies at its own pace, while fly records
// kArrowSpeed in the flight. The two must agree or the recorded speed would be wrong.
static_assert(ProjectileLayer::kArrowSpeed == ArrowProjectile::kSpeed);

std::uint32_t ProjectileLayer::wandArgb(DamageElement element) {
  // The element's number is the table index, unchecked, so its values must stay within 0 to 6 and
  // in the table's order.
  return kWandArgb[static_cast<std::size_t>(element)];
}

ProjectileLayer::ProjectileLayer(std::int64_t priority) : engine::Component(priority) {}

void ProjectileLayer::launch(ProjectileKind kind, Vector2 from, Vector2 to, std::uint32_t argb, CreatureHandle target) {
  launch(kind, from, to, FlightStyle{.coreArgb = argb}, std::move(target));
}

void ProjectileLayer::launch(ProjectileKind kind, Vector2 from, Vector2 to, const FlightStyle& style,
                             CreatureHandle target) {
  // The null callback means that nothing is told of the arrival; advance then skips its landing
  // step for this flight.
  fly(kind, from, to, style, nullptr, std::move(target));
}

void ProjectileLayer::flyHit(ProjectileKind kind, Vector2 from, Vector2 to, std::uint32_t argb, Landed landed,
                             CreatureHandle target) {
  // A hit whose flight cannot be drawn shows at once.
  if (!finite(from) || !finite(to) || kind == ProjectileKind::cone || kind == ProjectileKind::breath) {
    // Runs before flyHit returns, not from advance, with `to` exactly as given and no flight time.
    if (landed) landed(to, 0);
    return;
  }
  fly(kind, from, to, FlightStyle{.coreArgb = argb}, std::move(landed), std::move(target));
  // back() is the flight just queued: the test above repeats fly's own refusals, so fly cannot
  // have returned early, and trimming takes from the front. A new refusal in fly needs the same
  // test here, or this would mark another flight.
  _flights.back().landsWhereItEnds = true;
}

void ProjectileLayer::fly(ProjectileKind kind, Vector2 from, Vector2 to, const FlightStyle& style, Landed landed,
                          CreatureHandle target) {
  // A peer's coordinates may be anything: a flight that cannot be drawn is not kept.
  if (!finite(from) || !finite(to)) return;
  if (kind == ProjectileKind::cone || kind == ProjectileKind::breath) return;
  Projectile p{.kind = kind, .position = from, .to = to, .target = target, .argb = style.coreArgb};
  p.speed =
      kind == ProjectileKind::arrow ? kArrowSpeed : (kind == ProjectileKind::magicMissile ? kMissileSpeed : kOrbSpeed);
  p.trailArgb = style.trailArgb;
  // Zero, negative and non-finite speeds keep the kind's own, and an arrow ignores the style's
  // speed. A style speed of 5000 becomes 2000.
  if (kind != ProjectileKind::arrow && std::isfinite(style.speed) && style.speed > 0) {
    p.speed = std::min(style.speed, 2000.0);
  }
  if (std::isfinite(style.radius) && style.radius > 0) p.radius = std::min(style.radius, 8.0);
  // Shared by the body's callback and the flight. The callback cannot point into `p`, a local that
  // is moved into the queue below, so both hold this cell; it stays empty until the body reports
  // an arrival.
  auto arrivedAt = std::make_shared<std::optional<Vector2>>();
  // Aimed at a living creature it follows it; aimed at a point, or at one
  // already dying, it keeps to the point.
  const std::optional<Vector2> fixed = target.get() != nullptr ? std::nullopt : std::optional(to);
  switch (kind) {
    case ProjectileKind::magicMissile:
      p.body = std::make_shared<MagicMissileProjectile>(
          p.argb, from, [arrivedAt] { *arrivedAt = Vector2(); },
          MagicMissileProjectile::Options{.speed = p.speed, .target = target, .to = fixed});
      break;
    case ProjectileKind::spellOrb:
      // A trail colour of 0 counts as none, and opaque white is passed instead. This is the one
      // body whose callback gives a real point of impact, which advance hands on to the landing.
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
      // An arrow tells only of a creature it hits; one at a point arrives
      // where it vanishes beside it.
      p.body = std::make_shared<ArrowProjectile>(
          from, nullptr,
          ArrowProjectile::Options{
              .onHit = [arrivedAt](const CreatureHandle&, std::int64_t) { *arrivedAt = Vector2(); },
              .target = target,
              .to = fixed});
      break;
    case ProjectileKind::cone:
    case ProjectileKind::breath:
      // Both kinds were turned away at the top; the cases keep the switch complete.
      return;
  }
  // Taken now as well as in advance, so that a flight read before its first step already has its
  // angle.
  if (const auto* arrow = dynamic_cast<const ArrowProjectile*>(p.body.get())) p.spin = arrow->angle();
  if (kind == ProjectileKind::rock) {
    const auto* rock = static_cast<const RockProjectile*>(p.body.get());
    p.spin = rock->spin();
  }
  p.landed = std::move(landed);
  p.arrivedAt = std::move(arrivedAt);
  // Trimming from the front after the push means the newcomer stays: with 128 in flight, the next
  // one pushes out the oldest.
  _flights.push_back(std::move(p));
  ++_launched;
  while (_flights.size() > kMaxProjectiles) _flights.pop_front();
}

void ProjectileLayer::launchCone(Vector2 from, Vector2 direction, double reachPixels, double halfAngle,
                                 std::uint32_t argb) {
  const double n = length(direction);
  // Written as !(n > 0) so that a NaN length is refused along with zero; the division below needs
  // a positive, finite length. A direction of (3, 4) has length 5 and becomes (0.6, 0.8).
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
  if (!finite(from) || !std::isfinite(halfAngle)) return;
  // A breath whose direction has no length opens along +x.
  const Vector2 dir = length(direction) > 0 && std::isfinite(length(direction))
                          ? direction * (1 / length(direction))
                          : Vector2(1, 0);
  // The clamped count sets both the recorded reach and the effect's own length, so the two agree:
  // 40 tiles become 16, and a negative range becomes 0.
  const int tiles = std::clamp(rangeTiles, 0, 16);
  const double half = std::clamp(halfAngle, 0.0, std::numbers::pi / 2);
  _flights.push_back(Projectile{.kind = ProjectileKind::breath,
                                .position = from,
                                .to = from,
                                .argb = argb,
                                .direction = dir,
                                .reach = static_cast<double>(tiles) * kTileSize,
                                .halfAngle = half,
                                .body = std::make_shared<DragonBreathConeEffect>(argb, from, tiles, dir.x, dir.y, half)});
  ++_launched;
  while (_flights.size() > kMaxProjectiles) _flights.pop_front();
}

void ProjectileLayer::advance(double dt) {
  // Also refuses NaN, which would otherwise stick in every age and keep the time limits from ever
  // being met.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // The landings run once the flights are settled: what one lands may
  // launch another.
  std::vector<Landing> due;
  for (Projectile& p : _flights) {
    p.age += dt;
    // A cone has no body, so it must leave the loop before the update calls below. Neither it nor
    // a breath has an arrival cell, which the later steps read.
    if (p.kind == ProjectileKind::cone) continue;
    if (p.kind == ProjectileKind::breath) {
      p.body->update(dt);
      continue;
    }
    // Once the target is gone, `to` keeps the last centre seen, and a late landing still has a
    // place to go.
    if (const Creature* t = p.target.get()) p.to = creatureCentre(*t);
    p.body->update(dt);
    p.position = p.body->position();
    if (const auto* arrow = dynamic_cast<const ArrowProjectile*>(p.body.get())) {
      p.spin = arrow->angle();
      // One at a point arrives where it vanishes beside it.
      if (p.body->ended() && !*p.arrivedAt && !p.target.lock() &&
          length(arrow->destination() - p.position) <= ArrowProjectile::kArrival) {
        *p.arrivedAt = Vector2();
      }
    } else if (const auto* rock = dynamic_cast<const RockProjectile*>(p.body.get())) {
      p.spin = rock->spin();
    }
    if (!p.landed) continue;
    // The flight's bound lands it on its mark, so no spell goes unseen; a
    // hit's flight ended any other way lands where it ended, for the hit
    // was struck already.
    const bool late = !p.body->ended() && p.age >= kMaxFlightSeconds;
    const bool arrived = p.arrivedAt->has_value();
    const bool lost = p.body->ended() && !arrived && p.landsWhereItEnds;
    if (late || arrived || lost) {
      // An orb that arrived lands at its reported impact, a lost hit where its body stopped, and
      // the rest, late ones included, at the mark.
      const Vector2 at = arrived && p.kind == ProjectileKind::spellOrb ? **p.arrivedAt
                         : lost                                      ? p.position
                                                                     : p.to;
      due.push_back({std::move(p.landed), at, p.age});
      // A moved-from function has no promised state. Clearing it makes the test above reliable, so
      // a body that lives on after arriving cannot land twice.
      p.landed = nullptr;
    }
  }
  // Arrival alone does not remove a flight; it stays to be drawn until its body ends or its time
  // is up.
  std::erase_if(_flights, [](const Projectile& p) {
    if (p.kind == ProjectileKind::cone) return p.age >= kConeSeconds;
    if (p.kind == ProjectileKind::breath) return p.body->ended();
    return p.body->ended() || p.age >= kMaxFlightSeconds;
  });
  // A callback may call launch, which changes the queue, so this cannot happen inside the loop
  // above. Each landing carries its own place and time because its flight may already be erased.
  for (Landing& l : due) l.landed(l.at, l.flew);
}

void ProjectileLayer::render(engine::Canvas& canvas) {
  for (const Projectile& p : _flights) {
    if (p.body) {
      p.body->render(canvas);
      continue;
    }
    // A slam's flash: a wedge that flashes and fades.
    Paint paint;
    paint.isAntiAlias = true;
    // Falls in a straight line over the cone's 0.35 seconds: at 0.175 the fade is 0.5 and the
    // alpha 0.225.
    const double fade = std::max(0.0, 1 - p.age / kConeSeconds);
    paint.color = Color::fromArgb32(p.argb).withAlpha(0.45 * fade);
    const double a0 = std::atan2(p.direction.y, p.direction.x);
    // The tip comes first, then nine points along the rim from one edge to the other. With a half
    // angle of 0.4 they stand 0.1 radians apart, and the fifth lies on the direction itself.
    std::vector<Vector2> wedge{p.position};
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i) {
      const double a = a0 - p.halfAngle + 2 * p.halfAngle * i / kSteps;
      wedge.push_back(p.position + Vector2(std::cos(a), std::sin(a)) * p.reach);
    }
    canvas.drawPolygon(wedge, paint);
  }
}

}  // namespace quill::client
