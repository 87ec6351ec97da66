/*
 * Takes a trade between two actors from request to final check. A request waits under its target's
 * id until it is accepted, declined or dropped with its sender; accepting it opens a session in
 * which both sides put up offers, mark themselves ready and confirm. Sessions are found through an
 * actor-to-trade index, which has to be written and cleared together with the session map. The
 * offer revision rises with each accepted offer change, so a message based on older offers can be
 * told apart. The last step works out both final bags and purses on copies and returns a code with
 * two sheet revisions; the actors themselves are not changed here.
 */
#include "sim/economy/trade_authority.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>

#include "imports/item_balance.h"
#include "sim/core/clock.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/currency.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_instance_ids.h"
#include "sim/items/item_stacking.h"
#include "sim/items/sheet_revision.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// A missing actor counts as dead, so callers may dereference the pointer once this returned true.
bool alive(const HeadlessActor* a) {
  return a != nullptr && a->hp >= 1;
}

// A tile is 16 pixels: 47 / 16 = 2.9 gives tile 2. Truncation puts -8 and 8 both on tile 0.
std::int64_t tileOf(double px) {
  // Truncated toward zero, as the trade range has always been measured.
  return static_cast<std::int64_t>(px / 16.0);
}

// Rows without an instance id never match. The pointer refers into the given bag and lasts only as
// long as that vector is not changed.
const HeadlessInventoryEntry* bagRowById(const std::vector<HeadlessInventoryEntry>& bag, const std::string& id) {
  for (const HeadlessInventoryEntry& e : bag) {
    if (e.itemInstanceId && *e.itemInstanceId == id) return &e;
  }
  return nullptr;
}

// Whether two rows may share one stack. Counts and instance ids are left out because they differ
// between rows of the same kind; applied shards count only when the caller asks for it.
bool sameStack(const HeadlessInventoryEntry& a, const HeadlessInventoryEntry& b, bool shardsMustMatch) {
  return a.itemClassId == b.itemClassId && a.enhanceLevel == b.enhanceLevel && a.materialTier == b.materialTier &&
         a.attackElement == b.attackElement && (!shardsMustMatch || a.appliedShardClassIds == b.appliedShardClassIds);
}

// Offer checks against a live bag and purse; the first failure wins.
TradeResultCode checkOfferAgainst(const TradeSideState& side, const HeadlessActor& actor) {
  // Offering the whole purse, or no gold at all, passes.
  if (side.gold < 0 || side.gold > actor.gold) return TradeResultCode::insufficientGold;
  for (const TradeOfferLine& line : side.items) {
    const HeadlessInventoryEntry* row = bagRowById(actor.inventory, line.itemInstanceId);
    if (row == nullptr) return TradeResultCode::foreignItem;
    if (line.quantity < 1 || row->count < line.quantity) return TradeResultCode::invalidQuantity;
  }
  return TradeResultCode::ok;
}

// Adds every valid id; false when one was there already.
bool addIds(std::unordered_set<std::string>& seen, const std::vector<HeadlessInventoryEntry>& rows) {
  // The set is carried from call to call, so an id is also caught when its two holders are in
  // different lists. Rows without a valid id are skipped, as they cannot be told apart by id.
  for (const HeadlessInventoryEntry& e : rows) {
    if (!ItemInstanceIds::hasValid(e.itemInstanceId)) continue;
    if (!seen.insert(*e.itemInstanceId).second) return false;
  }
  return true;
}

// Flattens the equipment map into plain rows so that addIds can take worn gear the same way as a
// bag.
std::vector<HeadlessInventoryEntry> gearRows(const HeadlessActor& a) {
  std::vector<HeadlessInventoryEntry> out;
  out.reserve(a.equipment.size());
  for (const auto& [slot, e] : a.equipment) out.push_back(e);
  return out;
}

}  // namespace

// The full view of one side, account and character ids included; TradeSession::toJson strips those
// two before the partner's side is shown to the other player.
nlohmann::ordered_json TradeSideState::toJson() const {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["actorId"] = actorId;
  o["accountId"] = accountId;
  o["characterId"] = characterId;
  o["gold"] = gold;
  o["items"] = nlohmann::ordered_json::array();
  for (const TradeOfferLine& l : items) o["items"].push_back(TradeOfferLine::toJson(l));
  o["ready"] = ready;
  o["confirmed"] = confirmed;
  return o;
}

