/*
 * Turns a damage element, a spell id or a peer's effect name into the colours a spell is drawn in.
 * Ids and names are resolved to an element first, and the element then picks a row in one of two
 * constant tables. Both tables follow the element order, so a new element needs a row at the same
 * place in each. Nothing here keeps state, and input that fits no row gets a default instead of an
 * error.
 */
#include "components/game/spells/spell_palettes.h"

#include <array>

#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

// The length of this list is the row limit that indexOf checks against.
constexpr std::array<std::string_view, 7> kNames = {"physical", "blood", "fire", "ice", "lightning", "earth", "death"};

// In element order: physical, blood, fire, ice, lightning, earth, death.
constexpr std::array<MissilePalette, 7> kHeavy = {{
    {0xFF968064, 0xFF5A4838, 0xFFE8DCC8, 0xFFF0E8D8, 0x82968466},
    {0xFFE02050, 0xFF9B1030, 0xFFFFC0CC, 0xFFFFD0D8, 0x8CDC2846},
    {0xFFFF6020, 0xFFCC2800, 0xFFFFE0A8, 0xFFFFEBD0, 0x91FF5F1E},
    {0xFF50B4FF, 0xFF2890E0, 0xFFD8F4FF, 0xFFDCF5FF, 0x9150B4FF},
    {0xFFFFDC50, 0xFFD2A518, 0xFFFFF8D0, 0xFFFFF8D8, 0x91FFDC46},
    {0xFF7CB342, 0xFF417020, 0xFFE6F0C8, 0xFFE8F5C8, 0x787DB43C},
    {0xFFB0006A, 0xFF690040, 0xFFFFB0D0, 0xFFFFC8E0, 0x82B02369},
}};

constexpr std::array<std::uint32_t, 7> kCone = {0xFFD0D0D0, 0xFFE02050, 0xFFE53935, 0xFF50B4FF,
                                                0xFFFFD740, 0xFF7CB342, 0xFF9A4AE8};

// The enum value is itself the row number, so the tables depend on the order of the enumerators. A
// value past the last row reads as row 0, physical, which keeps the lookups in bounds.
std::size_t indexOf(DamageElement element) {
  const auto i = static_cast<std::size_t>(element);
  return i < kNames.size() ? i : 0;
}

// The element named after `prefix` and an underscore; `bare` for the prefix alone.
DamageElement suffixElement(std::string_view kind, std::string_view prefix, DamageElement bare) {
  // At least one character must follow the underscore: "hmm_" is 4 long, not more than 3 + 1, and
  // gives `bare`, while "hmm_ice" passes "ice" on. Testing the length first also keeps the index
  // below in range.
  if (kind.size() <= prefix.size() + 1 || kind.substr(0, prefix.size()) != prefix || kind[prefix.size()] != '_') {
    return bare;
  }
  return damageElementFromName(kind.substr(prefix.size() + 1));
}

// The underscore is required, so "hmm_fire" matches and "hmmx" does not.
bool kindOf(std::string_view kind, std::string_view prefix) {
  return kind == prefix ||
         (kind.size() > prefix.size() && kind.substr(0, prefix.size()) == prefix && kind[prefix.size()] == '_');
}

}  // namespace

MissilePalette heavyMissilePalette(DamageElement element) {
  return kHeavy[indexOf(element)];
}

MissilePalette areaBallPalette(DamageElement element) {
  if (element == DamageElement::fire) return {0xFFFF8A20, 0xFFFF5500, 0xFFFFDD55, 0xFFFFEBD0, 0x96FF4812};
  MissilePalette p = kHeavy[indexOf(element)];
  // Swaps only the top byte, the alpha: ice's 0x9150B4FF becomes 0x9650B4FF.
  p.light = (p.light & 0x00FFFFFFu) | 0x96000000u;
  return p;
}

MissilePalette shurikenPalette() {
  return {0xFFB0B8C0, 0xFF606870, 0xFFD8DCE0, 0xFFE8ECF0, 0x78A0AAB4};
}

std::uint32_t coneArgb(DamageElement element) {
  return kCone[indexOf(element)];
}

DamageElement heavyMissileElement(std::int64_t spellId) {
  switch (spellId) {
    case 9014:
      return DamageElement::fire;
    case 9015:
      return DamageElement::ice;
    case 9016:
      return DamageElement::earth;
    case 9017:
      return DamageElement::blood;
    case 9018:
      return DamageElement::death;
    case 9019:
      return DamageElement::physical;
    default:
      return DamageElement::lightning;
  }
}

std::optional<DamageElement> spellElement(std::int64_t spellId) {
  const auto element = sim::Spells::elementForSpell(spellId);
  if (!element) return std::nullopt;
  // The catalog has an element type of its own, and the name is the bridge to this one, so both
  // sides must spell the names alike.
  return damageElementFromName(sim::damageElementName(*element));
}

bool isHeavyMissileNetKind(std::string_view kind) {
  return kindOf(kind, "hmm");
}

DamageElement heavyMissileElementFromNetKind(std::string_view kind) {
  return suffixElement(kind, "hmm", DamageElement::lightning);
}

bool isAreaBallNetKind(std::string_view kind) {
  return kindOf(kind, "gfb");
}

DamageElement areaBallElementFromNetKind(std::string_view kind) {
  return suffixElement(kind, "gfb", DamageElement::fire);
}

}  // namespace quill::client
