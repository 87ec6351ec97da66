#pragma once
// The bots' view of the spell rules: the cast gate a bot's cast will meet,
// the crowd control a spell lays, and the arena's pair rule, all answered
// from the same ports the cast pipeline uses.
#include "sim/monsters/virtual_player_authority.h"

namespace quill::sim {

class SpellRulePorts;

class SpellGateVirtualPlayerCheck final : public VirtualPlayerSpellCheck {
 public:
  // The ports must outlive the check.
  explicit SpellGateVirtualPlayerCheck(SpellRulePorts& ports) noexcept : _ports(&ports) {}

  [[nodiscard]] bool castReady(HeadlessDungeonState& world, const HeadlessActor& bot, std::int64_t spellId) override;
  [[nodiscard]] std::optional<VirtualPlayerCrowdControl> crowdControl(std::int64_t spellId,
                                                                      bool targetBurning) override;
  [[nodiscard]] bool pvpPairAllowed(const HeadlessDungeonState& world, const std::string& attackerId,
                                    const std::string& targetId) override;

 private:
  SpellRulePorts* _ports;
};

}  // namespace quill::sim
