#pragma once
// The challenge taunt that forces monsters onto a player. The crowd-control
// record of a spell, the stun-reduction rule and which kinds stun are
// combat's, which lands the hits and is below the spells.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/combat/spell_hit_effects.h"

namespace quill::sim {

class HeadlessDungeonState;
class HeadlessActor;
struct HeadlessMonsterSnapshot;

class SpellRulePorts;

class ChallengeTaunt {
 public:
  // Taunts every eligible monster in reach; the taunted ids, ascending.
  [[nodiscard]] static std::vector<std::int64_t> apply(HeadlessDungeonState& world, SpellRulePorts& ports,
                                                       const HeadlessActor& taunter, std::int64_t radius,
                                                       double seconds);
  // The taunter the monster must attack, or none (a taunt that no longer
  // holds is dropped).
  [[nodiscard]] static HeadlessActor* forcedTarget(HeadlessDungeonState& world, SpellRulePorts& ports,
                                                   const HeadlessMonsterSnapshot& monster);
  static void tick(HeadlessDungeonState& world, SpellRulePorts& ports, double dt);
};

}  // namespace quill::sim
