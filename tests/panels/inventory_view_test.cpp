// The bag, gear and stash screens over a booted solo world, played with the
// keys and the mouse as a player would: I opens the bag, an item is dragged
// onto its gear slot and back, a stash stack is split with the amount dialog,
// Q held opens the loot filter, and what was moved is still there after the
// hero is saved and restored. Each screen is photographed.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "client/core/compact_number.h"
#include "client/core/preferences.h"
#include "client/settings/game_ui_settings.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/forge/upgrade_success.h"
#include "components/game/forge/upgrade_success_overlay.h"
#include "components/game/hud/game_screen_layout.h"
#include "components/game/items/item_sprites.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/loot_filter_dialog.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "save/character_capture.h"
#include "save/character_save.h"
#include "sim/economy/stash_authority.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/equip_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_category.h"
#include "sim/items/map_chest_records.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/painted_text.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// Keeps a picture where the test run asks for them; the pictures are what a
// player would see, and are looked at by hand.
void keepPicture(const QPixmap& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_PANELS_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

std::int64_t inventoryFirstItem(const std::function<bool(const sim::ItemData&)>& pick) {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (!item.unused && !item.retired && pick(item)) return id;
  }
  return 0;
}

std::optional<std::pair<std::int64_t, std::int64_t>> stashTileOn(const sim::CachedFloorMap* map) {
  if (map == nullptr) return std::nullopt;
  for (const auto& [name, layer] : map->layers) {
    for (std::size_t y = 0; y < layer.size(); ++y) {
      for (std::size_t x = 0; x < layer[y].size(); ++x) {
        if (layer[y][x] == sim::kStashTileGid)
          return std::pair{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
      }
    }
  }
  return std::nullopt;
}

// A drag as the mouse makes it: press, a few moves, release.
void drag(QWidget* w, QPointF from, QPointF to) {
  QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
  const QPointF step = (to - from) / 4;
  for (int i = 1; i <= 4; ++i) {
    QMouseEvent move(QEvent::MouseMove, from + step * i, w->mapToGlobal(from + step * i), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
}

// The runs of a painting drawn in the icon font, with where they stand.
std::vector<quill::testing::PaintedText> iconRuns(const std::vector<quill::testing::PaintedText>& painting) {
  std::vector<quill::testing::PaintedText> out;
  for (const quill::testing::PaintedText& t : painting) {
    if (t.family == QStringLiteral("Material Icons")) out.push_back(t);
  }
  return out;
}

// On a window too low for it the loot filter scrolls: what lies below the
// body is reached by the wheel, and cannot be pressed through the footer.
TEST(LootFilterScreen, ItScrollsOnASmallWindowAndItsStepsSayTheirMetal) {
  std::vector<sim::SetLootFilterIntent> sent;
  LootFilterDialog dialog(sim::LootFilterConfig{}, [&](const sim::SetLootFilterIntent& i) { sent.push_back(i); });
  dialog.resize(560, 420);
  dialog.relayout();
  ASSERT_GT(dialog.maxScroll(), 0) << "four sections in one column do not fit 420 pixels";
  const QRectF skip = dialog.controlRect(QStringLiteral("loot-filter-skip-known-recipes"));
  ASSERT_FALSE(skip.isEmpty());
  ASSERT_GT(skip.center().y(), dialog.bodyRect().bottom()) << "the last switch starts out of sight";
  QTest::mouseClick(&dialog, Qt::LeftButton, {},
                    dialog.controlRect(QStringLiteral("loot-filter-reset")).center().toPoint());
  EXPECT_TRUE(sent.empty());
  QWheelEvent wheel(QPointF(dialog.bodyRect().center()), dialog.mapToGlobal(dialog.bodyRect().center()), QPoint(),
                    QPoint(0, -120 * 40), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&dialog, &wheel);
  EXPECT_EQ(dialog.scroll(), dialog.maxScroll());
  const QRectF shown = dialog.controlRect(QStringLiteral("loot-filter-skip-known-recipes"));
  ASSERT_TRUE(dialog.bodyRect().contains(shown.center()));
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, shown.center().toPoint());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent.back().filter.skipKnownRecipes);
  // Scrolled back, the material steps are in sight again and each names its metal.
  dialog.scrollBy(-dialog.maxScroll());
  EXPECT_EQ(dialog.scroll(), 0);
  EXPECT_EQ(dialog.tooltipAt(dialog.controlRect(QStringLiteral("loot-filter-tier-3")).center()),
            QStringLiteral("Steel"));
  EXPECT_EQ(dialog.tooltipAt(dialog.controlRect(QStringLiteral("loot-filter-tier-0")).center()), QString());
  EXPECT_EQ(dialog.tooltipAt(dialog.controlRect(QStringLiteral("loot-filter-reset")).center()),
            QStringLiteral("Pick up everything again"));
}

// The loot filter wears the shared panel frame: a 22-pixel title with the
// 10-pixel subtitle beside it on a wide window, within 24 pixels of its
// edges; on a narrow upright one a 17-pixel title with the subtitle on a
// line of its own under it and a 36-pixel close button.
TEST(LootFilterScreen, ItsHeaderIsThePanelFramesForTheWindow) {
  struct Case {
    QSize size;
    bool twoLines;
    int titlePx;
    double closeSide;
  };
  for (const Case c : {Case{QSize(1280, 900), false, 22, 32}, Case{QSize(900, 700), false, 22, 32},
                       Case{QSize(420, 820), true, 17, 36}, Case{QSize(700, 400), false, 16, 32}}) {
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
    LootFilterDialog dialog(sim::LootFilterConfig{}, [](const sim::SetLootFilterIntent&) {});
    dialog.resize(c.size);
    dialog.relayout();
    std::optional<quill::testing::PaintedText> title;
    std::optional<quill::testing::PaintedText> subtitle;
    for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(dialog)) {
      if (t.text == QStringLiteral("Loot filter")) title = t;
      if (t.text.startsWith(QStringLiteral("Choose what you pick up")) && !subtitle) subtitle = t;
    }
    ASSERT_TRUE(title.has_value());
    ASSERT_TRUE(subtitle.has_value());
    EXPECT_EQ(title->pixelSize, c.titlePx);
    EXPECT_DOUBLE_EQ(dialog.controlRect(QStringLiteral("loot-filter-close")).height(), c.closeSide);
    const QRectF panel = dialog.panelRect();
    if (c.twoLines) {
      EXPECT_GT(subtitle->at.y(), title->at.y() + 8);
      EXPECT_LT(subtitle->at.y(), panel.top() + 72);
    } else {
      EXPECT_NEAR(subtitle->at.y(), title->at.y(), 8);
      EXPECT_EQ(subtitle->pixelSize, 10);
      if (c.size.width() >= 720) {
        EXPECT_LE(panel.width(), c.size.width() - 48.0 + 0.5) << "24 pixels from each edge";
      }
    }
  }
}

// The loot filter's sections show their pictures at their titles: a magic
// wand for the wands, a backpack for the item types, a book for the recipes.
TEST(LootFilterScreen, EachSectionShowsItsPicture) {
  LootFilterDialog dialog(sim::LootFilterConfig{}, [](const sim::SetLootFilterIntent&) {});
  dialog.resize(1280, 900);
  dialog.relayout();
  const std::vector<quill::testing::PaintedText> painting = quill::testing::paintedTexts(dialog);
  const auto titleOf = [&](const QString& title) -> std::optional<quill::testing::PaintedText> {
    for (const quill::testing::PaintedText& t : painting) {
      if (t.text == title) return t;
    }
    return std::nullopt;
  };
  struct Case {
    const char* title;
    char16_t glyph;
  };
  for (const Case c : {Case{"WANDS BY ELEMENT", 0xE663}, Case{"ITEM TYPES", 0xF19C}, Case{"FORGE RECIPES", 0xEA19}}) {
    SCOPED_TRACE(c.title);
    const auto title = titleOf(QString::fromLatin1(c.title));
    ASSERT_TRUE(title.has_value());
    bool found = false;
    for (const quill::testing::PaintedText& t : iconRuns(painting)) {
      if (t.text.at(0).unicode() == c.glyph && std::abs(t.at.y() - title->at.y()) < 12 && t.at.x() < title->at.x()) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "the picture left of the title";
  }
}

// A view made smaller while the loot filter is open lays the panel out again
// at once: it stays inside the view, what no longer fits scrolls, and its
// buttons are still pressed where they are drawn.
TEST(LootFilterScreen, AViewMadeSmallerWhileItIsOpenLaysItOutAgainAtOnce) {
  QWidget view;
  view.resize(1280, 900);
  view.show();
  std::vector<sim::SetLootFilterIntent> sent;
  auto* dialog = new LootFilterDialog(
      sim::LootFilterConfig{}, [&](const sim::SetLootFilterIntent& i) { sent.push_back(i); }, &view);
  dialog->open();
  ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }));
  EXPECT_EQ(dialog->maxScroll(), 0) << "it fits the tall view";
  const double wide = dialog->panelRect().width();
  struct Step {
    QSize size;
    bool scrolls;
  };
  for (const Step step : {Step{QSize(720, 460), true}, Step{QSize(560, 380), true}, Step{QSize(1280, 900), false}}) {
    SCOPED_TRACE(std::to_string(step.size.width()) + "x" + std::to_string(step.size.height()));
    view.resize(step.size);
    EXPECT_EQ(dialog->size(), step.size) << "the panel covers the whole view";
    EXPECT_TRUE(QRectF(dialog->rect()).contains(dialog->panelRect()));
    EXPECT_EQ(dialog->maxScroll() > 0, step.scrolls);
    EXPECT_EQ(dialog->panelRect().width() < wide, step.size.width() < 884);
    const QRectF reset = dialog->controlRect(QStringLiteral("loot-filter-reset"));
    EXPECT_TRUE(dialog->panelRect().contains(reset));
  }
  // Shrunk once more and a switch flipped where it is now drawn.
  view.resize(720, 460);
  const QRectF gold = dialog->controlRect(QStringLiteral("loot-filter-gold"));
  ASSERT_TRUE(dialog->bodyRect().contains(gold.center()));
  QTest::mouseClick(dialog, Qt::LeftButton, {}, gold.center().toPoint());
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_NE(sent.back().filter.pickGold, sim::LootFilterConfig{}.pickGold);
}

// The italic lines of the i-th ability card of a painting.
std::vector<quill::testing::PaintedText> paintingLines(const std::vector<quill::testing::PaintedText>& painting,
                                                    std::size_t i) {
  std::vector<quill::testing::PaintedText> out;
  std::size_t card = 0;
  bool in = false;
  for (const quill::testing::PaintedText& t : painting) {
    if (t.text == QStringLiteral("EPIC UNIQUE ABILITY")) {
      in = card++ == i;
    } else if (in && t.italic) {
      out.push_back(t);
    }
  }
  return out;
}

// A gem's card says what the gem does on a chip as wide as the card's body;
// its count stays on a chip of its own width beside nothing else's.
TEST(ItemCard, ALongStatValueTakesTheCardsWholeWidth) {
  sim::CatalogBootstrap::ensureLoaded();
  const std::int64_t gem = inventoryFirstItem([](const sim::ItemData& d) { return d.blessedEnhance && !d.godEnhance; });
  ASSERT_GT(gem, 0);
  sim::HeadlessActor hero{"local", 0, 0, 0};
  sim::HeadlessInventoryEntry item;
  item.itemClassId = gem;
  item.count = 3;
  hero.inventory.push_back(item);
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  InventoryOverlay overlay(std::move(ports), nullptr);
  overlay.resize(1280, 900);
  overlay.openBag();
  overlay.relayout();
  QTest::mouseDClick(&overlay, Qt::LeftButton, {}, overlay.cellRect(InventorySource::inventory, 0).center().toPoint());
  ASSERT_TRUE(waitFor([&] { return !overlay.detailsCardRect().isEmpty(); }, 3000));
  const QRectF card = overlay.detailsCardRect();
  std::optional<quill::testing::PaintedText> effect;
  std::optional<quill::testing::PaintedText> count;
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(overlay)) {
    if (t.text.startsWith(QStringLiteral("Upgrades items"))) effect = t;
    if (t.text == QStringLiteral("x3")) count = t;
  }
  ASSERT_TRUE(effect.has_value()) << "the effect is on the card";
  ASSERT_TRUE(count.has_value());
  // A chip of its own width (156) holds some 17 letters of it; the card's body holds far more.
  EXPECT_GT(effect->width, 300) << effect->text.toStdString();
  EXPECT_LE(effect->at.x() + effect->width, card.right() - 14 + 0.5);
  EXPECT_GT(count->at.y(), effect->at.y()) << "the count stands on the next row";
  keepPicture(overlay.grab(), "gem-card.png");
  overlay.closeScreen();
}

