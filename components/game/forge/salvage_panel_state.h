#pragma once
// The salvage machine's panel: the bag rows the player marked (one unit of
// a stack by a tap, the whole stack by a hold, every salvageable row by
// "Mark all"), the one batch of requests the salvage button sends, and the
// ledger of that batch once every answer came or the wait ran out. The
// salvager's rules decide in the world; this only marks, asks and words.
// Qt-free: the screen hands it the clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/game/forge/salvage_overlay_state.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct HeadlessInventoryEntry;
}  // namespace quill::sim

namespace quill::client {

// The goblin's ledger of one finished batch, as its dialog reads it.
struct SalvageLedger {
  std::string header;  // "2 of 3 items processed"
  std::vector<std::pair<std::int64_t, std::int64_t>> processed;  // class, units
  std::vector<std::pair<std::int64_t, std::int64_t>> materials;
  std::int64_t gold = 0;
  std::vector<std::string> warnings;
};
// The sentence of a refusal's reason; none for a code without one.
[[nodiscard]] std::optional<std::string> salvageFailureSentence(const std::string& reason);
[[nodiscard]] SalvageLedger salvageLedgerOf(const SalvageBatchSummary& summary);

class SalvagePanelState {
 public:
  static constexpr std::int64_t kBatchWaitMs = 8000;
  static constexpr int kHoldMs = 375;

  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<std::string()> actorId;
    std::function<void(const sim::SimIntent&)> submit;
  };

  SalvagePanelState(Ports ports, SalvageOverlayStateManager& board) : _ports(std::move(ports)), _board(board) {}

  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>* bag() const;
  // The marked units of the bag row at the index; none when unmarked.
  [[nodiscard]] std::optional<std::int64_t> marked(std::int64_t bagIndex) const;
  [[nodiscard]] std::int64_t selectedUnits() const;
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] bool salvageable(std::int64_t bagIndex) const;

  void selectSlot(std::int64_t bagIndex, bool wholeStack);
  void markAll();
  // Sends the batch; false when nothing was sent.
  bool salvageSelected(std::int64_t nowMs);
  // The clock: an unanswered batch expires; a finished one opens its ledger.
  void tick(std::int64_t nowMs);

  [[nodiscard]] std::string subtitle() const;
  [[nodiscard]] std::string buttonLabel() const;
  [[nodiscard]] std::optional<std::string> jewelRewardLine() const;
  [[nodiscard]] const std::optional<SalvageLedger>& ledger() const { return _ledger; }
  void closeLedger() { _ledger.reset(); }

  // Tests look inside through these.
  [[nodiscard]] const std::optional<std::string>& lastBatchId() const { return _lastBatchId; }

 private:
  [[nodiscard]] std::string keyOf(std::int64_t bagIndex) const;
  [[nodiscard]] std::optional<std::int64_t> indexOfKey(const std::string& key) const;

  Ports _ports;
  SalvageOverlayStateManager& _board;
  // Marked rows by their instance id (the row's place when it has none), in marking order.
  std::vector<std::pair<std::string, std::int64_t>> _selection;
  bool _busy = false;
  std::optional<std::int64_t> _expiresAtMs;
  std::optional<std::string> _lastBatchId;
  std::optional<SalvageLedger> _ledger;
  std::int64_t _lastStampUs = 0;
};

}  // namespace quill::client
