#include "save/save_migrations.h"

#include <algorithm>
#include <cmath>

#include "sim/progression/combat_skill.h"

namespace quill::client {

std::optional<std::string> _canonicalCombatSkillKey(std::string_view key) {
  if (key == "physicalDamage") return "bareHanded";
  if (key == "energy") return "lightning";
  if (key == "sword2h" || key == "axe2h") return std::string(key);
  if (sim::combatSkillFromId(key)) return std::string(key);
  return std::nullopt;
}

SheetJson migrateLegacyCombatSkills(const SheetJson& map) {
  SheetJson out = SheetJson::object();
  if (!map.is_object()) return out;
  constexpr double kMaxValue = 1073741824.0;  // 2^30
  for (const auto& [key, value] : map.items()) {
    const auto canonical = _canonicalCombatSkillKey(key);
    if (!canonical) continue;
    if (value.is_number()) {
      const double raw = value.get<double>();
      const double v = std::isnan(raw) ? 0.0 : std::clamp(std::trunc(raw), 0.0, kMaxValue);
      const auto level = static_cast<std::int64_t>(v) / 5;
      // The curve's total for the level is a closed form that saturates, so
      // even 2^30 costs no loop and cannot overflow.
      const std::int64_t xp = sim::ElementProgression::totalXpForLevel(level);
      if (v < 1 || xp < 1) {
        out.erase(*canonical);
        continue;
      }
      out[*canonical] = SheetJson{{"xp", xp}};
    } else if (value.is_object()) {
      out[*canonical] = value;
    }
  }
  return out;
}

}  // namespace quill::client
