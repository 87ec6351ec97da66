/*
 * Keeps the ship panel's record and works out what the panel shows from it and the travel rules. A
 * session starts as a choice of destinations or as a chart reading, told apart by whether a
 * reading is set, and a voyage begun stays pending until it is reported sailed, refused or closed.
 * Listeners are told only after the fields are set, so they read a finished state. The views below
 * are built afresh from their arguments and the harbour list.
 */
#include "components/game/ship/ship_voyage_state.h"

#include <algorithm>
#include <cmath>

#include "components/game/panels/inventory_rules.h"
#include "imports/item_catalog.h"
#include "sim/map/floor_ids.h"

namespace quill::client {

const std::string& ShipVoyageOverlayState::defaultCaptainName() {
  static const std::string name = "Captain Brann";
  return name;
}

void ShipVoyageOverlayState::open(const std::optional<std::string>& captainName) {
  _isOpen = true;
  // A missing name and an empty one both fall back to the default, so the title is never blank.
  _captainName = captainName && !captainName->empty() ? *captainName : defaultCaptainName();
  _sailingTo.reset();
  _rejectionReason.reset();
  _reading.reset();
  notifyListeners();
}

void ShipVoyageOverlayState::openChart(const sim::HeartbornEntry& entry, bool legible) {
  _isOpen = true;
  _sailingTo.reset();
  _rejectionReason.reset();
  _reading = ShipChartReading{entry, legible};
  notifyListeners();
}

void ShipVoyageOverlayState::beginVoyage(const std::string& landId) {
  _sailingTo = landId;
  _rejectionReason.reset();
  notifyListeners();
}

// Clears the refusal itself because close leaves it in place; close then drops the pending voyage
// and sends the single notification.
void ShipVoyageOverlayState::reportSailed() {
  _rejectionReason.reset();
  close();
}

void ShipVoyageOverlayState::close() {
  _isOpen = false;
  _sailingTo.reset();
  _reading.reset();
  notifyListeners();
}

void ShipVoyageOverlayState::refuse(const std::string& reason) {
  // The pending voyage has to go: shipVoyageStatusLine looks at it first and would hide the
  // reason.
  _sailingTo.reset();
  _rejectionReason = reason;
  notifyListeners();
}

ShipVoyageOverlayState& shipVoyageOverlayState() {
  static ShipVoyageOverlayState state;
  return state;
}

ShipChartPoint shipChartAnchor(std::string_view landId) {
  if (landId == "niflheim") return {0.25, 0.24};
  if (landId == "kemet") return {0.70, 0.66};
  if (landId == "vozavuzovo") return {0.30, 0.62};
  if (landId == "heartborn_3") return {0.13, 0.56};
  // Every id not listed above gets this point, so a new land needs its own line to stand apart.
  return {0.54, 0.27};
}

std::string shipLandName(std::string_view landId) {
  if (const sim::Land* land = sim::Lands::byId(landId)) return land->name;
  return std::string(landId);
}

std::vector<ShipChartLand> shipVoyageLands(const sim::Land* here, std::int64_t gold,
                                           const sim::StoryFlagTest& flags) {
  std::vector<ShipChartLand> lands;
  for (const sim::ShipPort& port : sim::ShipTravel::ports()) {
    lands.push_back({port, sim::ShipTravel::statusFor(here, gold, flags, port)});
  }
  return lands;
}

ShipStatusLine shipVoyageStatusLine(const ShipVoyageOverlayState& state, std::int64_t gold) {
  if (state.sailingTo()) return {"Setting sail for " + shipLandName(*state.sailingTo()) + "...", false};
  if (state.rejectionReason()) return {sim::ShipTravel::rejectMessage(*state.rejectionReason()), true};
  return {"Your purse: " + formatCompactCurrency(gold) + " gold", false};
}

std::string shipOrdinal(std::int64_t n) {
  static constexpr const char* kWords[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh"};
  // The range test guards the array: 3 reads kWords[2], "third", while 0 and 8 give "#0" and "#8".
  if (n >= 1 && n <= 7) return kWords[n - 1];
  return "#" + std::to_string(n);
}

ShipChartReadingView shipChartReadingView(const ShipChartReading& reading, const sim::StoryFlagTest& flags) {
  const sim::HeartbornEntry& entry = reading.entry;
  ShipChartReadingView view;
  const sim::ShipPort* harbour = sim::ShipTravel::portFor(entry.revealsLand);
  // An island with no harbour in the list counts as unnamed, just like one whose harbour the
  // player does not know yet.
  const bool named = harbour != nullptr && harbour->knownBy(flags);
  const sim::ItemData* item = sim::ItemImport::byId(entry.chartItemId);
  view.title = item != nullptr && !item->name.empty() ? item->name : std::string("Scorched Chart");
  view.smeared = !reading.legible;
  view.originLand = entry.originLand;
  // A smeared chart leaves here with title and origin only; harbours, islands and revealed lands
  // stay empty.
  if (!reading.legible) {
    view.header = "The hide is smeared with ash.";
    view.status = {"The ash will not settle for you.", true};
    return view;
  }
  view.header = named ? "The ash island has a name now: " + shipLandName(harbour->landId) + "."
                      : std::string("Ash marks an island no chart has named.");
  for (const sim::ShipPort& port : sim::ShipTravel::ports()) {
    // Known harbours are all marked available, whatever the purse or the player's place, since a
    // reading takes neither.
    if (port.knownBy(flags)) view.lands.push_back({port, sim::ShipDestinationStatus::available});
  }
  if (!named) view.islands.push_back({entry.revealsLand, false});
  view.revealedLands.push_back(entry.revealsLand);
  view.status = {entry.name + ", " + shipOrdinal(entry.ordinal) + " of the " +
                     std::to_string(sim::HeartbornCatalog::total()) + " Heartborn, left this trace.",
                 false};
  return view;
}

double shipPanelWidthFor(double availableHeight) {
  if (!std::isfinite(availableHeight)) return 560;
  // The 186 is height kept for the rest of the panel, the 68 width beside the chart: 486 high
  // leaves a chart of 300, so 400 + 68 = 468 wide. From 555 up the cap of 560 holds, and at 306 or
  // less the width stays 228.
  const double chart = std::max(120.0, availableHeight - 186);
  return std::min(560.0, chart * 4 / 3 + 68);
}

}  // namespace quill::client
