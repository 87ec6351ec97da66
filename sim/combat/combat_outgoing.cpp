/*
 * Works out how hard one hit goes out before the target's mitigation, with the attacker's extras
 * around it, such as follow-up hits, rage, unique bonuses and the kill heal. An attack first needs
 * its attacker's combat sheet; computeOutgoing turns that sheet and a kind or spell id into a
 * number, and further functions raise such a number or derive another from it. State lives in the
 * actor records and in the world's deadeye memory, which is read for a bonus and written by a
 * separate call.
 */
#include "sim/combat/combat_authority.h"

#include <algorithm>

#include "imports/spell_balance.h"
#include "imports/spell_level_scale.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_authority_internal.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/spell_formulas.h"
#include "sim/core/numbers.h"
#include "sim/core/random.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"
#include "sim/spells/spell_damage_tuning.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using combat_authority_internal::appendAll;
using combat_authority_internal::kHeavyMissileSpellId;

// These spells leave the common path of computeOutgoing: life drain returns early with its own
// tick formula, the two blood spells add two ratings together, and consume soul has its base
// scaled to one tick.
constexpr std::int64_t kLifeDrainSpellId = 9010;
constexpr std::int64_t kBloodBathSpellId = 9043;
constexpr std::int64_t kBloodMissileSpellId = 9044;
constexpr std::int64_t kConsumeSoulSpellId = 9060;

// The view points into the record's own string, so the record must stay alive and keep its class
// while the view is used.
std::optional<std::string_view> classOf(const HeadlessActor* record) {
  if (record == nullptr || !record->hunterClassId) return std::nullopt;
  return std::string_view(*record->hunterClassId);
}

using WeaponSkillFormula = std::int64_t (*)(std::int64_t, const WeaponSkillOptions&);

// A weapon skill's base damage: the spell's own weapon multiplier (or the
// skill's default), adjusted for the class where the skill asks, scaled for
// the caster's level in the skill's family, through the skill's formula.
std::int64_t weaponSpellBaseDamage(WeaponSkillFormula formula, const CombatSheetSnapshot& sheet,
                                   std::int64_t spellId, double defaultMultiplier,
                                   double (*adjustMultiplier)(std::optional<std::string_view>, double),
                                   std::optional<std::string_view> classId,
                                   std::optional<SpellLevelScaleFamily> familyOverride) {
  const std::int64_t weaponDamage = sheet.equippedWeaponDamage.value_or(sheet.totalDamage);
  const std::int64_t level = sheet.level;
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(spellId);
  // Without a balance entry there is neither a family nor a class adjustment; the formula gets the
  // skill's default multiplier alone.
  if (entry == nullptr) return formula(weaponDamage, {.level = level, .multiplier = defaultMultiplier});
  const SpellLevelScaleFamily family = familyOverride ? *familyOverride : levelScaleFamilyForSpellEntry(*entry);
  double multiplier = entry->power.weaponDamageMultiplier.value_or(defaultMultiplier);
  // The class adjustment comes before the level scaling, so the scaling is given the adjusted
  // multiplier. The ground slam is the one skill here that passes an adjuster.
  if (adjustMultiplier != nullptr) multiplier = adjustMultiplier(classId, multiplier);
  SpellPowerProfile withMultiplier;
  withMultiplier.weaponDamageMultiplier = multiplier;
  const LevelScaledPower scaled =
      resolveLevelScaledPower(family, level, SpellBalanceData::global().levelScaleMaxLevel,
                              entry->power.merge(withMultiplier), defaultMultiplier);
  return formula(weaponDamage,
                 {.level = level, .levelScaleFamily = &family, .multiplier = scaled.weaponDamageMultiplier});
}

