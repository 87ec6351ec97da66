// The server's swing gate: the interval between basic attacks, the stun, and
// the second hand of a dual wield swinging a moment after the first.
#include <gtest/gtest.h>

#include "imports/item_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/auto_attack_procs.h"
#include "sim/combat/swing_gate.h"
#include "sim/protocol/messages_combat.h"
#include "sim/server/mutable_world_sim.h"
#include "tests/combat/provisional_items.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kSword = 95701, kDagger = 95702, kShield = 95703;
constexpr std::int64_t kMonsterHp = 100000;

struct Catalog : ProvisionalItems {
  Catalog() {
    add(kSword, ItemKind::weapon, 20);
    add(kDagger, ItemKind::weapon, 14);
    add(kShield, ItemKind::armor, 0);
  }
};

template <class E>
std::vector<const E*> swingGateAll(const std::vector<SimEvent>& events) {
  std::vector<const E*> out;
  for (const SimEvent& e : events) {
    if (const auto* found = e.as<E>()) out.push_back(found);
  }
  return out;
}

struct Duel {
  Catalog catalog;
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  HeadlessActor* p = nullptr;
  std::int64_t m = 0;
  explicit Duel(std::int64_t secondHand = kDagger) {
    t.addFloor(1, std::vector<std::string>(8, std::string(12, '.')));
    sim = std::make_unique<MutableWorldSim>(*t.world);
    p = &t.addActor("p", 1, 3, 3);
    p->equipment[1] = HeadlessInventoryEntry{.itemClassId = kSword};
    p->equipment[3] = HeadlessInventoryEntry{.itemClassId = secondHand};
    HeadlessMonsterSnapshot s;
    s.floorId = 1;
    s.x = 4 * 16;
    s.y = 3 * 16;
    s.hp = s.maxHp = kMonsterHp;
    s.experienceReward = 10;
    m = t.world->spawnMonster(s).entityId;
  }
  std::vector<SimEvent> swing(std::string kind) {
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = m;
    i.attackKind = std::move(kind);
    return sim->submitIntent(i);
  }
  std::int64_t monsterHp() const { return t.world->monster(m)->hp; }
  // Steps of the fixed 0.05 s the world runs at.
  void steps(int n) {
    for (int i = 0; i < n; ++i) (void)sim->tick(0.05);
  }
};

TEST(SwingGate, BothHandsOfADualWieldLandInsideTheWindowAndAThirdSwingWaits) {
  Duel d;
  // The found events point into the swing's list, which must outlive them.
  const auto leftSwing = d.swing("melee_left");
  const auto first = swingGateAll<EntityDamagedEvent>(leftSwing);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_GE(first[0]->damageDealt, 1);
  d.steps(4);  // the other hand swings 0.2 s later
  EXPECT_EQ(SwingGate::refusal(*d.p, "melee_right", true), std::nullopt);
  const auto rightSwing = d.swing("melee_right");
  const auto second = swingGateAll<EntityDamagedEvent>(rightSwing);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GE(second[0]->damageDealt, 1);
  EXPECT_EQ(d.monsterHp(), kMonsterHp - first[0]->damageDealt - second[0]->damageDealt);

  // The pair was one swing: neither hand may go again inside the interval.
  const std::int64_t hp = d.monsterHp();
  for (const char* kind : {"melee_left", "melee_right", "melee"}) {
    EXPECT_EQ(SwingGate::refusal(*d.p, kind, true), SwingGate::kSwingInterval) << kind;
    EXPECT_TRUE(d.swing(kind).empty()) << kind;
  }
  EXPECT_EQ(d.monsterHp(), hp);
}

