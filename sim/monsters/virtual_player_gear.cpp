// Which items of the catalog a bot of a class wears for its gear group: the
// best of the highest group that has one, per slot.
#include <algorithm>

#include "imports/item_balance.h"
#include "imports/weapon_family.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/items/gear_rules.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kBotAmmoCount = 200;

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

bool isWeaponSkill(CombatSkill s) {
  return s == CombatSkill::bareHanded || s == CombatSkill::dagger || s == CombatSkill::sword ||
         s == CombatSkill::axe || s == CombatSkill::club || s == CombatSkill::distance;
}

bool favours(HunterClass c, CombatSkill s) {
  const auto skills = HunterClassRules::favoredSkills(c);
  return std::find(skills.begin(), skills.end(), s) != skills.end();
}

bool usesSpells(HunterClass c) {
  if (hunterClassRole(c) == HunterClassRole::mage || c == HunterClass::necromancer || c == HunterClass::vampire) {
    return true;
  }
  for (const CombatSkill s : HunterClassRules::favoredSkills(c)) {
    if (!isWeaponSkill(s)) return true;
  }
  return false;
}

bool weaponAllowed(HunterClass c, WeaponFamily f, const ItemBalanceEntry& item, bool twoHandOnly, bool oneHandOnly) {
  if (twoHandOnly && !item.twoHanded) return false;
  if (oneHandOnly && item.twoHanded) return false;
  if (c == HunterClass::brawler) return false;
  if (c == HunterClass::axeman) return f == WeaponFamily::axe;
  const auto skill = skillOfFamily(f);
  return skill && favours(c, *skill);
}

struct Pick {
  const ItemBalanceEntry* ammo = nullptr;
  const ItemBalanceEntry* armor = nullptr;
  const ItemBalanceEntry* wand = nullptr;
  const ItemBalanceEntry* weapon = nullptr;
};

Pick pickGear(HunterClass c, std::int64_t group, bool allowUnique) {
  const std::optional<std::string> classId{std::string(hunterClassId(c))};
  const ArmorSubclass preferred = ArmorEligibility::preferredSubclass(classId);
  const bool twoHandOnly = c == HunterClass::swordsman;
  const bool oneHandOnly = c == HunterClass::stalker;
  const bool spells = usesSpells(c);
  Pick pick;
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
        if (*family == WeaponFamily::wand) {
          if (spells && better(inGroup.wand, item.damage, inGroup.wand ? inGroup.wand->damage : 0)) inGroup.wand = &item;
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
    if (pick.ammo == nullptr) pick.ammo = inGroup.ammo;
    if (pick.armor == nullptr) pick.armor = inGroup.armor;
    if (pick.wand == nullptr) pick.wand = inGroup.wand;
    if (pick.weapon == nullptr) pick.weapon = inGroup.weapon;
  }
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
  if (c != HunterClass::swordsman && usesSpells(c) && c != HunterClass::vampire && pick.wand != nullptr) {
    main = pick.wand;
  }
  out.unarmed = c == HunterClass::brawler && pick.weapon == nullptr;
  if (main != nullptr) out.mainWeaponItemId = main->id;
  if (pick.wand != nullptr) out.wandItemId = pick.wand->id;
  if (pick.armor != nullptr) out.armorItemId = pick.armor->id;
  if (pick.ammo != nullptr) out.ammoItemId = pick.ammo->id;
  out.weaponFamily = main != nullptr && main->weaponFamily ? *main->weaponFamily : out.unarmed ? "unarmed" : "none";
  if (c == HunterClass::stalker && main != nullptr && !main->twoHanded) out.offHandItemId = main->id;
  return out;
}

void VirtualPlayerLoadout::wearGear(HeadlessActor& actor, HeadlessDungeonState& world, HunterClass c,
                                    const VirtualPlayerGear& gear, std::int64_t group) {
  const std::int64_t enhance = group >= 8 ? 20 : 0;
  const auto entry = [&](std::int64_t itemClassId, std::int64_t count) {
    HeadlessInventoryEntry e;
    e.itemClassId = itemClassId;
    e.count = count;
    e.enhanceLevel = enhance;
    return e;
  };
  actor.equipment.clear();
  const std::optional<std::int64_t> main = gear.mainWeaponItemId ? gear.mainWeaponItemId : gear.wandItemId;
  if (main && !gear.unarmed) actor.equipment[kSlotMainHand] = entry(*main, 1);
  if (gear.offHandItemId) actor.equipment[kSlotSecondHand] = entry(*gear.offHandItemId, 1);
  if (gear.armorItemId) actor.equipment[kSlotBody] = entry(*gear.armorItemId, 1);
  if (gear.ammoItemId && (gear.weaponFamily == "distance" || c == HunterClass::archer)) {
    actor.equipment[kSlotAmmo] = entry(*gear.ammoItemId, kBotAmmoCount);
  }
  CombatSheetAuthority::applyToActor(world, actor);
}

}  // namespace quill::sim