// Each button of an item's card shows the picture of what it does beside its
// label: a Use shows what using that item is (a drink, an open story book),
// and Unequip, Equip, Bind, Drop and Drag to item have their own.
TEST(ItemCard, EachActionShowsThePictureOfWhatItDoes) {
  sim::CatalogBootstrap::ensureLoaded();
  const auto wearableHelmet = [](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::helmet && d.requiredLevel == 0 && !d.unique;
  };
  struct Case {
    const char* name;
    std::function<bool(const sim::ItemData&)> pick;
    bool worn;
    const char* mainLabel;
    std::map<QString, char16_t> glyphs;
  };
  const std::map<QString, char16_t> common = {{QStringLiteral("Bind"), 0xE9B0}, {QStringLiteral("Drop"), 0xE872}};
  const auto with = [&](QString label, char16_t glyph) {
    std::map<QString, char16_t> m = common;
    m[label] = glyph;
    return m;
  };
  const std::vector<Case> cases = {
      {"potion", [](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; }, false, "Use",
       with(QStringLiteral("Use"), 0xE544)},
      {"dungeon scroll", [](const sim::ItemData& d) { return d.opensDungeon(); }, false, "Use",
       with(QStringLiteral("Use"), 0xE666)},
      {"soul gem", [](const sim::ItemData& d) { return d.enhancesWeapon && !d.blessedEnhance && !d.godEnhance; }, false,
       "Drag to item", with(QStringLiteral("Drag to item"), 0xE89F)},
      {"helmet in the bag", wearableHelmet, false, "Equip", with(QStringLiteral("Equip"), 0xF19E)},
      {"helmet worn", wearableHelmet, true, "Unequip", with(QStringLiteral("Unequip"), 0xF19E)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t classId = inventoryFirstItem(c.pick);
    ASSERT_GT(classId, 0);
    sim::HeadlessActor hero{"local", 0, 0, 0};
    sim::HeadlessInventoryEntry item;
    item.itemClassId = classId;
    if (c.worn) {
      hero.equipment[8] = item;
    } else {
      hero.inventory.push_back(item);
    }
    InventoryOverlay::Ports ports;
    ports.screen.hero = [&] { return &hero; };
    ports.screen.bind = [](const sim::HeadlessInventoryEntry&) {};
    ports.dataFolder = dataFolder();
    InventoryOverlay overlay(std::move(ports), nullptr);
    overlay.resize(1280, 900);
    overlay.openBag();
    overlay.relayout();
    const QRectF cell = c.worn ? overlay.cellRect(InventorySource::equipment, 8)
                               : overlay.cellRect(InventorySource::inventory, 0);
    QTest::mouseDClick(&overlay, Qt::LeftButton, {}, cell.center().toPoint());
    ASSERT_TRUE(waitFor([&] { return !overlay.actionRects().empty(); }, 3000));
    const std::vector<quill::testing::PaintedText> painting = quill::testing::paintedTexts(overlay);
    bool sawMain = false;
    for (const QRectF& button : overlay.actionRects()) {
      std::optional<QString> label;
      std::vector<char16_t> pictures;
      for (const quill::testing::PaintedText& t : painting) {
        if (!button.contains(t.at)) continue;
        if (t.family == QStringLiteral("Material Icons")) {
          pictures.push_back(t.text.at(0).unicode());
        } else {
          label = t.text;
        }
      }
      ASSERT_TRUE(label.has_value());
      SCOPED_TRACE(label->toStdString());
      ASSERT_EQ(pictures.size(), 1U) << "one picture beside the label";
      ASSERT_TRUE(c.glyphs.contains(*label)) << "an action this item does not offer";
      EXPECT_EQ(pictures.front(), c.glyphs.at(*label));
      sawMain = sawMain || *label == QString::fromLatin1(c.mainLabel);
    }
    EXPECT_TRUE(sawMain) << c.mainLabel;
    // The header: a small mosaic left of the kind, on the header's strip.
    const QRectF card = overlay.detailsCardRect();
    std::optional<quill::testing::PaintedText> mosaic;
    for (const quill::testing::PaintedText& t : iconRuns(painting)) {
      if (t.text == QString(QChar(char16_t{0xE660}))) mosaic = t;
    }
    ASSERT_TRUE(mosaic.has_value()) << "the header's mosaic";
    EXPECT_LT(mosaic->at.y(), card.top() + 36);
    EXPECT_LT(mosaic->at.x(), card.left() + 34);
    overlay.closeScreen();
  }
}

// The bag's category tabs show, left to right, four squares for every
// item, the sword and the cuirass, a drink for consumables and a cut stone
// for materials.
TEST(BagScreen, EachCategoryTabShowsThePictureOfItsItems) {
  sim::CatalogBootstrap::ensureLoaded();
  sim::HeadlessActor hero{"local", 0, 0, 0};
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  InventoryOverlay overlay(std::move(ports), nullptr);
  overlay.resize(1280, 900);
  overlay.openBag();
  overlay.relayout();
  const std::vector<quill::testing::PaintedText> painting = quill::testing::paintedTexts(overlay);
  std::vector<std::pair<char16_t, double>> pictures;
  for (const quill::testing::PaintedText& t : iconRuns(painting)) {
    const char16_t glyph = t.text.at(0).unicode();
    if (glyph == 0xE9B0 || glyph == 0xE544 || glyph == 0xEAD5) pictures.emplace_back(glyph, t.at.x());
  }
  ASSERT_EQ(pictures.size(), 3U);
  EXPECT_EQ(pictures[0].first, 0xE9B0);
  EXPECT_EQ(pictures[1].first, 0xE544);
  EXPECT_EQ(pictures[2].first, 0xEAD5);
  EXPECT_LT(pictures[0].second, pictures[1].second);
  EXPECT_LT(pictures[1].second, pictures[2].second);
  // The chosen tab's label stands right of its picture.
  for (const quill::testing::PaintedText& t : painting) {
    if (t.text == QStringLiteral("All")) {
      EXPECT_GT(t.at.x(), pictures[0].second);
    }
  }
}

// On a narrow upright window the header gives the subtitle a line of its
// own under the title, 72 high with a close button of 36; a landscape or
// wide window keeps title and subtitle on one row.
TEST(BagScreen, ANarrowUprightWindowPutsTheSubtitleUnderTheTitle) {
  sim::CatalogBootstrap::ensureLoaded();
  sim::HeadlessActor hero{"local", 0, 0, 0};
  sim::HeadlessInventoryEntry potion;
  potion.itemClassId = inventoryFirstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; });
  hero.inventory.push_back(potion);
  struct Case {
    QSize size;
    bool twoLines;
    double closeSide;
  };
  for (const Case c : {Case{QSize(420, 820), true, 36}, Case{QSize(820, 420), false, 32},
                       Case{QSize(1280, 900), false, 32}}) {
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
    InventoryOverlay::Ports ports;
    ports.screen.hero = [&] { return &hero; };
    ports.dataFolder = dataFolder();
    InventoryOverlay overlay(std::move(ports), nullptr);
    overlay.resize(c.size);
    overlay.openBag();
    overlay.relayout();
    const QString subtitle = overlay.headerSubtitle();
    ASSERT_FALSE(subtitle.isEmpty());
    std::optional<quill::testing::PaintedText> title;
    std::optional<quill::testing::PaintedText> sub;
    for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(overlay)) {
      if (t.text == QStringLiteral("Backpack") && !title) title = t;
      if (t.text == subtitle && !sub) sub = t;
    }
    ASSERT_TRUE(title.has_value());
    ASSERT_TRUE(sub.has_value());
    const QRectF panel = overlay.panelRect();
    EXPECT_DOUBLE_EQ(overlay.closeRect().height(), c.closeSide);
    if (c.twoLines) {
      EXPECT_GT(sub->at.y(), title->at.y() + 8) << "the subtitle on a line below the title";
      EXPECT_LT(sub->at.x(), title->at.x()) << "starting at the header's left, under the shield";
      EXPECT_LT(sub->at.y(), panel.top() + 72);
      EXPECT_GE(overlay.cellRect(InventorySource::equipment, 0).top(), panel.top() + 72) << "the body below the header";
    } else {
      EXPECT_NEAR(sub->at.y(), title->at.y(), 8) << "one row";
      EXPECT_GT(sub->at.x(), title->at.x());
    }
    overlay.closeScreen();
  }
}

// A cell's icon fills it but for 3 pixels, its "+N" badge is 10 pixels at
// weight 800 and its stack count 11 pixels bold.
TEST(BagScreen, ACellsIconBadgeAndCountAreDrawnInTheirSizes) {
  sim::CatalogBootstrap::ensureLoaded();
  sim::HeadlessActor hero{"local", 0, 0, 0};
  sim::HeadlessInventoryEntry stack;
  stack.itemClassId = inventoryFirstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; });
  stack.count = 7;
  stack.enhanceLevel = 5;
  hero.inventory.push_back(stack);
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  InventoryOverlay overlay(std::move(ports), nullptr);
  overlay.resize(1280, 900);
  overlay.openBag();
  overlay.relayout();
  const QRectF cell = overlay.cellRect(InventorySource::inventory, 0);
  std::optional<quill::testing::PaintedText> badge;
  std::optional<quill::testing::PaintedText> count;
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(overlay)) {
    if (!cell.contains(t.at)) continue;
    if (t.text == QStringLiteral("+5")) badge = t;
    if (t.text == QStringLiteral("7")) count = t;
  }
  ASSERT_TRUE(badge.has_value());
  ASSERT_TRUE(count.has_value());
  // The icon fills the cell but for 3 pixels all round.
  const std::vector<QRectF> images = quill::testing::paintedImages(overlay);
  const QRectF icon = cell.adjusted(3, 3, -3, -3);
  EXPECT_TRUE(std::any_of(images.begin(), images.end(), [&](const QRectF& r) {
    return std::abs(r.left() - icon.left()) < 0.5 && std::abs(r.top() - icon.top()) < 0.5 &&
           std::abs(r.width() - icon.width()) < 0.5 && std::abs(r.height() - icon.height()) < 0.5;
  })) << "an icon " << icon.width() << " wide in a cell " << cell.width() << " wide";
  EXPECT_EQ(badge->pixelSize, 10);
  EXPECT_EQ(badge->weight, QFont::ExtraBold);
  EXPECT_EQ(count->pixelSize, 11);
  EXPECT_EQ(count->weight, QFont::Bold);
  overlay.closeScreen();
}

// A bag cell draws its item as the other screens and the hero's hand do: a
// sheet weapon in its metal's picture and an enhanced one with its glow, so
// a +4 blade in the bag is not a plain white one beside the red one held.
TEST(BagScreen, ACellShowsTheItemsMetalAndItsEnhancementGlow) {
  sim::CatalogBootstrap::ensureLoaded();
  ItemSprites::setDataFolder(dataFolder());
  const std::int64_t sword = inventoryFirstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && d.resolvedWeaponSheetRow() && d.resolvedWeaponSheetCol();
  });
  ASSERT_GT(sword, 0);
  // The icon's lower part, below the level badge, as the overlay paints it.
  const auto cellPicture = [&](std::int64_t enhance, std::int64_t tier) {
    sim::HeadlessActor hero{"local", 0, 0, 0};
    sim::HeadlessInventoryEntry row;
    row.itemClassId = sword;
    row.enhanceLevel = enhance;
    row.materialTier = tier;
    hero.inventory.push_back(row);
    InventoryOverlay::Ports ports;
    ports.screen.hero = [&] { return &hero; };
    ports.dataFolder = dataFolder();
    InventoryOverlay overlay(std::move(ports), nullptr);
    overlay.resize(1280, 900);
    overlay.openBag();
    overlay.relayout();
    const QRectF cell = overlay.cellRect(InventorySource::inventory, 0);
    const QImage shot = overlay.grab().toImage();
    overlay.closeScreen();
    const QRect below = cell.adjusted(3, cell.height() * 0.4, -3, -3).toRect();
    return shot.copy(below);
  };
  const QImage plain = cellPicture(0, 0);
  const struct {
    const char* what;
    std::int64_t enhance;
    std::int64_t tier;
  } cases[] = {
      {"a +4 blade glows", 4, 0},
      {"a steel blade is drawn in steel", 0, 3},
  };
  for (const auto& c : cases) {
    EXPECT_NE(cellPicture(c.enhance, c.tier), plain) << c.what;
  }
}

