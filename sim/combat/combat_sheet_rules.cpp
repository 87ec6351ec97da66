#include "sim/combat/combat_sheet_rules.h"

#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

void CombatSheetRules::setCombatSheet(HeadlessDungeonState& world, const std::string& actorId,
                                      CombatSheetSnapshot sheet) {
  world.combatSheets.insert_or_assign(actorId, std::move(sheet));
}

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
  if (HeadlessActor* a = world.actorState(in.actorId)) {
    a->armor = in.armor;
    a->physicalDefensePercent = in.physicalResistancePercent;
    a->pvpEnabled = in.pvpEnabled;
  }
}

}  // namespace quill::sim
