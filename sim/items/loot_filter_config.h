#pragma once
// A character's loot filter: which ground loot automatic pickups take.
#include <cstdint>
#include <string>
#include <vector>

namespace quill::sim {

// What a filter is built from before the bounds are applied.
struct LootFilterArgs {
  std::int64_t minGroup = 0;
  std::int64_t minMaterialTier = 0;
  bool pickConsumables = true;
  bool pickGold = true;
  bool pickUniques = true;
  std::vector<std::string> excludedWandElements{};
  bool autoReadRecipes = false;
  bool skipKnownRecipes = false;
};

struct LootFilterConfig {
  std::int64_t minGroup = 0;         // 0 takes every item group
  std::int64_t minMaterialTier = 0;  // 0 takes every weapon material
  bool pickConsumables = true;
  bool pickGold = true;
  bool pickUniques = true;
  // A set: each name once, in the order it first came, which is the order it
  // is written in.
  std::vector<std::string> excludedWandElements{};
  bool autoReadRecipes = false;
  bool skipKnownRecipes = false;

  static constexpr std::int64_t kMaxMinGroup = 10;
  static constexpr std::int64_t kMaxMinMaterialTier = 7;

  // The element sets compare as sets: their order does not matter.
  [[nodiscard]] bool operator==(const LootFilterConfig& other) const;

  // Clamps the two minimums and keeps, once each, only the element names a
  // wand can have; never fails.
  [[nodiscard]] static LootFilterConfig sanitize(const LootFilterArgs& args);
  [[nodiscard]] LootFilterConfig sanitized() const;

  // Whether wands of `element` are picked up: it is not excluded.
  [[nodiscard]] bool picksWandElement(const std::string& element) const;
  // A copy that picks up wands of `element` (true) or leaves them (false).
  [[nodiscard]] LootFilterConfig withWandElement(const std::string& element, bool picked) const;

  [[nodiscard]] static LootFilterConfig sample(int seed);
};

// The attack elements a wand can have, in the order the filter screen shows them.
[[nodiscard]] const std::vector<std::string>& wandElementNames();

}  // namespace quill::sim
