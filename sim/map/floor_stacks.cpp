/*
 * Orders floors into stacks and decides what shows through from the floors below. Stacks run from
 * the highest floor to the lowest, so "below" means later in the list. In the drawing functions
 * index 0 is the viewed floor and the lower floors count from 1. The see-through functions work on
 * lists handed in by the caller, while the world map stack is found by walking a graph of floor
 * links.
 */
#include "sim/map/floor_stacks.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "sim/map/floor_ids.h"

namespace quill::sim {
namespace {

bool contains(const std::vector<std::int64_t>& v, std::int64_t id) {
  return std::find(v.begin(), v.end(), id) != v.end();
}

bool isSeeThroughGid(std::int32_t g) {
  switch (g) {
    case 2:
    case 3:
    case 228:
    case 230:
    case 257:
    case 258:
    case 323:
    case 324:
      return true;
    default:
      return false;
  }
}

bool isHoleGround(std::int32_t g) {
  return g < 1 || g == 6920 || g == 6921 || g == 6922;
}

}  // namespace

// The sort key of a floor. Where Lands gives no altitude, an id under the base is raised by it:
// with base 7, floor 3 counts as 10 and floor -1 as 6, while 7 and above stand for themselves.
std::int64_t FloorStacks::persistentFloorAltitude(std::int64_t floorId, std::int64_t baseFloorId) {
  if (floorId <= -1000) return floorId;
  if (const auto altitude = Lands::altitudeOf(floorId)) return *altitude;
  if (floorId < baseFloorId) return floorId + baseFloorId;
  return floorId;
}

std::vector<std::int64_t> FloorStacks::sortPersistentStackDescending(std::vector<std::int64_t> ids,
                                                                     std::int64_t baseFloorId) {
  // Stable, so floors of equal altitude keep the order they came in.
  std::stable_sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
    return persistentFloorAltitude(a, baseFloorId) > persistentFloorAltitude(b, baseFloorId);
  });
  return ids;
}

std::vector<std::int64_t> FloorStacks::persistentStackIdsFromRegistry(const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> kept;
  for (std::int64_t id : ids) {
    // Keeps -999 and drops -1000, the same border at which persistentFloorAltitude returns an id
    // unchanged.
    if (id >= -999) kept.push_back(id);
  }
  return sortPersistentStackDescending(std::move(kept), kCityFloorId);
}

std::vector<std::int64_t> FloorStacks::persistentStackForLandOf(std::int64_t floorId,
                                                                const std::vector<std::int64_t>& stack) {
  const Land* land = Lands::landOf(floorId);
  // A floor of no land gets the whole stack; otherwise the land's floors keep their order from the
  // stack.
  if (land == nullptr) return stack;
  std::vector<std::int64_t> out;
  for (std::int64_t id : stack) {
    if (const Land* other = Lands::landOf(id); other != nullptr && *other == *land) out.push_back(id);
  }
  return out;
}

std::vector<std::int64_t> FloorStacks::seeThroughStackIds(std::int64_t floorId,
                                                          const std::vector<std::int64_t>& instanceFloorIds,
                                                          const std::vector<std::int64_t>& persistentStack) {
  // An instance's own list comes first and is used in the order given, without sorting.
  if (contains(instanceFloorIds, floorId)) return instanceFloorIds;
  return persistentStackForLandOf(floorId, persistentStack);
}

// Relies on the highest-first order: in {12, 11, 10} the floors below 11 are {10}. The lowest
// floor, or one not in the stack, gives an empty list.
std::vector<std::int64_t> FloorStacks::floorIdsBelow(std::int64_t floorId, const std::vector<std::int64_t>& stack) {
  const auto it = std::find(stack.begin(), stack.end(), floorId);
  if (it == stack.end()) return {};
  return std::vector<std::int64_t>(it + 1, stack.end());
}

std::vector<std::int64_t> FloorStacks::seeThroughLowerFloorIds(std::int64_t floorId,
                                                               const std::vector<std::int64_t>& instanceFloorIds,
                                                               const std::vector<std::int64_t>& persistentStack) {
  std::vector<std::int64_t> below =
      floorIdsBelow(floorId, seeThroughStackIds(floorId, instanceFloorIds, persistentStack));
  // Cuts from the far end, so the floors nearest below are the ones kept.
  if (below.size() > kMaxLowerFloorsShown) below.resize(kMaxLowerFloorsShown);
  return below;
}

bool FloorStacks::isSeeThroughObstacle(std::int32_t gid) noexcept {
  return gid < 1 || isSeeThroughGid(gid);
}

// Returns the indices to draw, deepest first and the viewed floor last. With a = 0, ground {0, 5,
// 9}, lowerCount 2 and no obstacles, the hole at index 0 leads to index 1, whose ground 5 stops
// the walk: the order is {1, 0}.
std::vector<std::int64_t> FloorStacks::floorCompositeOrder(std::int32_t a, const std::vector<std::int32_t>& ground,
                                                           std::size_t lowerCount,
                                                           const std::vector<std::int32_t>& obstacles) {
  if (!isSeeThroughObstacle(a)) return {0};
  std::size_t i = 0;
  // The size test comes first because size() - 1 would wrap round on an empty list. The last
  // ground entry is never looked through, as nothing lies under it.
  while (ground.size() > 0 && i < ground.size() - 1 && i < lowerCount) {
    const bool hole = isHoleGround(ground[i]);
    // At index 0 an a of exactly 0 does not open the floor by itself; the ground must be a hole.
    // Lower floors read obstacles at their own index, and a missing entry counts as closed.
    const bool through =
        i == 0 ? (a < 0 || isSeeThroughGid(a)) : (i < obstacles.size() && isSeeThroughGid(obstacles[i]));
    if (!hole && !through) break;
    ++i;
  }
  std::vector<std::int64_t> order;
  for (std::size_t k = i + 1; k-- > 0;) order.push_back(static_cast<std::int64_t>(k));
  return order;
}

