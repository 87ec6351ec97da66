/*
 * Checks an index that files actors by the grid cell of their position and answers rectangle
 * queries by testing their boxes. Updates place or move an actor, and queries return ids cell by
 * cell, in filing order within a cell. The expected lists therefore pin order as well as
 * membership, and changing how cells are walked or filled can break them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "components/game/creatures/actor_spatial_index.h"

namespace quill::client {
namespace {

using engine::Rect;
using engine::Vector2;
using Ids = std::vector<std::int64_t>;

const Vector2 kSize(16, 16);

TEST(ActorSpatialIndex, AnEmptyIndexYieldsNothing) {
  ActorSpatialIndex index;
  EXPECT_TRUE(index.query(Rect::fromLTRB(-1e6, -1e6, 1e6, 1e6)).empty());
}

TEST(ActorSpatialIndex, OverlapIsStrictOnBothAxes) {
  ActorSpatialIndex index;
  // The box spans 32 to 48 on both axes, so the first four rectangles share just an edge with it.
  index.update(1, Vector2(32, 32), kSize);
  struct Case {
    Rect rect;
    bool found;
  };
  const Case cases[] = {
      {Rect::fromLTRB(0, 0, 32, 64), false},    // right edge touches x
      {Rect::fromLTRB(48, 0, 64, 64), false},   // left edge touches x + w
      {Rect::fromLTRB(0, 0, 64, 32), false},    // bottom edge touches y
      {Rect::fromLTRB(0, 48, 64, 80), false},   // top edge touches y + h
      {Rect::fromLTRB(0, 0, 32.5, 33), true},   // a sliver inside
      {Rect::fromLTRB(40, 40, 41, 41), true},   // wholly inside the box
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!index.query(c.rect).empty(), c.found) << c.rect.left << "," << c.rect.top;
  }
}

TEST(ActorSpatialIndex, NegativePositionsFallInNegativeCells) {
  ActorSpatialIndex index;
  // Cells are 128 wide and positions round down: -1 falls in cell -1, where truncation would give
  // 0, and -129 falls in -2 while -128 is still in -1.
  index.update(1, Vector2(-1, 0), kSize);
  EXPECT_EQ(index.keyOf(1).x, -1);
  EXPECT_EQ(index.keyOf(1).y, 0);
  index.update(2, Vector2(-129, -128), kSize);
  EXPECT_EQ(index.keyOf(2).x, -2);
  EXPECT_EQ(index.keyOf(2).y, -1);
  EXPECT_EQ(index.query(Rect::fromLTRB(-200, -200, 0, 200)), (Ids{2, 1}));
}

TEST(ActorSpatialIndex, MovingInsideACellKeepsBucketOrderAndCrossingMovesToTheEnd) {
  ActorSpatialIndex index;
  index.update(1, Vector2(0, 0), kSize);
  index.update(2, Vector2(16, 0), kSize);
  index.update(3, Vector2(130, 0), kSize);
  // Still cell 0, so actor 1 stays ahead of actor 2.
  index.update(1, Vector2(8, 4), kSize);
  const Rect both = Rect::fromLTRB(0, 0, 256, 32);
  EXPECT_EQ(index.query(both), (Ids{1, 2, 3}));
  // Leaving cell 0 for cell 1 files it after the actors already there.
  index.update(1, Vector2(140, 0), kSize);
  EXPECT_EQ(index.query(both), (Ids{2, 3, 1}));
  EXPECT_EQ(index.bucketCount(), 2u);
}

TEST(ActorSpatialIndex, RemovingTheLastActorOfACellDropsTheCell) {
  ActorSpatialIndex index;
  index.update(1, Vector2(0, 0), kSize);
  index.update(2, Vector2(300, 300), kSize);
  index.remove(2);
  EXPECT_EQ(index.bucketCount(), 1u);
  // Removing an unknown id changes nothing.
  index.remove(99);  // never added
  EXPECT_EQ(index.size(), 1u);
  EXPECT_EQ(index.query(Rect::fromLTRB(0, 0, 1000, 1000)), (Ids{1}));
}

TEST(ActorSpatialIndex, ARectangleOverManyCellsYieldsEachActorOnceAndCanStopEarly) {
  ActorSpatialIndex index;
  for (std::int64_t i = 0; i < 20; ++i) index.update(i, Vector2(static_cast<double>(i) * 60, 10), kSize);
  const auto all = index.query(Rect::fromLTRB(-10, 0, 2000, 100));
  EXPECT_EQ(all.size(), 20u);
  int visited = 0;
  // Returning false ends the walk: the third visit makes 3 < 3 false, so no fourth follows.
  index.forEachIn(Rect::fromLTRB(-10, 0, 2000, 100), [&](std::int64_t) { return ++visited < 3; });
  EXPECT_EQ(visited, 3);
}

}  // namespace
}  // namespace quill::client
