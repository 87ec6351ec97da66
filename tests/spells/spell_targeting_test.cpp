// Range, line of effect and the centre and destination of a cast; the range
// of area spells, chains, drains and wild growth is measured on the server.
#include <chrono>
#include <limits>

#include "sim/spells/dot_authority.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// The caster stands on tile (10, 10) of floor 1, and the tests below work out their distances from
// that tile. Moving it changes which reason a case should give.
class TargetingTest : public SpellTest {
 protected:
  void SetUp() override {
    // 9002 and 9034 have no cooldown because tests cast them again straight after an accepted
    // cast, with no tick between. The ranges are small, so one tile decides between a hit and a
    // refusal.
    balance(R"([{"id": 9002, "range": 5, "cooldownSeconds": 0, "power": {"damageMinX": 1}},
                {"id": 9003, "range": 6, "areaRadius": 2, "cooldownSeconds": 0, "power": {"damageMinX": 1}},
                {"id": 9008, "range": 5, "chainJumps": 3, "areaRadius": 4, "cooldownSeconds": 0,
                 "power": {"damageMinX": 1}},
                {"id": 9010, "range": 5, "manaPerSecond": 5, "channelMaxSeconds": 10, "tickIntervalSeconds": 1,
                 "cooldownSeconds": 0, "power": {"damageMinX": 1}},
                {"id": 9034, "range": 2, "cooldownSeconds": 0},
                {"id": 9036, "range": 6, "areaRadius": 12, "buffDurationSeconds": 15},
                {"id": 9055, "range": 6, "areaRadius": 2, "power": {"damageMinX": 1}},
                {"id": 9062, "range": 6}])",
            R"({"offensiveGroupCooldownSeconds": 0})");
    room(1);
    room(2);
    caster = &t.addActor("c", 1, 10, 10);
    // Ample mana keeps a shortage from being the reason for a refusal, which would hide the
    // targeting rule under test.
    caster->mana = caster->maxMana = 10000;
  }
  // Takes the intent by value and fills in the caster, so a test names just the fields it is
  // about. The cast goes straight to SpellAuthority, without a simulation step around it.
  std::vector<SimEvent> cast(CastSpellIntent i) {
    i.actorId = "c";
    return SpellAuthority::applyCastSpell(ctx(), i);
  }
  // Set in SetUp and used after tests add more actors, so it relies on the world keeping an
  // actor's address when others join.
  HeadlessActor* caster = nullptr;
};

TEST_F(TargetingTest, SingleTargetRangeIsChebyshev) {
  // Five tiles off on both axes: the larger difference is 5, within the range of 5, while a
  // straight-line measure would give about 7.1 and refuse it. The next monster differs by 6 on one
  // axis, and that alone puts it out.
  const auto& near = monster(1, 15, 15);
  const auto& far = monster(1, 16, 15);
  EXPECT_EQ(castReason(cast({.spellId = 9002, .entityId = near.entityId})), "<accepted>");
  EXPECT_EQ(castReason(cast({.spellId = 9002, .entityId = far.entityId})), "range");
  EXPECT_EQ(caster->targetEntityId, far.entityId) << "a refused cast still records its target";
}

TEST_F(TargetingTest, MagicWallOnTheTargetsOwnTileBlocksTheLine) {
  // Three tiles away and well within range 5, so the wall is what refuses the cast. The target's
  // own tile counts as part of the line.
  const auto& m = monster(1, 13, 10);
  t.world->applyMagicWallOverlay(13, 10, 1, 10);
  EXPECT_EQ(castReason(cast({.spellId = 9002, .entityId = m.entityId})), "line_of_sight");
}

