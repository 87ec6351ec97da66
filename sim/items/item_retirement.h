#pragma once
// Retired item class ids: items taken out of the game that a stored or sent
// record may still name. A fixed list, plus whatever the item catalog marks
// as retired once it has loaded.
#include <cstdint>

namespace quill::sim {

[[nodiscard]] bool isRetiredItemId(std::int64_t itemClassId);

// The item catalog installs its lookup when it loads; nullptr removes it.
using RetiredItemLookup = bool (*)(std::int64_t itemClassId);
void setCatalogRetiredItemLookup(RetiredItemLookup lookup);

}  // namespace quill::sim
