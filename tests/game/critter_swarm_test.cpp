// The critters of the wildlife effect: their birth clocks, where the census
// says each kind may live, how the swarm brings them in, moves and drops
// them, and the sounds they ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/game/ambient/critter_swarm.h"
#include "components/game/lighting/darkness_compositor.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

// The name must be one the kinds know: the expectation only records a miss, and the pointer is
// dereferenced either way.
const CritterKind& kind(std::string_view name) {
  const CritterKind* k = CritterKind::byName(name);
  EXPECT_NE(k, nullptr) << name;
  return *k;
}

// tick takes the number alive, the random source, the cap, the seconds passed and the mean gap,
// and returns how many to bring in now.
TEST(AmbientSpawnClock, BirthsComeWithinTheirGapsAndNeverPastTheCap) {
  AmbientRandom random(7);
  AmbientSpawnClock full;
  // Two alive with a cap of two leaves no room. The clock forgets its gap and counts as fresh
  // again, as if it had never run.
  EXPECT_EQ(full.tick(2, random, 2, 0.1, 5), 0);
  EXPECT_FALSE(full.gap().has_value()) << "at the cap the gap is dropped";
  EXPECT_TRUE(full.fresh());

  AmbientSpawnClock zero;
  // One alive under a cap of four leaves room for three, and all three come in a single tick.
  EXPECT_EQ(zero.tick(1, random, 4, 0.016, 0), 3) << "a mean of 0 fills the room at once";

  AmbientSpawnClock longFrame;
  // Ten seconds at a mean of one would allow more births than the cap of three. The gap stays
  // below zero, so the next birth is already overdue when room appears.
  EXPECT_EQ(longFrame.tick(0, random, 3, 10, 1), 3);
  ASSERT_TRUE(longFrame.gap().has_value());
  EXPECT_LT(*longFrame.gap(), 0) << "the cap stopped the births, the debt stays";

  // Gaps are drawn at random, so twenty seeds are tried. With a mean of 14 s the first birth must
  // come within 7 s, and from then on the clock is no longer fresh.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    AmbientRandom r(seed);
    AmbientSpawnClock fresh;
    double waited = 0;
    while (fresh.tick(0, r, 1, 0.016, 14) == 0) waited += 0.016;
    EXPECT_LE(waited, 7.0) << "the first birth comes within half the mean gap";
    EXPECT_FALSE(fresh.fresh());
  }
}

TEST(ViewEntry, BirthsComeOnTheSideTheCameraTravelsToward) {
  AmbientRandom random(3);
  ViewEntry entry(random);
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 400, 240);
  entry.track(view, 0.016);
  EXPECT_EQ(entry.velocity().x, 0) << "the first track only records";
  // 100 px in 0.016 s would be 6250 px/s, which is taken for a jump, so the velocity stays 0.
  view = engine::Rect::fromLTWH(100, 0, 400, 240);
  entry.track(view, 0.016);
  EXPECT_EQ(entry.velocity().x, 0) << "a jump is not travel";
  // 1.6 px in each 0.016 s is 100 px/s. The 200 steps, 3.2 s in all, give the velocity time to
  // settle within 1 of that.
  for (int i = 0; i < 200; ++i) {
    view = engine::Rect::fromLTWH(view.left + 1.6, 0, 400, 240);
    entry.track(view, 0.016);
  }
  EXPECT_NEAR(entry.velocity().x, 100, 1);
  int right = 0;
  // Each point must lie outside the view, or a critter would pop up in sight. With the camera
  // moving right, between 78 and 90 percent appear on that side, so some still come from
  // elsewhere.
  for (int i = 0; i < 1000; ++i) {
    const engine::Vector2 p = entry.spawnPoint(view);
    const bool outside = p.x < view.left || p.x >= view.right || p.y < view.top || p.y >= view.bottom;
    EXPECT_TRUE(outside);
    if (p.x > view.right) ++right;
  }
  EXPECT_GT(right, 780);
  EXPECT_LT(right, 900);
  entry.reset();
  EXPECT_EQ(entry.velocity().x, 0);
}

