// The world mirror: what a server's snapshots, grants and events change in
// the client's copy of the world.
#include "components/game/net_sync/net_world_sync.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>

#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/map/client_dynamic_collision_index.h"
#include "components/game/map/game_map.h"
#include "components/game/net_sync/net_world_sync_internal.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/spell_playback.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/world/world_root.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "imports/headless_floors.h"
#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/map/floor_dynamic_delta.h"
#include "sim/map/floor_features.h"
#include "sim/map/move_rules.h"
#include "sim/monsters/monster_presentation.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_log.h"
#include "sim/quests/task_limit.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/protocol/replication_delta.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_event_applier.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/record_json.h"
#include "sim/world/weather.h"

namespace quill::client {

void NetWorldSync::upsertMonster(const sim::EntitySnapshotEvent& e) {
  if (_world == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  sim::HeadlessMonsterSnapshot* m = w.monster(e.entityId);
  if (m == nullptr) {
    if (!e.alive || e.entityId == 0 || w.monsters.size() >= kMaxMonsters) return;
    sim::HeadlessMonsterSnapshot record;
    record.entityId = e.entityId;
    record.creatureId = e.spriteId;
    record.spriteId = e.spriteId;
    record.floorId = e.floorId;
    record.x = e.worldX;
    record.y = e.worldY;
    record.hp = e.hp;
    record.maxHp = std::max<std::int64_t>(1, e.maxHp);
    record.alive = e.hp > 0;
    record.name = e.name;
    record.speed = e.speed;
    record.disposition = e.disposition;
    (void)w.spawnMonster(std::move(record));
    return;
  }
  m->floorId = e.floorId;
  m->x = e.worldX;
  m->y = e.worldY;
  m->hp = e.hp;
  m->maxHp = std::max<std::int64_t>(1, e.maxHp);
  m->alive = e.alive && e.hp > 0;
  m->name = e.name;
  if (e.speed > 0) m->speed = e.speed;
  m->motionSequence = e.motionSequence;
  w._reconcileMonsterOccupancy(e.entityId);
}

void NetWorldSync::mirrorNpc(sim::HeadlessDungeonState& w, const sim::NpcSnapshotEvent& e) {
  if (e.npcId.empty()) return;
  sim::HeadlessNpcSnapshot* npc = w.npcs.get(e.npcId);
  if (npc == nullptr) {
    w.npcs.insert_or_assign(e.npcId, sim::HeadlessNpcSnapshot{.id = e.npcId,
                                                              .floorId = e.floorId,
                                                              .tileX = e.tileX,
                                                              .tileY = e.tileY,
                                                              .homeX = e.tileX,
                                                              .homeY = e.tileY,
                                                              .spriteId = e.spriteId,
                                                              .name = e.name});
    npc = w.npcs.get(e.npcId);
  }
  npc->floorId = e.floorId;
  npc->tileX = e.tileX;
  npc->tileY = e.tileY;
  npc->motionSequence = e.motionSequence;
  // The server's word is where it stands, whoever the copy thought held the
  // tile; the claim follows when the tile is free here too.
  (void)w.trySyncNpcOccupancy(e.npcId);
}

void NetWorldSync::hydrateBag(const RemoteWorldSnapshot& snapshot) {
  const std::string own = actorId();
  if (_bagHydrated || own.empty() || !snapshot.actor.is_object()) return;
  const auto rows = snapshot.actor.find("inventory");
  const auto gear = snapshot.actor.find("equipment");
  if (rows == snapshot.actor.end() || gear == snapshot.actor.end()) return;
  sim::EquipmentChangedEvent bag{.actorId = own};
  try {
    for (const sim::HeadlessInventoryEntry& entry : sim::inventoryEntriesFromSheet(*rows, snapshot.actor)) {
      bag.inventory.push_back(sim::inventoryEntryToSnapshot(entry));
    }
    for (const auto& [slot, entry] : sim::equipmentEntriesFromSheet(*gear, snapshot.actor)) {
      bag.equipment.insert_or_assign(slot, sim::inventoryEntryToSnapshot(entry));
    }
  } catch (const sim::RecordFormatError&) {
    // A damaged row leaves the bag as the character list had it rather
    // than a guess; the next bag event sets it right.
    return;
  }
  _bagHydrated = true;
  if (_root == nullptr) {
    // Before the batches held with it: the snapshot's baseline precedes them.
    _held.emplace_front(std::move(bag));
    return;
  }
  const std::vector<sim::SimEvent> events{sim::SimEvent(std::move(bag))};
  applyGrants(events);
  _root->runtime().reconcile(events);
}

void NetWorldSync::mirrorSnapshot(const RemoteWorldSnapshot& snapshot, bool placeHeroAnyway) {
  if (_world == nullptr) return;
  hydrateBag(snapshot);
  sim::HeadlessDungeonState& w = _world->world();
  if (const auto pose = poseOf(snapshot.actor)) {
    // The hero walks ahead of the server: a snapshot sent for a new floor's
    // interest or the client's readiness, or one a tile behind, would pull
    // it back over ground it has already crossed.
    const sim::HeadlessActor* local = w.actorState(kLocalActorId);
    const sim::TileXY server = authoritativeTileFromWorld(pose->x, pose->y);
    if (placeHeroAnyway || local == nullptr ||
        shouldSnapLocalActorToAuthoritativeTile(pose->floorId, server.x, server.y, local->floorId, local->tileX(),
                                                local->tileY(), snapshot.reason)) {
      placeHero(pose->floorId, pose->x, pose->y);
    }
    if (sim::HeadlessActor* hero = w.actorState(kLocalActorId)) {
      if (const auto hp = syncIntAt(snapshot.actor, "hp")) hero->hp = *hp;
      if (const auto maxHp = syncIntAt(snapshot.actor, "maxHp")) hero->maxHp = std::max<std::int64_t>(1, *maxHp);
      if (const auto maxMana = syncIntAt(snapshot.actor, "maxMana")) hero->maxMana = std::max<std::int64_t>(0, *maxMana);
      if (const auto mana = syncIntAt(snapshot.actor, "mana"))
        hero->mana = std::clamp<std::int64_t>(*mana, 0, hero->maxMana);
      if (const auto gold = syncIntAt(snapshot.actor, "gold")) hero->gold = std::max<std::int64_t>(0, *gold);
      if (const auto xp = syncIntAt(snapshot.actor, "experience")) hero->experience = std::max<std::int64_t>(0, *xp);
      takeCharacterRecords(snapshot.actor, *hero);
      hero->moveReadyAtSeconds = w.elapsedSeconds;
    }
  }
  // The snapshot lists the other players the client holds, each with its
  // look: those it no longer lists have left or are out of view, and the
  // looks kept of players out of view are forgotten, as the server forgets
  // having sent them.
  _looks.clear();
  _keptSheets.clear();
  // A view of some floors only: the relay's players elsewhere leave view too.
  if (!snapshot.scopeFloorIds.empty() && _root != nullptr && _root->presence() != nullptr) {
    _root->presence()->hideRemotesOutsideFloors({snapshot.scopeFloorIds.begin(), snapshot.scopeFloorIds.end()});
  }
  std::unordered_map<std::string, double> listed;
  // A snapshot for a travel, the client's readiness, a new floor of interest
  // or a fresh start puts each figure where the server holds it, rather than
  // walking it there over ground it never crossed.
  const bool snapFigures = snapshotReasonSnapsRemotePlayerProxy(snapshot.reason);
  for (const Json& p : snapshot.players) {
    if (!p.is_object()) continue;
    const std::string id = syncTextAt(p, "actorId");
    const auto pose = poseOf(p);
    if (id.empty() || isHero(id) || !pose) continue;
    if (pinnedElsewhere(id, pose->floorId)) {
      // A row older than the player's last travel: it stays listed, where
      // the travel put it.
      if (const auto known = _remotePlayers.find(id); known != _remotePlayers.end()) listed.emplace(id, known->second);
      continue;
    }
    sim::HeadlessActor* a = place(id, pose->floorId, pose->x, pose->y);
    if (a == nullptr) continue;
    if (snapFigures) snapRemoteFigure(id, a->x, a->y);
    const std::string name = syncTextAt(p, "name");
    takeReportedName(*a, name);
    if (const auto look = p.find("appearance"); look != p.end() && look->is_object()) {
      a->appearance = sim::CharacterPieceAppearance::fromJson(*look);
    }
    if (const auto hp = syncIntAt(p, "hp")) a->hp = *hp;
    if (const auto maxHp = syncIntAt(p, "maxHp")) a->maxHp = std::max<std::int64_t>(1, *maxHp);
    setMana(*a, syncIntAt(p, "mana"), syncIntAt(p, "maxMana"));
    if (const auto xp = syncIntAt(p, "experience"); xp && *xp >= 0) {
      takePeerLevel(id, sim::characterLevelFromExperience(*xp));
    }
    const auto known = _remotePlayers.find(id);
    listed.emplace(id, known != _remotePlayers.end() ? known->second : 0.0);
  }
  // Players placed by an event but not listed have left too.
  std::vector<std::string> gone;
  for (const auto& [id, speed] : _remotePlayers) {
    if (!listed.contains(id)) gone.push_back(id);
  }
  for (const std::string& id : gone) removeRemotePlayer(id);
  _remotePlayers = std::move(listed);
  // A snapshot sent for another reason than the world's view leaves the
  // monsters as the batches have them.
  if (!sim::shouldProjectMonstersFromWorldSnapshot(snapshot.reason)) return;
  // The monsters of the floors in scope, those of the instance the player is
  // in among them, are exactly those listed; without a scope, every monster is.
  std::optional<std::set<std::int64_t>> scope;
  const std::optional<sim::NetInstanceOpen>* instance = _root != nullptr ? &_root->activeInstance() : nullptr;
  if (!snapshot.scopeFloorIds.empty() || (instance != nullptr && *instance && !(*instance)->floorIds.empty())) {
    scope.emplace(snapshot.scopeFloorIds.begin(), snapshot.scopeFloorIds.end());
    if (instance != nullptr && *instance) scope->insert((*instance)->floorIds.begin(), (*instance)->floorIds.end());
  }
  std::unordered_map<std::int64_t, bool> seen;
  for (const Json& entity : snapshot.entities) {
    if (!entity.is_object()) continue;
    const auto id = syncIntAt(entity, "entityId");
    const auto floor = syncIntAt(entity, "floorId");
    const auto x = numberAt(entity, "worldX");
    const auto y = numberAt(entity, "worldY");
    if (!id || !floor || !x || !y || *id == 0) continue;
    sim::EntitySnapshotEvent e;
    e.entityId = *id;
    e.floorId = *floor;
    e.worldX = *x;
    e.worldY = *y;
    e.hp = syncIntAt(entity, "hp").value_or(1);
    e.maxHp = syncIntAt(entity, "maxHp").value_or(1);
    const auto alive = entity.find("alive");
    e.alive = alive == entity.end() || !alive->is_boolean() || alive->get<bool>();
    e.spriteId = syncIntAt(entity, "spriteId").value_or(e.spriteId);
    if (const std::string name = syncTextAt(entity, "name"); !name.empty()) e.name = name;
    upsertMonster(e);
    seen[*id] = true;
  }
  std::vector<std::int64_t> stale;
  w.monsters.forEach([&](const std::int64_t& id, const std::unique_ptr<sim::HeadlessMonsterSnapshot>& m) {
    if (!seen.contains(id) && !sim::shouldRetainOffScopeMonsterPose(m->floorId, scope)) stale.push_back(id);
  });
  for (const std::int64_t id : stale) w.unregisterMonster(id);
}

bool NetWorldSync::setDoor(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t gid) {
  if (_world == nullptr) return false;
  sim::FloorAuthorityMap& doors = _world->world().authority;
  const std::int32_t now = doors.doorGidAt(floorId, x, y);
  if (now == 0 || now == gid) return false;
  // Only the door's other state is taken: a gid of another kind of door
  // would make the copy's door something the map never had.
  const std::optional<std::int32_t> next = doors.toggleDoor(floorId, x, y);
  if (next && *next == gid) return true;
  if (next) (void)doors.toggleDoor(floorId, x, y);
  return false;
}

std::vector<sim::SimEvent> NetWorldSync::mirrorFloorDynamics(const RemoteWorldSnapshot& snapshot) {
  std::vector<sim::SimEvent> changed;
  for (const Json& entry : snapshot.floorDynamics) {
    std::optional<sim::FloorDynamicDelta> delta;
    try {
      delta = sim::FloorDynamicDelta::fromJson(entry);
    } catch (const std::exception&) {
      // A malformed entry is the server's fault; the doors of the others still count.
      continue;
    }
    if (!delta) continue;
    applyToFloorRuntime(*delta, snapshot);
    for (const sim::FloorDoorState& d : delta->doors) {
      if (setDoor(delta->floorId, d.x, d.y, d.gid)) {
        changed.emplace_back(
            sim::DoorToggledEvent{.floorId = delta->floorId, .tileX = d.x, .tileY = d.y, .gid = d.gid});
      }
    }
  }
  return changed;
}

std::vector<sim::SimEvent> NetWorldSync::mirrorGroundLoot(const RemoteWorldSnapshot& snapshot) {
  std::vector<sim::SimEvent> changed;
  if (_world == nullptr || _applier == nullptr) return changed;
  sim::HeadlessDungeonState& w = _world->world();
  // The server lists the piles of the floors in scope, or of the player's
  // own floor when it gives no scope.
  std::vector<std::int64_t> covered = snapshot.scopeFloorIds;
  if (covered.empty()) {
    if (const auto actor = poseOf(snapshot.actor)) covered.push_back(actor->floorId);
  }
  std::vector<sim::GroundLootSpawnedEvent> piles;
  std::unordered_map<std::string, bool> listed;
  for (const Json& entry : snapshot.groundLoot) {
    if (!entry.is_object()) continue;
    sim::GroundLootSpawnedEvent pile;
    try {
      pile = sim::wire::groundLootSpawnedFromJson(entry);
    } catch (const std::exception&) {
      // A malformed entry is the server's fault; the other piles still count.
      continue;
    }
    if (pile.lootKey.empty() || listed.contains(pile.lootKey)) continue;
    listed.emplace(pile.lootKey, true);
    piles.push_back(std::move(pile));
  }
  // The gone first: coins put on a tile merge with a pile lying there, and
  // one that lies there no longer must not take them away with it.
  std::vector<sim::LootRemovedFromGroundEvent> gone;
  for (const std::int64_t floor : covered) {
    for (const sim::GroundLootSnapshot* s : w.groundLoot.onFloor(floor)) {
      if (listed.contains(s->lootKey)) continue;
      gone.push_back({.lootKey = s->lootKey, .floorId = s->floorId, .tileX = s->tileX, .tileY = s->tileY});
    }
  }
  for (sim::LootRemovedFromGroundEvent& e : gone) {
    w.groundLoot.remove(e.lootKey);
    changed.emplace_back(std::move(e));
  }
  for (sim::GroundLootSpawnedEvent& pile : piles) {
    // Never more piles than a stream of spawns could make the copy hold.
    if (w.groundLoot.size() >= kMaxGroundLoot && w.groundLoot.byKey(pile.lootKey) == nullptr) continue;
    sim::SimEvent e(std::move(pile));
    try {
      _applier->apply(e);
    } catch (const std::exception&) {
      continue;
    }
    changed.push_back(std::move(e));
  }
  return changed;
}

void NetWorldSync::applyToFloorRuntime(const sim::FloorDynamicDelta& delta, const RemoteWorldSnapshot& snapshot) {
  GameMap* map = _root != nullptr ? _root->gameMap() : nullptr;
  if (map == nullptr) return;
  ClientFloorRuntime* runtime = map->pool().find(delta.floorId);
  // A floor not built yet takes the doors when it is: its next snapshot is
  // a gap the runtime makes good by taking that state whole.
  if (runtime == nullptr || !runtime->materialized()) return;
  const bool shown = delta.floorId == map->boundFloorId();
  const std::optional<RemotePose> actor = poseOf(snapshot.actor);
  const bool actorOnShown = !actor || actor->floorId == map->boundFloorId();
  // Only the shown floor's tiles reach the map's handler: it renews the
  // shown floor's rows and holes, and a tile of another floor would touch
  // the shown one's at the same place.
  const MapLayer::TileChanged onChanged = shown ? map->obstacleTileChangedHandler() : MapLayer::TileChanged{};
  (void)runtime->applyDynamicDelta(delta, shown, onChanged, actorOnShown);
}

void NetWorldSync::applyGrants(const std::vector<sim::SimEvent>& events) {
  if (_world == nullptr || _applier == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  const std::string own = actorId();
  _applier->aliasActor(own == kLocalActorId ? std::string() : own, kLocalActorId);
  for (const sim::SimEvent& e : events) {
    // Despawns went with the mirror already.
    if (e.is<sim::EntityDespawnedEvent>()) continue;
    // A stream of piles never makes the copy hold more than a bound.
    std::string pileKey;
    if (const auto* spawned = e.as<sim::GroundLootSpawnedEvent>()) pileKey = spawned->lootKey;
    if (const auto* moved = e.as<sim::GroundLootRelocatedEvent>()) pileKey = moved->lootKey;
    if (!pileKey.empty() && w.groundLoot.size() >= kMaxGroundLoot && w.groundLoot.byKey(pileKey) == nullptr) continue;
    try {
      _applier->apply(e);
    } catch (const std::exception&) {
      // One event the copy cannot take loses that event only: the server's
      // next snapshot or batch sets it right.
    }
  }
}

void NetWorldSync::holdCrowdControl(sim::HeadlessActor& a, const sim::ActorDamagedEvent& e) {
  // The server's stun, freeze, snare, slow, bleeding or burning holds in the copy for the time
  // it gave, counted down with the frames: the client's statuses end every
  // one the copy does not hold, the frame after the hit.
  if (a.hp <= 0) {
    sim::ActorStatus::clearCrowdControl(a);
    return;
  }
  const auto seconds = [](double s) { return std::isfinite(s) ? std::clamp(s, 0.0, kMaxStatusSeconds) : 0.0; };
  const std::string_view kind = e.statusKind ? std::string_view(*e.statusKind) : std::string_view();
  const double held = seconds(e.statusSeconds);
  if (kind == "stun" || kind == "confusion") a.stunSeconds = std::max(a.stunSeconds, held);
  if (kind == "freeze") a.freezeSeconds = std::max(a.freezeSeconds, held);
  if (kind == "snare") a.snareSeconds = std::max(a.snareSeconds, held);
  if (kind == "bleeding") a.bleedingSeconds = std::max(a.bleedingSeconds, held);
  if (kind == "burning") a.burningSeconds = std::max(a.burningSeconds, held);
  // A slow or an ice shard's slow that gives no slow seconds of its own lasts
  // its status seconds, as the hero's figure shows it.
  const bool timedByStatus = (kind == "slow" || kind == "shard_ice_slow") && !(e.slowSeconds >= kMinStatusSeconds);
  const double slow = seconds(timedByStatus ? e.statusSeconds : e.slowSeconds);
  if (slow > 0 && e.slowFactor > 0 && std::isfinite(e.slowFactor)) {
    const double factor = std::clamp(e.slowFactor, 0.0, 1.0);
    if (kind == "shard_ice_slow") {
      a.shardIceSlowSeconds = std::max(a.shardIceSlowSeconds, slow);
      a.shardIceSlowFactor = factor;
    } else {
      a.slowSeconds = std::max(a.slowSeconds, slow);
      a.slowFactor = std::min(a.slowFactor, factor);
    }
  }
}

void NetWorldSync::followServerMaxima(const sim::HeadlessDungeonState& w, sim::HeadlessActor& hero) {
  // As the server's sheet rebuild does: the life grows by what its maximum
  // gained, and the mana keeps within its new maximum.
  sim::EquippedDefense::raiseActorMaxHpToClassCap(w, hero);
  sim::EquippedDefense::applyActorMaxManaFromGear(w, hero);
}

bool NetWorldSync::mirrorQuestLog(sim::HeadlessDungeonState& w, const sim::SimEvent& event) {
  const auto entryOf = [](const sim::QuestLog& log, const std::string& questId) {
    const sim::QuestProgressEntry* entry = log.get(questId);
    return entry != nullptr ? *entry : sim::QuestProgressEntry::fresh();
  };
  // An accepted or advanced quest stays on offer once it showed progress.
  const auto keptUnlocked = [](const sim::QuestProgressEntry& old) {
    return old.unlocked || old.accepted || old.kills >= 1 ? true : old.completed;
  };
  if (const auto* e = event.as<sim::QuestProgressEvent>()) {
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      const sim::QuestProgressEntry old = entryOf(a->questLog, e->questId);
      a->questLog.insert_or_assign(e->questId, sim::QuestProgressEntry{true, std::max<std::int64_t>(0, e->kills),
                                                                       keptUnlocked(old), false});
    }
    return true;
  }
  if (const auto* e = event.as<sim::QuestAcceptedEvent>()) {
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      if (e->taskStartedAt) {
        a->dezoduTaskStartTimes = sim::DezoduTaskLimit::recordStart(a->dezoduTaskStartTimes, *e->taskStartedAt);
      }
      const sim::QuestProgressEntry old = entryOf(a->questLog, e->questId);
      a->questLog.insert_or_assign(e->questId, sim::QuestProgressEntry{true, old.kills, keptUnlocked(old), false});
    }
    return true;
  }
  if (const auto* e = event.as<sim::QuestUnlockedEvent>()) {
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      const sim::QuestProgressEntry* entry = a->questLog.get(e->questId);
      if (entry == nullptr || !entry->showsProgress()) {
        const std::int64_t kills = entry != nullptr ? entry->kills : 0;
        a->questLog.insert_or_assign(e->questId, sim::QuestProgressEntry{false, kills, true, false});
      }
    }
    return true;
  }
  if (const auto* e = event.as<sim::QuestCancelledEvent>()) {
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(e->questId);
      const sim::QuestProgressEntry* entry = a->questLog.get(e->questId);
      if (quest != nullptr && quest->requiresUnlock && entry != nullptr && entry->showsProgress()) {
        a->questLog.insert_or_assign(e->questId, sim::QuestProgressEntry::unlockMarker());
      } else {
        a->questLog.erase(e->questId);
      }
    }
    return true;
  }
  if (const auto* e = event.as<sim::QuestRewardEvent>()) {
    // Only the log here: the reward's gold, items and experience come as
    // the world's own grants.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) sim::applyTurnInToQuestLog(a->questLog, e->questId);
    return true;
  }
  return false;
}

