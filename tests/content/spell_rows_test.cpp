// Every player spell of the catalog has its row in the spell balance file, so
// the cast gate of the real program knows it: a spell without a row is
// refused as "unknown" whatever the character does.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "imports/catalog_bootstrap.h"
#include "imports/spell_balance.h"
#include "sim/core/asset_bundle.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/headless_actor.h"
#include "world/world_fixture.h"

namespace quill::sim {
namespace {

constexpr std::array<std::string_view, 12> kClasses = {
    "fireMage", "iceMage", "deathMage", "natureMage", "energyMage", "archer",
    "brawler",  "stalker", "swordsman", "axeman",     "necromancer", "vampire"};

// The skill node that teaches a spell only a skill teaches.
const std::map<std::int64_t, std::string>& teachingNodes() {
  static const std::map<std::int64_t, std::string> nodes = {
      {9011, "force_of_nature"}, {9035, "breath_of_the_forest"}, {9036, "wild_growth"}, {9037, "revive"},
      {9040, "perseverance"},    {9049, "leap"},                 {9050, "ground_slam"}, {9051, "enemy_pull"},
  };
  return nodes;
}

std::optional<std::string_view> classThatSees(std::int64_t spellId) {
  for (const std::string_view c : kClasses) {
    if (SpellAccess::spellVisibleForClassId(c, spellId)) return c;
  }
  return std::nullopt;
}

std::string castReasonOf(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* c = e.as<SpellCastEvent>()) return c->accepted ? "<accepted>" : c->reason;
  }
  return "<none>";
}

class SpellRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>(root != nullptr ? root : "."));
    CatalogBootstrap::ensureLoaded();
  }
  static void TearDownTestSuite() {
    CatalogBootstrap::reset();
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>("."));
  }
};

TEST_F(SpellRows, EveryPlayerSpellHasABalanceRow) {
  ASSERT_TRUE(SpellImport::isLoaded()) << SpellImport::lastError();
  for (const SpellDef* spellRow : Spells::all()) {
    const std::int64_t id = spellRow->id;
    EXPECT_NE(SpellBalanceData::entryFor(id), nullptr) << "spell " << id;
  }
}

// A character of a class that sees the spell, at the spell's unlock level,
// with its skill learned and mana to spare, passes the gate. Conjure Summon
// still wants a captured creature and the hidden spells no class sees: those
// are refused for that, never as unknown.
TEST_F(SpellRows, ACharacterThatMayCastEverySpellIsLetThrough) {
  SpellRulePorts& ports = SpellRulePorts::defaults();
  for (const SpellDef* spellRow : Spells::all()) {
    const std::int64_t id = spellRow->id;
    SCOPED_TRACE("spell " + std::to_string(id));
    const auto cls = classThatSees(id);
    HeadlessActor actor("a", 1, 32, 32);
    actor.hunterClassId = std::string(cls.value_or("fireMage"));
    actor.experience = characterExperienceForLevel(SpellUnlocks::unlockLevelFor(id));
    if (const auto node = teachingNodes().find(id); node != teachingNodes().end()) {
      actor.skillPoints = SkillAllocation{{node->second, 1}};
    }
    actor.maxMana = 100000;
    actor.mana = actor.maxMana;
    ASSERT_EQ(actor.level(), SpellUnlocks::unlockLevelFor(id));
    const SpellCastGateResult gate = SpellCastGate::validate(ports, actor, false, id, false);
    if (!cls) {
      EXPECT_TRUE(SpellAccess::isHidden(id));
      EXPECT_EQ(gate.reason, "class");
    } else if (id == spell_ids::conjureSummon) {
      EXPECT_EQ(gate.reason, "locked");
    } else {
      EXPECT_TRUE(ports.spellLearned(actor, id)) << *cls;
      EXPECT_TRUE(gate.allowed) << *cls << " refused: " << gate.reason;
    }
    EXPECT_NE(gate.reason, "unknown");
  }
}

