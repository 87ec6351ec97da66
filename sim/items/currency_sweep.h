#pragma once
// Old saves kept coins as bag rows and hotbar entries; they become gold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

// The bag of an old save as parallel lists, one entry a row.
struct LegacyInventoryRows {
  std::vector<std::vector<std::int64_t>> appliedShardIds;
  std::vector<std::optional<std::string>> attackElements;
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> enhancementLevels;
  std::vector<std::int64_t> itemIds;
  std::vector<std::int64_t> materialTiers;
  std::vector<std::int64_t> upgradeLevels;
  std::vector<double> wearSeconds;
};

struct CurrencySweep {
  std::int64_t gold = 0;
  LegacyInventoryRows rows;
};

// Removes the coin rows (1, 100 or 10,000 gold a unit times the count, 1
// when the count list is short); kept rows take the row defaults for values
// their lists lack. The gold saturates.
[[nodiscard]] CurrencySweep sweepCurrencyFromInventoryRows(const LegacyInventoryRows& rows);
// Coin ids in the hotbar become empty slots.
[[nodiscard]] std::vector<std::optional<std::int64_t>> sweepCurrencyFromHotbar(
    const std::vector<std::optional<std::int64_t>>& hotbar);

}  // namespace quill::sim
