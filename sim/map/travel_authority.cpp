/*
 * Decides whether an actor's travel request holds and on which tile it ends, reading the world
 * only through TravelAuthorityPorts. TravelAuthority::validate splits requests by floor: a
 * same-floor request is a single step, while a cross-floor one is tried as entry into the
 * generated instance, then as the return from it, then as a link on the actor's tile. Cross-floor
 * routes may land beside the tile they aim at, so callers have to use the coordinates in the
 * TravelResolution, not those in the intent.
 */
#include "sim/map/travel_authority.h"

#include <algorithm>

#include "sim/map/floor_ids.h"
#include "sim/map/landings.h"
#include "sim/map/stair_tiles.h"

namespace quill::sim {
namespace {

bool containsFloor(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Entry works from the portal's surroundings or from a stair tile that opens the same class. A
// request for a deeper instance floor is accepted too, but the landing is still on the first
// floor.
std::optional<TravelResolution> instancePortalTravel(const TravelIntent& intent, const TravelAuthorityPorts& ports) {
  const auto portal = ports.activeInstancePortal();
  const auto instance = ports.generatedInstance();
  if (!portal || !instance || instance->floorIds.empty()) return std::nullopt;
  const std::int64_t f = ports.actorFloorId();
  const std::int64_t x = ports.actorTileX();
  const std::int64_t y = ports.actorTileY();
  // The radius is lifted to 0 before the unsigned cast, since -1 would turn into a huge number and
  // put every tile of the city floor near the portal. Radius 0 leaves only the portal tile itself.
  const bool nearPortal =
      f == portal->cityFloorId && safeChebyshev(x, y, portal->cityX, portal->cityY) <=
                                      static_cast<std::uint64_t>(std::max<std::int64_t>(portal->entryRadius, 0));
  const HeadlessStairLink* entry = nullptr;
  for (const HeadlessStairLink& link : ports.stairsOnFloor(f)) {
    if (link.x == x && link.y == y && link.opensInstance && *link.opensInstance == portal->classId) {
      entry = &link;
      break;
    }
  }
  if (!nearPortal && entry == nullptr) return std::nullopt;
  const std::int64_t first = instance->floorIds.front();
  if (intent.floorId != first && !isInstanceFloorId(intent.floorId)) return std::nullopt;
  const auto landing = TravelAuthority::_snapWalkable(ports, first, instance->startX, instance->startY,
                                                      TileXY{instance->startX, instance->startY});
  if (!landing) return std::nullopt;
  return TravelResolution{first, landing->x, landing->y, false, entry != nullptr && !entry->isTeleport()};
}

std::optional<TravelResolution> instanceReturnTravel(const TravelIntent& intent, const TravelAuthorityPorts& ports) {
  const auto portal = ports.activeInstancePortal();
  const auto instance = ports.generatedInstance();
  if (!portal || !instance || instance->floorIds.empty()) return std::nullopt;
  // The way back needs the exact start tile, with no radius. An actor who was set down beside an
  // occupied start tile must first step onto it.
  if (ports.actorFloorId() != instance->floorIds.front() || ports.actorTileX() != instance->startX ||
      ports.actorTileY() != instance->startY || intent.floorId != portal->cityFloorId) {
    return std::nullopt;
  }
  const auto landing =
      TravelAuthority::_snapWalkable(ports, portal->cityFloorId, portal->cityX, portal->cityY, std::nullopt);
  if (!landing) return std::nullopt;
  return TravelResolution{portal->cityFloorId, landing->x, landing->y, false, false};
}

}  // namespace

const HeadlessStairLink* TravelAuthorityPorts::stairAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  for (const HeadlessStairLink& link : stairsOnFloor(floorId)) {
    if (link.x == x && link.y == y) return &link;
  }
  return nullptr;
}

std::optional<TravelResolution> TravelAuthority::validate(const TravelIntent& intent,
                                                          const TravelAuthorityPorts& ports) {
  if (intent.actorId != ports.actorId()) return std::nullopt;
  if (intent.floorId == ports.actorFloorId()) return _validateSameFloor(intent, ports);
  return _validateCrossFloor(intent, ports);
}

std::optional<TravelResolution> TravelAuthority::_validateSameFloor(const TravelIntent& intent,
                                                                    const TravelAuthorityPorts& ports) {
  // Distance 1 covers the eight neighbours and the actor's own tile; a farther target is refused,
  // not shortened.
  if (safeChebyshev(ports.actorTileX(), ports.actorTileY(), intent.toX, intent.toY) > 1) return std::nullopt;
  if (!ports.canWalkTile(intent.floorId, intent.toX, intent.toY)) return std::nullopt;
  return TravelResolution{intent.floorId, intent.toX, intent.toY, false, false};
}

std::optional<TravelResolution> TravelAuthority::_validateCrossFloor(const TravelIntent& intent,
                                                                     const TravelAuthorityPorts& ports) {
  // The instance routes go first because a link with opensInstance is turned down below, so such a
  // stair leads somewhere only through instancePortalTravel.
  if (auto r = instancePortalTravel(intent, ports)) return r;
  if (auto r = instanceReturnTravel(intent, ports)) return r;
  const HeadlessStairLink* link =
      _findStairLink(ports, ports.actorFloorId(), ports.actorTileX(), ports.actorTileY(), intent.floorId);
  if (link == nullptr || link->opensInstance) return std::nullopt;
  const auto landing = _resolveLinkLanding(ports, ports.registeredFloor(link->toFloor), *link);
  if (!landing) return std::nullopt;
  // Both the landing and the link's target tile are asked, as the landing may lie just outside the
  // zone the link leads into.
  const bool nonPvp = ports.isNonPvpTile(link->toFloor, landing->x, landing->y) ||
                      ports.isNonPvpTile(link->toFloor, link->toX, link->toY);
  return TravelResolution{link->toFloor, landing->x, landing->y, nonPvp, !link->isTeleport()};
}

// An exact destination match wins among links sharing the tile. Otherwise the first one can stand
// in for requests between instance floors: with floors 901, 902 and 903, a stair from 901 to 902
// answers a request for 903, and the actor lands on 902.
const HeadlessStairLink* TravelAuthority::_findStairLink(const TravelAuthorityPorts& ports, std::int64_t floorId,
                                                         std::int64_t x, std::int64_t y, std::int64_t requested) {
  const HeadlessStairLink* first = nullptr;
  for (const HeadlessStairLink& link : ports.stairsOnFloor(floorId)) {
    if (link.x != x || link.y != y) continue;
    if (link.toFloor == requested) return &link;
    if (first == nullptr) first = &link;
  }
  if (first == nullptr) return nullptr;
  if (first->opensInstance && isInstanceFloorId(requested)) return first;
  if (const auto instance = ports.generatedInstance();
      instance && containsFloor(instance->floorIds, first->toFloor) &&
      (containsFloor(instance->floorIds, requested) || isInstanceFloorId(requested))) {
    return first;
  }
  return nullptr;
}

bool TravelAuthority::_canStand(const TravelAuthorityPorts& ports, std::int64_t floorId, std::int64_t x,
                                std::int64_t y) {
  const ObstacleLayer* layer = ports.obstacles(floorId);
  if (layer != nullptr && !layer->isWalkable(x, y)) return false;
  return !ports.isOccupiedByOther(floorId, x, y);
}

// Tries the tile, then its neighbours row by row. An orthogonal neighbour is returned at once, a
// diagonal is only kept in case no orthogonal one is free: around (5,5) a free (4,4) is
// remembered, yet a free (6,5) wins. The fallback is tested alone, without its neighbours.
std::optional<TileXY> TravelAuthority::_snapWalkable(const TravelAuthorityPorts& ports, std::int64_t floorId,
                                                     std::int64_t x, std::int64_t y, std::optional<TileXY> fallback) {
  if (_canStand(ports, floorId, x, y)) return TileXY{x, y};
  std::optional<TileXY> diagonal;
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      if (!_canStand(ports, floorId, x + dx, y + dy)) continue;
      if (dx == 0 || dy == 0) return TileXY{x + dx, y + dy};
      if (!diagonal) diagonal = TileXY{x + dx, y + dy};
    }
  }
  if (diagonal) return diagonal;
  if (fallback && _canStand(ports, floorId, fallback->x, fallback->y)) return fallback;
  return std::nullopt;
}

