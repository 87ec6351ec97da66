// A dying monster's burst: how many squares a body throws, the colours they
// take from its picture, and how they fly, land and run out.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "components/game/ambient/kill_burst.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// Drops the order of the sixteen slots and keeps only how many each colour holds, so a test can
// check the shares without fixing where each colour sits. Tests that care about position read the
// BurstColours directly.
std::map<std::uint32_t, int> countsOf(const BurstColours& colours) {
  std::map<std::uint32_t, int> out;
  for (const std::uint32_t c : colours) out[c] += 1;
  return out;
}

// Unpacks 0xAARRGGBB values into the byte order that fromRgba reads: 0xFF3080D0 becomes 30, 80,
// D0, FF. Alpha comes last, though it is the highest byte of the packed value.
std::vector<std::uint8_t> rgbaOf(const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t c : argb) {
    bytes.push_back((c >> 16) & 0xFF);
    bytes.push_back((c >> 8) & 0xFF);
    bytes.push_back(c & 0xFF);
    bytes.push_back(c >> 24);
  }
  return bytes;
}

TEST(KillBurst, ABodyThrowsItsAreaOverFiveSquaresBetween28And140AndEightSparks) {
  struct Case {
    double w, h;
    int shards;
  };
  // The cases cover the plain range and both limits. 16x16 gives 256 / 5 = 51.2, so 51, and 16x32
  // gives 102.4, so 102. 8x8 would give 12 and is raised to 28, as is an empty body, while 64x64
  // would give 819 and is held at 140.
  for (const Case c : {Case{16, 16, 51}, Case{8, 8, 28}, Case{64, 64, 140}, Case{0, 0, 28}, Case{16, 32, 102}}) {
    const engine::Rect body = engine::Rect::fromLTWH(100, 200, c.w, c.h);
    EXPECT_EQ(KillBurst::pixelsFor(body), c.shards) << c.w << "x" << c.h;
    const KillBurst burst(body, BurstPalette::kFallback, 213, 7);
    // The sparks come on top of the limited number of squares, so a 16x16 body holds 51 + 8 = 59
    // particles and the largest burst 148.
    EXPECT_EQ(burst.particles().count(), static_cast<std::size_t>(c.shards + KillBurst::kSparks));
    EXPECT_DOUBLE_EQ(burst.bounds().left, 100 - KillBurst::kCullGrowth);
    EXPECT_DOUBLE_EQ(burst.bounds().bottom, 200 + c.h + KillBurst::kCullGrowth);
  }
}

TEST(KillBurst, BigBodiesThrowMoreTwoPixelSquaresAndEveryPieceStartsAboveItsFloor) {
  // Measures the share of size-2 pieces for a square body whose floor line is its own bottom edge.
  // The checks inside the loop therefore run for each body size the lambda is called with.
  const auto bigShare = [](double side) {
    const KillBurst burst(engine::Rect::fromLTWH(0, 0, side, side), BurstPalette::kFallback, side, 11);
    int big = 0, shards = 0;
    for (std::size_t i = 0; i < burst.particles().count(); ++i) {
      // Sparks carry the same kind as the squares, so kind cannot tell them apart. The two life
      // ranges accepted below do: 0.8 to 1.4 for one sort, 0.35 to 0.6 for the other.
      EXPECT_EQ(burst.particles().kind(i), GlowKind::shard);
      EXPECT_LE(burst.particles().y(i), side + 4) << "starts on or above the floor line";
      EXPECT_DOUBLE_EQ(burst.particles().extra(i), KillBurst::kGravity);
      const double life = burst.particles().life(i);
      EXPECT_TRUE((life >= 0.8 && life < 1.4) || (life >= 0.35 && life < 0.6)) << life;
      if (burst.particles().size(i) == 2) ++big;
      // Counts every particle, sparks included, so the divisor is 59 for side 16 and 148 for side
      // 64. The measured share is thus not exactly the share among the squares alone.
      ++shards;
    }
    return static_cast<double>(big) / shards;
  };
  // 0.25 of the squares for a tile-sized body, 0.45 for one of four tiles.
  EXPECT_LT(bigShare(16), 0.36);
  // The limit of 0.36 lies about midway between 0.25 and 0.45, which leaves room for the scatter
  // of a single burst on either side.
  EXPECT_GT(bigShare(64), 0.36);
}

