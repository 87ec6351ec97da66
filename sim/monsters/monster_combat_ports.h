#pragma once
// What the monster rules ask of combat: how much of a hit reaches an actor,
// applying that hit, a victim's stealth break and thorns, and the hits
// between monsters and player summons. The default answers are the plain
// rules (no mitigation, hit points lowered directly, no stealth or thorns)
// that hold until the combat rules answer through their own ports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/damage_element.h"
#include "imports/monster_readers.h"
#include "sim/core/random.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

struct MonsterActorHit {
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  std::int64_t hpLost = 0;
  std::int64_t manaPaid = 0;
  std::int64_t damageDealt = 0;
  bool magicShieldActive = false;
  bool denyDeathProc = false;
};

class MonsterCombatPorts {
 public:
  virtual ~MonsterCombatPorts() = default;

  [[nodiscard]] virtual std::int64_t mitigateIncomingOnActor(HeadlessDungeonState& world, std::int64_t amount,
                                                             DamageElement element, const HeadlessActor& actor,
                                                             double sourceX, double sourceY);
  [[nodiscard]] virtual std::optional<MonsterActorHit> applyActorHit(HeadlessDungeonState& world,
                                                                     const std::string& actorId, std::int64_t amount,
                                                                     const std::optional<std::string>& sourceActorId,
                                                                     std::int64_t sourceEntityId);
  [[nodiscard]] virtual std::vector<SimEvent> breakStealth(HeadlessDungeonState& world, HeadlessActor& actor);
  [[nodiscard]] virtual std::vector<SimEvent> thornsFromActorVictim(HeadlessDungeonState& world,
                                                                    std::int64_t healthDamage,
                                                                    const HeadlessActor& victim,
                                                                    std::int64_t attackerEntityId);
  // A monster's melee or ranged hit on another monster (a summon against a
  // hostile monster or the reverse); no events when the hit is not made.
  [[nodiscard]] virtual std::vector<SimEvent> entityMeleeAttack(HeadlessDungeonState& world,
                                                                const std::string& creditedActorId, Random& random,
                                                                HeadlessMonsterSnapshot& attacker,
                                                                HeadlessMonsterSnapshot& defender);
  [[nodiscard]] virtual std::vector<SimEvent> entityRangedAttack(HeadlessDungeonState& world,
                                                                 const MonsterRangedAttack& attack,
                                                                 const std::string& creditedActorId, Random& random,
                                                                 HeadlessMonsterSnapshot& attacker,
                                                                 HeadlessMonsterSnapshot& defender);
  // The taunting actor that forces a monster's target, if any.
  [[nodiscard]] virtual std::optional<std::string> forcedTarget(const HeadlessDungeonState& world,
                                                                const HeadlessMonsterSnapshot& monster) const;
  // Lowers a monster's hit points; on 0 it dies, frees its tile and its
  // spawn node starts counting. Returns the hit points removed.
  virtual std::int64_t applyMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t damage);
};

// base / 3 + trunc(base * r * 2), r uniform in [0, 1).
[[nodiscard]] std::int64_t rollMonsterDamage(std::int64_t base, Random& random);

}  // namespace quill::sim
