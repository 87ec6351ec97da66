/*
 * Reads level gates and teleport stones from floor JSON and keeps the stones in one process-wide
 * list. Loading replaces that list as a whole, and the lookups read it in place without copying. A
 * pointer from byId therefore must not be kept across a later load or clear.
 */
#include "sim/map/floor_features.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/core/text.h"

namespace quill::sim {

LevelGate LevelGate::fromJson(const Json& object) {
  LevelGate g;
  g.x = requireNumberAsInt(object, "x");
  g.y = requireNumberAsInt(object, "y");
  g.requiredLevel = requireNumberAsInt(object, "requiredLevel");
  // An empty or non-text flag counts as no flag instead of failing the gate.
  if (const Json* flag = member(object, "requiresFlag");
      flag != nullptr && flag->is_string() && !flag->get_ref<const std::string&>().empty()) {
    g.requiresFlag = flag->get<std::string>();
  }
  return g;
}

TeleportStone TeleportStone::fromJson(const Json& object, std::int64_t floorId) {
  TeleportStone s;
  s.id = requireString(object, "id");
  if (const auto name = readString(object, "name")) {
    const std::string_view trimmed = trimAscii(*name);
    if (!trimmed.empty()) s.name = std::string(trimmed);
  }
  // A missing price becomes 0, and others are clamped: -5 gives 0 and 1500000 gives 999999.
  s.goldPrice = std::clamp<std::int64_t>(readNumberAsInt(object, "goldPrice").value_or(0), 0, 999999);
  s.floorId = floorId;
  s.x = requireNumberAsInt(object, "x");
  s.y = requireNumberAsInt(object, "y");
  return s;
}

namespace {

std::vector<TeleportStone>& stones() {
  static std::vector<TeleportStone> all;
  return all;
}

}  // namespace

void TeleportStoneCatalog::loadFromFloorJsonList(const Json& floors) {
  // Stones are collected in a local list first, so an entry that throws leaves the previous
  // catalog intact. Input that is not a list empties the catalog.
  std::vector<TeleportStone> loaded;
  if (floors.is_array()) {
    for (const Json& floor : floors) {
      if (!floor.is_object()) continue;
      const Json* list = readList(floor, "teleportStones");
      if (list == nullptr) continue;
      const std::int64_t floorId = requireNumberAsInt(floor, "id");
      for (const Json& stone : *list) {
        if (!stone.is_object()) throwWrongType("teleportStones[]", "an object", stone);
        loaded.push_back(TeleportStone::fromJson(stone, floorId));
      }
    }
  }
  stones() = std::move(loaded);
}

const std::vector<TeleportStone>& TeleportStoneCatalog::all() {
  return stones();
}

// Linear search in load order; if two stones share an id, the first one loaded is returned.
const TeleportStone* TeleportStoneCatalog::byId(std::string_view id) {
  const auto& all = stones();
  const auto it = std::find_if(all.begin(), all.end(), [&](const TeleportStone& s) { return s.id == id; });
  return it == all.end() ? nullptr : &*it;
}

void TeleportStoneCatalog::clear() {
  stones().clear();
}

}  // namespace quill::sim
