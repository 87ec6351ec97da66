#include "save/server_character_mapping.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "save/starting_weapon.h"

namespace quill::client {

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
  // The server writes the place as "floorId", "tileX" and "tileY" on today's
  // maps: read as a local save, the tiles were missed and the old city
  // layouts' migration sent every character to the city's gate.
  const auto tile = [&row](const char* key) -> std::optional<std::int64_t> {
    const auto it = row.sheet.is_object() ? row.sheet.find(key) : row.sheet.end();
    if (it == row.sheet.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  if (const auto floor = tile("floorId"), x = tile("tileX"), y = tile("tileY"); floor && x && y) {
    save.world.floorId = *floor;
    save.world.gridX = *x;
    save.world.gridY = *y;
  }
  // Its hit points as "hp" too (mana shares its key): a fallen or unplayed
  // character is listed whole, as the local reader treats its own.
  if (const auto hp = tile("hp")) {
    const std::int64_t max = std::max<std::int64_t>(1, save.world.maxHitPoints);
    save.world.hitPoints = *hp <= 1 ? max : std::clamp<std::int64_t>(*hp, 1, max);
  }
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
  // The world's place and life are its own keys; read as a local sheet only,
  // the character came back where it stood before it entered the world.
  const auto whole = [&worldSheet](const char* key) -> std::optional<std::int64_t> {
    const auto it = worldSheet.is_object() ? worldSheet.find(key) : worldSheet.end();
    if (it == worldSheet.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  if (const auto floor = whole("floorId"), x = whole("tileX"), y = whole("tileY"); floor && x && y) {
    out.world.floorId = *floor;
    out.world.gridX = *x;
    out.world.gridY = *y;
  }
  if (const auto hp = whole("hp")) {
    const std::int64_t max = std::max<std::int64_t>(1, out.world.maxHitPoints);
    out.world.hitPoints = *hp <= 1 ? max : std::clamp<std::int64_t>(*hp, 1, max);
  }
  return out;
}

}  // namespace quill::client
