// The fight of solo play in a real window: the game view boots the chosen
// hero on a virtual X display, real key events reach it through the engine's
// widget, and the window is grabbed to a picture after the fight.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::runUntil;

void sendKey(QWidget* widget, Qt::Key key, QEvent::Type type) {
  QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
  QApplication::sendEvent(widget, &event);
}

TEST(WindowFight, TheChosenHeroFightsAMonsterInARealWindow) {
  engine::installQtEngineServices(dataFolder());
  GameView view(dataFolder(), [] {});
  auto start = std::make_shared<SoloStart>();
  start->restore = [](sim::HeadlessActor& hero) {
    hero.name = "Ada";
    hero.appearance = sim::CharacterPieceCatalog::appearanceFor("knight_outfit");
    hero.appearance.robeColor = 0x8A2BE2;
    sim::HeadlessInventoryEntry sword;
    sword.itemClassId = 8700;  // an iron shortsword in the main hand
    hero.equipment.insert_or_assign(1, sword);
    // On the road below the ward, outside its peaceful ground, where fights are allowed.
    hero.x = 101 * 16;
    hero.y = 121 * 16;
  };
  view.setSoloStart(start);
  view.resize(1280, 720);
  view.show();
  view.boot();
  ASSERT_TRUE(runUntil([&] { return view.booted() || view.bootFailed(); }, 20000)) << view.bootText().toStdString();
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  // The world's widget comes on the boot's last turn, after the world itself.
  ASSERT_TRUE(runUntil([&] { return view.heroControls() != nullptr; }, 20000));
  auto* widget = view.findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  ASSERT_NE(widget, nullptr);
  GameWorldRoot& root = *view.worldRoot();
  SoloWorld& solo = *view.soloWorld();
  WorldPopulation& world = root.population();
  EXPECT_EQ(world.hero().creature().name(), "Ada");

  // A monster of the floor, brought beside the hero and weakened so the fight is short.
  ASSERT_TRUE(runUntil([&] { return !solo.world().monstersOnFloor(root.floorId()).empty(); }, 5000));
  std::int64_t id = 0;
  const sim::HeadlessActor* hero = solo.hero();
  for (const sim::HeadlessMonsterSnapshot* m : solo.world().monstersOnFloor(root.floorId())) {
    if (id == 0 && m->creatureId != 1267 &&
        solo.world().tryMoveMonsterToTile(m->entityId, hero->tileX() + 1, hero->tileY())) {
      id = m->entityId;
    }
  }
  ASSERT_NE(id, 0);
  solo.world().monster(id)->hp = std::min<std::int64_t>(solo.world().monster(id)->hp, 12);
  ASSERT_TRUE(runUntil([&] { return world.creatures().find(id) != nullptr; }, 2000));
  runUntil([] { return false; }, 200);

  // Space on the game's window picks the monster and the fight runs on the window's own frames.
  // Keys reach the game only while its widget holds the focus of an active window.
  view.activateWindow();
  widget->setFocus();
  ASSERT_TRUE(runUntil([&] { return widget->hasFocus(); }, 5000));
  sendKey(widget, Qt::Key_Space, QEvent::KeyPress);
  sendKey(widget, Qt::Key_Space, QEvent::KeyRelease);
  ASSERT_NE(world.hero().target(), nullptr);
  const CreatureHandle target = world.hero().targetHandle();
  bool numbers = false;
  ASSERT_TRUE(runUntil(
      [&] {
        if (const auto c = target.lock()) numbers = numbers || !c->numbers().empty();
        return target.get() == nullptr;
      },
      45000))
      << "the monster still stands: attacks " << world.hero().attacksSent() << " hp "
      << (solo.world().monster(id) ? solo.world().monster(id)->hp : -1) << " elapsed " << solo.elapsedSeconds()
      << " hero " << solo.hero()->tileX() << "," << solo.hero()->tileY() << " monster "
      << (solo.world().monster(id) ? solo.world().monster(id)->x / 16 : -1) << ","
      << (solo.world().monster(id) ? solo.world().monster(id)->y / 16 : -1);
  EXPECT_TRUE(numbers);
  EXPECT_GT(world.hero().attacksSent(), 0);

  // Held arrow keys walk the hero on the window's frames.
  const auto before = solo.hero()->tileY();
  sendKey(widget, Qt::Key_Down, QEvent::KeyPress);
  runUntil([&] { return solo.hero()->tileY() > before; }, 3000);
  sendKey(widget, Qt::Key_Down, QEvent::KeyRelease);
  EXPECT_GT(solo.hero()->tileY(), before);

  // The picture of the window after the fight, kept beside the test for a look.
  const QPixmap shot = view.grab();
  EXPECT_EQ(shot.width(), 1280);
  const char* out = std::getenv("QUILL_SCREENSHOT_DIR");
  if (out != nullptr) shot.save(QString::fromUtf8(out) + QStringLiteral("/window_fight.png"));
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
