/*
 * Computes what an enhance level and a material tier do to gear: the scaled stat, the shown name,
 * the labels and sheet, and the outcome of the two upgrade rolls. Table lookups clamp the tier
 * through tierIndex, and limits, chances and rolls clamp the level through clampEnhance, while
 * displayName prints the level as given. Nothing is kept between calls; a roll only advances the
 * caller's Random and returns the new level for the caller to store.
 */
#include "sim/progression/weapon_upgrade.h"

#include <algorithm>
#include <cmath>

#include "sim/core/random.h"

namespace quill::sim {
namespace {

// Indexed by tier, like the armour labels and the sheets, so each table needs kMaxTier + 1
// entries; a higher kMaxTier without new entries would read past the end.
constexpr std::string_view kWeaponLabels[] = {"Wooden", "Rust",        "Copper",        "Steel",
                                              "Gold",   "Royal Steel", "Light Emerald", "Emerald"};
constexpr std::string_view kArmorLabels[] = {"Leather", "Iron",        "Brass",   "Copper",
                                             "Gold",    "Royal Steel", "Mythril", "Adamantine"};
constexpr std::string_view kSheets[] = {
    "weapons/sheets/wood-weapons.png",        "weapons/sheets/rust-steel-weapons.png",
    "weapons/sheets/copper-weapons.png",      "weapons/sheets/steel-weapons.png",
    "weapons/sheets/gold-weapons.png",        "weapons/sheets/royal-steel-weapons.png",
    "weapons/sheets/light-emerald-weapons.png", "weapons/sheets/emerald-weapons.png"};
// Longer prefixes stand before the shorter ones they begin with.
constexpr std::string_view kPrefixes[] = {"Light Emerald ", "Royal Steel ", "Enchanted ", "Legendary ", "Wooden ",
                                          "Emerald ",       "Copper ",      "Steel ",     "Titan ",     "Fine ",
                                          "Gold ",          "Royal ",       "Wood ",      "Iron ",      "Rust "};

// The result is a view into the caller's characters, so it must not outlive them; a name of blanks
// only becomes empty.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t tierIndex(std::int64_t tier) noexcept { return static_cast<std::size_t>(WeaponUpgrade::clampTier(tier)); }

}  // namespace

std::int64_t WeaponUpgrade::clampEnhance(std::int64_t level) noexcept { return std::clamp<std::int64_t>(level, 0, kMaxEnhance); }
std::int64_t WeaponUpgrade::clampTier(std::int64_t tier) noexcept { return std::clamp<std::int64_t>(tier, 0, kMaxTier); }

// Base 10, level 12, step 2: twelve additions of 2 give 34, the factor is 1.02 * 1.03 = 1.0506,
// and 35.72 rounds to 36.
std::int64_t WeaponUpgrade::scaledStat(std::int64_t base, std::int64_t level, std::int64_t minimumStep) noexcept {
  if (base < 1 || level < 1) return base;
  const std::int64_t l = clampEnhance(level);
  // A step below 1 falls back to 2, so small stats still grow at every level.
  const std::int64_t step = minimumStep < 1 ? 2 : minimumStep;
  // Twenty steps of at most +5 % (or the step) cannot overflow from a 64-bit
  // base below the final clamp's reach; larger bases saturate at the clamp.
  std::int64_t value = std::min<std::int64_t>(base, 1'000'000'000'000);
  // Growth compounds on the running value; adding 19 first rounds the twentieth up, so 41 gives 3.
  for (std::int64_t i = 0; i < l; ++i) value += std::max(step, (value + 19) / 20);
  double factor = 1.0;
  for (std::int64_t i = 11; i <= l; ++i) factor *= 1.0 + static_cast<double>(i - 9) / 100.0;
  const double scaled = std::round(static_cast<double>(value) * factor);
  return static_cast<std::int64_t>(std::clamp(scaled, 0.0, 9999.0));
}

std::string WeaponUpgrade::displayName(std::string_view name, std::int64_t level) {
  std::string out(trim(name));
  if (level > 0) out += " +" + std::to_string(level);
  return out;
}

// Only the first matching prefix goes: "Royal Steel Sword" becomes "Sword". The prefixes end in a
// blank and the name is trimmed first, so a bare "Gold" stays whole.
std::string WeaponUpgrade::stripMaterialPrefix(std::string_view name) {
  const std::string_view t = trim(name);
  for (const std::string_view prefix : kPrefixes) {
    if (t.starts_with(prefix)) return std::string(trim(t.substr(prefix.size())));
  }
  return std::string(t);
}

std::string_view WeaponUpgrade::materialLabel(std::int64_t tier) noexcept { return kWeaponLabels[tierIndex(tier)]; }
std::string_view WeaponUpgrade::armorMaterialLabel(std::int64_t tier) noexcept { return kArmorLabels[tierIndex(tier)]; }
std::string_view WeaponUpgrade::materialLabelFor(std::string_view kind, std::int64_t tier) noexcept {
  const bool armour = kind == "armor" || kind == "helmet" || kind == "trousers" || kind == "boots";
  return armour ? armorMaterialLabel(tier) : materialLabel(tier);
}
std::string_view WeaponUpgrade::sheetForTier(std::int64_t tier) noexcept { return kSheets[tierIndex(tier)]; }

bool WeaponUpgrade::canApplySoulGem(std::int64_t level) noexcept { return clampEnhance(level) < 6; }
// The limit of 9 is written out again in rollBlessedGem; change both together.
bool WeaponUpgrade::canApplyBlessedGem(std::int64_t level) noexcept { return clampEnhance(level) < 9; }
double WeaponUpgrade::blessedGemChance(std::int64_t level) noexcept { return clampEnhance(level) < 6 ? 0.70 : 0.65; }

// A failed roll costs nothing. A refusal at level 6 or above also returns false, so the result
// alone does not tell the two apart.
std::pair<std::int64_t, bool> WeaponUpgrade::rollJewelOfBless(std::int64_t level, Random& random) {
  const std::int64_t l = clampEnhance(level);
  if (l >= 6) return {l, false};
  if (random.nextDouble() < 0.75) return {clampEnhance(l + 1), true};
  return {l, false};
}

// Failure takes a level away: at 7 the chance is 0.65 and a miss gives 6. At level 0 the clamp
// holds the result at 0.
std::pair<std::int64_t, bool> WeaponUpgrade::rollBlessedGem(std::int64_t level, Random& random) {
  const std::int64_t l = clampEnhance(level);
  if (l >= 9) return {l, false};
  if (random.nextDouble() < blessedGemChance(l)) return {clampEnhance(l + 1), true};
  return {clampEnhance(l - 1), false};
}

std::string WeaponUpgrade::blessFailureBanner(std::string_view name) {
  return std::string(name) + " bless failed \u2014 level kept";
}

std::string WeaponUpgrade::blessedFailureBanner(std::string_view name, std::int64_t levelBefore,
                                                std::int64_t levelAfter) {
  // Equal levels arise when a roll fails at level 0, where there is no loss to report.
  if (levelBefore == levelAfter) return std::string(name) + " blessing failed";
  return std::string(name) + " blessing failed \u2014 now +" + std::to_string(levelAfter);
}

}  // namespace quill::sim
