// The world's spell ports: paid hits resolved by combat, the skill
// loadout's modifiers and the gear's surcharges as the spell rules see them.
#include "sim/combat/combat_authority.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_math.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// Runs spells through the world's default ports instead of the recording ones, so paid hits change
// real hit points, and gear and skills alter damage, mana cost and cooldowns. Most tests prepare a
// caster, perhaps with a ring or skill points, and then call a spell rule or a port directly. The
// two stealth tests build a world of their own and submit intents to a MutableWorldSim, because
// they need the whole path of a cast. Ring abilities sit in a shared catalogue under this one
// class id, which has to be emptied between tests.
constexpr std::int64_t kRingClassId = 880001;

class SpellPortsTest : public SpellTest {
 protected:
  void SetUp() override {
    // For 9002 and 9003 the X terms are zero and the minimum equals the maximum, so the power does
    // not vary and the tests can compare hits exactly.
    balance(R"([
      {"id": 9003, "manaCost": 100, "cooldownSeconds": 10, "range": 7, "areaRadius": 2,
       "power": {"damageMinX": 0, "damageMinY": 200, "damageMaxX": 0, "damageMaxY": 200}},
      {"id": 9002, "manaCost": 100, "cooldownSeconds": 10, "range": 7,
       "power": {"damageMinX": 0, "damageMinY": 200, "damageMaxX": 0, "damageMaxY": 200}},
      {"id": 9050, "manaCost": 100, "cooldownSeconds": 10},
      {"id": 9008, "manaCost": 10, "range": 7, "chainJumps": 2},
      {"id": 9031, "manaCost": 50},
      {"id": 9032, "manaCost": 5, "cooldownSeconds": 10, "buffDurationSeconds": 5, "damageMultiplier": 2},
      {"id": 9033, "manaCost": 5, "cooldownSeconds": 10}])",
            R"({"offensiveGroupCooldownSeconds": 0})");
    room(1);
  }
  // The base version must still be called, because it clears the balance; without it these spells
  // would remain loaded for the next test.
  void TearDown() override {
    UniqueAbilityCatalog::clear();
    SpellTest::TearDown();
  }
  HeadlessActor& caster(const std::string& cls = "fireMage") {
    HeadlessActor& a = t.addActor("c", 1, 10, 10, HeadlessActorArgs{.hunterClassId = cls});
    // Sets both the pool and its ceiling, so spells costing 100 can be paid for several times
    // over.
    a.mana = a.maxMana = 1000;
    return a;
  }
  // The ability is looked up by class id and not stored on the item, so two wearers in one test
  // would share one entry.
  void wearRing(HeadlessActor& a, UniqueWeaponAbility ability) {
    UniqueAbilityCatalog::registerAbility(kRingClassId, std::move(ability));
    a.equipment[3] = HeadlessInventoryEntry{.itemClassId = kRingClassId};
  }
  SpellRulePorts& world() { return SpellRulePorts::defaults(); }
};

TEST_F(SpellPortsTest, SpellHitsAreMitigatedByTheVictimsResistance) {
  caster();
  auto& plain = monster(1, 13, 10, 100000);
  // Both monsters stand on the tile the area is centred on and have hit points to spare, so
  // resistance is the only difference between the two hits. The hits are expected in spawn order.
  auto& resistant = monster(1, 13, 10, 100000);
  resistant.resistances.fireResistancePercent = 50;
  const auto events = SpellAuthority::attackArea(worldCtx(), CastSpellIntent{"c", 9003, {}, {}, 13, 10});
  const auto hits = eventsOf<EntityDamagedEvent>(events);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].entityId, plain.entityId);
  EXPECT_EQ(hits[0].element, "fire");
  // A hit of 1 would leave no room for a smaller one that still does damage, so the comparison
  // below needs more than that.
  EXPECT_GT(hits[0].damageDealt, 1);
  EXPECT_LT(hits[1].damageDealt, hits[0].damageDealt) << "half the fire is resisted";
  // Unlike the recording ports, the world's ports take the reported damage off the victim.
  EXPECT_EQ(100000 - plain.hp, hits[0].damageDealt);
}

