// Shards in weapons and armour, the shard procs of plain swings and the
// double hit: the tables, the draw order, and whole attacks through the
// world facade.
#include <gtest/gtest.h>

#include <deque>

#include "imports/item_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/auto_attack_procs.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/forge/shard_effects.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/combat_skill.h"
#include "sim/protocol/messages_combat.h"
#include "sim/server/mutable_world_sim.h"
#include "tests/combat/provisional_items.h"
#include "tests/combat/scripted_random.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// id = 9600 + 3 x element + tier, elements blood, fire, ice, lightning, earth, death.
constexpr std::int64_t shard(int element, int tier) {
  // For example, lightning at tier 2 is 9600 + 9 + 2 = 9611, and the last id of the table, death
  // at tier 2, is 9617.
  return 9600 + 3 * element + tier;
}
constexpr int kBlood = 0, kFire = 1, kIce = 2, kLightning = 3, kEarth = 4;

constexpr std::int64_t kSword = 95101;
constexpr std::int64_t kBoots = 95102;
constexpr std::int64_t kRing = 95103;

// The kinds matter more than the numbers: a shard acts by the kind of item it sits in, so the
// tests need a weapon, a piece of armour and a ring that is neither.
struct Catalog : ProvisionalItems {
  Catalog() {
    add(kSword, ItemKind::weapon, 20);
    add(kBoots, ItemKind::boots, 0);
    add(kRing, ItemKind::ring, 0);
  }
};

// Shards keep the order given, and an empty socket is passed as a marker in the same list.
HeadlessInventoryEntry item(std::int64_t classId, std::vector<std::int64_t> shards) {
  HeadlessInventoryEntry e;
  e.itemClassId = classId;
  e.appliedShardClassIds = std::move(shards);
  return e;
}

TEST(ShardEffects, WeaponShardsSumExceptIceWhichTakesTheStrongest) {
  Catalog catalog;
  EquippedItems gear;
  // Fire at tier 0 gives 6 % and at tier 2 gives 10 %, which sum to 16; the empty socket between
  // the others adds nothing. Ice at tier 0 slows by 10 %.
  gear[1] = item(kSword, {shard(kFire, 0), shard(kFire, 2), ElementalShardCatalog::kEmptySocket, shard(kIce, 0)});
  gear[3] = item(kSword, {shard(kIce, 1), shard(kBlood, 2)});
  const WeaponShardBonuses first = ShardEffects::bonusesForEntry(&gear.at(1));
  EXPECT_EQ(first.damagePercent, 16);
  EXPECT_EQ(first.slowPercent, 10);
  EXPECT_EQ(first.slowChancePercent, 100);
  // Slots 1 and 3 are both read here. Life steal comes from the second sword alone, while the slow
  // is the larger of the two swords' values.
  const WeaponShardBonuses both = ShardEffects::allWeaponShardBonuses(gear);
  EXPECT_EQ(both.slowPercent, 10);  // tier 1 ice is 5: the larger counts, never the sum
  EXPECT_EQ(both.lifeStealPercent, 7);
  // With the same blood shard in both swords the life steal is 7 + 7 = 14, so this bonus adds up
  // across weapons where the slow does not.
  gear[1].appliedShardClassIds.push_back(shard(kBlood, 2));
  EXPECT_EQ(ShardEffects::allWeaponShardBonuses(gear).lifeStealPercent, 14);
  EXPECT_EQ(ShardEffects::bonusesForEntry(nullptr), WeaponShardBonuses{});
  // The ids 9618 and 9599 lie one past the last shard and one before the first, so they check both
  // ends of the id range along with the empty marker.
  HeadlessInventoryEntry markers = item(kSword, {ElementalShardCatalog::kEmptySocket, 9618, 9599});
  EXPECT_EQ(ShardEffects::bonusesForEntry(&markers), WeaponShardBonuses{});
}

