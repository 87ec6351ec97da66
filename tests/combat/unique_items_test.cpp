/*
 * Checks the passives that unique items give: how the strengths of several worn items combine, and
 * what they do to hits, healing, crowd control, deaths and cooldowns. The world tests put an
 * ability into the static UniqueAbilityCatalog under an item class id, place an item of that class
 * in an actor's equipment, call the rule code directly and then read the returned events and the
 * actor's state. Because the catalog is shared by the whole process, UniqueWorld clears it when it
 * goes away, so abilities have to be registered while that world is alive. The cooldown tests set
 * saved ready times or arm the live clocks, then read back what still rests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/core/asset_bundle.h"
#include "sim/items/passive_families.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Builds an ability with only the fields a test sets, the rest keeping their defaults. It takes a
// plain function pointer, so the lambdas passed in can't capture anything.
std::shared_ptr<const UniqueWeaponAbility> ability(void (*set)(UniqueWeaponAbility&)) {
  UniqueWeaponAbility a;
  set(a);
  return std::make_shared<const UniqueWeaponAbility>(a);
}

// Covers the ways strengths combine: some families add up to a cap, while exclusive ones count
// only the strongest.
TEST(PassiveFamilies, StackingToTheCapExclusiveAndDrawbacks) {
  const AbilityList resist = {ability([](UniqueWeaponAbility& a) { a.elementalResistancePercent = 20; }),
                              ability([](UniqueWeaponAbility& a) { a.elementalResistancePercent = 15; })};
  // 20 and 15 make 35, which the cap brings down to 30.
  EXPECT_DOUBLE_EQ(PassiveFamilies::inForce(resist, PassiveFamily::elementalResistance), 30);
  const AbilityList momentum = {ability([](UniqueWeaponAbility& a) { a.momentumDamagePercentPerStack = 8; }),
                                ability([](UniqueWeaponAbility& a) { a.momentumDamagePercentPerStack = 7; })};
  // Momentum is exclusive, so 8 and 7 give 8, not 15.
  EXPECT_DOUBLE_EQ(PassiveFamilies::inForce(momentum, PassiveFamily::momentum), 8);
  const AbilityList damage = {ability([](UniqueWeaponAbility& a) { a.damageDealtPercent = 40; }),
                              ability([](UniqueWeaponAbility& a) { a.damageDealtPercent = 35; })};
  // Damage dealt adds up, and 40 and 35 stay below any cap in force.
  EXPECT_DOUBLE_EQ(PassiveFamilies::inForce(damage, PassiveFamily::damageDealt), 75);
  const AbilityList drawback = {ability([](UniqueWeaponAbility& a) { a.momentumDamagePercentPerStack = 8; }),
                                ability([](UniqueWeaponAbility& a) { a.momentumDamagePercentPerStack = -3; })};
  // A negative value is a drawback and is taken off even in an exclusive family: 8 less 3 leaves
  // 5. Picking only the strongest would give 8 and hide the drawback.
  EXPECT_DOUBLE_EQ(PassiveFamilies::inForce(drawback, PassiveFamily::momentum), 5);
  // An item with nothing but a drawback belongs to no family.
  EXPECT_TRUE(PassiveFamilies::familiesOf(*drawback[1]).empty());
}

TEST(PassiveFamilies, FormulaStrengths) {
  const auto clap = ability([](UniqueWeaponAbility& a) {
    a.thunderclapDamagePercent = 50;
    a.thunderclapChainTargets = 2;
    a.thunderclapEveryHits = 4;
  });
  // The expected value equals 50 times three targets, the one struck and the two chained, spread
  // over four hits: 150 / 4 = 37.5.
  EXPECT_DOUBLE_EQ(PassiveFamilies::strength(*clap, PassiveFamily::thunderclap), 37.5);
  const auto fast = ability([](UniqueWeaponAbility& a) {
    a.rebirthCooldownSeconds = 240;
    a.rebirthHealPercent = 10;
  });
  const auto slow = ability([](UniqueWeaponAbility& a) {
    a.rebirthCooldownSeconds = 360;
    a.rebirthHealPercent = 100;
  });
  // Rebirth is ranked by its cooldown before its heal: 240 seconds with a 10 % heal beats 360
  // seconds with a full one.
  EXPECT_GT(PassiveFamilies::strength(*fast, PassiveFamily::rebirth),
            PassiveFamilies::strength(*slow, PassiveFamily::rebirth));
  // An ability with no field set must give empty answers and not a default family or category.
  const auto none = ability([](UniqueWeaponAbility&) {});
  EXPECT_FALSE(PassiveFamilies::isExclusive(*none));
  EXPECT_FALSE(RiteCategories::ofAbility(*none));
  EXPECT_FALSE(PassiveFamilies::stackingNote(*none));
  const auto cleave = ability([](UniqueWeaponAbility& a) { a.cleaveDamagePercent = 30; });
  EXPECT_TRUE(PassiveFamilies::isExclusive(*cleave));
  EXPECT_EQ(PassiveFamilies::tagged("Cleave", *cleave), "Cleave (exclusive)");
  EXPECT_EQ(PassiveFamilies::stackingNote(*cleave), "Does not stack: only the strongest equipped Cleave counts");
  EXPECT_EQ(PassiveFamilies::requirementNote(*cleave), "Cleave works with melee weapons only");
  EXPECT_EQ(RiteCategories::ofAbility(*cleave), RiteCategory::offensive);
}

// A small walled floor whose open tiles run from x 1 to 6 in rows 1 and 2, with a destructor that
// empties the catalog for the next test.
struct UniqueWorld {
  TestWorld t;
  UniqueWorld() { t.addFloor(1, {"########", "#......#", "#......#", "########"}); }
  ~UniqueWorld() { UniqueAbilityCatalog::clear(); }
  // Adds an actor that wears one item of the given class. All actors made here share the account
  // "acct", which matters for passives that rest per account; a test that needs separate accounts
  // adds its actor directly.
  HeadlessActor& wearing(const std::string& id, std::int64_t x, std::int64_t itemClassId, std::int64_t slot = 4) {
    HeadlessActor& a = t.addActor(id, 1, x, 1, {.accountId = std::string("acct")});
    a.equipment[slot] = HeadlessInventoryEntry{.itemClassId = itemClassId};
    return a;
  }
};

// The entry without an itemClassId is skipped and the other two still load.
TEST(UniqueItems, CatalogFromJsonAndEquippedAbilities) {
  UniqueWorld w;
  UniqueAbilityCatalog::loadFromDecoded(nlohmann::ordered_json::parse(
      R"({"abilities": [{"itemClassId": 7001, "label": "Ring of Thorns", "thornsPercent": 80},
                        {"itemClassId": 7002, "crowdControlReductionPercent": 90}, {"label": "no id"}]})"));
  HeadlessActor& a = w.wearing("a", 2, 7001);
  a.equipment[5] = HeadlessInventoryEntry{.itemClassId = 7002};
  EXPECT_EQ(UniqueItemRules::equippedAbilities(a).size(), 2u);
  EXPECT_DOUBLE_EQ(UniqueItemRules::thornsPercentForActor(a), 80);
  // The item gives 90, but the reduction in force stops at 75.
  EXPECT_DOUBLE_EQ(UniqueItemRules::crowdControlReductionPercentForActor(a), 75);
  // A field of the wrong type throws instead of being skipped like an entry without an id.
  EXPECT_THROW(UniqueAbilityCatalog::loadFromDecoded(
                   nlohmann::ordered_json::parse(R"({"abilities": [{"itemClassId": 1, "thornsPercent": "x"}]})")),
               std::invalid_argument);
}

TEST(UniqueItems, CooldownCutHealingDoneAndAbilitiesByItemClassIds) {
  UniqueWorld w;
  UniqueAbilityCatalog::loadFromDecoded(nlohmann::ordered_json::parse(
      R"({"abilities": [{"itemClassId": 7011, "cooldownReductionPercent": 30, "healingDonePercent": 25},
                        {"itemClassId": 7012, "cooldownReductionPercent": 30}]})"));
  HeadlessActor& a = w.wearing("a", 1, 7011);
  EXPECT_DOUBLE_EQ(UniqueItemRules::cooldownReductionPercentForActor(a), 30);
  a.equipment[3] = HeadlessInventoryEntry{.itemClassId = 7012};
  // Two cuts of 30 stack only to the cap of 50.
  EXPECT_DOUBLE_EQ(UniqueItemRules::cooldownReductionPercentForActor(a), 50);
  struct Case {
    std::int64_t amount, healed;
  };
  // With 25 % more healing, 3 becomes 3.75 and rounds to 4. Zero and negative amounts pass through
  // unchanged; scaling would have turned -5 into about -6.
  for (const Case& c : {Case{100, 125}, Case{3, 4}, Case{0, 0}, Case{-5, -5}}) {
    EXPECT_EQ(UniqueItemRules::scaleHealingDoneForActor(c.amount, a), c.healed) << c.amount;
  }
  // Class 1 has no ability in this catalog, so the amount comes back as it was.
  HeadlessActor& plain = w.wearing("b", 3, 1);
  EXPECT_EQ(UniqueItemRules::scaleHealingDoneForActor(100, plain), 100);
  UniqueAbilityCatalog::clear();
}

// The boot loads the pack's unique abilities; the catalog takes them in at
// its next lookup and again after it is cleared.
TEST(UniqueItems, ThePackGivesItsUniqueItemsTheirAbilitiesAtBoot) {
  // Without the variable the bundle is read from the working directory, so the test then has to
  // run from the folder that holds the assets.
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  setApplicationAssetBundle(std::make_shared<FolderAssetBundle>(root != nullptr ? root : "."));
  CatalogBootstrap::ensureLoaded();
  {
    // The inner block ends this world early, because its destructor clears the catalog and the
    // checks after the block need that to have happened.
    UniqueWorld w;
    HeadlessActor& a = w.wearing("a", 2, 562, 0);
    EXPECT_DOUBLE_EQ(UniqueItemRules::voidMarkDetonationPercentForActor(a), 40);
    EXPECT_EQ(UniqueItemRules::voidMarkMarksForActor(a), 5);
  }
  // The world above cleared the catalog on its way out; the pack comes back.
  ASSERT_NE(UniqueAbilityCatalog::abilityFor(560), nullptr);
  EXPECT_DOUBLE_EQ(UniqueAbilityCatalog::abilityFor(560)->kindleEveryHits, 4);
  // The bootstrap is reset before the catalog is cleared. With the pack still loaded, the next
  // lookup would fill the catalog again and the null check below would fail.
  CatalogBootstrap::reset();
  UniqueAbilityCatalog::clear();
  EXPECT_EQ(UniqueAbilityCatalog::abilityFor(560), nullptr);
}

TEST(UniqueItems, CrowdControlReductionShortensEffectsAtMostByThreeQuarters) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7002, [] {
    UniqueWeaponAbility a;
    a.crowdControlReductionPercent = 90;
    return a;
  }());
  HeadlessActor& a = w.wearing("a", 2, 7002);
  // The 90 % is capped at 75 %, so a quarter of the 4 seconds remains. The line below checks the
  // bare formula with the same numbers.
  EXPECT_DOUBLE_EQ(ActorStatus::applySnare(a, 4), 1);
  EXPECT_DOUBLE_EQ(UniqueItemRules::reduceCrowdControlSeconds(4, 90), 1);
}

TEST(UniqueItems, ThornsReflectToPlayersAtMostFortyFivePercentAndNeverKill) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7001, [] {
    UniqueWeaponAbility a;
    a.thornsPercent = 80;
    return a;
  }());
  HeadlessActor& victim = w.wearing("v", 2, 7001);
  HeadlessActor& attacker = w.t.addActor("k", 1, 3, 1);
  // Asks for the reflection of 100 lost health directly, without a real attack, so the attacker
  // loses health only to the thorns.
  const auto events = ThornsReflect::fromActorVictim(100, victim, *w.t.world, std::string("k"), std::nullopt);
  ASSERT_EQ(events.size(), 1u);
  // 45 of the 100 lost, softened for PvP to 30.
  EXPECT_EQ(events[0].as<ActorDamagedEvent>()->damageDealt, 30);
  EXPECT_EQ(attacker.hp, 70);
  attacker.hp = 5;
  (void)ThornsReflect::fromActorVictim(1000, victim, *w.t.world, std::string("k"), std::nullopt);
  // The reflection of 1000 is far more than the 5 health left, so the attacker stops at 1 instead
  // of dying.
  EXPECT_EQ(attacker.hp, 1);
  // The label adds its two arguments and names the PvP share only when the sum is above 45: 0 and
  // 80 show both figures, 10 and 5 show just 15 %.
  EXPECT_EQ(ThornsMath::label(0, 80), "80% (PvP 45%)");
  EXPECT_EQ(ThornsMath::label(10, 5), "15%");
}

TEST(UniqueItems, LifeStealIsCappedAtHalfTheDamage) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7003, [] {
    UniqueWeaponAbility a;
    a.lifeStealPercent = 70;
    return a;
  }());
  HeadlessActor& a = w.wearing("a", 2, 7003);
  a.hp = 10;
  // The 70 % is capped at 50 %, so 40 damage restores 20 and health goes from 10 to 30.
  const auto events = applyOnHitResourceRestore("a", 40, *w.t.world);
  EXPECT_EQ(a.hp, 30);
  EXPECT_EQ(events.size(), 1u);
  a.hp = a.maxHp;
  // At full health nothing is restored, so no event is sent either.
  EXPECT_TRUE(applyOnHitResourceRestore("a", 40, *w.t.world).empty());
}

TEST(UniqueItems, RebirthSavesOncePerAccountCooldown) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7004, [] {
    UniqueWeaponAbility a;
    a.rebirthCooldownSeconds = 300;
    a.rebirthHealPercent = 25;
    return a;
  }());
  HeadlessActor& a = w.wearing("a", 2, 7004, 0);
  // The hit of 500 would kill an actor with 100 health. Rebirth turns it into a survival at 25 %
  // of the maximum, marks the result and starts a short grace.
  const auto saved = ActorVitals::applyActorHit(*w.t.world, "a", 500);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->denyDeathProc);
  EXPECT_EQ(a.hp, 25);
  EXPECT_DOUBLE_EQ(a.denyDeathGraceSeconds, 2.0);
  // Another character of the same account shares the cooldown.
  HeadlessActor& b = w.wearing("b", 3, 7004, 0);
  a.denyDeathGraceSeconds = 0;
  (void)ActorVitals::applyActorHit(*w.t.world, "b", 500);
  // The second character wears the same item and has never used it, yet dies, because the first
  // one's rescue started the 300 second cooldown for the account they share.
  EXPECT_EQ(b.hp, 0);
}

TEST(UniqueItems, LastStandHealsASurvivorBelowItsThreshold) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7005, [] {
    UniqueWeaponAbility a;
    a.lastStandHealPercent = 20;
    return a;
  }());
  HeadlessActor& a = w.wearing("a", 2, 7005);
  (void)ActorVitals::applyActorHit(*w.t.world, "a", 80);
  EXPECT_EQ(a.hp, 40);  // 20 left, below 30 %, healed by 20 % of 100
  // The heal, and the cooldown the client shows.
  EXPECT_EQ(w.t.world->takePendingUniqueProcEvents().size(), 2u);
  // The ready time is also kept on the actor, in the map that restoreSaved reads in the cooldown
  // tests below.
  EXPECT_EQ(a.passiveCooldownReadyAt.size(), 1u);
  (void)ActorVitals::applyActorHit(*w.t.world, "a", 25);
  // 40 less 25 leaves 15, which is again below the threshold, so only the cooldown can have held
  // back the heal.
  EXPECT_EQ(a.hp, 15);  // inside the cooldown: no second heal
}

TEST(UniqueItems, SoulAnchorAndDeathWardReduceTheDeathLoss) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7006, [] {
    UniqueWeaponAbility a;
    a.soulAnchorPercent = 3;
    return a;
  }());
  HeadlessActor& a = w.wearing("a", 2, 7006, 0);
  EXPECT_EQ(DeathConsequencesAuthority::deathXpLossReductionFor(a), 3);
  // The anchor's 3 is taken off the percentage lost, not off the amount: a loss of 4 % becomes 1
  // %, so 10,000 experience costs 100. Cutting the amount by 3 % would give 388.
  EXPECT_EQ(DeathConsequencesAuthority::xpLossForExperience(*w.t.world, 10'000,
                                                            DeathConsequencesAuthority::deathXpLossReductionFor(a), 0),
            100);
}

// Compares two actors with the same experience, one warded and one not, after the same kind of
// death.
TEST(UniqueItems, ADeathWardCapsTheLevelsADeathCosts) {
  UniqueWorld w;
  UniqueAbilityCatalog::loadFromDecoded(
      nlohmann::ordered_json::parse(R"({"abilities": [{"itemClassId": 7031, "deathWardMaxLevels": 1}]})"));
  HeadlessDungeonState& world = *w.t.world;
  // A level at which a death's share of the experience reaches below the level before.
  std::int64_t level = 2;
  // Dividing by 25 gives the 4 % a death costs. The search stops at the first level where this is
  // more than the step from the level before, since on lower levels the ward's limit would never
  // be reached. It starts at 2 so that level - 1 is at least 1.
  while (level < 1000 && world.ports().experienceForLevel(level) / 25 <=
                             world.ports().experienceForLevel(level) - world.ports().experienceForLevel(level - 1)) {
    ++level;
  }
  // Fails here if no level below 1000 fits, since the comparison below would then prove nothing.
  ASSERT_LT(level, 1000);
  // Both start exactly at the threshold of their level, so any loss takes at least one level.
  const std::int64_t xp = world.ports().experienceForLevel(level);
  HeadlessActor& warded = w.wearing("a", 2, 7031);
  HeadlessActor& bare = w.t.addActor("b", 1, 3, 1, {.accountId = std::string("acct-b")});
  warded.experience = xp;
  bare.experience = xp;
  (void)DeathConsequencesAuthority::applyNormalPlayerDeath(world, warded, "");
  (void)DeathConsequencesAuthority::applyNormalPlayerDeath(world, bare, "");
  EXPECT_LT(bare.experience, world.ports().experienceForLevel(level - 1));
  // The warded actor stops exactly at the threshold of the level before, while the bare one falls
  // below it.
  EXPECT_EQ(warded.experience, world.ports().experienceForLevel(level - 1)) << "one level at most";
}

// The saved map holds four entries that each take a different way: one is restored, one lies too
// far ahead, one has run out and one has a name the passives don't use.
TEST(PassiveCooldowns, RestoreReArmsTheAccountClockAndDropsStaleEntries) {
  UniqueWorld w;
  HeadlessActor& a = w.t.addActor("a", 1, 2, 1, {.accountId = std::string(" acct ")});
  const Timestamp now = w.t.clock.now();
  a.passiveCooldownReadyAt.insert_or_assign("last_stand", now + std::chrono::seconds(30));
  a.passiveCooldownReadyAt.insert_or_assign("rebirth", now + std::chrono::hours(2));
  a.passiveCooldownReadyAt.insert_or_assign("mana_rebound", now - std::chrono::seconds(5));
  a.passiveCooldownReadyAt.insert_or_assign("something_else", now + std::chrono::seconds(9));
  UniquePassiveCooldowns::restoreSaved(*w.t.world, a);
  EXPECT_NEAR(UniquePassiveCooldowns::remainingFor(*w.t.world, a, UniquePassiveCooldown::lastStand), 30, 1e-9);
  // Two hours ahead is not accepted as a rebirth rest, so the entry is dropped just like the one
  // already past.
  EXPECT_EQ(a.passiveCooldownReadyAt.get("rebirth"), nullptr);
  EXPECT_EQ(a.passiveCooldownReadyAt.get("mana_rebound"), nullptr);
  // The unknown name stays in the saved map, but it gives no event, which is why a single event is
  // expected below.
  EXPECT_NE(a.passiveCooldownReadyAt.get("something_else"), nullptr);
  const auto events = UniquePassiveCooldowns::activeEventsFor(*w.t.world, a);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].as<UniquePassiveCooldownEvent>()->passive, "last_stand");
  EXPECT_DOUBLE_EQ(events[0].as<UniquePassiveCooldownEvent>()->totalSeconds, 30);
}

// The mana rebound is saved with the character, so a return to the world
// must find it still resting: logging out and in again gives it back no sooner.
TEST(PassiveCooldowns, ASavedManaReboundStillRestsAfterTheReturn) {
  UniqueWorld w;
  HeadlessActor& a = w.t.addActor("a", 1, 2, 1, {.accountId = std::string("acct")});
  // The mana rebound is tracked by account and not by actor id, so the key has to come from the
  // same function the rules use.
  const std::string account = UniqueItemRules::accountKey(a);
  a.passiveCooldownReadyAt.insert_or_assign("mana_rebound", w.t.clock.now() + std::chrono::seconds(40));
  UniquePassiveCooldowns::restoreSaved(*w.t.world, a);
  EXPECT_FALSE(w.t.world->defensiveRites.manaReboundReady(account));
  EXPECT_NEAR(UniquePassiveCooldowns::remainingFor(*w.t.world, a, UniquePassiveCooldown::manaRebound), 40, 1e-9);
  const auto events = UniquePassiveCooldowns::activeEventsFor(*w.t.world, a);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].as<UniquePassiveCooldownEvent>()->passive, "mana_rebound");
  EXPECT_NEAR(events[0].as<UniquePassiveCooldownEvent>()->remainingSeconds, 40, 1e-9);
  // A saved time shorter than the live clock never shortens it.
  w.t.world->defensiveRites.armManaRebound(account, 90);
  // The live clock has 90 seconds left and the saved entry 40, and the later of the two must win.
  UniquePassiveCooldowns::restoreSaved(*w.t.world, a);
  EXPECT_NEAR(UniquePassiveCooldowns::remainingFor(*w.t.world, a, UniquePassiveCooldown::manaRebound), 90, 1e-9);
}

// A client that joins again is told of every passive still resting, the
// static charge and the spell mirror too, each with its full length.
TEST(PassiveCooldowns, TheStaticChargeAndTheSpellMirrorRestingAreToldOnJoining) {
  UniqueWorld w;
  UniqueAbilityCatalog::loadFromDecoded(nlohmann::ordered_json::parse(
      R"({"abilities": [{"itemClassId": 7041, "staticChainTargets": 2, "staticDamagePercent": 40,
                         "staticRechargeSeconds": 8},
                        {"itemClassId": 7042, "spellMirrorPercent": 30, "spellMirrorCooldownSeconds": 20}]})"));
  HeadlessActor& a = w.wearing("a", 2, 7041);
  a.equipment[5] = HeadlessInventoryEntry{.itemClassId = 7042};
  // Spends the charge now so that its 8 second recharge starts; the assertion makes sure that
  // there was a charge to spend.
  ASSERT_TRUE(w.t.world->uniqueAccessoryProcs.consumeStaticCharge("a", w.t.world->elapsedSeconds, 8));
  // Armed with 15 seconds although the item gives 20, so that the time left and the full length
  // can't be confused in the checks below.
  w.t.world->pvpRiteProcs.armSpellMirror("a", 15);
  const auto events = UniquePassiveCooldowns::activeEventsFor(*w.t.world, a);
  // The order is fixed: the static charge comes first and the mirror second, and the checks read
  // the events by position.
  ASSERT_EQ(events.size(), 2u);
  const auto* staticCharge = events[0].as<UniquePassiveCooldownEvent>();
  const auto* mirror = events[1].as<UniquePassiveCooldownEvent>();
  ASSERT_NE(staticCharge, nullptr);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(staticCharge->passive, "static");
  EXPECT_NEAR(staticCharge->remainingSeconds, 8, 1e-9);
  EXPECT_DOUBLE_EQ(staticCharge->totalSeconds, 8);
  EXPECT_EQ(mirror->passive, "spell_mirror");
  EXPECT_NEAR(mirror->remainingSeconds, 15, 1e-9);
  EXPECT_DOUBLE_EQ(mirror->totalSeconds, 20);
}

TEST(PassiveCooldowns, SavedFormAndClock) {
  // The date is accepted with spaces around it. A number, a blank text and a text that is no date
  // are left out without an error, so one damaged entry doesn't cost the others.
  const auto decoded = PassiveCooldownSave::decode(nlohmann::ordered_json::parse(
      R"({"rebirth": " 2026-12-15T08:00:00.000Z ", "bad": 5, "blank": "  ", "nonsense": "soon"})"));
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_TRUE(PassiveCooldownSave::decode(nlohmann::ordered_json::array()).empty());
  OrderedMap<std::string, Timestamp> live;
  live.insert_or_assign("rebirth", *decoded.get("rebirth") + std::chrono::seconds(10));
  // Merging keeps the later time for each name. The live entry is 10 seconds ahead of the saved
  // one and must stay unchanged.
  PassiveCooldownSave::mergeLater(live, decoded);
  EXPECT_EQ(*live.get("rebirth"), *decoded.get("rebirth") + std::chrono::seconds(10));
  // What encode writes, decode must be able to read again without losing the entry.
  EXPECT_EQ(PassiveCooldownSave::decode(PassiveCooldownSave::encode(decoded)).size(), 1u);
  // Part seconds round up, so a rest never shows as over too early: 58.5 shows 59s, and 59.2
  // becomes 60 and moves to the minute form.
  EXPECT_EQ(passiveCooldownClock(58.5), "59s");
  EXPECT_EQ(passiveCooldownClock(59.2), "1:00");
  EXPECT_EQ(passiveCooldownClock(125), "2:05");
  EXPECT_EQ(passiveCooldownClock(245), "4:05");
  // A bad rest shows none left; a huge one still counts.
  EXPECT_EQ(passiveCooldownClock(std::nan("")), "0s");
  EXPECT_EQ(passiveCooldownClock(-3), "0s");
  // The value is limited before it is split into minutes: 150000000000000 minutes are 9e15
  // seconds, which still fits a 64-bit integer, while 1e300 would not.
  EXPECT_EQ(passiveCooldownClock(1e300), "150000000000000:00");
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

// Works through both bonuses on a base hit of 100, so each expected number reads directly as a
// percentage.
TEST(UniqueItems, ExecuteAndDeadeyeRaiseBasicHits) {
  UniqueWorld w;
  UniqueAbilityCatalog::registerAbility(7007, [] {
    UniqueWeaponAbility a;
    a.executeDamagePercent = 50;
    a.deadeyeDamagePercent = 20;
    return a;
  }());
  HeadlessActor& a = w.wearing("a", 2, 7007);
  // The bonus is computed against a const world, so working it out doesn't mark the target there;
  // remembering it is a separate call.
  const HeadlessDungeonState& world = *w.t.world;
  EXPECT_EQ(CombatAuthority::_applyUniqueBasicHitBonuses("melee", a, 100, "monster:1", 29, 100, world), 150);
  // The execute bonus needs less than 30 % health: 29 of 100 gets the extra 50 %, exactly 30 does
  // not.
  EXPECT_EQ(CombatAuthority::_applyUniqueBasicHitBonuses("melee", a, 100, "monster:1", 30, 100, world), 100);
  EXPECT_EQ(CombatAuthority::_applyUniqueBasicHitBonuses("ranged", a, 100, "monster:1", 50, 100, world), 120);
  // From here on the first monster is a known target. In an attack this has to come after the
  // bonus is worked out, or the first shot would already count as a repeat.
  CombatAuthority::_rememberDeadeyeTarget(*w.t.world, a, "monster:1", false);
  EXPECT_EQ(CombatAuthority::_applyUniqueBasicHitBonuses("ranged", a, 100, "monster:1", 50, 100, world), 100);
  // At 95 of 100 health even a remembered target gives the 20 % again, while at 50 it does not.
  // The line below shows that a different monster counts as new.
  EXPECT_EQ(CombatAuthority::_applyUniqueBasicHitBonuses("ranged", a, 100, "monster:1", 95, 100, world), 120);
  EXPECT_EQ(CombatAuthority::_applyUniqueBasicHitBonuses("ranged", a, 100, "monster:2", 50, 100, world), 120);
}

}  // namespace
}  // namespace quill::sim::testing
