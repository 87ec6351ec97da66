/*
 * Moves and draws short-lived spell looks: spark bursts, jagged lightning, homing or aimed
 * projectiles, flying chips and an opening fire cone. Constructors clean their input and draw the
 * random values, update adds the frame's time and moves the state on, and render shifts the canvas
 * to the effect's box before calling paint. Both stop doing anything once end has run. The
 * projectiles share one pattern: find the destination, step towards it past obstacles, and on
 * arrival move the callback out, end, and then call it. The static draw functions take all they
 * need as arguments, so a look can be drawn without an effect object.
 */
#include "components/game/effects/spell_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/creatures/creature.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/effect_drawing.h"
#include "components/game/effects/effect_measures.h"
#include "components/game/map/map_layer.h"
#include "components/game/map/projectile_collision.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"

namespace quill::client {

using engine::Vector2;
using namespace fxdraw;

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// ---- The placed box.

PlacedEffect::PlacedEffect(Vector2 position, double size, EffectAnchor anchor, std::int64_t priority)
    : engine::Component(priority),
      _position(effectFinitePoint(position) ? position : Vector2()),
      _size(effectSane(size, 0, 4096, 0)),
      _anchor(anchor) {}

// Undone by centreOfBox: a centred box of side 16 at (100, 100) has its corner at (92, 92), and
// the local centre (8, 8) lands on (100, 100) again.
Vector2 PlacedEffect::boxTopLeft() const {
  return _anchor == EffectAnchor::centre ? _position - Vector2(_size / 2, _size / 2) : _position;
}

void PlacedEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  engine::CanvasSave save(canvas);
  const Vector2 corner = boxTopLeft();
  canvas.translate(corner.x, corner.y);
  paint(canvas);
}

void PlacedEffect::end() {
  if (_ended) return;
  // Set before the removal, so a second call made while that runs returns at once.
  _ended = true;
  removeFromParent();
}

// ---- Spell burst.

SpellBurstEffect::SpellBurstEffect(std::uint32_t primaryArgb, std::uint32_t secondaryArgb, Vector2 centre,
                                   double seconds, double radius, Options options, EffectRandom random)
    : PlacedEffect(centre, std::max(32.0, 2 * effectSane(radius, 0, 1024, 0) + 8), EffectAnchor::centre, kPriority),
      _primary(primaryArgb),
      _secondary(secondaryArgb),
      _duration(effectSane(seconds, 0, 30, 0)),
      _radius(effectSane(radius, 0, 1024, 0)),
      _implode(options.implode) {
  // Spark speeds follow the radius but have a floor: radius 10 still uses 40, giving about 22 to
  // 50 pixels a second, while radius 40 uses 64, giving about 35 to 80.
  const double scale = std::max(40.0, 1.6 * _radius);
  const double range = _radius > 40 ? 3.5 : 1.8;
  const int count = std::clamp(options.sparkCount, 0, 256);
  _sparks.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    BurstSpark s;
    s.angle = 2 * kPi * random.nextDouble();
    s.speed = (0.55 + 0.7 * random.nextDouble()) * scale;
    s.size = 1.4 + range * random.nextDouble();
    if (_implode) {
      // An implosion's sparks start between 0.7 and 1.05 of the radius, so some begin just outside
      // the ring. Their place is set here because paint may run before the first moving update.
      s.startDistance = (0.7 + 0.35 * random.nextDouble()) * _radius;
      s.x = s.startDistance * std::cos(s.angle);
      s.y = s.startDistance * std::sin(s.angle);
    }
    _sparks.push_back(s);
  }
}

void SpellBurstEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  // Checked ahead of the motion: a burst of zero duration ends here, so the division by
  // `_duration` below always has a positive divisor.
  if (_elapsed >= _duration) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  if (_implode) {
    // The place is worked out afresh from the elapsed time, so frame length does not matter. The
    // square makes sparks gather pace inwards: at half time they are still at 0.75 of their
    // starting distance.
    const double k = effectClamp01(_elapsed / _duration);
    for (BurstSpark& s : _sparks) {
      s.x = s.startDistance * (1 - k * k) * std::cos(s.angle);
      s.y = s.startDistance * (1 - k * k) * std::sin(s.angle);
    }
    return;
  }
  // Outward sparks are stepped frame by frame instead: each moves at the speed it had when the
  // frame began, and the drag is applied afterwards for the next one.
  const double drag = dragKept(0.12, dt);
  for (BurstSpark& s : _sparks) {
    s.x += std::cos(s.angle) * s.speed * dt;
    s.y += std::sin(s.angle) * s.speed * dt;
    s.speed *= drag;
  }
}

