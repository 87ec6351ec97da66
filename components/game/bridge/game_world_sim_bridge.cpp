#include "components/game/bridge/game_world_sim_bridge.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "components/game/bridge/solo_stash.h"
#include "components/game/bridge/solo_world.h"
#include "net/net_session.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/quests/doll_tutorial.h"
#include "sim/server/stash_coordinator.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/monster_world_save.h"
#include "sim/world/spawn_nodes.h"
#include "sim/world/world_instances.h"

namespace quill::client {

std::string worldDrainNoticeText(std::int64_t remainingSeconds) {
  switch (remainingSeconds) {
    case 300:
      return "This world is closing in 5 minutes. You will be moved to another world.";
    case 60:
      return "This world is closing in 1 minute.";
    case 30:
      return "This world is closing in 30 seconds.";
    default:
      return "This world is closing.";
  }
}

GameWorldSimBridge::GameWorldSimBridge(std::shared_ptr<SoloWorld> solo, Session session, BridgePorts ports)
    : _solo(std::move(solo)), _session(std::move(session)), _ports(std::move(ports)) {
  wireOccupancy();
}

GameWorldSimBridge::~GameWorldSimBridge() = default;

bool GameWorldSimBridge::offline() const {
  return !_session.linkConnected || !_session.linkConnected();
}

bool GameWorldSimBridge::isSimAuthority() const {
  if (_solo == nullptr) return false;
  return _session.isSimAuthority ? _session.isSimAuthority() : netSession().isSimAuthority();
}

std::string GameWorldSimBridge::actorIdForLocal() const {
  if (offline() || !_session.sessionActorId) return sim::submitIntentActorId(std::nullopt);
  return sim::submitIntentActorId(_session.sessionActorId());
}

bool GameWorldSimBridge::isLocalActor(const std::string& actorId) const {
  return actorId == kLocalActorId || actorId == actorIdForLocal();
}

bool GameWorldSimBridge::isSubmitterActor(const std::string& actorId) const {
  const std::optional<std::string> session =
      _session.sessionActorId ? std::optional(_session.sessionActorId()) : std::nullopt;
  return actorId == sim::submitIntentActorId(session);
}

std::vector<std::string> GameWorldSimBridge::localActorIdsForDynamicCollision() const {
  std::vector<std::string> ids{kLocalActorId};
  const std::string forLocal = actorIdForLocal();
  if (forLocal != kLocalActorId) ids.push_back(forLocal);
  if (_session.sessionActorId) {
    std::string session = _session.sessionActorId();
    if (!session.empty() && session != forLocal && session != kLocalActorId) ids.push_back(std::move(session));
  }
  return ids;
}

std::int64_t GameWorldSimBridge::currentFloorId() const {
  if (_ports.currentFloorId) return _ports.currentFloorId();
  const sim::HeadlessActor* hero = _solo != nullptr ? _solo->hero() : nullptr;
  return hero != nullptr ? hero->floorId : 0;
}

SoloStash& GameWorldSimBridge::soloStash() {
  if (_soloStash == nullptr) {
    // The ports are read at each use: the world root installs them after the bridge exists.
    _soloStash = std::make_unique<SoloStash>(
        [this]() -> std::optional<nlohmann::ordered_json> {
          return _ports.readSoloStash ? _ports.readSoloStash() : std::nullopt;
        },
        [this](const nlohmann::ordered_json& stash) {
          if (_ports.writeSoloStash) _ports.writeSoloStash(stash);
        });
  }
  return *_soloStash;
}

std::vector<sim::SimEvent> GameWorldSimBridge::submitAndApply(const sim::SimIntent& intent) {
  // Only a world of this client's own keeps its stash with the save: a
  // client bound to a server whose link is down (reconnecting) would open an
  // empty stash over the copy of the server's bag, and show it as the truth.
  if (offline() && _solo != nullptr && isSimAuthority()) {
    if (const std::optional<sim::StashRequest> request = sim::stashRequestOf(intent)) {
      std::vector<sim::SimEvent> events{soloStash().submit(_solo->world(), kLocalActorId, *request, currentFloorId())};
      applyEvents(events);
      return events;
    }
  }
  if (!isSimAuthority()) {
    if (_session.submitRemote) _session.submitRemote(intent);
    return {};
  }
  std::vector<sim::SimEvent> events = _solo->submit(intent);
  applyEvents(events);
  return events;
}

void GameWorldSimBridge::tick(double frameSeconds) {
  if (!isSimAuthority()) return;
  enrollDollTutorial();
  // The world of solo play fills a node again only on the floor shown, and
  // not while the view changes floor: a due node waits for the player there.
  // The gate lives for this step only, as the world may outlive the bridge.
  struct GateScope {
    sim::HeadlessDungeonState& world;
    ~GateScope() { world.spawnNodeRespawnGate = nullptr; }
  } gate{_solo->world()};
  gate.world.spawnNodeRespawnGate = [this](std::int64_t floorId) {
    const bool changing = _ports.floorChangeInFlight && _ports.floorChangeInFlight();
    return sim::spawnNodeTimedRespawnAllowed(changing, floorId, currentFloorId());
  };
  const std::vector<sim::SimEvent> events = _solo->frame(frameSeconds);
  applyEvents(events);
  // A monster the world no longer holds alive gives up its tile, also when no
  // event said so (a despawn by a rule that sends nothing).
  const sim::HeadlessDungeonState& world = _solo->world();
  const bool removed = _collision.retainLiveMonsters([&](std::int64_t id) {
    const sim::HeadlessMonsterSnapshot* m = world.monster(id);
    return m != nullptr && m->alive;
  });
  if (removed) syncDynamicCollisionToPresentation();
}

void GameWorldSimBridge::enrollDollTutorial() {
  // Once per bridge, at the first tick the world holds the hero: a start the
  // rule declined (a trained or finished character) is not asked again.
  if (_dollTutorialEnrolled || _solo == nullptr || _solo->world().actorState(kLocalActorId) == nullptr) return;
  _dollTutorialEnrolled = true;
  applyEvents(sim::DollTutorial::syncStart(_solo->world(), kLocalActorId));
}

void GameWorldSimBridge::runGuarded(const Handler& handler, const sim::SimEvent& event) {
  try {
    handler(event);
  } catch (const std::exception& e) {
    ++_handlerFaults;
    _lastHandlerFault = std::string(event.tag()) + ": " + e.what();
  } catch (...) {
    ++_handlerFaults;
    _lastHandlerFault = std::string(event.tag()) + ": unknown fault";
  }
}

void GameWorldSimBridge::applyEvents(const std::vector<sim::SimEvent>& events) {
  if (events.empty()) return;
  for (const BatchHook& hook : _beforeBatch) {
    try {
      hook(events);
    } catch (const std::exception& e) {
      ++_handlerFaults;
      _lastHandlerFault = std::string("before batch: ") + e.what();
    }
  }
  // A handler may apply a nested batch (a submission from inside a handler),
  // so the order is built in a local copy of the reused buffer.
  std::vector<const sim::SimEvent*> ordered;
  ordered.swap(_ordered);
  ordered.clear();
  ordered.reserve(events.size());
  for (const sim::SimEvent& e : events) {
    if (e.is<sim::EntityDamagedEvent>()) ordered.push_back(&e);
  }
  for (const sim::SimEvent& e : events) {
    if (!e.is<sim::EntityDamagedEvent>()) ordered.push_back(&e);
  }
  for (const sim::SimEvent* e : ordered) {
    // Handlers are added while the client is wired, never from inside one, so
    // the list is stable for the loop.
    const std::vector<Handler>& handlers = _handlers[static_cast<std::size_t>(e->kind())];
    for (std::size_t i = 0; i < handlers.size(); ++i) runGuarded(handlers[i], *e);
  }
  ordered.swap(_ordered);
  syncDynamicCollisionToPresentation();
}

void GameWorldSimBridge::claimActor(const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y) {
  if (actorId.empty()) return;
  for (const std::string& local : localActorIdsForDynamicCollision()) {
    if (actorId == local) return;
  }
  _collision.reconcileActor(actorId, floorId, x, y);
}

void GameWorldSimBridge::wireOccupancy() {
  on<sim::MoveStartedEvent>([this](const sim::MoveStartedEvent& e) { claimActor(e.actorId, e.floorId, e.toX, e.toY); });
  on<sim::ActorPulledEvent>([this](const sim::ActorPulledEvent& e) { claimActor(e.actorId, e.floorId, e.toX, e.toY); });
  on<sim::TravelEvent>([this](const sim::TravelEvent& e) { claimActor(e.actorId, e.floorId, e.toX, e.toY); });
  on<sim::ActorJoinedEvent>([this](const sim::ActorJoinedEvent& e) { claimActor(e.actorId, e.floorId, e.toX, e.toY); });
  on<sim::ActorLeftEvent>([this](const sim::ActorLeftEvent& e) { (void)_collision.removeActor(e.actorId); });
  on<sim::ActorRevivedEvent>(
      [this](const sim::ActorRevivedEvent& e) { claimActor(e.actorId, e.floorId, e.tileX, e.tileY); });
  on<sim::ActorDamagedEvent>([this](const sim::ActorDamagedEvent& e) {
    if (e.hp < 1) (void)_collision.removeActor(e.actorId);
  });
  on<sim::NpcSnapshotEvent>(
      [this](const sim::NpcSnapshotEvent& e) { _collision.reconcileNpc(e.floorId, e.npcId, e.tileX, e.tileY); });
  on<sim::EntitySnapshotEvent>([this](const sim::EntitySnapshotEvent& e) {
    const sim::TileXY t = authoritativeTileFromWorld(e.worldX, e.worldY);
    _collision.reconcileMonster(e.alive && e.hp >= 1, e.entityId, e.floorId, t.x, t.y);
  });
  on<sim::EntityKilledEvent>([this](const sim::EntityKilledEvent& e) {
    _collision.removeKey(ClientDynamicCollisionIndex::monsterKey(e.entityId));
  });
  on<sim::EntityDespawnedEvent>([this](const sim::EntityDespawnedEvent& e) {
    _collision.removeKey(ClientDynamicCollisionIndex::monsterKey(e.entityId));
  });
  on<sim::DoorToggledEvent>(
      [this](const sim::DoorToggledEvent& e) { _doors.remember(e.floorId, e.tileX, e.tileY, e.gid); });
  on<sim::InstanceClosedEvent>([this](const sim::InstanceClosedEvent& e) { forgetFloors(e.floorIds); });
  on<sim::WorldDrainNoticeEvent>([this](const sim::WorldDrainNoticeEvent& e) {
    if (_ports.banner) _ports.banner(worldDrainNoticeText(e.remainingSeconds), 8);
  });
  on<sim::AdminCommandAppliedEvent>([this](const sim::AdminCommandAppliedEvent& e) {
    if (isLocalActor(e.actorId) && _ports.chatLine) _ports.chatLine(e.message);
  });
}

void GameWorldSimBridge::syncDynamicCollisionToPresentation() {
  if (!_ports.reconcileAuthoritativeDynamicTiles) return;
  const std::int64_t floor = currentFloorId();
  std::optional<sim::TileXY> own;
  if (_solo != nullptr) {
    const sim::HeadlessActor* me = _solo->world().actorState(actorIdForLocal());
    if (me != nullptr && me->floorId == floor) own = authoritativeTileFromWorld(me->x, me->y);
  }
  _ports.reconcileAuthoritativeDynamicTiles(
      floor, _collision.occupiedTilesOnFloor(floor, localActorIdsForDynamicCollision(), own));
}

void GameWorldSimBridge::removeActorOccupancy(const std::string& actorId) {
  (void)_collision.removeActor(actorId);
}

void GameWorldSimBridge::indexSnapshotPlayerOccupancy(const nlohmann::json& players, std::set<std::int64_t> floorIds) {
  if (floorIds.empty()) floorIds.insert(currentFloorId());
  const std::vector<std::string> locals = localActorIdsForDynamicCollision();
  applyClientActorOccupancyFromSnapshotPlayers(_collision, players, floorIds, {locals.begin(), locals.end()});
  syncDynamicCollisionToPresentation();
}

void GameWorldSimBridge::applyLiveDoorsToMap(std::int64_t floorId, DoorLayers& layers) const {
  if (_solo == nullptr) {
    _doors.applyLiveDoorsToMap(floorId, layers, {});
    return;
  }
  _doors.applyLiveDoorsToMap(floorId, layers, _solo->world().doorsOnFloor(floorId));
}

void GameWorldSimBridge::forgetFloors(const std::vector<std::int64_t>& floorIds) {
  _doors.forgetFloors(floorIds);
  for (std::int64_t f : floorIds) _collision.clearFloor(f);
}

sim::SavedMonsterWorld GameWorldSimBridge::captureMonsterWorld(std::int64_t nowEpochMs) const {
  if (_solo == nullptr) return {};
  return sim::captureMonsterWorld(_solo->world(), nowEpochMs);
}

void GameWorldSimBridge::restoreMonsterWorld(const sim::SavedMonsterWorld& saved) {
  if (_solo == nullptr) return;
  // The saved monsters replace those the world holds on the floors the save
  // covers; the restore itself only adds, so a second restore (a reload, a
  // save taken after the floors were populated) would double every monster.
  sim::HeadlessDungeonState& world = _solo->world();
  const std::set<std::int64_t> captured(saved.floorsCaptured.begin(), saved.floorsCaptured.end());
  std::set<std::int64_t> floors = captured;
  for (const sim::SavedMonsterSnapshot& m : saved.live) floors.insert(m.floorId);
  std::vector<std::int64_t> replaced;
  world.monsters.forEach([&](const std::int64_t& id, const std::unique_ptr<sim::HeadlessMonsterSnapshot>& m) {
    if (m->isFriendly()) return;
    // A dungeon's generated floor is replaced only when the save took it
    // whole (what it left alive, none on a cleared floor) and its dungeon
    // stands again; else it keeps the roster and boss it opened with, as a
    // save that took none of it would leave the resumed dungeon empty.
    if (sim::isInstanceFloorId(m->floorId)) {
      if (captured.contains(m->floorId) && world._shardForFloor(m->floorId) != nullptr) replaced.push_back(id);
      return;
    }
    if (floors.contains(m->floorId)) replaced.push_back(id);
  });
  for (const std::int64_t id : replaced) world.unregisterMonster(id);
  sim::restoreMonsterWorld(world, saved);
  // The restored monsters hold new tiles: the claims of the old ones go.
  (void)_collision.retainLiveMonsters([this](std::int64_t id) {
    const sim::HeadlessMonsterSnapshot* m = _solo->world().monster(id);
    return m != nullptr && m->alive;
  });
  syncDynamicCollisionToPresentation();
}

std::optional<double> GameWorldSimBridge::activeDungeonTimeoutRemainingSeconds() const {
  if (_solo == nullptr) return std::nullopt;
  const sim::HeadlessInstanceState* active = _solo->world().activeInstance();
  if (active == nullptr || active->timeoutSeconds < 1) return std::nullopt;
  return active->timeoutRemainingSeconds;
}

}  // namespace quill::client
