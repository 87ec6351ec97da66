#pragma once
// The salvage overlay's state: whether it is open, which salvager it serves,
// and the count of one batch of salvage requests until every request was
// answered or the wait ran out, when a summary is published once. Answers of
// an older batch, and late answers of a finished one, are never counted.
// Qt-free; listeners hear of changes through the notifier after the next frame.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/inventory_notifier.h"

namespace quill::client {

struct SalvageBatchSummary {
  std::vector<std::int64_t> salvagedClassIds;
  std::vector<std::int64_t> grantClassIds;
  std::int64_t salvagedUnits = 0;
  std::int64_t failedUnits = 0;
  std::int64_t goldGained = 0;
  std::int64_t unanswered = 0;
  std::map<std::string, std::int64_t> failureCounts;

  bool operator==(const SalvageBatchSummary&) const = default;
};

class SalvageOverlayStateManager {
 public:
  InventoryNotifier notifier;

  [[nodiscard]] bool isOpen() const noexcept { return _isOpen; }
  void setOpen(bool open) noexcept { _isOpen = open; }
  [[nodiscard]] const std::string& npcId() const noexcept { return _npcId; }
  [[nodiscard]] const std::optional<SalvageBatchSummary>& lastSummary() const noexcept { return _lastSummary; }
  [[nodiscard]] const std::optional<std::string>& batchId() const noexcept { return _batchId; }

  void open(std::string npcId);
  void close();
  void beginBatch(std::string batchId, std::int64_t expected);
  void reportBatchItem(const std::optional<std::string>& batchId, std::int64_t consumedCount, std::int64_t goldGained,
                       const std::vector<std::int64_t>& grantClassIds, std::optional<std::int64_t> itemClassId,
                       bool success, const std::optional<std::string>& failureReason = std::nullopt);
  // Ends the current batch when some of its answers never came.
  void expireBatch(const std::string& batchId);
  void clearCompletedBatch();

 private:
  void _completeBatch(std::int64_t unanswered = 0);

  bool _isOpen = false;
  std::optional<SalvageBatchSummary> _lastSummary;
  std::optional<std::string> _batchId;
  std::int64_t _expected = 0;
  std::int64_t _answered = 0;
  SalvageBatchSummary _counting;
  std::string _npcId = "salvage_goblin";
};

// The client's one salvage overlay, made on first use.
[[nodiscard]] SalvageOverlayStateManager& salvageOverlayStateManager();

}  // namespace quill::client
