#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/overlays/dungeon_completion.h"
#include "components/game/ship/ship_voyage_state.h"
#include "components/game/world/world_root.h"

#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/character_panel/skill_tree_state.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "audio/game_audio.h"
#include "client/l10n/l10n.h"
#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/critter_swarm.h"
#include "components/game/ambient/foot_fx.h"
#include "components/game/ambient/haunted_layers.h"
#include "components/game/ambient/impact_feedback.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/screen_overlays.h"
#include "components/game/ambient/wisp_swarm.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/teleport_burst.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/spellbook_view.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/items/boss_chest_state.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/cave_light.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/heat_haze.h"
#include "components/game/map/actor_stage.h"
#include "components/game/map/boot_asset_preload.h"
#include "components/game/map/door_overlay.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/lower_floor_ghosts.h"
#include "components/game/map/map_stage_layers.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/overlays/event_overlay_states.h"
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
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/party/pvp_toggle_notice.h"
#include "components/game/spells/breath_of_forest_timers.h"
#include "components/game/spells/revival_blooms.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/client_sfx_world_view.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/teleport_props.h"
#include "components/game/world/travel_veil.h"
#include "dungeon/dungeon_class.h"
#include "dungeon/water_depth.h"
#include "engine/cache/images.h"
#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "engine/events/pointer_events.h"
#include "engine/game/quarry.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "imports/item_display.h"
#include "imports/quest_content.h"
#include "net/net_session.h"
#include "sim/core/clock.h"
#include "sim/items/map_chest_authority.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/map/floor_stacks.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/level_gates.h"
#include "sim/map/map_signs.h"
#include "sim/map/tile_collision.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {
constexpr std::size_t kMaxTeleportBursts = 4;
}  // namespace

using engine::Vector2;

namespace {

// Takes taps and clicks anywhere in the world, below every component that
// takes its own, and hands the world point to the root.
class WorldTapLayer final : public engine::Component, public engine::TapCallbacks {
 public:
  explicit WorldTapLayer(GameWorldRoot& root) : engine::Component(GameWorldRoot::kMapPriority - 1), _root(root) {}
  [[nodiscard]] bool containsLocalPoint(Vector2) const override { return true; }
  void onTapDown(engine::TapDownEvent& event) override {
    // Any press on the world lets an open player menu go; one held on
    // another player is timed, and opens that player's menu.
    playerActionMenuState().close();
    _pressPinned = false;
    _press.reset();
    if (const Creature* other = _root.population().hero().otherPlayerAt(event.localPosition())) {
      _press = Press{.peerId = other->peerId(), .point = event.localPosition()};
    }
  }
  // A long press on the hero pins Friend Healing to itself; on another
  // player it waits for the menu's hold. The press's own release is then
  // no tap.
  void onLongTapDown(engine::TapDownEvent& event) override {
    if (_press) return;
    _pressPinned = _root.holdWorld(event.localPosition());
  }
  void onTapUp(engine::TapUpEvent& event) override {
    const std::optional<Press> press = std::exchange(_press, std::nullopt);
    if (std::exchange(_pressPinned, false)) return;
    if (press && press->opened) return;
    if (press) playerActionMenuState().closeFor(press->peerId);
    _root.tapWorld(event.localPosition());
  }
  void onTapCancel(engine::TapCancelEvent&) override {
    _pressPinned = false;
    _press.reset();
  }
  void update(double dt) override {
    if (!_press || _press->opened) return;
    _press->seconds += dt;
    if (_press->seconds < GameWorldRoot::kPlayerMenuHoldSeconds) return;
    // Held long enough, the menu opens once; the release then does nothing more.
    _press->opened = true;
    (void)_root.openPlayerActionMenuAt(_press->point);
  }

 private:
  struct Press {
    std::string peerId;
    Vector2 point;
    double seconds = 0;
    bool opened = false;
  };
  GameWorldRoot& _root;
  bool _pressPinned = false;
  std::optional<Press> _press;
};

// Paths of a click route: the walk-to-tile command's bounds.
constexpr std::int64_t kRoutePathLimit = 4096;
// The dungeon the city's paid portal opens.
constexpr std::string_view kPaidPortalClassId = "shallow_cave";
constexpr std::int64_t kRouteMaxExpansions = 8192;
constexpr std::int64_t kStraightCost = 2;

std::int64_t tileOfPixel(double p) {
  return static_cast<std::int64_t>(std::floor(p / kTilePixels));
}

}  // namespace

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

// The figure a player is drawn as: the hero for the local player, else the
// other player's figure; empty when it has none on the shown floor.
CreatureHandle figureOfPlayer(const GameWorldSimBridge& bridge, WorldPopulation& population, const std::string& id) {
  CreatureManager& manager = population.creatures();
  if (bridge.isLocalActor(id)) return manager.handle(kHeroNetId);
  const Creature* figure = population.remotePlayerFigure(id);
  return figure != nullptr ? manager.handle(figure->netId()) : CreatureHandle{};
}

}  // namespace

