/*
 * Answers the maps' questions about floors and the hero, and keeps the walk goal and the night
 * event's marks in two process-wide singletons. Most of the functions hold no state: they read
 * floor definitions, the cache or the world and return a value, empty when the thing asked about
 * is absent. minimapWalkTo is the one that acts, asking the world root for a walk and then
 * recording or clearing the goal. Party markers join the party state (who) with the world (where)
 * and leave the filtering to minimapPartyMarkers.
 */
#include "components/game/map/minimap_queries.h"

#include <exception>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hud_state.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/party/party_state.h"
#include "components/game/world/world_root.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_stacks.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

MinimapDestination& MinimapDestination::instance() {
  static MinimapDestination destination;
  return destination;
}

void MinimapDestination::set(std::optional<MinimapGoal> goal) {
  if (goal == _value) return;
  // Stored before the notification, so a listener that reads value() already sees the new goal.
  _value = goal;
  notifyListeners();
}

std::optional<MinimapGoal> MinimapDestination::on(std::int64_t floorId) const {
  if (_value && _value->floorId == floorId) return _value;
  return std::nullopt;
}

std::vector<WorldMapStairMarker> minimapStairMarkers(std::int64_t floorId) {
  std::vector<WorldMapStairMarker> markers;
  const sim::DungeonFloor* floor = sim::DungeonFloors::byId(floorId);
  if (floor == nullptr) return markers;
  for (const sim::DungeonStair& stair : floor->stairs) {
    markers.push_back({.x = stair.x, .y = stair.y, .kind = sim::FloorStacks::worldMapStairKind(stair.kind, stair.dir)});
  }
  return markers;
}

std::vector<WorldMapStairMarker> minimapStairMarkers(std::int64_t floorId, const SoloWorld& world) {
  // A registered floor takes its stairs from the definition alone. Only other floors ask the
  // world, and one it does not hold gives no markers.
  if (sim::DungeonFloors::isRegisteredFloor(floorId)) return minimapStairMarkers(floorId);
  std::vector<WorldMapStairMarker> markers;
  const sim::HeadlessFloorEntry* floor = world.floor(floorId);
  if (floor == nullptr) return markers;
  for (const sim::HeadlessStairLink& stair : floor->stairs) {
    markers.push_back({.x = stair.x, .y = stair.y, .kind = sim::FloorStacks::worldMapStairKind(stair.kind, stair.dir)});
  }
  return markers;
}

std::string minimapFloorName(std::int64_t floorId, const MinimapCache& cache) {
  // A definition with an empty name counts as having none and falls through to the snapshot.
  if (const sim::DungeonFloor* floor = sim::DungeonFloors::byId(floorId); floor != nullptr && !floor->name.empty()) {
    return floor->name;
  }
  if (const auto snapshot = cache.snapshotFor(floorId); snapshot != nullptr && snapshot->floorName()) {
    return *snapshot->floorName();
  }
  return "Floor " + std::to_string(floorId);
}

std::vector<std::int64_t> minimapFloorStack(std::int64_t floorId, const MinimapCache& cache) {
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> graph;
  for (const sim::DungeonFloor& floor : sim::DungeonFloors::floors()) {
    // An instance floor gets no entry of its own here, though another floor's stairs may still
    // name it as a target.
    if (sim::isInstanceFloorId(floor.id)) continue;
    std::vector<std::int64_t> targets;
    targets.reserve(floor.stairs.size());
    for (const sim::DungeonStair& stair : floor.stairs) targets.push_back(stair.toFloor);
    graph.emplace_back(floor.id, std::move(targets));
  }
  std::vector<std::int64_t> kept;
  for (const std::int64_t id : sim::FloorStacks::worldMapFloorStack(floorId, graph)) {
    // With a stack of 3, 2, 1, asked for floor 2 and holding a picture of 1 only, this keeps 2, 1:
    // the stack's order survives the filter.
    if (id == floorId || cache.snapshotFor(id) != nullptr) kept.push_back(id);
  }
  // If nothing was kept the floor itself becomes the list, so the result holds at least one floor.
  if (kept.empty()) kept.push_back(floorId);
  return kept;
}

std::optional<std::pair<std::int64_t, std::int64_t>> minimapPlayerTile(const sim::HeadlessActor* hero) {
  if (hero == nullptr) return std::nullopt;
  return std::pair{hero->tileX(), hero->tileY()};
}

