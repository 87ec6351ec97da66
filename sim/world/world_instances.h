#pragma once
// The open dungeon instances of a world: one shard per instance, holding its
// state, its generated floors, its stair graph and who may enter it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imports/headless_floors.h"
#include "sim/map/floor_ids.h"
#include "sim/map/instance_maps.h"

namespace quill::sim {

struct HeadlessInstanceState {
  std::string instanceId;
  std::string classId;
  std::int64_t seed = 0;
  std::int64_t cityFloorId = 0;  // the entry pad the instance is entered from and its exit leads to
  std::int64_t cityX = 0;
  std::int64_t cityY = 0;
  std::int64_t levelCount = 0;
  std::optional<std::int64_t> bossCreatureId;
  std::int64_t maxCapacity = 5;
  std::int64_t playersInside = 0;
  bool bossKilled = false;
  // The boss took its first target: the deepest floor's way back up is
  // closed (the stair kept here) until the boss dies.
  bool bossFightStarted = false;
  std::optional<HeadlessStairLink> sealedStair;
  bool completionAnnounced = false;
  std::int64_t timeoutSeconds = 0;  // 0: no timer
  double timeoutRemainingSeconds = 0;
};

struct WorldInstanceShard : InstanceMiniShard {
  HeadlessInstanceState state;
  HeadlessGeneratedInstance generated;
  std::vector<std::pair<std::int64_t, std::vector<HeadlessStairLink>>> stairLinksByFloor;
  std::optional<HeadlessStairLink> pendingExitLink;
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> creatureIdsByFloor;
  std::optional<std::string> openedByActorId;
  // Who may walk in besides those on its floors: the opener and everyone
  // who joined it. The seed is the server's, so no one joins by guessing it.
  std::vector<std::string> memberActorIds;
  bool everOccupied = false;

  [[nodiscard]] const std::vector<HeadlessStairLink>* linksOn(std::int64_t floorId) const;
  [[nodiscard]] std::vector<HeadlessStairLink>* linksOn(std::int64_t floorId);
  [[nodiscard]] bool hasMember(const std::string& actorId) const;
};

class DungeonTimerAuthority {
 public:
  static constexpr std::int64_t kMaxSeconds = 31536000;
  // The time left of a new (no saved value) or restored instance.
  [[nodiscard]] static double initialRemaining(std::optional<double> saved, std::int64_t limitSeconds);
};

}  // namespace quill::sim
