/*
 * Turns a monster's death into experience events. grantForKill takes the monster's hit ledger out
 * of the world, has splitKillExperience divide the base, lets the party rules rework the shares
 * when parties are given, and then grants each positive share whose actor is still found.
 * grantedExperience is applied per share after the split, so one actor's multiplier does not
 * change what the others get.
 */
#include "sim/combat/kill_experience.h"

#include <algorithm>
#include <limits>

#include "sim/core/numbers.h"
#include "sim/party/party_authority.h"
#include "sim/world/world_rates.h"

namespace quill::sim {
namespace {

// Wide enough for base x damage with both near the 64-bit range.
__extension__ typedef __int128 Wide;

}  // namespace

// Negative damage counts as 0 and entries with an empty id are skipped. With damage a = 1, b = 2
// and a base of 100, the floored shares are 33 and 66, and the missing 1 goes to b, which gives 33
// and 67.
std::vector<std::pair<std::string, std::int64_t>> KillExperience::splitKillExperience(const MonsterHitLedger& credit,
                                                                                      const std::string& killerId,
                                                                                      std::int64_t base) {
  std::vector<std::pair<std::string, std::int64_t>> damage;
  for (const auto& [id, dealt] : credit) {
    if (!id.empty()) damage.emplace_back(id, std::max<std::int64_t>(dealt, 0));
  }
  if (!killerId.empty() &&
      std::none_of(damage.begin(), damage.end(), [&](const auto& e) { return e.first == killerId; })) {
    damage.emplace_back(killerId, 0);
  }
  std::vector<std::pair<std::string, std::int64_t>> shares;
  if (damage.empty() || base <= 0) return shares;
  Wide total = 0;
  for (const auto& e : damage) total += e.second;
  if (total <= 0) {
    // Nobody's damage is on record: the killer takes it all.
    shares.emplace_back(killerId.empty() ? damage.front().first : killerId, base);
    return shares;
  }
  std::int64_t given = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < damage.size(); ++i) {
    const auto share = static_cast<std::int64_t>(static_cast<Wide>(base) * damage[i].second / total);
    shares.emplace_back(damage[i].first, share);
    given += share;
    if (damage[i].second > damage[largest].second) largest = i;
  }
  // Up to here shares and damage run in the same order, so an index found in damage is valid in
  // shares. Sorting before this step could hand the remainder to the wrong actor.
  shares[largest].second += base - given;
  std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return shares;
}

std::int64_t KillExperience::grantedExperience(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                               std::int64_t base) {
  if (base <= 0) return 0;
  // A multiplier below 1 counts as 1, so it cannot shrink or cancel a share.
  const std::int64_t multiplied = saturatingMul(base, std::max<std::int64_t>(actor.expMultiplier, 1));
  return WorldRateRules::applyPercent(multiplied, world.experienceBonusPercent());
}

std::vector<SimEvent> KillExperience::grantForKill(HeadlessDungeonState& world, const EntityKilledEvent& kill,
                                                   const PartyAuthority* parties) {
  MonsterHitLedger credit;
  // The ledger is removed before the friendly check, so a dead summon's entry does not stay behind
  // in the world.
  if (MonsterHitLedger* ledger = world.monsterHitDamage.get(kill.entityId)) {
    credit = std::move(*ledger);
    world.monsterHitDamage.erase(kill.entityId);
  }
  const HeadlessMonsterSnapshot* m = world.monster(kill.entityId);
  if (m != nullptr && m->isFriendly()) return {};
  std::vector<SimEvent> events;

  std::vector<std::pair<std::string, std::int64_t>> shares =
      splitKillExperience(credit, kill.actorId, kill.baseExperience);
  if (parties != nullptr) {
    ExperienceShares pooled;
    for (const auto& [id, share] : shares) pooled.insert_or_assign(id, share);
    PartyAuthority::applyExperienceShares(kill.actorId, *parties, pooled, world);
    shares.assign(pooled.begin(), pooled.end());
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  for (const auto& [actorId, share] : shares) {
    const HeadlessActor* a = world.actorState(actorId);
    if (a == nullptr || share <= 0) continue;
    for (SimEvent& e : world.grantExperience(actorId, share, grantedExperience(world, *a, share))) {
      events.push_back(std::move(e));
    }
  }
  return events;
}

}  // namespace quill::sim
