#include "sim/combat/gear_auras.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "imports/item_kind.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/weapon_upgrade.h"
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

// The slots of the hands, as the equipment numbers them.
constexpr std::int64_t kMainHandSlot = 1;
constexpr std::int64_t kAuraSecondHandSlot = 3;

std::optional<HeldLook> heldIn(const HeadlessActor& a, std::int64_t slot) {
  const auto it = a.equipment.find(slot);
  if (it == a.equipment.end() || it->second.itemClassId <= 0) return std::nullopt;
  const HeadlessInventoryEntry& entry = it->second;
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(entry.itemClassId);
  if (def == nullptr) return std::nullopt;
  HeldLook held{.itemClassId = entry.itemClassId,
                .unique = EquippedDefense::isUniqueGear(def->unique, entry.craft),
                .enhanceLevel = std::clamp<std::int64_t>(entry.enhanceLevel, 0, WeaponUpgrade::kMaxEnhance)};
  // A wand glows in the element rolled on it, else its class's.
  if (def->manaPerShot > 0) {
    const std::optional<std::string>& element = entry.attackElement ? entry.attackElement : def->attackElement;
    if (element) held.wandElement = damageElementFromName(*element);
  }
  return held;
}

Json heldJson(const HeldLook& held) {
  Json j{{"item", held.itemClassId}};
  if (held.unique) j["unique"] = true;
  if (held.enhanceLevel > 0) j["enhance"] = held.enhanceLevel;
  if (held.wandElement) j["element"] = std::string(damageElementName(*held.wandElement));
  return j;
}

std::optional<HeldLook> readHeld(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return std::nullopt;
  const auto item = it->find("item");
  if (item == it->end() || !item->is_number_integer()) return std::nullopt;
  const std::int64_t id = item->get<std::int64_t>();
  if (id <= 0 || ItemBalanceData::entryFor(id) == nullptr) return std::nullopt;
  HeldLook held{.itemClassId = id};
  if (const auto u = it->find("unique"); u != it->end() && u->is_boolean()) held.unique = u->get<bool>();
  if (const auto e = it->find("enhance"); e != it->end() && e->is_number_integer()) {
    held.enhanceLevel = std::clamp<std::int64_t>(e->get<std::int64_t>(), 0, WeaponUpgrade::kMaxEnhance);
  }
  if (const auto e = it->find("element"); e != it->end() && e->is_string()) {
    const std::string name = e->get<std::string>();
    const DamageElement element = damageElementFromName(name);
    // Only an element's own name: anything else would read as physical.
    if (damageElementName(element) == name) held.wandElement = element;
  }
  return held;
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
  auras.mainHand = heldIn(a, kMainHandSlot);
  auras.secondHand = heldIn(a, kAuraSecondHandSlot);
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
  if (auras.mainHand) j["mainHand"] = heldJson(*auras.mainHand);
  if (auras.secondHand) j["secondHand"] = heldJson(*auras.secondHand);
  return j;
}

GearAuras readGearAuras(const Json& j) {
  GearAuras auras;
  if (!j.is_object()) return auras;
  if (const auto it = j.find("uniqueArmor"); it != j.end() && it->is_boolean()) auras.uniqueArmor = it->get<bool>();
  auras.rageMaximum = percentAt(j, "rageMax");
  auras.rage = percentAt(j, "rage");
  auras.mainHand = readHeld(j, "mainHand");
  auras.secondHand = readHeld(j, "secondHand");
  return auras;
}

}  // namespace quill::sim
