/*
 * Animates small particle looks on the game canvas, five bound to a creature and two placed at a
 * given centre. Where a look has particles, its constructor rolls their starting values once,
 * update moves them, and paint turns them and _elapsed into shapes without moving anything. A
 * bound look holds a handle and looks its creature up again in each update, ending itself when the
 * lookup or the status fails. Looks anchored at the top left paint in the coordinates of a 16 px
 * box, while centred ones measure from centreOfBox().
 */
#include "components/game/effects/status_auras.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/creatures/creature.h"
#include "components/game/effects/effect_drawing.h"

namespace quill::client {

using engine::Vector2;
using namespace fxdraw;

namespace {

constexpr double kStatusAurasPi = std::numbers::pi;

double statusAurasClamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// A NaN or infinite duration becomes 0, as does a negative one, so the aura ends at its first
// update. Long ones are cut: 900 gives 600.
double saneSeconds(double v) {
  return std::isfinite(v) ? std::clamp(v, 0.0, 600.0) : 0.0;
}

// The constructors call this on their parameter while the base is initialised, before the handle
// is moved into its member. A creature already gone gives a default position.
Vector2 startOf(const CreatureHandle& c) {
  const auto held = c.lock();
  return held ? held->position() : Vector2();
}

// The seed depends on the creature's identity and the salt alone, and the salt differs by kind of
// aura. A creature already gone counts as identity 0.
EffectRandom seededBy(const CreatureHandle& c, std::uint64_t salt) {
  const auto held = c.lock();
  return EffectRandom(auraSeed(held ? effectIdentityOf(*held) : 0, salt));
}

// The creature the aura sits on while it is held, lives and has health.
const Creature* standing(const CreatureHandle& c) {
  // This pointer is borrowed and owns nothing. Callers use it within a single call and look it up
  // afresh next time; it must not be stored.
  const Creature* live = c.get();
  return creatureGone(live) ? nullptr : live;
}

}  // namespace

// ---- Frost aura.

FrostAuraEffect::FrostAuraEffect(CreatureHandle creature, double seconds)
    : PlacedEffect(startOf(creature), 16, EffectAnchor::topLeft, kPriority),
      _creature(std::move(creature)),
      _duration(saneSeconds(seconds)) {
  // Seeded from _creature and not the parameter, which has been moved from by now.
  EffectRandom random = seededBy(_creature, kFrostSeedSalt);
  // The order of the draws is part of the look: adding or swapping one changes every later value
  // made from the same seed.
  for (Flake& f : _flakes) {
    f.angle = 2 * kStatusAurasPi * random.nextDouble();
    f.orbit = 4.5 + 5 * random.nextDouble();
    f.angularSpeed = 0.8 + 1.4 * random.nextDouble();
    f.size = 1.1 + 1.4 * random.nextDouble();
    f.bob = 2 * kStatusAurasPi * random.nextDouble();
  }
}

void FrostAuraEffect::update(double dt) {
  if (ended()) return;
  const Creature* c = standing(_creature);
  // The status is tested against the time before this step is added, so the grace covers the
  // aura's first update at _elapsed 0.
  if (c == nullptr || statusAuraEnded(_elapsed, kFrostGraceSeconds, c->stunSeconds() > 0)) {
    end();
    return;
  }
  _position = c->position();
  tick(dt);
  if (_elapsed >= _duration) {
    end();
    return;
  }
  // Written as a negation so that a NaN step returns here too, instead of spoiling every angle for
  // good.
  if (!(dt > 0)) return;
  for (Flake& f : _flakes) f.angle += f.angularSpeed * dt;
}

// Full strength for the first 85 % of the duration, then a straight drop to nothing. With 10 s,
// 8.5 s still gives 1, 9.25 s gives 0.5 and 10 s gives 0. A zero duration counts as finished,
// which also avoids dividing by it.
double FrostAuraEffect::fade() const {
  const double t = _duration > 0 ? statusAurasClamp01(_elapsed / _duration) : 1.0;
  return t <= 0.85 ? 1.0 : statusAurasClamp01(1 - (t - 0.85) / 0.15);
}

namespace {
// A diamond 2s wide and 3.2s tall round p, filled and then outlined from the same points. The
// caller's scratch vector is overwritten, which lets its storage be reused from flake to flake.
void drawCrystal(engine::Canvas& canvas, Vector2 p, double s, double b, std::vector<Vector2>& scratch) {
  scratch = {p + Vector2(0, -1.6 * s), p + Vector2(s, 0), p + Vector2(0, 1.6 * s), p + Vector2(-s, 0)};
  canvas.drawPolygon(scratch, fillRgb(210, 240, 255, byteAlpha(210 * b)));
  canvas.drawPolygon(scratch, strokeRgb(120, 190, 255, byteAlpha(160 * b), 0.6));
}
}  // namespace

void FrostAuraEffect::paint(engine::Canvas& canvas) {
  const double b = fade();
  // Rounding before the division keeps the alpha on whole steps of 255: at half fade, 55 * 0.5 is
  // 27.5, giving 28 / 255.
  canvas.drawCircle(Vector2(8, 8.8), 6.72, fillRgb(160, 220, 255, std::round(55 * b) / 255));
  drawOval(canvas, Vector2(8, 12.48), 4.48, 11.2, strokeRgb(190, 235, 255, std::round(90 * b) / 255, 1.1), _scratch);
  for (const Flake& f : _flakes) {
    // The vertical part is scaled by 0.55, so the circle reads as a tilted ring: an orbit of 8 px
    // reaches 8 px sideways but 4.4 px up and down. The bob adds up to 1.2 px more, each flake at
    // its own offset.
    const Vector2 p(8 + f.orbit * std::cos(f.angle),
                    8.8 + 0.55 * f.orbit * std::sin(f.angle) + 1.2 * std::sin(3 * _elapsed + f.bob) - 2);
    drawCrystal(canvas, p, f.size, b, _scratch);
  }
}

// ---- Hailstorm.

HailstormBurstEffect::HailstormBurstEffect(int radiusTiles, Vector2 centre, EffectRandom random)
    : PlacedEffect(centre, std::clamp(radiusTiles, 0, 32) * 32 + 8, EffectAnchor::centre, kPriority),
      _radius(std::clamp(radiusTiles, 0, 32) * 16.0) {
  // The clamp here must match the two in the initialiser list, or the box, the spread and the
  // stone count would disagree. Three tiles give a box size of 104, a spread of 48 px and 40
  // stones; zero tiles give 28 stones, all on the centre.
  const int count = 4 * std::clamp(radiusTiles, 0, 32) + 28;
  _stones.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Hail h;
    const double theta = 2 * kStatusAurasPi * random.nextDouble();
    // The square root spreads the stones evenly by area. A draw of 0.25 lands at half the radius,
    // so the inner half, a quarter of the area, gets a quarter of the stones; without it they
    // would crowd the middle.
    const double d = std::sqrt(random.nextDouble()) * _radius;
    h.x = std::cos(theta) * d;
    // Starting higher by 0.35 of the radius leaves the stones room to fall through the area.
    h.y = std::sin(theta) * d - 0.35 * _radius;
    h.fall = 55 + 70 * random.nextDouble();
    h.size = 1 + 1.8 * random.nextDouble();
    h.delay = 0.25 * random.nextDouble();
    _stones.push_back(h);
  }
}

void HailstormBurstEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  if (_elapsed >= kSeconds) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  for (Hail& h : _stones) {
    // A stone still waiting neither moves nor gains speed, and paint skips it by the same test.
    if (_elapsed < h.delay) continue;
    h.y += h.fall * dt;
    h.fall += 40 * dt;
  }
}

void HailstormBurstEffect::paint(engine::Canvas& canvas) {
  const double t = statusAurasClamp01(_elapsed / kSeconds);
  const Vector2 c = centreOfBox();
  // The disc shrinks from 0.75 to 0.55 of the radius while it fades; a radius of zero has no disc
  // to draw.
  if (_radius > 0) {
    canvas.drawCircle(c, _radius * (0.55 + 0.2 * (1 - t)), fillRgb(140, 210, 255, std::round(50 * (1 - t)) / 255));
  }
  // Points go in as pairs, top then bottom, so each stone becomes one streak three times its size
  // long, and a single call draws them all. Pushing an odd number of points would shift every
  // later pair.
  _ends.clear();
  for (const Hail& h : _stones) {
    if (_elapsed < h.delay) continue;
    _ends.push_back(c + Vector2(h.x, h.y - 2 * h.size));
    _ends.push_back(c + Vector2(h.x, h.y + h.size));
  }
  canvas.drawLines(_ends, strokeRgb(200, 235, 255, byteAlpha(200 * (1 - t)), 1.1));
}

