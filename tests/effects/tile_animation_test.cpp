// The looping frames of animated tiles and bodies, cut from the pack's own
// pictures: a creature's strip with its mirrored copy and cells of the
// dungeon tile set.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <memory>

#include "components/game/effects/tile_animation.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/qt/qpainter_canvas.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using engine::Rect;

// The function's statics do the setup on the first call and nothing on later ones, so each test
// may call it. The argument count and array are static because the application object keeps
// referring to them, and that object is never deleted.
void ensureServices() {
  static int argc = 1;
  static char name[] = "effects_tests";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object per process, so one that already exists is used as it is.
  static QGuiApplication* app = QGuiApplication::instance() == nullptr ? new QGuiApplication(argc, argv) : nullptr;
  (void)app;
  static const bool installed = [] {
    engine::installQtEngineServices(testsupport::dataFolder());
    return true;
  }();
  (void)installed;
}

// Gives null both when the wait runs out and when the load failed, so callers must assert on the
// result. EXPECT_TRUE does not stop the function, hence the second look at isDone() before the
// value is taken.
TileAnimation::Ptr await(const engine::Future<TileAnimation::Ptr>& f) {
  EXPECT_TRUE(testsupport::waitFor([&] { return f.isDone(); }));
  if (!f.isDone() || f.hasError()) return nullptr;
  return f.value();
}

// A strip of four 16 x 16 frames, each a colour of its own with a mark in
// its left column.
std::shared_ptr<engine::Image> markedStrip() {
  QImage strip(64, 16, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  for (int f = 0; f < 4; ++f) {
    // Frame f is red 40 * (f + 1) in column 0, that is 40, 80, 120 and 160, and clear elsewhere.
    // The shade tells which frame was cut, the column whether it was cut in the right place.
    for (int y = 0; y < 16; ++y) strip.setPixel(f * 16, y, qRgba(40 * (f + 1), 0, 0, 255));
  }
  return std::make_shared<engine::QtImage>(strip);
}

// The four frames of the marked strip, as cells of a picture.
std::vector<Rect> markedCells() {
  return {Rect::fromLTWH(0, 0, 16, 16), Rect::fromLTWH(16, 0, 16, 16), Rect::fromLTWH(32, 0, 16, 16),
          Rect::fromLTWH(48, 0, 16, 16)};
}

// Coordinates are relative to the sprite's own cell, so the source offset is added before the
// picture is read. An image of another kind gives 0, whose red matches none of the marks.
QRgb pixelOf(const engine::Sprite& sprite, int x, int y) {
  const auto* qt = dynamic_cast<const engine::QtImage*>(sprite.image().get());
  if (qt == nullptr) return 0;
  return qt->image().pixel(static_cast<int>(sprite.src().left) + x, static_cast<int>(sprite.src().top) + y);
}

TEST(TileAnimation, CellsOfAPictureStepEvery0_12AndOnlyAFrameTimeMovesThem) {
  ensureServices();
  const TileAnimation::Ptr a = TileAnimation::fromTilesetImage(markedStrip(), markedCells());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->fromTileset());
  EXPECT_EQ(a->walkProgress, 0);
  const auto& frames = a->baseTicker().animation()->frames();
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_DOUBLE_EQ(frames[i].stepTime, 0.12);
    EXPECT_EQ(qRed(pixelOf(*frames[i].sprite, 0, 5)), static_cast<int>(40 * (i + 1))) << "frame " << i;
    EXPECT_EQ(qAlpha(pixelOf(*frames[i].sprite, 15, 5)), 0) << "frame " << i;
  }
  // Addresses are compared: the current animation must be the base ticker itself, not an equal
  // copy.
  EXPECT_EQ(&a->currentAnimation(), &a->baseTicker());
  // A step of 0.13 s passes the first 0.12 and leaves 0.01 s in frame 1. The 0.12 s further down
  // then brings that to 0.13 and moves on to frame 2, provided the two bad frame times between
  // added nothing.
  a->update(0.13);
  EXPECT_EQ(a->currentAnimation().currentIndex(), 1);
  // A frame time that is not a number is none.
  a->update(std::nan(""));
  a->update(-3);
  EXPECT_EQ(a->currentAnimation().currentIndex(), 1);
  a->update(0.12);
  EXPECT_EQ(a->currentAnimation().currentIndex(), 2);
  EXPECT_EQ(&a->sprite(), a->baseTicker().getSprite().get());

  // A cell past the picture's edge, or none at all, cuts nothing.
  EXPECT_EQ(TileAnimation::fromTilesetImage(markedStrip(), {Rect::fromLTWH(56, 0, 16, 16)}), nullptr);
  EXPECT_EQ(TileAnimation::fromTilesetImage(markedStrip(), {}), nullptr);

  const TileAnimation::Ptr torch = await(TileAnimation::fromTilesetStrip(20, 1, 3, 4, 32, 16));
  ASSERT_NE(torch, nullptr);
  EXPECT_TRUE(torch->fromTileset());
  // Frame 2 is cut at column 4 + 2, so at x = 96, and its top lies one row above row 20, at 19 *
  // 16 = 304.
  EXPECT_EQ(torch->baseTicker().animation()->frames()[2].sprite->src(), Rect::fromLTWH(96, 304, 16, 32));
}

