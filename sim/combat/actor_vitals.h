#pragma once
// What the world does with a hit or a heal that reaches a player actor: the
// defences of the actor's own state (weakening of the attacker, stone skin,
// hit immunity, the mana split, the overheal shield, non-lethal hits, deny
// death) and finally death with its consequences; healing, the overheal
// shield and its events. Every amount is 64-bit and saturates.
#include <cstdint>
#include <optional>
#include <string>

#include "imports/damage_element.h"
#include "sim/combat/combat_ports.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

struct HealOptions {
  double overhealShieldSeconds = 10.0;
  bool overhealToShield = false;
  std::optional<std::string> sourceActorId;
};

class ActorVitals {
 public:
  [[nodiscard]] static std::optional<ActorHitApply> applyActorHit(HeadlessDungeonState& world,
                                                                  const std::string& actorId, std::int64_t damage,
                                                                  const ActorHitOptions& options = {});
  static bool setActorHp(HeadlessDungeonState& world, const std::string& actorId, std::int64_t hp);

  // The actor's hp after the heal; never revives, 0 for an unknown actor.
  // The earth shards of the weapons first, then the unique passives (a
  // signed percent); never below 0.
  // The warrior's skills heal more the more health is missing, up to their
  // bonus at 1 % health.
  [[nodiscard]] static std::int64_t scaleIncomingHeal(const HeadlessActor& actor, std::int64_t amount);
  // A running wither lowers the healing received percent by its own.
  [[nodiscard]] static std::int64_t scaleActorHealingReceivedBonuses(const HeadlessActor& actor, std::int64_t amount,
                                                                     double witherPercent = 0);
  [[nodiscard]] static std::int64_t scaleActorHealingReceived(const HeadlessActor& actor, std::int64_t amount,
                                                              double witherPercent = 0);
  // The healing-received figure the combat state shows, never below -100.
  [[nodiscard]] static double totalHealingReceivedPercentForActor(const HeadlessActor& actor);
  static std::int64_t healActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t amount,
                                const HealOptions& options = {});
  // The monster's hp after the heal; 0 for an unknown monster.
  static std::int64_t healMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t amount);
  static std::int64_t grantOverhealShield(HeadlessDungeonState& world, const std::string& actorId, std::int64_t amount,
                                          double durationSeconds = 10.0);
  static void setOverhealShield(HeadlessDungeonState& world, HeadlessActor& actor, std::int64_t amount,
                                bool force = false);

  // Damage after an attacker's weakening: at least 1 while weakened.
  [[nodiscard]] static std::int64_t weakenedDamage(double remainingSeconds, double percent,
                                                   std::int64_t damage) noexcept;
  [[nodiscard]] static std::int64_t chebTilesBetween(double x1, double y1, double x2, double y2) noexcept;

  // The result of a hit that did nothing: the actor as it stands.
  [[nodiscard]] static ActorHitApply unchanged(const HeadlessActor& actor);

  // The party member who shares the actor's hits: alive, ready, on its floor
  // within 3 tiles, with a shared-fate redirect; the nearest, then the
  // lower id. None without a party.
  [[nodiscard]] static HeadlessActor* sharedFateGuardianFor(HeadlessDungeonState& world, const std::string& actorId);
  // The owner who shares its summon's hits, on the same terms.
  [[nodiscard]] static HeadlessActor* sharedFateGuardianForSummon(HeadlessDungeonState& world,
                                                                  const HeadlessMonsterSnapshot& monster);
  // What the guardian takes of a hit on its ward: the redirected amount the
  // ward is spared (0 when nothing is redirected).
  static std::int64_t shareDamageWithGuardian(HeadlessDungeonState& world, HeadlessActor& guardian, std::int64_t damage,
                                              std::int64_t sourceEntityId);
};

}  // namespace quill::sim

namespace quill::sim {

// The full defence of a player record against one hit: armour and
// penetration, the flat elemental armour, the resistance percents.
[[nodiscard]] std::int64_t mitigateIncomingOnHeadlessActor(std::int64_t damage, DamageElement element,
                                                           const HeadlessActor& actor, double sourceX, double sourceY,
                                                           std::int64_t armorPenetration = 0);

}  // namespace quill::sim
