#pragma once
// The story activities' account cooldown as an administrator clears it: the
// line "/activityclear" forgets when the actor last started an activity with
// each quest giver, so every giver offers one again at once.
#include <optional>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct ChatIntent;

class DezoduActivityCooldown {
 public:
  [[nodiscard]] static bool isClearCommand(std::string_view text);
  // None for any other line; nothing for an unknown actor; "admin_only" for
  // an actor without the server-set administrator flag.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> tryApplyClearCommand(const ChatIntent& intent,
                                                                                 HeadlessDungeonState& world);
};

}  // namespace quill::sim
