// The forge's rite table and the defensive, scaling and resistance rites:
// their per-world memory, each rule on its table, and the rites at work in
// the world's hit, the combat sheet and a player's attack through the facade.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/combat/actor_vitals.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/unique_procs.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/forge/rite_states.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kRing = 7301;
// Abilities are registered by item class id, so a test that needs two different abilities at once
// puts the second under this id.
constexpr std::int64_t kAmulet = 7302;

// Throws on an unknown key, so a misspelt name fails its test with a message instead of
// dereferencing null. The reference points to the ability held by the rite itself, not to a copy.
const UniqueWeaponAbility& rite(std::string_view key) {
  const ForgePvpRite* r = ForgePvpRite::byKey(key);
  if (r == nullptr) throw std::logic_error("no rite " + std::string(key));
  return r->ability();
}

// A world with one open floor, plus helpers to dress players, hit them and read the resulting rite
// events. The ability catalogue is reached through static calls and is not part of the world, so
// the destructor clears it; otherwise abilities registered by one test would still be there for
// the next.
struct RiteWorld {
  TestWorld t;
  RiteWorld() { t.addFloor(1, std::vector<std::string>(12, std::string(24, '.'))); }
  ~RiteWorld() { UniqueAbilityCatalog::clear(); }
  // Sets hit points to 1000 so percentages are easy to follow: 1 % is 10. Tests that need other
  // maxima overwrite them through the returned reference.
  HeadlessActor& player(const std::string& id, std::int64_t x, std::int64_t y, HeadlessActorArgs args = {}) {
    HeadlessActor& a = t.addActor(id, 1, x, y, std::move(args));
    a.pvpEnabled = true;
    a.maxHp = a.hp = 1000;
    return a;
  }
  // Two steps are needed: the class id is tied to the ability in the catalogue, and an item of
  // that class is put in the slot. It does not rebuild the combat sheet, so a rite that works
  // through the sheet needs applyToActor afterwards. A second call for the same slot replaces the
  // item.
  static void wear(HeadlessActor& a, const UniqueWeaponAbility& ability, std::int64_t slot = 4,
                   std::int64_t itemClassId = kRing) {
    UniqueAbilityCatalog::registerAbility(itemClassId, ability);
    a.equipment[slot] = HeadlessInventoryEntry{.itemClassId = itemClassId};
  }
  // Returns 0 both when a hit was fully absorbed and when applyActorHit gave no result, so the
  // tests check hit points or events beside it where the difference matters.
  std::int64_t hit(const std::string& id, std::int64_t damage) {
    const auto r = ActorVitals::applyActorHit(*t.world, id, damage, {});
    return r ? r->damageTaken : 0;
  }
  // Reads the pending events without removing them. The list therefore grows with each hit of a
  // test, and callers look at its size or its last entry instead of expecting just the newest.
  std::vector<RiteStackStatusEvent> stacks(std::string_view key) {
    std::vector<RiteStackStatusEvent> out;
    for (const SimEvent& e : t.world->pendingUniqueProcEvents) {
      if (const auto* s = e.as<RiteStackStatusEvent>(); s != nullptr && s->rite == key) out.push_back(*s);
    }
    return out;
  }
  void tick(double seconds) { (void)UniqueProcs::tick(*t.world, seconds); }
};

// A rite's index is its position in the table, and byKey must return the address of that same
// entry. Comparing addresses also catches duplicate keys, since the second of two would find the
// first.
TEST(ForgePvpRite, TheTableHoldsEveryRiteInOrderWithItsFlags) {
  const auto rites = ForgePvpRite::values();
  ASSERT_EQ(rites.size(), 121u);
  for (std::size_t i = 0; i < rites.size(); ++i) {
    EXPECT_EQ(rites[i].index(), i);
    EXPECT_EQ(ForgePvpRite::byKey(rites[i].key()), &rites[i]) << rites[i].key();
    EXPECT_FALSE(rites[i].ability().text.empty()) << rites[i].key();
    EXPECT_FALSE(rites[i].ability().lines.empty()) << rites[i].key();
  }
  EXPECT_EQ(rites.front().key(), "quillSpark");
  EXPECT_EQ(rites[63].key(), "cinderRebound");
  EXPECT_EQ(rites.back().key(), "drought");
  std::vector<std::string> pacts, necro;
  int scaling = 0;
  for (const ForgePvpRite& r : rites) {
    if (r.pact()) pacts.push_back(r.key());
    if (r.necromancerOnly()) necro.push_back(r.key());
    scaling += r.scaling() ? 1 : 0;
  }
  EXPECT_EQ(pacts, (std::vector<std::string>{"bloodPact", "ragnarokPact"})) << "windstepPact is no pact";
  EXPECT_EQ(necro, (std::vector<std::string>{"leechSigil", "graveLeechSigil"}));
  EXPECT_EQ(scaling, 9);
  EXPECT_TRUE(rite("soulbind").soulbind);
  EXPECT_FALSE(rite("vengeance").soulbind);
}

