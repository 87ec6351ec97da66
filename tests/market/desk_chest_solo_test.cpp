// The exchange desk's window and a boss chest in the solo game, offscreen:
// E at the rune desk opens its window, taps choose what is given and taken
// and how many, and the world makes the exchange; a boss chest left for the
// hero is drawn on its tile, and stepping onto it takes the loot, said over
// the world. Each is photographed. The desk's tiles, pictures only, name
// their items to the pointer resting on them.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/items/boss_chest_state.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "sim/economy/npc_trade.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// A failed ASSERT returns from this helper only, which is why it is void, and the calling test
// runs on. Without QUILL_MARKET_SHOTS the picture is checked for being non-null and then dropped;
// with it, the folder is made if needed and a failed save fails the test.
void keepPicture(const QImage& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_MARKET_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

// Paints the window first, so that the rectangle looked up belongs to what the previous click left
// behind, then sends a press and a release to its centre. The answer is false when no such control
// is laid out; true means only that the events were sent, not that the control acted on them.
bool click(ExchangeOverlay& desk, const std::string& name) {
  (void)desk.grab().toImage();
  const QRectF at = desk.controlRect(name);
  if (at.isEmpty()) return false;
  const QPointF p = at.center();
  QMouseEvent down(QEvent::MouseButtonPress, p, desk.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&desk, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, p, desk.mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&desk, &up);
  return true;
}

// Starts the whole game view anew for each test. The helpers reach through the view into the
// running solo world, so they may be called only once SetUp has passed: they dereference the world
// root and the hero without a check.
class SoloPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->resize(1280, 720);
    view->show();
    view->boot();
    // Waiting for either outcome lets a failed boot end at once with its own text in the next
    // check, instead of running into the timeout.
    ASSERT_TRUE(waitFor([&] { return view->booted() || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    ASSERT_TRUE(waitFor([&] { return view->inventoryOverlay() != nullptr; }));
  }
  GameWorldRoot& root() { return *view->worldRoot(); }
  sim::HeadlessActor& hero() { return *root().solo().world().actorState(kLocalActorId); }
  // An item may lie in several inventory entries, so the counts are summed rather than read from
  // the first match.
  std::int64_t held(std::int64_t classId) {
    std::int64_t n = 0;
    for (const auto& e : hero().inventory) n += e.itemClassId == classId ? e.count : 0;
    return n;
  }
  // Each round moves the game by a thirtieth of a second and then lets Qt deliver its pending
  // events, so frames(3) is a tenth of a second of game time.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      root().update(1.0 / 30);
      QApplication::processEvents();
    }
  }
  std::unique_ptr<GameView> view;
};

TEST(ExchangeDeskTiles, EachTileNamesItsItemToThePointerAndTheRestSayNothing) {
  const sim::ExchangeDesk* desk = sim::NpcExchange::deskFor("rune_trader_quill_watch");
  ASSERT_NE(desk, nullptr);
  ASSERT_FALSE(desk->offers.empty());
  ExchangeOverlayState state;
  QWidget host;
  host.resize(1280, 720);
  host.show();
  // The held callback reports nothing owned, so the names must come up even for items the hero
  // cannot pay with.
  ExchangeOverlay window({.state = &state, .dataFolder = dataFolder(), .held = [](std::int64_t) { return 0; }}, &host);
  window.openDesk("rune_trader_quill_watch");
  ASSERT_TRUE(window.isDeskOpen());
  (void)window.grab();
  std::vector<std::pair<std::string, std::int64_t>> tiles;
  for (const auto& offer : desk->offers) tiles.emplace_back("exchange-give-", offer.giveItemId);
  // Only the first offer's results are listed, since the window is looked at as it opens, with no
  // other offer tapped.
  for (const std::int64_t id : desk->offers.front().getItemIds) tiles.emplace_back("exchange-get-", id);
  ASSERT_GT(tiles.size(), 2U);
  for (const auto& [prefix, id] : tiles) {
    const QRectF tile = window.controlRect(prefix + std::to_string(id));
    ASSERT_FALSE(tile.isEmpty()) << prefix << id;
    EXPECT_EQ(window.tooltipAt(tile.center()).toStdString(), desk->nameOf(id)) << prefix << id;
  }
  // The buttons carry their words on their faces, and the backdrop says nothing.
  EXPECT_TRUE(window.tooltipAt(window.controlRect("exchange-submit").center()).isEmpty());
  EXPECT_TRUE(window.tooltipAt(QPointF(2, 2)).isEmpty());
}

