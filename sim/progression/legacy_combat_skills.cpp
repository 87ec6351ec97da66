/*
 * Rewrites an old combat-skill map entry by entry: the key is brought up to date first, then a
 * bare number is converted to experience through the level curve.
 */
#include "sim/progression/legacy_combat_skills.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "sim/progression/combat_skill.h"

namespace quill::sim {

std::optional<std::string> _canonicalCombatSkillKey(std::string_view key) {
  if (key == "physicalDamage") return "bareHanded";
  if (key == "energy") return "lightning";
  // Two-handed keys keep their own names and skip the skill lookup.
  if (key == "sword2h" || key == "axe2h") return std::string(key);
  if (combatSkillFromId(key)) return std::string(key);
  return std::nullopt;
}

nlohmann::ordered_json migrateLegacyCombatSkills(const nlohmann::ordered_json& map) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (!map.is_object()) return out;
  constexpr double kMaxValue = 1073741824.0;  // 2^30
  for (const auto& [key, value] : map.items()) {
    const auto canonical = _canonicalCombatSkillKey(key);
    if (!canonical) continue;
    if (value.is_number()) {
      const double raw = value.get<double>();
      // Clamped before the integer cast, which is undefined for out-of-range doubles. A value of
      // 52.9 becomes 52, hence level 10.
      const double v = std::isnan(raw) ? 0.0 : std::clamp(std::trunc(raw), 0.0, kMaxValue);
      const auto level = static_cast<std::int64_t>(v) / 5;
      // The curve's total for the level is a closed form that saturates, so
      // even 2^30 costs no loop and cannot overflow.
      const std::int64_t xp = ElementProgression::totalXpForLevel(level);
      if (v < 1 || xp < 1) {
        // Two old keys can share one current key, and the later entry wins: "energy": 50 followed
        // by "lightning": 0 leaves no lightning entry.
        out.erase(*canonical);
        continue;
      }
      out[*canonical] = nlohmann::ordered_json{{"xp", xp}};
    } else if (value.is_object()) {
      out[*canonical] = value;
    }
  }
  return out;
}

}  // namespace quill::sim
