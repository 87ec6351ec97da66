/*
 * Sorts item class ids into coin metals by fixed id ranges and gives each metal's canonical id and
 * worth in gold.
 */
#include "sim/items/currency.h"

namespace quill::sim {

std::optional<CurrencyMetal> currencyMetalOf(std::int64_t id) noexcept {
  if (id >= 2148 && id <= 2151) return CurrencyMetal::gold;
  if (id >= 2152 && id <= 2155) return CurrencyMetal::platinum;
  if (id >= 2156 && id <= 2159) return CurrencyMetal::crystal;
  return std::nullopt;
}

std::int64_t canonicalCurrencyClassId(std::int64_t id) noexcept {
  // Ids that are no coin also land in the gold case, which tells them apart: 2149 becomes 2151,
  // while 2160 comes back unchanged.
  switch (currencyMetalOf(id).value_or(CurrencyMetal::gold)) {
    case CurrencyMetal::gold:
      return isCurrencyClassId(id) ? 2151 : id;
    case CurrencyMetal::platinum:
      return 2155;
    case CurrencyMetal::crystal:
      return 2159;
  }
  return id;
}

std::int64_t currencyUnitGold(CurrencyMetal metal) noexcept {
  switch (metal) {
    case CurrencyMetal::gold:
      return 1;
    case CurrencyMetal::platinum:
      return 100;
    case CurrencyMetal::crystal:
      return 10000;
  }
  return 1;
}

bool isCurrencyClassId(std::int64_t id) noexcept { return currencyMetalOf(id).has_value(); }

}  // namespace quill::sim
