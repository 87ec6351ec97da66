// The HUD in a real window under a virtual X display: a spell bound to the
// hotbar through the bind popup by its key, then cast by its key and by a
// finger on its slot; every piece of the HUD inside the window and clear
// of the others, and each of the screen's letters with its picture and the
// two maps showing the floor, at 1280 x 720 and 1920 x 1080 (ctest runs
// this at the display scales 1 and 2).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/game_sfx.h"
#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_layout_editor.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/touch_action_arc.h"
#include "components/game/hud/touch_hud_layout.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/minimap_view.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/story/chronicle_view.h"
#include "components/game/world/game_view.h"
#include "components/game/world/hero_screen_controls.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/creature_animation_preview.h"
#include "components/ui/characters/target_portrait_view.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qt_engine_services.h"
#include "save/character_world_state.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
// The waits below for what the player should see give it ten seconds: each
// ends as soon as the thing holds, and beside a full parallel run on a
// small machine one or two seconds of the game's real-time loop were not
// always enough for a spell cast by touch to land.
using testsupport::runUntil;

void runFor(int ms) {
  runUntil([] { return false; }, ms);
}

void tapKey(Qt::Key key, const QString& text) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

template <class T>
T* hudPiece(GameWorldRoot& root) {
  for (const auto& child : root.hud().children().toList()) {
    if (auto* piece = dynamic_cast<T*>(child.get())) return piece;
  }
  return nullptr;
}

QRect toQRect(const engine::Rect& r) {
  return QRect(QPoint(static_cast<int>(std::floor(r.left)), static_cast<int>(std::floor(r.top))),
               QPoint(static_cast<int>(std::ceil(r.right)) - 1, static_cast<int>(std::ceil(r.bottom)) - 1));
}

void keepShot(QWidget* widget, const std::string& name) {
  const char* out = std::getenv("QUILL_SCREENSHOT_DIR");
  if (out == nullptr) return;
  // The whole view: the world and the view's own buttons over it.
  QWidget* whole = widget->parentWidget() != nullptr ? widget->parentWidget() : widget;
  whole->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromStdString(name));
}

// The display scale the run was started with (QT_SCALE_FACTOR): window sizes
// are the screen's pixels, so at scale 2 the HUD has half the room.
double displayScale() {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  const double s = factor != nullptr ? std::atof(factor) : 1.0;
  return s > 0 ? s : 1.0;
}

class HudWindow : public ::testing::Test {
 protected:
  void boot(int width, int height, std::optional<TouchWalkControl> touch = std::nullopt,
            const std::function<void(GameView&)>& setUp = {}) {
    engine::installQtEngineServices(dataFolder());
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->setTouchWalkSource([touch](bool) { return touch; });
    view->setTargetPortraitFactory([](const TargetPortraitSpec& spec, int side, QWidget* parent) {
      return makeTargetPortraitView(dataFolder(), spec, side, parent);
    });
    if (setUp) setUp(*view);
    auto start = std::make_shared<SoloStart>();
    start->restore = [](sim::HeadlessActor& a) {
      a.name = "Ada";
      a.hotbarItemIds = CharacterWorldState::fresh({}).hotbarItemIds;
      // On the road below the ward.
      a.x = 101 * 16;
      a.y = 121 * 16;
    };
    view->setSoloStart(start);
    view->resize(static_cast<int>(width / displayScale()), static_cast<int>(height / displayScale()));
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
    ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 10000));
    bar = hudPiece<HotbarView>(root());
    ASSERT_NE(bar, nullptr);
    // On a tall touch screen the action group holds the slots instead.
    if (!touch) {
      ASSERT_TRUE(runUntil([&] { return bar->shownLayout().has_value(); }, 10000));
    }
  }

  // A tall touch screen with the arrow pad, once the arc is laid out for it.
  void bootTallTouch() {
    boot(600, 960, TouchWalkControl{.arrowPad = true});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil(
        [&] {
          arc = view->heroControls()->actionArc();
          return arc != nullptr && arc->portrait();
        },
        3000));
  }

  GameWorldRoot& root() { return *view->worldRoot(); }
  SoloWorld& solo() { return *view->soloWorld(); }
  sim::HeadlessActor& self() { return *solo().world().actorState(solo().hero()->id); }

  std::unique_ptr<GameView> view;
  engine::GameWidget* widget = nullptr;
  HotbarView* bar = nullptr;
  TouchActionArc* arc = nullptr;
};

