// The merchant's counter over a booted solo world, played as a player would:
// E beside Ulf, "Show me your wares.", a click on a card buys one, a right
// click asks how many and the plus button held counts up, the Sell tab shows
// the bag with Ulf's prices and a click sells; K opens the player's own
// shop in Quill Coins. Every screen is photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>

#include "components/game/bridge/solo_world.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/shop_screen_view.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/item_catalog.h"
#include "sim/economy/shop_authority.h"
#include "sim/map/floor_ids.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_entry.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/painted_text.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

void keepPicture(const QPixmap& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_PANELS_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

// How many pixels inside the box are drawn in the panel's gold, as a label
// in that colour leaves its solid core.
int goldPixelsIn(const QImage& image, const QRectF& box) {
  const QColor gold = panel_paint::kGold;
  int n = 0;
  const QRect r = box.toRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - gold.red()) < 20 && std::abs(c.green() - gold.green()) < 20 &&
          std::abs(c.blue() - gold.blue()) < 20) {
        ++n;
      }
    }
  }
  return n;
}

void click(QWidget* w, const QRectF& r, Qt::MouseButton button = Qt::LeftButton) {
  ASSERT_FALSE(r.isEmpty());
  QTest::mouseClick(w, button, {}, r.center().toPoint());
}

class ShopPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->resize(1280, 720);
    view->show();
    view->boot();
    ASSERT_TRUE(waitFor([&] { return view->booted() || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    ASSERT_TRUE(waitFor([&] { return view->findChild<engine::GameWidget*>(QStringLiteral("game-widget")) != nullptr; }));
    world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  }
  sim::HeadlessActor& hero() { return *view->worldRoot()->solo().world().actorState(kLocalActorId); }
  ShopScreenView* shop() { return dynamic_cast<ShopScreenView*>(view->topOverlay()->shownPanelWidget()); }
  std::int64_t held(std::int64_t classId) {
    std::int64_t n = 0;
    for (const auto& e : hero().inventory) n += e.itemClassId == classId ? e.count : 0;
    return n;
  }
  void pressKey(Qt::Key k) {
    world->setFocus();
    QTest::keyClick(world, k);
  }

  std::unique_ptr<GameView> view;
  engine::GameWidget* world = nullptr;
};

TEST_F(ShopPlay, UlfsCounterBuysByClickAndByCountAndBuysBackFromTheBag) {
  // Two tiles below Ulf in the city, with gold to spend.
  view->worldRoot()->placeHero(100, 112, 77);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().gold = 1000;
  pressKey(Qt::Key_E);
  NpcInteraction& npcs = view->worldRoot()->npcs();
  ASSERT_TRUE(waitFor([&] { return npcs.dialogue().isOpen(); }, 5000))
      << "E talks to Ulf from " << hero().tileX() << "," << hero().tileY() << " focus "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  pressKey(Qt::Key_1);
  ASSERT_TRUE(waitFor([&] { return shop() != nullptr && shop()->isVisible(); }, 5000))
      << "\"Show me your wares.\" opens the counter as a screen";
  ShopScreenView* counter = shop();
  EXPECT_TRUE(npcs.shop().shownOnScreen()) << "the world's numbered panel does not draw under it";
  EXPECT_TRUE(world->hasFocus()) << "the counter's keys stay the world's";
  keepPicture(view->grab(), "shop-buy.png");
  {
    // Each shown card with a pack count carries its badge, by the badge's own name, inside it.
    const std::vector<ShopLine> shown = npcs.shop().offers();
    const std::vector<ShownControl> controls = counter->shownControls();
    int badged = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const QRectF card = counter->cardRect(i);
      // Only cards the grid shows whole: a clipped one may hide its corner.
      const bool whole = std::any_of(controls.begin(), controls.end(), [&](const ShownControl& c) {
        return c.name == "shop-card-" + std::to_string(shown[i].itemId) && c.rect == card;
      });
      if (!shown[i].countLabel || !whole) continue;
      ++badged;
      EXPECT_TRUE(std::any_of(
          controls.begin(), controls.end(),
          [&](const ShownControl& c) { return c.name == "shop_offer_count_badge" && card.contains(c.rect); }))
          << "the badge of " << shown[i].itemId;
    }
    EXPECT_GT(badged, 0) << "Ulf's arrows come in packs";
  }

  // A click on the first card buys one.
  ShopPanelState& state = npcs.shop();
  const std::vector<ShopLine> offers = state.offers();
  ASSERT_FALSE(offers.empty());
  const ShopLine first = offers.front();
  const std::int64_t before = held(first.itemId);
  click(counter, counter->cardRect(0));
  ASSERT_TRUE(waitFor([&] { return held(first.itemId) > before; }));
  EXPECT_EQ(hero().gold, 1000 - first.price);
  ASSERT_TRUE(state.message().has_value());
  EXPECT_TRUE(state.message()->starts_with("Bought " + std::to_string(first.count) + " item")) << *state.message();

  // A right click asks how many; the plus held counts up on its beat.
  click(counter, counter->cardRect(0), Qt::RightButton);
  ASSERT_TRUE(counter->quantityDialogOpen());
  const QPoint plus = counter->dialogRect("plus").center().toPoint();
  QTest::mousePress(counter, Qt::LeftButton, {}, plus);
  QTest::qWait(HoldRepeat::kDelayMs + 3 * HoldRepeat::kRepeatMs + 40);
  QTest::mouseRelease(counter, Qt::LeftButton, {}, plus);
  const std::int64_t qty = counter->quantityDialog()->quantity();
  EXPECT_GE(qty, 3) << "one on the press, more while held";
  EXPECT_LE(qty, counter->quantityDialog()->maxAffordable());
  keepPicture(view->grab(), "shop-quantity.png");
  ASSERT_GE(counter->quantityDialog()->maxAffordable(), 1);
  EXPECT_GE(goldPixelsIn(counter->grab().toImage(), counter->dialogRect("max")), 12)
      << "an enabled Max is labelled in gold";
  const std::int64_t goldBefore = hero().gold;
  const std::int64_t heldBefore = held(first.itemId);
  click(counter, counter->dialogRect("buy"));
  EXPECT_FALSE(counter->quantityDialogOpen());
  ASSERT_TRUE(waitFor([&] { return held(first.itemId) == heldBefore + qty * first.count; }));
  EXPECT_EQ(hero().gold, goldBefore - qty * first.price);

  // With an empty purse the dialog offers "Max (0)", greyed.
  const std::int64_t purse = hero().gold;
  hero().gold = 0;
  QTest::qWait(100);
  click(counter, counter->cardRect(0), Qt::RightButton);
  ASSERT_TRUE(counter->quantityDialogOpen());
  EXPECT_EQ(counter->quantityDialog()->maxLabel(), "Max (0)");
  EXPECT_EQ(goldPixelsIn(counter->grab().toImage(), counter->dialogRect("max")), 0) << "a disabled Max is grey";
  click(counter, counter->dialogRect("cancel"));
  EXPECT_FALSE(counter->quantityDialogOpen());
  hero().gold = purse;
  QTest::qWait(100);

  // A chip with nothing of Ulf's says so.
  for (ShopCategory c : kShopCategories) {
    state.setCategory(c);
    if (!state.offers().empty()) continue;
    counter->update();
    QApplication::processEvents();
    keepPicture(view->grab(), "shop-empty-category.png");
    break;
  }
  click(counter, counter->chipRect(ShopCategory::all));
  EXPECT_EQ(state.category(), ShopCategory::all);

  // The Sell tab shows the bag with Ulf's price under each item; a click sells one.
  click(counter, counter->tabRect(ShopPanelState::Mode::sell));
  ASSERT_EQ(state.mode(), ShopPanelState::Mode::sell);
  EXPECT_FALSE(state.message().has_value()) << "a new pane starts without a line";
  // Five tonics carried in: a stack Ulf buys, so both gestures show.
  hero().inventory.push_back(sim::HeadlessInventoryEntry{.itemInstanceId = "tonic-play", .itemClassId = 288, .count = 5});
  QTest::qWait(100);
  // The first row of the bag that Ulf buys.
  const auto row = std::find_if(hero().inventory.begin(), hero().inventory.end(), [](const auto& e) {
    return e.count > 1 && sim::ShopAuthority::sellPriceOfOneUnit(e) > 0;
  });
  ASSERT_NE(row, hero().inventory.end()) << "a stack Ulf buys";
  const std::int64_t sold = row->itemClassId;
  const std::int64_t index = row - hero().inventory.begin();
  const std::int64_t price = sim::ShopAuthority::sellPriceOfOneUnit(*row);
  // A wand on the sell pane glows in its element, as in the bag.
  std::int64_t wand = 0;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (!item.retired && item.kind == sim::ItemKind::weapon && item.manaPerShot >= 1) {
      wand = id;
      break;
    }
  }
  ASSERT_NE(wand, 0);
  hero().inventory.push_back(
      sim::HeadlessInventoryEntry{.itemInstanceId = "wand-fire", .itemClassId = wand, .attackElement = "fire"});
  hero().inventory.push_back(
      sim::HeadlessInventoryEntry{.itemInstanceId = "wand-ice", .itemClassId = wand, .attackElement = "ice"});
  QTest::qWait(150);
  {
    const auto fireTile = static_cast<std::int64_t>(hero().inventory.size()) - 2;
    const QImage shot = counter->grab().toImage();
    const auto redOverBlue = [&](std::int64_t slot) {
      const QRectF tile = counter->sellTileRect(slot);
      // Inside the icon's box, off the wand's diagonal stroke.
      const QColor c = shot.pixelColor((QPointF(tile.center().x(), tile.top() + 28) + QPointF(9, 9)).toPoint());
      return c.red() - c.blue();
    };
    EXPECT_GT(redOverBlue(fireTile), redOverBlue(fireTile + 1) + 10) << "the fire wand glows red, the ice wand blue";
  }
  hero().inventory.pop_back();
  hero().inventory.pop_back();
  QTest::qWait(100);
  keepPicture(view->grab(), "shop-sell.png");
  const std::int64_t goldBeforeSale = hero().gold;
  const std::int64_t unitsBeforeSale = held(sold);
  click(counter, counter->sellTileRect(index));
  ASSERT_TRUE(waitFor([&] { return hero().gold == goldBeforeSale + price; }));
  EXPECT_EQ(held(sold), unitsBeforeSale - 1);
  EXPECT_EQ(state.message(), "Sold for " + std::to_string(price) + " gold");
  // A right click sells the stack.
  click(counter, counter->sellTileRect(index), Qt::RightButton);
  ASSERT_TRUE(waitFor([&] { return held(sold) == 0; }));
  EXPECT_TRUE(state.message()->starts_with("Sold for ")) << *state.message();
  keepPicture(view->grab(), "shop-sold.png");

  // Escape leaves the counter; the world has the keys again.
  QTest::keyClick(world, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return shop() == nullptr; }));
  EXPECT_FALSE(npcs.shop().isOpen());
}

