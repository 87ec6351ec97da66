// The chronicle over the game: J opens and closes it, Escape closes it, its
// descent map lights each land's road as far as its story is told, its
// timeline tells the selected arc, and a lore chip opens the lore page.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/core/diagnostics.h"
#include "client/ui/interface_family.h"
#include "client/ui/theme.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/inventory_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/quest_board.h"
#include "components/game/ship/ship_voyage_state.h"
#include "components/game/story/chronicle_marks.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_movement.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "support/interface_faces.h"
#include "support/laid_text_styles.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::press;

// The state behind the panel is exercised here without a world or a view. Return values and the
// revision tell a caller whether anything changed: choosing the arc already shown returns false
// and leaves the revision alone, while choosing another returns true.
TEST(ChronicleState, SelectingTheArcShownTellsNobodyAndTheSelectionOutlivesAClose) {
  ChronicleOverlayState s;
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.arc(), "mainland");
  s.open();
  // Read after open(), so that the comparison below measures select() by itself and not the
  // opening.
  const std::uint64_t opened = s.revision();
  EXPECT_FALSE(s.select("mainland"));
  EXPECT_EQ(s.revision(), opened);
  EXPECT_TRUE(s.select("kemet"));
  EXPECT_TRUE(s.close());
  EXPECT_FALSE(s.close()) << "closing a closed chronicle changes nothing";
  s.open();
  EXPECT_EQ(s.arc(), "kemet") << "reopened without an arc: the last one";
  // An arc passed to open() replaces the remembered one, here kemet with quill. toggle() on the
  // open chronicle then closes it.
  s.open("quill");
  EXPECT_EQ(s.arc(), "quill");
  s.toggle();
  EXPECT_FALSE(s.isOpen());
}

// chronicleShownArc hands back a reference into the model it is given, so the test compares
// addresses and not contents. The model must outlive that reference. An unknown id falls back to
// the first land, and so does the hunt while heartbornSlain is zero.
TEST(ChronicleState, TheHuntIsShownOnlyOnceItHasBegun) {
  sim::ChronicleModel m = sim::Chronicle::build({});
  ASSERT_EQ(m.lands.size(), 3u);
  EXPECT_EQ(&chronicleShownArc(m, "heartborn"), &m.lands[0]) << "before any heartborn is slain";
  EXPECT_EQ(&chronicleShownArc(m, "kemet"), &m.lands[1]);
  EXPECT_EQ(&chronicleShownArc(m, "quill"), &m.quill);
  EXPECT_EQ(&chronicleShownArc(m, "nowhere"), &m.lands[0]);
  // Nothing but the count changes, and the same id that fell back to the first land now resolves
  // to the hunt's own arc.
  m.heartbornSlain = 1;
  EXPECT_EQ(&chronicleShownArc(m, "heartborn"), &m.heartborn);
}