TEST_F(TargetingTest, MissingCentreCoordinatesAreNoTarget) {
  // Half a centre is no centre: the absent axis is not filled in from the caster's tile. Both axes
  // are left out in turn.
  EXPECT_EQ(castReason(cast({.spellId = 9062, .centerTileX = 12})), "no_target");
  EXPECT_EQ(castReason(cast({.spellId = 9055, .centerTileY = 12})), "no_target");
  EXPECT_EQ(castReason(cast({.spellId = 9002})), "<accepted>") << "a single-target spell without any target passes";
}

TEST_F(TargetingTest, HealsNeedNoRangeOnOneself) {
  // Ten tiles away against a range of 2. The same heal passes without a target because it then
  // falls on the caster.
  t.addActor("far", 1, 20, 20);
  EXPECT_EQ(castReason(cast({.spellId = 9034})), "<accepted>");
  EXPECT_EQ(castReason(cast({.spellId = 9034, .targetActorId = "far"})), "range");
}

TEST_F(TargetingTest, AGroundTargetPastAWallLandsBeforeIt) {
  // The wall stands on x = 13, between the caster at 10 and the centre at 15. That centre is five
  // tiles away, within range 6, so the cast is accepted and its landing point is pulled back to x
  // = 12, the last tile before the wall.
  t.world->applyMagicWallOverlay(13, 10, 1, 10);
  const auto events = cast({.spellId = 9003, .centerTileX = 15, .centerTileY = 10});
  const auto casts = eventsOf<SpellCastEvent>(events);
  ASSERT_EQ(casts.size(), 1u);
  ASSERT_TRUE(casts[0].accepted);
  EXPECT_EQ(casts[0].toTileX, 12);
  EXPECT_EQ(casts[0].toTileY, 10);
}

// Every spell is range-checked against the caster's floor and tile: area
// spells by their centre, chains by their first hop, drains at cast and on
// every tick, wild growth by its centre. Nothing is paid for a refusal.
TEST_F(TargetingTest, ServerMeasuresEveryReach) {
  // One tile away by its coordinates, so distance alone would let it pass; the floor has to be
  // compared too. The same holds for the actor at (12, 12).
  const auto& onOtherFloor = monster(2, 11, 10);
  const auto& farMonster = monster(1, 30, 10);
  t.addActor("elsewhere", 2, 12, 12);
  t.addActor("farActor", 1, 25, 10);
  struct Case {
    const char* name;
    CastSpellIntent intent;
    const char* reason;
  };
  // Built after the spawns because the intents carry their entity ids. The wild growth case shows
  // that the centre is what counts: it lies 15 tiles off against a range of 6, though a radius of
  // 12 would bring the area's edge to within three tiles of the caster.
  const Case cases[] = {
      {"area centre 20 tiles away", {.spellId = 9003, .centerTileX = 30, .centerTileY = 10}, "range"},
      {"area named at a monster on another floor", {.spellId = 9003, .entityId = onOtherFloor.entityId}, "range"},
      {"area named at an actor on another floor", {.spellId = 9003, .targetActorId = "elsewhere"}, "range"},
      {"chain whose first hop is out of range", {.spellId = 9008, .entityId = farMonster.entityId}, "range"},
      {"chain into another floor", {.spellId = 9008, .entityId = onOtherFloor.entityId}, "range"},
      {"chain out of range with its centre on the caster",
       {.spellId = 9008, .entityId = farMonster.entityId, .centerTileX = 10, .centerTileY = 10},
       "range"},
      {"chain at an actor out of range with its centre beside the caster",
       {.spellId = 9008, .targetActorId = "farActor", .centerTileX = 11, .centerTileY = 10},
       "range"},
      {"chain into another floor with a centre in range",
       {.spellId = 9008, .entityId = onOtherFloor.entityId, .centerTileX = 12, .centerTileY = 10},
       "range"},
      {"drain out of range", {.spellId = 9010, .entityId = farMonster.entityId}, "range"},
      {"drain of an actor on another floor", {.spellId = 9010, .targetActorId = "elsewhere"}, "range"},
      {"wild growth out of range", {.spellId = 9036, .centerTileX = 25, .centerTileY = 25}, "range"},
      {"wild growth without a centre", {.spellId = 9036}, "no_target"},
      {"ground field out of range", {.spellId = 9055, .centerTileX = 18, .centerTileY = 10}, "range"},
  };
  for (const Case& c : cases) {
    const std::int64_t mana = caster->mana;
    EXPECT_EQ(castReason(cast(c.intent)), c.reason) << c.name;
    EXPECT_EQ(caster->mana, mana) << c.name;
    // The cases share one world, so anything a refused cast left behind, such as a queued impact
    // or a blocked tile, would also fail the cases after it.
    EXPECT_TRUE(t.world->spells.pendingImpacts.empty()) << c.name;
    EXPECT_TRUE(t.world->walkBlockOverlays.empty()) << c.name;
    EXPECT_TRUE(ports.hits.empty()) << c.name;
  }
}

