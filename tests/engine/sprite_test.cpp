/*
 * Checks how images are cut into sprites, timed as animations and drawn by components, and how the
 * caches behind them load, share and drop their entries. Images here have a size but no pixels
 * that a test reads, so the checks compare source rectangles, target rectangles and paints
 * gathered by a RecordingCanvas. Time moves only through explicit update calls, which makes the
 * frame shown a matter of plain arithmetic. A decoder and a raster backend written for these tests
 * answer through futures; the decoder can also hold its answer back, so that a test decides when a
 * load completes.
 */
#include <gtest/gtest.h>

#include "engine/cache/asset_bundle.h"
#include "engine/cache/image_composition.h"
#include "engine/cache/images.h"
#include "engine/cache/memory_cache.h"
#include "engine/components/sprite_component.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

std::shared_ptr<Image> image(int w, int h) {
  return std::make_shared<SizedImage>(w, h);
}

// A 64 by 32 image in cells of 16 gives 4 columns and 2 rows. Id 5 is row 5 / 4 = 1, column 5 % 4
// = 1, so its source starts at (16, 16). Row 0, column 4 lies one past the last column, yet it
// becomes id 0 * 4 + 4 = 4, the first cell of the second row.
TEST(SpriteSheet, CellsCountRowByRowAndWrapWithoutABoundsCheck) {
  SpriteSheet sheet(image(64, 32), {16, 16});
  EXPECT_EQ(sheet.columns(), 4);
  EXPECT_EQ(sheet.rows(), 2);
  EXPECT_EQ(sheet.getSpriteById(5)->src(), Rect::fromLTWH(16, 16, 16, 16));
  EXPECT_EQ(sheet.getSprite(0, 4), sheet.getSpriteById(4)) << "computed once and cached";
  EXPECT_EQ(sheet.getSpriteById(4)->src(), Rect::fromLTWH(0, 16, 16, 16));
}

// 8 / 16 rounds down to no columns, and without columns an id can't be split into a row and a
// column. The request throws instead of dividing by zero.
TEST(SpriteSheet, ASheetNarrowerThanOneCellRefusesEveryRequest) {
  SpriteSheet sheet(image(8, 32), {16, 16});
  EXPECT_EQ(sheet.columns(), 0);
  EXPECT_THROW((void)sheet.getSpriteById(0), std::domain_error);
}

TEST(Sprite, SourceDefaultsToTheWholeImageAndRendersIntoTheGivenBox) {
  Sprite whole(image(20, 10));
  EXPECT_EQ(whole.src(), Rect::fromLTWH(0, 0, 20, 10));
  Sprite part(image(20, 10), Vector2(4, 2), Vector2(8, 8));
  // Moving the source keeps its size of 8 by 8, and resizing it below keeps the new position (5,
  // 1).
  part.setSrcPosition({5, 1});
  EXPECT_EQ(part.src(), Rect::fromLTWH(5, 1, 8, 8));
  part.setSrcSize({2, 3});
  EXPECT_EQ(part.src(), Rect::fromLTWH(5, 1, 2, 3));
  RecordingCanvas canvas;
  Paint faded = BasicPalette::white.paint();
  faded.color.a = 0.25f;
  // The target's size comes before its position: the 2 by 3 source is stretched to 16 by 16 at (1,
  // 2). The paint passed by pointer is the one that reaches the canvas, as its alpha of 0.25
  // shows.
  part.render(canvas, Vector2(16, 16), Vector2(1, 2), &faded);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].source, part.src());
  EXPECT_EQ(draws[0].rect, Rect::fromLTWH(1, 2, 16, 16));
  EXPECT_EQ(draws[0].paint.color.a, 0.25f);
}

// Three frames of 0.1 s cut from one image, so a full pass lasts 0.3 s. The ticker and removal
// tests derive their numbers from this.
std::shared_ptr<SpriteAnimation> threeFrames(bool loop) {
  auto img = image(48, 16);
  return SpriteAnimation::spriteList({std::make_shared<Sprite>(img, Vector2(0, 0), Vector2(16, 16)),
                                      std::make_shared<Sprite>(img, Vector2(16, 0), Vector2(16, 16)),
                                      std::make_shared<Sprite>(img, Vector2(32, 0), Vector2(16, 16))},
                                     0.1, loop);
}

