/*
 * Translates between damage elements and their content names; the reverse lookup compares against
 * the forward one, so each spelling is written once.
 */
#include "imports/damage_element.h"

namespace quill::sim {

std::string_view damageElementName(DamageElement element) noexcept {
  switch (element) {
    case DamageElement::physical:
      return "physical";
    case DamageElement::blood:
      return "blood";
    case DamageElement::fire:
      return "fire";
    case DamageElement::ice:
      return "ice";
    case DamageElement::lightning:
      return "lightning";
    case DamageElement::earth:
      return "earth";
    case DamageElement::death:
      return "death";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "physical";
}

DamageElement damageElementFromName(std::optional<std::string_view> name) noexcept {
  if (!name) return DamageElement::physical;
  // Physical is left out because the final return gives it anyway.
  for (const DamageElement e : {DamageElement::blood, DamageElement::fire, DamageElement::ice, DamageElement::lightning,
                                DamageElement::earth, DamageElement::death}) {
    if (*name == damageElementName(e)) return e;
  }
  return DamageElement::physical;
}

}  // namespace quill::sim
