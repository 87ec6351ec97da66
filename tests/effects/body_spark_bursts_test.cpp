/*
 * Checks the short spark effects played on a creature's body: their spark counts and lifetimes,
 * how each spark starts and fades, and what ends them. The tests build an effect over a
 * CreatureHandle, step it by hand with update, then render it into a RecordingCanvas whose
 * recorded draws are counted. Time moves only through update, so a render shows the state left by
 * the last step. The tests own the creature through a shared_ptr, and dropping that pointer is how
 * a body leaves the world.
 */
#include <gtest/gtest.h>

#include <memory>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/body_spark_bursts.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;

std::shared_ptr<Creature> body() {
  return std::make_shared<Creature>(CreatureSnapshot{.netId = 5, .kind = CreatureKind::hero, .x = 48, .y = 32});
}

// Counts only circle commands, so the bars of a cross spark, which are not circles, stay out of
// the sum.
int circlesIn(const RecordingCanvas& canvas) {
  int n = 0;
  for (const auto& c : canvas.draws()) n += c.op == RecordingCanvas::Op::drawCircle ? 1 : 0;
  return n;
}

TEST(SparkBursts, EachFamilyHasItsSparksLifeAndCrosses) {
  const auto b = body();
  struct Case {
    const char* name;
    std::shared_ptr<SparkBurstEffect> burst;
    std::size_t sparks;
    double seconds;
    int crosses;
  };
  const Case cases[] = {
      {"health potion", PotionEffect::health(CreatureHandle(b)), 15, 0.75, 5},
      {"heal", std::make_shared<ExuraEffect>(CreatureHandle(b)), 16, 0.85, 5},
      {"light", std::make_shared<GreatLightEffect>(CreatureHandle(b)), 14, 0.9, 0},
      {"haste", std::make_shared<HasteEffect>(CreatureHandle(b), false), 12, 0.7, 0},
      {"strong haste", std::make_shared<HasteEffect>(CreatureHandle(b), true), 16, 0.7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.burst->sparks().size(), c.sparks) << c.name;
    EXPECT_DOUBLE_EQ(c.burst->duration(), c.seconds) << c.name;
    int crosses = 0;
    for (const auto& s : c.burst->sparks()) crosses += s.cross ? 1 : 0;
    EXPECT_EQ(crosses, c.crosses) << c.name;
    EXPECT_EQ(c.burst->priority(), SparkBurstEffect::kPriority) << c.name;
  }
  EXPECT_EQ(PotionEffect::mana(CreatureHandle(b))->sparkArgb(), PotionEffect::kManaArgb);
}

TEST(SparkBursts, ASparkWaitsForItsDelayBeforeItMovesOrShows) {
  const auto b = body();
  ExuraEffect heal(CreatureHandle(b), ExuraEffect::kBloomArgb, ExuraEffect::kSparkArgb, EffectRandom(3));
  // A copy, not a reference: update moves the sparks in place, and the comparison below needs
  // where they started.
  const auto before = heal.sparks();
  heal.update(0.04);
  RecordingCanvas canvas;
  heal.render(canvas);
  int waiting = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& now = heal.sparks()[i];
    if (before[i].delay > 0.04) {
      ++waiting;
      EXPECT_EQ(now.x, before[i].x) << i;
      EXPECT_EQ(now.y, before[i].y) << i;
    } else {
      EXPECT_NE(now.y, before[i].y) << i;
    }
  }
  ASSERT_GT(waiting, 0) << "the inner sparks wait at least 0.05 s";
  // The glow and two discs for each shown spark (a cross is two bars and a glint).
  int shownDiscs = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].delay <= 0.04) shownDiscs += before[i].cross ? 1 : 2;
  }
  EXPECT_EQ(circlesIn(canvas), 1 + shownDiscs);
}

TEST(SparkBursts, FaintSparksAreSkippedSoTheLastFramesShowOnlyTheGlow) {
  const auto b = body();
  HasteEffect haste(CreatureHandle(b), true, EffectRandom(9));
  // 41 steps of 1/60 s make about 0.683 s of the strong haste's 0.7 s, so the effect is still
  // alive but nearly faded. One more step would reach the end of its life.
  for (int i = 0; i < 41; ++i) haste.update(1 / 60.0);
  ASSERT_FALSE(haste.ended());
  RecordingCanvas canvas;
  haste.render(canvas);
  // f is about 0.024: 210 f rounds to 5, at most 7, so no spark is drawn.
  EXPECT_EQ(circlesIn(canvas), 1);
}

TEST(SparkBursts, EndWithTheirLifeOrWhenTheBodyDiesOrLeaves) {
  struct Case {
    const char* name;
    double dt;
    bool dies;
    bool leaves;
    bool ended;
  };
  // The potion lives 0.75 s, so 0.1 s leaves it running and 0.9 s ends it by time. The two body
  // cases step only 0.01 s, so that nothing but the body can be what ended them.
  const Case cases[] = {
      {"running", 0.1, false, false, false},
      {"life over", 0.9, false, false, true},
      {"the body starts dying", 0.01, true, false, true},
      {"the body left the world", 0.01, false, true, true},
  };
  for (const Case& c : cases) {
    // Not const, because the leaving case resets it. This is the only owning pointer in the test,
    // so the reset destroys the creature while the effect still has its handle.
    auto b = body();
    PotionEffect potion(CreatureHandle(b), PotionEffect::kHealthArgb, PotionEffect::kHealthHighlightArgb);
    if (c.dies) b->beginDeath();
    if (c.leaves) b.reset();
    potion.update(c.dt);
    EXPECT_EQ(potion.ended(), c.ended) << c.name;
  }
}

TEST(SparkBursts, FollowTheirBody) {
  const auto b = body();
  GreatLightEffect light{CreatureHandle(b)};
  // The body moves after the effect was made, so a position remembered from construction would
  // fail here.
  b->snapTo(engine::Vector2(100, 80));
  light.update(0.02);
  EXPECT_EQ(light.position(), engine::Vector2(100, 80));
  RecordingCanvas canvas;
  light.render(canvas);
  ASSERT_FALSE(canvas.draws().empty());
  // Mapping the local origin through the first draw's matrix gives the world point it is drawn
  // around, which shows that render moves the canvas to the body.
  EXPECT_EQ(canvas.draws().front().matrix.map(engine::Vector2(0, 0)), engine::Vector2(100, 80));
}

TEST(SparkBursts, AHostTakesOnlySoManyAtOnce) {
  const auto b = body();
  engine::Component host;
  int taken = 0;
  // The third argument is the limit: the first 10 effects are accepted and the other 90 refused.
  // No update runs in between, so none can end and free a place.
  for (int i = 0; i < 100; ++i) taken += addBoundedEffect(host, std::make_shared<ExuraEffect>(CreatureHandle(b)), 10) ? 1 : 0;
  EXPECT_EQ(taken, 10);
  EXPECT_FALSE(addBoundedEffect(host, nullptr));
}

}  // namespace
}  // namespace quill::client
