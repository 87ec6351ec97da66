// The world root's wiring: what the bridge's events, the HUD's handlers and
// the spell playback call on the world, set up once as the root is built.
#include "components/game/hud/instance_capacity.h"
#include "components/game/world/world_root.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "audio/game_audio.h"
#include "client/core/diagnostics.h"
#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/critter_swarm.h"
#include "components/game/ambient/foot_fx.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/wisp_swarm.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/teleport_burst.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/cave_light.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/heat_haze.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/game_map.h"
#include "components/game/map/held_item_art.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/combat_fx_layer.h"
#include "components/game/map/lower_floor_ghosts.h"
#include "components/game/world/ground_field_fx.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/dungeon_completion.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/dialogue_panel_view.h"
#include "components/game/panels/exchange_screen.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_panel_view.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/quest_board_view.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/ship/ship_voyage_state.h"
#include "components/game/spells/breath_of_forest_timers.h"
#include "components/game/spells/revival_blooms.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/hud/spellbook_view.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/client_sfx_world_view.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/map/door_overlay.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/travel_veil.h"
#include "engine/cache/images.h"
#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "engine/game/quarry.h"
#include "sim/core/text.h"
#include "sim/items/map_chest_authority.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_stacks.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

using engine::Vector2;

namespace {

constexpr std::size_t kMaxTeleportBursts = 4;
constexpr const char* kDungeonClosedBanner = "Dungeon has been closed";

// The figure a player is drawn as: the hero for the local player, else the
// other player's figure; empty when it has none on the shown floor.
CreatureHandle figureOfPlayer(const GameWorldSimBridge& bridge, WorldPopulation& population, const std::string& id) {
  CreatureManager& manager = population.creatures();
  if (bridge.isLocalActor(id)) return manager.handle(kHeroNetId);
  const Creature* figure = population.remotePlayerFigure(id);
  return figure != nullptr ? manager.handle(figure->netId()) : CreatureHandle{};
}

// The floors the map shows through its holes, nearest first.
std::vector<std::int64_t> floorsSeenBelow(const GameMap* map) {
  std::vector<std::int64_t> below;
  if (map == nullptr) return below;
  for (std::size_t d = 1; d <= map->lowerFloorCount(); ++d) {
    if (const auto id = map->lowerFloorId(d)) below.push_back(*id);
  }
  return below;
}

}  // namespace

