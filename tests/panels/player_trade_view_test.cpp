// The player trade window, painted offscreen: each side's figure of the gold
// row is named, in the player's language; the columns' headings speak it too;
// and a bag longer than the window scrolls, so its last items can be offered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/player_trade_view.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/painted_text.h"

namespace quill::client {
namespace {

// Builds the trade view on a plain host widget and judges it by the texts it paints, the
// rectangles its controls report, the pixels of a grab and the intents a click submits. The
// fixture holds the hero, the trade state and the host; the state's ports read that hero and
// append what is submitted to `sent`. A test usually builds a view, feeds the state an update and
// then looks at the result, so it is the update that opens the window. The installed language is
// shared beyond one test, which is why TearDown puts English back.
struct TradeGoldRow : ::testing::Test {
  TradeGoldRow() {
    hero.gold = 5'000'000;
    // The port hands out a pointer to the member, so a bag or purse that a test changes later is
    // what the state finds the next time it asks.
    state.setPorts({.hero = [this] { return &hero; },
                    .online = [] { return true; },
                    .canSubmit = [] { return true; },
                    .submit = [this](const sim::SimIntent& intent) { sent.push_back(intent); },
                    .actorId = [] { return std::string("ada-1"); },
                    .nowMicros = [] { return std::int64_t{1}; },
                    .banner = [](const std::string&) {},
                    .isLocal = nullptr});
    host.resize(1280, 720);
  }
  void TearDown() override { L10n::install(QStringLiteral("en"), {}); }

