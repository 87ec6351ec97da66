/*
 * Drives the cast gate over a small spell table and checks what it refuses, charges and locks.
 * validate answers with a verdict, a reason, a cost and a toggle flag; applyPayment then takes
 * that cost from the actor and starts the offensive lockout, while startCooldowns sets the spell's
 * own wait. The actor carries the state from one call to the next, so the order of calls inside a
 * test matters. The last two tests check the arithmetic of mana surcharges and periodic bills with
 * no cast at all.
 */
#include "sim/spells/spell_cast_gate.h"

#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// The answers are plain fields, so a test flips one of them to close one gate. The defaults let a
// cast through: visible, learned, no surcharge, cooldowns unscaled.
class GatePorts : public SpellRulePorts {
 public:
  bool visible = true;
  bool learned = true;
  std::vector<ManaSurchargeAbility> abilities;
  double multiplier = 1.0;
  bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return visible; }
  bool spellLearned(const HeadlessActor&, std::int64_t) override { return learned; }
  std::vector<ManaSurchargeAbility> manaSurchargeAbilities(const HeadlessActor&) override { return abilities; }
  double cooldownMultiplier(const HeadlessActor&) override { return multiplier; }
};

class CastGateTest : public SpellTest {
 protected:
  void SetUp() override {
    balance(R"([{"id": 9002, "manaCost": 20, "cooldownSeconds": 0, "power": {"damageMinX": 1}},
                {"id": 9003, "manaCost": 20, "cooldownSeconds": 3, "power": {"damageMinX": 1}},
                {"id": 9001, "manaCost": 10, "cooldownSeconds": 1.5},
                {"id": 9005, "manaCost": 999, "cooldownSeconds": 20},
                {"id": 9006, "manaCost": 10, "cooldownSeconds": 20},
                {"id": 9007, "manaCost": 0},
                {"id": 9032, "manaCost": 0, "cooldownSeconds": 8},
                {"id": 9050, "manaCost": 0, "cooldownSeconds": 1, "areaRadius": 2, "power": {"damageMinX": 1}},
                {"id": 9059, "manaCost": 0},
                {"id": 9020, "manaCost": 0, "unlockLevel": 50}])",
            R"({"offensiveGroupCooldownSeconds": 2.0, "groundSlamTankCooldownSeconds": 3.0})");
  }
  HeadlessActor actor{"a", 1, 32, 32};
  GatePorts gate;
};

TEST_F(CastGateTest, RefusalOrder) {
  struct Case {
    const char* name;
    std::int64_t spellId;
    // A plain function pointer: the lambdas below capture nothing and can change only the actor
    // and ports handed to them.
    void (*prepare)(HeadlessActor&, GatePorts&);
    const char* reason;
  };
  // The first case gives two grounds at once, no hit points and a stun of 2 seconds, and expects
  // the death to answer. The later ones change at most one thing, so each reason is seen by
  // itself.
  const Case cases[] = {
      {"dead wins over stunned", 9002, [](HeadlessActor& a, GatePorts&) { a.hp = 0, a.stunSeconds = 2; }, "dead"},
      {"stunned", 9002, [](HeadlessActor& a, GatePorts&) { a.stunSeconds = 2; }, "stunned"},
      {"unknown spell", 9999, [](HeadlessActor&, GatePorts&) {}, "unknown"},
      {"a light spell on the night reign floor", 9007, [](HeadlessActor& a, GatePorts&) { a.floorId = 104; },
       "night_reign_darkness"},
      {"another class's spell", 9002, [](HeadlessActor&, GatePorts& g) { g.visible = false; }, "class"},
      {"captured summon without a creature", 9059, [](HeadlessActor&, GatePorts&) {}, "locked"},
      {"below the unlock level", 9020, [](HeadlessActor&, GatePorts&) {}, "level"},
      {"a skill spell not learned", 9002, [](HeadlessActor&, GatePorts& g) { g.learned = false; }, "skill"},
      {"night dash while it runs", 9032, [](HeadlessActor& a, GatePorts&) { a.nightDashSeconds = 1; }, "active"},
      {"on cooldown", 9003, [](HeadlessActor& a, GatePorts&) { a.spellCooldowns[9003] = 0.5; }, "cooldown"},
      {"not enough mana", 9002, [](HeadlessActor& a, GatePorts&) { a.mana = 19; }, "mana"},
  };
  for (const Case& c : cases) {
    // A new actor and new ports for each case, so a stun or cooldown set by one cannot answer for
    // the next.
    HeadlessActor a("a", 1, 32, 32);
    GatePorts g;
    c.prepare(a, g);
    const auto r = SpellCastGate::validate(g, a, false, c.spellId);
    EXPECT_FALSE(r.allowed) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
  }
}

