// The canvas over Qt's painter, in one unit although it passes a thousand
// lines: each drawing call here chooses between laying the pixels itself
// (hard fills, device-pixel rows, smoothed enlargement) and handing the call
// to the painter, and every such choice reads the same device-pixel helpers
// and the same painter state kept at the top of this file.
#include "engine/qt/qpainter_canvas.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/qt/picture_lay.h"
#include "engine/qt/qt_engine_services.h"

namespace quill::engine {
namespace {

// Where the painter's own device lies and how to draw in its pixels. A
// widget's painter is redirected into its window's picture: its device
// transform holds the widget's place there (and a high density's scale),
// and a transform set on the painter is put under that place again. Rows
// cut in the device's pixels are drawn through the inverse of that part
// alone, and the device's own pixels are those of the widget in its window,
// not the window's from its corner.
struct DevicePixels {
  QTransform toPixels;    // the painter's world to the device's pixels
  QTransform fromPixels;  // set as the world transform to draw in those pixels
  QRectF area;            // the device's pixels, in those pixels
};

std::optional<DevicePixels> devicePixelsOf(const QPainter& p) {
  const QPaintDevice* device = p.device();
  if (device == nullptr) return std::nullopt;
  bool invertible = false;
  const QTransform worldInverse = p.worldTransform().inverted(&invertible);
  if (!invertible) return std::nullopt;
  const QTransform placement = worldInverse * p.deviceTransform();
  const QTransform back = placement.inverted(&invertible);
  if (!invertible) return std::nullopt;
  return DevicePixels{.toPixels = p.deviceTransform(),
                      .fromPixels = back,
                      .area = placement.mapRect(QRectF(0, 0, device->width(), device->height()))};
}

}  // namespace

QPainter::CompositionMode toCompositionMode(BlendMode mode) {
  switch (mode) {
    case BlendMode::srcOver:
      return QPainter::CompositionMode_SourceOver;
    case BlendMode::src:
      return QPainter::CompositionMode_Source;
    case BlendMode::dst:
      return QPainter::CompositionMode_Destination;
    case BlendMode::dstOver:
      return QPainter::CompositionMode_DestinationOver;
    case BlendMode::srcIn:
      return QPainter::CompositionMode_SourceIn;
    case BlendMode::dstIn:
      return QPainter::CompositionMode_DestinationIn;
    case BlendMode::srcOut:
      return QPainter::CompositionMode_SourceOut;
    case BlendMode::dstOut:
      return QPainter::CompositionMode_DestinationOut;
    case BlendMode::srcATop:
      return QPainter::CompositionMode_SourceAtop;
    case BlendMode::dstATop:
      return QPainter::CompositionMode_DestinationAtop;
    case BlendMode::xorMode:
      return QPainter::CompositionMode_Xor;
    case BlendMode::plus:
      return QPainter::CompositionMode_Plus;
    case BlendMode::multiply:
      return QPainter::CompositionMode_Multiply;
    case BlendMode::screen:
      return QPainter::CompositionMode_Screen;
    case BlendMode::overlay:
      return QPainter::CompositionMode_Overlay;
    case BlendMode::softLight:
      return QPainter::CompositionMode_SoftLight;
    case BlendMode::darken:
      return QPainter::CompositionMode_Darken;
    case BlendMode::lighten:
      return QPainter::CompositionMode_Lighten;
    case BlendMode::clear:
      return QPainter::CompositionMode_Clear;
  }
  return QPainter::CompositionMode_SourceOver;
}

QColor toQColor(const Color& c) {
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QPainterCanvas::QPainterCanvas(QPainter& painter) : _base(painter.worldTransform()) {
  if (!painter.isActive()) throw std::logic_error("QPainterCanvas needs an active painter");
  _painters.push_back(&painter);
  _states.emplace_back();
  _states.back().transform = _base;
  painter.save();
}

QPainterCanvas::~QPainterCanvas() {
  layDeferredWashes();
  while (_states.size() > 1) restore();
  _painters.front()->restore();
}

void QPainterCanvas::save() {
  State next;
  next.transform = _states.back().transform;
  _states.push_back(std::move(next));
}

void QPainterCanvas::saveLayer(const std::optional<Rect>& bounds, const Paint& paint) {
  layDeferredWashes();
  QPaintDevice* device = painter().device();
  const qreal ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
  const int w = device != nullptr ? device->width() : 0;
  const int h = device != nullptr ? device->height() : 0;
  // The layer covers what it may show: its bounds, within the device and
  // the clip. A blend that changes the pixels under a layer's empty parts
  // (src, the "in" modes) needs the whole device.
  QRect area(0, 0, w, h);
  const bool boundable = paint.blendMode == BlendMode::srcOver || paint.blendMode == BlendMode::plus ||
                         paint.blendMode == BlendMode::srcATop || paint.blendMode == BlendMode::dstOut ||
                         paint.blendMode == BlendMode::multiply || paint.blendMode == BlendMode::screen;
  const QTransform& current = _states.back().transform;
  if (bounds && boundable && current.type() <= QTransform::TxScale) {
    const QRectF mapped = current.mapRect(QRectF(bounds->left, bounds->top, bounds->width(), bounds->height()));
    if (mapped.isValid())
      area &= mapped.toAlignedRect();
    else
      area = QRect();
  }
  if (painter().hasClipping() && boundable && painter().worldTransform().type() <= QTransform::TxScale) {
    area &= painter().worldTransform().mapRect(painter().clipBoundingRect()).toAlignedRect();
  }
  State next;
  next.transform = current * QTransform::fromTranslate(-area.x(), -area.y());
  auto layer = std::make_unique<Layer>();
  layer->origin = area.topLeft();
  layer->image = std::make_unique<QImage>(std::max(1, static_cast<int>(std::ceil(area.width() * ratio))),
                                          std::max(1, static_cast<int>(std::ceil(area.height() * ratio))),
                                          QImage::Format_ARGB32_Premultiplied);
  layer->image->setDevicePixelRatio(ratio);
  layer->image->fill(Qt::transparent);
  layer->painter = std::make_unique<QPainter>(layer->image.get());
  layer->paint = paint;
  // The layer starts with the clip of the painter it composes onto.
  if (painter().hasClipping()) {
    const QTransform toLayer = painter().worldTransform() * QTransform::fromTranslate(-area.x(), -area.y());
    if (painter().clipRegion().rectCount() == 1 && toLayer.type() <= QTransform::TxScale) {
      layer->painter->setClipRect(toLayer.mapRect(painter().clipBoundingRect()));
    } else {
      layer->painter->setClipPath(painter().clipPath() * toLayer);
    }
  }
  _painters.push_back(layer->painter.get());
  next.layer = std::move(layer);
  _states.push_back(std::move(next));
  _transformApplied = false;
  forgetPainterState();
}

void QPainterCanvas::restore() {
  if (_states.size() <= 1) throw std::logic_error("QPainterCanvas: restore without save");
  State top = std::move(_states.back());
  _states.pop_back();
  if (top.layer) {
    layDeferredWashes();
    top.layer->painter->end();
    _painters.pop_back();
    QPainter& target = painter();
    target.save();
    target.resetTransform();
    target.setOpacity(top.layer->paint.color.a);
    target.setCompositionMode(toCompositionMode(top.layer->paint.blendMode));
    target.drawImage(QPointF(top.layer->origin), *top.layer->image);
    target.restore();
    forgetPainterState();
  } else if (top.painterSaved) {
    painter().restore();
    forgetPainterState();
  }
  _transformApplied = false;
}

void QPainterCanvas::translate(double dx, double dy) {
  QTransform t = _states.back().transform;
  t.translate(dx, dy);
  applyTransform(t);
}

void QPainterCanvas::scale(double sx, double sy) {
  QTransform t = _states.back().transform;
  t.scale(sx, sy);
  applyTransform(t);
}

void QPainterCanvas::rotate(double radians) {
  QTransform t = _states.back().transform;
  t.rotateRadians(radians);
  applyTransform(t);
}

void QPainterCanvas::transform(const Affine& m) {
  const QTransform local(m.m0, m.m1, m.m4, m.m5, m.m12, m.m13);
  applyTransform(local * _states.back().transform);
}

void QPainterCanvas::clipRect(const Rect& rect) {
  State& top = _states.back();
  if (!top.painterSaved && !top.layer) {
    painter().save();
    top.painterSaved = true;
  }
  painter().setWorldTransform(top.transform);
  _transformApplied = true;
  painter().setClipRect(QRectF(rect.left, rect.top, rect.width(), rect.height()), Qt::IntersectClip);
}

void QPainterCanvas::prepare(const Paint& paint, bool forImage) {
  QPainter& p = painter();
  if (!_transformApplied) {
    p.setWorldTransform(_states.back().transform);
    _transformApplied = true;
  }
  const double opacity = forImage ? paint.color.a : 1.0;
  if (_opacity != opacity) {
    p.setOpacity(opacity);
    _opacity = opacity;
  }
  const QPainter::CompositionMode mode = toCompositionMode(paint.blendMode);
  if (_mode != mode) {
    p.setCompositionMode(mode);
    _mode = mode;
  }
  const bool smooth = paint.filterQuality != FilterQuality::none;
  if (_smooth != smooth) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    _smooth = smooth;
  }
  if (_antialias != paint.isAntiAlias) {
    p.setRenderHint(QPainter::Antialiasing, paint.isAntiAlias);
    _antialias = paint.isAntiAlias;
  }
}

namespace {

// The image a raster painter writes, or null for any other engine or device.
// A widget's painter draws into its window's picture: the engine's device.
QImage* rasterImageOf(QPaintEngine* engine) {
  QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
  if (engine == nullptr || engine->type() != QPaintEngine::Raster || device == nullptr ||
      device->devType() != QInternal::Image)
    return nullptr;
  return static_cast<QImage*>(device);
}

}  // namespace

std::optional<HardFillTarget> QPainterCanvas::hardFillTarget(const Paint& paint, std::uint32_t& premultiplied) {
  if (paint.isAntiAlias || paint.blendMode != BlendMode::srcOver || !(paint.color.a > 0)) return std::nullopt;
  QPainter& p = painter();
  QPaintEngine* engine = p.paintEngine();
  QImage* image = rasterImageOf(engine);
  if (image == nullptr) return std::nullopt;
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
    return std::nullopt;
  if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0)) return std::nullopt;
  // A clip the painter holds may have edges between pixel centres, which it
  // rounds by its own rules; what it reports of them is rounded otherwise.
  if (p.hasClipping()) return std::nullopt;
  QRect clip = image->rect();
  // The system's clip (the part of a window being repainted) is in pixels.
  if (const QRegion system = engine->systemClip(); !system.isEmpty()) {
    if (system.rectCount() != 1) return std::nullopt;
    clip &= system.boundingRect();
  }
  // Premultiplied as the painter premultiplies a brush, in sixteen bits a
  // channel before they are cut to eight: a byte premultiplied alone comes
  // out a unit off for a few colours.
  // The last colour's is kept: a frame's effects draw many shapes of one.
  if (!_premultiplied || _premultiplied->first != paint.color) {
    _premultiplied = std::pair(paint.color, toQColor(paint.color).rgba64().premultiplied().toArgb32());
  }
  premultiplied = _premultiplied->second;
  // The painter drew into these very pixels from the start (the image was
  // its own then), so no copy is made of them here.
  return HardFillTarget{.pixels = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits())),
                        .stride = image->bytesPerLine() / 4,
                        .clip = clip};
}

