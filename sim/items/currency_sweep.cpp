/*
 * Converts the coins of an old save, summing coin rows into gold while copying the other rows in
 * order, and blanking coin entries in the hotbar without paying for them.
 */
#include "sim/items/currency_sweep.h"

#include "sim/core/numbers.h"
#include "sim/items/currency.h"

namespace quill::sim {
namespace {

template <class T>
T at(const std::vector<T>& list, std::size_t i, T fallback) {
  return i < list.size() ? list[i] : fallback;
}

}  // namespace

CurrencySweep sweepCurrencyFromInventoryRows(const LegacyInventoryRows& in) {
  CurrencySweep out;
  // The id list sets the number of rows; the other lists may be shorter.
  for (std::size_t i = 0; i < in.itemIds.size(); ++i) {
    const std::int64_t id = in.itemIds[i];
    const std::int64_t count = at<std::int64_t>(in.counts, i, 1);
    if (const auto metal = currencyMetalOf(id)) {
      // Three coins of id 2153 add 300 gold; a negative count adds nothing instead of taking gold
      // away.
      out.gold = saturatingAdd(out.gold, saturatingMul(std::max<std::int64_t>(count, 0), currencyUnitGold(*metal)));
      continue;
    }
    // Every list gets one entry per kept row, so the output lists stay aligned even where the
    // input lists were short.
    LegacyInventoryRows& r = out.rows;
    r.appliedShardIds.push_back(at<std::vector<std::int64_t>>(in.appliedShardIds, i, {}));
    r.attackElements.push_back(at<std::optional<std::string>>(in.attackElements, i, std::nullopt));
    r.counts.push_back(count);
    r.enhancementLevels.push_back(at<std::int64_t>(in.enhancementLevels, i, 0));
    r.itemIds.push_back(id);
    r.materialTiers.push_back(at<std::int64_t>(in.materialTiers, i, 0));
    r.upgradeLevels.push_back(at<std::int64_t>(in.upgradeLevels, i, 0));
    r.wearSeconds.push_back(at<double>(in.wearSeconds, i, -1));
  }
  return out;
}

std::vector<std::optional<std::int64_t>> sweepCurrencyFromHotbar(
    const std::vector<std::optional<std::int64_t>>& hotbar) {
  std::vector<std::optional<std::int64_t>> out = hotbar;
  for (auto& slot : out) {
    // The slot is emptied in place, so later hotbar entries keep their positions.
    if (slot && isCurrencyClassId(*slot)) slot.reset();
  }
  return out;
}

}  // namespace quill::sim
