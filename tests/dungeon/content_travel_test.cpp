// The content pack's world driven through the facade as a client would: a
// party walks from the city's paid portal down a generated instance to its
// boss floor and back out, and a player sails to another land, walks it and
// its underground floor, and sails home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "instance_fixture.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/map/grid_path_search.h"
#include "sim/server/headless_world_sim_harness.h"

namespace quill::sim::testing {
namespace {

class ContentTravel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(loadCoopWorldContent(&bundle));
  }
  static void TearDownTestSuite() { content.reset(); }

  void SetUp() override {
    h = std::make_unique<HeadlessWorldSimHarness>(HeadlessDungeonState::fromContent(
        *content, WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather,
                                    .clock = &clock, .ports = &ports}));
  }

  HeadlessDungeonState& w() { return h->world(); }

  HeadlessActor& player(const std::string& id, std::int64_t floor, std::int64_t x, std::int64_t y, std::int64_t gold) {
    HeadlessActor& a = w().addActor(HeadlessActor(id, floor, x * 16.0, y * 16.0));
    a.gold = gold;
    w().syncActorOccupancy(id);
    return a;
  }

  // One step at a time, the path searched afresh before every step so that
  // a monster in the way is walked around; each step's time passes in ticks.
  void walkTo(const std::string& id, std::int64_t gx, std::int64_t gy) {
    const HeadlessActor& a = *w().actorState(id);
    for (int guard = 0; guard < 2000 && (a.tileX() != gx || a.tileY() != gy); ++guard) {
      const auto path = findPathResult(
          [&](std::int64_t x, std::int64_t y) {
            const std::int32_t door = w().doorGidAt(a.floorId, x, y);
            return door == 6101 || door == 6112 || w().canWalkTile(a.floorId, x, y, WalkQuery{.exceptActorId = id});
          },
          2, 3, nullptr, [&](std::int64_t x, std::int64_t y) { return w().inBoundsTile(a.floorId, x, y); }, 40000,
          a.tileX(), a.tileY(), gx, gy, {.limit = 100000});
      if (path.status != PathStatus::found || path.path.empty()) {
        (void)h->tick();  // blocked for now: let the world move
        continue;
      }
      const TileXY next = path.path.front();
      (void)h->submit(MoveStartIntent{id, a.floorId, a.tileX(), a.tileY(), next.x - a.tileX(), next.y - a.tileY(), 0,
                                      ++moveSeq});
      while (w().elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds) (void)h->tick();
    }
    ASSERT_EQ(a.tileX(), gx) << id;
    ASSERT_EQ(a.tileY(), gy) << id;
  }

  // A tile beside the target that the walker can stand on.
  TileXY besideOf(const std::string& id, std::int64_t floorId, std::int64_t x, std::int64_t y) {
    for (const auto& [dx, dy] : {std::pair{0, 1}, {1, 0}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) {
      if (w().canWalkTile(floorId, x + dx, y + dy, WalkQuery{.allowStairs = false, .exceptActorId = id})) {
        return {x + dx, y + dy};
      }
    }
    ADD_FAILURE() << "nothing free beside " << x << "," << y;
    return {x, y};
  }

  static std::unique_ptr<CoopWorldContent> content;
  SeededRandom random{11}, loot{12}, weather{13};
  ManualClock clock;
  PartyPorts ports;
  std::unique_ptr<HeadlessWorldSimHarness> h;
  std::int64_t moveSeq = 0;
};
std::unique_ptr<CoopWorldContent> ContentTravel::content;