// The test holds its own shared pointer to the burst, so the particles and the parent can still be
// read after the burst has left the tree.
TEST(KillBurst, PiecesLandBounceAndTheBurstRemovesItselfWhenTheLastFades) {
  auto parent = std::make_shared<engine::Component>();
  auto burst = std::make_shared<KillBurst>(engine::Rect::fromLTWH(0, 0, 16, 16), BurstPalette::kFallback, 13, 3);
  parent->add(burst);
  // A step of zero time lets the tree take in the added child without ageing it. The assertion
  // after it makes sure the burst really was attached; otherwise the loop would end at once and a
  // null parent at the end would prove nothing.
  parent->updateTree(0);
  ASSERT_EQ(burst->parent(), parent.get());
  double lowest = -1e9;
  // 200 frames at 1/60 are about 3.3 seconds, well past the longest life of 1.4, so a burst that
  // never empties fails the checks below instead of looping forever.
  for (int frame = 0; frame < 200 && burst->parent() != nullptr; ++frame) {
    parent->updateTree(1.0 / 60);
    // y grows downwards, so the largest y is the lowest point reached. The floor argument is 13
    // and pieces may lie up to 4 below it, hence the limit of 17.
    for (std::size_t i = 0; i < burst->particles().count(); ++i) lowest = std::max(lowest, burst->particles().y(i));
  }
  EXPECT_LE(lowest, 13 + 4 + 1e-9) << "nothing falls through its floor line";
  EXPECT_GT(lowest, 12) << "pieces come down to the ground";
  EXPECT_EQ(burst->particles().count(), 0u);
  EXPECT_EQ(burst->parent(), nullptr) << "an empty burst leaves its parent";
}

TEST(KillBurst, ItDrawsSolidSquaresInItsColours) {
  QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::black);
  BurstColours green{};
  green.fill(0xFF20C040);
  KillBurst burst(engine::Rect::fromLTWH(92, 92, 16, 16), green, 111, 5);
  // 0.2 is also below the shortest life of 0.35, so no piece has run out before the drawing.
  burst.update(0.2);  // past the white flash of their birth
  {
    // The inner block destroys the painter before the picture is read, so the drawing is finished
    // by the time pixels are counted.
    QPainter painter(&picture);
    engine::QPainterCanvas canvas(painter);
    burst.render(canvas);
  }
  EXPECT_GT(burst.drawnLastFrame(), 0u);
  int greenish = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // The burst colour has red 32 and green 192, so it passes both conditions. White fails the
      // second, since 255 is not more than 510, so pieces still flashing are not counted.
      if (c.green() > 100 && c.green() > 2 * c.red()) ++greenish;
    }
  }
  EXPECT_GT(greenish, 20);
}