// A crafted blade bound with the pack's longest rites: each rite's card is
// drawn whole, wrapped inside its box in the item's order, every word of it
// painted; on a low window the card's body scrolls to its last line.
TEST(ItemCard, EachRiteCardIsWrappedWholeInsideItsBoxAndALongCardScrolls) {
  sim::CatalogBootstrap::ensureLoaded();
  std::vector<std::int64_t> rites = sim::ForgeCrafting::passiveRecipeIds();
  std::erase_if(rites, [](std::int64_t id) { return sim::ForgeCrafting::passiveAbility(id) == nullptr; });
  ASSERT_GE(rites.size(), 3U);
  std::stable_sort(rites.begin(), rites.end(), [](std::int64_t a, std::int64_t b) {
    return ForgeCraftingUi::passiveCardText(a).size() > ForgeCraftingUi::passiveCardText(b).size();
  });
  rites.resize(3);
  std::swap(rites[0], rites[2]);  // the item's own order, not the longest first
  const std::int64_t blade = inventoryFirstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon; });
  ASSERT_GT(blade, 0);
  sim::HeadlessActor hero{"local", 0, 0, 0};
  sim::HeadlessInventoryEntry item;
  item.itemClassId = blade;
  item.itemInstanceId = "blade-1";
  item.craft = sim::CraftedItemData{.name = "Dawnreaver", .passives = rites};
  hero.inventory.push_back(item);
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  InventoryOverlay overlay(std::move(ports), nullptr);

  // What the card text of each rite says, as one run of words.
  const auto words = [](QString text) { return text.replace(u'\n', u' ').simplified(); };
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{1280, 900}, Size{720, 460}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    overlay.resize(size.w, size.h);
    overlay.openBag();
    overlay.relayout();
    QTest::mouseDClick(&overlay, Qt::LeftButton, {},
                       overlay.cellRect(InventorySource::inventory, 0).center().toPoint());
    ASSERT_TRUE(waitFor([&] { return !overlay.detailsCardRect().isEmpty(); }, 3000));
    const QRectF card = overlay.detailsCardRect();

    // Painted once at the top of the body and once scrolled to its foot: every
    // line of every rite is in sight in one of them.
    std::vector<std::vector<quill::testing::PaintedText>> paintings{quill::testing::paintedTexts(overlay)};
    keepPicture(overlay.grab(), size.h == 460 ? "rite-cards-small.png" : "rite-cards.png");
    if (overlay.detailsMaxScroll() > 0) {
      QWheelEvent wheel(card.center(), overlay.mapToGlobal(card.center()), QPoint(), QPoint(0, -120 * 60),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&overlay, &wheel);
      EXPECT_EQ(overlay.detailsScroll(), overlay.detailsMaxScroll());
      paintings.push_back(quill::testing::paintedTexts(overlay));
    }
    EXPECT_EQ(size.h == 460, paintings.size() == 2) << "the low window's card is taller than its box, the tall one's not";
    for (std::size_t at = 0; at < paintings.size(); ++at) {
      std::vector<std::vector<quill::testing::PaintedText>> cards;
      for (std::size_t i = 0; i < rites.size() + 1; ++i) {
        if (auto lines = paintingLines(paintings[at], i); !lines.empty()) cards.push_back(std::move(lines));
      }
      ASSERT_EQ(cards.size(), rites.size()) << "one card a rite";
      bool wrapped = false;
      for (std::size_t i = 0; i < cards.size(); ++i) {
        QStringList painted;
        for (const quill::testing::PaintedText& t : cards[i]) {
          painted << t.text;
          EXPECT_FALSE(t.text.contains(QChar(0x2026))) << "no line is cut: " << t.text.toStdString();
          EXPECT_GE(t.at.x(), card.left() + 14) << t.text.toStdString();
          EXPECT_LE(t.at.x() + t.width, card.right() - 14 + 0.5) << "inside its box: " << t.text.toStdString();
        }
        wrapped = wrapped || cards[i].size() > 1;
        EXPECT_EQ(painted.join(u' '), words(QString::fromStdString(ForgeCraftingUi::passiveCardText(rites[i]))))
            << "rite " << rites[i] << " in the item's order, every word";
        // Lines stand one under the other.
        for (std::size_t k = 1; k < cards[i].size(); ++k) EXPECT_GT(cards[i][k].at.y(), cards[i][k - 1].at.y());
      }
      EXPECT_TRUE(wrapped) << "the longest rite takes more than one line";
      if (paintings.size() == 2) {
        EXPECT_EQ(cards.back().back().inSight, at == 1) << "the last line is reached by scrolling";
      }
    }
    // Every line of every card is in sight in one of the paintings.
    for (std::size_t i = 0; i < rites.size(); ++i) {
      for (std::size_t k = 0; k < paintingLines(paintings.front(), i).size(); ++k) {
        bool seen = false;
        for (const auto& painting : paintings) seen = seen || paintingLines(painting, i).at(k).inSight;
        EXPECT_TRUE(seen) << "rite " << i << " line " << k;
      }
    }
    QTest::keyClick(&overlay, Qt::Key_Escape);
    overlay.relayout();
    EXPECT_TRUE(overlay.detailsCardRect().isEmpty()) << "Escape puts the card away";
    overlay.closeScreen();
  }
}

// A hero with a few things in a bag of 25: a healing potion, a weapon and a
// stack of the first material, with vitals and purses too long for a chip at
// their full length.
sim::HeadlessActor bagScreenHero() {
  sim::CatalogBootstrap::ensureLoaded();
  sim::HeadlessActor hero{"local", 0, 0, 0};
  for (const auto& pick : std::vector<std::function<bool(const sim::ItemData&)>>{
           [](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; },
           [](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon; },
           [](const sim::ItemData& d) { return sim::itemCategoryForClass(d.id) == sim::ItemCategory::materials; }}) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = inventoryFirstItem(pick);
    e.itemInstanceId = "bag-" + std::to_string(hero.inventory.size());
    hero.inventory.push_back(e);
  }
  hero.hp = 12345;
  hero.maxHp = 12345;
  hero.mana = 9876;
  hero.maxMana = 9876;
  hero.gold = 1234567;
  hero.quillCoins = 98765;
  return hero;
}

// How many bag cells stand in the grid's first row.
// The names a tool finds the bag screen's painted pieces by: the screen's own,
// then only the card's while an item's card is up, then only the amount
// dialog's while it asks.
TEST(BagScreen, EachLayerOfTheScreenNamesThePiecesItShows) {
  sim::CatalogBootstrap::ensureLoaded();
  const std::int64_t blade = inventoryFirstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon; });
  ASSERT_GT(blade, 0);
  std::vector<std::int64_t> rites = sim::ForgeCrafting::passiveRecipeIds();
  std::erase_if(rites, [](std::int64_t id) { return sim::ForgeCrafting::passiveAbility(id) == nullptr; });
  ASSERT_FALSE(rites.empty());
  sim::HeadlessActor hero{"local", 0, 0, 0};
  sim::HeadlessInventoryEntry item;
  item.itemClassId = blade;
  item.itemInstanceId = "blade-1";
  item.craft = sim::CraftedItemData{.name = "Dawnreaver", .passives = {rites.front()}};
  hero.inventory.push_back(item);
  const std::vector<std::string> abilities = ForgeCraftingUi::craftedAbilityLines(*item.craft);
  ASSERT_FALSE(abilities.empty());
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  InventoryOverlay overlay(std::move(ports), nullptr);
  overlay.resize(1280, 900);
  overlay.openBag();
  overlay.relayout();
  const auto names = [&] {
    std::map<std::string, QRectF> out;
    for (const ShownControl& c : overlay.shownControls()) out[c.name] = c.rect;
    return out;
  };
  struct Layer {
    const char* what;
    std::function<void()> open;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const Layer layers[] = {
      {"the bag",
       [] {},
       {"item-category-tab-all", "item-category-tab-weapons", "item-category-tab-armor",
        "item-category-tab-consumables", "item-category-tab-materials", "bag-scrollbar", "gear-gold-cell"},
       {"item-details-card", "amount-slider-dialog", "stash-deposit-all"}},
      {"the card of a blade bound with a rite",
       [&] {
         QTest::mouseDClick(&overlay, Qt::LeftButton, {},
                            overlay.cellRect(InventorySource::inventory, 0).center().toPoint());
         ASSERT_TRUE(waitFor([&] { return !overlay.detailsCardRect().isEmpty(); }, 3000));
       },
       {"item-details-barrier", "item-details-popup-card", "item-details-card", "item-details-icon",
        "item-details-unique-label", "unique-ability-card-" + abilities.front()},
       {"item-details-bound-name", "bag-scrollbar"}},
      {"the amount dialog over it",
       [&] {
         ASSERT_TRUE(overlay.amountDialog().open("Withdraw", "Arrows", 50, 10, "Withdraw").shown);
         overlay.relayout();
       },
       {"amount-slider-dialog", "amount-slider-value", "amount-slider-minus", "amount-slider", "amount-slider-plus",
        "amount-slider-cancel", "amount-slider-confirm"},
       {"item-details-card"}},
  };
  for (const Layer& layer : layers) {
    SCOPED_TRACE(layer.what);
    layer.open();
    overlay.relayout();
    const std::map<std::string, QRectF> shown = names();
    for (const std::string& name : layer.shown) {
      ASSERT_TRUE(shown.contains(name)) << name;
      EXPECT_FALSE(shown.at(name).isEmpty()) << name;
      EXPECT_TRUE(QRectF(overlay.rect()).contains(shown.at(name))) << name << " lies in the window";
    }
    for (const std::string& name : layer.hidden) EXPECT_FALSE(shown.contains(name)) << name;
  }
  // The pieces stand where a press works them: the plus steps the amount.
  const std::map<std::string, QRectF> dialog = names();
  ASSERT_TRUE(dialog.contains("amount-slider-plus"));
  // The steps are the minus and plus icons.
  std::map<std::string, char16_t> steps;
  for (const quill::testing::PaintedText& t : iconRuns(quill::testing::paintedTexts(overlay))) {
    for (const char* name : {"amount-slider-minus", "amount-slider-plus"}) {
      if (dialog.at(name).contains(t.at)) steps[name] = t.text.at(0).unicode();
    }
  }
  EXPECT_EQ(steps["amount-slider-minus"], char16_t{0xE15B});
  EXPECT_EQ(steps["amount-slider-plus"], char16_t{0xE145});
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, dialog.at("amount-slider-plus").center().toPoint());
  EXPECT_EQ(overlay.amountDialog().amount(), 11);
}

int bagColumnsShown(const InventoryOverlay& overlay) {
  const QRectF first = overlay.cellRect(InventorySource::inventory, 0);
  int n = 0;
  for (std::int64_t i = 0; i < 25; ++i) {
    const QRectF r = overlay.cellRect(InventorySource::inventory, i);
    if (!r.isEmpty() && std::abs(r.top() - first.top()) < 0.5) ++n;
  }
  return n;
}

// The bag screen at a desktop window, a narrow portrait one and a low
// landscape one (and the touch scheme's): the columns of its grid, whose
// cells share the card's width up to the scrollbar's gutter; the hint beside
// the bag's title on the desktop alone; the subtitle counting the bag; and
// every stat chip's texts drawn whole inside the chip.
TEST(BagScreen, EachWindowLaysTheBagOutInItsColumnsWithItsHintAndWholeChips) {
  sim::HeadlessActor hero = bagScreenHero();
  ASSERT_GT(hero.inventory[0].itemClassId, 0);
  bool touch = false;
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  ports.touchScheme = [&] { return touch; };
  InventoryOverlay overlay(std::move(ports), nullptr);
  struct Case {
    const char* name;
    int w, h;
    bool touch;
    int columns;
    bool hint;
    std::vector<std::size_t> chipRows;
    std::vector<QString> chipTips;
  };
  const std::vector<QString> all = {QStringLiteral("Vitality 12345/12345"), QStringLiteral("Mana 9876/9876"),
                                    QStringLiteral("1,234,567 gold"),       QStringLiteral("98,765 Quill Coins"),
                                    QStringLiteral("Damage"),               QStringLiteral("Armor")};
  const std::vector<QString> vitals(all.begin(), all.begin() + 4);
  // A window under 720 wide is compact, but the bag's body is compact only
  // in a panel narrower than 640 (or on the touch scheme).
  for (const Case& c : {Case{"desktop", 1280, 800, false, 5, true, {4, 2}, all},
                        Case{"narrow desktop", 700, 520, false, 5, true, {4, 2}, all},
                        Case{"compact portrait", 600, 900, false, 5, false, {4}, vitals},
                        Case{"compact landscape", 620, 400, false, 6, false, {6}, all},
                        Case{"touch", 1280, 800, true, 6, false, {6}, all}}) {
    SCOPED_TRACE(c.name);
    touch = c.touch;
    overlay.resize(c.w, c.h);
    overlay.openBag();
    overlay.relayout();
    if (!c.touch && c.w >= 720) {
      EXPECT_EQ(overlay.panelRect().size(), QSizeF(920, 600));
    }
    EXPECT_EQ(bagColumnsShown(overlay), c.columns);
    // The cells fill the width: the last of a row ends a gap short of the bar's gutter.
    const double gap = c.hint ? 6 : 4;
    const QRectF last = overlay.cellRect(InventorySource::inventory, c.columns - 1);
    EXPECT_NEAR(overlay.bagBarRect().left() - last.right(), gap, 0.5);
    if (c.hint) {
      // A gear column 286 wide and 12 apart, then the bag card's own inset of 12.
      EXPECT_NEAR(overlay.cellRect(InventorySource::inventory, 0).left(), overlay.panelRect().left() + 14 + 286 + 12 + 12,
                  0.5);
    }
    if (c.w == 1280 && !c.touch) {
      // Three whole rows of 107-pixel cells, and the top of a fourth down to the grid's foot.
      EXPECT_FALSE(overlay.cellRect(InventorySource::inventory, 15).isEmpty());
      EXPECT_TRUE(overlay.cellRect(InventorySource::inventory, 20).isEmpty());
    }
    EXPECT_EQ(overlay.headerSubtitle(), QStringLiteral("3 / 25"));

    const std::vector<quill::testing::PaintedText> painted = quill::testing::paintedTexts(overlay);
    const auto paintedOnce = [&](const QString& text) {
      return std::count_if(painted.begin(), painted.end(), [&](const auto& t) { return t.text == text; });
    };
    EXPECT_EQ(paintedOnce(QStringLiteral("Double-click to use / equip")), c.hint ? 1 : 0);
    EXPECT_EQ(paintedOnce(QStringLiteral("Double-click for details")), 0);
    EXPECT_EQ(paintedOnce(QStringLiteral("3 / 25")), 1) << "the subtitle";

    const auto& chips = overlay.statChips();
    std::vector<QString> tips;
    std::map<int, std::size_t> rows;
    for (const auto& [rect, tip] : chips) {
      tips.push_back(tip);
      ++rows[qRound(rect.top())];
    }
    std::vector<std::size_t> perRow;
    for (const auto& [top, n] : rows) perRow.push_back(n);
    EXPECT_EQ(perRow, c.chipRows);
    EXPECT_EQ(tips, c.chipTips);
    // An icon of the icon font is drawn as a letter of its private range.
    const auto isIcon = [](const QString& text) { return text.size() == 1 && text.front().category() == QChar::Other_PrivateUse; };
    std::vector<QString> labels;
    for (const auto& [rect, tip] : chips) {
      int inside = 0;
      for (const quill::testing::PaintedText& t : painted) {
        if (!rect.contains(t.at + QPointF(0.5, -1)) || isIcon(t.text)) continue;
        ++inside;
        EXPECT_FALSE(t.text.contains(QChar(0x2026)) || t.text.contains(QStringLiteral("..."))) << t.text.toStdString();
        EXPECT_LE(t.at.x() + t.width, rect.right() + 0.5) << "inside its chip: " << t.text.toStdString();
        if (t.text.front().isLetter()) labels.push_back(t.text);
      }
      // The label over the value; compact chips show the value alone.
      EXPECT_EQ(inside, c.hint ? 2 : 1) << tip.toStdString();
    }
    if (c.hint) {
      EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("Vitality"), QStringLiteral("Mana"), QStringLiteral("Gold"),
                                              QStringLiteral("Quill Coins"), QStringLiteral("Damage"),
                                              QStringLiteral("Armor")}));
    }
    // The vitals' value is the longest of its forms that fits, never cut.
    bool vitality = false;
    for (const quill::testing::PaintedText& t : painted) {
      if (!chips.front().first.contains(t.at + QPointF(0.5, -1)) || t.text.front().isLetter() || isIcon(t.text)) {
        continue;
      }
      const std::vector<std::string> forms = resourceLabelCandidates(12345, 12345, {.separator = "/"});
      vitality = std::find(forms.begin(), forms.end(), t.text.toStdString()) != forms.end();
    }
    EXPECT_TRUE(vitality);

    // A category with nothing of it says so.
    overlay.screen().setCategory(sim::ItemCategory::armor);
    const std::vector<quill::testing::PaintedText> filtered = quill::testing::paintedTexts(overlay);
    EXPECT_TRUE(std::any_of(filtered.begin(), filtered.end(),
                            [](const auto& t) { return t.text == QStringLiteral("No armor"); }));
    EXPECT_EQ(bagColumnsShown(overlay), 0);
    overlay.screen().setCategory(sim::ItemCategory::all);
    keepPicture(overlay.grab(), (std::string("bag-") + c.name + ".png").c_str());
    overlay.closeScreen();
  }
}