TEST(ShardEffects, TheAttackKindPicksTheWeaponSlot) {
  Catalog catalog;
  EquippedItems onlyFirst;
  onlyFirst[1] = item(kSword, {shard(kLightning, 0)});
  EquippedItems onlySecond;
  onlySecond[3] = item(kSword, {shard(kLightning, 2)});
  struct Case {
    const EquippedItems* gear;
    const char* kind;
    double stun;
  };
  // With a weapon in one slot, "melee" and "melee_left" read slot 1 and "melee_right" reads slot
  // 3. The "ranged" and "wand" kinds find the weapon in slot 3 when slot 1 is empty. A spell or
  // rune gets no weapon bonus even with a sharded sword in hand.
  const Case cases[] = {
      {&onlyFirst, "melee", 12},   {&onlyFirst, "melee_left", 12}, {&onlyFirst, "melee_right", 0},
      {&onlySecond, "ranged", 20}, {&onlySecond, "wand", 20},      {&onlySecond, "melee_left", 0},
      {&onlySecond, "spell", 0},   {&onlyFirst, "rune", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShardEffects::weaponBonusesForActor(*c.gear, c.kind).stunChancePercent, c.stun) << c.kind;
  }
  // A ring in a weapon slot is no weapon.
  EquippedItems ring;
  // The ring carries a strong lightning shard, so the empty answer comes from the item's kind and
  // not from a lack of shards.
  ring[1] = item(kRing, {shard(kLightning, 2)});
  EXPECT_EQ(ShardEffects::weaponSlotForAttackKind(ring, "melee"), std::nullopt);
}

TEST(ShardEffects, FireRaisesRoundingHalvesAwayAndArmourShardsResist) {
  WeaponShardBonuses fire;
  fire.damagePercent = 6;
  // 25 raised by 6 % is 26.5, which rounds away from zero to 27. Zero and negative damage come
  // back as they went in.
  EXPECT_EQ(ShardEffects::scaleOutgoingForFireShards(fire, 25), 27);
  EXPECT_EQ(ShardEffects::scaleOutgoingForFireShards(fire, 0), 0);
  EXPECT_EQ(ShardEffects::scaleOutgoingForFireShards(fire, -5), -5);
  fire.damagePercent = 10;
  EXPECT_EQ(ShardEffects::scaleOutgoingForFireShards(fire, 100), 110);

  Catalog catalog;
  EquippedItems gear;
  // Earth shards do different work by place: in the sword they raise healing received by 15 %, in
  // the boots they give 5 earth resistance. The fire shard in the ring counts for neither, and a
  // skill without an element, such as sword, gets 0.
  gear[1] = item(kSword, {shard(kEarth, 1)});
  gear[9] = item(kBoots, {shard(kEarth, 1)});
  gear[4] = item(kRing, {shard(kFire, 2)});
  const ArmorShardResistanceBonuses r = ShardEffects::resistanceBonusesForActor(gear);
  EXPECT_EQ(r.forSkill(CombatSkill::earth), 5);
  EXPECT_EQ(r.forSkill(CombatSkill::fire), 0);
  EXPECT_EQ(r.forSkill(CombatSkill::sword), 0);
  EXPECT_EQ(ShardEffects::earthHealingReceivedPercent(gear), 15);
  // The factor is 1 - percent / 100, held at 0 from below: 30 % leaves 0.7, while 150 % would give
  // -0.5 and is cut to 0.
  EXPECT_DOUBLE_EQ(ElementalShardCatalog::iceSlowFactorForPercent(30), 0.7);
  EXPECT_DOUBLE_EQ(ElementalShardCatalog::iceSlowFactorForPercent(150), 0.0);
  EXPECT_DOUBLE_EQ(ElementalShardCatalog::iceSlowFactorForPercent(0), 1.0);
}

