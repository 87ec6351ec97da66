#pragma once
// One world's outfit bookkeeping between steps: the achievement ids earned
// since they were last published, and the open-world fights between two
// players (when the first and the latest strike fell) that tell a swift kill.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/progression/outfit_progress.h"

namespace quill::sim {

struct OutfitEngagement {
  double firstStrikeAt = 0;
  double latestStrikeAt = 0;
  bool operator==(const OutfitEngagement&) const = default;
};

class OutfitAchievementLedger {
 public:
  void recordEarned(const std::string& actorId, const std::vector<OutfitAchievement>& achievements);
  // An actor leaving the world takes its pending ids and every engagement it
  // is part of, as striker or struck; so the ledger never outgrows the world.
  void forgetActor(const std::string& actorId);

  [[nodiscard]] bool hasPending() const { return !pendingEarned.empty(); }

  // Actor id to ids earned since the last publication, in the order earned.
  std::vector<std::pair<std::string, std::vector<std::string>>> pendingEarned;
  // Struck player to striking player to their engagement.
  std::map<std::string, std::map<std::string, OutfitEngagement>> engagements;
};

}  // namespace quill::sim
