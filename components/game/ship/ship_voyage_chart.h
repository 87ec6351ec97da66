#pragma once
// The sea chart inside the captains' panel: the islands at their fixed
// places, a parchment label under each, a slow pulse, and a tap on a land the
// player can sail to. Showing a read chart, nothing is tappable and each island
// carries a plain name scroll.
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/ship/ship_chart_painters.h"

class QTimer;

namespace quill::client {

struct ShipVoyageChartConfig {
  std::vector<ShipChartLand> lands;
  // None makes the chart read-only.
  std::function<void(const sim::ShipPort&)> onSail;
  std::optional<std::string> sailingTo;
  bool readingMode = false;
  std::vector<ChartIsland> chartIslands;
  std::optional<std::string> originLand;
  std::vector<std::string> revealedLands;
  bool smeared = false;
};

// Where things lie on a chart of a given size, worked out once per layout.
struct ShipChartLayout {
  double islandSize = 0;
  std::vector<ShipChartLand> visible;
  std::vector<QPointF> fogSpots;
  std::optional<QPointF> routeFrom;
  std::vector<QPointF> routeTargets;
};
[[nodiscard]] ShipChartLayout shipChartLayout(const ShipVoyageChartConfig& config, const QSizeF& chart);
// The label box under an island at `point`, kept 6 inside the chart.
[[nodiscard]] QRectF shipLabelBox(const QPointF& point, double islandSize, const QSizeF& chart);
// The pulse in quarter steps: up over 1.6 s and down over the next 1.6.
[[nodiscard]] double shipChartPulse(std::int64_t elapsedMs);

class ShipVoyageChart final : public QWidget {
 public:
  explicit ShipVoyageChart(QWidget* parent = nullptr);
  void setConfig(ShipVoyageChartConfig config);
  [[nodiscard]] const ShipVoyageChartConfig& config() const { return _config; }
  [[nodiscard]] double pulse() const { return _pulse; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void tick();
  void rebuildTargets();
  [[nodiscard]] ShipSheetInputs sheetInputs(const ShipChartLayout& layout) const;

  ShipVoyageChartConfig _config;
  QTimer* _ticker = nullptr;
  QElapsedTimer _clock;
  double _pulse = 0;
  std::optional<ShipSheetInputs> _sheetOf;
  QImage _sheet;
  int _sheetPaints = 0;
  std::vector<QPointer<QWidget>> _targets;
};

}  // namespace quill::client
