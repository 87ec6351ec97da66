/*
 * Turns tile changes of the shown bodies into short-lived particles and draws them as single
 * pixels and small boxes. An update first ages the live particles, then compares each visited
 * body's tile with the one remembered for it; a move to a neighbour tile looks up what lies on the
 * tile left and spawns from that. Particles are parallel arrays whose first _count slots are live,
 * so spawning, stepping and drawing must agree on that prefix.
 */
#include "components/game/ambient/foot_fx.h"

#include "audio/sfx_sounds.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

std::int32_t gidAt(const sim::TileMatrix* m, std::int64_t x, std::int64_t y) {
  return sim::gidAt(m, x, y);
}

}  // namespace

std::optional<std::string_view> footstepSurfaceOf(std::int32_t groundGid, std::int32_t itemsGid) {
  // The ground the feet kick up is the ground the steps sound of.
  return audio::FootstepSurface::of(groundGid, itemsGid);
}

FootFxLayer::FootFxLayer(Sources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {
  // Without this seed the generator would start from its default state and repeat the same
  // sequence in each run.
  if (!_sources.random) _own.seed(std::random_device{}());
}

// Both branches stay below 1: a given source is clamped, and the own one keeps the top 24 bits of
// a 32-bit draw and divides by 2 to the 24th.
double FootFxLayer::draw() {
  if (_sources.random) return std::clamp(_sources.random(), 0.0, 0.9999999);
  return static_cast<double>(_own() >> 8) / 16777216.0;
}

// Water wins before the surface is looked up, so a wet tile splashes whatever ground lies beneath.
// A surface word not listed here, such as stone, kicks nothing.
std::optional<FootKick> FootFxLayer::kickFor(std::int32_t groundId, std::int32_t itemsId, bool wet) {
  if (wet) return FootKick::splash;
  const std::optional<std::string_view> s = footstepSurfaceOf(groundId, itemsId);
  if (!s) return std::nullopt;
  if (*s == "crunchy") return FootKick::dust;
  if (*s == "sand") return FootKick::sand;
  if (*s == "snow") return FootKick::snow;
  if (*s == "grass" || *s == "forest") return FootKick::leaves;
  if (*s == "water") return FootKick::splash;
  return std::nullopt;
}

void FootFxLayer::add(std::uint32_t color, double gravity, double life, double vx, double vy, double x, double y,
                      int kind) {
  // A full pool drops the newcomer; live particles are never replaced.
  if (_count >= kCapacity) return;
  const std::size_t i = _count++;
  _x[i] = static_cast<float>(x);
  _y[i] = static_cast<float>(y);
  _vx[i] = static_cast<float>(vx);
  _vy[i] = static_cast<float>(vy);
  _age[i] = 0;
  _life[i] = static_cast<float>(life);
  _gravity[i] = static_cast<float>(gravity);
  _colors[i] = color;
  _kinds[i] = static_cast<std::uint8_t>(kind);
}

// The draws go into named locals because C++ leaves the order in which arguments are evaluated
// open; a given random source thus yields the same puff each time. Gravity 0 makes step slow these
// particles down instead of pulling them.
void FootFxLayer::puff(std::uint32_t a, std::uint32_t b, int n, double bx, double by) {
  for (int k = 0; k < n; ++k) {
    const double x = bx + (draw() - 0.5) * 7;
    const double y = by - 2 * draw();
    const double vx = (draw() - 0.5) * 10;
    const double vy = -3 - 5 * draw();
    const double life = 0.35 + 0.2 * draw();
    const std::uint32_t colour = draw() < 0.5 ? a : b;
    add(colour, 0, life, vx, vy, x, y);
  }
}

void FootFxLayer::stepOff(std::int64_t tx, std::int64_t ty) {
  const std::int32_t ground = gidAt(_sources.ground ? _sources.ground() : nullptr, tx, ty);
  const std::int32_t items = gidAt(_sources.items ? _sources.items() : nullptr, tx, ty);
  const bool wet = gidAt(_sources.water ? _sources.water() : nullptr, tx, ty) > 0;
  const std::optional<FootKick> kick = kickFor(ground, items, wet);
  if (!kick) return;
  // The middle of the tile, two pixels above its lower edge: tile (3, 2) gives (56, 46).
  const double bx = 16.0 * static_cast<double>(tx) + 8;
  const double by = 16.0 * static_cast<double>(ty) + 14;
  switch (*kick) {
    case FootKick::dust:
      puff(0xFF9A8A74, 0xFF7A6C5A, 2 + (draw() < 0.5 ? 0 : 1), bx, by);
      break;
    case FootKick::sand:
      puff(0xFFE2CB94, 0xFFC9AE72, 2 + (draw() < 0.5 ? 0 : 1), bx, by);
      break;
    case FootKick::snow:
      puff(0xFFF4F8FF, 0xFFD6E2F0, 3, bx, by);
      break;
    case FootKick::leaves: {
      // Four steps in ten on leaves throw up nothing.
      if (draw() < 0.4) break;
      const int blades = 1 + (draw() < 0.5 ? 0 : 1);
      for (int k = 0; k < blades; ++k) {
        const double x = bx + (draw() - 0.5) * 8;
        const double y = by - 2 * draw();
        const double vx = (draw() - 0.5) * 14;
        const double vy = -16 - 10 * draw();
        const double life = 0.45 + 0.2 * draw();
        add(draw() < 0.5 ? 0xFF5E9E3A : 0xFF86B84C, 70, life, vx, vy, x, y);
      }
      break;
    }
    case FootKick::splash:
      // The ring has neither speed nor gravity and stays where the foot was; only its age makes it
      // grow. The droplets do have gravity: one leaving at 22 pixels a second turns back after 0.2
      // s of its 0.35 s.
      add(0xB0CFE8F4, 0, 0.5, 0, 0, bx, by, 1);
      for (int k = 0; k < 2; ++k) {
        const double x = bx + (draw() - 0.5) * 6;
        const double vx = (draw() - 0.5) * 16;
        const double vy = -22 - 10 * draw();
        add(0xFFDCEFF8, 110, 0.35, vx, vy, x, by);
      }
      break;
  }
}

void FootFxLayer::step(double dt) {
  if (!std::isfinite(dt) || dt < 0) return;
  const auto t = static_cast<float>(dt);
  // The cap keeps a long frame from turning the speed round: dt 0.1 leaves 0.6 of it, dt 0.25 or
  // more leaves none.
  const float damping = 1 - std::min(4 * t, 1.0f);
  for (std::size_t i = 0; i < _count;) {
    _age[i] += t;
    if (_age[i] >= _life[i]) {
      // The last live particle fills the gap, in every array alike. The index stays put, since the
      // particle moved in has not been stepped yet this frame.
      const std::size_t last = --_count;
      _x[i] = _x[last];
      _y[i] = _y[last];
      _vx[i] = _vx[last];
      _vy[i] = _vy[last];
      _age[i] = _age[last];
      _life[i] = _life[last];
      _gravity[i] = _gravity[last];
      _colors[i] = _colors[last];
      _kinds[i] = _kinds[last];
      continue;
    }
    _vy[i] += _gravity[i] * t;
    if (_gravity[i] == 0) {
      _vx[i] *= damping;
      _vy[i] *= damping;
    }
    _x[i] += _vx[i] * t;
    _y[i] += _vy[i] * t;
    ++i;
  }
}

void FootFxLayer::update(double dt) {
  // Stepping comes before the switch is read, so particles already in the air still run out while
  // the effect is off.
  step(dt);
  const bool on = _sources.enabled && _sources.enabled() && (!_sources.detail || _sources.detail() > 0);
  if (!on || !_sources.visitShownBodies) {
    // Forgetting the bodies means that switching on again records their tiles afresh and does not
    // kick for moves made meanwhile.
    _bodyCount = 0;
    return;
  }
  for (std::size_t i = 0; i < _bodyCount; ++i) _bodies[i].seen = false;
  _sources.visitShownBodies([this](const void* body, const engine::Rect& r) {
    // The tile under the body's centre; floor, unlike a plain cast, puts -0.5 tiles in tile -1 and
    // not 0.
    const auto tx = static_cast<std::int64_t>(std::floor((r.left + r.width() / 2) / 16));
    const auto ty = static_cast<std::int64_t>(std::floor((r.top + r.height() / 2) / 16));
    Body* known = nullptr;
    for (std::size_t i = 0; i < _bodyCount && known == nullptr; ++i) {
      // The pointer serves as identity alone and is not dereferenced.
      if (_bodies[i].body == body) known = &_bodies[i];
    }
    if (known == nullptr) {
      // More bodies than the table holds are watched from the next free slot on.
      if (_bodyCount >= kMaxBodies) return;
      _bodies[_bodyCount++] = Body{body, tx, ty, true};
      return;
    }
    known->seen = true;
    if (known->x != tx || known->y != ty) {
      const std::int64_t px = known->x;
      const std::int64_t py = known->y;
      // The new tile is stored for long jumps as well, so the next ordinary step is measured from
      // where the body landed.
      known->x = tx;
      known->y = ty;
      if (std::abs(px - tx) <= 1 && std::abs(py - ty) <= 1) stepOff(px, py);
    }
  });
  // Bodies out of view are forgotten, so coming back never kicks.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _bodyCount; ++i) {
    if (_bodies[i].seen) _bodies[kept++] = _bodies[i];
  }
  _bodyCount = kept;
}

