// What a player's client keeps of a world another machine holds (a co-op
// host's or a server's), fed the snapshots and batches that world sends:
// the instance the hero is in, the class and stones it was given, the
// floors kept around the hero, other players' sheets, players whose
// clients went quiet, and the stains of the fallen.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "components/game/bridge/solo_world.h"
#include "components/game/effects/blood_stains.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/world_population.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/party/party_hud_model.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/room_pose_road.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/world_root.h"
#include "net/net_session.h"
#include "sim/map/floor_features.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testsupport::dataFolder;

constexpr const char* kOwnId = "chr-ada";

struct LinkRecord {
  bool connected = true;
  bool coop = false;
  std::vector<Json> poses;
};

RemoteSimLink linkOver(LinkRecord& r) {
  return {.connected = [&r] { return r.connected; },
          .actorId = [] { return std::string(kOwnId); },
          .sendIntent = [](const sim::SimIntent&) {},
          .requestFloorInterest = [](std::int64_t, const std::string&) {},
          .gameplayReady = [] {},
          .publishPose = [&r](const Json& p) { r.poses.push_back(p); },
          .publishSpellFx = [](const Json&) {},
          .hidesSilentPlayers = [&r] { return r.coop; }};
}

Json actorAt(std::int64_t floor, std::int64_t x, std::int64_t y) {
  return Json{{"actorId", kOwnId}, {"floorId", floor}, {"tileX", x}, {"tileY", y},
              {"x", x * 16.0},     {"y", y * 16.0},    {"hp", 40},   {"maxHp", 50}};
}

struct Online {
  LinkRecord link;
  std::shared_ptr<NetWorldSync> sync;
  std::shared_ptr<SoloWorld> copy = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;
  std::int64_t floor = 0;
  sim::TileXY start;

  // `login`: what the world's first snapshot adds to the hero's pose.
  explicit Online(bool coop = false, const Json& instance = nullptr) {
    link.coop = coop;
    sync = std::make_shared<NetWorldSync>(linkOver(link));
    copy->enterStartFloor();
    floor = copy->hero()->floorId;
    start = {copy->hero()->tileX(), copy->hero()->tileY()};
    sync->applySnapshot(RemoteWorldSnapshot{.actor = actorAt(floor, start.x, start.y), .instance = instance});
    sync->bindWorld(copy);
    root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, nullptr, sync);
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) root->update(dt);
  }
  void snapshot(Json actor, Json instance = nullptr, std::vector<Json> players = {}) {
    sync->applySnapshot(RemoteWorldSnapshot{.actor = std::move(actor), .players = std::move(players),
                                            .instance = std::move(instance)});
  }
  [[nodiscard]] Json here() const { return actorAt(floor, start.x, start.y); }
  [[nodiscard]] const Creature* drawn(const std::string& name) const {
    for (const auto& c : root->population().creatures().creatures()) {
      if (c->kind() == CreatureKind::remotePlayer && c->name() == name) return c.get();
    }
    return nullptr;
  }
  [[nodiscard]] std::optional<sim::TileXY> openBeside(sim::TileXY at) const {
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      if (copy->world().canWalkTile(floor, at.x + dx, at.y + dy, {.exceptActorId = kLocalActorId})) {
        return sim::TileXY{at.x + dx, at.y + dy};
      }
    }
    return std::nullopt;
  }
  // Bram, a player of the world, beside the hero; his tile.
  sim::TileXY bramJoins() {
    const sim::TileXY at = *openBeside(start);
    sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", floor, at.x, at.y, std::nullopt})});
    frames(1);
    return at;
  }
  [[nodiscard]] Json bramPose(sim::TileXY at, std::int64_t level = 1) const {
    return Json{{"peerId", "chr-bram"}, {"floorId", floor}, {"x", at.x * 16.0}, {"y", at.y * 16.0},
                {"facingX", 1},         {"level", level}};
  }
};

Json caveInstance(std::int64_t cityFloor, sim::TileXY city) {
  return Json{{"instanceId", "inst_shallow_cave_42"},
              {"floorIds", {-1000, -1001}},
              {"classId", "shallow_cave"},
              {"seed", 42},
              {"cityFloorId", cityFloor},
              {"cityX", city.x},
              {"cityY", city.y},
              {"levelCount", 2},
              {"playersInside", 1},
              {"maxCapacity", 4}};
}

