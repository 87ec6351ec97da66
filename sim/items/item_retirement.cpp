/*
 * Answers whether a class id is retired, from a fixed list first and then from the installed
 * catalog lookup, and strips such ids from JSON lists. The fixed ids count as retired even while
 * no lookup is installed.
 */
#include "sim/items/item_retirement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"

namespace quill::sim {
namespace {

// Class ids retired from the pack; kept so old saves and peers read cleanly.
constexpr std::array<std::int64_t, 3> kRetiredIds = {1999, 2999, 3999};

std::atomic<RetiredItemLookup> g_catalogLookup{nullptr};

}  // namespace

bool isRetiredItemId(std::int64_t itemClassId) {
  if (std::find(kRetiredIds.begin(), kRetiredIds.end(), itemClassId) != kRetiredIds.end()) return true;
  const RetiredItemLookup lookup = g_catalogLookup.load(std::memory_order_acquire);
  return lookup != nullptr && lookup(itemClassId);
}

std::optional<std::vector<std::int64_t>> withoutRetired(const nlohmann::ordered_json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::int64_t> out;
  for (const auto& v : value) {
    // Entries that are not positive numbers are skipped without failing the list.
    if (!v.is_number() || !(v.get<double>() > 0)) continue;
    const std::int64_t id = saturatingInt(v.get<double>());
    // Tested again after the cut, since 0.5 passes the first test but becomes 0. A list of 2999,
    // 0.5 and "x" gives an empty list, not nullopt.
    if (id > 0 && !isRetiredItemId(id)) out.push_back(id);
  }
  return out;
}

void setCatalogRetiredItemLookup(RetiredItemLookup lookup) {
  g_catalogLookup.store(lookup, std::memory_order_release);
}

}  // namespace quill::sim