void QPainterCanvas::forgetPainterState() {
  _opacity.reset();
  _mode.reset();
  _smooth.reset();
  _antialias.reset();
  _brushAndPen.reset();
}

void QPainterCanvas::applyBrushAndPen(const Paint& paint) {
  // A pen or brush set anew, even of the same colour, makes the painter
  // take its state over again at the next draw; most draws repeat the last.
  const BrushAndPen next{.fill = paint.style == PaintingStyle::fill,
                         .color = paint.color,
                         .width = paint.style == PaintingStyle::fill ? 0.0 : paint.strokeWidth};
  if (_brushAndPen && *_brushAndPen == next) return;
  QPainter& p = painter();
  if (next.fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(paint.color));
  } else {
    QPen pen(toQColor(paint.color));
    pen.setWidthF(paint.strokeWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
  _brushAndPen = next;
}

void QPainterCanvas::fillInBands(const QRectF& rect, bool antialiased) {
  QPainter& p = painter();
  // Qt hands a fill of more than about a hundred spans (a row of pixels is
  // one span, three with smoothed sides) to its thread pool, and waking the
  // pool costs more than filling a HUD slot. Cut on whole device rows, the
  // bands cover every row exactly once with the coverage the whole rectangle
  // gives it, so the pixels are the same.
  const int bandRows = antialiased ? kFillBandRowsSmoothed : kFillBandRowsPlain;
  const std::optional<DevicePixels> pixels = devicePixelsOf(p);
  if (!pixels || pixels->toPixels.type() > QTransform::TxScale || pixels->toPixels.m22() <= 0) {
    p.drawRect(rect);
    return;
  }
  const QTransform& device = pixels->toPixels;
  const double top = rect.top() * device.m22() + device.dy();
  const double bottom = rect.bottom() * device.m22() + device.dy();
  // Only the device's own rows are cut; what lies beyond them shows nowhere.
  const double from = std::max(top, pixels->area.top());
  const double to = std::min(bottom, pixels->area.bottom());
  if (!std::isfinite(top) || !std::isfinite(bottom) || to - from <= bandRows) {
    p.drawRect(rect);
    return;
  }
  // The bands are drawn in device rows, so that a cut lands on a row's edge
  // exactly and not a rounding away from it.
  const double left = rect.left() * device.m11() + device.dx();
  const double right = rect.right() * device.m11() + device.dx();
  const QTransform world = p.worldTransform();
  p.setWorldTransform(pixels->fromPixels);
  const auto band = [&](double a, double b) { p.drawRect(QRectF(QPointF(left, a), QPointF(right, b))); };
  double bandTop = from;
  for (double cut = std::floor(from) + bandRows; cut < to; cut += bandRows) {
    band(bandTop, cut);
    bandTop = cut;
  }
  band(bandTop, to);
  p.setWorldTransform(world);
}

namespace {

// A polygon or a ring may cross a row more than once: two spans a row.
constexpr int kShapeBandRows = 40;

// Hands `draw` a clip of whole device rows at a time over the rows that
// `bounds` (world units) covers, when they are more than `bandRows`; else
// draws once. A shape Qt fills span by span takes the same pixels in bands.
template <typename Draw>
void inRowBands(QPainter& p, const QRectF& bounds, int bandRows, Draw&& draw) {
  // Qt hands a fill of more than about a hundred spans to its thread pool
  // and waits for it: on a loaded machine a burst's disc or a wave's band
  // waited on the pool longer than it took to fill.
  const std::optional<DevicePixels> pixels = devicePixelsOf(p);
  if (!pixels) {
    draw();
    return;
  }
  const QTransform& device = pixels->toPixels;
  const QRectF mapped = device.mapRect(bounds);
  const double from = std::max(std::floor(mapped.top()), std::floor(pixels->area.top()));
  const double to = std::min(std::ceil(mapped.bottom()) + 1, std::ceil(pixels->area.bottom()));
  if (device.type() > QTransform::TxScale || !std::isfinite(from) || !std::isfinite(to) || to - from <= bandRows) {
    draw();
    return;
  }
  // Without a clip of its own the painter takes each band as its clip and
  // then none again (saving and restoring its whole state for each band
  // cost more than the fill); a clip already set is kept and cut.
  const QTransform world = p.worldTransform();
  const bool clipped = p.hasClipping();
  bool inverted = false;
  const QTransform back = device.inverted(&inverted);
  const int left = static_cast<int>(std::floor(pixels->area.left()));
  const int columns = static_cast<int>(std::ceil(pixels->area.right())) - left;
  for (int top = static_cast<int>(from); top < to; top += bandRows) {
    const QRect band(left, top, columns, bandRows);
    if (!clipped && inverted) {
      p.setClipRect(back.mapRect(QRectF(band)), Qt::ReplaceClip);
      draw();
      continue;
    }
    p.save();
    p.setWorldTransform(pixels->fromPixels);
    p.setClipRect(band, Qt::IntersectClip);
    p.setWorldTransform(world);
    draw();
    p.restore();
  }
  if (!clipped && inverted) p.setClipping(false);
}

}  // namespace

void QPainterCanvas::fillRectOutline(const Rect& r, const Paint& paint) {
  // The band a pen of this width strokes round the rectangle, with the pen's
  // bevelled corners, filled as one polygon: the outer ring, then the inner
  // one as the hole, joined by an edge walked both ways that the odd-even
  // fill cancels. It covers what the stroke covers (only the smoothing of
  // a corner's pixel may differ, where the stroker's overlapping corner
  // pieces count twice); the painter's stroker would work the outline out
  // afresh for every rectangle: a health bar's frame on every creature,
  // every frame, and most of the frame's arc tangents.
  const double h = paint.strokeWidth / 2;
  const double left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const double top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  QPolygonF& ring = _outline;
  ring.clear();
  ring << QPointF(left, top - h) << QPointF(right, top - h) << QPointF(right + h, top) << QPointF(right + h, bottom)
       << QPointF(right, bottom + h) << QPointF(left, bottom + h) << QPointF(left - h, bottom)
       << QPointF(left - h, top);
  // A band as wide as the rectangle leaves no hole.
  if (right - left > 2 * h && bottom - top > 2 * h) {
    ring << QPointF(left, top - h) << QPointF(left + h, top + h) << QPointF(left + h, bottom - h)
         << QPointF(right - h, bottom - h) << QPointF(right - h, top + h) << QPointF(left + h, top + h);
  }
  Paint band = paint;
  band.style = PaintingStyle::fill;
  applyBrushAndPen(band);
  painter().drawPolygon(ring, Qt::OddEvenFill);
}

void QPainterCanvas::drawCircle(Vector2 center, double radius, const Paint& paint) {
  layDeferredWashes();
  if (drawKeptCircle(center, radius, paint)) return;
  prepare(paint, false);
  if (std::isfinite(radius) && radius > 0) {
    std::uint32_t colour = 0;
    if (const std::optional<HardFillTarget> target = hardFillTarget(paint, colour)) {
      const QTransform t = painter().deviceTransform();
      const QRectF box(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
      const QRectF mapped = t.mapRect(box);
      const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
      // On whole pixels the painter steps a disc's edge by its own rule.
      const bool onWholePixels =
          whole(mapped.left()) && whole(mapped.top()) && whole(mapped.right()) && whole(mapped.bottom());
      if (paint.style == PaintingStyle::fill && !onWholePixels && mapped.width() < 1e5 && mapped.height() < 1e5) {
        // The painter's own outline of the disc, its curves cut into lines
        // as finely as the painter cuts them (a quarter of a pixel), then
        // filled by the painter's rule.
        _disc.clear();
        _disc.addEllipse(box);
        const QPolygonF outline = _disc.toFillPolygon(t * QTransform::fromScale(2, 2));
        _devicePoints.resize(outline.size());
        QPointF* halved = _devicePoints.data();
        for (qsizetype i = 0; i < outline.size(); ++i) halved[i] = outline[i] / 2;
        _hardFiller.polygon(*target, _devicePoints.constData(), static_cast<int>(_devicePoints.size()), colour);
        return;
      }
      // A pen wider than a pixel strokes the pixels whose centres lie
      // within half its width of the circle. The painter's stroker would
      // work that band out from offset curves anew each time, and hand a
      // ring taller than a few dozen rows to its thread pool; its band
      // strays from the exact one by under a quarter of a pixel. A thinner
      // pen the painter steps pixel by pixel.
      const double half = paint.strokeWidth / 2;
      if (paint.style == PaintingStyle::stroke && std::isfinite(half) && half * std::min(t.m11(), t.m22()) > 0.5 &&
          mapped.width() < 1e5 && mapped.height() < 1e5) {
        const double inner = std::max(0.0, radius - half);
        _hardFiller.ellipse(*target, t.map(QPointF(center.x, center.y)), (radius + half) * t.m11(),
                            (radius + half) * t.m22(), inner * t.m11(), inner * t.m22(), colour);
        return;
      }
    }
  }
  applyBrushAndPen(paint);
  const QPointF c(center.x, center.y);
  if (paint.style != PaintingStyle::fill || !std::isfinite(radius)) {
    painter().drawEllipse(c, radius, radius);
    return;
  }
  inRowBands(painter(), QRectF(center.x - radius, center.y - radius, 2 * radius, 2 * radius),
             paint.isAntiAlias ? kFillBandRowsSmoothed : kFillBandRowsPlain,
             [&] { painter().drawEllipse(c, radius, radius); });
}

void QPainterCanvas::drawLine(Vector2 from, Vector2 to, const Paint& paint) {
  layDeferredWashes();
  prepare(paint, false);
  if (drawWideHardLine(from, to, paint)) return;
  if (!paint.isAntiAlias) {
    const std::array<Vector2, 2> ends{from, to};
    if (drawHairLines(ends, paint)) return;
  }
  QPen pen(toQColor(paint.color));
  pen.setWidthF(paint.strokeWidth);
  painter().setPen(pen);
  _brushAndPen.reset();
  painter().drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

namespace {

// The corners of the band a hard-edged pen `half` wide either side of the
// line covers with its square ends, in device pixels; false for a line
// left to the painter (not finite, of no length, or far too long).
bool qpainterCanvasWideLineCorners(Vector2 from, Vector2 to, double half, const QTransform& t, QPointF* corners) {
  const Vector2 d = to - from;
  const double length = std::hypot(d.x, d.y);
  if (!std::isfinite(half) || !std::isfinite(length) || !(length > 1e-9) || length > 1e6) return false;
  const Vector2 along = d * (half / length);
  const Vector2 across(-along.y, along.x);
  const Vector2 ends[4] = {from - along + across, to + along + across, to + along - across, from - along - across};
  for (int i = 0; i < 4; ++i) corners[i] = QPointF(ends[i].x * t.m11() + t.dx(), ends[i].y * t.m22() + t.dy());
  return true;
}

}  // namespace

bool QPainterCanvas::drawWideHardLine(Vector2 from, Vector2 to, const Paint& paint) {
  const double half = paint.strokeWidth / 2;
  const Vector2 d = to - from;
  const double length = std::hypot(d.x, d.y);
  if (!std::isfinite(half) || !std::isfinite(length) || !(length > 1e-9) || length > 1e6) return false;
  std::uint32_t colour = 0;
  const std::optional<HardFillTarget> target = hardFillTarget(paint, colour);
  if (!target) return false;
  const QTransform t = painter().deviceTransform();
  // A pen a pixel wide or less the painter steps pixel by pixel.
  if (!(half * std::min(t.m11(), t.m22()) > 0.5)) return false;
  // The pen's square ends: the band half the pen either side of the line,
  // run on half the pen past either end, filled by the painter's rule. The
  // painter's stroker would work the same band out anew for every line; its
  // own strays from this one by a pixel here and there along an edge.
  _devicePoints.resize(4);
  if (!qpainterCanvasWideLineCorners(from, to, half, t, _devicePoints.data())) return false;
  _hardFiller.polygon(*target, _devicePoints.constData(), 4, colour);
  return true;
}

bool QPainterCanvas::drawWideHardLines(std::span<const Vector2> ends, const Paint& paint) {
  // Each line's band as `drawWideHardLine` fills it, in their order, with
  // one look at the painter and one set-up of the blend for them all: a
  // wave's spokes and crests and a vine's strokes are dozens of short
  // lines of one pen. All of them or none.
  const double half = paint.strokeWidth / 2;
  std::uint32_t colour = 0;
  const std::optional<HardFillTarget> target = hardFillTarget(paint, colour);
  if (!target) return false;
  const QTransform t = painter().deviceTransform();
  if (!(half * std::min(t.m11(), t.m22()) > 0.5)) return false;
  const std::size_t count = ends.size() / 2;
  _devicePoints.resize(static_cast<qsizetype>(4 * count));
  QPointF* const corners = _devicePoints.data();
  for (std::size_t i = 0; i < count; ++i) {
    if (!qpainterCanvasWideLineCorners(ends[2 * i], ends[2 * i + 1], half, t, corners + 4 * i)) return false;
  }
  _hardFiller.polygons(*target, corners, 4, static_cast<int>(count), colour);
  return true;
}

void QPainterCanvas::drawLines(std::span<const Vector2> ends, const Paint& paint) {
  const std::size_t count = ends.size() / 2;
  if (count == 0) return;
  layDeferredWashes();
  prepare(paint, false);
  // Qt walks the lines of a thin pen one by one, as drawLine would; a wider
  // one it strokes as one outline, which would cover the lines' overlaps
  // once instead of once per line. Those go one by one.
  const QTransform device = painter().deviceTransform();
  const double scale = std::max(std::abs(device.m11()), std::abs(device.m22()));
  const bool thin = paint.strokeWidth == 0 ||
                    (!paint.isAntiAlias && device.type() <= QTransform::TxScale && paint.strokeWidth * scale <= 1);
  if (!thin) {
    if (drawWideHardLines(ends, paint)) return;
    Canvas::drawLines(ends, paint);
    return;
  }
  // The same pen drawLine makes, kept while the next lines share it.
  Paint pen = paint;
  pen.style = PaintingStyle::stroke;
  if (drawHairLines(ends, pen)) return;
  applyBrushAndPen(pen);
  _lines.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    _lines[i] = QLineF(ends[2 * i].x, ends[2 * i].y, ends[2 * i + 1].x, ends[2 * i + 1].y);
  }
  painter().drawLines(_lines.data(), static_cast<int>(count));
}

bool QPainterCanvas::drawHairLines(std::span<const Vector2> ends, const Paint& pen) {
  // The painter steps a cosmetic pen and a pen of one pixel under a plain
  // move alike; other thin pens it strokes otherwise.
  const QTransform device = painter().deviceTransform();
  if (!(pen.strokeWidth == 0 || (pen.strokeWidth == 1 && device.type() <= QTransform::TxTranslate))) return false;
  std::uint32_t colour = 0;
  const std::optional<HardFillTarget> target = hardFillTarget(pen, colour);
  if (!target) return false;
  const std::size_t count = ends.size() / 2;
  _devicePoints.resize(static_cast<qsizetype>(2 * count));
  // Written and read through the points themselves: the list's own index
  // asks whether it is shared at every point.
  QPointF* const points = _devicePoints.data();
  if (device.type() <= QTransform::TxScale) {
    // Moved and scaled as the painter maps a point, without its call a point.
    const double m11 = device.m11(), m22 = device.m22(), dx = device.dx(), dy = device.dy();
    for (std::size_t i = 0; i < 2 * count; ++i) points[i] = QPointF(ends[i].x * m11 + dx, ends[i].y * m22 + dy);
  } else {
    for (std::size_t i = 0; i < 2 * count; ++i) points[i] = device.map(QPointF(ends[i].x, ends[i].y));
  }
  // All of them or none: the lines overlap, and are laid in their order.
  for (std::size_t i = 0; i < count; ++i) {
    if (!hairLineFits(*target, points[2 * i], points[2 * i + 1])) return false;
  }
  for (std::size_t i = 0; i < count; ++i) hairLine(*target, points[2 * i], points[2 * i + 1], colour);
  return true;
}

void QPainterCanvas::drawPolygon(const std::vector<Vector2>& points, const Paint& paint) {
  layDeferredWashes();
  prepare(paint, false);
  if (paint.style == PaintingStyle::fill) {
    std::uint32_t colour = 0;
    if (const std::optional<HardFillTarget> target = hardFillTarget(paint, colour)) {
      const QTransform t = painter().deviceTransform();
      _devicePoints.resize(static_cast<qsizetype>(points.size()));
      QPointF* const device = _devicePoints.data();
      const double m11 = t.m11(), m22 = t.m22(), dx = t.dx(), dy = t.dy();
      for (std::size_t i = 0; i < points.size(); ++i) {
        device[i] = QPointF(points[i].x * m11 + dx, points[i].y * m22 + dy);
      }
      _hardFiller.polygon(*target, _devicePoints.constData(), static_cast<int>(_devicePoints.size()), colour);
      return;
    }
  }
  applyBrushAndPen(paint);
  QPolygonF polygon;
  polygon.reserve(static_cast<int>(points.size()));
  for (const Vector2 p : points) polygon << QPointF(p.x, p.y);
  if (paint.style != PaintingStyle::fill) {
    // The painter fills a pen's outline as it fills a shape, and hands a
    // tall one (a turning ring round a hero) to its pool: it goes in bands
    // of rows too, the bands reaching past the joins and a pixel besides.
    const QTransform device = painter().deviceTransform();
    const double scale = std::min(std::abs(device.m11()), std::abs(device.m22()));
    const double reach = std::isfinite(paint.strokeWidth) && scale > 0
                             ? std::max(0.0, paint.strokeWidth) * 2 + 2 / scale
                             : std::numeric_limits<double>::infinity();
    if (!std::isfinite(reach)) {
      painter().drawPolygon(polygon);
      return;
    }
    if (paint.isAntiAlias && paint.strokeWidth > 0 && strokeThroughOpaquePicture(polygon, paint, reach)) return;
    inRowBands(painter(), polygon.boundingRect().adjusted(-reach, -reach, reach, reach),
               paint.isAntiAlias ? kFillBandRowsSmoothed / 2 : kShapeBandRows,
               [&] { painter().drawPolygon(polygon); });
    return;
  }
  inRowBands(painter(), polygon.boundingRect(), paint.isAntiAlias ? kFillBandRowsSmoothed / 2 : kShapeBandRows,
             [&] { painter().drawPolygon(polygon); });
}

bool QPainterCanvas::strokeThroughOpaquePicture(const QPolygonF& polygon, const Paint& paint, double reach) {
  // The painter blends a see-through colour's smoothed spans on its pool
  // however few rows they span, an opaque one on this thread: the outline
  // is stroked opaque into a picture of its own and laid on at the
  // colour's alpha, which gives each pixel the same sums to a unit of the
  // last place.
  QPainter& p = painter();
  if (!(paint.color.a > 0) || paint.color.a >= 1 || p.hasClipping() || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const std::optional<DevicePixels> pixels = devicePixelsOf(p);
  if (!pixels || pixels->toPixels.type() > QTransform::TxScale) return false;
  const QRectF bounds = pixels->toPixels.mapRect(polygon.boundingRect().adjusted(-reach, -reach, reach, reach))
                            .intersected(pixels->area);
  if (bounds.isEmpty() || !(bounds.width() < 4096) || !(bounds.height() < 4096)) return false;
  const QRect area(QPoint(static_cast<int>(std::floor(bounds.left())), static_cast<int>(std::floor(bounds.top()))),
                   QPoint(static_cast<int>(std::ceil(bounds.right())), static_cast<int>(std::ceil(bounds.bottom()))));
  if (_strokePicture.width() < area.width() || _strokePicture.height() < area.height()) {
    _strokePicture = QImage(std::max(_strokePicture.width(), area.width()),
                            std::max(_strokePicture.height(), area.height()), QImage::Format_ARGB32_Premultiplied);
  }
  _strokePicture.fill(Qt::transparent);
  {
    QPainter own(&_strokePicture);
    own.setRenderHint(QPainter::Antialiasing);
    own.setWorldTransform(pixels->toPixels * QTransform::fromTranslate(-area.left(), -area.top()));
    QPen pen = p.pen();
    QColor opaque = pen.color();
    opaque.setAlpha(255);
    pen.setColor(opaque);
    own.setPen(pen);
    own.setBrush(Qt::NoBrush);
    own.drawPolygon(polygon);
  }
  p.setWorldTransform(pixels->fromPixels);
  p.setOpacity(paint.color.a);
  p.drawImage(area.topLeft(), _strokePicture, QRect(QPoint(0, 0), area.size()));
  p.setOpacity(1);
  _transformApplied = false;
  return true;
}

void QPainterCanvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) {
  const auto* qt = dynamic_cast<const QtImage*>(&image);
  if (qt == nullptr || qt->image().isNull()) {
    layDeferredWashes();
    return;
  }
  if (_firstFill && replacesEverything(qt->image(), src, dst, paint)) {
    _firstFill.reset();
    _firstFillLaid.clear();
  }
  // A smoothed enlargement joins the layers waiting to be laid; anything
  // else is laid over them.
  layUnderWaitingRows();
  prepare(paint, true);
  if (paint.filterQuality == FilterQuality::none && !paint.isAntiAlias && paint.color.a == 1.0f &&
      (paint.blendMode == BlendMode::srcOver || paint.blendMode == BlendMode::src)) {
    layWaitingRows();
    if (const std::optional<HardFillTarget> pixels = ownPixels();
        pixels && (layUnscaled(*pixels, painter().worldTransform(), qt->image(), src, dst, paint.blendMode) ||
                   layNearestScaled(*pixels, painter().worldTransform(), qt->image(), src, dst, paint.blendMode)))
      return;
  }
  if (enlargeSmoothed(qt->image(), src, dst, paint)) return;
  layWaitingRows();
  drawImageInBands(QRectF(dst.left, dst.top, dst.width(), dst.height()), qt->image(),
                   QRectF(src.left, src.top, src.width(), src.height()));
}

namespace {

// Cuts `clip` (device pixels) to the painter's clip, if any; false where
// that clip is not one rectangle of whole pixels, whose edges the painter
// would round.
bool cutByWholePixelClip(const QPainter& p, QRect& clip) {
  if (!p.hasClipping()) return true;
  if (p.worldTransform().type() > QTransform::TxScale || p.clipRegion().rectCount() != 1) return false;
  const QRectF bounds = p.worldTransform().mapRect(p.clipBoundingRect());
  if (bounds.contains(QRectF(clip))) return true;
  const auto onPixel = [](double v) { return std::round(v) == v && std::fabs(v) < 1e7; };
  if (!onPixel(bounds.left()) || !onPixel(bounds.top()) || !onPixel(bounds.right()) || !onPixel(bounds.bottom()))
    return false;
  clip &= QRect(QPoint(static_cast<int>(bounds.left()), static_cast<int>(bounds.top())),
                QPoint(static_cast<int>(bounds.right()) - 1, static_cast<int>(bounds.bottom()) - 1));
  return true;
}

}  // namespace

std::optional<HardFillTarget> QPainterCanvas::ownPixels() {
  QPainter& p = painter();
  QPaintEngine* engine = p.paintEngine();
  QImage* target = rasterImageOf(engine);
  if (target == nullptr || target->format() != QImage::Format_ARGB32_Premultiplied || p.device() != target ||
      p.opacity() != 1.0)
    return std::nullopt;
  if ((p.worldTransform().inverted() * p.deviceTransform()).type() != QTransform::TxNone) return std::nullopt;
  QRect clip = target->rect();
  if (const QRegion system = engine->systemClip(); !system.isEmpty()) {
    if (system.rectCount() != 1) return std::nullopt;
    clip &= system.boundingRect();
  }
  if (!cutByWholePixelClip(p, clip)) return std::nullopt;
  return HardFillTarget{.pixels = reinterpret_cast<std::uint32_t*>(target->bits()),
                        .stride = target->bytesPerLine() / 4,
                        .clip = clip};
}

bool QPainterCanvas::enlargeSmoothed(const QImage& image, const Rect& src, const Rect& dst, const Paint& paint) {
  if (paint.filterQuality == FilterQuality::none || paint.isAntiAlias || paint.color.a != 1.0f) return false;
  const auto whole = [](double v) { return std::floor(v) == v && std::fabs(v) < 1e6; };
  if (!whole(src.left) || !whole(src.top) || !whole(src.right) || !whole(src.bottom)) return false;
  const std::optional<HardFillTarget> pixels = ownPixels();
  if (!pixels) return false;
  if (pixels->clip.isEmpty()) return true;
  const QRect from(QPoint(static_cast<int>(src.left), static_cast<int>(src.top)),
                   QPoint(static_cast<int>(src.right) - 1, static_cast<int>(src.bottom) - 1));
  makeRoomToWait(*pixels);
  if (_enlargersWaiting == _enlargers.size()) _enlargers.push_back(std::make_unique<SmoothEnlarger>());
  SmoothEnlarger& enlarger = *_enlargers[_enlargersWaiting];
  if (!enlarger.start(*pixels, image, from, QRectF(dst.left, dst.top, dst.width(), dst.height()),
                      painter().worldTransform(), toCompositionMode(paint.blendMode)))
    return false;
  if (enlarger.top() >= enlarger.bottom()) return true;
  ++_enlargersWaiting;
  _waiting.push_back(WaitingLay{.target = *pixels, .top = enlarger.top(), .bottom = enlarger.bottom(), .enlarger = &enlarger});
  return true;
}

void QPainterCanvas::drawImageInBands(const QRectF& dst, const QImage& image, const QRectF& src) {
  QPainter& p = painter();
  // Qt blends a picture it scales over more than about a hundred rows on
  // its thread pool and waits for the pool; on a loaded machine the pool's
  // threads wait for a processor and the frame waits with them (a fog
  // smoothed up over the whole view kept frames waiting up to a tenth of a
  // second). Through a clip of whole device rows at a time, under the same
  // transform, each pixel takes exactly the sample it takes drawn whole,
  // and each band stays on this thread. Only a picture whose edges lie
  // beyond the device is cut: Qt rounds an edge that falls inside a clip
  // otherwise than one it draws unclipped.
  const std::optional<DevicePixels> pixels = devicePixelsOf(p);
  if (!pixels) {
    p.drawImage(dst, image, src);
    return;
  }
  const QTransform& device = pixels->toPixels;
  const QRectF mapped = device.mapRect(dst);
  const bool scaled =
      std::fabs(mapped.width() - src.width()) > 1e-9 || std::fabs(mapped.height() - src.height()) > 1e-9;
  const QRectF& area = pixels->area;
  const double from = std::max(mapped.top(), area.top());
  const double to = std::min(mapped.bottom(), area.bottom());
  // A picture whose edges are not smoothed has them rounded to whole pixels
  // before any clip is applied, so it is cut wherever its edges lie.
  const bool covers = !p.testRenderHint(QPainter::Antialiasing) ||
                      (mapped.top() <= area.top() && mapped.bottom() >= area.bottom() &&
                       mapped.left() <= area.left() && mapped.right() >= area.right());
  // Unscaled, Qt copies or blends the rows on this thread only where the
  // picture is in the device's own format and laid over or in place: a
  // window's opaque pixels under a kept picture with alpha (the ground of a
  // still view) are converted row by row, on the pool as well.
  const QImage* target = rasterImageOf(p.paintEngine());
  const QPainter::CompositionMode mode = p.compositionMode();
  const bool copied = target == nullptr || (target->format() == image.format() &&
                                            (mode == QPainter::CompositionMode_SourceOver ||
                                             mode == QPainter::CompositionMode_Source));
  if ((!scaled && copied) || device.type() > QTransform::TxScale || !std::isfinite(from) || !std::isfinite(to) ||
      to - from <= kFillBandRowsPlain || !covers) {
    p.drawImage(dst, image, src);
    return;
  }
  const QTransform world = p.worldTransform();
  const int left = static_cast<int>(std::floor(area.left()));
  const int columns = static_cast<int>(std::ceil(area.right())) - left;
  for (int top = static_cast<int>(std::floor(from)); top < to; top += kFillBandRowsPlain) {
    p.save();
    p.setWorldTransform(pixels->fromPixels);
    p.setClipRect(QRect(left, top, columns, kFillBandRowsPlain), Qt::IntersectClip);
    p.setWorldTransform(world);
    p.drawImage(dst, image, src);
    p.restore();
  }
}

void QPainterCanvas::drawImageOnDevicePixels(const Image& image, Vector2 topLeft, const Paint& paint,
                                             const std::optional<QRect>& part, QPoint offset) {
  const auto* qt = dynamic_cast<const QtImage*>(&image);
  if (qt == nullptr || qt->image().isNull() || !std::isfinite(topLeft.x) || !std::isfinite(topLeft.y)) {
    layDeferredWashes();
    return;
  }
  const QRect from = part ? *part & qt->image().rect() : qt->image().rect();
  if (from.isEmpty()) {
    layDeferredWashes();
    return;
  }
  prepare(paint, true);
  QPainter& p = painter();
  const std::optional<DevicePixels> pixels = devicePixelsOf(p);
  if (!pixels) {
    layDeferredWashes();
    p.drawImage(QPointF(topLeft.x, topLeft.y), qt->image());
    return;
  }
  const QPointF at = pixels->toPixels.map(QPointF(topLeft.x, topLeft.y));
  if (!(std::abs(at.x()) < 1e7) || !(std::abs(at.y()) < 1e7)) {
    layDeferredWashes();
    return;
  }
  // The whole picture's corner, rounded as it is, then the part's place in it.
  const QPoint corner = QPoint(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))) +
                        offset + from.topLeft();
  // A frame drawn band by band from pictures (the heat haze's) costs no
  // pass to clear the rows its bands replace.
  if (_firstFill && layRowsOverFirstFill(qt->image(), corner, from)) return;
  layDeferredWashes();
  // Laid on here when the painter would lay it on unscaled, unclipped or
  // clipped to whole pixels: its own way goes through its state and clip
  // for every picture, which costs a fight's few dozen numbers more than
  // their pixels, and the heat haze's bands a copy of the view.
  if (const std::optional<HardFillTarget> target = pictureTarget(true)) {
    if (p.compositionMode() == QPainter::CompositionMode_SourceOver) {
      blendImage(*target, corner, qt->image(), from, p.opacity());
      return;
    }
    // Replacing at full opacity: the picture's rows copied as they are.
    const QRect area = QRect(corner, from.size()) & target->clip;
    for (int row = area.top(); row <= area.bottom(); ++row) {
      const auto* line =
          reinterpret_cast<const std::uint32_t*>(qt->image().constScanLine(row - corner.y() + from.top())) +
          (area.left() - corner.x() + from.left());
      std::memcpy(target->pixels + row * target->stride + area.left(), line,
                  static_cast<std::size_t>(area.width()) * sizeof(std::uint32_t));
    }
    return;
  }
  p.setWorldTransform(pixels->fromPixels);
  p.drawImage(corner, qt->image(), from);
  _transformApplied = false;
}

