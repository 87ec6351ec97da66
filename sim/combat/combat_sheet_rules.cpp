/*
 * Turns an actor's equipment, skills and level into the numbers combat reads: damage, armour,
 * resistances, regeneration and maximum vitals. Small lookups by slot feed the EquippedDefense
 * sums and CombatSheetAuthority::rebuild, which builds a sheet without changing the actor.
 * applyToActor stores that sheet in world.combatSheets and writes the derived fields back onto the
 * actor, so it has to run again after gear, skills or level change. Sums over gear use saturating
 * addition, so extreme values stop at the limit of the type and do not wrap round.
 */
#include "sim/combat/combat_sheet_rules.h"

#include "sim/combat/actor_vitals.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/combat_math.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/forge/forge_rite_hooks.h"
#include "sim/forge/shard_effects.h"
#include "sim/items/gear_rules.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/character_vitals.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_event_applier.h"

namespace quill::sim {
namespace {

// The slots whose damageBonus is added up. Slot 7 is left out, so a bonus on an item there does
// not count.
constexpr std::int64_t kSummedSlots[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10};

// Null means either that the slot is empty or that the item's class has no balance entry, and
// callers treat both alike. A non-null answer therefore proves that entryIn for the same slot is
// non-null too.
const ItemBalanceEntry* defIn(const HeadlessActor& a, std::int64_t slot) {
  const auto it = a.equipment.find(slot);
  return it == a.equipment.end() ? nullptr : ItemBalanceData::entryFor(it->second.itemClassId);
}

// The pointer leads into the actor's own equipment, so do not keep it across a change to that
// slot.
const HeadlessInventoryEntry* entryIn(const HeadlessActor& a, std::int64_t slot) {
  const auto it = a.equipment.find(slot);
  return it == a.equipment.end() ? nullptr : &it->second;
}

const ItemBalanceEntry* weaponIn(const HeadlessActor& a, std::int64_t slot) {
  const ItemBalanceEntry* d = defIn(a, slot);
  return d != nullptr && d->kind == ItemKind::weapon ? d : nullptr;
}

// Either sign is enough, the flag or the family name. Null is accepted, so the result of weaponIn
// can be passed straight in.
bool usesAmmo(const ItemBalanceEntry* d) {
  return d != nullptr && (d->usesAmmo || d->weaponFamily == "distance");
}
bool combatIsWand(const ItemBalanceEntry* d) {
  return d != nullptr && (d->manaPerShot >= 1 || d->weaponFamily == "wand");
}

// Damage of one slot after the craft roll and, for the weapons that qualify, the enhancement. The
// roll comes first because the enhancement scales the rolled figure, not the base one. An item
// with no base damage gives 0 before any roll is applied.
std::int64_t effectiveDamage(const HeadlessActor& a, std::int64_t slot) {
  const ItemBalanceEntry* d = defIn(a, slot);
  if (d == nullptr || d->damage <= 0) return 0;
  const HeadlessInventoryEntry& entry = *entryIn(a, slot);
  const std::int64_t rolled = CraftedItemData::rolledStat(d->damage, entry.craft);
  // Forged weapons and bows grow with their enhancement, as the item card
  // shows them; a blow must deal the damage the card promises.
  if (d->kind != ItemKind::weapon || (!ItemBalanceDerivation::effectiveUsesWeaponSheet(*d) &&
                                      !ItemBalanceDerivation::effectiveSupportsEnhanceOnly(*d))) {
    return rolled;
  }
  return WeaponUpgrade::scaledStat(rolled, entry.enhanceLevel, d->group);
}

// Slot 1 leads whenever it holds a weapon. Otherwise the answer is 3 even if that slot is empty,
// so callers still have to allow for a null weapon there.
std::int64_t leadSlot(const HeadlessActor& a) {
  return weaponIn(a, 1) != nullptr ? 1 : 3;
}

// Craft quality as a percentage, where an uncrafted item is exactly 100. A roll below 1 also
// counts as 100, and a skin from 0 to 4 adds its step from the table: roll 90 with skin 3 gives 90
// + 15 = 105. A skin outside that range adds nothing, which also keeps the index inside the table.
double statPercent(const std::optional<CraftedItemData>& craft) {
  if (!craft) return 100.0;
  static constexpr std::int64_t kSkin[] = {0, 5, 10, 15, 30};
  const std::int64_t roll = craft->roll < 1 ? 100 : craft->roll;
  return static_cast<double>(roll + (craft->skin >= 0 && craft->skin <= 4 ? kSkin[craft->skin] : 0));
}

}  // namespace

// ---- Equipped defence.

bool EquippedDefense::isUniqueGear(bool definitionUnique, const std::optional<CraftedItemData>& craft) {
  // Once an item has craft data, only its passives decide; the flag on the definition counts for
  // uncrafted items alone.
  return craft ? !craft->passives.empty() : definitionUnique;
}

std::int64_t EquippedDefense::scaledArmor(const HeadlessInventoryEntry& entry, const ItemBalanceEntry& def) {
  // Worn body pieces grow with their enhancement as a weapon's damage does;
  // other armour-bearing gear (shields, jewellery) keeps its rolled figure.
  const std::int64_t rolled = CraftedItemData::rolledStat(def.armor, entry.craft);
  if (!isBodyKind(def.kind)) return rolled;
  return WeaponUpgrade::scaledStat(rolled, entry.enhanceLevel, def.group);
}

std::pair<std::int64_t, std::int64_t> EquippedDefense::vitalBonusFor(std::int64_t armorValue, ItemKind kind,
                                                                     std::optional<ArmorSubclass> subclass,
                                                                     bool isUnique) {
  // Returns the health bonus first and the mana bonus second; gear that is not unique, or has no
  // armour, gives neither.
  if (!isUnique || armorValue < 1) return {0, 0};
  if (isBodyKind(kind)) {
    if (subclass == ArmorSubclass::light) return {0, armorValue};
    // Both halves round up, so an armour value of 7 gives 4 health and 4 mana.
    if (subclass == ArmorSubclass::armor) return {(armorValue + 1) / 2, (armorValue + 1) / 2};
  }
  // Everything else lands here: gear that is not worn on the body, and body pieces with another
  // subclass or none.
  return {armorValue, 0};
}

std::int64_t EquippedDefense::maxHpBonusFromGear(const HeadlessActor& a) {
  std::int64_t sum = 0;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr) continue;
    // A missing subclass is no reason to skip the item, since vitalBonusFor then turns its whole
    // value into health.
    const auto sub = d->armorSubclass ? parseArmorSubclass(*d->armorSubclass) : std::nullopt;
    sum = saturatingAdd(
        sum, vitalBonusFor(scaledArmor(entry, *d), d->kind, sub, isUniqueGear(d->unique, entry.craft)).first);
  }
  return sum;
}

