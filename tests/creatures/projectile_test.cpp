#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/spell_effects.h"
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
  // Begun within its arrival distance of its mark, it lands in its first frame.
  layer.launch(ProjectileKind::magicMissile, engine::Vector2(0, 0), engine::Vector2(6, 0), 0xFFFF6A20);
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

// Where and when a spell's flights landed.
struct Landings {
  struct Landing {
    engine::Vector2 at;
    double flew = 0;
  };
  std::vector<Landing> seen;
  ProjectileLayer::Landed record() {
    return [this](engine::Vector2 at, double flew) { seen.push_back({at, flew}); };
  }
};

TEST(ProjectileLayer, ASpellsFlightIsCarriedByItsProjectileAndLandsOnceWhereItArrives) {
  struct Case {
    const char* what;
    ProjectileKind kind;
    double asked;  // the pace the caster asks for
    double speed;  // the pace it flies at
    double arrival;
  };
  const Case cases[] = {
      {"a magic missile", ProjectileKind::magicMissile, 340, 340, MagicMissileProjectile::kArrival},
      {"a heavy missile", ProjectileKind::spellOrb, 260, 260, HeavyMissileProjectile::kArrival},
      {"a rock, at its own pace", ProjectileKind::rock, 220, RockProjectile::kSpeed, RockProjectile::kArrival},
  };
  for (const Case& c : cases) {
    ProjectileLayer layer;
    Landings landings;
    layer.fly(c.kind, engine::Vector2(0, 40), engine::Vector2(200, 40),
              FlightStyle{.coreArgb = 0xFFFF6020, .speed = c.asked}, landings.record());
    ASSERT_EQ(layer.flights().size(), 1u) << c.what;
    ASSERT_NE(layer.flights().front().body, nullptr) << c.what;
    EXPECT_DOUBLE_EQ(layer.flights().front().speed, c.speed) << c.what;
    // Half way it is where its projectile is, drawn by it, and nothing has landed.
    const double half = 100 / c.speed;
    layer.advance(half);
    ASSERT_EQ(layer.flights().size(), 1u) << c.what;
    EXPECT_NEAR(layer.flights().front().position.x, 100, 1e-6) << c.what;
    EXPECT_TRUE(landings.seen.empty()) << c.what;
    engine::RecordingCanvas canvas;
    layer.render(canvas);
    EXPECT_FALSE(canvas.commands().empty()) << c.what;
    double t = half;
    for (int i = 0; i < 400 && !layer.flights().empty(); ++i) {
      layer.advance(1.0 / 120);
      t += 1.0 / 120;
    }
    EXPECT_TRUE(layer.flights().empty()) << c.what;
    ASSERT_EQ(landings.seen.size(), 1u) << c.what << ": it lands once";
    EXPECT_EQ(landings.seen.front().at, engine::Vector2(200, 40)) << c.what << ": on its mark";
    EXPECT_NEAR(landings.seen.front().flew, t, 1e-9) << c.what;
    EXPECT_NEAR(t, (200 - c.arrival) / c.speed, 2.0 / 120) << c.what << ": when it got there";
    for (int i = 0; i < 10; ++i) layer.advance(0.1);
    EXPECT_EQ(landings.seen.size(), 1u) << c.what;
  }
}

TEST(ProjectileLayer, AFlightDroppedOnTheWayLandsNothingAndOneAtItsBoundLandsOnItsMark) {
  CreatureManager manager;
  manager.upsert(bat(1, 320));
  Landings landings;
  ProjectileLayer layer;
  // A floor change drops what is in the air.
  layer.fly(ProjectileKind::spellOrb, engine::Vector2(0, 8), engine::Vector2(200, 8), FlightStyle{},
            landings.record());
  layer.advance(0.1);
  layer.clear();
  layer.advance(0.1);
  EXPECT_TRUE(landings.seen.empty());
  // A missile aimed at a creature that leaves has nowhere to land.
  layer.fly(ProjectileKind::magicMissile, engine::Vector2(0, 8), engine::Vector2(328, 8), FlightStyle{},
            landings.record(), manager.handle(1));
  layer.advance(0.1);
  manager.remove(1);
  layer.advance(0.1);
  EXPECT_TRUE(layer.flights().empty());
  EXPECT_TRUE(landings.seen.empty());
  // A crawl that would outlast the bound lands on its mark when the bound comes.
  layer.fly(ProjectileKind::magicMissile, engine::Vector2(0, 8), engine::Vector2(900, 8), FlightStyle{.speed = 10},
            landings.record());
  for (int i = 0; i < 30; ++i) layer.advance(0.1);
  EXPECT_TRUE(layer.flights().empty());
  ASSERT_EQ(landings.seen.size(), 1u);
  EXPECT_EQ(landings.seen.front().at, engine::Vector2(900, 8));
  EXPECT_NEAR(landings.seen.front().flew, ProjectileLayer::kMaxFlightSeconds, 0.1 + 1e-9);
  // Nonsense flies nowhere and lands nothing; an arrow lands on its mark.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  layer.fly(ProjectileKind::spellOrb, engine::Vector2(nan, 8), engine::Vector2(10, 8), FlightStyle{},
            landings.record());
  EXPECT_TRUE(layer.flights().empty());
  EXPECT_EQ(landings.seen.size(), 1u);
  layer.fly(ProjectileKind::arrow, engine::Vector2(0, 8), engine::Vector2(40, 8), FlightStyle{}, landings.record());
  for (int i = 0; i < 10; ++i) layer.advance(0.1);
  ASSERT_EQ(landings.seen.size(), 2u);
  EXPECT_EQ(landings.seen.back().at, engine::Vector2(40, 8));
  EXPECT_NEAR(landings.seen.back().flew, 0.3, 1e-9) << "two frames to its mark at 240 a second, and the third lands";
}

