/*
 * Turns a hero's live state into ready-to-draw values for a character panel: text, colours,
 * progress fractions and lists. Each view is built in one call from the arguments and the game's
 * rule tables, and nothing is kept between calls. The sheet builder gathers class, experience,
 * reputation, offense, resistances and vitals, and takes its offense card from the server's sheet
 * or from the hero's own progression. The rites side collects what the hero knows into entries,
 * which a second step filters and groups by category. The skins side resolves the chosen class and
 * skin against the forge's skin lines.
 */
#include "components/game/character_panel/character_sheet_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <QString>

#include "components/game/character_panel/skill_tree_model.h"
#include "components/game/creatures/reputation_nameplate.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_phrase.h"
#include "imports/damage_element.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "net/net_combat_sheet.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_codex.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/gear_rules.h"
#include "sim/items/passive_families.h"
#include "sim/items/unique_item_rules.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/reputation.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_stat.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_log.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// Opaque red for weapon rows, and the fallback of elementArgb for a value that is no known
// element.
constexpr std::uint32_t kPhysicalArgb = 0xFFD32F45;

// Ties a damage element to the combat skill that trains it, so one loop can look up both a rating
// by skill and a colour, name or resistance by element.
struct ElementSkill {
  sim::DamageElement element;
  sim::CombatSkill skill;
};
// The order here is the order of the element tiles and of the listed resistances. Physical is left
// out on purpose: it is shown through the weapon rows and the defense figure instead.
constexpr std::array<ElementSkill, 6> kElements{{{sim::DamageElement::blood, sim::CombatSkill::blood},
                                                 {sim::DamageElement::fire, sim::CombatSkill::fire},
                                                 {sim::DamageElement::ice, sim::CombatSkill::ice},
                                                 {sim::DamageElement::lightning, sim::CombatSkill::lightning},
                                                 {sim::DamageElement::earth, sim::CombatSkill::earth},
                                                 {sim::DamageElement::death, sim::CombatSkill::death}}};
// Order of the weapon rows on the card built from the hero's own progression.
constexpr std::array kWeaponSkills{sim::CombatSkill::bareHanded, sim::CombatSkill::dagger, sim::CombatSkill::sword,
                                   sim::CombatSkill::axe,        sim::CombatSkill::club,   sim::CombatSkill::distance};

// Raises the first byte only. The cast to unsigned char is needed because std::toupper is
// undefined for negative char values.
std::string capitalised(std::string_view name) {
  std::string out(name);
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// Lower case in every script: a filter typed in Cyrillic or Greek matches too.
std::string lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

// Text of nothing but whitespace gives an empty string. Past that check at least one other
// character exists, so the second search cannot fail.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Percent for one element from the creature's resistance sheet. Physical has no resistance field
// of its own here and reads the physical defense; a value outside the enumeration counts as 0.
double resistanceOf(const sim::CreatureResistanceSheet& r, sim::DamageElement e) {
  switch (e) {
    case sim::DamageElement::blood:
      return r.bloodResistancePercent;
    case sim::DamageElement::fire:
      return r.fireResistancePercent;
    case sim::DamageElement::ice:
      return r.iceResistancePercent;
    case sim::DamageElement::lightning:
      return r.lightningResistancePercent;
    case sim::DamageElement::earth:
      return r.earthResistancePercent;
    case sim::DamageElement::death:
      return r.deathResistancePercent;
    case sim::DamageElement::physical:
      return r.physicalDefensePercent;
  }
  return 0;
}

}  // namespace

// Whole numbers print without decimals, others with one: 12 gives "12" and 12.34 gives "12.3". The
// choice is made before rounding, so 11.96 prints as "12.0". NaN and infinity print as "0".
std::string formatSheetPercent(double value) {
  if (!std::isfinite(value)) return "0";
  // The 1e15 bound keeps the cast inside the range of a 64-bit integer; larger whole values fall
  // through to snprintf, which cuts the text to the buffer.
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<std::int64_t>(value));
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Widths for tiles laid out in rows with gaps of 8, three to a row from a width of 420 and two
// below it. The tiles of an incomplete last row stretch to fill it. With 5 tiles at width 436, the
// first three get (436 - 16) / 3 = 140 and the last two (436 - 8) / 2 = 214.
std::vector<double> statTileWidths(std::size_t count, double maxWidth) {
  // NaN needs its own test because every ordered comparison with it is false, which would
  // otherwise select two columns.
  const std::size_t columns = std::isnan(maxWidth) || maxWidth >= 420 ? 3 : 2;
  const std::size_t rest = count % columns;
  std::vector<double> widths;
  widths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // c is how many tiles share this tile's row: the remainder for the last, incomplete row, the
    // full column count elsewhere. Without the test for 0, a count that divides evenly would still
    // be fine only because i never reaches count.
    const std::size_t c = rest != 0 && i >= count - rest ? rest : columns;
    widths.push_back((maxWidth - static_cast<double>(c - 1) * 8) / static_cast<double>(c));
  }
  return widths;
}

