#pragma once
// The ship captains' panel behind one record: whether it is wanted on screen,
// whose panel it is, the voyage asked for and not yet answered, the last
// refusal, and the scorched chart being read instead of the destinations.
// Beside it, the rules the panel is built from (each harbour's status for the
// player, the header and status lines, a reading's words, the panel's width),
// Qt-free, so they are tested without a screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/notifier.h"
#include "sim/map/residence.h"
#include "sim/map/ship_travel.h"
#include "sim/quests/lore_catalog.h"

namespace quill::sim {
struct Land;
}

namespace quill::client {

struct ShipChartReading {
  sim::HeartbornEntry entry;
  // False when the reader may not decipher the chart: it shows smeared with ash.
  bool legible = true;
};

class ShipVoyageOverlayState final : public Notifier {
 public:
  // The panel's title when no captain's name is known.
  [[nodiscard]] static const std::string& defaultCaptainName();

  [[nodiscard]] bool isOpen() const { return _isOpen; }
  [[nodiscard]] const std::string& captainName() const { return _captainName; }
  [[nodiscard]] const std::optional<std::string>& sailingTo() const { return _sailingTo; }
  [[nodiscard]] const std::optional<std::string>& rejectionReason() const { return _rejectionReason; }
  [[nodiscard]] const std::optional<ShipChartReading>& reading() const { return _reading; }

  // Each operation tells the listeners once.
  void open(const std::optional<std::string>& captainName = std::nullopt);
  void openChart(const sim::HeartbornEntry& entry, bool legible = true);
  void beginVoyage(const std::string& landId);
  void reportSailed();
  void close();
  // A refused voyage: the pending one ends and its reason is kept to be shown.
  void refuse(const std::string& reason);

 private:
  bool _isOpen = false;
  std::string _captainName = defaultCaptainName();
  std::optional<std::string> _sailingTo;
  std::optional<std::string> _rejectionReason;
  std::optional<ShipChartReading> _reading;
};

// The one record of the run, made on first use.
[[nodiscard]] ShipVoyageOverlayState& shipVoyageOverlayState();

// One harbour as the chart shows it to this player.
struct ShipChartLand {
  sim::ShipPort port;
  sim::ShipDestinationStatus status = sim::ShipDestinationStatus::unknown;
  // A harbour is the same harbour by its land.
  bool operator==(const ShipChartLand& o) const { return port.landId == o.port.landId && status == o.status; }
};

// A place a chart marks with ash; only places without a name are made.
struct ChartIsland {
  std::string landId;
  bool named = false;
  bool operator==(const ChartIsland&) const = default;
};

struct ShipChartPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ShipChartPoint&) const = default;
};

// Where a land lies on the chart, as fractions of its width and height.
[[nodiscard]] ShipChartPoint shipChartAnchor(std::string_view landId);
// The land's name as the harbour list gives it; the id for one it lacks.
[[nodiscard]] std::string shipLandName(std::string_view landId);

// Every harbour in the list's order with its status: `here` for the land the
// player is in (the main land off every land), `unknown` for one whose flag
// the player lacks, else whether the fare can be paid.
[[nodiscard]] std::vector<ShipChartLand> shipVoyageLands(const sim::Land* here, std::int64_t gold,
                                                         const sim::StoryFlagTest& flags);

struct ShipStatusLine {
  std::string text;
  bool error = false;
  bool operator==(const ShipStatusLine&) const = default;
};

// Under the chart: the voyage under way, else the last refusal, else the purse.
[[nodiscard]] ShipStatusLine shipVoyageStatusLine(const ShipVoyageOverlayState& state, std::int64_t gold);

// What a chart reading shows: its title, header, harbours, ash island, routes and status.
struct ShipChartReadingView {
  std::string title;
  std::string header;
  std::vector<ShipChartLand> lands;
  std::vector<ChartIsland> islands;
  std::optional<std::string> originLand;
  std::vector<std::string> revealedLands;
  bool smeared = false;
  ShipStatusLine status;
};
[[nodiscard]] ShipChartReadingView shipChartReadingView(const ShipChartReading& reading,
                                                        const sim::StoryFlagTest& flags);

// "first" to "seventh", else "#" and the number.
[[nodiscard]] std::string shipOrdinal(std::int64_t n);
// The panel's width for the height it may take: the chart keeps 4 : 3 in
// what the rest of the panel leaves, at least 120 high, the panel at most 560 wide.
[[nodiscard]] double shipPanelWidthFor(double availableHeight);

}  // namespace quill::client
