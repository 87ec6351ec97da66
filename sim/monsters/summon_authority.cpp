/*
 * Captures, calls and steers the creature an actor can own. captureMonster stores the creature's
 * id on the actor, castCapturedSummon turns that id into a live monster bound to its owner in
 * world.summonRegistry, and revokeSummon takes it out of the world. On its turn a summon goes
 * through tickLifecycle, whose result says whether the turn is over, the owner is to be followed
 * or a fight goes on; followOwner then makes at most one step. The disposition written at the cast
 * must carry a summon id that SummonDefinitions::byId can read, because the leash comes from
 * there.
 */
#include "sim/monsters/summon_authority.h"

#include <charconv>
#include <cmath>

#include <span>
#include "imports/creature_balance.h"

#include "dungeon/outdoor_tiles.h"
#include "sim/combat/target_authority.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/items/unique_item_rules.h"
#include "sim/monsters/monster_ai_planner.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Order is preference, as the first tile that passes wins. A new summon tries {0, -1} first and
// goes round the actor; a recalled one tries the two diagonals at y -1 first.
constexpr TileXY kSpawnOffsets[] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
constexpr TileXY kReturnOffsets[] = {{1, -1}, {-1, -1}, {0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

void summonCountDown(double& v, double dt) {
  if (v > 0) v = std::max(0.0, v - dt);
}

std::int64_t summonSign(double v) {
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

std::shared_ptr<const SkillLoadout> loadoutOf(const HeadlessActor& actor) {
  return SkillTrees::loadout(actor.hunterClassId ? std::optional<std::string_view>(*actor.hunterClassId) : std::nullopt,
                             actor.skillPoints);
}

}  // namespace

// Besides the two named ids it reads "creature_" followed by a positive whole number and nothing
// else: "creature_77" gives 77, while "creature_", "creature_0" and "creature_77x" give none.
// Whether a creature with that number exists is not tested here.
std::optional<SummonDefinition> SummonDefinitions::byId(const std::string& summonId) {
  if (summonId == "goblin_fighter") return SummonDefinition{summonId, 1148, 9};
  if (summonId == "goblin_occultist") return SummonDefinition{summonId, 1149, 9};
  constexpr std::string_view prefix = "creature_";
  if (!summonId.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = std::string_view(summonId).substr(prefix.size());
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || n < 1) return std::nullopt;
  return SummonDefinition{summonId, n, 9};
}

std::string SummonDefinitions::summonIdFor(std::int64_t creatureId) {
  // Creature 1149 becomes "creature_1149", which byId resolves to the same creature and leash as
  // "goblin_occultist".
  return creatureId == 1148 ? "goblin_fighter" : "creature_" + std::to_string(creatureId);
}

// Looks only at the eight neighbours of the actor, not at its own tile or farther out, so an actor
// hemmed in gets none. Door tiles and sanctuary are ruled out, and the walk test is asked to
// refuse stairs.
std::optional<TileXY> SummonAuthority::_spawnTile(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                                  std::optional<std::int64_t> exceptMonsterId, bool returning) {
  const TileXY at{actor.tileX(), actor.tileY()};
  for (const TileXY& d : returning ? std::span<const TileXY>(kReturnOffsets) : std::span<const TileXY>(kSpawnOffsets)) {
    const TileXY t{at.x + d.x, at.y + d.y};
    if (WorldGids::isDoorGid(world.doorGidAt(actor.floorId, t.x, t.y))) continue;
    if (world._inSanctuary(actor.floorId, t.x, t.y)) continue;
    if (world.canWalkTile(actor.floorId, t.x, t.y,
                          WalkQuery{.allowStairs = false, .exceptMonsterId = exceptMonsterId})) {
      return t;
    }
  }
  return std::nullopt;
}

bool SummonAuthority::canSpawnGoblin(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  return a != nullptr && _spawnTile(world, *a, world.summonRegistry.entityFor(actorId), false).has_value();
}

std::vector<SimEvent> SummonAuthority::castCapturedSummon(HeadlessDungeonState& world, HeadlessActor& owner) {
  std::vector<SimEvent> events;
  if (!owner.capturedSummonCreatureId) return events;
  const std::int64_t creature = *owner.capturedSummonCreatureId;
  if (CreatureBalanceData::entryFor(creature) == nullptr) return events;
  const auto tile = _spawnTile(world, owner, std::nullopt, false);
  // The checks for a creature, its balance entry and a tile come before the old summon is removed,
  // so a cast that fails them leaves it standing.
  if (!tile) return events;
  if (const auto old = world.summonRegistry.entityFor(owner.id); old && world.monster(*old) != nullptr) {
    world.unregisterMonster(*old);
    events.emplace_back(EntityDespawnedEvent{*old});
  }
  HeadlessMonsterSnapshot record = HeadlessDungeonState::monsterFromBalance(creature, owner.floorId, tile->x, tile->y);
  // The owner's pack-leader passives and summon skills make the creature it
  // calls stronger than the one it captured.
  const double power = UniqueItemRules::summonPowerPercentForActor(owner);
  // Life takes both bonuses added up and applied once: 20 from skills and 10 power scale it by 30.
  // Damage and ranged attacks get the power alone.
  const double hpBonus = SkillSpellMods::summonMaxHpPercent(loadoutOf(owner).get()) + power;
  record.maxHp = std::max<std::int64_t>(1, ForgeVitalRites::scaledMaxVital(record.maxHp, hpBonus));
  record.hp = record.maxHp;
  record.damage = ForgeVitalRites::scaledMaxVital(record.damage, power);
  for (MonsterRangedAttack& attack : record.rangedAttacks) attack = attack.empowered(power);
  record.experienceReward = 0;
  record.disposition = MonsterDisposition{owner.id, SummonDefinitions::summonIdFor(creature)};
  // record is moved from here, so what follows reads the stored summon, whose entityId the binding
  // needs.
  const HeadlessMonsterSnapshot& summon = world.spawnMonster(std::move(record));
  world.summonRegistry.bind(summon.entityId, owner.id);
  events.emplace_back(_snapshot(summon));
  return events;
}

// The captured creature id stays on the actor, so the summon can be cast again.
std::vector<SimEvent> SummonAuthority::revokeSummon(HeadlessDungeonState& world, const std::string& actorId) {
  const auto id = world.summonRegistry.entityFor(actorId);
  if (!id) return {};
  world.unregisterMonster(*id);
  return {SimEvent(EntityDespawnedEvent{*id})};
}

std::vector<SimEvent> SummonAuthority::captureMonster(HeadlessDungeonState& world, const std::string& actorId,
                                                      std::int64_t entityId) {
  HeadlessActor* actor = world.actorState(actorId);
  const HeadlessMonsterSnapshot* m = world.monster(entityId);
  if (actor == nullptr || m == nullptr || m->isFriendly()) return {};
  const auto* credit = world.monsterHitDamage.get(entityId);
  // The credit must list a single actor, and that actor's damage must reach maxHp. With maxHp 100,
  // dealing 60 is refused, and so is dealing 100 when someone else is listed too.
  if (credit == nullptr || credit->size() != 1) return {};
  const std::int64_t* mine = credit->get(actorId);
  // Only a soul the actor alone wore down to nothing is taken.
  if (mine == nullptr || *mine <= 0 || *mine < m->maxHp) return {};
  const std::int64_t creature = m->creatureId;
  std::vector<SimEvent> events;
  if (const auto old = world.summonRegistry.entityFor(actorId);
      old && *old != entityId && world.monster(*old) != nullptr) {
    world.unregisterMonster(*old);
    events.emplace_back(EntityDespawnedEvent{*old});
  }
  actor->capturedSummonCreatureId = creature;
  actor->storyFlags.insert_or_assign("consume_soul_first_victim", StoryFlagValue(true));
  world.monsterHitDamage.erase(entityId);
  world.unregisterMonster(entityId);
  events.emplace_back(EntityDespawnedEvent{entityId});
  events.emplace_back(CapturedSummonUpdatedEvent{actorId, creature});
  return events;
}

// Ages the summon's cooldowns and settles what it does this turn. A true first result ends the
// turn, for a removed summon as well as for one just brought back; otherwise the last one chooses
// between following the owner and fighting the target taken over from it.
SummonLifecycleResult SummonAuthority::tickLifecycle(HeadlessDungeonState& world, HeadlessMonsterSnapshot& s,
                                                     double dt) {
  if (!s.disposition.ownerActorId) return {true, {}, false};
  summonCountDown(s.stepCooldownSeconds, dt);
  if (s.stepCooldownSeconds == 0) {
    s.stepFromX.reset();
    s.stepFromY.reset();
  }
  summonCountDown(s.attackCooldown, dt);
  summonCountDown(s.rangedCooldown, dt);
  const HeadlessActor* owner = world.actorState(*s.disposition.ownerActorId);
  const std::int64_t id = s.entityId;
  if (owner == nullptr) {
    world.unregisterMonster(id);
    return {true, {SimEvent(EntityDespawnedEvent{id})}, false};
  }
  const auto def = SummonDefinitions::byId(s.disposition.summonId.value_or(""));
  if (!def) return {true, {}, false};
  const TileXY ownerTile{owner->tileX(), owner->tileY()};
  if (owner->floorId == s.floorId &&
      MonsterAiPlanner::_cheb(ownerTile, TileXY{s.tileX(), s.tileY()}) <= def->leashTiles) {
    // What the owner fights now: a target gone or no longer hostile is
    // dropped here, and one still fought is held on.
    const std::string ownerId = owner->id;
    s.targetEntityId = TargetAuthority::currentMonsterTarget(world, ownerId);
    s.targetActorId = TargetAuthority::currentActorTarget(world, ownerId);
    if (s.targetEntityId) {
      const HeadlessMonsterSnapshot* t = world.monster(*s.targetEntityId);
      // A monster target on this floor wins over an actor target, which is looked at only when
      // this test fails.
      if (t != nullptr && t->floorId == s.floorId) return {false, {}, false};
    }
    bool fightsActor = false;
    if (s.targetActorId) {
      const HeadlessActor* t = world.actorState(*s.targetActorId);
      fightsActor = t != nullptr && t->floorId == s.floorId;
    }
    return {false, {}, !fightsActor};
  }
  // Too far or left on another floor: brought back beside the owner.
  const auto tile = _spawnTile(world, *owner, id, true);
  // With no free tile beside the owner the summon stays where it is, and its next turn tries
  // again.
  if (!tile) return {true, {}, false};
  s.floorId = owner->floorId;
  s.x = static_cast<double>(tile->x) * 16.0;
  s.y = static_cast<double>(tile->y) * 16.0;
  s.clearChaseStepQueue();
  // The position was written directly, so the occupancy grid has to be brought in line afterwards;
  // without this it could still name the old tile.
  world._reconcileMonsterOccupancy(id);
  return {true, {SimEvent(_snapshot(s))}, false};
}

// Moves at most one step towards the owner's tile. It plans a path, picks the next tile from it
// and changes the summon only once that move has succeeded; a refused move leaves cooldown and
// motionSequence as they were.
std::vector<SimEvent> SummonAuthority::followOwner(HeadlessDungeonState& world, HeadlessMonsterSnapshot& s,
                                                   PathFrameBudget& budget, std::int64_t share) {
  const HeadlessActor* owner = s.disposition.ownerActorId ? world.actorState(*s.disposition.ownerActorId) : nullptr;
  if (owner == nullptr || s.stepCooldownSeconds > 0) return {};
  const TileXY goal{owner->tileX(), owner->tileY()};
  const TileXY from{s.tileX(), s.tileY()};
  const std::int64_t floorId = s.floorId, self = s.entityId;
  const std::int64_t cap = std::min<std::int64_t>(share, 96);
  const auto canStep = [&](std::int64_t x, std::int64_t y) {
    return world.canMonsterWalkTile(floorId, x, y, true, self);
  };
  const bool line = world.projectileLineClear(floorId, from.x, from.y, goal.x, goal.y);
  // Runs only if planChasePath calls it. The cheap tests come before the search, and an exhausted
  // budget is reported as aborted, apart from the default result for regions that cannot connect.
  const auto fallback = [&]() -> PathResult {
    if (budget.remaining < 1 || cap < 1) return {PathStatus::aborted, {}};
    if (!world.authority.regionsMayConnect(floorId, from.x, from.y, goal.x, goal.y)) return {};
    const auto passable = [&](std::int64_t x, std::int64_t y) {
      return world.canMonsterPathTile(floorId, x, y, goal.x, goal.y, true);
    };
    const auto inBounds = [&](std::int64_t x, std::int64_t y) { return world.inBoundsTile(floorId, x, y); };
    return findPathResult(passable, 2, 3, &budget, inBounds, cap, from.x, from.y, goal.x, goal.y);
  };
  const PathResult r = MonsterAiPlanner::planChasePath(canStep, line, from, fallback, goal, cap, &budget);
  const auto step = MonsterAiPlanner::resolveChaseStep(canStep, cap, from, &budget, r, goal);
  if (!step) return {};
  const double fromX = s.x, fromY = s.y;
  if (!world.tryMoveMonsterToTile(self, step->x, step->y)) return {};
  const double speed = s.speed > 0 ? s.speed : 1.0;
  // At speed 64 a straight step takes 0.25 seconds and a diagonal one about 0.47.
  s.stepCooldownSeconds =
      (from.x == step->x || from.y == step->y) ? 16.0 / speed : std::sqrt(2.0) * 16.0 / (speed * 0.75);
  s.stepFromX = fromX;
  s.stepFromY = fromY;
  ++s.motionSequence;
  return {SimEvent(_snapshot(s, fromX, fromY, true, s.speed))};
}

EntitySnapshotEvent SummonAuthority::_snapshot(const HeadlessMonsterSnapshot& s, std::optional<double> fromX,
                                               std::optional<double> fromY, bool moving, std::optional<double> speed) {
  EntitySnapshotEvent e;
  e.entityId = s.entityId;
  e.floorId = s.floorId;
  e.worldX = s.x;
  e.worldY = s.y;
  e.hp = s.hp;
  e.maxHp = s.maxHp;
  e.alive = s.alive;
  e.spriteId = s.spriteId;
  e.name = s.name;
  e.disposition = s.disposition;
  e.fromX = fromX;
  e.fromY = fromY;
  if (moving) {
    // The sign of the displacement gives the direction, so a summon that moved along x alone has
    // dirY 0.
    e.dirX = fromX ? summonSign(s.x - *fromX) : 0;
    e.dirY = fromY ? summonSign(s.y - *fromY) : 0;
  }
  e.speed = moving ? speed.value_or(s.speed) : 0;
  e.moving = moving;
  return e;
}

}  // namespace quill::sim
