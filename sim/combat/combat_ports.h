#pragma once
// What the combat rules may ask of a world and do to it. The rules never
// reach into a world directly: the authoritative world answers through
// WorldCombatPorts, the client bridge through ports of its own, so the same
// attack code runs on both sides. The base keeps the per-tick bookkeeping
// that every implementation shares and the defaults only a full world can
// improve on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sim/combat/combat_sheet_snapshot.h"
#include "sim/core/ordered_map.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

class Random;

// What one hit did to a player actor.
struct ActorHitApply {
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  // Health actually lost.
  std::int64_t hpDamage = 0;
  // Damage paid from mana instead of health.
  std::int64_t manaPaid = 0;
  // Everything the hit took: mana paid, health lost and overheal shield used.
  std::int64_t damageTaken = 0;
  bool magicShieldActive = false;
  // A deny-death absorb or a unique rebirth kept the victim alive.
  bool denyDeathProc = false;
  bool operator==(const ActorHitApply&) const = default;
};

struct ActorHitOptions {
  bool nonLethal = false;
  bool sharedFateRedirect = true;
  std::optional<std::string> sourceActorId;
  std::int64_t sourceEntityId = 0;
};

// Damage by attacking actor, in the order the actors first hit.
using MonsterHitLedger = OrderedMap<std::string, std::int64_t>;

class CombatAuthorityPorts {
 public:
  virtual ~CombatAuthorityPorts() = default;

  // The world behind the ports, or none (the rules then skip every step that
  // needs a world record).
  [[nodiscard]] virtual HeadlessDungeonState* worldState() = 0;
  [[nodiscard]] virtual std::optional<ActorSnapshot> actor(const std::string& actorId) const = 0;
  [[nodiscard]] virtual HeadlessMonsterSnapshot* monster(std::int64_t entityId) = 0;
  [[nodiscard]] virtual std::vector<ActorSnapshot> actorsOnFloor(std::int64_t floorId) const = 0;
  // Living monsters only.
  [[nodiscard]] virtual std::vector<HeadlessMonsterSnapshot*> monstersOnFloor(std::int64_t floorId) = 0;
  [[nodiscard]] virtual std::optional<CombatSheetSnapshot> combatSheet(const std::string& actorId) const = 0;
  [[nodiscard]] virtual CombatSheetSnapshot defaultCombatSheet(const std::string& actorId) const = 0;
  // None when the damage is below 1, the victim is unknown, or the victim's
  // own reduction leaves less than 1.
  [[nodiscard]] virtual std::optional<ActorHitApply> applyActorHit(const std::string& actorId, std::int64_t damage,
                                                                   const ActorHitOptions& options) = 0;
  // The health actually lost, 0 for an unknown or dead monster.
  virtual std::int64_t applyMonsterDamage(std::int64_t entityId, std::int64_t damage, bool sharedFate = true) = 0;
  virtual void recordMonsterHit(std::int64_t entityId, const std::string& actorId, std::int64_t damage) = 0;
  virtual bool setActorHp(const std::string& actorId, std::int64_t hp) = 0;
  [[nodiscard]] virtual bool canWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                         const WalkQuery& query = {}) const = 0;
  virtual void grantCombatSkillXp(const std::string& actorId, std::string_view combatSkill) = 0;

  [[nodiscard]] virtual bool isMonsterFrozen(std::int64_t entityId) = 0;
  virtual void applyMonsterFreeze(std::int64_t entityId, double seconds) = 0;
  virtual void clearMonsterFreeze(std::int64_t entityId) = 0;

  virtual void beginCombatTick() = 0;
  virtual void recordMonsterDamagedThisTick(std::int64_t entityId, std::int64_t damage) = 0;
  [[nodiscard]] virtual bool wasMonsterDamagedThisTick(std::int64_t entityId) const = 0;

  [[nodiscard]] virtual bool magicWallAt(std::int64_t floorId, std::int64_t x, std::int64_t y) = 0;
  [[nodiscard]] virtual bool projectileLineClear(std::int64_t floorId, std::int64_t x0, std::int64_t y0,
                                                 std::int64_t x1, std::int64_t y1) = 0;
  [[nodiscard]] virtual std::pair<std::int64_t, std::int64_t> projectileImpactTile(std::int64_t floorId,
                                                                                   std::int64_t x0, std::int64_t y0,
                                                                                   std::int64_t x1,
                                                                                   std::int64_t y1) = 0;
};

// The shared bookkeeping and the defaults: the monsters damaged this tick,
// freezes on the monster records, and geometry that asks the world when
// there is one (no magic wall, a clear line and the aimed tile otherwise).
class CombatAuthorityPortsBase : public CombatAuthorityPorts {
 public:
  [[nodiscard]] bool isMonsterFrozen(std::int64_t entityId) override;
  void applyMonsterFreeze(std::int64_t entityId, double seconds) override;
  void clearMonsterFreeze(std::int64_t entityId) override;

  void beginCombatTick() override { _damagedThisTick.clear(); }
  void recordMonsterDamagedThisTick(std::int64_t entityId, std::int64_t damage) override;
  [[nodiscard]] bool wasMonsterDamagedThisTick(std::int64_t entityId) const override;

  [[nodiscard]] bool magicWallAt(std::int64_t floorId, std::int64_t x, std::int64_t y) override;
  [[nodiscard]] bool projectileLineClear(std::int64_t floorId, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                         std::int64_t y1) override;
  [[nodiscard]] std::pair<std::int64_t, std::int64_t> projectileImpactTile(std::int64_t floorId, std::int64_t x0,
                                                                           std::int64_t y0, std::int64_t x1,
                                                                           std::int64_t y1) override;

 private:
  std::unordered_set<std::int64_t> _damagedThisTick;
};

// The random source of one attack: the override, else the world's own
// source, else a new unseeded one (held by `owned`, which must outlive the
// answer).
struct CombatRngOptions {
  Random* override = nullptr;
  HeadlessDungeonState* world = nullptr;
  CombatAuthorityPorts* ports = nullptr;
};
[[nodiscard]] Random& resolveCombatRng(const CombatRngOptions& options, std::unique_ptr<Random>& owned);

}  // namespace quill::sim