void NetWorldSync::mirror(const sim::SimEvent& event) {
  if (_world == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  // The copy runs no quest rules of its own: the kills, talks and crafts
  // count in the server's world, and its answers are the copy's quest log,
  // which the quest chips, the tracker and the boards read as in solo.
  if (mirrorQuestLog(w, event)) return;
  if (const auto* e = event.as<sim::DoorToggledEvent>()) {
    (void)setDoor(e->floorId, e->tileX, e->tileY, e->gid);
    return;
  }
  // The copy runs no weather of its own online: the server's turns are its.
  if (const auto* e = event.as<sim::LandWeatherEvent>()) {
    (void)sim::WeatherAuthority::setRain(w.weather(), e->landId, e->raining, std::nullopt);
    return;
  }
  if (const auto* e = event.as<sim::DayNightClockEvent>()) {
    w.dayNight().setOrigin(e->originMs);
    return;
  }
  if (const auto* e = event.as<sim::ArenaVictoryEvent>()) {
    // The server granted the win's gold and experience before telling of
    // it, and no other event of the batch carries them (the gem comes with
    // the bag that follows): the copy counts them here, or the purse and the
    // level shown lag until the next snapshot.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      const std::int64_t before = w.levelOf(*a);
      if (e->gainedExperience > 0) {
        a->experience = std::max<std::int64_t>(0, sim::saturatingAdd(a->experience, e->gainedExperience));
      }
      if (e->goldGained > 0) a->gold = sim::saturatingAdd(a->gold, e->goldGained);
      if (isHero(e->actorId) && w.levelOf(*a) > before) followServerMaxima(w, *a);
    }
    return;
  }
  if (const auto* e = event.as<sim::ExperienceGrantedEvent>()) {
    // The server's world counted the gain as it said it; the copy counts it
    // here (it was seen only at the next sign-in), before the handlers that
    // read the level it reached.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && e->gainedExperience > 0) {
      const std::int64_t before = w.levelOf(*a);
      a->experience = std::max<std::int64_t>(0, sim::saturatingAdd(a->experience, e->gainedExperience));
      // The server raised the hero's pools with the level; no event of the
      // grant says so, and the top bar kept the old maximum until a hit or
      // a heal came. The copy raises them by the server's own rule.
      if (isHero(e->actorId) && w.levelOf(*a) > before) followServerMaxima(w, *a);
    }
    return;
  }
  if (const auto* e = event.as<sim::HunterClassAssignedEvent>()) {
    // The class the server gave is the copy's at once (the top bar's title,
    // the spells the class opens), not only from the next sign-in's records.
    sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId));
    const auto id = sim::hunterClassCanonicalIdOrNull(e->hunterClassId);
    if (a != nullptr && id && sim::hunterClassFromId(*id) != sim::HunterClass::none) {
      const bool changed = a->hunterClassId != id;
      a->hunterClassId = *id;
      // A class has pools of its own, which the server gave with it.
      if (changed && isHero(e->actorId)) followServerMaxima(w, *a);
    }
    return;
  }
  if (const auto* e = event.as<sim::MoveStartedEvent>()) {
    const std::string id = mirrorId(e->actorId);
    (void)place(id, e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    heardFrom(id);
    if (id == kLocalActorId) {
      _heroPose = RemotePose{e->floorId, tilePixels(e->toX), tilePixels(e->toY)};
      // The next step may start once this one has ended at the published speed.
      heroReadyIn(sim::stepDurationSeconds(e->speed > 0 ? e->speed : 64, e->dirX != 0 && e->dirY != 0));
    }
    if (const auto it = _remotePlayers.find(id); it != _remotePlayers.end() && e->speed > 0) it->second = e->speed;
  } else if (const auto* e = event.as<sim::ActorPulledEvent>()) {
    (void)place(mirrorId(e->actorId), e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    heardFrom(mirrorId(e->actorId));
  } else if (const auto* e = event.as<sim::MoveRejectedEvent>()) {
    // The refusal says where the server holds the hero: the client goes back
    // there, or to that floor when it names another one. A "dead" the copy
    // has not heard of yet leaves a living hero where it is. After a step
    // that only came early the server holds the hero where the copy has it
    // already (the copy moves only on a started step): the placement changes
    // nothing then, and puts a copy that had drifted apart back in step.
    if (isHero(e->actorId)) {
      const sim::HeadlessActor* hero = w.actorState(kLocalActorId);
      const std::int64_t viewed = _root != nullptr ? _root->floorId() : (hero != nullptr ? hero->floorId : e->floorId);
      if (hero == nullptr || e->floorId != viewed || e->reason == sim::MoveReasons::kStepCooldown ||
          shouldApplyLocalMoveRejected(hero->hp, e->floorId, hero->hp <= 0, viewed, e->reason)) {
        placeHero(e->floorId, tilePixels(e->tileX), tilePixels(e->tileY));
      }
      heroReadyIn(0);
    }
  } else if (const auto* e = event.as<sim::TravelEvent>()) {
    const std::string id = mirrorId(e->actorId);
    pinFloor(id, e->floorId);
    sim::HeadlessActor* a = place(id, e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    heardFrom(id);
    if (a != nullptr && e->hp) a->hp = *e->hp;
    if (a != nullptr && e->maxHp) a->maxHp = std::max<std::int64_t>(1, *e->maxHp);
    if (id == kLocalActorId) {
      _heroPose = RemotePose{e->floorId, tilePixels(e->toX), tilePixels(e->toY)};
      heroReadyIn(0);
    }
  } else if (const auto* e = event.as<sim::ActorJoinedEvent>()) {
    if (isHero(e->actorId) || pinnedElsewhere(e->actorId, e->floorId)) return;
    sim::HeadlessActor* a = place(e->actorId, e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    if (a == nullptr) return;
    heardFrom(e->actorId);
    takeReportedName(*a, e->name);
    applyArrivalLook(*e, *a);
    // The server leaves out the sheet of one whose sheet it knows was kept here.
    if (const auto kept = _keptSheets.find(e->actorId); kept != _keptSheets.end() && sheetFor(e->actorId) == nullptr) {
      takeWholeSheet(kept->second);
    }
  } else if (const auto* e = event.as<sim::ActorLeftEvent>()) {
    _pinnedFloors.erase(e->actorId);
    if (!isHero(e->actorId)) removeRemotePlayer(e->actorId);
  } else if (const auto* e = event.as<sim::ArenaMatchStartedEvent>()) {
    // Both fighters stand on the arena floor until their next travel.
    pinFloor(e->actorId, e->floorId);
    pinFloor(e->botActorId, e->floorId);
  } else if (const auto* e = event.as<sim::ActorDamagedEvent>()) {
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      // The server's numbers are held to 0 .. maximum (at least 1): the copy
      // never holds a player below nothing or above full.
      std::tie(a->hp, a->maxHp) = sim::authoritativeMonsterVitals(e->hp, e->maxHp);
      setMana(*a, e->mana, e->maxMana);
      // A lethal hit deny death turned away spends it.
      if (e->denyDeathProc) a->denyDeathActive = false;
      holdCrowdControl(*a, *e);
    }
  } else if (const auto* e = event.as<sim::ActorHealedEvent>()) {
    // The server's regeneration comes as heals, mana with them: the HUD's
    // mana bar stood still online without it.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      std::tie(a->hp, a->maxHp) = sim::authoritativeMonsterVitals(e->hp, e->maxHp);
      setMana(*a, e->mana, e->maxMana);
    }
  } else if (const auto* e = event.as<sim::SpellCastEvent>()) {
    // A cast says what its caster has left.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && e->accepted && e->maxMana > 0) {
      setMana(*a, e->mana, e->maxMana);
    }
    // The hero's deny death holds while the server says so: the client's
    // statuses end it on every frame the copy does not hold it.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && e->buffKind == "deny_death") {
      a->denyDeathActive = e->accepted && e->buffActive;
    }
    // Another player's stealth starts and ends with its cast and the word
    // that it ended, so it fades or vanishes here as it does for its peers.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId));
        a != nullptr && e->accepted && !isHero(e->actorId)) {
      if (e->buffKind == "stalk") a->stalk = e->buffActive;
      if (e->buffKind == "night_dash") a->nightDashSeconds = e->buffActive ? std::max(e->buffSeconds, 1.0) : 0.0;
    }
  } else if (const auto* e = event.as<sim::CombatStateEvent>()) {
    // A new level or gear changes the pool; the sheet says it whole.
    sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId));
    if (a != nullptr && e->maxMana > 0) setMana(*a, e->mana, e->maxMana);
    if (isHero(e->actorId)) return;
    keepSheet(*e);
    takeWholeSheet(*e);
  } else if (const auto* e = event.as<sim::PvpEnabledAckEvent>()) {
    if (!isHero(e->actorId) && _remotePlayers.contains(e->actorId)) {
      _peerPvpEnabled.insert_or_assign(e->actorId, e->pvpEnabled);
      if (const auto kept = _keptSheets.find(e->actorId); kept != _keptSheets.end()) {
        kept->second.pvpEnabled = e->pvpEnabled;
      }
    }
  } else if (const auto* e = event.as<sim::ActorRevivedEvent>()) {
    const std::string id = mirrorId(e->actorId);
    pinFloor(id, e->floorId);
    heardFrom(id);
    if (sim::HeadlessActor* a = place(id, e->floorId, tilePixels(e->tileX), tilePixels(e->tileY))) {
      a->hp = e->hp;
      a->maxHp = std::max<std::int64_t>(1, e->maxHp);
      a->mana = e->mana;
      a->maxMana = e->maxMana;
    }
    if (id == kLocalActorId) _heroPose = RemotePose{e->floorId, tilePixels(e->tileX), tilePixels(e->tileY)};
  } else if (const auto* e = event.as<sim::CapturedSummonUpdatedEvent>()) {
    // The soul the hero took: Conjure Summon opens with it, as it does in a
    // world of the hero's own.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && isHero(e->actorId)) {
      a->capturedSummonCreatureId = e->creatureId;
      a->storyFlags.insert_or_assign("consume_soul_first_victim", sim::StoryFlagValue(e->creatureId.has_value()));
    }
  } else if (const auto* e = event.as<sim::EntitySnapshotEvent>()) {
    upsertMonster(*e);
  } else if (const auto* e = event.as<sim::NpcSnapshotEvent>()) {
    mirrorNpc(w, *e);
  } else if (const auto* e = event.as<sim::EntityDamagedEvent>()) {
    if (sim::HeadlessMonsterSnapshot* m = w.monster(e->entityId)) {
      m->hp = std::max<std::int64_t>(0, m->hp - std::max<std::int64_t>(0, e->damageDealt));
    }
  } else if (const auto* e = event.as<sim::MonsterHealedEvent>()) {
    if (sim::HeadlessMonsterSnapshot* m = w.monster(e->entityId)) {
      m->hp = e->hp;
      m->maxHp = std::max<std::int64_t>(1, e->maxHp);
    }
  } else if (const auto* e = event.as<sim::EntityKilledEvent>()) {
    if (sim::HeadlessMonsterSnapshot* m = w.monster(e->entityId)) {
      m->hp = 0;
      m->alive = false;
      w._reconcileMonsterOccupancy(e->entityId);
    }
  } else if (const auto* e = event.as<sim::EntityDespawnedEvent>()) {
    if (w.monster(e->entityId) != nullptr) w.unregisterMonster(e->entityId);
  }
}

}  // namespace quill::client
