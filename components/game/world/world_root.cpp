#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/hud/instance_capacity.h"
#include "components/game/world/world_root.h"
#include "components/game/world/world_tap_layer.h"

#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "audio/game_audio.h"
#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/critter_swarm.h"
#include "components/game/ambient/foot_fx.h"
#include "components/game/ambient/haunted_layers.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/wisp_swarm.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/creatures/world_population.h"
#include "client/l10n/l10n.h"
#include "sim/npc/npc_catalog.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/cave_light.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/heat_haze.h"
#include "components/game/map/boot_asset_preload.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/lower_floor_ghosts.h"
#include "components/game/map/map_stage_layers.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/net_sync/net_world_sync.h"
#include "net/net_session.h"
#include "components/game/panels/arena_screen.h"
#include "sim/party/arena_authority.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/exchange_screen.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/items/boss_chest_state.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/dialogue_panel_view.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/quest_board_view.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/party/pvp_toggle_notice.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/map/actor_stage.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/client_sfx_world_view.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/world/spell_playback.h"
#include "components/game/spells/breath_of_forest_timers.h"
#include "components/game/spells/revival_blooms.h"
#include "components/game/overlays/event_overlay_states.h"
#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "engine/events/pointer_events.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/core/clock.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_stacks.h"
#include "sim/map/tile_collision.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

using engine::Vector2;

namespace {

// A server's world: the copy never holds the simulation, even while the link is down.
GameWorldSimBridge::Session sessionOf(const std::shared_ptr<NetWorldSync>& net) {
  if (net == nullptr) return {};
  NetWorldSync* n = net.get();
  return {.isSimAuthority = [] { return false; },
          .linkConnected = [n] { return n->connected(); },
          .sessionActorId = [n] { return n->actorId(); },
          .submitRemote =
              [n](const sim::SimIntent& intent) {
                if (!n->connected()) return;
                RemoteIntentTransport(n->link().sendIntent).submit(intent);
                n->intentSent(intent);
              }};
}

}  // namespace

