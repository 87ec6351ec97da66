/*
 * Builds a world's content from file texts gathered beforehand. requiredPaths lists the files that
 * a floors document names; fromFiles takes their texts, decodes the floors document again, lets
 * the floor registry pull maps through a caching loader, and decodes the zones files last, since
 * it needs the finished floors for their ids.
 */
#include "imports/coop_world_content.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/dungeon_floors.h"

namespace quill::sim {

const HeadlessFloorEntry* CoopWorldContent::floorById(std::int64_t id) const {
  const auto it = std::find_if(floors.begin(), floors.end(), [&](const HeadlessFloorEntry& f) { return f.id == id; });
  return it == floors.end() ? nullptr : &*it;
}

std::shared_ptr<const CachedFloorMap> CoopWorldContent::mapFor(const std::string& path) const {
  const auto it = maps.find(path);
  return it == maps.end() ? nullptr : it->second;
}

std::vector<std::string> CoopWorldContent::requiredPaths(const std::string& floorsText) {
  const Json doc = parseContentJson(floorsText, DungeonFloors::path);
  if (!doc.is_object()) throw ContentError(std::string(DungeonFloors::path) + ": the top level must be an object");
  std::vector<std::string> paths;
  const Json* floors = member(doc, "floors");
  if (floors == nullptr || !floors->is_array()) return paths;
  // Paths are not made unique: two floors that share a map list it twice. Entries of the wrong
  // kind are passed over without an error.
  for (const Json& f : *floors) {
    if (!f.is_object()) continue;
    if (const Json* map = member(f, "map"); map != nullptr && map->is_string())
      paths.push_back(map->get<std::string>());
    if (const Json* zones = member(f, "zones");
        zones != nullptr && zones->is_string() && !zones->get_ref<const std::string&>().empty()) {
      paths.push_back(zones->get<std::string>());
    }
  }
  return paths;
}

CoopWorldContent CoopWorldContent::fromFiles(const std::string& floorsText,
                                             const CatalogMap<std::string, std::string>& files,
                                             const FloorMapLoader* parseMap) {
  CoopWorldContent content;
  content.mapTexts = files;
  const Json doc = parseContentJson(floorsText, DungeonFloors::path);
  const FloorMapLoader loader = [&](const std::string& path) -> std::shared_ptr<const CachedFloorMap> {
    // Floors that name the same map share one parsed object, stored here by the first request.
    if (auto cached = content.mapFor(path)) return cached;
    const std::string* text = files.get(path);
    // Thrown outside the try below, so it leaves the loader with its own type instead of becoming
    // a ContentError.
    if (text == nullptr) throw MissingWorldFileError(path);
    try {
      auto map = parseMap != nullptr && *parseMap ? (*parseMap)(path)
                                                  : std::make_shared<const CachedFloorMap>(parseTiledMapJson(*text));
      if (map == nullptr) throw MissingWorldFileError(path);
      content.maps.emplace(path, map);
      return map;
    } catch (const std::exception& e) {
      throw ContentError(path + ": " + e.what());
    }
  };
  content.floors = HeadlessFloorRegistry::fromJson(doc, loader, DungeonFloors::path);
  for (const HeadlessFloorEntry& floor : content.floors) {
    if (floor.zones.empty()) continue;
    const std::string* text = files.get(floor.zones);
    // Unlike a map, a zones file that was not gathered is tolerated, and the floor gets no entry
    // in zonesByFloor. Text that is not JSON still throws.
    if (text == nullptr) continue;
    Json zones = parseContentJson(*text, floor.zones);
    if (zones.is_object()) content.zonesByFloor.insert_or_assign(floor.id, std::move(zones));
  }
  return content;
}

}  // namespace quill::sim
