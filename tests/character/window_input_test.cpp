// Input of solo play in a real window: the game view boots a hero on a
// virtual X display and every step is a key or mouse event sent to the
// engine's widget, as the window system would deliver it: the hotbar and its
// keys, the merchant's counter with Tab, digits and Escape, clicks on a
// panel, and a held arrow key with the key repeat of X.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/panels/dialogue_panel_view.h"
#include "components/game/panels/npc_panel_view.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qt_engine_services.h"
#include "save/character_world_state.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::runUntil;

void runFor(int ms) {
  runUntil([] { return false; }, ms);
}

QString textOf(Qt::Key key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar('0' + (key - Qt::Key_0)));
  if (key == Qt::Key_Tab) return QStringLiteral("\t");
  if (key == Qt::Key_Escape) return QString(QChar(0x1b));
  if (key == Qt::Key_Space) return QStringLiteral(" ");
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar('a' + (key - Qt::Key_A)));
  return {};
}

// Sent to the window's focus widget, as the window system does: a key
// meant for the game reaches it only while it holds the focus.
void sendKey(QWidget* window, Qt::Key key, QEvent::Type type, bool autoRepeat = false) {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
  QKeyEvent event(type, key, Qt::NoModifier, textOf(key), autoRepeat);
  QApplication::sendEvent(target, &event);
}

void tapKey(QWidget* window, Qt::Key key) {
  sendKey(window, key, QEvent::KeyPress);
  sendKey(window, key, QEvent::KeyRelease);
}

void click(QWidget* widget, QPointF local) {
  const QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// A picture of the window for a look, when the run names a folder for it.
void keepShot(QWidget* widget, const char* name) {
  const char* out = std::getenv("QUILL_SCREENSHOT_DIR");
  if (out == nullptr) return;
  widget->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromUtf8(name));
}

template <class T>
T* hudPiece(GameWorldRoot& root) {
  for (const auto& child : root.hud().children().toList()) {
    if (auto* piece = dynamic_cast<T*>(child.get())) return piece;
  }
  return nullptr;
}

// A booted game view in a real window, its widget holding the focus.
class WindowInput : public ::testing::Test {
 protected:
  void boot(std::function<void(sim::HeadlessActor&)> restore) {
    engine::installQtEngineServices(dataFolder());
    view = std::make_unique<GameView>(dataFolder(), [] {});
    auto start = std::make_shared<SoloStart>();
    start->restore = std::move(restore);
    view->setSoloStart(start);
    view->resize(1280, 720);
    view->show();
    view->boot();
    ASSERT_TRUE(runUntil([&] { return view->booted() || view->bootFailed(); }, 20000))
        << view->bootText().toStdString();
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    ASSERT_TRUE(runUntil([&] { return view->heroControls() != nullptr; }, 20000));
    widget = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
    ASSERT_NE(widget, nullptr);
    view->activateWindow();
    widget->setFocus();
    ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 5000));
    runFor(300);
  }

  GameWorldRoot& root() { return *view->worldRoot(); }
  SoloWorld& solo() { return *view->soloWorld(); }
  const sim::HeadlessActor& hero() { return *solo().hero(); }

  std::unique_ptr<GameView> view;
  engine::GameWidget* widget = nullptr;
};

// A new character as the creation screen makes it, standing `dx`, `dy` from
// Ulf's counter with gold to spend.
std::function<void(sim::HeadlessActor&)> newCharacterBesideUlf(std::int64_t gold) {
  return [gold](sim::HeadlessActor& a) {
    a.name = "Ada";
    a.hotbarItemIds = CharacterWorldState::fresh({}).hotbarItemIds;
    const sim::NpcCatalogEntry* ulf = sim::NpcCatalog::byId("ulf");
    a.floorId = ulf->floorId;
    a.x = static_cast<double>(ulf->approachTileX()) * 16;
    a.y = static_cast<double>(ulf->approachTileY()) * 16;
    a.gold = gold;
  };
}

