/*
 * Keeps friend requests, friendships and presence, and pushes the resulting social state to
 * connected players. FriendTransitions computes new snapshots from old ones without storing
 * anything; MemoryAccountSocialStore rereads the accounts involved, applies a transition and
 * passes the result to commit, which writes to persistence before memory. SocialCoordinator sits
 * above the store and adds request ids, friend code lookups, live links and the messages between
 * servers. Those messages name only the accounts and requests that changed, and the receiving
 * server reads the data again from the shared store.
 */
#include "sim/server/social_coordinator.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/protocol/envelope.h"

namespace quill::sim {
namespace {

SocialActionResult refusal(SocialActionCode code, const char* message) {
  return {code, std::nullopt, message};
}

// A request already listed keeps its place and a missing one goes to the end. A sender who had the
// request only in outgoing thus gains an entry in incoming once it is answered.
void replaceIn(std::vector<FriendRequest>& list, const FriendRequest& r) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const FriendRequest& x) { return x.id == r.id; });
  if (it != list.end()) {
    *it = r;
  } else {
    list.push_back(r);
  }
}

// After an answer both parties hold the answered request in both lists.
SocialSnapshot replaceRequest(SocialSnapshot s, const FriendRequest& r) {
  replaceIn(s.incoming, r);
  replaceIn(s.outgoing, r);
  return s;
}

SocialSnapshot finalizeAccepted(const SocialSnapshot& s, const FriendRequest& accepted, const SocialFriend& added) {
  SocialSnapshot out = replaceRequest(s, accepted);
  // Any older entry for the same account goes first, so a friend is listed once and with the
  // newest name and time.
  std::erase_if(out.friends, [&](const SocialFriend& f) { return f.accountId == added.accountId; });
  out.friends.push_back(added);
  // Plain string order, so capitals sort before small letters: "Zed" comes before "adam". Friends
  // with equal names keep their relative order.
  std::stable_sort(out.friends.begin(), out.friends.end(),
                   [](const SocialFriend& a, const SocialFriend& b) { return a.displayName < b.displayName; });
  return out;
}

// Sixteen hex digits from one 64-bit draw, lowest four bits first: the value 0x2f gives "f2"
// followed by fourteen zeros.
std::string hexId(SeededRandom& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t v = random.nextU64();
  std::string id(16, '0');
  for (char& c : id) {
    c = kHex[v & 15];
    v >>= 4;
  }
  return id;
}

// Keeps every pending request and the newest kAnsweredKept answered ones.
void pruneAnswered(std::vector<FriendRequest>& list) {
  const auto answered = std::count_if(list.begin(), list.end(),
                                      [](const FriendRequest& r) { return r.status != FriendRequestStatus::pending; });
  // Signed on purpose: with fewer answered requests than the limit this is negative and nothing is
  // dropped, where an unsigned difference would wrap to a huge count.
  auto surplus = answered - static_cast<std::ptrdiff_t>(MemoryAccountSocialStore::kAnsweredKept);
  // Requests are appended as they come, so the front of the list is the oldest. With three
  // answered ones over the limit, the first three answered entries go and the pending ones between
  // them stay.
  std::erase_if(list, [&](const FriendRequest& r) {
    if (surplus <= 0 || r.status == FriendRequestStatus::pending) return false;
    --surplus;
    return true;
  });
}

}  // namespace

// These names also serve as the exception text when a refusal carries no message of its own.
const char* socialActionCodeName(SocialActionCode code) noexcept {
  switch (code) {
    case SocialActionCode::invalidTarget:
      return "invalidTarget";
    case SocialActionCode::selfRequest:
      return "selfRequest";
    case SocialActionCode::alreadyFriends:
      return "alreadyFriends";
    case SocialActionCode::duplicatePending:
      return "duplicatePending";
    case SocialActionCode::notPending:
      return "notPending";
    case SocialActionCode::notAuthorized:
      return "notAuthorized";
    case SocialActionCode::ok:
      break;
  }
  return "ok";
}

