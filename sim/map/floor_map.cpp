/*
 * Turns a floor document into named tile matrices and brings water and doors into the layers the
 * rules expect. assembleCachedFloorMap checks the JSON and flattens it, then buildFloorMap checks
 * sizes, cuts the rows and runs splitWaterOffGround and normalizeDoorLayers. Both passes edit the
 * layers in place and may add a missing "water" or "overlay" layer. An error is thrown before any
 * map is returned, so callers never receive a half-built one.
 */
#include "sim/map/floor_map.h"

#include <array>
#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dungeon/outdoor_tiles.h"
#include "imports/content_json.h"

namespace quill::sim {

// The pointer leads into this map's own storage, so it must not outlive the map or the layer.
const TileMatrix* CachedFloorMap::layer(std::string_view name) const {
  const auto it = layers.find(name);
  return it == layers.end() ? nullptr : &it->second;
}

TileMatrix* CachedFloorMap::layer(std::string_view name) {
  const auto it = layers.find(name);
  return it == layers.end() ? nullptr : &it->second;
}

CachedFloorMap buildFloorMap(std::int64_t width, std::int64_t height, std::vector<FlatLayer> layers) {
  // Negative sizes would turn the length check below into nonsense.
  if (width < 0 || height < 0 || width > 1'000'000 || height > 1'000'000) {
    throw ContentError("\"width\" and \"height\" must lie in 0..1000000");
  }
  CachedFloorMap map;
  map.width = static_cast<std::int32_t>(width);
  map.height = static_cast<std::int32_t>(height);
  // At the upper limits the product is 10^12, which still fits in 64 bits.
  const auto cells = static_cast<std::size_t>(width * height);
  for (FlatLayer& layer : layers) {
    // The row slicing below relies on this check; a shorter list would be read past its end.
    if (layer.data.size() != cells) throw std::invalid_argument("List size does not match the matrix size");
    TileMatrix m;
    m.reserve(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
      // With width 3, row 1 starts at element 3 and takes elements 3, 4 and 5.
      const auto row = layer.data.begin() + static_cast<std::ptrdiff_t>(y * static_cast<std::size_t>(width));
      m.emplace_back(row, row + width);
    }
    // insert_or_assign lets a later layer of the same name win, where emplace would keep the
    // earlier one.
    map.layers.insert_or_assign(std::move(layer.name), std::move(m));
  }
  // Both passes wait until every layer is stored, since they compare the same tile across several
  // layers.
  splitWaterOffGround(map.layers);
  normalizeDoorLayers(map.layers);
  return map;
}

CachedFloorMap assembleCachedFloorMap(const Json& doc) {
  if (!doc.is_object()) throw ContentError("a floor map must be a JSON object");
  const std::int64_t width = requireWholeInt(doc, "width");
  const std::int64_t height = requireWholeInt(doc, "height");
  const Json* layers = member(doc, "layers");
  if (layers == nullptr || !layers->is_array()) {
    throwWrongType("layers", "a list", layers == nullptr ? Json() : *layers);
  }
  std::vector<FlatLayer> flat;
  for (const Json& layer : *layers) {
    if (!layer.is_object()) throwWrongType("layers[]", "an object", layer);
    const Json* cls = member(layer, "class");
    // The tile-map editor writes a layer's class only when one is set.
    if (cls == nullptr) {
      if (const Json* name = member(layer, "name"); name != nullptr && name->is_string()) cls = name;
    }
    if (cls == nullptr || !cls->is_string()) throwWrongType("class", "a text", cls == nullptr ? Json() : *cls);
    const Json* data = member(layer, "data");
    // The lines below dereference data, so throwWrongType must not return.
    if (data == nullptr || !data->is_array()) throwWrongType("data", "a list", data == nullptr ? Json() : *data);
    FlatLayer f{cls->get<std::string>(), {}};
    f.data.reserve(data->size());
    for (const Json& gid : *data) {
      if (!gid.is_number()) throwWrongType("data[]", "a number", gid);
      f.data.push_back(saturatingInt32(truncatedInt(gid)));
    }
    flat.push_back(std::move(f));
  }
  return buildFloorMap(width, height, std::move(flat));
}

namespace {

// Callers pass neighbours that may lie off the map, such as x - 1 at the left edge, so this
// depends on gidAt accepting such positions.
bool isGrassAt(const TileMatrix& ground, std::int64_t x, std::int64_t y) {
  return FloorMapGids::isGrass(gidAt(&ground, x, y));
}

TileMatrix* find(TileLayers& layers, std::string_view name) {
  const auto it = layers.find(name);
  return it == layers.end() ? nullptr : &it->second;
}

bool inside(const TileMatrix* m, std::int64_t x, std::int64_t y) {
  return m != nullptr && y >= 0 && x >= 0 && static_cast<std::size_t>(y) < m->size() &&
         static_cast<std::size_t>(x) < (*m)[static_cast<std::size_t>(y)].size();
}

// Does nothing when the layer is missing or the tile lies outside it, so callers need not test
// either.
void setIfInside(TileMatrix* m, std::int64_t x, std::int64_t y, std::int32_t gid) {
  if (inside(m, x, y)) (*m)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = gid;
}

}  // namespace

// Adds 8 for grass above, 4 right, 2 below and 1 left: grass above and left only gives 9. The
// result lies in 0..15, which retileGrassBlob3x3 uses as a table index. The tile itself is not
// examined.
int grassNeighborMask(const TileMatrix& ground, std::int32_t x, std::int32_t y) {
  if (ground.empty()) return 0;
  int mask = 0;
  if (isGrassAt(ground, x, y - 1)) mask += 8;
  if (isGrassAt(ground, x + 1, y)) mask += 4;
  if (isGrassAt(ground, x, y + 1)) mask += 2;
  if (isGrassAt(ground, x - 1, y)) mask += 1;
  return mask;
}

// Grass on all four sides gives mask 15, offset 12 and gid 3922, which is kGrassCentre. Every
// offset keeps the gid within the grass range, so re-tiling one cell never changes a neighbour's
// mask and the visiting order does not matter.
void retileGrassBlob3x3(TileMatrix& ground, std::int32_t x, std::int32_t y) {
  static constexpr std::array<std::int32_t, 16> kOffset = {36, 35, 3, 2, 33, 34, 0, 1, 25, 24, 14, 13, 22, 23, 11, 12};
  if (ground.empty()) return;
  for (std::int32_t cy = y - 1; cy <= y + 1; ++cy) {
    for (std::int32_t cx = x - 1; cx <= x + 1; ++cx) {
      if (!inside(&ground, cx, cy) || !isGrassAt(ground, cx, cy)) continue;
      ground[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)] =
          FloorMapGids::kGrassFirst + kOffset[static_cast<std::size_t>(grassNeighborMask(ground, cx, cy))];
    }
  }
}

