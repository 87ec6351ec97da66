#pragma once
// The on-hit procs of unique items and rites: who a proc may hit besides the
// struck target and how one secondary hit lands; the weapon procs that spill
// onto others (void mark, cleave, wand chain, ricochet, thunderclap), the
// static chain after a paid spell and the echo that repeats it; momentum, the
// kindle burn and the frostbite and shockwave controls on the struck target;
// the rite-stack chips the player sees, and the step that ages this memory.
// A secondary hit never rolls, never crits and never procs again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imports/damage_element.h"
#include "sim/combat/combat_ports.h"
#include "sim/protocol/messages_status.h"

namespace quill::sim {

class Random;

struct UniqueMomentumState;

// One possible proc victim: a monster or a player, with its tile.
struct UniqueProcTarget {
  std::optional<std::int64_t> entityId;
  std::optional<std::string> actorId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;

  [[nodiscard]] static UniqueProcTarget monster(const HeadlessMonsterSnapshot& m);
  [[nodiscard]] static UniqueProcTarget actor(const HeadlessActor& a);
  [[nodiscard]] std::string key() const;
  bool operator==(const UniqueProcTarget&) const = default;
};

// X(value, wire key, label), in display order.
#define QUILL_RITE_STACKS(X)                   \
  X(tempering, "tempering", "Tempering")       \
  X(block, "block", "Block")                   \
  X(vengeance, "vengeance", "Vengeance")       \
  X(voidMark, "void_mark", "Void Mark")        \
  X(kindle, "kindle", "Kindle")                \
  X(frostbite, "frostbite", "Frostbite")       \
  X(shockwave, "shockwave", "Shockwave")       \
  X(thunderclap, "thunderclap", "Thunderclap") \
  X(ward, "ward", "Ward")                      \
  X(drought, "drought", "Drought")             \
  X(wither, "wither", "Hex of Withering")

enum class RiteStack {
#define QUILL_ENUM(value, key, label) value,
  QUILL_RITE_STACKS(QUILL_ENUM)
#undef QUILL_ENUM
};

class RiteStacks {
 public:
  [[nodiscard]] static std::string_view key(RiteStack rite) noexcept;
  [[nodiscard]] static std::string_view label(RiteStack rite) noexcept;
  [[nodiscard]] static std::optional<RiteStack> tryParse(std::string_view key) noexcept;
  // Queues one status event for the actor's client with its other events.
  static void notify(HeadlessDungeonState& world, const std::string& actorId, RiteStack rite, std::int64_t stacks = 0,
                     std::int64_t maxStacks = 0, double value = 0, double remainingSeconds = 0);
};

struct ProcHits {
  std::int64_t total = 0;
  std::vector<SimEvent> events;
};

struct MomentumHit {
  bool reachedMaximum = false;
  std::optional<MomentumStatusEvent> event;
};

struct ControlProcResult {
  std::optional<std::string> kind;
  double seconds = 0;
};

// A monster as a snapshot event at rest: not moving, no speed or sequence.
[[nodiscard]] EntitySnapshotEvent entitySnapshotAtRest(const HeadlessMonsterSnapshot& monster);

class UniqueProcs {
 public:
  static constexpr double kEveryNthChipSeconds = 10.0;

  // Living hostile monsters of the floor in the ports' order, then the
  // world's players on it that the attacker may hit.
  [[nodiscard]] static std::vector<UniqueProcTarget> _procCandidates(HeadlessDungeonState& world,
                                                                     CombatAuthorityPorts& ports,
                                                                     const HeadlessActor& attacker,
                                                                     std::int64_t floorId);
  [[nodiscard]] static bool _actorProcEligible(const HeadlessDungeonState& world, const HeadlessActor& attacker,
                                               const HeadlessActor& candidate);
  // Up to `count` hops of at most `hopTiles`, nearest first (monsters before
  // players, then the lower entity id or actor id), never the origin and
  // never one target twice.
  // When `lineFloor` is given with `lineWorld`, a hop also needs a clear
  // hostile spell line from the tile it leaves to the candidate.
  [[nodiscard]] static std::vector<UniqueProcTarget> _chainFrom(const std::vector<UniqueProcTarget>& candidates,
                                                                std::int64_t count, std::int64_t hopTiles,
                                                                const UniqueProcTarget& origin,
                                                                const HeadlessDungeonState* lineWorld = nullptr,
                                                                std::int64_t lineFloor = 0);
  [[nodiscard]] static ProcHits _hitProcTargets(std::int64_t damage, std::int64_t armorPenetration,
                                                HeadlessActor& attacker, DamageElement element,
                                                CombatAuthorityPorts& ports,
                                                const std::vector<UniqueProcTarget>& targets,
                                                HeadlessDungeonState& world);
  [[nodiscard]] static ProcHits _applyUniqueSecondaryHit(const std::string& attackerActorId, std::int64_t damage,
                                                         std::int64_t armorPenetration, DamageElement element,
                                                         std::int64_t entityId, CombatAuthorityPorts& ports);
  [[nodiscard]] static ProcHits _applyUniqueSecondaryActorHit(std::int64_t damage, std::int64_t armorPenetration,
                                                              HeadlessActor& attacker, DamageElement element,
                                                              const std::string& targetActorId,
                                                              HeadlessDungeonState& world);
  // round(base * percent / 100), at least 1; 0 for a base below 1 or no percent.
  [[nodiscard]] static std::int64_t scaleToPercent(std::int64_t base, double percent) noexcept;