TEST_F(CastGateTest, TogglesAndFreeSpells) {
  // The toggle has to be recognised before the mana check: 9005 costs 999 and the actor has 0, yet
  // switching it off is allowed. 9006 costs 10 and is refused for mana, because the running haste
  // has another id.
  actor.eotSpellId = 9005;
  actor.mana = 0;
  const auto off = SpellCastGate::validate(gate, actor, false, 9005);
  EXPECT_TRUE(off.allowed && off.toggleOff) << "switching the active haste off needs no mana";
  const auto other = SpellCastGate::validate(gate, actor, false, 9006);
  EXPECT_EQ(other.reason, "mana") << "the other haste is an ordinary cast";
  const auto free = SpellCastGate::validate(gate, actor, false, 9007);
  EXPECT_TRUE(free.allowed && !free.toggleOff);
  EXPECT_EQ(free.manaCost, 0);
}

// What a held hotbar key may not repeat: every spell whose second cast the
// gate takes as switching it off, and nothing else.
TEST_F(CastGateTest, TheSpellsASecondCastSwitchesOff) {
  for (const std::int64_t id : {9005, 9006, 9031, 9033, 9038, 9040, 9041, 9042, 9054, 9059, 9072}) {
    EXPECT_TRUE(SpellCastGate::secondCastSwitchesOff(id)) << id;
  }
  // Night Dash is refused while it runs, not switched off; the others are
  // plain casts.
  for (const std::int64_t id : {9001, 9002, 9003, 9032, 9050, 9060, 9999}) {
    EXPECT_FALSE(SpellCastGate::secondCastSwitchesOff(id)) << id;
  }
  // The answer is the gate's own: a haste that runs is switched off by it.
  actor.eotSpellId = 9006;
  EXPECT_TRUE(SpellCastGate::validate(gate, actor, false, 9006).toggleOff);
}

TEST_F(CastGateTest, OffensiveGroupLockout) {
  actor.mana = actor.maxMana = 500;
  const auto paid = SpellCastGate::validate(gate, actor, false, 9002);
  ASSERT_TRUE(paid.allowed);
  // validate leaves the actor as it was; the payment is what changes it. 500 - 20 leaves 480, and
  // the group lockout of 2 seconds starts with 9002 remembered as the spell that caused it.
  SpellCastGate::applyPayment(gate, actor, 9002, paid.manaCost);
  EXPECT_EQ(actor.mana, 480);
  EXPECT_DOUBLE_EQ(actor.offensiveCooldownSeconds, 2.0);
  EXPECT_TRUE(SpellCastGate::validate(gate, actor, false, 9002).allowed) << "the cast spell waits only for itself";
  EXPECT_EQ(SpellCastGate::validate(gate, actor, false, 9003).reason, "cooldown");
  EXPECT_TRUE(SpellCastGate::validate(gate, actor, false, 9001).allowed) << "heals are not offensive";
  // 40 steps of 0.05 s are the whole 2 seconds. 9003 was never paid for, so no cooldown of its own
  // holds it back once the group's lockout is over.
  for (int i = 0; i < 40; ++i) actor.tickOffensiveLockout(0.05);
  EXPECT_TRUE(SpellCastGate::validate(gate, actor, false, 9003).allowed);
  EXPECT_FALSE(actor.lastOffensiveSpellId);
}