// Rain of arrows takes the arrow spell's weapon multiplier in the archers' family.
std::int64_t rainOfArrowsBaseDamage(const CombatSheetSnapshot& sheet) {
  constexpr double kArrowMultiplier = 1.105;
  const SpellLevelScaleFamily family = resolveLevelScaleFamily("archerWeapon");
  // The multiplier is read from spell 9048, so a balance change there also changes the rain. The
  // constant steps in when no weapon multiplier is found.
  const std::optional<SpellPowerProfile> arrow = SpellBalanceData::resolvedPowerFor(9048);
  SpellPowerProfile withMultiplier;
  withMultiplier.weaponDamageMultiplier =
      arrow && arrow->weaponDamageMultiplier ? *arrow->weaponDamageMultiplier : kArrowMultiplier;
  const LevelScaledPower scaled = resolveLevelScaledPower(family, sheet.level, SpellBalanceData::global().levelScaleMaxLevel,
                                                          withMultiplier, kArrowMultiplier);
  return SpellFormulas::rainOfArrowsDamage(sheet.equippedWeaponDamage.value_or(sheet.totalDamage), sheet.level,
                                           &family, scaled.weaponDamageMultiplier);
}

// The base of a spell that is a weapon skill; none for an ordinary spell.
std::optional<std::int64_t> weaponSkillBase(std::int64_t spellId, const CombatSheetSnapshot& sheet,
                                            std::optional<std::string_view> classId) {
  switch (spellId) {
    case 9048:
    case 9072:
      return weaponSpellBaseDamage(&SpellFormulas::iceArrowDamage, sheet, 9048, 1.105, nullptr, classId, {});
    case 9049:
      return weaponSpellBaseDamage(&SpellFormulas::leapDamage, sheet, 9049, 0.425, nullptr, classId, {});
    case 9050: {
      std::optional<SpellLevelScaleFamily> family;
      // A brawler's slam scales in its own family; for any other class the family stays empty and
      // the balance entry decides it.
      if (hunterClassFromId(classId) == HunterClass::brawler) family = resolveLevelScaleFamily("tankWeapon");
      return weaponSpellBaseDamage(&SpellFormulas::groundSlamDamage, sheet, 9050, 1.2,
                                   &CombatMath::effectiveGroundSlamWeaponMultiplier, classId, family);
    }
    case 9058:
      return rainOfArrowsBaseDamage(sheet);
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- Outgoing damage.

std::optional<CombatSheetSnapshot> CombatAuthority::_combatSheetForAttack(const std::string& actorId,
                                                                          HeadlessDungeonState* world,
                                                                          CombatAuthorityPorts& ports) {
  std::optional<CombatSheetSnapshot> sheet;
  if (world != nullptr) {
    // The world's stored sheet wins over the one from the ports. It is copied, so later changes to
    // the result do not reach the store.
    if (const CombatSheetSnapshot* stored = world->combatSheets.get(actorId)) sheet = *stored;
  }
  if (!sheet) sheet = ports.combatSheet(actorId);
  if (!sheet) {
    // No stored sheet yet: the world answers its default from the level.
    if (world == nullptr && !ports.actor(actorId)) return std::nullopt;
    return ports.defaultCombatSheet(actorId);
  }
  // A sheet with no damage is replaced whole by the default, so its other values are dropped too.
  if (sheet->totalDamage > 0) return sheet;
  return ports.defaultCombatSheet(actorId);
}

// The steps build on each other: choose the base damage, shape it by kind and class, add
// proficiency and rank, then apply the closing scale for a basic hit, spell or rune. Rounding
// happens along the way, so moving a step changes results.
std::int64_t CombatAuthority::computeOutgoing(std::string_view kind, DamageElement element,
                                              const CombatSheetSnapshot& sheet, std::optional<std::int64_t> spellId,
                                              const OutgoingContext& ctx) {
  const bool rune = kind == "rune";
  // A rune is worked out as a cast of the heavy missile, and a spell id passed with it is
  // overwritten. The rune flag is kept because the closing scale differs.
  if (rune) spellId = kHeavyMissileSpellId;
  const std::string_view rawKind = rune ? std::string_view("spell") : kind;
  std::optional<std::string_view> classId;
  if (ctx.hunterClassIdOverride) {
    classId = *ctx.hunterClassIdOverride;
  } else if (ctx.world != nullptr) {
    classId = classOf(ctx.world->actorState(sheet.actorId));
  }
  // Declared before rng, which may refer to a generator held here, so it must live as long.
  std::unique_ptr<Random> owned;
  Random& rng = resolveCombatRng({.override = ctx.rng, .world = ctx.world, .ports = ctx.ports}, owned);

  const std::int64_t level = sheet.level;
  const std::int64_t weaponDamage = sheet.equippedWeaponDamage.value_or(sheet.totalDamage);
  // Life drain heals by what it drains, so a tick is the blood formula of
  // the caster's level and blood proficiency alone, whatever the element.
  if (rawKind == "spell" && spellId == kLifeDrainSpellId) {
    const std::optional<SpellPowerProfile> power = SpellBalanceData::resolvedPowerFor(kLifeDrainSpellId);
    const double levelFactor = resolveLevelScaleFamily("vampireBlood")
                                   .levelBonusFactor(level, SpellBalanceData::global().levelScaleMaxLevel);
    // Missing balance values fall back to an amount of 10 and multipliers of 1. The early return
    // means that neither the rank boost nor the physical damage rating touches a tick.
    const std::int64_t tick = SpellFormulas::lifeDrainHpPerTickFor(
        power && power->baseAmount ? *power->baseAmount : 10, sheet.proficiencyFor("blood"), level,
        power && power->bloodProficiencyMultiplier ? *power->bloodProficiencyMultiplier : 1.0,
        (power && power->levelAmountMultiplier ? *power->levelAmountMultiplier : 1.0) * levelFactor);
    return CombatMath::scaleSpellDamage(SpellDamageTuning::apply(tick, spellId));
  }
  std::int64_t base = 0;
  if (rawKind == "spell") {
    base = sheet.totalDamage;
  } else {
    base = SpellFormulas::autoAttackOutgoingTotalFromSheet(weaponDamage, level, sheet.equippedDamageBonus);
  }
  if (rawKind != "spell" || !spellId) {
    if (rawKind == "melee_left") {
      // The left hand rounds up and the right rounds down, so the two add up to the whole: 25
      // splits into 13 and 12.
      base = (base + 1) / 2;
    } else if (rawKind == "melee_right") {
      base = base / 2;
    } else if (rawKind == "ranged") {
      base = saturatingAdd(base, SpellFormulas::scaledBowRangedExtraLevelDamage(level, classId));
    }
  } else if (const auto skill = weaponSkillBase(*spellId, sheet, classId)) {
    base = *skill;
  } else if (const SpellBalanceEntry* entry = SpellBalanceData::entryFor(*spellId)) {
    const DamageRange r = SpellFormulas::ordinarySpellExpectedRangeForEntry(*entry, level, weaponDamage);
    // The 1 added makes the top of the range reachable: 10 to 14 asks for one of five values. An
    // empty or inverted range takes r.min without a draw.
    base = r.min >= r.max ? r.min : r.min + rng.nextInt(r.max - r.min + 1);
  } else {
    // A spell id with no balance entry still gets a base, with the global rune range standing in
    // for its own.
    const SpellGlobalBalance& g = SpellBalanceData::global();
    const DamageRange r = SpellFormulas::ordinarySpellExpectedRange(
        static_cast<double>(g.runeDamageMaxY), static_cast<double>(g.runeDamageMinY), level, weaponDamage,
        g.runeDamageMaxX, g.runeDamageMinX, g.ordinaryWeaponDamageMultiplier);
    base = r.min >= r.max ? r.min : r.min + rng.nextInt(r.max - r.min + 1);
  }
  // Consume soul strikes once a tick, each a share of a whole spell's damage.
  if (rawKind == "spell" && spellId == kConsumeSoulSpellId) base = SpellFormulas::scaleConsumeSoulTickDamage(base);
  // Of the basic kinds, plain melee alone is scaled here; melee_left, melee_right, ranged and wand
  // keep their base.
  if (rawKind == "melee") base = SpellFormulas::scaleMeleeWeaponFormula(base, level, classId);
  if (base < 1) return 0;
  // The stoneball, the leap and the slam are blows of stone and weapon: the
  // weapon's proficiency drives them, whatever element they were cast with.
  if (spellId == 9025 || spellId == 9049 || spellId == 9050) element = DamageElement::physical;

  // The spell's multiplier weighs the physical rating; a basic hit has no spell id and keeps the
  // rating as it is.
  const std::int64_t rating = CombatMath::scalePhysicalProficiencyRating(
      sheet.physicalDamageRating, CombatMath::physicalProficiencyMultiplierForSpell(spellId));
  // The arrow spells grow into their full proficiency bonus with the level.
  std::optional<double> perPoint;
  if (rawKind == "spell" && (spellId == 9048 || spellId == 9058 || spellId == 9072)) {
    perPoint = SpellFormulas::iceArrowProficiencyPercentPerPoint(level);
  }
  const std::optional<SpellPowerProfile> power =
      spellId ? SpellBalanceData::resolvedPowerFor(*spellId) : std::optional<SpellPowerProfile>();
  std::int64_t out = 0;
  // The raw damage rating goes in here, not the scaled one above: applyVampireBloodDamage applies
  // the physical multiplier itself, and the scaled rating would count it twice.
  if (rawKind == "spell" && (spellId == kBloodBathSpellId || spellId == kBloodMissileSpellId)) {
    // The vampire's blood spells feed on the weapon's proficiency as well as
    // the blood's; the rank raises the sum afterwards.
    out = CombatMath::applyVampireBloodDamage(
        base, sheet.proficiencyFor("blood"), sheet.physicalDamageRating,
        power && power->bloodProficiencyMultiplier ? *power->bloodProficiencyMultiplier : 1.0,
        power && power->physicalProficiencyMultiplier ? *power->physicalProficiencyMultiplier : 1.0);
    if (sheet.rankDamageBoostPercent >= 1) {
      constexpr std::int64_t kNoPoints = 0;
      // Zero points give a proficiency bonus of 0, so this second pass adds the rank alone: 120
      // with a boost of 10 becomes 132.
      const ProficiencyLookup none{&kNoPoints,
                                   [](const void* c, DamageElement) { return *static_cast<const std::int64_t*>(c); }};
      out = CombatMath::applyOutgoingDamage(
          out, DamageElement::blood, none, 0,
          {.rankDamageBoostPercent = static_cast<double>(sheet.rankDamageBoostPercent)});
    }
  } else {
    // A death spell may weigh the death proficiency by its own multiplier.
    struct DeathWeighted {
      const CombatSheetSnapshot* sheet;
      double deathMultiplier;
    };
    // The lookup holds a bare pointer to this local, which in turn points at the sheet; both must
    // outlive the call that uses them.
    const DeathWeighted weighted{
        &sheet, spellId && element == DamageElement::death && power && power->deathProficiencyMultiplier
                    ? *power->deathProficiencyMultiplier
                    : 1.0};
    const ProficiencyLookup lookup{&weighted, [](const void* c, DamageElement e) -> std::int64_t {
                                     const auto* w = static_cast<const DeathWeighted*>(c);
                                     const std::int64_t points = w->sheet->proficiencyFor(damageElementName(e));
                                     if (e != DamageElement::death || w->deathMultiplier == 1.0) return points;
                                     return nearestInt(static_cast<double>(points) * w->deathMultiplier);
                                   }};
    out = CombatMath::applyOutgoingDamage(
        base, element, lookup, rating,
        {.proficiencyPercentPerPoint = perPoint,
         .rankDamageBoostPercent = static_cast<double>(sheet.rankDamageBoostPercent)});
  }
  // The vampire's reduction covers basic hits and runes. A rune's raw kind is "spell", so it has
  // to be named here; cast spells are left out.
  if (rawKind != "spell" || rune) out = CombatMath::scaleVampireFormulaDamage(out, classId);
  // The rune's own factor comes before the common fifth: 100 goes to 135 and then 27, or for a
  // vampire to 35, 47 and 9.
  if (rune) return CombatMath::scaleSpellDamage(CombatMath::scaleMissileRuneDamage(out));
  if (rawKind == "spell") return CombatMath::scaleSpellDamage(SpellDamageTuning::apply(out, spellId));
  return out;
}

std::int64_t CombatAuthority::_followUpOutgoing(std::int64_t damage, std::optional<std::int64_t> spellId,
                                                const HeadlessActor* record) {
  // The inferno's bursts (its fire balls) and scorch bolts.
  if (spellId == 9003) return infernoAfterhitDamage(damage);
  if (spellId == 9030) return infernoScorchDamage(damage);
  // A weapon follow-up (the double hit) deals the skill tree's share; every
  // other spell's after-hit deals half.
  if (!spellId && record != nullptr) {
    // The skill factor needs the attacker's record; a weapon follow-up without one falls to the
    // half below.
    return nearestInt(static_cast<double>(damage) * SkillSpellMods::doubleHitFactor(loadoutFor(*record).get()));
  }
  return nearestInt(static_cast<double>(damage) * 0.5);
}

std::int64_t CombatAuthority::_applyShadowStepOutgoing(std::int64_t damage, HeadlessActor* record,
                                                       std::vector<SimEvent>& events) {
  if (record == nullptr) return damage;
  // The stealth break runs even when the hit has no damage or the shadow-step window is closed, so
  // it comes before the early return. Its events go onto the caller's list, after what is already
  // there.
  appendAll(events, AttackRules::breakAttackerStealth(*record));
  if (!(record->shadowStepSeconds > 0) || damage < 1) return damage;
  // The window after a night dash: the dash's multiplier with the skills'
  // shadow-step bonus on it.
  const SpellBalanceEntry* nightDash = SpellBalanceData::entryFor(9032);
  const double multiplier = SkillSpellMods::shadowStepMultiplier(loadoutFor(*record).get(),
                                                                 nightDash != nullptr ? nightDash->damageMultiplier : 2.0);
  // With a multiplier of 2, a hit of 50 goes out as 100; the floor keeps a small multiplier from
  // erasing the hit.
  return std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * multiplier));
}

