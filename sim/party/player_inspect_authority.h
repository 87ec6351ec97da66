#pragma once
// Looking at the gear another player wears: both stand still, out of
// combat, on one floor. The world checks it all again whatever the client
// checked, and answers the viewer with the target's name and equipped items
// or the reason it refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/parties/player_inspect_result.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct InspectPlayerIntent;

class PlayerInspectAuthority {
 public:
  // Exactly one PlayerInspectedEvent, addressed to the viewer.
  [[nodiscard]] static std::vector<SimEvent> apply(const InspectPlayerIntent& intent,
                                                   const HeadlessDungeonState& world);
  // The sentence a refusal reads as; none for ok.
  [[nodiscard]] static std::optional<std::string> refusalMessage(PlayerInspectResult result,
                                                                 std::string_view targetName);
  [[nodiscard]] static PlayerInspectResult _validate(const std::string& viewerId, const std::string& targetId,
                                                     const HeadlessDungeonState& world);
};

}  // namespace quill::sim
