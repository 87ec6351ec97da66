/*
 * Converts weapon families and armour subclasses to and from text, and works out a weapon's family
 * when its item does not state a usable one. Family names are written exactly but read through a
 * normalising parser, which the resolver also uses for the explicit name. No state is kept, and
 * text that fits nothing gives an empty optional.
 */
#include "imports/weapon_family.h"

#include <string>

#include "sim/core/text.h"

namespace quill::sim {

std::string_view weaponFamilyName(WeaponFamily family) noexcept {
  switch (family) {
    case WeaponFamily::bareHanded:
      return "bareHanded";
    case WeaponFamily::dagger:
      return "dagger";
    case WeaponFamily::sword:
      return "sword";
    case WeaponFamily::sword2h:
      return "sword2h";
    case WeaponFamily::axe:
      return "axe";
    case WeaponFamily::axe2h:
      return "axe2h";
    case WeaponFamily::club:
      return "club";
    case WeaponFamily::staff:
      return "staff";
    case WeaponFamily::wand:
      return "wand";
    case WeaponFamily::distance:
      return "distance";
  }
  // Reached just for a value outside the enumerators, such as one made by a cast. The switch has
  // no default, so compilers can warn when a new family lacks a case.
  return "bareHanded";
}

std::optional<WeaponFamily> tryParseWeaponFamily(std::string_view name) {
  std::string n;
  // Inner spaces go too, so "Two-Handed Sword" becomes "twohandedsword" and the marks below can be
  // found in it.
  for (const char ch : toLowerAscii(trimAscii(name))) {
    if (ch != '-' && ch != '_' && ch != ' ') n.push_back(ch);
  }
  bool two = false;
  bool one = false;
  // The mark may stand anywhere in the word. It must be cut before the plural step: "swords2h"
  // ends in "h", and its "s" comes last only once "2h" is gone.
  for (const std::string_view mark : {"2h", "twohanded"}) {
    if (const auto p = n.find(mark); p != std::string::npos) {
      n.erase(p, mark.size());
      two = true;
    }
  }
  for (const std::string_view mark : {"1h", "onehanded"}) {
    if (const auto p = n.find(mark); p != std::string::npos) {
      n.erase(p, mark.size());
      one = true;
    }
  }
  // The size test guards back() on an empty string, which is what "2h" alone leaves.
  if (n.size() > 1 && n.back() == 's') n.pop_back();  // plurals
  // "staves" arrives here as "stave".
  if (n == "stave") n = "staff";
  // Contradictory marks give none. A one-handed mark has no other effect, so "1h dagger" is simply
  // a dagger.
  if (two && one) return std::nullopt;
  if (n == "barehanded" || n == "barehand" || n == "unarmed")
    return two ? std::nullopt : std::optional(WeaponFamily::bareHanded);
  if (n == "sword") return two ? WeaponFamily::sword2h : WeaponFamily::sword;
  if (n == "axe") return two ? WeaponFamily::axe2h : WeaponFamily::axe;
  // The families below have no two-handed form, so "2h club" gives none instead of losing its
  // mark.
  if (two) return std::nullopt;
  if (n == "dagger") return WeaponFamily::dagger;
  if (n == "club") return WeaponFamily::club;
  if (n == "staff") return WeaponFamily::staff;
  if (n == "wand") return WeaponFamily::wand;
  if (n == "distance" || n == "bow") return WeaponFamily::distance;
  return std::nullopt;
}

std::optional<WeaponFamily> resolveWeaponFamily(std::string_view itemName, bool twoHanded, bool usesAmmo,
                                                std::optional<std::string_view> explicitFamily) {
  // An explicit name that does not parse is no error; the steps below decide instead.
  if (explicitFamily) {
    if (const auto f = tryParseWeaponFamily(*explicitFamily)) {
      // The flag beats the name: "sword2h" on an item that is not two-handed gives sword.
      if (*f == WeaponFamily::sword || *f == WeaponFamily::sword2h) {
        return twoHanded ? WeaponFamily::sword2h : WeaponFamily::sword;
      }
      if (*f == WeaponFamily::axe || *f == WeaponFamily::axe2h)
        return twoHanded ? WeaponFamily::axe2h : WeaponFamily::axe;
      return f;
    }
  }
  if (usesAmmo) return WeaponFamily::distance;
  const std::string name = toLowerAscii(itemName);
  const auto has = [&](std::string_view word) { return name.find(word) != std::string::npos; };
  // The first word found wins, so the order of these tests counts: a name with both "axe" and
  // "blade" is an axe.
  if (has("dagger")) return WeaponFamily::dagger;
  if (has("wand")) return WeaponFamily::wand;
  if (has("staff") || has("club") || has("mace") || has("hammer") || has("morning star")) return WeaponFamily::club;
  // "battle axe" is two-handed even when the flag is not set.
  if (has("axe")) return (twoHanded || has("battle axe")) ? WeaponFamily::axe2h : WeaponFamily::axe;
  if (has("sword") || has("blade") || has("longsword")) return twoHanded ? WeaponFamily::sword2h : WeaponFamily::sword;
  // Words also match inside longer ones, so "crossbow" is found here.
  if (has("bow")) return WeaponFamily::distance;
  return std::nullopt;
}

std::optional<ArmorSubclass> parseArmorSubclass(std::string_view text) noexcept {
  if (text == "light") return ArmorSubclass::light;
  if (text == "armor") return ArmorSubclass::armor;
  if (text == "heavy") return ArmorSubclass::heavy;
  return std::nullopt;
}

std::string_view armorSubclassName(ArmorSubclass subclass) noexcept {
  switch (subclass) {
    case ArmorSubclass::light:
      return "light";
    case ArmorSubclass::armor:
      return "armor";
    case ArmorSubclass::heavy:
      return "heavy";
  }
  return "armor";
}

}  // namespace quill::sim