// Maps the weapon in hand to the skill whose row the offense card must show even at rating 0.
// Two-handed swords and axes share the one-handed skill and a staff counts as a club. A wand has
// no weapon skill, so the result is empty and no row is forced.
std::optional<sim::CombatSkill> weaponSkillShownFor(sim::WeaponFamily family) {
  using F = sim::WeaponFamily;
  switch (family) {
    case F::bareHanded:
      return sim::CombatSkill::bareHanded;
    case F::dagger:
      return sim::CombatSkill::dagger;
    case F::sword:
    case F::sword2h:
      return sim::CombatSkill::sword;
    case F::axe:
    case F::axe2h:
      return sim::CombatSkill::axe;
    case F::club:
    case F::staff:
      return sim::CombatSkill::club;
    case F::distance:
      return sim::CombatSkill::distance;
    case F::wand:
      return std::nullopt;
  }
  return std::nullopt;
}

// Fraction of the current level already earned, from 0 to 1. A level costs a flat 175000 up to and
// including level 20, then grows with the square of the levels beyond it: at level 30 the step is
// 175000 + 1480 * 100 = 323000, so 80750 XP into the level gives 0.25.
double proficiencyProgress(const sim::ElementProgression& progression, sim::CombatSkill skill) {
  const std::int64_t level = std::max<std::int64_t>(progression.levelOf(skill), 0);
  // Held as a double so that squaring it below cannot overflow an integer.
  const double over = static_cast<double>(std::max<std::int64_t>(level - 20, 0));
  const double step = level < 20 ? 175000.0 : 175000.0 + 1480.0 * over * over;
  return std::clamp(static_cast<double>(progression.xpIntoLevelOf(skill)) / step, 0.0, 1.0);
}

std::string proficiencyProgressTip(double progress) {
  // The finite test has to come first: std::clamp passes NaN through, and converting NaN to int is
  // undefined. A progress of 0.256 shows as 26.
  const double shown = std::isfinite(progress) ? std::round(100 * std::clamp(progress, 0.0, 1.0)) : 0;
  return englishPhrase("{percent}% gained toward the next proficiency level",
                       {{"percent", std::to_string(static_cast<int>(shown))}});
}

// Colours are packed as alpha, red, green, blue, with full alpha throughout.
std::uint32_t elementArgb(sim::DamageElement element) {
  switch (element) {
    case sim::DamageElement::physical:
      return kPhysicalArgb;
    case sim::DamageElement::blood:
      return 0xFFFF1744;
    case sim::DamageElement::fire:
      return 0xFFFF6A20;
    case sim::DamageElement::ice:
      return 0xFF7AD8FF;
    case sim::DamageElement::lightning:
      return 0xFFFFE066;
    case sim::DamageElement::earth:
      return 0xFFA8D060;
    case sim::DamageElement::death:
      return 0xFFB0006A;
  }
  return kPhysicalArgb;
}

// Card from the hero's own progression, used when no authoritative server sheet applies. Ratings
// are five times the skill level, so level 12 shows 60. Untrained skills are dropped, except the
// skill of the held weapon and the element it attacks with, which stay visible at 0. Returns empty
// when no row or tile is left.
std::optional<OffenseCard> offenseCardOf(const sim::ElementProgression& progression, sim::WeaponFamily family,
                                         std::optional<sim::DamageElement> attackElement) {
  OffenseCard card;
  const std::optional<sim::CombatSkill> shown = weaponSkillShownFor(family);
  for (const sim::CombatSkill skill : kWeaponSkills) {
    const std::int64_t rating = sim::saturatingMul(sim::ElementProgression::levelFromXp(progression.xpOf(skill)), 5);
    // Comparing with an empty optional is always unequal, so with a wand in hand every unrated
    // weapon skill is skipped.
    if (rating <= 0 && skill != shown) continue;
    card.weaponRows.push_back(
        {std::string(sim::combatSkillLabel(skill)), rating, proficiencyProgress(progression, skill), kPhysicalArgb});
  }
  for (const ElementSkill& e : kElements) {
    const std::int64_t rating = sim::saturatingMul(progression.levelOf(e.skill), 5);
    if (rating == 0 && attackElement != e.element) continue;
    card.elementTiles.push_back({capitalised(sim::damageElementName(e.element)), rating,
                                 proficiencyProgress(progression, e.skill), elementArgb(e.element)});
  }
  if (card.weaponRows.empty() && card.elementTiles.empty()) return std::nullopt;
  return card;
}

