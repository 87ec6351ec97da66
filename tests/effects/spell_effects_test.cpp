// Spell looks in the world: bursts, bolts, flights, waves, strikes and
// breath, stepped with real creatures and floors and drawn into a
// recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/effect_drawing.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/map/map_layer.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using engine::Vector2;

// A floor 30 tiles square, open but for a wall down column `wallColumn`.
struct Floor {
  // Cells hold 0 for open floor. This gid is an ordinary non-zero tile, which the layer treats as
  // a wall.
  static constexpr std::int32_t kWallGid = 6101;
  sim::TileMatrix cells = sim::TileMatrix(30, sim::TileRow(30, 0));
  // The layer is handed the address of cells, so cells must be declared first. The constructor,
  // and one test later on, write tiles after the layer is built and rely on it reading them
  // through that pointer. Copying a Floor would leave the copy's layer looking at the first one's
  // cells.
  MapLayer layer{&cells};
  explicit Floor(int wallColumn = 20) {
    for (auto& row : cells) row[static_cast<std::size_t>(wallColumn)] = kWallGid;
  }
};

// Takes tiles and gives pixels: x and y are the top left corner of a 16 px tile, while effects aim
// at the middle. Tile (10, 0) is therefore reached at (168, 8), the figure that the projectile
// tests expect.
std::shared_ptr<Creature> creature(std::int64_t id, int tileX, int tileY) {
  return std::make_shared<Creature>(CreatureSnapshot{
      .netId = id, .kind = CreatureKind::monster, .x = tileX * 16.0, .y = tileY * 16.0, .hp = 20, .maxHp = 20});
}

std::size_t drawsOf(const RecordingCanvas& canvas, RecordingCanvas::Op op) {
  const auto draws = canvas.draws();
  return static_cast<std::size_t>(std::count_if(draws.begin(), draws.end(), [&](const auto& c) { return c.op == op; }));
}

// Draws in one colour, whatever their alpha.
std::size_t drawsInColour(const RecordingCanvas& canvas, std::uint32_t rgb) {
  // The wanted colour is made opaque and each draw's colour is lifted to alpha 1 before they are
  // compared, so a half-faded draw still matches. A draw with alpha 0 shows nothing and is left
  // out of the count.
  const auto draws = canvas.draws();
  const engine::Color want = engine::Color::fromArgb32(0xFF000000 | rgb);
  return static_cast<std::size_t>(std::count_if(draws.begin(), draws.end(), [&](const auto& c) {
    return c.paint.color.withAlpha(1) == want && c.paint.color.a > 0;
  }));
}

// ---- Bursts.

TEST(SpellBurst, ItsBoxSparksAndRingFollowItsRadius) {
  // Five times the radius does not scale everything by five. Speeds and their limits double, the
  // largest spark grows from 3.2 to 4.9, the smallest stays at 1.4 and the ring thickens from 1.5
  // to 2. Both boxes are wider than the burst's diameter: 32 against 20, and 108 against 100.
  struct Case {
    double radius;
    double box;
    double sizeLo, sizeHi;
    double speedLo, speedHi;
    double ringWidth;
  };
  for (const Case& c : {Case{10, 32, 1.4, 3.2, 22, 50, 1.5}, Case{50, 108, 1.4, 4.9, 44, 100, 2}}) {
    SpellBurstEffect burst(0xFFFF8000, 0xFFFFE0A0, Vector2(100, 100), 0.5, c.radius, {.sparkCount = 40},
                           EffectRandom(7));
    EXPECT_DOUBLE_EQ(burst.boxSize(), c.box) << c.radius;
    EXPECT_EQ(burst.sparks().size(), 40u);
    for (const auto& s : burst.sparks()) {
      EXPECT_GE(s.size, c.sizeLo);
      EXPECT_LE(s.size, c.sizeHi);
      EXPECT_GE(s.speed, c.speedLo - 1e-9);
      EXPECT_LE(s.speed, c.speedHi + 1e-9);
    }
    RecordingCanvas canvas;
    burst.render(canvas);
    const auto draws = canvas.draws();
    // The ring is told from the filled discs by its stroke style. The burst has not been stepped
    // yet, so its radius is the starting one: 2.5 for radius 10 and 12.5 for radius 50.
    const auto ring = std::find_if(draws.begin(), draws.end(), [](const auto& d) {
      return d.op == RecordingCanvas::Op::drawCircle && d.paint.style == engine::PaintingStyle::stroke;
    });
    ASSERT_NE(ring, draws.end());
    EXPECT_DOUBLE_EQ(ring->paint.strokeWidth, c.ringWidth) << c.radius;
    EXPECT_NEAR(ring->radius, c.radius / 4, 1e-9) << "an exploding ring starts at a quarter";
  }
}