// The docked bag: as many columns of 48 as its pane holds, at least four,
// and no hint of its own.
TEST(BagScreen, TheDockedBagTakesTheColumnsItsPaneHolds) {
  sim::HeadlessActor hero = bagScreenHero();
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.dataFolder = dataFolder();
  ports.docked = true;
  InventoryOverlay overlay(std::move(ports), nullptr);
  overlay.openBag();
  for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{160, 4}, {250, 5}, {300, 6}, {500, 10}}) {
    SCOPED_TRACE(width);
    overlay.resize(width, 600);
    overlay.relayout();
    EXPECT_EQ(bagColumnsShown(overlay), columns);
    for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(overlay)) {
      EXPECT_FALSE(t.text.startsWith(QStringLiteral("Double-click"))) << t.text.toStdString();
    }
  }
}

// A single click on a bag cell waits out the double-click time before it
// uses the potion; a double click only opens the potion's card.
TEST(BagScreen, ASingleClickWaitsForTheDoubleClickTimeAndADoubleClickOnlyShowsTheCard) {
  sim::HeadlessActor hero = bagScreenHero();
  std::vector<sim::SimIntent> sent;
  InventoryOverlay::Ports ports;
  ports.screen.hero = [&] { return &hero; };
  ports.screen.submit = [&](const sim::SimIntent& intent) {
    sent.push_back(intent);
    return true;
  };
  ports.screen.actorId = [] { return std::string("local"); };
  ports.dataFolder = dataFolder();
  InventoryOverlay overlay(std::move(ports), nullptr);
  overlay.resize(1280, 800);
  overlay.openBag();
  overlay.relayout();
  const QPoint potion = overlay.cellRect(InventorySource::inventory, 0).center().toPoint();
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, potion);
  EXPECT_TRUE(sent.empty()) << "nothing before the double-click time has passed";
  ASSERT_TRUE(waitFor([&] { return !sent.empty(); }, QApplication::doubleClickInterval() + 2000));
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_TRUE(sent.front().is<sim::UseHealingItemIntent>());
  EXPECT_TRUE(overlay.detailsCardRect().isEmpty()) << "a used potion opens no card";

  QTest::mouseDClick(&overlay, Qt::LeftButton, {}, potion);
  ASSERT_TRUE(waitFor([&] { return !overlay.detailsCardRect().isEmpty(); }, 3000));
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  EXPECT_EQ(sent.size(), 1U) << "a double click uses nothing";
  // The card's close button in its top right corner says what it closes; the
  // rest of the card lets nothing under it speak.
  const QRectF card = overlay.detailsCardRect();
  EXPECT_EQ(overlay.tooltipAt(QPointF(card.right() - 18, card.top() + 18)), QStringLiteral("Close item details"));
  EXPECT_EQ(overlay.tooltipAt(card.center()), QString());
  overlay.closeScreen();
}

