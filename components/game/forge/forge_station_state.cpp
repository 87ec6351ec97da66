/*
 * Keeps what the forge and occultist screens are told between frames. State is written before its
 * notification goes out, so a listener finds the new values whenever it runs, and every report
 * raises its serial.
 */
#include "components/game/forge/forge_station_state.h"

namespace quill::client {

void HighForgeOverlayStateManager::open() {
  _isOpen = true;
  _lastOutcome.reset();
  _lastCraft.reset();
  _lastCraftMessage.reset();
  openChanges.notify();
}

void HighForgeOverlayStateManager::reportOutcome(HolyForgeOutcome outcome) {
  _lastOutcome = std::move(outcome);
  ++_outcomeSerial;
  outcomeChanges.notify();
}

void HighForgeOverlayStateManager::reportCraft(sim::ForgeCraftResultEvent result, std::string message) {
  _lastCraft = std::move(result);
  _lastCraftMessage = std::move(message);
  ++_craftSerial;
  craftChanges.notify();
}

void OccultistOverlayStateManager::open(std::optional<std::string> title) {
  _isOpen = true;
  // A title that is given but empty is kept as it is; the default stands in only when none was
  // given.
  _title = title ? std::move(*title) : std::string("Occultist");
  openChanges.notify();
}

HighForgeOverlayStateManager& highForgeOverlayStateManager() {
  static HighForgeOverlayStateManager manager;
  return manager;
}

OccultistOverlayStateManager& occultistOverlayStateManager() {
  static OccultistOverlayStateManager manager;
  return manager;
}

}  // namespace quill::client
