/*
 * Draws a layered scene whose picture depends only on the time t, the surface size and the images.
 * The geometry functions fit the design canvas over the surface, the motion, spark and torch
 * functions turn t into numbers, and the painter combines both while drawing in design units. The
 * one thing kept between calls is the set of images in gAssets, loaded on demand and shared by its
 * users.
 */
#include "components/ui/title_scene/title_scene.h"

#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill::client {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFocusX = 864;
constexpr double kFocusY = 398;
constexpr double kBreathSeconds = 4.2;

double fract(double x) {
  return x - std::floor(x);
}

QColor rgb(unsigned value, double opacity = 1.0) {
  QColor c((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

void additiveGlow(QPainter& p, double x, double y, double radius, unsigned color, double opacity) {
  if (radius <= 0) return;
  QRadialGradient gradient(QPointF(x, y), radius);
  gradient.setColorAt(0, rgb(color, opacity));
  gradient.setColorAt(1, rgb(color, 0));
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(QPointF(x, y), radius, radius);
  p.restore();
}

}  // namespace

// The larger of the two scales makes the art cover the surface; the focus point then goes to the
// centre as far as the art's edges allow. For 720 x 720 the scale is 1 and left is 360 - 864 =
// -504, inside the allowed -560 to 0. The min with 0 keeps rounding from pushing the lower bound
// above the upper, which std::clamp does not permit.
ArtRect TitleSceneGeometry::artRectFor(double w, double h) {
  if (w <= 0 || h <= 0) return {};
  const double k = std::max(w / kDesignWidth, h / kDesignHeight);
  const double left = std::clamp(w / 2 - kFocusX * k, std::min(0.0, w - kDesignWidth * k), 0.0);
  const double top = std::clamp(h / 2 - kFocusY * k, std::min(0.0, h - kDesignHeight * k), 0.0);
  return {left, top, kDesignWidth * k, kDesignHeight * k};
}

std::pair<double, double> TitleSceneGeometry::coverAlignmentFor(double w, double h) {
  const ArtRect r = artRectFor(w, h);
  const double ox = r.width - w;
  const double oy = r.height - h;
  // An axis that overflows by half a pixel or less counts as centred, which also avoids a division
  // by zero. At 720 x 720 the overflow is 560 and left is -504, so x is 0.8.
  const double x = ox > 0.5 ? (-r.left) / ox * 2 - 1 : 0;
  const double y = oy > 0.5 ? (-r.top) / oy * 2 - 1 : 0;
  return {x, y};
}

double TitleSceneMotion::quillShimmer(int k, double t) {
  // The two sines add at most 0.5 either way, so the result spans 0 to 0.42. k changes both speed
  // and phase, so the layers do not pulse together.
  const double v = 0.5 + 0.3 * std::sin((0.4 * k + 1.1) * t + 2.1 * k) + 0.2 * std::sin((0.7 * k + 2.9) * t + 1.3 * k);
  return std::clamp(v, 0.0, 1.0) * 0.42;
}

std::pair<double, double> TitleSceneMotion::dragonScale(double t) {
  const double b = 0.5 - 0.5 * std::cos(2 * kPi * t / kBreathSeconds);
  return {1 + 0.006 * b, 1 + 0.016 * b};
}

double TitleSceneMotion::cloudShift(double t) {
  const double s = std::fmod(7 * t, 1280.0);
  return s < 0 ? s + 1280.0 : s;
}

double TitleSceneMotion::dragonGlow(double t) {
  // Above zero only in the second half of a breath, while dragonScale() shrinks again; the peak is
  // at 3.15 s.
  return std::max(0.0, -std::sin(2 * kPi * t / kBreathSeconds));
}

double titleHash(double v) {
  return fract(std::sin(v) * 43758.5453);
}

// Each spark repeats a rise of 3.2 to 6.2 s: n counts the rises and u runs from 0 to 1 within one.
// n enters the hash for x, so a spark starts in a new column each time. The jump between two rises
// is not seen, because alpha is 0 at both ends.
TitleSpark titleSparkAt(int i, double t) {
  const double a = 12.9898 * i;
  const double p = 3.2 + 3 * titleHash(a + 78.233);
  const double phi = (titleHash(a + 156.466) * p + t) / p;
  const double n = std::floor(phi);
  const double u = phi - n;
  const double x = 930 + 190 * titleHash((n + 31 * i) * 12.9898 + 234.699) + 4 * std::sin(5 * u + i) - 6 * u;
  const double y = 690 - 119 * titleHash(a + 312.932) - (50 + 90 * titleHash(a + 391.165)) * u;
  const int size = titleHash(a + 547.631) > 0.72 ? 2 : 1;
  // From #FFE68C at the start of a rise to #FF5A1E at its end.
  const double r = 255;
  const double g = 0xE6 + (0x5A - 0xE6) * u;
  const double b = 0x8C + (0x1E - 0x8C) * u;
  const double alpha = std::clamp(std::sin(kPi * u) * (0.55 + 0.45 * titleHash(a + 469.398)), 0.0, 1.0);
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), size, r, g, b, alpha};
}

