#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/components/sprite_component.h"
#include "engine/components/text_component.h"
#include "engine/events/keyboard.h"
#include "engine/events/pointer_events.h"
#include "engine/game/quarry.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "tests/support/qt_pool_probe.h"

namespace quill::engine {
namespace {

// One application for the whole run, gone before static destruction starts.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
  void TearDown() override { app.reset(); }
  static inline int argc = 1;
  static inline char name[] = "engine_qt_tests";
  static inline char* argv[] = {name, nullptr};
  static inline std::unique_ptr<QApplication> app;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QApplication& app() {
  return *QtEnvironment::app;
}

class QtCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)app();
    installQtEngineServices(".");
  }
};

std::shared_ptr<QtImage> solid(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return std::make_shared<QtImage>(std::move(image));
}

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

std::shared_ptr<QuarryGame> mountedGame(Vector2 size) {
  auto game = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), std::make_shared<World>());
  game->onGameResize(size);
  (void)game->load();
  game->mount();
  game->update(0);
  return game;
}

void renderGame(QuarryGame& game, QImage& target) {
  QPainter painter(&target);
  QPainterCanvas canvas(painter);
  game.render(canvas);
}

TEST_F(QtCanvas, ASpriteOfTheWorldLandsWhereTheCameraShowsIt) {
  auto game = mountedGame({64, 64});
  auto sprite = std::make_shared<Sprite>(solid(4, 4, Qt::red));
  game->world().add(
      std::make_shared<SpriteComponent>(sprite, PositionArgs{.position = Vector2(10, 10), .size = Vector2(8, 8)}));
  game->update(0);
  QImage frame = blank(64, 64);
  renderGame(*game, frame);
  // The viewfinder shows world (0, 0) at the viewport centre (32, 32).
  EXPECT_EQ(frame.pixelColor(45, 45), QColor(Qt::red));
  EXPECT_EQ(frame.pixelColor(42, 42), QColor(Qt::red));
  EXPECT_EQ(frame.pixelColor(41, 41), QColor(Qt::black));
  EXPECT_EQ(frame.pixelColor(50, 50), QColor(Qt::black));

  game->camera().viewfinder().setZoom(2);
  frame = blank(64, 64);
  renderGame(*game, frame);
  EXPECT_EQ(frame.pixelColor(53, 53), QColor(Qt::red));
  EXPECT_EQ(frame.pixelColor(51, 51), QColor(Qt::black));
}

// A stroked rectangle covers what the painter's own pen strokes: the same
// band with the same bevelled corners, at any scale and sub-pixel offset.
// Only the smoothing of a few pixels at the corners may differ (the painter
// counts its overlapping corner pieces twice there); aliased strokes are the
// painter's own.
TEST_F(QtCanvas, AStrokedRectangleCoversWhatThePaintersPenStrokes) {
  struct Case {
    double scale, dx, dy, width;
    Rect rect;
  };
  const Case cases[] = {
      {3, 0.37, 0.81, 0.6, Rect::fromLTRB(2, 4, 14, 5)}, {3, 0.5, 0.25, 0.6, Rect::fromLTRB(2, 4, 14, 5)},
      {1, 0, 0, 1, Rect::fromLTRB(3, 3, 20, 12)},        {2.5, 0.1, 0.9, 2, Rect::fromLTRB(4, 4, 12, 10)},
      {3, 0.2, 0.2, 3, Rect::fromLTRB(4, 4, 6, 6)},      {2, 0, 0, 1, Rect::fromLTRB(14, 9, 2, 3)}};
  for (const Case& c : cases) {
    for (const bool antiAlias : {true, false}) {
      const std::string what =
          std::to_string(c.scale) + " x " + std::to_string(c.width) + (antiAlias ? " smooth" : " aliased");
      QImage expected(64, 48, QImage::Format_ARGB32_Premultiplied);
      expected.fill(Qt::white);
      QImage drawn = expected;
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing, antiAlias);
        p.translate(c.dx, c.dy);
        p.scale(c.scale, c.scale);
        QPen pen(QColor::fromRgba(0xAA102030));
        pen.setWidthF(c.width);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.rect.left, c.rect.top, c.rect.width(), c.rect.height()));
      }
      {
        QPainter p(&drawn);
        QPainterCanvas canvas(p);
        canvas.translate(c.dx, c.dy);
        canvas.scale(c.scale, c.scale);
        Paint paint;
        paint.style = PaintingStyle::stroke;
        paint.strokeWidth = c.width;
        paint.isAntiAlias = antiAlias;
        paint.color = Color::fromArgb32(0xAA102030);
        canvas.drawRect(c.rect, paint);
      }
      // The rectangle's corners on the device, and how near one a pixel
      // must be for its smoothing to be let differ.
      std::vector<QPointF> corners;
      for (const double x : {c.rect.left, c.rect.right}) {
        for (const double y : {c.rect.top, c.rect.bottom}) corners.emplace_back(c.dx + x * c.scale, c.dy + y * c.scale);
      }
      const double nearCorner = c.width * c.scale / 2 + 1.5;
      double inkExpected = 0;
      double inkDrawn = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          const QRgb a = expected.pixel(x, y);
          const QRgb b = drawn.pixel(x, y);
          inkExpected += 255 - qRed(a);
          inkDrawn += 255 - qRed(b);
          const int d =
              std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
          if (d <= 1) continue;
          const bool cornerPixel = std::any_of(corners.begin(), corners.end(), [&](const QPointF& k) {
            return std::abs(x + 0.5 - k.x()) <= nearCorner && std::abs(y + 0.5 - k.y()) <= nearCorner;
          });
          EXPECT_TRUE(antiAlias && cornerPixel) << what << ": pixel " << x << "," << y << " off by " << d;
        }
      }
      ASSERT_GT(inkExpected, 0) << what;
      EXPECT_NEAR(inkDrawn / inkExpected, 1.0, 0.03) << what;
    }
  }
}

// An aliased outline taller than a band of rows (the square a blood aura
// reaches, drawn over the view at the game's scale) is one outline, the
// painter's own, with no rungs where the bands of a fill would be cut.
TEST_F(QtCanvas, ATallAliasedOutlineIsOneOutlineWithoutRungsAtTheBandCuts) {
  struct Case {
    double scale, dx, dy, width;
    Rect rect;
  };
  const Case cases[] = {
      {1, 0, 0, 1, Rect::fromLTRB(4, 4, 60, 290)},
      {2.8, 0.4, 0.2, 1, Rect::fromLTRB(2.5, 1.5, 20.5, 100.5)},
      {3, 0, 0, 2, Rect::fromLTRB(2, 2, 18, 95)},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.scale) + " x " + std::to_string(c.width);
    QImage expected(72, 300, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    QImage drawn = expected;
    {
      QPainter p(&expected);
      p.translate(c.dx, c.dy);
      p.scale(c.scale, c.scale);
      QPen pen(QColor::fromRgba(0x99C0182E));
      pen.setWidthF(c.width);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(c.rect.left, c.rect.top, c.rect.width(), c.rect.height()));
    }
    {
      QPainter p(&drawn);
      QPainterCanvas canvas(p);
      canvas.translate(c.dx, c.dy);
      canvas.scale(c.scale, c.scale);
      Paint paint;
      paint.style = PaintingStyle::stroke;
      paint.strokeWidth = c.width;
      paint.isAntiAlias = false;
      paint.color = Color::fromArgb32(0x99C0182E);
      canvas.drawRect(c.rect, paint);
    }
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
      for (int x = 0; x < expected.width(); ++x) differing += expected.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << what;
    // Halfway across the box, every row from just below its top edge to
    // just above its bottom one stays as it was.
    const int midX = static_cast<int>(c.dx + (c.rect.left + c.rect.right) / 2 * c.scale);
    const int inTop = static_cast<int>(std::ceil(c.dy + c.rect.top * c.scale + c.width * c.scale)) + 1;
    const int inBottom = static_cast<int>(std::floor(c.dy + c.rect.bottom * c.scale - c.width * c.scale)) - 1;
    ASSERT_LT(inTop, inBottom) << what;
    int inked = 0;
    for (int y = inTop; y <= inBottom; ++y) inked += drawn.pixel(midX, y) != QColor(Qt::white).rgb() ? 1 : 0;
    EXPECT_EQ(inked, 0) << what << ": no line crosses the inside of the box";
  }
}

// The rings a light cuts into the darkness are kept discs copied
// destination-out, on the painting thread even where a ring is hundreds of
// rows tall, and they cut what the painter's own smoothed disc cuts (the
// centre held to a quarter pixel, as the kept glows are).
TEST_F(QtCanvas, ALightsRingsCutTheDarknessOnThePaintingThreadAsThePaintersOwnDiscs) {
  const QColor night = QColor::fromRgba(0xE0060A1A);
  struct Case {
    Vector2 centre;
    double radius;
    double alpha;
  };
  const Case cases[] = {
      {{100.25, 120.5}, 12, 0.24},
      {{160.5, 150.75}, 64, 0.24},
      {{150, 140}, 120, 0.5},
      {{20.25, 40}, 90, 1.0},
  };
  for (const Case& c : cases) {
    const std::string what = "radius " + std::to_string(c.radius);
    QImage expected(320, 300, QImage::Format_ARGB32_Premultiplied);
    expected.fill(night);
    QImage drawn = expected;
    {
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing);
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(c.alpha)));
      p.drawEllipse(QPointF(c.centre.x, c.centre.y), c.radius, c.radius);
    }
    ASSERT_TRUE(quill::testing::drawsWithoutQtsPool([&] {
      QPainter p(&drawn);
      QPainterCanvas canvas(p);
      Paint cut;
      cut.blendMode = BlendMode::dstOut;
      cut.color = Color{0, 0, 0, static_cast<float>(c.alpha)};
      canvas.drawCircle(c.centre, c.radius, cut);
    })) << what;
    int worst = 0;
    for (int y = 0; y < expected.height(); ++y) {
      for (int x = 0; x < expected.width(); ++x) {
        worst = std::max(worst, std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
      }
    }
    // The centre moves by at most an eighth of a pixel, and the edge's coverage with it.
    EXPECT_LE(worst, 40) << what;
    const QPoint middle(static_cast<int>(c.centre.x), static_cast<int>(c.centre.y));
    // The copy's opacity rounds a level otherwise than the fill's colour.
    EXPECT_NEAR(qAlpha(drawn.pixel(middle)), qAlpha(expected.pixel(middle)), 1) << what << ": cut as deep in the middle";
    EXPECT_LT(qAlpha(drawn.pixel(middle)), night.alpha()) << what << ": the ring cuts";
  }
}