TEST_F(ContentTravel, APartyWalksFromTheCityPortalDownToTheBossFloorAndBack) {
  ports.parties["lead"] = ports.parties["mate"] = {"lead", "mate"};
  HeadlessActor& lead = player("lead", 100, 100, 104, 600);
  HeadlessActor& mate = player("mate", 100, 101, 104, 0);

  walkTo("lead", 99, 97);
  auto events = h->submit(OpenInstanceIntent{"lead", "shallow_cave", 0, 100, 99, 97, 3, 0});
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->goldSpent, 500);
  EXPECT_EQ(lead.gold, 100);
  const std::vector<std::int64_t> floors = opened[0]->floorIds;
  ASSERT_EQ(floors.size(), 3u);
  const WorldInstanceShard& shard = **w().instanceShards.get(opened[0]->instanceId);
  const HeadlessGeneratedInstance& g = shard.generated;

  // The instance is populated as it opens: each floor from its own roster,
  // the boss last, beside the deepest floor's exit.
  const auto spawned = eventsOf<EntitySnapshotEvent>(events);
  ASSERT_GT(spawned.size(), 3u);
  const EntitySnapshotEvent& boss = *spawned.back();
  EXPECT_EQ(boss.spriteId, 1702);
  EXPECT_EQ(boss.floorId, floors.back());
  EXPECT_LE(tileChebyshev(static_cast<std::int64_t>(boss.worldX / 16), static_cast<std::int64_t>(boss.worldY / 16),
                          g.floors.back().data.downX, g.floors.back().data.downY),
            1);
  for (std::size_t i = 0; i + 1 < spawned.size(); ++i) {
    const auto& roster = g.floors[static_cast<std::size_t>(-1000 - spawned[i]->floorId)].creatureIds;
    EXPECT_NE(std::find(roster.begin(), roster.end(), spawned[i]->spriteId), roster.end()) << spawned[i]->spriteId;
  }
  // The fight is not what this test is about: the monsters stand and do no
  // harm, so the walk is the same on every run.
  for (const std::int64_t id : w().monsters.keys()) {
    HeadlessMonsterSnapshot& m = *w().monster(id);
    if (!isInstanceFloorId(m.floorId)) continue;
    m.aiType = MonsterAiType::idle;
    m.damage = 0;
  }

  // In by the pad; the party member joins for free from the same pad.
  ASSERT_EQ(eventsOf<TravelEvent>(h->submit(TravelIntent{"lead", floors[0], 0, 0})).size(), 1u);
  ASSERT_EQ(lead.floorId, floors[0]);
  walkTo("mate", 99, 97);
  const auto joined = eventsOf<InstanceOpenedEvent>(h->submit(OpenInstanceIntent{"mate", "shallow_cave", 0, 100, 99,
                                                                                  97, 3, 0}));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0]->instanceId, opened[0]->instanceId);
  EXPECT_EQ(joined[0]->goldSpent, 0);
  ASSERT_EQ(eventsOf<TravelEvent>(h->submit(TravelIntent{"mate", floors[0], 0, 0})).size(), 1u);
  ASSERT_EQ(mate.floorId, floors[0]);

  // Down every floor's stair, one after the other.
  for (std::size_t i = 0; i + 1 < floors.size(); ++i) {
    const GeneratedFloorData& f = g.floors[i].data;
    for (const char* id : {"lead", "mate"}) {
      walkTo(id, f.downX, f.downY);
      events = h->submit(TravelIntent{id, floors[i + 1], 0, 0});
      ASSERT_EQ(w().actorState(id)->floorId, floors[i + 1]) << id << " " << rejectionOf(events);
    }
  }

  // The exit stays shut while the boss lives.
  const GeneratedFloorData& deepest = g.floors.back().data;
  walkTo("lead", deepest.downX, deepest.downY);
  EXPECT_EQ(rejectionOf(h->submit(TravelIntent{"lead", 100, 0, 0})), "invalid_link");

  // The leader finishes the boss off; its death opens the exit.
  HeadlessMonsterSnapshot& bossRecord = *w().monster(boss.entityId);
  const TileXY beside = besideOf("lead", floors.back(), bossRecord.tileX(), bossRecord.tileY());
  walkTo("lead", beside.x, beside.y);
  bossRecord.hp = 1;
  events = h->submit(AttackEntityIntent{"lead", boss.entityId});
  ASSERT_EQ(eventsOf<EntityKilledEvent>(events).size(), 1u);
  const auto revealed = eventsOf<InstanceBossKilledEvent>(events);
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0]->instanceId, opened[0]->instanceId);

  // Out through the exit to the city pad: the first is done, the instance
  // stays while the second is inside and closes behind the last.
  walkTo("lead", deepest.downX, deepest.downY);
  const std::int64_t leadXp = lead.experience, mateXp = mate.experience;
  const std::size_t leadBag = lead.inventory.size(), mateBag = mate.inventory.size();
  events = h->submit(TravelIntent{"lead", 100, 0, 0});
  ASSERT_EQ(lead.floorId, 100) << rejectionOf(events);
  EXPECT_LE(tileChebyshev(lead.tileX(), lead.tileY(), 99, 97), 1);
  EXPECT_EQ(eventsOf<InstanceCompletedEvent>(events).size(), 1u);
  // The run pays both players as it completes: the class's 150 experience
  // and one item of its pool (a gem too, by chance), each in its bag.
  const auto rewards = eventsOf<DungeonRewardGrantedEvent>(events);
  ASSERT_EQ(rewards.size(), 2u);
  EXPECT_EQ(rewards[0]->actorId, "lead");
  EXPECT_EQ(rewards[1]->actorId, "mate");
  const std::vector<std::int64_t> gems{8504, 8505};
  for (const auto& reward : rewards) {
    const HeadlessActor& who = reward->actorId == "lead" ? lead : mate;
    EXPECT_EQ(reward->classId, "shallow_cave");
    EXPECT_EQ(reward->gainedExperience, 150);
    EXPECT_EQ(who.experience - (reward->actorId == "lead" ? leadXp : mateXp), 150);
    ASSERT_GE(reward->itemClassIds.size(), 1u);
    ASSERT_LE(reward->itemClassIds.size(), 2u);
    EXPECT_EQ(std::count(gems.begin(), gems.end(), reward->itemClassIds[0]), 0);
    if (reward->itemClassIds.size() == 2) {
      EXPECT_EQ(std::count(gems.begin(), gems.end(), reward->itemClassIds[1]), 1);
    }
    EXPECT_EQ(who.inventory.size() - (reward->actorId == "lead" ? leadBag : mateBag), reward->itemClassIds.size());
    for (const std::int64_t id : reward->itemClassIds) {
      EXPECT_TRUE(std::any_of(who.inventory.begin(), who.inventory.end(),
                              [&](const HeadlessInventoryEntry& e) { return e.itemClassId == id; }))
          << id;
    }
  }
  EXPECT_TRUE(eventsOf<InstanceClosedEvent>(events).empty());
  walkTo("mate", deepest.downX, deepest.downY);
  events = h->submit(TravelIntent{"mate", 100, 0, 0});
  ASSERT_EQ(mate.floorId, 100) << rejectionOf(events);
  EXPECT_TRUE(eventsOf<DungeonRewardGrantedEvent>(events).empty()) << "a run pays once";
  EXPECT_NE(mate.tileX() * 1000 + mate.tileY(), lead.tileX() * 1000 + lead.tileY());
  ASSERT_EQ(eventsOf<InstanceClosedEvent>(events).size(), 1u);
  EXPECT_TRUE(w().instanceShards.empty());
  for (const std::int64_t f : floors) {
    EXPECT_FALSE(w().authorityHasFloor(f));
    EXPECT_TRUE(w().monstersOnFloor(f).empty()) << f;
  }
}

