/*
 * Recolours outfit pixels region by region, in HSV. `recolorRgba` drives the work: with a mask it
 * first averages the colour of each region, then a second pass finds the region of every visible
 * pixel and lets `recolorPixel` move it from that average towards the asked colour. Without a
 * mask, fixed base colours and a guess from hue, saturation, value and height take their place.
 * Regions travel as indexes from 0 to 5, shared by all tables here.
 */
#include "appearance/outfit_colorizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quill::client {
namespace {

using Region = sim::OutfitColorRegion;

// The position in this array is the region index. `kMaskCodes`, `kDefaultBases` and the numbers
// returned by `heuristicRegion` follow the same order, so reordering one means reordering all.
constexpr std::array<Region, 6> kRegions = {Region::hair, Region::skin, Region::decal,
                                            Region::robe, Region::eyes, Region::shoes};
constexpr std::array<std::uint32_t, 6> kMaskCodes = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
constexpr std::array<Hsv, 6> kDefaultBases = {
    Hsv{42, 0.68, 0.78}, Hsv{20, 0.42, 0.78}, Hsv{44, 0.82, 0.82},
    Hsv{132, 0.62, 0.58}, Hsv{300, 0.25, 0.09}, Hsv{26, 0.57, 0.33}};

std::optional<std::int64_t> colourOf(const sim::CharacterPieceAppearance& a, std::size_t region) {
  switch (kRegions[region]) {
    case Region::hair: return a.hairColor;
    case Region::skin: return a.skinColor;
    case Region::decal: return a.decalColor;
    case Region::robe: return a.robeColor;
    case Region::eyes: return a.eyeColor;
    case Region::shoes: return a.shoeColor;
  }
  return std::nullopt;
}

// The region painted at byte offset `i`, by exact match of the RGB code. A blended edge such as
// 0xFE0000 matches nothing, and its pixel keeps its original colour.
std::optional<std::size_t> maskRegion(const OutfitColorizer::Rgba& mask, std::size_t i) {
  if (mask[i + 3] == 0) return std::nullopt;
  const std::uint32_t rgb = static_cast<std::uint32_t>(mask[i]) << 16 | static_cast<std::uint32_t>(mask[i + 1]) << 8 |
                            static_cast<std::uint32_t>(mask[i + 2]);
  for (std::size_t r = 0; r < kMaskCodes.size(); ++r) {
    if (kMaskCodes[r] == rgb) return r;
  }
  return std::nullopt;
}

// Guesses a region from the pixel's colour; the order of the tests decides overlaps. Hue 20,
// saturation 0.5 and value 0.6 is skin, but at value 0.2 it fails the skin test and becomes hair
// or decal. Near-black and near-grey pixels, and hues between the warm and robe ranges, belong to
// no region.
std::optional<std::size_t> heuristicRegion(const Hsv& p, int y, int height) {
  if (p.v < 0.12 || p.s < 0.08) return std::nullopt;
  const bool warm = p.h <= 68 || p.h >= 350;
  if (p.h >= 72 && p.h <= 190 && p.s >= 0.16) return 3;  // robe
  if (warm && p.h <= 35 && p.s >= 0.12 && p.v >= 0.32) return 1;  // skin
  // The upper half is hair and the rest decal: with a height of 96, row 47 is hair and row 48 is
  // decal.
  if (warm && p.s >= 0.22) return static_cast<double>(y) < static_cast<double>(height) / 2 ? 0 : 2;  // hair, decal
  return std::nullopt;
}

// Running mean of a region's colour. Hue is an angle, so it is summed as unit vectors: 350 and 10
// degrees average to 0, where a plain mean would give 180. Nearly grey pixels count for saturation
// and value but not for hue, which carries little meaning there.
struct Accumulator {
  double cosSum = 0, sinSum = 0, sSum = 0, vSum = 0;
  std::int64_t count = 0, hueCount = 0;

