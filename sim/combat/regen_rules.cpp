/*
 * Computes regeneration, drain, shield and hit results from plain numbers and keeps no state
 * between calls. A necklace's percent runs from group and enhancement level through the craft roll
 * to the displayed label, and is rounded to two decimals at each stage, so the card and the tick
 * work from the same figure. The actor lookup is the one path here that reads equipment; it feeds
 * the same formulas the item cards can call directly. The health and shield rules use saturating
 * arithmetic and clamp their results.
 */
#include "sim/combat/regen_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imports/item_balance.h"
#include "sim/combat/combat_math.h"
#include "sim/core/numbers.h"
#include "sim/items/crafted_item_data.h"
#include "sim/world/headless_actor.h"
#include "sim/world/world_rates.h"

namespace quill::sim {
namespace {

constexpr std::int64_t kNecklaceSlot = 0;

double twoDecimals(double value) noexcept {
  return static_cast<double>(nearestInt(value * 100.0)) / 100.0;
}

// printf's fixed form with trailing zeros, then a trailing point, removed.
std::string trimmedFixed(double value, int decimals) {
  // Infinity and NaN would print as words, so they are shown as 0.
  if (!std::isfinite(value)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s(buf);
  // Zeros are stripped only after a decimal point; without this test "100" printed with no
  // decimals would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative value rounds to "-0", which reads as a fault.
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

// Interpolates twice: the group sets the ends of a range, from 1..6 at group 2 to 8..18 at group
// 11, and the level moves through it. Group 5 at level 10 has x = 1/3, low 3.33 and high 10, which
// gives 6.67.
double NecklaceRegen::percentFor(std::int64_t enhanceLevel, std::int64_t group) noexcept {
  const double g = static_cast<double>(std::clamp<std::int64_t>(group, 2, 11));
  const double e = static_cast<double>(std::clamp<std::int64_t>(enhanceLevel, 0, 20));
  const double x = (g - 2.0) / 9.0;
  const double low = 1.0 + 7.0 * x;
  const double high = 6.0 + 12.0 * x;
  return twoDecimals(low + (high - low) * e / 20.0);
}

double NecklaceRegen::percentForItem(std::int64_t enhanceLevel, std::int64_t group, ItemKind kind,
                                     bool unique) noexcept {
  return kind == ItemKind::necklace && unique ? percentFor(enhanceLevel, group) : 0.0;
}

double NecklaceRegen::rolled(const std::optional<CraftedItemData>& craft, double percent) noexcept {
  return twoDecimals(CraftedItemData::rolledRate(craft, percent));
}

// Level and craft come from the equipped item, while group, kind and uniqueness come from its
// definition. The kind is still tested, so another sort of item in the slot has a base percent of
// 0.
double NecklaceRegen::percentForActor(const HeadlessActor& actor) {
  const auto it = actor.equipment.find(kNecklaceSlot);
  if (it == actor.equipment.end()) return 0;
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(it->second.itemClassId);
  if (def == nullptr) return 0;
  return rolled(it->second.craft, percentForItem(it->second.enhanceLevel, def->group, def->kind, def->unique));
}

bool NecklaceRegen::supports(std::int64_t itemClassId) {
  const ItemBalanceEntry* def = ItemBalanceData::entryFor(itemClassId);
  return def != nullptr && def->kind == ItemKind::necklace && def->unique;
}

// Rounds before printing, so the text follows the same rounding as the computed percent.
std::string NecklaceRegen::formatPercent(double percent) {
  return trimmedFixed(twoDecimals(percent), 2);
}

std::string NecklaceRegen::label(double percent) {
  return "+" + formatPercent(percent) + "% HP & MP/tick";
}

// Small maxima can round to nothing: 1240 gives 24.8 and so 25, but 20 gives 0.4 and so 0.
std::int64_t regenGainFromMaxPercent(std::int64_t max) noexcept {
  return max > 0 ? nearestInt(static_cast<double>(max) * 2.0 / 100.0) : 0;
}

std::int64_t manaDrainFromMaxPercent(std::int64_t maxMana, double percent) noexcept {
  return maxMana > 0 ? nearestInt(static_cast<double>(maxMana) * percent / 100.0) : 0;
}

double worldRegenMultiplier(const WorldRates& rates) noexcept {
  return std::max(0.0, regenerationFactor(rates.difficulty) * rates.regenRate);
}

// A quarter of the value applies at multiplier 1; a value of 8 at multiplier 1.5 gives 3. A
// negative multiplier counts as 0.
double effectiveRegenPerTick(double value, double worldRegenMultiplier) noexcept {
  return value * 0.25 * std::max(worldRegenMultiplier, 0.0);
}

std::string formatRegenAmount(double value) {
  if (!std::isfinite(value)) return "0";
  // The size limit keeps the cast inside the 64-bit range, since converting a larger double would
  // be undefined.
  if (value == std::floor(value) && std::fabs(value) < 9.0e18) return std::to_string(static_cast<std::int64_t>(value));
  return trimmedFixed(value, value >= 1.0 ? 1 : 2);
}

// The clamp runs even when nothing is granted, so a shield left above a lowered maximum is cut
// down. A shield of 80 plus 50 at 100 maximum health ends at 100.
std::int64_t grantedOverhealShield(std::int64_t amount, std::int64_t currentShield, std::int64_t maxHp) noexcept {
  const std::int64_t cap = std::max<std::int64_t>(maxHp, 0);
  const std::int64_t shield = amount > 0 ? saturatingAdd(currentShield, amount) : currentShield;
  return std::clamp<std::int64_t>(shield, 0, cap);
}

double overhealShieldFraction(std::int64_t maxHp, std::int64_t shield) noexcept {
  if (maxHp < 1 || shield < 1) return 0;
  return std::clamp(static_cast<double>(shield) / static_cast<double>(maxHp), 0.0, 1.0);
}

DenyDeathAbsorb absorbDenyDeathHit(bool denyDeathActive, std::int64_t hp, std::int64_t damage) noexcept {
  if (denyDeathActive && damage > 0) {
    const std::int64_t after = saturatingSub(hp, damage);
    // Health 30 hit for 50 gives 1 left, 29 taken and denied. Health already at 0 or below stays
    // as it is, so a denied hit never raises it to 1.
    if (after < 1) return {std::min<std::int64_t>(hp, 1), hp > 1 ? hp - 1 : 0, true};
    return {after, damage, false};
  }
  // The upper bound keeps a negative damage from healing; the lower keeps a
  // negative health from inverting the clamp's range.
  const std::int64_t top = std::max<std::int64_t>(hp, 0);
  const std::int64_t after = std::clamp<std::int64_t>(saturatingSub(hp, damage), 0, top);
  // The damage reported is the health actually lost, without overkill: 30 health hit for 50
  // reports 30.
  return {after, std::max<std::int64_t>(hp - after, 0), false};
}

}  // namespace quill::sim