GameWorldRoot::GameWorldRoot(std::shared_ptr<SoloWorld> world, WorldRootHooks hooks,
                             std::shared_ptr<const TileSet> tiles, std::shared_ptr<NetWorldSync> net)
    : engine::QuarryGame(std::make_shared<engine::CameraComponent>(), std::make_shared<ScreenFxWorld>()),
      _solo(std::move(world)),
      _net(std::move(net)),
      _hooks(std::move(hooks)),
      _bridge(std::make_unique<GameWorldSimBridge>(
          _solo, sessionOf(_net),
          BridgePorts{
              .currentFloorId = [this] { return _floorChange.floorId(); },
              .floorChangeInFlight = nullptr,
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
      _floorChange(_solo->hero() != nullptr ? _solo->hero()->floorId : 0, floorChangePorts()) {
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
                            .mapFor = [this](std::int64_t f) { return _solo->floorMap(f); },
                            .isStairTile =
                                [this](std::int64_t x, std::int64_t y) {
                                  const sim::HeadlessFloorEntry* entry = _solo->floor(_floorChange.floorId());
                                  return entry != nullptr && entry->stairAt(x, y) != nullptr;
                                }});
  _worldManager->dynamicCollisionIndex = &_bridge->collisionIndex();
  _worldManager->localActorId = [] { return std::optional<std::string>(kLocalActorId); };
  _worldManager->intentHook = [this](const sim::SimIntent& intent) { _runtime->submitIntent(intent); };
  _worldManager->simInputBlocked = [this] { return _floorChange.inFlight(); };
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
          .proxyHidden =
              [this](const std::string& peerId) {
                if (_population == nullptr) return;
                Character& hero = _population->hero();
                if (const Creature* followed = hero.followPeer(); followed != nullptr && followed->peerId() == peerId) {
                  hero.clearFollowPeer();
                }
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
  partyState().detach();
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

void GameWorldRoot::wireSpellPlayback() {
  // The world is heard from the hero's tile; its events map to their sounds.
  _sfxView = std::make_unique<ClientSfxWorldView>(*this);
  audio::GameSfx::attachWorld(_sfxView.get());
  _bridge->afterBatch([](const std::vector<sim::SimEvent>& events) { audio::GameSfx::onSimEvents(events); });
  _spellFx = std::make_shared<SpellFxLayer>([this] { return floorId(); });
  _spellFx->setLights(std::make_shared<TransientLights>(_sfx));
  // The ground fields' strips come from the pack's images, loaded on first use.
  _spellFx->setImages([](const std::string& path) -> std::shared_ptr<engine::Image> {
    engine::Images& images = engine::Quarry::images();
    if (auto image = images.fromCache(path)) return image;
    if (!images.containsKey(path)) (void)images.load(path);
    return images.fromCache(path);
  });
  // A field left burning on a floor goes on below, seen through the holes
  // of the floor shown; back on its floor it is on the ground again.
  _spellFx->setFieldRehome(
      [this](std::int64_t left, std::int64_t shown, std::vector<SpellFxLayer::Effect> fields) {
        if (_ghosts == nullptr) return std::vector<SpellFxLayer::Effect>{};
        _ghosts->addFloorFx(left, std::move(fields));
        return _ghosts->rehome(shown);
      });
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
          .floorBelowFx = [this](std::int64_t floor, Vector2 at) -> SpellFxLayer* {
            if (_ghosts == nullptr || _gameMap == nullptr || _gameMap->boundFloorId() != floorId()) return nullptr;
            const auto x = static_cast<std::int32_t>(std::floor(at.x / 16));
            const auto y = static_cast<std::int32_t>(std::floor(at.y / 16));
            for (std::size_t d = 1; d <= _gameMap->lowerFloorCount(); ++d) {
              if (_gameMap->lowerFloorId(d) == floor) {
                return _gameMap->revealsLowerFloorAt(d, x, y) ? &_ghosts->floorFx(floor) : nullptr;
              }
            }
            return nullptr;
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
        _worldManager->boundObstaclesLayer = nullptr;
        _shownObstacles.reset();
        _shownObstaclesFloor.reset();
      }
    }
    _solo->forgetFloors(closed.floorIds);
    _instances->closeInstance(closed.instanceId);
    if (_activeInstance && _activeInstance->instanceId == closed.instanceId) _activeInstance.reset();
    if (_exitAnnouncedFor == closed.instanceId) _exitAnnouncedFor.reset();
    // The city's entry pad shows the cooldown a completed run just started.
    syncTeleportProps();
  });
  b.on<sim::SignReadEvent>([this](const sim::SignReadEvent& sign) {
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
    if (_hooks.showTimedMessage) {
      _hooks.showTimedMessage(sign.message, signPopupSeconds(sign.message));
    } else if (_hooks.showMessage) {
      _hooks.showMessage(sign.message);
    }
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
  messages->setChatLift([this] { return _fps != nullptr && _fps->isVisible() ? _fps->size().y() + 4 : 0.0; });
  messages->setFootReserve([this, viewRect] { return HotbarView::reservedHeight(viewRect(), hudScale()); });
  _hud->add(messages);
  _actionBar = std::make_unique<ActionBarState>(ActionBarState::Ports{
      .hero = [this] { return _solo->hero(); },
      .submit = [this](const sim::SetHotbarIntent& intent) { (void)_bridge->submitAndApply(intent); },
      .activate = [this](int slot) { return _population->hero().activateHotbarSlot(slot); },
      .drinkPotion = [this](sim::PotionCarryKind kind) { return _population->hero().activatePotion(kind); },
      .potionCooldownSeconds =
          [this] { return _population != nullptr ? _population->hero().potionCooldown().remaining() : 0.0; }});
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
  _hud->add(std::make_shared<OffscreenThreatArrows>(OffscreenThreatArrows::Sources{.tracker = &_threats,
                                                                                   .viewRect = windowRect,
                                                                                   .enabled = [] { return true; },
                                                                                   .cameraCentre = centre,
                                                                                   .zoom = zoom}));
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
            (void)_bridge->submitAndApply(sim::SetHotbarIntent{.actorId = kLocalActorId, .slots = slots});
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
      .playUi = [](const std::string& key) { audio::GameSfx::ui(key); }});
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

void GameWorldRoot::updateThreatZoom(double dt) {
  // Turned off while zoomed out, the view is back to its own zoom that frame.
  if (_hooks.threatZoomOut && !_hooks.threatZoomOut()) {
    if (!_threatZoom.isIdle()) {
      _threatZoom.reset();
      applyViewZoom();
    }
    return;
  }
  if (_threats.threats().empty() && _threatZoom.isIdle()) return;
  double wanted = 1;
  const double base = baseViewZoom();
  if (hasLayout() && !_threats.threats().empty() && base > 0) {
    const bool online = windowedWorld();
    // The window the view would have without the zoom-out now eased in.
    const engine::Rect window = resolveGameWorldWindow(canvasSize(), online, visionScale(), base);
    const Vector2 centre = camera().viewfinder().position();
    std::vector<Vector2> offsets;
    offsets.reserve(_threats.threats().size());
    for (const auto& [id, t] : _threats.threats()) offsets.emplace_back(t.x - centre.x, t.y - centre.y);
    // Online the zoom-out never shows more than the vision window allows
    // every player, so a threat cannot buy a wider view than the others get.
    const std::optional<double> cap = online ? std::optional<double>(visionScale() * 96) : std::nullopt;
    wanted = computeThreatZoomFactor(cap, cap, offsets, (window.bottom - window.top) / base / 2,
                                     (window.right - window.left) / base / 2);
  }
  const double before = _threatZoom.current;
  _threatZoom.update(dt, wanted);
  if (_threatZoom.current != before) applyViewZoom();
}

void GameWorldRoot::setViewZoomPercent(int percent) {
  _viewZoomPercent = percent;
  applyViewZoom();
}

double GameWorldRoot::visionScale() const {
  return client::visionScale(windowedWorld(), _viewZoomPercent);
}

double GameWorldRoot::baseViewZoom() const {
  // The player's view zoom, solo as online: the settings offer it in both,
  // and a view that ignored it stayed at 100 % whatever was chosen. A world
  // of a server (a co-op room's too) holds it at 60 % at the least, as the
  // settings there say.
  const double factor = _viewZoomPercent * kZoom / 100;
  return resolveGameWorldZoom(hasLayout() ? canvasSize() : Vector2(0, 0), _net != nullptr, _worldZoomScale, factor);
}

void GameWorldRoot::setWholeViewWorld(bool whole) {
  if (whole == _wholeView) return;
  _wholeView = whole;
  if (hasLayout()) applyViewZoom();
}

void GameWorldRoot::setWorldZoomScale(std::optional<double> scale) {
  if (scale == _worldZoomScale) return;
  _worldZoomScale = scale;
  if (hasLayout()) applyViewZoom();
}

void GameWorldRoot::applyViewZoom() {
  camera().viewfinder().setZoom(baseViewZoom() * _threatZoom.current);
  // Online the world shows as far for every player whatever the screen: the
  // camera shows no more than the window, so lighting and culling run over
  // what is drawn only, and the world is drawn inside the window alone (the
  // HUD keeps the whole view, its bars and chat at the view's corners).
  const engine::Rect window = worldWindow();
  const bool margins = window.left > 0 || window.top > 0;
  const bool drawable = window.left < window.right && window.top < window.bottom;
  camera().viewfinder().setWindowSize(
      margins ? std::optional<Vector2>(Vector2(window.right - window.left, window.bottom - window.top)) : std::nullopt);
  camera().setWorldClip(margins && drawable ? std::optional<engine::Rect>(window) : std::nullopt);
  syncFpsCounter();
  threatZoomFactor().set(_threatZoom.current);
}

void GameWorldRoot::setDebugMode(bool on) {
  _debugMode = on;
  if (on) {
    FrameProbe::setRecorder(&_frameTimings);
  } else if (FrameProbe::recorder() == &_frameTimings) {
    FrameProbe::setRecorder(nullptr);
  }
  syncFpsCounter();
}

void GameWorldRoot::syncFpsCounter() {
  const bool shown = _debugMode || (_hooks.showFps && _hooks.showFps());
  // Made the first time it is asked for: its text needs the toolkit's fonts,
  // which a world root without a display (a headless test) never touches.
  if (_fps == nullptr) {
    if (!shown) return;
    // In the game, not the world: it draws in screen space, over the window's corner.
    _fps = std::make_shared<FpsCounter>();
    (void)add(_fps);
  }
  // Wholly inside the world's window, its own height above the bottom edge:
  // a fixed offset cut the text off wherever the font ran taller.
  const engine::Rect window = worldWindow();
  const double height = _fps->size().y();
  _fps->setPosition(Vector2(window.left + kFpsInset, window.bottom - kFpsInset - height));
  _fps->setVisible(shown);
}

engine::Rect GameWorldRoot::worldWindow() const {
  if (!hasLayout()) return engine::Rect::fromLTWH(0, 0, 0, 0);
  return resolveGameWorldWindow(canvasSize(), windowedWorld(), visionScale(), baseViewZoom() * _threatZoom.current);
}

void GameWorldRoot::onGameResize(Vector2 size) {
  engine::QuarryGame::onGameResize(size);
  applyViewZoom();
}

void GameWorldRoot::renderTree(engine::Canvas& canvas) {
  FrameProbe::time(FrameStep::render, [&] { renderFrame(canvas); });
}

void GameWorldRoot::renderFrame(engine::Canvas& canvas) {
  // Online the world shows in a window of fixed reach; the margins around it
  // are a dark surround with a thin gilt frame, drawn first, so the HUD that
  // lives there reads against a finished backdrop rather than bare black.
  if (hasLayout()) {
    const WorldWindowFrame frame = worldWindowFrame(canvasSize(), worldWindow(), kWorldWindowBorder);
    const engine::Paint surround{.color = engine::Color::fromArgb32(0xFF12161C), .isAntiAlias = false};
    const engine::Paint gilt{.color = engine::Color::fromArgb32(0xFF6E5A34), .isAntiAlias = false};
    for (const engine::Rect& r : frame.margins) canvas.drawRect(r, surround);
    for (const engine::Rect& r : frame.border) canvas.drawRect(r, gilt);
  }
  // The camera clips the world to the window (applyViewZoom); the HUD over
  // it draws across the whole view.
  engine::QuarryGame::renderTree(canvas);
}

std::optional<std::string> GameWorldRoot::portalClassId(const sim::HeadlessStairLink& stair) const {
  if (stair.opensInstance && !stair.opensInstance->empty()) return stair.opensInstance;
  if (_activeInstance && !_activeInstance->classId.empty()) return _activeInstance->classId;
  return std::nullopt;
}

std::optional<std::string> GameWorldRoot::entryPortalCapacityLabel(const sim::HeadlessStairLink& stair) const {
  // The pack's dungeon entrances are stairs as often as portals, so an
  // entrance of either kind is labelled; a portal also when it leads into a
  // generated floor.
  if (!stair.opensInstance && !(stair.isTeleport() && sim::isInstanceFloorId(stair.toFloor))) return std::nullopt;
  const std::optional<std::string> classId = portalClassId(stair);
  if (!classId) return std::nullopt;
  if (std::optional<std::string> label = _capacity.label(*classId)) return label;
  // A class the world has not reported yet: nobody inside.
  const auto def = sim::DungeonClasses::byId(*classId);
  return "0/" + std::to_string(def != nullptr ? def->maxCapacity : 0);
}

std::vector<const TeleportPadLabel*> GameWorldRoot::padLabels() const {
  std::vector<const TeleportPadLabel*> out;
  for (const auto& prop : _teleportProps) {
    if (const auto* label = dynamic_cast<const TeleportPadLabel*>(prop.get())) out.push_back(label);
  }
  return out;
}

std::vector<std::int64_t> GameWorldRoot::stairNeighbourFloorIds(std::int64_t floorId) const {
  std::vector<std::int64_t> ids;
  if (const sim::HeadlessFloorEntry* entry = _solo->floor(floorId)) {
    for (const sim::HeadlessStairLink& s : entry->stairs) {
      // Only floors that exist already: opening an instance is the world's to do.
      if (_solo->floor(s.toFloor) != nullptr && std::find(ids.begin(), ids.end(), s.toFloor) == ids.end()) {
        ids.push_back(s.toFloor);
      }
    }
  }
  return ids;
}

void GameWorldRoot::syncTeleportProps() {
  for (const auto& prop : _teleportProps) prop->removeFromParent();
  _teleportProps.clear();
  _coolingEntries.clear();
  const std::int64_t floor = floorId();
  const sim::HeadlessFloorEntry* entry = _solo->floor(floor);
  for (const sim::HeadlessStairLink& pad : _instances->entryPortalsOn(floor)) {
    // Where the pack has a portal already, its own pad is drawn.
    if (entry != nullptr && entry->stairAt(pad.x, pad.y) != nullptr) continue;
    auto drawn = std::make_shared<TeleportPad>(pad.x, pad.y);
    _overlayLayer->add(drawn);
    _teleportProps.push_back(std::move(drawn));
  }
  if (entry != nullptr) {
    for (const sim::HeadlessStairLink& s : entry->stairs) {
      // While a dungeon's re-entry cooldown runs its entry has a label but no pad.
      const bool cooling = s.opensInstance && _capacity.cooldownSeconds(*s.opensInstance) > 0;
      if (cooling) _coolingEntries.push_back(*s.opensInstance);
      if (s.isTeleport() && !cooling) {
        auto pad = std::make_shared<TeleportPad>(s.x, s.y);
        _overlayLayer->add(pad);
        _teleportProps.push_back(std::move(pad));
      }
      if (!entryPortalCapacityLabel(s)) continue;
      const std::string classId = *portalClassId(s);
      const auto def = sim::DungeonClasses::byId(classId);
      auto label =
          std::make_shared<TeleportPadLabel>(s.x, s.y, def != nullptr && !def->name.empty() ? def->name : classId,
                                             [this, stair = s] { return entryPortalCapacityLabel(stair); });
      _overlayLayer->add(label);
      _teleportProps.push_back(std::move(label));
    }
  }
  for (const sim::TeleportStone& stone : sim::TeleportStoneCatalog::all()) {
    if (stone.floorId != floor) continue;
    auto pad = std::make_shared<TeleportStonePad>(
        stone.x, stone.y,
        [this, id = stone.id] {
          const sim::HeadlessActor* a = _solo->hero();
          return a != nullptr && std::find(a->discoveredTeleportStoneIds.begin(), a->discoveredTeleportStoneIds.end(),
                                           id) != a->discoveredTeleportStoneIds.end();
        },
        [this](std::int32_t gid) -> const engine::Sprite* {
          return _gameMap != nullptr ? _gameMap->tiles().tile(gid) : nullptr;
        });
    _actorStage->add(pad);
    _teleportProps.push_back(std::move(pad));
  }
}

void GameWorldRoot::refreshCooldownEntryVisuals(double dt) {
  if (std::isfinite(dt) && dt > 0) _cooldownCheckSeconds += dt;
  if (_cooldownCheckSeconds < 1) return;
  // A long frame triggers one check, not one per second it spanned.
  _cooldownCheckSeconds = 0;
  const sim::HeadlessFloorEntry* entry = _solo->floor(floorId());
  if (entry == nullptr) return;
  std::vector<std::string> cooling;
  for (const sim::HeadlessStairLink& s : entry->stairs) {
    if (s.opensInstance && _capacity.cooldownSeconds(*s.opensInstance) > 0) {
      cooling.push_back(*s.opensInstance);
    }
  }
  if (cooling != _coolingEntries) syncTeleportProps();
}

void GameWorldRoot::onInstanceBossKilled(const sim::InstanceBossKilledEvent& killed) {
  if (!_activeInstance || !_activeInstance->instanceId || *_activeInstance->instanceId != killed.instanceId) return;
  if (_exitAnnouncedFor == killed.instanceId) return;
  _exitAnnouncedFor = killed.instanceId;
  _bossFightReportedFor.reset();
  if (const sim::DungeonInstance* mine = _instances->activeInstance();
      mine != nullptr && mine->instanceId == killed.instanceId && killed.creatureId) {
    (void)_instances->tryRevealExitOnBossKill(*killed.creatureId);
  }
  if (_sealedBossStair) {
    _stairToRestore = _sealedBossStair;
    _sealedBossStair.reset();
    const sim::DungeonInstance* instance = _instances->activeInstance();
    // Floors linked by pads draw no stair: their pads are rebuilt instead.
    const bool pads = instance != nullptr && instance->classDef != nullptr && instance->classDef->usesFloorTeleports();
    if (!pads && !_activeInstance->floorIds.empty()) {
      (void)GameMap::patchCachedItemsTile(floorRuntimeKeyFor(_activeInstance->floorIds.back()).mapPath,
                                          _stairToRestore->x, _stairToRestore->y,
                                          sim::DungeonInstanceService::kStairUpGid);
    }
    drawBossFloorStair();
  }
  _hudState.banner.show("The exit portal has opened!");
  // The exit teleport the world added shows at once on the deepest floor.
  if (!_activeInstance->floorIds.empty() && floorId() == _activeInstance->floorIds.back()) syncTeleportProps();
}

void GameWorldRoot::syncBossFightSeal() {
  if (!_activeInstance || !_activeInstance->instanceId || _sealedBossStair) return;
  if (!_solo->world().instanceBossFightStarted(*_activeInstance->instanceId) &&
      _bossFightReportedFor != _activeInstance->instanceId) {
    return;
  }
  const sim::DungeonInstance* mine = _instances->activeInstance();
  if (mine == nullptr || mine->instanceId != *_activeInstance->instanceId) return;
  (void)_instances->beginBossFight();
  // Told once, whether the copy began the fight now or a restored record had it.
  if (!mine->removedBossStair) return;
  _sealedBossStair = sim::TileXY{mine->removedBossStair->x, mine->removedBossStair->y};
  _sealedFor = mine->instanceId;
  _hudState.banner.show("The way back is sealed!");
  // The cached map too, so a runtime or search built from it anew while the
  // fight lasts has no stair either.
  if (!_activeInstance->floorIds.empty()) {
    (void)GameMap::patchCachedItemsTile(floorRuntimeKeyFor(_activeInstance->floorIds.back()).mapPath,
                                        _sealedBossStair->x, _sealedBossStair->y, 0);
  }
  drawBossFloorStair();
}

void GameWorldRoot::drawBossFloorStair() {
  if (_gameMap == nullptr || !_activeInstance || _activeInstance->floorIds.empty()) return;
  if (floorId() != _activeInstance->floorIds.back() || _gameMap->boundFloorId() != floorId()) return;
  MapLayer items = _gameMap->getMapLayer("items");
  if (_sealedBossStair) {
    if (items.valueAt(_sealedBossStair->x, _sealedBossStair->y) != 0) {
      items.writeAt(static_cast<std::int32_t>(_sealedBossStair->x), static_cast<std::int32_t>(_sealedBossStair->y), 0);
    }
    return;
  }
  if (!_stairToRestore) return;
  const sim::DungeonInstance* mine = _instances->activeInstance();
  // Floors linked by pads draw no stair: their pads are rebuilt instead.
  if (mine != nullptr && mine->classDef != nullptr && mine->classDef->usesFloorTeleports()) {
    syncTeleportProps();
  } else {
    items.writeAt(static_cast<std::int32_t>(_stairToRestore->x), static_cast<std::int32_t>(_stairToRestore->y),
                  sim::DungeonInstanceService::kStairUpGid);
  }
  _stairToRestore.reset();
}

void GameWorldRoot::showDungeonCompletionReward(const sim::DungeonRewardGrantedEvent& reward) {
  const auto def = sim::DungeonClasses::byId(reward.classId);
  if (def == nullptr) return;
  DungeonCompletionReward shown = dungeonCompletionRewardFrom(reward, def->name);
  for (const std::string& line : dungeonCompletionChatLines(shown)) _hudState.chat.addSystem(line);
  // The card waits for the event being applied to finish.
  QTimer::singleShot(0, [shown = std::move(shown)] { dungeonCompletionState().show(shown); });
}

void GameWorldRoot::noteHeroTile() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return;
  const std::array<std::int64_t, 3> here{a->floorId, a->tileX(), a->tileY()};
  if (_heroTileTold == here) return;
  _heroTileTold = here;
  _heroTileChanged.notifyListeners();
}