// Copies water gids to the water layer, groups the water cells that touch by an edge, and fills
// the ground under each group with grass or plain ground.
void splitWaterOffGround(TileLayers& layers) {
  TileMatrix* ground = find(layers, "ground");
  if (ground == nullptr || ground->empty()) return;
  const std::size_t rows = ground->size();
  const std::size_t cols = (*ground)[0].size();
  // std::map nodes do not move on insertion, so `ground` stays valid.
  if (find(layers, "water") == nullptr) layers.emplace("water", TileMatrix(rows, TileRow(cols, 0)));
  TileMatrix* water = find(layers, "water");
  // The grass test reads this copy, so it sees the ground as painted, not the tiles laid for
  // earlier groups.
  const TileMatrix snapshot = *ground;

  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  std::unordered_set<std::int64_t> isWater;
  // Packs y into the high 32 bits and x into the low 32, so (3, 2) becomes 8589934595. The
  // unsigned cast keeps a sign extension of x out of the upper half.
  const auto key = [](std::int64_t x, std::int64_t y) { return (y << 32) ^ static_cast<std::uint32_t>(x); };
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < (*ground)[y].size(); ++x) {
      const std::int32_t g = (*ground)[y][x];
      if (!OutdoorTiles::isWaterGid(g)) continue;
      // A gid already in the water layer wins over the one in the ground; the ground cell is
      // replaced either way.
      if (inside(water, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)) && (*water)[y][x] == 0) {
        (*water)[y][x] = g;
      }
      cells.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      isWater.insert(key(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)));
    }
  }
  // Without water the ground stays as it was, but the water layer now exists.
  if (cells.empty()) return;

  static constexpr std::array<std::pair<int, int>, 4> kNeighbours = {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
  const auto inMap = [&](std::int64_t x, std::int64_t y) {
    return y >= 0 && x >= 0 && static_cast<std::size_t>(y) < rows && static_cast<std::size_t>(x) < cols;
  };
  std::unordered_set<std::int64_t> visited;
  for (const auto& start : cells) {
    if (visited.contains(key(start.first, start.second))) continue;
    std::vector<std::pair<std::int32_t, std::int32_t>> group;
    std::unordered_set<std::int64_t> inGroup;
    std::deque<std::pair<std::int32_t, std::int32_t>> queue{start};
    visited.insert(key(start.first, start.second));
    while (!queue.empty()) {
      const auto cell = queue.front();
      queue.pop_front();
      group.push_back(cell);
      inGroup.insert(key(cell.first, cell.second));
      for (const auto& [dx, dy] : kNeighbours) {
        const std::int64_t nx = cell.first + dx;
        const std::int64_t ny = cell.second + dy;
        if (!inMap(nx, ny) || !isWater.contains(key(nx, ny)) || visited.contains(key(nx, ny))) continue;
        // Marked when queued, not when taken out, so a cell reached from two sides enters the
        // queue only once.
        visited.insert(key(nx, ny));
        queue.emplace_back(static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny));
      }
    }
    // One grass tile along any edge decides for the whole group: a five-cell pond with a single
    // grass neighbour gets grass under all five cells.
    bool touchesGrass = false;
    for (const auto& [x, y] : group) {
      for (const auto& [dx, dy] : kNeighbours) {
        const std::int64_t nx = x + dx;
        const std::int64_t ny = y + dy;
        if (inMap(nx, ny) && !inGroup.contains(key(nx, ny)) && isGrassAt(snapshot, nx, ny)) touchesGrass = true;
      }
      if (touchesGrass) break;
    }
    // Cell by cell: a later cell is still water, hence not grass, while an
    // earlier cell's 3 x 3 is re-tiled.
    for (const auto& [x, y] : group) {
      // The centre tile is provisional, but it has to be set first because re-tiling skips cells
      // that are not grass. Each later cell also re-tiles its earlier neighbours, which gives them
      // their final edges.
      setIfInside(ground, x, y, touchesGrass ? FloorMapGids::kGrassCentre : FloorMapGids::kPlainGroundUnderWater);
      if (touchesGrass) retileGrassBlob3x3(*ground, x, y);
    }
  }
}

