#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "components/game/lighting/heat_haze.h"
#include "components/game/map/game_map.h"
#include "components/game/map/tile_set.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/camera/camera_component.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"
#include "tests/engine/qt/painted_frame.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

TEST(HeatHaze, StrengthFollowsTheSunOnlyOnScorchedFloorsWithTheEffectOn) {
  struct Case {
    bool scorch;
    bool on;
    double daylight;
    double strength;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case c : {Case{false, true, 1, 0}, Case{true, false, 1, 0}, Case{true, true, 0.6, 0.6},
                       Case{true, true, 1.7, 1}, Case{true, true, -0.5, 0}, Case{true, true, nan, 0}}) {
    EXPECT_DOUBLE_EQ(HeatHaze::strengthFor(c.scorch, c.on, c.daylight), c.strength) << c.scorch << c.on << c.daylight;
  }
}

TEST(HeatHaze, TheShimmerComesInBoutsOfAbout24SecondsInEvery75) {
  struct Bout {
    double clock;
    double spell;
  };
  for (const Bout b : {Bout{0, 0}, Bout{2.5, 0.5}, Bout{5, 1}, Bout{10, 1}, Bout{19, 1}, Bout{21.5, 0.5}, Bout{24, 0},
                       Bout{50, 0}, Bout{74.9, 0}, Bout{77.5, 0.5}, Bout{-72.5, 0.5}}) {
    EXPECT_NEAR(HeatHaze::spell(b.clock), b.spell, 1e-9) << b.clock;
  }
  EXPECT_EQ(HeatHaze::spell(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(HeatHaze, AFaintOrRestingHazeIsNoHazeAtAll) {
  struct Case {
    double strength;
    double scale;
    double clock;
    bool drawn;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The pixel scale has no say: only the strength in its bout does.
  for (const Case c : {Case{0.005, 1, 10, false}, Case{0.01, 1, 10, false}, Case{0.02, 1, 10, true},
                       Case{0.004, 3, 10, false}, Case{0.02, 1, 2.4, false}, Case{0.02, 1, 2.6, true},
                       Case{0.02, 1, 21.6, false}, Case{1, 1, 30, false}, Case{1, 1, 76, true}, Case{1, 0, 10, false},
                       Case{nan, 2, 10, false}, Case{1, nan, 10, false}, Case{0, 4, 10, false}}) {
    EXPECT_EQ(HeatHaze::filter(c.strength, c.scale, c.clock).has_value(), c.drawn)
        << c.strength << " " << c.scale << " " << c.clock;
  }
  // Its strength is the bout's share of the haze's.
  EXPECT_NEAR(HeatHaze::filter(0.8, 2, 2.5)->strength, 0.4, 1e-9);
  // The shift stays within its bound, and moves with the clock.
  double widest = 0;
  bool moved = false;
  for (int y = 0; y < 200; ++y) {
    widest = std::max(widest, std::abs(HeatHaze::shiftAt(y, 1.25, 1)));
    moved = moved || HeatHaze::shiftAt(y, 1.25, 1) != HeatHaze::shiftAt(y, 1.5, 1);
  }
  EXPECT_LE(widest, HeatHaze::kMaxShift);
  EXPECT_GT(widest, HeatHaze::kMaxShift * 0.5);
  EXPECT_TRUE(moved);
  EXPECT_EQ(HeatHaze::shiftAt(17, 2, 0), 0);
}

TEST(HeatHaze, BandsMovePixelsAlongTheirOwnRowOnly) {
  // Every pixel column has its own colour, every row its own blue.
  QImage world(160, 64, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < world.height(); ++y) {
    for (int x = 0; x < world.width(); ++x) world.setPixel(x, y, qRgb((x * 37) % 256, (x * 11) % 256, y * 4));
  }
  const double scale = 3;
  const engine::QtImage picture(world.scaled(world.width() * 3, world.height() * 3));
  QImage target(world.size() * 3, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  QPainter painter(&target);
  painter.scale(scale, scale);
  engine::QPainterCanvas canvas(painter);
  const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, scale, 10.8);
  ASSERT_TRUE(f);
  const int bands = HeatHaze::draw(canvas, picture, engine::Rect::fromLTWH(0, 0, 160, 64), *f);
  painter.end();
  EXPECT_EQ(bands, 32);
  std::set<int> shifts;
  for (int y = 1; y < target.height(); y += 6) {
    // Along a row away from the edges, each pixel is its source row's pixel
    // a whole number of image pixels aside, the same for the whole row.
    const QRgb* row = reinterpret_cast<const QRgb*>(target.constScanLine(y));
    const QImage& src = picture.image();
    const QRgb* srcRow = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    std::optional<int> found;
    for (int k = -4; k <= 4 && !found; ++k) {
      bool all = true;
      for (int x = 20; x < target.width() - 20 && all; ++x) all = row[x] == srcRow[x - k];
      if (all) found = k;
    }
    ASSERT_TRUE(found) << "row " << y;
    EXPECT_EQ(qBlue(row[30]), qBlue(srcRow[30]));
    shifts.insert(*found);
  }
  // Hot air: some rows move one way, some the other.
  EXPECT_GT(shifts.size(), 2u);
}

TEST(HeatHaze, BandsCutFromAPictureInsideTheViewsLayTheViewsOwnPixels) {
  // A picture of the view that is clear but for a smaller one inside it
  // (the ground's kept picture in the haze's margin) gives the same pixels
  // whether its bands are cut from it or from the smaller one: at whole
  // and part zooms, the smaller one at several places (also reaching past
  // the larger one's edge), see-through pixels in it, over a busy target.
  for (const double scale : {3.0, 2.0, 2.5}) {
    const engine::Rect covered = engine::Rect::fromLTWH(-4, -6, 120, 50);
    const int w = static_cast<int>(std::ceil(covered.width() * scale));
    const int h = static_cast<int>(std::ceil(covered.height() * scale));
    for (const QPoint at : {QPoint(9, 12), QPoint(0, 0), QPoint(11, -5), QPoint(w - 200, h - 90)}) {
      QImage inner(220, 100, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < inner.height(); ++y) {
        for (int x = 0; x < inner.width(); ++x) {
          const int a = (x + y) % 7 == 0 ? 128 : 255;
          inner.setPixel(x, y, qPremultiply(qRgba((x * 37) % 256, (x * 11 + y) % 256, y * 2 % 256, a)));
        }
      }
      QImage whole(w, h, QImage::Format_ARGB32_Premultiplied);
      whole.fill(Qt::transparent);
      {
        QPainter p(&whole);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(at, inner);
      }
      QImage under(w + 20, h + 20, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < under.height(); ++y) {
        for (int x = 0; x < under.width(); ++x) under.setPixel(x, y, qRgb(x % 256, 90, y % 256));
      }
      const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, scale, 10.8);
      ASSERT_TRUE(f);
      const auto drawn = [&](const std::function<int(engine::Canvas&)>& draw, int& bands) {
        QImage target = under.copy();
        QPainter painter(&target);
        painter.translate(7, 5);
        painter.scale(scale, scale);
        engine::QPainterCanvas canvas(painter);
        canvas.translate(-covered.left, -covered.top);
        bands = draw(canvas);
        return target;
      };
      int plainBands = 0;
      int insideBands = 0;
      const QImage plain = drawn(
          [&](engine::Canvas& c) { return HeatHaze::draw(c, engine::QtImage(whole), covered, *f); }, plainBands);
      const QImage inside = drawn(
          [&](engine::Canvas& c) {
            const std::optional<int> bands =
                HeatHaze::drawInside(c, engine::QtImage(inner), at.x(), at.y(), w, h, covered, *f);
            return bands ? *bands : -1;
          },
          insideBands);
      const std::string what = "scale " + std::to_string(scale) + " at " + std::to_string(at.x()) + "," +
                               std::to_string(at.y());
      EXPECT_EQ(insideBands, plainBands) << what;
      EXPECT_NE(plain, under) << what;
      EXPECT_EQ(inside, plain) << what;
    }
  }
  // Off the picture's scale the bands would be resampled: none are cut.
  QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  QPainter painter(&target);
  painter.scale(1.5, 1.5);
  engine::QPainterCanvas canvas(painter);
  const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, 3, 10.8);
  ASSERT_TRUE(f);
  const engine::QtImage inner(QImage(30, 30, QImage::Format_ARGB32_Premultiplied));
  EXPECT_FALSE(HeatHaze::drawInside(canvas, inner, 0, 0, 60, 60, engine::Rect::fromLTWH(0, 0, 20, 20), *f));
}

// A piece of ground as the haze tests cut it: the smaller picture (the
// ground alone) and the whole picture holding it at `at`, which the tests
// then paint more onto, over the view's covered rectangle at `scale`.
struct BandScene {
  explicit BandScene(double scale)
      : scale(scale),
        w(static_cast<int>(std::ceil(covered.width() * scale))),
        h(static_cast<int>(std::ceil(covered.height() * scale))),
        inner(w - 14, h - 9, QImage::Format_ARGB32_Premultiplied),
        whole(w, h, QImage::Format_ARGB32_Premultiplied) {
    for (int y = 0; y < inner.height(); ++y) {
      for (int x = 0; x < inner.width(); ++x) inner.setPixel(x, y, qRgb((x * 37) % 256, (x * 11 + y) % 256, y % 256));
    }
    whole.fill(Qt::transparent);
    QPainter p(&whole);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(at, inner);
  }
  // What `draw` lays over a busy target at the scene's zoom, after a first
  // fill that waits when one is given (the canvas lays it as it ends).
  [[nodiscard]] QImage drawn(const std::function<void(engine::Canvas&)>& draw,
                             std::optional<QColor> fill = std::nullopt) const {
    QImage target(w + 20, h + 20, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) target.setPixel(x, y, qRgb(x % 256, 90, y % 256));
    }
    QPainter painter(&target);
    painter.translate(7, 5);
    painter.scale(scale, scale);
    {
      engine::QPainterCanvas canvas(painter);
      if (fill) canvas.fillBeforeFirstDrawing(*fill);
      canvas.translate(-covered.left, -covered.top);
      draw(canvas);
    }
    painter.end();
    return target;
  }

  double scale;
  engine::Rect covered = engine::Rect::fromLTWH(-4, -6, 120, 50);
  int w;
  int h;
  QImage inner;
  QPoint at{5, 4};
  QImage whole;
};

TEST(HeatHaze, BandsOverRowsThatHoldMoreThanTheGroundAreCutFromTheWholePicture) {
  // The whole picture holds the smaller one and more on some rows (water,
  // items): the bands over those rows are cut from it, the rest from the
  // smaller one, and the view's pixels are those of the bands all cut from
  // the whole picture, at whole and part zooms, whatever the other rows of
  // the whole picture hold.
  for (const double scale : {3.0, 2.0, 2.5}) {
    BandScene scene(scale);
    const engine::Rect covered = scene.covered;
    const int w = scene.w;
    const int h = scene.h;
    const QImage& inner = scene.inner;
    const QPoint at = scene.at;
    QImage& whole = scene.whole;
    // What lies over the ground on two runs of rows, and their flags.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(h), 0);
    for (const auto& [top, bottom] : {std::pair{17, 23}, std::pair{h / 2, h / 2 + 31}}) {
      for (int y = top; y < bottom; ++y) {
        rows[static_cast<std::size_t>(y)] = 1;
        for (int x = (y * 5) % 40; x < w; x += 23) whole.setPixel(x, y, qPremultiply(qRgba(250, 30, 200, 170)));
      }
    }
    HeatHaze::widenToBands(rows, covered, *HeatHaze::filter(1, scale, 10.8));
    EXPECT_EQ(rows[17], 1);
    EXPECT_EQ(rows[0], 0);
    // The rows the flags leave out of the whole picture are never shown.
    QImage held = whole.copy();
    for (int y = 0; y < h; ++y) {
      if (rows[static_cast<std::size_t>(y)]) continue;
      auto* line = reinterpret_cast<QRgb*>(held.scanLine(y));
      std::fill(line, line + w, 0xFF00FF00u);
    }
    const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, scale, 10.8);
    ASSERT_TRUE(f);
    const auto drawn = [&](const std::function<void(engine::Canvas&)>& draw) { return scene.drawn(draw); };
    const QImage plain =
        drawn([&](engine::Canvas& c) { (void)HeatHaze::draw(c, engine::QtImage(whole), covered, *f); });
    const engine::QtImage overPicture(held);
    // The smaller picture is opaque: its bands may be copied rather than blended.
    for (const bool opaque : {false, true}) {
      int bands = -1;
      const QImage cut = drawn([&](engine::Canvas& c) {
        const std::optional<int> n =
            HeatHaze::drawInside(c, engine::QtImage(inner), at.x(), at.y(), w, h, covered, *f,
                                 HeatHaze::Over{.picture = &overPicture, .rows = &rows, .innerOpaque = opaque});
        bands = n ? *n : -1;
      });
      EXPECT_EQ(bands, 25) << scale << " " << opaque;
      EXPECT_EQ(cut, plain) << scale << " " << opaque;
    }
    const QImage wholeOpaque = drawn([&](engine::Canvas& c) {
      (void)HeatHaze::drawInside(c, engine::QtImage(inner), at.x(), at.y(), w, h, covered, *f,
                                 HeatHaze::Over{.innerOpaque = true});
    });
    // Without the whole picture's rows the view would lack what lies over the ground.
    const QImage groundOnly = drawn([&](engine::Canvas& c) {
      (void)HeatHaze::drawInside(c, engine::QtImage(inner), at.x(), at.y(), w, h, covered, *f);
    });
    EXPECT_NE(groundOnly, plain) << scale;
    // The ground alone, copied or blended, lays the same pixels.
    EXPECT_EQ(wholeOpaque, groundOnly) << scale;
  }
}

