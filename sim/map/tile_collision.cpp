/*
 * Turns the gids of a cell's layers into a walkable or blocked answer and bakes that answer into
 * obstacle grids. A table is read by fromJson, which also precomputes one byte of verdicts per low
 * gid, and install makes it the shared one. Both bakes gather a cell with cellAt and ask
 * cellWalkable, so they agree on what blocks and differ only in the values they write.
 * ObstacleLayer then opens and closes single cells of a grid.
 */
#include "sim/map/tile_collision.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dungeon/biome_tiles.h"
#include "dungeon/outdoor_tiles.h"
#include "imports/content_json.h"
#include "sim/items/currency.h"
#include "sim/map/stair_tiles.h"

namespace quill::sim {
namespace {

// A number outside the 32-bit range is refused rather than narrowed, since narrowing could turn it
// into the key of another gid.
std::optional<std::int32_t> gidKey(const std::string& text) {
  const auto v = parseIntText(text);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*v);
}

template <class Map>
std::vector<std::int32_t> sortedKeys(const Map& m) {
  // The hash map's iteration order is unspecified; sorting gives equal tables the same JSON.
  std::vector<std::int32_t> keys;
  keys.reserve(m.size());
  for (const auto& [k, v] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TileCollision& installed() {
  static TileCollision table;
  return table;
}

}  // namespace

TileCollision TileCollision::fromJson(const Json& object) {
  TileCollision t;
  if (const Json* gids = member(object, "gids"); gids != nullptr && gids->is_object()) {
    for (const auto& [key, value] : gids->items()) {
      const auto gid = gidKey(key);
      if (!gid || !value.is_string()) continue;
      const auto& word = value.get_ref<const std::string&>();
      if (word == "collide") t._gids.insert_or_assign(*gid, TileCollisionKind::collide);
      if (word == "walk") t._gids.insert_or_assign(*gid, TileCollisionKind::walk);
    }
  }
  if (const Json* draw = member(object, "draw"); draw != nullptr && draw->is_object()) {
    for (const auto& [key, value] : draw->items()) {
      const auto gid = gidKey(key);
      if (!gid || !value.is_string()) continue;
      const auto& word = value.get_ref<const std::string&>();
      if (word == "front") t._draw.insert_or_assign(*gid, TileDrawOrder::front);
      if (word == "behind") t._draw.insert_or_assign(*gid, TileDrawOrder::behind);
    }
  }
  // Must follow the reading of "gids", because the verdicts copy the answers those entries give.
  t.buildVerdicts();
  return t;
}

namespace {

// Bits of one verdict byte, which can combine. A gid marked "collide" that is neither procedural
// walk nor currency gets 1 + 4 = 5; if it is procedural walk, it gets 2 + 4 = 6.
constexpr std::uint8_t kDefaultCollide = 1;
constexpr std::uint8_t kObstacleWalks = 2;
constexpr std::uint8_t kOverlayCollides = 4;
constexpr std::uint8_t kCurrency = 8;

}  // namespace

void TileCollision::buildVerdicts() {
  // Answered by the rules while the verdicts are built.
  _verdicts.clear();
  // Filled apart from `_verdicts`, because the helpers called in the loop read that vector as soon
  // as it has a size and would take its zeros for answers.
  std::vector<std::uint8_t> verdicts(static_cast<std::size_t>(kVerdictGids), 0);
  for (std::int32_t gid = 0; gid < kVerdictGids; ++gid) {
    std::uint8_t v = 0;
    if (gidIsDefaultCollide(gid)) v |= kDefaultCollide;
    if (obstacleGidWalks(gid)) v |= kObstacleWalks;
    if (overlayGidCollides(gid)) v |= kOverlayCollides;
    if (isCurrencyClassId(gid)) v |= kCurrency;
    verdicts[static_cast<std::size_t>(gid)] = v;
  }
  _verdicts = std::move(verdicts);
}

// Gids outside the verdict range, negative ones included, and tables that never built verdicts
// fall through to the rules, with the same result.
bool TileCollision::obstacleGidWalks(std::int32_t gid) const {
  if (gid >= 0 && gid < static_cast<std::int32_t>(_verdicts.size())) {
    return (_verdicts[static_cast<std::size_t>(gid)] & kObstacleWalks) != 0;
  }
  return kindForGid(gid) == TileCollisionKind::walk || isProceduralWalkGid(gid);
}

// On the overlay only an explicit "collide" mark blocks; the built-in fence, water and lava rules
// are not asked.
bool TileCollision::overlayGidCollides(std::int32_t gid) const {
  if (gid >= 0 && gid < static_cast<std::int32_t>(_verdicts.size())) {
    return (_verdicts[static_cast<std::size_t>(gid)] & kOverlayCollides) != 0;
  }
  return kindForGid(gid) == TileCollisionKind::collide;
}

bool TileCollision::defaultCollideCached(std::int32_t gid) const {
  if (gid >= 0 && gid < static_cast<std::int32_t>(_verdicts.size())) {
    return (_verdicts[static_cast<std::size_t>(gid)] & kDefaultCollide) != 0;
  }
  return gidIsDefaultCollide(gid);
}

Json TileCollision::toJson() const {
  Json out = Json::object();
  Json gids = Json::object();
  for (const std::int32_t g : sortedKeys(_gids)) {
    gids[std::to_string(g)] = _gids.at(g) == TileCollisionKind::collide ? "collide" : "walk";
  }
  out["gids"] = std::move(gids);
  if (!_draw.empty()) {
    Json draw = Json::object();
    for (const std::int32_t g : sortedKeys(_draw)) {
      draw[std::to_string(g)] = _draw.at(g) == TileDrawOrder::front ? "front" : "behind";
    }
    out["draw"] = std::move(draw);
  }
  return out;
}

const TileCollision& TileCollision::instance() {
  return installed();
}

void TileCollision::install(TileCollision table) {
  // Assigns into the one static object, so references from instance() stay valid and show the new
  // table. It must not run while another thread reads the table.
  installed() = std::move(table);
}

std::optional<TileCollisionKind> TileCollision::kindForGid(std::int32_t gid) const {
  const auto it = _gids.find(gid);
  return it == _gids.end() ? std::nullopt : std::optional<TileCollisionKind>(it->second);
}

std::optional<TileDrawOrder> TileCollision::drawForGid(std::int32_t gid) const {
  const auto it = _draw.find(gid);
  return it == _draw.end() ? std::nullopt : std::optional<TileDrawOrder>(it->second);
}

// The order sets the precedence: a "walk" mark beats every blocking rule, a procedural walk gid
// beats even a "collide" mark, and the built-in blockers come last. Gid 0 is an empty layer and
// never collides.
bool TileCollision::gidIsDefaultCollide(std::int32_t gid) const {
  if (gid == 0) return false;
  const auto kind = kindForGid(gid);
  if (kind == TileCollisionKind::walk) return false;
  if (isProceduralWalkGid(gid)) return false;
  if (kind == TileCollisionKind::collide) return true;
  if (isProceduralBlockingDecorGid(gid) || OutdoorTiles::isFenceGid(gid) || OutdoorTiles::isWaterGid(gid)) {
    return true;
  }
  return OutdoorTiles::isLavaWallGid(gid);
}

bool TileCollision::cellWalkable(const CellGids& c) const {
  if (c.obstacle == -1 || c.obstacle == -2) return false;
  // Stands before the obstacle shortcut below, so a chest blocks even where the obstacle gid is
  // walkable.
  if (c.items == WorldGids::kStashChest || c.overlay == WorldGids::kStashChest) return false;
  // A walkable obstacle opens the cell at once, whatever lies in the other layers: over water the
  // cell is still walkable.
  if (c.obstacle != 0 && obstacleGidWalks(c.obstacle)) return true;
  // A coin pile lying on the map is loot, not furniture.
  const bool coins = c.items >= 0 && c.items < static_cast<std::int32_t>(_verdicts.size())
                         ? (_verdicts[static_cast<std::size_t>(c.items)] & kCurrency) != 0
                         : isCurrencyClassId(c.items);
  const std::int32_t items = coins ? 0 : c.items;
  for (const std::int32_t g : {c.obstacle, c.ground, items, c.water}) {
    if (g != 0 && defaultCollideCached(g)) return false;
  }
  if (c.overlay != 0 && overlayGidCollides(c.overlay)) return false;
  // An obstacle that no rule names still blocks.
  if (c.obstacle != 0) return false;
  // Without ground the cell is void, and only a stair item makes it walkable.
  if (c.ground > 0) return true;
  return isStairItemGid(c.items);
}

CellGids TileCollision::cellAt(const CollisionLayers& l, std::size_t x, std::size_t y) const {
  const auto ix = static_cast<std::int64_t>(x);
  const auto iy = static_cast<std::int64_t>(y);
  // Filled by position, so the order must match the fields of CellGids.
  return CellGids{gidAt(l.ground, ix, iy), gidAt(l.items, ix, iy), gidAt(l.obstacles, ix, iy), gidAt(l.overlay, ix, iy),
                  gidAt(l.water, ix, iy)};
}

// Walkable cells become 0, which also erases a walkable obstacle's gid. A blocked cell keeps its
// obstacle gid, or gets -3 for blocking decor; with no obstacle it gets -3 over ground or stairs
// and 1 over void. Without an obstacle layer the result is empty, whatever the other layers hold.
TileMatrix TileCollision::applyOverridesToObstacleMatrix(const CollisionLayers& layers) const {
  TileMatrix out = layers.obstacles != nullptr ? *layers.obstacles : TileMatrix{};
  if (out.empty()) return out;
  const std::size_t cols = out[0].size();
  for (std::size_t y = 0; y < out.size(); ++y) {
    // The first row sets the width: shorter rows are padded with 0 and longer ones cut.
    out[y].resize(cols, 0);
    for (std::size_t x = 0; x < cols; ++x) {
      const std::int32_t o = out[y][x];
      if (o == -1 || o == -2) continue;
      const CellGids c = cellAt(layers, x, y);
      if (cellWalkable(c)) {
        out[y][x] = 0;
      } else if (o != 0) {
        out[y][x] = isProceduralBlockingDecorGid(o) ? -3 : o;
      } else {
        out[y][x] = (c.ground > 0 || isStairItemGid(c.items)) ? -3 : 1;
      }
    }
  }
  return out;
}

// Unlike the simulation's bake, this leaves every nonzero cell as it is, keeps row lengths, and
// marks blocked void with -4 instead of 1.
void TileCollision::bakeClientObstacles(TileMatrix& obstacles, const CollisionLayers& layers) const {
  if (obstacles.empty()) return;
  const std::size_t cols = obstacles[0].size();
  // Only empty cells change, so each cell's own obstacle gid reads 0.
  CollisionLayers l = layers;
  l.obstacles = nullptr;
  for (std::size_t y = 0; y < obstacles.size(); ++y) {
    for (std::size_t x = 0; x < cols && x < obstacles[y].size(); ++x) {
      if (obstacles[y][x] != 0) continue;
      const CellGids c = cellAt(l, x, y);
      if (!cellWalkable(c)) obstacles[y][x] = (c.ground > 0 || isStairItemGid(c.items)) ? -3 : -4;
    }
  }
}

// Opening drops the cell's old value and closing writes a plain 1, so the two do not restore each
// other: a -3 cell opened and closed again ends as 1 and now stops projectiles. Closing an already
// blocked cell keeps its value. The row's own length is checked too, since width() measures only
// the first row.
void ObstacleLayer::setWalkable(std::int64_t x, std::int64_t y, bool walkable) noexcept {
  if (!inBounds(x, y) || static_cast<std::size_t>(x) >= _cells[static_cast<std::size_t>(y)].size()) return;
  std::int32_t& cell = _cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  if (cell == -1 || cell == -2 || cell == -5) return;
  if (walkable) {
    if (cell != 0) cell = 0;
  } else if (cell == 0) {
    cell = 1;
  }
}


}  // namespace quill::sim