TEST_F(ContentTravel, APlayerSailsToWasetWalksItsUndercroftAndSailsHome) {
  HeadlessActor& p = player("sailor", 100, 100, 104, 300);
  walkTo("sailor", 60, 112);
  auto events = h->submit(SailShipIntent{"sailor", "kemet"});
  const auto voyage = eventsOf<ShipVoyageEvent>(events);
  ASSERT_EQ(voyage.size(), 1u);
  EXPECT_EQ(voyage[0]->goldSpent, 150);
  EXPECT_EQ(p.gold, 150);
  ASSERT_EQ(p.floorId, 200);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), 82, 93), 1);
  EXPECT_EQ(eventsOf<TravelEvent>(events).size(), 1u);
  // Sailing to the land one stands in is refused, and costs nothing.
  const auto here = eventsOf<ShipVoyageRejectedEvent>(h->submit(SailShipIntent{"sailor", "kemet"}));
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here[0]->reason, "already_here");

  // Through the village and down the Undercroft stair, and back up.
  walkTo("sailor", 100, 101);
  walkTo("sailor", 116, 114);
  events = h->submit(TravelIntent{"sailor", -101, 0, 0});
  ASSERT_EQ(p.floorId, -101) << rejectionOf(events);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), 32, 56), 1);
  walkTo("sailor", 32, 56);
  events = h->submit(TravelIntent{"sailor", 200, 0, 0});
  ASSERT_EQ(p.floorId, 200) << rejectionOf(events);

  // Home again: the last 150 gold pays the fare; then there is none left.
  walkTo("sailor", 82, 93);
  events = h->submit(SailShipIntent{"sailor", "mainland"});
  ASSERT_EQ(eventsOf<ShipVoyageEvent>(events).size(), 1u);
  ASSERT_EQ(p.floorId, 100);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), 60, 112), 1);
  EXPECT_EQ(p.gold, 0);
  walkTo("sailor", 60, 112);
  const auto poor = eventsOf<ShipVoyageRejectedEvent>(h->submit(SailShipIntent{"sailor", "niflheim"}));
  ASSERT_EQ(poor.size(), 1u);
  EXPECT_EQ(poor[0]->reason, "not_enough_gold");
  EXPECT_EQ(p.floorId, 100);
}

}  // namespace
}  // namespace quill::sim::testing
