// The minimap and the world map in the real game screen, offscreen: they show
// the hero's floor, a click on the map walks the hero or says there is no
// way, and at two window sizes and two interface scales nothing they show
// leaves the window or covers the buttons and bars in the top-left corner.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/map/minimap_view.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "sim/items/ground_loot.h"
#include "sim/map/floor_stacks.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

void click(QWidget* widget, QPointF at) {
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Keeps a picture of the whole view where QUILL_SCREENSHOT_DIR says, for a look.
void keepShot(QWidget* view, const char* name) {
  const char* out = std::getenv("QUILL_SCREENSHOT_DIR");
  if (out == nullptr) return;
  view->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
}

void key(QWidget* widget, int code) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

struct Game {
  int hudScale = 100;
  int minimapSize = 100;
  bool autoFollow = false;
  int autoFollowToggles = 0;
  GameView view{dataFolder(), [] {}};

  explicit Game(QSize size, int scale = 100, bool sidePanes = false) : hudScale(scale) {
    if (sidePanes) view.setScreenSettingsSource([] { return GameScreenSettings{.sidePanes = true}; });
    view.setMinimapSettings(
        {.hudScalePercent = [this] { return hudScale; },
         .minimapSizePercent = [this] { return minimapSize; },
         .stepMinimapSize = [this](int steps) { minimapSize = std::clamp(minimapSize + 20 * steps, 80, 200); },
         .autoFollowOnAttack = [this] { return autoFollow; },
         .toggleAutoFollowOnAttack =
             [this] {
               autoFollow = !autoFollow;
               ++autoFollowToggles;
             }});
    view.resize(size);
    view.show();
    view.boot();
    // The world root comes a stage before the widgets over it.
    (void)testsupport::waitFor([&] { return view.minimap() != nullptr || view.bootFailed(); });
  }
  GameWorldRoot& root() { return *view.worldRoot(); }
  const sim::HeadlessActor& hero() { return *root().solo().hero(); }
  MinimapWidget& minimap() { return *view.minimap(); }
  // Until the hero's floor has its picture and the minimap stands open.
  bool openMinimap() {
    if (!testsupport::waitFor([&] {
          const auto snapshot = MinimapCache::instance().snapshotFor(root().floorId());
          return snapshot != nullptr && snapshot->hasImage() && minimap().isVisible();
        })) {
      return false;
    }
    if (!minimap().state().expanded())
      click(&minimap(), minimap().controlRect(MinimapWidget::Control::expand).center());
    return testsupport::waitFor([&] { return minimap().picture().input().snapshot != nullptr; });
  }
  // A walkable tile a few steps from the hero, or none.
  std::optional<std::pair<std::int64_t, std::int64_t>> walkableNear() {
    const std::int64_t x0 = hero().tileX();
    const std::int64_t y0 = hero().tileY();
    for (std::int64_t d = 5; d >= 2; --d) {
      for (auto [dx, dy] : {std::pair{d, 0L}, {-d, 0}, {0, d}, {0, -d}}) {
        if (root().solo().world().canWalkTile(hero().floorId, x0 + dx, y0 + dy)) return std::pair{x0 + dx, y0 + dy};
      }
    }
    return std::nullopt;
  }
  // Lets the world's frames play until `done` holds;
  // the minimap's poll runs on its own timer meanwhile.
  template <class P>
  bool play(P done, int ms = 15000) {
    return testsupport::waitFor(
        [&] {
          root().update(1.0 / 60);
          return static_cast<bool>(done());
        },
        ms);
  }
};

// The centre of a tile on a map drawn over `canvas`.
QPointF tileCentre(QRectF canvas, const MinimapSnapshot& snapshot, std::int64_t x, std::int64_t y) {
  return {canvas.left() + (static_cast<double>(x) + 0.5) * canvas.width() / snapshot.width(),
          canvas.top() + (static_cast<double>(y) + 0.5) * canvas.height() / snapshot.height()};
}

TEST(MinimapInTheGame, ShowsTheHerosFloorAndAClickWalksThere) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.view.booted()) << game.view.bootText().toStdString();
  ASSERT_TRUE(game.openMinimap());
  MinimapWidget& minimap = game.minimap();
  const auto& input = minimap.picture().input();
  ASSERT_EQ(input.snapshot, MinimapCache::instance().snapshotFor(game.root().floorId()));
  EXPECT_EQ(input.playerX, game.hero().tileX());
  EXPECT_EQ(input.playerY, game.hero().tileY());
  EXPECT_EQ(minimap.floorLabel().toStdString(), game.root().solo().floorName(game.root().floorId()));
  // The picture holds the floor's colours: the snapshot's colour at a tile the hero is not on.
  const QImage shown = minimap.picture().pixmap().toImage();
  const MinimapSnapshot& snapshot = *input.snapshot;
  const std::int64_t farX = game.hero().tileX() < snapshot.width() / 2 ? snapshot.width() - 3 : 2;
  const QPointF far =
      tileCentre(QRectF(QPointF(0, 0), minimap.picture().pixmap().deviceIndependentSize()), snapshot, farX, 2);
  EXPECT_EQ(shown.pixel(far.toPoint()), snapshot.colors()[static_cast<std::size_t>(2 * snapshot.width() + farX)]);

  const auto goal = game.walkableNear();
  ASSERT_TRUE(goal.has_value());
  const QRectF map = minimap.controlRect(MinimapWidget::Control::map);
  click(&minimap, map.topLeft() + tileCentre(QRectF(QPointF(0, 0), map.size()), snapshot, goal->first, goal->second));
  EXPECT_TRUE(game.root().walkingRoute());
  const auto marked = MinimapDestination::instance().value();
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(marked->x, goal->first);
  EXPECT_EQ(marked->y, goal->second);
  ASSERT_TRUE(game.play([&] { return game.hero().tileX() == goal->first && game.hero().tileY() == goal->second; }));
  // Standing on it with nothing left to walk clears the goal.
  ASSERT_TRUE(game.play([&] { return !MinimapDestination::instance().value().has_value(); }, 2000));
}

