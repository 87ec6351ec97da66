#pragma once
// What the salvager gives for one unit of an item: enhancement jewels turn
// into potions, regular crystal shards into gold and jewels, offer-altar
// items into gold, and gear into gold, jewels, soul shards for uniques and a
// refund of half of what was invested in it. Randomness comes in as a
// function drawing an integer in [0, n).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imports/item_kind.h"
#include "sim/items/crafted_item_data.h"

namespace quill::sim {

using NextInt = std::int64_t (*)(void* context, std::int64_t bound);

// Draws from an injected source; the context is the source.
struct SalvageRandom {
  NextInt next = nullptr;
  void* context = nullptr;
  [[nodiscard]] std::int64_t operator()(std::int64_t bound) const { return next(context, bound); }
};

struct SalvageGrant {
  std::int64_t classId = 0;
  std::int64_t count = 1;
  bool operator==(const SalvageGrant&) const = default;
};

struct SalvageEnhanceGemExpectation {
  double jewelsA = 0;
  double jewelsB = 0;
};
using SalvageGemRefundExpectation = SalvageEnhanceGemExpectation;

inline constexpr std::int64_t kBlessedGem = 8504;
inline constexpr std::int64_t kSoulGem = 8505;
inline constexpr std::int64_t kSoulShard = 8536;
inline constexpr std::int64_t kGreaterHealthPotion = 290;
inline constexpr std::int64_t kGreaterManaPotion = 291;

[[nodiscard]] constexpr bool isSalvageableJewel(std::int64_t id) noexcept {
  return id == kBlessedGem || id == kSoulGem;
}
[[nodiscard]] bool isOfferAltairSalvageItem(std::int64_t id);
[[nodiscard]] bool salvageGearKindAccepted(ItemKind kind, bool unique) noexcept;
[[nodiscard]] std::int64_t salvageGoldForGroup(std::int64_t group, bool unique = false) noexcept;
[[nodiscard]] std::vector<SalvageGrant> outputsForGroup(std::int64_t group, const SalvageRandom& nextInt);
[[nodiscard]] SalvageGrant _randomRegularJewel(const SalvageRandom& nextInt);
[[nodiscard]] std::vector<SalvageGrant> salvageSoulShardGrants(std::int64_t group, bool unique);
[[nodiscard]] SalvageEnhanceGemExpectation expectedEnhanceGemsToLevel(std::int64_t enhanceLevel) noexcept;
[[nodiscard]] SalvageGemRefundExpectation salvageGemRefundExpectation(std::int64_t enhanceLevel) noexcept;
[[nodiscard]] std::vector<SalvageGrant> _flooredGrants(std::int64_t classId, double amount);
[[nodiscard]] std::vector<SalvageGrant> salvageGemRefunds(std::int64_t enhanceLevel, std::int64_t group,
                                                          const SalvageRandom& nextInt, bool unique);
[[nodiscard]] std::vector<SalvageGrant> salvageJewelPotionGrants(std::int64_t jewelClassId, std::int64_t count = 1);
[[nodiscard]] std::int64_t salvageGoldForRegularShard(std::int64_t classId) noexcept;
[[nodiscard]] std::vector<SalvageGrant> salvageRegularShardJewels(const SalvageRandom& nextInt, std::int64_t classId);
[[nodiscard]] std::int64_t salvageGoldForOfferAltairItem(std::optional<std::int64_t> classId);
[[nodiscard]] bool isMonsterCollectible(std::int64_t classId) noexcept;

// What was put into an item beyond its base value, estimated from its fields.
struct ItemInvestment {
  std::int64_t gold = 0;
  // Material class id to units, in the order they were first added.
  std::vector<std::pair<std::int64_t, std::int64_t>> materials;

  // The half that salvage returns: floors of half, materials of 1 or more only.
  [[nodiscard]] ItemInvestment refund() const;
  // The materials as grants, class ids ascending.
  [[nodiscard]] std::vector<SalvageGrant> grants() const;
  void addMaterial(std::int64_t classId, std::int64_t units);
};

struct SalvageInvestment {
  // Forging and its rites, enhancement above level 9, opened sockets and
  // bound shards, each priced by the cost rules of today.
  [[nodiscard]] static ItemInvestment of(const std::vector<std::int64_t>& appliedShardClassIds,
                                         const std::optional<std::string>& attackElement,
                                         const std::optional<CraftedItemData>& craft, std::int64_t enhanceLevel,
                                         std::int64_t itemClassId);
};

}  // namespace quill::sim
