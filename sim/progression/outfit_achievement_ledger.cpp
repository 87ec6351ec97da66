/*
 * Queues earned achievement ids per actor until they are published, and clears an actor's entries
 * when it leaves. Actors stay in the order in which they first earned something.
 */
#include "sim/progression/outfit_achievement_ledger.h"

#include <algorithm>

namespace quill::sim {

void OutfitAchievementLedger::recordEarned(const std::string& actorId,
                                           const std::vector<OutfitAchievement>& achievements) {
  // Without this return an actor that earned nothing would get an empty entry, and hasPending
  // would report true.
  if (achievements.empty()) return;
  auto it = std::find_if(pendingEarned.begin(), pendingEarned.end(), [&](const auto& e) { return e.first == actorId; });
  if (it == pendingEarned.end()) {
    pendingEarned.emplace_back(actorId, std::vector<std::string>{});
    it = std::prev(pendingEarned.end());
  }
  for (const OutfitAchievement& a : achievements) it->second.push_back(a.id);
}

void OutfitAchievementLedger::forgetActor(const std::string& actorId) {
  std::erase_if(pendingEarned, [&](const auto& e) { return e.first == actorId; });
  // Drops the fights in which the actor was struck; the loop below drops those in which it was the
  // striker.
  engagements.erase(actorId);
  for (auto it = engagements.begin(); it != engagements.end();) {
    it->second.erase(actorId);
    // Continuing from the iterator erase returns keeps the walk valid when a struck player's last
    // striker is removed.
    it = it->second.empty() ? engagements.erase(it) : std::next(it);
  }
}

}  // namespace quill::sim