TEST(CoopWorldSync, TheInstanceASnapshotNamesOpensOnceAndOneItNoLongerNamesCloses) {
  Online s;
  EXPECT_FALSE(s.root->activeInstance().has_value());
  s.snapshot(s.here(), caveInstance(s.floor, s.start));
  ASSERT_TRUE(s.root->activeInstance().has_value());
  EXPECT_EQ(s.root->activeInstance()->instanceId, "inst_shallow_cave_42");
  EXPECT_EQ(s.root->activeInstance()->maxCapacity, 4);
  ASSERT_NE(s.root->instanceService().floorDefinition(-1000), nullptr);
  const sim::CachedFloorMap* built = s.copy->floorMap(-1000);
  ASSERT_NE(built, nullptr);

  // The same instance again builds nothing anew under the hero's feet.
  s.snapshot(s.here(), caveInstance(s.floor, s.start));
  EXPECT_EQ(s.copy->floorMap(-1000), built);

  // The world holds the hero in none: the instance is over here too.
  s.snapshot(s.here());
  EXPECT_FALSE(s.root->activeInstance().has_value());
  EXPECT_EQ(s.copy->floorMap(-1000), nullptr);
  EXPECT_EQ(s.copy->floor(-1001), nullptr);
  // Nothing open and none named: nothing to do.
  s.snapshot(s.here());
  EXPECT_FALSE(s.root->activeInstance().has_value());
}

TEST(CoopWorldSync, AnInstanceRecordTakesTheDefaultsForWhatItLeavesOut) {
  Online s;
  s.snapshot(s.here(), Json{{"instanceId", "inst_shallow_cave_7"}, {"classId", "shallow_cave"}, {"seed", 7}});
  ASSERT_TRUE(s.root->activeInstance().has_value());
  const sim::NetInstanceOpen& open = *s.root->activeInstance();
  EXPECT_EQ(open.cityFloorId, 100);
  EXPECT_EQ(open.cityX, 12);
  EXPECT_EQ(open.cityY, 14);
  EXPECT_EQ(open.levelCount, 3);
  EXPECT_EQ(open.maxCapacity, 5);
  EXPECT_EQ(open.playersInside, 0);
}

TEST(CoopWorldSync, TheLoginSnapshotsInstanceOpensOnceTheViewIsThere) {
  Online s(false, Json{{"instanceId", "inst_shallow_cave_42"},
                       {"floorIds", {-1000, -1001}},
                       {"classId", "shallow_cave"},
                       {"seed", 42},
                       {"levelCount", 2}});
  ASSERT_TRUE(s.root->activeInstance().has_value());
  EXPECT_EQ(s.root->activeInstance()->floorIds, (std::vector<std::int64_t>{-1000, -1001}));
  EXPECT_NE(s.copy->floorMap(-1001), nullptr);
}

TEST(CoopWorldSync, ASnapshotGivesTheHeroTheClassItLacksAndTheStonesItWoke) {
  Online s;
  const auto& stones = sim::TeleportStoneCatalog::all();
  ASSERT_GE(stones.size(), 2U);
  s.copy->world().actorState(kLocalActorId)->hunterClassId.reset();
  Json actor = s.here();
  actor["hunterClassId"] = "archer";
  actor["discoveredTeleportStoneIds"] = Json{stones[1].id, "no-such-stone", 7, stones[0].id, stones[1].id};
  s.snapshot(actor);
  EXPECT_EQ(s.copy->hero()->hunterClassId, std::optional<std::string>("archer"));
  EXPECT_EQ(s.copy->hero()->discoveredTeleportStoneIds, (std::vector<std::string>{stones[1].id, stones[0].id}));

  // A class the hero has stands; a list the world sends replaces the copy's.
  actor["hunterClassId"] = "fireMage";
  actor["discoveredTeleportStoneIds"] = Json::array({stones[0].id});
  s.snapshot(actor);
  EXPECT_EQ(s.copy->hero()->hunterClassId, std::optional<std::string>("archer"));
  EXPECT_EQ(s.copy->hero()->discoveredTeleportStoneIds, (std::vector<std::string>{stones[0].id}));
  // A snapshot that says nothing of them leaves them; a class no one knows is none.
  s.snapshot(s.here());
  EXPECT_EQ(s.copy->hero()->discoveredTeleportStoneIds, (std::vector<std::string>{stones[0].id}));
  s.copy->world().actorState(kLocalActorId)->hunterClassId.reset();
  actor["hunterClassId"] = "dragonTamer";
  s.snapshot(actor);
  EXPECT_FALSE(s.copy->hero()->hunterClassId.has_value());
}