TEST(HeatHaze, BandsOverColumnsThatHoldMoreThanTheGroundAreCutFromTheWholePictureThereAlone) {
  // The whole picture holds more than the smaller one only in a few columns
  // of some rows (a pond at the view's side, an item in the middle): of
  // those rows' bands only those columns are cut from it, the rest from the
  // smaller one, whatever the whole picture holds elsewhere on those rows.
  // The view's pixels are those of the bands all cut from the whole
  // picture, at whole and part zooms, drawn over a busy target or over a
  // first fill that waits (a clear one, as the world's frame starts, or an
  // opaque one), the smaller picture copied or blended.
  for (const double scale : {3.0, 2.0, 2.5}) {
    BandScene scene(scale);
    const engine::Rect covered = scene.covered;
    const int w = scene.w;
    const int h = scene.h;
    const QImage& inner = scene.inner;
    const QPoint at = scene.at;
    QImage& whole = scene.whole;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(h), 0);
    std::vector<HeatHaze::Span> columns(static_cast<std::size_t>(h), HeatHaze::Span{std::numeric_limits<int>::max(), 0});
    struct Run {
      int top, bottom, left, right;
    };
    // From the picture's left edge (off the smaller one), in the middle, and
    // one that runs past the picture's right edge.
    for (const Run r : {Run{h - 40, h, 0, 19}, Run{17, 23, w / 2, w / 2 + 13}, Run{h / 2, h / 2 + 31, w - 40, w + 30}}) {
      for (int y = r.top; y < r.bottom; ++y) {
        rows[static_cast<std::size_t>(y)] = 1;
        HeatHaze::Span& c = columns[static_cast<std::size_t>(y)];
        c.from = std::min(c.from, r.left);
        c.to = std::max(c.to, r.right);
        for (int x = r.left + (y * 5) % 3; x < std::min(r.right, w); x += 3) {
          whole.setPixel(x, y, qPremultiply(qRgba(250, 30, 200, 170)));
        }
      }
    }
    const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, scale, 10.8);
    ASSERT_TRUE(f);
    HeatHaze::widenToBands(rows, columns, covered, *f);
    // A band takes its flagged rows' columns, all of them.
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[16], 1);
    EXPECT_EQ(columns[16].from, w / 2);
    EXPECT_EQ(columns[16].to, w / 2 + 13);
    // What the spans leave out of the whole picture is never shown.
    QImage held = whole.copy();
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(held.scanLine(y));
      const HeatHaze::Span c = columns[static_cast<std::size_t>(y)];
      for (int x = 0; x < w; ++x) {
        if (!rows[static_cast<std::size_t>(y)] || x < c.from || x >= c.to) line[x] = 0xFF00FF00u;
      }
    }
    const engine::QtImage overPicture(held);
    const std::optional<QColor> none;
    for (const std::optional<QColor> fill : {none, std::optional<QColor>(Qt::transparent),
                                             std::optional<QColor>(QColor(20, 40, 60))}) {
      const auto drawn = [&](const std::function<void(engine::Canvas&)>& draw) { return scene.drawn(draw, fill); };
      const QImage plain =
          drawn([&](engine::Canvas& c) { (void)HeatHaze::draw(c, engine::QtImage(whole), covered, *f); });
      const std::string what = "scale " + std::to_string(scale) + " fill " + (fill ? fill->name().toStdString() : "none");
      for (const bool opaque : {false, true}) {
        int bands = -1;
        const QImage cut = drawn([&](engine::Canvas& c) {
          const std::optional<int> n = HeatHaze::drawInside(
              c, engine::QtImage(inner), at.x(), at.y(), w, h, covered, *f,
              HeatHaze::Over{.picture = &overPicture, .rows = &rows, .innerOpaque = opaque, .columns = &columns});
          bands = n ? *n : -1;
        });
        EXPECT_EQ(bands, 25) << what << " " << opaque;
        EXPECT_EQ(cut, plain) << what << " " << opaque;
      }
    }
  }
}

