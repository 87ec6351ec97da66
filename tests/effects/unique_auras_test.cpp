// The unique armour's ring, the rage aura and the unique weapon's crackle:
// painters with no state, checked at chosen moments of the caller's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "components/game/effects/unique_auras.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using Json = nlohmann::ordered_json;

TEST(UniqueAuras, TheEasingCurvesRunFromZeroToOneAndBendAsTheirControlsSay) {
  EXPECT_NEAR(easeInOutCubicBezier(0), 0, 1e-9);
  EXPECT_NEAR(easeInOutCubicBezier(1), 1, 1e-9);
  EXPECT_NEAR(easeInOutCubicBezier(0.5), 0.5, 1e-6) << "symmetric about the middle";
  // A straight line would give 0.2 for 0.2, so a value below its input means a slow start and one
  // above it a fast start.
  EXPECT_LT(easeInOutCubicBezier(0.2), 0.2) << "slow at the start";
  EXPECT_GT(easeOutCubicBezier(0.2), 0.2) << "fast at the start";
  EXPECT_NEAR(easeOutCubicBezier(1), 1, 1e-9);
}

TEST(UniqueAuras, TheArmourRingClimbsFromTheFeetToTheWaistOnceEveryFiveSeconds) {
  // The clock is the caller's running time, so 5.0 is the start of the second ring. The result is
  // empty whenever no ring is showing.
  const auto start = UniqueArmorAuraEffect::ringAt(16, 32, 5.0);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->alpha, 245);
  EXPECT_NEAR(start->centre.y, 32 - 1.92, 1e-4) << "just above the feet";
  EXPECT_NEAR(start->centre.x, 8, 1e-6);
  EXPECT_NEAR(2 * start->halfWidth, 21.43, 0.01);
  EXPECT_NEAR(2 * start->halfHeight, 0.76 * 1.08 * 9.92, 1e-4);

  // One second into its climb the ring is still faintly visible; it does not fade to nothing
  // before it goes. By 1.2 s it is gone, and the rest of the five seconds stays empty.
  const auto nearEnd = UniqueArmorAuraEffect::ringAt(16, 32, 6.0);
  ASSERT_TRUE(nearEnd);
  EXPECT_NEAR(nearEnd->alpha, 56, 1);
  EXPECT_NEAR(nearEnd->centre.y, 0.48 * 32, 0.3) << "near the waist";
  EXPECT_FALSE(UniqueArmorAuraEffect::ringAt(16, 32, 6.2)) << "nothing between rings";
  EXPECT_FALSE(UniqueArmorAuraEffect::ringAt(16, 32, 9.9));

  RecordingCanvas none;
  UniqueArmorAuraEffect::paint(none, 16, 32, 6.2);
  EXPECT_TRUE(none.draws().empty());
  RecordingCanvas shown;
  // 10.3 s is 0.3 s into the third ring, which checks that painting wraps the clock as ringAt()
  // does.
  UniqueArmorAuraEffect::paint(shown, 16, 32, 10.3);
  ASSERT_FALSE(shown.draws().empty());
  EXPECT_EQ(shown.draws().front().op, RecordingCanvas::Op::drawPolygon) << "the filled ring first";
  // The fill takes 0.28 of the ring's alpha, rounded to a whole step of 255 before it becomes a
  // fraction. Taking the alpha from ringAt() ties the painting to the same moment of the ring.
  EXPECT_NEAR(shown.draws().front().paint.color.a, std::round(0.28 * UniqueArmorAuraEffect::ringAt(16, 32, 10.3)->alpha) / 255,
              1e-3);
}

