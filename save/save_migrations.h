#pragma once
// One-way changes of saved characters from earlier formats.
#include <optional>
#include <string>
#include <string_view>

#include "save/character_world_state.h"

namespace quill::client {

// Combat skills saved under old names or as bare values, in the current
// {"xp": lifetime experience} form. Closed form with saturation: a sheet a
// peer supplies can hold any number.
[[nodiscard]] SheetJson migrateLegacyCombatSkills(const SheetJson& map);
[[nodiscard]] std::optional<std::string> _canonicalCombatSkillKey(std::string_view key);

struct CharacterSave;
// Shards an item may no longer hold move to the bag (stacking onto a row of
// the same shard, else a new row while the bag has room); the rest stay on
// the item. True when the save changed.
bool migrateCrystalSlotsInSave(CharacterSave& save);
// Settles a new character in the land the player picked: its residence flags
// and its home tile. False, and nothing changes, for an unknown land or a
// character that already chose a home.
bool applyStartingResidence(CharacterSave& save, std::string_view landId);

}  // namespace quill::client