// Card from the server's sheet. Unlike the overload that reads the hero's progression, it shows at
// most one weapon row, that of the held family, because the sheet is read for a single physical
// rating. Until a sheet has arrived there is no card at all, rather than one full of zeros.
std::optional<OffenseCard> offenseCardOf(const std::optional<NetCombatSheet>& sheet, sim::WeaponFamily family,
                                         std::optional<sim::DamageElement> attackElement) {
  if (!sheet) return std::nullopt;
  // A skill the sheet does not list yields an empty progress, which keeps "unknown" apart from "no
  // progress yet". Values that are present are clamped to the 0 to 1 range.
  const auto progressOf = [&](sim::CombatSkill skill) -> std::optional<double> {
    const double* p = sheet->proficiencyProgress.get(std::string(sim::combatSkillId(skill)));
    return p != nullptr ? std::optional<double>(std::clamp(*p, 0.0, 1.0)) : std::nullopt;
  };
  OffenseCard card;
  if (const std::optional<sim::CombatSkill> shown = weaponSkillShownFor(family)) {
    card.weaponRows.push_back(
        {std::string(sim::combatSkillLabel(*shown)), sheet->physicalDamageRating, progressOf(*shown), kPhysicalArgb});
  }
  for (const ElementSkill& e : kElements) {
    // Ratings are keyed by the element's name while progress is keyed by the skill's id; the two
    // keys must not be swapped. An element missing from the sheet rates 0 and shows only if the
    // weapon attacks with it.
    const std::int64_t* rated = sheet->elementProficiency.get(std::string(sim::damageElementName(e.element)));
    const std::int64_t rating = rated != nullptr ? *rated : 0;
    if (rating <= 0 && attackElement != e.element) continue;
    card.elementTiles.push_back(
        {capitalised(sim::damageElementName(e.element)), rating, progressOf(e.skill), elementArgb(e.element)});
  }
  if (card.weaponRows.empty() && card.elementTiles.empty()) return std::nullopt;
  return card;
}

// Element the main-hand weapon attacks with, or empty when the hand is empty, the item is unknown
// or not a weapon, or a shot costs less than 1 mana. Both offense cards use the result to keep
// that element's tile visible at rating 0.
std::optional<sim::DamageElement> offenseAttackElementOf(const sim::HeadlessActor& hero) {
  const auto held = hero.equipment.find(sim::kSlotMainHand);
  if (held == hero.equipment.end()) return std::nullopt;
  const sim::ItemData* def = sim::ItemImport::byId(held->second.itemClassId);
  if (def == nullptr || def->kind != sim::ItemKind::weapon || def->manaPerShot < 1) return std::nullopt;
  // An element stored on the held item takes precedence over the one in its catalog definition,
  // which is then not consulted.
  if (held->second.attackElement) return sim::damageElementFromName(*held->second.attackElement);
  return def->attackElement;
}

// Label, colour and waiting time all come from the same two timestamps and the same now, so the
// rank shown and the time until a higher one cannot disagree. Passing a different clock reading to
// either call would break that.
ReputationLine reputationLineOf(const std::optional<sim::Timestamp>& lastAttackAt,
                                const std::optional<sim::Timestamp>& lastKillAt, sim::Timestamp now) {
  const sim::PlayerReputation r = sim::ReputationAuthority::statusOf(lastAttackAt, lastKillAt, now);
  const auto until = sim::ReputationAuthority::timeUntilHigherRank(lastAttackAt, lastKillAt, now);
  ReputationLine line;
  line.label = ReputationNameplate::displayName(r);
  // Any rank other than hostile and neutral takes the last colour.
  line.argb = r == sim::PlayerReputation::hostile   ? 0xFFD98978
              : r == sim::PlayerReputation::neutral ? 0xFFE6C86A
                                                    : 0xFFDCC79F;
  line.until = ReputationNameplate::untilHigherRankText(until, r);
  return line;
}