TEST(UniqueAuras, TheRageAuraGrowsWithTheBonusAndNeverPastItsMost) {
  struct Case {
    double most;
    double now;
    double intensity;
    int tongues;
    int sparks;
  };
  // Intensity is now / most, held between 0 and 1: 50 of 100 gives 0.5 and 250 of 100 gives 1. A
  // most of zero gives 0 whatever the bonus, and so does a negative bonus.
  const Case cases[] = {
      {0, 50, 0, 3, 3}, {100, 0, 0, 3, 3}, {100, -5, 0, 3, 3}, {100, 50, 0.5, 4, 5}, {100, 100, 1, 5, 7},
      {100, 250, 1, 5, 7},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RageAuraEffect::intensity(c.most, c.now), c.intensity) << c.most << " " << c.now;
    if (c.intensity > 0) {
      EXPECT_EQ(RageAuraEffect::tongueCount(c.intensity), c.tongues);
      EXPECT_EQ(RageAuraEffect::sparkCount(c.intensity), c.sparks);
    }
    RecordingCanvas canvas;
    // The clock stands between the most and the current bonus. All three are plain numbers, so
    // swapping them would still compile.
    RageAuraEffect::paint(canvas, 16, 32, c.most, 1.3, c.now);
    EXPECT_EQ(canvas.draws().empty(), c.intensity == 0) << "nothing at all without rage";
  }
  EXPECT_DOUBLE_EQ(RageAuraEffect::radiusFor(100, 100), 14.88);
  EXPECT_DOUBLE_EQ(RageAuraEffect::radiusFor(0, 100), 0);
  // Above the most it draws exactly as at the most.
  RecordingCanvas full;
  RecordingCanvas over;
  RageAuraEffect::paint(full, 16, 32, 100, 2.0, 100);
  RageAuraEffect::paint(over, 16, 32, 100, 2.0, 400);
  // The whole logs are compared, so even one stroke that used the raw bonus of 400 would show.
  EXPECT_EQ(full.log(), over.log());
  // At full rage: five tongues of eight strokes each and seven sparks
  // (those whose fade leaves them visible), told apart by their colours.
  const auto strokesIn = [](const RecordingCanvas& canvas, int red, int green) {
    int n = 0;
    for (const auto& d : canvas.draws()) {
      // Colour channels are fractions, so they are scaled to 255 and rounded before being matched
      // against whole values. Red and green are enough to tell tongues from sparks; alpha is left
      // out because it varies with the fade.
      if (d.op == RecordingCanvas::Op::drawLine && std::lround(d.paint.color.r * 255) == red &&
          std::lround(d.paint.color.g * 255) == green) {
        ++n;
      }
    }
    return n;
  };
  EXPECT_EQ(strokesIn(full, 225, 58), 5 * 8);
  EXPECT_GE(strokesIn(full, 235, 76), 5);
  EXPECT_LE(strokesIn(full, 235, 76), 7);
  RecordingCanvas half;
  RageAuraEffect::paint(half, 16, 32, 100, 2.0, 50);
  // At half rage there are four tongues, so 32 strokes in place of 40.
  EXPECT_EQ(strokesIn(half, 225, 58), 4 * 8);
}

TEST(UniqueAuras, TheWeaponCracklesAtEveryThirdSecondAndFadesOutBy0_82) {
  EXPECT_EQ(UniqueWeaponCracklingEffect::alphaAt(0), 125);
  EXPECT_EQ(UniqueWeaponCracklingEffect::alphaAt(3), 125);
  EXPECT_EQ(UniqueWeaponCracklingEffect::alphaAt(6), 125);
  EXPECT_LT(UniqueWeaponCracklingEffect::alphaAt(3.4), 125);
  EXPECT_GT(UniqueWeaponCracklingEffect::alphaAt(3.4), 0);
  // 3.82 is 0.82 s into the second crackle; from there until 6 nothing shows.
  EXPECT_EQ(UniqueWeaponCracklingEffect::alphaAt(3.82), 0);
  EXPECT_EQ(UniqueWeaponCracklingEffect::alphaAt(4.5), 0);
  EXPECT_EQ(UniqueWeaponCracklingEffect::alphaAt(std::nan("")), 125) << "a clock that is no number is its start";

  const engine::Rect cell = engine::Rect::fromLTWH(0, 0, 16, 16);
  RecordingCanvas quiet;
  UniqueWeaponCracklingEffect::paintInCell(quiet, cell, 4.5);
  EXPECT_TRUE(quiet.draws().empty());
  RecordingCanvas lit;
  UniqueWeaponCracklingEffect::paintInCell(lit, cell, 3.1);
  ASSERT_FALSE(lit.draws().empty());
  // The glow is centred on the cell; the three bolts reach 7.5 px out.
  EXPECT_EQ(lit.draws().front().op, RecordingCanvas::Op::drawCircle);
  EXPECT_EQ(lit.draws().front().points[0], engine::Vector2(8, 8));
  double reach = 0;
  for (const auto& d : lit.draws()) {
    for (const auto& p : d.points) {
      // Circles are left out because their recorded point is a centre and says nothing about how
      // far they reach. What remains measures the bolts from the cell's middle at (8, 8).
      if (d.op != RecordingCanvas::Op::drawCircle) reach = std::max(reach, static_cast<double>(std::hypot(p.x - 8, p.y - 8)));
    }
  }
  EXPECT_NEAR(reach, 7.5, 1e-3);
}

