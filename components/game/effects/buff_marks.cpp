/*
 * Draws the brief marks of four buff events: a pulse, a stomp, an activation and a proc. Three
 * follow a character through a handle and keep its last position, while the stomp stays at a fixed
 * world spot. Each one adds frame time to _elapsed, then sets _ended and removes itself when its
 * time is up. Apart from the pulse's motes, which update moves step by step, the pictures are
 * worked out in render from the elapsed time alone.
 */
#include "components/game/effects/buff_marks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "components/game/creatures/creature.h"
#include "components/game/effects/effect_drawing.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

using engine::Vector2;
constexpr double kTau = 2 * std::numbers::pi;

// A frame time that is not a number or negative counts as no time.
double frameSeconds(double dt) {
  // Infinity counts as no time as well. A NaN let through would stick in _elapsed, and the test
  // against kSeconds would never end the effect.
  return std::isfinite(dt) && dt > 0 ? dt : 0.0;
}

// The seed depends only on the spot, so within one run of the program a stomp at the same place
// gets the same stars. Multiplying one hash keeps equal x and y from cancelling out in the XOR.
std::uint64_t stompSeed(Vector2 centre) {
  const std::size_t hx = std::hash<double>{}(centre.x);
  const std::size_t hy = std::hash<double>{}(centre.y);
  return static_cast<std::uint64_t>(hx ^ (hy * 0x9E3779B97F4A7C15ULL));
}

}  // namespace

PerseverancePulseEffect::PerseverancePulseEffect(CreatureHandle character, std::function<bool()> perseveranceOn,
                                                 EffectRandom random)
    : engine::Component(kPriority), _character(std::move(character)), _perseveranceOn(std::move(perseveranceOn)) {
  if (const auto c = _character.lock()) _position = c->position();
  for (std::size_t k = 0; k < _motes.size(); ++k) {
    // Motes start a fifth of a turn apart plus a little jitter, on a flattened ring around (8,
    // 9.28), the point the rings in render are centred on.
    const double a = static_cast<double>(k) / 5 * kTau + 0.3 * random.nextDouble();
    _motes[k] = Mote{.x = 8 + 3 * std::cos(a),
                     .y = 9.28 + 2 * std::sin(a),
                     .vx = 1.5 * std::cos(a),
                     .vy = -6 - 4 * random.nextDouble()};
  }
}

void PerseverancePulseEffect::update(double dt) {
  if (_ended) return;
  dt = frameSeconds(dt);
  const auto c = _character.lock();
  if (c) _position = c->position();
  _elapsed += dt;
  // Asked on every update, so the pulse stops as soon as the buff is off. Without a callback the
  // buff counts as off and the first update ends the pulse.
  const bool on = _perseveranceOn ? _perseveranceOn() : false;
  if (_elapsed >= kSeconds || !on || creatureGone(c.get())) {
    _ended = true;
    removeFromParent();
    return;
  }
  for (Mote& m : _motes) {
    m.x += m.vx * dt;
    m.y += m.vy * dt;
    // Upward is negative, so the motes speed up as they rise.
    m.vy -= 2.5 * dt;
  }
}

void PerseverancePulseEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  const double t = std::clamp(_elapsed / kSeconds, 0.0, 1.0);
  const double f = 1 - t;
  engine::CanvasSave save(canvas);
  canvas.translate(_position.x, _position.y);
  const Vector2 c(8, 9.28);
  // Grows from 4 to 13 pixels while the alphas fall with f: halfway through, the radius is 8.5 and
  // the outer ring's alpha byte is 14.
  const double ring = 4 + 9 * t;
  canvas.drawCircle(c, ring, fxdraw::strokeRgb(120, 210, 130, fxdraw::byteAlpha(28 * f), 1.2));
  canvas.drawCircle(c, ring * 0.65, fxdraw::strokeRgb(210, 160, 110, fxdraw::byteAlpha(18 * f), 0.8));
  canvas.drawCircle(c, (0.85 + 0.15 * f) * 5, fxdraw::fillRgb(100, 220, 120, fxdraw::byteAlpha(22 * f)));
  const engine::Paint mote = fxdraw::fillRgb(170, 255, 185, fxdraw::byteAlpha(90 * f));
  for (const Mote& m : _motes) canvas.drawCircle(Vector2(m.x, m.y), 0.9, mote);
}

MagicShieldFootStompEffect::MagicShieldFootStompEffect(Vector2 centre)
    : engine::Component(kPriority), _centre(centre) {
  // Seeded from the position instead of taking a generator as the character effects do.
  EffectRandom random(stompSeed(centre));
  for (std::size_t k = 0; k < _stars.size(); ++k) {
    StarSpec& s = _stars[k];
    s.angle = static_cast<double>(k) / 6 * kTau + 0.4 * random.nextDouble();
    s.distance = 2.5 + 2.5 * random.nextDouble();
    s.size = 0.9 + 0.7 * random.nextDouble();
    s.hue = random.nextDouble();
    s.rotation = random.nextDouble() * std::numbers::pi;
  }
}