// Turns a refusal into the exception the store throws, so callers of the store see one kind of
// failure whichever check refused.
SocialStoreException SocialStoreException::from(const SocialActionResult& r) {
  return SocialStoreException(r.message.value_or(socialActionCodeName(r.code)));
}

// Looks only at the sender's snapshot, which is enough because each request and friendship is
// written to both parties. Only pending requests block: after a decline the same player may be
// asked again.
SocialActionResult FriendTransitions::validateSend(const SocialSnapshot& sender, const std::string& senderAccountId,
                                                   const std::string& targetAccountId) {
  if (senderAccountId.empty() || targetAccountId.empty()) {
    return refusal(SocialActionCode::invalidTarget, "Missing account");
  }
  if (senderAccountId == targetAccountId) return refusal(SocialActionCode::selfRequest, "Cannot friend yourself");
  if (sender.hasFriend(targetAccountId)) return refusal(SocialActionCode::alreadyFriends, "Already friends");
  // Status and direction are both compared, since after an answer a request sits in both lists and
  // its place in one no longer tells who sent it.
  const auto pending = [](const FriendRequest& r, const std::string& from, const std::string& to) {
    return r.status == FriendRequestStatus::pending && r.fromAccountId == from && r.toAccountId == to;
  };
  // The opposite direction is refused as well: if B has already asked A, then A must answer that
  // request instead of creating a second one.
  for (const FriendRequest& r : sender.incoming) {
    if (pending(r, targetAccountId, senderAccountId)) {
      return refusal(SocialActionCode::duplicatePending, "They already sent you a request");
    }
  }
  for (const FriendRequest& r : sender.outgoing) {
    if (pending(r, senderAccountId, targetAccountId)) {
      return refusal(SocialActionCode::duplicatePending, "Request already pending");
    }
  }
  return {};
}

// Only the account the request was sent to may answer it. The status is tested first, so an
// answered request is reported as no longer pending whoever asks.
SocialActionResult FriendTransitions::validateRespond(const FriendRequest& request,
                                                      const std::string& respondingAccountId) {
  if (request.status != FriendRequestStatus::pending) {
    return refusal(SocialActionCode::notPending, "Request is no longer pending");
  }
  if (respondingAccountId != request.toAccountId) return refusal(SocialActionCode::notAuthorized, "Not your request");
  return {SocialActionCode::ok, request, std::nullopt};
}

// Like the other transitions, works on a copy and leaves its input alone, so nothing has changed
// until the caller commits the result.
SocialSnapshot FriendTransitions::applySend(const SocialSnapshot& s, const FriendRequest& r) {
  SocialSnapshot out = s;
  out.outgoing.push_back(r);
  return out;
}

// The target's half of a send. It has to be committed together with applySend's result, or only
// one party would know of the request.
SocialSnapshot FriendTransitions::applyIncoming(const SocialSnapshot& s, const FriendRequest& r) {
  SocialSnapshot out = s;
  out.incoming.push_back(r);
  return out;
}

// Returns the sender's snapshot first and the target's second; respondRequest unpacks them in that
// order.
std::pair<SocialSnapshot, SocialSnapshot> FriendTransitions::applyAccepted(const SocialSnapshot& sender,
                                                                           const SocialSnapshot& target,
                                                                           const FriendRequest& r, std::int64_t atMs) {
  const FriendRequest accepted = r.copyWith(FriendRequestStatus::accepted, atMs);
  // The request carries no friend code for its target, so the sender's new entry has an empty one.
  const SocialFriend senderGains{r.toAccountId, r.toDisplayName, "", atMs, SocialFriendSource::mmo};
  // The source follows from the sender's code: empty gives mmo, anything else gives relay.
  // Requests made by the store's sendRequest have an empty code, so they give mmo on both sides.
  const SocialFriend targetGains{r.fromAccountId, r.fromDisplayName, r.fromFriendCode, atMs,
                                 r.fromFriendCode.empty() ? SocialFriendSource::mmo : SocialFriendSource::relay};
  return {finalizeAccepted(sender, accepted, senderGains), finalizeAccepted(target, accepted, targetGains)};
}

