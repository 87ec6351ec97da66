#pragma once
// Gives a full-outfit sheet the colours a look asks for. Each colourisable
// outfit has a region mask of its size painted in six code colours; every
// pixel of a region whose colour the look sets has its hue turned and its
// saturation and value scaled so the region's mean colour becomes the asked
// one while its shading stays. Without a usable mask a hue heuristic picks
// hair, skin, decal and robe (never eyes or shoes).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/appearance/character_piece_catalog.h"

namespace quill::client {

struct Hsv {
  double h = 0;  // degrees, [0, 360)
  double s = 0;  // [0, 1]
  double v = 0;  // [0, 1]
};

class OutfitColorizer {
 public:
  using Rgba = std::vector<std::uint8_t>;  // row-major, 4 bytes a pixel, not premultiplied

  [[nodiscard]] static bool supports(const sim::CharacterPieceAppearance& appearance);
  [[nodiscard]] static bool hasColors(const sim::CharacterPieceAppearance& appearance);
  // "regions-v4|body|face|hair|hair colour|skin|decal|robe|eyes|shoes".
  [[nodiscard]] static std::string cacheKey(const sim::CharacterPieceAppearance& appearance);
  // The mask of a colourisable outfit sheet ("..._animation.png" becomes
  // "..._regions.png"); none for other sheets.
  [[nodiscard]] static std::optional<std::string> maskPathFor(std::string_view outfitAsset);
  // A recoloured copy; the input is never changed. A mask of another byte
  // length than the pixels is ignored.
  [[nodiscard]] static Rgba recolorRgba(const Rgba& pixels, const sim::CharacterPieceAppearance& appearance, int width,
                                        int height, const Rgba* mask);

  [[nodiscard]] static Hsv rgbToHsv(int r, int g, int b);
  [[nodiscard]] static std::uint32_t hsvToRgb(double h, double s, double v);
  [[nodiscard]] static std::uint32_t recolorPixel(const Hsv& base, int r, int g, int b, std::int64_t target);
};

}  // namespace quill::client