// Shares the lookup of the const overload. Casting const away is allowed because this session is
// itself not const.
TradeSideState& TradeSession::sideFor(const std::string& actorId) {
  return const_cast<TradeSideState&>(std::as_const(*this).sideFor(actorId));
}
// Throws for an actor outside the trade. The methods below get their session through sessionFor
// with the same actor id, so for them a throw would mean that the index and the session disagree.
const TradeSideState& TradeSession::sideFor(const std::string& actorId) const {
  if (actorId == initiatorActorId) return initiator;
  if (actorId == partnerActorId) return partner;
  throw std::logic_error("unknown trade participant: " + actorId);
}
TradeSideState& TradeSession::otherSide(const std::string& actorId) {
  return const_cast<TradeSideState&>(std::as_const(*this).otherSide(actorId));
}
const TradeSideState& TradeSession::otherSide(const std::string& actorId) const {
  if (actorId == initiatorActorId) return partner;
  if (actorId == partnerActorId) return initiator;
  throw std::logic_error("unknown trade participant: " + actorId);
}

// The session as one participant sees it: the same trade gives two different objects, with self
// and partner swapped. An outsider's id throws in otherSide before anything is built.
nlohmann::ordered_json TradeSession::toJson(const std::string& forActorId) const {
  const TradeSideState& other = otherSide(forActorId);
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["tradeId"] = tradeId;
  o["offerRevision"] = offerRevision;
  o["self"] = sideFor(forActorId).toJson();
  nlohmann::ordered_json p = other.toJson();
  // The viewer gets the partner's actor id, offer and flags, but not the account and character
  // behind them.
  p.erase("accountId");
  p.erase("characterId");
  o["partner"] = std::move(p);
  return o;
}

// The smaller id goes first, so a pair has one trade id whoever asked: both (b, a) and (a, b) give
// "trade:a:b". The order is that of strings, so "10" comes before "9".
std::string TradeAuthority::tradeIdFor(const std::string& a, const std::string& b) {
  return a < b ? "trade:" + a + ":" + b : "trade:" + b + ":" + a;
}

// The larger of the two axis distances counts, so a diagonal step is one tile: 1 across and 3 down
// is a distance of 3. Floors are not compared here; requestTrade and acceptTrade do that
// themselves.
bool TradeAuthority::actorsInTradeRange(const HeadlessActor& a, const HeadlessActor& b) {
  const std::int64_t dx = std::llabs(tileOf(a.x) - tileOf(b.x));
  const std::int64_t dy = std::llabs(tileOf(a.y) - tileOf(b.y));
  return std::max(dx, dy) <= kMaxTradeDistanceTiles;
}

// Restarts the idle time that expireTimedOut measures. Callers touch the session before their
// other checks, so a refused message still counts as activity.
void TradeAuthority::touch(TradeSession& session) {
  session.lastActivityAt = _clock->now();
}

// Leaves one pending request for the target if every check passes; the first failure decides the
// code and nothing is stored. No session exists until acceptTrade.
TradeResultCode TradeAuthority::requestTrade(const RequestTradeIntent& intent, const TradeParticipantLookup& lookup,
                                             bool targetConnected, const HeadlessDungeonState& world) {
  if (trimAscii(intent.requestId).empty()) return TradeResultCode::invalidRequest;
  if (_tradeIdByActorId.contains(intent.actorId)) return TradeResultCode::notAvailable;
  const HeadlessActor* self = world.actorState(intent.actorId);
  if (!alive(self)) return TradeResultCode::actorDead;
  if (intent.targetActorId == intent.actorId) return TradeResultCode::cannotTradeSelf;
  const HeadlessActor* target = world.actorState(intent.targetActorId);
  if (!alive(target)) return TradeResultCode::unknownTarget;
  if (!targetConnected) return TradeResultCode::targetUnavailable;
  if (_tradeIdByActorId.contains(intent.targetActorId)) return TradeResultCode::targetUnavailable;
  // A target holds one request at a time. A second one would overwrite the first sender's entry in
  // the map.
  if (_pendingRequestsByTarget.contains(intent.targetActorId)) return TradeResultCode::targetUnavailable;
  if (!actorsInTradeRange(*self, *target)) return TradeResultCode::tooFar;
  if (self->floorId != target->floorId) return TradeResultCode::wrongFloor;
  // The lookup itself may be empty, so it is tested before the call. Its result is only probed
  // here; acceptTrade asks again and keeps the ids.
  if (!lookup || !lookup(intent.targetActorId)) return TradeResultCode::unknownTarget;
  // Keyed by the target, with the requester as the value: acceptTrade and declineTrade look up by
  // the answering actor.
  _pendingRequestsByTarget[intent.targetActorId] = intent.actorId;
  return TradeResultCode::ok;
}

