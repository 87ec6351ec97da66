#pragma once
// The per-world tables that monsters, summons and bots keep beside the
// monster table: who summoned which minion, which summon belongs to which
// player, the damage each actor dealt to each monster, the heal timers, the
// projectiles on their way, and the spawn nodes of the static floors. The
// world owns one of each for its whole life.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "imports/monster_spells.h"
#include "sim/core/ordered_map.h"
#include "sim/world/indexed_ordered_map.h"

namespace quill::sim {

// A player's summon per owner; an owner has at most one.
class SummonRegistry {
 public:
  [[nodiscard]] std::optional<std::int64_t> entityFor(const std::string& ownerActorId) const {
    const std::int64_t* id = _entityByOwner.get(ownerActorId);
    return id == nullptr ? std::nullopt : std::optional<std::int64_t>(*id);
  }
  void bind(std::int64_t entityId, const std::string& ownerActorId) {
    _entityByOwner.insert_or_assign(ownerActorId, entityId);
  }
  void unbindEntity(std::int64_t entityId) {
    for (const std::string& owner : _entityByOwner.keys()) {
      if (*_entityByOwner.get(owner) == entityId) _entityByOwner.erase(owner);
    }
  }
  [[nodiscard]] bool isEmpty() const { return _entityByOwner.empty(); }

 private:
  IndexedOrderedMap<std::string, std::int64_t> _entityByOwner;
};

// Which monster called which minion. A minion is in its summoner's set
// exactly when it maps to that summoner, and no summoner keeps an empty set.
class MonsterSpellSummonRegistry {
 public:
  void record(std::int64_t summonerId, std::int64_t minionId) {
    forgetMinion(minionId);
    std::vector<std::int64_t>* set = _minionsBySummoner.get(summonerId);
    if (set == nullptr) set = &_minionsBySummoner.insert_or_assign(summonerId, {});
    set->push_back(minionId);
    _summonerByMinion[minionId] = summonerId;
  }
  void forgetMinion(std::int64_t minionId) {
    const auto it = _summonerByMinion.find(minionId);
    if (it == _summonerByMinion.end()) return;
    const std::int64_t summoner = it->second;
    _summonerByMinion.erase(it);
    if (std::vector<std::int64_t>* set = _minionsBySummoner.get(summoner)) {
      std::erase(*set, minionId);
      if (set->empty()) _minionsBySummoner.erase(summoner);
    }
  }
  // Forgets the summoner's minions that fail the test, then counts the rest.
  template <class Alive>
  [[nodiscard]] std::int64_t activeCount(std::int64_t summonerId, Alive&& alive) {
    const std::vector<std::int64_t>* set = _minionsBySummoner.get(summonerId);
    if (set == nullptr) return 0;
    for (const std::int64_t minion : std::vector<std::int64_t>(*set)) {
      if (!alive(minion)) forgetMinion(minion);
    }
    set = _minionsBySummoner.get(summonerId);
    return set == nullptr ? 0 : static_cast<std::int64_t>(set->size());
  }
  [[nodiscard]] bool isMinion(std::int64_t entityId) const { return _summonerByMinion.contains(entityId); }
  [[nodiscard]] std::vector<std::int64_t> summonerIds() const { return _minionsBySummoner.keys(); }
  [[nodiscard]] std::vector<std::int64_t> minionsOf(std::int64_t summonerId) const {
    const std::vector<std::int64_t>* set = _minionsBySummoner.get(summonerId);
    return set == nullptr ? std::vector<std::int64_t>{} : *set;
  }
  void dropSummoner(std::int64_t summonerId) {
    for (const std::int64_t minion : minionsOf(summonerId)) _summonerByMinion.erase(minion);
    _minionsBySummoner.erase(summonerId);
  }
  [[nodiscard]] bool isEmpty() const { return _minionsBySummoner.empty(); }

  // Tests look inside through these.
  // Read only: tests look up a minion's caller through it.
  [[nodiscard]] std::optional<std::int64_t> summonerOf(std::int64_t minionId) const {
    const auto it = _summonerByMinion.find(minionId);
    return it == _summonerByMinion.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
  }