// Calls to the procs go straight to the world here, without a swing or a facade, so the test's own
// random source is the one that is drawn from and its draws can be counted.
struct ProcShardWorld {
  Catalog catalog;
  TestWorld t;
  ProcShardWorld() { t.addFloor(1, std::vector<std::string>(8, std::string(12, '.'))); }
  // The reference is to the actor held by the world, so a test can change the weapon later and the
  // next proc sees it.
  HeadlessActor& attacker(std::vector<std::int64_t> shards) {
    HeadlessActor& a = t.addActor("p", 1, 3, 3);
    a.equipment[1] = item(kSword, std::move(shards));
    return a;
  }
  // A stun reduction of 100 makes the monster refuse a stun whose roll has succeeded.
  std::int64_t monster(double stunReduction = 0) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    // The snapshot takes positions scaled by 16, where addActor takes tile numbers: 64, 48 is the
    // tile beside the attacker at 3, 3.
    m.x = 4 * 16;
    m.y = 3 * 16;
    m.hp = m.maxHp = 100000;
    m.resistances.stunReductionPercent = stunReduction;
    return t.world->spawnMonster(m).entityId;
  }
};

TEST(ShardCombatProcs, TheStunRollDrawsEvenAtACertainChanceAndTheSlowDoesNot) {
  ProcShardWorld w;
  // Five tier-2 lightning shards: 100 %; a tier-2 ice shard: 20 % slow, always.
  w.attacker({shard(kLightning, 2), shard(kLightning, 2), shard(kLightning, 2), shard(kLightning, 2),
              shard(kLightning, 2), shard(kIce, 2)});
  const std::int64_t m = w.monster();
  // A draw of 0.99 counts as 99, still below the 100 % chance of five shards at 20 % each.
  ScriptedRandom rng({0.99}, 0.999);
  const auto r = ShardCombatProcs::tryApplyOnAutoAttack("melee", "p", rng, std::nullopt, m, *w.t.world);
  // The count is part of the contract: one draw more or less would shift every later roll taken
  // from the same source.
  EXPECT_EQ(rng.draws, 1);
  // When both take hold, the stun owns kind and seconds, and the slow travels beside it in
  // slowSeconds and slowFactor. A slow alone is reported through kind and seconds, as the next
  // test shows.
  EXPECT_EQ(r.kind, "stun");
  EXPECT_DOUBLE_EQ(r.seconds, 2);
  EXPECT_DOUBLE_EQ(r.slowSeconds, 2);
  EXPECT_DOUBLE_EQ(r.slowFactor, 0.8);
  // The proc puts the stun on the monster itself; the returned result is a report of it.
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->stunRemainingSeconds, 2);
}

TEST(ShardCombatProcs, NoChanceDrawsNothingAndAResistedStunLeavesTheSlow) {
  ProcShardWorld w;
  HeadlessActor& a = w.attacker({shard(kFire, 2)});
  const std::int64_t m = w.monster(100);
  // Fire has no chance to roll, so the script is empty and the draw count must stay at 0.
  ScriptedRandom none({}, 0.999);
  EXPECT_EQ(ShardCombatProcs::tryApplyOnAutoAttack("melee", "p", none, std::nullopt, m, *w.t.world),
            ShardAutoAttackProcResult{});
  EXPECT_EQ(none.draws, 0);

  a.equipment[1] = item(kSword, {shard(kLightning, 0), shard(kIce, 0)});
  // A draw of 0.0 is below the 12 % chance, so the roll succeeds and it is the monster's full stun
  // reduction that stops the stun.
  ScriptedRandom lucky({0.0}, 0.999);
  const auto r = ShardCombatProcs::tryApplyOnAutoAttack("melee", "p", lucky, std::nullopt, m, *w.t.world);
  EXPECT_EQ(r.kind, "shard_ice_slow");
  EXPECT_DOUBLE_EQ(r.seconds, 2);
  EXPECT_DOUBLE_EQ(r.slowFactor, 0.9);
  EXPECT_DOUBLE_EQ(w.t.world->monster(m)->stunRemainingSeconds, 0);
}