// Assembles the whole sheet for one moment in time. Without combat figures the life steal, mana
// leech, healing and stun tiles are left out; without a display state the offense card comes from
// the hero's own progression. The vitals appear in the order they are appended, so moving a block
// moves its tile.
CharacterSheet characterSheetOf(const sim::HeadlessActor& hero, sim::Timestamp now,
                                const std::optional<CombatSheetFigures>& combat,
                                const AuthoritativeCombatDisplayState* display) {
  CharacterSheet s;
  // The class none is named "Hunter", as the top bar and the save card name it.
  s.className = std::string(sim::hunterClassDisplayName(sim::hunterClassFromId(hero.hunterClassId)));
  s.level = hero.level();
  // The flag callback holds a reference to the hero and the quest log is passed by address, so the
  // context is built and used within this one expression.
  const sim::ChronicleModel chronicle = sim::Chronicle::build(sim::ChronicleContext{
      .flag = [&hero](std::string_view f) { return hero.storyFlag(f); }, .questLog = &hero.questLog, .level = s.level});
  for (const sim::ChronicleArc& arc : chronicle.lands) {
    s.chronicleDone += arc.done;
    s.chronicleTotal += arc.total;
  }
  // The quill arc is held apart from the lands, so the loop above does not count it and it has to
  // be added here.
  s.chronicleDone += chronicle.quill.done;
  s.chronicleTotal += chronicle.quill.total;
  // Experience is shown relative to the current level. If the level starts at 1000 and the next at
  // 1500, a hero with 1200 reads "200 / 500 XP to next". A total below the level's own start shows
  // as 0 instead of a negative number.
  const std::int64_t base = sim::CharacterProgress::experienceForLevel(s.level);
  const std::int64_t next = sim::CharacterProgress::experienceForLevel(s.level + 1);
  const std::int64_t have = std::max<std::int64_t>(sim::saturatingSub(hero.experience, base), 0);
  s.experienceText = std::to_string(have) + " / " + std::to_string(sim::saturatingSub(next, base)) + " XP to next";
  s.experienceProgress = sim::CharacterProgress::levelProgress(hero.experience, s.level);
  s.reputation = reputationLineOf(hero.lastPlayerAttackAt, hero.lastPlayerKillAt, now);

  const std::optional<sim::DamageElement> attack = offenseAttackElementOf(hero);
  const sim::WeaponFamily family = sim::CombatSheetAuthority::equippedWeaponFamily(hero);
  // While the server runs the world its sheet is the truth; the hero's own
  // progression only stands in when this client runs it.
  s.offense = display != nullptr && display->isNetworkedAuthoritative()
                  ? offenseCardOf(display->sheet, family, attack)
                  : offenseCardOf(hero.combatSkills, family, attack);

  // The resistance sheet's figure wins when it is positive; otherwise the value kept directly on
  // the hero is used.
  const double defense = hero.resistances.physicalDefensePercent > 0 ? hero.resistances.physicalDefensePercent
                                                                     : hero.physicalDefensePercent;
  // Set only for a positive value. The Defense tile further down tests this optional, so it
  // disappears together with it.
  if (defense > 0) s.physicalDefense = defense;
  // Zero and negative resistances are left off the list.
  for (const ElementSkill& e : kElements) {
    const double v = resistanceOf(hero.resistances, e.element);
    if (v > 0) s.elementResistances.emplace_back(e.element, v);
  }
  s.vitals.push_back({"Health", std::to_string(hero.hp) + "/" + std::to_string(hero.maxHp), "", true, false});
  s.vitals.push_back({"Mana", std::to_string(hero.mana) + "/" + std::to_string(hero.maxMana), "", true, false});
  s.vitals.push_back({"Level", std::to_string(s.level), "", false, true});
  s.vitals.push_back({"Gold", formatCompactCurrency(hero.gold), formatExactCurrency(hero.gold) + " gold", false, true});
  // Weapon damage and the gear's bonus are shown as one sum, added with saturation so that extreme
  // values stop at the limit instead of wrapping.
  s.vitals.push_back({"Damage",
                      std::to_string(sim::saturatingAdd(sim::CombatSheetAuthority::equippedWeaponDamage(hero),
                                                        sim::CombatSheetAuthority::equippedDamageBonus(hero))),
                      "", false, true});
  // Each worn piece once, as the gear panel shows it: a medium piece is both
  // physical and elemental armour, and a linked hero's copy carries neither.
  s.vitals.push_back({"Armor", std::to_string(sim::EquippedDefense::wornArmor(hero)), "", false, false});
  if (s.physicalDefense) s.vitals.push_back({"Defense", formatSheetPercent(defense) + "%", "", false, false});

  // The figures the world's own rules reach: the swing's rate, the spells'
  // waits and the reflected share, from the same loadout and gear.
  const auto loadout = sim::loadoutFor(hero);
  // Rage and gear share a cap of 300, and the class passive is added after it. Rage 200 with gear
  // 150 is held to 300, and a passive of 20 then shows "+320%". Moving the passive inside the min
  // would contradict the tooltip.
  const double rage =
      std::min(loadout->axeRageBonusPercent(static_cast<double>(hero.hp), static_cast<double>(hero.maxHp)) +
                   sim::UniqueItemRules::attackSpeedPercentForActor(hero),
               300.0);
  s.vitals.push_back({"Attack Speed", "+" + formatSheetPercent(loadout->passiveAttackSpeedBonusPercent() + rage) + "%",
                      "Rage and equipped Attack Speed passives (they add up to +200%), capped at +300% together. The "
                      "Stalker passive goes beyond the cap",
                      false, false});
  // Clamped so that the remaining share computed from it stays between 0 and 1.
  const double skillCut = std::clamp(loadout->passiveSpellCooldownReductionPercent(), 0.0, 100.0);
  const double gearCut = sim::UniqueItemRules::cooldownReductionPercentForActor(hero);
  // The two cuts multiply instead of adding, each working on the wait the other leaves. A 20%
  // passive with 50% from gear leaves 0.8 * 0.5 = 0.4 of the wait, shown as 60%.
  const double cooldownCut = 100.0 * (1.0 - (1.0 - skillCut / 100.0) * (1.0 - gearCut / 100.0));
  s.vitals.push_back({"Cooldown Reduction", formatSheetPercent(cooldownCut) + "%",
                      "Class passive and equipped Cooldown Reduction passives (they add up to 50%)", true, false});
  const double itemThorns = sim::UniqueItemRules::thornsPercentForActor(hero);
  // The tile appears as soon as either source gives something, and the label is worked out from
  // both.
  if (itemThorns > 0 || loadout->passiveThornsPercent() > 0) {
    s.vitals.push_back({"Thorns", sim::ThornsMath::label(loadout->passiveThornsPercent(), itemThorns),
                        "Damage taken reflected at the attacker: class passive and equipped Thorns passives. Up to "
                        "100% against monsters and 45% against players. Thorns never kill a player",
                        true, false});
  }
  if (combat) {
    s.vitals.push_back({"Life Steal", formatSheetPercent(combat->lifeStealPercent) + "%",
                        "Damage dealt restored as HP: class passive, rites, items and weapon shards (capped at 50%)",
                        false, false});
    s.vitals.push_back({"Mana Leech", formatSheetPercent(combat->manaLeechPercent) + "%",
                        "Damage dealt restored as mana: class passive, rites, items, Leech Sigils and weapon shards "
                        "(capped at 50%)",
                        false, false});
    // The one figure of these four that may be negative, hence the signed format.
    s.vitals.push_back({"Healing Received", signedSheetPercent(combat->healingReceivedPercent),
                        "Bonus to every heal and to mana leech: Mending rites, items and earth weapon shards. Pacts "
                        "lower it",
                        false, false});
    s.vitals.push_back({"Stun Resistance", formatSheetPercent(combat->stunResistancePercent) + "%",
                        "How much shorter stuns and confusion last on you: class passive, then items, rites and skill "
                        "tree nodes (those cap at 75%)",
                        true, false});
  }

  // The class passives as the class words them: the loadout's passive
  // figures with the regeneration speed and the mana-paid share that worn
  // uniques add, the distance shield as it stands against a foe 5 tiles off.
  if (hero.hunterClassId && !hero.hunterClassId->empty() && hero.hunterClassId != "none") {
    // Reached only with a class id that is neither empty nor "none". The two per-missing figures
    // spread a maximum over 100 percent of missing health, so a maximum of 40 becomes 0.4 per
    // missing percent. Designated initialisers must follow the declaration order of the struct, so
    // a new field cannot be inserted at just any place.
    s.passives = sim::HunterPassiveDisplay::lines(sim::HunterPassiveNumbers{
        .attackSpeedPercent = loadout->passiveAttackSpeedBonusPercent(),
        .rageMaxPercent = loadout->axeRageMaxBonusPercent(),
        .bonusHpPerLevel = loadout->passiveBonusHpPerLevel(),
        .damagePaidFromManaPercent =
            loadout->passiveDamageToManaPercent() + sim::UniqueItemRules::damageToManaBonusPercentForActor(hero),
        .healthRegenFrequencyMultiplier = loadout->passiveHpRegenFrequencyMultiplier(),
        .healthRegenSpeedPercent = sim::UniqueItemRules::inForce(hero, sim::PassiveFamily::hpRegenSpeed),
        .lastStandHealMaxPercent = loadout->warriorHealMaxBonusPercent(),
        .valorMaxPercent = loadout->valorMaxDamageReductionPercent(),
        .valorPerMissingPercent = loadout->valorMaxDamageReductionPercent() / 100.0,
        .thornsPercent = loadout->passiveThornsPercent(),
        .stunReductionPercent = loadout->passiveStunDurationReductionPercent(),
        .spellCooldownReductionPercent = loadout->passiveSpellCooldownReductionPercent(),
        .manaRegenPercentPerTick = loadout->passiveRegenManaPercentPerTick(),
        .healthRegenPercentPerTick = loadout->passiveRegenHpPercentPerTick(),
        .negateChancePercent = loadout->passiveNegateDamageChancePercent(),
        .movementSpeedPercent = loadout->passiveMovementSpeedBonusPercent(),
        .lifeStealPerMissingPercent = loadout->sum(sim::SkillStat::missingHpLifeStealMaxPercent) / 100.0,
        .distanceNegationPercent = loadout->passiveDistanceDamageNegationPercent(5.0),
        .manaRegenSpeedPercent = sim::UniqueItemRules::inForce(hero, sim::PassiveFamily::manaRegenSpeed),
        .manaRegenFrequencyMultiplier = loadout->passiveManaRegenFrequencyMultiplier(),
        .manaLeechMultiplier = loadout->passiveManaLeechBonusMultiplier(),
        .manaFromDamagePercent = loadout->passiveManaDrainFromDamageDealtPercent(),
        .lifeStealPercent = loadout->passiveLifeStealFromDamageDealtPercent()});
  }
  return s;
}