// No trimming and no case folding takes place: "Drought" and "drought " both miss. Null and empty
// keys give null too.
TEST(ForgePvpRite, ByKeyIsExact) {
  EXPECT_EQ(ForgePvpRite::byKey(std::nullopt), nullptr);
  EXPECT_EQ(ForgePvpRite::byKey(""), nullptr);
  EXPECT_EQ(ForgePvpRite::byKey("Drought"), nullptr);
  EXPECT_EQ(ForgePvpRite::byKey("drought "), nullptr);
  EXPECT_EQ(ForgePvpRite::byKey("drought")->index(), 120u);
}

// Percentages are signed, so bloodPact's price is a healing value of -20 beside its +20 damage.
// Fields a rite does not use stay at zero, as its damageReceivedPercent shows.
TEST(ForgePvpRite, AbilitiesCarryOnlyTheirFields) {
  const UniqueWeaponAbility& blood = rite("bloodPact");
  EXPECT_DOUBLE_EQ(blood.healingReceivedPercent, -20);
  EXPECT_DOUBLE_EQ(blood.damageDealtPercent, 20);
  EXPECT_DOUBLE_EQ(blood.damageReceivedPercent, 0);
  EXPECT_EQ(blood.groundSlamBonusElement, "physical");
  EXPECT_DOUBLE_EQ(rite("stormcall").thunderclapDamagePercent, 130);
  EXPECT_DOUBLE_EQ(rite("cinderTempering").temperingPercentPerStack, 0.5);
  EXPECT_DOUBLE_EQ(rite("gravekeepersWard").deathWardMaxLevels, 2);
  EXPECT_DOUBLE_EQ(rite("hollowWell").manaRegenPercentPerTick, 40);
  EXPECT_DOUBLE_EQ(rite("hallowedSiphon").manaDrainPercent, 12.5);
}