// The accepting actor is the target of the request. Life, connection, range and floor are checked
// anew because they may have changed since the request was made. A failed check leaves the request
// pending, so accepting can be tried again.
TradeResultCode TradeAuthority::acceptTrade(bool requesterConnected, const AcceptTradeIntent& intent,
                                            const TradeParticipantLookup& lookup, bool accepterConnected,
                                            const HeadlessDungeonState& world) {
  if (trimAscii(intent.requestId).empty()) return TradeResultCode::invalidRequest;
  const auto pending = _pendingRequestsByTarget.find(intent.actorId);
  if (pending == _pendingRequestsByTarget.end()) return TradeResultCode::noPendingRequest;
  // A copy, because the map entry is erased below while the id is still needed for the session.
  const std::string requesterId = pending->second;
  const HeadlessActor* accepter = world.actorState(intent.actorId);
  if (!alive(accepter)) return TradeResultCode::actorDead;
  const HeadlessActor* requester = world.actorState(requesterId);
  if (!alive(requester)) return TradeResultCode::noPendingRequest;
  if (!requesterConnected || !accepterConnected) return TradeResultCode::targetUnavailable;
  // Either of them may have entered another trade while the request waited, and the index holds
  // one trade per actor.
  if (_tradeIdByActorId.contains(requesterId) || _tradeIdByActorId.contains(intent.actorId)) {
    return TradeResultCode::notAvailable;
  }
  if (!actorsInTradeRange(*requester, *accepter)) return TradeResultCode::tooFar;
  if (requester->floorId != accepter->floorId) return TradeResultCode::wrongFloor;
  const std::optional<TradeParticipant> from = lookup ? lookup(requesterId) : std::nullopt;
  const std::optional<TradeParticipant> to = lookup ? lookup(intent.actorId) : std::nullopt;
  if (!from || !to) return TradeResultCode::unknownTarget;
  // Erased only now that nothing can refuse any more.
  _pendingRequestsByTarget.erase(pending);
  TradeSession s;
  s.tradeId = tradeIdFor(requesterId, intent.actorId);
  s.initiatorActorId = requesterId;
  s.partnerActorId = intent.actorId;
  s.initiator = TradeSideState{.actorId = requesterId, .accountId = from->accountId, .characterId = from->characterId};
  s.partner = TradeSideState{.actorId = intent.actorId, .accountId = to->accountId, .characterId = to->characterId};
  s.lastActivityAt = _clock->now();
  // Both actors point at the same trade id; sessionFor depends on these two entries.
  _tradeIdByActorId[requesterId] = s.tradeId;
  _tradeIdByActorId[intent.actorId] = s.tradeId;
  const std::string tradeId = s.tradeId;  // the value is moved before the key is read
  _sessionsByTradeId.insert_or_assign(tradeId, std::move(s));
  return TradeResultCode::ok;
}

TradeResultCode TradeAuthority::declineTrade(const DeclineTradeIntent& intent) {
  if (trimAscii(intent.requestId).empty()) return TradeResultCode::invalidRequest;
  // The request is keyed by its target, so the actor who answers is the one who can decline. An
  // erase count of 0 means nothing was waiting.
  if (_pendingRequestsByTarget.erase(intent.actorId) == 0) return TradeResultCode::noPendingRequest;
  return TradeResultCode::ok;
}

// Either participant ends the trade for both.
TradeResultCode TradeAuthority::cancelTrade(const std::string& actorId) {
  const TradeSession* s = sessionFor(actorId);
  if (s == nullptr) return TradeResultCode::notInTrade;
  clearSession(s->tradeId);
  return TradeResultCode::ok;
}