std::int64_t EquippedDefense::maxManaBonusFromGear(const HeadlessActor& a) {
  std::int64_t sum = 0;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr || !d->armorSubclass) continue;
    const auto sub = parseArmorSubclass(*d->armorSubclass);
    // Unlike the health sum, mana asks whether the class can wear the piece.
    if (!sub || !ArmorEligibility::hunterClassCanWear(a.hunterClassId, *sub)) continue;
    // An actor without a hunter class may pass the check above, but still gets mana from light
    // pieces only.
    if (*sub != ArmorSubclass::light && hunterClassFromId(a.hunterClassId) == HunterClass::none) continue;
    sum = saturatingAdd(
        sum, vitalBonusFor(scaledArmor(entry, *d), d->kind, sub, isUniqueGear(d->unique, entry.craft)).second);
  }
  return sum;
}

std::int64_t EquippedDefense::physicalArmor(const HeadlessActor& a) {
  std::int64_t sum = 0;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr) continue;
    const auto sub = d->armorSubclass ? parseArmorSubclass(*d->armorSubclass) : std::nullopt;
    // Light body pieces are left to the elemental side. A body piece without a subclass does not
    // match here and counts as physical armour, as do shields and jewellery.
    if (isBodyKind(d->kind) && sub == ArmorSubclass::light) continue;
    sum = saturatingAdd(sum, scaledArmor(entry, *d));
  }
  return sum;
}