TEST(SpriteAnimationTicker, ALongStepPassesSeveralFrames) {
  auto looping = threeFrames(true)->createTicker();
  // 0.35 s uses up all three frames and wraps to frame 0 with 0.05 s left on its clock.
  looping->update(0.35);
  EXPECT_EQ(looping->currentIndex(), 0);
  EXPECT_NEAR(looping->clock(), 0.05, 1e-9);
  EXPECT_FALSE(looping->done());

  auto once = threeFrames(false)->createTicker();
  // Without looping, the first two frames take 0.2 s and the last one keeps the remaining 0.15 s.
  // That exceeds its 0.1 s, so the ticker is done, but the index stays on the last frame and the
  // clock isn't cut back.
  once->update(0.35);
  EXPECT_TRUE(once->done());
  EXPECT_EQ(once->currentIndex(), 2);
  EXPECT_NEAR(once->clock(), 0.15, 1e-9);
  // The clock counts time within the current frame, the elapsed time counts from the start: 0.15 +
  // 0.1 = 0.25 against 0.35 + 0.1 = 0.45.
  once->update(0.1);
  EXPECT_EQ(once->currentIndex(), 2) << "after done only the clocks move";
  EXPECT_NEAR(once->clock(), 0.25, 1e-9);
  EXPECT_NEAR(once->elapsed(), 0.45, 1e-9);
  once->reset();
  EXPECT_FALSE(once->done());
  EXPECT_FALSE(once->isStarted());
  EXPECT_EQ(once->clock(), 0);
}

TEST(SpriteAnimation, FramesMustExistAndLastAPositiveTime) {
  auto sprite = std::make_shared<Sprite>(image(1, 1));
  // The constructor refuses an empty frame list and step times of zero, below zero or infinity, so
  // a ticker can rely on having a current frame with a finite, positive duration.
  EXPECT_THROW(SpriteAnimation({}, true), std::invalid_argument);
  EXPECT_THROW(SpriteAnimation({{sprite, 0}}, true), std::invalid_argument);
  EXPECT_THROW(SpriteAnimation({{sprite, -1}}, true), std::invalid_argument);
  EXPECT_THROW(SpriteAnimation({{sprite, std::numeric_limits<double>::infinity()}}, true), std::invalid_argument);
}

TEST(SpriteAnimationData, SequencedFramesLieSideBySideInTheTopRow) {
  // No frame count is passed here, and six frames result. Frame i starts at x = i * 16, so frame 5
  // starts at 80 and frame 3 at 48.
  const auto data = SpriteAnimationData::sequenced({16, 24}, 0.2);
  ASSERT_EQ(data.frames.size(), 6u);
  EXPECT_TRUE(data.loop);
  EXPECT_EQ(data.frames[5].srcPosition, Vector2(80, 0));
  EXPECT_EQ(data.frames[5].srcSize, Vector2(16, 24));
  const auto anim = SpriteAnimation::fromFrameData(image(96, 24), data);
  EXPECT_EQ(anim->frames()[3].sprite->src(), Rect::fromLTWH(48, 0, 16, 24));
}