// Replaces the actor's whole offer, gold and items. The new lines are gathered aside first, so a
// refusal halfway through the list leaves the old offer, the flags and the revision as they were.
TradeResultCode TradeAuthority::updateOffer(const UpdateTradeOfferIntent& intent,
                                            const std::set<std::string>& reservedIds,
                                            const HeadlessDungeonState& world) {
  TradeSession* s = sessionFor(intent.actorId);
  if (s == nullptr) return TradeResultCode::notInTrade;
  touch(*s);
  // Two updates may both be based on revision 4: the first succeeds and makes it 5, the second is
  // refused as stale instead of overwriting offers its sender has not seen.
  if (intent.expectedRevision != s->offerRevision) return TradeResultCode::staleRevision;
  const HeadlessActor* self = world.actorState(intent.actorId);
  if (!alive(self)) return TradeResultCode::actorDead;
  const HeadlessActor* partner = world.actorState(s->otherSide(intent.actorId).actorId);
  if (!alive(partner)) return TradeResultCode::targetUnavailable;
  if (!actorsInTradeRange(*self, *partner)) return TradeResultCode::tooFar;
  if (intent.gold < 0 || intent.gold > self->gold) return TradeResultCode::insufficientGold;
  std::vector<TradeOfferLine> kept;
  std::set<std::string> seen;
  for (const TradeOfferLine& line : intent.items) {
    if (!ItemInstanceIds::isValid(line.itemInstanceId)) return TradeResultCode::foreignItem;
    // Each line is compared with the row's full count, so a row of 10 listed twice with 6 would
    // pass both times and offer 12.
    if (!seen.insert(line.itemInstanceId).second) return TradeResultCode::duplicateItem;
    // Ids the caller passes as reserved, such as those reservedInstanceIds collects from other
    // trades, are refused with the same code as a repeat.
    if (reservedIds.contains(line.itemInstanceId)) return TradeResultCode::duplicateItem;
    if (line.quantity < 1) return TradeResultCode::invalidQuantity;
    const HeadlessInventoryEntry* row = bagRowById(self->inventory, line.itemInstanceId);
    if (row == nullptr) return TradeResultCode::foreignItem;
    if (row->count < line.quantity) return TradeResultCode::invalidQuantity;
    // Currency rows cannot be offered as items; the refusal carries the quantity code although the
    // count may be fine.
    if (isCurrencyClassId(row->itemClassId)) return TradeResultCode::invalidQuantity;
    if (ItemBalanceData::entryFor(row->itemClassId) == nullptr) return TradeResultCode::foreignItem;
    if (isBoundEntry(*row)) return TradeResultCode::foreignItem;
    // The class comes from the bag; whatever the client sent is not used.
    kept.push_back(TradeOfferLine{line.itemInstanceId, line.quantity, row->itemClassId});
  }
  TradeSideState& side = s->sideFor(intent.actorId);
  side.gold = intent.gold;
  side.items = std::move(kept);
  // A changed offer takes back the ready and confirmed flags of both sides, so neither stays bound
  // to terms that no longer stand.
  s->initiator.ready = s->partner.ready = false;
  s->initiator.confirmed = s->partner.confirmed = false;
  s->offerRevision = saturatingAdd(s->offerRevision, 1);
  return TradeResultCode::ok;
}

TradeResultCode TradeAuthority::setReady(const SetTradeReadyIntent& intent, const HeadlessDungeonState& world) {
  TradeSession* s = sessionFor(intent.actorId);
  if (s == nullptr) return TradeResultCode::notInTrade;
  touch(*s);
  const HeadlessActor* self = world.actorState(intent.actorId);
  const HeadlessActor* partner = world.actorState(s->otherSide(intent.actorId).actorId);
  if (self == nullptr || partner == nullptr) return TradeResultCode::targetUnavailable;
  if (!actorsInTradeRange(*self, *partner)) return TradeResultCode::tooFar;
  TradeSideState& side = s->sideFor(intent.actorId);
  // Repeating the current value changes nothing but the idle time. A real change drops both
  // confirmations, while the offers and their revision stay.
  if (side.ready != intent.ready) {
    side.ready = intent.ready;
    s->initiator.confirmed = s->partner.confirmed = false;
  }
  return TradeResultCode::ok;
}

