#pragma once
// Characters of the account service and the saves the client plays: a row
// becomes a save to play, a save becomes a sheet to send, and the small sheet
// that asks the service to create a character.
#include <string>

#include "save/character_save.h"

namespace quill::client {

struct CreateCharacterDraft;

struct ServerCharacterSummary {
  std::string id;
  std::string name;
  std::string createdAt;
  SheetJson sheet = SheetJson::object();
};

// Keys that never leave the local save for a shared world and are never taken from one.
inline constexpr const char* kLocalOnlySheetKeys[] = {
    "playTimeSeconds",    "storyChapter",   "celebratedSpellUnlockIds",
    "cityMapRev",         "monsterWorld",   "xpMultiplier",
    "dropRateMultiplier", "difficulty",     "equipmentSlotSchemaVersion",
    "hitPoints",          "coopTradeHolds", "coopStoredTrades"};

// Throws SheetFormatError when the row's sheet does not read.
[[nodiscard]] CharacterSave characterSaveFromServer(const ServerCharacterSummary& row, sim::Timestamp now);
[[nodiscard]] SheetJson sheetFromCharacterSave(const CharacterSave& save);
[[nodiscard]] SheetJson worldSheetFromCharacterSave(const CharacterSave& save);
[[nodiscard]] SheetJson multiplayerCreateSheet(const CreateCharacterDraft& draft);
// A shared world's sheet merged back into the local save: everything but the
// local-only keys comes from the world, those stay the save's own.
[[nodiscard]] CharacterSave applyWorldSheetToSave(const CharacterSave& save, const SheetJson& worldSheet,
                                                  sim::Timestamp now);

}  // namespace quill::client