  // The view lives for this call alone, so the texts are copied out before it goes. Two calls in
  // one test both send revision 1 of trade "t", so an update that repeats a revision must still
  // replace the figures.
  std::vector<QString> painted(std::int64_t selfGold, std::int64_t partnerGold) {
    PlayerTradeView view(PlayerTradeView::Part::panel, state, &host);
    state.applyUpdated({.actorId = "ada-1",
                        .tradeId = "t",
                        .offerRevision = 1,
                        .selfGold = selfGold,
                        .partnerGold = partnerGold});
    EXPECT_FALSE(view.geometry().isEmpty()) << "the window opens with the trade";
    std::vector<QString> texts;
    for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(view)) texts.push_back(t.text);
    return texts;
  }
  // Joins the runs without a separator, so a word that the font splits into several runs can still
  // be found. Text from two neighbouring labels also becomes adjacent, so a match does not prove
  // that one label held it.
  static QString joined(const std::vector<QString>& texts) {
    QString all;
    for (const QString& t : texts) all += t;
    return all;
  }
  // Compares whole runs: "Gold: 6" is not found in "Gold: 66", and a label drawn in several runs
  // is not found at all.
  static bool has(const std::vector<QString>& texts, const QString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Declared before the state whose ports point at them, the hero and `sent` are destroyed after
  // it.
  sim::HeadlessActor hero{"local", 101, 0, 0};
  std::vector<sim::SimIntent> sent;
  PlayerTradeState state;
  QWidget host;
};

TEST_F(TradeGoldRow, EachSidesGoldIsNamedAndThePartnersOnlyWhileOffered) {
  const std::vector<QString> both = painted(1'234'567, 6);
  EXPECT_TRUE(has(both, QStringLiteral("Gold: 1,234,567")));
  EXPECT_TRUE(has(both, QStringLiteral("Partner: 6")));
  // A partner's gold of 0 takes the partner's figure off the row, while the hero's own is still
  // named.
  const std::vector<QString> own = painted(6, 0);
  EXPECT_TRUE(has(own, QStringLiteral("Gold: 6")));
  // "Partner" alone heads the partner's column; the figure is gone.
  for (const QString& t : own) EXPECT_FALSE(t.startsWith(QStringLiteral("Partner: "))) << t.toStdString();
}

TEST_F(TradeGoldRow, TheNamesFollowTheLanguage) {
  // A file that cannot be opened reads as an empty string and raises no error here, so a wrong
  // path shows up as missing Spanish texts further down.
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("es"), GameLocale::loadTable(read, "es"));
  const std::vector<QString> texts = painted(6, 6);
  EXPECT_TRUE(has(texts, QStringLiteral("Oro: 6")));
  // The gold row draws this label as one run, "ñ" included, so a whole match works here, unlike
  // for the bold heading in the next test.
  EXPECT_TRUE(has(texts, QString::fromUtf8("Compañero: 6")));
}

TEST_F(TradeGoldRow, TheColumnHeadingsFollowTheLanguageAndThePartnersNameStaysAsChosen) {
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  L10n::install(QStringLiteral("de"), GameLocale::loadTable(read, "de"));
  // A session known from an update alone has no partner's name: the column says "Partner".
  std::vector<QString> texts = painted(0, 0);
  EXPECT_TRUE(has(texts, QStringLiteral("Deine Tasche")));
  // The header names the unnamed partner as a player, in the player's language.
  EXPECT_TRUE(joined(texts).startsWith(QStringLiteral("Handel"))) << joined(texts).toStdString();
  EXPECT_TRUE(joined(texts).contains(QStringLiteral("Spieler"))) << joined(texts).toStdString();
  // The search is case-sensitive and "Spieler" does not contain the word, so a hit means the
  // English fallback name was painted.
  EXPECT_FALSE(joined(texts).contains(QStringLiteral("player"))) << joined(texts).toStdString();
  EXPECT_FALSE(has(texts, QStringLiteral("Your bag")));
  // German and English share this word, so the proof of the language rests on the bag's heading
  // and the title.
  EXPECT_TRUE(has(texts, QStringLiteral("Partner")));
  L10n::install(QStringLiteral("es"), GameLocale::loadTable(read, "es"));
  texts = painted(0, 0);
  EXPECT_TRUE(has(texts, QStringLiteral("Tu bolsa")));
  // The bold face lacks the "ñ": its runs of text break around it.
  EXPECT_TRUE(joined(texts).contains(QString::fromUtf8("Compañero")));
  // A partner who is named keeps the name, in every language.
  state.applyOpened(
      {.actorId = "ada-1", .tradeId = "t", .partnerActorId = "bram-1", .partnerName = "Your bag", .offerRevision = 1});
  // Here the state changes before the view exists, the reverse of painted(), and follow() is
  // called by hand before the texts are read.
  PlayerTradeView view(PlayerTradeView::Part::panel, state, &host);
  view.follow();
  texts.clear();
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(view)) texts.push_back(t.text);
  // The name equals a heading that the Spanish table turns into "Tu bolsa", so a name sent through
  // the table would come out changed and fail here.
  EXPECT_TRUE(has(texts, QStringLiteral("Your bag"))) << "the partner's own name is not translated";
  EXPECT_TRUE(joined(texts).contains(QStringLiteral("Comercio - Your bag")));
  EXPECT_TRUE(has(texts, QStringLiteral("Tu bolsa")));
}