TEST(SpellBurst, AnImplosionsSparksReachTheCentreAsItEnds) {
  // With implode set the motion runs inwards: sparks start at least 28 px out, which is 0.7 of the
  // radius, and the ring starts at the full 40 px instead of a quarter.
  SpellBurstEffect pull(0xFF26A69A, 0xFF7E57C2, Vector2(50, 50), 0.5, 40, {.implode = true}, EffectRandom(3));
  for (const auto& s : pull.sparks()) EXPECT_GE(std::hypot(s.x, s.y), 0.7 * 40 - 1e-9);
  EXPECT_NEAR(pull.ringRadius(), 40, 1e-9);
  // Nine steps make 0.45 s of a 0.5 s life, so progress is 0.9. The ring has lost 0.75 * 0.9 of
  // its radius and stands at 13 px, and the sparks must be within 8.4 px of the centre. The next
  // step of 0.06 s passes the end.
  for (int i = 0; i < 9; ++i) pull.update(0.05);
  EXPECT_NEAR(pull.ringRadius(), 40 * (1 - 0.75 * 0.9), 1e-9);
  for (const auto& s : pull.sparks()) EXPECT_LT(std::hypot(s.x, s.y), 0.2 * 42) << "sparks close in";
  pull.update(0.06);
  EXPECT_TRUE(pull.ended());
}

TEST(SpellBurst, NoSparksDrawsDiscsAndRingOnlyAndTwoBurstsDiffer) {
  // With a spark count of zero, the four circles are the discs and the ring together, and no
  // rectangle is drawn.
  SpellBurstEffect bare(0xFFFF0000, 0xFFFFFFFF, Vector2(0, 0), 0.4, 20, {.sparkCount = 0});
  RecordingCanvas canvas;
  bare.render(canvas);
  EXPECT_EQ(drawsOf(canvas, RecordingCanvas::Op::drawCircle), 4u);
  EXPECT_EQ(drawsOf(canvas, RecordingCanvas::Op::drawRect), 0u);
  // Neither burst is given an EffectRandom, so each has to find its own randomness. The tests that
  // check exact figures pass a seed instead.
  SpellBurstEffect a(0xFFFF0000, 0xFFFFFFFF, Vector2(0, 0), 0.4, 20);
  SpellBurstEffect b(0xFFFF0000, 0xFFFFFFFF, Vector2(0, 0), 0.4, 20);
  EXPECT_NE(a.sparks()[0].angle, b.sparks()[0].angle) << "two casts at one point look different";
}

TEST(SpellBurst, AFrameLongerThanItsLifeEndsItAtOnce) {
  SpellBurstEffect burst(0xFFFF0000, 0xFFFFFFFF, Vector2(0, 0), 0.4, 20);
  // One step of 5 s overshoots a 0.4 s life more than twelve times. The effect must end cleanly,
  // and rendering it afterwards must draw nothing rather than work from a progress above 1.
  burst.update(5);
  EXPECT_TRUE(burst.ended());
  RecordingCanvas canvas;
  burst.render(canvas);
  EXPECT_TRUE(canvas.draws().empty());
}

// A spark's glow is the whole pixels whose centres its disc holds, each
// once, whatever frame the rows are given in.
TEST(SpellBurst, ASparksGlowCoversThePixelsItsDiscHoldsEachOnce) {
  struct Case {
    Vector2 centre;
    double radius;
    Vector2 frame;
  };
  // The last case sits just over an edge: the four pixel centres around (4, 4) are 0.7071 px away,
  // so a radius of 0.71 takes in all four. The third case is the opposite, since a radius of 0.3
  // around a pixel corner holds no centre at all.
  const Case cases[] = {{Vector2(10.5, 10.5), 3.2, Vector2(0, 0)},     {Vector2(7.3, 12.9), 1.4, Vector2(2.25, 3.5)},
                        {Vector2(20.0, 20.0), 0.3, Vector2(0, 0)},     {Vector2(15.7, 8.2), 5.9, Vector2(-1.5, 0.75)},
                        {Vector2(4.0, 4.0), 0.71, Vector2(0, 0)}};
  for (const Case& c : cases) {
    std::vector<engine::Rect> rows;
    fxdraw::appendDiscRows(c.centre, c.radius, c.frame, rows);
    int covered = 0;
    // The scan reaches well past the discs on each side, so a row that spills outside its disc is
    // caught as well as a pixel left out.
    for (int y = -2; y < 40; ++y) {
      for (int x = -2; x < 40; ++x) {
        const bool inDisc = std::hypot(x + 0.5 - c.centre.x, y + 0.5 - c.centre.y) <= c.radius;
        // Rows come back relative to the frame's origin, so the pixel centre is moved into the
        // frame before it is looked up. The disc test above stays in unshifted coordinates.
        const Vector2 at(x + 0.5 - c.frame.x, y + 0.5 - c.frame.y);
        // Counting the holders, instead of asking whether there is one, also catches overlapping
        // rows. With a translucent glow, a pixel covered twice would come out brighter than its
        // neighbours.
        const auto holding = std::count_if(rows.begin(), rows.end(), [&](const engine::Rect& r) { return r.contains(at); });
        EXPECT_EQ(holding, inDisc ? 1 : 0) << c.radius << " at " << x << "," << y;
        covered += inDisc ? 1 : 0;
      }
    }
    // The lower limit of 1 lets a disc that holds no pixel centre still append a single row, as
    // long as that row holds no pixel centre either.
    EXPECT_LE(rows.size(), static_cast<std::size_t>(std::max(1, covered))) << "never more rows than pixels";
  }
  std::vector<engine::Rect> none;
  // A centre that is not a number and a negative radius must both leave the list untouched.
  fxdraw::appendDiscRows(Vector2(std::nan(""), 1), 3, Vector2(), none);
  fxdraw::appendDiscRows(Vector2(1, 1), -3, Vector2(), none);
  EXPECT_TRUE(none.empty());
}

