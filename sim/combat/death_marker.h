#pragma once
// Where a player's last death left its marker, and until when it shows.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quill::sim {

struct DeathMarker {
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t expiresAtEpochMs = 0;

  bool operator==(const DeathMarker&) const = default;

  [[nodiscard]] bool isActiveAt(std::int64_t nowEpochMs) const noexcept { return nowEpochMs < expiresAtEpochMs; }
  [[nodiscard]] static std::optional<DeathMarker> activeOrNull(const std::optional<DeathMarker>& marker,
                                                               std::int64_t nowEpochMs) noexcept;

  [[nodiscard]] static nlohmann::ordered_json toJson(const DeathMarker& marker);
  // A marker only for an object holding all four keys as numbers (fractions
  // cut toward zero, out-of-range values saturated); a missing or null key,
  // or a value that is not an object, gives none. Throws
  // std::invalid_argument when one of the keys holds something other than a
  // number.
  [[nodiscard]] static std::optional<DeathMarker> fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static DeathMarker sample(int seed);
};

}  // namespace quill::sim
