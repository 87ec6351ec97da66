/*
 * Turns map gids into footstep sounds, light positions, animation data and door or non-PvP
 * answers. The light scans walk a layer row by row and return cell coordinates, while the
 * single-tile tests work on gids alone. Animated land tiles come from one table built on first
 * use, and a second table indexed by gid points into it. Both the decor test and the light test go
 * through that index, so a new entry in the first table reaches them without further changes.
 */
#include "dungeon/outdoor_tiles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace quill::sim {

// The ranges do not overlap, so the order of the tests does not affect the result. The views point
// at string literals and stay valid for the whole run.
std::optional<std::string_view> VozavuzovoTiles::footstep(std::int32_t g) noexcept {
  if ((g >= 13000 && g <= 13003) || (g >= 13240 && g <= 13294)) return "grass";
  if (g == 13004 || g == 13005) return "sand";
  if ((g >= 13006 && g <= 13009) || (g >= 13130 && g <= 13184)) return "forest";
  if (g == 13010 || g == 13011 || g == 13013) return "stone";
  if (g == 13012 || g == 13014) return "wood";
  if (g == 13015 || (g >= 14000 && g <= 14054)) return "crunchy";
  if (isBogWater(g)) return "water";
  return std::nullopt;
}

// Walks the window row by row, so the cell kept for a block is its topmost one inside the window,
// and the leftmost of that row. A null or empty matrix, or an empty window, gives no cells.
std::vector<OutdoorTiles::LightCell> OutdoorTiles::lavaLightCells(const TileMatrix* rows, std::int32_t endX,
                                                                  std::int32_t endY, std::int32_t startX,
                                                                  std::int32_t startY) {
  std::vector<LightCell> found;
  if (rows == nullptr || rows->empty() || startX >= endX || startY >= endY) return found;
  const std::int32_t y0 = std::max(startY, 0);
  // The minimum is taken in 64 bits and cannot exceed endY, so it fits back into 32 bits. Rows may
  // differ in length, which is why the column limit is worked out again for each row.
  const std::int32_t y1 = std::min<std::int64_t>(endY, static_cast<std::int64_t>(rows->size()));
  std::unordered_set<std::int64_t> blocks;
  for (std::int32_t y = y0; y < y1; ++y) {
    const TileRow& row = (*rows)[static_cast<std::size_t>(y)];
    const std::int32_t x0 = std::max(startX, 0);
    const std::int32_t x1 = std::min<std::int64_t>(endX, static_cast<std::int64_t>(row.size()));
    for (std::int32_t x = x0; x < x1; ++x) {
      if (!isLavaFloorGid(row[static_cast<std::size_t>(x)])) continue;
      // Packs the block column into the high half and the block row into the low half: cell (9, 6)
      // belongs to block (2, 1). Blocks are counted from the map's origin and not from the
      // window's corner. Clamping the start to 0 keeps both divisions free of negative values.
      const std::int64_t key = (static_cast<std::int64_t>(x / 4) << 32) ^ static_cast<std::uint32_t>(y / 4);
      if (blocks.insert(key).second) found.push_back({x, y});
    }
  }
  constexpr std::size_t kMax = 48;
  if (found.size() <= kMax) return found;
  std::vector<LightCell> thinned;
  thinned.reserve(kMax);
  // With 100 cells found this takes indices 0, 2, 4, 6 and so on up to 97. The step is above 1
  // here, so no cell is taken twice.
  for (std::size_t i = 0; i < kMax; ++i) thinned.push_back(found[i * found.size() / kMax]);
  return thinned;
}

// At 1.5 seconds the quotient 2.5 floors to frame 2. Time before zero keeps cycling: -0.1 floors
// to -1, and adding 4 gives frame 3. The remainder is taken as a double, since a very large
// quotient would not fit an int; infinite or NaN input gives frame 0.
int WaterAnimation::frameAt(double seconds) noexcept {
  const double frames = std::floor(seconds / 0.6);
  if (!std::isfinite(frames)) return 0;
  const double m = std::fmod(frames, 4.0);
  return static_cast<int>(m < 0 ? m + 4.0 : m);
}

// The gid index keeps pointers into this vector, so it must stay unchanged once built. Entries
// with colour 0 and radius 0, such as the fountains, are animated but give no light.
const std::vector<LandAnimatedTile>& LandTileSets::animatedTiles() {
  static const std::vector<LandAnimatedTile> tiles = {
      {13030, "tileset/vozavuzovo/surface/JackOLanternAnim.png", 0.18, 0x58FF9628u, 2.2},
      {13031, "tileset/vozavuzovo/surface/JackOLanternGrinAnim.png", 0.21, 0x58FF9628u, 2.2},
      {13032, "tileset/vozavuzovo/surface/CandlesAnim.png", 0.16, 0x44FFC46Eu, 1.6},
      {13033, "tileset/vozavuzovo/surface/CauldronAnim.png", 0.24, 0x4C5AE68Cu, 1.8},
      {13034, "tileset/vozavuzovo/surface/StreetLampHeadAnim.png", 0.2, 0x58FFBE50u, 2.8},
      {13035, "tileset/vozavuzovo/surface/LighthouseLampWAnim.png", 0.35, 0x5878FFB4u, 3.5},
      {13036, "tileset/vozavuzovo/surface/LighthouseLampEAnim.png", 0.35, 0x5878FFB4u, 3.5},
      {14210, "tileset/outdoors/factions/ElfLanternAnim.png", 0.22, 0x58FFDC8Cu, 2.8},
      {14247, "tileset/outdoors/factions/GobBrazierAnim.png", 0.16, 0x60FF9628u, 2.8},
      {14222, "tileset/outdoors/factions/GobBonfireAnim.png", 0.14, 0x68FF9628u, 3.6},
      {14243, "tileset/outdoors/factions/GobSpitAnim.png", 0.18, 0x48FF8A28u, 1.8},
      {14232, "tileset/outdoors/factions/ElfWindowAnim.png", 0.4, 0x40FFD282u, 1.8},
      {14233, "tileset/outdoors/factions/GobWindowAnim.png", 0.3, 0x40FF8A28u, 1.6},
      {14206, "tileset/outdoors/factions/ElfFountain00Anim.png", 0.2, 0, 0.0},
      {14207, "tileset/outdoors/factions/ElfFountain10Anim.png", 0.2, 0, 0.0},
      {14208, "tileset/outdoors/factions/ElfFountain01Anim.png", 0.2, 0, 0.0},
      {14209, "tileset/outdoors/factions/ElfFountain11Anim.png", 0.2, 0, 0.0},
  };
  return tiles;
}