TEST(ShardCombatProcs, APlayerTargetIsStunnedAsPvpAndSlowedByTheShard) {
  ProcShardWorld w;
  w.attacker({shard(kLightning, 2), shard(kIce, 1)});
  HeadlessActor& target = w.t.addActor("q", 1, 4, 3);
  ScriptedRandom rng({0.1}, 0.999);  // 10 < 20: the stun takes
  // A player target goes in by actor id and the monster id stays empty, the reverse of the calls
  // above.
  const auto r = ShardCombatProcs::tryApplyOnAutoAttack("melee", "p", rng, std::string("q"), std::nullopt, *w.t.world);
  EXPECT_EQ(r.kind, "stun");
  // The length of a stun between players is left open here; the slow is exact, with 5 % from tier
  // 1 ice giving 0.95.
  EXPECT_GT(target.stunSeconds, 0);
  EXPECT_DOUBLE_EQ(target.shardIceSlowFactor, 0.95);
  // The same lucky draw on a target with no health yields no kind at all, so a dead player gets no
  // proc.
  target.hp = 0;
  ScriptedRandom again({0.1}, 0.999);
  EXPECT_FALSE(
      ShardCombatProcs::tryApplyOnAutoAttack("melee", "p", again, std::string("q"), std::nullopt, *w.t.world).kind);
}

// The buff's balance entry, so a proc has a cooldown to start.
struct DoubleHitBalance {
  // The balance table is shared by the whole process, so the destructor empties it again and later
  // tests do not inherit this spell.
  DoubleHitBalance() { SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9054, "cooldownSeconds": 6}]})"); }
  ~DoubleHitBalance() { SpellBalanceData::clear(); }
};

TEST(DoubleHit, TheGraceWindowOpensAfterTheLockoutAndFollowUpsNeverChain) {
  DoubleHitBalance balance;
  TestWorld t;
  t.addFloor(1, std::vector<std::string>(4, std::string(4, '.')));
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  EXPECT_FALSE(DoubleHitProc::consumeDoubleHitFollowUp(&a, "melee", false, false));  // no buff
  a.doubleHitArmed = true;
  EXPECT_FALSE(DoubleHitProc::consumeDoubleHitFollowUp(&a, "ranged", false, false));
  // Either flag refuses the follow-up by itself, although the buff is armed and the kind is right.
  EXPECT_FALSE(DoubleHitProc::consumeDoubleHitFollowUp(&a, "melee", true, false));
  EXPECT_FALSE(DoubleHitProc::consumeDoubleHitFollowUp(&a, "melee", false, true));
  EXPECT_FALSE(DoubleHitProc::consumeDoubleHitFollowUp(nullptr, "melee", false, false));
  // The first success also starts the cooldown and the grace timers that the steps below depend
  // on, hence the hard assertion.
  ASSERT_TRUE(DoubleHitProc::consumeDoubleHitFollowUp(&a, "melee", false, false));
  ASSERT_GT(a.spellCooldowns[DoubleHitProc::kSpellId], 0);
  struct Step {
    // Time ticked since the step before, not since the proc: 0.1, then 0.1 + 0.12 = 0.22, then
    // 0.22 + 0.08 = 0.3.
    double after;
    bool earns;
  };
  // Offsets from the proc: 0.1 locked out, 0.22 inside the grace, 0.3 past it.
  const Step steps[] = {{0.1, false}, {0.12, true}, {0.08, false}};
  for (const Step& s : steps) {
    DoubleHitProc::tickDoubleHitProcGrace(a, s.after);
    EXPECT_EQ(DoubleHitProc::consumeDoubleHitFollowUp(&a, "melee_right", false, false), s.earns) << s.after;
  }
  // A running grace is set by hand so that the clearing has something to reset.
  a.doubleHitGraceSeconds = 0.1;
  DoubleHitProc::clearDoubleHitProcGrace(a);
  EXPECT_EQ(a.doubleHitGraceSeconds, 0);
  EXPECT_EQ(a.doubleHitFollowUpSeconds, 0);
}

