// Effects that last: crowd control records and taunts, bleeding and burning,
// ground zones and thorns, the blood aura, drains and the stalk focus.
#include "imports/item_balance.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/unique_item_rules.h"
#include "sim/spells/dot_authority.h"
#include "sim/spells/ground_zones.h"
#include "sim/spells/spell_crowd_control.h"
#include "sim/spells/spell_math.h"
#include "sim/spells/stalk_focus.h"
#include "sim/world/headless_event_applier.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// The world's own hits and heals, with the arena's pair rule switchable.
class ArenaPorts : public SpellRulePorts {
 public:
  bool pairs = true;
  std::int64_t outgoing = 20;
  std::int64_t bloodProficiency = 0;
  bool pvpPairAllowed(const HeadlessDungeonState&, const std::string&, const std::string&) override { return pairs; }
  // A fixed amount, whatever the caster and spell, so the tests can state the exact damage of a
  // channel's tick.
  std::int64_t outgoingSpellDamage(HeadlessDungeonState&, const HeadlessActor&, std::int64_t,
                                   std::string_view) override {
    return outgoing;
  }
  // Starts from the world's own sheet and replaces the blood proficiency alone, so the other
  // values stay those of the caster.
  CombatSheetSnapshot combatSheet(HeadlessDungeonState& world, const HeadlessActor& caster) override {
    CombatSheetSnapshot sheet = SpellRulePorts::combatSheet(world, caster);
    sheet.elementProficiency.insert_or_assign("blood", bloodProficiency);
    return sheet;
  }
};

// A worn ring that halves crowd control (item class 7302, slot 5).
struct SteadfastRing {
  // The catalog is shared by the whole process. Tying the entry to a local object takes it out
  // again when the test ends, even after a failed assertion; the destructor empties the catalog,
  // not just this entry.
  SteadfastRing() {
    UniqueWeaponAbility ring;
    ring.crowdControlReductionPercent = 50;
    UniqueAbilityCatalog::registerAbility(7302, ring);
  }
  ~SteadfastRing() { UniqueAbilityCatalog::clear(); }
};

// Runs the lasting effects on one floor with a caster at tile 10,10 who has PvP on. The tests set
// timers and targets directly on actors and monsters, or lay a zone, and then step time by hand.
class EffectsTest : public SpellTest {
 protected:
  void SetUp() override {
    room(1);
    caster = &t.addActor("c", 1, 10, 10, HeadlessActorArgs{.pvpEnabled = true});
  }
  // Steps the damage-over-time authority by itself rather than the whole world, so its events and
  // hit points can be counted exactly. At the default step, 20 steps are one second.
  std::vector<SimEvent> tickAll(int steps, double dt = 0.05) {
    std::vector<SimEvent> out;
    for (int i = 0; i < steps; ++i) {
      auto e = DotAuthority::tickAll(SpellContext{*t.world, arena}, dt);
      out.insert(out.end(), e.begin(), e.end());
    }
    return out;
  }
  // Lays a zone around tile 15,15 with a radius of 2 tiles. 9056 is the variant that drains mana;
  // other ids just deal damage. casterPvp is the caster's standing as the zone itself stores it,
  // which may differ from the actor's current flag.
  void zone(std::int64_t spellId, std::int64_t damage, double seconds, bool casterPvp = true) {
    ScorchingEarth::applyZone(*t.world, ScorchingEarthZone{.floorId = 1,
                                                           .centerTileX = 15,
                                                           .centerTileY = 15,
                                                           .radiusTiles = 2,
                                                           .remainingSeconds = seconds,
                                                           .damagePerTick = damage,
                                                           .casterActorId = "c",
                                                           .spellId = spellId,
                                                           .element = "fire",
                                                           .manaRestorePercent = spellId == 9056 ? 100 : 0,
                                                           .drainsMana = spellId == 9056,
                                                           .casterPvpEnabled = casterPvp});
  }
  // Owned by the world, so it must not be used once the actor has been removed.
  HeadlessActor* caster = nullptr;
  ArenaPorts arena;
};

