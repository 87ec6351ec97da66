// The game screen's shortcuts played by real key events through the
// application, and pictures of the HUD at the common window sizes. Run once
// at each interface scale (QT_SCALE_FACTOR 1 and 2); QUILL_HUD_SHOTS=DIR
// keeps the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/game_sfx.h"
#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/legal_pages.h"
#include "client/ui/settings_sheet.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/hud/hud_views.h"
#include "components/game/map/minimap_view.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/world/travel_veil.h"
#include "sim/spells/spell_catalog.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/story/quest_complete_overlay.h"
#include "components/game/hud/quest_complete_state.h"
#include "components/game/overlays/dungeon_completion.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/night_reign_widgets.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/world/connection_lost_overlay.h"
#include "components/game/world/game_overlay_stack.h"
#include "components/game/world/game_top_bar_view.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/qt_pool_probe.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

double interfaceScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

struct HudViewFixture : ::testing::Test {
  MemoryPreferences prefs;
  std::deque<std::function<void()>> frames;
  std::unique_ptr<GameUiSettings> settings;
  std::unique_ptr<GameLocale> locale;
  std::unique_ptr<GameView> view;

  void SetUp() override {
    settings = std::make_unique<GameUiSettings>(prefs, [this](std::function<void()> t) { frames.push_back(t); });
    locale = std::make_unique<GameLocale>(GameLocaleServices{.preferences = &prefs});
    GameLocale::setInstance(locale.get());
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->setSettingsOpener([this] {
      SettingsSheet* sheet = openSettingsSheet(view.get(), *settings, *locale, {});
      if (sheet == nullptr) return;
      view->setSettingsSheet([] { return settingsSheetOpen(); },
                             [shown = QPointer<SettingsSheet>(sheet)] {
                               if (shown) shown->closeSheet();
                             });
    });
  }
  void TearDown() override {
    for (SettingsSheet* sheet : view->findChildren<SettingsSheet*>()) sheet->closeSheet();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GameLocale::setInstance(nullptr);
  }

  // A window of `physical` pixels at the running interface scale.
  void enter(QSize physical) {
    const double s = interfaceScale();
    view->resize(static_cast<int>(physical.width() / s), static_cast<int>(physical.height() / s));
    view->show();
    view->boot();
    // The world root comes a stage before the view shows it with its overlay.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return (view->booted() && view->topOverlay() != nullptr) || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    ASSERT_NE(view->topOverlay(), nullptr);
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // A key as the keyboard delivers it: to the widget with the keyboard, else the window.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view->window();
    QTest::keyClick(target, key, modifiers);
    settle();
  }
  [[nodiscard]] QWidget* gameWidget() const { return view->findChild<QWidget*>(QStringLiteral("game-widget")); }
  // The hero's two bars where the top bar's geometry puts them, in the view's coordinates.
  [[nodiscard]] QRect heroBars() const {
    const TopBarGeometry& g = view->topBar()->geometry();
    const QPoint origin = gameWidget() != nullptr ? gameWidget()->geometry().topLeft() : QPoint();
    return QRect(origin.x() + static_cast<int>(g.health.left), origin.y() + static_cast<int>(g.health.top),
                 static_cast<int>(std::max(g.health.right, g.mana.right) - g.health.left),
                 static_cast<int>(std::max(g.health.bottom, g.mana.bottom) - g.health.top));
  }
  [[nodiscard]] TopOverlayStateManager& manager() const { return view->topOverlay()->manager(); }
  // The card shown for a panel that has no screen of its own yet.
  [[nodiscard]] QWidget* card(const char* name) const { return view->findChild<QWidget*>(QString::fromLatin1(name)); }
};

TEST_F(HudViewFixture, EachShortcutOpensItsPanelAndClosesIt) {
  enter({1280, 720});
  struct Case {
    Qt::Key key;
    const char* card;
    const char* titleName;
    const char* closeName;
    const char* title;
  };
  const Case cases[] = {
      {Qt::Key_O, "panel-card-social", "panel-card-title", "panel-card-close", "Social"},
      {Qt::Key_T, "warp-points-panel", "warp-points-title", "warp-points-close", "Warp Points"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QApplication::focusWidget(), gameWidget()) << c.title << ": the world has the keyboard first";
    press(c.key);
    QWidget* shown = card(c.card);
    ASSERT_NE(shown, nullptr) << c.title;
    EXPECT_TRUE(shown->isVisible()) << c.title;
    auto* title = shown->findChild<QLabel*>(QString::fromLatin1(c.titleName));
    ASSERT_NE(title, nullptr) << c.title;
    EXPECT_EQ(title->text(), QString::fromLatin1(c.title));
    // The card lies wholly inside the window, its close button too.
    auto* close = shown->findChild<QPushButton*>(QString::fromLatin1(c.closeName));
    ASSERT_NE(close, nullptr) << c.title;
    const QRect inView(close->mapTo(view.get(), QPoint(0, 0)), close->size());
    EXPECT_TRUE(view->rect().contains(inView)) << c.title;
    // The warp list drops down clear of the view's buttons.
    if (c.key == Qt::Key_T) {
      for (const char* name : {"game-leave-button", "game-chat-button", "top-bar-inventory"}) {
        const auto* button = view->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        const QRect inView(button->mapTo(view.get(), QPoint(0, 0)), button->size());
        EXPECT_FALSE(shown->geometry().intersects(inView)) << name;
      }
    }
    // While it is open the hero's keys are not play.
    EXPECT_TRUE(view->hotkeysSuppressed()) << c.title;
    press(c.key);
    EXPECT_TRUE(card(c.card) == nullptr || !card(c.card)->isVisible()) << c.title << " closes by its key";
    EXPECT_FALSE(manager().hasOverlayOpen()) << c.title;
    EXPECT_FALSE(view->hotkeysSuppressed()) << c.title;
    EXPECT_EQ(QApplication::focusWidget(), gameWidget()) << c.title << ": the world has the keyboard back";
  }
  // K is the hero's own shop, not a trader's counter: its screen lies in
  // the window, holds the keys while open and gives them back when it closes.
  press(Qt::Key_K);
  EXPECT_EQ(manager().shopVendor(), ShopVendor::personal);
  auto* shop = view->findChild<QWidget*>(QStringLiteral("shop-panel"));
  ASSERT_NE(shop, nullptr);
  EXPECT_TRUE(shop->isVisible());
  EXPECT_TRUE(view->rect().contains(QRect(shop->mapTo(view.get(), QPoint(0, 0)), shop->size())));
  EXPECT_TRUE(view->hotkeysSuppressed());
  press(Qt::Key_Escape);
  EXPECT_FALSE(manager().hasOverlayOpen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == gameWidget(); }, 2000))
      << "the world has the keyboard back";
  // Ctrl+O is O; the close button closes as the key does.
  press(Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(manager().isOpen(TopPanel::social));
  press(Qt::Key_P);
  EXPECT_FALSE(view->worldRoot()->spellbook().isOpen()) << "another panel's key waits while the social panel is open";
  auto* close = card("panel-card-social")->findChild<QPushButton*>(QStringLiteral("panel-card-close"));
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_FALSE(manager().hasOverlayOpen());
}

// The top bar's buttons open what the letters open, say so under the
// pointer in the player's words, and never take the keyboard from the world.
TEST_F(HudViewFixture, TheTopBarsButtonsOpenWhatTheirLettersOpen) {
  view->setUiSettings(settings.get());
  // Tall enough at either scale for the full bar (a short window takes the compact one).
  enter({1920, 1080});
  GameTopBarView* bar = view->topBar();
  ASSERT_NE(bar, nullptr);
  struct Case {
    const char* button;
    const char* tooltip;
    std::function<bool()> open;
  };
  const Case cases[] = {
      {"top-bar-inventory", "Inventory (I)", [&] { return view->inventoryOverlay()->isScreenOpen(); }},
      {"top-bar-spellbook", "Spellbook (P)", [&] { return view->worldRoot()->spellbook().isOpen(); }},
      {"top-bar-shop", "Shop (K)",
       [&] { return manager().isOpen(TopPanel::shop) && manager().shopVendor() == ShopVendor::personal; }},
      {"top-bar-players", "Players (O)", [&] { return manager().isOpen(TopPanel::social); }},
      {"top-bar-character-badge", "Character (C)", [&] { return view->worldRoot()->characterPanel().isOpen(); }},
  };
  for (const Case& c : cases) {
    auto* button = view->findChild<QPushButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr) << c.button;
    // The bar comes back on the world's next frame after a screen closed.
    ASSERT_TRUE(testsupport::waitFor([&] { return button->isVisible(); })) << c.button;
    EXPECT_EQ(button->toolTip(), L10n::render(QString::fromLatin1(c.tooltip))) << c.button;
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << c.button;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(c.open()) << c.button;
    // While it is in front the top bar gives it the screen.
    EXPECT_TRUE(testsupport::waitFor([&] { return !bar->navRow()->isVisible(); })) << c.button;
    // While one screen is in front, another button opens nothing over it.
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("top-bar-players")), Qt::LeftButton);
    settle();
    if (std::string(c.button) != "top-bar-players") {
      EXPECT_FALSE(manager().isOpen(TopPanel::social)) << c.button;
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(c.open()) << c.button << " closes by Escape";
    EXPECT_FALSE(settingsSheetOpen()) << c.button;
    settle();
    if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
  }
  // The chat button opens the chat line and closes it again.
  QPushButton* chat = view->findChild<QPushButton*>(QStringLiteral("game-chat-button"));
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return chat->isVisible(); }));
  QTest::mouseClick(chat, Qt::LeftButton);
  settle();
  EXPECT_TRUE(view->chatEntry()->isVisible());
  view->topBar()->refresh();
  EXPECT_TRUE(bar->button("game-chat-button")->active());
  QTest::mouseClick(chat, Qt::LeftButton);
  settle();
  EXPECT_FALSE(view->chatEntry()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), gameWidget());
}

// The bar's pieces lie inside the window, clear of the hero's bars, of each
// other and of the minimap, at a small window as at a large one.
TEST_F(HudViewFixture, TheTopBarStandsClearOfTheBarsTheMinimapAndEachOther) {
  view->setUiSettings(settings.get());
  enter({1280, 720});
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080), QSize(480, 320)}) {
    view->resize(size);
    settle();
    const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height());
    GameTopBarView* bar = view->topBar();
    const QRect nav = bar->navRow()->geometry();
    const QRect right = bar->rightRow()->geometry();
    const QRect bars = heroBars();
    const QRect badge(bar->badge()->mapTo(view.get(), QPoint(0, 0)), bar->badge()->size());
    ASSERT_FALSE(bars.isEmpty()) << what;
    std::vector<QRect> pieces = {nav, right, bars};
    if (bar->badge()->isVisibleTo(view.get())) pieces.push_back(badge);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(view->rect().contains(pieces[i])) << what << " " << i;
      EXPECT_LE(pieces[i].bottom(), bar->bottom()) << what << " " << i << " inside the strip";
      for (std::size_t j = i + 1; j < pieces.size(); ++j)
        EXPECT_FALSE(pieces[i].intersects(pieces[j])) << what << " " << i << " " << j;
    }
    if (!bar->compact()) {
      // One strip: the navigation at the left, the bars between the two
      // clusters, the badge over them.
      EXPECT_FALSE(bar->portrait()) << what;
      EXPECT_GT(bars.left(), nav.right()) << what;
      EXPECT_LT(bars.right(), right.left()) << what;
      EXPECT_LT(badge.bottom(), bars.top()) << what;
      EXPECT_EQ(badge.left(), bars.left()) << what;
      EXPECT_EQ(badge.width(), bars.width()) << what;
    }
    const auto* leave = view->findChild<QPushButton*>(QStringLiteral("game-leave-button"));
    ASSERT_NE(leave, nullptr);
    EXPECT_GE(leave->geometry().top(), bar->bottom()) << what;
    if (view->minimap() != nullptr && view->minimap()->isVisible()) {
      EXPECT_GE(view->minimap()->geometry().top(), bar->bottom()) << what;
    }
  }
}

// The character sheet takes the bar's place while it is open; however it
// was opened (its letter, the badge, the compact row's bars) and closed
// (its letter, Escape), every piece of the bar comes back where it stood,
// shown, not lit as if under the pointer, and nothing lies over it.
TEST_F(HudViewFixture, TheTopBarComesBackAsItStoodAfterTheCharacterSheetCloses) {
  view->setUiSettings(settings.get());
  enter({1280, 720});
  const double s = interfaceScale();
  GameTopBarView* bar = view->topBar();
  const auto pieces = [&] {
    std::vector<std::pair<std::string, QRect>> out;
    for (const char* name : {"top-bar-inventory", "top-bar-spellbook", "top-bar-shop", "top-bar-players",
                             "game-chat-button", "top-bar-pvp", "game-settings-button"}) {
      TopIconButton* b = bar->button(name);
      if (b == nullptr || !b->isVisibleTo(view.get())) continue;
      out.emplace_back(name, QRect(b->mapTo(view.get(), QPoint(0, 0)), b->size()));
    }
    if (bar->badge()->isVisibleTo(view.get()))
      out.emplace_back("badge", QRect(bar->badge()->mapTo(view.get(), QPoint(0, 0)), bar->badge()->size()));
    if (bar->compactVitals()->isVisibleTo(view.get()))
      out.emplace_back("compact bars", bar->compactVitals()->geometry());
    return out;
  };
  enum class Open { key, badge };
  enum class Close { key, escape };
  for (const QSize physical : {QSize(1280, 720), QSize(1920, 1080)}) {
    view->resize(static_cast<int>(physical.width() / s), static_cast<int>(physical.height() / s));
    settle();
    const auto before = pieces();
    ASSERT_GE(before.size(), 7u);
    const int foot = bar->bottom();
    for (const Open open : {Open::key, Open::badge}) {
      for (const Close close : {Close::key, Close::escape}) {
        const std::string what = std::to_string(physical.width()) + "x" + std::to_string(physical.height()) +
                                 (open == Open::key ? " by C" : " by the badge") +
                                 (close == Close::key ? ", closed by C" : ", closed by Escape");
        if (open == Open::key) {
          press(Qt::Key_C);
        } else {
          // The compact row opens the sheet from its bars, the full one from its badge.
          QWidget* tap = bar->compact() ? static_cast<QWidget*>(bar->compactVitals()) : bar->badge();
          QTest::mouseMove(tap);
          QTest::mouseClick(tap, Qt::LeftButton);
          settle();
        }
        ASSERT_TRUE(view->worldRoot()->characterPanel().isOpen()) << what;
        // The view follows the world's panels at its next frame.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->navRow()->isVisible(); }, 2000))
            << what << ": the sheet takes the bar's place";
        // The pointer leaves for the world while the sheet stands.
        QTest::mouseMove(gameWidget(), gameWidget()->rect().center());
        settle();
        press(close == Close::key ? Qt::Key_C : Qt::Key_Escape);
        ASSERT_FALSE(view->worldRoot()->characterPanel().isOpen()) << what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->navRow()->isVisible(); }, 2000)) << what;
        settle();
        EXPECT_EQ(pieces(), before) << what;
        EXPECT_EQ(bar->bottom(), foot) << what;
        for (const auto& [name, r] : before) {
          // Nothing over it: the view finds the piece itself at its middle.
          QWidget* hit = view->childAt(r.center());
          ASSERT_NE(hit, nullptr) << name << " " << what;
          EXPECT_NE(hit, gameWidget()) << name << " lies under the world at " << what;
        }
        for (const char* name : {"top-bar-inventory", "top-bar-spellbook", "top-bar-shop", "top-bar-players"}) {
          TopIconButton* b = bar->button(name);
          EXPECT_FALSE(b->underMouse()) << name << " " << what;
          EXPECT_FALSE(b->active()) << name << " " << what;
        }
        // The sheet's own letter is the world's again.
        EXPECT_EQ(QApplication::focusWidget(), gameWidget()) << what;
      }
    }
  }
}

