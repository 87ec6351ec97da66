#pragma once
// The authoritative world's answer to the combat ports: actors, monsters,
// sheets, hits and the hit ledger of the world it wraps, and the world's own
// magic walls and projectile lines. Cheap to make: it holds only the world.
#include "sim/combat/combat_ports.h"

namespace quill::sim {

class WorldCombatPorts : public CombatAuthorityPortsBase {
 public:
  explicit WorldCombatPorts(HeadlessDungeonState& world) : _world(&world) {}

  [[nodiscard]] HeadlessDungeonState* worldState() override { return _world; }
  [[nodiscard]] std::optional<ActorSnapshot> actor(const std::string& actorId) const override;
  [[nodiscard]] HeadlessMonsterSnapshot* monster(std::int64_t entityId) override;
  [[nodiscard]] std::vector<ActorSnapshot> actorsOnFloor(std::int64_t floorId) const override;
  [[nodiscard]] std::vector<HeadlessMonsterSnapshot*> monstersOnFloor(std::int64_t floorId) override;
  // The stored sheet, else none (callers fall back to the default sheet).
  [[nodiscard]] std::optional<CombatSheetSnapshot> combatSheet(const std::string& actorId) const override;
  [[nodiscard]] CombatSheetSnapshot defaultCombatSheet(const std::string& actorId) const override;
  [[nodiscard]] std::optional<ActorHitApply> applyActorHit(const std::string& actorId, std::int64_t damage,
                                                           const ActorHitOptions& options) override;
  std::int64_t applyMonsterDamage(std::int64_t entityId, std::int64_t damage, bool sharedFate = true) override;
  void recordMonsterHit(std::int64_t entityId, const std::string& actorId, std::int64_t damage) override;
  bool setActorHp(const std::string& actorId, std::int64_t hp) override;
  [[nodiscard]] bool canWalkTile(std::int64_t floorId, std::int64_t x, std::int64_t y,
                                 const WalkQuery& query = {}) const override;
  void grantCombatSkillXp(const std::string& actorId, std::string_view combatSkill) override;

  // The world keeps the damaged set itself, so every ports object made over
  // it during a tick sees the same set.
  void beginCombatTick() override { _world->beginCombatTick(); }
  void recordMonsterDamagedThisTick(std::int64_t entityId, std::int64_t damage) override;
  [[nodiscard]] bool wasMonsterDamagedThisTick(std::int64_t entityId) const override;

 private:
  HeadlessDungeonState* _world;
};

// The sheet the combat rules read for an actor: the stored one, else the
// default from the actor's level.
[[nodiscard]] CombatSheetSnapshot sheetOrDefault(CombatAuthorityPorts& ports, const std::string& actorId);

}  // namespace quill::sim