// The layout and wording helpers are plain functions of their arguments, so they are checked with
// numbers here and need no rendered view.
TEST(ChronicleState, TheMapAndTimelineSayWhatTheArcHolds) {
  EXPECT_EQ(chroniclePanelSize(600, 400).x, 564);
  EXPECT_EQ(chroniclePanelSize(600, 400).y, 360);
  // A large window meets the caps of 760 by 580. Below them a margin of 48 is taken off: 720 by
  // 460 gives 672 by 412, and 1000 by 600 is capped in width but gets 600 - 48 = 552 in height.
  // The 600 by 400 window gives up 36 and 40 instead, so the smallest size does not follow the
  // margin of 48.
  EXPECT_EQ(chroniclePanelSize(1280, 720).x, 760);
  EXPECT_EQ(chroniclePanelSize(1280, 720).y, 580);
  EXPECT_EQ(chroniclePanelSize(720, 460).x, 672) << "within the window's margins";
  EXPECT_EQ(chroniclePanelSize(720, 460).y, 412);
  EXPECT_EQ(chroniclePanelSize(1000, 600).x, 760);
  EXPECT_EQ(chroniclePanelSize(1000, 600).y, 552);
  const sim::ChronicleModel m = sim::Chronicle::build({});
  // The flag wins over the counts: a sealed arc says so whatever its chapters are, and otherwise
  // the text is done over total.
  EXPECT_EQ(chronicleMapSubtitle(sim::ChronicleArc{}, true), "sealed");
  EXPECT_EQ(chronicleMapSubtitle(sim::ChronicleArc{.total = 4, .done = 1}, false), "1 / 4");
  // A gate without chapters tells how it opens.
  const std::vector<ChronicleLine> gate = chronicleTimeline(m, m.quill);
  // The sentence must be there exactly when the gate has no chapters. Comparing the two facts
  // keeps the test valid whether or not the content pack gives the gate chapters of its own.
  const bool told = std::any_of(gate.begin(), gate.end(), [](const ChronicleLine& l) {
    return l.text == "Three roads, one fire. Finish the story of every land to learn where they meet.";
  });
  EXPECT_EQ(told, m.quill.chapters.empty());
  // A road runs from its land's label down into the gate; a third of it is a
  // third of its length.
  const std::vector<engine::Vector2> road = chronicleRoad(0, 600, 150);
  // With three lands across a width of 600, the first column is 200 wide and its centre is 100.
  // The road ends at 300, the middle of the map, and at 106, which is 44 above the bottom of 150.
  EXPECT_FLOAT_EQ(road.front().x, 100);
  EXPECT_FLOAT_EQ(road.front().y, 34);
  EXPECT_FLOAT_EQ(road.back().x, 300);
  EXPECT_FLOAT_EQ(road.back().y, 106);
  // A fraction of zero gives no points at all, not a single starting point, so a land without
  // progress has no lit road to stroke.
  EXPECT_TRUE(polylinePrefix(road, 0).empty());
  // Sums the distances between neighbouring points. Counting from 1 gives each point a predecessor
  // and makes an empty path measure zero. The results are compared with a small tolerance because
  // a cut may fall inside a segment.
  const auto length = [](const std::vector<engine::Vector2>& p) {
    double n = 0;
    for (std::size_t i = 1; i < p.size(); ++i) n += p[i - 1].distanceTo(p[i]);
    return n;
  };
  EXPECT_NEAR(length(polylinePrefix(road, 1.0 / 3)), length(road) / 3, 0.01);
  EXPECT_NEAR(length(polylinePrefix(road, 1)), length(road), 0.01);
}

// Each mark is its own filled picture in the colour asked, kept inside its
// box whatever the box's shape; an empty box draws nothing.
TEST(ChronicleMarks, EachMarkIsAFilledPictureInsideItsBox) {
  using Op = engine::RecordingCanvas::Op;
  // Holds the points of the marks drawn so far, measured from the box's corner. Only the square
  // box adds to it, so a mark is not compared with its own picture in the other box.
  std::vector<std::vector<double>> pictures;
  for (const engine::Rect box : {engine::Rect::fromLTWH(30, 40, 14, 14), engine::Rect::fromLTWH(0, 0, 40, 12)}) {
    for (const ChronicleMark mark : {ChronicleMark::book, ChronicleMark::flame, ChronicleMark::chart}) {
      SCOPED_TRACE(static_cast<int>(mark));
      engine::RecordingCanvas canvas;
      paintChronicleMark(canvas, mark, box, 0xFFC4B49A);
      bool filled = false;
      std::vector<double> picture;
      for (const auto& d : canvas.draws()) {
        EXPECT_NE(d.op, Op::drawText);
        filled |= d.op == Op::drawPolygon && d.paint.color.toArgb32() == 0xFFC4B49Au;
        // A stroked line inks half its width to either side of its points, so that half is added
        // before the bounds are tested. Polygons are tested by their points as they are.
        const double reach = d.op == Op::drawLine ? d.paint.strokeWidth / 2 : 0;
        for (const engine::Vector2& p : d.points) {
          picture.insert(picture.end(), {p.x - box.left, p.y - box.top});
          EXPECT_GE(p.x - reach, box.left - 1e-9);
          EXPECT_LE(p.x + reach, box.right + 1e-9);
          EXPECT_GE(p.y - reach, box.top - 1e-9);
          EXPECT_LE(p.y + reach, box.bottom + 1e-9);
        }
      }
      EXPECT_TRUE(filled);
      // The points are compared as one flat list, so two marks count as alike when they have the
      // same coordinates in the same order.
      if (box.width() == box.height()) {
        EXPECT_EQ(std::find(pictures.begin(), pictures.end(), picture), pictures.end()) << "drawn like another mark";
        pictures.push_back(picture);
      }
    }
  }
  // The box is 0 wide but 14 high, so a single empty side is enough to suppress the drawing.
  engine::RecordingCanvas none;
  paintChronicleMark(none, ChronicleMark::book, engine::Rect::fromLTWH(5, 5, 0, 14), 0xFFC4B49A);
  EXPECT_TRUE(none.draws().empty());
}