const LandAnimatedTile* LandTileSets::animatedTileFor(std::int32_t gid) {
  // Indexed by gid: chunk pictures ask this of every overlay tile they record.
  static const std::vector<const LandAnimatedTile*> byGid = [] {
    std::int32_t top = 0;
    for (const LandAnimatedTile& t : animatedTiles()) top = std::max(top, t.gid);
    // One slot for each gid from 0 to the largest in the table, so a lookup is a bounds check and
    // a read. A much larger gid in the table would grow this vector to match.
    std::vector<const LandAnimatedTile*> v(static_cast<std::size_t>(top) + 1, nullptr);
    for (const LandAnimatedTile& t : animatedTiles()) {
      // The first entry wins if a gid is listed twice.
      if (t.gid >= 0 && v[static_cast<std::size_t>(t.gid)] == nullptr) v[static_cast<std::size_t>(t.gid)] = &t;
    }
    return v;
  }();
  // The sign is tested before the cast, which would turn a negative gid into a huge index.
  if (gid < 0 || static_cast<std::size_t>(gid) >= byGid.size()) return nullptr;
  return byGid[static_cast<std::size_t>(gid)];
}

// Wider than the light test below: the fountains count as decor here although they give no light.
bool WorldTiles::isOverlayDecor(std::int32_t gid) {
  return gid == 6100 || gid == 6103 || gid == 6104 || LandTileSets::animatedTileFor(gid) != nullptr;
}

bool WorldTiles::layersMarkNonPvp(const TileLayers& layers, std::int32_t x, std::int32_t y) {
  for (const char* name : {"ground", "overlay", "items"}) {
    const auto it = layers.find(name);
    // A missing layer is skipped and a cell outside a layer reads as 0, so neither marks the
    // ground.
    if (it != layers.end() && gidAt(&it->second, x, y) == WorldGids::kNonPvpGround) return true;
  }
  return false;
}

// The arguments do not come in order of priority: items 6101 with obstacles 6102 returns 6102.
std::int32_t WorldTiles::doorGidFromLayers(std::int32_t items, std::int32_t obstacles, std::int32_t overlay) noexcept {
  for (const std::int32_t g : {obstacles, overlay, items}) {
    if (WorldGids::isDoorGid(g)) return g;
  }
  return 0;
}

namespace {

bool isOverlayLight(std::int32_t g) {
  if (g == 6100 || g == 6103 || g == 6104) return true;
  const LandAnimatedTile* a = LandTileSets::animatedTileFor(g);
  return a != nullptr && a->lightColor != 0 && a->lightRadius > 0;
}

// Gives 0 for a null matrix or a cell beyond it, so a missing or smaller overlay hides no street
// lamp.
std::int32_t gidIn(const TileMatrix* rows, std::size_t x, std::size_t y) {
  if (rows == nullptr || y >= rows->size() || x >= (*rows)[y].size()) return 0;
  return (*rows)[y][x];
}

}  // namespace

std::vector<OutdoorTiles::LightCell> WorldTiles::overlayLightCells(const TileMatrix* overlay) {
  std::vector<OutdoorTiles::LightCell> cells;
  if (overlay == nullptr) return cells;
  for (std::size_t y = 0; y < overlay->size(); ++y) {
    const TileRow& row = (*overlay)[y];
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (isOverlayLight(row[x])) cells.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
  }
  return cells;
}

bool WorldTiles::isStreetLamp(std::int32_t gid) noexcept {
  // The lamp post and the hanging lantern of the dungeon tile set's town pieces.
  return gid == 219 || gid == 248;
}

std::vector<OutdoorTiles::LightCell> WorldTiles::streetLampLightCells(const TileMatrix* obstacles,
                                                                      const TileMatrix* overlay) {
  std::vector<OutdoorTiles::LightCell> cells;
  if (obstacles == nullptr) return cells;
  for (std::size_t y = 0; y < obstacles->size(); ++y) {
    const TileRow& row = (*obstacles)[y];
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (!isStreetLamp(row[x])) continue;
      // A lamp at (5, 7) is dropped when the overlay has the lit head 13034 at (5, 6). An animated
      // tile without light, such as a fountain, does not drop it.
      if (isOverlayLight(gidIn(overlay, x, y)) || (y > 0 && isOverlayLight(gidIn(overlay, x, y - 1)))) continue;
      cells.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
  }
  return cells;
}

}  // namespace quill::sim