TEST(CoopWorldSync, TheWindowKeepsTheHerosFloorAndItsStairNeighboursAndForgetsTheRest) {
  Online s;
  constexpr std::int64_t kCity = 100;
  const sim::HeadlessFloorEntry* city = s.copy->floor(kCity);
  ASSERT_NE(city, nullptr);
  const std::vector<std::int64_t> neighbours = s.root->stairNeighbourFloorIds(kCity);
  ASSERT_FALSE(neighbours.empty());
  constexpr std::int64_t kFar = 987'654;
  ASSERT_EQ(std::count(neighbours.begin(), neighbours.end(), kFar), 0);
  sim::HeadlessDungeonState& w = s.copy->world();
  s.sync->applyEvents({sim::EntitySnapshotEvent{.entityId = 71, .floorId = kFar, .worldX = 16, .worldY = 16, .hp = 5,
                                                .maxHp = 5},
                       sim::EntitySnapshotEvent{.entityId = 72, .floorId = neighbours.front(), .worldX = 16,
                                                .worldY = 16, .hp = 5, .maxHp = 5},
                       sim::EntitySnapshotEvent{.entityId = 73, .floorId = kCity, .worldX = 32, .worldY = 16,
                                                .hp = 5, .maxHp = 5},
                       sim::GroundLootSpawnedEvent{.lootKey = "far-pile", .floorId = kFar, .tileX = 1, .tileY = 1,
                                                   .itemClassId = 1},
                       sim::GroundLootSpawnedEvent{.lootKey = "next-pile", .floorId = neighbours.front(), .tileX = 1,
                                                   .tileY = 1, .itemClassId = 1}});
  ASSERT_NE(w.monster(71), nullptr);
  ASSERT_NE(w.groundLoot.byKey("far-pile"), nullptr);

  // The hero is taken to the city: its presentation sets the window. The
  // snapshot covers the city alone and lists the city's monster.
  s.sync->applySnapshot(RemoteWorldSnapshot{
      .actor = actorAt(kCity, city->x, city->y),
      .entities = {Json{{"entityId", 73}, {"floorId", kCity}, {"worldX", 32.0}, {"worldY", 16.0}, {"hp", 5},
                        {"maxHp", 5}}},
      .scopeFloorIds = {kCity}});
  for (int i = 0; i < 600 && s.sync->interestFloorIds().empty(); ++i) s.frames(1);
  ASSERT_FALSE(s.sync->interestFloorIds().empty());
  EXPECT_EQ(s.sync->interestFloorIds().front(), kCity);
  for (const std::int64_t f : neighbours) {
    EXPECT_EQ(std::count(s.sync->interestFloorIds().begin(), s.sync->interestFloorIds().end(), f), 1) << f;
  }
  EXPECT_EQ(w.monster(71), nullptr);
  EXPECT_EQ(w.groundLoot.byKey("far-pile"), nullptr);
  EXPECT_NE(w.monster(72), nullptr);
  EXPECT_NE(w.monster(73), nullptr);
  EXPECT_NE(w.groundLoot.byKey("next-pile"), nullptr);

  // Called again for another floor alone, the city's neighbours go too.
  s.sync->refreshFloorInterestWindow(kCity, {});
  EXPECT_EQ(s.sync->interestFloorIds(), (std::vector<std::int64_t>{kCity}));
  EXPECT_EQ(w.monster(72), nullptr);
  EXPECT_NE(w.monster(73), nullptr);
  EXPECT_EQ(w.groundLoot.byKey("next-pile"), nullptr);
}