// A tall fill is laid in bands that stay on the painting thread; the
// pixels are those of the painter's own fill of the whole rectangle, for
// smoothed and hard edges, scaled, at a pixel ratio of 2 and past the
// device's edges.
TEST_F(QtCanvas, ATallFillLandsPixelForPixelAsThePaintersOwn) {
  struct Case {
    double scale, dx, dy, ratio;
    Rect rect;
  };
  const Case cases[] = {
      {1, 0, 0, 1, Rect::fromLTRB(3.3, 2.7, 40.6, 190.2)},      {1, 0.25, 0.6, 1, Rect::fromLTRB(1, 1, 60, 199)},
      {2.5, 0.1, 0.9, 1, Rect::fromLTRB(2.2, 3.1, 20.7, 77.9)}, {1, 0, 0, 2, Rect::fromLTRB(4.3, 1.2, 30.6, 95.5)},
      {1, 0, 0, 1, Rect::fromLTRB(5.5, -40.3, 50.5, 260.8)},    {1, 0, 0, 1, Rect::fromLTRB(5, 10, 50, 11.5)},
  };
  for (const Case& c : cases) {
    for (const bool antiAlias : {true, false}) {
      const std::string what = std::to_string(c.scale) + " at ratio " + std::to_string(c.ratio) + " from " +
                               std::to_string(c.rect.top) + (antiAlias ? " smooth" : " aliased");
      QImage expected(static_cast<int>(64 * c.ratio), static_cast<int>(200 * c.ratio),
                      QImage::Format_ARGB32_Premultiplied);
      expected.setDevicePixelRatio(c.ratio);
      expected.fill(Qt::white);
      QImage drawn = expected;
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing, antiAlias);
        p.translate(c.dx, c.dy);
        p.scale(c.scale, c.scale);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xAA3060C0));
        p.drawRect(QRectF(c.rect.left, c.rect.top, c.rect.width(), c.rect.height()));
      }
      {
        QPainter p(&drawn);
        QPainterCanvas canvas(p);
        canvas.translate(c.dx, c.dy);
        canvas.scale(c.scale, c.scale);
        Paint paint;
        paint.isAntiAlias = antiAlias;
        paint.color = Color::fromArgb32(0xAA3060C0);
        canvas.drawRect(c.rect, paint);
      }
      int differing = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) differing += expected.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
      }
      EXPECT_EQ(differing, 0) << what;
      const int cx = static_cast<int>((c.dx + (c.rect.left + c.rect.right) / 2 * c.scale) * c.ratio);
      const int cy = std::clamp(static_cast<int>((c.dy + (c.rect.top + c.rect.bottom) / 2 * c.scale) * c.ratio), 0,
                                drawn.height() - 1);
      EXPECT_NE(drawn.pixel(cx, cy), QColor(Qt::white).rgb()) << what << ": the fill is there";
    }
  }
}

// A tall hard-edged disc or a polygon (a burst's disc, a wave's ring, with
// its hole walked the other way) is filled a band of rows at a time off
// Qt's pool; its pixels are those of the painter's own fill, the polygon's
// smoothed or not, moved and scaled, at a pixel ratio of 2 and inside a
// clip. (A smoothed disc is a kept disc, tested above.)
TEST_F(QtCanvas, ATallDiscOrRingLandsPixelForPixelAsThePaintersOwn) {
  struct Case {
    double scale, dx, dy, ratio;
    bool clipped;
  };
  const Case cases[] = {{1, 0, 0, 1, false}, {1, 0.3, 0.7, 1, false}, {1.5, 0.2, 0.4, 1, false},
                        {1, 0, 0, 2, false}, {1, 0, 0, 1, true}};
  std::vector<Vector2> ring;
  for (int i = 0; i <= 24; ++i) {
    const double a = 2 * std::numbers::pi * i / 24;
    ring.emplace_back(64 + 58 * std::cos(a), 100 + 90 * std::sin(a));
  }
  for (int i = 24; i >= 0; --i) {
    const double a = 2 * std::numbers::pi * i / 24;
    ring.emplace_back(64 + 30 * std::cos(a), 100 + 60 * std::sin(a));
  }
  for (const Case& c : cases) {
    for (const bool antiAlias : {true, false}) {
      for (const bool disc : {true, false}) {
        if (disc && antiAlias) continue;
        const std::string what = std::string(disc ? "disc" : "ring") + " at " + std::to_string(c.scale) +
                                 " ratio " + std::to_string(c.ratio) + (c.clipped ? " clipped" : "") +
                                 (antiAlias ? " smooth" : " aliased");
        QImage expected(static_cast<int>(128 * c.ratio), static_cast<int>(200 * c.ratio),
                        QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(c.ratio);
        expected.fill(Qt::white);
        QImage drawn = expected;
        QPolygonF polygon;
        for (const Vector2 v : ring) polygon << QPointF(v.x, v.y);
        {
          QPainter p(&expected);
          p.setRenderHint(QPainter::Antialiasing, antiAlias);
          if (c.clipped) p.setClipRect(QRectF(10, 20, 100, 150));
          p.translate(c.dx, c.dy);
          p.scale(c.scale, c.scale);
          p.setPen(Qt::NoPen);
          p.setBrush(QColor::fromRgba(0xAA3060C0));
          if (disc) {
            p.drawEllipse(QPointF(60.3, 98.6), 55.2, 55.2);
          } else {
            p.drawPolygon(polygon);
          }
        }
        {
          QPainter p(&drawn);
          QPainterCanvas canvas(p);
          canvas.save();
          if (c.clipped) canvas.clipRect(Rect::fromLTWH(10, 20, 100, 150));
          canvas.translate(c.dx, c.dy);
          canvas.scale(c.scale, c.scale);
          Paint paint;
          paint.isAntiAlias = antiAlias;
          paint.color = Color::fromArgb32(0xAA3060C0);
          if (disc) {
            canvas.drawCircle(Vector2(60.3, 98.6), 55.2, paint);
          } else {
            canvas.drawPolygon(ring, paint);
          }
          // What follows the fill is not cut by its bands.
          Paint after;
          after.isAntiAlias = false;
          after.color = Color::fromArgb32(0xFF102030);
          canvas.drawRect(Rect::fromLTWH(0, 0, 4, 4), after);
          canvas.restore();
        }
        {
          QPainter p(&expected);
          p.setPen(Qt::NoPen);
          p.setBrush(QColor::fromRgba(0xFF102030));
          if (c.clipped) p.setClipRect(QRectF(10, 20, 100, 150));
          p.translate(c.dx, c.dy);
          p.scale(c.scale, c.scale);
          p.drawRect(QRectF(0, 0, 4, 4));
        }
        int differing = 0;
        int filled = 0;
        for (int y = 0; y < expected.height(); ++y) {
          for (int x = 0; x < expected.width(); ++x) {
            differing += expected.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
            filled += drawn.pixel(x, y) != QColor(Qt::white).rgb() ? 1 : 0;
          }
        }
        EXPECT_EQ(differing, 0) << what;
        EXPECT_GT(filled, 1000) << what << ": the fill is there";
      }
    }
  }
}

// A turning ring's outline (a teleport's), stroked by a see-through pen a
// few pixels wide: the painter's own pixels (a smoothed one's colour laid
// on in other sums, to a unit or two of a channel), none of it waiting on
// the pool.
TEST_F(QtCanvas, ATallPolygonOutlineLandsPixelForPixelAsThePaintersOwnWithoutItsPool) {
  struct Case {
    double scale, dx, dy, pen;
    bool antiAlias, clipped;
  };
  const Case cases[] = {{3, 0, 0, 1.2, true, false},  {3, 0.4, 0.7, 1.2, true, false}, {2.5, 0.3, 0.1, 0.8, true, false},
                        {3, 0.4, 0.7, 1.2, false, false}, {3, 0, 0, 1.2, true, true},   {1, 0.5, 0.5, 0, true, false}};
  std::vector<Vector2> ring;
  for (int i = 0; i < 28; ++i) {
    const double a = i / 28.0 * 2 * std::numbers::pi;
    const double lx = 19 * std::cos(a);
    const double ly = 14 * std::sin(a);
    ring.emplace_back(30 + lx * std::cos(0.7) - ly * std::sin(0.7), 30 + lx * std::sin(0.7) + ly * std::cos(0.7));
  }
  for (const Case& c : cases) {
    const std::string what = "scale " + std::to_string(c.scale) + " pen " + std::to_string(c.pen) +
                             (c.antiAlias ? " smooth" : " aliased") + (c.clipped ? " clipped" : "");
    QImage expected(200, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QImage drawn = expected;
    {
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing, c.antiAlias);
      if (c.clipped) p.setClipRect(QRectF(20, 30, 150, 100));
      p.translate(c.dx, c.dy);
      p.scale(c.scale, c.scale);
      QPen pen(QColor::fromRgba(0xA65CE8FF));
      pen.setWidthF(c.pen);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPolygonF polygon;
      for (const Vector2 v : ring) polygon << QPointF(v.x, v.y);
      p.drawPolygon(polygon);
    }
    bool alone = false;
    {
      QPainter p(&drawn);
      QPainterCanvas canvas(p);
      canvas.save();
      if (c.clipped) canvas.clipRect(Rect::fromLTWH(20, 30, 150, 100));
      canvas.translate(c.dx, c.dy);
      canvas.scale(c.scale, c.scale);
      Paint paint;
      paint.isAntiAlias = c.antiAlias;
      paint.color = Color::fromArgb32(0xA65CE8FF);
      paint.style = PaintingStyle::stroke;
      paint.strokeWidth = c.pen;
      alone = quill::testing::drawsWithoutQtsPool([&] { canvas.drawPolygon(ring, paint); });
      canvas.restore();
    }
    int differing = 0;
    int apart = 0;
    int drawnPixels = 0;
    for (int y = 0; y < expected.height(); ++y) {
      for (int x = 0; x < expected.width(); ++x) {
        const QRgb e = expected.pixel(x, y);
        const QRgb d = drawn.pixel(x, y);
        differing += e != d ? 1 : 0;
        const int most = std::max({std::abs(qRed(e) - qRed(d)), std::abs(qGreen(e) - qGreen(d)),
                                   std::abs(qBlue(e) - qBlue(d)), std::abs(qAlpha(e) - qAlpha(d))});
        apart = std::max(apart, most);
        drawnPixels += qAlpha(d) > 0 ? 1 : 0;
        // Off the outline nothing is drawn, on it nothing is left out.
        if ((qAlpha(e) == 0) != (qAlpha(d) == 0)) ADD_FAILURE() << what << " at " << x << "," << y;
      }
    }
    if (c.antiAlias && c.pen > 0 && !c.clipped) {
      EXPECT_LE(apart, 2) << what;
    } else {
      EXPECT_EQ(differing, 0) << what;
    }
    EXPECT_GT(drawnPixels, 100) << what << ": the outline is there";
    // Under a clip of the painter's the painter strokes it as before.
    if (c.scale >= 2.5 && !c.clipped) {
      EXPECT_TRUE(alone) << what << " waited on the pool";
    }
  }
}

// A widget's painter draws into its window's picture at the widget's place.
// The fills cut into bands of rows (a HUD strip across the view, a tall
// disc, a ring, one inside a clip) land where the painter's own fills land,
// for a widget that does not stand at its window's corner: a docked world
// view lost the left part of its top strip when the bands took the window's
// corner for the widget's.
TEST_F(QtCanvas, ABandedFillInAWidgetAwayFromItsWindowsCornerLandsWhereThePaintersOwnDoes) {
  class Shapes final : public QWidget {
   public:
    Shapes(QWidget* parent, bool ours) : QWidget(parent), _ours(ours) {}

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::white);
      const QColor blue = QColor::fromRgba(0xCC3060C0);
      const QColor red = QColor::fromRgba(0xFFC03020);
      QPolygonF ring;
      for (int i = 0; i <= 24; ++i) {
        const double a = 2 * std::numbers::pi * i / 24;
        ring << QPointF(110 + 40 * std::cos(a), 150 + 70 * std::sin(a));
      }
      for (int i = 24; i >= 0; --i) {
        const double a = 2 * std::numbers::pi * i / 24;
        ring << QPointF(110 + 20 * std::cos(a), 150 + 40 * std::sin(a));
      }
      if (!_ours) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRect(QRectF(0, 0, width(), 96));
        p.setBrush(red);
        p.drawEllipse(QPointF(50, 160), 40, 40);
        p.setBrush(blue);
        p.drawPolygon(ring, Qt::OddEvenFill);
        p.setClipRect(QRectF(140, 100, 60, 90));
        p.setBrush(red);
        p.drawEllipse(QPointF(170, 150), 45, 45);
        return;
      }
      QPainterCanvas canvas(p);
      Paint strip;
      strip.isAntiAlias = false;
      strip.color = Color::fromArgb32(0xCC3060C0);
      canvas.drawRect(Rect::fromLTWH(0, 0, width(), 96), strip);
      Paint disc = strip;
      disc.color = Color::fromArgb32(0xFFC03020);
      canvas.drawCircle(Vector2(50, 160), 40, disc);
      std::vector<Vector2> points;
      for (const QPointF& q : ring) points.emplace_back(q.x(), q.y());
      canvas.drawPolygon(points, strip);
      canvas.save();
      canvas.clipRect(Rect::fromLTWH(140, 100, 60, 90));
      canvas.drawCircle(Vector2(170, 150), 45, disc);
      canvas.restore();
    }

   private:
    bool _ours;
  };
  QWidget window;
  window.resize(560, 300);
  auto* ours = new Shapes(&window, true);
  auto* theirs = new Shapes(&window, false);
  ours->setGeometry(70, 40, 220, 240);
  theirs->setGeometry(320, 20, 220, 240);
  const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage a = shot.copy(QRect(70, 40, 220, 240));
  const QImage b = shot.copy(QRect(320, 20, 220, 240));
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "the banded fills stand where the painter's own do";
  EXPECT_NE(a.pixel(5, 5), QColor(Qt::white).rgb()) << "the strip reaches the widget's left edge";
  EXPECT_NE(a.pixel(214, 90), QColor(Qt::white).rgb()) << "and its right edge";
}