TEST(MinimapInTheGame, AClickWhereNoWayLeadsSaysSoAndLeavesNoGoalMarked) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.view.booted());
  ASSERT_TRUE(game.openMinimap());
  MinimapWidget& minimap = game.minimap();
  const MinimapSnapshot& snapshot = *minimap.picture().input().snapshot;
  // A tile off the walkable map (a wall or the void) that no route reaches.
  std::optional<std::pair<std::int64_t, std::int64_t>> blocked;
  for (std::int64_t y = 0; y < snapshot.height() && !blocked; ++y) {
    for (std::int64_t x = 0; x < snapshot.width(); ++x) {
      if (!game.root().solo().world().canWalkTile(game.hero().floorId, x, y)) {
        blocked = std::pair{x, y};
        break;
      }
    }
  }
  ASSERT_TRUE(blocked.has_value());
  // A walk under way, whose goal the map marks.
  const auto goal = game.walkableNear();
  ASSERT_TRUE(goal.has_value());
  const QRectF map = minimap.controlRect(MinimapWidget::Control::map);
  click(&minimap, map.topLeft() + tileCentre(QRectF(QPointF(0, 0), map.size()), snapshot, goal->first, goal->second));
  ASSERT_TRUE(MinimapDestination::instance().value().has_value());
  const std::int64_t x0 = game.hero().tileX();
  click(&minimap,
        map.topLeft() + tileCentre(QRectF(QPointF(0, 0), map.size()), snapshot, blocked->first, blocked->second));
  EXPECT_FALSE(game.root().walkingRoute());
  EXPECT_EQ(game.root().hudState().banner.text(), std::optional<std::string>("There is no way"));
  // The walk it ended leaves no goal marked.
  EXPECT_FALSE(MinimapDestination::instance().value().has_value());
  EXPECT_EQ(game.hero().tileX(), x0);
}

// The hero's tile is one signal every listener shares: the minimap shows each
// step as it starts, with no event loop turning (so no poll of its own), and
// another listener beside it is told as well, once a tile.
TEST(MinimapInTheGame, EachStepOfTheHeroReachesTheMapAndEveryOtherListenerOfItsTile) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.view.booted()) << game.view.bootText().toStdString();
  ASSERT_TRUE(game.openMinimap());
  struct Counter {
    int told = 0;
    void tell() { ++told; }
  } counter;
  game.root().heroTileChanged().addListener<&Counter::tell>(&counter);
  const auto goal = game.walkableNear();
  ASSERT_TRUE(goal.has_value());
  ASSERT_TRUE(game.root().walkTo(goal->first, goal->second));
  std::vector<std::pair<std::int64_t, std::int64_t>> tiles{{game.hero().tileX(), game.hero().tileY()}};
  // The world's frames alone; Qt's timers stay still.
  for (int frame = 0; frame < 60 * 20 && tiles.back() != *goal; ++frame) {
    game.root().update(1.0 / 60);
    const std::pair here{game.hero().tileX(), game.hero().tileY()};
    if (here == tiles.back()) continue;
    tiles.push_back(here);
    const auto& input = game.minimap().picture().input();
    EXPECT_EQ(input.playerX, here.first) << "step " << tiles.size() - 1;
    EXPECT_EQ(input.playerY, here.second) << "step " << tiles.size() - 1;
  }
  ASSERT_EQ(tiles.back(), *goal);
  EXPECT_EQ(counter.told, static_cast<int>(tiles.size()) - 1);
  game.root().heroTileChanged().removeListener<&Counter::tell>(&counter);
}

TEST(MinimapInTheGame, TheSizeStepperStopsAtTwoHundredPercent) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.openMinimap());
  MinimapWidget& minimap = game.minimap();
  const double before = minimap.width();
  for (int i = 0; i < 8; ++i) click(&minimap, minimap.controlRect(MinimapWidget::Control::larger).center());
  EXPECT_EQ(game.minimapSize, 200);
  EXPECT_DOUBLE_EQ(minimap.width(), std::ceil(MinimapViewState::floatingEdge(100, 200)));
  EXPECT_GT(minimap.width(), before);
  EXPECT_EQ(minimap.x() + minimap.width() + MinimapWidget::kMargin, game.view.width());
}

// The crosshair's colour at its centre dot, on the minimap's own drawing.
QColor crosshairColour(MinimapWidget& minimap) {
  const QRectF r = minimap.controlRect(MinimapWidget::Control::autoFollow);
  const QImage shot = minimap.grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  return shot.pixelColor(QPoint(static_cast<int>(r.center().x() * ratio), static_cast<int>(r.center().y() * ratio)));
}

// The level buttons step through the land's floors, each step with the
// interface click; at the top and the bottom the button without its step
// is dimmed and inert: a press neither steps nor clicks.
TEST(MinimapInTheGame, ALevelButtonWithoutItsStepNeitherStepsNorClicks) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.openMinimap());
  ASSERT_TRUE(testsupport::waitFor([] { return !MinimapCache::instance().preloading(); }, 60000));
  MinimapWidget& minimap = game.minimap();
  // The land's floors as the map steps through them, highest first.
  const std::vector<std::int64_t> land = minimapFloorStack(game.root().floorId(), MinimapCache::instance());
  if (land.size() < 2) GTEST_SKIP() << "the start floor's land has a single floor";
  std::vector<std::string> sounds;
  GameSfx::setPlayer([&](std::string_view key) { sounds.emplace_back(key); });
  struct Way {
    MinimapWidget::Control button;
    int delta;
  };
  for (const Way way : {Way{MinimapWidget::Control::levelUp, -1}, Way{MinimapWidget::Control::levelDown, +1}}) {
    const std::size_t floors = land.size();
    for (std::size_t i = 0; i < floors && minimap.state().canStep(land, way.delta); ++i) {
      const auto before = minimap.state().shownFloorId();
      const std::size_t clicks = sounds.size();
      click(&minimap, minimap.controlRect(way.button).center());
      EXPECT_NE(minimap.state().shownFloorId(), before);
      EXPECT_EQ(sounds.size(), clicks + 1);
    }
    ASSERT_FALSE(minimap.state().canStep(land, way.delta));
    const auto end = minimap.state().shownFloorId();
    const std::size_t clicks = sounds.size();
    click(&minimap, minimap.controlRect(way.button).center());
    EXPECT_EQ(minimap.state().shownFloorId(), end);
    EXPECT_EQ(sounds.size(), clicks) << "a dimmed level button clicked";
  }
  GameSfx::setPlayer(nullptr);
}