// The bar tells the game screen its height in each form, and with side
// panes on the docks beside the world start at its foot, not at the
// window's top; over the docks the strip runs on to the window's edges.
TEST_F(HudViewFixture, WithSidePanesTheDocksStartUnderTheTopBarInEachForm) {
  view->setUiSettings(settings.get());
  view->setScreenSettingsSource([this] {
    return GameScreenSettings{.touch = settings->scheme() == ControlScheme::mobile, .sidePanes = true};
  });
  enter({1920, 1080});
  GameTopBarView* bar = view->topBar();
  // Logical pixels, whatever the display scale: a wide window with room for both docks.
  view->resize(1920, 1080);
  settle();
  struct Form {
    const char* name;
    bool compact;
  };
  double fullHeight = 0;
  for (const Form form : {Form{"full", false}, Form{"compact", true}, Form{"full again", false}}) {
    settings->setCompactTopBar(form.compact);
    bar->refresh();
    settle();
    settle();
    EXPECT_EQ(bar->compact(), form.compact) << form.name;
    const double foot = bar->geometry().bottom();
    ASSERT_GT(foot, 0) << form.name;
    EXPECT_DOUBLE_EQ(gameTopBarHeight().value(), foot) << form.name;
    if (!form.compact) fullHeight = foot;
    // The compact form saves height; the full form's is kept meanwhile.
    EXPECT_DOUBLE_EQ(gameTopBarFullHeight().value(), fullHeight) << form.name;
    const GameScreenLayout& layout = view->screenLayout();
    ASSERT_TRUE(layout.leftDock.has_value()) << form.name;
    ASSERT_TRUE(layout.rightDock.has_value()) << form.name;
    EXPECT_DOUBLE_EQ(layout.leftDock->top, foot) << form.name;
    EXPECT_DOUBLE_EQ(layout.rightDock->top, foot) << form.name;
    auto* left = view->findChild<QWidget*>(QStringLiteral("docked-backpack"));
    auto* right = view->findChild<QWidget*>(QStringLiteral("docked-right-pane"));
    ASSERT_NE(left, nullptr) << form.name;
    ASSERT_NE(right, nullptr) << form.name;
    EXPECT_GE(left->geometry().top(), bar->bottom()) << form.name;
    EXPECT_GE(right->geometry().top(), bar->bottom()) << form.name;
    // The world between the docks still runs up to the window's top, under the bar.
    EXPECT_EQ(gameWidget()->geometry().top(), 0) << form.name;
    // The strip over the left dock: the bar's dark plate, its bronze foot line.
    const QImage shot = view->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const auto at = [&](int x, int y) {
      return shot.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
    };
    const QColor plate = at(left->geometry().center().x(), bar->bottom() - 4);
    const QColor line = at(left->geometry().center().x(), bar->bottom() - 1);
    EXPECT_LT(plate.lightness(), 40) << form.name;
    EXPECT_GT(line.red(), plate.red() + 30) << form.name << " the strip's foot";
  }
  // The touch scheme has no docks; its folded sliver still reports its height.
  settings->setScheme(ControlScheme::mobile);
  settings->setTopBarCollapsed(true);
  bar->refresh();
  settle();
  settle();
  ASSERT_TRUE(bar->collapsed());
  EXPECT_DOUBLE_EQ(gameTopBarHeight().value(), 18);
  EXPECT_DOUBLE_EQ(gameTopBarFullHeight().value(), fullHeight);
  EXPECT_FALSE(view->screenLayout().leftDock.has_value());
  settings->setTopBarCollapsed(false);
  settings->setScheme(ControlScheme::keyboard);
}

// With side panes and no choice of the player's own, the bar turns compact
// exactly when the right pane under the full bar has no room for the spell
// list, and the pane then has it; the player's own choice overrides.
TEST_F(HudViewFixture, WithoutAChoiceTheTopBarTurnsCompactWhenTheRightPaneLacksRoomForTheSpells) {
  view->setUiSettings(settings.get());
  view->setScreenSettingsSource([] { return GameScreenSettings{.sidePanes = true}; });
  enter({1920, 1080});
  GameTopBarView* bar = view->topBar();
  struct Window {
    QSize size;
    bool compact;
    // Whether the pane under the bar then shows the spell list.
    bool spells;
  };
  for (const Window w : {Window{{1920, 800}, false, true}, Window{{1920, 660}, true, true},
                         Window{{1920, 600}, true, false}, Window{{1920, 800}, false, true}}) {
    view->resize(w.size);
    for (int i = 0; i < 4; ++i) settle();
    const std::string at = std::to_string(w.size.width()) + "x" + std::to_string(w.size.height());
    ASSERT_NE(view->rightDockPane(), nullptr) << at;
    EXPECT_EQ(bar->compact(), w.compact) << at;
    EXPECT_EQ(view->rightDockPane()->fitsSpells(), w.spells) << at;
    EXPECT_EQ(settings->compactTopBarFor(), w.compact) << at;
  }
  // The player's own choice of the full bar stands where the pane lacks room.
  view->resize(1920, 660);
  settings->setCompactTopBar(false);
  bar->refresh();
  for (int i = 0; i < 4; ++i) settle();
  EXPECT_FALSE(bar->compact());
  EXPECT_FALSE(view->rightDockPane()->fitsSpells());
}

// The status chips under the bar's right end keep clear of the warp points
// button, which stands under the bar while the minimap is docked beside the
// world and under the floating minimap otherwise.
TEST_F(HudViewFixture, TheStatusChipsKeepClearOfTheWarpPointsButtonWithTheMinimapDockedOrFloating) {
  view->setUiSettings(settings.get());
  enter({1920, 1080});
  for (const bool panes : {true, false}) {
    view->setScreenSettingsSource([panes] { return GameScreenSettings{.sidePanes = panes}; });
    view->resize(1920, 800);
    for (int i = 0; i < 4; ++i) settle();
    const char* form = panes ? "docked" : "floating";
    const StatusChipsView* chips = nullptr;
    for (const auto& child : view->worldRoot()->hud().children().toList()) {
      if (const auto* piece = dynamic_cast<const StatusChipsView*>(child.get())) chips = piece;
    }
    ASSERT_NE(chips, nullptr);
    // A long slow shows its chip from the next frame on.
    SoloWorld& solo = view->worldRoot()->solo();
    solo.world().actorState(solo.hero()->id)->slowSeconds = 600;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chips->shownBoxes().empty(); }, 5000)) << form;
    // A few frames more, drawn in this layout.
    QTest::qWait(200);
    auto* warp = view->findChild<QWidget*>(QStringLiteral("warp-points-button"));
    ASSERT_NE(warp, nullptr);
    ASSERT_TRUE(warp->isVisible()) << form;
    const QPoint origin = gameWidget()->geometry().topLeft();
    for (std::size_t i = 0; i < chips->shownBoxes().size(); ++i) {
      const engine::Rect& b = chips->shownBoxes()[i];
      const QRect chip = QRectF(b.left, b.top, b.width(), b.height()).toAlignedRect().translated(origin);
      EXPECT_FALSE(chip.intersects(warp->geometry())) << form << ": the chip " << chips->shownTexts()[i];
    }
  }
}

// Beside a docked bag the chat line comes down only as far as the centred
// hotbar leaves room for: on a window wide enough that it ends left of the
// bar it goes down to the foot, else it stands over the bar. It never
// starts over the bag.
TEST_F(HudViewFixture, BesideADockedBagTheChatLineComesDownAsFarAsTheHotbarLeavesRoom) {
  view->setScreenSettingsSource([] { return GameScreenSettings{.sidePanes = true}; });
  enter({1920, 1080});
  struct Wide {
    QSize size;
    bool lifted;
  };
  for (const Wide w : {Wide{{1920, 1080}, true}, Wide{{3000, 1080}, false}}) {
    view->resize(w.size);
    settle();
    settle();
    const GameScreenLayout& layout = view->screenLayout();
    ASSERT_TRUE(layout.leftDock.has_value()) << w.size.width();
    const double scale = view->worldRoot()->hudScale();
    const double lift = dockedChatLift(layout.worldWindow.left, scale, w.size.width());
    EXPECT_EQ(lift > 0, w.lifted) << w.size.width();
    const QRect stage = gameWidget()->geometry();
    const QRect chat = view->chatEntry()->geometry();
    EXPECT_EQ(chat.bottom() + 1, stage.bottom() + 1 - 12 - static_cast<int>(std::ceil(lift))) << w.size.width();
    EXPECT_GE(chat.left(), static_cast<int>(layout.worldWindow.left)) << w.size.width();
  }
}

TEST_F(HudViewFixture, AWindowOfAnotherShapeFramesTheMarginsBesideTheWorld) {
  enter({1280, 720});
  struct Shape {
    const char* name;
    QSize size;
  };
  // Past 1920 x 1080 the world grows keeping its shape: a window taller
  // than that (margins above and below it), wider (beside it), and one of
  // the world's own shape (none). A smaller window is all world.
  for (const Shape shape : {Shape{"tall", {2000, 1400}}, Shape{"wide", {2400, 1200}}, Shape{"exact", {1920, 1080}},
                            Shape{"small", {1000, 900}}}) {
    view->resize(shape.size);
    settle();
    const GameScreenLayout& layout = view->screenLayout();
    const std::vector<engine::Rect> margins = gameWorldLetterboxRects(layout.screenSize, layout.stageRect);
    const std::string_view name = shape.name;
    EXPECT_EQ(margins.empty(), name == "exact" || name == "small") << shape.name;
    const QImage shot = view->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const auto at = [&](double x, double y) {
      return shot.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr)).rgba();
    };
    for (const engine::Rect& margin : margins) {
      const QRect m = QRectF(margin.left, margin.top, margin.width(), margin.height()).toRect();
      if (m.width() < 12 || m.height() < 12) continue;
      // Filled, with the bronze line 3 px inside the margin's edge and a dark one inside it.
      const QPoint c = m.center();
      EXPECT_EQ(at(c.x(), c.y()), GameView::kLetterboxFillArgb) << shape.name;
      EXPECT_EQ(at(c.x(), m.top() + 3), GameView::kLetterboxFrameArgb) << shape.name;
      EXPECT_EQ(at(m.left() + 3, c.y()), GameView::kLetterboxFrameArgb) << shape.name;
      EXPECT_EQ(at(c.x(), m.top() + 4), GameView::kLetterboxInnerLineArgb) << shape.name;
      EXPECT_EQ(at(m.right() - 3, c.y()), GameView::kLetterboxFrameArgb) << shape.name;
    }
  }
}

// A window taller than wide ends the navigation row with the right-hand
// buttons; the badge fills the room between them, or takes a row of its own
// under them when its name does not fit there.
TEST_F(HudViewFixture, AWindowTallerThanWideEndsTheNavigationRowWithTheRightHandButtons) {
  view->setUiSettings(settings.get());
  enter({1280, 720});
  struct Case {
    QSize size;
    bool thirdRow;
  };
  const Case cases[] = {{QSize(560, 960), false}, {QSize(340, 700), true}};
  GameTopBarView* bar = view->topBar();
  const auto inView = [&](const QWidget* w) { return QRect(w->mapTo(view.get(), QPoint(0, 0)), w->size()); };
  for (const Case& k : cases) {
    view->resize(k.size);
    settle();
    SCOPED_TRACE(std::to_string(k.size.width()) + "x" + std::to_string(k.size.height()));
    ASSERT_TRUE(bar->portrait());
    EXPECT_EQ(bar->badgeOnThirdRow(), k.thirdRow);
    const QRect nav = bar->navRow()->geometry();
    const QRect right = bar->rightRow()->geometry();
    const QRect badge = inView(bar->badge());
    EXPECT_EQ(right.top(), nav.top()) << "one row holds both clusters";
    EXPECT_EQ(view->width() - 1 - right.right(), nav.left()) << "the right cluster ends the row as it starts";
    const QRect bars = heroBars();
    EXPECT_LT(bars.bottom(), nav.top()) << "the bars lie over the clusters' row";
    EXPECT_EQ(bars.left(), nav.left()) << "and across the width";
    EXPECT_EQ(view->width() - 1 - bars.right(), nav.left());
    std::vector<QRect> pieces = {badge};
    for (const char* name : {"top-bar-inventory", "top-bar-spellbook", "top-bar-shop", "top-bar-players",
                             "game-chat-button", "top-bar-pvp", "game-settings-button"}) {
      const TopIconButton* button = bar->button(name);
      ASSERT_NE(button, nullptr) << name;
      if (button->isVisibleTo(view.get())) pieces.push_back(inView(button));
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(view->rect().contains(pieces[i])) << i;
      EXPECT_FALSE(pieces[i].intersects(bars)) << i;
      for (std::size_t j = i + 1; j < pieces.size(); ++j)
        EXPECT_FALSE(pieces[i].intersects(pieces[j])) << i << " " << j;
    }
    if (k.thirdRow) {
      EXPECT_GE(badge.top(), right.bottom() + 8) << "the badge's own row lies under the buttons";
      EXPECT_EQ(badge.left() - nav.left(), 6);
      EXPECT_EQ(view->width() - 1 - badge.right(), badge.left()) << "and spans the row";
    } else {
      EXPECT_GT(badge.left(), inView(bar->button("top-bar-players")).right());
      EXPECT_LT(badge.right(), right.left()) << "the badge fills the room between the clusters";
      EXPECT_EQ(right.left() - badge.right() - 1, 6);
    }
    const auto* leave = view->findChild<QPushButton*>(QStringLiteral("game-leave-button"));
    ASSERT_NE(leave, nullptr);
    EXPECT_GE(leave->geometry().top(), badge.bottom());
    if (view->minimap() != nullptr && view->minimap()->isVisible()) {
      EXPECT_GE(view->minimap()->geometry().top(), badge.bottom());
      EXPECT_GE(view->minimap()->geometry().top(), right.bottom());
    }
  }
  view->resize(1280, 720);
  settle();
  EXPECT_FALSE(bar->portrait());
  // Back in one strip: the bars between the two clusters, no longer over them.
  EXPECT_EQ(bar->rightRow()->geometry().top(), bar->navRow()->geometry().top());
  EXPECT_GT(heroBars().left(), bar->navRow()->geometry().right());
  EXPECT_LT(heroBars().right(), bar->rightRow()->geometry().left());
}

