// Frost, hail and the auras that stay on a creature while its status does,
// stepped over real creatures whose statuses the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/status_auras.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using engine::Vector2;

// The corner (64, 48) is tile (4, 3), so the body's middle is (72, 56).
std::shared_ptr<Creature> statusAurasCreature(std::int64_t id) {
  return std::make_shared<Creature>(
      CreatureSnapshot{.netId = id, .kind = CreatureKind::monster, .x = 64, .y = 48, .hp = 20, .maxHp = 20});
}

TEST(StatusAuras, AnAuraMadeBeforeItsStatusOutlivesItsGraceOnlyIfTheStatusComes) {
  // The three auras are built and stepped through their shared base, so one loop covers them. Each
  // case pairs an aura with the call that sets its own status.
  struct Case {
    const char* name;
    double grace;
    std::function<std::shared_ptr<PlacedEffect>(const CreatureHandle&)> make;
    std::function<void(Creature&)> apply;
  };
  const Case cases[] = {
      {"frost", 0.15, [](const CreatureHandle& c) { return std::make_shared<FrostAuraEffect>(c, 3); },
       [](Creature& c) { c.applyFreeze(3); }},
      {"confusion", 0.12, [](const CreatureHandle& c) { return std::make_shared<ConfusionAuraEffect>(c, 3); },
       [](Creature& c) { c.applyConfusionStun(3); }},
      {"bleeding", 0.12, [](const CreatureHandle& c) { return std::make_shared<BleedingAuraEffect>(c, 3); },
       [](Creature& c) { c.applyBleeding(3); }},
  };
  for (const Case& c : cases) {
    const auto bare = statusAurasCreature(1);
    const auto struck = statusAurasCreature(2);
    const auto withoutStatus = c.make(CreatureHandle(bare));
    const auto withStatus = c.make(CreatureHandle(struck));
    double t = 0;
    // This stops just short of the grace. Frost takes seven steps to 0.14 s of its 0.15 s, so
    // neither aura may have ended although no status is set yet.
    while (t < c.grace - 0.02) {
      withoutStatus->update(0.02);
      withStatus->update(0.02);
      t += 0.02;
    }
    EXPECT_FALSE(withoutStatus->ended()) << c.name << ": within its grace";
    c.apply(*struck);
    // Four more steps add 0.08 s and carry each aura past its grace, where the status alone
    // decides.
    for (int i = 0; i < 4; ++i) {
      withoutStatus->update(0.02);
      withStatus->update(0.02);
    }
    EXPECT_TRUE(withoutStatus->ended()) << c.name << ": no status after the grace";
    EXPECT_FALSE(withStatus->ended()) << c.name;
    // The status still has most of its 3 s to run, so it is the death that ends the aura.
    struck->setVitals(0, 20);
    withStatus->update(0.02);
    EXPECT_TRUE(withStatus->ended()) << c.name << ": ends the frame its creature falls";
  }
}

TEST(StatusAuras, OneCreatureAlwaysShowsOneLayoutAndTwoCreaturesDiffer) {
  const auto a = statusAurasCreature(7);
  const auto b = statusAurasCreature(8);
  // The first two auras share a creature but not a duration, so equal angles show that the layout
  // hangs on the creature alone. An aura made again then looks as it did before.
  FrostAuraEffect f1(CreatureHandle(a), 2);
  FrostAuraEffect f2(CreatureHandle(a), 5);
  FrostAuraEffect f3(CreatureHandle(b), 2);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(f1.flakes()[i].angle, f2.flakes()[i].angle);
  EXPECT_NE(f1.flakes()[0].angle, f3.flakes()[0].angle);
  ConfusionAuraEffect c1(CreatureHandle(a), 2);
  ConfusionAuraEffect c2(CreatureHandle(a), 2);
  ConfusionAuraEffect c3(CreatureHandle(b), 2);
  EXPECT_DOUBLE_EQ(c1.stars()[2].orbit, c2.stars()[2].orbit);
  EXPECT_NE(c1.stars()[2].orbit, c3.stars()[2].orbit);
  BleedingAuraEffect d1(CreatureHandle(a), 2);
  BleedingAuraEffect d2(CreatureHandle(a), 2);
  EXPECT_DOUBLE_EQ(d1.drops()[4].x, d2.drops()[4].x);
}

TEST(StatusAuras, AnAuraFollowsItsCreatureAndSitsOnItsTile) {
  const auto a = statusAurasCreature(3);
  a->applyFreeze(3);
  FrostAuraEffect frost(CreatureHandle(a), 3);
  frost.update(0.02);
  // The box starts at the creature's corner, not at its middle.
  EXPECT_EQ(frost.boxTopLeft(), Vector2(64, 48));
  RecordingCanvas canvas;
  frost.render(canvas);
  const auto draws = canvas.draws();
  ASSERT_FALSE(draws.empty());
  // The first draw is a circle of 0.42 tiles, centred 0.8 px below the tile's middle. Its
  // coordinates are the box's own, so the creature's place does not enter into them.
  EXPECT_NEAR(draws[0].radius, 6.72, 1e-9);
  EXPECT_EQ(draws[0].points.at(0), Vector2(8, 8.8));
}

