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

  // The percent a crafted item's stats are rolled at: the roll (100 when
  // below 1) plus 0, 5, 10, 15 or 30 by skin.
  [[nodiscard]] std::int64_t statPercent() const noexcept;
  // The value unchanged without crafted data, at 100 percent or below 1;
  // else the rolled value, to the nearest integer (halves away from zero), at least 1.
  [[nodiscard]] static std::int64_t rolledStat(std::int64_t value,
                                               const std::optional<CraftedItemData>& craft) noexcept;
  [[nodiscard]] static double rolledRate(const std::optional<CraftedItemData>& craft, double rate) noexcept;
  [[nodiscard]] CraftedItemData copy() const { return *this; }
  [[nodiscard]] CraftedItemData withPassive(std::int64_t riteId) const;
};

}  // namespace quill::sim