void GameWorldRoot::wireSpellPlayback() {
  // The world is heard from the hero's tile; its events map to their sounds.
  _sfxView = std::make_unique<ClientSfxWorldView>(*this);
  audio::GameSfx::attachWorld(_sfxView.get());
  _bridge->beforeBatch([](const std::vector<sim::SimEvent>& events) { audio::GameSfx::onSimEvents(events); });
  _spellFx = std::make_shared<SpellFxLayer>([this] { return floorId(); });
  _spellFx->setLights(std::make_shared<TransientLights>(_sfx));
  // The ground fields' strips come from the pack's images, loaded on first use.
  _spellFx->setImages([](const std::string& path) -> std::shared_ptr<engine::Image> {
    engine::Images& images = engine::Quarry::images();
    if (auto image = images.fromCache(path)) return image;
    if (!images.containsKey(path)) (void)images.load(path);
    return images.fromCache(path);
  });
  // A lasting field is kept with its floor by the creature manager: on the
  // ground under the creatures of the floor shown, in the ghost layer where
  // a hole shows its floor below. The shown floor's layer draws and lights
  // it wherever it was laid.
  const auto placeField = [this](std::int64_t floor, std::shared_ptr<SpellFxLayer::Effect> field) {
    auto fx = std::make_shared<GroundFieldFx>(std::move(field), _spellFx, floor,
                                              [this]() -> std::optional<std::int64_t> { return floorId(); });
    return _population->creatures().addFx(std::move(fx), floor);
  };
  _spellFx->setFieldPlacer([this, placeField](std::shared_ptr<SpellFxLayer::Effect> field) {
    return placeField(floorId(), std::move(field));
  });
  if (_ghosts != nullptr) {
    _ghosts->setFloorFxSetup([placeField](std::int64_t floor, SpellFxLayer& fx) {
      fx.setFieldPlacer([placeField, floor](std::shared_ptr<SpellFxLayer::Effect> field) {
        return placeField(floor, std::move(field));
      });
    });
  }
  // Walls and thorns bar their tiles in the grid the hero's routes are
  // planned on; the vines grow where that grid leaves room.
  _spellFx->setObstacles([this]() -> std::shared_ptr<ClientObstacleGrid> {
    return _shownObstaclesFloor == floorId() ? _shownObstacles : nullptr;
  });
  (void)_overlayLayer->add(_spellFx);
  // The fields lie on the ground under the actors, as the critters walk.
  (void)_mapLayer->add(_spellFx->ground(-4));
  _spellPlayback = std::make_unique<SpellPlayback>(
      _population->projectiles(), *_spellFx,
      SpellPlayback::Ports{
          .shownFloor = [this] { return floorId(); },
          .isLocalActor = [this](const std::string& id) { return _bridge->isLocalActor(id); },
          .figureOf = [this](const std::string& id) { return figureOfPlayer(*_bridge, *_population, id); },
          .worldPositionOf = [this](const std::string& id) -> std::optional<Vector2> {
            const sim::HeadlessActor* a = _solo->world().actorState(_bridge->isLocalActor(id) ? kLocalActorId : id);
            if (a == nullptr || a->floorId != floorId()) return std::nullopt;
            return Vector2(a->x, a->y);
          },
          .floorPositionOf = [this](const std::string& id, std::int64_t floor) -> std::optional<Vector2> {
            const sim::HeadlessActor* a = _solo->world().actorState(_bridge->isLocalActor(id) ? kLocalActorId : id);
            if (a == nullptr || a->floorId != floor) return std::nullopt;
            return Vector2(a->x, a->y);
          },
          .floorBelowFx = [this](std::int64_t floor, Vector2 at) -> SpellFxLayer* {
            if (_ghosts == nullptr || _gameMap == nullptr || _gameMap->boundFloorId() != floorId()) return nullptr;
            const auto x = static_cast<std::int32_t>(std::floor(at.x / 16));
            const auto y = static_cast<std::int32_t>(std::floor(at.y / 16));
            const std::vector<std::int64_t> below = floorsSeenBelow(_gameMap.get());
            // Only a floor seen below takes it, and only where a hole shows the spot.
            const std::optional<std::size_t> depth = sim::FloorStacks::ghostFloorStackIndex(below, floor);
            if (!depth) return nullptr;
            const bool revealed = _gameMap->revealsLowerFloorAt(*depth, x, y);
            return sim::FloorStacks::shouldSpawnGhostTransientFx(floor, below, revealed, floorId())
                       ? &_ghosts->floorFx(floor)
                       : nullptr;
          },
          .walls = [this]() -> std::optional<MapLayer> {
            if (_gameMap == nullptr || _gameMap->boundFloorId() != floorId()) return std::nullopt;
            return _gameMap->getMapLayer("obstacles");
          },
          .creatures = [this]() -> const CreatureManager* { return &_population->creatures(); },
          .pvp =
              [this] {
                const sim::HeadlessActor* hero = _solo->world().actorState(kLocalActorId);
                return hero != nullptr && hero->pvpEnabled;
              },
          .addFx =
              [this](std::shared_ptr<engine::Component> effect) {
                return _population->creatures().addFx(std::move(effect));
              },
          .onFloor = [this](std::int64_t floor,
                            const std::function<void()>& play) { _population->creatures().runFxOnFloor(floor, play); },
          .figureOnFloor =
              [this](const std::string& id, std::int64_t floor) {
                return _ghosts != nullptr ? CreatureHandle(_ghosts->playerFigure(id, floor)) : CreatureHandle{};
              }});
  _soulBonds = std::make_shared<SoulBondLayer>(SoulBondLayer::Ports{
      .shownFloor = [this] { return floorId(); },
      .figureOf = [this](const std::string& id) { return figureOfPlayer(*_bridge, *_population, id); },
      .creatureOf = [this](std::int64_t entityId) { return _population->creatures().handle(entityId); },
      .holdsWorld = [this] { return _bridge->isSimAuthority(); },
      .worldChannels =
          [this](std::vector<std::pair<std::string, std::int64_t>>& out) {
            const std::int64_t shown = floorId();
            _solo->world().actors.forEach([&](const std::string& id, const std::unique_ptr<sim::HeadlessActor>& a) {
              if (a != nullptr && a->floorId == shown && a->hp > 0 && a->consumeSoulTargetEntityId) {
                out.emplace_back(id, *a->consumeSoulTargetEntityId);
              }
            });
          },
      .drawnByHero =
          [this](const std::string& id) {
            return _bridge->isLocalActor(id) && _population->hero().consumeSoulVictim() != nullptr;
          },
      .lighting = [this] { return _enhanced.get(); }});
  (void)_overlayLayer->add(_soulBonds);
  _spellPlayback->setSoulBonds(_soulBonds.get());
  // Over the soul bonds: the sparks on a drained body show over its stream.
  (void)_overlayLayer->add(_combatFx);
  _spellPlayback->setHeroTarget([this]() -> std::optional<std::int64_t> {
    const Creature* target = _population->hero().target();
    return target != nullptr ? std::optional<std::int64_t>(target->netId()) : std::nullopt;
  });
  _spellPlayback->wire(*_bridge);
  // The breath's motes and pulses, and another player's rising, follow
  // the world's words; both are stepped with the overlay.
  auto breath = std::make_shared<BreathOfForestTimers>(BreathOfForestTimers::Ports{
      .figureOf = [this](const std::string& id) { return figureOfPlayer(*_bridge, *_population, id); },
      .play = [this](std::shared_ptr<engine::Component> effect) { _spellPlayback->playBodyEffect(std::move(effect)); }});
  breath->wire(*_bridge);
  (void)_overlayLayer->add(std::move(breath));
  auto blooms = std::make_shared<RevivalBlooms>(RevivalBlooms::Ports{
      .isLocalActor = [this](const std::string& id) { return _bridge->isLocalActor(id); },
      .figureOf = [this](const std::string& id) { return figureOfPlayer(*_bridge, *_population, id); },
      .play = [this](std::shared_ptr<engine::Component> effect) { _spellPlayback->playBodyEffect(std::move(effect)); }});
  blooms->wire(*_bridge);
  (void)_overlayLayer->add(std::move(blooms));
}