// The box of the gold ink inside `area` of an image (empty when there is none).
QRect goldInk(const QImage& image, QRect area) {
  area = area.intersected(image.rect());
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Halfway from the chip's dark brown to the icons' gold.
      if (c.red() > 0x84 && c.green() > 0x69 && c.blue() < 0x80) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

// The ink of an icon drawn alone at a size, on the minimap's dark panel.
QSize iconInkAt(const char* glyph, double pixels, qreal ratio) {
  const int side = static_cast<int>(std::ceil(pixels * 2 * ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(0x34, 0x2A, 0x22));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(theme::iconFont(pixels));
  p.setPen(QColor(0xD4, 0xA8, 0x4B));
  p.drawText(QRectF(0, 0, side / ratio, side / ratio), Qt::AlignCenter, QString::fromLatin1(glyph));
  p.end();
  return goldInk(image, image.rect()).size();
}

// The folded chip's map icon is 16 pixels and the label row's buttons' icons
// 14, at every interface scale: each icon's ink, as the minimap drew it,
// matches the same glyph drawn alone at that size, not the size of its button.
TEST(MinimapInTheGame, TheChipsMapIconAndTheLabelRowsIconsStandAtTheirSizes) {
  struct Case {
    QSize window;
    int scale;
  };
  for (const Case& c : {Case{QSize(1280, 720), 100}, Case{QSize(1920, 1000), 150}}) {
    SCOPED_TRACE(c.scale);
    Game game(c.window, c.scale);
    ASSERT_TRUE(game.openMinimap());
    MinimapWidget& minimap = game.minimap();
    const double k = c.scale / 100.0;
    const auto inkOf = [&](MinimapWidget::Control control) {
      const QImage shot = minimap.grab().toImage();
      const qreal ratio = shot.devicePixelRatio();
      const QRectF r = minimap.controlRect(control);
      return goldInk(shot, QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect()).size();
    };
    const qreal ratio = minimap.devicePixelRatioF();
    struct Icon {
      MinimapWidget::Control control;
      const char* glyph;
    };
    for (const Icon& i : {Icon{MinimapWidget::Control::fullScreen, "fullscreen"},
                          Icon{MinimapWidget::Control::collapse, "unfold_less"}}) {
      SCOPED_TRACE(i.glyph);
      const QSize want = iconInkAt(i.glyph, 14 * k, ratio);
      ASSERT_FALSE(want.isEmpty());
      const QSize drawn = inkOf(i.control);
      EXPECT_LE(std::abs(drawn.width() - want.width()), 1) << drawn.width() << " vs " << want.width();
      EXPECT_LE(std::abs(drawn.height() - want.height()), 1) << drawn.height() << " vs " << want.height();
    }
    click(&minimap, minimap.controlRect(MinimapWidget::Control::collapse).center());
    ASSERT_FALSE(minimap.state().expanded());
    const QSize want = iconInkAt("map", 16 * k, ratio);
    ASSERT_FALSE(want.isEmpty());
    const QSize drawn = inkOf(MinimapWidget::Control::expand);
    EXPECT_LE(std::abs(drawn.width() - want.width()), 1) << drawn.width() << " vs " << want.width();
    EXPECT_LE(std::abs(drawn.height() - want.height()), 1) << drawn.height() << " vs " << want.height();
  }
}

TEST(MinimapInTheGame, TheAutoFollowButtonSaysWhatItIsAndAClickSwitchesIt) {
  for (const bool docked : {false, true}) {
    SCOPED_TRACE(docked ? "docked" : "floating");
    Game game(QSize(1920, 1080), 100, docked);
    ASSERT_TRUE(game.view.booted());
    if (!docked) {
      ASSERT_TRUE(game.openMinimap());
    } else {
      ASSERT_TRUE(testsupport::waitFor([&] { return game.view.dockedMinimap() != nullptr; }));
    }
    MinimapWidget& minimap = docked ? *game.view.dockedMinimap() : game.minimap();
    ASSERT_TRUE(testsupport::waitFor([&] { return minimap.isVisible(); }));
    const QRectF button = minimap.controlRect(MinimapWidget::Control::autoFollow);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_TRUE(QRectF(minimap.rect()).contains(button));
    for (const auto other : {MinimapWidget::Control::map, MinimapWidget::Control::fullScreen,
                             MinimapWidget::Control::players, MinimapWidget::Control::collapse}) {
      EXPECT_FALSE(button.intersects(minimap.controlRect(other))) << static_cast<int>(other);
    }
    EXPECT_EQ(minimap.tooltipFor(MinimapWidget::Control::autoFollow).toStdString(),
              "Auto-follow target on attack: Off");
    const auto green = [&] {
      const QColor c = crosshairColour(minimap);
      return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
    };
    EXPECT_FALSE(green()) << "the crosshair is muted while off";

    click(&minimap, button.center());
    EXPECT_TRUE(game.autoFollow);
    EXPECT_EQ(minimap.tooltipFor(MinimapWidget::Control::autoFollow).toStdString(), "Auto-follow target on attack: On");
    EXPECT_TRUE(green()) << "the crosshair turns green";
    // Switched from elsewhere (the settings), the button follows within a poll.
    game.autoFollow = false;
    EXPECT_TRUE(testsupport::waitFor([&] { return !green(); }));
    click(&minimap, button.center());
    click(&minimap, button.center());
    EXPECT_EQ(game.autoFollowToggles, 3);
    EXPECT_FALSE(game.autoFollow);
  }
}

TEST(MinimapInTheGame, ATallRightPaneHoldsTheHotbarsCellsAndAClickOnOneActsAsUnderTheWorld) {
  Game game(QSize(1920, 1080), 100, true);
  ASSERT_TRUE(game.view.booted());
  ASSERT_TRUE(testsupport::waitFor([&] { return game.view.rightDockPane() != nullptr; }));
  RightDockPane* pane = game.view.rightDockPane();
  ASSERT_TRUE(pane->fitsSpells());
  DockedHotbarGrid* grid = pane->hotbarGrid();
  ASSERT_TRUE(game.play([&] { return grid->isVisible() && grid->bar && grid->bar() != nullptr; }));
  HotbarView* bar = grid->bar();
  ASSERT_TRUE(bar->dockGrid().has_value());
  EXPECT_TRUE(pane->spells()->geometry().contains(grid->geometry())) << "the cells stand in the spell card";
  // The world neither draws the bar under it nor gives it its taps.
  EXPECT_FALSE(bar->containsLocalPoint({960, 1040}));
  (void)grid->grab();
  const std::optional<ActionBarLayout>& layout = bar->shownLayout();
  ASSERT_TRUE(layout.has_value()) << "the card drew no cells";
  const RightPaneMetrics& m = pane->metrics();
  std::vector<engine::Rect> cells(layout->slots.begin(), layout->slots.end());
  cells.push_back(layout->healthPotion);
  cells.push_back(layout->manaPotion);
  for (const engine::Rect& cell : cells) {
    EXPECT_TRUE(QRectF(grid->rect()).contains(QRectF(cell.left, cell.top, cell.width(), cell.height())));
    EXPECT_DOUBLE_EQ(cell.width(), m.slotSize());
  }
  EXPECT_DOUBLE_EQ(layout->slots[1].left - layout->slots[0].left, m.slotSize() + DockSlots::kGap);
  EXPECT_DOUBLE_EQ(layout->slots[static_cast<std::size_t>(m.columns())].top,
                   layout->slots[0].top + m.slotSize() + DockSlots::kGap)
      << "a new row after " << m.columns() << " columns";
  {
    // The grid's cells go by the grid's names; the potion keys keep theirs.
    std::map<std::string, QRectF> named;
    for (const ShownControl& c : grid->shownControls()) named[c.name] = c.rect;
    for (std::size_t i = 0; i < layout->slots.size(); ++i) {
      const std::string name = "action-grid-slot-" + std::to_string(i);
      const engine::Rect& cell = layout->slots[i];
      ASSERT_TRUE(named.contains(name)) << name;
      EXPECT_EQ(named[name], QRectF(cell.left, cell.top, cell.width(), cell.height())) << name;
    }
    EXPECT_FALSE(named.contains("action-bar-slot-0")) << "docked, the cells are the grid's";
    EXPECT_TRUE(named.contains("potion-hotkey-health"));
    EXPECT_TRUE(named.contains("potion-hotkey-mana"));
  }

  // A click on an empty cell picks it for the next bind, as under the world.
  int empty = -1;
  for (int i = 0; i < 10 && empty < 0; ++i) {
    if (!game.root().actionBar().slot(i)) empty = i;
  }
  ASSERT_GE(empty, 0);
  const engine::Rect cell = layout->slots[static_cast<std::size_t>(empty)];
  click(grid, QPointF(cell.left + cell.width() / 2, cell.top + cell.height() / 2));
  EXPECT_EQ(game.root().actionBar().selectedSlot(), empty);

  // A pane too short for them (or none) gives the cells back to the world.
  const QPointer<DockedHotbarGrid> kept(grid);
  game.view.resize(1920, 560);
  ASSERT_TRUE(game.play([&] { return !bar->dockGrid().has_value(); }));
  EXPECT_TRUE(kept.isNull() || !kept->isVisible());
  // Under the world again, the bar's slots go by the bar's names, and the bar
  // is drawn where they say once its next frames have come.
  std::map<std::string, engine::Rect> under;
  const auto drawnWhereNamed = [&] {
    under.clear();
    for (const auto& [name, box] : bar->namedBoxes()) under.emplace(name, box);
    const std::optional<ActionBarLayout>& drawn = bar->shownLayout();
    if (!drawn) return false;
    for (std::size_t i = 0; i < drawn->slots.size(); ++i) {
      const auto it = under.find("action-bar-slot-" + std::to_string(i));
      if (it == under.end() || !(it->second == drawn->slots[i])) return false;
    }
    return true;
  };
  EXPECT_TRUE(game.play(drawnWhereNamed)) << "the bar's slots are not where their names say";
  EXPECT_FALSE(under.contains("action-grid-slot-0"));
}

TEST(RightPaneCombatRefresh, TheFirstViewAndEachGearChangeAskAtMostOnceEveryTwoSeconds) {
  RightDockPane pane(dataFolder(), nullptr);
  int asked = 0;
  double now = 100;
  pane.refreshCombat = [&] { ++asked; };
  pane.clockSeconds = [&] { return now; };
  DockedHeroView view;
  view.name = "Ash";
  pane.showHero(view);
  EXPECT_EQ(asked, 1) << "the pane's first view asks";
  now += 0.25;
  pane.showHero(view);
  EXPECT_EQ(asked, 1) << "nothing changed";
  // Two swaps within the two seconds: held back, then asked for once.
  view.gear[0] = 342;
  now += 0.25;
  pane.showHero(view);
  view.gear[1] = 288;
  now += 0.5;
  pane.showHero(view);
  EXPECT_EQ(asked, 1);
  now = 102;
  pane.showHero(view);
  EXPECT_EQ(asked, 2) << "the last swap was never asked for";
  now = 103;
  pane.showHero(view);
  EXPECT_EQ(asked, 2);
  view.gear[0].reset();
  now = 104.5;
  pane.showHero(view);
  EXPECT_EQ(asked, 3);
}

TEST(WorldMapInTheGame, MOpensTheHerosFloorAndAClickOnItWalksThere) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.view.booted());
  ASSERT_TRUE(game.openMinimap());
  key(&game.view, Qt::Key_M);
  WorldMapScreen* screen = game.view.worldMap();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->geometry(), game.view.rect());
  EXPECT_EQ(screen->shownFloor(), game.root().floorId());
  ASSERT_TRUE(screen->mapAvailable());
  EXPECT_TRUE(screen->onPlayersFloor());
  EXPECT_EQ(screen->hint(), QStringLiteral("Tap to walk  -  scroll or pinch to zoom"));
  EXPECT_EQ(screen->picture().input().playerX, game.hero().tileX());
  EXPECT_FALSE(screen->picture().pixmap().isNull());

  // Zoomed in twice, the markers are drawn at half their size, and a click
  // still lands on the tile under it.
  const QRectF box = screen->mapBox();
  const MinimapSnapshot& snapshot = *screen->picture().input().snapshot;
  const QPointF heroAt =
      box.topLeft() + tileCentre(QRectF(QPointF(0, 0), box.size()), snapshot, game.hero().tileX(), game.hero().tileY());
  screen->zoomAt(2, heroAt);
  EXPECT_DOUBLE_EQ(screen->view().markerScale(), 0.625);
  EXPECT_DOUBLE_EQ(screen->picture().input().markerScale, 0.625);
  const auto goal = game.walkableNear();
  ASSERT_TRUE(goal.has_value());
  const QRectF canvas = screen->view().canvas(box.size()).translated(box.topLeft());
  click(screen, tileCentre(canvas, snapshot, goal->first, goal->second));
  EXPECT_TRUE(game.root().walkingRoute());
  ASSERT_TRUE(game.play([&] { return game.hero().tileX() == goal->first && game.hero().tileY() == goal->second; }));

  // Escape closes it and gives the keyboard back to the world.
  key(screen, Qt::Key_Escape);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_FALSE(WorldMapOverlayState::instance().isOpen());
}

