// The monster walk test asks its rules directly, cheapest first; it must
// answer exactly as the door, sanctuary and ward rules followed by the
// general walk test with stairs refused and the monster's own tile allowed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dungeon/outdoor_tiles.h"
#include "monsters/monster_fixture.h"
#include "sim/npc/ward_glyphs.h"

namespace quill::sim::testing {
namespace {

// The harbour sanctuary's floor carries the one ward ring (left 134, top 84,
// right 176, bottom 126); the map covers it and its band.
constexpr std::int64_t kWardFloor = 400;

// A quest master's sanctuary over a corner of the map.
struct SanctuaryPorts : WorldPorts {
  [[nodiscard]] bool inQuestMasterSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const override {
    return floorId == kWardFloor && x >= 120 && x <= 124 && y >= 80 && y <= 83;
  }
};

bool composedWalk(const HeadlessDungeonState& w, std::int64_t x, std::int64_t y, bool wards,
                  std::optional<std::int64_t> self) {
  if (WorldGids::isDoorGid(w.authority.doorGidAt(kWardFloor, x, y))) return false;
  if (w._inSanctuary(kWardFloor, x, y)) return false;
  if (!wards && WardGlyphs::blocksMonster(kWardFloor, x, y)) return false;
  return w.canWalkTile(kWardFloor, x, y, WalkQuery{.allowStairs = false, .exceptMonsterId = self});
}

// The ward floor drawn with walls, both door pairs open and closed, stairs,
// peaceful ground and marks that block feet, in and around the ward band
// and the sanctuary.
void drawWardFloor(TestWorld& t) {
  std::vector<std::string> rows = open(182, 132);
  const std::string features = "#DOdoSNw";
  for (std::size_t i = 0; i < 120; ++i) {
    const std::size_t x = 118 + (i * 7) % 62, y = 78 + (i * 11) % 52;
    rows[y][x] = features[i % features.size()];
  }
  t.addFloor(kWardFloor, rows);
}

TEST(MonsterWalkTest, AnswersAsTheComposedWalkRulesOnEveryTile) {
  loadTestCreatures();
  SanctuaryPorts ports;
  TestWorld t({}, &ports);
  drawWardFloor(t);
  HeadlessDungeonState& w = *t.world;
  // Bodies of every kind, a monster standing on its own tile among them, and
  // a tile blocked by a spell's overlay.
  std::vector<std::int64_t> monsters;
  for (std::int64_t i = 0; i < 40; ++i) {
    const std::int64_t x = 119 + (i * 13) % 60, y = 79 + (i * 5) % 50;
    if (!w.canWalkTile(kWardFloor, x, y, WalkQuery{})) continue;
    if (i % 3 == 0) {
      t.addActor("hero-" + std::to_string(i), kWardFloor, x, y);
    } else if (i % 3 == 1) {
      monsters.push_back(placeMonster(w, 10, kWardFloor, x, y).entityId);
    } else {
      w.claimNpcOccupancy(kWardFloor, "keeper-" + std::to_string(i), x, y);
    }
  }
  ASSERT_GE(monsters.size(), 5U);
  w.walkBlockOverlays.insert_or_assign(FloorTile{kWardFloor, 150, 100}, 3.0);
  w.walkBlockOverlays.insert_or_assign(FloorTile{kWardFloor, 131, 90}, 3.0);

  const std::vector<std::optional<std::int64_t>> selves = {std::nullopt, monsters.front(), monsters.back(), 999'999};
  std::int64_t refused = 0, allowed = 0;
  for (std::int64_t y = 74; y <= 131; ++y) {
    for (std::int64_t x = 114; x <= 183; ++x) {
      for (const bool wards : {false, true}) {
        for (const std::optional<std::int64_t>& self : selves) {
          const bool expected = composedWalk(w, x, y, wards, self);
          ASSERT_EQ(w.canMonsterWalkTile(kWardFloor, x, y, wards, self), expected)
              << x << "," << y << " wards " << wards << " self " << self.value_or(-1);
          (expected ? allowed : refused) += 1;
        }
      }
    }
  }
  // The table holds both answers, so neither side can pass by answering one.
  EXPECT_GT(refused, 0);
  EXPECT_GT(allowed, 0);
  // A monster may step where it stands, and not where another one does.
  const HeadlessMonsterSnapshot* m = w.monster(monsters.front());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(w.canMonsterWalkTile(kWardFloor, m->tileX(), m->tileY(), false, m->entityId));
  EXPECT_FALSE(w.canMonsterWalkTile(kWardFloor, m->tileX(), m->tileY(), false, monsters.back()));
  EXPECT_FALSE(w.canMonsterWalkTile(kWardFloor, m->tileX(), m->tileY(), false, std::nullopt));
}

}  // namespace
}  // namespace quill::sim::testing
