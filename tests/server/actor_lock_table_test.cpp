/*
 * Drives ActorLockTable with callbacks on a single thread and checks when they run, through logs,
 * flags and the count of locked actors. An action that keeps its Hold keeps its actors locked
 * after it returns. Dropping the last copy, or calling release, hands the locks on and runs the
 * waiting actions before that call returns, so the tests need no real waiting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/server/actor_lock_table.h"

namespace quill::sim {
namespace {

using Hold = std::shared_ptr<ActorLockTable::Hold>;

TEST(ActorLockTable, TwoTradesBetweenTheSameActorsRunOneAfterTheOther) {
  ActorLockTable table;
  std::vector<std::string> log;
  Hold first;
  table.withLocks({"B", "A"}, [&](Hold h) {
    log.push_back("first starts");
    first = std::move(h);  // waits on storage
  });
  table.withLocks({"A", "B"}, [&](Hold) { log.push_back("second runs"); });
  EXPECT_EQ(log, (std::vector<std::string>{"first starts"}));
  log.push_back("first done");
  first.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"first starts", "first done", "second runs"}));
  EXPECT_EQ(table.lockedActorCount(), 0u);
}

TEST(ActorLockTable, AFailingActionReportsItsErrorAndReleasesTheNextInLine) {
  ActorLockTable table;
  Hold holding;
  table.withLocks({"A"}, [&](Hold h) { holding = std::move(h); });
  std::string error;
  // This action is queued behind holding and throws during holding.reset(), far from this call, so
  // its error can only be reported through the handler.
  table.withLocks(
      {"A"}, [](Hold) { throw std::runtime_error("store down"); },
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          error = ex.what();
        }
      });
  bool third = false;
  table.withLocks({"A"}, [&](Hold) { third = true; });
  holding.reset();
  EXPECT_EQ(error, "store down");
  EXPECT_TRUE(third);
  EXPECT_EQ(table.lockedActorCount(), 0u);

  // Run at once without a handler, the error reaches the caller.
  EXPECT_THROW(table.withLocks({"A"}, [](Hold) { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(table.lockedActorCount(), 0u);
}

TEST(ActorLockTable, QueuedOperationsRunInCallOrderAndNoIdsRunAtOnce) {
  ActorLockTable table;
  std::vector<int> order;
  Hold holding;
  table.withLocks({"A"}, [&](Hold h) {
    order.push_back(1);
    holding = std::move(h);
  });
  // The doubled id must count as one lock, or the operation would wait for itself.
  for (int i = 2; i <= 4; ++i) table.withLocks({"A", "A"}, [&order, i](Hold) { order.push_back(i); });
  bool free = false;
  // An empty id is ignored, which leaves nothing to lock, so the action runs although A is held.
  table.withLocks({""}, [&](Hold) { free = true; });
  EXPECT_TRUE(free);
  EXPECT_EQ(order, (std::vector<int>{1}));
  holding->release();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(table.lockedActorCount(), 0u);
}

TEST(ActorLockTable, AnOperationOnOneActorDoesNotWaitForAnother) {
  ActorLockTable table;
  Hold a;
  table.withLocks({"A"}, [&](Hold h) { a = std::move(h); });
  bool b = false;
  table.withLocks({"B"}, [&](Hold) { b = true; });
  EXPECT_TRUE(b);
  // An operation on A and C takes A first in the sorted order, so C stays
  // free while it waits; one on B and D holds B while it waits for D.
  Hold ac;
  table.withLocks({"C", "A"}, [&](Hold h) { ac = std::move(h); });
  bool c = false;
  table.withLocks({"C"}, [&](Hold) { c = true; });
  EXPECT_TRUE(c);
  Hold d;
  table.withLocks({"D"}, [&](Hold h) { d = std::move(h); });
  bool bd = false;
  table.withLocks({"D", "B"}, [&](Hold) { bd = true; });
  bool b2 = false;
  table.withLocks({"B"}, [&](Hold) { b2 = true; });
  EXPECT_FALSE(bd);
  EXPECT_FALSE(b2);
  d.reset();
  EXPECT_TRUE(bd);
  EXPECT_TRUE(b2);
  // Releasing A runs the queued A and C action at once, which fills ac.
  a.reset();
  EXPECT_NE(ac, nullptr);
  ac.reset();
  EXPECT_EQ(table.lockedActorCount(), 0u);
}

}  // namespace
}  // namespace quill::sim