// ---- Ice shatter.

IceShatterBurst::IceShatterBurst(Vector2 centre, EffectRandom random)
    : PlacedEffect(centre, 35.2 * 1.05, EffectAnchor::centre, kPriority) {
  for (std::size_t i = 0; i < _shards.size(); ++i) {
    Shard& s = _shards[i];
    // Shards start 22.5 degrees apart, each turned by a random extra of up to 0.4 radians, so the
    // ring is full but not regular.
    const double theta = static_cast<double>(i) / 16 * 2 * kStatusAurasPi + 0.4 * random.nextDouble();
    const double m = (40 + 70 * random.nextDouble()) * 1.05;
    s.vx = std::cos(theta) * m;
    // Negative y is up, so the 21 gives every shard an upward push before gravity takes over.
    s.vy = std::sin(theta) * m - 21;
    s.size = (1.2 + 2.2 * random.nextDouble()) * 1.05;
    s.rotation = kStatusAurasPi * random.nextDouble();
  }
}

void IceShatterBurst::update(double dt) {
  if (ended()) return;
  tick(dt);
  if (_elapsed >= kSeconds) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  // One factor serves all shards because it depends only on the step. It slows the sideways speed
  // alone; the vertical speed answers to gravity, gaining 6 px/s in a step of 0.05 s.
  const double drag = dragKept(0.15, dt);
  for (Shard& s : _shards) {
    s.x += s.vx * dt;
    s.y += s.vy * dt;
    s.vy += 120 * dt;
    s.rotation += 8 * dt;
    s.vx *= drag;
  }
}

void IceShatterBurst::paint(engine::Canvas& canvas) {
  const double t = statusAurasClamp01(_elapsed / kSeconds);
  const Vector2 c = centreOfBox();
  canvas.drawCircle(c, (6 + 14 * t) * 1.05, fillRgb(180, 230, 255, std::round(90 * (1 - t)) / 255));
  const engine::Paint shard = fillRgb(210, 240, 255, byteAlpha(220 * (1 - t)));
  for (const Shard& s : _shards) {
    const double co = std::cos(s.rotation);
    const double si = std::sin(s.rotation);
    // Turns a corner about the shard's own middle, then shifts it by the shard's offset and the
    // box's centre. At a quarter turn the top corner (0, -1.8 * size) comes out at (1.8 * size,
    // 0), pointing right.
    const auto at = [&](double x, double y) { return c + Vector2(s.x + x * co - y * si, s.y + x * si + y * co); };
    _scratch = {at(0, -1.8 * s.size), at(s.size, 0), at(0, 1.8 * s.size), at(-s.size, 0)};
    canvas.drawPolygon(_scratch, shard);
  }
}

// ---- Bleeding.

