// What the player hears of the world: a batch of its events is heard as the
// hero stood when it came, before the handlers move the hero on; nothing is
// heard while the program is put away.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_catalog.h"
#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/audio/recording_backends.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

struct Stair {
  std::int64_t toFloor;
  std::int64_t x;
  std::int64_t y;
  const char* sound;
};

// Taking a stair down from the town (offset 1) to the floor below it (offset
// 0) sounds the way down, and climbing back sounds the way up. The handlers
// put the hero on the new floor as they apply the travel, so a batch heard
// after them takes the new floor for the one left and always climbs.
TEST(WorldSounds, AStairTravelSoundsTheWayItGoes) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(SoloWorld::kStartFloor, 101, 107);
  auto root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
  for (int i = 0; i < 5; ++i) root->update(1.0 / 60);

  audio::AudioCatalog::loadFromJsonString(
      R"({"sfx":[{"id":"world/stairs_up","file":"up.ogg"},{"id":"world/stairs_down","file":"down.ogg"}]})");
  auto backend = std::make_shared<audio::testing::RecordingSfxBackend>();
  audio::GameSfx::director().useBackend(backend);
  audio::GameSfx::director().catalogLoaded();

  std::vector<std::string> heard;
  for (const Stair& stair : {Stair{100, 60, 112, "world/stairs_down"}, Stair{101, 101, 107, "world/stairs_up"}}) {
    const std::int64_t from = root->floorId();
    sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
    ASSERT_NE(hero, nullptr);
    hero->floorId = stair.toFloor;
    hero->x = static_cast<double>(stair.x) * 16;
    hero->y = static_cast<double>(stair.y) * 16;
    backend->plays.clear();
    root->bridge().applyEvents({sim::TravelEvent{.actorId = kLocalActorId,
                                                 .floorId = stair.toFloor,
                                                 .toX = stair.x,
                                                 .toY = stair.y,
                                                 .spellCooldownSeconds = 1.0}});
    ASSERT_EQ(root->floorId(), stair.toFloor) << "the client follows the hero from " << from;
    ASSERT_EQ(backend->plays.size(), 1u) << from << " to " << stair.toFloor;
    EXPECT_EQ(backend->plays.front().id, stair.sound) << from << " to " << stair.toFloor;
    for (int i = 0; i < 30; ++i) root->update(1.0 / 60);
  }
  audio::GameSfx::director().useBackend(nullptr);
}

// Minimising the program's window puts its sound away, as the system hiding
// the program does, and bringing a window back lets it play again; while
// another of its windows is in view the program is not away.
TEST(WorldSounds, MinimisedWindowsPauseTheSoundUntilOneIsBackInView) {
  audio::AudioCatalog::loadFromJsonString(R"({"sfx":[{"id":"ui/click","file":"click.ogg"}]})");
  auto backend = std::make_shared<audio::testing::RecordingSfxBackend>();
  audio::SfxDirector& sfx = audio::GameSfx::director();
  sfx.useBackend(backend);
  sfx.catalogLoaded();
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };

  QWidget window;
  window.show();
  audio::ProgramVisibility visibility(&audio::GameMusic::setProgramHidden);
  settle();
  EXPECT_FALSE(visibility.hidden());
  EXPECT_FALSE(sfx.paused());

  struct Step {
    const char* what;
    std::function<void()> act;
    bool away;
  };
  QWidget other;
  const std::vector<Step> steps = {
      {"the window minimised", [&] { window.showMinimized(); }, true},
      {"the window back", [&] { window.showNormal(); }, false},
      {"another window shown", [&] { other.show(); }, false},
      {"the first minimised, the other in view", [&] { window.showMinimized(); }, false},
      {"the other closed", [&] { other.hide(); }, true},
      {"the first back", [&] { window.showNormal(); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    EXPECT_EQ(visibility.hidden(), step.away) << step.what;
    EXPECT_EQ(sfx.paused(), step.away) << step.what;
  }
  // Away, a sound is refused; back, it plays.
  window.showMinimized();
  settle();
  backend->plays.clear();
  EXPECT_FALSE(sfx.playUi("ui/click"));
  window.showNormal();
  settle();
  EXPECT_TRUE(sfx.playUi("ui/click"));
  EXPECT_EQ(backend->plays.size(), 1u);
  sfx.useBackend(nullptr);
}

}  // namespace
}  // namespace quill::client
