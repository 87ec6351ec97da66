#pragma once
// The client's own copy of the dungeon instances it plays in. From a class
// and a seed it generates every floor with the world's generator and draw
// order, so client and world hold the same floors; it joins them with the
// world's stair graph, keeps the boss fight (the boss floor's way up taken
// away while it runs, the exit teleport held back until the boss dies), and
// the per-class capacity and re-entry cooldown the city entrances show.
//
// What it does not do is fill the client's map, zone and minimap caches: it
// names each floor's map and zone paths and holds the floor data, and the
// game view registers them. One service belongs to one client; nothing here
// is process-wide.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dungeon/dungeon_class.h"
#include "dungeon/dungeon_generator.h"
#include "imports/headless_floors.h"
#include "sim/core/timestamp.h"
#include "sim/map/floor_ids.h"
#include "sim/map/tile_key.h"
#include "sim/world/indexed_ordered_map.h"

namespace quill::sim {

class Clock;

// One generated floor as the client registers it.
struct DungeonInstanceFloor {
  std::int64_t floorId = 0;
  std::string name;  // the level's name
  std::string mapPath;
  std::string zonePath;
  GeneratedFloorData data;
  std::vector<std::int64_t> creatureIds;
  std::vector<HeadlessStairLink> stairs;
};

struct DungeonInstance {
  std::string instanceId;
  std::shared_ptr<const DungeonClassDef> classDef;
  std::int64_t seed = 0;
  std::vector<std::int64_t> floorIds;  // depth order
  std::vector<DungeonInstanceFloor> floors;
  std::int64_t floorCount = 0;
  std::optional<std::int64_t> bossCreatureId;
  std::optional<HeadlessStairLink> pendingExitPortal;
  std::int64_t playersInside = 0;
  std::int64_t maxCapacity = 0;
  std::int64_t returnFloorId = 0;
  bool exitRevealed = false;
  bool bossFightStarted = false;
  std::optional<HeadlessStairLink> removedBossStair;

  [[nodiscard]] std::int64_t startX() const { return floors.empty() ? 0 : floors.front().data.startX; }
  [[nodiscard]] std::int64_t startY() const { return floors.empty() ? 0 : floors.front().data.startY; }
  [[nodiscard]] std::int64_t deepestFloorId() const { return floorIds.empty() ? 0 : floorIds.back(); }
  [[nodiscard]] const DungeonInstanceFloor* floor(std::int64_t floorId) const;
  [[nodiscard]] DungeonInstanceFloor* floor(std::int64_t floorId);

  // "proc://<instance>/floor/<n>.json" and ".../zones/<n>.json": keys of the
  // client's caches, never files.
  [[nodiscard]] static std::string _mapPath(std::string_view instanceId, std::int64_t n);
  [[nodiscard]] static std::string _zonePath(std::string_view instanceId, std::int64_t n);
};

struct InstanceCapacityRecord {
  double cooldown = 0;  // seconds of re-entry cooldown as reported
  Timestamp cooldownUpdatedAt{};
  std::int64_t maxCapacity = 0;
  std::int64_t playersInside = 0;
};

// A party member as the client last saw it.
struct InstancePeer {
  std::int64_t floorId = 0;
  std::int64_t hp = 0;
};

class DungeonInstanceService {
 public:
  // The world names instances and classes; the client keeps at most these
  // many and forgets the oldest (never the active instance).
  static constexpr std::size_t kMaxInstances = 16;
  static constexpr std::size_t kMaxCapacityClasses = 256;
  // The items-layer gid of a stair up.
  static constexpr std::int32_t kStairUpGid = 2002;

  struct OpenOptions {
    std::optional<std::int64_t> seed;       // absent: the clock's microseconds
    std::optional<std::string> instanceId;  // absent: "inst_<class>_<seed>"
    std::vector<std::int64_t> floorIds;     // empty: the next free block
  };

  explicit DungeonInstanceService(const Clock& clock) : _clock(clock) {}

