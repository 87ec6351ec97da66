#pragma once
// The client's one link to the account service and the holder of the
// signed-in identity (bearer token, account id, user name), kept across runs
// in secure storage when the player asks to be remembered. Requests carry a
// time-out; an error status is the service's answer, never "unreachable";
// a refused token on an authorised request is checked once against
// "/auth/validate" before the session ends. Passwords and tokens are never
// logged.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "save/account_errors.h"
#include "save/leaderboard_records.h"
#include "save/server_character_mapping.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace quill::client {

class Preferences;
class SecureStorage;

enum class AccountSessionCheck { valid, rejected, unknown };

struct AccountWorld {
  std::string shardId;
  std::string host;
  int tcpPort = 8770;
  int wsPort = 8771;
  std::int64_t playerCount = 0;
  std::int64_t maxPlayers = 70;
  std::int64_t minClientSimVersion = 0;
  // The release the world runs: its version text (empty when not given) and build.
  std::string appVersion;
  std::int64_t appBuild = 0;
};

// The relay the service named beside its worlds, and the host of the
// service that named it: its ports hold for that host only.
struct AccountRelay {
  std::string host;
  int tcpPort = 0;
  int wsPort = 0;
};

struct AccountCluster {
  std::string id = "default";
  std::string name = "default";
  std::string publicUrl;
  bool isDefault = true;
  bool online = true;
  std::int64_t worlds = 0;
  std::int64_t players = 0;
  std::int64_t maxPlayers = 0;
  // The cluster's world rates, each clamped as a world's are.
  double xpRate = 1;
  double dropRate = 1;
  double proficiencyRate = 1;
  double regenRate = 1;

  // Absent keys take their defaults: id "default", name the id, default when
  // the id is "default", online unless "status" says otherwise. A present key
  // of the wrong kind throws `SheetFormatError`.
  [[nodiscard]] static AccountCluster fromJson(const SheetJson& row);
};

// The three entries in secure storage: "account_token_v2", "account_id_v2",
// "account_username_v2".
struct AuthCredentials {
  std::optional<std::string> token;
  std::optional<std::string> accountId;
  std::optional<std::string> username;
  [[nodiscard]] bool isLoggedIn() const;
};

using AccountDone = std::function<void(std::optional<AccountError>)>;
template <class T>
using AccountValueDone = std::function<void(std::optional<T>, std::optional<AccountError>)>;

class AccountSession : public Notifier {
 public:
  struct Options {
    // The service's origin (scheme, host, port); none: `apiHost` on 8780.
    std::function<std::optional<QUrl>()> origin;
    int requestTimeoutMs = 15'000;
    int sessionRecheckDelayMs = 1'000;
    // The wall clock of the administrator role's reload limit; none: the system's.
    std::function<sim::Timestamp()> clock;
  };
  AccountSession(Preferences& preferences, SecureStorage& secure, Options options);
  ~AccountSession() override;

  // Loads the stored state once; every operation waits for it.
  void ready(AccountDone done);
  void login(const std::string& username, const std::string& password, AccountDone done);
  void registerAccount(const std::string& username, const std::string& password, const std::string& email,
                       AccountDone done);
  // `resetCode`: the one-time code the service issued for this reset, as
  // typed; empty asks the service to issue one (it is refused meanwhile).
  void resetPassword(const std::string& username, const std::string& email, const std::string& newPassword,
                     AccountDone done, const std::string& resetCode = {});
  // With `leaveGame` false a running game, co-op or save session is left
  // alone: a sign-out from the settings of a solo game must not end its save.
  void logout(AccountDone done, bool leaveGame = true);
  void setRememberLogin(bool remember);
  void setApiHost();
  void checkSession(std::function<void(AccountSessionCheck)> done);
  void signOutIfRejected(std::function<void(bool)> done);
  void handleAuthRevoked();
  void clearLocalSession(bool forgetLogin = true, bool clearClientState = true);

  void listCharacters(AccountValueDone<std::vector<ServerCharacterSummary>> done);
  void createCharacter(const std::string& name, const SheetJson& sheet, AccountValueDone<ServerCharacterSummary> done);
  void deleteCharacter(const std::string& id, AccountDone done);
  void listWorlds(AccountValueDone<std::vector<AccountWorld>> done);
  void listClusters(AccountValueDone<std::vector<AccountCluster>> done);
  // Does not check for a token: without one the service's 401 ends the
  // (already empty) session and the answer is the expired-session text.
  void fetchLeaderboard(const LeaderboardQuery& query, AccountValueDone<std::vector<LeaderboardEntry>> done);