std::int64_t EquippedDefense::lightArmorValue(const HeadlessActor& a) {
  // A class that cannot wear light armour gets 0 whatever is in its slots.
  if (!ArmorEligibility::hunterClassCanWear(a.hunterClassId, ArmorSubclass::light)) return 0;
  std::int64_t sum = 0;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr || !isBodyKind(d->kind) || !d->armorSubclass) continue;
    if (parseArmorSubclass(*d->armorSubclass) == ArmorSubclass::light) sum = saturatingAdd(sum, scaledArmor(entry, *d));
  }
  return sum;
}

std::int64_t EquippedDefense::mediumArmorValue(const HeadlessActor& a) {
  if (!ArmorEligibility::hunterClassCanWear(a.hunterClassId, ArmorSubclass::armor)) return 0;
  std::int64_t sum = 0;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr || !isBodyKind(d->kind) || !d->armorSubclass) continue;
    if (parseArmorSubclass(*d->armorSubclass) == ArmorSubclass::armor) sum = saturatingAdd(sum, scaledArmor(entry, *d));
  }
  return sum;
}

std::int64_t EquippedDefense::elementalResistanceArmor(const HeadlessActor& a) {
  // Medium pieces count here and in physicalArmor as well, light ones only here. For a class that
  // may wear both, light 10, medium 8 and a ring of 3 give 18 elemental and 11 physical.
  return saturatingAdd(lightArmorValue(a), mediumArmorValue(a));
}

// Adds up the light pieces itself because lightArmorValue returns 0 for a class that cannot wear
// them, while this total counts them regardless. With light 10, medium 8 and a ring of 3 it gives
// 11 + 10 = 21.
std::int64_t EquippedDefense::wornArmor(const HeadlessActor& a) {
  std::int64_t light = 0;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* d = ItemBalanceData::entryFor(entry.itemClassId);
    if (d == nullptr || !isBodyKind(d->kind) || !d->armorSubclass) continue;
    if (parseArmorSubclass(*d->armorSubclass) == ArmorSubclass::light) light = saturatingAdd(light, scaledArmor(entry, *d));
  }
  return saturatingAdd(physicalArmor(a), light);
}

std::int64_t EquippedDefense::gearMaxHp(const HeadlessDungeonState& world, const HeadlessActor& a) {
  const std::int64_t base = saturatingAdd(
      CharacterVitals::maxHitPointsFor(world.levelOf(a), a.hunterClassId, &a.skillPoints), maxHpBonusFromGear(a));
  // The percentage works on the class figure and the flat gear bonus together. The floor of 1
  // means a living actor always has room for at least one hit point.
  return std::max<std::int64_t>(1, ForgeVitalRites::scaledMaxVital(base, UniqueItemRules::maxHpPercentForActor(a)));
}

void EquippedDefense::applyActorMaxManaFromGear(const HeadlessDungeonState& world, HeadlessActor& a) {
  const std::int64_t base = saturatingAdd(
      CharacterVitals::maxManaFor(a.hunterClassId, world.levelOf(a), &a.skillPoints), maxManaBonusFromGear(a));
  a.maxMana = std::max<std::int64_t>(0, ForgeVitalRites::scaledMaxVital(base, UniqueItemRules::maxManaPercentForActor(a)));
  // Current mana is only cut to fit the new maximum; a higher maximum does not fill it.
  a.mana = std::clamp<std::int64_t>(a.mana, 0, a.maxMana);
}

void EquippedDefense::raiseActorMaxHpToClassCap(const HeadlessDungeonState& world, HeadlessActor& a) {
  const std::int64_t cap = gearMaxHp(world, a);
  // A dead actor gets the new maximum but no health, since the gain below would otherwise bring it
  // back to life.
  if (a.hp <= 0) {
    a.maxHp = cap;
    return;
  }
  const std::int64_t old = a.maxHp;
  a.maxHp = cap;
  // A higher cap hands the difference to current health: 40 of 100 with a cap of 130 becomes 70 of
  // 130. A lower cap only trims, so 90 of 100 becomes 80 of 80, while 40 stays 40. An unchanged
  // cap leaves health as it is.
  if (old < cap) {
    a.hp = std::clamp<std::int64_t>(saturatingAdd(saturatingSub(cap, old), a.hp), 1, cap);
  } else if (cap < a.hp) {
    a.hp = cap;
  }
}