  void add(const Hsv& c) {
    sSum += c.s;
    vSum += c.v;
    ++count;
    if (c.s >= 0.08) {
      cosSum += std::cos(c.h * std::numbers::pi / 180);
      sinSum += std::sin(c.h * std::numbers::pi / 180);
      ++hueCount;
    }
  }
  [[nodiscard]] Hsv average(const Hsv& fallback) const {
    if (count == 0) return fallback;
    Hsv out;
    if (hueCount < 1) {
      out.h = fallback.h;
    } else {
      out.h = std::atan2(sinSum, cosSum) * 180 / std::numbers::pi;
      if (out.h < 0) out.h += 360;
    }
    // The floor of 0.08 keeps the averages usable as divisors in `recolorPixel`; a black region
    // would otherwise give a base value of 0.
    out.s = std::clamp(sSum / static_cast<double>(count), 0.08, 1.0);
    out.v = std::clamp(vSum / static_cast<double>(count), 0.08, 1.0);
    return out;
  }
};

}  // namespace

bool OutfitColorizer::supports(const sim::CharacterPieceAppearance& a) {
  return sim::CharacterPieceCatalog::isColorizableAppearance(a.bodyId, a.faceId, a.hairId);
}

// Tests whether a colour is present, not its value, so black (0) counts as a set colour.
bool OutfitColorizer::hasColors(const sim::CharacterPieceAppearance& a) {
  return a.hairColor || a.skinColor || a.decalColor || a.robeColor || a.eyeColor || a.shoeColor;
}

std::string OutfitColorizer::cacheKey(const sim::CharacterPieceAppearance& a) {
  std::string key = "regions-v4|" + a.bodyId + "|" + a.faceId + "|" + a.hairId;
  // An unset colour still adds its separator, so the position tells which region a number belongs
  // to. Hair unset with skin 255 gives "||255", and black gives "0", which differs from unset.
  for (const auto& c : {a.hairColor, a.skinColor, a.decalColor, a.robeColor, a.eyeColor, a.shoeColor}) {
    key += "|";
    if (c) key += std::to_string(*c);
  }
  return key;
}

std::optional<std::string> OutfitColorizer::maskPathFor(std::string_view outfitAsset) {
  constexpr std::string_view kEnding = "_animation.png";
  for (const auto& set : sim::CharacterPieceCatalog::sets()) {
    if (set.outfitAsset == outfitAsset && sim::CharacterPieceCatalog::isColorizable(set.id)) {
      return std::string(outfitAsset.substr(0, outfitAsset.size() - kEnding.size())) + "_regions.png";
    }
  }
  // The ragdoll bodies are looked up by id, apart from the colourisable sets above, so their
  // sheets get a mask path too.
  for (const std::string_view ragdoll : {"ragdoll", "ragdoll_female"}) {
    const auto& set = sim::CharacterPieceCatalog::byId(ragdoll);
    if (set.outfitAsset == outfitAsset) {
      return std::string(outfitAsset.substr(0, outfitAsset.size() - kEnding.size())) + "_regions.png";
    }
  }
  return std::nullopt;
}

Hsv OutfitColorizer::rgbToHsv(int r8, int g8, int b8) {
  const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double h = 0;
  if (delta > 0) {
    if (max == r) {
      // With red largest and blue above green the result is negative and is turned round below:
      // (255, 0, 51) gives -0.2 * 60 = -12, so 348 degrees. Greys skip this block and keep hue 0.
      h = 60 * std::fmod((g - b) / delta, 6.0);
    } else if (max == g) {
      h = 60 * ((b - r) / delta + 2);
    } else {
      h = 60 * ((r - g) / delta + 4);
    }
    if (h < 0) h += 360;
  }
  return Hsv{h, max == 0 ? 0 : delta / max, max};
}