// A picture scaled up over many rows and past the device's edges (a fog
// over the whole view) is drawn in bands that stay on the painting thread;
// the pixels are those of the painter's own drawing of the whole picture,
// smoothed or not, at any scale and offset, at a pixel ratio of 2, inside a
// clip, and for a picture with its edges in view (drawn whole).
TEST_F(QtCanvas, AScaledPictureOverManyRowsLandsPixelForPixelAsThePaintersOwn) {
  struct Case {
    double scale, dx, dy, ratio;
    Rect dst;
    std::optional<Rect> clip;
  };
  const Case cases[] = {
      {1, 0, 0, 1, Rect::fromLTWH(-8, -8, 144, 240), std::nullopt},
      {1.5, 0.3, 0.7, 1, Rect::fromLTWH(-10.5, -20.25, 60, 160), std::nullopt},
      {2.5, 0.45, 0.15, 1, Rect::fromLTWH(-3.3, -2.1, 40, 120), Rect::fromLTRB(1.5, 3.25, 20, 70)},
      {1, 0, 0, 2, Rect::fromLTWH(-3, -2, 70, 110), std::nullopt},
      {1, 0, 0, 1, Rect::fromLTWH(0, -30, 64, 300), Rect::fromLTRB(5.5, 20.25, 60, 170)},
      {1, 0, 0, 1, Rect::fromLTWH(4, 6, 40, 60), std::nullopt},
  };
  QImage picture(9, 15, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      picture.setPixel(x, y, qRgba(x * 28, y * 17, 255 - x * y, (x * 37 + y * 53) % 256));
    }
  }
  const auto shown = std::make_shared<QtImage>(picture);
  for (const Case& c : cases) {
    for (const bool smooth : {true, false}) {
      const std::string what = std::to_string(c.scale) + " at ratio " + std::to_string(c.ratio) + " from " +
                               std::to_string(c.dst.top) + (c.clip ? " clipped" : "") + (smooth ? " smooth" : " hard");
      QImage expected(static_cast<int>(64 * c.ratio), static_cast<int>(200 * c.ratio),
                      QImage::Format_ARGB32_Premultiplied);
      expected.setDevicePixelRatio(c.ratio);
      expected.fill(0xFF204060);
      QImage drawn = expected;
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.translate(c.dx, c.dy);
        p.scale(c.scale, c.scale);
        if (c.clip) p.setClipRect(QRectF(c.clip->left, c.clip->top, c.clip->width(), c.clip->height()));
        p.drawImage(QRectF(c.dst.left, c.dst.top, c.dst.width(), c.dst.height()), picture,
                    QRectF(0, 0, picture.width(), picture.height()));
      }
      {
        QPainter p(&drawn);
        QPainterCanvas canvas(p);
        canvas.translate(c.dx, c.dy);
        canvas.scale(c.scale, c.scale);
        canvas.save();
        if (c.clip) canvas.clipRect(*c.clip);
        Paint paint;
        paint.filterQuality = smooth ? FilterQuality::low : FilterQuality::none;
        canvas.drawImageRect(*shown, Rect::fromLTWH(0, 0, picture.width(), picture.height()), c.dst, paint);
        canvas.restore();
      }
      int differing = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) differing += expected.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
      }
      EXPECT_EQ(differing, 0) << what;
      const int cx = static_cast<int>((c.dx + (c.dst.left + c.dst.right) / 2 * c.scale) * c.ratio);
      const int cy = static_cast<int>((c.dy + (std::max(c.dst.top, 0.0) + c.dst.bottom) / 2 * c.scale) * c.ratio);
      EXPECT_NE(drawn.pixel(std::clamp(cx, 0, drawn.width() - 1), std::clamp(cy, 0, drawn.height() - 1)), 0xFF204060u)
          << what << ": the picture is there";
    }
  }
}

// A picture laid unscaled into pixels of another format (a kept ground, with
// its alpha, over a window's opaque pixels), in place of what is there or
// over it, lands as the painter's own drawing of it and never waits on
// Qt's thread pool, which converts such rows otherwise.
TEST_F(QtCanvas, AnUnscaledPictureIntoPixelsOfAnotherFormatLandsAsThePaintersOwnOnThePaintingThread) {
  QImage picture(300, 400, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      picture.setPixel(x, y, qPremultiply(qRgba(x % 256, y % 256, (x * y) % 256, (x * 7 + y * 3) % 256)));
    }
  }
  const auto shown = std::make_shared<QtImage>(picture);
  const std::pair<BlendMode, QPainter::CompositionMode> modes[] = {
      {BlendMode::src, QPainter::CompositionMode_Source}, {BlendMode::srcOver, QPainter::CompositionMode_SourceOver}};
  for (const auto& [blend, mode] : modes) {
    QImage expected(320, 420, QImage::Format_RGB32);
    expected.fill(0xFF204060);
    QImage drawn = expected;
    {
      QPainter p(&expected);
      p.setCompositionMode(mode);
      p.drawImage(QPointF(7, 9), picture);
    }
    bool alone = false;
    {
      QPainter p(&drawn);
      QPainterCanvas canvas(p);
      Paint paint;
      paint.isAntiAlias = false;
      paint.filterQuality = FilterQuality::none;
      paint.blendMode = blend;
      alone = quill::testing::drawsWithoutQtsPool([&] {
        canvas.drawImageRect(*shown, Rect::fromLTWH(0, 0, 300, 400), Rect::fromLTWH(7, 9, 300, 400), paint);
      });
    }
    EXPECT_TRUE(alone) << static_cast<int>(mode);
    EXPECT_EQ(drawn, expected) << static_cast<int>(mode);
  }
}

TEST_F(QtCanvas, ClipsAndTransformsUnwindWithRestore) {
  QImage frame = blank(40, 40);
  {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    Paint green;
    green.color = Color::fromArgb32(0xFF00FF00);
    canvas.save();
    canvas.translate(10, 10);
    canvas.clipRect(Rect::fromLTWH(0, 0, 10, 10));
    canvas.drawRect(Rect::fromLTWH(-10, -10, 40, 40), green);
    canvas.restore();
    Paint blue;
    blue.color = Color::fromArgb32(0xFF0000FF);
    canvas.drawRect(Rect::fromLTWH(30, 30, 5, 5), blue);
  }
  EXPECT_EQ(frame.pixelColor(15, 15), QColor(0, 255, 0));
  EXPECT_EQ(frame.pixelColor(5, 5), QColor(Qt::black)) << "outside the clip";
  EXPECT_EQ(frame.pixelColor(25, 25), QColor(Qt::black)) << "outside the clip";
  EXPECT_EQ(frame.pixelColor(32, 32), QColor(0, 0, 255)) << "after restore: no clip, no translation";
}

TEST_F(QtCanvas, APaintAlphaFadesAnImageAndALayerComposesWithItsPaint) {
  QImage frame = blank(20, 10);
  {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    auto white = solid(2, 2, Qt::white);
    Paint half = BasicPalette::white.paint();
    half.color.a = 0.5f;
    canvas.drawImageRect(*white, Rect::fromLTWH(0, 0, 2, 2), Rect::fromLTWH(0, 0, 10, 10), half);
    canvas.saveLayer(std::nullopt, half);
    Paint opaque = BasicPalette::white.paint();
    canvas.drawRect(Rect::fromLTWH(10, 0, 10, 10), opaque);
    canvas.restore();
  }
  EXPECT_NEAR(frame.pixelColor(5, 5).red(), 128, 2);
  EXPECT_NEAR(frame.pixelColor(15, 5).red(), 128, 2);
}

