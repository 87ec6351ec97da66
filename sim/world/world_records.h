#pragma once
// The monster and NPC records as far as the world's own rules read them
// (position, vitals, the current step, identity). The monster and NPC rules
// extend them with their own state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/damage_element.h"
#include "imports/monster_readers.h"
#include "sim/map/tile_key.h"
#include "sim/monsters/monster_disposition.h"
#include "sim/npc/npc_catalog.h"

namespace quill::sim {

struct HeadlessMonsterSnapshot {
  std::int64_t entityId = 0;
  std::int64_t creatureId = 0;
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
  std::int64_t hp = 1;
  std::int64_t maxHp = 1;
  bool alive = true;
  std::int64_t spriteId = 280;
  std::string name = "Monster";
  double stepCooldownSeconds = 0;
  std::optional<double> stepFromX;
  std::optional<double> stepFromY;
  double speed = 0;
  std::int64_t motionSequence = 0;
  MonsterDisposition disposition;

  // ---- Fighting values, resolved from the creature's balance at spawn.
  std::int64_t experienceReward = 0;
  std::int64_t damage = 10;
  std::int64_t armor = 0;
  CreatureResistanceSheet resistances;
  MonsterAiType aiType = MonsterAiType::melee;
  std::int64_t attackRangeTiles = 1;
  std::optional<std::int64_t> kiteDistanceTiles;
  std::optional<double> targetSwitchIntervalSeconds;
  double targetSwitchRemainingSeconds = 0;
  std::vector<MonsterRangedAttack> rangedAttacks;
  std::int64_t rangedAttackIndex = 0;
  std::vector<MonsterHealingSpell> healingSpells;
  double healCooldown = 0;
  std::int64_t healSpellIndex = 0;
  std::vector<std::int64_t> specialSpellIds;
  std::optional<std::string> spawnNodeKey;

  // ---- Status effects; each runs while its timer is above 0.
  double weakenRemainingSeconds = 0;
  double weakenPercent = 0;
  double bleedingRemainingSeconds = 0;
  double bleedingTickAccum = 0;
  std::int64_t bleedingTicksDelivered = 0;
  std::int64_t bleedingRemainingDamage = 0;
  std::optional<std::string> bleedingSourceActorId;
  double burningRemainingSeconds = 0;
  double burningTickAccum = 0;
  std::int64_t burningTicksDelivered = 0;
  double burningTickIntervalSeconds = 1;
  std::int64_t burningTickCount = 0;
  std::int64_t burningDamagePerTick = 0;
  std::optional<std::string> burningSourceActorId;
  double freezeRemainingSeconds = 0;
  double slowRemainingSeconds = 0;
  double slowFactor = 1;
  double shardIceSlowRemainingSeconds = 0;
  double shardIceSlowFactor = 1;
  double stunRemainingSeconds = 0;
  double truceRemainingSeconds = 0;
  std::int64_t truceStartHp = 0;
  double truceRearmSeconds = 0;
  std::int64_t natureSlowStacks = 0;
  double rootRemainingSeconds = 0;
  bool confusionLocked = false;

  // ---- Target and movement state.
  std::optional<std::string> targetActorId;
  std::optional<std::int64_t> targetEntityId;
  double attackCooldown = 0;
  double rangedCooldown = 0;
  std::int64_t stuckMoveFails = 0;
  std::optional<std::string> lastDroppedTargetId;
  std::vector<TileXY> chaseStepQueue;
  std::optional<TileXY> chaseGoalTile;
  double repathCooldown = 0;
  double spawnWorldX = 0;  // home: roaming and the walk home are measured from it
  double spawnWorldY = 0;
  double noTargetSeconds = 0;
  double roamIdleSeconds = 0;

  [[nodiscard]] std::string occupantId() const { return "monster:" + std::to_string(entityId); }
  [[nodiscard]] std::int64_t tileX() const { return static_cast<std::int64_t>(x / 16.0); }
  [[nodiscard]] std::int64_t tileY() const { return static_cast<std::int64_t>(y / 16.0); }
  // A player's summon: both the owner and the summon id are set.
  [[nodiscard]] bool isFriendly() const { return disposition.ownerActorId && disposition.summonId; }
  void clearChaseStepQueue() {
    chaseStepQueue.clear();
    chaseGoalTile.reset();
  }

  [[nodiscard]] double percentFor(DamageElement element) const {
    switch (element) {
      case DamageElement::physical:
        return resistances.physicalDefensePercent;
      case DamageElement::blood:
        return resistances.bloodResistancePercent;
      case DamageElement::fire:
        return resistances.fireResistancePercent;
      case DamageElement::ice:
        return resistances.iceResistancePercent;
      case DamageElement::lightning:
        return resistances.lightningResistancePercent;
      case DamageElement::earth:
        return resistances.earthResistancePercent;
      case DamageElement::death:
        break;
    }
    return resistances.deathResistancePercent;
  }

  // The strongest slow and the longest duration win independently.
  void applySlow(double seconds, double factor) {
    if (!alive || !(seconds > 0)) return;
    slowRemainingSeconds = std::max(slowRemainingSeconds, seconds);
    slowFactor = std::min(slowFactor, std::clamp(factor, 0.0, 1.0));
  }
  // A weaker shard ice slow is refused while one runs; an equal or stronger
  // one restarts its two seconds.
  bool applyShardIceSlow(double factor) {
    if (!alive) return false;
    const double f = std::clamp(factor, 0.0, 1.0);
    if (shardIceSlowRemainingSeconds > 0 && f > shardIceSlowFactor) return false;
    shardIceSlowFactor = f;
    shardIceSlowRemainingSeconds = 2;
    return true;
  }
  // The stun seconds after the call; a fully resisted stun changes nothing.
  double applyIncomingStun(double seconds, bool confusion = false) {
    const double p = std::clamp(resistances.stunReductionPercent, 0.0, 100.0);
    const double reduced = seconds * (1 - p / 100);
    if (!(reduced > 0)) return 0;
    stunRemainingSeconds = std::max(stunRemainingSeconds, reduced);
    confusionLocked = confusion;
    clearChaseStepQueue();
    return stunRemainingSeconds;
  }
};

struct HeadlessNpcSnapshot {
  std::string id;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  // The tile it roams around: where it stood when it was registered.
  std::int64_t homeX = 0;
  std::int64_t homeY = 0;
  std::int64_t spriteId = 0;
  std::string name;
  NpcCapability capability = NpcCapability::storyteller;
  double speed = 32.0;
  // 0 keeps it on its tile: a record made by hand has no home to roam.
  std::int64_t roamRadius = 0;
  double idleSeconds = 0;
  double stepCooldownSeconds = 0;
  std::int64_t motionSequence = 0;
  // The tile the step being told left; empty otherwise.
  std::optional<std::int64_t> fromTileX;
  std::optional<std::int64_t> fromTileY;

  [[nodiscard]] std::string occupantId() const { return "npc:" + id; }
};

}  // namespace quill::sim
