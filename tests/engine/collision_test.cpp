#include <gtest/gtest.h>

#include "engine/collisions/collision_detection.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

using CollidingWorld = HasCollisionDetection<World>;

class Collisions : public ::testing::Test {
 protected:
  std::shared_ptr<CollidingWorld> world = std::make_shared<CollidingWorld>();
  std::shared_ptr<QuarryGame> game = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), world);

  void SetUp() override {
    game->onGameResize({800, 600});
    (void)game->load();
    game->mount();
    game->update(0);
  }

  struct Body {
    std::shared_ptr<PositionComponent> owner;
    std::shared_ptr<RectangleHitbox> hitbox;
  };
  Body body(Vector2 position, Vector2 size = {10, 10}, CollisionType type = CollisionType::active) {
    Body b{std::make_shared<PositionComponent>(PositionArgs{.position = position, .size = size}),
           std::make_shared<RectangleHitbox>(Anchor::topLeft, size)};
    b.hitbox->setCollisionType(type);
    b.owner->add(b.hitbox);
    world->add(b.owner);
    return b;
  }
  // Mounts what was added, then runs detection once more.
  void run() { game->update(0); }
  static bool colliding(const Body& a, const Body& b) {
    return a.hitbox->isCollidingWith(*b.hitbox) && b.hitbox->isCollidingWith(*a.hitbox);
  }
};

TEST_F(Collisions, CrossingOutlinesStartOnceAndEndWhenTheyPartInYOnly) {
  auto a = body({0, 0});
  auto b = body({5, 5});
  run();
  run();
  EXPECT_TRUE(colliding(a, b));
  EXPECT_EQ(a.hitbox->activeCollisions().size(), 1u);
  run();
  EXPECT_EQ(a.hitbox->activeCollisions().size(), 1u) << "a collision that goes on is not started again";
  b.owner->setPosition({5, 50});
  run();
  EXPECT_FALSE(a.hitbox->isCollidingWith(*b.hitbox));
  EXPECT_FALSE(b.hitbox->isCollidingWith(*a.hitbox));
}

TEST_F(Collisions, TwoPassiveHitboxesNeverCollideButPassiveAndActiveDo) {
  auto p1 = body({0, 0}, {10, 10}, CollisionType::passive);
  auto p2 = body({5, 5}, {10, 10}, CollisionType::passive);
  auto act = body({200, 0});
  auto p3 = body({205, 5}, {10, 10}, CollisionType::passive);
  run();
  run();
  EXPECT_FALSE(colliding(p1, p2));
  EXPECT_TRUE(colliding(act, p3));
}

TEST_F(Collisions, BecomingInactiveEndsTheCollisionAtTheNextRun) {
  auto a = body({0, 0});
  auto b = body({5, 5});
  run();
  run();
  ASSERT_TRUE(colliding(a, b));
  b.hitbox->setCollisionType(CollisionType::inactive);
  run();
  EXPECT_FALSE(a.hitbox->isCollidingWith(*b.hitbox));
  EXPECT_TRUE(b.hitbox->activeCollisions().empty());
}

TEST_F(Collisions, HitboxesOfOneParentNeverCollide) {
  auto owner = std::make_shared<PositionComponent>(PositionArgs{.size = Vector2(20, 20)});
  auto h1 = std::make_shared<RectangleHitbox>(Anchor::topLeft, Vector2(10, 10));
  auto h2 = std::make_shared<RectangleHitbox>(Anchor::topLeft, Vector2(10, 10));
  h2->setPosition({5, 5});
  owner->addAll({h1, h2});
  world->add(owner);
  run();
  run();
  EXPECT_TRUE(h1->activeCollisions().empty());
}

TEST_F(Collisions, BoxesTouchingAtAnEdgeArePairedAndCollideWhenTheOutlinesTouch) {
  auto a = body({0, 0});
  auto b = body({10, 0});
  run();
  run();
  EXPECT_TRUE(colliding(a, b));
}

TEST_F(Collisions, AHitboxWhollyInsideAnotherDoesNotCollideWithIt) {
  auto big = body({0, 0}, {100, 100});
  auto small = body({40, 40}, {10, 10});
  run();
  run();
  EXPECT_FALSE(colliding(big, small));
}