TEST_F(SpellPortsTest, SpellHitOnAFrozenMonsterShattersTheFreeze) {
  caster();
  auto& m = monster(1, 13, 10, 100000);
  // Struck by the same cast without being frozen, so its hit shows what the damage is without the
  // shatter.
  auto& twin = monster(1, 13, 10, 100000);
  m.freezeRemainingSeconds = 3;
  const auto hits =
      eventsOf<EntityDamagedEvent>(SpellAuthority::attackArea(worldCtx(), CastSpellIntent{"c", 9003, {}, {}, 13, 10}));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(m.freezeRemainingSeconds, 0);
  EXPECT_GT(hits[0].damageDealt, hits[1].damageDealt) << "the shatter adds to the hit";
  EXPECT_EQ(100000 - twin.hp, hits[1].damageDealt);
}

TEST_F(SpellPortsTest, SpellHitKillsAndNamesTheCaster) {
  caster();
  // Two hit points against a power of 200, so a single hit is sure to kill.
  auto& m = monster(1, 13, 10, 2);
  const auto events = SpellAuthority::attackSingle(worldCtx(), CastSpellIntent{"c", 9002, m.entityId});
  const auto killed = eventsOf<EntityKilledEvent>(events);
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0].actorId, "c");
  EXPECT_FALSE(m.alive);
}

TEST_F(SpellPortsTest, OwnSummonIsNeverHitThroughCombat) {
  caster();
  auto& pet = monster(1, 13, 10, 100);
  // The owner is the caster itself. The pet stands in the centre of the area, so ownership is what
  // spares it.
  pet.disposition = MonsterDisposition{"c", "summon-c"};
  EXPECT_TRUE(SpellAuthority::attackArea(worldCtx(), CastSpellIntent{"c", 9003, {}, {}, 13, 10}).empty());
  EXPECT_EQ(pet.hp, 100);
}

TEST_F(SpellPortsTest, TuningScalesEverySpellsOutgoingDamage) {
  // Equal power, but chain lightning carries a 0.64 multiplier.
  balance(R"([
      {"id": 9002, "power": {"damageMinX": 0, "damageMinY": 500, "damageMaxX": 0, "damageMaxY": 500}},
      {"id": 9008, "power": {"damageMinX": 0, "damageMinY": 500, "damageMaxX": 0, "damageMaxY": 500}}])");
  HeadlessActor& a = caster("energyMage");
  const std::int64_t plain = world().outgoingSpellDamage(*t.world, a, 9002, "lightning");
  const std::int64_t tuned = world().outgoingSpellDamage(*t.world, a, 9008, "lightning");
  // Damage is a whole number, so the comparison allows 1.0 for rounding; a plain hit of only a few
  // points would make that allowance meaningless. A plain 500 should come out near 320.
  ASSERT_GT(plain, 10);
  EXPECT_NEAR(static_cast<double>(tuned), static_cast<double>(plain) * 0.64, 1.0);
}