void GameWorldRoot::wireCombatFx() {
  // The combat effects over the creatures; the creature manager puts them
  // there (mounted with the spell playback), a floor seen below's in its
  // ghost host, and a ground effect on the ground under the creatures.
  _combatFx = std::make_shared<CombatFxLayer>();
  CreatureManager& manager = _population->creatures();
  manager.setCombatFxLayer(_combatFx);
  manager.setFxHosts(CreatureManager::FxHosts{
      .viewFloorId = [this]() -> std::optional<std::int64_t> { return floorId(); },
      .lowerGhostFloorIds = [this] { return floorsSeenBelow(_gameMap.get()); },
      .addGhostFloorFx =
          [this](std::int64_t floor, std::shared_ptr<engine::Component> effect) {
            return _ghosts != nullptr && addBoundedEffect(_ghosts->floorFx(floor), std::move(effect));
          },
      .ghostFxChildren =
          [this](std::vector<std::shared_ptr<engine::Component>>& out) {
            if (_ghosts != nullptr) _ghosts->collectFloorFx(out);
          },
      .ground = _mapLayer,
      .stage = _actorStage});
  // A monster dying on a floor seen below bursts there, through the manager.
  if (_ghosts != nullptr) {
    _ghosts->setFxPlacer([this](std::int64_t floor, std::shared_ptr<engine::Component> effect) {
      return _population->creatures().addFx(std::move(effect), floor);
    });
  }
}

engine::Component& GameWorldRoot::hud() const {
  return *_hud;
}