TEST_F(WindowInput, TheHotbarIsDrawnWithTheNewCharactersSpellsAndOneHealsTheHeroNotTheMonster) {
  boot([](sim::HeadlessActor& a) {
    a.name = "Ada";
    a.hotbarItemIds = CharacterWorldState::fresh({}).hotbarItemIds;
    // On the road below the ward, where fights are allowed.
    a.x = 101 * 16;
    a.y = 121 * 16;
  });
  if (HasFatalFailure()) return;
  auto* bar = hudPiece<HotbarView>(root());
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(runUntil([&] { return bar->shownRow()[0].entryId.has_value(); }, 3000));
  // The bar of a new character: its heal on 1 and its light on 2, each named.
  EXPECT_EQ(bar->shownRow()[0].keyLabel, "1");
  EXPECT_EQ(bar->shownRow()[0].name, "Light Healing");
  EXPECT_EQ(bar->shownRow()[1].name, "Weak Light");
  EXPECT_EQ(bar->shownRow()[9].keyLabel, "0");
  EXPECT_FALSE(bar->shownRow()[9].entryId.has_value());

  // The heal's icon is painted in its slot at the foot of the window.
  const engine::Rect viewRect = engine::Rect::fromLTWH(0, 0, widget->width(), widget->height());
  const auto barLayout = HotbarView::layoutIn(viewRect);
  ASSERT_TRUE(barLayout.has_value());
  const auto& slots = barLayout->slots;
  const QImage shot = widget->grab().toImage();
  // The share of a slot's pixels that are plainly green: the heal's picture
  // is a green figure, and an empty slot has none.
  const auto greenShare = [&shot](const engine::Rect& slot) {
    int green = 0;
    int all = 0;
    for (int y = static_cast<int>(slot.top) + 2; y < static_cast<int>(slot.bottom) - 2; ++y) {
      for (int x = static_cast<int>(slot.left) + 2; x < static_cast<int>(slot.right) - 2; ++x) {
        const QColor c = shot.pixelColor(x, y);
        ++all;
        if (c.green() > c.red() + 40 && c.green() > c.blue() + 20) ++green;
      }
    }
    return all > 0 ? static_cast<double>(green) / all : 0.0;
  };
  EXPECT_GT(greenShare(slots[0]), 0.05) << "the heal's slot is not green";
  EXPECT_LT(greenShare(slots[5]), 0.01) << "an empty slot shows an icon";
  const char* out = std::getenv("QUILL_SCREENSHOT_DIR");
  if (out != nullptr) shot.save(QString::fromUtf8(out) + QStringLiteral("/window_hotbar.png"));

  // A monster beside the hero, targeted with Space; the hero hurt.
  ASSERT_TRUE(runUntil([&] { return !solo().world().monstersOnFloor(root().floorId()).empty(); }, 5000));
  std::int64_t id = 0;
  for (const sim::HeadlessMonsterSnapshot* m : solo().world().monstersOnFloor(root().floorId())) {
    if (id == 0 && m->creatureId != 1267 &&
        solo().world().tryMoveMonsterToTile(m->entityId, hero().tileX() + 1, hero().tileY())) {
      id = m->entityId;
    }
  }
  ASSERT_NE(id, 0);
  ASSERT_TRUE(runUntil([&] { return root().population().creatures().find(id) != nullptr; }, 2000));
  runFor(300);
  tapKey(view.get(), Qt::Key_Space);
  ASSERT_NE(root().population().hero().target(), nullptr);
  ASSERT_EQ(root().population().hero().target()->netId(), id);
  sim::HeadlessActor* self = solo().world().actorState(hero().id);
  self->hp = self->maxHp / 3;
  self->mana = self->maxMana;
  const std::int64_t hurt = self->hp;
  const std::int64_t monsterHp = solo().world().monster(id)->maxHp;
  solo().world().monster(id)->hp = monsterHp;

  tapKey(view.get(), Qt::Key_1);
  EXPECT_GT(hero().hp, hurt) << "digit 1 did not heal the hero";
  runFor(150);
  keepShot(widget, "window_hotbar_heal.png");
  const sim::HeadlessMonsterSnapshot* m = solo().world().monster(id);
  ASSERT_NE(m, nullptr);
  EXPECT_LE(m->hp, monsterHp) << "the heal reached the monster";
  // The slot shows its cooldown once cast.
  runFor(100);
  EXPECT_GT(bar->shownRow()[0].cooldownSeconds, 0);
}

TEST_F(WindowInput, AClickOnAPanelNeverWalksTheHeroAndAClickOnAnAnswerPicksIt) {
  boot(newCharacterBesideUlf(0));
  if (HasFatalFailure()) return;
  // E talks to Ulf: his dialogue opens over the world.
  tapKey(view.get(), Qt::Key_E);
  ASSERT_TRUE(runUntil([&] { return root().npcs().panelOpen(); }, 3000));
  auto* talk = hudPiece<DialoguePanelView>(root());
  ASSERT_NE(talk, nullptr);
  const auto firstAnswer = [&]() -> const DialoguePanelView::Target* {
    for (const DialoguePanelView::Target& t : talk->targets()) {
      if (t.kind == DialoguePanelView::Target::Kind::answer) return &t;
    }
    return nullptr;
  };
  ASSERT_TRUE(runUntil([&] { return !talk->drawnBox().isEmpty() && firstAnswer() != nullptr; }, 3000));
  const std::int64_t x = hero().tileX();
  const std::int64_t y = hero().tileY();

  // The panel's title line and its empty corner: nothing happens under them.
  const engine::Rect box = talk->drawnBox();
  click(widget, QPointF(box.left + 6, box.top + 6));
  click(widget, QPointF(box.right - 6, box.bottom - 4));
  runFor(1200);
  EXPECT_EQ(hero().tileX(), x);
  EXPECT_EQ(hero().tileY(), y);
  EXPECT_TRUE(root().npcs().dialogue().isOpen());

  // The first answer ("Show me your wares.") opens the counter, as 1 would.
  const engine::Rect first = firstAnswer()->box;
  click(widget, QPointF(first.left + 20, (first.top + first.bottom) / 2));
  runFor(200);
  EXPECT_TRUE(root().npcs().shop().isOpen());
  EXPECT_EQ(hero().tileX(), x);
  EXPECT_EQ(hero().tileY(), y);
  // The counter is the shop's own screen over the world.
  ASSERT_TRUE(runUntil(
      [&] {
        auto* shop = view->findChild<QWidget*>(QStringLiteral("shop-panel"));
        return shop != nullptr && shop->isVisible();
      },
      3000));
  tapKey(view.get(), Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return !root().npcs().shop().isOpen(); }, 3000));

  // Once the panels are gone a click on the world walks the hero again.
  click(widget, QPointF(widget->width() / 2.0 + 5 * 16 * root().camera().viewfinder().zoom(), widget->height() / 2.0));
  EXPECT_TRUE(runUntil([&] { return hero().tileX() != x || hero().tileY() != y; }, 4000));
}