TEST(CoopWorldSync, InACoopWorldAPlayerWhoseClientWentQuietIsHiddenUntilHeardFromAgain) {
  Online s(true);
  const sim::TileXY at = s.bramJoins();
  ASSERT_NE(s.drawn("Bram"), nullptr);
  s.frames(140);  // 2.33 s
  EXPECT_NE(s.drawn("Bram"), nullptr);
  s.frames(12);  // past 2.5 s
  EXPECT_EQ(s.drawn("Bram"), nullptr);
  // The world still holds him where he stood.
  ASSERT_NE(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->tileX(), at.x);

  // His next pose shows him again, and the count starts over.
  s.sync->applyPeerPose(s.bramPose(at));
  s.frames(1);
  EXPECT_NE(s.drawn("Bram"), nullptr);
  s.frames(160);
  EXPECT_EQ(s.drawn("Bram"), nullptr);
  // So does a step.
  const sim::TileXY to = *s.openBeside(at);
  s.sync->applyEvents({sim::MoveStartedEvent{"chr-bram", s.floor, at.x, at.y, to.x, to.y, to.x - at.x, to.y - at.y,
                                             64}});
  s.frames(1);
  EXPECT_NE(s.drawn("Bram"), nullptr);

  // While this client hears nothing of the world, nobody's silence counts.
  s.link.connected = false;
  s.frames(400);
  s.link.connected = true;
  s.frames(1);
  EXPECT_NE(s.drawn("Bram"), nullptr);
}

TEST(CoopWorldSync, OnAServerAPlayerStandingStillIsNeverHidden) {
  Online s(false);
  (void)s.bramJoins();
  s.frames(600);
  EXPECT_NE(s.drawn("Bram"), nullptr);
  EXPECT_FALSE(s.sync->silent("chr-bram"));
}

TEST(CoopWorldSync, InACoopWorldTheHeroStandingStillIsStillHeardFrom) {
  struct Case {
    bool coop;
    std::size_t posesIn3s;
  };
  for (const Case c : {Case{true, 3}, Case{false, 0}}) {
    Online s(c.coop);
    s.frames(30);
    ASSERT_FALSE(s.link.poses.empty()) << "the first pose of a connection goes out";
    s.link.poses.clear();
    s.frames(180);
    // Once a second while nothing changed, where quiet means gone; never elsewhere.
    EXPECT_NEAR(static_cast<double>(s.link.poses.size()), static_cast<double>(c.posesIn3s), 1.0) << c.coop;
  }
}

TEST(PeerPresence, AnUnchangedPoseIsOfferedAgainOnlyWithTheKeepAlive) {
  const PeerPose pose{.name = "Ada", .floorId = 100, .hp = 10, .maxHp = 10};
  for (const bool keepAlive : {false, true}) {
    PosePublisher publisher;
    ASSERT_TRUE(publisher.offer(pose, 0.01, keepAlive).has_value());
    EXPECT_FALSE(publisher.offer(pose, 0.5, keepAlive).has_value());
    EXPECT_EQ(publisher.offer(pose, 0.55, keepAlive).has_value(), keepAlive);
    EXPECT_FALSE(publisher.offer(pose, 0.5, keepAlive).has_value());
  }
}

