/*
 * Tests the captain's talk from its rules to its picture. A state object holds whether the talk is
 * open, the chart being read, the voyage under way and the last refusal; pure functions turn this,
 * the purse and the story flags into harbour statuses, sentences and a layout in fractions of the
 * chart; painters draw it, and a panel joins the parts and sends an intent when a land is tapped.
 * The panel reads hero and land through ports, so a test can change them while it is open. Painter
 * and panel tests need an application first.
 */
#include <gtest/gtest.h>

#include "support/interface_faces.h"
#include "tests/overlays/shots.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "client/l10n/game_languages.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/ship/ship_chart_painters.h"
#include "components/game/ship/ship_voyage_chart.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/ship/ship_voyage_state.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "sim/map/floor_ids.h"
#include "sim/quests/heartborn_authority.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using S = sim::ShipDestinationStatus;

// Creates an application only if none exists. Its arguments are static because QApplication refers
// to them as long as it lives.
void shipEnsureApplication() {
  static int argc = 1;
  static char name[] = "overlays_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() == nullptr ? new QApplication(argc, argv) : nullptr;
  (void)app;
}

// Counts what the state tells for as long as it is in scope. The listener captures this, so the
// object must stay where it was made, and the state must outlive it because the destructor
// unregisters there. count is declared before id, so it is already 0 when the listener is added.
struct Heard {
  int count = 0;
  Notifier::ListenerId id = 0;
  ShipVoyageOverlayState* state = nullptr;
  explicit Heard(ShipVoyageOverlayState& s) : id(s.addListener([this] { ++count; })), state(&s) {}
  ~Heard() { state->removeListener(id); }
};

sim::HeartbornEntry trace(std::string revealsLand, std::int64_t ordinal = 3) {
  sim::HeartbornEntry e;
  e.classId = "ash_wyrm";
  e.ordinal = ordinal;
  e.name = "The Ash Wyrm";
  e.chartItemId = 999'991;  // no such item: the chart keeps its plain title
  e.revealsLand = std::move(revealsLand);
  e.originLand = "mainland";
  return e;
}

// Up to the check for 8 the state is opened four times, reads one chart, begins one voyage, is
// refused once and closed once: 4 + 1 + 1 + 1 + 1. An operation that told twice, or not at all,
// would break the sum.
TEST(ShipVoyageOverlayState, EachOperationTellsOnceAndAnOldRefusalNeverReachesANewTalk) {
  ShipVoyageOverlayState state;
  Heard heard(state);
  state.open(std::string("Captain Eirik"));
  EXPECT_TRUE(state.isOpen());
  EXPECT_EQ(state.captainName(), "Captain Eirik");
  state.open();
  EXPECT_EQ(state.captainName(), "Captain Brann");
  state.open(std::string("Captain Eirik"));
  state.openChart(trace("heartborn_3"));
  EXPECT_EQ(state.captainName(), "Captain Eirik") << "a reading keeps the captain's name";
  ASSERT_TRUE(state.reading().has_value());
  state.open(std::string("Captain Ahmose"));
  EXPECT_FALSE(state.reading().has_value());
  state.beginVoyage("kemet");
  EXPECT_EQ(state.sailingTo(), "kemet");
  state.refuse("no_landing");
  EXPECT_FALSE(state.sailingTo().has_value());
  state.close();
  EXPECT_EQ(state.rejectionReason(), "no_landing") << "closing keeps the reason";
  EXPECT_EQ(heard.count, 8);
  // The reason outlives the closing, so a refusal can still be read afterwards. Three things clear
  // it, each checked below: a new talk, a new voyage and a chart reading.
  state.open();
  EXPECT_FALSE(state.rejectionReason().has_value());
  state.refuse("in_combat");
  state.beginVoyage("niflheim");
  EXPECT_FALSE(state.rejectionReason().has_value());
  state.refuse("in_combat");
  state.openChart(trace("kemet"));
  EXPECT_FALSE(state.rejectionReason().has_value());
  state.close();
  const int before = heard.count;
  state.reportSailed();
  EXPECT_EQ(heard.count, before + 1) << "a voyage reported while closed still tells once";
  EXPECT_FALSE(state.isOpen());
}

