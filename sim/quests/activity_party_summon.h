#pragma once
// Summons of party members into a story activity: when a member opens one
// and walks in, the others are asked for a minute whether they follow. The
// offers live here, one authority per world simulation, and are never saved.
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class Clock;
class HeadlessDungeonState;
class PartyMembership;
struct OpenInstanceIntent;
struct RespondActivitySummonIntent;

struct ActivitySummonOffer {
  std::string hostActorId;
  std::string instanceId;
  Timestamp offeredAt{};
};

class ActivityPartySummonAuthority {
 public:
  static constexpr std::int64_t kOfferSeconds = 60;

  // The clock must outlive the authority.
  explicit ActivityPartySummonAuthority(const Clock& now) : _now(&now) {}

  // After the world has opened an instance: offers to each member of the
  // opener's party who is not inside yet, when the instance is a story
  // activity and the opener really went in.
  [[nodiscard]] std::vector<SimEvent> offerAfterOpen(const OpenInstanceIntent& intent,
                                                     const std::vector<SimEvent>& openEvents,
                                                     const std::vector<std::string>& partyMemberIds,
                                                     const HeadlessDungeonState& world);
  // Every answer uses up the offer, whatever comes of it.
  [[nodiscard]] std::vector<SimEvent> applyRespond(const RespondActivitySummonIntent& intent,
                                                   HeadlessDungeonState& world, const PartyMembership& parties);
  // The actor's own offer and every offer it hosts go with it.
  void detachActor(const std::string& actorId);

  [[nodiscard]] const ActivitySummonOffer* offerFor(const std::string& memberId) const;

 private:
  const Clock* _now;
  std::unordered_map<std::string, ActivitySummonOffer> _offersByMember;
};

}  // namespace quill::sim
