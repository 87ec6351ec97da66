/*
 * Checks the shape components and line helpers against worked figures, from vertices in a shape's
 * own box up to points placed in the world. The y axis points down, so counter-clockwise means as
 * seen on screen. Single shapes, lines and segments are tested without a game, while the tests on
 * world positions mount their components first, with an update that lets no time pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/geometry/shapes.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

using Points = std::vector<Vector2>;

TEST(Rectangles, VerticesAreCounterClockwiseFromTheTopLeftCornerOfTheBox) {
  RectangleComponent rect({10, 4}, Anchor::center);
  EXPECT_EQ(rect.vertices(), (Points{{0, 0}, {0, 4}, {10, 4}, {10, 0}}));
  // The vertices stay in the box from (0, 0) to (10, 4); the anchor enters through the transform,
  // as half the size negated.
  EXPECT_EQ(rect.transform().offset().value(), Vector2(-5, -2)) << "centred on its position";
  EXPECT_EQ(RectangleComponent::sizeToVertices({10, 4}, Anchor::center),
            (Points{{-5, -2}, {-5, 2}, {5, 2}, {5, -2}}));
  rect.setSize({6, 6});
  EXPECT_EQ(rect.vertices(), (Points{{0, 0}, {0, 6}, {6, 6}, {6, 0}})) << "a resize rebuilds the vertices at once";
}

TEST(Polygons, AClockwiseOutlineIsReversedAndShiftedToTheOrigin) {
  // Reversed, the points start at (5, 15); taking off the smallest x and y, both 5, makes that (0,
  // 10).
  PolygonComponent p(Points{{5, 5}, {15, 5}, {15, 15}, {5, 15}});
  EXPECT_EQ(p.vertices(), (Points{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
  EXPECT_FALSE(PolygonComponent::isClockwise(p.vertices()));
  EXPECT_EQ(p.sizeVector().value(), Vector2(10, 10));
}

TEST(Polygons, ContainmentCountsCrossingsTowardsSmallerX) {
  RectangleComponent square({10, 10});
  struct Case {
    Vector2 point;
    bool inside;
  };
  // An odd number of edges met on the way towards smaller x means inside. From (5, 5) only the
  // left edge is met, from (15, 5) both upright edges are, and a point on the left edge counts it.
  for (const Case& c : {Case{{5, 5}, true}, Case{{0, 5}, true}, Case{{15, 5}, false}, Case{{-1, 5}, false},
                        Case{{5, 11}, false},
                        // On the extension of a horizontal edge, right of it: the count is odd.
                        Case{{15, 0}, true}, Case{{15, 10}, true}}) {
    EXPECT_EQ(square.containsLocalPoint(c.point), c.inside) << toString(c.point);
  }
  RectangleComponent flat({0, 10});
  EXPECT_FALSE(flat.containsLocalPoint({0, 5})) << "a shape without width contains nothing";
}

TEST(Lines, FromPointsAndCrossings) {
  const Line l = Line::fromPoints({0, 0}, {1, 1});
  // The line is ax + by = c with a = y2 - y1 and b = x1 - x2, not scaled to unit length.
  EXPECT_EQ(l.a, 1);
  EXPECT_EQ(l.b, -1);
  EXPECT_EQ(l.c, 0);
  EXPECT_EQ(l.toString(), "1x-1y=0");
  EXPECT_EQ(Line::fromPoints({0, 0}, {0, 1}).toString(), "1x+0y=0");
  EXPECT_TRUE(l.intersections(Line::fromPoints({0, 1}, {1, 2})).empty()) << "parallel lines";
  EXPECT_EQ(l.intersections(Line::fromPoints({0, 2}, {2, 0})), Points{Vector2(1, 1)});
}

TEST(LineSegments, CrossingTouchingAndCollinearSegments) {
  struct Case {
    LineSegment a;
    LineSegment b;
    Points expected;
  };
  // Collinear segments that touch give one point, the average of the ends lying on the other
  // segment. With a gap of 0.001 and length 1 all four ends count, giving (0.5, 0.0005); at length
  // 100 the same gap gives nothing.
  const Case cases[] = {
      {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}, {{5, 0}}},
      {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, {{7.5, 0}}},  // the average of (10, 0) and (5, 0)
      {{{0, 0}, {10, 0}}, {{11, -5}, {11, 5}}, {}},         // the lines cross beyond the first segment
      {{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, {}},           // parallel and apart
      {{{0, 0}, {1, 0}}, {{0, 0.001}, {1, 0.001}}, {{0.5, 0.0005}}},
      {{{0, 0}, {100, 0}}, {{0, 0.001}, {100, 0.001}}, {}},  // the tolerance grows with the length
  };
  for (const Case& c : cases) {
    const Points got = c.a.intersections(c.b);
    ASSERT_EQ(got.size(), c.expected.size()) << c.a.toString() << " " << c.b.toString();
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-5);
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-5);
    }
  }
  EXPECT_EQ(LineSegment::zero().toString(), "[" + toString(Vector2()) + ", " + toString(Vector2()) + "]");
}

TEST(Polygons, WorldVerticesFollowPositionedAncestorsAndKeepTheirWinding) {
  auto game = testing::makeMountedGame();
  auto holder = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2{100, 50}});
  auto rect = std::make_shared<RectangleComponent>(Vector2{10, 4}, Anchor::center);
  rect->setPosition({5, 5});
  holder->add(rect);
  game->world().add(holder);
  game->update(0);
  // The first vertex adds up holder, own position and anchor shift: 100 + 5 - 5 = 100 and 50 + 5 -
  // 2 = 53.
  EXPECT_EQ(rect->globalVertices(), (Points{{100, 53}, {100, 57}, {110, 57}, {110, 53}}));
  // No update runs before the next read, so globalVertices has to notice the ancestor's change by
  // itself.
  holder->setPosition({0, 0});
  EXPECT_EQ(rect->globalVertices(), (Points{{0, 3}, {0, 7}, {10, 7}, {10, 3}})) << "a moved ancestor moves them";
  const auto& edges = rect->possibleIntersectionVertices();
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[3].from, Vector2(10, 3));
  EXPECT_EQ(edges[3].to, Vector2(0, 3));

  // Mirroring about the centre maps the box onto itself but sends the first vertex to (10, 3),
  // which makes the order clockwise. Reversing the list gives the same four points in the old
  // order.
  rect->scale().setValues(-1, 1);
  const Points mirrored = rect->globalVertices();
  EXPECT_EQ(mirrored, (Points{{0, 3}, {0, 7}, {10, 7}, {10, 3}})) << "reversed, so the winding stays";

  rect->scale().setValues(1, 1);
  // The quarter turn about (5, 5) takes the corner's offset (-5, -2) to (2, -5), hence (7, 0)
  // below.
  rect->transform().setAngle(std::numbers::pi / 2);
  EXPECT_EQ(rect->absoluteAngle(), std::numbers::pi / 2);
  const Points turned = rect->globalVertices();
  EXPECT_NEAR(turned[0].x, 7, 1e-4);
  EXPECT_NEAR(turned[0].y, 0, 1e-4);
}

TEST(Shapes, IntersectionsOfTouchingNestedAndCrossingRectangles) {
  auto game = testing::makeMountedGame();
  auto make = [&](Vector2 pos, Vector2 size) {
    auto r = std::make_shared<RectangleComponent>(size);
    r->setPosition(pos);
    game->world().add(r);
    return r;
  };
  auto big = make({0, 0}, {10, 10});
  auto touching = make({10, 0}, {5, 5});
  // Only outlines are compared: the box from (2, 2) to (4, 4) meets no edge of the big one, so the
  // overlap yields no points.
  auto inner = make({2, 2}, {2, 2});
  auto crossing = make({5, 5}, {10, 10});
  game->update(0);
  EXPECT_FALSE(intersections(*big, *touching).empty()) << "touching along an edge";
  EXPECT_TRUE(intersections(*big, *inner).empty()) << "strictly inside";
  const Points cross = intersections(*big, *crossing);
  EXPECT_EQ(cross.size(), 2u);
  EXPECT_NE(std::find(cross.begin(), cross.end(), Vector2(10, 5)), cross.end());
  EXPECT_NE(std::find(cross.begin(), cross.end(), Vector2(5, 10)), cross.end());
}

TEST(PositionComponents, AbsoluteScaleSizeAndAngle) {
  auto game = testing::makeMountedGame();
  auto parent = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2{10, 10}});
  auto child = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2{1, 2}, .size = Vector2{4, 4}});
  parent->add(child);
  game->world().add(parent);
  game->update(0);
  child->scale().setValues(-2, 1);
  EXPECT_EQ(child->absoluteScaledSize(), Vector2(8, 4));
  parent->scale().setValues(3, 3);
  EXPECT_EQ(child->absoluteScale(), Vector2(-6, 3));
  // The parent's scale applies to the child's position, the child's own does not: 10 + 3 * 1 = 13
  // and 10 + 3 * 2 = 16.
  EXPECT_EQ(child->absolutePositionOf({0, 0}), Vector2(13, 16));
  child->scale().setValues(1, 1);
  parent->transform().setAngle(4);
  // 4 is past pi, so a full turn comes off, leaving about -2.28. Both ends of the range, pi and
  // -pi, stay as they are.
  EXPECT_NEAR(child->absoluteAngle(), 4 - 2 * std::numbers::pi, 1e-12);
  EXPECT_EQ(toNormalizedAngle(std::numbers::pi), std::numbers::pi);
  EXPECT_EQ(toNormalizedAngle(-std::numbers::pi), -std::numbers::pi);
}

}  // namespace
}  // namespace quill::engine
