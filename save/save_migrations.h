#pragma once
// One-way changes of saved characters from earlier formats.
#include <optional>
#include <string>
#include <string_view>

#include "save/character_world_state.h"

namespace quill::client {

struct CharacterSave;
// Shards an item may no longer hold move to the bag (stacking onto a row of
// the same shard, else a new row while the bag has room), then to the solo
// stash, whose version then rises by one; the rest stay on the item. True
// when the save changed.
bool migrateCrystalSlotsInSave(CharacterSave& save);
// Settles a new character in the land the player picked: its residence flags
// and its home tile. False, and nothing changes, for an unknown land or a
// character that already chose a home.
bool applyStartingResidence(CharacterSave& save, std::string_view landId);

}  // namespace quill::client
