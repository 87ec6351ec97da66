#include "components/game/world/teleport_props.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/effects/effect_contract.h"
#include "components/game/effects/effect_drawing.h"
#include "components/game/effects/soft_fills.h"
#include "engine/rendering/canvas.h"
#include "sim/map/floor_features.h"

namespace quill::client {

const sim::TeleportStone* nearbyUndiscoveredStone(const std::vector<sim::TeleportStone>& stones,
                                                  const std::vector<std::string>& discovered, std::int64_t tileX,
                                                  std::int64_t tileY) {
  const auto near = [&](std::int64_t x, std::int64_t y) {
    return std::max(std::abs(x - tileX), std::abs(y - tileY)) <= 1;
  };
  for (const sim::TeleportStone& s : stones) {
    if (std::find(discovered.begin(), discovered.end(), s.id) != discovered.end()) continue;
    if (near(s.x, s.y) || near(s.x, s.y + 1)) return &s;
  }
  return nullptr;
}

// ---- The waystone.

TeleportStonePad::TeleportStonePad(std::int64_t x, std::int64_t y, std::function<bool()> discovered, CellLookup cells)
    : _x(x), _y(y), _discovered(std::move(discovered)), _cells(std::move(cells)) {
  _active = _discovered && _discovered();
}

void TeleportStonePad::setActive(bool active) {
  // The breath keeps its phase: it is not reset when the stone goes dark.
  _active = active;
}

double TeleportStonePad::opacity() const {
  return _active ? 0.88 + 0.12 * std::sin(3.6 * _glowTime) : 1.0;
}

void TeleportStonePad::update(double dt) {
  if (_discovered) {
    const bool now = _discovered();
    if (now != _active) setActive(now);
  }
  if (_active && std::isfinite(dt) && dt > 0) _glowTime = std::fmod(_glowTime + dt, 3600.0);
}

void TeleportStonePad::render(engine::Canvas& canvas) {
  // The pack's maps put a stone's foot on its own tile and its head on the
  // tile above, where the map draws its dark cells; the cells here lie
  // exactly over them, so a found stone's light breathes over the dark.
  const double x = static_cast<double>(_x) * 16;
  const double y = static_cast<double>(_y - 1) * 16;
  const engine::Sprite* top = _cells ? _cells(topGid()) : nullptr;
  const engine::Sprite* bottom = _cells ? _cells(bottomGid()) : nullptr;
  if (top != nullptr && bottom != nullptr) {
    engine::Paint paint;
    paint.isAntiAlias = false;
    paint.filterQuality = engine::FilterQuality::none;
    paint.color = engine::Color::white().withAlpha(opacity());
    top->render(canvas, engine::Vector2(16, 16), engine::Vector2(x, y), &paint);
    bottom->render(canvas, engine::Vector2(16, 16), engine::Vector2(x, y + 16), &paint);
    return;
  }
  // Without the tile set's cells (a floor still loading) a plain stone stands.
  engine::Paint paint;
  paint.color = engine::Color::fromArgb32(0xFF5E5A66);
  canvas.drawRect(engine::Rect::fromLTWH(x + 3, y + 2, 10, 28), paint);
  paint.color = engine::Color::fromArgb32(_active ? 0xFF7FD8FF : 0xFF3A3742).withAlpha(opacity());
  canvas.drawRect(engine::Rect::fromLTWH(x + 6, y + 6, 4, 12), paint);
}

// ---- The portal pad.

namespace {

using engine::Vector2;
constexpr double kTau = 2 * std::numbers::pi;

Vector2 at(double x, double y) {
  return Vector2(static_cast<float>(x), static_cast<float>(y));
}

// A point of the ellipse of half-sizes (a, b) about c, turned by `turn`.
Vector2 onTurnedEllipse(Vector2 c, double a, double b, double turn, double angle) {
  const double ex = a * std::cos(angle);
  const double ey = b * std::sin(angle);
  return c + at(ex * std::cos(turn) - ey * std::sin(turn), ex * std::sin(turn) + ey * std::cos(turn));
}

void strokeTurnedArc(engine::Canvas& canvas, Vector2 c, double a, double b, double turn, double start, double sweep,
                     const engine::Paint& paint, std::vector<Vector2>& ends) {
  const int n = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) * std::max(a, b) / 1.5)), 6, 40);
  ends.clear();
  Vector2 last = onTurnedEllipse(c, a, b, turn, start);
  for (int i = 1; i <= n; ++i) {
    const Vector2 next = onTurnedEllipse(c, a, b, turn, start + sweep * i / n);
    ends.push_back(last);
    ends.push_back(next);
    last = next;
  }
  canvas.drawLines(ends, paint);
}

}  // namespace

