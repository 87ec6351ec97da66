#include "sim/items/crafted_item_data.h"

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
      if (!e.is_number() || !(e.get<double>() > 0)) continue;
      const std::int64_t id = saturatingInt(e.get<double>());
      if (id > 0 && !isRetiredItemId(id)) d.passives.push_back(id);
    }
  }
  if (const auto look = number("look"); look && *look > 0) d.look = saturatingInt(*look);
  if (const auto roll = number("roll"); roll && *roll >= 80 && *roll <= 120) d.roll = saturatingInt(*roll);
  if (const auto skin = number("skin"); skin && *skin >= 1 && *skin <= 4) d.skin = saturatingInt(*skin);
  return d;
}

CraftedItemData CraftedItemData::sample(int seed) {
  return CraftedItemData{"Crafted " + std::to_string(seed), {4001 + seed, 4002}, 300 + seed, 100, 2};
}

}  // namespace quill::sim
