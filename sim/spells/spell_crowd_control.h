#pragma once
// What a spell does to what it hits beyond damage: one crowd-control record
// derived from the spell's balance and the challenge taunt that forces
// monsters onto a player. The stun-reduction rule and which kinds stun are
// combat's, which lands the hits.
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

struct SpellCrowdControl {
  std::string kind;  // "slow", "stun", "confusion", "freeze", "burning", "bleeding"
  double seconds = 0;
  double slowFactor = 0;
  double chancePercent = 100;
  double tickIntervalSeconds = 0;
  std::int64_t tickCount = 0;
  double dotDamageFraction = 0;
  bool operator==(const SpellCrowdControl&) const = default;
};

// The spell's own crowd control from its balance entry; the fire pillar stuns
// only a burning target.
[[nodiscard]] std::optional<SpellCrowdControl> crowdControlForSpell(std::optional<std::int64_t> spellId,
                                                                    bool targetBurning = false);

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