// A layer given bounds holds only them: inside they look as a layer over
// the whole view, outside nothing of the layer lands, under a moved and
// scaled canvas and a clip alike. A blend that reaches under a layer's
// empty parts (dstIn) still covers the whole view.
TEST_F(QtCanvas, ALayerWithBoundsComposesOnlyWithinThem) {
  struct Case {
    const char* what;
    BlendMode mode;
    bool clipped;
  };
  const Case cases[] = {{"over", BlendMode::srcOver, false},
                        {"over, clipped", BlendMode::srcOver, true},
                        {"plus", BlendMode::plus, false},
                        {"dstIn", BlendMode::dstIn, false}};
  const auto draw = [](QImage& frame, std::optional<Rect> bounds, const Case& c) {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    canvas.translate(3, 2);
    canvas.scale(2, 2);
    if (c.clipped) canvas.clipRect(Rect::fromLTWH(1, 1, 12, 9));
    Paint layer = BasicPalette::white.paint();
    layer.color.a = 0.6f;
    layer.blendMode = c.mode;
    canvas.saveLayer(bounds, layer);
    Paint red;
    red.color = Color::fromArgb32(0xFFE02010);
    canvas.drawRect(Rect::fromLTWH(2, 2, 8, 6), red);
    canvas.restore();
  };
  const Rect bounds = Rect::fromLTWH(0, 0, 20, 20);
  for (const Case& c : cases) {
    QImage whole = blank(48, 40);
    whole.fill(QColor(30, 90, 160));
    QImage bounded = whole;
    draw(whole, std::nullopt, c);
    draw(bounded, bounds, c);
    EXPECT_EQ(bounded, whole) << c.what;
  }
  // Outside its bounds a layer leaves every pixel as it was.
  QImage before = blank(48, 40);
  QImage after = before;
  draw(after, Rect::fromLTWH(2, 2, 4, 3), cases[0]);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 48; ++x) {
      const bool inside = x >= 7 && x < 15 && y >= 6 && y < 12;
      if (!inside) {
        ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_NE(after.pixel(10, 10), before.pixel(10, 10)) << "inside its bounds the layer lands";
}

TEST_F(QtCanvas, ImagesDecodeOnceThroughTheCacheAndDraw) {
  QImage source(3, 2, QImage::Format_ARGB32);
  source.fill(QColor(0, 0, 255));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(source.save(&buffer, "PNG"));
  auto bundle = std::make_shared<MemoryAssetBundle>();
  bundle->put("assets/images/ui/blue.png", png.toStdString());
  bundle->put("assets/images/ui/broken.png", "not an image");
  Images images("assets/images/", bundle, std::make_shared<QtImageDecoder>());
  const auto first = images.load("ui/blue.png");
  const auto second = images.load("ui/blue.png");
  ASSERT_FALSE(first.hasError());
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(bundle->reads(), 1u);
  EXPECT_EQ(first.value()->width(), 3);
  EXPECT_TRUE(images.load("ui/broken.png").hasError());

  QImage frame = blank(6, 4);
  {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    Sprite(first.value()).render(canvas, Vector2(6, 4));
  }
  EXPECT_EQ(frame.pixelColor(5, 3), QColor(0, 0, 255));
}

TEST_F(QtCanvas, SpriteToImageCutsExactlyTheSourceRectangle) {
  QImage sheet(8, 4, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::black);
  {
    QPainter p(&sheet);
    p.fillRect(4, 0, 4, 4, Qt::yellow);
  }
  Sprite sprite(std::make_shared<QtImage>(sheet), Vector2(4, 0), Vector2(4, 4));
  const auto image = sprite.toImage();
  ASSERT_FALSE(image.hasError());
  const auto* qt = dynamic_cast<const QtImage*>(image.value().get());
  ASSERT_NE(qt, nullptr);
  EXPECT_EQ(qt->image().size(), QSize(4, 4));
  EXPECT_EQ(qt->image().pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(QtCanvas, TextIsLaidOutAndDrawnInItsColour) {
  auto text = std::make_shared<TextComponent>(PositionArgs{}, std::make_shared<TextPaint>(TextStyle{.fontSize = 20}));
  text->setText("Quill");
  EXPECT_GT(text->width(), 10);
  EXPECT_GT(text->height(), 10);
  QImage frame = blank(120, 40);
  {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    text->renderTree(canvas);
  }
  int lit = 0;
  for (int y = 0; y < static_cast<int>(text->height()); ++y) {
    for (int x = 0; x < static_cast<int>(text->width()); ++x) {
      if (frame.pixelColor(x, y).red() > 128) ++lit;
    }
  }
  EXPECT_GT(lit, 10);
}

// The layouts remember whether a family is installed instead of asking the
// font database for every layout (most of a frame's, in a family it does
// not hold, went through the system's font configuration each time); a
// font registered or removed later is still seen by the next layout.
TEST_F(QtCanvas, AFamilyRegisteredOrRemovedIsSeenByTheNextLayoutsQuestion) {
  const char* data = std::getenv("QUILL_DATA_DIR");
  const QString path =
      QString::fromStdString(std::string(data != nullptr ? data : "build/bin/data")) +
      QStringLiteral("/assets/fonts/QuillmoorFigures-Italic.otf");
  if (!QFile::exists(path)) GTEST_SKIP() << "no built font at " << path.toStdString();
  const int first = QFontDatabase::addApplicationFont(path);
  ASSERT_GE(first, 0);
  const QStringList families = QFontDatabase::applicationFontFamilies(first);
  ASSERT_FALSE(families.isEmpty());
  const std::string family = families.front().toStdString();
  ASSERT_TRUE(QFontDatabase::removeApplicationFont(first));
  ASSERT_FALSE(QFontDatabase::hasFamily(families.front())) << "the family is the font's own";
  EXPECT_FALSE(QtTextLayout::installedFamily(family));
  EXPECT_FALSE(QtTextLayout::installedFamily(family)) << "asked again";
  const int second = QFontDatabase::addApplicationFont(path);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(QtTextLayout::installedFamily(family)) << "registered";
  EXPECT_TRUE(QtTextLayout::installedFamily(family)) << "asked again";
  ASSERT_TRUE(QFontDatabase::removeApplicationFont(second));
  EXPECT_FALSE(QtTextLayout::installedFamily(family)) << "removed";
}

// A panel's text holds its lines: each begins under the one before, and the
// text is as wide as its widest line and as high as all of them.
TEST_F(QtCanvas, ALineBreakStartsANewLine) {
  const TextStyle style{.fontSize = 20};
  QtTextLayoutEngine engine;
  const auto one = engine.layout("Quillmoor", style, TextDirection::ltr);
  const auto two = engine.layout("Quillmoor\nQ", style, TextDirection::ltr);
  const auto three = engine.layout("Q\n\nQuillmoor", style, TextDirection::ltr);
  EXPECT_NEAR(two->height(), 2 * one->height(), 1.0);
  EXPECT_NEAR(three->height(), 3 * one->height(), 1.0) << "an empty line keeps its room";
  EXPECT_NEAR(two->width(), one->width(), 0.5);
  EXPECT_NEAR(three->width(), one->width(), 0.5);
  EXPECT_NEAR(two->alphabeticBaseline(), one->alphabeticBaseline(), 0.5) << "measured on the first line";
  // The second line is drawn below the first, not after it.
  QImage frame = blank(static_cast<int>(one->width()) + 40, static_cast<int>(two->height()) + 4);
  {
    QPainter painter(&frame);
    QPainterCanvas canvas(painter);
    canvas.drawText(*two, Vector2(0, 0));
  }
  const auto litIn = [&](int top, int bottom, int left, int right) {
    int lit = 0;
    for (int y = std::max(0, top); y < std::min(frame.height(), bottom); ++y) {
      for (int x = std::max(0, left); x < std::min(frame.width(), right); ++x)
        lit += frame.pixelColor(x, y).red() > 128;
    }
    return lit;
  };
  const int lineHeight = static_cast<int>(one->height());
  EXPECT_GT(litIn(lineHeight, 2 * lineHeight, 0, lineHeight), 10) << "the Q under Quillmoor";
  EXPECT_EQ(litIn(0, lineHeight, static_cast<int>(one->width()) + 2, frame.width()), 0)
      << "nothing after the first line";
}

class TapCatcher : public PositionComponent, public TapCallbacks {
 public:
  TapCatcher() : PositionComponent({.position = Vector2(-5, -5), .size = Vector2(10, 10)}) {}
  void onTapDown(TapDownEvent& e) override { downs.push_back(e.localPosition()); }
  void onTapUp(TapUpEvent&) override { ++ups; }
  std::vector<Vector2> downs;
  int ups = 0;
};

class KeyCatcher : public Component, public KeyboardHandler {
 public:
  bool onKeyEvent(const KeyEvent& event, const KeySet& pressed) override {
    events.push_back(event.type);
    lastPressed = pressed;
    return false;
  }
  std::vector<KeyEventType> events;
  KeySet lastPressed;
};

TEST_F(QtCanvas, TheGameWidgetLoadsMountsAndPaintsItsGame) {
  auto game = std::make_shared<HasKeyboardHandlerComponents<QuarryGame>>(std::make_shared<CameraComponent>(),
                                                                         std::make_shared<World>());
  auto sprite = std::make_shared<Sprite>(solid(2, 2, Qt::green));
  game->world().add(
      std::make_shared<SpriteComponent>(sprite, PositionArgs{.position = Vector2(-10, -10), .size = Vector2(20, 20)}));
  auto keys = std::make_shared<KeyCatcher>();
  game->world().add(keys);
  auto taps = std::make_shared<TapCatcher>();
  game->world().add(taps);
  GameWidget widget(game);
  widget.resize(200, 100);
  widget.show();
  QApplication::processEvents();
  EXPECT_EQ(widget.host().content(), GameHost::Content::game);
  EXPECT_TRUE(game->isMounted());
  ASSERT_NE(widget.host().renderBox(), nullptr);
  EXPECT_TRUE(widget.host().renderBox()->gameLoop()->isRunning());
  game->update(0);
  const QImage shot = widget.grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));

  widget.setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(widget.hasFocus());
  {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
    QApplication::sendEvent(&widget, &press);
    ASSERT_EQ(keys->events.size(), 1u);
    EXPECT_EQ(keys->lastPressed, KeySet{LogicalKey::keyW});
    EXPECT_TRUE(press.isAccepted()) << "a handler that consumes the event makes it handled";
  }

  // A click at the widget's centre lands on world (0, 0) + (2, 1).
  const QPointF local(102, 51);
  const QPointF global = widget.mapToGlobal(local);
  QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &down);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
  ASSERT_EQ(taps->downs.size(), 1u);
  EXPECT_EQ(taps->downs[0], Vector2(7, 6));
  EXPECT_EQ(taps->ups, 1);
  QMouseEvent right(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &right);
  EXPECT_EQ(taps->downs.size(), 1u) << "secondary button";
}

