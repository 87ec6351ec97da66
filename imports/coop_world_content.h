#pragma once
// The content of a co-operative or headless world: its static floor registry,
// the text of every world file by path, the decoded zones document of every
// floor whose zones file was gathered, and the parsed floor maps.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_map.h"

namespace quill::sim {

struct CoopWorldContent {
  std::vector<HeadlessFloorEntry> floors;
  CatalogMap<std::string, std::string> mapTexts;
  CatalogMap<std::int64_t, nlohmann::ordered_json> zonesByFloor;
  // Parsed once while the registry was built; shared with whoever registers the floors.
  std::map<std::string, std::shared_ptr<const CachedFloorMap>> maps;

  [[nodiscard]] const HeadlessFloorEntry* floorById(std::int64_t id) const;
  [[nodiscard]] std::shared_ptr<const CachedFloorMap> mapFor(const std::string& path) const;

  // Throws MissingWorldFileError when a floor's map file is not in `files`.
  // With `parseMap` a map present in `files` is taken from it instead of
  // being parsed from its text.
  [[nodiscard]] static CoopWorldContent fromFiles(const std::string& floorsText,
                                                  const CatalogMap<std::string, std::string>& files,
                                                  const FloorMapLoader* parseMap = nullptr);
  // For each floor object in order: its "map" when a text, then its "zones"
  // when a non-empty text. Not JSON or no object throws.
  [[nodiscard]] static std::vector<std::string> requiredPaths(const std::string& floorsText);
};

}  // namespace quill::sim
