#pragma once
// The training-doll tutorial: a character that has never trained a combat
// skill is sent to a training doll, its first hit on one is noticed, and the
// client ends the tutorial once the player has seen the proficiency bar. A
// doll is any creature its catalog entry marks a training dummy. The
// whole state is three story flags of the actor, so the rule runs alike in
// solo play, on a co-op host and on a server. Bots never take part.
#include <optional>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

class HeadlessDungeonState;
struct DollTutorialDoneIntent;

enum class DollTutorialPhase { none, findDoll, showProficiency };

class DollTutorial {
 public:
  static constexpr const char* kStartedFlag = "tutorial.training_doll.started";
  static constexpr const char* kHitFlag = "tutorial.training_doll.hit";
  static constexpr const char* kDoneFlag = "tutorial.training_doll.done";

  // A flag counts only when its value is true.
  [[nodiscard]] static DollTutorialPhase phaseOf(const OrderedMap<std::string, StoryFlagValue>& flags);
  [[nodiscard]] static bool hasNoProficiency(const ElementProgression& skills);
  // Starts the tutorial of a tracked actor that has neither started nor
  // finished it and has trained no combat skill; one story-flag event, or none.
  [[nodiscard]] static std::vector<SimEvent> syncStart(HeadlessDungeonState& world, const std::string& actorId);
  // The first hit of each tracked actor on a doll while it looks for one.
  [[nodiscard]] static std::vector<SimEvent> observeEvents(HeadlessDungeonState& world,
                                                           const std::vector<SimEvent>& events);
  // Ends a started tutorial, whether or not a doll was hit.
  [[nodiscard]] static std::vector<SimEvent> applyDone(const DollTutorialDoneIntent& intent,
                                                       HeadlessDungeonState& world);

 private:
  [[nodiscard]] static bool tracks(const HeadlessDungeonState& world, const std::string& actorId);
};

}  // namespace quill::sim
