#include <gtest/gtest.h>

#include <cmath>

#include "components/game/world/view_zoom.h"

namespace quill::client {
namespace {

TEST(VisionScale, OfflineOneAndOnlineThreeOverTheZoomWithItsFloorAtSixtyPercent) {
  EXPECT_EQ(visionScale(true, 100), 1);
  // At 60 % (and below, online) the view reaches 5/3 as far.
  EXPECT_NEAR(visionScale(true, 60), 5.0 / 3.0, 1e-12);
  EXPECT_NEAR(visionScale(true, 25), 5.0 / 3.0, 1e-12);
  EXPECT_EQ(visionScale(true, 200), 0.5);
  EXPECT_EQ(visionScale(false, 200), 1);
  EXPECT_EQ(visionScale(false, 25), 1);
}

TEST(ThreatZoomAnimator, DeepensAtOnceAndReturnsAfterTheHoldWithoutOvershoot) {
  ThreatZoomAnimator a;
  EXPECT_TRUE(a.isIdle());
  a.update(1.0 / 60, 0.6);
  EXPECT_EQ(a.target, 0.6);
  EXPECT_LT(a.current, 1);
  for (int i = 0; i < 240; ++i) a.update(1.0 / 60, 0.6);
  EXPECT_EQ(a.current, 0.6) << "it lands exactly on its target";
  a.update(1.0 / 60, 0.8);
  EXPECT_EQ(a.target, 0.6) << "the target only deepens while a zoom-out is wanted";
  double last = a.current;
  for (int i = 0; i < 89; ++i) a.update(1.0 / 60, 1);
  EXPECT_EQ(a.target, 0.6) << "held for 1.5 s";
  for (int i = 0; i < 300; ++i) {
    a.update(1.0 / 60, 1);
    EXPECT_GE(a.current, last);
    EXPECT_LE(a.current, 1);
    last = a.current;
  }
  EXPECT_TRUE(a.isIdle());
  a.update(-1, 0.5);
  EXPECT_EQ(a.current, 1) << "a frame without time moves nothing";
}

TEST(ViewTests, CapsAnimationSpeedAndTheVisibleRect) {
  EXPECT_EQ(walkAnimSpeedFactor(96, 32), 3);
  EXPECT_EQ(walkAnimSpeedFactor(200, 32), 4);
  EXPECT_EQ(walkAnimSpeedFactor(0, 32), 1);
  EXPECT_EQ(walkAnimSpeedFactor(4, 32), 0.25);
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 100, 100);
  EXPECT_FALSE(aabbOverlapsView(view, -10, 0, 10, 10));
  EXPECT_TRUE(aabbOverlapsView(view, -10, 0, 11, 10));
  const engine::Rect big = engine::Rect::fromLTWH(0, 0, 400, 300);
  const engine::Rect capped = capVisibleWorldRect(big, engine::Vector2(300, 600), 3);
  EXPECT_EQ(capped.right - capped.left, 100);
  EXPECT_EQ(capped.bottom - capped.top, 200);
  EXPECT_EQ(capped.left, 150);
  EXPECT_EQ(capVisibleWorldRect(big, std::nullopt, 3).right, 400);
}

}  // namespace
}  // namespace quill::client
