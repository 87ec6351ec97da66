#pragma once
// Whether a travel request is backed by what the actor stands on, and where
// exactly it lands. The authority changes nothing and gives no reason: a
// resolution or none. The world applies its own checks around it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/headless_floors.h"
#include "sim/map/tile_collision.h"
#include "sim/map/tile_key.h"
#include "sim/protocol/messages_movement.h"

namespace quill::sim {

struct TravelResolution {
  std::int64_t floorId = 0;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  bool entersNonPvp = false;
  bool spellCooldown = false;
  bool operator==(const TravelResolution&) const = default;
};

// The generated instance that concerns the traveller: its floors in depth
// order and the start tile of its first floor.
struct TravelInstanceView {
  std::vector<std::int64_t> floorIds;
  std::int64_t startX = 0;
  std::int64_t startY = 0;
};

struct TravelInstancePortal {
  std::int64_t cityFloorId = 0;
  std::int64_t cityX = 0;
  std::int64_t cityY = 0;
  std::string classId;
  std::int64_t entryRadius = 0;  // 3 for a story dungeon, else 0
};

class TravelAuthorityPorts {
 public:
  virtual ~TravelAuthorityPorts() = default;
  [[nodiscard]] virtual const std::string& actorId() const = 0;
  [[nodiscard]] virtual std::int64_t actorFloorId() const = 0;
  [[nodiscard]] virtual std::int64_t actorTileX() const = 0;
  [[nodiscard]] virtual std::int64_t actorTileY() const = 0;
  [[nodiscard]] virtual bool canWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const = 0;
  [[nodiscard]] virtual bool isNonPvpTile(std::int64_t floorId, std::int64_t x, std::int64_t y) const = 0;
  [[nodiscard]] virtual const ObstacleLayer* obstacles(std::int64_t floorId) const = 0;
  [[nodiscard]] virtual const HeadlessFloorEntry* registeredFloor(std::int64_t floorId) const = 0;
  [[nodiscard]] virtual const std::vector<HeadlessStairLink>& stairsOnFloor(std::int64_t floorId) const = 0;
  // Someone other than the traveller holds the tile: landings go around it.
  [[nodiscard]] virtual bool isOccupiedByOther(std::int64_t floorId, std::int64_t x, std::int64_t y) const = 0;
  [[nodiscard]] virtual std::optional<TravelInstanceView> generatedInstance() const = 0;
  [[nodiscard]] virtual std::optional<TravelInstancePortal> activeInstancePortal() const = 0;

  [[nodiscard]] const HeadlessStairLink* stairAt(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
};

class TravelAuthority {
 public:
  [[nodiscard]] static std::optional<TravelResolution> validate(const TravelIntent& intent,
                                                                const TravelAuthorityPorts& ports);

  [[nodiscard]] static std::optional<TravelResolution> _validateSameFloor(const TravelIntent& intent,
                                                                          const TravelAuthorityPorts& ports);
  [[nodiscard]] static std::optional<TravelResolution> _validateCrossFloor(const TravelIntent& intent,
                                                                           const TravelAuthorityPorts& ports);
  [[nodiscard]] static const HeadlessStairLink* _findStairLink(const TravelAuthorityPorts& ports, std::int64_t floorId,
                                                               std::int64_t x, std::int64_t y,
                                                               std::int64_t requestedFloor);
  // A free standable tile (no other body on it), or none.
  [[nodiscard]] static bool _canStand(const TravelAuthorityPorts& ports, std::int64_t floorId, std::int64_t x,
                                      std::int64_t y);
  [[nodiscard]] static std::optional<TileXY> _snapWalkable(const TravelAuthorityPorts& ports, std::int64_t floorId,
                                                           std::int64_t x, std::int64_t y,
                                                           std::optional<TileXY> fallback);
  [[nodiscard]] static std::optional<TileXY> _resolveLinkLanding(const TravelAuthorityPorts& ports,
                                                                 const HeadlessFloorEntry* floorEntry,
                                                                 const HeadlessStairLink& link);
};

}  // namespace quill::sim