std::optional<TileXY> TravelAuthority::_resolveLinkLanding(const TravelAuthorityPorts& ports,
                                                           const HeadlessFloorEntry* floorEntry,
                                                           const HeadlessStairLink& link) {
  const std::int64_t d = link.toFloor;
  // The arrival stair is needed only for its facing. The registered floor entry is asked when the
  // ports know no stair there, and both may come up empty.
  const HeadlessStairLink* target = ports.stairAt(d, link.toX, link.toY);
  if (target == nullptr && floorEntry != nullptr) target = floorEntry->stairAt(link.toX, link.toY);
  // A teleport may land on its target tile, with the floor entry's own position as last resort; a
  // stair goes by its arrival side instead and has no such fallback.
  if (link.isTeleport()) {
    std::optional<TileXY> fallback;
    if (floorEntry != nullptr) fallback = TileXY{floorEntry->x, floorEntry->y};
    return _snapWalkable(ports, d, link.toX, link.toY, fallback);
  }
  std::optional<std::string_view> targetFacing;
  if (target != nullptr && target->facing) targetFacing = *target->facing;
  std::optional<std::string_view> linkFacing;
  if (link.facing) linkFacing = *link.facing;
  const StairFacing side = stairArrivalSide(link.dir == "up", targetFacing, linkFacing);
  return stairAdjacentFreeLanding([&](std::int64_t x, std::int64_t y) { return _canStand(ports, d, x, y); }, link.toX,
                                  link.toY, side);
}

}  // namespace quill::sim