TEST(TileAnimation, ACloneSharesTheFramesButStartsAfresh) {
  ensureServices();
  const TileAnimation::Ptr a = TileAnimation::fromTilesetImage(markedStrip(), markedCells());
  ASSERT_NE(a, nullptr);
  // Progress and a place in frame 2 (0.3 s / 0.12) give the clone something that it must not take
  // over.
  a->walkProgress = 40;
  a->update(0.3);
  const TileAnimation::Ptr b = a->clone();
  EXPECT_EQ(b->currentAnimation().currentIndex(), 0);
  EXPECT_EQ(b->walkProgress, 0);
  EXPECT_EQ(b->baseTicker().animation(), a->baseTicker().animation()) << "the frames are shared";
  EXPECT_TRUE(b->fromTileset());
  b->update(0.5);
  EXPECT_EQ(a->baseTicker().currentIndex(), 2) << "each keeps its own place";
}

TEST(TileAnimation, TileSetCellsAreCutFromTheirFootTileAndOutOfBoundsAsksCutNothing) {
  const std::vector<Rect> anchored = TileAnimation::anchoredSources(10, 20, 2, 0, 3, 2, 3);
  ASSERT_EQ(anchored.size(), 3u);
  // The foot tile is column 10, row 20. A cell of 2 by 3 tiles reaches one column left and two
  // rows up from it, to 9 * 16 = 144 and 18 * 16 = 288. Each further frame moves by the step of
  // two tiles, 32 px.
  EXPECT_EQ(anchored[0], Rect::fromLTWH(144, 288, 32, 48));
  EXPECT_EQ(anchored[1], Rect::fromLTWH(176, 288, 32, 48));
  EXPECT_EQ(anchored[2], Rect::fromLTWH(208, 288, 32, 48));
  const std::vector<Rect> strip = TileAnimation::stripSources(5, 1, 4, 2, 32, 16);
  ASSERT_EQ(strip.size(), 4u);
  EXPECT_EQ(strip[0], Rect::fromLTWH(32, 64, 16, 32));
  EXPECT_EQ(strip[3], Rect::fromLTWH(80, 64, 16, 32));
  struct Bad {
    const char* name;
    std::vector<Rect> got;
  };
  for (const Bad& b : {Bad{"no frames", TileAnimation::stripSources(5, 0, 0, 0, 16, 16)},
                       Bad{"above the sheet", TileAnimation::stripSources(0, 1, 2, 0, 16, 16)},
                       Bad{"too many frames", TileAnimation::stripSources(1, 0, 100000, 0, 16, 16)},
                       Bad{"left of the sheet", TileAnimation::anchoredSources(0, 5, 0, 0, 2, 2, 1)},
                       Bad{"walks off the top", TileAnimation::anchoredSources(5, 2, 0, -1, 4, 1, 1)},
                       Bad{"no tiles", TileAnimation::anchoredSources(5, 5, 0, 0, 2, 0, 1)}}) {
    EXPECT_TRUE(b.got.empty()) << b.name;
  }
  ensureServices();
  // Cells past the tile set's edge make no animation.
  const auto offSheet = TileAnimation::fromTilesetAnchoredStrip(40, 5, 1, 0, 2, 1, 1);
  // The future is waited for here without await(), which would turn a failure and a timeout into
  // the same null.
  ASSERT_TRUE(testsupport::waitFor([&] { return offSheet.isDone(); }));
  EXPECT_TRUE(offSheet.hasError());
}

}  // namespace
}  // namespace quill::client
