/*
 * Plays a long random run of item actions with two actors and checks after each step that nothing
 * was created or lost without cause. ledgerOf counts gold and units over purses, bags, worn items
 * and ground piles before and after the step, and the test compares the two counts with what the
 * step may change. expectIdsUnique then checks the ids in the same places. Kills, grants and
 * expiry are the steps allowed to change the totals, so each has its own allowance.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "imports/creature_balance.h"
#include "item_fixture.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"

namespace quill::sim::testing {
namespace {

// Adds one creature with a loot table to the item catalog fixture. The balance data is reached
// through static calls, so it would outlive the test; TearDown clears it before the base fixture
// is torn down, the reverse of the order in SetUp.
class ConservationTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    ItemCatalogTest::SetUp();
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
      {"id": 50, "class_name": "rat", "hp": 4000, "experience": 9000, "group": 4,
       "loot": [{"itemId": 400, "chance": 0.6}, {"itemId": 800, "chance": 0.8, "minCount": 1, "maxCount": 9},
                {"itemId": 288, "chance": 0.5, "minCount": 5, "maxCount": 30}, {"itemId": 500, "chance": 0.4,
                 "minCount": 10, "maxCount": 40}, {"itemId": 8726, "chance": 0.3}, {"itemId": 600, "chance": 0.3},
                {"itemId": 2153, "chance": 0.5, "minCount": 1, "maxCount": 250}]}
    ]})"));
  }
  void TearDown() override {
    CreatureBalanceData::clear();
    ItemCatalogTest::TearDown();
  }
};

struct Ledger {
  std::int64_t gold = 0;  // purses and coin piles together
  // Kept apart from gold so a kill step can show that new coins went to the ground and not
  // straight into a purse.
  std::int64_t purses = 0;
  std::map<std::int64_t, std::int64_t> units;  // class -> units, coins excluded
};

Ledger ledgerOf(HeadlessDungeonState& w) {
  Ledger l;
  w.actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
    l.gold += a->gold;
    l.purses += a->gold;
    for (const auto& e : a->inventory) l.units[e.itemClassId] += e.count;
    for (const auto& [slot, e] : a->equipment) l.units[e.itemClassId] += e.count;
  });
  w.groundLoot.forEach([&](const GroundLootSnapshot& s) {
    // Coin piles count as gold and not as units, so picking one up moves gold from ground to purse
    // and leaves the total as it was.
    if (s.currency()) {
      l.gold += s.gold;
    } else {
      l.units[s.itemClassId] += s.count;
    }
  });
  return l;
}

// Every id held by a bag row, a worn entry or a pile is valid and held once.
void expectIdsUnique(HeadlessDungeonState& w, int step) {
  std::map<std::string, int> seen;
  w.actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
    for (const auto& e : a->inventory) {
      EXPECT_TRUE(ItemInstanceIds::hasValid(e.itemInstanceId)) << "step " << step;
      if (e.itemInstanceId) ++seen[*e.itemInstanceId];
    }
    for (const auto& [slot, e] : a->equipment) {
      EXPECT_TRUE(ItemInstanceIds::hasValid(e.itemInstanceId)) << "step " << step;
      if (e.itemInstanceId) ++seen[*e.itemInstanceId];
    }
  });
  w.groundLoot.forEach([&](const GroundLootSnapshot& s) {
    if (s.itemInstanceId) ++seen[*s.itemInstanceId];
  });
  for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << id << " at step " << step;
}

TEST_F(ConservationTest, ARandomRunKeepsEveryIdOnceAndEveryGoldPieceAccountedFor) {
  FacadeWorld f;
  HeadlessDungeonState& w = f.harness.world();
  HeadlessActor& a = f.add("a", 5, 5);
  HeadlessActor& b = f.add("b", 12, 7);
  // This class lets the first actor wear the heavy plate. The second is left as added, so the same
  // equip request can succeed for one and be refused for the other.
  a.hunterClassId = "swordsman";
  a.gold = 1000;
  b.gold = 250;
  for (HeadlessActor* p : {&a, &b}) {
    p->inventory = {entry(kSword, 1, ItemInstanceIds::generate()), entry(kOre, 20, ItemInstanceIds::generate()),
                    entry(kArrows, 30, ItemInstanceIds::generate()), entry(kPlate, 1, ItemInstanceIds::generate()),
                    entry(kRing, 1, ItemInstanceIds::generate())};
  }
  SeededRandom r(20260115);
  const std::vector<std::int64_t> grantable = {kOre, kSword, kHealthDraught, kArrows, kBolts, kRing, kTrinket};
  // Draws a number from 0 to n - 1, so n must be above 0; the cases below skip an empty bag or
  // widen the range for that reason.
  const auto pick = [&](std::int64_t n) { return r.nextInt(n); };
  int kills = 0, taken = 0, dropped = 0, equipped = 0;
  for (int step = 0; step < 600; ++step) {
    HeadlessActor& p = pick(2) == 0 ? a : b;
    const Ledger before = ledgerOf(w);
    // Values 0 to 10 have their own case and 11 falls to default. The steps share one seeded
    // source, so adding or removing a draw changes the rest of the run and the counts checked at
    // the end.
    const std::int64_t op = pick(12);
    std::vector<SimEvent> events;
    bool mints = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> granted;
    std::int64_t expiredGold = 0;
    std::map<std::int64_t, std::int64_t> expiredUnits;
    switch (op) {
      case 0: {
        HeadlessMonsterSnapshot m;
        m.creatureId = m.spriteId = 50;
        m.floorId = 1;
        m.x = static_cast<double>(2 + pick(16)) * 16;
        m.y = static_cast<double>(2 + pick(8)) * 16;
        const std::int64_t id = w.spawnMonster(m).entityId;
        // The monster dies without a fight: its death, credited to p, and then its despawn are
        // queued by hand, and the tick turns them into loot.
        w.pendingDeathEvents.emplace_back(EntityKilledEvent{id, p.id, 0, 50});
        w.pendingDespawnEvents.emplace_back(EntityDespawnedEvent{id});
        // The world makes the loot; its applier then hears of it once more
        // and must change nothing: the same pile is never merged with itself.
        events = f.harness.sim().tick();
        const Ledger made = ledgerOf(w);
        HeadlessEventApplier(w).apply(events);
        const Ledger applied = ledgerOf(w);
        EXPECT_EQ(applied.gold, made.gold) << "step " << step;
        EXPECT_EQ(applied.units, made.units) << "step " << step;
        mints = true;
        ++kills;
        break;
      }
      case 1:
        events = f.harness.submit(PickupNearbyLootIntent{p.id});
        break;
      case 2:
        events = f.harness.submit(PullLootIntent{p.id});
        break;
      case 3:
        if (!p.inventory.empty()) {
          const auto i = pick(static_cast<std::int64_t>(p.inventory.size()));
          const HeadlessInventoryEntry& e = p.inventory[static_cast<std::size_t>(i)];
          // About half the drops name the row's id and the others rely on the index. A third ask
          // for a count of 0, the rest for 1 up to the row's count, with max keeping the range of
          // that draw above 0.
          events = f.harness.submit(DropItemIntent{p.id, e.itemClassId, pick(2) ? e.itemInstanceId : std::nullopt, i,
                                                   pick(3) == 0 ? 0 : 1 + pick(std::max<std::int64_t>(e.count, 1))});
        }
        break;
      case 4: {
        const std::int64_t slot = pick(11);
        if (const auto it = p.equipment.find(slot); it != p.equipment.end()) {
          events = f.harness.submit(DropEquippedItemIntent{p.id, slot, it->second.itemClassId, std::nullopt});
        }
        break;
      }
      case 5:
        if (!p.inventory.empty()) {
          // The worn slots are 0 to 10, so a draw of 11 names a slot that does not exist and must
          // be refused without loss.
          const std::int64_t slot = pick(3) == 0 ? pick(12) : kQuickEquipSlot;
          events = f.harness.submit(
              EquipItemIntent{p.id, pick(static_cast<std::int64_t>(p.inventory.size())), slot, std::nullopt});
        }
        break;
      case 6:
        events = f.harness.submit(UnequipItemIntent{p.id, pick(11)});
        break;
      case 7:
        events = f.harness.submit(MoveEquipmentIntent{p.id, pick(11), pick(11)});
        break;
      case 8: {
        const auto n = static_cast<std::int64_t>(p.inventory.size()) + 1;
        events = f.harness.submit(ReorderInventoryIntent{p.id, pick(n), pick(n)});
        break;
      }
      case 9: {
        const std::int64_t cls = grantable[static_cast<std::size_t>(pick(static_cast<std::int64_t>(grantable.size())))];
        const std::int64_t count = 1 + pick(5);
        if (w.canFitRewardQuantities(p.id, {{cls, count}})) {
          w.grantItemToActor(p.id, cls, count);
          granted = {cls, count};
        }
        break;
      }
      case 10: {
        // A minute passes: the expiry check runs and stale piles go.
        w.groundLoot.forEach([&](const GroundLootSnapshot& s) {
          // Worked out before the tick, because expired piles are gone after it. A pile placed at
          // 100 goes when the clock stands at 639 or later, as 639 + 61 - 100 = 600. A pile
          // without a placing time is not expected to expire.
          if (s.placedAtSimSeconds && w.lootClockSeconds + 61 - *s.placedAtSimSeconds >= 600) {
            if (s.currency()) {
              expiredGold += s.gold;
            } else {
              expiredUnits[s.itemClassId] += s.count;
            }
          }
        });
        events = f.harness.tick(61);
        break;
      }
      default: {
        const std::vector<const GroundLootSnapshot*> piles = w.groundLoot.onFloor(1);
        if (!piles.empty()) {
          const GroundLootSnapshot* to = piles[static_cast<std::size_t>(pick(static_cast<std::int64_t>(piles.size())))];
          // Puts the actor on a pile's tile so that later pickup steps have something within
          // reach.
          w.upsertActorPose(p.id, 1, to->tileX * 16.0, to->tileY * 16.0);
        }
        break;
      }
    }
    for (const SimEvent& e : events) {
      taken += e.is<LootGrantedEvent>() ? 1 : 0;
      dropped += e.is<GroundLootSpawnedEvent>() && !mints ? 1 : 0;
      equipped += e.is<EquipmentChangedEvent>() ? 1 : 0;
    }
    const Ledger after = ledgerOf(w);
    if (mints) {
      // A kill mints coins and items onto the ground only: no purse changes.
      EXPECT_EQ(after.purses, before.purses) << "step " << step;
      EXPECT_GE(after.gold, before.gold) << "step " << step;
      for (const auto& [cls, n] : before.units) EXPECT_GE(after.units.at(cls), n) << "step " << step;
    } else {
      EXPECT_EQ(after.gold, before.gold - expiredGold) << "op " << op << " at step " << step;
      std::map<std::int64_t, std::int64_t> expected = before.units;
      for (const auto& [cls, n] : expiredUnits) expected[cls] -= n;
      if (granted) expected[granted->first] += granted->second;
      // Map equality tells a class with 0 units from a missing one, so zero entries are dropped on
      // both sides. If the last 3 units of a class expire, expected holds 0 for it while the new
      // ledger has no such key.
      for (auto it = expected.begin(); it != expected.end();) it = it->second == 0 ? expected.erase(it) : std::next(it);
      std::map<std::int64_t, std::int64_t> actual = after.units;
      for (auto it = actual.begin(); it != actual.end();) it = it->second == 0 ? actual.erase(it) : std::next(it);
      EXPECT_EQ(actual, expected) << "op " << op << " at step " << step;
    }
    expectIdsUnique(w, step);
    // The world carries over between steps, so one fault would be reported again at later steps
    // and hide where it began.
    if (HasFailure()) break;
  }
  // Without these lower bounds a run in which nearly every request was refused would pass, since a
  // world that never changes also keeps its totals.
  EXPECT_GT(kills, 10);
  EXPECT_GT(taken, 10);
  EXPECT_GT(dropped, 5);
  EXPECT_GT(equipped, 10);
}

}  // namespace
}  // namespace quill::sim::testing
