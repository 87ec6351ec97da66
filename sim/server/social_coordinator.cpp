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
  std::erase_if(out.friends, [&](const SocialFriend& f) { return f.accountId == added.accountId; });
  out.friends.push_back(added);
  std::stable_sort(out.friends.begin(), out.friends.end(),
                   [](const SocialFriend& a, const SocialFriend& b) { return a.displayName < b.displayName; });
  return out;
}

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

}  // namespace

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

SocialStoreException SocialStoreException::from(const SocialActionResult& r) {
  return SocialStoreException(r.message.value_or(socialActionCodeName(r.code)));
}

SocialActionResult FriendTransitions::validateSend(const SocialSnapshot& sender, const std::string& senderAccountId,
                                                   const std::string& targetAccountId) {
  if (senderAccountId.empty() || targetAccountId.empty()) {
    return refusal(SocialActionCode::invalidTarget, "Missing account");
  }
  if (senderAccountId == targetAccountId) return refusal(SocialActionCode::selfRequest, "Cannot friend yourself");
  if (sender.hasFriend(targetAccountId)) return refusal(SocialActionCode::alreadyFriends, "Already friends");
  const auto pending = [](const FriendRequest& r, const std::string& from, const std::string& to) {
    return r.status == FriendRequestStatus::pending && r.fromAccountId == from && r.toAccountId == to;
  };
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

SocialActionResult FriendTransitions::validateRespond(const FriendRequest& request,
                                                      const std::string& respondingAccountId) {
  if (request.status != FriendRequestStatus::pending) {
    return refusal(SocialActionCode::notPending, "Request is no longer pending");
  }
  if (respondingAccountId != request.toAccountId) return refusal(SocialActionCode::notAuthorized, "Not your request");
  return {SocialActionCode::ok, request, std::nullopt};
}

SocialSnapshot FriendTransitions::applySend(const SocialSnapshot& s, const FriendRequest& r) {
  SocialSnapshot out = s;
  out.outgoing.push_back(r);
  return out;
}

SocialSnapshot FriendTransitions::applyIncoming(const SocialSnapshot& s, const FriendRequest& r) {
  SocialSnapshot out = s;
  out.incoming.push_back(r);
  return out;
}

std::pair<SocialSnapshot, SocialSnapshot> FriendTransitions::applyAccepted(const SocialSnapshot& sender,
                                                                           const SocialSnapshot& target,
                                                                           const FriendRequest& r, std::int64_t atMs) {
  const FriendRequest accepted = r.copyWith(FriendRequestStatus::accepted, atMs);
  const SocialFriend senderGains{r.toAccountId, r.toDisplayName, "", atMs, SocialFriendSource::mmo};
  const SocialFriend targetGains{r.fromAccountId, r.fromDisplayName, r.fromFriendCode, atMs,
                                 r.fromFriendCode.empty() ? SocialFriendSource::mmo : SocialFriendSource::relay};
  return {finalizeAccepted(sender, accepted, senderGains), finalizeAccepted(target, accepted, targetGains)};
}

SocialSnapshot FriendTransitions::applyDeclined(const SocialSnapshot& s, const FriendRequest& r, std::int64_t atMs) {
  return replaceRequest(s, r.copyWith(FriendRequestStatus::declined, atMs));
}

SocialSnapshot FriendTransitions::applyRemoveFriend(const SocialSnapshot& s, const std::string& accountId) {
  SocialSnapshot out = s;
  std::erase_if(out.friends, [&](const SocialFriend& f) { return f.accountId == accountId; });
  return out;
}

MemoryAccountSocialStore::MemoryAccountSocialStore(const Clock& clock, AccountSocialPersistence* persistence)
    : _clock(&clock), _persistence(persistence) {
  if (_persistence == nullptr) return;
  AccountSocialPersistence::State state = _persistence->loadSocialState();
  _snapshots = std::move(state.snapshots);
  _requests = std::move(state.requests);
  _clientRequests = std::move(state.clientRequests);
}

void MemoryAccountSocialStore::commit(AccountSocialPersistence::State change) {
  for (auto& [accountId, snapshot] : change.snapshots) snapshot.onlineAccountIds.clear();
  // Written first: a failed write leaves memory as the store has it.
  if (_persistence != nullptr) _persistence->saveSocialChange(change);
  for (auto& [accountId, snapshot] : change.snapshots) _snapshots[accountId] = std::move(snapshot);
  for (auto& [id, request] : change.requests) _requests[id] = std::move(request);
  for (auto& [key, id] : change.clientRequests) _clientRequests[key] = std::move(id);
}

SocialSnapshot MemoryAccountSocialStore::load(const std::string& accountId) const {
  const auto it = _snapshots.find(accountId);
  SocialSnapshot s = it == _snapshots.end() ? SocialSnapshot{} : it->second;
  s.onlineAccountIds.clear();  // filled when sent, never stored
  return s;
}

void MemoryAccountSocialStore::assertNotReplay(const std::string& accountId, const std::string& clientRequestId) const {
  if (clientRequestId.empty()) return;
  if (_clientRequests.contains(accountId + ":" + clientRequestId)) {
    throw SocialStoreException("duplicate client request");
  }
}

SocialSnapshot MemoryAccountSocialStore::sendRequest(const std::string& clientRequestId,
                                                     const std::string& fromAccountId,
                                                     const std::string& fromDisplayName,
                                                     const std::string& fromFriendCode, const std::string& requestId,
                                                     const std::string& toAccountId, const std::string& toDisplayName) {
  (void)fromFriendCode;  // a server request never carries the sender's code
  assertNotReplay(fromAccountId, clientRequestId);
  const SocialSnapshot sender = load(fromAccountId), target = load(toAccountId);
  if (const SocialActionResult check = FriendTransitions::validateSend(sender, fromAccountId, toAccountId);
      !check.ok()) {
    throw SocialStoreException::from(check);
  }
  const FriendRequest r{
      requestId,           fromAccountId, toAccountId, fromDisplayName, toDisplayName, "", FriendRequestStatus::pending,
      _clock->nowMillis(), std::nullopt};
  AccountSocialPersistence::State change;
  change.requests[r.id] = r;
  change.snapshots[toAccountId] = FriendTransitions::applyIncoming(target, r);
  change.snapshots[fromAccountId] = FriendTransitions::applySend(sender, r);
  if (!clientRequestId.empty()) change.clientRequests[fromAccountId + ":" + clientRequestId] = r.id;
  commit(std::move(change));
  return load(fromAccountId);
}

SocialSnapshot MemoryAccountSocialStore::respondRequest(bool accept, const std::string& accountId,
                                                        const std::string& clientRequestId,
                                                        const std::string& requestId) {
  assertNotReplay(accountId, clientRequestId);
  const auto it = _requests.find(requestId);
  if (it == _requests.end()) throw SocialStoreException("request not found");
  const FriendRequest request = it->second;
  if (const SocialActionResult check = FriendTransitions::validateRespond(request, accountId); !check.ok()) {
    throw SocialStoreException::from(check);
  }
  const std::int64_t now = _clock->nowMillis();
  AccountSocialPersistence::State change;
  if (accept) {
    auto [sender, target] =
        FriendTransitions::applyAccepted(load(request.fromAccountId), load(request.toAccountId), request, now);
    change.requests[requestId] = request.copyWith(FriendRequestStatus::accepted, now);
    change.snapshots[request.fromAccountId] = std::move(sender);
    change.snapshots[request.toAccountId] = std::move(target);
  } else {
    change.snapshots[accountId] = FriendTransitions::applyDeclined(load(accountId), request, now);
    change.requests[requestId] = request.copyWith(FriendRequestStatus::declined, now);
    change.snapshots[request.fromAccountId] =
        FriendTransitions::applyDeclined(load(request.fromAccountId), request, now);
  }
  if (!clientRequestId.empty()) change.clientRequests[accountId + ":" + clientRequestId] = requestId;
  commit(std::move(change));
  return load(accountId);
}

SocialSnapshot MemoryAccountSocialStore::removeFriend(const std::string& accountId,
                                                      const std::string& friendAccountId) {
  AccountSocialPersistence::State change;
  change.snapshots[accountId] = FriendTransitions::applyRemoveFriend(load(accountId), friendAccountId);
  change.snapshots[friendAccountId] = FriendTransitions::applyRemoveFriend(load(friendAccountId), accountId);
  commit(std::move(change));
  return load(accountId);
}

SocialCoordinator::Sent SocialCoordinator::sendRequest(const std::string& clientRequestId,
                                                       const std::string& fromAccountId, const std::string& fromName,
                                                       const std::string& toAccountId, const std::string& toName) {
  const std::string id = hexId(*_random);
  SocialSnapshot snapshot = _store->sendRequest(clientRequestId, fromAccountId, fromName, "", id, toAccountId, toName);
  for (const FriendRequest& r : snapshot.outgoing) {
    if (r.id == id) return {r, std::move(snapshot)};
  }
  FriendRequest made{
      id,          fromAccountId, toAccountId, fromName, toName, "", FriendRequestStatus::pending, _clock->nowMillis(),
      std::nullopt};
  return {std::move(made), std::move(snapshot)};
}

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
  _links[accountId] = Link{owner, std::move(push)};
}

void SocialCoordinator::disconnected(const std::string& accountId, const void* owner) {
  if (const auto it = _links.find(accountId); it != _links.end() && it->second.owner == owner) _links.erase(it);
}

wire::Json SocialCoordinator::socialJson(SocialSnapshot snapshot) const {
  snapshot.onlineAccountIds.clear();
  for (const SocialFriend& f : snapshot.friends) {
    if (isConnected(f.accountId)) snapshot.onlineAccountIds.insert(f.accountId);
  }
  return snapshot.toJson();
}

void SocialCoordinator::push(const std::string& accountId, const std::string& kind) const {
  const auto it = _links.find(accountId);
  if (it == _links.end()) return;
  const SimSocialMessage m{.kind = kind, .social = socialJson(_store->load(accountId))};
  it->second.push(m.toJson());
}

void SocialCoordinator::pushFriends(const std::string& accountId) const {
  for (const SocialFriend& f : _store->load(accountId).friends) push(f.accountId);
}

}  // namespace quill::sim
