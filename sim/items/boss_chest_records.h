#pragma once
// What a world keeps about bosses: who hurt or healed against each one, who
// summoned it, and the chests their kills leave.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/items/ground_loot.h"

namespace quill::sim {

struct BossContribution {
  std::int64_t damage = 0;
  double lastAtSeconds = 0;
  bool dead = false;
};

// Contributions by boss entity id, then by actor id (sorted, so every walk
// over them is in actor-id order).
class BossContributionLedger {
 public:
  void record(std::int64_t entityId, const std::string& actorId, std::int64_t amount, double nowSeconds);
  void clear(std::int64_t entityId) { _byBoss.erase(entityId); }
  void noteActorDeath(const std::string& actorId);
  [[nodiscard]] bool empty() const noexcept { return _byBoss.empty(); }
  [[nodiscard]] const std::map<std::string, BossContribution>* contributionsTo(std::int64_t entityId) const;
  [[nodiscard]] std::map<std::string, BossContribution> take(std::int64_t entityId);
  [[nodiscard]] std::vector<std::int64_t> bossIds() const;

 private:
  std::map<std::int64_t, std::map<std::string, BossContribution>> _byBoss;
};

struct BossSummonRecord {
  std::string summonerActorId;
  std::vector<std::int64_t> itemIds;
  bool operator==(const BossSummonRecord&) const = default;
};

struct BossLootChest {
  std::string chestKey;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t creatureId = 0;
  double expiresAtSeconds = 0;
  // Each eligible actor's share, by actor id.
  std::map<std::string, std::vector<GroundLootSnapshot>> shares;
  std::set<std::string> informed;
  bool expiringAnnounced = false;

  [[nodiscard]] std::int64_t itemCountFor(const std::string& actorId) const;
};

}  // namespace quill::sim