// The hero in the city, with the world root that draws the chronicle.
class ChroniclePlay : public ::testing::Test {
 protected:
  // Each test starts with the hero on the city floor, a view of 1280 by 720 and two frames of a
  // sixtieth of a second already run. The taps and box positions in the tests below rest on that
  // view size unless they resize it.
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(sim::kCityFloorId, 100, 104);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    root->onGameResize(engine::Vector2(1280, 720));
    for (int i = 0; i < 2; ++i) root->update(1.0 / 60);
  }
  // True when the root reports the key as handled, so asserting on it also checks that the press
  // was consumed and not passed on.
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  // Gives the world's own record of the local actor, so the tests set flags, quests and items
  // directly, without sending an intent. It dereferences the lookup unchecked and relies on SetUp
  // having entered the hero.
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  // Renders once into a throwaway canvas and returns the texts the view then reports. Tests also
  // call it for its effect alone, before they read hits(), so a change of arc or flags needs
  // another call before the texts and boxes are read again.
  std::vector<std::string> drawn() {
    engine::RecordingCanvas canvas;
    root->chronicleView().render(canvas);
    return root->chronicleView().shownTexts();
  }
  // Matches whole strings, not parts of them, so a text drawn with anything added to it does not
  // count.
  static bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Declared before the root, so it is destroyed after it. The tests keep this handle to reach the
  // world that the root was built on.
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

// Every press goes through the root's key handling and not through the overlay state, so this
// covers the binding as well as the opening and closing.
TEST_F(ChroniclePlay, JOpensTheChronicleAndJOrEscapeClosesIt) {
  EXPECT_TRUE(drawn().empty()) << "closed, it draws nothing";
  ASSERT_TRUE(key(engine::LogicalKey::keyJ));
  ASSERT_TRUE(root->chronicle().isOpen());
  const std::vector<std::string> texts = drawn();
  EXPECT_TRUE(has(texts, "Chronicle"));
  EXPECT_TRUE(has(texts, "The descent so far"));
  EXPECT_TRUE(has(texts, "Quill Watch"));
  EXPECT_TRUE(has(texts, "The Quill Gate"));
  EXPECT_FALSE(has(texts, "Heartborn slain")) << "the hunt has not begun";
  ASSERT_TRUE(key(engine::LogicalKey::keyJ));
  EXPECT_FALSE(root->chronicle().isOpen());
  ASSERT_TRUE(key(engine::LogicalKey::keyJ));
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(root->chronicle().isOpen());
}

// The chronicle is a page of the interface: its title, map, timeline and
// chips are set in the interface face, as the other panels are.
TEST_F(ChroniclePlay, EveryTextOfTheChronicleIsSetInTheInterfaceFace) {
  ASSERT_TRUE(key(engine::LogicalKey::keyJ));
  // The scope has to exist before drawn() runs, because the styles checked below are those
  // gathered while that render lays its text.
  testing::LaidTextStylesScope styles;
  const std::vector<std::string> texts = drawn();
  ASSERT_TRUE(has(texts, "Chronicle") && has(texts, "The Quill Gate"));
  std::vector<std::string> laid;
  for (const auto& [text, style] : styles.laid()) {
    EXPECT_EQ(style.fontFamily, theme::kCanvasInterfaceFamily) << '"' << text << '"';
    laid.push_back(text);
  }
  // The loop above would also pass on an empty list. Finding these two texts among the laid ones
  // shows that the chronicle's words really went through the layout being recorded.
  for (const std::string& text : {std::string("Chronicle"), std::string("The descent so far")}) {
    EXPECT_TRUE(has(laid, text)) << '"' << text << "\" laid out elsewhere";
  }
}

// The giver's land is kemet, which differs from the mainland arc a fresh chronicle starts on, so
// the last check can pass only if the arc was taken from the open board.
TEST_F(ChroniclePlay, JOverAGiversBoardOpensTheChronicleOnThatGiversStory) {
  root->questBoard().open("neferkhet");
  ASSERT_TRUE(root->questBoard().isOpen());
  ASSERT_TRUE(key(engine::LogicalKey::keyJ));
  EXPECT_FALSE(root->questBoard().isOpen()) << "the board makes way";
  ASSERT_TRUE(root->chronicle().isOpen());
  EXPECT_EQ(root->chronicle().arc(), "kemet");
}

