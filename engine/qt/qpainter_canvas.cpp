#include "engine/qt/qpainter_canvas.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>
#include <cmath>
#include <stdexcept>

#include "engine/qt/qt_engine_services.h"

namespace quill::engine {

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
  while (_states.size() > 1) restore();
  _painters.front()->restore();
}

void QPainterCanvas::save() {
  State next;
  next.transform = _states.back().transform;
  _states.push_back(std::move(next));
}

void QPainterCanvas::saveLayer(const std::optional<Rect>&, const Paint& paint) {
  QPaintDevice* device = painter().device();
  const qreal ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
  const int w = device != nullptr ? device->width() : 0;
  const int h = device != nullptr ? device->height() : 0;
  State next;
  next.transform = _states.back().transform;
  auto layer = std::make_unique<Layer>();
  layer->image = std::make_unique<QImage>(static_cast<int>(std::ceil(w * ratio)),
                                          static_cast<int>(std::ceil(h * ratio)), QImage::Format_ARGB32_Premultiplied);
  layer->image->setDevicePixelRatio(ratio);
  layer->image->fill(Qt::transparent);
  layer->painter = std::make_unique<QPainter>(layer->image.get());
  layer->paint = paint;
  // The layer starts with the clip of the painter it composes onto.
  if (painter().hasClipping()) {
    layer->painter->setClipPath(painter().clipPath() * painter().worldTransform());
  }
  _painters.push_back(layer->painter.get());
  next.layer = std::move(layer);
  _states.push_back(std::move(next));
  _transformApplied = false;
  _opacity.reset();
  _mode.reset();
  _smooth.reset();
  _antialias.reset();
}

void QPainterCanvas::restore() {
  if (_states.size() <= 1) throw std::logic_error("QPainterCanvas: restore without save");
  State top = std::move(_states.back());
  _states.pop_back();
  if (top.layer) {
    top.layer->painter->end();
    _painters.pop_back();
    QPainter& target = painter();
    target.save();
    target.resetTransform();
    target.setOpacity(top.layer->paint.color.a);
    target.setCompositionMode(toCompositionMode(top.layer->paint.blendMode));
    target.drawImage(QPointF(0, 0), *top.layer->image);
    target.restore();
    _opacity.reset();
    _mode.reset();
    _smooth.reset();
    _antialias.reset();
  } else if (top.painterSaved) {
    painter().restore();
    _opacity.reset();
    _mode.reset();
    _smooth.reset();
    _antialias.reset();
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

void applyBrushAndPen(QPainter& p, const Paint& paint) {
  if (paint.style == PaintingStyle::fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(paint.color));
  } else {
    QPen pen(toQColor(paint.color));
    pen.setWidthF(paint.strokeWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
}

}  // namespace

void QPainterCanvas::drawRect(const Rect& rect, const Paint& paint) {
  prepare(paint, false);
  applyBrushAndPen(painter(), paint);
  painter().drawRect(QRectF(rect.left, rect.top, rect.width(), rect.height()));
}

void QPainterCanvas::drawCircle(Vector2 center, double radius, const Paint& paint) {
  prepare(paint, false);
  applyBrushAndPen(painter(), paint);
  painter().drawEllipse(QPointF(center.x, center.y), radius, radius);
}

void QPainterCanvas::drawLine(Vector2 from, Vector2 to, const Paint& paint) {
  prepare(paint, false);
  QPen pen(toQColor(paint.color));
  pen.setWidthF(paint.strokeWidth);
  painter().setPen(pen);
  painter().drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void QPainterCanvas::drawPolygon(const std::vector<Vector2>& points, const Paint& paint) {
  prepare(paint, false);
  applyBrushAndPen(painter(), paint);
  QPolygonF polygon;
  polygon.reserve(static_cast<int>(points.size()));
  for (const Vector2 p : points) polygon << QPointF(p.x, p.y);
  painter().drawPolygon(polygon);
}

void QPainterCanvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) {
  const auto* qt = dynamic_cast<const QtImage*>(&image);
  if (qt == nullptr || qt->image().isNull()) return;
  prepare(paint, true);
  painter().drawImage(QRectF(dst.left, dst.top, dst.width(), dst.height()), qt->image(),
                      QRectF(src.left, src.top, src.width(), src.height()));
}

void QPainterCanvas::drawText(const TextLayout& text, Vector2 topLeft) {
  const auto* qt = dynamic_cast<const QtTextLayout*>(&text);
  if (qt == nullptr) return;
  Paint plain;
  prepare(plain, false);
  qt->draw(painter(), QPointF(topLeft.x, topLeft.y));
}

}  // namespace quill::engine
