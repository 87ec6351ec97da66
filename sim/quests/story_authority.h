#pragma once
// Dialogue answers that change the world. The client only shows a dialogue;
// an answer with effects is sent here, checked against the same graph the
// client read (the NPC is near, the node and choice exist) and applied to the
// speaking actor: story flags and moves of residence. Answers without effects
// only steer the client and send nothing back.
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct HeadlessActor;
struct StoryChoiceIntent;

class StoryAuthority {
 public:
  static constexpr const char* kTooFarMessage = "Move closer to talk.";
  static constexpr const char* kSideChosenMessage = "You have already chosen your side.";

  [[nodiscard]] static std::vector<SimEvent> applyChoice(HeadlessDungeonState& world, const StoryChoiceIntent& intent);
  // Within talking range of the NPC on the NPC's floor; unknown or hidden
  // NPCs are never near.
  [[nodiscard]] static bool actorNearNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                         std::string_view npcId);
  // Whether a residence answer naming the land may be spoken at the NPC:
  // each Hearthwarden settles only in its own town.
  [[nodiscard]] static bool npcMaySettle(std::string_view npcId, std::string_view landId);
};

}  // namespace quill::sim