// Rites of a family share the wording of the first one, with the numbers exchanged: "every 7th
// hit" becomes "every 5th hit". Derived numbers must follow too, such as the tempering total: 150
// stacks of 0.5 % and 75 stacks of 1 % both print +75 %. The singular "1 level" in deathlessWard
// is covered as well.
TEST(ForgePvpRite, AFamilyShowsItsFirstRitesLinesWithItsOwnNumbers) {
  struct Case {
    std::string_view key;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"shieldwall", {"Block: every 7th hit you take deals no damage", "Only the strongest Block counts"}},
      {"hollowShieldwall", {"Block: every 5th hit you take deals no damage", "Only the strongest Block counts"}},
      {"flameSiphon", {"Mana leech: restores mana equal to 7.5% of damage dealt", "Healing received bonuses raise it"}},
      {"gravenThirst", {"+19% life steal"}},
      {"hollowAegis", {"-13% damage received"}},
      {"hollowWard",
       {"Ward: absorbs damage up to 20% of your max HP", "The ward refills 6 seconds after it last absorbed a hit",
        "Only the strongest Ward rite counts"}},
      {"graveLeechSigil",
       {"Necromancer only: +10% mana from damage dealt",
        "Necromancer only: +20% of damage taken is paid from mana instead of health",
        "Does not stack with other Leech Sigils"}},
      {"gravenRebound",
       {"Mana Rebound: when a hit breaks your Magic Shield, Enemy Push is cast for free",
        "It then restores 30% of your max mana (60 second cooldown)", "Only the strongest Mana Rebound counts"}},
      {"pyreTempering",
       {"Every hit you take: +1% to all resistances (elemental and physical), up to 75 stacks (+75%)",
        "All stacks vanish after 15s without being hit", "Resistances still cap at 75%"}},
      {"hollowQuickening", {"+100% HP regen speed: health regen ticks come 100% more often"}},
      {"gravekeepersWard", {"Death Ward: dying costs you at most 2 levels", "Only the strongest Death Ward counts"}},
      // Each family's first rite reads as the catalogue words it.
      {"cinderTempering",
       {"Every hit you take: +0.5% to all resistances (elemental and physical), up to 150 stacks (+75%)",
        "All stacks vanish after 15s without being hit", "Resistances still cap at 75%"}},
      {"boneWard",
       {"Ward: absorbs damage up to 12% of your max HP", "The ward refills 8 seconds after it last absorbed a hit",
        "Only the strongest Ward rite counts"}},
      {"mournersWard", {"Death Ward: dying costs you at most 3 levels", "Only the strongest Death Ward counts"}},
      {"leechSigil",
       {"Necromancer only: +5% mana from damage dealt",
        "Necromancer only: +15% of damage taken is paid from mana instead of health",
        "Does not stack with other Leech Sigils"}},
      {"gravebornMight",
       {"Basic hits deal extra damage equal to 6% of your max HP", "Half as strong against players",
        "Only the strongest Might rite counts"}},
      {"wraithfireConduit",
       {"Paid spell hits deal extra damage equal to 4% of your max mana", "Half as strong against players",
        "Only the strongest Conduit rite counts"}},
      {"cinderBulwark",
       {"Bulwark: dropping below 35% HP shields you for 15% of your max HP",
        "The shield lasts 10 seconds (60 second cooldown)", "Only the strongest Bulwark counts"}},
      {"briarOath", {"Reflects 8% of damage taken back at the attacker"}},
      {"manaGuard",
       {"Mana Guard: 10% of damage taken is paid from mana instead of health", "Only the strongest Mana Guard counts"}},
      {"steadfast", {"Stuns, confusion, freezes and slows on you are 15% shorter"}},
      {"quillSiphon", {"Mana leech: restores mana equal to 5% of damage dealt", "Healing received bonuses raise it"}},
      {"cinderRebound",
       {"Mana Rebound: when a hit breaks your Magic Shield, Enemy Push is cast for free",
        "It then restores 15% of your max mana (60 second cooldown)", "Only the strongest Mana Rebound counts"}},
      {"deathlessWard", {"Death Ward: dying costs you at most 1 level", "Only the strongest Death Ward counts"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rite(c.key).lines, c.lines) << c.key;
  EXPECT_TRUE(rite("drought").lines.front().find("by 15% for 2s") != std::string::npos);
  EXPECT_EQ(rite("windstepPact").text, "Faster on your feet");
}

// 101 raised by 50 % is 151.5 and becomes 152. A negative percentage does not shrink the vital, so
// 100 at -10 % stays 100, and a base of zero or below comes back unchanged.
TEST(ForgeVitalRites, ScaledMaxVitalRoundsHalvesUp) {
  struct Case {
    std::int64_t base;
    double percent;
    std::int64_t scaled;
  };
  for (const Case& c : {Case{100, 10, 110}, Case{101, 50, 152}, Case{0, 50, 0}, Case{100, -10, 100},
                        Case{100, 0, 100}, Case{-5, 10, -5}}) {
    EXPECT_EQ(ForgeVitalRites::scaledMaxVital(c.base, c.percent), c.scaled) << c.base << " " << c.percent;
  }
}

TEST(ForgeDefensiveRites, EveryThirdHitIsBlockedUntilTheRiteIsTakenOff) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  UniqueWeaponAbility block;
  block.blockEveryHits = 3;
  RiteWorld::wear(a, block);
  EXPECT_EQ(w.hit("a", 10), 10);
  EXPECT_EQ(w.hit("a", 10), 10);
  EXPECT_EQ(w.hit("a", 10), 0) << "the third hit is blocked";
  // Two hits of 10 got through and the third cost nothing: 1000 - 20 = 980.
  EXPECT_EQ(a.hp, 980);
  const auto shown = w.stacks("block");
  ASSERT_EQ(shown.size(), 3u);
  // Each hit reports the counter after it was counted. The blocked hit reports 0 because the block
  // starts the count again.
  EXPECT_EQ(shown[0].stacks, 1);
  EXPECT_EQ(shown[1].stacks, 2);
  EXPECT_EQ(shown[2].stacks, 0);
  EXPECT_EQ(shown[2].maxStacks, 3);
  EXPECT_DOUBLE_EQ(shown[2].remainingSeconds, 10);
  EXPECT_EQ(w.hit("a", 10), 10);
  EXPECT_EQ(w.hit("a", 10), 10);
  // Two hits since the last block have brought the counter to 2, so the next one would be blocked
  // if the item were still worn. The rite is looked up at the time of the hit, and its absence
  // also wipes the count.
  a.equipment.clear();
  EXPECT_EQ(w.hit("a", 10), 10) << "without the rite the counter is dropped and nothing is blocked";
  EXPECT_EQ(w.t.world->defensiveRites.blockHitsFor("a"), 0);
}

