/*
 * Checks the rules by which the client moves the hero ahead of the server and then accepts its
 * corrections. Held keys become a direction, steps get sequence numbers, and a refusal is
 * filtered, matched to a pending step and answered by a new route or a stop. An index of occupied
 * tiles feeds the local path search and is corrected by snapshots, whose reasons decide whether a
 * pose snaps. The last tests follow intents out to the local world or the host. No world is
 * loaded: every test builds its own small objects and passes plain values.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/client_runtime.h"
#include "components/game/map/client_dynamic_collision_index.h"
#include "components/game/map/client_movement.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {
namespace {

// The two axes are worked out separately, and arrows and letters count alike. Left with D cancels
// across while S remains, giving (0, 1). When both axes come to nothing the result is no direction
// at all, not a vector of zeros.
TEST(HeldWalk, ArrowsAndLettersCombineAndOppositeKeysCancel) {
  struct Case {
    HeldKeys keys;
    std::optional<WalkDirection> want;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{.arrowDown = true, .keyW = true}, std::nullopt},
      {{.arrowUp = true, .keyA = true}, WalkDirection{-1, -1}},
      {{.arrowRight = true, .keyS = true}, WalkDirection{1, 1}},
      {{.arrowLeft = true, .keyD = true, .keyS = true}, WalkDirection{0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(heldWalkVectorFromKeys(c.keys), c.want);
}

TEST(MoveRejectionFilter, IgnoresAnOlderStepsRejectionOnTheTileAlreadySnappedTo) {
  MoveRejectionFilter filter;
  // Hands out the numbers 1 to 5, so the rejections below refer to steps that were really issued.
  for (int i = 0; i < 5; ++i) (void)filter.issue();
  EXPECT_EQ(filter.lastIssued(), 5);
  // Applying the rejection of step 4 makes the filter remember that number and the tile (10, 10).
  // Step 3 is then ignored on the same tile, but the next check lets it through for (11, 10),
  // because that tile is a new correction.
  EXPECT_TRUE(filter.shouldApply(101, 4, 10, 10));
  EXPECT_FALSE(filter.shouldApply(101, 3, 10, 10));
  EXPECT_TRUE(filter.shouldApply(101, 3, 11, 10));
  // A rejection without a sequence number always applies.
  EXPECT_TRUE(filter.shouldApply(101, 0, 11, 10));
  // A step issued after the last applied rejection is new.
  EXPECT_EQ(filter.issue(), 6);
  EXPECT_TRUE(filter.shouldApply(101, 6, 11, 10));
}

TEST(ClickMoveRoute, RepathsTwentyFourTimesAndForgetsRefusedTilesAfterASecond) {
  ClickMoveRoute route(20, 30);
  EXPECT_EQ(route.options.diagonalCost, 3);
  EXPECT_TRUE(route.options.exactFirst);
  EXPECT_TRUE(route.options.nearbyFallback);
  // The budget belongs to the route: 24 blocked steps may each ask for a new path, and the 25th
  // ends the walk, so a hero who is shut in does not search for ever.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(route.onStepBlocked(), ClickMoveBlockedAction::repath);
  EXPECT_EQ(route.onStepBlocked(), ClickMoveBlockedAction::stop);

  route.rememberRejectedTile(5, 6);
  route.tick(0.9);
  EXPECT_TRUE(route.isRejectedTile(5, 6));
  // 0.9 and 0.1 make up the full second, and at that point the tile is already open to the search
  // again.
  route.tick(0.1);
  EXPECT_FALSE(route.isRejectedTile(5, 6));
  // Remembered again, the second counts from a full second.
  route.rememberRejectedTile(1, 1);
  route.tick(0.5);
  route.rememberRejectedTile(1, 1);
  // 1.1 seconds have passed since the tile was first remembered but 0.6 since the second time, so
  // it is still refused.
  route.tick(0.6);
  EXPECT_TRUE(route.isRejectedTile(1, 1));
}

TEST(ClientMovementRules, StepStartsAndRejectionDestinations) {
  for (auto reason : {"blocked", "desync", "not_adjacent"}) EXPECT_TRUE(isRepathableMoveRejectReason(reason));
  for (auto reason : {"step_cooldown", "stunned", ""}) EXPECT_FALSE(isRepathableMoveRejectReason(reason));
  // Two pending steps leave from (2, 1). The later one wins, so the rejected destination is (3, 2)
  // and not (3, 1). A tile that no step started from gives no destination.
  const std::vector<PendingStep> pending = {{1, 1, 2, 1}, {2, 1, 3, 1}, {2, 1, 3, 2}};
  EXPECT_EQ(rejectedStepDestination(pending, 2, 1), (sim::TileXY{3, 2}));
  EXPECT_EQ(rejectedStepDestination(pending, 9, 9), std::nullopt);
  // A straight step may be tried against a closed door, while a diagonal one may not. The last two
  // cases turn off one flag at a time, and either is enough to refuse.
  EXPECT_TRUE(GridStepStart::canAttemptClosedDoorStep(true, 0, -1, true));
  EXPECT_FALSE(GridStepStart::canAttemptClosedDoorStep(true, 1, 1, true));
  EXPECT_FALSE(GridStepStart::canAttemptClosedDoorStep(true, 1, 0, false));
  EXPECT_FALSE(GridStepStart::canAttemptClosedDoorStep(false, 1, 0, true));
}

// The table separates three kinds of reason. A cooldown is not applied, even when the hero is
// dead. A death is applied when the hit points are zero or less or the hero is already marked
// dead. The other reasons here are applied on the floor in view, and nothing is applied from
// another floor.
TEST(ClientMovementRules, WhichRefusalsTheLocalHeroTakes) {
  struct Case {
    const char* label;
    std::int64_t hp;
    std::int64_t eventFloor;
    bool dead;
    const char* reason;
    bool applies;
  };
  constexpr std::int64_t kViewed = 7;
  const std::vector<Case> cases{
      {"blocked here", 40, kViewed, false, "blocked", true},
      {"desync here", 40, kViewed, false, "desync", true},
      {"a level gate here", 40, kViewed, false, "level_required:12", true},
      {"an empty reason here", 40, kViewed, false, "", true},
      {"blocked on another floor", 40, 8, false, "blocked", false},
      {"dead on another floor, dead", 0, 8, true, "dead", false},
      {"too early", 40, kViewed, false, "step_cooldown", false},
      {"too early while dead", 0, kViewed, true, "step_cooldown", false},
      {"dead while alive", 40, kViewed, false, "dead", false},
      {"dead at one hit point", 1, kViewed, false, "dead", false},
      {"dead at no hit points", 0, kViewed, false, "dead", true},
      {"dead below no hit points", -5, kViewed, false, "dead", true},
      {"dead while dying with hit points", 40, kViewed, true, "dead", true},
      {"blocked while dead", 0, kViewed, true, "blocked", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shouldApplyLocalMoveRejected(c.hp, c.eventFloor, c.dead, kViewed, c.reason), c.applies) << c.label;
  }
}

TEST(ClientDynamicCollisionIndex, TheGoalIsNeverBlockedAndOwnClaimsAreIgnored) {
  ClientDynamicCollisionIndex index;
  index.reconcileMonster(true, 7, 101, 5, 5);
  index.reconcileActor("me", 101, 6, 6);
  EXPECT_FALSE(index.isTileBlocked(101, 5, 5, nullptr, {}, sim::TileXY{5, 5}));
  EXPECT_TRUE(index.isTileBlocked(101, 5, 5, nullptr, {}, sim::TileXY{9, 9}));
  EXPECT_FALSE(index.isTileBlocked(102, 5, 5));
  const std::string me = "me";
  EXPECT_FALSE(index.isTileBlocked(101, 6, 6, &me));
  EXPECT_FALSE(index.isTileBlocked(101, 6, 6, nullptr, {"me"}));
  EXPECT_TRUE(index.isTileBlocked(101, 6, 6));
  // Two tiles are claimed on the floor. Leaving out the hero's own claim leaves one, and so does
  // naming the monster's tile as the goal in the next check.
  EXPECT_EQ(index.occupiedTilesOnFloor(101, {"me"}).size(), 1u);
  EXPECT_EQ(index.occupiedTilesOnFloor(101, {}, sim::TileXY{5, 5}).size(), 1u);
  // A monster that dies gives up its tile.
  index.reconcileMonster(false, 7, 101, 5, 5);
  EXPECT_FALSE(index.isTileBlocked(101, 5, 5));
}

TEST(ClientDynamicCollisionIndex, PeersNamingEndlessActorsKeepOnlyTheNewestClaimsWithinItsBound) {
  ClientDynamicCollisionIndex index;
  const std::size_t extra = 10;
  // Spreads the actors over rows of 200, so no two share a tile and a dropped claim can be seen as
  // a freed tile. With 10 actors too many, p-0 to p-9 are pushed out and p-10 becomes the oldest.
  for (std::size_t i = 0; i < ClientDynamicCollisionIndex::kMaxClaims + extra; ++i) {
    index.reconcileActor("p-" + std::to_string(i), 100, static_cast<std::int64_t>(i % 200),
                         static_cast<std::int64_t>(i / 200));
  }
  EXPECT_EQ(index.size(), ClientDynamicCollisionIndex::kMaxClaims);
  EXPECT_EQ(index.claim("actor:p-0"), nullptr);
  EXPECT_EQ(index.claim("actor:p-" + std::to_string(extra - 1)), nullptr);
  ASSERT_NE(index.claim("actor:p-" + std::to_string(extra)), nullptr);
  EXPECT_EQ(index.keys().front(), "actor:p-" + std::to_string(extra));
  // The dropped body's tile is free to the local search, the newest still blocks.
  EXPECT_FALSE(index.isTileBlocked(100, 0, 0));
  const std::size_t last = ClientDynamicCollisionIndex::kMaxClaims + extra - 1;
  EXPECT_TRUE(index.isTileBlocked(100, static_cast<std::int64_t>(last % 200), static_cast<std::int64_t>(last / 200)));
  // Moving a known actor is no new claim and drops nothing.
  index.reconcileActor("p-" + std::to_string(last), 100, 0, 0);
  EXPECT_EQ(index.size(), ClientDynamicCollisionIndex::kMaxClaims);
  EXPECT_NE(index.claim("actor:p-" + std::to_string(extra)), nullptr);
  // A removal keeps order and size in step.
  index.removeKey("actor:p-" + std::to_string(extra));
  EXPECT_EQ(index.size(), ClientDynamicCollisionIndex::kMaxClaims - 1);
  EXPECT_EQ(index.keys().front(), "actor:p-" + std::to_string(extra + 1));
}

TEST(ClientDynamicCollisionIndex, KeepsOnlyLiveMonstersAndLeavesUnparsableKeys) {
  ClientDynamicCollisionIndex index;
  index.reconcileMonster(true, 1, 101, 1, 1);
  index.reconcileMonster(true, 2, 101, 2, 2);
  index.reconcileNpc(101, "smith", 3, 3);
  index.reconcileActor("a", 102, 3, 3);
  // The whole rest of the key must be a number, so trailing letters give no id, while a negative
  // number is accepted.
  EXPECT_EQ(ClientDynamicCollisionIndex::monsterIdOfKey("monster:12x"), std::nullopt);
  EXPECT_EQ(ClientDynamicCollisionIndex::monsterIdOfKey("monster:-3"), std::optional<std::int64_t>(-3));
  // Returns whether anything was removed: the first call drops monster 1, the second finds nothing
  // left to drop. Keys that name no monster, such as the smith and the actor, are kept without
  // asking the test.
  EXPECT_TRUE(index.retainLiveMonsters([](std::int64_t id) { return id == 2; }));
  EXPECT_FALSE(index.retainLiveMonsters([](std::int64_t id) { return id == 2; }));
  EXPECT_EQ(index.keys(), (std::vector<std::string>{"monster:2", "npc:smith", "actor:a"}));
  index.clearFloor(101);
  EXPECT_EQ(index.keys(), (std::vector<std::string>{"actor:a"}));
}

TEST(ClientDynamicCollisionIndex, ASnapshotClaimsItsLivePlayersAndDropsTheRestOnItsFloors) {
  ClientDynamicCollisionIndex index;
  index.reconcileActor("C", 100, 1, 1);
  index.reconcileActor("D", 101, 1, 1);
  index.reconcileActor("me", 100, 2, 2);
  // The list mixes good and malformed entries. A numeric actor id, hit points given as text and an
  // entry that is no object must be passed over without spoiling the valid player A.
  const auto players = nlohmann::json::parse(R"([
    {"actorId": "A", "floorId": 100, "worldX": 40, "worldY": 33, "hp": 10},
    {"actorId": "B", "floorId": 100, "worldX": 48, "worldY": 48, "hp": 0},
    {"actorId": "me", "floorId": 100, "worldX": 80, "worldY": 80},
    {"actorId": 5, "floorId": 100, "worldX": 1, "worldY": 1},
    {"actorId": "E", "floorId": 100, "worldX": 1, "worldY": 1, "hp": "lots"},
    "junk"
  ])");
  applyClientActorOccupancyFromSnapshotPlayers(index, players, {100}, {"me"});
  ASSERT_NE(index.claim("actor:A"), nullptr);
  // World positions are divided by the tile size of 16 and rounded down: 40 / 16 = 2.5 and 33 / 16
  // = 2.06, so both become 2.
  EXPECT_EQ(*index.claim("actor:A"), (TileClaim{100, 2, 2}));
  EXPECT_EQ(index.claim("actor:B"), nullptr);
  EXPECT_EQ(index.claim("actor:C"), nullptr);
  EXPECT_EQ(index.claim("actor:E"), nullptr);
  // Local actors are never kept by a snapshot; other floors are untouched.
  EXPECT_EQ(index.claim("actor:me"), nullptr);
  EXPECT_NE(index.claim("actor:D"), nullptr);
}

TEST(SnapshotReasons, DecideWhichPosesSnapToTheAuthority) {
  using R = std::optional<std::string>;
  // On one floor a teleport snaps a pose that is 3 tiles off but leaves one that is 1 tile off. A
  // difference of floor is not enough by itself either: a delta leaves the pose alone, while a
  // reconnect or a missing reason snaps it.
  EXPECT_TRUE(shouldSnapLocalActorToAuthoritativeTile(100, 13, 10, 100, 10, 10, R("teleport")));
  EXPECT_FALSE(shouldSnapLocalActorToAuthoritativeTile(100, 11, 10, 100, 10, 10, R("teleport")));
  EXPECT_FALSE(shouldSnapLocalActorToAuthoritativeTile(100, 13, 10, 100, 10, 10, R("ready")));
  EXPECT_FALSE(shouldSnapLocalActorToAuthoritativeTile(101, 10, 10, 100, 10, 10, R("delta")));
  EXPECT_TRUE(shouldSnapLocalActorToAuthoritativeTile(101, 10, 10, 100, 10, 10, R("reconnect")));
  EXPECT_TRUE(shouldSnapLocalActorToAuthoritativeTile(101, 10, 10, 100, 10, 10, std::nullopt));
  EXPECT_FALSE(snapshotReasonSnapsRemotePlayerProxy(R("login")));
  EXPECT_FALSE(snapshotReasonSnapsRemotePlayerProxy(R("online_roster")));
  EXPECT_TRUE(snapshotReasonSnapsRemotePlayerProxy(R("floor_interest_changed")));
  EXPECT_TRUE(snapshotReasonSnapsRemotePlayerProxy(R("recovery")));
  EXPECT_FALSE(snapshotReasonSnapsRemotePlayerProxy(R("delta")));
  EXPECT_EQ(authoritativeTileFromWorld(31.9, 16.0), (sim::TileXY{1, 1}));
}

TEST(ClientRuntime, RoutesIntentsToTheLocalWorldOrTheHostAndDropsThemWhileCutOff) {
  bool authority = true;
  bool canSubmit = true;
  std::vector<std::string> local, remote;
  // The hooks capture the flags by reference, so each change below takes effect on the very next
  // intent without building the runtime again.
  ClientRuntime runtime({.runsAuthority = [&] { return authority; },
                         .submitLocal = [&](const sim::SimIntent& i) { local.emplace_back(i.tag()); },
                         .submitRemote = [&](const sim::SimIntent& i) { remote.emplace_back(i.tag()); },
                         .reconcileLocal = nullptr,
                         .canSubmitIntent = [&] { return canSubmit; }});
  runtime.submitIntent(sim::HeartbeatIntent{"local"});
  authority = false;
  runtime.submitIntent(sim::PickupNearbyLootIntent{"local"});
  canSubmit = false;
  // Dropped, not queued: neither list grows, which is why each still holds a single tag below.
  runtime.submitIntent(sim::PickupNearbyLootIntent{"local"});
  EXPECT_EQ(local, (std::vector<std::string>{"heartbeat"}));
  EXPECT_EQ(remote, (std::vector<std::string>{"pickup_nearby_loot"}));
  EXPECT_FALSE(runtime.canSubmitIntent());
}

TEST(RemoteIntentTransport, SplitsNearbyPickupsAndKeepsHostOnlyIntentsHome) {
  std::vector<sim::SimIntent> sent;
  RemoteIntentTransport transport([&](const sim::SimIntent& i) { sent.push_back(i); },
                                  [] {
                                    return std::vector<sim::TileXY>{{1, 2}, {3, 4}, {5, 6}};
                                  });
  transport.submit(sim::PickupNearbyLootIntent{"p"});
  transport.submit(sim::HeartbeatIntent{"p"});
  transport.submit(sim::GrantExperienceIntent{});
  transport.submit(sim::ReadSignIntent{"p", 100, 1, 1});
  // Three loot tiles turn one nearby pickup into three single ones, in the order of the tiles. The
  // heartbeat and the experience grant are not sent, and the sign makes the fourth.
  ASSERT_EQ(sent.size(), 4u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sent[static_cast<std::size_t>(i)].is<sim::PickupLootIntent>());
  EXPECT_EQ(sent[1].as<sim::PickupLootIntent>()->tileX, 3);
  EXPECT_TRUE(sent[3].is<sim::ReadSignIntent>());

  std::vector<sim::SimIntent> plain;
  // Without a source of loot tiles there is nothing to split by, so the nearby pickup is sent on
  // as it came.
  RemoteIntentTransport noLoot([&](const sim::SimIntent& i) { plain.push_back(i); });
  noLoot.submit(sim::PickupNearbyLootIntent{"p"});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_TRUE(plain[0].is<sim::PickupNearbyLootIntent>());
}

}  // namespace
}  // namespace quill::client