// Only the stealth spells, the pull and push and the final trap stand outside
// the attack lockout by name; every other spell is what its row makes of it, so
// the buffs whose rows carry an upkeep in mana or an area are in the lockout.
TEST_F(SpellRows, TheLockoutClassOfEverySpellFollowsItsRow) {
  for (const std::int64_t id : {9032, 9033, 9051, 9052, 9072, 9037, 9041, 9054, 9059, 9062, 9007, 9047, 9053, 9070,
                                9071}) {
    EXPECT_FALSE(SpellBalanceData::offensiveKindFor(id).has_value()) << "spell " << id;
  }
  for (const std::int64_t id : {9014, 9015, 9016, 9017, 9018, 9009, 9013, 9044}) {
    EXPECT_EQ(SpellBalanceData::offensiveKindFor(id), HeadlessSpellKind::attackSingle) << "spell " << id;
  }
  for (const std::int64_t id : {9020, 9021, 9022, 9023, 9024, 9028, 9029, 9043, 9055, 9056, 9061, 9069, 9036, 9039,
                                9045}) {
    EXPECT_EQ(SpellBalanceData::offensiveKindFor(id), HeadlessSpellKind::attackArea) << "spell " << id;
  }
  for (const std::int64_t id : {9010, 9031, 9038, 9040, 9042}) {
    EXPECT_EQ(SpellBalanceData::offensiveKindFor(id), HeadlessSpellKind::channel) << "spell " << id;
  }
}

// Cast through the world with the real rows: a buff in the lockout starts it
// for the attacks and waits for it after one, and a target held on a monster
// far away does not refuse a buff that lands on its caster.
TEST_F(SpellRows, BuffsWithAnUpkeepOrAnAreaShareTheAttackLockoutInTheWorld) {
  for (const std::int64_t buffId : {9031, 9038, 9040, 9042, 9045}) {
    SCOPED_TRACE("spell " + std::to_string(buffId));
    const auto cls = classThatSees(buffId);
    ASSERT_TRUE(cls.has_value());
    // An attack of the class, any but these buffs.
    std::optional<std::int64_t> attack;
    for (const SpellDef* spellRow : Spells::all()) {
      const std::int64_t id = spellRow->id;
      const bool buff = id == 9031 || id == 9036 || id == 9038 || id == 9039 || id == 9040 || id == 9042 || id == 9045;
      if (!buff && SpellBalanceData::offensiveKindFor(id) && SpellAccess::spellVisibleForClassId(*cls, id)) {
        attack = id;
        break;
      }
    }
    ASSERT_TRUE(attack.has_value()) << *cls;
    testing::TestWorld w;
    w.addFloor(1, std::vector<std::string>(30, std::string(30, '.')));
    MutableWorldSim sim(*w.world);
    HeadlessActor& a = w.addActor("c", 1, 5, 5, HeadlessActorArgs{.hunterClassId = std::string(*cls)});
    a.experience = characterExperienceForLevel(1500);
    a.mana = a.maxMana = 100000;
    for (const std::int64_t id : {buffId, *attack}) {
      if (const auto node = teachingNodes().find(id); node != teachingNodes().end()) a.skillPoints.set(node->second, 1);
    }
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = m.y = 25 * 16.0;
    m.hp = m.maxHp = 1000;
    const std::int64_t far = w.world->spawnMonster(std::move(m)).entityId;
    m = HeadlessMonsterSnapshot{};
    m.floorId = 1;
    m.x = m.y = 7 * 16.0;
    m.hp = m.maxHp = 100000;
    const std::int64_t near = w.world->spawnMonster(std::move(m)).entityId;
    // Right after an attack of the class, the buff waits for the lockout.
    a.lastOffensiveSpellId = *attack;
    a.offensiveCooldownSeconds = 2;
    const CastSpellIntent buff{"c", buffId, far};
    EXPECT_EQ(castReasonOf(sim.submitIntent(buff)), "cooldown");
    for (int i = 0; i < 50; ++i) (void)sim.tick(0.05);
    ASSERT_DOUBLE_EQ(a.offensiveCooldownSeconds, 0);
    EXPECT_EQ(castReasonOf(sim.submitIntent(buff)), "<accepted>");
    EXPECT_EQ(a.lastOffensiveSpellId, buffId);
    EXPECT_GT(a.offensiveCooldownSeconds, 0);
    EXPECT_EQ(castReasonOf(sim.submitIntent(CastSpellIntent{"c", *attack, near})), "cooldown");
  }
}

}  // namespace
}  // namespace quill::sim