GameWorldRoot::GameWorldRoot(std::shared_ptr<SoloWorld> world, WorldRootHooks hooks,
                             std::shared_ptr<const TileSet> tiles, std::shared_ptr<NetWorldSync> net)
    : engine::QuarryGame(std::make_shared<engine::CameraComponent>(), std::make_shared<ScreenFxWorld>()),
      _solo(std::move(world)),
      _net(std::move(net)),
      _hooks(std::move(hooks)),
      _hudOwner(std::make_unique<GameHudState>()),
      _hudState(*_hudOwner),
      _bridge(std::make_unique<GameWorldSimBridge>(
          _solo, sessionOf(_net),
          BridgePorts{
              .currentFloorId = [this] { return _floorChange.floorId(); },
              .floorChangeInFlight = [this] { return floorChangeInFlight(); },
              .reconcileAuthoritativeDynamicTiles = nullptr,
              .banner = [this](const std::string& text, double seconds) { _hudState.banner.show(text, seconds); },
              .chatLine = [this](const std::string& text) { _hudState.chat.addSystem(text); },
              .requestFloorChange = nullptr})),
      _runtime(std::make_unique<ClientRuntime>(ClientRuntime::Routes{
          .runsAuthority = [this] { return _bridge->isSimAuthority(); },
          .submitLocal = [this](const sim::SimIntent& intent) { (void)_bridge->submitAndApply(intent); },
          .submitRemote =
              [this](const sim::SimIntent& intent) {
                if (_net != nullptr) RemoteIntentTransport(_net->link().sendIntent).submit(intent);
              },
          .reconcileLocal = [this](const std::vector<sim::SimEvent>& events) { _bridge->applyEvents(events); },
          .canSubmitIntent = [this] { return _net == nullptr || _net->connected(); }})),

      _mapLayer(std::make_shared<engine::Component>(kMapPriority)),
      _actorStage(std::make_shared<ActorStage>(kActorPriority)),
      _overlayLayer(std::make_shared<engine::Component>(kOverlayPriority)),
      _hud(std::make_shared<engine::Component>()),
      _sfx(std::make_shared<Sfx>()),
      _floorChange(_solo->hero() != nullptr ? _solo->hero()->floorId : 0, floorChangePorts()),
      _capacityOwner(std::make_unique<InstanceCapacityBook>()),
      _capacity(*_capacityOwner) {
  // A class, spell or stone told in the world before this one (another
  // hero's, or a session left with its notice up) is not news here.
  clearWorldNotices();
  _wallClock = std::make_unique<sim::SystemClock>();
  _instances = std::make_unique<sim::DungeonInstanceService>(*_wallClock);
  // Against a server the world's copy holds no shard of an instance: its
  // floors are drawn from the client's own.
  _solo->drawInstanceFloorsFrom(_instances.get());
  _floorNav = std::make_unique<FloorNav>([this](std::int64_t f) { return _solo->floorMap(f); });
  this->world().add(std::make_shared<WorldTapLayer>(*this));
  this->world().add(_mapLayer);
  this->world().add(_actorStage);
  this->world().add(_overlayLayer);
  this->world().add(_sfx);
  _worldManager = std::make_shared<WorldManager>(
      _sfx,
      WorldManager::Sources{.viewedFloorId = [this] { return std::optional<std::int64_t>(_floorChange.floorId()); },
                            .mapFor = [this](std::int64_t f) { return _solo->floorMap(f); }});
  _worldManager->dynamicCollisionIndex = &_bridge->collisionIndex();
  _worldManager->localActorId = [] { return std::optional<std::string>(kLocalActorId); };
  _worldManager->intentHook = [this](const sim::SimIntent& intent) { _runtime->submitIntent(intent); };
  _worldManager->simInputBlocked = [this] { return simInputBlocked(); };
  this->world().add(_worldManager);
  _presence = std::make_shared<NetPresenceLayer>(
      netSession(),
      NetPresenceLayer::Ports{
          .currentFloorId = [this] { return _floorChange.floorId(); },
          .linkConnected = [this] { return _net != nullptr && _net->connected(); },
          .simActorFloor = [this](const std::string& id) -> std::optional<std::int64_t> {
            return _net != nullptr ? _net->heldPlayerFloor(id) : std::nullopt;
          },
          .applySimActorPose =
              [this](const NetPose& pose) {
                if (_net != nullptr) _net->applyPeerPose(pose.toJson());
              },
          .proxyHidden = [this](const std::string& peerId) { stopFollowingPeer(peerId); },
          .inArenaMatch =
              [this](const std::string& peerId) {
                return _solo->world().ports().inArenaMatch(_solo->world(), peerId);
              },
          .peerRemoved =
              [this](const std::string& peerId) {
                stopFollowingPeer(peerId);
                if (_population != nullptr) _population->syncRemotePlayers();
              }});
  this->world().add(_presence);
  camera().viewport().add(_hud);
  wireHud();
  // An answer to a summons goes where every intent of the hero goes.
  _hudState.activitySummon.setSubmit(
      [this](const sim::RespondActivitySummonIntent& answer) { _runtime->submitIntent(sim::SimIntent(answer)); });
  if (tiles != nullptr) {
    GameMapSources sources{
        .floorId = [this] { return _floorChange.floorId(); },
        .mapFor = [this](std::int64_t f) { return _solo->floorMap(f); },
        .lowerFloorIds =
            [](std::int64_t f) {
              std::vector<std::int64_t> ids;
              for (const sim::DungeonFloor& d : sim::DungeonFloors::floors()) ids.push_back(d.id);
              return sim::FloorStacks::seeThroughLowerFloorIds(f, {},
                                                               sim::FloorStacks::persistentStackIdsFromRegistry(ids));
            },
        .doorGidAt = [this](std::int64_t f, std::int64_t x,
                            std::int64_t y) { return _solo->world().doorGidAt(f, x, y); },
        .neighbourFloorIds = [this](std::int64_t f) { return stairNeighbourFloorIds(f); },
        .bodies =
            [this](const engine::Rect& view) {
              std::vector<ReflectedBody> bodies;
              engine::ComponentSet* actors = _actorStage->childrenOrNull();
              if (actors == nullptr) return bodies;
              for (std::size_t i = 0; i < actors->size(); ++i) {
                engine::Component* c = actors->at(i).get();
                const auto* actor = dynamic_cast<const StageActor*>(c);
                const std::optional<engine::Rect> box = actor != nullptr ? actor->bodyRect() : std::nullopt;
                // A body whose image would fall outside the view is left out.
                if (!box || box->right < view.left || box->left > view.right || box->bottom > view.bottom + 16 ||
                    box->bottom + (box->bottom - box->top) < view.top) {
                  continue;
                }
                bodies.push_back({*box, c});
              }
              return bodies;
            },
        .lowerFloorGhosts =
            [this](engine::Canvas& canvas, std::size_t depth) {
              if (_ghosts != nullptr) _ghosts->paint(canvas, depth);
            },
        .daylight =
            [this] {
              if (!_presentation.surfaceDaylight) return 0.0;
              return 1.0 - std::clamp(_solo->world().dayNight().nightFactor(), 0.0, 1.0);
            },
        .heatHaze =
            [this] {
              // A scorching land under the open sky shimmers with the sun.
              if (!_presentation.surfaceDaylight || _enhanced == nullptr) return 0.0;
              const bool scorch = _enhanced->mood().pulse == MoodPulse::scorch;
              return HeatHaze::strengthFor(scorch, true,
                                           1.0 - std::clamp(_solo->world().dayNight().nightFactor(), 0.0, 1.0));
            }};
    // Hands draw their weapons from this world's sheets while it is shown.
    HeldItemArt::install(tiles);
    _raster = std::make_unique<engine::QtRasterBackend>();
    _gameMap =
        std::make_shared<GameMap>(std::move(tiles), *_raster, sim::TileCollision::instance(), std::move(sources));
    _mapLayer->add(_gameMap);
    _worldManager->gameMap = _gameMap.get();
    _ghosts = std::make_shared<LowerFloorGhosts>(
        *_gameMap,
        [this](std::int64_t floor) {
          std::vector<CreatureSnapshot> list;
          for (const sim::HeadlessMonsterSnapshot* m : _solo->world().monstersOnFloor(floor)) {
            list.push_back(CreatureSnapshot{.netId = m->entityId,
                                            .kind = CreatureKind::monster,
                                            .creatureId = m->creatureId,
                                            .name = m->name,
                                            .floorId = m->floorId,
                                            .x = m->x,
                                            .y = m->y,
                                            .hp = m->hp,
                                            .maxHp = m->maxHp,
                                            .alive = m->alive && m->hp > 0,
                                            .speed = m->speed});
          }
          return list;
        },
        [this](std::int64_t floor) {
          // The other players the world holds on a floor seen below, in their own looks.
          std::vector<LowerFloorGhosts::Player> list;
          _solo->world().actors.forEach([&](const std::string& id, const std::unique_ptr<sim::HeadlessActor>& a) {
            if (id == kLocalActorId || !a->ready || a->floorId != floor) return;
            list.push_back({.actorId = id,
                            .snapshot = CreatureSnapshot{.netId = 0,
                                                         .kind = CreatureKind::remotePlayer,
                                                         .name = a->name,
                                                         .floorId = a->floorId,
                                                         .x = a->x,
                                                         .y = a->y,
                                                         .hp = a->hp,
                                                         .maxHp = a->maxHp,
                                                         .alive = a->hp > 0,
                                                         .speed = _net != nullptr ? _net->walkSpeedOf(id) : 0.0},
                            .appearance = a->appearance});
          });
          return list;
        });
    _ghosts->setDeathSource([this](std::int64_t id) {
      const sim::HeadlessMonsterSnapshot* m = _solo->world().monster(id);
      return m != nullptr && (!m->alive || m->hp <= 0);
    });
    _mapLayer->add(_ghosts);
    _obstacles = std::make_unique<MapObstaclesLayer>(*_gameMap);
    _actorStage->setRowPainter(_obstacles.get());
    _mapOverlay = std::make_shared<MapOverlayLayer>(*_gameMap);
    _mapOverlay->setSfx(_sfx);
    _mapOverlay->setBodySpots([this](std::vector<Vector2>& out) {
      if (_population == nullptr) return;
      const std::int64_t shown = floorId();
      const Creature& hero = _population->hero().creature();
      if (hero.alive()) out.push_back(hero.position());
      for (const CreatureManager::Ptr& c : _population->creatures().creatures()) {
        if (c != nullptr && c.get() != &hero && c->alive() && c->floorId() == shown) out.push_back(c->position());
      }
    });
    _overlayLayer->add(_mapOverlay);
    _sfx->setRaster(_raster.get());
  } else {
    _mapLayer->add(std::make_shared<FloorLayer>(*this));
  }
  // Ambient life over the actors, under the darkness, which dims it at night.
  // None of it shows inside a house: the floor's roofs keep it out.
  const RoofAt underRoof = [this](Vector2 p) { return _presentation.underRoofAt(p.x, p.y); };
  _critters = std::make_shared<CritterLayer>(
      CritterLayer::Sources{.centre = [this] { return _drawn + Vector2(kTilePixels / 2, kTilePixels / 2); },
                            .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                            .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                            .underRoof = underRoof,
                            // While the wildlife effect is on, the swarm's critters live here instead.
                            .yields = [this] { return lightingEffectOn("wildlife"); }});
  _overlayLayer->add(_critters);
  // Lights of their own over the darkness, like the sun's shafts.
  _wisps = std::make_shared<NightWispsLayer>(
      NightWispsLayer::Sources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                               .detail = [this] { return _enhanced != nullptr ? _enhanced->level() : 3; },
                               .enabled = [this] { return lightingEffectOn("wildlife"); },
                               .ground = [this] { return floorGrid("ground"); },
                               .water = [this] { return floorGrid("water"); },
                               .player = [this] { return _drawn; },
                               .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                               .underRoof = underRoof},
      _sfx, 0x57495350ULL, Sfx::kPriority + 2);
  this->world().add(_wisps);
  _rain = std::make_shared<RainLayer>(RainLayer::Sources{
      // The lighting dialog's weather switch holds the rain back as it does the storm.
      .raining = [this] { return rainShownHere(); },
      .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
      .underRoof = underRoof,
      // The enhanced lighting draws its own rain while it is on.
      .yields = [this] { return _enhanced != nullptr && _enhanced->isEnabled(); }});
  _overlayLayer->add(_rain);
  buildAtmosphere();
  applyViewZoom();
  _heroTileChanged.addListener<&GameWorldRoot::tryActivateNearbyTeleportStone>(this);
  wireHandlers();
  snapToHero();
  // Where the hero enters is not news; the first step away is.
  if (const sim::HeadlessActor* a = _solo->hero()) _heroTileTold = std::array{a->floorId, a->tileX(), a->tileY()};
  // After the root's own handlers, so the population sees the hero where the root put it.
  _population = std::make_unique<WorldPopulation>(*this);
  wireCombatFx();
  _actorStage->setReticleSource([this] { return _population->hero().floorReticles(); });
  buildScreenOverlays();
  wireScreens();
  wireCharacterPanel();
  wireSpellPlayback();
  _bot = std::make_unique<Bot>();
  actionRegistry().initState(*this, *_bot);
  syncTeleportProps();
  activateFloorNav();
  lightFloor();
  reloadGroundItems();
  // Not awaited: the world is shown first, the other floors come in behind it.
  _assetPreload = std::make_unique<BootAssetPreload>(BootAssetPreload::forCatalog(_floorNav.get()));
  // Last: what the server said before the root existed is applied through it.
  if (_net != nullptr) _net->attach(*this);
}

