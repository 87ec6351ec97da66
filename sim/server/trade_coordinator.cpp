/*
 * Runs the trade requests of connected players: TradeAuthority judges them, and a confirmed trade
 * is settled in the store before the world changes. Everything but a confirmation is answered at
 * once by handleImmediate. A confirmation waits for the locks of both actors and their character
 * pair, then confirmUnlocked loads sheets and stashes, checks them, commits, and only then sets
 * bags and gold. Session pointers come from _trade and may not outlive a change to it, so ids are
 * copied or the session is looked up again. The answer of a completed trade is recorded, so a
 * repeated confirmation can get the same events without a second commit.
 */
#include "sim/server/trade_coordinator.h"

#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/core/text.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/trade_transaction_store.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"

namespace quill::sim {
namespace {

// A refusal is a single event that names the actor who asked; the other side of the trade is not
// told.
std::vector<SimEvent> tradeError(const std::string& actorId, TradeResultCode code,
                                 std::optional<std::string> message = std::nullopt) {
  return {SimEvent(TradeErrorEvent{actorId, code, std::move(message)})};
}

// The spelled-out return type matters: with a deduced one the lambda would return a copy, and the
// reference handed out would dangle. The result lives as long as the request does.
const std::string& tradeRequestActor(const TradeRequest& r) {
  return std::visit([](const auto& i) -> const std::string& { return i.actorId; }, r);
}
const std::string& requestIdOf(const TradeRequest& r) {
  return std::visit([](const auto& i) -> const std::string& { return i.requestId; }, r);
}

// The smaller character id goes first, so the key does not depend on who invited whom: "b" trading
// with "a" and "a" with "b" both give "a:b".
std::string pairKey(const TradeSession& s) {
  const std::string& a = s.initiator.characterId;
  const std::string& b = s.partner.characterId;
  return a < b ? a + ":" + b : b + ":" + a;
}

// Built from the committed sheet and not from the world, so it also works for an actor who has
// left the world by now.
TradeCompletedEvent completedFor(const std::string& actorId, const std::string& tradeId, const wire::Json& sheet) {
  TradeCompletedEvent e;
  e.actorId = actorId;
  e.tradeId = tradeId;
  for (const HeadlessInventoryEntry& row : inventoryFromSheet(sheet))
    e.inventory.push_back(inventoryEntryToSnapshot(row));
  e.gold = sheet.is_object() ? record_json::intOr(sheet, "gold", 0) : 0;
  return e;
}

}  // namespace

// The macro expands to one test for each type in QUILL_TRADE_INTENTS, so a type added to that list
// is picked up here without further change.
std::optional<TradeRequest> tradeRequestOf(const SimIntent& intent) {
#define QUILL_TRADE_REQUEST_OF_(T, tag) \
  if (const auto* r = intent.as<T>()) return TradeRequest(*r);
  QUILL_TRADE_INTENTS(QUILL_TRADE_REQUEST_OF_)
#undef QUILL_TRADE_REQUEST_OF_
  return std::nullopt;
}

TradeCoordinator::TradeCoordinator(ActorLockTable& locks, HeadlessDungeonState& worldState,
                                   TradeParticipantLookup participants, LoadSheet loadSheet, AccountStashStore& stashes,
                                   TradeTransactionStore& store, const Clock& clock, ApplyPurse apply,
                                   SheetCommitted committed)
    : _locks(&locks),
      _world(&worldState),
      _participants(std::move(participants)),
      _loadSheet(std::move(loadSheet)),
      _stashes(&stashes),
      _store(&store),
      _clock(&clock),
      _apply(std::move(apply)),
      _committed(std::move(committed)),
      _trade(clock) {
  // The default sets the actor directly and skips one that is no longer in the world. It captures
  // this, so the coordinator must stay at its address for as long as _apply can be called.
  if (!_apply) {
    _apply = [this](const std::string& actorId, const wire::Json& rows, std::int64_t gold) {
      HeadlessActor* a = _world->actorState(actorId);
      if (a == nullptr) return;
      a->inventory = inventoryEntriesFromSheet(rows);
      a->gold = gold;
    };
  }
}

// Without a lookup, or for an actor the lookup does not know, the answer is no.
bool TradeCoordinator::isConnected(const std::string& actorId) const {
  const auto p = _participants ? _participants(actorId) : std::nullopt;
  return p && p->connected;
}

std::string TradeCoordinator::nameOf(const std::string& actorId) const {
  const HeadlessActor* a = _world->actorState(actorId);
  return a != nullptr ? a->name : std::string("Adventurer");
}

// Calls `done` at once except for a confirmation that has to take the locks. onError is handed to
// the lock table alone, so an exception on the immediate path goes to the caller of handle.
void TradeCoordinator::handle(const std::string& accountId, const std::string& actorId, const TradeRequest& request,
                              Done done, OnError onError) {
  // The actor is the connection's, never what the message names.
  if (tradeRequestActor(request) != actorId || trimAscii(requestIdOf(request)).empty()) {
    // Refused before idle sessions are expired, so a malformed request changes no trade.
    done(tradeError(actorId, TradeResultCode::invalidRequest));
    return;
  }
  // Runs before the request, which is then judged against the sessions that are left. Each answer
  // below has to pass through withExpired, or these events would be lost.
  std::vector<SimEvent> expired = expireIdle();
  _answers.discardExpired(_clock->now());
  // The players of a session that has just run out hear of it before the
  // answer, which may be a refusal because of it.
  const auto withExpired = [expired = std::move(expired)](std::vector<SimEvent> events) {
    if (expired.empty()) return events;
    std::vector<SimEvent> all = expired;
    for (SimEvent& e : events) all.push_back(std::move(e));
    return all;
  };
  const auto* confirm = std::get_if<ConfirmTradeIntent>(&request);
  if (confirm == nullptr) {
    done(withExpired(handleImmediate(actorId, request)));
    return;
  }
  const std::string replayKey = accountId + ":" + confirm->requestId;
  // Looked up before the session: a completed trade has had its session cleared, so a repeated
  // confirmation would otherwise be told notInTrade.
  if (const auto* answer = _answers.find(replayKey)) {
    done(withExpired(*answer));
    return;
  }
  const TradeSession* s = _trade.sessionFor(actorId);
  if (s == nullptr) {
    done(withExpired(tradeError(actorId, TradeResultCode::notInTrade)));
    return;
  }
  // Confirmations of one pair of characters queue on the pair as well as on
  // both actors, so they run one after another in the order they came.
  const std::string tradeId = s->tradeId;
  // The callback may run after handle has returned, so the intent and the trade id go in by value.
  // confirmUnlocked compares that id with the session it finds then.
  _locks->withLocks(
      {s->initiatorActorId, s->partnerActorId, "trade-pair:" + pairKey(*s)},
      [this, actorId, intent = *confirm, replayKey, tradeId, done,
       withExpired](const std::shared_ptr<ActorLockTable::Hold>&) {
        done(withExpired(confirmUnlocked(actorId, intent, replayKey, tradeId)));
      },
      std::move(onError));
}

// Takes no locks. Each branch lets _trade judge the request, then looks the session up again to
// build events from its new state.
std::vector<SimEvent> TradeCoordinator::handleImmediate(const std::string& actorId, const TradeRequest& request) {
  if (const auto* r = std::get_if<RequestTradeIntent>(&request)) {
    const TradeResultCode code = _trade.requestTrade(*r, _participants, isConnected(r->targetActorId), *_world);
    if (code != TradeResultCode::ok) return tradeError(actorId, code);
    return {SimEvent(TradeInviteReceivedEvent{actorId, nameOf(actorId), r->targetActorId, nameOf(r->targetActorId)})};
  }
  if (const auto* r = std::get_if<AcceptTradeIntent>(&request)) {
    const std::optional<std::string> requester = _trade.pendingRequestFor(actorId);
    if (!requester) return tradeError(actorId, TradeResultCode::noPendingRequest);
    const TradeResultCode code =
        _trade.acceptTrade(isConnected(*requester), *r, _participants, isConnected(actorId), *_world);
    if (code != TradeResultCode::ok) return tradeError(actorId, code);
    const TradeSession* s = _trade.sessionFor(actorId);
    return s != nullptr ? openedEvents(*s) : tradeError(actorId, TradeResultCode::notInTrade);
  }
  if (const auto* r = std::get_if<DeclineTradeIntent>(&request)) {
    // Read while the request is still pending, so that the one who asked can be told as well.
    const std::optional<std::string> requester = _trade.pendingRequestFor(actorId);
    const TradeResultCode code = _trade.declineTrade(*r);
    if (code != TradeResultCode::ok) return tradeError(actorId, code);
    std::vector<SimEvent> events;
    if (requester) events.emplace_back(TradeCancelledEvent{*requester, "declined", std::nullopt});
    events.emplace_back(TradeCancelledEvent{actorId, "declined", std::nullopt});
    return events;
  }
  if (std::holds_alternative<CancelTradeIntent>(request)) {
    const TradeSession* s = _trade.sessionFor(actorId);
    // Cancelling without a session is no error: a second cancel, or one that crosses the
    // partner's, simply yields no events.
    if (s == nullptr) return {};
    // Copied first, because cancelTrade ends the session s points to.
    const std::string tradeId = s->tradeId, initiator = s->initiatorActorId, partner = s->partnerActorId;
    (void)_trade.cancelTrade(actorId);
    return {SimEvent(TradeCancelledEvent{initiator, "cancelled", tradeId}),
            SimEvent(TradeCancelledEvent{partner, "cancelled", tradeId})};
  }
  if (const auto* r = std::get_if<UpdateTradeOfferIntent>(&request)) {
    const TradeSession* own = _trade.sessionFor(actorId);
    // Outside a trade own is null and nullopt goes in; updateOffer is then left to judge the
    // request.
    const std::set<std::string> reserved =
        _trade.reservedInstanceIds(own != nullptr ? std::optional<std::string>(own->tradeId) : std::nullopt);
    const TradeResultCode code = _trade.updateOffer(*r, reserved, *_world);
    if (code != TradeResultCode::ok) return tradeError(actorId, code);
    const TradeSession* s = _trade.sessionFor(actorId);
    return s != nullptr ? updatedEvents(*s) : tradeError(actorId, TradeResultCode::notInTrade);
  }
  if (const auto* r = std::get_if<SetTradeReadyIntent>(&request)) {
    const TradeResultCode code = _trade.setReady(*r, *_world);
    if (code != TradeResultCode::ok) return tradeError(actorId, code);
    const TradeSession* s = _trade.sessionFor(actorId);
    return s != nullptr ? updatedEvents(*s) : tradeError(actorId, TradeResultCode::notInTrade);
  }
  // A confirmation would end up here, but handle sends those through the locks instead.
  return tradeError(actorId, TradeResultCode::invalidRequest);
}

// Runs inside the lock callback, despite its name. Returns before the commit leave bags and gold
// as they were. Only a completed trade is recorded, so a refused confirmation may come again under
// the same request id and is judged anew.
std::vector<SimEvent> TradeCoordinator::confirmUnlocked(const std::string& actorId, const ConfirmTradeIntent& intent,
                                                        const std::string& replayKey, const std::string& tradeId) {
  // A confirmation queued behind another may find its answer recorded, or
  // its session gone or replaced, by the time it runs.
  if (const auto* answer = _answers.find(replayKey)) return *answer;
  const TradeSession* found = _trade.sessionFor(actorId);
  if (found == nullptr || found->tradeId != tradeId) return tradeError(actorId, TradeResultCode::notInTrade);
  // A copy: the session may be cancelled (and its storage reused) while the
  // store commits; the exchange goes on with what the pre-check accepted.
  const TradeSession noted = *found;
  _trade.beginTradeCommit(tradeId);
  // Ends the mark on every way out, early returns and exceptions included. It keeps its own copy
  // of the id, so it does not depend on the session still being there.
  struct EndMark {
    TradeAuthority* trade;
    std::string id;
    ~EndMark() { trade->endTradeCommit(id); }
  } endMark{&_trade, tradeId};

  std::map<std::string, wire::Json> sheets;
  for (const TradeSideState* side : {&noted.initiator, &noted.partner}) {
    // An unset loader counts as a missing sheet and stops the trade. A sheet that is there but is
    // no object is taken as an empty one.
    std::optional<wire::Json> sheet = _loadSheet ? _loadSheet(side->accountId, side->characterId) : std::nullopt;
    if (!sheet) return tradeError(actorId, TradeResultCode::mergeFailed);
    sheets[side->characterId] = sheet->is_object() ? std::move(*sheet) : wire::Json::object();
  }
  std::map<std::string, AccountStashSnapshot> stashes;
  stashes[noted.initiator.accountId] = _stashes->load(noted.initiator.accountId);
  // Two characters of one account share a stash, which is then loaded once, so both sides are
  // checked against the same snapshot.
  if (!stashes.contains(noted.partner.accountId))
    stashes[noted.partner.accountId] = _stashes->load(noted.partner.accountId);

  const TradeCommitCandidate candidate = _trade.buildCommitCandidate(intent, sheets, stashes, *_world);
  const TradeSession* live = _trade.sessionFor(actorId);
  // notConfirmed is answered with the state of the trade for both sides, not with an error, so
  // each can see who has confirmed so far.
  if (candidate.code == TradeResultCode::notConfirmed && live != nullptr) return updatedEvents(*live);
  if (candidate.code != TradeResultCode::ok) return tradeError(actorId, candidate.code);
  // Copied in the same step as the pre-check: later edits never reach this commit.
  const TradeSideOffer initiatorOffer{live->initiator.gold, live->initiator.items};
  const TradeSideOffer partnerOffer{live->partner.gold, live->partner.items};
  TradeCommitResult result;
  try {
    // Scoped by the confirming account, so one client's request ids can never
    // collide with (or squat on) another pair's transaction.
    result = _store->commitTransaction(
        noted.initiator.accountId, noted.initiator.characterId, candidate.initiatorExpectedRevision, initiatorOffer,
        noted.partner.accountId, noted.partner.characterId, candidate.partnerExpectedRevision, partnerOffer, replayKey);
  } catch (const TradeStoreException& e) {
    // A 409 is reported as staleRevision; other store refusals become mergeFailed with the store's
    // own text. Exceptions of other types leave this method before anything is applied.
    if (e.statusCode() == 409) return tradeError(actorId, TradeResultCode::staleRevision);
    return tradeError(actorId, TradeResultCode::mergeFailed, std::string(e.what()));
  }
  // A replay was settled by an earlier commit, and the world has moved on since. If that commit
  // left a player 50 gold and 20 were spent, setting the sheet again would bring back the 50.
  if (!result.replayed) {
    const auto applySide = [&](const std::string& actor, const std::string& characterId, const wire::Json& sheet) {
      // Comes before the actor check, so the sheet of a player who left while the store worked is
      // still passed on.
      if (_committed) _committed(characterId, sheet);
      if (_world->actorState(actor) == nullptr) return;
      // The rows replace the whole bag and the gold is a total, not a difference. A sheet without
      // "inventory" therefore empties the bag.
      const wire::Json rows = sheet.contains("inventory") ? sheet["inventory"] : wire::Json::array();
      _apply(actor, rows, record_json::intOr(sheet, "gold", 0));
    };
    applySide(noted.initiatorActorId, noted.initiator.characterId, result.initiatorSheet);
    applySide(noted.partnerActorId, noted.partner.characterId, result.partnerSheet);
  }
  // The session may have ended during the commit and the actor may be in another trade, so it is
  // cleared only if it is still the one just settled.
  if (const TradeSession* still = _trade.sessionFor(noted.initiatorActorId);
      still != nullptr && still->tradeId == tradeId) {
    _trade.clearSession(tradeId);
  }
  std::vector<SimEvent> events;
  events.emplace_back(completedFor(noted.initiatorActorId, tradeId, result.initiatorSheet));
  events.emplace_back(completedFor(noted.partnerActorId, tradeId, result.partnerSheet));
  // Holds the events of both players, so a repeated confirmation brings back both completions.
  _answers.remember(replayKey, events, _clock->now());
  return events;
}

std::vector<SimEvent> TradeCoordinator::cancelForDisconnected(const std::string& actorId) {
  const TradeSession* s = _trade.sessionFor(actorId);
  // The partner's id is copied before the cancel, after which s must not be used. Only the partner
  // gets an event. The cancel stands left of the ||, so it runs even when there is no session.
  const std::optional<std::string> other =
      s != nullptr ? std::optional<std::string>(s->otherSide(actorId).actorId) : std::nullopt;
  if (_trade.cancelForDisconnected(actorId) == TradeResultCode::notInTrade || !other) return {};
  return {SimEvent(TradeCancelledEvent{*other, "partner_disconnected", std::nullopt})};
}

std::vector<SimEvent> TradeCoordinator::expireIdle() {
  const std::vector<std::string> gone = _trade.expireTimedOut(_clock->now());
  std::vector<SimEvent> events;
  // Two ids a session, the initiator's first.
  for (std::size_t i = 0; i + 1 < gone.size(); i += 2) {
    // Only actor ids come back, so the trade id is worked out again from the pair, initiator
    // first. The ids a, b, c, d give two trades and four events; the loop's i + 1 keeps a lone
    // last id from being read as a pair.
    const std::string tradeId = TradeAuthority::tradeIdFor(gone[i], gone[i + 1]);
    events.emplace_back(TradeCancelledEvent{gone[i], "expired", tradeId});
    events.emplace_back(TradeCancelledEvent{gone[i + 1], "expired", tradeId});
  }
  return events;
}

// Both opened events come before the first updates, so each side learns of the trade before it
// gets offers for it. Each opened event names the other player as the partner.
std::vector<SimEvent> TradeCoordinator::openedEvents(const TradeSession& s) const {
  std::vector<SimEvent> events;
  events.emplace_back(
      TradeOpenedEvent{s.initiatorActorId, s.tradeId, s.partnerActorId, nameOf(s.partnerActorId), s.offerRevision});
  events.emplace_back(
      TradeOpenedEvent{s.partnerActorId, s.tradeId, s.initiatorActorId, nameOf(s.initiatorActorId), s.offerRevision});
  for (SimEvent& e : updatedEvents(s)) events.push_back(std::move(e));
  return events;
}

// One state told twice, each time from the receiver's side. If the initiator offers 100 gold and
// the partner none, the initiator's event reads 100 then 0, the partner's 0 then 100. The fields
// are filled by position, so their order must match TradeUpdatedEvent.
std::vector<SimEvent> TradeCoordinator::updatedEvents(const TradeSession& s) const {
  const auto forSide = [&](const TradeSideState& self, const TradeSideState& other) {
    return TradeUpdatedEvent{self.actorId, s.tradeId,  s.offerRevision, self.gold,      other.gold,     self.items,
                             other.items,  self.ready, other.ready,     self.confirmed, other.confirmed};
  };
  std::vector<SimEvent> events;
  events.emplace_back(forSide(s.initiator, s.partner));
  events.emplace_back(forSide(s.partner, s.initiator));
  return events;
}

}  // namespace quill::sim