// Another player's unique armour and rage come with its pose, as the world
// stamped them: bounded on reading, carried to its figure and drawn under it.
TEST(UniqueAuras, AnotherPlayersAurasAreReadFromItsPoseBoundedAndPublishedWhenTheyChange) {
  struct Case {
    Json auras;
    sim::GearAuras want;
  };
  const double most = sim::GearAuras::kMaxRagePercent;
  // Each field is judged by itself and falls back to its default when it is unusable: a negative
  // or non-number maximum and a text rage become 0, and a 1 is not taken for true. Numbers that
  // are too large are cut to the most allowed. Auras that are not an object at all count as none.
  const std::vector<Case> cases = {
      {Json{{"uniqueArmor", true}, {"rageMax", 40}, {"rage", 12.5}}, {true, 40, 12.5}},
      {Json{{"rageMax", 1e12}, {"rage", 1e12}}, {false, most, most}},
      {Json{{"rageMax", -5}, {"rage", "lots"}, {"uniqueArmor", 1}}, {}},
      {Json{{"rageMax", std::numeric_limits<double>::quiet_NaN()}}, {}},
      {Json("ring"), {}},
      {Json::array({true, 40}), {}},
  };
  for (const Case& c : cases) {
    const auto pose = readPeerPose(Json{{"peerId", "chr-bram"}, {"auras", c.auras}});
    // Bad auras must not cost the player its pose, so the pose has to be there in every case.
    ASSERT_TRUE(pose) << c.auras.dump();
    EXPECT_EQ(pose->auras, c.want) << c.auras.dump();
  }
  EXPECT_EQ(readPeerPose(Json::object())->auras, sim::GearAuras{});
  const PeerPose worn{.floorId = 1, .auras = {.uniqueArmor = true, .rageMaximum = 40, .rage = 20}};
  // Writing and reading back must agree on the field names, or auras would be lost between players
  // without an error.
  EXPECT_EQ(readPeerPose(peerPoseJson(worn))->auras, worn.auras);
  EXPECT_FALSE(peerPoseJson(PeerPose{}).contains("auras")) << "nothing worn, nothing sent";

  // A change of gear or rage is news to the others even standing still.
  PosePublisher publisher;
  PeerPose pose{.floorId = 1, .x = 16, .y = 16};
  EXPECT_TRUE(publisher.offer(pose, 1.0 / 60));
  // A whole second has passed, yet the pose is refused because nothing in it changed. The offers
  // below pass just as much time, so what gets them through is the changed aura.
  EXPECT_FALSE(publisher.offer(pose, 1.0));
  pose.auras.uniqueArmor = true;
  EXPECT_TRUE(publisher.offer(pose, 1.0));
  pose.auras.rage = 5;
  EXPECT_TRUE(publisher.offer(pose, 1.0));
  // The rage of 5 was taken as the last published state, so offering it again is no news.
  EXPECT_FALSE(publisher.offer(pose, 1.0));
}

}  // namespace
}  // namespace quill::client
