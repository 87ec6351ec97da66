/*
 * Turns the altar lists of a zone's JSON into records, passing over malformed data instead of
 * throwing. Both parsers fetch their list through listAt, drop entries that lack a required
 * number, and fill the optional fields only when the JSON type matches. Nothing is kept between
 * calls.
 */
#include "sim/items/altar_records.h"

#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// Fractions and oversized numbers are accepted, since the value goes through a double and
// saturatingInt; a quoted "5" counts as missing.
std::optional<std::int64_t> intAt(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return saturatingInt(it->get<double>());
}

// Drops bad elements one by one, so [7, "x", 9] gives {7, 9}. A missing list gives an empty
// vector, which does not disqualify the altar.
std::vector<std::int64_t> idsAt(const Json& o, const char* key) {
  std::vector<std::int64_t> out;
  const auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return out;
  for (const Json& v : *it) {
    if (v.is_number()) out.push_back(saturatingInt(v.get<double>()));
  }
  return out;
}

const Json* listAt(const Json& zone, const char* key) {
  if (!zone.is_object()) return nullptr;
  const auto it = zone.find(key);
  return it != zone.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

std::vector<OfferAltair> parseOfferAltairs(const Json& zoneData) {
  std::vector<OfferAltair> out;
  const Json* list = listAt(zoneData, "offerAltairs");
  if (list == nullptr) return out;
  for (const Json& o : *list) {
    if (!o.is_object()) continue;
    const auto x = intAt(o, "x"), y = intAt(o, "y"), toX = intAt(o, "toX"), toY = intAt(o, "toY"),
               toFloor = intAt(o, "toFloor");
    if (!x || !y || !toX || !toY || !toFloor) continue;
    OfferAltair a{*x, *y, idsAt(o, "itemIds"), idsAt(o, "keyItemIds"), *toX, *toY, *toFloor, std::nullopt};
    // A pocketId of another type leaves the field unset and keeps the altar.
    if (const auto p = o.find("pocketId"); p != o.end() && p->is_string()) a.pocketId = p->get<std::string>();
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<SummonAltair> parseSummonAltairs(const Json& zoneData) {
  std::vector<SummonAltair> out;
  const Json* list = listAt(zoneData, "summonAltairs");
  if (list == nullptr) return out;
  for (const Json& o : *list) {
    if (!o.is_object()) continue;
    const auto x = intAt(o, "x"), y = intAt(o, "y"), creature = intAt(o, "creatureId");
    if (!x || !y || !creature) continue;
    SummonAltair a{*x, *y, idsAt(o, "itemIds"), *creature, std::nullopt, false};
    if (const auto p = o.find("summonPlace"); p != o.end() && p->is_string()) a.summonPlace = p->get<std::string>();
    if (const auto p = o.find("announceToLand"); p != o.end() && p->is_boolean()) a.announceToLand = p->get<bool>();
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace quill::sim
