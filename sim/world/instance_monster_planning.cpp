/*
 * Decides where the monsters of a generated instance stand and puts them into the world.
 * spawnInstanceMonsters walks the shard's floors, seeds one random source for each and has
 * planFloor choose tiles zone by zone, scattered or in packs from pickSwarmTiles. Each planned
 * spawn then passes the floor's roster check in spawnPlanned before it becomes a monster and an
 * event. The boss comes last, beside the down stairs of the last floor. Plans depend on the order
 * of the random draws, so adding, dropping or reordering a draw changes where monsters appear for
 * a given seed.
 */
#include "sim/world/instance_monster_planning.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "dungeon/dungeon_depth.h"
#include "dungeon/dungeon_generator.h"
#include "sim/core/random.h"
#include "sim/map/floor_ids.h"
#include "sim/map/landings.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/world_instances.h"

namespace quill::sim {

// The same depth and instance seed give the same result, which makes a floor's plan repeatable.
// Depth 2 with seed 10 gives 209458 + 10 + 7919 = 217387.
std::uint64_t HeadlessMonsterSpawn::floorSeed(std::int64_t depthIndex, std::int64_t instanceSeed) noexcept {
  // Unsigned, so a large server seed wraps instead of overflowing.
  return static_cast<std::uint64_t>(depthIndex) * 104729u + static_cast<std::uint64_t>(instanceSeed) + 7919u;
}

namespace {

// At or below this a zone's monsters are scattered rather than packed.
constexpr double kScatterTightness = 0.05;

// Fisher-Yates from the back, one draw per place.
void shuffle(std::vector<HeadlessMonsterSpawn::Tile>& tiles, Random& random) {
  // Stops at two because a single remaining tile has no choice left; an empty list makes no draw.
  for (std::size_t n = tiles.size(); n >= 2; --n) {
    const auto pick = static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(n)));
    std::swap(tiles[pick], tiles[n - 1]);
  }
}

}  // namespace

// A creature's place in the roster is also its zone number: roster[0] fills zone 0, roster[1] zone
// 1. The plan lists the zones in that order, and a zone without free tiles is left out.
std::vector<PlannedSpawn> HeadlessMonsterSpawn::planFloor(
    const std::vector<std::int64_t>& roster, const GeneratedFloorData& floor, std::int64_t monstersPerZone,
    const std::set<std::pair<std::int64_t, std::int64_t>>& reserved, Random& random, double tightness) {
  std::vector<PlannedSpawn> plan;
  if (roster.empty() || monstersPerZone < 1) return plan;
  const auto zones = static_cast<std::int64_t>(roster.size());
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> candidates(roster.size());
  const std::int64_t layerSize = floor.obstacles.size;
  for (std::int64_t y = 0; y < floor.height; ++y) {
    for (std::int64_t x = 0; x < floor.width; ++x) {
      // A layer narrower or shorter than the floor gives no candidates beyond it.
      if (x >= layerSize || y >= layerSize || floor.obstacles.at(x, y) != 0) continue;
      if (reserved.contains({x, y})) continue;
      // Keeps a square of 9 by 9 tiles around the start free of monsters.
      if (std::abs(x - floor.startX) <= 4 && std::abs(y - floor.startY) <= 4) continue;
      // Zones are stored row by row: on a floor 40 wide, tile (3, 2) is entry 83. A tile past the
      // end of the list counts as having no zone.
      const std::int64_t index = floor.width * y + x;
      const std::int64_t zone = index >= 0 && index < static_cast<std::int64_t>(floor.zones.size())
                                    ? floor.zones[static_cast<std::size_t>(index)]
                                    : -1;
      // Zones numbered beyond the roster have no creature to hold them and stay empty.
      if (zone < 0 || zone >= zones) continue;
      candidates[static_cast<std::size_t>(zone)].emplace_back(x, y);
    }
  }
  for (std::size_t k = 0; k < roster.size(); ++k) {
    if (candidates[k].empty()) continue;
    // A zone with fewer free tiles than monstersPerZone gets one monster per tile, so no two share
    // one.
    const std::size_t count = std::min(static_cast<std::size_t>(monstersPerZone), candidates[k].size());
    if (tightness > kScatterTightness) {
      for (const Tile& t : pickSwarmTiles(candidates[k], count, tightness, random)) {
        plan.push_back({roster[k], t.first, t.second});
      }
      continue;
    }
    // The first tiles of a shuffled copy are a random choice without repeats.
    std::vector<Tile> tiles = candidates[k];
    shuffle(tiles, random);
    for (std::size_t i = 0; i < count; ++i) plan.push_back({roster[k], tiles[i].first, tiles[i].second});
  }
  return plan;
}

