/*
 * Builds a bare combat sheet from a level alone and answers proficiency lookups by element name.
 */
#include "sim/combat/combat_sheet_snapshot.h"

#include "sim/core/numbers.h"

namespace quill::sim {

std::int64_t CombatSheetSnapshot::proficiencyFor(std::string_view elementName) const {
  if (elementName == "physical") return physicalDamageRating;
  // The lookup gives a null pointer for an element without an entry, which then counts as 0.
  const std::int64_t* points = elementProficiency.get(std::string(elementName));
  return points == nullptr ? 0 : *points;
}

CombatSheetSnapshot CombatSheetSnapshot::fromLevel(std::string actorId, std::int64_t level) {
  CombatSheetSnapshot sheet;
  sheet.actorId = std::move(actorId);
  sheet.level = level;
  sheet.totalDamage = saturatingAdd(level, 5);
  return sheet;
}

}  // namespace quill::sim
