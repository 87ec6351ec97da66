/*
 * Supplies the texts, palettes and colour conversions for editing a character's look, and hands a
 * chosen look on. Colours are stored as packed 0xRRGGBB integers, with an empty optional for a
 * region left in its original colour; the dialog state works in HSV between the two conversions.
 * applyAppearance is the last step: it checks the look against the wardrobe, then passes it to the
 * ports in a fixed order.
 */
#include "components/game/character_panel/appearance_model.h"

#include <algorithm>
#include <cmath>

#include "sim/progression/outfit_wardrobe.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_progression.h"

namespace quill::client {

std::string regionRowLabel(sim::OutfitColorRegion region) {
  switch (region) {
    case sim::OutfitColorRegion::hair:
      return "Hair";
    case sim::OutfitColorRegion::skin:
      return "Skin";
    case sim::OutfitColorRegion::decal:
      return "Trousers";
    case sim::OutfitColorRegion::robe:
      return "Shirt";
    case sim::OutfitColorRegion::eyes:
      return "Eyes";
    case sim::OutfitColorRegion::shoes:
      return "Shoes";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // warn when a new region has no label.
  return "Hair";
}

std::string regionDialogTitle(sim::OutfitColorRegion region) {
  return regionRowLabel(region) + " color";
}

// These keys follow the enumerator names, not the row labels: decal is "decal" here but "Trousers"
// on its row.
std::string regionKeyName(sim::OutfitColorRegion region) {
  switch (region) {
    case sim::OutfitColorRegion::hair:
      return "hair";
    case sim::OutfitColorRegion::skin:
      return "skin";
    case sim::OutfitColorRegion::decal:
      return "decal";
    case sim::OutfitColorRegion::robe:
      return "robe";
    case sim::OutfitColorRegion::eyes:
      return "eyes";
    case sim::OutfitColorRegion::shoes:
      return "shoes";
  }
  return "hair";
}

// The lists are built once, on the first call, and live until the program ends, so the returned
// reference stays valid. Trousers, shirt and shoes share the cloth list.
const std::vector<std::int64_t>& regionPalette(sim::OutfitColorRegion region) {
  static const std::vector<std::int64_t> hair{0x1C1612, 0x4A2F1B, 0x7A4E26, 0xA8743A, 0xD9B45A,
                                              0xE8DCB0, 0xA0A0A0, 0xB8361E, 0x3B5FB0, 0x8A3FA8};
  static const std::vector<std::int64_t> eyes{0x18121A, 0x5A3A22, 0x3A7AC0, 0x3E9A4A,
                                              0x8A8F9A, 0xC08A2A, 0xC02A2A, 0x7A3AC0};
  static const std::vector<std::int64_t> skin{0xF6D6BC, 0xECBE96, 0xD49A6A, 0xAE7448,
                                              0x7C4E2E, 0x4E2E1C, 0x9AB07A, 0x8AA0C8};
  static const std::vector<std::int64_t> cloth{0xCEC4AC, 0x2A2A30, 0x8A2A2A, 0x2A4A8A, 0x2E6A3A,
                                               0x6A4A2A, 0xB0902A, 0x6A2E7A, 0x4A6A7A, 0xE0E0E0};
  switch (region) {
    case sim::OutfitColorRegion::hair:
      return hair;
    case sim::OutfitColorRegion::eyes:
      return eyes;
    case sim::OutfitColorRegion::skin:
      return skin;
    case sim::OutfitColorRegion::decal:
    case sim::OutfitColorRegion::robe:
    case sim::OutfitColorRegion::shoes:
      return cloth;
  }
  return cloth;
}

std::optional<std::int64_t> regionColorOf(const sim::CharacterPieceAppearance& look, sim::OutfitColorRegion region) {
  switch (region) {
    case sim::OutfitColorRegion::hair:
      return look.hairColor;
    case sim::OutfitColorRegion::skin:
      return look.skinColor;
    case sim::OutfitColorRegion::decal:
      return look.decalColor;
    case sim::OutfitColorRegion::robe:
      return look.robeColor;
    case sim::OutfitColorRegion::eyes:
      return look.eyeColor;
    case sim::OutfitColorRegion::shoes:
      return look.shoeColor;
  }
  return std::nullopt;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundHalfAway(double v) {
  return static_cast<std::int64_t>(std::round(v));
}

// Each channel is shifted down and masked to 8 bits, so anything above the low 24 bits is ignored.
// 0x4A2F1B splits into 74, 47 and 27.
Hsv hsvOfRgb(std::int64_t rgb) {
  return OutfitColorizer::rgbToHsv(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                   static_cast<int>(rgb & 0xFF));
}

std::int64_t rgbOfHsv(const Hsv& hsv) {
  // The mask keeps only the 24 colour bits, the same form the palettes use.
  return static_cast<std::int64_t>(OutfitColorizer::hsvToRgb(hsv.h, hsv.s, hsv.v) & 0xFFFFFFu);
}

std::string colorRowText(std::optional<std::int64_t> color) {
  if (!color) return "Original";
  const Hsv hsv = hsvOfRgb(*color);
  // Hue is already in degrees, while saturation and value are fractions shown as percentages: a
  // hue of 210 with 0.456 and 0.5 reads 210, 46% and 50%.
  return "H " + std::to_string(roundHalfAway(hsv.h)) + " deg  S " + std::to_string(roundHalfAway(hsv.s * 100)) +
         "%  V " + std::to_string(roundHalfAway(hsv.v * 100)) + "%";
}

// A region without a colour starts the dialog at fully saturated, bright red, so the sliders have
// a definite position.
AppearanceColorDialogState::AppearanceColorDialogState(sim::OutfitColorRegion region,
                                                       std::optional<std::int64_t> initial)
    : _region(region), _hsv(initial ? hsvOfRgb(*initial) : Hsv{0, 1, 1}) {}

void AppearanceColorDialogState::setHsv(Hsv hsv) {
  _hsv = Hsv{std::clamp(hsv.h, 0.0, 360.0), std::clamp(hsv.s, 0.0, 1.0), std::clamp(hsv.v, 0.0, 1.0)};
}

void AppearanceColorDialogState::setComponent(int index, double value) {
  // std::clamp lets a NaN through, so a value that is not finite is dropped before setHsv and the
  // last good colour stays.
  if (!std::isfinite(value)) return;
  // The change is made on a copy so that setHsv applies the limits: a hue of 400 is stored as 360.
  // An index outside 0 to 2 changes nothing.
  Hsv next = _hsv;
  if (index == 0) next.h = value;
  if (index == 1) next.s = value;
  if (index == 2) next.v = value;
  setHsv(next);
}

std::string AppearanceColorDialogState::sliderText(int index) const {
  if (index == 0) return "Hue: " + std::to_string(roundHalfAway(_hsv.h)) + " deg";
  if (index == 1) return "Saturation: " + std::to_string(roundHalfAway(_hsv.s * 100)) + "%";
  return "Value: " + std::to_string(roundHalfAway(_hsv.v * 100)) + "%";
}

// Only the six colours count; the chosen body, face and hair style do not.
bool anyOutfitColorSet(const sim::CharacterPieceAppearance& look) {
  return look.hairColor || look.skinColor || look.decalColor || look.robeColor || look.eyeColor || look.shoeColor;
}

sim::CharacterPieceAppearance withoutColors(const sim::CharacterPieceAppearance& look) {
  return sim::withColorsOf(look, sim::CharacterPieceAppearance{});
}

sim::SetAppearanceIntent appearanceIntentOf(const std::string& actorId, const sim::CharacterPieceAppearance& look) {
  // The values are matched by position, so their order must follow the members of
  // SetAppearanceIntent. Two colours swapped here would still compile.
  return sim::SetAppearanceIntent{actorId,        look.bodyId,     look.faceId,    look.hairId,   look.hairColor,
                                  look.skinColor, look.decalColor, look.robeColor, look.eyeColor, look.shoeColor};
}

// True means the look was handed on, not that the world accepted it, since the answer of submit is
// discarded. The ports are optional: a missing submit, showLocally or persist is skipped and the
// result is still true.
bool applyAppearance(const AppearancePorts& ports, const sim::CharacterPieceAppearance& current,
                     const sim::CharacterPieceAppearance& look) {
  const sim::OutfitProgress* outfits = ports.outfits ? ports.outfits() : nullptr;
  // Without wardrobe progress nothing can be checked, so the look is refused rather than sent
  // unchecked.
  if (outfits == nullptr || !sim::OutfitWardrobe::canWear(*outfits, look)) return false;
  // The same look again is no change: nothing goes to the world twice.
  if (look == current) return false;
  if (ports.submit) {
    (void)ports.submit(
        appearanceIntentOf(sim::submitIntentActorId(ports.actorId ? ports.actorId() : std::string()), look));
  }
  // The look is shown without waiting for the world's reply. persist takes no look of its own, so
  // it runs after the new one has been handed over.
  if (ports.showLocally) ports.showLocally(look);
  if (ports.persist) ports.persist();
  return true;
}

}  // namespace quill::client
