// Which items of the catalog a bot of a class wears for its gear group: the
// best of the highest group that has one, per slot.
#include <algorithm>

#include "imports/item_balance.h"
#include "imports/weapon_family.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/items/gear_rules.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/progression/skill_tree.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kBotAmmoCount = 200;

// Two-handed swords and axes train the same skill as the one-handed ones, and a staff counts as a
// club. Wands have no weapon skill and yield nullopt, so weaponAllowed can never accept one.
std::optional<CombatSkill> skillOfFamily(WeaponFamily f) {
  switch (f) {
    case WeaponFamily::bareHanded:
      return CombatSkill::bareHanded;
    case WeaponFamily::dagger:
      return CombatSkill::dagger;
    case WeaponFamily::sword:
    case WeaponFamily::sword2h:
      return CombatSkill::sword;
    case WeaponFamily::axe:
    case WeaponFamily::axe2h:
      return CombatSkill::axe;
    case WeaponFamily::club:
    case WeaponFamily::staff:
      return CombatSkill::club;
    case WeaponFamily::distance:
      return CombatSkill::distance;
    case WeaponFamily::wand:
      break;
  }
  return std::nullopt;
}

bool favours(HunterClass c, CombatSkill s) {
  const auto skills = HunterClassRules::favoredSkills(c);
  return std::find(skills.begin(), skills.end(), s) != skills.end();
}

// Besides the mage role and the two named classes, any class that favours a skill that is not a
// weapon skill counts as a spell user.
bool usesSpells(HunterClass c) {
  if (hunterClassRole(c) == HunterClassRole::mage || c == HunterClass::necromancer || c == HunterClass::vampire) {
    return true;
  }
  for (const CombatSkill s : HunterClassRules::favoredSkills(c)) {
    if (!combatSkillIsWeaponSkill(s)) return true;
  }
  return false;
}

// A brawler is refused every weapon, which is what makes selectGear mark it unarmed. An axeman
// takes only the one-handed axe family; other classes need a family whose skill they favour.
bool weaponAllowed(HunterClass c, WeaponFamily f, const ItemBalanceEntry& item, bool twoHandOnly, bool oneHandOnly) {
  if (twoHandOnly && !item.twoHanded) return false;
  if (oneHandOnly && item.twoHanded) return false;
  if (c == HunterClass::brawler) return false;
  if (c == HunterClass::axeman) return f == WeaponFamily::axe;
  const auto skill = skillOfFamily(f);
  return skill && favours(c, *skill);
}

// Pointers to catalog entries, not copies; null means that nothing suitable was found for that
// slot.
struct Pick {
  const ItemBalanceEntry* ammo = nullptr;
  const ItemBalanceEntry* armor = nullptr;
  const ItemBalanceEntry* wand = nullptr;
  const ItemBalanceEntry* weapon = nullptr;
};