std::int64_t CombatAuthority::_applyAxeRageOutgoing(std::int64_t hp, std::optional<std::string_view> hunterClassId,
                                                    std::int64_t maxHp, std::int64_t damage,
                                                    const SkillAllocation& skillPoints) {
  if (damage <= 0 || !hunterClassId) return damage;
  const auto loadout = SkillTrees::loadout(hunterClassId, skillPoints);
  if (loadout == nullptr) return damage;
  const double percent = loadout->axeRageBonusPercent(static_cast<double>(hp), static_cast<double>(maxHp));
  return percent > 0 ? ForgeVitalRites::scaledMaxVital(damage, percent) : damage;
}

double CombatAuthority::_meleeSwingIntervalSeconds(const HeadlessActor& record) {
  const auto loadout = loadoutFor(record);
  // Rage and gear share a cap of 300 percent, and the passive bonus is added outside it. With 200
  // from rage, 150 from gear and 20 passive the total is 320 percent: 84 swings a minute, or about
  // 0.71 seconds. Rage is read from the current health, so the interval can change during a fight.
  const double bonus =
      std::min(loadout->axeRageBonusPercent(static_cast<double>(record.hp), static_cast<double>(record.maxHp)) +
                   UniqueItemRules::attackSpeedPercentForActor(record),
               300.0);
  const std::int64_t rate = CombatMath::meleeAttackSpeedPerMinute(loadout->passiveAttackSpeedBonusPercent() + bonus);
  return rate > 0 ? 60.0 / static_cast<double>(rate) : 3.0;
}

