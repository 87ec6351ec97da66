// The salvage machine's panel: marking by tap, hold and "Mark all", the one
// batch it sends (highest row first, its id counting the requests), the
// wait that ends an unanswered batch, and the goblin's ledger; then the
// panel over a booted solo world, opened by talking to the goblin, where
// gear and jewels are marked by clicks and salvaged. Each screen is photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/forge/salvage_panel_state.h"
#include "components/game/forge/salvage_screen_view.h"
#include "components/game/forge/salvage_texts.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_entry.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/painted_text.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// Exercises the salvage machine at three depths: the panel's state alone, its screen painted
// offscreen, and the whole game booted with a solo world. In the first two the test plays the
// world's part: it marks rows, sends the batch through the ports, reports answers to the board by
// hand and ticks the state until the ledger appears. In the booted game the world itself answers.
// The pixel tests set the sprite folder, grab the screen and read colours at places worked out
// from a tile's or a label's position.
constexpr std::int64_t kPaddedVest = 601;
// The gem is given in stacks and the vest in rows of one, which lets the tests tell marking a
// single unit from marking a whole row.
constexpr std::int64_t kBlessedGem = 8505;

// A null picture fails the test even when no folder is set; saving happens only with
// QUILL_PANELS_SHOTS in the environment. The ASSERT leaves this helper alone, and the calling test
// runs on.
void salvageKeepPicture(const QPixmap& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_PANELS_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

// Each row gets a fresh instance id, so two rows of the same class remain different items.
sim::HeadlessInventoryEntry row(std::int64_t classId, std::int64_t count) {
  sim::HeadlessInventoryEntry e;
  e.itemInstanceId = sim::ItemInstanceIds::generate();
  e.itemClassId = classId;
  e.count = count;
  return e;
}

// The catalog is loaded once for the suite, before a test asks what the goblin takes. The fixture
// itself is made anew for each test, so no batch or answer on the board carries over to the next.
class SalvageRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim::CatalogBootstrap::ensureLoaded(); }
  // The returned state works on the fixture's board, so answers that a test reports there reach
  // this panel's ledger. With `reachable` false the submit port is left empty.
  SalvagePanelState panel(bool reachable = true) {
    SalvagePanelState::Ports ports;
    ports.hero = [this] { return &hero; };
    ports.actorId = [] { return std::string("local"); };
    if (reachable) ports.submit = [this](const sim::SimIntent& i) { sent.push_back(i); };
    return SalvagePanelState(std::move(ports), board);
  }
  sim::HeadlessActor hero{"local", 100, 0, 0};
  SalvageOverlayStateManager board;
  std::vector<sim::SimIntent> sent;
};

