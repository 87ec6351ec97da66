/*
 * Keeps the registry of dungeon floors in one static state, filled by load and changed later by
 * registering floors or moving the city's entry portal. Load parses each floor record, checks its
 * stairs against the items layer of the floor's map, then passes the same floor list to the
 * teleport stone catalog and installs the collision table. Parsed item layers are kept apart from
 * that state, so they outlive a reload or a reset. Lookups hand out pointers into the live vector,
 * which a load, registration, removal or reset can invalidate.
 */
#include "imports/dungeon_floors.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "dungeon/biome_tiles.h"
#include "dungeon/outdoor_tiles.h"
#include "imports/content_json.h"
#include "imports/content_versions.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"
#include "sim/map/stair_tiles.h"
#include "sim/map/tile_collision.h"

namespace quill::sim {
namespace {

struct State {
  std::vector<DungeonFloor> floors;
  std::int32_t stairDownId = 2001;
  std::int32_t stairUpId = 2002;
  std::int64_t cityFloorId = 100;
};

State& state() {
  static State s;
  return s;
}

// The items layer of each floor's map, kept with the text it was read from.
// The floors are loaded again for every world built (each game entered, each
// test of the game), and parsing every map anew only to find its stairs'
// items was most of a world's build. A map whose text changed is read again.
struct KeptItems {
  // The whole text is compared on lookup, so a changed map is noticed without a version or time
  // stamp.
  std::string text;
  std::shared_ptr<const TileMatrix> items;
};

class MapItemsKeeper {
 public:
  // None for a map without an items layer. Throws what the map's parse
  // throws; a map that fails is not kept.
  std::shared_ptr<const TileMatrix> itemsOf(const std::string& mapPath, const std::string& text) {
    {
      // The lock covers the lookup but not the parse below, so one slow map does not hold up other
      // threads. Two threads may then parse the same map, and the later insert replaces the
      // earlier one; a caller's shared pointer keeps its own matrix alive.
      const std::lock_guard lock(_mutex);
      if (const auto it = _kept.find(mapPath); it != _kept.end() && it->second.text == text) return it->second.items;
    }
    const CachedFloorMap map = parseTiledMapJson(text);
    const TileMatrix* layer = map.layer("items");
    // The layer is copied because it belongs to the local map, which ends with this call.
    auto items = layer != nullptr ? std::make_shared<const TileMatrix>(*layer) : nullptr;
    const std::lock_guard lock(_mutex);
    // A null layer is stored too, so a map without items is not parsed again while its text stays
    // the same.
    _kept.insert_or_assign(mapPath, KeptItems{text, items});
    return items;
  }

