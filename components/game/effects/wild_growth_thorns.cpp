#include "components/game/effects/wild_growth_thorns.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

constexpr double kThornBaseY = 12.48;

QColor thornColour(std::uint32_t argb, double opacity = 1) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
  return c;
}

QColor thornRgbAlpha(int r, int g, int b, long alpha) {
  return QColor(r, g, b, static_cast<int>(alpha));
}

std::uint32_t thornMix(std::uint32_t from, std::uint32_t to, double t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (from >> shift) & 0xFFu;
    const double b = (to >> shift) & 0xFFu;
    out |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

// A thorn: a narrow triangle from its base to its tip, filled and then
// edged in its darker colour.
void drawSharpThorn(QPainter& p, QPointF base, std::uint32_t edge, std::uint32_t fill, QPointF tip, double width) {
  const double dx = tip.x() - base.x();
  const double dy = tip.y() - base.y();
  const double d = std::hypot(dx, dy);
  if (d < 0.001) return;
  const QPointF off(-dy / d * width / 2, dx / d * width / 2);
  const QPolygonF triangle({base - off, tip, base + off});
  p.setPen(Qt::NoPen);
  p.setBrush(thornColour(fill));
  p.drawPolygon(triangle);
  QPen pen(thornColour(edge, 0.85), 0.6);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(triangle);
}

struct HarshVine {
  std::uint32_t outline;
  std::uint32_t body;
  std::uint32_t highlight;
  int seed;
  double baseX;
  double height;
  double phase;
  double width;
  double turns;
};

void drawHarshVine(QPainter& p, const HarshVine& v) {
  std::array<QPointF, 14> pt;
  for (int i = 0; i < 14; ++i) {
    const double t = i / 13.0;
    pt[static_cast<std::size_t>(i)] =
        QPointF(v.baseX + 4.8 * t * std::cos(2 * std::numbers::pi * v.turns * t + v.phase) +
                    16 * 0.07 * (t + 0.25) * std::sin(11 * t + 1.7 * v.phase + v.seed),
                kThornBaseY - t * v.height);
  }
  QPainterPath path(pt[0]);
  for (std::size_t i = 1; i < pt.size(); ++i) {
    const QPointF control((pt[i - 1].x() + pt[i].x()) / 2 + 0.8 * std::sin(v.seed + static_cast<double>(i)),
                          (pt[i - 1].y() + pt[i].y()) / 2);
    path.quadTo(control, pt[i]);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(thornColour(v.outline, 0.75), v.width + 1.1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
  p.drawPath(path);
  p.setPen(QPen(thornColour(v.body), v.width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
  p.drawPath(path);
  p.setPen(QPen(thornColour(v.highlight, 0.42), 0.38 * v.width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
  p.drawPath(path);
  for (const int i : {4, 8, 12}) {
    const double t = i / 13.0;
    const QPointF at = pt[static_cast<std::size_t>(i)];
    const QPointF next = pt[static_cast<std::size_t>(i + 1)];
    const double dx = next.x() - at.x();
    const double dy = next.y() - at.y();
    const double d = std::hypot(dx, dy);
    if (d < 0.001) continue;
    const double side = (v.seed + i) % 2 != 0 ? -1 : 1;
    const double reach = 2.6 + 3.8 * t + 0.4 * (v.seed % 3);
    const QPointF tip(at.x() - side * reach * dy / d, at.y() + 0.85 * side * reach * dx / d - 0.6);
    drawSharpThorn(p, at, 0xFF0D3B12, thornMix(0xFF1B5E20, 0xFF33691E, t), tip, 1.4 + 0.8 * t);
  }
}

// The pictures of every look, step and size drawn so far. A few sizes of
// 32 looks of 15 steps; a view that keeps changing its zoom starts afresh
// past that.
std::shared_ptr<engine::Image>& thornPictureFor(int side, int variant, double phase, int step) {
  static std::unordered_map<std::uint64_t, std::shared_ptr<engine::Image>> pictures;
  if (pictures.size() > 4 * 4 * WildGrowthThorns::kPhaseLooks * (WildGrowthThorns::kHeightSteps + 1)) pictures.clear();
  const auto look = static_cast<std::uint64_t>(
      std::lround(WildGrowthThorns::lookPhase(phase) / (2 * std::numbers::pi) * WildGrowthThorns::kPhaseLooks) %
      WildGrowthThorns::kPhaseLooks);
  const std::uint64_t key = (static_cast<std::uint64_t>(side) << 32) | (static_cast<std::uint64_t>(variant & 3) << 16) |
                            (look << 8) | static_cast<std::uint64_t>(step);
  return pictures[key];
}

}  // namespace

double WildGrowthThorns::lookPhase(double phase) {
  const double turn = 2 * std::numbers::pi;
  const double p = std::isfinite(phase) ? std::fmod(std::fmod(phase, turn) + turn, turn) : 0.0;
  const double step = turn / kPhaseLooks;
  return std::fmod(std::round(p / step), kPhaseLooks) * step;
}

double WildGrowthThorns::heightFactor(double growth) {
  const double u = std::fmod(std::max(0.0, growth), kCycleSeconds) / kCycleSeconds;
  if (u < 0.32) {
    // An ease out that overshoots: up past whole and back to it.
    const double x = u / 0.32 - 1;
    return 1 + 2.70158 * x * x * x + 1.70158 * x * x;
  }
  if (u < 0.68) return 1;
  const double s = (u - 0.68) / 0.32;
  return 1 - 0.42 * s * s * s;
}

int WildGrowthThorns::heightStep(double factor) {
  return std::clamp(static_cast<int>(std::lround(kHeightSteps * factor)), 0, kHeightSteps);
}

double WildGrowthThorns::secondVineX(int variant) {
  return 8 - 2.5 * (variant - 1.5);
}

void WildGrowthThorns::paint(QPainter& p, double factor, double age, double phase, int variant) {
  p.setRenderHint(QPainter::Antialiasing, true);
  // The root mat, breathing a little, and three roots out from the foot.
  const double b = std::clamp(0.62 + 0.18 * std::sin(2.4 * age + phase), 0.45, 0.82);
  p.setPen(Qt::NoPen);
  p.setBrush(thornRgbAlpha(46, 28, 18, std::lround(230 * b) & 255));
  p.drawEllipse(QPointF(8, 13.48), 15.04 / 2, 7.68 / 2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(thornRgbAlpha(48, 30, 18, std::lround(190 * b) & 255), 1.4, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 3; ++i) {
    const double a = i * 2 * std::numbers::pi / 3 + phase;
    const double length = (0.18 + 0.05 * i) * 16;
    p.drawLine(QPointF(8, kThornBaseY), QPointF(8 + length * std::cos(a), kThornBaseY + 0.35 * length * std::sin(a)));
  }
  const int v = variant;
  const double h = 13.76 * factor;
  drawHarshVine(p, HarshVine{.outline = 0xFF1B120A,
                             .body = 0xFF3E2723,
                             .highlight = 0xFF6D4C41,
                             .seed = 17 * v,
                             .baseX = 8,
                             .height = h,
                             .phase = 1.1 * v + phase,
                             .width = 2,
                             .turns = 2.4 + 0.35 * v});
  drawHarshVine(p, HarshVine{.outline = 0xFF211610,
                             .body = 0xFF4A3224,
                             .highlight = 0xFF5D4037,
                             .seed = 31 * v + 5,
                             .baseX = secondVineX(v),
                             .height = (0.78 + 0.04 * v) * h,
                             .phase = 0.7 * std::numbers::pi + phase + 0.4 * v,
                             .width = 1.55,
                             .turns = 1.9});
  // The crown: three thorns splayed about the top of the vines.
  const double crownY = kThornBaseY - 0.62 * h;
  const double c = 0.85 + 0.2 * factor;
  for (int i = 0; i < 3; ++i) {
    const double a = i * 2 * std::numbers::pi / 3 + phase;
    const QPointF base(8 + 2.2 * std::cos(a), crownY + 1.4 * std::sin(a));
    const double length = (5.5 + 2 * (i & 1)) * c;
    const QPointF tip(base.x() + length * std::cos(a), base.y() + length * std::sin(a) - 1.5);
    drawSharpThorn(p, base, 0xFF1B5E20, 0xFF2E7D32, tip, 2.2 * c);
  }
  // The barbed square, as strong as the thorns are tall.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(thornRgbAlpha(92, 58, 32, std::clamp(std::lround(165 * factor), 0L, 210L)), 1.6));
  p.drawRect(QRectF(QPointF(1.2, 1.2), QPointF(14.8, 14.8)));
}

void WildGrowthPatch::render(engine::Canvas& canvas, double age) {
  // On a painter's canvas the pictures are kept in the pixels of the view
  // (a tile as many pixels a side as it covers there) and copied on whole
  // pixels; elsewhere a tile's picture is its own 16 pixels, drawn as laid.
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  std::optional<engine::Affine> device = painted != nullptr ? painted->deviceTransform() : std::nullopt;
  const bool straight = device && std::abs(device->m1) < 1e-9 && std::abs(device->m4) < 1e-9 && device->m0 > 0 &&
                        std::abs(device->m0 - device->m5) < 1e-9;
  const double scale = straight ? device->m0 : 1.0;
  const int side = std::clamp(static_cast<int>(std::lround(16 * scale)), 1, 256);
  engine::Paint paint;
  paint.color = engine::Color::white();
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  for (WildGrowthTile& tile : _tiles) {
    const double g = std::clamp(age - tile.delay, 0.0, 100.0);
    if (g <= 0) continue;
    const double f = WildGrowthThorns::heightFactor(g);
    const int step = WildGrowthThorns::heightStep(f);
    std::shared_ptr<engine::Image>& kept = thornPictureFor(side, tile.variant, tile.phase, step);
    if (kept == nullptr) {
      // Drawn at the height and the mat's breath of the moment a tile first
      // needs this look's step; every later one lays it as it is.
      QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      {
        QPainter p(&picture);
        p.scale(side / 16.0, side / 16.0);
        WildGrowthThorns::paint(p, f, age, WildGrowthThorns::lookPhase(tile.phase), tile.variant);
      }
      kept = std::make_shared<engine::QtImage>(std::move(picture));
      ++_recordings;
    }
    const engine::Image& shown = *kept;
    // The thorns sway: a shift of up to a pixel sideways and a lean of
    // under a hundredth of a radian about the tile's middle.
    const double sway = 0.06 * std::sin(2.1 * age + tile.phase);
    const engine::Vector2 corner(tile.x * 16.0, tile.y * 16.0);
    if (straight) {
      // The lean moves a corner of the tile by under a quarter of a pixel of
      // a view up to three times the world's scale: not seen, and the
      // picture is then copied pixel for pixel rather than turned.
      painted->drawImageOnDevicePixels(shown, corner + engine::Vector2(16 * sway, 0), paint);
      continue;
    }
    engine::CanvasSave leaning(canvas);
    canvas.translate(corner.x + 8, corner.y + 8);
    canvas.rotate(0.12 * sway);
    canvas.translate(16 * sway - 8, -8);
    canvas.drawImageRect(shown, shown.getBoundingRect(), engine::Rect::fromLTWH(0, 0, 16, 16), paint);
  }
}

}  // namespace quill::client
