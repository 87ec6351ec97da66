#pragma once
// What the crucible wrote into a crafted item: its given name, passives,
// look, roll and skin.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

struct CraftedItemData {
  std::string name;
  std::vector<std::int64_t> passives;
  std::int64_t look = 0;
  std::int64_t roll = 0;
  std::int64_t skin = 0;

  bool operator==(const CraftedItemData&) const = default;

  [[nodiscard]] static nlohmann::ordered_json toJson(const CraftedItemData& data);
  // Absent unless an object with a non-empty "name"; never fails.
  [[nodiscard]] static std::optional<CraftedItemData> fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static CraftedItemData sample(int seed);
};

}  // namespace quill::sim