const std::shared_ptr<TileSet>& heatHazeCommittedTiles() {
  static std::shared_ptr<TileSet> tiles = [] {
    engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                          std::make_shared<engine::QtImageDecoder>());
    return TileSet::load(images);
  }();
  return tiles;
}

TEST(HeatHaze, TheMapShimmersWhileItsFloorIsHotAndIsStillOtherwise) {
  // Sand with stones on it, so a moved row shows.
  sim::CachedFloorMap sand;
  sand.width = sand.height = 60;
  sand.layers["ground"] = sim::TileMatrix(60, sim::TileRow(60, 3922));
  for (int y = 0; y < 60; ++y) {
    for (int x = (y * 7) % 5; x < 60; x += 5) sand.layers["ground"][y][x] = 3906;
  }
  sand.layers["obstacles"] = sim::TileMatrix(60, sim::TileRow(60, 0));
  double heat = 0;
  engine::QtRasterBackend raster;
  auto map = std::make_shared<GameMap>(heatHazeCommittedTiles(), raster, sim::TileCollision::instance(),
                                       GameMapSources{.floorId = [] { return 200; },
                                                      .mapFor = [&](std::int64_t) { return &sand; },
                                                      .heatHaze = [&] { return heat; }});
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  game.world().add(map);
  game.onGameResize(engine::Vector2(320, 180));
  (void)game.load();
  game.mount();
  game.camera().viewfinder().setPosition(engine::Vector2(480, 480));
  game.camera().viewfinder().setZoom(2);
  const auto frame = [&] { return engine::testing::paintedFrame(game, QSize(320, 180), Qt::black); };
  const QImage still = frame();
  EXPECT_EQ(map->lastHazeBands(), 0);
  heat = 1;
  // The map's clock starts at the rest between two bouts: the air is still.
  (void)frame();
  EXPECT_EQ(map->lastHazeBands(), 0);
  map->update(10);
  const QImage hot = frame();
  EXPECT_GT(map->lastHazeBands(), 0);
  EXPECT_NE(hot, still);
  // Past its bout the hot floor rests still again.
  map->update(20);
  (void)frame();
  EXPECT_EQ(map->lastHazeBands(), 0);
  map->update(50);
  // Switched off, the hot floor is drawn still.
  map->setHeatHaze(false);
  (void)frame();
  EXPECT_EQ(map->lastHazeBands(), 0);
}