TEST(WispDensity, MarshAndTheHauntedLandAreDense) {
  // Twelve marsh tiles are the least that make a land dense, and eleven are not enough. The last
  // land is dense with no marsh at all, and having no land is not.
  struct Case {
    std::optional<std::string> land;
    int marsh;
    bool dense;
  } const cases[] = {{"mainland", 12, true}, {"mainland", 11, false}, {std::nullopt, 0, false}, {"vozavuzovo", 0, true}};
  for (const Case& c : cases) {
    // forLand returns a reference to a shared density, so comparing addresses tells which one was
    // chosen.
    EXPECT_EQ(&WispDensity::forLand(c.land, c.marsh) == &WispDensity::kDense, c.dense) << c.land.value_or("none");
  }
  EXPECT_TRUE(WispDensity::isMarshGid(3901));
  EXPECT_TRUE(WispDensity::isMarshGid(13007));
  EXPECT_TRUE(WispDensity::isMarshGid(13185));
  EXPECT_FALSE(WispDensity::isMarshGid(5800));
}

TEST(CritterCensus, EachKindCountsItsOwnTiles) {
  constexpr std::int32_t kSand = 7130, kStone = 10, kGrass = 3903, kSnow = 7450, kWater = 5800, kRedWater = 6960,
                         kBog = 13185;
  // The ground fills the whole 3 by 3 map, while water and items are set on the middle cell alone.
  // The census window is that one cell, so a kind counts either 1 or 0.
  struct Case {
    const char* name;
    std::string_view kind;
    std::int32_t ground, water, items;
    std::int64_t floor;
    bool daylit, dark;
    bool counts;
  } const cases[] = {
      {"dry sand for the snake", "snake", kSand, 0, 0, 101, true, false, true},
      {"sand under water is not the snake's", "snake", kSand, kWater, 0, 101, true, false, false},
      {"a bird flies over water", "bird", kGrass, kWater, 0, 101, true, false, true},
      {"but not over red water", "bird", kSand, kRedWater, 0, 101, true, false, false},
      {"no bird under a roof of rock", "bird", kGrass, 0, 0, -3, false, true, false},
      {"a frog never sits in water", "frog", kSand, kBog, 0, 101, true, false, false},
      {"a salamander's stone is a dark floor's", "salamander", kStone, 0, 0, 101, true, false, false},
      {"on a dark floor it is", "salamander", kStone, 0, 0, -3, false, true, true},
      {"lava ash anywhere", "salamander", 3902, 0, 0, 101, true, false, true},
      {"the cat keeps to the city", "cat", kStone, 0, 0, 101, true, false, false},
      {"in the city it counts", "cat", kStone, 0, 0, 100, true, false, true},
      {"a fox in the snow", "fox", kSnow, 0, 0, 101, true, false, true},
      {"a flower of 4130", "butterfly", kGrass, 0, 4130, 101, true, false, true},
      {"a flower of 4199", "butterfly", kGrass, 0, 4199, 101, true, false, true},
      {"4200 is no flower", "butterfly", kGrass, 0, 4200, 101, true, false, false},
  };
  for (const Case& c : cases) {
    // The window's far column and row are passed to take before its near ones, and both ends are
    // included.
    const sim::TileMatrix ground(3, sim::TileRow(3, c.ground));
    sim::TileMatrix water(3, sim::TileRow(3, 0));
    sim::TileMatrix items(3, sim::TileRow(3, 0));
    water[1][1] = c.water;
    items[1][1] = c.items;
    const CritterCensus census =
        CritterCensus::take(c.floor, &ground, &items, 1, 1, 1, 1, {}, c.daylit, c.dark, &water);
    EXPECT_EQ(census.of(kind(c.kind)).size(), c.counts ? 1u : 0u) << c.name;
  }
  // With no ground there is nothing to count, and the census comes back empty even though the
  // window spans ten tiles each way.
  EXPECT_TRUE(CritterCensus::take(101, nullptr, nullptr, 9, 9, 0, 0, {}, true, false, nullptr).empty());
}

