#pragma once
// What the minimap and the world map mark besides the terrain: where the
// hero's quests lead, where the other members of its party stand, and the
// floor's stairs. Everything is recomputed from the world on each call, so
// the maps poll; the lists compare by value, so an unchanged list never
// repaints a map.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/map/floor_stacks.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
}  // namespace quill::sim

namespace quill::client {

enum class QuestMarkerKind { offer, turnIn, talk, investigate, hunt, dungeon, forge, custom };

struct QuestMarker {
  std::string questId;
  std::string label;
  QuestMarkerKind kind = QuestMarkerKind::custom;
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const QuestMarker&) const = default;
};

struct MinimapPartyMarker {
  std::string actorId;
  std::string name;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool isLeader = false;
  bool operator==(const MinimapPartyMarker&) const = default;
};

// Where a party member's figure stands.
struct MinimapPartyPose {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct MinimapPartyMember {
  std::string actorId;
  std::string name;
};

struct WorldMapStairMarker {
  std::int64_t x = 0;
  std::int64_t y = 0;
  sim::WorldMapStairKind kind = sim::WorldMapStairKind::down;
  bool operator==(const WorldMapStairMarker&) const = default;
};

// The markers of the party's other members on one floor, in party order: none
// for a party of fewer than two, none for the local actor (however often the
// list holds it), for an empty id, for a member without a pose or on another floor.
[[nodiscard]] std::vector<MinimapPartyMarker> minimapPartyMarkers(
    std::int64_t floorId, const std::string& leaderActorId, const std::string& localActorId,
    const std::vector<MinimapPartyMember>& members,
    const std::function<std::optional<MinimapPartyPose>(const std::string& actorId)>& poseOf);
[[nodiscard]] bool minimapPartyMarkersEqual(const std::vector<MinimapPartyMarker>& a,
                                            const std::vector<MinimapPartyMarker>& b);

// The hero's quest markers on every floor, in this order: the accepted quests'
// (their map points, or the NPC to talk to, while under way; the giver once
// the objective is met), then one offer at each quest giver with a quest the
// hero may take now. A quest whose giver or points are unknown marks nothing.
[[nodiscard]] std::vector<QuestMarker> collectQuestMapMarkers(const sim::HeadlessDungeonState& world,
                                                              const sim::HeadlessActor& hero);
[[nodiscard]] std::vector<QuestMarker> questMarkersOnFloor(const std::vector<QuestMarker>& markers,
                                                           std::int64_t floorId);
[[nodiscard]] std::set<std::int64_t> questMarkerFloors(const std::vector<QuestMarker>& markers);

}  // namespace quill::client