  // After a basic hit that dealt damage: void mark, cleave, wand chain,
  // ricochet and thunderclap, then the restore from what they dealt.
  [[nodiscard]] static std::vector<SimEvent> _applyUniqueSecondaryProcs(
      std::int64_t armorPenetration, std::string_view attackKind, HeadlessActor& attacker, DamageElement element,
      std::int64_t floorId, CombatAuthorityPorts& ports, const UniqueProcTarget& target, std::int64_t damageDealt,
      std::int64_t outgoingDamage, HeadlessDungeonState& world);
  // After a paid spell hit: the static chain while the charge is ready.
  [[nodiscard]] static std::vector<SimEvent> _applyUniqueStaticChain(std::int64_t armorPenetration,
                                                                     HeadlessActor& attacker, DamageElement element,
                                                                     std::int64_t floorId, CombatAuthorityPorts& ports,
                                                                     const UniqueProcTarget& target,
                                                                     std::int64_t outgoingDamage,
                                                                     HeadlessDungeonState& world);
  // After a paid spell hit (not a follow-up): the skill tree's ricochet of
  // the spell hops to nearby foes in clear line of the last hop.
  [[nodiscard]] static std::vector<SimEvent> _applySkillRicochet(
      std::int64_t armorPenetration, HeadlessActor& attacker, DamageElement element, std::int64_t floorId,
      CombatAuthorityPorts& ports, const UniqueProcTarget& target, std::int64_t damage,
      std::optional<std::int64_t> spellId, HeadlessDungeonState& world, std::optional<std::int64_t> countOverride = {},
      std::optional<double> percentOverride = {});
  // After a distance basic hit (not a follow-up): the skill tree's bow split.
  [[nodiscard]] static std::vector<SimEvent> _applySkillBowSplit(std::int64_t armorPenetration, HeadlessActor& attacker,
                                                                 DamageElement element, std::int64_t floorId,
                                                                 CombatAuthorityPorts& ports,
                                                                 const UniqueProcTarget& target,
                                                                 std::int64_t outgoingDamage,
                                                                 HeadlessDungeonState& world);
  [[nodiscard]] static bool _rollEcho(const HeadlessActor* attacker, bool echo, bool followUp, bool fromPaidSpell,
                                      Random& random);
  [[nodiscard]] static double _echoAreaScale(const HeadlessActor& attacker, double areaDamageScale);
  static bool _countProcHit(HeadlessDungeonState& world, const HeadlessActor& attacker, RiteStack rite,
                            std::int64_t everyHits);
  [[nodiscard]] static std::int64_t _voidMarksOn(const HeadlessDungeonState& world, const HeadlessActor& attacker,
                                                 const UniqueProcTarget& target);

  // Before a hit: raised by the momentum percent for each stack on the target.
  [[nodiscard]] static std::int64_t _applyMomentumBonus(const HeadlessActor& attacker, std::int64_t damage,
                                                        const std::string& targetKey,
                                                        const HeadlessDungeonState& world);
  [[nodiscard]] static MomentumHit _registerUniqueMomentumHit(const HeadlessActor& attacker, bool isSpell,
                                                              const std::string& targetKey,
                                                              HeadlessDungeonState& world);
  [[nodiscard]] static MomentumStatusEvent momentumStatusEventFor(const std::string& actorId,
                                                                  const UniqueMomentumState* state,
                                                                  double percentPerStack);
  [[nodiscard]] static std::string momentumHudLabel(std::int64_t stacks, double percent);
  // Kindle: every Nth basic hit burns the target for a share of the damage.
  static bool _applyUniqueAccessoryOnBasicHit(const HeadlessActor& attacker, std::int64_t damageDealt,
                                              const UniqueProcTarget& target, HeadlessDungeonState& world);
  // A unique weapon's bleeding: a share of all the hit dealt refreshes the
  // victim's pool. True when a bleeding started.
  static bool _applyUniqueBleeding(const HeadlessActor& attacker, std::int64_t grandTotal,
                                   const UniqueProcTarget& target, HeadlessDungeonState& world);
  // Refreshes the unique-weapon bleeding of a living victim; false for a
  // missing or dead one, or a damage below 1.
  static bool startUniqueWeaponBleedingActor(HeadlessDungeonState& world, const std::string& actorId,
                                             std::int64_t damage, const std::string& sourceActorId);
  static bool startUniqueWeaponBleedingMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t damage,
                                               const std::string& sourceActorId);
  // Frostbite and shockwave on a target that survived a basic hit.
  [[nodiscard]] static ControlProcResult _applyUniqueControlOnBasicHit(
      std::string_view attackKind, const HeadlessActor& attacker, std::int64_t floorId, CombatAuthorityPorts& ports,
      const UniqueProcTarget& target, HeadlessDungeonState& world);

  // One world step: momentum resets, lapsed void marks, and counters of
  // actors who left.
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, double dt);
};

}  // namespace quill::sim