TEST_F(TradeGoldRow, ALongBagScrollsUnderTheWheelSoItsLastItemCanBeOffered) {
  constexpr int kItems = 60;
  for (int i = 0; i < kItems; ++i) {
    // All rows share one class, so the instance id is what tells them apart: row i is itm_(1000 +
    // i), and the last, row 59, is itm_1059.
    hero.inventory.push_back({.itemInstanceId = "itm_" + std::to_string(1000 + i), .itemClassId = 8700, .count = 1});
  }
  PlayerTradeView view(PlayerTradeView::Part::panel, state, &host);
  state.applyUpdated({.actorId = "ada-1", .tradeId = "t", .offerRevision = 3});
  ASSERT_FALSE(view.geometry().isEmpty());
  const std::string last = "trade-own-" + std::to_string(kItems - 1);
  (void)view.grab();
  // A control that is scrolled out of the window answers with an empty rectangle. The grab just
  // above paints the window first, so the answer belongs to the current layout.
  ASSERT_TRUE(view.controlRect(last).isEmpty()) << "sixty items do not fit the window at once";
  const QRectF first = view.controlRect("trade-own-0");
  ASSERT_FALSE(first.isEmpty());
  // The wheel over the columns, turned down far enough, brings the last tile in.
  for (int notch = 0; notch < 40 && view.controlRect(last).isEmpty(); ++notch) {
    // The point is where the first tile stood before scrolling; it stays over the columns even
    // after that tile has moved away.
    const QPointF at = first.center();
    // An angle of -120 is one notch towards the user. Up to 40 are sent, and the loop ends as soon
    // as the last tile has a rectangle.
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    (void)view.grab();
  }
  const QRectF tile = view.controlRect(last);
  ASSERT_FALSE(tile.isEmpty()) << "the last item of the bag comes into the window";
  // The tile may be cut at the window's edge, but its centre must lie inside, because that is
  // where the click lands.
  EXPECT_TRUE(QRectF(view.rect()).contains(tile.center()));
  // A click on it offers that item.
  sent.clear();
  // The press alone must submit the offer; no release is sent.
  QMouseEvent press(QEvent::MouseButtonPress, tile.center(), view.mapToGlobal(tile.center()), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
  ASSERT_EQ(sent.size(), 1U);
  const auto* offer = sent.front().as<sim::UpdateTradeOfferIntent>();
  ASSERT_NE(offer, nullptr);
  ASSERT_EQ(offer->items.size(), 1U);
  // The offer names row 59 of the bag, not the tile's place on the scrolled screen.
  EXPECT_EQ(offer->items.front().itemInstanceId, "itm_" + std::to_string(1000 + kItems - 1));
}

// The picture of one tile, the hero's bag holding only `row`.
QImage ownTile(TradeGoldRow& t, const sim::HeadlessInventoryEntry& row) {
  // Replaces the whole bag, so the row under test is always tile 0 and two pictures can be
  // compared tile for tile.
  t.hero.inventory = {row};
  PlayerTradeView view(PlayerTradeView::Part::panel, t.state, &t.host);
  t.state.applyUpdated({.actorId = "ada-1", .tradeId = "t", .offerRevision = 2});
  const QImage shot = view.grab().toImage();
  if (const char* dir = std::getenv("QUILL_PANELS_SHOTS")) {
    // The level and element name the file: a +7 sword without an element becomes
    // trade-tile-7-none.png.
    shot.save(QString::fromUtf8(dir) + "/trade-tile-" + QString::number(row.enhanceLevel) + "-" +
              QString::fromStdString(row.attackElement.value_or("none")) + ".png");
  }
  const QRectF tile = view.controlRect("trade-own-0");
  EXPECT_FALSE(tile.isEmpty());
  // toAlignedRect rounds outwards, so pixels the tile covers in part are kept. The tile is
  // measured in widget coordinates and cut from device pixels, which agree at a pixel ratio of 1.
  return shot.copy(tile.toAlignedRect());
}

// Needs the catalog loaded and the sprite folder set beforehand, as it skips weapons without a
// picture. A wand here is a weapon that spends at least 1 mana a shot. Returns 0 when none fits,
// which callers must check.
std::int64_t firstWeapon(bool wand) {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.retired || item.kind != sim::ItemKind::weapon || ItemSprites::image(id).isNull()) continue;
    if ((item.manaPerShot >= 1) == wand) return id;
  }
  return 0;
}