// Lines and rectangles handed over in one call look exactly as the same
// ones drawn one by one, for every kind of paint and transform the game
// uses, and a tall rectangle in a batch is still cut into bands.
TEST_F(QtCanvas, ABatchOfLinesOrRectanglesDrawsTheSamePixelsAsOneByOne) {
  struct Case {
    const char* what;
    Paint paint;
    double scale;
    bool withPointLine = false;  // a line whose ends meet among the rest
  };
  Paint hairline;
  hairline.isAntiAlias = false;
  hairline.style = PaintingStyle::stroke;
  hairline.strokeWidth = 0;
  hairline.color = Color::fromArgb32(0xC0FF8040);
  Paint wide = hairline;
  wide.strokeWidth = 3;
  wide.color = Color::fromArgb32(0x738AB8FF);
  Paint smooth = wide;
  smooth.isAntiAlias = true;
  Paint fill;
  fill.isAntiAlias = false;
  fill.color = Color::fromArgb32(0xE6FFE0A0);
  Paint glow = fill;
  glow.blendMode = BlendMode::plus;
  Paint outline = hairline;
  outline.strokeWidth = 1;
  const Case cases[] = {{"hairline", hairline, 1},    {"wide", wide, 1}, {"smoothed", smooth, 1},
                        {"fill", fill, 1},            {"fill x2", fill, 2}, {"plus", glow, 1},
                        {"outline", outline, 1},
                        // At the game's scale a pixel-wide pen is three wide,
                        // and the batch is laid as bands in one fill.
                        {"outline x3", outline, 3},   {"wide x3", wide, 3},
                        {"outline x3 with a point", outline, 3, true}};
  std::vector<Vector2> ends;
  std::vector<Rect> rects;
  for (int i = 0; i < 24; ++i) {
    const double a = i * 0.2618;
    const Vector2 c(120 + 60 * std::cos(a), 90 + 60 * std::sin(a));
    ends.push_back(Vector2(120, 90));
    ends.push_back(c);
    rects.push_back(Rect::fromLTWH(std::floor(c.x) - 1, std::floor(c.y) - 1, 2 + i % 3, 2 + i % 2));
  }
  const std::size_t whole = ends.size();
  ends.push_back(Vector2(3, 3));  // an odd end is left out
  rects.push_back(Rect::fromLTWH(200, 4, 12, 160));  // taller than a band
  const auto draw = [&](const Case& c, bool batched) {
    std::vector<Vector2> lines = ends;
    if (c.withPointLine) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(whole / 2), {Vector2(50, 40), Vector2(50, 40)});
    }
    QImage image(static_cast<int>(240 * c.scale), static_cast<int>(180 * c.scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    canvas.scale(c.scale, c.scale);
    if (batched) {
      canvas.drawLines(lines, c.paint);
      canvas.drawRects(rects, c.paint);
    } else {
      for (std::size_t i = 0; i + 1 < lines.size(); i += 2) canvas.drawLine(lines[i], lines[i + 1], c.paint);
      for (const Rect& r : rects) canvas.drawRect(r, c.paint);
    }
    painter.end();
    return image;
  };
  for (const Case& c : cases) {
    const QImage one = draw(c, false);
    const QImage all = draw(c, true);
    EXPECT_EQ(one, all) << c.what;
    // And something was drawn over the black.
    QImage blank(all.size(), all.format());
    blank.fill(Qt::black);
    EXPECT_NE(all, blank) << c.what;
  }
  // The tall one keeps to the painting thread, as drawRect does.
  QImage image(240, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QPainterCanvas canvas(painter);
  const std::vector<Rect> tall{Rect::fromLTWH(0, 0, 240, 400), Rect::fromLTWH(2, 2, 4, 4)};
  EXPECT_TRUE(quill::testing::drawsWithoutQtsPool([&] { canvas.drawRects(tall, fill); }));
  painter.end();
}

// Hard-edged fills the canvas lays into the image's pixels itself land
// exactly where and as the painter's own would: polygons with points off
// the image and on either side of zero, discs at odd sizes and places,
// rectangles on whole pixels, over a picture that is not one flat colour
// (so every blend is checked, not only a fill over white), moved, scaled,
// at a pixel ratio of 2 and inside a clip. A disc's curves are cut into
// lines as finely as the painter cuts them but after its scale, not
// before: at a scale that is not a power of two, or at a pixel ratio, a
// cut may round the other way, which moves at most a pixel or two on the
// rim.
TEST_F(QtCanvas, HardEdgedShapesLandPixelForPixelAsThePaintersOwn) {
  struct Case {
    double scale, dx, dy, ratio;
    std::optional<Rect> clip;  // in the moved and scaled frame
  };
  const Case cases[] = {{1, 0, 0, 1, {}},
                        {1, 0.3, 0.7, 1, {}},
                        {1.5, 0.2, 0.4, 1, {}},
                        {3, -2.25, 1.5, 1, {}},
                        {2, 0.25, 0, 1, {}},
                        {1, 0, 0, 2, {}},
                        {1, 0.5, 0.5, 1, Rect::fromLTWH(10, 20, 100, 90)},
                        {3, 0.4, 1.7, 1, Rect::fromLTWH(3.3, 4.55, 30.1, 27.35)}};
  const std::uint32_t colours[] = {0xAA3060C0, 0x24FFE0A0, 0xFF102030, 0x05FFFFFF};
  // A fixed walk of points, so a failure can be drawn again.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / static_cast<double>(1ull << 53);
  };
  for (const Case& c : cases) {
    const double deviceScale = c.scale * c.ratio;
    const bool powerOfTwo = c.ratio == 1 && (c.scale == 1 || c.scale == 2 || c.scale == 4);
    for (int shape = 0; shape < 24; ++shape) {
      const std::uint32_t argb = colours[shape % 4];
      std::vector<Vector2> polygon;
      const int corners = 3 + shape % 9;
      for (int i = 0; i < corners; ++i) polygon.emplace_back(next() * 200 - 40, next() * 170 - 30);
      const Vector2 centre(next() * 120, next() * 100);
      const double radius = 0.8 + next() * 70;
      std::vector<Rect> rects;
      for (int i = 0; i < 6; ++i) {
        rects.push_back(Rect::fromLTWH(std::floor(next() * 120) - 8, std::floor(next() * 100) - 8,
                                       1 + std::floor(next() * 40), 1 + std::floor(next() * 30)));
      }
      for (const bool disc : {false, true}) {
        const std::string what = std::string(disc ? "disc " : "polygon and rectangles ") + std::to_string(shape) +
                                 " at " + std::to_string(c.scale) + " ratio " + std::to_string(c.ratio) +
                                 (c.clip ? " clipped" : "");
        QImage expected(static_cast<int>(160 * c.ratio), static_cast<int>(130 * c.ratio),
                        QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(c.ratio);
        // Stripes of colour and of see-through, under everything.
        for (int y = 0; y < expected.height(); ++y) {
          for (int x = 0; x < expected.width(); ++x) {
            expected.setPixel(x, y, qPremultiply(qRgba((x * 7) & 0xFF, (y * 5) & 0xFF, 90, ((x + y) % 3) * 120)));
          }
        }
        QImage drawn = expected;
        {
          QPainter p(&expected);
          p.translate(c.dx, c.dy);
          p.scale(c.scale, c.scale);
          if (c.clip) p.setClipRect(QRectF(c.clip->left, c.clip->top, c.clip->width(), c.clip->height()));
          p.setPen(Qt::NoPen);
          p.setBrush(QColor::fromRgba(argb));
          if (disc) {
            p.drawEllipse(QPointF(centre.x, centre.y), radius, radius);
          } else {
            QPolygonF q;
            for (const Vector2 v : polygon) q << QPointF(v.x, v.y);
            p.drawPolygon(q);
            for (const Rect& r : rects) p.drawRect(QRectF(r.left, r.top, r.width(), r.height()));
          }
        }
        {
          QPainter p(&drawn);
          QPainterCanvas canvas(p);
          canvas.save();
          canvas.translate(c.dx, c.dy);
          canvas.scale(c.scale, c.scale);
          if (c.clip) canvas.clipRect(*c.clip);
          Paint paint;
          paint.isAntiAlias = false;
          paint.color = Color::fromArgb32(argb);
          if (disc) {
            canvas.drawCircle(centre, radius, paint);
          } else {
            canvas.drawPolygon(polygon, paint);
            canvas.drawRects(rects, paint);
          }
          canvas.restore();
        }
        int differing = 0;
        int offRim = 0;
        const double cx = (c.dx + centre.x * c.scale) * c.ratio;
        const double cy = (c.dy + centre.y * c.scale) * c.ratio;
        for (int y = 0; y < expected.height(); ++y) {
          for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) == drawn.pixel(x, y)) continue;
            ++differing;
            if (!disc || std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius * deviceScale) > 0.3) ++offRim;
          }
        }
        if (!disc || powerOfTwo) {
          EXPECT_EQ(differing, 0) << what;
        } else {
          EXPECT_LE(differing, 2) << what;
          EXPECT_EQ(offRim, 0) << what;
        }
      }
    }
  }
}

// A circle's outline drawn with a hard-edged pen wider than a pixel (a
// burst's ring) covers exactly the pixels whose centres lie within half the
// pen of the circle, drawn on the painting thread; the painter's own stroke
// strays from that band only at its edges, by under a quarter of a pixel.
TEST_F(QtCanvas, AWideHardCircleOutlineCoversThePixelsWithinHalfThePenOfTheCircle) {
  struct Case {
    Vector2 centre;
    double radius, width, scale;
  };
  const Case cases[] = {{{60.3, 61.7}, 44.2, 1.5, 1}, {{64, 64}, 12, 2.56, 1},   {{50.5, 58.25}, 55.2, 3.2, 1},
                        {{20.1, 21.3}, 17.3, 1.5, 3},  {{61.1, 59.9}, 1.2, 2.2, 1}, {{60, 60}, 30.4, 2, 1.5}};
  for (const Case& c : cases) {
    const std::string what = "radius " + std::to_string(c.radius) + " pen " + std::to_string(c.width) + " at " +
                             std::to_string(c.scale);
    QImage drawn(130, 130, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    QImage painters = drawn;
    {
      QPainter p(&drawn);
      QPainterCanvas canvas(p);
      canvas.scale(c.scale, c.scale);
      Paint pen;
      pen.isAntiAlias = false;
      pen.style = PaintingStyle::stroke;
      pen.strokeWidth = c.width;
      pen.color = Color::fromArgb32(0xFF204080);
      EXPECT_TRUE(quill::testing::drawsWithoutQtsPool([&] { canvas.drawCircle(c.centre, c.radius, pen); })) << what;
    }
    {
      QPainter p(&painters);
      p.scale(c.scale, c.scale);
      QPen pen(QColor::fromRgba(0xFF204080));
      pen.setWidthF(c.width);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(c.centre.x, c.centre.y), c.radius, c.radius);
    }
    const double cx = c.centre.x * c.scale;
    const double cy = c.centre.y * c.scale;
    const double outer = (c.radius + c.width / 2) * c.scale;
    const double inner = std::max(0.0, c.radius - c.width / 2) * c.scale;
    int covered = 0;
    int wrong = 0;
    int straying = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const bool inBand = d <= outer && d >= inner;
        const bool filled = drawn.pixel(x, y) != QColor(Qt::white).rgb();
        covered += filled ? 1 : 0;
        wrong += filled != inBand ? 1 : 0;
        const bool byPainter = painters.pixel(x, y) != QColor(Qt::white).rgb();
        if (byPainter != filled && std::min(std::abs(d - outer), std::abs(d - inner)) > 0.25 * c.scale) ++straying;
      }
    }
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_GT(covered, 4) << what << ": the ring is there";
    EXPECT_EQ(straying, 0) << what << ": the painter's own stroke differs only at the band's edges";
  }
}

