/*
 * Lays out the lands of a sea chart, paints it and turns taps on it into a sail callback.
 * setConfig and a resize both run rebuildTargets, which gives each visible land two child widgets:
 * a bare tap area and a label that paints itself. The picture below them comes from paintEvent,
 * which turns the layout and the stored pulse into inputs and keeps the painted sheet until these
 * or the size change. Both paths call shipChartLayout with the same configuration and size, so
 * they share one list of visible lands. The timer only moves the pulse and leaves the targets
 * alone.
 */
#include "components/game/ship/ship_voyage_chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"

namespace quill::client {

namespace {

constexpr int kPulseHalfMs = 1600;

// The anchor is a fraction of the chart's width and height, so a resize moves the point in
// proportion: 0.5 and 0.25 on a 400 by 300 chart give (200, 75).
QPointF pointOf(std::string_view landId, const QSizeF& chart) {
  const ShipChartPoint a = shipChartAnchor(landId);
  return {a.x * chart.width(), a.y * chart.height()};
}

QString shownText(const std::string& text) {
  return L10n::render(QString::fromStdString(text));
}

// A tap anywhere in it sails there, when the land can be sailed to.
class ChartTarget : public QWidget {
 public:
  ChartTarget(const ShipChartLand& land, std::function<void(const sim::ShipPort&)> onSail, QWidget* parent)
      : QWidget(parent), _land(land), _onSail(std::move(onSail)) {
    // An empty callback marks a land that can't be tapped: it leaves the arrow cursor, adds no
    // button description and makes the release do nothing.
    setCursor(_onSail ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(shownText(shipLandName(land.port.landId)));
    if (_onSail) setAccessibleDescription(QStringLiteral("button"));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (!_onSail || event->button() != Qt::LeftButton) return;
    // If the callback ends in setConfig, rebuildTargets deletes this very widget, so the call
    // works on copies of the port and the callback instead of reading the members.
    const sim::ShipPort port = _land.port;
    auto sail = _onSail;
    GameSfx::withClick([sail, port] { sail(port); })();
  }
  // An ignored press would pass to the parent, and the release would follow it there; accepting it
  // brings the release back to this widget.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

  ShipChartLand _land;
  std::function<void(const sim::ShipPort&)> _onSail;
};

class ChartLabel final : public ChartTarget {
 public:
  ChartLabel(const ShipChartLand& land, bool reading, bool destination,
             std::function<void(const sim::ShipPort&)> onSail, QWidget* parent)
      : ChartTarget(land, std::move(onSail), parent), _reading(reading), _destination(destination) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    using S = sim::ShipDestinationStatus;
    QPainter p(this);
    const QString name = shownText(shipLandName(_land.port.landId));
    QString caption;
    QColor nameColour = QColor::fromRgba(0xFF4A3420);
    QColor captionColour = QColor::fromRgba(0xFF8E2A1C);
    if (!_reading) {
      switch (_land.status) {
        case S::available:
          nameColour = QColor::fromRgba(0xFF8E2A1C);
          caption = shownText(_destination ? "Sailing..." : "Set sail");
          captionColour = QColor::fromRgba(0xFF4A3420);
          break;
        case S::here:
          caption = shownText("You are here");
          captionColour = QColor::fromRgba(0x994A3420);
          break;
        case S::notEnoughGold:
          caption = shownText("Need 150 gold");
          break;
        // Unknown lands get no label from rebuildTargets, because shipChartLayout leaves them out
        // of its visible list.
        case S::unknown:
          break;
      }
    }
    QFont nameFont(QStringLiteral("Ancient"));
    nameFont.setPixelSize(12);
    nameFont.setBold(true);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    QFont captionFont(QStringLiteral("Ancient"));
    captionFont.setPixelSize(9);
    captionFont.setItalic(true);
    const QFontMetricsF nm(nameFont);
    const QFontMetricsF cm(captionFont);
    const double textW = std::max(nm.horizontalAdvance(name), caption.isEmpty() ? 0.0 : cm.horizontalAdvance(caption));
    const double textH = nm.height() + (caption.isEmpty() ? 0.0 : cm.height());
    // The scroll is as large as its words with room for the rollers; shrunk
    // to the box when larger, never enlarged.
    const QSizeF natural(textW + 24, textH + 6);
    // The 24 and 6 added above keep both divisors over zero. A natural size of 170 by 30 in a box
    // of 136 by 30 gives k = 0.8; the translation centres the shrunken scroll, and everything
    // below is drawn in natural coordinates.
    const double k = std::min({1.0, width() / natural.width(), height() / natural.height()});
    p.translate((width() - natural.width() * k) / 2, (height() - natural.height() * k) / 2);
    p.scale(k, k);
    paintShipScroll(p, natural, !_reading && _land.status == S::available);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(nameFont);
    p.setPen(nameColour);
    p.drawText(QRectF(0, 3, natural.width(), nm.height()), Qt::AlignCenter, name);
    if (!caption.isEmpty()) {
      p.setFont(captionFont);
      p.setPen(captionColour);
      p.drawText(QRectF(0, 3 + nm.height(), natural.width(), cm.height()), Qt::AlignCenter, caption);
    }
  }

