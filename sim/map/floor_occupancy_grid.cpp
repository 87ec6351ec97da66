/*
 * Keeps two views of the same claims in step: _positions leads from a body to its tile, and each
 * floor's FloorClaims leads from a tile back to the body, through a pointer at the key in
 * _positions. A claim is taken by tryMoveOccupant, which yields to another holder, or by
 * displacingClaim, which evicts it; on success both end in applyKind, which sets the marks. A
 * key's address holds only while its entry lives, so a tile's pointer must be cleared or
 * overwritten whenever that entry goes.
 */
#include "sim/map/floor_occupancy_grid.h"

#include <algorithm>

namespace quill::sim {
namespace {

// A floor's array grows by this margin around a claim outside it, so bodies
// spreading over a map re-lay it a few times, not at every step outward.
constexpr std::int64_t kBoxMargin = 32;
// The largest array a floor keeps (a 724-tile square); claims past it, or
// this far from the origin, are hashed instead.
constexpr std::int64_t kMaxBoxCells = std::int64_t{1} << 19;
constexpr std::int64_t kMaxBoxCoordinate = std::int64_t{1} << 30;

}  // namespace

// Re-lays the array over the old box joined with a margin around the tile, or returns false with
// nothing changed. On an empty floor a claim at (100, 50) gives x 68 to 132 and y 18 to 82, which
// is 65 by 65 cells.
bool FloorOccupancyGrid::FloorClaims::growToInclude(std::int64_t x, std::int64_t y) {
  if (x < -kMaxBoxCoordinate || x > kMaxBoxCoordinate || y < -kMaxBoxCoordinate || y > kMaxBoxCoordinate) {
    return false;
  }
  const bool empty = width == 0;
  const std::int64_t nx0 = std::min(empty ? x : x0, x - kBoxMargin);
  const std::int64_t ny0 = std::min(empty ? y : y0, y - kBoxMargin);
  const std::int64_t nx1 = std::max(empty ? x : x0 + width - 1, x + kBoxMargin);
  const std::int64_t ny1 = std::max(empty ? y : y0 + height - 1, y + kBoxMargin);
  const std::int64_t nw = nx1 - nx0 + 1, nh = ny1 - ny0 + 1;
  // A box 1,000 tiles wide may be at most 524 high.
  if (nw > kMaxBoxCells || nh > kMaxBoxCells / nw) return false;
  std::vector<const std::string*> next(static_cast<std::size_t>(nw * nh), nullptr);
  for (std::int64_t r = 0; r < height; ++r) {
    std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(r * width), width,
                next.begin() + static_cast<std::ptrdiff_t>((r + y0 - ny0) * nw + (x0 - nx0)));
  }
  cells = std::move(next);
  x0 = nx0;
  y0 = ny0;
  width = nw;
  height = nh;
  // Hashed claims the box now covers move into it, so a tile has one home.
  for (auto it = far.begin(); it != far.end();) {
    // inBox tests against the new box here, so the origin and size must be set before this loop.
    // count stays as it is, since a claim only changes its place.
    if (inBox(it->first.x, it->first.y)) {
      cells[static_cast<std::size_t>((it->first.y - y0) * width + (it->first.x - x0))] = it->second;
      it = far.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

// count rises only for a tile that was free, so overwriting a former holder keeps it right. A
// hashed tile that growth now covers has been moved into the array by then and is not counted
// twice.
void FloorOccupancyGrid::FloorClaims::put(std::int64_t x, std::int64_t y, const std::string* id) {
  if (inBox(x, y) || growToInclude(x, y)) {
    const std::string*& cell = cells[static_cast<std::size_t>((y - y0) * width + (x - x0))];
    if (cell == nullptr) ++count;
    cell = id;
    return;
  }
  const auto [it, fresh] = far.insert_or_assign(TileXY{x, y}, id);
  if (fresh) ++count;
}

void FloorOccupancyGrid::FloorClaims::erase(std::int64_t x, std::int64_t y) {
  if (inBox(x, y)) {
    const std::string*& cell = cells[static_cast<std::size_t>((y - y0) * width + (x - x0))];
    if (cell != nullptr) --count;
    cell = nullptr;
    return;
  }
  // The hashed erase returns 1 or 0, so letting go of a free tile leaves count alone.
  count -= far.erase(TileXY{x, y});
}

// Remembers only a floor that was found, since a missing one may be created by a later claim. The
// pointer stays good while other floors are added, because an unordered_map does not move its
// elements.
const FloorOccupancyGrid::FloorClaims* FloorOccupancyGrid::findFloor(std::int64_t floorId) const {
  const auto it = _tiles.find(floorId);
  if (it == _tiles.end()) return nullptr;
  _last.id = floorId;
  _last.claims = &it->second;
  return _last.claims;
}

// Floors leave _tiles only through here: _last has to be dropped with its floor, or occupantAt
// would read a freed record.
void FloorOccupancyGrid::eraseFloor(std::unordered_map<std::int64_t, FloorClaims>::iterator it) {
  if (_last.claims == &it->second) _last.claims = nullptr;
  _tiles.erase(it);
}

// Does not free an older tile of the same body, so callers release that first or know there is
// none. The tile gets the address of the key inside _positions, not of the argument, which may be
// gone after the call.
void FloorOccupancyGrid::hold(std::int64_t floorId, const std::string& occupantId, std::int64_t x, std::int64_t y) {
  const auto pos = _positions.insert_or_assign(occupantId, FloorTile{floorId, x, y}).first;
  _tiles[floorId].put(x, y, &pos->first);
}

// The result points into the position table, so it is good only until the body's claim is released
// or displaced.
const FloorTile* FloorOccupancyGrid::positionOf(std::string_view occupantId) const {
  const auto it = _positions.find(occupantId);
  return it == _positions.end() ? nullptr : &it->second;
}

bool FloorOccupancyGrid::isMonster(std::string_view occupantId) const {
  return _monsters.contains(occupantId);
}

// Keeps the two marks exclusive: monster wins when both flags are set, and with neither the body
// loses both.
void FloorOccupancyGrid::applyKind(const std::string& occupantId, bool monster, bool npc) {
  if (monster) {
    _monsters.insert(occupantId);
    if (!_npcs.empty()) _npcs.erase(occupantId);
  } else if (npc) {
    _npcs.insert(occupantId);
    _monsters.erase(occupantId);
  } else {
    _monsters.erase(occupantId);
    _npcs.erase(occupantId);
  }
}

bool FloorOccupancyGrid::tryMoveOccupant(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                         std::int64_t y, OccupantFlags flags) {
  // A body's own tile does not block it: a move to where it stands succeeds and only refreshes its
  // marks. A refused move changes no claim and no mark.
  if (const std::string* holder = occupantAt(floorId, x, y); holder != nullptr && *holder != occupantId) {
    return false;
  }
  const FloorTile target{floorId, x, y};
  const auto pos = _positions.find(occupantId);
  if (pos == _positions.end()) {
    hold(floorId, occupantId, x, y);
  } else if (!(pos->second == target)) {
    // A step of a body that holds a claim: its entry stays and only the
    // tile changes, the new one taken before the old one is let go so a
    // floor's array outlives the step of its only body. The end is that of
    // a release and a fresh claim; the marks follow through applyKind.
    const FloorTile from = pos->second;
    pos->second = target;
    _tiles[floorId].put(x, y, &pos->first);
    // Looked up only now, as the insertion above can rehash _tiles and invalidate an earlier
    // iterator.
    if (const auto f = _tiles.find(from.floorId); f != _tiles.end()) {
      if (const std::string* holder = f->second.holder(from.x, from.y); holder == &pos->first) {
        f->second.erase(from.x, from.y);
        if (f->second.count == 0) eraseFloor(f);
      }
    }
  }
  applyKind(occupantId, flags.monster, flags.npc);
  return true;
}

void FloorOccupancyGrid::displacingClaim(std::int64_t floorId, bool monster, const std::string& occupantId,
                                         std::int64_t x, std::int64_t y, bool npc) {
  // Releasing first frees the body's old tile, so a holder found next is some other body.
  release(occupantId);
  if (const std::string* held = occupantAt(floorId, x, y)) {
    // A copy: the entry it names may go below.
    const std::string previous = *held;
    if (const auto pos = _positions.find(previous);
        pos != _positions.end() && pos->second == FloorTile{floorId, x, y}) {
      // The tile points at the key erased here until hold overwrites it, so nothing may read the
      // holder's id in between.
      _positions.erase(pos);
    }
    _monsters.erase(previous);
    _npcs.erase(previous);
  }
  // Overwrites the former holder's entry on the tile.
  hold(floorId, occupantId, x, y);
  applyKind(occupantId, monster, npc);
}

void FloorOccupancyGrid::claimForSpawn(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                       std::int64_t y, bool npc) {
  displacingClaim(floorId, false, occupantId, x, y, npc);
}

// Both flags are false, so a body marked as a monster or NPC loses that mark when it teleports.
void FloorOccupancyGrid::claimForTeleport(std::int64_t floorId, const std::string& occupantId, std::int64_t x,
                                          std::int64_t y) {
  displacingClaim(floorId, false, occupantId, x, y, false);
}

void FloorOccupancyGrid::reconcileAuthoritativeOccupancy(std::int64_t floorId, const std::string& occupantId,
                                                         std::int64_t x, std::int64_t y, bool monster) {
  displacingClaim(floorId, monster, occupantId, x, y, false);
}

bool FloorOccupancyGrid::release(const std::string& occupantId) {
  const auto pos = _positions.find(occupantId);
  if (pos == _positions.end()) {
    _monsters.erase(occupantId);
    _npcs.erase(occupantId);
    return false;
  }
  const FloorTile at = pos->second;
  if (const auto f = _tiles.find(at.floorId); f != _tiles.end()) {
    if (const std::string* holder = f->second.holder(at.x, at.y); holder != nullptr && *holder == occupantId) {
      f->second.erase(at.x, at.y);
      if (f->second.count == 0) eraseFloor(f);
    }
  }
  _positions.erase(pos);
  _monsters.erase(occupantId);
  _npcs.erase(occupantId);
  return true;
}

void FloorOccupancyGrid::clearFloor(std::int64_t floorId) {
  // Copies of the ids, since release erases the key a tile points at and still reads its argument
  // afterwards. An id gathered twice, from its tile and from its position, does no harm: the
  // second release finds nothing.
  std::vector<std::string> leaving;
  if (const auto f = _tiles.find(floorId); f != _tiles.end()) {
    for (const std::string* id : f->second.cells) {
      if (id != nullptr) leaving.push_back(*id);
    }
    for (const auto& [tile, id] : f->second.far) leaving.push_back(*id);
  }
  for (const auto& [id, pos] : _positions) {
    if (pos.floorId == floorId) leaving.push_back(id);
  }
  for (const std::string& id : leaving) release(id);
  if (const auto f = _tiles.find(floorId); f != _tiles.end()) eraseFloor(f);
}

// Entity 7 claims as "monster:7", whatever held the tile. Marked monsters absent from the list are
// then released, so an empty list clears them all; of two listed on one tile the later keeps it.
void FloorOccupancyGrid::replaceMonsters(const std::vector<MonsterTileClaim>& monsters) {
  std::unordered_set<std::string> noted;
  for (const MonsterTileClaim& m : monsters) {
    std::string id = "monster:" + std::to_string(m.entityId);
    displacingClaim(m.floorId, true, id, m.tileX, m.tileY, false);
    noted.insert(std::move(id));
  }
  // A copy, because release erases from _monsters during the loop.
  const std::vector<std::string> current(_monsters.begin(), _monsters.end());
  for (const std::string& id : current) {
    if (!noted.contains(id)) release(id);
  }
}

}  // namespace quill::sim