TEST(HeatHaze, EachBandCutOnTheDeviceIsMovedByItsOwnShift) {
  // Every band's rows lie moved by the shift the band's own world row
  // gives, rounded to image pixels, whether its neighbours move the same
  // way or not, down to the last band: at several moments of the bout, the
  // picture over the whole view and inside it, opaque or laid over.
  QImage world(480, 192, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < world.height(); ++y) {
    for (int x = 0; x < world.width(); ++x) world.setPixel(x, y, qRgb((x * 37) % 256, (x * 11 + y) % 256, y % 256));
  }
  const double scale = 3;
  const engine::Rect covered = engine::Rect::fromLTWH(0, 0, 160, 64);
  struct Case {
    double clock;
    bool opaque;
  };
  for (const Case c : {Case{10.8, false}, Case{6.3, true}, Case{12.05, false}, Case{17.7, true}}) {
    const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, scale, c.clock);
    ASSERT_TRUE(f);
    QImage target(world.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    {
      QPainter painter(&target);
      painter.scale(scale, scale);
      engine::QPainterCanvas canvas(painter);
      const std::optional<int> bands = HeatHaze::drawInside(canvas, engine::QtImage(world), 0, 0, world.width(),
                                                            world.height(), covered, *f,
                                                            HeatHaze::Over{.innerOpaque = c.opaque});
      ASSERT_TRUE(bands);
      EXPECT_EQ(*bands, 32);
    }
    int alike = 0;
    std::optional<int> last;
    for (int band = 0; band < 32; ++band) {
      const int shift =
          static_cast<int>(std::lround(HeatHaze::shiftAt(2.0 * band, f->clock, f->strength) * scale));
      alike += last && *last == shift ? 1 : 0;
      last = shift;
      for (int y = band * 6; y < band * 6 + 6; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(world.constScanLine(y));
        for (int x = 8; x < world.width() - 8; ++x) {
          ASSERT_EQ(row[x], src[x - shift]) << "clock " << c.clock << " band " << band << " row " << y << " x " << x;
        }
      }
    }
    // Neighbours moved alike are among them, so their rows are laid together.
    EXPECT_GT(alike, 0) << c.clock;
  }
  // Bands over rows that hold more than the inner picture take those
  // columns from the whole one, each band by its own shift still: runs of
  // such bands, some over every column, and the inner picture as large as
  // the whole or shorter (its edge rows crossing bands).
  QImage whole = world.copy();
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) whole.setPixel(x, y, qRgb(255 - (x * 5) % 256, 200, (y * 3) % 256));
  }
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(world.height()), 0);
  std::vector<HeatHaze::Span> columns(rows.size(), HeatHaze::Span{0, 0});
  for (int band = 0; band < 32; ++band) {
    const bool some = band >= 2 && band < 13;
    const bool all = band >= 13 && band < 19;
    if (!some && !all) continue;
    for (int y = band * 6; y < band * 6 + 6; ++y) {
      rows[static_cast<std::size_t>(y)] = 1;
      columns[static_cast<std::size_t>(y)] = all ? HeatHaze::Span{0, world.width()} : HeatHaze::Span{90, 330};
    }
  }
  for (const QRect held : {QRect(0, 0, world.width(), world.height()), QRect(0, 14, world.width(), 150)}) {
    for (const double clock : {10.8, 6.3, 17.7}) {
      const std::optional<HeatHaze::Filter> f = HeatHaze::filter(1, scale, clock);
      ASSERT_TRUE(f);
      const QImage inner = world.copy(held);
      QImage target(world.size(), QImage::Format_ARGB32_Premultiplied);
      target.fill(Qt::black);
      {
        QPainter painter(&target);
        painter.scale(scale, scale);
        engine::QPainterCanvas canvas(painter);
        const engine::QtImage over(whole);
        const std::optional<int> bands = HeatHaze::drawInside(
            canvas, engine::QtImage(inner), held.x(), held.y(), world.width(), world.height(), covered, *f,
            HeatHaze::Over{.picture = &over, .rows = &rows, .innerOpaque = true, .columns = &columns});
        ASSERT_TRUE(bands);
      }
      for (int band = 0; band < 32; ++band) {
        const int shift =
            static_cast<int>(std::lround(HeatHaze::shiftAt(2.0 * band, f->clock, f->strength) * scale));
        for (int y = band * 6; y < band * 6 + 6; ++y) {
          const HeatHaze::Span c = columns[static_cast<std::size_t>(y)];
          const bool flagged = rows[static_cast<std::size_t>(y)] != 0;
          for (int x = 8; x < world.width() - 8; ++x) {
            const int from = x - shift;
            const QRgb expected = flagged && from >= c.from && from < c.to ? whole.pixel(from, y)
                                  : y >= held.top() && y <= held.bottom() ? world.pixel(from, y)
                                                                          : qRgb(0, 0, 0);
            ASSERT_EQ(target.pixel(x, y), expected)
                << "held " << held.y() << " clock " << clock << " band " << band << " row " << y << " x " << x;
          }
        }
      }
    }
  }
}

