// The final trap: laying, charging, setting off, paying for charges, and
// every way it ends.
#include "sim/spells/final_trap_authority.h"
#include "sim/world/final_trap_charges.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// Each test starts with a trap of radius 0 that lasts 5 seconds, and with rooms 1 and 2 so that an
// owner can change floors. Spell 9072 costs no mana to lay here, so a drop in the owner's mana
// after the trap goes off comes from paying for charges.
class FinalTrapTest : public SpellTest {
 protected:
  void SetUp() override {
    trapBalance(0);
    room(1);
    room(2);
  }
  // Replaces the spell's balance entry. Tests that need a wider trap call it before lay(), so the
  // cast and the later ticks see the same radius.
  static void trapBalance(std::int64_t radius) {
    balance(R"([{"id": 9072, "manaCost": 0, "cooldownSeconds": 30, "buffDurationSeconds": 5, "areaRadius": )" +
            std::to_string(radius) + "}]");
  }
  // Adds the actor "o", the id that lay(), charge() and chargesOn() have built in, so tests call
  // it first. The 1000 mana covers a full 20 charges at 50 each; a test about running short lowers
  // it after laying.
  HeadlessActor& owner(std::int64_t x = 10, std::int64_t y = 10) {
    HeadlessActor& a = t.addActor("o", 1, x, y, HeadlessActorArgs{.hunterClassId = std::string("archer")});
    a.mana = a.maxMana = 1000;
    a.pvpEnabled = true;
    return a;
  }
  // Goes through the ordinary cast path. While a trap lies, a second call cancels it instead of
  // laying another.
  std::vector<SimEvent> lay() { return SpellAuthority::applyCastSpell(ctx(), CastSpellIntent{"o", 9072}); }
  std::vector<SimEvent> tick(double dt = 0.05) { return FinalTrapAuthority::tick(*t.world, ports, dt); }
  // Charges are booked under a plain key, so no such monster has to exist. Refused hits pass
  // unnoticed here; read the count back with chargesOn().
  void charge(const std::string& key, int hits) {
    for (int i = 0; i < hits; ++i) {
      (void)FinalTrapCharges::registerHit(t.world->spells, "ranged", "o", false, std::nullopt, key);
    }
  }
  // Gives 0 both when the key has no charges and when there is no trap at all, so a 0 does not
  // show that the trap still lies; isActive tells that.
  std::int64_t chargesOn(const std::string& key) {
    const FinalTrapState* trap = t.world->spells.finalTraps.get("o");
    const std::int64_t* n = trap != nullptr ? trap->charges.get(key) : nullptr;
    return n != nullptr ? *n : 0;
  }
  // A trap closes with two events: a status that is no longer active and a cast that switches the
  // buff off. Only the last event of each kind is looked at, so earlier ones in the same list do
  // not matter.
  static bool closesTrap(const std::vector<SimEvent>& events) {
    const auto status = eventsOf<FinalTrapStatusEvent>(events);
    const auto casts = eventsOf<SpellCastEvent>(events);
    return !status.empty() && !status.back().active && !casts.empty() && !casts.back().buffActive &&
           casts.back().buffKind == "final_trap";
  }
};

TEST_F(FinalTrapTest, LayingIsAcceptedOnTheCastersTileAndHoldsTheCooldown) {
  HeadlessActor& o = owner();
  const auto events = lay();
  const auto casts = eventsOf<SpellCastEvent>(events);
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_TRUE(casts[0].accepted);
  EXPECT_EQ(casts[0].buffKind, "final_trap");
  EXPECT_DOUBLE_EQ(casts[0].buffSeconds, 5);
  // The intent names no tile, so 10, 10 comes from where the caster stands.
  EXPECT_EQ(casts[0].toTileX, 10);
  EXPECT_EQ(casts[0].toTileY, 10);
  const auto status = eventsOf<FinalTrapStatusEvent>(events);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_TRUE(status[0].active);
  EXPECT_TRUE(FinalTrapAuthority::isActive(*t.world, "o"));
  EXPECT_EQ(o.spellCooldowns.get(9072), nullptr) << "the cooldown starts when the trap ends";
}

