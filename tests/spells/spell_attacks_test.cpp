// Who an area or single spell strikes and how hard; chain hops.
#include <map>

#include "sim/spells/spell_math.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// Every test has the caster "c" at tile 10, 10 in room 1 and casts straight through the attack
// methods. Hits are read from ports.hits, and delayed work from the world's pendingImpacts.
class AttackTest : public SpellTest {
 protected:
  void SetUp() override {
    // The radii are picked for the rules under test: 0 and 20 fall outside the allowed 1 to 12, 1
    // is too small for crowd scaling, and 9023 has the radius of the slam 9050 so that their
    // shapes can be compared.
    balance(R"([{"id": 9003, "areaRadius": 3, "power": {"damageMinX": 1}},
                {"id": 9020, "areaRadius": 0, "power": {"damageMinX": 1}},
                {"id": 9021, "areaRadius": 20, "power": {"damageMinX": 1}},
                {"id": 9022, "areaRadius": 1, "power": {"damageMinX": 1}},
                {"id": 9023, "areaRadius": 2, "power": {"damageMinX": 1}},
                {"id": 9012, "areaRadius": 5, "power": {"damageMinX": 1}},
                {"id": 9050, "areaRadius": 2, "power": {"damageMinX": 1}},
                {"id": 9008, "chainJumps": 3, "areaRadius": 3, "power": {"damageMinX": 1}},
                {"id": 9009, "chainJumps": 20, "areaRadius": 12, "power": {"damageMinX": 1}},
                {"id": 9030, "areaRadius": 2, "buffDurationSeconds": 1.5, "tickMaxTicks": 4,
                 "power": {"damageMinX": 1}}])");
    room(1);
    t.addActor("c", 1, 10, 10);
  }
  // Returns the first recorded hit on that monster, or -1 if it was not struck, which no real
  // scale can be. Tests that cast twice clear ports.hits in between, or they would read the first
  // cast again.
  double scaleOf(std::int64_t entityId) const {
    for (const RecordedHit& h : ports.hits) {
      if (h.entityId == entityId) return h.scale;
    }
    return -1;
  }
  // Aims at a tile and names no target, which matters for spells that treat a named monster
  // differently.
  CastSpellIntent at(std::int64_t spell, std::int64_t x, std::int64_t y) {
    return CastSpellIntent{"c", spell, {}, {}, x, y};
  }
};

TEST_F(AttackTest, RadiusIsClampedBeforeTheSkillBonus) {
  EXPECT_EQ(SpellAuthority::areaRadiusFor(ctx(), 9020, nullptr), 1);
  EXPECT_EQ(SpellAuthority::areaRadiusFor(ctx(), 9021, nullptr), 12);
  EXPECT_EQ(SpellAuthority::areaRadiusFor(ctx(), 7777, nullptr), 1) << "no entry counts as 1";
}

TEST_F(AttackTest, CasterIsNeverStruckOrCounted) {
  const auto& m = monster(1, 10, 12);
  (void)SpellAuthority::attackArea(ctx(), at(9003, 10, 10));
  ASSERT_EQ(ports.hits.size(), 1u);
  EXPECT_EQ(ports.hits[0].entityId, m.entityId);
  // The caster stands at the centre. The monster is 2 tiles out of 3, which gives about 0.533; had
  // the caster counted as a second victim, that would be divided by 1.34.
  EXPECT_NEAR(ports.hits[0].scale, 1 - (2.0 / 3.0) * 0.7, 1e-9) << "alone: falloff only, no crowd";
}

TEST_F(AttackTest, CrowdScaleNeedsRadiusTwo) {
  const auto& a = monster(1, 12, 12);
  const auto& b = monster(1, 12, 12);
  (void)SpellAuthority::attackArea(ctx(), at(9022, 12, 12));
  EXPECT_DOUBLE_EQ(scaleOf(a.entityId), 1.0) << "radius 1: two victims take full hits";
  ports.hits.clear();
  (void)SpellAuthority::attackArea(ctx(), at(9003, 12, 12));
  // Both monsters are on the centre tile, so there is no falloff and the scale is the crowd's
  // alone, about 0.746 for two victims.
  EXPECT_NEAR(scaleOf(b.entityId), 1 / 1.34, 1e-9);
}