double CombatAuthority::_passiveNegateChance(const HeadlessActor& record) {
  return std::clamp(loadoutFor(record)->passiveNegateDamageChancePercent(), 0.0, 100.0);
}

// The attacker's own outgoing scaling from gear: the unique damage-dealt
// percent, and for a paid spell the unique spell damage percent.
std::int64_t CombatAuthority::_scaleOutgoingForRecord(std::int64_t damage, const HeadlessActor& record,
                                                      bool fromPaidSpell) {
  damage = UniqueItemRules::scaleDamageDealtForActor(damage, record);
  if (fromPaidSpell) {
    const double p = UniqueItemRules::spellDamagePercentForActor(record);
    // A negative percent also applies, and the floor of 1 keeps a heavy penalty from removing the
    // hit. Damage already at 0 stays there.
    if (p != 0 && damage >= 1) {
      damage = std::max<std::int64_t>(1, nearestInt(static_cast<double>(damage) * (1.0 + p / 100.0)));
    }
  }
  return damage;
}

std::int64_t CombatAuthority::_applyUniqueBasicHitBonuses(std::string_view kind, const HeadlessActor& attacker,
                                                          std::int64_t damage, const std::string& targetKey,
                                                          std::int64_t targetHp, std::int64_t targetMaxHp,
                                                          const HeadlessDungeonState& world) {
  if (attacker.equipment.empty() && !attacker.hunterClassId) return damage;
  // Bonuses raised this way multiply the result so far and round. A percent of 0 or less changes
  // nothing, so this step cannot weaken the hit.
  const auto raise = [](std::int64_t d, double p) {
    return d > 0 && p > 0 ? nearestInt(static_cast<double>(d) * (1.0 + p / 100.0)) : d;
  };
  damage = UniqueProcs::_applyMomentumBonus(attacker, damage, targetKey, world);
  if (kind == "wand") {
    damage =
        raise(damage, UniqueItemRules::maxAbilityValueForActor(attacker, &UniqueWeaponAbility::wandShotDamagePercent));
  }
  if (AttackRules::isDistanceAttack(kind)) {
    const double c = UniqueItemRules::inForce(attacker, PassiveFamily::deadeye);
    // At 200 maximum health, 180 counts as healthy. A target new to this attacker qualifies at
    // whatever health it has.
    const bool healthy = targetMaxHp > 0 && static_cast<double>(targetHp) >= 0.9 * static_cast<double>(targetMaxHp);
    if (c > 0 && (healthy || world.uniqueAccessoryProcs.isNewDeadeyeTarget(attacker.id, targetKey))) {
      damage = raise(damage, c);
    }
  }
  const double e = UniqueItemRules::inForce(attacker, PassiveFamily::execute);
  // The test is strict: of 200 health, 59 qualifies and 60 does not. A maximum of 0 shuts out this
  // bonus and the healthy test alike.
  if (e > 0 && targetMaxHp > 0 && static_cast<double>(targetHp) < 0.3 * static_cast<double>(targetMaxHp)) {
    damage = raise(damage, e);
  }
  return damage;
}