// Whole attacks run through submitIntent here, and the tests read the outcome both from the
// returned events and from the world the facade works on.
struct FacadeWorld {
  Catalog catalog;
  TestWorld t;
  // Declared after the world it is built on, so it is destroyed before that world.
  std::unique_ptr<MutableWorldSim> sim;
  FacadeWorld() {
    t.addFloor(1, std::vector<std::string>(8, std::string(12, '.')));
    sim = std::make_unique<MutableWorldSim>(*t.world);
  }
  std::int64_t monster(std::int64_t hp = 100000) {
    HeadlessMonsterSnapshot m;
    m.floorId = 1;
    m.x = 4 * 16;
    m.y = 3 * 16;
    m.hp = m.maxHp = hp;
    m.experienceReward = 10;
    return t.world->spawnMonster(m).entityId;
  }
  // The attacker is fixed as "p", so a test must add that actor before it swings.
  std::vector<SimEvent> swing(std::int64_t entityId) {
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entityId;
    i.attackKind = "melee";
    return sim->submitIntent(i);
  }
};

// The order of the events is kept, so in the double hit tests damaged[0] is the first swing and
// damaged[1] the follow-up.
template <class E>
std::vector<const E*> all(const std::vector<SimEvent>& events) {
  std::vector<const E*> out;
  for (const SimEvent& e : events) {
    if (const auto* found = e.as<E>()) out.push_back(found);
  }
  return out;
}
// The pointers point into the list: only a list that outlives them is searched.
template <class E>
std::vector<const E*> all(std::vector<SimEvent>&&) = delete;

TEST(ShardCombatProcs, ASwingThroughTheFacadeShowsTheShardStun) {
  FacadeWorld w;
  HeadlessActor& p = w.t.addActor("p", 1, 3, 3);
  // Five shards at 20 % make the stun certain, so the test does not depend on the world's own
  // random source.
  p.equipment[1] = item(kSword, std::vector<std::int64_t>(5, shard(kLightning, 2)));
  const std::int64_t m = w.monster();
  const auto events = w.swing(m);
  const auto damaged = all<EntityDamagedEvent>(events);
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0]->statusKind, "stun");
  EXPECT_DOUBLE_EQ(damaged[0]->statusSeconds, 2);
  EXPECT_GT(w.t.world->monster(m)->stunRemainingSeconds, 0);
}

TEST(ShardEffects, AFireShardRaisesTheSwingItIsSocketedIn) {
  // A fresh world for each call gives both swings the same roll, so the shard is the one
  // difference between the two damages.
  const auto firstHit = [](std::vector<std::int64_t> shards) {
    FacadeWorld w;
    HeadlessActor& p = w.t.addActor("p", 1, 3, 3);
    p.equipment[1] = item(kSword, std::move(shards));
    const auto events = w.swing(w.monster());
    const auto damaged = all<EntityDamagedEvent>(events);
    return damaged.empty() ? 0 : damaged[0]->damageDealt;
  };
  const std::int64_t plain = firstHit({});
  // Without this, two swings that miss would agree as well, since 0 raised by any percentage is
  // still 0.
  ASSERT_GT(plain, 0);
  WeaponShardBonuses fire;
  fire.damagePercent = 10;
  EXPECT_EQ(firstHit({shard(kFire, 2)}), ShardEffects::scaleOutgoingForFireShards(fire, plain));
}

TEST(DoubleHit, AnArmedSwingThroughTheFacadeHitsTwiceAndStartsTheCooldown) {
  DoubleHitBalance balance;
  FacadeWorld w;
  HeadlessActor& p = w.t.addActor("p", 1, 3, 3);
  p.equipment[1] = item(kSword, {});
  p.doubleHitArmed = true;
  const std::int64_t m = w.monster();
  const auto events = w.swing(m);
  const auto damaged = all<EntityDamagedEvent>(events);
  ASSERT_EQ(damaged.size(), 2u);
  const auto casts = all<SpellCastEvent>(events);
  ASSERT_EQ(casts.size(), 1u);
  // The proc is announced as a cast of the buff's spell, once for the pair of hits; its 6 seconds
  // equal the cooldown loaded by DoubleHitBalance.
  EXPECT_EQ(casts[0]->spellId, DoubleHitProc::kSpellId);
  EXPECT_EQ(casts[0]->buffKind, "double_hit");
  EXPECT_TRUE(casts[0]->buffActive);
  EXPECT_DOUBLE_EQ(casts[0]->buffSeconds, 6);
  // The health lost must equal the two reported hits, so no damage goes untold.
  EXPECT_EQ(w.t.world->monster(m)->hp, 100000 - damaged[0]->damageDealt - damaged[1]->damageDealt);
  EXPECT_GT(p.spellCooldowns[DoubleHitProc::kSpellId], 0);
  // The follow-up swings again without waiting for the interval; the next
  // client swing still waits for it.
  EXPECT_TRUE(w.swing(m).empty());
}