GameWorldRoot::~GameWorldRoot() {
  // The lesson's record outlives the world; its intents must not reach a gone one.
  dollTutorialState().setSubmit(nullptr);
  // The party state outlives the world; its requests must not reach a gone one.
  partyState().releasePorts(this);
  playerInspectState().detach();
  // A travel this world began ends with it: the next world starts unveiled.
  if (_travelBeganAtUpdate) travelState().end();
  pvpToggleNotice().releaseShowBanner(_pvpBannerOwner);
  if (FrameProbe::recorder() == &_frameTimings) FrameProbe::setRecorder(nullptr);
  if (_gameMap) HeldItemArt::uninstall(&_gameMap->tiles());
  if (_net != nullptr) _net->detach(*this);
  // The sound side must not hear through a view that is going.
  if (audio::GameSfx::world() == _sfxView.get()) audio::GameSfx::attachWorld(nullptr);
  // The world may outlive the root; the service goes with it.
  _solo->drawInstanceFloorsFrom(nullptr);
  _actorStage->setRowPainter(nullptr);
  _actorStage->setReticleSource(nullptr);
  // The world tree may keep the manager past the map the root owns.
  _worldManager->gameMap = nullptr;
  // The compositor is held by the world tree too, which outlives the backend.
  _sfx->setRaster(nullptr);
}

