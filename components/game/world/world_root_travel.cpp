// The world root's floor travel: stairs, portals and teleport stones, the
// instances they open and the boss floor's seal, and the floor change that
// carries the hero and the view between floors.
#include "components/game/hud/instance_capacity.h"
#include "components/game/world/world_root.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/lower_floor_ghosts.h"
#include "components/game/map/map_stage_layers.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/dungeon_completion.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/dialogue_panel_view.h"
#include "components/game/panels/exchange_screen.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/quest_board_view.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/spells/breath_of_forest_timers.h"
#include "components/game/spells/revival_blooms.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/client_sfx_world_view.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/teleport_props.h"
#include "dungeon/dungeon_class.h"
#include "imports/headless_floors.h"
#include "imports/quest_content.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_ids.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/instance_entrance.h"
#include "sim/party/arena_authority.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

using engine::Vector2;

namespace {

// The dungeon the city's paid portal opens.
constexpr std::string_view kPaidPortalClassId = "shallow_cave";

}  // namespace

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
  return _capacity.label(*classId);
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

FloorChange::Ports GameWorldRoot::floorChangePorts() {
  return FloorChange::Ports{
      .prepare =
          [this](std::int64_t floorId) {
            // Nobody of the floor being left stays shown through the change.
            if (_presence != nullptr) _presence->hideAllRemoteProxies();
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
            // Lasting ground effects follow their floors: under the creatures
            // on the floor shown, in the ghost layer on a floor seen below;
            // the floors below's other effects end with the view.
            if (_ghosts != nullptr) _ghosts->clearGhostFx();
            if (_population != nullptr) _population->creatures().rehomePersistentGroundFx();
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

void GameWorldRoot::snapNightToClock() {
  if (_sfx == nullptr || !_presentation.nightOverlayFollowsClock) return;
  _sfx->setNightOverlay(true, nightOverlayTarget(_presentation, _solo->world().dayNight().nightFactor()));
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

bool GameWorldRoot::travelTileUnderHero() const {
  const sim::HeadlessActor* a = _solo->hero();
  return a != nullptr && isTravelTile(a->tileX(), a->tileY());
}

bool GameWorldRoot::takeStairHere() {
  const sim::HeadlessActor* a = _solo->hero();
  const sim::HeadlessFloorEntry* entry = a != nullptr ? _solo->floor(a->floorId) : nullptr;
  const sim::HeadlessStairLink* link = entry != nullptr ? entry->stairAt(a->tileX(), a->tileY()) : nullptr;
  if (link == nullptr && a != nullptr) return takeEntryPadHere(*a);
  if (link == nullptr) return false;
  const StairDecision decision =
      decideStair(link, {.floorChangeInFlight = floorChangeInFlight(),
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
    // A story dungeon is entered from its giver's ground, never from a pad;
    // one with a stair of its own on another floor is entered by that stair.
    if (sim::InstanceEntranceAuthority::placesCityEntryPortal(opened.classId) &&
        !_solo->world().hasStaticInstanceEntry(opened.classId) && !mine.floorIds.empty()) {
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
  if (isPaidPortalTile(hero.floorId, hero.tileX(), hero.tileY()) && hero.hp > 0) {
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

}  // namespace quill::client
