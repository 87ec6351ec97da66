#pragma once
// The server side of player trade: every trade intent of a connected player
// runs here. Requests, offers and ready flags are answered at once; a
// confirmation of both sides runs under both actors' locks, one per pair of
// characters at a time, commits both sheets in one store transaction and
// only then changes the two players. A repeated confirmation is answered
// from the record of answers, or by the store's replay, never traded twice.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/economy/trade_authority.h"
#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/recorded_answers.h"

namespace quill::sim {

class AccountStashStore;
class ActorLockTable;
class Clock;
class HeadlessDungeonState;
class TradeTransactionStore;

using TradeRequest = std::variant<RequestTradeIntent, AcceptTradeIntent, DeclineTradeIntent, CancelTradeIntent,
                                  ConfirmTradeIntent, UpdateTradeOfferIntent, SetTradeReadyIntent>;
// The trade request a world intent carries, if it is one.
[[nodiscard]] std::optional<TradeRequest> tradeRequestOf(const SimIntent& intent);

class TradeCoordinator {
 public:
  // The character's sheet as stored now, for the exchange; none when the
  // character has no connection on the shard (no session to load it with).
  using LoadSheet =
      std::function<std::optional<wire::Json>(const std::string& accountId, const std::string& characterId)>;
  // Sets a committed bag (stored rows) and purse on an actor still in the world.
  using ApplyPurse =
      std::function<void(const std::string& actorId, const wire::Json& inventoryRows, std::int64_t gold)>;
  // A sheet the store now holds for the character.
  using SheetCommitted = std::function<void(const std::string& characterId, const wire::Json& sheet)>;
  using Done = std::function<void(std::vector<SimEvent> events)>;
  using OnError = std::function<void(std::exception_ptr error)>;

  static constexpr std::int64_t kAnswerLifetimeMicros = RecordedAnswers::kDefaultLifetimeMicros;
  static constexpr std::size_t kMaxRecordedAnswers = RecordedAnswers::kDefaultCapacity;

  TradeCoordinator(ActorLockTable& locks, HeadlessDungeonState& worldState, TradeParticipantLookup participants,
                   LoadSheet loadSheet, AccountStashStore& stashes, TradeTransactionStore& store, const Clock& clock,
                   ApplyPurse apply = nullptr, SheetCommitted committed = nullptr);

  // Answers through `done`: at once, except a confirmation that waits for
  // another operation on one of its actors. A failure that is not a store
  // refusal goes to `onError`, after the commit mark is removed.
  void handle(const std::string& accountId, const std::string& actorId, const TradeRequest& request, Done done,
              OnError onError);
  // The player's last connection went: its requests go, and its open
  // session unless it is being committed; the partner is told.
  [[nodiscard]] std::vector<SimEvent> cancelForDisconnected(const std::string& actorId);
  // Ends the sessions idle past their time and tells both players of each,
  // so a window left open does not wait on a trade the server forgot. The
  // shard runs it as time passes; every trade request runs it first too.
  [[nodiscard]] std::vector<SimEvent> expireIdle();

  [[nodiscard]] TradeAuthority& authority() noexcept { return _trade; }
  // Read only: tests check through it that answers are forgotten.
  [[nodiscard]] std::size_t recordedAnswerCount() const noexcept { return _answers.size(); }

 private:
  [[nodiscard]] std::vector<SimEvent> handleImmediate(const std::string& actorId, const TradeRequest& request);
  [[nodiscard]] std::vector<SimEvent> confirmUnlocked(const std::string& actorId, const ConfirmTradeIntent& intent,
                                                      const std::string& replayKey, const std::string& tradeId);
  [[nodiscard]] std::vector<SimEvent> openedEvents(const TradeSession& s) const;
  [[nodiscard]] std::vector<SimEvent> updatedEvents(const TradeSession& s) const;
  [[nodiscard]] bool isConnected(const std::string& actorId) const;
  [[nodiscard]] std::string nameOf(const std::string& actorId) const;

  ActorLockTable* _locks;
  HeadlessDungeonState* _world;
  TradeParticipantLookup _participants;
  LoadSheet _loadSheet;
  AccountStashStore* _stashes;
  TradeTransactionStore* _store;
  const Clock* _clock;
  ApplyPurse _apply;
  SheetCommitted _committed;
  TradeAuthority _trade;
  // Past its lifetime a repeat reaches the store, which still answers it as
  // a replay: forgetting an answer never trades twice.
  RecordedAnswers _answers{kAnswerLifetimeMicros, kMaxRecordedAnswers};
};

}  // namespace quill::sim
