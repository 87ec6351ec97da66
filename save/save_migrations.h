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

}  // namespace quill::client