TEST_F(SpellPortsTest, GearAbilitiesRaiseTheManaCost) {
  HeadlessActor& a = caster();
  // The same cost without the ring, 100, is the base for the surcharges below.
  EXPECT_EQ(SpellPowerMana::castCostForActor(world(), 9003, 100, a), 100);
  UniqueWeaponAbility ability;
  ability.cooldownReductionPercent = 10;
  ability.spellDamagePercent = 5;
  ability.groundSlamBonusDamagePercent = 10;
  wearRing(a, ability);
  // 10 points of cooldown reduction: +40 % on every spell; 5 points of spell
  // damage: +20 % on offensive spells; the ground slam bonus only on 9050.
  EXPECT_EQ(SpellPowerMana::castCostForActor(world(), 9031, 50, a), 70);
  // The surcharges are added together, not compounded: 100 * (1 + 0.4 + 0.2) = 160, where
  // multiplying them would give 168.
  EXPECT_EQ(SpellPowerMana::castCostForActor(world(), 9003, 100, a), 160);
  // Ground Slam pays all three: 40 + 20 + 40 = 100 % more, which doubles the cost.
  EXPECT_EQ(SpellPowerMana::castCostForActor(world(), 9050, 100, a), 200);
  const auto abilities = world().manaSurchargeAbilities(a);
  ASSERT_EQ(abilities.size(), 1u);
  EXPECT_EQ(SpellPowerMana::surchargeLines(abilities[0]),
            (std::vector<std::string>{"+40% mana cost of all spells", "+20% mana cost of offensive spells",
                                      "+40% mana cost of Ground Slam"}));
}

TEST_F(SpellPortsTest, GearCooldownReductionShortensCooldowns) {
  HeadlessActor& a = caster();
  UniqueWeaponAbility ability;
  ability.cooldownReductionPercent = 20;
  wearRing(a, ability);
  EXPECT_DOUBLE_EQ(world().cooldownMultiplier(a), 0.8);
  // The cooldown of 10 s is cut when it is started, so the stored value is already 10 * 0.8 = 8 s.
  SpellCastGate::startCooldowns(world(), a, 9003);
  EXPECT_DOUBLE_EQ(a.spellCooldowns[9003], 8.0);
}

// The stealth spells start their cooldown when the stealth ends; a strike
// that ends it starts the same cooldown a cast would, cut by the gear.
TEST_F(SpellPortsTest, AStrikeThatEndsAStealthStartsItsCooldownCutByTheGear) {
  // Opens the class and skill gates and inherits the rest from SpellRulePorts, so damage and
  // cooldowns still follow the world's rules.
  struct OpenPorts : SpellRulePorts {
    bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return true; }
    bool spellLearned(const HeadlessActor&, std::int64_t) override { return true; }
  };
  struct Case {
    std::int64_t stealth;
    double ringCut;
    double cooldown;
  };
  // The first row has no ring and gives the plain 10 s; the others show that both stealths get the
  // same 20 % cut.
  for (const Case c : {Case{9033, 0, 10.0}, Case{9033, 20, 8.0}, Case{9032, 20, 8.0}}) {
    SCOPED_TRACE(::testing::Message() << "stealth " << c.stealth << " ring " << c.ringCut);
    // A new world for each pass, so no cooldown, spent mana or stealth carries over from the row
    // before.
    TestWorld w;
    w.addFloor(1, std::vector<std::string>(20, std::string(20, '.')));
    MutableWorldSim s(*w.world);
    OpenPorts open;
    s.setSpellPorts(open);
    HeadlessActor& a = w.addActor("c", 1, 10, 10, HeadlessActorArgs{.hunterClassId = std::string("stalker")});
    a.mana = a.maxMana = 1000;
    if (c.ringCut > 0) {
      UniqueWeaponAbility ability;
      ability.cooldownReductionPercent = c.ringCut;
      wearRing(a, ability);
    }
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    // Tile 13 in pixels, three tiles from the caster and within the range of 7 that spell 9002
    // has.
    m.x = 13 * 16.0;
    m.y = 10 * 16.0;
    m.hp = m.maxHp = 100000;
    m.aiType = MonsterAiType::idle;
    const std::int64_t mark = w.world->spawnMonster(std::move(m)).entityId;
    ASSERT_EQ(castReason(s.submitIntent(CastSpellIntent{"c", c.stealth, mark})), "<accepted>");
    // The two stealths show in different fields, so either one being set is enough.
    EXPECT_TRUE(a.stalk || a.nightDashSeconds > 0) << "the stealth is on";
    EXPECT_FALSE(a.spellCooldowns.contains(c.stealth)) << "no cooldown while the stealth lasts";
    ASSERT_EQ(castReason(s.submitIntent(CastSpellIntent{"c", 9002, mark})), "<accepted>");
    EXPECT_FALSE(a.stalk);
    EXPECT_EQ(a.nightDashSeconds, 0);
    // Must come before the lookup below: operator[] inserts a missing entry as zero, which would
    // hide that no cooldown was started.
    ASSERT_TRUE(a.spellCooldowns.contains(c.stealth));
    EXPECT_DOUBLE_EQ(a.spellCooldowns[c.stealth], c.cooldown);
    // Empties the catalogue between rows; TearDown covers the case where an ASSERT leaves the loop
    // early.
    UniqueAbilityCatalog::clear();
  }
}