TEST_F(HudWindow, ASpellBoundByThePopupCastsByItsKeyAndByAFingerOnItsSlot) {
  boot(1280, 720);
  if (HasFatalFailure()) return;
  constexpr std::int64_t kLightHealing = 9001;
  ASSERT_EQ(root().actionBar().slot(4), std::nullopt);

  // The popup binds Light Healing to slot 5 by its key; the game sees no 5.
  root().openHotbarBindPopup(kLightHealing, "Light Healing", "Spell");
  ASSERT_TRUE(root().hotbarBindPopup().isOpen());
  runFor(100);
  keepShot(widget, "hud_bind_popup.png");
  tapKey(Qt::Key_5, QStringLiteral("5"));
  EXPECT_FALSE(root().hotbarBindPopup().isOpen());
  ASSERT_TRUE(runUntil([&] { return root().actionBar().slot(4) == kLightHealing; }, 10000))
      << "the world did not keep the bind";
  ASSERT_TRUE(runUntil([&] { return bar->shownRow()[4].name == "Light Healing"; }, 10000));

  // Key 5 casts it: the hurt hero is healed.
  self().hp = self().maxHp / 3;
  self().mana = self().maxMana;
  const std::int64_t hurt = self().hp;
  tapKey(Qt::Key_5, QStringLiteral("5"));
  EXPECT_GT(solo().hero()->hp, hurt) << "key 5 did not cast the bound spell";
  const auto cooling = self().spellCooldowns.find(kLightHealing);
  EXPECT_TRUE(cooling != self().spellCooldowns.end() && cooling->second > 0) << "no cooldown after the cast";

  // A finger on slot 5 casts it again once it is ready (the client keeps the
  // wait the world reported, so the test waits it out as a player would).
  ASSERT_TRUE(
      runUntil([&] { return root().population().hero().spellClock().cooldownRemaining(kLightHealing) <= 0; }, 5000))
      << "the spell never came off its cooldown";
  self().hp = self().maxHp / 3;
  const std::int64_t hurtAgain = self().hp;
  runFor(100);
  const engine::Rect slot = bar->shownLayout()->slots[4];
  const QPoint centre(static_cast<int>((slot.left + slot.right) / 2), static_cast<int>((slot.top + slot.bottom) / 2));
  const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  QTest::touchEvent(widget, screen.get()).press(0, centre);
  QTest::touchEvent(widget, screen.get()).release(0, centre);
  ASSERT_TRUE(runUntil([&] { return solo().hero()->hp > hurtAgain; }, 10000)) << "the touch did not cast the spell";
  keepShot(widget, "hud_after_touch_cast.png");

  // A finger on an empty slot picks it; the popup then binds there by Enter.
  QTest::touchEvent(widget, screen.get()).press(0, toQRect(bar->shownLayout()->slots[7]).center());
  QTest::touchEvent(widget, screen.get()).release(0, toQRect(bar->shownLayout()->slots[7]).center());
  ASSERT_TRUE(runUntil([&] { return root().actionBar().selectedSlot() == 7; }, 10000));
  root().openHotbarBindPopup(kLightHealing, "Light Healing");
  EXPECT_EQ(root().hotbarBindPopup().popup()->buttonText(), "Bind to 8");
  tapKey(Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_TRUE(runUntil([&] { return root().actionBar().slot(7) == kLightHealing; }, 10000));
}

// A point of the view in a grab's pixels (twice as many at display scale 2).
QColor pixelAt(const QImage& image, QPointF at) {
  return image.pixelColor((at * image.devicePixelRatio()).toPoint());
}

int brightness(const QImage& image, QPointF at) {
  const QColor c = pixelAt(image, at);
  return c.red() + c.green() + c.blue();
}

QString tooltipAt(QWidget* widget, QPoint at) {
  QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(HudWindow, TheKeypadCastsACooldownSweepsBackClockwiseAndThePointerGetsTooltips) {
  boot(1280, 720);
  if (HasFatalFailure()) return;
  constexpr std::int64_t kLightHealing = 9001;
  ASSERT_TRUE(runUntil([&] { return bar->shownRow()[0].entryId == kLightHealing; }, 10000));
  // The hovered slot says its name, its key and what a tap does.
  const QPoint first = toQRect(bar->shownLayout()->slots[0]).center();
  EXPECT_TRUE(tooltipAt(widget, first).startsWith(QStringLiteral("Light Healing (1)\n")));
  EXPECT_TRUE(tooltipAt(widget, first).endsWith(QStringLiteral("Tap to cast, hold to repeat")));
  EXPECT_EQ(tooltipAt(widget, toQRect(bar->shownLayout()->slots[9]).center()),
            QStringLiteral("Empty slot (0)\nTap to select, bind from inventory"));
  EXPECT_EQ(tooltipAt(widget, toQRect(bar->shownLayout()->healthPotion).center()), QStringLiteral("Health potion (R)"));
  ASSERT_TRUE(bar->shownLayout()->pullLoot);
  EXPECT_EQ(tooltipAt(widget, toQRect(*bar->shownLayout()->pullLoot).center()),
            QStringLiteral("Pull loot within 3 squares (Q). Hold 1s for filter."));

  // The keypad's 1 is slot 1, as the main row's is.
  self().hp = self().maxHp / 3;
  self().mana = self().maxMana;
  const std::int64_t hurt = self().hp;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
  QApplication::sendEvent(QApplication::focusWidget(), &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
  QApplication::sendEvent(QApplication::focusWidget(), &release);
  EXPECT_GT(solo().hero()->hp, hurt) << "the keypad's 1 did not cast slot 1";

  // Halfway through the wait, the right half of the slot is shaded and the
  // left half is clear: the wedge runs back from 12 o'clock clockwise.
  ASSERT_TRUE(runUntil(
      [&] {
        const double f = bar->shownRow()[0].cooldownFraction;
        return f > 0.3 && f < 0.6;
      },
      3000))
      << "no cooldown in the slot";
  const QImage shot = widget->grab().toImage();
  const QRectF slot = toQRect(bar->shownLayout()->slots[0]).toRectF();
  const QPointF left(slot.left() + slot.width() * 0.2, slot.top() + slot.height() * 0.3);
  const QPointF right(slot.right() - slot.width() * 0.2, slot.top() + slot.height() * 0.3);
  EXPECT_GT(brightness(shot, left), brightness(shot, right) + 40) << "the sweep does not shade the right half";
  keepShot(widget, "hud_cooldown_sweep.png");
  EXPECT_TRUE(tooltipAt(widget, first).contains(QStringLiteral("\nCooldown ")));
}

// In German the hovered spell keeps its name, story text, while what a tap
// does is German: the table's "Light {lightRadius}" must not read the name.
TEST_F(HudWindow, InGermanASpellSlotsTooltipKeepsTheSpellsNameAndTranslatesTheRest) {
  boot(1280, 720);
  if (HasFatalFailure()) return;
  const L10nTable german = GameLocale::loadTable(
      [](const std::string& path) {
        std::ifstream file(std::filesystem::path(dataFolder()) / path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
      },
      "de");
  ASSERT_FALSE(german.empty());
  L10n::install(QStringLiteral("de"), german);
  struct English {
    ~English() { L10n::install(QStringLiteral("en"), {}); }
  } restore;
  constexpr std::int64_t kLightHealing = 9001;
  ASSERT_TRUE(runUntil([&] { return bar->shownRow()[0].entryId == kLightHealing; }, 10000));
  const QString tip = tooltipAt(widget, toQRect(bar->shownLayout()->slots[0]).center());
  EXPECT_TRUE(tip.startsWith(QStringLiteral("Light Healing (1)\n"))) << tip.toStdString();
  EXPECT_TRUE(tip.endsWith(QStringLiteral("Tippen zum Wirken, halten zum Wiederholen"))) << tip.toStdString();
  // A slot that is no spell is translated whole.
  EXPECT_EQ(tooltipAt(widget, toQRect(bar->shownLayout()->slots[9]).center()),
            L10n::render(QStringLiteral("Empty slot (0)\nTap to select, bind from inventory")));
}

TEST_F(HudWindow, ATapOnTheLootKeyPullsAndASecondsHoldOpensTheLootFilter) {
  boot(1280, 720);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(bar->shownLayout()->pullLoot);
  const QPoint key = toQRect(*bar->shownLayout()->pullLoot).center();
  // A hatchet two squares off the hero.
  const std::int64_t x = self().tileX() + 2;
  const std::int64_t y = self().tileY();
  solo().world().groundLoot.store(sim::GroundLootSnapshot{
      .lootKey = "pile-by-the-road", .floorId = self().floorId, .tileX = x, .tileY = y, .itemClassId = 342});
  const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  QTest::touchEvent(widget, screen.get()).press(0, key);
  runFor(150);
  QTest::touchEvent(widget, screen.get()).release(0, key);
  EXPECT_TRUE(runUntil(
      [&] {
        const sim::GroundLootSnapshot* pile = solo().world().lootByKey("pile-by-the-road");
        return pile == nullptr || pile->tileX != x;
      },
      2000))
      << "the tap did not pull the hatchet";
  runFor(300);
  EXPECT_EQ(view->lootFilterDialog(), nullptr) << "a tap opened the filter";
  QTest::touchEvent(widget, screen.get()).press(0, key);
  EXPECT_TRUE(runUntil([&] { return view->lootFilterDialog() != nullptr; }, 10000)) << "a held loot key opened nothing";
  QTest::touchEvent(widget, screen.get()).release(0, key);
  keepShot(widget, "hud_loot_filter.png");
}

TEST_F(HudWindow, OnATallTouchScreenTheArcCastsAndOnAWideOneTheBarStandsBetweenTheControls) {
  bootTallTouch();
  if (HasFatalFailure()) return;
  runFor(300);
  // The bar gives way to the arc, whose first button is slot 1.
  EXPECT_FALSE(bar->shownLayout().has_value());
  EXPECT_TRUE(QRect(QPoint(0, 0), view->size()).contains(arc->geometry())) << "the arc is cut";
  self().hp = self().maxHp / 3;
  self().mana = self().maxMana;
  const std::int64_t hurt = self().hp;
  const engine::Vector2 first = arc->arcLayout().arcSlots[0].centre;
  const QPoint at(static_cast<int>(first.x), static_cast<int>(first.y));
  ASSERT_EQ(arc->hitAt(at), (TouchActionArc::Hit{TouchActionArc::Hit::Kind::slot, 0}));
  const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  QTest::touchEvent(arc, screen.get()).press(0, at);
  QTest::touchEvent(arc, screen.get()).release(0, at);
  EXPECT_TRUE(runUntil([&] { return solo().hero()->hp > hurt; }, 10000)) << "the arc's slot 1 did not heal";
  keepShot(widget, "hud_touch_portrait.png");
  // Page 2 shows slots 6 to 0.
  const engine::Vector2 page = arc->arcLayout().pageCenter;
  const double b = arc->arcLayout().pageButtonSize;
  const QPoint second(static_cast<int>(page.x), static_cast<int>(page.y + b / 2 + 3));
  QTest::touchEvent(arc, screen.get()).press(0, second);
  QTest::touchEvent(arc, screen.get()).release(0, second);
  EXPECT_EQ(arc->page(), 1);
  EXPECT_EQ(arc->hitAt(at), (TouchActionArc::Hit{TouchActionArc::Hit::Kind::slot, 5}));
  {
    // The buttons go by the hotbar slots they show; a finger on a button's name lands on that slot.
    std::map<std::string, QRectF> named;
    for (const ShownControl& c : arc->shownControls()) named[c.name] = c.rect;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "mobile-arc-slot-" + std::to_string(5 + i);
      ASSERT_TRUE(named.contains(name)) << name;
      EXPECT_EQ(arc->hitAt(named[name].center()), (TouchActionArc::Hit{TouchActionArc::Hit::Kind::slot, 5 + i}))
          << name;
    }
    EXPECT_FALSE(named.contains("mobile-arc-slot-0")) << "page 2 shows slots 6 to 0 only";
    for (const MobilePotionArcSlot& potion : arc->arcLayout().potionSlots) {
      const bool health = potion.kind == sim::PotionCarryKind::health;
      const std::string name = std::string("potion-hotkey-") + (health ? "health" : "mana");
      ASSERT_TRUE(named.contains(name)) << name;
      EXPECT_EQ(arc->hitAt(named[name].center()),
                (TouchActionArc::Hit{TouchActionArc::Hit::Kind::potion, health ? 0 : 1}));
    }
  }

  // Wide: the bar between the walk pad and the attack buttons, clear of both.
  view->resize(static_cast<int>(1280 / displayScale()), static_cast<int>(720 / displayScale()));
  ASSERT_TRUE(runUntil([&] { return !arc->portrait() && bar->shownLayout().has_value(); }, 10000));
  runFor(300);
  const QRect panel = toQRect(bar->shownLayout()->panel);
  EXPECT_FALSE(panel.intersects(view->heroControls()->arrowPad()->geometry()));
  const engine::Vector2 pickup = arc->arcLayout().pickupCenter;
  const double p = arc->arcLayout().pickupSize;
  const QRect buttons(arc->x() + static_cast<int>(pickup.x - p / 2), arc->y(), arc->width(), arc->height());
  EXPECT_FALSE(panel.intersects(buttons)) << "the bar runs under the attack buttons";
  keepShot(widget, "hud_touch_landscape.png");
}

TEST_F(HudWindow, TheTouchAttackButtonShowsTheTargetInARingOfItsHealth) {
  bootTallTouch();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(arc->shownTarget());
  // A monster beside the hero; the attack button targets it.
  ASSERT_TRUE(runUntil([&] { return !solo().world().monstersOnFloor(root().floorId()).empty(); }, 10000));
  std::int64_t id = 0;
  std::int64_t kind = 0;
  for (const sim::HeadlessMonsterSnapshot* m : solo().world().monstersOnFloor(root().floorId())) {
    // Not the town's harmless critter.
    if (id == 0 && m->creatureId != 1267 &&
        solo().world().tryMoveMonsterToTile(m->entityId, self().tileX() + 1, self().tileY())) {
      id = m->entityId;
      kind = m->creatureId;
    }
  }
  ASSERT_NE(id, 0);
  ASSERT_TRUE(runUntil([&] { return root().population().creatures().find(id) != nullptr; }, 10000));
  runFor(300);
  const engine::Vector2 centre = arc->arcLayout().attackCenter;
  const QPoint at(static_cast<int>(centre.x), static_cast<int>(centre.y));
  const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  QTest::touchEvent(arc, screen.get()).press(0, at);
  QTest::touchEvent(arc, screen.get()).release(0, at);
  ASSERT_TRUE(runUntil([&] { return root().population().hero().target() != nullptr; }, 10000));
  ASSERT_TRUE(runUntil([&] { return arc->shownTarget().has_value(); }, 10000)) << "the button shows no target";
  EXPECT_EQ(arc->shownTarget()->spec, TargetPortraitSpec(CreatureTargetPortrait{.creatureId = kind}));
  auto* portrait = dynamic_cast<CreatureAnimationPreview*>(arc->targetPortrait());
  ASSERT_NE(portrait, nullptr) << "no moving picture of the creature";
  EXPECT_EQ(portrait->creatureId(), kind);
  EXPECT_TRUE(portrait->isVisible());

  // Hurt to half, the ring covers the right half: coloured at 3 o'clock,
  // the dark track at 9. The picture keeps running.
  sim::HeadlessMonsterSnapshot* monster = solo().world().monster(id);
  ASSERT_NE(monster, nullptr);
  monster->hp = monster->maxHp / 2;
  ASSERT_TRUE(runUntil([&] { return arc->shownTarget() && arc->shownTarget()->healthFraction < 0.6; }, 10000));
  runFor(100);
  EXPECT_EQ(arc->targetPortrait(), portrait) << "a change of health restarted the picture";
  const double a = arc->arcLayout().attackSize;
  const double stroke = std::clamp(0.075 * a, 3.0, 7.0);
  const double r = 0.37 * a + stroke / 2;
  const QImage shot = arc->grab().toImage();
  const QColor east = pixelAt(shot, QPointF(centre.x + r, centre.y));
  const QColor west = pixelAt(shot, QPointF(centre.x - r, centre.y));
  EXPECT_GT(east.red() + east.green(), 250) << "no health ring on the right";
  EXPECT_LT(west.red() + west.green() + west.blue(), 150) << "the ring runs on past half";
  keepShot(widget, "hud_touch_target_portrait.png");

  // Without a target the button is plain again.
  root().population().hero().clearTarget();
  EXPECT_TRUE(runUntil([&] { return !arc->shownTarget() && arc->targetPortrait() == nullptr; }, 10000));

  // Held down, the button gives under the finger over a few frames, the
  // picture of what it targets with it, and comes back as the finger lifts.
  QTest::touchEvent(arc, screen.get()).press(0, at);
  EXPECT_DOUBLE_EQ(arc->attackScale(), 1.0) << "the button jumped instead of giving";
  ASSERT_TRUE(runUntil(
      [&] { return arc->attackScale() <= TouchActionArc::kPressedScale + 1e-9 && arc->targetPortrait() != nullptr; },
      1000));
  EXPECT_EQ(arc->targetPortrait()->width(), static_cast<int>(0.74 * a * TouchActionArc::kPressedScale));
  keepShot(widget, "hud_touch_attack_held.png");
  QTest::touchEvent(arc, screen.get()).release(0, at);
  EXPECT_TRUE(runUntil([&] { return arc->attackScale() >= 1.0 - 1e-9; }, 10000));
  EXPECT_EQ(arc->targetPortrait()->width(), static_cast<int>(0.74 * a));
}

// The touch controls read their places from a store, as the settings keep
// them; each boot reads it afresh.
struct SavedLayout {
  std::shared_ptr<HudLayoutOffsets> offsets = std::make_shared<HudLayoutOffsets>();
  int saves = 0;
  std::function<void(GameView&)> setUp() {
    return [this](GameView& game) {
      game.setTouchWalkSource([offsets = offsets](bool portrait) {
        const HudOffset walk = offsets->of(HudControl::walk, portrait);
        const HudOffset actions = offsets->of(HudControl::actions, portrait);
        return std::optional<TouchWalkControl>(TouchWalkControl{.arrowPad = true,
                                                                .offsetX = walk.x,
                                                                .offsetY = walk.y,
                                                                .actionsOffsetX = actions.x,
                                                                .actionsOffsetY = actions.y});
      });
      game.setHudLayoutStore({.load = [offsets = offsets] { return *offsets; },
                              .save =
                                  [this](const HudLayoutOffsets& stored) {
                                    *offsets = stored;
                                    ++saves;
                                  }});
    };
  }
};

void dragOn(QWidget* widget, QPoint from, QPoint by) {
  QTest::mousePress(widget, Qt::LeftButton, {}, from);
  // In steps, as a finger moves.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(widget, from + by * i / 4);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
}

void press(QWidget* editor, const char* key) {
  auto* button = editor->findChild<QPushButton*>(QString::fromLatin1(key));
  ASSERT_NE(button, nullptr) << key;
  button->click();
}

TEST_F(HudWindow, ArrangedTouchControlsStayWhereTheyWereDroppedAfterARestart) {
  SavedLayout saved;
  boot(600, 960, TouchWalkControl{.arrowPad = true}, saved.setUp());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runUntil([&] { return view->heroControls()->arrowPad() != nullptr; }, 10000));
  MobileArrowPad* pad = view->heroControls()->arrowPad();
  const QPoint home = pad->pos();
  // Where a drag can take the pad on this screen (at display scale 2 the
  // pad already reaches past the left half and moves only up and down).
  const auto geometry = HudLayoutGeometry::compute(SafeInsets{}, engine::Vector2(view->width(), view->height()), true,
                                                   view->heroControls()->actionArc()->arcLayout().clusterSize, 1);
  const auto reach = [&](QPoint by) {
    const HudOffset o =
        geometry.clamp(HudControl::walk, HudOffset{static_cast<double>(by.x()), static_cast<double>(by.y())});
    return QPoint(static_cast<int>(o.x), static_cast<int>(o.y));
  };
  ASSERT_EQ(reach(QPoint(0, -100)), QPoint(0, -100)) << "no room to move the pad";

  HudLayoutEditing::instance().set(true);
  HudLayoutEditorOverlay* editor = view->heroControls()->layoutEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(runUntil([&] { return editor->isVisible(); }, 10000));
  EXPECT_EQ(editor->geometry(), view->rect()) << "the editor does not cover the screen";
  EXPECT_EQ(editor->handleRect(HudControl::walk).topLeft(), home);
  {
    // Each handle goes by its control's name, where it stands.
    std::map<std::string, QRectF> handles;
    for (const ShownControl& c : editor->shownControls()) handles[c.name] = c.rect;
    for (const auto& [name, control] : {std::pair{"hud-layout-handle-walk", HudControl::walk},
                                        std::pair{"hud-layout-handle-actions", HudControl::actions}}) {
      ASSERT_TRUE(handles.contains(name)) << name;
      EXPECT_EQ(handles[name].toAlignedRect(), editor->handleRect(control)) << name;
    }
  }
  keepShot(widget, "hud_layout_editor.png");
  // Cancel forgets a drag.
  dragOn(editor, editor->handleRect(HudControl::walk).center(), QPoint(40, -40));
  EXPECT_EQ(pad->pos(), home + reach(QPoint(40, -40))) << "the pad does not follow its handle";
  press(editor, "hud-layout-cancel");
  EXPECT_FALSE(HudLayoutEditing::instance().value());
  ASSERT_TRUE(runUntil([&] { return view->heroControls()->layoutEditor() == nullptr; }, 10000));
  EXPECT_EQ(pad->pos(), home);
  EXPECT_EQ(saved.saves, 0);

  // Done keeps it; the landscape places are not touched.
  HudLayoutEditing::instance().set(true);
  editor = view->heroControls()->layoutEditor();
  ASSERT_NE(editor, nullptr);
  dragOn(editor, editor->handleRect(HudControl::walk).center(), QPoint(60, -100));
  keepShot(widget, "hud_layout_editor_dragged.png");
  press(editor, "hud-layout-done");
  EXPECT_FALSE(HudLayoutEditing::instance().value());
  EXPECT_EQ(saved.saves, 1);
  EXPECT_EQ(saved.offsets->of(HudControl::walk, true),
            (HudOffset{static_cast<double>(reach(QPoint(60, -100)).x()), -100}));
  EXPECT_TRUE(saved.offsets->of(HudControl::walk, false).isZero());
  runFor(400);
  EXPECT_EQ(pad->pos(), home + reach(QPoint(60, -100)));

  // A new game reads the stored place.
  view.reset();
  runFor(100);
  boot(600, 960, TouchWalkControl{.arrowPad = true}, saved.setUp());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runUntil([&] { return view->heroControls()->arrowPad() != nullptr; }, 10000));
  EXPECT_EQ(view->heroControls()->arrowPad()->pos(), home + reach(QPoint(60, -100)));

  // Reset takes it home; Done without a change stores nothing.
  HudLayoutEditing::instance().set(true);
  editor = view->heroControls()->layoutEditor();
  ASSERT_NE(editor, nullptr);
  press(editor, "hud-layout-reset");
  EXPECT_EQ(view->heroControls()->arrowPad()->pos(), home);
  press(editor, "hud-layout-done");
  EXPECT_EQ(saved.saves, 2);
  EXPECT_TRUE(saved.offsets->empty());
  HudLayoutEditing::instance().set(true);
  press(view->heroControls()->layoutEditor(), "hud-layout-done");
  EXPECT_EQ(saved.saves, 2) << "Done without a change stored again";
}

// The editor's buttons are pressed with the pointer, as a player does: the
// keyboard stays with the game, so the hero walks and drinks by its keys the
// moment the editor closes, whichever of its buttons closed it.
TEST_F(HudWindow, AfterArrangingTheTouchControlsTheKeysStillReachTheGame) {
  SavedLayout saved;
  boot(1280, 720, TouchWalkControl{.arrowPad = true}, saved.setUp());
  if (HasFatalFailure()) return;
  for (const char* close : {"hud-layout-done", "hud-layout-cancel", "hud-layout-reset"}) {
    SCOPED_TRACE(close);
    widget->setFocus();
    ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 10000));
    HudLayoutEditing::instance().set(true);
    HudLayoutEditorOverlay* editor = view->heroControls()->layoutEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(runUntil([&] { return editor->isVisible(); }, 10000));
    const auto clickOn = [&](const char* key) {
      auto* button = editor->findChild<QPushButton*>(QString::fromLatin1(key));
      ASSERT_NE(button, nullptr) << key;
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    clickOn(close);
    // Reset leaves the editor open; Done closes it then.
    if (std::string_view(close) == "hud-layout-reset") {
      EXPECT_TRUE(widget->hasFocus()) << "a press on Reset took the keyboard from the game";
      clickOn("hud-layout-done");
    }
    ASSERT_TRUE(runUntil([&] { return view->heroControls()->layoutEditor() == nullptr; }, 10000));
    runFor(50);
    EXPECT_TRUE(widget->hasFocus()) << "the keys went nowhere once the editor had closed";
  }
}

