// The sustained buffs on the world's tick through the facade: the haste's
// walk speed and mana upkeep, the passive walk speeds of skills, unique items
// and groves, the deny-death and perseverance bills, and the breath of
// forest's pulses.
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/server/mutable_world_sim.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// The class and skill gates are the cast gate's own tests.
class OpenGatePorts : public SpellRulePorts {
 public:
  bool spellVisibleForClass(const std::optional<std::string>&, std::int64_t) override { return true; }
  bool spellLearned(const HeadlessActor&, std::int64_t) override { return true; }
};

class SpellBuffTickTest : public SpellTest {
 protected:
  void SetUp() override {
    balance(R"([
      {"id": 9005, "manaCost": 0, "cooldownSeconds": 0, "speedBonus": 100, "manaPerSecond": 5,
       "manaDrainPercentPerTick": 10},
      {"id": 9006, "manaCost": 0, "cooldownSeconds": 0, "speedBonus": 50},
      {"id": 9034, "manaCost": 0, "cooldownSeconds": 0, "range": 7},
      {"id": 9035, "manaCost": 0, "cooldownSeconds": 0, "buffDurationSeconds": 3, "tickIntervalSeconds": 1,
       "power": {"healBase": 10, "healPerLevel": 0}},
      {"id": 9038, "manaCost": 0, "cooldownSeconds": 0, "manaPerSecond": 4},
      {"id": 9040, "manaCost": 0, "cooldownSeconds": 0}])",
            R"({"offensiveGroupCooldownSeconds": 0})");
    room(1, 60);
    sim.setSpellPorts(gates);
  }
  void TearDown() override {
    UniqueAbilityCatalog::clear();
    SpellTest::TearDown();
  }
  HeadlessActor& hero(const std::string& id, std::int64_t x = 5, std::int64_t y = 5) {
    HeadlessActor& a = t.addActor(id, 1, x, y, HeadlessActorArgs{.hunterClassId = "brawler"});
    a.mana = a.maxMana = 200;
    return a;
  }
  std::vector<SimEvent> ticks(int n) {
    std::vector<SimEvent> out;
    for (int i = 0; i < n; ++i) {
      auto e = sim.tick(0.05);
      out.insert(out.end(), e.begin(), e.end());
    }
    return out;
  }
  // Asks for a step east on every tick for the given seconds, as a client
  // holding the key would, and answers the tiles walked.
  std::int64_t walkEast(const std::string& id, double seconds) {
    const HeadlessActor& a = *t.world->actorState(id);
    const std::int64_t start = a.tileX();
    for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) {
      (void)sim.submitIntent(MoveStartIntent{id, 1, a.tileX(), a.tileY(), 1, 0, 0.0, ++moveSeq});
      (void)sim.tick(0.05);
    }
    return a.tileX() - start;
  }
  double publishedSpeed(const std::string& id) {
    const HeadlessActor& a = *t.world->actorState(id);
    for (const SimEvent& e : sim.submitIntent(MoveStartIntent{id, 1, a.tileX(), a.tileY(), 0, 1, 0.0, ++moveSeq})) {
      if (const auto* m = e.as<MoveStartedEvent>()) return m->speed;
    }
    return -1;
  }

  OpenGatePorts gates;
  MutableWorldSim sim{*t.world};
  std::int64_t moveSeq = 0;
};

TEST_F(SpellBuffTickTest, HasteWalksTheHeroFasterThroughTheFacade) {
  hero("slow", 5, 5);
  hero("fast", 5, 9);
  ASSERT_EQ(castReason(sim.submitIntent(CastSpellIntent{"fast", 9005})), "<accepted>");
  const std::int64_t plain = walkEast("slow", 2.0);
  const std::int64_t hasted = walkEast("fast", 2.0);
  // 32 px/s at level 1 and twice that with a 100 % haste: 4 and 8 tiles in
  // two seconds, give or take the step in flight.
  EXPECT_NEAR(static_cast<double>(plain), 4.0, 1.0);
  EXPECT_NEAR(static_cast<double>(hasted), 8.0, 1.0);
  EXPECT_GT(hasted, plain + 2);
}