 private:
  IndexedOrderedMap<std::int64_t, std::vector<std::int64_t>> _minionsBySummoner;
  std::map<std::int64_t, std::int64_t> _summonerByMinion;
};

struct MonsterHealRuntime {
  double cooldown = 0;
  std::int64_t nextSpellIndex = 0;
  bool deferred = false;
};

// One monster projectile (or cone hit) on its way to an actor.
struct PendingMonsterRangedImpact {
  std::int64_t entityId = 0;
  std::string targetActorId;
  std::int64_t spellId = 0;
  std::int64_t damage = 0;
  std::string element = "physical";
  double remainingSeconds = 0;
  std::int64_t fromTileX = 0;
  std::int64_t fromTileY = 0;
  // The target's placement serial at launch: a different one means it died
  // or jumped since, and the shot misses.
  std::int64_t targetPlacementSerial = 0;
};

// One spawn node of a static floor's zones document.
struct MapSpawnNode {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t creatureId = 0;
  std::int64_t cooldownSeconds = 240;
  std::optional<std::string> event;
  bool operator==(const MapSpawnNode&) const = default;
};

struct PendingSpawnNodeRespawn {
  std::string nodeKey;
  std::int64_t floorId = 0;
  std::int64_t nodeIndex = 0;
  double remainingSeconds = 0;
};

// The special spell cooldowns of one monster, in the order of its spell list.
struct MonsterSpecialSpellRuntime {
  std::vector<std::int64_t> spellIds;
  std::vector<double> cooldowns;
};

// One special spell projectile in flight.
struct PendingMonsterSpecialImpact {
  std::int64_t entityId = 0;
  std::string targetActorId;
  std::int64_t fromTileX = 0, fromTileY = 0;
  std::int64_t toTileX = 0, toTileY = 0;
  MonsterSpellDefinition definition;
  double remainingSeconds = 0;
  std::int64_t targetPlacementSerial = 0;  // as for a ranged impact
};

// One running monster-made damage over time on one actor.
struct MonsterDotState {
  std::int64_t sourceEntityId = 0;
  std::int64_t spellId = 0;
  DamageElement element = DamageElement::physical;
  std::int64_t damageMin = 0;
  std::int64_t damageMax = 0;
  double tickIntervalSeconds = 1;
  std::int64_t totalTicks = 1;
  double tickAccum = 0;
  std::int64_t ticksDelivered = 0;

  [[nodiscard]] static std::string dotKey(DamageElement element, std::int64_t sourceEntityId, std::int64_t spellId);
  [[nodiscard]] std::string key() const { return dotKey(element, sourceEntityId, spellId); }
  [[nodiscard]] double remainingSeconds() const;
  // The ticks due after `dt`; the first falls one interval after the effect began.
  [[nodiscard]] std::int64_t advance(double dt);
  void refresh(std::int64_t max, std::int64_t min, std::int64_t ticks, double interval);
};

// The monster-made damage over time of every actor: at most 8 effects per
// actor and one per key, so one monster's spell never stacks on a victim.
class MonsterDotBook {
 public:
  static constexpr std::size_t kMaxPerActor = 8;
  MonsterDotState& apply(const std::string& actorId, MonsterDotState effect);
  // Tests look inside through this copy of an actor's effects.
  [[nodiscard]] std::vector<MonsterDotState> dotsOn(const std::string& actorId) const;
  [[nodiscard]] OrderedMap<std::string, MonsterDotState>* mutableDotsOn(const std::string& actorId) {
    return _byActor.get(actorId);
  }
  [[nodiscard]] std::vector<std::string> actorIds() const { return _byActor.keys(); }
  void prune();
  void forget(const std::string& actorId) { _byActor.erase(actorId); }
  [[nodiscard]] bool isEmpty() const { return _byActor.empty(); }

 private:
  IndexedOrderedMap<std::string, OrderedMap<std::string, MonsterDotState>> _byActor;
};

}  // namespace quill::sim
