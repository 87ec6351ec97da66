/*
 * Draws rain streaks and a handful of wandering critters whose places are worked out afresh from a
 * clock, so no moving positions are stored. The update methods advance the clock, the rain's
 * strength and the night flag; the render methods then place drops against the view and critters
 * against the centre source. The drop table is built once and shared, while the critter list is
 * rebuilt by setFloor and when day and night change over. Roofs and yielding are tested at drawing
 * time, so the clocks run on while nothing shows.
 */
#include "components/game/ambient/ambient_layers.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

constexpr double kAmbientTwoPi = 6.283185307179586;

// A small fixed generator, so the same floor gives the same critters and
// drops on every compiler.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : _s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  double next() {
    _s = _s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits divided by 2^53 give a value from 0 up to but not including 1, which the
    // index into the butterfly colours relies on.
    return static_cast<double>(_s >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t _s;
};

double fract(double v) {
  return v - std::floor(v);
}

engine::Paint paintOf(std::uint32_t argb, double alpha, double stroke = 0) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(argb).withAlpha(std::clamp(alpha, 0.0, 1.0));
  if (stroke > 0) {
    p.style = engine::PaintingStyle::stroke;
    p.strokeWidth = stroke;
  }
  return p;
}

// The drops' own numbers: column, phase and speed, fixed for the layer's life.
struct Drop {
  double u;
  double phase;
  double speed;
};

const std::vector<Drop>& drops() {
  static const std::vector<Drop> all = [] {
    std::vector<Drop> d;
    Lcg rng(0x5241494eULL);
    // The braces fix the order of the three draws, column, phase, then speed, so the table does
    // not depend on the compiler. Speeds run from 0.8 to 1.2.
    for (std::size_t i = 0; i < RainLayer::kDrops; ++i) d.push_back({rng.next(), rng.next(), 0.8 + 0.4 * rng.next()});
    return d;
  }();
  return all;
}

bool roofed(const RoofAt& underRoof, engine::Vector2 p) {
  return underRoof && underRoof(p);
}

bool inView(const engine::Rect& view, engine::Vector2 p) {
  return p.x >= view.left && p.x <= view.right && p.y >= view.top && p.y <= view.bottom;
}

}  // namespace

