/*
 * Builds, compares and edits loot filters. Values from outside go through sanitize, which enforces
 * the bounds and the list of known wand elements; the other methods take the fields as they are.
 * The excluded elements are kept in a vector but treated as a set, which is why additions look for
 * the name first.
 */
#include "sim/items/loot_filter_config.h"

#include <algorithm>

namespace quill::sim {

const std::vector<std::string>& wandElementNames() {
  // sample picks from this list by index and sanitize accepts only these exact spellings, so a
  // renamed element would be dropped from filters that still use the old name.
  static const std::vector<std::string> names = {"blood", "fire", "ice", "lightning", "earth", "death"};
  return names;
}

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool LootFilterConfig::operator==(const LootFilterConfig& o) const {
  if (minGroup != o.minGroup || minMaterialTier != o.minMaterialTier || pickConsumables != o.pickConsumables ||
      pickGold != o.pickGold || pickUniques != o.pickUniques || autoReadRecipes != o.autoReadRecipes ||
      skipKnownRecipes != o.skipKnownRecipes || excludedWandElements.size() != o.excludedWandElements.size()) {
    return false;
  }
  // Both directions are needed because the fields are public and a list could hold a repeat: fire,
  // fire against fire, ice has equal sizes and passes one way only.
  return std::all_of(excludedWandElements.begin(), excludedWandElements.end(),
                     [&](const std::string& e) { return contains(o.excludedWandElements, e); }) &&
         std::all_of(o.excludedWandElements.begin(), o.excludedWandElements.end(),
                     [&](const std::string& e) { return contains(excludedWandElements, e); });
}

LootFilterConfig LootFilterConfig::sanitize(const LootFilterArgs& a) {
  LootFilterConfig f;
  // A minimum of 14 becomes 10 and -2 becomes 0.
  f.minGroup = std::clamp<std::int64_t>(a.minGroup, 0, kMaxMinGroup);
  f.minMaterialTier = std::clamp<std::int64_t>(a.minMaterialTier, 0, kMaxMinMaterialTier);
  f.pickConsumables = a.pickConsumables;
  f.pickGold = a.pickGold;
  f.pickUniques = a.pickUniques;
  for (const auto& e : a.excludedWandElements) {
    // The first occurrence wins and keeps its place: fire, mud, fire becomes just fire.
    if (contains(wandElementNames(), e) && !contains(f.excludedWandElements, e)) f.excludedWandElements.push_back(e);
  }
  f.autoReadRecipes = a.autoReadRecipes;
  f.skipKnownRecipes = a.skipKnownRecipes;
  return f;
}

LootFilterConfig LootFilterConfig::sanitized() const {
  // The values are matched by position, so they must follow the field order of LootFilterArgs; two
  // swapped flags would still compile.
  return sanitize({minGroup, minMaterialTier, pickConsumables, pickGold, pickUniques, excludedWandElements,
                   autoReadRecipes, skipKnownRecipes});
}

bool LootFilterConfig::picksWandElement(const std::string& element) const {
  return !contains(excludedWandElements, element);
}

// The name is not checked against the wand elements, so an unknown one stays in the copy until it
// is sanitized.
LootFilterConfig LootFilterConfig::withWandElement(const std::string& element, bool picked) const {
  LootFilterConfig copy = *this;
  if (picked) {
    std::erase(copy.excludedWandElements, element);
  } else if (!contains(copy.excludedWandElements, element)) {
    copy.excludedWandElements.push_back(element);
  }
  return copy;
}

// Gives every field a value other than its default, so a field lost in copying shows up. Seed 12
// gives group 1 + 2 = 3, tier 1 + 5 = 6 and the elements blood and fire.
LootFilterConfig LootFilterConfig::sample(int seed) {
  const auto& names = wandElementNames();
  const auto n = static_cast<std::size_t>(seed < 0 ? -seed : seed);
  LootFilterConfig f;
  f.minGroup = 1 + static_cast<std::int64_t>(n % kMaxMinGroup);
  f.minMaterialTier = 1 + static_cast<std::int64_t>(n % kMaxMinMaterialTier);
  f.pickConsumables = false;
  f.pickGold = false;
  f.pickUniques = false;
  f.excludedWandElements = {names[n % names.size()], names[(n + 1) % names.size()]};
  f.autoReadRecipes = true;
  f.skipKnownRecipes = true;
  return f;
}

}  // namespace quill::sim
