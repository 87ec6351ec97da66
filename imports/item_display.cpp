/*
 * Looks an item id up in the catalog and hands its plain fields to the ItemStatRules functions,
 * which do the arithmetic and never touch the catalog themselves. An id the catalog lacks is not
 * an error here: names become "Item 42", numbers become 0 and labels fall back to the weapon ones.
 * A combat value takes the base stat, applies the crafted roll and then the enhancement level, in
 * that order.
 */
#include "imports/item_display.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "imports/content_json.h"
#include "sim/core/text.h"

namespace quill::sim {
namespace {

// Decides whether nameForId may show a " +level" suffix. Necklaces qualify only when unique; other
// jewellery, potions and scrolls keep their plain name whatever level is passed.
bool takesEnhancement(const ItemData& d) {
  return d.usesWeaponSheet() || d.supportsEnhanceOnly() || isBodyKind(d.kind) ||
         (d.kind == ItemKind::necklace && d.unique);
}

std::string unknownItem(std::int64_t id) {
  return "Item " + std::to_string(id);
}

}  // namespace

namespace ItemStatRules {

std::string displayName(const std::string& name, std::int64_t level) {
  std::string out(trimAscii(name));
  if (level > 0) out.append(" +").append(std::to_string(level));
  return out;
}

// Removes one prefix at most, matching case: "Enchanted Steel Sword" becomes "Steel Sword". The
// first match wins, so "Royal Steel " has to stand before "Royal ", or "Royal Steel Axe" would
// keep its "Steel". Each prefix ends in a space, so a name that is just "Steel" stays whole.
std::string stripMaterialPrefix(const std::string& name) {
  static constexpr std::array<std::string_view, 15> kPrefixes = {
      "Light Emerald ", "Royal Steel ", "Enchanted ", "Legendary ", "Wooden ", "Emerald ", "Copper ", "Steel ",
      "Titan ",         "Fine ",        "Gold ",      "Royal ",     "Wood ",   "Iron ",    "Rust "};
  const std::string_view trimmed = trimAscii(name);
  for (const std::string_view prefix : kPrefixes) {
    if (trimmed.substr(0, prefix.size()) == prefix) return std::string(trimAscii(trimmed.substr(prefix.size())));
  }
  return std::string(trimmed);
}

// Each level adds 5% of the current value rounded up, or the minimum step if that is larger. With
// base 100 and step 3, level 1 adds (100+19)/20 = 5 and level 2 adds (105+19)/20 = 6, giving 111.
// A base or level below 1 returns the base as it is, without the 9999 cap.
std::int64_t scaledStat(std::int64_t base, std::int64_t level, std::int64_t minimumStep) {
  if (base < 1 || level < 1) return base;
  const std::int64_t clamped = std::clamp<std::int64_t>(level, 0, 20);
  // Items of group 0 arrive here with a step of 0 and get 2 instead, while group 1 keeps its step
  // of 1.
  const std::int64_t step = minimumStep < 1 ? 2 : minimumStep;
  std::int64_t value = base;
  for (std::int64_t i = 0; i < clamped && value < 1'000'000; ++i) value += std::max(step, (value + 19) / 20);
  double factor = 1.0;
  // Levels above 10 also multiply the sum: level 11 by 1.02, level 12 by a further 1.03, up to
  // 1.11 for level 20.
  for (std::int64_t l = 11; l <= clamped; ++l) factor *= 1.0 + static_cast<double>(l - 9) / 100.0;
  return std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(value) * factor), 0, 9999);
}

std::string materialLabelFor(std::optional<ItemKind> kind, std::int64_t tier) {
  static constexpr std::array<std::string_view, 8> kWeapon = {"Wooden", "Rust",        "Copper",        "Steel",
                                                              "Gold",   "Royal Steel", "Light Emerald", "Emerald"};
  static constexpr std::array<std::string_view, 8> kArmor = {"Leather", "Iron",        "Brass",   "Copper",
                                                             "Gold",    "Royal Steel", "Mythril", "Adamantine"};
  // Clamping keeps the index inside both tables, so tier 9 reads the last entry. A missing kind
  // uses the weapon words.
  const auto t = static_cast<std::size_t>(std::clamp<std::int64_t>(tier, 0, 7));
  return std::string(kind && isBodyKind(*kind) ? kArmor[t] : kWeapon[t]);
}

std::int64_t rolledStat(std::int64_t base, const CraftedItemData* crafted) {
  if (crafted == nullptr || base < 1) return base;
  // A roll outside 80..120 counts as 100 and leaves the stat alone. Base 40 with roll 115 gives
  // 46.
  const std::int64_t percent = crafted->roll >= 80 && crafted->roll <= 120 ? crafted->roll : 100;
  if (percent == 100) return base;
  return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(base) * static_cast<double>(percent) / 100.0));
}

