#pragma once
// The account service the client signs in to: accounts, sign-in and its
// tokens, password resets by an operator-issued code, characters, worlds and
// account settings. Transport-free: one request in, one reply out; the HTTP
// listener carries them. It also verifies the tokens the simulation shards
// are given, so one server is a complete installation.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/password_hash.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/sim_shard.h"

namespace quill::sim {
class Clock;
class ContentFilter;
class WorldSimLog;
}  // namespace quill::sim

namespace quill::server {

class ServerStore;
class SessionTokenSigner;

struct HttpRequestView {
  std::string method;
  std::string path;  // without the query
  std::string query;
  std::string authorization;
  std::string body;
  std::string remoteAddress;  // the peer as the limits count it (an IPv6 peer by its /64)
};

struct HttpReply {
  int status = 200;
  std::string body = "{}";
  std::vector<std::pair<std::string, std::string>> headers;
};

struct AccountServiceOptions {
  std::string serverId = "quillmoor";
  std::int64_t tokenLifetimeMs = 7LL * 24 * 3600 * 1000;
  PasswordCost passwordCost = PasswordCost::interactive();
  // Failed sign-ins (and reset attempts) one address may make for one name
  // in a window before each further try waits, twice as long each time up to
  // `slowdownCapMs`. The name and the address count together: a stranger's
  // failures never slow the owner down at the owner's own address.
  int attemptsPerWindow = 8;
  std::int64_t attemptWindowMs = 10 * 60 * 1000;
  std::int64_t slowdownCapMs = 5 * 60 * 1000;
  // Failures one address may make over every name in a window (a gateway
  // many players share is one address): past them each name of that address
  // gets a single free try, so guessing across names slows down while an
  // owner's first sign-in still passes.
  int attemptsPerAddressWindow = 64;
  // Past its share an address gets one try in this time over all its names,
  // answered "too many attempts" before any password is hashed: a few cores
  // would otherwise go to hashing for guesses at names never tried before.
  std::int64_t addressPaceMs = 1000;
  std::int64_t resetCodeLifetimeMs = 30 * 60 * 1000;
  // Accounts one address may register in a window; 0: no limit (load runs).
  int registrationsPerWindow = 20;
  std::int64_t registrationWindowMs = 60 * 60 * 1000;
  std::size_t maxCharactersPerAccount = 10;
  std::size_t maxBlocksPerAccount = 500;
  // How long the leaderboards rank from the characters as they were read:
  // reading every sheet for every request would let one player's requests
  // hold up every sign-in.
  std::int64_t leaderboardRefreshMs = 10'000;
  // The world rows of "/worlds"; called on the account thread.
  std::function<sim::wire::Json()> worlds;
  // Every world of the cluster, the closing ones too, for "/clusters"; `worlds` when unset.
  std::function<sim::wire::Json()> clusterWorlds;
  // This server's relay as "/worlds" names it beside the worlds ("tcpPort",
  // "wsPort"), so a client finds rooms on whatever ports the operator chose;
  // null when the server serves no relay.
  std::function<sim::wire::Json()> relay;
  // Where a reset code goes (a mail hook). Without one it is appended to
  // `resetCodeOutbox`, a file only the server's user may read, for the
  // operator to hand on; the server log only says that one was issued.
  std::function<void(const std::string& username, const std::string& email, const std::string& code)> deliverResetCode;
  std::string resetCodeOutbox;
  // User names that get the "admin" role (letter case and outer blanks do
  // not count). An account already made gets it when the server starts; one
  // registered later under such a name is made with it.
  std::vector<std::string> admins;
  // A reset or a deletion voided the account's sessions issued before the
  // moment: the worlds end the players still in on one of them. Called on
  // the thread that handled the request, after the store has the change.
  std::function<void(const std::string& accountId, std::int64_t issuedBeforeMs)> sessionsVoided;
  // A sign-out ended this one session: its player leaves the worlds too.
  std::function<void(const std::string& accountId, const std::string& sessionId)> sessionEnded;
};

class AccountService {
 public:
  AccountService(ServerStore& store, SessionTokenSigner& tokens, const sim::Clock& clock, sim::WorldSimLog& log,
                 const sim::ContentFilter& filter, AccountServiceOptions options);

  // Any thread; the store serialises its own access.
  [[nodiscard]] HttpReply handle(const HttpRequestView& request);