// The compact form keeps every button, smaller; the touch scheme adds a
// button that folds the bar away and one that brings it back, and the
// desktop scheme shows the bar again without forgetting the choice.
TEST_F(HudViewFixture, TheTopBarTurnsCompactAndFoldsAwayOnTheTouchScheme) {
  view->setUiSettings(settings.get());
  enter({1920, 1080});
  GameTopBarView* bar = view->topBar();
  EXPECT_EQ(bar->button("top-bar-inventory")->size(), QSize(40, 40));
  EXPECT_FALSE(bar->button("top-bar-fold")->isVisible());
  settings->setCompactTopBar(true);
  bar->refresh();
  settle();
  EXPECT_TRUE(bar->compact());
  EXPECT_EQ(bar->button("top-bar-inventory")->size(), QSize(32, 26));
  EXPECT_EQ(bar->button("game-chat-button")->size(), QSize(32, 26));
  EXPECT_EQ(bar->badge()->height(), 26);
  EXPECT_EQ(bar->badge()->objectName(), QStringLiteral("top-bar-character-badge-compact"));
  settings->setCompactTopBar(false);
  settings->setScheme(ControlScheme::mobile);
  bar->refresh();
  settle();
  TopIconButton* fold = bar->button("top-bar-fold");
  ASSERT_TRUE(fold->isVisible());
  EXPECT_EQ(fold->toolTip(), L10n::render(QStringLiteral("Hide top bar")));
  QTest::mouseClick(fold, Qt::LeftButton);
  settle();
  EXPECT_TRUE(settings->topBarCollapsed());
  EXPECT_FALSE(bar->navRow()->isVisible());
  EXPECT_FALSE(bar->rightRow()->isVisible());
  TopIconButton* unfold = bar->button("top-bar-unfold");
  ASSERT_TRUE(unfold->isVisible());
  EXPECT_TRUE(view->rect().contains(unfold->geometry()));
  settings->setScheme(ControlScheme::keyboard);
  bar->refresh();
  settle();
  EXPECT_TRUE(bar->navRow()->isVisible()) << "folding away is the touch scheme's alone";
  EXPECT_TRUE(settings->topBarCollapsed()) << "the stored choice stays";
  settings->setScheme(ControlScheme::mobile);
  bar->refresh();
  settle();
  QTest::mouseClick(bar->button("top-bar-unfold"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(settings->topBarCollapsed());
  EXPECT_TRUE(bar->navRow()->isVisible());
  settings->setScheme(ControlScheme::keyboard);
  // The compact form is one short row; a tap on its bars opens the character sheet.
  settings->setCompactTopBar(true);
  bar->refresh();
  settle();
  EXPECT_EQ(bar->geometry().bottom(), 30);
  QPushButton* vitals = bar->compactVitals();
  ASSERT_TRUE(vitals->isVisible());
  EXPECT_TRUE(vitals->geometry().contains(heroBars())) << "over both bars";
  EXPECT_FALSE(vitals->geometry().intersects(bar->rightRow()->geometry()));
  QTest::mouseClick(vitals, Qt::LeftButton);
  settle();
  EXPECT_TRUE(view->worldRoot()->characterPanel().isOpen());
  view->worldRoot()->characterPanel().close();
  settings->setCompactTopBar(false);
}

// The badge names the class and level; with points to spend it says how
// many and glows; the shield shows the PvP preference and switches it.
TEST_F(HudViewFixture, TheLevelBadgeAndThePvpShieldFollowTheHero) {
  bool pvp = false;
  view->setUiSettings(settings.get());
  view->setPvpPreference([&] { return pvp; }, [&](bool on) { pvp = on; });
  enter({1280, 720});
  GameTopBarView* bar = view->topBar();
  EXPECT_EQ(bar->badge()->shownName(), L10n::render(QStringLiteral("Hunter")));
  EXPECT_FALSE(bar->badge()->glowing());
  EXPECT_EQ(bar->badge()->toolTip(), L10n::render(QStringLiteral("Character (C)")));
  sim::HeadlessActor& hero = *view->soloWorld()->world().actorState(view->soloWorld()->hero()->id);
  hero.hunterClassId = "archer";
  hero.experience = sim::CharacterProgress::experienceForLevel(12);
  ASSERT_GE(unspentSkillPoints(hero), 2) << "a level 12 archer with nothing spent";
  bar->refresh();
  EXPECT_EQ(bar->badge()->shownName(), L10n::render(QStringLiteral("Archer")));
  EXPECT_EQ(bar->badge()->shownLevel(), 12);
  EXPECT_TRUE(bar->badge()->glowing());
  EXPECT_EQ(bar->badge()->toolTip(),
            QStringLiteral("Character (C): %1 skill points to spend").arg(unspentSkillPoints(hero)));
  TopIconButton* shield = bar->button("top-bar-pvp");
  EXPECT_EQ(shield->glyph(), TopBarGlyph::shieldOff);
  QTest::mouseClick(shield, Qt::LeftButton);
  settle();
  EXPECT_TRUE(pvp);
  bar->refresh();
  EXPECT_EQ(shield->glyph(), TopBarGlyph::shieldOn);
  EXPECT_EQ(shield->toolTip(), L10n::render(QStringLiteral("PvP preference (applies when you join multiplayer)")));
}

// The connection dot shows only while connected, in the colour of the
// ping, and under the pointer says the time, the wait for one or the freeze.
TEST(TopBarConnectionDot, ItsColourAndWordsFollowTheLink) {
  QWidget host;
  host.resize(1280, 720);
  std::optional<TopBarConnection> link;
  GameTopBarPorts ports;
  ports.connection = [&] { return link; };
  GameTopBarView bar(ports, &host);
  host.show();
  bar.place(host.rect());
  EXPECT_FALSE(bar.pingDot()->isVisible()) << "no dot while not connected";
  const int narrow = bar.rightReserve();
  struct Case {
    TopBarConnection link;
    PingLevel level;
    const char* words;
  };
  const Case cases[] = {
      {{false, 150}, PingLevel::good, "150 ms"},
      {{false, 151}, PingLevel::fair, "151 ms"},
      {{false, 400}, PingLevel::fair, "400 ms"},
      {{false, 401}, PingLevel::poor, "401 ms"},
      {{false, std::nullopt}, PingLevel::fair, "Measuring ping…"},
      {{true, 20}, PingLevel::poor, "Frozen — no server response"},
  };
  for (const Case& c : cases) {
    link = c.link;
    bar.refresh();
    ASSERT_TRUE(bar.pingDot()->isVisible());
    EXPECT_EQ(bar.pingDot()->level(), c.level) << c.words;
    EXPECT_GT(bar.rightReserve(), narrow) << "the dot takes room of its own";
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(bar.pingDot(), &enter);
    EXPECT_TRUE(bar.pingBox()->isVisible()) << c.words;
    EXPECT_EQ(bar.pingBox()->text().toStdString(),
              GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromUtf8(c.words)).toStdString()));
    EXPECT_LE(bar.pingBox()->geometry().right(), bar.rightRow()->geometry().left()) << "the box stands before the dot";
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(bar.pingDot(), &leave);
    EXPECT_FALSE(bar.pingBox()->isVisible());
  }
  link.reset();
  bar.refresh();
  EXPECT_FALSE(bar.pingDot()->isVisible());
  EXPECT_EQ(bar.rightReserve(), narrow);
}

// The bag, the spellbook, the character sheet and the world map are real
// screens: their letters open them, never a card, and the letter or Escape
// closes them, giving the world the keyboard back.
TEST_F(HudViewFixture, TheRealScreensOpenByTheirLettersAndCloseByTheLetterOrEscape) {
  enter({1280, 720});
  struct Case {
    Qt::Key key;
    const char* what;
    std::function<bool()> open;
  };
  const Case cases[] = {
      {Qt::Key_I, "bag", [&] { return view->inventoryOverlay()->isScreenOpen(); }},
      {Qt::Key_P, "spellbook", [&] { return view->worldRoot()->spellbook().isOpen(); }},
      {Qt::Key_C, "character sheet", [&] { return view->worldRoot()->characterPanel().isOpen(); }},
      {Qt::Key_M, "world map", [&] { return view->worldMap() != nullptr && view->worldMap()->isVisible(); }},
  };
  for (const Case& c : cases) {
    for (const Qt::Key closeKey : {c.key, Qt::Key_Escape}) {
      ASSERT_EQ(QApplication::focusWidget(), gameWidget()) << c.what << ": the world has the keyboard first";
      press(c.key);
      EXPECT_TRUE(c.open()) << c.what;
      EXPECT_EQ(view->topOverlay()->shownPanel(), std::nullopt) << c.what << " shows no card";
      EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("panel-card")), nullptr) << c.what;
      press(closeKey);
      EXPECT_FALSE(c.open()) << c.what << " closes by " << (closeKey == Qt::Key_Escape ? "Escape" : "its key");
      EXPECT_FALSE(settingsSheetOpen()) << c.what;
      settle();
      if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
    }
  }
}

// In the open spellbook C is the book's cast key: the character sheet's
// letter opens nothing behind the book, and the cast answers on the book's
// status line.
TEST_F(HudViewFixture, CInTheOpenSpellbookCastsItsSpellInsteadOfOpeningTheCharacterSheet) {
  enter({1280, 720});
  SpellbookState& book = view->worldRoot()->spellbook();
  press(Qt::Key_P);
  ASSERT_TRUE(book.isOpen());
  ASSERT_TRUE(book.status().empty());
  press(Qt::Key_C);
  EXPECT_FALSE(view->worldRoot()->characterPanel().isOpen()) << "the sheet opened behind the book";
  EXPECT_TRUE(book.isOpen());
  EXPECT_EQ(book.status(), "Already at full health") << "the new hero is unhurt and the book opens on Light Healing";
  press(Qt::Key_Escape);
  EXPECT_FALSE(book.isOpen());
  press(Qt::Key_C);
  EXPECT_TRUE(view->worldRoot()->characterPanel().isOpen()) << "without the book C opens the sheet";
}

// The bag's letter pressed while the world map is in front opens no card
// behind it: closing the map gives back the world with its top bar, and the
// letter then opens the real bag.
TEST_F(HudViewFixture, TheBagLetterNeverOpensAStandInCardBehindTheWorldMap) {
  enter({1280, 720});
  press(Qt::Key_M);
  ASSERT_TRUE(WorldMapOverlayState::instance().isOpen());
  press(Qt::Key_I);
  EXPECT_FALSE(manager().isOpen(TopPanel::inventory));
  press(Qt::Key_Escape);
  ASSERT_FALSE(WorldMapOverlayState::instance().isOpen());
  settle();
  EXPECT_EQ(view->topOverlay()->shownPanel(), std::nullopt);
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("panel-card-bag")), nullptr);
  EXPECT_FALSE(manager().hasOverlayOpen()) << "nothing hides the top bar";
  if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
  press(Qt::Key_I);
  EXPECT_TRUE(view->inventoryOverlay()->isScreenOpen());
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("panel-card")), nullptr);
}

// No sheet's letter pressed while the world map is in front opens a card
// behind it: the character sheet, the spellbook and the chronicle are the
// world's own screens. Closing the map gives back the world with its top
// bar, and the letter then opens the real sheet.
TEST_F(HudViewFixture, NoSheetLetterOpensAStandInCardBehindTheWorldMap) {
  enter({1280, 720});
  struct Sheet {
    Qt::Key key;
    const char* name;
    std::function<bool()> open;
  };
  const Sheet sheets[] = {
      {Qt::Key_C, "the character sheet", [&] { return view->worldRoot()->characterPanel().isOpen(); }},
      {Qt::Key_P, "the spellbook", [&] { return view->worldRoot()->spellbook().isOpen(); }},
      {Qt::Key_J, "the chronicle", [&] { return view->worldRoot()->chronicle().isOpen(); }},
  };
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    ASSERT_EQ(QApplication::focusWidget(), gameWidget());
    press(Qt::Key_M);
    ASSERT_TRUE(WorldMapOverlayState::instance().isOpen());
    press(sheet.key);
    EXPECT_FALSE(manager().hasOverlayOpen()) << "no panel opened behind the map";
    EXPECT_FALSE(sheet.open()) << "nothing opens under the map";
    press(Qt::Key_Escape);
    ASSERT_FALSE(WorldMapOverlayState::instance().isOpen());
    settle();
    EXPECT_EQ(view->topOverlay()->shownPanel(), std::nullopt);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("panel-card")), nullptr) << "a stand-in card over the world";
    EXPECT_FALSE(manager().hasOverlayOpen()) << "nothing hides the top bar";
    if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
    press(sheet.key);
    EXPECT_TRUE(sheet.open()) << "the letter opens the real sheet";
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("panel-card")), nullptr);
    press(sheet.key);
    ASSERT_FALSE(sheet.open());
    settle();
    if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
  }
}

// The chat left while a panel stands over it leaves the hero's keys to the
// world once the panel closes, whichever of the two went first: the bag's
// letter then opens the real bag, never a card.
TEST_F(HudViewFixture, TheChatLeftUnderAPanelGivesTheBagLetterBackToTheWorld) {
  enter({1280, 720});
  // The top bar's Social button where the scale shows it, else what it calls.
  const auto click = [&](const char* name) {
    auto* button = view->findChild<QPushButton*>(QString::fromLatin1(name));
    if (button != nullptr && button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      manager().open(TopPanel::social);
    }
    settle();
  };
  for (const bool chatFirst : {true, false}) {
    const char* order = chatFirst ? "chat, then the panel" : "the panel, then the chat";
    if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
    if (chatFirst) {
      press(Qt::Key_Return);
      ASSERT_EQ(QApplication::focusWidget(), view->chatEntry()) << order;
      click("top-bar-players");
    } else {
      click("top-bar-players");
      view->chatEntry()->show();
      QTest::mouseClick(view->chatEntry(), Qt::LeftButton);
      view->chatEntry()->setFocus(Qt::MouseFocusReason);
      settle();
    }
    ASSERT_TRUE(manager().isOpen(TopPanel::social)) << order;
    EXPECT_TRUE(view->hotkeysSuppressed()) << order;
    // Escape takes the keyboard from the chat first, then closes what is in front.
    press(Qt::Key_Escape);
    EXPECT_NE(QApplication::focusWidget(), view->chatEntry()) << order;
    for (int i = 0; i < 2 && manager().hasOverlayOpen(); ++i) press(Qt::Key_Escape);
    ASSERT_FALSE(manager().hasOverlayOpen()) << order;
    ASSERT_FALSE(settingsSheetOpen()) << order;
    EXPECT_TRUE(testsupport::waitForWithDeletes([&] { return QApplication::focusWidget() == gameWidget(); }, 3000))
        << order;
    EXPECT_FALSE(view->hotkeysSuppressed()) << order;
    press(Qt::Key_I);
    EXPECT_TRUE(view->inventoryOverlay()->isScreenOpen()) << order;
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("panel-card")), nullptr) << order;
    press(Qt::Key_I);
    EXPECT_FALSE(view->inventoryOverlay()->isScreenOpen()) << order;
    if (view->chatEntry()->isVisible()) press(Qt::Key_Escape);
    ASSERT_FALSE(view->chatEntry()->isVisible()) << order;
  }
}