 private:
  bool _reading;
  bool _destination;
};

}  // namespace

// Adding the cycle before the second modulo brings a negative time into range too. At 2000 ms the
// value is (3200 - 2000) / 1600 = 0.75; at 500 ms it is 0.3125, which rounds to 0.25. It changes
// eight times in a cycle, so tick asks for no more repaints than that.
double shipChartPulse(std::int64_t elapsedMs) {
  const std::int64_t cycle = 2 * kPulseHalfMs;
  const std::int64_t t = ((elapsedMs % cycle) + cycle) % cycle;
  const double value = t < kPulseHalfMs ? static_cast<double>(t) / kPulseHalfMs
                                        : static_cast<double>(cycle - t) / kPulseHalfMs;
  return std::round(value * 4) / 4;
}

ShipChartLayout shipChartLayout(const ShipVoyageChartConfig& config, const QSizeF& chart) {
  using S = sim::ShipDestinationStatus;
  ShipChartLayout out;
  out.islandSize = 0.34 * std::min(chart.width(), chart.height());
  for (const ShipChartLand& land : config.lands) {
    if (land.status != S::unknown) {
      out.visible.push_back(land);
      continue;
    }
    // An unknown land that has a chart island gets neither fog nor a place in the visible list; it
    // reaches the sheet only through chartIslands.
    const bool marked = std::any_of(config.chartIslands.begin(), config.chartIslands.end(),
                                    [&](const ChartIsland& i) { return i.landId == land.port.landId; });
    if (!marked) out.fogSpots.push_back(pointOf(land.port.landId, chart));
  }
  if (config.readingMode) {
    if (config.originLand) out.routeFrom = pointOf(*config.originLand, chart);
    for (const std::string& id : config.revealedLands) out.routeTargets.push_back(pointOf(id, chart));
  } else {
    // The first land marked as here starts the routes. Without one routeFrom stays empty, though
    // targets may still be listed.
    for (const ShipChartLand& land : out.visible) {
      if (land.status == S::here) {
        out.routeFrom = pointOf(land.port.landId, chart);
        break;
      }
    }
    for (const ShipChartLand& land : out.visible) {
      if (land.status == S::available) out.routeTargets.push_back(pointOf(land.port.landId, chart));
    }
  }
  return out;
}

QRectF shipLabelBox(const QPointF& point, double d, const QSizeF& chart) {
  const double w = 1.25 * d;
  const double h = std::clamp(0.3 * d, 22.0, 40.0);
  const double left = std::clamp(point.x() - 0.625 * d, 6.0, std::max(6.0, chart.width() - 6 - w));
  const double top = std::clamp(point.y() + 0.3 * d, 6.0, std::max(6.0, chart.height() - 6 - h));
  return {left, top, w, h};
}

ShipVoyageChart::ShipVoyageChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ship-voyage-chart"));
  _clock.start();
  _ticker = new QTimer(this);
  // The pulse is read off the clock, so a slow frame never stretches it.
  _ticker->setInterval(50);
  connect(_ticker, &QTimer::timeout, this, [this] { tick(); });
  _ticker->start();
}

