// Walk tests for every kind of walker and the bookkeeping that keeps the
// occupancy grid in step with actors, monsters and NPCs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>

#include "dungeon/outdoor_tiles.h"
#include "sim/core/numbers.h"
#include "sim/map/door_rules.h"
#include "sim/map/landings.h"
#include "sim/npc/ward_glyphs.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Answers whether a tile can be stepped on and keeps one occupancy grid in step with where bodies
// stand. Players, monsters and NPCs share the grid under text ids, the last two with a "monster:"
// or "npc:" prefix, and a walk test lets a body pass its own claim by comparing that id. Movers
// write the new position first, then sync the grid, and put the old position back when the claim
// fails. The reconcile methods instead release the old claim and claim anew for a body that has
// already been placed. The corner-cut and path tests leave occupants out, so they speak of terrain
// and not of crowds.
bool isSecondPairDoor(std::int32_t g) {
  return g == WorldGids::kDoorClosedSecond || g == WorldGids::kDoorOpenSecond;
}

// Compares in two pieces to avoid building a joined string. For "npc:bob" the length must be 4 +
// 3; checking it first also keeps a longer id with the same beginning from matching.
bool occupantIs(const std::string& occupant, std::string_view prefix, std::string_view id) {
  return occupant.size() == prefix.size() + id.size() && occupant.starts_with(prefix) &&
         std::string_view(occupant).substr(prefix.size()) == id;
}

// The monster's own occupant id is "monster:" and its entity id; written on
// the stack, since a crowded step asks it of every taken tile it tests.
bool occupantIsMonster(const std::string& occupant, std::int64_t entityId) {
  // Ample room: the longest 64-bit number takes 20 characters with its sign. No terminator is
  // written, so the length comes from the end pointer.
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), entityId).ptr;
  return occupantIs(occupant, "monster:", std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The fraction is cut off, so pixels 32 to 47.9 all belong to tile 2; a value beyond the integer
// range becomes its nearest end.
std::int64_t pixelToTile(double px) {
  return saturatingInt(px / 16.0);
}

}  // namespace

// Stairs, overlays and terrain refuse first, even on the walker's own tile. A tile held by the
// walker itself is then allowed at once, before the door test, so a body already in a doorway
// keeps its place. A floor without an obstacle layer counts as open.
bool HeadlessDungeonState::canWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y, const WalkQuery& q) const {
  if (!q.allowStairs && authority.isStairTile(floorId, x, y)) return false;
  if (!walkBlockOverlays.empty() && walkBlockOverlays.contains(FloorTile{floorId, x, y})) return false;
  if (const ObstacleLayer* layer = floorObstacles(floorId); layer != nullptr && !layer->isWalkable(x, y)) return false;
  if (const std::string* occupant = occupancy.occupantAt(floorId, x, y)) {
    if (q.exceptActorId && *occupant == *q.exceptActorId) return true;
    if (q.exceptMonsterId && occupantIsMonster(*occupant, *q.exceptMonsterId)) return true;
    if (q.exceptNpcId && occupantIs(*occupant, "npc:", *q.exceptNpcId)) return true;
    return false;
  }
  if (isSecondPairDoor(authority.doorGidAt(floorId, x, y))) {
    // A door of the second pair lets through a query that names a known actor; monsters and NPCs
    // are stopped there.
    return q.exceptActorId && actors.contains(*q.exceptActorId);
  }
  return true;
}

// Like canWalkTile but blind to occupants and doors: a body standing at a corner does not stop a
// diagonal step past it.
bool HeadlessDungeonState::canCornerCutTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                            bool allowStairs) const {
  if (!allowStairs && authority.isStairTile(floorId, x, y)) return false;
  if (!walkBlockOverlays.empty() && walkBlockOverlays.contains(FloorTile{floorId, x, y})) return false;
  const ObstacleLayer* layer = floorObstacles(floorId);
  return layer == nullptr || layer->isWalkable(x, y);
}

bool HeadlessDungeonState::_isStaticWalkable(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const ObstacleLayer* layer = floorObstacles(floorId);
  return layer == nullptr || layer->isWalkable(x, y);
}

bool HeadlessDungeonState::inBoundsTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  const ObstacleLayer* layer = floorObstacles(floorId);
  // A floor with no obstacle layer has no known edge, so each tile on it counts as inside.
  return layer == nullptr || layer->inBounds(x, y);
}

