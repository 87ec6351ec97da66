/*
 * Starts from a base that grows by 10 a level and adds the loadout's bonuses when an allocation is
 * given. Nothing is stored, so a change of level or points shows at the next call.
 */
#include "sim/progression/character_vitals.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"

namespace quill::sim {

std::int64_t CharacterVitals::maxHitPointsFor(std::int64_t level, std::optional<std::string_view> hunterClassId,
                                              const SkillAllocation* skillPoints) {
  const std::int64_t l = std::max<std::int64_t>(level, 1);
  // Level 1 gives 150, level 10 gives 9 * 10 + 150 = 240.
  std::int64_t hp = saturatingAdd(saturatingMul(l - 1, 10), 150);
  if (skillPoints != nullptr) {
    const auto loadout = SkillTrees::loadout(hunterClassId, *skillPoints);
    hp = saturatingAdd(hp, loadout->passiveBonusHpForLevel(level));
    hp = saturatingAdd(hp, loadout->flatMaxHp());
  }
  return hp;
}

std::int64_t CharacterVitals::maxManaFor(std::optional<std::string_view> hunterClassId, std::int64_t level,
                                         const SkillAllocation* skillPoints) {
  const std::int64_t l = std::max<std::int64_t>(level, 1);
  std::int64_t mana = saturatingAdd(saturatingMul(l - 1, 10), 50);
  // Without an allocation the class has no effect.
  if (skillPoints != nullptr) mana = saturatingAdd(mana, SkillTrees::loadout(hunterClassId, *skillPoints)->flatMaxMana());
  return mana;
}

}  // namespace quill::sim
