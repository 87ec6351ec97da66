/*
 * Loads signs from zone data, composes their text and decides when an actor reads one. Parsing
 * drops malformed entries and keeps the rest. A tap reads a sign on request, while walking goes
 * through lastSignKeyAfterStep, which updates the remembered key, looks for a sign beside the
 * actor and appends an event. That key is the only memory; the caller holds it between steps, and
 * it keeps a sign from being read again while the actor stays beside it.
 */
#include "sim/map/map_signs.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/map/tile_key.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

std::optional<SignFacing> parseFacing(const Json& value) {
  // get_ref throws on a value of another type, so this check must come first. The names below
  // match in lower case only.
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  if (s == "north") return SignFacing::north;
  if (s == "south") return SignFacing::south;
  if (s == "east") return SignFacing::east;
  if (s == "west") return SignFacing::west;
  return std::nullopt;
}

std::int64_t toInt(const Json& n) {
  // Integers are read directly because a double cannot hold every value beyond 2^53.
  return n.is_number_integer() ? n.get<std::int64_t>() : saturatingInt(n.get<double>());
}

std::string trimmed(std::string_view s) {
  return std::string(trimAscii(s));
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Accepts a number only if it fills the whole view: "12" parses, while "12a", an empty view and
  // an overflowing value do not.
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

SignReadEvent readEvent(const std::string& actorId, const MapSign& sign, std::string text) {
  return SignReadEvent{actorId, std::move(text), sign.x, sign.y, sign.lore};
}

}  // namespace

std::string AltarSignRecipe::itemName(std::int64_t itemClassId, const Names& names) {
  // Without a resolver, or when it knows no name, id 42 becomes "item 42", so every listed id
  // still gets a line.
  if (names.item) {
    if (auto name = names.item(itemClassId)) return *name;
  }
  return "item " + std::to_string(itemClassId);
}

// Builds up to two sections, offerings and then carried items. With no names, offer 7 and carry 9
// give five lines: the offer heading, "item 7", a blank line, the carry heading and "item 9".
std::string AltarSignRecipe::text(const Names& names) const {
  std::vector<std::string> lines;
  if (!offerItemIds.empty()) {
    std::optional<std::string> monster;
    // The heading names a monster only if the id, the resolver and the name are all there;
    // otherwise the general wording is used.
    if (monsterCreatureId && names.creature) monster = names.creature(*monsterCreatureId);
    lines.push_back(monster ? "Offer all of these to summon " + *monster + ":" : "Offer all of these at the altar:");
    for (std::int64_t id : offerItemIds) lines.push_back(itemName(id, names));
  }
  if (!carryItemIds.empty()) {
    if (!lines.empty()) lines.emplace_back();
    lines.emplace_back("Carry these (they are not used up):");
    for (std::int64_t id : carryItemIds) lines.push_back(itemName(id, names));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines only, so a recipe without items gives an empty string, which the
    // sign readers take as nothing to read.
    if (i > 0) out += "\n";
    out += lines[i];
  }
  return out;
}

std::string MapSign::text() const {
  // A written message wins over the recipe, but one made up of blanks counts as empty and lets the
  // recipe through.
  std::string t = trimmed(message);
  if (!t.empty()) return t;
  return altarRecipe ? altarRecipe->text() : std::string();
}

std::vector<MapSign> parseMapSigns(const Json& zoneData, const AltarRecipeReader& altars) {
  std::vector<MapSign> out;
  if (!zoneData.is_object()) return out;
  const auto list = zoneData.find("signs");
  if (list == zoneData.end() || !list->is_array()) return out;
  for (const Json& item : *list) {
    if (!item.is_object()) continue;
    const auto x = item.find("x");
    const auto y = item.find("y");
    if (x == item.end() || y == item.end() || !x->is_number() || !y->is_number()) continue;
    const auto facingIt = item.find("facing");
    const auto facing = facingIt == item.end() ? std::nullopt : parseFacing(*facingIt);
    // Position and facing are required, so a sign lacking either is dropped whole. A bad message,
    // lore or altar below only leaves that field unset.
    if (!facing) continue;
    MapSign sign;
    sign.x = toInt(*x);
    sign.y = toInt(*y);
    sign.facing = *facing;
    if (const auto m = item.find("message"); m != item.end() && m->is_string()) sign.message = m->get<std::string>();
    if (const auto l = item.find("lore");
        l != item.end() && l->is_string() && !l->get_ref<const std::string&>().empty()) {
      sign.lore = l->get<std::string>();
    }
    // The order of the tests matters: the size is known to be 2 before the elements are indexed,
    // and altars is checked because the reader may be unset.
    if (const auto a = item.find("altar");
        a != item.end() && a->is_array() && a->size() == 2 && (*a)[0].is_number() && (*a)[1].is_number() && altars) {
      sign.altarRecipe = altars(zoneData, toInt((*a)[0]), toInt((*a)[1]));
    }
    out.push_back(std::move(sign));
  }
  return out;
}