RainLayer::RainLayer(Sources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

void RainLayer::update(double dt) {
  if (!std::isfinite(dt) || dt <= 0) return;
  _clock += dt;
  const bool raining = _sources.raining && _sources.raining();
  _intensity = std::clamp(_intensity + (raining ? dt : -dt), 0.0, 1.0);
}

void RainLayer::render(engine::Canvas& canvas) {
  if (_intensity <= 0 || !_sources.visibleWorldRect || (_sources.yields && _sources.yields())) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const double w = view.right - view.left;
  const double h = view.bottom - view.top;
  // Written as a negated test so that a NaN size is refused as well as an empty view.
  if (!(w > 0) || !(h > 0)) return;
  // Rounding up shows at least one drop as soon as there is some rain: 0.001 gives 1 drop, 0.5
  // gives 80.
  const auto shown = static_cast<std::size_t>(std::ceil(static_cast<double>(kDrops) * _intensity));
  const engine::Paint streak = paintOf(0xFFB8C8E0, 0.35 + 0.25 * _intensity, 0.6);
  // A drop crosses the view in about 0.6 s, slanting with the wind.
  for (std::size_t i = 0; i < shown && i < drops().size(); ++i) {
    const Drop& d = drops()[i];
    // t is the share of the fall already done. With phase 0.5, speed 1 and the clock at 0.3 the
    // sum is 1.0, so t wraps to 0 and the drop starts again at the top.
    const double t = fract(d.phase + _clock * d.speed / 0.6);
    const double x = view.left + fract(d.u + t * 0.08) * w;
    const double y = view.top + t * h;
    if (roofed(_sources.underRoof, engine::Vector2(x, y))) continue;
    canvas.drawLine(engine::Vector2(x, y), engine::Vector2(x - 2, y + 7), streak);
  }
}

CritterLayer::CritterLayer(Sources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

void CritterLayer::setFloor(bool enabled, std::int64_t floorId, bool surfaceDaylight, bool belowGround) {
  _enabled = enabled && (surfaceDaylight || belowGround);
  _floorId = floorId;
  _surface = surfaceDaylight;
  _belowGround = belowGround;
  // Must be read before populate, which picks both the seed and the kind from it.
  _night = _sources.nightFactor && _sources.nightFactor() > 0.5;
  populate();
}

void CritterLayer::populate() {
  _critters.clear();
  if (!_enabled) return;
  // The seed depends on the floor and the night flag alone, so coming back to a floor brings
  // critters with the same homes and colours.
  Lcg rng(static_cast<std::uint64_t>(_floorId) ^ (_night ? 0x4e49474854ULL : 0x444159ULL));
  const MoteKind kind = _belowGround ? MoteKind::rat : _night ? MoteKind::firefly : MoteKind::butterfly;
  constexpr std::uint32_t kButterflies[] = {0xFFF2C94C, 0xFFEB8FD8, 0xFF8FD3EB, 0xFFF4F1E8};
  for (std::size_t i = 0; i < kCount; ++i) {
    Mote c;
    c.kind = kind;
    // Homes lie within 112 pixels of the centre sideways and 72 up or down.
    c.homeX = (rng.next() - 0.5) * 16 * 14;
    c.homeY = (rng.next() - 0.5) * 16 * 9;
    c.phase = rng.next() * kAmbientTwoPi;
    c.speed = 0.5 + rng.next();
    c.argb = kind == MoteKind::rat       ? 0xFF5A5048
             : kind == MoteKind::firefly ? 0xFFFFF59A
                                            : kButterflies[static_cast<std::size_t>(rng.next() * 4) % 4];
    _critters.push_back(c);
  }
}

engine::Vector2 CritterLayer::positionOf(const Mote& c) const {
  const engine::Vector2 centre = _sources.centre ? _sources.centre() : engine::Vector2(0, 0);
  const double t = _clock * c.speed + c.phase;
  // Rats scurry along the ground in long lines; the fliers loop about.
  const double rx = c.kind == MoteKind::rat ? 40 : 18;
  const double ry = c.kind == MoteKind::rat ? 6 : 12;
  // The factor 1.7 keeps the two swings out of step, so the path loops instead of following a
  // slanted line.
  return engine::Vector2(centre.x + c.homeX + rx * std::sin(t), centre.y + c.homeY + ry * std::sin(t * 1.7));
}

void CritterLayer::update(double dt) {
  if (!std::isfinite(dt) || dt <= 0) return;
  _clock += dt;
  // Without the surface flag the list does not change with the hour.
  if (!_enabled || !_surface || !_sources.nightFactor) return;
  const bool night = _sources.nightFactor() > 0.5;
  if (night != _night) {
    _night = night;
    populate();
  }
}

bool CritterLayer::shows(const Mote& c, const engine::Rect& view, engine::Vector2 p) const {
  return inView(view, p) && (c.kind == MoteKind::rat || !roofed(_sources.underRoof, p));
}

std::vector<engine::Vector2> CritterLayer::shownPositions() const {
  std::vector<engine::Vector2> out;
  if (!_enabled || (_sources.yields && _sources.yields())) return out;
  const engine::Rect view = _sources.visibleWorldRect ? _sources.visibleWorldRect() : engine::Rect{};
  for (const Mote& c : _critters) {
    const engine::Vector2 p = positionOf(c);
    if (shows(c, view, p)) out.push_back(p);
  }
  return out;
}

void CritterLayer::render(engine::Canvas& canvas) {
  if (!_enabled || _critters.empty() || (_sources.yields && _sources.yields())) return;
  const engine::Rect view = _sources.visibleWorldRect ? _sources.visibleWorldRect() : engine::Rect{};
  for (const Mote& c : _critters) {
    const engine::Vector2 p = positionOf(c);
    if (!shows(c, view, p)) continue;
    switch (c.kind) {
      case MoteKind::butterfly: {
        // Wings open and close.
        const double span = 1.0 + 1.5 * std::fabs(std::sin(_clock * 9 * c.speed + c.phase));
        canvas.drawRect(engine::Rect::fromLTWH(p.x - span, p.y - 1, span, 2), paintOf(c.argb, 0.95));
        canvas.drawRect(engine::Rect::fromLTWH(p.x, p.y - 1, span, 2), paintOf(c.argb, 0.95));
        break;
      }
      case MoteKind::firefly: {
        const double glow = 0.4 + 0.6 * std::fabs(std::sin(_clock * 2.3 * c.speed + c.phase));
        canvas.drawCircle(p, 2.5, paintOf(c.argb, 0.25 * glow));
        canvas.drawCircle(p, 0.9, paintOf(c.argb, glow));
        break;
      }
      case MoteKind::rat:
        canvas.drawRect(engine::Rect::fromLTWH(p.x - 2, p.y - 1, 4, 2), paintOf(c.argb, 0.9));
        break;
    }
  }
}

}  // namespace quill::client