// ---- Chain lightning.

TEST(ChainLightning, JaggedBoltsHaveTheirSectionsAndStayNearTheLine) {
  // A bolt of no length is still a path of two points, so it has a front and a back. The sideways
  // limit is 10.8 px at length 90, which is 0.12 of the length. At 300 the same share would be 36,
  // but the limit is 14.
  struct Case {
    double length;
    std::size_t points;
    double jitter;
  };
  for (const Case& c : {Case{0, 2, 0}, Case{90, 6, 10.8}, Case{300, 18, 14}}) {
    EffectRandom random(11);
    const auto path = ChainLightningEffect::buildJagged(Vector2(10, 10), Vector2(10 + c.length, 10), random);
    ASSERT_EQ(path.size(), c.points) << c.length;
    // The ends are compared exactly because jitter may move only the points between them. A
    // shifted end would leave a gap between one hop's bolt and the next.
    EXPECT_EQ(path.front(), Vector2(10, 10));
    EXPECT_EQ(path.back(), Vector2(10 + c.length, 10));
    for (const Vector2 p : path) EXPECT_LE(std::abs(p.y - 10), c.jitter + 1e-9) << c.length;
  }
}

TEST(ChainLightning, EachHopLandsOnceAfterItsFlashAndTheChainThenEnds) {
  // Both callbacks write to one log, so the order of flash and hop is checked along with their
  // number.
  std::vector<std::string> heard;
  ChainLightningEffect chain(
      Vector2(0, 0), [&](int hop) { heard.push_back("hop " + std::to_string(hop)); },
      {Vector2(60, 0), Vector2(120, 0), Vector2(180, 0)},
      {.onLightningHop = [&](std::uint32_t, Vector2 at) { heard.push_back("flash " + std::to_string(int(at.x))); }});
  // Hops start 0.17 s apart and each lands 0.07 s after its start, at 0.07, 0.24 and 0.41 s. The
  // last 0.1 s is the hold, which gives 0.61 s for three hops.
  EXPECT_NEAR(chain.duration(), 3 * 0.17 + 0.1, 1e-9);
  // The steps add up to 0.069, 0.071, 0.171, 0.241, 0.541 and 0.641 s. The first two lie on either
  // side of the first landing, and the fourth is just past the second.
  chain.update(0.069);
  EXPECT_TRUE(heard.empty());
  chain.update(0.002);
  ASSERT_EQ(heard, (std::vector<std::string>{"flash 60", "hop 0"}));
  chain.update(0.1);
  EXPECT_EQ(heard.size(), 2u) << "the second bolt lands at 0.24 s";
  chain.update(0.07);
  EXPECT_EQ(heard.size(), 4u);
  chain.update(0.3);
  EXPECT_EQ(heard.back(), "hop 2");
  EXPECT_EQ(heard.size(), 6u);
  EXPECT_FALSE(chain.ended()) << "the last bolt holds and fades until 0.61 s";
  chain.update(0.1);
  EXPECT_TRUE(chain.ended());
  EXPECT_EQ(heard.size(), 6u);
}