TEST_F(AttackTest, FalloffFromCentreToRim) {
  const auto& centre = monster(1, 15, 15);
  (void)SpellAuthority::attackArea(ctx(), at(9003, 15, 15));
  EXPECT_DOUBLE_EQ(scaleOf(centre.entityId), 1.0);
  // At the rim the whole falloff of 0.7 is taken off, leaving 0.3. In the last case the first
  // argument marks a secondary target, so 0.3 is multiplied by 0.1, and the resulting 0.03 is
  // raised to the floor.
  EXPECT_NEAR(areaSpellTargetDamageScale(false, 3, false, 3, 0.7, 0.45), 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(areaSpellTargetDamageScale(false, 0, false, 9, 0.7, 0.45), 1.0);
  EXPECT_DOUBLE_EQ(areaSpellTargetDamageScale(true, 5, false, 5, 0.7, 0.1), 0.05) << "never below 0.05";
}

TEST_F(AttackTest, NonPvpGroundStillCountsInTheCrowd) {
  t.addActor("peaceful", 1, 15, 16);  // pvp off: combat refuses the hit
  const auto& m = monster(1, 15, 15);
  (void)SpellAuthority::attackArea(ctx(), at(9003, 15, 15));
  // A lone victim at the centre would take 1.0. The lower scale shows that victims are counted
  // before combat refuses any of them.
  EXPECT_NEAR(scaleOf(m.entityId), 1 / 1.34, 1e-9);
}

TEST_F(AttackTest, SecondaryTargetsOfAHailstorm) {
  const auto& named = monster(1, 15, 15);
  const auto& other = monster(1, 16, 15);
  (void)SpellAuthority::attackArea(ctx(), CastSpellIntent{"c", 9012, named.entityId});
  const double crowd = 1 / 1.34;
  EXPECT_NEAR(scaleOf(named.entityId), crowd, 1e-9);
  // The other monster is 1 tile out of 5, so falloff leaves 0.86; with the crowd and the secondary
  // factor of 0.45 that makes about 0.289. Aimed at the tile instead, it keeps about 0.642, since
  // nobody is secondary.
  EXPECT_NEAR(scaleOf(other.entityId), crowd * (1 - 0.7 / 5) * 0.45, 1e-9);
  ports.hits.clear();
  (void)SpellAuthority::attackArea(ctx(), at(9012, 15, 15));
  EXPECT_NEAR(scaleOf(other.entityId), crowd * (1 - 0.7 / 5), 1e-9) << "a tile without a named monster";
}

TEST_F(AttackTest, GroundSlamIsASquare) {
  // The corner is 2 tiles away on both axes, about 2.83 in a straight line. The slam names no tile
  // and is centred on the caster, so it covers this corner, while the circle of radius 2 around
  // the same tile does not.
  const auto& corner = monster(1, 12, 12);
  (void)SpellAuthority::attackArea(ctx(), CastSpellIntent{"c", 9050});
  EXPECT_GE(scaleOf(corner.entityId), 0.05) << "the slam's square reaches (R, R)";
  ports.hits.clear();
  (void)SpellAuthority::attackArea(ctx(), at(9023, 10, 10));
  EXPECT_EQ(scaleOf(corner.entityId), -1) << "a circle of the same radius does not";
}

TEST_F(AttackTest, ElementIsTheSpellsNeverTheIntents) {
  monster(1, 11, 10);
  CastSpellIntent i = at(9003, 11, 10);
  // The claimed element differs from the spell's own, so the event shows which of the two was
  // used.
  i.element = "death";
  const auto events = SpellAuthority::attackArea(ctx(), i);
  ASSERT_EQ(eventsOf<EntityDamagedEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(events)[0].element, "fire");
}

TEST_F(AttackTest, ChainPlansAtMostJumpsPlusOneHops) {
  std::vector<std::int64_t> ids;
  // Ten monsters in a row, one tile apart: the nearest unvisited one is always the next in line,
  // and there are enough of them that the jump limit ends the chain, not a lack of targets.
  for (int i = 0; i < 10; ++i) ids.push_back(monster(1, 12 + i, 10).entityId);
  (void)SpellAuthority::_attackChain(ctx(), CastSpellIntent{"c", 9008, ids[0]});
  // The whole chain is planned at once and waits as a single pending impact. The first target is a
  // hop too, so 3 jumps make 4 hops, and 20 jumps, cut to 8, make 9.
  ASSERT_EQ(t.world->spells.pendingImpacts.size(), 1u);
  const auto& hops = *t.world->spells.pendingImpacts[0].chainHops;
  ASSERT_EQ(hops.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hops[i].entityId, ids[i]);
  t.world->spells.pendingImpacts.clear();
  (void)SpellAuthority::_attackChain(ctx(), CastSpellIntent{"c", 9009, ids[0]});
  EXPECT_EQ(t.world->spells.pendingImpacts[0].chainHops->size(), 9u) << "20 jumps count as 8";
}

TEST_F(AttackTest, ChainPrefersAMonsterOnATieAndHonoursTheExactRange) {
  const auto& first = monster(1, 14, 14);
  const auto& tieMonster = monster(1, 17, 14);
  t.addActor("tieActor", 1, 14, 17);
  // Visited monsters are kept as "e:" and their id. A key in any other form would not match, and
  // the chain could pick the same monster again.
  std::vector<std::string> visited{"e:" + std::to_string(first.entityId)};
  double x = 0, y = 0;
  auto next = SpellAuthority::_nearestUnvisitedChainHop(ctx(), 1, 3, "c", visited, 14 * 16, 14 * 16, &x, &y);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->entityId, tieMonster.entityId) << "exactly 3 tiles is in range, and a monster wins the tie";
  visited.push_back("e:" + std::to_string(tieMonster.entityId));
  next = SpellAuthority::_nearestUnvisitedChainHop(ctx(), 1, 3, "c", visited, 14 * 16, 14 * 16, &x, &y);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->targetActorId, "tieActor");
  // Moving the start up by one unit puts the actor 49 units away, just over the 48 that 3 tiles
  // allow. It has not been marked as visited, so only the distance rules it out.
  next = SpellAuthority::_nearestUnvisitedChainHop(ctx(), 1, 3, "c", visited, 14 * 16, 14 * 16 - 1, &x, &y);
  EXPECT_FALSE(next) << "one pixel past the range";
}

