#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "monsters/monster_fixture.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_event_applier.h"
#include "sim/server/mutable_world_sim.h"

namespace quill::sim::testing {
namespace {

// Pillars and a narrow passage, so heroes and chasers keep wanting the same
// few tiles; the open ground around lets the pack close in from every side.
const std::vector<std::string> kCrowdedField = {
    "######################",  //
    "#....................#",  //
    "#..#..#..#..#..#..#..#",  //
    "#....................#",  //
    "#..#..#..#..#..#..#..#",  //
    "#.........##.........#",  //
    "#####.###....###.#####",  //
    "#.........##.........#",  //
    "#..#..#..#..#..#..#..#",  //
    "#....................#",  //
    "######################",
};

constexpr std::int64_t kFloor = 1;

struct Walker {
  std::string id;
  std::int64_t seq = 0;
};

// Every living, visible body on the floor stands on a tile of its own, and
// the grid names it there: a monster drawn inside a hero's tile would be one
// of two bodies on a tile, or a body the grid no longer knows of.
void expectOneBodyPerTile(HeadlessDungeonState& w, const std::vector<Walker>& heroes, const std::string& when) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::string> standing;
  for (const Walker& hero : heroes) {
    const HeadlessActor* a = w.actorState(hero.id);
    ASSERT_NE(a, nullptr);
    if (a->hp <= 0 || a->invisible) continue;
    const auto tile = std::pair{a->tileX(), a->tileY()};
    const std::string* holder = w.occupancy.occupantAt(kFloor, tile.first, tile.second);
    ASSERT_NE(holder, nullptr) << when << ": " << hero.id << " stands unclaimed";
    EXPECT_EQ(*holder, hero.id) << when;
    const auto [it, fresh] = standing.emplace(tile, hero.id);
    EXPECT_TRUE(fresh) << when << ": " << hero.id << " on " << it->second << "'s tile";
  }
  w.monsters.forEach([&](std::int64_t id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!m->alive || m->floorId != kFloor) return;
    const auto tile = std::pair{m->tileX(), m->tileY()};
    const std::string self = "monster:" + std::to_string(id);
    const std::string* holder = w.occupancy.occupantAt(kFloor, tile.first, tile.second);
    ASSERT_NE(holder, nullptr) << when << ": " << self << " stands unclaimed at " << tile.first << "," << tile.second;
    EXPECT_EQ(*holder, self) << when << " at " << tile.first << "," << tile.second;
    const auto [it, fresh] = standing.emplace(tile, self);
    EXPECT_TRUE(fresh) << when << ": " << self << " on " << it->second << "'s tile at " << tile.first << ","
                       << tile.second;
  });
}

// Heroes wander the field stepping whenever they may, as a player holding a
// key does, while melee, ranged and quick creatures chase them; after every
// step and every tick no two bodies share a tile.
TEST(MonsterOccupancy, ChasersNeverStandOnAHerosTileWhileHeroesWalkAmongThem) {
  loadTestCreatures();
  constexpr int kSeeds = 12;
  constexpr int kTicks = 1200;
  const std::int64_t dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  int heroSteps = 0;
  int monsterSteps = 0;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    TestWorld t;
    t.random = SeededRandom(static_cast<std::uint64_t>(seed) * 7919);
    t.addFloor(kFloor, kCrowdedField);
    std::vector<Walker> heroes{{"hero"}, {"friend"}};
    t.addActor("hero", kFloor, 5, 3);
    t.addActor("friend", kFloor, 16, 7);
    // Shy crabs roam until a hero comes within four tiles, so some bodies
    // wander into the heroes' way rather than close in on them.
    const std::int64_t kinds[] = {10, 15, 11, 10, 15, 14, 10, 15, 16, 16, 16};
    const std::int64_t spots[][2] = {{1, 1},  {20, 1}, {1, 9},  {20, 9}, {11, 3}, {8, 7},
                                     {13, 1}, {4, 9},  {10, 1}, {2, 5},  {19, 5}};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
      (void)placeMonster(*t.world, kinds[i], kFloor, spots[i][0], spots[i][1]);
    }
    MutableWorldSim sim(*t.world);
    std::mt19937 rng(static_cast<std::uint32_t>(seed));
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> lastMonsterTile;
    for (int tick = 0; tick < kTicks; ++tick) {
      for (Walker& hero : heroes) {
        HeadlessActor* a = t.world->actorState(hero.id);
        // Kept alive, so the chase goes on for the whole run.
        a->hp = a->maxHp;
        // Mostly toward a free tile, as a player steers round a crowd; now
        // and then straight into one, which the world must refuse.
        std::vector<const std::int64_t*> open;
        for (const auto& d : dirs) {
          if (t.world->canWalkTile(kFloor, a->tileX() + d[0], a->tileY() + d[1], WalkQuery{.exceptActorId = hero.id})) {
            open.push_back(d);
          }
        }
        const std::int64_t* d = open.empty() || rng() % 4 == 0 ? dirs[rng() % 8] : open[rng() % open.size()];
        const auto events =
            sim.submitIntent(MoveStartIntent{hero.id, kFloor, a->tileX(), a->tileY(), d[0], d[1], 0, ++hero.seq});
        for (const SimEvent& e : events) heroSteps += e.is<MoveStartedEvent>() ? 1 : 0;
        expectOneBodyPerTile(*t.world, heroes, "seed " + std::to_string(seed) + " step of " + hero.id);
      }
      (void)sim.tick();
      t.world->monsters.forEach([&](std::int64_t id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
        const auto tile = std::pair{m->tileX(), m->tileY()};
        const auto [it, fresh] = lastMonsterTile.try_emplace(id, tile);
        if (!fresh && it->second != tile) ++monsterSteps;
        it->second = tile;
      });
      expectOneBodyPerTile(*t.world, heroes, "seed " + std::to_string(seed) + " tick " + std::to_string(tick));
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The run means something only when both sides really moved about.
  EXPECT_GT(heroSteps, kSeeds * 30);
  EXPECT_GT(monsterSteps, kSeeds * 150);
}

