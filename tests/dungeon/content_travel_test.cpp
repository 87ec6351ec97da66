// The content pack's world driven through the facade as a client would: a
// party walks from the city's paid portal down a generated instance to its
// boss floor and back out, and a player sails to another land, walks it and
// its underground floor, and sails home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "imports/catalog_bootstrap.h"
#include "imports/creature_balance.h"
#include "imports/item_balance.h"
#include "instance_fixture.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/items/altar_records.h"
#include "sim/map/floor_ids.h"
#include "sim/map/grid_path_search.h"
#include "sim/map/residence.h"
#include "sim/protocol/messages_altars.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/world/hidden_pockets.h"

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
        *content,
        WorldBuildOptions{
            .random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock, .ports = &ports}));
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
      (void)h->submit(
          MoveStartIntent{id, a.floorId, a.tileX(), a.tileY(), next.x - a.tileX(), next.y - a.tileY(), 0, ++moveSeq});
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
  const auto joined =
      eventsOf<InstanceOpenedEvent>(h->submit(OpenInstanceIntent{"mate", "shallow_cave", 0, 100, 99, 97, 3, 0}));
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
      EXPECT_TRUE(std::any_of(who.inventory.begin(), who.inventory.end(), [&](const HeadlessInventoryEntry& e) {
        return e.itemClassId == id;
      })) << id;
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

TEST_F(ContentTravel, AHeroOffersTheScarabKeyHuntsInTheNookAndLeavesByItsExit) {
  HeadlessActor& hero = player("hero", -101, 32, 52, 0);
  w().grantItemToActor("hero", 10401, 1);
  const HiddenPocket* nook = w().hiddenPocketById(-101, "scarab_nook");
  ASSERT_NE(nook, nullptr);
  const HiddenPocket pocket = *nook;

  // The nook's monsters are born inside it and are worth half again.
  (void)h->tick();
  std::optional<std::int64_t> prey;
  for (const std::int64_t id : w().monsters.keys()) {
    HeadlessMonsterSnapshot& m = *w().monster(id);
    if (m.floorId != -101 || !pocket.contains(m.tileX(), m.tileY())) continue;
    const CreatureBalanceEntry* balance = CreatureBalanceData::entryFor(m.creatureId);
    ASSERT_NE(balance, nullptr);
    const HeadlessMonsterSnapshot plain = HeadlessDungeonState::monsterFromBalance(m.creatureId, -101, 30, 30);
    EXPECT_EQ(m.experienceReward, plain.experienceReward * 150 / 100) << m.creatureId;
    m.aiType = MonsterAiType::idle;
    m.damage = 0;
    if (!prey) prey = id;
  }
  ASSERT_TRUE(prey.has_value()) << "no monster inside the nook";

  // Beside the altar, the key offered from the bag: into the nook.
  walkTo("hero", 20, 49);
  const auto key = std::find_if(hero.inventory.begin(), hero.inventory.end(),
                                [](const HeadlessInventoryEntry& e) { return e.itemClassId == 10401; });
  ASSERT_NE(key, hero.inventory.end());
  auto events = h->submit(OfferAltairIntent{"hero", 20, 48, {static_cast<std::int64_t>(key - hero.inventory.begin())}});
  const auto offered = eventsOf<OfferAltairResultEvent>(events);
  ASSERT_EQ(offered.size(), 1u);
  ASSERT_TRUE(offered[0]->success) << offered[0]->reason.value_or("");
  const auto entered = eventsOf<HiddenPocketEvent>(events);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0]->phase, HiddenPocketPhase::entered);
  EXPECT_EQ(entered[0]->pocketName, "Scarab Nook");
  EXPECT_EQ(entered[0]->xpBonusPct, 50);
  EXPECT_EQ(hero.floorId, -101);
  EXPECT_TRUE(pocket.contains(hero.tileX(), hero.tileY()));
  EXPECT_TRUE(std::none_of(hero.inventory.begin(), hero.inventory.end(), [](const HeadlessInventoryEntry& e) {
    return e.itemClassId == 10401;
  })) << "the altar keeps the key";
  // Without a key the altar refuses and nothing moves.
  const auto again = eventsOf<OfferAltairResultEvent>(h->submit(OfferAltairIntent{"hero", 20, 48, {0}}));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(again[0]->success);

  // The kill pays the bonus.
  HeadlessMonsterSnapshot& target = *w().monster(*prey);
  const std::int64_t worth = target.experienceReward;
  const TileXY beside = besideOf("hero", -101, target.tileX(), target.tileY());
  walkTo("hero", beside.x, beside.y);
  ASSERT_TRUE(w().hiddenPocketVisits.get("hero") != nullptr) << "the visit runs while the hero hunts";
  const std::int64_t before = hero.experience;
  w().monster(*prey)->hp = 1;
  events = h->submit(AttackEntityIntent{"hero", *prey});
  const auto killed = eventsOf<EntityKilledEvent>(events);
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]->baseExperience, worth);
  EXPECT_EQ(hero.experience - before, worth);

  // Out by the exit tile, back beside the altar: the step onto it ends the visit.
  walkTo("hero", pocket.exitX - 1, pocket.exitY);
  std::vector<HiddenPocketEvent> left;
  for (const auto& e : eventsOf<HiddenPocketEvent>(
           h->submit(MoveStartIntent{"hero", -101, hero.tileX(), hero.tileY(), 1, 0, 0, ++moveSeq}))) {
    left.push_back(*e);
  }
  for (int i = 0; i < 40 && left.empty(); ++i) {
    for (const auto& e : eventsOf<HiddenPocketEvent>(h->tick())) left.push_back(*e);
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].phase, HiddenPocketPhase::left);
  EXPECT_EQ(hero.floorId, -101);
  EXPECT_LE(tileChebyshev(hero.tileX(), hero.tileY(), pocket.returnX, pocket.returnY), 1);
  EXPECT_FALSE(pocket.contains(hero.tileX(), hero.tileY()));
  EXPECT_EQ(w().hiddenPocketVisits.get("hero"), nullptr);
}