// A block on every hit is combined with rites that react to damage. All of them would have cause
// to act: the player stands at 300 of 1000, already under the bulwark's threshold. The bulwark
// must also still be ready, so a blocked hit does not use up its cooldown.
TEST(ForgeDefensiveRites, ABlockedHitFeedsNoLaterRite) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  UniqueWeaponAbility all;
  all.blockEveryHits = 1;
  all.temperingMaxStacks = 5;
  all.temperingPercentPerStack = 2;
  all.vengeancePercent = 50;
  all.bulwarkShieldPercent = 20;
  all.bulwarkCooldownSeconds = 60;
  RiteWorld::wear(a, all);
  a.hp = 300;
  EXPECT_EQ(w.hit("a", 100), 0);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 0);
  EXPECT_EQ(w.t.world->pvpRiteProcs.storedVengeance("a"), 0);
  EXPECT_EQ(a.overhealShield, 0);
  EXPECT_TRUE(w.t.world->defensiveRites.bulwarkReady(UniqueItemRules::accountKey(a)));
}

// The threshold is tested on the hit points left after the hit and is strict: 350 of 1000 is
// exactly 35 % and does nothing, while 400 - 51 = 349 raises the shield. The cooldown belongs to
// the account, which is why both characters share one.
TEST(ForgeDefensiveRites, TheBulwarkFiresBelowThirtyFivePercentOncePerAccountCooldown) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2, {.accountId = "acc"});
  HeadlessActor& b = w.player("b", 4, 2, {.accountId = "acc"});
  const UniqueWeaponAbility& bulwark = rite("cinderBulwark");
  RiteWorld::wear(a, bulwark);
  RiteWorld::wear(b, bulwark);
  EXPECT_EQ(w.hit("a", 650), 650);
  EXPECT_EQ(a.hp, 350);
  EXPECT_EQ(a.overhealShield, 0) << "exactly 35 % does not fire";
  a.hp = 400;
  EXPECT_EQ(w.hit("a", 51), 51);
  EXPECT_EQ(a.hp, 349);
  EXPECT_EQ(a.overhealShield, 150) << "15 % of 1000";
  EXPECT_DOUBLE_EQ(a.overhealShieldSeconds, 10);
  // The old shield is removed by hand, so a shield raised by the next hit would be visible.
  a.overhealShield = 0;
  (void)w.hit("a", 10);
  EXPECT_EQ(a.overhealShield, 0) << "cooling down";
  b.hp = 400;
  (void)w.hit("b", 100);
  EXPECT_EQ(b.overhealShield, 0) << "the second character shares the account's cooldown";
  bool noted = false;
  for (const SimEvent& e : w.t.world->pendingUniqueProcEvents) {
    if (const auto* c = e.as<UniquePassiveCooldownEvent>(); c != nullptr && c->passive == "bulwark") noted = true;
  }
  EXPECT_TRUE(noted);
  // The second character is left at 300, below the threshold already. The next hit takes it to 290
  // and still fires, so the rule needs low hit points after the hit, not a crossing during it.
  w.tick(60);
  (void)w.hit("b", 10);
  EXPECT_EQ(b.overhealShield, 150) << "ready again once the cooldown ran out";
}

