// The townsfolk's idle walk in the content pack's world: a present NPC steps
// a tile at a time around its home, its tile and its claim moving together,
// rests after a step, tries again soon after a refused one, keeps its
// approach tile free and tells every step in a moving snapshot.
#include <gtest/gtest.h>

#include "content_world.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sim/npc/npc_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

constexpr std::pair<std::int64_t, std::int64_t> kUnitSteps[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

class NpcWalk : public testing::ContentWorld {
 protected:
  HeadlessNpcSnapshot& npc(const std::string& id) {
    HeadlessNpcSnapshot* n = w().npcs.get(id);
    EXPECT_NE(n, nullptr) << id;
    return *n;
  }

  // The unit steps from the NPC's tile its walk may take, in their order.
  std::vector<std::pair<std::int64_t, std::int64_t>> open(const HeadlessDungeonState& world,
                                                          const HeadlessNpcSnapshot& n) {
    const NpcCatalogEntry* entry = NpcCatalog::byId(n.id);
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& [dx, dy] : kUnitSteps) {
      const std::int64_t x = n.tileX + dx, y = n.tileY + dy;
      if (std::max(std::abs(x - n.homeX), std::abs(y - n.homeY)) > n.roamRadius) continue;
      if (entry != nullptr && x == entry->approachTileX() && y == entry->approachTileY()) continue;
      if (world.canNpcWalkTile(n.floorId, x, y, n.id)) out.emplace_back(x, y);
    }
    return out;
  }

  // Claims every walkable neighbour of the NPC but `keep` for a stand-in body.
  std::vector<std::string> boxIn(const HeadlessNpcSnapshot& n, std::optional<std::pair<std::int64_t, std::int64_t>> keep) {
    std::vector<std::string> blockers;
    for (const auto& [dx, dy] : kUnitSteps) {
      const std::int64_t x = n.tileX + dx, y = n.tileY + dy;
      if (keep && *keep == std::pair{x, y}) continue;
      if (!w().canNpcWalkTile(n.floorId, x, y, n.id)) continue;
      const std::string id = "blocker-" + std::to_string(blockers.size());
      w().occupancy.claimForSpawn(n.floorId, id, x, y);
      blockers.push_back(id);
    }
    return blockers;
  }
};

TEST_F(NpcWalk, RegistrationGivesEachNpcItsHomeAndResting) {
  for (const NpcCatalogEntry& entry : NpcCatalog::all()) {
    const HeadlessNpcSnapshot& n = npc(std::string(entry.id));
    EXPECT_EQ(n.homeX, entry.spawnTileX()) << entry.id;
    EXPECT_EQ(n.homeY, entry.spawnTileY()) << entry.id;
    EXPECT_EQ(n.roamRadius, entry.hidden ? 0 : 1) << entry.id;
    EXPECT_DOUBLE_EQ(n.speed, 32.0) << entry.id;
    EXPECT_EQ(n.spriteId, entry.spriteId) << entry.id;
    EXPECT_EQ(n.name, entry.name) << entry.id;
    EXPECT_EQ(n.motionSequence, 0) << entry.id;
    EXPECT_FALSE(n.fromTileX.has_value()) << entry.id;
  }
}