TEST_F(AttackTest, ALoneChainTargetIsOneHop) {
  const auto& lone = monster(1, 14, 10);
  (void)SpellAuthority::_attackChain(ctx(), CastSpellIntent{"c", 9008, lone.entityId});
  ASSERT_EQ(t.world->spells.pendingImpacts.size(), 1u);
  // Two jumps or more remain, but the chain does not go back to a monster it has already struck.
  EXPECT_EQ(t.world->spells.pendingImpacts[0].chainHops->size(), 1u);
}

TEST_F(AttackTest, InfernoWaveDetonatesEachVictimOnceAndScorchesIt) {
  const auto& a = monster(1, 15, 15);
  const auto& b = monster(1, 16, 15);
  (void)SpellAuthority::attackArea(ctx(), CastSpellIntent{"c", 9030, {}, {}, 15, 15});
  std::map<std::int64_t, int> bursts;
  for (const RecordedHit& h : ports.hits) {
    // The bursts are recorded as spell 9003, not as the wave's own 9030, so the wave's direct hits
    // stay out of the count.
    if (h.spellId == 9003 && h.entityId) ++bursts[*h.entityId];
  }
  // Two bursts (one per victim), each striking both monsters once.
  EXPECT_EQ(bursts[a.entityId], 2);
  EXPECT_EQ(bursts[b.entityId], 2);
  // One pending scorch for each victim, carrying the wave's own id. The bursts add none, although
  // each of them strikes both monsters again.
  ASSERT_EQ(t.world->spells.pendingImpacts.size(), 2u);
  for (const auto& p : t.world->spells.pendingImpacts) {
    EXPECT_EQ(p.intent.spellId, 9030);
    EXPECT_EQ(p.repeatsLeft, 3) << "4 scorches: one firing and three repeats";
    EXPECT_DOUBLE_EQ(p.remainingSeconds, 1.5);
  }
}

TEST(SpellMath, Tables) {
  // Small hits must not vanish in rounding: 1 stays 1 in the damage, bleed and heal tables, while
  // 0 stays 0 and never turns into damage or healing.
  EXPECT_EQ(SpellDamageTuning::apply(1, 9010), 1);
  EXPECT_EQ(SpellDamageTuning::apply(100, 9046), 173);
  EXPECT_EQ(SpellDamageTuning::apply(0, 9046), 0);
  EXPECT_EQ(SpellDamageTuning::apply(100, 9002), 100);
  EXPECT_EQ(infernoAfterhitDamage(1), 1);
  EXPECT_EQ(infernoAfterhitDamage(9), 2);
  EXPECT_EQ(infernoScorchDamage(3), 2);
  EXPECT_EQ(infernoScorchDamage(0), 0);
  // Each victim after the first adds 0.34 to the divisor, so five give 1 + 4 * 0.34 = 2.36.
  EXPECT_DOUBLE_EQ(areaCrowdScale(5, 3), 1 / 2.36);
  for (const auto& [hit, total] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 2}, {5, 3}}) {
    EXPECT_EQ(BleedingMath::spellBleedTotalForHit(hit), total) << hit;
  }
  for (const auto& [d, heal] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {6, 2}, {10, 3}}) {
    EXPECT_EQ(BloodAura::healForDamage(d), heal) << d;
  }
}

}  // namespace
}  // namespace quill::sim::testing
