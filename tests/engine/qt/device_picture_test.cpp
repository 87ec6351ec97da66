#include "engine/qt/device_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::engine {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// A small world picture with hard edges and a soft gradient, so both a
// nearest and a smoothed scaling show where every source pixel lands.
std::shared_ptr<QtImage> worldPicture() {
  QImage image(12, 9, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = (x + y) % 3 == 0 ? 255 : 90 + 15 * x;
      image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256, alpha));
    }
  }
  return std::make_shared<QtImage>(std::move(image));
}

struct Transform {
  const char* name;
  double scale;
  double dx;
  double dy;
};

// Draws what the layer draws: the picture scaled up (smoothed or not) over a
// world rectangle, as the ground chunks and the darkness picture are.
void drawWorld(Canvas& canvas, const QtImage& picture, bool smooth, bool opaque = false) {
  if (opaque) {
    // Ground under the whole area, as the map's ground lies under its view.
    Paint ground;
    ground.color = Color::fromArgb32(0xFF304050);
    ground.isAntiAlias = false;
    canvas.drawRect(Rect::fromLTWH(0, 0, 28, 22), ground);
  }
  Paint paint;
  paint.color = Color::white();
  paint.isAntiAlias = false;
  paint.filterQuality = smooth ? FilterQuality::low : FilterQuality::none;
  canvas.drawImageRect(picture, picture.getBoundingRect(), Rect::fromLTWH(1.5, 2, 24, 18), paint);
}

// One frame onto a background, through the kept picture or straight.
QImage frame(const Transform& t, DevicePicture* kept, RasterBackend& raster, const QtImage& picture, bool smooth,
             std::uint64_t signature, int* drawCalls = nullptr, bool opaque = false) {
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  target.fill(QColor(20, 60, 40));
  QPainter painter(&target);
  {
    QPainterCanvas canvas(painter);
    canvas.translate(t.dx, t.dy);
    canvas.scale(t.scale, t.scale);
    const auto draw = [&](Canvas& c) {
      if (drawCalls != nullptr) ++*drawCalls;
      drawWorld(c, picture, smooth, opaque);
    };
    if (kept != nullptr) {
      kept->draw(canvas, raster, Rect::fromLTWH(0, 0, 28, 22), signature, draw);
    } else {
      draw(canvas);
    }
  }
  painter.end();
  return target;
}

// The largest difference of a channel between two frames.
int deviceLargestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return worst;
}

const Transform kTransforms[] = {
    {"three times, whole pixels", 3, 4, 2},
    {"three times, between pixels", 3, 4.4, 2.7},
    {"two and a half times", 2.5, -3.25, 1.5},
    {"unscaled", 1, 7, 5},
};

TEST(DevicePicture, AKeptPictureLooksLikeTheDrawingItReplaces) {
  QtRasterBackend raster;
  const auto picture = worldPicture();
  for (const Transform& t : kTransforms) {
    for (const int kind : {0, 1, 2}) {
      const bool smooth = kind == 1;
      // An opaque picture is copied over what lies below, not blended.
      const bool opaque = kind == 2;
      SCOPED_TRACE(std::string(t.name) + (smooth ? ", smoothed" : opaque ? ", opaque" : ", nearest"));
      const QImage straight = frame(t, nullptr, raster, *picture, smooth, 1, nullptr, opaque);
      DevicePicture kept;
      int calls = 0;
      // The first frame draws straight, the second records the picture and
      // the third only copies it.
      for (int i = 0; i < 3; ++i) {
        const QImage shown = frame(t, &kept, raster, *picture, smooth, 1, &calls, opaque);
        // Nearest scaling lands every pixel exactly; smoothing may round a
        // step apart where the picture's origin moved the sampling grid.
        EXPECT_LE(deviceLargestDifference(shown, straight), smooth ? 1 : 0) << "frame " << i;
      }
      EXPECT_EQ(calls, 2);
      EXPECT_EQ(kept.redraws(), 1u);
      EXPECT_EQ(kept.reuses(), 1u);
    }
  }
}

