#include "components/game/map/floor_map_assets.h"

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"

namespace quill::client {
namespace {

// A cached map, and the same map as changeable when the cache may patch it
// in place (it read it itself, or was handed it so).
struct Entry {
  FloorMapAssets::Map map;
  std::shared_ptr<sim::CachedFloorMap> owned;
};

struct AssetCache {
  std::shared_ptr<sim::AssetBundle> bundle;
  std::string sourceKey;
  std::map<std::string, Entry, std::less<>> maps;
  // Generated names, oldest first.
  std::deque<std::string> procedural;
  std::size_t parses = 0;
};

AssetCache& cache() {
  static AssetCache c;
  return c;
}

void forgetProcedural(AssetCache& c, const std::string& name) {
  c.procedural.erase(std::remove(c.procedural.begin(), c.procedural.end(), name), c.procedural.end());
}

}  // namespace

void FloorMapAssets::useAssets(std::shared_ptr<sim::AssetBundle> bundle, const std::string& sourceKey) {
  AssetCache& c = cache();
  if (c.sourceKey != sourceKey) {
    for (auto it = c.maps.begin(); it != c.maps.end();) {
      it = isProcedural(it->first) ? std::next(it) : c.maps.erase(it);
    }
  }
  c.bundle = std::move(bundle);
  c.sourceKey = sourceKey;
}

const std::string& FloorMapAssets::sourceKey() {
  return cache().sourceKey;
}

FloorMapAssets::Map FloorMapAssets::find(const std::string& name) {
  const AssetCache& c = cache();
  const auto it = c.maps.find(name);
  return it == c.maps.end() ? nullptr : it->second.map;
}

FloorMapAssets::Map FloorMapAssets::load(const std::string& name) {
  if (Map cached = find(name)) return cached;
  if (isProcedural(name)) throw std::logic_error("Procedural map missing from cache: " + name);
  AssetCache& c = cache();
  if (c.bundle == nullptr) throw sim::AssetNotFoundError(name);
  // The bundle keeps the text, so the co-op content that reads the same
  // file for its guests does not read it again.
  const std::string& text = c.bundle->readText(name);
  auto map = std::make_shared<sim::CachedFloorMap>(sim::parseTiledMapJson(text));
  ++c.parses;
  c.maps.insert_or_assign(name, Entry{map, map});
  return map;
}

std::size_t FloorMapAssets::preload(const std::vector<std::string>& names) {
  std::size_t loaded = 0;
  for (const std::string& name : names) {
    if (find(name) != nullptr) continue;
    (void)load(name);
    ++loaded;
  }
  return loaded;
}

namespace {

void store(const std::string& name, Entry entry) {
  AssetCache& c = cache();
  c.maps.insert_or_assign(name, std::move(entry));
  if (!FloorMapAssets::isProcedural(name)) return;
  forgetProcedural(c, name);
  c.procedural.push_back(name);
  while (c.procedural.size() > FloorMapAssets::kMaxProcedural) {
    c.maps.erase(c.procedural.front());
    c.procedural.pop_front();
  }
}

}  // namespace

void FloorMapAssets::put(const std::string& name, Map map) {
  if (map == nullptr) {
    remove(name);
    return;
  }
  store(name, Entry{std::move(map), nullptr});
}

void FloorMapAssets::put(const std::string& name, std::shared_ptr<sim::CachedFloorMap> map) {
  if (map == nullptr) {
    remove(name);
    return;
  }
  store(name, Entry{map, map});
}

bool FloorMapAssets::patchItemsGrid(sim::CachedFloorMap& map, std::int64_t x, std::int64_t y, std::int32_t value) {
  const auto it = map.layers.find("items");
  if (it == map.layers.end()) return false;
  sim::TileMatrix& items = it->second;
  if (y < 0 || static_cast<std::size_t>(y) >= items.size()) return false;
  sim::TileRow& row = items[static_cast<std::size_t>(y)];
  if (x < 0 || static_cast<std::size_t>(x) >= row.size()) return false;
  if (row[static_cast<std::size_t>(x)] == value) return false;
  row[static_cast<std::size_t>(x)] = value;
  return true;
}

bool FloorMapAssets::patchItemsTile(const std::string& name, std::int64_t x, std::int64_t y, std::int32_t value) {
  AssetCache& c = cache();
  const auto it = c.maps.find(name);
  if (it == c.maps.end()) return false;
  Entry& entry = it->second;
  if (entry.owned != nullptr) return patchItemsGrid(*entry.owned, x, y, value);
  // Not ours to change: the name takes a patched copy, and whoever holds the
  // old map keeps what it drew.
  auto copy = std::make_shared<sim::CachedFloorMap>(*entry.map);
  if (!patchItemsGrid(*copy, x, y, value)) return false;
  entry = Entry{copy, copy};
  return true;
}

void FloorMapAssets::remove(const std::string& name) {
  AssetCache& c = cache();
  c.maps.erase(name);
  if (isProcedural(name)) forgetProcedural(c, name);
}

void FloorMapAssets::clear() {
  AssetCache& c = cache();
  c.maps.clear();
  c.procedural.clear();
}

std::size_t FloorMapAssets::size() {
  return cache().maps.size();
}

std::size_t FloorMapAssets::proceduralCount() {
  return cache().procedural.size();
}

sim::CoopWorldContent FloorMapAssets::loadWorldContent(const std::string& dataFolder) {
  auto bundle = std::make_shared<sim::FolderAssetBundle>(dataFolder);
  useAssets(bundle, dataFolder);
  const sim::FloorMapLoader parse = [](const std::string& path) { return load(path); };
  sim::CoopWorldContent content = sim::loadCoopWorldContent(bundle.get(), &parse);
  // The lenient catalogs load a broken file as nothing: a world built over
  // them would miss its items, spells, shops or quests, and a save played in
  // it would lose what the world cannot read. As the server does, no world
  // is built; the player is told which file and record are at fault.
  if (const std::string failed = sim::contentLoadFailures(); !failed.empty()) {
    throw std::runtime_error("The game's content did not load: " + failed);
  }
  return content;
}

std::size_t FloorMapAssets::parses() {
  return cache().parses;
}

}  // namespace quill::client
