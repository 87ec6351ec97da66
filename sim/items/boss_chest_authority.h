#pragma once
// Boss chests: who earned a share of a boss, the chest its kill leaves for
// them, opening it, and its expiry two minutes after the kill.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/boss_chest_records.h"
#include "sim/items/loot_rolls.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

struct BossLootRules {
  static constexpr std::int64_t kEligibleDamagePercent = 3;
  static constexpr double kDeadContributorWindowSeconds = 60;

  // max(1, ceil(max hp x 3 / 100)).
  [[nodiscard]] static std::int64_t eligibilityThreshold(std::int64_t maxHp) noexcept;
  // Contributors whose own damage is at least 1 and whose party reached the
  // threshold, alive, or dead on the boss floor within the last minute; the
  // summoner always. Known, non-virtual actors only, sorted by id.
  [[nodiscard]] static std::vector<std::string> eligibleActors(const HeadlessDungeonState& world,
                                                               const HeadlessMonsterSnapshot& boss,
                                                               const std::map<std::string, BossContribution>& ledger,
                                                               const std::optional<BossSummonRecord>& summon);
  [[nodiscard]] static std::optional<LootDrop> summonerTrophy(const std::vector<LootTableRow>& rows);
  [[nodiscard]] static std::optional<std::int64_t> summonerTokenItemId(const std::vector<std::int64_t>& itemIds);
  // name + " stirs " + place.
  [[nodiscard]] static std::string summonLine(const std::string& name, const std::string& place);
};

struct BossChestAuthority {
  static constexpr double kChestLifetimeSeconds = 120;
  static constexpr double kExpiringNoticeSeconds = 30;
  static constexpr std::int64_t kContributionRangeTiles = 10;
  static constexpr std::int64_t kOpenRangeTiles = 2;

  using AddToShare = std::function<void(const std::string& actorId, std::int64_t itemClassId)>;
  // Rules above the loot putting items of their own into a new chest's
  // shares (given the sharers' ids), before anyone is told of the chest.
  using ShareExtras =
      std::function<std::vector<SimEvent>(const std::vector<std::string>& sharers, const AddToShare& add)>;

  [[nodiscard]] static bool isBoss(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& monster);
  static void noteMonsterDamage(HeadlessDungeonState& world, std::int64_t entityId, const std::string& actorId,
                                std::int64_t amount);
  static void noteSupport(HeadlessDungeonState& world, std::int64_t amount, const std::string& healerId,
                          const std::string& healedId);
  // Absent unless the monster is a boss with an eligible contributor; else
  // the chest is stored and its events answered.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> onBossKilled(HeadlessDungeonState& world,
                                                                         const HeadlessMonsterSnapshot& monster,
                                                                         const ShareExtras& extras = {});
  [[nodiscard]] static std::vector<SimEvent> applyOpen(HeadlessDungeonState& world, const OpenBossChestIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> _informFloor(HeadlessDungeonState& world, BossLootChest& chest);
  [[nodiscard]] static std::vector<SimEvent> _expire(HeadlessDungeonState& world, BossLootChest& chest);
  [[nodiscard]] static BossChestEvent chestEventFor(const HeadlessDungeonState& world, const BossLootChest& chest,
                                                    const std::string& actorId);
};

}  // namespace quill::sim
