// The ground shadow under bodies: its rows of whole pixels and where they lie.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "components/game/lighting/ground_shadow.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

TEST(GroundShadow, RowsAreAnEllipseOfWholePixelsSharingOneCentreColumn) {
  struct Case {
    double width;
    std::vector<int> rows;
  };
  // Each row is narrower than the widest by an even number, so the same amount comes off both
  // sides: 16 to 12 takes 2 pixels from each end, 24 to 14 takes 5.
  for (const Case& c : {Case{8, {6, 8}}, Case{16, {12, 16, 12}}, Case{15, {13, 15, 13}},
                        Case{24, {14, 22, 24, 22, 14}}, Case{1, {1, 1}}}) {
    EXPECT_EQ(GroundShadow::rowWidths(c.width), c.rows) << c.width;
  }
  EXPECT_TRUE(GroundShadow::rowWidths(0).empty());
}

TEST(GroundShadow, TheLastRowLiesOnTheBottomPixelRowAndNoOpacityDrawsNothing) {
  const auto draw = [](double opacity, double width) {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(255, 255, 255, 255));
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    // The bottom edge 10.6 falls within pixel row 10, and 20 is the centre column.
    GroundShadow::paint(canvas, opacity, 10.6, 20, width);
    painter.end();
    return image;
  };
  // An opacity of 2 is beyond full and must still come out as plain black.
  const QImage s = draw(2, 16);
  // Rows 12, 16, 12 wide on pixel rows 8, 9 and 10, in full black.
  EXPECT_EQ(qRed(s.pixel(12, 9)), 0);
  // Sixteen pixels round column 20 cover 12 to 27; the bottom row's twelve cover 14 to 25.
  EXPECT_EQ(qRed(s.pixel(27, 9)), 0);
  EXPECT_EQ(qRed(s.pixel(28, 9)), 255);
  EXPECT_EQ(qRed(s.pixel(13, 10)), 255);
  EXPECT_EQ(qRed(s.pixel(14, 10)), 0);
  EXPECT_EQ(qRed(s.pixel(20, 11)), 255) << "nothing below the bottom row";
  EXPECT_EQ(qRed(s.pixel(20, 7)), 255) << "nor above the top one";
  for (const QImage& none : {draw(0, 16), draw(0.5, 0)}) EXPECT_EQ(qRed(none.pixel(20, 10)), 255);
}

}  // namespace
}  // namespace quill::client
