#pragma once
// Players' summons against wild monsters, and wild monsters fighting back:
// one melee or ranged hit of an entity on another entity. Exactly one of the
// two must be a player's summon; two wild monsters, or two summons, never
// fight here. Monster attacks on players are not part of this class.
#include <string>
#include <vector>

#include "sim/combat/combat_ports.h"

namespace quill::sim {

class Random;
struct MonsterRangedAttack;

class EntityCombatAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyMeleeAttack(const std::string& ownerId, CombatAuthorityPorts& ports,
                                                              Random& rng, HeadlessMonsterSnapshot& attacker,
                                                              HeadlessMonsterSnapshot& target,
                                                              HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> applyRangedAttack(const MonsterRangedAttack& attack,
                                                               const std::string& ownerId, CombatAuthorityPorts& ports,
                                                               Random& rng, HeadlessMonsterSnapshot& attacker,
                                                               HeadlessMonsterSnapshot& target,
                                                               HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> packLeaderKillHeal(HeadlessDungeonState& world,
                                                                const std::string& ownerId);
};

}  // namespace quill::sim
