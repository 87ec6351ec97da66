// The money labels every screen shows: the Quill Coin's frames cut once for
// every coin, a coin that does not turn stays on its first frame and one
// that turns goes round in 480 ms, amounts sit with their coin where the
// caller asks, and the gold coin fills its box.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtTest/QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/game/items/currency_labels.h"
#include "components/game/items/item_sprites.h"
#include "imports/catalog_bootstrap.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

// Fixture for the tests below. The catalog and the data folder are set once for the whole suite,
// while the coin frame cache is reset around each test, so a count from sheetReads() covers one
// test's work alone.
class CurrencyLabels : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Nothing sets the data folder again between
  // tests, so a test that points it elsewhere has to put it back itself.
  static void SetUpTestSuite() {
    sim::CatalogBootstrap::ensureLoaded();
    ItemSprites::setDataFolder(testsupport::dataFolder());
  }
  void SetUp() override { QuillCoinAnimationCache::resetForTests(); }
  // Resetting on the way out too keeps a frame list cached from a temporary folder from outliving
  // its test.
  void TearDown() override { QuillCoinAnimationCache::resetForTests(); }
};

// The leftmost and rightmost columns that hold a visible pixel; -1 for none.
std::pair<int, int> inkColumns(const QImage& image) {
  // -1 doubles as the "nothing seen yet" mark, so a fully transparent image returns {-1, -1}.
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qAlpha(image.pixel(x, y)) > 0) {
        if (first < 0) first = x;
        last = x;
        // One visible pixel settles the column, and any alpha above 0 counts, so faint antialiased
        // edges are ink as well.
        break;
      }
    }
  }
  return {first, last};
}

QImage paintedBy(const std::function<void(QPainter&)>& paint, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size alone has uninitialised pixels; without this fill inkColumns could
  // count leftover memory as ink.
  image.fill(Qt::transparent);
  QPainter p(&image);
  paint(p);
  return image;
}

TEST_F(CurrencyLabels, EveryCoinSharesFourFramesCutOnceFromTheSheet) {
  (void)paintedBy([](QPainter& p) { QuillCoinAnimation::paint(p, QRectF(0, 0, 18, 18), 0, true); }, 18, 18);
  (void)paintedBy([](QPainter& p) { QuillCoinAnimation::paint(p, QRectF(0, 0, 26, 26), 130, false); }, 26, 26);
  const std::vector<QImage>& frames = QuillCoinAnimationCache::frames();
  ASSERT_EQ(frames.size(), 4u);
  for (const QImage& f : frames) EXPECT_EQ(f.size(), QSize(16, 16));
  // Compares addresses, not contents: a second call has to hand back the very same vector.
  EXPECT_EQ(&QuillCoinAnimationCache::frames(), &frames) << "one list for every coin";
  // Two paints of different size, time and animate flag, plus the frames() calls, add up to one
  // read.
  EXPECT_EQ(QuillCoinAnimationCache::sheetReads(), 1u);
  EXPECT_FALSE(frames[0] == frames[1]) << "the coin turns";
}

TEST_F(CurrencyLabels, ASheetThatCannotBeReadLeavesEmptyCoinsAndIsNotReadAgain) {
  testing::TempDir empty("no-coin-sheet");
  const std::string folder = ItemSprites::dataFolder();
  // Has to come before the first frames() call, since the cache was just reset and that call is
  // the one that reads the sheet.
  ItemSprites::setDataFolder(empty.path().string());
  EXPECT_TRUE(QuillCoinAnimationCache::frames().empty());
  // The second call shows that the empty result is remembered: sheetReads() stays at 1.
  EXPECT_TRUE(QuillCoinAnimationCache::frames().empty());
  EXPECT_EQ(QuillCoinAnimationCache::sheetReads(), 1u);
  const QImage coin = paintedBy([](QPainter& p) { QuillCoinAnimation::paint(p, QRectF(0, 0, 18, 18), 0); }, 18, 18);
  EXPECT_EQ(inkColumns(coin).first, -1) << "an empty square";
  ItemSprites::setDataFolder(folder);
}

// Qt's message handler is a plain function pointer, so the lambda installed below can't capture a
// local list and writes to this static one instead.
std::vector<std::string>& iconWarnings() {
  static std::vector<std::string> lines;
  return lines;
}

// A coin strip that is there and does not decode leaves the pile without an
// icon and says so, once, naming the strip.
TEST_F(CurrencyLabels, ACoinStripThatDoesNotDecodeIsNamedOnce) {
  testing::TempDir pack("broken-coin-strip");
  std::filesystem::create_directories(pack / "assets/images/animations/currency");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // strip is looked up.
  std::ofstream(pack / "assets/images/animations/currency/gold.png", std::ios::binary) << "not a png";
  const std::string folder = ItemSprites::dataFolder();
  ItemSprites::setDataFolder(pack.string());
  // The list is static and would otherwise carry lines over when the test is repeated in one
  // process.
  iconWarnings().clear();
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { iconWarnings().push_back(m.toStdString()); });
  const bool firstNull = ItemSprites::image(2148).isNull();
  const bool againNull = ItemSprites::image(2148).isNull();
  // The handler and the folder are restored before any check, so a failed expectation is reported
  // through the usual set-up.
  qInstallMessageHandler(before);
  ItemSprites::setDataFolder(folder);
  EXPECT_TRUE(firstNull);
  EXPECT_TRUE(againNull);
  // The whole list is compared, so a second warning, or any other Qt message logged during the two
  // lookups, fails the test.
  EXPECT_EQ(iconWarnings(),
            (std::vector<std::string>{"Failed to decode currency animation animations/currency/gold.png"}));
}

