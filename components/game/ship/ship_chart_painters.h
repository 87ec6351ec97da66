#pragma once
// The painted sea chart of the ship captains' panel: an old parchment sheet
// with rhumb lines, waves, a serpent, fog over unknown waters, dashed routes,
// a compass rose and one island per land with its landmark. The sheet is
// painted at a third of its size and enlarged without smoothing, which gives
// it its chunky look. Every painter draws from its inputs alone and seeds its
// own generator, so the same inputs always give the same picture.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/game/ship/ship_voyage_state.h"

class QPainter;

namespace quill::client {

// Everything the sheet shows; a sheet with equal inputs is not painted again.
struct ShipSheetInputs {
  double pulse = 0;
  double islandSize = 0;
  std::vector<ShipChartLand> lands;
  std::optional<std::string> sailingTo;
  std::optional<QPointF> routeFrom;
  std::vector<QPointF> routeTargets;
  bool readingMode = false;
  std::vector<ChartIsland> chartIslands;
  std::vector<QPointF> fogSpots;
  bool smeared = false;
  bool operator==(const ShipSheetInputs&) const = default;
};

// The seeded generator of the chart painters: uniform in [0, 1).
class ChartRandom {
 public:
  explicit ChartRandom(std::uint32_t seed) : _state(seed * 2654435761u + 0x9E3779B9u) {}
  double next();

 private:
  std::uint32_t _state;
};

// The raster the sheet is drawn at: a third of the chart, rounded up.
[[nodiscard]] QSize shipSheetRaster(const QSizeF& chart);
// The sheet: ocean and islands at a third, enlarged three times.
void paintShipSheet(QPainter& painter, const QSizeF& chart, const ShipSheetInputs& in);
void paintShipOcean(QPainter& painter, const QSizeF& chart, double phase, const std::optional<QPointF>& routeFrom,
                    const std::vector<QPointF>& routeTargets, const std::vector<QPointF>& fogSpots, bool smeared);
// One island in the square `box`.
void paintShipIsland(QPainter& painter, const QRectF& box, std::string_view landId,
                     sim::ShipDestinationStatus status, double pulse, bool readingStyle, bool ashIsland);
// The parchment scroll behind an island's label.
void paintShipScroll(QPainter& painter, const QSizeF& size, bool highlighted);

// An island's coast before it is squashed: thirteen points round `centre`
// joined by curves, the same for a land at every size.
[[nodiscard]] QPainterPath shipIslandOutline(std::string_view landId, const QPointF& centre, double radius);
// A route's fifteen dashes, bowed to one side.
[[nodiscard]] std::vector<std::pair<QPointF, QPointF>> shipRouteDashes(const QPointF& from, const QPointF& to);

}  // namespace quill::client