// The kill heal answers the blow that kills, the double hit's second swing
// as much as a first one.
TEST(DoubleHit, AKillByTheSecondSwingHealsAsAKillByTheFirst) {
  DoubleHitBalance balance;
  constexpr std::int64_t kKillHealRing = 95190;
  UniqueWeaponAbility heal;
  heal.killHealPercent = 10;
  UniqueAbilityCatalog::registerAbility(kKillHealRing, heal);
  // Returns the number of kills and hands back the damage of both swings, 0 for one that did not
  // land, and the hero's health afterwards.
  const auto fight = [&](std::int64_t monsterHp, std::int64_t& first, std::int64_t& second, std::int64_t& hpAfter) {
    FacadeWorld w;
    HeadlessActor& p = w.t.addActor("p", 1, 3, 3);
    p.equipment[1] = item(kSword, {});
    p.equipment[4] = HeadlessInventoryEntry{.itemClassId = kKillHealRing, .count = 1};
    p.doubleHitArmed = true;
    p.maxHp = 100;
    p.hp = 50;
    const std::int64_t m = w.monster(monsterHp);
    // No experience, so no level gained refills the health the heal is read from.
    w.t.world->monster(m)->experienceReward = 0;
    const auto events = w.swing(m);
    const auto damaged = all<EntityDamagedEvent>(events);
    first = damaged.size() > 0 ? damaged[0]->damageDealt : 0;
    second = damaged.size() > 1 ? damaged[1]->damageDealt : 0;
    hpAfter = p.hp;
    return all<EntityKilledEvent>(events).size();
  };
  std::int64_t first = 0, second = 0, hp = 0;
  // This run against a monster that survives measures the first swing, which the second run needs
  // to choose its health.
  ASSERT_EQ(fight(100000, first, second, hp), 0u);
  ASSERT_GE(first, 1);
  ASSERT_GE(second, 1);
  EXPECT_EQ(hp, 50) << "no kill, no heal";
  // The first swing leaves 1 health; the second takes it.
  std::int64_t again = 0, last = 0;
  ASSERT_EQ(fight(first + 1, again, last, hp), 1u);
  // The second run must repeat the first roll; otherwise the monster would not be left with 1
  // health for the follow-up to take.
  ASSERT_EQ(again, first);
  // The ring heals 10 % of the 100 maximum, so 50 becomes 60.
  EXPECT_EQ(hp, 60);
  UniqueAbilityCatalog::clear();
}

TEST(ShardEffects, EarthShardsRaiseHealingAndArmourShardsRaiseResistance) {
  FacadeWorld w;
  HeadlessActor& p = w.t.addActor("p", 1, 3, 3);
  p.equipment[1] = item(kSword, {shard(kEarth, 2)});
  // The high maximum leaves room for the whole heal, and healActor answers with the new health:
  // 100 + 60 = 160.
  p.maxHp = 1000;
  p.hp = 100;
  EXPECT_EQ(ActorVitals::healActor(*w.t.world, "p", 50), 160);  // 50 raised by 20 %
  EXPECT_DOUBLE_EQ(ActorVitals::totalHealingReceivedPercentForActor(p), 20);
  // The sheet is applied once for a baseline and again after the boots go on, because the
  // resistances on the actor are those of the last applied sheet.
  CombatSheetAuthority::applyToActor(*w.t.world, p);
  const double before = p.resistances.iceResistancePercent;
  p.equipment[9] = item(kBoots, {shard(kIce, 2)});
  CombatSheetAuthority::applyToActor(*w.t.world, p);
  EXPECT_DOUBLE_EQ(p.resistances.iceResistancePercent, before + 7);
}

}  // namespace
}  // namespace quill::sim::testing
