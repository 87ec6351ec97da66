// The Auction House window itself, painted offscreen over a panel state of
// its own: what its headings and dialogs show in another language, read from
// the painting and from the picture it makes.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "sim/world/headless_actor.h"
#include "tests/support/painted_text.h"

namespace quill::client {
namespace {

// Handed to GameLocale::loadTable as its reader, so the path is opened just as loadTable builds
// it, without dataFolder() in front. Binary mode keeps the bytes as they stand in the file. A file
// that can't be opened gives an empty string, not an error.
std::string readAsset(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An unset variable and one set to nothing both give an empty array, so either way the working
// directory is used.
std::string dataFolder() {
  const QByteArray data = qgetenv("QUILL_DATA_DIR");
  return data.isEmpty() ? std::string(".") : data.toStdString();
}

// A picture of the window for a reader, where QUILL_MARKET_SHOTS names a folder.
void keepShot(QWidget& window, const char* name) {
  // Without the variable no picture is grabbed at all. The result of the save is dropped on
  // purpose: a folder that can't be written to doesn't fail a test.
  const QByteArray dir = qgetenv("QUILL_MARKET_SHOTS");
  if (!dir.isEmpty()) (void)window.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromLatin1(name));
}

// Tests feed the panel state by hand through applyEvent and the begin calls, then read what the
// overlay paints from it. Each test makes its overlay as a local with the host as parent. The
// local goes at the end of the test body, before the fixture's members, so the host doesn't delete
// a child that lives on the stack.
struct MarketWindow : ::testing::Test {
  MarketWindow() {
    // Enough for the offer most tests open: four runes at 25 cost 100.
    hero.gold = 1'000;
    // The hero port returns a pointer into the fixture, so gold or items changed later in a test
    // are seen without setting the ports again. Intents are dropped, so nothing answers a press.
    // The clock stands still, which keeps whatever is worded from the time the same on each run.
    state.setPorts({.hero = [this] { return &hero; },
                    .canSubmit = [] { return true; },
                    .submit = [](const sim::SimIntent&) {},
                    .now = [] { return sim::Timestamp(std::chrono::seconds(1'700'000'000)); },
                    .actorId = [] { return std::string("ada-1"); }});
    // A fixed size, so the positions the tests measure don't hang on the screen they run on.
    host.resize(1280, 720);
    host.show();
  }
  // The installed language belongs to the whole process, not to the fixture. Without this, a test
  // that ends in French or German would leave it to the next one, which looks for English labels.
  void TearDown() override { L10n::install(QStringLiteral("en"), {}); }

  // A market with one sell offer of fire runes, its good chosen.
  void openOnRunes(MarketplaceOverlay& window) {
    window.openPanel();
    // Against the fixture's clock the offer is 1,000 seconds old and has 500,000 seconds left, so
    // it has not expired.
    sim::MarketplaceOffer offer{.id = "o1",
                                .side = sim::MarketplaceSide::sell,
                                .key = rune,
                                .unitPriceGold = 25,
                                .remainingQuantity = 4,
                                .originalQuantity = 4,
                                .createdAt = sim::Timestamp(std::chrono::seconds(1'699'999'000)),
                                .expiresAt = sim::Timestamp(std::chrono::seconds(1'700'500'000))};
    // The summary is given by hand and has to agree with the offer beside it: lowest price 25,
    // four for sale.
    state.applyEvent(sim::MarketplaceSnapshotEvent{
        .actorId = "ada-1",
        .summaries = {{.key = rune, .lowestSellPrice = 25, .sellQuantity = 4}},
        .offers = {offer}});
    state.select(rune);
  }

  // Declared before the state, and so destroyed after it, since the state's ports reach back into
  // the hero.
  sim::HeadlessActor hero{"local", 101, 0, 0};
  // The same class, 8601, is what tests put in the hero's bag when the hero must own what an offer
  // asks for.
  const sim::MarketplaceItemKey rune = sim::MarketplaceItemKey::item(8601);
  MarketplacePanelState state;
  QWidget host;
};

// Whether the pixel is of the warm orange of the sell side (its rule, its words).
bool orange(QRgb c) {
  // Green isn't looked at. A pixel of 200, 120, 60 passes, with red above 70 and 140 above blue; a
  // grey of 180, 180, 180 fails, as red and blue are equal. Dark pixels fail on the first limit
  // whatever their hue.
  return qRed(c) > 70 && qRed(c) - qBlue(c) > 35;
}

TEST_F(MarketWindow, AnOrderBooksSectionRuleStartsAfterItsTitleInAnotherLanguage) {
  L10n::install(QStringLiteral("fr"), GameLocale::loadTable(readAsset, "fr"));
  // The expected title comes from the same table the window reads, so no French wording is fixed
  // here. The check that follows stops the test if the table gave no translation, since it would
  // then measure the English title.
  const QString title = L10n::render(QStringLiteral("Sell offers")).toUpper();
  ASSERT_NE(title, QStringLiteral("SELL OFFERS")) << "the French table names the sell side";
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  openOnRunes(window);
  // The picture and the texts are taken from the same unchanged state, so a position from one can
  // be looked up in the other. Pixels are indexed with the text's own coordinates, which relies on
  // a device pixel ratio of 1.
  const QImage picture = window.grab().toImage();
  std::optional<quill::testing::PaintedText> heading;
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(window)) {
    // There is no break, so of several runs with this text the last one painted is kept.
    if (t.text == title) heading = t;
  }
  ASSERT_TRUE(heading.has_value()) << title.toStdString();
  const int titleEnd = static_cast<int>(heading->at.x() + heading->width);
  // The rule is the one row of orange that runs on well past the title; walked
  // back from there, it must stop short of the title's last letter.
  const int probe = titleEnd + 30;
  int ruleStart = -1;
  int longest = 0;
  // The rows run from 14 above the text's y to 4 below it, enough to meet the rule without knowing
  // its exact row.
  for (int y = static_cast<int>(heading->at.y()) - 14; y <= static_cast<int>(heading->at.y()) + 4; ++y) {
    if (!orange(picture.pixel(probe, y))) continue;
    int right = probe;
    while (right + 1 < picture.width() && orange(picture.pixel(right + 1, y))) ++right;
    // With a title ending at 190 and a rule from 200 to 500, the probe stands at 220 and the two
    // walks end at 200 and 500, a run of 300. A rule that began under the title would carry this
    // walk back past 190.
    int left = probe;
    while (left > 0 && orange(picture.pixel(left - 1, y))) --left;
    if (right - left > longest) {
      longest = right - left;
      ruleStart = left;
    }
  }
  // If no row was orange at the probe, longest is still 0 and the test stops here, before the
  // start value of -1 is compared with the title.
  ASSERT_GT(longest, 40) << "a rule runs on after the title";
  EXPECT_GE(ruleStart, titleEnd) << "the rule crosses the title: it starts at " << ruleStart << ", the title ends at "
                                 << titleEnd;
}

TEST_F(MarketWindow, EveryLedgerLineOfTheFillDialogRunsItsDotsFromLabelToAmount) {
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  openOnRunes(window);
  // Filling a buy offer means selling to it, so the hero needs runes of that class in the bag.
  hero.inventory.push_back({.itemInstanceId = "itm_1", .itemClassId = 8601, .count = 3});
  // The side is the offer's, not the hero's. Filling a sell offer is a purchase and shows a cost;
  // filling a buy offer is a sale and shows the value, the fee and what is left for the seller.
  const struct {
    sim::MarketplaceSide side;
    std::vector<QString> labels;
  } dialogs[] = {
      {sim::MarketplaceSide::sell, {QStringLiteral("Total cost"), QStringLiteral("Gold after")}},
      {sim::MarketplaceSide::buy,
       {QStringLiteral("Total value"), QStringLiteral("Market fee"), QStringLiteral("You receive")}},
  };
  for (const auto& d : dialogs) {
    state.beginFill(
        {.id = "o2", .side = d.side, .key = rune, .unitPriceGold = 25, .remainingQuantity = 4, .originalQuantity = 4});
    const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(window);
    for (const QString& label : d.labels) {
      // A label may be painted in runs, its figures in a face of their own: its last run ends it.
      auto at = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text.startsWith(label); });
      // Moves on while the next run lies on the same line and doesn't start with a dot. For a
      // label painted in three runs and then its dots, it stops at the third, whose right edge is
      // where the leader must begin.
      while (at != texts.end() && std::next(at) != texts.end() && std::abs(std::next(at)->at.y() - at->at.y()) < 1 &&
             !std::next(at)->text.startsWith(QLatin1Char('.'))) {
        ++at;
      }
      // Must stop the test, as the search below reads the run's position through this iterator.
      ASSERT_NE(at, texts.end()) << label.toStdString();
      // On the label's line, right after it, a leader of dots only.
      const auto leader = std::find_if(texts.begin(), texts.end(), [&](const auto& t) {
        // One pixel of overlap with the label is allowed for rounding. The text needs three
        // characters or more, all of them dots, so "..." counts and a figure with a decimal point
        // doesn't.
        return std::abs(t.at.y() - at->at.y()) < 4 && t.at.x() >= at->at.x() + at->width - 1 && t.text.size() >= 3 &&
               t.text.count(QLatin1Char('.')) == t.text.size();
      });
      EXPECT_NE(leader, texts.end()) << label.toStdString() << ": no dots lead to its amount";
    }
    state.dismissDialog();
  }
}

TEST_F(MarketWindow, TheSideBadgeSpeaksThePlayersLanguageAndTheNameStandsAfterIt) {
  // Badges are compared as whole runs, so "KAUF" isn't found inside "VERKAUF".
  const struct {
    const char* language;
    sim::MarketplaceSide side;
    const char* badge;
  } cases[] = {
      {"de", sim::MarketplaceSide::sell, "VERKAUF"}, {"de", sim::MarketplaceSide::buy, "KAUF"},
      {"fr", sim::MarketplaceSide::sell, "VENTE"},   {"it", sim::MarketplaceSide::buy, "ACQUISTO"},
      {"en", sim::MarketplaceSide::sell, "SELL"},
  };
  // One window serves all the cases. The language changes under it, so a badge worded once at
  // construction would fail from the first case on.
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  openOnRunes(window);
  hero.inventory.push_back({.itemInstanceId = "itm_1", .itemClassId = 8601, .count = 3});
  for (const auto& c : cases) {
    // Installed before the dialog is opened and painted, so both steps see the case's language.
    L10n::install(QString::fromLatin1(c.language), GameLocale::loadTable(readAsset, c.language));
    state.beginCreateOffer(rune, c.side);
    const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(window);
    state.dismissDialog();
    // The dialog's header is the last the window paints of the badge and the name.
    const auto badge =
        std::find_if(texts.rbegin(), texts.rend(), [&](const auto& t) { return t.text == QString::fromUtf8(c.badge); });
    ASSERT_NE(badge, texts.rend()) << c.language << ": " << c.badge;
    // The name is what the dialog paints after the badge on its line (in runs where its figures change face).
    std::optional<double> nameX;
    // The badge was found from the back; base() points one past it, so stepping back once lands on
    // the badge itself. The badge is then passed over by the test on x, which asks for a run more
    // than one pixel to its right.
    for (auto it = std::prev(badge.base()); it != texts.end(); ++it) {
      const quill::testing::PaintedText& t = *it;
      if (std::abs(t.at.y() - badge->at.y()) < 14 && t.at.x() > badge->at.x() + 1 && !t.text.trimmed().isEmpty()) {
        // The leftmost run counts, whatever order the runs are painted in.
        nameX = nameX ? std::min(*nameX, t.at.x()) : t.at.x();
      }
    }
    ASSERT_TRUE(nameX.has_value()) << c.language << ": the name beside the badge";
    // A badge at x 100 and 60 wide needs the name to start at 166 or later.
    EXPECT_GE(*nameX, badge->at.x() + badge->width + 6) << c.language << ": the name overlaps the badge";
  }
}

TEST_F(MarketWindow, TheOrderBooksOpenQuantitiesStandInTabularFiguresAsItsPricesDo) {
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  window.openPanel();
  // 8,800 gives two different digits, each twice, so the width of a cell can be compared across
  // digits.
  sim::MarketplaceOffer offer{.id = "o1",
                              .side = sim::MarketplaceSide::sell,
                              .key = rune,
                              .unitPriceGold = 25,
                              .remainingQuantity = 8'800,
                              .originalQuantity = 8'800,
                              .expiresAt = sim::Timestamp(std::chrono::seconds(1'700'500'000))};
  state.applyEvent(
      sim::MarketplaceSnapshotEvent{.actorId = "ada-1",
                                    .summaries = {{.key = rune, .lowestSellPrice = 25, .sellQuantity = 8'800}},
                                    .offers = {offer}});
  state.select(rune);
  const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(window);
  // The figure under "For sale": its digits, each in a cell of one width, follow the caption.
  const auto caption = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "FOR SALE"; });
  ASSERT_NE(caption, texts.end());
  std::vector<double> digits;
  // The separator is passed over, so the four entries are 8, 8, 0, 0.
  for (auto it = std::next(caption); it != texts.end() && digits.size() < 4; ++it) {
    // Keeps to the 40 pixels under the caption, so digits of a price or another row further down
    // don't get in.
    if (it->at.y() <= caption->at.y() || it->at.y() > caption->at.y() + 40) continue;
    // A figure stands centred in its cell.
    if (it->text == QStringLiteral("8") || it->text == QStringLiteral("0"))
      digits.push_back(it->at.x() + it->width / 2);
  }
  ASSERT_EQ(digits.size(), 4U) << "8,800 is painted a figure at a time";
  // The step from the second 8 to the first 0 must equal the step from 0 to 0. The step between
  // the two 8s is left out because the separator stands in it.
  EXPECT_NEAR(digits[2] - digits[1], digits[3] - digits[2], 0.01) << "8 and 0 stand in cells of one width";
  // Four figures painted on one spot would have equal steps of 0 and pass the check above.
  EXPECT_GT(digits[2] - digits[1], 0);
}

TEST_F(MarketWindow, EachDialogsFrameEndsCloseUnderItsLastLine) {
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  openOnRunes(window);
  hero.inventory.push_back({.itemInstanceId = "itm_1", .itemClassId = 8601, .count = 3});
  const sim::MarketplaceOffer ask{.id = "o1",
                                  .side = sim::MarketplaceSide::sell,
                                  .key = rune,
                                  .unitPriceGold = 25,
                                  .remainingQuantity = 4,
                                  .originalQuantity = 4};
  sim::MarketplaceOffer bid = ask;
  bid.side = sim::MarketplaceSide::buy;
  // The last field is the control name of the dialog's first button, whose top edge marks where
  // the actions begin.
  const struct {
    const char* dialog;
    std::function<void()> open;
    const char* firstAction;
  } dialogs[] = {
      {"post a sell offer", [&] { state.beginCreateOffer(rune, sim::MarketplaceSide::sell); }, "market-create-cancel"},
      {"post a buy offer", [&] { state.beginCreateOffer(rune, sim::MarketplaceSide::buy); }, "market-create-cancel"},
      {"buy from an offer", [&] { state.beginFill(ask); }, "market-fill-cancel"},
      {"sell to an offer", [&] { state.beginFill(bid); }, "market-fill-cancel"},
      {"withdraw an offer", [&] { state.beginCancel(ask); }, "market-cancel-keep"},
  };
  for (const auto& d : dialogs) {
    d.open();
    const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(window);
    // Read while the dialog is still open; dismissing it comes after both readings.
    const QRectF action = window.controlRect(d.firstAction);
    state.dismissDialog();
    ASSERT_FALSE(action.isEmpty()) << d.dialog;
    ASSERT_FALSE(texts.empty());
    // The body is painted last: its last line is the last run of text.
    const double lastLine = texts.back().at.y();
    EXPECT_GT(action.top(), lastLine) << d.dialog << ": the actions cover the body";
    // With the last line at 400, the buttons must start below 400 and above 448.
    EXPECT_LT(action.top() - lastLine, 48) << d.dialog << ": the frame runs on empty under its last line";
  }
}

TEST_F(MarketWindow, TheFillDialogsSubtitleShowsTheUnitPriceAsGoldWithItsCoin) {
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  openOnRunes(window);
  // A price above a thousand, so the figure has a separator and the test covers how it is put
  // together.
  state.beginFill({.id = "o2",
                   .side = sim::MarketplaceSide::sell,
                   .key = rune,
                   .unitPriceGold = 1'250,
                   .remainingQuantity = 4,
                   .originalQuantity = 4});
  const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(window);
  keepShot(window, "fill-dialog-price.png");
  for (const auto& t : texts) EXPECT_FALSE(t.text.contains(QStringLiteral("gold each"))) << t.text.toStdString();
  // Figures are painted in runs of their own face: the sentence reads "4", " available at ", the price, " each".
  const auto lead = std::find_if(texts.begin(), texts.end(),
                                 [](const auto& t) { return t.text == QStringLiteral(" available at "); });
  ASSERT_NE(lead, texts.end());
  // The quantity is read from the run before this one, so there has to be one.
  ASSERT_NE(lead, texts.begin());
  EXPECT_EQ(std::prev(lead)->text, QStringLiteral("4"));
  // The search starts at the lead and holds to its line, so an "each" elsewhere in the window
  // isn't taken.
  const auto each = std::find_if(lead, texts.end(), [&](const auto& t) {
    return t.text == QStringLiteral(" each") && std::abs(t.at.y() - lead->at.y()) < 2;
  });
  ASSERT_NE(each, texts.end()) << "the sentence ends in each, the coin saying the figure is gold";
  QString price;
  // Joining the runs makes the check independent of how the figure is split. Each one must have
  // red above 208 and at least 81 more red than blue.
  for (auto it = std::next(lead); it != each; ++it) {
    price += it->text;
    EXPECT_GT(it->colour.red(), 0xD0) << "the figure is in the price gold";
    EXPECT_GT(it->colour.red() - it->colour.blue(), 0x50) << "the figure is in the price gold";
  }
  EXPECT_EQ(price, QStringLiteral("1,250"));
  // With no run in between, the next check would measure the word " each" instead of the price.
  ASSERT_NE(std::next(lead), each);
  EXPECT_GE(std::next(lead)->at.x(), lead->at.x() + lead->width + 11) << "room for the coin before the figure";
}

TEST_F(MarketWindow, AMailboxCardWrapsItsItemsOntoFurtherLinesInsteadOfLeavingThemOut) {
  MarketplaceOverlay window({.state = &state, .dataFolder = dataFolder()}, &host);
  window.openPanel();
  sim::MarketplaceInboxEntry parcel{.id = "m1", .gold = 40, .reason = "purchase"};
  // The counts run from 10 to 18, all different, so each item can be found by its figure alone.
  // The gold of the two entries, 40 and 7, stays out of that range.
  for (int k = 0; k < 9; ++k) parcel.items.push_back({.itemClassId = 8601, .count = 10 + k});
  sim::MarketplaceInboxEntry next{.id = "m2", .gold = 7, .reason = "expired"};
  state.applyEvent(sim::MarketplaceSnapshotEvent{.actorId = "ada-1", .inbox = {parcel, next}});
  ASSERT_TRUE(state.setTab(MarketplacePanelState::Tab::mailbox));
  const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(window);
  keepShot(window, "mailbox-wrapped-parcel.png");
  std::set<double> lines;
  double lastItemY = 0;
  for (int k = 0; k < 9; ++k) {
    const QString count = QString::number(10 + k);
    const auto at = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == count; });
    ASSERT_NE(at, texts.end()) << "item " << k << " of the parcel is shown";
    EXPECT_TRUE(at->inSight) << k;
    // Rounding lets runs a fraction of a pixel apart count as one line; the size of the set is
    // then the number of lines.
    lines.insert(std::round(at->at.y()));
    lastItemY = std::max(lastItemY, at->at.y());
  }
  EXPECT_GE(lines.size(), 2U) << "the items wrap onto a further line";
  // The next card starts below the wrapped one: its title stands under the last item line.
  const auto title =
      std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == QStringLiteral("Offer expired"); });
  ASSERT_NE(title, texts.end());
  EXPECT_GT(title->at.y(), lastItemY + 20);
}

}  // namespace
}  // namespace quill::client
