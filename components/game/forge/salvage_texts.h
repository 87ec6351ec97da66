#pragma once
// The salvage screen's side of salvage: which bag rows the salvager takes,
// the requests one press of the button sends, and the words of the answers
// and previews. The world decides every salvage; these only ask and phrase.
// Qt-free.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/forge/salvage_rules.h"

namespace quill::sim {
struct HeadlessInventoryEntry;
}  // namespace quill::sim

namespace quill::client {

struct SalvageSelectionEntry {
  std::int64_t index = 0;
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId;
  std::int64_t selected = 0;
  std::int64_t stackCount = 0;
};

struct SalvageRequest {
  std::int64_t index = 0;
  std::int64_t itemClassId = 0;
  std::optional<std::string> itemInstanceId;
  bool salvageAll = false;
  bool operator==(const SalvageRequest&) const = default;
};

struct SalvageJewelMark {
  std::int64_t classId = 0;
  std::int64_t units = 0;
};

class Salvage {
 public:
  // Jewels, regular crystal shards, offer-altar goods and the gear kinds the
  // salvager accepts.
  [[nodiscard]] static bool canSalvage(const sim::HeadlessInventoryEntry& item);
};

// Highest bag row first, so rows removed by earlier answers never move the
// rows of later requests; a whole marked stack of two or more salvages all.
[[nodiscard]] std::vector<SalvageRequest> salvageBatchRequests(std::vector<SalvageSelectionEntry> selection);
// Whether the salvage counts as unworthy, and the banner line when it does not.
[[nodiscard]] std::pair<bool, std::optional<std::string>> salvageClientResult(
    std::int64_t gold, const std::vector<std::int64_t>& grantClassIds, std::int64_t group, bool success);
[[nodiscard]] std::string salvageSuccessMessage(std::int64_t group, const std::vector<sim::SalvageGrant>& grants,
                                                std::int64_t gold);
[[nodiscard]] bool isUnworthySalvage(std::int64_t gold, const std::vector<sim::SalvageGrant>& grants,
                                     std::int64_t group);
[[nodiscard]] std::string salvageMaterialName(std::int64_t classId, std::int64_t count);
// What the marked jewels will become, "10 Greater Mana Potions, 5 Greater
// Health Potions"; none without a marked jewel.
[[nodiscard]] std::optional<std::string> salvageJewelSelectionSummary(const std::vector<SalvageJewelMark>& marks);
[[nodiscard]] std::string salvageStackHoldLabel();

}  // namespace quill::client
