#pragma once
// The record of one opened dungeon instance: kept in the character save as
// the active instance, made from the instance-opened and activity-summon
// events, and read by the client to register the instance's floors.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

struct NetInstanceOpen {
  std::string classId;  // empty: no instance
  std::int64_t seed = 0;
  std::optional<std::string> instanceId;  // absent: derived from class and seed
  std::vector<std::int64_t> floorIds;     // first to deepest
  std::int64_t cityFloorId = 100;
  std::int64_t cityX = 12;
  std::int64_t cityY = 14;
  std::int64_t levelCount = 3;
  bool bossKilled = false;
  bool bossFightStarted = false;
  std::int64_t playersInside = 0;
  std::int64_t maxCapacity = 5;
  std::optional<double> timeoutRemainingSeconds;

  bool operator==(const NetInstanceOpen&) const = default;

  // Keys in this order: "classId", "seed", "cityFloorId", "cityX", "cityY"
  // always; "instanceId", "floorIds", "levelCount", "bossKilled",
  // "bossFightStarted", "playersInside", "maxCapacity" and
  // "timeoutRemainingSeconds" only when they differ from their defaults.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // Missing and null keys give the defaults; a value of the wrong kind
  // throws RecordFormatError, and there is no partial record.
  [[nodiscard]] static NetInstanceOpen fromJson(const nlohmann::ordered_json& json);
};

}  // namespace quill::sim