TEST(ChainLightning, NoPointsDrawsNothingAndEndsAfterItsHold) {
  int hops = 0;
  // With no hops the duration is the hold alone, 0.1 s, so the chain is alive at 0.09 s and over
  // at 0.11 s.
  ChainLightningEffect chain(Vector2(5, 5), [&](int) { ++hops; }, {}, {});
  RecordingCanvas canvas;
  chain.render(canvas);
  EXPECT_EQ(drawsOf(canvas, RecordingCanvas::Op::drawLine) + drawsOf(canvas, RecordingCanvas::Op::drawCircle), 0u);
  chain.update(0.09);
  EXPECT_FALSE(chain.ended());
  chain.update(0.02);
  EXPECT_TRUE(chain.ended());
  EXPECT_EQ(hops, 0);
}

// ---- Projectiles.

TEST(Projectiles, AFixedDestinationOutlivesTheTargetAndATargetAloneDoesNot) {
  const auto rat = creature(1, 10, 0);
  int arrivals = 0;
  // This missile has both a target and a fixed destination, while the other two have only the
  // target. That difference decides what happens when the rat dies.
  MagicMissileProjectile aimed(0xFF80C0FF, Vector2(8, 8), [&] { ++arrivals; },
                               {.target = CreatureHandle(rat), .to = Vector2(200, 8)});
  MagicMissileProjectile homing(0xFF80C0FF, Vector2(8, 8), [&] { ++arrivals; }, {.target = CreatureHandle(rat)});
  RockProjectile rock(Vector2(8, 8), nullptr, [&] { ++arrivals; }, {.target = CreatureHandle(rat)});
  aimed.update(0.1);
  homing.update(0.1);
  rock.update(0.1);
  // The missile covers 28 px in 0.1 s, or 280 px/s.
  EXPECT_NEAR(homing.position().x, 8 + 28, 1e-6);
  // Zero hit points kill the rat but leave it in the world, so the handle still finds a creature.
  // Homing missile and rock must look at whether it lives, not just at whether it is there.
  rat->setVitals(0, 20);
  aimed.update(0.1);
  homing.update(0.1);
  rock.update(0.1);
  EXPECT_FALSE(aimed.ended());
  EXPECT_TRUE(homing.ended());
  EXPECT_TRUE(rock.ended());
  // The remaining flight needs about five of these steps. The cap of 20 keeps a missile that never
  // arrives from hanging the test.
  for (int i = 0; i < 20 && !aimed.ended(); ++i) aimed.update(0.1);
  EXPECT_TRUE(aimed.ended());
  EXPECT_EQ(arrivals, 1) << "only the missile with a place to go arrived";
}

TEST(Projectiles, AHeavyMissileFliesToADeadTargetOrTurnsToItsDestination) {
  const auto a = creature(1, 10, 0);
  const auto b = creature(2, 10, 0);
  std::vector<Vector2> impacts;
  const auto record = [&](Vector2 at, const CreatureHandle&, std::optional<Vector2>) { impacts.push_back(at); };
  // Unlike the magic missile, this kind keeps flying to a target that has died, and its callback
  // reports the point of impact.
  HeavyMissileProjectile toDead(Vector2(8, 8), 0xFFAA00FF, 0xFFFFFFFF, nullptr, record, {.target = CreatureHandle(a)});
  HeavyMissileProjectile turning(Vector2(8, 8), 0xFFAA00FF, 0xFFFFFFFF, nullptr, record,
                                 {.target = CreatureHandle(b), .to = Vector2(8, 200)});
  toDead.update(0.1);
  turning.update(0.1);
  // From x = 8, a flight to (8, 200) would never change x. Having passed 30 shows that it was
  // chasing the creature.
  EXPECT_GT(turning.position().x, 30) << "a live target comes before the fixed place";
  a->setVitals(0, 20);
  b->setVitals(0, 20);
  for (int i = 0; i < 40; ++i) {
    toDead.update(0.05);
    turning.update(0.05);
  }
  // The first entry belongs to toDead: it flies 160 px straight, while the other has already gone
  // sideways and still has to travel down to y = 200. The assertion also guards the indexing
  // below.
  ASSERT_EQ(impacts.size(), 2u);
  EXPECT_NEAR(impacts[0].x, 168, 1e-6);
  EXPECT_NEAR(impacts[1].y, 200, 1e-6);
}

TEST(Projectiles, AHeavyMissileWhoseTargetLeftEndsWithoutCallingBack) {
  auto gone = creature(1, 10, 0);
  int arrivals = 0;
  HeavyMissileProjectile missile(Vector2(8, 8), 0xFFAA00FF, 0xFFFFFFFF, nullptr,
                                 [&](Vector2, const CreatureHandle&, std::optional<Vector2>) { ++arrivals; },
                                 {.target = CreatureHandle(gone)});
  // The test holds the only shared pointer, so this removes the creature itself and the handle
  // finds nothing. That differs from a death, after which the missile would still fly on to the
  // body.
  gone.reset();
  missile.update(0.05);
  EXPECT_TRUE(missile.ended());
  EXPECT_EQ(arrivals, 0);
}