TeleportPad::TeleportPad(std::int64_t x, std::int64_t y) : engine::Component(kPriority), _x(x), _y(y) {
  EffectRandom random(kSparkSeed);
  for (std::size_t i = 0; i < _sparks.size(); ++i) {
    PortalSpark& s = _sparks[i];
    s.angle = static_cast<double>(i) / 10 * kTau + 0.4 * random.nextDouble();
    s.radius = 4.2 + 2.8 * random.nextDouble();
    s.speed = 1.6 + 2.4 * random.nextDouble();
    s.size = 0.7 + 0.9 * random.nextDouble();
    s.phase = kTau * random.nextDouble();
  }
}

void TeleportPad::update(double dt) {
  // Wrapped where every turn and pulse meets its start again would cost
  // a jump; an hour of frames keeps the doubles exact enough.
  if (std::isfinite(dt) && dt > 0) _seconds = std::fmod(_seconds + dt, 3600.0);
}

void TeleportPad::render(engine::Canvas& canvas) {
  using namespace fxdraw;
  engine::CanvasSave save(canvas);
  canvas.translate(static_cast<double>(_x) * 16, static_cast<double>(_y) * 16);
  const double w = 16;
  const double h = 16;
  const Vector2 c = at(0.5 * w, 0.56 * h);
  const double pulse = 0.5 + 0.5 * std::sin(3.6 * _seconds);
  const double spin = 1.8 * _seconds;

  // The outer glow: the gradient's radius is b, so what shows is a disc of b.
  const double b = 8.5 + 2.5 * pulse;
  fillRadialSteps(canvas, c, b, {{0, 0x3B82F6, 0.18 + 0.12 * pulse}, {0.55, 0x7C3AED, 0.1}, {1, 0x7C3AED, 0}}, 3,
                  _scratch);

  // Three rings turning against each other; the first carries eight dots.
  static constexpr std::uint32_t kRingRgb[3] = {0x5CE8FF, 0x3B82F6, 0x7C3AED};
  for (int i = 0; i < 3; ++i) {
    const double turn = (i == 1 ? -1.0 : 1.0) * spin * (1 + 0.35 * i);
    const double a = 6.8 + 0.9 * i + 0.6 * pulse;
    const double bb = 5.6 + 0.7 * i + 0.5 * pulse;
    const double alpha = std::clamp(std::round(150 - 28 * i + 40 * pulse), 40.0, 220.0) / 255;
    strokeTurnedArc(canvas, c, a, bb, turn, 0, kTau, stroke(kRingRgb[i], alpha, 1.1 - 0.15 * i), _scratch);
    if (i != 0) continue;
    const engine::Paint dot = fill(0xFFF0FAFF, 0.55 + 0.35 * pulse);
    for (int k = 0; k < 8; ++k) canvas.drawCircle(onTurnedEllipse(c, a, bb, turn, k / 8.0 * kTau), 0.55, dot);
  }

  // The vortex: its gradient's radius is half the box's shorter side.
  const double vw = 9.5 + 1.2 * pulse;
  const double vh = 7.8 + pulse;
  fillRadialSteps(canvas, c, vh / 2,
                  {{0, 0xF0FAFF, 0.95}, {0.22, 0x5CE8FF, 0.85}, {0.48, 0x3B82F6, 0.55}, {0.72, 0x7C3AED, 0.25},
                   {1, 0x312E81, 0}},
                  4, _scratch);
  const engine::Paint swirl = stroke(0xFFF0FAFF, 0.18 + 0.12 * pulse, 0.9);
  for (int j = 0; j < 3; ++j) {
    const double k = 0.55 + 0.14 * j;
    strokeTurnedArc(canvas, c, vw / 2 * k, vh / 2 * k, 0.6 * spin, 1.1 * j, 0.9 * std::numbers::pi, swirl, _scratch);
  }

  // The core and its highlight.
  canvas.drawCircle(c, 3.4 + 0.8 * pulse, fill(0xFF5CE8FF, 0.35 + 0.2 * pulse));
  fillRadialSteps(canvas, c, 2 + 0.8 * pulse, {{0, 0xF0FAFF, 1}, {1, 0x5CE8FF, 0.95}}, 2, _scratch);
  canvas.drawCircle(c - at(0.5, 0.6), 0.55, fill(0xFFFFFFFF, 0.85));

  // The sparks circling it.
  for (const PortalSpark& s : _sparks) {
    const double wave = std::sin(_seconds * s.speed * 2.2 + s.phase);
    const double a = s.angle + s.speed * spin * 0.35;
    const double d = s.radius + 0.6 * wave;
    const Vector2 p = c + at(std::cos(a) * d, 0.82 * std::sin(a) * d);
    const double k = std::clamp(0.45 + 0.55 * (0.5 + 0.5 * wave), 0.0, 1.0);
    canvas.drawCircle(p, s.size, fill(0xFFF0FAFF, k));
    canvas.drawCircle(p, s.size + 0.8, fill(0xFF3B82F6, 0.35 * k));
  }
}

}  // namespace quill::client
