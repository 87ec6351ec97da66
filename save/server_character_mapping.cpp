#include "save/server_character_mapping.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "save/starting_weapon.h"

namespace quill::client {

namespace {

// The world keeps a character's place as "floorId", "tileX" and "tileY" and
// its life as "hp" (mana shares its key), not under a local save's names:
// read as a local sheet only, the place was missed (the old city layouts'
// migration sent every character to the city's gate) and a character came
// back where it stood before it entered the world. A fallen or unplayed
// character is taken whole, as the local reader treats its own.
void takeWorldPlaceAndLife(const SheetJson& sheet, CharacterWorldState& world) {
  const auto whole = [&sheet](const char* key) -> std::optional<std::int64_t> {
    const auto it = sheet.is_object() ? sheet.find(key) : sheet.end();
    if (it == sheet.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  if (const auto floor = whole("floorId"), x = whole("tileX"), y = whole("tileY"); floor && x && y) {
    world.floorId = *floor;
    world.gridX = *x;
    world.gridY = *y;
  }
  if (const auto hp = whole("hp")) {
    const std::int64_t max = std::max<std::int64_t>(1, world.maxHitPoints);
    world.hitPoints = *hp <= 1 ? max : std::clamp<std::int64_t>(*hp, 1, max);
  }
}

}  // namespace

CharacterSave characterSaveFromServer(const ServerCharacterSummary& row, sim::Timestamp now) {
  CharacterSave save;
  save.id = row.id;
  save.name = row.name;
  if (const auto it = row.sheet.find("appearance"); it != row.sheet.end() && it->is_object()) {
    try {
      save.appearance = sim::CharacterPieceAppearance::fromJson(*it);
    } catch (const std::invalid_argument& error) {
      throw SheetFormatError(error.what());
    }
  }
  save.spriteId = appearanceSpriteId(save.appearance);
  save.createdAt = sim::parseIsoTimestamp(row.createdAt).value_or(now);
  save.lastPlayedAt = now;
  save.world = CharacterWorldState::fromJson(row.sheet.is_object() ? row.sheet : SheetJson::object());
  takeWorldPlaceAndLife(row.sheet, save.world);
  save.normalizeOutfits();
  return save;
}

SheetJson sheetFromCharacterSave(const CharacterSave& save) {
  SheetJson sheet = save.world.toJson();
  sheet["appearance"] = sim::CharacterPieceAppearance::toJson(save.appearance);
  return sheet;
}

SheetJson worldSheetFromCharacterSave(const CharacterSave& save) {
  SheetJson sheet = sheetFromCharacterSave(save);
  sheet.erase("activeInstance");
  for (const char* key : kLocalOnlySheetKeys) sheet.erase(key);
  // A world reads the place and the vitals under its own keys: without them
  // a hosted character stood on the default home's tile with a new hero's life.
  const CharacterWorldState& w = save.world;
  sheet["tileX"] = w.gridX;
  sheet["tileY"] = w.gridY;
  sheet["hp"] = w.hitPoints;
  sheet["maxHp"] = w.maxHitPoints;
  sheet["maxManaPoints"] = w.maxMana;
  return sheet;
}

SheetJson multiplayerCreateSheet(const CreateCharacterDraft& draft) {
  const std::int64_t index = draft.startingWeaponIndex < 0 || draft.startingWeaponIndex >= StartingWeapon::kCount
                                 ? 0
                                 : draft.startingWeaponIndex;
  SheetJson sheet = SheetJson::object();
  sheet["appearance"] = sim::CharacterPieceAppearance::toJson(draft.appearance());
  sheet["startingWeaponIndex"] = index;
  return sheet;
}

CharacterSave applyWorldSheetToSave(const CharacterSave& save, const SheetJson& worldSheet, sim::Timestamp now) {
  const auto isLocalOnly = [](const std::string& key) {
    return std::find_if(std::begin(kLocalOnlySheetKeys), std::end(kLocalOnlySheetKeys),
                        [&](const char* k) { return key == k; }) != std::end(kLocalOnlySheetKeys);
  };
  SheetJson merged = SheetJson::object();
  if (worldSheet.is_object()) {
    for (const auto& [key, value] : worldSheet.items()) {
      if (!isLocalOnly(key)) merged[key] = value;
    }
  }
  const SheetJson own = save.world.toJson();
  for (const char* key : kLocalOnlySheetKeys) {
    if (const auto it = own.find(key); it != own.end()) merged[key] = *it;
  }
  CharacterSave out;
  out.id = save.id;
  out.name = save.name;
  out.createdAt = save.createdAt;
  out.appearance = save.appearance;
  if (const auto it = merged.find("appearance"); it != merged.end() && it->is_object()) {
    try {
      out.appearance = sim::CharacterPieceAppearance::fromJson(*it);
    } catch (const std::invalid_argument& error) {
      throw SheetFormatError(error.what());
    }
  }
  out.spriteId = appearanceSpriteId(out.appearance);
  out.lastPlayedAt = now;
  out.world = CharacterWorldState::fromJson(merged);
  takeWorldPlaceAndLife(worldSheet, out.world);
  return out;
}

}  // namespace quill::client
