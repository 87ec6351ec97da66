/*
 * Keeps a short list of named offsets, one name per control and orientation, and converts it to
 * and from JSON text. Parsing builds its result through the same edit step that callers use, so
 * zero offsets are never stored and a name occurs at most once. Equality relies on both rules.
 */
#include "client/settings/hud_layout_offsets.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

namespace quill::client {

// Walk in portrait gives "walk_portrait". The names are also the keys of the JSON text, so
// renaming one would orphan offsets already saved.
std::string HudLayoutOffsets::key(HudControl control, bool portrait) {
  return std::string(control == HudControl::walk ? "walk" : "actions") + "_" + (portrait ? "portrait" : "landscape");
}

HudLayoutOffsets HudLayoutOffsets::fromJson(const std::optional<std::string>& text) {
  HudLayoutOffsets result;
  if (!text || text->empty()) return result;
  const auto decoded = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (decoded.is_discarded() || !decoded.is_object()) return result;
  for (HudControl control : {HudControl::walk, HudControl::actions}) {
    for (bool portrait : {true, false}) {
      auto it = decoded.find(key(control, portrait));
      if (it == decoded.end() || !it->is_array() || it->size() != 2) continue;
      const auto& x = (*it)[0];
      const auto& y = (*it)[1];
      if (!x.is_number() || !y.is_number()) continue;
      const double dx = x.get<double>();
      const double dy = y.get<double>();
      if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
      // A stored pair of zeros adds no entry. Entries end up in this loop's order, not the text's.
      result = result.withOffset(control, {dx, dy}, portrait);
    }
  }
  return result;
}

std::string HudLayoutOffsets::toJson() const {
  // The ordered type keeps the list's order, where plain json would sort the names.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [name, offset] : _offsets) out[name] = nlohmann::ordered_json::array({offset.x, offset.y});
  return out.dump();
}

HudLayoutOffsets HudLayoutOffsets::withOffset(HudControl control, HudOffset offset, bool portrait) const {
  HudLayoutOffsets next = *this;
  const std::string name = key(control, portrait);
  auto it = std::find_if(next._offsets.begin(), next._offsets.end(), [&](const Entry& e) { return e.first == name; });
  // Zero is kept as absence, so a control moved back to its default place leaves the layout equal
  // to an untouched one.
  if (offset.isZero()) {
    if (it != next._offsets.end()) next._offsets.erase(it);
  } else if (it != next._offsets.end()) {
    it->second = offset;
  } else {
    next._offsets.emplace_back(name, offset);
  }
  return next;
}

// A zero offset erases, so both entries of this orientation go and the other orientation's stay.
HudLayoutOffsets HudLayoutOffsets::resetOrientation(bool portrait) const {
  return withOffset(HudControl::walk, {}, portrait).withOffset(HudControl::actions, {}, portrait);
}

HudOffset HudLayoutOffsets::of(HudControl control, bool portrait) const {
  const std::string name = key(control, portrait);
  for (const auto& [entryKey, offset] : _offsets) {
    if (entryKey == name) return offset;
  }
  return {};
}

// One direction is enough: with equal sizes and unique names, no entry of the other list can be
// left unmatched.
bool HudLayoutOffsets::operator==(const HudLayoutOffsets& other) const {
  if (_offsets.size() != other._offsets.size()) return false;
  return std::all_of(_offsets.begin(), _offsets.end(), [&](const Entry& e) {
    return std::any_of(other._offsets.begin(), other._offsets.end(), [&](const Entry& o) { return o == e; });
  });
}

std::size_t HudLayoutOffsets::hash() const {
  // A sum is independent of the order the entries were set in.
  std::size_t sum = 0;
  for (const auto& [name, offset] : _offsets) {
    // Adding 0.0 turns -0.0 into 0.0, which compare equal and so must hash alike.
    std::size_t h = std::hash<std::string>{}(name);
    // Mixing in x before y makes their roles count, so (3, 5) and (5, 3) normally hash
    // differently.
    h ^= std::hash<double>{}(offset.x + 0.0) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<double>{}(offset.y + 0.0) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    sum += h;
  }
  return sum;
}

}  // namespace quill::client
