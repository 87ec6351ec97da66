/*
 * Turns a constant table of rites into a list that is built once, on the first call of values(),
 * and then shared by every caller. For each row buildRites creates an ability, writes the row's
 * numbers into it through member pointers, fills the line templates with those same numbers and
 * hands the finished ability to a ForgePvpRite. byKey searches that list, so the pointers it
 * returns stay valid for the rest of the program. A separate function, scaledMaxVital, raises a
 * maximum value by a percent and does not use the table.
 */
#include "sim/forge/forge_pvp_rite.h"

#include <array>
#include <cmath>
#include <vector>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

using A = UniqueWeaponAbility;

// Separate bits, so a row could combine them with |, although each row here has at most one.
// buildRites passes pact, necromancer and scaling to the rite's constructor, while soulbind is set
// on the ability itself.
enum Flags : unsigned { kNone = 0, kPact = 1, kNecromancer = 2, kScaling = 4, kSoulbind = 8 };

// One number of a rite and the ability member it goes into. The value is used twice: it is stored
// in the ability and, for the first two fields of a row, can be shown in its lines.
struct Field {
  // Null marks an unused slot. Rows with fewer than three fields leave the rest null, and
  // buildRites skips those.
  double A::*field = nullptr;
  double value = 0;
};

// Description lines; "{1}" and "{2}" stand for the row's first and second
// field values, "{1th}" for the first as an ordinal, so a family's rites share
// one set of lines and each shows its own numbers.
using Lines = std::array<std::string_view, 3>;

// One rite as written in the table. The numbers in fields are the ones the ability receives; text
// and any line without placeholders are plain wording that does not follow them.
struct Row {
  // Compared exactly, case included, by ForgePvpRite::byKey, so renaming it makes lookups by the
  // old key return null.
  std::string_view key;
  // The flag decides, not the key: windstepPact has kNone and is not passed on as a pact, while
  // bloodPact and ragnarokPact are.
  unsigned flags;
  // Order matters for rows with templates, since {1} reads the first entry and {2} the second. The
  // third has no placeholder: stormcall stores 130 there and spells it out in its own line.
  std::array<Field, 3> fields;
  // Short summary, copied without filling in placeholders. Where it names a number, as in "+44%
  // max HP" for hallowedVigor, it has to be edited along with the field.
  std::string_view text;
  // Either a shared template or wording of the row's own. quillSpark, for example, writes "every
  // 2nd hit" and "50%" out, so its line must be changed by hand if its fields change.
  Lines lines;
};

// Expects the drain percent first and the shield percent second. leechSigil has 5 and 15, so its
// lines show +5% mana and +15% of damage taken; graveLeechSigil shows 10 and 20.
constexpr Lines kLeech{"Necromancer only: +{1}% mana from damage dealt",
                       "Necromancer only: +{2}% of damage taken is paid from mana instead of health",
                       "Does not stack with other Leech Sigils"};
// Only the percent comes from the row: 6 for gravebornMight, 12 for hollowheartMight. The lines
// about players and about the strongest rite are fixed wording that nothing in this table
// enforces.
constexpr Lines kMight{"Basic hits deal extra damage equal to {1}% of your max HP", "Half as strong against players",
                       "Only the strongest Might rite counts"};
constexpr Lines kConduit{"Paid spell hits deal extra damage equal to {1}% of your max mana",
                         "Half as strong against players", "Only the strongest Conduit rite counts"};
// Needs two fields, percent and then refill seconds. boneWard with 12 and 8 reads "up to 12% of
// your max HP" and "refills 8 seconds after"; swapping them would compile and show the wrong
// numbers.
constexpr Lines kWard{"Ward: absorbs damage up to {1}% of your max HP",
                      "The ward refills {2} seconds after it last absorbed a hit", "Only the strongest Ward rite counts"};