TEST(CoopWorldSync, APeersSheetIsWhatTheWorldPublishedOfIt) {
  Online s;
  const sim::TileXY at = s.bramJoins();
  EXPECT_EQ(s.sync->sheetFor("chr-bram"), nullptr);

  // The level the world stamps on his poses makes his sheet, and the copy's
  // combat lookup answers with it.
  s.sync->applyPeerPose(s.bramPose(at, 12));
  ASSERT_NE(s.sync->sheetFor("chr-bram"), nullptr);
  EXPECT_EQ(*s.sync->sheetFor("chr-bram"), sim::CombatSheetSnapshot::fromLevel("chr-bram", 12));
  ASSERT_NE(s.copy->world().combatSheets.get("chr-bram"), nullptr);
  EXPECT_EQ(s.copy->world().combatSheets.get("chr-bram")->level, 12);
  s.sync->applyPeerPose(s.bramPose(at, 13));
  EXPECT_EQ(*s.sync->sheetFor("chr-bram"), sim::CombatSheetSnapshot::fromLevel("chr-bram", 13));
  // No level the curve reaches is no level.
  s.sync->applyPeerPose(s.bramPose(at, sim::ProgressCurves::kMaxLevel + 1));
  s.sync->applyPeerPose(s.bramPose(at, 0));
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->level, 13);

  // A whole sheet the world sends replaces it, and a later level keeps its figures.
  s.sync->applyEvents({sim::CombatStateEvent{.actorId = "chr-bram", .level = 14, .totalDamage = 40,
                                             .armorPenetration = 3, .walkSpeedPxPerSec = 80}});
  ASSERT_NE(s.sync->sheetFor("chr-bram"), nullptr);
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->totalDamage, 40);
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->armorPenetration, 3);
  EXPECT_EQ(s.copy->world().combatSheets.get("chr-bram")->totalDamage, 40);
  s.sync->applyPeerPose(s.bramPose(at, 15));
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->level, 15);
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->totalDamage, 40);
  // Before his first step he walks at his sheet's pace; then at his step's.
  EXPECT_EQ(s.sync->walkSpeedOf("chr-bram"), 80.0);
  const sim::TileXY to = *s.openBeside(at);
  s.sync->applyEvents({sim::MoveStartedEvent{"chr-bram", s.floor, at.x, at.y, to.x, to.y, to.x - at.x, to.y - at.y,
                                             64}});
  EXPECT_EQ(s.sync->walkSpeedOf("chr-bram"), 64.0);

  // The hero's own sheet and a stranger's are not peers'.
  s.sync->applyEvents({sim::CombatStateEvent{.actorId = kOwnId, .level = 30, .totalDamage = 90},
                       sim::CombatStateEvent{.actorId = "chr-nobody", .level = 30, .totalDamage = 90}});
  EXPECT_EQ(s.sync->sheetFor(kOwnId), nullptr);
  EXPECT_EQ(s.sync->sheetFor("chr-nobody"), nullptr);
  EXPECT_EQ(s.copy->world().combatSheets.get("chr-nobody"), nullptr);

  // A snapshot row's experience is the world's word on his level too.
  Json row{{"actorId", "chr-bram"}, {"floorId", s.floor}, {"tileX", to.x}, {"tileY", to.y},
           {"x", to.x * 16.0},      {"y", to.y * 16.0},    {"hp", 40},      {"maxHp", 50},
           {"experience", sim::characterExperienceForLevel(20)}};
  s.snapshot(s.here(), nullptr, {row});
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->level, 20);

  // The sheet goes with him.
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  EXPECT_EQ(s.sync->sheetFor("chr-bram"), nullptr);
  EXPECT_EQ(s.copy->world().combatSheets.get("chr-bram"), nullptr);
}