double SpellBurstEffect::ringRadius() const {
  // A zero duration counts as finished, which avoids dividing by zero when the burst is drawn
  // before its first update.
  const double t = _duration > 0 ? effectClamp01(_elapsed / _duration) : 1.0;
  return _implode ? _radius * (1 - 0.75 * t) : _radius * (0.25 + 0.75 * t);
}

void SpellBurstEffect::paint(engine::Canvas& canvas) {
  const double t = _duration > 0 ? effectClamp01(_elapsed / _duration) : 1.0;
  const double e = 1 - t;
  const Vector2 c = centreOfBox();
  const double f = ringRadius();
  if (f > 0.5) {
    canvas.drawCircle(c, f, fill(_primary, 0.28 * e));
    canvas.drawCircle(c, 0.72 * f, fill(_primary, 0.22 * e));
    canvas.drawCircle(c, 0.42 * f, fill(_secondary, 0.5 * e));
    canvas.drawCircle(c, f, stroke(_secondary, 0.65 * e, std::max(1.5, 0.04 * _radius)));
  }
  // Sparks start at 200 / 255 and fade in whole 255ths. Once 200 * e rounds to 0 they are skipped,
  // though the ring above was still drawn.
  const double alpha = std::clamp(std::round(200 * e), 0.0, 255.0) / 255;
  if (alpha <= 0) return;
  // Each spark's glow, a small disc, and over it its core: whole world
  // pixels, snapped to the world's grid, so the sparks stay crisp however
  // the box falls. The glows go to the painter as one batch of rows.
  const Vector2 corner = boxTopLeft();
  // One buffer serves both batches, glows first and cores second. It is cleared before each, and
  // being a member it keeps its capacity from frame to frame.
  _pixels.clear();
  for (const BurstSpark& s : _sparks) {
    // The glow shrinks to 55% of the spark's size over the burst's life; one of 0.2 pixels or less
    // is left out.
    const double r = s.size * (1 - 0.45 * t);
    if (r > 0.2) appendDiscRows(corner + c + Vector2(s.x, s.y), r, corner, _pixels);
  }
  if (!_pixels.empty()) canvas.drawRects(_pixels, fill(_secondary, 0.35 * alpha));
  _pixels.clear();
  for (const BurstSpark& s : _sparks) {
    // Floored in world coordinates and only then made local. With the corner at 10.3 and the spark
    // 5.5 from it, 15.8 floors to 15, the local value is 4.7, and the translation brings it back
    // to exactly 15.
    const double wx = std::floor(corner.x + c.x + s.x);
    const double wy = std::floor(corner.y + c.y + s.y);
    _pixels.push_back(engine::Rect::fromLTWH(wx - corner.x, wy - corner.y, 1, 1));
  }
  engine::Paint core = fill(_secondary, alpha);
  core.isAntiAlias = false;
  canvas.drawRects(_pixels, core);
}

// ---- Chain lightning.

std::vector<Vector2> ChainLightningEffect::buildJagged(Vector2 from, Vector2 to, EffectRandom& random) {
  const double d = effectDistance(from, to);
  // Ends less than a pixel apart, or a distance that is not a number, give a straight bolt. This
  // also keeps the divisions by `d` below away from zero.
  if (!(d >= 1)) return {from, to};
  // About one segment per 18 pixels, at least three. A bolt of 180 pixels gets 10 segments and a
  // jitter of 14, one of 50 pixels gets 3 segments and a jitter of 6. Capping the distance at 1e5
  // bounds the path at 5556 segments.
  const int n = std::max(3, static_cast<int>(std::lround(std::min(d, 1e5) / 18)));
  const double amplitude = std::min(14.0, 0.12 * d);
  // Unit vector at right angles to the bolt: midpoints are pushed sideways only and keep their
  // even spacing along it. The ends stay exact, so consecutive bolts join.
  const Vector2 normal(-(to.y - from.y) / d, (to.x - from.x) / d);
  std::vector<Vector2> path;
  path.reserve(static_cast<std::size_t>(n) + 1);
  path.push_back(from);
  for (int i = 1; i < n; ++i) {
    const double k = static_cast<double>(i) / n;
    path.push_back(from + (to - from) * k + normal * ((2 * random.nextDouble() - 1) * amplitude));
  }
  path.push_back(to);
  return path;
}