// The two array entries not given here are empty views, which buildRites leaves out. The plus sign
// is part of the template, so it suits positive values only; a negative one would read "+-".
constexpr Lines kFrenzy{"+{1}% attack speed"};
constexpr Lines kThirst{"+{1}% life steal"};
constexpr Lines kWrath{"+{1}% damage dealt"};
// Has no plus sign because its rows hold negative values that bring their own minus: -9 for
// hallowedAegis gives "-9% damage received".
constexpr Lines kAegis{"{1}% damage received"};
constexpr Lines kPower{"+{1}% spell damage"};
constexpr Lines kPatience{"+{1}% spell cooldown reduction"};
// The wording is plural, which fits the rows with 3 and 2 levels. deathlessWard, with 1, brings
// its own line to say "1 level".
constexpr Lines kDeathWard{"Death Ward: dying costs you at most {1} levels", "Only the strongest Death Ward counts"};
// Only the shield percent is filled in. The 60 second cooldown is typed here and also stored as
// the second field of each Bulwark row, so a new cooldown means changing both places.
constexpr Lines kBulwark{"Bulwark: dropping below 35% HP shields you for {1}% of your max HP",
                         "The shield lasts 10 seconds (60 second cooldown)", "Only the strongest Bulwark counts"};
constexpr Lines kThorns{"Reflects {1}% of damage taken back at the attacker"};
// The 75% cap is wording only and not a value stored by the Seal rows, which hold just the
// resistance percent.
constexpr Lines kSeal{"+{1}% elemental resistance (all resistances cap at 75%)"};
constexpr Lines kManaGuard{"Mana Guard: {1}% of damage taken is paid from mana instead of health",
                           "Only the strongest Mana Guard counts"};
// The one template that uses the ordinal form: 7 gives "every 7th hit". The number is a hit count,
// so a smaller one means a stronger rite, as in hollowShieldwall with 5.
constexpr Lines kBlock{"Block: every {1th} hit you take deals no damage", "Only the strongest Block counts"};
constexpr Lines kResolve{"Stuns, confusion, freezes and slows on you are {1}% shorter"};
// The percent in the second line is the row's first field, 15, 30 or 50. As with Bulwark, the 60
// second cooldown stands both in this text and in the rows' second field.
constexpr Lines kRebound{"Mana Rebound: when a hit breaks your Magic Shield, Enemy Push is cast for free",
                         "It then restores {1}% of your max mana (60 second cooldown)",
                         "Only the strongest Mana Rebound counts"};
// The "+75%" is fixed text that fits both rows because their products agree: 0.5 per stack times
// 150 stacks and 1 times 75 both make 75. A row with another product would need other wording.
constexpr Lines kTempering{"Every hit you take: +{1}% to all resistances (elemental and physical), up to {2} stacks (+75%)",
                           "All stacks vanish after 15s without being hit", "Resistances still cap at 75%"};
constexpr Lines kMending{"+{1}% healing received", "Also raises mana leech"};
constexpr Lines kVigor{"+{1}% max HP"};
constexpr Lines kInsight{"+{1}% max mana"};
// The rows using this include fractions, so 7.5 for flameSiphon has to come out as "7.5%" and not
// be rounded; number takes care of that.
constexpr Lines kSiphon{"Mana leech: restores mana equal to {1}% of damage dealt", "Healing received bonuses raise it"};
// Uses {1} twice. Every occurrence is replaced, so quillQuickening with 25 reads "+25% HP regen
// speed: health regen ticks come 25% more often".
constexpr Lines kQuickening{"+{1}% HP regen speed: health regen ticks come {1}% more often"};
constexpr Lines kFlow{"+{1}% mana regen speed: mana regen ticks come {1}% more often"};
// The first two pieces of text have no comma between them, so they join into a single line; the
// array gets two lines here, not three. quillDrought with 5 and 2 reads "by 5% for 2s".
constexpr Lines kDrought{
    "Basic attack hits cut all healing the struck player receives by {1}% for {2}s: heals, potions, regeneration and "
    "life steal, and mana regeneration, mana potions and mana leech",
    "Adds up over your items (up to 75%); a new hit replaces the Drought already on the target"};