TEST_F(EffectsTest, CrowdControlRecordsFromBalance) {
  balance(R"([{"id": 9002, "ccKind": "slow", "ccDurationSeconds": 0, "buffDurationSeconds": 3, "ccSlowFactor": 0.4},
              {"id": 9003, "ccKind": "slow"},
              {"id": 9004, "ccKind": "stun", "ccSlowFactor": 0.5, "ccDurationSeconds": 2},
              {"id": 9069, "ccDurationSeconds": 0}])");
  // A duration of 0 on the row falls back to the buff's 3 seconds. 9003 has neither, and still
  // yields a record, with 0 seconds, rather than none.
  EXPECT_EQ(crowdControlForSpell(9002)->seconds, 3);
  EXPECT_DOUBLE_EQ(crowdControlForSpell(9002)->slowFactor, 0.4);
  EXPECT_EQ(crowdControlForSpell(9003)->seconds, 0) << "a 0-second record";
  EXPECT_DOUBLE_EQ(crowdControlForSpell(9004)->slowFactor, 0) << "only slows carry a factor";
  // The row names no kind, so there is no record by default; with the second argument set, the
  // same row yields a 3-second stun.
  EXPECT_FALSE(crowdControlForSpell(9069));
  EXPECT_EQ(crowdControlForSpell(9069, true), (SpellCrowdControl{"stun", 3, 0, 100, 0, 0, 0}));
  EXPECT_FALSE(crowdControlForSpell(std::nullopt));
  // The reduction is a percentage held between 0 and 100: 2 s less 25 % is 1.5 s, 150 % leaves 0
  // rather than a negative time, and -10 % does not lengthen the stun.
  for (const auto& [s, p, r] :
       std::vector<std::tuple<double, double, double>>{{2, 25, 1.5}, {2, 150, 0}, {2, -10, 2}, {0, 0, 0}}) {
    EXPECT_DOUBLE_EQ(reducedStunDuration(s, p), r) << s << " " << p;
  }
  EXPECT_TRUE(isStunCrowdControlKind("confusion"));
  EXPECT_FALSE(isStunCrowdControlKind("freeze"));
}

TEST_F(EffectsTest, ChallengeTauntsWhatItReaches) {
  // Distances are from the caster at 10,10 with a reach of 6: the monster at 16,10 stands exactly
  // on the edge and counts, the one at 17,10 does not. The stunned one and the summon are well
  // within reach and are still passed over.
  auto& near = monster(1, 13, 13);
  auto& edge = monster(1, 16, 10);
  auto& beyond = monster(1, 17, 10);
  auto& stunned = monster(1, 11, 10);
  stunned.stunRemainingSeconds = 1;
  auto& summon = monster(1, 11, 11);
  summon.disposition = MonsterDisposition{"x", "s"};
  const auto ids = ChallengeTaunt::apply(*t.world, arena, *caster, 6, 5);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{near.entityId, edge.entityId}));
  (void)beyond;
  EXPECT_EQ(ChallengeTaunt::forcedTarget(*t.world, arena, near), caster);
  HeadlessActor& other = t.addActor("o", 1, 12, 12);
  (void)ChallengeTaunt::apply(*t.world, arena, other, 6, 5);
  EXPECT_EQ(ChallengeTaunt::forcedTarget(*t.world, arena, near), &other) << "the later challenge holds";
  // The taunter's absence is noticed when the target is asked for: the lookup answers null and
  // erases the record. It does not fall back to the first challenger, whose taunt the later one
  // replaced.
  other.floorId = 2;
  EXPECT_EQ(ChallengeTaunt::forcedTarget(*t.world, arena, near), nullptr) << "released when the taunter leaves";
  EXPECT_FALSE(t.world->spells.taunts.contains(near.entityId));
}

TEST_F(EffectsTest, BleedShorterThanFiveIntervalsDropsTheRest) {
  auto& m = monster(1, 14, 14, 1000);
  DotAuthority::startBleedingMonster(*t.world, m.entityId, 100, "c", 7);
  // The bleed owes half of the 100 given, in five parts of 10. Three of them fall within its 7
  // seconds, so 30 is dealt and the last 20 never lands, although the loop runs for 10 seconds.
  EXPECT_EQ(m.bleedingRemainingDamage, 50);
  const auto events = tickAll(200);
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(events).size(), 3u);
  EXPECT_EQ(m.hp, 1000 - 30);
  EXPECT_EQ(m.bleedingRemainingDamage, 0) << "what was still owed is dropped";
}

