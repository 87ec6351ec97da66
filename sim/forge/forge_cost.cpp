/*
 * Merges a cost into one payable item map and scales its item counts without touching gold.
 */
#include "sim/forge/forge_cost.h"

#include "sim/core/numbers.h"

namespace quill::sim {

OrderedMap<std::int64_t, std::int64_t> ForgeCost::items() const {
  OrderedMap<std::int64_t, std::int64_t> out = _materials;
  if (_soulShards > 0) out.insert_or_assign(kSoulShardItemClassId, _soulShards);
  return out;
}

ForgeCost ForgeCost::withMaterialsTimes(std::int64_t factor) const {
  // Factor 1 returns an unchanged copy; factor 0 keeps each material with count 0.
  if (factor == 1) return *this;
  OrderedMap<std::int64_t, std::int64_t> scaled;
  for (const auto& [id, count] : _materials) scaled.insert_or_assign(id, saturatingMul(count, factor));
  return ForgeCost(_gold, saturatingMul(_soulShards, factor), std::move(scaled));
}

}  // namespace quill::sim
