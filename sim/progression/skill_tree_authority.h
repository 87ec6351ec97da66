#pragma once
// The simulation's rule for spending and unlearning skill points. Every
// answer is a list of events; a refusal is one skill tree event whose notice
// is a sentence for the player, repeating the unchanged allocation.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct AllocateSkillPointIntent;
struct ResetSkillTreeIntent;
struct SkillTreeEvent;

// What the authority needs of neighbouring rules. Unset hooks use the
// neutral answers described at each.
struct SkillTreeAuthorityOptions {
  // Rebuilds the actor's combat sheet after a change and gives its combat
  // state event. Unset: the combat rules' sheet rebuild.
  SimEvent (*combatState)(HeadlessDungeonState& world, HeadlessActor& actor) = nullptr;
  // Perseverance switched on again after a reset, so its form follows the
  // emptied tree, with the events of the form it leaves. Unset: its timers
  // are zeroed and the stone form dropped without a word to the client.
  std::function<std::vector<SimEvent>(HeadlessDungeonState& world, HeadlessActor& actor)> reapplyPerseverance;
};

class SkillTreeAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> allocate(const AllocateSkillPointIntent& intent,
                                                      HeadlessDungeonState& world,
                                                      const SkillTreeAuthorityOptions& options = {});
  [[nodiscard]] static std::vector<SimEvent> reset(const ResetSkillTreeIntent& intent, HeadlessDungeonState& world,
                                                   const SkillTreeAuthorityOptions& options = {});
  [[nodiscard]] static SkillTreeEvent syncEvent(const HeadlessActor& actor);
  // The refusal text of a reset, or none.
  [[nodiscard]] static std::optional<std::string> resetRefusal(const HeadlessDungeonState& world,
                                                               const HeadlessActor& actor, const std::string& npcId);
  [[nodiscard]] static SkillTreeEvent _refused(const HeadlessActor& actor, std::string text);
  // The combat state event the unset hook gives.
  [[nodiscard]] static SimEvent rebuiltCombatState(HeadlessDungeonState& world, HeadlessActor& actor);
};

}  // namespace quill::sim