void GameWorldRoot::stopFollowingPeer(const std::string& peerId) {
  if (_population == nullptr) return;
  Character& hero = _population->hero();
  if (const Creature* followed = hero.followPeer(); followed != nullptr && followed->peerId() == peerId) {
    hero.clearFollowPeer();
  }
}

void GameWorldRoot::show(const std::string& text) {
  if (_hooks.showMessage) _hooks.showMessage(text);
}

void GameWorldRoot::speakSalvageUnworthy(const std::string& npcId) {
  const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(npcId);
  if (entry == nullptr) entry = sim::NpcCatalog::byId("salvage_goblin");
  if (entry == nullptr) return;
  const std::string line = L10n::tr(QStringLiteral("Unworthy, I chewed it up for sport.")).toStdString();
  const std::string name =
      L10n::tr(QString::fromUtf8(entry->name.data(), static_cast<qsizetype>(entry->name.size()))).toStdString();
  // Said over the goblin's head where the hero can see it, and in the chat
  // as any NPC's word.
  if (_population != nullptr) {
    for (const auto& c : _population->creatures().creatures()) {
      if (c->kind() == CreatureKind::npc && c->npcId() == entry->id) c->say(line);
    }
  }
  (void)_hudState.chat.receive(ChatChannelType::say, line, name, std::nullopt, entry->floorId);
}