TEST(ForgeDefensiveRites, ManaReboundRestoresAtLeastOneManaAndNeverFiresOnADeath) {
  // 10 % of 4 is 0.4 and is lifted to 1. The minimum applies just when there is something to
  // restore: a maximum of zero or a rite of zero percent gives 0.
  EXPECT_EQ(ForgeDefensiveRites::manaReboundAmountFor(4, 10), 1);
  EXPECT_EQ(ForgeDefensiveRites::manaReboundAmountFor(0, 10), 0);
  EXPECT_EQ(ForgeDefensiveRites::manaReboundAmountFor(1000, 0), 0);
  EXPECT_EQ(ForgeDefensiveRites::manaReboundAmountFor(1000, 15), 150);

  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2, {.accountId = "acc-a"});
  RiteWorld::wear(a, rite("cinderRebound"));
  a.maxMana = 1000;
  a.mana = 40;
  a.magicShieldActive = true;
  // The magic shield pays with the 40 mana there is, and the other 60 reach the hit points: 1000 -
  // 60 = 940. The reported damage is still the full 100. Mana falls to 0 before the rebound, so
  // the 150 is purely what was restored.
  EXPECT_EQ(w.hit("a", 100), 100);
  EXPECT_FALSE(a.magicShieldActive);
  EXPECT_EQ(a.mana, 150) << "the broken shield restores 15 % of max mana";
  EXPECT_EQ(a.hp, 940);
  bool healed = false;
  for (const SimEvent& e : w.t.world->pendingUniqueProcEvents) {
    if (const auto* h = e.as<ActorHealedEvent>(); h != nullptr && h->actorId == "a" && h->mana == 150) healed = true;
  }
  EXPECT_TRUE(healed);

  // A separate account is needed because the first player's rebound has just started a cooldown on
  // its own.
  HeadlessActor& d = w.player("d", 6, 2, {.accountId = "acc-d"});
  RiteWorld::wear(d, rite("cinderRebound"), 4, kAmulet);
  d.maxMana = 1000;
  d.mana = 10;
  d.hp = 20;
  d.magicShieldActive = true;
  (void)w.hit("d", 500);
  EXPECT_EQ(d.hp, 0);
  EXPECT_EQ(d.mana, 0) << "a hit that breaks the shield and kills fires no rebound";
  EXPECT_TRUE(w.t.world->defensiveRites.manaReboundReady(UniqueItemRules::accountKey(d)));
}

// 2 % of 1200 adds 24 to a basic hit of 80, making 104; against a player half of it is added,
// making 92. The area share multiplies the bonus but counts as at most 1, so 1.5 also gives 104
// and 0 leaves 80. The conduit takes 4 % of 500 mana and adds 20 to a spell, or 10 against a
// player. A hit that is neither basic nor a spell gets no bonus.
TEST(ForgeScalingRites, MightAndConduitAddToTheirOwnHitsScaledByTheArea) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  a.maxHp = 1200;
  a.maxMana = 500;
  UniqueWeaponAbility both;
  both.mightPercent = 2;
  both.conduitPercent = 4;
  RiteWorld::wear(a, both);
  struct Case {
    bool basic;
    bool spell;
    double area;
    bool vsPlayer;
    std::int64_t result;
  };
  for (const Case& c : {Case{true, false, 1, false, 104}, Case{true, false, 1, true, 92},
                        Case{true, false, 0.5, false, 92}, Case{true, false, 1.5, false, 104},
                        Case{true, false, 0, false, 80}, Case{false, true, 1, false, 100},
                        Case{false, true, 1, true, 90}, Case{false, false, 1, false, 80}}) {
    EXPECT_EQ(ForgeScalingRites::applyOutgoing(a, c.basic, 80, c.spell, c.area, c.vsPlayer), c.result)
        << c.basic << c.spell << " " << c.area << " " << c.vsPlayer;
  }
  // 1 % of 40 is 0.4, and halving it against a player leaves 0.2, which is too small to become a
  // point of damage.
  HeadlessActor& small = w.player("s", 4, 2);
  small.maxHp = 40;
  UniqueWeaponAbility weak;
  weak.mightPercent = 1;
  RiteWorld::wear(small, weak, 4, kAmulet);
  EXPECT_EQ(ForgeScalingRites::applyOutgoing(small, true, 80, false, 1, true), 80) << "a bonus of 0.2 adds nothing";
}