TEST(HeatHaze, EachRowOfTheHotMapIsItsStillRowMovedWholePixelsAside) {
  // The haze's picture reaches only a few world pixels past the view; its
  // bands and pixels must still fall on the view's own: away from the
  // edges each row of a hot frame is the still frame's row moved a whole
  // number of pixels aside, at whole and part zooms.
  sim::CachedFloorMap sand;
  sand.width = sand.height = 60;
  sand.layers["ground"] = sim::TileMatrix(60, sim::TileRow(60, 3922));
  for (int y = 0; y < 60; ++y) {
    for (int x = (y * 3) % 4; x < 60; x += 4) sand.layers["ground"][y][x] = 3906;
  }
  sand.layers["obstacles"] = sim::TileMatrix(60, sim::TileRow(60, 0));
  double heat = 0;
  engine::QtRasterBackend raster;
  auto map = std::make_shared<GameMap>(heatHazeCommittedTiles(), raster, sim::TileCollision::instance(),
                                       GameMapSources{.floorId = [] { return 200; },
                                                      .mapFor = [&](std::int64_t) { return &sand; },
                                                      .heatHaze = [&] { return heat; }});
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  game.world().add(map);
  game.onGameResize(engine::Vector2(320, 180));
  (void)game.load();
  game.mount();
  game.camera().viewfinder().setPosition(engine::Vector2(480, 480));
  map->update(8);
  for (const double zoom : {2.0, 3.0, 2.5, 1.75}) {
    game.camera().viewfinder().setZoom(zoom);
    heat = 0;
    const QImage still = engine::testing::paintedFrame(game, QSize(320, 180), Qt::black);
    heat = 1;
    const QImage hot = engine::testing::paintedFrame(game, QSize(320, 180), Qt::black);
    ASSERT_GT(map->lastHazeBands(), 0) << zoom;
    ASSERT_NE(hot, still) << zoom;
    std::set<int> shifts;
    for (int y = 0; y < hot.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(hot.constScanLine(y));
      const auto* stillRow = reinterpret_cast<const QRgb*>(still.constScanLine(y));
      std::optional<int> found;
      for (int k = -4; k <= 4 && !found; ++k) {
        bool all = true;
        for (int x = 8; x < hot.width() - 8 && all; ++x) all = row[x] == stillRow[x - k];
        if (all) found = k;
      }
      ASSERT_TRUE(found) << "zoom " << zoom << " row " << y;
      shifts.insert(*found);
    }
    EXPECT_GT(shifts.size(), 2u) << zoom;
  }
}