TEST(Projectiles, StartingWithinReachArrivesAtOnceAndAWallStopsEachKindItsWay) {
  int arrivals = 0;
  // The goal is 6 px away, inside the missile's reach, so the arrival check succeeds before any
  // movement and the position stays exactly at the start.
  MagicMissileProjectile near(0xFF80C0FF, Vector2(100, 100), [&] { ++arrivals; }, {.to = Vector2(106, 100)});
  near.update(0.016);
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(near.position(), Vector2(100, 100));

  // The wall in column 5 spans x from 80 to 96, between the start at 40 and the goal at 140. The
  // three projectiles all have to cross it.
  Floor floor(5);
  const Vector2 start(40, 40);
  const Vector2 beyond(140, 40);
  MagicMissileProjectile missile(0xFF80C0FF, start, [&] { ++arrivals; }, {.obstacles = &floor.layer, .to = beyond});
  RockProjectile rock(start, &floor.layer, [&] { ++arrivals; }, {.to = beyond});
  std::optional<Vector2> stoppedAt;
  HeavyMissileProjectile heavy(start, 0xFFAA00FF, 0xFFFFFFFF, &floor.layer,
                               [&](Vector2 at, const CreatureHandle&, std::optional<Vector2>) { stoppedAt = at; },
                               {.to = beyond});
  for (int i = 0; i < 30; ++i) {
    missile.update(0.05);
    rock.update(0.05);
    heavy.update(0.05);
  }
  EXPECT_TRUE(missile.ended());
  EXPECT_TRUE(rock.ended());
  EXPECT_EQ(arrivals, 1) << "the wall ends missile and rock silently";
  ASSERT_TRUE(stoppedAt.has_value());
  EXPECT_LT(stoppedAt->x, 80) << "the heavy missile calls back where the wall stopped it";

  // The same flight without a layer arrives, which shows that the wall and not the distance or the
  // time stopped the others.
  MagicMissileProjectile open(0xFF80C0FF, start, [&] { ++arrivals; }, {.to = beyond});
  for (int i = 0; i < 30; ++i) open.update(0.05);
  EXPECT_EQ(arrivals, 2) << "without obstacles nothing blocks";
}

// An arrow reports a hit only on a creature it reaches in the world; one
// after a creature that leaves flies on to where it was last seen and
// vanishes there, and one at a point vanishes beside it.
TEST(Projectiles, AnArrowReportsOnlyAHitOnACreatureItReaches) {
  std::vector<std::int64_t> hits;
  const auto record = [&](const CreatureHandle&, std::int64_t damage) { hits.push_back(damage); };
  // 100 pixels at 4 a frame: within 10 of its mark after 23 frames, gone in the 24th.
  ArrowProjectile atPoint(Vector2(0, 50), nullptr, {.damage = 7, .onHit = record, .to = Vector2(100, 50)});
  // An arrow with a hit callback gets this priority. The one further down without a callback gets
  // the look priority.
  EXPECT_EQ(atPoint.priority(), ArrowProjectile::kPriority);
  for (int i = 0; i < 23; ++i) atPoint.update(1.0 / 60);
  EXPECT_FALSE(atPoint.ended());
  // The reach check comes before the move. After 22 frames the arrow is at 88, still 12 px short,
  // so it moves once more to 92. Only the next update finds it within 10 px and ends it.
  EXPECT_NEAR(atPoint.position().x, 92, 1e-9);
  atPoint.update(1.0 / 60);
  EXPECT_TRUE(atPoint.ended());
  EXPECT_TRUE(hits.empty()) << "a point is no creature";

  const auto rat = creature(1, 0, 0);
  // The rat's middle is (8, 8), 4 px from the start, so the first update reports the hit with the
  // arrow's own damage.
  ArrowProjectile close(Vector2(12, 8), nullptr, {.damage = 9, .onHit = record, .target = CreatureHandle(rat)});
  close.update(1.0 / 60);
  EXPECT_TRUE(close.ended());
  EXPECT_EQ(close.position(), Vector2(12, 8)) << "within reach it never moves";
  EXPECT_EQ(hits, std::vector<std::int64_t>{9});

  // A creature that walks is followed; one that leaves is not hit.
  auto bat = creature(2, 10, 0);
  ArrowProjectile after(Vector2(8, 8), nullptr, {.damage = 3, .onHit = record, .target = CreatureHandle(bat)});
  after.update(0.1);
  // The bat's middle moves to (168, 72). As y grows downwards, turning after it gives a positive
  // angle.
  bat->snapTo(Vector2(160, 64));
  after.update(0.1);
  EXPECT_GT(after.position().y, 8) << "it turned after the bat";
  EXPECT_GT(after.angle(), 0);
  // The last known middle, (168, 72), now serves as the goal. Reaching it must not count as a hit,
  // so the list keeps its single entry from the rat.
  bat.reset();
  for (int i = 0; i < 60 && !after.ended(); ++i) after.update(0.05);
  EXPECT_TRUE(after.ended());
  EXPECT_LE(std::hypot(after.position().x - 168, after.position().y - 72), ArrowProjectile::kArrival);
  EXPECT_EQ(hits.size(), 1u);

  // A wall stops it short, unheard; a look alone flies above the effects.
  Floor floor(5);
  ArrowProjectile walled(Vector2(40, 40), &floor.layer, {.onHit = record, .to = Vector2(140, 40)});
  for (int i = 0; i < 30 && !walled.ended(); ++i) walled.update(0.05);
  EXPECT_TRUE(walled.ended());
  EXPECT_LT(walled.position().x, 80);
  EXPECT_EQ(hits.size(), 1u);
  const ArrowProjectile look(Vector2(0, 0), nullptr, {.to = Vector2(50, 0)});
  EXPECT_EQ(look.priority(), ArrowProjectile::kLookPriority);
  RecordingCanvas canvas;
  ArrowProjectile drawn(Vector2(0, 0), nullptr, {.to = Vector2(50, 0)});
  drawn.render(canvas);
  EXPECT_FALSE(canvas.draws().empty());
}