// Accepts any finite hue; `fmod` keeps the sign, so -30 first stays -30 and then becomes 330. For
// h 120, s 1, v 0.5 the chroma is 0.5 and sector 2 puts it on green, giving 0x008000.
std::uint32_t OutfitColorizer::hsvToRgb(double h, double s, double v) {
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360;
  const double c = s * v;
  const double x = c * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(std::floor(h / 60))) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  const double m = v - c;
  const auto ch = [m](double k) {
    return static_cast<std::uint32_t>(std::clamp<long>(std::lround((m + k) * 255), 0, 255));
  };
  return ch(r) << 16 | ch(g) << 8 | ch(b);
}

// Keeps the pixel's hue offset from the base and its saturation and value ratios to it. With base
// value 0.5, pixel value 0.25 and target value 0.8 the result is 0.4. Ratios that would exceed 1
// are clamped.
std::uint32_t OutfitColorizer::recolorPixel(const Hsv& base, int r, int g, int b, std::int64_t target) {
  const Hsv p = rgbToHsv(r, g, b);
  const Hsv t = rgbToHsv(static_cast<int>((target >> 16) & 255), static_cast<int>((target >> 8) & 255),
                         static_cast<int>(target & 255));
  double dh = p.h - base.h;
  // Takes the short way round the circle: pixel hue 350 against base hue 20 is 330, so -30. A
  // target hue of 10 then gives -20, which wraps to 340.
  if (dh > 180) dh -= 360;
  if (dh < -180) dh += 360;
  double hue = std::fmod(t.h + dh, 360.0);
  if (hue < 0) hue += 360;
  const double s = base.s > 0 ? std::clamp(t.s * p.s / base.s, 0.0, 1.0) : t.s;
  const double v = base.v > 0 ? std::clamp(t.v * p.v / base.v, 0.0, 1.0) : t.v;
  return hsvToRgb(hue, s, v);
}

OutfitColorizer::Rgba OutfitColorizer::recolorRgba(const Rgba& pixels, const sim::CharacterPieceAppearance& a,
                                                   int width, int height, const Rgba* maskIn) {
  Rgba out = pixels;
  // Unsupported looks, looks without colours, empty sizes and buffers shorter than the size claims
  // all return the plain copy.
  if (!supports(a) || !hasColors(a) || width <= 0 || height <= 0) return out;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (pixels.size() < bytes) return out;
  const Rgba* mask = maskIn != nullptr && maskIn->size() == pixels.size() ? maskIn : nullptr;
  std::array<Hsv, 6> bases = kDefaultBases;
  if (mask != nullptr) {
    // The averages must be complete before a pixel is changed, hence two passes. A region with no
    // visible pixels falls back to its default base.
    std::array<Accumulator, 6> acc;
    for (std::size_t i = 0; i < bytes; i += 4) {
      if (pixels[i + 3] == 0) continue;
      if (const auto r = maskRegion(*mask, i)) acc[*r].add(rgbToHsv(pixels[i], pixels[i + 1], pixels[i + 2]));
    }
    for (std::size_t r = 0; r < acc.size(); ++r) bases[r] = acc[r].average(kDefaultBases[r]);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(width) * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)) * 4;
      if (pixels[i + 3] == 0) continue;
      const std::optional<std::size_t> region =
          mask != nullptr ? maskRegion(*mask, i) : heuristicRegion(rgbToHsv(pixels[i], pixels[i + 1], pixels[i + 2]), y, height);
      if (!region) continue;
      const std::optional<std::int64_t> target = colourOf(a, *region);
      if (!target) continue;
      // Reads from `pixels` and writes to `out`, and alpha is left alone, so the outline and
      // transparency of the sheet stay as they were.
      const std::uint32_t rgb = recolorPixel(bases[*region], pixels[i], pixels[i + 1], pixels[i + 2], *target);
      out[i] = static_cast<std::uint8_t>(rgb >> 16);
      out[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
      out[i + 2] = static_cast<std::uint8_t>(rgb);
    }
  }
  return out;
}

}  // namespace quill::client
