/*
 * Adds up each actor's part in each boss fight by entity id until the totals are taken or cleared,
 * and counts one actor's items in a chest.
 */
#include "sim/items/boss_chest_records.h"

#include "sim/core/numbers.h"

namespace quill::sim {

void BossContributionLedger::record(std::int64_t entityId, const std::string& actorId, std::int64_t amount,
                                    double nowSeconds) {
  // Both lookups create what is absent, so a first contribution starts from zero damage.
  BossContribution& c = _byBoss[entityId][actorId];
  c.damage = saturatingAdd(c.damage, amount);
  c.lastAtSeconds = nowSeconds;
  // A later contribution lifts an earlier death mark; noteActorDeath sets that mark without
  // touching the time of the last contribution.
  c.dead = false;
}

void BossContributionLedger::noteActorDeath(const std::string& actorId) {
  for (auto& [boss, byActor] : _byBoss) {
    if (const auto it = byActor.find(actorId); it != byActor.end()) it->second.dead = true;
  }
}

const std::map<std::string, BossContribution>* BossContributionLedger::contributionsTo(std::int64_t entityId) const {
  const auto it = _byBoss.find(entityId);
  return it == _byBoss.end() ? nullptr : &it->second;
}

// Empties the ledger for this boss: a second take of the same id gives an empty map.
std::map<std::string, BossContribution> BossContributionLedger::take(std::int64_t entityId) {
  std::map<std::string, BossContribution> out;
  if (const auto it = _byBoss.find(entityId); it != _byBoss.end()) {
    out = std::move(it->second);
    _byBoss.erase(it);
  }
  return out;
}

std::vector<std::int64_t> BossContributionLedger::bossIds() const {
  std::vector<std::int64_t> ids;
  ids.reserve(_byBoss.size());
  for (const auto& [id, _] : _byBoss) ids.push_back(id);
  return ids;
}

std::int64_t BossLootChest::itemCountFor(const std::string& actorId) const {
  const auto it = shares.find(actorId);
  return it == shares.end() ? 0 : static_cast<std::int64_t>(it->second.size());
}

}  // namespace quill::sim
