/*
 * Works out a bag's capacity and next purchase from story flags alone. The size and next-tier
 * queries both rest on ownedTierCount, used as an index into kTiers.
 */
#include "sim/items/backpack_upgrade.h"

namespace quill::sim {
namespace {

// A flag holding a non-bool value counts as unset; std::get would throw on it without the check
// before it.
bool flagSet(const StoryFlags& flags, const std::string& name) {
  const StoryFlagValue* v = flags.get(name);
  return v != nullptr && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

}  // namespace

std::string BackpackUpgrade::flagFor(const BackpackTier& tier) {
  return "backpack.slots." + std::to_string(tier.slots);
}

// Stops at the first gap: with the 35 and 55 flags set but not 45, the count is 1, the size 35 and
// the next tier 45.
std::int64_t BackpackUpgrade::ownedTierCount(const StoryFlags& flags) {
  std::int64_t owned = 0;
  for (const BackpackTier& t : kTiers) {
    if (!flagSet(flags, flagFor(t))) break;
    ++owned;
  }
  return owned;
}

std::optional<std::int64_t> BackpackUpgrade::upgradedSize(const StoryFlags& flags) {
  const std::int64_t owned = ownedTierCount(flags);
  if (owned == 0) return std::nullopt;
  return kTiers[static_cast<std::size_t>(owned - 1)].slots;
}

std::optional<BackpackTier> BackpackUpgrade::nextTier(const StoryFlags& flags) {
  const std::int64_t owned = ownedTierCount(flags);
  if (owned >= static_cast<std::int64_t>(kTiers.size())) return std::nullopt;
  return kTiers[static_cast<std::size_t>(owned)];
}

std::string BackpackUpgrade::formatGold(std::int64_t gold) {
  const bool negative = gold < 0;
  std::string digits = std::to_string(gold);
  if (negative) digits.erase(0, 1);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // For 26000, n is 5 and the comma goes in before index 2, giving 26,000.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

std::string BackpackUpgrade::notEnoughGoldMessage(const BackpackTier& tier) {
  return "You need " + formatGold(tier.priceGold) + " gold for that.";
}

}  // namespace quill::sim