bool HeadlessDungeonState::canMonsterWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y, bool crossesWards,
                                              std::optional<std::int64_t> exceptMonsterId) const {
  // The rules of a door, a sanctuary, a ward and then canWalkTile with stairs
  // refused and the monster's own tile allowed, asked directly and cheapest
  // first: a chase step plan asks this of dozens of tiles per monster, and
  // building a walk query for each cost more than the answer. Every test only
  // reads the world, so their order does not change the answer.
  if (WorldGids::isDoorGid(authority.doorGidAt(floorId, x, y)) || authority.isStairTile(floorId, x, y)) return false;
  if (const ObstacleLayer* layer = floorObstacles(floorId); layer != nullptr && !layer->isWalkable(x, y)) return false;
  if (const std::string* occupant = occupancy.occupantAt(floorId, x, y)) {
    // Without an id to except, any occupant blocks; with one, just that monster's own claim is
    // ignored.
    if (!exceptMonsterId || !occupantIsMonster(*occupant, *exceptMonsterId)) return false;
  }
  if (!walkBlockOverlays.empty() && walkBlockOverlays.contains(FloorTile{floorId, x, y})) return false;
  if (!crossesWards && WardGlyphs::blocksMonster(floorId, x, y)) return false;
  return !_inSanctuary(floorId, x, y);
}

// Adds doors, sanctuaries and wards to the plain corner test and refuses stairs. Occupants play no
// part, as they do in canMonsterWalkTile.
bool HeadlessDungeonState::canMonsterCornerCutTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                   bool crossesWards) const {
  if (WorldGids::isDoorGid(authority.doorGidAt(floorId, x, y))) return false;
  if (_inSanctuary(floorId, x, y)) return false;
  if (!crossesWards && WardGlyphs::blocksMonster(floorId, x, y)) return false;
  return canCornerCutTile(floorId, x, y, false);
}

bool HeadlessDungeonState::canMonsterPathTile(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t goalX,
                                              std::int64_t goalY, bool crossesWards) const {
  const std::int32_t gid = authority.doorGidAt(floorId, x, y);
  // Refused before the goal exception below, so such a doorway blocks a path even when the target
  // stands in it.
  if (isSecondPairDoor(gid)) return false;
  // A path may end in an open doorway where its target stands.
  if (x == goalX && y == goalY && gid == WorldGids::kDoorOpen) return canCornerCutTile(floorId, x, y, false);
  // Away from the goal, an open door is refused like a closed one.
  return canMonsterCornerCutTile(floorId, x, y, crossesWards);
}

// Doors of both pairs are closed to NPCs, open or not, and so are stairs; the NPC's own claim does
// not block it.
bool HeadlessDungeonState::canNpcWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                          const std::string& npcId) const {
  if (WorldGids::isDoorGid(authority.doorGidAt(floorId, x, y))) return false;
  return canWalkTile(floorId, x, y, WalkQuery{.allowStairs = false, .exceptNpcId = npcId});
}

void HeadlessDungeonState::ensureFloorMap(std::int64_t floorId, const CachedFloorMap& map,
                                          std::vector<LevelGate> levelGates) {
  // A floor is registered once; a later call with another map or other gates changes nothing.
  if (authority.hasFloor(floorId)) return;
  collision.registerFloor(floorId, map, levelGates);
  // The gates are moved away here, so this must stay the last use; the collision registration
  // above needs them intact.
  authority.registerFloor(floorId, map, std::move(levelGates));
}

namespace {
// Rings searched around an arrival tile whose neighbours are taken: enough
// for a thousand players entering at one gate.
constexpr std::int64_t kArrivalSearchRings = 32;

// Rings searched for a tile to step a monster aside to when another body
// has taken its own.
constexpr std::int64_t kAsideRings = 2;

}  // namespace

std::optional<TileXY> HeadlessDungeonState::freeArrivalTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                                            const std::string& actorId) const {
  const WalkQuery query{.exceptActorId = actorId};
  const auto standable = [&](std::int64_t tx, std::int64_t ty) { return canWalkTile(floorId, tx, ty, query); };
  // The exact tile wins when it can be stood on, then one beside it. The actor's own claim does
  // not count against it, so someone already there can stay.
  if (standable(x, y)) return TileXY{x, y};
  if (auto beside = stairAdjacentFreeLanding(standable, x, y, StairFacing::north)) return beside;
  // A crowd arriving at one tile (every login at the city gate) fills the ring
  // beside it at once; the landing search goes on outward so no newcomer is
  // claimed on top of another, which would leave the earlier one unrecorded.
  return freeLandingNear(floorId, x, y, actorId, kArrivalSearchRings);
}