bool SignFacingRules::isPlayerAdjacent(std::int64_t px, std::int64_t py, std::int64_t sx, std::int64_t sy) noexcept {
  // Only the four orthogonal neighbours give a sum of 1; the sign's own tile gives 0 and a
  // diagonal 2. The bounds on each axis also refuse huge gaps whose sum wrapped round to 1.
  return absDiff(px, sx) + absDiff(py, sy) == 1 && absDiff(px, sx) <= 1 && absDiff(py, sy) <= 1;
}

std::string SignAuthority::signKey(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return tileKeyText(floorId, x, y);
}

std::optional<SignReadEvent> SignAuthority::readOnTap(const std::string& actorId, std::int64_t tileX,
                                                      std::int64_t tileY, const std::vector<MapSign>& signs,
                                                      std::int64_t px, std::int64_t py) {
  for (const MapSign& sign : signs) {
    if (sign.x != tileX || sign.y != tileY) continue;
    std::string text = sign.text();
    // The first sign on the tapped tile decides, even when it is blank or out of reach. No key is
    // consulted, so tapping can read the same sign again.
    if (text.empty() || !SignFacingRules::isPlayerAdjacent(px, py, sign.x, sign.y)) return std::nullopt;
    return readEvent(actorId, sign, std::move(text));
  }
  return std::nullopt;
}

std::optional<SignReadEvent> SignAuthority::readIfApproaching(const std::string& actorId, std::int64_t floorId,
                                                              const std::optional<std::string>& lastKey,
                                                              const std::vector<MapSign>& signs, std::int64_t px,
                                                              std::int64_t py) {
  for (const MapSign& sign : signs) {
    if (!SignFacingRules::isPlayerAdjacent(px, py, sign.x, sign.y)) continue;
    std::string text = sign.text();
    // A blank sign is passed over here, so another sign beside the actor can still be read.
    if (text.empty()) continue;
    // The sign just read is skipped and the search goes on: between signs A and B with A
    // remembered, B is read.
    if (lastKey && *lastKey == signKey(floorId, sign.x, sign.y)) continue;
    return readEvent(actorId, sign, std::move(text));
  }
  return std::nullopt;
}

std::optional<std::string> SignAuthority::refreshLastSignKey(std::int64_t floorId,
                                                             const std::optional<std::string>& lastKey,
                                                             const std::vector<MapSign>& signs, std::int64_t px,
                                                             std::int64_t py) {
  if (!lastKey) return std::nullopt;
  std::vector<std::int64_t> parts;
  std::string_view rest = *lastKey;
  // Splits the key at its colons, so "4:10:12" gives floor 4 and tile (10, 12). This has to match
  // the format signKey writes; a part that is not a number, or a count other than three, forgets
  // the key.
  while (true) {
    const auto colon = rest.find(':');
    const auto value = parseInt(rest.substr(0, colon));
    if (!value) return std::nullopt;
    parts.push_back(*value);
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  if (parts.size() != 3) return std::nullopt;
  // A key from another floor is kept as it is, since its tile cannot be compared with a position
  // on this one. It silences nothing here, because keys include the floor.
  if (parts[0] != floorId) return lastKey;
  for (const MapSign& sign : signs) {
    if (sign.x != parts[1] || sign.y != parts[2]) continue;
    // The key lasts only while the actor stays beside the sign; a sign no longer in the list loses
    // it too.
    return SignFacingRules::isPlayerAdjacent(px, py, sign.x, sign.y) ? lastKey : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> SignAuthority::lastSignKeyAfterStep(const std::string& actorId, std::int64_t floorId,
                                                               const std::optional<std::string>& lastKey,
                                                               std::vector<SimEvent>& events,
                                                               const std::vector<MapSign>& signs, std::int64_t px,
                                                               std::int64_t py) {
  // The refresh comes first so that stepping away forgets the sign. With the old key still in
  // place, the sign would stay silent when the actor came back.
  const auto key = refreshLastSignKey(floorId, lastKey, signs, px, py);
  auto event = readIfApproaching(actorId, floorId, key, signs, px, py);
  if (!event) return key;
  // The key is taken from the event before the event is moved into the list.
  std::string newKey = signKey(floorId, event->signX, event->signY);
  events.emplace_back(std::move(*event));
  return newKey;
}

}  // namespace quill::sim
