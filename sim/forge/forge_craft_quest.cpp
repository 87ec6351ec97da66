/*
 * Chooses the forge pattern that a craft quest hands out and decides which forgings advance the
 * quest. On acceptance the quest's category and the hunter's class pick a craft class, with the
 * worn gear consulted for weapons only; that class and the quest's gear group then lead to one
 * base recipe, which goes into the bag. Counting a forging starts from the recipe used and
 * compares its gear group and category with the quest. No state is kept here, so changing gear
 * between acceptance and forging does not matter.
 */
#include "sim/forge/forge_craft_quest.h"

#include "imports/weapon_family.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_drop_rolls.h"
#include "sim/items/gear_rules.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_class_lookups.h"
#include "sim/progression/hunter_class_rules.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

std::optional<ForgeCraftCategory> categoryNamed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "weapon") return ForgeCraftCategory::weapon;
  if (*text == "armor") return ForgeCraftCategory::armor;
  if (*text == "jewelry") return ForgeCraftCategory::jewelry;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<SimEvent>> ForgeCraftQuest::grantRecipeOnAccept(HeadlessDungeonState& world,
                                                                          const std::string& actorId,
                                                                          const QuestBalanceEntry& quest) {
  HeadlessActor* a = world.actorState(actorId);
  if (a == nullptr) return std::nullopt;
  const HunterClass hunter = hunterClassFromId(a->hunterClassId);
  std::vector<std::int64_t> equipped;
  for (const auto& [slot, entry] : a->equipment) equipped.push_back(entry.itemClassId);
  const std::optional<std::int64_t> recipe = recipeFor(quest, hunter, equipped);
  // A quest that leads to no pattern is still accepted, just without a gift.
  if (!recipe) return std::vector<SimEvent>{};
  // This comes before the room check so that a full bag cannot block a quest whose pattern is
  // already known or carried.
  if (ForgeDropRolls::excludedRecipes(a->forgeCodex, a->inventory).contains(*recipe)) return std::vector<SimEvent>{};
  if (!world.canFitRewardItem(a->id, *recipe)) return std::nullopt;
  world.grantItemToActor(a->id, *recipe, 1);
  // Built after the grant, from an actor that already holds the pattern.
  return std::vector<SimEvent>{SimEvent(equipmentChangedEventFor(a->id, *a))};
}

std::optional<std::int64_t> ForgeCraftQuest::recipeFor(const QuestBalanceEntry& quest, HunterClass hunterClass,
                                                       const std::vector<std::int64_t>& equipped) {
  const std::optional<std::string> key = craftClassFor(quest, hunterClass, equipped);
  if (!key) return std::nullopt;
  return ForgeCrafting::baseRecipeId(*key, gearGroupOf(quest));
}

std::optional<std::string> ForgeCraftQuest::craftClassFor(const QuestBalanceEntry& quest, HunterClass hunterClass,
                                                          const std::vector<std::int64_t>& equipped) {
  // Jewelry quests and unreadable categories give no craft class and so no pattern, yet
  // craftCounts still accepts jewelry forgings.
  const std::optional<ForgeCraftCategory> category = categoryNamed(quest.craftCategory);
  if (category == ForgeCraftCategory::weapon) return weaponClassFor(hunterClass, equipped);
  if (category == ForgeCraftCategory::armor) return armorClassFor(hunterClass);
  return std::nullopt;
}

std::string ForgeCraftQuest::armorClassFor(HunterClass hunterClass) {
  const std::optional<std::string> id = std::string(hunterClassId(hunterClass));
  // Tested from heavy downwards: a hunter who may wear both heavy and armor gets heavy.
  if (ArmorEligibility::hunterClassCanWear(id, ArmorSubclass::heavy)) return "heavy";
  if (ArmorEligibility::hunterClassCanWear(id, ArmorSubclass::armor)) return "armor";
  return "light";
}

std::optional<std::string> ForgeCraftQuest::_equippedWeaponKey(const std::vector<std::int64_t>& equipped) {
  // The first weapon in the given order wins; on acceptance that is the iteration order of the
  // actor's equipment.
  for (const std::int64_t id : equipped) {
    const ForgeCraftClass* c = ForgeCrafting::craftClassOf(id);
    if (c != nullptr && c->category == ForgeCraftCategory::weapon) return std::string(c->key);
  }
  return std::nullopt;
}

std::optional<std::string> ForgeCraftQuest::_weaponKeyForSkill(CombatSkill skill) {
  switch (skill) {
    case CombatSkill::dagger:
      return "dagger";
    case CombatSkill::sword:
      return "sword";
    case CombatSkill::axe:
      return "axe";
    case CombatSkill::club:
    case CombatSkill::staff:
    case CombatSkill::bareHanded:
      return "club";
    case CombatSkill::distance:
      return "distance";
    // No key tells weaponClassFor to try the next favoured skill.
    default:
      return std::nullopt;
  }
}

std::string ForgeCraftQuest::weaponClassFor(HunterClass hunterClass, const std::vector<std::int64_t>& equipped) {
  const std::optional<std::string> wielded = _equippedWeaponKey(equipped);
  // Vampires skip the favoured skills and keep what they wield, or get a sword when they wield no
  // weapon.
  if (hunterClass != HunterClass::vampire) {
    const std::vector<CombatSkill> favoured = HunterClassRules::favoredSkills(hunterClass);
    for (const CombatSkill skill : favoured) {
      const std::optional<std::string> key = _weaponKeyForSkill(skill);
      if (!key) continue;
      if (!wielded) return *key;
      // The first favoured skill with a weapon decides, and later ones are not looked at. The
      // wielded class is kept if its family uses that same skill; otherwise, or if its key does
      // not parse, the skill's own class is taken.
      const std::optional<WeaponFamily> family = tryParseWeaponFamily(*wielded);
      return family && combatSkillForWeaponFamily(*family) == skill ? *wielded : *key;
    }
    // Every favoured skill is magic: the wand is their weapon.
    if (!favoured.empty()) return "wand";
  }
  return wielded.value_or("sword");
}

std::int64_t ForgeCraftQuest::gearGroupOf(const QuestBalanceEntry& quest) noexcept {
  return GearTiers::groupForProgressionGroup(quest.craftGroup);
}

bool ForgeCraftQuest::craftCounts(const QuestBalanceEntry& quest, std::int64_t recipeItemId) {
  if (quest.objective != QuestObjective::craft || !ForgeCrafting::isBaseRecipe(recipeItemId)) return false;
  // The class need not be the granted one: a weapon quest that gave an axe pattern also counts a
  // sword of the same gear group.
  if (ForgeCrafting::patternGearGroup(recipeItemId) != gearGroupOf(quest)) return false;
  const ForgeCraftClass* c = ForgeCrafting::craftClassOfRecipe(recipeItemId);
  const std::optional<ForgeCraftCategory> category = categoryNamed(quest.craftCategory);
  return c != nullptr && category && c->category == *category;
}

}  // namespace quill::sim