TEST(DevicePicture, ANewSignatureOrTransformDrawsAgainAndAChangingOneDrawsStraight) {
  QtRasterBackend raster;
  const auto picture = worldPicture();
  const Transform at = kTransforms[1];
  const Transform moved{"moved", 3, 5.4, 2.7};
  DevicePicture kept;
  int calls = 0;
  for (int i = 0; i < 3; ++i) (void)frame(at, &kept, raster, *picture, true, 1, &calls);
  ASSERT_EQ(calls, 2);
  ASSERT_TRUE(kept.holdsPicture());
  struct Step {
    const char* what;
    Transform transform;
    std::uint64_t signature;
    int calls;
    std::size_t redraws;
    bool held;
  };
  const Step steps[] = {
      {"what it shows changed: drawn straight", at, 2, 3, 1, false},
      {"the same again: recorded", at, 2, 4, 2, true},
      {"still the same: copied", at, 2, 4, 2, true},
      {"the view moved: drawn straight", moved, 2, 5, 2, false},
      {"moved on again: straight again", at, 2, 6, 2, false},
      {"moved back, stays: recorded", at, 2, 7, 3, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    (void)frame(s.transform, &kept, raster, *picture, true, s.signature, &calls);
    EXPECT_EQ(calls, s.calls);
    EXPECT_EQ(kept.redraws(), s.redraws);
    EXPECT_EQ(kept.holdsPicture(), s.held);
  }
}

// A picture almost all clear, as the layer over a few roofs is: its few
// marks, at the corners, across blocks and bands, in the last column and
// the last row, land as drawn straight on every frame it is copied.
TEST(DevicePicture, AnAlmostClearPictureLaysOnlyItsMarksAndLooksAsDrawnStraight) {
  QtRasterBackend raster;
  struct Size {
    const char* name;
    int width;
    int height;
  };
  // The widest picture has blocks wider than the least and all 64 of them.
  for (const Size size : {Size{"a view", 700, 300}, Size{"wider than 64 blocks of 64", 4200, 40}}) {
    SCOPED_TRACE(size.name);
    const int w = size.width;
    const int h = size.height;
    const auto draw = [&](Canvas& c) {
      Paint mark;
      mark.isAntiAlias = false;
      const auto rect = [&](double x, double y, double rw, double rh, std::uint32_t argb) {
        mark.color = Color::fromArgb32(argb);
        c.drawRect(Rect::fromLTWH(x, y, rw, rh), mark);
      };
      rect(0, 0, 3, 2, 0xFFE04020);
      rect(w - 1, h - 1, 1, 1, 0x80FFFFFF);
      rect(w - 1, 9, 1, 5, 0xFF2080F0);
      rect(60, 5, 10, 12, 0x60FF8000);
      rect(127, 15, 2, 2, 0x01010101);
      rect(w / 2, h / 2, 130, 1, 0xC0103050);
    };
    const auto shot = [&](DevicePicture* kept) {
      QImage target(w + 10, h + 6, QImage::Format_ARGB32_Premultiplied);
      target.fill(QColor(20, 60, 40, 200));
      QPainter painter(&target);
      {
        QPainterCanvas canvas(painter);
        canvas.translate(4, 3);
        if (kept != nullptr) {
          kept->draw(canvas, raster, Rect::fromLTWH(0, 0, w, h), 1, draw);
        } else {
          draw(canvas);
        }
      }
      painter.end();
      return target;
    };
    const QImage straight = shot(nullptr);
    DevicePicture kept;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(deviceLargestDifference(shot(&kept), straight), 0) << "frame " << i;
    }
    EXPECT_EQ(kept.redraws(), 1u);
    EXPECT_EQ(kept.reuses(), 4u);
  }
}