  // Compliance: chat terms, the administrator role and the blocked names.
  void refreshCompliance(AccountDone done);
  void acceptChatTerms(AccountDone done);
  void reportChatMessage(const std::string& characterName, const std::string& channel, const std::string& text,
                         AccountDone done);
  // Blocks a character's chat and takes the blocked list back from the service.
  void blockCharacter(const std::string& characterName, AccountDone done);
  // Whether the account has accepted the chat rules. A copy that does not know
  // it yet asks the service first: a start whose compliance read failed, or
  // an acceptance given on another device, must not bring the rules back.
  // Answers from the local copy when the service cannot be reached.
  void checkChatTermsAccepted(std::function<void(bool)> done);
  // Before an administrator command: a signed-in player not known as an
  // administrator has the role loaded again, at most once in 10 seconds so a
  // stream of commands does not flood the service. Never fails.
  void ensureAdminRoleLoaded(std::function<void()> done);
  // Why the server refused an administrator command, for the chat: the role
  // is loaded again and the answer says what the service holds.
  void explainAdminRefusal(std::function<void(std::string)> done);
  // Schedules the deletion (the service's time, else 30 days from now) and signs out.
  void deleteAccount(const std::string& password, AccountValueDone<std::string> done);

  [[nodiscard]] bool signedIn() const { return token && accountId; }
  [[nodiscard]] QUrl base() const;

  std::string apiHost = "127.0.0.1";
  // From the last world list: none when the service named no relay.
  std::optional<AccountRelay> announcedRelay;
  std::optional<std::string> token;
  std::optional<std::string> accountId;
  std::optional<std::string> username;
  bool chatTermsAccepted = false;
  bool isAdmin = false;
  std::optional<sim::Timestamp> lastAdminRoleLoadAttempt;
  std::vector<std::string> blockedNames;
  bool rememberLogin = true;
  std::optional<std::string> rememberedUsername;
  // Runs after every clearing of the local session (sign-out, revoked
  // token): what only the account had, its friends and presence.
  std::function<void()> clearAccountData;
  // Runs after a clearing that also ends the client's play (every one but a
  // sign-out that leaves the game): the sessions that carried the account.
  std::function<void()> clearAccountBoundState;

  struct Response {
    int status = 0;  // 0: no answer
    SheetJson body = SheetJson::object();
    std::optional<std::string> retryAfter;
    std::string networkError;
  };

 private:
  using Send = std::function<void(std::function<void(Response)>)>;
  void send(const char* method, const std::string& path, std::optional<SheetJson> body, bool authorised,
            std::function<void(Response)> done);
  // What only a signed-in player may ask: without a session nothing is sent
  // and the answer says so, leaving whatever page asked where it is.
  void sendSignedIn(const char* method, const std::string& path, std::optional<SheetJson> body,
                    std::function<void(Response, std::optional<AccountError>)> done);
  void sendAuthed(const char* method, const std::string& path, std::optional<SheetJson> body,
                  std::function<void(Response, std::optional<AccountError>)> done);
  // The same once the session is loaded (the load itself sends through it).
  void sendAuthedLoaded(const char* method, const std::string& path, std::optional<SheetJson> body,
                        std::function<void(Response, std::optional<AccountError>)> done);
  // The compliance record without waiting for the load.
  void loadCompliance(AccountDone done);
  void checkSessionAfter(int delayMs, std::function<void(AccountSessionCheck)> done);
  void signIn(const char* path, SheetJson body, const char* fallback, std::vector<int> accepted, AccountDone done);
  void persistAuth(AccountDone done);
  void load();
  [[nodiscard]] AccountError unreachable() const;

  Preferences& _preferences;
  SecureStorage& _secure;
  Options _options;
  std::unique_ptr<QNetworkAccessManager> _network;
  bool _loaded = false;
  bool _loading = false;
  std::optional<AccountError> _loadError;
  std::vector<AccountDone> _waiting;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

[[nodiscard]] std::optional<ServerCharacterSummary> serverCharacterFromJson(const SheetJson& row);

}  // namespace quill::client