TEST(ShipVoyageRules, EachHarbourHasItsStatusForThePlayer) {
  const sim::StoryFlagTest none = [](std::string_view) { return false; };
  const sim::StoryFlagTest permit = [](std::string_view f) { return f == "story.vozavuzovo_permit"; };
  struct Case {
    const char* here;
    std::int64_t gold;
    bool permit;
    std::vector<S> statuses;  // mainland, kemet, niflheim, vozavuzovo
  };
  // The fare is 150, so 150 gold suffices and 149 does not. No land at all counts as the mainland.
  // Without the permit Vozavuzovo is unknown whatever the purse holds, and with it the harbour is
  // treated like the others. Being there comes before the price: the last row has no gold, yet its
  // own harbour is "here" and not "not enough gold".
  const Case cases[] = {
      {"mainland", 150, false, {S::here, S::available, S::available, S::unknown}},
      {"mainland", 149, false, {S::here, S::notEnoughGold, S::notEnoughGold, S::unknown}},
      {nullptr, 500, false, {S::here, S::available, S::available, S::unknown}},
      {"kemet", 150, true, {S::available, S::here, S::available, S::available}},
      {"vozavuzovo", 0, true, {S::notEnoughGold, S::notEnoughGold, S::notEnoughGold, S::here}},
  };
  for (const Case& c : cases) {
    const sim::Land* land = c.here != nullptr ? sim::Lands::byId(c.here) : nullptr;
    const std::vector<ShipChartLand> lands = shipVoyageLands(land, c.gold, c.permit ? permit : none);
    ASSERT_EQ(lands.size(), 4u);
    for (std::size_t i = 0; i < lands.size(); ++i) {
      EXPECT_EQ(lands[i].status, c.statuses[i]) << (c.here ? c.here : "no land") << " " << c.gold << " " << i;
    }
  }
}

TEST(ShipVoyageRules, TheStatusLineSaysTheVoyageTheRefusalOrThePurse) {
  ShipVoyageOverlayState state;
  state.open();
  EXPECT_EQ(shipVoyageStatusLine(state, 150), (ShipStatusLine{"Your purse: 150 gold", false}));
  EXPECT_EQ(shipVoyageStatusLine(state, 1234).text, "Your purse: " + formatCompactCurrency(1234) + " gold");
  state.beginVoyage("kemet");
  EXPECT_EQ(shipVoyageStatusLine(state, 1234), (ShipStatusLine{"Setting sail for Kemet...", false}));
  state.refuse("not_enough_gold");
  EXPECT_EQ(shipVoyageStatusLine(state, 1234),
            (ShipStatusLine{"You need 150 gold to pay for the voyage.", true}));
  // A reason without a sentence of its own falls back to the general one. In the same way a land
  // id without a known name is printed as it stands, as with "atlantis" below.
  state.refuse("unknown_land");
  EXPECT_EQ(shipVoyageStatusLine(state, 0).text, "The ship cannot sail right now.");
  state.beginVoyage("atlantis");
  EXPECT_EQ(shipVoyageStatusLine(state, 0).text, "Setting sail for atlantis...");
}