// A monster whose tile another body has taken from under it (here a second
// monster registered on it, as a save listing both there restores them)
// stands there with no claim: drawn inside the other, and passed through by
// every walk test. At its next turn it steps to a free neighbour and claims
// that, and the clients are told of the step.
TEST(MonsterOccupancy, AMonsterWhoseTileWasTakenFromUnderItStepsAsideAtItsNextTurn) {
  loadTestCreatures();
  TestWorld t;
  t.addFloor(kFloor, kCrowdedField);
  t.addActor("hero", kFloor, 5, 3);
  HeadlessMonsterSnapshot& under = placeMonster(*t.world, 10, kFloor, 12, 1);
  HeadlessMonsterSnapshot& over = placeMonster(*t.world, 10, kFloor, 12, 1);
  // Neither walks of its own accord, so only the settling moves them.
  under.aiType = over.aiType = MonsterAiType::idle;
  const std::int64_t underId = under.entityId;
  ASSERT_EQ(*t.world->occupancy.occupantAt(kFloor, 12, 1), "monster:" + std::to_string(over.entityId));
  MutableWorldSim sim(*t.world);
  const auto events = sim.tick();
  std::vector<Walker> heroes{{"hero"}};
  expectOneBodyPerTile(*t.world, heroes, "after the turn");
  EXPECT_EQ(over.tileX(), 12);
  EXPECT_EQ(over.tileY(), 1);
  EXPECT_EQ(std::max(std::abs(under.tileX() - 12), std::abs(under.tileY() - 1)), 1) << "beside the tile it lost";
  bool told = false;
  for (const EntitySnapshotEvent& e : eventsOf<EntitySnapshotEvent>(events)) {
    told = told || (e.entityId == underId && e.moving && e.worldX == under.x && e.worldY == under.y);
  }
  EXPECT_TRUE(told) << "no snapshot of the step aside";
}