// Every flight moves and draws as a projectile of its own: an arrow, a
// magic or heavy missile, a rock, a breath's cone.
TEST(ProjectileLayer, EveryFlightIsCarriedByAProjectileOfItsOwn) {
  ProjectileLayer layer;
  layer.launch(ProjectileKind::arrow, engine::Vector2(0, 0), engine::Vector2(0, 160), 0xFFD8D8D0);
  layer.launch(ProjectileKind::magicMissile, engine::Vector2(0, 0), engine::Vector2(160, 0), 0xFFFF6A20);
  layer.launch(ProjectileKind::spellOrb, engine::Vector2(0, 0), engine::Vector2(160, 0), 0xFFFF6A20);
  layer.launch(ProjectileKind::rock, engine::Vector2(0, 0), engine::Vector2(160, 0), 0xFF6E5A48);
  layer.launchBreath(engine::Vector2(0, 0), engine::Vector2(0, -3), 4, 0.5, 0xFFFF6A20);
  ASSERT_EQ(layer.flights().size(), 5u);
  const auto& f = layer.flights();
  const auto* arrow = dynamic_cast<const ArrowProjectile*>(f[0].body.get());
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(dynamic_cast<const MagicMissileProjectile*>(f[1].body.get()), nullptr);
  EXPECT_NE(dynamic_cast<const HeavyMissileProjectile*>(f[2].body.get()), nullptr);
  EXPECT_NE(dynamic_cast<const RockProjectile*>(f[3].body.get()), nullptr);
  const auto* breath = dynamic_cast<const DragonBreathConeEffect*>(f[4].body.get());
  ASSERT_NE(breath, nullptr);
  EXPECT_EQ(f[4].direction, engine::Vector2(0, -1));
  EXPECT_DOUBLE_EQ(f[4].reach, 64);
  // An arrow flies at its own pace, turned down its flight.
  EXPECT_DOUBLE_EQ(f[0].speed, ArrowProjectile::kSpeed);
  layer.advance(0.25);
  EXPECT_NEAR(layer.flights().front().position.y, 60, 1e-6);
  EXPECT_NEAR(arrow->angle(), std::numbers::pi / 2, 1e-6);
  engine::RecordingCanvas canvas;
  layer.render(canvas);
  EXPECT_FALSE(canvas.commands().empty());
  // The breath is gone after its time; the arrow has flown on.
  layer.advance(DragonBreathConeEffect::kSeconds);
  for (const Projectile& p : layer.flights()) EXPECT_NE(p.kind, ProjectileKind::breath);
  EXPECT_TRUE(breath->ended());
}

// A hit the world struck already lands with its shot, wherever the shot
// ends: on its mark, or short of it when the mark left the world.
TEST(ProjectileLayer, AHitsFlightLandsWhereItArrivesOrWhereItEnds) {
  CreatureManager manager;
  manager.upsert(bat(1, 160));
  manager.upsert(bat(2, 160));
  for (const ProjectileKind kind : {ProjectileKind::magicMissile, ProjectileKind::arrow}) {
    ProjectileLayer layer;
    Landings arrived;
    layer.flyHit(kind, engine::Vector2(8, 8), engine::Vector2(168, 8), 0xFFFF6A20, arrived.record(),
                 manager.handle(1));
    layer.advance(0.2);
    EXPECT_TRUE(arrived.seen.empty());
    for (int i = 0; i < 120 && !layer.flights().empty(); ++i) layer.advance(1.0 / 60);
    ASSERT_EQ(arrived.seen.size(), 1u);
    EXPECT_EQ(arrived.seen.front().at, engine::Vector2(168, 8));
  }
  // A missile after a creature that leaves ends there, and its hit shows there.
  ProjectileLayer layer;
  Landings cut;
  layer.flyHit(ProjectileKind::magicMissile, engine::Vector2(8, 8), engine::Vector2(168, 8), 0xFFFF6A20, cut.record(),
               manager.handle(2));
  layer.advance(0.25);
  manager.remove(2);
  layer.advance(1.0 / 60);
  EXPECT_TRUE(layer.flights().empty());
  ASSERT_EQ(cut.seen.size(), 1u);
  EXPECT_NEAR(cut.seen.front().at.x, 8 + 0.25 * ProjectileLayer::kMissileSpeed, 1e-6);
  // A floor change drops it with what it carried; one that cannot fly shows at once.
  Landings dropped;
  layer.flyHit(ProjectileKind::arrow, engine::Vector2(8, 8), engine::Vector2(168, 8), 0xFFD8D8D0, dropped.record());
  layer.advance(0.1);
  layer.clear();
  layer.advance(0.1);
  EXPECT_TRUE(dropped.seen.empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  layer.flyHit(ProjectileKind::arrow, engine::Vector2(nan, 8), engine::Vector2(168, 8), 0xFFD8D8D0, dropped.record());
  EXPECT_TRUE(layer.flights().empty());
  EXPECT_EQ(dropped.seen.size(), 1u);
}

TEST(ProjectileLayer, WandColoursFollowTheElements) {
  EXPECT_EQ(ProjectileLayer::wandArgb(DamageElement::physical), 0xFFD32F45u);
  EXPECT_EQ(ProjectileLayer::wandArgb(DamageElement::fire), 0xFFFF6A20u);
  EXPECT_EQ(ProjectileLayer::wandArgb(DamageElement::death), 0xFFB0006Au);
}

}  // namespace
}  // namespace quill::client