TEST_F(EffectsTest, ABurningTickThatKillsReportsInOrderAndStops) {
  // 15 hit points against 10 a tick: the first tick leaves 5 and the second kills. Each tick
  // reports the damage and then a snapshot, and the kill follows the snapshot that shows the
  // monster dead. The remaining steps of the 5 seconds add nothing.
  auto& m = monster(1, 14, 14, 15);
  DotAuthority::startBurningMonster(*t.world, m.entityId, 10, "c", 5, 5, 1);
  const auto events = tickAll(100);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_TRUE(events[0].is<EntityDamagedEvent>());
  EXPECT_TRUE(events[1].is<EntitySnapshotEvent>());
  EXPECT_TRUE(events[2].is<EntityDamagedEvent>());
  ASSERT_TRUE(events[3].is<EntitySnapshotEvent>());
  EXPECT_FALSE(events[3].as<EntitySnapshotEvent>()->alive);
  ASSERT_TRUE(events[4].is<EntityKilledEvent>());
  EXPECT_EQ(events[4].as<EntityKilledEvent>()->actorId, "c");
  // The burn is started without a spell id, yet its ticks are reported under 9014.
  EXPECT_EQ(events[0].as<EntityDamagedEvent>()->spellId, 9014);
  EXPECT_DOUBLE_EQ(m.burningRemainingSeconds, 0);
}

TEST_F(EffectsTest, BurningWithoutAnIntervalExpiresQuietly) {
  auto& m = monster(1, 14, 14, 100);
  // The last argument is the interval. With 0 no tick ever falls due: two seconds pass with no
  // damage and no event.
  DotAuthority::startBurningMonster(*t.world, m.entityId, 10, "c", 5, 1, 0);
  EXPECT_TRUE(tickAll(40).empty());
  EXPECT_EQ(m.hp, 100);
}

TEST_F(EffectsTest, ScorchingEarthPulsesTenTimesAndStunsOnTheFifth) {
  auto& m = monster(1, 15, 16, 1000);
  zone(9055, 3, 10);
  std::vector<SimEvent> events;
  int stunTick = -1;
  // Stepped one at a time so that the stun can be pinned to its step. With a pulse each second,
  // the fifth falls on step 100 and the tenth on step 200, the very step in which the zone runs
  // out; the pulse therefore has to be handled before the zone is removed.
  for (int i = 1; i <= 200; ++i) {
    const auto e = tickAll(1);
    for (const auto& d : eventsOf<EntityDamagedEvent>(e)) {
      if (d.statusKind == "stun") stunTick = i;
    }
    events.insert(events.end(), e.begin(), e.end());
    if (i == 200) {
      EXPECT_TRUE(t.world->spells.scorchingEarthZones.empty());
    }
  }
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(events).size(), 10u) << "the tenth in the tick it expires";
  EXPECT_EQ(stunTick, 100) << "the fifth damaging pulse";
  EXPECT_EQ(m.hp, 1000 - 30);
}

TEST_F(EffectsTest, ManaDrainFieldRestoresTheSmallerShare) {
  EXPECT_EQ(ScorchingEarth::manaDrainRestoreForTick(40, 500), 10);
  EXPECT_EQ(ScorchingEarth::manaDrainRestoreForTick(0, 500), 0);
  caster->maxMana = 500;
  caster->mana = 100;
  monster(1, 15, 15, 1000);
  // One pulse falls within the 40 steps: the caster goes from 100 to 110, the 10 that the helper
  // gives for 40 damage and 500 maximum mana.
  zone(9056, 40, 10);
  (void)tickAll(40);
  EXPECT_EQ(caster->mana, 110);
}

TEST_F(EffectsTest, ZonesSparePlayersTheCasterMayNotHurt) {
  HeadlessActor& victim = t.addActor("v", 1, 15, 15);
  victim.lastPlayerAttackAt = t.clock.now();  // not peaceful: players may hurt it
  caster->x = 16 * 16, caster->y = 16 * 16;   // standing in its own zone
  zone(9055, 5, 10);
  // The zone was laid with PvP on. While its caster is in the world the actor's current flag
  // decides, so switching it off afterwards spares the victim. The first batch runs 21 steps, one
  // past the second, so that each later batch of 20 holds one pulse whatever the rounding.
  caster->pvpEnabled = false;
  (void)tickAll(21);
  EXPECT_EQ(victim.hp, 100) << "PvP off: monsters only";
  caster->pvpEnabled = true;
  arena.pairs = false;
  (void)tickAll(20);
  EXPECT_EQ(victim.hp, 100) << "an arena teammate is not hurt by a zone";
  arena.pairs = true;
  (void)tickAll(20);
  EXPECT_LT(victim.hp, 100);
  EXPECT_EQ(caster->hp, 100) << "never the caster itself";
}