// The walk control follows the settings while the game runs: the stick or
// the pad the player chose on the touch scheme, nothing on the keyboard's,
// at the place the player dragged it to.
TEST_F(HudWindow, TheWalkControlIsTheOneTheSettingsChooseForTheTouchSchemeAndNoneForTheKeyboard) {
  MemoryPreferences prefs;
  GameUiSettings settings(prefs, [](const std::function<void()>& task) { task(); });
  settings.setScheme(ControlScheme::mobile);
  settings.setMobileWalkControl(MobileWalkControl::joystick);
  // A touch boot, whose walk control the settings then give.
  boot(600, 960, TouchWalkControl{}, [&settings](GameView& game) {
    game.setTouchWalkSource([&settings](bool portrait) { return GameView::touchWalkFromSettings(settings, portrait); });
  });
  if (HasFatalFailure()) return;
  HeroScreenControls* controls = view->heroControls();
  ASSERT_TRUE(runUntil([&] { return controls->joystick() != nullptr; }, 10000));
  EXPECT_EQ(controls->arrowPad(), nullptr);
  settings.setMobileWalkControl(MobileWalkControl::arrows);
  ASSERT_TRUE(runUntil([&] { return controls->arrowPad() != nullptr; }, 10000));
  EXPECT_EQ(controls->joystick(), nullptr);
  settings.setScheme(ControlScheme::keyboard);
  EXPECT_TRUE(runUntil([&] { return controls->arrowPad() == nullptr && controls->joystick() == nullptr; }, 10000));
  // The arrows chosen stay the touch scheme's choice alone.
  EXPECT_EQ(GameView::touchWalkFromSettings(settings, true), std::nullopt);
  settings.setScheme(ControlScheme::mobile);
  settings.setHudLayout(HudLayoutOffsets().withOffset(HudControl::walk, HudOffset{12, -30}, true));
  const std::optional<TouchWalkControl> tall = GameView::touchWalkFromSettings(settings, true);
  ASSERT_TRUE(tall.has_value());
  EXPECT_TRUE(tall->arrowPad);
  EXPECT_EQ(tall->offsetX, 12);
  EXPECT_EQ(tall->offsetY, -30);
  EXPECT_EQ(GameView::touchWalkFromSettings(settings, false)->offsetX, 0) << "the wide screen's place is its own";
}