// Called once for each party, so the sender sees the answer too. The friends list is not touched.
SocialSnapshot FriendTransitions::applyDeclined(const SocialSnapshot& s, const FriendRequest& r, std::int64_t atMs) {
  return replaceRequest(s, r.copyWith(FriendRequestStatus::declined, atMs));
}

// Does nothing when the account is not a friend. Old requests stay listed, but as answered ones
// they do not stop the two from becoming friends again.
SocialSnapshot FriendTransitions::applyRemoveFriend(const SocialSnapshot& s, const std::string& accountId) {
  SocialSnapshot out = s;
  std::erase_if(out.friends, [&](const SocialFriend& f) { return f.accountId == accountId; });
  return out;
}

// Without persistence the store starts empty and lives in memory alone; every later step that
// reads or writes the database is then skipped. The clock and the persistence are kept as pointers
// and must outlive the store.
MemoryAccountSocialStore::MemoryAccountSocialStore(const Clock& clock, AccountSocialPersistence* persistence)
    : _clock(&clock), _persistence(persistence) {
  if (_persistence == nullptr) return;
  AccountSocialPersistence::State state = _persistence->loadSocialState();
  _snapshots = std::move(state.snapshots);
  _requests = std::move(state.requests);
  _clientRequests = std::move(state.clientRequests);
  // The index from code to account is not stored by itself but rebuilt from the snapshots, whose
  // friendCode is the source.
  for (const auto& [accountId, snapshot] : _snapshots) {
    if (!snapshot.friendCode.empty()) _accountsByCode[snapshot.friendCode] = accountId;
  }
}

// Every change made on this server goes through here, so pruning, saving, the code index and the
// notice to other servers cannot be skipped. The change is taken by value because it is trimmed
// first and then moved into memory.
void MemoryAccountSocialStore::commit(AccountSocialPersistence::State change) {
  for (auto& [accountId, snapshot] : change.snapshots) {
    // Who is online is worked out when a snapshot is sent, so it must not reach the database.
    snapshot.onlineAccountIds.clear();
    pruneAnswered(snapshot.incoming);
    pruneAnswered(snapshot.outgoing);
  }
  // Written first: a failed write leaves memory as the store has it.
  if (_persistence != nullptr) _persistence->saveSocialChange(change);
  for (auto& [accountId, snapshot] : change.snapshots) {
    // Has to read the code before the next line moves the snapshot away.
    if (!snapshot.friendCode.empty()) _accountsByCode[snapshot.friendCode] = accountId;
    _snapshots[accountId] = std::move(snapshot);
  }
  // The values of the snapshots have been moved out by now, but the map's keys are intact, and the
  // listener needs only the ids.
  std::vector<std::string> accounts, requests;
  for (const auto& [accountId, snapshot] : change.snapshots) accounts.push_back(accountId);
  for (const auto& [id, request] : change.requests) requests.push_back(id);
  for (auto& [id, request] : change.requests) _requests[id] = std::move(request);
  for (auto& [key, id] : change.clientRequests) _clientRequests[key] = std::move(id);
  // Last, so a listener that reads the store finds the new state. A failed save throws before this
  // point and announces nothing.
  if (_committed) _committed(accounts, requests);
}