void GameWorldRoot::tryActivateNearbyTeleportStone() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return;
  std::vector<sim::TeleportStone> here;
  for (const sim::TeleportStone& s : sim::TeleportStoneCatalog::all()) {
    if (s.floorId == a->floorId) here.push_back(s);
  }
  if (const sim::TeleportStone* stone =
          nearbyUndiscoveredStone(here, a->discoveredTeleportStoneIds, a->tileX(), a->tileY())) {
    _runtime->submitIntent(sim::ActivateTeleportStoneIntent{_bridge->actorIdForLocal(), stone->id});
  }
}

std::string GameWorldRoot::floorNameOf(std::int64_t floorId) const {
  if (const sim::DungeonInstanceFloor* f = _instances->floorDefinition(floorId); f != nullptr && !f->name.empty()) {
    return f->name;
  }
  return _solo->floorName(floorId);
}

void GameWorldRoot::show(const std::string& text) {
  if (_hooks.showMessage) _hooks.showMessage(text);
}

FloorChange::Ports GameWorldRoot::floorChangePorts() {
  return FloorChange::Ports{
      .prepare =
          [this](std::int64_t floorId) {
            if (_solo->floorMap(floorId) == nullptr) {
              throw std::runtime_error("the map of " + _solo->floorName(floorId) + " could not be read");
            }
            // A floor the pool does not hold is built on a worker behind the
            // veil, never on the frame that takes the stair.
            return _gameMap == nullptr || _buildAtOnce || _gameMap->prepareInBackground(floorId);
          },
      .stashLoot = nullptr,
      .restoreLoot = nullptr,
      .parkMonsters = nullptr,
      .placeHero =
          [this](std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
            // The view moves to the landing first. A floor bound at once (the
            // pool held it) has what it shows recorded now (on several
            // threads), so the first frame on it draws from the caches; one
            // still building records its pictures behind the veil.
            snapToHero();
            if (_gameMap != nullptr) {
              _gameMap->syncFloor(_buildAtOnce);
              if (_gameMap->boundFloorId() == floorId && _gameMap->prewarmView() < 0) {
                (void)_gameMap->prewarmAroundTile(static_cast<std::int32_t>(tileX), static_cast<std::int32_t>(tileY),
                                                  camera().viewfinder().zoom());
              }
            }
            // The server is asked for the floor at once, not after the veil.
            if (_net != nullptr) _net->onLocalFloorChanged(floorId);
            if (_presence != nullptr) _presence->refreshLocalFloorVisibility();
          },
      .bindNav = [this](std::int64_t) { activateFloorNav(); },
      .present =
          [this](std::int64_t floorId) {
            // The floors kept built around the hero are the world's window
            // too: what the copy holds of the others goes.
            if (_net != nullptr) _net->refreshFloorInterestWindow(floorId, stairNeighbourFloorIds(floorId));
            syncTeleportProps();
            lightFloor();
            reloadGroundItems();
            // A match is fought on the arena's own floor: a hero taken off
            // it is out of the match, even if its end was never heard (the
            // clock would otherwise stand over the city).
            if (floorId != sim::ArenaConstants::kArenaFloorId) arenaTimerState().clear();
            if (_hooks.floorChanged) _hooks.floorChanged(floorId);
          },
      .ready = [this](std::int64_t floorId) { return _gameMap == nullptr || _gameMap->readyToShow(floorId); },
      .beginVeil =
          [this](const std::string& floorName) {
            // A placement (the first floor, a test's, the driver's) is no
            // travel: only a change the hero makes is veiled for the player.
            if (!_buildAtOnce) {
              travelState().begin(floorName);
              // Timed from the first frame after the one it is first drawn
              // in: a floor built at once makes that frame long, and timed
              // from here the veil would be gone after it.
              _travelVeiledAt = -1;
              _travelBeganAtUpdate = _updates;
              _travelEndWanted = false;
            }
            // Nothing of the world is drawn under the veil: its frames record
            // the new floor's pictures instead, more of them a frame.
            camera().setWorldShown(false);
            if (_gameMap != nullptr) _gameMap->setWarmBudget(kVeiledWarmBudget);
          },
      .endVeil =
          [this] {
            // The veil stays its minimum so even a floor held ready reads as
            // travel rather than a flicker; the world is drawn again at once.
            _travelEndWanted = travelState().active();
            endTravelVeilWhenDue();
            camera().setWorldShown(true);
            if (_gameMap != nullptr) _gameMap->setWarmBudget(GameMap::kWarmBudget);
          },
      .floorName = [this](std::int64_t floorId) { return floorNameOf(floorId); },
      .diagnostic = [](const std::string& line) { std::fprintf(stderr, "quillmoor: %s\n", line.c_str()); }};
}