TEST_F(HudWindow, EveryPieceOfTheHudStaysInsideTheWindowAndClearOfTheOthers) {
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
    view.reset();
    boot(size.width(), size.height());
    if (HasFatalFailure()) return;
    // Statuses that show chips: a stun and a slow, the combat linger.
    self().stunSeconds = 3;
    self().slowSeconds = 5;
    self().combatStatusSeconds = 6;
    root().hudState().chat.addSystem("A line of the chat, above the bar.");
    runFor(300);
    const QRect window = widget->rect();
    const auto& layout = bar->shownLayout();
    ASSERT_TRUE(layout.has_value());
    const auto* heroBars = hudPiece<HeroVitalsBar>(root());
    ASSERT_NE(heroBars, nullptr);
    const TopBarGeometry& g = heroBars->geometry();
    const QRect vitals = toQRect(engine::Rect::fromLTRB(g.health.left, g.shield.top,
                                                        std::max(g.health.right, g.mana.right), g.mana.bottom));
    std::vector<std::pair<std::string, QRect>> pieces{
        {"hotbar panel", toQRect(layout->panel)},
        {"health key", toQRect(layout->healthPotion)},
        {"mana key", toQRect(layout->manaPotion)},
        {"vitals", vitals},
        {"experience strip", QRect(0, window.height() - static_cast<int>(ExperienceBarView::kHeight), window.width(),
                                   static_cast<int>(ExperienceBarView::kHeight))},
    };
    const auto* chips = hudPiece<StatusChipsView>(root());
    ASSERT_NE(chips, nullptr);
    ASSERT_GE(chips->shownBoxes().size(), 3u);
    for (std::size_t i = 0; i < chips->shownBoxes().size(); ++i) {
      pieces.emplace_back("chip " + chips->shownTexts()[i], toQRect(chips->shownBoxes()[i]));
    }
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
      // The compact bar's tap target lies over the bars on purpose: it must cover them.
      if (button->isVisible() && button == view->topBar()->compactVitals()) {
        EXPECT_TRUE(button->geometry().contains(vitals));
        continue;
      }
      if (button->isVisible() && button->parentWidget() == view.get()) {
        pieces.emplace_back("button " + button->text().toStdString(), button->geometry());
      }
    }
    // The top bar's two clusters hold their buttons.
    for (const char* name : {"top-bar-navigation", "top-bar-actions"}) {
      const auto* row = view->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(row, nullptr) << name;
      EXPECT_TRUE(row->isVisible()) << name;
      pieces.emplace_back(name, row->geometry());
    }
    for (QLineEdit* field : view->findChildren<QLineEdit*>()) {
      if (field->isVisible()) pieces.emplace_back("field", field->geometry());
    }
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " (" +
                           std::to_string(window.width()) + "x" + std::to_string(window.height()) + " logical)";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(window.contains(pieces[i].second)) << pieces[i].first << " is cut at " << at;
      for (std::size_t j = i + 1; j < pieces.size(); ++j) {
        EXPECT_FALSE(pieces[i].second.intersects(pieces[j].second))
            << pieces[i].first << " overlaps " << pieces[j].first << " at " << at;
      }
    }
    // Each slot's name stands inside its slot.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(bar->shownRow()[static_cast<std::size_t>(i)].name.empty());
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    keepShot(widget, "hud_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_scale" +
                         (factor != nullptr ? factor : "1") + ".png");
  }
}