// A hard-edged line with a pen wider than a pixel (a bolt's glow) covers
// the pixels whose centres lie within half the pen of it, its square ends
// run on half the pen, drawn on the painting thread; the painter's own
// stroke strays from that band only by a pixel here and there along its
// edges.
TEST_F(QtCanvas, AWideHardLineCoversItsBandWithSquareEnds) {
  struct Case {
    Vector2 from, to;
    double width, scale;
  };
  const Case cases[] = {{{10.3, 12.7}, {110.2, 60.1}, 3, 1},   {{20, 100}, {21.5, 10.25}, 2.2, 1},
                        {{64.4, 64.4}, {70.1, 66.9}, 1.1, 2},  {{5, 40.5}, {120, 40.5}, 4, 1},
                        {{100, 10}, {12.6, 110.9}, 1.5, 1.5}, {{30.2, 80.8}, {31.1, 79.7}, 3, 1}};
  for (const Case& c : cases) {
    const std::string what = "pen " + std::to_string(c.width) + " at " + std::to_string(c.scale) + " from " +
                             std::to_string(c.from.x);
    QImage drawn(200, 200, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    QImage painters = drawn;
    {
      QPainter p(&drawn);
      QPainterCanvas canvas(p);
      canvas.scale(c.scale, c.scale);
      Paint pen;
      pen.isAntiAlias = false;
      pen.style = PaintingStyle::stroke;
      pen.strokeWidth = c.width;
      pen.color = Color::fromArgb32(0xFF204080);
      EXPECT_TRUE(quill::testing::drawsWithoutQtsPool([&] { canvas.drawLine(c.from, c.to, pen); })) << what;
    }
    {
      QPainter p(&painters);
      p.scale(c.scale, c.scale);
      QPen pen(QColor::fromRgba(0xFF204080));
      pen.setWidthF(c.width);
      p.setPen(pen);
      p.drawLine(QPointF(c.from.x, c.from.y), QPointF(c.to.x, c.to.y));
    }
    // In device pixels: how far a pixel's centre lies inside the band (its
    // distance to the nearest of the band's four sides; below zero outside).
    const Vector2 a = c.from * c.scale;
    const Vector2 b = c.to * c.scale;
    const double half = c.width / 2 * c.scale;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Vector2 u((b.x - a.x) / length, (b.y - a.y) / length);
    const auto inside = [&](double x, double y) {
      const double along = (x - a.x) * u.x + (y - a.y) * u.y;
      const double across = -(x - a.x) * u.y + (y - a.y) * u.x;
      return std::min({along + half, length + half - along, half - std::abs(across)});
    };
    int covered = 0;
    int wrong = 0;
    int differing = 0;
    int straying = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const double depth = inside(x + 0.5, y + 0.5);
        const bool filled = drawn.pixel(x, y) != QColor(Qt::white).rgb();
        covered += filled ? 1 : 0;
        // A centre within a hundredth of a pixel of a side is the painter's
        // rounding of the corners to 64ths of a pixel to decide.
        if (std::abs(depth) > 0.01 && filled != (depth > 0)) ++wrong;
        const bool byPainter = painters.pixel(x, y) != QColor(Qt::white).rgb();
        if (byPainter != filled) {
          ++differing;
          if (std::abs(depth) > 0.5) ++straying;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_GT(covered, 4) << what << ": the line is there";
    EXPECT_EQ(straying, 0) << what;
    EXPECT_LE(differing, std::max(2, covered / 25)) << what << ": the painter's own band is the same but for a few";
  }
}

TEST_F(QtCanvas, APictureLaidOnTheDevicesPixelsIsThePaintersOwnAtEveryOpacity) {
  // See-through, opaque and empty pixels, over a background of every kind,
  // at opacities that fall on and between the painter's 256ths; pictures
  // reaching past the image's edges, under clips of whole device pixels
  // (a world's view; the clip's edge crossing the picture or lying beyond
  // it) and under one of part pixels, which the painter lays on itself.
  std::mt19937 random(2024);
  const auto pixel = [&](bool mostlyPlain) {
    int a = static_cast<int>(random() % 256);
    if (mostlyPlain && random() % 3 == 0) a = random() % 2 == 0 ? 0 : 255;
    const auto part = [&] { return static_cast<int>(random() % static_cast<unsigned>(a + 1)); };
    return qRgba(part(), part(), part(), a);
  };
  QImage picture(45, 21, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, pixel(true));
  }
  const QtImage sprite(picture);
  QImage under(80, 50, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y) {
    for (int x = 0; x < under.width(); ++x) under.setPixel(x, y, pixel(false));
  }
  struct Case {
    double scale;
    Vector2 at;  // in the world, before the scale
    double opacity;
    // In the world, before the scale; empty: no clip.
    Rect clip = Rect::fromLTWH(0, 0, 0, 0);
  };
  for (const Case c : {Case{3, {2.9, 4.1}, 1}, Case{3, {1, 1}, 0.5}, Case{1, {-7.4, 38.6}, 0.37}, Case{2, {30.2, -3}, 0.999},
                       Case{1, {10, 10}, 0.02}, Case{1, {60, 5}, 0.8125}, Case{3, {5, 5}, 0.6, Rect::fromLTWH(6, 6, 9, 5)},
                       Case{3, {5, 5}, 1, Rect::fromLTWH(6, 6, 9, 5)}, Case{1, {2, 3}, 1, Rect::fromLTWH(-4, 9, 90, 7)},
                       Case{1, {2, 3}, 0.7, Rect::fromLTWH(0, 0, 80, 50)},
                       Case{3, {2.9, 4.1}, 1, Rect::fromLTWH(6.1, 6, 9, 5.2)}}) {
    const std::string what = "scale " + std::to_string(c.scale) + " opacity " + std::to_string(c.opacity) +
                             (c.clip.isEmpty() ? "" : " clipped at " + std::to_string(c.clip.left));
    QImage drawn = under.copy();
    {
      QPainter painter(&drawn);
      QPainterCanvas canvas(painter);
      canvas.scale(c.scale, c.scale);
      canvas.save();
      if (!c.clip.isEmpty()) canvas.clipRect(c.clip);
      Paint paint;
      paint.color = Color::white().withAlpha(c.opacity);
      canvas.drawImageOnDevicePixels(sprite, c.at, paint);
      canvas.restore();
    }
    QImage painters = under.copy();
    {
      QPainter painter(&painters);
      if (!c.clip.isEmpty()) {
        painter.setClipRect(QRectF(c.clip.left * c.scale, c.clip.top * c.scale, c.clip.width() * c.scale,
                                   c.clip.height() * c.scale));
      }
      painter.setOpacity(c.opacity);
      painter.drawImage(QPoint(static_cast<int>(std::lround(c.at.x * c.scale)),
                               static_cast<int>(std::lround(c.at.y * c.scale))),
                        picture);
    }
    EXPECT_NE(drawn, under) << what << ": the picture is there";
    EXPECT_EQ(drawn, painters) << what;
  }
}

TEST_F(QtCanvas, AnUnscaledPictureOnWholePixelsIsLaidAsThePaintersOwn) {
  // A kept picture drawn back one for one: see-through, opaque and empty
  // pixels laid over, or an opaque picture replacing what lies below; at
  // whole and part pixels, reaching past the image's edges, under a clip
  // of whole pixels and one of part pixels (the painter's to lay).
  std::mt19937 random(77);
  const auto pixel = [&](bool opaque) {
    int a = opaque ? 255 : static_cast<int>(random() % 256);
    if (!opaque && random() % 3 == 0) a = random() % 2 == 0 ? 0 : 255;
    const auto part = [&] { return static_cast<int>(random() % static_cast<unsigned>(a + 1)); };
    return qRgba(part(), part(), part(), a);
  };
  const auto picture = [&](bool opaque) {
    QImage image(37, 23, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, pixel(opaque));
    }
    return image;
  };
  const QImage seeThrough = picture(false);
  const QImage opaque = picture(true);
  QImage under(80, 50, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y) {
    for (int x = 0; x < under.width(); ++x) under.setPixel(x, y, pixel(false));
  }
  struct Case {
    bool replace;
    Vector2 shift;
    Rect src;
    Vector2 at;
    std::optional<Rect> clip;
  };
  const Rect all = Rect::fromLTWH(0, 0, 37, 23);
  for (const Case& c :
       {Case{false, {3, 2}, all, {10, 12}, std::nullopt}, Case{true, {3, 2}, all, {10, 12}, std::nullopt},
        Case{false, {0, 0}, all, {-9, 40}, std::nullopt}, Case{true, {-4, 0}, all, {70, -11}, std::nullopt},
        Case{false, {1, 1}, Rect::fromLTWH(5, 3, 20, 11), {4, 6}, Rect::fromLTWH(8, 7, 15, 9)},
        Case{true, {1, 1}, Rect::fromLTWH(5, 3, 20, 11), {4, 6}, Rect::fromLTWH(8, 7, 15, 9)},
        Case{false, {0.5, 0}, all, {10, 12}, std::nullopt},
        Case{false, {0, 0}, all, {10, 12}, Rect::fromLTWH(12.5, 13, 10, 10)}}) {
    const QImage& image = c.replace ? opaque : seeThrough;
    const QtImage sprite(image);
    QImage drawn = under.copy();
    {
      QPainter painter(&drawn);
      QPainterCanvas canvas(painter);
      canvas.translate(c.shift.x, c.shift.y);
      if (c.clip) canvas.clipRect(*c.clip);
      Paint paint;
      paint.color = Color::white();
      paint.isAntiAlias = false;
      paint.filterQuality = FilterQuality::none;
      if (c.replace) paint.blendMode = BlendMode::src;
      canvas.drawImageRect(sprite, c.src, Rect::fromLTWH(c.at.x, c.at.y, c.src.width(), c.src.height()), paint);
    }
    QImage painters = under.copy();
    {
      QPainter painter(&painters);
      painter.translate(c.shift.x, c.shift.y);
      if (c.clip) painter.setClipRect(QRectF(c.clip->left, c.clip->top, c.clip->width(), c.clip->height()));
      if (c.replace) painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QRectF(c.at.x, c.at.y, c.src.width(), c.src.height()), image,
                        QRectF(c.src.left, c.src.top, c.src.width(), c.src.height()));
    }
    const std::string what = std::string(c.replace ? "replaced" : "laid over") + " at " + std::to_string(c.at.x) + "," +
                             std::to_string(c.at.y);
    EXPECT_NE(drawn, under) << what << ": the picture is there";
    EXPECT_EQ(drawn, painters) << what;
  }
}

TEST_F(QtCanvas, APartOfAPictureOfEveryWidthIsLaidOnceAsThePaintersOwn) {
  // Rows of every length up to a few blocks, so each way a row's end falls
  // against the blocks of four and eight is laid; parts cut from every
  // side of the picture, and the whole; opaque, see-through and clear
  // pixels; opacities whole and between the painter's 256ths.
  std::mt19937 random(41);
  const auto pixel = [&](bool mostlyPlain) {
    int a = static_cast<int>(random() % 256);
    if (mostlyPlain && random() % 3 == 0) a = random() % 2 == 0 ? 0 : 255;
    const auto part = [&] { return static_cast<int>(random() % static_cast<unsigned>(a + 1)); };
    return qRgba(part(), part(), part(), a);
  };
  QImage under(70, 30, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y) {
    for (int x = 0; x < under.width(); ++x) under.setPixel(x, y, pixel(false));
  }
  for (int width = 1; width <= 40; ++width) {
    QImage picture(width, 5, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, pixel(true));
    }
    const QtImage sprite(picture);
    const std::optional<QRect> parts[] = {std::nullopt, QRect(0, 0, width, 5), QRect(width / 3, 1, width - width / 3, 3),
                                          QRect(0, 2, std::max(1, width - 2), 3), QRect(-3, -2, width + 9, 12)};
    for (const std::optional<QRect>& part : parts) {
      for (const double opacity : {1.0, 0.5, 0.37, 0.999}) {
        const std::string what = "width " + std::to_string(width) + " opacity " + std::to_string(opacity) +
                                 (part ? " part at " + std::to_string(part->left()) : " whole");
        const Vector2 at(3.3 + width % 7, 2.6 + width % 5);
        QImage drawn = under.copy();
        {
          QPainter painter(&drawn);
          QPainterCanvas canvas(painter);
          Paint paint;
          paint.color = Color::white().withAlpha(opacity);
          canvas.drawImageOnDevicePixels(sprite, at, paint, part);
        }
        QImage painters = under.copy();
        {
          QPainter painter(&painters);
          painter.setOpacity(opacity);
          const QRect from = part ? *part & picture.rect() : picture.rect();
          painter.drawImage(QPoint(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))) +
                                from.topLeft(),
                            picture, from);
        }
        ASSERT_NE(drawn, under) << what << ": the picture is there";
        EXPECT_EQ(drawn, painters) << what;
      }
      // Replacing what lies below, as the painter's source mode does.
      const Vector2 at(3.3 + width % 7, 2.6 + width % 5);
      QImage drawn = under.copy();
      {
        QPainter painter(&drawn);
        QPainterCanvas canvas(painter);
        Paint paint;
        paint.color = Color::white();
        paint.blendMode = BlendMode::src;
        canvas.drawImageOnDevicePixels(sprite, at, paint, part);
      }
      QImage painters = under.copy();
      {
        QPainter painter(&painters);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect from = part ? *part & picture.rect() : picture.rect();
        painter.drawImage(
            QPoint(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))) + from.topLeft(), picture,
            from);
      }
      EXPECT_EQ(drawn, painters) << "replacing, width " << width;
    }
  }
  // Every 256th of opacity the painter tells apart, over a row of blocks
  // and an odd end.
  QImage picture(37, 4, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, pixel(true));
  }
  const QtImage sprite(picture);
  for (int in256 = 1; in256 <= 256; ++in256) {
    const double opacity = in256 / 256.0;
    QImage drawn = under.copy();
    {
      QPainter painter(&drawn);
      QPainterCanvas canvas(painter);
      Paint paint;
      paint.color = Color::white().withAlpha(opacity);
      canvas.drawImageOnDevicePixels(sprite, Vector2(5, 7), paint);
    }
    QImage painters = under.copy();
    {
      QPainter painter(&painters);
      painter.setOpacity(opacity);
      painter.drawImage(QPoint(5, 7), picture);
    }
    EXPECT_EQ(drawn, painters) << "opacity " << in256 << "/256";
  }
}

