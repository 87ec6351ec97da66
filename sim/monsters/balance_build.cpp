// The balance records a bot's stage is described with.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "sim/monsters/virtual_player_authority.h"

namespace quill::sim {
namespace {

// Any value other than twoHand and dual comes out as "1h"; oneHand leaves the switch so that the
// final return covers it and values outside the enum.
const char* weaponModeText(BenchmarkWeaponMode m) {
  switch (m) {
    case BenchmarkWeaponMode::twoHand:
      return "2h";
    case BenchmarkWeaponMode::dual:
      return "dual";
    case BenchmarkWeaponMode::oneHand:
      break;
  }
  return "1h";
}

}  // namespace

// ordered_json keeps keys in the order of insertion, so moving these lines changes the written
// record.
nlohmann::ordered_json BenchmarkBuild::toJson() const {
  nlohmann::ordered_json j;
  j["classId"] = classId;
  j["level"] = level;
  j["armor"] = armor;
  // Left out at zero or below, unlike the damage fields, which are written even at 0.
  if (flatElementalResistance > 0) j["flatElementalResistance"] = flatElementalResistance;
  j["oneHandDamage"] = oneHandDamage;
  j["offHandDamage"] = offHandDamage;
  j["twoHandDamage"] = twoHandDamage;
  j["oneHandUpgradeLevel"] = 0;
  j["offHandUpgradeLevel"] = 0;
  j["twoHandUpgradeLevel"] = 0;
  j["physicalProficiency"] = physicalProficiency;
  // An explicit object, because a default ordered_json value would be written as null, not {}.
  j["elementProficiency"] = nlohmann::ordered_json::object();
  j["partySize"] = partySize;
  j["combatUptimePercent"] = combatUptimePercent;
  j["weaponMode"] = weaponModeText(weaponMode);
  // These test presence, not value: a stored 0 is written, an empty optional gives no key.
  if (armorLight) j["armorLight"] = *armorLight;
  if (armorMedium) j["armorMedium"] = *armorMedium;
  if (armorHeavy) j["armorHeavy"] = *armorHeavy;
  return j;
}

nlohmann::ordered_json BalanceStage::toJson() const {
  nlohmann::ordered_json j;
  j["group"] = group;
  j["label"] = label;
  j["levelSeedMin"] = levelSeedMin;
  j["levelSeedMax"] = levelSeedMax;
  j["targetMinutesPerLevel"] = targetMinutesPerLevel;
  j["equipmentGroup"] = equipmentGroup;
  j["benchmark"] = benchmark.toJson();
  return j;
}

}  // namespace quill::sim