void GameWorldRoot::endTravelVeilWhenDue() {
  if (_travelVeiledAt < 0 && _travelBeganAtUpdate && _updates > *_travelBeganAtUpdate) {
    _travelVeiledAt = _clockSeconds;
  }
  if (!_travelEndWanted || _travelVeiledAt < 0 ||
      _clockSeconds < _travelVeiledAt + FloorChange::kMinimumVeilSeconds) {
    return;
  }
  _travelEndWanted = false;
  travelState().end();
}

void GameWorldRoot::snapToHero() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return;
  _to = _from = _drawn = Vector2(a->x, a->y);
  _glide = 1;
  camera().viewfinder().setPosition(_drawn + Vector2(kTilePixels / 2, kTilePixels / 2));
}

void GameWorldRoot::placeHero(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  _buildAtOnce = true;
  travelTo(floorId, tileX, tileY);
  _buildAtOnce = false;
}

void GameWorldRoot::travelTo(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  _route.reset();
  _path.clear();
  _pending.clear();
  _stairArmed = false;
  _solo->enter(floorId, tileX, tileY);
  // The client follows the world as after a travel.
  (void)_floorChange.changeFloor(floorId, tileX, tileY, _clockSeconds);
  snapToHero();
  // No travel event tells the hero's sprite; left where it stood, it would
  // pick NPCs and targets around the old tile.
  _population->hero().syncFromWorld();
}

bool GameWorldRoot::step(int dirX, int dirY) {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr || (dirX == 0 && dirY == 0)) return false;
  const std::int64_t fromX = a->tileX();
  const std::int64_t fromY = a->tileY();
  // A magic wall this client sees standing takes no step, before any world is asked.
  if (_shownObstacles != nullptr && _shownObstaclesFloor == a->floorId &&
      _shownObstacles->layer.tryValueAt(fromX + dirX, fromY + dirY) == SpellFxLayer::kWallMark) {
    return false;
  }
  _pending.push_back({fromX, fromY, fromX + dirX, fromY + dirY});
  // In solo play the runtime applies the step's events before it returns.
  _runtime->submitIntent(
      sim::MoveStartIntent{kLocalActorId, a->floorId, fromX, fromY, dirX, dirY, 0, _rejections.issue()});
  // A server answers later: no next step until it did.
  if (!_runtime->runsAuthority() && _net != nullptr) _net->stepSent();
  const sim::HeadlessActor* after = _solo->hero();
  const bool moved = after != nullptr && (after->tileX() != fromX || after->tileY() != fromY);
  // A step a server will answer is heard as it starts; one this client
  // refused at once is not a step.
  if (moved || (!_runtime->runsAuthority() && _net != nullptr)) {
    audio::GameSfx::localStep(floorId(), fromX + dirX, fromY + dirY);
  }
  return moved;
}

void GameWorldRoot::onLocalMoveRejected(const sim::MoveRejectedEvent& rejected) {
  if (!_rejections.shouldApply(rejected.floorId, rejected.moveSeq, rejected.tileX, rejected.tileY)) return;
  // A level gate says what it asks for.
  const std::optional<std::int64_t> level = sim::LevelGateRules::requiredLevelFromRejection(rejected.reason);
  const bool gated = level.has_value();
  if (gated) show("Level " + std::to_string(*level) + " required");
  const std::optional<sim::TileXY> refused = rejectedStepDestination(_pending, rejected.tileX, rejected.tileY);
  _pending.clear();
  snapToHero();
  // The gate refuses every try alike until the hero has the level: a route
  // kept through it froze the hero beside the gate, a step and a message a frame.
  if (gated) {
    _route.reset();
    _path.clear();
    return;
  }
  if (!_route || !isRepathableMoveRejectReason(rejected.reason)) return;
  if (refused) _route->rememberRejectedTile(refused->x, refused->y);
  const bool travelTileRefused = refused && _route->options.exactFirst && refused->x == _route->targetX &&
                                 refused->y == _route->targetY && isTravelTile(refused->x, refused->y);
  if (_route->onStepBlocked() == ClickMoveBlockedAction::repath) {
    if (travelTileRefused && _route->waitedSeconds < kTravelTileWaitSeconds) {
      _route->waitsForTravelTile = true;
      _path.clear();
      return;
    }
    if (planRoute()) return;
  }
  _route.reset();
  _path.clear();
}

bool GameWorldRoot::isTravelTile(std::int64_t x, std::int64_t y) const {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return false;
  if (const sim::HeadlessFloorEntry* entry = _solo->floor(a->floorId); entry != nullptr && entry->stairAt(x, y)) {
    return true;
  }
  for (const sim::HeadlessStairLink& pad : _instances->entryPortalsOn(a->floorId)) {
    if (pad.x == x && pad.y == y) return true;
  }
  return a->floorId == sim::kCityFloorId && x == sim::InstanceEntranceAuthority::kPaidPortalX &&
         y == sim::InstanceEntranceAuthority::kPaidPortalY;
}

bool GameWorldRoot::walkTo(std::int64_t tileX, std::int64_t tileY) {
  return walkTo(tileX, tileY, true);
}

bool GameWorldRoot::walkTo(std::int64_t tileX, std::int64_t tileY, bool exactFirst) {
  _route.emplace(tileX, tileY,
                 ClickMoveRoute::Options{
                     .exactFirst = exactFirst, .maxExpansions = kRouteMaxExpansions, .pathLimit = kRoutePathLimit});
  if (planRoute()) return true;
  _route.reset();
  return false;
}

void GameWorldRoot::setJoystickDirection(int dx, int dy) {
  _joystickX = std::clamp(dx, -1, 1);
  _joystickY = std::clamp(dy, -1, 1);
}

bool GameWorldRoot::holdWorld(Vector2 worldPoint) {
  Character& hero = _population->hero();
  if (_hooks.remotePlayerPressed) {
    if (const std::optional<std::string> player = hero.remotePlayerAt(worldPoint)) {
      if (_hooks.remotePlayerPressed(*player, worldPoint)) return true;
    }
  }
  return hero.pinFriendHealAt(worldPoint);
}

