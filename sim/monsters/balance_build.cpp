// The balance records a bot's stage is described with, and the reference
// one-handed sword build of a gear group, read from the item catalog.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "sim/monsters/virtual_player_authority.h"

namespace quill::sim {
namespace {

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

// The element at index length / 2: for an even length the upper middle.
std::optional<std::int64_t> median(std::vector<std::int64_t> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

nlohmann::ordered_json BenchmarkBuild::toJson() const {
  nlohmann::ordered_json j;
  j["classId"] = classId;
  j["level"] = level;
  j["armor"] = armor;
  if (flatElementalResistance > 0) j["flatElementalResistance"] = flatElementalResistance;
  j["oneHandDamage"] = oneHandDamage;
  j["offHandDamage"] = offHandDamage;
  j["twoHandDamage"] = twoHandDamage;
  j["oneHandUpgradeLevel"] = 0;
  j["offHandUpgradeLevel"] = 0;
  j["twoHandUpgradeLevel"] = 0;
  j["physicalProficiency"] = physicalProficiency;
  j["elementProficiency"] = nlohmann::ordered_json::object();
  j["partySize"] = partySize;
  j["combatUptimePercent"] = combatUptimePercent;
  j["weaponMode"] = weaponModeText(weaponMode);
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

BalanceReferenceBuild::ReferenceGear BalanceReferenceBuild::_selectReferenceGear(std::int64_t group) {
  ReferenceGear gear;
  const ItemBalanceEntry* sword = nullptr;
  const ItemBalanceEntry* armor = nullptr;
  std::vector<std::int64_t> light, medium, heavy;
  for (const auto& [id, item] : ItemBalanceData::byId()) {
    (void)id;
    if (item.group != group) continue;
    if (item.kind == ItemKind::weapon && item.weaponFamily == "sword" && !item.twoHanded) {
      if (sword == nullptr || item.damage > sword->damage) sword = &item;
    } else if (item.kind == ItemKind::armor && item.armorSubclass) {
      const std::string& sub = *item.armorSubclass;
      if (sub == "light") {
        light.push_back(item.armor);
      } else if (sub == "armor") {
        medium.push_back(item.armor);
        if (armor == nullptr || item.armor > armor->armor) armor = &item;
      } else if (sub == "heavy") {
        heavy.push_back(item.armor);
      }
    }
  }
  if (sword != nullptr) gear.oneHandDamage = sword->damage;
  if (armor != nullptr) gear.armor = armor->armor;
  gear.armorLight = median(std::move(light));
  gear.armorMedium = median(std::move(medium));
  gear.armorHeavy = median(std::move(heavy));
  return gear;
}

BenchmarkBuild BalanceReferenceBuild::forStageWithEquipmentGroup(std::int64_t group, std::int64_t level,
                                                                 const ElementProgression& progression) {
  const ReferenceGear gear = _selectReferenceGear(group);
  BenchmarkBuild b;
  b.classId = "swordsman";
  b.level = level;
  b.armor = gear.armor;
  b.oneHandDamage = gear.oneHandDamage;
  b.physicalProficiency = progression.physicalOutgoingRating(WeaponFamily::sword);
  b.armorLight = gear.armorLight;
  b.armorMedium = gear.armorMedium;
  b.armorHeavy = gear.armorHeavy;
  return b;
}

BenchmarkBuild BalanceReferenceBuild::forStage(std::int64_t level, const ElementProgression& progression,
                                               const BalanceStage& stage) {
  return forStageWithEquipmentGroup(stage.equipmentGroup, level, progression);
}

}  // namespace quill::sim
