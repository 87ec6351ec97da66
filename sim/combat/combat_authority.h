#pragma once
// One attack turned into its effects and events: an actor hitting another
// actor, or an actor hitting a monster or summon. A refused attack is an
// empty list (no events on the wire). The server gates every basic attack
// by the attacker's swing interval and stun, against monsters as against
// players, whatever the client sends; `SwingGate` names the reason.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/combat/combat_ports.h"
#include "sim/protocol/messages_combat.h"

namespace quill::sim {

class SkillAllocation;

class Random;

struct AttackOptions {
  double areaDamageScale = 1.0;
  bool echo = false;
  bool followUp = false;
  bool fromPaidRune = false;
  bool fromPaidSpell = false;
  bool ignoreRange = false;
  Random* rng = nullptr;
  bool splash = false;
};

struct OutgoingContext {
  std::optional<std::string> hunterClassIdOverride;
  CombatAuthorityPorts* ports = nullptr;
  Random* rng = nullptr;
  HeadlessDungeonState* world = nullptr;
};

class CombatAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> applyAttackActor(const AttackActorIntent& intent,
                                                              CombatAuthorityPorts& ports,
                                                              HeadlessDungeonState* world = nullptr,
                                                              const AttackOptions& options = {});
  [[nodiscard]] static std::vector<SimEvent> applyAttackEntity(const AttackEntityIntent& intent,
                                                               CombatAuthorityPorts& ports,
                                                               HeadlessDungeonState* world = nullptr,
                                                               const AttackOptions& options = {});

  // The outgoing damage of one hit before mitigation; 0 means no attack.
  [[nodiscard]] static std::int64_t computeOutgoing(std::string_view kind, DamageElement element,
                                                    const CombatSheetSnapshot& sheet,
                                                    std::optional<std::int64_t> spellId,
                                                    const OutgoingContext& context = {});
  [[nodiscard]] static std::optional<CombatSheetSnapshot> _combatSheetForAttack(const std::string& actorId,
                                                                                HeadlessDungeonState* world,
                                                                                CombatAuthorityPorts& ports);
  [[nodiscard]] static std::int64_t _followUpOutgoing(std::int64_t damage, std::optional<std::int64_t> spellId,
                                                      const HeadlessActor* record = nullptr);
  [[nodiscard]] static std::int64_t _applyShadowStepOutgoing(std::int64_t damage, HeadlessActor* record,
                                                             std::vector<SimEvent>& events);
  // The rage of the skills: the more health is missing, the harder a blow.
  [[nodiscard]] static std::int64_t _applyAxeRageOutgoing(std::int64_t hp, std::optional<std::string_view> hunterClassId,
                                                          std::int64_t maxHp, std::int64_t damage,
                                                          const SkillAllocation& skillPoints);
  // Seconds between two basic attacks: 60 / swings a minute, 3 when the
  // rate is 0 or less.
  [[nodiscard]] static double _meleeSwingIntervalSeconds(const HeadlessActor& record);
  // The target's skill chance to negate a hit whole, 0..100.
  [[nodiscard]] static double _passiveNegateChance(const HeadlessActor& record);
  [[nodiscard]] static std::int64_t _scaleOutgoingForRecord(std::int64_t damage, const HeadlessActor& record,
                                                            bool fromPaidSpell);
  // The unique bonuses of a basic hit before mitigation: wand shots,
  // deadeye on a fresh or healthy target, execute below 30 % health.
  [[nodiscard]] static std::int64_t _applyUniqueBasicHitBonuses(std::string_view kind, const HeadlessActor& attacker,
                                                                std::int64_t damage, const std::string& targetKey,
                                                                std::int64_t targetHp, std::int64_t targetMaxHp,
                                                                const HeadlessDungeonState& world);
  static void _rememberDeadeyeTarget(HeadlessDungeonState& world, const HeadlessActor& attacker,
                                     const std::string& targetKey, bool onlyWhenNone);
  // The unique kill heal of a basic hit that killed its target.
  [[nodiscard]] static std::vector<SimEvent> _killHeal(HeadlessDungeonState& world, HeadlessActor& record);
  [[nodiscard]] static std::vector<SimEvent> _pvpFightStatusEvents(const std::string& attackerId,
                                                                   HeadlessDungeonState* world,
                                                                   const std::string& targetId);
  [[nodiscard]] static bool attackEntityReachAllowed(const ActorSnapshot& attacker, const AttackEntityIntent& intent,
                                                     const HeadlessMonsterSnapshot& monster,
                                                     const HeadlessDungeonState* world);
};

class PvpCombatAuthority {
 public:
  [[nodiscard]] static bool pvpAllowed(const std::string& attackerId, bool attackerPvp, const std::string& targetId,
                                       const HeadlessDungeonState& world);
  [[nodiscard]] static bool attackReachAllowed(const ActorSnapshot& attacker, const AttackActorIntent& intent,
                                               const ActorSnapshot& target, const HeadlessDungeonState* world);
  // The entry of a player's attack on another player.
  [[nodiscard]] static std::vector<SimEvent> applyAttack(bool attackerPvp, const AttackActorIntent& intent,
                                                         CombatAuthorityPorts& ports, HeadlessDungeonState* world);
};

}  // namespace quill::sim
