// Which floors a player's client keeps in view and which monsters it is told
// about after an abrupt arrival.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "sim/map/floor_stacks.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Works out which floors matter to an actor and turns what is there into data for its client.
// Stair links give the neighbouring floors, floor stacks give the see-through lower ones, and the
// actor's instance may add the rest; the interest scope is the union of these. Monster snapshots
// use the actor's floor, its neighbours and the see-through floors, narrowed by a pixel radius.
// Door states are written as JSON for whatever floors the caller passes.
constexpr double kInterestRadiusSquared = 589'824.0;  // 768 pixels, 48 tiles

}  // namespace

std::vector<std::int64_t> HeadlessDungeonState::neighboringFloorIdsFor(std::int64_t floorId) const {
  std::vector<std::int64_t> out;
  for (const HeadlessStairLink& link : _stairsOnFloor(floorId)) {
    // Several stairs may lead to one floor and a link may stay on its own floor, so both cases are
    // skipped: from floor 4, links to 5, 4, 6 and 5 give 5, 6 in link order.
    if (link.toFloor == floorId || std::find(out.begin(), out.end(), link.toFloor) != out.end()) continue;
    out.push_back(link.toFloor);
  }
  return out;
}

std::vector<std::int64_t> HeadlessDungeonState::seeThroughLowerFloorIdsFor(std::int64_t floorId) const {
  // A generated floor shows the deeper levels of its own instance, in the
  // shard's order; the persistent stack does not hold generated floors.
  const WorldInstanceShard* shard = _shardForFloor(floorId);
  // For a floor that no shard holds the instance stack stays empty, which leaves the persistent
  // stack to supply the lower floors.
  const std::vector<std::int64_t> instanceStack = shard == nullptr ? std::vector<std::int64_t>{} : shard->floorIds;
  std::vector<std::int64_t> ids;
  for (const HeadlessFloorEntry* entry : _staticFloors()) ids.push_back(entry->id);
  return FloorStacks::seeThroughLowerFloorIds(floorId, instanceStack, FloorStacks::persistentStackIdsFromRegistry(ids));
}

std::vector<std::int64_t> HeadlessDungeonState::instanceFloorIdsFor(const std::string& actorId) const {
  const WorldInstanceShard* shard = _shardForActor(actorId);
  return shard == nullptr ? std::vector<std::int64_t>{} : shard->floorIds;
}

std::vector<std::int64_t> HeadlessDungeonState::deriveFloorInterestScopeFor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {};
  // The set drops floors named by more than one source and puts the result in ascending order:
  // floor 4 with neighbours 5 and 3 gives 3, 4, 5.
  std::set<std::int64_t> scope{a->floorId};
  for (std::int64_t id : neighboringFloorIdsFor(a->floorId)) scope.insert(id);
  for (std::int64_t id : seeThroughLowerFloorIdsFor(a->floorId)) scope.insert(id);
  const auto instance = instanceFloorIdsFor(actorId);
  // The shard was looked up by actor, not by floor, so its floors join the scope only when the
  // actor stands on one of them.
  if (std::find(instance.begin(), instance.end(), a->floorId) != instance.end()) {
    scope.insert(instance.begin(), instance.end());
  }
  return std::vector<std::int64_t>(scope.begin(), scope.end());
}

EntitySnapshotEvent HeadlessDungeonState::_entitySnapshotEvent(const HeadlessMonsterSnapshot& m) {
  EntitySnapshotEvent e;
  e.entityId = m.entityId;
  e.floorId = m.floorId;
  e.worldX = m.x;
  e.worldY = m.y;
  e.hp = m.hp;
  e.maxHp = m.maxHp;
  e.alive = m.alive;
  e.spriteId = m.spriteId;
  e.name = m.name;
  // A step needs time left on its cooldown and both origin coordinates; otherwise the monster is
  // sent as standing, without an origin and with speed 0.
  e.moving = m.stepCooldownSeconds > 0 && m.stepFromX && m.stepFromY;
  if (e.moving) {
    e.fromX = m.stepFromX;
    e.fromY = m.stepFromY;
  }
  e.speed = e.moving ? m.speed : 0.0;
  e.motionSequence = m.motionSequence;
  e.disposition = m.disposition;
  return e;
}

std::vector<SimEvent> HeadlessDungeonState::_interestSnapshotsFor(const std::string& actorId) const {
  const HeadlessActor* a = actorState(actorId);
  if (a == nullptr) return {};
  std::set<std::int64_t> others;
  for (std::int64_t id : seeThroughLowerFloorIdsFor(a->floorId)) others.insert(id);
  for (std::int64_t id : neighboringFloorIdsFor(a->floorId)) others.insert(id);
  std::vector<SimEvent> events;
  monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!m->alive) return;
    if (m->floorId != a->floorId && !others.contains(m->floorId)) return;
    const double dx = m->x - a->x;
    const double dy = m->y - a->y;
    // Squares are compared, so no root is needed. An offset of 600 by 400 gives 520,000 and is
    // inside; 600 by 500 gives 610,000 and is out. Monsters on other floors are measured by the
    // same x and y, as if the floors lay on top of each other.
    if (dx * dx + dy * dy > kInterestRadiusSquared) return;
    events.emplace_back(_entitySnapshotEvent(*m));
  });
  // NPC snapshots follow the monsters and pass no floor or radius test here.
  for (SimEvent& e : _ports->npcInterestSnapshotsForActor(*this, actorId)) events.push_back(std::move(e));
  return events;
}

nlohmann::ordered_json HeadlessDungeonState::floorDynamicsWireFor(const std::vector<std::int64_t>& floorIds) const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::int64_t id : floorIds) {
    // Unknown floors are left out, so the list can be shorter than floorIds; entries are matched
    // by their floorId, not by position.
    if (!authority.hasFloor(id)) continue;
    const FloorDynamicProjection projection = authority.dynamicProjection(id);
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["floorId"] = id;
    entry["revision"] = projection.revision;
    nlohmann::ordered_json doors = nlohmann::ordered_json::array();
    for (const FloorDoorCell& d : projection.doors) {
      nlohmann::ordered_json door = nlohmann::ordered_json::object();
      door["x"] = d.x;
      door["y"] = d.y;
      door["gid"] = d.gid;
      doors.push_back(std::move(door));
    }
    entry["doors"] = std::move(doors);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace quill::sim
