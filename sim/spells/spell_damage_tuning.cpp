/*
 * Scales spell damage by a fixed multiplier looked up by spell id, with 1.0 for an id the table
 * lacks or no id at all.
 */
#include "sim/spells/spell_damage_tuning.h"

#include <algorithm>
#include <array>
#include <utility>

#include "imports/content_json.h"

namespace quill::sim {
namespace {

constexpr std::array<std::pair<std::int64_t, double>, 20> kTuning = {{
    {9004, 0.62}, {9008, 0.64}, {9009, 1.3},  {9010, 0.32}, {9011, 0.68}, {9012, 0.65}, {9013, 0.81},
    {9026, 0.62}, {9028, 0.42}, {9029, 1.05}, {9030, 0.55}, {9043, 0.38}, {9044, 0.55}, {9045, 0.9},
    {9046, 1.73}, {9048, 0.94}, {9055, 0.95}, {9058, 0.95}, {9061, 1.45}, {9069, 0.63},
}};

}  // namespace

double SpellDamageTuning::multiplierFor(std::optional<std::int64_t> spellId) noexcept {
  if (!spellId) return 1.0;
  for (const auto& [id, m] : kTuning) {
    if (id == *spellId) return m;
  }
  return 1.0;
}

std::int64_t SpellDamageTuning::apply(std::int64_t damage, std::optional<std::int64_t> spellId) noexcept {
  // Zero and negative amounts leave before the floor of 1 below could turn them into damage.
  if (damage <= 0) return damage;
  const double m = multiplierFor(spellId);
  if (m == 1.0) return damage;
  // For spell 9010, 100 damage becomes 32, while 1 damage gives 0.32, rounds to 0 and is raised to
  // 1.
  return std::max<std::int64_t>(1, roundHalfAway(static_cast<double>(damage) * m));
}

}  // namespace quill::sim
