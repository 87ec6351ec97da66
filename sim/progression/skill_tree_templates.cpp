/*
 * Supplies the rows that skill trees are put together from, one function per trunk, path or class,
 * with every figure written into the tables. Each table is a function-local static, so it is built
 * on the first call, stays unchanged afterwards and is handed out by const reference. While a
 * table is being built it may call shared() to copy in a row that several trunks have in common,
 * or ability() to fetch the effect of a keystone. Both helpers keep their own statics and call no
 * table, so the nested first-call construction always runs in the right order. An id that either
 * helper does not know ends the process.
 */
#include "sim/progression/skill_tree_templates.h"

#include <cstdlib>
#include <map>

#include "sim/items/unique_weapon_ability.h"

namespace quill::sim::skill_templates {
namespace {

using K = SkillNodeKind;
using I = SkillIcon;
using S = SkillStat;

// Builds one ability from its display text and a setter that fills in the numbers. The text and
// the fields are separate inputs that nothing compares, so a balance change has to touch both. The
// setter is a plain function pointer, which means that only lambdas without captures can be
// passed; a lambda that captured a local would not compile here.
std::shared_ptr<const UniqueWeaponAbility> make(std::string label, std::vector<std::string> lines,
                                               void (*set)(UniqueWeaponAbility&)) {
  // The object is held through a pointer to non-const until the return, because the setter has to
  // write to it. A setter names just the few fields it needs, so all the others keep the values
  // that default construction gives them.
  auto a = std::make_shared<UniqueWeaponAbility>();
  // Assigned before the setter runs, so a setter could replace it. None of those below does, and
  // every ability built here therefore carries this element.
  a->element = "physical";
  a->label = std::move(label);
  // Both text arguments are taken by value and moved on, so the strings built at the call site are
  // not copied again.
  a->lines = std::move(lines);
  set(*a);
  // The conversion to a pointer to const happens here. From this point several rows can share the
  // object, because no holder can change it through the pointer it gets.
  return a;
}

}  // namespace

// Finds a row that more than one trunk contains, so that its figures are kept in one place. Five
// trunks take mending_flesh and steady_pulse, while mageTrunk() and natureTrunk() take the other
// three. A caller listing the result inside its own table stores a copy, but the returned
// reference itself also stays valid, since it points into a static vector that is never resized.
const N& shared(std::string_view id) {
  // Fields are filled by position, so a value left out or swapped lands in the wrong member or
  // fails to compile. The two brace groups after the count are different things: the first pairs a
  // stat with one number, the second pairs a stat with a list. Wherever a list is used its length
  // equals the count, as with a count of 3 and {1, 2, 4}; keep the two in step when adding a
  // value.
  static const std::vector<N> t = {
      N{"mending_flesh", "Mending Flesh", K::minor, I::regen, 3, {}, {{S::regenHpPercentPerTick, {1, 2, 4}}}, nullptr,
        std::nullopt},
      N{"steady_pulse", "Steady Pulse", K::minor, I::speed, 1, {{S::hpRegenFrequencyPercent, 100}}, {}, nullptr,
        std::nullopt},
      N{"arcane_wellspring", "Arcane Wellspring", K::minor, I::mana, 3, {}, {{S::regenManaPercentPerTick, {1, 2, 4}}},
        nullptr, std::nullopt},
      N{"quickened_flow", "Quickened Flow", K::minor, I::speed, 1, {{S::manaRegenFrequencyPercent, 100}}, {}, nullptr,
        std::nullopt},
      N{"attunement", "Attunement", K::minor, I::spell, 1, {{S::spellDamagePercent, 5}}, {}, nullptr, std::nullopt},
  };
  // A linear scan is enough for five rows, and the trunks below call this just once per row, while
  // their own static is being built.
  for (const N& n : t) {
    // The first match wins, so a second row with the same id would never be returned.
    if (n.id == id) return n;
  }
  // The function returns a reference and so has no value for "not found". Aborting also works in
  // builds where assert is compiled out, and it turns a mistyped id into a stop at the first use
  // of that table.
  std::abort();  // the tables below name only these
}

// Maps the id of a keystone row to the ability it grants. The key is the id of the row, not the
// label of the ability: "aftershock" yields the one labelled Shockwave. Fourteen ids lead to
// eleven abilities, because three abilities are each stored under two ids. The returned pointer
// shares ownership, so holding it costs a reference count and not a copy of the ability.
std::shared_ptr<const UniqueWeaponAbility> ability(std::string_view keystoneId) {
  using A = UniqueWeaponAbility;
  // The transparent comparator std::less<> lets find() take a string_view directly; with the
  // default comparator each lookup would first need a std::string. The lambda is called on the
  // spot, so the map can be filled step by step and still be const afterwards.
  static const std::map<std::string, std::shared_ptr<const A>, std::less<>> abilities = [] {
    // Filled through operator[], which means that writing the same key twice would silently keep
    // the later ability. Each key below is used once.
    std::map<std::string, std::shared_ptr<const A>, std::less<>> m;
    // Kept in a local because two ids use it. Both receive the same object, so an edit here
    // changes both keystones; giving one of them its own numbers takes a second call to make().
    const auto lastStand = make("Last Stand",
                                {"Last Stand: dropping below 35% HP heals you for 20% max HP and you take 50% less "
                                 "damage for 5 seconds",
                                 "45 second cooldown"},
                                [](A& a) {
                                  // The five assignments repeat the figures of the text in the
                                  // same order: 35% threshold, 20% heal, 50% less damage, 5
                                  // seconds, 45 second cooldown.
                                  a.lastStandThresholdPercent = 35;
                                  a.lastStandHealPercent = 20;
                                  a.lastStandDamageReductionPercent = 50;
                                  a.lastStandBuffSeconds = 5;
                                  // The cooldown is a separate, second line of text, so it is easy
                                  // to miss when this number is changed.
                                  a.lastStandCooldownSeconds = 45;
                                });
    // Used by juggernautClass().
    m["last_bastion"] = lastStand;
    // Used by vanguardClass(), with the very same pointer as the row above.
    m["second_wind"] = lastStand;
    // The label a player reads differs from the keystone's own name, Aftershock, so a search for
    // one will not turn up the other.
    m["aftershock"] = make("Shockwave",
                           {"Shockwave: every 4th swing stuns your target and adjacent enemies for 1 second"},
                           [](A& a) {
                             // Counts swings: with 4, the text promises a stun on the 4th, 8th and
                             // 12th swing.
                             a.shockwaveEveryHits = 4;
                             a.shockwaveStunSeconds = 1;
                           });
    // A one-field ability: the 60 is the share of damage named in the text. That all adjacent
    // enemies are hit is stated in words only, as no target count is set here.
    m["whirlwind"] = make("Cleave", {"Cleave: basic attacks also hit all adjacent enemies for 60% damage"},
                          [](A& a) { a.cleaveDamagePercent = 60; });
    // Registered under "stormcaller", the keystone id in warlordClass(). The function
    // stormcallerPath() is a different thing and does not use this ability.
    m["stormcaller"] = make(
        "Thunderclap", {"Thunderclap: every 4th basic hit calls lightning for 130% damage that chains to 3 more enemies"},
        [](A& a) {
          a.thunderclapEveryHits = 4;
          // Above 100, so by the text the lightning hits harder than the blow that called it: a
          // basic hit of 200 would call a strike of 260.
          a.thunderclapDamagePercent = 130;
          // Counts the extra enemies, not the total. With 3, the text describes up to four enemies
          // struck, the first target included.
          a.thunderclapChainTargets = 3;
        });
    // Shared by two ids, as with Last Stand. The text gives a 30% HP threshold, but the setter
    // assigns no field for it, so rewording that number does not change any value set here.
    const auto headsman = make("Execute",
                               {"Execute: basic hits deal +100% damage to targets below 30% HP",
                                "Killing blows heal you for 5% max HP"},
                               [](A& a) {
                                 // This is a bonus on top of the normal hit: +100% makes a hit of
                                 // 80 count as 160 by the text.
                                 a.executeDamagePercent = 100;
                                 a.killHealPercent = 5;
                               });
    // Used by executionerClass().
    m["headsman"] = headsman;
    // Used by bloodlordPath(). A change meant for one of these two keystones reaches the other as
    // well.
    m["bloodfeast"] = headsman;
    // The setter carries the gain per stack, while the cap of 10 stacks stands in the text alone.
    // Taken together the text promises at most 4 x 10 = 40% extra damage, so a new gain per stack
    // also moves that ceiling.
    const auto momentum = make("Momentum",
                               {"Momentum: +4% damage per consecutive hit on the same target (max 10 stacks)"},
                               [](A& a) { a.momentumDamagePercentPerStack = 4; });
    // Used by assassinPath().
    m["relentless"] = momentum;
    // Used by reaperPath(), sharing the object with the row above.
    m["creeping_doom"] = momentum;
    // Of the three figures in the text, two are set as fields: every 2nd hit and 50%. The burn
    // time of 4 seconds is mentioned in words only. By that text a hit of 120 burns for 60 in
    // total, spread over the 4 seconds.
    m["wildfire"] = make("Kindle", {"Kindle: every 2nd hit ignites the target for 50% of the hit over 4 seconds"},
                         [](A& a) {
                           a.kindleEveryHits = 2;
                           a.kindleBurnPercent = 50;
                         });
    // Registered for the keystone of wardenPath().
    m["phoenix_ward"] = make("Rebirth",
                             {"Rebirth: a killing blow leaves you at 25% HP with 3 seconds of immunity instead",
                              "6 minute cooldown (kept across relogs)"},
                             [](A& a) {
                               // Stored in seconds although the text speaks of minutes: 6 x 60 =
                               // 360. Convert when changing either one.
                               a.rebirthCooldownSeconds = 360;
                               a.rebirthHealPercent = 25;
                               a.rebirthImmunitySeconds = 3;
                             });
    // The time in the text is a recharge between two boosted spell hits, so the three fields
    // belong together: every 5 seconds, 2 more enemies, 60% damage.
    m["static_field"] = make(
        "Static", {"Static: every 5 seconds your next paid spell hit chains to 2 more enemies for 60% damage"},
        [](A& a) {
          a.staticChainTargets = 2;
          a.staticDamagePercent = 60;
          a.staticRechargeSeconds = 5;
        });
    // The label of this ability does not appear in its line of text, unlike the other abilities in
    // this map, whose first line starts with the label.
    m["feast_of_souls"] = make("Summon Kill Heal", {"Your summon's kills heal you for 8% max HP"},
                               [](A& a) { a.summonKillHealPercent = 8; });
    // Two independent percentages: the chance of a repeat and its strength. On average they come
    // to 0.15 x 0.50 = 7.5% extra damage per paid spell hit, which is the figure to watch when
    // tuning either of them.
    m["crimson_echo"] = make("Echo", {"Echo: paid spell hits have a 15% chance to strike again for 50% damage"},
                             [](A& a) {
                               a.echoChancePercent = 15;
                               a.echoDamagePercent = 50;
                             });
    // Returned by name, so the finished map is moved or built in place and the pointers inside it
    // are not copied one by one.
    return m;
  }();
  // Matches whole ids and is case sensitive, so "second_wind" is found while "Second Wind" is not.
  const auto it = abilities.find(keystoneId);
  if (it == abilities.end()) std::abort();  // every keystone the tables name has a row above
  // Copies the pointer. The map keeps its own reference, so the ability outlives whatever row the
  // caller puts it in, for as long as the map exists.
  return it->second;
}

// clang-format off
const std::vector<N>& routeEntries() {
  // The last field is optional text. Rows without a note pass std::nullopt and not an empty
  // string, so that "no note" stays distinct from "a note with nothing in it".
  static const std::vector<N> t = {
      N{"ground_slam", "Ground Slam", K::keystone, I::fist, 1, {{S::spellGroundSlam, 1}}, {}, nullptr, "Your first point: this or Leap. You never have both."},
      N{"leap", "Leap", K::keystone, I::boot, 1, {{S::spellLeap, 1}}, {}, nullptr, "Your first point: this or Ground Slam. You never have both."},
      N{"enemy_pull", "Enemy Pull", K::notable, I::star, 1, {{S::spellEnemyPull, 1}}, {}, nullptr, std::nullopt},
      N{"perseverance", "Perseverance", K::notable, I::regen, 1, {{S::spellPerseverance, 1}}, {}, nullptr, std::nullopt},
  };
  // Hands out the static itself and not a copy. Callers that want to alter a row must copy it
  // first, and a pointer or reference into the table stays good after the call.
  return t;
}

// Fifteen rows in four numbered families, all of them feeding leap stats. The spell itself comes
// from the leap row in routeEntries(), so these figures build on that choice. There is no keystone
// here; each family ends in a notable instead.
const std::vector<N>& skyfall() {
  // The steps within a family are not equal, so look at the sum when changing one. Splash is 50 +
  // 30 + 20 + 20 + 20 = 140, slow is 10 + 10 + 10 + 20 + 20 = 70, damage is 50 + 50 = 100 and the
  // cooldown rows make 3 seconds. Cooldown figures are written as positive numbers, and a new row
  // needs the same sign as its siblings.
  static const std::vector<N> t = {
      N{"crater_1", "Crater I", K::minor, I::rage, 1, {{S::leapSplashPercent, 50}}, {}, nullptr, std::nullopt},
      N{"hobble_1", "Hobble I", K::minor, I::boot, 1, {{S::leapSlowPercent, 10}}, {}, nullptr, "Leap no longer slows without these."},
      N{"spring_1", "Spring I", K::minor, I::speed, 1, {{S::leapCooldownSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"meteor_1", "Meteor I", K::minor, I::sword, 1, {{S::leapDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"crater_2", "Crater II", K::minor, I::rage, 1, {{S::leapSplashPercent, 30}}, {}, nullptr, std::nullopt},
      N{"hobble_2", "Hobble II", K::minor, I::boot, 1, {{S::leapSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"spring_2", "Spring II", K::minor, I::speed, 1, {{S::leapCooldownSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"crater_3", "Crater III", K::minor, I::rage, 1, {{S::leapSplashPercent, 20}}, {}, nullptr, std::nullopt},
      N{"hobble_3", "Hobble III", K::minor, I::boot, 1, {{S::leapSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"meteor_2", "Meteor II", K::notable, I::sword, 1, {{S::leapDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"crater_4", "Crater IV", K::minor, I::rage, 1, {{S::leapSplashPercent, 20}}, {}, nullptr, std::nullopt},
      N{"spring_3", "Spring III", K::notable, I::speed, 1, {{S::leapCooldownSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"hobble_4", "Hobble IV", K::minor, I::boot, 1, {{S::leapSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"crater_5", "Crater V", K::notable, I::rage, 1, {{S::leapSplashPercent, 20}}, {}, nullptr, std::nullopt},
      N{"hobble_5", "Hobble V", K::notable, I::boot, 1, {{S::leapSlowPercent, 20}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Serves two spells from routeEntries(): most rows feed ground slam stats, while the Long Chain
// rows and Warcry feed enemy pull stats. As in skyfall(), there is no keystone.
const std::vector<N>& earthshaker() {
  // Sums to keep in mind: slam damage 25 + 25 + 50 + 50 = 150, slam slow 10 + 20 + 20 = 50, slam
  // radius 2 tiles and pull radius 3 tiles. In warcry and undertow the value 1 is a switch and not
  // an amount, so raising it does not fit its meaning. The notes of these two tell the player what
  // the row changes about an existing spell.
  static const std::vector<N> t = {
      N{"quake_1", "Quake I", K::minor, I::rage, 1, {{S::groundSlamDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"long_chain_1", "Long Chain I", K::minor, I::star, 1, {{S::enemyPullRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"tremor_1", "Tremor I", K::minor, I::boot, 1, {{S::groundSlamSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"warcry", "Warcry", K::notable, I::skull, 1, {{S::enemyPullChallenge, 1}}, {}, nullptr, "Replaces the Challenge spell."},
      N{"faultline_1", "Faultline I", K::minor, I::thorns, 1, {{S::groundSlamRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"quake_2", "Quake II", K::minor, I::rage, 1, {{S::groundSlamDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"undertow", "Undertow", K::notable, I::speed, 1, {{S::groundSlamPull, 1}}, {}, nullptr, "Ground Slam no longer pulls without this."},
      N{"long_chain_2", "Long Chain II", K::minor, I::star, 1, {{S::enemyPullRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"tremor_2", "Tremor II", K::minor, I::boot, 1, {{S::groundSlamSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"quake_3", "Quake III", K::minor, I::rage, 1, {{S::groundSlamDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"faultline_2", "Faultline II", K::minor, I::thorns, 1, {{S::groundSlamRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"long_chain_3", "Long Chain III", K::minor, I::star, 1, {{S::enemyPullRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"quake_4", "Quake IV", K::notable, I::rage, 1, {{S::groundSlamDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"tremor_3", "Tremor III", K::notable, I::boot, 1, {{S::groundSlamSlowPercent, 20}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// The shortest of the three tables that build on routeEntries(), and the only one of them with a
// keystone. Every row feeds a perseverance stat, the spell that routeEntries() switches on.
const std::vector<N>& indomitable() {
  // Power rises by 25 + 25 + 50 = 100 and resistance by 3 + 2 + 3 + 2 = 10, so the uneven small
  // steps still meet at a round total. The keystone works through a stat switch, which is why its
  // ability pointer is null.
  static const std::vector<N> t = {
      N{"endurance_1", "Endurance I", K::minor, I::regen, 1, {{S::perseverancePowerPercent, 25}}, {}, nullptr, std::nullopt},
      N{"tempered_1", "Tempered I", K::minor, I::shield, 1, {{S::perseveranceResistancePercent, 3}}, {}, nullptr, std::nullopt},
      N{"endurance_2", "Endurance II", K::minor, I::regen, 1, {{S::perseverancePowerPercent, 25}}, {}, nullptr, std::nullopt},
      N{"tempered_2", "Tempered II", K::minor, I::shield, 1, {{S::perseveranceResistancePercent, 2}}, {}, nullptr, std::nullopt},
      N{"tempered_3", "Tempered III", K::minor, I::shield, 1, {{S::perseveranceResistancePercent, 3}}, {}, nullptr, std::nullopt},
      N{"endurance_3", "Endurance III", K::notable, I::regen, 1, {{S::perseverancePowerPercent, 50}}, {}, nullptr, std::nullopt},
      N{"tempered_4", "Tempered IV", K::notable, I::shield, 1, {{S::perseveranceResistancePercent, 2}}, {}, nullptr, std::nullopt},
      N{"stoneform", "Stoneform", K::keystone, I::wall, 1, {{S::perseveranceStoneSkin, 1}}, {}, nullptr, "Replaces the Stone Skin spell."},
  };
  return t;
}

// A trunk made of four rows of its own around two shared ones. The shared rows are of kind minor
// while the others are core, so code that picks out trunk rows by kind alone would miss them.
const std::vector<N>& brawlerTrunk() {
  // The first row passes std::nullopt where the others have a count, so a reader of that field has
  // to handle an absent number. The id grit is also used in swordsmanTrunk() with the same
  // figures; it is written out twice, not taken from shared(), so a change to one does not reach
  // the other.
  static const std::vector<N> t = {
      N{"iron_hide", "Iron Hide", K::core, I::heart, std::nullopt, {{S::maxHp, 15}}, {}, nullptr, std::nullopt},
      shared("mending_flesh"),
      shared("steady_pulse"),
      N{"briar_skin", "Briar Skin", K::core, I::thorns, 1, {{S::thornsPercent, 34}}, {}, nullptr, std::nullopt},
      N{"valor", "Valor", K::core, I::shield, 1, {{S::valorMaxPercent, 40}}, {}, nullptr, std::nullopt},
      N{"grit", "Grit", K::core, I::phoenix, 1, {{S::lastStandHealMaxPercent, 150}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Three stat rows and a keystone, with counts of 10, 5, 5 and 1, which makes 21. The two other
// defensive class tables, vanguardClass() and warlordClass(), have the same counts, so altering
// one here breaks that match.
const std::vector<N>& juggernautClass() {
  // Figures need not be whole numbers, as the 0.4 shows. The keystone leaves both stat groups
  // empty and gets its whole effect from ability(); the call runs while this static is being
  // built, which in turn builds the ability map if no earlier table has done so.
  static const std::vector<N> t = {
      N{"stoneblood", "Stoneblood", K::minor, I::shield, 10, {{S::damageReductionPercent, 1}}, {}, nullptr, std::nullopt},
      N{"thornmail", "Thornmail", K::minor, I::thorns, 5, {{S::thornsPercent, 4}}, {}, nullptr, std::nullopt},
      N{"second_skin", "Second Skin", K::minor, I::regen, 5, {{S::regenHpPercentPerTick, 0.4}}, {}, nullptr, std::nullopt},
      N{"last_bastion", "Last Bastion", K::keystone, I::wall, 1, {}, {}, ability("last_bastion"), std::nullopt},
  };
  return t;
}

// Has one stat row more than juggernautClass(), and its counts add up to 26 against 21 there.
// bladedancerClass() and executionerClass() follow the same pattern of 10, 5, 5, 5 and 1.
const std::vector<N>& pitFighterClass() {
  // Two ids are easy to confuse: blood_knuckles feeds life steal, while bloodied_knuckles feeds
  // rage and is displayed as Red Mist. Find rows by id, because the displayed name need not
  // resemble it.
  static const std::vector<N> t = {
      N{"heavy_hands", "Heavy Hands", K::minor, I::fist, 10, {{S::damageDealtPercent, 2}}, {}, nullptr, std::nullopt},
      N{"fury", "Fury", K::minor, I::speed, 5, {{S::attackSpeedPercent, 3}}, {}, nullptr, std::nullopt},
      N{"blood_knuckles", "Blood Knuckles", K::minor, I::blood, 5, {{S::lifeStealPercent, 1}}, {}, nullptr, std::nullopt},
      N{"bloodied_knuckles", "Red Mist", K::notable, I::rage, 5, {{S::rageMaxPercent, 8}}, {}, nullptr, std::nullopt},
      N{"aftershock", "Aftershock", K::keystone, I::fist, 1, {}, {}, ability("aftershock"), std::nullopt},
  };
  return t;
}

// Nine rows, the longest of the five trunks that start with a maxHp row. It shares several stats
// with brawlerTrunk(), but with its own figures.
const std::vector<N>& swordsmanTrunk() {
  // Next to brawlerTrunk(), thorns and valor are exactly half: 17 against 34 and 20 against 40.
  // Rage at 82 and the missing HP life steal at 8 have no counterpart there. Anyone who retunes
  // one trunk should check whether these ratios are meant to hold.
  static const std::vector<N> t = {
      N{"soldiers_constitution", "Soldier's Constitution", K::core, I::heart, std::nullopt, {{S::maxHp, 15}}, {}, nullptr, std::nullopt},
      shared("mending_flesh"),
      shared("steady_pulse"),
      N{"shield_discipline", "Shield Discipline", K::core, I::shield, 1, {{S::distanceDamageReductionMaxPercent, 50}}, {}, nullptr, std::nullopt},
      N{"barbed_mail", "Barbed Mail", K::core, I::thorns, 1, {{S::thornsPercent, 17}}, {}, nullptr, std::nullopt},
      N{"resolve", "Resolve", K::core, I::wall, 1, {{S::valorMaxPercent, 20}}, {}, nullptr, std::nullopt},
      N{"battle_fury", "Battle Fury", K::core, I::rage, 1, {{S::rageMaxPercent, 82}}, {}, nullptr, std::nullopt},
      N{"grit", "Grit", K::core, I::phoenix, 1, {{S::lastStandHealMaxPercent, 150}}, {}, nullptr, std::nullopt},
      N{"blood_and_steel", "Blood and Steel", K::core, I::sword, 1, {{S::missingHpLifeStealMaxPercent, 8}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Laid out like juggernautClass(), with the same damage reduction row under another id. Its third
// row adds to valor, a stat that the resolve row of swordsmanTrunk() already feeds.
const std::vector<N>& vanguardClass() {
  // The keystone second_wind gets the same ability object as last_bastion, so the two differ in
  // name and icon but not in effect.
  static const std::vector<N> t = {
      N{"bulwark", "Bulwark", K::minor, I::shield, 10, {{S::damageReductionPercent, 1}}, {}, nullptr, std::nullopt},
      N{"spiked_guard", "Spiked Guard", K::minor, I::thorns, 5, {{S::thornsPercent, 3}}, {}, nullptr, std::nullopt},
      N{"hold_the_line", "Hold the Line", K::notable, I::wall, 5, {{S::valorMaxPercent, 4}}, {}, nullptr, std::nullopt},
      N{"second_wind", "Second Wind", K::keystone, I::phoenix, 1, {}, {}, ability("second_wind"), std::nullopt},
  };
  return t;
}

// Attack and life steal rows with a keystone whose ability is labelled Cleave. The first three
// rows carry the same figures as those of pitFighterClass(): 2, 3 and 1.
const std::vector<N>& bladedancerClass() {
  // Attack speed appears in two rows, riposte with 3 and flurry with 2, both with a count of 5. A
  // lookup by stat has to go through all rows and must not stop at the first one.
  static const std::vector<N> t = {
      N{"keen_edge", "Keen Edge", K::minor, I::sword, 10, {{S::damageDealtPercent, 2}}, {}, nullptr, std::nullopt},
      N{"riposte", "Riposte", K::minor, I::speed, 5, {{S::attackSpeedPercent, 3}}, {}, nullptr, std::nullopt},
      N{"bloodletter", "Bloodletter", K::minor, I::blood, 5, {{S::lifeStealPercent, 1}}, {}, nullptr, std::nullopt},
      N{"flurry", "Flurry", K::notable, I::speed, 5, {{S::attackSpeedPercent, 2}}, {}, nullptr, std::nullopt},
      N{"whirlwind", "Whirlwind", K::keystone, I::sword, 1, {}, {}, ability("whirlwind"), std::nullopt},
  };
  return t;
}

// Six rows that put their weight on rage and life steal. Unlike the two trunks above it has no
// thorns, valor or grit row.
const std::vector<N>& axemanTrunk() {
  // Rage is 112 against 82 in swordsmanTrunk(), and the missing HP life steal is 16, twice the 8
  // there. The distance damage reduction of 50 is the same in both, under different ids.
  static const std::vector<N> t = {
      N{"reavers_constitution", "Reaver's Constitution", K::core, I::heart, std::nullopt, {{S::maxHp, 15}}, {}, nullptr, std::nullopt},
      shared("mending_flesh"),
      shared("steady_pulse"),
      N{"charge_through", "Charge Through", K::core, I::shield, 1, {{S::distanceDamageReductionMaxPercent, 50}}, {}, nullptr, std::nullopt},
      N{"bloodrage", "Bloodrage", K::core, I::rage, 1, {{S::rageMaxPercent, 112}}, {}, nullptr, std::nullopt},
      N{"open_veins", "Open Veins", K::core, I::blood, 1, {{S::missingHpLifeStealMaxPercent, 16}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Defensive rows in the 10, 5, 5, 1 pattern. The keystone id stormcaller selects the Thunderclap
// ability.
const std::vector<N>& warlordClass() {
  // iron_hide_plates is a separate row from iron_hide in brawlerTrunk(), with another stat, so a
  // search for the shorter id finds both. Its label drops the middle word and reads Iron Plates.
  static const std::vector<N> t = {
      N{"iron_hide_plates", "Iron Plates", K::minor, I::shield, 10, {{S::damageReductionPercent, 1}}, {}, nullptr, std::nullopt},
      N{"thick_skull", "Thick Skull", K::minor, I::wall, 5, {{S::stunDurationReductionPercent, 6}}, {}, nullptr, std::nullopt},
      N{"spiked_pauldrons", "Spiked Pauldrons", K::notable, I::thorns, 5, {{S::thornsPercent, 3}}, {}, nullptr, std::nullopt},
      N{"stormcaller", "Stormcaller", K::keystone, I::bolt, 1, {}, {}, ability("stormcaller"), std::nullopt},
  };
  return t;
}

// Offensive rows in the 10, 5, 5, 5, 1 pattern. open_wounds adds to the same missing HP life steal
// that open_veins feeds in axemanTrunk(), so those two have to be tuned together.
const std::vector<N>& executionerClass() {
  // The keystone headsman shares its ability with bloodfeast in bloodlordPath(); the stat rows
  // above it belong to this table alone.
  static const std::vector<N> t = {
      N{"butcher", "Butcher", K::minor, I::axe, 10, {{S::damageDealtPercent, 2}}, {}, nullptr, std::nullopt},
      N{"frenzy", "Frenzy", K::minor, I::speed, 5, {{S::attackSpeedPercent, 3}}, {}, nullptr, std::nullopt},
      N{"bloodthirst", "Bloodthirst", K::minor, I::blood, 5, {{S::lifeStealPercent, 1}}, {}, nullptr, std::nullopt},
      N{"open_wounds", "Open Wounds", K::notable, I::blood, 5, {{S::missingHpLifeStealMaxPercent, 2}}, {}, nullptr, std::nullopt},
      N{"headsman", "Headsman", K::keystone, I::skull, 1, {}, {}, ability("headsman"), std::nullopt},
  };
  return t;
}

// Starts with the maxHp row and the two shared regeneration rows, as the other fighter trunks and
// archerTrunk() do, then adds four rows for movement, stun time, attack speed and cooldowns.
const std::vector<N>& stalkerTrunk() {
  // The single steps here are large: 60, 50, 40 and 50 against steps of 2 to 25 for the
  // percentages on the two paths below. Movement speed is the stat to watch, since shadowPath()
  // adds five more rows to it.
  static const std::vector<N> t = {
      N{"lean_and_hungry", "Lean and Hungry", K::core, I::heart, std::nullopt, {{S::maxHp, 15}}, {}, nullptr, std::nullopt},
      shared("mending_flesh"),
      shared("steady_pulse"),
      N{"fleet_shadow", "Fleet Shadow", K::core, I::boot, 1, {{S::movementSpeedPercent, 60}}, {}, nullptr, std::nullopt},
      N{"slippery_mind", "Slippery Mind", K::core, I::eye, 1, {{S::stunDurationReductionPercent, 50}}, {}, nullptr, std::nullopt},
      N{"quick_hands", "Quick Hands", K::core, I::dagger, 1, {{S::attackSpeedPercent, 40}}, {}, nullptr, std::nullopt},
      N{"shadow_arts", "Shadow Arts", K::core, I::moon, 1, {{S::spellCooldownReductionPercent, 50}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Twenty-three rows in which numbered families are interleaved and not grouped, so the next step
// of a family may stand several rows further down. The vector hands them out in exactly this
// order; moving a row changes what a caller sees by position.
const std::vector<N>& shadowPath() {
  // Totals: movement speed 5 x 10 = 50, or 110 with the 60 of stalkerTrunk(); shuriken slow 40;
  // negated damage chance 3 x 2 = 6; shadow step 50. Final Trap gets a cooldown figure of 10
  // seconds, a snare of 3 seconds and one tile of radius. The keystone is a stat switch and needs
  // no ability.
  static const std::vector<N> t = {
      N{"fleetfoot_1", "Fleetfoot I", K::minor, I::boot, 1, {{S::movementSpeedPercent, 10}}, {}, nullptr, std::nullopt},
      N{"long_night_1", "Long Night I", K::minor, I::moon, 1, {{S::nightDashSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"hamstring_star_1", "Hamstring Star I", K::minor, I::star, 1, {{S::shurikenSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"evasion_1", "Evasion I", K::minor, I::eye, 1, {{S::negateDamageChancePercent, 2}}, {}, nullptr, std::nullopt},
      N{"fleetfoot_2", "Fleetfoot II", K::minor, I::boot, 1, {{S::movementSpeedPercent, 10}}, {}, nullptr, std::nullopt},
      N{"smoke_bomb_1", "Smoke Bomb I", K::minor, I::spell, 1, {{S::nightDashConfuseSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"night_runner_1", "Night Runner I", K::minor, I::speed, 1, {{S::nightDashCooldownSeconds, 2}}, {}, nullptr, std::nullopt},
      N{"quick_rig_1", "Quick Rig I", K::minor, I::speed, 1, {{S::finalTrapCooldownSeconds, 5}}, {}, nullptr, std::nullopt},
      N{"evasion_2", "Evasion II", K::minor, I::eye, 1, {{S::negateDamageChancePercent, 2}}, {}, nullptr, std::nullopt},
      N{"fleetfoot_3", "Fleetfoot III", K::minor, I::boot, 1, {{S::movementSpeedPercent, 10}}, {}, nullptr, std::nullopt},
      N{"shade_strike_1", "Shade Strike I", K::minor, I::dagger, 1, {{S::shadowStepPercent, 25}}, {}, nullptr, std::nullopt},
      N{"caltrops", "Caltrops", K::notable, I::thorns, 1, {{S::finalTrapSnareSeconds, 3}}, {}, nullptr, std::nullopt},
      N{"long_night_2", "Long Night II", K::notable, I::moon, 1, {{S::nightDashSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"hamstring_star_2", "Hamstring Star II", K::notable, I::star, 1, {{S::shurikenSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"wide_snare", "Wide Snare", K::notable, I::wall, 1, {{S::finalTrapRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"fleetfoot_4", "Fleetfoot IV", K::minor, I::boot, 1, {{S::movementSpeedPercent, 10}}, {}, nullptr, std::nullopt},
      N{"smoke_bomb_2", "Smoke Bomb II", K::notable, I::spell, 1, {{S::nightDashConfuseSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"night_runner_2", "Night Runner II", K::notable, I::speed, 1, {{S::nightDashCooldownSeconds, 2}}, {}, nullptr, std::nullopt},
      N{"quick_rig_2", "Quick Rig II", K::notable, I::speed, 1, {{S::finalTrapCooldownSeconds, 5}}, {}, nullptr, std::nullopt},
      N{"shade_strike_2", "Shade Strike II", K::notable, I::dagger, 1, {{S::shadowStepPercent, 25}}, {}, nullptr, std::nullopt},
      N{"evasion_3", "Evasion III", K::minor, I::eye, 1, {{S::negateDamageChancePercent, 2}}, {}, nullptr, std::nullopt},
      N{"fleetfoot_5", "Fleetfoot V", K::notable, I::boot, 1, {{S::movementSpeedPercent, 10}}, {}, nullptr, std::nullopt},
      N{"shadowmeld", "Shadowmeld", K::keystone, I::moon, 1, {{S::shadowmeld, 1}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// The offensive counterpart of shadowPath(), with twenty-five rows and a keystone that takes its
// effect from ability(). The two tables overlap in one stat, the shadow step percentage, which the
// Ambush rows feed here and the Shade Strike rows feed there.
const std::vector<N>& assassinPath() {
  // Totals: critical chance 15, focus gain 75, double hit 30, armour penetration 20, critical
  // damage 50, shuriken damage 50 and charge cost 40. Trap damage grows unevenly, 25 + 25 + 50 =
  // 100. Ambush gives 30, so the shadow step rows of both tables together come to 50 + 30 = 80.
  // Both Cruel Edge rows are notables, so kind does not tell which step of a family a row is.
  static const std::vector<N> t = {
      N{"vital_strike_1", "Vital Strike I", K::minor, I::dagger, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"patience_1", "Patience I", K::minor, I::eye, 1, {{S::stalkFocusGainPercent, 25}}, {}, nullptr, std::nullopt},
      N{"ambush_1", "Ambush I", K::minor, I::moon, 1, {{S::shadowStepPercent, 10}}, {}, nullptr, std::nullopt},
      N{"twin_fangs_1", "Twin Fangs I", K::minor, I::dagger, 1, {{S::doubleHitPercent, 10}}, {}, nullptr, std::nullopt},
      N{"rend_armour_1", "Rend Armour I", K::minor, I::shield, 1, {{S::armorPenetrationPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deadfall_1", "Deadfall I", K::minor, I::thorns, 1, {{S::finalTrapDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"vital_strike_2", "Vital Strike II", K::minor, I::dagger, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"throwing_mastery_1", "Throwing Mastery I", K::minor, I::star, 1, {{S::shurikenDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"patience_2", "Patience II", K::minor, I::eye, 1, {{S::stalkFocusGainPercent, 25}}, {}, nullptr, std::nullopt},
      N{"primed_charges_1", "Primed Charges I", K::minor, I::mana, 1, {{S::finalTrapChargeCostPercent, 20}}, {}, nullptr, std::nullopt},
      N{"cruel_edge_1", "Cruel Edge I", K::notable, I::rage, 1, {{S::critDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"twin_fangs_2", "Twin Fangs II", K::minor, I::dagger, 1, {{S::doubleHitPercent, 10}}, {}, nullptr, std::nullopt},
      N{"ambush_2", "Ambush II", K::minor, I::moon, 1, {{S::shadowStepPercent, 10}}, {}, nullptr, std::nullopt},
      N{"finisher", "Finisher", K::notable, I::skull, 1, {{S::executeDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"vital_strike_3", "Vital Strike III", K::notable, I::dagger, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"rend_armour_2", "Rend Armour II", K::minor, I::shield, 1, {{S::armorPenetrationPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deadfall_2", "Deadfall II", K::minor, I::thorns, 1, {{S::finalTrapDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"patience_3", "Patience III", K::notable, I::eye, 1, {{S::stalkFocusGainPercent, 25}}, {}, nullptr, std::nullopt},
      N{"throwing_mastery_2", "Throwing Mastery II", K::minor, I::star, 1, {{S::shurikenDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"primed_charges_2", "Primed Charges II", K::notable, I::mana, 1, {{S::finalTrapChargeCostPercent, 20}}, {}, nullptr, std::nullopt},
      N{"twin_fangs_3", "Twin Fangs III", K::notable, I::dagger, 1, {{S::doubleHitPercent, 10}}, {}, nullptr, std::nullopt},
      N{"ambush_3", "Ambush III", K::notable, I::moon, 1, {{S::shadowStepPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deadfall_3", "Deadfall III", K::notable, I::thorns, 1, {{S::finalTrapDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"cruel_edge_2", "Cruel Edge II", K::notable, I::rage, 1, {{S::critDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"relentless", "Relentless", K::keystone, I::dagger, 1, {}, {}, ability("relentless"), std::nullopt},
  };
  return t;
}

// The last of the five trunks that open with a maxHp row of 15 and the two shared regeneration
// rows. Its three own rows are all passive percentages.
const std::vector<N>& archerTrunk() {
  // Movement speed is half the figure of stalkerTrunk(), 30 against 60, and the stun reduction of
  // 50 is the same. The 28 for negated damage is one single step, far above the steps of 2 in
  // shadowPath().
  static const std::vector<N> t = {
      N{"hunters_constitution", "Hunter's Constitution", K::core, I::heart, std::nullopt, {{S::maxHp, 15}}, {}, nullptr, std::nullopt},
      shared("mending_flesh"),
      shared("steady_pulse"),
      N{"light_feet", "Light Feet", K::core, I::boot, 1, {{S::movementSpeedPercent, 30}}, {}, nullptr, std::nullopt},
      N{"steady_nerves", "Steady Nerves", K::core, I::wall, 1, {{S::stunDurationReductionPercent, 50}}, {}, nullptr, std::nullopt},
      N{"sidestep", "Sidestep", K::core, I::eye, 1, {{S::negateDamageChancePercent, 28}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Twenty-six rows, the longest table here. They mix general combat stats with rows for particular
// spells, and the keystone is a plain stat row with a null ability pointer.
const std::vector<N>& marksmanPath() {
  // Ids and labels part ways in the Frostbite family: pinning_shot_1, crippling_shot_3 and
  // pinning_shot_2 are displayed as Frostbite I, II and III and give 1 + 1 + 1 = 3 bonus seconds.
  // The Crippling Shot label therefore covers just two rows, with 25 + 25 = 50 slow. Other totals:
  // critical chance 20, armour penetration 30, trap damage 25 + 25 + 50 = 100 and execute damage
  // 40.
  static const std::vector<N> t = {
      N{"keen_eye_1", "Keen Eye I", K::minor, I::eye, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"crippling_shot_1", "Crippling Shot I", K::minor, I::boot, 1, {{S::cutAchillesHeelSlowPercent, 25}}, {}, nullptr, std::nullopt},
      N{"piercing_shot_1", "Piercing Shot I", K::minor, I::bow, 1, {{S::armorPenetrationPercent, 10}}, {}, nullptr, std::nullopt},
      N{"heavy_draw_1", "Heavy Draw I", K::minor, I::rage, 1, {{S::cutAchillesHeelDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"killing_ground_1", "Killing Ground I", K::minor, I::thorns, 1, {{S::finalTrapDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"keen_eye_2", "Keen Eye II", K::minor, I::eye, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"pinning_shot_1", "Frostbite I", K::minor, I::ice, 1, {{S::cutAchillesHeelSlowBonusSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"crippling_shot_2", "Crippling Shot II", K::minor, I::boot, 1, {{S::cutAchillesHeelSlowPercent, 25}}, {}, nullptr, std::nullopt},
      N{"coup_de_grace_1", "Coup de Grâce I", K::minor, I::skull, 1, {{S::executeDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"hair_trigger_1", "Hair Trigger I", K::minor, I::speed, 1, {{S::finalTrapCooldownSeconds, 5}}, {}, nullptr, std::nullopt},
      N{"piercing_shot_2", "Piercing Shot II", K::minor, I::bow, 1, {{S::armorPenetrationPercent, 10}}, {}, nullptr, std::nullopt},
      N{"concussive_push", "Concussive Push", K::notable, I::fist, 1, {{S::enemyPushStunSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"heavy_draw_2", "Heavy Draw II", K::minor, I::rage, 1, {{S::cutAchillesHeelDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"killing_ground_2", "Killing Ground II", K::minor, I::thorns, 1, {{S::finalTrapDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"keen_eye_3", "Keen Eye III", K::minor, I::eye, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"crippling_shot_3", "Frostbite II", K::notable, I::ice, 1, {{S::cutAchillesHeelSlowBonusSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"lethal_aim", "Lethal Aim", K::notable, I::star, 1, {{S::critDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"tripwire", "Tripwire", K::notable, I::wall, 1, {{S::finalTrapSnareSeconds, 2}}, {}, nullptr, std::nullopt},
      N{"pinning_shot_2", "Frostbite III", K::notable, I::ice, 1, {{S::cutAchillesHeelSlowBonusSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"piercing_shot_3", "Piercing Shot III", K::minor, I::bow, 1, {{S::armorPenetrationPercent, 10}}, {}, nullptr, std::nullopt},
      N{"hair_trigger_2", "Hair Trigger II", K::notable, I::speed, 1, {{S::finalTrapCooldownSeconds, 5}}, {}, nullptr, std::nullopt},
      N{"heavy_draw_3", "Heavy Draw III", K::notable, I::rage, 1, {{S::cutAchillesHeelDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"keen_eye_4", "Keen Eye IV", K::minor, I::eye, 1, {{S::critChancePercent, 5}}, {}, nullptr, std::nullopt},
      N{"killing_ground_3", "Killing Ground III", K::notable, I::thorns, 1, {{S::finalTrapDamagePercent, 50}}, {}, nullptr, std::nullopt},
      N{"coup_de_grace_2", "Coup de Grâce II", K::notable, I::skull, 1, {{S::executeDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"crippled_prey", "Crippled Prey", K::keystone, I::eye, 1, {{S::preyingDamagePercent, 30}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Seventeen rows about hitting several targets: the rain of arrows, split bow shots and the enemy
// push. It has no stat in common with marksmanPath().
const std::vector<N>& volleyPath() {
  // Split shots use two stats, a target count and a percentage, raised by separate families: Split
  // Shot gives 3 targets, Fletching 40 + 20 + 20 = 80. The cooldown steps are fractions of a
  // second, 0.25 + 0.25 = 0.5. Rain damage comes to 4 x 20 = 80, the push slow to 30 + 20 = 50 and
  // the push radius to 2 tiles.
  static const std::vector<N> t = {
      N{"arrowstorm_1", "Arrowstorm I", K::minor, I::bow, 1, {{S::rainOfArrowsDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"split_shot_1", "Split Shot I", K::minor, I::star, 1, {{S::bowSplitTargets, 1}}, {}, nullptr, std::nullopt},
      N{"fletching_1", "Fletching I", K::minor, I::bow, 1, {{S::bowSplitPercent, 40}}, {}, nullptr, std::nullopt},
      N{"scattering_push_1", "Scattering Push I", K::minor, I::boot, 1, {{S::enemyPushSlowPercent, 30}}, {}, nullptr, std::nullopt},
      N{"arrowstorm_2", "Arrowstorm II", K::minor, I::bow, 1, {{S::rainOfArrowsDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"quiver_craft_1", "Quiver Craft I", K::minor, I::speed, 1, {{S::rainOfArrowsCooldownSeconds, 0.25}}, {}, nullptr, std::nullopt},
      N{"wide_push_1", "Wide Push I", K::minor, I::fist, 1, {{S::enemyPushRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"split_shot_2", "Split Shot II", K::minor, I::star, 1, {{S::bowSplitTargets, 1}}, {}, nullptr, std::nullopt},
      N{"fletching_2", "Fletching II", K::minor, I::bow, 1, {{S::bowSplitPercent, 20}}, {}, nullptr, std::nullopt},
      N{"arrowstorm_3", "Arrowstorm III", K::minor, I::bow, 1, {{S::rainOfArrowsDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"scattering_push_2", "Scattering Push II", K::notable, I::boot, 1, {{S::enemyPushSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"quiver_craft_2", "Quiver Craft II", K::minor, I::speed, 1, {{S::rainOfArrowsCooldownSeconds, 0.25}}, {}, nullptr, std::nullopt},
      N{"wide_push_2", "Wide Push II", K::minor, I::fist, 1, {{S::enemyPushRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"split_shot_3", "Split Shot III", K::notable, I::star, 1, {{S::bowSplitTargets, 1}}, {}, nullptr, std::nullopt},
      N{"fletching_3", "Fletching III", K::notable, I::bow, 1, {{S::bowSplitPercent, 20}}, {}, nullptr, std::nullopt},
      N{"arrowstorm_4", "Arrowstorm IV", K::notable, I::bow, 1, {{S::rainOfArrowsDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"hail_of_arrows", "Hail of Arrows", K::keystone, I::moon, 1, {{S::rainOfArrowsSlowPercent, 30}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Consists entirely of shared rows and is the one trunk here without a core row. Any change to its
// figures is made in shared() and reaches natureTrunk() too.
const std::vector<N>& mageTrunk() {
  // shared() returns references, and the initializer list copies the rows, so this table owns its
  // three entries.
  static const std::vector<N> t = {
      shared("arcane_wellspring"),
      shared("quickened_flow"),
      shared("attunement"),
  };
  return t;
}

// Four rows with counts of 10, 5, 5 and 1. The first is displayed as Pyromancy under the id
// flame_mastery, and the note on glancing_missile tells the player about a condition that the row
// itself does not encode.
const std::vector<N>& flamePath() {
  // glancing_missile has a count of 5 and a figure of 10 here, while reaperPath() splits the same
  // stat into two single rows of 20 with the ids glancing_missile_1 and glancing_missile_2. The
  // numbered ids do not continue this one.
  static const std::vector<N> t = {
      N{"flame_mastery", "Pyromancy", K::minor, I::fire, 10, {{S::spellDamagePercent, 2}}, {}, nullptr, std::nullopt},
      N{"glancing_missile", "Glancing Missile", K::notable, I::spell, 5, {{S::heavyMissileRicochetPercent, 10}}, {}, nullptr, "After the legacy rites Missile I to III."},
      N{"swift_casting", "Swift Casting", K::minor, I::speed, 5, {{S::spellCooldownReductionPercent, 3}}, {}, nullptr, std::nullopt},
      N{"wildfire", "Wildfire", K::keystone, I::fire, 1, {}, {}, ability("wildfire"), std::nullopt},
  };
  return t;
}

// The defensive counterpart of flamePath(). Its counts of 5, 5, 5 and 1 make 16, against 21 there,
// because it has no row with a count of 10.
const std::vector<N>& wardenPath() {
  // deep_reserves feeds the same mana stat as the shared arcane_wellspring row, but with a single
  // number where that row has a list. Code that totals this stat must read both groups of a row.
  static const std::vector<N> t = {
      N{"mana_skin", "Mana Skin", K::minor, I::shield, 5, {{S::damageToManaPercent, 5}}, {}, nullptr, std::nullopt},
      N{"deep_reserves", "Deep Reserves", K::minor, I::mana, 5, {{S::regenManaPercentPerTick, 0.4}}, {}, nullptr, std::nullopt},
      N{"mending", "Mending", K::notable, I::regen, 5, {{S::healingReceivedPercent, 4}}, {}, nullptr, std::nullopt},
      N{"phoenix_ward", "Phoenix Ward", K::keystone, I::phoenix, 1, {}, {}, ability("phoenix_ward"), std::nullopt},
  };
  return t;
}

// Nineteen rows that slow or freeze, each family tied to one ice spell stat. The keystone is no
// separate effect but the sixth step of the Hoarfrost family.
const std::vector<N>& rimePath() {
  // Freeze time for the hailstorm is 6 x 1 = 6 seconds, of which the keystone holds the last. The
  // missile slow is 10 + 5 + 5 + 10 = 30, the ground slow 10 + 20 + 20 = 50, the ice ball slow 20
  // and the wave freeze 3 seconds. ice_shield is a switch, and its note is word for word the same
  // as that of tree_bark_skin in heartwoodPath().
  static const std::vector<N> t = {
      N{"biting_cold_1", "Biting Cold I", K::minor, I::ice, 1, {{S::iceMissileSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"hoarfrost_1", "Hoarfrost I", K::minor, I::moon, 1, {{S::hailstormFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"sleet_1", "Sleet I", K::minor, I::mana, 1, {{S::iceballSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"permafrost_1", "Permafrost I", K::minor, I::wall, 1, {{S::frozenGroundSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"glacial_wave_1", "Glacial Wave I", K::minor, I::speed, 1, {{S::iceWaveFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"biting_cold_2", "Biting Cold II", K::minor, I::ice, 1, {{S::iceMissileSlowPercent, 5}}, {}, nullptr, std::nullopt},
      N{"hoarfrost_2", "Hoarfrost II", K::minor, I::moon, 1, {{S::hailstormFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"ice_shield", "Ice Shield", K::notable, I::shield, 1, {{S::iceShield, 1}}, {}, nullptr, "Renames Magic Shield and gives it a new icon."},
      N{"permafrost_2", "Permafrost II", K::minor, I::wall, 1, {{S::frozenGroundSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"biting_cold_3", "Biting Cold III", K::minor, I::ice, 1, {{S::iceMissileSlowPercent, 5}}, {}, nullptr, std::nullopt},
      N{"hoarfrost_3", "Hoarfrost III", K::minor, I::moon, 1, {{S::hailstormFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"glacial_wave_2", "Glacial Wave II", K::minor, I::speed, 1, {{S::iceWaveFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"sleet_2", "Sleet II", K::minor, I::mana, 1, {{S::iceballSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"hoarfrost_4", "Hoarfrost IV", K::minor, I::moon, 1, {{S::hailstormFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"biting_cold_4", "Biting Cold IV", K::notable, I::ice, 1, {{S::iceMissileSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"permafrost_3", "Permafrost III", K::notable, I::wall, 1, {{S::frozenGroundSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"hoarfrost_5", "Hoarfrost V", K::minor, I::moon, 1, {{S::hailstormFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"glacial_wave_3", "Glacial Wave III", K::notable, I::speed, 1, {{S::iceWaveFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"hoarfrost_6", "Hoarfrost VI", K::keystone, I::moon, 1, {{S::hailstormFreezeSeconds, 1}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// The damage side of the ice rows: twenty entries, two of them with larger counts, frost_mastery
// with 10 and avalanche with 5. Two stats also occur in rimePath(), the slow of the frozen ground
// and the freeze time of the hailstorm.
const std::vector<N>& shatterPath() {
  // Ricochets need both of their stats: Splinter raises the number of targets to 3 and Shard Edge
  // the percentage to 50 + 30 + 20 + 20 = 120, and the note on shard_edge_1 says so to the player.
  // The overlap with rimePath() adds 10 + 20 = 30 ground slow to the 50 there, and 1.5 seconds of
  // freeze to the 6 there. The ice ball radius grows by 2 tiles.
  static const std::vector<N> t = {
      N{"frost_mastery", "Cryomancy", K::minor, I::ice, 10, {{S::spellDamagePercent, 2}}, {}, nullptr, std::nullopt},
      N{"splinter_1", "Splinter I", K::minor, I::star, 1, {{S::iceMissileRicochetTargets, 1}}, {}, nullptr, std::nullopt},
      N{"shard_edge_1", "Shard Edge I", K::minor, I::ice, 1, {{S::iceMissileRicochetPercent, 50}}, {}, nullptr, "A ricochet needs a Splinter node and a Shard Edge node."},
      N{"packed_snow_1", "Packed Snow I", K::minor, I::rage, 1, {{S::iceballDamagePercent, 10}}, {}, nullptr, std::nullopt},
      N{"rimefield_1", "Rimefield I", K::minor, I::wall, 1, {{S::frozenGroundSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"hailstone_1", "Hailstone I", K::minor, I::moon, 1, {{S::hailstormDamagePercent, 10}}, {}, nullptr, std::nullopt},
      N{"avalanche", "Avalanche", K::notable, I::ice, 5, {{S::frostAreaDamagePercent, 40}}, {}, nullptr, std::nullopt},
      N{"wide_drift_1", "Wide Drift I", K::minor, I::thorns, 1, {{S::iceballRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"shard_edge_2", "Shard Edge II", K::minor, I::ice, 1, {{S::iceMissileRicochetPercent, 30}}, {}, nullptr, std::nullopt},
      N{"splinter_2", "Splinter II", K::minor, I::star, 1, {{S::iceMissileRicochetTargets, 1}}, {}, nullptr, std::nullopt},
      N{"flash_freeze", "Flash Freeze", K::notable, I::moon, 1, {{S::hailstormFreezeSeconds, 1.5}}, {}, nullptr, std::nullopt},
      N{"rimefield_2", "Rimefield II", K::minor, I::wall, 1, {{S::frozenGroundSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"hailstone_2", "Hailstone II", K::minor, I::moon, 1, {{S::hailstormDamagePercent, 10}}, {}, nullptr, std::nullopt},
      N{"wide_drift_2", "Wide Drift II", K::minor, I::thorns, 1, {{S::iceballRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"packed_snow_2", "Packed Snow II", K::minor, I::rage, 1, {{S::iceballDamagePercent, 10}}, {}, nullptr, std::nullopt},
      N{"shard_edge_3", "Shard Edge III", K::minor, I::ice, 1, {{S::iceMissileRicochetPercent, 20}}, {}, nullptr, std::nullopt},
      N{"storm_front", "Storm Front", K::notable, I::thorns, 1, {{S::hailstormRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"splinter_3", "Splinter III", K::notable, I::star, 1, {{S::iceMissileRicochetTargets, 1}}, {}, nullptr, std::nullopt},
      N{"shard_edge_4", "Shard Edge IV", K::notable, I::ice, 1, {{S::iceMissileRicochetPercent, 20}}, {}, nullptr, std::nullopt},
      N{"shatterpoint", "Shatterpoint", K::keystone, I::star, 1, {{S::iceMissileStreak, 1}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Sixteen rows of spell damage and area, closed by a keystone that takes the Momentum ability. The
// two Reaper's Rebound rows also occur in soulReaperPath() with the same ids and figures, so an id
// alone does not identify a table.
const std::vector<N>& reaperPath() {
  // Totals: death wave 4 x 15 = 60, death ball damage 30 and radius 2 tiles, execute damage 40,
  // ricochets 30 for sudden death and 40 for the heavy missile. necrology stands apart as the one
  // row with a count above 1.
  static const std::vector<N> t = {
      N{"necrology", "Necrology", K::minor, I::skull, 10, {{S::spellDamagePercent, 2}}, {}, nullptr, std::nullopt},
      N{"dark_tide_1", "Dark Tide I", K::minor, I::skull, 1, {{S::deathWaveDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"gravefall_1", "Gravefall I", K::minor, I::moon, 1, {{S::deathballRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"reapers_rebound_1", "Reaper's Rebound I", K::minor, I::skull, 1, {{S::suddenDeathRicochetPercent, 15}}, {}, nullptr, std::nullopt},
      N{"soul_harvest_1", "Soul Harvest I", K::minor, I::eye, 1, {{S::executeDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"dark_tide_2", "Dark Tide II", K::minor, I::skull, 1, {{S::deathWaveDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"glancing_missile_1", "Glancing Missile I", K::minor, I::spell, 1, {{S::heavyMissileRicochetPercent, 20}}, {}, nullptr, std::nullopt},
      N{"bone_dust_1", "Bone Dust I", K::minor, I::rage, 1, {{S::deathballDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"gravefall_2", "Gravefall II", K::notable, I::moon, 1, {{S::deathballRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"dark_tide_3", "Dark Tide III", K::minor, I::skull, 1, {{S::deathWaveDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"reapers_rebound_2", "Reaper's Rebound II", K::notable, I::skull, 1, {{S::suddenDeathRicochetPercent, 15}}, {}, nullptr, std::nullopt},
      N{"glancing_missile_2", "Glancing Missile II", K::notable, I::spell, 1, {{S::heavyMissileRicochetPercent, 20}}, {}, nullptr, std::nullopt},
      N{"bone_dust_2", "Bone Dust II", K::notable, I::rage, 1, {{S::deathballDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"soul_harvest_2", "Soul Harvest II", K::notable, I::eye, 1, {{S::executeDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"dark_tide_4", "Dark Tide IV", K::notable, I::skull, 1, {{S::deathWaveDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"creeping_doom", "Creeping Doom", K::keystone, I::skull, 1, {}, {}, ability("creeping_doom"), std::nullopt},
  };
  return t;
}

// Seventeen rows, five of whose families feed stats marked for fights between players. Grave Chill
// and Bulwark of Bone are the exceptions and change a missile slow and a wall duration. The
// keystone is also a stat row, so ability() is not called.
const std::vector<N>& dreadPath() {
  // Totals: damage 4 x 5 = 20, damage reduction 15, healing cut 45, mana burn 20, missile slow 20
  // + 15 = 35 and 10 seconds of wall. The Soul Burn rows are written out again in soulReaperPath()
  // with the same ids; an edit here does not carry over.
  static const std::vector<N> t = {
      N{"malice_1", "Malice I", K::minor, I::skull, 1, {{S::pvpDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"withering_curse_1", "Withering Curse I", K::minor, I::blood, 1, {{S::pvpHealingCutPercent, 15}}, {}, nullptr, std::nullopt},
      N{"grim_resolve_1", "Grim Resolve I", K::minor, I::shield, 1, {{S::pvpDamageReductionPercent, 5}}, {}, nullptr, std::nullopt},
      N{"grave_chill_1", "Grave Chill I", K::minor, I::boot, 1, {{S::deathMissileSlowPercent, 20}}, {}, nullptr, std::nullopt},
      N{"soul_burn_1", "Soul Burn I", K::minor, I::mana, 1, {{S::pvpManaBurnPercent, 10}}, {}, nullptr, std::nullopt},
      N{"malice_2", "Malice II", K::minor, I::skull, 1, {{S::pvpDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"bulwark_of_bone_1", "Bulwark of Bone I", K::minor, I::wall, 1, {{S::magicWallSeconds, 5}}, {}, nullptr, std::nullopt},
      N{"withering_curse_2", "Withering Curse II", K::minor, I::blood, 1, {{S::pvpHealingCutPercent, 15}}, {}, nullptr, std::nullopt},
      N{"grim_resolve_2", "Grim Resolve II", K::minor, I::shield, 1, {{S::pvpDamageReductionPercent, 5}}, {}, nullptr, std::nullopt},
      N{"grave_chill_2", "Grave Chill II", K::notable, I::boot, 1, {{S::deathMissileSlowPercent, 15}}, {}, nullptr, std::nullopt},
      N{"malice_3", "Malice III", K::minor, I::skull, 1, {{S::pvpDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"soul_burn_2", "Soul Burn II", K::notable, I::mana, 1, {{S::pvpManaBurnPercent, 10}}, {}, nullptr, std::nullopt},
      N{"withering_curse_3", "Withering Curse III", K::notable, I::blood, 1, {{S::pvpHealingCutPercent, 15}}, {}, nullptr, std::nullopt},
      N{"bulwark_of_bone_2", "Bulwark of Bone II", K::notable, I::wall, 1, {{S::magicWallSeconds, 5}}, {}, nullptr, std::nullopt},
      N{"grim_resolve_3", "Grim Resolve III", K::notable, I::shield, 1, {{S::pvpDamageReductionPercent, 5}}, {}, nullptr, std::nullopt},
      N{"malice_4", "Malice IV", K::notable, I::skull, 1, {{S::pvpDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"death_sentence", "Death Sentence", K::keystone, I::skull, 1, {{S::pvpExecuteDamagePercent, 30}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// By far the longest trunk, with eighteen rows: the three shared ones, then fifteen core rows.
// Three of these switch on spells, and force_of_nature matters most to the rest, since both paths
// below contain rows that modify that spell.
const std::vector<N>& natureTrunk() {
  // Healing grows in rising steps, 10 + 20 + 20 + 20 + 30 + 50 + 50 = 200, so half of the total
  // sits in the last two rows. Earth missile stuns add up to 0.5 + 0.5 + 1 = 2 seconds and earth
  // ball stuns to 1 second. Rows after the shared ones are core even when they are numbered steps,
  // where the paths use minor and notable.
  static const std::vector<N> t = {
      shared("arcane_wellspring"),
      shared("quickened_flow"),
      shared("attunement"),
      N{"force_of_nature", "Force of Nature", K::core, I::thorns, 1, {{S::spellForceOfNature, 1}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_1", "Verdant Touch I", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 10}}, {}, nullptr, std::nullopt},
      N{"concussive_earth_1", "Concussive Earth I", K::core, I::star, 1, {{S::earthMissileStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"wild_growth", "Wild Growth", K::core, I::wall, 1, {{S::spellWildGrowth, 1}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_2", "Verdant Touch II", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 20}}, {}, nullptr, std::nullopt},
      N{"landslide_1", "Landslide I", K::core, I::rage, 1, {{S::earthballStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"concussive_earth_2", "Concussive Earth II", K::core, I::star, 1, {{S::earthMissileStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_3", "Verdant Touch III", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 20}}, {}, nullptr, std::nullopt},
      N{"breath_of_the_forest", "Breath of the Forest", K::core, I::leaf, 1, {{S::spellBreathOfForest, 1}}, {}, nullptr, std::nullopt},
      N{"landslide_2", "Landslide II", K::core, I::rage, 1, {{S::earthballStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_4", "Verdant Touch IV", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 20}}, {}, nullptr, std::nullopt},
      N{"concussive_earth_3", "Concussive Earth III", K::core, I::star, 1, {{S::earthMissileStunSeconds, 1}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_5", "Verdant Touch V", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 30}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_6", "Verdant Touch VI", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 50}}, {}, nullptr, std::nullopt},
      N{"verdant_touch_7", "Verdant Touch VII", K::core, I::regen, 1, {{S::healingEffectivenessPercent, 50}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Twelve rows for survival and for the damage and slow of Force of Nature. The Deep Roots rows are
// the only ones in these tables with two stats in one group, so code reading a row must not assume
// a single entry.
const std::vector<N>& heartwoodPath() {
  // Each Deep Roots row gives 20 HP and 20 mana percent, which makes 100 of each over five rows.
  // bramble_fury uses the list group with a count of 3 and {10, 20, 30}, so its first group is
  // empty. The slow totals 4 x 10 = 40, and the keystone and tree_bark_skin are switches.
  static const std::vector<N> t = {
      N{"tree_bark_skin", "Tree Bark Skin", K::notable, I::shield, 1, {{S::barkSkin, 1}}, {}, nullptr, "Renames Magic Shield and gives it a new icon."},
      N{"deep_roots_1", "Deep Roots I", K::minor, I::heart, 1, {{S::maxHpPercent, 20}, {S::maxManaPercent, 20}}, {}, nullptr, std::nullopt},
      N{"bramble_fury", "Bramble Fury", K::notable, I::rage, 3, {}, {{S::forceOfNatureDamagePercent, {10, 20, 30}}}, nullptr, std::nullopt},
      N{"grasping_roots_1", "Grasping Roots I", K::minor, I::thorns, 1, {{S::forceOfNatureSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deep_roots_2", "Deep Roots II", K::minor, I::heart, 1, {{S::maxHpPercent, 20}, {S::maxManaPercent, 20}}, {}, nullptr, std::nullopt},
      N{"grasping_roots_2", "Grasping Roots II", K::minor, I::thorns, 1, {{S::forceOfNatureSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deep_roots_3", "Deep Roots III", K::minor, I::heart, 1, {{S::maxHpPercent, 20}, {S::maxManaPercent, 20}}, {}, nullptr, std::nullopt},
      N{"grasping_roots_3", "Grasping Roots III", K::minor, I::thorns, 1, {{S::forceOfNatureSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deep_roots_4", "Deep Roots IV", K::minor, I::heart, 1, {{S::maxHpPercent, 20}, {S::maxManaPercent, 20}}, {}, nullptr, std::nullopt},
      N{"grasping_roots_4", "Grasping Roots IV", K::notable, I::thorns, 1, {{S::forceOfNatureSlowPercent, 10}}, {}, nullptr, std::nullopt},
      N{"deep_roots_5", "Deep Roots V", K::notable, I::heart, 1, {{S::maxHpPercent, 20}, {S::maxManaPercent, 20}}, {}, nullptr, std::nullopt},
      N{"heartwood", "Heartwood", K::keystone, I::phoenix, 1, {{S::missingHpResistance, 1}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Fourteen rows about helping others, half of them tied to Force of Nature. That spell comes from
// natureTrunk(), as does the breath that sheltering_breath modifies; revive in contrast is
// switched on here.
const std::vector<N>& lifebinderPath() {
  // Totals: healing of friends 3 x 20 = 60, movement speed 5 x 20 = 100 and radius 2 tiles. The
  // rows strangling_vines, sheltering_breath, revive and lifebloom hold the value 1 as an on
  // switch, and their strength is not found in this table.
  static const std::vector<N> t = {
      N{"kindred_touch_1", "Kindred Touch I", K::minor, I::heart, 1, {{S::friendHealingPercent, 20}}, {}, nullptr, std::nullopt},
      N{"grove_stride_1", "Grove Stride I", K::minor, I::boot, 1, {{S::forceOfNatureMoveSpeedPercent, 20}}, {}, nullptr, std::nullopt},
      N{"overgrowth_1", "Overgrowth I", K::minor, I::leaf, 1, {{S::forceOfNatureRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"revive", "Revive", K::notable, I::phoenix, 1, {{S::spellRevive, 1}}, {}, nullptr, std::nullopt},
      N{"grove_stride_2", "Grove Stride II", K::minor, I::boot, 1, {{S::forceOfNatureMoveSpeedPercent, 20}}, {}, nullptr, std::nullopt},
      N{"kindred_touch_2", "Kindred Touch II", K::minor, I::heart, 1, {{S::friendHealingPercent, 20}}, {}, nullptr, std::nullopt},
      N{"strangling_vines", "Strangling Vines", K::notable, I::thorns, 1, {{S::forceOfNatureStackingSlow, 1}}, {}, nullptr, std::nullopt},
      N{"grove_stride_3", "Grove Stride III", K::minor, I::boot, 1, {{S::forceOfNatureMoveSpeedPercent, 20}}, {}, nullptr, std::nullopt},
      N{"sheltering_breath", "Sheltering Breath", K::notable, I::shield, 1, {{S::breathOfForestWard, 1}}, {}, nullptr, std::nullopt},
      N{"kindred_touch_3", "Kindred Touch III", K::notable, I::heart, 1, {{S::friendHealingPercent, 20}}, {}, nullptr, std::nullopt},
      N{"grove_stride_4", "Grove Stride IV", K::minor, I::boot, 1, {{S::forceOfNatureMoveSpeedPercent, 20}}, {}, nullptr, std::nullopt},
      N{"overgrowth_2", "Overgrowth II", K::notable, I::leaf, 1, {{S::forceOfNatureRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"grove_stride_5", "Grove Stride V", K::notable, I::boot, 1, {{S::forceOfNatureMoveSpeedPercent, 20}}, {}, nullptr, std::nullopt},
      N{"lifebloom", "Lifebloom", K::keystone, I::heart, 1, {{S::overhealShield, 1}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Sixteen rows for two attacks, lightning and the magic missile, plus the Conductive pair. Its
// name matches the keystone id in warlordClass(), and its Thunderclap rows share a label with that
// keystone's ability, but the rows here are plain stats.
const std::vector<N>& stormcallerPath() {
  // Totals: lightning stun 3 x 0.5 = 1.5 seconds, lightning damage 50 and a cooldown figure of 4
  // seconds; missile damage 45 and stun chance 30. Conductive feeds the same preying stat as
  // crippled_prey in marksmanPath(), in two steps of 10 against one of 30. The keystone mirrors
  // shatterpoint in shatterPath(): a streak switch for another missile.
  static const std::vector<N> t = {
      N{"thunderclap_1", "Thunderclap I", K::minor, I::bolt, 1, {{S::lightningStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"static_jolt_1", "Static Jolt I", K::minor, I::spell, 1, {{S::magicMissileStunChancePercent, 10}}, {}, nullptr, std::nullopt},
      N{"arc_focus_1", "Arc Focus I", K::minor, I::rage, 1, {{S::lightningDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"supercharge_1", "Supercharge I", K::minor, I::spell, 1, {{S::magicMissileDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"quick_strike_1", "Quick Strike I", K::minor, I::speed, 1, {{S::lightningCooldownSeconds, 2}}, {}, nullptr, std::nullopt},
      N{"thunderclap_2", "Thunderclap II", K::minor, I::bolt, 1, {{S::lightningStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"static_jolt_2", "Static Jolt II", K::minor, I::spell, 1, {{S::magicMissileStunChancePercent, 10}}, {}, nullptr, std::nullopt},
      N{"conductive_1", "Conductive I", K::minor, I::eye, 1, {{S::preyingDamagePercent, 10}}, {}, nullptr, std::nullopt},
      N{"supercharge_2", "Supercharge II", K::minor, I::spell, 1, {{S::magicMissileDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"arc_focus_2", "Arc Focus II", K::notable, I::rage, 1, {{S::lightningDamagePercent, 25}}, {}, nullptr, std::nullopt},
      N{"quick_strike_2", "Quick Strike II", K::notable, I::speed, 1, {{S::lightningCooldownSeconds, 2}}, {}, nullptr, std::nullopt},
      N{"thunderclap_3", "Thunderclap III", K::notable, I::bolt, 1, {{S::lightningStunSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"static_jolt_3", "Static Jolt III", K::notable, I::spell, 1, {{S::magicMissileStunChancePercent, 10}}, {}, nullptr, std::nullopt},
      N{"conductive_2", "Conductive II", K::notable, I::eye, 1, {{S::preyingDamagePercent, 10}}, {}, nullptr, std::nullopt},
      N{"supercharge_3", "Supercharge III", K::notable, I::spell, 1, {{S::magicMissileDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"overload", "Overload", K::keystone, I::bolt, 1, {{S::magicMissileStreak, 1}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Fifteen rows for chain lightning, the flash wave and the thunder ball, with the Static ability
// as keystone. Each family starts as minor and ends as notable.
const std::vector<N>& tempestPath() {
  // Totals: 3 extra jumps, chain slow 30, confusion 3 x 0.5 = 1.5 seconds, ball damage 40 and
  // radius 2 tiles, flash cooldown figure 8 seconds. Static Drag and static_field are unrelated
  // despite their names: the first are stat rows, the second takes its numbers from ability().
  static const std::vector<N> t = {
      N{"arc_1", "Arc I", K::minor, I::bolt, 1, {{S::chainLightningBonusJumps, 1}}, {}, nullptr, std::nullopt},
      N{"blinding_flash_1", "Blinding Flash I", K::minor, I::star, 1, {{S::flashWaveConfuseSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"static_drag_1", "Static Drag I", K::minor, I::boot, 1, {{S::chainLightningSlowPercent, 15}}, {}, nullptr, std::nullopt},
      N{"thunderhead_1", "Thunderhead I", K::minor, I::moon, 1, {{S::thunderballRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"rolling_thunder_1", "Rolling Thunder I", K::minor, I::rage, 1, {{S::thunderballDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"afterglow_1", "Afterglow I", K::minor, I::speed, 1, {{S::flashWaveCooldownSeconds, 4}}, {}, nullptr, std::nullopt},
      N{"arc_2", "Arc II", K::minor, I::bolt, 1, {{S::chainLightningBonusJumps, 1}}, {}, nullptr, std::nullopt},
      N{"blinding_flash_2", "Blinding Flash II", K::minor, I::star, 1, {{S::flashWaveConfuseSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"rolling_thunder_2", "Rolling Thunder II", K::notable, I::rage, 1, {{S::thunderballDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"static_drag_2", "Static Drag II", K::notable, I::boot, 1, {{S::chainLightningSlowPercent, 15}}, {}, nullptr, std::nullopt},
      N{"thunderhead_2", "Thunderhead II", K::notable, I::moon, 1, {{S::thunderballRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"afterglow_2", "Afterglow II", K::notable, I::speed, 1, {{S::flashWaveCooldownSeconds, 4}}, {}, nullptr, std::nullopt},
      N{"arc_3", "Arc III", K::notable, I::bolt, 1, {{S::chainLightningBonusJumps, 1}}, {}, nullptr, std::nullopt},
      N{"blinding_flash_3", "Blinding Flash III", K::notable, I::star, 1, {{S::flashWaveConfuseSeconds, 0.5}}, {}, nullptr, std::nullopt},
      N{"static_field", "Static Field", K::keystone, I::bolt, 1, {}, {}, ability("static_field"), std::nullopt},
  };
  return t;
}

// Four core rows and nothing shared, so it has neither a maxHp row nor any of the regeneration
// rows. Edits in shared() do not touch it.
const std::vector<N>& necromancerTrunk() {
  // Fractions are allowed, as the 7.5 shows. grave_bond starts the summon healing at 15, which the
  // Grave Tether rows of lordOfBonesPath() then continue.
  static const std::vector<N> t = {
      N{"soul_siphon", "Soul Siphon", K::core, I::skull, 1, {{S::manaDrainFromDamagePercent, 7.5}}, {}, nullptr, std::nullopt},
      N{"hungering_dark", "Hungering Dark", K::core, I::mana, 1, {{S::manaLeechBonusPercent, 100}}, {}, nullptr, std::nullopt},
      N{"bone_bargain", "Bone Bargain", K::core, I::shield, 1, {{S::damageToManaPercent, 50}}, {}, nullptr, std::nullopt},
      N{"grave_bond", "Grave Bond", K::core, I::summon, 1, {{S::summonHealFromDamagePercent, 15}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Twenty-three rows, nearly all about the summon. Ossuary Plate is the exception and feeds the
// general damage reduction stat that juggernautClass() also uses.
const std::vector<N>& lordOfBonesPath() {
  // Totals: summon power 4 x 15 = 60, summon HP 10 + 20 + 30 = 60, guard 10 + 20 + 20 = 50,
  // conjuring cooldown figure 30 seconds and damage reduction 4. Grave Tether gives 3 x 5 = 15, so
  // with the 15 from necromancerTrunk() the stat reaches 30. The keystone adds the 8% heal on a
  // summon's kill through ability().
  static const std::vector<N> t = {
      N{"bone_legion_1", "Bone Legion I", K::minor, I::summon, 1, {{S::summonPowerPercent, 15}}, {}, nullptr, std::nullopt},
      N{"grave_tether_1", "Grave Tether I", K::minor, I::regen, 1, {{S::summonHealFromDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"bone_ward_1", "Bone Ward I", K::minor, I::wall, 1, {{S::summonGuardPercent, 10}}, {}, nullptr, std::nullopt},
      N{"swift_conjuring_1", "Swift Conjuring I", K::minor, I::speed, 1, {{S::conjureSummonCooldownSeconds, 10}}, {}, nullptr, std::nullopt},
      N{"thick_marrow_1", "Thick Marrow I", K::minor, I::heart, 1, {{S::summonMaxHpPercent, 10}}, {}, nullptr, std::nullopt},
      N{"soul_hunger_1", "Soul Hunger I", K::minor, I::skull, 1, {{S::consumeSoulSpeedPercent, 25}}, {}, nullptr, std::nullopt},
      N{"bone_legion_2", "Bone Legion II", K::minor, I::summon, 1, {{S::summonPowerPercent, 15}}, {}, nullptr, std::nullopt},
      N{"marrow_feast_1", "Marrow Feast I", K::minor, I::blood, 1, {{S::manaDrainSummonHealPercent, 10}}, {}, nullptr, std::nullopt},
      N{"ossuary_plate_1", "Ossuary Plate I", K::minor, I::shield, 1, {{S::damageReductionPercent, 2}}, {}, nullptr, std::nullopt},
      N{"bone_ward_2", "Bone Ward II", K::minor, I::wall, 1, {{S::summonGuardPercent, 20}}, {}, nullptr, std::nullopt},
      N{"grave_tether_2", "Grave Tether II", K::minor, I::regen, 1, {{S::summonHealFromDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"thick_marrow_2", "Thick Marrow II", K::minor, I::heart, 1, {{S::summonMaxHpPercent, 20}}, {}, nullptr, std::nullopt},
      N{"bone_legion_3", "Bone Legion III", K::minor, I::summon, 1, {{S::summonPowerPercent, 15}}, {}, nullptr, std::nullopt},
      N{"swift_conjuring_2", "Swift Conjuring II", K::minor, I::speed, 1, {{S::conjureSummonCooldownSeconds, 10}}, {}, nullptr, std::nullopt},
      N{"marrow_feast_2", "Marrow Feast II", K::notable, I::blood, 1, {{S::manaDrainSummonHealPercent, 10}}, {}, nullptr, std::nullopt},
      N{"soul_hunger_2", "Soul Hunger II", K::notable, I::skull, 1, {{S::consumeSoulSpeedPercent, 25}}, {}, nullptr, std::nullopt},
      N{"bone_ward_3", "Bone Ward III", K::notable, I::wall, 1, {{S::summonGuardPercent, 20}}, {}, nullptr, std::nullopt},
      N{"ossuary_plate_2", "Ossuary Plate II", K::notable, I::shield, 1, {{S::damageReductionPercent, 2}}, {}, nullptr, std::nullopt},
      N{"bone_legion_4", "Bone Legion IV", K::notable, I::summon, 1, {{S::summonPowerPercent, 15}}, {}, nullptr, std::nullopt},
      N{"thick_marrow_3", "Thick Marrow III", K::notable, I::heart, 1, {{S::summonMaxHpPercent, 30}}, {}, nullptr, std::nullopt},
      N{"grave_tether_3", "Grave Tether III", K::notable, I::regen, 1, {{S::summonHealFromDamagePercent, 5}}, {}, nullptr, std::nullopt},
      N{"swift_conjuring_3", "Swift Conjuring III", K::notable, I::speed, 1, {{S::conjureSummonCooldownSeconds, 10}}, {}, nullptr, std::nullopt},
      N{"feast_of_souls", "Feast of Souls", K::keystone, I::skull, 1, {}, {}, ability("feast_of_souls"), std::nullopt},
  };
  return t;
}

// Nineteen rows around sudden death and mana drain. It repeats the Soul Burn rows of dreadPath()
// and the Reaper's Rebound rows of reaperPath(), ids included, so code that indexes rows by id has
// to do so per tree or the entries collide.
const std::vector<N>& soulReaperPath() {
  // Totals: sudden death damage 4 x 15 = 60 and ricochet 30; drain damage 40, slow 30 and radius 2
  // tiles; healing cut 30, against 45 in dreadPath(); death denial cooldown figure 40 seconds. The
  // keystone is an execute stat of 30 with no ability attached.
  static const std::vector<N> t = {
      N{"reaping_1", "Reaping I", K::minor, I::skull, 1, {{S::suddenDeathDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"deep_drain_1", "Deep Drain I", K::minor, I::mana, 1, {{S::manaDrainDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"soul_burn_1", "Soul Burn I", K::minor, I::mana, 1, {{S::pvpManaBurnPercent, 10}}, {}, nullptr, std::nullopt},
      N{"reapers_rebound_1", "Reaper's Rebound I", K::minor, I::skull, 1, {{S::suddenDeathRicochetPercent, 15}}, {}, nullptr, std::nullopt},
      N{"grasping_dark_1", "Grasping Dark I", K::minor, I::boot, 1, {{S::manaDrainSlowPercent, 15}}, {}, nullptr, std::nullopt},
      N{"reaping_2", "Reaping II", K::minor, I::skull, 1, {{S::suddenDeathDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"withering_touch_1", "Withering Touch I", K::minor, I::blood, 1, {{S::pvpHealingCutPercent, 15}}, {}, nullptr, std::nullopt},
      N{"wide_hunger_1", "Wide Hunger I", K::minor, I::moon, 1, {{S::manaDrainRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"grave_defiance_1", "Grave Defiance I", K::minor, I::phoenix, 1, {{S::denyDeathCooldownSeconds, 20}}, {}, nullptr, std::nullopt},
      N{"deep_drain_2", "Deep Drain II", K::minor, I::mana, 1, {{S::manaDrainDamagePercent, 20}}, {}, nullptr, std::nullopt},
      N{"reaping_3", "Reaping III", K::notable, I::skull, 1, {{S::suddenDeathDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"grasping_dark_2", "Grasping Dark II", K::notable, I::boot, 1, {{S::manaDrainSlowPercent, 15}}, {}, nullptr, std::nullopt},
      N{"reapers_rebound_2", "Reaper's Rebound II", K::notable, I::skull, 1, {{S::suddenDeathRicochetPercent, 15}}, {}, nullptr, std::nullopt},
      N{"soul_burn_2", "Soul Burn II", K::notable, I::mana, 1, {{S::pvpManaBurnPercent, 10}}, {}, nullptr, std::nullopt},
      N{"wide_hunger_2", "Wide Hunger II", K::notable, I::moon, 1, {{S::manaDrainRadiusTiles, 1}}, {}, nullptr, std::nullopt},
      N{"withering_touch_2", "Withering Touch II", K::notable, I::blood, 1, {{S::pvpHealingCutPercent, 15}}, {}, nullptr, std::nullopt},
      N{"grave_defiance_2", "Grave Defiance II", K::notable, I::phoenix, 1, {{S::denyDeathCooldownSeconds, 20}}, {}, nullptr, std::nullopt},
      N{"reaping_4", "Reaping IV", K::notable, I::skull, 1, {{S::suddenDeathDamagePercent, 15}}, {}, nullptr, std::nullopt},
      N{"final_harvest", "Final Harvest", K::keystone, I::eye, 1, {{S::executeDamagePercent, 30}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Three core rows, written here and not taken from shared(), although two of them use the same
// stats as shared rows.
const std::vector<N>& vampireTrunk() {
  // The mana figures are half of the shared ones: {0.5, 1, 2} against {1, 2, 4}, and a frequency
  // of 50 against 100. The ratio is kept by hand, so a change to arcane_wellspring or
  // quickened_flow does not move these. Life steal starts at 12 in one step.
  static const std::vector<N> t = {
      N{"sanguine_thirst", "Sanguine Thirst", K::core, I::blood, 1, {{S::lifeStealPercent, 12}}, {}, nullptr, std::nullopt},
      N{"night_blood", "Night Blood", K::core, I::mana, 3, {}, {{S::regenManaPercentPerTick, {0.5, 1, 2}}}, nullptr, std::nullopt},
      N{"nocturne", "Nocturne", K::core, I::moon, 1, {{S::manaRegenFrequencyPercent, 50}}, {}, nullptr, std::nullopt},
  };
  return t;
}

// Melee rows with counts of 5, 5, 10 and 1. deep_bite adds to the life steal that vampireTrunk()
// starts.
const std::vector<N>& bloodlordPath() {
  // savage is a notable with a count of 10, whereas the same damage figure of 2 is a minor in the
  // fighter tables, so kind and count vary independently. The keystone takes the Execute ability
  // that headsman uses.
  static const std::vector<N> t = {
      N{"deep_bite", "Deep Bite", K::minor, I::blood, 5, {{S::lifeStealPercent, 1}}, {}, nullptr, std::nullopt},
      N{"bloodfrenzy", "Bloodfrenzy", K::minor, I::speed, 5, {{S::attackSpeedPercent, 3}}, {}, nullptr, std::nullopt},
      N{"savage", "Savage", K::notable, I::rage, 10, {{S::damageDealtPercent, 2}}, {}, nullptr, std::nullopt},
      N{"bloodfeast", "Bloodfeast", K::keystone, I::skull, 1, {}, {}, ability("bloodfeast"), std::nullopt},
  };
  return t;
}

// The spell side of the pair, with counts of 10, 5, 5 and 1, which make 21 as in bloodlordPath().
// Its first two rows carry the same stats and figures as flame_mastery and swift_casting in
// flamePath().
const std::vector<N>& nightcallerPath() {
  // dark_reserves adds to the mana stat that night_blood feeds in vampireTrunk(), here with the
  // single number 0.4 and not a list. The keystone's numbers, a 15% chance and 50% damage, are
  // kept in ability() under crimson_echo.
  static const std::vector<N> t = {
      N{"blood_magic", "Blood Magic", K::minor, I::spell, 10, {{S::spellDamagePercent, 2}}, {}, nullptr, std::nullopt},
      N{"quick_hex", "Quick Hex", K::minor, I::speed, 5, {{S::spellCooldownReductionPercent, 3}}, {}, nullptr, std::nullopt},
      N{"dark_reserves", "Dark Reserves", K::notable, I::mana, 5, {{S::regenManaPercentPerTick, 0.4}}, {}, nullptr, std::nullopt},
      N{"crimson_echo", "Crimson Echo", K::keystone, I::moon, 1, {}, {}, ability("crimson_echo"), std::nullopt},
  };
  return t;
}
// clang-format on

}  // namespace quill::sim::skill_templates
