#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "components/game/map/water_reflections.h"
#include "engine/components/core/component.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// A body that paints its box in full red.
class RedBody final : public engine::Component {
 public:
  explicit RedBody(engine::Rect box) : _box(box) {}
  void render(engine::Canvas& canvas) override {
    engine::Paint p;
    p.isAntiAlias = false;
    p.color = engine::Color{1, 0, 0, 1};
    canvas.drawRect(_box, p);
  }

 private:
  engine::Rect _box;
};

TEST(WaterReflections, ABodyByTheWaterIsMirroredOnTheWaterOnly) {
  // Water in columns 0-3 of rows 3 and below; land above and in column 4+.
  sim::TileMatrix water(8, sim::TileRow(8, 0));
  for (int y = 3; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) water[y][x] = 5812;
  }
  // Feet on the shore line at y = 48, the body 32 tall over columns 2..3.
  const engine::Rect box = engine::Rect::fromLTWH(40, 16, 16, 32);
  RedBody body(box);
  EXPECT_FALSE(WaterReflections::waterTilesUnder(box, water).empty());
  QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  int drawn = 0;
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    drawn = WaterReflections::render(canvas, {ReflectedBody{box, &body}}, &water);
  }
  EXPECT_EQ(drawn, 1);
  // Just below the feet, over water: a dim reflection of the red body.
  const QColor near = image.pixelColor(44, 50);
  EXPECT_GT(near.red(), 20);
  EXPECT_LT(near.red(), 200);
  // Fainter further down.
  EXPECT_LT(image.pixelColor(44, 76).red(), near.red());
  // Over land beside the water and above the feet nothing is drawn.
  EXPECT_EQ(image.pixelColor(70, 50), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(44, 30), QColor(Qt::black));
}

TEST(WaterReflections, NoWaterOrNoHeightMeansNoReflection) {
  const sim::TileMatrix dry(8, sim::TileRow(8, 0));
  RedBody body(engine::Rect::fromLTWH(40, 16, 16, 32));
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  engine::QPainterCanvas canvas(painter);
  EXPECT_EQ(WaterReflections::render(canvas, {ReflectedBody{engine::Rect::fromLTWH(40, 16, 16, 32), &body}}, &dry), 0);
  sim::TileMatrix wet(8, sim::TileRow(8, 5812));
  EXPECT_EQ(WaterReflections::render(canvas, {ReflectedBody{engine::Rect::fromLTWH(40, 48, 16, 0), &body}}, &wet), 0);
  EXPECT_EQ(WaterReflections::render(canvas, {}, &wet), 0);
  EXPECT_EQ(WaterReflections::render(canvas, {ReflectedBody{engine::Rect::fromLTWH(40, 16, 16, 32), &body}}, nullptr),
            0);
}

}  // namespace
}  // namespace quill::client