void EquippedDefense::refillActorVitalsToClassCap(const HeadlessDungeonState& world, HeadlessActor& a) {
  a.maxHp = gearMaxHp(world, a);
  // gearMaxHp is at least 1, so this also brings an actor at 0 health back above it.
  a.hp = a.maxHp;
  // This has to come before mana is filled, because it is what sets maxMana.
  applyActorMaxManaFromGear(world, a);
  a.mana = a.maxMana;
}

// ---- The sheet.

std::int64_t CombatSheetAuthority::equippedDamageBonus(const HeadlessActor& a) {
  std::int64_t sum = 0;
  for (const std::int64_t slot : kSummedSlots) {
    // The bonus is taken from the definition as it stands, without craft roll or enhancement.
    if (const ItemBalanceEntry* d = defIn(a, slot)) sum = saturatingAdd(sum, d->damageBonus);
  }
  return sum;
}

std::int64_t CombatSheetAuthority::equippedWeaponDamage(const HeadlessActor& a) {
  const std::int64_t lead = leadSlot(a);
  const ItemBalanceEntry* w = weaponIn(a, lead);
  // A weapon that uses ammunition adds the damage of slot 6 to its own, and a weapon in the other
  // hand is ignored.
  if (usesAmmo(w)) return saturatingAdd(effectiveDamage(a, 6), effectiveDamage(a, lead));
  if (combatIsWand(w)) return effectiveDamage(a, lead);
  std::int64_t sum = 0;
  // Two melee weapons add up. A bow or wand in slot 3 is passed over when slot 1 leads with a
  // melee weapon, and bare hands give 0.
  for (const std::int64_t slot : {1, 3}) {
    const ItemBalanceEntry* d = weaponIn(a, slot);
    if (d != nullptr && !usesAmmo(d) && !combatIsWand(d)) sum = saturatingAdd(sum, effectiveDamage(a, slot));
  }
  return sum;
}

std::int64_t CombatSheetAuthority::totalDamage(const HeadlessActor& a, std::int64_t level) {
  // The level term is whole-number division plus 5, so levels 1 to 4 give 5 and level 23 gives 4 +
  // 5 = 9. A level below 1 counts as 1.
  const std::int64_t levelTerm = std::max<std::int64_t>(level, 1) / 5 + 5;
  const std::int64_t bonus = equippedDamageBonus(a);
  const ItemBalanceEntry* w = weaponIn(a, leadSlot(a));
  // Wands leave out the level term. At level 23 with a bonus of 3, a wand of 40 gives 43, while a
  // sword of 40 gives 40 + 3 + 9 = 52.
  if (combatIsWand(w)) return saturatingAdd(bonus, effectiveDamage(a, leadSlot(a)));
  return saturatingAdd(saturatingAdd(equippedWeaponDamage(a), bonus), levelTerm);
}

WeaponFamily CombatSheetAuthority::equippedWeaponFamily(const HeadlessActor& a) {
  for (const std::int64_t slot : {1, 3}) {
    const ItemBalanceEntry* d = weaponIn(a, slot);
    if (d == nullptr || !d->weaponFamily) continue;
    // A family name that does not parse moves the search on to the next slot, so the weapon in
    // slot 3 can still decide.
    if (const auto f = tryParseWeaponFamily(*d->weaponFamily)) return *f;
  }
  return WeaponFamily::bareHanded;
}

std::int64_t CombatSheetAuthority::ringExpMultiplierFor(const HeadlessActor& a) {
  std::int64_t best = 1;
  for (const std::int64_t slot : {4, 5}) {
    if (entryIn(a, slot) == nullptr) continue;
    const ItemBalanceEntry* d = defIn(a, slot);
    // The better ring wins and the two do not multiply: 2 and 3 give 3. Starting from 1 keeps the
    // multiplier from falling below normal experience.
    best = std::max(best, d == nullptr ? 1 : d->expMultiplier);
  }
  return best;
}