void GameWorldRoot::followAuthoritativeHero() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return;
  if (a->floorId != _floorChange.floorId()) {
    _route.reset();
    _path.clear();
    _pending.clear();
    _stairArmed = false;
    (void)_floorChange.changeFloor(a->floorId, a->tileX(), a->tileY(), _clockSeconds);
    snapToHero();
    return;
  }
  const double dx = _to.x - a->x;
  const double dy = _to.y - a->y;
  if (dx * dx + dy * dy > 0.25) snapToHero();
}

void GameWorldRoot::followDollTutorial() {
  DollTutorialState& lesson = dollTutorialState();
  if (const sim::HeadlessActor* hero = _solo->hero()) {
    lesson.sync(_dollCharacter, [hero](std::string_view flag) { return hero->storyFlag(flag); });
  }
  if (_characterPanel == nullptr) return;
  // The first hit on a doll opens the sheet on its Stats tab; an open sheet
  // stays as it is. A hit that lands in a fight (a creature at the hero, a
  // blow still lingering) waits for the fight to end: the sheet would cover
  // the creatures the hero has to see. A fallen hero's waits for the rise.
  const sim::HeadlessActor* hero = _solo->hero();
  const bool busy = hero != nullptr && (hero->hp <= 0 || _solo->world().actorInCombat(*hero));
  if (_characterPanel->isOpen()) {
    (void)lesson.takeOpenRequest();
  } else if (!busy && lesson.takeOpenRequest()) {
    _characterPanel->open();
  }
  // Closing the sheet, by any means, ends the lesson.
  const bool open = _characterPanel->isOpen();
  if (_characterSheetWasOpen && !open) lesson.finish();
  _characterSheetWasOpen = open;
}

