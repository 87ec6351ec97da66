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
#include "sim/quests/quest_markers.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
}  // namespace quill::sim

namespace quill::client {

using QuestMarker = sim::QuestMarker;
using QuestMarkerKind = sim::QuestMarkerKind;
using sim::questMarkerFloors;
using sim::questMarkersOnFloor;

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

// The places the quest markers point at, built once from the world's floors
// (kept for the last world asked about).
[[nodiscard]] const sim::QuestMarkerAtlas& questMarkerAtlasFor(const sim::HeadlessDungeonState& world);

// The hero's quest markers on every floor, in this order: the accepted
// quests' (their map points, hunting spots, talk targets, lore signs, the
// forge; where to hand them in once done), one offer at each quest giver with
// a quest the hero may take now, the next story givers standing where no offer
// stands, and the lore spots a quest master sensed that the hero has not read.
[[nodiscard]] std::vector<QuestMarker> collectQuestMapMarkers(const sim::HeadlessDungeonState& world,
                                                              const sim::HeadlessActor& hero,
                                                              const std::vector<std::string>& sensedLoreIds = {});

}  // namespace quill::client