ChainLightningEffect::ChainLightningEffect(Vector2 start, std::function<void(int)> onHop, std::vector<Vector2> points,
                                           Options options, EffectRandom random)
    : PlacedEffect(Vector2(), 0, EffectAnchor::topLeft, kPriority),
      _onHop(std::move(onHop)),
      _options(std::move(options)) {
  // The box sits at the world's origin with no size, so the local coordinates paint uses are world
  // coordinates and the bolts can be stored as given.
  _options.hopDuration = effectSane(_options.hopDuration, 0, 5, 0.07);
  _options.holdDuration = effectSane(_options.holdDuration, 0, 5, 0.1);
  // Dropped before the cut to 32, so unusable points do not use up the limit.
  std::erase_if(points, [](Vector2 p) { return !effectFinitePoint(p); });
  // A record from a peer cannot make a chain without end.
  if (points.size() > 32) points.resize(32);
  Vector2 from = effectFinitePoint(start) ? start : Vector2();
  // Each bolt starts where the one before ended. Without points there are no bolts and no hops are
  // reported; the effect just lasts for the hold time.
  for (const Vector2 to : points) {
    _bolts.push_back(buildJagged(from, to, random));
    from = to;
  }
}

// With the default times, three bolts last 3 * 0.17 + 0.1 = 0.61 s. The last lands at 0.41 s and
// has faded by 0.57 s, so ending does not cut its fade short.
double ChainLightningEffect::duration() const {
  const double step = _options.hopDuration + _options.holdDuration;
  return static_cast<double>(_bolts.size()) * step + _options.holdDuration;
}

void ChainLightningEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  const double step = _options.hopDuration + _options.holdDuration;
  // Hop i lands at i * step + hopDuration, by default at 0.07, 0.24 and 0.41 s. The loop lets one
  // long frame report several hops, in order, and it runs before the end check so that none is
  // lost.
  while (_landed < static_cast<int>(_bolts.size()) && _elapsed >= _landed * step + _options.hopDuration) {
    // Counted before the callbacks run, so a hop is not reported twice if one of them leads back
    // here.
    const int i = _landed++;
    if (_options.onLightningHop) _options.onLightningHop(_options.color, _bolts[static_cast<std::size_t>(i)].back());
    if (_onHop) _onHop(i);
  }
  if (_elapsed >= duration()) end();
}

void ChainLightningEffect::paint(engine::Canvas& canvas) {
  const double h = _options.hopDuration;
  const double hold = _options.holdDuration;
  for (std::size_t i = 0; i < _bolts.size(); ++i) {
    const double m = _elapsed - static_cast<double>(i) * (h + hold);
    if (m < 0) continue;
    // Strength climbs from 0 to 1 during the hop, then falls over 1.6 times the hold. The next
    // bolt starts after one hold, so the two overlap briefly. Zero times are handled apart to
    // avoid dividing by them.
    double s = m < h ? (h > 0 ? m / h : 1.0) : (hold > 0 ? 1 - (m - h) / (1.6 * hold) : 0.0);
    s = effectClamp01(s);
    if (s <= 0) continue;
    const std::vector<Vector2>& path = _bolts[i];
    std::size_t shown = path.size();
    if (m < h && h > 0) {
      // The bolt grows point by point: halfway through the hop, a path of 11 points shows
      // ceil(5.5) = 6. At least two are needed for a line, and buildJagged returns no fewer, so
      // `path[shown - 1]` is valid.
      shown = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(static_cast<double>(path.size()) * m / h)));
      shown = std::min(shown, path.size());
    }
    // The glow is three pixels wide, not five: a wide stroke costs the
    // painter many times a thin one, and a chain draws one a hop.
    strokePolyline(canvas, path, shown, stroke(_options.color, 0.35 * s, 3), _ends);
    strokePolyline(canvas, path, shown, stroke(_options.color, 0.9 * s, 2.2), _ends);
    strokePolyline(canvas, path, shown, stroke(_options.coreColor, 0.85 * s, 1.1), _ends);
    const Vector2 tip = path[shown - 1];
    canvas.drawCircle(tip, 4.5, fill(_options.color, 0.4 * s));
    canvas.drawCircle(tip, 2.2, fill(_options.coreColor, 0.9 * s));
  }
}