// A player put down where a monster stands (a travel, a friend's call or a
// revival the world reports) takes the tile, and the monster is left on it
// without a claim. At the world's next step the monster moves to a free tile
// of its own: left there it would be drawn inside the player, passed through
// by every walk test and free to be walked onto by the next arrival.
TEST(MonsterOccupancy, AMonsterAPlayerArrivedOnStepsAsideAtTheWorldsNextStep) {
  const std::vector<std::string> kLane = {
      "#######",  //
      "#.....#",  //
      "#######",
  };
  struct Case {
    const char* name;
    std::function<SimEvent(std::int64_t x, std::int64_t y)> arrival;
  };
  const std::vector<Case> cases = {
      {"travel", [](std::int64_t x, std::int64_t y) { return SimEvent(TravelEvent{"p", 1, x, y, 0.0, {}, {}}); }},
      {"friend teleport",
       [](std::int64_t x, std::int64_t y) {
         return SimEvent(FriendTeleportEvent{.actorId = "p", .goldAfter = 0, .floorId = 1, .toX = x, .toY = y});
       }},
      {"revival",
       [](std::int64_t x, std::int64_t y) {
         return SimEvent(ActorRevivedEvent{.actorId = "p", .hp = 50, .maxHp = 50, .floorId = 1, .tileX = x, .tileY = y});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld t;
    t.addFloor(1, kLane);
    HeadlessActor& p = t.addActor("p", 1, 1, 1);
    HeadlessMonsterSnapshot& m =
        t.world->spawnMonster(HeadlessMonsterSnapshot{.entityId = 2000, .floorId = 1, .x = 48, .y = 16, .hp = 20});
    m.aiType = MonsterAiType::idle;
    HeadlessEventApplier(*t.world).apply(c.arrival(3, 1));
    ASSERT_EQ(p.tileX(), 3);
    MutableWorldSim sim(*t.world);
    (void)sim.tick();
    const std::string* onArrival = t.world->occupancy.occupantAt(1, 3, 1);
    ASSERT_NE(onArrival, nullptr);
    EXPECT_EQ(*onArrival, "p");
    EXPECT_FALSE(m.tileX() == 3 && m.tileY() == 1) << "the monster still stands on the player";
    const std::string* underMonster = t.world->occupancy.occupantAt(1, m.tileX(), m.tileY());
    ASSERT_NE(underMonster, nullptr) << "the monster holds no tile at " << m.tileX() << "," << m.tileY();
    EXPECT_EQ(*underMonster, "monster:2000");
    EXPECT_EQ(std::abs(m.tileX() - 3), 1) << "it steps to a neighbour, the nearest free tile";
    // Nor may a player walk into it now.
    EXPECT_FALSE(t.world->canWalkTile(1, m.tileX(), m.tileY()));
  }
}

// With nowhere to step, the monster stays where it is rather than be put
// inside a wall, and the player keeps the tile.
TEST(MonsterOccupancy, AMonsterWithNoFreeNeighbourKeepsItsPlaceUnderAnArrivingPlayer) {
  const std::vector<std::string> kCell = {
      "###",  //
      "#.#",  //
      "###",
  };
  TestWorld t;
  t.addFloor(1, kCell);
  t.addFloor(2, kCell);
  HeadlessActor& p = t.addActor("p", 2, 1, 1);
  HeadlessMonsterSnapshot& m =
      t.world->spawnMonster(HeadlessMonsterSnapshot{.entityId = 2001, .floorId = 1, .x = 16, .y = 16, .hp = 20});
  m.aiType = MonsterAiType::idle;
  HeadlessEventApplier(*t.world).apply(SimEvent(TravelEvent{"p", 1, 1, 1, 0.0, {}, {}}));
  MutableWorldSim sim(*t.world);
  (void)sim.tick();
  EXPECT_EQ(p.floorId, 1);
  EXPECT_EQ(m.tileX(), 1);
  EXPECT_EQ(m.tileY(), 1);
  const std::string* holder = t.world->occupancy.occupantAt(1, 1, 1);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(*holder, "p");
}

// In a corridor one tile wide, a player the creature may not fight (on
// non-PvP ground, so never its target) stands between it and the hero it
// chases. The chase path runs through the bystander's tile, since path
// searches ignore bodies; the step onto it is refused, and the creature
// waits there rather than walking into the bystander.
TEST(MonsterOccupancy, AChaserWaitsBehindABystanderInACorridorRatherThanStepOntoIt) {
  loadTestCreatures();
  for (const std::int64_t kind : {10, 15}) {
    TestWorld t;
    t.addFloor(kFloor, {"##########", "#...N....#", "##########"});
    HeadlessActor& hero = t.addActor("hero", kFloor, 7, 1);
    HeadlessActor& bystander = t.addActor("bystander", kFloor, 4, 1);
    HeadlessMonsterSnapshot& m = placeMonster(*t.world, kind, kFloor, 1, 1);
    MutableWorldSim sim(*t.world);
    std::int64_t closest = m.tileX();
    bool chased = false;
    for (int tick = 0; tick < 400; ++tick) {
      hero.hp = hero.maxHp;
      (void)sim.tick();
      closest = std::max(closest, m.tileX());
      chased = chased || m.targetActorId == "hero";
      ASSERT_LT(m.tileX(), bystander.tileX()) << "kind " << kind << " tick " << tick;
      ASSERT_NE(t.world->occupancy.occupantAt(kFloor, 4, 1), nullptr);
      EXPECT_EQ(*t.world->occupancy.occupantAt(kFloor, 4, 1), "bystander");
    }
    EXPECT_TRUE(chased) << kind;
    EXPECT_EQ(closest, 3) << "kind " << kind << " came up behind the bystander";
    EXPECT_EQ(bystander.hp, bystander.maxHp);
  }
}

}  // namespace
}  // namespace quill::sim::testing
