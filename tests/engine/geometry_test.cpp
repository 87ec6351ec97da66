#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/line.h"
#include "engine/geometry/shapes.h"

namespace quill::engine {
namespace {

TEST(Rectangle, VerticesStartAtTheOriginCounterClockwiseOnScreen) {
  RectangleComponent r(Anchor::center, {10, 4});
  EXPECT_EQ(r.vertices(), (std::vector<Vector2>{{0, 0}, {0, 4}, {10, 4}, {10, 0}}));
  EXPECT_FALSE(PolygonComponent::isClockwise(r.vertices()));
  EXPECT_EQ(r.transform().offset().value(), Vector2(-5, -2));
  r.setSize({6, 6});
  EXPECT_EQ(r.vertices(), (std::vector<Vector2>{{0, 0}, {0, 6}, {6, 6}, {6, 0}}));
}

TEST(Polygon, AClockwiseOutlineIsStoredReversedAndShifted) {
  PolygonComponent p({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  EXPECT_EQ(p.vertices(), (std::vector<Vector2>{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
  EXPECT_EQ(p.sizeVector().value(), Vector2(10, 10));
  EXPECT_THROW(p.refreshVertices({{0, 0}, {1, 1}, {2, 0}}), std::invalid_argument);
}

TEST(Polygon, ContainsPointsInsideAndOnTheOutlineOnly) {
  RectangleComponent square(Anchor::topLeft, {10, 10});
  struct Case {
    Vector2 p;
    bool inside;
  };
  const Case cases[] = {
      {{5, 5}, true},   {{0, 5}, true},    {{10, 10}, true}, {{0, 0}, true},     {{15, 5}, false},
      {{15, 0}, false}, {{15, 10}, false}, {{-1, 0}, false}, {{5, 10.5}, false}, {{9.99, 0.01}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(square.containsLocalPoint(c.p), c.inside) << toString(c.p);
  RectangleComponent flat(Anchor::topLeft, {0, 10});
  EXPECT_FALSE(flat.containsLocalPoint({0, 5})) << "a shape with no width contains nothing";
}

TEST(Polygon, ContainsPointsOfAConcaveOutline) {
  // An L shape: the notch at the top right is outside.
  PolygonComponent l({{0, 0}, {0, 10}, {10, 10}, {10, 5}, {5, 5}, {5, 0}});
  EXPECT_TRUE(l.containsLocalPoint({2, 2}));
  EXPECT_TRUE(l.containsLocalPoint({8, 8}));
  EXPECT_FALSE(l.containsLocalPoint({8, 2}));
  EXPECT_FALSE(l.containsLocalPoint({8, 0})) << "on the line of an edge, beyond its end";
}

TEST(Polygon, WorldVerticesFollowTheTransformAndAMirrorKeepsTheWinding) {
  auto parent = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(100, 50)});
  auto r = std::make_shared<RectangleComponent>(Anchor::topLeft, Vector2(10, 4));
  parent->add(r);
  EXPECT_EQ(r->globalVertices(), (std::vector<Vector2>{{100, 50}, {100, 54}, {110, 54}, {110, 50}}));
  parent->setScale({-1, 1});
  const auto mirrored = r->globalVertices();
  EXPECT_EQ(mirrored, (std::vector<Vector2>{{90, 50}, {90, 54}, {100, 54}, {100, 50}}));
  EXPECT_FALSE(PolygonComponent::isClockwise(mirrored));
}

TEST(Polygon, AVertexOnTheWorldOriginTurnsWithTheRest) {
  auto r = std::make_shared<RectangleComponent>(Anchor::topLeft, Vector2(10, 10));
  r->setPosition({-5, 0});
  r->setAngle(kPi / 2);
  const auto& world = r->globalVertices();
  // The top-left corner stays at (−5, 0); the vertex (5, 0) turns to (−5, 10),
  // also though it lay on the world origin before the turn.
  EXPECT_NEAR(world[3].x, -5, 1e-4);
  EXPECT_NEAR(world[3].y, 10, 1e-4);
}

TEST(Line, FromPointsAndCrossing) {
  const Line l = Line::fromPoints({0, 0}, {1, 1});
  EXPECT_EQ(l.a, 1);
  EXPECT_EQ(l.b, -1);
  EXPECT_EQ(l.c, 0);
  EXPECT_EQ(l.toString(), "1x-1y=0");
  EXPECT_TRUE(l.intersections(Line::fromPoints({0, 1}, {1, 2})).empty());
  const auto p = l.intersections(Line::fromPoints({0, 2}, {2, 0}));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], Vector2(1, 1));
}

TEST(LineSegment, CrossingAndCollinearOverlap) {
  const LineSegment h{{0, 0}, {10, 0}};
  EXPECT_EQ(h.intersections({{5, -5}, {5, 5}}), (std::vector<Vector2>{{5, 0}}));
  EXPECT_EQ(h.intersections({{5, 0}, {15, 0}}), (std::vector<Vector2>{{7.5, 0}}));
  EXPECT_TRUE(h.intersections({{11, -5}, {11, 5}}).empty());
  EXPECT_TRUE(h.intersections({{0, 1}, {10, 1}}).empty());
  EXPECT_EQ(h.toString(), "[[0,0], [10,0]]");
}

TEST(LineSegment, TheToleranceAppliesToTheCrossProduct) {
  EXPECT_TRUE((LineSegment{{0, 0}, {1, 0}}).containsPoint({0.5, 0.001}));
  EXPECT_FALSE((LineSegment{{0, 0}, {100, 0}}).containsPoint({50, 0.001}));
  EXPECT_FALSE((LineSegment{{0, 0}, {10, 0}}).containsPoint({-1, 0}));
  EXPECT_FALSE((LineSegment{{0, 0}, {10, 0}}).containsPoint({11, 0}));
}

TEST(Intersections, TouchingRectanglesMeetAndANestedOneDoesNot) {
  auto a = std::make_shared<RectangleComponent>(Anchor::topLeft, Vector2(10, 10));
  auto b = std::make_shared<RectangleComponent>(Anchor::topLeft, Vector2(10, 10));
  b->setPosition({10, 0});
  EXPECT_FALSE(intersections(*a, *b).empty());
  auto big = std::make_shared<RectangleComponent>(Anchor::topLeft, Vector2(100, 100));
  auto small = std::make_shared<RectangleComponent>(Anchor::topLeft, Vector2(10, 10));
  small->setPosition({40, 40});
  EXPECT_TRUE(intersections(*big, *small).empty());
}

}  // namespace
}  // namespace quill::engine