// Replaces the memory copy with the stored one, because another server may have changed it. An
// account the database does not know keeps its memory copy.
void MemoryAccountSocialStore::refreshAccount(const std::string& accountId) {
  if (_persistence == nullptr) return;
  std::optional<SocialSnapshot> stored = _persistence->loadSocialSnapshot(accountId);
  if (!stored) return;
  stored->onlineAccountIds.clear();
  // When the stored code differs from the one in memory, the old index entry must go, or the old
  // code would still lead to this account.
  if (const auto it = _snapshots.find(accountId);
      it != _snapshots.end() && !it->second.friendCode.empty() && it->second.friendCode != stored->friendCode) {
    _accountsByCode.erase(it->second.friendCode);
  }
  if (!stored->friendCode.empty()) _accountsByCode[stored->friendCode] = accountId;
  _snapshots[accountId] = std::move(*stored);
}

void MemoryAccountSocialStore::refreshRequest(const std::string& requestId) {
  if (_persistence == nullptr) return;
  if (std::optional<FriendRequest> stored = _persistence->loadFriendRequest(requestId)) {
    _requests[requestId] = std::move(*stored);
  }
}

// Changes memory only and does not call the commit listener. That keeps a server that rereads
// after a cluster message from announcing the same change again, which would go round without end.
void MemoryAccountSocialStore::refresh(const std::vector<std::string>& accounts,
                                       const std::vector<std::string>& requests) {
  for (const std::string& id : accounts) refreshAccount(id);
  for (const std::string& id : requests) refreshRequest(id);
}

// Returns a copy, and an empty snapshot for an unknown account, so callers may alter it freely and
// need no check for a missing one.
SocialSnapshot MemoryAccountSocialStore::load(const std::string& accountId) const {
  const auto it = _snapshots.find(accountId);
  SocialSnapshot s = it == _snapshots.end() ? SocialSnapshot{} : it->second;
  s.onlineAccountIds.clear();  // filled when sent, never stored
  return s;
}

// Keys join account and client id, as in "acc1:r7", so two accounts may use the same client id. An
// empty id opts out of the check. The key is recorded only with a successful commit, so a refused
// request can be tried again under the same id.
void MemoryAccountSocialStore::assertNotReplay(const std::string& accountId,
                                               const std::string& clientRequestId) const {
  if (clientRequestId.empty()) return;
  if (_clientRequests.contains(accountId + ":" + clientRequestId)) {
    throw SocialStoreException("duplicate client request");
  }
}

SocialSnapshot MemoryAccountSocialStore::identify(const std::string& accountId, const std::string& displayName,
                                                  const std::function<std::string()>& makeCode) {
  // Signed in here, maybe after friendships were made on another server: a
  // code drawn for a stale, empty copy would overwrite them all.
  refreshAccount(accountId);
  SocialSnapshot s = load(accountId);
  bool changed = false;
  if (s.friendCode.empty()) {
    // A taken code is drawn again; with 24^8 codes that is all but never.
    for (int tries = 0; tries < 16 && s.friendCode.empty(); ++tries) {
      // An empty result from makeCode uses up a try just as a taken code does.
      const std::string code = makeCode();
      if (!code.empty() && !_accountsByCode.contains(code)) s.friendCode = code;
    }
    if (s.friendCode.empty()) throw SocialStoreException("no free friend code");
    changed = true;
  }
  // An empty name leaves the stored one as it is.
  if (!displayName.empty() && s.displayName != displayName) {
    s.displayName = displayName;
    changed = true;
  }
  // A sign-in that changes nothing writes nothing and sends no notice to the other servers.
  if (changed) {
    AccountSocialPersistence::State change;
    change.snapshots[accountId] = s;
    commit(std::move(change));
  }
  return load(accountId);
}

std::optional<std::string> MemoryAccountSocialStore::accountByFriendCode(const std::string& code) {
  if (const auto it = _accountsByCode.find(code); it != _accountsByCode.end()) return it->second;
  // A code handed out by another server of the database.
  if (_persistence == nullptr) return std::nullopt;
  const std::optional<std::string> owner = _persistence->accountOfFriendCode(code);
  // Brings the owner's snapshot into memory. That puts the code in the index for the next lookup
  // and lets sendRequestByCode read the owner's display name.
  if (owner) refreshAccount(*owner);
  return owner;
}