CombatSheetSnapshot CombatSheetAuthority::rebuild(const HeadlessDungeonState& world, const HeadlessActor& a) {
  CombatSheetSnapshot s;
  s.actorId = a.id;
  s.level = world.levelOf(a);
  const ElementProgression& p = a.combatSkills;
  for (std::size_t i = 0; i < kCombatSkillCount; ++i) {
    const auto skill = static_cast<CombatSkill>(i);
    const std::int64_t level = std::max<std::int64_t>(0, p.levelOf(skill));
    // The experience needed is flat below level 20 and then grows with the square of the levels
    // above it: level 30 needs 175000 + 1480 * 100 = 323000. With 80750 gained into that level,
    // progress is 0.25.
    const std::int64_t need =
        level < 20 ? 175000 : saturatingAdd(175000, saturatingMul(1480, (level - 20) * (level - 20)));
    const double progress = static_cast<double>(p.xpIntoLevelOf(skill)) / static_cast<double>(need);
    s.proficiencyProgress.insert_or_assign(std::string(combatSkillId(skill)), std::clamp(progress, 0.0, 1.0));
  }
  for (const CombatSkill skill : kElementalSkills) {
    s.elementProficiency.insert_or_assign(std::string(combatSkillId(skill)), saturatingMul(5, p.levelOf(skill)));
  }
  // A missing or unknown rank id falls back to no rank, so the boost is whatever that tier gives.
  const auto rank = hunterRankFromId(a.hunterRankId).value_or(HunterRank::none);
  s.rankDamageBoostPercent = nearestInt(hunterRankTierBonusPercent(rank));
  s.totalDamage = totalDamage(a, s.level);
  s.equippedWeaponDamage = equippedWeaponDamage(a);
  s.physicalDamageRating = p.physicalOutgoingRating(equippedWeaponFamily(a));
  // Penetration is not summed. The first weapon with a positive value decides, slot 1 before slot
  // 3.
  for (const std::int64_t slot : {1, 3}) {
    const ItemBalanceEntry* d = weaponIn(a, slot);
    if (d != nullptr && d->armorPenetration > 0) {
      s.armorPenetration = d->armorPenetration;
      break;
    }
  }
  s.expMultiplier = ringExpMultiplierFor(a);
  s.walkSpeedPxPerSec = world.naturalPxPerSec(a);
  for (const std::int64_t slot : {4, 5}) {
    const ItemBalanceEntry* d = defIn(a, slot);
    if (d == nullptr) continue;
    const double q = statPercent(entryIn(a, slot)->craft);
    const auto flat = [q](std::int64_t v) {
      // At quality 100 the value passes through unrounded. Otherwise 20 at 105 percent gives 21,
      // and a small positive value never rounds away: 1 at 40 percent would come to 0 but is kept
      // at 1. Zero stays zero.
      if (q == 100.0 || v <= 0) return v;
      return std::max<std::int64_t>(1, nearestInt(static_cast<double>(v) * q / 100.0));
    };
    // The percentage rates are fractional, so they scale without rounding and without a minimum.
    s.regenHpPercentPerTick += q == 100.0 ? d->regenHpPercentPerTick : d->regenHpPercentPerTick * q / 100.0;
    s.regenManaPercentPerTick += q == 100.0 ? d->regenManaPercentPerTick : d->regenManaPercentPerTick * q / 100.0;
    s.regenHpPerTick = saturatingAdd(s.regenHpPerTick, flat(d->regenHpPerTick));
    s.regenManaPerTick = saturatingAdd(s.regenManaPerTick, flat(d->regenManaPerTick));
  }
  s.equippedDamageBonus = equippedDamageBonus(a);
  return s;
}

