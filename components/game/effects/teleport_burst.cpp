#include "components/game/effects/teleport_burst.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

#include "components/game/effects/effect_drawing.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

using engine::Vector2;

constexpr double kCentreX = 8;
constexpr double kCentreY = 8.8;
// Where the canvas turns or stretches, the glow is painted once at this
// radius and scaled; each of its stops fades by the same factor, so one
// picture drawn at that opacity serves the whole life.
constexpr int kGlowRadius = 40;

// The glow's gradient over an oval 1.1 by 0.9 times `radius` pixels, on a
// picture just large enough for it.
QImage paintGlow(double radius) {
  const int w = static_cast<int>(std::ceil(2.2 * radius));
  const int h = static_cast<int>(std::ceil(1.8 * radius));
  QImage image(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(w / 2.0, h / 2.0);
  QRadialGradient g(centre, radius);
  const auto stop = [&](double at, std::uint32_t rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(static_cast<float>(alpha));
    g.setColorAt(at, c);
  };
  stop(0, TeleportBurstEffect::kCoreArgb, 0.55);
  stop(0.25, TeleportBurstEffect::kCyanArgb, 0.35);
  stop(0.5, 0xFF3B82F6, 0.22);
  stop(0.75, TeleportBurstEffect::kVioletArgb, 0.08);
  stop(1, TeleportBurstEffect::kVioletArgb, 0);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, 1.1 * radius, 0.9 * radius);
  p.end();
  return image;
}

const engine::QtImage& glowPicture() {
  static const engine::QtImage picture(paintGlow(kGlowRadius));
  return picture;
}

// The glow painted at the size it shows on the device's pixels, a whole
// pixel of radius a picture: the picture scaled each frame made the
// painter resample it, on its thread pool once it spanned a few dozen rows.
const engine::QtImage& glowOnPixels(int radius) {
  static std::unordered_map<int, engine::QtImage> pictures;
  if (const auto it = pictures.find(radius); it != pictures.end()) return it->second;
  // A burst passes through a few dozen radii; a zoom changed over and over
  // would make more.
  if (pictures.size() >= 256) pictures.clear();
  return pictures.emplace(radius, engine::QtImage(paintGlow(radius))).first->second;
}

engine::Paint solid(std::uint32_t argb, double alpha) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(argb).withAlpha(std::clamp(alpha, 0.0, 1.0));
  return p;
}

}  // namespace

TeleportBurstEffect::TeleportBurstEffect(CreatureHandle hero, std::function<std::int64_t()> shownFloor,
                                         EffectRandom random, std::int64_t priority)
    : engine::Component(priority), _hero(std::move(hero)), _shownFloor(std::move(shownFloor)) {
  if (_shownFloor) _floor = _shownFloor();
  if (const auto c = _hero.lock()) _position = c->position();
  for (std::size_t i = 0; i < _sparks.size(); ++i) {
    const double theta = static_cast<double>(i) / 16 * 2 * std::numbers::pi;
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    const double r3 = random.nextDouble();
    const double r4 = random.nextDouble();
    const double r5 = random.nextDouble();
    const double rho = 2 + 3 * r1;
    _sparks[i] = Spark{.x = kCentreX + std::cos(theta) * rho,
                       .y = kCentreY + 0.75 * std::sin(theta) * rho,
                       .vx = std::cos(theta) * (20 + 26 * r2),
                       .vy = std::sin(theta) * (20 + 26 * r3) - 10,
                       .delay = 0.08 * r4,
                       .size = 0.9 + 1.5 * r5,
                       .color = i % 2 == 1 ? kVioletArgb : kCyanArgb};
  }
}

void TeleportBurstEffect::end() {
  _ended = true;
  removeFromParent();
}

void TeleportBurstEffect::update(double dt) {
  if (_ended) return;
  const auto hero = _hero.lock();
  if (hero) _position = hero->position();
  if (dt > 0) _elapsed += dt;
  // The floor it began on is gone from the screen: the world it flashed in unloaded.
  const bool floorGone = _floor && _shownFloor && _shownFloor() != *_floor;
  if (_elapsed >= kSeconds || hero == nullptr || floorGone) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  const double keep = dragKept(kDrag, dt);
  for (Spark& s : _sparks) {
    if (s.delay > _elapsed) continue;
    s.x += s.vx * dt;
    s.y += s.vy * dt;
    s.vx *= keep;
    s.vy *= keep;
  }
}

void TeleportBurstEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  const double p = std::clamp(_elapsed / kSeconds, 0.0, 1.0);
  const double f = 1 - p;
  if (f <= 0) return;
  const double e = 4 + 15 * p;
  engine::CanvasSave save(canvas);
  canvas.translate(_position.x, _position.y);
  const Vector2 c(kCentreX, kCentreY);

  engine::Paint glowPaint;
  glowPaint.color = engine::Color::white().withAlpha(f);
  glowPaint.filterQuality = engine::FilterQuality::medium;
  auto* pixels = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  const std::optional<engine::Affine> device = pixels != nullptr ? pixels->deviceTransform() : std::nullopt;
  const double deviceScale = device ? device->m0 : 0;
  if (device && device->m1 == 0 && device->m4 == 0 && deviceScale > 0 &&
      std::abs(device->m5 - deviceScale) <= 1e-9 * deviceScale && e * deviceScale >= 1 && e * deviceScale <= 512) {
    const engine::QtImage& glow = glowOnPixels(static_cast<int>(std::lround(e * deviceScale)));
    pixels->drawImageOnDevicePixels(
        glow, Vector2(c.x - glow.width() / (2 * deviceScale), c.y - glow.height() / (2 * deviceScale)), glowPaint);
  } else {
    const engine::QtImage& glow = glowPicture();
    const double scale = e / kGlowRadius;
    const double gw = glow.width() * scale;
    const double gh = glow.height() * scale;
    canvas.drawImageRect(glow, glow.getBoundingRect(), engine::Rect::fromLTWH(c.x - gw / 2, c.y - gh / 2, gw, gh),
                         glowPaint);
  }

  // The ring turns six radians a second.
  std::vector<Vector2> ring;
  ring.reserve(28);
  const double turn = 6 * _elapsed;
  for (int i = 0; i < 28; ++i) {
    const double a = i / 28.0 * 2 * std::numbers::pi;
    const double lx = 0.7 * e * std::cos(a);
    const double ly = 0.5 * e * std::sin(a);
    ring.emplace_back(c.x + lx * std::cos(turn) - ly * std::sin(turn), c.y + lx * std::sin(turn) + ly * std::cos(turn));
  }
  engine::Paint ringPaint = solid(kCyanArgb, 0.65 * f);
  ringPaint.style = engine::PaintingStyle::stroke;
  ringPaint.strokeWidth = 1.2;
  // Bursts begun together turn the same ring.
  if (!fxdraw::drawKeptPolygon(canvas, ring, ringPaint)) canvas.drawPolygon(ring, ringPaint);

  for (const Spark& s : _sparks) {
    if (s.delay > _elapsed) continue;
    canvas.drawCircle(Vector2(s.x, s.y), s.size * f, solid(s.color, 0.85 * f));
  }
  canvas.drawCircle(c, 2.5 * f, solid(kCoreArgb, f));
}

}  // namespace quill::client