void CombatAuthority::_rememberDeadeyeTarget(HeadlessDungeonState& world, const HeadlessActor& attacker,
                                             const std::string& targetKey, bool onlyWhenNone) {
  if (!(UniqueItemRules::inForce(attacker, PassiveFamily::deadeye) > 0)) return;
  auto& memory = world.uniqueAccessoryProcs.deadeyeTarget;
  // With onlyWhenNone an earlier target is kept; otherwise the new one replaces it, since an
  // attacker has a single entry.
  if (onlyWhenNone && memory.contains(attacker.id)) return;
  memory[attacker.id] = targetKey;
}

std::vector<SimEvent> CombatAuthority::_killHeal(HeadlessDungeonState& world, HeadlessActor& record) {
  const double p = UniqueItemRules::killHealPercentForActor(record);
  if (!(p > 0) || record.hp <= 0 || record.hp >= record.maxHp) return {};
  // healActor works by id, so record has to be the world's own entry for that actor: the gain is
  // read back from it, and no gain means no event. 1 percent of 250 is 2.5, which asks for a heal
  // of 3.
  const std::int64_t before = record.hp;
  ActorVitals::healActor(world, record.id,
                         std::max<std::int64_t>(1, nearestInt(static_cast<double>(record.maxHp) * p / 100.0)));
  if (record.hp == before) return {};
  ActorHealedEvent e;
  e.actorId = record.id;
  e.hp = record.hp;
  e.maxHp = record.maxHp;
  e.mana = record.mana;
  e.maxMana = record.maxMana;
  e.sourceActorId = record.id;
  return {SimEvent(std::move(e))};
}

std::vector<SimEvent> CombatAuthority::_pvpFightStatusEvents(const std::string& attackerId, HeadlessDungeonState* world,
                                                             const std::string& targetId) {
  // The null test comes first because the pair check dereferences the world. A hit on oneself arms
  // nothing.
  if (world == nullptr || attackerId == targetId || !isOpenWorldPlayerPair(*world, attackerId, targetId)) return {};
  HeadlessActor* a = world->actorState(attackerId);
  if (a == nullptr || !a->pvpEnabled) return {};
  return ActorStatus::armFightStatus(*a);
}

}  // namespace quill::sim
