#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/projectile_layer.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

CreatureSnapshot bat(std::int64_t id, double x) {
  return CreatureSnapshot{
      .netId = id, .kind = CreatureKind::monster, .name = "Bat", .x = x, .y = 0, .hp = 5, .maxHp = 5};
}

TEST(ProjectileLayer, AHomingShotFollowsItsTargetAndEndsThere) {
  CreatureManager manager;
  manager.upsert(bat(1, 160));
  ProjectileLayer layer;
  layer.launch(ProjectileKind::magicMissile, engine::Vector2(8, 8), engine::Vector2(168, 8), 0xFFFF6A20,
               manager.handle(1));
  // The bat is blown away: the missile turns after it.
  manager.upsert(bat(1, 160 + 64));
  layer.advance(0.1);
  ASSERT_EQ(layer.flights().size(), 1u);
  EXPECT_DOUBLE_EQ(layer.flights().front().to.x, 232);
  for (int i = 0; i < 20; ++i) layer.advance(0.05);
  EXPECT_TRUE(layer.flights().empty());
}

TEST(ProjectileLayer, ATargetThatLeavesMidFlightIsNeverReachedAndTheShotFliesOnToWhereItStood) {
  CreatureManager manager;
  manager.upsert(bat(1, 320));
  ProjectileLayer layer;
  layer.launch(ProjectileKind::arrow, engine::Vector2(8, 8), engine::Vector2(328, 8), 0xFFD8D8D0, manager.handle(1));
  layer.advance(0.1);
  manager.remove(1);
  layer.advance(0.1);
  ASSERT_EQ(layer.flights().size(), 1u);
  EXPECT_TRUE(layer.flights().front().target.expired());
  EXPECT_DOUBLE_EQ(layer.flights().front().to.x, 328);
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  EXPECT_FALSE(canvas.commands().empty());
  for (int i = 0; i < 40; ++i) layer.advance(0.05);
  EXPECT_TRUE(layer.flights().empty());
}

TEST(ProjectileLayer, AStreamOfCastsKeepsOnlyTheNewestAndNonsenseIsNotKept) {
  ProjectileLayer layer;
  for (int i = 0; i < 1000; ++i) {
    layer.launch(ProjectileKind::spellOrb, engine::Vector2(0, 0), engine::Vector2(1000, i), 0xFFFFFFFF);
  }
  EXPECT_EQ(layer.flights().size(), ProjectileLayer::kMaxProjectiles);
  EXPECT_DOUBLE_EQ(layer.flights().back().to.y, 999);
  layer.clear();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  layer.launch(ProjectileKind::spellOrb, engine::Vector2(nan, 0), engine::Vector2(1, 1), 0xFFFFFFFF);
  layer.launchCone(engine::Vector2(0, 0), engine::Vector2(0, 0), 64, 0.5, 0xFFFFFFFF);
  EXPECT_TRUE(layer.flights().empty());
  // A flight never outlives its cap, however far it was sent.
  layer.launch(ProjectileKind::spellOrb, engine::Vector2(0, 0), engine::Vector2(1e9, 0), 0xFFFFFFFF);
  for (int i = 0; i < 60; ++i) layer.advance(0.05);
  EXPECT_TRUE(layer.flights().empty());
}

TEST(ProjectileLayer, AConeFlashesAsAWedgeAndFades) {
  ProjectileLayer layer;
  layer.launchCone(engine::Vector2(0, 0), engine::Vector2(2, 0), 48, 0.4, 0xFF7AD8FF);
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  ASSERT_EQ(canvas.commands().size(), 1u);
  EXPECT_EQ(canvas.commands()[0].op, engine::RecordingCanvas::Op::drawPolygon);
  for (const auto& p : canvas.commands()[0].points) EXPECT_LE(std::hypot(p.x, p.y), 48.001);
  layer.advance(ProjectileLayer::kConeSeconds);
  EXPECT_TRUE(layer.flights().empty());
}

TEST(ProjectileLayer, CountsEveryFlightBegunEvenOneThatLandsWithinItsFirstFrame) {
  ProjectileLayer layer;
  layer.launch(ProjectileKind::magicMissile, engine::Vector2(0, 0), engine::Vector2(16, 0), 0xFFFF6A20);
  layer.advance(0.5);
  EXPECT_TRUE(layer.flights().empty());
  EXPECT_EQ(layer.launched(), 1u);
  layer.launchCone(engine::Vector2(0, 0), engine::Vector2(1, 0), 48, 0.4, 0xFF7AD8FF);
  EXPECT_EQ(layer.launched(), 2u);
  // What was never kept was never begun.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  layer.launch(ProjectileKind::arrow, engine::Vector2(nan, 0), engine::Vector2(1, 1), 0xFFFFFFFF);
  layer.launchCone(engine::Vector2(0, 0), engine::Vector2(0, 0), 64, 0.5, 0xFFFFFFFF);
  EXPECT_EQ(layer.launched(), 2u);
}

TEST(ProjectileLayer, WandColoursFollowTheElements) {
  EXPECT_EQ(ProjectileLayer::wandArgb(DamageElement::physical), 0xFFD32F45u);
  EXPECT_EQ(ProjectileLayer::wandArgb(DamageElement::fire), 0xFFFF6A20u);
  EXPECT_EQ(ProjectileLayer::wandArgb(DamageElement::death), 0xFFB0006Au);
}

}  // namespace
}  // namespace quill::client
