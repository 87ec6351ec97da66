/*
 * Converts a floor's door state to and from JSON, judges whether a received delta may be applied,
 * and writes single doors into tile layers. FloorDynamicDelta::fromJson decodes a message,
 * decideDynamicApply compares its revision with the current one, and applyDoorGidToLayers takes
 * one door at a time. None of these three calls another, so the caller has to keep that order. No
 * state is held between calls.
 */
#include "sim/map/floor_dynamic_delta.h"

#include <nlohmann/json.hpp>

#include "dungeon/outdoor_tiles.h"
#include "imports/content_json.h"
#include "sim/core/numbers.h"
#include "sim/map/floor_map.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// Absent and null both give nullopt, while any other non-number throws. Integers are read
// directly, because going through double would lose exactness above 2^53.
std::optional<std::int64_t> numberAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw ContentError(std::string("\"") + key + "\" must be a number");
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return saturatingInt(it->get<double>());
}

bool inside(const TileMatrix& m, std::int64_t x, std::int64_t y) {
  return y >= 0 && x >= 0 && static_cast<std::size_t>(y) < m.size() &&
         static_cast<std::size_t>(x) < m[static_cast<std::size_t>(y)].size();
}

std::int32_t& cell(TileMatrix& m, std::int64_t x, std::int64_t y) {
  return m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

// Erases only a door gid: anything else on the tile stays, and a missing layer or a tile outside
// it is left alone.
void clearDoorIn(TileLayers& layers, const char* name, std::int64_t x, std::int64_t y) {
  const auto it = layers.find(name);
  if (it == layers.end() || !inside(it->second, x, y)) return;
  if (WorldGids::isDoorGid(cell(it->second, x, y))) cell(it->second, x, y) = 0;
}

}  // namespace

Json FloorDoorState::toJson() const {
  Json j = Json::object();
  j["x"] = x;
  j["y"] = y;
  j["gid"] = gid;
  return j;
}

std::optional<FloorDoorState> FloorDoorState::fromJson(const Json& object) {
  const auto x = numberAt(object, "x");
  const auto y = numberAt(object, "y");
  const auto gid = numberAt(object, "gid");
  if (!x || !y || !gid) return std::nullopt;
  return FloorDoorState{*x, *y, *gid};
}

Json FloorDynamicDelta::toJson() const {
  Json j = Json::object();
  j["floorId"] = floorId;
  j["revision"] = revision;
  Json list = Json::array();
  for (const FloorDoorState& d : doors) list.push_back(d.toJson());
  j["doors"] = std::move(list);
  return j;
}

// A "doors" value that is absent or not a list gives an empty list. Entries that are not objects
// or lack a field are dropped, but a field of the wrong kind throws and ends the whole read.
std::optional<FloorDynamicDelta> FloorDynamicDelta::fromJson(const Json& object) {
  const auto floorId = numberAt(object, "floorId");
  const auto revision = numberAt(object, "revision");
  if (!floorId || !revision) return std::nullopt;
  FloorDynamicDelta delta{*floorId, *revision, {}};
  const auto doors = object.find("doors");
  if (doors != object.end() && doors->is_array()) {
    for (const Json& d : *doors) {
      if (!d.is_object()) continue;
      if (auto door = FloorDoorState::fromJson(d)) delta.doors.push_back(*door);
    }
  }
  return delta;
}

// With current at 7, revision 6 is stale, 7 duplicate, 8 applied and 9 needsRecovery, since 8 was
// skipped. The floor test comes first, so a wrongRuntime delta is never judged by its revision.
FloorDynamicApplyDecision decideDynamicApply(std::int64_t current, std::int64_t revision, bool actorOnViewedFloor,
                                             bool deltaForViewedFloor) {
  if (!actorOnViewedFloor && deltaForViewedFloor) return FloorDynamicApplyDecision::wrongRuntime;
  if (revision < current) return FloorDynamicApplyDecision::stale;
  if (revision == current) return FloorDynamicApplyDecision::duplicate;
  if (revision > saturatingAdd(current, 1)) return FloorDynamicApplyDecision::needsRecovery;
  return FloorDynamicApplyDecision::applied;
}

void applyDoorGidToLayers(TileLayers& layers, std::int64_t gid64, std::int64_t x, std::int64_t y) {
  // The range is tested before the cast, which would otherwise turn a large value into some other
  // gid.
  if (gid64 < 0 || gid64 > INT32_MAX) return;
  const auto gid = static_cast<std::int32_t>(gid64);
  if (!WorldGids::isDoorGid(gid)) return;
  const auto obstaclesIt = layers.find("obstacles");
  if (obstaclesIt == layers.end() || !inside(obstaclesIt->second, x, y)) return;
  if (WorldGids::isClosedDoorGid(gid)) {
    cell(obstaclesIt->second, x, y) = gid;
    clearDoorIn(layers, "items", x, y);
    clearDoorIn(layers, "overlay", x, y);
    return;
  }
  auto overlayIt = layers.find("overlay");
  if (overlayIt == layers.end()) {
    overlayIt = layers.emplace("overlay", zeroLayerLike(layers.find("obstacles")->second)).first;
  }
  if (inside(overlayIt->second, x, y)) cell(overlayIt->second, x, y) = gid;
  clearDoorIn(layers, "items", x, y);
  std::int32_t& obstacle = cell(layers.find("obstacles")->second, x, y);
  // Opening clears the closed door or other obstacle from the tile, but the values -1 and -2 stay.
  if (obstacle != -1 && obstacle != -2) obstacle = 0;
}

}  // namespace quill::sim
