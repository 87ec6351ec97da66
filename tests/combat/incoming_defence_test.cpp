// A player's defence against what a monster casts, played through the world's
// ticks: the skill tree's physical and elemental resistances and the ward of
// the breath of the forest cut the hit by the percent each gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "imports/monster_spells.h"
#include "sim/protocol/messages_combat.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kImpact = 200;
constexpr std::int64_t kMark = 9014;  // the visual spell id that tells the cast's hit from a melee blow

// A caster that stands off and throws one bolt of the element at its target.
void loadCaster(const std::string& element) {
  CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
    {"id": 40, "class_name": "bolter", "display_name": "Bolter", "hp": 500, "damage": 0, "speed": 40,
     "special_spells": [700]}]})"));
  MonsterSpellCatalog::loadFromDecoded(nlohmann::ordered_json::parse(
      R"({"monster_spells": [{"id": 700, "name": "bolt", "shape": "instant", "cooldown_min": 30, "cooldown_max": 30,
        "initial_delay": 0, "range": 8, "impact_damage_min": 200, "impact_damage_max": 200, "chance": 100,
        "visual_spell_id": 9014, "element": ")" +
      element + R"("}]})"));
}

struct Case {
  const char* name;
  const char* hunterClass;
  SkillAllocation nodes;
  const char* element;
  std::function<void(HeadlessActor&)> setup;
  double percent;     // the resistance the hit meets
  double kept = 1.0;  // the share the ward lets through
};

// The damage of the first bolt that lands on the player.
std::int64_t boltDamage(const Case& c) {
  loadCaster(c.element);
  TestWorld t;
  std::vector<std::string> rows(20, std::string(20, '.'));
  t.addFloor(1, rows);
  MutableWorldSim sim(*t.world);
  HeadlessActor& p = t.addActor("p", 1, 5, 5, HeadlessActorArgs{.hunterClassId = std::string(c.hunterClass)});
  p.skillPoints = c.nodes;
  p.maxHp = p.hp = 5000;
  p.maxMana = p.mana = 100000;
  if (c.setup) c.setup(p);
  HeadlessMonsterSnapshot& m = t.world->spawnMonster(HeadlessDungeonState::monsterFromBalance(40, 1, 9, 5));
  m.targetActorId = "p";
  for (int step = 0; step < 200; ++step) {
    for (const SimEvent& e : sim.tick(0.05)) {
      const auto* d = e.as<ActorDamagedEvent>();
      if (d != nullptr && d->actorId == "p" && d->spellId == kMark) return d->damageDealt;
    }
  }
  ADD_FAILURE() << "no bolt landed";
  return 0;
}

class IncomingDefence : public ::testing::Test {
 protected:
  void TearDown() override {
    CreatureBalanceData::clear();
    MonsterSpellCatalog::clear();
  }
};

TEST_F(IncomingDefence, SkillResistancesAndTheBreathWardCutAMonstersCast) {
  const auto shield = [](HeadlessActor& a) { a.magicShieldActive = true; };
  const auto halfHealth = [](HeadlessActor& a) { a.hp = a.maxHp / 2; };
  const auto persevering = [](HeadlessActor& a) { a.perseveranceEnabled = true; };
  const auto breath = [](HeadlessActor& a) {
    a.breathOfForestSeconds = 10;
    a.breathOfForestWard = true;
  };
  const SkillAllocation tempered{{"tempered_1", 1}, {"tempered_2", 1}, {"tempered_3", 1}, {"tempered_4", 1}};
  const Case cases[] = {
      {"no skills", "iceMage", {}, "physical", shield, 0},
      {"ice shield, physical", "iceMage", {{"ice_shield", 1}}, "physical", shield, 20},
      {"ice shield, fire", "iceMage", {{"ice_shield", 1}}, "fire", shield, 0},
      {"ice shield without the shield up", "iceMage", {{"ice_shield", 1}}, "physical", nullptr, 0},
      {"tree bark skin, physical", "natureMage", {{"tree_bark_skin", 1}}, "physical", shield, 20},
      {"tree bark skin, earth", "natureMage", {{"tree_bark_skin", 1}}, "earth", shield, 20},
      {"heartwood at half health, physical", "natureMage", {{"heartwood", 1}}, "physical", halfHealth, 25},
      {"heartwood at half health, ice", "natureMage", {{"heartwood", 1}}, "ice", halfHealth, 25},
      {"tempered I to IV with perseverance, lightning", "brawler", tempered, "lightning", persevering, 10},
      {"tempered I to IV with perseverance, physical", "brawler", tempered, "physical", persevering, 0},
      {"tempered I to IV without perseverance", "brawler", tempered, "lightning", nullptr, 0},
      {"sheltering breath's ward", "natureMage", {}, "death", breath, 0, 0.85},
      {"a breath without the ward",
       "natureMage",
       {},
       "death",
       [](HeadlessActor& a) { a.breathOfForestSeconds = 10; },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resisted = std::llround(static_cast<double>(kImpact) * (100.0 - c.percent) / 100.0);
    const auto expected = std::llround(static_cast<double>(resisted) * c.kept);
    EXPECT_EQ(boltDamage(c), expected);
  }
}

}  // namespace
}  // namespace quill::sim::testing
