#include <gtest/gtest.h>

#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/server/night_reign_delivery_plan.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kEventFloor = 104;

// Who of a, b, c and d may have each event of the batch.
std::vector<std::string> receivers(const NightReignDeliveryPlan& plan, std::size_t index) {
  std::vector<std::string> out;
  for (const char* id : {"a", "b", "c", "d"}) {
    if (plan.allows(index, id)) out.emplace_back(id);
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(NightReignDelivery, ABatchWithoutNightReignTrafficHasNoPlan) {
  TestWorld t;
  t.addActor("a", kEventFloor, 10, 10);
  const std::vector<SimEvent> moves = {SimEvent(MoveStartedEvent{"a", kEventFloor, 10, 10, 11, 10, 1, 0, 32}),
                                       SimEvent(NightReignStatusEvent{.phase = "running"})};
  EXPECT_FALSE(NightReignDeliveryPlan::forBatch(moves, *t.world).has_value());
  EXPECT_FALSE(NightReignDeliveryPlan::forBatch({}, *t.world).has_value());
}

TEST(NightReignDelivery, EachEventReachesThePlayersItConcerns) {
  TestWorld t;
  // a and b share the quarter of tier 2 (x 0..99, y 100..199); c is in
  // tier 1's quarter; d is in town.
  t.addActor("a", kEventFloor, 20, 150);
  t.addActor("b", kEventFloor, 21, 150);
  t.addActor("c", kEventFloor, 150, 20);
  t.addActor("d", 101, 20, 150);
  const std::vector<SimEvent> batch = {
      SimEvent(NightReignRunEvent{.actorId = "a", .tierIndex = 2, .wave = 1}),
      SimEvent(NightReignResultEvent{.actorId = "c", .tierIndex = 1, .outcome = "victory"}),
      SimEvent(NightReignWaveIncomingEvent{.actorId = "b", .tierIndex = 2, .wave = 2}),
      SimEvent(NightReignEnlistmentEvent{.actorId = "d", .tierIndex = 0}),
      SimEvent(NightReignMarkersEvent{.tierIndex = 2, .floorId = kEventFloor}),
      SimEvent(EntitySnapshotEvent{.entityId = 7, .floorId = kEventFloor}),
      SimEvent(EntitySnapshotEvent{.entityId = 8, .floorId = 5}),
      SimEvent(NightReignStatusEvent{.phase = "running"}),
      SimEvent(MoveStartedEvent{"a", kEventFloor, 20, 150, 21, 150, 1, 0, 32}),
      SimEvent(NightReignRunEvent{.actorId = "", .tierIndex = 2}),
  };
  const auto plan = NightReignDeliveryPlan::forBatch(batch, *t.world);
  ASSERT_TRUE(plan.has_value());
  // A run's own events never reach another player, even in the same quarter.
  EXPECT_EQ(receivers(*plan, 0), (Names{"a"}));
  EXPECT_EQ(receivers(*plan, 1), (Names{"c"}));
  EXPECT_EQ(receivers(*plan, 2), (Names{"b"}));
  EXPECT_EQ(receivers(*plan, 3), (Names{"d"}));
  // A quarter's markers: the event floor and that quarter.
  EXPECT_EQ(receivers(*plan, 4), (Names{"a", "b"}));
  // The event floor's monsters: everyone on it, in any quarter.
  EXPECT_EQ(receivers(*plan, 5), (Names{"a", "b", "c"}));
  // Another floor's monsters while someone is on the event floor: the others.
  EXPECT_EQ(receivers(*plan, 6), (Names{"d"}));
  // The status and everything else: everyone its audience names.
  EXPECT_EQ(receivers(*plan, 7), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(receivers(*plan, 8), (Names{"a", "b", "c", "d"}));
  // A run event naming nobody reaches nobody.
  EXPECT_TRUE(receivers(*plan, 9).empty());
  // An unknown receiver stands on no floor.
  EXPECT_FALSE(plan->allows(5, "nobody"));
  EXPECT_TRUE(plan->allows(6, "nobody"));
}

TEST(NightReignDelivery, AnotherFloorsMonstersReachEveryoneWhileNobodyIsOnTheEventFloor) {
  TestWorld t;
  t.addActor("a", 101, 20, 150);
  t.addActor("b", 5, 3, 3);
  const std::vector<SimEvent> batch = {SimEvent(EntitySnapshotEvent{.entityId = 8, .floorId = 5})};
  EXPECT_FALSE(NightReignDeliveryPlan::forBatch(batch, *t.world).has_value());
  t.addActor("c", kEventFloor, 20, 150);
  t.addActor("d", 101, 30, 150);
  const auto plan = NightReignDeliveryPlan::forBatch(batch, *t.world);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(receivers(*plan, 0), (Names{"a", "b", "d"}));
}

TEST(NightReignDelivery, TheReceiverIsPlacedWhenAskedNotWhenThePlanWasMade) {
  TestWorld t;
  HeadlessActor& a = t.addActor("a", kEventFloor, 20, 150);
  const std::vector<SimEvent> batch = {SimEvent(NightReignMarkersEvent{.tierIndex = 2, .floorId = kEventFloor})};
  const auto plan = NightReignDeliveryPlan::forBatch(batch, *t.world);
  ASSERT_TRUE(plan.has_value());
  EXPECT_TRUE(plan->allows(0, "a"));
  // Tier 3's quarter (x 100..199, y 100..199), then off the floor.
  a.x = 150 * 16;
  EXPECT_FALSE(plan->allows(0, "a"));
  a.x = 99 * 16 + 15;
  EXPECT_TRUE(plan->allows(0, "a"));
  a.floorId = 101;
  EXPECT_FALSE(plan->allows(0, "a"));
}

TEST(NightReignDelivery, FilteringCopiesOnlyFromTheFirstRefusedItem) {
  TestWorld t;
  t.addActor("a", kEventFloor, 20, 150);
  t.addActor("b", 101, 20, 150);
  const std::vector<SimEvent> batch = {
      SimEvent(NightReignStatusEvent{}),
      SimEvent(NightReignRunEvent{.actorId = "a"}),
      SimEvent(EntitySnapshotEvent{.entityId = 7, .floorId = kEventFloor}),
      SimEvent(NightReignStatusEvent{.phase = "done"}),
  };
  const auto plan = NightReignDeliveryPlan::forBatch(batch, *t.world);
  ASSERT_TRUE(plan.has_value());
  const std::vector<std::string> items = {"s1", "run", "snap", "s2"};
  EXPECT_EQ(plan->filter(items, "a"), items);
  EXPECT_EQ(plan->filter(items, "b"), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(plan->filter(std::vector<std::string>{}, "b"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quill::sim::testing
