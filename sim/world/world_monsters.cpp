// Monsters made from the creature balance, and the registry of bot players.
#include <algorithm>

#include "imports/creature_balance.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// Makes a monster at its spawn tile, with the tile turned into pixels at 16 per tile, so tile 3
// becomes 48. The spawn point is stored apart from the position and starts equal to it. The result
// is only returned; adding it to the world is up to the caller.
HeadlessMonsterSnapshot HeadlessDungeonState::monsterFromBalance(std::int64_t creatureId, std::int64_t floorId,
                                                                 std::int64_t tileX, std::int64_t tileY) {
  HeadlessMonsterSnapshot m;
  m.creatureId = creatureId;
  m.spriteId = creatureId;
  m.floorId = floorId;
  m.x = static_cast<double>(tileX) * 16.0;
  m.y = static_cast<double>(tileY) * 16.0;
  m.spawnWorldX = m.x;
  m.spawnWorldY = m.y;
  // These values stand when the creature has no balance entry; otherwise the entry replaces them.
  m.hp = 30;
  m.speed = 40;
  if (const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(creatureId)) {
    m.hp = e->hp;
    m.name = e->displayName;
    m.damage = e->damage;
    m.speed = e->speed;
    m.aiType = e->ai;
    m.attackRangeTiles = e->attackRangeTiles;
    m.kiteDistanceTiles = e->kiteDistanceTiles;
    m.targetSwitchIntervalSeconds = e->targetSwitchIntervalSeconds;
    m.rangedAttacks = e->rangedAttacks;
    m.healingSpells = e->healingSpells;
    m.armor = e->armor;
    m.resistances = e->resistances;
  }
  // Must follow the balance lookup, or a creature with its own hp would keep the fallback as its
  // maximum.
  m.maxHp = m.hp;
  m.experienceReward = CreatureBalanceData::experienceFor(creatureId);
  return m;
}

// The counter only moves forward here, so unregistering a bot does not free its id for another.
std::string HeadlessDungeonState::allocateVirtualPlayerId() {
  return "vp-" + std::to_string(nextVirtualPlayerNumber++);
}

// Writes the three maps under the same bot id. Registering an id again replaces its opponent and
// owner.
void HeadlessDungeonState::registerVirtualPlayer(const std::string& botId, const std::string& opponentId,
                                                 const std::string& ownerId) {
  virtualPlayerIds.insert_or_assign(botId, true);
  virtualPlayerOpponents.insert_or_assign(botId, opponentId);
  virtualPlayerOwners.insert_or_assign(botId, ownerId);
}

// Also clears the match entry, which registerVirtualPlayer does not set. Erasing an unknown id
// does nothing.
void HeadlessDungeonState::unregisterVirtualPlayer(const std::string& botId) {
  virtualPlayerIds.erase(botId);
  virtualPlayerOpponents.erase(botId);
  virtualPlayerOwners.erase(botId);
  matchVirtualPlayerIds.erase(botId);
}

}  // namespace quill::sim

namespace quill::sim {

// The key decides which effects count as the same one: source 7 with spell 12 gives "7:12:" and
// the element's name. The same spell from another source therefore runs beside it.
std::string MonsterDotState::dotKey(DamageElement element, std::int64_t sourceEntityId, std::int64_t spellId) {
  return std::to_string(sourceEntityId) + ":" + std::to_string(spellId) + ":" + std::string(damageElementName(element));
}

double MonsterDotState::remainingSeconds() const {
  if (tickIntervalSeconds <= 0 || ticksDelivered >= totalTicks) return 0;
  return std::max(0.0, static_cast<double>(totalTicks - ticksDelivered) * tickIntervalSeconds - tickAccum);
}

// Returns how many ticks fell due and marks them delivered, so the caller must deal the damage for
// that number. With an interval of 2 and 1.5 gathered, a step of 3 gives 4.5: two ticks are due
// and 0.5 is carried over.
std::int64_t MonsterDotState::advance(double dt) {
  if (tickIntervalSeconds <= 0 || ticksDelivered >= totalTicks || dt <= 0) return 0;
  tickAccum += dt;
  std::int64_t due = 0;
  // The small margin lets a tick through when rounding leaves the sum a hair short. The
  // subtraction can then go just below zero, which the clamp after the loop corrects.
  while (tickAccum + 1e-9 >= tickIntervalSeconds && ticksDelivered < totalTicks) {
    tickAccum -= tickIntervalSeconds;
    ++ticksDelivered;
    ++due;
  }
  if (tickAccum < 0) tickAccum = 0;
  return due;
}

// Restarts the effect in full: time gathered towards the next tick is lost and the delivered count
// returns to zero.
void MonsterDotState::refresh(std::int64_t max, std::int64_t min, std::int64_t ticks, double interval) {
  damageMax = max;
  damageMin = min;
  totalTicks = ticks;
  tickIntervalSeconds = interval;
  tickAccum = 0;
  ticksDelivered = 0;
}

// An effect with a known key is refreshed in place, so it neither stacks nor takes another slot. A
// new one at the cap first pushes out the map's first entry.
MonsterDotState& MonsterDotBook::apply(const std::string& actorId, MonsterDotState effect) {
  OrderedMap<std::string, MonsterDotState>* map = _byActor.get(actorId);
  if (map == nullptr) map = &_byActor.insert_or_assign(actorId, {});
  const std::string key = effect.key();
  if (auto it = map->find(key); it != map->end()) {
    it->second.refresh(effect.damageMax, effect.damageMin, effect.totalTicks, effect.tickIntervalSeconds);
    return it->second;
  }
  if (map->size() >= kMaxPerActor) {
    // The key is copied because the original lives in the entry being erased.
    const std::string oldest = map->begin()->first;
    map->erase(oldest);
  }
  return map->insert_or_assign(key, std::move(effect));
}

// Returns copies, so advancing them does not advance the effects in the book.
std::vector<MonsterDotState> MonsterDotBook::dotsOn(const std::string& actorId) const {
  std::vector<MonsterDotState> out;
  if (const auto* map = _byActor.get(actorId)) {
    for (const auto& [key, state] : *map) out.push_back(state);
  }
  return out;
}

// Finished keys are collected before erasing, so the inner map is not changed during its loop. An
// actor left without effects loses its map as well, and apply makes a new one when needed.
void MonsterDotBook::prune() {
  for (const std::string& actor : _byActor.keys()) {
    OrderedMap<std::string, MonsterDotState>* map = _byActor.get(actor);
    std::vector<std::string> done;
    for (const auto& [key, state] : *map) {
      if (state.tickIntervalSeconds <= 0 || state.ticksDelivered >= state.totalTicks) done.push_back(key);
    }
    for (const std::string& key : done) map->erase(key);
    if (map->empty()) _byActor.erase(actor);
  }
}

}  // namespace quill::sim