TEST(DevicePicture, DrawsStraightWhereNoPictureFitsTheDevice) {
  QtRasterBackend raster;
  const auto picture = worldPicture();
  // Switched off, as the benchmarks compare.
  DevicePicture off;
  off.setKeeping(false);
  int calls = 0;
  for (int i = 0; i < 3; ++i) (void)frame(kTransforms[0], &off, raster, *picture, false, 1, &calls);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(off.holdsPicture());
  // A turned canvas has no rows and columns of device pixels to copy onto.
  DevicePicture turned;
  calls = 0;
  for (int i = 0; i < 3; ++i) {
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    QPainterCanvas canvas(painter);
    canvas.rotate(0.3);
    turned.draw(canvas, raster, Rect::fromLTWH(0, 0, 28, 22), 1, [&](Canvas& c) {
      ++calls;
      drawWorld(c, *picture, false);
    });
  }
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(turned.holdsPicture());
  // A recording has no device pixels at all.
  DevicePicture recorded;
  calls = 0;
  for (int i = 0; i < 3; ++i) {
    RecordingCanvas canvas;
    recorded.draw(canvas, raster, Rect::fromLTWH(0, 0, 28, 22), 1, [&](Canvas& c) {
      ++calls;
      drawWorld(c, *picture, false);
    });
    EXPECT_FALSE(canvas.draws().empty());
  }
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(recorded.holdsPicture());
}


// A picture mostly of one colour, as a darkness is between its lights, with
// blocks of other colours (more of them than are kept as colours), soft and
// clear holes and a lone pixel apart: laid as drawn straight on every frame
// it is copied, and after each patch of its own pixels (a torch breathing),
// as the patched picture laid whole.
TEST(DevicePicture, APictureOfOneColourBetweenItsMarksLooksAsDrawnStraightThroughItsPatches) {
  QtRasterBackend raster;
  const int w = 700;
  const int h = 300;
  const Rect area = Rect::fromLTWH(0, 0, w, h);
  const Affine device{1, 0, 0, 1, 4, 3};
  const auto draw = [&](Canvas& c) {
    Paint fill;
    fill.isAntiAlias = false;
    const auto rect = [&](double x, double y, double rw, double rh, std::uint32_t argb, BlendMode mode) {
      fill.color = Color::fromArgb32(argb);
      fill.blendMode = mode;
      c.drawRect(Rect::fromLTWH(x, y, rw, rh), fill);
    };
    rect(0, 0, w, h, 0xB00A1833, BlendMode::srcOver);
    // Blocks of a dozen colours side by side along a few bands.
    for (int i = 0; i < 12; ++i) rect(64.0 * i, 200, 64, 24, 0x40102030u + 0x00080402u * i, BlendMode::srcOver);
    rect(130, 40, 90, 70, 0xFF000000, BlendMode::dstOut);
    rect(300, 20, 1, 1, 0xFFFFFFFF, BlendMode::srcOver);
    Paint soft;
    soft.color = Color::fromArgb32(0xC0000000);
    soft.blendMode = BlendMode::dstOut;
    soft.isAntiAlias = true;
    c.drawCircle(Vector2(450.3, 120.6), 47.5, soft);
    rect(w - 3, h - 2, 3, 2, 0x00000000, BlendMode::src);
  };
  // The background under the picture and the picture laid straight on it,
  // or through the kept one.
  const auto shot = [&](const std::function<void(QPainterCanvas&)>& lay) {
    QImage target(w + 10, h + 6, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) target.setPixel(x, y, qRgba((x * 7) % 256, (y * 5) % 256, 90, 255));
    }
    QPainter painter(&target);
    {
      QPainterCanvas canvas(painter);
      canvas.translate(4, 3);
      lay(canvas);
    }
    painter.end();
    return target;
  };
  // A picture laid whole over the same background.
  const auto laidWhole = [&](const QImage& picture) {
    const QtImage whole(picture.copy());
    return shot([&](QPainterCanvas& c) {
      Paint plain;
      plain.isAntiAlias = false;
      plain.filterQuality = FilterQuality::none;
      c.drawImageRect(whole, whole.getBoundingRect(), area, plain);
    });
  };
  DevicePicture kept;
  const auto keptShot = [&](std::uint64_t signature) {
    return shot([&](QPainterCanvas& c) { kept.draw(c, raster, area, signature, draw); });
  };
  // Drawn straight, then kept.
  (void)keptShot(1);
  (void)keptShot(1);
  ASSERT_EQ(kept.redraws(), 1u);
  const std::optional<DevicePicture::Patch> first = kept.patchFor(device, area, 1);
  ASSERT_TRUE(first.has_value());
  const QImage unpatched = laidWhole(first->picture->image());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(deviceLargestDifference(keptShot(1), unpatched), 0) << "frame " << i;
  struct Patch {
    const char* what;
    QRect where;
    std::uint32_t premultiplied;
  };
  const Patch patches[] = {
      {"a block of the open colour made another", QRect(320, 240, 64, 8), 0x60203040},
      {"a soft spot inside a block", QRect(500, 250, 3, 2), 0x20100804},
      {"across bands and blocks, cleared", QRect(60, 90, 140, 30), 0x00000000},
      {"the spot made the open colour again", QRect(500, 250, 3, 2), 0xB00A1833},
      {"the last rows and columns", QRect(690, 290, 10, 10), 0x80402010},
  };
  std::uint64_t signature = 1;
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    const std::optional<DevicePicture::Patch> patch = kept.patchFor(device, area, signature);
    ASSERT_TRUE(patch.has_value());
    QImage& image = patch->picture->ownImage();
    const QRect r = p.where & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      std::fill(row + r.left(), row + r.right() + 1, p.premultiplied);
    }
    const QRect changed[] = {r};
    kept.nowShows(++signature, changed);
    const QImage expected = laidWhole(image);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(deviceLargestDifference(keptShot(signature), expected), 0) << "frame " << i;
  }
  EXPECT_EQ(kept.redraws(), 1u);
}


