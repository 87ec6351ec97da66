/*
 * Both lists are worked through by one running index, map names first and floor ids after them, so
 * a caller repeats step() until it returns false and nothing is loaded before the first call.
 */
#include "components/game/map/boot_asset_preload.h"

#include <exception>

#include "components/game/map/floor_nav.h"
#include "components/game/map/game_map.h"
#include "imports/dungeon_floors.h"

namespace quill::client {

BootAssetPreload::BootAssetPreload(std::vector<std::string> mapNames, std::vector<std::int64_t> floorIds,
                                   FloorNav* nav)
    : _mapNames(std::move(mapNames)), _floorIds(std::move(floorIds)), _nav(nav) {}

BootAssetPreload BootAssetPreload::forCatalog(FloorNav* nav) {
  std::vector<std::string> names;
  std::vector<std::int64_t> ids;
  for (const sim::DungeonFloor& floor : sim::DungeonFloors::floors()) {
    ids.push_back(floor.id);
    // A floor without a map still gets its navigation loaded, so the two lists may differ in
    // length.
    if (!floor.map.empty()) names.push_back(floor.map);
  }
  return BootAssetPreload(std::move(names), std::move(ids), nav);
}

bool BootAssetPreload::step() {
  if (done()) return false;
  // Advancing before the work means a piece that throws is not tried again. With 3 maps, index 4
  // loads the navigation of _floorIds[1].
  const std::size_t at = _next++;
  try {
    if (at < _mapNames.size()) {
      _parsed += GameMap::preloadAssets({_mapNames[at]});
    } else if (_nav != nullptr) {
      _nav->ensureLoaded(_floorIds[at - _mapNames.size()]);
    }
  } catch (const std::exception& e) {
    if (_errors.size() < kMaxErrors) _errors.emplace_back(e.what());
  }
  return !done();
}

}  // namespace quill::client