// ---- Magic missile.

MagicMissileProjectile::MagicMissileProjectile(std::uint32_t argb, Vector2 start, std::function<void()> onArrive,
                                               Options options)
    : PlacedEffect(start, 10, EffectAnchor::centre, kPriority),
      _argb(argb),
      _onArrive(std::move(onArrive)),
      _options(std::move(options)) {
  _options.speed = effectSane(_options.speed, 0, 10000, 280);
  // An unusable fixed point is forgotten here, so the flight falls back to the target creature.
  if (_options.to && !effectFinitePoint(*_options.to)) _options.to.reset();
}

// A fixed point wins over the creature. A live creature's centre is read anew on each call, which
// is what makes the missile home.
Vector2 MagicMissileProjectile::destination() const {
  if (_options.to) return *_options.to;
  if (const auto t = _options.target.lock()) return effectCentreOf(*t);
  return _position;
}

void MagicMissileProjectile::update(double dt) {
  if (ended()) return;
  tick(dt);
  // Tested before the destination is used: with nowhere to go, destination returns the missile's
  // own position, which would count as an arrival and fire the callback.
  if (!_options.to && creatureGone(_options.target.get())) {
    end();
    return;
  }
  const Vector2 to = destination();
  const double d = effectDistance(_position, to);
  // Arrival is judged before moving, so the last step and the callback fall in different frames.
  // At speed 280 and a frame of 0.05 s, a missile 20 pixels away moves 14, and the next update
  // finds it 6 away, within kArrival. Capping the step at `d` prevents overshooting.
  if (d > kArrival) {
    const double step = std::min(_options.speed * std::max(0.0, dt), d);
    const std::optional<Vector2> next = ProjectileCollision::stepToward(to, _options.obstacles, _position, step);
    // No next position means the way is blocked: the missile disappears and the arrival callback
    // is not called.
    if (!next) {
      end();
      return;
    }
    _position = *next;
    return;
  }
  // Taken out of the member first, so the call can happen after the effect has ended and cannot be
  // repeated by this object.
  const auto arrived = std::move(_onArrive);
  end();
  if (arrived) arrived();
}

void MagicMissileProjectile::paint(engine::Canvas& canvas) {
  draw(canvas, centreOfBox(), _argb);
}

void MagicMissileProjectile::draw(engine::Canvas& canvas, Vector2 c, std::uint32_t argb) {
  const std::uint32_t _argb = argb;
  canvas.drawCircle(c, 4, fill(_argb, 1));
  canvas.drawCircle(c - Vector2(1, 1), 1.6, fillTimes(0xEEFFFFFF, 1));
  canvas.drawCircle(c, 6, fill(_argb, 0.25));
}

// ---- Heavy missile.

HeavyMissileProjectile::HeavyMissileProjectile(Vector2 start, std::uint32_t mainArgb, std::uint32_t coreArgb,
                                               const MapLayer* obstacles, Arrived onArrive, Options options)
    : PlacedEffect(start, effectSane(options.projectileSize, 1, 256, 14), EffectAnchor::centre, kPriority),
      _main(mainArgb),
      _core(coreArgb),
      _obstacles(obstacles),
      _onArrive(std::move(onArrive)),
      _options(std::move(options)) {
  _options.speed = effectSane(_options.speed, 0, 10000, 280);
  if (_options.to && !effectFinitePoint(*_options.to)) _options.to.reset();
}

// A living target comes first, even over a fixed point. The fixed point serves once the target has
// died or gone, and without one the missile flies on to the dead creature for as long as it still
// exists.
Vector2 HeavyMissileProjectile::destination() const {
  if (const Creature* live = _options.target.get(); live != nullptr && live->hp() >= 1) return effectCentreOf(*live);
  if (_options.to) return *_options.to;
  if (const auto held = _options.target.lock()) return effectCentreOf(*held);
  return _position;
}

