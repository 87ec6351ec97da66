/*
 * Sends friend actions along two roads and keeps the state the panel shows. Actions on server
 * friendships pass through `run`, which checks the link, clears the old texts, sends, and turns
 * the answer into an error or a notice. Four-character codes and the requests other players send
 * go through `_relay` and settle in `finish`. A successful server action does not edit the friend
 * lists itself: they change when a snapshot is applied, which also copies them into the
 * repository. An action tried without its link or relay fails with a text instead of waiting.
 */
#include "net/friend_social_service.h"

#include <memory>
#include <random>

#include "net/sim_session.h"
#include "sim/core/text.h"

namespace quill::client {
namespace {

// The form in which names are compared: " Bob " and "BOB" both become "bob".
std::string keyOf(const std::string& name) { return sim::toLowerAscii(sim::trimAscii(name)); }

}  // namespace

FriendSocialService::FriendSocialService() = default;

// The link holds the session by reference and the handlers hold this service by plain pointer, so
// each must exist for as long as the other can call it. Assigning the handlers replaces those the
// session had.
void FriendSocialService::bindSimSession(SimSession& session) {
  setLink(FriendSocialLink{
      .connected = [&session] { return session.isConnected(); },
      .request = [&session](const std::string& action, const std::string& clientRequestId,
                            const FriendSocialTargets& targets, SocialDone done) {
        session.sendSocialRequest(action, clientRequestId,
                                  SocialRequestTargets{.requestId = targets.requestId,
                                                       .targetAccountId = targets.targetAccountId,
                                                       .targetActorId = targets.targetActorId,
                                                       .friendCode = targets.friendCode},
                                  std::move(done));
      }});
  const auto snapshot = [this](const sim::wire::Json& social) { applySnapshot(social); };
  session.onSocialSnapshot = snapshot;
  session.onSocialUpdate = snapshot;
  session.onSocialError = [this](const std::string& text) { applyError(text); };
}

std::string FriendSocialService::makeClientRequestId() {
  static constexpr char kHex[] = "0123456789abcdef";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string id(12, '0');
  // Each digit takes the low four bits of a fresh draw, so the index stays within 0 to 15 and
  // twelve digits carry 48 bits. The generator is per thread, so drawing needs no lock.
  for (char& c : id) c = kHex[random() & 15];
  return id;
}

void FriendSocialService::applySnapshot(const sim::wire::Json& social) {
  try {
    _social = sim::SocialSnapshot::fromJson(social);
  } catch (const sim::SocialJsonError&) {
    return;
  }
  _hasSnapshot = true;
  // The server's friendships show from the device's list while offline too.
  if (_repository != nullptr) _repository->applyAuthoritativeSnapshot(_social);
  // Comes last, so that this service's listeners find the snapshot, the flag and the repository's
  // copy already in step.
  notifyListeners();
}

// The presence service is held by reference and must outlive the road.
FriendRelayRoad relayFriendRoad(PresenceService& presence, std::function<RelayAddress()> address,
                                std::function<std::optional<std::string>()> token,
                                std::function<void()> unauthorized) {
  return FriendRelayRoad{
      .addFriend =
          [address = std::move(address), token = std::move(token), unauthorized = std::move(unauthorized)](
              const std::string& code, const std::string& ownCode, const std::string& ownName,
              std::function<void(FriendAddResult)> done) {
            // Address and token are asked for at each request, so a changed value takes effect
            // without binding the relay again.
            addFriendThroughRelay(address(), token(), code, ownCode, ownName, std::move(done), {}, unauthorized);
          },
      .respond = [&presence](bool accept, const std::string& id) { return presence.respondRelayRequest(accept, id); }};
}

void FriendSocialService::bindRelay(PresenceService& presence, FriendRelayRoad road) {
  // The presence callback gives id, name, code, while `ingestRelayRequest` takes code, name, id.
  // All three are strings, so the compiler would not notice a swap.
  presence.onFriendRequest = [this](const std::string& id, const std::string& name, const std::string& code) {
    ingestRelayRequest(code, name, id);
  };
  _relay = std::move(road);
}

// Listeners hear before `done` runs, so a caller's callback finds the new state already announced.
// Without an error `_lastError` keeps its value; a caller that wants it gone resets it first.
void FriendSocialService::finish(std::optional<std::string> error, const SocialDone& done) {
  if (error) _lastError = error;
  notifyListeners();
  if (done) done(std::move(error));
}

void FriendSocialService::applyError(const std::string& text) {
  _lastError = text;
  notifyListeners();
}

// Relay requests and the repository's list are left alone; only what came from the server and the
// two texts go.
void FriendSocialService::clear() {
  _social = {};
  _hasSnapshot = false;
  _lastError.reset();
  _notice.reset();
  notifyListeners();
}

void FriendSocialService::dismissNotice() {
  if (!_notice) return;
  _notice.reset();
  notifyListeners();
}

// When offline nothing is sent: the offline text becomes the error and goes to `done` before this
// returns. Otherwise `done` waits for the link's answer.
void FriendSocialService::run(const std::string& action, const FriendSocialTargets& targets, const char* offlineText,
                              std::optional<std::string> successNotice, SocialDone done) {
  if (!connected() || !_link.request) {
    _lastError = offlineText;
    notifyListeners();
    if (done) done(std::string(offlineText));
    return;
  }
  _lastError.reset();
  _notice.reset();
  notifyListeners();
  // The answer may come after the service is gone (the program closing).
  std::weak_ptr<bool> alive = _alive;
  // The weak pointer expires with the service, so it must be tested before anything reached
  // through `this`. In that case `done` is not called either.
  _link.request(action, makeClientRequestId(), targets,
                [this, alive, successNotice = std::move(successNotice), done = std::move(done)](
                    std::optional<std::string> error) {
                  if (alive.expired()) return;
                  if (error) {
                    _lastError = *error;
                  } else {
                    // An action without a success text, such as a decline, leaves no notice here.
                    _notice = successNotice;
                  }
                  notifyListeners();
                  if (done) done(error);
                });
}

void FriendSocialService::sendToActorId(const std::string& actorId, const std::string& name, SocialDone done) {
  run("send", {.targetActorId = actorId}, "Connect to the sim server to send friend requests",
      "Friend request sent to " + name, std::move(done));
}

// The length after normalizing picks the road: "kx-abcd" becomes "ABCD", four characters, and goes
// to the relay even while the server is connected. Anything else must come to eight characters in
// the server's form.
void FriendSocialService::sendByFriendCode(const std::string& code, const std::string& ownCode,
                                           const std::string& ownName, const std::string& nameHint,
                                           SocialDone done) {
  _lastError.reset();
  const std::string relayCode = normalizeFriendCode(code);
  const std::string serverCode = sim::normalizeServerFriendCode(code);
  if (relayCode.size() == 4) {
    if (!_relay.addFriend) return finish(std::string("Relay not connected"), done);
    // Shows the cleared error while the relay's answer is awaited.
    notifyListeners();
    std::weak_ptr<bool> alive = _alive;
    _relay.addFriend(relayCode, ownCode, ownName, [this, alive, relayCode, nameHint, done](FriendAddResult answer) {
      if (alive.expired()) return;
      if (!answer.ok) return finish(answer.message.value_or("Friend not found or offline"), done);
      // The name must not end up empty, since the repository refuses that: the holder's name comes
      // first, then the hint, then the code itself.
      std::string name = answer.name ? std::string(sim::trimAscii(*answer.name)) : std::string();
      if (name.empty()) name = std::string(sim::trimAscii(nameHint));
      if (name.empty()) name = relayCode;
      const std::string friendCode =
          answer.friendCode && !answer.friendCode->empty() ? *answer.friendCode : relayCode;
      std::optional<std::string> refused =
          _repository != nullptr ? _repository->addVerifiedFriend(name, friendCode) : std::nullopt;
      // Tested before `refused` is moved into `finish`. A refusal, such as a friend already
      // listed, ends as the error and sets no notice.
      if (!refused) _notice = "Added " + name;
      finish(std::move(refused), done);
    });
    return;
  }
  if (serverCode.size() != 8) {
    return finish(std::string(connected() ? "Friend code must be 8 letters" : "Friend code must be 4 letters"), done);
  }
  // The code has eight characters by now, so it cannot match an empty one held before any snapshot
  // has brought the account's own.
  if (serverCode == _social.friendCode) return finish(std::string("That is your own friend code"), done);
  run("send", {.friendCode = serverCode}, "Connect to the sim server to send friend requests",
      "Friend request sent", std::move(done));
}

void FriendSocialService::ingestRelayRequest(const std::string& fromCode, const std::string& fromName,
                                             const std::string& requestId) {
  // The request id marks a repeat: the same request delivered again changes nothing and raises no
  // second notice.
  for (const RelayFriendRequest& r : _relayRequests) {
    if (r.requestId == requestId) return;
  }
  _relayRequests.push_back(RelayFriendRequest{.requestId = requestId, .fromName = fromName, .fromCode = fromCode});
  _notice = fromName + " sent a friend request";
  notifyListeners();
}

void FriendSocialService::acceptRelay(const RelayFriendRequest& asked, SocialDone done) {
  // A copy: the one given may be an element of the list this empties.
  const RelayFriendRequest request = asked;
  // The relay is answered before anything is changed here, so a failed answer leaves the request
  // in the list to be accepted again.
  std::optional<std::string> error =
      _relay.respond ? _relay.respond(true, request.requestId) : std::optional<std::string>("Relay not connected");
  if (error) return finish(std::move(error), done);
  std::erase_if(_relayRequests, [&](const RelayFriendRequest& r) { return r.requestId == request.requestId; });
  // A sender without a code cannot be found again: nothing to keep.
  if (!sim::trimAscii(request.fromCode).empty() && _repository != nullptr) {
    (void)_repository->addVerifiedFriend(request.fromName, request.fromCode);
  }
  _notice = "Added " + request.fromName;
  finish(std::nullopt, done);
}

void FriendSocialService::declineRelay(const RelayFriendRequest& asked, SocialDone done) {
  // Copied for the same reason as in `acceptRelay`: erasing could shift the element the caller
  // passed.
  const RelayFriendRequest request = asked;
  std::optional<std::string> error =
      _relay.respond ? _relay.respond(false, request.requestId) : std::optional<std::string>("Relay not connected");
  // Unlike an accept, a decline drops the request even when the answer could not be sent; the
  // error is still reported.
  std::erase_if(_relayRequests, [&](const RelayFriendRequest& r) { return r.requestId == request.requestId; });
  finish(std::move(error), done);
}

void FriendSocialService::acceptRequest(const sim::FriendRequest& request, SocialDone done) {
  run("accept", {.requestId = request.id}, "Reconnect to accept MMO requests", "Added " + request.fromDisplayName,
      std::move(done));
}

void FriendSocialService::declineRequest(const sim::FriendRequest& request, SocialDone done) {
  run("decline", {.requestId = request.id}, "Reconnect to decline MMO requests", std::nullopt, std::move(done));
}

void FriendSocialService::removeFriend(const sim::SocialFriend& friendEntry, SocialDone done) {
  // With the server connected the entry stays in both lists until a snapshot arrives without it.
  if (friendEntry.source == sim::SocialFriendSource::mmo && connected()) {
    run("remove", {.targetAccountId = friendEntry.accountId}, "Reconnect to remove friends", std::nullopt,
        std::move(done));
    return;
  }
  // A relay friend lives only on this device; a server friendship removed
  // here while offline comes back with the server's next snapshot.
  if (_repository != nullptr) _repository->removeLocalEntry(friendEntry.accountId);
  notifyListeners();
  if (done) done(std::nullopt);
}

// The server's snapshot is searched before the device's list, so the server's entry wins when both
// hold the name. A blank name matches nobody.
std::optional<sim::SocialFriend> FriendSocialService::friendMatchingName(const std::string& name) const {
  const std::string key = keyOf(name);
  if (key.empty()) return std::nullopt;
  for (const sim::SocialFriend& f : _social.friends) {
    if (keyOf(f.displayName) == key) return f;
  }
  if (_repository != nullptr) {
    for (const FriendEntry& e : _repository->friends()) {
      if (keyOf(e.displayName) == key) {
        // The entry's id takes the place of the account id, which lets `removeFriend` find it
        // again: a relay friend with code ABCD carries "code_ABCD".
        return sim::SocialFriend{.accountId = e.id,
                                 .displayName = e.displayName,
                                 .friendCode = e.friendCode,
                                 .addedAtMs = e.addedAtMs,
                                 .source = e.source};
      }
    }
  }
  return std::nullopt;
}

bool FriendSocialService::requestPendingTo(const std::string& name) const {
  const std::string key = keyOf(name);
  for (const sim::FriendRequest& r : _social.outgoing) {
    // Requests that are no longer pending may still be in the list and do not count. Requests sent
    // by relay code are not recorded here.
    if (r.status == sim::FriendRequestStatus::pending && keyOf(r.toDisplayName) == key) return true;
  }
  return false;
}

}  // namespace quill::client
