/*
 * Counts the answers to one batch of salvage requests and publishes the result as a summary.
 * beginBatch sets the expected number and clears the running count, reportBatchItem adds answers
 * to it, and a last answer or expireBatch leads to _completeBatch, which stores the summary and
 * notifies. The stored summary doubles as the mark of a finished batch, so it has to be reset
 * before another count can run.
 */
#include "components/game/forge/salvage_overlay_state.h"

#include <algorithm>

namespace quill::client {

void SalvageOverlayStateManager::open(std::string npcId) {
  _npcId = std::move(npcId);
  _isOpen = true;
  _lastSummary.reset();
  _batchId.reset();
  notifier.notify();
}

void SalvageOverlayStateManager::close() {
  _isOpen = false;
  notifier.notify();
}

void SalvageOverlayStateManager::beginBatch(std::string batchId, std::int64_t expected) {
  _batchId = std::move(batchId);
  _expected = expected;
  _answered = 0;
  _counting = SalvageBatchSummary{};
  _lastSummary.reset();
}

void SalvageOverlayStateManager::reportBatchItem(const std::optional<std::string>& batchId, std::int64_t consumedCount,
                                                 std::int64_t goldGained,
                                                 const std::vector<std::int64_t>& grantClassIds,
                                                 std::optional<std::int64_t> itemClassId, bool success,
                                                 const std::optional<std::string>& failureReason) {
  // An answer that names no batch is credited to the current one; with no current batch either, it
  // is not counted.
  const std::optional<std::string> id = batchId ? batchId : _batchId;
  if (!id || id != _batchId) {
    notifier.notify();
    return;
  }
  // A finished batch ignores answers that come after its summary.
  if (_lastSummary) return;
  const std::int64_t units = std::max<std::int64_t>(consumedCount, 1);
  // This counts answers, not items: one answer for a stack of 20 adds 1 here and 20 to the units.
  ++_answered;
  if (success) {
    _counting.salvagedUnits += units;
    if (itemClassId) _counting.salvagedClassIds.insert(_counting.salvagedClassIds.end(), units, *itemClassId);
    _counting.grantClassIds.insert(_counting.grantClassIds.end(), grantClassIds.begin(), grantClassIds.end());
    _counting.goldGained += goldGained;
  } else {
    _counting.failedUnits += units;
    if (failureReason) _counting.failureCounts[*failureReason] += units;
  }
  if (_answered >= _expected) _completeBatch(0);
}

void SalvageOverlayStateManager::expireBatch(const std::string& batchId) {
  if (_batchId != batchId || _lastSummary || _answered >= _expected) return;
  // With 5 requests expected and 3 answered, the summary reports 2 unanswered.
  _completeBatch(_expected - _answered);
}

void SalvageOverlayStateManager::clearCompletedBatch() {
  _lastSummary.reset();
  _batchId.reset();
}

void SalvageOverlayStateManager::_completeBatch(std::int64_t unanswered) {
  SalvageBatchSummary summary = _counting;
  summary.unanswered = unanswered;
  _lastSummary = std::move(summary);
  notifier.notify();
}

SalvageOverlayStateManager& salvageOverlayStateManager() {
  static SalvageOverlayStateManager manager;
  return manager;
}

}  // namespace quill::client
