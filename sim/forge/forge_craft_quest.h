#pragma once
// What a craft quest asks of the forge: the pattern that suits the character
// when the quest is taken (unless it is known or carried), and whether a
// successful forging counts towards it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/progression/combat_skill.h"
#include "sim/progression/hunter_class.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct QuestBalanceEntry;

class ForgeCraftQuest {
 public:
  // Events (possibly none) when the quest may be taken; none when the
  // acceptance must be refused (no such actor, or the pattern would not fit).
  [[nodiscard]] static std::optional<std::vector<SimEvent>> grantRecipeOnAccept(HeadlessDungeonState& world,
                                                                                const std::string& actorId,
                                                                                const QuestBalanceEntry& quest);
  [[nodiscard]] static std::optional<std::int64_t> recipeFor(const QuestBalanceEntry& quest, HunterClass hunterClass,
                                                             const std::vector<std::int64_t>& equipped);
  [[nodiscard]] static std::optional<std::string> craftClassFor(const QuestBalanceEntry& quest, HunterClass hunterClass,
                                                                const std::vector<std::int64_t>& equipped);
  [[nodiscard]] static std::string armorClassFor(HunterClass hunterClass);
  [[nodiscard]] static std::string weaponClassFor(HunterClass hunterClass, const std::vector<std::int64_t>& equipped);
  [[nodiscard]] static std::int64_t gearGroupOf(const QuestBalanceEntry& quest) noexcept;
  [[nodiscard]] static bool craftCounts(const QuestBalanceEntry& quest, std::int64_t recipeItemId);

 private:
  [[nodiscard]] static std::optional<std::string> _equippedWeaponKey(const std::vector<std::int64_t>& equipped);
  [[nodiscard]] static std::optional<std::string> _weaponKeyForSkill(CombatSkill skill);
};

}  // namespace quill::sim