TEST_F(QtCanvas, KeptDiscsDrawnAgainAfterTheKeptOnesOverflowedAreTheSame) {
  // A few small discs, then more large ones than the kept pictures hold,
  // which drops the small ones; drawn again they are made again, alike.
  const auto smallDiscs = [] {
    QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(20, 40, 60, 255));
    QPainter p(&image);
    QPainterCanvas canvas(p);
    canvas.scale(3, 3);
    for (int i = 0; i < 12; ++i) {
      Paint paint;
      paint.color = Color::fromArgb32(0xC0FFE0A0 + static_cast<std::uint32_t>(i) * 0x010305);
      canvas.drawCircle(Vector2(4 + i * 3.1, 6 + (i % 4) * 2.7), 0.9 + i * 0.23, paint);
    }
    return image;
  };
  const QImage before = smallDiscs();
  {
    QImage large(260, 260, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::transparent);
    QPainter p(&large);
    QPainterCanvas canvas(p);
    // Some 40 MB of pictures, each radius an eighth of a pixel apart.
    for (int i = 0; i < 200; ++i) {
      Paint paint;
      paint.color = Color::fromArgb32(0xFF3060C0);
      canvas.drawCircle(Vector2(130, 130), 100 + i * 0.125, paint);
    }
  }
  EXPECT_EQ(smallDiscs(), before);
}

TEST_F(QtCanvas, ASeeThroughFillOfEveryAlphaLaysThePaintersOwnSumsOverEveryChannelValue) {
  // Under the fill, every value of every channel, opaque and not; over it,
  // colours of every alpha, each filled a whole-pixel rectangle at a time
  // (rows long enough for the widest lanes and their remainders).
  QImage under(259, 6, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y) {
    for (int x = 0; x < under.width(); ++x) {
      const int v = x % 256;
      const int a = y % 2 == 0 ? 255 : v;
      under.setPixel(x, y, qRgba((v * (y + 1)) % (a + 1), (255 - v) % (a + 1), (v * 7 + y) % (a + 1), a));
    }
  }
  for (int alpha = 1; alpha < 255; ++alpha) {
    const QColor colour(static_cast<int>((alpha * 37) % 256), static_cast<int>((alpha * 101) % 256),
                        static_cast<int>((alpha * 13) % 256), alpha);
    QImage drawn = under.copy();
    {
      QPainter painter(&drawn);
      QPainterCanvas canvas(painter);
      Paint paint;
      paint.isAntiAlias = false;
      paint.color = Color::fromArgb32(colour.rgba());
      canvas.drawRect(Rect::fromLTWH(0, 0, 259, 6), paint);
    }
    QImage painters = under.copy();
    {
      QPainter painter(&painters);
      painter.fillRect(QRect(0, 0, 259, 6), colour);
    }
    ASSERT_NE(drawn, under) << "alpha " << alpha;
    EXPECT_EQ(drawn, painters) << "alpha " << alpha;
  }
}

// Thin hard-edged lines the canvas steps into the image's pixels itself
// land exactly where and as the painter's own: a cosmetic pen moved and
// scaled and at a pixel ratio of 2, a one-pixel pen moved by fractions,
// long and short lines at every slope (level, upright and diagonal among
// them) and in batches that cross, at several alphas over a picture that
// is not one flat colour; lines that leave the image, ends that meet and
// a clip the painter holds go to the painter and must come out the same.
TEST_F(QtCanvas, AThinHardLineIsSteppedPixelForPixelAsThePaintersOwn) {
  struct Case {
    double width, scale, dx, dy, ratio;
    std::optional<Rect> clip;
  };
  const Case cases[] = {{0, 1, 0, 0, 1, {}},     {1, 1, 0, 0, 1, {}},      {1, 1, 0.37, 0.81, 1, {}},
                        {0, 1.5, 0.2, 0.4, 1, {}}, {0, 0.5, 0.3, 0, 1, {}}, {0, 1, 0, 0, 2, {}},
                        {1, 1, 0.5, 0.5, 1, Rect::fromLTWH(10, 20, 100, 90)}};
  const std::uint32_t colours[] = {0xC0FF8040, 0x24FFE0A0, 0xFF102030, 0x8CFFFFFF, 0x01FF0000};
  std::uint64_t seed = 0x2545F4914F6CDD1Dull;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / static_cast<double>(1ull << 53);
  };
  for (const Case& c : cases) {
    for (int batch = 0; batch < 60; ++batch) {
      const std::uint32_t argb = colours[batch % 5];
      std::vector<Vector2> ends;
      for (int i = 0; i < 12; ++i) {
        const Vector2 from(next() * 170 - 5, next() * 140 - 5);
        const double length = i % 3 == 0 ? next() * 3 : next() * 60;
        // Every fourth line level, upright or at 45 degrees; the rest at any slope.
        const double angle = i % 4 == 0 ? (batch % 8) * 0.7853981633974483 : next() * 6.283185307179586;
        Vector2 to = from + Vector2(std::cos(angle), std::sin(angle)) * length;
        if (i == 5 && batch % 3 == 0) to = from;
        if (i == 7) to = Vector2(std::round(to.x * 2) / 2, std::round(to.y * 2) / 2);
        ends.push_back(i == 7 ? Vector2(std::round(from.x), std::round(from.y)) : from);
        ends.push_back(to);
      }
      // Some batches stay inside the image, which the canvas steps itself.
      if (batch % 2 == 0) {
        for (Vector2& v : ends) v = Vector2(std::clamp(v.x, 1.0f, 140.0f), std::clamp(v.y, 1.0f, 110.0f));
      }
      const bool single = batch % 5 == 4;
      const std::string what = "batch " + std::to_string(batch) + " pen " + std::to_string(c.width) + " at " +
                               std::to_string(c.scale) + " ratio " + std::to_string(c.ratio) +
                               (c.clip ? " clipped" : "");
      QImage expected(static_cast<int>(160 * c.ratio), static_cast<int>(130 * c.ratio),
                      QImage::Format_ARGB32_Premultiplied);
      expected.setDevicePixelRatio(c.ratio);
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          expected.setPixel(x, y, qPremultiply(qRgba((x * 7) & 0xFF, (y * 5) & 0xFF, 90, ((x + y) % 3) * 120)));
        }
      }
      QImage drawn = expected;
      {
        QPainter p(&expected);
        p.translate(c.dx, c.dy);
        p.scale(c.scale, c.scale);
        if (c.clip) p.setClipRect(QRectF(c.clip->left, c.clip->top, c.clip->width(), c.clip->height()));
        QPen pen(QColor::fromRgba(argb));
        pen.setWidthF(c.width);
        p.setPen(pen);
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
          p.drawLine(QPointF(ends[i].x, ends[i].y), QPointF(ends[i + 1].x, ends[i + 1].y));
        }
      }
      {
        QPainter p(&drawn);
        QPainterCanvas canvas(p);
        canvas.save();
        canvas.translate(c.dx, c.dy);
        canvas.scale(c.scale, c.scale);
        if (c.clip) canvas.clipRect(*c.clip);
        Paint paint;
        paint.isAntiAlias = false;
        paint.style = PaintingStyle::stroke;
        paint.strokeWidth = c.width;
        paint.color = Color::fromArgb32(argb);
        if (single) {
          for (std::size_t i = 0; i + 1 < ends.size(); i += 2) canvas.drawLine(ends[i], ends[i + 1], paint);
        } else {
          canvas.drawLines(ends, paint);
        }
        canvas.restore();
      }
      int differing = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) differing += expected.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
      }
      EXPECT_EQ(differing, 0) << what;
    }
  }
}

// Spans of every length from a pixel to several of the widest lanes, at
// every alpha, each laid on once: the odd end of a span, worked out apart
// and laid last over the blocks before it, comes out as the painter's, and
// the pixels either side of each span stay as they were.
TEST_F(QtCanvas, ASeeThroughSpanOfEveryLengthIsLaidOnceAsThePaintersOwn) {
  QImage under(120, 41, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y) {
    for (int x = 0; x < under.width(); ++x) {
      under.setPixel(x, y, qPremultiply(qRgba((x * 29 + y) & 0xFF, (y * 43 + x * 3) & 0xFF, (x * y) & 0xFF,
                                              (x * 11 + y * 7) & 0xFF)));
    }
  }
  for (int alpha = 1; alpha < 255; ++alpha) {
    const QColor colour((alpha * 53) % 256, (alpha * 17) % 256, (alpha * 89) % 256, alpha);
    // A row a length, each starting somewhere else, with a span of its own
    // length beside it on the same row.
    std::vector<Rect> rects;
    for (int length = 1; length <= 40; ++length) {
      const int from = (length * 7 + alpha) % 13;
      rects.push_back(Rect::fromLTWH(from, length, length, 1));
      rects.push_back(Rect::fromLTWH(from + length + 1 + length % 3, length, length, 1));
    }
    QImage drawn = under.copy();
    {
      QPainter painter(&drawn);
      QPainterCanvas canvas(painter);
      Paint paint;
      paint.isAntiAlias = false;
      paint.color = Color::fromArgb32(colour.rgba());
      canvas.drawRects(rects, paint);
    }
    QImage painters = under.copy();
    {
      QPainter painter(&painters);
      for (const Rect& r : rects) {
        painter.fillRect(QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()), 1),
                         colour);
      }
    }
    ASSERT_NE(drawn, under) << "alpha " << alpha;
    EXPECT_EQ(drawn, painters) << "alpha " << alpha;
  }
}