// A dungeon's floors are made for the run and stand in no definition: the
// way down was drawn on neither map, and a player could wander a labyrinth
// for the length of its clock without finding it.
TEST(MapsInTheGame, ADungeonFloorsWayDownIsMarkedOnTheMinimapAndTheWorldMap) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.view.booted()) << game.view.bootText().toStdString();
  SoloWorld& solo = game.root().solo();
  const sim::HeadlessFloorEntry* ward = solo.floor(101);
  ASSERT_NE(ward, nullptr);
  std::optional<sim::HeadlessStairLink> portal;
  for (const sim::HeadlessStairLink& s : ward->stairs) {
    if (s.opensInstance && *s.opensInstance == "mossy_crypt") portal = s;
  }
  ASSERT_TRUE(portal.has_value());
  std::optional<std::pair<int, int>> from;
  for (auto [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
    if (solo.world().canWalkTile(101, portal->x + dx, portal->y + dy)) from = std::pair{dx, dy};
  }
  ASSERT_TRUE(from.has_value());
  solo.enter(101, portal->x + from->first, portal->y + from->second);
  solo.world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
  ASSERT_TRUE(game.root().step(-from->first, -from->second));
  ASSERT_TRUE(game.play([&] { return game.root().activeInstance().has_value() && game.root().floorId() != 101; }));
  const std::int64_t first = game.root().floorId();
  const sim::HeadlessFloorEntry* floor = solo.floor(first);
  ASSERT_NE(floor, nullptr);
  std::optional<WorldMapStairMarker> down;
  for (const sim::HeadlessStairLink& s : floor->stairs) {
    if (s.dir == "down") down = WorldMapStairMarker{.x = s.x, .y = s.y, .kind = sim::WorldMapStairKind::down};
  }
  ASSERT_TRUE(down.has_value()) << "the crypt's first floor has no way down";
  const auto marked = [&](const std::vector<WorldMapStairMarker>& stairs) {
    return std::find(stairs.begin(), stairs.end(), *down) != stairs.end();
  };

  ASSERT_TRUE(game.openMinimap());
  ASSERT_TRUE(game.play([&] { return game.minimap().picture().input().snapshot ==
                                     MinimapCache::instance().snapshotFor(first); }));
  EXPECT_TRUE(marked(game.minimap().picture().input().stairs));
  key(&game.view, Qt::Key_M);
  WorldMapScreen* screen = game.view.worldMap();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->shownFloor(), first);
  EXPECT_TRUE(marked(screen->picture().input().stairs));
  // The query itself: the world's stairs in their order, each by its kind.
  const auto stairs = minimapStairMarkers(first, solo);
  ASSERT_EQ(stairs.size(), floor->stairs.size());
  for (std::size_t i = 0; i < stairs.size(); ++i) {
    EXPECT_EQ(stairs[i].x, floor->stairs[i].x);
    EXPECT_EQ(stairs[i].y, floor->stairs[i].y);
    EXPECT_EQ(stairs[i].kind, sim::FloorStacks::worldMapStairKind(floor->stairs[i].kind, floor->stairs[i].dir));
  }
  // A floor of the content keeps its definition's stairs.
  EXPECT_EQ(minimapStairMarkers(101, solo), minimapStairMarkers(101));
  key(screen, Qt::Key_Escape);
}

