/*
 * Checks that coloured rectangles gathered in a RectBatch and handed over in bulk come out as if
 * drawn one by one. A canvas that only notes call sizes shows how a flush is split, and a
 * recording canvas shows the single drawRect commands used where a canvas has no bulk way. The
 * last test paints real images both ways and compares them pixel by pixel. Its random numbers come
 * from fixed seeds, so both images start from the same background.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/rect_batch.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::engine {
namespace {

// Keeps how many rectangles each batched call handed over.
class CallSizes final : public Canvas {
 public:
  // One entry for each bulk call, in order. The other overrides do nothing, so rectangles sent
  // through drawRect would leave this empty and fail the size checks.
  std::vector<std::size_t> calls;
  void save() override {}
  void saveLayer(const std::optional<Rect>&, const Paint&) override {}
  void restore() override {}
  void translate(double, double) override {}
  void scale(double, double) override {}
  void rotate(double) override {}
  void transform(const Affine&) override {}
  void clipRect(const Rect&) override {}
  void drawRect(const Rect&, const Paint&) override {}
  void drawCircle(Vector2, double, const Paint&) override {}
  void drawLine(Vector2, Vector2, const Paint&) override {}
  void drawPolygon(const std::vector<Vector2>&, const Paint&) override {}
  void drawImageRect(const Image&, const Rect&, const Rect&, const Paint&) override {}
  void drawText(const TextLayout&, Vector2) override {}
  void drawColoredRects(std::span<const ColoredRect> rects, BlendMode) override { calls.push_back(rects.size()); }
};

TEST(RectBatch, DropsClearColoursGrowsByDoublingAndFlushesInRunsOf16000) {
  RectBatch batch;
  // The top byte is the alpha; at 0 the rectangle is dropped on add and takes no place.
  batch.add(0x00FFFFFF, 1, 2, 3, 4);
  EXPECT_EQ(batch.count(), 0u);
  // Fills the 64 places exactly, so the next add has to grow the batch to 128. Colour and top both
  // depend on i, so a lost or misplaced entry shows after the growth.
  for (int i = 0; i < 64; ++i) batch.add(0xFF000000u | static_cast<std::uint32_t>(i), i, 2 * i, 1, 1);
  EXPECT_EQ(batch.capacity(), 64u);
  batch.add(0x80FFFFFF, 100, 200, 3, 4);
  EXPECT_EQ(batch.count(), 65u);
  EXPECT_EQ(batch.capacity(), 128u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(batch.at(static_cast<std::size_t>(i)).argb, 0xFF000000u | static_cast<std::uint32_t>(i));
    EXPECT_EQ(batch.at(static_cast<std::size_t>(i)).rect.top, 2.0 * i);
  }
  // Rectangles are read back as edges: left 100 plus width 3 is 103, top 200 plus height 4 is 204.
  EXPECT_EQ(batch.at(64).rect.right, 103);
  EXPECT_EQ(batch.at(64).rect.bottom, 204);

  CallSizes canvas;
  batch.clear();
  EXPECT_EQ(batch.count(), 0u);
  // An empty batch makes no call, not a call with zero rectangles.
  batch.flush(canvas, BlendMode::plus);
  EXPECT_TRUE(canvas.calls.empty());
  // 40000 is two full runs of 16000 and a rest of 8000, which must be sent too. The flush also
  // empties the batch.
  for (int i = 0; i < 40000; ++i) batch.add(0xFF102030, i % 100, i / 100, 1, 1);
  batch.flush(canvas, BlendMode::plus);
  EXPECT_EQ(canvas.calls, (std::vector<std::size_t>{16000, 16000, 8000}));
  EXPECT_EQ(batch.count(), 0u);
}

TEST(RectBatch, ACanvasWithoutItsOwnWayDrawsEachAsARectangleOfItsColour) {
  RectBatch batch;
  batch.add(0x801EB4A6, 1, 2, 3, 1);
  batch.add(0xFFFFFFFF, 5, 6, 2, 2);
  RecordingCanvas canvas;
  batch.flush(canvas, BlendMode::plus);
  ASSERT_EQ(canvas.commands().size(), 2u);
  EXPECT_EQ(canvas.commands()[0].op, RecordingCanvas::Op::drawRect);
  EXPECT_EQ(canvas.commands()[0].rect.left, 1);
  EXPECT_EQ(canvas.commands()[0].paint.color.toArgb32(), 0x801EB4A6u);
  EXPECT_EQ(canvas.commands()[0].paint.blendMode, BlendMode::plus);
  // The one-by-one way in drawn() turns smoothing off to match this.
  EXPECT_FALSE(canvas.commands()[0].paint.isAntiAlias);
  EXPECT_EQ(canvas.commands()[1].rect.bottom, 8);
}

// A world frame: a camera's zoom and shift, a clip of the whole window.
struct Frame {
  double zoom, shiftX, shiftY;
  bool clipped;
  BlendMode mode;
};

QImage drawn(const Frame& f, const std::vector<ColoredRect>& rects, bool batched) {
  QImage out(300, 200, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(5);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      // Columns 0, 41, 82 and so on get a random alpha, so blending is tried on translucent pixels
      // as well as opaque ones.
      const int a = x % 41 == 0 ? static_cast<int>(rng() % 256) : 255;
      // In a premultiplied image no colour part may exceed the alpha, hence 0 to a.
      const auto part = [&] { return static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
      out.setPixel(x, y, qRgba(part(), part(), part(), a));
    }
  }
  QPainter p(&out);
  QPainterCanvas canvas(p);
  CanvasSave saved(canvas);
  if (f.clipped) canvas.clipRect(Rect::fromLTWH(4, 3, 280, 190));
  // Shift first, then zoom, so a point lands at x * zoom + shift: with zoom 3 and shift -7.25, x =
  // 10 lands at 22.75.
  canvas.translate(f.shiftX, f.shiftY);
  canvas.scale(f.zoom, f.zoom);
  if (batched) {
    canvas.drawColoredRects(rects, f.mode);
  } else {
    // As the layers drew them before: one rectangle at a time.
    for (const ColoredRect& r : rects) {
      Paint paint;
      paint.color = Color::fromArgb32(r.argb);
      paint.blendMode = f.mode;
      paint.isAntiAlias = false;
      canvas.drawRect(r.rect, paint);
    }
  }
  return out;
}

TEST(RectBatch, LaidIntoThePixelsLooksAsTheRectanglesDrawnOneByOne) {
  std::mt19937 rng(17);
  std::vector<ColoredRect> rects;
  for (int i = 0; i < 400; ++i) {
    // Clear and solid colours are forced in among the random ones. These rectangles skip
    // RectBatch, so the canvas itself meets the clear ones.
    const auto alpha = static_cast<std::uint32_t>(i % 9 == 0 ? 0 : (i % 5 == 0 ? 255 : rng() % 256));
    // Cast before the subtraction, as the unsigned result would wrap below 5. Left runs from -5 to
    // 104 and top from -5 to 69, so some rectangles cross the image's edges.
    rects.push_back({Rect::fromLTWH(static_cast<double>(rng() % 110) - 5, static_cast<double>(rng() % 75) - 5,
                                    1 + static_cast<double>(rng() % 24), 1 + static_cast<double>(rng() % 3)),
                     (alpha << 24) | static_cast<std::uint32_t>(rng() & 0xFFFFFFu)});
  }
  // Rows of a disc on half pixels, as at an odd camera shift.
  rects.push_back({Rect::fromLTWH(10.5, 20.5, 7, 1), 0x991EB4A6});
  // The shifts put edges on whole, half and other fractions of a pixel: 10.5 lands at 24.25 in the
  // first frame, at 25 in the second and at 11 in the last.
  for (const Frame& f : {Frame{3, -7.25, -4.5, true, BlendMode::plus}, Frame{3, -6.5, -3.5, false, BlendMode::plus},
                         Frame{2.37, -3.1, -1.9, true, BlendMode::srcOver}, Frame{1, 0.5, 0.5, false, BlendMode::srcOver}}) {
    SCOPED_TRACE(f.zoom);
    const QImage before = drawn(f, rects, false);
    const QImage now = drawn(f, rects, true);
    int differ = 0;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) differ += before.pixel(x, y) != now.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0);
    // The background alone, to prove that the two images don't match merely because nothing was
    // drawn.
    const QImage untouched = drawn(f, {}, true);
    int drawnOver = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) drawnOver += untouched.pixel(x, y) != now.pixel(x, y) ? 1 : 0;
    EXPECT_GT(drawnOver, 2000);
  }
}

}  // namespace
}  // namespace quill::engine
