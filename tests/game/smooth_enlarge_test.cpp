#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/smooth_enlarge.h"

namespace quill::engine {
namespace {

// A soft layer's picture: clear, faint, translucent and opaque pixels,
// premultiplied, with whole clear rows as the fog has between its banks.
// Sparse, it is clear but for two round patches, as a few lights' glows
// leave most of their picture.
// With lone marks, each row is clear but for one column (the first, the
// last or the middle one, row by row) and every seventh row is clear: a
// row's marks reach its ends, or lie far from both, so what is blended of
// each row stops short of the picture's sides or runs off them.
QImage softPicture(int w, int h, unsigned seed, bool sparse = false, bool loneMarks = false) {
  std::mt19937 rng(seed);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  if (loneMarks) {
    image.fill(0);
    for (int y = 0; y < h; ++y) {
      if (y % 7 == 6) continue;
      const int x = y % 3 == 0 ? 0 : y % 3 == 1 ? w - 1 : w / 2;
      const int a = 1 + static_cast<int>(rng() % 255);
      const auto part = [&] { return static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
      image.setPixel(x, y, qRgba(part(), part(), part(), a));
    }
    return image;
  }
  const auto inPatch = [&](int x, int y) {
    const auto near = [&](int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    return near(w / 4, h / 3, h / 5) || near(w * 3 / 4 + 1, h * 2 / 3, h / 6);
  };
  for (int y = 0; y < h; ++y) {
    const bool clearRow = y % 5 == 3;
    for (int x = 0; x < w; ++x) {
      int a = static_cast<int>(rng() % 256);
      if (clearRow || rng() % 4 == 0 || (sparse && !inPatch(x, y))) a = 0;
      if (rng() % 5 == 0) a = 255;
      const auto part = [&] { return a == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
      image.setPixel(x, y, qRgba(part(), part(), part(), a));
    }
  }
  return image;
}

// What lies below: the world drawn so far, mostly opaque.
QImage world(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int a = x % 37 == 0 ? static_cast<int>(rng() % 256) : 255;
      const auto part = [&] { return static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
      image.setPixel(x, y, qRgba(part(), part(), part(), a));
    }
  }
  return image;
}

struct Case {
  std::string name;
  int targetW, targetH;
  int picW, picH;
  QRect src;
  // World to device: a zoom and a shift, as the camera sets them.
  double zoom, shiftX, shiftY;
  QRectF dst;
  QPainter::CompositionMode mode;
  // A clip of whole device pixels, or none.
  QRect clip;
  bool sparse = false;
  bool loneMarks = false;
};

std::vector<Case> cases() {
  const auto plus = QPainter::CompositionMode_Plus;
  const auto over = QPainter::CompositionMode_SourceOver;
  const auto cut = QPainter::CompositionMode_DestinationOut;
  const auto screen = QPainter::CompositionMode_Screen;
  return {
      // The darkness: world pixels smoothed up three times over the view.
      {"darkness", 640, 360, 232, 136, QRect(0, 0, 232, 136), 3, -37.25, -21.5, QRectF(-16, -16, 232, 136), over, {}},
      // The glows: a texel per four world pixels, laid with plus.
      {"glows", 640, 360, 58, 34, QRect(0, 0, 58, 34), 3, -11.4, -7.7, QRectF(-8, -8, 232, 136), plus, {}},
      // The light grid's tint over a bright ground: a texel a tile, added.
      {"bright ground's tint", 640, 360, 30, 20, QRect(0, 0, 30, 20), 3, -37.25, -21.5, QRectF(-24, -24, 480, 320),
       plus, {}},
      // The glows over a bright ground (snow, sand), screened.
      {"screened glows", 640, 360, 58, 34, QRect(0, 0, 58, 34), 3, -11.4, -7.7, QRectF(-8, -8, 232, 136), screen, {}},
      {"screened, clipped", 500, 300, 50, 40, QRect(0, 0, 50, 40), 2.37, -20.5, -10.5, QRectF(-10, -10, 200, 120),
       screen, QRect(12, 7, 460, 270)},
      // The fog: a pixel a tile corner, a run of its rows, edges inside.
      {"fog rows", 640, 360, 16, 12, QRect(0, 3, 16, 5), 3, -5.3, -2.9, QRectF(-8, 40, 256, 80), over, {}},
      // The grid's cut in the darkness's picture: whole pixels, edges inside.
      {"grid cut", 300, 200, 20, 14, QRect(2, 3, 11, 7), 1, 0, 0, QRectF(24, 40, 176, 112), cut, {}},
      {"odd zoom", 500, 300, 40, 30, QRect(0, 0, 40, 30), 2.37, -13.1, -9.6, QRectF(-4.5, -3.25, 230, 140), plus, {}},
      {"clipped", 500, 300, 50, 40, QRect(0, 0, 50, 40), 3, -20.5, -10.5, QRectF(-10, -10, 200, 120), over,
       QRect(12, 7, 460, 270)},
      // Wider than the painter's runs of pixels, each begun anew.
      {"wide", 2600, 60, 300, 10, QRect(0, 0, 300, 10), 1.5, -3.3, -1.1, QRectF(-2, -2, 1800, 60), plus, {}},
      // A few glows in a clear picture, each way they are laid.
      {"sparse glows", 640, 360, 58, 34, QRect(0, 0, 58, 34), 3, -11.4, -7.7, QRectF(-8, -8, 232, 136), plus, {}, true},
      {"sparse, screened", 640, 360, 58, 34, QRect(0, 0, 58, 34), 3, -11.4, -7.7, QRectF(-8, -8, 232, 136), screen, {},
       true},
      {"sparse darkness", 640, 360, 232, 136, QRect(0, 0, 232, 136), 3, -37.25, -21.5, QRectF(-16, -16, 232, 136), over,
       {}, true},
      {"sparse cut, odd zoom", 500, 300, 40, 30, QRect(0, 0, 40, 30), 2.37, -13.1, -9.6, QRectF(-4.5, -3.25, 230, 140),
       cut, QRect(3, 5, 451, 280), true},
      // Enlarged tens of times (the veils, the light grid's tint), so that
      // runs of eight and more pixels lie between the same two columns, each
      // way a layer is laid, at an odd zoom and shift, clipped, and sparse.
      {"veil, added", 640, 360, 16, 10, QRect(0, 0, 16, 10), 3, -37.25, -21.5, QRectF(-24, -24, 272, 170), plus, {}},
      {"veil, over", 640, 360, 16, 10, QRect(0, 0, 16, 10), 2.37, -13.1, -9.6, QRectF(-8, -8, 290, 180), over, {}},
      {"veil, screened", 640, 360, 12, 8, QRect(0, 0, 12, 8), 3.3, -20.5, -10.5, QRectF(-4, -4, 220, 130), screen,
       QRect(12, 7, 600, 330)},
      {"veil, cut", 640, 360, 12, 8, QRect(1, 1, 10, 6), 2.37, -5.3, -2.9, QRectF(-4.5, -3.25, 290, 170), cut, {}},
      {"veil, sparse glows", 640, 360, 24, 14, QRect(0, 0, 24, 14), 3, -11.4, -7.7, QRectF(-8, -8, 232, 136), screen,
       {}, true},
      // Lone marks: with the picture's sides inside the view, past the
      // view, over two runs of the row, and of a part of the picture.
      {"lone marks, sides inside", 640, 360, 24, 16, QRect(0, 0, 24, 16), 3, -5.3, -2.9, QRectF(10, 8, 190, 100), over,
       {}, false, true},
      {"lone marks, sides past", 640, 360, 58, 34, QRect(0, 0, 58, 34), 3, -11.4, -7.7, QRectF(-8, -8, 232, 136), plus,
       {}, false, true},
      {"lone marks, wide", 2600, 60, 300, 10, QRect(0, 0, 300, 10), 1.5, -3.3, -1.1, QRectF(-2, -2, 1800, 60), screen,
       {}, false, true},
      {"lone marks, a part, clipped", 500, 300, 50, 40, QRect(3, 2, 40, 30), 2.37, -20.5, -10.5,
       QRectF(-10, -10, 200, 120), cut, QRect(12, 7, 460, 270), false, true},
  };
}

QImage byPainter(const Case& c, const QImage& below, const QImage& picture, bool smoothEdges) {
  QImage out = below.copy();
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing, smoothEdges);
  if (!c.clip.isNull()) p.setClipRect(c.clip);
  QTransform t;
  t.translate(c.shiftX, c.shiftY);
  t.scale(c.zoom, c.zoom);
  p.setWorldTransform(t);
  p.setCompositionMode(c.mode);
  p.drawImage(c.dst, picture, QRectF(c.src));
  return out;
}

BlendMode blendOf(QPainter::CompositionMode mode) {
  return mode == QPainter::CompositionMode_Plus         ? BlendMode::plus
         : mode == QPainter::CompositionMode_SourceOver ? BlendMode::srcOver
         : mode == QPainter::CompositionMode_Screen     ? BlendMode::screen
                                                        : BlendMode::dstOut;
}

QImage byCanvas(const Case& c, const QImage& below, const QImage& picture, bool smoothEdges) {
  QImage out = below.copy();
  {
    QPainter p(&out);
    QPainterCanvas canvas(p);
    CanvasSave saved(canvas);
    if (!c.clip.isNull()) canvas.clipRect(Rect::fromLTWH(c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height()));
    canvas.translate(c.shiftX, c.shiftY);
    canvas.scale(c.zoom, c.zoom);
    Paint paint;
    paint.color = Color::white();
    paint.filterQuality = FilterQuality::low;
    paint.isAntiAlias = smoothEdges;
    paint.blendMode = blendOf(c.mode);
    canvas.drawImageRect(QtImage(picture), Rect::fromLTWH(c.src.x(), c.src.y(), c.src.width(), c.src.height()),
                         Rect::fromLTWH(c.dst.x(), c.dst.y(), c.dst.width(), c.dst.height()), paint);
  }
  return out;
}

struct Difference {
  int pixels = 0;
  int most = 0;
  int firstX = -1;
  int firstY = -1;
  bool onlyColumn(int x) const { return pixels == 0 || firstX == x; }
};

Difference compare(const QImage& a, const QImage& b, int skipColumn = -1) {
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (x == skipColumn) continue;
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (p == q) continue;
      if (d.pixels++ == 0) {
        d.firstX = x;
        d.firstY = y;
      }
      d.most = std::max({d.most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return d;
}

// Laid only within windows, each pixel there is the whole lay's, with the
// steps started where the clip starts them and not at the window, and
// nothing outside the windows changes.
TEST(SmoothEnlargement, LaysWithinWindowsExactlyWhatTheWholeLayLaysThere) {
  unsigned seed = 97;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QImage picture = softPicture(c.picW, c.picH, seed++, c.sparse, c.loneMarks);
    const QImage below = world(c.targetW, c.targetH, seed++);
    const QRect clip = c.clip.isNull() ? below.rect() : c.clip;
    QTransform t;
    t.translate(c.shiftX, c.shiftY);
    t.scale(c.zoom, c.zoom);
    const auto targetOf = [&clip](QImage& image) {
      return HardFillTarget{
          .pixels = reinterpret_cast<std::uint32_t*>(image.bits()), .stride = image.bytesPerLine() / 4, .clip = clip};
    };
    QImage whole = below.copy();
    SmoothEnlarger enlarger;
    ASSERT_TRUE(enlarger.lay(targetOf(whole), picture, c.src, c.dst, t, c.mode));
    // Windows of odd sizes and places: one in from the clip's corner, one
    // over its right edge, one a single pixel, one past the target, and a
    // band of rows across the whole clip.
    const std::vector<QRect> windows = {QRect(clip.left() + 7, clip.top() + 5, 37, 23),
                                        QRect(clip.right() - 20, clip.center().y(), 60, 9),
                                        QRect(clip.center(), QSize(1, 1)), QRect(c.targetW + 5, 0, 10, 10),
                                        QRect(clip.left(), clip.center().y() + 10, clip.width(), 24)};
    QImage part = below.copy();
    ASSERT_TRUE(enlarger.layWithin(targetOf(part), picture, c.src, c.dst, t, c.mode, windows));
    int inside = 0;
    int changed = 0;
    for (int y = 0; y < below.height(); ++y) {
      for (int x = 0; x < below.width(); ++x) {
        const bool within = std::any_of(windows.begin(), windows.end(),
                                        [&](const QRect& w) { return w.contains(x, y) && clip.contains(x, y); });
        const QImage& want = within ? whole : below;
        ASSERT_EQ(part.pixel(x, y), want.pixel(x, y)) << (within ? "inside" : "outside") << " at " << x << "," << y;
        inside += within;
        changed += within && whole.pixel(x, y) != below.pixel(x, y);
      }
    }
    EXPECT_GT(inside, 1);
    EXPECT_GT(changed, 0) << "the windows lie where the case draws nothing";
  }
}

TEST(SmoothEnlargement, LaysEachLayersPicturePixelForPixelAsThePainterDoes) {
  unsigned seed = 11;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QImage picture = softPicture(c.picW, c.picH, seed++, c.sparse, c.loneMarks);
    const QImage below = world(c.targetW, c.targetH, seed++);
    const QImage want = byPainter(c, below, picture, false);
    ASSERT_NE(compare(want, below).pixels, 0) << "the case draws nothing";

    QImage got = below.copy();
    SmoothEnlarger enlarger;
    const HardFillTarget target{.pixels = reinterpret_cast<std::uint32_t*>(got.bits()),
                                .stride = got.bytesPerLine() / 4,
                                .clip = c.clip.isNull() ? got.rect() : c.clip};
    QTransform t;
    t.translate(c.shiftX, c.shiftY);
    t.scale(c.zoom, c.zoom);
    ASSERT_TRUE(enlarger.lay(target, picture, c.src, c.dst, t, c.mode));
    const Difference d = compare(want, got);
    EXPECT_EQ(d.pixels, 0) << "first at " << d.firstX << "," << d.firstY << ", by up to " << d.most;

    // The canvas takes the same way for a paint without smoothed edges.
    const Difference viaCanvas = compare(want, byCanvas(c, below, picture, false));
    EXPECT_EQ(viaCanvas.pixels, 0) << "first at " << viaCanvas.firstX << "," << viaCanvas.firstY;
  }
}

TEST(SmoothEnlargement, AHardEdgedLayerOverTheWholeViewLooksAsTheSmoothedOne) {
  // The darkness, glow and fog pictures reach past the view, where a
  // smoothed edge and a hard one look alike; the painter's smoothing of the
  // clip's last column alone may take a level off it.
  unsigned seed = 40;
  for (Case c : cases()) {
    const QRectF mapped = QTransform::fromTranslate(c.shiftX, c.shiftY).scale(c.zoom, c.zoom).mapRect(c.dst);
    if (mapped.left() > 0 || mapped.top() > 0 || mapped.right() < c.targetW || mapped.bottom() < c.targetH) continue;
    SCOPED_TRACE(c.name);
    const QImage picture = softPicture(c.picW, c.picH, seed++);
    const QImage below = world(c.targetW, c.targetH, seed++);
    const QImage before = byPainter(c, below, picture, true);
    const QImage now = byCanvas(c, below, picture, false);
    const int last = c.clip.isNull() ? c.targetW - 1 : c.clip.right();
    EXPECT_EQ(compare(before, now, last).pixels, 0);
    EXPECT_LE(compare(before, now).most, 1);
  }
}

TEST(SmoothEnlargement, WhereThePainterDrawsItACutIntoBandsLooksAsItDrawnWhole) {
  // A picture with twice as many pixels as points is not the canvas's own
  // one for one: the painter draws there, band by band.
  unsigned seed = 70;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QImage picture = softPicture(c.picW, c.picH, seed++);
    QImage below = world(c.targetW, c.targetH, seed++);
    below.setDevicePixelRatio(2);
    Case halved = c;
    halved.zoom /= 2;
    halved.shiftX /= 2;
    halved.shiftY /= 2;
    halved.clip = QRect();
    for (const bool smoothEdges : {false, true}) {
      const QImage want = byPainter(halved, below, picture, smoothEdges);
      EXPECT_EQ(compare(want, byCanvas(halved, below, picture, smoothEdges)).pixels, 0) << smoothEdges;
    }
  }
}

TEST(SmoothEnlargement, LeavesToThePainterWhatItDrawsAnotherWay) {
  const QImage picture = softPicture(20, 20, 3);
  const QImage below = world(200, 120, 4);
  const QRect src(0, 0, 20, 20);
  const QTransform zoom = QTransform::fromScale(3, 3);
  struct Refused {
    std::string name;
    QRect src;
    QRectF dst;
    QTransform toDevice;
    QPainter::CompositionMode mode;
  };
  const std::vector<Refused> refused = {
      {"narrowed across", src, QRectF(0, 0, 30, 200), QTransform::fromScale(0.5, 1), QPainter::CompositionMode_Plus},
      {"turned", src, QRectF(0, 0, 100, 100), QTransform().rotate(30), QPainter::CompositionMode_Plus},
      {"flipped", src, QRectF(0, 0, 100, 100), QTransform::fromScale(-3, 3), QPainter::CompositionMode_SourceOver},
      {"multiply", src, QRectF(0, 0, 100, 100), zoom, QPainter::CompositionMode_Multiply},
      {"outside the picture", QRect(5, 5, 20, 20), QRectF(0, 0, 100, 100), zoom, QPainter::CompositionMode_Plus},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    QImage got = below.copy();
    SmoothEnlarger enlarger;
    const HardFillTarget target{.pixels = reinterpret_cast<std::uint32_t*>(got.bits()),
                                .stride = got.bytesPerLine() / 4,
                                .clip = got.rect()};
    EXPECT_FALSE(enlarger.lay(target, picture, r.src, r.dst, r.toDevice, r.mode));
    EXPECT_EQ(got, below);
  }
  // A paint that smooths its edges is the painter's, edges and all.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QImage pic = softPicture(c.picW, c.picH, 9);
    const QImage base = world(c.targetW, c.targetH, 10);
    EXPECT_EQ(compare(byPainter(c, base, pic, true), byCanvas(c, base, pic, true)).pixels, 0);
  }
}

// A kept device picture as the darkness's is: translucent pixels, with a
// block of one colour where its runs lay that colour instead.
constexpr std::uint32_t kBlockColour = 0x80201008u;
const QRect kBlock(200, 0, 100, 360);

QImage keptDevicePicture(int w, int h, unsigned seed) {
  QImage image = softPicture(w, h, seed);
  for (int y = kBlock.top(); y <= std::min(kBlock.bottom(), h - 1); ++y)
    for (int x = kBlock.left(); x <= kBlock.right(); ++x) reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = kBlockColour;
  return image;
}

void enlargeOnCanvas(QPainterCanvas& canvas, const Case& c, const QImage& picture) {
  CanvasSave saved(canvas);
  if (!c.clip.isNull()) canvas.clipRect(Rect::fromLTWH(c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height()));
  canvas.translate(c.shiftX, c.shiftY);
  canvas.scale(c.zoom, c.zoom);
  Paint paint;
  paint.color = Color::white();
  paint.filterQuality = FilterQuality::low;
  paint.isAntiAlias = false;
  paint.blendMode = blendOf(c.mode);
  canvas.drawImageRect(QtImage(picture), Rect::fromLTWH(c.src.x(), c.src.y(), c.src.width(), c.src.height()),
                       Rect::fromLTWH(c.dst.x(), c.dst.y(), c.dst.width(), c.dst.height()), paint);
}

void enlargeByPainter(QPainter& p, const Case& c, const QImage& picture) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!c.clip.isNull()) p.setClipRect(c.clip);
  QTransform t;
  t.translate(c.shiftX, c.shiftY);
  t.scale(c.zoom, c.zoom);
  p.setWorldTransform(t);
  p.setCompositionMode(c.mode);
  p.drawImage(c.dst, picture, QRectF(c.src));
  p.restore();
}

