/*
 * Checks how presentFloor derives a floor's look from its id, an optional static floor record and
 * an optional open instance, and how that look reaches a running world. The first two tests call
 * the free functions on hand-built records, without a world. The two GameWorldRoot tests load the
 * data folder into a SoloWorld, place the hero and set the clock before they build the root, then
 * run frames before reading what it shows.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "components/game/ambient/ambient_layers.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/world/floor_presentation.h"
#include "components/game/world/world_root.h"
#include "imports/dungeon_floors.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/net_instance_open.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// A floor's roofs by the world point: a house of an open floor covers its
// own tiles only, an indoor floor covers every point, and a point that is
// no number or lies beyond any map is under none.
TEST(FloorPresentation, APointIsUnderARoofInsideAHouseOrAnywhereOnAnIndoorFloor) {
  sim::DungeonFloor town;
  town.id = 101;
  // At 16 world units a tile the house spans x from 160 up to 224 and y from 320 up to 368. The
  // far edges are outside, since four tiles from 10 end with tile 13.
  town.indoorAreas = {sim::IndoorArea{.x = 10, .y = 20, .width = 4, .height = 3}};
  sim::DungeonFloor loft;
  loft.id = 302;
  loft.indoor = true;
  const FloorPresentation open = presentFloor(town.id, &town, nullptr);
  const FloorPresentation roofed = presentFloor(loft.id, &loft, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double x, y;
    // The expected answer on the open town floor. The indoor floor has no column because it must
    // answer true in each case.
    bool inTown;
  };
  // The rows probe both sides of the edges: 223.99 is inside while 224 is out. Converting NaN or
  // 1e300 to an integer tile is undefined in C++, so the last two rows hold the lookup to a plain
  // answer for values that fit no tile.
  const Case cases[] = {
      {"the house's first tile", 10 * 16.0, 20 * 16.0, true},
      {"its last pixel", 14 * 16.0 - 0.01, 23 * 16.0 - 0.01, true},
      {"just past its east wall", 14 * 16.0, 21 * 16.0, false},
      {"just above its roof", 11 * 16.0, 20 * 16.0 - 0.01, false},
      {"the lane far off", 300, 300, false},
      {"no number", nan, 20 * 16.0, false},
      {"beyond any map", 1e300, -1e300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open.underRoofAt(c.x, c.y), c.inTown);
    // Holds for the NaN and 1e300 rows too: on an indoor floor the coordinates do not decide.
    EXPECT_TRUE(roofed.underRoofAt(c.x, c.y));
  }
  EXPECT_TRUE(open.crittersEnabled) << "the town's lanes keep their butterflies";
  EXPECT_FALSE(presentFloor(-3, nullptr, nullptr).underRoofAt(0, 0)) << "a floor the list lacks has no roofs";
}

TEST(FloorPresentation, DecidesEachFloorsLookByItsClass) {
  // With both pointers null the look must come from the id alone.
  const FloorPresentation reign = presentFloor(kNightReignFloorId, nullptr, nullptr);
  EXPECT_FALSE(reign.surfaceDaylight);
  EXPECT_FALSE(reign.crittersEnabled);
  EXPECT_EQ(reign.lightRadiusCap, 2.0);
  EXPECT_EQ(reign.darkness, 1.0);
  // Even at full night the overlay stays at 0 here, because the floor is already dark through its
  // own darkness of 1.0.
  EXPECT_EQ(nightOverlayTarget(reign, 1.0), 0.0);

  const FloorPresentation cellar = presentFloor(-3, nullptr, nullptr);
  EXPECT_TRUE(cellar.belowGround);
  EXPECT_EQ(cellar.darkness, 1.0);
  EXPECT_FALSE(cellar.rainLandId.has_value());
  EXPECT_EQ(nightOverlayTarget(cellar, 1.0), 0.0);

  const FloorPresentation city = presentFloor(101, nullptr, nullptr);
  EXPECT_TRUE(city.surfaceDaylight);
  EXPECT_EQ(city.darkness, 0.0);
  EXPECT_EQ(city.rainLandId, "mainland");
  EXPECT_EQ(city.nightColor, 0xFF0A1833u);
  // The target is the night factor times 0.92, so 0.5 gives 0.46. The factor is capped at 1: 3.0
  // gives 0.92, not 2.76.
  EXPECT_DOUBLE_EQ(nightOverlayTarget(city, 0.5), 0.46);
  EXPECT_DOUBLE_EQ(nightOverlayTarget(city, 3.0), 0.92);

  const FloorPresentation voza = presentFloor(400, nullptr, nullptr);
  EXPECT_TRUE(voza.vozavuzovo);
  EXPECT_EQ(voza.biomeId, "vozavuzovo");
  EXPECT_EQ(voza.nightColor, 0xFF07221Cu);
  EXPECT_EQ(voza.daylight.warm, 0xFFC0B890u);

  sim::DungeonFloor grotto;
  grotto.id = 120;
  // The underwater look is taken from the record's flag, not from the id, so the record has to be
  // passed along.
  grotto.underwaterLighting = true;
  const FloorPresentation wet = presentFloor(120, &grotto, nullptr);
  EXPECT_TRUE(wet.underwater);
  EXPECT_EQ(wet.darkness, 0.0);
  EXPECT_EQ(wet.ambientTint, 0xFF5EC4D4u);
  EXPECT_DOUBLE_EQ(wet.ambientAlpha, 0.3);
  EXPECT_FALSE(wet.crittersEnabled);
  EXPECT_FALSE(wet.nightOverlayFollowsClock);

  sim::NetInstanceOpen crypt;
  crypt.classId = "mossy_crypt";
  // The instance lends its class to a floor only when the floor's id is in this list; -1001 is,
  // while -3 further down is not.
  crypt.floorIds = {-1000, -1001};
  const FloorPresentation deep = presentFloor(-1001, nullptr, &crypt);
  EXPECT_EQ(deep.dungeonClassId, "mossy_crypt");
  EXPECT_EQ(deep.biomeId, "graveyard");
  EXPECT_EQ(deep.darkness, 1.0);
  EXPECT_FALSE(deep.underwater);
  // The sea's dungeon classes draw their floors under water.
  for (const char* sea : {"tidewrack_depths", "hadal_rift"}) {
    sim::NetInstanceOpen open;
    open.classId = sea;
    open.floorIds = {-2000, -2001};
    EXPECT_TRUE(presentFloor(-2001, nullptr, &open).underwater) << sea;
  }
  // A static floor visited while an instance is open is not the instance's.
  EXPECT_FALSE(presentFloor(-3, nullptr, &crypt).dungeonClassId.has_value());
}

TEST(GameWorldRoot, TheNightOverlayFollowsTheClockOnTheSurface) {
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  // Midnight: the surface's night overlay stands at its full 0.92.
  solo->world().dayNight().alignNowToHour(0);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->update(1.0 / 60);
  ASSERT_TRUE(root->floorPresentation().nightOverlayFollowsClock);
  const double target = nightOverlayTarget(root->floorPresentation(), solo->world().dayNight().nightFactor());
  // Keeps the next check from passing with both values near zero.
  EXPECT_GT(target, 0.5);
  // Only one frame has run, so a new root must start close to the target; an overlay fading in
  // slowly from 0 would miss it by far more than 0.05.
  EXPECT_NEAR(root->sfx().nightOverlay(), target, 0.05);
}

// Butterflies and rain belong to the open sky: a floor under a roof (the
// longhouse loft, the kennels) shows none, the town below them does.
TEST(GameWorldRoot, NoCrittersOrRainFallUnderARoof) {
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->world().dayNight().alignNowToHour(12);
  struct Case {
    std::int64_t floorId;
    bool indoor;
  };
  for (const Case c : {Case{302, true}, Case{404, true}, Case{300, false}, Case{101, false}}) {
    SCOPED_TRACE(c.floorId);
    const sim::DungeonFloor* floor = sim::DungeonFloors::byId(c.floorId);
    ASSERT_NE(floor, nullptr);
    solo->enter(c.floorId, floor->x, floor->y);
    // One SoloWorld is carried from floor to floor, but the root is built anew, so the critters
    // counted below belong to this floor and not to the one before.
    auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
    for (int i = 0; i < 3; ++i) root->update(1.0 / 60);
    EXPECT_EQ(root->floorPresentation().indoor, c.indoor);
    EXPECT_EQ(root->floorPresentation().crittersEnabled, !c.indoor);
    // Works both ways: the open floors 300 and 101 must have at least one critter after three
    // frames, the roofed ones none.
    EXPECT_EQ(root->critters().critters().empty(), c.indoor);
    if (c.indoor) {
      EXPECT_FALSE(root->floorPresentation().rainLandId.has_value());
    }
  }
}

}  // namespace
}  // namespace quill::client