// A smoothed disc the canvas keeps as a picture is laid on the pixels as
// the painter lays that picture: the same discs drawn under a clip over
// the whole image (where the painter copies the picture itself) and
// without one come out the same, at several sizes, places between pixels,
// opacities and colours, moved and scaled, and past the image's edges.
TEST_F(QtCanvas, AKeptDiscIsLaidOnAsThePainterLaysItsPicture) {
  struct Case {
    double scale, dx, dy;
  };
  const Case cases[] = {{1, 0, 0}, {3, 0.4, 1.25}, {2, -5, 3}};
  const std::uint32_t colours[] = {0xFFFF6A1E, 0x80FFE0A0, 0x2E9A6CFF, 0xF0FFFFFF, 0x03000000};
  for (const Case& c : cases) {
    const auto draw = [&](bool underClip) {
      QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          image.setPixel(x, y, qPremultiply(qRgba((x * 13) & 0xFF, (y * 7) & 0xFF, 60, ((x + 2 * y) % 4) * 85)));
        }
      }
      QPainter p(&image);
      {
        QPainterCanvas canvas(p);
        canvas.translate(c.dx, c.dy);
        canvas.scale(c.scale, c.scale);
        if (underClip) canvas.clipRect(Rect::fromLTWH(-1000, -1000, 3000, 3000));
        for (int i = 0; i < 40; ++i) {
          Paint paint;
          paint.color = Color::fromArgb32(colours[i % 5]);
          const Vector2 centre(static_cast<float>(-8 + (i * 37) % 210) / static_cast<float>(c.scale) + 0.13f * i,
                               static_cast<float>(-6 + (i * 53) % 160) / static_cast<float>(c.scale) + 0.29f * i);
          canvas.drawCircle(centre, 0.7 + (i * 7) % 30 / c.scale, paint);
        }
      }
      p.end();
      return image;
    };
    const QImage painters = draw(true);
    const QImage drawn = draw(false);
    EXPECT_EQ(drawn, painters) << "at " << c.scale;
  }
}

// The map's ground and roofs are pictures of a chunk of tiles each, laid
// side by side and scaled up unsmoothed. Wherever the camera's zoom and
// shift put their shared edge, every pixel over them takes the chunk pixel
// under its centre: no column or row between two chunks is left showing
// what lay below (a black seam across the view).
TEST_F(QtCanvas, PicturesScaledUpUnsmoothedSideBySideMeetWithoutASeam) {
  QImage chunk(64, 24, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < chunk.height(); ++y) {
    for (int x = 0; x < chunk.width(); ++x) chunk.setPixel(x, y, qRgba(40 + x * 3, 60 + y * 5, (x * 7) & 0xFF, 255));
  }
  const QtImage picture(chunk);
  struct View {
    double zoom;
    double dx;
    double dy;
  };
  // Each puts an edge between two chunks on a pixel's centre or just past it.
  const View views[] = {{5.2, 0.3, 0.3}, {5.2, -1000.6, 0.1}, {4.13, 0.3, -0.6}, {5.0 + 1.0 / 3, 0.3, 0.0},
                        {3.0, 0.5, 0.5}, {2.5, -7.125, 0.25}};
  for (const View& v : views) {
    SCOPED_TRACE(v.zoom);
    SCOPED_TRACE(v.dx);
    QImage target(1400, 260, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    {
      QPainter painter(&target);
      QPainterCanvas canvas(painter);
      canvas.translate(v.dx, v.dy);
      canvas.scale(v.zoom, v.zoom);
      Paint plain;
      plain.color = Color::white();
      plain.isAntiAlias = false;
      plain.filterQuality = FilterQuality::none;
      for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 6; ++col) {
          canvas.drawImageRect(picture, picture.getBoundingRect(), Rect::fromLTWH(64.0 * col, 24.0 * row, 64, 24),
                               plain);
        }
      }
    }
    int wrong = 0;
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        const double wx = (x + 0.5 - v.dx) / v.zoom;
        const double wy = (y + 0.5 - v.dy) / v.zoom;
        if (wx < 0 || wy < 0 || wx >= 6 * 64 || wy >= 2 * 24) {
          EXPECT_EQ(target.pixel(x, y), 0xFF000000u) << x << "," << y;
          continue;
        }
        // A centre right on the edge between two picture pixels may take either.
        const auto near = [](double w) {
          const int below = static_cast<int>(std::floor(w));
          return std::fabs(w - std::round(w)) < 1e-6 && below > 0 ? std::vector<int>{below, below - 1}
                                                                  : std::vector<int>{below};
        };
        bool found = false;
        for (const int cx : near(wx)) {
          for (const int cy : near(wy)) found = found || target.pixel(x, y) == chunk.pixel(cx % 64, cy % 24);
        }
        if (!found && wrong++ < 5) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << target.pixel(x, y);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A climate's veil is a see-through disc scaled up unsmoothed over most of
// the view, clear at the corners of its square: each pixel under it takes
// the disc's pixel under its centre blended over it, and every pixel under
// a clear one of the disc keeps what it held.
TEST_F(QtCanvas, ASeeThroughDiscScaledUpUnsmoothedBlendsOnlyWhereItIsNotClear) {
  QImage disc(20, 10, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < disc.height(); ++y) {
    for (int x = 0; x < disc.width(); ++x) {
      const double dx = (x + 0.5 - 10) / 10;
      const double dy = (y + 0.5 - 5) / 5;
      const int a = dx * dx + dy * dy < 1 ? 40 + 9 * ((x + 2 * y) % 20) : 0;
      disc.setPixel(x, y, qPremultiply(qRgba(230, 240 - 3 * x, 250 - 5 * y, a)));
    }
  }
  const QtImage picture(disc);
  QImage below(300, 120, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < below.height(); ++y) {
    for (int x = 0; x < below.width(); ++x) below.setPixel(x, y, qRgba((x * 5) & 0xFF, (y * 3) & 0xFF, 90, 255));
  }
  for (const double zoom : {3.0, 4.7}) {
    SCOPED_TRACE(zoom);
    QImage target = below.copy();
    {
      QPainter painter(&target);
      QPainterCanvas canvas(painter);
      canvas.translate(7.3, 4.6);
      canvas.scale(zoom, zoom);
      Paint plain;
      plain.color = Color::white();
      plain.isAntiAlias = false;
      plain.filterQuality = FilterQuality::none;
      canvas.drawImageRect(picture, picture.getBoundingRect(), Rect::fromLTWH(2, 1, 60, 22), plain);
    }
    int wrong = 0;
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        const double wx = ((x + 0.5 - 7.3) / zoom - 2) / 3;
        const double wy = ((y + 0.5 - 4.6) / zoom - 1) / 2.2;
        std::uint32_t want = below.pixel(x, y);
        // A centre right on the edge between two of the disc's pixels may take either.
        if (std::fabs(wx - std::round(wx)) < 1e-6 || std::fabs(wy - std::round(wy)) < 1e-6) continue;
        if (wx >= 0 && wy >= 0 && wx < disc.width() && wy < disc.height()) {
          const std::uint32_t over = disc.pixel(static_cast<int>(wx), static_cast<int>(wy));
          blendImageRow(&want, &over, 1);
        }
        if (target.pixel(x, y) != want && wrong++ < 5) ADD_FAILURE() << "at " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The unsmoothed scaling keeps its column table and widened row from call
// to call: a narrow see-through picture laid after a wide one takes only
// its own columns, as on a thread that has laid nothing before.
TEST_F(QtCanvas, APictureScaledUpUnsmoothedIsLaidAlikeAfterAWiderOne) {
  QImage wide(90, 6, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < wide.height(); ++y) {
    for (int x = 0; x < wide.width(); ++x) wide.setPixel(x, y, qRgba(200, (x * 9) & 0xFF, 40 + y * 30, 255));
  }
  QImage narrow(7, 5, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < narrow.height(); ++y) {
    for (int x = 0; x < narrow.width(); ++x) {
      narrow.setPixel(x, y, qPremultiply(qRgba(30 + x * 30, 220 - y * 40, 90, 60 + 25 * x + 10 * y)));
    }
  }
  const QtImage widePicture(wide);
  const QtImage narrowPicture(narrow);
  Paint plain;
  plain.color = Color::white();
  plain.isAntiAlias = false;
  plain.filterQuality = FilterQuality::none;
  const auto lay = [&](const QtImage& picture, double zoom, QImage& target) {
    QPainter painter(&target);
    QPainterCanvas canvas(painter);
    canvas.translate(3.3, 2.6);
    canvas.scale(zoom, zoom);
    canvas.drawImageRect(picture, picture.getBoundingRect(), Rect::fromLTWH(0, 0, picture.width(), picture.height()),
                         plain);
  };
  const auto under = [] {
    QImage target(700, 120, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) target.setPixel(x, y, qRgb(x & 0xFF, 120, y * 2));
    }
    return target;
  };
  for (const double zoom : {3.7, 6.0, 2.25}) {
    SCOPED_TRACE(zoom);
    QImage fresh = under();
    std::thread([&] { lay(narrowPicture, zoom, fresh); }).join();
    QImage scratch = under();
    lay(widePicture, 7.5, scratch);
    QImage after = under();
    lay(narrowPicture, zoom, after);
    EXPECT_NE(after, under());
    EXPECT_EQ(after, fresh);
  }
}

// A see-through sprite scaled up unsmoothed (clear margins beside its
// figure, rows clear all through, soft and opaque pixels) is laid over the
// pixels as the painter lays the same pixels unscaled: each device pixel
// takes the picture's pixel under its centre, laid over with the painter's
// own source-over.
TEST_F(QtCanvas, ASeeThroughSpriteScaledUpUnsmoothedIsLaidOverAsThePainterLaysIt) {
  QImage sprite(16, 16, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::transparent);
  for (int y = 2; y < 14; ++y) {
    if (y == 7) continue;  // a row clear all through, between two that are not
    for (int x = 3 + y % 3; x < 13 - y % 2; ++x) {
      const int a = (x + y) % 4 == 0 ? 255 : 40 + 13 * x + 7 * y;
      sprite.setPixel(x, y, qPremultiply(qRgba(30 + 14 * x, 220 - 11 * y, (x * y) % 256, a)));
    }
  }
  // A lone pixel at each end of a row: the row's ends are its own.
  sprite.setPixel(0, 9, qPremultiply(qRgba(250, 10, 10, 90)));
  sprite.setPixel(15, 9, qPremultiply(qRgba(10, 250, 10, 200)));
  const QtImage picture(sprite);
  Paint plain;
  plain.color = Color::white();
  plain.isAntiAlias = false;
  plain.filterQuality = FilterQuality::none;
  struct View {
    double zoom, dx, dy;
  };
  for (const View v : {View{2, 0, 0}, View{3, 5, 2}, View{2.5, 3.3, 1.6}, View{1.75, 7.1, 0.4}}) {
    SCOPED_TRACE(v.zoom);
    QImage under(80, 70, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < under.height(); ++y) {
      for (int x = 0; x < under.width(); ++x) under.setPixel(x, y, qRgb((x * 29) & 0xFF, 120, (y * 17) & 0xFF));
    }
    QImage target = under.copy();
    {
      QPainter painter(&target);
      QPainterCanvas canvas(painter);
      canvas.translate(v.dx, v.dy);
      canvas.scale(v.zoom, v.zoom);
      canvas.drawImageRect(picture, picture.getBoundingRect(), Rect::fromLTWH(4, 3, 16, 16), plain);
    }
    // The picture's pixel under each device pixel's centre, laid unscaled.
    QImage sampled(under.size(), QImage::Format_ARGB32_Premultiplied);
    sampled.fill(Qt::transparent);
    for (int y = 0; y < sampled.height(); ++y) {
      for (int x = 0; x < sampled.width(); ++x) {
        const double sx = (x + 0.5 - v.dx) / v.zoom - 4;
        const double sy = (y + 0.5 - v.dy) / v.zoom - 3;
        if (sx < 0 || sy < 0 || sx >= 16 || sy >= 16) continue;
        sampled.setPixel(x, y, sprite.pixel(static_cast<int>(sx), static_cast<int>(sy)));
      }
    }
    QImage expected = under.copy();
    {
      QPainter painter(&expected);
      painter.drawImage(0, 0, sampled);
    }
    EXPECT_NE(target, under);
    EXPECT_EQ(target, expected);
  }
}

}  // namespace
}  // namespace quill::engine
