#pragma once
// Player-to-player trade before the exchange: requests, sessions with both
// sides' offers, ready and confirmation flags, the offer revision that keeps
// stale edits out, idle expiry and the clean-up after a disconnect. Every
// refusal is a result code; the coordinator turns codes into events. The
// pre-check of the exchange itself lives here too, because it reads the
// sessions and the live actors (the commit on the stored sheets is
// trade_commit.h).
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/economy/account_stash.h"
#include "sim/economy/trade_records.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

class Clock;
class HeadlessActor;
class HeadlessDungeonState;

// Who plays an actor on the shard, as the trade rules need to know it.
struct TradeParticipant {
  std::string accountId;
  std::string characterId;
  bool connected = false;
};
using TradeParticipantLookup = std::function<std::optional<TradeParticipant>(const std::string& actorId)>;

struct TradeSideState {
  std::string actorId;
  std::string accountId;
  std::string characterId;
  std::int64_t gold = 0;
  std::vector<TradeOfferLine> items;
  bool ready = false;
  bool confirmed = false;

  // All seven keys.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct TradeSession {
  std::string tradeId;
  std::string initiatorActorId;
  std::string partnerActorId;
  TradeSideState initiator;
  TradeSideState partner;
  std::int64_t offerRevision = 0;
  Timestamp lastActivityAt{};

  // Throws std::logic_error "unknown trade participant: <id>" for anyone else.
  [[nodiscard]] TradeSideState& sideFor(const std::string& actorId);
  [[nodiscard]] const TradeSideState& sideFor(const std::string& actorId) const;
  [[nodiscard]] TradeSideState& otherSide(const std::string& actorId);
  [[nodiscard]] const TradeSideState& otherSide(const std::string& actorId) const;
  // The viewer's side whole, the other side without its account and character.
  [[nodiscard]] nlohmann::ordered_json toJson(const std::string& forActorId) const;
};

// The result of the confirmation's pre-check on the live world.
struct TradeCommitCandidate {
  TradeResultCode code = TradeResultCode::ok;
  std::int64_t initiatorExpectedRevision = 0;
  std::int64_t partnerExpectedRevision = 0;
};

class TradeAuthority {
 public:
  static constexpr std::int64_t kMaxTradeDistanceTiles = 2;
  static constexpr std::int64_t kIdleMicros = 300'000'000;

  explicit TradeAuthority(const Clock& clock) : _clock(&clock) {}

  [[nodiscard]] TradeResultCode requestTrade(const RequestTradeIntent& intent, const TradeParticipantLookup& lookup,
                                             bool targetConnected, const HeadlessDungeonState& world);
  [[nodiscard]] TradeResultCode acceptTrade(bool requesterConnected, const AcceptTradeIntent& intent,
                                            const TradeParticipantLookup& lookup, bool accepterConnected,
                                            const HeadlessDungeonState& world);
  [[nodiscard]] TradeResultCode declineTrade(const DeclineTradeIntent& intent);
  [[nodiscard]] TradeResultCode cancelTrade(const std::string& actorId);
  [[nodiscard]] TradeResultCode updateOffer(const UpdateTradeOfferIntent& intent,
                                            const std::set<std::string>& reservedIds,
                                            const HeadlessDungeonState& world);
  [[nodiscard]] TradeResultCode setReady(const SetTradeReadyIntent& intent, const HeadlessDungeonState& world);
  // Drops the actor's outgoing requests, then its session unless a commit of
  // it is in flight.
  [[nodiscard]] TradeResultCode cancelForDisconnected(const std::string& actorId);
  // Removes sessions idle for more than 300 s; the initiator's and the
  // partner's actor id of each, in session order.
  [[nodiscard]] std::vector<std::string> expireTimedOut(Timestamp now);

  // Sheets by character id and stashes by account id, as the coordinator loaded them.
  [[nodiscard]] TradeCommitCandidate buildCommitCandidate(
      const ConfirmTradeIntent& intent, const std::map<std::string, wire::Json>& sheetsByCharacter,
      const std::map<std::string, AccountStashSnapshot>& stashesByAccount, const HeadlessDungeonState& world);

  void beginTradeCommit(const std::string& tradeId) { _committingTradeIds.insert(tradeId); }
  void endTradeCommit(const std::string& tradeId) { _committingTradeIds.erase(tradeId); }

  // The instance ids offered in every session but the named one.
  [[nodiscard]] std::set<std::string> reservedInstanceIds(const std::optional<std::string>& exceptTradeId) const;
  [[nodiscard]] const TradeSession* sessionFor(const std::string& actorId) const;
  [[nodiscard]] TradeSession* sessionFor(const std::string& actorId);
  [[nodiscard]] std::optional<std::string> pendingRequestFor(const std::string& actorId) const;
  void clearSession(const std::string& tradeId);

  // "trade:" and the two actor ids, sorted, joined by ":".
  [[nodiscard]] static std::string tradeIdFor(const std::string& a, const std::string& b);
  // Chebyshev distance of the two actors' tiles at most 2; floors are not compared.
  [[nodiscard]] static bool actorsInTradeRange(const HeadlessActor& a, const HeadlessActor& b);

 private:
  void touch(TradeSession& session);

  const Clock* _clock;
  OrderedMap<std::string, TradeSession> _sessionsByTradeId;
  std::map<std::string, std::string> _tradeIdByActorId;
  // target actor id -> requester actor id; one request per target.
  std::map<std::string, std::string> _pendingRequestsByTarget;
  std::set<std::string> _committingTradeIds;
};

// The rows a side hands over, then a side's bag after the exchange: shared
// by the pre-check and the commit, which differ only in whether two stacks
// must also carry the same shards to merge.
[[nodiscard]] std::vector<HeadlessInventoryEntry> tradeHandedOverRows(const std::vector<HeadlessInventoryEntry>& bag,
                                                                      const std::vector<TradeOfferLine>& lines);
[[nodiscard]] std::vector<HeadlessInventoryEntry> tradeFinalBag(const std::vector<HeadlessInventoryEntry>& bag,
                                                                const std::vector<TradeOfferLine>& ownLines,
                                                                const std::vector<HeadlessInventoryEntry>& received,
                                                                bool shardsMustMatch);

}  // namespace quill::sim
