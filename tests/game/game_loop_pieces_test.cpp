/*
 * Checks small pieces of the game's overlays with hand-made numbers, with no world, window or
 * event loop. The geometry and choice functions are called directly and their results compared.
 * The drawing classes paint into a recording canvas, whose list of commands is then searched for
 * the shapes expected. The threat tracker is filled by the test and handed to the arrows by
 * pointer, so it has to outlive them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/overlays/offscreen_threats.h"
#include "components/game/world/teleport_props.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/map/floor_features.h"
#include "sim/world/monster_registries.h"

namespace quill::client {
namespace {

// Scans the whole recording, so a test can tell what was drawn by kind and number without relying
// on the order of the commands.
std::size_t count(const engine::RecordingCanvas& canvas, engine::RecordingCanvas::Op op) {
  std::size_t n = 0;
  for (const auto& c : canvas.commands()) n += c.op == op ? 1 : 0;
  return n;
}

TEST(OffscreenThreatTracker, AShotRefreshesItsAttackerWhichFadesFourSecondsAfterTheLast) {
  OffscreenThreatTracker t;
  t.note(7, 10, 20);
  t.note(8, 0, 0);
  t.update(3);
  t.note(7, 11, 21);  // refreshed, keeps its place
  ASSERT_EQ(t.threats().size(), 2u);
  EXPECT_EQ(t.threats()[0].first, 7);
  EXPECT_EQ(t.threats()[0].second.x, 11);
  // At 3 s the second note restarted the four seconds of 7 but not those of 8, which is now 3 + 1
  // = 4 s old.
  t.update(1);  // 8 reaches its end exactly: gone
  ASSERT_EQ(t.threats().size(), 1u);
  // 7 is now 1 + 2.9 = 3.9 s past its last note; the 0.1 s that follows completes the four.
  t.update(2.9);
  EXPECT_EQ(t.threats().size(), 1u);
  t.update(0.1);
  EXPECT_TRUE(t.threats().empty());
  // Distinct ids, so none of these merely refreshes another and the list would grow to 1000
  // without its cap.
  for (int i = 0; i < 1000; ++i) t.note(i, 0, 0);
  EXPECT_EQ(t.threats().size(), OffscreenThreatTracker::kMaxThreats);
}

TEST(EdgeArrowFor, PointsFromTheViewEdgeTowardTargetsOutOfSight) {
  EXPECT_FALSE(edgeArrowFor(10, 10, 100, 200, 20).has_value());
  EXPECT_FALSE(edgeArrowFor(200, 0, 100, 200, 20).has_value()) << "the border itself is in view";
  // A view with no extent in one direction gives no arrow, even for a target far outside it.
  EXPECT_FALSE(edgeArrowFor(500, 0, 0, 200, 20).has_value());
  const auto up = edgeArrowFor(0, -300, 100, 200, 20);
  ASSERT_TRUE(up.has_value());
  EXPECT_NEAR(up->angle, -std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(up->x, 0, 1e-12);
  EXPECT_NEAR(up->y, -80, 1e-12);
  // The numbers fit a view reaching 200 sideways and 100 up and down, less an inset of 20. On this
  // diagonal the limit 100 - 20 = 80 is met before 200 - 20 = 180, so both coordinates shrink by
  // 80 / 400.
  const auto corner = edgeArrowFor(400, 400, 100, 200, 20);
  ASSERT_TRUE(corner.has_value());
  EXPECT_NEAR(corner->x, 80, 1e-9);
  EXPECT_NEAR(corner->y, 80, 1e-9);
}

TEST(ComputeThreatZoomFactor, ZoomsOutToFitAttackersButNoFurtherThanHalf) {
  EXPECT_EQ(computeThreatZoomFactor(std::nullopt, std::nullopt, {{10, 10}}, 100, 200), 1);
  // The fit leaves 16 beyond the attacker: 284 + 16 = 300, and 200 / 300 brings that into view.
  EXPECT_NEAR(computeThreatZoomFactor(std::nullopt, std::nullopt, {{284, 0}}, 100, 200), 200.0 / 300.0, 1e-12);
  // Fitting this one would take 200 / 616, about 0.32, so the lower bound of 0.5 applies.
  EXPECT_EQ(computeThreatZoomFactor(std::nullopt, std::nullopt, {{600, 0}}, 100, 200), 0.5);
  EXPECT_EQ(computeThreatZoomFactor(100.0, 200.0, {{600, 600}}, 100, 200), 1) << "a cap no larger than the view";
  EXPECT_EQ(computeThreatZoomFactor(std::nullopt, std::nullopt, {{600, 0}}, 0, 200), 1);
}

TEST(OffscreenThreatArrows, DrawsOneArrowPerThreatOutOfViewWhileEnabled) {
  OffscreenThreatTracker t;
  t.note(1, 1000, 0);  // far right
  t.note(2, 5, 5);     // in view
  // Captured by reference below: flipping it later must reach the arrows already built, which ask
  // again when they render.
  bool enabled = true;
  OffscreenThreatArrows arrows({.tracker = &t,
                                .viewRect = [] { return engine::Rect::fromLTWH(0, 0, 400, 200); },
                                .enabled = [&] { return enabled; },
                                .cameraCentre = [] { return engine::Vector2(0, 0); },
                                .zoom = [] { return 1.0; }});
  engine::RecordingCanvas canvas;
  arrows.render(canvas);
  EXPECT_EQ(count(canvas, engine::RecordingCanvas::Op::drawPolygon), 2u);  // fill and outline
  enabled = false;
  // A canvas of its own, because the first one still holds the two polygons of the enabled render.
  engine::RecordingCanvas off;
  arrows.render(off);
  EXPECT_EQ(count(off, engine::RecordingCanvas::Op::drawPolygon), 0u);
}

TEST(DollTutorial, PhaseFromFlagsAndTheNearestDoll) {
  const auto flags = [](std::vector<std::string> set) {
    // The set is copied into the returned predicate, which is used after the outer call's
    // parameter is gone.
    return [set](std::string_view f) { return std::find(set.begin(), set.end(), f) != set.end(); };
  };
  EXPECT_EQ(dollTutorialPhaseOf(flags({})), DollTutorialPhase::none);
  EXPECT_EQ(dollTutorialPhaseOf(flags({"tutorial.training_doll.started"})), DollTutorialPhase::findDoll);
  EXPECT_EQ(dollTutorialPhaseOf(flags({"tutorial.training_doll.started", "tutorial.training_doll.hit"})),
            DollTutorialPhase::showProficiency);
  // The finished flag outweighs the started one, so the tutorial does not come back.
  EXPECT_EQ(dollTutorialPhaseOf(flags({"tutorial.training_doll.started", "tutorial.training_doll.done"})),
            DollTutorialPhase::none);

  // Dolls of two kinds, as two towns may put up their own.
  const auto isDoll = [](std::int64_t id) { return id == 77 || id == 78; };
  // The spawn at (1, 1) is nearer than the dolls added later, but 79 is not a doll's id: the
  // predicate must filter before distance counts.
  std::vector<sim::MapSpawnNode> nodes = {{.x = 10, .y = 10, .creatureId = 5}, {.x = 1, .y = 1, .creatureId = 79}};
  EXPECT_FALSE(nearestDoll(nodes, 0, 0, isDoll).has_value());
  nodes.push_back({.x = 3, .y = 0, .creatureId = 77});
  nodes.push_back({.x = 0, .y = 3, .creatureId = 78});
  nodes.push_back({.x = 9, .y = 9, .creatureId = 77});
  EXPECT_EQ(nearestDoll(nodes, 0, 0, isDoll), (sim::TileXY{3, 0})) << "the first of equal ones";
  EXPECT_EQ(nearestDoll(nodes, 0, 2.5, isDoll), (sim::TileXY{0, 3})) << "a doll of the other kind nearer";

  // The outline starts at the tip (100, 50). Half the width of 13 puts the next point at 100 - 6.5
  // = 93.5, and the height of 12 puts the top at 50 - 12 = 38.
  const auto arrow = headArrow(100, 50, 13, 12);
  ASSERT_EQ(arrow.size(), 7u);
  EXPECT_EQ(arrow[0], engine::Vector2(100, 50));
  EXPECT_NEAR(arrow[1].x, 93.5, 1e-12);
  EXPECT_NEAR(arrow[3].y, 38, 1e-12);
}

TEST(DollTutorialGuide, BobsOverADollInViewAndPointsFromTheEdgeOtherwise) {
  DollTutorialGuide guide({});
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 400, 200);
  engine::RecordingCanvas near;
  // A doll exactly on the view's right edge is still in view: the arrow bobs.
  guide.paintGuide(near, {0, 0}, {12, 0}, view, 0, 1.0);
  // The middle of tile 12 lies 12.5 * 16 = 200 pixels from the hero's tile edge, exactly half the
  // view's width. The rectangle marks the bobbing arrow and the rotation the edge arrow, so the
  // two counts tell them apart.
  EXPECT_EQ(count(near, engine::RecordingCanvas::Op::drawRect), 1u);
  EXPECT_EQ(count(near, engine::RecordingCanvas::Op::rotate), 0u);
  engine::RecordingCanvas far;
  guide.paintGuide(far, {0, 0}, {100, 0}, view, 0, 1.0);
  EXPECT_EQ(count(far, engine::RecordingCanvas::Op::rotate), 1u);
  EXPECT_EQ(count(far, engine::RecordingCanvas::Op::drawRect), 0u);
  // Nothing without a hero or outside the find-the-doll phase.
  engine::RecordingCanvas none;
  guide.render(none);
  EXPECT_TRUE(none.commands().empty());
}

// The arrow points down at the doll from above its name, whatever its bob
// and the camera's zoom: the name and the bar under it stay readable.
TEST(DollTutorialGuide, TheArrowStandsOverTheDollsNameNotOnIt) {
  DollTutorialGuide guide({});
  const engine::Rect view = engine::Rect::fromLTWH(0, 0, 400, 200);
  // The top of the name's line over a doll's tile, in world pixels from the
  // tile's top edge, a pixel higher over a shield's bar.
  const double nameTop = -(CreatureHudOverlay::kNameAboveTile + 1 +
                           CreatureHudOverlay::kNameSize * CreatureHudOverlay::kNameLineHeight);
  for (const double zoom : {1.0, 2.0, 3.0}) {
    // A whole bob, from its lowest to its highest and back.
    for (const double elapsed : {0.0, 0.225, 0.45, 0.675}) {
      engine::RecordingCanvas canvas;
      // The doll's tile top edge level with the view's middle, 3 tiles right of it.
      guide.paintGuide(canvas, {0, 0}, {3, 0}, view, elapsed, zoom);
      const auto arrow = std::find_if(canvas.commands().begin(), canvas.commands().end(), [](const auto& c) {
        return c.op == engine::RecordingCanvas::Op::drawPolygon;
      });
      // Stops the test here, since the lines below dereference the iterator.
      ASSERT_NE(arrow, canvas.commands().end()) << "zoom " << zoom;
      double lowest = -1e9;
      // Screen y grows downwards, so the lowest point of the arrow is the one with the largest y.
      for (const engine::Vector2& p : arrow->points) lowest = std::max(lowest, static_cast<double>(p.y));
      const std::string at = "zoom " + std::to_string(zoom) + " at " + std::to_string(elapsed) + " s";
      EXPECT_LT(lowest, 100 + nameTop * zoom) << at << ": the tip reaches into the name";
      // Still the doll's own arrow: over the middle of its tile, and near.
      EXPECT_NEAR(arrow->points.front().x, 200 + 3.5 * 16 * zoom, 1e-9) << at;
      // With the check above, this keeps the tip within 8 world pixels over the name. The band
      // scales with the zoom, 16 screen pixels at zoom 2, so an offset fixed in screen pixels may
      // fail at another zoom.
      EXPECT_GT(lowest, 100 + (nameTop - 8) * zoom) << at << ": the arrow floats away from the doll";
    }
  }
}

TEST(NearbyUndiscoveredStone, FindsTheFirstStoneNotYetFoundBesideEitherOfItsTiles) {
  std::vector<sim::TeleportStone> stones(3);
  // A stone covers its own tile and the one below. From (11, 12) the bottom tiles of a and b, (10,
  // 11) and (12, 11), are both diagonal neighbours, so the order of the list decides; c is out of
  // reach.
  stones[0].id = "a";
  stones[0].x = 10;
  stones[0].y = 10;
  stones[1].id = "b";
  stones[1].x = 12;
  stones[1].y = 10;
  stones[2].id = "c";
  stones[2].x = 30;
  stones[2].y = 30;
  EXPECT_EQ(nearbyUndiscoveredStone(stones, {}, 11, 12)->id, "a") << "diagonal to the bottom tile";
  EXPECT_EQ(nearbyUndiscoveredStone(stones, {"a"}, 11, 12)->id, "b");
  EXPECT_EQ(nearbyUndiscoveredStone(stones, {"a", "b"}, 11, 12), nullptr);
  EXPECT_EQ(nearbyUndiscoveredStone(stones, {}, 10, 13), nullptr) << "two tiles below the bottom tile";
}

}  // namespace
}  // namespace quill::client