// Brings the grid in line with an actor's current position, whatever it held before. Set floor,
// position, health and visibility first, since all four are read here.
void HeadlessDungeonState::_reconcileActorOccupancy(const std::string& actorId, ActorOccupancySync occasion) {
  // Releasing comes before the early return, so an actor that is dead, invisible or gone holds no
  // tile.
  occupancy.release(actorId);
  HeadlessActor* a = actorState(actorId);
  // A spawn, respawn or teleport counts as a new placement, also for an actor that is dead or
  // invisible; a pull or a reconcile leaves the serial as it was.
  if (a != nullptr && occasion != ActorOccupancySync::pull && occasion != ActorOccupancySync::reconcile) {
    ++a->placementSerial;
  }
  if (a == nullptr || a->hp <= 0 || a->invisible) return;
  const std::int64_t tx = a->tileX();
  const std::int64_t ty = a->tileY();
  // A living, visible body claimed inside an instance marks it as entered,
  // so it closes once everybody has left.
  if (WorldInstanceShard* shard = _shardForFloor(a->floorId)) shard->everOccupied = true;
  switch (occasion) {
    case ActorOccupancySync::spawn:
      occupancy.claimForSpawn(a->floorId, actorId, tx, ty);
      break;
    case ActorOccupancySync::respawn:
    case ActorOccupancySync::teleport:
    case ActorOccupancySync::pull:
      occupancy.claimForTeleport(a->floorId, actorId, tx, ty);
      break;
    case ActorOccupancySync::reconcile:
      occupancy.reconcileAuthoritativeOccupancy(a->floorId, actorId, tx, ty);
      break;
  }
}

// True means grid and actor agree, which includes a dead or invisible actor holding no tile. False
// means the move was refused.
bool HeadlessDungeonState::_trySyncActorOccupancy(const std::string& actorId) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return false;
  if (a->hp <= 0 || a->invisible) {
    occupancy.release(actorId);
    return true;
  }
  if (occupancy.tryMoveOccupant(a->floorId, actorId, a->tileX(), a->tileY())) return true;
  // A refused move puts the actor back on the tile the grid still holds for it, floor included, so
  // the two do not drift apart. With no claim at all the position is left as it was set.
  if (const FloorTile* claimed = occupancy.positionOf(actorId)) {
    a->floorId = claimed->floorId;
    a->x = static_cast<double>(claimed->x) * 16.0;
    a->y = static_cast<double>(claimed->y) * 16.0;
    a->clearStepContact();
  }
  return false;
}

// For a known actor the position is a request: when the tile is refused, the sync moves the actor
// back to its claimed tile. Nothing is returned, so a caller who needs to know must read the actor
// afterwards.
void HeadlessDungeonState::upsertActorPose(const std::string& actorId, std::int64_t floorId, double x, double y) {
  HeadlessActor* a = actorState(actorId);
  if (a == nullptr) {
    addActor(HeadlessActor(actorId, floorId, x, y));
    return;
  }
  a->floorId = floorId;
  a->x = x;
  a->y = y;
  a->clearStepContact();
  (void)_trySyncActorOccupancy(actorId);
}

// Drops the old claim without conditions, then claims for a living monster; a dead or missing one
// ends up with no tile. Use trySyncMonsterOccupancy where a taken tile should stop the move.
void HeadlessDungeonState::_reconcileMonsterOccupancy(std::int64_t entityId) {
  const std::string id = "monster:" + std::to_string(entityId);
  occupancy.release(id);
  const HeadlessMonsterSnapshot* m = monster(entityId);
  if (m == nullptr || !m->alive) return;
  occupancy.reconcileAuthoritativeOccupancy(m->floorId, id, pixelToTile(m->x), pixelToTile(m->y), true);
}

bool HeadlessDungeonState::trySyncMonsterOccupancy(std::int64_t entityId) {
  const std::string id = "monster:" + std::to_string(entityId);
  const HeadlessMonsterSnapshot* m = monster(entityId);
  // A dead or missing monster gives up its claim and reports success, as there is nothing left to
  // place.
  if (m == nullptr || !m->alive) {
    occupancy.release(id);
    return true;
  }
  return occupancy.tryMoveOccupant(m->floorId, id, pixelToTile(m->x), pixelToTile(m->y),
                                   OccupantFlags{.monster = true});
}

