/*
 * Drives the ambient layers (rain, critters and critter calls) and checks what they draw, first
 * alone and then as a GameWorldRoot feeds them. The lone layers take lambdas as their sources,
 * often reading a local by reference, so a test changes the weather or the night by assigning to
 * it and calling update. Drawing goes to a RecordingCanvas, whose commands are counted or turned
 * into positions. The world tests set rain on a SoloWorld and step the root until it has eased in.
 * Many of them first assert that there is something to see, since a check that nothing is drawn
 * would also pass on an empty layer.
 */
#include <gtest/gtest.h>

#include "components/game/ambient/critter_voice.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/wisp_swarm.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/floor_presentation.h"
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

// Counts every recorded command, not just draws, so a result of 0 means the layer touched the
// canvas in no way at all.
std::size_t drawn(engine::Component& layer) {
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  return canvas.commands().size();
}

// The intensity moves by 1 per second towards 0 or 1 and stops there: 0.5 s of rain gives 0.5, 2 s
// more is held at 1, and 0.25 s of dry weather brings it down to 0.75.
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
  // At full intensity each drop is one command, so any extra canvas call in render, even a save,
  // would break this equality.
  EXPECT_EQ(drawn(rain), RainLayer::kDrops);
  EXPECT_LT(half, RainLayer::kDrops);
  EXPECT_GT(half, 0u);
  raining = false;
  rain.update(0.25);
  EXPECT_NEAR(rain.intensity(), 0.75, 1e-9);
  // A frame of no time or of nonsense moves nothing.
  rain.update(std::nan(""));
  // It is dry here, so a negative step taken as it stands would raise the intensity instead of
  // lowering it.
  rain.update(-3);
  EXPECT_NEAR(rain.intensity(), 0.75, 1e-9);
}

TEST(CritterLayer, FollowTheFloorsPresentation) {
  double night = 0;
  CritterLayer critters({.centre = [] { return engine::Vector2(200, 120); },
                         .visibleWorldRect = [] { return kView; },
                         .nightFactor = [&] { return night; }});
  // With the third argument true the critters are the sky's, butterflies or fireflies by the night
  // factor; the floor further down that passes the fourth as true gets rats.
  critters.setFloor(true, 101, true, false);
  ASSERT_EQ(critters.critters().size(), CritterLayer::kCount);
  EXPECT_EQ(critters.critters().front().kind, MoteKind::butterfly);
  // A copy, not a reference: the next setFloor may refill the layer's own list, and a reference
  // would then be compared with itself.
  const auto first = critters.critters();
  critters.setFloor(true, 101, true, false);
  EXPECT_EQ(critters.critters().front().homeX, first.front().homeX) << "a floor's critters are its own";
  critters.update(0.1);
  EXPECT_GT(drawn(critters), 0u);
  // Dusk turns the sky's critters to fireflies.
  night = 0.9;
  // The new night factor reaches the critters through update; setFloor is not called again, so the
  // same floor changes kind as it darkens.
  critters.update(0.1);
  EXPECT_EQ(critters.critters().front().kind, MoteKind::firefly);
  critters.setFloor(true, -101, false, true);
  EXPECT_EQ(critters.critters().front().kind, MoteKind::rat);
  // The night-reign floor and the underwater ones have none.
  critters.setFloor(false, kNightReignFloorId, false, false);
  EXPECT_TRUE(critters.critters().empty());
  EXPECT_EQ(drawn(critters), 0u);
}

TEST(CritterLayer, AreDrawnOnlyInsideTheView) {
  // The critters gather round a centre far outside the 400 x 240 view. They exist, as the
  // assertion below makes sure, so the count of 0 comes from the view and not from an empty layer.
  CritterLayer critters({.centre = [] { return engine::Vector2(100000, 100000); },
                         .visibleWorldRect = [] { return kView; },
                         .nightFactor = [] { return 0.0; }});
  critters.setFloor(true, 101, true, false);
  ASSERT_FALSE(critters.critters().empty());
  EXPECT_EQ(drawn(critters), 0u);
}

