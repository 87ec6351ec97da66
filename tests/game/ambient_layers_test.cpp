#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "components/game/ambient/ambient_layers.h"
#include "components/game/world/floor_presentation.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weather.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

const engine::Rect kView = engine::Rect::fromLTWH(0, 0, 400, 240);

std::size_t drawn(engine::Component& layer) {
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  return canvas.commands().size();
}

TEST(RainLayer, EasesInWhileItRainsAndOutWhenItStops) {
  bool raining = false;
  RainLayer rain({.raining = [&] { return raining; }, .visibleWorldRect = [] { return kView; }});
  rain.update(1.0);
  EXPECT_EQ(rain.intensity(), 0);
  EXPECT_EQ(drawn(rain), 0u) << "dry: nothing falls";
  raining = true;
  rain.update(0.5);
  EXPECT_NEAR(rain.intensity(), 0.5, 1e-9);
  const std::size_t half = drawn(rain);
  rain.update(2.0);
  EXPECT_EQ(rain.intensity(), 1);
  EXPECT_EQ(drawn(rain), RainLayer::kDrops);
  EXPECT_LT(half, RainLayer::kDrops);
  EXPECT_GT(half, 0u);
  raining = false;
  rain.update(0.25);
  EXPECT_NEAR(rain.intensity(), 0.75, 1e-9);
  // A frame of no time or of nonsense moves nothing.
  rain.update(std::nan(""));
  rain.update(-3);
  EXPECT_NEAR(rain.intensity(), 0.75, 1e-9);
}

TEST(CritterLayer, FollowTheFloorsPresentation) {
  double night = 0;
  CritterLayer critters({.centre = [] { return engine::Vector2(200, 120); },
                         .visibleWorldRect = [] { return kView; },
                         .nightFactor = [&] { return night; }});
  critters.setFloor(true, 101, true, false);
  ASSERT_EQ(critters.critters().size(), CritterLayer::kCount);
  EXPECT_EQ(critters.critters().front().kind, CritterKind::butterfly);
  const auto first = critters.critters();
  critters.setFloor(true, 101, true, false);
  EXPECT_EQ(critters.critters().front().homeX, first.front().homeX) << "a floor's critters are its own";
  critters.update(0.1);
  EXPECT_GT(drawn(critters), 0u);
  // Dusk turns the sky's critters to fireflies.
  night = 0.9;
  critters.update(0.1);
  EXPECT_EQ(critters.critters().front().kind, CritterKind::firefly);
  critters.setFloor(true, -101, false, true);
  EXPECT_EQ(critters.critters().front().kind, CritterKind::rat);
  // The night-reign floor and the underwater ones have none.
  critters.setFloor(false, kNightReignFloorId, false, false);
  EXPECT_TRUE(critters.critters().empty());
  EXPECT_EQ(drawn(critters), 0u);
}

TEST(CritterLayer, AreDrawnOnlyInsideTheView) {
  CritterLayer critters({.centre = [] { return engine::Vector2(100000, 100000); },
                         .visibleWorldRect = [] { return kView; },
                         .nightFactor = [] { return 0.0; }});
  critters.setFloor(true, 101, true, false);
  ASSERT_FALSE(critters.critters().empty());
  EXPECT_EQ(drawn(critters), 0u);
}

TEST(NightWispsLayer, ShowOnlyAtNightOverALandsOpenGround) {
  double night = 0;
  NightWispsLayer wisps({.centre = [] { return engine::Vector2(200, 120); },
                         .visibleWorldRect = [] { return kView; },
                         .nightFactor = [&] { return night; }});
  wisps.setFloor(true, false);
  EXPECT_EQ(wisps.strength(), 0);
  EXPECT_EQ(drawn(wisps), 0u) << "none by day";
  night = 0.55;
  EXPECT_NEAR(wisps.strength(), 0.5, 1e-9);
  night = 1;
  wisps.update(0.5);
  EXPECT_EQ(wisps.strength(), 1);
  EXPECT_GT(drawn(wisps), 0u);
  wisps.setFloor(true, true);
  EXPECT_EQ(drawn(wisps), 0u) << "none below ground";
  wisps.setFloor(false, false);
  EXPECT_FALSE(wisps.active());
  EXPECT_EQ(drawn(wisps), 0u) << "none without a land";
}

TEST(AmbientLayers, TheWorldRootFeedsThemFromTheFloorAndTheWeather) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  // The rain shows with the lighting dialog's weather effect on.
  GameWorldRoot root(solo, WorldRootHooks{.lightingEffect = [](std::string_view id) { return id == "weather"; }});
  const FloorPresentation& p = root.floorPresentation();
  ASSERT_TRUE(p.surfaceDaylight);
  ASSERT_FALSE(root.critters().critters().empty());
  EXPECT_TRUE(root.wisps().active()) << "the start floor is a land's open ground";
  ASSERT_TRUE(p.rainLandId.has_value());
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), *p.rainLandId, false, 600.0);
  for (int i = 0; i < 30; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 0);
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), *p.rainLandId, true, 600.0);
  for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 1);
  // Below ground: rats, and no rain reaches the view.
  bool below = false;
  for (const sim::DungeonFloor& d : sim::DungeonFloors::floors()) {
    const sim::HeadlessFloorEntry* f = d.id < 0 ? solo->floor(d.id) : nullptr;
    if (f == nullptr) continue;
    root.placeHero(f->id, f->x, f->y);
    for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
    EXPECT_FALSE(root.floorPresentation().rainLandId.has_value());
    EXPECT_EQ(root.rain().intensity(), 0);
    ASSERT_FALSE(root.critters().critters().empty());
    EXPECT_EQ(root.critters().critters().front().kind, CritterKind::rat);
    EXPECT_FALSE(root.wisps().active());
    below = true;
    break;
  }
  EXPECT_TRUE(below) << "the pack has a floor below ground";
}

}  // namespace
}  // namespace quill::client