TEST(Projectiles, ARockImpactScalesWithItsSpread) {
  // Both impacts use seed 5, so chip i of one pairs with chip i of the other and the ratios show
  // the spread alone.
  RockImpactEffect one(Vector2(0, 0), {}, EffectRandom(5));
  RockImpactEffect two(Vector2(0, 0), {.spread = 2}, EffectRandom(5));
  EXPECT_DOUBLE_EQ(one.boxSize(), 32);
  EXPECT_DOUBLE_EQ(two.boxSize(), 64);
  ASSERT_EQ(one.chips().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    // Doubling the spread doubles a chip's speed, but its size grows only by the fourth root,
    // about 1.19 times.
    EXPECT_NEAR(two.chips()[i].size / one.chips()[i].size, std::pow(2.0, 0.25), 1e-9);
    EXPECT_NEAR(two.chips()[i].speed / one.chips()[i].speed, 2, 1e-9);
  }
  RecordingCanvas a;
  RecordingCanvas b;
  one.render(a);
  two.render(b);
  EXPECT_NEAR(b.draws().at(0).radius, 2 * a.draws().at(0).radius, 1e-9) << "the dust disc doubles";
}

// ---- Waves.

TEST(DeathWave, RaysStopAtWallsAtTheEdgeOrAtNothingFor1600Pixels) {
  Floor floor(6);
  // The origin is the middle of tile (5, 10). The 24 rays lie 15 degrees apart, with ray 0
  // pointing east, ray 6 south and ray 12 west.
  const Vector2 origin(5 * 16 + 8, 10 * 16 + 8);
  const auto rays = DeathWavePropagation::buildRays(nullptr, origin, {}, &floor.layer, false, 36);
  ASSERT_EQ(rays.size(), 24u);
  EXPECT_LE(rays[0].length, 24) << "the wall one tile east";
  EXPECT_NEAR(rays[12].length, 5 * 16 + 8 + 8, 1e-9) << "the map's west edge: the centre of the tile past it";
  // Without a layer there is neither wall nor map edge, so the full length applies. A list without
  // rays has a reach of 0.
  const auto open = DeathWavePropagation::buildRays(nullptr, origin, {}, nullptr, false, 36);
  EXPECT_DOUBLE_EQ(open[3].length, 1600);
  EXPECT_DOUBLE_EQ(DeathWavePropagation::longestReach(open), 1600);
  EXPECT_DOUBLE_EQ(DeathWavePropagation::longestReach({}), 0);
}