void GameWorldRoot::tapWorld(Vector2 worldPoint) {
  // A speech bubble lies over whoever is below it and takes the tap first.
  if (_population->tapSpeechBubble(worldPoint)) return;
  Character& hero = _population->hero();
  // A spell waiting for its place takes the tap first: on the hero's own
  // figure only a spell aimed at a point does.
  if (hero.onTapOwnSprite(worldPoint)) return;
  // A hero in the air lands where its flight takes it.
  if (hero.inFlight()) return;
  if (hero.tryGroundCast(worldPoint)) return;
  hero.walkedByHand();
  const std::int64_t x = tileOfPixel(worldPoint.x);
  const std::int64_t y = tileOfPixel(worldPoint.y);
  _pendingChest.reset();
  // A chest on the map opens from beside it; from further off the hero
  // walks there first and opens it on arrival.
  if (const auto item = _worldManager->getItem(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      item != nullptr && item->chest) {
    if (!openChestInReach(x, y)) {
      _pendingChest = sim::TileXY{x, y};
      (void)walkTo(x, y, false);
    }
    return;
  }
  // A door, a stash, an altar, a sign or the forge: the hero walks there
  // and uses it.
  if (hero.tapObject(x, y)) return;
  (void)walkTo(x, y);
}

bool GameWorldRoot::openPlayerActionMenuAt(Vector2 worldPoint) {
  Character& hero = _population->hero();
  const Creature* other = hero.otherPlayerAt(worldPoint);
  if (other == nullptr || !other->alive()) return false;
  CreatureHandle handle = _population->creatures().handle(other->netId());
  const std::string peerId = other->peerId();
  const std::string name = other->name();
  playerActionMenuState().openFor(PlayerActionTarget{
      .actorId = peerId,
      .name = name,
      .onAttack =
          [this, handle] {
            if (!_population->hero().attackPlayer(handle)) _hudState.banner.show("You cannot attack this player now.");
          },
      .onFollow = [this, handle] { _population->hero().startFollowPeer(handle); },
      .onInviteToParty = [peerId, name] { partyState().invite(name, peerId); },
      .isMoving =
          [handle] {
            const Creature* c = handle.get();
            return c != nullptr && c->moving();
          }});
  return true;
}

std::optional<Vector2> GameWorldRoot::worldPointAtScreen(Vector2 widgetPoint) {
  std::vector<engine::HitLocation> trace;
  std::optional<Vector2> point;
  componentsAtPoint(widgetPoint, trace, [&](engine::Component& c) {
    if (dynamic_cast<WorldTapLayer*>(&c) != nullptr) {
      point = trace.back().start;
      return false;
    }
    // A HUD piece that takes presses lies over the world there.
    return dynamic_cast<engine::TapCallbacks*>(&c) == nullptr;
  });
  return point;
}

bool GameWorldRoot::openChestInReach(std::int64_t x, std::int64_t y) {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr || sim::tileChebyshev(a->tileX(), a->tileY(), x, y) > sim::MapChestAuthority::kOpenRangeTiles) {
    return false;
  }
  return _worldManager->onTap(Vector2(static_cast<double>(x) * kTilePixels + kTilePixels / 2,
                                      static_cast<double>(y) * kTilePixels + kTilePixels / 2));
}

void GameWorldRoot::activateFloorNav() {
  const sim::HeadlessActor* a = _solo->hero();
  const std::int64_t floor = a != nullptr ? a->floorId : floorId();
  if (_shownObstaclesFloor == floor && _shownObstacles != nullptr) return;
  _pathFinder.setLayer(nullptr);
  _worldManager->boundObstaclesLayer = nullptr;
  _shownObstacles.reset();
  _shownObstaclesFloor = floor;
  const sim::CachedFloorMap* map = _solo->floorMap(floor);
  if (map == nullptr) return;
  _shownObstacles = ClientObstacleGrid::build(*map, sim::TileCollision::instance(), true);
  if (_shownObstacles == nullptr) return;
  // Doors toggled before the floor was shown are written first.
  DoorLayers layers{.obstacles = &_shownObstacles->cells, .items = nullptr, .overlay = nullptr};
  _bridge->applyLiveDoorsToMap(floor, layers);
  _pathFinder.setLayer(&_shownObstacles->layer);
  _worldManager->boundObstaclesLayer = &_shownObstacles->layer;
  const sim::FloorRuntimeKey key =
      FloorNav::keyOf(floor).value_or(sim::FloorRuntimeKey{floor, "proc://floor/" + std::to_string(floor) + ".json"});
  _floorNav->bindFromRuntime(key, _shownObstacles);
}

void GameWorldRoot::reloadGroundItems() {
  // What lies in the shown floor's items layer first, then the world's loot.
  if (_gameMap != nullptr) _gameMap->syncFloor();
  _worldManager->reloadItemsFromMap();
  const std::int64_t floor = floorId();
  for (const sim::GroundLootSnapshot* loot : _solo->world().groundLoot.onFloor(floor)) {
    auto item = std::make_shared<GroundItem>();
    item->classId = loot->itemClassId;
    _worldManager->putNetworkItemOnGround(loot->lootKey, item,
                                          Vector2(loot->tileX * kTilePixels, loot->tileY * kTilePixels));
  }
}

bool GameWorldRoot::lightingEffectOn(std::string_view id) const {
  return _hooks.lightingEffect && _hooks.lightingEffect(id);
}

double GameWorldRoot::lowHealthLevel() const {
  if (_population == nullptr) return 0;
  const Character& hero = _population->hero();
  const Creature& body = hero.creature();
  if (hero.dead() || body.maxHp() <= 0 || body.hp() <= 0) return 0;
  const double ratio = static_cast<double>(body.hp()) / static_cast<double>(body.maxHp());
  if (ratio >= 0.25) return 0;
  return (1 - ratio / 0.25) * 0.65 + 0.35;
}

void GameWorldRoot::buildScreenOverlays() {
  // Over the creature bars: the screen effects draw them after the grade,
  // the flashes and the heartbeat, and a hit freeze leaves them live.
  const auto visible = [this] { return camera().visibleWorldRect(); };
  const auto hero = [this]() -> const Character* { return _population ? &_population->hero() : nullptr; };
  this->world().add(std::make_shared<NightDashPerceptionOverlay>(
      visible,
      [hero] {
        const Character* h = hero();
        return h != nullptr ? h->statuses().nightDashRemainingSeconds() : 0.0;
      },
      ScreenFx::kHudPassPriority + 1));
  this->world().add(std::make_shared<DenyDeathClimateOverlay>(
      visible,
      [hero] {
        const Character* h = hero();
        if (h == nullptr) return DenyDeathLook{};
        return DenyDeathLook{.active = h->statuses().denyDeathActive(),
                             .flare = h->statuses().denyDeathClimateIntensity()};
      },
      ScreenFx::kHudPassPriority + 2));
  this->world().add(std::make_shared<CrowdControlVignetteOverlay>(
      visible,
      [hero]() -> std::optional<CrowdControlVignetteKind> {
        const Character* h = hero();
        if (h == nullptr) return std::nullopt;
        const Creature& c = h->creature();
        return crowdControlVignetteKindFor(h->dead(), c.hp(), c.stunSeconds(), c.statuses().isFrozen(),
                                           c.statuses().snareTimer());
      },
      ScreenFx::kHudPassPriority + 3));
}

bool GameWorldRoot::rainShownHere() const {
  return lightingEffectOn("weather") && _presentation.rainLandId.has_value() &&
         _solo->world().weather().isRaining(*_presentation.rainLandId);
}

const sim::TileMatrix* GameWorldRoot::floorGrid(std::string_view layer) const {
  const sim::CachedFloorMap* map = _solo->floorMap(_floorChange.floorId());
  return map != nullptr ? map->layer(layer) : nullptr;
}