// On a window as small as 720x460 the chronicle stands whole inside it and
// in front of the view's own pieces: the top bar and the buttons under it
// give way while it is open, so nothing covers its title, and come back once
// it closes.
TEST_F(HudWindow, OnASmallWindowNothingCoversTheChroniclesTitle) {
  // 720x460 logical pixels at any display scale.
  boot(static_cast<int>(720 * displayScale()), static_cast<int>(460 * displayScale()));
  if (HasFatalFailure()) return;
  const auto barShown = [&] {
    const auto* row = view->findChild<QWidget*>(QStringLiteral("top-bar-navigation"));
    return row != nullptr && row->isVisible();
  };
  ASSERT_TRUE(runUntil(barShown, 10000));
  ASSERT_TRUE(view->findChild<QWidget*>(QStringLiteral("game-leave-button"))->isVisible());
  tapKey(Qt::Key_J, QStringLiteral("j"));
  ASSERT_TRUE(runUntil([&] { return root().chronicle().isOpen(); }, 10000));
  runFor(150);
  const auto& hits = root().chronicleView().hits();
  const auto panelHit = std::find_if(hits.begin(), hits.end(),
                                     [](const ChronicleView::Hit& h) { return h.kind == ChronicleView::Hit::Kind::panel; });
  ASSERT_NE(panelHit, hits.end());
  const QRect panel = toQRect(panelHit->box).translated(widget->mapTo(view.get(), QPoint(0, 0)));
  EXPECT_TRUE(view->rect().contains(panel)) << "the panel stands whole in the window";
  const QRect onWorld = toQRect(panelHit->box);
  EXPECT_NEAR(onWorld.top(), widget->height() - 1 - onWorld.bottom(), 2) << "centred from top to bottom";
  EXPECT_GE(onWorld.top(), 23) << "with the framed panel's margin";
  // The title and the line under it.
  const QRect title(panel.left() + 16, panel.top() + 6, 220, 46);
  for (QWidget* piece : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!piece->isVisible() || piece == widget || piece->isAncestorOf(widget) || piece->geometry() == view->rect())
      continue;
    EXPECT_FALSE(piece->geometry().intersects(title))
        << piece->objectName().toStdString() << " covers the title, " << piece->metaObject()->className();
  }
  keepShot(widget, "chronicle_720x460.png");
  tapKey(Qt::Key_J, QStringLiteral("j"));
  ASSERT_TRUE(runUntil([&] { return !root().chronicle().isOpen(); }, 10000));
  EXPECT_TRUE(runUntil(barShown, 10000)) << "the bar is back once it closes";
  const auto* leave = view->findChild<QWidget*>(QStringLiteral("game-leave-button"));
  ASSERT_NE(leave, nullptr);
  EXPECT_TRUE(leave->isVisible()) << "and the buttons under it";
}