// The chain strikes creatures, never a tile: a centre the intent also carries
// neither excuses a far first hop nor refuses a near one.
TEST_F(TargetingTest, AChainIsMeasuredByItsFirstHopNotItsCentre) {
  // Four tiles away, within range 5, while the centre sent along lies 15 tiles off. Measuring the
  // centre would refuse this cast.
  const auto& near = monster(1, 14, 10);
  const auto events = cast({.spellId = 9008, .entityId = near.entityId, .centerTileX = 25, .centerTileY = 10});
  EXPECT_EQ(castReason(events), "<accepted>");
  ASSERT_FALSE(t.world->spells.pendingImpacts.empty()) << "the first hop is queued";
}

TEST_F(TargetingTest, CentresOutsideTheFloorAreRefusedBeforeAnyWalk) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // At the integer limits a plain subtraction such as kMin - 10 overflows, which is undefined for
  // signed integers, so such a centre must be refused before any distance is computed. The other
  // pairs go just past an edge or to the top of the 32-bit range.
  const std::pair<std::int64_t, std::int64_t> centres[] = {{kMax, kMax}, {kMin, kMin}, {2'147'483'647, 10},
                                                           {-5, 10},     {10, 40},     {kMax, kMin}};
  const auto start = std::chrono::steady_clock::now();
  for (const auto& [x, y] : centres) {
    // 9002 is in the list although it aims at a single target: with no target and no centre it
    // passes, but a centre outside the floor still refuses it.
    for (std::int64_t spell : {9003, 9036, 9055, 9062, 9002}) {
      EXPECT_EQ(castReason(cast({.spellId = spell, .centerTileX = x, .centerTileY = y})), "range")
          << spell << " at " << x << "," << y;
    }
  }
  // Thirty casts must fit in one second. A line or area walked tile by tile towards such a centre
  // would run far beyond that.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(ports.hits.empty());
}

TEST_F(TargetingTest, ADrainEndsWhenItsTargetWalksOutOfRange) {
  HeadlessMonsterSnapshot& m = monster(1, 13, 10, 1000);
  ASSERT_EQ(castReason(cast({.spellId = 9010, .entityId = m.entityId})), "<accepted>");
  ASSERT_EQ(caster->lifeDrainTargetEntityId, m.entityId);
  m.x = 25 * 16;  // walks away, line still clear
  // Uses the default rule ports instead of the fixture's context, so that a drain tick that landed
  // would show in the monster's hit points.
  SpellContext c{*t.world, SpellRulePorts::defaults()};
  // Twenty steps of 0.05 make one second, the spell's tick interval. No step ran between the cast
  // and the move, so the first drain tick already finds the target 15 tiles away.
  for (int i = 0; i < 20; ++i) (void)DotAuthority::tickAll(c, 0.05);
  EXPECT_FALSE(caster->lifeDrainTargetEntityId) << "out of range on its next tick, the channel ends";
  EXPECT_EQ(m.hp, 1000) << "no drain tick lands beyond range";
}

}  // namespace
}  // namespace quill::sim::testing
