#pragma once
// A floor's tile map: the Tiled-style JSON document under "assets/maps/" and
// its parse into named integer layers. Every parse also moves water painted
// into the ground layer to the water layer (re-tiling the ground beneath) and
// puts doors into their canonical layers (closed doors in "obstacles", open
// doors in "overlay"), so that the simulation, the client and the co-op host
// all see the same layers.
//
// Document: {"width": int, "height": int, "layers": [{"class": name, "data":
// [width * height gids, row-major]}]}; other keys are ignored and a later
// layer of the same class replaces an earlier one. Layer names that the rules
// read: "ground", "water", "obstacles", "items", "overlay".
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "dungeon/tile_matrix.h"

namespace quill::sim {

struct CachedFloorMap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  TileLayers layers;

  bool operator==(const CachedFloorMap&) const = default;
  // The layer of that class, or nullptr.
  [[nodiscard]] const TileMatrix* layer(std::string_view name) const;
  [[nodiscard]] TileMatrix* layer(std::string_view name);
};

namespace FloorMapGids {
inline constexpr std::int32_t kGrassFirst = 3910;
inline constexpr std::int32_t kGrassLast = 3964;
inline constexpr std::int32_t kGrassCentre = 3922;
inline constexpr std::int32_t kPlainGroundUnderWater = 3900;
[[nodiscard]] constexpr bool isGrass(std::int32_t g) noexcept {
  return g >= kGrassFirst && g <= kGrassLast;
}
}  // namespace FloorMapGids

// One layer as read, before its size is checked.
struct FlatLayer {
  std::string name;
  std::vector<std::int32_t> data;
};
// Checks every layer against width * height, builds the matrices (a later
// layer of a class replaces an earlier one) and runs the water split and the
// door normalisation.
[[nodiscard]] CachedFloorMap buildFloorMap(std::int64_t width, std::int64_t height, std::vector<FlatLayer> layers);

// Decodes the text (it must be a JSON object) and assembles it. It reads the
// text as a stream, without a document tree of every gid, and gives what
// assembleCachedFloorMap gives for the decoded document.
// Throws ContentError for bad JSON and wrong kinds, std::invalid_argument
// "List size does not match the matrix size" for a layer of the wrong length.
[[nodiscard]] CachedFloorMap parseTiledMapJson(const std::string& text);
[[nodiscard]] CachedFloorMap assembleCachedFloorMap(const nlohmann::ordered_json& document);

void splitWaterOffGround(TileLayers& layers);
// Idempotent; floor registration and door deltas run it again.
void normalizeDoorLayers(TileLayers& layers);

// Grass autotile over the ground layer.
[[nodiscard]] int grassNeighborMask(const TileMatrix& ground, std::int32_t x, std::int32_t y);
void retileGrassBlob3x3(TileMatrix& ground, std::int32_t x, std::int32_t y);

[[nodiscard]] TileMatrix cloneLayerMatrix(const TileMatrix& m);
// Zeros with the same number of rows and the same length of each row.
[[nodiscard]] TileMatrix zeroLayerLike(const TileMatrix& m);

}  // namespace quill::sim