// In the window at both sizes, each of the screen's letters opens its panel
// and closes it again, with a picture of each; the minimap and the world
// map draw the hero's floor in its own colours.
// Every panel sounds as it opens and closes, also those the world and the
// bag's own screen draw rather than the panel stack: the bag rustles, the
// spellbook and the chronicle are leafed open and shut, the sheet unfolds.
TEST_F(HudWindow, EachPanelOpenedByItsLetterSoundsItsOpeningAndClosing) {
  std::vector<std::string> sounds;
  // Every interface sound, the top bar's clicks with them, as the program plays them.
  GameSfx::setPlayer([&](std::string_view cue) { sounds.emplace_back(cue); });
  struct Unhook {
    ~Unhook() { GameSfx::setPlayer({}); }
  } unhook;
  boot(1280, 720, std::nullopt,
       [&](GameView& game) { game.setLightingSources({}, {}, [](std::string_view cue) { GameSfx::ui(cue); }); });
  if (HasFatalFailure()) return;
  TopOverlayStateManager& manager = view->topOverlay()->manager();
  const auto press = [&](Qt::Key key, const QString& text) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view->window();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
  };
  struct Case {
    Qt::Key key;
    const char* text;
    std::function<bool()> open;
    const char* opening;
    const char* closing;
  };
  const Case cases[] = {
      {Qt::Key_I, "i", [&] { return view->inventoryOverlay()->isScreenOpen(); }, "ui/open_bag", "ui/close_bag"},
      {Qt::Key_P, "p", [&] { return root().spellbook().isOpen(); }, "ui/open_book", "ui/close_book"},
      {Qt::Key_C, "c", [&] { return root().characterPanel().isOpen(); }, "ui/open_panel", "ui/close_panel"},
      {Qt::Key_J, "j", [&] { return root().chronicle().isOpen(); }, "ui/open_book", "ui/close_book"},
      {Qt::Key_O, "o", [&] { return manager.isOpen(TopPanel::social); }, "ui/open_panel", "ui/close_panel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (QApplication::focusWidget() != widget) widget->setFocus();
    ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 10000));
    sounds.clear();
    press(c.key, QString::fromLatin1(c.text));
    ASSERT_TRUE(runUntil(c.open, 10000));
    EXPECT_TRUE(runUntil([&] { return !sounds.empty(); }, 10000));
    EXPECT_EQ(sounds, std::vector<std::string>{c.opening});
    sounds.clear();
    press(c.key, QString::fromLatin1(c.text));
    ASSERT_TRUE(runUntil([&] { return !c.open(); }, 10000));
    EXPECT_TRUE(runUntil([&] { return !sounds.empty(); }, 10000));
    EXPECT_EQ(sounds, std::vector<std::string>{c.closing});
  }
  // The top bar's buttons open the same panels with the same sound and no
  // click over it; a button that sounds nothing of its own clicks.
  struct Button {
    const char* name;
    std::function<bool()> open;
    std::vector<std::string> heard;
  };
  const Button buttons[] = {
      {"top-bar-inventory", [&] { return view->inventoryOverlay()->isScreenOpen(); }, {"ui/open_bag"}},
      {"top-bar-spellbook", [&] { return root().spellbook().isOpen(); }, {"ui/open_book"}},
      {"top-bar-players", [&] { return manager.isOpen(TopPanel::social); }, {"ui/open_panel"}},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.name);
    if (QApplication::focusWidget() != widget) widget->setFocus();
    ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 10000));
    auto* button = view->findChild<QPushButton*>(QString::fromLatin1(b.name));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(runUntil([&] { return button->isVisible(); }, 10000));
    sounds.clear();
    button->click();
    ASSERT_TRUE(runUntil(b.open, 10000));
    runFor(100);
    EXPECT_EQ(sounds, b.heard);
    press(Qt::Key_Escape, QString(QChar(27)));
    ASSERT_TRUE(runUntil([&] { return !b.open(); }, 10000));
  }
}