TEST_F(SpellBuffTickTest, PublishedSpeedFollowsTheRunningHaste) {
  HeadlessActor& a = hero("h");
  EXPECT_DOUBLE_EQ(publishedSpeed("h"), 32.0);
  ASSERT_EQ(castReason(sim.submitIntent(CastSpellIntent{"h", 9006})), "<accepted>");
  ticks(40);
  EXPECT_DOUBLE_EQ(publishedSpeed("h"), 48.0);
  // Another spell id on the effect over time lends no speed.
  a.eotSpellId = 9010;
  ticks(40);
  EXPECT_DOUBLE_EQ(publishedSpeed("h"), 32.0);
}

TEST_F(SpellBuffTickTest, HasteBillsItsUpkeepEveryTwoSecondsAndEndsWhenUnpaid) {
  HeadlessActor& a = hero("h");
  ASSERT_EQ(castReason(sim.submitIntent(CastSpellIntent{"h", 9005})), "<accepted>");
  a.mana = 200;
  // 10 % of 200 plus 5 a second's flat charge: 25 every two seconds.
  ticks(39);
  EXPECT_EQ(a.mana, 200);
  ticks(1);
  EXPECT_EQ(a.mana, 175);
  ticks(40);
  EXPECT_EQ(a.mana, 150);
  ASSERT_EQ(a.eotSpellId, 9005);
  a.mana = 24;
  a.maxMana = 200;
  // The regeneration's next tick lies beyond these two seconds, so what the
  // mana reads is the failed bill's doing alone.
  a.manaRegenSeconds = 0;
  const auto events = ticks(40);
  EXPECT_FALSE(a.eotSpellId.has_value()) << "an unpaid bill ends the haste";
  EXPECT_EQ(a.mana, 24);
  for (const auto& cast : eventsOf<SpellCastEvent>(events)) EXPECT_NE(cast.spellId, 9005) << "silently";
  EXPECT_DOUBLE_EQ(publishedSpeed("h"), 32.0);
}

TEST_F(SpellBuffTickTest, PassiveSpeedAddsSkillsUniqueItemsAndTheGrove) {
  HeadlessActor& a = hero("h");
  UniqueWeaponAbility boots;
  boots.movementSpeedPercent = 25;
  UniqueAbilityCatalog::registerAbility(990001, boots);
  a.equipment.insert_or_assign(1, HeadlessInventoryEntry{.itemClassId = 990001});
  const double unique = UniqueItemRules::movementSpeedPercentForActor(a);
  ASSERT_GT(unique, 0) << "the ring slot carries the unique ability";
  EXPECT_DOUBLE_EQ(t.world->ports().passiveSpeedPercent(a), unique);
  a.groveSpeedPercent = 20;
  a.groveSpeedSeconds = 1.5;
  EXPECT_DOUBLE_EQ(t.world->ports().passiveSpeedPercent(a), unique + 20);
  EXPECT_DOUBLE_EQ(t.world->naturalPxPerSec(a), 32.0 * (1.0 + (unique + 20) / 100.0));
  // The grove's speed lasts while its timer runs, then leaves with it.
  ticks(31);
  EXPECT_EQ(a.groveSpeedSeconds, 0);
  EXPECT_EQ(a.groveSpeedPercent, 0);
  EXPECT_DOUBLE_EQ(t.world->ports().passiveSpeedPercent(a), unique);
}