void HeavyMissileProjectile::arrive(Vector2 at) {
  // Callback and arguments are copied or moved to locals before end, so the call after it does not
  // read the members.
  const auto arrived = std::move(_onArrive);
  const CreatureHandle target = _options.target;
  const std::optional<Vector2> to = _options.to;
  end();
  if (arrived) arrived(at, target, to);
}

void HeavyMissileProjectile::update(double dt) {
  if (ended()) return;
  tick(dt);
  // Only a target that no longer exists ends the flight silently; a dead one that is still held
  // does not.
  if (_options.target.expired() && !_options.to) {
    end();
    return;
  }
  const Vector2 to = destination();
  const double d = effectDistance(_position, to);
  if (d > kArrival) {
    const double step = std::min(_options.speed * std::max(0.0, dt), d);
    const std::optional<Vector2> next = ProjectileCollision::stepToward(to, _obstacles, _position, step);
    // Being blocked still counts as an impact, reported at the last free position, unlike for the
    // magic missile, rock and arrow.
    if (!next) {
      arrive(_position);
      return;
    }
    _position = *next;
    return;
  }
  // Reports the destination itself, which may be up to kArrival pixels ahead of the missile's own
  // position.
  arrive(to);
}

void HeavyMissileProjectile::paint(engine::Canvas& canvas) {
  draw(canvas, centreOfBox(), _main, _core);
}

void HeavyMissileProjectile::draw(engine::Canvas& canvas, Vector2 c, std::uint32_t _main, std::uint32_t _core) {
  const engine::Paint streak = stroke(_main, 0.42, 1.1);
  // Two short strokes on opposite sides of the centre along one fixed diagonal; they do not turn
  // with the flight.
  const std::array<Vector2, 4> ends = {c + Vector2(3.5, -4.5), c + Vector2(7.5, -8.5), c + Vector2(-3.5, 4.5),
                                       c + Vector2(-7.5, 8.5)};
  canvas.drawLines(ends, streak);
  canvas.drawCircle(c, 7.2, fill(_main, 0.26));
  canvas.drawCircle(c, 5.2, fill(_main, 0.16));
  canvas.drawCircle(c, 4.2, fill(_main, 1));
  canvas.drawCircle(c - Vector2(1, 1), 1.6, fill(_core, 1));
}

// ---- Rock.

namespace {
// Every rock draws from one generator, made on first use.
EffectRandom& rockRandom() {
  static EffectRandom random = EffectRandom::unseeded();
  return random;
}
}  // namespace

RockProjectile::RockProjectile(Vector2 start, const MapLayer* obstacles, std::function<void()> onArrive,
                               Options options)
    : PlacedEffect(start, 12, EffectAnchor::centre, kPriority),
      _obstacles(obstacles),
      _onArrive(std::move(onArrive)),
      _options(std::move(options)) {
  if (_options.to && !effectFinitePoint(*_options.to)) _options.to.reset();
  drawAngles(_spin, _specks);
}

// Static and filled through references, so a rock's look can be had without a projectile. It draws
// five numbers from the shared generator, which shifts what later rocks get.
void RockProjectile::drawAngles(double& spin, std::array<double, 4>& specks) {
  EffectRandom& random = rockRandom();
  spin = 2 * kPi * random.nextDouble();
  for (double& a : specks) a = 2 * kPi * random.nextDouble();
}

Vector2 RockProjectile::destination() const {
  if (_options.to) return *_options.to;
  if (const auto t = _options.target.lock()) return effectCentreOf(*t);
  return _position;
}

void RockProjectile::update(double dt) {
  if (ended()) return;
  tick(dt);
  // With no fixed point, the rock ends unheard as soon as its creature is gone; a rock with a
  // fixed point flies on regardless.
  if (!_options.to && creatureGone(_options.target.get())) {
    end();
    return;
  }
  // About one and a half turns a second. The guard keeps a negative or NaN frame time out of the
  // angle.
  if (dt > 0) _spin += 9.5 * dt;
  const Vector2 to = destination();
  const double d = effectDistance(_position, to);
  if (d > kArrival) {
    const double step = std::min(kSpeed * std::max(0.0, dt), d);
    const std::optional<Vector2> next = ProjectileCollision::stepToward(to, _obstacles, _position, step);
    if (!next) {
      end();
      return;
    }
    _position = *next;
    return;
  }
  const auto arrived = std::move(_onArrive);
  end();
  if (arrived) arrived();
}