TEST_F(CurrencyLabels, AStillCoinShowsItsFirstFrameAndATurningOneGoesRoundIn480Ms) {
  // Four frames in 480 ms give 120 ms each: 119 is still frame 0, 120 is frame 1, and 600 wraps to
  // 120, frame 1 again. With animate false, or with a time below zero, the frame is 0.
  const struct {
    std::int64_t ms;
    bool animate;
    int frame;
  } cases[] = {{0, true, 0},    {119, true, 0},  {120, true, 1}, {359, true, 2}, {360, true, 3},
               {479, true, 3},  {480, true, 0},  {600, true, 1}, {600, false, 0}, {-40, true, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(QuillCoinAnimationCache::frameAt(c.ms, 4, c.animate), c.frame) << c.ms << (c.animate ? "" : " still");
  }
  EXPECT_EQ(QuillCoinAnimationCache::frameAt(500, 0), 0) << "no frames";
}

TEST_F(CurrencyLabels, AnAmountSitsCentredOrFromTheLeadingEdgeWithItsCoinAfterIt) {
  const AmountStyle style{.px = 14, .color = Qt::white};
  const QString text = QStringLiteral("1,250");
  const double w = QuillCoinAmountLabel::width(text, style, 18);
  // The row is the text, a gap of 4 and the 18 wide coin.
  EXPECT_DOUBLE_EQ(w, amountTextWidth(text, style) + 4 + 18);
  const QRectF box(0, 0, 300, 30);
  const QRectF centred = QuillCoinAmountLabel::rowIn(box, text, style, 18, true);
  const QRectF leading = QuillCoinAmountLabel::rowIn(box, text, style, 18, false);
  EXPECT_DOUBLE_EQ(centred.center().x(), 150);
  EXPECT_DOUBLE_EQ(leading.left(), 0);

  const QImage left = paintedBy(
      [&](QPainter& p) { QuillCoinAmountLabel::paint(p, box, text, style, 18, false, 0); }, 300, 30);
  const QImage middle = paintedBy(
      [&](QPainter& p) { QuillCoinAmountLabel::paint(p, box, text, style, 18, true, 0); }, 300, 30);
  const auto [l0, l1] = inkColumns(left);
  const auto [m0, m1] = inkColumns(middle);
  // Stops here on a blank image, whose -1 would pass the "less than 4" check below.
  ASSERT_GE(l0, 0);
  EXPECT_LT(l0, 4) << "from the leading edge";
  // The tolerance of 4 is there because visible pixels need not reach both ends of the row's
  // rectangle.
  EXPECT_NEAR((m0 + m1) / 2.0, 150, 4) << "centred";
  // A coin alone spans at most 18 columns, so a wider spread means the text was drawn too.
  EXPECT_GT(l1, l0 + 18) << "text and coin";

  // The widget forms size themselves to the row.
  QuillCoinAmountLabel label(text, style, 18);
  // Size hints are whole pixels, so the fractional width is rounded up; rounding down would cut
  // off the row's end.
  EXPECT_EQ(label.sizeHint().width(), static_cast<int>(std::ceil(w)));
  GoldAmountLabel gold(text, style, 18);
  EXPECT_EQ(gold.sizeHint().width(), static_cast<int>(std::ceil(GoldAmountLabel::width(text, style, 18))));
}

TEST_F(CurrencyLabels, TheGoldCoinFillsItsBox) {
  GoldCoinIcon icon(18);
  EXPECT_EQ(icon.sizeHint(), QSize(18, 18));
  EXPECT_EQ(icon.size(), QSize(18, 18));
  const QImage coin = paintedBy([](QPainter& p) { GoldCoinIcon::paint(p, QRectF(0, 0, 18, 18)); }, 18, 18);
  const auto [first, last] = inkColumns(coin);
  ASSERT_GE(first, 0) << "the gold pile's coin";
  EXPECT_GE(last - first, 8);
  // A right-aligned gold amount ends at the box's right edge with its coin.
  const AmountStyle style{.px = 13, .color = Qt::white};
  const QImage right = paintedBy(
      [&](QPainter& p) { GoldAmountLabel::paint(p, QRectF(0, 0, 200, 24), QStringLiteral("75"), style, 16, Qt::AlignRight); },
      200, 24);
  // Columns run from 0 to 199 and a 16 wide coin flush right starts at 184, so its ink has to
  // reach the last ten columns. A blank image gives -1 and fails.
  EXPECT_GE(inkColumns(right).second, 190);
}

}  // namespace
}  // namespace quill::client