// The sign is chosen here and the magnitude formatted without one, so a negative value does not
// get two. 0 reads "+0%" and -12.5 reads "-12.5%".
std::string signedSheetPercent(double value) {
  return (value < 0 ? "-" : "+") + formatSheetPercent(std::abs(value)) + "%";
}

// Case-insensitive substring search over the name, the description, the English name and each
// effect line; one hit is enough. A blank filter matches every rite. The English name is searched
// separately so that it finds a rite even when the displayed name differs.
bool riteMatches(const RiteEntry& rite, const std::string& filter) {
  const std::string f = lower(trimmed(filter));
  if (f.empty()) return true;
  if (lower(rite.name).find(f) != std::string::npos) return true;
  if (lower(rite.description).find(f) != std::string::npos) return true;
  if (lower(rite.englishName).find(f) != std::string::npos) return true;
  return std::any_of(rite.effectLines.begin(), rite.effectLines.end(),
                     [&](const std::string& line) { return lower(line).find(f) != std::string::npos; });
}

// The view stores pointers into known, so the caller must keep that vector alive and unchanged for
// as long as the view is used; a temporary must not be passed. The count line covers all known
// rites and does not shrink with the filter.
RitesView ritesViewOf(const std::vector<RiteEntry>& known, std::size_t total, const std::string& filter) {
  static constexpr std::array<const char*, 3> kHeadings{"OFFENSIVE RITES · weapons",
                                                        "DEFENSIVE RITES · armor, helmets, trousers and boots",
                                                        "UTILITY RITES · rings and necklaces"};
  RitesView v;
  v.count = "RITES YOU KNOW  " + std::to_string(known.size()) + " / " + std::to_string(total);
  if (known.empty()) {
    v.hint =
        "No rites yet. Bosses drop \"Rite: ...\" recipes and boss quests grant more. An Occultist binds the rites "
        "you know into crafted items.";
    // With nothing known there is nothing to filter, so the view ends here with only the count and
    // the hint, before the filter box is switched on.
    return v;
  }
  v.hint =
      "An Occultist in any town binds these into your crafted items. Offensive rites go on weapons, Defensive rites "
      "on armor, helmets, trousers and boots, Utility rites on rings and necklaces.";
  v.showFilter = true;
  // c is both the category number and the index of its heading, so the headings must stay in
  // category order. A group with no matching rite is dropped, heading included.
  for (int c = 0; c < 3; ++c) {
    RiteGroup g{c, kHeadings[static_cast<std::size_t>(c)], {}};
    for (const RiteEntry& r : known) {
      // A rite without a category never equals c, so it cannot land in a group; the loop further
      // down picks it up.
      if (r.category == c && riteMatches(r, filter)) g.rites.push_back(&r);
    }
    if (!g.rites.empty()) v.groups.push_back(std::move(g));
  }
  for (const RiteEntry& r : known) {
    if (!r.category && riteMatches(r, filter)) v.uncategorised.push_back(&r);
  }
  // Both lists can be empty here only because of the filter or a category outside 0 to 2. The
  // message quotes the filter as it was matched, without surrounding spaces.
  if (v.groups.empty() && v.uncategorised.empty()) {
    v.noMatch = "No rite you know matches \"" + trimmed(filter) + "\".";
  }
  return v;
}