void GameWorldRoot::buildAtmosphere() {
  // Above the darkness, so the mood's wash and the sun are not dimmed by it.
  _enhanced = std::make_shared<EnhancedLightingLayer>(
      EnhancedLightingLayer::Sources{.enabled = [this] { return _hooks.enhancedLighting && _hooks.enhancedLighting(); },
                                     .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                                     .chatLine = [this](const std::string& text) { _hudState.chat.addSystem(text); },
                                     .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                                     .obstacles = [this] { return floorGrid("obstacles"); },
                                     .sfx = _sfx,
                                     .mapLayers =
                                         [this] {
                                           return std::vector<const GidRows*>{
                                               floorGrid("ground"), floorGrid("water"), floorGrid("obstacles"),
                                               floorGrid("items"), floorGrid("overlay")};
                                         },
                                     .rainShownHere = [this] { return rainShownHere(); },
                                     .snowing =
                                         [this] {
                                           return rainShownHere() && _presentation.rainLandId == "niflheim";
                                         },
                                     .underRoof = [this](Vector2 p) { return _presentation.underRoofAt(p.x, p.y); }},
      Sfx::kPriority + 1);
  this->world().add(_enhanced);
  const auto daylightSources = [this] {
    return DaylightSources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                           .detail = [this] { return _enhanced->level(); },
                           .enabled = [this] { return lightingEffectOn("daylight"); },
                           .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                           .hour = [this] { return _solo->world().dayNight().inWorldHour(); },
                           .items = [this] { return floorGrid("items"); },
                           .overlay = [this] { return floorGrid("overlay"); },
                           .ground = [this] { return floorGrid("ground"); }};
  };
  _daylight = std::make_shared<DaylightLayer>(daylightSources(), Sfx::kPriority + 2);
  this->world().add(_daylight);
  // On the ground, under the actors and the darkness.
  _daylightGround = std::make_shared<DaylightGroundLayer>(daylightSources(), 10);
  _mapLayer->add(_daylightGround);
  _screenFx = std::make_shared<ScreenFx>(
      ScreenFx::Sources{.detail = [this] { return _enhanced->level(); },
                        .enabled = [this] { return _hooks.enhancedLighting && _hooks.enhancedLighting(); },
                        .gradeEnabled = [this] { return lightingEffectOn("color_grade"); },
                        .screenWindow = [this]() -> std::optional<engine::Rect> {
                          const engine::Rect window = worldWindow();
                          if (!(window.left > 0 || window.top > 0)) return std::nullopt;
                          return window;
                        },
                        .zoom = [this] { return camera().viewfinder().zoom(); },
                        .lowHealth = [this] { return lightingEffectOn("low_health") ? lowHealthLevel() : 0.0; }});
  camera().setPostProcess(_screenFx);
  _impact.attach(_screenFx.get(), [this] { return lightingEffectOn("impact"); });
  _storm = std::make_unique<StormLightning>();
  const auto hauntSources = [this](const char* effect) {
    return HauntSources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                        .detail = [this] { return _enhanced->level(); },
                        .enabled = [this, effect] { return lightingEffectOn(effect); },
                        .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                        .ground = [this] { return floorGrid("ground"); },
                        .water = [this] { return floorGrid("water"); },
                        .items = [this] { return floorGrid("items"); },
                        .hero = [this] { return _drawn; },
                        .overlay = [this] { return floorGrid("overlay"); },
                        .sfx = _sfx,
                        .thunder =
                            [this] {
                              if (_hooks.playCue) _hooks.playCue("world/thunder");
                            },
                        .rainShownHere = [this] { return rainShownHere(); }};
  };
  // The haunted fog over the overlay and under the darkness, which dims it by
  // day and lets it glow at night; the set piece above the darkness.
  _vozavuzovoFog = std::make_shared<VozavuzovoFogLayer>(hauntSources("fog"), kOverlayPriority + 10);
  this->world().add(_vozavuzovoFog);
  _vozavuzovoHaunts = std::make_shared<VozavuzovoLayer>(hauntSources("haunts"), Sfx::kPriority + 3);
  this->world().add(_vozavuzovoHaunts);
  if (_mapOverlay != nullptr) {
    _mapOverlay->setLightGutter(
        [this](std::int32_t x, std::int32_t y) { return _vozavuzovoHaunts->lanternGutter(x, y); });
  }
  _wardGlyphs = std::make_shared<WardGlyphLayer>(
      WardSources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                  .enabled = [this] { return _hooks.enhancedLighting && _hooks.enhancedLighting(); },
                  .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                  .water = [this] { return floorGrid("water"); },
                  .obstacles = [this] { return floorGrid("obstacles"); },
                  .detail = [this] { return _enhanced != nullptr ? _enhanced->level() : 3; },
                  .sfx = _sfx},
      11, Sfx::kPriority + 4);
  _mapLayer->add(_wardGlyphs);
  this->world().add(_wardGlyphs->glow());
  _caveFog = std::make_shared<CaveFogLayer>(
      CaveFogLayer::Sources{
          .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
          .fogEnabled = [this] { return lightingEffectOn("fog") && !_vozavuzovoFog->isActive(); },
          .enhanced = [this] { return _enhanced->isEnabled(); },
          .level = [this] { return _enhanced->level(); },
          .caveFloor = [this] { return _enhanced->caveFloor(); },
          .surfaceFloor = [this] { return _enhanced->surfaceFloor(); },
          .huntingGrounds = [this]() -> const std::vector<std::array<std::int64_t, 2>>& { return _huntingGroundTiles; },
          .surfaceDaylight =
              [this] {
                return _presentation.surfaceDaylight ? Daylight::strength(_solo->world().dayNight().nightFactor())
                                                     : 0.0;
              },
          .hero = [this] { return _drawn; },
          .heroLightRadius = [this] { return _presentation.lightRadiusCap.value_or(4.0); },
          .lightGrid = [this] { return _enhanced->lightGrid(); },
          .vertexLight = [this] { return &_enhanced->vertexLight(); }},
      Sfx::kPriority + 5);
  this->world().add(_caveFog);
  _caveLight = std::make_shared<CaveLightLayer>(
      CaveLightLayer::Sources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                              .enabled = [this] { return lightingEffectOn("cave_light"); },
                              .enhanced = [this] { return _enhanced->isEnabled(); },
                              .level = [this] { return _enhanced->level(); },
                              .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                              .ground = [this] { return floorGrid("ground"); },
                              .obstacles = [this] { return floorGrid("obstacles"); },
                              .gridLightAt = [this](double x, double y) { return _enhanced->vertexLightAt(x, y); }},
      _sfx, Sfx::kPriority + 5);
  this->world().add(_caveLight);
  _footFx = std::make_shared<FootFxLayer>(
      FootFxLayer::Sources{.visitShownBodies =
                               [this](const FootFxLayer::BodyVisitor& visit) {
                                 engine::ComponentSet* actors = _actorStage->childrenOrNull();
                                 if (actors == nullptr) return;
                                 const engine::Rect view = camera().visibleWorldRect();
                                 for (std::size_t i = 0; i < actors->size(); ++i) {
                                   const auto* actor = dynamic_cast<const StageActor*>(actors->at(i).get());
                                   const std::optional<engine::Rect> box =
                                       actor != nullptr ? actor->bodyRect() : std::nullopt;
                                   if (box && box->overlaps(view)) visit(actor, *box);
                                 }
                               },
                           .detail = [this] { return _enhanced->level(); },
                           .enabled = [this] { return lightingEffectOn("footsteps"); },
                           .ground = [this] { return floorGrid("ground"); },
                           .items = [this] { return floorGrid("items"); },
                           .water = [this] { return floorGrid("water"); }},
      12);
  _mapLayer->add(_footFx);
  // The critters walk over the ground under the actors; their flyers pass over them.
  _ambientCritters = std::make_shared<AmbientCrittersLayer>(
      AmbientCrittersLayer::Sources{
          .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
          .detail = [this] { return _enhanced->level(); },
          .enabled = [this] { return lightingEffectOn("wildlife"); },
          .ground = [this] { return floorGrid("ground"); },
          .items = [this] { return floorGrid("items"); },
          .obstacles = [this] { return floorGrid("obstacles"); },
          .water = [this] { return floorGrid("water"); },
          .sound =
              [](std::string_view key, std::int64_t floor, double x, double y, double volume) {
                if (!audio::GameSfx::booted()) return;
                (void)audio::GameSfx::director().play(audio::SfxCue{
                    .key = std::string(key), .at = audio::SfxPos{floor, x, y}, .gain = volume, .exact = true});
              },
          .player = [this] { return _drawn; },
          .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
          .image =
              [](const std::string& path) -> std::shared_ptr<engine::Image> {
                engine::Images& images = engine::Quarry::images();
                if (auto image = images.fromCache(path)) return image;
                if (!images.containsKey(path)) (void)images.load(path);
                return images.fromCache(path);
              },
          .missing =
              [](const std::string& path) {
                std::fprintf(stderr, "quillmoor: critter sheet %s could not be loaded; its critters are not drawn\n",
                             path.c_str());
              }},
      _sfx, 0x43524954ULL);
  _mapLayer->add(_ambientCritters);
  _overlayLayer->add(_ambientCritters->sky());
}

void GameWorldRoot::lightFloor() {
  const std::int64_t floor = floorId();
  _presentation = presentFloor(floor, sim::DungeonFloors::byId(floor), _activeInstance ? &*_activeInstance : nullptr);
  const bool snap = _firstLighting;
  _firstLighting = false;
  // The night reign's floor holds the hero's own light to two tiles.
  if (_population != nullptr) _population->hero().statuses().setLightRadiusCap(nightReignLightRadiusCapFor(floor));
  _enhanced->setFloorMood(_presentation.biomeId, _presentation.dungeonClassId, floor, _presentation.nightReign,
                          _presentation.belowGround, _presentation.underwater);
  _screenFx->setGrade(ScreenGrade::forMood(_enhanced->mood().id, floor < 0), snap);
  SunTone tone;
  if (_presentation.vozavuzovo) tone = SunTone{0xFFC0B890, 0xFFD4E4CC, 0.55, 0.35, 0.6, 0.9};
  _daylight->setFloor(_presentation.surfaceDaylight, tone);
  _daylightGround->setFloor(_presentation.surfaceDaylight, tone);
  _huntingGroundTiles.clear();
  if (!_presentation.belowGround) {
    for (const HuntingGround& g : HuntingGroundCatalog::instance().onFloor(floor))
      _huntingGroundTiles.push_back({g.x, g.y});
  }
  _caveLight->setFloor(_enhanced->caveFloor(), floor, _enhanced->mood());
  _vozavuzovoFog->setFloor(_presentation.vozavuzovo, _presentation.belowGround);
  _vozavuzovoHaunts->setFloor(_presentation.vozavuzovo, _presentation.belowGround);
  _wardGlyphs->setFloor(floor);
  // Murky water of the map, except on a sea floor, whose navy shadow covers all.
  std::vector<engine::Rect> murk;
  if (!_presentation.underwater) {
    if (const sim::TileMatrix* ground = floorGrid("ground"); ground != nullptr && !ground->empty()) {
      std::int64_t width = 0;
      for (const sim::TileRow& row : *ground)
        width = std::max<std::int64_t>(width, static_cast<std::int64_t>(row.size()));
      for (const sim::UnderwaterMurkRect& r : sim::underwaterMurkRectsFromGrid(
               [ground](std::int64_t x, std::int64_t y) { return sim::gidAt(ground, x, y); },
               static_cast<std::int64_t>(ground->size()), width)) {
        murk.push_back(engine::Rect::fromLTRB(16.0 * static_cast<double>(r.x), 16.0 * static_cast<double>(r.y),
                                              16.0 * static_cast<double>(r.x + r.width),
                                              16.0 * static_cast<double>(r.y + r.height)));
      }
    }
  }
  _sfx->setUnderwaterRegions(std::move(murk));
  _sfx->setFloorLighting(_presentation.darkness,
                         Sfx::FloorLook{.ambientTint = _presentation.ambientTint,
                                        .ambientTintAlpha = _presentation.ambientAlpha,
                                        .underwaterNavyShadow = _presentation.underwater});
  _sfx->setNightColor(_presentation.nightColor);
  _critters->setFloor(_presentation.crittersEnabled, floor, _presentation.surfaceDaylight, _presentation.belowGround);
  _ambientCritters->setFloor(_presentation.crittersEnabled, floor, _presentation.surfaceDaylight,
                             _presentation.belowGround);
  if (const auto* nodes = _solo->world().spawnNodesByFloor.get(floor)) {
    std::vector<CritterNode> lairs;
    lairs.reserve(nodes->size());
    for (const sim::MapSpawnNode& n : *nodes) lairs.push_back({.creatureId = n.creatureId, .x = n.x, .y = n.y});
    _wisps->setNodes(lairs);
    _ambientCritters->setNodes(std::move(lairs));
  }
  // Wisps drift over a land's open ground, but not in the haunted land.
  _wisps->setFloor(NightWispsLayer::landFor(floor, _presentation.surfaceDaylight), _presentation.darkness >= 1);
  // A floor without the clock's night has none at once; one with it starts
  // blending toward the clock, or jumps there on the first floor shown.
  if (!_presentation.nightOverlayFollowsClock) {
    _sfx->setNightOverlay(true, 0);
  } else {
    _sfx->setNightOverlay(snap, nightOverlayTarget(_presentation, _solo->world().dayNight().nightFactor()));
  }
}