SocialSnapshot MemoryAccountSocialStore::sendRequest(const std::string& clientRequestId,
                                                     const std::string& fromAccountId,
                                                     const std::string& fromDisplayName,
                                                     const std::string& fromFriendCode, const std::string& requestId,
                                                     const std::string& toAccountId, const std::string& toDisplayName) {
  (void)fromFriendCode;  // a server request never carries the sender's code
  assertNotReplay(fromAccountId, clientRequestId);
  // Both accounts are reread before any check, so friendships and requests made on another server
  // count.
  refresh({fromAccountId, toAccountId}, {});
  const SocialSnapshot sender = load(fromAccountId), target = load(toAccountId);
  if (const SocialActionResult check = FriendTransitions::validateSend(sender, fromAccountId, toAccountId);
      !check.ok()) {
    throw SocialStoreException::from(check);
  }
  // Only pending requests count towards the limits; answered ones are held down by pruning in
  // commit instead.
  const auto pendingOf = [](const std::vector<FriendRequest>& list) {
    return std::count_if(list.begin(), list.end(),
                         [](const FriendRequest& r) { return r.status == FriendRequestStatus::pending; });
  };
  // A sender already at the limit is refused, so the new request can at most bring the count up to
  // it.
  if (static_cast<std::size_t>(pendingOf(sender.outgoing)) >= kMaxPendingOutgoing) {
    throw SocialStoreException("Too many requests are waiting for an answer");
  }
  if (static_cast<std::size_t>(pendingOf(target.incoming)) >= kMaxPendingIncoming) {
    throw SocialStoreException("That player has too many requests waiting");
  }
  const FriendRequest r{
      requestId,           fromAccountId, toAccountId, fromDisplayName, toDisplayName, "", FriendRequestStatus::pending,
      _clock->nowMillis(), std::nullopt};
  AccountSocialPersistence::State change;
  change.requests[r.id] = r;
  // Two separate entries are certain here because validateSend has refused a request to oneself;
  // with equal ids the second would overwrite the first.
  change.snapshots[toAccountId] = FriendTransitions::applyIncoming(target, r);
  change.snapshots[fromAccountId] = FriendTransitions::applySend(sender, r);
  // Part of the same change as the request, so both are handed to persistence in one call and a
  // repeat is recognised afterwards.
  if (!clientRequestId.empty()) change.clientRequests[fromAccountId + ":" + clientRequestId] = r.id;
  commit(std::move(change));
  return load(fromAccountId);
}

SocialSnapshot MemoryAccountSocialStore::respondRequest(bool accept, const std::string& accountId,
                                                        const std::string& clientRequestId,
                                                        const std::string& requestId) {
  assertNotReplay(accountId, clientRequestId);
  // Read again before the lookup: the request may have been made, or already answered, on another
  // server.
  refreshRequest(requestId);
  const auto it = _requests.find(requestId);
  if (it == _requests.end()) throw SocialStoreException("request not found");
  const FriendRequest request = it->second;
  if (const SocialActionResult check = FriendTransitions::validateRespond(request, accountId); !check.ok()) {
    throw SocialStoreException::from(check);
  }
  // Both snapshots are reread before they are changed, since the commit writes them back whole and
  // a stale copy would undo what another server did.
  refresh({request.fromAccountId, request.toAccountId}, {});
  // Read once, so the request and both snapshots carry the same answer time.
  const std::int64_t now = _clock->nowMillis();
  AccountSocialPersistence::State change;
  if (accept) {
    auto [sender, target] =
        FriendTransitions::applyAccepted(load(request.fromAccountId), load(request.toAccountId), request, now);
    change.requests[requestId] = request.copyWith(FriendRequestStatus::accepted, now);
    change.snapshots[request.fromAccountId] = std::move(sender);
    change.snapshots[request.toAccountId] = std::move(target);
  } else {
    // After validateRespond, accountId is the request's target, so this entry and the one for
    // fromAccountId cover both parties.
    change.snapshots[accountId] = FriendTransitions::applyDeclined(load(accountId), request, now);
    change.requests[requestId] = request.copyWith(FriendRequestStatus::declined, now);
    change.snapshots[request.fromAccountId] =
        FriendTransitions::applyDeclined(load(request.fromAccountId), request, now);
  }
  if (!clientRequestId.empty()) change.clientRequests[accountId + ":" + clientRequestId] = requestId;
  commit(std::move(change));
  return load(accountId);
}