  // Generates and registers the instance and makes it the active one. Throws
  // std::invalid_argument "Unknown dungeon class: <id>" for a class that is
  // not registered, and the class's generation problem or a floor-id list of
  // the wrong length likewise; nothing is registered then.
  const DungeonInstance& open(std::string_view classId, std::int64_t cityFloorId, std::int64_t cityX,
                              std::int64_t cityY, std::int64_t requestedLevels, OpenOptions options = {});
  void closeInstance(const std::string& instanceId);

  void updateCapacity(const std::string& classId, std::int64_t capacity, std::int64_t playersInside,
                      double cooldownRemainingSeconds = 0);
  [[nodiscard]] double cooldownRemainingFor(const std::string& classId) const;

  // Each answers whether it changed anything.
  bool beginBossFight();
  bool restoreBossStair();
  bool revealExitPortal();
  bool tryRevealExitOnBossKill(std::int64_t creatureId);


  // Pointers stay valid until the next open or close.
  [[nodiscard]] const DungeonInstance* activeInstance() const;
  [[nodiscard]] const DungeonInstance* byInstanceId(std::optional<std::string_view> instanceId) const;
  [[nodiscard]] const DungeonInstance* matching(std::string_view classId, std::optional<std::string_view> instanceId,
                                                std::int64_t seed) const;
  [[nodiscard]] const DungeonInstance* instanceOwningFloor(std::int64_t floorId) const;
  [[nodiscard]] bool ownsFloor(std::int64_t floorId) const { return instanceOwningFloor(floorId) != nullptr; }
  [[nodiscard]] const DungeonInstanceFloor* floorDefinition(std::int64_t floorId) const;
  [[nodiscard]] const Land* landForFloor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<std::int64_t> nextExclusiveFloorIds(std::int64_t count) const;

  // The city's entry pad into an opened instance, on the client's own copy
  // of the city's stairs: the pack's floors and the world's registry are
  // never written, so the city's own dungeon entrances stay whatever opens.
  // One pad at a time; setting it clears the one before.
  void setCityEntryPortal(std::int64_t cityFloorId, const std::string& instanceId, std::int64_t landingFloorId,
                          std::int64_t landingX, std::int64_t landingY, std::int64_t portalX, std::int64_t portalY);
  // Drops the pads that open an instance or lead into the instance floor block.
  void clearCityEntryPortal();
  // The pads the client placed on a floor (none but on the city floor).
  [[nodiscard]] std::vector<HeadlessStairLink> entryPortalsOn(std::int64_t floorId) const;

  [[nodiscard]] const IndexedOrderedMap<std::string, DungeonInstance>& byId() const { return _byId; }

  // Tests look inside through these.
  // Read only: tests look at the stored record through it.
  [[nodiscard]] const InstanceCapacityRecord* capacityRecord(const std::string& classId) const {
    return _capacityByClass.get(classId);
  }
  // Rises by one on every change of instances or capacities. Read only:
  // tests look at it.
  [[nodiscard]] std::int64_t instanceGeneration() const noexcept { return _instanceGeneration; }

 private:
  void _notifyInstanceChanged() noexcept { ++_instanceGeneration; }
  DungeonInstance* _active();

  const Clock& _clock;
  IndexedOrderedMap<std::string, DungeonInstance> _byId;
  std::optional<std::string> _activeId;
  std::int64_t _cityFloorId = 0;
  std::vector<HeadlessStairLink> _cityPortals;
  IndexedOrderedMap<std::string, InstanceCapacityRecord> _capacityByClass;
  std::int64_t _instanceGeneration = 0;
};

// True while the local player is alive on one of the floors, or a peer with
// hit points is: a new entrance is refused while anyone of the party lives inside.
[[nodiscard]] bool instanceHasLivingOccupant(const std::vector<std::int64_t>& floorIds, std::int64_t localFloorId,
                                             bool localAlive, const std::vector<InstancePeer>& peers);

}  // namespace quill::sim
