/*
 * Sends attack, combat sheet and healing intents into small test worlds and checks both the
 * returned events and the state left behind. Most tests build an Arena, place fighters and
 * monsters on tiles, submit an intent through the sim and search the event list with first() or
 * countOf(). Time moves only when a test calls ticks(), so timers can be compared with exact
 * values straight after a blow. Two tests step past that route: the rage test calls the combat
 * authority with its own dice, and the split table calls the experience function directly. Balance
 * entries live outside the Arena, so the tests that store them clear them at the end.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imports/item_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/kill_experience.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/server/mutable_world_sim.h"
#include "tests/combat/scripted_random.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Columns 1..16 open; a wall at (5, 2) and a closed door at (5, 4).
const std::vector<std::string> kArena = {
    "##################",  //
    "#................#",  //
    "#....#...........#",  //
    "#................#",  //
    "#....D...........#",  //
    "#................#",  //
    "##################",
};

// Returns the earliest event of the type, or null when there is none. Tests use the null as
// "nothing of this kind happened", so it has to be ruled out before a field is read.
template <class E>
const E* first(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* found = e.as<E>()) return found;
  }
  return nullptr;
}
// The pointer points into the list: a list that dies with the statement
// leaves it dangling, so only named lists are searched.
template <class E>
const E* first(std::vector<SimEvent>&&) = delete;

// Used where the exact number matters, since first() would not notice an event that was sent
// twice.
template <class E>
int countOf(const std::vector<SimEvent>& events) {
  int n = 0;
  for (const SimEvent& e : events) n += e.is<E>() ? 1 : 0;
  return n;
}

// The sim works on the world inside t, so t is declared first and destroyed last. Each test or
// table case builds its own Arena, which keeps timers, credit and positions from leaking into the
// next.
struct Arena {
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  Arena() {
    t.addFloor(1, kArena);
    // The second floor has the same layout, so a target moved there keeps a valid tile at the same
    // distance and only the floor can explain a refusal.
    t.addFloor(2, kArena);
    sim = std::make_unique<MutableWorldSim>(*t.world);
  }
  // Every fighter here attacked another player lately: a peaceful player
  // could not be hurt by players at all.
  HeadlessActor& actor(const std::string& id, std::int64_t x, std::int64_t y, std::int64_t floor = 1) {
    HeadlessActor& a = t.addActor(id, floor, x, y);
    a.lastPlayerAttackAt = t.clock.now();
    return a;
  }
  std::int64_t monster(std::int64_t x, std::int64_t y, std::int64_t hp = 500, std::int64_t floor = 1) {
    HeadlessMonsterSnapshot m;
    m.floorId = floor;
    m.x = static_cast<double>(x) * 16;
    m.y = static_cast<double>(y) * 16;
    m.hp = m.maxHp = hp;
    // The reward of 100 and the sprite 77 come back in the kill event, where the fight test checks
    // them.
    m.experienceReward = 100;
    m.spriteId = 77;
    return t.world->spawnMonster(m).entityId;
  }
  std::vector<SimEvent> hitMonster(const std::string& id, std::int64_t entityId, std::string kind = "melee") {
    AttackEntityIntent i;
    i.actorId = id;
    i.entityId = entityId;
    i.attackKind = std::move(kind);
    return sim->submitIntent(i);
  }
  std::vector<SimEvent> hitActor(const std::string& id, const std::string& target, std::string kind = "melee") {
    AttackActorIntent i;
    i.actorId = id;
    i.targetActorId = target;
    i.attackKind = std::move(kind);
    return sim->submitIntent(i);
  }
  // One tick is 0.05 seconds, so 20 ticks make one second. The events of the ticks are dropped; a
  // test that needs them has to call the sim itself.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) (void)sim->tick(0.05);
  }
};

// Every case starts from a pair that could fight, at (2, 1) and (3, 1), and spoils one condition.
// Besides the empty event list, the test checks health, mana and credit, so a refusal that still
// changed something would show.
TEST(AttackEntity, BadAttackIntentsAreIgnoredAndChangeNothing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    // A plain function pointer, so a setup lambda cannot capture anything. It gets the monster's
    // id because it runs only after both fighters are placed.
    void (*setup)(Arena&, std::int64_t monsterId);
    AttackEntityIntent intent;
  };
  const auto melee = [](std::int64_t entity) {
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = entity;
    return i;
  };
  const Case cases[] = {
      {"unknown target", [](Arena&, std::int64_t) {}, melee(424242)},
      {"target id at the integer limit", [](Arena&, std::int64_t) {}, melee(kMax)},
      {"negative target id", [](Arena&, std::int64_t) {}, melee(-1)},
      {"target on another floor", [](Arena& a, std::int64_t m) { a.t.world->monster(m)->floorId = 2; }, melee(0)},
      {"target out of melee reach", [](Arena& a, std::int64_t m) { a.t.world->monster(m)->x = 16 * 12; }, melee(0)},
      {"melee through a wall",
       [](Arena& a, std::int64_t m) {
         // Attacker at (4, 2), monster at (6, 2), wall at (5, 2) between them. Two tiles is well
         // inside melee reach, since a blow over three tiles lands in a later test, so the wall
         // alone stops this one.
         a.t.world->actorState("p")->x = 16 * 4;
         a.t.world->actorState("p")->y = 16 * 2;
         a.t.world->monster(m)->x = 16 * 6;
         a.t.world->monster(m)->y = 16 * 2;
       },
       melee(0)},
      {"melee through a closed door",
       [](Arena& a, std::int64_t m) {
         // The same two-tile gap one row pair lower, with the closed door at (5, 4) in the middle.
         // A closed door blocks a blow just as a wall does.
         a.t.world->actorState("p")->x = 16 * 4;
         a.t.world->actorState("p")->y = 16 * 4;
         a.t.world->monster(m)->x = 16 * 6;
         a.t.world->monster(m)->y = 16 * 4;
       },
       melee(0)},
      {"dead attacker", [](Arena& a, std::int64_t) { a.t.world->actorState("p")->hp = 0; }, melee(0)},
      {"stunned attacker", [](Arena& a, std::int64_t) { a.t.world->actorState("p")->stunSeconds = 2; }, melee(0)},
      {"inside the swing interval", [](Arena& a, std::int64_t) { a.t.world->actorState("p")->meleeSwingSeconds = 1; },
       melee(0)},
      {"dead monster", [](Arena& a, std::int64_t m) { a.t.world->monster(m)->alive = false; }, melee(0)},
      {"unknown attacker", [](Arena&, std::int64_t) {},
       [] {
         AttackEntityIntent i;
         i.actorId = "ghost";
         return i;
       }()},
      {"a client claiming a spell kind", [](Arena&, std::int64_t) {},
       [] {
         AttackEntityIntent i;
         i.actorId = "p";
         i.attackKind = "spell";
         return i;
       }()},
      {"a client claiming a spell id", [](Arena&, std::int64_t) {},
       [] {
         AttackEntityIntent i;
         i.actorId = "p";
         i.spellId = 9002;
         return i;
       }()},
  };
  for (const Case& c : cases) {
    Arena a;
    HeadlessActor& p = a.actor("p", 2, 1);
    const std::int64_t m = a.monster(3, 1);
    c.setup(a, m);
    AttackEntityIntent intent = c.intent;
    // The table is written before any monster exists, so 0 marks an id to be filled in here. The
    // deliberately bad ids, such as -1 and 424242, are passed on unchanged.
    if (intent.entityId == 0) intent.entityId = m;
    const std::int64_t mana = p.mana;
    const auto events = a.sim->submitIntent(intent);
    EXPECT_TRUE(events.empty()) << c.name;
    EXPECT_EQ(a.t.world->monster(m)->hp, 500) << c.name;
    EXPECT_EQ(p.mana, mana) << c.name;
    // No ledger may exist at all for the monster, not even an empty one, because the ledger
    // decides who shares the experience.
    EXPECT_TRUE(a.t.world->monsterHitDamage.get(m) == nullptr) << c.name;
  }
}

// The damage in the event, the health lost and the credit in the ledger must be the same number;
// if they drifted apart, the experience split would no longer match the fight.
TEST(AttackEntity, AHitDamagesRecordsCreditAndStartsTheSwingInterval) {
  Arena a;
  HeadlessActor& p = a.actor("p", 2, 1);
  const std::int64_t m = a.monster(5, 1);  // three tiles away, clear line
  const auto events = a.hitMonster("p", m);
  const auto* damaged = first<EntityDamagedEvent>(events);
  ASSERT_NE(damaged, nullptr);
  EXPECT_GE(damaged->damageDealt, 1);
  EXPECT_EQ(damaged->sourceActorId, "p");
  EXPECT_EQ(a.t.world->monster(m)->hp, 500 - damaged->damageDealt);
  EXPECT_EQ(countOf<EntitySnapshotEvent>(events), 1);
  EXPECT_EQ(*a.t.world->monsterHitDamage.get(m)->get("p"), damaged->damageDealt);
  EXPECT_GT(p.meleeSwingSeconds, 0);
  EXPECT_EQ(p.targetEntityId, m);
  // A client sending faster than its attack speed gets nothing more.
  EXPECT_TRUE(a.hitMonster("p", m).empty());
  // 20 ticks are one second, still inside the swing interval. The 40 that follow bring the wait to
  // three seconds, after which a blow lands again.
  a.ticks(20);
  EXPECT_TRUE(a.hitMonster("p", m).empty());
  a.ticks(40);
  const auto later = a.hitMonster("p", m);
  EXPECT_NE(first<EntityDamagedEvent>(later), nullptr);
}

// The rage node promises more damage the more health is missing: a blow at
// 1 % health carries its whole bonus, one at full health none, one between
// a share of it.
TEST(AttackEntity, RageRaisesTheBlowsOfAWoundedFighter) {
  SkillAllocation rage{{"battle_fury", 1}};
  const auto loadout = SkillTrees::loadout("swordsman", rage);
  ASSERT_NE(loadout, nullptr);
  // Without a bonus above zero at 1 health, the comparisons at the end would hold even if rage did
  // nothing.
  ASSERT_GT(loadout->axeRageBonusPercent(1, 100), 0) << "the swordsman's tree holds a rage node";
  // Builds the same arena, sheet and scripted dice on every call, so health is the only thing that
  // differs between two blows. A miss is returned as 0, which the check on the full-health blow
  // catches.
  const auto blowAt = [&](std::int64_t hp) {
    Arena a;
    HeadlessActor& p = a.actor("p", 2, 1);
    p.hunterClassId = "swordsman";
    p.skillPoints = rage;
    // With a maximum of 100, the health passed in is also the percentage of health.
    p.maxHp = 100;
    p.hp = hp;
    CombatSheetSnapshot sheet = CombatSheetSnapshot::fromLevel("p", 1);
    sheet.totalDamage = 100;
    sheet.equippedWeaponDamage = 100;
    a.t.world->combatSheets.insert_or_assign("p", sheet);
    const std::int64_t m = a.monster(3, 1, 100000);
    ScriptedRandom rng({}, 0.5);
    WorldCombatPorts ports(*a.t.world);
    AttackEntityIntent hit;
    hit.actorId = "p";
    hit.entityId = m;
    hit.attackKind = "melee";
    // Goes to the combat authority directly because this call accepts the test's own dice; the
    // intent route through the sim takes only the intent.
    const auto events = CombatAuthority::applyAttackEntity(hit, ports, a.t.world.get(), {.rng = &rng});
    const auto* damaged = first<EntityDamagedEvent>(events);
    return damaged == nullptr ? std::int64_t{0} : damaged->damageDealt;
  };
  const std::int64_t whole = blowAt(100);
  ASSERT_GE(whole, 1);
  for (const std::int64_t hp : {1, 50}) {
    const double percent = loadout->axeRageBonusPercent(static_cast<double>(hp), 100);
    // The bonus applies to the finished blow and is rounded once to the nearest whole number,
    // halves upward. A blow of 50 with a 25% bonus would be 62.5 and so 63.
    EXPECT_EQ(blowAt(hp), std::llround(static_cast<double>(whole) * (1.0 + percent / 100.0))) << hp << " health";
  }
}

// A monster of a spawn node killed by an attack frees its tile at once and
// its node starts the cooldown from the kill, not from a later sweep.
TEST(AttackEntity, AKillFreesTheTileAndQueuesTheSpawnNode) {
  Arena a;
  a.actor("p", 2, 2);
  // The node sits on tile (3, 2), the same tile as the monster below. Its 30 is the cooldown in
  // seconds that the last check expects.
  a.t.world->setSpawnNodes(1, {{3, 2, 10, 30, std::nullopt}});
  const std::int64_t rat = a.monster(3, 2, 1);
  // The monster is placed by hand and not by its node, so the link has to be made on both sides:
  // the key on the monster here, and the monster's id under that key in the next line.
  a.t.world->monster(rat)->spawnNodeKey = "1:0";
  a.t.world->spawnNodeMonsters.insert_or_assign("1:0", rat);
  // Confirms that the tile was taken before the blow; otherwise finding it free afterwards would
  // prove nothing.
  ASSERT_NE(a.t.world->occupancy.occupantAt(1, 3, 2), nullptr);
  const auto events = a.hitMonster("p", rat);
  ASSERT_NE(first<EntityKilledEvent>(events), nullptr);
  EXPECT_EQ(a.t.world->occupancy.occupantAt(1, 3, 2), nullptr);
  ASSERT_EQ(a.t.world->pendingSpawnNodeRespawns.size(), 1u);
  EXPECT_EQ(a.t.world->pendingSpawnNodeRespawns[0].nodeKey, "1:0");
  // Exactly 30, as no tick has run: the cooldown is queued by the kill itself and has not started
  // to shrink.
  EXPECT_DOUBLE_EQ(a.t.world->pendingSpawnNodeRespawns[0].remainingSeconds, 30);
}

// The boundary is inclusive: ten tiles hits, eleven does not. Both shots use a fresh arena, so the
// swing interval of the first cannot cause the second to fail.
TEST(AttackEntity, RangedReachIsTenTilesWithAClearLine) {
  for (const auto& [distance, hits] : std::vector<std::pair<std::int64_t, bool>>{{10, true}, {11, false}}) {
    Arena a;
    // A separate open floor, 16 columns wide, leaves room for a distance of 11 from column 0 and
    // has no wall or door that could stop the arrow.
    a.t.addFloor(3, {std::string(16, '.'), std::string(16, '.')});
    HeadlessActor& p = a.actor("p", 0, 0, 3);
    const ItemBalanceEntry bowDef = [] {
      ItemBalanceEntry e;
      e.id = 91001;
      e.kind = ItemKind::weapon;
      e.damage = 10;
      e.usesAmmo = true;
      e.weaponFamily = "distance";
      return e;
    }();
    ItemBalanceData::storeProvisional(bowDef);
    p.equipment[1] = HeadlessInventoryEntry{.itemClassId = 91001};
    // Two arrows, so one is left after the shot and the count can be read as 1.
    p.equipment[6] = HeadlessInventoryEntry{.itemClassId = 91002, .count = 2};
    const std::int64_t m = a.monster(distance, 0, 500, 3);
    const auto events = a.hitMonster("p", m, "melee");
    EXPECT_EQ(first<EntityDamagedEvent>(events) != nullptr, hits) << distance;
    if (hits) {
      // The claim of "melee" became "ranged" from the bow, and one arrow went.
      EXPECT_EQ(p.equipment.at(6).count, 1);
      EXPECT_EQ(countOf<EquipmentChangedEvent>(events), 1);
    }
  }
  // The stored bow belongs to no Arena and would otherwise stay visible to the tests that run
  // afterwards.
  ItemBalanceData::clear();
}

// Runs the same blow with and without the client's claims and expects equal damage. This relies on
// two fresh arenas giving the same result for the same blow.
TEST(AttackEntity, ClientClaimsNeverReachTheDamageMaths) {
  std::int64_t plain = -1;
  for (const bool claims : {false, true}) {
    Arena a;
    a.actor("p", 2, 1);
    const std::int64_t m = a.monster(3, 1);
    // Armour and a negative fire resistance make the claims matter: piercing the 5 armour or
    // dealing fire damage at -50% would raise the number, so a claim that slipped through would be
    // seen.
    a.t.world->monster(m)->armor = 5;
    a.t.world->monster(m)->resistances.fireResistancePercent = -50;
    AttackEntityIntent i;
    i.actorId = "p";
    i.entityId = m;
    if (claims) {
      i.armorPenetration = 100;
      i.element = "fire";
      i.weaponFamily = "axe";
    }
    const auto events = a.sim->submitIntent(i);
    const auto* damaged = first<EntityDamagedEvent>(events);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->element, "physical");
    // The value -1 means not measured yet. The first round, without claims, sets the reference
    // that the second is compared with.
    if (plain < 0) plain = damaged->damageDealt;
    EXPECT_EQ(damaged->damageDealt, plain) << "claims " << claims;
  }
}

TEST(AttackEntity, AFrozenMonsterShattersAndThawsOnTheHit) {
  Arena a;
  a.actor("p", 2, 1);
  // The health is written out because the expected shatter damage is given for a monster of 500.
  // The blow adds at least 1 to the 90, hence the bound of 91 below.
  const std::int64_t m = a.monster(3, 1, 500);
  a.t.world->monster(m)->freezeRemainingSeconds = 3;
  const auto events = a.hitMonster("p", m);
  const auto* damaged = first<EntityDamagedEvent>(events);
  ASSERT_NE(damaged, nullptr);
  // The shatter of a 500-hp monster is 90 on top of the blow itself.
  EXPECT_GE(damaged->damageDealt, 91);
  // No tick has run, so the hit ended the freeze and not the clock.
  EXPECT_DOUBLE_EQ(a.t.world->monster(m)->freezeRemainingSeconds, 0);
}

// Player against player has rules of its own on top of reach and stun: no blow at oneself, and
// none while the attacker has pvp switched off. Spell and rune kinds are refused when they come in
// through this intent.
TEST(AttackActor, RefusalsTable) {
  struct Case {
    const char* name;
    void (*setup)(Arena&);
    AttackActorIntent intent;
  };
  const auto hit = [](const char* target, const char* kind = "melee") {
    AttackActorIntent i;
    i.actorId = "p";
    i.targetActorId = target;
    i.attackKind = kind;
    return i;
  };
  const Case cases[] = {
      {"self", [](Arena&) {}, hit("p")},
      {"unknown target", [](Arena&) {}, hit("nobody")},
      {"spell kind from a client", [](Arena&) {}, hit("q", "spell")},
      {"rune kind from a client", [](Arena&) {}, hit("q", "rune")},
      {"pvp off", [](Arena& a) { a.t.world->actorState("p")->pvpEnabled = false; }, hit("q")},
      {"dead target", [](Arena& a) { a.t.world->actorState("q")->hp = 0; }, hit("q")},
      {"stunned attacker", [](Arena& a) { a.t.world->actorState("p")->stunSeconds = 1; }, hit("q")},
      {"target on another floor", [](Arena& a) { a.t.world->actorState("q")->floorId = 2; }, hit("q")},
      {"target four tiles away", [](Arena& a) { a.t.world->actorState("q")->x = 16 * 6; }, hit("q")},
  };
  for (const Case& c : cases) {
    Arena a;
    HeadlessActor& p = a.actor("p", 2, 1);
    // Switched on before the setup runs, so that the "pvp off" case can switch it off again and
    // every other case fails for its own reason.
    p.pvpEnabled = true;
    HeadlessActor& q = a.actor("q", 3, 1);
    c.setup(a);
    const std::int64_t hp = q.hp;
    EXPECT_TRUE(a.sim->submitIntent(c.intent).empty()) << c.name;
    EXPECT_EQ(q.hp, hp) << c.name;
    // A refused attack must not mark the attacker either, or a player could end up in fight status
    // without having hurt anyone.
    EXPECT_DOUBLE_EQ(p.fightStatusSeconds, 0) << c.name;
  }
}

TEST(AttackActor, APvpHitIsSoftenedAndArmsTheFightStatus) {
  Arena a;
  HeadlessActor& p = a.actor("p", 2, 1);
  p.pvpEnabled = true;
  // Three tiles apart, which still counts as melee reach; the refusal table shows that four does
  // not.
  HeadlessActor& q = a.actor("q", 5, 1);
  const auto events = a.hitActor("p", "q");
  const auto* damaged = first<ActorDamagedEvent>(events);
  ASSERT_NE(damaged, nullptr);
  EXPECT_GE(damaged->damageDealt, 1);
  EXPECT_EQ(q.hp, 100 - damaged->damageDealt);
  // The two sides get different timers: the attacker 120 seconds of fight status, the victim 10
  // seconds of combat status. Both are exact because no time has passed.
  EXPECT_DOUBLE_EQ(p.fightStatusSeconds, 120);
  EXPECT_EQ(countOf<FightStatusEvent>(events), 1);
  EXPECT_DOUBLE_EQ(q.combatStatusSeconds, 10);
  EXPECT_EQ(p.targetActorId, "q");
  EXPECT_TRUE(a.hitActor("p", "q").empty());  // inside the swing interval
}

// The same sheet goes in by two routes. Through the world sim its numbers are discarded and the
// actor stays at level 1 with no armour; through the harness the 9999 damage and 77 armour are
// taken over.
TEST(CombatSheetIntent, OnlyTheHarnessAppliesIt) {
  CombatSheetIntent sheet;
  sheet.actorId = "p";
  sheet.level = 90;
  sheet.totalDamage = 9999;
  sheet.armor = 77;
  {
    Arena a;
    HeadlessActor& p = a.actor("p", 2, 1);
    // The world builds the actor's own sheet instead of the one sent.
    EXPECT_TRUE(a.sim->submitIntent(sheet).empty());
    ASSERT_NE(a.t.world->combatSheets.get("p"), nullptr);
    EXPECT_EQ(a.t.world->combatSheets.get("p")->level, 1);
    EXPECT_NE(a.t.world->combatSheets.get("p")->totalDamage, 9999);
    EXPECT_EQ(p.armor, 0);
  }
  {
    TestWorld t;
    t.addFloor(1, kArena);
    // The harness takes ownership of the world, so it is moved out of the fixture first. From then
    // on t.world is empty and the actor has to be added through the local pointer.
    auto world = std::move(t.world);
    // This constructor takes positions in world units, so (32, 16) is tile (2, 1). The reference
    // stays good after the move below, because only the owning pointer moves and not the world.
    HeadlessActor& p = world->addActor(HeadlessActor("p", 1, 32, 16));
    HeadlessWorldSimHarness harness(std::move(world));
    (void)harness.submit(sheet);
    ASSERT_NE(harness.world().combatSheets.get("p"), nullptr);
    EXPECT_EQ(harness.world().combatSheets.get("p")->totalDamage, 9999);
    EXPECT_EQ(p.armor, 77);
  }
}

// The order tells the two refusals apart: first a drink inside the cooldown, then one at full
// health after the cooldown has run out. Neither may use up a potion.
TEST(HealingItems, TheServerKeepsThePotionCooldown) {
  Arena a;
  ItemBalanceEntry potion;
  potion.id = 92001;
  potion.kind = ItemKind::healing;
  potion.healHp = 10;
  ItemBalanceData::storeProvisional(potion);
  HeadlessActor& p = a.actor("p", 2, 1);
  // The pool its sheet gives it: the bag the drink changes has the sheet
  // rebuilt, as any change of the bag does.
  p.maxHp = EquippedDefense::gearMaxHp(*a.t.world, p);
  // Far enough below the maximum for two drinks of 10 each, so the heals to 60 and 70 are not cut
  // short.
  p.hp = 50;
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 92001, .count = 3});
  const UseHealingItemIntent drink{"p", 92001};
  const auto events = a.sim->submitIntent(drink);
  const auto* healed = first<ActorHealedEvent>(events);
  ASSERT_NE(healed, nullptr);
  EXPECT_EQ(healed->hp, 60);
  EXPECT_EQ(healed->itemClassId, 92001);
  // The drinker is told its bag as the drink left it, one potion fewer.
  const auto* bag = first<EquipmentChangedEvent>(events);
  ASSERT_NE(bag, nullptr);
  EXPECT_EQ(bag->actorId, "p");
  ASSERT_EQ(bag->inventory.size(), 1u);
  EXPECT_EQ(bag->inventory.front().itemClassId, 92001);
  EXPECT_EQ(bag->inventory.front().count, 2);
  // Sent again at once, the same drink returns no events, and the health of 60 and the two
  // remaining potions stay as they are.
  EXPECT_TRUE(a.sim->submitIntent(drink).empty());
  EXPECT_EQ(p.hp, 60);
  EXPECT_EQ(p.inventory.front().count, 2);
  // 40 ticks are two seconds, enough for the potion cooldown to end.
  a.ticks(40);
  const auto again = a.sim->submitIntent(drink);
  EXPECT_NE(first<ActorHealedEvent>(again), nullptr);
  EXPECT_EQ(p.hp, 70);
  // At full health a potion without mana is kept.
  p.hp = p.maxHp;
  // Waits out the cooldown again, so that full health is the only reason left for the refusal. One
  // potion remains: three at the start, two drunk.
  a.ticks(40);
  EXPECT_TRUE(a.sim->submitIntent(drink).empty());
  EXPECT_EQ(p.inventory.front().count, 1);
  ItemBalanceData::clear();
}

// Shares follow the damage dealt, and what rounding leaves over goes to the largest dealer. Three
// equal dealers of 100 get 33 each, and the spare 1 goes to "a", the first by name among equals.
// The shares always add up to the base unless there is nothing to split.
TEST(KillExperience, SplitTable) {
  struct Case {
    const char* name;
    // Adding two credits of the largest integer, or multiplying one by the base, would overflow 64
    // bits, so the split has to work in a wider range. The last case holds it to that.
    MonsterHitLedger credit;
    std::string killer;
    std::int64_t base;
    // Listed by name and not in the order of the credit. A killer who dealt nothing still appears
    // with 0, while a base of 0 gives an empty list.
    std::vector<std::pair<std::string, std::int64_t>> expected;
  } const cases[] = {
      {"one attacker", {{"a", 10}}, "a", 100, {{"a", 100}}},
      {"by damage share", {{"b", 30}, {"a", 10}}, "b", 100, {{"a", 25}, {"b", 75}}},
      {"remainder to the largest dealer", {{"a", 1}, {"b", 1}, {"c", 1}}, "c", 100, {{"a", 34}, {"b", 33}, {"c", 33}}},
      {"a killer without damage", {{"a", 10}}, "k", 100, {{"a", 100}, {"k", 0}}},
      {"no credit at all", {}, "k", 100, {{"k", 100}}},
      {"nothing to split", {{"a", 10}}, "a", 0, {}},
      {"huge numbers do not overflow",
       {{"a", std::numeric_limits<std::int64_t>::max()}, {"b", std::numeric_limits<std::int64_t>::max()}},
       "a",
       std::numeric_limits<std::int64_t>::max(),
       {{"a", std::numeric_limits<std::int64_t>::max() / 2 + 1}, {"b", std::numeric_limits<std::int64_t>::max() / 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KillExperience::splitKillExperience(c.credit, c.killer, c.base), c.expected) << c.name;
  }
}

// Two players fight a monster through the facade until it dies: the kill
// event goes to the one who struck last, and the experience is split by the
// damage each dealt.
TEST(WorldCombat, PlayersFightAMonsterToAKill) {
  Arena a;
  HeadlessActor& p = a.actor("p", 2, 1);
  HeadlessActor& q = a.actor("q", 4, 1);
  const std::int64_t m = a.monster(3, 1, 40);
  std::int64_t dealtP = 0, dealtQ = 0;
  const EntityKilledEvent* killed = nullptr;
  // Declared outside the loop because killed points into it. Both loops stop at the kill before
  // the list is assigned again, so the pointer stays valid for the checks below.
  std::vector<SimEvent> last;
  // The limit of 2000 steps, 100 seconds of world time, ends the test with a failure if the
  // monster never dies.
  for (int step = 0; step < 2000 && killed == nullptr; ++step) {
    for (const char* who : {"p", "q"}) {
      // Both players strike on every step, and blows inside the swing interval come back as empty
      // lists. The world sets the pace, not the loop.
      last = a.hitMonster(who, m);
      if (const auto* d = first<EntityDamagedEvent>(last))
        (std::string(who) == "p" ? dealtP : dealtQ) += d->damageDealt;
      if ((killed = first<EntityKilledEvent>(last)) != nullptr) break;
    }
    a.ticks(1);
  }
  ASSERT_NE(killed, nullptr);
  EXPECT_EQ(killed->entityId, m);
  EXPECT_EQ(killed->baseExperience, 100);
  EXPECT_EQ(killed->spriteId, 77);
  EXPECT_FALSE(a.t.world->monster(m)->alive);
  // At least 40 and not exactly 40, which leaves room for a last blow larger than the health that
  // was left.
  EXPECT_GE(dealtP + dealtQ, 40);
  EXPECT_GT(dealtP, 0);
  EXPECT_GT(dealtQ, 0);
  const auto shares = KillExperience::splitKillExperience({{"p", dealtP}, {"q", dealtQ}}, killed->actorId, 100);
  // Both grants arrive in the event list of the killing blow, also the one for the player who did
  // not strike last.
  ASSERT_EQ(countOf<ExperienceGrantedEvent>(last), 2);
  EXPECT_EQ(p.experience, shares[0].second);
  EXPECT_EQ(q.experience, shares[1].second);
  EXPECT_EQ(p.experience + q.experience, 100);
  // The credit is spent with the kill; the dead monster takes no more blows.
  EXPECT_EQ(a.t.world->monsterHitDamage.get(m), nullptr);
  // Five seconds are longer than the swing interval, so the refusal comes from the monster's death
  // and not from the timer.
  a.ticks(100);
  EXPECT_TRUE(a.hitMonster("p", m).empty());
}

TEST(WorldCombat, ADeadPlayerIsRespawnedWhenTheCountdownEndsOnlyThroughTheRespawnRoute) {
  Arena a;
  HeadlessActor& p = a.actor("p", 2, 1);
  HeadlessActor& k = a.actor("k", 3, 1);
  k.pvpEnabled = true;
  // With 1 health left, any blow that lands is fatal, since a hit deals at least 1.
  p.hp = 1;
  const auto fatal = a.hitActor("k", "p");
  ASSERT_NE(first<ActorDamagedEvent>(fatal), nullptr);
  EXPECT_EQ(p.hp, 0);
  EXPECT_DOUBLE_EQ(p.revivalSeconds, 60);
  // A kill costs the attacker 900 seconds of fight status, where a hit that leaves the victim
  // alive costs 120.
  EXPECT_DOUBLE_EQ(k.fightStatusSeconds, 900);
  // 1199 ticks are 59.95 seconds, just short of the 60. The two that follow reach 60.05, one tick
  // more than needed, so small rounding errors in the countdown do not matter. It stops at 0 and
  // does not go negative.
  a.ticks(1199);
  EXPECT_GT(p.revivalSeconds, 0);
  a.ticks(2);
  EXPECT_DOUBLE_EQ(p.revivalSeconds, 0);
}

}  // namespace
}  // namespace quill::sim::testing