void GameWorldRoot::update(double dt) {
  FrameProbe::time(FrameStep::update, [&] { updateFrame(dt); });
}

void GameWorldRoot::updateFrame(double dt) {
  ++_updates;
  engine::QuarryGame::update(dt);
  syncFpsCounter();
  if (_debugMode && _fps != nullptr) _fps->setText(_fps->text() + "  " + _frameTimings.summary());
  if (_net != nullptr) _net->update(dt);
  if (std::isfinite(dt) && dt > 0) _clockSeconds += dt;
  _floorChange.update(_clockSeconds);
  endTravelVeilWhenDue();
  followDollTutorial();
  _threats.update(dt);
  _hudState.update(dt);
  _capacity.update(dt);
  if (_presentation.nightOverlayFollowsClock) {
    _sfx->setNightOverlay(false, nightOverlayTarget(_presentation, _solo->world().dayNight().nightFactor()));
  }
  if (!_floorChange.inFlight()) refreshCooldownEntryVisuals(dt);
  // Lightning over the mainland while it storms there.
  _storm->update(
      rainShownHere() && *_presentation.rainLandId == "mainland",
      [this](double strength) { _screenFx->flash(0xFFDDE6FF, 0.42 * strength, 0.3); },
      [this] {
        if (_hooks.playCue) _hooks.playCue("world/thunder");
      },
      dt);
  if (_hooks.viewZoomPercent) {
    if (const int percent = _hooks.viewZoomPercent(); percent != _viewZoomPercent) setViewZoomPercent(percent);
  }
  if (_gameMap) {
    // Reflections and ripples redraw the water under every body in view: once
    // the lighting's frame watchdog has dialled a slow machine down past its
    // second level they go too, and come back when a new floor starts it afresh.
    if (_hooks.waterEffects) _gameMap->setWaterEffects(_hooks.waterEffects() && _enhanced->level() > 1);
    if (_hooks.heatHaze) _gameMap->setHeatHaze(_hooks.heatHaze());
  }
  updateThreatZoom(dt);
  (void)_assetPreload->step();
  _bridge->tick(dt);
  // A stair, a warp or a rising moves the hero without a step of its own.
  noteHeroTile();
  // A seal or stair of an instance that is no longer the hero's goes with it.
  if ((_sealedBossStair || _stairToRestore) && (!_activeInstance || _activeInstance->instanceId != _sealedFor)) {
    _sealedBossStair.reset();
    _stairToRestore.reset();
    _sealedFor.reset();
  }
  syncBossFightSeal();
  // A floor bound anew (the deepest one entered again) is drawn from its
  // map: the sealed stair is erased from it again.
  if (_sealedBossStair || _stairToRestore) drawBossFloorStair();
  if (_route) {
    _route->tick(dt);
    if (_route->waitsForTravelTile) _route->waitedSeconds += dt;
  }
  // The walk to a tapped chest ends beside it (or wherever it stopped).
  if (_pendingChest && !_route && _glide >= 1) {
    (void)openChestInReach(_pendingChest->x, _pendingChest->y);
    _pendingChest.reset();
  }
  if (_glide < 1) {
    _glide = std::min(1.0, _glide + dt / std::max(0.01, _glideSeconds));
    _drawn = _from + (_to - _from) * _glide;
  }
  // A stair takes the hero once its step onto the stair has ended.
  if (_glide >= 1 && _stairArmed) {
    _stairArmed = false;
    (void)takeStairHere();
  }
  // A step onto a stair ends before the next one starts: a held key walked
  // the hero on over the stair before its glide ended, and the stair, asked
  // then, found the hero beyond it. A key still held as the hero arrives
  // would walk it from the landing back onto the stair it came by before the
  // new floor is even shown.
  const bool stairStepGliding = _stairArmed && _glide < 1 && travelTileUnderHero();
  // The direction held as the hero arrived by a travel keeps its hold on
  // the hero only until the player lets go or turns.
  std::optional<WalkDirection> held = heldWalkDirection();
  if (_heldThroughTravel && held != _heldThroughTravel) _heldThroughTravel.reset();
  if (_solo->heroReadyToStep() && !_population->hero().inFlight() && !floorChangeInFlight() && !simInputBlocked() &&
      !stairStepGliding) {
    // A stair lands the hero beside the stair at its far end, often on the
    // side the hero walked towards: the key that took the stair, still held,
    // would walk it straight onto that stair and back where it came from.
    if (held && _heldThroughTravel) {
      const sim::HeadlessActor* a = _solo->hero();
      if (a != nullptr && isTravelTile(a->tileX() + held->dx, a->tileY() + held->dy)) held.reset();
    }
    if (held) {
      // Keys and the joystick take over from a click route and from what the hero did on its own.
      _population->hero().walkedByHand();
      _route.reset();
      _path.clear();
      (void)step(held->dx, held->dy);
    } else if (_route) {
      followRoute();
    }
  }
  _population->update(dt);
  // A player who left, died or is no longer on the shown floor takes its menu along.
  if (const auto& menu = playerActionMenuState().target()) {
    const Creature* figure = _population->remotePlayerFigure(menu->actorId);
    if (figure == nullptr || !figure->alive()) playerActionMenuState().closeFor(menu->actorId);
  }
  _npcs->update();
  _bot->update(dt);
  camera().viewfinder().setPosition(_drawn + Vector2(kTilePixels / 2, kTilePixels / 2));
  if (_hooks.afterUpdate) _hooks.afterUpdate();
  _frameUpdated.notifyListeners();
}

