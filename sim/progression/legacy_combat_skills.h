#pragma once
// Combat skills as older sheets kept them: under names since retired, or as a
// bare skill value instead of the lifetime experience.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

// The current key for an old or current combat-skill key; none for a key
// that names no skill (its entry is dropped).
[[nodiscard]] std::optional<std::string> _canonicalCombatSkillKey(std::string_view key);
// The map in the current {"xp": lifetime experience} form: a bare value v is
// level v / 5 and that level's total experience; an object is kept as it
// is. Closed form with saturation: a sheet a peer supplies can hold any
// number. Running it again on its own output changes nothing.
[[nodiscard]] nlohmann::ordered_json migrateLegacyCombatSkills(const nlohmann::ordered_json& map);

}  // namespace quill::sim