TEST_F(SalvageRules, MarksAreOneUnitByTapTheStackByHoldAndTheBatchGoesHighestRowFirst) {
  // The vests lie at rows 1, 2, 4 and 7 and the five gems at row 5, with rows of class 288 between
  // them, so the marked rows are not neighbours and their order shows in the batch.
  hero.inventory = {row(288, 1), row(kPaddedVest, 1), row(kPaddedVest, 1), row(288, 1), row(kPaddedVest, 1),
                    row(kBlessedGem, 5), row(288, 1), row(kPaddedVest, 1)};
  ASSERT_TRUE(Salvage::canSalvage(hero.inventory[1]));
  ASSERT_TRUE(Salvage::canSalvage(hero.inventory[5]));
  SalvagePanelState salvage = panel();
  EXPECT_EQ(salvage.buttonLabel(), "Select items to salvage");
  // The steps run in order on one panel, each starting from the marks the last one left. The hold
  // therefore finds one gem marked already: it raises the mark to 5, neither adding up to 6 nor
  // clearing it, and the tap after it clears all five.
  const struct {
    const char* what;
    std::function<void()> act;
    std::optional<std::int64_t> gems;
    std::int64_t units;
  } steps[] = {
      {"a tap marks one of the stack", [&] { salvage.selectSlot(5, false); }, 1, 1},
      {"a hold marks the whole stack", [&] { salvage.selectSlot(5, true); }, 5, 5},
      {"a tap on a marked row unmarks it", [&] { salvage.selectSlot(5, false); }, std::nullopt, 0},
      {"a row the goblin refuses is not marked", [&] {
         // The tap is tried only if the goblin refuses class 288. Either way no mark is left from
         // the step before, so the expected count is 0.
         if (!Salvage::canSalvage(hero.inventory[0])) salvage.selectSlot(0, false);
       }, std::nullopt, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(salvage.marked(5), s.gems);
    EXPECT_EQ(salvage.selectedUnits(), s.units);
  }
  // Rows 2, 7 and 4 are sent as 7, 4, 2 in one batch of three.
  for (const std::int64_t i : {2, 7, 4}) salvage.selectSlot(i, false);
  EXPECT_EQ(salvage.buttonLabel(), "Salvage 3 items");
  EXPECT_EQ(salvage.subtitle(), "3 selected");
  // The argument is the time in milliseconds at which the batch goes out; with 0, the wait is over
  // exactly at kBatchWaitMs.
  ASSERT_TRUE(salvage.salvageSelected(0));
  ASSERT_EQ(sent.size(), 3u);
  std::vector<std::int64_t> order;
  for (const auto& intent : sent) {
    const auto* s = intent.as<sim::SalvageItemIntent>();
    ASSERT_NE(s, nullptr);
    order.push_back(s->inventoryIndex);
    EXPECT_EQ(s->batchId, salvage.lastBatchId());
    // A tap marks one unit, so the flag stays false even for a vest whose row holds just that one.
    EXPECT_FALSE(s->salvageAll);
  }
  // Going from the highest row down keeps the remaining indexes true while rows disappear. Were
  // row 2 taken out first, the vest at 4 would move to 3 and the one at 7 to 6, and the later
  // requests would name the wrong rows.
  EXPECT_EQ(order, (std::vector<std::int64_t>{7, 4, 2}));
  // The id ends in the number of requests sent, here three.
  EXPECT_TRUE(salvage.lastBatchId()->starts_with("salvage-") && salvage.lastBatchId()->ends_with("-3"));
  EXPECT_TRUE(salvage.busy());
  salvage.selectSlot(1, false);
  EXPECT_FALSE(salvage.marked(1).has_value()) << "nothing is marked while a batch is out";

  // Two answers, then the wait runs out: the ledger counts the one that never came.
  board.reportBatchItem(salvage.lastBatchId(), 1, 40, {10001, 10001}, kPaddedVest, true);
  // The second answer is a refusal with its reason code. The third request gets no answer at all,
  // so the batch cannot close on answers and has to wait for its time to run out.
  board.reportBatchItem(salvage.lastBatchId(), 0, 0, {}, kPaddedVest, false, std::string("bag_full"));
  // One millisecond before the limit the batch is still out; at the limit itself it ends.
  salvage.tick(SalvagePanelState::kBatchWaitMs - 1);
  EXPECT_TRUE(salvage.busy());
  salvage.tick(SalvagePanelState::kBatchWaitMs);
  EXPECT_FALSE(salvage.busy());
  ASSERT_TRUE(salvage.ledger().has_value());
  const SalvageLedger& ledger = *salvage.ledger();
  // The header counts answered items alone: one success and one refusal give "1 of 2", and the
  // silent third request appears in the first warning instead.
  EXPECT_EQ(ledger.header, "1 of 2 items processed");
  // The same material reported twice is folded into one entry with a count of 2.
  EXPECT_EQ(ledger.materials, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10001, 2}}));
  EXPECT_EQ(ledger.gold, 40);
  EXPECT_EQ(ledger.warnings, (std::vector<std::string>{"1 item got no answer from the goblin. Check your bag.",
                                                       "1 item could not be salvaged. Your bag has no room for the potions."}));
  EXPECT_EQ(salvage.selectedUnits(), 0);

  // Mark all takes every row the goblin takes, whole.
  sent.clear();
  salvage.closeLedger();
  salvage.markAll();
  std::int64_t expected = 0;
  // No world has acted on the first batch, so the bag is unchanged: four vests and five gems make
  // 9 units, plus 3 if the goblin takes class 288. Asking canSalvage keeps the test right in both
  // cases.
  for (const auto& e : hero.inventory) expected += Salvage::canSalvage(e) ? e.count : 0;
  EXPECT_EQ(salvage.selectedUnits(), expected);
  EXPECT_EQ(salvage.marked(5), 5);
  ASSERT_TRUE(salvage.salvageSelected(100));
  const auto gems = std::find_if(sent.begin(), sent.end(), [](const sim::SimIntent& i) {
    return i.as<sim::SalvageItemIntent>()->inventoryIndex == 5;
  });
  ASSERT_NE(gems, sent.end());
  // The five gems go as one request for their row, and the flag carries the whole amount.
  EXPECT_TRUE(gems->as<sim::SalvageItemIntent>()->salvageAll) << "a whole marked stack salvages all";
}