TEST(CritterCensus, BanksOfBogWaterAndLairsBringFrogs) {
  // A row of dry ground beside a row of bog water.
  sim::TileMatrix ground(4, sim::TileRow(8, 7130));
  sim::TileMatrix water(4, sim::TileRow(8, 0));
  // Only row 0 is bog water. Row 1 touches it and is the bank, and rows 2 and 3 are too far off,
  // so the full width of eight columns gives eight cells.
  for (auto& c : water[0]) c = 13185;
  CritterCensus census = CritterCensus::take(101, &ground, nullptr, 7, 3, 0, 0, {}, true, false, &water);
  const CritterKind& frog = kind("frog");
  EXPECT_EQ(census.of(frog).size(), 8u) << "the bank row alone";
  EXPECT_TRUE(census.has(frog));
  // The far column is now 4, so columns 0 to 4 give five bank cells. They are still listed by
  // of(), but has() wants more than five, and eight were enough.
  census = CritterCensus::take(101, &ground, nullptr, 4, 3, 0, 0, {}, true, false, &water);
  EXPECT_EQ(census.of(frog).size(), 5u);
  EXPECT_FALSE(census.has(frog)) << "five cells are too few";
  // Two frog lairs a tile apart share their cells once.
  const sim::TileMatrix dry(10, sim::TileRow(10, 7130));
  // With a reach of 2 each lair covers 5 by 5 cells. Columns 2 to 6 and 3 to 7 join into six
  // columns by five rows, 30 cells instead of 50. The node with id 99 is no frog lair and adds
  // none.
  const std::vector<CritterNode> lairs{{1273, 4, 4}, {1276, 5, 4}, {99, 1, 1}};
  const auto cells = CritterCensus::lairCells(frog.habitat.lairIds, &dry, 9, 9, 0, 0, lairs, 2);
  EXPECT_EQ(cells.size(), 30u);
  // The full census gives the same 30 cells with no water layer, so they come from the lairs
  // alone.
  census = CritterCensus::take(101, &dry, nullptr, 9, 9, 0, 0, lairs, true, false, nullptr);
  EXPECT_EQ(census.of(frog).size(), 30u);
}

// A swarm over a map of one single tile, with its calls recorded. The voice captures this object
// and the swarm is handed the voice's address, so a Field must stay where it was built. The sound
// effects are declared before the swarm because it is constructed from them.
struct Field {
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  std::vector<std::string> heard;
  CritterVoice voice{[this](std::string_view key, double, double, double) { heard.emplace_back(key); }};
  CritterSwarm swarm{11, sfx};
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 480, 272);
  sim::TileMatrix ground = sim::TileMatrix(17, sim::TileRow(30, 0));
  explicit Field(std::int32_t gid, std::int64_t floor = 101, bool daylit = true, bool dark = false) {
    // The map is filled before the census is taken from it. Its 30 by 17 tiles of 16 px cover
    // exactly the 480 by 272 view.
    for (auto& row : ground) std::fill(row.begin(), row.end(), gid);
    swarm.setVoice(&voice);
    census(floor, daylit, dark);
  }
  void census(std::int64_t floor, bool daylit, bool dark) {
    swarm.setCensus(CritterCensus::take(floor, &ground, nullptr, 29, 16, 0, 0, {}, daylit, dark, nullptr));
  }
  // Steps the swarm by 0.05 s at a time. The default player stands far outside the view, so no
  // critter flees unless a test brings the hero near.
  void run(double seconds, double darkness = 0, int detail = 3, engine::Vector2 player = {-1000, -1000}) {
    for (double t = 0; t < seconds; t += 0.05) swarm.update(detail, player, view, 0.05, darkness);
  }
};