// Where each draw of a layer's frame lands: a line's or a circle's first
// point, a rectangle's centre.
std::vector<engine::Vector2> drawnAt(engine::Component& layer) {
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  std::vector<engine::Vector2> out;
  for (const auto& c : canvas.commands()) {
    // State changes such as a save or a translate have no place of their own and are skipped.
    if (!c.isDraw()) continue;
    // A rectangle from 10 to 14 across and 20 to 22 down is reported as (12, 21).
    out.push_back(!c.points.empty()
                      ? c.points.front()
                      : engine::Vector2((c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2));
  }
  return out;
}

// A roof over the left half of the view keeps every drop, critter of the
// sky and wisp out of it; what falls or flies beside it still shows. The
// rats below ground live under a roof and stay.
TEST(AmbientLayers, NoneOfTheOpenSkysLifeIsDrawnUnderARoof) {
  constexpr double kEaves = 200;
  const RoofAt leftHalf = [](engine::Vector2 p) { return p.x < kEaves; };
  const auto centre = [] { return engine::Vector2(200, 120); };
  const auto view = [] { return kView; };
  using Make = std::function<std::unique_ptr<engine::Component>(RoofAt)>;
  struct Case {
    const char* name;
    Make make;
  };
  // The sky's critters of the day or of the night.
  const auto critters = [&](double night) {
    // The returned lambda outlives this call, so it must copy night, a parameter. The centre and
    // view it holds by reference are locals of the test and last as long as the cases do.
    return [&, night](RoofAt roof) {
      auto l = std::make_unique<CritterLayer>(CritterLayer::Sources{centre, view, [night] { return night; }, roof});
      l->setFloor(true, 101, true, false);
      l->update(0.1);
      return std::unique_ptr<engine::Component>(std::move(l));
    };
  };
  const Case cases[] = {
      {"butterflies", critters(0.0)},
      {"fireflies", critters(1.0)},
      {"rain",
       [&](RoofAt roof) {
         auto l = std::make_unique<RainLayer>(RainLayer::Sources{[] { return true; }, view, roof});
         // Two seconds is more than the one the rain needs to reach full strength, so all its
         // drops are out.
         l->update(2.0);
         return std::unique_ptr<engine::Component>(std::move(l));
       }},
  };
  // A butterfly's wings reach a few pixels either side of where it is.
  constexpr double kWings = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null roof means open sky. The layer is a temporary that lives until the end of this
    // statement, long enough for drawnAt, which returns plain points.
    const std::vector<engine::Vector2> open = drawnAt(*c.make(nullptr));
    // Something must land left of x = 196 without a roof; otherwise the roofed check below would
    // prove nothing.
    ASSERT_TRUE(std::any_of(open.begin(), open.end(), [](engine::Vector2 p) { return p.x < kEaves - kWings; }))
        << "without the roof some of it shows where the roof goes";
    const std::vector<engine::Vector2> roofed = drawnAt(*c.make(leftHalf));
    EXPECT_FALSE(roofed.empty()) << "beside the roof it still shows";
    for (const engine::Vector2 p : roofed) EXPECT_GE(p.x, kEaves - kWings) << p.x << "," << p.y;
  }
  // The roof here covers every point, yet each rat is still shown, with one draw for each
  // position.
  CritterLayer rats({centre, view, [] { return 0.0; }, [](engine::Vector2) { return true; }});
  rats.setFloor(true, -101, false, true);
  EXPECT_EQ(rats.shownPositions().size(), drawnAt(rats).size());
  EXPECT_FALSE(rats.shownPositions().empty()) << "rats live under a roof";
}