TEST_F(WindowInput, AtUlfsCounterTabSwitchesToSellAndASaleByKeysGivesGold) {
  boot(newCharacterBesideUlf(500));
  if (HasFatalFailure()) return;
  tapKey(view.get(), Qt::Key_E);
  ASSERT_TRUE(runUntil([&] { return root().npcs().dialogue().isOpen(); }, 3000));
  tapKey(view.get(), Qt::Key_1);
  ASSERT_TRUE(root().npcs().shop().isOpen());
  ASSERT_EQ(root().npcs().shop().mode(), ShopPanelState::Mode::buy);

  // 1 buys the first of the goods.
  const std::int64_t before = hero().gold;
  const std::size_t rows = hero().inventory.size();
  runFor(100);
  keepShot(widget, "window_shop_buy.png");
  tapKey(view.get(), Qt::Key_1);
  ASSERT_TRUE(runUntil([&] { return hero().gold < before; }, 3000)) << "nothing was bought";
  ASSERT_EQ(hero().inventory.size(), rows + 1);
  const std::int64_t afterBuying = hero().gold;

  // Tab turns the counter to the bag, and the game keeps the keyboard.
  tapKey(view.get(), Qt::Key_Tab);
  EXPECT_TRUE(widget->hasFocus()) << "Tab moved the focus off the game";
  ASSERT_EQ(root().npcs().shop().mode(), ShopPanelState::Mode::sell);
  ASSERT_FALSE(root().npcs().panel()->options.empty());
  runFor(100);
  keepShot(widget, "window_shop_sell.png");
  tapKey(view.get(), Qt::Key_1);
  ASSERT_TRUE(runUntil([&] { return hero().gold > afterBuying; }, 3000)) << "the sale gave no gold";
  EXPECT_EQ(hero().inventory.size(), rows);
  runFor(100);
  keepShot(widget, "window_shop_sold.png");

  // Escape closes the counter, and the arrows walk again at once.
  tapKey(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(root().npcs().panelOpen());
  const std::int64_t x = hero().tileX();
  const std::int64_t y = hero().tileY();
  sendKey(view.get(), Qt::Key_Left, QEvent::KeyPress);
  const bool walked = runUntil([&] { return hero().tileX() != x || hero().tileY() != y; }, 3000);
  sendKey(view.get(), Qt::Key_Left, QEvent::KeyRelease);
  EXPECT_TRUE(walked) << "the arrows did not walk after the counter closed";
}

TEST_F(WindowInput, AHeldArrowWalksOnThroughTheKeyRepeatOfX) {
  boot([](sim::HeadlessActor& a) {
    a.name = "Ada";
    a.x = 101 * 16;
    a.y = 121 * 16;
  });
  if (HasFatalFailure()) return;
  // Tab first, as a player reaching for a panel would: the game keeps the keys.
  tapKey(view.get(), Qt::Key_Tab);
  ASSERT_TRUE(widget->hasFocus());
  const std::int64_t startX = hero().tileX();
  sendKey(view.get(), Qt::Key_Right, QEvent::KeyPress);
  // X repeats a held key as release and press pairs marked as repeats.
  QElapsedTimer clock;
  clock.start();
  std::int64_t last = startX;
  qint64 lastStep = 0;
  qint64 longestStill = 0;
  while (clock.elapsed() < 2500) {
    runFor(33);
    sendKey(view.get(), Qt::Key_Right, QEvent::KeyRelease, true);
    sendKey(view.get(), Qt::Key_Right, QEvent::KeyPress, true);
    if (hero().tileX() != last) {
      last = hero().tileX();
      lastStep = clock.elapsed();
    }
    longestStill = std::max(longestStill, clock.elapsed() - lastStep);
  }
  sendKey(view.get(), Qt::Key_Right, QEvent::KeyRelease);
  EXPECT_GE(hero().tileX() - startX, 4) << "the held key walked too little";
  EXPECT_LT(longestStill, 1000) << "the hero stood still while the key was held";
  // Let go, the hero stops.
  runFor(600);
  const std::int64_t stopped = hero().tileX();
  runFor(600);
  EXPECT_EQ(hero().tileX(), stopped);
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