// Takes each account off the other's list in one commit. Removing someone who is not a friend
// leaves both friends lists as they were.
SocialSnapshot MemoryAccountSocialStore::removeFriend(const std::string& accountId,
                                                      const std::string& friendAccountId) {
  refresh({accountId, friendAccountId}, {});
  AccountSocialPersistence::State change;
  change.snapshots[accountId] = FriendTransitions::applyRemoveFriend(load(accountId), friendAccountId);
  change.snapshots[friendAccountId] = FriendTransitions::applyRemoveFriend(load(friendAccountId), accountId);
  commit(std::move(change));
  return load(accountId);
}

// The store, clock and random source are kept as pointers and must outlive the coordinator.
// Without codeBits, friend codes are drawn from the same random source as the request ids.
SocialCoordinator::SocialCoordinator(MemoryAccountSocialStore& store, const Clock& clock, SeededRandom& random,
                                     std::function<std::uint64_t()> codeBits)
    : _store(&store), _clock(&clock), _random(&random), _codeBits(std::move(codeBits)) {
  if (!_codeBits) _codeBits = [r = _random] { return r->nextU64(); };
}

// The store may call the lambda several times when codes are taken; each call draws new bits.
void SocialCoordinator::identify(const std::string& accountId, const std::string& displayName) {
  (void)_store->identify(accountId, displayName, [this] { return friendCodeFromBits(_codeBits()); });
}

// Limits how many wrong codes one account may try within a sliding window. Misses are kept oldest
// first, and one made at time T stops counting at T + kCodeMissWindowMs.
SocialCoordinator::Sent SocialCoordinator::sendRequestByCode(const std::string& clientRequestId,
                                                             const std::string& fromAccountId,
                                                             const std::string& fromName, const std::string& code) {
  const std::int64_t now = _clock->nowMillis();
  std::deque<std::int64_t>& misses = _codeMisses[fromAccountId];
  while (!misses.empty() && now - misses.front() >= kCodeMissWindowMs) misses.pop_front();
  // Tested before the lookup, so an account over the limit is refused even with a correct code and
  // learns nothing about it.
  if (misses.size() >= kCodeMissesAllowed) throw SocialStoreException("Too many unknown friend codes. Try again later");
  const std::string wanted = normalizeServerFriendCode(code);
  // A normalized code of any length but 8 skips the lookup and counts as a miss.
  const auto target = wanted.size() == 8 ? _store->accountByFriendCode(wanted) : std::nullopt;
  if (!target) {
    misses.push_back(now);
    throw SocialStoreException("No player has that friend code");
  }
  // The subscript above created an entry even for an account without misses; dropping it keeps the
  // map to those that have some. The reference misses is dead after this. Remaining misses are not
  // forgiven by a success.
  if (misses.empty()) _codeMisses.erase(fromAccountId);
  return sendRequest(clientRequestId, fromAccountId, fromName, *target, _store->load(*target).displayName);
}

SocialCoordinator::Sent SocialCoordinator::sendRequest(const std::string& clientRequestId,
                                                       const std::string& fromAccountId, const std::string& fromName,
                                                       const std::string& toAccountId, const std::string& toName) {
  const std::string id = hexId(*_random);
  SocialSnapshot snapshot = _store->sendRequest(clientRequestId, fromAccountId, fromName, "", id, toAccountId, toName);
  // Prefers the request as the store holds it. In the braces r is copied before the snapshot it
  // lies in is moved, because a braced list is evaluated from left to right.
  for (const FriendRequest& r : snapshot.outgoing) {
    if (r.id == id) return {r, std::move(snapshot)};
  }
  FriendRequest made{
      id,          fromAccountId, toAccountId, fromName, toName, "", FriendRequestStatus::pending, _clock->nowMillis(),
      std::nullopt};
  return {std::move(made), std::move(snapshot)};
}

