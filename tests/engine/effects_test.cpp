/*
 * Checks how effect controllers turn elapsed time into progress, and how MoveToEffect applies that
 * progress to its parent. advance() takes a time step and returns the part it did not need, which
 * lets one controller hand the rest to the next. An effect is added as a child of its target,
 * measures its path when it mounts, and then moves the target a little with each game->update().
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/effects/effect.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

TEST(EffectControllers, LinearProgressesWithTheTimerAndReturnsTheExcess) {
  LinearEffectController c(2);
  for (double expected : {0.25, 0.5, 0.75, 1.0}) {
    EXPECT_EQ(c.advance(0.5), 0);
    EXPECT_DOUBLE_EQ(c.progress(), expected);
  }
  EXPECT_TRUE(c.completed());
  LinearEffectController once(2);
  // The controller needs 2 of the 3 seconds, so 1 is left over.
  EXPECT_DOUBLE_EQ(once.advance(3), 1);
  EXPECT_TRUE(once.completed());
  EXPECT_EQ(LinearEffectController(0).progress(), 1) << "a duration of 0 is complete at once";
}

TEST(EffectControllers, ASequenceCarriesTheExcessIntoItsNextChild) {
  std::vector<std::unique_ptr<EffectController>> children;
  children.push_back(std::make_unique<LinearEffectController>(1));
  children.push_back(std::make_unique<LinearEffectController>(1));
  SequenceEffectController seq(std::move(children));
  // The first child takes 1 and passes 0.5 to the second, so nothing is left to return. The next
  // step of 1 finds only 0.5 still needed and returns the other 0.5.
  EXPECT_EQ(seq.advance(1.5), 0);
  EXPECT_EQ(seq.currentIndex(), 1u);
  EXPECT_DOUBLE_EQ(seq.progress(), 0.5);
  EXPECT_FALSE(seq.completed());
  EXPECT_DOUBLE_EQ(seq.advance(1), 0.5);
  EXPECT_TRUE(seq.completed());
}

TEST(EffectControllers, APauseHoldsItsProgressForItsDuration) {
  PauseEffectController pause(1, 1);
  EXPECT_EQ(pause.progress(), 1);
  pause.advance(0.5);
  EXPECT_EQ(pause.progress(), 1);
  EXPECT_FALSE(pause.completed());
  pause.advance(0.5);
  EXPECT_TRUE(pause.completed());
}

TEST(EffectControllers, ADelayedControllerStartsItsChildAfterTheDelay) {
  DelayedEffectController none(std::make_unique<LinearEffectController>(1));
  EXPECT_TRUE(none.started());
  DelayedEffectController later(std::make_unique<LinearEffectController>(1), 0.5);
  EXPECT_FALSE(later.started());
  later.advance(0.75);
  EXPECT_TRUE(later.started());
  // Of the 0.75 seconds, 0.5 go to the delay and 0.25 reach the child.
  EXPECT_DOUBLE_EQ(later.progress(), 0.25);
}

TEST(EffectControllers, ASpeedControllerWithoutAnEffectHasNoDuration) {
  SpeedEffectController speed(std::make_unique<LinearEffectController>(0), 10);
  // A duration at a given speed follows from the distance, which only an effect can supply. NaN
  // marks it as unknown, and since NaN equals nothing, isnan() is needed here.
  EXPECT_TRUE(std::isnan(speed.duration()));
}

TEST(MoveToEffect, MovesItsTargetToTheDestinationAndLeaves) {
  auto game = testing::makeMountedGame();
  auto target = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(0, 0)});
  game->world().add(target);
  game->update(0);
  auto effect = std::make_shared<MoveToEffect>(Vector2(10, 0), std::make_unique<LinearEffectController>(1));
  target->add(effect);
  game->update(0);  // mounts: the offset is measured
  EXPECT_DOUBLE_EQ(effect->measure(), 10);
  game->update(0.5);
  EXPECT_NEAR(target->x(), 5, 1e-5);
  // Other changes of the position made meanwhile are kept.
  target->setY(7);
  game->update(0.5);
  // The effect adds steps of its offset (10, 0) to the present position instead of writing an
  // absolute one, so the y of 7 set halfway survives.
  EXPECT_EQ(target->position().value(), Vector2(10, 7));
  EXPECT_TRUE(effect->isFinished());
  game->update(0);
  EXPECT_FALSE(target->hasChildren()) << "a finished effect removes itself";
}

// The distance is 0 and the speed infinite; 0 divided by infinity is 0, so the move counts as
// complete even though both updates pass no time.
TEST(MoveToEffect, AtUnlimitedSpeedTheMoveCompletesInTheFirstUpdateEvenWhenAlreadyThere) {
  auto game = testing::makeMountedGame();
  auto target = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(3, 4)});
  game->world().add(target);
  auto effect = std::make_shared<MoveToEffect>(
      Vector2(3, 4), std::make_unique<SpeedEffectController>(std::make_unique<LinearEffectController>(0),
                                                             std::numeric_limits<double>::infinity()));
  target->add(effect);
  game->update(0);
  game->update(0);
  EXPECT_TRUE(effect->isFinished());
  EXPECT_EQ(target->position().value(), Vector2(3, 4));
}

TEST(MoveToEffect, MountingUnderSomethingWithoutAPositionFails) {
  auto game = testing::makeMountedGame();
  game->world().add(std::make_shared<MoveToEffect>(Vector2(1, 1), std::make_unique<LinearEffectController>(1)));
  try {
    // Adding only queues the effect. The check for a position runs when it mounts, so the error
    // comes out of the update.
    game->update(0);
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Can only apply this effect to PositionProvider");
  }
}

}  // namespace
}  // namespace quill::engine