TEST(CritterSwarm, KindsOfTheDayLeaveAtDuskAndTheDetailHalvesTheCrowd) {
  Field field(3903);  // grass: birds
  field.run(120);
  const CritterKind& bird = kind("bird");
  EXPECT_GT(field.swarm.aliveOf(bird), 0) << "birds come over grass by day";
  EXPECT_LE(field.swarm.aliveOf(bird), bird.density.cap);
  bool wings = false;
  for (const std::string& k : field.heard) wings = wings || k == "critter/bird_wings";
  EXPECT_TRUE(wings) << "a flock's leader is heard as it comes";
  // Half darkness for 20 s is enough for the birds present to leave and for no new ones to come.
  field.run(20, 0.5);
  EXPECT_EQ(field.swarm.aliveOf(bird), 0) << "none stay or come at dusk";

  Field stone(10, -3, false, true);  // a dark cave: salamanders
  const CritterKind& salamander = kind("salamander");
  // Critters on their way out are still in the list, so those staying have to be counted by state.
  const auto settled = [&] {
    int staying = 0;
    for (const Critter& c : stone.swarm.critters()) staying += c.state != CritterState::leave ? 1 : 0;
    return staying;
  };
  // Waits until two salamanders stay, for at most 4000 * 0.05 = 200 s, so a swarm that never fills
  // ends at the assertions below.
  for (int i = 0; i < 4000 && settled() < 2; ++i) stone.swarm.update(3, {-1000, -1000}, stone.view, 0.05, 1);
  ASSERT_EQ(stone.swarm.aliveOf(salamander), 2);
  ASSERT_EQ(settled(), 2);
  EXPECT_EQ(stone.sfx->lightCount(), 2u) << "each carries its glow";
  // Detail falls from 3 to 0, which halves the cap from 2 to 1. One step is enough to send the
  // surplus one away, and it stays in the list while it leaves.
  stone.swarm.update(0, {-1000, -1000}, stone.view, 0.05, 1);
  int leaving = 0;
  for (const Critter& c : stone.swarm.critters()) leaving += c.state == CritterState::leave ? 1 : 0;
  EXPECT_EQ(leaving, 1) << "below detail 1 a cap of 2 wants 1";
  // Release drops the critters at once, without letting them walk out, and takes their lights from
  // the shared effects.
  stone.swarm.release();
  EXPECT_TRUE(stone.swarm.critters().empty());
  EXPECT_EQ(stone.sfx->lightCount(), 0u) << "their lights leave with them";
}

TEST(CritterSwarm, ACritterRunsFromTheHeroOnlyWhenClose) {
  // One pixel on either side of the 40 px at which a critter takes fright.
  for (const double distance : {39.0, 41.0}) {
    Field stone(10, -3, false, true);
    stone.run(90, 1);
    ASSERT_FALSE(stone.swarm.critters().empty());
    // A copy, because the update below changes the swarm's own critters while the player's
    // position is worked out from the state before it.
    const Critter c = stone.swarm.critters().front();
    // A critter already leaving would show that state at either distance, so it can't tell whether
    // the hero caused it.
    if (c.state == CritterState::leave) continue;
    // The hero's body centre is 8 px in from its corner.
    const engine::Vector2 player(c.x + distance - 8, c.y - 8);
    // A step of 0.001 s hardly moves the critter, so the distance judged is the one set up.
    stone.swarm.update(3, player, stone.view, 0.001, 1);
    const Critter& after = stone.swarm.critters().front();
    EXPECT_EQ(after.fleeing, distance < 40) << distance;
    EXPECT_EQ(after.state == CritterState::leave, distance < 40) << distance;
  }
}

TEST(CritterSwarm, SnakesComeUpFromTheSandAwayFromTheHeroAndSinkBack) {
  Field sand(7130);
  // The body centre is 8 px in from this corner, at (248, 144), and the holes are measured from
  // there.
  const engine::Vector2 player(240, 136);
  bool seen = false;
  for (int i = 0; i < 4000 && !seen; ++i) {
    sand.swarm.update(3, player, sand.view, 0.05, 0);
    for (const Critter& c : sand.swarm.critters()) {
      // Steps are 0.05 s, so an age up to 0.06 catches a snake right at its birth, while it is
      // still coming up.
      if (c.kind->name != "snake" || c.age > 0.06) continue;
      seen = true;
      // The hole lies at least 56 px from the hero and one tile inside the view's left and right
      // edges.
      EXPECT_GE(std::hypot(c.hole.x - 248, c.hole.y - 144), 56);
      EXPECT_GE(c.hole.x, 16);
      EXPECT_LT(c.hole.x, 480 - 16);
      EXPECT_EQ(c.state, CritterState::emerge);
    }
  }
  ASSERT_TRUE(seen);
  EXPECT_GT(sand.swarm.liveDust(), 0u) << "sand is kicked up";
  bool emerged = false;
  for (const std::string& k : sand.heard) emerged = emerged || k == "critter/snake_emerge";
  EXPECT_TRUE(emerged);
  // Six seconds on, no snake in the swarm may still be coming up.
  sand.run(6);
  for (const Critter& c : sand.swarm.critters()) {
    if (c.kind->name == "snake") {
      EXPECT_NE(c.state, CritterState::emerge);
    }
  }
}