// Throws SocialStoreException when the client id was used before, the request is unknown or
// answered, or it belongs to someone else; decline does the same.
SocialSnapshot SocialCoordinator::accept(const std::string& accountId, const std::string& clientRequestId,
                                         const std::string& requestId) {
  return _store->respondRequest(true, accountId, clientRequestId, requestId);
}

SocialSnapshot SocialCoordinator::decline(const std::string& accountId, const std::string& clientRequestId,
                                          const std::string& requestId) {
  return _store->respondRequest(false, accountId, clientRequestId, requestId);
}

SocialSnapshot SocialCoordinator::removeFriend(const std::string& accountId, const std::string& friendAccountId) {
  return _store->removeFriend(accountId, friendAccountId);
}

void SocialCoordinator::connected(const std::string& accountId, const void* owner, Push push) {
  // A second connection of the same account replaces the first link, and second is then false, so
  // other servers hear of an arrival only when there was no link before.
  const bool arrived = _links.insert_or_assign(accountId, Link{owner, std::move(push)}).second;
  if (arrived && _publish) _publish(wire::Json{{"kind", "presence"}, {"accountId", accountId}, {"online", true}});
}

void SocialCoordinator::disconnected(const std::string& accountId, const void* owner) {
  const auto it = _links.find(accountId);
  // The owner tells an old connection from its successor. If owner 1 is replaced by owner 2, the
  // late disconnect of owner 1 is ignored, and only that of owner 2 removes the link and reports
  // the account offline.
  if (it == _links.end() || it->second.owner != owner) return;
  _links.erase(it);
  if (_publish) _publish(wire::Json{{"kind", "presence"}, {"accountId", accountId}, {"online", false}});
}