TEST(CoopWorldSync, AnotherPlayersSheetAndHealthAreWhatHisFigureShows) {
  Online s;
  const sim::TileXY at = s.bramJoins();
  EXPECT_FALSE(s.sync->pvpEnabledOf("chr-bram").has_value());
  // The world's sheet of Bram and his health as it stands, as it sends them
  // to a client that holds him.
  // Before any sheet, a party row could only read the experience the copy
  // never had of him.
  ASSERT_TRUE(partyMemberStatsIn(s.copy->world(), "chr-bram", false).has_value());
  EXPECT_EQ(partyMemberStatsIn(s.copy->world(), "chr-bram", false)->level, 1);
  s.sync->applyEvents({sim::CombatStateEvent{.actorId = "chr-bram", .level = 9, .totalDamage = 31, .mana = 12,
                                             .maxMana = 70, .pvpEnabled = false},
                       sim::ActorHealedEvent{.actorId = "chr-bram", .hp = 88, .maxHp = 140, .mana = 12, .maxMana = 70}});
  s.frames(2);
  const Creature* drawn = s.drawn("Bram");
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->hp(), 88);
  EXPECT_EQ(drawn->maxHp(), 140);
  const sim::HeadlessActor* held = s.copy->world().actorState("chr-bram");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->mana, 12);
  EXPECT_EQ(held->maxMana, 70);
  ASSERT_NE(s.sync->sheetFor("chr-bram"), nullptr);
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->level, 9);
  EXPECT_EQ(s.sync->pvpEnabledOf("chr-bram"), std::optional<bool>(false));
  // His party row reads the same.
  const auto row = partyMemberStatsIn(s.copy->world(), "chr-bram", false);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->level, 9);
  EXPECT_EQ(row->hitPoints, 88);
  EXPECT_EQ(row->maxHitPoints, 140);
  // He turns to fighting players again: the switch says so before his next sheet.
  s.sync->applyEvents({sim::PvpEnabledAckEvent{.actorId = "chr-bram", .pvpEnabled = true}});
  EXPECT_EQ(s.sync->pvpEnabledOf("chr-bram"), std::optional<bool>(true));
  // The hero's own switch and a stranger's are no peer's.
  s.sync->applyEvents({sim::PvpEnabledAckEvent{.actorId = kOwnId, .pvpEnabled = false},
                       sim::PvpEnabledAckEvent{.actorId = "chr-nobody", .pvpEnabled = false}});
  EXPECT_FALSE(s.sync->pvpEnabledOf(kOwnId).has_value());
  EXPECT_FALSE(s.sync->pvpEnabledOf("chr-nobody").has_value());

  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  EXPECT_FALSE(s.sync->pvpEnabledOf("chr-bram").has_value());
  EXPECT_EQ(s.sync->sheetFor("chr-bram"), nullptr);
  // He comes back into view: the world leaves his sheet out, as this client
  // kept it, and it is his again.
  EXPECT_EQ(s.sync->keptSheetCount(), 1u);
  s.sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, at.x, at.y, std::nullopt})});
  ASSERT_NE(s.sync->sheetFor("chr-bram"), nullptr);
  EXPECT_EQ(s.sync->sheetFor("chr-bram")->level, 9);
  EXPECT_EQ(s.sync->pvpEnabledOf("chr-bram"), std::optional<bool>(true)) << "as his last switch said";
  // A snapshot row's mana is the world's too; a world snapshot starts the
  // kept sheets over, as the server does (it sends the sheets of the
  // players it lists again in the batch after).
  Json listed{{"actorId", "chr-bram"}, {"floorId", s.floor}, {"tileX", at.x}, {"tileY", at.y},
              {"x", at.x * 16.0},      {"y", at.y * 16.0},    {"hp", 90},     {"maxHp", 140},
              {"mana", 30},            {"maxMana", 75}};
  s.snapshot(s.here(), nullptr, {listed});
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->mana, 30);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->maxMana, 75);
  EXPECT_EQ(s.sync->keptSheetCount(), 0u);
}

TEST(CoopWorldSync, AFallenMonsterLeavesOneStainWhereItLay) {
  Online s;
  const BloodStainLayer& stains = s.root->population().bloodStains();
  const std::size_t before = stains.stains().size();
  const sim::TileXY at = *s.openBeside(s.start);
  s.sync->applyEvents({sim::EntitySnapshotEvent{.entityId = 41, .floorId = s.floor, .worldX = at.x * 16.0,
                                                .worldY = at.y * 16.0, .hp = 20, .maxHp = 20}});
  s.frames(2);
  ASSERT_NE(s.root->population().creatures().find(41), nullptr);
  EXPECT_EQ(stains.stains().size(), before);
  s.sync->applyEvents({sim::EntityKilledEvent{.entityId = 41}});
  s.frames(3);
  ASSERT_EQ(stains.stains().size(), before + 1);
  EXPECT_EQ(stains.stains().back().floorId, s.floor);
  EXPECT_EQ(stains.stains().back().position.x, at.x * 16.0);
  s.frames(60);
  s.sync->applyEvents({sim::EntityDespawnedEvent{.entityId = 41}});
  s.frames(60);
  EXPECT_EQ(stains.stains().size(), before + 1) << "one stain, however long it lies and when it goes";

  // One the world lists dead, and then no longer at all, leaves one too.
  s.sync->applyEvents({sim::EntitySnapshotEvent{.entityId = 42, .floorId = s.floor, .worldX = at.x * 16.0,
                                                .worldY = at.y * 16.0, .hp = 20, .maxHp = 20}});
  s.frames(2);
  ASSERT_NE(s.root->population().creatures().find(42), nullptr);
  s.sync->applyEvents({sim::EntitySnapshotEvent{.entityId = 42, .floorId = s.floor, .worldX = at.x * 16.0,
                                                .worldY = at.y * 16.0, .hp = 0, .maxHp = 20, .alive = false}});
  s.frames(2);
  s.sync->applyEvents({sim::EntityDespawnedEvent{.entityId = 42}});
  s.frames(2);
  EXPECT_EQ(stains.stains().size(), before + 2);
}