void GameWorldRoot::wireHandlers() {
  GameWorldSimBridge& b = *_bridge;
  // A line said aloud stands over its speaker for a few seconds; whispers
  // stay private, and a blocked player's lines show nowhere.
  b.on<sim::ChatEvent>([this](const sim::ChatEvent& e) {
    if (e.text.empty() || e.channel == "whisper" || _bridge->isLocalActor(e.actorId)) return;
    if (_hudState.chat.safety().blocks(e.fromName)) return;
    if (Creature* speaker = figureOfPlayer(*_bridge, *_population, e.actorId).get()) speaker->say(e.text);
  });
  b.on<sim::MoveStartedEvent>([this](const sim::MoveStartedEvent& started) {
    if (!_bridge->isLocalActor(started.actorId)) return;
    std::erase_if(_pending, [&](const PendingStep& p) {
      return p.fromX == started.fromX && p.fromY == started.fromY && p.toX == started.toX && p.toY == started.toY;
    });
    _from = _drawn;
    _to = Vector2(static_cast<double>(started.toX) * kTilePixels, static_cast<double>(started.toY) * kTilePixels);
    const bool diagonal = started.dirX != 0 && started.dirY != 0;
    const double speed = started.speed > 0 ? started.speed : 64;
    _glideSeconds = diagonal ? std::sqrt(2.0) * kTilePixels / (speed * 0.75) : kTilePixels / speed;
    _glide = 0;
    _stairArmed = true;
    noteHeroTile();
  });
  b.on<sim::MoveRejectedEvent>([this](const sim::MoveRejectedEvent& rejected) {
    if (_bridge->isLocalActor(rejected.actorId)) onLocalMoveRejected(rejected);
  });
  // The teleport flash round the hero, one as it leaves and one where it
  // lands. The bursts are kept few: a stream of travels from a peer cannot
  // pile them up, the oldest go first.
  const auto flashTeleport = [this, bursts = std::make_shared<std::deque<std::weak_ptr<TeleportBurstEffect>>>()] {
    CreatureHandle hero = _population->creatures().handle(_population->hero().creature().netId());
    if (!hero) return;
    std::erase_if(*bursts, [](const std::weak_ptr<TeleportBurstEffect>& b) {
      const auto held = b.lock();
      return held == nullptr || held->ended();
    });
    while (bursts->size() >= kMaxTeleportBursts) {
      if (const auto oldest = bursts->front().lock()) oldest->removeFromParent();
      bursts->pop_front();
    }
    auto burst = std::make_shared<TeleportBurstEffect>(std::move(hero), [this] { return floorId(); });
    bursts->push_back(burst);
    (void)_overlayLayer->add(std::move(burst));
  };
  b.on<sim::TravelEvent>([this, flashTeleport](const sim::TravelEvent& travel) {
    if (!_bridge->isLocalActor(travel.actorId)) return;
    _route.reset();
    _path.clear();
    _pending.clear();
    _stairArmed = false;
    // A plain stair is walked, not flashed through; a portal, or a travel
    // that no stair made, flashes as the hero leaves and where it lands.
    const bool walked = plainStairUnderHero();
    if (!walked) flashTeleport();
    _heldThroughTravel = heldWalkDirection();
    // The world has moved the hero already; the client follows.
    (void)_floorChange.changeFloor(travel.floorId, travel.toX, travel.toY, _clockSeconds);
    snapToHero();
    if (!walked) flashTeleport();
  });
  // Rising at home after a fall: the world has put the hero there, often on
  // another floor; the view, the camera and the walk follow it at once, as
  // after a travel, rather than staying where the hero fell.
  b.on<sim::ActorRevivedEvent>([this, flashTeleport](const sim::ActorRevivedEvent& revived) {
    if (!_bridge->isLocalActor(revived.actorId)) return;
    _route.reset();
    _path.clear();
    _pending.clear();
    _stairArmed = false;
    // Sent home flashes as a teleport does; a friend's revive where it fell does not.
    const Creature& fallen = _population->hero().creature();
    const bool sentHome = revived.floorId != _floorChange.floorId() || fallen.tileX() != revived.tileX ||
                          fallen.tileY() != revived.tileY;
    if (sentHome) flashTeleport();
    if (revived.floorId != _floorChange.floorId()) {
      (void)_floorChange.changeFloor(revived.floorId, revived.tileX, revived.tileY, _clockSeconds);
    }
    snapToHero();
    if (sentHome) flashTeleport();
    _population->hero().syncFromWorld();
    if (_hooks.clearMessage) _hooks.clearMessage();
  });
  // A ranged attack on the hero marks where it came from for a few seconds;
  // a dead attacker is forgotten at once.
  b.on<sim::MonsterRangedCastEvent>([this](const sim::MonsterRangedCastEvent& cast) {
    if (_bridge->isLocalActor(cast.targetActorId)) _threats.note(cast.entityId, cast.fromWorldX, cast.fromWorldY);
  });
  b.on<sim::EntityKilledEvent>([this](const sim::EntityKilledEvent& killed) { _threats.forget(killed.entityId); });
  // A warp the world confirmed: the client follows the hero there.
  b.on<sim::TeleportStoneWarpEvent>([this, flashTeleport](const sim::TeleportStoneWarpEvent& warp) {
    if (!_bridge->isLocalActor(warp.actorId)) return;
    flashTeleport();
    (void)_floorChange.changeFloor(warp.floorId, warp.toX, warp.toY, _clockSeconds);
    snapToHero();
    flashTeleport();
  });
  // The instance record the world announces; a closed instance takes what
  // the client built of its floors with it.
  b.on<sim::InstanceOpenedEvent>([this](const sim::InstanceOpenedEvent& opened) {
    if (opened.actorId && !_bridge->isLocalActor(*opened.actorId)) return;
    adoptInstance(opened);
  });
  // A summons the hero said yes to: the party's copy becomes the hero's, and
  // the travel that follows takes the hero to its entrance.
  b.on<sim::ActivitySummonAcceptedEvent>([this](const sim::ActivitySummonAcceptedEvent& accepted) {
    if (!_bridge->isLocalActor(accepted.actorId)) return;
    sim::InstanceOpenedEvent opened;
    opened.instanceId = accepted.instanceId;
    opened.floorIds = accepted.floorIds;
    opened.classId = accepted.classId;
    opened.seed = accepted.seed;
    opened.cityFloorId = accepted.cityFloorId;
    opened.cityX = accepted.cityX;
    opened.cityY = accepted.cityY;
    opened.levelCount = accepted.levelCount;
    opened.actorId = accepted.actorId;
    opened.maxCapacity = accepted.maxCapacity;
    adoptInstance(opened);
  });
  // Loot of the shown floor lies in the world manager by its key.
  b.on<sim::GroundLootSpawnedEvent>([this](const sim::GroundLootSpawnedEvent& e) {
    if (e.floorId != floorId()) return;
    auto item = std::make_shared<GroundItem>();
    item->classId = e.itemClassId;
    _worldManager->putNetworkItemOnGround(e.lootKey, item, Vector2(e.tileX * kTilePixels, e.tileY * kTilePixels));
  });
  b.on<sim::GroundLootRelocatedEvent>([this](const sim::GroundLootRelocatedEvent& e) {
    const std::shared_ptr<GroundItem>* held = _worldManager->groundLootIndex()[e.lootKey];
    if (held == nullptr) return;
    // A copy: the index entry goes away while the pile is put again.
    const std::shared_ptr<GroundItem> item = *held;
    if (e.floorId != floorId()) {
      (void)_worldManager->removeNetworkItemFromGround(e.lootKey);
      return;
    }
    _worldManager->putNetworkItemOnGround(e.lootKey, item, Vector2(e.tileX * kTilePixels, e.tileY * kTilePixels));
  });
  b.on<sim::LootRemovedFromGroundEvent>([this](const sim::LootRemovedFromGroundEvent& e) {
    (void)_worldManager->removeNetworkItemFromGround(e.lootKey);
  });
  // The shown floor's search grid follows its doors as they toggle.
  b.on<sim::DoorToggledEvent>([this](const sim::DoorToggledEvent& door) {
    if (_shownObstacles == nullptr || _shownObstaclesFloor != door.floorId) return;
    DoorLayers layers{.obstacles = &_shownObstacles->cells, .items = nullptr, .overlay = nullptr};
    writeDoorGidToMap(layers, door.tileX, door.tileY, door.gid);
  });
  b.on<sim::InstanceCapacityChangedEvent>([this](const sim::InstanceCapacityChangedEvent& changed) {
    _capacity.record(changed.classId, changed.playersInside, changed.maxCapacity, changed.cooldownRemainingSeconds);
    _instances->updateCapacity(changed.classId, changed.maxCapacity, changed.playersInside,
                               changed.cooldownRemainingSeconds);
  });
  b.on<sim::InstanceBossKilledEvent>(
      [this](const sim::InstanceBossKilledEvent& killed) { onInstanceBossKilled(killed); });
  // Online the copy runs no monsters: the world's word is the only news of the seal.
  b.on<sim::InstanceBossFightStartedEvent>([this](const sim::InstanceBossFightStartedEvent& started) {
    if (!_activeInstance || _activeInstance->instanceId != started.instanceId) return;
    _bossFightReportedFor = started.instanceId;
    syncBossFightSeal();
  });
  b.on<sim::DungeonRewardGrantedEvent>([this](const sim::DungeonRewardGrantedEvent& reward) {
    if (_bridge->isLocalActor(reward.actorId)) showDungeonCompletionReward(reward);
  });
  b.on<sim::InstanceClosedEvent>([this](const sim::InstanceClosedEvent& closed) {
    for (const std::int64_t f : closed.floorIds) {
      _floorNav->evict(f);
      if (_shownObstaclesFloor == f) {
        _pathFinder.setLayer(nullptr);
        _shownObstacles.reset();
        _shownObstaclesFloor.reset();
      }
    }
    _solo->forgetFloors(closed.floorIds);
    // Only an instance this client held is news to the player.
    const bool held = _instances->byInstanceId(closed.instanceId) != nullptr;
    _instances->closeInstance(closed.instanceId);
    if (_activeInstance && _activeInstance->instanceId == closed.instanceId) _activeInstance.reset();
    if (_exitAnnouncedFor == closed.instanceId) _exitAnnouncedFor.reset();
    // The city's entry pad shows the cooldown a completed run just started.
    syncTeleportProps();
    if (held) _hudState.banner.show(kDungeonClosedBanner);
  });
  b.on<sim::SignReadEvent>([this](const sim::SignReadEvent& sign) {
    // Written before the actor test: a sign that showed nothing is told from
    // one that never came.
    diagnosticPrint()("[QUILL-DIAG] SignReadEvent actor=" + sign.actorId + " local=" + _bridge->actorIdForLocal() +
                      "/" + std::string(kLocalActorId) +
                      " isLocal=" + (_bridge->isLocalActor(sign.actorId) ? "true" : "false") +
                      " msgLen=" + std::to_string(sim::utf16Length(sign.message)));
    if (!_bridge->isLocalActor(sign.actorId)) return;
    // A sign that holds lore opens its page, once the story lets it be read.
    if (const auto entry = sign.loreId ? sim::ChronicleLore::byId(*sign.loreId) : std::nullopt) {
      NpcDialogueState& dialogue = _npcs->dialogue();
      if (const std::optional<std::string> refusal = loreRefusal(entry->id, dialogue.context())) {
        if (!refusal->empty()) _hudState.popup.show(*refusal);
      } else {
        dialogue.openLorePage(*entry);
      }
      return;
    }
    // The sign's words on the parchment card in the lower left, longer for a long sign.
    _hudState.popup.show(sign.message, signPopupSeconds(sign.message));
  });
}