TEST(DeathWave, TheDeathWaveStopsAtItsFirstCreatureTheOthersRunThroughAll) {
  // The origin is the caster's own middle, yet the caster must not turn up among the hits. That is
  // why it is passed as the first argument as well as in the list.
  const Vector2 origin(8, 8);
  const auto caster = creature(9, 0, 0);
  const auto first = creature(1, 3, 0);
  const auto second = creature(2, 6, 0);
  const auto dead = creature(3, 0, 4);
  dead->setVitals(0, 20);
  const std::vector<std::shared_ptr<Creature>> all{caster, first, second, dead};
  const auto death = DeathWavePropagation::buildRays(caster.get(), origin, all, nullptr, true, 36);
  ASSERT_EQ(death[0].hits.size(), 1u);
  // The ray is cut at the creature it struck, 3 tiles or 48 px away, so the second one at 96 px is
  // never reached. With the flag off, the same list gives both.
  EXPECT_DOUBLE_EQ(death[0].length, 48);
  // The dead creature lies straight south at (8, 72), right on ray 6, so only its death can keep
  // it out.
  EXPECT_TRUE(death[6].hits.empty()) << "the dead are never hit";
  const auto ice = DeathWavePropagation::buildRays(caster.get(), origin, all, nullptr, false, 16);
  ASSERT_EQ(ice[0].hits.size(), 2u);
  EXPECT_DOUBLE_EQ(ice[0].hits[1].distance, 96);

  // The front fires each hit as it passes, in order, and the wave then fades away.
  std::vector<double> fired;
  DeathWaveEffect wave(iceWaveConfig(), [&](const DeathWaveRay&, const DeathWaveHit& h) { fired.push_back(h.distance); },
                       {ice[0]}, origin);
  // The timing fits a front moving at about 160 px/s, which passes 48 px at 0.3 s and 96 px at 0.6
  // s. The steps stop just before and just after the first of these.
  wave.update(0.29);
  EXPECT_TRUE(fired.empty());
  wave.update(0.02);
  EXPECT_EQ(fired, std::vector<double>{48});
  wave.update(0.3);
  EXPECT_EQ(fired, (std::vector<double>{48, 96}));
  while (!wave.ended()) wave.update(1);
  // The loop ran the wave to its end in steps of a whole second. A hit that has already fired must
  // not fire again.
  EXPECT_EQ(fired.size(), 2u);
}

TEST(DeathWave, AGrowthTileLetsTheWaveThroughAndAnEmptyWaveEndsAtOnce) {
  Floor floor(25);
  // Growth is non-zero but does not block, unlike the 77 further east. The column 25 wall lies
  // behind both and plays no part.
  floor.cells[10][8] = -2;
  floor.cells[10][12] = 77;
  const auto rays =
      DeathWavePropagation::buildRays(nullptr, Vector2(5 * 16 + 8, 10 * 16 + 8), {}, &floor.layer, false, 36);
  EXPECT_GT(rays[0].length, 6 * 16) << "through the growth, on to the next stone";
  // A blocked ray ends at the middle of the blocking tile: column 12 has its middle at x = 200,
  // and 200 - 88 = 112.
  EXPECT_NEAR(rays[0].length, 7 * 16, 1e-9);
  // The null callback is harmless here because there is no hit to report. The box keeps its size
  // even without rays.
  DeathWaveEffect empty(deathWaveConfig(), nullptr, {}, Vector2(0, 0));
  EXPECT_DOUBLE_EQ(empty.boxSize(), 288);
  empty.update(0.016);
  EXPECT_TRUE(empty.ended());
}

TEST(DeathWaveImpact, OneSeedOnePatternAndTheSkullOnlyAtFirst) {
  DeathWaveImpactEffect a(1234, Vector2(0, 0));
  // The same seed at another place must give the same shards, so position takes no part in the
  // pattern.
  DeathWaveImpactEffect b(1234, Vector2(50, 50));
  DeathWaveImpactEffect c(99, Vector2(0, 0));
  ASSERT_EQ(a.shards().size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) EXPECT_DOUBLE_EQ(a.shards()[i].angle, b.shards()[i].angle);
  EXPECT_NE(a.shards()[0].angle, c.shards()[0].angle);
  const auto linesAt = [](DeathWaveImpactEffect& e) {
    RecordingCanvas canvas;
    e.render(canvas);
    return drawsOf(canvas, RecordingCanvas::Op::drawLine);
  };
  // The skull is found by its colour because its parts need not be one kind of draw. Each call
  // uses a fresh canvas, so counts from different moments do not add up.
  const auto skullAt = [](DeathWaveImpactEffect& e) {
    RecordingCanvas canvas;
    e.render(canvas);
    return drawsInColour(canvas, 0xFFF1F8);
  };
  a.update(0.1);
  EXPECT_GT(linesAt(a), 0u);
  EXPECT_EQ(skullAt(a), 4u) << "head, two eyes and a jaw";
  // This brings the age to 0.3 s, past the skull's 0.22 s, while the effect itself lives on until
  // the last step.
  a.update(0.2);
  EXPECT_EQ(skullAt(a), 0u) << "the skull is gone after 0.22 s";
  a.update(0.7);
  EXPECT_TRUE(a.ended());
}