 private:
  std::mutex _mutex;
  std::map<std::string, KeptItems, std::less<>> _kept;
};

MapItemsKeeper& mapItems() {
  static MapItemsKeeper keeper;
  return keeper;
}

std::vector<std::int64_t> wholeNumberList(const Json& object, std::string_view key) {
  std::vector<std::int64_t> out;
  if (const Json* list = readList(object, key)) {
    for (const Json& e : *list) {
      // A float is refused even when its value is whole: 45 passes, 45.0 throws.
      if (!e.is_number_integer()) throwWrongType(std::string(key) + "[]", "a whole number", e);
      out.push_back(truncatedInt(e));
    }
  }
  return out;
}

// Order and duplicates are kept, and an exception from read ends the whole list.
template <class T, class Read>
std::vector<T> objectList(const Json& object, std::string_view key, Read read) {
  std::vector<T> out;
  if (const Json* list = readList(object, key)) {
    for (const Json& e : *list) {
      if (!e.is_object()) throwWrongType(std::string(key) + "[]", "an object", e);
      out.push_back(read(e));
    }
  }
  return out;
}

// Replaces the global table on each path: an unreadable file, bad JSON or a top level that is no
// object installs an empty one, so no earlier table lingers.
void installCollisionTable() {
  try {
    const Json doc =
        parseContentJson(applicationAssetBundle().readText(DungeonFloors::collisionPath), DungeonFloors::collisionPath);
    TileCollision::install(doc.is_object() ? TileCollision::fromJson(doc) : TileCollision());
  } catch (const std::exception&) {
    TileCollision::install(TileCollision());
  }
}

}  // namespace

DungeonStair DungeonStair::fromJson(const Json& o) {
  DungeonStair s;
  s.x = requireWholeInt(o, "x");
  s.y = requireWholeInt(o, "y");
  s.dir = requireString(o, "dir");
  s.toFloor = requireWholeInt(o, "toFloor");
  s.toX = requireWholeInt(o, "toX");
  s.toY = requireWholeInt(o, "toY");
  // Other words are accepted as well; isTeleport compares with "teleport" exactly, so the rest
  // count as ordinary stairs and need a stair item on the map.
  s.kind = readString(o, "kind").value_or("stair");
  s.opensInstance = readString(o, "opensInstance");
  s.facing = readString(o, "facing");
  return s;
}

DungeonFloor DungeonFloor::fromJson(const Json& o) {
  DungeonFloor f;
  f.id = requireWholeInt(o, "id");
  f.name = readString(o, "name").value_or("Floor");
  f.map = requireString(o, "map");
  f.zones = requireString(o, "zones");
  f.creatures = wholeNumberList(o, "creatures");
  f.stairs = objectList<DungeonStair>(o, "stairs", [](const Json& e) { return DungeonStair::fromJson(e); });
  // Each coordinate falls back by itself: a start of {"x": 5} gives (5, 10).
  if (const Json* start = readObject(o, "start")) {
    f.x = readWholeInt(*start, "x").value_or(10);
    f.y = readWholeInt(*start, "y").value_or(10);
  }
  f.levelGates = objectList<LevelGate>(o, "levelGates", [](const Json& e) { return LevelGate::fromJson(e); });
  // The stones need the id of their floor, so it must have been read before this point.
  const std::int64_t id = f.id;
  f.teleportStones =
      objectList<TeleportStone>(o, "teleportStones", [id](const Json& e) { return TeleportStone::fromJson(e, id); });
  f.underwaterLighting = readBool(o, "underwaterLighting").value_or(false);
  f.indoor = readBool(o, "indoor").value_or(false);
  f.indoorAreas = objectList<IndoorArea>(o, "indoorAreas", [](const Json& e) { return IndoorArea::fromJson(e); });
  return f;
}

IndoorArea IndoorArea::fromJson(const Json& o) {
  IndoorArea a;
  a.x = requireWholeInt(o, "x");
  a.y = requireWholeInt(o, "y");
  a.width = requireWholeInt(o, "width");
  a.height = requireWholeInt(o, "height");
  // IndoorArea::contains compares sizes as unsigned numbers, so a width of -1 would turn into a
  // huge one and roof everything to the right of x.
  if (a.width < 1 || a.height < 1) {
    throw ContentError("indoorAreas[]: width and height must be at least one tile");
  }
  return a;
}

// With two stairs on one tile the first in the list wins; null when the tile has none.
const DungeonStair* DungeonFloor::stairAt(std::int64_t sx, std::int64_t sy) const {
  const auto it =
      std::find_if(stairs.begin(), stairs.end(), [&](const DungeonStair& s) { return s.x == sx && s.y == sy; });
  return it == stairs.end() ? nullptr : &*it;
}

void DungeonFloors::load() {
  State& s = state();
  // Drops generated floors along with the static ones, so instances must be registered again after
  // a load. It happens before the file is read, so a failed read leaves the registry empty.
  s.floors.clear();
  AssetBundle& bundle = applicationAssetBundle();
  const Json doc = parseContentJson(bundle.readText(path), path);
  if (!doc.is_object()) throw ContentError(std::string(path) + ": the top level must be an object");
  LoadedContentVersions::noteMaps(doc);
  const Json* floors = nullptr;
  try {
    // A missing key goes back to its default here and does not keep the value of the previous
    // load.
    s.stairDownId = saturatingInt32(readWholeInt(doc, "stairDownId").value_or(2001));
    s.stairUpId = saturatingInt32(readWholeInt(doc, "stairUpId").value_or(2002));
    s.cityFloorId = readWholeInt(doc, "cityFloorId").value_or(100);
    floors = readList(doc, "floors");
  } catch (...) {
    rethrowInRecord(path, "top level");
  }
  if (floors != nullptr) {
    std::size_t index = 0;
    for (const Json& element : *floors) {
      // The catch below needs this record's own position, as index has already moved on.
      const std::size_t at = index++;
      try {
        if (!element.is_object()) throw ContentError("a floor must be an object");
        DungeonFloor floor = DungeonFloor::fromJson(element);
        std::shared_ptr<const TileMatrix> kept;
        try {
          // The text is read on every load; only the parse is spared when it is unchanged.
          kept = mapItems().itemsOf(floor.map, bundle.readText(floor.map));
        } catch (const AssetNotFoundError&) {
          throw;  // its text names the path already
        } catch (const std::exception& e) {
          throw ContentError(floor.map + ": " + e.what());
        }
        const TileMatrix* items = kept.get();
        // Teleports need no item on their tile. For the others items may be null, when the map has
        // no items layer.
        std::erase_if(floor.stairs, [&](const DungeonStair& st) {
          return !st.isTeleport() && !hasStairItemAt(st.dir, st.facing, items, st.x, st.y);
        });
        s.floors.push_back(std::move(floor));
      } catch (...) {
        rethrowInRecord(path, recordLabel(element, "floor", at));
      }
    }
    // Reached only when every floor was read, so a bad record leaves the stone catalog and the
    // collision table as they were.
    TeleportStoneCatalog::loadFromFloorJsonList(*floors);
  } else {
    TeleportStoneCatalog::clear();
  }
  installCollisionTable();
}

const std::vector<DungeonFloor>& DungeonFloors::floors() {
  return state().floors;
}

const DungeonFloor* DungeonFloors::byId(std::int64_t id) {
  const auto& all = state().floors;
  const auto it = std::find_if(all.begin(), all.end(), [&](const DungeonFloor& f) { return f.id == id; });
  return it == all.end() ? nullptr : &*it;
}

// Null until a floor with the city id is registered, for example before the first load.
const DungeonFloor* DungeonFloors::city() {
  return byId(state().cityFloorId);
}
std::int32_t DungeonFloors::stairDownId() {
  return state().stairDownId;
}
std::int32_t DungeonFloors::stairUpId() {
  return state().stairUpId;
}
std::int64_t DungeonFloors::cityFloorId() {
  return state().cityFloorId;
}

void DungeonFloors::registerFloor(DungeonFloor floor) {
  // Removing first keeps the id unique, so byId cannot find a stale floor ahead of the new one.
  unregisterFloor(floor.id);
  state().floors.push_back(std::move(floor));
}

void DungeonFloors::unregisterFloor(std::int64_t id) {
  std::erase_if(state().floors, [&](const DungeonFloor& f) { return f.id == id; });
}

void DungeonFloors::clearCityEntryPortal() {
  auto& floors = state().floors;
  const auto city =
      std::find_if(floors.begin(), floors.end(), [](const DungeonFloor& f) { return f.id == state().cityFloorId; });
  if (city == floors.end()) return;
  std::erase_if(city->stairs, [](const DungeonStair& s) {
    // A portal is known by its instance id or by a target of -1000 and below. A teleport to floor
    // -999 without an instance id stays.
    return s.isTeleport() && (s.opensInstance.has_value() || s.toFloor <= -1000);
  });
}

void DungeonFloors::setCityEntryPortal(const std::string& instanceId, std::int64_t landingFloorId,
                                       std::int64_t landingX, std::int64_t landingY, std::int64_t portalX,
                                       std::int64_t portalY) {
  auto& floors = state().floors;
  const auto city =
      std::find_if(floors.begin(), floors.end(), [](const DungeonFloor& f) { return f.id == state().cityFloorId; });
  if (city == floors.end()) return;
  // Removes the previous portal, so at most one exists. It erases from the city's stairs and not
  // from the floors, so the city iterator stays valid.
  clearCityEntryPortal();
  city->stairs.push_back(
      DungeonStair{portalX, portalY, "down", landingFloorId, landingX, landingY, "teleport", instanceId, std::nullopt});
}

// The stair ids come from the loaded state, so load must run first if the file changes them.
// Ranges include both ends: 3215 matches here, while 3216 is left to the decor checks.
bool DungeonFloors::isFixedMapItem(std::int32_t gid) {
  if (gid == state().stairDownId || gid == state().stairUpId || isStairItemGid(gid) || gid == 2003) return true;
  if (gid == teleportStoneInactiveTopId || gid == teleportStoneInactiveBottomId || gid == teleportStoneActiveTopId ||
      gid == teleportStoneActiveBottomId) {
    return true;
  }
  if ((gid >= 3210 && gid <= 3215) || gid == 3224 || gid == 3227) return true;
  if (BiomeTiles::isWalkableDecor(gid) || OutdoorTiles::isWalkableDecor(gid) || WorldTiles::isOverlayDecor(gid)) {
    return true;
  }
  return gid == 6101 || gid == 6102 || (gid >= 6105 && gid <= 6109) || (gid >= 6111 && gid <= 6116) || gid == 13062 ||
         gid == 13063;
}

std::int64_t DungeonFloors::migrateFloorId(std::int64_t id) {
  // A registered floor keeps its id, even one of the old numbers below.
  if (byId(id) != nullptr) return id;
  if (id == 0 || id == 1 || id == 2) return state().cityFloorId;
  // Unlike 0 to 2, these ids need a filled registry. With city 100 and none of them registered, -2
  // becomes 100 once floors are loaded but stays -2 before; 7 stays 7 either way.
  if ((id == -1 || id == -2 || id == -3) && !state().floors.empty()) return state().cityFloorId;
  return id;
}

void DungeonFloors::reset() {
  // Also restores the default stair and city ids. The kept map items remain, which does no harm as
  // they are matched by text.
  state() = State{};
  TeleportStoneCatalog::clear();
  TileCollision::install(TileCollision());
}

}  // namespace quill::sim