namespace {
// Over a creature's head: the top tile of its figure. The client's figures
// are a tile tall and anchored at their top-left, so that is its own tile.
Vector2 overHead(const Creature& c) {
  return c.position();
}
}  // namespace

BleedingAuraEffect::BleedingAuraEffect(CreatureHandle creature, double seconds)
    : PlacedEffect(startOf(creature), 16, EffectAnchor::topLeft, kPriority),
      _creature(std::move(creature)),
      _duration(saneSeconds(seconds)) {
  EffectRandom random = seededBy(_creature, kBleedingSeedSalt);
  for (Drop& d : _drops) {
    d.x = (random.nextDouble() - 0.5) * 10;
    d.y = random.nextDouble() * 8;
    d.fall = 10 + 8 * random.nextDouble();
    // A random starting phase keeps the drops from falling in step.
    d.phase = random.nextDouble();
  }
}

void BleedingAuraEffect::update(double dt) {
  if (ended()) return;
  const Creature* c = standing(_creature);
  if (c == nullptr || statusAuraEnded(_elapsed, kBleedingGraceSeconds, c->statuses().isBleeding())) {
    end();
    return;
  }
  _position = overHead(*c);
  tick(dt);
  if (_elapsed >= _duration) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  // The phase is the share of a fall already done, and fmod sends a finished drop back to the top
  // even after a long step. A fall of 12.5 makes one full cycle a second.
  for (Drop& d : _drops) d.phase = std::fmod(d.phase + d.fall * 0.08 * dt, 1.0);
}

void BleedingAuraEffect::paint(engine::Canvas& canvas) {
  for (const Drop& d : _drops) {
    // A drop fades as it falls but keeps at least a fifth of its strength: phase 0.5 gives 90 /
    // 255, and phase 0.9 stops at 36 / 255.
    const double alpha = std::round(180 * std::clamp(1 - d.phase, 0.2, 1.0)) / 255;
    canvas.drawCircle(Vector2(8 + d.x, 8.8 + d.y + 12 * d.phase), 1.6, fillRgb(200, 20, 40, alpha));
  }
}

// ---- Blood aura.

BloodAuraEffect::BloodAuraEffect(CreatureHandle body, int areaRadiusTiles, double seconds, TimeLeft timeLeft)
    : PlacedEffect(startOf(body) + Vector2(8, 8), (2 * std::clamp(areaRadiusTiles, 0, 16) + 2) * 16.0,
                   EffectAnchor::centre, kPriority),
      _body(std::move(body)),
      _radius(std::clamp(areaRadiusTiles, 0, 16)),
      _duration(saneSeconds(seconds)),
      _timeLeft(std::move(timeLeft)) {}

void BloodAuraEffect::update(double dt) {
  if (ended()) return;
  // The lock keeps the body in existence until its position has been read below.
  const auto held = _body.lock();
  bool stays = held != nullptr;
  // Without a _timeLeft callback a dead body keeps its aura; with one, death or a time of 0 ends
  // it at once, as no grace applies here.
  if (stays && _timeLeft) stays = held->alive() && _timeLeft() > 0;
  if (!stays) {
    end();
    return;
  }
  // Adding 8 moves from the tile's top left to its middle, because this effect is anchored at its
  // centre.
  _position = held->position() + Vector2(8, 8);
  tick(dt);
  if (_elapsed >= _duration) end();
}

// Swings between 0.3 and 1, about once every 1.5 s, starting at 0.65. It never reaches 0, so a
// ring with a radius does not vanish in mid-beat.
double BloodAuraEffect::pulse() const {
  return 0.65 + 0.35 * std::sin(4.2 * _elapsed);
}

void BloodAuraEffect::paint(engine::Canvas& canvas) {
  const double s = pulse();
  const Vector2 c = centreOfBox();
  // The pulse scales size and opacity together: three tiles give a ring of 48 px at the peak and
  // 14.4 px at the lowest. A radius of zero draws nothing.
  const double r = _radius * 16 * s;
  if (r <= 0) return;
  canvas.drawCircle(c, r, strokeRgb(180, 20, 45, std::round(55 * s) / 255, 2.5));
  canvas.drawCircle(c, r * 0.72, strokeRgb(255, 60, 90, std::round(35 * s) / 255, 1.2));
}

