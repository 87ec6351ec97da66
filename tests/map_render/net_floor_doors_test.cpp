// The doors a server's snapshot names reach the game map's own copy of the
// floor (its obstacle grid, its revision), not only the world's door table,
// so the shown floor's rows and holes follow the server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/map/floor_authority_map.h"
#include "sim/map/floor_map.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/map_render/door_states.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

using sim::wire::Json;

// The tile set is loaded on the first call and kept for the rest of the process; later calls hand
// back the same shared pointer.
const std::shared_ptr<TileSet>& netFloorCommittedTiles() {
  static std::shared_ptr<TileSet> tiles = [] {
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    return TileSet::load(images);
  }();
  return tiles;
}

constexpr const char* kOwnId = "chr-ada";

// The test passes the floor and tile where the copy's hero already stands, so its snapshots name
// no move.
Json pose(std::int64_t floor, std::int64_t x, std::int64_t y) {
  return Json{{"actorId", kOwnId}, {"floorId", floor}, {"tileX", x}, {"tileY", y}, {"hp", 40}, {"maxHp", 50}};
}

// Dynamic state of one floor with a single door in it: the revision decides whether it is taken,
// the gid which state the door gets.
Json doorsOf(std::int64_t floor, std::int64_t revision, const sim::FloorDoorCell& door, std::int64_t gid) {
  return Json{{"floorId", floor},
              {"revision", revision},
              {"doors", Json::array({Json{{"x", door.x}, {"y", door.y}, {"gid", gid}}})}};
}

using testsupport::closedDoorGid;
using testsupport::otherStateOf;

TEST(NetFloorDoors, ASnapshotsDoorsReachTheShownFloorsCopyInRevisionOrder) {
  std::vector<std::int64_t> interest;
  // A stub link that is always connected and drops intents. Floor requests are recorded through a
  // reference to interest, so that vector must be declared ahead of the sync to outlive it.
  auto sync = std::make_shared<NetWorldSync>(
      RemoteSimLink{.connected = [] { return true; },
                    .actorId = [] { return std::string(kOwnId); },
                    .sendIntent = [](const sim::SimIntent&) {},
                    .requestFloorInterest = [&](std::int64_t f, const std::string&) { interest.push_back(f); },
                    .gameplayReady = [] {}});
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  const std::int64_t floor = copy->hero()->floorId;
  const std::int64_t hx = copy->hero()->tileX();
  const std::int64_t hy = copy->hero()->tileY();
  sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(floor, hx, hy)});
  sync->bindWorld(copy);
  auto root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, netFloorCommittedTiles(), sync);
  // One step runs before the map is read. The assertions below end the test if the map, its floor
  // or its runtime is not in place, since later lines dereference them.
  root->update(1.0 / 60);
  GameMap* map = root->gameMap();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->boundFloorId(), floor);
  ClientFloorRuntime* rt = map->runtime();
  ASSERT_NE(rt, nullptr);
  const std::vector<sim::FloorDoorCell> doors = copy->world().doorsOnFloor(floor);
  ASSERT_FALSE(doors.empty()) << "the start floor has doors";
  const sim::FloorDoorCell door = doors.front();
  const std::int64_t other = otherStateOf(door.gid);
  ASSERT_NE(other, 0);
  // Looks the grid up anew on each call, so it reads the current cells after a snapshot too. The
  // row comes first: [y][x].
  const auto obstacleAt = [&] { return (*rt->grid("obstacles"))[door.y][door.x]; };
  const auto shownClosed = [&] { return obstacleAt() == 6101 || obstacleAt() == 6112; };
  ASSERT_EQ(shownClosed(), closedDoorGid(door.gid));
  // Start-up may already have asked for floors, so the later check compares with this count and
  // not with zero.
  const std::int64_t interestBefore = static_cast<std::int64_t>(interest.size());

  // The server's floor is far past this client's copy: the snapshot's whole
  // state is taken, without asking for the floor again.
  sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(floor, hx, hy), .scopeFloorIds = {floor}, .floorDynamics = {doorsOf(floor, 12, door, other)}});
  EXPECT_EQ(rt->dynamicRevision, 12);
  EXPECT_EQ(shownClosed(), closedDoorGid(other));
  EXPECT_EQ(copy->world().doorGidAt(floor, door.x, door.y), other);
  EXPECT_EQ(static_cast<std::int64_t>(interest.size()), interestBefore);

  // An older state leaves the copy as it is.
  sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(floor, hx, hy), .scopeFloorIds = {floor}, .floorDynamics = {doorsOf(floor, 11, door, door.gid)}});
  // 11 is below the 12 already held. That state named the door's first gid, not the current one,
  // so a real change was turned away and not a mere repeat.
  EXPECT_EQ(rt->dynamicRevision, 12);
  EXPECT_EQ(shownClosed(), closedDoorGid(other));

  // The next revision puts the door back.
  sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(floor, hx, hy), .scopeFloorIds = {floor}, .floorDynamics = {doorsOf(floor, 13, door, door.gid)}});
  EXPECT_EQ(rt->dynamicRevision, 13);
  EXPECT_EQ(shownClosed(), closedDoorGid(door.gid));
  // The map the other holders share never changed.
  const sim::CachedFloorMap* cached = copy->floorMap(floor);
  ASSERT_NE(cached, nullptr);
  // Compares the grids themselves, not their cells: with the door back in its first state the
  // cells may well match, which would say nothing about sharing. If both were one grid, a door
  // change here would alter the cached map too.
  EXPECT_NE(cached->layer("obstacles"), rt->grid("obstacles"));
}

}  // namespace
}  // namespace quill::client