std::int64_t minimapPlayerLevel(const sim::HeadlessActor* hero) {
  // Online the world's copy of the hero takes its experience from the
  // server's snapshots, so its level is the server's.
  return hero != nullptr ? hero->level() : 1;
}

std::optional<sim::DeathMarker> collectDeathMapMarker(const sim::HeadlessActor* hero, std::int64_t floorId,
                                                      std::int64_t nowEpochMs) {
  if (hero == nullptr) return std::nullopt;
  // The marker is judged against the time passed in, so the caller owns the clock.
  const auto active = sim::DeathMarker::activeOrNull(hero->deathMarker, nowEpochMs);
  if (!active || active->floorId != floorId) return std::nullopt;
  return active;
}

std::vector<MinimapPartyMarker> collectMinimapPartyMarkers(const PartyState& party,
                                                           const sim::HeadlessDungeonState& world,
                                                           std::int64_t floorId) {
  try {
    const std::vector<sim::PartyMemberView>& members = party.members();
    // minimapPartyMarkers makes the same check; made here, it spares copying the list.
    if (members.size() < 2) return {};
    // The hero is listed under the session's id, which the world's copy
    // keeps as "local": the id the list itself uses is the one left out.
    std::string localActorId = party.localActorId();
    std::vector<MinimapPartyMember> listed;
    listed.reserve(members.size());
    for (const sim::PartyMemberView& member : members) {
      // Until a member tests as local, the party's own idea of the local id stands.
      if (party.isLocalActor(member.actorId)) localActorId = member.actorId;
      listed.push_back({.actorId = member.actorId, .name = member.name});
    }
    // A party without a leader passes an empty id, and since members with empty ids are skipped,
    // no marker is flagged as leader. The lambda may borrow world by reference because it is
    // called only before this call returns.
    return minimapPartyMarkers(floorId, party.leaderActorId().value_or(std::string()), localActorId, listed,
                               [&world](const std::string& id) -> std::optional<MinimapPartyPose> {
                                 const sim::HeadlessActor* actor = world.actorState(id);
                                 if (actor == nullptr) return std::nullopt;
                                 return MinimapPartyPose{actor->floorId, actor->tileX(), actor->tileY()};
                               });
  } catch (const std::exception&) {
    return {};
  }
}

bool minimapWalkTo(GameWorldRoot& root, std::int64_t x, std::int64_t y, const MinimapCache& cache,
                   MinimapDestination& destination) {
  try {
    Character& hero = root.population().hero();
    bool started = false;
    // A dead or airborne hero is turned away before walkedByHand(), so that call is made only
    // right before a walk is tried.
    if (!hero.dead() && !hero.inFlight()) {
      hero.walkedByHand();
      started = root.walkTo(x, y);
    }
    if (!started) {
      root.hudState().banner.show(kNoWayText);
      // Planning a way that does not exist ends the walk under way: the goal
      // it was heading for would otherwise stay marked with nobody going there.
      if (!root.walkingRoute()) destination.set(std::nullopt);
      return false;
    }
    // The tile is on the hero's floor, which the cache knows from MinimapWidget::poll(). Without a
    // current floor the walk still counts as started.
    if (const auto floor = cache.currentFloorId()) destination.set(MinimapGoal{*floor, x, y});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

NightReignMinimapMarks& NightReignMinimapMarks::instance() {
  static NightReignMinimapMarks marks;
  return marks;
}

void NightReignMinimapMarks::apply(std::int64_t floorId, std::vector<std::int64_t> tiles,
                                   std::vector<std::int64_t> bossTiles) {
  // The limit counts numbers, not tiles: 4096 values are 2048 column and row pairs. As it is even,
  // the cut never splits a pair. Each list is cut on its own.
  if (tiles.size() > kMaxValues) tiles.resize(kMaxValues);
  if (bossTiles.size() > kMaxValues) bossTiles.resize(kMaxValues);
  // Two empty lists do the same as clear(), whatever floor they name.
  if (tiles.empty() && bossTiles.empty()) {
    _marks.reset();
    return;
  }
  _marks = NightReignMapMarks{.floorId = floorId, .tiles = std::move(tiles), .bossTiles = std::move(bossTiles)};
}

std::optional<NightReignMapMarks> NightReignMinimapMarks::on(std::int64_t floorId) const {
  if (!_marks || _marks->floorId != floorId) return std::nullopt;
  return _marks;
}

}  // namespace quill::client