// A step moves the tile and the claim together and is told once, moving, at
// 32 px/s from the tile it left; the record keeps no from-tile after it.
TEST_F(NpcWalk, AStepMovesTileAndClaimAndIsToldMoving) {
  HeadlessNpcSnapshot& ulf = npc("ulf");
  const std::int64_t x0 = ulf.tileX, y0 = ulf.tileY;
  ASSERT_FALSE(open(w(), ulf).empty()) << "ulf has room to step";
  const auto events = eventsOf<NpcSnapshotEvent>(NpcAuthority::tick(w(), 0.05));
  const auto told = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.npcId == "ulf"; });
  ASSERT_NE(told, events.end());
  EXPECT_TRUE(told->moving);
  EXPECT_DOUBLE_EQ(told->speed, 32.0);
  EXPECT_EQ(told->fromTileX, x0);
  EXPECT_EQ(told->fromTileY, y0);
  EXPECT_EQ(told->motionSequence, 1);
  EXPECT_EQ(told->simulationTick, w().tickCount);
  EXPECT_EQ(std::abs(told->tileX - x0) + std::abs(told->tileY - y0), 1);
  EXPECT_EQ(told->tileX, ulf.tileX);
  EXPECT_EQ(told->tileY, ulf.tileY);
  const std::string* held = w().occupancy.occupantAt(ulf.floorId, ulf.tileX, ulf.tileY);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, "npc:ulf");
  EXPECT_EQ(w().occupancy.occupantAt(ulf.floorId, x0, y0), nullptr) << "the old tile is let go";
  EXPECT_FALSE(ulf.fromTileX.has_value());
  EXPECT_DOUBLE_EQ(ulf.idleSeconds, 5.0);
  EXPECT_DOUBLE_EQ(ulf.stepCooldownSeconds, 5.0);

  // The standing views tell the new tile and the count, not moving.
  bool listed = false;
  for (const SimEvent& e : NpcAuthority::baselineNpcSnapshots(w())) {
    const auto* s = e.as<NpcSnapshotEvent>();
    if (s == nullptr || s->npcId != "ulf") continue;
    listed = true;
    EXPECT_FALSE(s->moving);
    EXPECT_DOUBLE_EQ(s->speed, 0.0);
    EXPECT_FALSE(s->fromTileX.has_value());
    EXPECT_EQ(s->motionSequence, 1);
    EXPECT_EQ(s->tileX, ulf.tileX);
  }
  EXPECT_TRUE(listed);
}

// The world's own step walks them too, and its events carry the steps.
TEST_F(NpcWalk, TheWorldsStepWalksThem) {
  const auto events = eventsOf<NpcSnapshotEvent>(h->tick());
  EXPECT_FALSE(events.empty());
  for (const NpcSnapshotEvent& e : events) {
    EXPECT_TRUE(e.moving) << e.npcId;
    EXPECT_FALSE(e.actorId.has_value()) << "a step is nobody's in particular";
  }
}

TEST_F(NpcWalk, RestsFiveSecondsAfterAStepAndStaysWithinItsRadius) {
  HeadlessNpcSnapshot& ulf = npc("ulf");
  const NpcCatalogEntry& entry = *NpcCatalog::byId("ulf");
  double sinceStep = 0;
  std::int64_t steps = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::int64_t before = ulf.motionSequence;
    (void)NpcAuthority::tick(w(), 0.05);
    sinceStep += 0.05;
    if (ulf.motionSequence != before) {
      if (steps > 0) {
        EXPECT_GE(sinceStep, 5.0 - 1e-6) << "a step only after the rest";
      }
      sinceStep = 0;
      ++steps;
    }
    EXPECT_LE(std::max(std::abs(ulf.tileX - ulf.homeX), std::abs(ulf.tileY - ulf.homeY)), 1);
    EXPECT_FALSE(ulf.tileX == entry.approachTileX() && ulf.tileY == entry.approachTileY());
  }
  EXPECT_GE(steps, 10) << "200 seconds hold many steps";
  EXPECT_EQ(steps, ulf.motionSequence);
}

// The four steps are tried up, down, left, right, and the world's draw picks
// among those left in that order.
TEST_F(NpcWalk, TheDrawPicksAmongTheOpenStepsInTheirOrder) {
  int walked = 0;
  for (const NpcCatalogEntry& entry : NpcCatalog::all()) {
    if (!entry.isPresent(w().seasonalEventActive)) continue;
    const std::string id(entry.id);
    const HeadlessNpcSnapshot before = npc(id);
    const auto candidates = open(w(), before);
    if (candidates.size() < 2) continue;
    // Only this NPC is due: the draw it makes is the next of the world's source.
    w().npcs.forEach([&](const std::string& other, HeadlessNpcSnapshot& n) {
      n.idleSeconds = other == id ? 0.0 : 100.0;
    });
    SeededRandom replay = random;
    const auto want = candidates[static_cast<std::size_t>(replay.nextInt(static_cast<std::int64_t>(candidates.size())))];
    (void)NpcAuthority::tick(w(), 0.05);
    EXPECT_EQ(npc(id).tileX, want.first) << id;
    EXPECT_EQ(npc(id).tileY, want.second) << id;
    ++walked;
  }
  EXPECT_GT(walked, 5);
}

