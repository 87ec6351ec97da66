#pragma once
// Gear's two upgrade axes: the enhance level (0 to 20, shown as " +N") that
// scales a weapon's damage or an armour piece's armour, and the material tier
// (0 to 7) that picks the material of its art and name; plus the rolls of the
// two risky upgrade items and their failure banners.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quill::sim {

class Random;

class WeaponUpgrade {
 public:
  static constexpr std::int64_t kMaxEnhance = 20;
  static constexpr std::int64_t kMaxTier = 7;

  [[nodiscard]] static std::int64_t clampEnhance(std::int64_t level) noexcept;
  [[nodiscard]] static std::int64_t clampTier(std::int64_t tier) noexcept;
  // Grows by the larger of the step and a twentieth (rounded up) per level,
  // with a bonus factor from level 11 on; 0 ... 9999.
  [[nodiscard]] static std::int64_t scaledStat(std::int64_t base, std::int64_t level, std::int64_t minimumStep) noexcept;
  [[nodiscard]] static std::string displayName(std::string_view name, std::int64_t level);
  [[nodiscard]] static std::string stripMaterialPrefix(std::string_view name);
  [[nodiscard]] static std::string_view materialLabel(std::int64_t tier) noexcept;
  [[nodiscard]] static std::string_view armorMaterialLabel(std::int64_t tier) noexcept;
  // Armour labels for "armor", "helmet", "trousers" and "boots"; weapon labels otherwise.
  [[nodiscard]] static std::string_view materialLabelFor(std::string_view kind, std::int64_t tier) noexcept;
  [[nodiscard]] static std::string_view sheetForTier(std::int64_t tier) noexcept;

  [[nodiscard]] static bool canApplySoulGem(std::int64_t level) noexcept;
  [[nodiscard]] static bool canApplyBlessedGem(std::int64_t level) noexcept;
  [[nodiscard]] static double blessedGemChance(std::int64_t level) noexcept;
  // (new level, success); nothing is drawn when the roll is not allowed.
  [[nodiscard]] static std::pair<std::int64_t, bool> rollJewelOfBless(std::int64_t level, Random& random);
  [[nodiscard]] static std::pair<std::int64_t, bool> rollBlessedGem(std::int64_t level, Random& random);

  [[nodiscard]] static std::string blessFailureBanner(std::string_view name);
  [[nodiscard]] static std::string blessedFailureBanner(std::string_view name, std::int64_t levelBefore,
                                                        std::int64_t levelAfter);
};

}  // namespace quill::sim