TradeResultCode TradeAuthority::cancelForDisconnected(const std::string& actorId) {
  // Removes the requests this actor sent to others; here the actor is the map's value, not its
  // key.
  std::erase_if(_pendingRequestsByTarget, [&](const auto& kv) { return kv.second == actorId; });
  const TradeSession* s = sessionFor(actorId);
  // A trade listed as committing is left in place, and the caller gets notInTrade just as if there
  // were no session.
  if (s == nullptr || _committingTradeIds.contains(s->tradeId)) return TradeResultCode::notInTrade;
  clearSession(s->tradeId);
  return TradeResultCode::ok;
}

// Ends the idle sessions and returns their actors, two entries in a row for each session,
// initiator first.
std::vector<std::string> TradeAuthority::expireTimedOut(Timestamp now) {
  std::vector<std::string> gone;
  std::vector<std::string> ids;
  for (const auto& [id, s] : _sessionsByTradeId) {
    // The limit itself still counts as active: a session idle for exactly kIdleMicros stays. Ids
    // are collected first because clearing a session inside this loop would erase from the map
    // being walked.
    if ((now - s.lastActivityAt).count() > kIdleMicros) ids.push_back(id);
  }
  for (const std::string& id : ids) {
    const auto it = _sessionsByTradeId.find(id);
    // Both names are copied out before clearSession destroys the session that holds them.
    gone.push_back(it->second.initiatorActorId);
    gone.push_back(it->second.partnerActorId);
    clearSession(id);
  }
  return gone;
}