TEST(SalvageTexts, RefusalsReadAsSentencesAndUnknownCodesAreLeftOut) {
  const std::pair<const char*, std::optional<std::string>> codes[] = {
      {"not_at_salvager", "You are no longer standing at the goblin."},
      {"item_not_found", "The item was no longer in your bag."},
      {"not_salvageable", "The goblin does not take that item."},
      {"potion_cap", "You cannot carry more potions."},
      {"bag_full", "Your bag has no room for the potions."},
      {"something_else", std::nullopt},
  };
  for (const auto& [code, sentence] : codes) EXPECT_EQ(salvageFailureSentence(code), sentence) << code;
  SalvageBatchSummary summary;
  summary.salvagedUnits = 2;
  summary.failedUnits = 3;
  summary.unanswered = 2;
  // The unknown code adds no sentence, yet its unit still counts: the warning speaks of all 3
  // failed units and gives the one reason that has words.
  summary.failureCounts = {{"potion_cap", 2}, {"weird", 1}};
  const SalvageLedger ledger = salvageLedgerOf(summary);
  // 2 salvaged and 3 failed make 5; the 2 unanswered ones are left out of the header.
  EXPECT_EQ(ledger.header, "2 of 5 items processed");
  EXPECT_EQ(ledger.warnings, (std::vector<std::string>{"2 items got no answer from the goblin. Check your bag.",
                                                       "3 items could not be salvaged. You cannot carry more potions."}));
}

// A wand on the machine's grid glows in its element, as in the bag: a fire
// wand's tile is red where an ice wand's is blue, around the same picture.
TEST_F(SalvageRules, AWandsTileGlowsInItsElement) {
  std::int64_t wand = 0;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (!item.retired && item.kind == sim::ItemKind::weapon && item.manaPerShot >= 1) {
      wand = id;
      break;
    }
  }
  ASSERT_NE(wand, 0);
  ItemSprites::setDataFolder(dataFolder());
  const auto tileGlow = [&](const char* element) {
    hero.inventory.clear();
    hero.inventory.push_back(row(wand, 1));
    // The element is set on the row, so the same wand class serves for both colours.
    hero.inventory.back().attackElement = element;
    // Declared before the view that is handed it, the manager is destroyed after it. Painting
    // needs no more than the hero port; nothing is submitted here.
    TopOverlayStateManager manager;
    SalvagePanelState::Ports ports;
    ports.hero = [this] { return &hero; };
    SalvageScreenView view(std::move(ports), board, manager, nullptr);
    view.resize(1280, 720);
    const QImage shot = view.grab().toImage();
    // Inside the icon's box, off the wand's diagonal stroke.
    const QRectF tile = view.tileRect(0);
    const QColor c = shot.pixelColor((tile.center() + QPointF(9, 9)).toPoint());
    // Red minus blue is high for fire and low for ice. The wand's own picture is the same in both
    // shots, so the gap between the two results comes from the glow.
    return c.red() - c.blue();
  };
  const int fire = tileGlow("fire");
  const int ice = tileGlow("ice");
  // The two must lie more than 20 channel steps apart, so a slight difference in blending does not
  // pass as a glow.
  EXPECT_GT(fire, ice + 20) << "fire " << fire << ", ice " << ice;
}

