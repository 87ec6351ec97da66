/*
 * Turns the data of a crafted item into JSON and back, and scales item stats by it. Writing leaves
 * out unset fields, and reading keeps the defaults for fields that are absent or out of range, so
 * the two agree on what a missing key means. The roll and skin that were read then feed one
 * percentage, which both scaling functions use.
 */
#include "sim/items/crafted_item_data.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/items/item_retirement.h"

namespace quill::sim {

using Json = nlohmann::ordered_json;

Json CraftedItemData::toJson(const CraftedItemData& d) {
  Json o = Json::object();
  o["name"] = d.name;
  if (!d.passives.empty()) o["passives"] = d.passives;
  if (d.look > 0) o["look"] = d.look;
  if (d.roll > 0) o["roll"] = d.roll;
  if (d.skin > 0) o["skin"] = d.skin;
  return o;
}

std::optional<CraftedItemData> CraftedItemData::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto name = v.find("name");
  // The name is the one required field; without it the whole object is refused, while a bad
  // optional field only loses itself.
  if (name == v.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return std::nullopt;
  CraftedItemData d;
  d.name = name->get<std::string>();
  const auto number = [&](const char* key) -> std::optional<double> {
    const auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  if (const auto it = v.find("passives"); it != v.end() && it->is_array()) {
    for (const auto& e : *it) {
      // Written as a negated test so that NaN is skipped along with zero and negative ids.
      if (!e.is_number() || !(e.get<double>() > 0)) continue;
      const std::int64_t id = saturatingInt(e.get<double>());
      // Tested again as an integer, since that is the form stored and looked up among the retired
      // ids.
      if (id > 0 && !RetiredItems::isRetired(id)) d.passives.push_back(id);
    }
  }
  if (const auto look = number("look"); look && *look > 0) d.look = saturatingInt(*look);
  // A roll outside 80 to 120 is dropped, not clamped: 130 leaves 0, which statPercent reads as
  // 100.
  if (const auto roll = number("roll"); roll && *roll >= 80 && *roll <= 120) d.roll = saturatingInt(*roll);
  if (const auto skin = number("skin"); skin && *skin >= 1 && *skin <= 4) d.skin = saturatingInt(*skin);
  return d;
}

CraftedItemData CraftedItemData::sample(int seed) {
  return CraftedItemData{"Crafted " + std::to_string(seed), {4001 + seed, 4002}, 300 + seed, 100, 2};
}

std::int64_t CraftedItemData::statPercent() const noexcept {
  static constexpr std::int64_t kSkinBonus[] = {0, 5, 10, 15, 30};
  const std::int64_t base = roll < 1 ? 100 : roll;
  const std::int64_t bonus = skin >= 0 && skin <= 4 ? kSkinBonus[skin] : 0;
  return base + bonus;
}

std::int64_t CraftedItemData::rolledStat(std::int64_t value, const std::optional<CraftedItemData>& craft) noexcept {
  if (!craft || value < 1) return value;
  const std::int64_t percent = craft->statPercent();
  if (percent == 100) return value;
  // A value of 25 with roll 110 and no skin gives 27.5, stored as 28.
  const double scaled = std::round(static_cast<double>(value) * static_cast<double>(percent) / 100.0);
  return std::max<std::int64_t>(1, saturatingInt(scaled));
}

double CraftedItemData::rolledRate(const std::optional<CraftedItemData>& craft, double rate) noexcept {
  if (!craft) return rate;
  const std::int64_t percent = craft->statPercent();
  if (percent == 100) return rate;
  // Rates stay fractional and have no minimum: 2.0 with roll 100 and skin 2 becomes 2.2.
  return rate * static_cast<double>(percent) / 100.0;
}

CraftedItemData CraftedItemData::withPassive(std::int64_t riteId) const {
  CraftedItemData d = *this;
  d.passives.push_back(riteId);
  return d;
}

}  // namespace quill::sim