TEST(BurstPalette, ColoursAreSharedOutBySixteenSlotsByTheirWeight) {
  // All transparent: nothing known, the fallback.
  const std::vector<std::uint8_t> clear = rgbaOf({0x00FF0000, 0x70FF0000, 0x00FFFFFF, 0x00000000});
  // The second pixel has alpha 0x70 and still counts as clear, so the sampler ignores faint pixels
  // as well as those with alpha zero.
  EXPECT_EQ(BurstPalette::fromRgba(clear, 2, {{0, 0, 2, 2}}), BurstPalette::kFallback);
  // One colour fills all sixteen.
  const std::vector<std::uint8_t> one = rgbaOf({0xFF3080D0, 0xFF3080D0, 0xFF3080D0, 0xFF3080D0});
  EXPECT_EQ(countsOf(BurstPalette::fromRgba(one, 2, {{0, 0, 2, 2}})), (std::map<std::uint32_t, int>{{0xFF3080D0, 16}}));
  // Two of equal weight: eight each, in that order.
  const std::vector<std::uint8_t> two = rgbaOf({0xFFE0E0E0, 0xFF3080D0, 0xFFE0E0E0, 0xFF3080D0});
  const BurstColours halves = BurstPalette::fromRgba(two, 2, {{0, 0, 2, 2}});
  EXPECT_EQ(countsOf(halves), (std::map<std::uint32_t, int>{{0xFFE0E0E0, 8}, {0xFF3080D0, 8}}));
  // 20 apart in one channel merge into the heavier; 30 apart stay two.
  const std::vector<std::uint8_t> near =
      rgbaOf({0xFF808080, 0xFF808080, 0xFF808080, 0xFF948080});
  // 0x94 - 0x80 is 20. The merged group keeps the exact colour of its heavier member instead of an
  // average, so all sixteen slots read 0xFF808080.
  EXPECT_EQ(countsOf(BurstPalette::fromRgba(near, 4, {{0, 0, 4, 1}})),
            (std::map<std::uint32_t, int>{{0xFF808080, 16}}));
  const std::vector<std::uint8_t> apart = rgbaOf({0xFF808080, 0xFF808080, 0xFF808080, 0xFF9E8080});
  const std::map<std::uint32_t, int> kept = countsOf(BurstPalette::fromRgba(apart, 4, {{0, 0, 4, 1}}));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_GT(kept.at(0xFF808080), kept.at(0xFF9E8080));
  // Dark pixels count a quarter: three dark against one bright share like 0.75 to 1.
  const std::vector<std::uint8_t> dark = rgbaOf({0xFF101010, 0xFF101010, 0xFF101010, 0xFFF0C040});
  const std::map<std::uint32_t, int> lit = countsOf(BurstPalette::fromRgba(dark, 4, {{0, 0, 4, 1}}));
  // With one slot each and the other 14 split 0.75 to 1, the dark colour gets 1 + 6 and the bright
  // one 1 + 8. Without the reduced weight the dark one would win by three pixels to one.
  EXPECT_GT(lit.at(0xFFF0C040), lit.at(0xFF101010));
  // Only the rectangle counts, clamped to the picture.
  const std::vector<std::uint8_t> halfAndHalf = rgbaOf({0xFFFF0000, 0xFF0000FF});
  // The rectangle starts at column 1 and reaches beyond the picture above, below and to the right.
  // Clamped, it covers just the second pixel, the blue one.
  EXPECT_EQ(countsOf(BurstPalette::fromRgba(halfAndHalf, 2, {{1, -5, 9, 9}})),
            (std::map<std::uint32_t, int>{{0xFF0000FF, 16}}));
  EXPECT_EQ(BurstPalette::fromRgba(halfAndHalf, 0, {{0, 0, 2, 1}}), BurstPalette::kFallback) << "no width, no pixels";
}

