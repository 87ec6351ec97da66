#include <gtest/gtest.h>

#include <cmath>

#include "components/game/map/view_zoom.h"
#include "engine/camera/camera_component.h"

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

TEST(WorldWindow, ItsMarginsCoverTheRestOfTheViewOnceAndItsFrameHugsItsEdge) {
  const engine::Vector2 view{1280, 720};
  const engine::Rect window = resolveGameWorldWindow(view, true, visionScale(true, 100), 3);
  const WorldWindowFrame frame = worldWindowFrame(view, window, 2);
  // Every pixel of the view is in the window or in exactly one margin band.
  double covered = (window.right - window.left) * (window.bottom - window.top);
  for (const engine::Rect& m : frame.margins) {
    covered += (m.right - m.left) * (m.bottom - m.top);
    EXPECT_FALSE(m.left < window.right && window.left < m.right && m.top < window.bottom && window.top < m.bottom);
  }
  EXPECT_DOUBLE_EQ(covered, view.x * view.y);
  // The frame is a 2-pixel ring just outside the window, never over the world.
  double ring = 0;
  for (const engine::Rect& b : frame.border) {
    ring += (b.right - b.left) * (b.bottom - b.top);
    EXPECT_FALSE(b.left < window.right && window.left < b.right && b.top < window.bottom && window.top < b.bottom);
  }
  const double w = window.right - window.left;
  const double h = window.bottom - window.top;
  EXPECT_DOUBLE_EQ(ring, (w + 4) * (h + 4) - w * h);

  // A window that fills the view (solo, or a view smaller than the reach) has neither.
  const WorldWindowFrame solo = worldWindowFrame(view, resolveGameWorldWindow(view, false, 1, 3), 2);
  EXPECT_TRUE(solo.margins.empty());
  EXPECT_TRUE(solo.border.empty());
  const engine::Vector2 narrow{400, 300};
  const WorldWindowFrame tight = worldWindowFrame(narrow, resolveGameWorldWindow(narrow, true, 1, 3), 2);
  EXPECT_TRUE(tight.margins.empty());
}

TEST(WorldWindow, OfflineIsTheViewportAndOnlineShowsTwelveTilesScaledByTheVision) {
  const engine::Rect off = resolveGameWorldWindow({1280, 720}, false, 1, 3);
  EXPECT_EQ(off.left, 0);
  EXPECT_EQ(off.right, 1280);
  EXPECT_EQ(off.bottom, 720);
  // Online at 100 %: 12 tiles of 16 pixels at zoom 3 = 576 pixels a side, centred.
  const engine::Rect on = resolveGameWorldWindow({1280, 720}, true, visionScale(true, 100), 3);
  EXPECT_EQ(on.right - on.left, 576);
  EXPECT_EQ(on.bottom - on.top, 576);
  EXPECT_EQ(on.left, 352);
  EXPECT_EQ(on.top, 72);
  // At 60 % (and below) 20 tiles: 12 x 5/3.
  const engine::Rect wide = resolveGameWorldWindow({4000, 4000}, true, visionScale(true, 25), 1);
  EXPECT_EQ(wide.right - wide.left, 320);
  // A window as large as the viewport has no margins; one axis may keep its margins alone.
  const engine::Rect full = resolveGameWorldWindow({300, 200}, true, 1, 3);
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.top, 0);
  EXPECT_EQ(full.right, 300);
  const engine::Rect tall = resolveGameWorldWindow({1280, 500}, true, 1, 3);
  EXPECT_EQ(tall.top, 0);
  EXPECT_EQ(tall.bottom, 500);
  EXPECT_EQ(tall.left, 352);
  // No size or no zoom: the whole viewport.
  EXPECT_EQ(resolveGameWorldWindow({0, 0}, true, 1, 3).right, 0);
  EXPECT_EQ(resolveGameWorldWindow({1280, 720}, true, 1, 0).right, 1280);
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
  const engine::Rect big = engine::Rect::fromLTWH(0, 0, 400, 300);
  const engine::Rect capped = engine::capVisibleWorldRect(big, engine::Vector2(300, 600), 3);
  EXPECT_EQ(capped.right - capped.left, 100);
  EXPECT_EQ(capped.bottom - capped.top, 200);
  EXPECT_EQ(capped.left, 150);
  EXPECT_EQ(engine::capVisibleWorldRect(big, std::nullopt, 3).right, 400);
  EXPECT_EQ(engine::capVisibleWorldRect(big, engine::Vector2(300, 600), 0).right, 400);
  // A window that shows more than the rectangle leaves it as it is.
  const engine::Rect same = engine::capVisibleWorldRect(big, engine::Vector2(3000, 3000), 3);
  EXPECT_EQ(same.left, 0);
  EXPECT_EQ(same.right, 400);
}

}  // namespace
}  // namespace quill::client