// Builds the flame in rows from the base up; c is 0 at the base and 1 at the tip. The profile
// widens from 0.75 to 1 at a quarter of the height and then narrows to 0, so a torch of width 10
// starts 7.5 wide. The height sways by at most 16 %, the 1.16 that movingBounds() counts on.
TorchFire titleTorchFire(const TitleTorch& torch, double t) {
  const double x = t + torch.phase;
  const double h = torch.height * (1 + 0.1 * std::sin(2.1 * x) + 0.06 * std::sin(3.3 * x + 1));
  const int rows = static_cast<int>(std::lround(h));
  TorchFire fire{torch.x, torch.y - 0.45 * h, 1.7 * h, 0.16 + 0.05 * std::sin(2.7 * x), {}};
  for (int i = 0; i < rows; ++i) {
    const double c = rows <= 1 ? 0 : static_cast<double>(i) / (rows - 1);
    const double profile = c < 0.25 ? c + 0.75 : std::pow(1 - (c - 0.25) / 0.75, 0.8);
    const double d = profile * torch.width;
    if (d < 0.5) continue;
    const double x0 = torch.x + std::sin(1.5 * x - 2.4 * c) * torch.width * 0.35 * std::pow(c, 1.3);
    const int top = static_cast<int>(std::lround(torch.y - i - 1));
    auto span = [&](double w, unsigned color) {
      const int width = std::max(1, static_cast<int>(std::lround(w)));
      fire.spans.push_back({static_cast<int>(std::lround(x0 - width / 2.0)), top, width, color});
    };
    // The widest span goes first: the narrower, brighter ones are painted over it in list order
    // and stop lower in the flame.
    span(d, 0xD9561A);
    if (c < 0.85) span(0.66 * d, 0xFF9A2E);
    if (c < 0.55) span(0.34 * d, 0xFFE9A0);
  }
  return fire;
}

namespace {

std::shared_ptr<const TitleSceneAssets> gAssets;

QImage cinderLayer(const QImage& mask, int channel) {
  // Every pixel painted in (255, 160, 60), as opaque as the mask's channel:
  // the colour filter of the scene, done once at load.
  QImage layer(mask.size(), QImage::Format_ARGB32_Premultiplied);
  const QImage source = mask.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const int values[3] = {qRed(in[x]), qGreen(in[x]), qBlue(in[x])};
      // The layer's format is premultiplied, so each colour part is scaled by a here. A channel
      // value of 200 in an opaque pixel gives a = 200 and the colour (200, 125, 47).
      const int a = values[channel] * qAlpha(in[x]) / 255;
      out[x] = qRgba(255 * a / 255, 160 * a / 255, 60 * a / 255, a);
    }
  }
  return layer;
}

}  // namespace

// Once a load has succeeded, dataFolder is no longer looked at and error is left as it was.
std::shared_ptr<const TitleSceneAssets> TitleSceneAssets::load(const std::string& dataFolder, std::string* error) {
  if (gAssets) return gAssets;
  gAssets = loadFromImages(dataFolder + "/assets/images", error);
  return gAssets;
}

std::shared_ptr<const TitleSceneAssets> TitleSceneAssets::loadFromImages(const std::string& imagesFolder,
                                                                         std::string* error) {
  auto assets = std::make_shared<TitleSceneAssets>();
  // The order has to match kLayerNames, since the loop pairs the two by index.
  QImage* targets[] = {&assets->sky, &assets->clouds, &assets->ridge, &assets->dragon, &assets->cinders};
  for (std::size_t i = 0; i < kLayerNames.size(); ++i) {
    const QString path = QString::fromStdString(imagesFolder) + "/" + kLayerNames[i];
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
      if (error != nullptr) *error = path.toStdString() + ": " + reader.errorString().toStdString();
      return nullptr;
    }
    *targets[i] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  for (int k = 0; k < 3; ++k) assets->cinderLayers[static_cast<std::size_t>(k)] = cinderLayer(assets->cinders, k);
  return assets;
}

void TitleSceneAssets::forgetForTests() {
  gAssets.reset();
}

namespace {

// Maps the design canvas onto the widget; false when there is nothing to draw.
bool beginDesignSpace(QPainter& p, QSizeF size) {
  const ArtRect r = TitleSceneGeometry::artRectFor(size.width(), size.height());
  // On true a save() is left open and the caller must call restore(); on false nothing was saved.
  if (r.empty()) return false;
  p.save();
  p.setClipRect(QRectF(QPointF(0, 0), size));
  p.translate(r.left, r.top);
  p.scale(r.width / TitleSceneGeometry::kDesignWidth, r.width / TitleSceneGeometry::kDesignWidth);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setRenderHint(QPainter::Antialiasing, true);
  return true;
}

QRectF designToWidget(QSizeF size, const QRectF& design) {
  const ArtRect r = TitleSceneGeometry::artRectFor(size.width(), size.height());
  const double k = r.width / TitleSceneGeometry::kDesignWidth;
  return QRectF(r.left + design.left() * k, r.top + design.top() * k, design.width() * k, design.height() * k);
}

}  // namespace

