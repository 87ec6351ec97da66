/*
 * Checks a queue that reuses its elements, by filling it with small integers and comparing the
 * order in which they come back. Values go in at the back through one helper and are read by a
 * cursor that must be restarted before each walk. The cursor belongs to the queue, so a walk left
 * halfway still has its position there. Later cases remove, add and grow in the middle of a walk.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/recycled_queue.h"

namespace quill::engine {
namespace {

struct Item {
  int value = 0;
  void dispose() { value = 0; }
};

RecycledQueue<Item> makeQueue() {
  return RecycledQueue<Item>([] { return Item{}; });
}

void push(RecycledQueue<Item>& q, int v) {
  q.addLast().value = v;
}

// Reading removes nothing, so a test can drain the same queue twice and still check its length
// afterwards.
std::vector<int> drain(RecycledQueue<Item>& q) {
  std::vector<int> out;
  q.iterator();
  while (q.moveNext()) out.push_back(q.current().value);
  return out;
}

TEST(RecycledQueue, StartsWithEightRecycledElementsAndNoLiveOnes) {
  auto q = makeQueue();
  EXPECT_TRUE(q.isEmpty());
  EXPECT_EQ(q.length(), 0);
  EXPECT_EQ(q.capacity(), 8);
  EXPECT_TRUE(drain(q).empty());
}

TEST(RecycledQueue, IteratesFirstInFirstOut) {
  auto q = makeQueue();
  for (int i = 1; i <= 5; ++i) push(q, i);
  EXPECT_EQ(q.length(), 5);
  EXPECT_EQ(q.first().value, 1);
  EXPECT_EQ(q.last().value, 5);
  EXPECT_EQ(drain(q), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(RecycledQueue, RemovingInsideTheRangeLeavesAHoleThatIsSqueezedOutAfterTheIteration) {
  auto q = makeQueue();
  for (int i = 1; i <= 5; ++i) push(q, i);
  q.iterator();
  std::vector<int> seen;
  while (q.moveNext()) {
    seen.push_back(q.current().value);
    // Takes out 2 and 4, both with live neighbours on either side, which leaves 1, 3 and 5.
    if (q.current().value % 2 == 0) q.removeCurrent();
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(q.length(), 3);
  EXPECT_EQ(drain(q), (std::vector<int>{1, 3, 5}));
  // The removed elements wait for reuse: no growth for two more.
  push(q, 6);
  push(q, 7);
  EXPECT_EQ(q.capacity(), 8);
  EXPECT_EQ(drain(q), (std::vector<int>{1, 3, 5, 6, 7}));
}

TEST(RecycledQueue, ElementsAddedDuringAnIterationAreVisitedByIt) {
  auto q = makeQueue();
  push(q, 1);
  push(q, 2);
  q.iterator();
  std::vector<int> seen;
  while (q.moveNext()) {
    const int v = q.current().value;
    seen.push_back(v);
    // Starting from 1 and 2, visiting 1 adds 3, 2 adds 4 and 3 adds 5; from 4 on nothing is added,
    // so the walk ends.
    if (v < 4) push(q, v + 2);
    q.removeCurrent();
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(q.isEmpty());
}

TEST(RecycledQueue, RemovingTheOnlyElementEmptiesTheQueue) {
  auto q = makeQueue();
  push(q, 9);
  q.iterator();
  ASSERT_TRUE(q.moveNext());
  q.removeCurrent();
  EXPECT_TRUE(q.isEmpty());
  EXPECT_FALSE(q.moveNext());
}

TEST(RecycledQueue, GrowsWhenAWrappedRangeIsFullAndKeepsTheOrder) {
  auto q = makeQueue();
  for (int i = 1; i <= 8; ++i) push(q, i);
  // Take the first three off the front so that later additions wrap around.
  q.iterator();
  // The count is tested before moveNext, so the cursor never steps onto a fourth element. Five
  // stay live, and 9 to 11 bring them back to eight.
  for (int i = 0; i < 3 && q.moveNext(); ++i) q.removeCurrent();
  for (int i = 9; i <= 11; ++i) push(q, i);
  EXPECT_EQ(q.capacity(), 8);
  push(q, 12);  // the wrapped ring is full: it grows
  EXPECT_GT(q.capacity(), 8);
  push(q, 13);
  EXPECT_EQ(drain(q), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(q.length(), 10);
}

TEST(RecycledQueue, GrowingWhileIteratingAWrappedRangeKeepsTheCurrentElement) {
  auto q = makeQueue();
  for (int i = 1; i <= 8; ++i) push(q, i);
  q.iterator();
  for (int i = 0; i < 3 && q.moveNext(); ++i) q.removeCurrent();
  for (int i = 9; i <= 11; ++i) push(q, i);
  q.iterator();
  std::vector<int> seen;
  while (q.moveNext()) {
    const int v = q.current().value;
    seen.push_back(v);
    // Values 4 to 11 already fill all eight places, so 12 is the ninth.
    if (v == 5) push(q, 12);  // grows in the middle of the walk
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
}  // namespace quill::engine
