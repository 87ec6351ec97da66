// The Auction House's shared controls without the panel: the tab strip's
// badges, compact labels and fade, the ledger line's measures, the button's
// disabled look and label cut, the amounts with their tooltips and tabular
// figures, each painted into a picture and read back; and the icons the
// market draws, each one the icon font holds and each the one it names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "client/ui/theme.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/marketplace_paint.h"

namespace quill::client {
namespace {

// A new QImage has undefined pixels, so the fill is needed. Black adds nothing to lightIn, so any
// sum above zero comes from what was painted.
QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

// How bright the picture is inside the box, summed.
long long lightIn(const QImage& image, const QRect& box) {
  long long sum = 0;
  // QRect's bottom() and right() are the last row and column inside the box, hence <=: a box at 2
  // with width 10 covers columns 2 to 11. The box must lie within the picture.
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) sum += qGray(image.pixel(x, y));
  }
  return sum;
}

// Counts of zero or less give an empty badge, 99 is the last one written out, and from 100 on the
// text stays "99+".
TEST(MarketControls, TabBadgesShowTheirCountUpTo99AndCompactTabsOnlyTheChosenLabel) {
  const struct {
    std::int64_t badge;
    const char* text;
  } badges[] = {{0, ""}, {-3, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
  for (const auto& b : badges) EXPECT_EQ(MarketTabBar::badgeText(b.badge), b.text) << b.badge;

  // The middle tab is the chosen one, so a compact bar that always labelled its first or last tab
  // would be caught.
  MarketTabBar bar{.tabs = {{"Market", 0xE8D1, 0}, {"My Offers", 0xE8B0, 0}, {"Mailbox", 0xE158, 3}},
                   .selectedIndex = 1,
                   .compact = true};
  EXPECT_FALSE(bar.showsLabel(0));
  EXPECT_TRUE(bar.showsLabel(1));
  EXPECT_FALSE(bar.showsLabel(2));
  EXPECT_DOUBLE_EQ(bar.height(), 38);
  bar.compact = false;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(bar.showsLabel(i));
  EXPECT_DOUBLE_EQ(bar.height(), 42);
  // Three tabs share 300 pixels evenly, whatever the lengths of their labels.
  const auto cells = bar.cells(QRectF(0, 0, 300, 42));
  ASSERT_EQ(cells.size(), 3u);
  for (const QRectF& c : cells) EXPECT_DOUBLE_EQ(c.width(), 100);
}

// The fade is a straight line held between 0 and 1: 50 of 200 milliseconds give 0.25, a negative
// time gives 0, and 900 stays at 1.
TEST(MarketControls, TheChosenTabsHighlightFadesInOver200Milliseconds) {
  const struct {
    std::int64_t ms;
    double fade;
  } steps[] = {{-5, 0}, {0, 0}, {50, 0.25}, {100, 0.5}, {200, 1}, {900, 1}};
  for (const auto& s : steps) EXPECT_DOUBLE_EQ(MarketTabBar::fadeAt(s.ms), s.fade) << s.ms;

  // Painted: the chosen cell is darker-lit at the choice than once faded in.
  const MarketTabBar bar{.tabs = {{"Market", 0, 0}, {"Mailbox", 0, 0}}, .selectedIndex = 0};
  QImage early = blank(200, 42);
  QImage late = blank(200, 42);
  {
    // The painter lives in its own block so that it has finished with the picture before the
    // pixels are read.
    QPainter p(&early);
    bar.paint(p, QRectF(0, 0, 200, 42), 0);
  }
  {
    QPainter p(&late);
    // 250 milliseconds is past the end of the fade, so this picture has the full highlight, while
    // the one at 0 has none of it.
    bar.paint(p, QRectF(0, 0, 200, 42), 250);
  }
  // A corner of the chosen cell, away from its label and underline.
  const QRect corner(2, 2, 10, 10);
  EXPECT_LT(lightIn(early, corner), lightIn(late, corner));
}

TEST(MarketControls, ALedgerLineGivesTheLabelAndAmountTheirSharesAndCountsItsDots) {
  // Both texts want more than there is, so each is held to its share of 400: 55 % is 220 for the
  // label and 41 % is 164 for the amount. The 16 left over at 4 to a dot make 4 dots.
  const MarketLedgerLayout wide = marketLedgerLayout(400, 1000, 1000);
  EXPECT_DOUBLE_EQ(wide.labelWidth, 220);
  EXPECT_DOUBLE_EQ(wide.amountWidth, 164);
  EXPECT_EQ(wide.dots, 4) << "16 left between them";
  // Here both texts fit at their own widths: 400 - 200 - 100 leaves 100, which is 25 dots.
  const MarketLedgerLayout leader100 = marketLedgerLayout(400, 200, 100);
  EXPECT_EQ(leader100.dots, 25);
  // 1980 are left over, which would be 495 dots; the count stops at 200.
  const MarketLedgerLayout far = marketLedgerLayout(2000, 10, 10);
  EXPECT_EQ(far.dots, 200) << "a leader past 800 still holds 200";
  // A line far narrower than its texts must not push the count or the amount's width below zero.
  const MarketLedgerLayout tiny = marketLedgerLayout(10, 100, 100);
  EXPECT_GE(tiny.dots, 0);
  EXPECT_GE(tiny.amountWidth, 0);
}

TEST(MarketControls, ADisabledButtonIsDimmedAndALongLabelIsCutOrShrunk) {
  const MarketButton live{.label = "Post Offer", .enabled = true, .tone = MarketButtonTone::primary};
  // Copied from the live button so that the two pictures differ by nothing but the enabled flag.
  MarketButton dead = live;
  dead.enabled = false;
  QImage a = blank(160, 40);
  QImage b = blank(160, 40);
  {
    QPainter p(&a);
    live.paint(p, QRectF(0, 0, 160, 38));
  }
  {
    QPainter p(&b);
    dead.paint(p, QRectF(0, 0, 160, 38));
  }
  // On black, 42 % opacity leaves somewhat under half of the light, so the live button should be
  // about 2.4 times as bright. Asking for more than 1.5 times leaves room for rounding.
  EXPECT_GT(lightIn(a, QRect(0, 0, 160, 38)), lightIn(b, QRect(0, 0, 160, 38)) * 3 / 2) << "drawn at 42 %";

  const MarketButton hugging{.label = "Collect every parcel of the Mailbox at once"};
  // Makes sure the label really is too long for 120, without which the cut and the shrinking below
  // would prove nothing.
  EXPECT_GT(hugging.naturalWidth(), 120);
  EXPECT_TRUE(hugging.shownLabel(120).endsWith(QChar(0x2026))) << hugging.shownLabel(120).toStdString();
  // A button that does not expand keeps its 14-pixel letters and loses the end of its label
  // instead.
  EXPECT_DOUBLE_EQ(hugging.shownLabelPx(120), 14);
  MarketButton expanding = hugging;
  expanding.expand = true;
  EXPECT_LT(expanding.shownLabelPx(120), 14) << "an expanding button shrinks its label";
  const MarketButton compact{.label = "Buy", .compact = true};
  EXPECT_DOUBLE_EQ(compact.height(), 30);
  EXPECT_DOUBLE_EQ(MarketButton{.label = "Buy"}.height(), 38);
}

TEST(MarketControls, AmountsShowADashForNoneAndTheExactFigureBehindACompactOne) {
  EXPECT_EQ(MarketGoldAmount{}.text(), QStringLiteral("-"));
  EXPECT_TRUE(MarketGoldAmount{}.tooltip().empty());
  // The tooltip appears only when the shown text has been shortened; a figure written out in full
  // has none to add.
  const MarketGoldAmount big{.amount = 1'234'567, .compact = true};
  EXPECT_EQ(big.tooltip(), "1,234,567 gold");
  EXPECT_NE(big.text(), QStringLiteral("1,234,567"));
  const MarketGoldAmount exact{.amount = 1'234'567};
  EXPECT_EQ(exact.text(), QStringLiteral("1,234,567"));
  EXPECT_TRUE(exact.tooltip().empty());
  const MarketQuillAmount coins{.amount = 12'345, .compact = true};
  EXPECT_EQ(coins.tooltip(), "12,345 Quill Coins");
  // 12,345 is 12.345 thousands, shown with one decimal as 12.3k.
  EXPECT_EQ(coins.text(), QStringLiteral("12.3k"));
  EXPECT_TRUE(MarketStyle::price().tabular);
  EXPECT_TRUE(MarketStyle::numeric().tabular);
}

TEST(MarketControls, TabularFiguresGiveEveryDigitTheSameWidth) {
  const QFont font = theme::interfaceFont(14, QFont::Medium);
  // The width of four ones is the measure for the rest, since 1 is often the narrowest digit in a
  // proportional face.
  const double ones = tabularWidth(QStringLiteral("1111"), font);
  for (const char* digits : {"0000", "4444", "8888", "1234"}) {
    EXPECT_DOUBLE_EQ(tabularWidth(QString::fromLatin1(digits), font), ones) << digits;
  }
  // The shared digit width may widen a 1 but never squeeze it, so the ones take at least their
  // natural room.
  EXPECT_GE(ones, QFontMetricsF(font).horizontalAdvance(QStringLiteral("1111")));
  // Other characters keep their own width.
  EXPECT_DOUBLE_EQ(tabularWidth(QStringLiteral(","), font), QFontMetricsF(font).horizontalAdvance(QChar(',')));
}

// The category table is checked first because it needs no font; only the second half, which asks
// the font itself, can be skipped.
TEST(MarketIcons, EachCategoryShowsTheIconOfItsNameAndTheFontHoldsEveryIconTheMarketDraws) {
  namespace glyph = marketplace_paint::glyph;
  // The icon font's code points of the pictures each category is shown by.
  const struct {
    MarketCategory category;
    char16_t icon;
    const char* picture;
  } categories[] = {
      {MarketCategory::all, 0xE8D1, "a storefront"},
      {MarketCategory::quillCoins, 0xE80E, "a fire symbol"},
      {MarketCategory::weapons, 0xE90E, "a gavel"},
      {MarketCategory::ammunition, 0xE0B2, "an arrow pointing up and right"},
      {MarketCategory::armor, 0xE32A, "a shield"},
      {MarketCategory::jewelry, 0xEAD5, "a diamond"},
      {MarketCategory::potions, 0xEA4B, "a laboratory flask"},
      {MarketCategory::runes, 0xE65F, "a sparkle cluster"},
      {MarketCategory::gems, 0xEB39, "a hexagon"},
      {MarketCategory::materials, 0xF205, "a tuft of grass"},
  };
  for (const auto& c : categories) {
    EXPECT_EQ(static_cast<int>(marketplace_paint::categoryGlyph(c.category)), static_cast<int>(c.icon))
        << marketCategoryLabel(c.category) << ": " << c.picture;
  }
  // The empty ledger's magnifier is crossed out, so it is not read as the search field's.
  EXPECT_NE(glyph::searchOff, glyph::search);
  EXPECT_NE(glyph::hourglassOff, glyph::hourglass);
  const QFontMetricsF icons(theme::iconFont(18));
  // QFontInfo tells which family was really found, while the QFont would only repeat the one asked
  // for. Without this check a substitute font would fail every icon below.
  if (!QFontInfo(theme::iconFont(18)).family().contains(QStringLiteral("Material"))) {
    GTEST_SKIP() << "the icon font is not installed here";
  }
  for (const char16_t g :
       {glyph::store,      glyph::receipt,      glyph::mail,     glyph::drafts,    glyph::fire,
        glyph::gavel,      glyph::arrowUpRight, glyph::shield,   glyph::diamond,   glyph::flask,
        glyph::sparkle,    glyph::hexagon,      glyph::grass,    glyph::search,    glyph::searchOff,
        glyph::sort,       glyph::radioOn,      glyph::dot,      glyph::hourglass, glyph::hourglassOff,
        glyph::storageBox, glyph::moveToInbox,  glyph::download, glyph::undo,      glyph::saleTag,
        glyph::bag,        glyph::payments,     glyph::backpack, glyph::lock,      glyph::info,
        glyph::warning,    glyph::error,        glyph::check,    glyph::refresh,   glyph::back,
        glyph::add,        glyph::remove,       glyph::close,    glyph::checkBox,  glyph::checkBoxBlank}) {
    // The cast to int makes a failure name the icon by its code point in hexadecimal.
    EXPECT_TRUE(icons.inFontUcs4(g)) << std::hex << static_cast<int>(g);
  }
}

TEST(MarketNames, ALongNameTakesASecondLineAndOnlyThenIsCutWithAnEllipsis) {
  const QFont f = theme::interfaceFont(16, QFont::Medium);
  const QFontMetricsF m(f);
  const QString shortName = QStringLiteral("Fire Rune");
  const QString twoLines = QStringLiteral("Greatsword of the Burning Northern Marches");
  const QString tooLong = twoLines + QStringLiteral(" and the Seven Drowned Kings of the Eastern Sea");
  // At 60 % of the full length the name cannot fit on one line, but two lines offer 120 % of it,
  // which leaves slack for breaking at a space.
  const double width = m.horizontalAdvance(twoLines) * 0.6;
  EXPECT_EQ(marketplace_paint::nameLines(shortName, f, width), QStringList{shortName});
  const QStringList two = marketplace_paint::nameLines(twoLines, f, width);
  ASSERT_EQ(two.size(), 2);
  // Joining with a single space must give the name back, so the break may drop the space between
  // two words and nothing else.
  EXPECT_EQ(two.join(QLatin1Char(' ')), twoLines) << "every word is shown";
  const QStringList cut = marketplace_paint::nameLines(tooLong, f, width);
  ASSERT_EQ(cut.size(), 2);
  EXPECT_TRUE(cut.back().endsWith(QChar(0x2026))) << cut.back().toStdString();
  // The half pixel allows for rounding in the measured widths.
  for (const QString& line : cut) EXPECT_LE(m.horizontalAdvance(line), width + 0.5) << line.toStdString();
}

}  // namespace
}  // namespace quill::client

// The platform is chosen before QApplication is built, since the constructor reads it.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The interface's faces as the program registers them, so labels are
  // measured and cut in the faces a player sees.
  if (const QByteArray data = qgetenv("QUILL_DATA_DIR"); !data.isEmpty()) {
    // Registering fonts needs the application object, and it has to come before the first test
    // measures a label. Without QUILL_DATA_DIR nothing is registered, and the tests measure in
    // whatever faces the system supplies.
    quill::client::theme::registerBundledFonts(QString::fromLocal8Bit(data));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
