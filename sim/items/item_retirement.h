#pragma once
// Retired item class ids: items taken out of the game that a stored or sent
// record may still name. A fixed list, plus whatever the item catalog marks
// as retired once it has loaded.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace quill::sim {

[[nodiscard]] bool isRetiredItemId(std::int64_t itemClassId);

// For a list: its positive numbers cut to integers, in order, without the
// retired ids; for anything else, nothing.
[[nodiscard]] std::optional<std::vector<std::int64_t>> withoutRetired(const nlohmann::ordered_json& value);

// The two questions under the names the item rules ask them by.
struct RetiredItems {
  [[nodiscard]] static bool isRetired(std::int64_t itemClassId) { return isRetiredItemId(itemClassId); }
  [[nodiscard]] static std::optional<std::vector<std::int64_t>> withoutRetired(const nlohmann::ordered_json& value) {
    return sim::withoutRetired(value);
  }
};

// The item catalog installs its lookup when it loads; nullptr removes it.
using RetiredItemLookup = bool (*)(std::int64_t itemClassId);
void setCatalogRetiredItemLookup(RetiredItemLookup lookup);

}  // namespace quill::sim
