#include "sim/combat/gear_auras.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "imports/item_kind.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/progression/skill_loadout.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

namespace {

using Json = nlohmann::ordered_json;

double percentAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v <= 0) return 0;
  return std::min(v, GearAuras::kMaxRagePercent);
}

}  // namespace

GearAuras gearAurasOf(const HeadlessActor& a) {
  GearAuras auras;
  for (const auto& [slot, entry] : a.equipment) {
    const ItemBalanceEntry* def = ItemBalanceData::entryFor(entry.itemClassId);
    if (def != nullptr && isBodyKind(def->kind) && EquippedDefense::isUniqueGear(def->unique, entry.craft)) {
      auras.uniqueArmor = true;
      break;
    }
  }
  if (a.hunterClassId) {
    const auto loadout = loadoutFor(a);
    if (loadout != nullptr) {
      auras.rageMaximum = std::clamp(loadout->axeRageMaxBonusPercent(), 0.0, GearAuras::kMaxRagePercent);
      auras.rage = std::clamp(loadout->axeRageBonusPercent(static_cast<double>(a.hp), static_cast<double>(a.maxHp)),
                              0.0, GearAuras::kMaxRagePercent);
      if (!std::isfinite(auras.rageMaximum)) auras.rageMaximum = 0;
      if (!std::isfinite(auras.rage)) auras.rage = 0;
    }
  }
  return auras;
}

Json gearAurasJson(const GearAuras& auras) {
  Json j = Json::object();
  if (auras.uniqueArmor) j["uniqueArmor"] = true;
  if (auras.rageMaximum > 0) j["rageMax"] = auras.rageMaximum;
  if (auras.rage > 0) j["rage"] = auras.rage;
  return j;
}

GearAuras readGearAuras(const Json& j) {
  GearAuras auras;
  if (!j.is_object()) return auras;
  if (const auto it = j.find("uniqueArmor"); it != j.end() && it->is_boolean()) auras.uniqueArmor = it->get<bool>();
  auras.rageMaximum = percentAt(j, "rageMax");
  auras.rage = percentAt(j, "rage");
  return auras;
}

}  // namespace quill::sim
