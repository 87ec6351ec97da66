#include "sim/forge/forge_codex.h"

#include <algorithm>

#include "imports/item_balance.h"
#include "imports/item_catalog.h"

namespace quill::sim {

std::vector<std::int64_t> ForgeCodex::allRecipeItemIds() {
  std::vector<std::int64_t> ids;
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    if (!entry.forgeRecipe || entry.unused) continue;
    // A retired recipe is dropped from every stored codex, so it is never granted.
    if (const ItemData* item = ItemImport::byId(id); item != nullptr && item->retired) continue;
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace quill::sim