// The rows where two frames differ, and how many pixels, for a failure's message.
std::string heatHazeDifferingRows(const QImage& a, const QImage& b) {
  std::string rows;
  int pixels = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    int inRow = 0;
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) inRow += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    if (inRow > 0 && rows.size() < 200) rows += std::to_string(y) + "(" + std::to_string(inRow) + ") ";
    pixels += inRow;
  }
  return std::to_string(pixels) + " pixels on rows " + rows;
}

TEST(HeatHaze, AHotMapWithWaterAndItemsInViewShowsTheSamePixelsOnceItsGroundIsKept) {
  // Sand with a pond across a few rows and items on another: the first
  // frames of a still view draw the haze's picture whole, the later ones
  // cut the bands over the other rows from the ground's kept picture. Every
  // frame of the same moment shows the same pixels, at whole and part zooms, with the view's
  // edge on and off a tile.
  sim::CachedFloorMap sand;
  sand.width = sand.height = 60;
  sand.layers["ground"] = sim::TileMatrix(60, sim::TileRow(60, 3922));
  for (int y = 0; y < 60; ++y) {
    for (int x = (y * 7) % 5; x < 60; x += 5) sand.layers["ground"][y][x] = 3906;
  }
  sand.layers["obstacles"] = sim::TileMatrix(60, sim::TileRow(60, 0));
  sand.layers["water"] = sim::TileMatrix(60, sim::TileRow(60, 0));
  for (int y = 28; y < 30; ++y) {
    for (int x = 20; x < 40; ++x) sand.layers["water"][y][x] = 5812;
  }
  sand.layers["items"] = sim::TileMatrix(60, sim::TileRow(60, 0));
  sand.layers["items"][33][27] = 531;
  sand.layers["items"][33][31] = 2006;
  double heat = 1;
  engine::QtRasterBackend raster;
  auto map = std::make_shared<GameMap>(heatHazeCommittedTiles(), raster, sim::TileCollision::instance(),
                                       GameMapSources{.floorId = [] { return 200; },
                                                      .mapFor = [&](std::int64_t) { return &sand; },
                                                      .heatHaze = [&] { return heat; }});
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  game.world().add(map);
  game.onGameResize(engine::Vector2(320, 180));
  (void)game.load();
  game.mount();
  map->update(10);
  struct View {
    double zoom;
    engine::Vector2 at;
  };
  for (const View v : {View{2, {480, 480}}, View{2.5, {483.3, 477.9}}, View{3, {470, 490}}, View{1.75, {481, 479}}}) {
    SCOPED_TRACE(v.zoom);
    game.camera().viewfinder().setZoom(v.zoom);
    game.camera().viewfinder().setPosition(v.at);
    heat = 0;
    const QImage still = engine::testing::paintedFrame(game, QSize(320, 180), Qt::black);
    heat = 1;
    (void)engine::testing::paintedFrame(game, QSize(320, 180), Qt::black);
    ASSERT_GT(map->lastHazeBands(), 0);
    // The same moment drawn again, the clock standing.
    const auto drawnAgain = [&] {
      QImage image(QSize(320, 180), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::black);
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      game.renderTree(canvas);
      painter.end();
      return image;
    };
    // The second drawing keeps the ground's picture and copies it into the
    // haze's picture whole; the later ones cut from it.
    const std::size_t redrawsBefore = map->groundPicture().redraws();
    const QImage first = drawnAgain();
    ASSERT_EQ(map->groundPicture().redraws(), redrawsBefore + 1);
    ASSERT_NE(first, still);
    const std::size_t reusedBefore = map->groundPicture().reuses();
    for (int frame = 3; frame <= 5; ++frame) {
      const QImage later = drawnAgain();
      EXPECT_GT(map->lastHazeBands(), 0) << frame;
      EXPECT_EQ(later, first) << frame << ": " << heatHazeDifferingRows(later, first);
    }
    EXPECT_GT(map->groundPicture().reuses(), reusedBefore);
  }
}