// Walks from the wanted group down to 1 and fills each slot from the first group that has
// something for it. If group 5 has armour but the best allowed weapon is in group 3, the bot wears
// both. A group below 1 picks nothing.
Pick pickGear(HunterClass c, std::int64_t group, bool allowUnique) {
  const std::optional<std::string> classId{std::string(hunterClassId(c))};
  const ArmorSubclass preferred = ArmorEligibility::preferredSubclass(classId);
  const bool twoHandOnly = c == HunterClass::swordsman;
  const bool oneHandOnly = c == HunterClass::stalker;
  const bool spells = usesSpells(c);
  Pick pick;
  // An empty slot accepts any item, even one worth 0. After that only a strictly higher value
  // replaces it, so ties keep the item met first.
  const auto better = [](const ItemBalanceEntry* best, std::int64_t value, std::int64_t bestValue) {
    return best == nullptr || value > bestValue;
  };
  for (std::int64_t g = group; g >= 1; --g) {
    Pick inGroup;
    for (const auto& [id, item] : ItemBalanceData::byId()) {
      (void)id;
      // Ammunition carries no gear group in the catalog: it counts with the
      // lowest group, so a bow always finds arrows.
      const bool ungroupedAmmo = item.kind == ItemKind::ammo && item.group < 1 && g == 1;
      if ((item.group != g && !ungroupedAmmo) || (item.unique && !allowUnique)) continue;
      if (item.kind == ItemKind::weapon && item.weaponFamily) {
        const auto family = tryParseWeaponFamily(*item.weaponFamily);
        if (!family) continue;
        // Wands are kept apart from other weapons so that selectGear can choose between the two by
        // class.
        if (*family == WeaponFamily::wand) {
          if (spells && better(inGroup.wand, item.damage, inGroup.wand ? inGroup.wand->damage : 0))
            inGroup.wand = &item;
        } else if (weaponAllowed(c, *family, item, twoHandOnly, oneHandOnly) &&
                   better(inGroup.weapon, item.damage, inGroup.weapon ? inGroup.weapon->damage : 0)) {
          inGroup.weapon = &item;
        }
      } else if (item.kind == ItemKind::armor && item.armorSubclass &&
                 parseArmorSubclass(*item.armorSubclass) == preferred) {
        if (better(inGroup.armor, item.armor, inGroup.armor ? inGroup.armor->armor : 0)) inGroup.armor = &item;
      } else if (item.kind == ItemKind::ammo) {
        if (better(inGroup.ammo, item.damage, inGroup.ammo ? inGroup.ammo->damage : 0)) inGroup.ammo = &item;
      }
    }
    // Only slots that are still empty are filled, so an item from a lower group never replaces one
    // from a higher group, even if its numbers are better.
    if (pick.ammo == nullptr) pick.ammo = inGroup.ammo;
    if (pick.armor == nullptr) pick.armor = inGroup.armor;
    if (pick.wand == nullptr) pick.wand = inGroup.wand;
    if (pick.weapon == nullptr) pick.weapon = inGroup.weapon;
  }
  // If no group had an allowed two-handed weapon, a swordsman takes the strongest weapon of a
  // favoured skill, one-handed included. The search again starts at the highest group and stops
  // after the first group that has one.
  if (pick.weapon == nullptr && twoHandOnly) {
    for (std::int64_t g = group; g >= 1 && pick.weapon == nullptr; --g) {
      for (const auto& [id, item] : ItemBalanceData::byId()) {
        (void)id;
        if (item.group != g || (item.unique && !allowUnique) || item.kind != ItemKind::weapon || !item.weaponFamily) {
          continue;
        }
        const auto family = tryParseWeaponFamily(*item.weaponFamily);
        if (!family || *family == WeaponFamily::wand) continue;
        const auto skill = skillOfFamily(*family);
        if (skill && favours(c, *skill) && (pick.weapon == nullptr || item.damage > pick.weapon->damage)) {
          pick.weapon = &item;
        }
      }
    }
  }
  return pick;
}

}  // namespace

VirtualPlayerGear VirtualPlayerLoadout::selectGear(HunterClass c, std::int64_t group, bool allowUnique) {
  const Pick pick = pickGear(c, group, allowUnique);
  VirtualPlayerGear out;
  const ItemBalanceEntry* main = pick.weapon;
  // Spell users hold the wand as main weapon when one was found. The swordsman and the vampire are
  // excepted and keep the ordinary weapon.
  if (c != HunterClass::swordsman && usesSpells(c) && c != HunterClass::vampire && pick.wand != nullptr) {
    main = pick.wand;
  }
  out.unarmed = c == HunterClass::brawler && pick.weapon == nullptr;
  if (main != nullptr) out.mainWeaponItemId = main->id;
  if (pick.wand != nullptr) out.wandItemId = pick.wand->id;
  if (pick.armor != nullptr) out.armorItemId = pick.armor->id;
  if (pick.ammo != nullptr) out.ammoItemId = pick.ammo->id;
  // The main weapon's own family if it has one, otherwise "unarmed" for a bare-handed brawler and
  // "none" for the rest. wearGear compares this text when it decides on ammunition.
  out.weaponFamily = main != nullptr && main->weaponFamily ? *main->weaponFamily : out.unarmed ? "unarmed" : "none";
  // A stalker carries the same item in both hands, which works only with a one-handed weapon.
  if (c == HunterClass::stalker && main != nullptr && !main->twoHanded) out.offHandItemId = main->id;
  return out;
}