TEST(Hailstorm, ItsStonesAndBoxFollowItsRadiusAndTwoStormsDiffer) {
  struct Case {
    int tiles;
    std::size_t stones;
    double box;
  };
  // Both cases fit 28 stones plus 4 a tile, and a box of twice the radius plus 8 px. For 2 tiles
  // that is 36 stones and 64 + 8 = 72. A radius of zero still makes a storm.
  for (const Case& c : {Case{2, 36, 72}, Case{0, 28, 8}}) {
    HailstormBurstEffect storm(c.tiles, Vector2(100, 100));
    EXPECT_EQ(storm.stones().size(), c.stones);
    EXPECT_DOUBLE_EQ(storm.boxSize(), c.box);
    for (const auto& h : storm.stones()) {
      // The stones scatter around a point raised by 0.35 of the radius, 11.2 px for 2 tiles. With
      // radius 0 they must all lie at the centre, apart from rounding.
      EXPECT_LE(std::hypot(h.x, h.y + 0.35 * c.tiles * 16), c.tiles * 16 + 1e-9);
      EXPECT_LE(h.delay, 0.25);
    }
  }
  // No seed is given, so two storms at one place must differ.
  HailstormBurstEffect a(2, Vector2(0, 0));
  HailstormBurstEffect b(2, Vector2(0, 0));
  EXPECT_NE(a.stones()[0].x, b.stones()[0].x);
  // Seventeen steps of 0.05 s come to the storm's whole life.
  for (int i = 0; i < 17; ++i) a.update(0.05);
  EXPECT_TRUE(a.ended()) << "0.85 s";
}

TEST(IceShatter, ShardsFlyOutFallBackAndStopDriftingSideways) {
  IceShatterBurst shatter(Vector2(50, 50), EffectRandom(4));
  const double vx0 = shatter.shards()[0].vx;
  const double vy0 = shatter.shards()[0].vy;
  shatter.update(0.1);
  shatter.update(0.1);
  EXPECT_NEAR(shatter.shards()[0].vy, vy0 + 24, 1e-9) << "120 px/s² down, no drag";
  // Drag is a power of the time passed, so two steps of 0.1 s slow a shard as much as one of 0.2 s
  // would, to about 0.68 of its sideways speed. In the same time gravity adds 120 * 0.2 = 24 to
  // vy.
  EXPECT_NEAR(shatter.shards()[0].vx, vx0 * std::pow(0.15, 0.2), 1e-9);
  EXPECT_EQ(shatter.shards().size(), 16u);
  EXPECT_NEAR(shatter.boxSize(), 36.96, 1e-9);
  shatter.update(0.3);
  EXPECT_TRUE(shatter.ended());
}

TEST(BloodAura, ItsBoxRingsAndLifeFollowItsBody) {
  const auto body = statusAurasCreature(4);
  // The radius of 3 tiles is 48 px, the limit for the first ring. The second is held to 0.72 of
  // that, 34.56 px.
  BloodAuraEffect aura(CreatureHandle(body), 3, 2.0);
  EXPECT_DOUBLE_EQ(aura.boxSize(), 128);
  // A step of no time puts the aura on its body without ageing it, so the 2 s life is still whole
  // when the steps below are counted.
  aura.update(0.0);
  EXPECT_EQ(aura.position(), Vector2(72, 56)) << "centred on the body";
  RecordingCanvas canvas;
  aura.render(canvas);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_LE(draws[0].radius, 48);
  EXPECT_LE(draws[1].radius, 34.56 + 1e-9);
  // Another player's aura runs its whole time whatever its status.
  for (int i = 0; i < 19; ++i) aura.update(0.1);
  EXPECT_FALSE(aura.ended());
  aura.update(0.11);
  EXPECT_TRUE(aura.ended());
  // The hero's ends with its time left.
  double left = 1;
  // The callback reads left by reference, so setting it to 0 ends the aura at the next update,
  // long before its 5 s are over.
  BloodAuraEffect own(CreatureHandle(body), 3, 5.0, [&] { return left; });
  own.update(0.1);
  left = 0;
  own.update(0.1);
  EXPECT_TRUE(own.ended());
}

TEST(Confusion, TheQuestionMarkGoesInTheLastMomentAndTheStarsFadeBefore) {
  const auto dazed = statusAurasCreature(5);
  // The status lasts far longer than the aura's 1 s, so what changes below comes from the aura's
  // own clock, at 0.5, 0.9 and 0.97 s.
  dazed->applyConfusionStun(10);
  ConfusionAuraEffect aura(CreatureHandle(dazed), 1.0);
  aura.update(0.5);
  EXPECT_DOUBLE_EQ(aura.fade(), 1);
  EXPECT_TRUE(aura.asks());
  aura.update(0.4);
  EXPECT_LT(aura.fade(), 1);
  EXPECT_TRUE(aura.asks());
  aura.update(0.07);
  EXPECT_FALSE(aura.asks()) << "t = 0.97";
  EXPECT_FALSE(aura.ended());
}

TEST(BreathOfForest, ItDrawsNothingOnceItsHealEnds) {
  const auto healed = statusAurasCreature(6);
  double left = 2;
  BreathOfForestEffect breath(CreatureHandle(healed), [&] { return left; });
  EXPECT_EQ(breath.motes().size(), 12u);
  breath.update(0.1);
  RecordingCanvas shown;
  breath.render(shown);
  // The twelve motes and one more draw.
  EXPECT_EQ(shown.draws().size(), 13u);
  // Nothing is updated between this and the render, so render itself must ask how much is left.
  // The effect is marked as ended only by the update that follows.
  left = 0;
  RecordingCanvas gone;
  breath.render(gone);
  EXPECT_TRUE(gone.draws().empty());
  breath.update(0.1);
  EXPECT_TRUE(breath.ended());
}

}  // namespace
}  // namespace quill::client
