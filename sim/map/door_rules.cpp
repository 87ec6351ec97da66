/*
 * Works out which way a doorway runs from the walls around it, and from that decides who may
 * toggle a door and when it closes by itself. The authority calls read the door's gid from the
 * registry, derive its kind, test the tiles on its passage axis, then toggle and return the
 * resulting events. The registry holds the door state; nothing is kept here between calls. A
 * refused call returns an empty list.
 */
#include "sim/map/door_rules.h"

#include "dungeon/outdoor_tiles.h"

namespace quill::sim {
namespace {

// The open doors around (x, y): the tile itself, then north, south, west, east.
std::vector<TileXY> openDoorCandidates(const FloorAuthorityMap& registry, std::int64_t floorId, std::int64_t x,
                                       std::int64_t y) {
  // Five tiles suffice, because isFacing accepts a distance of at most 1. The list is a copy, so
  // callers can toggle doors while walking it.
  std::vector<TileXY> out;
  const TileXY around[] = {{x, y}, {x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
  for (const TileXY& t : around) {
    if (WorldGids::isOpenDoorGid(registry.doorGidAt(floorId, t.x, t.y))) out.push_back(t);
  }
  return out;
}

void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The push runs while the door is still open, so its events come before the toggle event, and they
// are kept even when toggleDoor yields no gid. An empty push moves nothing.
void closeDoor(std::vector<SimEvent>& events, FloorAuthorityMap& registry, std::int64_t floorId, const TileXY& door,
               const DoorwayClearer& push, std::int64_t refX, std::int64_t refY) {
  if (push) appendAll(events, push(floorId, door.x, door.y, refX, refY));
  if (const auto gid = registry.toggleDoor(floorId, door.x, door.y)) {
    events.emplace_back(DoorToggledEvent{floorId, door.x, door.y, *gid});
  }
}

}  // namespace

bool DoorFacing::isStaticBlocked(const ObstacleLayer* obstacles, std::int64_t x, std::int64_t y) {
  if (obstacles == nullptr) return false;
  return !obstacles->isWalkable(x, y);
}

// With doors at x = 4 and 5 and walls at 3 and 6, the door at 4 skips 5 going east and finds the
// wall at 6, so both doors see walls west and east. The step must not be (0, 0), or the skip over
// door tiles would never end.
bool DoorFacing::wallInDir(std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy, const DoorTileTest& isDoor,
                           const ObstacleLayer* obstacles) {
  if (obstacles == nullptr) return false;
  std::int64_t cx = x + dx;
  std::int64_t cy = y + dy;
  // Double doors count as one opening: look past neighbouring door tiles.
  while (obstacles->inBounds(cx, cy) && isDoor(cx, cy)) {
    cx += dx;
    cy += dy;
  }
  return isStaticBlocked(obstacles, cx, cy);
}

DoorKind DoorFacing::kindAt(std::int64_t x, std::int64_t y, const DoorTileTest& isDoor,
                            const ObstacleLayer* obstacles) {
  const bool n = wallInDir(x, y, 0, -1, isDoor, obstacles);
  const bool s = wallInDir(x, y, 0, 1, isDoor, obstacles);
  const bool w = wallInDir(x, y, -1, 0, isDoor, obstacles);
  const bool e = wallInDir(x, y, 1, 0, isDoor, obstacles);
  // Walls north and south leave a west-east passage, hence side; walls west and east leave a
  // north-south one, hence front. The order matters: a tile walled on all four sides comes out as
  // side.
  if (n && s) return DoorKind::side;
  if (w && e) return DoorKind::front;
  if (n != s) return DoorKind::front;
  if (w != e) return DoorKind::side;
  // Also the result without an obstacle layer, where all four wall tests are false.
  return DoorKind::front;
}

std::pair<TileXY, TileXY> DoorFacing::approachTiles(std::int64_t x, std::int64_t y, DoorKind kind) {
  if (kind == DoorKind::side) return {TileXY{x - 1, y}, TileXY{x + 1, y}};
  return {TileXY{x, y - 1}, TileXY{x, y + 1}};
}

// True on the door tile and its two approachTiles. For a front door at (4, 7), (4, 6) and (4, 8)
// face it, while (3, 7) is adjacent but off the axis.
bool DoorFacing::isFacing(std::int64_t doorX, std::int64_t doorY, DoorKind kind, std::int64_t actorX,
                          std::int64_t actorY) {
  if (actorX == doorX && actorY == doorY) return true;
  if (absDiff(actorX, doorX) + absDiff(actorY, doorY) != 1) return false;
  return kind == DoorKind::front ? actorX == doorX : actorY == doorY;
}

bool DoorFacing::holdsOpen(std::int64_t doorX, std::int64_t doorY, const DoorTileTest& held, DoorKind kind) {
  if (held(doorX, doorY)) return true;
  const auto [a, b] = approachTiles(doorX, doorY, kind);
  return held(a.x, a.y) || held(b.x, b.y);
}

DoorKind DoorAuthority::_kindAt(const FloorAuthorityMap& registry, std::int64_t x, std::int64_t y,
                                std::int64_t floorId) {
  return DoorFacing::kindAt(
      x, y, [&](std::int64_t tx, std::int64_t ty) { return WorldGids::isDoorGid(registry.doorGidAt(floorId, tx, ty)); },
      registry.obstaclesFor(floorId));
}

std::vector<SimEvent> DoorAuthority::applyToggleDoor(const std::optional<DoorActor>& actor, FloorAuthorityMap& registry,
                                                     const ToggleDoorIntent& intent,
                                                     const DoorHeldTest& isDoorTileOccupied) {
  if (!actor) return {};
  const std::int32_t gid = registry.doorGidAt(intent.floorId, intent.tileX, intent.tileY);
  if (!WorldGids::isDoorGid(gid) || actor->floorId != intent.floorId) return {};
  const DoorKind kind = _kindAt(registry, intent.tileX, intent.tileY, intent.floorId);
  if (!DoorFacing::isFacing(intent.tileX, intent.tileY, kind, actor->tileX, actor->tileY)) return {};
  if (WorldGids::isOpenDoorGid(gid)) {
    const DoorTileTest held = [&](std::int64_t x, std::int64_t y) { return isDoorTileOccupied(intent.floorId, x, y); };
    // Only closing asks who is in the way. An actor that passed isFacing stands on one of the
    // three tiles tested here, so an occupancy test that counts the actor itself would refuse the
    // close.
    if (DoorFacing::holdsOpen(intent.tileX, intent.tileY, held, kind)) return {};
  }
  const auto next = registry.toggleDoor(intent.floorId, intent.tileX, intent.tileY);
  if (!next) return {};
  return {SimEvent(DoorToggledEvent{intent.floorId, intent.tileX, intent.tileY, *next})};
}

std::vector<SimEvent> DoorAuthority::applyApproachOpenDoor(const DoorActor& actor, FloorAuthorityMap& registry,
                                                           std::int64_t doorX, std::int64_t doorY, std::int64_t floorId,
                                                           std::int64_t fromX, std::int64_t fromY) {
  if (actor.hp <= 0 || actor.floorId != floorId) return {};
  // toggleDoor works in both directions, so this check is what keeps an approach from shutting a
  // door that is already open.
  if (!WorldGids::isClosedDoorGid(registry.doorGidAt(floorId, doorX, doorY))) return {};
  if (!DoorFacing::isFacing(doorX, doorY, _kindAt(registry, doorX, doorY, floorId), fromX, fromY)) return {};
  const auto next = registry.toggleDoor(floorId, doorX, doorY);
  if (!next) return {};
  return {SimEvent(DoorToggledEvent{floorId, doorX, doorY, *next})};
}

std::vector<SimEvent> DoorAuthority::applyAutoCloseOnPlayerStep(const DoorActor& actor, FloorAuthorityMap& registry,
                                                                std::int64_t floorId, std::int64_t fromX,
                                                                std::int64_t fromY, const DoorHeldTest& held,
                                                                const DoorwayClearer& push, std::int64_t toX,
                                                                std::int64_t toY) {
  if (actor.hp <= 0 || actor.floorId != floorId) return {};
  std::vector<SimEvent> events;
  for (const TileXY& door : openDoorCandidates(registry, floorId, fromX, fromY)) {
    // The mover is entering this doorway, so it has to stay open.
    if (door.x == toX && door.y == toY) continue;
    const DoorKind kind = _kindAt(registry, door.x, door.y, floorId);
    const DoorTileTest heldHere = [&](std::int64_t x, std::int64_t y) { return held(floorId, x, y); };
    if (DoorFacing::holdsOpen(door.x, door.y, heldHere, kind)) continue;
    const bool wasIn = door.x == fromX && door.y == fromY;
    const bool wasFacing = DoorFacing::isFacing(door.x, door.y, kind, fromX, fromY);
    const bool stillFacing = DoorFacing::isFacing(door.x, door.y, kind, toX, toY);
    // For a front door at (4, 7), a step from (4, 6) to (4, 5) stops facing it and closes it. A
    // step from the doorway to (4, 8) still faces it, so wasIn is needed to close it there. A walk
    // past at (3, 7) never faced it and leaves it alone.
    if (!(wasIn || (wasFacing && !stillFacing))) continue;
    closeDoor(events, registry, floorId, door, push, toX, toY);
  }
  return events;
}

std::vector<SimEvent> DoorAuthority::applyAutoCloseOnPlayerDeath(const DoorActor& actor, FloorAuthorityMap& registry,
                                                                 std::int64_t floorId, const DoorHeldTest& held,
                                                                 const DoorwayClearer& push, std::int64_t x,
                                                                 std::int64_t y) {
  // There is no hp check as in the step rule, since an actor with no hp left is the expected case
  // here.
  if (actor.floorId != floorId) return {};
  std::vector<SimEvent> events;
  for (const TileXY& door : openDoorCandidates(registry, floorId, x, y)) {
    const DoorKind kind = _kindAt(registry, door.x, door.y, floorId);
    // A death in the doorway itself passes too, as isFacing accepts the door's own tile. The door
    // then closes only if held no longer counts the dead actor.
    if (!DoorFacing::isFacing(door.x, door.y, kind, x, y)) continue;
    const DoorTileTest heldHere = [&](std::int64_t tx, std::int64_t ty) { return held(floorId, tx, ty); };
    if (DoorFacing::holdsOpen(door.x, door.y, heldHere, kind)) continue;
    closeDoor(events, registry, floorId, door, push, x, y);
  }
  return events;
}

}  // namespace quill::sim
