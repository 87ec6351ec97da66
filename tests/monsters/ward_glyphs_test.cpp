// Lanternfall's ward ring in the running world: hostile monsters neither walk
// over its glyphs nor are thrown across it, while a player's summon crosses.
#include <gtest/gtest.h>

#include <memory>

#include "monsters/monster_fixture.h"
#include "sim/npc/ward_glyphs.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_rule_ports.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kLanternfallFloor = 400;

int ringValue(std::int64_t x, std::int64_t y) {
  return WardGlyphs::onFloor(kLanternfallFloor).front()->at(x, y);
}

TEST(WardGlyphJumps, AJumpMayNotLandOnAGlyphOrCrossTheBand) {
  struct Case {
    std::int64_t floor, fromX, fromY, toX, toY;
    bool blocked;
  };
  const Case cases[] = {
      {400, 150, 100, 151, 100, false},  // inside to inside
      {400, 130, 100, 140, 100, true},   // outside to inside
      {400, 140, 100, 130, 100, true},   // inside to outside
      {400, 135, 88, 134, 88, true},     // onto a glyph
      {400, 134, 88, 130, 88, false},    // from a glyph to outside the shape
      {400, 130, 100, 120, 100, false},  // outside to outside
      {401, 130, 100, 140, 100, false},  // no ring on that floor
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WardGlyphs::blocksMonsterJump(c.floor, c.fromX, c.fromY, c.toX, c.toY), c.blocked)
        << c.floor << ": " << c.fromX << "," << c.fromY << " -> " << c.toX << "," << c.toY;
  }
}

class WardRing : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(kLanternfallFloor, open(200, 140));
  }
  TestWorld t;
};

// A rat outside the ring hunts a player standing just inside it: the glyph
// band between them holds it off, ticks on end, and the player is never struck.
TEST_F(WardRing, AHostileMonsterDoesNotWalkOverTheGlyphs) {
  HeadlessActor& p = t.addActor("p", kLanternfallFloor, 155, 87);
  ASSERT_EQ(ringValue(155, 87), 1);
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, kLanternfallFloor, 155, 80);
  const std::int64_t ratId = rat.entityId;
  HeadlessDungeonState& w = *t.world;
  HeadlessWorldSimHarness h(std::move(t.world));
  for (int i = 0; i < 400; ++i) {
    (void)h.tick(0.05);
    const HeadlessMonsterSnapshot* m = w.monster(ratId);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(ringValue(m->tileX(), m->tileY()), 0) << "the rat stepped to " << m->tileX() << "," << m->tileY();
  }
  EXPECT_EQ(p.hp, p.maxHp);
  EXPECT_LT(w.monster(ratId)->tileY(), 84) << "it came up to the band";
}

// A player's summon crosses the ward to follow its owner inside.
TEST_F(WardRing, APlayersSummonCrossesTheGlyphs) {
  t.addActor("p", kLanternfallFloor, 155, 90);
  HeadlessMonsterSnapshot& goblin = placeMonster(*t.world, 14, kLanternfallFloor, 155, 78);
  goblin.disposition.ownerActorId = "p";
  goblin.disposition.summonId = "goblin_fighter";
  const std::int64_t goblinId = goblin.entityId;
  HeadlessDungeonState& w = *t.world;
  HeadlessWorldSimHarness h(std::move(t.world));
  bool inside = false;
  for (int i = 0; i < 400 && !inside; ++i) {
    (void)h.tick(0.05);
    const HeadlessMonsterSnapshot* m = w.monster(goblinId);
    ASSERT_NE(m, nullptr);
    inside = ringValue(m->tileX(), m->tileY()) == 1;
  }
  EXPECT_TRUE(inside);
}

// A push from inside the ring toward the band leaves the monster inside:
// the throw stops short of the glyphs.
TEST_F(WardRing, APushStopsShortOfTheGlyphs) {
  HeadlessActor& caster = t.addActor("c", kLanternfallFloor, 139, 100);
  caster.pvpEnabled = true;
  HeadlessMonsterSnapshot& rat = placeMonster(*t.world, 10, kLanternfallFloor, 137, 100);
  const auto events = SpellAuthority::applyKnockback(SpellContext{*t.world, SpellRulePorts::defaults()},
                                                     CastSpellIntent{"c", 9052}, true);
  ASSERT_EQ(eventsOf<EntitySnapshotEvent>(events).size(), 1u) << "the rat was pushed";
  EXPECT_LT(rat.tileX(), 137);
  EXPECT_EQ(ringValue(rat.tileX(), rat.tileY()), 1) << "it landed at " << rat.tileX() << "," << rat.tileY();
}

}  // namespace
}  // namespace quill::sim::testing