TEST_F(ChroniclePlay, ATapOnALandSelectsItsArcAndALoreChipOpensItsPage) {
  const std::vector<sim::ChronicleLore> lore = sim::ChronicleLore::all();
  const auto found = std::find_if(lore.begin(), lore.end(), [](const auto& e) { return e.land == "kemet"; });
  ASSERT_NE(found, lore.end()) << "the pack has Kemet's lore";
  // This is the one lore flag the test sets, which is why the first lore chip found further down
  // can be expected to carry this entry's id.
  hero().storyFlags.insert_or_assign(found->flag(), true);
  root->chronicle().open();
  (void)drawn();
  const auto& hits = root->chronicleView().hits();
  const auto kemet = std::find_if(hits.begin(), hits.end(), [](const ChronicleView::Hit& h) {
    return h.kind == ChronicleView::Hit::Kind::arc && h.id == "kemet";
  });
  ASSERT_NE(kemet, hits.end());
  // The box is copied before the tap, and the hits are asked for again after the next drawn(). An
  // iterator into the list should not be kept across a render, which may rebuild it.
  const engine::Rect box = kemet->box;
  root->chronicleView().tapAt(engine::Vector2((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  EXPECT_EQ(root->chronicle().arc(), "kemet");
  // A second render is needed here: the first one showed the arc selected before the tap.
  const std::vector<std::string> texts = drawn();
  EXPECT_TRUE(has(texts, "Letters from Senmut"));
  EXPECT_TRUE(has(texts, "Lore found"));
  const auto chip = std::find_if(root->chronicleView().hits().begin(), root->chronicleView().hits().end(),
                                 [&](const ChronicleView::Hit& h) { return h.kind == ChronicleView::Hit::Kind::lore; });
  ASSERT_NE(chip, root->chronicleView().hits().end());
  EXPECT_EQ(chip->id, found->id);
  root->chronicleView().tapAt(engine::Vector2(chip->box.left + 4, chip->box.top + 4));
  EXPECT_FALSE(root->chronicle().isOpen()) << "the chronicle makes way for the page";
  NpcDialogueState& dialogue = root->npcs().dialogue();
  ASSERT_TRUE(dialogue.isOpen());
  ASSERT_TRUE(dialogue.lorePage().has_value());
  EXPECT_EQ(dialogue.speaker(), found->title);
  EXPECT_EQ(dialogue.text(), found->text);
  // The page's first answer goes back to the chronicle.
  ASSERT_EQ(dialogue.options().front().label, "Open the Chronicle");
  // Choosing the answer does two things at once, closing the page and opening the chronicle again,
  // so both states are checked.
  ASSERT_TRUE(dialogue.choose(0));
  EXPECT_FALSE(dialogue.isOpen());
  EXPECT_TRUE(root->chronicle().isOpen());
}

TEST_F(ChroniclePlay, AChartReadBeforeIsAChipOfTheHuntThatOpensItOnTheCaptainsChart) {
  const std::vector<sim::ChronicleHeartborn> hunt = sim::ChronicleHeartborn::all();
  // With a hunt of one entry, a view that listed every chart would also show exactly one chip. A
  // second, unread entry makes the count below mean something.
  ASSERT_GE(hunt.size(), 2u) << "the pack has a heartborn hunt";
  const sim::ChronicleHeartborn& read = hunt.front();
  // One slain begins the hunt; only the chart the hero has read is listed.
  hero().storyFlags.insert_or_assign(read.traceFlag(), true);
  hero().storyFlags.insert_or_assign(read.readFlag(), true);
  root->chronicle().open("heartborn");
  const std::vector<std::string> texts = drawn();
  EXPECT_TRUE(has(texts, "Scorched charts"));
  std::vector<ChronicleView::Hit> charts;
  for (const ChronicleView::Hit& h : root->chronicleView().hits()) {
    if (h.kind == ChronicleView::Hit::Kind::chart) charts.push_back(h);
  }
  ASSERT_EQ(charts.size(), 1u) << "the unread charts have no chip";
  EXPECT_EQ(charts.front().chart, read.chartItemId);
  // This state is shared by the whole program and outlives the fixture. It is closed before the
  // tap, so that being open afterwards is the chip's doing, and closed again at the end for the
  // tests that follow.
  ShipVoyageOverlayState& voyage = shipVoyageOverlayState();
  voyage.close();
  root->chronicleView().tapAt(engine::Vector2(charts.front().box.left + 4, charts.front().box.top + 4));
  EXPECT_FALSE(root->chronicle().isOpen()) << "the chronicle makes way for the chart";
  ASSERT_TRUE(voyage.isOpen());
  ASSERT_TRUE(voyage.reading().has_value());
  EXPECT_EQ(voyage.reading()->entry.classId, read.classId);
  EXPECT_TRUE(voyage.reading()->legible) << "a chart read before reads again";
  // The overlay has been opened to read a chart and not to travel, so it holds a reading and no
  // destination.
  EXPECT_FALSE(voyage.sailingTo().has_value());
  voyage.close();
}

TEST_F(ChroniclePlay, AChartInTheBagIsReadByATapAndItsChipThenOpensItFromTheChronicle) {
  const std::vector<sim::ChronicleHeartborn> hunt = sim::ChronicleHeartborn::all();
  ASSERT_FALSE(hunt.empty());
  const sim::ChronicleHeartborn& chart = hunt.front();
  hero().storyFlags.insert_or_assign(chart.traceFlag(), true);
  // An ordinary item goes in ahead of the chart, so the chart's slot is at least 1 and slot 0 is
  // certain to hold something else for the check near the end.
  hero().inventory.push_back(sim::HeadlessInventoryEntry{.itemClassId = 4});
  hero().inventory.push_back(sim::HeadlessInventoryEntry{.itemClassId = chart.chartItemId});
  // Taken after both items are in, as the index of the last entry. If the bag began empty it now
  // holds 2 entries and the slot is 1.
  const std::int64_t slot = static_cast<std::int64_t>(hero().inventory.size()) - 1;
  std::vector<sim::SimIntent> sent;
  // The bag screen reaches the game only through these hooks. Its submit hook keeps a copy of the
  // intent for the checks and also passes it to the root's bridge. Without that second step the
  // world would not answer and no chart would open.
  InventoryScreenState bag({.hero = [this] { return solo->hero(); },
                            .submit =
                                [&](const sim::SimIntent& intent) {
                                  sent.push_back(intent);
                                  (void)root->bridge().submitAndApply(intent);
                                  return true;
                                },
                            .actorId = [] { return std::string(kLocalActorId); }});
  bag.open();
  // The card offers to read it, not to use or wear it.
  bag.showDetailsOf(InventorySource::inventory, slot);
  std::vector<std::string> labels;
  for (const ItemDetailsAction& a : bag.detailsActions()) labels.push_back(a.label);
  EXPECT_EQ(labels.front(), "Read");
  EXPECT_FALSE(has(labels, "Use"));
  bag.clearSelection();
  ShipVoyageOverlayState& voyage = shipVoyageOverlayState();
  voyage.close();
  bag.tapBag(slot);
  ASSERT_EQ(sent.size(), 1u);
  const auto* read = sent.front().as<sim::ReadChartIntent>();
  // The typed view of an intent is null when it holds another kind, so this check must come before
  // the fields are read.
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->itemClassId, chart.chartItemId);
  EXPECT_EQ(read->actorId, kLocalActorId);
  ASSERT_TRUE(voyage.isOpen()) << "the world's answer opens the chart";
  ASSERT_TRUE(voyage.reading().has_value());
  EXPECT_EQ(voyage.reading()->entry.classId, chart.classId);
  EXPECT_TRUE(voyage.reading()->legible);
  // The tap leads the world to set this flag on the hero, and the chronicle opened below lists the
  // chart without the test setting the flag itself.
  EXPECT_TRUE(hero().storyFlag(chart.readFlag()));
  EXPECT_EQ(hero().inventory.at(static_cast<std::size_t>(slot)).itemClassId, chart.chartItemId) << "read, not used up";
  voyage.close();
  // Something else in the bag is no chart to read.
  EXPECT_FALSE(bag.readBagChart(0));
  // Still one intent: the refused call on slot 0 returned false and sent nothing to the world.
  EXPECT_EQ(sent.size(), 1u);
  // The chronicle now lists it, and its chip opens it again.
  root->chronicle().open("heartborn");
  (void)drawn();
  const auto chip = std::find_if(root->chronicleView().hits().begin(), root->chronicleView().hits().end(),
                                 [](const ChronicleView::Hit& h) { return h.kind == ChronicleView::Hit::Kind::chart; });
  ASSERT_NE(chip, root->chronicleView().hits().end());
  root->chronicleView().tapAt(engine::Vector2(chip->box.left + 4, chip->box.top + 4));
  ASSERT_TRUE(voyage.isOpen());
  EXPECT_EQ(voyage.reading()->entry.chartItemId, chart.chartItemId);
  voyage.close();
}

TEST_F(ChroniclePlay, TheBackdropClosesAndTheChapterOfATakenQuestIsUnderWay) {
  const std::vector<const sim::QuestBalanceEntry*> chain = sim::Chronicle::chain("mainland");
  ASSERT_FALSE(chain.empty()) << "the pack tells a mainland story";
  // Here the first flag alone is set, and the chapter is shown as in progress. The test of the
  // italics sets the last flag alone and gets a finished chapter.
  hero().questLog.insert_or_assign(chain.front()->id, sim::QuestProgressEntry{true, 0, false, false});
  root->chronicle().open("mainland");
  const std::vector<std::string> texts = drawn();
  EXPECT_TRUE(has(texts, chain.front()->title));
  EXPECT_TRUE(has(texts, "In progress"));
  // The panel takes 760 by 580 of the 1280 by 720 view, so a point two units from the corner falls
  // on the backdrop around it.
  root->chronicleView().tapAt(engine::Vector2(2, 2));
  EXPECT_FALSE(root->chronicle().isOpen());
}

// A chapter told in words carries a book, a chip of lore a book, a forge's
// hint a flame: pictures drawn in shapes beside the words, not signs of a
// font, which the faces the game ships may not hold.
TEST_F(ChroniclePlay, TheBooksAndFlamesOfTheTimelineAreDrawnNotSpelt) {
  const std::vector<sim::ChronicleLore> lore = sim::ChronicleLore::all();
  // Forge hints are left out here so that this entry and the next are two different ones. With
  // both flags set, the count of chips at the end must then be 2.
  const auto landLore = std::find_if(lore.begin(), lore.end(), [](const auto& e) { return e.land == "kemet" && !e.forgeHint; });
  const auto hint = std::find_if(lore.begin(), lore.end(), [](const auto& e) { return e.forgeHint; });
  ASSERT_NE(landLore, lore.end()) << "the pack has Kemet's lore";
  ASSERT_NE(hint, lore.end()) << "the pack hints at a forge rite";
  hero().storyFlags.insert_or_assign(landLore->flag(), true);
  hero().storyFlags.insert_or_assign(hint->flag(), true);
  const std::vector<const sim::QuestBalanceEntry*> chain = sim::Chronicle::chain("kemet");
  ASSERT_FALSE(chain.empty());
  ASSERT_NE(chain.front()->objective, sim::QuestObjective::kill) << "Kemet's first chapter is told in words";
  root->chronicle().open("kemet");
  engine::RecordingCanvas canvas;
  root->chronicleView().render(canvas);
  const auto draws = canvas.draws();
  using Op = engine::RecordingCanvas::Op;
  // True when one filled polygon of three or more points lies wholly inside the bounds. Texts,
  // lines and outlines do not count, and neither does a larger shape that merely crosses the area,
  // such as a background reaching past it.
  const auto filledWithin = [&](double left, double top, double right, double bottom) {
    return std::any_of(draws.begin(), draws.end(), [&](const auto& d) {
      if (d.op != Op::drawPolygon || d.paint.style != engine::PaintingStyle::fill || d.points.size() < 3) return false;
      return std::all_of(d.points.begin(), d.points.end(), [&](const engine::Vector2& p) {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
      });
    });
  };
  // Every text drawn is one the interface's own faces can set.
  for (const auto& d : draws) {
    if (d.op != Op::drawText) continue;
    // The helper returns the signs that none of the interface faces can set, so an empty result
    // means the whole text is covered. The failure message names the text.
    EXPECT_EQ(testing::signsNoInterfaceFaceHolds(QString::fromStdString(d.text)), QString()) << d.text;
  }
  // The chapter's book: filled shapes at the right end of its row.
  const auto title = std::find_if(draws.begin(), draws.end(),
                                  [&](const auto& d) { return d.op == Op::drawText && d.text == chain.front()->title; });
  ASSERT_NE(title, draws.end());
  // The row's status, the text after the title's (drawn with its shadows).
  const auto status = std::find_if(title + 1, draws.end(),
                                   [&](const auto& d) { return d.op == Op::drawText && d.text != title->text; });
  ASSERT_NE(status, draws.end());
  // The area is tied to the words drawn and not to fixed positions. It starts where the status
  // ends and spans 24 units in height, from 4 above the title's top to 20 below it, so a shape
  // further down the timeline does not satisfy it.
  EXPECT_TRUE(filledWithin(status->rect.right, title->rect.top - 4, status->rect.right + 400, title->rect.top + 20))
      << "the chapter told in words shows its book";
  // Each chip's picture lies in the chip, before its words.
  int chips = 0;
  for (const ChronicleView::Hit& h : root->chronicleView().hits()) {
    if (h.kind != ChronicleView::Hit::Kind::lore) continue;
    ++chips;
    EXPECT_TRUE(filledWithin(h.box.left, h.box.top, h.box.left + 24, h.box.bottom)) << h.id;
  }
  EXPECT_EQ(chips, 2) << "Kemet's lore and the forge's hint";
}

// Each label of the descent map stands centred in its box, its title over
// its count, and a name too long for the box is set smaller, not cut.
TEST_F(ChroniclePlay, TheMapsLabelsAreCentredInTheirBoxesAndFitThem) {
  // A trace of one slain heartborn begins the hunt. Without it the fifth label looked for below
  // would have no box on the map.
  hero().storyFlags.insert_or_assign(sim::ChronicleHeartborn::all().front().traceFlag(), true);
  using Op = engine::RecordingCanvas::Op;
  // The second width is below the panel's cap of 760, so the same names have to fit into less
  // room.
  for (const double width : {1280.0, 640.0}) {
    root->onGameResize(engine::Vector2(width, 720));
    root->chronicle().open("mainland");
    engine::RecordingCanvas canvas;
    root->chronicleView().render(canvas);
    const auto draws = canvas.draws();
    // Pairs the id a hit carries with the words drawn for it, since the two can differ: the
    // mainland arc is labelled Quill Watch.
    struct Label {
      const char* arc;
      const char* title;
    };
    for (const Label& l : {Label{"mainland", "Quill Watch"}, Label{"kemet", "Kemet"}, Label{"niflheim", "Niflheim"},
                           Label{"quill", "The Quill Gate"}, Label{"heartborn", "Heartborn slain"}}) {
      const auto hit = std::find_if(root->chronicleView().hits().begin(), root->chronicleView().hits().end(),
                                    [&](const ChronicleView::Hit& h) {
                                      return h.kind == ChronicleView::Hit::Kind::arc && h.id == l.arc;
                                    });
      ASSERT_NE(hit, root->chronicleView().hits().end()) << l.arc;
      // The last draw of the words is the letters themselves, over their shadows.
      const auto text = std::find_if(draws.rbegin(), draws.rend(), [&](const auto& d) {
        // The same words may also be drawn elsewhere on the page, so the title must start within
        // the top 12 units of the label's box. Comparing the whole string also rules out a name
        // that was shortened to fit.
        return d.op == Op::drawText && d.text == l.title && d.rect.top < hit->box.top + 12 && d.rect.top >= hit->box.top;
      });
      ASSERT_NE(text, draws.rend()) << l.title << " at " << width;
      EXPECT_NEAR((text->rect.left + text->rect.right) / 2, (hit->box.left + hit->box.right) / 2, 2.0)
          << l.title << " at " << width;
      // One unit of slack is allowed at either side. Together with the match on the full name,
      // this shows that a long name was made smaller and did not spill over.
      EXPECT_GE(text->rect.left, hit->box.left - 1) << l.title << " at " << width;
      EXPECT_LE(text->rect.right, hit->box.right + 1) << l.title << " at " << width;
    }
  }
}

// A chapter's own text is set in italics once told and while not yet
// reached; the chapter waiting at the board reads upright.
TEST_F(ChroniclePlay, ToldAndUnreachedChaptersReadInItalics) {
  const std::vector<const sim::QuestBalanceEntry*> chain = sim::Chronicle::chain("mainland");
  // Three chapters are needed to see three states at once: with the first one finished, the second
  // waits at the board and a later one is still locked.
  ASSERT_GE(chain.size(), 3u);
  hero().questLog.insert_or_assign(chain.front()->id, sim::QuestProgressEntry{false, 0, false, true});
  root->chronicle().open("mainland");
  testing::LaidTextStylesScope styles;
  ASSERT_FALSE(drawn().empty());
  // Kept in a local because chronicleShownArc returns a reference into it, which the timeline call
  // in the loop then reads.
  const sim::ChronicleModel model = root->chronicleView().model();
  std::set<sim::ChronicleStatus> seen;
  for (const ChronicleLine& line : chronicleTimeline(model, chronicleShownArc(model, "mainland"))) {
    // Headings, hints and chapters without text of their own have no detail to look up, so they
    // are passed over.
    if (line.kind != ChronicleLine::Kind::chapter || line.detail.empty()) continue;
    const bool italic = line.chapterStatus == sim::ChronicleStatus::done ||
                        line.chapterStatus == sim::ChronicleStatus::locked;
    const auto laid = std::find_if(styles.laid().begin(), styles.laid().end(),
                                   [&](const auto& l) { return l.text == line.detail; });
    ASSERT_NE(laid, styles.laid().end()) << line.detail;
    EXPECT_EQ(laid->style.italic, italic) << line.text << ": " << line.detail;
    seen.insert(line.chapterStatus);
  }
  // These three checks guard the loop, which would pass without testing anything if it skipped
  // every line. They show that both the italic and the upright case were met.
  EXPECT_TRUE(seen.contains(sim::ChronicleStatus::done));
  EXPECT_TRUE(seen.contains(sim::ChronicleStatus::locked));
  EXPECT_TRUE(seen.contains(sim::ChronicleStatus::available));
}

TEST_F(ChroniclePlay, ASignOfLoreOpensItsPageOnceTheStoryLetsItBeRead) {
  const std::optional<sim::ChronicleLore> sealed = sim::ChronicleLore::byId("sealed_abbey_note");
  ASSERT_TRUE(sealed.has_value()) << "the pack's abbess's note asks for the lamp oath first";
  // Feeds the same event to the bridge on both calls, as if the hero had just read the sign, so no
  // sign has to stand on the map. What differs between the two calls is the hero's flag.
  const auto read = [&] {
    root->bridge().applyEvents({sim::SimEvent(sim::SignReadEvent{kLocalActorId, "", 1, 1, sealed->id})});
  };
  read();
  NpcDialogueState& dialogue = root->npcs().dialogue();
  EXPECT_FALSE(dialogue.isOpen()) << "the page stays shut";
  // The refusal is not silent: the hint goes to the popup while the dialogue stays closed.
  ASSERT_TRUE(root->hudState().popup.text().has_value());
  EXPECT_EQ(*root->hudState().popup.text(), "The seal will not break. Perhaps the town's oath would tell you how.");
  hero().storyFlags.insert_or_assign("lore.lamp_oath", true);
  read();
  ASSERT_TRUE(dialogue.isOpen());
  ASSERT_TRUE(dialogue.lorePage().has_value());
  EXPECT_EQ(dialogue.lorePage()->id, sealed->id);
  EXPECT_EQ(dialogue.options().back().label, "Close");
}

// The message handler below is passed as a plain function pointer, so its lambda cannot capture a
// local list. A static one inside a function gives both the handler and the test access to the
// same lines.
std::vector<std::string>& diagnosticLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Every sign read is traced when diagnostics are on, also one read by
// another player, before the local player's test.
TEST_F(ChroniclePlay, EverySignReadIsTracedBeforeTheActorTest) {
  // The list lives as long as the program, so lines left from an earlier run of the test are
  // dropped first.
  diagnosticLines().clear();
  ::setenv(kDiagnosticsVariable, "1", 1);
  // While this handler is installed, messages other than the sign traces are swallowed. The
  // previous handler is kept so that it can be put back as soon as both events have been applied.
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (m.startsWith(QStringLiteral("[QUILL-DIAG] SignReadEvent"))) diagnosticLines().push_back(m.toStdString());
  });
  root->bridge().applyEvents({sim::SimEvent(sim::SignReadEvent{"p7", "Beware", 1, 1, std::nullopt})});
  root->bridge().applyEvents(
      {sim::SimEvent(sim::SignReadEvent{kLocalActorId, "Caf\xC3\xA9\nopen", 1, 1, std::nullopt})});
  qInstallMessageHandler(before);
  ::unsetenv(kDiagnosticsVariable);
  const std::string local = root->bridge().actorIdForLocal();
  // The length counts characters and not bytes: the accented letter takes two bytes in UTF-8 but
  // counts once, so 4 letters, a line break and 4 more letters give 9 where the bytes would give
  // 10.
  EXPECT_EQ(diagnosticLines(),
            (std::vector<std::string>{
                "[QUILL-DIAG] SignReadEvent actor=p7 local=" + local + "/local isLocal=false msgLen=6",
                "[QUILL-DIAG] SignReadEvent actor=local local=" + local + "/local isLocal=true msgLen=9"}));
  ASSERT_TRUE(root->hudState().popup.text().has_value());
  EXPECT_EQ(*root->hudState().popup.text(), "Caf\xC3\xA9\nopen");
}

}  // namespace
}  // namespace quill::client

namespace {
// The content pack read once before any test: the quests, dialogues and lore
// every test of this program reads.
class ContentPack : public ::testing::Environment {
 public:
  // Tests without the fixture, such as those that build a model straight away, depend on this load
  // having happened before them.
  void SetUp() override {
    quill::engine::installQtEngineServices(quill::client::testsupport::dataFolder());
    _world = std::make_unique<quill::client::SoloWorld>(quill::client::testsupport::dataFolder());
  }
  // Runs inside RUN_ALL_TESTS, so the world is released while the application object in main still
  // exists.
  void TearDown() override { _world.reset(); }

 private:
  std::unique_ptr<quill::client::SoloWorld> _world;
};
}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform when the application object is constructed, so the variable must be set
  // before that. It lets the tests run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ContentPack);
  // Loads the content pack before the first test and releases it after the last. The test
  // framework owns the environment registered above and deletes it, so nothing here does.
  return RUN_ALL_TESTS();
}