class InventoryPlay : public ::testing::Test {
 protected:
  void boot(std::shared_ptr<SoloStart> start = nullptr) { bootWith(std::move(start), nullptr); }
  // `before` sets the view up between its making and its boot, as the shell does.
  void bootWith(std::shared_ptr<SoloStart> start, const std::function<void()>& before) {
    view = std::make_unique<GameView>(dataFolder(), [] {});
    if (start) view->setSoloStart(std::move(start));
    if (before) before();
    view->resize(1280, 720);
    view->show();
    view->boot();
    ASSERT_TRUE(waitFor([&] { return view->booted() || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    // The screens come with the world's widget, the boot's last stage.
    ASSERT_TRUE(waitFor([&] { return view->inventoryOverlay() != nullptr; }));
    overlay = view->inventoryOverlay();
    ASSERT_NE(overlay, nullptr);
  }
  sim::HeadlessActor& hero() { return *view->worldRoot()->solo().world().actorState(kLocalActorId); }
  std::int64_t bagIndexOf(std::int64_t classId) {
    for (std::size_t i = 0; i < hero().inventory.size(); ++i) {
      if (hero().inventory[i].itemClassId == classId) return static_cast<std::int64_t>(i);
    }
    return -1;
  }
  std::int64_t heldInBag(std::int64_t classId) {
    std::int64_t n = 0;
    for (const auto& e : hero().inventory) n += e.itemClassId == classId ? e.count : 0;
    return n;
  }
  QPointF centre(InventorySource source, std::int64_t index) {
    overlay->relayout();
    const QRectF r = overlay->cellRect(source, index);
    EXPECT_FALSE(r.isEmpty()) << static_cast<int>(source) << " " << index;
    return r.center();
  }

  std::unique_ptr<GameView> view;
  InventoryOverlay* overlay = nullptr;
};

// A pattern has no combat stats to list: its card says so on a line that
// stands whole above the card's buttons, at a full window and a small one.
TEST_F(InventoryPlay, APatternsCardSaysItHasNoCombatStatsAboveItsButtons) {
  boot();
  if (HasFatalFailure()) return;
  const std::int64_t pattern = inventoryFirstItem([](const sim::ItemData& d) {
    const sim::ForgeRecipeDef* recipe = sim::ForgeCrafting::recipeFor(d.id);
    return recipe != nullptr && recipe->type == sim::ForgeRecipeType::base;
  });
  ASSERT_GT(pattern, 0) << "a forge pattern";
  std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == pattern; });
  sim::HeadlessInventoryEntry entry;
  entry.itemClassId = pattern;
  entry.itemInstanceId = "pattern-1";
  hero().inventory.push_back(entry);
  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  for (const QSize size : {QSize(1280, 720), QSize(800, 480)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    view->resize(size);
    QApplication::processEvents();
    world->setFocus();
    if (!overlay->isScreenOpen()) QTest::keyClick(world, Qt::Key_I);
    ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, centre(InventorySource::inventory, bagIndexOf(pattern)).toPoint());
    ASSERT_TRUE(waitFor([&] { return !overlay->actionRects().empty(); }, 3000));
    keepPicture(view->grab(), size.width() == 1280 ? "pattern-card.png" : "pattern-card-small.png");
    const QRectF line = overlay->noStatsLineRect();
    ASSERT_FALSE(line.isEmpty());
    EXPECT_TRUE(overlay->detailsCardRect().contains(line));
    for (const QRectF& button : overlay->actionRects()) {
      EXPECT_LE(line.bottom(), button.top()) << "the line stands whole above the buttons";
    }
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(overlay->actionRects().empty());
  }
}

TEST_F(InventoryPlay, IOpensTheBagAnItemGoesOnItsSlotAndBackAndAStashStackSplitsWithTheAmountDialog) {
  // What the hero is given to play with, and what the save keeps of it.
  std::optional<CharacterSave> saved;
  auto start = std::make_shared<SoloStart>();
  start->heroName = "Mira";
  start->persist = [&](const sim::HeadlessActor& h) {
    CharacterSave save = saved.value_or(CharacterSave::createNew("Mira", {}, {}, sim::Timestamp{}));
    save.world = captureFromCharacter(h, save.world, {});
    saved = CharacterSave::fromJson(save.toJson());
  };
  // The player's settings file, which keeps the loot filter between sessions.
  const quill::testing::TempDir folder("panels");
  const std::string ini = (folder / "quillmoor.ini").string();
  auto prefs = std::make_unique<QSettingsPreferences>(ini);
  auto settings = std::make_unique<GameUiSettings>(*prefs, [](std::function<void()> task) { task(); });
  const auto keepFilterIn = [&](GameUiSettings& kept) {
    view->setLootFilterStore({.read = [&kept] { return kept.lootFilter(); },
                              .write = [&kept](const sim::LootFilterConfig& f) { kept.setLootFilter(f); }});
  };
  bootWith(start, [&] { keepFilterIn(*settings); });
  // The hero stands below the city's stash from the start: a new place is a new hero.
  const auto tile = stashTileOn(view->worldRoot()->solo().floorMap(sim::kCityFloorId));
  ASSERT_TRUE(tile.has_value()) << "the city has a stash";
  view->worldRoot()->placeHero(sim::kCityFloorId, tile->first, tile->second + 1);
  const std::int64_t helmet = inventoryFirstItem([&](const sim::ItemData& d) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = d.id;
    return d.kind == sim::ItemKind::helmet && d.requiredLevel == 0 && sim::EquipAuthority::canWear(hero(), 8, e);
  });
  const std::int64_t potion = inventoryFirstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::healing && sim::StashAuthority::isStackableItem(d.id);
  });
  ASSERT_GT(helmet, 0) << "a helmet the new hero may wear";
  ASSERT_GT(potion, 0) << "a potion that stacks";
  hero().equipment.erase(8);
  std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == potion || e.itemClassId == helmet; });
  sim::HeadlessInventoryEntry helm;
  helm.itemClassId = helmet;
  helm.itemInstanceId = "play-helmet-1";
  hero().inventory.push_back(helm);
  sim::HeadlessInventoryEntry tonic;
  tonic.itemClassId = potion;
  tonic.count = 5;
  hero().inventory.push_back(tonic);

  // I on the world opens the bag and gear.
  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000)) << "I opens the bag";
  ASSERT_TRUE(waitFor([&] { return overlay->hasFocus(); }, 2000));
  keepPicture(view->grab(), "bag.png");
  // Resting on the gear, the gold and the chips, the pointer is told what they hold.
  EXPECT_EQ(overlay->headerTitle(), QStringLiteral("Backpack"));
  EXPECT_EQ(overlay->tooltipAt(centre(InventorySource::equipment, 8)), QStringLiteral("Empty Helmet slot"));
  hero().gold = 12345;
  // The gold cell sits under the left ring, the spare corner beside the helmet.
  const QPointF goldCell(centre(InventorySource::equipment, 4).x(), centre(InventorySource::equipment, 10).y());
  EXPECT_EQ(overlay->tooltipAt(goldCell), QStringLiteral("12,345 gold"));
  const auto spareCorner = [&] {
    return QPointF(centre(InventorySource::equipment, 3).x(), centre(InventorySource::equipment, 8).y());
  };
  EXPECT_EQ(overlay->tooltipAt(spareCorner()), QString()) << "the full gear grid shows no combat summary";

  // The helmet dragged onto the helmet slot is worn; dragged back, it is in the bag again.
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(helmet)), centre(InventorySource::equipment, 8));
  ASSERT_TRUE(waitFor([&] { return hero().equipment.contains(8) && hero().equipment.at(8).itemClassId == helmet; }))
      << overlay->screen().refusal().value_or("");
  EXPECT_EQ(bagIndexOf(helmet), -1);
  keepPicture(view->grab(), "bag-helmet-worn.png");
  const std::int64_t emptyCell = static_cast<std::int64_t>(hero().inventory.size()) + 2;
  drag(overlay, centre(InventorySource::equipment, 8), centre(InventorySource::inventory, emptyCell));
  ASSERT_TRUE(waitFor([&] { return !hero().equipment.contains(8) && bagIndexOf(helmet) >= 0; }));

  // A drop on the boots slot is refused with a line saying why.
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(helmet)), centre(InventorySource::equipment, 10));
  EXPECT_FALSE(hero().equipment.contains(10) && hero().equipment.at(10).itemClassId == helmet);
  EXPECT_EQ(overlay->screen().refusal(), std::string(kCannotWearThere));

  // A double click shows the details card with its actions.
  QTest::mouseDClick(overlay, Qt::LeftButton, {}, centre(InventorySource::inventory, bagIndexOf(potion)).toPoint());
  ASSERT_TRUE(waitFor([&] { return !overlay->actionRects().empty(); }, 3000));
  EXPECT_EQ(heldInBag(potion), 5) << "a double tap uses nothing";
  keepPicture(view->grab(), "details.png");
  QTest::keyClick(overlay, Qt::Key_Escape);
  EXPECT_TRUE(overlay->actionRects().empty());

  // On a narrow window the gear grid is the compact one: its spare corner
  // holds the combat summary and the one row of chips keeps both purses.
  view->resize(600, 700);
  overlay->grab();
  EXPECT_EQ(overlay->tooltipAt(spareCorner() - QPointF(0, 4)), QStringLiteral("Damage"));
  EXPECT_EQ(overlay->tooltipAt(spareCorner() + QPointF(0, 4)), QStringLiteral("Armor"));
  hero().quillCoins = 2500;
  overlay->grab();
  bool coinsTold = false;
  for (int x = 0; x < overlay->width() && !coinsTold; x += 4) {
    for (int y = overlay->height() / 2; y < overlay->height() && !coinsTold; y += 4) {
      coinsTold = overlay->tooltipAt(QPointF(x, y)) == QStringLiteral("2,500 Quill Coins");
    }
  }
  EXPECT_TRUE(coinsTold) << "the compact view keeps the Quill Coins chip";
  view->resize(1280, 720);

  // The chips: on the desktop the vitals and purses, then damage and armour
  // sharing a row of two; compact beside the bag, all six in one row. Each
  // carries its icon: the heart's red on Vitality, the flame's orange on the
  // Quill Coins.
  struct Shape {
    QSize window;
    std::vector<std::size_t> perRow;
  };
  for (const Shape& shape : {Shape{{1280, 720}, {4, 2}}, Shape{{620, 400}, {6}}}) {
    view->resize(shape.window);
    const QImage shot = overlay->grab().toImage();
    const auto& chips = overlay->statChips();
    ASSERT_EQ(chips.size(), 6u) << shape.window.width();
    std::map<int, std::size_t> rows;
    for (const auto& [rect, tip] : chips) ++rows[qRound(rect.top())];
    std::vector<std::size_t> perRow;
    for (const auto& [top, n] : rows) perRow.push_back(n);
    EXPECT_EQ(perRow, shape.perRow) << shape.window.width();
    EXPECT_EQ(chips[4].second, QStringLiteral("Damage"));
    EXPECT_EQ(chips[5].second, QStringLiteral("Armor"));
    EXPECT_EQ(chips[3].second, QStringLiteral("2,500 Quill Coins"));
    const auto pixelsNear = [&](const QRectF& box, QColor colour) {
      int n = 0;
      const qreal ratio = shot.devicePixelRatio();
      for (int y = qFloor(box.top() * ratio); y < qCeil(box.bottom() * ratio) && y < shot.height(); ++y) {
        for (int x = qFloor(box.left() * ratio); x < qCeil(box.right() * ratio) && x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                           std::abs(c.blue() - colour.blue()) <
                       40
                   ? 1
                   : 0;
        }
      }
      return n;
    };
    EXPECT_GT(pixelsNear(chips[0].first, QColor(0xD9, 0x67, 0x5E)), 8) << "a heart on Vitality, " << shape.window.width();
    EXPECT_GT(pixelsNear(chips[3].first, QColor(0xE5, 0x81, 0x3F)), 8) << "a flame on the Quill Coins, "
                                                                        << shape.window.width();
  }
  view->resize(1280, 720);

  // At scale 2 the same screen in half the logical space: drawn, nothing cut.
  view->resize(640, 360);
  QPixmap twice(QSize(1280, 720));
  twice.setDevicePixelRatio(2);
  view->render(&twice);
  keepPicture(twice, "bag-scale2.png");
  view->resize(1280, 720);

  // I again closes it and gives the keyboard back to the world.
  QTest::keyClick(overlay, Qt::Key_I);
  EXPECT_FALSE(overlay->isScreenOpen());

  // At the city stash: the potions are deposited by a drag, and a part of them comes back.
  const auto& panels = view->worldRoot()->population().hero().interactionPanels();
  ASSERT_TRUE(panels.openStash);
  panels.openStash(sim::kCityFloorId, tile->first, tile->second);
  StashScreenState& stash = view->worldRoot()->stashScreen();
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen() && stash.activeTab() != nullptr; }, 5000));
  EXPECT_EQ(overlay->mode(), InventoryOverlay::Mode::stash);
  EXPECT_EQ(overlay->headerTitle(), QStringLiteral("Account Stash"));
  EXPECT_EQ(overlay->headerSubtitle(), QStringLiteral("Shared storage"));
  keepPicture(view->grab(), "stash-open.png");
  {
    std::set<std::string> shown;
    for (const ShownControl& c : overlay->shownControls()) shown.insert(c.name);
    for (const char* name : {"stash-deposit-all", "stash-withdraw-all", "stash-grid-scrollbar", "stash-bag-scrollbar",
                             "item-category-tab-all"}) {
      EXPECT_TRUE(shown.contains(name)) << name << " among the stash's pieces";
    }
    EXPECT_FALSE(shown.contains("bag-scrollbar")) << "the stash's bag goes by its own name";
  }
  std::int64_t freeSlot = 0;
  while (stash.entryAt(freeSlot) != nullptr) ++freeSlot;
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(potion)), centre(InventorySource::stash, freeSlot));
  ASSERT_TRUE(waitFor([&] { return stash.entryAt(freeSlot) != nullptr; })) << stash.error().value_or("");
  EXPECT_EQ(heldInBag(potion), 0);
  const std::int64_t stored = stash.entryAt(freeSlot)->count;
  ASSERT_GE(stored, 5);
  keepPicture(view->grab(), "stash.png");

  const std::int64_t bagCell = static_cast<std::int64_t>(hero().inventory.size()) + 1;
  drag(overlay, centre(InventorySource::stash, freeSlot), centre(InventorySource::inventory, bagCell));
  ASSERT_TRUE(overlay->amountDialog().isOpen()) << "a stack asks how many";
  {
    std::set<std::string> shown;
    for (const ShownControl& c : overlay->shownControls()) shown.insert(c.name);
    EXPECT_TRUE(shown.contains("amount-slider-dialog"));
    EXPECT_TRUE(shown.contains("amount-slider-confirm"));
    EXPECT_FALSE(shown.contains("stash-deposit-all")) << "the dialog stands over the stash";
  }
  QTest::keyClick(overlay, Qt::Key_2);
  EXPECT_EQ(overlay->amountDialog().amount(), 2);
  // A held 2 counts once: its repeats type nothing more.
  for (int i = 0; i < 2; ++i) {
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"), true);
    QApplication::sendEvent(overlay, &repeat);
  }
  EXPECT_EQ(overlay->amountDialog().amount(), 2);
  keepPicture(view->grab(), "stash-split.png");
  QTest::keyClick(overlay, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return heldInBag(potion) == 2; })) << stash.error().value_or("");
  ASSERT_NE(stash.entryAt(freeSlot), nullptr);
  EXPECT_EQ(stash.entryAt(freeSlot)->count, stored - 2) << "the rest stays in the stash";
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(overlay->isScreenOpen()) << "a tap on the backdrop closes the stash";

  // Q held for a second opens the loot filter.
  world->setFocus();
  QTest::keyPress(world, Qt::Key_Q);
  EXPECT_TRUE(waitFor([&] { return view->lootFilterDialog() != nullptr; }, 5000)) << "Q held opens the loot filter";
  QTest::keyRelease(world, Qt::Key_Q);
  // A step of its ladder is the hero's filter at once.
  auto* filter = dynamic_cast<LootFilterDialog*>(view->lootFilterDialog());
  ASSERT_NE(filter, nullptr);
  filter->relayout();
  const QRectF third = filter->controlRect(QStringLiteral("loot-filter-group-3"));
  ASSERT_FALSE(third.isEmpty());
  QTest::mouseClick(filter, Qt::LeftButton, {}, third.center().toPoint());
  EXPECT_EQ(hero().lootFilter.minGroup, 3);
  keepPicture(view->grab(), "loot-filter.png");
  const QRectF done = filter->controlRect(QStringLiteral("loot-filter-done"));
  QTest::mouseClick(filter, Qt::LeftButton, {}, done.center().toPoint());

  // The helmet worn once more, then the hero saved and restored into a new world.
  ASSERT_TRUE(waitFor(
      [&] {
        QDialog* shown = view->lootFilterDialog();
        return shown == nullptr || !shown->isVisible();
      },
      5000));
  // The closed dialog hands the window back, and with it the keys.
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(helmet)), centre(InventorySource::equipment, 8));
  ASSERT_TRUE(waitFor([&] { return hero().equipment.contains(8); }));
  view->persistHero();
  ASSERT_TRUE(saved.has_value());
  view.reset();
  settings.reset();
  prefs->sync();
  prefs.reset();

  // A new session: the saved hero, and the settings read again from the file.
  auto again = std::make_shared<SoloStart>();
  again->heroName = "Mira";
  again->restore = [&](sim::HeadlessActor& h) { applyToCharacter(*saved, h); };
  prefs = std::make_unique<QSettingsPreferences>(ini);
  settings = std::make_unique<GameUiSettings>(*prefs, [](std::function<void()> task) { task(); });
  bootWith(again, [&] { keepFilterIn(*settings); });
  ASSERT_TRUE(hero().equipment.contains(8)) << "the worn helmet survives the save";
  EXPECT_EQ(hero().equipment.at(8).itemClassId, helmet);
  EXPECT_EQ(bagIndexOf(helmet), -1);
  EXPECT_EQ(heldInBag(potion), 2) << "the split-off potions survive the save";
  EXPECT_EQ(hero().lootFilter.minGroup, 3) << "the loot filter survives the save";
}

// At the city stash the bulk buttons say what they move, and a gem of the bag
// says it is taken out of the stash's reach before it is laid on anything.
TEST_F(InventoryPlay, AtTheStashTheBulkButtonsSayWhatTheyMoveAndABagGemSaysToWithdrawItFirst) {
  boot();
  const auto tile = stashTileOn(view->worldRoot()->solo().floorMap(sim::kCityFloorId));
  ASSERT_TRUE(tile.has_value()) << "the city has a stash";
  view->worldRoot()->placeHero(sim::kCityFloorId, tile->first, tile->second + 1);
  sim::HeadlessInventoryEntry gem;
  gem.itemClassId = inventoryFirstItem([](const sim::ItemData& d) { return d.enhancesWeapon && !d.blessedEnhance; });
  ASSERT_GT(gem.itemClassId, 0);
  gem.count = 2;
  hero().inventory.push_back(gem);
  const auto& panels = view->worldRoot()->population().hero().interactionPanels();
  ASSERT_TRUE(panels.openStash);
  panels.openStash(sim::kCityFloorId, tile->first, tile->second);
  StashScreenState& stash = view->worldRoot()->stashScreen();
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen() && stash.activeTab() != nullptr; }, 5000));
  ASSERT_EQ(overlay->mode(), InventoryOverlay::Mode::stash);

  // Each bulk button is found where its label is painted.
  const auto labelled = [&](const QString& label) {
    for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(*overlay)) {
      if (t.text == label) return QPointF(t.at.x() + t.width / 2, t.at.y() - 3);
    }
    return QPointF(-1, -1);
  };
  const QPointF depositAll = labelled(QStringLiteral("Deposit all"));
  const QPointF withdrawAll = labelled(QStringLiteral("Withdraw all"));
  ASSERT_GE(depositAll.x(), 0);
  ASSERT_GE(withdrawAll.x(), 0);
  EXPECT_EQ(overlay->tooltipAt(depositAll), QStringLiteral("Deposit all items into the stash"));
  EXPECT_EQ(overlay->tooltipAt(withdrawAll), QStringLiteral("Withdraw all items into the backpack"));
  overlay->screen().setCategory(sim::ItemCategory::weapons);
  overlay->relayout();
  EXPECT_EQ(overlay->tooltipAt(depositAll), QStringLiteral("Deposit all weapons into the stash"));
  EXPECT_EQ(overlay->tooltipAt(withdrawAll), QStringLiteral("Withdraw all weapons into the backpack"));
  overlay->screen().setCategory(sim::ItemCategory::all);
  overlay->relayout();

  const std::int64_t at = bagIndexOf(gem.itemClassId);
  ASSERT_GE(at, 0);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, centre(InventorySource::inventory, at).toPoint());
  ASSERT_TRUE(waitFor([&] { return !overlay->detailsCardRect().isEmpty(); }, 3000)) << "a tap inspects at the stash";
  ASSERT_FALSE(overlay->actionRects().empty());
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->actionRects().front().center().toPoint());
  EXPECT_EQ(view->worldRoot()->hudState().banner.text(),
            "Withdraw the gem, then drag it onto a weapon, armor or unique necklace");
  EXPECT_EQ(bagIndexOf(gem.itemClassId), at) << "the hint moves nothing";
}