// snakePoints works from the critter alone, so the snake is set up by hand with no swarm. Each dot
// pairs a position with its distance along the body.
TEST(CritterSwarm, ASnakesBodyRunsAlongItsTrail) {
  Critter snake;
  snake.kind = &kind("snake");
  snake.trail = {engine::Vector2(10.5, 10.5)};
  auto dots = CritterSwarm::snakePoints(snake);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].first.x, 9);
  // The trail is 20 px long but the body ends at 16 px: dots at 0, 1.5, 3 and so on up to 15 make
  // eleven.
  snake.trail = {engine::Vector2(30, 10), engine::Vector2(20, 10), engine::Vector2(10, 10)};
  dots = CritterSwarm::snakePoints(snake);
  EXPECT_EQ(dots.size(), 11u) << "dots every 1.5 px up to 16 px";
  snake.state = CritterState::dig;
  // A digging snake loses the dots nearer its head than its depth. At 15 px only the dot at 15 is
  // left, and at 16 px the whole body is under.
  snake.depth = 15;
  dots = CritterSwarm::snakePoints(snake);
  ASSERT_EQ(dots.size(), 1u) << "sunk 15 px: one dot";
  EXPECT_EQ(dots[0].second, 15);
  snake.depth = 16;
  EXPECT_TRUE(CritterSwarm::snakePoints(snake).empty());
}

// The layer's sources read these fields at each call, so a test changes the window, the night or
// the switch by assigning to them. The sources capture this object, which must not move. The layer
// is declared last and so is destroyed before the fields its sources read.
struct Layered {
  bool wildlife = true;
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 480, 272);
  sim::TileMatrix ground = sim::TileMatrix(40, sim::TileRow(60, 3903));
  double night = 0;
  std::vector<std::string> cues;
  std::unique_ptr<AmbientCrittersLayer> layer;
  Layered() {
    layer = std::make_unique<AmbientCrittersLayer>(
        AmbientCrittersLayer::Sources{
            .visibleWorldRect = [this] { return view; },
            .detail = [] { return 3; },
            .enabled = [this] { return wildlife; },
            .ground = [this] { return &ground; },
            .items = {},
            .obstacles = {},
            .water = {},
            .sound = [this](std::string_view key, std::int64_t floor, double x, double y,
                            double) { cues.push_back(std::string(key) + "@" + std::to_string(floor) + ":" +
                                                     std::to_string(static_cast<int>(std::floor(x))) + "," +
                                                     std::to_string(static_cast<int>(std::floor(y)))); },
            .player = [] { return engine::Vector2(-1000, -1000); },
            .nightFactor = [this] { return night; },
            .image = {},
            .missing = {}},
        sfx, 5);
  }
};