void RockProjectile::paint(engine::Canvas& canvas) {
  draw(canvas, centreOfBox(), _spin, _specks);
}

void RockProjectile::draw(engine::Canvas& canvas, Vector2 c, double _spin, const std::array<double, 4>& _specks) {
  const engine::Paint dust = fillTimes(0x28786048, 1);
  // The dust is drawn before the rotation, so its three shrinking puffs stay to the left of the
  // rock while the rock itself spins.
  for (int i = 1; i <= 3; ++i) canvas.drawCircle(c + Vector2(-2.2 * i, 0.4 * i), 2.6 - 0.4 * i, dust);
  engine::CanvasSave save(canvas);
  canvas.translate(c.x, c.y);
  canvas.rotate(_spin);
  static const std::vector<Vector2> kOutline = {{-4.5, -2.5}, {-1.5, -5.2}, {3.8, -3.4}, {5.4, 0.6},
                                                {2.6, 4.8},   {-3.2, 4.2},  {-5.6, 0.8}};
  canvas.drawPolygon(kOutline, fill(0xFF6E5A48, 1));
  canvas.drawPolygon(kOutline, stroke(0xFF3E3228, 1, 0.8));
  const engine::Paint speck = fill(0xFF9A8670, 1);
  // Each speck lies 2.8 pixels from the centre, inside the outline, and turns with it because the
  // canvas is already rotated.
  for (const double a : _specks) canvas.drawCircle(Vector2(2.8 * std::cos(a), 2.8 * std::sin(a)), 0.9, speck);
}

// ---- Arrow.

ArrowProjectile::ArrowProjectile(Vector2 start, const MapLayer* obstacles, Options options)
    : PlacedEffect(start, 16, EffectAnchor::centre,
                   options.target.lock() != nullptr || options.onHit ? kPriority : kLookPriority),
      _obstacles(obstacles),
      _options(std::move(options)) {
  // From here on the options are read through the member: the parameter was moved into it, after
  // the base class had taken the priority from it.
  if (_options.to && !effectFinitePoint(*_options.to)) _options.to.reset();
  // Remembered at once, so the arrow still has somewhere to fly if the creature goes before the
  // first update.
  if (const auto t = _options.target.lock()) _lastTargetCentre = effectCentreOf(*t);
  const Vector2 towards = destination() - _position;
  if (towards.x != 0 || towards.y != 0) _angle = std::atan2(towards.y, towards.x);
  // Asked for once; until it is in, the drawn arrow stands in.
  if (!engine::Quarry::images().containsKey(kImage)) (void)engine::Quarry::images().load(kImage);
}

// Fixed point first, then the creature where it is now, then where it was last seen.
Vector2 ArrowProjectile::destination() const {
  if (_options.to) return *_options.to;
  if (const auto t = _options.target.lock()) return effectCentreOf(*t);
  if (_lastTargetCentre) return *_lastTargetCentre;
  return _position;
}

void ArrowProjectile::update(double dt) {
  if (ended()) return;
  tick(dt);
  // Held for the whole update, so the creature checked here still exists when the hit is reported
  // below.
  const std::shared_ptr<Creature> target = _options.target.lock();
  if (target != nullptr) _lastTargetCentre = effectCentreOf(*target);
  if (!_options.to && !_lastTargetCentre) {
    end();
    return;
  }
  const Vector2 to = destination();
  const Vector2 delta = to - _position;
  const double d = effectDistance(_position, to);
  if (d > kArrival) {
    const double step = std::min(kSpeed * std::max(0.0, dt), d);
    const std::optional<Vector2> next = ProjectileCollision::stepToward(to, _obstacles, _position, step);
    if (!next) {
      end();
      return;
    }
    // Aimed afresh on each step, so the arrow turns after a moving creature. On arrival the angle
    // stays as it was, as a very short distance would give an erratic direction.
    _angle = std::atan2(delta.y, delta.x);
    _position = *next;
    return;
  }
  const auto hit = std::move(_options.onHit);
  end();
  // The hit depends on the creature still existing, not on how the arrow was aimed: an arrow sent
  // to a fixed point also reports on arriving there if its target exists.
  if (hit && target != nullptr) hit(_options.target, _options.damage);
}