void QPainterCanvas::drawImagePartsOnDevicePixels(Vector2 topLeft, std::span<const DevicePart> parts) {
  // Over a waiting first fill the parts' rows are laid in one go: laid one
  // after another, the first would lay the fill beside it over the rest of
  // its rows, and the next would blend over that.
  if (_firstFill && std::isfinite(topLeft.x) && std::isfinite(topLeft.y) && parts.size() <= 4) {
    std::array<FirstFillPiece, 4> pieces;
    std::size_t count = 0;
    bool fits = true;
    for (const DevicePart& d : parts) {
      const auto* qt = d.image != nullptr ? dynamic_cast<const QtImage*>(d.image) : nullptr;
      if (qt == nullptr || qt->image().isNull() || d.paint == nullptr) {
        fits = false;
        break;
      }
      const QRect from = d.part & qt->image().rect();
      if (from.isEmpty()) continue;
      prepare(*d.paint, true);
      QPainter& p = painter();
      const std::optional<DevicePixels> pixels = devicePixelsOf(p);
      if (!pixels || p.opacity() != 1.0) {
        fits = false;
        break;
      }
      const QPointF at = pixels->toPixels.map(QPointF(topLeft.x, topLeft.y));
      if (!(std::abs(at.x()) < 1e7) || !(std::abs(at.y()) < 1e7)) {
        fits = false;
        break;
      }
      const QPoint corner = QPoint(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))) +
                            d.offset + from.topLeft();
      pieces[count++] = FirstFillPiece{.image = &qt->image(),
                                       .corner = corner,
                                       .from = from,
                                       .replacing = p.compositionMode() == QPainter::CompositionMode_Source};
    }
    if (fits && count > 0 && layRowsOverFirstFill(std::span<const FirstFillPiece>(pieces.data(), count))) return;
  }
  for (const DevicePart& d : parts) {
    if (d.image != nullptr && d.paint != nullptr) drawImageOnDevicePixels(*d.image, topLeft, *d.paint, d.part, d.offset);
  }
}