void ShipVoyageChart::setConfig(ShipVoyageChartConfig config) {
  _config = std::move(config);
  rebuildTargets();
  update();
}

// Exact comparison works because both values are whole quarters, so the ticks between two steps
// end here without a repaint.
void ShipVoyageChart::tick() {
  const double pulse = shipChartPulse(_clock.elapsed());
  if (pulse == _pulse) return;
  _pulse = pulse;
  update();
}

// Takes the pulse stored by tick, not the clock, so repaints between two steps get equal inputs
// and reuse the sheet.
ShipSheetInputs ShipVoyageChart::sheetInputs(const ShipChartLayout& layout) const {
  return ShipSheetInputs{.pulse = _pulse,
                         .islandSize = layout.islandSize,
                         .lands = layout.visible,
                         .sailingTo = _config.sailingTo,
                         .routeFrom = layout.routeFrom,
                         .routeTargets = layout.routeTargets,
                         .readingMode = _config.readingMode,
                         .chartIslands = _config.chartIslands,
                         .fogSpots = layout.fogSpots,
                         .smeared = _config.smeared};
}

void ShipVoyageChart::paintEvent(QPaintEvent*) {
  const QSizeF size = this->size();
  QPainter p(this);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
  p.setClipPath(clip);
  const ShipSheetInputs in = sheetInputs(shipChartLayout(_config, size));
  // The sheet is painted anew only when what it shows changed.
  if (!_sheetOf || !(*_sheetOf == in) || _sheet.size() != this->size()) {
    // The inputs hold no chart size, so it is compared as well: widening a landscape chart without
    // lands leaves them equal. The sheet's own painter ends with this block, before the image is
    // drawn.
    _sheet = QImage(this->size(), QImage::Format_ARGB32_Premultiplied);
    _sheet.fill(Qt::transparent);
    QPainter sheet(&_sheet);
    paintShipSheet(sheet, size, in);
    _sheetOf = in;
    ++_sheetPaints;
  }
  p.drawImage(0, 0, _sheet);
}

void ShipVoyageChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuildTargets();
}

void ShipVoyageChart::rebuildTargets() {
  // Old targets go at once, so they never overlap the new ones. A QPointer is null when its widget
  // has already gone, and deleting null does nothing.
  for (const QPointer<QWidget>& t : _targets) delete t.data();
  _targets.clear();
  const QSizeF size = this->size();
  const ShipChartLayout layout = shipChartLayout(_config, size);
  const double d = layout.islandSize;
  for (const ShipChartLand& land : layout.visible) {
    const bool tappable =
        !_config.readingMode && land.status == sim::ShipDestinationStatus::available && _config.onSail;
    const auto onSail = tappable ? _config.onSail : std::function<void(const sim::ShipPort&)>();
    const QPointF at = pointOf(land.port.landId, size);
    auto* island = new ChartTarget(land, onSail, this);
    island->setObjectName(QString::fromStdString("ship_chart_" + land.port.landId));
    island->setGeometry(QRectF(at.x() - 0.4 * d, at.y() - 0.4 * d, 0.8 * d, 0.8 * d).toRect());
    // A child added to a parent that is already on screen stays hidden until it is shown.
    island->show();
    // Created after the island, the label lies above it and takes the taps where they overlap:
    // unless clamped it starts 0.3 d below the point, while the tap area reaches 0.4 d.
    auto* label =
        new ChartLabel(land, _config.readingMode, _config.sailingTo == land.port.landId, onSail, this);
    label->setObjectName(QString::fromStdString("ship_chart_label_" + land.port.landId));
    label->setGeometry(shipLabelBox(at, d, size).toRect());
    label->show();
    _targets.emplace_back(island);
    _targets.emplace_back(label);
  }
}

}  // namespace quill::client