// An enhanced item on the machine's grid breathes: a later painting of the
// grid is a later moment of its glow.
TEST_F(SalvageRules, AnEnhancedItemBreathesOnTheGrid) {
  ItemSprites::setDataFolder(dataFolder());
  hero.inventory.clear();
  hero.inventory.push_back(row(kPaddedVest, 1));
  // The level is what sets the tile moving.
  hero.inventory.back().enhanceLevel = 6;
  TopOverlayStateManager manager;
  SalvagePanelState::Ports ports;
  ports.hero = [this] { return &hero; };
  SalvageScreenView view(std::move(ports), board, manager, nullptr);
  view.resize(1280, 720);
  const QRect tile = view.tileRect(0).toRect();
  // Only the tile is grabbed, so a change elsewhere on the screen cannot pass for its breathing.
  const QImage before = view.grab(tile).toImage();
  QTest::qWait(500);
  const QImage after = view.grab(tile).toImage();
  EXPECT_NE(before, after);
}

// A stack's count reads over any picture: light figures at the tile's
// bottom right inside a black rim, darker than the tile's own fill.
TEST_F(SalvageRules, AStacksCountIsOutlined) {
  ItemSprites::setDataFolder(dataFolder());
  hero.inventory.clear();
  hero.inventory.push_back(row(kBlessedGem, 12));
  TopOverlayStateManager manager;
  SalvagePanelState::Ports ports;
  ports.hero = [this] { return &hero; };
  SalvageScreenView view(std::move(ports), board, manager, nullptr);
  view.resize(1280, 720);
  const QImage shot = view.grab().toImage();
  salvageKeepPicture(QPixmap::fromImage(shot), "salvage-count.png");
  const QRect tile = view.tileRect(0).toAlignedRect();
  int light = 0;
  int rim = 0;
  // Looks at a corner 20 pixels wide and 14 high. QRect's right() and bottom() are the last pixels
  // inside, and the strict comparison leaves that outermost column and row out.
  for (int y = tile.bottom() - 14; y < tile.bottom(); ++y) {
    for (int x = tile.right() - 20; x < tile.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Figures must be bright in red and green, above 176 and 160 of 255; the rim below must stay
      // under 12 in every channel. The tile's fill should meet neither test, so what is counted is
      // the number and its outline.
      if (c.red() > 0xB0 && c.green() > 0xA0) ++light;
      if (std::max({c.red(), c.green(), c.blue()}) < 0x0C) ++rim;
    }
  }
  EXPECT_GT(light, 3) << "the figures stand at the bottom right";
  EXPECT_GT(rim, 3) << "a black rim lies around them";
}

