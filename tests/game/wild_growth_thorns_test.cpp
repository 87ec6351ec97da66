// Wild growth's thorns: their cycle, the picture each tile keeps and when
// it is drawn again, what the picture shows and where the layer lays it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#include "components/game/effects/wild_growth_thorns.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/map_layer.h"
#include "components/game/world/spell_playback.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::Vector2;

constexpr double kCycle = WildGrowthThorns::kCycleSeconds;

TEST(WildGrowthThorns, ThornsSpringUpPastTheirHeightHoldAndSagBeforeTheNextCycle) {
  EXPECT_NEAR(WildGrowthThorns::heightFactor(0), 0, 1e-9) << "from the ground";
  double peak = 0;
  for (double u = 0.001; u < 0.32; u += 0.001) peak = std::max(peak, WildGrowthThorns::heightFactor(u * kCycle));
  EXPECT_GT(peak, 1.08) << "the overshoot";
  EXPECT_LT(peak, 1.12);
  const struct {
    double u;
    double factor;
  } cases[] = {{0.32, 1},      {0.5, 1},
               {0.679, 1},     {0.84, 1 - 0.42 * 0.125},
               {0.9999, 0.58}, {1.2, WildGrowthThorns::heightFactor(0.2 * kCycle)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "u " << c.u);
    EXPECT_NEAR(WildGrowthThorns::heightFactor(c.u * kCycle), c.factor, 1e-3);
  }
  EXPECT_EQ(WildGrowthThorns::heightStep(0), 0);
  EXPECT_EQ(WildGrowthThorns::heightStep(0.5), 7);
  EXPECT_EQ(WildGrowthThorns::heightStep(1.1), 14) << "the overshoot is held to the top step";
  EXPECT_DOUBLE_EQ(WildGrowthThorns::secondVineX(0), 11.75);
  EXPECT_DOUBLE_EQ(WildGrowthThorns::secondVineX(3), 4.25);
}

// One tile's picture painted at eight times the world's scale.
QImage thornPicture(double factor, int variant, double age = 0.3, double phase = 0.7) {
  QImage picture(128, 128, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.scale(8, 8);
  WildGrowthThorns::paint(painter, factor, age, phase, variant);
  return picture;
}

TEST(WildGrowthThorns, TheBarbedSquareIsAsStrongAsTheThornsAreTall) {
  const struct {
    double factor;
    int alpha;
  } cases[] = {{0, 0}, {0.58, 96}, {1, 165}, {1.1, 182}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "height " << c.factor);
    const QImage picture = thornPicture(c.factor, 1);
    // Along the frame's four sides (thorns and the root mat cross it here
    // and there): many of its pixels are the frame's brown at its strength
    // over nothing, and none is drawn there stronger than the frame.
    const auto isFrame = [&c](const QColor& edge) {
      if (std::abs(edge.alpha() - c.alpha) > 2) return false;
      return c.alpha == 0 ||
             (std::abs(edge.red() - 92) <= 3 && std::abs(edge.green() - 58) <= 3 && std::abs(edge.blue() - 32) <= 3);
    };
    int frame = 0;
    for (int along = 12; along < 116; ++along) {
      for (const QPoint at : {QPoint(along, 9), QPoint(along, 118), QPoint(9, along), QPoint(118, along)}) {
        frame += isFrame(picture.pixelColor(at)) ? 1 : 0;
      }
    }
    EXPECT_GE(frame, 40);
  }
}

TEST(WildGrowthThorns, TheVinesAreBrownWithGreenThornsAndTheSecondVineStandsByItsVariant) {
  // Over the rows above the root mat: the mean column of the brown vines'
  // pixels, and how many green thorn pixels there are.
  const auto look = [](int variant) {
    const QImage picture = thornPicture(1, variant);
    double sumX = 0;
    int brown = 0;
    int green = 0;
    for (int y = 0; y < 9 * 8; ++y) {
      for (int x = 0; x < 128; ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.alpha() < 200) continue;
        if (c.red() > c.green() && c.green() > c.blue() && c.red() < 130) {
          sumX += x;
          ++brown;
        } else if (c.green() > c.red() + 20 && c.green() > c.blue() + 10) {
          ++green;
        }
      }
    }
    return std::tuple{brown > 0 ? sumX / brown / 8 : -1.0, brown, green};
  };
  const auto [left, brownLeft, greenLeft] = look(3);
  const auto [right, brownRight, greenRight] = look(0);
  EXPECT_GT(brownLeft, 200) << "two vines of brown";
  EXPECT_GT(brownRight, 200);
  EXPECT_GT(greenLeft, 100) << "thorns along them and a crown";
  EXPECT_GT(greenRight, 100);
  EXPECT_LT(left + 1.5, right) << "variant 3's second vine stands left of the first, variant 0's right of it";
  // Before they spring up the vines lie low: no brown of theirs stands high.
  const auto tallBrown = [](const QImage& picture) {
    int n = 0;
    for (int y = 0; y < 6 * 8; ++y) {
      for (int x = 0; x < 128; ++x) {
        const QColor c = picture.pixelColor(x, y);
        n += c.alpha() >= 200 && c.red() > c.green() && c.green() > c.blue() && c.red() < 130 ? 1 : 0;
      }
    }
    return n;
  };
  EXPECT_LT(tallBrown(thornPicture(0.05, 2)), 10);
  EXPECT_GT(tallBrown(thornPicture(1, 2)), 100);
}

