/*
 * Translates floor ids into a land and an offset, hands out id blocks for instances, and measures
 * distances in tiles. Lands::locate is the single decoder: landOf, offsetOf, altitudeOf and
 * labelFor all go through it and return nothing when it does. Instance ids come from
 * allocateFloorIds, which nextExclusiveFloorIds calls block by block until it finds one that is
 * free.
 */
#include "sim/map/floor_ids.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace quill::sim {

const std::vector<Land>& Lands::all() {
  // Each land's position must equal its index, because byIndex uses the index as a subscript. The
  // list is built once and never changed, so pointers to its entries stay valid while the program
  // runs.
  static const std::vector<Land> lands = {{"mainland", "Quill Watch", 0},
                                          {"kemet", "Kemet", 1},
                                          {"niflheim", "Niflheim", 2},
                                          {"vozavuzovo", "Vozavuzovo", 3}};
  return lands;
}

const Land* Lands::byIndex(std::int64_t index) {
  const auto& lands = all();
  return index >= 0 && static_cast<std::size_t>(index) < lands.size() ? &lands[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

const Land* Lands::byId(std::string_view id) {
  for (const Land& land : all()) {
    if (land.id == id) return &land;
  }
  return nullptr;
}

std::int64_t Lands::floorIdFor(const Land& land) {
  if (land.index < 0 || land.index > 8) throw std::out_of_range("land.index: must be 0..8");
  return (static_cast<std::int64_t>(land.index) + 1) * 100;
}

// 203 gives Kemet +3 and -105 gives Kemet -5, while -5 is mainland -5. Ids 0..99, 111 (offset 11)
// and -100 (offset 0 below ground) name no floor. Instance ids, from -1000 down, give an index of
// at least 10 and so never resolve to a land.
std::optional<LocatedFloor> Lands::locate(std::int64_t f) {
  std::int64_t index = 0;
  std::int64_t offset = 0;
  if (f >= 100) {
    offset = f % 100;
    if (offset > 10) return std::nullopt;
    index = f / 100 - 1;
  } else if (f >= 0) {
    return std::nullopt;
  } else {
    if (f < -1'000'000) return std::nullopt;  // far below any land; also keeps -f defined
    const std::int64_t n = -f;
    index = n / 100;
    const std::int64_t k = n % 100;
    if (k < 1 || k > 10) return std::nullopt;
    offset = -k;
  }
  if (index > 8) return std::nullopt;
  // The bound of 8 is wider than the table, so an id such as 500 (index 4) passes it and is turned
  // away here.
  const Land* land = byIndex(index);
  if (land == nullptr) return std::nullopt;
  return LocatedFloor{land, static_cast<std::int32_t>(offset)};
}

const Land* Lands::landOf(std::int64_t floorId) {
  const auto located = locate(floorId);
  return located ? located->land : nullptr;
}

std::optional<std::int32_t> Lands::offsetOf(std::int64_t floorId) {
  const auto located = locate(floorId);
  return located ? std::optional<std::int32_t>(located->offset) : std::nullopt;
}

std::optional<std::int64_t> Lands::altitudeOf(std::int64_t floorId) {
  const auto located = locate(floorId);
  if (!located) return std::nullopt;
  // Ids below ground run the wrong way for sorting: -105 becomes 195, just under Kemet's surface
  // at 200, while 203 stays 203.
  return static_cast<std::int64_t>(located->land->index) * 100 + 100 + located->offset;
}

std::optional<std::string> Lands::labelFor(std::int64_t floorId) {
  const auto located = locate(floorId);
  if (!located) return std::nullopt;
  return labelForOffset(*located->land, located->offset);
}

std::string Lands::labelForOffset(const Land& land, std::int32_t offset) {
  return land.name + " " + offsetLabel(offset);
}

std::string Lands::offsetLabel(std::int32_t offset) {
  std::string text = std::to_string(offset);
  if (offset >= 1) text.insert(text.begin(), '+');
  return text;
}

bool InstanceMiniShard::ownsFloor(std::int64_t floorId) const noexcept {
  return std::find(floorIds.begin(), floorIds.end(), floorId) != floorIds.end();
}

std::string InstanceMiniShard::idFor(std::string_view classId, std::int64_t seed) {
  std::string id = "inst_";
  id.append(classId).append("_").append(std::to_string(seed));
  return id;
}

std::vector<std::int64_t> InstanceMiniShard::allocateFloorIds(std::int64_t levelCount, std::int64_t seq) {
  if (seq < 0) throw std::invalid_argument("seq: must be >= 0");
  if (levelCount < 1 || levelCount > kInstanceFloorBlock) throw std::invalid_argument("levelCount: must be 1..16");
  // Beyond this the ids would leave the 64-bit range; no world opens that many.
  if (seq > (INT64_MAX / kInstanceFloorBlock) - 1000) throw std::invalid_argument("seq: too large");
  std::vector<std::int64_t> ids;
  ids.reserve(static_cast<std::size_t>(levelCount));
  // seq 2 with three levels gives -1032, -1033 and -1034. Blocks cannot overlap because levelCount
  // never exceeds the block size.
  for (std::int64_t i = 0; i < levelCount; ++i) ids.push_back(kFirstInstanceFloorId - kInstanceFloorBlock * seq - i);
  return ids;
}

std::vector<std::int64_t> InstanceMiniShard::nextExclusiveFloorIds(std::int64_t levelCount,
                                                                   const std::vector<std::int64_t>& inUse) {
  const std::unordered_set<std::int64_t> used(inUse.begin(), inUse.end());
  // The loop ends because each id in use can rule out at most one block. Only the requested ids
  // are compared: with -1005 in use, two levels still get -1000 and -1001. A bad levelCount throws
  // on the first pass.
  for (std::int64_t seq = 0;; ++seq) {
    auto ids = allocateFloorIds(levelCount, seq);
    if (std::none_of(ids.begin(), ids.end(), [&](std::int64_t id) { return used.contains(id); })) return ids;
  }
}

std::string FloorRuntimeKey::toString() const {
  std::string text = "FloorRuntimeKey(";
  text.append(std::to_string(floorId)).append(", ").append(mapPath).append(")");
  return text;
}

// Must depend on nothing that operator== ignores, since equal keys have to hash alike.
std::size_t FloorRuntimeKeyHash::operator()(const FloorRuntimeKey& key) const noexcept {
  const std::size_t a = std::hash<std::int64_t>{}(key.floorId);
  const std::size_t b = std::hash<std::string>{}(key.mapPath);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// A diagonal step counts as one, so (0, 0) to (3, 5) is 5 tiles.
std::int64_t tileChebyshev(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) noexcept {
  const std::int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const std::int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  return std::max(dx, dy);
}

double chebyshevTiles(double x1, double y1, double x2, double y2) noexcept {
  return std::max(std::abs(x2 - x1) / kTilePixels, std::abs(y2 - y1) / kTilePixels);
}

bool CityOutdoors::isNearHolyForge(std::int64_t x, std::int64_t y) noexcept {
  // Clamping picks the forge tile closest to the position, or the position itself when it is on
  // the forge. Near therefore means x 87..94 and y 92..99. No floor id is tested, so the caller
  // must know that the tile is on the city floor.
  const std::int64_t cx = std::clamp(x, kForgeMinX, kForgeMaxX);
  const std::int64_t cy = std::clamp(y, kForgeMinY, kForgeMaxY);
  return tileChebyshev(x, y, cx, cy) <= 3;
}

}  // namespace quill::sim