namespace {
// Shared test for what counts as a rite: an item with a forge recipe of the passive type. A true
// result also guarantees that the balance entry and its recipe exist, which knownRitesOf relies
// on.
bool isRiteRecipe(std::int64_t id) {
  const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::byId().get(id);
  return entry != nullptr && entry->forgeRecipe && entry->forgeRecipe->type == sim::ForgeRecipeType::passive;
}
}  // namespace

// Guesses a category from the rite's id and name: 0 offensive, 1 defensive, 2 utility, matching
// the headings of ritesViewOf. Passive family labels are tried first, then three word lists. Whole
// words are compared, not substrings, so "ice" is not found in "justice". Empty when no word is
// recognised.
std::optional<int> riteCategoryFromWords(const std::string& riteId, const std::string& name) {
  std::vector<std::string> words;
  std::string word;
  // The joining space keeps the id's last word from merging with the name's first. Anything that
  // is not a letter ends a word, so "old_bark2" splits into "old" and "bark".
  for (const char c : riteId + " " + name) {
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is collected.
      word.clear();
    }
  }
  // The last word has no separator after it and would be lost without this.
  if (!word.empty()) words.push_back(std::move(word));
  const auto has = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  // A family's label word in the name says what the rite does.
  static constexpr sim::PassiveFamily kFamilies[] = {
#define QUILL_FAMILY(value, label, cap) sim::PassiveFamily::value,
      QUILL_PASSIVE_FAMILIES(QUILL_FAMILY)
#undef QUILL_FAMILY
  };
  // Families are tried in the order the macro list gives them, and the first whose leading label
  // word occurs decides the result.
  for (const sim::PassiveFamily family : kFamilies) {
    std::string label;
    for (const char c : sim::PassiveFamilies::label(family)) {
      label.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // A label without a space gives npos, and substr then returns the whole label.
    const auto space = label.find(' ');
    const std::string head = label.substr(0, space);
    // "Damage", "Max", "Mana" alone name no one family.
    if (head == "damage" || head == "max" || head == "mana" || head == "hp" || head == "healing") continue;
    if (has(head)) return static_cast<int>(sim::RiteCategories::ofFamily(family));
  }
  // Rites of an element, its fire or its frost, are struck with.
  static constexpr std::string_view kStriking[] = {"ember",     "fire",    "flame", "blaze", "frost", "ice",   "storm",
                                                   "lightning", "thunder", "spark", "venom", "blood", "blade", "edge",
                                                   "strike",    "fang",    "death", "doom",  "wrath"};
  static constexpr std::string_view kGuarding[] = {"ward", "guard", "shield", "aegis", "bastion", "stone",
                                                   "iron", "bark",  "hide",   "mail",  "wall",    "shelter"};
  static constexpr std::string_view kHelping[] = {"swift", "wind",  "fortune", "luck",   "spring", "well",
                                                  "mend",  "haste", "stride",  "wander", "grace",  "insight"};
  // The order of these tests settles mixed names: if no family label matched, "Storm Ward" is
  // offensive because the striking list is asked before the guarding one.
  if (std::any_of(std::begin(kStriking), std::end(kStriking), has)) return 0;
  if (std::any_of(std::begin(kGuarding), std::end(kGuarding), has)) return 1;
  if (std::any_of(std::begin(kHelping), std::end(kHelping), has)) return 2;
  return std::nullopt;
}

