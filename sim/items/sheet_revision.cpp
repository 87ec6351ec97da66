/*
 * Reads and raises a counter in the sheet's JSON; a missing or null field counts as 0, so the
 * first bump stores 1.
 */
#include "sim/items/sheet_revision.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/core/numbers.h"

namespace quill::sim {

std::int64_t sheetRevisionFrom(const nlohmann::ordered_json& sheet) {
  if (!sheet.is_object()) return 0;
  const auto it = sheet.find("sheetRevision");
  if (it == sheet.end() || it->is_null()) return 0;
  if (!it->is_number()) throw std::invalid_argument("sheetRevision must be a number");
  return saturatingInt(it->get<double>());
}

std::int64_t bumpSheetRevision(nlohmann::ordered_json& sheet) {
  const std::int64_t next = saturatingAdd(sheetRevisionFrom(sheet), 1);
  // A null sheet becomes an object here, while an array or a scalar makes the JSON library throw.
  sheet["sheetRevision"] = next;
  return next;
}

}  // namespace quill::sim