TEST_F(SpellBuffTickTest, DenyDeathBillsEverySecondAndSaysWhenItEnds) {
  HeadlessActor& a = hero("n");
  a.denyDeathActive = true;
  a.mana = 9;
  ticks(20);
  EXPECT_EQ(a.mana, 5);
  ticks(20);
  EXPECT_EQ(a.mana, 1);
  const auto events = ticks(20);
  EXPECT_FALSE(a.denyDeathActive);
  EXPECT_EQ(a.mana, 1);
  const auto casts = eventsOf<SpellCastEvent>(events);
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_EQ(casts[0].spellId, 9038);
  EXPECT_EQ(casts[0].buffKind, "deny_death");
  EXPECT_FALSE(casts[0].buffActive);
  EXPECT_TRUE(casts[0].accepted);
  EXPECT_EQ(casts[0].floorId, 0);
}

TEST_F(SpellBuffTickTest, PerseveranceHealsEveryFourSecondsUntilItsBillFails) {
  HeadlessActor& a = hero("p");
  a.maxHp = 300;
  a.hp = 100;
  a.perseveranceEnabled = true;
  a.mana = 4;
  // A tick past four seconds, whatever the rounding of the summed steps.
  const auto first = ticks(81);
  // Two bills of 2 paid (the regeneration may have given 1 back); one pulse
  // of 2 % of 300 (beside a regeneration tick).
  EXPECT_LE(a.mana, 1);
  std::vector<ActorHealedEvent> pulses;
  for (const auto& healed : eventsOf<ActorHealedEvent>(first)) {
    if (healed.spellId == 9040) pulses.push_back(healed);
  }
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_GE(pulses[0].hp, 106);
  EXPECT_LE(a.hp, 108);
  EXPECT_TRUE(a.perseveranceEnabled);
  const auto events = ticks(40);
  EXPECT_FALSE(a.perseveranceEnabled);
  const auto casts = eventsOf<SpellCastEvent>(events);
  ASSERT_FALSE(casts.empty());
  EXPECT_EQ(casts[0].spellId, 9040);
  EXPECT_EQ(casts[0].buffKind, "perseverance");
  EXPECT_FALSE(casts[0].buffActive);
}

// Within one actor's buff step the toggles bill before the regeneration
// refills the mana: a bill that falls due with too little mana ends the
// toggle even when the same step's regeneration would have paid it, and the
// end is told before the regeneration's heal.
TEST_F(SpellBuffTickTest, ToggleBillsComeBeforeTheSameStepsRegeneration) {
  HeadlessActor& a = hero("p");
  a.maxMana = 300;
  a.mana = 1;
  a.perseveranceEnabled = true;
  a.perseveranceBillingCarry = 1.99;
  a.manaRegenSeconds = 3.99;
  const auto events = ticks(1);
  EXPECT_FALSE(a.perseveranceEnabled);
  EXPECT_GT(a.mana, 1) << "the regeneration still ran";
  std::ptrdiff_t ended = -1, regen = -1;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (const auto* c = events[i].as<SpellCastEvent>(); c != nullptr && c->spellId == 9040 && !c->buffActive) {
      if (ended < 0) ended = static_cast<std::ptrdiff_t>(i);
    }
    if (const auto* h = events[i].as<ActorHealedEvent>(); h != nullptr && h->actorId == "p" && !h->spellId) {
      regen = static_cast<std::ptrdiff_t>(i);
    }
  }
  ASSERT_GE(ended, 0);
  ASSERT_GE(regen, 0);
  EXPECT_LT(ended, regen);
}

TEST_F(SpellBuffTickTest, DeadPerseveranceTurnsOff) {
  HeadlessActor& a = hero("p");
  a.perseveranceEnabled = true;
  a.hp = 0;
  const auto casts = eventsOf<SpellCastEvent>(ticks(1));
  EXPECT_FALSE(a.perseveranceEnabled);
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_EQ(casts[0].spellId, 9040);
}

