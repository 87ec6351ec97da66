// The world root's hero input: steps and held walks, taps and long presses on
// the world, click routes and the keys the world takes before the HUD.
#include "components/game/world/world_root.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "audio/game_audio.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_views.h"
#include "components/game/map/boot_asset_preload.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/exchange_screen.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/client_sfx_world_view.h"
#include "components/game/map/door_overlay.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_tap_layer.h"
#include "engine/events/pointer_events.h"
#include "imports/headless_floors.h"
#include "sim/items/map_chest_authority.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/level_gates.h"
#include "sim/map/map_signs.h"
#include "sim/map/stair_tiles.h"
#include "sim/map/tile_collision.h"
#include "sim/party/arena_authority.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

using engine::Vector2;

// Paths of a click route: the walk-to-tile command's bounds.
constexpr std::int64_t kRoutePathLimit = 4096;
constexpr std::int64_t kRouteMaxExpansions = 8192;
constexpr std::int64_t kStraightCost = 2;

std::int64_t tileOfPixel(double p) {
  return static_cast<std::int64_t>(std::floor(p / kTilePixels));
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

bool GameWorldRoot::heroTakesMoveRejected(const sim::MoveRejectedEvent& rejected) const {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return false;
  return shouldApplyLocalMoveRejected(a->hp, rejected.floorId, !_population->hero().creature().alive(), floorId(),
                                      rejected.reason);
}

void GameWorldRoot::onLocalMoveRejected(const sim::MoveRejectedEvent& rejected) {
  if (!heroTakesMoveRejected(rejected)) {
    // The hero stays on its way, but never apart from where the world holds
    // it: a refusal from another floor takes it there, and one that only came
    // early puts it back only when what is shown had gone elsewhere (a refusal
    // ignored there would leave it out of step until its next step).
    followAuthoritativeHero();
    return;
  }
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
  return travelTiles()(x, y);
}

sim::TilePredicate GameWorldRoot::travelTiles() const {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return [](std::int64_t, std::int64_t) { return false; };
  const std::int64_t floorId = a->floorId;
  // A stair painted on the map counts as well as one the floor list links.
  const sim::HeadlessFloorEntry* entry = _solo->floor(floorId);
  const sim::CachedFloorMap* map = _solo->floorMap(floorId);
  sim::TilePredicate linked = [entry](std::int64_t x, std::int64_t y) {
    return entry != nullptr && entry->stairAt(x, y) != nullptr;
  };
  return [floorId, linked = std::move(linked), items = map != nullptr ? map->layer("items") : nullptr,
          pads = _instances->entryPortalsOn(floorId)](std::int64_t x, std::int64_t y) {
    if (sim::detectStairTile(linked, items, x, y)) return true;
    for (const sim::HeadlessStairLink& pad : pads) {
      if (pad.x == x && pad.y == y) return true;
    }
    return isPaidPortalTile(floorId, x, y);
  };
}

bool GameWorldRoot::isPaidPortalTile(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return floorId == sim::kCityFloorId && x == sim::InstanceEntranceAuthority::kPaidPortalX &&
         y == sim::InstanceEntranceAuthority::kPaidPortalY;
}

bool GameWorldRoot::walkTo(std::int64_t tileX, std::int64_t tileY) {
  return walkTo(tileX, tileY, true);
}

bool GameWorldRoot::simInputBlocked() const {
  return _floorChange.inFlight() || (_net != nullptr && _net->linkBlocksInput());
}

bool GameWorldRoot::walkTo(std::int64_t tileX, std::int64_t tileY, bool exactFirst) {
  // A route planned now would walk the hero where the world never hears of it.
  if (simInputBlocked()) return false;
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
  // A press on another player is the player's, over the ground under it
  // and over a player overlapping it: it picks that player as the target
  // (or lets it go), and the hero does not walk onto the player's tile.
  if (Creature* other = hero.otherPlayerAt(worldPoint)) {
    if (other->alive()) hero.pressOtherPlayer(_population->creatures().handle(other->netId()));
    return;
  }
  // A press on a monster is a press to fight it, over the ground, a stair
  // or a chest under it: the hero takes it as its target and walks into
  // reach to strike (or lets it go when it already is the target).
  if (hero.pressMonster(worldPoint)) return;
  hero.walkedByHand();
  // A press on an NPC talks to it, walking there first when it is far.
  if (hero.tapNpc(worldPoint)) return;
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
  const sim::FloorRuntimeKey key =
      FloorNav::keyOf(floor).value_or(sim::FloorRuntimeKey{floor, "proc://floor/" + std::to_string(floor) + ".json"});
  _floorNav->bindFromRuntime(key, _shownObstacles);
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
  // In fight status no step enters or leaves a safe zone, so a route keeps
  // out of them instead of ending at their edge; from inside one, no route.
  const bool fighting = _population != nullptr && _population->hero().statuses().fightStatusRemainingSeconds() > 0;
  const std::int64_t floor = a->floorId;
  if (fighting && _solo->world().isNonPvpTile(floor, a->tileX(), a->tileY())) return false;
  const auto plan = [&](std::int64_t goalX, std::int64_t goalY, std::int64_t straight) {
    // A route never crosses a stair, pad or portal it does not end on: a
    // step onto one takes the hero off the floor.
    const TileAvoid avoid = sim::mergeAvoid(
        sim::avoidStairsExceptDestination(goalX, goalY, travelTiles()),
        [&](std::int64_t x, std::int64_t y) {
          // Someone standing on the goal does not stop the plan: the step onto
          // it is refused at the time, and the route plans again then.
          if (route.isRejectedTile(x, y)) return true;
          if (fighting && _solo->world().isNonPvpTile(floor, x, y)) return true;
          return (x != goalX || y != goalY) &&
                 _worldManager->isDynamicTileBlocked(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                                     startX, startY);
        });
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
    std::int64_t px = a->tileX();
    std::int64_t py = a->tileY();
    for (const sim::TileXY& t : doors.path) {
      // The search steps slantwise into a shut door as into any open tile,
      // but the door opens only to a straight step: such a step was never
      // taken and the hero stood where it was. It goes by the doorstep.
      if (t.x != px && t.y != py && layer->isClosedDoorAt(t.x, t.y)) {
        for (const auto& [sx, sy] : {std::pair{t.x, py}, std::pair{px, t.y}}) {
          if (!layer->isWalkable(sx, sy) || avoid(sx, sy)) continue;
          found.path.push_back(GridPosition::fromXY(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)));
          break;
        }
      }
      found.path.push_back(GridPosition::fromXY(static_cast<std::int32_t>(t.x), static_cast<std::int32_t>(t.y)));
      px = t.x;
      py = t.y;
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

engine::KeyEventResult GameWorldRoot::onKeyEvent(const engine::KeyEvent& event, const engine::KeySet&) {
  // The bind popup is modal: no key reaches the world behind it, neither its
  // own nor any other (E would talk to the NPC beside the hero, a letter open
  // a panel under the card). Only a release passes, so that a key held before
  // the popup opened lets go of what it held.
  if (_bindPopup != nullptr && _bindPopup->isOpen()) {
    if (_bindPopup->onKey(event)) return engine::KeyEventResult::handled;
    if (event.type == engine::KeyEventType::up) (void)_population->onKey(event);
    return engine::KeyEventResult::handled;
  }
  if (onCharacterPanelKey(event)) return engine::KeyEventResult::handled;
  // An open NPC panel takes its answer keys before the hotbar does, and
  // every key while it takes a typed amount.
  if (_npcs->onKey(event)) return engine::KeyEventResult::handled;
  // Over a giver's board J opens the chronicle on that giver's story. The
  // board is a panel in front, which keeps every other letter from the world
  // (and so counts as a focused field here); this one it offers on its foot.
  if (_chronicle != nullptr && _questBoard != nullptr && _questBoard->isOpen() &&
      event.type == engine::KeyEventType::down && event.logicalKey == engine::LogicalKey::keyJ) {
    const std::string arc = _questBoard->storyArc();
    _npcs->closePanels();
    _chronicle->open(arc);
    return engine::KeyEventResult::handled;
  }
  if (!textFieldFocused() && _chronicle != nullptr && event.type == engine::KeyEventType::down) {
    // J opens the chronicle and closes it; while it is open Escape closes it
    // and the arrows scroll its timeline.
    const engine::LogicalKey key = event.logicalKey;
    if (key == engine::LogicalKey::keyJ) {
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