void ArrowProjectile::paint(engine::Canvas& canvas) {
  draw(canvas, centreOfBox(), _angle);
}

void ArrowProjectile::draw(engine::Canvas& canvas, Vector2 c, double angle) {
  engine::CanvasSave save(canvas);
  canvas.translate(c.x, c.y);
  canvas.rotate(std::isfinite(angle) ? angle : 0);
  // Puts the middle of the 16 pixel square on the pivot, so the arrow turns about its centre and
  // not its corner.
  canvas.translate(-8, -8);
  if (const auto image = engine::Quarry::images().fromCache(kImage)) {
    engine::Paint plain;
    plain.isAntiAlias = false;
    canvas.drawImageRect(*image, image->getBoundingRect(), engine::Rect::fromLTWH(0, 0, 16, 16), plain);
    return;
  }
  const engine::Paint wood = fill(0xFFE8DCC0, 1);
  canvas.drawRect(engine::Rect::fromLTRB(2, 6, 14, 9), wood);
  canvas.drawCircle(Vector2(14, 7.5), 2.2, wood);
}

// ---- Rock impact.

RockImpactEffect::RockImpactEffect(Vector2 at, Options options, EffectRandom random)
    : PlacedEffect(at, 32 * effectSane(options.spread, 0, 16, 1), EffectAnchor::centre, kPriority), _options(options) {
  _options.spread = effectSane(options.spread, 0, 16, 1);
  _options.duration = effectSane(options.duration, 0, 30, 0.42);
  _options.chipCount = std::clamp(options.chipCount, 0, 256);
  const double s = _options.spread;
  // Chip size grows far more slowly than speed: a spread of 16 throws chips 16 times as fast but
  // makes them only twice as large.
  const double q = std::pow(s, 0.25);
  for (int i = 0; i < _options.chipCount; ++i) {
    Chip chip;
    chip.angle = 2 * kPi * random.nextDouble();
    chip.speed = (55 + 70 * random.nextDouble()) * s;
    chip.size = (1.2 + 2.2 * random.nextDouble()) * q;
    chip.rotation = 8 * random.nextDouble();
    _chips.push_back(chip);
  }
}

void RockImpactEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  // Ends before any motion, so an impact of zero duration goes on its first update.
  if (_elapsed >= _options.duration) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  const double drag = dragKept(0.1, dt);
  for (Chip& chip : _chips) {
    // Moved at the current speed, then slowed. The tumbling is not slowed and keeps 6 radians a
    // second to the end.
    chip.x += std::cos(chip.angle) * chip.speed * dt;
    chip.y += std::sin(chip.angle) * chip.speed * dt;
    chip.speed *= drag;
    chip.rotation += 6 * dt;
  }
}

void RockImpactEffect::paint(engine::Canvas& canvas) {
  const double t = _options.duration > 0 ? effectClamp01(_elapsed / _options.duration) : 1.0;
  const double s = _options.spread;
  const Vector2 c = centreOfBox();
  // Two dust discs widen as they fade, the outer from 10 to 18 and the inner from 5 to 9 pixels,
  // both times the spread.
  canvas.drawCircle(c, (10 + 8 * t) * s, fillRgb(90, 74, 58, std::round(70 * (1 - t)) / 255));
  canvas.drawCircle(c, (5 + 4 * t) * s, fillRgb(140, 118, 92, std::round(110 * (1 - t)) / 255));
  const engine::Paint chipPaint = fillRgb(110, 92, 72, std::round(220 * (1 - t)) / 255);
  const double shrink = 1 - 0.35 * t;
  for (const Chip& chip : _chips) {
    // Saved anew for each chip, so one chip's shift and turn do not carry over to the next.
    engine::CanvasSave save(canvas);
    canvas.translate(c.x + chip.x, c.y + chip.y);
    canvas.rotate(chip.rotation);
    const double w = 1.4 * chip.size * shrink;
    const double h = chip.size * shrink;
    canvas.drawRect(engine::Rect::fromLTWH(-w / 2, -h / 2, w, h), chipPaint);
  }
}