// clang-format off
const Row kRows[] = {
    {"quillSpark", kNone, {{{&A::kindleEveryHits, 2}, {&A::kindleBurnPercent, 50}}}, "Every 2nd hit sets the target burning",
     {"Kindle: every 2nd hit ignites the target for 50% of the hit over 4 seconds"}},
    {"huntersOpening", kNone, {{{&A::deadeyeDamagePercent, 40}}}, "Your opening shot hits harder",
     {"Deadeye: +40% distance damage against a new or near-full-HP target"}},
    {"bloodPact", kPact, {{{&A::healingReceivedPercent, -20}, {&A::damageDealtPercent, 20}}}, "More damage, less healing",
     {"Pact: +20% damage dealt", "Pact: -20% healing received"}},
    {"relentless", kNone, {{{&A::momentumDamagePercentPerStack, 4}}}, "Stay on one target to hit harder",
     {"Momentum: +4% damage per consecutive hit on the same target (max 10 stacks)"}},
    {"leechSigil", kNecromancer, {{{&A::leechSigilDrainPercent, 5}, {&A::leechSigilShieldPercent, 15}}},
     "Deepens the Necromancer's mana drain", kLeech},
    {"hexOfWithering", kNone, {{{&A::witherPercent, 30}, {&A::witherSeconds, 4}}}, "Basic hits cut a player's healing",
     {"Hex of Withering: your basic hits cut the struck player's healing received by 30% for 4 seconds"}},
    {"rimeGrip", kNone, {{{&A::frostbiteEveryHits, 5}, {&A::frostbiteFreezeSeconds, 1}}}, "Every 5th hit freezes the target",
     {"Frostbite: every 5th basic hit freezes the target for 1 second"}},
    {"lastBreath", kNone, {{{&A::lastStandHealPercent, 15}, {&A::lastStandDamageReductionPercent, 40}}},
     "A second wind below 30% HP",
     {"Last Stand: dropping below 30% HP heals 15% max HP and cuts damage taken by 40%"}},
    {"duelistsOath", kNone, {{{&A::duelistDamagePercent, 15}}}, "Strong one on one, weak in a crowd",
     {"Duelist's Oath: +15% damage to players while no other player is within 6 tiles of you",
      "Duelist's Oath: -15% damage to players while another player is near"}},
    {"splitshot", kNone, {{{&A::ricochetTargets, 2}, {&A::ricochetDamagePercent, 60}}}, "Shots bounce to nearby enemies",
     {"Ricochet: shots bounce to 2 more enemies for 60% damage"}},
    {"overchargeCoil", kNone, {{{&A::wandShotDamagePercent, 60}, {&A::wandChainTargets, 2}}}, "Stronger, chaining wand shots",
     {"Overcharge: +60% wand shot damage, chains to 2 more enemies"}},
    {"manaBurn", kNone, {{{&A::manaBurnPercent, 20}}}, "Basic hits burn a player's mana",
     {"Mana Burn: your basic hits burn the struck player's mana by 20% of the damage and deal the burned mana as extra "
      "damage"}},
    {"stormcall", kNone,
     {{{&A::thunderclapEveryHits, 4}, {&A::thunderclapChainTargets, 3}, {&A::thunderclapDamagePercent, 130}}},
     "Every 4th hit calls chain lightning",
     {"Thunderclap: every 4th basic hit calls lightning for 130% damage that chains to 3 more enemies"}},
    {"staticVeil", kNone, {{{&A::staticChainTargets, 2}, {&A::staticDamagePercent, 60}}},
     "Charged spells chain to nearby enemies", {"Static: a charged paid spell hit chains to 2 more enemies for 60%"}},
    {"graveLeechSigil", kNecromancer, {{{&A::leechSigilDrainPercent, 10}, {&A::leechSigilShieldPercent, 20}}},
     "Deepens the Necromancer's mana drain further", kLeech},
    {"windstepPact", kNone, {{{&A::movementSpeedPercent, 20}}}, "Faster on your feet", {"+20% movement speed"}},
    {"oathOfShielding", kNone, {{{&A::sharedFateRedirectPercent, 25}}}, "Take hits for your allies",
     {"Shared Fate: 25% of the damage nearby allies take is moved to you"}},
    {"oathOfMending", kNone, {{{&A::healingDonePercent, 20}}}, "Stronger heals", {"+20% healing done by your spells"}},
    {"spellMirror", kNone, {{{&A::spellMirrorPercent, 50}, {&A::spellMirrorCooldownSeconds, 12}}},
     "Reflects half of a player spell every 12 seconds",
     {"Spell Mirror: every 12 seconds, the next spell a player hits you with is half reflected: you take 50% less and "
      "the caster takes it instead"}},
    {"soulbind", kSoulbind, {}, "Player kills reset your cooldowns",
     {"Soulbind: killing a player resets all your spell cooldowns"}},
    {"ragnarokPact", kPact, {{{&A::damageDealtPercent, 40}, {&A::damageReceivedPercent, 25}}}, "All in: hit harder, take more",
     {"Pact: +40% damage dealt", "Pact: +25% damage received"}},
    {"unbreakable", kNone, {{{&A::unbreakableSeconds, 3}}}, "Longer protection from player stuns and freezes",
     {"Unbreakable: after a player stuns or freezes you, you can't be stunned or frozen again for 3 extra seconds (7 "
      "seconds of protection instead of 4)"}},
    {"vengeance", kNone, {{{&A::vengeancePercent, 30}}}, "Hit back with the damage you took",
     {"Vengeance: 30% of the damage you took in the last 5 seconds is added to your next basic hit (at most 25% of "
      "your max HP)"}},
    {"gravebornMight", kScaling, {{{&A::mightPercent, 6}}}, "Basic hits grow with your max HP", kMight},
    {"wraithfireConduit", kScaling, {{{&A::conduitPercent, 4}}}, "Spell hits grow with your max mana", kConduit},
    {"boneWard", kScaling, {{{&A::wardPercent, 12}, {&A::wardRefillSeconds, 8}}}, "A ward that grows with your max HP", kWard},
    {"soulwell", kScaling, {{{&A::manaRegenPercentPerTick, 20}}}, "Mana regeneration that grows with your max mana",
     {"Regenerate an extra 5% of your max mana on every regen tick (every 4s, faster with class or regen speed)",
      "Only the strongest Well rite counts"}},
    {"hallowedFrenzy", kNone, {{{&A::attackSpeedPercent, 95}}}, "Much faster attacks", kFrenzy},
    {"hallowedThirst", kNone, {{{&A::lifeStealPercent, 25}}}, "Heals 25% of the damage you deal", kThirst},
    {"hallowedWrath", kNone, {{{&A::damageDealtPercent, 18}}}, "More damage", kWrath},
    {"hallowedAegis", kNone, {{{&A::damageReceivedPercent, -9}}}, "Take less damage", kAegis},
    {"hallowedPower", kNone, {{{&A::spellDamagePercent, 22}}}, "Stronger spells", kPower},
    {"hallowedPatience", kNone, {{{&A::cooldownReductionPercent, 22}}}, "Faster spell cooldowns", kPatience},
    {"hollowheartMight", kScaling, {{{&A::mightPercent, 12}}}, "Basic hits grow strongly with your max HP", kMight},
    {"hollowConduit", kScaling, {{{&A::conduitPercent, 8}}}, "Spell hits grow strongly with your max mana", kConduit},
    {"hollowWard", kScaling, {{{&A::wardPercent, 20}, {&A::wardRefillSeconds, 6}}},
     "A strong ward that grows with your max HP", kWard},
    {"hollowWell", kScaling, {{{&A::manaRegenPercentPerTick, 40}}}, "Strong mana regeneration that grows with your max mana",
     {"Regenerate an extra 10% of your max mana on every regen tick (every 4s, faster with class or regen speed)",
      "Only the strongest Well rite counts"}},
    {"hollowFrenzy", kNone, {{{&A::attackSpeedPercent, 100}}}, "Much faster attacks", kFrenzy},
    {"hollowThirst", kNone, {{{&A::lifeStealPercent, 30}}}, "Heals 30% of the damage you deal", kThirst},
    {"hollowWrath", kNone, {{{&A::damageDealtPercent, 20}}}, "More damage", kWrath},
    {"hollowAegis", kNone, {{{&A::damageReceivedPercent, -13}}}, "Take less damage", kAegis},
    {"hollowPower", kNone, {{{&A::spellDamagePercent, 25}}}, "Stronger spells", kPower},
    {"hollowPatience", kNone, {{{&A::cooldownReductionPercent, 24}}}, "Faster spell cooldowns", kPatience},
    {"mournersWard", kNone, {{{&A::deathWardMaxLevels, 3}}}, "Dying costs at most 3 levels", kDeathWard},
    {"gravekeepersWard", kNone, {{{&A::deathWardMaxLevels, 2}}}, "Dying costs at most 2 levels", kDeathWard},
    {"deathlessWard", kNone, {{{&A::deathWardMaxLevels, 1}}}, "Dying costs at most 1 level",
     {"Death Ward: dying costs you at most 1 level", "Only the strongest Death Ward counts"}},
    {"flameSoulAnchor", kNone, {{{&A::soulAnchorPercent, 1}}}, "Dying costs 1% less experience",
     {"Soul Anchor: dying costs you 3% of your experience instead of 4%", "Only the strongest Soul Anchor counts"}},
    {"infernoSoulAnchor", kNone, {{{&A::soulAnchorPercent, 2}}}, "Dying costs 2% less experience",
     {"Soul Anchor: dying costs you 2% of your experience instead of 4%", "Only the strongest Soul Anchor counts"}},
    {"cinderBulwark", kNone, {{{&A::bulwarkShieldPercent, 15}, {&A::bulwarkCooldownSeconds, 60}}},
     "A shield when your HP runs low", kBulwark},
    {"briarOath", kNone, {{{&A::thornsPercent, 8}}}, "Attackers take part of their own damage", kThorns},
    {"quillhideSeal", kNone, {{{&A::elementalResistancePercent, 6}}}, "Resist every element", kSeal},
    {"manaGuard", kNone, {{{&A::manaGuardPercent, 10}}}, "Part of the damage you take drains mana instead", kManaGuard},
    {"shieldwall", kNone, {{{&A::blockEveryHits, 7}}}, "Every 7th hit against you is blocked", kBlock},
    {"steadfast", kNone, {{{&A::crowdControlReductionPercent, 15}}}, "Shorter crowd control on you", kResolve},
    {"gravenBulwark", kNone, {{{&A::bulwarkShieldPercent, 25}, {&A::bulwarkCooldownSeconds, 60}}},
     "A shield when your HP runs low", kBulwark},
    {"thornmail", kNone, {{{&A::thornsPercent, 12}}}, "Attackers take part of their own damage", kThorns},
    {"wardensSeal", kNone, {{{&A::elementalResistancePercent, 10}}}, "Resist every element", kSeal},
    {"hallowedManaGuard", kNone, {{{&A::manaGuardPercent, 15}}}, "Part of the damage you take drains mana instead",
     kManaGuard},
    {"hallowedShieldwall", kNone, {{{&A::blockEveryHits, 6}}}, "Every 6th hit against you is blocked", kBlock},
    {"hallowedResolve", kNone, {{{&A::crowdControlReductionPercent, 25}}}, "Shorter crowd control on you", kResolve},
    {"hollowBulwark", kNone, {{{&A::bulwarkShieldPercent, 35}, {&A::bulwarkCooldownSeconds, 60}}},
     "A shield when your HP runs low", kBulwark},
    {"hollowShieldwall", kNone, {{{&A::blockEveryHits, 5}}}, "Every 5th hit against you is blocked", kBlock},
    {"hollowSeal", kNone, {{{&A::elementalResistancePercent, 25}}}, "Resist every element", kSeal},
    {"cinderRebound", kNone, {{{&A::manaReboundPercent, 15}, {&A::manaReboundCooldownSeconds, 60}}},
     "A broken Magic Shield pushes enemies away and restores mana", kRebound},
    {"gravenRebound", kNone, {{{&A::manaReboundPercent, 30}, {&A::manaReboundCooldownSeconds, 60}}},
     "A broken Magic Shield pushes enemies away and restores mana", kRebound},
    {"hallowedRebound", kNone, {{{&A::manaReboundPercent, 50}, {&A::manaReboundCooldownSeconds, 60}}},
     "A broken Magic Shield pushes enemies away and restores mana", kRebound},
    {"hallowedColossus", kScaling, {{{&A::colossusPercentPer1000Hp, 1}, {&A::colossusCapPercent, 15}}},
     "Elemental resistance from your max HP",
     {"+1% to every elemental resistance per 1,000 max HP (up to +15%)", "Adds to Seal rites (all resistances cap at 75%)"}},
    {"cinderTempering", kNone, {{{&A::temperingPercentPerStack, 0.5}, {&A::temperingMaxStacks, 150}}},
     "Resistance that builds as you are hit", kTempering},
    {"pyreTempering", kNone, {{{&A::temperingPercentPerStack, 1}, {&A::temperingMaxStacks, 75}}},
     "Resistance that builds fast as you are hit", kTempering},
    {"quillMending", kNone, {{{&A::healingReceivedPercent, 6}}}, "+6% healing received, mana leech included", kMending},
    {"quillVigor", kNone, {{{&A::maxHpPercent, 10}}}, "+10% max HP", kVigor},
    {"quillInsight", kNone, {{{&A::maxManaPercent, 10}}}, "+10% max mana", kInsight},
    {"quillSiphon", kNone, {{{&A::manaDrainPercent, 5}}}, "Restores mana equal to 5% of damage dealt", kSiphon},
    {"cinderMending", kNone, {{{&A::healingReceivedPercent, 8}}}, "+8% healing received, mana leech included", kMending},
    {"cinderVigor", kNone, {{{&A::maxHpPercent, 13}}}, "+13% max HP", kVigor},
    {"cinderInsight", kNone, {{{&A::maxManaPercent, 13}}}, "+13% max mana", kInsight},
    {"cinderSiphon", kNone, {{{&A::manaDrainPercent, 5}}}, "Restores mana equal to 5% of damage dealt", kSiphon},
    {"ashenMending", kNone, {{{&A::healingReceivedPercent, 10}}}, "+10% healing received, mana leech included", kMending},
    {"ashenVigor", kNone, {{{&A::maxHpPercent, 16}}}, "+16% max HP", kVigor},
    {"ashenInsight", kNone, {{{&A::maxManaPercent, 16}}}, "+16% max mana", kInsight},
    {"ashenSiphon", kNone, {{{&A::manaDrainPercent, 6}}}, "Restores mana equal to 6% of damage dealt", kSiphon},
    {"flameMending", kNone, {{{&A::healingReceivedPercent, 12}}}, "+12% healing received, mana leech included", kMending},
    {"flameVigor", kNone, {{{&A::maxHpPercent, 20}}}, "+20% max HP", kVigor},
    {"flameInsight", kNone, {{{&A::maxManaPercent, 20}}}, "+20% max mana", kInsight},
    {"flameSiphon", kNone, {{{&A::manaDrainPercent, 7.5}}}, "Restores mana equal to 7.5% of damage dealt", kSiphon},
    {"blazeMending", kNone, {{{&A::healingReceivedPercent, 14}}}, "+14% healing received, mana leech included", kMending},
    {"blazeVigor", kNone, {{{&A::maxHpPercent, 24}}}, "+24% max HP", kVigor},
    {"blazeInsight", kNone, {{{&A::maxManaPercent, 24}}}, "+24% max mana", kInsight},
    {"blazeSiphon", kNone, {{{&A::manaDrainPercent, 8}}}, "Restores mana equal to 8% of damage dealt", kSiphon},
    {"pyreMending", kNone, {{{&A::healingReceivedPercent, 16}}}, "+16% healing received, mana leech included", kMending},
    {"pyreVigor", kNone, {{{&A::maxHpPercent, 28}}}, "+28% max HP", kVigor},
    {"pyreInsight", kNone, {{{&A::maxManaPercent, 28}}}, "+28% max mana", kInsight},
    {"pyreSiphon", kNone, {{{&A::manaDrainPercent, 8.5}}}, "Restores mana equal to 8.5% of damage dealt", kSiphon},
    {"infernoMending", kNone, {{{&A::healingReceivedPercent, 18}}}, "+18% healing received, mana leech included", kMending},
    {"infernoVigor", kNone, {{{&A::maxHpPercent, 33}}}, "+33% max HP", kVigor},
    {"infernoInsight", kNone, {{{&A::maxManaPercent, 33}}}, "+33% max mana", kInsight},
    {"infernoSiphon", kNone, {{{&A::manaDrainPercent, 9}}}, "Restores mana equal to 9% of damage dealt", kSiphon},
    {"gravenMending", kNone, {{{&A::healingReceivedPercent, 21}}}, "+21% healing received, mana leech included", kMending},
    {"gravenVigor", kNone, {{{&A::maxHpPercent, 38}}}, "+38% max HP", kVigor},
    {"gravenInsight", kNone, {{{&A::maxManaPercent, 38}}}, "+38% max mana", kInsight},
    {"gravenSiphon", kNone, {{{&A::manaDrainPercent, 9.5}}}, "Restores mana equal to 9.5% of damage dealt", kSiphon},
    {"gravenThirst", kNone, {{{&A::lifeStealPercent, 19}}}, "Heals 19% of the damage you deal", kThirst},
    {"hallowedMending", kNone, {{{&A::healingReceivedPercent, 25}}}, "+25% healing received, mana leech included", kMending},
    {"hallowedVigor", kNone, {{{&A::maxHpPercent, 44}}}, "+44% max HP", kVigor},
    {"hallowedInsight", kNone, {{{&A::maxManaPercent, 44}}}, "+44% max mana", kInsight},
    {"hallowedSiphon", kNone, {{{&A::manaDrainPercent, 12.5}}}, "Restores mana equal to 12.5% of damage dealt", kSiphon},
    {"hollowMending", kNone, {{{&A::healingReceivedPercent, 30}}}, "+30% healing received, mana leech included", kMending},
    {"hollowVigor", kNone, {{{&A::maxHpPercent, 50}}}, "+50% max HP", kVigor},
    {"hollowInsight", kNone, {{{&A::maxManaPercent, 50}}}, "+50% max mana", kInsight},
    {"hollowSiphon", kNone, {{{&A::manaDrainPercent, 15}}}, "Restores mana equal to 15% of damage dealt", kSiphon},
    {"quillQuickening", kNone, {{{&A::hpRegenSpeedPercent, 25}}}, "+25% HP regen speed", kQuickening},
    {"quillFlow", kNone, {{{&A::manaRegenSpeedPercent, 25}}}, "+25% mana regen speed", kFlow},
    {"ashenQuickening", kNone, {{{&A::hpRegenSpeedPercent, 50}}}, "+50% HP regen speed", kQuickening},
    {"ashenFlow", kNone, {{{&A::manaRegenSpeedPercent, 50}}}, "+50% mana regen speed", kFlow},
    {"infernoQuickening", kNone, {{{&A::hpRegenSpeedPercent, 75}}}, "+75% HP regen speed", kQuickening},
    {"infernoFlow", kNone, {{{&A::manaRegenSpeedPercent, 75}}}, "+75% mana regen speed", kFlow},
    {"hollowQuickening", kNone, {{{&A::hpRegenSpeedPercent, 100}}}, "+100% HP regen speed", kQuickening},
    {"hollowFlow", kNone, {{{&A::manaRegenSpeedPercent, 100}}}, "+100% mana regen speed", kFlow},
    {"quillDrought", kNone, {{{&A::regenCutPercent, 5}, {&A::regenCutSeconds, 2}}},
     "Basic hits slightly cut the target's healing and regeneration", kDrought},
    {"ashenDrought", kNone, {{{&A::regenCutPercent, 10}, {&A::regenCutSeconds, 2}}},
     "Basic hits cut the target's healing and regeneration", kDrought},
    {"drought", kNone, {{{&A::regenCutPercent, 15}, {&A::regenCutSeconds, 2}}},
     "Basic hits cut the target's healing and regeneration", kDrought},
};
// clang-format on