// Brings the stored sheet and the actor's own fields into line with its current state. The order
// matters in places: the maximum health must be settled before the rites read a.maxHp, and the
// resistances must be on the actor before onSheetRebuilt is handed it.
void CombatSheetAuthority::applyToActor(HeadlessDungeonState& world, HeadlessActor& a) {
  a.expMultiplier = ringExpMultiplierFor(a);
  CombatSheetRules::setCombatSheet(world, a.id, rebuild(world, a));
  a.armor = EquippedDefense::physicalArmor(a);
  a.elementalArmor = EquippedDefense::elementalResistanceArmor(a);
  a.physicalDefensePercent = std::clamp(a.combatSkills.physicalResistancePercent(), 0.0, 75.0);
  EquippedDefense::raiseActorMaxHpToClassCap(world, a);
  double ringBonus = 0;
  // Slot 0 is counted along with the two rings, despite the name of the sum. Crafted items add
  // nothing to it, as only uncrafted ones use the resistance of their definition.
  for (const std::int64_t slot : {4, 5, 0}) {
    const HeadlessInventoryEntry* e = entryIn(a, slot);
    const ItemBalanceEntry* d = defIn(a, slot);
    if (e != nullptr && d != nullptr && !e->craft) ringBonus += d->elementResistancePercent;
  }
  CreatureResistanceSheet r;
  r.physicalDefensePercent = a.physicalDefensePercent;
  const ArmorShardResistanceBonuses shards = ShardEffects::resistanceBonusesForActor(a.equipment);
  // An actor with neither equipment nor a class skips the ability lookup and gets 0.
  const double rites = a.equipment.empty() && !a.hunterClassId
                           ? 0.0
                           : ForgeResistanceRites::elementalPercent(UniqueItemRules::equippedAbilities(a), a.maxHp);
  // All four sources are added before the limit applies, so 40 from skill, 20 from gear, 10 from
  // shards and 10 from rites make 80 and end at 75. Clamping each part separately would give a
  // different total.
  const auto element = [&](CombatSkill skill) {
    return std::clamp(a.combatSkills.elementalResistancePercent(skill) + ringBonus + shards.forSkill(skill) + rites, 0.0,
                      75.0);
  };
  r.bloodResistancePercent = element(CombatSkill::blood);
  r.fireResistancePercent = element(CombatSkill::fire);
  r.iceResistancePercent = element(CombatSkill::ice);
  r.lightningResistancePercent = element(CombatSkill::lightning);
  r.earthResistancePercent = element(CombatSkill::earth);
  r.deathResistancePercent = element(CombatSkill::death);
  a.resistances = r;
  ForgeResistanceRites::onSheetRebuilt(world, a);
  EquippedDefense::applyActorMaxManaFromGear(world, a);
}

void CombatSheetAuthority::applyToDungeon(HeadlessDungeonState& world, const std::string& actorId) {
  if (HeadlessActor* a = world.actorState(actorId)) applyToActor(world, *a);
}

// Applies the batch and refreshes each actor whose quest experience raised its level. The levels
// have to be noted before the events are applied, since afterwards the old ones are gone.
void CombatSheetAuthority::applyOwnEvents(HeadlessEventApplier& applier, HeadlessDungeonState& world,
                                          std::vector<SimEvent>& events) {
  std::vector<std::pair<std::string, std::int64_t>> rewarded;
  for (const SimEvent& e : events) {
    const auto* reward = e.as<QuestRewardEvent>();
    if (reward == nullptr || reward->gainedExperience <= 0) continue;
    const HeadlessActor* a = world.actorState(reward->actorId);
    // An actor with several rewards in the batch is listed once, so it is refreshed once for the
    // whole gain.
    const bool listed = std::any_of(rewarded.begin(), rewarded.end(),
                                    [&](const auto& r) { return r.first == reward->actorId; });
    if (a != nullptr && !listed) rewarded.emplace_back(reward->actorId, world.levelOf(*a));
  }
  applier.apply(events);
  for (const auto& [actorId, before] : rewarded) {
    // The actor is looked up again because applying the events may have removed it.
    HeadlessActor* a = world.actorState(actorId);
    if (a == nullptr || world.levelOf(*a) <= before) continue;
    applyToActor(world, *a);
    // The level may bring a class, as a kill's experience does, and with it
    // what that class may not wear taken off; its events go with the batch.
    for (SimEvent& e : world.maybeUnlockHunterIdentity(actorId)) events.push_back(std::move(e));
  }
}