TEST(WildGrowthThorns, EachStepOfALookIsDrawnOnceAndLaidByEveryTileOfThatLookAfter) {
  // On a view at five times the world's scale, which nothing else here draws at.
  QImage view(200, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&view);
  engine::QPainterCanvas canvas(painter);
  canvas.scale(5, 5);
  WildGrowthPatch patch;
  patch.add(WildGrowthTile{.x = 1, .y = 1, .phase = 0.5, .delay = 0.1, .variant = 1});
  patch.render(canvas, 0.05);
  EXPECT_EQ(patch.recordings(), 0u) << "nothing before its delay";
  // Frames at 60 a second through two cycles.
  std::size_t firstCycle = 0;
  std::set<int> steps;
  for (int frame = 0; frame < 150; ++frame) {
    const double age = 0.1 + (frame + 1) / 60.0;
    patch.render(canvas, age);
    steps.insert(WildGrowthThorns::heightStep(WildGrowthThorns::heightFactor(age - 0.1)));
    if (frame == 74) firstCycle = patch.recordings();
  }
  EXPECT_EQ(firstCycle, steps.size()) << "a picture for each step the thorns passed";
  EXPECT_GE(firstCycle, 8u) << "from the ground up past the top, down to the sag";
  EXPECT_EQ(patch.recordings(), firstCycle) << "the second cycle draws nothing anew";
  // Another patch whose tile has the same variant and a phase of the same
  // look lays the pictures already drawn; another variant draws its own.
  WildGrowthPatch same;
  same.add(WildGrowthTile{.x = 2, .y = 1, .phase = 0.52, .delay = 0, .variant = 1});
  WildGrowthPatch other;
  other.add(WildGrowthTile{.x = 3, .y = 1, .phase = 0.5, .delay = 0, .variant = 2});
  for (int frame = 0; frame < 75; ++frame) {
    same.render(canvas, (frame + 1) / 60.0);
    other.render(canvas, (frame + 1) / 60.0);
  }
  EXPECT_EQ(same.recordings(), 0u);
  EXPECT_EQ(other.recordings(), steps.size());
  EXPECT_DOUBLE_EQ(WildGrowthThorns::lookPhase(0.52), WildGrowthThorns::lookPhase(0.5));
  EXPECT_NEAR(WildGrowthThorns::lookPhase(2 * std::numbers::pi - 0.01), 0, 1e-12) << "a turn is one look round";
}

TEST(WildGrowthThorns, TheLayerLaysOneSwayingPictureOnEachTileTheThornsGrewOn) {
  // A floor of 12 x 12 open tiles with a wall on (5, 4).
  auto grid = std::make_shared<ClientObstacleGrid>();
  grid->cells = sim::TileMatrix(12, sim::TileRow(12, 0));
  grid->layer = MapLayer(&grid->cells);
  grid->cells[4][5] = 6101;
  SpellFxLayer fx;
  fx.setObstacles([grid] { return grid; });
  fx.field(Vector2(6 * 16 + 8, 3 * 16 + 8), 1, SpellFxLayer::FieldLook::growth, 10);
  fx.update(0.5);
  const SpellFxLayer::Effect& e = fx.effects().back();
  ASSERT_NE(e.thorns, nullptr);
  ASSERT_EQ(e.thorns->tiles().size(), 8u);
  engine::RecordingCanvas canvas;
  fx.render(canvas);
  std::vector<engine::RecordingCanvas::Command> pictures;
  for (const auto& c : canvas.draws()) {
    EXPECT_NE(c.op, engine::RecordingCanvas::Op::drawPolygon) << "no vines' leaves";
    if (c.op == engine::RecordingCanvas::Op::drawImageRect) pictures.push_back(c);
  }
  ASSERT_EQ(pictures.size(), 8u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const WildGrowthTile& tile = e.thorns->tiles()[i];
    EXPECT_FALSE(tile.x == 5 && tile.y == 4) << "nothing on the wall";
    const auto& c = pictures[i];
    EXPECT_EQ(c.rect, engine::Rect::fromLTWH(0, 0, 16, 16));
    // Shifted by up to a pixel sideways and leaning about the tile's middle.
    const double sway = 0.06 * std::sin(2.1 * e.age + tile.phase);
    const double lean = 0.12 * sway;
    const Vector2 middle = c.matrix.map(Vector2(8, 8));
    EXPECT_NEAR(middle.x, tile.x * 16 + 8 + 16 * sway * std::cos(lean), 1e-4);
    EXPECT_NEAR(middle.y, tile.y * 16 + 8 + 16 * sway * std::sin(lean), 1e-4);
    const Vector2 corner = c.matrix.map(Vector2(0, 0)) - middle;
    EXPECT_NEAR(std::atan2(corner.y, corner.x) - std::atan2(-8.0, -8.0), lean, 1e-5);
    const auto* picture = dynamic_cast<const engine::QtImage*>(c.image);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 16);
  }
  // On a painter's canvas at three times the world's scale each picture is
  // kept at the view's own pixels and laid onto them.
  QImage view(640, 360, QImage::Format_ARGB32_Premultiplied);
  view.fill(qRgba(0, 0, 0, 255));
  {
    QPainter painter(&view);
    engine::QPainterCanvas onView(painter);
    onView.scale(3, 3);
    fx.render(onView);
  }
  int lit = 0;
  for (int y = 3 * 16 * 3; y < 4 * 16 * 3; ++y) {
    for (int x = 6 * 16 * 3; x < 7 * 16 * 3; ++x) lit += view.pixel(x, y) != qRgba(0, 0, 0, 255) ? 1 : 0;
  }
  EXPECT_GT(lit, 300) << "the thorns of the centre tile on the view";
}

}  // namespace
}  // namespace quill::client