// The flash is a disc cut from a radial fall-off that is bright at its
// centre and dark only at its 6.72 px rim, which the disc never reaches: no
// hard dark ring edges the flash, and the disc is filled to its radius.
TEST(DeathWaveImpact, TheFlashIsTheBrightMiddleOfItsFallOff) {
  for (const double at : {0.0, 0.05, 0.1, 0.15}) {
    SCOPED_TRACE(at);
    DeathWaveImpactEffect impact(7, Vector2(100, 100));
    // The first round renders the effect as constructed, without even an empty update.
    if (at > 0) impact.update(at);
    RecordingCanvas canvas;
    impact.render(canvas);
    // Here e is the strength left and r the flash's radius. At 0.15 s, e is about 0.32 and r about
    // 5.82 px. The radius stops growing at 0.16 s with 6.08 px, so it stays inside the 6.72 px
    // rim.
    const double e = 1 - at / 0.22;
    const double r = (0.26 * std::min(1.0, at / 0.16) + 0.12) * 16;
    const Vector2 c(impact.boxSize() / 2, impact.boxSize() / 2);
    double widest = 0;
    // What shows through all the flash's discs at its middle.
    double clear = 1;
    for (const auto& d : canvas.draws()) {
      if (d.op != RecordingCanvas::Op::drawCircle || d.paint.style != engine::PaintingStyle::fill) continue;
      // Draws are in the box's own coordinates, so the flash sits at the box's middle and not at
      // (100, 100). Circles centred elsewhere or wider than the flash belong to other parts of the
      // effect.
      if (d.points.empty() || d.points[0] != c || d.radius > r + 1e-6) continue;
      const std::uint32_t rgb = d.paint.color.toArgb32() & 0xFFFFFF;
      if (rgb == 0x160018) continue;  // the shadow under it
      EXPECT_NE(rgb, 0x6C0048u) << "the dark end of the fall-off lies past the disc";
      widest = std::max(widest, d.radius);
      clear *= 1 - d.paint.color.a;
    }
    EXPECT_NEAR(widest, r, 1e-6) << "the flash fills its disc";
    EXPECT_GT(1 - clear, 0.8 * e) << "strong at the middle";
  }
}

// ---- Breath.

TEST(DragonBreath, TheConeOpensFadesTo15PercentAndEnds) {
  // The range is in tiles, so 5 means a reach of 80 px. The cone outlives the 0.5 s it is given by
  // 0.05 s, which is why the fade divides by 0.55.
  DragonBreathConeEffect cone(0xFFFF6020, Vector2(100, 100), 5, 0, 0, 0.5);
  EXPECT_DOUBLE_EQ(cone.boxSize(), 5 * 16 * 2.2);
  // This is almost the end: the fade is about 0.165, close to the final 0.15. Another 0.02 s
  // passes 0.55 s.
  cone.update(0.54);
  EXPECT_NEAR(cone.reach(), 80, 0.5);
  EXPECT_NEAR(cone.fade(), 1 - 0.85 * 0.54 / 0.55, 1e-9);
  RecordingCanvas canvas;
  cone.render(canvas);
  const auto draws = canvas.draws();
  const auto sector =
      std::find_if(draws.begin(), draws.end(), [](const auto& d) { return d.op == RecordingCanvas::Op::drawPolygon; });
  ASSERT_NE(sector, draws.end());
  const Vector2 c(cone.boxSize() / 2, cone.boxSize() / 2);
  // A direction of (0, 0) opens along +x: the sector's middle point lies east.
  const Vector2 mid = sector->points[sector->points.size() / 2];
  EXPECT_GT(mid.x, c.x + 70);
  EXPECT_NEAR(mid.y, c.y, 3);
  cone.update(0.02);
  EXPECT_TRUE(cone.ended());

  // A range of zero tiles leaves no sector to draw, yet the effect still lives out its 0.55 s
  // before it ends.
  DragonBreathConeEffect none(0xFFFF6020, Vector2(0, 0), 0, 1, 0, 0.5);
  none.update(0.3);
  RecordingCanvas nothing;
  none.render(nothing);
  EXPECT_EQ(drawsOf(nothing, RecordingCanvas::Op::drawPolygon), 0u);
  none.update(0.3);
  EXPECT_TRUE(none.ended());
}

TEST(DragonBreath, TheEaseRunsFromNothingToWhole) {
  EXPECT_NEAR(coneEaseOut(0), 0, 1e-9);
  EXPECT_NEAR(coneEaseOut(1), 1, 1e-9);
  EXPECT_GT(coneEaseOut(0.3), 0.3) << "it eases out: fast first";
}

}  // namespace
}  // namespace quill::client