TEST(AmbientCrittersLayer, FollowsTheSwitchTheFloorAndTheWindow) {
  Layered l;
  l.view = engine::Rect::fromLTWH(1, 1, 480, 272);
  // The layer is switched on and has ground to read, yet it takes no census until setFloor has
  // been called.
  l.layer->update(0.05);
  EXPECT_EQ(l.layer->censusTakes(), 0u) << "no floor yet: idle";
  l.layer->setFloor(true, 101, true, false);
  // 2400 steps of 0.05 s are two minutes, long enough for birds to come and call. The window
  // stands still all that time, so one census serves throughout.
  for (int i = 0; i < 2400; ++i) l.layer->update(0.05);
  EXPECT_FALSE(l.layer->swarm().critters().empty());
  ASSERT_FALSE(l.cues.empty()) << "the critters' calls are heard";
  // rfind from position 0 matches only at the start, which makes this a test of the prefix.
  EXPECT_EQ(l.cues.front().rfind("critter/bird_", 0), 0u) << l.cues.front();
  EXPECT_NE(l.cues.front().find("@101:"), std::string::npos) << "placed on the floor, in tiles";
  EXPECT_EQ(l.layer->censusTakes(), 1u);
  // The left edge moves from 1 to 5 and the right from 481 to 485. Both stay within their 16 px
  // tiles, so the census is kept.
  l.view = engine::Rect::fromLTWH(5, 3, 480, 272);
  l.layer->update(0.05);
  EXPECT_EQ(l.layer->censusTakes(), 1u) << "less than a tile: the same window";
  // The left edge at 20 is now in tile 1, so the window has changed and is counted anew.
  l.view = engine::Rect::fromLTWH(20, 2, 480, 272);
  l.layer->update(0.05);
  EXPECT_EQ(l.layer->censusTakes(), 2u);
  // Off, they are gone within the frame; on again, they come back.
  l.wildlife = false;
  l.layer->update(0.05);
  EXPECT_TRUE(l.layer->swarm().critters().empty());
  engine::RecordingCanvas canvas;
  l.layer->render(canvas);
  l.layer->sky()->render(canvas);
  EXPECT_TRUE(canvas.commands().empty());
  // The darkness each kind of floor gives.
  l.night = 0.7;
  // A daylit floor takes its darkness from the night factor, here 0.7. A dark floor is fully dark,
  // and a floor that is neither has none, whatever the hour.
  l.layer->setFloor(true, 101, true, false);
  EXPECT_DOUBLE_EQ(l.layer->darkness(), 0.7);
  l.layer->setFloor(true, -3, false, true);
  EXPECT_EQ(l.layer->darkness(), 1);
  l.layer->setFloor(true, 7001, false, false);
  EXPECT_EQ(l.layer->darkness(), 0);
}

TEST(AmbientCrittersLayer, AMissingSheetIsToldOnceAndTheRestGoOn) {
  // Lends its view, ground and sound effects to the second layer below. Its own layer is never
  // updated here.
  Layered l;
  std::vector<std::string> missing;
  auto sources = AmbientCrittersLayer::Sources{
      .visibleWorldRect = [&] { return l.view; },
      .detail = [] { return 3; },
      .enabled = [] { return true; },
      .ground = [&] { return &l.ground; },
      .items = {},
      .obstacles = {},
      .water = {},
      .sound = {},
      .player = [] { return engine::Vector2(-1000, -1000); },
      .nightFactor = [] { return 0.0; },
      .image = [](const std::string& path) -> std::shared_ptr<engine::Image> {
        // Only the bird sheet is refused. The other sheets get a 64 by 64 image, so the single
        // report must be about the birds.
        if (path == "critters/bird.png") return nullptr;
        return std::make_shared<engine::SizedImage>(64, 64);
      },
      .missing = [&](const std::string& path) { missing.push_back(path); }};
  AmbientCrittersLayer layer(std::move(sources), l.sfx, 9);
  layer.setFloor(true, 101, true, false);
  // Running for twice the waiting time gives a repeated report the chance to show up as a second
  // entry.
  for (int i = 0; i < 2 * AmbientCrittersLayer::kImageWaitFrames; ++i) layer.update(0.05);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing.front(), "critters/bird.png");
  // Birds still fly, drawn by their shadows alone.
  bool bird = false;
  for (const Critter& c : layer.swarm().critters()) bird = bird || c.kind->name == "bird";
  EXPECT_TRUE(bird);
  engine::RecordingCanvas sky;
  layer.sky()->render(sky);
  EXPECT_TRUE(sky.commands().empty());
}

}  // namespace
}  // namespace quill::client