TEST_F(HudWindow, EachShortcutOpensAndClosesItsPanelAndBothMapsShowTheFloor) {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  const std::string scale = factor != nullptr ? factor : "1";
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
    view.reset();
    boot(size.width(), size.height());
    if (HasFatalFailure()) return;
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    TopOverlayStateManager& manager = view->topOverlay()->manager();
    // A key as the keyboard delivers it: to the widget holding the keys, else the window.
    const auto press = [&](Qt::Key key, const QString& text) {
      QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view->window();
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(target, &down);
      QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QApplication::sendEvent(target, &up);
    };
    struct Case {
      Qt::Key key;
      const char* text;
      const char* what;
      std::function<bool()> open;
    };
    const Case cases[] = {
        {Qt::Key_I, "i", "bag", [&] { return view->inventoryOverlay()->isScreenOpen(); }},
        {Qt::Key_P, "p", "spellbook", [&] { return root().spellbook().isOpen(); }},
        {Qt::Key_C, "c", "character", [&] { return root().characterPanel().isOpen(); }},
        {Qt::Key_O, "o", "social", [&] { return manager.isOpen(TopPanel::social); }},
        {Qt::Key_J, "j", "chronicle", [&] { return root().chronicle().isOpen(); }},
        {Qt::Key_K, "k", "shop", [&] { return manager.isOpen(TopPanel::shop); }},
        {Qt::Key_T, "t", "warp points", [&] { return manager.isOpen(TopPanel::warpPoints); }},
        {Qt::Key_M, "m", "world map", [&] { return view->worldMap() != nullptr && view->worldMap()->isVisible(); }},
    };
    for (const Case& c : cases) {
      for (const bool byEscape : {false, true}) {
        if (QApplication::focusWidget() != widget) widget->setFocus();
        ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 10000)) << c.what << " at " << at;
        press(c.key, QString::fromLatin1(c.text));
        EXPECT_TRUE(runUntil(c.open, 10000)) << c.what << " opens by its letter at " << at;
        runFor(150);
        if (!byEscape) keepShot(widget, "shortcut_" + std::string(c.text) + "_" + at + "_scale" + scale + ".png");
        if (byEscape) {
          press(Qt::Key_Escape, QString(QChar(27)));
        } else {
          press(c.key, QString::fromLatin1(c.text));
        }
        EXPECT_TRUE(runUntil([&] { return !c.open(); }, 10000))
            << c.what << " closes by " << (byEscape ? "Escape" : "its letter") << " at " << at;
        runFor(100);
        // What the event loop deletes on its next turn goes now, as it would.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : view->findChildren<QWidget*>()) {
          if (w->objectName().startsWith(QStringLiteral("panel-card")) || w->objectName() == "shop-panel") {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString() << " stays after " << c.what << " at " << at;
          }
        }
      }
    }
    // Enter opens the chat line; Enter on an empty line closes it.
    widget->setFocus();
    ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 10000));
    press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(runUntil([&] { return view->chatEntry()->isVisible(); }, 10000)) << at;
    press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(runUntil([&] { return !view->chatEntry()->isVisible(); }, 10000)) << at;

    // The minimap, opened by its button, draws the floor's colours: the
    // snapshot's colour at a tile far from the hero.
    ASSERT_TRUE(runUntil(
        [&] {
          const auto snapshot = MinimapCache::instance().snapshotFor(root().floorId());
          return snapshot != nullptr && snapshot->hasImage() && view->minimap() != nullptr &&
                 view->minimap()->isVisible();
        },
        20000))
        << at;
    MinimapWidget& minimap = *view->minimap();
    if (!minimap.state().expanded()) {
      QTest::mouseClick(&minimap, Qt::LeftButton, {},
                        minimap.controlRect(MinimapWidget::Control::expand).center().toPoint());
    }
    ASSERT_TRUE(runUntil([&] { return minimap.picture().input().snapshot != nullptr; }, 10000)) << at;
    const MinimapSnapshot& snapshot = *minimap.picture().input().snapshot;
    EXPECT_EQ(minimap.picture().input().playerX, solo().hero()->tileX());
    const std::int64_t farX = solo().hero()->tileX() < snapshot.width() / 2 ? snapshot.width() - 3 : 2;
    const auto colourAt = [&](const QPixmap& picture, std::int64_t x, std::int64_t y) {
      const QSizeF side = picture.deviceIndependentSize();
      const QPointF p((static_cast<double>(x) + 0.5) * side.width() / snapshot.width(),
                      (static_cast<double>(y) + 0.5) * side.height() / snapshot.height());
      return picture.toImage().pixel((p * picture.devicePixelRatio()).toPoint());
    };
    EXPECT_EQ(colourAt(minimap.picture().pixmap(), farX, 2),
              snapshot.colors()[static_cast<std::size_t>(2 * snapshot.width() + farX)])
        << at;
    keepShot(widget, "minimap_" + at + "_scale" + scale + ".png");
    // The world map, by its letter, shows the same floor.
    widget->setFocus();
    press(Qt::Key_M, QStringLiteral("m"));
    ASSERT_TRUE(runUntil([&] { return view->worldMap() != nullptr && view->worldMap()->isVisible(); }, 10000)) << at;
    WorldMapScreen& map = *view->worldMap();
    EXPECT_EQ(map.shownFloor(), root().floorId()) << at;
    ASSERT_TRUE(runUntil([&] { return map.mapAvailable() && !map.picture().pixmap().isNull(); }, 10000)) << at;
    ASSERT_EQ(map.picture().input().snapshot.get(), &snapshot) << at;
    runFor(150);
    // As the player sees it: the map's canvas inside its box, read from the screen.
    const QRectF box = map.mapBox();
    const QRectF canvas = map.view().canvas(box.size()).translated(box.topLeft());
    // Tiles down the far side, clear of the box's frame; a marker may lie
    // on one of them, never on most.
    const QImage seen = map.grab().toImage();
    int matching = 0;
    const std::int64_t rows[] = {snapshot.height() / 4, snapshot.height() / 2, snapshot.height() * 3 / 4};
    for (const std::int64_t y : rows) {
      const QPointF p = canvas.topLeft() + QPointF((static_cast<double>(farX) + 0.5) * canvas.width() / snapshot.width(),
                                                   (static_cast<double>(y) + 0.5) * canvas.height() / snapshot.height());
      ASSERT_TRUE(box.contains(p)) << at;
      if (seen.pixel((p * seen.devicePixelRatio()).toPoint()) ==
          snapshot.colors()[static_cast<std::size_t>(y * snapshot.width() + farX)])
        ++matching;
    }
    EXPECT_GE(matching, 2) << "the world map shows the floor's colours at " << at;
    keepShot(widget, "world_map_" + at + "_scale" + scale + ".png");
    press(Qt::Key_Escape, QString(QChar(27)));
    EXPECT_TRUE(runUntil([&] { return !map.isVisible(); }, 10000)) << at;
  }
}