// The warp list drops down from the HUD and keeps it: the top bar, the
// minimap's column and an open chat stay on screen and take their own
// clicks through the list's veil. A panel opened from the top bar puts the
// HUD aside, the list and the chat with it, and closing it brings them back
// as they stood.
TEST_F(HudViewFixture, TheWarpListKeepsTheHudAroundItAndAPanelInFrontPutsBothAside) {
  enter({1280, 720});
  GameTopBarView* bar = view->topBar();
  QWidget* list = card("warp-points-layer");
  ASSERT_EQ(list, nullptr);
  press(Qt::Key_Return);
  ASSERT_TRUE(view->chatEntry()->isVisible());
  press(Qt::Key_Escape);
  ASSERT_TRUE(view->chatEntry()->isVisible()) << "Escape only took the keyboard from the chat";
  press(Qt::Key_T);
  ASSERT_TRUE(manager().isOpen(TopPanel::warpPoints));
  QWidget* dropdown = card("warp-points-panel");
  ASSERT_NE(dropdown, nullptr);
  // The view follows its panels at the next frame: the bar stays.
  QTest::qWait(300);
  settle();
  EXPECT_TRUE(bar->navRow()->isVisible()) << "the top bar went with the warp list open";
  EXPECT_TRUE(dropdown->isVisible());
  EXPECT_TRUE(view->chatEntry()->isVisible());
  EXPECT_TRUE(view->minimap()->isVisible());
  // What the HUD shows is what a click there reaches, not the list's veil.
  TopIconButton* bag = bar->button("top-bar-inventory");
  ASSERT_NE(bag, nullptr);
  const QPoint bagAt = bag->mapTo(view.get(), bag->rect().center());
  EXPECT_EQ(view->childAt(bagAt), bag) << "the veil covers the top bar";
  const QPoint chatAt = view->chatEntry()->geometry().center();
  EXPECT_EQ(view->childAt(chatAt), view->chatEntry()) << "the veil covers the chat line";
  // The bag from the top bar: the list and the chat step aside for it.
  QTest::mouseClick(bag, Qt::LeftButton);
  settle();
  ASSERT_TRUE(view->inventoryOverlay()->isScreenOpen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->chatEntry()->isVisible() && !dropdown->isVisible(); }, 2000))
      << "the chat or the warp list stands over the bag";
  EXPECT_TRUE(manager().isOpen(TopPanel::warpPoints)) << "the list stays open under the bag";
  press(Qt::Key_I);
  ASSERT_FALSE(view->inventoryOverlay()->isScreenOpen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->chatEntry()->isVisible() && dropdown->isVisible(); }, 2000))
      << "the chat and the list come back as they stood";
  EXPECT_TRUE(bar->navRow()->isVisible());
  press(Qt::Key_T);
  EXPECT_FALSE(manager().hasOverlayOpen());
}

// The chat's log and line belong to the HUD: the sheets the world draws
// (the character sheet, the spellbook, the chronicle) are not covered by
// them, and an open chat comes back when the sheet closes.
TEST_F(HudViewFixture, TheChatStepsAsideForTheSheetsTheWorldDrawsAndComesBackAfter) {
  enter({1280, 720});
  struct Sheet {
    Qt::Key key;
    const char* name;
    std::function<bool()> open;
  };
  const Sheet sheets[] = {
      {Qt::Key_C, "the character sheet", [&] { return view->worldRoot()->characterPanel().isOpen(); }},
      {Qt::Key_P, "the spellbook", [&] { return view->worldRoot()->spellbook().isOpen(); }},
      {Qt::Key_J, "the chronicle", [&] { return view->worldRoot()->chronicle().isOpen(); }},
  };
  for (const Sheet& sheet : sheets) {
    press(Qt::Key_Return);
    ASSERT_TRUE(view->chatEntry()->isVisible()) << sheet.name;
    press(Qt::Key_Escape);
    ASSERT_TRUE(view->chatEntry()->isVisible()) << sheet.name;
    if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
    press(sheet.key);
    ASSERT_TRUE(sheet.open()) << sheet.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->chatEntry()->isVisible(); }, 2000))
        << "the chat line lies over " << sheet.name;
    QWidget* log = view->findChild<QWidget*>(QStringLiteral("chat-panel"));
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isVisible()) << "the chat log lies over " << sheet.name;
    press(sheet.key);
    ASSERT_FALSE(sheet.open()) << sheet.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->chatEntry()->isVisible(); }, 2000))
        << "the chat stays away after " << sheet.name;
    press(Qt::Key_Escape);
    ASSERT_FALSE(view->chatEntry()->isVisible()) << sheet.name;
  }
}

// The quest board's foot offers J: over the board J opens the chronicle on
// the giver's story and the board gives way to it, though the board is a
// panel in front, which keeps the other letters from the world.
TEST_F(HudViewFixture, JOverAGiversBoardOpensTheChronicleOnHisStory) {
  enter({1280, 720});
  GameWorldRoot& root = *view->worldRoot();
  root.questBoard().open("dezodu");
  settle();
  ASSERT_TRUE(root.questBoard().isOpen());
  const std::string arc = root.questBoard().storyArc();
  // As in play, the board stands in the layer's list of open panels.
  ASSERT_TRUE(testsupport::waitFor([&] { return manager().isOpen(TopPanel::questBoard); }));
  press(Qt::Key_J);
  EXPECT_TRUE(root.chronicle().isOpen()) << "J over the board opens the chronicle";
  EXPECT_EQ(root.chronicle().arc(), arc);
  EXPECT_FALSE(root.questBoard().isOpen()) << "the board gives way to it";
  EXPECT_TRUE(testsupport::waitFor([&] { return !manager().isOpen(TopPanel::questBoard); }));
  press(Qt::Key_J);
  EXPECT_FALSE(root.chronicle().isOpen()) << "and J closes it again";
}

// The settings sheet in front takes the game's keys: no letter opens the
// world map, a panel or a sheet beneath it, Enter opens no chat line and
// Space does not act, and once Escape has closed it the letters work again.
TEST_F(HudViewFixture, TheSettingsInFrontKeepTheLettersFromOpeningAnythingBeneath) {
  enter({1280, 720});
  press(Qt::Key_Escape);
  ASSERT_TRUE(settingsSheetOpen());
  Character& hero = view->worldRoot()->population().hero();
  for (const Qt::Key key : {Qt::Key_M, Qt::Key_I, Qt::Key_C, Qt::Key_P, Qt::Key_J, Qt::Key_O, Qt::Key_K, Qt::Key_T,
                            Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    press(key);
    EXPECT_TRUE(settingsSheetOpen()) << "the key closed the settings";
    EXPECT_FALSE(WorldMapOverlayState::instance().isOpen()) << "the world map opened beneath the settings";
    EXPECT_FALSE(manager().hasOverlayOpen()) << "a panel opened beneath the settings";
    EXPECT_FALSE(view->inventoryOverlay()->isScreenOpen());
    EXPECT_FALSE(view->worldRoot()->characterPanel().isOpen());
    EXPECT_FALSE(view->worldRoot()->spellbook().isOpen());
    EXPECT_FALSE(view->worldRoot()->chronicle().isOpen());
    EXPECT_FALSE(view->chatEntry()->isVisible()) << "the chat line opened beneath the settings";
    EXPECT_EQ(hero.target(), nullptr) << "Space acted beneath the settings";
    WorldMapOverlayState::instance().close();
    manager().closeAnyOverlay();
    view->inventoryOverlay()->closeScreen();
    settle();
  }
  press(Qt::Key_Escape);
  ASSERT_TRUE(testsupport::waitForWithDeletes([] { return !settingsSheetOpen(); }, 3000));
  settle();
  if (QApplication::focusWidget() != gameWidget()) gameWidget()->setFocus();
  press(Qt::Key_M);
  EXPECT_TRUE(WorldMapOverlayState::instance().isOpen()) << "M opens the map over the bare world";
  press(Qt::Key_Escape);
  EXPECT_FALSE(WorldMapOverlayState::instance().isOpen());
}

TEST_F(HudViewFixture, EscapeClosesWhatIsInFrontThenOpensTheSettings) {
  enter({1280, 720});
  QLineEdit* chat = view->chatEntry();
  press(Qt::Key_Return);
  ASSERT_TRUE(chat->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), chat);
  // Letters typed in the chat are the chat's.
  press(Qt::Key_I);
  EXPECT_FALSE(manager().hasOverlayOpen());
  EXPECT_EQ(chat->text(), QStringLiteral("i"));
  chat->clear();
  press(Qt::Key_Escape);
  EXPECT_TRUE(chat->isVisible()) << "the first Escape only takes the keyboard from the chat";
  EXPECT_NE(QApplication::focusWidget(), chat);
  press(Qt::Key_Escape);
  EXPECT_FALSE(chat->isVisible());
  // A panel goes before the settings.
  press(Qt::Key_O);
  ASSERT_TRUE(manager().isOpen(TopPanel::social));
  press(Qt::Key_Escape);
  EXPECT_FALSE(manager().hasOverlayOpen());
  EXPECT_FALSE(settingsSheetOpen());
  press(Qt::Key_Escape);
  EXPECT_TRUE(settingsSheetOpen());
  press(Qt::Key_Escape);
  EXPECT_TRUE(testsupport::waitForWithDeletes([] { return !settingsSheetOpen(); }, 3000));
  // The world map closes before anything else.
  press(Qt::Key_M);
  ASSERT_TRUE(WorldMapOverlayState::instance().isOpen());
  press(Qt::Key_Escape);
  EXPECT_FALSE(WorldMapOverlayState::instance().isOpen());
  EXPECT_FALSE(settingsSheetOpen());
}

// The world map opened over the bag closes by Escape back onto the bag,
// which keeps the keys: the next Escape closes the bag, and only the one
// after opens the settings (and one more closes them).
TEST_F(HudViewFixture, EscapeGoesBackThroughTheWorldMapAndTheBagBeforeTheSettings) {
  enter({1280, 720});
  InventoryOverlay* bag = view->inventoryOverlay();
  press(Qt::Key_I);
  ASSERT_TRUE(bag->isScreenOpen());
  press(Qt::Key_M);
  ASSERT_TRUE(WorldMapOverlayState::instance().isOpen());
  press(Qt::Key_Escape);
  EXPECT_FALSE(WorldMapOverlayState::instance().isOpen());
  EXPECT_TRUE(bag->isScreenOpen()) << "the map closes alone";
  EXPECT_EQ(keyboardHolder(view.get()), bag) << "the bag in front has the keys again";
  press(Qt::Key_Escape);
  EXPECT_FALSE(bag->isScreenOpen()) << "the bag closes before the settings open";
  EXPECT_FALSE(settingsSheetOpen());
  press(Qt::Key_Escape);
  EXPECT_TRUE(settingsSheetOpen()) << "with nothing open, Escape opens the settings";
  press(Qt::Key_Escape);
  EXPECT_TRUE(testsupport::waitForWithDeletes([] { return !settingsSheetOpen(); }, 3000));
  EXPECT_FALSE(bag->isScreenOpen());
  settle();
  press(Qt::Key_Escape);
  EXPECT_TRUE(settingsSheetOpen()) << "each Escape over the bare world opens them again";
}

// Enter that puts a spell's celebration away opens the chat line, and the
// line keeps the keyboard: what is typed next is the line's, never the
// letters' panels or the hotbar's digits. So too once a class's card,
// closed by its button, hands over to the celebration.
TEST_F(HudViewFixture, EnterThatPutsACelebrationAwayOpensTheChatWithTheKeyboard) {
  enter({1280, 720});
  QLineEdit* chat = view->chatEntry();
  auto* notice = view->findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
  ASSERT_NE(notice, nullptr);
  const std::vector<const sim::SpellDef*> spells = sim::Spells::all();
  ASSERT_GE(spells.size(), 2U);
  for (const bool classFirst : {false, true}) {
    SCOPED_TRACE(classFirst ? "after a class card" : "a celebration alone");
    spellUnlockState().enqueue(*spells[classFirst ? 1 : 0]);
    if (classFirst) classUnlockState().show(sim::HunterClass::archer);
    settle();
    ASSERT_TRUE(notice->isVisible());
    if (classFirst) {
      auto* ok = notice->findChild<QPushButton*>(QStringLiteral("game-acknowledgement-ok"));
      ASSERT_NE(ok, nullptr);
      QTest::mouseClick(ok, Qt::LeftButton);
      settle();
      ASSERT_TRUE(notice->isVisible()) << "the spell's celebration follows the class";
    }
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(notice->isVisible());
    ASSERT_TRUE(chat->isVisible());
    EXPECT_EQ(keyboardHolder(view.get()), chat);
    QTest::keyClicks(keyboardHolder(view.get()), QStringLiteral("/tp 44 p"));
    settle();
    EXPECT_EQ(chat->text(), QStringLiteral("/tp 44 p"));
    EXPECT_FALSE(manager().isOpen(TopPanel::warpPoints)) << "T is typed, not the warp list";
    EXPECT_FALSE(view->worldRoot()->spellbook().isOpen()) << "P is typed, not the spellbook";
    chat->clear();
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    ASSERT_FALSE(chat->isVisible());
    ASSERT_FALSE(settingsSheetOpen());
    gameWidget()->setFocus();
  }
}

// A dialog of the game's own, closed where no window manager hands the
// activation back, leaves the game's window without it: the system still
// sends it the keys, at the widget that last had them, while Qt sees no
// focus at all.
void leaveTheWindowInactiveByADialog(QWidget* over) {
  auto* dialog = new QDialog(over->window());
  dialog->show();
  dialog->activateWindow();
  testsupport::waitFor([&] { return QApplication::activeWindow() == dialog; });
  delete dialog;
  QApplication::processEvents();
}

