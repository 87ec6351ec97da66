#include "components/game/map/minimap_markers.h"

#include "components/game/creatures/quest_head_marker.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

QuestMarkerKind kindOf(sim::QuestObjective objective) {
  switch (objective) {
    case sim::QuestObjective::kill:
      return QuestMarkerKind::hunt;
    case sim::QuestObjective::talk:
    case sim::QuestObjective::deliver:
      return QuestMarkerKind::talk;
    case sim::QuestObjective::investigate:
      return QuestMarkerKind::investigate;
    case sim::QuestObjective::craft:
      return QuestMarkerKind::forge;
    case sim::QuestObjective::collect:
      break;
  }
  return QuestMarkerKind::custom;
}

void addAtNpc(std::vector<QuestMarker>& out, std::string_view npcId, const std::string& questId,
              const std::string& label, QuestMarkerKind kind) {
  const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(npcId);
  if (npc == nullptr) return;
  // Where the NPC stands: a placement of the content moves it off the table's tile.
  out.push_back({.questId = questId,
                 .label = label,
                 .kind = kind,
                 .floorId = npc->floorId,
                 .x = npc->spawnTileX(),
                 .y = npc->spawnTileY()});
}

}  // namespace

std::vector<MinimapPartyMarker> minimapPartyMarkers(
    std::int64_t floorId, const std::string& leaderActorId, const std::string& localActorId,
    const std::vector<MinimapPartyMember>& members,
    const std::function<std::optional<MinimapPartyPose>(const std::string& actorId)>& poseOf) {
  std::vector<MinimapPartyMarker> markers;
  if (members.size() < 2 || !poseOf) return markers;
  for (const MinimapPartyMember& member : members) {
    if (member.actorId.empty() || member.actorId == localActorId) continue;
    const std::optional<MinimapPartyPose> pose = poseOf(member.actorId);
    if (!pose || pose->floorId != floorId) continue;
    markers.push_back({.actorId = member.actorId,
                       .name = member.name,
                       .x = pose->x,
                       .y = pose->y,
                       .isLeader = member.actorId == leaderActorId});
  }
  return markers;
}

bool minimapPartyMarkersEqual(const std::vector<MinimapPartyMarker>& a, const std::vector<MinimapPartyMarker>& b) {
  return &a == &b || a == b;
}

std::vector<QuestMarker> collectQuestMapMarkers(const sim::HeadlessDungeonState& world,
                                                const sim::HeadlessActor& hero) {
  std::vector<QuestMarker> markers;
  try {
    const auto held = [&hero](std::int64_t itemClassId) {
      std::int64_t count = 0;
      for (const sim::HeadlessInventoryEntry& entry : hero.inventory) {
        if (entry.itemClassId == itemClassId && entry.count > 0) count += entry.count;
      }
      return count;
    };
    for (const auto& [questId, entry] : hero.questLog) {
      if (!entry.accepted || entry.completed) continue;
      const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(questId);
      if (quest == nullptr) continue;
      if (sim::questObjectiveMet(*quest, &entry, held)) {
        addAtNpc(markers, quest->giver, questId, quest->title, QuestMarkerKind::turnIn);
        continue;
      }
      const QuestMarkerKind kind = kindOf(quest->objective);
      if (!quest->mapMarkers.empty()) {
        for (const sim::QuestMapPoint& point : quest->mapMarkers) {
          markers.push_back({.questId = questId,
                             .label = quest->title,
                             .kind = kind,
                             .floorId = point.floor,
                             .x = point.x,
                             .y = point.y});
        }
        continue;
      }
      for (const std::string& npcId : quest->talkTargetNpcIds()) addAtNpc(markers, npcId, questId, quest->title, kind);
    }
    for (const std::string& npcId : questOfferNpcIds(world, hero)) {
      const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(npcId);
      if (npc == nullptr) continue;
      addAtNpc(markers, npcId, "offer:" + npcId, std::string(npc->name), QuestMarkerKind::offer);
    }
  } catch (const std::exception&) {
    // A map without quest pins is better than a map that fails to draw.
    return {};
  }
  return markers;
}

std::vector<QuestMarker> questMarkersOnFloor(const std::vector<QuestMarker>& markers, std::int64_t floorId) {
  std::vector<QuestMarker> on;
  for (const QuestMarker& marker : markers) {
    if (marker.floorId == floorId) on.push_back(marker);
  }
  return on;
}

std::set<std::int64_t> questMarkerFloors(const std::vector<QuestMarker>& markers) {
  std::set<std::int64_t> floors;
  for (const QuestMarker& marker : markers) floors.insert(marker.floorId);
  return floors;
}

}  // namespace quill::client