const PathFinder& GameWorldRoot::pathFinder() {
  activateFloorNav();
  return _pathFinder;
}

bool GameWorldRoot::planRoute() {
  _path.clear();
  const sim::HeadlessActor* a = _solo->hero();
  if (!_route || a == nullptr) return false;
  const PathFinder& finder = pathFinder();
  const MapLayer* layer = finder.layer();
  if (layer == nullptr) return false;
  const ClickMoveRoute& route = *_route;
  const auto startX = static_cast<std::int32_t>(a->tileX());
  const auto startY = static_cast<std::int32_t>(a->tileY());
  const std::int64_t expansions = route.options.maxExpansions.value_or(kRouteMaxExpansions);
  const std::int64_t limit = route.options.pathLimit.value_or(kRoutePathLimit);
  const auto plan = [&](std::int64_t goalX, std::int64_t goalY, std::int64_t straight) {
    const TileAvoid avoid = [&](std::int64_t x, std::int64_t y) {
      // Someone standing on the goal does not stop the plan: the step onto
      // it is refused at the time, and the route plans again then.
      if (route.isRejectedTile(x, y)) return true;
      return (x != goalX || y != goalY) &&
             _worldManager->isDynamicTileBlocked(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), startX,
                                                 startY);
    };
    PathFindResult found =
        finder.findPathResult(a->tileX(), a->tileY(), goalX, goalY, avoid, straight, route.options.diagonalCost,
                              {.maxExpansions = expansions, .opensDoors = true, .pathLimit = limit, .byLandmarks = true});
    if (found.status != sim::PathStatus::unreachable) return found;
    // No open way: the hero opens a closed door by walking into it, so a
    // way through closed doors is the next best (the door opens on approach).
    const auto throughDoors = [&](std::int64_t x, std::int64_t y) {
      return !avoid(x, y) && (layer->isWalkable(x, y) || layer->isClosedDoorAt(x, y));
    };
    const sim::PathResult doors =
        sim::findPathResult(throughDoors, straight, route.options.diagonalCost, nullptr,
                            [&](std::int64_t x, std::int64_t y) { return layer->inBounds(x, y); }, expansions,
                            a->tileX(), a->tileY(), goalX, goalY,
                            {.limit = limit,
                             .grid = sim::PathGridSize{layer->width(), layer->height()},
                             .landmarks = finder.landmarks(straight, route.options.diagonalCost)});
    found = PathFindResult{.status = doors.status, .path = {}};
    for (const sim::TileXY& t : doors.path) {
      found.path.push_back(GridPosition::fromXY(static_cast<std::int32_t>(t.x), static_cast<std::int32_t>(t.y)));
    }
    return found;
  };
  PathFindResult found;
  if (route.options.exactFirst) found = plan(route.targetX, route.targetY, kStraightCost);
  if (found.status != sim::PathStatus::found && route.options.nearbyFallback) {
    // No way onto the tile itself (a wall, water, someone standing there):
    // the shortest way to a tile beside it.
    const std::int64_t cx = route.options.nearbyTargetX.value_or(route.targetX);
    const std::int64_t cy = route.options.nearbyTargetY.value_or(route.targetY);
    for (std::int64_t dy = -route.nearbyRadius; dy <= route.nearbyRadius; ++dy) {
      for (std::int64_t dx = -route.nearbyRadius; dx <= route.nearbyRadius; ++dx) {
        if (dx == 0 && dy == 0) continue;
        // Standing beside the target already: nothing to walk.
        if (cx + dx == a->tileX() && cy + dy == a->tileY()) return false;
        PathFindResult near = plan(cx + dx, cy + dy, route.cardinalCost);
        if (near.status == sim::PathStatus::found &&
            (found.status != sim::PathStatus::found || near.path.size() < found.path.size())) {
          found = std::move(near);
        }
      }
    }
  }
  if (found.status != sim::PathStatus::found || found.path.empty()) return false;
  for (const GridPosition& p : found.path) _path.push_back(sim::TileXY{p.x, p.y});
  return true;
}

void GameWorldRoot::followRoute() {
  const sim::HeadlessActor* a = _solo->hero();
  if (!_route || a == nullptr) return;
  // Steps a server accepted after the request returned are reached here.
  while (!_path.empty() && _path.front().x == a->tileX() && _path.front().y == a->tileY()) _path.pop_front();
  if (_path.empty() && _route->waitsForTravelTile) {
    if (_route->isRejectedTile(_route->targetX, _route->targetY)) return;
    _route->waitsForTravelTile = false;
    if (!planRoute()) _route.reset();
    return;
  }
  if (_path.empty()) {
    _route.reset();
    return;
  }
  const sim::TileXY next = _path.front();
  const std::int64_t dx = next.x - a->tileX();
  const std::int64_t dy = next.y - a->tileY();
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) {
    // Pushed or snapped off the path: plan again from where the hero stands.
    if (!planRoute()) _route.reset();
    return;
  }
  if (step(static_cast<int>(dx), static_cast<int>(dy))) {
    _path.pop_front();
    if (_path.empty()) _route.reset();
  }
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

bool GameWorldRoot::plainStairUnderHero() const {
  const sim::HeadlessFloorEntry* entry = _solo->floor(_floorChange.floorId());
  if (entry == nullptr || _population == nullptr) return false;
  // The tile the hero's figure stands on, or the one it is gliding onto as
  // the stair takes it.
  const Creature& hero = _population->hero().creature();
  const auto tileOf = [](double px) { return static_cast<std::int64_t>(std::floor(px / kTilePixels)); };
  for (const auto& [x, y] : {std::pair{hero.tileX(), hero.tileY()}, std::pair{tileOf(_to.x), tileOf(_to.y)}}) {
    if (const sim::HeadlessStairLink* link = entry->stairAt(x, y)) return !link->isTeleport();
  }
  return false;
}

bool GameWorldRoot::takeStairHere() {
  const sim::HeadlessActor* a = _solo->hero();
  const sim::HeadlessFloorEntry* entry = a != nullptr ? _solo->floor(a->floorId) : nullptr;
  const sim::HeadlessStairLink* link = entry != nullptr ? entry->stairAt(a->tileX(), a->tileY()) : nullptr;
  if (link == nullptr && a != nullptr) return takeEntryPadHere(*a);
  if (link == nullptr) return false;
  const StairDecision decision =
      decideStair(link, {.floorChangeInFlight = _floorChange.inFlight(),
                         .heroDead = a->hp <= 0,
                         .fightStatusRemainingSeconds = a->fightStatusSeconds,
                         .heroLevel = a->level(),
                         .landingIsNonPvp = _solo->world().isNonPvpTile(link->toFloor, link->toX, link->toY)});
  // A stair refusal is said over the hero, like the world's refusals.
  if (decision.kind == StairDecision::Kind::refused) _population->hero().showBanner(decision.banner);
  if (decision.kind == StairDecision::Kind::enterInstance) {
    if (const double cooldown = _capacity.cooldownSeconds(decision.instanceClass); cooldown > 0) {
      show(dungeonReopensText(cooldown));
      return false;
    }
    return enterInstance(*link, decision.instanceClass);
  }
  if (decision.kind != StairDecision::Kind::changeFloor) return false;
  // A floor the client cannot show is never travelled to: the world would
  // hold the hero where the client cannot follow.
  if (_solo->floorMap(link->toFloor) == nullptr) {
    show("The way to " + floorNameOf(link->toFloor) + " cannot be opened.");
    return false;
  }
  const std::int64_t before = a->floorId;
  _runtime->submitIntent(sim::TravelIntent{kLocalActorId, link->toFloor, 0, 0});
  const sim::HeadlessActor* after = _solo->hero();
  return after != nullptr && (after->floorId != before || after->tileX() != link->x || after->tileY() != link->y);
}