// Handles a confirmation. The first one sets its flags and ends with notConfirmed; the second
// finds the other flag set and goes on to test the whole exchange. Offers are checked against the
// live bags, then final bags, purses and item ids are worked out on copies. Success returns the
// revisions of both character sheets, not the bags.
TradeCommitCandidate TradeAuthority::buildCommitCandidate(
    const ConfirmTradeIntent& intent, const std::map<std::string, wire::Json>& sheetsByCharacter,
    const std::map<std::string, AccountStashSnapshot>& stashesByAccount, const HeadlessDungeonState& world) {
  // A refusal carries 0 for both revisions, so the code has to be read first.
  const auto reject = [](TradeResultCode code) { return TradeCommitCandidate{code, 0, 0}; };
  TradeSession* s = sessionFor(intent.actorId);
  if (s == nullptr) return reject(TradeResultCode::notInTrade);
  touch(*s);
  // A confirmation of offers that have changed since is no confirmation of
  // these: it sets no flag, and the player sees the new offers first.
  if (intent.expectedRevision && *intent.expectedRevision != s->offerRevision) {
    // Reached only when the message names a revision; a confirmation without one skips this check.
    return reject(TradeResultCode::staleRevision);
  }
  const HeadlessActor* init = world.actorState(s->initiatorActorId);
  const HeadlessActor* part = world.actorState(s->partnerActorId);
  if (init == nullptr || part == nullptr) return reject(TradeResultCode::targetUnavailable);
  if (init->hp < 1 || part->hp < 1) return reject(TradeResultCode::actorDead);
  if (!actorsInTradeRange(*init, *part)) return reject(TradeResultCode::tooFar);
  TradeSideState& confirming = s->sideFor(intent.actorId);
  // Confirming implies ready, so a separate setReady is not required. The flags stay set if a
  // later check refuses.
  confirming.ready = confirming.confirmed = true;
  if (!s->initiator.confirmed || !s->partner.confirmed) return reject(TradeResultCode::notConfirmed);

  // A sheet that is missing or is not a JSON object counts as revision 0.
  const auto revisionOf = [&](const std::string& characterId) -> std::int64_t {
    const auto it = sheetsByCharacter.find(characterId);
    if (it == sheetsByCharacter.end() || !it->second.is_object()) return 0;
    return sheetRevisionFrom(it->second);
  };
  const std::int64_t initRevision = revisionOf(s->initiator.characterId);
  const std::int64_t partRevision = revisionOf(s->partner.characterId);

  // The offers passed updateOffer earlier, but items or gold may have left the bag or purse since
  // then.
  if (const TradeResultCode c = checkOfferAgainst(s->initiator, *init); c != TradeResultCode::ok) return reject(c);
  if (const TradeResultCode c = checkOfferAgainst(s->partner, *part); c != TradeResultCode::ok) return reject(c);
  // Crosswise: what the initiator receives is cut from the partner's bag by the partner's lines.
  // Both lists come from the unchanged bags, before either final bag is built.
  const std::vector<HeadlessInventoryEntry> toInit = tradeHandedOverRows(part->inventory, s->partner.items);
  const std::vector<HeadlessInventoryEntry> toPart = tradeHandedOverRows(init->inventory, s->initiator.items);
  const std::vector<HeadlessInventoryEntry> initBag = tradeFinalBag(init->inventory, s->initiator.items, toInit, false);
  const std::vector<HeadlessInventoryEntry> partBag = tradeFinalBag(part->inventory, s->partner.items, toPart, false);
  // Measured after the swap, so a full bag can still trade row for row. With 20 rows of 20, giving
  // one whole row for one new row fits; giving part of a stack frees no row, and a new row would
  // make 21.
  if (static_cast<std::int64_t>(initBag.size()) > BackpackUpgrade::sizeFor(init->storyFlags)) {
    return reject(TradeResultCode::inventoryFull);
  }
  if (static_cast<std::int64_t>(partBag.size()) > BackpackUpgrade::sizeFor(part->storyFlags)) {
    return reject(TradeResultCode::inventoryFull);
  }
  // Own gold plus what comes in, minus what goes out: 100 with 50 received and 30 given ends at
  // 120.
  const std::int64_t initGold = saturatingSub(saturatingAdd(init->gold, s->partner.gold), s->initiator.gold);
  const std::int64_t partGold = saturatingSub(saturatingAdd(part->gold, s->initiator.gold), s->partner.gold);
  if (initGold < 0 || partGold < 0) return reject(TradeResultCode::insufficientGold);
  // A purse past the largest whole number a peer's JSON reader keeps exactly
  // would round on every client; such a trade is refused, not clamped.
  if (initGold > kMaxStashBalance || partGold > kMaxStashBalance) return reject(TradeResultCode::goldOverflow);
  // One set runs over both final bags and both sets of worn gear. Using the final bags matters: a
  // row handed over whole keeps its id, and appears there once, with its new owner.
  std::unordered_set<std::string> ids;
  if (!addIds(ids, initBag) || !addIds(ids, partBag) || !addIds(ids, gearRows(*init)) ||
      !addIds(ids, gearRows(*part))) {
    return reject(TradeResultCode::duplicateItem);
  }
  for (const auto& [accountId, stash] : stashesByAccount) {
    for (const StashTabSnapshot& tab : stash.tabs) {
      for (const auto& slot : tab.slots) {
        // Empty slots and rows without a valid id are passed over. An id that lies both in a given
        // stash and with one of the traders stops the trade.
        if (slot && ItemInstanceIds::hasValid(slot->itemInstanceId) && ids.contains(*slot->itemInstanceId)) {
          return reject(TradeResultCode::duplicateItem);
        }
      }
    }
  }
  return TradeCommitCandidate{TradeResultCode::ok, initRevision, partRevision};
}

// Ids on offer in all sessions, from both sides. Naming a trade leaves its own lines out, so that
// its players can offer the same items again when they change their offer.
std::set<std::string> TradeAuthority::reservedInstanceIds(const std::optional<std::string>& exceptTradeId) const {
  std::set<std::string> out;
  for (const auto& [id, s] : _sessionsByTradeId) {
    if (exceptTradeId && id == *exceptTradeId) continue;
    for (const TradeOfferLine& l : s.initiator.items) out.insert(l.itemInstanceId);
    for (const TradeOfferLine& l : s.partner.items) out.insert(l.itemInstanceId);
  }
  return out;
}

// Two steps, actor to trade id and trade id to session; null if either is missing. The pointer
// refers to the stored session and must not be used after clearSession.
const TradeSession* TradeAuthority::sessionFor(const std::string& actorId) const {
  const auto it = _tradeIdByActorId.find(actorId);
  if (it == _tradeIdByActorId.end()) return nullptr;
  return _sessionsByTradeId.get(it->second);
}

TradeSession* TradeAuthority::sessionFor(const std::string& actorId) {
  return const_cast<TradeSession*>(std::as_const(*this).sessionFor(actorId));
}

