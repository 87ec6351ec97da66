#pragma once
// Who may hurt whom and from how far, what an attack costs (ammunition and
// wand mana), and stealth that an attack or a hit ends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct ActorSnapshot;
struct HeadlessMonsterSnapshot;

class NonPvpAuthority {
 public:
  [[nodiscard]] static bool isActorProtected(const HeadlessDungeonState& world, const HeadlessActor* record);
  // The straw doll a town puts up for practice never strikes back, so it may
  // be struck from the town's peaceful ground; no other monster may.
  [[nodiscard]] static bool mayBeStruckFromPeacefulGround(const HeadlessMonsterSnapshot& monster);
  [[nodiscard]] static bool actorCanInitiateHostileAction(const HeadlessDungeonState& world,
                                                          const std::string& actorId);
  // A blow the peaceful ground forbids: struck from it at a monster that is
  // no practice doll, or at a player when either of the two stands on it.
  [[nodiscard]] static bool safeGroundForbidsBlowAtMonster(const HeadlessDungeonState& world,
                                                           const std::string& attackerId, std::int64_t entityId);
  [[nodiscard]] static bool safeGroundForbidsBlowAtPlayer(const HeadlessDungeonState& world,
                                                          const std::string& attackerId, const std::string& targetId);
  [[nodiscard]] static bool actorVsActorHostileAllowed(const std::string& attackerId, bool attackerPvp,
                                                       const std::string& targetId, const HeadlessDungeonState& world,
                                                       bool ignorePeacefulProtection = false);
  [[nodiscard]] static bool actorVsOwnedSummonAllowed(const std::string& attackerId,
                                                      const std::optional<std::string>& ownerId,
                                                      const HeadlessDungeonState& world);
  [[nodiscard]] static bool monsterVsActorHostileAllowed(const HeadlessActor& record,
                                                         const HeadlessDungeonState& world);
};

// What one attack costs and whether the attacker can pay.
struct AttackPayment {
  bool followUp = false;
  bool fromPaidRune = false;
  bool fromPaidSpell = false;
};

class AttackRules {
 public:
  static constexpr std::int64_t kMeleeReachTiles = 3;
  static constexpr std::int64_t kOtherReachTiles = 10;

  [[nodiscard]] static bool isMeleeKind(std::string_view kind) noexcept;
  [[nodiscard]] static bool isDistanceAttack(std::string_view kind) noexcept;
  // The reach the authoritative checks allow: 3 for melee, 10 otherwise.
  [[nodiscard]] static std::int64_t authoritativeReachTiles(std::string_view kind) noexcept;
  // The reach bots close to before they attack: 1 for melee, 10 otherwise.
  [[nodiscard]] static std::int64_t weaponReachTiles(std::string_view kind) noexcept;
  // The tiles a weapon strikes from, as its card, its shop line and its
  // wielder tell it: the record's range, at least 1; a weapon that shoots
  // bolts and names no range of its own flies as far as any shot.
  [[nodiscard]] static std::int64_t weaponStrikeRangeTiles(std::int64_t recordRange, bool shootsBolts) noexcept;
  [[nodiscard]] static std::int64_t chebDistanceTiles(double ax, double bx, double ay, double by) noexcept;
  // Same floor, within reach, and a clear line from tile to tile for every
  // kind: a melee blow does not pass a wall or a closed door any more than an
  // arrow does.
  [[nodiscard]] static bool reachAllowed(const HeadlessDungeonState* world, std::int64_t floorA, double ax, double ay,
                                         std::int64_t floorB, double bx, double by, std::string_view kind);

  [[nodiscard]] static bool rangedAttackRequiresAmmo(std::string_view kind, const AttackPayment& p,
                                                     const HeadlessDungeonState* world) noexcept;
  [[nodiscard]] static bool hasRangedAmmo(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::optional<SimEvent> consumeRangedAmmo(const std::string& actorId, std::string_view kind,
                                                                 const AttackPayment& p, HeadlessDungeonState* world);
  [[nodiscard]] static bool wandAttackRequiresMana(std::string_view kind, const AttackPayment& p,
                                                   const HeadlessDungeonState* world) noexcept;
  [[nodiscard]] static std::optional<std::int64_t> equippedWandManaPerShot(const HeadlessDungeonState& world,
                                                                           const std::string& actorId);
  [[nodiscard]] static bool hasWandMana(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::optional<SimEvent> consumeWandMana(const std::string& actorId, std::string_view kind,
                                                               const AttackPayment& p, HeadlessDungeonState* world);

  // Ends the stalk and night-dash stealth, stalk first, each with its event.
  // What every spell cooldown of the actor is multiplied by:
  // (1 - the skills' cut) x (1 - the gear's cooldown reduction).
  [[nodiscard]] static double spellCooldownMultiplier(const HeadlessActor& actor);
  [[nodiscard]] static std::vector<SimEvent> breakStealth(HeadlessActor& record, bool keepStalk = false);
  [[nodiscard]] static std::vector<SimEvent> breakAttackerStealth(HeadlessActor& record);

  // The actor's bag and gear as they stand now.
  [[nodiscard]] static SimEvent equipmentChangedEvent(const HeadlessActor& actor);
};

// The attack intent with what the simulation decides in place of the
// client's claims: kind, element, spell id and weapon family from the
// attacker's equipment and the spell catalog.
class AttackIntentResolver {
 public:
  [[nodiscard]] static AttackActorIntent resolveAttackActor(const AttackActorIntent& intent,
                                                            const HeadlessDungeonState* world,
                                                            bool trustInternalKinds = false);
  [[nodiscard]] static AttackEntityIntent resolveAttackEntity(const AttackEntityIntent& intent,
                                                              const HeadlessDungeonState* world,
                                                              bool trustInternalKinds = false);
  [[nodiscard]] static std::string authoritativeAttackKind(const std::string& actorId, std::string_view claimed,
                                                           const HeadlessDungeonState* world,
                                                           bool trustInternalKinds = false);
  [[nodiscard]] static std::optional<std::string> authoritativeWeaponFamily(const std::string& actorId,
                                                                            const HeadlessDungeonState* world);
  [[nodiscard]] static std::string authoritativeWeaponElement(const std::string& actorId, std::string_view kind,
                                                              std::string_view claimed, bool trustInternalKinds,
                                                              const HeadlessDungeonState* world);
  [[nodiscard]] static std::string authoritativeSpellElement(std::optional<std::int64_t> spellId);
};

}  // namespace quill::sim