TEST(WorldMapInTheGame, AnotherFloorIsForLookingOnlyAndItsButtonSwitchesBack) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.openMinimap());
  // Every static floor's picture, as the background preload builds them.
  ASSERT_TRUE(testsupport::waitFor([] { return !MinimapCache::instance().preloading(); }, 60000));
  const std::int64_t home = game.root().floorId();
  WorldMapOverlayState::instance().open(home);
  WorldMapScreen* screen = game.view.worldMap();
  ASSERT_NE(screen, nullptr);
  const auto& floors = screen->floorButtons();
  if (floors.size() < 2) GTEST_SKIP() << "the start floor's land has a single floor";
  const std::size_t other = floors[0] == home ? 1 : 0;
  click(screen, screen->floorButton(other).center());
  EXPECT_EQ(screen->shownFloor(), floors[other]);
  EXPECT_FALSE(screen->onPlayersFloor());
  EXPECT_FALSE(screen->picture().input().playerX.has_value());
  EXPECT_EQ(screen->hint(), QStringLiteral("Scroll or pinch to zoom"));
  EXPECT_TRUE(screen->subtitle().contains(QStringLiteral("you are on")));
  const bool walking = game.root().walkingRoute();
  click(screen, screen->mapBox().center());
  EXPECT_EQ(game.root().walkingRoute(), walking);
  click(screen, screen->closeButton().center());
  EXPECT_FALSE(WorldMapOverlayState::instance().isOpen());
}

// A floor whose picture is not ready (here one no map knows) says "Map not
// available" and still has its floor's button, the lone one of its list, and
// the legend under it.
TEST(WorldMapInTheGame, AFloorWithoutAPictureStillShowsItsLoneFloorButton) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.openMinimap());
  constexpr std::int64_t kUnmapped = 987654;
  ASSERT_EQ(MinimapCache::instance().snapshotFor(kUnmapped), nullptr);
  WorldMapOverlayState::instance().open(kUnmapped);
  WorldMapScreen* screen = game.view.worldMap();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->mapAvailable());
  EXPECT_TRUE(screen->mapBox().isEmpty());
  EXPECT_EQ(screen->floorButtons(), std::vector<std::int64_t>{kUnmapped});
  const QRectF button = screen->floorButton(0);
  EXPECT_FALSE(button.isEmpty()) << "the lone floor has its button";
  EXPECT_TRUE(screen->floorButtonRow().contains(button));
  bool offered = false;
  for (const ShownControl& c : screen->shownControls()) offered = offered || c.name == "world-map-floor-987654";
  EXPECT_TRUE(offered);
  click(screen, button.center());
  EXPECT_EQ(screen->shownFloor(), kUnmapped) << "its button shows the floor it shows";
  EXPECT_TRUE(WorldMapOverlayState::instance().isOpen());
  key(screen, Qt::Key_Escape);
  EXPECT_FALSE(WorldMapOverlayState::instance().isOpen());
}

