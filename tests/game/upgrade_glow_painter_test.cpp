// The glow painter on an offscreen image: the glow stays on the item's
// pixels and brightens them; level 0 leaves the item alone; the full-set
// aura draws around the figure.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "components/game/effects/upgrade_glow_painter.h"

namespace quill::client {
namespace {

// A 16 x 16 item: a dark square in the middle, transparent around it.
QImage item() {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) img.setPixelColor(x, y, QColor(40, 40, 40));
  // Drawn into a 64 x 64 rectangle the item grows fourfold, so the square covers pixels 16 to 47
  // each way. The tests probe (32, 32) as inside it and (2, 2) as outside.
  return img;
}

QImage paint(std::int64_t level, double t) {
  QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  UpgradeGlowPainter::paintWeaponWithGlow(p, QRectF(0, 0, 64, 64), level, item(), t);
  return out;
}

// Adds up the colour channels and leaves alpha out: the plain item's grey gives 3 x 40 = 120.
int brightness(const QImage& img, int x, int y) {
  const QColor c = img.pixelColor(x, y);
  return c.red() + c.green() + c.blue();
}

TEST(UpgradeGlowPainterTest, LevelZeroDrawsOnlyTheItem) {
  const QImage plain = paint(0, 1.0);
  EXPECT_EQ(plain.pixelColor(32, 32), QColor(40, 40, 40));
  EXPECT_EQ(plain.pixelColor(2, 2).alpha(), 0);
}

TEST(UpgradeGlowPainterTest, GlowBrightensTheItemAndKeepsItsSilhouette) {
  const QImage plain = paint(0, 1.0);
  for (std::int64_t level : {1, 9, 14}) {
    const QImage glowing = paint(level, 1.0);
    EXPECT_GT(brightness(glowing, 32, 32), brightness(plain, 32, 32)) << level;
    // All three points lie in the item's transparent margin, near different edges, so a glow
    // spilling past the silhouette would show as alpha there.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{60, 8}, std::pair{8, 60}}) {
      EXPECT_EQ(glowing.pixelColor(x, y).alpha(), 0) << level << " at " << x << "," << y;
    }
  }
}

TEST(UpgradeGlowPainterTest, OverlayOnlyLeavesTheItemToTheCaller) {
  QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // The last argument asks for the overlay alone. With the item itself not drawn, whatever alpha
  // appears in the middle must come from the tint.
  UpgradeGlowPainter::paintWeaponWithGlow(p, QRectF(0, 0, 64, 64), 5, item(), 1.0, std::nullopt, true);
  p.end();
  EXPECT_GT(out.pixelColor(32, 32).alpha(), 0) << "the tint lands on the item's pixels";
  EXPECT_EQ(out.pixelColor(2, 2).alpha(), 0);
}

TEST(UpgradeGlowPainterTest, FullSetAuraDrawsAroundTheFigureFromSixteen) {
  // Counts the pixels the aura touched, however faint, on an image that starts fully transparent.
  // Comparing counts lets the test see more being drawn at a higher level without fixing any
  // shape.
  const auto lit = [](std::int64_t level) {
    QImage out(64, 96, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    UpgradeGlowPainter::paintFullSetAura(p, QRectF(0, 0, 64, 96), level, 2.0);
    // The painter is ended before the image is read, so that its drawing is complete.
    p.end();
    int n = 0;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) n += out.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    return n;
  };
  // The two levels on either side of the threshold: 15 must leave the image empty and 16 must not.
  EXPECT_EQ(lit(15), 0);
  EXPECT_GT(lit(16), 0);
  EXPECT_GT(lit(20), lit(16)) << "rings join the motes";
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Built before GoogleTest starts, because Qt's gui classes expect an application object. It also
  // takes Qt's own options out of the arguments first.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