// The sync reads the monster's own position, so the new one has to be written before the tile is
// claimed. If the claim fails the exact old pixels return, not the corner of the old tile.
bool HeadlessDungeonState::tryMoveMonsterToTile(std::int64_t entityId, std::int64_t x, std::int64_t y) {
  HeadlessMonsterSnapshot* m = monster(entityId);
  if (m == nullptr || !m->alive) return false;
  const double keptX = m->x;
  const double keptY = m->y;
  m->x = static_cast<double>(x) * 16.0;
  m->y = static_cast<double>(y) * 16.0;
  if (trySyncMonsterOccupancy(entityId)) return true;
  m->x = keptX;
  m->y = keptY;
  return false;
}

// Tries to move the monster up to two tiles away and reports whether it moved. A tile that looks
// free is still claimed through tryMoveMonsterToTile, and the search goes on if that fails.
bool HeadlessDungeonState::_stepMonsterAside(std::int64_t entityId) {
  const HeadlessMonsterSnapshot* m = monster(entityId);
  if (m == nullptr || !m->alive) return false;
  const std::int64_t floorId = m->floorId, x = m->tileX(), y = m->tileY();
  // A friendly monster may cross wards, so warded tiles are open to it here as well.
  const bool wards = m->isFriendly();
  const auto free = [&](std::int64_t tx, std::int64_t ty) {
    return canMonsterWalkTile(floorId, tx, ty, wards, entityId) && !(tx == x && ty == y);
  };
  // Orthogonal neighbours first, then diagonals, then the ring beyond.
  for (std::int64_t ring = 1; ring <= kAsideRings; ++ring) {
    std::optional<TileXY> diagonal;
    for (std::int64_t dy = -ring; dy <= ring; ++dy) {
      for (std::int64_t dx = -ring; dx <= ring; ++dx) {
        // Keeps to the ring's outline: for ring 2, an offset of (1,1) has a larger part of 1 and
        // is skipped, as ring 1 has covered it.
        if (std::max(std::abs(dx), std::abs(dy)) != ring || !free(x + dx, y + dy)) continue;
        if (ring == 1 && dx != 0 && dy != 0) {
          // Remembers the first free diagonal and uses it only after the four straight neighbours
          // have failed. In the second ring tiles are taken in scan order.
          if (!diagonal) diagonal = TileXY{x + dx, y + dy};
          continue;
        }
        if (tryMoveMonsterToTile(entityId, x + dx, y + dy)) return true;
      }
    }
    if (diagonal && tryMoveMonsterToTile(entityId, diagonal->x, diagonal->y)) return true;
  }
  return false;
}

void HeadlessDungeonState::_clearMonsterOccupancy(std::int64_t entityId) {
  occupancy.release("monster:" + std::to_string(entityId));
}

void HeadlessDungeonState::syncLiveMonsterOccupants(const std::vector<MonsterTileClaim>& live) {
  occupancy.replaceMonsters(live);
}

// Uses the same "npc:" prefix that canWalkTile compares with; a different one would make the NPC
// block itself.
void HeadlessDungeonState::claimNpcOccupancy(std::int64_t floorId, const std::string& npcId, std::int64_t x,
                                             std::int64_t y) {
  occupancy.claimForSpawn(floorId, "npc:" + npcId, x, y, true);
}

bool HeadlessDungeonState::trySyncNpcOccupancy(const std::string& npcId) {
  const std::string id = "npc:" + npcId;
  const HeadlessNpcSnapshot* npc = npcs.get(npcId);
  // An NPC no longer in the list gives up its tile, and that counts as success.
  if (npc == nullptr) {
    occupancy.release(id);
    return true;
  }
  return occupancy.tryMoveOccupant(npc->floorId, id, npc->tileX, npc->tileY, OccupantFlags{.npc = true});
}

// Works as tryMoveMonsterToTile does, but NPC positions are stored in whole tiles, so nothing is
// converted.
bool HeadlessDungeonState::tryMoveNpcToTile(const std::string& npcId, std::int64_t x, std::int64_t y) {
  HeadlessNpcSnapshot* npc = npcs.get(npcId);
  if (npc == nullptr) return false;
  const std::int64_t keptX = npc->tileX;
  const std::int64_t keptY = npc->tileY;
  npc->tileX = x;
  npc->tileY = y;
  if (trySyncNpcOccupancy(npcId)) return true;
  npc->tileX = keptX;
  npc->tileY = keptY;
  return false;
}