TEST(SwingGate, FastSwingsOutsideTheOtherHandsWindowAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::int64_t secondHand;
    int stepsAfterFirst;
    void (*between)(HeadlessActor&);
    const char* kind;
    std::string_view reason;
  };
  const Case cases[] = {
      {"the same hand again", kDagger, 4, nullptr, "melee_left", SwingGate::kSameHand},
      {"the other hand after the window", kDagger, 6, nullptr, "melee_right", SwingGate::kSwingInterval},
      {"a plain swing inside the window", kDagger, 2, nullptr, "melee", SwingGate::kSwingInterval},
      {"a sword and a shield are no dual wield", kShield, 2, nullptr, "melee_right", SwingGate::kSwingInterval},
      {"the second weapon taken off", kDagger, 2, [](HeadlessActor& a) { a.equipment.erase(3); }, "melee_right",
       SwingGate::kSwingInterval},
      {"the other hand while stunned", kDagger, 2, [](HeadlessActor& a) { a.stunSeconds = 1; }, "melee_right",
       SwingGate::kStunned},
  };
  for (const Case& c : cases) {
    Duel d(c.secondHand);
    ASSERT_EQ(swingGateAll<EntityDamagedEvent>(d.swing("melee_left")).size(), 1u) << c.name;
    d.steps(c.stepsAfterFirst);
    if (c.between != nullptr) c.between(*d.p);
    const std::int64_t hp = d.monsterHp();
    const double interval = d.p->meleeSwingSeconds;
    EXPECT_EQ(SwingGate::refusal(*d.p, c.kind, true), c.reason) << c.name;
    EXPECT_TRUE(d.swing(c.kind).empty()) << c.name;
    EXPECT_EQ(d.monsterHp(), hp) << c.name;
    EXPECT_DOUBLE_EQ(d.p->meleeSwingSeconds, interval) << c.name;
  }
}

TEST(SwingGate, BothHandsLandOnAPlayerToo) {
  Duel d;
  HeadlessActor& q = d.t.addActor("q", 1, 4, 4);
  q.hp = q.maxHp = 100000;
  q.lastPlayerAttackAt = d.t.clock.now();  // not peaceful: players may hurt it
  d.p->pvpEnabled = true;
  const auto hit = [&](const char* kind) {
    AttackActorIntent i;
    i.actorId = "p";
    i.targetActorId = "q";
    i.attackKind = kind;
    return swingGateAll<ActorDamagedEvent>(d.sim->submitIntent(i)).size();
  };
  EXPECT_EQ(hit("melee_right"), 1u);  // either hand may lead
  d.steps(3);
  EXPECT_EQ(hit("melee_right"), 0u);
  EXPECT_EQ(SwingGate::refusal(*d.p, "melee_right", true), SwingGate::kSameHand);
  EXPECT_EQ(hit("melee_left"), 1u);
  EXPECT_EQ(hit("melee_left"), 0u);
}

// The interval runs down once a step: 3 s at the base rate less the jitter
// allowance, so 2.5 s after a swing the next still waits.
TEST(SwingGate, TheIntervalRunsAtTheWorldsPace) {
  Duel d(kShield);
  ASSERT_EQ(swingGateAll<EntityDamagedEvent>(d.swing("melee")).size(), 1u);
  d.steps(50);
  EXPECT_EQ(SwingGate::refusal(*d.p, "melee", true), SwingGate::kSwingInterval);
  EXPECT_TRUE(d.swing("melee").empty());
  d.steps(8);
  EXPECT_EQ(swingGateAll<EntityDamagedEvent>(d.swing("melee")).size(), 1u);
}

// The double hit gives the first hand a follow-up; the other hand swinging
// 0.2 s later, once the lockout is over, earns one as well.
TEST(SwingGate, TheOtherHandEarnsTheDoubleHitInsideItsGrace) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9054, "cooldownSeconds": 6}]})");
  Duel d;
  d.p->doubleHitArmed = true;
  const auto first = d.swing("melee_left");
  EXPECT_EQ(swingGateAll<EntityDamagedEvent>(first).size(), 2u);
  EXPECT_EQ(swingGateAll<SpellCastEvent>(first).size(), 1u);
  d.steps(4);
  const auto second = d.swing("melee_right");
  EXPECT_EQ(swingGateAll<EntityDamagedEvent>(second).size(), 2u);
  EXPECT_EQ(swingGateAll<SpellCastEvent>(second).size(), 1u);
  SpellBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim::testing