// The capacity is 10 % of 2000, so 200. The first hit uses 150 and leaves 50, which lets 120 - 50
// = 70 of the second through. The events carry the remaining amount in value and the capacity in
// maxStacks.
TEST(ForgeScalingRites, TheWardAbsorbsUpToItsCapacityAndRefillsAfterItsWait) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  a.maxHp = a.hp = 2000;
  UniqueWeaponAbility ward;
  ward.wardPercent = 10;
  ward.wardRefillSeconds = 6;
  RiteWorld::wear(a, ward);
  EXPECT_EQ(w.hit("a", 150), 0) << "the ward swallows the whole hit";
  EXPECT_EQ(a.hp, 2000);
  EXPECT_EQ(w.hit("a", 120), 70);
  EXPECT_EQ(a.hp, 1930);
  const auto shown = w.stacks("ward");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_DOUBLE_EQ(shown[0].value, 50);
  EXPECT_EQ(shown[0].maxStacks, 200);
  EXPECT_DOUBLE_EQ(shown[1].value, 0);
  // Four seconds, a hit on the empty ward, then two more seconds: the refill comes six seconds
  // after the last absorb. Had the 30 damage restarted the wait, the ward would still be empty.
  w.tick(4);
  EXPECT_EQ(w.hit("a", 30), 30) << "a spent ward passes everything and does not restart its wait";
  w.tick(2);
  EXPECT_EQ(w.hit("a", 30), 0) << "six seconds after the last absorb the ward is full";

  // Works on the state directly: absorb takes the damage, capacity and refill time and returns
  // what passes through. The state keeps the amount absorbed, not the amount left, so after 150
  // are used a capacity of 300 leaves 150.
  ScalingRiteWardState s;
  EXPECT_EQ(s.absorb("x", 150, 200, 6), 0);
  EXPECT_EQ(s.remaining("x", 300), 150) << "a larger max HP keeps what was absorbed";
  const auto everyone = [](const std::string&) { return true; };
  // The absorbed total grows from 150 by four hits of 1 to 154, and 200 - 154 = 46. The five
  // seconds between hits stay below the wait of six, and every absorb starts it anew.
  for (int i = 0; i < 4; ++i) {
    s.tick(everyone, 5);
    EXPECT_EQ(s.absorb("x", 1, 200, 6), 0);
  }
  EXPECT_EQ(s.remaining("x", 200), 46) << "small hits every five seconds keep a six-second ward from refilling";
}

// At 4500 hit points a rate of 2 per 1000 gives 9, which the cap of 8 cuts to 8 and the cap of 10
// leaves alone. Worn together the two give 9 and not 17, so colossus values do not add up. A cap
// left at zero allows nothing.
TEST(ForgeResistanceRites, ColossusAndSealsAddToTheSheet) {
  const auto list = [](std::initializer_list<UniqueWeaponAbility> abilities) {
    AbilityList out;
    for (const auto& a : abilities) out.push_back(std::make_shared<const UniqueWeaponAbility>(a));
    return out;
  };
  UniqueWeaponAbility c8, c10, capless;
  c8.colossusPercentPer1000Hp = 2;
  c8.colossusCapPercent = 8;
  c10.colossusPercentPer1000Hp = 2;
  c10.colossusCapPercent = 10;
  capless.colossusPercentPer1000Hp = 5;
  EXPECT_DOUBLE_EQ(ForgeResistanceRites::colossusPercent(list({c8}), 4500), 8);
  EXPECT_DOUBLE_EQ(ForgeResistanceRites::colossusPercent(list({c8, c10}), 4500), 9);
  EXPECT_DOUBLE_EQ(ForgeResistanceRites::colossusPercent(list({c10}), 0), 0);
  EXPECT_DOUBLE_EQ(ForgeResistanceRites::colossusPercent(list({capless}), 4500), 0);
  // Seals, unlike colossus, do add up: 6 and 10 from the two seals plus the capped 8 make 24.
  EXPECT_DOUBLE_EQ(ForgeResistanceRites::elementalPercent(list({rite("quillhideSeal"), rite("wardensSeal"), c8}), 4500),
                   24);

  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  // The sheet is built once without the seal to get the starting value, then again with it, so the
  // difference of 6 is the seal's alone.
  CombatSheetAuthority::applyToActor(*w.t.world, a);
  const double before = a.resistances.fireResistancePercent;
  RiteWorld::wear(a, rite("quillhideSeal"));
  CombatSheetAuthority::applyToActor(*w.t.world, a);
  EXPECT_DOUBLE_EQ(a.resistances.fireResistancePercent, before + 6);
  EXPECT_DOUBLE_EQ(a.resistances.deathResistancePercent, before + 6);
}