// A newcomer of each residency walks, step by step through the world, from
// where it wakes to a training doll and out to the first hunting ground (the
// easiest of its floor, the nearest of equals), and the way is no long way
// round: a wall or a quarter across it shows as far more steps than the
// straight line.
TEST_F(ContentTravel, ANewcomerOfEachResidencyWalksToADollAndOutToTheFirstHuntingGround) {
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  FolderAssetBundle bundle(root != nullptr ? root : ".");
  const nlohmann::json grounds = nlohmann::json::parse(bundle.readText("assets/import/hunting_grounds.json"));
  // The monsters stand and do no harm: the walk is what is tested, and it is
  // the same on every run.
  const auto calm = [&] {
    for (const std::int64_t id : w().monsters.keys()) {
      HeadlessMonsterSnapshot& m = *w().monster(id);
      m.aiType = MonsterAiType::idle;
      m.damage = 0;
    }
  };
  for (const char* landId : {"mainland", "kemet", "niflheim"}) {
    SCOPED_TRACE(landId);
    const Land* land = Lands::byId(landId);
    ASSERT_NE(land, nullptr);
    const RespawnDestination home = RespawnDestinationAuthority::landHome(*land);
    const std::string id = std::string("newcomer_") + landId;
    const HeadlessActor& a = player(id, home.floorId, home.x, home.y, 0);
    // A floor's creatures come in over its first moments with a player on it.
    const auto dollHere = [&] {
      for (const std::int64_t m : w().monsters.keys()) {
        const HeadlessMonsterSnapshot& s = *w().monster(m);
        if (s.floorId == home.floorId && s.alive && CreatureBalanceData::isTrainingDummy(s.creatureId)) return true;
      }
      return false;
    };
    for (int i = 0; i < 200 && !dollHere(); ++i) (void)h->tick();
    calm();
    const auto walkCounted = [&](std::int64_t x, std::int64_t y) {
      const std::int64_t before = moveSeq;
      walkTo(id, x, y);
      return moveSeq - before;
    };
    const auto roundabout = [](std::int64_t steps, std::int64_t straight) { return steps > straight * 3 / 2 + 6; };

    const HeadlessMonsterSnapshot* doll = nullptr;
    for (const std::int64_t m : w().monsters.keys()) {
      const HeadlessMonsterSnapshot& s = *w().monster(m);
      if (s.floorId != home.floorId || !s.alive || !CreatureBalanceData::isTrainingDummy(s.creatureId)) continue;
      if (doll == nullptr || tileChebyshev(s.tileX(), s.tileY(), home.x, home.y) <
                                 tileChebyshev(doll->tileX(), doll->tileY(), home.x, home.y)) {
        doll = &s;
      }
    }
    ASSERT_NE(doll, nullptr) << "no training doll on floor " << home.floorId;
    const TileXY byDoll = besideOf(id, home.floorId, doll->tileX(), doll->tileY());
    const std::int64_t toDoll = walkCounted(byDoll.x, byDoll.y);
    EXPECT_FALSE(roundabout(toDoll, tileChebyshev(home.x, home.y, byDoll.x, byDoll.y))) << toDoll << " steps to the doll";

    const nlohmann::json* first = nullptr;
    for (const nlohmann::json& g : grounds.at("huntingGrounds")) {
      if (g.at("floor").get<std::int64_t>() != home.floorId) continue;
      const auto far = [&](const nlohmann::json& e) {
        return tileChebyshev(e.at("x").get<std::int64_t>(), e.at("y").get<std::int64_t>(), home.x, home.y);
      };
      const auto level = [](const nlohmann::json& e) { return e.at("level").get<std::int64_t>(); };
      if (first == nullptr || level(g) < level(*first) || (level(g) == level(*first) && far(g) < far(*first))) {
        first = &g;
      }
    }
    ASSERT_NE(first, nullptr) << "floor " << home.floorId << " has no hunting ground";
    const std::int64_t gx = first->at("x").get<std::int64_t>();
    const std::int64_t gy = first->at("y").get<std::int64_t>();
    const TileXY ground = w().canWalkTile(home.floorId, gx, gy, WalkQuery{.allowStairs = false, .exceptActorId = id})
                              ? TileXY{gx, gy}
                              : besideOf(id, home.floorId, gx, gy);
    const std::int64_t out = walkCounted(ground.x, ground.y);
    EXPECT_FALSE(roundabout(out, tileChebyshev(byDoll.x, byDoll.y, ground.x, ground.y)))
        << out << " steps from the doll to " << first->at("name").get<std::string>();
    EXPECT_EQ(a.floorId, home.floorId);
  }
}