TEST_F(TradeGoldRow, AnOwnTileShowsTheItemAsTheBagDoesWithItsEnhancementAndAWandsElement) {
  sim::CatalogBootstrap::ensureLoaded();
  ItemSprites::setDataFolder(testsupport::dataFolder());
  const std::int64_t sword = firstWeapon(false);
  const std::int64_t wand = firstWeapon(true);
  ASSERT_NE(sword, 0);
  ASSERT_NE(wand, 0);
  // Id and count stay the same, so two tiles of one class can differ by level or element alone.
  const auto row = [](std::int64_t id, std::int64_t level, std::optional<std::string> element) {
    return sim::HeadlessInventoryEntry{
        .itemInstanceId = "itm_1", .itemClassId = id, .count = 1, .enhanceLevel = level, .attackElement = element};
  };
  const QImage plain = ownTile(*this, row(sword, 0, std::nullopt));
  EXPECT_NE(plain, ownTile(*this, row(sword, 7, std::nullopt))) << "a +7 blade glows where a plain one does not";
  EXPECT_NE(ownTile(*this, row(wand, 0, "fire")), ownTile(*this, row(wand, 0, "ice")))
      << "a fire wand is told from an ice wand";
}

TEST_F(TradeGoldRow, AnEnhancedTilesGlowBreathesWithTheClock) {
  sim::CatalogBootstrap::ensureLoaded();
  ItemSprites::setDataFolder(testsupport::dataFolder());
  const std::int64_t sword = firstWeapon(false);
  ASSERT_NE(sword, 0);
  hero.inventory = {sim::HeadlessInventoryEntry{.itemInstanceId = "itm_1", .itemClassId = sword, .count = 1,
                                                .enhanceLevel = 7}};
  PlayerTradeView view(PlayerTradeView::Part::panel, state, &host);
  state.applyUpdated({.actorId = "ada-1", .tradeId = "t", .offerRevision = 2});
  const auto tile = [&view] {
    const QImage shot = view.grab().toImage();
    return shot.copy(view.controlRect("trade-own-0").toAlignedRect());
  };
  // Three looks spread over a third of a breath: a glow frozen at one phase
  // shows the same picture each time.
  const QImage first = tile();
  QTest::qWait(350);
  const QImage second = tile();
  // A glow that rises and falls can look alike at two moments on either side of its peak. The
  // third look, about 800 ms after the first and at an uneven gap, makes such a match for both
  // pairs unlikely.
  QTest::qWait(450);
  const QImage third = tile();
  EXPECT_TRUE(first != second || second != third) << "the +7 blade's glow moves while the window shows it";
}

TEST_F(TradeGoldRow, AStacksCountIsOutlinedSoItReadsOverAnyPicture) {
  PlayerTradeView view(PlayerTradeView::Part::panel, state, &host);
  // A partner line without a class shows an empty tile with its count alone.
  state.applyUpdated({.actorId = "ada-1",
                      .tradeId = "t",
                      .offerRevision = 2,
                      .partnerItems = {{.itemInstanceId = "p1", .quantity = 8}}});
  const QImage shot = view.grab().toImage();
  if (const char* dir = std::getenv("QUILL_PANELS_SHOTS")) shot.save(QString::fromUtf8(dir) + "/trade-count.png");
  const QRect tile = view.controlRect("trade-partner-0").toAlignedRect();
  ASSERT_FALSE(tile.isEmpty());
  int light = 0;
  int rim = 0;
  // Scans the tile's lower right quarter and stops two pixels short of its edges, keeping the
  // border out of the count. QRect's bottom() is the last row inside: a tile 40 high at top 100
  // has bottom() 139, and y runs from 120 to 137.
  for (int y = tile.top() + tile.height() / 2; y < tile.bottom() - 1; ++y) {
    for (int x = tile.left() + tile.width() / 2; x < tile.right() - 1; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 0x60 && c.green() > 0x58) ++light;
      // The brightest channel must stay below 12 of 255, so the pixel is nearly black whatever its
      // hue.
      if (std::max({c.red(), c.green(), c.blue()}) < 0x0C) ++rim;
    }
  }
  EXPECT_GT(light, 3) << "the figure is drawn at the bottom right";
  EXPECT_GT(rim, 3) << "a black rim lies around the figure, darker than the tile";
}

}  // namespace
}  // namespace quill::client