// A kept picture patched in place is opaque exactly when every pixel of it
// is, whether it was looked at whole or only where the patch drew again.
TEST(DevicePicture, APatchedPictureIsOpaqueExactlyWhenAllItsPixelsAre) {
  QtRasterBackend raster;
  const auto picture = worldPicture();
  const Transform at = kTransforms[3];
  const Affine device{1, 0, 0, 1, at.dx, at.dy};
  const Rect area = Rect::fromLTWH(0, 0, 28, 22);
  struct Case {
    const char* what;
    bool opaqueBefore;
    QRect patch;
    std::uint32_t argb;
    bool told;  // the patched rectangle named to nowShows
  };
  const Case cases[] = {
      {"opaque, patched opaque", true, QRect(3, 4, 5, 6), 0xFF204060, true},
      {"opaque, a clear pixel patched in", true, QRect(27, 21, 1, 1), 0x00000000, true},
      {"opaque, a half-clear row patched in", true, QRect(0, 10, 28, 1), 0x80402010, true},
      {"opaque, patched opaque, looked at whole", true, QRect(3, 4, 5, 6), 0xFF204060, false},
      {"opaque, a clear pixel, looked at whole", true, QRect(0, 0, 1, 1), 0x00000000, false},
      {"not opaque, patched opaque here", false, QRect(3, 4, 5, 6), 0xFF204060, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevicePicture kept;
    for (int i = 0; i < 3; ++i) (void)frame(at, &kept, raster, *picture, false, 1, nullptr, c.opaqueBefore);
    ASSERT_EQ(kept.opaqueKeptFor(device, area, 1).has_value(), c.opaqueBefore);
    const std::optional<DevicePicture::Patch> patch = kept.patchFor(device, area, 1);
    ASSERT_TRUE(patch.has_value());
    QImage& image = patch->picture->ownImage();
    const QRect r = c.patch & image.rect();
    ASSERT_FALSE(r.isEmpty());
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      std::fill(row + r.left(), row + r.right() + 1, c.argb);
    }
    if (c.told) {
      const QRect changed[] = {r};
      kept.nowShows(2, changed);
    } else {
      kept.nowShows(2);
    }
    bool allOpaque = true;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) allOpaque = allOpaque && qAlpha(image.pixel(x, y)) == 255;
    }
    EXPECT_EQ(kept.opaqueKeptFor(device, area, 2).has_value(), allOpaque);
    EXPECT_FALSE(kept.opaqueKeptFor(device, area, 1).has_value());
  }
}

}  // namespace
}  // namespace quill::engine
