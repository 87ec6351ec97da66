/*
 * Turns a character's look into JSON and back, and brings colours to 24-bit RGB on the way in.
 * Reading sends each piece id given as a string through one process-wide resolver pointer and each
 * colour through a range check, with old palette indices converted by arithmetic rather than a
 * table. Writing tags its output so that a later read takes the numbers as RGB. The resolver acts
 * at read time, so one installed later leaves looks already read as they were.
 */
#include "sim/appearance/character_piece_appearance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/appearance/character_piece_colors.h"
#include "sim/core/text.h"

namespace quill::sim {

using Json = nlohmann::ordered_json;

namespace {

std::string keepPieceId(std::string_view id) {
  return std::string(id);
}

// Atomic, so a resolver can be swapped while another thread reads a look. It holds a callable
// function at all times, which lets the reader call it without a null check.
std::atomic<PieceIdResolver> gPieceIdResolver{&keepPieceId};

constexpr std::int64_t kMaxRgb24 = 0xFFFFFF;

// The integer a JSON number stands for, when it is integral and fits.
std::optional<std::int64_t> integralNumber(const Json& v) {
  // Unsigned has to be tested first: is_number_integer() is also true for unsigned values, and one
  // above INT64_MAX would then come out as a wrong signed number.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Colours and palette indices are small; the range check keeps the cast defined.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// A colour that is missing, of the wrong type or out of range simply becomes absent, unlike a
// piece id of the wrong type, which throws.
std::optional<std::int64_t> colorFromJson(const Json& obj, const char* key, bool rgb24) {
  const auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return pieceColorFromValue(*it, rgb24);
}

// Missing and null both give the default id without asking the resolver; an empty string is still
// a string and does go to it.
std::string pieceIdFromJson(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::string(kDefaultPieceId);
  if (!it->is_string()) throw std::invalid_argument(std::string("appearance: \"") + key + "\" must be a string");
  return resolvePieceId(it->get_ref<const std::string&>());
}

// Ids of a locally built record may hold any bytes; the JSON writer must never see invalid UTF-8.
Json textJson(const std::string& s) {
  return isValidUtf8(s) ? Json(s) : Json(sanitizeUtf8(s));
}

// Scales 0..1 to 0..255, rounding halves up: 0.5 gives 127.5, so 128. The clamp keeps a slight
// overshoot from spilling into the neighbouring channel when the bytes are packed.
std::int64_t channel(double unit) {
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(unit * 255.0)), 0, 255);
}

// Hue is in degrees and wraps, so -30 counts as 330; the second fmod brings the sum back under
// 360. Hue 120 with full saturation and value lands in sector 2 with x = 0, giving 0x00FF00.
std::int64_t hsvToRgb(double hue, double saturation, double value) {
  const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
  const double c = saturation * value;
  const double x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
  const int sector = static_cast<int>(std::floor(h / 60.0));
  double r = 0;
  double g = 0;
  double b = 0;
  switch (sector) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  const double m = value - c;
  return channel(m + r) << 16 | channel(m + g) << 8 | channel(m + b);
}

}  // namespace

void installPieceIdResolver(PieceIdResolver resolver) noexcept {
  gPieceIdResolver.store(resolver ? resolver : &keepPieceId);
}

std::string resolvePieceId(std::string_view id) {
  return gPieceIdResolver.load()(id);
}

// The high four bits pick a hue group, the low four a shade. Groups 1 to 15 lie 24 degrees apart,
// and a rising shade makes the colour more saturated and darker. Index 31 is group 1, shade 1.0:
// hue 0, saturation 1.0, value 0.28, so 0x470000.
std::int64_t OutfitColorPalette::rgbAt(std::int64_t index) noexcept {
  const std::int64_t i = std::clamp<std::int64_t>(index, 0, 255);
  const double shade = static_cast<double>(i & 15) / 15.0;
  const std::int64_t group = i >> 4;
  // Group 0 is the grey ramp from black to white: index 8 gives 8/15 of 255 = 136, so 0x888888.
  if (group == 0) {
    const std::int64_t level = channel(shade);
    return level << 16 | level << 8 | level;
  }
  const double hue = static_cast<double>(group - 1) / 15.0 * 360.0;
  return hsvToRgb(hue, 0.82 * shade + 0.18, (1.0 - shade) * 0.62 + 0.28);
}

Json CharacterPieceAppearance::toJson(const CharacterPieceAppearance& a) {
  Json o = Json::object();
  o["bodyId"] = textJson(a.bodyId);
  o["faceId"] = textJson(a.faceId);
  o["hairId"] = textJson(a.hairId);
  o["colorFormat"] = "rgb24";
  const auto color = [&](const char* key, const std::optional<std::int64_t>& c) {
    if (c) o[key] = *c;
  };
  color("hairColor", a.hairColor);
  color("skinColor", a.skinColor);
  color("decalColor", a.decalColor);
  color("robeColor", a.robeColor);
  color("eyeColor", a.eyeColor);
  color("shoeColor", a.shoeColor);
  return o;
}

CharacterPieceAppearance CharacterPieceAppearance::fromJson(const Json& value) {
  if (!value.is_object() || value.empty()) return {};
  CharacterPieceAppearance a;
  a.bodyId = pieceIdFromJson(value, "bodyId");
  a.faceId = pieceIdFromJson(value, "faceId");
  a.hairId = pieceIdFromJson(value, "hairId");
  const auto format = value.find("colorFormat");
  // Without this exact tag the four older colours are palette indices: 15 becomes white, 0xFFFFFF,
  // while with the tag it stays 0x00000F.
  const bool rgb24 = format != value.end() && format->is_string() && format->get_ref<const std::string&>() == "rgb24";
  a.hairColor = colorFromJson(value, "hairColor", rgb24);
  a.skinColor = colorFromJson(value, "skinColor", rgb24);
  a.decalColor = colorFromJson(value, "decalColor", rgb24);
  a.robeColor = colorFromJson(value, "robeColor", rgb24);
  // Eye and shoe colours came after the palette was retired, so they never were indices.
  a.eyeColor = colorFromJson(value, "eyeColor", true);
  a.shoeColor = colorFromJson(value, "shoeColor", true);
  return a;
}

// Out-of-range input is refused, not clamped: 256 without rgb24 gives no colour, although rgbAt
// itself would clamp it to 255.
std::optional<std::int64_t> pieceColorFromValue(const Json& value, bool rgb24) {
  const auto n = integralNumber(value);
  if (!n) return std::nullopt;
  if (rgb24) return *n >= 0 && *n <= kMaxRgb24 ? n : std::nullopt;
  if (*n < 0 || *n > 255) return std::nullopt;
  return OutfitColorPalette::rgbAt(*n);
}

CharacterPieceAppearance CharacterPieceAppearance::sample(int seed) {
  // Ids the piece catalog knows, so the sample survives a reader with the catalog installed.
  return CharacterPieceAppearance{"lady",          "elf",    "mage",   0x102030 + seed, 0xC08060,
                                  0x000001 + seed, 0xFFFFFF, 0x00FF00, 0x123456};
}

}  // namespace quill::sim