// ---- Dragon breath.

double coneEaseOut(double t) {
  // The curve from (0, 0) to (1, 1) with control points (0, 0) and (0.58, 1):
  // x(u) is solved for u by bisection, then y(u) is the eased value.
  t = effectClamp01(t);
  const auto bez = [](double u, double p1, double p2) {
    const double v = 1 - u;
    return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
  };
  // x(u) rises steadily from 0 to 1, so halving the interval 40 times pins u to about 1e-12. For t
  // = 0.5 it finds u near 0.626, and y(u) is about 0.68: the cone is past two thirds of its range
  // at half time.
  double lo = 0;
  double hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    if (bez(mid, 0, 0.58) < t)
      lo = mid;
    else
      hi = mid;
  }
  return bez((lo + hi) / 2, 0, 1);
}

// The box is 2.2 times the range in pixels, at 16 to a tile: 5 tiles reach 80 pixels and get a
// side of 176, so 88 each way holds the full cone. A zero or unusable direction points the cone
// along +x.
DragonBreathConeEffect::DragonBreathConeEffect(std::uint32_t argb, Vector2 apex, int coneRangeTiles, double dirX,
                                               double dirY, double halfAngle)
    : PlacedEffect(apex, std::clamp(coneRangeTiles, 0, 64) * 16 * 2.2, EffectAnchor::centre, kPriority),
      _argb(argb),
      _rangeTiles(std::clamp(coneRangeTiles, 0, 64)),
      _angle(std::isfinite(dirX) && std::isfinite(dirY) ? std::atan2(dirY, dirX) : 0.0),
      _halfAngle(effectSane(halfAngle, 0, kPi, 0)) {}

void DragonBreathConeEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  if (_elapsed >= kSeconds) end();
}

double DragonBreathConeEffect::reach() const {
  return _rangeTiles * 16 * coneEaseOut(_elapsed / kSeconds);
}

// Falls from 1 to 0.15 but not to nothing, so the cone is still faintly visible when update ends
// it.
double DragonBreathConeEffect::fade() const {
  return effectClamp01(1 - 0.85 * effectClamp01(_elapsed / kSeconds));
}

void DragonBreathConeEffect::paint(engine::Canvas& canvas) {
  // Passes the full range and the share of life gone by, and draw does the easing and fading
  // itself; passing reach() here would ease the cone twice.
  draw(canvas, centreOfBox(), _argb, _rangeTiles * 16.0, _angle, _halfAngle, effectClamp01(_elapsed / kSeconds),
       _scratch);
}

void DragonBreathConeEffect::draw(engine::Canvas& canvas, Vector2 c, std::uint32_t _argb, double rangePixels,
                                  double angle, double halfAngle, double t, std::vector<Vector2>& _scratch) {
  const double r = rangePixels * coneEaseOut(t);
  const double f = effectClamp01(1 - 0.85 * effectClamp01(t));
  if (r < 2 || f <= 0.02) return;
  // The sector is given by its starting edge and its width, which centres it on `angle`.
  const double start = angle - halfAngle;
  const double sweep = 2 * halfAngle;
  fillSector(canvas, c, r, start, sweep, fill(_argb, 0.45 * f), _scratch);
  strokeArc(canvas, c, 0.92 * r, start, sweep, stroke(_argb, 0.75 * f, 2.2), _scratch);
  const auto mix = [](std::uint32_t v, int shift) {
    // Moves a channel three quarters of the way to white: 64 becomes 64 + 191 * 0.75 = 207.25,
    // rounded to 207. This pale shade fills the inner 35% of the cone, over the coloured sector.
    const double channel = static_cast<double>((v >> shift) & 0xFF);
    return static_cast<int>(std::round(channel + (255 - channel) * 0.75));
  };
  fillSector(canvas, c, 0.35 * r, start, sweep, fillRgb(mix(_argb, 16), mix(_argb, 8), mix(_argb, 0), 0.35 * f),
             _scratch);
}

}  // namespace quill::client