// A long ledger scrolls between its header and its button: every material
// that came back is listed, and the warnings below them are whole. What came
// back is counted in large gold figures, what went in in quiet parchment.
TEST_F(SalvageRules, ALongLedgerScrollsAndCountsWhatCameBackInGold) {
  ItemSprites::setDataFolder(dataFolder());
  hero.inventory.clear();
  hero.inventory.push_back(row(kPaddedVest, 1));
  hero.inventory.push_back(row(kBlessedGem, 2));
  std::vector<std::int64_t> materials;
  std::vector<QString> names;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    const QString name = QString::fromStdString(sim::ItemDisplay::nameForId(id));
    // Names must be distinct because the ledger's lines are looked up by their text below; two
    // classes with one name could not be told apart.
    if (item.retired || name.isEmpty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    materials.push_back(id);
    names.push_back(name);
    if (materials.size() == 14) break;
  }
  ASSERT_EQ(materials.size(), 14u);
  TopOverlayStateManager manager;
  SalvagePanelState::Ports ports;
  ports.hero = [this] { return &hero; };
  ports.actorId = [] { return std::string("local"); };
  // The port exists so that the batch can be sent, but it does nothing: the answers are reported
  // by hand.
  ports.submit = [](const sim::SimIntent&) {};
  SalvageScreenView view(std::move(ports), board, manager, nullptr);
  view.resize(1280, 720);
  view.state().selectSlot(0, false);
  // The gems are marked as a whole stack, so the batch holds two requests, one for each row.
  view.state().selectSlot(1, true);
  ASSERT_TRUE(view.state().salvageSelected(0));
  // The fourteen classes come back once each, so every material line will carry a count of one.
  // The batch id is read from the board because salvageSelected has just created it.
  board.reportBatchItem(board.batchId(), 1, 40, materials, kPaddedVest, true);
  board.reportBatchItem(board.batchId(), 0, 0, {}, kBlessedGem, false, std::string("bag_full"));
  // Both requests have been answered, so the batch closes on this early tick without sitting out
  // the wait.
  view.state().tick(1);
  ASSERT_TRUE(view.state().ledger().has_value());
  const auto painted = [&] { return quill::testing::paintedTexts(view); };
  // Finds the first run whose whole text matches and returns a copy of it, or nothing when the
  // text was not painted.
  const auto find = [](const std::vector<quill::testing::PaintedText>& texts, const QString& text) {
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == text; });
    return it == texts.end() ? std::optional<quill::testing::PaintedText>() : std::optional(*it);
  };
  // The refused row held two gems, yet the warning says one item: a refusal reported with 0 units
  // counts as a single item.
  const QString warning = QStringLiteral("1 item could not be salvaged. Your bag has no room for the potions.");
  std::vector<quill::testing::PaintedText> texts = painted();
  // Being listed is not the same as being visible: lines scrolled out of view are also among the
  // painted texts, and `inSight` tells them apart.
  for (const QString& name : names) EXPECT_TRUE(find(texts, name).has_value()) << name.toStdString() << " is listed";
  // Scrolled to the end, the last material, the warning and the button are in sight.
  for (int i = 0; i < 40; ++i) {
    QWheelEvent wheel(view.rect().center(), view.mapToGlobal(view.rect().center()), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is handled before sendEvent returns, so it can live on the stack and the next
    // notch starts from the new scroll position.
    QApplication::sendEvent(&view, &wheel);
  }
  texts = painted();
  const auto last = find(texts, names.back());
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->inSight) << "the last material scrolls into sight";
  std::string words;
  for (const auto& t : texts) words += t.text.toStdString() + " | ";
  const auto told = find(texts, warning);
  ASSERT_TRUE(told.has_value()) << words;
  EXPECT_TRUE(told->inSight);
  EXPECT_TRUE(find(texts, QStringLiteral("Collect and continue"))->inSight);
  // The processed vest is counted in parchment; the materials in bigger, bold gold.
  QWheelEvent back(view.rect().center(), view.mapToGlobal(view.rect().center()), QPoint(), QPoint(0, 4800),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // One turn of 4800 up equals the forty notches of 120 down, so the list is back at its top,
  // where the processed items stand.
  QApplication::sendEvent(&view, &back);
  texts = painted();
  std::vector<quill::testing::PaintedText> counts;
  for (const auto& t : texts) {
    // The count may be painted with the multiplication sign or a plain "x". Lines out of sight are
    // skipped, so both styles are compared as the player sees them.
    if ((t.text == QStringLiteral("\u00D71") || t.text == QStringLiteral("x1")) && t.inSight) counts.push_back(t);
  }
  ASSERT_GE(counts.size(), 2u);
  // This relies on the order of painting: what went in is drawn before what came back, so the
  // first count belongs to the vest and the last to a material.
  const auto& processed = counts.front();
  const auto& material = counts.back();
  EXPECT_EQ(processed.colour, panel_paint::kLight);
  EXPECT_FALSE(processed.bold);
  EXPECT_EQ(material.colour, panel_paint::kGold);
  EXPECT_TRUE(material.bold);
  EXPECT_GT(material.pixelSize, processed.pixelSize);
}

