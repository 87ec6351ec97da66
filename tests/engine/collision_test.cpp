/*
 * Runs the world's collision detection through real frames and checks which hitboxes it holds to
 * be colliding. The fixture puts bodies, each an owner with one hitbox, into a mounted game; one
 * frame mounts them, and the tests run another before they look at the result. Collisions are
 * state kept between runs, so moving, disabling or removing a body shows only after the next
 * frame. A collision means that two outlines meet, not that two areas overlap.
 */
#include <gtest/gtest.h>

#include "engine/collisions/collision_detection.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

// A world object carrying one hitbox of its own size.
struct Body {
  std::shared_ptr<PositionComponent> owner;
  std::shared_ptr<RectangleHitbox> hitbox;
};

class Collisions : public ::testing::Test {
 protected:
  // Only queues the body: it is mounted by the next frame(), and until then there is nothing to
  // detect.
  Body body(Vector2 position, Vector2 size, CollisionType type = CollisionType::active) {
    Body b{std::make_shared<PositionComponent>(PositionArgs{.position = position, .size = size}),
           std::make_shared<RectangleHitbox>(size)};
    b.hitbox->setCollisionType(type);
    b.owner->add(b.hitbox);
    game->world().add(b.owner);
    return b;
  }
  void frame() { game->update(1.0 / 60); }
  // Asks both hitboxes and reports a failure if they disagree, so each use also checks that a
  // collision was started or ended on both sides.
  static bool colliding(const Body& a, const Body& b) {
    const bool ab = a.hitbox->isCollidingWith(*b.hitbox);
    EXPECT_EQ(ab, b.hitbox->isCollidingWith(*a.hitbox)) << "collisions are kept on both sides";
    return ab;
  }

  std::shared_ptr<QuarryGame> game = testing::makeMountedGame();
};

TEST_F(Collisions, CrossingOutlinesStartACollisionThatEndsWhenTheyMoveApart) {
  const Body a = body({0, 0}, {10, 10});
  const Body b = body({5, 5}, {10, 10});
  frame();  // mounts them
  frame();
  EXPECT_TRUE(colliding(a, b));
  EXPECT_EQ(a.hitbox->collisionDetection(), &game->world().collisionDetection());
  frame();
  EXPECT_TRUE(colliding(a, b)) << "a collision that goes on stays";
  EXPECT_EQ(a.hitbox->activeCollisions().size(), 1u);
  // The pair still shares the range 5 to 10 in x, so only the distance in y can end the collision.
  b.owner->setY(50);  // still overlapping in x
  frame();
  EXPECT_FALSE(colliding(a, b));
}

TEST_F(Collisions, OnlyPairsWithAnActiveHitboxCollide) {
  struct Case {
    CollisionType first;
    CollisionType second;
    bool collide;
  };
  for (const Case& c : {Case{CollisionType::passive, CollisionType::passive, false},
                        Case{CollisionType::passive, CollisionType::active, true},
                        Case{CollisionType::active, CollisionType::inactive, false}}) {
    const Body a = body({0, 0}, {10, 10}, c.first);
    const Body b = body({5, 5}, {10, 10}, c.second);
    frame();
    frame();
    EXPECT_EQ(colliding(a, b), c.collide);
    // All cases use the same place, so the bodies must be gone before the next one; the frame
    // below carries out the removal.
    a.owner->removeFromParent();
    b.owner->removeFromParent();
    frame();
  }
}

TEST_F(Collisions, BecomingInactiveOrLeavingTheTreeEndsCollisionsAtTheNextRun) {
  const Body a = body({0, 0}, {10, 10});
  const Body b = body({5, 5}, {10, 10});
  const Body c = body({8, 0}, {10, 10});
  frame();
  frame();
  ASSERT_TRUE(colliding(a, b));
  ASSERT_TRUE(colliding(a, c));
  b.hitbox->setCollisionType(CollisionType::inactive);
  frame();
  EXPECT_FALSE(colliding(a, b));
  c.owner->removeFromParent();
  EXPECT_TRUE(colliding(a, c)) << "until the next run";
  frame();
  EXPECT_FALSE(colliding(a, c));
  EXPECT_EQ(c.hitbox->collisionDetection(), nullptr);
}

TEST_F(Collisions, SameParentNestedAndTouchingHitboxes) {
  const Body a = body({0, 0}, {10, 10});
  auto second = std::make_shared<RectangleHitbox>(Vector2{10, 10});
  // At (5, 5) the outlines cross just as in the first test, so the shared parent is the only thing
  // that keeps them apart.
  second->setPosition({5, 5});
  a.owner->add(second);
  const Body inner = body({2, 2}, {2, 2});
  // Its left edge lies on a's right edge at x = 10, but it starts at y = 20, well below a's end at
  // 10.
  const Body touching = body({10, 20}, {5, 5});
  const Body edge = body({-5, 0}, {5, 5});  // right edge on a's left edge
  frame();
  frame();
  EXPECT_FALSE(a.hitbox->isCollidingWith(*second)) << "hitboxes of one parent never collide";
  EXPECT_FALSE(colliding(a, inner)) << "wholly inside, no crossing edge";
  EXPECT_FALSE(colliding(a, touching)) << "apart in y";
  EXPECT_TRUE(colliding(a, edge)) << "boxes that touch at x are paired and their outlines touch";
}

TEST_F(Collisions, ABoxFollowsAncestorsAndAZeroSizeHitboxStillHasOne) {
  const Body a = body({0, 0}, {0, 0});
  frame();
  const Aabb2 box = a.hitbox->aabb();
  // The box is given a little extent even for a size of zero, so that its minimum stays below its
  // maximum.
  EXPECT_LT(box.min.x, box.max.x);
  EXPECT_LT(box.min.y, box.max.y);
  EXPECT_NEAR(box.min.x, 0, 1e-9);
  a.owner->setPosition({40, 30});
  EXPECT_EQ(a.hitbox->aabb().min, Vector2(40, 30)) << "a moved ancestor invalidates the box";
  a.hitbox->setSize({4, 2});
  // The far corner is the owner's position plus the new size, 40 + 4 and 30 + 2, so a resize
  // refreshes the box as well.
  EXPECT_EQ(a.hitbox->aabb().max, Vector2(44, 32));
}

TEST_F(Collisions, PairsOfManyHitboxesAreKeptApartByTheirIdentity) {
  // Far more pairs than one batch of prospects; each one is told apart from
  // every other, so none is lost or ended for another.
  std::vector<Body> bodies;
  // Offsets run from 0 to 5.9 against a width of 10, so every box overlaps every other: 60 * 59 /
  // 2 = 1770 pairs, and 59 collisions for each hitbox.
  for (int i = 0; i < 60; ++i) bodies.push_back(body({static_cast<double>(i) * 0.1, 0}, {10, 10 + i * 0.01}));
  frame();
  frame();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(bodies[i].hitbox->activeCollisions().size(), bodies.size() - 1) << i;
  }
}

TEST_F(Collisions, AHitboxNeedsAPositionedAncestor) {
  auto loose = std::make_shared<RectangleHitbox>(Vector2{4, 4});
  game->world().add(loose);
  // Adding the hitbox is accepted; the error comes from the frame that mounts it, since the world
  // itself is no positioned ancestor.
  EXPECT_THROW(frame(), std::logic_error);
}

}  // namespace
}  // namespace quill::engine