TEST(HasPaint, OpacityChangesOnlyTheAlphaOfEveryPaint) {
  SpriteComponent c;
  Paint red;
  red.color = Color::fromArgb32(0xFFFF0000);
  c.setPaint("tint", red);
  // Opacity reaches the named paint as well as the main one. Red stays red and white stays white;
  // 0.5 has an exact float value, so the colours can be compared without a tolerance.
  c.setOpacity(0.5);
  EXPECT_DOUBLE_EQ(c.opacity(), 0.5);
  EXPECT_EQ(c.getPaint("tint").color, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(c.paint().color, (Color{1, 1, 1, 0.5f}));
}

TEST(SpriteAnimationComponent, TakesEachFramesSizeUntilAnOwnerSetsOne) {
  auto img = image(48, 16);
  auto anim = SpriteAnimation::spriteList({std::make_shared<Sprite>(img, Vector2(0, 0), Vector2(16, 16)),
                                           std::make_shared<Sprite>(img, Vector2(16, 0), Vector2(8, 12))},
                                          0.1);
  // Without a size of its own the component takes 16 by 16 from the first frame, then 8 by 12 once
  // 0.1 s has moved it to the second. Calling setSize, or passing a size at construction, ends
  // this for good in the steps that follow.
  SpriteAnimationComponent c({.animation = anim});
  EXPECT_EQ(c.sizeVector().value(), Vector2(16, 16));
  c.update(0.1);
  EXPECT_EQ(c.sizeVector().value(), Vector2(8, 12));
  c.setSize({30, 30});
  EXPECT_FALSE(c.autoResize());
  c.update(0.1);
  EXPECT_EQ(c.sizeVector().value(), Vector2(30, 30));
  SpriteAnimationComponent sized({.animation = anim, .size = Vector2(5, 5)});
  sized.update(0.1);
  EXPECT_EQ(sized.sizeVector().value(), Vector2(5, 5));
}

TEST(SpriteAnimationComponent, RemoveOnFinishLeavesTheTreeWhenTheAnimationEnds) {
  auto game = testing::makeMountedGame();
  auto c = std::make_shared<SpriteAnimationComponent>(
      SpriteAnimationArgs{.animation = threeFrames(false), .removeOnFinish = true});
  game->world().add(c);
  // A step of 0 mounts the added component without using up any animation time.
  game->update(0);
  // 0.2 of 0.3 s has passed, so the last frame is still showing. The next 0.2 s ends the animation
  // and only marks the component as removing; the update after that takes it out of the tree.
  game->update(0.2);
  EXPECT_TRUE(c->isMounted());
  game->update(0.2);
  EXPECT_TRUE(c->isRemoving());
  game->update(0);
  EXPECT_TRUE(c->isRemoved());
}

TEST(SpriteComponent, DrawsItsSpriteOverItsSizeWithItsOwnPaint) {
  auto sprite = std::make_shared<Sprite>(image(4, 4));
  SpriteComponent c(sprite, {.position = Vector2(10, 10), .size = Vector2(32, 16)});
  c.setOpacity(0.5);
  RecordingCanvas canvas;
  // The 4 by 4 sprite is stretched to the component's size. The device rectangle includes the
  // component's transform, hence the start at (10, 10).
  c.renderTree(canvas);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].deviceRect(), Rect::fromLTWH(10, 10, 32, 16));
  EXPECT_EQ(draws[0].paint.color.a, 0.5f);
}

// ---- caches ----

class CountingDecoder : public ImageDecoder {
 public:
  // Counts every call before deciding its outcome, so failed decodes count too. The bytes "bad"
  // give a failed future rather than a throw; otherwise the image is as wide as the number of
  // bytes and 1 high.
  ImageFuture decode(std::string bytes, const std::string&) override {
    ++decodes;
    if (bytes == "bad") return ImageFuture::failed(std::make_exception_ptr(ImageDecodeError("bad image")));
    if (deferred) {
      pending.emplace_back();
      return pending.back().future();
    }
    return ImageFuture::ready(std::make_shared<SizedImage>(static_cast<int>(bytes.size()), 1));
  }
  int decodes = 0;
  bool deferred = false;
  // One open promise for each deferred decode, in call order. The test completes them by hand.
  std::vector<Promise<std::shared_ptr<Image>>> pending;
};

TEST(Images, ConcurrentLoadsOfOneNameShareOneReadAndOneImage) {
  auto bundle = std::make_shared<MemoryAssetBundle>();
  bundle->put("assets/images/a.png", "abcd");
  auto decoder = std::make_shared<CountingDecoder>();
  // Holding the decode back keeps the first load unfinished while the second one asks for the same
  // name. Completing the single promise then finishes both futures with the same image.
  decoder->deferred = true;
  Images images("assets/images/", bundle, decoder);
  const ImageFuture first = images.load("a.png");
  const ImageFuture second = images.load("a.png");
  EXPECT_FALSE(first.isDone());
  EXPECT_EQ(bundle->reads(), 1u);
  EXPECT_EQ(decoder->decodes, 1);
  decoder->pending.front().complete(std::make_shared<SizedImage>(4, 1));
  ASSERT_TRUE(second.isDone());
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(images.fromCache("a.png"), first.value());
  const ImageFuture third = images.load("a.png");
  EXPECT_EQ(third.value(), first.value());
  EXPECT_EQ(bundle->reads(), 1u) << "served from the cache";
}

