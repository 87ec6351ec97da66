#pragma once
// The server side of friendships: the pure rules that check a change and
// build the new snapshots, an in-memory store per server (or co-op host)
// with a guard against a retried client request, and the coordinator the shards
// call, which also knows which accounts are connected so it can fill the
// online friends and push a changed snapshot to the other party.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/server/friend_models.h"

namespace quill::sim {

class Clock;
class SeededRandom;

enum class SocialActionCode {
  ok,
  invalidTarget,
  selfRequest,
  alreadyFriends,
  duplicatePending,
  notPending,
  notAuthorized
};

struct SocialActionResult {
  SocialActionCode code = SocialActionCode::ok;
  std::optional<FriendRequest> request;
  std::optional<std::string> message;
  [[nodiscard]] bool ok() const { return code == SocialActionCode::ok; }
};

[[nodiscard]] const char* socialActionCodeName(SocialActionCode code) noexcept;

// A refusal of the store; its message is what the player is shown.
class SocialStoreException : public std::runtime_error {
 public:
  explicit SocialStoreException(const std::string& message) : std::runtime_error(message) {}
  // The result's message, or its code's name when it has none.
  [[nodiscard]] static SocialStoreException from(const SocialActionResult& refusal);
};

struct FriendTransitions {
  [[nodiscard]] static SocialActionResult validateSend(const SocialSnapshot& sender, const std::string& senderAccountId,
                                                       const std::string& targetAccountId);
  [[nodiscard]] static SocialActionResult validateRespond(const FriendRequest& request,
                                                          const std::string& respondingAccountId);
  [[nodiscard]] static SocialSnapshot applySend(const SocialSnapshot& s, const FriendRequest& r);
  [[nodiscard]] static SocialSnapshot applyIncoming(const SocialSnapshot& s, const FriendRequest& r);
  // The sender's and the target's new snapshots.
  [[nodiscard]] static std::pair<SocialSnapshot, SocialSnapshot> applyAccepted(const SocialSnapshot& sender,
                                                                               const SocialSnapshot& target,
                                                                               const FriendRequest& r,
                                                                               std::int64_t atMs);
  [[nodiscard]] static SocialSnapshot applyDeclined(const SocialSnapshot& s, const FriendRequest& r, std::int64_t atMs);
  [[nodiscard]] static SocialSnapshot applyRemoveFriend(const SocialSnapshot& s, const std::string& accountId);
};

// Where a server keeps its friendships across restarts. Every change is
// handed over whole (both parties' snapshots, the request, the replay key) and
// written in one transaction; a failed write throws and changes nothing.
class AccountSocialPersistence {
 public:
  struct State {
    std::map<std::string, SocialSnapshot> snapshots;    // by account
    std::map<std::string, FriendRequest> requests;      // by request id
    std::map<std::string, std::string> clientRequests;  // "account:clientRequestId" to request id
  };
  virtual ~AccountSocialPersistence() = default;
  [[nodiscard]] virtual State loadSocialState() = 0;
  virtual void saveSocialChange(const State& change) = 0;
  // What is stored now for one account or request, and whose a friend code is. Servers that
  // share a database write it too, so a change is read fresh before it is
  // made; a persistence only its own server writes may keep the defaults.
  [[nodiscard]] virtual std::optional<SocialSnapshot> loadSocialSnapshot(const std::string& accountId) {
    (void)accountId;
    return std::nullopt;
  }
  [[nodiscard]] virtual std::optional<FriendRequest> loadFriendRequest(const std::string& requestId) {
    (void)requestId;
    return std::nullopt;
  }
  [[nodiscard]] virtual std::optional<std::string> accountOfFriendCode(const std::string& code) {
    (void)code;
    return std::nullopt;
  }
};

// Every operation reads and writes its snapshots in one step on the server's
// loop; a refusal changes nothing. With a persistence the state is read from
// it once and each change is written through before it is kept, so what a
// player was told survives a restart. Each change first reads the snapshots
// and request it touches from the persistence again: another server on the
// same database may have changed them, and a change made on a stale copy
// would write back friendships that were already gone, or drop new ones.
class MemoryAccountSocialStore {
 public:
  // Bounds a client cannot push past: pending requests each way, and the
  // answered requests each list of a snapshot keeps (the newest), since every
  // snapshot goes out whole on each sign-in and change.
  static constexpr std::size_t kMaxPendingOutgoing = 50;
  static constexpr std::size_t kMaxPendingIncoming = 100;
  static constexpr std::size_t kAnsweredKept = 20;

  explicit MemoryAccountSocialStore(const Clock& clock, AccountSocialPersistence* persistence = nullptr);

  [[nodiscard]] SocialSnapshot load(const std::string& accountId) const;
  // Records the name the account plays under and gives it a friend code on
  // first sight, drawn from `makeCode` until one is free. Writes only what changed.
  SocialSnapshot identify(const std::string& accountId, const std::string& displayName,
                          const std::function<std::string()>& makeCode);
  [[nodiscard]] std::optional<std::string> accountByFriendCode(const std::string& code);
  SocialSnapshot sendRequest(const std::string& clientRequestId, const std::string& fromAccountId,
                             const std::string& fromDisplayName, const std::string& fromFriendCode,
                             const std::string& requestId, const std::string& toAccountId,
                             const std::string& toDisplayName);
  SocialSnapshot respondRequest(bool accept, const std::string& accountId, const std::string& clientRequestId,
                                const std::string& requestId);
  // Not guarded against a retry: removing a friendship twice leaves it removed.
  SocialSnapshot removeFriend(const std::string& accountId, const std::string& friendAccountId);