std::optional<WalkDirection> GameWorldRoot::heldWalkDirection() const {
  // The joystick, while pushed, steers over any key held with it.
  if (_joystickX != 0 || _joystickY != 0) return WalkDirection{_joystickX, _joystickY};
  std::optional<WalkDirection> held;
  // Keys typed into a text field are the field's, held or not; behind the
  // modal bind popup none walks.
  if (_keys != nullptr && !textFieldFocused() && (_bindPopup == nullptr || !_bindPopup->isOpen())) {
    using engine::LogicalKey;
    const auto down = [&](LogicalKey k) { return _keys->count(k) > 0; };
    held = heldWalkVectorFromKeys({.arrowDown = down(LogicalKey::arrowDown),
                                   .arrowLeft = down(LogicalKey::arrowLeft),
                                   .arrowRight = down(LogicalKey::arrowRight),
                                   .arrowUp = down(LogicalKey::arrowUp),
                                   .keyA = down(LogicalKey::keyA),
                                   .keyD = down(LogicalKey::keyD),
                                   .keyS = down(LogicalKey::keyS),
                                   .keyW = down(LogicalKey::keyW)});
  }
  return held;
}

bool GameWorldRoot::textFieldFocused() const {
  if (_npcs != nullptr && _npcs->typing()) return true;
  if (_characterPanel != nullptr && _characterPanel->typingRiteFilter()) return true;
  return _hooks.textFieldFocused && _hooks.textFieldFocused();
}

std::string GameWorldRoot::hudTooltipAt(engine::Vector2 point) const {
  return _chipsView != nullptr ? _chipsView->tooltipAt(point) : std::string();
}

double GameWorldRoot::hudScale() const {
  const int percent = _hooks.hudScalePercent ? _hooks.hudScalePercent() : 100;
  return std::clamp(percent, 70, 140) / 100.0;
}

void GameWorldRoot::openHotbarBindPopup(std::int64_t id, std::string title, std::string subtitle) {
  if (_bindPopup != nullptr) _bindPopup->open(id, std::move(title), std::move(subtitle));
}

}  // namespace quill::client