TEST_F(SpellBuffTickTest, BreathOfForestPulsesEverySecondForItsDuration) {
  HeadlessActor& a = hero("b");
  a.maxHp = 300;
  a.hp = 100;
  a.breathOfForestSeconds = 3;
  a.breathOfForestCasterId = "b";
  ticks(20);
  const std::int64_t afterOne = a.hp;
  EXPECT_GT(afterOne, 100);
  ticks(60);
  EXPECT_EQ(a.breathOfForestSeconds, 0);
  const std::int64_t perPulse = afterOne - 100;
  // Three pulses, then the natural regeneration's own share.
  EXPECT_GE(a.hp, 100 + 3 * perPulse);
  EXPECT_LT(a.hp, 100 + 4 * perPulse + 10);
  const std::int64_t settled = a.hp;
  a.breathOfForestSeconds = 0;
  ticks(20);
  EXPECT_LT(a.hp - settled, perPulse) << "no pulse after the breath ran out";
}

// A friend's heal and the breath of the forest wash off what monster spells
// left on the player: their damage over time and their slow; the immunity to
// their next stun stays.
TEST_F(SpellBuffTickTest, FriendHealAndBreathWashOffMonsterSpellDotsAndSlow) {
  hero("healer", 5, 5);
  for (const std::int64_t spell : {9034, 9035}) {
    const std::string id = "v" + std::to_string(spell);
    HeadlessActor& v = hero(id, 6, spell == 9034 ? 5 : 6);
    t.world->monsterDotBook.apply(id, MonsterDotState{42, 7, DamageElement::fire, 3, 5, 1.0, 4, 0, 0});
    v.slowSeconds = 3;
    v.slowFactor = 0.6;
    v.monsterStunImmunitySeconds = 2;
    ASSERT_EQ(castReason(sim.submitIntent(CastSpellIntent{.actorId = "healer", .spellId = spell, .targetActorId = id})),
              "<accepted>")
        << spell;
    EXPECT_TRUE(t.world->monsterDotBook.dotsOn(id).empty()) << spell;
    EXPECT_DOUBLE_EQ(v.slowSeconds, 0) << spell;
    EXPECT_DOUBLE_EQ(v.slowFactor, 1) << spell;
    EXPECT_DOUBLE_EQ(v.monsterStunImmunitySeconds, 2) << spell;
  }
}

// A row that leaves the interval out, or gives 0, pulses at the world's
// breath interval (1 s unless the global rules say otherwise) and ends with
// its duration, taking its ward along.
TEST_F(SpellBuffTickTest, BreathOfForestWithoutAnIntervalPulsesAtTheWorldsInterval) {
  struct Case {
    const char* name;
    const char* interval;  // the row's interval key, or empty
    const char* global;
    int pulses;
  };
  const Case cases[] = {
      {"no interval in the row", "", "{}", 3},
      {"an interval of 0", R"("tickIntervalSeconds": 0,)", "{}", 3},
      {"a negative interval", R"("tickIntervalSeconds": -2,)", "{}", 3},
      {"no interval, a global breath interval of 0.5 s", "", R"({"breathOfForestTickSeconds": 0.5})", 6},
      {"the row's own interval wins", R"("tickIntervalSeconds": 1.5,)", R"({"breathOfForestTickSeconds": 0.5})", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    balance(std::string(R"([{"id": 9035, )") + c.interval +
                R"( "buffDurationSeconds": 3, "power": {"healBase": 50, "healPerLevel": 0}}])",
            c.global);
    const std::string id = "b" + std::to_string(n++);
    HeadlessActor& a = hero(id, 5 + 3 * n, 5);
    a.maxHp = 2000;
    a.hp = 100;
    a.breathOfForestSeconds = 3;
    a.breathOfForestCasterId = id;
    a.breathOfForestWard = true;
    int pulses = 0;
    for (int i = 0; i < 100; ++i) {  // 5 s
      const std::int64_t before = a.hp;
      (void)sim.tick(0.05);
      if (a.hp - before >= 50) ++pulses;
    }
    EXPECT_EQ(pulses, c.pulses) << c.name;
    EXPECT_EQ(a.breathOfForestSeconds, 0) << c.name;
    EXPECT_FALSE(a.breathOfForestWard) << c.name << ": the ward ends with the breath";
    t.world->removeActor(id);
  }
}

}  // namespace
}  // namespace quill::sim::testing