std::optional<HardFillTarget> QPainterCanvas::pictureTarget(bool orReplacing) {
  QPainter& p = painter();
  QPaintEngine* engine = p.paintEngine();
  QImage* image = rasterImageOf(engine);
  if (image == nullptr) return std::nullopt;
  if (image->format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
  const bool replacing = orReplacing && p.compositionMode() == QPainter::CompositionMode_Source && p.opacity() == 1.0;
  if (p.compositionMode() != QPainter::CompositionMode_SourceOver && !replacing) return std::nullopt;
  // Only where the device's pixels are the image's own, one for one.
  const QTransform placement = p.worldTransform().inverted() * p.deviceTransform();
  if (placement.type() != QTransform::TxNone) return std::nullopt;
  QRect clip = image->rect();
  if (const QRegion system = engine->systemClip(); !system.isEmpty()) {
    if (system.rectCount() != 1) return std::nullopt;
    clip &= system.boundingRect();
  }
  // A world's clip of whole pixels leaves the picture's pixels as they are.
  if (!cutByWholePixelClip(p, clip)) return std::nullopt;
  return HardFillTarget{.pixels = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits())),
                        .stride = image->bytesPerLine() / 4,
                        .clip = clip};
}

void QPainterCanvas::drawText(const TextLayout& text, Vector2 topLeft) {
  layDeferredWashes();
  const auto* qt = dynamic_cast<const QtTextLayout*>(&text);
  if (qt == nullptr) return;
  Paint plain;
  prepare(plain, false);
  qt->draw(painter(), QPointF(topLeft.x, topLeft.y));
  // Text sets its own pen.
  _brushAndPen.reset();
}