TEST_F(SoloPlay, TheRuneDeskWindowExchangesTheChosenRunesAsManyTimesAsAsked) {
  const sim::NpcCatalogEntry* desk = sim::NpcCatalog::byId("rune_trader_quill_watch");
  ASSERT_NE(desk, nullptr);
  root().placeHero(desk->floorId, desk->spawnTileX(), desk->spawnTileY() + 2);
  frames(3);
  // Any runes the hero starts with are taken out, so that the counts at the end come from the
  // seven given here and the exchange alone.
  std::erase_if(hero().inventory, [](const auto& e) { return e.itemClassId >= 8601 && e.itemClassId <= 8606; });
  hero().inventory.push_back({.itemClassId = 8601, .count = 7});
  (void)root().onKeyEvent(testsupport::press(engine::LogicalKey::keyE), {});
  auto* window = view->findChild<ExchangeOverlay*>(QStringLiteral("exchange-overlay"));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitFor([&] { return window->isDeskOpen(); }));
  EXPECT_FALSE(root().npcs().panelOpen()) << "the window, not the panel's list";
  // What is given is chosen before what is taken, and the amount last. Each step is asserted,
  // because a control that is not laid out would leave the later taps without meaning.
  ASSERT_TRUE(click(*window, "exchange-give-8601"));
  ASSERT_TRUE(click(*window, "exchange-get-8602"));
  ASSERT_TRUE(click(*window, "exchange-more"));
  ASSERT_TRUE(click(*window, "exchange-more"));
  (void)window->grab().toImage();
  EXPECT_FALSE(window->controlRect("exchange-submit").isEmpty());
  // Two exchanges use up six of the seven runes, three for each, so the most that can be asked is
  // 2 and one rune is left over.
  ASSERT_TRUE(click(*window, "exchange-max")) << "seven runes pay for two";
  keepPicture(view->grab().toImage(), "exchange-desk.png");
  ASSERT_TRUE(click(*window, "exchange-submit"));
  // The exchange reaches the inventory through the world's updates, so the wait itself has to run
  // frames.
  ASSERT_TRUE(waitFor([&] {
    frames(1);
    return held(8602) == 2;
  }));
  EXPECT_EQ(held(8601), 1);
  // Typed amounts: three digits at most, a zero keeps the amount.
  QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
  QApplication::sendEvent(window, &zero);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window, &escape);
  EXPECT_FALSE(window->isDeskOpen());
}

TEST_F(SoloPlay, ABossChestIsDrawnOnItsTileAndSteppingOnItTakesTheLoot) {
  const sim::HeadlessActor& h = hero();
  const std::int64_t floor = h.floorId;
  const std::int64_t x = h.tileX();
  const std::int64_t y = h.tileY();
  // A walkable neighbour for the chest.
  std::int64_t cx = x + 1;
  // The hero is left out of the check, so that his own presence cannot make the tile count as
  // taken. If the right-hand tile is refused, the chest goes to the left.
  if (!root().solo().world().canWalkTile(floor, cx, y, {.exceptActorId = h.id})) cx = x - 1;
  sim::BossLootChest chest;
  chest.chestKey = "C1";
  chest.floorId = floor;
  chest.tileX = cx;
  chest.tileY = y;
  chest.creatureId = 1;
  // The expiry is set on the world's own clock, 120 seconds ahead, so the chest outlasts the
  // frames run below.
  chest.expiresAtSeconds = root().solo().world().elapsedSeconds + 120;
  // The share is filed under the hero's id and is a single stack of two: the inventory must gain
  // 2, while the banner speaks of 1 item.
  chest.shares[h.id] = {sim::GroundLootSnapshot{.lootKey = "boss-1", .floorId = floor, .tileX = cx, .tileY = y,
                                                .itemClassId = 8505, .count = 2}};
  root().solo().world().bossChests.insert_or_assign("C1", chest);
  // The chest was put straight into the world's own map; the client's view of it follows only as
  // frames run.
  ASSERT_TRUE(waitFor([&] {
    frames(1);
    return root().bossChests().view("C1") != nullptr;
  }));
  EXPECT_TRUE(root().bossChests().view("C1")->eligible);
  // The view paints when its window asks, not at every update: wait for a
  // picture taken after the chest came.
  EXPECT_TRUE(waitFor([&] {
    frames(1);
    return root().bossChestMarker().drawnLastFrame() == 1;
  })) << "the chest is drawn on its tile";
  keepPicture(view->grab().toImage(), "boss-chest.png");
  // Taken before the step, since the hero may already hold some of this item; the check is on the
  // gain of 2.
  const std::int64_t before = held(8505);
  root().placeHero(floor, cx, y);
  ASSERT_TRUE(waitFor([&] {
    frames(1);
    return held(8505) == before + 2;
  }));
  frames(2);
  const std::string said = root().hudState().banner.text().value_or("");
  EXPECT_EQ(said, "Boss chest: took 1 item.") << "one stack of two";
  const auto& lines = root().hudState().chat.lines();
  // The chat is compared with the banner's text, so both must carry the same sentence, and exactly
  // one line may hold it.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const ChatState::Line& l) { return l.text == said; }), 1)
      << "the sentence is written once in the chat";
  keepPicture(view->grab().toImage(), "boss-chest-opened.png");
}

}  // namespace
}  // namespace quill::client

// The platform must be set before QApplication is built, because the constructor picks the
// platform plugin. The application object has to live through all the tests, as widgets cannot be
// made without one.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