  // The player a token names for the character; none for a bad, expired or
  // revoked token or another account's character.
  [[nodiscard]] std::optional<sim::SimPlayerIdentity> authenticate(const std::string& token,
                                                                   const std::optional<std::string>& characterId);
  // Sign-ins and resets that failed from the address in the window; the
  // listener lets those who failed least hash first. Any thread.
  [[nodiscard]] int failuresFrom(const std::string& address);
  // The account a token signs in, whatever character it plays; none for a
  // bad, expired or revoked token or a deleted account. Any thread.
  [[nodiscard]] std::optional<std::string> accountOf(const std::string& token);

 private:
  struct Attempts {
    std::int64_t windowStartMs = 0;
    std::int64_t lastFailureMs = 0;
    std::int64_t lastTryMs = 0;  // the last try let through to be checked
    int failures = 0;
  };
  // What the leaderboards need of one character.
  struct BoardCandidate {
    std::string accountId, name, lowerName, classId;
    std::int64_t level = 1, experience = 0, pvpKills = 0;
    std::string pvpWeek;
    std::map<std::string, std::int64_t> proficiency;
  };
  struct Caller {
    std::string accountId;
    std::string sessionId;
    std::int64_t expiresAtMs = 0;
  };

  [[nodiscard]] std::optional<Caller> caller(const HttpRequestView& request);
  // Seconds to wait when `key` has used its `allowed` attempts of the window; none otherwise.
  [[nodiscard]] std::optional<std::int64_t> limited(const std::string& key, int allowed, std::int64_t windowMs);
  [[nodiscard]] std::optional<std::int64_t> limited(const std::string& key) {
    return limited(key, _options.attemptsPerWindow, _options.attemptWindowMs);
  }
  // Seconds to wait before this name may be tried from this address: none
  // within the pair's allowance (cut to one try while the address as a whole
  // is over its own, and then the address paced too), then a wait after the
  // last failure that doubles with each one. An admitted try holds its place.
  [[nodiscard]] std::optional<std::int64_t> admitTry(const std::string& pairKey, const std::string& addressKey);
  void forget(const std::string& key);
  void noteFailure(const std::string& key, std::int64_t windowMs);
  void noteFailure(const std::string& key) { noteFailure(key, _options.attemptWindowMs); }
  void writeToOutbox(const std::string& username, const std::string& email, const std::string& code);
  // Runs the store's purge at most once a minute.
  void purgeWhenDue();
  HttpReply route(const HttpRequestView& request, const sim::wire::Json& body);
  HttpReply deleteCharacter(const Caller& who, const std::string& characterId);

  HttpReply registerAccount(const sim::wire::Json& body, const std::string& address);
  [[nodiscard]] bool namedAdmin(const std::string& username) const;
  HttpReply login(const sim::wire::Json& body, const std::string& address);
  HttpReply resetPassword(const sim::wire::Json& body, const std::string& address);
  HttpReply listCharacters(const Caller& who);
  HttpReply createCharacter(const Caller& who, const sim::wire::Json& body);
  HttpReply deleteAccount(const Caller& who, const sim::wire::Json& body);
  HttpReply leaderboard(const Caller& who, const std::string& query);
  HttpReply block(const Caller& who, const sim::wire::Json& body);
  [[nodiscard]] const std::string& decoyHash();
  [[nodiscard]] std::string issueToken(const std::string& accountId, std::string& sessionId);

  ServerStore* _store;
  SessionTokenSigner* _tokens;
  const sim::Clock* _clock;
  sim::WorldSimLog* _log;
  const sim::ContentFilter* _filter;
  AccountServiceOptions _options;
  std::mutex _attemptsMutex;
  std::map<std::string, Attempts> _attempts;
  std::mutex _outboxMutex;
  std::mutex _purgeMutex;
  std::int64_t _lastPurgeMs = 0;
  // The characters whose unreadable sheet the log was told of.
  std::mutex _unreadableMutex;
  std::set<std::string> _unreadableSheetsTold;
  std::mutex _boardMutex;
  std::shared_ptr<const std::vector<BoardCandidate>> _board;
  std::optional<std::int64_t> _boardReadAtMs;
  // What a sign-in of an unknown name is checked against, so that it takes
  // as long as one of a known name; made at the first such sign-in.
  std::once_flag _decoyOnce;
  std::string _decoyHash;
};

}  // namespace quill::server