static_assert(std::size(kRows) == ForgePvpRite::kCount);

// Whole values print without a fraction, others with the fewest decimals
// that show them (7.5, 12.5, 0.5).
std::string number(double v) {
  // Whole values skip the decimal path below. The cast to a 64-bit integer is meant for numbers as
  // small as the ones in this table.
  if (v == std::floor(v)) return std::to_string(static_cast<std::int64_t>(v));
  // to_string always writes six decimals, so 7.5 arrives as "7.500000" and the loop trims it to
  // "7.5". Anything finer than six decimals is lost.
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point is left over only when all six decimals were zeros, as for 2.0000001, which goes
  // from "2.000000" to "2." and then to "2".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The fraction is cut off, not rounded, so hit counts in the table should be whole.
std::string ordinal(double v) {
  const auto n = static_cast<std::int64_t>(v);
  const std::int64_t tens = n % 100;
  const char* suffix = "th";
  // The teens are checked on the last two digits because 11, 12 and 13 end in 1, 2 and 3 but take
  // "th". So 11 gives "11th" and 21 gives "21st".
  if (tens < 11 || tens > 13) {
    switch (n % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return std::to_string(n) + suffix;
}

// Copies the template from left to right and replaces placeholders on the way. Inserted numbers
// are never scanned again. For kWard and boneWard the {1} becomes "12" and the {2} becomes "8".
std::string filled(std::string_view line, const Row& row) {
  std::string out;
  // Just a size hint; the string still grows if the numbers need more room than the placeholders.
  out.reserve(line.size() + 8);
  for (std::size_t i = 0; i < line.size();) {
    // "{1th}" does not begin with "{1}", because the third character differs, so the order of
    // these tests does not matter. Each step moves i past the whole placeholder, five characters
    // here and three for the others.
    if (line.substr(i).starts_with("{1th}")) {
      out += ordinal(row.fields[0].value);
      i += 5;
    } else if (line.substr(i).starts_with("{1}")) {
      out += number(row.fields[0].value);
      i += 3;
    } else if (line.substr(i).starts_with("{2}")) {
      // A template that asks for {2} in a row with a single field would print 0, the default value
      // of an unused slot, with no error.
      out += number(row.fields[1].value);
      i += 3;
    } else {
      // Everything else is copied one character at a time, including an unknown placeholder such
      // as "{3}", which would reach the player as it is.
      out += line[i++];
    }
  }
  return out;
}

// Builds the rites in table order. Each step that writes to the ability has to come before the
// last one, which moves the pointer into the rite.
std::vector<ForgePvpRite> buildRites() {
  std::vector<ForgePvpRite> out;
  // The static_assert above ties kCount to the number of rows, so this reserves the exact size and
  // the vector does not reallocate while it is filled.
  out.reserve(ForgePvpRite::kCount);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    // A new ability for each rite, so no two rites share one. It is still writable here, while its
    // values and lines are filled in.
    auto ability = std::make_shared<UniqueWeaponAbility>();
    for (const Field& f : row.fields) {
      // Writes through the member pointer, so one loop serves every kind of rite. Members the row
      // does not name keep the defaults of UniqueWeaponAbility.
      if (f.field != nullptr) (*ability).*(f.field) = f.value;
    }
    // Set from a flag because the fields can only point at double members. The soulbind row has no
    // fields at all; this is its only effect on the ability besides the texts.
    ability->soulbind = (row.flags & kSoulbind) != 0;
    for (const std::string_view line : row.lines) {
      // Leaves out the unused entries of the three-line array, so kFrenzy adds one line and not
      // one line plus two blanks.
      if (!line.empty()) ability->lines.push_back(filled(line, row));
    }
    ability->text = std::string(row.text);
    // The row's position is the first argument, so moving a row changes the number its rite is
    // built with. The three conditions at the end are all bool: swapping them would still compile,
    // so their order must follow the constructor's.
    out.emplace_back(i, std::string(row.key), std::move(ability), (row.flags & kPact) != 0,
                     (row.flags & kNecromancer) != 0, (row.flags & kScaling) != 0);
  }
  return out;
}

}  // namespace

// The span covers the whole list in table order and stays valid until the program ends, since the
// vector is static and nothing here changes it after it is built.
std::span<const ForgePvpRite> ForgePvpRite::values() {
  // The language runs this initialisation once, even if several threads make the first call
  // together; the others wait until the list is complete.
  static const std::vector<ForgePvpRite> rites = buildRites();
  return rites;
}

// Returns a pointer into the shared list, so the caller must not delete it, or null when nothing
// matches. The search is linear, and if a key were ever repeated the earlier row would win.
const ForgePvpRite* ForgePvpRite::byKey(std::optional<std::string_view> key) {
  // No key and an empty key are both answered before the list is touched, so such a call does not
  // build it.
  if (!key || key->empty()) return nullptr;
  for (const ForgePvpRite& rite : values()) {
    if (rite.key() == *key) return &rite;
  }
  return nullptr;
}

// Adds the percent to a base maximum: 100 with 10 percent becomes 110. The percent is a
// whole-number style value, 10 and not 0.1.
std::int64_t ForgeVitalRites::scaledMaxVital(std::int64_t base, double percent) noexcept {
  // Zero or negative percents return the base unchanged, so this function never lowers it. The
  // negated comparison also catches NaN, which percent <= 0 would let through. A base of 0 or less
  // is returned as it is.
  if (base <= 0 || !(percent > 0)) return base;
  // Rounds to the nearest whole number, halves away from zero: 105 with 50 percent is 157.5 and
  // becomes 158. A plain cast of a double outside the integer range is undefined, so the
  // conversion goes through saturatingInt.
  return saturatingInt(std::round(static_cast<double>(base) * (percent / 100.0 + 1.0)));
}

}  // namespace quill::sim