// The legend names every marker in its order, each after its symbol drawn
// at its size: the dots 10 across, the quest pins 13 high and 0.8 of that
// wide, the skull 13, the stair and portal glyphs 12, the label icon 13.
TEST(WorldMapInTheGame, TheLegendsSymbolsStandAtTheirSizesBeforeTheirWords) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.openMinimap());
  WorldMapOverlayState::instance().open(game.root().floorId());
  WorldMapScreen* screen = game.view.worldMap();
  ASSERT_NE(screen, nullptr);
  const std::vector<WorldMapScreen::LegendItem> items = screen->legendLayout();
  struct Want {
    const char* text;
    double width;
    double height;
  };
  const Want wants[] = {{"You", 10, 10},
                        {"Party", 10, 10},
                        {"Quest objective", 10.4, 13},
                        {"Quest ready to turn in", 10.4, 13},
                        {"Quest available", 10.4, 13},
                        {"Last death (20 min)", 13, 13},
                        {"Stairs up", 12, 12},
                        {"Stairs down", 12, 12},
                        {"Portal", 12, 12},
                        {"Hunting ground (recommended level)", 13, 13}};
  ASSERT_EQ(items.size(), std::size(wants));
  // The interface scale the screen is drawn at: the skull's 13 pixels.
  const double s = items[5].symbol.height() / 13;
  ASSERT_GT(s, 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(wants[i].text);
    EXPECT_EQ(items[i].text, QString::fromUtf8(wants[i].text));
    EXPECT_NEAR(items[i].symbol.width(), wants[i].width * s, 1e-9);
    EXPECT_NEAR(items[i].symbol.height(), wants[i].height * s, 1e-9);
    EXPECT_LT(items[i].symbol.right(), items[i].label.left()) << "the symbol before its words";
    EXPECT_NEAR(items[i].symbol.center().y(), items[i].label.center().y(), 0.5 * s + 1e-9);
  }
  // The "You" dot as drawn: its white rim reaches the box's edges.
  const QImage shot = screen->grab().toImage();
  const double dpr = shot.devicePixelRatio();
  const QRectF dot = items[0].symbol;
  const QRect around = QRectF(dot.left() * dpr - 4, dot.top() * dpr - 4, dot.width() * dpr + 8, dot.height() * dpr + 8)
                           .toAlignedRect()
                           .intersected(shot.rect());
  int left = around.right();
  int right = around.left();
  for (int y = around.top(); y <= around.bottom(); ++y) {
    for (int x = around.left(); x <= around.right(); ++x) {
      if (qGray(shot.pixel(x, y)) < 60) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  ASSERT_LE(left, right) << "no dot drawn";
  EXPECT_GE(right - left + 1, std::lround(10 * s * dpr)) << "the dot is drawn 10 across";
  EXPECT_LE(right - left + 1, std::ceil(11 * s * dpr));
  key(screen, Qt::Key_Escape);
}

// A land with more floors than the screen is wide: the shown floor's button
// is scrolled into view, the wheel runs the row back, and a button brought
// into view by it opens its floor.
TEST(WorldMapInTheGame, FloorButtonsPastTheScreensEdgeScrollIntoView) {
  Game game(QSize(1280, 720), 200);
  ASSERT_TRUE(game.openMinimap());
  ASSERT_TRUE(testsupport::waitFor([] { return !MinimapCache::instance().preloading(); }, 60000));
  // The Burrows under Quill Watch: the city and its lower floors.
  constexpr std::int64_t kBurrows = -1;
  WorldMapOverlayState::instance().open(kBurrows);
  WorldMapScreen* screen = game.view.worldMap();
  ASSERT_NE(screen, nullptr);
  const std::vector<std::int64_t> floors = screen->floorButtons();
  ASSERT_GE(floors.size(), 3u);
  const QRectF row = screen->floorButtonRow();
  const QRectF window(QPointF(0, 0), QSizeF(game.view.size()));
  ASSERT_TRUE(window.contains(row));
  ASSERT_GT(screen->floorButton(floors.size() - 1).right() - screen->floorButton(0).left(), row.width())
      << "the row fits: nothing to scroll";
  // The last floor shown: its button stands whole inside the row.
  WorldMapOverlayState::instance().showFloor(floors.back());
  screen->sample();
  EXPECT_EQ(screen->shownFloor(), floors.back());
  EXPECT_GT(screen->floorButtonScroll(), 0);
  EXPECT_TRUE(row.contains(screen->floorButton(floors.size() - 1)));
  EXPECT_FALSE(row.contains(screen->floorButton(0)));
  {
    // The buttons go by their floors' ids, each where the row shows it.
    std::map<std::string, QRectF> named;
    for (const ShownControl& c : screen->shownControls()) named[c.name] = c.rect;
    const std::string last = "world-map-floor-" + std::to_string(floors.back());
    ASSERT_TRUE(named.contains(last));
    EXPECT_EQ(named[last], screen->floorButton(floors.size() - 1));
    const QRectF first = screen->floorButton(0).intersected(row);
    EXPECT_EQ(named.contains("world-map-floor-" + std::to_string(floors.front())), !first.isEmpty())
        << "a button scrolled out of the row is not offered";
  }
  // The wheel over the row runs it back to its start.
  for (int i = 0; i < 40 && screen->floorButtonScroll() > 0; ++i) {
    const QPointF at = row.center();
    QWheelEvent wheel(at, screen->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(screen, &wheel);
  }
  EXPECT_EQ(screen->floorButtonScroll(), 0);
  ASSERT_TRUE(row.contains(screen->floorButton(0)));
  click(screen, screen->floorButton(0).center());
  EXPECT_EQ(screen->shownFloor(), floors.front());
  WorldMapOverlayState::instance().close();
}

TEST(MinimapInTheGame, TheRightPaneHoldsTheMinimapAtItsEdgeAndAClickOnItWalks) {
  Game game(QSize(1920, 1080), 100, true);
  ASSERT_TRUE(game.view.booted());
  ASSERT_TRUE(testsupport::waitFor([&] { return game.view.dockedMinimap() != nullptr; }));
  RightDockPane* pane = game.view.rightDockPane();
  ASSERT_NE(pane, nullptr);
  MinimapWidget& docked = *game.view.dockedMinimap();
  ASSERT_TRUE(testsupport::waitFor([&] { return docked.isVisible() && docked.picture().input().snapshot != nullptr; }));
  // Docked: open whatever the floating one's choice, at the pane's edge, in
  // the pane; the floating one steps aside.
  EXPECT_TRUE(docked.docked());
  EXPECT_TRUE(docked.state().expanded());
  EXPECT_DOUBLE_EQ(docked.edge(), pane->mapEdge());
  EXPECT_TRUE(pane->rect().contains(docked.geometry()));
  EXPECT_FALSE(game.minimap().isVisible());
  // No size stepper and no collapse in a pane.
  EXPECT_TRUE(docked.controlRect(MinimapWidget::Control::larger).isEmpty());
  EXPECT_TRUE(docked.controlRect(MinimapWidget::Control::collapse).isEmpty());

  const MinimapSnapshot& snapshot = *docked.picture().input().snapshot;
  const auto goal = game.walkableNear();
  ASSERT_TRUE(goal.has_value());
  const QRectF map = docked.controlRect(MinimapWidget::Control::map);
  click(&docked, map.topLeft() + tileCentre(QRectF(QPointF(0, 0), map.size()), snapshot, goal->first, goal->second));
  EXPECT_TRUE(game.root().walkingRoute());
  ASSERT_TRUE(MinimapDestination::instance().value().has_value());
  EXPECT_EQ(MinimapDestination::instance().value()->x, goal->first);

  // The hero's sections beside it read the hero. The pane's first view asks
  // the world for the hero's whole combat sheet, which may move its maximum
  // life; the pane shows that by its next read.
  ASSERT_TRUE(game.play([&] {
    const DockedHeroView& v = pane->section(RightDockPane::Part::status)->view();
    return v.name == game.hero().name && v.maxLife == game.hero().maxHp;
  })) << pane->section(RightDockPane::Part::status)->view().maxLife
      << " against " << game.hero().maxHp;
  const DockedHeroView& shown = pane->section(RightDockPane::Part::status)->view();
  EXPECT_EQ(shown.level, game.hero().level());
  EXPECT_EQ(shown.maxLife, game.hero().maxHp);
  std::size_t worn = 0;
  for (const auto& slot : shown.gear) worn += slot.has_value() ? 1 : 0;
  EXPECT_EQ(worn, game.hero().equipment.size());
  // Side panes off: the pane goes and the floating minimap is back.
  game.view.setScreenSettingsSource([] { return GameScreenSettings{}; });
  EXPECT_EQ(game.view.rightDockPane(), nullptr);
  EXPECT_EQ(game.view.dockedMinimap(), nullptr);
  EXPECT_TRUE(testsupport::waitFor([&] { return game.minimap().isVisible(); }));
}

// With the spells in the pane the hotbar, and its Q button, leave the world;
// the docked map's label row holds the button, which pulls the loot near the
// hero on a press and opens the loot filter when held, as Q does. A pane
// too short for the spells leaves the button under the world.
TEST(MinimapInTheGame, TheDockedMapsPullLootButtonPullsOnAPressAndOpensTheFilterWhenHeld) {
  Game game(QSize(1920, 1000), 100, true);
  ASSERT_TRUE(game.view.booted());
  ASSERT_TRUE(testsupport::waitFor([&] { return game.view.dockedMinimap() != nullptr; }));
  RightDockPane* pane = game.view.rightDockPane();
  ASSERT_TRUE(pane->fitsSpells());
  MinimapWidget& docked = *game.view.dockedMinimap();
  ASSERT_TRUE(testsupport::waitFor([&] { return docked.isVisible() && docked.picture().input().snapshot != nullptr; }));
  const QRectF button = docked.controlRect(MinimapWidget::Control::pullLoot);
  ASSERT_FALSE(button.isEmpty()) << "no pull-loot button on the docked map";
  EXPECT_TRUE(QRectF(docked.rect()).contains(button));
  EXPECT_FALSE(button.intersects(docked.controlRect(MinimapWidget::Control::map)));
  for (const MinimapWidget::Control other : {MinimapWidget::Control::fullScreen, MinimapWidget::Control::back,
                                             MinimapWidget::Control::players, MinimapWidget::Control::autoFollow}) {
    EXPECT_FALSE(button.intersects(docked.controlRect(other))) << static_cast<int>(other);
  }
  EXPECT_FALSE(docked.tooltipFor(MinimapWidget::Control::pullLoot).isEmpty());
  keepShot(&game.view, "docked_pull_loot.png");

  // A hatchet two squares off the hero.
  const std::int64_t x = game.hero().tileX() + 2;
  const std::int64_t y = game.hero().tileY();
  game.root().solo().world().groundLoot.store(sim::GroundLootSnapshot{
      .lootKey = "pile-by-the-map", .floorId = game.hero().floorId, .tileX = x, .tileY = y, .itemClassId = 342});
  click(&docked, button.center());
  EXPECT_TRUE(game.play(
      [&] {
        const sim::GroundLootSnapshot* pile = game.root().solo().world().lootByKey("pile-by-the-map");
        return pile == nullptr || pile->tileX != x;
      },
      3000))
      << "a press on the button did not pull the hatchet";
  EXPECT_EQ(game.view.lootFilterDialog(), nullptr) << "a press opened the filter";

  // Held, it opens the loot filter.
  const QPointF at = button.center();
  QMouseEvent down(QEvent::MouseButtonPress, at, docked.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&docked, &down);
  keepShot(&game.view, "docked_pull_loot_held.png");
  EXPECT_TRUE(game.play([&] { return game.view.lootFilterDialog() != nullptr; }, 3000))
      << "a held button opened nothing";
  QMouseEvent up(QEvent::MouseButtonRelease, at, docked.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(&docked, &up);

  // Too short a pane for the spells: the hotbar with its Q button is back
  // under the world, and the map offers none.
  game.view.resize(1920, 560);
  ASSERT_TRUE(testsupport::waitFor([&] { return game.view.rightDockPane() == nullptr || !game.view.rightDockPane()->fitsSpells(); }));
  if (MinimapWidget* still = game.view.dockedMinimap()) {
    EXPECT_TRUE(still->controlRect(MinimapWidget::Control::pullLoot).isEmpty());
  }
}

// The pane's offense card is the character panel's: while a server runs the
// world it reads the sheet the server last sent, not the hero's own figures.
TEST(MinimapInTheGame, TheDockedOffenseCardReadsTheServersSheetWhileTheServerRunsTheWorld) {
  Game game(QSize(1920, 1080), 100, true);
  ASSERT_TRUE(game.view.booted());
  ASSERT_TRUE(testsupport::waitFor([&] { return game.view.rightDockPane() != nullptr; }));
  RightDockPane* pane = game.view.rightDockPane();
  const auto fireShown = [&]() -> std::optional<std::int64_t> {
    for (const OffenseRow& row : pane->section(RightDockPane::Part::offense)->view().offense) {
      if (row.label == "Fire") return row.rating;
    }
    return std::nullopt;
  };
  bool serverRuns = false;
  game.root().characterPanel().combatDisplay().networked = [&serverRuns] { return serverRuns; };
  // This client runs the world: the hero's own figures, which have no fire.
  ASSERT_TRUE(game.play([&] { return pane->section(RightDockPane::Part::offense)->view().name == game.hero().name; }));
  (void)game.play([] { return false; }, 400);
  EXPECT_EQ(fireShown(), std::nullopt);
  // The link is up and the server sends its sheet.
  serverRuns = true;
  sim::CombatStateEvent sheet;
  sheet.actorId = "local";
  sheet.level = game.hero().level();
  sheet.elementProficiency.insert_or_assign("fire", 33);
  game.root().bridge().applyEvents({sheet});
  EXPECT_TRUE(game.play([&] { return fireShown() == std::optional<std::int64_t>(33); }))
      << "the docked card kept the hero's own figures";
}

TEST(MinimapInTheGame, ThePlayersChipListsTheHeroAndTheWorldsOtherPlayersAndMessagesOnlyTheOthers) {
  Game game(QSize(1280, 720));
  ASSERT_TRUE(game.openMinimap());
  // A virtual player called from the chat, as a player calls one.
  QLineEdit* chat = game.view.chatEntry();
  game.view.openChat();
  chat->setText(QStringLiteral("/spawn tank 12 100 4"));
  Q_EMIT chat->returnPressed();
  ASSERT_TRUE(game.play([&] { return game.view.onlineRoster().size() == 2; }));
  MinimapWidget& minimap = game.minimap();
  ASSERT_TRUE(testsupport::waitFor([&] { return minimap.roster().size() == 2; }));
  const QRectF chip = minimap.controlRect(MinimapWidget::Control::players);
  ASSERT_FALSE(chip.isEmpty());
  EXPECT_TRUE(QRectF(minimap.rect()).contains(chip));
  click(&minimap, chip.center());
  OnlinePlayersList* list = minimap.playersList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->players(), minimap.roster());
  // Its top-right corner hangs three below the chip's bottom-right.
  const QPoint chipCorner = minimap.mapTo(&game.view, chip.bottomRight().toPoint());
  EXPECT_NEAR(list->panel()->geometry().right() + 1, chipCorner.x(), 2);
  EXPECT_NEAR(list->panel()->geometry().top(), chipCorner.y() + 3, 2);
  EXPECT_TRUE(game.view.rect().contains(list->panel()->geometry()));
  // The hero's row offers no message; the other's does.
  const auto buttons = list->panel()->findChildren<QPushButton*>(QStringLiteral("online-player-message"));
  ASSERT_EQ(buttons.size(), 1);
  std::string other;
  for (const OnlinePlayer& p : list->players()) {
    if (!OnlinePlayers::isHero(p, game.hero().name)) other = p.name;
  }
  ASSERT_FALSE(other.empty());
  buttons.front()->click();
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(game.view.whisperTarget(), other);
  EXPECT_TRUE(chat->isVisible());
  // A click outside the panel closes the list.
  click(&minimap, chip.center());
  ASSERT_TRUE(list->isVisible());
  click(list, QPointF(5, list->height() - 5));
  EXPECT_FALSE(list->isVisible());
}

// Nothing the maps show leaves the window or covers the top-left corner's
// bars and buttons, at two window sizes and two interface scales.
TEST(MapsInTheGame, StayInsideTheWindowAndClearOfEachOtherAtEverySizeAndScale) {
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
    for (const int scale : {100, 200}) {
      Game game(size, scale);
      ASSERT_TRUE(game.openMinimap()) << size.width() << " at " << scale;
      const QRect minimap = game.minimap().geometry();
      const std::string at = std::to_string(size.width()) + " at " + std::to_string(scale) + " %";
      EXPECT_TRUE(game.view.rect().contains(minimap)) << at;
      const QRect corner(0, 0, static_cast<int>(TopBarCorner::kRight), static_cast<int>(TopBarCorner::bottom()));
      EXPECT_FALSE(minimap.intersects(corner)) << at;
      EXPECT_GE(minimap.top(), game.view.topBar()->bottom()) << at << ": under the top bar";
      for (const auto* button : game.view.findChildren<QPushButton*>()) {
        if (button->isVisible()) {
          EXPECT_FALSE(minimap.intersects(button->geometry())) << at;
        }
      }
      // Inside the minimap the controls lie within it and apart from each other.
      using C = MinimapWidget::Control;
      std::vector<QRectF> parts;
      for (const C c : {C::fullScreen, C::collapse, C::levelUp, C::levelDown, C::larger, C::smaller}) {
        const QRectF r = game.minimap().controlRect(c);
        if (r.isEmpty()) continue;
        EXPECT_TRUE(QRectF(game.minimap().rect()).contains(r)) << at;
        for (const QRectF& other : parts) EXPECT_FALSE(r.intersects(other)) << at;
        parts.push_back(r);
      }

      WorldMapOverlayState::instance().open(game.root().floorId());
      WorldMapScreen* screen = game.view.worldMap();
      ASSERT_NE(screen, nullptr);
      const QRectF window(QPointF(0, 0), QSizeF(size));
      const QRectF box = screen->mapBox();
      ASSERT_FALSE(box.isEmpty()) << at;
      EXPECT_TRUE(window.contains(box)) << at;
      EXPECT_TRUE(window.contains(screen->closeButton())) << at;
      EXPECT_FALSE(box.intersects(screen->closeButton())) << at;
      for (std::size_t i = 0; i < screen->floorButtons().size(); ++i) {
        const QRectF button = screen->floorButton(i);
        EXPECT_FALSE(box.intersects(button)) << at;
        EXPECT_FALSE(button.intersects(screen->closeButton())) << at;
      }
      WorldMapOverlayState::instance().close();
    }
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
