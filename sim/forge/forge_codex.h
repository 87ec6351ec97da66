#pragma once
// The codex of forge recipes: the patterns and rites a character may forge
// with, which the recipe items of the catalog teach.
#include <cstdint>
#include <vector>

namespace quill::sim {

class ForgeCodex {
 public:
  // Every item of the catalog that teaches a forge recipe and is still in
  // the game, ascending.
  [[nodiscard]] static std::vector<std::int64_t> allRecipeItemIds();
};

}  // namespace quill::sim