// Builds one entry per known rite, in the order the forge returns them. Known ids that are not
// rite recipes are skipped, so the size of the result can be compared with riteRecipeCount.
std::vector<RiteEntry> knownRitesOf(const sim::HeadlessActor& hero) {
  std::vector<RiteEntry> out;
  // The forge's own rule of what is known: a learned old rite teaches its children too.
  for (const std::int64_t id : ForgeCraftingUi::knownRites(hero.forgeCodex)) {
    if (!isRiteRecipe(id)) continue;
    RiteEntry e;
    e.id = id;
    e.name = ForgeCraftingUi::passiveName(id);
    e.description = ForgeCraftingUi::passiveDescription(id);
    e.effectLines = ForgeCraftingUi::passiveLines(id);
    e.englishName = ForgeCraftingUi::englishRiteName(id);
    // The category the occultist will hold it to; the words of its name only
    // for a rite whose ability names none.
    if (const auto category = sim::ForgeCrafting::riteCategory(id)) {
      e.category = static_cast<int>(*category);
    } else {
      // The entry and its recipe are dereferenced without a null check because isRiteRecipe has
      // already accepted this id at the top of the loop.
      const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::byId().get(id);
      e.category = riteCategoryFromWords(entry->forgeRecipe->rite.value_or(""), sim::ItemDisplay::nameForId(id));
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Counts every recipe in the codex with the same test that knownRitesOf applies.
std::size_t riteRecipeCount() {
  const std::vector<std::int64_t> ids = sim::ForgeCodex::allRecipeItemIds();
  return static_cast<std::size_t>(std::count_if(ids.begin(), ids.end(), isRiteRecipe));
}

// A value outside the enumeration gets the colour of common.
std::uint32_t forgeSkinRarityColor(sim::ForgeSkinRarity rarity) {
  switch (rarity) {
    case sim::ForgeSkinRarity::common:
      return 0xFF6B5340;
    case sim::ForgeSkinRarity::uncommon:
      return 0xFF5FBF5A;
    case sim::ForgeSkinRarity::rare:
      return 0xFF4A90E2;
    case sim::ForgeSkinRarity::epic:
      return 0xFFA45EE5;
    case sim::ForgeSkinRarity::legendary:
      return 0xFFF0A030;
  }
  return 0xFF6B5340;
}

// Picks the current class, then builds the chips, the rows of that class and the detail of the
// selected skin. A missing or unknown class choice falls back to the first class, so one chip is
// always marked as current. With no skin lines at all the view is returned as it was created.
SkinsView skinsViewOf(const std::set<std::int64_t>& unlocked, const ForgeSkinsChoice& choice) {
  SkinsView v;
  const std::vector<sim::ForgeSkinLine>& lines = sim::ForgeSkins::lines();
  // One chip per class key, standing for the first line of it.
  std::vector<const sim::ForgeSkinLine*> classes;
  for (const sim::ForgeSkinLine& line : lines) {
    const std::string key = line.classKey();
    // Only the first line of each class key is kept, so the chips follow the order in which
    // classes first appear among the lines.
    if (std::none_of(classes.begin(), classes.end(), [&](const auto* c) { return c->classKey() == key; })) {
      classes.push_back(&line);
    }
  }
  if (classes.empty()) return v;
  const sim::ForgeSkinLine* current = classes.front();
  for (const sim::ForgeSkinLine* c : classes) {
    if (choice.selectedClass && c->classKey() == *choice.selectedClass) current = c;
  }
  const std::string currentKey = current->classKey();
  std::int64_t unlockedCount = 0;
  // The total runs over the lines of every class, so it does not change when another chip is
  // picked.
  for (const sim::ForgeSkinLine& line : lines) unlockedCount += sim::ForgeSkins::unlockedIn(line, unlocked);
  v.count = ForgeSkinsUi::countLine(unlockedCount, sim::ForgeSkins::unlockableCount());
  for (const sim::ForgeSkinLine* c : classes) {
    const std::string key = c->classKey();
    v.classes.push_back({key, ForgeSkinsUi::lineClassLabel(*c), key == currentKey});
  }
  for (const sim::ForgeSkinLine& line : lines) {
    if (line.classKey() != currentKey) continue;
    SkinRowView row;
    row.lineKey = line.key();
    row.tier = phrase("Tier {tier}", {{"tier", std::to_string(line.group)}});
    // The first item of a line is its starting look and needs no unlocking, so the total is one
    // less than the number of items: five ids give "/ 4".
    row.counter = std::to_string(sim::ForgeSkins::unlockedIn(line, unlocked)) + " / " +
                  std::to_string(static_cast<std::int64_t>(line.itemIds.size()) - 1);
    for (std::size_t i = 0; i < line.itemIds.size(); ++i) {
      const auto index = static_cast<std::int64_t>(i);
      const std::int64_t id = line.itemIds[i];
      row.tiles.push_back({.itemId = id,
                           .index = index,
                           .tier = line.group,
                           .unlocked = sim::ForgeSkins::isUnlocked(unlocked, line, id),
                           .selected = choice.selectedSkin && choice.selectedSkin->first == row.lineKey &&
                                       choice.selectedSkin->second == index,
                           .rarity = line.rarityAt(index),
                           .tooltip = ForgeCraftingUi::itemName(id)});
    }
    v.rows.push_back(std::move(row));
  }
  // Looked up among all lines, not just those of the current class, so the detail stays in place
  // while another class is being browsed.
  if (choice.selectedSkin) {
    const sim::ForgeSkinLine* line = sim::ForgeSkins::lineByKey(choice.selectedSkin->first);
    const std::int64_t index = choice.selectedSkin->second;
    // A choice whose line no longer exists, or whose index lies outside it, leaves the detail
    // unset instead of reading past the list.
    if (line != nullptr && index >= 0 && index < static_cast<std::int64_t>(line->itemIds.size())) {
      const std::int64_t id = line->itemIds[static_cast<std::size_t>(index)];
      const sim::ForgeSkinRarity rarity = line->rarityAt(index);
      SkinDetailView d;
      d.name = ForgeCraftingUi::itemName(id);
      d.detailLine = ForgeSkinsUi::detailLine(*line, rarity);
      d.bonusLine = ForgeSkinsUi::bonusLine(rarity);
      d.rarity = rarity;
      // Position 0 is the starting look, so it gets no text about unlocking.
      if (index > 0) {
        d.unlockLine = sim::ForgeSkins::isUnlocked(unlocked, *line, id)
                           ? phrase("Unlocked. Pick it in the Holy Forge crucible.")
                           : phrase("Locked. Unlock chance: {chance}.", {{"chance", ForgeSkinsUi::chanceLine(rarity)}});
      }
      v.detail = std::move(d);
    }
  }
  return v;
}

}  // namespace quill::client