// Returns the id of the actor who asked, or none if no request waits for this one.
std::optional<std::string> TradeAuthority::pendingRequestFor(const std::string& actorId) const {
  const auto it = _pendingRequestsByTarget.find(actorId);
  if (it == _pendingRequestsByTarget.end()) return std::nullopt;
  return it->second;
}

// An unknown trade id is ignored.
void TradeAuthority::clearSession(const std::string& tradeId) {
  const TradeSession* s = _sessionsByTradeId.get(tradeId);
  if (s == nullptr) return;
  // Only entries that still point at this session: a participant may be in
  // a newer session already only if this one was cleared, so this is a guard.
  for (const std::string* actor : {&s->initiatorActorId, &s->partnerActorId}) {
    const auto it = _tradeIdByActorId.find(*actor);
    if (it != _tradeIdByActorId.end() && it->second == tradeId) _tradeIdByActorId.erase(it);
  }
  // The session goes last, because the loop above reads the two actor ids out of it.
  _sessionsByTradeId.erase(tradeId);
}

// The rows that change hands, as copies; the bag keeps its contents until tradeFinalBag works out
// the rest. A split line gets a newly generated id on each call, so use one result throughout
// instead of calling again for the same offer.
std::vector<HeadlessInventoryEntry> tradeHandedOverRows(const std::vector<HeadlessInventoryEntry>& bag,
                                                        const std::vector<TradeOfferLine>& lines) {
  std::vector<HeadlessInventoryEntry> out;
  out.reserve(lines.size());
  for (const TradeOfferLine& line : lines) {
    const HeadlessInventoryEntry* row = bagRowById(bag, line.itemInstanceId);
    // A line whose row is gone is skipped without an error; buildCommitCandidate has already
    // refused that case through checkOfferAgainst.
    if (row == nullptr) continue;
    if (line.quantity == row->count) {
      out.push_back(*row);
      continue;
    }
    // Part of a stack becomes a new item: it keeps what the units share and
    // nothing that belongs to the one row (shards, binding, craft).
    HeadlessInventoryEntry part;
    // The old id stays with the units left behind. Offering 4 of a row of 10 yields a row of 4
    // under a new id, while the giver keeps 6 under the old one.
    part.itemInstanceId = ItemInstanceIds::generate();
    part.itemClassId = row->itemClassId;
    part.count = line.quantity;
    part.enhanceLevel = row->enhanceLevel;
    part.materialTier = row->materialTier;
    part.wearRemainingSeconds = row->wearRemainingSeconds;
    part.attackElement = row->attackElement;
    out.push_back(std::move(part));
  }
  return out;
}

// A copy of the bag with the own lines taken out first and the received rows added after. Capacity
// is not looked at here; the caller compares the size of the result.
std::vector<HeadlessInventoryEntry> tradeFinalBag(const std::vector<HeadlessInventoryEntry>& bag,
                                                  const std::vector<TradeOfferLine>& ownLines,
                                                  const std::vector<HeadlessInventoryEntry>& received,
                                                  bool shardsMustMatch) {
  std::vector<HeadlessInventoryEntry> out = bag;
  for (const TradeOfferLine& line : ownLines) {
    const auto it = std::find_if(out.begin(), out.end(), [&](const HeadlessInventoryEntry& e) {
      return e.itemInstanceId && *e.itemInstanceId == line.itemInstanceId;
    });
    if (it == out.end()) continue;
    // A line for less than the row lowers its count; a line for the full count removes the row, so
    // no row of 0 is left.
    if (line.quantity < it->count) {
      it->count -= line.quantity;
    } else {
      out.erase(it);
    }
  }
  for (const HeadlessInventoryEntry& r : received) {
    if (headlessStackableItem(r.itemClassId)) {
      // Joins the first matching row, which may itself have been received a moment ago: 5 and 3
      // become 8. The existing row keeps its id, and the received one's id disappears with it.
      const auto stack = std::find_if(
          out.begin(), out.end(), [&](const HeadlessInventoryEntry& e) { return sameStack(e, r, shardsMustMatch); });
      if (stack != out.end()) {
        stack->count = saturatingAdd(stack->count, r.count);
        continue;
      }
    }
    // Items that do not stack, and stacks without a match, take a new row at the end with their
    // own id.
    out.push_back(r);
  }
  return out;
}

}  // namespace quill::sim
