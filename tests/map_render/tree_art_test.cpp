// The trees of the outdoor floors are 3 x 3 cells of the giant-tree sheet: a
// crown over eight cells of the overlay and the trunk in the bottom middle
// cell of the obstacles. A trunk drawn higher than the crown's top pokes out
// above it wherever the tree stands, so from above every column of a tree
// must meet leaves before bark.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

namespace quill::client {
namespace {

bool leafy(QRgb c) {
  return qGreen(c) >= qRed(c);
}

TEST(TreeArt, EveryColumnOfATreeMeetsItsCrownBeforeItsTrunk) {
  const QImage sheet(QStringLiteral("assets/images/tileset/outdoors/decor/Giant_Tree.png"));
  ASSERT_FALSE(sheet.isNull()) << "the giant-tree sheet cannot be read";
  // The sheet's first row is blank; 56 trees of 48 x 48 pixels follow, 8 a row.
  int trunks = 0;
  for (int k = 0; k < 56; ++k) {
    const int x0 = 48 * (k % 8);
    const int y0 = 16 + 48 * (k / 8);
    ASSERT_LE(y0 + 48, sheet.height());
    for (int x = x0; x < x0 + 48; ++x) {
      for (int y = y0; y < y0 + 48; ++y) {
        const QRgb c = sheet.pixel(x, y);
        if (qAlpha(c) < 128) continue;
        EXPECT_TRUE(leafy(c)) << "tree " << k << ": bark above the crown at column " << x - x0 << ", row " << y - y0;
        break;
      }
      // The trunk is still there, under the crown.
      for (int y = y0 + 40; y < y0 + 46; ++y) {
        if (qAlpha(sheet.pixel(x, y)) >= 128 && !leafy(sheet.pixel(x, y))) {
          ++trunks;
          break;
        }
      }
    }
  }
  EXPECT_GE(trunks, 56 * 4) << "the trees lost their trunks";
}

}  // namespace
}  // namespace quill::client