TEST_F(ShopPlay, ANarrowCounterScrollsItsChipsSidewaysAndItsTabsFade) {
  view->resize(640, 720);
  view->worldRoot()->placeHero(100, 112, 77);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  pressKey(Qt::Key_E);
  NpcInteraction& npcs = view->worldRoot()->npcs();
  ASSERT_TRUE(waitFor([&] { return npcs.dialogue().isOpen(); }, 5000));
  pressKey(Qt::Key_1);
  ASSERT_TRUE(waitFor([&] { return shop() != nullptr && shop()->isVisible(); }, 5000));
  ShopScreenView* counter = shop();
  ShopPanelState& state = npcs.shop();
  ASSERT_LT(counter->panelRect().width(), 430) << "the compact counter";
  const QRectF strip = counter->chipStripRect();
  ASSERT_FALSE(strip.isEmpty());
  ASSERT_GT(counter->chipsWidth(), strip.width()) << "nine chips do not fit";
  EXPECT_GT(counter->chipRect(ShopCategory::runes).right(), strip.right()) << "the last chip starts out of sight";

  // The wheel over the chips scrolls them; the last chip comes into the row.
  for (int i = 0; i < 10; ++i) {
    QWheelEvent wheel(strip.center(), counter->mapToGlobal(strip.center()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(counter, &wheel);
  }
  EXPECT_DOUBLE_EQ(counter->chipScroll(), counter->chipsWidth() - strip.width()) << "up to the row's end, no further";
  const QRectF runes = counter->chipRect(ShopCategory::runes);
  EXPECT_LE(runes.right(), strip.right() + 0.5);
  keepPicture(view->grab(), "shop-chips-scrolled.png");
  click(counter, runes.intersected(strip));
  EXPECT_EQ(state.category(), ShopCategory::runes) << "the chip scrolled into sight is the one chosen";

  // A drag along the row scrolls it back and chooses nothing.
  const QPoint from = QPointF(strip.left() + 40, strip.center().y()).toPoint();
  QTest::mousePress(counter, Qt::LeftButton, {}, from);
  for (int dx = 20; dx <= 400; dx += 20) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)), counter->mapToGlobal(QPointF(from + QPoint(dx, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(counter, &move);
  }
  QTest::mouseRelease(counter, Qt::LeftButton, {}, from + QPoint(400, 0));
  EXPECT_DOUBLE_EQ(counter->chipScroll(), 0);
  EXPECT_EQ(state.category(), ShopCategory::runes) << "a drag is no tap";

  // The Sell tab's fill fades in over 200 ms.
  click(counter, counter->tabRect(ShopPanelState::Mode::sell));
  ASSERT_EQ(state.mode(), ShopPanelState::Mode::sell);
  counter->repaint();
  EXPECT_LT(counter->tabFade(), 1.0);
  QTest::qWait(kShopTabFadeMs + 60);
  EXPECT_DOUBLE_EQ(counter->tabFade(), 1.0);
}

TEST_F(ShopPlay, KOpensThePlayersOwnShopInQuillCoins) {
  hero().quillCoins = 40;
  pressKey(Qt::Key_K);
  ASSERT_TRUE(waitFor([&] { return shop() != nullptr && shop()->isVisible(); }, 5000)) << "K opens the own shop";
  ShopScreenView* counter = shop();
  ShopPanelState& state = view->worldRoot()->npcs().shop();
  EXPECT_TRUE(state.personal());
  EXPECT_TRUE(counter->tabRect(ShopPanelState::Mode::sell).isEmpty()) << "no sell pane";
  const std::vector<ShopLine> offers = state.offers();
  const auto coin = std::find_if(offers.begin(), offers.end(), [](const ShopLine& l) { return l.quillCoins; });
  ASSERT_NE(coin, offers.end());
  QTest::qWait(200);
  keepPicture(view->grab(), "shop-personal.png");
  const std::int64_t before = held(coin->itemId);
  click(counter, counter->cardRect(static_cast<std::size_t>(coin - offers.begin())));
  ASSERT_TRUE(waitFor([&] { return held(coin->itemId) > before; }));
  EXPECT_EQ(hero().quillCoins, 40 - coin->price);
  // Short of coins for a count: the dialog's Buy stays off past the purse.
  click(counter, counter->cardRect(static_cast<std::size_t>(coin - offers.begin())), Qt::RightButton);
  ASSERT_TRUE(counter->quantityDialogOpen());
  EXPECT_EQ(counter->quantityDialog()->maxAffordable(), std::min<std::int64_t>(99, hero().quillCoins / coin->price));
  keepPicture(view->grab(), "shop-personal-quantity.png");
  {
    // The total's coin follows its amount: "Total 1", the coin, then the balance left.
    const std::vector<quill::testing::PaintedText> texts = quill::testing::paintedTexts(*counter);
    const auto head = std::find_if(texts.begin(), texts.end(), [](const auto& t) {
      return t.text.startsWith(QStringLiteral("Total ")) && !t.text.contains(QStringLiteral("available"));
    });
    const auto tail = std::find_if(texts.begin(), texts.end(), [](const auto& t) {
      return t.text.contains(QStringLiteral("available")) && !t.text.contains(QStringLiteral("Total"));
    });
    ASSERT_NE(head, texts.end());
    ASSERT_NE(tail, texts.end());
    EXPECT_GE(tail->at.x(), head->at.x() + head->width + 18) << "room for the coin between them";
  }
  click(counter, counter->dialogRect("cancel"));
  EXPECT_FALSE(counter->quantityDialogOpen());
  click(counter, counter->closeRect());
  ASSERT_TRUE(waitFor([&] { return shop() == nullptr; }));
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