TEST(ShipVoyageRules, OrdinalsAndThePanelsWidth) {
  EXPECT_EQ(shipOrdinal(1), "first");
  EXPECT_EQ(shipOrdinal(7), "seventh");
  EXPECT_EQ(shipOrdinal(8), "#8");
  EXPECT_EQ(shipOrdinal(0), "#0");
  EXPECT_DOUBLE_EQ(shipPanelWidthFor(200), 228);
  EXPECT_DOUBLE_EQ(shipPanelWidthFor(100), 228);
  // The formula takes 186 off the height, widens the rest by 4:3 and adds 68: for 400 that is 214
  // * 4 / 3 + 68, about 353. The result is held between 228 and 560; a height of 200 would give
  // only about 87 and is raised to 228.
  EXPECT_DOUBLE_EQ(shipPanelWidthFor(400), (400 - 186) * 4.0 / 3 + 68);
  EXPECT_GT(shipPanelWidthFor(500), shipPanelWidthFor(400));
  EXPECT_DOUBLE_EQ(shipPanelWidthFor(2000), 560);
  EXPECT_DOUBLE_EQ(shipPanelWidthFor(std::numeric_limits<double>::infinity()), 560);
  // NaN compares false with any limit, so the clamp has to keep a form that still yields 560 for
  // it.
  EXPECT_DOUBLE_EQ(shipPanelWidthFor(std::numeric_limits<double>::quiet_NaN()), 560);
}

// What the world says of a voyage and of a chart read reaches the player in
// the language chosen: each sentence renders through every language's table.
TEST(ShipVoyageRules, TheWorldsVoyageAndChartSentencesReadInEveryLanguage) {
  std::vector<std::string> sentences{sim::HeartbornAuthority::kIslandMessage};
  for (const char* reason :
       {"not_enough_gold", "already_here", "in_combat", "no_landing", "not_at_captain", "story_locked", "unknown_land"}) {
    sentences.push_back(sim::ShipTravel::rejectMessage(reason));
  }
  for (const char* land : {"mainland", "kemet", "niflheim", "vozavuzovo"}) {
    const std::optional<std::string> landing = shipLandingText(land);
    ASSERT_TRUE(landing.has_value()) << land;
    sentences.push_back(*landing);
  }
  // Throws when a table cannot be opened, so a missing language shows up as a failure of the test
  // and not as an empty table.
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const GameLanguage& language : GameLanguages::all) {
    // The sentences are written in English, so rendering them in English would give them back
    // unchanged and fail the check below.
    if (language.code == "en") continue;
    const QString code = QString::fromUtf8(language.code.data(), static_cast<qsizetype>(language.code.size()));
    L10n::install(code, GameLocale::loadTable(read, std::string(language.code)));
    for (const std::string& sentence : sentences) {
      // An unchanged sentence is taken as a sentence the table lacks. A translation equal to its
      // English text would fail here as well.
      EXPECT_NE(L10n::render(QString::fromStdString(sentence)).toStdString(), sentence)
          << language.code << ": " << sentence;
    }
  }
  // The installed language is shared by the whole process; later tests compare English texts, so
  // English is put back.
  L10n::install(QStringLiteral("en"), {});
}

TEST(ShipVoyageRules, AReadingNamesItsIslandOnlyWhenThePlayerKnowsIt) {
  const sim::StoryFlagTest none = [](std::string_view) { return false; };
  const sim::StoryFlagTest permit = [](std::string_view f) { return f == "story.vozavuzovo_permit"; };
  // The flag beside the entry says whether the hide can be read. When it is false the view is the
  // smeared one, whatever the entry reveals.
  const ShipChartReadingView ash = shipChartReadingView({trace("heartborn_3"), true}, none);
  EXPECT_EQ(ash.title, "Scorched Chart");
  EXPECT_EQ(ash.header, "Ash marks an island no chart has named.");
  EXPECT_EQ(ash.islands, (std::vector<ChartIsland>{{"heartborn_3", false}}));
  EXPECT_EQ(ash.lands.size(), 3u) << "the three harbours known without orders";
  EXPECT_EQ(ash.revealedLands, (std::vector<std::string>{"heartborn_3"}));
  EXPECT_EQ(ash.status, (ShipStatusLine{"The Ash Wyrm, third of the 7 Heartborn, left this trace.", false}));
  const ShipChartReadingView named = shipChartReadingView({trace("vozavuzovo", 8), true}, permit);
  EXPECT_EQ(named.header, "The ash island has a name now: Vozavuzovo.");
  EXPECT_TRUE(named.islands.empty());
  EXPECT_NE(named.status.text.find("#8 of the"), std::string::npos);
  // The same land without the permit: it is drawn as a nameless ash island and not named in the
  // header, so the chart does not give away what the story still hides.
  const ShipChartReadingView unknownYet = shipChartReadingView({trace("vozavuzovo"), true}, none);
  EXPECT_EQ(unknownYet.islands, (std::vector<ChartIsland>{{"vozavuzovo", false}}));
  // The permit is given here on purpose: even a player who knows the fourth harbour gets no lands,
  // no islands and nothing revealed from a smeared hide.
  const ShipChartReadingView smeared = shipChartReadingView({trace("heartborn_3"), false}, permit);
  EXPECT_EQ(smeared.header, "The hide is smeared with ash.");
  EXPECT_TRUE(smeared.smeared);
  EXPECT_TRUE(smeared.lands.empty());
  EXPECT_TRUE(smeared.islands.empty());
  EXPECT_TRUE(smeared.revealedLands.empty());
  EXPECT_EQ(smeared.status, (ShipStatusLine{"The ash will not settle for you.", true}));
}