// Enter on "You are dead." starts the hero over at once, wherever the
// keyboard is: with the world, with no widget, or in a window a closed
// dialog left without its activation.
TEST_F(HudViewFixture, EnterStartsTheFallenHeroOverWhereverTheKeysGo) {
  enter({1280, 720});
  auto* death = view->findChild<QWidget*>(QStringLiteral("death-overlay"));
  ASSERT_NE(death, nullptr);
  Character& hero = view->worldRoot()->population().hero();
  struct Case {
    const char* where;
    std::function<void()> place;
  };
  const Case cases[] = {
      {"the world", [&] { gameWidget()->setFocus(); }},
      {"no widget", [&] {
         if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
       }},
      {"an inactive window", [&] {
         gameWidget()->setFocus();
         leaveTheWindowInactiveByADialog(view.get());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    view->soloWorld()->world().actorState(kLocalActorId)->hp = 0;
    view->worldRoot()->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
    settle();
    ASSERT_TRUE(hero.dead());
    ASSERT_TRUE(death->isVisible());
    c.place();
    QWidget* target = keyboardHolder(view.get()) != nullptr ? keyboardHolder(view.get()) : view->window();
    QTest::keyClick(target, Qt::Key_Return);
    settle();
    EXPECT_FALSE(hero.dead()) << "Enter started the hero over";
    EXPECT_FALSE(death->isVisible());
    EXPECT_FALSE(view->chatEntry()->isVisible()) << "the key was the death screen's, not the chat's";
    view->window()->activateWindow();
    settle();
  }
}

// Space is the attack key: held as the hero falls, its repeats and a fresh
// press on "You are dead." leave the hero dead, wherever the keyboard is,
// also after "Start over" was clicked in an earlier death and after a Tab
// (a button that took the keyboard would answer Space with a click).
TEST_F(HudViewFixture, SpaceHeldOrPressedAsTheHeroFallsNeverStartsItOver) {
  enter({1280, 720});
  auto* death = view->findChild<QWidget*>(QStringLiteral("death-overlay"));
  ASSERT_NE(death, nullptr);
  auto* startOver = death->findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
  ASSERT_NE(startOver, nullptr);
  Character& hero = view->worldRoot()->population().hero();
  const auto fall = [&] {
    view->soloWorld()->world().actorState(kLocalActorId)->hp = 0;
    view->worldRoot()->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
    settle();
  };
  const auto keyboard = [&]() -> QWidget* {
    return keyboardHolder(view.get()) != nullptr ? keyboardHolder(view.get()) : view->window();
  };
  struct Case {
    const char* where;
    std::function<void()> place;
  };
  const Case cases[] = {
      {"the world", [&] { gameWidget()->setFocus(); }},
      {"no widget", [&] {
         if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
       }},
      {"an inactive window", [&] {
         gameWidget()->setFocus();
         leaveTheWindowInactiveByADialog(view.get());
       }},
      {"after a click on Start over", [&] {
         gameWidget()->setFocus();
         fall();
         ASSERT_TRUE(death->isVisible());
         QTest::mouseClick(startOver, Qt::LeftButton);
         settle();
         ASSERT_FALSE(hero.dead()) << "the click started the hero over";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    c.place();
    // Down while alive, as the blows land.
    QWidget* held = keyboard();
    QTest::keyPress(held, Qt::Key_Space);
    settle();
    fall();
    ASSERT_TRUE(hero.dead());
    ASSERT_TRUE(death->isVisible());
    for (int i = 0; i < 3; ++i) {
      QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
      QApplication::sendEvent(held, &repeat);
      settle();
    }
    QTest::keyRelease(held, Qt::Key_Space);
    settle();
    EXPECT_TRUE(hero.dead()) << "the held attack key started the hero over";
    // Tab walks the keyboard through what takes it; the button is not on the way.
    QTest::keyClick(keyboard(), Qt::Key_Tab);
    settle();
    EXPECT_NE(QApplication::focusWidget(), startOver) << "Tab handed the button the keyboard";
    QTest::keyClick(keyboard(), Qt::Key_Space);
    settle();
    EXPECT_TRUE(hero.dead()) << "Space on the death screen started the hero over";
    EXPECT_TRUE(death->isVisible());
    // The screen still answers its own key.
    QTest::keyClick(keyboard(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(hero.dead());
    view->window()->activateWindow();
    settle();
  }
}

// The death screen dims the whole screen: a creature's name beside the hero,
// bright over the living world, comes out as dim as the ground under it, and
// so does the HUD; only the words' plate and "Start over" stand out.
TEST_F(HudViewFixture, TheDeathScreenDimsTheCreaturesNamesAndTheHudWithTheWorld) {
  enter({1280, 720});
  auto* death = view->findChild<QWidget*>(QStringLiteral("death-overlay"));
  ASSERT_NE(death, nullptr);
  const sim::HeadlessActor* hero = view->soloWorld()->hero();
  ASSERT_NE(hero, nullptr);
  sim::HeadlessMonsterSnapshot wolf;
  wolf.entityId = 880001;
  wolf.creatureId = wolf.spriteId = 1;
  wolf.floorId = hero->floorId;
  wolf.x = hero->x + 16;
  wolf.y = hero->y;
  wolf.hp = wolf.maxHp = 50;
  wolf.alive = true;
  (void)view->soloWorld()->world().spawnMonster(std::move(wolf));
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return view->worldRoot()->population().creatures().find(880001) != nullptr; }));
  settle();
  // The brightest of the world's pixels, with the words and the button left out.
  const auto brightest = [&](const QImage& shot, const std::vector<QRect>& skip) {
    const double dpr = shot.devicePixelRatio();
    const QRect world = gameWidget()->geometry();
    int most = 0;
    for (int y = world.top(); y <= world.bottom(); y += 1) {
      for (int x = world.left(); x <= world.right(); x += 1) {
        const QPoint at(x, y);
        if (std::any_of(skip.begin(), skip.end(), [&](const QRect& r) { return r.contains(at); })) continue;
        const QColor c = shot.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
        most = std::max({most, c.red(), c.green(), c.blue()});
      }
    }
    return most;
  };
  const int alive = brightest(view->grab().toImage(), {});
  ASSERT_GT(alive, 200) << "the living world shows its bright names";
  view->soloWorld()->world().actorState(kLocalActorId)->hp = 0;
  view->worldRoot()->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
  settle();
  ASSERT_TRUE(death->isVisible());
  auto* title = death->findChild<QLabel*>(QStringLiteral("death-overlay-title"));
  auto* startOver = death->findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(startOver, nullptr);
  const QPoint origin = death->mapTo(view.get(), QPoint(0, 0));
  const int margin = DeathOverlay::kTitlePlateMargin;
  const std::vector<QRect> words = {title->geometry().adjusted(-margin, -margin, margin, margin).translated(origin),
                                    startOver->geometry().adjusted(-2, -2, 2, 2).translated(origin)};
  // What lies under a black veil of alpha 150 keeps at most 105 of 255.
  EXPECT_LE(brightest(view->grab().toImage(), words), 110) << "something bright is drawn over the death screen's dim";
}

// A panel opened by its letter takes the keyboard off the world, in a
// window a closed dialog left inactive too (the system still sends the
// keys to the window's focus widget there), and closing it gives the
// keyboard back to the world.
TEST_F(HudViewFixture, APanelTakesTheKeysOffTheWorldInAnActiveOrAnInactiveWindow) {
  enter({1280, 720});
  struct Case {
    const char* where;
    bool active;
    Qt::Key key;
    TopPanel panel;
  };
  const Case cases[] = {
      {"Social, the window active", true, Qt::Key_O, TopPanel::social},
      {"Social, a closed dialog left the window inactive", false, Qt::Key_O, TopPanel::social},
      {"Warp Points, a closed dialog left the window inactive", false, Qt::Key_T, TopPanel::warpPoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    gameWidget()->setFocus();
    settle();
    if (!c.active) {
      leaveTheWindowInactiveByADialog(view.get());
      ASSERT_EQ(QApplication::focusWidget(), nullptr) << "Qt reports no focus";
    }
    ASSERT_EQ(keyboardHolder(view.get()), gameWidget()) << "the world holds the window's keyboard";
    // As the system sends them: to the window, which gives them to its focus widget.
    QTest::keyClick(view->window()->windowHandle(), c.key);
    settle();
    ASSERT_TRUE(manager().isOpen(c.panel));
    EXPECT_NE(view->window()->focusWidget(), gameWidget()) << "the panel's keys are no longer the world's";
    EXPECT_NE(keyboardHolder(view.get()), gameWidget());
    QTest::keyClick(view->window()->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(manager().isOpen(c.panel)) << "Escape reached the panel";
    EXPECT_EQ(keyboardHolder(view.get()), gameWidget()) << "the world has the keyboard back";
    view->window()->activateWindow();
    settle();
  }
}

// A line the player sends sounds as sent, once it has left; an empty line,
// or one the chat rules held back, sends nothing and sounds nothing.
TEST_F(HudViewFixture, ALineSentFromTheChatSoundsAsSent) {
  enter({1280, 720});
  QLineEdit* chat = view->chatEntry();
  bool agree = true;
  view->setChatTermsGate([&](QWidget*, std::function<void(bool, std::string)> done) { done(agree, {}); });
  std::vector<std::string> heard;
  GameSfx::setPlayer([&](std::string_view key) { heard.emplace_back(key); });
  const auto sendsSound = [&](const QString& typed) {
    if (!chat->isVisible()) press(Qt::Key_Return);
    chat->setFocus();
    chat->setText(typed);
    heard.clear();
    QTest::keyClick(chat, Qt::Key_Return);
    settle();
    return std::count(heard.begin(), heard.end(), std::string("social/chat_send"));
  };
  EXPECT_EQ(sendsSound(QStringLiteral("hello")), 1);
  EXPECT_EQ(sendsSound(QStringLiteral("   ")), 0) << "a blank line sends nothing";
  agree = false;
  EXPECT_EQ(sendsSound(QStringLiteral("held back")), 0) << "the rules were not agreed to";
  GameSfx::setPlayer(nullptr);
}

// A line said after the chat's rules were agreed to in their dialog gives
// the keys back to the world, in a window that is active again: Enter then
// opens the chat once more, and the hero's keys reach the world.
TEST_F(HudViewFixture, ALineSaidAfterTheChatRulesDialogGivesTheWorldItsKeysBack) {
  enter({1280, 720});
  QLineEdit* chat = view->chatEntry();
  view->setChatTermsGate([](QWidget* parent, std::function<void(bool, std::string)> done) {
    leaveTheWindowInactiveByADialog(parent);
    done(true, {});
  });
  press(Qt::Key_Return);
  ASSERT_EQ(keyboardHolder(view.get()), chat);
  QTest::keyClicks(chat, QStringLiteral("hello"));
  QTest::keyClick(chat, Qt::Key_Return);
  settle();
  EXPECT_FALSE(chat->isVisible());
  EXPECT_NE(QApplication::activeWindow(), nullptr) << "the window has its activation back";
  EXPECT_EQ(QApplication::focusWidget(), gameWidget());
  press(Qt::Key_Return);
  EXPECT_TRUE(chat->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), chat);
}

// The chat rules dialog holds the keyboard while it is up: keys typed then,
// whether they come to the window behind it or to the widget that had the
// focus, never reach the chat line, and "I agree" says the line as it stood.
TEST_F(HudViewFixture, TheChatRulesDialogKeepsTypedKeysFromTheChatLineBehindIt) {
  enter({1280, 720});
  QLineEdit* chat = view->chatEntry();
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "I agree" : "Cancel");
    std::optional<QString> whileAsked;
    view->setChatTermsGate([&](QWidget* parent, std::function<void(bool, std::string)> done) {
      QTimer::singleShot(0, [&, parent] {
        auto* dialog = parent->window()->findChild<QDialog*>(QStringLiteral("chat-terms-dialog"));
        ASSERT_NE(dialog, nullptr);
        testsupport::waitFor([&] { return dialog->isVisible(); });
        for (const char key : std::string("where")) QTest::keyClick(view->window()->windowHandle(), key);
        QTest::keyClicks(chat, QStringLiteral("xyz"));
        QTest::keyClick(chat, Qt::Key_Backspace);
        whileAsked = chat->text();
        dialog->findChild<QPushButton*>(agree ? QStringLiteral("chat-terms-agree") : QStringLiteral("chat-terms-cancel"))
            ->click();
      });
      done(showChatTermsDialog(parent), {});
    });
    if (!chat->isVisible()) press(Qt::Key_Return);
    ASSERT_EQ(keyboardHolder(view.get()), chat);
    chat->clear();
    QTest::keyClicks(chat, QStringLiteral("hello"));
    const std::size_t before = view->worldRoot()->hudState().chat.lines().size();
    QTest::keyClick(chat, Qt::Key_Return);
    settle();
    EXPECT_EQ(whileAsked.value_or(QStringLiteral("(the dialog never opened)")), QStringLiteral("hello"));
    // The world may tell the log something of its own meanwhile (a slow
    // machine's first frames do); only what the hero said counts here.
    const auto& lines = view->worldRoot()->hudState().chat.lines();
    std::vector<std::string> said;
    std::string added;
    for (std::size_t i = std::min(before, lines.size()); i < lines.size(); ++i) {
      added += " [" + lines[i].text + "]";
      if (lines[i].channel != ChatChannelType::system) said.push_back(lines[i].text);
    }
    if (agree) {
      EXPECT_EQ(said, std::vector<std::string>{"hello"}) << "the line said is the one typed before the dialog;" << added;
    } else {
      EXPECT_TRUE(said.empty()) << "nothing is said without agreeing;" << added;
      EXPECT_EQ(chat->text(), QStringLiteral("hello"));
      QTest::keyClicks(chat, QStringLiteral("!"));
      EXPECT_EQ(chat->text(), QStringLiteral("hello!")) << "the line takes keys again once the dialog is gone";
    }
  }
}

// In a world of its own an administrator command is judged by the role the
// account service holds, loaded before the line goes: the service's admin
// has "/where" answered, its player is refused and told what the service says.
TEST_F(HudViewFixture, AnAdminCommandInPlayOfOnesOwnIsJudgedByTheServicesRole) {
  struct Case {
    bool serviceSaysAdmin;
    const char* expected;
  };
  for (const Case& c : {Case{true, "Floor "}, Case{false, "That command requires an admin account."}}) {
    SCOPED_TRACE(c.serviceSaysAdmin ? "admin" : "player");
    view.reset();
    view = std::make_unique<GameView>(dataFolder(), [] {});
    auto loaded = std::make_shared<bool>(false);
    int explained = 0;
    view->setAdminRolePorts(
        [loaded, c](std::function<void()> done) {
          *loaded = c.serviceSaysAdmin;
          done();
        },
        [&explained](std::function<void(std::string)> done) {
          ++explained;
          done("The account service has this account as a player, not an admin.");
        },
        [loaded] { return *loaded; });
    enter({1280, 720});
    ChatState& chat = view->worldRoot()->hudState().chat;
    ASSERT_FALSE(view->soloWorld()->hero()->isAdmin) << "no role before the service was asked";
    press(Qt::Key_Return);
    QTest::keyClicks(view->chatEntry(), QStringLiteral("/where"));
    press(Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitFor([&] {
      for (const ChatState::Line& line : chat.lines())
        if (line.text.starts_with(c.expected)) return true;
      return false;
    })) << "no line starting " << c.expected;
    EXPECT_EQ(view->soloWorld()->hero()->isAdmin, c.serviceSaysAdmin);
    EXPECT_EQ(explained, c.serviceSaysAdmin ? 0 : 1);
  }
}

// In a world of its own the hero holds the role the account service holds
// from its first step, not only once a command was sent: an administrator
// the service knows is one at once, a role the service takes back goes at
// the next step, and a save that says the hero is an administrator gives it
// no role the service does not hold.
TEST_F(HudViewFixture, InPlayOfOnesOwnTheHerosRoleFollowsTheAccountServiceWithoutACommand) {
  struct Case {
    const char* what;
    bool serviceSaysAdmin;
    bool saveSaysAdmin;
  };
  for (const Case& c :
       {Case{"the service's administrator", true, false}, Case{"a player whose save claims the role", false, true}}) {
    SCOPED_TRACE(c.what);
    view.reset();
    view = std::make_unique<GameView>(dataFolder(), [] {});
    auto role = std::make_shared<bool>(c.serviceSaysAdmin);
    int loads = 0;
    view->setAdminRolePorts(
        [&loads](std::function<void()> done) {
          ++loads;
          done();
        },
        [](std::function<void(std::string)> done) { done("The account service has this account as a player."); },
        [role] { return *role; });
    auto start = std::make_shared<SoloStart>();
    start->restore = [c](sim::HeadlessActor& hero) { hero.isAdmin = c.saveSaysAdmin; };
    view->setSoloStart(start);
    enter({1280, 720});
    const sim::HeadlessActor* hero = view->soloWorld()->hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->isAdmin, c.serviceSaysAdmin) << "the service's role from the start, never the save's";
    // The world steps on with no command sent; the service's word changes.
    *role = !c.serviceSaysAdmin;
    EXPECT_TRUE(testsupport::waitFor([&] { return view->soloWorld()->hero()->isAdmin == *role; }))
        << "the role follows the service at the next step";
    EXPECT_EQ(loads, 0) << "no command asked the service";
  }
}

// The chat line holds what the server takes; what goes past it is cut where
// it no longer fits, and the player is told, once while the line stays full.
TEST_F(HudViewFixture, AFullChatLineSaysSoAndCutsWhatNoLongerFits) {
  enter({1280, 720});
  QLineEdit* chat = view->chatEntry();
  press(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), chat);
  const std::string full = "Message too long (max 255 characters).";
  // Told over the chat window, and kept in the log.
  const auto toldFull = [&] {
    EXPECT_EQ(view->worldRoot()->hudState().banner.text().value_or(""), full);
    int told = 0;
    for (const ChatState::Line& line : view->worldRoot()->hudState().chat.lines()) told += line.text == full ? 1 : 0;
    return told;
  };
  const auto typeText = [&](const QString& text) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(chat, &key);
    settle();
  };
  QTest::keyClicks(chat, QString(254, QLatin1Char('a')));
  ASSERT_EQ(chat->text().size(), 254);
  EXPECT_FALSE(view->worldRoot()->hudState().banner.text().has_value());
  // An emoji takes two units, one more than is left: none of it goes in.
  typeText(QStringLiteral("\U0001F600"));
  EXPECT_EQ(chat->text(), QString(254, QLatin1Char('a')));
  EXPECT_EQ(toldFull(), 1);
  typeText(QStringLiteral("b"));
  typeText(QStringLiteral("c"));
  EXPECT_EQ(chat->text(), QString(254, QLatin1Char('a')) + QLatin1Char('b'));
  EXPECT_EQ(toldFull(), 1) << "said once while the line stays full";
  // Room again: a paste into the middle keeps what fits there.
  chat->setCursorPosition(10);
  press(Qt::Key_Backspace);
  press(Qt::Key_Backspace);
  QApplication::clipboard()->setText(QStringLiteral("xyz"));
  press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(chat->text().size(), 255);
  EXPECT_EQ(chat->text().mid(8, 3), QStringLiteral("xya"));
  EXPECT_EQ(chat->cursorPosition(), 10);
  EXPECT_EQ(toldFull(), 2);
  // The whole line is said as it stands.
  const std::string line = chat->text().toStdString();
  press(Qt::Key_Return);
  EXPECT_TRUE(testsupport::waitFor([&] {
    const auto& lines = view->worldRoot()->hudState().chat.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const ChatState::Line& l) { return l.text == line; });
  }));
  // A long run of keys, or a long text an input method commits at once,
  // stops at the limit too.
  for (const bool inputMethod : {false, true}) {
    press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), chat);
    if (inputMethod) {
      QInputMethodEvent commit;
      commit.setCommitString(QString(300, QLatin1Char('m')));
      QApplication::sendEvent(chat, &commit);
    } else {
      QTest::keyClicks(chat, QString(270, QLatin1Char('k')));
    }
    settle();
    EXPECT_EQ(chat->text().size(), 255) << (inputMethod ? "input method" : "keys");
    press(Qt::Key_Return);
  }
}