void VirtualPlayerLoadout::wearGear(HeadlessActor& actor, HeadlessDungeonState& world, HunterClass c,
                                    const VirtualPlayerGear& gear, std::int64_t enhanceLevel,
                                    std::int64_t materialTier) {
  // Stamps the same enhancement level and material tier on every item worn, ammunition included.
  const auto entry = [&](std::int64_t itemClassId, std::int64_t count) {
    HeadlessInventoryEntry e;
    e.itemClassId = itemClassId;
    e.count = count;
    e.enhanceLevel = enhanceLevel;
    e.materialTier = materialTier;
    return e;
  };
  // Old equipment is dropped first, so slots not filled below end up empty rather than keeping
  // earlier items.
  actor.equipment.clear();
  // A class with no main weapon falls back to the wand if one was picked, as can happen to a
  // vampire.
  const std::optional<std::int64_t> main = gear.mainWeaponItemId ? gear.mainWeaponItemId : gear.wandItemId;
  if (main && !gear.unarmed) actor.equipment[kSlotMainHand] = entry(*main, 1);
  if (gear.offHandItemId) actor.equipment[kSlotSecondHand] = entry(*gear.offHandItemId, 1);
  if (gear.armorItemId) actor.equipment[kSlotBody] = entry(*gear.armorItemId, 1);
  // Ammunition is worn with a distance weapon, and by an archer whatever its weapon is.
  if (gear.ammoItemId && (gear.weaponFamily == "distance" || c == HunterClass::archer)) {
    actor.equipment[kSlotAmmo] = entry(*gear.ammoItemId, kBotAmmoCount);
  }
  // Must come after all slots are set, since the combat sheet is worked out from the actor as it
  // now stands.
  CombatSheetAuthority::applyToActor(world, actor);
}

// A brawler is given the club skill although it wields nothing. For others the first favoured
// weapon skill counts, then the first favoured skill of any sort, then bare hands.
CombatSkill VirtualPlayerLoadout::equippedWeaponSkill(HunterClass c) {
  if (c == HunterClass::brawler) return CombatSkill::club;
  const auto favoured = HunterClassRules::favoredSkills(c);
  for (const CombatSkill s : favoured) {
    if (combatSkillIsWeaponSkill(s)) return s;
  }
  return favoured.empty() ? CombatSkill::bareHanded : favoured.front();
}

// Returns the armour group first and the weapon group second. Items missing from the catalog or
// without a group are ignored.
std::pair<std::int64_t, std::int64_t> VirtualPlayerLoadout::playerGearMirrorFromActor(const HeadlessActor& actor) {
  const std::int64_t levelGroup = gearGroupForLevel(actor.level());
  std::int64_t weaponGroup = 0, armorGroup = 0;
  for (const auto& [slot, item] : actor.equipment) {
    (void)slot;
    const ItemBalanceEntry* e = ItemBalanceData::entryFor(item.itemClassId);
    if (e == nullptr || e->group < 1) continue;
    // Helmets, trousers and boots do not count: the body armour names the group.
    if (e->kind == ItemKind::weapon) weaponGroup = std::max(weaponGroup, e->group);
    if (e->kind == ItemKind::armor) armorGroup = e->group;
  }
  // Each side borrows from the other before falling back to the level: a weapon of group 6 with no
  // armour gives 6 for both, and a player wearing neither gets the level's group twice.
  const std::int64_t armor = armorGroup > 0 ? armorGroup : weaponGroup > 0 ? weaponGroup : levelGroup;
  const std::int64_t weapon = weaponGroup > 0 ? weaponGroup : armorGroup > 0 ? armorGroup : levelGroup;
  return {armor, weapon};
}