TEST(Images, AFailedLoadStaysFailedAndAMissingAssetFailsWithNotFound) {
  auto bundle = std::make_shared<MemoryAssetBundle>();
  bundle->put("assets/images/bad.png", "bad");
  auto decoder = std::make_shared<CountingDecoder>();
  Images images("assets/images/", bundle, decoder);
  // The failed future stays cached: the second load reports the error again without another
  // decode, so the count stays at 1.
  EXPECT_TRUE(images.load("bad.png").hasError());
  EXPECT_TRUE(images.load("bad.png").hasError());
  EXPECT_EQ(decoder->decodes, 1);
  const ImageFuture missing = images.load("none.png");
  ASSERT_TRUE(missing.hasError());
  // The error travels inside the future and is thrown only when the value is asked for.
  EXPECT_THROW((void)missing.value(), AssetNotFoundError);
}

TEST(SpriteAnimation, LoadsItsImageThroughTheCacheOrFailsWithIt) {
  auto bundle = std::make_shared<MemoryAssetBundle>();
  // 96 bytes become an image 96 wide, room for six frames of 16.
  bundle->put("assets/images/fx/spark.png", std::string(96, 'x'));
  Images images("assets/images/", bundle, std::make_shared<CountingDecoder>());
  const auto loaded = SpriteAnimation::load("fx/spark.png", SpriteAnimationData::sequenced({16, 16}, 0.05), &images);
  ASSERT_FALSE(loaded.hasError());
  EXPECT_EQ(loaded.value()->frames().size(), 6u);
  EXPECT_EQ(loaded.value()->frames()[0].sprite->image(), images.fromCache("fx/spark.png"));
  EXPECT_TRUE(SpriteAnimation::load("fx/none.png", SpriteAnimationData::sequenced({16, 16}, 0.05), &images).hasError());
}

TEST(FolderAssetBundle, RefusesPathsThatLeaveTheFolder) {
  FolderAssetBundle bundle("/tmp");
  // A path that climbs above the folder or starts at the root is refused. A relative path to a
  // file that isn't there reports a missing asset instead.
  EXPECT_THROW((void)bundle.load("../etc/passwd"), std::runtime_error);
  EXPECT_THROW((void)bundle.load("/etc/passwd"), std::runtime_error);
  EXPECT_THROW((void)bundle.load("assets/none-such.png"), AssetNotFoundError);
}

TEST(MemoryCache, KeepsTheTenMostRecentlyAddedKeys) {
  MemoryCache<int, int> cache;
  // The eleventh key pushes out key 1, the oldest. Writing key 2 again changes its value but not
  // its place in the order, so key 2 is the next to go when 12 arrives.
  for (int k = 1; k <= 11; ++k) cache.setValue(k, k * 10);
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_FALSE(cache.containsKey(1));
  EXPECT_TRUE(cache.containsKey(2));
  cache.setValue(2, 99);
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_EQ(*cache.getValue(2), 99);
  EXPECT_TRUE(cache.containsKey(11));
  cache.setValue(12, 0);
  EXPECT_FALSE(cache.containsKey(2)) << "replacing an entry does not refresh it";
}

class RecordingRaster : public RasterBackend {
 public:
  // Runs the drawing at once on its own canvas, so the draws can be read as soon as compose
  // returns. The resulting image carries only the requested size.
  ImageFuture rasterize(int w, int h, const std::function<void(Canvas&)>& draw) override {
    draw(canvas);
    return ImageFuture::ready(std::make_shared<SizedImage>(w, h));
  }
  RecordingCanvas canvas;
};

TEST(ImageComposition, TheOutputStartsAtTheOriginAndCoversEveryFragment) {
  ImageComposition composition;
  composition.add(image(32, 32), {4, 6}, Rect::fromLTWH(0, 0, 16, 16));
  RecordingRaster raster;
  const auto result = composition.compose(&raster);
  // The fragment ends at 4 + 16 = 20 and 6 + 16 = 22. The output is measured from (0, 0), so the
  // empty strip to the left of and above the fragment is part of it.
  EXPECT_EQ(result.value()->width(), 20);
  EXPECT_EQ(result.value()->height(), 22);
  const auto draws = raster.canvas.draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].deviceRect(), Rect::fromLTWH(4, 6, 16, 16));
  EXPECT_EQ(draws[0].paint.isAntiAlias, false);
}

}  // namespace
}  // namespace quill::engine
