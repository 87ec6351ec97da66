#pragma once
// The server side of the account stash: every stash request of a connected
// player runs here. Malformed requests are dropped, repeated ones answered
// from the record of answers, one request per account runs at a time under
// the actor's lock, the stash rules run on the account's current stash, the
// outcome is committed to the store with the version it started from, and
// only after the commit does the player's bag and gold change.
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
#include "sim/economy/stash_authority.h"
#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/recorded_answers.h"

namespace quill::sim {

class AccountStashStore;
class ActorLockTable;
class Clock;
class HeadlessDungeonState;

// The stash request a world intent carries, if it is one.
[[nodiscard]] std::optional<StashRequest> stashRequestOf(const SimIntent& intent);

class StashCoordinator {
 public:
  // Sets a committed bag (the rows as stored) and, when it changed, gold on
  // the actor. The shard passes one that goes through its determinism record.
  using ApplyPurse = std::function<void(const std::string& actorId, const wire::Json& inventoryRows,
                                        std::optional<std::int64_t> gold)>;
  using Done = std::function<void(std::vector<SimEvent> events)>;
  using OnError = std::function<void(std::exception_ptr error)>;

  // Answers are kept this long, and at most this many at a time (the oldest
  // go first), so the record cannot grow with what peers send.
  static constexpr std::int64_t kAnswerLifetimeMicros = RecordedAnswers::kDefaultLifetimeMicros;
  static constexpr std::size_t kMaxRecordedAnswers = RecordedAnswers::kDefaultCapacity;

  StashCoordinator(ActorLockTable& locks, HeadlessDungeonState& worldState, StashTiles stashGidAt,
                   AccountStashStore& store, const Clock& clock, ApplyPurse apply = nullptr);

  // Answers through `done` once the request ran (at once unless another
  // operation holds the actor or account). A failure that is not a store
  // refusal goes to `onError` and changes nothing.
  void handle(const std::string& accountId, const std::string& actorId, const std::string& characterId,
              const StashRequest& request, Done done, OnError onError);

  // Read only: tests check through it that answers are forgotten.
  [[nodiscard]] std::size_t recordedAnswerCount() const noexcept { return _answers.size(); }

 private:
  [[nodiscard]] std::vector<SimEvent> handleUnlocked(const std::string& accountId, const std::string& actorId,
                                                     const std::string& characterId, const std::string& key,
                                                     const StashRequest& request);

  ActorLockTable* _locks;
  HeadlessDungeonState* _world;
  StashTiles _stashGidAt;
  AccountStashStore* _store;
  const Clock* _clock;
  ApplyPurse _apply;
  RecordedAnswers _answers{kAnswerLifetimeMicros, kMaxRecordedAnswers};
};

}  // namespace quill::sim