// Gathers what "obstacles", "items" and "overlay" say about each tile into one door. Closed beats
// open, and a second-kind gid in any of them beats the first kind: kDoorClosed in obstacles with
// kDoorOpenSecond in overlay becomes kDoorClosedSecond in obstacles, and the overlay cell is
// cleared. Only tiles within the obstacles layer are visited.
void normalizeDoorLayers(TileLayers& layers) {
  TileMatrix* obstacles = find(layers, "obstacles");
  if (obstacles == nullptr || obstacles->empty()) return;
  TileMatrix* items = find(layers, "items");
  TileMatrix* overlay = find(layers, "overlay");
  for (std::size_t y = 0; y < obstacles->size(); ++y) {
    for (std::size_t x = 0; x < (*obstacles)[y].size(); ++x) {
      const auto ix = static_cast<std::int64_t>(x);
      const auto iy = static_cast<std::int64_t>(y);
      const std::int32_t o = (*obstacles)[y][x];
      const std::int32_t i = gidAt(items, ix, iy);
      const std::int32_t v = gidAt(overlay, ix, iy);
      const auto any = [&](std::int32_t a, std::int32_t b) {
        return o == a || o == b || i == a || i == b || v == a || v == b;
      };
      const bool closed = any(WorldGids::kDoorClosed, WorldGids::kDoorClosedSecond);
      const bool open = !closed && any(WorldGids::kDoorOpen, WorldGids::kDoorOpenSecond);
      if (!closed && !open) continue;
      const bool second = any(WorldGids::kDoorClosedSecond, WorldGids::kDoorOpenSecond);
      if (closed) {
        (*obstacles)[y][x] = second ? WorldGids::kDoorClosedSecond : WorldGids::kDoorClosed;
        if (WorldGids::isDoorGid(i)) setIfInside(items, ix, iy, 0);
        if (WorldGids::isDoorGid(v)) setIfInside(overlay, ix, iy, 0);
        continue;
      }
      // The overlay is added at the first open door that needs it and reused for later ones, so a
      // map without open doors gains no layer.
      if (overlay == nullptr) overlay = &layers.emplace("overlay", zeroLayerLike(*obstacles)).first->second;
      setIfInside(overlay, ix, iy, second ? WorldGids::kDoorOpenSecond : WorldGids::kDoorOpen);
      if (WorldGids::isDoorGid(i)) setIfInside(items, ix, iy, 0);
      if (o != -1 && o != -2) (*obstacles)[y][x] = 0;
    }
  }
}

TileMatrix cloneLayerMatrix(const TileMatrix& m) {
  return m;
}

// Copies the length of each row separately, so a position inside m is also inside the result, even
// when rows differ in length.
TileMatrix zeroLayerLike(const TileMatrix& m) {
  TileMatrix out;
  out.reserve(m.size());
  for (const TileRow& row : m) out.emplace_back(row.size(), 0);
  return out;
}

}  // namespace quill::sim
