// The delayed impact queue at the fixed 0.05 s step, and the spells on it.
#include <stdexcept>

#include "sim/combat/actor_vitals.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// Queues delayed spell impacts, steps them by 0.05 s and checks in which tick, on whom and in what
// order they land. An impact enters the world's pendingImpacts either directly through
// GroundSlamAuthority or by way of a spell in SpellAuthority; tickUntilHits then drives the queue,
// and impacts that fall due reach the recording ports. The queue lives in the world and the record
// in the ports, so both carry over between calls within a test, while tick numbers start again at
// 1 with each call.
class ImpactTest : public SpellTest {
 protected:
  // SpellTest::TearDown clears the balance, so it is loaded anew for each test. Targets are placed
  // relative to the caster c at tile (10, 10).
  void SetUp() override {
    balance(R"([{"id": 9048, "range": 8, "power": {"damageMinX": 1}},
                {"id": 9008, "chainJumps": 3, "areaRadius": 4, "power": {"damageMinX": 1}},
                {"id": 9058, "range": 8, "areaRadius": 6, "power": {"damageMinX": 1}},
                {"id": 9049, "range": 5, "power": {"damageMinX": 1}}])");
    room(1);
    t.addActor("c", 1, 10, 10);
  }
  // The 1-based ticks in which the recorded hits landed.
  std::vector<int> tickUntilHits(int ticks) {
    std::vector<int> when;
    for (int i = 1; i <= ticks; ++i) {
      const std::size_t before = ports.hits.size();
      (void)GroundSlamAuthority::tick(ctx(), 0.05);
      // One number per hit: two hits in tick 3 give 3 twice. Counting from the size before the
      // tick leaves out hits recorded by earlier calls.
      for (std::size_t k = before; k < ports.hits.size(); ++k) when.push_back(i);
    }
    return when;
  }
};

TEST_F(ImpactTest, DelaysFallDueByRepeatedSubtraction) {
  const auto& m = monster(1, 12, 10);
  // On paper 0.45 s is nine steps, but rounding leaves a tiny positive remainder after the ninth
  // subtraction, so the hit lands in the tenth. In the same way 0.3 s needs seven steps instead of
  // six.
  GroundSlamAuthority::queue(*t.world, CastSpellIntent{"c", 9048, m.entityId}, 0.45);
  EXPECT_EQ(tickUntilHits(12), (std::vector<int>{10}));
  GroundSlamAuthority::queue(*t.world, CastSpellIntent{"c", 9048, m.entityId}, 0.3);
  EXPECT_EQ(tickUntilHits(12), (std::vector<int>{7}));
}

TEST_F(ImpactTest, ChainHopsStrikeOneAfterAnother) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(monster(1, 12 + 2 * i, 10).entityId);
  // The first target plus two jumps makes three hits. The monsters stand two tiles apart, within
  // the radius of 3.
  balance(R"([{"id": 9008, "chainJumps": 2, "areaRadius": 3, "power": {"damageMinX": 1}}])");
  (void)SpellAuthority::_attackChain(ctx(), CastSpellIntent{"c", 9008, ids[0]});
  EXPECT_EQ(tickUntilHits(12), (std::vector<int>{2, 6, 10}));
  ASSERT_EQ(ports.hits.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ports.hits[i].entityId, ids[i]);
  EXPECT_TRUE(t.world->spells.pendingImpacts.empty());
}

TEST_F(ImpactTest, AChainStopsWhenItsCasterLeaves) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(monster(1, 12 + 2 * i, 10).entityId);
  (void)SpellAuthority::_attackChain(ctx(), CastSpellIntent{"c", 9008, ids[0]});
  // Two ticks land the first hop and leave the later ones pending when the caster goes.
  EXPECT_EQ(tickUntilHits(2), (std::vector<int>{2}));
  t.world->removeActor("c");
  EXPECT_TRUE(tickUntilHits(12).empty());
  EXPECT_TRUE(t.world->spells.pendingImpacts.empty()) << "the rest of the chain is forgotten";
}

