#pragma once
// Gates on tiles: a step onto them needs a level, a story flag, or both. The
// lookups answer for one floor's gate list; the first gate in list order at a
// tile decides.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/map/floor_features.h"

namespace quill::sim {

class LevelGateRules {
 public:
  // The first gate at the tile with a required level of 1 or more.
  [[nodiscard]] static std::optional<std::int64_t> requiredLevelAt(const std::vector<LevelGate>& gates, std::int64_t x,
                                                                   std::int64_t y);
  [[nodiscard]] static std::optional<std::string> requiredFlagAt(const std::vector<LevelGate>& gates, std::int64_t x,
                                                                 std::int64_t y);
  // Judges only gates that name a flag: the level first, then the flag.
  [[nodiscard]] static std::optional<std::string> passageRejection(std::int64_t actorLevel,
                                                                   const std::function<bool(std::string_view)>& hasFlag,
                                                                   std::optional<std::int64_t> requiredLevel,
                                                                   const std::optional<std::string>& requiredFlag);
  [[nodiscard]] static std::string rejectionReason(std::int64_t level);
  [[nodiscard]] static std::string passageSealedReason(std::string_view flag);
  [[nodiscard]] static std::optional<std::int64_t> requiredLevelFromRejection(std::string_view reason);
  [[nodiscard]] static std::optional<std::string> passageFlagFromRejection(std::string_view reason);
};

class WalkedGates {
 public:
  // "gate.walked." + floor + "." + level.
  [[nodiscard]] static std::string flag(std::int64_t floorId, std::int64_t requiredLevel);
};

}  // namespace quill::sim