TEST(ForgeResistanceRites, TemperingStacksToItsCapAndFallsOffAfterFifteenIdleSeconds) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  UniqueWeaponAbility t;
  t.temperingMaxStacks = 3;
  t.temperingPercentPerStack = 4;
  RiteWorld::wear(a, t);
  // These values are written straight to the actor, without building a sheet, to place one
  // resistance below the cap and one above it. The copy taken as base is what the actor must
  // return to once the stacks are gone.
  a.resistances.fireResistancePercent = 63;
  a.resistances.iceResistancePercent = 80;
  a.resistances.stunReductionPercent = 10;
  a.physicalDefensePercent = 62;
  const CreatureResistanceSheet base = a.resistances;
  // The fourth hit finds the stacks at their cap of 3, so the percentage stays at 3 * 4 = 12.
  for (const double expected : {4.0, 8.0, 12.0, 12.0}) {
    (void)w.hit("a", 5);
    EXPECT_DOUBLE_EQ(ForgeResistanceRites::temperingPercentForActor(*w.t.world, a), expected);
  }
  EXPECT_DOUBLE_EQ(a.resistances.fireResistancePercent, 75) << "63 + 12 caps at 75";
  EXPECT_DOUBLE_EQ(a.resistances.iceResistancePercent, 80) << "a value above the cap is left alone";
  // Tempering covers elemental resistances and physical defence, which goes from 62 to 74. Stun
  // reduction lives in the same sheet but is not raised.
  EXPECT_DOUBLE_EQ(a.resistances.stunReductionPercent, 10);
  EXPECT_DOUBLE_EQ(a.physicalDefensePercent, 74);
  const auto shown = w.stacks("tempering");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().stacks, 3);
  EXPECT_DOUBLE_EQ(shown.back().value, 12);
  // 14 seconds, a hit, and 14 more are 28 in total but never 15 without being hit. The single
  // second after that completes the wait.
  w.tick(14);
  (void)w.hit("a", 5);
  w.tick(14);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 3) << "a hit fourteen seconds later restarts the wait";
  w.tick(1);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 0);
  // The whole resistance sheet must equal the copy, so the removal returns to the stored values
  // and leaves no remainder, even for the resistance that had met its cap.
  EXPECT_EQ(a.resistances, base);
  EXPECT_DOUBLE_EQ(a.physicalDefensePercent, 62);
}

TEST(ForgeResistanceRites, ALethalHitRestoresAndASheetRebuildKeepsTheStacks) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  UniqueWeaponAbility t;
  t.temperingMaxStacks = 10;
  t.temperingPercentPerStack = 5;
  RiteWorld::wear(a, t);
  CombatSheetAuthority::applyToActor(*w.t.world, a);
  const double fresh = a.resistances.fireResistancePercent;
  (void)w.hit("a", 5);
  (void)w.hit("a", 5);
  EXPECT_DOUBLE_EQ(a.resistances.fireResistancePercent, fresh + 10);
  // The expected value is still fresh + 10: the rebuild writes new base values and the two stacks
  // are laid on them once. If the raised values were taken as the base, the bonus would count
  // twice.
  CombatSheetAuthority::applyToActor(*w.t.world, a);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 2) << "a rebuild keeps the stacks on the new values";
  EXPECT_DOUBLE_EQ(a.resistances.fireResistancePercent, fresh + 10);
  // Removing the item does not by itself end the bonus here; the rebuild that follows finds no
  // tempering rite and drops the stacks.
  a.equipment.clear();
  CombatSheetAuthority::applyToActor(*w.t.world, a);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 0) << "taking the rite off clears the stacks";
  EXPECT_DOUBLE_EQ(a.resistances.fireResistancePercent, fresh);

  // The count starts again at 1, which shows that the two stacks from before the item was taken
  // off are forgotten.
  RiteWorld::wear(a, t);
  (void)w.hit("a", 5);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 1);
  (void)w.hit("a", 5000);
  EXPECT_EQ(a.hp, 0);
  EXPECT_EQ(w.t.world->tempering.stacksFor("a"), 0) << "a lethal hit restores the base values";
  EXPECT_DOUBLE_EQ(a.resistances.fireResistancePercent, fresh);
}