namespace {

// A NOTIFY payload is under 8000 bytes: a server's whole presence goes out
// in lists of this many accounts.
constexpr std::size_t kPresencePerMessage = 100;

// Skips what does not fit instead of throwing: ["a", 5, ""] gives just "a", and a missing key or a
// value that is not an array gives an empty list.
std::vector<std::string> stringsOf(const wire::Json& message, const char* key) {
  std::vector<std::string> out;
  const auto it = message.find(key);
  if (it == message.end() || !it->is_array()) return out;
  for (const wire::Json& v : *it) {
    if (v.is_string() && !v.get_ref<const std::string&>().empty()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

void SocialCoordinator::joinCluster(Publish publish) {
  _publish = std::move(publish);
  // The listener captures this coordinator, so the store must not commit once the coordinator is
  // gone.
  _store->onCommitted([this](const std::vector<std::string>& accounts, const std::vector<std::string>& requests) {
    if (_publish) _publish(wire::Json{{"kind", "social"}, {"accounts", accounts}, {"requests", requests}});
  });
  // Whoever is already connected elsewhere says so; this server may be new.
  _publish(wire::Json{{"kind", "presence_query"}});
}

// Handles what other servers publish; a kind not listed here is ignored. Presence is kept per
// sending server, which is why a message without a sender is dropped.
void SocialCoordinator::clusterMessage(const wire::Json& message, const std::string& fromServer) {
  if (!message.is_object() || fromServer.empty()) return;
  const std::string kind = message.value("kind", std::string());
  if (kind == "social") {
    // Another server changed these friendships: read them again and show
    // the players of this server what changed.
    const std::vector<std::string> accounts = stringsOf(message, "accounts");
    _store->refresh(accounts, stringsOf(message, "requests"));
    // Accounts without a link on this server are passed over by push.
    for (const std::string& id : accounts) push(id);
    return;
  }
  if (kind == "presence") {
    const auto account = message.find("accountId");
    const auto online = message.find("online");
    if (account == message.end() || !account->is_string() || online == message.end() || !online->is_boolean()) return;
    const std::string id = account->get<std::string>();
    if (id.empty()) return;
    if (online->get<bool>()) {
      // An account may be connected through several servers, so their names are kept as a set and
      // the entry goes only when the last one reports it offline. No empty set stays behind.
      _elsewhere[id].insert(fromServer);
    } else if (const auto it = _elsewhere.find(id); it != _elsewhere.end()) {
      it->second.erase(fromServer);
      if (it->second.empty()) _elsewhere.erase(it);
    }
    pushFriends(id);
    return;
  }
  if (kind == "presence_list") {
    for (const std::string& id : stringsOf(message, "accounts")) {
      // Friends are told only when the server is new for this account, so a list that repeats
      // known presence causes no pushes.
      if (_elsewhere[id].insert(fromServer).second) pushFriends(id);
    }
    return;
  }
  if (kind == "presence_query" && _publish) {
    std::vector<std::string> batch;
    for (const auto& [id, link] : _links) {
      batch.push_back(id);
      // With 250 links this sends lists of 100, 100 and 50. With exactly 200 the last batch is
      // empty and the check after the loop sends no third message.
      if (batch.size() == kPresencePerMessage) {
        _publish(wire::Json{{"kind", "presence_list"}, {"accounts", batch}});
        batch.clear();
      }
    }
    if (!batch.empty()) _publish(wire::Json{{"kind", "presence_list"}, {"accounts", batch}});
  }
}

// Forgets a server that can no longer report its accounts offline itself. An account also heard of
// from another server keeps its entry, and its friends are not told.
void SocialCoordinator::serverGone(const std::string& serverId) {
  std::vector<std::string> offline;
  for (auto it = _elsewhere.begin(); it != _elsewhere.end();) {
    it->second.erase(serverId);
    if (it->second.empty()) {
      offline.push_back(it->first);
      it = _elsewhere.erase(it);
    } else {
      ++it;
    }
  }
  // Done after the sweep, so the pushes are built when the lost server is gone from every entry
  // and do not run in the middle of the iteration.
  for (const std::string& id : offline) pushFriends(id);
}

// Names only servers with at least one account in _elsewhere; one that has reported nobody online
// is absent. The set removes repeats and sorts the result.
std::vector<std::string> SocialCoordinator::serversHeardOf() const {
  std::set<std::string> servers;
  for (const auto& [id, from] : _elsewhere) servers.insert(from.begin(), from.end());
  return {servers.begin(), servers.end()};
}

// Takes its own copy and fills in the friends online at this moment, so the answer is only as
// fresh as the call.
wire::Json SocialCoordinator::socialJson(SocialSnapshot snapshot) const {
  snapshot.onlineAccountIds.clear();
  for (const SocialFriend& f : snapshot.friends) {
    if (isConnected(f.accountId)) snapshot.onlineAccountIds.insert(f.accountId);
  }
  return snapshot.toJson();
}

// Does nothing for an account without a link here, so callers can pass any account id without
// checking first.
void SocialCoordinator::push(const std::string& accountId, const std::string& kind) const {
  const auto it = _links.find(accountId);
  if (it == _links.end()) return;
  const SimSocialMessage m{.kind = kind, .social = socialJson(_store->load(accountId))};
  it->second.push(m.toJson());
}

void SocialCoordinator::pushFriends(const std::string& accountId) const {
  // It is the friends who need a new message, since their online lists contain this account. The
  // loop keeps the loaded snapshot alive until it ends, because its range is a member of that
  // temporary.
  for (const SocialFriend& f : _store->load(accountId).friends) push(f.accountId);
}

}  // namespace quill::sim
