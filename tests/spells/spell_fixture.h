#pragma once
// Small spell worlds: a drawn floor, a balance document of the test's own,
// and ports that record the paid hits the spell rules hand to combat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imports/spell_balance.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_rule_ports.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {

// One paid hit as combat received it.
struct RecordedHit {
  std::optional<std::int64_t> entityId;
  std::optional<std::string> actorId;
  std::int64_t spellId = 0;
  double scale = 1.0;
  bool followUp = false;
  bool splash = false;
};

// Records every paid hit and answers it with a damaged event of 10, without
// touching the victim, so the tests read who was struck and how hard.
class RecordingPorts : public SpellRulePorts {
 public:
  std::vector<RecordedHit> hits;
  bool pvpPairs = true;

  std::vector<SimEvent> applyAttackEntity(HeadlessDungeonState&, const AttackEntityIntent& hit,
                                          const SpellHitOptions& o) override {
    hits.push_back({hit.entityId, std::nullopt, hit.spellId.value_or(0), o.areaDamageScale, o.followUp, o.splash});
    return {SimEvent(EntityDamagedEvent{
        .entityId = hit.entityId, .damageDealt = 10, .element = hit.element, .spellId = hit.spellId})};
  }
  std::vector<SimEvent> applyAttackActor(HeadlessDungeonState&, const AttackActorIntent& hit,
                                         const SpellHitOptions& o) override {
    hits.push_back({std::nullopt, hit.targetActorId, hit.spellId.value_or(0), o.areaDamageScale, o.followUp, o.splash});
    return {SimEvent(ActorDamagedEvent{.actorId = hit.targetActorId, .damageDealt = 10, .element = hit.element})};
  }
  std::int64_t outgoingSpellDamage(HeadlessDungeonState&, const HeadlessActor&, std::int64_t,
                                   std::string_view) override {
    return 20;
  }
  bool pvpPairAllowed(const HeadlessDungeonState&, const std::string&, const std::string&) override { return pvpPairs; }
  // The class and skill gates are the cast gate's own tests.
  bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return true; }
  bool spellLearned(const HeadlessActor&, std::int64_t) override { return true; }
};

class SpellTest : public ::testing::Test {
 protected:
  void TearDown() override { SpellBalanceData::clear(); }

  static void balance(const std::string& spellsJson, const std::string& global = "{}") {
    SpellBalanceData::loadFromJsonString(R"({"globalRules": )" + global + R"(, "spells": )" + spellsJson + "}");
  }
  // A 40 x 40 room of open ground walled round.
  void room(std::int64_t floorId = 1, int size = 40) {
    std::vector<std::string> rows;
    for (int y = 0; y < size; ++y) {
      std::string row;
      for (int x = 0; x < size; ++x) row += (x == 0 || y == 0 || x == size - 1 || y == size - 1) ? '#' : '.';
      rows.push_back(row);
    }
    t.addFloor(floorId, rows);
  }
  HeadlessMonsterSnapshot& monster(std::int64_t floorId, std::int64_t tx, std::int64_t ty, std::int64_t hp = 100) {
    HeadlessMonsterSnapshot m;
    m.floorId = floorId;
    m.x = static_cast<double>(tx) * 16.0;
    m.y = static_cast<double>(ty) * 16.0;
    m.hp = hp;
    m.maxHp = hp;
    m.experienceReward = 7;
    return t.world->spawnMonster(std::move(m));
  }
  SpellContext ctx() { return SpellContext{*t.world, ports}; }
  SpellContext worldCtx() { return SpellContext{*t.world, SpellRulePorts::defaults()}; }

  TestWorld t;
  RecordingPorts ports;
};

template <class E>
std::vector<E> eventsOf(const std::vector<SimEvent>& events) {
  std::vector<E> out;
  for (const SimEvent& e : events) {
    if (const auto* x = e.as<E>()) out.push_back(*x);
  }
  return out;
}

inline std::string castReason(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* c = e.as<SpellCastEvent>()) return c->accepted ? "<accepted>" : c->reason;
  }
  return "<none>";
}

}  // namespace quill::sim::testing
