#pragma once
// The monster ports answered by the combat rules: armour and resistance on
// the victim, the actor hit with its shields, deny death and death costs,
// stealth broken by the blow, the victim's thorns, and the world's hit
// ledger for kill credit.
#include <memory>

#include "sim/combat/world_combat_ports.h"
#include "sim/monsters/monster_combat_ports.h"

namespace quill::sim {

class CombatBackedMonsterPorts : public MonsterCombatPorts {
 public:
  explicit CombatBackedMonsterPorts(HeadlessDungeonState& world) : _combat(world) {}

  [[nodiscard]] std::int64_t mitigateIncomingOnActor(HeadlessDungeonState& world, std::int64_t amount,
                                                     DamageElement element, const HeadlessActor& actor, double sourceX,
                                                     double sourceY) override;
  [[nodiscard]] std::optional<MonsterActorHit> applyActorHit(HeadlessDungeonState& world, const std::string& actorId,
                                                             std::int64_t amount,
                                                             const std::optional<std::string>& sourceActorId,
                                                             std::int64_t sourceEntityId) override;
  std::int64_t applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t damage) override;
  // A monster's blow ends the victim's stealth, as a player's does.
  [[nodiscard]] std::vector<SimEvent> breakStealth(HeadlessDungeonState& world, HeadlessActor& actor) override;
  // The victim's thorns answer the monster that struck it.
  [[nodiscard]] std::vector<SimEvent> thornsFromActorVictim(HeadlessDungeonState& world, std::int64_t healthDamage,
                                                            const HeadlessActor& victim,
                                                            std::int64_t attackerEntityId) override;

 private:
  WorldCombatPorts _combat;
};

[[nodiscard]] std::shared_ptr<MonsterCombatPorts> makeCombatBackedMonsterPorts(HeadlessDungeonState& world);

}  // namespace quill::sim