Vector2 MagicShieldFootStompEffect::tileCentre(std::int64_t tileX, std::int64_t tileY) {
  // Tile indices become world pixels at the middle of a 16-pixel tile: (3, 5) gives (56, 88).
  return {(static_cast<double>(tileX) + 0.5) * 16, (static_cast<double>(tileY) + 0.5) * 16};
}

std::uint32_t MagicShieldFootStompEffect::starColor(double hue, double strength) {
  const auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 255.0)); };
  // Hue blends from light blue at 0 (150, 215, 255) to pink at 1 (255, 130, 210), and strength
  // scales an alpha of at most 95. Each part is rounded and clamped to a byte first, so none can
  // spill into its neighbour when shifted.
  return byte(95 * strength) << 24 | byte(150 + 105 * hue) << 16 | byte(215 - 85 * hue) << 8 | byte(255 - 45 * hue);
}

void MagicShieldFootStompEffect::update(double dt) {
  if (_ended) return;
  _elapsed += frameSeconds(dt);
  if (_elapsed >= kSeconds) {
    _ended = true;
    removeFromParent();
  }
}

void MagicShieldFootStompEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  const double t = std::clamp(_elapsed / kSeconds, 0.0, 1.0);
  engine::CanvasSave save(canvas);
  // The box is centred on the spot; its own centre sits a little low.
  canvas.translate(_centre.x - 8, _centre.y - 8);
  const Vector2 c(8, 9.92);
  for (int i = 0; i < 2; ++i) {
    // The second ring runs 0.08 behind the first but starts wider. At t = 0.5 the radii are 5.25
    // and 6.61.
    const double e = std::clamp(t - 0.08 * i, 0.0, 1.0);
    const double alpha = (i == 0 ? 110 : 80) * (1 - t) * (1 - 0.35 * e);
    canvas.drawCircle(c, 2.5 + 1.8 * i + 5.5 * e,
                      fxdraw::strokeRgb(170, 200, 255, fxdraw::byteAlpha(alpha), 0.65 - 0.08 * i));
  }
  // One buffer serves all the stars; its eight points are overwritten for each.
  std::vector<Vector2> star(8);
  for (const StarSpec& s : _stars) {
    const double reach = s.distance + 4.5 * t;
    // The sideways and vertical factors differ, so the stars spread in a flat ellipse, as if along
    // the ground.
    const Vector2 at(c.x + std::cos(s.angle) * reach * 0.85, c.y + std::sin(s.angle) * reach * 0.5);
    const std::uint32_t argb = starColor(s.hue, (1 - t) * (1 - 0.25 * t));
    const double radius = s.size * (1 - 0.35 * t);
    const double turn = s.rotation + 1.4 * t;
    for (int i = 0; i < 8; ++i) {
      const double a = i * std::numbers::pi / 4 + turn;
      // Points sit 45 degrees apart and alternate between the full radius and 0.38 of it, which
      // makes a four-pointed star.
      const double r = i % 2 == 0 ? radius : 0.38 * radius;
      star[static_cast<std::size_t>(i)] = Vector2(at.x + std::cos(a) * r, at.y + std::sin(a) * r);
    }
    canvas.drawPolygon(star, fxdraw::fillTimes(argb, 1));
  }
}

DenyDeathActivateEffect::DenyDeathActivateEffect(CreatureHandle character, EffectRandom random)
    : engine::Component(kPriority), _character(std::move(character)) {
  if (const auto c = _character.lock()) _position = c->position();
  for (std::size_t k = 0; k < _sparks.size(); ++k) {
    Spark& s = _sparks[k];
    // A sixteenth of a turn between sparks, plus jitter so the circle doesn't look regular.
    s.angle = static_cast<double>(k) / 16 * kTau + 0.25 * random.nextDouble();
    s.speed = 22 + 28 * random.nextDouble();
    s.delay = 0.08 * random.nextDouble();
    s.size = 1 + 1.2 * random.nextDouble();
  }
}

void DenyDeathActivateEffect::update(double dt) {
  if (_ended) return;
  _elapsed += frameSeconds(dt);
  const auto c = _character.lock();
  // Runs until its time is up or the handle no longer locks. Unlike the pulse it doesn't consult
  // creatureGone, so a character that is dying but still held keeps its mark.
  if (_elapsed < kSeconds && c) {
    _position = c->position();
    return;
  }
  _ended = true;
  removeFromParent();
}

void DenyDeathActivateEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  const double p = std::clamp(_elapsed / kSeconds, 0.0, 1.0);
  const double f = 1 - p;
  engine::CanvasSave save(canvas);
  canvas.translate(_position.x, _position.y);
  const double cx = 8;
  const double cy = 8.8;
  // From 5.6 to 14.4 pixels, 0.35 to 0.9 of a tile.
  const double R = (0.35 + 0.55 * p) * 16;
  canvas.drawCircle(Vector2(cx, cy), R, fxdraw::stroke(0x55A050B8, 0.45 * f, 2.2));
  canvas.drawCircle(Vector2(cx, cy), 0.62 * R, fxdraw::fill(0x88E070C8, 0.35 * f));
  // The crest: a 7 by 4 plate with its corners rounded off, then a chevron.
  const std::vector<Vector2> plate = {{cx - 1.5, cy - 4}, {cx + 1.5, cy - 4}, {cx + 3.5, cy - 2.5},
                                      {cx + 3.5, cy - 1.5}, {cx + 1.5, cy},   {cx - 1.5, cy},
                                      {cx - 3.5, cy - 1.5}, {cx - 3.5, cy - 2.5}};
  canvas.drawPolygon(plate, fxdraw::fill(0xCCF0D0FF, f));
  const engine::Paint chevron = fxdraw::stroke(0xAAE080D0, f, 1.6);
  // The two strokes meet at the middle of the plate's top edge and are drawn after it, so they lie
  // over the plate.
  canvas.drawLine(Vector2(cx - 5, cy + 1), Vector2(cx, cy - 4), chevron);
  canvas.drawLine(Vector2(cx, cy - 4), Vector2(cx + 5, cy + 1), chevron);
  const engine::Paint outer = fxdraw::fillRgb(96, 80, 160, f);
  const engine::Paint inner = fxdraw::fillRgb(184, 128, 232, f);
  for (const Spark& s : _sparks) {
    if (_elapsed < s.delay) continue;
    // Each spark's own progress, from 0 when its delay ends to 1 when the effect does.
    const double q = (_elapsed - s.delay) / (kSeconds - s.delay);
    if (q > 1) continue;
    // Distance comes straight from the elapsed time, so the path is the same at any frame rate.
    // The last factor slows the spark: by the end it has covered 65% of what its starting speed
    // alone would give.
    const double d = s.speed * (_elapsed - s.delay) * (1 - 0.35 * q);
    // The vertical spread is squashed to 0.55, and a lift that reaches 10 pixels at the end is
    // taken off.
    const Vector2 at(cx + std::cos(s.angle) * d, cy + 0.55 * std::sin(s.angle) * d - 10 * q);
    const double rho = s.size * (1 - 0.5 * q);
    // The wider dark disc goes first and leaves a rim around the lighter one.
    canvas.drawCircle(at, 1.6 * rho, outer);
    canvas.drawCircle(at, rho, inner);
  }
}

DenyDeathProcEffect::DenyDeathProcEffect(CreatureHandle character)
    : engine::Component(kPriority), _character(std::move(character)) {
  if (const auto c = _character.lock()) _position = c->position();
}

void DenyDeathProcEffect::update(double dt) {
  if (_ended) return;
  _elapsed += frameSeconds(dt);
  const auto c = _character.lock();
  // The same ending rule as the activation mark: out of time, or no character left to follow.
  if (_elapsed < kSeconds && c) {
    _position = c->position();
    return;
  }
  _ended = true;
  removeFromParent();
}

void DenyDeathProcEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  const double p = std::clamp(_elapsed / kSeconds, 0.0, 1.0);
  engine::CanvasSave save(canvas);
  canvas.translate(_position.x, _position.y);
  const Vector2 c(8, 8);
  // Grows from 6.4 to 20.8 pixels, so the flash ends up well beyond the tile.
  const double R = (0.4 + 0.9 * p) * 16;
  canvas.drawCircle(c, R, fxdraw::fill(0x55E070C8, 0.5 * (1 - p)));
  canvas.drawCircle(c, 0.55 * R, fxdraw::fill(0x88FFFFFF, 0.35 * (1 - p)));
  // Half the width of the X, from 5 to 9 pixels; it opens more slowly than the discs and fades out
  // with them.
  const double v = 5 + 4 * p;
  const engine::Paint cross = fxdraw::stroke(kCrossArgb, 1 - p, 2);
  canvas.drawLine(Vector2(c.x - v, c.y - v), Vector2(c.x + v, c.y + v), cross);
  canvas.drawLine(Vector2(c.x + v, c.y - v), Vector2(c.x - v, c.y + v), cross);
}

}  // namespace quill::client
