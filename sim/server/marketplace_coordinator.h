#pragma once
// The server side of the marketplace: every marketplace request of a
// connected player runs here. Malformed requests are refused, repeats are
// answered from the record of answers or, once forgotten, from the stores'
// record of committed requests; one request per account and actor runs at a
// time; the rules run on a copy of the shared market; exactly what changed
// is committed with the offer quantities, sheet revision and stash version
// it started from; and a player whose commit did not happen is put back.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/recorded_answers.h"

namespace quill::sim {

class AccountStashStore;
class ActorLockTable;
class Clock;
class HeadlessDungeonState;
class MarketplaceStore;

class MarketplaceCoordinator {
 public:
  // The character's sheet as stored now; none when it has none to load.
  using LoadSheet =
      std::function<std::optional<wire::Json>(const std::string& accountId, const std::string& characterId)>;
  // After a commit: the actor's purse as committed, for the world's record,
  // and the sheet's new revision when the commit wrote the sheet.
  using Committed = std::function<void(const std::string& actorId, const std::string& characterId,
                                       const std::optional<std::int64_t>& sheetRevision)>;
  // After a commit that changed other characters' offers or parcels (a sale
  // or purchase against their offers): those characters, so that the ones
  // online can be shown their market as it is now.
  using OthersChanged = std::function<void(const std::vector<std::string>& characterIds)>;
  using Done = std::function<void(std::vector<SimEvent> events)>;
  using OnError = std::function<void(std::exception_ptr error)>;

  static constexpr std::int64_t kAnswerLifetimeMicros = RecordedAnswers::kDefaultLifetimeMicros;
  static constexpr std::size_t kMaxRecordedAnswers = RecordedAnswers::kDefaultCapacity;

  MarketplaceCoordinator(ActorLockTable& locks, HeadlessDungeonState& worldState, MarketplaceStore& store,
                         LoadSheet loadSheet, AccountStashStore& stashes, const Clock& clock,
                         MarketplaceReach reach = actorMayUseMarketplace, Committed committed = nullptr,
                         OthersChanged othersChanged = nullptr);

  void handle(const std::string& accountId, const std::string& actorId, const std::string& characterId,
              const MarketplaceRequest& request, Done done, OnError onError);

  // Tests look inside through these.
  // Read only: tests check through it that answers are forgotten.
  [[nodiscard]] std::size_t recordedAnswerCount() const noexcept { return _answers.size(); }

 private:
  [[nodiscard]] std::vector<SimEvent> handleUnlocked(const std::string& accountId, const std::string& actorId,
                                                     const std::string& characterId, const std::string& key,
                                                     const MarketplaceRequest& request);
  [[nodiscard]] std::vector<SimEvent> durableReplaySnapshot(const std::string& accountId, const std::string& actorId,
                                                            const std::string& characterId,
                                                            const MarketplaceRequest& request);

  ActorLockTable* _locks;
  HeadlessDungeonState* _world;
  MarketplaceStore* _store;
  LoadSheet _loadSheet;
  AccountStashStore* _stashes;
  const Clock* _clock;
  MarketplaceReach _reach;
  Committed _committed;
  OthersChanged _othersChanged;
  RecordedAnswers _answers{kAnswerLifetimeMicros, kMaxRecordedAnswers};
};

}  // namespace quill::sim