bool FloorStacks::isLowerFloorGhostFloor(const std::vector<std::int64_t>& lower, std::int64_t floorId,
                                         std::int64_t viewed) {
  return floorId != viewed && contains(lower, floorId);
}

// An effect on the viewed floor shows regardless of revealed, one on a listed lower floor only
// when revealed, and one elsewhere not at all.
bool FloorStacks::shouldSpawnGhostTransientFx(std::int64_t fxFloor, const std::vector<std::int64_t>& lower,
                                              bool revealed, std::int64_t viewed) {
  if (fxFloor == viewed) return true;
  if (isLowerFloorGhostFloor(lower, fxFloor, viewed)) return revealed;
  return false;
}

std::optional<std::size_t> FloorStacks::ghostFloorStackIndex(const std::vector<std::int64_t>& lower,
                                                             std::int64_t floorId) {
  const auto it = std::find(lower.begin(), lower.end(), floorId);
  if (it == lower.end()) return std::nullopt;
  // One is added because 0 is the viewed floor in floorCompositeOrder.
  return static_cast<std::size_t>(it - lower.begin()) + 1;
}

bool FloorStacks::seeThroughTilesOverlapRect(const std::set<std::pair<std::int32_t, std::int32_t>>& tiles, double left,
                                             double top, double right, double bottom) {
  // Written as negated comparisons so that a NaN edge is refused too.
  if (tiles.empty() || !(left < right) || !(top < bottom)) return false;
  const auto c0 = static_cast<std::int32_t>(std::floor(left / 16.0));
  // The right and bottom edges are exclusive: a rectangle from 0 to 16 touches column 0 only.
  // floor keeps negative positions right, putting -1 in column -1 instead of 0.
  const auto c1 = static_cast<std::int32_t>(std::floor((right - 0.000001) / 16.0));
  const auto r0 = static_cast<std::int32_t>(std::floor(top / 16.0));
  const auto r1 = static_cast<std::int32_t>(std::floor((bottom - 0.000001) / 16.0));
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      if (tiles.contains({c, r})) return true;
    }
  }
  return false;
}

WorldMapStairKind FloorStacks::worldMapStairKind(std::string_view kind, std::string_view dir) noexcept {
  if (kind == "teleport") return WorldMapStairKind::teleport;
  // Any direction other than "up", an empty one included, counts as down.
  return dir == "up" ? WorldMapStairKind::up : WorldMapStairKind::down;
}

std::vector<std::int64_t> FloorStacks::worldMapFloorStack(
    std::int64_t floorId, const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>& graph) {
  const Land* land = Lands::landOf(floorId);
  // A floor of no land stands alone, and so does one whose land's surface has no entry in the
  // graph, unless it is listed with that surface below.
  if (land == nullptr) return {floorId};
  const auto linksOf = [&](std::int64_t id) -> const std::vector<std::int64_t>* {
    for (const auto& [key, links] : graph) {
      if (key == id) return &links;
    }
    return nullptr;
  };
  std::vector<std::int64_t> found{floorId};
  const std::int64_t surface = Lands::floorIdFor(*land);
  if (linksOf(surface) != nullptr) {
    if (!contains(found, surface)) found.push_back(surface);
    // The walk keeps its own record of where it has been: the floor asked
    // for is listed from the start, but the floors beyond it are reached
    // only through it, and the stack is the land's whichever floor asks.
    std::vector<std::int64_t> walked{surface};
    std::vector<std::int64_t> pending{surface};
    while (!pending.empty()) {
      const std::int64_t taken = pending.back();
      pending.pop_back();
      // Safe to dereference: the surface was checked above, and a floor becomes pending only after
      // linksOf has found it.
      for (std::int64_t next : *linksOf(taken)) {
        const Land* nextLand = Lands::landOf(next);
        if (linksOf(next) == nullptr || nextLand == nullptr || !(*nextLand == *land)) continue;
        if (!contains(found, next)) found.push_back(next);
        if (!contains(walked, next)) {
          walked.push_back(next);
          pending.push_back(next);
        }
      }
    }
  }
  // A floor without a land altitude is sorted by its own id.
  std::stable_sort(found.begin(), found.end(), [](std::int64_t a, std::int64_t b) {
    return Lands::altitudeOf(a).value_or(a) > Lands::altitudeOf(b).value_or(b);
  });
  return found;
}

std::optional<std::int64_t> FloorStacks::worldMapNeighborFloor(const std::vector<std::int64_t>& stack,
                                                               std::int64_t floorId, int step) {
  const auto it = std::find(stack.begin(), stack.end(), floorId);
  if (it == stack.end()) return std::nullopt;
  // Signed arithmetic, so a step of -1 from index 0 gives -1 and is caught below. In {12, 11, 10},
  // a step of 1 from 11 leads down to 10.
  const auto index = static_cast<std::int64_t>(it - stack.begin()) + step;
  if (index < 0 || index >= static_cast<std::int64_t>(stack.size())) return std::nullopt;
  return stack[static_cast<std::size_t>(index)];
}

}  // namespace quill::sim