void TitleScenePainter::paint(QPainter& p, QSizeF size, const TitleSceneAssets& assets, double t) {
  paintBackdrop(p, size, assets, TitleSceneMotion::cloudShift(t));
  paintMoving(p, size, assets, t);
}

void TitleScenePainter::paintBackdrop(QPainter& p, QSizeF size, const TitleSceneAssets& assets, double s) {
  if (!beginDesignSpace(p, size)) return;
  p.drawImage(QPointF(0, 0), assets.sky);
  p.save();
  p.setClipRect(QRectF(0, 0, 1280, 336), Qt::IntersectClip);
  // The second copy follows 1280 units behind to fill what the first uncovers as it moves left: at
  // s = 200 they start at -200 and 1080.
  p.drawImage(QPointF(-s, 0), assets.clouds);
  p.drawImage(QPointF(1280 - s, 0), assets.clouds);
  p.restore();
  p.drawImage(QPointF(0, 160), assets.ridge);
  p.restore();
}

QRectF TitleScenePainter::cloudBand(QSizeF size) {
  return designToWidget(size, QRectF(0, 0, 1280, 336));
}

// Whatever paintMoving() draws has to fall inside this rectangle, because WelcomeScreenBackground
// uses it to choose what to repaint.
QRectF TitleScenePainter::movingBounds(QSizeF size, const TitleSceneAssets& assets) {
  // The dragon breathes by under 2 % about its foot; ten pixels cover it.
  QRectF design = QRectF(QPointF(872, 268), QSizeF(assets.dragon.size())).adjusted(-10, -10, 10, 10);
  design |= QRectF(QPointF(912, 420), QSizeF(assets.cinders.size()));
  design |= QRectF(900, 420, 240, 280);  // where sparks rise and drift
  for (const TitleTorch& torch : kTitleTorches) {
    const double tallest = torch.height * 1.16;
    const double glow = 1.7 * tallest;
    design |= QRectF(torch.x - glow - torch.width, torch.y - tallest - glow, 2 * (glow + torch.width),
                     tallest + 2 * glow);
  }
  return designToWidget(size, design.adjusted(-2, -2, 2, 2));
}

void TitleScenePainter::paintMoving(QPainter& p, QSizeF size, const TitleSceneAssets& assets, double t) {
  if (!beginDesignSpace(p, size)) return;
  // The dragon breathes about the bottom centre of its box.
  const auto [sx, sy] = TitleSceneMotion::dragonScale(t);
  p.save();
  // Scaling works about the origin, so the foot at (931, 374) is moved there and back. It stays
  // put while the top of the image rises from 268 to about 266.3 at full breath.
  p.translate(931, 374);
  p.scale(sx, sy);
  p.translate(-931, -374);
  p.drawImage(QPointF(872, 268), assets.dragon);
  p.restore();
  const double d = TitleSceneMotion::dragonGlow(t);
  additiveGlow(p, 882, 292, 7, 0xFF8C3C, 0.06 + 0.2 * d);
  for (int k = 0; k < 3; ++k) {
    // The puffs are a third of a cycle apart. As m grows, a puff drifts up and left and widens
    // from 1 to 4 units; at m = 0.5 it is 3 wide at (874, 287).
    const double m = fract(k / 3.0 + t / kBreathSeconds);
    const double opacity = std::sin(kPi * m) * 0.1 * (0.35 + 0.65 * d);
    if (opacity <= 0.004) continue;
    const double side = std::round(1 + 3 * m);
    p.fillRect(QRectF(std::floor(880 - 11 * m), std::floor(291 - 8 * m), side, side), rgb(0xD6B4A0, opacity));
  }

  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int k = 0; k < 3; ++k) {
    p.setOpacity(TitleSceneMotion::quillShimmer(k, t));
    p.drawImage(QPointF(912, 420), assets.cinderLayers[static_cast<std::size_t>(k)]);
  }
  // The opacity of the last shimmer layer would otherwise dim the sparks too.
  p.setOpacity(1);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < kTitleSparkCount; ++i) {
    const TitleSpark spark = titleSparkAt(i, t);
    QColor c(static_cast<int>(spark.r), static_cast<int>(std::lround(spark.g)), static_cast<int>(std::lround(spark.b)));
    c.setAlphaF(static_cast<float>(spark.a));
    p.fillRect(QRect(spark.x, spark.y, spark.size, spark.size), c);
  }
  p.restore();

  // The restore() above brought antialiasing back, which would soften the pixel rows of the
  // flames.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const TitleTorch& torch : kTitleTorches) {
    const TorchFire fire = titleTorchFire(torch, t);
    additiveGlow(p, fire.glowX, fire.glowY, fire.glowRadius, 0xFF963C, fire.glowOpacity);
    for (const TorchSpan& span : fire.spans) p.fillRect(QRect(span.left, span.top, span.width, 1), rgb(span.rgb));
  }
  p.restore();
}

}  // namespace quill::client