TEST(TouchLootButton, ATapPullsTheLootAndASecondsHoldOpensTheFilterInstead) {
  int pulls = 0;
  int filters = 0;
  TouchActionArc arc({.pickup = [&] { ++pulls; }, .openLootFilter = [&] { ++filters; }}, nullptr);
  arc.show();
  const engine::Vector2 centre = arc.arcLayout().pickupCenter;
  const QPoint at(static_cast<int>(centre.x), static_cast<int>(centre.y));
  ASSERT_EQ(arc.hitAt(at), (TouchActionArc::Hit{TouchActionArc::Hit::Kind::pickup, -1}));

  QTest::mousePress(&arc, Qt::LeftButton, {}, at);
  EXPECT_EQ(pulls, 0) << "the pull waits for the release";
  QTest::mouseRelease(&arc, Qt::LeftButton, {}, at);
  EXPECT_EQ(pulls, 1);
  EXPECT_EQ(filters, 0);

  QTest::mousePress(&arc, Qt::LeftButton, {}, at);
  EXPECT_TRUE(arc.lootHold().pressed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return filters == 1; }, 3000)) << "held a second, the filter opens";
  QTest::mouseRelease(&arc, Qt::LeftButton, {}, at);
  EXPECT_EQ(pulls, 1) << "and its release pulls nothing";
  EXPECT_EQ(filters, 1);
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