CombatStateEvent CombatSheetAuthority::combatStateEventFor(const HeadlessDungeonState& world, const HeadlessActor& a) {
  // The sheet is computed afresh, not read from world.combatSheets, so gear changes show even
  // before applyToActor has run. Mana, maxMana and the shield state come from the actor as they
  // stand, so maxMana is the one last applied.
  const CombatSheetSnapshot s = rebuild(world, a);
  CombatStateEvent e;
  e.actorId = a.id;
  e.level = s.level;
  e.totalDamage = s.totalDamage;
  e.physicalDamageRating = s.physicalDamageRating;
  e.rankDamageBoostPercent = s.rankDamageBoostPercent;
  e.elementProficiency = s.elementProficiency;
  e.proficiencyProgress = s.proficiencyProgress;
  e.armorPenetration = s.armorPenetration;
  e.expMultiplier = s.expMultiplier;
  e.walkSpeedPxPerSec = s.walkSpeedPxPerSec;
  e.armor = EquippedDefense::physicalArmor(a);
  e.physicalResistancePercent = std::clamp(a.combatSkills.physicalResistancePercent(), 0.0, 75.0);
  e.mana = a.mana;
  e.maxMana = a.maxMana;
  e.magicShieldActive = a.magicShieldActive;
  e.damageToManaPercent = a.passiveDamageToManaPercent;
  e.regenHpPercentPerTick = s.regenHpPercentPerTick;
  e.regenManaPercentPerTick = s.regenManaPercentPerTick;
  e.regenHpPerTick = s.regenHpPerTick;
  e.regenManaPerTick = s.regenManaPerTick;
  e.pvpEnabled = a.pvpEnabled;
  e.lifeStealPercent = onHitLifeStealPercentForActor(a);
  e.manaLeechPercent = onHitManaLeechPercentForActor(a);
  e.healingReceivedPercent = ActorVitals::totalHealingReceivedPercentForActor(a);
  const CrowdControlInputs cc = ActorStatus::inputsFor(a);
  e.stunResistancePercent = StunResistance::combinedPercent(cc.stunDurationReductionPercent, cc.reductionPercent);
  return e;
}

// ---- Stored sheets.

void CombatSheetRules::setCombatSheet(HeadlessDungeonState& world, const std::string& actorId,
                                      CombatSheetSnapshot sheet) {
  // Replaces the actor's earlier sheet whole; nothing is merged.
  world.combatSheets.insert_or_assign(actorId, std::move(sheet));
}

// Takes the figures from the intent as given, with no clamping and no look at gear. Fields not set
// here, such as proficiencyProgress, keep their defaults. A later applyToActor for the same actor
// overwrites the sheet, the armour and the physical defence.
void CombatSheetRules::applyTestCombatSheet(HeadlessDungeonState& world, const CombatSheetIntent& in) {
  CombatSheetSnapshot sheet;
  sheet.actorId = in.actorId;
  sheet.level = in.level;
  sheet.totalDamage = in.totalDamage;
  sheet.physicalDamageRating = in.physicalDamageRating;
  sheet.rankDamageBoostPercent = in.rankDamageBoostPercent;
  sheet.elementProficiency = in.elementProficiency;
  sheet.armorPenetration = in.armorPenetration;
  sheet.expMultiplier = 1;
  sheet.regenHpPercentPerTick = in.regenHpPercentPerTick;
  sheet.regenManaPercentPerTick = in.regenManaPercentPerTick;
  sheet.regenHpPerTick = in.regenHpPerTick;
  sheet.regenManaPerTick = in.regenManaPerTick;
  setCombatSheet(world, in.actorId, std::move(sheet));
  // The sheet is stored even when no such actor exists; only these fields need one.
  if (HeadlessActor* a = world.actorState(in.actorId)) {
    a->armor = in.armor;
    a->physicalDefensePercent = in.physicalResistancePercent;
    a->pvpEnabled = in.pvpEnabled;
  }
}

}  // namespace quill::sim