TEST_F(CastGateTest, CooldownsEndExactlyAndOnlyGrow) {
  actor.spellCooldowns[9003] = 0.05;
  actor.spellCooldowns[9001] = 0.2;
  SpellCastGate::tickSpellCooldowns(actor, 0.05);
  // Asked with contains, because the index operator would insert the missing entry and upset the
  // size checked below.
  EXPECT_FALSE(actor.spellCooldowns.contains(9003)) << "an entry equal to the step ends in it";
  // Raising keeps the longer wait: 0.2 - 0.05 leaves 0.15, and the 0.01 asked for here does not
  // shorten it.
  SpellCastGate::_raiseSpellCooldown(actor, 9001, 0.01);
  EXPECT_NEAR(actor.spellCooldowns[9001], 0.15, 1e-12);
  SpellCastGate::applyAllSpellCooldown(actor, 0);
  EXPECT_EQ(actor.spellCooldowns.size(), 1u) << "a floor of 0 seconds changes nothing";
  // A floor above 0 gives an entry to each spell in the balance table, including those that had no
  // cooldown running.
  SpellCastGate::applyAllSpellCooldown(actor, 1);
  EXPECT_EQ(actor.spellCooldowns.size(), SpellBalanceData::byId().size());
}

TEST_F(CastGateTest, GroundSlamOfABrawlerUsesTheTankFloor) {
  actor.hunterClassId = "brawler";
  gate.multiplier = 0.5;
  // The brawler's floor of 3 s replaces the row's 1 s before the multiplier applies: 3 * 0.5 =
  // 1.5. The mage keeps the row's own second: 1 * 0.5 = 0.5.
  SpellCastGate::startCooldowns(gate, actor, 9050);
  EXPECT_DOUBLE_EQ(actor.spellCooldowns[9050], 1.5);
  HeadlessActor mage("m", 1, 0, 0);
  SpellCastGate::startCooldowns(gate, mage, 9050);
  EXPECT_DOUBLE_EQ(mage.spellCooldowns[9050], 0.5);
}

TEST_F(CastGateTest, ManaSurcharges) {
  const std::vector<ManaSurchargeAbility> two(2, ManaSurchargeAbility{.cooldownReductionPercent = 30});
  EXPECT_DOUBLE_EQ(SpellPowerMana::surchargePercent(9001, two), 200.0) << "summed, capped at 50 points, 4 each";
  const std::vector<ManaSurchargeAbility> echo{ManaSurchargeAbility{.echoChancePercent = 12.5}};
  EXPECT_EQ(SpellPowerMana::scale(9002, 100, echo), 113) << "112.5 rounds away from zero";
  EXPECT_EQ(SpellPowerMana::scale(9001, 100, echo), 100) << "echo surcharges offensive spells only";
  // The lines show the rates: cooldown reduction and Ground Slam damage cost 4 % a point (10 gives
  // 40, 2.5 gives 10), echo chance 1 % a point.
  EXPECT_EQ(SpellPowerMana::surchargeLines(ManaSurchargeAbility{.cooldownReductionPercent = 10}),
            (std::vector<std::string>{"+40% mana cost of all spells"}));
  EXPECT_EQ(SpellPowerMana::surchargeLines(ManaSurchargeAbility{.groundSlamDamagePercent = 2.5}),
            (std::vector<std::string>{"+10% mana cost of Ground Slam"}));
  EXPECT_EQ(SpellPowerMana::surchargeLines(ManaSurchargeAbility{.echoChancePercent = 2.5}),
            (std::vector<std::string>{"+2.5% mana cost of offensive spells"}));
}

TEST(PeriodicManaBill, ChargesWholePeriodsUntilExhausted) {
  // 5 seconds hold two periods of 2. The first bill takes 20 of 30, the second finds 10 and fails,
  // so the carry drops to 0 and the mana stays at 10. Below, 0.5 + 1.0 is short of a period and is
  // carried on, and a bill of 0 leaves even the carry alone.
  EXPECT_EQ(billPeriodicMana(20, 30, 0, 5, 2), (PeriodicManaBill{0, 10, 20, true}));
  EXPECT_EQ(billPeriodicMana(20, 100, 0.5, 1.0, 2), (PeriodicManaBill{1.5, 100, 0, false}));
  EXPECT_EQ(billPeriodicMana(0, 100, 0.5, 9, 2), (PeriodicManaBill{0.5, 100, 0, false}));
}

}  // namespace
}  // namespace quill::sim::testing