TEST(BurstPalette, NineColoursKeepTheEightHeaviestAndRemaindersFillTheRest) {
  std::vector<std::uint32_t> row;
  // Colour k appears 9 - k times, all far apart.
  for (int k = 0; k < 9; ++k) {
    // Red runs from 10 to 250 in steps of 30, the distance shown above to stay unmerged. Colour 0
    // gets nine pixels and colour 8 a single one, 45 in all, so the 1000-wide rectangle below
    // relies on clamping.
    for (int n = 0; n < 9 - k; ++n) row.push_back(0xFF000000u | static_cast<std::uint32_t>(k * 30 + 10) << 16 | 0x8000);
  }
  const std::vector<std::uint8_t> bytes = rgbaOf(row);
  const BurstColours out = BurstPalette::fromRgba(bytes, static_cast<int>(row.size()), {{0, 0, 1000, 1}});
  const std::map<std::uint32_t, int> counts = countsOf(out);
  EXPECT_EQ(counts.size(), 8u) << "the ninth is dropped";
  EXPECT_FALSE(counts.contains(0xFF000000u | (8 * 30 + 10) << 16 | 0x8000));
  EXPECT_EQ(out.front(), 0xFF0A8000u) << "the heaviest comes first";
  // Each kept colour gets one slot before the rest are shared by weight. The lightest holds 2 of
  // 44 pixels and would earn only 8 * 2 / 44 = 0.36 of the remaining eight, so without that first
  // slot it could vanish.
  for (const auto& [c, n] : counts) EXPECT_GE(n, 1) << std::hex << c;
  EXPECT_EQ(BurstPalette::allocate({0xFF0000, 0x00FF00}, {3, 1}),
            (BurstColours{0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                          0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,
                          0xFF00FF00, 0xFF00FF00}))
      << "1 + 10.5 and 1 + 3.5: a tie of remainders goes to the heavier";
  // The result is an index into the list, or -1 when no entry is close enough. 0x121212 is 2 per
  // channel from entry 1, while 0x101010 is 112 per channel from 0x808080.
  EXPECT_EQ(BurstPalette::nearest({0x808080, 0x101010}, 0x121212), 1);
  EXPECT_EQ(BurstPalette::nearest({0x808080}, 0x101010), -1);
}

TEST(KillBurstPalettes, TheTableFirstThenTheLooksOwnColoursSampledOnceElseTheFallback) {
  // Sampled colours outlive a single call and are shared by the whole process, so they are cleared
  // here and again at the end to keep the tests independent of their order.
  KillBurstPalettes::forgetSampled();
  const BurstColours townsfolk = KillBurstPalettes::forCreature(900, nullptr, std::nullopt);
  EXPECT_NE(townsfolk, BurstPalette::kFallback) << "in the table: no picture is needed";
  EXPECT_EQ(KillBurstPalettes::forCreature(424242, nullptr, std::nullopt), BurstPalette::kFallback)
      << "no picture, nothing to sample";
  EXPECT_FALSE(KillBurstPalettes::lookup(424242).has_value());

  QImage slime(32, 16, QImage::Format_ARGB32);
  slime.fill(Qt::transparent);
  for (int y = 4; y < 16; ++y) {
    for (int x = 2; x < 14; ++x) slime.setPixel(x, y, 0xFF40C060);  // the first frame, green
    for (int x = 18; x < 30; ++x) slime.setPixel(x, y, 0xFFC04040);  // the second, red
  }
  const BurstColours green = KillBurstPalettes::forCreature(424243, &slime, engine::Rect::fromLTWH(0, 0, 16, 16));
  EXPECT_EQ(countsOf(green), (std::map<std::uint32_t, int>{{0xFF40C060, 16}})) << "only the frame drawn counts";
  ASSERT_TRUE(KillBurstPalettes::lookup(424243).has_value());
  QImage other(16, 16, QImage::Format_ARGB32);
  other.fill(0xFF0000FF);
  // The second picture is solid blue, so sampling it would give a visibly different palette.
  // Getting green back shows that the creature id alone decides once a look is known.
  EXPECT_EQ(KillBurstPalettes::forCreature(424243, &other, std::nullopt), green) << "sampled once, then kept";

  QImage empty(16, 16, QImage::Format_ARGB32);
  empty.fill(Qt::transparent);
  EXPECT_EQ(KillBurstPalettes::forCreature(424244, &empty, std::nullopt), BurstPalette::kFallback);
  EXPECT_EQ(KillBurstPalettes::forCreature(424244, &other, std::nullopt), BurstPalette::kFallback)
      << "a look whose sampling found nothing is not sampled again";
  KillBurstPalettes::forgetSampled();
}

// The straight RGBA bytes of a picture.
std::vector<std::uint8_t> bytesOf(const QImage& picture) {
  // This format stores bytes as R, G, B, A on any machine and without premultiplied alpha, which
  // matches what rgbaOf builds.
  const QImage straight = picture.convertToFormat(QImage::Format_RGBA8888);
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < straight.height(); ++y) {
    const uchar* line = straight.constScanLine(y);
    bytes.insert(bytes.end(), line, line + static_cast<std::ptrdiff_t>(straight.width()) * 4);
  }
  return bytes;
}

