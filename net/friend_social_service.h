#pragma once
// The client's one entry for server friendships and the state the social
// panel draws: the server's last snapshot (friends, requests, who is online,
// this account's friend code), and one error and one notice text. Actions go
// to the server as social requests with a fresh client request id and
// answer, when the server has, with an error text or none; the server's
// pushed snapshots replace the held one. The road to the server is a link of
// functions (a simulation session's, by `bindSimSession`).
// Friends added by four-letter code go the relay's road instead: the request
// to the code's holder, the requests other players send this device, and
// the answers, all kept in the device's own friends repository.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "net/friends_repository.h"
#include "net/relay_presence.h"
#include "sim/server/friend_models.h"

namespace quill::client {

class SimSession;

struct FriendSocialTargets {
  std::optional<std::string> requestId;
  std::optional<std::string> targetAccountId;
  std::optional<std::string> targetActorId;
  std::optional<std::string> friendCode;
};

using SocialDone = std::function<void(std::optional<std::string> error)>;

struct FriendSocialLink {
  std::function<bool()> connected;
  // Sends one request; `done` runs with the server's answer (none: done) or
  // the link's own failure text. A snapshot the answer carries comes first
  // through `applySnapshot`.
  std::function<void(const std::string& action, const std::string& clientRequestId, const FriendSocialTargets&,
                     SocialDone done)>
      request;
};

// The relay's half: one friend request by code over a connection of its
// own, and the answer to a request the presence connection brought.
struct FriendRelayRoad {
  std::function<void(const std::string& code, const std::string& ownCode, const std::string& ownName,
                     std::function<void(FriendAddResult)> done)>
      addFriend;
  std::function<std::optional<std::string>(bool accept, const std::string& requestId)> respond;
};

// The road through the relay at `address`: requests on connections of their
// own, answers on the presence connection.
[[nodiscard]] FriendRelayRoad relayFriendRoad(PresenceService& presence, std::function<RelayAddress()> address,
                                              std::function<std::optional<std::string>()> token,
                                              std::function<void()> unauthorized);

class FriendSocialService final : public Notifier {
 public:
  FriendSocialService();

  // Takes the session's social messages (the hello's snapshot comes before
  // any game view) and sends its requests through it. The session outlives
  // the service's use of it.
  void bindSimSession(SimSession& session);
  // The device's list: server friendships are copied into it, relay friends
  // live only there. It outlives the service's use of it.
  void setRepository(FriendsRepository* repository) { _repository = repository; }
  // Requests the presence connection brings are recorded here; friend codes
  // and answers go by `road`.
  void bindRelay(PresenceService& presence, FriendRelayRoad road);
  // The server's snapshot, from the hello, a push or an answer. A snapshot
  // that does not read leaves the held one.
  void applySnapshot(const sim::wire::Json& social);
  // A server's social error that answers no request.
  void applyError(const std::string& text);
  // Signing out or leaving the server forgets the account's friendships.
  void clear();
  // The notice has been shown its while; an error stays until the next action.
  void dismissNotice();

  void sendToActorId(const std::string& actorId, const std::string& name, SocialDone done = {});
  // A four-letter code goes to its holder through the relay (presenting
  // `ownName` and `ownCode`; the new friend is named by the holder, else by
  // `nameHint`); an account's eight-letter code goes to the server.
  void sendByFriendCode(const std::string& code, const std::string& ownCode, const std::string& ownName,
                        const std::string& nameHint, SocialDone done = {});
  void ingestRelayRequest(const std::string& fromCode, const std::string& fromName, const std::string& requestId);
  void acceptRelay(const RelayFriendRequest& request, SocialDone done = {});
  void declineRelay(const RelayFriendRequest& request, SocialDone done = {});
  void acceptRequest(const sim::FriendRequest& request, SocialDone done = {});
  void declineRequest(const sim::FriendRequest& request, SocialDone done = {});
  void removeFriend(const sim::SocialFriend& friendEntry, SocialDone done = {});

  [[nodiscard]] const sim::SocialSnapshot& social() const { return _social; }
  [[nodiscard]] bool hasSnapshot() const { return _hasSnapshot; }
  [[nodiscard]] const std::optional<std::string>& lastError() const { return _lastError; }
  [[nodiscard]] const std::optional<std::string>& notice() const { return _notice; }
  [[nodiscard]] bool connected() const { return _link.connected && _link.connected(); }
  // The friend whose trimmed name equals the trimmed name, without regard to case.
  [[nodiscard]] std::optional<sim::SocialFriend> friendMatchingName(const std::string& name) const;
  [[nodiscard]] bool requestPendingTo(const std::string& name) const;
  [[nodiscard]] const std::vector<RelayFriendRequest>& relayRequests() const { return _relayRequests; }
  [[nodiscard]] FriendsRepository* repository() const { return _repository; }
  [[nodiscard]] std::size_t pendingIncomingCount() const {
    return _social.pendingIncomingCount() + _relayRequests.size();
  }
  [[nodiscard]] bool hasPendingIncoming() const { return pendingIncomingCount() > 0; }
  // Twelve random lower-case hexadecimal digits.
  [[nodiscard]] static std::string makeClientRequestId();

  // Tests look inside through these.
  // For tests: the link requests go through, a test's own in place of a
  // server (the program's is the session's, set by bindSimSession).
  void setLink(FriendSocialLink link) { _link = std::move(link); }

 private:
  void run(const std::string& action, const FriendSocialTargets& targets, const char* offlineText,
           std::optional<std::string> successNotice, SocialDone done);

  void finish(std::optional<std::string> error, const SocialDone& done);

  FriendSocialLink _link;
  FriendRelayRoad _relay;
  FriendsRepository* _repository = nullptr;
  std::vector<RelayFriendRequest> _relayRequests;
  sim::SocialSnapshot _social;
  bool _hasSnapshot = false;
  std::optional<std::string> _lastError;
  std::optional<std::string> _notice;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::client