// The strike that ends a night dash opens the shadow step: it lands for the
// dash's multiplier, raised by the skills' shadow-step bonus.
TEST_F(SpellPortsTest, TheShadowStepRaisesTheStrikeByTheDashAndTheSkills) {
  struct OpenPorts : SpellRulePorts {
    bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return true; }
    bool spellLearned(const HeadlessActor&, std::int64_t) override { return true; }
  };
  // Returns the damage of one strike in a world of its own, so the four calls below differ only in
  // the dash and the skill points. It uses EXPECT because ASSERT cannot return from a function
  // that yields a value, and returns 0 when nothing was hit so that hits[0] is not read from an
  // empty list.
  const auto strike = [&](bool dash, SkillAllocation points) {
    TestWorld w;
    w.addFloor(1, std::vector<std::string>(20, std::string(20, '.')));
    MutableWorldSim s(*w.world);
    OpenPorts open;
    s.setSpellPorts(open);
    HeadlessActor& a = w.addActor("c", 1, 10, 10, HeadlessActorArgs{.hunterClassId = std::string("stalker")});
    a.mana = a.maxMana = 1000;
    a.skillPoints = std::move(points);
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = 13 * 16.0;
    m.y = 10 * 16.0;
    m.hp = m.maxHp = 100000;
    m.aiType = MonsterAiType::idle;
    const std::int64_t mark = w.world->spawnMonster(std::move(m)).entityId;
    if (dash) {
      EXPECT_EQ(castReason(s.submitIntent(CastSpellIntent{"c", 9032})), "<accepted>");
    }
    const auto hits = eventsOf<EntityDamagedEvent>(s.submitIntent(CastSpellIntent{"c", 9002, mark}));
    EXPECT_EQ(hits.size(), 1u);
    return hits.empty() ? std::int64_t{0} : hits[0].damageDealt;
  };
  const std::int64_t plain = strike(false, {});
  ASSERT_GT(plain, 0);
  // The factor 2 is the damageMultiplier of 9032 in the balance above.
  EXPECT_EQ(strike(true, {}), plain * 2);
  const SkillAllocation shadeStrike{{"shade_strike_1", 1}};
  EXPECT_EQ(strike(false, shadeStrike), plain) << "the bonus needs the window";
  // With a plain strike of 200, the dash alone gives 400 and the dash with this skill 450. The
  // product is rounded to the nearest whole number before comparing.
  EXPECT_EQ(strike(true, shadeStrike), static_cast<std::int64_t>(std::llround(plain * 2.25)));
}

TEST_F(SpellPortsTest, SkillNodesReachTheSpellRules) {
  HeadlessActor& a = caster("energyMage");
  EXPECT_EQ(world().chainBonusJumps(&a, 9008), 0);
  // Each of the two nodes adds one jump.
  a.skillPoints = SkillAllocation{{"arc_1", 1}, {"arc_2", 1}};
  EXPECT_EQ(world().chainBonusJumps(&a, 9008), 2);
  EXPECT_EQ(world().chainBonusJumps(&a, 9002), 0) << "only chain lightning jumps further";
  // A missing actor is allowed and simply has no bonus.
  EXPECT_EQ(world().chainBonusJumps(nullptr, 9008), 0);
}