// The hold's ring fills while the press lasts and stays full once the stack
// is marked, until the press is lifted.
TEST_F(SalvageRules, TheHoldsRingStaysFullUntilThePressIsLifted) {
  ItemSprites::setDataFolder(dataFolder());
  hero.inventory.clear();
  hero.inventory.push_back(row(kBlessedGem, 5));
  TopOverlayStateManager manager;
  SalvagePanelState::Ports ports;
  ports.hero = [this] { return &hero; };
  SalvageScreenView view(std::move(ports), board, manager, nullptr);
  view.resize(1280, 720);
  view.show();
  const QRectF tile = view.tileRect(0);
  // The ring's left side, beside the gem's picture.
  const QPoint ring = (tile.center() + QPointF(-14, 0)).toPoint();
  // Grabs the screen anew at each call and allows 40 steps a channel, so a gold pixel blended with
  // what lies under it still counts.
  const auto gold = [&] {
    const QColor c = view.grab().toImage().pixelColor(ring);
    const QColor g = panel_paint::kGold;
    return std::abs(c.red() - g.red()) < 40 && std::abs(c.green() - g.green()) < 40 &&
           std::abs(c.blue() - g.blue()) < 40;
  };
  EXPECT_FALSE(gold()) << "no ring before the press";
  QTest::mousePress(&view, Qt::LeftButton, {}, tile.center().toPoint());
  // The wait runs the event loop, which lets the time of the hold pass inside the view; the extra
  // 250 ms leave room for a slow machine.
  QTest::qWait(SalvagePanelState::kHoldMs + 250);
  EXPECT_EQ(view.state().marked(0), 5) << "the hold marked the stack";
  EXPECT_TRUE(gold()) << "the ring is full after the hold";
  QTest::mouseRelease(&view, Qt::LeftButton, {}, tile.center().toPoint());
  EXPECT_FALSE(gold()) << "the ring goes with the press";
  // A tap on a marked row clears it, so a release taken for a tap would leave no mark here instead
  // of 5.
  EXPECT_EQ(view.state().marked(0), 5) << "lifting after the hold does not toggle";
}

// "Mark all" carries its two checks and the salvage button its sparkle,
// drawn just before each label.
TEST_F(SalvageRules, TheFooterButtonsWearTheirMarks) {
  ItemSprites::setDataFolder(dataFolder());
  hero.inventory.clear();
  hero.inventory.push_back(row(kPaddedVest, 1));
  TopOverlayStateManager manager;
  SalvagePanelState::Ports ports;
  ports.hero = [this] { return &hero; };
  SalvageScreenView view(std::move(ports), board, manager, nullptr);
  view.resize(1280, 720);
  // One marked vest gives the button the singular label that is searched for below.
  view.state().selectSlot(0, false);
  const QImage shot = view.grab().toImage();
  const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(view);
  for (const QString& label : {QStringLiteral("Mark all"), QStringLiteral("Salvage 1 item")}) {
    const auto t = std::find_if(texts.begin(), texts.end(), [&](const auto& x) { return x.text == label; });
    ASSERT_NE(t, texts.end()) << label.toStdString();
    // The strip just before the label, level with it, away from the button's fill.
    const QColor fill = shot.pixelColor(QPoint(static_cast<int>(t->at.x()) - 40, static_cast<int>(t->at.y()) - 4));
    int marked = 0;
    // The strip is 20 by 16 pixels and ends 4 pixels before the label, so the letters stay out of
    // it. The colour it is compared with was taken 40 pixels before the label, clear of the strip.
    for (int x = static_cast<int>(t->at.x()) - 24; x < static_cast<int>(t->at.x()) - 4; ++x) {
      for (int y = static_cast<int>(t->at.y()) - 14; y < static_cast<int>(t->at.y()) + 2; ++y) {
        const QColor c = shot.pixelColor(x, y);
        // The three channels' differences are added up, and only a sum above 60 counts, so a
        // gentle shading of the button is not taken for a mark.
        if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 60)
          ++marked;
      }
    }
    EXPECT_GE(marked, 6) << label.toStdString() << " has its mark";
  }
}