  // Told after each change is stored: the accounts and requests it wrote.
  using Committed = std::function<void(const std::vector<std::string>& accounts,
                                       const std::vector<std::string>& requests)>;
  void onCommitted(Committed listener) { _committed = std::move(listener); }
  // Reads the named accounts and requests again, after another server wrote them.
  void refresh(const std::vector<std::string>& accounts, const std::vector<std::string>& requests);

 private:
  // A send or answer whose client request id the account used before is
  // refused, so a retried message never acts twice.
  void assertNotReplay(const std::string& accountId, const std::string& clientRequestId) const;
  void commit(AccountSocialPersistence::State change);
  void refreshAccount(const std::string& accountId);
  void refreshRequest(const std::string& requestId);

  const Clock* _clock;
  AccountSocialPersistence* _persistence;
  Committed _committed;
  std::map<std::string, SocialSnapshot> _snapshots;
  std::map<std::string, FriendRequest> _requests;
  std::map<std::string, std::string> _clientRequests;
  std::map<std::string, std::string> _accountsByCode;
};

class SocialCoordinator {
 public:
  struct Sent {
    FriendRequest request;
    SocialSnapshot snapshot;
  };
  // Delivers a "sim_social" message's text to a connected account.
  using Push = std::function<void(const wire::Json& message)>;

  // Unknown codes an account may send within kCodeMissWindowMs before it must wait.
  static constexpr std::size_t kCodeMissesAllowed = 5;
  static constexpr std::int64_t kCodeMissWindowMs = 10 * 60 * 1000;

  // random: the source of request ids (not secret: answers are checked
  // against the responder's own incoming list). codeBits: the source of
  // friend codes, which must not be guessable; the request ids' source when none.
  SocialCoordinator(MemoryAccountSocialStore& store, const Clock& clock, SeededRandom& random,
                    std::function<std::uint64_t()> codeBits = {});

  [[nodiscard]] SocialSnapshot loadSnapshot(const std::string& accountId) const { return _store->load(accountId); }
  // Called when the account's player enters a shard: its name and code.
  void identify(const std::string& accountId, const std::string& displayName);
  Sent sendRequest(const std::string& clientRequestId, const std::string& fromAccountId, const std::string& fromName,
                   const std::string& toAccountId, const std::string& toName);
  // A request to the account that holds the code, online or not; an unknown
  // code counts against the sender, who must wait after a few.
  Sent sendRequestByCode(const std::string& clientRequestId, const std::string& fromAccountId,
                         const std::string& fromName, const std::string& code);
  SocialSnapshot accept(const std::string& accountId, const std::string& clientRequestId, const std::string& requestId);
  SocialSnapshot decline(const std::string& accountId, const std::string& clientRequestId,
                         const std::string& requestId);
  SocialSnapshot removeFriend(const std::string& accountId, const std::string& friendAccountId);

  // Presence across every shard of the server: one link per account, the
  // newest; owner names who set it, so an older link going away does not
  // take the newer one with it.
  void connected(const std::string& accountId, const void* owner, Push push);
  void disconnected(const std::string& accountId, const void* owner);
  // Connected to this server, or to another of its cluster.
  [[nodiscard]] bool isConnected(const std::string& accountId) const {
    return _links.contains(accountId) || _elsewhere.contains(accountId);
  }

  // The servers sharing this one's database hear of its changes and presence
  // through `publish`, and hand theirs to `clusterMessage` with the server
  // that sent it. A server that drops out of the cluster is `serverGone`:
  // the players it held are shown offline.
  using Publish = std::function<void(wire::Json message)>;
  void joinCluster(Publish publish);
  void clusterMessage(const wire::Json& message, const std::string& fromServer);
  void serverGone(const std::string& serverId);
  // The servers other players are said to be connected to.
  [[nodiscard]] std::vector<std::string> serversHeardOf() const;
  // The snapshot's JSON with the connected friends filled in.
  [[nodiscard]] wire::Json socialJson(SocialSnapshot snapshot) const;
  // Sends the account a fresh snapshot of the kind ("push" after a change)
  // when it is connected; a failure is the caller's to log.
  void push(const std::string& accountId, const std::string& kind = "push") const;
  // Every connected friend of the account gets a fresh snapshot.
  void pushFriends(const std::string& accountId) const;

 private:
  MemoryAccountSocialStore* _store;
  const Clock* _clock;
  SeededRandom* _random;
  std::function<std::uint64_t()> _codeBits;
  std::map<std::string, std::deque<std::int64_t>> _codeMisses;
  struct Link {
    const void* owner;
    Push push;
  };
  std::map<std::string, Link> _links;
  Publish _publish;
  // Accounts connected elsewhere, each with the servers that said so.
  std::map<std::string, std::set<std::string>> _elsewhere;
};

}  // namespace quill::sim
