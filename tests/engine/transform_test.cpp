/*
 * Checks the geometry that positioned components rest on: anchors, vectors that report their
 * changes, and the transform between local and parent coordinates. An anchor and a size together
 * yield the transform's offset, and the position, scale and offset vectors notify the transform
 * when they are set. The transform passes that on to its own listeners and recomputes its mapping
 * when it is next needed. Rotations are compared with a tolerance, plain sums and copies exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/components/position_component.h"
#include "engine/math/anchor.h"
#include "engine/math/notifying_vector2.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

// The cosine of kPi / 2 isn't exactly 0 in floating point, so rotated points miss their round
// values by a little.
constexpr double kEps = 1e-4;

void expectNear(Vector2 actual, Vector2 expected) {
  EXPECT_NEAR(actual.x, expected.x, kEps) << "x of " << toString(actual);
  EXPECT_NEAR(actual.y, expected.y, kEps) << "y of " << toString(actual);
}

TEST(Anchor, NamedConstantsAndOtherValuesHaveTheirTexts) {
  EXPECT_EQ(Anchor::center.toString(), "center");
  // The name is found by value, not by identity with the constant. Equal anchors must also have
  // equal hashes, or hashed containers would treat them as different keys.
  EXPECT_EQ((Anchor{0.5, 0.5}).toString(), "center");
  EXPECT_EQ(Anchor::bottomCenter.toString(), "bottomCenter");
  EXPECT_EQ((Anchor{0.25, 0.75}).toString(), "Anchor(0.25, 0.75)");
  EXPECT_EQ((Anchor{0.5, 1}), Anchor::bottomCenter);
  EXPECT_EQ((Anchor{0.5, 1}).hash(), Anchor::bottomCenter.hash());
}

TEST(NotifyingVector2, EverySetterNotifiesOnceEvenWithoutAChange) {
  NotifyingVector2 v({1, 2});
  int calls = 0;
  struct Counter {
    int* calls;
    void bump() { ++*calls; }
  } counter{&calls};
  // A listener is the pair of member function and object, and removing it takes the same pair. The
  // seven setters below give seven calls, including the first one, which writes the values already
  // there.
  v.addListener<&Counter::bump>(&counter);
  v.setValues(1, 2);
  v.setX(5);
  v.setY(6);
  v.setFrom({7, 8});
  v.setZero();
  v.splat(3);
  v.rotate(kPi / 2);
  EXPECT_EQ(calls, 7);
  v.removeListener<&Counter::bump>(&counter);
  v.setX(1);
  EXPECT_EQ(calls, 7);
}

TEST(VectorUtilities, RotateTurnsAboutTheCentreAlsoForTheZeroVector) {
  Vector2 origin;
  origin.rotate(kPi / 2);
  EXPECT_EQ(origin, Vector2(0, 0));
  Vector2 p(1, 0);
  p.rotate(kPi / 2);
  expectNear(p, {0, 1});
  // About a centre, the zero vector is an ordinary point and moves.
  Vector2 zero;
  // Relative to the centre the point is (-5, -5). A quarter turn maps (x, y) to (-y, x), which
  // gives (5, -5), and adding the centre back gives (10, 0).
  zero.rotate(kPi / 2, Vector2(5, 5));
  expectNear(zero, {10, 0});
  Vector2 q(3, 4);
  q.rotate(0, Vector2(5, 5));
  EXPECT_EQ(q, Vector2(3, 4));
}

TEST(VectorUtilities, ScaleToAndTextForms) {
  Vector2 v(3, 4);
  // The sign of the length is dropped: (3, 4) has length 5, so -10 doubles it without turning it
  // round. A zero vector has no direction and stays zero.
  v.scaleTo(-10);
  expectNear(v, {6, 8});
  Vector2 z;
  z.scaleTo(5);
  EXPECT_TRUE(z.isZero());
  // Digits past the fourth are cut off, not rounded; rounding would give 1.2346 and -3.
  EXPECT_EQ(Vector2(1.23456, -2.99999).toStringWithMaxPrecision(), "Vector2(1.2345, -2.9999)");
  EXPECT_EQ(toPositionedRect({1, 2}, {3, 4}), Rect::fromLTRB(1, 2, 4, 6));
}

TEST(PositionComponent, AnchorSetsTheOffsetAndFollowsSizeChanges) {
  PositionComponent c({.position = Vector2(100, 100), .size = Vector2(10, 20), .anchor = Anchor::center});
  // The offset is minus the anchor times the size: -0.5 * 10 and -0.5 * 20. A later setSize
  // recomputes it, so the anchored point keeps its place and the box grows away from it.
  EXPECT_EQ(c.transform().offset().value(), Vector2(-5, -10));
  EXPECT_EQ(c.positionOfAnchor(Anchor::topLeft), Vector2(95, 90));
  EXPECT_EQ(c.positionOfAnchor(Anchor::center), Vector2(100, 100));
  EXPECT_EQ(c.positionOfAnchor(Anchor::bottomRight), Vector2(105, 110));

  PositionComponent br({.position = Vector2(50, 50), .size = Vector2(4, 4), .anchor = Anchor::bottomRight});
  br.setSize({10, 6});
  EXPECT_EQ(br.transform().offset().value(), Vector2(-10, -6));
  EXPECT_EQ(br.position().value(), Vector2(50, 50));
}

TEST(PositionComponent, ContainsItsBoxHalfOpen) {
  PositionComponent c({.size = Vector2(10, 5)});
  EXPECT_TRUE(c.containsLocalPoint({0, 0}));
  EXPECT_TRUE(c.containsLocalPoint({9.9, 4.9}));
  // The right and lower edges don't belong to the box, so two boxes side by side never both claim
  // a point on their shared edge. Comparisons with NaN are false, which puts such a point outside.
  EXPECT_FALSE(c.containsLocalPoint({10, 5}));
  EXPECT_FALSE(c.containsLocalPoint({10, 0}));
  EXPECT_FALSE(c.containsLocalPoint({std::nanf(""), 1}));
}

TEST(Transform2D, MapsLocalPointsAndBack) {
  Transform2D t;
  t.setPosition({10, 20});
  t.setAngle(kPi / 2);
  t.scale().setFrom({2, 3});
  t.setOffset({-1, 0});
  // parent = position + R(angle)·diag(scale)·(local + offset)
  const Vector2 p = t.localToGlobal({1, 1});
  expectNear(p, {10 - 3, 20 + 0});
  expectNear(t.globalToLocal(p), {1, 1});
  EXPECT_FALSE(t.needsRecalculation());
  t.position().setX(11);
  EXPECT_TRUE(t.needsRecalculation());
}

TEST(Transform2D, ADegenerateScaleMapsEveryPointToTheOrigin) {
  Transform2D t;
  t.scale().setFrom({0, 1});
  t.setPosition({4, 4});
  // A scale of 0 on one axis can't be inverted, so the origin is returned instead of infinite or
  // NaN coordinates.
  EXPECT_EQ(t.globalToLocal({7, 9}), Vector2(0, 0));
}

TEST(Transform2D, ChangesNotifyTheTransformsListenersAtOnce) {
  Transform2D t;
  int calls = 0;
  struct Counter {
    int* calls;
    void bump() { ++*calls; }
  } counter{&calls};
  t.addListener<&Counter::bump>(&counter);
  // Four changes give four calls, though three of them are made on the vectors and never touch a
  // method of the transform that sets a value.
  t.position().setValues(1, 1);
  t.scale().splat(2);
  t.setAngle(1);
  t.offset().setX(3);
  EXPECT_EQ(calls, 4);
}

TEST(PositionComponent, RenderingDrawsChildrenInsideTheTransform) {
  auto parent = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(10, 20)});
  struct Dot : PositionComponent {
    void render(Canvas& canvas) override { canvas.drawRect(Rect::fromLTWH(0, 0, 1, 1), Paint{}); }
  };
  auto dot = std::make_shared<Dot>();
  // The child's position adds to the parent's: (10 + 1, 20 + 2). The dot has no size of its own,
  // yet its render is still called.
  dot->setPosition({1, 2});
  parent->add(dot);
  RecordingCanvas canvas;
  parent->renderTree(canvas);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].deviceRect(), Rect::fromLTWH(11, 22, 1, 1));
  EXPECT_EQ(canvas.saveDepth(), 0) << "every save is restored";
}

}  // namespace
}  // namespace quill::engine