// The hero one step below the city's stash tile (placing the hero makes it
// afresh: its bag is set after this).
std::pair<std::int64_t, std::int64_t> besideCityStash(GameView& view) {
  const auto tile = stashTileOn(view.worldRoot()->solo().floorMap(sim::kCityFloorId));
  EXPECT_TRUE(tile.has_value()) << "the city has a stash";
  if (!tile) return {0, 0};
  view.worldRoot()->placeHero(sim::kCityFloorId, tile->first, tile->second + 1);
  return *tile;
}

// Beside the city stash, ready for its bars: the hero with the purse given,
// the stash open on its first tab.
StashScreenState& openCityStashWith(GameView& view, InventoryOverlay& overlay, std::int64_t gold,
                                    const std::pair<std::int64_t, std::int64_t>& tile) {
  view.worldRoot()->solo().world().actorState(kLocalActorId)->gold = gold;
  view.worldRoot()->population().hero().interactionPanels().openStash(sim::kCityFloorId, tile.first, tile.second);
  StashScreenState& stash = view.worldRoot()->stashScreen();
  EXPECT_TRUE(waitFor([&] { return overlay.isScreenOpen() && stash.activeTab() != nullptr && !stash.busy(); }, 5000));
  EXPECT_EQ(overlay.mode(), InventoryOverlay::Mode::stash);
  return stash;
}

std::map<std::string, ShownControl> shownByName(InventoryOverlay& overlay) {
  overlay.relayout();
  std::map<std::string, ShownControl> out;
  for (const ShownControl& c : overlay.shownControls()) out[c.name] = c;
  return out;
}

// Presses a piece of the screen where it is drawn, as the player's mouse does.
void press(InventoryOverlay& overlay, const std::string& name) {
  const std::map<std::string, ShownControl> shown = shownByName(overlay);
  ASSERT_TRUE(shown.contains(name)) << name;
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, shown.at(name).rect.center().toPoint());
}

// The texts painted inside a box of the screen.
std::set<QString> paintedIn(InventoryOverlay& overlay, const QRectF& box) {
  std::set<QString> out;
  for (const quill::testing::PaintedText& t : quill::testing::paintedTexts(overlay)) {
    if (box.adjusted(-1, -24, 1, 1).contains(t.at)) out.insert(t.text);
  }
  return out;
}

// Gold moves by a typed amount: the gold buttons are disabled without gold on
// their side, the dialog opens with the maximum the bar showed and keeps it
// while the purse changes, takes only a whole amount from 1 to it (anything
// else leaves it open and sends nothing), and is cancelled by its button,
// by Escape and by a tap beside it, none of which closes the stash.
TEST_F(InventoryPlay, AtTheStashGoldMovesByATypedAmountWithinTheMaximumTheBarShowed) {
  boot();
  if (HasFatalFailure()) return;
  StashScreenState& stash = openCityStashWith(*view, *overlay, 300, besideCityStash(*view));
  if (HasFailure()) return;
  ASSERT_EQ(stash.snapshot()->gold, 0) << "a new stash holds no gold";
  const auto stashGold = [&] { return stash.snapshot() ? stash.snapshot()->gold : -1; };

  // Without gold on its side a transfer button is disabled and a press opens nothing.
  struct Side {
    std::int64_t purse;
    bool depositOn;
  };
  for (const Side side : {Side{0, false}, Side{300, true}}) {
    SCOPED_TRACE("purse " + std::to_string(side.purse));
    hero().gold = side.purse;
    const auto shown = shownByName(*overlay);
    ASSERT_TRUE(shown.contains("stash-gold-deposit") && shown.contains("stash-gold-withdraw"));
    EXPECT_EQ(shown.at("stash-gold-deposit").enabled, side.depositOn);
    EXPECT_FALSE(shown.at("stash-gold-withdraw").enabled) << "the stash holds no gold";
    press(*overlay, "stash-gold-withdraw");
    EXPECT_FALSE(overlay->goldDialog().isOpen());
    if (!side.depositOn) {
      press(*overlay, "stash-gold-deposit");
      EXPECT_FALSE(overlay->goldDialog().isOpen());
    }
  }

  press(*overlay, "stash-gold-deposit");
  ASSERT_TRUE(overlay->goldDialog().isOpen());
  EXPECT_TRUE(overlay->goldDialog().deposit());
  QLineEdit* field = overlay->goldField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->objectName(), QStringLiteral("stash-gold-dialog-field"));
  EXPECT_EQ(field->text(), QStringLiteral("300")) << "it starts at the maximum";
  EXPECT_TRUE(field->hasFocus()) << "the field takes the keys at once";
  {
    const auto shown = shownByName(*overlay);
    for (const char* name :
         {"stash-gold-dialog", "stash-gold-dialog-field", "stash-gold-dialog-cancel", "stash-gold-dialog-confirm"}) {
      EXPECT_TRUE(shown.contains(name)) << name;
    }
    EXPECT_FALSE(shown.contains("stash-gold-deposit")) << "the dialog stands over the bars";
    const std::set<QString> texts = paintedIn(*overlay, shown.at("stash-gold-dialog").rect);
    for (const char* text : {"Deposit gold", "Amount (max 300)", "Cancel", "Confirm"}) {
      EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
  }
  keepPicture(view->grab(), "stash-gold-dialog.png");
  // Keys the field passes on (a lone modifier, a function key) neither close
  // the dialog nor type anything, whichever of the two has the focus.
  for (const int key : {static_cast<int>(Qt::Key_Control), static_cast<int>(Qt::Key_F5)}) {
    QTest::keyClick(field, static_cast<Qt::Key>(key));
    overlay->setFocus();
    QTest::keyClick(overlay, static_cast<Qt::Key>(key));
    EXPECT_TRUE(overlay->goldDialog().isOpen());
    EXPECT_EQ(field->text(), QStringLiteral("300"));
  }
  // A press on the dialog's box takes the focus from the field; what is typed then still goes to it.
  const QPoint box = shownByName(*overlay).at("stash-gold-dialog").rect.topLeft().toPoint() + QPoint(6, 6);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, box);
  EXPECT_TRUE(overlay->hasFocus());
  QTest::keyClicks(overlay, QStringLiteral("7"));
  EXPECT_EQ(field->text(), QStringLiteral("3007")) << "a key typed on the screen goes to the field";
  EXPECT_TRUE(field->hasFocus());

  // The purse grows while the dialog is up: its maximum stays what the bar showed.
  hero().gold = 1000;
  QTest::qWait(300);
  EXPECT_EQ(overlay->goldDialog().maximum(), 300);
  for (const char* typed : {"0", "301", "400", "abc", ""}) {
    SCOPED_TRACE(std::string("typed \"") + typed + "\"");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromUtf8(typed));
    press(*overlay, "stash-gold-dialog-confirm");
    EXPECT_TRUE(overlay->goldDialog().isOpen()) << "refused without a word";
    EXPECT_FALSE(stash.busy()) << "nothing was sent";
  }
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral(" 250 "));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(overlay->goldDialog().isOpen());
  ASSERT_TRUE(waitFor([&] { return !stash.busy() && stashGold() == 250; })) << stash.error().value_or("no answer");
  EXPECT_EQ(hero().gold, 750);
  EXPECT_TRUE(overlay->hasFocus()) << "the keys go back to the stash";
  EXPECT_TRUE(overlay->isScreenOpen());

  // Each way of leaving it without a value sends nothing and keeps the stash open.
  const std::pair<const char*, std::function<void()>> dismissals[] = {
      {"Cancel", [&] { press(*overlay, "stash-gold-dialog-cancel"); }},
      {"Escape", [&] { QTest::keyClick(overlay->goldField(), Qt::Key_Escape); }},
      {"a tap beside it", [&] { QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4)); }},
  };
  for (const auto& [how, dismiss] : dismissals) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(shownByName(*overlay).at("stash-gold-withdraw").enabled);
    press(*overlay, "stash-gold-withdraw");
    ASSERT_TRUE(overlay->goldDialog().isOpen());
    EXPECT_FALSE(overlay->goldDialog().deposit());
    EXPECT_EQ(overlay->goldDialog().maximum(), 250);
    dismiss();
    EXPECT_FALSE(overlay->goldDialog().isOpen());
    EXPECT_FALSE(overlay->goldField()->isVisible());
    EXPECT_TRUE(overlay->isScreenOpen());
    EXPECT_FALSE(stash.busy());
  }
  EXPECT_EQ(stashGold(), 250);
  EXPECT_EQ(hero().gold, 750);

  press(*overlay, "stash-gold-withdraw");
  overlay->goldField()->selectAll();
  QTest::keyClicks(overlay->goldField(), QStringLiteral("100"));
  press(*overlay, "stash-gold-dialog-confirm");
  EXPECT_FALSE(overlay->goldDialog().isOpen());
  ASSERT_TRUE(waitFor([&] { return !stash.busy() && stashGold() == 150; })) << stash.error().value_or("no answer");
  EXPECT_EQ(hero().gold, 850);
}

// The bulk buttons move the chosen category: with nothing of it on their side
// they are disabled and still say what they would move (soon after the
// pointer rests there); a press sends it, and while the world has not yet
// answered neither bulk button works while the gold buttons still do.
TEST_F(InventoryPlay, AtTheStashTheBulkButtonsMoveTheChosenCategoryAndWaitForTheAnswer) {
  boot();
  if (HasFatalFailure()) return;
  const std::int64_t blade = inventoryFirstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && sim::itemCategoryForClass(d.id) == sim::ItemCategory::weapons;
  });
  ASSERT_GT(blade, 0);
  const auto tile = besideCityStash(*view);
  std::erase_if(hero().inventory, [&](const auto& e) {
    const auto category = sim::itemCategoryForClass(e.itemClassId);
    return category == sim::ItemCategory::weapons || category == sim::ItemCategory::materials;
  });
  sim::HeadlessInventoryEntry entry;
  entry.itemClassId = blade;
  hero().inventory.push_back(entry);
  ASSERT_GE(bagIndexOf(blade), 0);
  StashScreenState& stash = openCityStashWith(*view, *overlay, 50, tile);
  if (HasFailure()) return;
  ASSERT_GE(bagIndexOf(blade), 0) << "after the opening";
  const auto stashHolds = [&](sim::ItemCategory category) {
    const sim::StashTabSnapshot* tab = stash.activeTab();
    return tab != nullptr && std::any_of(tab->slots.begin(), tab->slots.end(), [&](const auto& slot) {
             return slot && slot->itemClassId >= 1 && sim::itemCategoryForClass(slot->itemClassId) == category;
           });
  };
  ASSERT_FALSE(stashHolds(sim::ItemCategory::weapons));
  ASSERT_FALSE(stashHolds(sim::ItemCategory::materials));

  // Materials: none on either side.
  press(*overlay, "item-category-tab-materials");
  ASSERT_EQ(overlay->screen().category(), sim::ItemCategory::materials);
  ASSERT_GE(bagIndexOf(blade), 0) << "after the tab";
  auto shown = shownByName(*overlay);
  EXPECT_FALSE(shown.at("stash-deposit-all").enabled);
  EXPECT_FALSE(shown.at("stash-withdraw-all").enabled);
  const QPointF depositAll = shown.at("stash-deposit-all").rect.center();
  EXPECT_EQ(overlay->tooltipAt(depositAll), QStringLiteral("Deposit all materials into the stash"));
  QTest::mouseMove(overlay, depositAll.toPoint() + QPoint(1, 0));
  QTest::mouseMove(overlay, depositAll.toPoint());
  EXPECT_TRUE(waitFor([] { return QToolTip::isVisible(); }, 1500)) << "a disabled button still tells its tooltip";
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Deposit all materials into the stash"));
  QTest::mouseClick(overlay, Qt::LeftButton, {}, depositAll.toPoint());
  EXPECT_FALSE(stash.busy()) << "a disabled bulk button sends nothing";
  QToolTip::hideText();

  // Weapons: the blade is in the bag, none in the stash.
  press(*overlay, "item-category-tab-weapons");
  shown = shownByName(*overlay);
  ASSERT_EQ(overlay->screen().category(), sim::ItemCategory::weapons);
  ASSERT_GE(bagIndexOf(blade), 0) << "the blade is in the bag";
  EXPECT_TRUE(shown.at("stash-deposit-all").enabled) << stash.busy() << " " << (stash.activeTab() != nullptr);
  EXPECT_FALSE(shown.at("stash-withdraw-all").enabled);
  // The solo world answers at once: the link is held back so that the
  // request stays on its way until the test lets it through.
  const auto portsSending = [&](std::function<void(const sim::SimIntent&)> send) {
    return StashScreenState::Ports{.hero = [&] { return view->worldRoot()->solo().hero(); },
                                   .send = std::move(send),
                                   .nowMicros = nullptr,
                                   .canSend = [] { return true; }};
  };
  std::vector<sim::SimIntent> held;
  stash.setPorts(portsSending([&](const sim::SimIntent& intent) { held.push_back(intent); }));
  press(*overlay, "stash-deposit-all");
  ASSERT_EQ(held.size(), 1u);
  const auto* sent = held.front().as<sim::StashDepositAllIntent>();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->category, sim::ItemCategory::weapons) << "the chosen category goes with it";
  ASSERT_TRUE(stash.busy()) << "the request is on its way";
  shown = shownByName(*overlay);
  EXPECT_FALSE(shown.at("stash-deposit-all").enabled) << "in flight";
  EXPECT_FALSE(shown.at("stash-withdraw-all").enabled) << "in flight";
  EXPECT_TRUE(shown.at("stash-gold-deposit").enabled) << "gold still moves while a request is in flight";
  press(*overlay, "stash-deposit-all");
  EXPECT_EQ(held.size(), 1u) << "a second press in flight sends nothing";
  stash.setPorts(
      portsSending([&](const sim::SimIntent& intent) { view->worldRoot()->runtime().submitIntent(intent); }));
  view->worldRoot()->runtime().submitIntent(held.front());
  ASSERT_TRUE(waitFor([&] { return !stash.busy() && stashHolds(sim::ItemCategory::weapons); }))
      << stash.error().value_or("no answer");
  EXPECT_EQ(bagIndexOf(blade), -1);
  shown = shownByName(*overlay);
  EXPECT_FALSE(shown.at("stash-deposit-all").enabled) << "no weapon is left in the bag";
  EXPECT_TRUE(shown.at("stash-withdraw-all").enabled);
  press(*overlay, "stash-withdraw-all");
  ASSERT_TRUE(waitFor([&] { return !stash.busy() && bagIndexOf(blade) >= 0; })) << stash.error().value_or("no answer");
  EXPECT_FALSE(stashHolds(sim::ItemCategory::weapons));
}