TEST_F(FinalTrapTest, ChargingHitsTable) {
  owner();
  (void)lay();
  struct Case {
    const char* kind;
    bool paid;
    std::optional<std::int64_t> spellId;
    bool charges;
  };
  // The two accepted rows give the total of 2 checked below. The trap's own spell, 9072, is
  // refused even when paid for, so its strike cannot charge a trap.
  const Case cases[] = {
      {"ranged", false, std::nullopt, true}, {"melee", false, std::nullopt, false},      {"spell", true, 9002, true},
      {"spell", true, 9072, false},          {"melee_left", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto status = FinalTrapCharges::registerHit(t.world->spells, c.kind, "o", c.paid, c.spellId, "monster:1");
    EXPECT_EQ(status.has_value(), c.charges) << c.kind << " " << c.spellId.value_or(0);
  }
  EXPECT_EQ(chargesOn("monster:1"), 2);
  // An actor with no trap laid gets nothing, although the hit kind and the victim would count for
  // "o".
  EXPECT_FALSE(FinalTrapCharges::registerHit(t.world->spells, "ranged", "someone-else", false, {}, "monster:1"));
}

TEST_F(FinalTrapTest, ChargesStopAtTwenty) {
  owner();
  (void)lay();
  charge("monster:7", 20);
  EXPECT_EQ(chargesOn("monster:7"), 20);
  // Hit 21 returns no status and leaves the count at 20.
  EXPECT_FALSE(FinalTrapCharges::registerHit(t.world->spells, "ranged", "o", false, {}, "monster:7"));
  EXPECT_EQ(chargesOn("monster:7"), 20);
}

TEST_F(FinalTrapTest, RadiusZoneGoesOffOnlyOnTheTrapTile) {
  HeadlessActor& o = owner();
  (void)lay();
  auto& m = monster(1, 11, 10);
  EXPECT_TRUE(tick().empty()) << "one tile away is outside a radius of 0";
  // A tile is 16 world units wide, so x = 160 puts the monster on tile 10, the trap's own.
  m.x = 10 * 16.0;
  const auto events = tick();
  ASSERT_EQ(ports.hits.size(), 1u);
  EXPECT_EQ(ports.hits[0].entityId, m.entityId);
  EXPECT_EQ(ports.hits[0].spellId, 9072);
  EXPECT_DOUBLE_EQ(ports.hits[0].scale, 0.5) << "no charges strike at the base scale";
  EXPECT_TRUE(closesTrap(events));
  EXPECT_FALSE(FinalTrapAuthority::isActive(*t.world, "o"));
  const double* cooldown = o.spellCooldowns.get(9072);
  ASSERT_NE(cooldown, nullptr);
  EXPECT_DOUBLE_EQ(*cooldown, 30);
}

TEST_F(FinalTrapTest, MostChargedVictimsArePaidFirst) {
  trapBalance(2);
  HeadlessActor& o = owner();
  (void)lay();
  auto& few = monster(1, 11, 10);
  auto& many = monster(1, 9, 10);
  charge("monster:" + std::to_string(few.entityId), 3);
  charge("monster:" + std::to_string(many.entityId), 5);
  // Victims are paid for in order of charges. The first has 5, but 120 mana buys only two at 50
  // each, which lifts its scale from 0.5 to 0.75 and leaves 20. That buys nothing for the second
  // victim, which is still struck at the base 0.5.
  o.mana = 120;
  (void)tick();
  ASSERT_EQ(ports.hits.size(), 2u);
  EXPECT_EQ(ports.hits[0].entityId, many.entityId);
  EXPECT_DOUBLE_EQ(ports.hits[0].scale, 0.75) << "120 mana pays two charges of 50";
  EXPECT_EQ(ports.hits[1].entityId, few.entityId);
  EXPECT_DOUBLE_EQ(ports.hits[1].scale, 0.5);
  EXPECT_EQ(o.mana, 20);
}

TEST_F(FinalTrapTest, StunnedOrProtectedOwnerHoldsFireUntilTheTrapTimesOut) {
  HeadlessActor& o = owner();
  (void)lay();
  monster(1, 10, 10);
  // The stun outlasts the trap's 5 seconds, so the owner never recovers in time and the second
  // tick can only end the trap by time, without a strike.
  o.stunSeconds = 100;
  EXPECT_TRUE(tick().empty());
  EXPECT_TRUE(ports.hits.empty());
  const auto end = tick(5.0);
  EXPECT_TRUE(ports.hits.empty());
  EXPECT_TRUE(closesTrap(end));
}

TEST_F(FinalTrapTest, PlayersAreStruckOnlyByAnOwnerWithPvp) {
  trapBalance(1);
  HeadlessActor& o = owner();
  (void)lay();
  t.addActor("p", 1, 11, 10).lastPlayerAttackAt = t.clock.now();  // not peaceful: players may hurt it
  o.pvpEnabled = false;
  // An unmet PvP condition neither strikes nor uses up the trap, so the next tick can still set it
  // off.
  EXPECT_TRUE(tick().empty());
  o.pvpEnabled = true;
  (void)tick();
  ASSERT_EQ(ports.hits.size(), 1u);
  EXPECT_EQ(ports.hits[0].actorId, "p");
}

TEST_F(FinalTrapTest, OwnSummonNeverSetsItOff) {
  owner();
  (void)lay();
  auto& pet = monster(1, 10, 10);
  // The pet stands on the trap tile, where another monster would set off even a radius of 0; being
  // bound to "o" is what spares it.
  pet.disposition = MonsterDisposition{"o", "summon-o"};
  EXPECT_TRUE(tick().empty());
  EXPECT_TRUE(FinalTrapAuthority::isActive(*t.world, "o"));
}

TEST_F(FinalTrapTest, EndsWhenTheOwnerDiesLeavesTheFloorOrTheWorld) {
  for (const char* how : {"dies", "floor", "world"}) {
    // The rounds share one world, so each first undoes what the last one did: the old trap, zero
    // hp, the other floor and any cooldown.
    t.world->spells.finalTraps.clear();
    if (t.world->actorState("o") == nullptr) owner();
    HeadlessActor& o = *t.world->actorState("o");
    o.hp = o.maxHp;
    o.floorId = 1;
    o.spellCooldowns.clear();
    (void)lay();
    const std::string h = how;
    if (h == "dies") o.hp = 0;
    if (h == "floor") o.floorId = 2;
    if (h == "world") t.world->removeActor("o");
    const auto events = tick();
    EXPECT_FALSE(FinalTrapAuthority::isActive(*t.world, "o")) << how;
    EXPECT_EQ(closesTrap(events), h != "world") << how << ": an owner who left gets no closing events";
  }
}

TEST_F(FinalTrapTest, CastingAgainCancelsWithTheClosingEventsOnly) {
  HeadlessActor& o = owner();
  (void)lay();
  const auto events = lay();
  EXPECT_TRUE(closesTrap(events));
  // Exactly two events, the closing status and the closing cast, so no new trap was laid in the
  // same call. The cooldown then starts as it does for a trap that went off.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(FinalTrapAuthority::isActive(*t.world, "o"));
  EXPECT_NE(o.spellCooldowns.get(9072), nullptr);
}

}  // namespace
}  // namespace quill::sim::testing
