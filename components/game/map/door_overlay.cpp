/*
 * Keeps the latest gid reported for a door tile and writes it into tile layers on request. Entries
 * go in through remember under a string key, and applyLiveDoorsToMap parses those keys back and
 * sends its writes through writeDoorGidToMap. The map of gids and the queue of keys must hold the
 * same keys, so a change to one is matched in the other.
 */
#include "components/game/map/door_overlay.h"

#include <algorithm>
#include <charconv>

#include "sim/map/floor_authority_map.h"

namespace quill::client {
namespace {

// The row number is checked before that row is asked for its width, so rows may differ in length
// and an absent layer simply counts as outside.
bool inside(const sim::TileMatrix* m, std::int64_t x, std::int64_t y) {
  return m != nullptr && x >= 0 && y >= 0 && static_cast<std::size_t>(y) < m->size() &&
         static_cast<std::size_t>(x) < (*m)[static_cast<std::size_t>(y)].size();
}

// Does no bounds check of its own: call inside for the same layer and tile first.
std::int32_t& cell(sim::TileMatrix& m, std::int64_t x, std::int64_t y) {
  return m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check rejects trailing characters, so "12a" gives nothing instead of 12.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string doorOverlayKey(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return std::to_string(floorId) + "/" + std::to_string(x) + "/" + std::to_string(y);
}

std::optional<sim::FloorTile> parseDoorOverlayKey(std::string_view key) {
  const auto a = key.find('/');
  if (a == std::string_view::npos) return std::nullopt;
  const auto b = key.find('/', a + 1);
  // For "104/12/7" the slashes are at 3 and 6, giving "104", "12" and "7"; a third slash is
  // refused here, an empty part by parseInt.
  if (b == std::string_view::npos || key.find('/', b + 1) != std::string_view::npos) return std::nullopt;
  const auto f = parseInt(key.substr(0, a));
  const auto x = parseInt(key.substr(a + 1, b - a - 1));
  const auto y = parseInt(key.substr(b + 1));
  if (!f || !x || !y) return std::nullopt;
  return sim::FloorTile{*f, *x, *y};
}

void writeDoorGidToMap(DoorLayers& layers, std::int64_t x, std::int64_t y, std::int64_t gid) {
  if (!inside(layers.obstacles, x, y)) return;
  std::int32_t& o = cell(*layers.obstacles, x, y);
  const std::int32_t before = o;
  // Old door gids leave items and overlay before the new state is written, otherwise a closed door
  // would still show its open picture. Other gids there stay.
  for (sim::TileMatrix* m : {layers.items, layers.overlay}) {
    if (inside(m, x, y) && isDoorGid(cell(*m, x, y))) cell(*m, x, y) = 0;
  }
  if (gid == kOpenDoorA || gid == kOpenDoorB) {
    if (inside(layers.overlay, x, y)) cell(*layers.overlay, x, y) = static_cast<std::int32_t>(gid);
    if (before != -1 && before != -2) o = 0;
  } else if (gid == kClosedDoorA || gid == kClosedDoorB) {
    // With 6101 coming in, a cell holding 0, -3 or 6102 becomes 6101, while one holding -1 stays
    // as it was.
    if (before == 0 || before == -3 || before == -4 || isDoorGid(before)) o = static_cast<std::int32_t>(gid);
  }
}

void DoorOverlay::remember(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t gid) {
  if (!isDoorGid(gid)) return;
  std::string key = doorOverlayKey(floorId, x, y);
  const auto [it, inserted] = _gids.insert_or_assign(key, gid);
  // A door toggled again gets its new gid but keeps its place in the queue, so age counts from the
  // first toggle.
  if (!inserted) return;
  _order.push_back(std::move(key));
  if (_order.size() > kMaxEntries) {
    _gids.erase(_order.front());
    _order.pop_front();
  }
}

void DoorOverlay::forgetFloors(const std::vector<std::int64_t>& floorIds) {
  if (floorIds.empty() || _order.empty()) return;
  std::erase_if(_order, [&](const std::string& key) {
    const auto tile = parseDoorOverlayKey(key);
    // Returning false keeps the entry; a match leaves the gid map here and the queue through
    // erase_if.
    if (!tile || std::find(floorIds.begin(), floorIds.end(), tile->floorId) == floorIds.end()) return false;
    _gids.erase(key);
    return true;
  });
}

std::optional<std::int64_t> DoorOverlay::gidAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const auto it = _gids.find(doorOverlayKey(floorId, x, y));
  if (it == _gids.end()) return std::nullopt;
  return it->second;
}

void DoorOverlay::applyLiveDoorsToMap(std::int64_t floorId, DoorLayers& layers,
                                      const std::vector<sim::FloorDoorCell>& authorityDoors) const {
  for (const std::string& key : _order) {
    const auto tile = parseDoorOverlayKey(key);
    // at cannot throw while both containers hold the same keys.
    if (tile && tile->floorId == floorId) writeDoorGidToMap(layers, tile->x, tile->y, _gids.at(key));
  }
  for (const sim::FloorDoorCell& d : authorityDoors) {
    if (!_gids.contains(doorOverlayKey(floorId, d.x, d.y))) writeDoorGidToMap(layers, d.x, d.y, d.gid);
  }
}

}  // namespace quill::client