// A gold bar narrower than 460 drops the pills' labels and shows icon-only
// transfer buttons that say what they do; a wide one shows both words.
TEST_F(InventoryPlay, ANarrowStashGoldBarShowsIconsOnlyAndAWideOneItsWords) {
  boot();
  if (HasFatalFailure()) return;
  (void)openCityStashWith(*view, *overlay, 1950, besideCityStash(*view));
  if (HasFailure()) return;
  struct Shape {
    QSize window;
    bool compact;
  };
  for (const Shape shape : {Shape{QSize(470, 640), true}, Shape{QSize(1280, 720), false}}) {
    SCOPED_TRACE(std::to_string(shape.window.width()) + "x" + std::to_string(shape.window.height()));
    view->resize(shape.window);
    ASSERT_TRUE(waitFor([&] { return overlay->width() == shape.window.width(); }));
    const auto shown = shownByName(*overlay);
    const QRectF bar = shown.at("stash-gold-bar").rect;
    EXPECT_EQ(bar.width() < 460, shape.compact) << bar.width();
    const QRectF deposit = shown.at("stash-gold-deposit").rect;
    const QRectF withdraw = shown.at("stash-gold-withdraw").rect;
    EXPECT_TRUE(bar.contains(deposit) && bar.contains(withdraw));
    EXPECT_TRUE(bar.contains(shown.at("stash-gold-backpack").rect));
    EXPECT_TRUE(bar.contains(shown.at("stash-gold-stash").rect));
    EXPECT_FALSE(deposit.intersects(shown.at("stash-gold-backpack").rect));
    EXPECT_FALSE(withdraw.intersects(shown.at("stash-gold-stash").rect));
    EXPECT_GE(deposit.height(), 34);
    const std::set<QString> texts = paintedIn(*overlay, bar);
    for (const char* word : {"Backpack", "Stash", "Deposit", "Withdraw"}) {
      EXPECT_EQ(texts.contains(QString::fromUtf8(word)), !shape.compact) << word;
    }
    EXPECT_TRUE(texts.contains(QString::fromStdString(formatCompactCurrency(1950)))) << "the purse shows either way";
    EXPECT_EQ(overlay->tooltipAt(shown.at("stash-gold-backpack").rect.center()),
              QStringLiteral("Backpack: 1,950 gold"));
    EXPECT_EQ(overlay->tooltipAt(shown.at("stash-gold-stash").rect.center()), QStringLiteral("Stash: 0 gold"));
    if (shape.compact) {
      EXPECT_EQ(deposit.size(), QSizeF(34, 34));
      EXPECT_EQ(withdraw.size(), QSizeF(34, 34));
      EXPECT_EQ(overlay->tooltipAt(deposit.center()), QStringLiteral("Deposit gold"));
      EXPECT_EQ(overlay->tooltipAt(withdraw.center()), QStringLiteral("Withdraw gold"));
      keepPicture(view->grab(), "stash-narrow.png");
    } else {
      EXPECT_GT(deposit.width(), 34);
    }
  }
}

TEST_F(InventoryPlay, BesideAWideWorldTheBagStandsDockedWithoutItsChromeAndItsCardWearsWhatItEquips) {
  bootWith(nullptr, [&] { view->setScreenSettingsSource([] { return GameScreenSettings{.sidePanes = true}; }); });
  view->resize(1920, 1080);
  ASSERT_TRUE(waitFor([&] { return view->dockedBag() != nullptr && view->dockedBag()->isVisible(); }, 5000))
      << "a wide window with side panes docks the bag on the left";
  InventoryOverlay* docked = view->dockedBag();
  EXPECT_TRUE(docked->isDocked());
  EXPECT_FALSE(overlay->isScreenOpen()) << "the docked bag is not the bag screen";
  // It stands in the left pane, beside the world rather than over it.
  const QRect inView(docked->mapTo(view.get(), QPoint(0, 0)), docked->size());
  EXPECT_LT(inView.left(), 40);
  EXPECT_LE(inView.right(), 400);
  EXPECT_GT(inView.height(), 400);
  // It takes the pane's card below the card's title, not part of it.
  ASSERT_NE(docked->parentWidget(), nullptr);
  EXPECT_GE(docked->height(), docked->parentWidget()->height() - 60);

  const std::int64_t helmet = inventoryFirstItem([&](const sim::ItemData& d) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = d.id;
    return d.kind == sim::ItemKind::helmet && d.requiredLevel == 0 && sim::EquipAuthority::canWear(hero(), 8, e);
  });
  ASSERT_GT(helmet, 0);
  hero().equipment.erase(8);
  std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == helmet; });
  sim::HeadlessInventoryEntry helm;
  helm.itemClassId = helmet;
  helm.itemInstanceId = "docked-helmet-1";
  hero().inventory.push_back(helm);
  const auto cellOf = [&](std::int64_t index) {
    docked->relayout();
    return docked->cellRect(InventorySource::inventory, index);
  };
  ASSERT_TRUE(waitFor([&] { return !cellOf(bagIndexOf(helmet)).isEmpty(); }, 3000))
      << "the docked bag shows the helmet";

  // No chrome: the pane is the panel, with no close button and no header
  // row above the bag's first cells; no gear grid either (the right pane
  // has the gear).
  EXPECT_EQ(docked->panelRect(), QRectF(docked->rect()));
  EXPECT_TRUE(docked->closeRect().isEmpty());
  EXPECT_LT(cellOf(0).top(), 48.0);
  EXPECT_TRUE(docked->cellRect(InventorySource::equipment, 8).isEmpty());
  keepPicture(view->grab(), "bag-docked.png");

  // The world keeps the keyboard: a click in the docked bag takes no focus,
  // and Escape there closes nothing.
  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::mouseClick(docked, Qt::LeftButton, {}, cellOf(bagIndexOf(helmet)).center().toPoint());
  EXPECT_TRUE(world->hasFocus());
  QTest::keyClick(docked, Qt::Key_Escape);
  EXPECT_TRUE(docked->isVisible());

  // A double click opens its card inside the pane; Equip wears it through the world.
  QTest::mouseDClick(docked, Qt::LeftButton, {}, cellOf(bagIndexOf(helmet)).center().toPoint());
  ASSERT_TRUE(waitFor([&] { return !docked->actionRects().empty(); }, 3000));
  EXPECT_TRUE(QRectF(docked->rect()).contains(docked->detailsCardRect()));
  for (const QRectF& button : docked->actionRects()) {
    EXPECT_TRUE(docked->detailsCardRect().contains(button)) << "every action button lies whole on the narrow card";
  }
  keepPicture(view->grab(), "bag-docked-card.png");
  QTest::mouseClick(docked, Qt::LeftButton, {}, docked->actionRects().front().center().toPoint());
  ASSERT_TRUE(waitFor([&] { return hero().equipment.contains(8) && hero().equipment.at(8).itemClassId == helmet; }))
      << docked->screen().refusal().value_or("");
  ASSERT_TRUE(waitFor([&] { return bagIndexOf(helmet) == -1; }));

  // Dragged out of the bag, a stack is dropped on the ground over the world
  // and nowhere else: over the right pane it stays in the bag.
  const std::int64_t potion =
      inventoryFirstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; });
  ASSERT_GT(potion, 0);
  std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == potion; });
  sim::HeadlessInventoryEntry tonic;
  tonic.itemClassId = potion;
  tonic.count = 3;
  hero().inventory.push_back(tonic);
  ASSERT_TRUE(waitFor([&] { return !cellOf(bagIndexOf(potion)).isEmpty(); }, 3000));
  ASSERT_NE(view->rightDockPane(), nullptr);
  const auto inDocked = [&](QWidget* w) { return QPointF(docked->mapFromGlobal(w->mapToGlobal(w->rect().center()))); };
  drag(docked, cellOf(bagIndexOf(potion)).center(), inDocked(view->rightDockPane()));
  QTest::qWait(300);
  EXPECT_EQ(heldInBag(potion), 3) << "the right pane is not the ground";
  // In a narrower window the right pane has no room for the spells and the
  // hotbar stands over the world, under the world's picture.
  HotbarView* bar = hotbarIn(view->worldRoot()->hud());
  ASSERT_NE(bar, nullptr);
  const auto barOverWorld = [&] {
    return view->dockedBag() == docked && docked->isVisible() && !bar->dockGrid().has_value();
  };
  view->resize(1280, 700);
  ASSERT_TRUE(waitFor(barOverWorld, 5000)) << "the bag docked and the hotbar over the world";
  QTest::qWait(200);
  const auto barLayout = HotbarView::layoutIn(engine::Rect::fromLTWH(0, 0, world->width(), world->height()));
  ASSERT_TRUE(barLayout.has_value());
  const auto& slots = barLayout->slots;
  ASSERT_GT(slots[3].right, slots[3].left);
  const QPointF slotInWorld((slots[3].left + slots[3].right) / 2, (slots[3].top + slots[3].bottom) / 2);
  drag(docked, cellOf(bagIndexOf(potion)).center(),
       QPointF(docked->mapFromGlobal(world->mapToGlobal(slotInWorld.toPoint()))));
  QTest::qWait(300);
  EXPECT_EQ(heldInBag(potion), 3) << "the hotbar over the world is not the ground";
  keepPicture(view->grab(), "bag-docked-hotbar-over-world.png");
  view->resize(1920, 1080);
  ASSERT_TRUE(waitFor([&] { return world->width() > 1000; }, 5000));
  QTest::qWait(200);
  drag(docked, cellOf(bagIndexOf(potion)).center(), inDocked(world) + QPointF(96, 0));
  EXPECT_TRUE(waitFor([&] { return heldInBag(potion) == 0; }, 3000))
      << "over the world the stack is dropped: " << docked->screen().refusal().value_or("");
  EXPECT_TRUE(docked->isVisible());

  // Side panes off: the docked bag goes with its pane, and I still opens the bag screen.
  view->setScreenSettingsSource([] { return GameScreenSettings{}; });
  EXPECT_EQ(view->dockedBag(), nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  EXPECT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
}

TEST_F(InventoryPlay, BindOnAShardedBladesCardOpensTheBarsPopupUnderItsNameAndSummary) {
  boot();
  const std::int64_t blade = inventoryFirstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && !d.twoHanded && !d.usesAmmo && d.manaPerShot <= 0;
  });
  ASSERT_GT(blade, 0);
  sim::HeadlessInventoryEntry sharded;
  sharded.itemClassId = blade;
  sharded.itemInstanceId = "sharded-blade-1";
  sharded.appliedShardClassIds = {9599, 9606};
  hero().inventory.insert(hero().inventory.begin(), sharded);
  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  QTest::mouseDClick(overlay, Qt::LeftButton, {}, centre(InventorySource::inventory, 0).toPoint());
  ASSERT_TRUE(waitFor([&] { return !overlay->actionRects().empty(); }, 3000));
  keepPicture(view->grab(), "details-shards.png");
  // The card is tall enough for both banners above its buttons.
  const std::vector<QRectF> cardButtons = overlay->actionRects();
  EXPECT_GT(cardButtons.front().top() - overlay->detailsCardRect().top(), 36 + 14 + 104 + 2 * (62 + 8))
      << "the header, the icon and two banners";
  // Where Bind stands among the card's buttons for a blade in the bag.
  const auto noop = [] {};
  const std::vector<ItemDetailsAction> offered =
      itemDetailsActions(sharded, {.onDrop = noop, .onEquip = noop, .onBind = noop});
  const auto bind = std::find_if(offered.begin(), offered.end(), [](const auto& a) { return a.label == "Bind"; });
  ASSERT_NE(bind, offered.end());
  const std::vector<QRectF> buttons = overlay->actionRects();
  const auto at = static_cast<std::size_t>(bind - offered.begin());
  ASSERT_LT(at, buttons.size());
  QTest::mouseClick(overlay, Qt::LeftButton, {}, buttons[at].center().toPoint());
  HotbarBindPopupView& popup = view->worldRoot()->hotbarBindPopup();
  ASSERT_TRUE(waitFor([&] { return popup.isOpen(); }, 3000));
  const ItemDetailsViewData card = ItemDetailsViewData::fromItem(sharded, &hero(), {});
  EXPECT_EQ(popup.popup()->title(), card.name);
  EXPECT_EQ(popup.popup()->subtitle(), card.bindSubtitle());
  EXPECT_TRUE(popup.popup()->subtitle().ends_with("Unbound Socket - Winter's Grasp I")) << popup.popup()->subtitle();
  // Past the popup's fade in.
  QTest::qWait(400);
  keepPicture(view->grab(), "bind-popup.png");
}