TEST(ShipChartLayout, UnknownLandsAreFogAndRoutesLeadOnlyToLandsThePlayerCanReach) {
  const QSizeF chart(400, 300);
  ShipVoyageChartConfig config;
  config.lands = shipVoyageLands(sim::Lands::byId("mainland"), 150, [](std::string_view) { return false; });
  ShipChartLayout layout = shipChartLayout(config, chart);
  // The size follows the height of 300 and not the width of 400, which makes 102.
  EXPECT_DOUBLE_EQ(layout.islandSize, 0.34 * 300);
  EXPECT_EQ(layout.visible.size(), 3u);
  ASSERT_EQ(layout.fogSpots.size(), 1u);
  // Places are fractions of the chart, so this spot is at (120, 186) here and moves along when the
  // chart is resized.
  EXPECT_EQ(layout.fogSpots[0], QPointF(0.30 * 400, 0.62 * 300)) << "fog over Vozavuzovo";
  ASSERT_TRUE(layout.routeFrom.has_value());
  EXPECT_EQ(*layout.routeFrom, QPointF(0.54 * 400, 0.27 * 300));
  EXPECT_EQ(layout.routeTargets.size(), 2u);
  config.lands = shipVoyageLands(sim::Lands::byId("mainland"), 149, [](std::string_view) { return false; });
  // One gold short: the lands stay visible, but no route leads to them, as routes go only to
  // harbours with the status "available".
  EXPECT_TRUE(shipChartLayout(config, chart).routeTargets.empty());
  // A chart island over an unknown land takes the fog's place.
  config.chartIslands = {{"vozavuzovo", false}};
  EXPECT_TRUE(shipChartLayout(config, chart).fogSpots.empty());
  // Reading: from the origin to what the chart reveals; no origin, no route.
  config.readingMode = true;
  config.revealedLands = {"heartborn_3"};
  EXPECT_FALSE(shipChartLayout(config, chart).routeFrom.has_value());
  config.originLand = "mainland";
  layout = shipChartLayout(config, chart);
  ASSERT_TRUE(layout.routeFrom.has_value());
  EXPECT_EQ(layout.routeTargets, (std::vector<QPointF>{QPointF(0.13 * 400, 0.56 * 300)}));
}