// Each test boots a game of its own with its window shown, and finds the world, the hero and the
// open panel through that view.
class SalvagePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->resize(1280, 720);
    view->show();
    view->boot();
    // Waits for either outcome, so a failed boot stops at once with its text instead of running
    // into the time limit.
    ASSERT_TRUE(waitFor([&] { return view->booted() || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    ASSERT_TRUE(waitFor([&] { return view->findChild<engine::GameWidget*>(QStringLiteral("game-widget")) != nullptr; }));
    world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  }
  // Looks the hero up in the running world at each call and returns a reference to him, so a test
  // can change his bag directly and read what the world did to it.
  sim::HeadlessActor& hero() { return *view->worldRoot()->solo().world().actorState(kLocalActorId); }
  // Null when no panel is shown and also when another kind of panel is, so the tests use null to
  // mean that the machine is closed.
  SalvageScreenView* salvage() { return dynamic_cast<SalvageScreenView*>(view->topOverlay()->shownPanelWidget()); }
  // An empty rectangle means that the control is not on screen. The ASSERT ends this helper only,
  // so the test goes on to its next check.
  void click(QWidget* w, const QRectF& r, Qt::MouseButton b = Qt::LeftButton) {
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(w, b, {}, r.center().toPoint());
  }
  std::unique_ptr<GameView> view;
  // Found among the view's children, so it is valid only as long as `view` lives.
  engine::GameWidget* world = nullptr;
};

TEST_F(SalvagePlay, TheGoblinsMachineSalvagesMarkedGearAndShowsItsLedger) {
  const sim::HeadlessNpcSnapshot* goblin = view->worldRoot()->solo().world().npcs.get("salvage_goblin");
  ASSERT_NE(goblin, nullptr);
  // The hero is put one tile beyond the goblin on the same floor, near enough to talk to him.
  view->worldRoot()->placeHero(goblin->floorId, goblin->tileX, goblin->tileY + 1);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == goblin->floorId; }));
  QTest::qWait(300);
  hero().inventory.push_back(row(kPaddedVest, 1));
  hero().inventory.push_back(row(kBlessedGem, 2));
  // The two new rows are the last in the bag: with ten rows before, the size is 12, the vest is at
  // 10 and the gems at 11. Whatever the hero starts with does not matter.
  const std::int64_t vest = static_cast<std::int64_t>(hero().inventory.size()) - 2;
  const std::int64_t gems = vest + 1;
  world->setFocus();
  QTest::keyClick(world, Qt::Key_E);
  NpcInteraction& npcs = view->worldRoot()->npcs();
  ASSERT_TRUE(waitFor([&] { return npcs.dialogue().isOpen(); }, 5000)) << "E talks to the goblin";
  // The first choice of the dialogue is the one that opens the machine.
  QTest::keyClick(world, Qt::Key_1);
  ASSERT_TRUE(waitFor([&] { return salvage() != nullptr && salvage()->isVisible(); }, 5000))
      << "\"Salvage my gear.\" opens the machine";
  SalvageScreenView* panel = salvage();
  const std::optional<std::string>& popup = view->worldRoot()->hudState().popup.text();
  EXPECT_TRUE(!popup || popup->find("Salvage") == std::string::npos)
      << "the machine opens with no stand-in naming it: " << popup.value_or("");
  click(panel, panel->tileRect(vest));
  // A right click marks the whole stack at once, as a hold does; a left click would mark one gem.
  click(panel, panel->tileRect(gems), Qt::RightButton);
  EXPECT_EQ(panel->state().marked(vest), 1);
  EXPECT_EQ(panel->state().marked(gems), 2);
  QTest::qWait(100);
  salvageKeepPicture(view->grab(), "salvage-marked.png");
  const std::int64_t goldBefore = hero().gold;
  click(panel, panel->salvageRect());
  ASSERT_TRUE(waitFor([&] { return panel->state().ledger().has_value(); }, 10000)) << "the batch is answered";
  // Units are counted, not rows: one vest and two gems make 3, although two rows were marked.
  EXPECT_EQ(panel->state().ledger()->header, "3 of 3 items processed");
  // The yield is not fixed here, so the test asks only that no gold was lost.
  EXPECT_GE(hero().gold, goldBefore);
  EXPECT_TRUE(std::none_of(hero().inventory.begin(), hero().inventory.end(),
                           [](const auto& e) { return e.itemClassId == kBlessedGem; }));
  QTest::qWait(100);
  salvageKeepPicture(view->grab(), "salvage-ledger.png");
  // The gold row names what it counts and gives the amount with its plus.
  std::vector<QString> painted;
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(*panel)) painted.push_back(t.text);
  const auto shows = [&](const QString& text) {
    return std::find(painted.begin(), painted.end(), text) != painted.end();
  };
  EXPECT_TRUE(shows(QStringLiteral("Gold earned")));
  // The expected amount is taken from the ledger itself and written by the exact currency
  // formatter, so the test holds for whatever sum the world paid.
  EXPECT_TRUE(shows(QStringLiteral("+") + QString::fromStdString(formatExactCurrency(panel->state().ledger()->gold))));
  // Collecting puts the ledger away but leaves the machine open; closing it is a second click.
  click(panel, panel->collectRect());
  EXPECT_FALSE(panel->state().ledger().has_value());
  click(panel, panel->closeRect());
  ASSERT_TRUE(waitFor([&] { return salvage() == nullptr; }));
}