TEST(KillBurstPalettes, EveryCreatureOfThePackBurstsInTheColoursOfItsOwnStripFromItsFirstDeath) {
  // Clearing the samples first means the lookups below can be answered only by the built-in table,
  // not by something an earlier test sampled.
  KillBurstPalettes::forgetSampled();
  // The paths are relative, so the test must run from the folder that holds assets.
  QFile file("assets/import/creatures.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray creatures = QJsonDocument::fromJson(file.readAll()).object()["creatures"].toArray();
  ASSERT_GT(creatures.size(), 50);
  int checked = 0;
  for (const auto& entry : creatures) {
    const QJsonObject c = entry.toObject();
    const std::int64_t id = c["id"].toInteger();
    const QJsonObject meta = c["animation_metadata"].toObject();
    const QString asset = meta["asset"].toString("animations/" + c["class_name"].toString() + "_animation.png");
    SCOPED_TRACE(asset.toStdString());
    const QImage strip("assets/images/" + asset);
    ASSERT_FALSE(strip.isNull());
    const std::optional<BurstColours> kept = KillBurstPalettes::lookup(id);
    ASSERT_TRUE(kept.has_value()) << id << " is not in the table";
    // What the sampler would find in the first frame of the strip.
    const BurstColours own = BurstPalette::fromRgba(bytesOf(strip), strip.width(),
                                                    {{0, 0, meta["width"].toInt(16), meta["height"].toInt(16)}});
    // Compares all sixteen slots in order, so a change to a strip's first frame or to the sharing
    // rules must be matched in the table.
    EXPECT_EQ(*kept, own) << id;
    EXPECT_NE(*kept, BurstPalette::kFallback) << id;
    ++checked;
  }
  EXPECT_EQ(checked, creatures.size());
}

TEST(KillBurst, APackCreaturesFirstBurstIsDrawnInItsTablesColours) {
  KillBurstPalettes::forgetSampled();
  // The burrow beetle, with no picture to sample: its colours come from the table.
  const BurstColours beetle = KillBurstPalettes::forCreature(1121, nullptr, std::nullopt);
  ASSERT_NE(beetle, BurstPalette::kFallback);
  KillBurst burst(engine::Rect::fromLTWH(92, 92, 16, 16), beetle, 111, 7);
  burst.update(0.3);  // past the white flash of their birth
  QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    engine::QPainterCanvas onto(painter);
    burst.render(onto);
  }
  ASSERT_GT(burst.drawnLastFrame(), 0u);
  // Every lit pixel is near one of the beetle's colours; none is a blood red of the fallback.
  const auto near = [](QRgb p, std::uint32_t c) {
    const int dr = qRed(p) - static_cast<int>((c >> 16) & 0xFF);
    const int dg = qGreen(p) - static_cast<int>((c >> 8) & 0xFF);
    const int db = qBlue(p) - static_cast<int>(c & 0xFF);
    // The limit is a squared distance, equal to 40 off in all three channels: 39 in each gives
    // 4563 and passes, 40 in each gives 4800 and does not.
    return dr * dr + dg * dg + db * db < 3 * 40 * 40;
  };
  int lit = 0;
  int beetleLike = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      // Skips the black background and pieces too dim to judge by colour, so they count neither
      // for nor against the share.
      if (qRed(p) + qGreen(p) + qBlue(p) < 30) continue;
      ++lit;
      beetleLike += std::any_of(beetle.begin(), beetle.end(), [&](std::uint32_t c) { return near(p, c); }) ? 1 : 0;
    }
  }
  EXPECT_GT(lit, 20);
  // The division is in whole numbers: with 25 lit pixels the limit is 20, so at least 21 must
  // match.
  EXPECT_GT(beetleLike, lit * 8 / 10) << "the shards (sparks are whiter) are in the beetle's browns";
}

}  // namespace
}  // namespace quill::client