TEST_F(EffectsTest, AZoneWhoseCasterLeftKeepsTheCastersStanding) {
  HeadlessActor& victim = t.addActor("v", 1, 15, 15);
  // The zone carries its own copy of the flag, the one source left to ask once the caster is gone.
  zone(9055, 5, 10, /*casterPvp=*/false);
  t.world->removeActor("c");
  (void)tickAll(60);
  EXPECT_EQ(victim.hp, 100) << "a caster who had PvP off leaves a zone that still spares players";
}

TEST_F(EffectsTest, SummonsOfTheOwnerStandInItsZonesThornsAndAura) {
  // The summon and the wild monster stand side by side, each on a thorn tile and inside the zone,
  // with the aura running next to them. The summon's untouched 100 hit points answer for all three
  // sources at once, and the wild one's loss shows that damage was dealt.
  auto& own = monster(1, 15, 15, 100);
  own.disposition = MonsterDisposition{"c", "s1"};
  auto& wild = monster(1, 16, 15, 100);
  zone(9055, 5, 10);
  t.world->applyThornsOverlay(15, 15, 4, 1, "c", 10);
  t.world->applyThornsOverlay(16, 15, 4, 1, "c", 10);
  caster->x = 14 * 16, caster->y = 14 * 16;
  caster->bloodAuraSeconds = 5;
  (void)tickAll(40);
  EXPECT_EQ(own.hp, 100);
  EXPECT_LT(wild.hp, 100);
}

TEST_F(EffectsTest, ThornsWithoutAnIntervalPulseOncePerSecond) {
  // The row gives no tick interval, so one second is used: two pulses of 3 in two seconds.
  balance(R"([{"id": 9011, "areaRadius": 2}])");
  auto& m = monster(1, 14, 14, 1000);
  t.world->applyThornsOverlay(14, 14, 3, 1, "c", 10);
  const auto events = tickAll(40);  // two seconds
  EXPECT_EQ(eventsOf<EntityDamagedEvent>(events).size(), 2u);
  EXPECT_EQ(m.hp, 1000 - 6);
}

TEST_F(EffectsTest, AnAuraPulseAfterItsEndIsNotDelivered) {
  monster(1, 11, 10, 1000);
  // The aura has 0.02 s left, but the pulse is due in 0.03 s (0.97 of 1). Both moments lie inside
  // one step of 0.05 s, so the step must compare them and not just see that the counter passed 1.
  // The end also resets the counter.
  caster->bloodAuraSeconds = 0.02;
  caster->bloodAuraTickSeconds = 0.97;
  EXPECT_TRUE(tickAll(1).empty());
  EXPECT_DOUBLE_EQ(caster->bloodAuraTickSeconds, 0);
  caster->bloodAuraSeconds = 0.05;
  caster->bloodAuraTickSeconds = 0.95;
  EXPECT_FALSE(eventsOf<EntityDamagedEvent>(tickAll(1)).empty()) << "a pulse due exactly at the end lands";
}

TEST_F(EffectsTest, ALifeDrainWithoutManaForItsTickEnds) {
  balance(R"([{"id": 9010, "range": 5, "manaPerSecond": 5, "tickIntervalSeconds": 1, "channelMaxSeconds": 10}])");
  auto& m = monster(1, 12, 10, 1000);
  // One short of the 5 that a tick costs. The bill is checked before the tick takes effect, so the
  // drain ends with the mana unspent and the monster unhurt.
  caster->mana = 4;
  caster->lifeDrainTargetEntityId = m.entityId;
  (void)tickAll(25);
  EXPECT_FALSE(caster->lifeDrainTargetEntityId);
  EXPECT_EQ(caster->mana, 4) << "the failing tick is not charged";
  EXPECT_EQ(m.hp, 1000);
}