// Another language chosen in play: the Leave button under the top bar says
// it as the rest of the screen does, and English again once chosen again.
TEST_F(HudViewFixture, TheLeaveButtonSpeaksTheLanguageChosenInPlay) {
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  enter({1280, 720});
  const auto* leave = view->findChild<QPushButton*>(QStringLiteral("game-leave-button"));
  ASSERT_NE(leave, nullptr);
  ASSERT_EQ(leave->text(), QStringLiteral("Leave"));
  struct Case {
    const char* code;
    const char* words;
  };
  for (const Case c : {Case{"de", "Verlassen"}, Case{"fr", "Quitter"}, Case{"en", "Leave"}}) {
    const QString words = QString::fromUtf8(c.words);
    L10n::install(QString::fromLatin1(c.code),
                  std::string_view(c.code) == "en" ? L10nTable{} : L10nTable{{QStringLiteral("Leave"), words}});
    EXPECT_TRUE(testsupport::waitFor([&] { return leave->text() == words; }))
        << c.code << ": " << leave->text().toStdString();
    EXPECT_GE(leave->width(), leave->fontMetrics().horizontalAdvance(words)) << c.code << ": the words fit";
  }
}

// Texts with too few letters outside their placeholders for the renderer to
// recognise once filled: the quest card's experience and the dock card's
// level line are shown in the chosen language all the same, the class name
// in it translated too.
TEST(FewLetteredTexts, TheQuestCardsExperienceAndTheDockCardsLevelLineSpeakTheChosenLanguage) {
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  struct Case {
    const char* code;
    const char* experience;
    const char* level;
  };
  const L10nTable german{{QStringLiteral("+{xp} XP"), QStringLiteral("+{xp} EP")},
                         {QStringLiteral("Lv {level} - {className}"), QStringLiteral("St. {level} - {className}")},
                         {QStringLiteral("Warrior"), QStringLiteral("Krieger")}};
  const L10nTable japanese{{QStringLiteral("+{xp} XP"), QString::fromUtf8("+{xp} 経験値")},
                           {QStringLiteral("Lv {level} - {className}"), QString::fromUtf8("{className} Lv{level}")}};
  QuestCompleteState state;
  QuestCompleteOverlay overlay(dataFolder(), state, [] {});
  state.changed = [&] { overlay.refresh(); };
  for (const Case c : {Case{"de", "+120 EP", "St. 7 - Krieger"}, Case{"ja", "+120 \u7d4c\u9a13\u5024", "Warrior Lv7"},
                       Case{"en", "+120 XP", "Lv 7 - Warrior"}}) {
    SCOPED_TRACE(c.code);
    const std::string_view code(c.code);
    L10n::install(QString::fromLatin1(c.code), code == "de" ? german : code == "ja" ? japanese : L10nTable{});
    state.show(QuestCompleteReward{.title = "Rat Trouble", .experience = 120});
    const auto* experience = overlay.findChild<GameUiText*>(QStringLiteral("quest-complete-experience"));
    ASSERT_NE(experience, nullptr);
    EXPECT_EQ(experience->text().toStdString(), QString::fromUtf8(c.experience).toStdString());
    EXPECT_EQ(dockedHeroLevelLine(7, "Warrior").toStdString(), QString::fromUtf8(c.level).toStdString());
    state.dismiss();
  }
}

TEST(GameViewLeave, TwoLeaveRequestsInARowLeaveOnce) {
  int leaves = 0;
  GameView view(dataFolder(), [&] { ++leaves; });
  view.leaveGame();
  view.leaveGame();
  EXPECT_EQ(leaves, 1);
}

// The HUD at the common window sizes: the view's buttons, the chat line and
// the messages keep clear of each other, of the hero's bars and of the
// hotbar's strip, and a panel's card fits the window.
TEST_F(HudViewFixture, TheHudFitsTheWindowAtEachSize) {
  const char* shots = std::getenv("QUILL_HUD_SHOTS");
  testing::TempDir temp;
  const QString folder = shots != nullptr ? QString::fromUtf8(shots) : QString::fromStdString(temp.path().string());
  QDir().mkpath(folder);
  const double s = interfaceScale();
  enter({1280, 720});
  for (const QSize physical : {QSize(1280, 720), QSize(1920, 1080)}) {
    view->resize(static_cast<int>(physical.width() / s), static_cast<int>(physical.height() / s));
    settle();
    const std::string what =
        std::to_string(physical.width()) + "x" + std::to_string(physical.height()) + " at " + std::to_string(s);
    QLineEdit* chat = view->chatEntry();
    chat->show();
    view->showMessage(QStringLiteral("A banner over the world"));
    settle();
    const QRect bars = heroBars();
    const int footTop = view->height() - static_cast<int>(HotbarView::kReservedHeight);
    std::vector<std::pair<std::string, QRect>> pieces;
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible() || w == gameWidget() || w->objectName().isEmpty()) continue;
      // The compact bar's tap target lies over the bars on purpose: it is
      // the bars' own, and must cover them.
      if (w == view->topBar()->compactVitals()) {
        EXPECT_TRUE(w->geometry().contains(bars)) << what;
        continue;
      }
      pieces.emplace_back(w->objectName().toStdString(), w->geometry());
    }
    for (std::size_t a = 0; a < pieces.size(); ++a) {
      const auto& [name, r] = pieces[a];
      EXPECT_TRUE(view->rect().contains(r)) << name << " clipped at " << what;
      EXPECT_FALSE(r.intersects(bars)) << name << " over the hero's bars at " << what;
      EXPECT_LE(r.bottom(), footTop) << name << " over the hotbar at " << what;
      for (std::size_t b = a + 1; b < pieces.size(); ++b) {
        const QRect& o = pieces[b].second;
        EXPECT_FALSE(r.intersects(o)) << name << " (" << r.y() << " to " << r.bottom() << ") over " << pieces[b].first
                                      << " (" << o.y() << " to " << o.bottom() << ") at " << what;
      }
    }
    const QString base =
        folder +
        QStringLiteral("/hud-%1x%2-scale%3").arg(physical.width()).arg(physical.height()).arg(static_cast<int>(s));
    EXPECT_TRUE(view->grab().save(base + QStringLiteral(".png")));
    chat->hide();
    press(Qt::Key_O);
    QWidget* shown = card("panel-card-social");
    ASSERT_NE(shown, nullptr) << what;
    auto* panel = shown->findChild<QWidget*>(QStringLiteral("panel-card"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(view->rect().contains(QRect(panel->mapTo(view.get(), QPoint(0, 0)), panel->size()))) << what;
    EXPECT_TRUE(view->grab().save(base + QStringLiteral("-social.png")));
    press(Qt::Key_O);
  }
}

// The names of the widgets that were drawn, and when each began, so that a
// frame that waited for the pool can name the widget whose drawing waited.
struct FramePaints : QObject {
  QSet<QString> names;
  std::vector<std::pair<qint64, QString>> begun;
  QElapsedTimer clock;
  FramePaints() { clock.start(); }
  void clear() {
    names.clear();
    begun.clear();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      names.insert(watched->objectName());
      begun.emplace_back(clock.elapsed(), QString::fromLatin1(watched->metaObject()->className()) +
                                               QStringLiteral(" \"") + watched->objectName() + QStringLiteral("\""));
    }
    return false;
  }
  // The widget after whose paint began the longest pause before the next
  // one (or before `end`): a drawing that waits for the pool waits there.
  [[nodiscard]] std::string longestPaint(qint64 end) const {
    qint64 longest = -1;
    QString who;
    for (std::size_t i = 0; i < begun.size(); ++i) {
      const qint64 until = i + 1 < begun.size() ? begun[i + 1].first : end;
      if (until - begun[i].first > longest) {
        longest = until - begun[i].first;
        who = begun[i].second;
      }
    }
    return who.toStdString() + " (" + std::to_string(longest) + " ms)";
  }
};

// Standing in the world, a frame of the whole game screen (the world, the
// top bar, the bars, the hotbar, the minimap and every widget over them) is
// drawn on the painting thread: handed to Qt's thread pool, it waits for
// threads that a loaded machine leaves without a processor.
TEST_F(HudViewFixture, AStandingFrameOfTheGameScreenHandsNoWorkToQtsThreadPool) {
  view->setUiSettings(settings.get());
  // The probe sees the pool: a smoothed box of many rows is filled there.
  QImage probe(400, 300, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::black);
  ASSERT_FALSE(testing::drawsWithoutQtsPool([&] {
    QPainter p(&probe);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x12, 0x0E, 0x0B, 0xEB));
    p.drawRoundedRect(QRectF(10.5, 10.5, 300, 200), 8, 8);
  }));
  for (const QSize physical : {QSize(1280, 720), QSize(1920, 1080)}) {
    const double s = interfaceScale();
    if (view->booted()) {
      view->resize(static_cast<int>(physical.width() / s), static_cast<int>(physical.height() / s));
      settle();
    } else {
      enter(physical);
    }
    // A few of the world's frames first, so what is kept as pictures has
    // been drawn once.
    for (int i = 0; i < 3; ++i) {
      gameWidget()->repaint();
      settle();
    }
    const std::string what = std::to_string(physical.width()) + "x" + std::to_string(physical.height()) + " at " +
                             std::to_string(s);
    ASSERT_TRUE(view->topBar() != nullptr && view->topBar()->navRow()->isVisible()) << what;
    // The Night Reign chip shows only while enlistment is open, which the
    // world's schedule decides by the wall clock: the world is told when the
    // next one starts, so each frame is the same at every hour, with the
    // chip while enlistment is open, locked, and without it.
    QWidget* chip = view->findChild<QWidget*>(QStringLiteral("night-reign-hud-button"));
    ASSERT_NE(chip, nullptr);
    struct Reign {
      const char* name;
      std::int64_t startsInSeconds;
      bool chipShown;
    };
    for (const Reign reign : {Reign{"enlistment open", 600, true}, Reign{"enlistment locked", 20, true},
                              Reign{"no enlistment", 3600, false}}) {
      sim::HeadlessDungeonState& world = view->soloWorld()->world();
      ASSERT_TRUE(
          sim::NightReignAuthority::scheduleAdminStartAt(world, world.clock().nowMillis() + reign.startsInSeconds * 1000));
      ASSERT_TRUE(testsupport::waitFor([&] {
        settle();
        return chip->isVisible() == reign.chipShown;
      })) << what << ", " << reign.name << ": the chip is " << (chip->isVisible() ? "shown" : "hidden");
      // The world's own frame: the world drawn anew and every widget over it
      // with it. (A repaint of the view alone draws only what changed since
      // the last frame: on a quick machine nothing, on a loaded one whatever
      // the world's timer marked meanwhile.) Frames over more than a turn of
      // the water's animation take in one whose ground is drawn anew.
      FramePaints paints;
      qApp->installEventFilter(&paints);
      QElapsedTimer clock;
      clock.start();
      for (int frame = 0; clock.elapsed() < 1500; ++frame) {
        settle();
        paints.clear();
        EXPECT_TRUE(testing::drawsWithoutQtsPool([&] { gameWidget()->repaint(); }))
            << what << ", " << reign.name << ", frame " << frame
            << ", longest paint: " << paints.longestPaint(paints.clock.elapsed());
        for (const char* name : {"game-widget", "warp-points-button", "top-bar-navigation", "minimap"})
          EXPECT_TRUE(paints.names.contains(QString::fromLatin1(name))) << name << " not drawn in frame " << frame;
        EXPECT_EQ(paints.names.contains(QStringLiteral("night-reign-hud-button")), reign.chipShown)
            << what << ", " << reign.name << ", frame " << frame;
      }
      qApp->removeEventFilter(&paints);
    }
  }
}

