#pragma once
// Raising an item's enhance level with an enhancement gem: "soul" (up to
// level 9, a failure drops a level), "blessed" (up to level 6, a failure
// keeps it) and "god" (always, up to 20). The gem is spent on a failure as
// well; every refusal is silent and spends nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/messages_forge.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessInventoryEntry;

class EnhanceAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyEnhanceItem(const EnhanceItemIntent& intent,
                                                              HeadlessDungeonState& world);
  // The kind the world names a gem class by ("soul", "blessed" or "god");
  // none for a class that is no enhancement gem.
  [[nodiscard]] static std::optional<std::string> gemKindOf(std::int64_t gemClassId);
  // Whether gems work items of the class at all, at some level.
  [[nodiscard]] static bool takesGems(std::int64_t itemClassId);
  // Whether the actor's gem of that class may be used on the target at its
  // present level. The world refuses everything else without a word, so a
  // screen asks this first and says why itself.
  [[nodiscard]] static bool accepts(const HeadlessActor& actor, std::int64_t gemClassId,
                                    const HeadlessInventoryEntry& target);
};

}  // namespace quill::sim