// Every pocket of the pack can be entered by its altar, left by its exit and
// not reached on foot: the wall around it is what makes it hidden.
TEST_F(ContentTravel, EveryPocketHasItsAltarAndIsWalledOffFromItsFloor) {
  int pockets = 0;
  for (const std::int64_t floorId : w().hiddenPocketsByFloor.keys()) {
    const HeadlessFloorEntry* floor = nullptr;
    for (const HeadlessFloorEntry& f : content->floors) {
      if (f.id == floorId) floor = &f;
    }
    ASSERT_NE(floor, nullptr) << floorId;
    const auto walk = [&](std::int64_t x, std::int64_t y) {
      return w().canWalkTile(floorId, x, y, WalkQuery{.allowStairs = false});
    };
    const auto reaches = [&](std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY) {
      return findPathResult(walk, 2, 3, nullptr,
                            [&](std::int64_t x, std::int64_t y) { return w().inBoundsTile(floorId, x, y); }, 40000,
                            fromX, fromY, toX, toY, {.limit = 100000})
                 .status == PathStatus::found;
    };
    for (const HiddenPocket& p : *w().hiddenPocketsByFloor.get(floorId)) {
      ++pockets;
      SCOPED_TRACE(p.id);
      const std::vector<OfferAltair>* altars = w().offerAltairsByFloor.get(floorId);
      ASSERT_NE(altars, nullptr);
      const auto altar = std::find_if(altars->begin(), altars->end(),
                                      [&](const OfferAltair& a) { return a.pocketId == p.id && a.toFloor == floorId; });
      ASSERT_NE(altar, altars->end()) << "no altar opens it";
      const std::int32_t gid = w().authority.offerAltairGidAt(floorId, altar->x, altar->y);
      EXPECT_TRUE(gid == 6114 || gid == 13063) << gid;
      for (const std::int64_t item : altar->itemIds) EXPECT_NE(ItemBalanceData::entryFor(item), nullptr) << item;
      EXPECT_TRUE(p.contains(altar->toX, altar->toY));
      EXPECT_TRUE(walk(altar->toX, altar->toY));
      EXPECT_TRUE(reaches(altar->toX, altar->toY, p.exitX, p.exitY)) << "the exit cannot be walked to";
      EXPECT_EQ(p.returnFloorId, floorId);
      EXPECT_FALSE(p.contains(p.returnX, p.returnY));
      EXPECT_TRUE(walk(p.returnX, p.returnY));
      EXPECT_LE(tileChebyshev(p.returnX, p.returnY, altar->x, altar->y), 3) << "sent back far from its altar";
      EXPECT_TRUE(reaches(floor->x, floor->y, p.returnX, p.returnY));
      EXPECT_FALSE(reaches(floor->x, floor->y, altar->toX, altar->toY)) << "the pocket is open on foot";
    }
  }
  EXPECT_GE(pockets, 3);
}