TEST_F(ImpactTest, RepeatsFireOnceMoreEach) {
  const auto& m = monster(1, 12, 10);
  // Two repeats on top of the first strike make three hits, each a whole interval after the one
  // before.
  GroundSlamAuthority::queueRepeating(*t.world, CastSpellIntent{"c", 9048, m.entityId}, 2, 0.5, 0.5);
  // 0.5 s is eleven steps of 0.05 s by repeated subtraction.
  EXPECT_EQ(tickUntilHits(40), (std::vector<int>{11, 22, 33}));
  // Id 7777 has no entry in the balance loaded above. Here 0.1 s reaches zero in the second
  // subtraction, so the first firing is spent after two ticks and its one repeat is what remains
  // queued.
  GroundSlamAuthority::queueRepeating(*t.world, CastSpellIntent{"c", 7777, m.entityId}, 1, 0.1, 0.1);
  (void)tickUntilHits(2);
  EXPECT_EQ(t.world->spells.pendingImpacts.size(), 1u) << "an id without a resolution still repeats";
}

// A shot or hop in flight belongs to the life and the place of the player it
// was loosed at: one who died and rose again, or jumped (even back onto the
// same tile), since is out of its way; a monster hop later in the same chain
// still strikes.
TEST_F(ImpactTest, AShotInFlightMissesAPlayerWhoDiedOrJumpedSinceItWasLoosed) {
  struct Case {
    const char* name;
    // Runs after the shots are queued and before the first tick, while both are in flight.
    void (*since)(HeadlessDungeonState& world);
    bool lands;
  };
  const Case cases[] = {
      {"stayed put", [](HeadlessDungeonState&) {}, true},
      {"died and was raised where it fell",
       [](HeadlessDungeonState& w) {
         (void)ActorVitals::setActorHp(w, "v", 0);
         (void)ActorVitals::setActorHp(w, "v", w.actorState("v")->maxHp);
       },
       false},
      {"jumped back onto its own tile", [](HeadlessDungeonState& w) { (void)w.relocateActorTo("v", 1, 12, 10); },
       false},
  };
  for (const Case& c : cases) {
    t.world->spells.pendingImpacts.clear();
    ports.hits.clear();
    // The passes share one world, so v is made afresh each time. Monsters of earlier passes stay,
    // which is why hits are counted by entity id below.
    t.world->removeActor("v");
    HeadlessActor& v = t.addActor("v", 1, 12, 10);
    v.pvpEnabled = true;
    t.world->actorState("c")->pvpEnabled = true;
    const auto& m = monster(1, 14, 10);
    GroundSlamAuthority::queue(*t.world, CastSpellIntent{"c", 9048, std::nullopt, "v"}, 0.3);
    // The chain reaches v after 0.3 s and the monster 0.1 s later; the 20 ticks below cover a full
    // second and so outlast both.
    GroundSlamAuthority::queueChainLightning(
        *t.world, CastSpellIntent{"c", 9008, m.entityId},
        {ChainLightningHop{std::nullopt, "v"}, ChainLightningHop{m.entityId, std::nullopt}}, 0.3, 0.1);
    c.since(*t.world);
    (void)tickUntilHits(20);
    std::vector<std::optional<std::string>> actorsHit;
    std::size_t monsterHits = 0;
    for (const RecordedHit& h : ports.hits) {
      if (h.actorId) actorsHit.push_back(h.actorId);
      if (h.entityId == m.entityId) ++monsterHits;
    }
    EXPECT_EQ(actorsHit.size(), c.lands ? 2u : 0u) << c.name << ": the arrow and the chain's first hop";
    EXPECT_EQ(monsterHits, 1u) << c.name << ": the chain goes on past the hop it dropped";
    EXPECT_TRUE(t.world->spells.pendingImpacts.empty()) << c.name;
  }
}