// Picks up to `wanted` different tiles in clusters; higher tightness means fewer, larger and
// narrower packs that lie closer together. For 10 monsters, tightness 0.5 gives 6 packs of up to 2
// within radius 4 and spread 18, while tightness 1 gives 3 packs of up to 4 within radius 2 and
// spread 8. The result falls short only when the tiles run out.
std::vector<HeadlessMonsterSpawn::Tile> HeadlessMonsterSpawn::pickSwarmTiles(const std::vector<Tile>& tiles,
                                                                             std::size_t wanted, double tightness,
                                                                             Random& random) {
  std::vector<Tile> result;
  if (tiles.empty() || wanted == 0) return result;
  // Clamping would let a NaN through into the rounding below. Infinity also becomes 0 here, the
  // loosest setting, not 1.
  if (!std::isfinite(tightness)) tightness = 0;
  const double t = std::clamp(tightness, 0.0, 1.0);
  if (wanted == 1) {
    result.push_back(tiles[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(tiles.size())))]);
    return result;
  }
  const auto n = static_cast<std::int64_t>(wanted);
  const std::int64_t packs = std::clamp<std::int64_t>(std::llround((1.0 - 0.72 * t) * static_cast<double>(n)), 1, n);
  // Rounded up so that the packs together can hold all of them: 10 over 3 packs gives 4 each, and
  // the last pack stops early.
  const std::int64_t packSize = (n + packs - 1) / packs;
  const std::int64_t radius = std::max<std::int64_t>(std::llround(6.0 - 4.0 * t), 1);
  const std::int64_t spread = std::max<std::int64_t>(std::llround(28.0 - 20.0 * t), radius + 1);
  const auto manhattan = [](const Tile& a, const Tile& b) {
    return std::abs(a.first - b.first) + std::abs(a.second - b.second);
  };
  // Pack centres: the first anywhere, the rest within the spread of it.
  std::vector<Tile> centres{tiles[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(tiles.size())))]};
  std::set<Tile> isCentre{centres.front()};
  while (static_cast<std::int64_t>(centres.size()) < packs) {
    std::vector<Tile> near;
    for (const Tile& tile : tiles) {
      if (!isCentre.contains(tile) && manhattan(tile, centres.front()) <= spread) near.push_back(tile);
    }
    // With no unused tile in reach of the first centre, any other tile will do.
    if (near.empty()) {
      for (const Tile& tile : tiles) {
        if (!isCentre.contains(tile)) near.push_back(tile);
      }
    }
    // Every tile is a centre already, so there are fewer packs than planned.
    if (near.empty()) break;
    // Only the front tile is used, yet the shuffle draws once for nearly every tile. A single draw
    // in its place would shift all later picks of the same seed.
    shuffle(near, random);
    centres.push_back(near.front());
    isCentre.insert(near.front());
  }
  std::set<Tile> taken;
  for (const Tile& centre : centres) {
    if (result.size() >= wanted) break;
    std::vector<Tile> pack;
    for (const Tile& tile : tiles) {
      // The centre belongs to its own pack at distance 0 but gets no priority: the shuffle may
      // leave it without a monster.
      if (manhattan(tile, centre) <= radius) pack.push_back(tile);
    }
    shuffle(pack, random);
    std::int64_t added = 0;
    for (const Tile& tile : pack) {
      if (added >= packSize || result.size() >= wanted) break;
      // A tile taken by an earlier pack does not count towards this one, which goes on to its next
      // tile.
      if (!taken.insert(tile).second) continue;
      result.push_back(tile);
      ++added;
    }
  }
  // Packs that overlapped or found too few tiles are made up from anywhere.
  if (result.size() < wanted) {
    std::vector<Tile> rest = tiles;
    shuffle(rest, random);
    for (const Tile& tile : rest) {
      if (result.size() >= wanted) break;
      if (taken.insert(tile).second) result.push_back(tile);
    }
  }
  return result;
}

// Floors outside instances take any creature. On an instance floor it must be in the roster or be
// the boss, who is accepted on all of the instance's floors, not just the last.
bool spawnSpriteAllowedOnFloor(std::optional<std::int64_t> bossCreatureId, const std::vector<std::int64_t>& roster,
                               std::int64_t floorId, std::int64_t creatureId) {
  if (!isInstanceFloorId(floorId)) return true;
  if (bossCreatureId && *bossCreatureId == creatureId) return true;
  return std::find(roster.begin(), roster.end(), creatureId) != roster.end();
}

