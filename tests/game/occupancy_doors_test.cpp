/*
 * Checks how door changes and actor movement turn into map state on the client. The first tests
 * call the door functions and a standalone overlay directly, on small tile layers built in place.
 * The bridge tests feed batches of sim events through applyEvents and read the result from the
 * bridge's collision index, its door overlay and the callbacks given at construction. Doors and
 * claims both belong to a floor, so several tests use two floors to show that a change on one
 * leaves the other alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/map/door_overlay.h"
#include "sim/map/floor_authority_map.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {
namespace {

TEST(DoorOverlayKeys, OnlyThreeIntegerPartsNameADoor) {
  EXPECT_EQ(doorOverlayKey(104, 12, 7), "104/12/7");
  EXPECT_EQ(parseDoorOverlayKey("104/12/7"), (sim::FloorTile{104, 12, 7}));
  // Minus signs must parse, because instance floors have negative ids such as -1001.
  EXPECT_EQ(parseDoorOverlayKey("-1001/0/-3"), (sim::FloorTile{-1001, 0, -3}));
  // These have too few parts, too many, a part that is no number, or a trailing space: the whole
  // text has to match, not just its beginning.
  for (const char* bad : {"104/12", "104/12/7/1", "104/x/7", "", "//", "104/12/7 "}) {
    EXPECT_EQ(parseDoorOverlayKey(bad), std::nullopt) << bad;
  }
}

TEST(WriteDoorGidToMap, OpensWithoutErasingMarkersAndClosesWithoutErasingWalls) {
  struct Case {
    std::int32_t obstacleBefore;
    std::int64_t gid;
    std::int32_t obstacleAfter;
    std::int32_t overlayAfter;
  };
  // Opening clears a cell only if a closed door is in it, so the markers -1 and -2 survive.
  // Closing overwrites 0, -3 or an open door, but not the wall 500. In the last row 42 lands in no
  // layer, yet the old doors in the overlay and the items layer are still cleared.
  const std::vector<Case> cases = {
      {kClosedDoorA, kOpenDoorA, 0, kOpenDoorA},
      {-1, kOpenDoorA, -1, kOpenDoorA},
      {-2, kOpenDoorB, -2, kOpenDoorB},
      {0, kClosedDoorA, kClosedDoorA, 0},
      {-3, kClosedDoorB, kClosedDoorB, 0},
      {kOpenDoorA, kClosedDoorA, kClosedDoorA, 0},
      {500, kClosedDoorA, 500, 0},  // a wall stays a wall
      {500, 42, 500, 0},
  };
  for (const Case& c : cases) {
    // Fresh layers for each case, so no result carries over into the next.
    sim::TileMatrix obstacles(3, sim::TileRow(3, 0));
    sim::TileMatrix overlay(3, sim::TileRow(3, 0));
    sim::TileMatrix items(3, sim::TileRow(3, 0));
    obstacles[1][1] = c.obstacleBefore;
    overlay[1][1] = kOpenDoorB;  // a stale door in the overlay always goes
    items[1][1] = kClosedDoorB;
    DoorLayers layers{&obstacles, &items, &overlay};
    writeDoorGidToMap(layers, 1, 1, c.gid);
    EXPECT_EQ(obstacles[1][1], c.obstacleAfter) << c.obstacleBefore << " " << c.gid;
    EXPECT_EQ(overlay[1][1], c.overlayAfter) << c.obstacleBefore << " " << c.gid;
    EXPECT_EQ(items[1][1], 0);
  }
  // Outside the obstacles layer nothing is written.
  sim::TileMatrix obstacles(1, sim::TileRow(1, 0));
  DoorLayers layers{&obstacles, nullptr, nullptr};
  writeDoorGidToMap(layers, 5, 5, kClosedDoorA);
  writeDoorGidToMap(layers, -1, 0, kClosedDoorA);
  EXPECT_EQ(obstacles[0][0], 0);
}

TEST(DoorOverlay, ADoorToggledOffFloorWinsWhenItsMapIsBoundAndGoesWithItsFloor) {
  DoorOverlay overlay;
  // Remembering the same door twice keeps one entry, and gid 12 is not stored, which leaves a size
  // of 1.
  overlay.remember(-1001, 1, 1, kOpenDoorA);
  overlay.remember(-1001, 1, 1, kOpenDoorA);
  overlay.remember(101, 0, 0, 12);  // no door
  EXPECT_EQ(overlay.size(), 1u);
  sim::TileMatrix obstacles(3, sim::TileRow(3, 0));
  // Both cells start as the opposite of what is expected, so an apply that did nothing would fail.
  // At 1,1 the remembered open door beats the world's closed one and leaves 0; at 2,2 nothing is
  // remembered, so the world's closed door replaces the open one.
  obstacles[1][1] = kClosedDoorA;
  obstacles[2][2] = kOpenDoorA;
  DoorLayers layers{&obstacles, nullptr, nullptr};
  // The world still holds both doors closed.
  const std::vector<sim::FloorDoorCell> world = {{kClosedDoorA, 1, 1}, {kClosedDoorA, 2, 2}};
  overlay.applyLiveDoorsToMap(-1001, layers, world);
  EXPECT_EQ(obstacles[1][1], 0);
  EXPECT_EQ(obstacles[2][2], kClosedDoorA);

  // The instance closes; a new one with the same floor ids gets the world's doors.
  overlay.forgetFloors({-1001, -1002});
  EXPECT_EQ(overlay.size(), 0u);
  // Closed again by hand, since the first apply left 0 here. An entry that outlived forgetFloors
  // would open it once more.
  obstacles[1][1] = kClosedDoorA;
  overlay.applyLiveDoorsToMap(-1001, layers, world);
  EXPECT_EQ(obstacles[1][1], kClosedDoorA);
}

TEST(DoorOverlay, StaysBoundedWhateverAPeerToggles) {
  DoorOverlay overlay;
  // Ten more distinct doors than fit. Door 0, the oldest, has to make room, while door 20 lies
  // beyond the ten displaced and must remain.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(DoorOverlay::kMaxEntries) + 10; ++i) {
    overlay.remember(101, i, 0, kOpenDoorA);
  }
  EXPECT_EQ(overlay.size(), DoorOverlay::kMaxEntries);
  EXPECT_EQ(overlay.gidAt(101, 0, 0), std::nullopt);
  EXPECT_EQ(overlay.gidAt(101, 20, 0), std::optional<std::int64_t>(kOpenDoorA));
}

// Records what the bridge last reported as blocked. Each sync replaces the floor and the tiles,
// while syncs counts the calls.
struct Blocked {
  std::int64_t floor = 0;
  std::unordered_set<sim::TileXY, sim::TileXYHash> tiles;
  int syncs = 0;
};

// The callback keeps a reference to blocked, so the Blocked must be declared before the bridge and
// outlive it. The floor is copied, so the bridge sees the same current floor throughout.
GameWorldSimBridge bridgeReporting(Blocked& blocked, std::int64_t floor = 101) {
  return GameWorldSimBridge(nullptr, {},
                            {.currentFloorId = [floor] { return floor; },
                             .floorChangeInFlight = nullptr,
                             .reconcileAuthoritativeDynamicTiles =
                                 [&blocked](std::int64_t f, const auto& tiles) {
                                   blocked.floor = f;
                                   blocked.tiles = tiles;
                                   ++blocked.syncs;
                                 },
                             .banner = nullptr,
                             .chatLine = nullptr,
                             .requestFloorChange = nullptr});
}

TEST(BridgeOccupancy, EventsClaimAndFreeTilesAndOnlyOthersBlockTheHero) {
  Blocked blocked;
  GameWorldSimBridge bridge = bridgeReporting(blocked);
  bridge.applyEvents({sim::MoveStartedEvent{.actorId = "p2", .floorId = 101, .toX = 4, .toY = 5},
                      sim::MoveStartedEvent{.actorId = "local", .floorId = 101, .toX = 6, .toY = 6},
                      sim::ActorJoinedEvent{.actorId = "", .floorId = 101, .toX = 1, .toY = 1},
                      sim::ActorJoinedEvent{.actorId = "p3", .floorId = 102, .toX = 1, .toY = 1},
                      sim::EntitySnapshotEvent{.entityId = 9, .floorId = 101, .worldX = 80, .worldY = 96, .hp = 5}});
  // Five events in one batch cause a single sync.
  EXPECT_EQ(blocked.syncs, 1);
  EXPECT_EQ(blocked.floor, 101);
  // The entity's world position is in pixels, 16 to a tile: 80, 96 becomes tile 5, 6. p3 is
  // missing because it stands on floor 102.
  EXPECT_EQ(blocked.tiles, (std::unordered_set<sim::TileXY, sim::TileXYHash>{{4, 5}, {5, 6}}));
  // The hero and the actor without an id get no claim at all; they are not merely left out of the
  // report.
  EXPECT_EQ(bridge.collisionIndex().claim("actor:local"), nullptr);
  EXPECT_EQ(bridge.collisionIndex().claim("actor:"), nullptr);

  // Zero life frees a player's tile just as a kill frees an entity's.
  bridge.applyEvents({sim::ActorDamagedEvent{.actorId = "p2", .hp = 0}, sim::EntityKilledEvent{.entityId = 9}});
  EXPECT_TRUE(blocked.tiles.empty());
  bridge.applyEvents({sim::ActorRevivedEvent{.actorId = "p2", .floorId = 101, .tileX = 2, .tileY = 2},
                      sim::ActorLeftEvent{.actorId = "p3"}});
  EXPECT_EQ(blocked.tiles, (std::unordered_set<sim::TileXY, sim::TileXYHash>{{2, 2}}));
  // p3 was on another floor and never showed in the blocked tiles, so its release can only be seen
  // in the index.
  EXPECT_EQ(bridge.collisionIndex().claim("actor:p3"), nullptr);
}

TEST(BridgeOccupancy, AClosedInstanceTakesItsClaimsAndDoorsWithIt) {
  Blocked blocked;
  GameWorldSimBridge bridge = bridgeReporting(blocked, -1001);
  bridge.applyEvents({sim::EntitySnapshotEvent{.entityId = 3, .floorId = -1001, .worldX = 16, .worldY = 16, .hp = 5},
                      sim::DoorToggledEvent{.floorId = -1001, .tileX = 3, .tileY = 3, .gid = kOpenDoorA},
                      sim::DoorToggledEvent{.floorId = 101, .tileX = 3, .tileY = 3, .gid = kOpenDoorA}});
  // The same tile on two floors counts as two doors. After the close only the one on floor 101 is
  // left.
  EXPECT_EQ(bridge.doorOverlay().size(), 2u);
  bridge.applyEvents({sim::InstanceClosedEvent{.instanceId = "crypt-1", .floorIds = {-1001}}});
  EXPECT_EQ(bridge.collisionIndex().size(), 0u);
  EXPECT_EQ(bridge.doorOverlay().size(), 1u);
  EXPECT_TRUE(blocked.tiles.empty());
}

TEST(BridgeOccupancy, ASnapshotWithNoFloorsRebuildsTheCurrentFloorsPlayers) {
  Blocked blocked;
  GameWorldSimBridge bridge = bridgeReporting(blocked);
  bridge.applyEvents({sim::ActorJoinedEvent{.actorId = "gone", .floorId = 101, .toX = 1, .toY = 1},
                      sim::ActorJoinedEvent{.actorId = "elsewhere", .floorId = 102, .toX = 1, .toY = 1}});
  // The snapshot replaces the players of the current floor, 101: "gone" is not in it and loses its
  // claim, while "elsewhere" on 102 keeps its own.
  bridge.indexSnapshotPlayerOccupancy(
      nlohmann::json::parse(R"([{"actorId": "here", "floorId": 101, "worldX": 32, "worldY": 32}])"), {});
  EXPECT_EQ(bridge.collisionIndex().keys(), (std::vector<std::string>{"actor:elsewhere", "actor:here"}));
  // A claim made from the snapshot has the same key as one made by an event, so later events can
  // free it.
  bridge.applyEvents({sim::ActorDamagedEvent{.actorId = "here", .hp = 0}});
  EXPECT_EQ(bridge.collisionIndex().claim("actor:here"), nullptr);
}

TEST(BridgeInlineTexts, AClosingWorldNamesTheTimeLeftOnlyForTheTimesItAnnounces) {
  EXPECT_EQ(worldDrainNoticeText(300), "This world is closing in 5 minutes. You will be moved to another world.");
  EXPECT_EQ(worldDrainNoticeText(60), "This world is closing in 1 minute.");
  EXPECT_EQ(worldDrainNoticeText(30), "This world is closing in 30 seconds.");
  // 120 seconds is not one of the announced times, so the text names no time rather than saying 2
  // minutes.
  EXPECT_EQ(worldDrainNoticeText(120), "This world is closing.");
  std::vector<std::pair<std::string, double>> banners;
  // Only the banner callback is set, so the notice must get through without a current floor or a
  // chat line.
  GameWorldSimBridge bridge(nullptr, {},
                            {.currentFloorId = nullptr,
                             .floorChangeInFlight = nullptr,
                             .reconcileAuthoritativeDynamicTiles = nullptr,
                             .banner = [&](const std::string& t, double s) { banners.emplace_back(t, s); },
                             .chatLine = nullptr,
                             .requestFloorChange = nullptr});
  bridge.applyEvents({sim::WorldDrainNoticeEvent{.remainingSeconds = 60}});
  // Stops the test here if no banner came, before banners[0] is read.
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].second, 8);
}

}  // namespace
}  // namespace quill::client
