#pragma once
// The final trap: a player lays it on its own tile; while it lies, its
// ranged and paid spell hits charge their victims; the first step a hostile
// victim stands within the radius, it goes off once on every victim there,
// each struck harder for its charges and paid for in mana by the owner, and
// ends. It also ends by time, by a second cast, and when its owner dies,
// leaves the floor or the world.
#include <string>
#include <vector>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class SpellRulePorts;
struct FinalTrapState;

class FinalTrapAuthority {
 public:
  static constexpr std::int64_t kManaPerCharge = 50;

  // 9072's balance duration when above 0, else 60 seconds.
  [[nodiscard]] static double durationSeconds();
  // 9072's balance radius when above 0, else 0 (the trap tile alone).
  [[nodiscard]] static std::int64_t baseRadiusTiles();
  // 0.5 without charges, 1.0 with 4, 3.0 with 20.
  [[nodiscard]] static double damageScale(std::int64_t spentCharges) noexcept;

  [[nodiscard]] static bool isActive(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::vector<SimEvent> place(HeadlessDungeonState& world, const HeadlessActor& caster,
                                                   const CastSpellIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> cancel(HeadlessDungeonState& world, SpellRulePorts& ports,
                                                    const std::string& actorId);
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, SpellRulePorts& ports, double dt);
};

}  // namespace quill::sim