// A quest master whose service is salvage runs the same machine: once the
// world grants the service the machine opens for him, and a refusal opens
// nothing.
TEST_F(SalvagePlay, AQuestMasterWhoseSalvageIsGrantedOpensTheMachineForHim) {
  sim::QuestMasterUtilityEvent answer{.actorId = kLocalActorId, .npcId = "grizzle_ashtooth", .kind = "salvage"};
  // A reason makes the answer a refusal, while an empty one grants the service. The rest of the
  // event stays the same between the two tries, so the reason alone decides.
  answer.reason = "rank_required";
  // The answer is applied straight to the bridge, so the hero need not walk to the master or ask
  // him.
  view->worldRoot()->bridge().applyEvents({answer});
  // There is no event to wait for when nothing should happen, so the test gives the game a fixed
  // time in which a panel could have opened.
  QTest::qWait(300);
  EXPECT_EQ(salvage(), nullptr) << "a refused service opens nothing";
  // The overlay's state is checked beside the widget, so a machine that was opened but not yet
  // shown would be noticed too.
  EXPECT_FALSE(salvageOverlayStateManager().isOpen());
  answer.reason.clear();
  view->worldRoot()->bridge().applyEvents({answer});
  ASSERT_TRUE(waitFor([&] { return salvage() != nullptr && salvage()->isVisible(); }, 5000))
      << "the granted service opens the machine";
  EXPECT_EQ(salvageOverlayStateManager().npcId(), "grizzle_ashtooth") << "the machine serves the master";
  QTest::qWait(100);
  salvageKeepPicture(view->grab(), "salvage-quest-master.png");
  click(salvage(), salvage()->closeRect());
  // The panel does not have to vanish within the click, so the test waits until the overlay no
  // longer shows it.
  ASSERT_TRUE(waitFor([&] { return salvage() == nullptr; }));
}

}  // namespace
}  // namespace quill::client