// Clears a door tile of living monsters and returns one slide event for each one moved. A monster
// with nowhere to go stays put and gets no event.
std::vector<SimEvent> HeadlessDungeonState::pushMonstersOffDoorTile(std::int64_t floorId, std::int64_t doorX,
                                                                    std::int64_t doorY, std::int64_t refX,
                                                                    std::int64_t refY) {
  const auto isDoor = [&](std::int64_t x, std::int64_t y) {
    return WorldGids::isDoorGid(authority.doorGidAt(floorId, x, y));
  };
  const DoorKind kind = DoorFacing::kindAt(doorX, doorY, isDoor, floorObstacles(floorId));
  const auto [a, b] = DoorFacing::approachTiles(doorX, doorY, kind);
  std::vector<TileXY> approach{a, b};
  // Puts the approach tile farther from the reference point first. For a door at (5,5) with
  // approaches (5,4) and (5,6) and a reference at (5,3), the distances are 1 and 3, so (5,6)
  // leads. On a tie the order given by approachTiles stays.
  std::stable_sort(approach.begin(), approach.end(), [&](const TileXY& p, const TileXY& q) {
    return absDiff(p.x, refX) + absDiff(p.y, refY) > absDiff(q.x, refX) + absDiff(q.y, refY);
  });
  std::vector<TileXY> candidates = approach;
  // The four direct neighbours follow as second choices, north, south, west, east. Approach tiles
  // may show up again, which merely repeats a test.
  for (const TileXY& d : {TileXY{0, -1}, TileXY{0, 1}, TileXY{-1, 0}, TileXY{1, 0}}) {
    candidates.push_back(TileXY{doorX + d.x, doorY + d.y});
  }
  // Ids are gathered first and the monsters moved afterwards, so positions do not change during
  // the walk over the collection.
  std::vector<std::int64_t> onDoor;
  monsters.forEach([&](std::int64_t id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (m->alive && m->floorId == floorId && pixelToTile(m->x) == doorX && pixelToTile(m->y) == doorY) {
      onDoor.push_back(id);
    }
  });
  std::vector<SimEvent> events;
  for (std::int64_t id : onDoor) {
    HeadlessMonsterSnapshot* m = monster(id);
    if (m == nullptr) continue;
    std::optional<TileXY> dest;
    for (const TileXY& c : candidates) {
      // Pushing a monster onto the same or a neighbouring door would leave a doorway blocked.
      if ((c.x == doorX && c.y == doorY) || isDoor(c.x, c.y)) continue;
      if (canWalkTile(floorId, c.x, c.y, WalkQuery{.exceptMonsterId = id})) {
        dest = c;
        break;
      }
    }
    // When no candidate is free, the preferred approach tile is used even if it is taken or cannot
    // be walked on, as long as it is on the map and not a door.
    if (!dest && !isDoor(approach.front().x, approach.front().y) &&
        inBoundsTile(floorId, approach.front().x, approach.front().y)) {
      dest = approach.front();
    }
    if (!dest) continue;
    const double oldX = m->x;
    const double oldY = m->y;
    m->x = static_cast<double>(dest->x) * 16.0;
    m->y = static_cast<double>(dest->y) * 16.0;
    // Done before the next monster is looked at, so a second one on the same door is tested
    // against a grid that knows about this move.
    _reconcileMonsterOccupancy(id);
    const double dx = m->x - oldX;
    const double dy = m->y - oldY;
    EntitySnapshotEvent e;
    e.entityId = id;
    e.floorId = floorId;
    e.worldX = m->x;
    e.worldY = m->y;
    e.hp = m->hp;
    e.maxHp = m->maxHp;
    e.alive = m->alive;
    e.spriteId = m->spriteId;
    e.name = m->name;
    e.fromX = oldX;
    e.fromY = oldY;
    // Just the sign of the movement: 32 pixels to the left gives -1, no movement on an axis gives
    // 0.
    e.dirX = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    e.dirY = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    e.speed = std::hypot(dx, dy) / 0.2;
    e.moving = true;
    e.forceLongSlide = true;
    events.emplace_back(std::move(e));
  }
  return events;
}

}  // namespace quill::sim
