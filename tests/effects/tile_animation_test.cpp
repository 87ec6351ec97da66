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

void ensureServices() {
  static int argc = 1;
  static char name[] = "effects_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = QGuiApplication::instance() == nullptr ? new QGuiApplication(argc, argv) : nullptr;
  (void)app;
  static const bool installed = [] {
    engine::installQtEngineServices(testsupport::dataFolder());
    return true;
  }();
  (void)installed;
}

TileAnimation::Ptr await(const engine::Future<TileAnimation::Ptr>& f) {
  EXPECT_TRUE(testsupport::waitFor([&] { return f.isDone(); }));
  if (!f.isDone() || f.hasError()) return nullptr;
  return f.value();
}

// A strip of four 16 x 16 frames, each a colour of its own with a mark in
// its left column, so a mirrored frame shows the mark on the right.
std::shared_ptr<engine::Image> markedStrip() {
  QImage strip(64, 16, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  for (int f = 0; f < 4; ++f) {
    for (int y = 0; y < 16; ++y) strip.setPixel(f * 16, y, qRgba(40 * (f + 1), 0, 0, 255));
  }
  return std::make_shared<engine::QtImage>(strip);
}

QRgb pixelOf(const engine::Sprite& sprite, int x, int y) {
  const auto* qt = dynamic_cast<const engine::QtImage*>(sprite.image().get());
  if (qt == nullptr) return 0;
  return qt->image().pixel(static_cast<int>(sprite.src().left) + x, static_cast<int>(sprite.src().top) + y);
}

TEST(TileAnimation, APngStripOfFourFramesPlaysAt0_12AndHasAMirroredCopy) {
  ensureServices();
  const TileAnimation::Ptr a = await(TileAnimation::fromPng("animations/townsfolk_animation.png", 16, 16));
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->fromTileset());
  EXPECT_EQ(a->walkProgress, 0);
  ASSERT_EQ(a->baseTicker().animation()->frames().size(), 4u);
  for (const auto& f : a->baseTicker().animation()->frames()) EXPECT_DOUBLE_EQ(f.stepTime, 0.12);
  ASSERT_NE(a->flippedTicker(), nullptr);
  EXPECT_EQ(a->flippedTicker()->animation()->frames().size(), 4u);
  EXPECT_EQ(&a->currentAnimation(), &a->baseTicker());

  // A picture that is not there fails the future rather than giving nothing.
  const auto missing = TileAnimation::fromPng("animations/no_such_creature_animation.png", 16, 16);
  ASSERT_TRUE(testsupport::waitFor([&] { return missing.isDone(); }));
  EXPECT_TRUE(missing.hasError());
}

TEST(TileAnimation, TheMirroredCopyIsEachFrameTurnedLeftToRight) {
  ensureServices();
  const TileAnimation::Ptr a = TileAnimation::fromStripImage(markedStrip(), 16, 16, 0.2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->flippedTicker(), nullptr);
  const auto& base = a->baseTicker().animation()->frames();
  const auto& mirrored = a->flippedTicker()->animation()->frames();
  ASSERT_EQ(base.size(), 4u);
  for (std::size_t i = 0; i < base.size(); ++i) {
    EXPECT_DOUBLE_EQ(mirrored[i].stepTime, 0.2);
    EXPECT_EQ(qRed(pixelOf(*base[i].sprite, 0, 5)), static_cast<int>(40 * (i + 1)));
    EXPECT_EQ(qAlpha(pixelOf(*base[i].sprite, 15, 5)), 0);
    EXPECT_EQ(qRed(pixelOf(*mirrored[i].sprite, 15, 5)), static_cast<int>(40 * (i + 1))) << "the mark moved right";
    EXPECT_EQ(qAlpha(pixelOf(*mirrored[i].sprite, 0, 5)), 0);
  }
  // A step time that is no positive number is the usual 0.12 s.
  const TileAnimation::Ptr plain = TileAnimation::fromStripImage(markedStrip(), 16, 16, std::nan(""));
  ASSERT_NE(plain, nullptr);
  EXPECT_DOUBLE_EQ(plain->baseTicker().animation()->frames()[0].stepTime, 0.12);
  EXPECT_EQ(TileAnimation::fromStripImage(markedStrip(), 0, 16), nullptr);
  EXPECT_EQ(TileAnimation::fromStripImage(markedStrip(), 128, 16), nullptr) << "narrower than one frame";
}

TEST(TileAnimation, TurningTwiceComesBackToTheBaseWhereItWasLeftAndAStripOfTheTileSetNeverTurns) {
  ensureServices();
  const TileAnimation::Ptr a = TileAnimation::fromStripImage(markedStrip(), 16, 16);
  ASSERT_NE(a, nullptr);
  a->update(0.13);
  EXPECT_EQ(a->baseTicker().currentIndex(), 1);
  a->verticalTransform();
  EXPECT_TRUE(a->showsMirrored());
  a->update(0.25);
  EXPECT_EQ(a->flippedTicker()->currentIndex(), 2);
  EXPECT_EQ(a->baseTicker().currentIndex(), 1) << "only the shown ticker moves";
  a->verticalTransform();
  EXPECT_FALSE(a->showsMirrored());
  EXPECT_EQ(a->currentAnimation().currentIndex(), 1) << "the base is where it was left";
  // A frame time that is not a number is none.
  a->update(std::nan(""));
  a->update(-3);
  EXPECT_EQ(a->currentAnimation().currentIndex(), 1);
  a->update(0.12);
  EXPECT_EQ(a->currentAnimation().currentIndex(), 2);

  const TileAnimation::Ptr torch = await(TileAnimation::fromTilesetStrip(20, 1, 3, 4, 32, 16));
  ASSERT_NE(torch, nullptr);
  EXPECT_TRUE(torch->fromTileset());
  EXPECT_EQ(torch->flippedTicker(), nullptr);
  torch->verticalTransform();
  EXPECT_EQ(&torch->currentAnimation(), &torch->baseTicker());
  EXPECT_EQ(torch->baseTicker().animation()->frames()[2].sprite->src(), Rect::fromLTWH(96, 304, 16, 32));
}

TEST(TileAnimation, ACloneSharesTheFramesButStartsAfreshAndUnmirrored) {
  ensureServices();
  const TileAnimation::Ptr a = TileAnimation::fromStripImage(markedStrip(), 16, 16);
  ASSERT_NE(a, nullptr);
  a->walkProgress = 40;
  a->update(0.3);
  a->verticalTransform();
  const TileAnimation::Ptr b = a->clone();
  EXPECT_FALSE(b->showsMirrored());
  EXPECT_EQ(b->currentAnimation().currentIndex(), 0);
  EXPECT_EQ(b->walkProgress, 0);
  EXPECT_EQ(b->baseTicker().animation(), a->baseTicker().animation()) << "the frames are shared";
  ASSERT_NE(b->flippedTicker(), nullptr);
  EXPECT_EQ(b->flippedTicker()->animation(), a->flippedTicker()->animation());
  b->update(0.5);
  EXPECT_EQ(a->baseTicker().currentIndex(), 2) << "each keeps its own place";
}

TEST(TileAnimation, TileSetCellsAreCutFromTheirFootTileAndOutOfBoundsAsksCutNothing) {
  const std::vector<Rect> anchored = TileAnimation::anchoredSources(10, 20, 2, 0, 3, 2, 3);
  ASSERT_EQ(anchored.size(), 3u);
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
  ASSERT_TRUE(testsupport::waitFor([&] { return offSheet.isDone(); }));
  EXPECT_TRUE(offSheet.hasError());
}

}  // namespace
}  // namespace quill::client