void QPainterCanvas::fillBeforeFirstDrawing(const QColor& color) {
  layWaitingRows();
  _firstFill = color;
}

bool QPainterCanvas::layRowsOverFirstFill(const QImage& image, QPoint corner, const QRect& from) {
  if (_painters.size() != 1 || _deferredWashes || !_firstFill) return false;
  QPainter& p = painter();
  if (p.opacity() != 1.0) return false;
  const FirstFillPiece piece{.image = &image,
                             .corner = corner,
                             .from = from,
                             .replacing = p.compositionMode() == QPainter::CompositionMode_Source};
  return layRowsOverFirstFill(std::span<const FirstFillPiece>(&piece, 1));
}

bool QPainterCanvas::layRowsOverFirstFill(std::span<const FirstFillPiece> pieces) {
  if (_painters.size() != 1 || _deferredWashes || !_firstFill || pieces.empty()) return false;
  QPainter& p = painter();
  // A blend over a clear pixel leaves the picture's own; over any other
  // fill it would need the fill under it.
  const int fillAlpha = _firstFill->alpha();
  bool anyBlended = false;
  for (const FirstFillPiece& piece : pieces) {
    if (piece.image == nullptr || piece.image->format() != QImage::Format_ARGB32_Premultiplied) return false;
    if (!piece.replacing && fillAlpha != 0) return false;
    anyBlended = anyBlended || !piece.replacing;
  }
  const std::optional<HardFillTarget> target = pictureTarget(true);
  const QPaintDevice* device = p.device();
  // The fill's rows are the device's pixel rows only at one pixel a unit.
  if (!target || device == nullptr || device->devicePixelRatioF() != 1.0) return false;
  // Each piece's pixels, left to right; all on the same rows, none over another.
  std::array<QRect, 4> areas;
  std::array<const FirstFillPiece*, 4> of{};
  std::size_t count = 0;
  for (const FirstFillPiece& piece : pieces) {
    const QRect area = QRect(piece.corner, piece.from.size()) & target->clip;
    if (area.isEmpty()) continue;
    if (count == areas.size()) return false;
    if (count > 0 && (area.top() != areas[0].top() || area.bottom() != areas[0].bottom() ||
                      area.left() <= areas[count - 1].right()))
      return false;
    areas[count] = area;
    of[count] = &piece;
    ++count;
  }
  // A band wholly off the device (the haze's margin) lays nothing, and
  // needs no fill under it yet.
  if (count == 0) return true;
  const int width = device->width();
  const int top = areas[0].top();
  const int bottom = areas[0].bottom();
  // Beside pieces short of the device's edges, or between them, their rows
  // take the fill, a clear or opaque one, whose pixel is its colour as it stands.
  bool whole = areas[0].left() == 0 && areas[count - 1].right() == width - 1;
  for (std::size_t i = 1; i < count && whole; ++i) whole = areas[i].left() == areas[i - 1].right() + 1;
  if (!whole && fillAlpha != 0 && fillAlpha != 255) return false;
  const std::uint32_t fill = fillAlpha == 0 ? 0u : static_cast<std::uint32_t>(_firstFill->rgba());
  if (_firstFillLaid.size() != static_cast<std::size_t>(device->height())) {
    _firstFillLaid.assign(static_cast<std::size_t>(device->height()), 0);
  }
  const auto laid = _firstFillLaid.begin();
  // A row laid already holds pixels a blend would have to go over.
  if (anyBlended && std::find(laid + top, laid + bottom + 1, std::uint8_t{1}) != laid + bottom + 1) return false;
  for (int row = top; row <= bottom; ++row) {
    std::uint32_t* out = target->pixels + row * target->stride;
    if (!whole && !laid[row]) {
      int from = 0;
      for (std::size_t i = 0; i < count; ++i) {
        std::fill(out + from, out + areas[i].left(), fill);
        from = areas[i].right() + 1;
      }
      std::fill(out + from, out + width, fill);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const FirstFillPiece& piece = *of[i];
      const QRect& area = areas[i];
      const auto* line =
          reinterpret_cast<const std::uint32_t*>(piece.image->constScanLine(row - piece.corner.y() + piece.from.top())) +
          (area.left() - piece.corner.x() + piece.from.left());
      std::memcpy(out + area.left(), line, static_cast<std::size_t>(area.width()) * sizeof(std::uint32_t));
    }
  }
  std::fill(laid + top, laid + bottom + 1, std::uint8_t{1});
  return true;
}