TEST(ShipChartLayout, LabelsStaySixInsideTheChart) {
  const QSizeF chart(400, 300);
  const double d = 100;
  // With d = 100 the box is 1.25 * d = 125 wide and 0.3 * d = 30 high, centred on x = 200 (137.5 +
  // 62.5) with its top 0.3 * d below the point, at 130. The next box would run past the right and
  // bottom edges and is pushed back to 6 inside them.
  EXPECT_EQ(shipLabelBox({200, 100}, d, chart), QRectF(137.5, 130, 125, 30));
  const QRectF right = shipLabelBox({395, 295}, d, chart);
  EXPECT_DOUBLE_EQ(right.right(), 394);
  EXPECT_DOUBLE_EQ(right.bottom(), 294);
  // The chart is smaller than the label, so the margin cannot be kept on all sides; the left and
  // top ones win, and the label runs over on the right and below.
  const QRectF tiny = shipLabelBox({10, 10}, d, QSizeF(50, 20));
  EXPECT_DOUBLE_EQ(tiny.left(), 6);
  EXPECT_DOUBLE_EQ(tiny.top(), 6);
  // The plain rule would give 0.3 * 20 = 6 here and 0.3 * 400 = 120 in the next line, so both
  // limits take effect.
  EXPECT_DOUBLE_EQ(shipLabelBox({0, 0}, 20, chart).height(), 22) << "at least 22 high";
  EXPECT_DOUBLE_EQ(shipLabelBox({0, 0}, 400, chart).height(), 40) << "at most 40 high";
}

// The pulse climbs from 0 to 1 in 1600 ms and falls back in the next 1600, so it repeats every
// 3200 ms; 3600 ms is 400 into the second round and gives 400 / 1600 = 0.25.
TEST(ShipChartLayout, ThePulseMovesInQuarterStepsByTheClock) {
  EXPECT_DOUBLE_EQ(shipChartPulse(0), 0);
  EXPECT_DOUBLE_EQ(shipChartPulse(800), 0.5);
  EXPECT_DOUBLE_EQ(shipChartPulse(1600), 1);
  EXPECT_DOUBLE_EQ(shipChartPulse(2400), 0.5);
  EXPECT_DOUBLE_EQ(shipChartPulse(3200), 0);
  EXPECT_DOUBLE_EQ(shipChartPulse(3200 + 400), 0.25);
  // Steps of 37 ms land between the quarter marks as well, through two full rounds. Four times the
  // pulse must be a whole number at each of them.
  for (std::int64_t ms = 0; ms < 6400; ms += 37) {
    const double p = shipChartPulse(ms);
    EXPECT_DOUBLE_EQ(p * 4, std::round(p * 4)) << ms;
  }
}

QImage sheetPicture(const QSize& size, const ShipSheetInputs& in) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels. Without this fill two pictures painted alike could still
  // differ where nothing was drawn.
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintShipSheet(p, size, in);
  return image;
}

// Inputs written out by hand for a chart of 320 x 240, with the mainland as the start, so that
// painting is tested apart from shipChartLayout.
ShipSheetInputs voyageSheet(double pulse) {
  ShipSheetInputs in;
  in.pulse = pulse;
  in.islandSize = 0.34 * 240;
  in.lands = shipVoyageLands(sim::Lands::byId("mainland"), 150, [](std::string_view) { return false; });
  // Takes out Vozavuzovo, which shipVoyageLands puts last. It is unknown here and is covered by
  // the fog spot below; a changed order of lands would remove the wrong one.
  in.lands.pop_back();
  in.routeFrom = QPointF(0.54 * 320, 0.27 * 240);
  in.routeTargets = {QPointF(0.70 * 320, 0.66 * 240), QPointF(0.25 * 320, 0.24 * 240)};
  in.fogSpots = {QPointF(0.30 * 320, 0.62 * 240)};
  return in;
}

