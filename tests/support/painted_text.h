#pragma once
// What a widget paints as text, read from the painting itself: a paint device
// whose engine keeps every run of text handed to it, where it stands on the
// device and whether the painter's clip leaves it in sight. Everything else
// painted is let fall.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QWidget>
#include <vector>

namespace quill::testing {

struct PaintedText {
  QString text;
  // The run's baseline origin on the device.
  QPointF at;
  // Its advance, and whether its font is italic.
  double width = 0;
  bool italic = false;
  // False when the painter's clip hides the run's origin.
  bool inSight = true;
  // The pen it is drawn in, its pixel size and whether it is bold.
  QColor colour;
  int pixelSize = 0;
  bool bold = false;
  // The run's font weight and family.
  int weight = 0;
  QString family;
};

class PaintedTextEngine final : public QPaintEngine {
 public:
  PaintedTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // Images are kept by where they land on the device.
  void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    const QPainter* painter = this->painter();
    images.push_back(painter != nullptr ? painter->transform().mapRect(r) : r);
  }
  void drawPath(const QPainterPath&) override {}
  // The base engine draws a polygon of one kind of point through the other;
  // with neither overridden the two call each other until the stack runs out.
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QPainter* painter = this->painter();
    PaintedText t{item.text(), p, item.width(), item.font().italic(), true};
    t.pixelSize = item.font().pixelSize();
    t.bold = item.font().weight() >= QFont::DemiBold;
    t.weight = static_cast<int>(item.font().weight());
    t.family = item.font().family();
    if (painter != nullptr) {
      t.colour = painter->pen().color();
      t.at = painter->transform().map(p);
      // Just above the baseline, inside the run's glyphs.
      const QPointF inside(p.x() + 1, p.y() - 2);
      if (painter->hasClipping()) t.inSight = painter->clipPath().contains(inside);
    }
    texts.push_back(t);
  }
  [[nodiscard]] Type type() const override { return QPaintEngine::User; }

  std::vector<PaintedText> texts;
  std::vector<QRectF> images;
};

class PaintedTextDevice final : public QPaintDevice {
 public:
  explicit PaintedTextDevice(QSize size) : _size(size) {}
  [[nodiscard]] QPaintEngine* paintEngine() const override { return &_engine; }
  [[nodiscard]] const std::vector<PaintedText>& texts() const { return _engine.texts; }
  [[nodiscard]] const std::vector<QRectF>& images() const { return _engine.images; }

 protected:
  [[nodiscard]] int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      case PdmWidthMM: return _size.width() * 254 / 960;
      case PdmHeightMM: return _size.height() * 254 / 960;
      case PdmNumColors: return 1 << 24;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize _size;
  mutable PaintedTextEngine _engine;
};

// Every run of text the widget paints once, in painting order.
inline std::vector<PaintedText> paintedTexts(QWidget& widget) {
  PaintedTextDevice device(widget.size());
  widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  return device.texts();
}

// Where each image the widget paints once lands, in painting order.
inline std::vector<QRectF> paintedImages(QWidget& widget) {
  PaintedTextDevice device(widget.size());
  widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  return device.images();
}

}  // namespace quill::testing