class ThrowingPorts : public RecordingPorts {
 public:
  std::int64_t explodeOn = 0;
  std::vector<SimEvent> applyAttackEntity(HeadlessDungeonState& w, const AttackEntityIntent& hit,
                                          const SpellHitOptions& o) override {
    // Throws before the base class records anything, so the failing hit leaves no entry in hits.
    if (hit.entityId == explodeOn) throw std::runtime_error("broken hit");
    return RecordingPorts::applyAttackEntity(w, hit, o);
  }
};

TEST_F(ImpactTest, AFailingImpactDoesNotDropTheOthersDueThatStep) {
  ThrowingPorts throwing;
  const auto& a = monster(1, 12, 10);
  const auto& b = monster(1, 13, 10);
  const auto& c = monster(1, 14, 10);
  throwing.explodeOn = b.entityId;
  t.addActor("d", 1, 11, 11);
  for (const auto* m : {&a, &b, &c}) {
    // All three fall due in the same step. Only b's impact is cast by d, so the recorded fault can
    // be traced to its caster.
    GroundSlamAuthority::queue(*t.world, CastSpellIntent{m == &b ? "d" : "c", 9048, m->entityId}, 0.05);
  }
  (void)GroundSlamAuthority::tick(SpellContext{*t.world, throwing}, 0.05);
  ASSERT_EQ(throwing.hits.size(), 2u);
  EXPECT_EQ(throwing.hits[0].entityId, a.entityId);
  EXPECT_EQ(throwing.hits[1].entityId, c.entityId);
  ASSERT_EQ(t.world->spells.impactFaults.size(), 1u);
  EXPECT_EQ(t.world->spells.impactFaults[0].actorId, "d");
  EXPECT_EQ(t.world->spells.impactFaults[0].operation, "deferred_spell:9048");
  EXPECT_TRUE(t.world->spells.pendingImpacts.empty());
}

TEST_F(ImpactTest, RainOfArrowsQueuesEachTargetOnceInTheCone) {
  const auto& primary = monster(1, 14, 10);
  const auto& inCone = monster(1, 15, 11);
  const auto& behindWall = monster(1, 16, 9);
  const auto& behind = monster(1, 7, 10);
  // The line from the caster at (10, 10) to the monster at (16, 9) crosses this wall tile; the
  // monster at (7, 10) stands on the side away from the primary target.
  t.world->applyMagicWallOverlay(15, 9, 1, 10);
  SpellAuthority::_queueRainOfArrowsImpacts(ctx(), CastSpellIntent{"c", 9058, primary.entityId});
  std::vector<std::int64_t> queued;
  for (const auto& p : t.world->spells.pendingImpacts) queued.push_back(*p.intent.entityId);
  EXPECT_EQ(queued, (std::vector<std::int64_t>{primary.entityId, inCone.entityId}));
  (void)behindWall;
  (void)behind;
  // The flight time follows the distance: four tiles of 16 are 64, which gives 54 / 240 = 0.225 s.
  EXPECT_NEAR(t.world->spells.pendingImpacts[0].remainingSeconds, (64.0 - 10.0) / 240.0, 1e-9);
}

TEST_F(ImpactTest, LeapLandsBesideItsTargetAndStrikesLater) {
  const auto& m = monster(1, 14, 10);
  HeadlessActor& c = *t.world->actorState("c");
  // The landing is resolved first and handed to _leap. Of the tiles around (14, 10) it is the one
  // on the caster's side.
  const auto landing = SpellAuthority::_resolveLeapLanding(ctx(), CastSpellIntent{"c", 9049, m.entityId}, {14, 10});
  ASSERT_TRUE(landing);
  EXPECT_EQ(*landing, (TileXY{13, 10}));
  const auto events = SpellAuthority::_leap(ctx(), CastSpellIntent{"c", 9049, m.entityId}, c, landing);
  ASSERT_EQ(eventsOf<TravelEvent>(events).size(), 1u);
  EXPECT_EQ(c.tileX(), 13);
  EXPECT_TRUE(ports.hits.empty());
  // The move happens at once, but the strike waits in the queue until the tenth tick.
  EXPECT_EQ(tickUntilHits(12), (std::vector<int>{10}));
}

}  // namespace
}  // namespace quill::sim::testing
