/*
 * Turns the events of a freshly opened instance into pending offers, kept in one map keyed by the
 * member asked, and later settles each answer against that map. offerAfterOpen relies on the
 * events of the opening itself, reading from them both the instance and the opener's arrival.
 * applyRespond takes the offer out first, then checks its age and the host's present party before
 * it teleports anyone. detachActor drops the offers that name an actor on either side.
 */
#include "sim/quests/activity_party_summon.h"

#include <algorithm>
#include <chrono>

#include "sim/core/clock.h"
#include "sim/map/story_dungeons.h"
#include "sim/parties/party_member_view.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"
#include "sim/world/activity_instance_entry.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/party_membership.h"
#include "sim/world/world_instances.h"

namespace quill::sim {
namespace {

std::string nameOf(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  return PartyMemberView::displayName(a == nullptr ? std::string_view() : std::string_view(a->name));
}

}  // namespace

std::vector<SimEvent> ActivityPartySummonAuthority::offerAfterOpen(const OpenInstanceIntent& intent,
                                                                   const std::vector<SimEvent>& openEvents,
                                                                   const std::vector<std::string>& partyMemberIds,
                                                                   const HeadlessDungeonState& world) {
  const StoryDungeon* activity = StoryDungeons::byClassId(intent.classId);
  if (activity == nullptr) return {};
  const InstanceOpenedEvent* opened = nullptr;
  for (const SimEvent& e : openEvents) {
    if (const auto* o = e.as<InstanceOpenedEvent>(); o != nullptr && o->classId == intent.classId) opened = o;
  }
  if (opened == nullptr || opened->instanceId.empty()) return {};
  // Opening alone is not enough: the events must also hold the opener's own travel to one of the
  // new instance's floors.
  const bool wentIn = std::any_of(openEvents.begin(), openEvents.end(), [&](const SimEvent& e) {
    const auto* travel = e.as<TravelEvent>();
    return travel != nullptr && travel->actorId == intent.actorId &&
           std::find(opened->floorIds.begin(), opened->floorIds.end(), travel->floorId) != opened->floorIds.end();
  });
  if (!wentIn) return {};

  const std::string fromName = nameOf(world, intent.actorId);
  const Timestamp time = _now->now();
  const auto* slot = world.instanceShards.get(opened->instanceId);
  const WorldInstanceShard* shard = slot == nullptr ? nullptr : slot->get();
  std::vector<SimEvent> events;
  for (const std::string& memberId : partyMemberIds) {
    if (memberId == intent.actorId) continue;
    const HeadlessActor* member = world.actorState(memberId);
    if (member == nullptr) continue;
    // The shard, when there is one, decides which floors count as inside; without it the floor
    // list of the opening event does.
    if (shard != nullptr
            ? shard->ownsFloor(member->floorId)
            : std::find(opened->floorIds.begin(), opened->floorIds.end(), member->floorId) != opened->floorIds.end()) {
      continue;
    }
    // A member holds one offer at a time: a later one replaces the earlier, even from another
    // host, and its minute starts anew.
    _offersByMember.insert_or_assign(memberId, ActivitySummonOffer{intent.actorId, opened->instanceId, time});
    events.emplace_back(ActivitySummonOfferedEvent{intent.actorId, fromName, memberId, intent.classId,
                                                   std::string(activity->title), opened->instanceId, kOfferSeconds});
  }
  return events;
}

std::vector<SimEvent> ActivityPartySummonAuthority::applyRespond(const RespondActivitySummonIntent& intent,
                                                                 HeadlessDungeonState& world,
                                                                 const PartyMembership& parties) {
  const auto reject = [&](std::string reason) {
    return std::vector<SimEvent>{SimEvent(ActivitySummonRejectedEvent{intent.actorId, std::move(reason)})};
  };
  const auto it = _offersByMember.find(intent.actorId);
  if (it == _offersByMember.end()) return reject("no_summon");
  // Copied, because the erase below destroys the map's element while the host and instance are
  // still needed.
  const ActivitySummonOffer offer = it->second;
  _offersByMember.erase(it);
  // Settled before the age is looked at, so a refusal after 70 seconds is still reported as
  // declined, while an acceptance then gets "summon_expired".
  if (!intent.accept) {
    return {SimEvent(ActivitySummonDeclinedEvent{offer.hostActorId, intent.actorId, nameOf(world, intent.actorId)})};
  }
  // Exactly a minute is still in time.
  if (_now->now() - offer.offeredAt > std::chrono::seconds(kOfferSeconds)) return reject("summon_expired");
  // The party is read at the time of the answer, so a member who has left the host's party since
  // the offer is turned away.
  const std::vector<std::string> party = parties.memberIdsFor(offer.hostActorId);
  if (std::find(party.begin(), party.end(), intent.actorId) == party.end()) return reject("not_in_party");
  ActivityInstanceEntry entry =
      teleportIntoActivityInstance(world, intent.actorId, offer.hostActorId, offer.instanceId);
  if (entry.refusal) return reject(std::move(*entry.refusal));
  return std::move(entry.events);
}

void ActivityPartySummonAuthority::detachActor(const std::string& actorId) {
  _offersByMember.erase(actorId);
  // Hosted offers are stored under other members' ids, so they are found only by going through the
  // whole map.
  std::erase_if(_offersByMember, [&](const auto& entry) { return entry.second.hostActorId == actorId; });
}

// The pointer leads into the map and holds until that entry is erased. Time alone removes nothing,
// so an offer past its minute can still be returned.
const ActivitySummonOffer* ActivityPartySummonAuthority::offerFor(const std::string& memberId) const {
  const auto it = _offersByMember.find(memberId);
  return it == _offersByMember.end() ? nullptr : &it->second;
}

}  // namespace quill::sim