TEST_F(SpellPortsTest, OnHitRestoreGivesTheCasterItsLifeSteal) {
  HeadlessActor& a = caster();
  UniqueWeaponAbility ability;
  ability.lifeStealPercent = 10;
  wearRing(a, ability);
  // Lowered first so that there is room to heal.
  a.hp = 50;
  const auto events = world().onHitResourceRestore(*t.world, "c", 100, 9003);
  EXPECT_GT(a.hp, 50);
  EXPECT_EQ(eventsOf<ActorHealedEvent>(events).size(), 1u);
  // Without a caster id, or with an amount of zero, nothing is restored and no event is sent.
  EXPECT_TRUE(world().onHitResourceRestore(*t.world, "", 100, 9003).empty());
  EXPECT_TRUE(world().onHitResourceRestore(*t.world, "c", 0, 9003).empty());
}

TEST_F(SpellPortsTest, SkillPercentRaisesAPaidSpellHit) {
  HeadlessActor& a = caster("energyMage");
  auto& m = monster(1, 13, 10, 1'000'000);
  const auto hitOnce = [&] {
    // Cleared so that a cooldown from the previous call cannot affect this one.
    a.spellCooldowns.clear();
    const auto hits =
        eventsOf<EntityDamagedEvent>(SpellAuthority::attackSingle(worldCtx(), CastSpellIntent{"c", 9002, m.entityId}));
    return hits.empty() ? std::int64_t{0} : hits[0].damageDealt;
  };
  const std::int64_t plain = hitOnce();
  // The 15 % check below compares two separate hits, so it only means something if equal hits come
  // out equal. A plain 200 should become 230.
  ASSERT_EQ(hitOnce(), plain) << "a fixed power rolls the same hit";
  a.skillPoints = SkillAllocation{{"supercharge_1", 1}};
  EXPECT_EQ(hitOnce(), roundHalfAway(static_cast<double>(plain) * 1.15));
}

TEST_F(SpellPortsTest, PaidSpellHitsChargeTheCastersTrap) {
  caster("archer");
  auto& m = monster(1, 13, 10, 1'000'000);
  auto& other = monster(1, 14, 10, 1'000'000);
  // The trap is put straight into the world, keyed by its owner, so no trap spell has to be cast
  // first.
  t.world->spells.finalTraps.insert_or_assign("c", FinalTrapState{.ownerActorId = "c", .floorId = 1, .tileX = 10,
                                                                  .tileY = 10, .remainingSeconds = 30});
  const auto events = SpellAuthority::attackSingle(worldCtx(), CastSpellIntent{"c", 9002, m.entityId});
  const auto status = eventsOf<FinalTrapStatusEvent>(events);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].charges, 1);
  // Charges are kept per victim, under "monster:" and the entity id. The monster that was not
  // struck has no entry at all, so its lookup below gives null and not zero.
  const std::int64_t* charges = t.world->spells.finalTraps.get("c")->charges.get("monster:" + std::to_string(m.entityId));
  ASSERT_NE(charges, nullptr);
  EXPECT_EQ(*charges, 1);
  EXPECT_EQ(t.world->spells.finalTraps.get("c")->charges.get("monster:" + std::to_string(other.entityId)), nullptr);
}

TEST(SpellLevelBonusTest, FollowsTheRuneCurve) {
  // Negative levels count as zero. The bonus is no fixed multiple of the level: 10 gives 13, a
  // ratio of 1.3, while 500 gives 600, a ratio of 1.2.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {10, 13}, {500, 600}};
  for (const auto& [level, bonus] : cases) EXPECT_EQ(spellLevelBonus(level), bonus) << level;
}

}  // namespace
}  // namespace quill::sim::testing
