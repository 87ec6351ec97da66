// The portal pad's five passes and the waystone's breathing light.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "components/game/world/teleport_props.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;

// The pads stand in different tiles, so equal sparks show that a spark's layout does not depend on
// where its pad is.
TEST(TeleportProps, TwoPadsMadeTogetherLookTheSameAndTheirSparksKeepToTheirRanges) {
  TeleportPad a(3, 4);
  TeleportPad b(9, 1);
  EXPECT_EQ(a.priority(), 1);
  for (std::size_t i = 0; i < a.sparks().size(); ++i) {
    const auto& s = a.sparks()[i];
    EXPECT_DOUBLE_EQ(s.angle, b.sparks()[i].angle);
    EXPECT_DOUBLE_EQ(s.phase, b.sparks()[i].phase);
    // Spark i starts in its own tenth of a turn with less than 0.4 rad of scatter. Tenths are
    // 0.628 rad apart, so spark 1 lies in 0.628 to 1.028 and cannot reach spark 2, which starts at
    // 1.257 or later.
    EXPECT_GE(s.angle, static_cast<double>(i) / 10 * 2 * std::numbers::pi);
    EXPECT_LT(s.angle, static_cast<double>(i) / 10 * 2 * std::numbers::pi + 0.4);
    EXPECT_GE(s.radius, 4.2);
    EXPECT_LT(s.radius, 7.0);
    EXPECT_GE(s.speed, 1.6);
    EXPECT_LT(s.speed, 4.0);
    EXPECT_GE(s.size, 0.7);
    EXPECT_LT(s.size, 1.6);
  }
  // Both pads get identical steps, about 0.62 s in all, because the paints below are compared
  // exactly and the clocks must agree.
  for (int i = 0; i < 37; ++i) {
    a.update(1.0 / 60);
    b.update(1.0 / 60);
  }
  RecordingCanvas ca;
  RecordingCanvas cb;
  a.render(ca);
  b.render(cb);
  // The same drawing, only in another tile.
  const auto da = ca.draws();
  const auto db = cb.draws();
  ASSERT_EQ(da.size(), db.size());
  // Two empty drawings would also compare equal, so there must be something to compare.
  ASSERT_FALSE(da.empty());
  for (std::size_t i = 0; i < da.size(); ++i) {
    EXPECT_EQ(da[i].op, db[i].op);
    EXPECT_EQ(da[i].paint, db[i].paint);
    EXPECT_NEAR(da[i].radius, db[i].radius, 1e-9);
  }
}

TEST(TeleportProps, ThePadsPassesComeInOrderAndItsSparksEndTheDrawing) {
  TeleportPad pad(0, 0);
  pad.update(0.4);
  RecordingCanvas canvas;
  pad.render(canvas);
  const auto draws = canvas.draws();
  // Ten sparks of two discs each close it, the last a blue halo at 0.35 of its spark.
  ASSERT_GE(draws.size(), 20u);
  const auto& halo = draws.back();
  const auto& spark = draws[draws.size() - 2];
  EXPECT_EQ(halo.op, RecordingCanvas::Op::drawCircle);
  EXPECT_NEAR(halo.radius, spark.radius + 0.8, 1e-9);
  EXPECT_NEAR(halo.paint.color.a, 0.35 * spark.paint.color.a, 1e-6);
  EXPECT_EQ(halo.paint.color.withAlpha(1), engine::Color::fromArgb32(0xFF3B82F6));
  // Ring 0's eight dots of 0.55 px sit on its ellipse round (8, 8.96).
  int dots = 0;
  // Radius and colour together pick out the dots, since other passes draw circles too. A point of
  // an ellipse is never nearer its centre than the short half axis nor farther than the long one,
  // so the bounds hold however far the ring has turned.
  for (const auto& d : draws) {
    if (d.op == RecordingCanvas::Op::drawCircle && std::abs(d.radius - 0.55) < 1e-9 &&
        d.paint.color.withAlpha(1) == engine::Color::fromArgb32(0xFFF0FAFF)) {
      const double r = std::hypot(d.points[0].x - 8, d.points[0].y - 8.96);
      EXPECT_GE(r, 5.6 - 1e-3);
      EXPECT_LE(r, 7.4 + 1e-3);
      ++dots;
    }
  }
  EXPECT_EQ(dots, 8);
  // A frame time that is not a number moves nothing.
  const double before = pad.seconds();
  pad.update(std::nan(""));
  pad.update(-1);
  EXPECT_DOUBLE_EQ(pad.seconds(), before);
}

TEST(TeleportProps, AStoneBreathesOnlyWhileFoundAndResumesWhereItStopped) {
  bool found = false;
  // The stone holds a callback on the local flag, so flipping the flag is enough to change what
  // its next update sees.
  TeleportStonePad stone(5, 6, [&] { return found; });
  EXPECT_FALSE(stone.active());
  EXPECT_EQ(stone.topGid(), TeleportStonePad::kInactiveTopGid);
  EXPECT_EQ(stone.bottomGid(), 4804);
  stone.update(0.5);
  EXPECT_DOUBLE_EQ(stone.glowSeconds(), 0) << "dark stones do not breathe";
  EXPECT_DOUBLE_EQ(stone.opacity(), 1);

  found = true;
  stone.update(0.25);
  EXPECT_TRUE(stone.active());
  EXPECT_EQ(stone.topGid(), 4768);
  EXPECT_EQ(stone.bottomGid(), 4805);
  stone.update(0.25);
  // Opacity swings by 0.12 round 0.88, between 0.76 and 1. At 0.5 s, for example, sin(1.8) is
  // 0.974 and the opacity 0.997.
  EXPECT_NEAR(stone.opacity(), 0.88 + 0.12 * std::sin(3.6 * stone.glowSeconds()), 1e-12);
  // These 200 steps cover 2.6 s, more than one full breath of 2π / 3.6 = 1.75 s, so both extremes
  // are passed.
  for (int i = 0; i < 200; ++i) {
    stone.update(0.013);
    EXPECT_GE(stone.opacity(), 0.76 - 1e-9);
    EXPECT_LE(stone.opacity(), 1 + 1e-9);
  }
  const double phase = stone.glowSeconds();
  found = false;
  stone.update(0.3);
  EXPECT_DOUBLE_EQ(stone.opacity(), 1) << "whole again at once";
  EXPECT_DOUBLE_EQ(stone.glowSeconds(), phase);
  found = true;
  stone.update(0.1);
  // The update that finds the stone lit again already counts its own 0.1 s.
  EXPECT_NEAR(stone.glowSeconds(), phase + 0.1, 1e-9) << "on again, from where it stopped";
  stone.setActive(true);
  EXPECT_NEAR(stone.glowSeconds(), phase + 0.1, 1e-9) << "setting the state it has does nothing";

  // Without the tile set's cells it still stands, as a plain stone.
  RecordingCanvas canvas;
  stone.render(canvas);
  EXPECT_FALSE(canvas.draws().empty());
}

}  // namespace
}  // namespace quill::client
