#pragma once
// Doors: which way a door is passed, who faces it, what holds it open, and
// the four ways a door changes (toggle by hand, open on approach, close
// behind a step, close around a death). The cells and the toggle itself are
// the authority map's; every change is reported as a DoorToggledEvent.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "sim/map/floor_authority_map.h"
#include "sim/map/tile_collision.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

enum class DoorKind { front, side };

// What the door rules read of the actor: where it stands and whether it lives.
struct DoorActor {
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t hp = 0;
};

using DoorTileTest = std::function<bool(std::int64_t x, std::int64_t y)>;
// (floorId, x, y) → whether someone holds that tile.
using DoorHeldTest = std::function<bool(std::int64_t floorId, std::int64_t x, std::int64_t y)>;
// (floorId, doorX, doorY, refX, refY) → the monster slides off the doorway.
using DoorwayClearer = std::function<std::vector<SimEvent>(std::int64_t floorId, std::int64_t doorX, std::int64_t doorY,
                                                           std::int64_t refX, std::int64_t refY)>;

class DoorFacing {
 public:
  [[nodiscard]] static bool isStaticBlocked(const ObstacleLayer* obstacles, std::int64_t x, std::int64_t y);
  [[nodiscard]] static bool wallInDir(std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy,
                                      const DoorTileTest& isDoor, const ObstacleLayer* obstacles);
  [[nodiscard]] static DoorKind kindAt(std::int64_t x, std::int64_t y, const DoorTileTest& isDoor,
                                       const ObstacleLayer* obstacles);
  // North then south for a front door, west then east for a side door.
  [[nodiscard]] static std::pair<TileXY, TileXY> approachTiles(std::int64_t x, std::int64_t y, DoorKind kind);
  [[nodiscard]] static bool isFacing(std::int64_t doorX, std::int64_t doorY, DoorKind kind, std::int64_t actorX,
                                     std::int64_t actorY);
  [[nodiscard]] static bool holdsOpen(std::int64_t doorX, std::int64_t doorY, const DoorTileTest& held, DoorKind kind);
};

class DoorAuthority {
 public:
  [[nodiscard]] static DoorKind _kindAt(const FloorAuthorityMap& registry, std::int64_t x, std::int64_t y,
                                        std::int64_t floorId);
  [[nodiscard]] static std::vector<SimEvent> applyToggleDoor(const std::optional<DoorActor>& actor,
                                                             FloorAuthorityMap& registry,
                                                             const ToggleDoorIntent& intent,
                                                             const DoorHeldTest& isDoorTileOccupied);
  [[nodiscard]] static std::vector<SimEvent> applyApproachOpenDoor(const DoorActor& actor, FloorAuthorityMap& registry,
                                                                   std::int64_t doorX, std::int64_t doorY,
                                                                   std::int64_t floorId, std::int64_t fromX,
                                                                   std::int64_t fromY);
  [[nodiscard]] static std::vector<SimEvent> applyAutoCloseOnPlayerStep(
      const DoorActor& actor, FloorAuthorityMap& registry, std::int64_t floorId, std::int64_t fromX, std::int64_t fromY,
      const DoorHeldTest& isDoorHeldByPlayer, const DoorwayClearer& pushMonstersOffDoorTile, std::int64_t toX,
      std::int64_t toY);
  [[nodiscard]] static std::vector<SimEvent> applyAutoCloseOnPlayerDeath(
      const DoorActor& actor, FloorAuthorityMap& registry, std::int64_t floorId, const DoorHeldTest& isDoorHeldByPlayer,
      const DoorwayClearer& pushMonstersOffDoorTile, std::int64_t x, std::int64_t y);
};

}  // namespace quill::sim