TEST(HeatHaze, AHotMapWithWaterAtTheViewsSideShowsTheSamePixelsOnceItsGroundIsKept) {
  // Water down one side of the view on every row (a river's bank), or down
  // the other with an item far from it: the later frames cut only the
  // water's and the item's columns from the haze's picture and the rest of
  // each row from the ground's kept picture, and show what the frame that
  // drew the haze's picture whole showed, on a frame that starts clear
  // (as the world's does) or on a busy one.
  struct Case {
    const char* name;
    int waterFrom, waterTo;
    std::vector<std::pair<int, int>> items;  // columns and rows
  };
  const std::vector<Case> cases = {Case{"left bank", 22, 26, {{25, 29}}},
                                   Case{"right bank", 34, 38, {{27, 30}, {34, 28}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CachedFloorMap sand;
    sand.width = sand.height = 60;
    sand.layers["ground"] = sim::TileMatrix(60, sim::TileRow(60, 3922));
    for (int y = 0; y < 60; ++y) {
      for (int x = (y * 7) % 5; x < 60; x += 5) sand.layers["ground"][y][x] = 3906;
    }
    sand.layers["obstacles"] = sim::TileMatrix(60, sim::TileRow(60, 0));
    sand.layers["water"] = sim::TileMatrix(60, sim::TileRow(60, 0));
    for (int y = 0; y < 60; ++y) {
      for (int x = c.waterFrom; x < c.waterTo; ++x) sand.layers["water"][y][x] = 5812;
    }
    sand.layers["items"] = sim::TileMatrix(60, sim::TileRow(60, 0));
    for (const auto& [x, y] : c.items) sand.layers["items"][static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 531;
    double heat = 1;
    engine::QtRasterBackend raster;
    auto map = std::make_shared<GameMap>(heatHazeCommittedTiles(), raster, sim::TileCollision::instance(),
                                         GameMapSources{.floorId = [] { return 200; },
                                                        .mapFor = [&](std::int64_t) { return &sand; },
                                                        .heatHaze = [&] { return heat; }});
    engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
    game.world().add(map);
    game.onGameResize(engine::Vector2(320, 180));
    (void)game.load();
    game.mount();
    map->update(10);
    for (const double zoom : {2.0, 2.5, 1.75}) {
      SCOPED_TRACE(zoom);
      game.camera().viewfinder().setZoom(zoom);
      for (const bool clearFirst : {true, false}) {
        SCOPED_TRACE(clearFirst);
        // A view of its own, so its ground is drawn anew and then kept.
        game.camera().viewfinder().setPosition(engine::Vector2(clearFirst ? 481 : 483.3, 479));
        (void)engine::testing::paintedFrame(game, QSize(320, 180), Qt::black);
        ASSERT_GT(map->lastHazeBands(), 0);
        const auto drawnAgain = [&] {
          QImage image(QSize(320, 180), QImage::Format_ARGB32_Premultiplied);
          for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, 70, y % 256));
          }
          QPainter painter(&image);
          {
            engine::QPainterCanvas canvas(painter);
            if (clearFirst) canvas.fillBeforeFirstDrawing(Qt::transparent);
            game.renderTree(canvas);
          }
          painter.end();
          return image;
        };
        // The ground's picture made: the haze's picture drawn whole once.
        const std::size_t redrawsBefore = map->groundPicture().redraws();
        const QImage first = drawnAgain();
        ASSERT_EQ(map->groundPicture().redraws(), redrawsBefore + 1);
        const std::size_t reusedBefore = map->groundPicture().reuses();
        for (int frame = 2; frame <= 3; ++frame) {
          const QImage later = drawnAgain();
          EXPECT_GT(map->lastHazeBands(), 0) << frame;
          EXPECT_EQ(later, first) << frame << ": " << heatHazeDifferingRows(later, first);
        }
        EXPECT_GT(map->groundPicture().reuses(), reusedBefore);
      }
    }
  }
}

}  // namespace
}  // namespace quill::client
