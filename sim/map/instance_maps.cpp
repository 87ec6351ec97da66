/*
 * Turns a class, a seed and a list of floor ids into drawn floors, records them in the two floor
 * stores and works out the links between them. The checks and the drawing come first and touch no
 * store, registration follows, and the stair graph is built from the finished instance. Floors
 * stay in depth order throughout with the entrance at index 0, and one index addresses a floor's
 * id, its data and its links.
 */
#include "sim/map/instance_maps.h"

#include <stdexcept>

#include "dungeon/dungeon_class.h"
#include "dungeon/dungeon_depth.h"
#include "sim/map/floor_authority_map.h"
#include "sim/map/floor_collision_store.h"
#include "sim/map/floor_map.h"
#include "sim/map/instance_entrance.h"

namespace quill::sim {

HeadlessGeneratedInstance HeadlessInstanceMaps::generate(std::string_view classId,
                                                         const std::vector<std::int64_t>& floorIds,
                                                         std::int64_t levelCount, std::int64_t seed) {
  const auto classDef = DungeonClasses::byId(classId);
  if (classDef == nullptr) throw std::invalid_argument("Unknown dungeon class: " + std::string(classId));
  if (const auto problem = classDef->generationProblem()) {
    throw std::invalid_argument("Dungeon class " + std::string(classId) + " " + *problem);
  }
  const std::int64_t count = InstanceEntranceAuthority::floorsToBuild(classId, levelCount);
  // The ids must match the count that will be built, not the count asked for. If a request of 12
  // is clamped to 10, a list of 12 ids throws and a list of 10 is accepted.
  if (static_cast<std::int64_t>(floorIds.size()) != count) {
    throw std::invalid_argument("floorIds length " + std::to_string(floorIds.size()) + " != " + std::to_string(count));
  }
  std::vector<GeneratedFloorData> drawn = DungeonGenerator::generateInstance(*classDef, seed, count);
  HeadlessGeneratedInstance out;
  out.floorIds = floorIds;
  out.bossCreatureId = classDef->bossCreatureId;
  for (std::int64_t i = 0; i < count; ++i) {
    HeadlessGeneratedFloor floor;
    floor.floorId = floorIds[static_cast<std::size_t>(i)];
    floor.depthIndex = i;
    // The size check above keeps index i valid for the ids. The drawn floor is moved out, so drawn
    // must not be read again after this loop.
    floor.data = std::move(drawn[static_cast<std::size_t>(i)]);
    floor.creatureIds = DungeonClassDepth::levelForDepth(*classDef, i).creatureIds;
    floor.monstersPerZone = DungeonClassDepth::monstersPerZoneAtDepth(*classDef, i, count);
    out.floors.push_back(std::move(floor));
  }
  return out;
}

HeadlessGeneratedInstance HeadlessInstanceMaps::generateAndRegister(FloorAuthorityMap& authority,
                                                                    std::string_view classId,
                                                                    FloorCollisionStore& collision,
                                                                    const std::vector<std::int64_t>& floorIds,
                                                                    std::int64_t levelCount, std::int64_t seed) {
  // Every floor is drawn before any is registered, so a failure leaves the
  // stores as they were.
  HeadlessGeneratedInstance out = generate(classId, floorIds, levelCount, seed);
  for (const HeadlessGeneratedFloor& floor : out.floors) {
    ScannedFloorFacts facts = scanFloorMap(floor.floorId, floor.data.toCachedFloorMap());
    // The collision store goes first because the next call moves facts away; swapping the two
    // would hand this one a moved-from object.
    collision.registerScannedFloor(floor.floorId, facts);
    authority.registerScannedFloor(floor.floorId, std::move(facts));
    // Marks a tile in both stores at once so that they agree on where the stairs are. It runs
    // after the floor itself has been registered in each.
    const auto markStair = [&](std::int64_t x, std::int64_t y) {
      collision.addStairTile(floor.floorId, x, y);
      authority.markStair(floor.floorId, x, y);
    };
    markStair(floor.data.downX, floor.data.downY);
    // An up stair counts only when both coordinates are set. The down stair is marked on every
    // floor, the deepest included, where it carries the exit.
    if (floor.data.upX && floor.data.upY) markStair(*floor.data.upX, *floor.data.upY);
  }
  return out;
}

HeadlessInstanceStairGraph HeadlessInstanceMaps::buildStairGraph(std::int64_t cityFloorId, std::int64_t cityX,
                                                                 std::int64_t cityY, std::string_view classId,
                                                                 const HeadlessGeneratedInstance& generated) {
  HeadlessInstanceStairGraph graph;
  const auto classDef = DungeonClasses::byId(classId);
  // An unknown class yields an empty graph here, where generate would throw.
  if (classDef == nullptr) return graph;
  const std::string kind = classDef->usesFloorTeleports() ? "teleport" : "stair";
  const std::size_t n = generated.floors.size();
  for (std::size_t i = 0; i < n; ++i) {
    const GeneratedFloorData& f = generated.floors[i].data;
    std::vector<HeadlessStairLink> links;
    // The entrance floor gets no up link even if its data has an up stair, since there is no floor
    // above to lead to.
    if (i >= 1 && f.upX && f.upY) {
      const GeneratedFloorData& above = generated.floors[i - 1].data;
      links.push_back({*f.upX, *f.upY, "up", generated.floors[i - 1].floorId, above.downX, above.downY, kind, {}, {}});
    }
    if (i + 1 < n) {
      const GeneratedFloorData& below = generated.floors[i + 1].data;
      links.push_back({f.downX,
                       f.downY,
                       "down",
                       generated.floors[i + 1].floorId,
                       below.upX.value_or(below.startX),
                       below.upY.value_or(below.startY),
                       kind,
                       {},
                       {}});
    } else {
      // The exit sits on the deepest floor's down stair, yet it is labelled up and is a teleport
      // for every class. Three floors without a boss give down on the first, up and down on the
      // second, and up and exit on the third.
      HeadlessStairLink exit{f.downX, f.downY, "up", cityFloorId, cityX, cityY, "teleport", {}, {}};
      if (classDef->bossCreatureId) {
        // A pending exit is left out of linksByFloor, so whoever uses the graph must take it from
        // here.
        graph.pendingExitLink = exit;
      } else {
        links.push_back(exit);
      }
    }
    // A floor is listed even without links: a single floor with a boss gets an empty list.
    graph.linksByFloor.emplace_back(generated.floors[i].floorId, std::move(links));
  }
  return graph;
}

}  // namespace quill::sim