// base 10 without a level share, raised 2.5 % a blood proficiency point.
TEST_F(EffectsTest, ALifeDrainTickGrowsWithTheCastersBloodProficiency) {
  balance(R"([{"id": 9010, "range": 5, "manaPerSecond": 5, "tickIntervalSeconds": 1, "channelMaxSeconds": 10,
               "power": {"baseAmount": 10, "levelAmountMultiplier": 0, "bloodProficiencyMultiplier": 1}}])");
  // 40 points at 2.5 % each add 100 %, which doubles the base of 10 to 20.
  for (const auto& [proficiency, perTick] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 10}, {40, 20}}) {
    auto& m = monster(1, 12, 10, 1000);
    arena.bloodProficiency = proficiency;
    caster->mana = 100;
    // Half health leaves room for the heal; at full health it would be cut off at the maximum and
    // could not be measured.
    caster->hp = caster->maxHp / 2;
    const std::int64_t hpBefore = caster->hp;
    caster->lifeDrainTargetEntityId = m.entityId;
    // Both timers go back to 0 so that the second case's tick also falls on its 20th step, not
    // earlier on what the first case left over.
    caster->lifeDrainChannelSeconds = 0;
    caster->lifeDrainTickSeconds = 0;
    (void)tickAll(20);
    EXPECT_EQ(m.hp, 1000 - perTick) << proficiency;
    EXPECT_EQ(caster->hp, hpBefore + perTick) << "the caster heals by the tick's value";
    EXPECT_EQ(caster->mana, 95);
    // The channel is ended before its target is taken out of the world, and the next case puts a
    // new monster on the same tile.
    caster->stopLifeDrain();
    t.world->unregisterMonster(m.entityId);
  }
}

TEST_F(EffectsTest, AConsumeSoulTickMeetsTheVictimsDeathResistance) {
  balance(R"([{"id": 9060, "range": 4, "manaPerSecond": 5, "tickIntervalSeconds": 1}])");
  auto& m = monster(1, 12, 10, 1000);
  m.resistances.deathResistancePercent = 50;
  m.targetActorId = "c";
  caster->mana = 100;
  caster->consumeSoulTargetEntityId = m.entityId;
  const auto events = tickAll(20);
  const auto hits = eventsOf<EntityDamagedEvent>(events);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].damageDealt, 10) << "20 outgoing, half resisted";
  EXPECT_EQ(hits[0].element, "death");
  EXPECT_EQ(hits[0].sourceActorId, std::optional<std::string>(caster->id)) << "the tick names who channels it";
  EXPECT_GT(caster->consumeSoulChannelSeconds, 0) << "the channel's time counts while it holds";
  EXPECT_EQ(m.hp, 990);
  EXPECT_EQ(caster->mana, 95);
  // A victim that resists all it may (75 %) still loses at least a point a tick.
  m.resistances.deathResistancePercent = 100;
  // With the cap at 75 %, a quarter of 1 is left, which would come to nothing as a whole number;
  // the floor of one point takes 990 to 989.
  arena.outgoing = 1;
  (void)tickAll(20);
  EXPECT_EQ(m.hp, 989);
}