TEST_F(InventoryPlay, TheBagsScrollbarThumbFollowsTheMouse) {
  boot();
  // More items than the bag shows at once.
  const std::int64_t blade = inventoryFirstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon; });
  ASSERT_GT(blade, 0);
  // A bag over its size shows every row, so the bar has rows to scroll.
  while (hero().inventory.size() < 80) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = blade;
    hero().inventory.push_back(e);
  }
  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  overlay->relayout();
  const QRectF bar = overlay->bagBarRect();
  ASSERT_FALSE(bar.isEmpty());
  EXPECT_EQ(overlay->bagScroll(), 0);
  drag(overlay, QPointF(bar.center().x(), bar.top() + 6), QPointF(bar.center().x(), bar.bottom() + 40));
  EXPECT_GT(overlay->bagScroll(), 0) << "dragged to the foot, the bag shows its last rows";
  const double atFoot = overlay->bagScroll();
  overlay->relayout();
  drag(overlay, QPointF(bar.center().x(), bar.bottom() - 6), QPointF(bar.center().x(), bar.top() - 40));
  EXPECT_EQ(overlay->bagScroll(), 0) << "and back at the head, its first";
  EXPECT_GT(atFoot, 0);
}

TEST_F(InventoryPlay, AGemTappedOntoTheWornSwordAndOneDraggedOntoItAreEachSpentByTheWorld) {
  boot();
  const std::int64_t sword = inventoryFirstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && !d.twoHanded && sim::EnhanceAuthority::takesGems(d.id);
  });
  const std::int64_t gem = inventoryFirstItem([](const sim::ItemData& d) { return d.blessedEnhance && !d.godEnhance; });
  ASSERT_GT(sword, 0);
  ASSERT_GT(gem, 0);
  sim::HeadlessInventoryEntry blade;
  blade.itemClassId = sword;
  blade.itemInstanceId = "play-sword-1";
  hero().equipment[sim::kSlotMainHand] = blade;
  std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == gem; });
  sim::HeadlessInventoryEntry gems;
  gems.itemClassId = gem;
  gems.count = 2;
  hero().inventory.push_back(gems);

  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  // A tap on the gem shows its card and arms it.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, centre(InventorySource::inventory, bagIndexOf(gem)).toPoint());
  ASSERT_TRUE(waitFor([&] { return overlay->screen().gemEnhanceMode() && !overlay->detailsCardRect().isEmpty(); }, 3000));
  ASSERT_TRUE(overlay->screen().detailsData().has_value());
  EXPECT_EQ(overlay->screen().detailsData()->footnote, std::string(kGemFootnote));
  keepPicture(view->grab(), "gem-card.png");
  // A tap beside the card puts the card away; the gem stays armed.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_TRUE(overlay->isScreenOpen());
  EXPECT_FALSE(overlay->screen().detailsItem().has_value());
  ASSERT_TRUE(overlay->screen().gemEnhanceMode());
  EXPECT_EQ(overlay->screen().subtitle(), kGemSubtitle);
  keepPicture(view->grab(), "gem-armed.png");
  // A tap on the worn sword sends the gem to it: the world spends one, and the sword stays worn.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, centre(InventorySource::equipment, sim::kSlotMainHand).toPoint());
  ASSERT_TRUE(waitFor([&] { return heldInBag(gem) == 1; }, 3000)) << overlay->screen().refusal().value_or("");
  ASSERT_TRUE(hero().equipment.contains(sim::kSlotMainHand));
  EXPECT_EQ(hero().equipment.at(sim::kSlotMainHand).itemInstanceId, "play-sword-1");
  EXPECT_FALSE(overlay->screen().gemEnhanceMode());
  // The other gem dragged onto the sword is spent the same way.
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(gem)), centre(InventorySource::equipment, sim::kSlotMainHand));
  ASSERT_TRUE(waitFor([&] { return heldInBag(gem) == 0; }, 3000)) << overlay->screen().refusal().value_or("");
  ASSERT_TRUE(hero().equipment.contains(sim::kSlotMainHand));
  EXPECT_EQ(hero().equipment.at(sim::kSlotMainHand).itemClassId, sword);
  keepPicture(view->grab(), "gem-spent.png");
}

// A busy frame can hold back the pointer's moves until the hold-to-drop time
// has passed: a press whose pointer has already gone on is the start of a
// drag, so a stack of jewels dragged onto the worn greaves is pressed into
// them, one jewel for a level, and never thrown on the ground.
TEST_F(InventoryPlay, AJewelStackDraggedOntoWornGreavesThroughABusyFrameEnhancesThemAndStaysInTheBag) {
  boot();
  const std::int64_t jewel = inventoryFirstItem([](const sim::ItemData& d) { return d.godEnhance; });
  const std::int64_t greaves = inventoryFirstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::trousers && sim::EnhanceAuthority::takesGems(d.id);
  });
  ASSERT_GT(jewel, 0);
  ASSERT_GT(greaves, 0);
  sim::HeadlessInventoryEntry legs;
  legs.itemClassId = greaves;
  legs.itemInstanceId = "play-greaves-1";
  hero().equipment[sim::kSlotTrousers] = legs;
  std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == jewel; });
  sim::HeadlessInventoryEntry jewels;
  jewels.itemClassId = jewel;
  jewels.count = 5;
  hero().inventory.push_back(jewels);

  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  const QPointF from = centre(InventorySource::inventory, bagIndexOf(jewel));
  const QPointF to = centre(InventorySource::equipment, sim::kSlotTrousers);
  QCursor::setPos(overlay->mapToGlobal(from.toPoint()));
  QCoreApplication::processEvents();
  QTest::mousePress(overlay, Qt::LeftButton, {}, from.toPoint());
  // The pointer is already over the greaves, but its move still waits while
  // the frame runs past the hold time; then the waiting work is done.
  QCursor::setPos(overlay->mapToGlobal(to.toPoint()));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  QCoreApplication::processEvents();
  const QPointF step = (to - from) / 4;
  for (int i = 1; i <= 4; ++i) {
    QMouseEvent move(QEvent::MouseMove, from + step * i, overlay->mapToGlobal(from + step * i), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
  }
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, to.toPoint());
  ASSERT_TRUE(waitFor([&] { return hero().equipment.at(sim::kSlotTrousers).enhanceLevel == 1; }, 3000))
      << overlay->screen().refusal().value_or("");
  EXPECT_EQ(heldInBag(jewel), 4) << "one jewel is spent and the rest stay in the bag";
  EXPECT_EQ(hero().equipment.at(sim::kSlotTrousers).itemInstanceId, "play-greaves-1");
  // A second drag, at an even pace, spends one more.
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(jewel)), to);
  ASSERT_TRUE(waitFor([&] { return hero().equipment.at(sim::kSlotTrousers).enhanceLevel == 2; }, 3000))
      << overlay->screen().refusal().value_or("");
  EXPECT_EQ(heldInBag(jewel), 3);
}

// Greaves worn and a stack of five jewels in the bag, the bag open: where a
// jewel drag starts and where it ends.
struct JewelDragScene {
  std::int64_t jewel = 0;
  QPointF from;
  QPointF to;
};

// A press taken late, in the busy frame after the success box goes away,
// finds the pointer already on the greaves: the hold-to-drop time runs out
// before the moves come, and the stack must still go into the greaves, not on
// the ground. A release whose moves never came lands where it let go, and a
// press held still on the stack still drops it.
TEST_F(InventoryPlay, AJewelDragRightAfterTheSuccessBoxClosesGoesIntoTheWornGreavesAndNeverOnTheGround) {
  boot();
  const auto scene = [&]() -> JewelDragScene {
    JewelDragScene out;
    out.jewel = inventoryFirstItem([](const sim::ItemData& d) { return d.godEnhance; });
    const std::int64_t greaves = inventoryFirstItem([](const sim::ItemData& d) {
      return d.kind == sim::ItemKind::trousers && sim::EnhanceAuthority::takesGems(d.id);
    });
    if (out.jewel <= 0 || greaves <= 0) return out;
    sim::HeadlessInventoryEntry legs;
    legs.itemClassId = greaves;
    legs.itemInstanceId = "play-greaves-2";
    hero().equipment[sim::kSlotTrousers] = legs;
    std::erase_if(hero().inventory, [&](const auto& e) { return e.itemClassId == out.jewel; });
    sim::HeadlessInventoryEntry jewels;
    jewels.itemClassId = out.jewel;
    jewels.count = 5;
    hero().inventory.push_back(jewels);
    return out;
  }();
  ASSERT_GT(scene.jewel, 0);
  const std::int64_t jewel = scene.jewel;
  // The client's one queue of celebrations may hold earlier plays' boxes.
  while (upgradeSuccessState().pending() != nullptr) upgradeSuccessState().dismiss();
  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  const auto level = [&] { return hero().equipment.at(sim::kSlotTrousers).enhanceLevel; };
  const QPointF to = centre(InventorySource::equipment, sim::kSlotTrousers);
  const auto successBox = [&] { return view->findChild<UpgradeSuccessOverlay*>(QStringLiteral("upgrade-success")); };

  // A first jewel, at an even pace, and its success box.
  drag(overlay, centre(InventorySource::inventory, bagIndexOf(jewel)), to);
  ASSERT_TRUE(waitFor([&] { return level() == 1; }, 3000)) << overlay->screen().refusal().value_or("");
  ASSERT_TRUE(waitFor([&] { return successBox() != nullptr && successBox()->isVisible(); }, 3000));
  UpgradeSuccessOverlay* box = successBox();
  QTest::mouseClick(box, Qt::LeftButton, {}, box->buttonRect().center().toPoint());
  ASSERT_FALSE(box->isVisible()) << "Continue puts the box away";

  // At once the next jewel, its press taken only once the pointer is on the greaves.
  const QPointF from = centre(InventorySource::inventory, bagIndexOf(jewel));
  QCursor::setPos(overlay->mapToGlobal(to.toPoint()));
  QTest::mousePress(overlay, Qt::LeftButton, {}, from.toPoint());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  QCoreApplication::processEvents();
  EXPECT_EQ(heldInBag(jewel), 4) << "nothing was thrown on the ground while the moves waited";
  const QPointF step = (to - from) / 4;
  for (int i = 1; i <= 4; ++i) {
    QMouseEvent move(QEvent::MouseMove, from + step * i, overlay->mapToGlobal(from + step * i), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
  }
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, to.toPoint());
  ASSERT_TRUE(waitFor([&] { return level() == 2; }, 3000)) << overlay->screen().refusal().value_or("");
  EXPECT_EQ(heldInBag(jewel), 3) << "one jewel is spent and the rest stay in the bag";

  // A release on the greaves whose moves never came is the drag it was.
  upgradeSuccessState().dismiss();
  QCoreApplication::processEvents();
  const QPointF again = centre(InventorySource::inventory, bagIndexOf(jewel));
  QTest::mousePress(overlay, Qt::LeftButton, {}, again.toPoint());
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, to.toPoint());
  ASSERT_TRUE(waitFor([&] { return level() == 3; }, 3000)) << overlay->screen().refusal().value_or("");
  EXPECT_EQ(heldInBag(jewel), 2);

  // Held still on the stack, the press still drops it on the ground.
  upgradeSuccessState().dismiss();
  QCoreApplication::processEvents();
  const QPointF held = centre(InventorySource::inventory, bagIndexOf(jewel));
  QCursor::setPos(overlay->mapToGlobal(held.toPoint()));
  QTest::mousePress(overlay, Qt::LeftButton, {}, held.toPoint());
  ASSERT_TRUE(waitFor([&] { return heldInBag(jewel) == 0; }, 3000)) << "a hold drops the stack";
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, held.toPoint());
  EXPECT_EQ(level(), 3);
}

// A dungeon scroll tapped in the bag is read by the world: the hero goes down
// into the scroll's dungeon, one scroll is spent and the bag closes.
TEST_F(InventoryPlay, ADungeonScrollTappedInTheBagTakesTheHeroIntoItsDungeon) {
  boot();
  const std::int64_t scroll = inventoryFirstItem([](const sim::ItemData& d) {
    return d.opensDungeon() && !d.opensAtBoss && *d.opensInstance == "shallow_cave";
  });
  ASSERT_GT(scroll, 0);
  const std::int64_t startFloor = hero().floorId;
  ASSERT_FALSE(sim::isInstanceFloorId(startFloor));
  sim::HeadlessInventoryEntry scrolls;
  scrolls.itemClassId = scroll;
  scrolls.count = 2;
  hero().inventory.push_back(scrolls);

  auto* world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(world, nullptr);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_I);
  ASSERT_TRUE(waitFor([&] { return overlay->isScreenOpen(); }, 5000));
  QTest::mouseClick(overlay, Qt::LeftButton, {}, centre(InventorySource::inventory, bagIndexOf(scroll)).toPoint());
  ASSERT_TRUE(waitFor([&] { return sim::isInstanceFloorId(hero().floorId); }, 5000))
      << overlay->screen().refusal().value_or("");
  EXPECT_EQ(heldInBag(scroll), 1);
  EXPECT_FALSE(overlay->isScreenOpen());
  // The client follows the hero down onto the dungeon's floor.
  EXPECT_TRUE(waitFor([&] { return view->worldRoot()->floorId() == hero().floorId; }, 5000));
  keepPicture(view->grab(), "dungeon-scroll-read.png");
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