// Layers laid straight into the pixels wait and are laid row by row
// together; whatever comes between them, each pixel must come out as the
// painter lays the layers one after another, and the pictures they held
// must be let go once they are laid.
TEST(SmoothEnlargement, LayersLaidTogetherLookAsLaidOneAfterAnother) {
  const std::vector<Case> all = cases();
  const auto named = [&all](const std::string& name) {
    return *std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.name == name; });
  };
  const Case tint = named("bright ground's tint");
  const Case glows = named("screened glows");
  const Case darkness = named("darkness");
  const Case clipped = named("clipped");
  const Case cut = named("veil, cut");
  const QImage kept = keptDevicePicture(640, 360, 5);
  const QImage tintPicture = softPicture(tint.picW, tint.picH, 6);
  const QImage glowPicture = softPicture(glows.picW, glows.picH, 7, true);
  const QImage darkPicture = softPicture(darkness.picW, darkness.picH, 8);
  const QImage clippedPicture = softPicture(clipped.picW, clipped.picH, 9);
  const QImage cutPicture = softPicture(cut.picW, cut.picH, 10);
  const QImage below = world(640, 360, 12);
  using Run = QPainterCanvas::DeviceRun;
  // The kept picture's bands: two laid one after the other (they join one
  // lay), then one further down with other runs.
  const std::vector<Run> upper = {{0, 200, 0}, {200, 100, kBlockColour}, {300, 340, 0}};
  const std::vector<Run> lower = {{40, 160, 0}, {200, 100, kBlockColour}, {500, 200, 0}};
  const QPoint corner(-20, 10);
  // The order each way: the kept picture's bands, three layers, a solid
  // fill the painter draws itself, two more layers, a layer of the canvas's
  // own with a layer inside it, and a last layer left waiting to the end.
  const auto layRunsByPainter = [&](QPainter& p, int top, int rows, const std::vector<Run>& runs) {
    for (const Run& r : runs) {
      const QRect part = QRect(r.x, top, r.width, rows) & kept.rect();
      p.drawImage(corner + part.topLeft(), kept, part);
    }
  };
  QImage want = below.copy();
  {
    QPainter p(&want);
    layRunsByPainter(p, 0, 40, upper);
    layRunsByPainter(p, 40, 60, upper);
    layRunsByPainter(p, 200, 120, lower);
    enlargeByPainter(p, darkness, darkPicture);
    enlargeByPainter(p, tint, tintPicture);
    enlargeByPainter(p, glows, glowPicture);
    p.fillRect(QRect(100, 50, 300, 80), QColor(40, 200, 90));
    enlargeByPainter(p, clipped, clippedPicture);
    enlargeByPainter(p, cut, cutPicture);
    QImage layer(want.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      QPainter inLayer(&layer);
      enlargeByPainter(inLayer, glows, glowPicture);
    }
    p.drawImage(0, 0, layer);
    enlargeByPainter(p, tint, tintPicture);
  }
  QImage got = below.copy();
  {
    QPainter p(&got);
    QPainterCanvas canvas(p);
    ASSERT_TRUE(canvas.layRunsOnDevicePixels(kept, corner, 0, 40, upper));
    ASSERT_TRUE(canvas.layRunsOnDevicePixels(kept, corner, 40, 60, upper));
    ASSERT_TRUE(canvas.layRunsOnDevicePixels(kept, corner, 200, 120, lower));
    enlargeOnCanvas(canvas, darkness, darkPicture);
    enlargeOnCanvas(canvas, tint, tintPicture);
    enlargeOnCanvas(canvas, glows, glowPicture);
    Paint solid;
    solid.color = Color::fromArgb32(0xFF28C85A);
    solid.isAntiAlias = false;
    canvas.drawRect(Rect::fromLTWH(100, 50, 300, 80), solid);
    enlargeOnCanvas(canvas, clipped, clippedPicture);
    enlargeOnCanvas(canvas, cut, cutPicture);
    canvas.saveLayer(std::nullopt, Paint{});
    enlargeOnCanvas(canvas, glows, glowPicture);
    canvas.restore();
    enlargeOnCanvas(canvas, tint, tintPicture);
    // The pictures are still held while their rows wait.
    EXPECT_FALSE(tintPicture.isDetached());
  }
  const Difference d = compare(want, got);
  EXPECT_EQ(d.pixels, 0) << "first at " << d.firstX << "," << d.firstY << ", by up to " << d.most;
  // Once laid, no picture is held: whoever keeps one writes into it without a copy.
  for (const QImage* held : {&kept, &tintPicture, &glowPicture, &darkPicture, &clippedPicture, &cutPicture})
    EXPECT_TRUE(held->isDetached());
}

}  // namespace
}  // namespace quill::engine