// 15 % from one item and 10 % from the other make 25 %, so a regeneration of 100 is cut to 75. The
// seconds do not add up: the longest counts, here 2. Both items together announce a single event.
// The victims "v" and "u" are bare ids without an actor, so the cut is stored by id.
TEST(ForgeRegenRites, DroughtsAddUpOverItemsForTheLongestSeconds) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  RiteWorld::wear(a, rite("drought"), 4, kRing);
  RiteWorld::wear(a, rite("ashenDrought"), 5, kAmulet);
  ForgeRegenRites::applyDrought(a, "v", *w.t.world);
  EXPECT_DOUBLE_EQ(w.t.world->regenCuts.percentFor("v"), 25);
  EXPECT_DOUBLE_EQ(w.t.world->regenCuts.remainingFor("v"), 2);
  EXPECT_EQ(ForgeRegenRites::cutAmount(*w.t.world, "v", 100), 75);
  const auto shown = w.stacks("drought");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_DOUBLE_EQ(shown[0].value, 25);
  HeadlessActor& bare = w.player("b", 4, 2);
  ForgeRegenRites::applyDrought(bare, "u", *w.t.world);
  EXPECT_DOUBLE_EQ(w.t.world->regenCuts.percentFor("u"), 0);
}

// The attack is submitted as an intent, so the drought has to come from the hit itself and not
// from a direct call. The players stand on neighbouring tiles to be within reach.
TEST(ForgeRegenRites, ABasicHitOnAPlayerThroughTheFacadeLeavesItsDrought) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 2, 2);
  HeadlessActor& t = w.player("t", 3, 2);
  RiteWorld::wear(a, rite("drought"));
  t.lastPlayerAttackAt = w.t.clock.now();  // not peaceful: players may hurt it
  MutableWorldSim sim(*w.t.world);
  AttackActorIntent attack;
  attack.actorId = "a";
  attack.targetActorId = "t";
  (void)sim.submitIntent(attack);
  // The hit must have landed before the drought means anything; without this check a missed attack
  // would look like a failing rite.
  ASSERT_LT(t.hp, t.maxHp);
  EXPECT_DOUBLE_EQ(w.t.world->regenCuts.percentFor("t"), 15);
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

TEST(ForgeDefensiveRites, AReboundOnTheFacadeCastsItsFreePushAtTheEnemiesNear) {
  RiteWorld w;
  HeadlessActor& a = w.player("a", 6, 6, {.accountId = "acc-a"});
  RiteWorld::wear(a, rite("cinderRebound"));
  a.maxMana = 1000;
  a.mana = 40;
  a.magicShieldActive = true;
  HeadlessMonsterSnapshot m;
  m.floorId = 1;
  // Positions are 16 units per tile, so the monster stands on tile (7, 6), directly right of the
  // player at (6, 6). A push away from the player therefore raises its tile x.
  m.x = 7 * 16;
  m.y = 6 * 16;
  m.hp = m.maxHp = 500;
  m.alive = true;
  // The id is kept instead of a reference, and the monster is looked up again after the hit, since
  // the push changes it and it might no longer be found.
  const std::int64_t id = w.t.world->spawnMonster(m).entityId;
  // The facade is built before the hit and has to stay alive through it, although the hit itself
  // goes straight to ActorVitals.
  MutableWorldSim sim(*w.t.world);
  (void)ActorVitals::applyActorHit(*w.t.world, "a", 100, {.sourceEntityId = id});
  // The full 150 is still there after the push, so the cast was not paid from the restored mana.
  EXPECT_EQ(a.mana, 150);
  const HeadlessMonsterSnapshot* pushed = w.t.world->monster(id);
  ASSERT_NE(pushed, nullptr);
  EXPECT_GT(pushed->tileX(), 7) << "the push threw the monster back from the rebounding player";
}

}  // namespace
}  // namespace quill::sim::testing
