#pragma once
// Backpack upgrades: eight tiers bought in order, each raising the bag's
// capacity. A tier is owned when its story flag is set and every lower tier
// is owned, so a stray flag for a high tier alone grants nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/world/headless_actor.h"

namespace quill::sim {

using StoryFlags = OrderedMap<std::string, StoryFlagValue>;

struct BackpackTier {
  std::int64_t slots = 0;
  std::int64_t priceGold = 0;
};

struct BackpackUpgrade {
  static constexpr std::int64_t kBaseSlots = 25;
  static constexpr std::array<BackpackTier, 8> kTiers = {{{35, 5'000},
                                                          {45, 26'000},
                                                          {55, 130'000},
                                                          {65, 690'000},
                                                          {75, 3'600'000},
                                                          {85, 19'000'000},
                                                          {95, 97'000'000},
                                                          {105, 500'000'000}}};

  // "backpack.slots." + the tier's slot count.
  [[nodiscard]] static std::string flagFor(const BackpackTier& tier);
  [[nodiscard]] static std::int64_t ownedTierCount(const StoryFlags& flags);
  [[nodiscard]] static std::optional<std::int64_t> upgradedSize(const StoryFlags& flags);
  [[nodiscard]] static std::int64_t sizeFor(const StoryFlags& flags) {
    return upgradedSize(flags).value_or(kBaseSlots);
  }
  [[nodiscard]] static std::optional<BackpackTier> nextTier(const StoryFlags& flags);
  // Decimal digits with "," between groups of three from the right.
  [[nodiscard]] static std::string formatGold(std::int64_t gold);
  // "You need " + the formatted price + " gold for that."
  [[nodiscard]] static std::string notEnoughGoldMessage(const BackpackTier& tier);
};

}  // namespace quill::sim