// Boxed in with only the approach tile open, the NPC stays and tries again
// every 3 seconds; once a tile opens it steps there at the next try.
TEST_F(NpcWalk, ABoxedInNpcLeavesTheApproachTileAndRetriesAfterThreeSeconds) {
  HeadlessNpcSnapshot& ulf = npc("ulf");
  const NpcCatalogEntry& entry = *NpcCatalog::byId("ulf");
  const std::int64_t ax = entry.approachTileX(), ay = entry.approachTileY();
  // Stand it beside its approach tile, at home there.
  std::optional<std::pair<std::int64_t, std::int64_t>> beside;
  for (const auto& [dx, dy] : kUnitSteps) {
    if (w().canNpcWalkTile(ulf.floorId, ax + dx, ay + dy, "ulf")) beside = std::pair{ax + dx, ay + dy};
    if (beside) break;
  }
  ASSERT_TRUE(beside);
  ASSERT_TRUE(w().tryMoveNpcToTile("ulf", beside->first, beside->second));
  ulf.homeX = ulf.tileX;
  ulf.homeY = ulf.tileY;
  const std::vector<std::string> blockers = boxIn(ulf, std::pair{ax, ay});
  ASSERT_FALSE(blockers.empty());
  const std::int64_t x0 = ulf.tileX, y0 = ulf.tileY;
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(eventsOf<NpcSnapshotEvent>(NpcAuthority::tick(w(), 0.05)).empty() ||
                ulf.tileX == x0) << "no step out of the box";
    EXPECT_EQ(ulf.tileX, x0);
    EXPECT_EQ(ulf.tileY, y0);
  }
  EXPECT_EQ(ulf.motionSequence, 0);
  EXPECT_GT(ulf.idleSeconds, 0);
  EXPECT_LE(ulf.idleSeconds, 3.0);
  // Let one neighbour go right after a refused try: nothing for 3 seconds, then the step.
  int guard = 0;
  do {
    (void)NpcAuthority::tick(w(), 0.05);
  } while (ulf.idleSeconds != 3.0 && ++guard < 100);
  ASSERT_DOUBLE_EQ(ulf.idleSeconds, 3.0) << "a refused try rests 3 seconds";
  ASSERT_TRUE(w().occupancy.release(blockers.front()));
  (void)NpcAuthority::tick(w(), 2.9);
  EXPECT_EQ(ulf.motionSequence, 0) << "not before the 3 seconds are out";
  (void)NpcAuthority::tick(w(), 0.2);
  EXPECT_EQ(ulf.motionSequence, 1);
  EXPECT_FALSE(ulf.tileX == ax && ulf.tileY == ay);
}

TEST_F(NpcWalk, AStepOfNoLengthChangesNothing) {
  HeadlessNpcSnapshot& ulf = npc("ulf");
  ulf.idleSeconds = 2;
  ulf.stepCooldownSeconds = 1;
  const std::int64_t x0 = ulf.tileX;
  for (const double dt : {0.0, -1.0}) {
    EXPECT_TRUE(NpcAuthority::tick(w(), dt).empty()) << dt;
    EXPECT_DOUBLE_EQ(ulf.idleSeconds, 2) << dt;
    EXPECT_DOUBLE_EQ(ulf.stepCooldownSeconds, 1) << dt;
    EXPECT_EQ(ulf.tileX, x0);
  }
  ulf.idleSeconds = 0;
  ulf.stepCooldownSeconds = 0;
  (void)NpcAuthority::tick(w(), 0);
  EXPECT_EQ(ulf.motionSequence, 0) << "no step either with the timers run out";
}

TEST_F(NpcWalk, AnNpcOutOfSeasonIsNotWalked) {
  ASSERT_FALSE(NpcCatalog::byId("lamplighter_echo")->isPresent(w().seasonalEventActive));
  const HeadlessNpcSnapshot& echo = npc("lamplighter_echo");
  const std::int64_t x0 = echo.tileX, y0 = echo.tileY;
  for (int i = 0; i < 400; ++i) {
    for (const NpcSnapshotEvent& e : eventsOf<NpcSnapshotEvent>(NpcAuthority::tick(w(), 0.05))) {
      EXPECT_NE(e.npcId, "lamplighter_echo");
    }
  }
  EXPECT_EQ(echo.tileX, x0);
  EXPECT_EQ(echo.tileY, y0);
  EXPECT_EQ(echo.motionSequence, 0);
  EXPECT_EQ(w().occupancy.positionOf("npc:lamplighter_echo"), nullptr);
  for (const SimEvent& e : NpcAuthority::baselineNpcSnapshots(w())) {
    EXPECT_NE(e.as<NpcSnapshotEvent>()->npcId, "lamplighter_echo");
  }
}

}  // namespace
}  // namespace quill::sim
