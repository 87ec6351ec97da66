/*
 * Runs a world inside the client and answers questions about its floors. Intents enter through
 * submit and time through frame; both refresh the hero's administrator role, let the simulation
 * produce events, apply these to the world and then hand them back. Floor lookups try the content
 * pack first, then the world's open instances, then the client's own instance copy, and keep what
 * they build for generated floors until the floor is gone or forgotten. The hero has to be placed
 * by one of the enter methods before hero() returns an actor.
 */
#include "components/game/bridge/solo_world.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "components/game/map/floor_map_assets.h"
#include "components/game/map/floor_runtime_pool.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/dungeon_floors.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/core/asset_bundle.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/server/shard_world.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_event_applier.h"
#include "sim/world/plain_sight.h"
#include "sim/world/world_instances.h"

namespace quill::client {

// The order matters: the world is built from the content, and the simulation and the applier are
// built over the world. The members are declared in the same order, so they are destroyed in
// reverse and no user outlives what it refers to.
SoloWorld::SoloWorld(const std::string& dataFolder, const sim::Clock* clock) {
  // Through the run's map cache: a second world over the same folder parses no map again.
  _content = std::make_unique<sim::CoopWorldContent>(FloorMapAssets::loadWorldContent(dataFolder));
  _world = sim::HeadlessDungeonState::fromContent(*_content, sim::WorldBuildOptions{.clock = clock});
  _sim = std::make_unique<sim::MutableWorldSim>(*_world);
  // The world of solo play runs the server's rules for the merchant's carts
  // and sales, and for chat and its commands, so a command is judged (and
  // refused) here as a server would.
  sim::ShardWorld::installServerRoutes(*_sim);
  _applier = std::make_unique<sim::HeadlessEventApplier>(*_world);
}

// Defined here because the header only forward-declares the types its unique pointers own, and
// deleting them needs the full types.
SoloWorld::~SoloWorld() = default;

// A hero already present is replaced by a new actor, not moved, so nothing of the old one carries
// over. Tiles become positions at 16 units each: tile 10 stands at 160.0.
void SoloWorld::enter(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  if (_world->actorState(kLocalActorId) != nullptr) _world->removeActor(kLocalActorId);
  _world->addActor(
      sim::HeadlessActor(kLocalActorId, floorId, static_cast<double>(tileX) * 16.0, static_cast<double>(tileY) * 16.0));
}

void SoloWorld::enterStartFloor() {
  const sim::HeadlessFloorEntry* start = floor(kStartFloor);
  if (start == nullptr) throw std::runtime_error("The content pack has no start floor " + std::to_string(kStartFloor));
  enter(start->id, start->x, start->y);
}

// Settles the floor first, then swaps the actor in. The arena exit set by the first check still
// passes through the second, so a pack without that city floor sends the hero on to the start
// floor. A hero on a generated floor keeps its place only if that floor's instance is already open
// in the world, or drawn by the client's copy, when this runs.
void SoloWorld::enterHero(sim::HeadlessActor hero) {
  // A hero saved on the arena's sand or the night reign's grounds was in a
  // match or a run that ended with the world that held it: it comes back at
  // the city's arena exit, not alone in a sealed place.
  if (sim::ArenaAuthority::isInArenaBounds(hero.floorId, hero.tileX(), hero.tileY()) ||
      sim::NightReignRules::isEventFloor(hero.floorId)) {
    hero.floorId = sim::ArenaConstants::kCityFloorId;
    hero.x = static_cast<double>(sim::ArenaConstants::kCityExitTile.x) * 16.0;
    hero.y = static_cast<double>(sim::ArenaConstants::kCityExitTile.y) * 16.0;
  }
  const sim::HeadlessFloorEntry* saved = floor(hero.floorId);
  // Both the entry and the map are needed; an entry whose map is missing also sends the hero to
  // the start floor.
  if (saved == nullptr || floorMap(hero.floorId) == nullptr) {
    const sim::HeadlessFloorEntry* start = floor(kStartFloor);
    if (start == nullptr)
      throw std::runtime_error("The content pack has no start floor " + std::to_string(kStartFloor));
    hero.floorId = start->id;
    hero.x = static_cast<double>(start->x) * 16.0;
    hero.y = static_cast<double>(start->y) * 16.0;
  }
  // Whatever id the restored hero carried is overwritten, since every lookup of the hero here goes
  // by this one.
  hero.id = kLocalActorId;
  if (_world->actorState(kLocalActorId) != nullptr) _world->removeActor(kLocalActorId);
  _world->addActor(std::move(hero));
  // Has to follow addActor, because the role is written to the actor found in the world.
  syncAdministratorRole();
}

void SoloWorld::standInPlainSight() {
  const sim::HeadlessActor* hero = _world->actorState(kLocalActorId);
  if (hero == nullptr) return;
  const sim::TileXY seen =
      sim::arrivalInPlainSight(*_world, hero->floorId, hero->tileX(), hero->tileY(), kLocalActorId);
  // The same tile back means the hero can stay, so no relocation is run.
  if (seen.x == hero->tileX() && seen.y == hero->tileY()) return;
  (void)_world->relocateActorTo(kLocalActorId, hero->floorId, seen.x, seen.y);
}

void SoloWorld::keepAdministratorRoleWith(std::function<bool()> isAdministrator) {
  _isAdministrator = std::move(isAdministrator);
  syncAdministratorRole();
}

void SoloWorld::syncAdministratorRole() {
  // With no source set, the hero's flag is left as it is.
  if (!_isAdministrator) return;
  if (sim::HeadlessActor* hero = _world->actorState(kLocalActorId)) hero->isAdmin = _isAdministrator();
}

std::vector<sim::SimEvent> SoloWorld::submit(const sim::SimIntent& intent) {
  syncAdministratorRole();
  std::vector<sim::SimEvent> events = _sim->submitIntent(intent);
  // Applied before returning, so a caller that reads the hero after this call sees the grants its
  // events announce.
  sim::CombatSheetAuthority::applyOwnEvents(*_applier, *_world, events);
  return events;
}

std::vector<sim::SimEvent> SoloWorld::frame(double frameSeconds) {
  // Too little time gathered for a step: the world stands still and no events come back.
  if (!_steps.consume(frameSeconds)) return {};
  syncAdministratorRole();
  // The world advances by the fixed step length, not by the frame's time, so a long frame does not
  // make a longer step.
  std::vector<sim::SimEvent> events = _sim->tick(_steps.stepSeconds());
  sim::CombatSheetAuthority::applyOwnEvents(*_applier, *_world, events);
  return events;
}

const sim::HeadlessActor* SoloWorld::hero() const {
  return _world->actorState(kLocalActorId);
}

namespace {

// Copies a square layer into rows, so a cell is read as m[y][x], row first: the tile at x 3, y 5
// lands in m[5][3].
sim::TileMatrix matrixOf(const sim::GeneratedLayer& layer) {
  sim::TileMatrix m(static_cast<std::size_t>(layer.size), sim::TileRow(static_cast<std::size_t>(layer.size), 0));
  for (std::int64_t y = 0; y < layer.size; ++y) {
    for (std::int64_t x = 0; x < layer.size; ++x) {
      m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = layer.at(x, y);
    }
  }
  return m;
}

// The four layer names are the keys by which the map's layers are looked up.
std::shared_ptr<sim::CachedFloorMap> mapOf(const sim::GeneratedFloorData& data) {
  auto map = std::make_shared<sim::CachedFloorMap>();
  map->width = static_cast<std::int32_t>(data.width);
  map->height = static_cast<std::int32_t>(data.height);
  map->layers.emplace("ground", matrixOf(data.ground));
  map->layers.emplace("obstacles", matrixOf(data.obstacles));
  map->layers.emplace("items", matrixOf(data.items));
  map->layers.emplace("overlay", matrixOf(data.overlay));
  return map;
}

}  // namespace

// The pack's own entry wins over a generated one. For generated floors the returned pointer
// belongs to this object and stays good until the floor is dropped, here or in forgetFloors.
const sim::HeadlessFloorEntry* SoloWorld::floor(std::int64_t floorId) const {
  if (const sim::HeadlessFloorEntry* entry = _content->floorById(floorId)) return entry;
  const sim::WorldInstanceShard* shard = _world->_shardForFloor(floorId);
  if (shard == nullptr) {
    const sim::DungeonInstanceFloor* drawn =
        _clientInstances != nullptr ? _clientInstances->floorDefinition(floorId) : nullptr;
    if (drawn == nullptr) {
      // Neither source knows the floor any more, so the entry kept from an earlier call goes, and
      // pointers to it with it.
      _instanceEntries.erase(floorId);
      return nullptr;
    }
    auto& held = _instanceEntries[floorId];
    if (held == nullptr) held = std::make_unique<sim::HeadlessFloorEntry>();
    // Refilled at every call, unlike the shard's case below, where the start tile is copied once
    // when the entry is made.
    held->id = floorId;
    held->x = drawn->data.startX;
    held->y = drawn->data.startY;
    // Afresh, as the world's: the boss floor's stairs change with the fight.
    held->stairs = drawn->stairs;
    return held.get();
  }
  auto& held = _instanceEntries[floorId];
  if (held == nullptr) {
    held = std::make_unique<sim::HeadlessFloorEntry>();
    held->id = floorId;
    for (const sim::HeadlessGeneratedFloor& f : shard->generated.floors) {
      if (f.floorId != floorId) continue;
      held->x = f.data.startX;
      held->y = f.data.startY;
    }
  }
  // The stair list is read afresh: the boss floor's exit appears later.
  if (const auto* links = shard->linksOn(floorId)) held->stairs = *links;
  return held.get();
}

// Searches in the same order as floor(), but builds a generated map once and then keeps it, so
// later calls return the same object. Null when no source has the floor.
const sim::CachedFloorMap* SoloWorld::floorMap(std::int64_t floorId) const {
  if (const sim::HeadlessFloorEntry* entry = _content->floorById(floorId)) return _content->mapFor(entry->map).get();
  const sim::WorldInstanceShard* shard = _world->_shardForFloor(floorId);
  if (shard == nullptr) {
    const sim::DungeonInstanceFloor* drawn =
        _clientInstances != nullptr ? _clientInstances->floorDefinition(floorId) : nullptr;
    if (drawn == nullptr) {
      // The shared cache is touched only if this world held a map for the floor, so asking about
      // an unknown id removes nothing there.
      if (_instanceMaps.erase(floorId) > 0) FloorMapAssets::remove(floorRuntimeKeyFor(floorId).mapPath);
      return nullptr;
    }
    auto& held = _instanceMaps[floorId];
    if (held == nullptr) held = shareGenerated(floorId, mapOf(drawn->data));
    return held.get();
  }
  auto& held = _instanceMaps[floorId];
  if (held == nullptr) {
    // If the shard lists no such floor, held stays null, null is returned and the next call
    // searches again.
    for (const sim::HeadlessGeneratedFloor& f : shard->generated.floors) {
      if (f.floorId != floorId) continue;
      held = shareGenerated(floorId, mapOf(f.data));
    }
  }
  return held.get();
}

// The cache and the caller get the same object, not copies.
std::shared_ptr<const sim::CachedFloorMap> SoloWorld::shareGenerated(std::int64_t floorId,
                                                                     std::shared_ptr<sim::CachedFloorMap> map) {
  // Under the name the floor's runtime is keyed by, so what searches or
  // pictures a generated floor by name finds the map it was drawn from.
  FloorMapAssets::put(floorRuntimeKeyFor(floorId).mapPath, map);
  return map;
}

// Maps and entries are dropped separately, because floorMap() and floor() fill them independently
// and either may hold a floor the other was never asked for.
void SoloWorld::forgetFloors(const std::vector<std::int64_t>& floorIds) {
  for (std::int64_t f : floorIds) {
    if (_instanceMaps.erase(f) > 0) FloorMapAssets::remove(floorRuntimeKeyFor(f).mapPath);
    _instanceEntries.erase(f);
  }
}

// A floor without a definition is named by its number: an unlisted id 7 gives "Floor 7".
std::string SoloWorld::floorName(std::int64_t floorId) const {
  if (const sim::DungeonFloor* f = sim::DungeonFloors::byId(floorId)) return f->name;
  return "Floor " + std::to_string(floorId);
}

double SoloWorld::elapsedSeconds() const {
  return _world->elapsedSeconds;
}

bool SoloWorld::heroReadyToStep() const {
  const sim::HeadlessActor* a = hero();
  return a != nullptr && _world->elapsedSeconds + sim::kMoveLatencyToleranceSeconds * 0.5 >= a->moveReadyAtSeconds;
}

}  // namespace quill::client
