/*
 * Builds, reads and writes the record of one saved character. A new record and a read one both
 * settle the look first, because the sprite number is derived from it, and a new record also takes
 * the outfit sex from its body. The sheet itself is handled by CharacterWorldState, whose format
 * errors pass through unchanged. Errors from the look reader are turned into the same
 * SheetFormatError, so a caller has one type to catch for a malformed record.
 */
#include "save/character_save.h"

#include <chrono>

#include "save/starting_weapon.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/core/numbers.h"
#include "sim/progression/outfit_wardrobe.h"

namespace quill::client {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Text of blanks alone must leave here, since substr with npos as its start would throw.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// A missing key and a value of another kind give the same error; text that does not parse as a
// time gives a second one. No default is put in for a time stamp.
sim::Timestamp requiredTime(const SheetJson& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) throw SheetFormatError(std::string("save \"") + key + "\" is not a text");
  const auto t = sim::parseIsoTimestamp(it->get<std::string>());
  if (!t) throw SheetFormatError(std::string("save \"") + key + "\" is not a time");
  return *t;
}

std::string requiredText(const SheetJson& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) throw SheetFormatError(std::string("save \"") + key + "\" is not a text");
  return it->get<std::string>();
}

}  // namespace

sim::Timestamp utcNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// Floor division keeps the second part within 0 to 999 even before the epoch: -1 microsecond gives
// "-1_999". The part is not padded, so 1234005 microseconds gives "1234_5".
std::string characterSaveIdFor(sim::Timestamp now) {
  const std::int64_t micros = now.time_since_epoch().count();
  const std::int64_t millis = sim::floorDiv(micros, 1000);
  return std::to_string(millis) + "_" + std::to_string(micros - millis * 1000);
}

CharacterSave CharacterSave::createNew(const std::string& name, const sim::CharacterPieceAppearance& appearance,
                                       const NewOptions& options, sim::Timestamp now) {
  CharacterSave save;
  save.id = characterSaveIdFor(now);
  save.name = trimmed(name);
  // The fallback comes before the look is chosen, because the look can depend on the final name.
  if (save.name.empty()) save.name = "Adventurer";
  // Only a player who kept the default look can be given the one a name grants.
  save.appearance =
      appearance == sim::CharacterPieceAppearance{} ? sim::forCharacterName(save.name, appearance) : appearance;
  save.world = CharacterWorldState::fresh({.startingWeaponIndex = options.startingWeaponIndex,
                                           .xpMultiplier = options.xpMultiplier,
                                           .dropRateMultiplier = options.dropRateMultiplier,
                                           .difficulty = options.difficulty});
  // Both this and the sprite read the settled look, not the argument, which a name may have
  // replaced.
  save.world.outfits.sex = sexForBody(save.appearance.bodyId);
  save.spriteId = appearanceSpriteId(save.appearance);
  save.createdAt = now;
  save.lastPlayedAt = now;
  return save;
}

// Identity and both times are required, while a missing look or sheet is filled in. Any failure
// throws, so no half-read record is returned.
CharacterSave CharacterSave::fromJson(const SheetJson& json) {
  if (!json.is_object()) throw SheetFormatError("a save is not an object");
  CharacterSave save;
  save.id = requiredText(json, "id");
  save.name = requiredText(json, "name");
  // An appearance that is not an object is treated like a missing one, but an object with bad
  // content fails the record.
  if (const auto it = json.find("appearance"); it != json.end() && it->is_object()) {
    try {
      save.appearance = sim::CharacterPieceAppearance::fromJson(*it);
    } catch (const std::invalid_argument& error) {
      throw SheetFormatError(error.what());
    }
    // With a look present the stored sprite number is not consulted; it is worked out again.
    save.spriteId = appearanceSpriteId(save.appearance);
  } else {
    // A record from before looks were saved: the look its name grants, if any.
    save.appearance = sim::forCharacterName(save.name, sim::CharacterPieceAppearance{});
    const auto sprite = json.find("spriteId");
    // Reading as a double accepts 46 and 46.0 alike. Any other value, or none, becomes 45.
    save.spriteId = sprite != json.end() && sprite->is_number() && sprite->get<double>() == 46 ? 46 : 45;
  }
  save.createdAt = requiredTime(json, "createdAt");
  save.lastPlayedAt = requiredTime(json, "lastPlayedAt");
  const auto world = json.find("world");
  // An empty object sends a missing sheet through the normal reader, which applies its own
  // defaults. The result has an empty bag, unlike the sheet of a new character.
  if (world == json.end() || world->is_null()) {
    save.world = CharacterWorldState::fromJson(SheetJson::object());
  } else if (world->is_object()) {
    save.world = CharacterWorldState::fromJson(*world);
  } else {
    throw SheetFormatError("save \"world\" is not an object");
  }
  return save;
}

SheetJson CharacterSave::toJson() const {
  SheetJson j = SheetJson::object();
  j["id"] = id;
  j["name"] = name;
  j["spriteId"] = spriteId;
  j["appearance"] = sim::CharacterPieceAppearance::toJson(appearance);
  j["createdAt"] = sim::formatIsoTimestamp(createdAt);
  j["lastPlayedAt"] = sim::formatIsoTimestamp(lastPlayedAt);
  j["world"] = world.toJson();
  return j;
}

// The sprite number is refreshed together with the look, since the two must agree. When there is
// no replacement, both stay as they are and the result is false.
bool CharacterSave::normalizeOutfits() {
  const auto replacement = sim::OutfitWardrobe::migrateLegacy(world.outfits, appearance);
  if (!replacement) return false;
  appearance = *replacement;
  spriteId = sim::spriteId(appearance);
  return true;
}

}  // namespace quill::client
