#pragma once
// The door state of one floor as clients learn it: the floor's revision and
// every door gid, sent under "floorDynamics". A client applies a delta only
// when it is exactly the next revision of its copy.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "dungeon/tile_matrix.h"

namespace quill::sim {

struct FloorDoorState {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t gid = 0;
  bool operator==(const FloorDoorState&) const = default;

  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // None when "x", "y" or "gid" is missing; a present value of the wrong
  // kind throws ContentError.
  [[nodiscard]] static std::optional<FloorDoorState> fromJson(const nlohmann::ordered_json& object);
};

struct FloorDynamicDelta {
  std::int64_t floorId = 0;
  std::int64_t revision = 0;
  std::vector<FloorDoorState> doors;
  bool operator==(const FloorDynamicDelta&) const = default;

  [[nodiscard]] nlohmann::ordered_json toJson() const;
  [[nodiscard]] static std::optional<FloorDynamicDelta> fromJson(const nlohmann::ordered_json& object);
};

enum class FloorDynamicApplyDecision { applied, duplicate, stale, needsRecovery, wrongRuntime };

[[nodiscard]] FloorDynamicApplyDecision decideDynamicApply(std::int64_t currentRevision, std::int64_t deltaRevision,
                                                           bool actorOnViewedFloor, bool deltaForViewedFloor);

// Writes one door state into a floor's layers; the caller normalises after.
void applyDoorGidToLayers(TileLayers& layers, std::int64_t gid, std::int64_t x, std::int64_t y);

}  // namespace quill::sim
