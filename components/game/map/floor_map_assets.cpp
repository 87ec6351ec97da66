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

struct AssetCache {
  std::shared_ptr<sim::AssetBundle> bundle;
  std::string sourceKey;
  std::map<std::string, FloorMapAssets::Map, std::less<>> maps;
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
  return it == c.maps.end() ? nullptr : it->second;
}

FloorMapAssets::Map FloorMapAssets::load(const std::string& name) {
  if (Map cached = find(name)) return cached;
  if (isProcedural(name)) throw std::logic_error("Procedural map missing from cache: " + name);
  AssetCache& c = cache();
  if (c.bundle == nullptr) throw sim::AssetNotFoundError(name);
  // The bundle keeps the text, so the co-op content that reads the same
  // file for its guests does not read it again.
  const std::string& text = c.bundle->readText(name);
  auto map = std::make_shared<const sim::CachedFloorMap>(sim::parseTiledMapJson(text));
  ++c.parses;
  c.maps.insert_or_assign(name, map);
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

void FloorMapAssets::put(const std::string& name, Map map) {
  AssetCache& c = cache();
  if (map == nullptr) {
    remove(name);
    return;
  }
  c.maps.insert_or_assign(name, std::move(map));
  if (!isProcedural(name)) return;
  forgetProcedural(c, name);
  c.procedural.push_back(name);
  while (c.procedural.size() > kMaxProcedural) {
    c.maps.erase(c.procedural.front());
    c.procedural.pop_front();
  }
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
  return sim::loadCoopWorldContent(bundle.get(), &parse);
}

std::size_t FloorMapAssets::parses() {
  return cache().parses;
}

}  // namespace quill::client