TEST_F(Collisions, ARemovedHitboxStaysInItsPartnersListUntilTheNextRunEndsIt) {
  auto a = body({0, 0});
  auto b = body({5, 5});
  run();
  run();
  ASSERT_TRUE(colliding(a, b));
  b.owner->removeFromParent();
  game->processLifecycleEvents();
  EXPECT_EQ(world->collisionDetection().itemCount(), 1u);
  EXPECT_TRUE(a.hitbox->isCollidingWith(*b.hitbox));
  run();
  EXPECT_FALSE(a.hitbox->isCollidingWith(*b.hitbox));
  EXPECT_TRUE(b.hitbox->activeCollisions().empty());
}

TEST_F(Collisions, AHitboxFreedWhileCollidingIsNeverTouchedAgain) {
  auto a = body({0, 0});
  auto b = body({5, 5});
  run();
  run();
  ASSERT_TRUE(colliding(a, b));
  b.owner->removeFromParent();
  game->processLifecycleEvents();
  b = {};  // the last references go: the hitbox is freed
  EXPECT_TRUE(a.hitbox->activeCollisions().empty()) << "a freed hitbox takes itself out of its partners' lists";
  run();
  run();
  EXPECT_TRUE(a.hitbox->activeCollisions().empty());
}

TEST_F(Collisions, AZeroSizeHitboxGetsATinyBoxAndIsStillSwept) {
  auto dot = body({0, 0}, {0, 0});
  run();
  const Aabb2& box = dot.hitbox->aabb();
  EXPECT_DOUBLE_EQ(box.minX, -1e-15);
  EXPECT_DOUBLE_EQ(box.maxY, 1e-15);
  EXPECT_EQ(world->collisionDetection().itemCount(), 1u);
}

TEST_F(Collisions, TheBoxFollowsTheTransformsOfThePositionedAncestors) {
  auto a = body({0, 0}, {10, 20});
  run();
  EXPECT_NEAR(a.hitbox->aabb().minX, 0, 1e-9);
  a.owner->setPosition({30, 0});
  EXPECT_FALSE(a.hitbox->isAabbValid());
  EXPECT_NEAR(a.hitbox->aabb().minX, 30, 1e-9);
  a.owner->setAngle(kPi / 2);
  const Aabb2& turned = a.hitbox->aabb();
  EXPECT_NEAR(turned.maxX - turned.minX, 20, 1e-6);
  EXPECT_NEAR(turned.maxY - turned.minY, 10, 1e-6);
}

TEST_F(Collisions, EveryPairOfManyOverlappingHitboxesCollides) {
  // 64 equal squares, each shifted a little from the last: every pair's
  // outlines cross. No two pairs may share a key.
  std::vector<Body> bodies;
  for (int i = 0; i < 64; ++i) bodies.push_back(body({i * 0.1, i * 0.1}));
  run();
  run();
  for (const auto& b : bodies) EXPECT_EQ(b.hitbox->activeCollisions().size(), 63u);
  const auto& pool = world->standardCollisionDetection().broadphase().prospectPool();
  EXPECT_EQ(pool.length(), 3000u) << "2016 pairs: the pool grew by 1000 three times";
  // Apart in x now: every collision ends through the previous-run check.
  for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i].owner->setPosition({i * 100.0, 0});
  run();
  for (const auto& b : bodies) EXPECT_TRUE(b.hitbox->activeCollisions().empty());
  EXPECT_EQ(pool.length(), 3000u) << "the pool keeps its prospects";
}

TEST(Hitbox, MountingWithoutAPositionedAncestorFails) {
  auto game = testing::makeMountedGame();
  game->world().add(std::make_shared<RectangleHitbox>(Anchor::topLeft, Vector2(1, 1)));
  EXPECT_THROW(game->update(0), std::logic_error);
}

TEST(Hitbox, CollisionHooksOfAHitboxThatNeverMountedFail) {
  RectangleHitbox a(Anchor::topLeft, {1, 1});
  RectangleHitbox b(Anchor::topLeft, {1, 1});
  EXPECT_THROW(a.onCollisionStart(b), std::logic_error);
  EXPECT_THROW(a.onCollisionEnd(b), std::logic_error);
}

}  // namespace
}  // namespace quill::engine