TEST(SeaChartPainters, TheSheetIsChunkyAndTheSameInputsPaintTheSamePicture) {
  shipEnsureApplication();
  // The raster is a third of the chart, rounded up: 100 / 3 gives 34 and 1 gives 1, while a width
  // of 0 stays 0 and so leaves nothing to draw.
  EXPECT_EQ(shipSheetRaster(QSizeF(0, 100)), QSize(0, 34));
  EXPECT_EQ(shipSheetRaster(QSizeF(1, 1)), QSize(1, 1));
  const QImage empty = sheetPicture(QSize(1, 1), voyageSheet(0));
  EXPECT_EQ(empty.size(), QSize(1, 1));
  {
    // A chart of no width draws nothing and does not fail.
    QImage none(10, 10, QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::transparent);
    QPainter p(&none);
    paintShipSheet(p, QSizeF(0, 10), voyageSheet(0));
    p.end();
    EXPECT_EQ(none, [] {
      QImage clear(10, 10, QImage::Format_ARGB32_Premultiplied);
      clear.fill(Qt::transparent);
      return clear;
    }());
  }
  const QImage a = sheetPicture(QSize(320, 240), voyageSheet(0.5));
  const QImage b = sheetPicture(QSize(320, 240), voyageSheet(0.5));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, sheetPicture(QSize(320, 240), voyageSheet(1))) << "the pulse shows";
  // Every pixel of the enlarged raster is one of a 3 x 3 block.
  int blocksBroken = 0;
  for (int y = 0; y + 2 < a.height(); y += 3) {
    // Only whole blocks are compared. The height of 240 divides into 80 of them, but 320 is 106 *
    // 3 + 2, so the last two columns are left out. Each pixel is held against its block's top left
    // one.
    for (int x = 0; x + 2 < a.width(); x += 3) {
      for (int dy = 0; dy < 3; ++dy) {
        for (int dx = 0; dx < 3; ++dx) blocksBroken += a.pixel(x + dx, y + dy) != a.pixel(x, y) ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(blocksBroken, 0);
  // Parchment fills the sheet.
  EXPECT_EQ(qAlpha(a.pixel(160, 120)), 255);
  a.save(shotPath("ship_chart_sheet.png"));
}

TEST(SeaChartPainters, ACoastKeepsItsShapeAtEverySizeAndFogIsStablePerPoint) {
  shipEnsureApplication();
  const QPainterPath small = shipIslandOutline("kemet", QPointF(0, 0), 10);
  const QPainterPath large = shipIslandOutline("kemet", QPointF(0, 0), 40);
  ASSERT_EQ(small.elementCount(), large.elementCount());
  for (int i = 0; i < small.elementCount(); ++i) {
    // Size 40 is four times size 10 and both outlines are centred on the origin, so each
    // coordinate must be four times as large. Jitter that depended on the size would break this.
    EXPECT_NEAR(large.elementAt(i).x, 4 * small.elementAt(i).x, 1e-9);
    EXPECT_NEAR(large.elementAt(i).y, 4 * small.elementAt(i).y, 1e-9);
  }
  EXPECT_NE(shipIslandOutline("niflheim", QPointF(0, 0), 10), small);
  EXPECT_EQ(shipIslandOutline("mainland", QPointF(0, 0), 10), shipIslandOutline("heartborn_3", QPointF(0, 0), 10));
  const auto dashes = shipRouteDashes(QPointF(0, 0), QPointF(100, 0));
  ASSERT_EQ(dashes.size(), 15u);
  EXPECT_EQ(dashes.front().first, QPointF(0, 0));
  // Number 7 is the middle one of 15 dashes. The route's ends lie on y = 0, so a y above 0 shows
  // that the line curves between them.
  EXPECT_GT(dashes[7].first.y(), 0) << "a route bows to one side";
  const auto fog = [](QPointF at) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Neither a route's start nor its targets are given, so the fog spot is the only thing that
    // differs between these pictures.
    paintShipOcean(p, QSizeF(200, 200), 0.5, std::nullopt, {}, {at}, false);
    return image;
  };
  // A fog bank's shape is its point's own: the same point, the same bank, every frame.
  EXPECT_EQ(fog(QPointF(80, 90)), fog(QPointF(80, 90)));
  EXPECT_NE(fog(QPointF(80, 90)), fog(QPointF(140, 90)));
}

TEST(SeaChartPainters, AnIslandShowsItsStatus) {
  shipEnsureApplication();
  const auto island = [](S status, double pulse, bool reading) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintShipIsland(p, QRectF(10, 10, 100, 100), "mainland", status, pulse, reading, false);
    return image;
  };
  const auto redAt = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      // Counts only pixels that match this opaque colour exactly; a blended edge or a tinted pixel
      // does not count, so 0 means that the outline was not drawn and not that it is faint.
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == 0xFF8E2A1Cu ? 1 : 0;
    }
    return n;
  };
  EXPECT_GT(redAt(island(S::available, 0, false)), 0) << "an island to sail to has its red outline";
  EXPECT_EQ(redAt(island(S::notEnoughGold, 0, false)), 0);
  EXPECT_EQ(redAt(island(S::available, 0, true)), 0) << "a reading has no outline";
  EXPECT_NE(island(S::here, 0, false), island(S::here, 0, true)) << "the flag";
  // Neither of these two has the red outline, so what sets them apart must be the dimming of a
  // land the purse cannot pay for.
  EXPECT_NE(island(S::notEnoughGold, 0, false), island(S::available, 0, true)) << "the veil";
}

class ShipPanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    shipEnsureApplication();
    hero.gold = 150;
    state.open(std::string("Captain Brann"));
  }
  // Builds a shown panel over the host, which owns it. The ports look at the fixture's members
  // when they are called and do not keep copies, so a test can change the hero's gold or flags
  // afterwards. The geometry is set by hand because the host has no layout that would do it.
  ShipVoyagePanel* panel(bool canSubmit = true) {
    ShipVoyagePanel::Ports ports;
    ports.hero = [this] { return &hero; };
    ports.land = [this] { return sim::Lands::byId(landId); };
    // Left empty otherwise, which stands for a world that takes no intents; the panel has to cope
    // with a missing submit port.
    if (canSubmit) ports.submit = [this](const sim::SailShipIntent& intent) { sent.push_back(intent); };
    ports.close = [this] { state.close(); };
    host.resize(1280, 720);
    auto* p = new ShipVoyagePanel(state, std::move(ports), &host);
    p->setGeometry(host.rect());
    host.show();
    QApplication::processEvents();
    return p;
  }
  // Null when the panel has no widget of that name. Tests use this to show that a land under fog
  // offers nothing to tap.
  QWidget* target(ShipVoyagePanel* p, const char* name) {
    return p->findChild<QWidget*>(QString::fromLatin1(name));
  }
  QString status(ShipVoyagePanel* p) {
    return p->findChild<GameUiText*>(QStringLiteral("ship-voyage-status"))->source();
  }

  QWidget host;
  ShipVoyageOverlayState state;
  sim::HeadlessActor hero{"local", 100, 60 * 16, 112 * 16};
  std::string landId = "mainland";
  std::vector<sim::SailShipIntent> sent;
};

// The close button's cross is a sign the game's own faces draw.
TEST_F(ShipPanelFixture, TheCloseCrossIsASignTheInterfaceFacesDraw) {
  ShipVoyagePanel* p = panel();
  auto* close = p->findChild<QPushButton*>(QStringLiteral("ship-voyage-close"));
  ASSERT_NE(close, nullptr);
  ASSERT_FALSE(close->text().isEmpty());
  // The helper gives back the characters that no face can draw, so an empty string is the good
  // result.
  EXPECT_EQ(testing::signsNoInterfaceFaceHolds(close->text()), QString()) << close->text().toStdString();
}

