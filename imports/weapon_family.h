#pragma once
// Weapon families and armour subclasses as the item and hold catalogs read
// them. The family names are the keys of the held weapon holds file.
#include <optional>
#include <string_view>

namespace quill::sim {

enum class WeaponFamily { bareHanded, dagger, sword, sword2h, axe, axe2h, club, staff, wand, distance };

inline constexpr WeaponFamily kAllWeaponFamilies[] = {
    WeaponFamily::bareHanded, WeaponFamily::dagger, WeaponFamily::sword, WeaponFamily::sword2h, WeaponFamily::axe,
    WeaponFamily::axe2h,      WeaponFamily::club,   WeaponFamily::staff, WeaponFamily::wand,    WeaponFamily::distance};

// "bareHanded", "dagger", ... exactly as the holds file writes them.
[[nodiscard]] std::string_view weaponFamilyName(WeaponFamily family) noexcept;

// Lenient: trimmed, lower-cased, "-" and "_" removed, singular or plural,
// "1h" / "2h" spellings ("Swords_2H" is sword2h). Unknown names give none.
[[nodiscard]] std::optional<WeaponFamily> tryParseWeaponFamily(std::string_view name);

// The family of a weapon: an explicit name that parses (adjusted to the
// two-handed flag), else distance for ammunition users, else by the words of
// its name; none when nothing fits.
[[nodiscard]] std::optional<WeaponFamily> resolveWeaponFamily(std::string_view itemName, bool twoHanded, bool usesAmmo,
                                                              std::optional<std::string_view> explicitFamily);

enum class ArmorSubclass { light, armor, heavy };

// Exactly "light", "armor" or "heavy"; anything else gives none.
[[nodiscard]] std::optional<ArmorSubclass> parseArmorSubclass(std::string_view text) noexcept;
[[nodiscard]] std::string_view armorSubclassName(ArmorSubclass subclass) noexcept;

}  // namespace quill::sim