void FootFxLayer::render(engine::Canvas& canvas) {
  if (_count == 0 || !_sources.enabled || !_sources.enabled()) return;
  engine::Paint dot;
  dot.isAntiAlias = false;
  engine::Paint ring;
  ring.isAntiAlias = false;
  ring.style = engine::PaintingStyle::stroke;
  ring.strokeWidth = 1;
  for (std::size_t i = 0; i < _count; ++i) {
    // The life is never 0, as the shortest one spawned is 0.35 s. Opacity falls with the square of
    // the age: a full 255 is still 191 halfway through.
    const double t = _age[i] / _life[i];
    const double alphaByte = static_cast<double>(_colors[i] >> 24);
    const long a = std::clamp(std::lround(alphaByte * (1 - t * t)), 0L, 255L);
    if (a == 0) continue;
    const double px = std::round(_x[i]);
    const double py = std::round(_y[i]);
    const engine::Color colour =
        engine::Color::fromArgb32((_colors[i] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24));
    if (_kinds[i] == 1) {
      ring.color = colour;
      const double w = std::round(2 * (5 * t + 1));
      const double h = std::round(5 * t + 1);
      // At two to twelve pixels wide the ring's outline is drawn as a box: at
      // that size it reads the same as an oval and costs one rectangle.
      canvas.drawRect(engine::Rect::fromLTWH(px + 0.5 - w / 2, py + 0.5 - h / 2, w, h), ring);
    }
  }
  // A second pass, so that pixels lie on top of the rings whatever their slots.
  for (std::size_t i = 0; i < _count; ++i) {
    if (_kinds[i] == 1) continue;
    const double t = _age[i] / _life[i];
    const double alphaByte = static_cast<double>(_colors[i] >> 24);
    const long a = std::clamp(std::lround(alphaByte * (1 - t * t)), 0L, 255L);
    if (a == 0) continue;
    dot.color = engine::Color::fromArgb32((_colors[i] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24));
    canvas.drawRect(engine::Rect::fromLTWH(std::round(_x[i]), std::round(_y[i]), 1, 1), dot);
  }
}

}  // namespace quill::client
