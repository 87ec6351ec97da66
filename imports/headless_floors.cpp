/*
 * Turns the parsed floors document into plain entries for the simulation, with the maps supplied
 * by a loader the caller passes in. Each floor's map is fetched first, because its items layer
 * decides which stair links are kept. Entries gather in a local list, so the first bad record ends
 * the read and the caller gets every floor or an exception, never a part.
 */
#include "imports/headless_floors.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "sim/map/stair_tiles.h"

namespace quill::sim {

HeadlessStairLink HeadlessStairLink::fromJson(const Json& o) {
  HeadlessStairLink s;
  s.x = requireNumberAsInt(o, "x");
  s.y = requireNumberAsInt(o, "y");
  s.dir = requireString(o, "dir");
  s.toFloor = requireNumberAsInt(o, "toFloor");
  s.toX = requireNumberAsInt(o, "toX");
  s.toY = requireNumberAsInt(o, "toY");
  s.kind = readString(o, "kind").value_or("stair");
  s.opensInstance = readString(o, "opensInstance");
  s.facing = readString(o, "facing");
  return s;
}

const HeadlessStairLink* HeadlessFloorEntry::stairAt(std::int64_t sx, std::int64_t sy) const {
  const auto it =
      std::find_if(stairs.begin(), stairs.end(), [&](const HeadlessStairLink& s) { return s.x == sx && s.y == sy; });
  return it == stairs.end() ? nullptr : &*it;
}

HeadlessFloorEntry DungeonFloorsBalance::floorFromJson(const Json& o, const FloorMapLoader& loadMap) {
  HeadlessFloorEntry e;
  e.map = requireString(o, "map");
  // Asked for before the id is read, so a map that cannot be had is reported ahead of a bad id.
  // The pointer must live as long as items, which points into the map.
  const std::shared_ptr<const CachedFloorMap> map = loadMap(e.map);
  // A null map counts as one without an items layer.
  const TileMatrix* items = map ? map->layer("items") : nullptr;
  e.id = requireNumberAsInt(o, "id");
  if (const Json* stairs = readList(o, "stairs")) {
    for (const Json& s : *stairs) {
      if (!s.is_object()) throwWrongType("stairs[]", "an object", s);
      HeadlessStairLink link = HeadlessStairLink::fromJson(s);
      // Teleports pass without looking at the map; an ordinary stair needs its item on the tile.
      if (link.isTeleport() || hasStairItemAt(link.dir, link.facing, items, link.x, link.y)) {
        e.stairs.push_back(std::move(link));
      }
    }
  }
  e.zones = readString(o, "zones").value_or("");
  if (const Json* start = readObject(o, "start")) {
    e.x = readNumberAsInt(*start, "x").value_or(10);
    e.y = readNumberAsInt(*start, "y").value_or(10);
  }
  if (const Json* gates = readList(o, "levelGates")) {
    for (const Json& g : *gates) {
      if (!g.is_object()) throwWrongType("levelGates[]", "an object", g);
      e.levelGates.push_back(LevelGate::fromJson(g));
    }
  }
  if (const Json* stones = readList(o, "teleportStones")) {
    for (const Json& s : *stones) {
      // Parsed only for its checks: a malformed stone fails the floor, a good one is dropped.
      if (!s.is_object()) throwWrongType("teleportStones[]", "an object", s);
      (void)TeleportStone::fromJson(s, e.id);
    }
  }
  return e;
}

const HeadlessFloorEntry* DungeonFloorsBalance::byId(std::int64_t) {
  return nullptr;
}

std::vector<HeadlessFloorEntry> HeadlessFloorRegistry::fromJson(const Json& document, const FloorMapLoader& loadMap,
                                                                const std::string& path) {
  std::vector<HeadlessFloorEntry> entries;
  if (!document.is_object()) throw ContentError(path + ": the top level must be an object");
  // The value is not used; reading it makes a wrong type fail.
  try {
    (void)readNumberAsInt(document, "cityFloorId");
  } catch (...) {
    rethrowInRecord(path, "top level");
  }
  const Json* floors = nullptr;
  try {
    floors = readList(document, "floors");
  } catch (...) {
    rethrowInRecord(path, "top level");
  }
  // A document without floors gives an empty list, not an error.
  if (floors == nullptr) return entries;
  std::size_t index = 0;
  for (const Json& floor : *floors) {
    const std::size_t at = index++;
    try {
      if (!floor.is_object()) throw ContentError("a floor must be an object");
      entries.push_back(DungeonFloorsBalance::floorFromJson(floor, loadMap));
    } catch (const MissingWorldFileError&) {
      // Passed on with its own type and without a record label, so a caller can catch it and learn
      // which file to supply. This handler must stay ahead of the general one.
      throw;
    } catch (...) {
      rethrowInRecord(path, recordLabel(floor, "floor", at));
    }
  }
  return entries;
}

}  // namespace quill::sim