// The Night Reign chip keeps the look its style sheet gave it (a dark violet
// panel with rounded ends, a violet border, red once locked) now that it
// draws itself: the same size and, at each scale, the same pixels but for
// the smoothing of the rounded ends.
TEST(NightReignHudChip, LooksAsTheStyleSheetDrewItAtEachScaleAndDrawsWithoutQtsPool) {
  double now = 0;
  NightReignState state([&] { return now; });
  QWidget host;
  host.resize(400, 100);
  NightReignHudButton chip(
      state, [] { return nullptr; }, [](std::string_view) {}, &host);
  struct Case {
    const char* phase;
    const char* border;
  };
  for (const Case c : {Case{"enlisting", "#9b6bff"}, Case{"locked", "#e5483b"}}) {
    state.applyStatus({0, 0, 0, 0}, c.phase, c.phase == std::string_view("locked") ? 25 : 600);
    chip.refresh();
    ASSERT_FALSE(chip.isHidden()) << c.phase;
    // The chip as its style sheet drew it.
    QPushButton sheet(&host);
    sheet.setStyleSheet(
        QStringLiteral("QPushButton { font-size: 12px; font-weight: 600; color: #f1e9ff; padding: 1px 8px;"
                       " background: rgba(28, 16, 48, 210); border: 1px solid %1; border-radius: 9px; }")
            .arg(QString::fromLatin1(c.border)));
    sheet.setText(chip.text());
    sheet.adjustSize();
    EXPECT_EQ(chip.size(), sheet.size()) << c.phase;
    for (const qreal ratio : {1.0, 2.0}) {
      const auto picture = [&](QWidget& w) {
        QImage image(w.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // The world's dark ground behind the chip.
        image.fill(QColor(0x20, 0x30, 0x18));
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
      };
      QImage drawn;
      EXPECT_TRUE(testing::drawsWithoutQtsPool([&] { drawn = picture(chip); })) << c.phase << " at " << ratio;
      const QImage before = picture(sheet);
      ASSERT_EQ(drawn.size(), before.size()) << c.phase << " at " << ratio;
      // Where the rounded ends turn, in device pixels: the only place the
      // two smooth their edges apart.
      const int corner = static_cast<int>(std::ceil(10 * ratio));
      const auto inCorner = [&](int x, int y) {
        return (x < corner || x >= drawn.width() - corner) && (y < corner || y >= drawn.height() - corner);
      };
      int worst = 0;
      int worstInCorners = 0;
      for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          const QColor a = drawn.pixelColor(x, y);
          const QColor b = before.pixelColor(x, y);
          const int off = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
          int& into = inCorner(x, y) ? worstInCorners : worst;
          into = std::max(into, off);
        }
      }
      EXPECT_LE(worst, 8) << c.phase << " at " << ratio << ": the panel, its straight edges and the text";
      EXPECT_LE(worstInCorners, 160) << c.phase << " at " << ratio << ": the rounded ends";
      if (const QByteArray dir = qgetenv("QUILL_HUD_SHOTS"); !dir.isEmpty()) {
        const QString base = QString::fromLocal8Bit(dir) + QStringLiteral("/night-reign-chip-%1-%2")
                                                               .arg(QString::fromLatin1(c.phase))
                                                               .arg(ratio);
        drawn.save(base + QStringLiteral("-drawn.png"));
        before.save(base + QStringLiteral("-sheet.png"));
      }
    }
  }
}

// The world repaints sixty times a second and the HUD's chips over it with
// it: the Night Reign chip and the warp button draw their look once and lay
// that picture each frame, drawing it anew only when what it shows changes
// (text, border, open or closed, language, scale), and the picture laid is
// the look drawn afresh to the pixel.
TEST(KeptHudLooks, AChipDrawsItsLookOnceUntilWhatItShowsChanges) {
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  double now = 0;
  NightReignState state([&] { return now; });
  QWidget host;
  host.resize(400, 100);
  NightReignHudButton chip(
      state, [] { return nullptr; }, [](std::string_view) {}, &host);
  WarpPointsButton warp([] {}, &host);
  const auto picture = [](QWidget& w, qreal ratio) {
    QImage image(w.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x20, 0x30, 0x18));
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  state.applyStatus({0, 0, 0, 0}, "enlisting", 600);
  chip.refresh();
  ASSERT_FALSE(chip.isHidden());
  const QImage first = picture(chip, 1);
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(picture(chip, 1), first) << frame;
  EXPECT_EQ(chip.keptLook().drawn(), 1) << "five frames more laid the same picture";
  (void)picture(warp, 1);
  (void)picture(warp, 1);
  EXPECT_EQ(warp.keptLook().drawn(), 1);

  // Each change draws the look again, once.
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"locked", [&] {
         state.applyStatus({0, 0, 0, 0}, "locked", 25);
         chip.refresh();
       }},
      {"a second later", [&] {
         state.applyStatus({0, 0, 0, 0}, "locked", 24);
         chip.refresh();
       }},
      {"twice the scale", [] {}},
      {"German", [] { L10n::install(QStringLiteral("de"), {{QStringLiteral("Zz"), QStringLiteral("Zz")}}); }},
  };
  int drawn = chip.keptLook().drawn();
  QImage last = first;
  for (const Change& c : changes) {
    c.make();
    const qreal ratio = std::string_view(c.what) == "twice the scale" ? 2.0 : 1.0;
    const QImage now = picture(chip, ratio);
    EXPECT_EQ(chip.keptLook().drawn(), drawn + 1) << c.what;
    drawn = chip.keptLook().drawn();
    (void)picture(chip, ratio);
    EXPECT_EQ(chip.keptLook().drawn(), drawn) << c.what << ": drawn again with nothing changed";
    if (std::string_view(c.what) == "locked") {
      EXPECT_NE(now, last) << "the border turned red";
    }
    last = now;
  }
  warp.setOpen(true);
  const QImage open = picture(warp, 1);
  EXPECT_EQ(warp.keptLook().drawn(), 2) << "opened";

  // What is laid is what a fresh drawing gives: a chip made now draws it
  // for the first time.
  const QImage kept = picture(chip, 1);
  NightReignHudButton fresh(
      state, [] { return nullptr; }, [](std::string_view) {}, &host);
  fresh.refresh();
  ASSERT_EQ(fresh.size(), chip.size());
  EXPECT_EQ(picture(fresh, 1), kept);
  EXPECT_EQ(fresh.keptLook().drawn(), 1);
  WarpPointsButton freshWarp([] {}, &host);
  freshWarp.setOpen(true);
  EXPECT_EQ(picture(freshWarp, 1), open);
}

// The interface's text widgets: the source in the player's language, cleaned
// of the signs the small fonts draw poorly, shown anew when the language
// changes; a final text verbatim; no letter spacing for Thai or Devanagari.
TEST(GameUiTextWidgets, ShowTheSourceInThePlayersLanguageCleanedAndAnewAfterAChange) {
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } english;
  L10n::install(QStringLiteral("de"), {{QStringLiteral("Close"), QStringLiteral("Schlie\u00DFen")},
                                       {QStringLiteral("Next \u2192"), QStringLiteral("Weiter \u2192")}});
  struct Case {
    QString source;
    bool translate;
    QString shown;
  };
  const Case cases[] = {
      {QStringLiteral("Close"), true, QStringLiteral("Schlie\u00DFen")},
      {QStringLiteral("Close"), false, QStringLiteral("Close")},
      {QStringLiteral("Next \u2192"), true, QStringLiteral("Weiter ->")},
      {QStringLiteral("3 \u00D7 4 \u2014 wait\u2026"), false, QStringLiteral("3 x 4 - wait...")},
  };
  for (const Case& c : cases) {
    GameUiText text(c.source, c.translate);
    EXPECT_EQ(text.text(), c.shown) << c.source.toStdString();
  }
  // Another language while it stands shown: its next paint shows it.
  GameUiText shown(QStringLiteral("Close"));
  shown.resize(200, 30);
  shown.show();
  L10n::install(QStringLiteral("fr"), {{QStringLiteral("Close"), QStringLiteral("Fermer")}});
  (void)shown.grab();
  EXPECT_EQ(shown.text(), QStringLiteral("Fermer"));
  // A spaced heading keeps its spacing for Latin letters only.
  GameUiText latin(QStringLiteral("Warden"), false);
  latin.setLetterSpacing(0.3);
  // Qt keeps spacing in 64ths of a pixel.
  EXPECT_NEAR(latin.font().letterSpacing(), 0.3, 1.0 / 64);
  GameUiText thai(QStringLiteral("\u0E19\u0E31\u0E01\u0E25\u0E48\u0E32"), false);
  thai.setLetterSpacing(0.3);
  EXPECT_DOUBLE_EQ(thai.font().letterSpacing(), 0);
  // The selectable form is selected by the pointer and never takes the keys.
  GameUiSelectableText selectable(QStringLiteral("Close"));
  EXPECT_EQ(selectable.text(), QStringLiteral("Fermer"));
  EXPECT_TRUE(selectable.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_EQ(selectable.focusPolicy(), Qt::NoFocus);
}

// Of a long, a medium and a short wording the widget shows the first that
// fits its width; when none of the first two does, the short one, shrunk if
// even it is too wide.
TEST(GameUiTextWidgets, TheFirstWordingThatFitsIsShownAndTheLastShrinksToTheWidth) {
  FirstFitTextLabel label(
      {QStringLiteral("Health 1234 of 5678"), QStringLiteral("1234 / 5678"), QStringLiteral("1.2k")});
  QFont f = label.font();
  f.setPixelSize(12);
  label.setFont(f);
  const QFontMetricsF metrics(f);
  const int longWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("Health 1234 of 5678"))));
  const int mediumWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("1234 / 5678"))));
  const int shortWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("1.2k"))));
  struct Case {
    int width;
    int index;
    bool shrunk;
  };
  const Case cases[] = {
      {longWidth + 2, 0, false},
      {longWidth - 1, 1, false},
      {mediumWidth - 1, 2, false},
      {shortWidth / 2, 2, true},
  };
  for (const Case& c : cases) {
    label.resize(c.width, 20);
    EXPECT_EQ(label.shownIndex(), c.index) << c.width;
    EXPECT_EQ(label.shrink() < 1, c.shrunk) << c.width;
    // Drawn, the text never leaves the widget.
    QImage picture(label.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    label.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(inked, 0) << c.width;
  }
}

// A number over an icon: a black rim of the width its font size calls for,
// and its own colour inside.
TEST(GameUiTextWidgets, AnOutlinedNumbersRimGrowsWithItsFont) {
  const std::pair<int, double> rims[] = {{6, 1.5}, {10, 1.8}, {24, 3.5}};
  for (const auto& [size, rim] : rims) {
    OutlinedNumberLabel number(QStringLiteral("12"));
    QFont f = number.font();
    f.setPixelSize(size);
    number.setFont(f);
    EXPECT_DOUBLE_EQ(number.rimWidth(), rim) << size;
  }
  OutlinedNumberLabel number(QStringLiteral("88"));
  QFont f = number.font();
  f.setPixelSize(24);
  f.setBold(true);
  number.setFont(f);
  number.setColor(QColor(0xD4, 0xA8, 0x4B));
  number.resize(number.sizeHint());
  QImage picture(number.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  number.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  int black = 0;
  int gold = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      black += c.red() < 30 && c.green() < 30 && c.blue() < 30 ? 1 : 0;
      gold += std::abs(c.red() - 0xD4) < 8 && std::abs(c.green() - 0xA8) < 8 && std::abs(c.blue() - 0x4B) < 8 ? 1 : 0;
    }
  }
  EXPECT_GT(black, 20);
  EXPECT_GT(gold, 20);
}

// The z-order of a child among its siblings: later lies higher.
int depthOf(const QWidget* w) {
  return static_cast<int>(w->parentWidget()->children().indexOf(const_cast<QWidget*>(w)));
}