// ---- Confusion.

ConfusionAuraEffect::ConfusionAuraEffect(CreatureHandle creature, double seconds)
    : PlacedEffect(startOf(creature), 16, EffectAnchor::topLeft, kPriority),
      _creature(std::move(creature)),
      _duration(saneSeconds(seconds)) {
  EffectRandom random = seededBy(_creature, kConfusionSeedSalt);
  for (Star& s : _stars) {
    s.angle = random.nextDouble() * 2 * kStatusAurasPi;
    s.orbit = 5.5 + 4.5 * random.nextDouble();
    s.angularSpeed = 1.6 + 2.2 * random.nextDouble();
    s.size = 1.6 + 1.2 * random.nextDouble();
    s.tint = random.nextDouble();
  }
}

void ConfusionAuraEffect::update(double dt) {
  if (ended()) return;
  const Creature* c = standing(_creature);
  if (c == nullptr || statusAuraEnded(_elapsed, kConfusionGraceSeconds, c->statuses().isConfused())) {
    end();
    return;
  }
  _position = overHead(*c);
  tick(dt);
  if (_elapsed >= _duration) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  for (Star& s : _stars) s.angle += s.angularSpeed * dt;
}

// Full until 82 % of the duration, then down to 0: with 10 s, 9.1 s gives 0.5. A zero duration
// gives 0.
double ConfusionAuraEffect::fade() const {
  const double t = _duration > 0 ? statusAurasClamp01(_elapsed / _duration) : 1.0;
  return t <= 0.82 ? 1.0 : statusAurasClamp01(1 - (t - 0.82) / 0.18);
}

void ConfusionAuraEffect::paint(engine::Canvas& canvas) {
  const double b = fade();
  const Vector2 head(8, 3.52);
  canvas.drawCircle(head, 5.44, fillRgb(255, 220, 90, std::round(38 * b) / 255));
  _scratch.clear();
  // Seventeen points wind outwards over 288 degrees, from 3 px to 11.8 px, flattened like the
  // stars' orbits. The _elapsed term turns the whole spiral.
  for (int k = 0; k <= 16; ++k) {
    const double a = k / 16.0 * 1.6 * kStatusAurasPi + 3.2 * _elapsed;
    const double rho = 3 + 0.55 * k;
    _scratch.push_back(Vector2(8 + rho * std::cos(a), 3.52 + 0.55 * rho * std::sin(a)));
  }
  // The copy is needed because strokePolyline is also handed _scratch to work in, so the points it
  // reads must live elsewhere.
  std::vector<Vector2> swirl = _scratch;
  strokePolyline(canvas, swirl, swirl.size(), strokeRgb(255, 196, 64, std::round(120 * b) / 255, 0.9), _scratch);
  for (const Star& s : _stars) {
    const Vector2 at(8 + s.orbit * std::cos(s.angle), 3.52 + 0.45 * s.orbit * std::sin(s.angle));
    // Tint 0 gives the first value and 1 the second; 0.5 gives green 213 and blue 123.
    const auto lerp = [&](int from, int to) { return static_cast<int>(std::round(from + (to - from) * s.tint)); };
    _scratch.clear();
    // Each turn adds an outer tip and the notch 36 degrees after it, making ten corners in order
    // round the star. Starting at minus a quarter turn points the first tip up.
    for (int k = 0; k < 5; ++k) {
      const double a = k * 2 * kStatusAurasPi / 5 - kStatusAurasPi / 2;
      _scratch.push_back(at + Vector2(std::cos(a), std::sin(a)) * s.size);
      _scratch.push_back(at +
                         Vector2(std::cos(a + kStatusAurasPi / 5), std::sin(a + kStatusAurasPi / 5)) * (0.42 * s.size));
    }
    canvas.drawPolygon(_scratch, fillRgb(255, lerp(0xF2, 0xB8), lerp(0xA8, 0x4D), 0.92 * b));
    canvas.drawCircle(at, 0.22 * s.size, fillRgb(255, 255, 240, std::round(200 * b) / 255));
  }
  // The same threshold as in asks(), so the two must change together. With a 10 s aura the mark
  // goes at about 9.64 s.
  if (b > 0.2) {
    // The question mark, drawn as strokes: a hook and a dot, about 5.5 px
    // tall with its top-left at (12, -3.48), blinking.
    const double alpha = byteAlpha((0.5 + 0.5 * std::sin(9 * _elapsed)) * 180 * b);
    const engine::Paint mark = strokeRgb(255, 240, 170, alpha, 1.1);
    strokeArc(canvas, Vector2(13.6, -1.9), 1.3, -kStatusAurasPi, 1.5 * kStatusAurasPi, mark, _scratch);
    const std::array<Vector2, 2> stem = {Vector2(13.6, -0.6), Vector2(13.6, 0.6)};
    canvas.drawLines(stem, mark);
    canvas.drawCircle(Vector2(13.6, 1.6), 0.55, fillRgb(255, 240, 170, alpha));
  }
}