void GameWorldRoot::wireHud() {
  const auto viewRect = [this] {
    return hasLayout() ? engine::Rect::fromLTWH(0, 0, canvasSize().x, canvasSize().y) : engine::Rect{};
  };
  wireBridgeHudHandlers(*_bridge, _hudState,
                        {.hero = [this] { return _solo->hero(); },
                         .popupsWanted = [this] { return !_hooks.unlockPopupsWanted || _hooks.unlockPopupsWanted(); },
                         .bindSpell =
                             [this](std::int64_t spellId) {
                               if (_actionBar) _actionBar->tryAutoBindSpell(spellId);
                             },
                         .speakSalvageUnworthy = [this](const std::string& npcId) { speakSalvageUnworthy(npcId); }});
  _npcs = std::make_unique<NpcInteraction>(
      *_bridge, _hudState,
      NpcInteraction::Ports{.world = [this]() -> sim::HeadlessDungeonState& { return _solo->world(); },
                            .hero = [this] { return _solo->hero(); },
                            .actorId = [this] { return _bridge->actorIdForLocal(); },
                            .canSubmit = [this] { return _net == nullptr || _net->connected(); },
                            .submit = [this](const sim::SimIntent& intent) { (void)_bridge->submitAndApply(intent); },
                            .worldIsLocal = [this] { return _net == nullptr; }});
  auto vitals = std::make_shared<HeroVitalsBar>(
      [this]() -> std::optional<HeroVitals> {
        const sim::HeadlessActor* a = _solo->hero();
        if (a == nullptr) return std::nullopt;
        // The bars belong to the top bar, which gives its place to a panel.
        if (_hooks.panelInFront && _hooks.panelInFront()) return std::nullopt;
        HeroVitals v = heroVitalsOf(*a);
        // A leeched gain shows once its sparkles reach the hero.
        if (_population) {
          v.hp = _population->hero().displayHp(v.hp);
          v.mana = _population->hero().displayMana(v.mana);
        }
        return v;
      },
      viewRect,
      [viewRect]() -> std::optional<TopBarGeometry> {
        // The bar's buttons stand where the game view laid them out; a
        // geometry for another stage (a window resized since) is not used.
        const std::optional<TopBarGeometry>& placed = placedTopBarGeometry();
        if (!placed || std::abs(placed->bar.width() - viewRect().width()) > 0.5) return std::nullopt;
        return placed;
      });
  _hud->add(vitals);
  const auto barBottom = [weak = std::weak_ptr<HeroVitalsBar>(vitals)] {
    const auto bar = weak.lock();
    return bar != nullptr ? bar->geometry().bottom() : TopBarCorner::barBottom();
  };
  const auto topRightReserve = [this] { return _hooks.topRightReserve ? _hooks.topRightReserve() : 0.0; };
  auto chips = std::make_shared<StatusChipsView>(
      _hudState, [this] { return _solo->hero(); }, viewRect);
  chips->setTopRightReserve(topRightReserve);
  chips->setTopBarBottom(barBottom);
  chips->setStatusScalePercent([this] { return _hooks.statusScalePercent ? _hooks.statusScalePercent() : 100; });
  chips->setHeroStatuses([this](CrowdControlReading& r) {
    if (_population == nullptr) return;
    const HeroStatuses& s = _population->hero().statuses();
    r.momentumStacks = s.momentumStacks();
    r.momentumPercent = s.momentumDamagePercent();
    r.momentumSeconds = s.momentumRemainingSeconds();
    r.finalTrap = s.finalTrapActive();
    r.finalTrapCharges = s.finalTrapCharges();
    r.finalTrapSeconds = s.finalTrapRemainingSeconds();
  });
  _hud->add(chips);
  _chipsView = chips;
  auto messages = std::make_shared<HudMessagesView>(_hudState, viewRect);
  messages->setTopBarBottom(barBottom);
  messages->setPopupPlacement([this] {
    return _hooks.infoPopupPlacement ? _hooks.infoPopupPlacement() : HudInfoPopupPlacement{.hudScale = hudScale()};
  });
  messages->setChatLift([this] { return _fps != nullptr && _fps->isVisible() ? _fps->size().y() + 4 : 0.0; });
  messages->setFootReserve([this, viewRect] { return HotbarView::reservedHeight(viewRect(), hudScale()); });
  _hud->add(messages);
  _actionBar = std::make_unique<ActionBarState>(ActionBarState::Ports{
      .hero = [this] { return _solo->hero(); },
      .submit = [this](const sim::SetHotbarIntent& intent) { (void)_bridge->submitAndApply(intent); },
      .activate = [this](int slot) { return _population->hero().activateHotbarSlot(slot); },
      .drinkPotion = [this](sim::PotionCarryKind kind) { return _population->hero().activatePotion(kind); },
      .potionCooldownSeconds =
          [this] { return _population != nullptr ? _population->hero().potionCooldown().remaining() : 0.0; },
      .holdUntilAnswered = _net == nullptr ? std::function<void(const sim::HotbarUpdatedEvent&)>()
                                           : [this](const sim::HotbarUpdatedEvent& held) {
                                               // The hero's own record, which the bar and the save read.
                                               sim::HeadlessActor* hero = _solo->world().actorState(kLocalActorId);
                                               if (hero == nullptr) return;
                                               hero->hotbarItemIds = held.slots;
                                               hero->hotbarHealthPotionItemId = held.healthPotionItemId;
                                               hero->hotbarManaPotionItemId = held.manaPotionItemId;
                                             }});
  _bridge->on<sim::HotbarUpdatedEvent>([this](const sim::HotbarUpdatedEvent& e) {
    if (_actionBar != nullptr && _bridge->isLocalActor(e.actorId)) _actionBar->answered(e);
  });
  _hud->add(std::make_shared<ExperienceBarView>(
      [this]() -> std::optional<std::int64_t> {
        const sim::HeadlessActor* a = _solo->hero();
        return a != nullptr ? std::optional<std::int64_t>(a->experience) : std::nullopt;
      },
      viewRect));
  _hud->add(std::make_shared<HotbarView>(HotbarView::Sources{
      .hero = [this] { return _solo->hero(); },
      .viewRect = viewRect,
      .activate = [this](int slot) { (void)_population->hero().activateHotbarSlot(slot); },
      .actionBar = _actionBar.get(),
      .scale = [this] { return hudScale(); },
      .beginHold = [this](int slot) { _population->hero().autoCast().begin(slot); },
      .endHold = [this](int slot) { _population->hero().autoCast().end(slot); },
      .spellClock = [this] { return &_population->hero().spellClock(); },
      .pullLootDown = [this] { _population->hero().pullLootHold().onPressDown(); },
      .pullLootUp = [this] { _population->hero().pullLootHold().onPressUp(); },
      .pullLootCancel = [this] { _population->hero().pullLootHold().cancel(); },
      .tooltipState =
          [this] {
            const Character& hero = _population->hero();
            return HotbarTooltipState{.hasTarget = hero.target() != nullptr, .armedSpell = hero.pendingLaunchSpell()};
          },
      .arenaBlocksPotions = [this] { return _population != nullptr && _population->hero().arenaBlocksPotions(); },
      .potionCooldown = [this]() -> const ConsumableCooldown* {
        return _population != nullptr ? &_population->hero().potionCooldown() : nullptr;
      },
      .runeCooldown = [this]() -> const ConsumableCooldown* {
        return _population != nullptr ? &_population->hero().runeCooldown() : nullptr;
      }}));
  _bindPopup = std::make_shared<HotbarBindPopupView>(
      *_actionBar, [this] { return hasLayout() ? canvasSize() : Vector2(); }, [this] { return _solo->hero(); });
  _hud->add(_bindPopup);
  const auto centre = [this] { return camera().viewfinder().position(); };
  const auto zoom = [this] { return camera().viewfinder().zoom(); };
  // The arrows and the guide point from the edges of the world's window.
  const auto windowRect = [this] { return worldWindow(); };
  // Read each frame: turned off, the arrows go at once while the tracker
  // keeps counting its attackers down (the zoom-out still sees them).
  const auto arrowsWanted = [this] { return !_hooks.offscreenAttackArrows || _hooks.offscreenAttackArrows(); };
  _hud->add(std::make_shared<OffscreenThreatArrows>(OffscreenThreatArrows::Sources{
      .tracker = &_threats, .viewRect = windowRect, .enabled = arrowsWanted, .cameraCentre = centre, .zoom = zoom}));
  _hud->add(std::make_shared<DollTutorialGuide>(
      DollTutorialGuide::Sources{.viewRect = windowRect,
                                 .heroTile = [this]() -> std::optional<Vector2> {
                                   const sim::HeadlessActor* a = _solo->hero();
                                   if (a == nullptr) return std::nullopt;
                                   return Vector2(a->x / kTilePixels, a->y / kTilePixels);
                                 },
                                 .flagIsTrue =
                                     [this](std::string_view flag) {
                                       const sim::HeadlessActor* a = _solo->hero();
                                       return a != nullptr && a->storyFlag(flag);
                                     },
                                 .spawnNodes =
                                     [this] {
                                       const auto* nodes = _solo->world().spawnNodesByFloor.get(floorId());
                                       return nodes != nullptr ? *nodes : std::vector<sim::MapSpawnNode>{};
                                     },
                                 .cameraCentre = centre,
                                 .zoom = zoom}));
  // The board is made with the HUD, which draws it; the screens' wiring
  // attaches it to the NPCs and gives it its launcher.
  _questBoard = std::make_unique<QuestBoardState>(
      QuestBoardState::Ports{.hero = [this] { return _solo->hero(); },
                             .actorId = [this] { return _bridge->actorIdForLocal(); },
                             .submit =
                                 [this](const sim::SimIntent& intent) {
                                   if (_net == nullptr || _net->connected()) _runtime->submitIntent(intent);
                                 },
                             .answersAtOnce = [this] { return _bridge->isSimAuthority(); },
                             .now = [this] { return _solo->world().clock().now(); },
                             .banner = [this](const std::string& text) { _hudState.banner.show(text); },
                             .openedElsewhere = [this] { _npcs->showScreen(*_questBoard); }});
  auto npcPanel = std::make_shared<NpcPanelView>(*_npcs, viewRect);
  const auto boardShown = [this] { return _questBoard != nullptr && _npcs->openPanelScreen() == _questBoard.get(); };
  // The board and the talk draw panels of their own.
  npcPanel->yieldTo([this, boardShown] { return boardShown() || _npcs->dialogue().isOpen(); });
  _hud->add(npcPanel);
  _hud->add(std::make_shared<DialoguePanelView>(
      _npcs->dialogue(), DialoguePanelView::Ports{.viewRect = viewRect, .close = [this] { _npcs->closePanels(); }}));
  _hud->add(std::make_shared<QuestBoardView>(
      *_questBoard, QuestBoardView::Ports{.viewRect = viewRect,
                                          .shown = boardShown,
                                          .openChronicle =
                                              [this] {
                                                const std::string arc = _questBoard->storyArc();
                                                _npcs->closePanels();
                                                _chronicle->open(arc);
                                              },
                                          .close = [this] { _npcs->closePanels(); }}));
  _spellbook = std::make_unique<SpellbookState>(SpellbookState::Ports{
      .hero = [this] { return _solo->hero(); },
      .cooldownRemaining = [this](std::int64_t id) { return _population->hero().spellClock().cooldownRemaining(id); },
      .cooldownTotal =
          [this](std::int64_t id) {
            const sim::HeadlessActor* a = _solo->hero();
            return a != nullptr ? _population->hero().spellClock().cooldownTotal(id, *a) : 0.0;
          },
      .setHotbar =
          [this](const sim::HotbarSlots& slots) {
            if (_net != nullptr && !_net->connected()) return false;
            // Through the bar's own path, which holds it until the server answers.
            _actionBar->setSlots(slots);
            return true;
          },
      .cast = [this](std::int64_t id) { return _population->hero().castSpell(id); },
      .hasActiveTarget =
          [this] {
            const Creature* t = _population->hero().target();
            return t != nullptr && t->alive();
          },
      .targetInRange =
          [this](std::int64_t range) {
            const Creature* t = _population->hero().target();
            const Creature& me = _population->hero().creature();
            if (t == nullptr) return false;
            const double dx = std::fabs(t->position().x - me.position().x) / kTilePixels;
            const double dy = std::fabs(t->position().y - me.position().y) / kTilePixels;
            return std::max(dx, dy) <= static_cast<double>(range);
          },
      .playUi = [](const std::string& key) { audio::GameSfx::ui(key); },
      .earthProficiency = [this] { return heroEarthProficiency(_solo->world(), _solo->hero()); },
      .pickedBarSlot = [this] { return _actionBar != nullptr ? _actionBar->selectedSlot() : std::nullopt; },
      .letGoBarSlot =
          [this] {
            // Picking the picked slot again lets it go.
            if (_actionBar == nullptr) return;
            if (const std::optional<int> picked = _actionBar->selectedSlot()) _actionBar->selectSlot(*picked);
          }});
  // Over every other piece of the HUD, and first to take a tap while open.
  _hud->add(std::make_shared<SpellbookView>(*_spellbook, viewRect, 1000));
  _chronicle = std::make_unique<ChronicleOverlayState>();
  _chronicleView = std::make_shared<ChronicleView>(
      *_chronicle, viewRect,
      ChronicleView::Ports{
          .hero = [this] { return _solo->hero(); },
          .openLore = [this](const sim::ChronicleLore& entry) { _npcs->dialogue().openLorePage(entry); },
          .openChart =
              [](std::int64_t chartItemId) {
                // A chart read before shows again on the captains' chart.
                if (const sim::HeartbornEntry* entry = sim::HeartbornCatalog::byChartItem(chartItemId)) {
                  shipVoyageOverlayState().openChart(*entry);
                }
              },
          .click = [] { audio::GameSfx::ui("ui/click"); }});
  _hud->add(_chronicleView);
  _npcs->dialogue().setOpenChronicle([this] { _chronicle->open(); });
  _veil = std::make_shared<TravelVeil>(viewRect);
  _hud->add(_veil);
}

}  // namespace quill::client