TEST_F(ShipPanelFixture, ATapOnALandSetsSailAndARefusalMakesTheIslandsTappableAgain) {
  ShipVoyagePanel* p = panel();
  EXPECT_EQ(p->findChild<GameUiText*>(QStringLiteral("ship-voyage-title"))->source(), QStringLiteral("Captain Brann"));
  EXPECT_EQ(status(p), QStringLiteral("Your purse: 150 gold"));
  ASSERT_NE(target(p, "ship_chart_kemet"), nullptr);
  EXPECT_EQ(target(p, "ship_chart_vozavuzovo"), nullptr) << "fog hides a harbour without orders";
  QImage shot = p->grab().toImage();
  shot.save(shotPath("ship_voyage_panel.png"));
  // Here: no voyage from a tap.
  QTest::mouseClick(target(p, "ship_chart_mainland"), Qt::LeftButton);
  EXPECT_TRUE(sent.empty());
  QTest::mouseClick(target(p, "ship_chart_kemet"), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].landId, "kemet");
  EXPECT_EQ(state.sailingTo(), "kemet");
  EXPECT_EQ(status(p), QStringLiteral("Setting sail for Kemet..."));
  // While the voyage is pending nothing else sets sail.
  QTest::mouseClick(target(p, "ship_chart_niflheim"), Qt::LeftButton);
  EXPECT_EQ(sent.size(), 1u);
  state.refuse("no_landing");
  EXPECT_EQ(status(p), QStringLiteral("The harbour is blocked. Try again soon."));
  EXPECT_TRUE(p->findChild<GameUiText*>(QStringLiteral("ship-voyage-status"))->property("error").toBool());
  QTest::mouseClick(target(p, "ship_chart_niflheim"), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].landId, "niflheim");
  state.reportSailed();
  EXPECT_FALSE(state.isOpen());
  delete p;
}

TEST_F(ShipPanelFixture, WithoutTheFareOrTheWorldsIntentsNothingSails) {
  hero.gold = 149;
  ShipVoyagePanel* p = panel();
  QTest::mouseClick(target(p, "ship_chart_kemet"), Qt::LeftButton);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(p->chart()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(target(p, "ship_chart_kemet")->cursor().shape(), Qt::ArrowCursor);
  delete p;
  // The purse filled while the panel was open: the next look makes it tappable.
  hero.gold = 150;
  ShipVoyagePanel* q = panel(false);
  // The hand follows the purse and not the submit port: this panel has none and still shows it,
  // yet the tap below sends nothing and leaves no voyage marked as begun, which would block later
  // taps.
  EXPECT_EQ(target(q, "ship_chart_kemet")->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(target(q, "ship_chart_kemet"), Qt::LeftButton);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(state.sailingTo().has_value()) << "a voyage the world cannot take is not begun";
  delete q;
}

TEST_F(ShipPanelFixture, ThePermitBringsVozavuzovoOutOfTheFogAtTheNextLook) {
  ShipVoyagePanel* p = panel();
  EXPECT_EQ(target(p, "ship_chart_vozavuzovo"), nullptr);
  hero.storyFlags.insert_or_assign("story.vozavuzovo_permit", sim::StoryFlagValue(true));
  // The flag is written straight into the hero and nobody is told, so the panel has to find it by
  // looking again on its own. The wait must be longer than the time between two looks.
  QTest::qWait(400);
  ASSERT_NE(target(p, "ship_chart_vozavuzovo"), nullptr);
  delete p;
}

TEST_F(ShipPanelFixture, AReadingShowsTheAshIslandAndNothingCanBeTapped) {
  state.openChart(trace("heartborn_3"));
  ShipVoyagePanel* p = panel();
  EXPECT_EQ(p->findChild<GameUiText*>(QStringLiteral("ship-voyage-title"))->source(), QStringLiteral("Scorched Chart"));
  EXPECT_EQ(p->findChild<GameUiText*>(QStringLiteral("ship-voyage-header"))->source(),
            QStringLiteral("Ash marks an island no chart has named."));
  EXPECT_TRUE(p->chart()->config().readingMode);
  // A reading still shows the harbours the player knows, so the target exists and the purse would
  // suffice; only the reading mode keeps the tap from setting sail.
  QTest::mouseClick(target(p, "ship_chart_kemet"), Qt::LeftButton);
  EXPECT_TRUE(sent.empty());
  p->grab().toImage().save(shotPath("ship_chart_reading.png"));
  delete p;
}

}  // namespace
}  // namespace quill::client