// ---- Breath of the forest.

BreathOfForestEffect::BreathOfForestEffect(CreatureHandle creature, std::function<double()> healTimeLeft,
                                           EffectRandom random)
    : PlacedEffect(startOf(creature), 16, EffectAnchor::topLeft, kPriority),
      _creature(std::move(creature)),
      _healTimeLeft(std::move(healTimeLeft)) {
  for (std::size_t k = 0; k < _motes.size(); ++k) {
    Mote& m = _motes[k];
    m.angle = static_cast<double>(k) / 12 * 2 * kStatusAurasPi + 0.4 * random.nextDouble();
    m.radius = 5 + 4 * random.nextDouble();
    m.angularSpeed = 0.7 + 0.8 * random.nextDouble();
    m.size = 0.8 + 0.9 * random.nextDouble();
  }
}

// The callback is tested before it is called, since calling an empty std::function throws. A
// creature with no callback therefore counts as not healing, and the effect ends at its first
// update.
bool BreathOfForestEffect::alive() const {
  return standing(_creature) != nullptr && _healTimeLeft && _healTimeLeft() > 0;
}

void BreathOfForestEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  if (const Creature* c = standing(_creature)) _position = c->position();
  if (!alive()) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  for (Mote& m : _motes) m.angle += m.angularSpeed * dt;
}

void BreathOfForestEffect::paint(engine::Canvas& canvas) {
  // Asked again because the heal or the creature may have ended since the last update.
  if (!alive()) return;
  const double s = std::sin(4 * _elapsed);
  canvas.drawCircle(Vector2(8, 8.8), (0.65 + 0.35 * s) * 8, fillTimes(0x4460C878, 1));
  // The motes share one lift of 6 px a second that drops back to 0 after 10 px, about every 1.7 s.
  const double lift = std::fmod(6 * _elapsed, 10.0);
  for (const Mote& m : _motes) {
    // The mote's angle shifts the wave so they do not flicker together. The wave runs from 36 to
    // 180, and the lower clamp raises its faintest part to 40.
    const double alpha = std::clamp(std::round(180 * (0.6 + 0.4 * std::sin(5 * _elapsed + m.angle))), 40.0, 220.0);
    canvas.drawCircle(Vector2(8 + m.radius * std::cos(m.angle), 8.8 + 0.65 * m.radius * std::sin(m.angle) - lift),
                      m.size, fillRgb(90, 220, 130, alpha / 255));
  }
}

}  // namespace quill::client
