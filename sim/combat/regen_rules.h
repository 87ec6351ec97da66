#pragma once
// The small numbers the world's regeneration tick and the hero and item
// cards share: a unique necklace's regeneration percent, regeneration and
// mana drains taken from maxima and how they are shown, how an overheal
// shield is granted and drawn, and how deny death turns a lethal hit into
// survival at 1 health. Pure functions.
#include <cstdint>
#include <optional>
#include <string>

#include "imports/item_kind.h"

namespace quill::sim {

struct CraftedItemData;
struct HeadlessActor;

// A unique necklace (the item in equipment slot 0) regenerates a percent of
// both maxima per tick, by its material group and enhancement level.
struct NecklaceRegen {
  // Two decimals; group clamped to 2..11, the level to 0..20.
  [[nodiscard]] static double percentFor(std::int64_t enhanceLevel, std::int64_t group) noexcept;
  // 0 unless the item is a necklace whose definition is unique.
  [[nodiscard]] static double percentForItem(std::int64_t enhanceLevel, std::int64_t group, ItemKind kind,
                                             bool unique) noexcept;
  // The percent scaled by the crafted stat percent, to two decimals.
  [[nodiscard]] static double rolled(const std::optional<CraftedItemData>& craft, double percent) noexcept;
  // The actor's slot-0 item's percent; 0 without one or without its definition.
  [[nodiscard]] static double percentForActor(const HeadlessActor& actor);
  // True for a necklace class whose definition is unique.
  [[nodiscard]] static bool supports(std::int64_t itemClassId);
  // Two decimals without trailing zeros or a trailing point: 3.50 -> "3.5".
  [[nodiscard]] static std::string formatPercent(double percent);
  [[nodiscard]] static std::string label(double percent);
};

// 2 % of a maximum, rounded (0 for a maximum below 1).
[[nodiscard]] std::int64_t regenGainFromMaxPercent(std::int64_t max) noexcept;
// Mana a buff drains per tick as a percent of the maximum (0 below 1).
[[nodiscard]] std::int64_t manaDrainFromMaxPercent(std::int64_t maxMana, double percent) noexcept;
struct WorldRates;
// The factor the world's difficulty and regeneration rate put on regeneration; never below 0.
[[nodiscard]] double worldRegenMultiplier(const WorldRates& rates) noexcept;
// A per-tick regeneration value as the world's rate applies it.
[[nodiscard]] double effectiveRegenPerTick(double value, double worldRegenMultiplier) noexcept;
// Whole values as integers; else one decimal from 1 up, two below 1.
[[nodiscard]] std::string formatRegenAmount(double value);

// The shield after granting amount on top of currentShield, within 0..maxHp.
[[nodiscard]] std::int64_t grantedOverhealShield(std::int64_t amount, std::int64_t currentShield,
                                                 std::int64_t maxHp) noexcept;
// The shield bar's fill over the health bar, 0..1.
[[nodiscard]] double overhealShieldFraction(std::int64_t maxHp, std::int64_t shield) noexcept;

struct DenyDeathAbsorb {
  std::int64_t hpAfter = 0;
  std::int64_t damageTaken = 0;
  bool denied = false;
  bool operator==(const DenyDeathAbsorb&) const = default;
};
// A hit on hp under (or without) deny death; a denied lethal hit leaves 1 health.
[[nodiscard]] DenyDeathAbsorb absorbDenyDeathHit(bool denyDeathActive, std::int64_t hp, std::int64_t damage) noexcept;

}  // namespace quill::sim