// The room's pose of its host, on a guest: a player the world holds goes the
// world's road; one it does not hold is shown from the room through the
// program's peer session, falls there as a corpse under those standing on
// its row, and goes with the room.
TEST(CoopWorldSync, TheRoomsPoseOfAPlayerTheWorldDoesNotHoldShowsHimFromTheRoomAlone) {
  Online s(true);
  // Loaded as the game loads it: the presence takes the program's session then.
  s.root->onGameResize(engine::Vector2(1280, 720));
  (void)s.root->load();
  s.root->mount();
  NetSession& session = netSession();
  const sim::TileXY bram = s.bramJoins();
  s.frames(1);
  // Bram is the world's: the room's word of him reaches the world's copy.
  s.frames(160);
  ASSERT_EQ(s.drawn("Bram"), nullptr) << "quiet past 2.5 s";
  takeRoomPose(*s.sync, session, s.bramPose(bram));
  s.frames(1);
  EXPECT_NE(s.drawn("Bram"), nullptr) << "heard from again through the world's road";
  ASSERT_NE(session.peer("chr-bram"), nullptr);
  EXPECT_EQ(session.peer("chr-bram")->role, "host");
  const NetPresenceLayer* presence = s.root->presence();
  ASSERT_NE(presence, nullptr);
  ASSERT_NE(presence->proxyForPeer("chr-bram"), nullptr);
  EXPECT_FALSE(presence->proxyForPeer("chr-bram")->hasPose) << "the world draws him, not the room";

  // Cara the world does not hold: the room alone shows her, once.
  const sim::TileXY cara = *s.openBeside(bram);
  const auto caraPose = [&](std::int64_t floor, std::int64_t hp) {
    return Json{{"peerId", "chr-cara"}, {"name", "Cara"}, {"floorId", floor}, {"x", cara.x * 16.0},
                {"y", cara.y * 16.0},   {"hp", hp},       {"maxHp", 80}};
  };
  takeRoomPose(*s.sync, session, caraPose(s.floor, 60));
  s.frames(1);
  const Creature* shown = s.drawn("Cara");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->alive());
  EXPECT_EQ(shown->hp(), 60);
  EXPECT_EQ(s.copy->world().actorState("chr-cara"), nullptr) << "the world's copy is not touched";

  // She falls: a corpse drawn first of its row, under whoever stands there.
  takeRoomPose(*s.sync, session, caraPose(s.floor, 0));
  s.frames(1);
  shown = s.drawn("Cara");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->alive());
  CreatureManager& creatures = s.root->population().creatures();
  const CreatureSprite corpse(creatures.handle(shown->netId()), CreatureLook{});
  const std::int32_t row = ActorStage::rowOfFeet(shown->feetY());
  EXPECT_EQ(ActorStage::rowOfFeet(corpse.stageY()), row);
  EXPECT_LT(corpse.stageY(), shown->feetY());
  EXPECT_LT(corpse.stageY(), row * 16.0 + 1.0);
  // Raised, she stands on her feet again.
  takeRoomPose(*s.sync, session, caraPose(s.floor, 25));
  s.frames(1);
  ASSERT_NE(s.drawn("Cara"), nullptr);
  EXPECT_TRUE(s.drawn("Cara")->alive());
  EXPECT_DOUBLE_EQ(corpse.stageY(), s.drawn("Cara")->feetY());
  // Fallen on the arena's floor she leaves no body at all.
  takeRoomPose(*s.sync, session, caraPose(sim::ArenaConstants::kArenaFloorId, 0));
  s.frames(1);
  EXPECT_EQ(s.drawn("Cara"), nullptr);
  EXPECT_TRUE(presence->proxyForPeer("chr-cara")->corpseElsewhere);

  // Back in town; the room ends: both leave the session, and Cara the view.
  takeRoomPose(*s.sync, session, caraPose(s.floor, 60));
  s.frames(1);
  ASSERT_NE(s.drawn("Cara"), nullptr);
  endRoomPoses(session);
  s.frames(1);
  EXPECT_EQ(s.drawn("Cara"), nullptr);
  EXPECT_TRUE(session.peers().empty());
  EXPECT_TRUE(presence->proxies().empty());
  EXPECT_NE(s.copy->world().actorState("chr-bram"), nullptr) << "the world still holds its own";
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