// Interpolates twice: the group (2..11) sets the value at level 0 (1 to 8) and at level 20 (6 to
// 18), and the level moves between those two. Group 5 at level 10 lies halfway between 3.33 and
// 10, which rounds to 6.67.
double necklaceRegenPercent(std::int64_t enhanceLevel, std::int64_t group, ItemKind kind, bool unique) {
  if (kind != ItemKind::necklace || !unique) return 0;
  const double g = static_cast<double>(std::clamp<std::int64_t>(group, 2, 11));
  const double level = static_cast<double>(std::clamp<std::int64_t>(enhanceLevel, 0, 20));
  const double x = (g - 2) / 9;
  const double low = 1 + 7 * x;
  const double high = 6 + 12 * x;
  return std::round((low + (high - low) * level / 20) * 100) / 100;
}

}  // namespace ItemStatRules

std::string ItemDisplay::nameForId(std::int64_t itemId, std::int64_t enhanceLevel) {
  const ItemData* d = ItemImport::byId(itemId);
  if (d == nullptr) return unknownItem(itemId);
  if (!takesEnhancement(*d)) return d->name;
  const std::string base = d->usesWeaponSheet() ? ItemStatRules::stripMaterialPrefix(d->name) : d->name;
  return ItemStatRules::displayName(base, enhanceLevel);
}

std::string ItemDisplay::name(const ItemInstanceView& item) {
  // The catalog check comes first, so a crafted item of an unknown class shows "Item" and its id,
  // not its crafted name. A crafted name keeps its material word, unlike the catalog name of a
  // sheet weapon.
  if (ItemImport::byId(item.classId) == nullptr) return unknownItem(item.classId);
  if (item.crafted != nullptr) return ItemStatRules::displayName(item.crafted->name, item.enhanceLevel);
  return nameForId(item.classId, item.enhanceLevel);
}

std::string ItemDisplay::combatStatLabelForId(std::int64_t itemId) {
  const ItemData* d = ItemImport::byId(itemId);
  return d != nullptr && isBodyKind(d->kind) ? "Armor" : "Atk";
}

std::int64_t ItemDisplay::combatStatValueForId(std::int64_t itemId, const CraftedItemData* crafted,
                                               std::int64_t enhanceLevel) {
  const ItemData* d = ItemImport::byId(itemId);
  if (d == nullptr || (!isBodyKind(d->kind) && d->kind != ItemKind::weapon)) return 0;
  const std::int64_t rolled = ItemStatRules::rolledStat(isBodyKind(d->kind) ? d->armor : d->damage, crafted);
  if (rolled < 1) return 0;
  // A weapon that is neither on the sheet nor an ammunition user ignores the enhancement level but
  // still gets its crafted roll.
  if (d->kind == ItemKind::weapon && !d->usesWeaponSheet() && !d->supportsEnhanceOnly()) return rolled;
  // The item group serves as the minimum step. A rolled 46 in group 3 becomes 49 at level 1.
  return ItemStatRules::scaledStat(rolled, enhanceLevel, d->group);
}

double ItemDisplay::necklaceRegenPercentForId(std::int64_t itemId, std::int64_t enhanceLevel) {
  const ItemData* d = ItemImport::byId(itemId);
  if (d == nullptr) return 0;
  return ItemStatRules::necklaceRegenPercent(enhanceLevel, d->group, d->kind, d->unique);
}

std::string ItemDisplay::materialLabelForId(std::int64_t itemId, std::int64_t tier) {
  const ItemData* d = ItemImport::byId(itemId);
  return ItemStatRules::materialLabelFor(d != nullptr ? std::optional<ItemKind>(d->kind) : std::nullopt, tier);
}

namespace {

// "+50 HP", with " +10% max" when the potion also restores a share of the maximum.
std::string potionRestoreLabel(std::int64_t amount, std::int64_t percentOfMax, std::string_view unit) {
  std::string label = "+" + std::to_string(amount) + " ";
  label += unit;
  if (percentOfMax >= 1) label += " +" + std::to_string(percentOfMax) + "% max";
  return label;
}

}  // namespace

std::vector<std::string> potionRestoreLabels(const ItemData& item) {
  std::vector<std::string> labels;
  // The percentage only extends a flat amount: a potion with a percentage but no flat heal gets no
  // label for it.
  if (item.healHp > 0) labels.push_back(potionRestoreLabel(item.healHp, item.healHpPercentOfMax, "HP"));
  if (item.healMana > 0) labels.push_back(potionRestoreLabel(item.healMana, item.healManaPercentOfMax, "mana"));
  return labels;
}

}  // namespace quill::sim