TEST(GameOverlayStack, EachShownOverlayLiesOverEveryEarlierLayerWhateverOrderTheyShowIn) {
  QWidget host;
  host.resize(640, 360);
  auto* hud = new QWidget(&host);  // the HUD's own pieces, never raised by the stack
  auto* map = new QWidget(&host);
  auto* death = new QWidget(&host);
  auto* quest = new QWidget(&host);
  auto* banner = new QWidget(&host);
  auto* boot = new QWidget(&host);
  GameOverlayStack stack;
  // Added out of their order: the layer decides, not the order of adding.
  stack.add(GameLayer::boot, boot);
  stack.add(GameLayer::questComplete, quest);
  stack.add(GameLayer::worldMap, map);
  stack.add(GameLayer::banner, banner);
  stack.add(GameLayer::death, death);
  host.show();
  const std::vector<QWidget*> layered = {map, death, quest, banner, boot};
  struct Case {
    const char* what;
    std::vector<QWidget*> showOrder;
    std::vector<GameLayer> shown;
  };
  const Case cases[] = {
      {"in their own order",
       {map, death, quest, banner, boot},
       {GameLayer::worldMap, GameLayer::death, GameLayer::questComplete, GameLayer::banner, GameLayer::boot}},
      {"the other way round",
       {boot, banner, quest, death, map},
       {GameLayer::worldMap, GameLayer::death, GameLayer::questComplete, GameLayer::banner, GameLayer::boot}},
      {"a death under an open map and a quest card",
       {quest, map, death},
       {GameLayer::worldMap, GameLayer::death, GameLayer::questComplete}},
      {"a banner over the map", {banner, map}, {GameLayer::worldMap, GameLayer::banner}},
      {"nothing", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (QWidget* w : layered) w->hide();
    for (QWidget* w : k.showOrder) {
      // As the callers do: shown, then raised over everything.
      w->show();
      w->raise();
    }
    hud->raise();
    stack.restack();
    EXPECT_EQ(stack.shownLayers(), k.shown);
    QWidget* top = nullptr;
    for (QWidget* w : layered) {
      if (w->isVisible()) top = w;
    }
    EXPECT_EQ(stack.topmost(), top);
    QWidget* below = hud;
    for (QWidget* w : layered) {
      if (!w->isVisible()) continue;
      EXPECT_LT(depthOf(below), depthOf(w)) << w << " lies under " << below;
      below = w;
    }
  }
  // An overlay that raises itself again stays under every later layer.
  for (QWidget* w : layered) w->show();
  death->raise();
  EXPECT_LT(depthOf(death), depthOf(quest));
  EXPECT_LT(depthOf(quest), depthOf(boot));
  EXPECT_GT(depthOf(death), depthOf(map));
}

TEST(GameOverlayStack, AMomentMovedToItsLayerLiesWhereThatLayerLies) {
  QWidget host;
  auto* ack = new QWidget(&host);
  auto* quest = new QWidget(&host);
  auto* boot = new QWidget(&host);
  GameOverlayStack stack;
  stack.add(GameLayer::classUnlock, ack);
  stack.add(GameLayer::questComplete, quest);
  stack.add(GameLayer::boot, boot);
  host.show();
  boot->hide();
  EXPECT_LT(depthOf(ack), depthOf(quest)) << "a new class waits under the quest's card";
  stack.move(ack, GameLayer::spellUnlock);
  EXPECT_GT(depthOf(ack), depthOf(quest)) << "a new spell is shown over it";
  EXPECT_EQ(stack.shownLayers(), (std::vector<GameLayer>{GameLayer::questComplete, GameLayer::spellUnlock}));
  EXPECT_EQ(stack.topmost(), ack);
  // A widget gone leaves the stack without harm.
  delete quest;
  boot->show();
  EXPECT_EQ(stack.shownLayers(), (std::vector<GameLayer>{GameLayer::spellUnlock, GameLayer::boot}));
  EXPECT_EQ(stack.topmost(), boot);
}

TEST_F(HudViewFixture, TheMapTheQuestCardAndABannerLieInTheirOrderOverTheHud) {
  enter({1280, 720});
  view->toggleWorldMap();
  settle();
  ASSERT_NE(view->worldMap(), nullptr);
  view->worldRoot()->bridge().applyEvents(
      {sim::QuestRewardEvent{.actorId = "local", .questId = "rat_trouble", .gainedExperience = 25}});
  view->showMessage(QStringLiteral("The bridge is out"));
  settle();
  auto* quest = view->findChild<QWidget*>(QStringLiteral("quest-complete-overlay"));
  auto* banner = view->findChild<QLabel*>(QStringLiteral("game-message"));
  ASSERT_TRUE(quest && banner);
  ASSERT_TRUE(quest->isVisible() && banner->isVisible() && view->worldMap()->isVisible());
  EXPECT_EQ(view->overlayStack().shownLayers(),
            (std::vector<GameLayer>{GameLayer::worldMap, GameLayer::questComplete, GameLayer::banner}));
  EXPECT_LT(depthOf(view->topBar()->navRow()), depthOf(view->worldMap())) << "the HUD lies under the map";
  EXPECT_LT(depthOf(gameWidget()), depthOf(view->worldMap()));
  EXPECT_LT(depthOf(view->worldMap()), depthOf(quest));
  EXPECT_LT(depthOf(quest), depthOf(banner));
  // A HUD piece that comes up later (the chat line) still lies under them.
  view->openChat();
  settle();
  EXPECT_LT(depthOf(view->chatEntry()), depthOf(view->worldMap()));
}

// Out of a dungeon the floor's name lay over the reward card's Claim for its
// four seconds, and a click on Claim landed on the message.
// The minimap goes behind a panel in front and stays gone there: its own
// poll, ten times a second, laid it out again between two frames, and the
// chip with its players row flashed through the panel's backdrop, the
// status chips beside it cut short by the room they kept for it.
TEST_F(HudViewFixture, TheMinimapStaysBehindAPanelThroughItsOwnPolls) {
  enter({1280, 720});
  MinimapWidget* minimap = view->minimap();
  ASSERT_NE(minimap, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] {
    minimap->poll();
    return minimap->isVisible();
  }));
  manager().open(TopPanel::social);
  ASSERT_TRUE(manager().isOpen(TopPanel::social));
  ASSERT_TRUE(testsupport::waitFor([&] { return !minimap->isVisible(); }));
  for (int tick = 0; tick < 3; ++tick) {
    minimap->poll();
    EXPECT_FALSE(minimap->isVisible()) << "shown again by poll " << tick;
    settle();
  }
  manager().close(TopPanel::social);
  EXPECT_TRUE(testsupport::waitFor([&] { return minimap->isVisible(); })) << "back when the panel closes";
}

TEST_F(HudViewFixture, AMessageOverTheDungeonsRewardCardLetsAClickReachClaim) {
  enter({1280, 720});
  view->worldRoot()->bridge().applyEvents(
      {sim::DungeonRewardGrantedEvent{.actorId = "local", .classId = "mossy_crypt", .gainedExperience = 600,
                                      .itemClassIds = {8701}}});
  settle();
  view->showMessage(QStringLiteral("Upper Ward"));
  settle();
  auto* banner = view->findChild<QLabel*>(QStringLiteral("game-message"));
  auto* claim = view->findChild<QPushButton*>(QStringLiteral("dungeon-completion-claim"));
  ASSERT_TRUE(banner != nullptr && claim != nullptr);
  ASSERT_TRUE(banner->isVisible() && claim->isVisible());
  // The message still lies over the card, as its layer says.
  auto* card = view->findChild<QWidget*>(QStringLiteral("dungeon-completion-overlay"));
  ASSERT_NE(card, nullptr);
  EXPECT_LT(depthOf(card), depthOf(banner));
  const QRect shown = banner->geometry();
  EXPECT_NE(view->childAt(shown.center()), banner);
  const QRect button(claim->mapTo(view.get(), QPoint(0, 0)), claim->size());
  if (shown.intersects(button)) {
    const QWidget* under = view->childAt(shown.intersected(button).center());
    EXPECT_TRUE(under == claim || claim->isAncestorOf(under));
  }
  dungeonCompletionState().claim();
}

// Sailing from Quill Watch to Waset, the name plate of the floor left, the
// Leave and co-op buttons and the top bar's frame lay over the travel veil,
// whose ring and words are all it should show.
TEST_F(HudViewFixture, TheTravelVeilCoversTheHudAndTheFloorsNameWaitsForItToLift) {
  enter({1280, 720});
  auto* banner = view->findChild<QLabel*>(QStringLiteral("game-message"));
  auto* leave = view->findChild<QPushButton*>(QStringLiteral("game-leave-button"));
  ASSERT_TRUE(banner != nullptr && leave != nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return leave->isVisible() && view->topBar()->navRow()->isVisible(); }));
  view->showMessage(QStringLiteral("Quill Watch"));
  ASSERT_TRUE(testsupport::waitFor([&] { return banner->isVisible(); }));
  travelState().begin("Waset");
  ASSERT_TRUE(view->worldRoot()->travelVeil().shown());
  // Well within the plate's own four seconds.
  QTest::qWait(150);
  EXPECT_FALSE(banner->isVisible()) << "the plate lay over the veil";
  EXPECT_FALSE(leave->isVisible()) << "Leave lay over the veil";
  EXPECT_FALSE(view->topBar()->navRow()->isVisible()) << "the top bar lay over the veil";
  // The name of the floor arrived at, told while the veil stands, shows after it.
  view->showMessage(QStringLiteral("Waset"));
  QTest::qWait(100);
  EXPECT_FALSE(banner->isVisible());
  travelState().end();
  EXPECT_TRUE(testsupport::waitFor([&] { return banner->isVisible() && leave->isVisible(); }));
  EXPECT_EQ(banner->text(), QStringLiteral("Waset"));
  EXPECT_TRUE(view->topBar()->navRow()->isVisible());
}

// Arriving in the grotto beside Maelis, the floor's name lay over her
// dialogue's last choices and hid "Farewell.".
TEST_F(HudViewFixture, AMessageToldWhileADialogueIsOpenWaitsBehindItAndShowsWhenItCloses) {
  enter({1280, 720});
  auto* banner = view->findChild<QLabel*>(QStringLiteral("game-message"));
  ASSERT_NE(banner, nullptr);
  NpcInteraction& npcs = view->worldRoot()->npcs();
  ASSERT_TRUE(npcs.dialogue().openNpc("Maelis", "maelis_of_the_tide", nullptr));
  ASSERT_TRUE(testsupport::waitFor([&] { return view->topOverlay()->manager().isOpen(TopPanel::dialogue); }));
  view->showMessage(QStringLiteral("Tidewater Grotto"));
  QTest::qWait(100);
  EXPECT_FALSE(banner->isVisible()) << "the name is not laid over the open dialogue";
  npcs.dialogue().close();
  EXPECT_TRUE(testsupport::waitFor([&] { return banner->isVisible(); }))
      << "the name is told once the dialogue is gone, within its time";
  EXPECT_EQ(banner->text(), QStringLiteral("Tidewater Grotto"));
  // A dialogue opened over a message already shown puts it behind as well.
  ASSERT_TRUE(npcs.dialogue().openNpc("Maelis", "maelis_of_the_tide", nullptr));
  EXPECT_TRUE(testsupport::waitFor([&] { return !banner->isVisible(); }));
  // A message whose time ran out behind the dialogue does not come back.
  view->showMessage(QStringLiteral("Upper Ward"), 50);
  QTest::qWait(150);
  npcs.dialogue().close();
  ASSERT_TRUE(testsupport::waitFor([&] { return !view->topOverlay()->manager().isOpen(TopPanel::dialogue); }));
  QTest::qWait(100);
  EXPECT_FALSE(banner->isVisible());
}

TEST(ConnectionLostLines, SayWhatTheLinkDoesItsLastWordAndTheAttemptOnlyWhileTrying) {
  struct Case {
    const char* what;
    LinkTrouble trouble;
    QStringList lines;
  };
  const QString head = QStringLiteral("Connection with server lost");
  const Case cases[] = {
      {"the first try not yet made",
       {.gaveUp = false, .attempt = 0, .lastMessage = ""},
       {head, QStringLiteral("Reconnecting…")}},
      {"trying again",
       {.gaveUp = false, .attempt = 3, .lastMessage = "  transport closed \n"},
       {head, QStringLiteral("Reconnecting…"), QStringLiteral("transport closed"), QStringLiteral("Attempt 3 of 16")}},
      {"given up",
       {.gaveUp = true, .attempt = 6, .lastMessage = "Kicked: idle"},
       {head, QStringLiteral("Returning to character selection…"), QStringLiteral("Kicked: idle")}},
      {"blank words are no words",
       {.gaveUp = true, .attempt = 0, .lastMessage = " \t "},
       {head, QStringLiteral("Returning to character selection…")}},
  };
  for (const Case& k : cases) EXPECT_EQ(connectionLostLines(k.trouble), k.lines) << k.what;
}

TEST_F(HudViewFixture, ALostLinkCoversTheGameTakesItsKeysAndGivesThemBackOnceFound) {
  std::optional<LinkTrouble> trouble;
  view->setLinkTroubleSource([&] { return trouble; });
  enter({1280, 720});
  EXPECT_EQ(view->connectionLostOverlay(), nullptr) << "nothing is made while the link holds";
  trouble = LinkTrouble{.gaveUp = false, .attempt = 2, .lastMessage = "transport closed"};
  ConnectionLostOverlay* lost = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] {
    settle();
    return (lost = view->connectionLostOverlay()) != nullptr && lost->isVisible();
  }));
  EXPECT_EQ(lost->geometry(), view->rect());
  EXPECT_EQ(lost->shownLines(),
            (QStringList{QStringLiteral("Connection with server lost"), QStringLiteral("Reconnecting..."),
                         QStringLiteral("transport closed"), QStringLiteral("Attempt 2 of 16")}));
  EXPECT_LE(lost->card()->width(), ConnectionLostOverlay::kCardMaxWidth);
  EXPECT_EQ(view->overlayStack().topmost(), lost);
  // A shortcut does nothing under it.
  press(Qt::Key_T);
  EXPECT_FALSE(manager().hasOverlayOpen()) << "T opened a panel under the lost link";
  trouble->gaveUp = true;
  ASSERT_TRUE(testsupport::waitFor([&] {
    settle();
    return lost->shownLines().size() == 3;
  }));
  EXPECT_EQ(lost->shownLines().at(1), QStringLiteral("Returning to character selection..."));
  trouble.reset();
  ASSERT_TRUE(testsupport::waitFor([&] {
    settle();
    return !lost->isVisible();
  }));
  EXPECT_EQ(QApplication::focusWidget(), gameWidget()) << "the keys are the world's again";
  press(Qt::Key_T);
  EXPECT_TRUE(manager().hasOverlayOpen()) << "T opens its card again";
}

// "Start over" clicks as every HUD control does, after the respawn, unless
// the respawn sounded of its own; a respawn that fails still clicks and
// leaves the screen up for another press.
TEST(DeathOverlayButton, StartOverClicksUnlessTheRespawnSoundedItself) {
  struct Case {
    const char* what;
    std::function<void()> respawn;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"a silent respawn", [] {}, {"ui/click"}},
      {"a respawn with its own sound", [] { GameSfx::ui("ui/respawn"); }, {"ui/respawn"}},
      {"a failing respawn", [] { throw std::runtime_error("EquipmentStateManager.character used before world init"); },
       {"ui/click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> heard;
    GameSfx::setPlayer([&](std::string_view key) { heard.emplace_back(key); });
    QWidget parent;
    parent.resize(640, 360);
    int presses = 0;
    DeathOverlay overlay([&] { ++presses, c.respawn(); }, &parent);
    PlayerDeathState death;
    death.markDead();
    overlay.follow(death, false);
    parent.show();
    auto* startOver = overlay.findChild<QPushButton*>(QStringLiteral("death-overlay-start-over"));
    ASSERT_NE(startOver, nullptr);
    QTest::mouseClick(startOver, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(heard, c.heard);
    EXPECT_TRUE(overlay.isVisible()) << "the screen stays until the hero is alive again";
    GameSfx::setPlayer(nullptr);
  }
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
