/*
 * Checks that a held item is drawn with its grip on the hand, that the hand bobs with the walk
 * frame, and which poses are used for ids without a definition.
 */
#include <gtest/gtest.h>

#include "components/game/character/held_weapon.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

TEST(HeldWeapon, TheHandBobsAPixelWithTheWalk) {
  const sim::HeldWeaponPose pose;
  const double expected[] = {0, -1, 0, 1, 0, -1};
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_EQ(HeldWeaponTransform::handAt(pose, frame), engine::Vector2(8 + expected[frame], 21)) << frame;
  }
}

TEST(HeldWeapon, AnUnturnedSpriteLandsWithItsGripOnTheHand) {
  const sim::HeldWeaponPose pose;  // hand (8, 21), grip (6, 13)
  engine::SizedImage sword(16, 16);
  for (const double scale : {1.0, 3.0}) {
    engine::RecordingCanvas canvas;
    HeldWeaponPainter::paintImage(canvas, engine::Vector2(0, 0), false, 1, pose, sword, scale);
    // Guards against a painter that draws no image: the loop's checks would then never run and the
    // test would pass.
    bool drawn = false;
    for (const auto& c : canvas.commands()) {
      if (c.op != engine::RecordingCanvas::Op::drawImageRect) continue;
      drawn = true;
      const engine::Rect r = c.deviceRect();
      // Walk frame 1 lifts or shifts the hand by its bob of -1, here along x: left is 8 - 1 - 6 =
      // 1 and top 21 - 13 = 8, or 3 and 24 at scale 3.
      EXPECT_DOUBLE_EQ(r.left, (8 - 1 - 6) * scale);
      EXPECT_DOUBLE_EQ(r.top, (21 - 13) * scale);
      EXPECT_DOUBLE_EQ(r.width(), 16 * scale);
    }
    EXPECT_TRUE(drawn);
  }
}

TEST(HeldWeapon, AnItemWithoutADefinitionTakesTheBuiltInPoses) {
  const sim::HeldWeaponPose main = HeldWeaponLayout::poseFor(999999);
  EXPECT_EQ(main.hand, (sim::HeldPoint{8, 21}));
  EXPECT_EQ(main.grip, (sim::HeldPoint{6, 13}));
  EXPECT_EQ(HeldWeaponLayout::poseFor(999999, true).hand, (sim::HeldPoint{6, 19}));
  EXPECT_EQ(HeldWeaponLayout::poseFor(std::nullopt).hand, (sim::HeldPoint{8, 21}));
}

}  // namespace
}  // namespace quill::client
