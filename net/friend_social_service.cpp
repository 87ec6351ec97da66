#include "net/friend_social_service.h"

#include <memory>
#include <random>

#include "net/sim_session.h"
#include "sim/core/text.h"

namespace quill::client {
namespace {

std::string keyOf(const std::string& name) { return sim::toLowerAscii(sim::trimAscii(name)); }

}  // namespace

FriendSocialService::FriendSocialService() = default;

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
  notifyListeners();
}

void FriendSocialService::applyError(const std::string& text) {
  _lastError = text;
  notifyListeners();
}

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
  _link.request(action, makeClientRequestId(), targets,
                [this, alive, successNotice = std::move(successNotice), done = std::move(done)](
                    std::optional<std::string> error) {
                  if (alive.expired()) return;
                  if (error) {
                    _lastError = *error;
                  } else {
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

void FriendSocialService::sendByFriendCode(const std::string& code, SocialDone done) {
  const std::string normalized = sim::normalizeServerFriendCode(code);
  if (normalized.size() != 8) {
    _lastError = "Friend code must be 8 letters";
    notifyListeners();
    if (done) done(*_lastError);
    return;
  }
  if (normalized == _social.friendCode) {
    _lastError = "That is your own friend code";
    notifyListeners();
    if (done) done(*_lastError);
    return;
  }
  run("send", {.friendCode = normalized}, "Connect to the sim server to send friend requests",
      "Friend request sent", std::move(done));
}

void FriendSocialService::acceptRequest(const sim::FriendRequest& request, SocialDone done) {
  run("accept", {.requestId = request.id}, "Reconnect to accept MMO requests", "Added " + request.fromDisplayName,
      std::move(done));
}

void FriendSocialService::declineRequest(const sim::FriendRequest& request, SocialDone done) {
  run("decline", {.requestId = request.id}, "Reconnect to decline MMO requests", std::nullopt, std::move(done));
}

void FriendSocialService::removeFriend(const sim::SocialFriend& friendEntry, SocialDone done) {
  run("remove", {.targetAccountId = friendEntry.accountId}, "Reconnect to remove friends", std::nullopt,
      std::move(done));
}

std::optional<sim::SocialFriend> FriendSocialService::friendMatchingName(const std::string& name) const {
  const std::string key = keyOf(name);
  if (key.empty()) return std::nullopt;
  for (const sim::SocialFriend& f : _social.friends) {
    if (keyOf(f.displayName) == key) return f;
  }
  return std::nullopt;
}

bool FriendSocialService::requestPendingTo(const std::string& name) const {
  const std::string key = keyOf(name);
  for (const sim::FriendRequest& r : _social.outgoing) {
    if (r.status == sim::FriendRequestStatus::pending && keyOf(r.toDisplayName) == key) return true;
  }
  return false;
}

}  // namespace quill::client