// Inside a house of an open town, in daylight and in the rain, nothing of
// the open sky shows within the house; out in its lane the butterflies fly.
TEST(AmbientLayers, AHouseOfAnOpenTownKeepsTheSkysLifeOutside) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  // Noon is set before the root is built, so the critters out in the lane are butterflies.
  solo->world().dayNight().alignNowToHour(12);
  const sim::DungeonFloor* town = sim::DungeonFloors::byId(101);
  ASSERT_NE(town, nullptr);
  ASSERT_FALSE(town->indoor);
  ASSERT_FALSE(town->indoorAreas.empty()) << "the Upper Ward has houses";
  const sim::IndoorArea house = town->indoorAreas.front();
  solo->enter(town->id, town->x, town->y);
  GameWorldRoot root(solo, WorldRootHooks{.lightingEffect = [](std::string_view id) { return id == "weather"; }});
  root.onGameResize(engine::Vector2(1280, 720));
  const FloorPresentation& p = root.floorPresentation();
  ASSERT_TRUE(p.rainLandId.has_value());
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), *p.rainLandId, true, 600.0);
  // Counts the points that lie under a roof, by the same underRoofAt that the floor's presentation
  // offers, in world pixels.
  const auto roofedPoints = [&](const std::vector<engine::Vector2>& points) {
    return std::count_if(points.begin(), points.end(), [&](engine::Vector2 at) { return p.underRoofAt(at.x, at.y); });
  };
  struct Case {
    const char* name;
    std::int64_t x, y;
    bool inside;
  };
  // Places are in tiles. For a house at y = 10 with a height of 6, its rows are 10 to 15, and the
  // cases stand on rows 14, 12 and 18.
  const Case cases[] = {
      {"inside the house", house.x + house.width / 2, house.y + house.height - 2, true},
      {"at the back of the house", house.x + house.width / 2, house.y + 2, true},
      {"in the lane below it", house.x + house.width / 2, house.y + house.height + 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.placeHero(town->id, c.x, c.y);
    // 40 steps of 1/30 s make about 1.33 s, enough for the rain to ease in fully.
    for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
    // Turns the tile into the pixel at its middle, so tile 10 becomes 168, and confirms that the
    // hero stands on the side of the wall the case claims.
    ASSERT_EQ(p.underRoofAt(c.x * 16.0 + 8, c.y * 16.0 + 8), c.inside);
    ASSERT_EQ(root.rain().intensity(), 1);
    ASSERT_FALSE(root.critters().critters().empty());
    const std::vector<engine::Vector2> flying = root.critters().shownPositions();
    EXPECT_EQ(roofedPoints(flying), 0);
    const std::vector<engine::Vector2> drops = drawnAt(root.rain());
    EXPECT_FALSE(drops.empty()) << "the rain falls on the town around it";
    EXPECT_EQ(roofedPoints(drops), 0);
    // Inside the house the list of shown critters may be empty, so only the lane demands some.
    if (!c.inside) {
      EXPECT_FALSE(flying.empty()) << "butterflies about the hero in the lane";
    }
  }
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
  EXPECT_FALSE(root.wisps().isActive()) << "wisps are the wildlife effect's";
  ASSERT_TRUE(p.rainLandId.has_value());
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), *p.rainLandId, false, 600.0);
  for (int i = 0; i < 30; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 0);
  (void)sim::WeatherAuthority::setRain(solo->world().weather(), *p.rainLandId, true, 600.0);
  for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
  EXPECT_EQ(root.rain().intensity(), 1);
  // Below ground: rats, and no rain reaches the view.
  bool below = false;
  // Takes the first floor with a negative id that the solo world holds, checks that one and stops.
  for (const sim::DungeonFloor& d : sim::DungeonFloors::floors()) {
    const sim::HeadlessFloorEntry* f = d.id < 0 ? solo->floor(d.id) : nullptr;
    if (f == nullptr) continue;
    root.placeHero(f->id, f->x, f->y);
    for (int i = 0; i < 40; ++i) root.update(1.0 / 30);
    EXPECT_FALSE(root.floorPresentation().rainLandId.has_value());
    EXPECT_EQ(root.rain().intensity(), 0);
    ASSERT_FALSE(root.critters().critters().empty());
    EXPECT_EQ(root.critters().critters().front().kind, MoteKind::rat);
    EXPECT_FALSE(root.wisps().isActive());
    below = true;
    break;
  }
  // Without this flag the test would pass with none of the underground checks run, had the loop
  // found no such floor.
  EXPECT_TRUE(below) << "the pack has a floor below ground";
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The last argument is the roll, which must be below the chance for a call to sound. Time passes
// only through tick: after 1.0 s the second frog is refused, and after 2.6 s in all it is heard,
// the cooldown being 2.5 s.
TEST(CritterVoice, AKeysCooldownIsSharedAndAFailedChanceStartsNone) {
  std::vector<std::string> heard;
  CritterVoice voice([&](std::string_view key, double, double, double) { heard.emplace_back(key); });
  EXPECT_TRUE(voice.call("frog", "voice", 0, 0, 0.1));
  voice.tick(1.0);
  EXPECT_FALSE(voice.call("frog", "voice", 40, 0, 0.1)) << "a second frog within 2.5 s";
  voice.tick(1.6);
  EXPECT_TRUE(voice.call("frog", "voice", 40, 0, 0.1));
  EXPECT_FALSE(voice.call("bird", "voice", 0, 0, 0.7)) << "a roll at the chance is silent";
  EXPECT_TRUE(voice.call("bird", "voice", 0, 0, 0.69)) << "and started no cooldown";
  EXPECT_TRUE(voice.call("snake", "emerge", 0, 0, 0.99));
  // A roll of 0.0 would pass any chance above zero, so only the cooldown begun by emerging can
  // refuse this call.
  EXPECT_FALSE(voice.call("snake", "burrow", 0, 0, 0.0)) << "emerging and burrowing share one key";
  EXPECT_FALSE(voice.call("butterfly", "voice", 0, 0, 0.0));
  // The refused calls must also have played nothing, so the list holds just the four accepted
  // ones, in order.
  EXPECT_EQ(heard, (std::vector<std::string>{"critter/frog_croak", "critter/frog_croak", "critter/bird_chirp",
                                             "critter/snake_emerge"}));
}

}  // namespace
}  // namespace quill::client