namespace {

// Null when the shard lists nothing for the floor. The pointer leads into the shard and lasts no
// longer than its list.
const std::vector<std::int64_t>* rosterOf(const WorldInstanceShard& shard, std::int64_t floorId) {
  for (const auto& [id, creatures] : shard.creatureIdsByFloor) {
    if (id == floorId) return &creatures;
  }
  return nullptr;
}

EntitySnapshotEvent spawnPlanned(HeadlessDungeonState& world, const WorldInstanceShard& shard, std::int64_t floorId,
                                 const PlannedSpawn& spawn) {
  static const std::vector<std::int64_t> kNone;
  const std::vector<std::int64_t>* roster = rosterOf(shard, floorId);
  // A floor without a roster is treated as one with an empty roster, so on an instance floor only
  // the boss passes.
  if (!spawnSpriteAllowedOnFloor(shard.state.bossCreatureId, roster != nullptr ? *roster : kNone, floorId,
                                 spawn.creatureId)) {
    // The plan is made from the generated floor's creatureIds but checked against the shard's
    // creatureIdsByFloor. The two must agree, and a mismatch stops the spawning here.
    throw std::logic_error("Planned spawn sprite " + std::to_string(spawn.creatureId) + " not allowed on floor " +
                           std::to_string(floorId));
  }
  HeadlessMonsterSnapshot record =
      HeadlessDungeonState::monsterFromBalance(spawn.creatureId, floorId, spawn.tileX, spawn.tileY);
  if (record.name.empty()) record.name = "Monster";
  const HeadlessMonsterSnapshot& m = world.spawnMonster(std::move(record));
  EntitySnapshotEvent e = HeadlessDungeonState::_entitySnapshotEvent(m);
  e.disposition = {};
  return e;
}

}  // namespace

// An unknown shard gives no events. The shard's floors must already be in the world, since the
// boss's landing is found by asking the world for walkable tiles.
std::vector<SimEvent> spawnInstanceMonsters(HeadlessDungeonState& world, const std::string& shardId) {
  std::vector<SimEvent> events;
  const auto* slot = world.instanceShards.get(shardId);
  if (slot == nullptr) return events;
  const WorldInstanceShard& shard = **slot;
  const HeadlessGeneratedInstance& generated = shard.generated;
  const std::int64_t seed = shard.state.seed;
  // Deeper floors gather their monsters in tighter packs.
  const auto levels = static_cast<std::int64_t>(generated.floors.size());
  for (const HeadlessGeneratedFloor& floor : generated.floors) {
    const GeneratedFloorData& data = floor.data;
    // The stairs stay free of monsters; the way up is optional and is added only when both
    // coordinates are there.
    std::set<std::pair<std::int64_t, std::int64_t>> reserved = {{data.startX, data.startY}, {data.downX, data.downY}};
    if (data.upX && data.upY) reserved.insert({*data.upX, *data.upY});
    // A new source for each floor keeps its plan independent of how many draws the floors before
    // it used.
    SeededRandom random(HeadlessMonsterSpawn::floorSeed(floor.depthIndex, seed));
    for (const PlannedSpawn& spawn :
         HeadlessMonsterSpawn::planFloor(floor.creatureIds, data, floor.monstersPerZone, reserved, random,
                                         DungeonDepth::swarmTightness(levels, floor.depthIndex))) {
      events.emplace_back(spawnPlanned(world, shard, floor.floorId, spawn));
    }
  }
  if (generated.bossCreatureId && !generated.floors.empty()) {
    // Taken by position, so the floors must be listed with the deepest last.
    const HeadlessGeneratedFloor& deepest = generated.floors.back();
    const std::int64_t floorId = deepest.floorId;
    const TileXY at = stairAdjacentLanding(
        [&](std::int64_t x, std::int64_t y) {
          return world.inBoundsTile(floorId, x, y) && world.canWalkTile(floorId, x, y, WalkQuery{.allowStairs = false});
        },
        deepest.data.downX, deepest.data.downY);
    EntitySnapshotEvent boss = spawnPlanned(world, shard, floorId, {*generated.bossCreatureId, at.x, at.y});
    // Recorded before the event is moved into the list, while its entityId can still be read.
    world.bossEntityIds.insert(boss.entityId);
    events.emplace_back(std::move(boss));
  }
  return events;
}

}  // namespace quill::sim