std::int64_t VirtualPlayerLoadout::equip(HeadlessActor& actor, HeadlessDungeonState& world, HunterClass c,
                                         std::optional<std::int64_t> equipmentGroup, std::int64_t level,
                                         std::optional<std::int64_t> summonCreatureId,
                                         std::optional<std::int64_t> weaponProficiency,
                                         const VirtualPlayerEquipOptions& options) {
  // The clamped level is used throughout and is also the return value, so a request for level 1
  // creates and reports a level 3 bot.
  level = std::clamp<std::int64_t>(level, 3, 10000);
  const std::string classId(hunterClassId(c));
  actor.hunterClassId = classId;
  // The class's trunk opens the spells its skill tree keeps locked.
  actor.skillPoints = SkillTrees::trunkPoints(classId);
  actor.experience = world.ports().experienceForLevel(level);
  actor.pvpEnabled = true;
  actor.ready = true;
  actor.appearance = appearanceFor(c);

  // A given proficiency rating sets the skill level; without one the skills follow the character
  // level.
  const std::int64_t skillLevel = weaponProficiency ? skillLevelForProficiencyRating(*weaponProficiency) : level;
  ElementProgression skills;
  for (const CombatSkill s : HunterClassRules::favoredSkills(c)) {
    skills.addXp(s, ElementProgression::totalXpForLevel(std::max<std::int64_t>(skillLevel, 0)));
  }
  // Comes after the loop so that the weapon skill ends at exactly this level, even for a class
  // that does not favour it, as may be so for the brawler's club.
  skills.setLevel(equippedWeaponSkill(c), skillLevel);
  actor.combatSkills = skills;

  BalanceStage stage = stageForLevel(level, equipmentGroup);
  VirtualPlayerGear gear = selectGear(c, stage.equipmentGroup, options.allowUniqueGear);
  // Nothing to wear at all: the lowest group's gear instead.
  if (!gear.armorItemId && (gear.unarmed || (!gear.mainWeaponItemId && !gear.wandItemId))) {
    stage = stageForLevel(level, 1);
    gear = selectGear(c, 1, options.allowUniqueGear);
  }
  // Armour may come from a different group than the weapon. Only the armour is taken from this
  // second selection, and the first choice stays if that selection has none.
  if (options.armorEquipmentGroup && *options.armorEquipmentGroup != stage.equipmentGroup) {
    const VirtualPlayerGear armour =
        selectGear(c, stageForLevel(level, *options.armorEquipmentGroup).equipmentGroup, options.allowUniqueGear);
    if (armour.armorItemId) gear.armorItemId = armour.armorItemId;
  }
  const std::int64_t group = equipmentGroup.value_or(stage.equipmentGroup);
  // Without an explicit level, gear of group 8 or higher is enhanced to 20 and lower gear to 0.
  // The group asked for decides this, not the one finally chosen.
  const std::int64_t enhance = options.gearEnhanceLevel.value_or(group >= 8 ? 20 : 0);
  if (c == HunterClass::necromancer && summonCreatureId) {
    actor.capturedSummonCreatureId = summonCreatureId;
    actor.storyFlags.insert_or_assign("consume_soul_first_victim", true);
  }
  wearGear(actor, world, c, gear, enhance, options.gearMaterialTier.value_or(0));
  // Health and mana are filled only after the gear is on, because wearGear ends by applying the
  // combat sheet to the actor.
  actor.hp = actor.maxHp;
  actor.mana = actor.maxMana;
  return level;
}

}  // namespace quill::sim
