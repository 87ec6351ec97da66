/*
 * Converts a trade offer row to ordered JSON and back through the record_json readers, and builds
 * seeded sample rows.
 */
#include "sim/economy/trade_records.h"

#include <nlohmann/json.hpp>

#include "sim/world/record_json.h"

namespace quill::sim {

using record_json::Json;

Json TradeOfferLine::toJson(const TradeOfferLine& line) {
  Json o = Json::object();
  o["itemInstanceId"] = record_json::text(line.itemInstanceId);
  o["quantity"] = line.quantity;
  if (line.itemClassId) o["itemClassId"] = *line.itemClassId;
  return o;
}

TradeOfferLine TradeOfferLine::fromJson(const Json& value) {
  TradeOfferLine line;
  line.itemInstanceId = record_json::stringOr(value, "itemInstanceId");
  line.quantity = record_json::intOr(value, "quantity", 0);
  line.itemClassId = record_json::optionalInt(value, "itemClassId");
  return line;
}

TradeOfferLine TradeOfferLine::sample(int seed) {
  // Seed 12 gives an id ending in 2, quantity 15 and class 712; the suffix stays one digit for
  // seeds from zero up.
  return TradeOfferLine{"itm_" + std::string(31, 'b') + std::to_string(seed % 10), 3 + seed, 700 + seed};
}

}  // namespace quill::sim