// The instance record the world announces; a closed instance takes what
// the client built of its floors with it.
void GameWorldRoot::adoptInstance(const sim::InstanceOpenedEvent& opened) {
  sim::NetInstanceOpen record;
  record.classId = opened.classId;
  record.seed = opened.seed;
  record.instanceId = opened.instanceId;
  record.floorIds = opened.floorIds;
  record.cityFloorId = opened.cityFloorId;
  record.cityX = opened.cityX;
  record.cityY = opened.cityY;
  record.levelCount = opened.levelCount;
  record.playersInside = opened.playersInside;
  record.maxCapacity = opened.maxCapacity;
  _capacity.record(opened.classId, opened.playersInside, opened.maxCapacity, 0);
  _activeInstance = std::move(record);
  // The client draws its own copy from the world's seed and floor block.
  // A class it cannot build leaves the view as the world's floors show it.
  // What the client built of floors under these ids belongs to an older layout.
  _solo->forgetFloors(opened.floorIds);
  try {
    const sim::DungeonInstance& mine =
        _instances->open(opened.classId, opened.cityFloorId, opened.cityX, opened.cityY, opened.levelCount,
                         {.seed = opened.seed, .instanceId = opened.instanceId, .floorIds = opened.floorIds});
    _instances->updateCapacity(opened.classId, opened.maxCapacity, opened.playersInside);
    // A story dungeon is entered from its giver's ground, never from a pad.
    if (sim::InstanceEntranceAuthority::placesCityEntryPortal(opened.classId) && !mine.floorIds.empty()) {
      _instances->setCityEntryPortal(opened.cityFloorId, mine.instanceId, mine.floorIds.front(), mine.startX(),
                                     mine.startY(), opened.cityX, opened.cityY);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmoor: instance %s: %s\n", opened.instanceId.c_str(), e.what());
  }
  if (opened.cityFloorId == floorId()) syncTeleportProps();
}

bool GameWorldRoot::answerActivitySummon(bool accept) {
  ActivitySummonState& state = _hudState.activitySummon;
  return accept ? state.accept(kLocalActorId) : state.decline(kLocalActorId);
}

bool GameWorldRoot::answerFriendTeleport(bool accept) {
  // The acting actor never travels on the wire: the server answers for its own.
  FriendTeleportState& state = _hudState.friendTeleport;
  const std::optional<sim::RespondFriendTeleportIntent> answer =
      accept ? state.accept(kLocalActorId) : state.decline(kLocalActorId);
  if (!answer) return false;
  _runtime->submitIntent(*answer);
  return true;
}

bool GameWorldRoot::takeEntryPadHere(const sim::HeadlessActor& hero) {
  for (const sim::HeadlessStairLink& pad : _instances->entryPortalsOn(hero.floorId)) {
    if (pad.x != hero.tileX() || pad.y != hero.tileY() || !pad.opensInstance) continue;
    const sim::DungeonInstance* instance = _instances->byInstanceId(*pad.opensInstance);
    if (instance == nullptr || instance->classDef == nullptr) return false;
    if (hero.hp <= 0) return false;
    return enterInstance(pad, instance->classDef->id);
  }
  // The city's paid portal opens the shallow cave for its price; the world
  // takes the gold, and a purse too light for it is told so.
  if (hero.floorId == sim::kCityFloorId && hero.tileX() == sim::InstanceEntranceAuthority::kPaidPortalX &&
      hero.tileY() == sim::InstanceEntranceAuthority::kPaidPortalY && hero.hp > 0) {
    if (const double cooldown = _capacity.cooldownSeconds(std::string(kPaidPortalClassId)); cooldown > 0) {
      show(dungeonReopensText(cooldown));
      return false;
    }
    sim::HeadlessStairLink portal;
    portal.x = hero.tileX();
    portal.y = hero.tileY();
    portal.kind = "teleport";
    portal.opensInstance = std::string(kPaidPortalClassId);
    return enterInstance(portal, std::string(kPaidPortalClassId));
  }
  return false;
}

bool GameWorldRoot::partyAliveInsideActiveInstance() const {
  if (!_activeInstance) return false;
  const sim::HeadlessActor* hero = _solo->hero();
  std::vector<sim::InstancePeer> peers;
  // The other players of the copy: in a server's world, those the server's
  // stream put there; only members of the party can stand inside its floors.
  _solo->world().actors.forEach([&](const std::string& id, const std::unique_ptr<sim::HeadlessActor>& actor) {
    if (actor == nullptr || _bridge->isLocalActor(id)) return;
    peers.push_back({.floorId = actor->floorId, .hp = actor->hp});
  });
  return sim::instanceHasLivingOccupant(_activeInstance->floorIds, hero != nullptr ? hero->floorId : 0,
                                        hero != nullptr && hero->hp > 0, peers);
}

bool GameWorldRoot::enterInstance(const sim::HeadlessStairLink& portal, const std::string& classId) {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return false;
  const std::int64_t before = a->floorId;
  if (!_activeInstance || _activeInstance->classId != classId || _activeInstance->floorIds.empty()) {
    // A new dungeon would take the city's pad from the one the party still
    // fights in: nobody alive could follow them or come back by it.
    if (partyAliveInsideActiveInstance()) {
      show(kPartyStillInsideText);
      return false;
    }
    // The world refuses a purse short of the paid portal's price without a
    // word: the hero says why instead of standing on the portal mutely.
    const std::int64_t price = a->floorId == sim::kCityFloorId
                                   ? sim::InstanceEntranceAuthority::goldCostAt(classId, portal.x, portal.y,
                                                                                sim::QuestContent::portalGoldCost())
                                   : 0;
    if (price > 0 && a->gold < price) {
      show("You need " + std::to_string(price) + " gold to open the entrance.");
      return false;
    }
    // The world seeds and prices the instance; the client names the portal.
    const std::int64_t levels =
        _hooks.dungeonDepthLevels ? _hooks.dungeonDepthLevels() : sim::kDefaultInstanceLevelCount;
    _runtime->submitIntent(
        sim::OpenInstanceIntent{kLocalActorId, classId, 0, a->floorId, portal.x, portal.y, levels});
  }
  if (!_activeInstance || _activeInstance->classId != classId || _activeInstance->floorIds.empty()) return false;
  const std::int64_t first = _activeInstance->floorIds.front();
  if (_solo->floorMap(first) == nullptr) {
    show("The way to " + floorNameOf(first) + " cannot be opened.");
    return false;
  }
  _runtime->submitIntent(sim::TravelIntent{kLocalActorId, first, 0, 0});
  const sim::HeadlessActor* after = _solo->hero();
  return after != nullptr && after->floorId != before;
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
  // The first hit on a doll opens the sheet on its Stats tab; an open sheet stays as it is.
  if (lesson.takeOpenRequest() && !_characterPanel->isOpen()) _characterPanel->open();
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
    if (_hooks.waterEffects) _gameMap->setWaterEffects(_hooks.waterEffects());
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
  if (_solo->heroReadyToStep() && !_population->hero().inFlight()) {
    std::optional<WalkDirection> held;
    // Keys typed into a text field are the field's, held or not.
    if (_keys != nullptr && !textFieldFocused()) {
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
    if (!held && (_joystickX != 0 || _joystickY != 0)) held = WalkDirection{_joystickX, _joystickY};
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

bool GameWorldRoot::textFieldFocused() const {
  if (_npcs != nullptr && _npcs->typing()) return true;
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

engine::KeyEventResult GameWorldRoot::onKeyEvent(const engine::KeyEvent& event, const engine::KeySet&) {
  // The bind popup is modal: its keys never reach the hero.
  if (_bindPopup != nullptr && _bindPopup->onKey(event)) return engine::KeyEventResult::handled;
  if (onCharacterPanelKey(event)) return engine::KeyEventResult::handled;
  // An open NPC panel takes its answer keys before the hotbar does, and
  // every key while it takes a typed amount.
  if (_npcs->onKey(event)) return engine::KeyEventResult::handled;
  if (!textFieldFocused() && _chronicle != nullptr && event.type == engine::KeyEventType::down) {
    // J opens the chronicle and closes it; while it is open Escape closes it
    // and the arrows scroll its timeline.
    const engine::LogicalKey key = event.logicalKey;
    if (key == engine::LogicalKey::keyJ) {
      // Over a giver's board, the chronicle opens on that giver's story.
      if (_questBoard != nullptr && _questBoard->isOpen()) {
        const std::string arc = _questBoard->storyArc();
        _npcs->closePanels();
        _chronicle->open(arc);
        return engine::KeyEventResult::handled;
      }
      _chronicle->toggle();
      return engine::KeyEventResult::handled;
    }
    if (_chronicle->isOpen()) {
      if (key == engine::LogicalKey::escape) (void)_chronicle->close();
      if (key == engine::LogicalKey::arrowDown) _chronicleView->scrollLines(2);
      if (key == engine::LogicalKey::arrowUp) _chronicleView->scrollLines(-2);
      return engine::KeyEventResult::handled;
    }
  }
  if (!textFieldFocused() && _spellbook != nullptr) {
    // P opens the book; while it is open its keys (digits bind, C casts)
    // go no further than the book.
    if (event.logicalKey == engine::LogicalKey::keyP && event.type == engine::KeyEventType::down) {
      _spellbook->toggle();
      return engine::KeyEventResult::handled;
    }
    if (_spellbook->onKey(event)) return engine::KeyEventResult::handled;
  }
  if (textFieldFocused()) {
    // A key a text field passed on (an arrow, Escape) is not the game's;
    // the hero only lets go of what it held.
    (void)_population->onKey(event);
    return engine::KeyEventResult::ignored;
  }
  if (_population->onKey(event)) return engine::KeyEventResult::handled;
  return engine::KeyEventResult::ignored;
}

bool GameWorldRoot::openChestBeside() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return false;
  constexpr std::int64_t reach = sim::MapChestAuthority::kOpenRangeTiles;
  std::optional<sim::TileXY> nearest;
  std::int64_t nearestDistance = reach + 1;
  for (std::int64_t dy = -reach; dy <= reach; ++dy) {
    for (std::int64_t dx = -reach; dx <= reach; ++dx) {
      const std::int64_t x = a->tileX() + dx;
      const std::int64_t y = a->tileY() + dy;
      const auto item = _worldManager->getItem(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      if (item == nullptr || !item->chest) continue;
      const std::int64_t d = std::max(std::abs(dx), std::abs(dy));
      if (d < nearestDistance) {
        nearest = sim::TileXY{x, y};
        nearestDistance = d;
      }
    }
  }
  return nearest && openChestInReach(nearest->x, nearest->y);
}

bool GameWorldRoot::readSignBeside() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return false;
  const std::vector<sim::MapSign>* signs = _solo->world().signsByFloor.get(a->floorId);
  if (signs == nullptr) return false;
  for (const sim::MapSign& sign : *signs) {
    if (!sim::SignFacingRules::isPlayerAdjacent(a->tileX(), a->tileY(), sign.x, sign.y) || sign.text().empty())
      continue;
    // One sign, one request: a server answers later, so the answer cannot
    // pick the sign among the hero's neighbours.
    (void)_bridge->submitAndApply(sim::ReadSignIntent{kLocalActorId, a->floorId, sign.x, sign.y});
    return true;
  }
  return false;
}

}  // namespace quill::client