// A hero takes a Shallow Cave scroll and fights down to the Matriarch with
// every monster awake: after every step and tick each living body stands on
// a tile the grid names it on, so none is drawn inside the hero.
TEST_F(ContentTravel, AHeroFightingThroughTheShallowCaveNeverSharesATileWithAMonster) {
  HeadlessActor& lead = player("lead", 100, 100, 104, 600);
  const auto check = [&](const std::string& when) {
    w().monsters.forEach([&](std::int64_t id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
      if (!m->alive) return;
      const std::string self = "monster:" + std::to_string(id);
      const std::string* holder = w().occupancy.occupantAt(m->floorId, m->tileX(), m->tileY());
      EXPECT_TRUE(holder != nullptr && *holder == self)
          << when << ": " << self << " (" << m->spriteId << ") at " << m->floorId << ":" << m->tileX() << ","
          << m->tileY() << " held by " << (holder ? *holder : "nobody");
    });
    const std::string* holder = w().occupancy.occupantAt(lead.floorId, lead.tileX(), lead.tileY());
    EXPECT_TRUE(holder != nullptr && *holder == "lead")
        << when << ": lead at " << lead.floorId << ":" << lead.tileX() << "," << lead.tileY() << " held by "
        << (holder ? *holder : "nobody");
  };
  const auto tough = [&] { lead.hp = lead.maxHp = 1000000; };
  const auto tickChecked = [&](const std::string& when) {
    tough();
    (void)h->tick();
    check(when);
  };
  const auto walkChecked = [&](std::int64_t gx, std::int64_t gy, const std::string& when) {
    for (int guard = 0; guard < 3000 && (lead.tileX() != gx || lead.tileY() != gy); ++guard) {
      const auto path = findPathResult(
          [&](std::int64_t x, std::int64_t y) {
            const std::int32_t door = w().doorGidAt(lead.floorId, x, y);
            return door == 6101 || door == 6112 || w().canWalkTile(lead.floorId, x, y, WalkQuery{.exceptActorId = "lead"});
          },
          2, 3, nullptr, [&](std::int64_t x, std::int64_t y) { return w().inBoundsTile(lead.floorId, x, y); }, 40000,
          lead.tileX(), lead.tileY(), gx, gy, {.limit = 100000});
      if (path.status != PathStatus::found || path.path.empty()) {
        tickChecked(when + " blocked");
        continue;
      }
      const TileXY next = path.path.front();
      tough();
      const auto ev = h->submit(MoveStartIntent{"lead", lead.floorId, lead.tileX(), lead.tileY(), next.x - lead.tileX(),
                                      next.y - lead.tileY(), 0, ++moveSeq});
      check(when + " step " + rejectionOf(ev));
      while (w().elapsedSeconds + kMoveLatencyToleranceSeconds < lead.moveReadyAtSeconds) tickChecked(when);
    }
  };
  walkTo("lead", 99, 97);
  auto events = h->submit(OpenInstanceIntent{"lead", "shallow_cave", 0, 100, 99, 97, 3, 0});
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  const std::vector<std::int64_t> floors = opened[0]->floorIds;
  const WorldInstanceShard& shard = **w().instanceShards.get(opened[0]->instanceId);
  const HeadlessGeneratedInstance& g = shard.generated;
  check("opened");
  events = h->submit(TravelIntent{"lead", floors[0], 0, 0});
  ASSERT_EQ(lead.floorId, floors[0]);
  check("entered");
  for (std::size_t i = 0; i + 1 < floors.size(); ++i) {
    const GeneratedFloorData& f = g.floors[i].data;
    walkChecked(f.downX, f.downY, "floor " + std::to_string(i));
    // A pack may hold a corridor shut for good: the hero is then put on the stair.
    if (lead.tileX() != f.downX || lead.tileY() != f.downY) {
      lead.x = static_cast<double>(f.downX) * 16;
      lead.y = static_cast<double>(f.downY) * 16;
      w().syncActorOccupancy("lead");
    }
    events = h->submit(TravelIntent{"lead", floors[i + 1], 0, 0});
    ASSERT_EQ(lead.floorId, floors[i + 1]) << rejectionOf(events);
    check("arrived " + std::to_string(i + 1));
  }
  std::int64_t bossId = 0;
  for (const std::int64_t id : w().monsters.keys()) {
    if (w().monster(id)->spriteId == 1702) bossId = id;
  }
  ASSERT_NE(bossId, 0);
  HeadlessMonsterSnapshot& boss = *w().monster(bossId);
  // Wounded enough to call her brood of Moss Rats into the fight.
  boss.hp = boss.maxHp * 6 / 10;
  {
    bool placed = false;
    for (std::int64_t dy = -2; dy <= 2 && !placed; ++dy) {
      for (std::int64_t dx = -2; dx <= 2 && !placed; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != 2) continue;
        const std::int64_t tx = boss.tileX() + dx, ty = boss.tileY() + dy;
        if (!w().canWalkTile(lead.floorId, tx, ty, WalkQuery{.exceptActorId = "lead"})) continue;
        walkChecked(tx, ty, "to the boss");
        placed = true;
      }
    }
  }
  // Two tiles off, then press on it: close in and strike, as the client does.
  std::size_t brood = 0;
  for (int round = 0; round < 1500; ++round) {
    const HeadlessMonsterSnapshot* b = w().monster(bossId);
    if (b == nullptr || !b->alive) break;
    const TileXY at{b->tileX(), b->tileY()};
    const std::int64_t d = tileChebyshev(lead.tileX(), lead.tileY(), at.x, at.y);
    if (d > 1) {
      const int dx = at.x > lead.tileX() ? 1 : at.x < lead.tileX() ? -1 : 0;
      const int dy = at.y > lead.tileY() ? 1 : at.y < lead.tileY() ? -1 : 0;
      if (w().elapsedSeconds + kMoveLatencyToleranceSeconds >= lead.moveReadyAtSeconds) {
        (void)h->submit(MoveStartIntent{"lead", lead.floorId, lead.tileX(), lead.tileY(), dx, dy, 0, ++moveSeq});
        check("chase step");
      }
    } else {
      (void)h->submit(AttackEntityIntent{"lead", bossId});
      check("strike");
    }
    tickChecked("boss fight");
    std::size_t rats = 0;
    for (const HeadlessMonsterSnapshot* m : w().monstersOnFloor(lead.floorId)) rats += m->alive && m->spriteId == 1128;
    brood = std::max(brood, rats);
  }
  EXPECT_GT(brood, 0u) << "the Matriarch called no brood";
  // Then away from it with the Matriarch and her brood behind.
  const GeneratedFloorData& deepest = g.floors.back().data;
  walkChecked(deepest.startX, deepest.startY, "walking away");
}

}  // namespace
}  // namespace quill::sim::testing