bool QPainterCanvas::replacesEverything(const QImage& image, const Rect& src, const Rect& dst, const Paint& paint) {
  if (_painters.size() != 1 || paint.blendMode != BlendMode::src || paint.color.a != 1.0) return false;
  if (src.left < 0 || src.top < 0 || src.right > image.width() || src.bottom > image.height()) return false;
  if (!(src.width() > 0) || !(src.height() > 0)) return false;
  QPainter& p = painter();
  const QPaintDevice* device = p.device();
  if (device == nullptr) return false;
  const QTransform& t = _states.back().transform;
  if (t.type() > QTransform::TxScale) return false;
  const QRectF covered = t.mapRect(QRectF(dst.left, dst.top, dst.width(), dst.height()));
  const QRectF whole(0, 0, device->width(), device->height());
  if (!covered.contains(whole)) return false;
  if (p.hasClipping()) {
    if (!_transformApplied) {
      p.setWorldTransform(t);
      _transformApplied = true;
    }
    if (p.clipRegion().rectCount() != 1) return false;
    if (!p.worldTransform().mapRect(p.clipBoundingRect()).contains(whole)) return false;
  }
  return true;
}

std::optional<QPainterCanvas::PixelsToReplace> QPainterCanvas::pixelsToReplace(const Rect& rect, QSize pixels) {
  if (_painters.size() != 1) return std::nullopt;
  QPainter& p = painter();
  QPaintEngine* engine = p.paintEngine();
  QImage* image = rasterImageOf(engine);
  if (image == nullptr) return std::nullopt;
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
    return std::nullopt;
  if (p.opacity() != 1.0) return std::nullopt;
  if (!_transformApplied) {
    p.setWorldTransform(_states.back().transform);
    _transformApplied = true;
  }
  // Logical to the image's pixels, a high density and a widget's place in
  // its window included.
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxScale) return std::nullopt;
  const QRectF mapped = t.mapRect(QRectF(rect.left, rect.top, rect.width(), rect.height()));
  const QRect area = mapped.toAlignedRect();
  if (QRectF(area) != mapped || area.size() != pixels || area.isEmpty() || !image->rect().contains(area))
    return std::nullopt;
  if (p.hasClipping() && !(QRegion(area) - t.map(p.clipRegion())).isEmpty()) return std::nullopt;
  // The system's clip (the part of a window being repainted) is in pixels.
  if (const QRegion system = engine->systemClip(); !system.isEmpty() && !(QRegion(area) - system).isEmpty())
    return std::nullopt;
  PixelsToReplace out{.image = image, .area = area, .under = std::nullopt};
  // Rows laid over the fill already hold their pixels: the fill goes on
  // the others below, and no colour lies under all of them.
  if (_firstFill && _firstFillLaid.empty() && area == image->rect())
    out.under = *std::exchange(_firstFill, std::nullopt);
  layDeferredWashes();
  return out;
}

std::optional<Affine> QPainterCanvas::deviceTransform() const {
  // The painter scales to a high-density device's pixels on its own.
  const QPaintDevice* device = _painters.back()->device();
  const qreal ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
  const QTransform t = _states.back().transform * QTransform::fromScale(ratio, ratio);
  // A perspective transform has no affine form.
  if (t.type() == QTransform::TxProject) return std::nullopt;
  return Affine{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

}  // namespace quill::engine
