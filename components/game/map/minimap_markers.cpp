/*
 * Gathers what the maps pin on a floor besides terrain: party members and quest targets. Party
 * markers come from a member list and a pose lookup handed in by the caller, so that half never
 * touches the world itself. Quest markers are joined from several sim sources into one list, using
 * an atlas that stays in function statics between calls.
 */
#include "components/game/map/minimap_markers.h"

#include <algorithm>
#include <memory>

#include "components/game/creatures/quest_head_marker.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

std::vector<MinimapPartyMarker> minimapPartyMarkers(
    std::int64_t floorId, const std::string& leaderActorId, const std::string& localActorId,
    const std::vector<MinimapPartyMember>& members,
    const std::function<std::optional<MinimapPartyPose>(const std::string& actorId)>& poseOf) {
  std::vector<MinimapPartyMarker> markers;
  // Calling an empty std::function would throw, so a missing lookup gives no markers instead.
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
  // The address check spares the element-by-element compare when both names refer to one list.
  return &a == &b || a == b;
}

const sim::QuestMarkerAtlas& questMarkerAtlasFor(const sim::HeadlessDungeonState& world) {
  static const void* builtFor = nullptr;
  static std::unique_ptr<sim::QuestMarkerAtlas> atlas;
  // The key is the world's address, so calls that alternate between two worlds rebuild the atlas
  // each time. A returned reference holds only until a call with another world replaces the atlas.
  if (atlas == nullptr || builtFor != &world) {
    atlas = std::make_unique<sim::QuestMarkerAtlas>(sim::QuestMarkerAtlas::fromWorld(world));
    builtFor = &world;
  }
  return *atlas;
}

std::vector<QuestMarker> collectQuestMapMarkers(const sim::HeadlessDungeonState& world, const sim::HeadlessActor& hero,
                                                const std::vector<std::string>& sensedLoreIds) {
  try {
    // Adds up the stacks of one item class: stacks of 3, 0 and 4 count as 7, as an entry of zero
    // or less adds nothing.
    const sim::HeldCount held = [&hero](std::int64_t itemClassId) {
      std::int64_t count = 0;
      for (const sim::HeadlessInventoryEntry& entry : hero.inventory) {
        if (entry.itemClassId == itemClassId && entry.count > 0) count += entry.count;
      }
      return count;
    };
    const sim::QuestFlagTest flag = [&hero](std::string_view name) { return hero.storyFlag(name); };
    std::vector<QuestMarker> markers = sim::activeQuestMarkers(questMarkerAtlasFor(world), held, hero.questLog, flag);
    const std::vector<QuestMarker> offers = sim::questOfferMarkers(questOfferNpcIds(world, hero, QuestOffers::everyBoard));
    markers.insert(markers.end(), offers.begin(), offers.end());
    for (QuestMarker& giver : sim::nextStoryGiverMarkers(hero.questLog)) {
      // A giver is dropped only if an offer has the very same floor and tile. The test can still
      // read offers because its markers were copied, not moved, into the result.
      const bool offered = std::any_of(offers.begin(), offers.end(), [&giver](const QuestMarker& offer) {
        return offer.floorId == giver.floorId && offer.x == giver.x && offer.y == giver.y;
      });
      if (!offered) markers.push_back(std::move(giver));
    }
    for (QuestMarker& lore : sim::senseLoreMarkers(sensedLoreIds, flag)) markers.push_back(std::move(lore));
    return markers;
  } catch (const std::exception&) {
    // A map without quest pins is better than a map that fails to draw.
    return {};
  }
}

}  // namespace quill::client