TEST(StalkFocus, BonusGrowsOnlyAtThreeTiles) {
  // The bonus grows by 0.6 a second and stops at 3.0, so 2.9 + 0.6 is cut back. Off the right
  // distance it holds its value instead of falling.
  EXPECT_DOUBLE_EQ(accumulateStalkFocusBonus(true, 0, 1.0), 0.6);
  EXPECT_DOUBLE_EQ(accumulateStalkFocusBonus(false, 1.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(accumulateStalkFocusBonus(true, 2.9, 1.0), 3.0);
  EXPECT_DOUBLE_EQ(tickStalkFocusLinger(0.5, 4), 3.5);
  EXPECT_EQ(scaleStalkFocusDamage(100, 0.5), 150);
  // The bonus is capped here as well: 5 counts as 3, giving 100 * (1 + 3) = 400.
  EXPECT_EQ(scaleStalkFocusDamage(100, 5), 400);
  EXPECT_EQ(scaleStalkFocusDamage(0, 1), 0);
  // The lingering seconds are rounded up, so 2.3 shows as 3 and 0.2 as 1, and a bonus still
  // running never reads 0 s. While the stalk is active there is no countdown to show.
  EXPECT_EQ(stalkFocusHudLabel(false, 1.5, 2.3), "+150% 3s");
  EXPECT_EQ(stalkFocusHudLabel(true, 1.5, 2.3), "+150%");
  EXPECT_EQ(stalkFocusHudLabel(false, 0.004, 0.2), "+0% 1s");
}

TEST_F(EffectsTest, StalkingAtThreeTilesReachesTheCapInFiveSeconds) {
  // Three tiles east and one south counts as three tiles: the larger of the two offsets is the
  // distance. 100 steps of 0.05 s at 0.6 a second give the cap of 3.0.
  auto& m = monster(1, 13, 11);
  caster->targetEntityId = m.entityId;
  beginStalkFocus(*caster);
  for (int i = 0; i < 100; ++i) tickStalkFocus(*caster, *t.world, arena, 0.05);
  EXPECT_NEAR(caster->stalkFocusBonus, 3.0, 1e-9);
  endStalkFocus(*caster, false);
  EXPECT_DOUBLE_EQ(caster->stalkFocusLingerSeconds, 4.0);
  // 81 steps make 4.05 s, one step more than the 4 seconds of linger, so that rounding in the
  // summed steps cannot leave a remainder.
  for (int i = 0; i < 81; ++i) tickStalkFocus(*caster, *t.world, arena, 0.05);
  EXPECT_DOUBLE_EQ(caster->stalkFocusBonus, 0.0);
  caster->stalkFocusBonus = 2;
  endStalkFocus(*caster, true);
  EXPECT_DOUBLE_EQ(caster->stalkFocusBonus, 0.0) << "ending at 0 hit points keeps nothing";
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

// What an accepted cast tells the caster's client about the buff it starts.
TEST(BuffEvents, EachBuffCastReportsItsKindSecondsAndState) {
  struct Case {
    std::int64_t spellId;
    const char* kind;
    double seconds;
    bool active;
  };
  // The rows share a buff duration of 10, but the toggles such as 9031 report 0 seconds and
  // active. 9007, 9045 and 9047 report their seconds without the active flag, haste and challenge
  // report both, and 9001 stands for a spell that starts no buff.
  const std::vector<Case> cases = {
      {9005, "haste", 10, true},        {9007, "weak_light", 10, false}, {9031, "magic_shield", 0, true},
      {9038, "deny_death", 0, true},    {9039, "challenge", 10, true},   {9040, "perseverance", 0, true},
      {9041, "stone_skin", 0, true},    {9042, "extraction", 0, true},   {9045, "blood_aura", 10, false},
      {9047, "great_light", 10, false}, {9054, "double_hit", 0, true},   {9001, "", 0, false},
  };
  // One row per case with a small cost, no cooldown and level 1, so that neither the level nor a
  // wait refuses the cast.
  std::string rows;
  for (const Case& c : cases) {
    rows += (rows.empty() ? "" : ",") + std::string(R"({"id": )") + std::to_string(c.spellId) +
            R"(, "manaCost": 1, "cooldownSeconds": 0, "unlockLevel": 1, "buffDurationSeconds": 10})";
  }
  SpellBalanceData::loadFromJsonString(R"({"globalRules": {"offensiveGroupCooldownSeconds": 0}, "spells": [)" + rows +
                                       "]}");
  for (const Case& c : cases) {
    // A new world for each case, so a buff or cooldown from one cast cannot change the report of
    // the next.
    TestWorld t;
    std::vector<std::string> floor(20, std::string(20, '.'));
    t.addFloor(1, floor);
    HeadlessActor& a = t.addActor("c", 1, 5, 5, HeadlessActorArgs{.hunterClassId = "brawler"});
    a.mana = a.maxMana = 1000;
    RecordingPorts ports;
    const auto events = SpellAuthority::applyCastSpell(SpellContext{*t.world, ports}, CastSpellIntent{"c", c.spellId});
    const auto casts = eventsOf<SpellCastEvent>(events);
    ASSERT_FALSE(casts.empty()) << c.spellId;
    ASSERT_TRUE(casts.front().accepted) << c.spellId << " " << casts.front().reason;
    EXPECT_EQ(casts.front().buffKind, c.kind) << c.spellId;
    EXPECT_DOUBLE_EQ(casts.front().buffSeconds, c.seconds) << c.spellId;
    EXPECT_EQ(casts.front().buffActive, c.active) << c.spellId;
    // The event carries the mana left after payment, since the actor is read after the cast.
    EXPECT_EQ(casts.front().mana, a.mana) << c.spellId;
  }
  SpellBalanceData::clear();
}

TEST_F(EffectsTest, TheSmokeBombOfTheNightDashConfusesWhatStandsWithinTwoTiles) {
  balance(R"([{"id": 9032, "buffDurationSeconds": 5}])");
  struct Case {
    const char* what;
    SkillAllocation points;
    double seconds;
  };
  // Each node learned adds one second of confusion; without either, the dash confuses nothing.
  const std::vector<Case> cases = {
      {"without the skill", SkillAllocation{}, 0},
      {"one node", SkillAllocation{{"smoke_bomb_1", 1}}, 1},
      {"both nodes", SkillAllocation{{"smoke_bomb_1", 1}, {"smoke_bomb_2", 1}}, 2},
  };
  for (const Case& c : cases) {
    TestWorld w;
    w.addFloor(1, {"##########", "#........#", "#........#", "#........#", "#........#", "#........#", "##########"});
    HeadlessActor& dasher = w.addActor("d", 1, 3, 3, HeadlessActorArgs{.hunterClassId = "stalker"});
    dasher.skillPoints = c.points;
    const auto spawn = [&](std::int64_t x, std::int64_t y) -> HeadlessMonsterSnapshot& {
      HeadlessMonsterSnapshot m;
      m.floorId = 1, m.x = x * 16.0, m.y = y * 16.0, m.hp = m.maxHp = 50;
      return w.world->spawnMonster(std::move(m));
    };
    // The dasher stands at 3,3. This one is two tiles off on both axes and is still reached, so
    // the area is a square; the one at 6,3 is three tiles away and is not.
    HeadlessMonsterSnapshot& near = spawn(5, 1);
    // A step already queued, to show that the confusion cancels the path the monster was on.
    near.chaseStepQueue = {TileXY{4, 1}};
    HeadlessMonsterSnapshot& far = spawn(6, 3);
    HeadlessMonsterSnapshot& summon = spawn(4, 4);
    summon.disposition = MonsterDisposition{"d", "s1"};
    HeadlessMonsterSnapshot& steadfast = spawn(2, 2);
    // Immune through its resistance. It stands within reach but must be neither stunned nor
    // mentioned in an event.
    steadfast.resistances.stunReductionPercent = 100;
    const auto events = SpellAuthority::applyCastSpell(SpellContext{*w.world, ports}, CastSpellIntent{"d", 9032});
    ASSERT_EQ(castReason(events), "<accepted>") << c.what;
    const auto told = eventsOf<EntityDamagedEvent>(events);
    EXPECT_DOUBLE_EQ(near.stunRemainingSeconds, c.seconds) << c.what;
    EXPECT_EQ(near.confusionLocked, c.seconds > 0) << c.what;
    EXPECT_DOUBLE_EQ(far.stunRemainingSeconds, 0) << c.what << ": three tiles away";
    EXPECT_DOUBLE_EQ(summon.stunRemainingSeconds, 0) << c.what << ": a player's summon";
    EXPECT_DOUBLE_EQ(steadfast.stunRemainingSeconds, 0) << c.what;
    if (c.seconds == 0) {
      EXPECT_TRUE(told.empty()) << c.what;
      continue;
    }
    EXPECT_TRUE(near.chaseStepQueue.empty()) << c.what;
    ASSERT_EQ(told.size(), 1u) << c.what << ": the one confused, the steadfast one untold";
    // The whole event is compared, so fields not named here must keep their defaults: the cast
    // reports a status and no damage.
    EXPECT_EQ(told[0], (EntityDamagedEvent{.entityId = near.entityId,
                                           .element = "physical",
                                           .statusKind = "confusion",
                                           .statusSeconds = c.seconds,
                                           .spellId = 9032}))
        << c.what;
  }
}

TEST_F(EffectsTest, ConjuredArrowsNameTheStackTheyGoInto) {
  // Every copy of the world that applies the grant must put the arrows into
  // the same stack, so the grant carries the id the caster's world planned.
  struct ArrowCatalog {
    // Registers class 436 as ammunition for this test and empties the item table on the way out,
    // however the test ends.
    ArrowCatalog() {
      ItemBalanceEntry arrows;
      arrows.id = 436;
      arrows.kind = ItemKind::ammo;
      ItemBalanceData::storeProvisional(arrows);
    }
    ~ArrowCatalog() { ItemBalanceData::clear(); }
  } catalog;
  balance(R"([{"id": 9053}])");
  const std::string worn = ItemInstanceIds::generate();
  // A stack of the same class is already worn, so the grant has to name that stack's id and not a
  // new one.
  caster->equipment[kAmmoSlot] = HeadlessInventoryEntry{.itemInstanceId = worn, .itemClassId = 436, .count = 12};
  auto events = SpellAuthority::applyCastSpell(ctx(), CastSpellIntent{"c", 9053});
  auto grants = eventsOf<LootGrantedEvent>(events);
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].itemInstanceId, worn) << "the worn stack";
  EXPECT_EQ(grants[0].count, 30);

  // The second cast must find no stack, and neither the spell's own cooldown nor the group lockout
  // of the first cast may refuse it. The grant then has to bring an id planned for a new stack.
  caster->equipment.clear();
  caster->spellCooldowns.clear();
  caster->offensiveCooldownSeconds = 0;
  events = SpellAuthority::applyCastSpell(ctx(), CastSpellIntent{"c", 9053});
  grants = eventsOf<LootGrantedEvent>(events);
  ASSERT_EQ(grants.size(), 1u);
  ASSERT_TRUE(grants[0].itemInstanceId.has_value());
  TestWorld client;
  client.addFloor(1, {"#####", "#...#", "#####"});
  // The copy has the same actor id as the caster, because the events find their actor by id.
  HeadlessActor& copy = client.addActor("c", 1, 1, 1);
  // The same events go to both worlds. If each side made up its own id when applying the grant,
  // the two stacks would differ and later events naming one would miss the other.
  HeadlessEventApplier(*t.world).apply(events);
  HeadlessEventApplier(*client.world).apply(events);
  ASSERT_TRUE(caster->equipment.contains(kAmmoSlot));
  ASSERT_TRUE(copy.equipment.contains(kAmmoSlot));
  EXPECT_EQ(caster->equipment[kAmmoSlot].itemInstanceId, grants[0].itemInstanceId);
  EXPECT_EQ(copy.equipment[kAmmoSlot].itemInstanceId, grants[0].itemInstanceId) << "the client's copy agrees";
}

TEST_F(EffectsTest, GroundFieldsSlowPlayersByTheirCrowdControlReductionAndStunsEndPaths) {
  balance(R"([{"id": 9055, "ccKind": "slow", "tickIntervalSeconds": 1, "tickMaxTicks": 10}])");
  const SteadfastRing ring;
  HeadlessActor& victim = t.addActor("v", 1, 15, 15);
  victim.lastPlayerAttackAt = t.clock.now();
  // Enough hit points to outlast the pulses, so the victim is still there to be slowed.
  victim.hp = victim.maxHp = 100000;
  victim.equipment[5] = HeadlessInventoryEntry{.itemClassId = 7302};
  auto& m = monster(1, 16, 15, 1000);
  zone(9055, 3, 10);
  (void)tickAll(20);  // the first pulse
  EXPECT_DOUBLE_EQ(victim.slowSeconds, 0.5) << "half of the one-second slow";
  (void)tickAll(60);  // the fourth
  // The path is set after the fourth pulse, so it is the fifth, the stunning one at step 100, that
  // has to clear both the queued step and the goal behind it. A goal left standing could start the
  // chase again.
  m.chaseStepQueue = {TileXY{17, 15}};
  m.chaseGoalTile = TileXY{18, 15};
  (void)tickAll(20);  // the fifth stuns
  EXPECT_GT(m.stunRemainingSeconds, 0);
  EXPECT_TRUE(m.chaseStepQueue.empty());
  EXPECT_FALSE(m.chaseGoalTile.has_value());
}

}  // namespace
}  // namespace quill::sim::testing
