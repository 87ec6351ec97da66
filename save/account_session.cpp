/*
 * Holds the player's sign-in and makes the calls to the account service. Public calls pass through
 * ready, which runs load once and queues callers until the stored credentials are read. Signed-in
 * requests then go through sendAuthed and sendAuthedLoaded, which check a 401 before they end the
 * session, and send does the HTTP work for all of them. Sign-in, sign-out and revocation change
 * the same fields and let persistAuth bring the secure store into line. Answers come by callback,
 * sometimes before the call has returned, and callbacks test _alive where the session may be gone.
 */
#include "save/account_session.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "client/core/host_policy.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/world/world_rates.h"

namespace quill::client {
namespace {

// The most players a world row may claim, of either count.
constexpr std::int64_t kMaxWorldPlayers = 100'000;
// The host, the remember choice and the remembered name are kept in the preferences. The token, id
// and name keys below them belong to the secure store.
constexpr const char* kHostKey = "account_api_host_v1";
constexpr const char* kRememberKey = "remember_login_v1";
constexpr const char* kRememberedNameKey = "remembered_username_v1";
constexpr const char* kTokenKey = "account_token_v2";
constexpr const char* kIdKey = "account_id_v2";
constexpr const char* kNameKey = "account_username_v2";
// The order counts: load reads these by index as token, id and name.
constexpr std::array<const char*, 3> kLegacyKeys = {"account_token_v1", "account_id_v1", "account_username_v1"};

// Treats a blank text as absent, so an empty value in a store reads the same as no value at all.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  return text->substr(first, text->find_last_not_of(" \t\r\n") - first + 1);
}

// A text or null; another type fails the call, as the service broke its form.
std::optional<std::string> textOrNull(const SheetJson& body, const char* key, bool& wrongType) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // The flag is only ever raised here, so a caller can read several fields with one flag and
    // test it once at the end.
    wrongType = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

bool accepted(int status, const std::vector<int>& statuses) {
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

}  // namespace

// Needs both the token and the account id; the name is not required.
bool AuthCredentials::isLoggedIn() const {
  return trimmedOrNone(token) && trimmedOrNone(accountId);
}

std::optional<ServerCharacterSummary> serverCharacterFromJson(const SheetJson& row) {
  if (!row.is_object()) return std::nullopt;
  const auto id = row.find("id");
  // The id is the one field a row cannot do without, since calls such as deleteCharacter address
  // the character by it. Other fields of the wrong type keep their defaults.
  if (id == row.end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
  ServerCharacterSummary c;
  c.id = id->get<std::string>();
  if (const auto it = row.find("name"); it != row.end() && it->is_string()) c.name = it->get<std::string>();
  if (const auto it = row.find("createdAt"); it != row.end() && it->is_string()) c.createdAt = it->get<std::string>();
  if (const auto it = row.find("sheet"); it != row.end() && it->is_object()) c.sheet = *it;
  return c;
}

// A missing or null field takes a default, but a text or count of the wrong type throws
// SheetFormatError, which listClusters turns into a failure of the whole list. The rates are more
// lenient and fall back to 1.0.
AccountCluster AccountCluster::fromJson(const SheetJson& row) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw SheetFormatError(std::string("cluster \"") + key + "\" is not text");
    return it->get<std::string>();
  };
  auto integer = [&](const char* key) -> std::int64_t {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return 0;
    if (!it->is_number()) throw SheetFormatError(std::string("cluster \"") + key + "\" is not a number");
    // The JSON parser stores integers without a minus sign as unsigned, so these take the route
    // through a double along with fractions, and 3.9 becomes 3. The last line is left for integers
    // written with a minus sign.
    if (it->is_number_unsigned() || it->is_number_float()) return sim::saturatingInt(std::trunc(it->get<double>()));
    return it->get<std::int64_t>();
  };
  AccountCluster c;
  c.id = text("id").value_or("default");
  // The id must be read first, since it stands in for a missing name and decides below whether an
  // unmarked row is the default one. An empty row thus becomes the default cluster, online, with
  // no worlds.
  c.name = text("name").value_or(c.id);
  c.publicUrl = text("publicUrl").value_or("");
  const auto isDefault = row.find("default");
  c.isDefault = isDefault != row.end() && isDefault->is_boolean() ? isDefault->get<bool>() : c.id == "default";
  c.online = text("status").value_or("online") == "online";
  c.worlds = integer("worlds");
  c.players = integer("players");
  c.maxPlayers = integer("maxPlayers");
  if (const auto rates = row.find("rates"); rates != row.end() && rates->is_object()) {
    auto rate = [&](const char* key) {
      const auto it = rates->find(key);
      return it != rates->end() && it->is_number() ? sim::WorldRates::clampRate(it->get<double>()) : 1.0;
    };
    c.xpRate = rate("xp");
    c.dropRate = rate("drop");
    c.proficiencyRate = rate("proficiency");
    c.regenRate = rate("regen");
  }
  return c;
}

AccountSession::AccountSession(Preferences& preferences, SecureStorage& secure, Options options)
    : _preferences(preferences),
      _secure(secure),
      _options(std::move(options)),
      _network(std::make_unique<QNetworkAccessManager>()) {}

// Later callbacks hold a weak pointer to _alive and ask whether it has expired, not what it
// contains. For that reason nothing but the session may keep a shared copy of it.
AccountSession::~AccountSession() {
  *_alive = false;
}

QUrl AccountSession::base() const {
  if (_options.origin) {
    // An origin from the options replaces the stored host entirely. Scheme, host and port are
    // taken over and any path is left behind; -1 is Qt's sign that no port was given.
    if (const auto origin = _options.origin()) {
      QUrl url;
      url.setScheme(origin->scheme());
      url.setHost(origin->host());
      if (origin->port() != -1) url.setPort(origin->port());
      return url;
    }
  }
  const QString host = QString::fromStdString(parseAccountApiHost(apiHost));
  QUrl url;
  // Plain http only to loopback or a host the operator named, as every other
  // link of the client: a password never crosses a network in clear.
  url.setScheme(secureHttpScheme(host));
  url.setHost(host);
  url.setPort(8780);
  return url;
}

AccountError AccountSession::unreachable() const {
  return {accountServerUnreachableMessage(base().host().toStdString())};
}

// Makes one request and runs done once with whatever came back. Status 0 means that no HTTP answer
// arrived; an HTTP error status is passed on as a normal response, so callers must test it. A verb
// other than GET or DELETE is sent as POST, the only kind that carries the body. If the session is
// gone by then, done does not run.
void AccountSession::send(const char* method, const std::string& path, std::optional<SheetJson> body, bool authorised,
                          std::function<void(Response)> done) {
  QUrl url = base();
  // The path and the query are already encoded part by part; keep them as written.
  const auto question = path.find('?');
  url.setPath(QString::fromStdString(path.substr(0, question)), QUrl::StrictMode);
  if (question != std::string::npos) url.setQuery(QString::fromStdString(path.substr(question + 1)), QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // The token is read at the moment of sending. Without one the request still goes out, only
  // without the header, which fetchLeaderboard uses to serve players who are not signed in.
  if (authorised && token)
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*token));
  // When this time runs out Qt aborts the reply, which still emits finished; if no status had
  // arrived by then, it counts as a network error.
  request.setTransferTimeout(_options.requestTimeoutMs);
  const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
  QNetworkReply* reply = nullptr;
  const std::string verb(method);
  if (verb == "GET") {
    reply = _network->get(request);
  } else if (verb == "DELETE") {
    reply = _network->deleteResource(request);
  } else {
    reply = _network->post(request, payload);
  }
  std::weak_ptr<bool> alive = _alive;
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, alive, done = std::move(done)] {
    // Comes before the test of alive, so the reply is released even when the session no longer
    // exists. It must be deferred, because this code runs inside the reply's own signal.
    reply->deleteLater();
    if (alive.expired()) return;
    Response r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r.status == 0) {
      r.networkError = reply->errorString().toStdString();
    } else {
      const QByteArray bytes = reply->readAll();
      r.body = decodeAccountBody(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      if (reply->hasRawHeader("retry-after")) r.retryAfter = reply->rawHeader("retry-after").toStdString();
    }
    done(std::move(r));
  });
}

// Reads the preferences at once, moves credentials under the old keys if a token is there, then
// reads the secure store and, for a signed-in player, the compliance record. Each path that still
// has a session ends in finish, which releases the callers queued by ready.
void AccountSession::load() {
  _loading = true;
  apiHost = _preferences.getString(kHostKey).value_or("127.0.0.1");
  rememberLogin = _preferences.getBool(kRememberKey).value_or(true);
  rememberedUsername = rememberLogin ? _preferences.getString(kRememberedNameKey) : std::nullopt;
  std::weak_ptr<bool> alive = _alive;
  auto finish = [this, alive](std::optional<AccountError> error) {
    if (alive.expired()) return;
    _loading = false;
    // Also set when loading failed: the load is not tried again, and ready hands the stored error
    // to each later caller.
    _loaded = true;
    _loadError = error;
    // The list is moved out before it is run, because a waiting callback may call ready again. The
    // flags are already set, so such a call is answered at once and does not join the list.
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& w : waiting) w(error);
    notifyListeners();
  };
  auto readStored = [this, alive, finish] {
    // The three values are gathered here and copied to the session only after the last read. A
    // failure halfway leaves the session fields as they were.
    auto creds = std::make_shared<AuthCredentials>();
    _secure.read(kTokenKey, [this, alive, finish, creds](auto value, auto error) {
      if (alive.expired()) return;
      if (error) return finish(AccountError{"Secure storage is unavailable: " + *error});
      creds->token = trimmedOrNone(value);
      _secure.read(kIdKey, [this, alive, finish, creds](auto id, auto idError) {
        if (alive.expired()) return;
        if (idError) return finish(AccountError{"Secure storage is unavailable: " + *idError});
        creds->accountId = trimmedOrNone(id);
        _secure.read(kNameKey, [this, alive, finish, creds](auto name, auto nameError) {
          if (alive.expired()) return;
          if (nameError) return finish(AccountError{"Secure storage is unavailable: " + *nameError});
          creds->username = trimmedOrNone(name);
          // Token and id are taken together or not at all. The name is kept either way, so it can
          // still fill in the remembered name.
          token = creds->isLoggedIn() ? creds->token : std::nullopt;
          accountId = creds->isLoggedIn() ? creds->accountId : std::nullopt;
          username = creds->username;
          if (!rememberedUsername && rememberLogin) rememberedUsername = creds->username;
          // The step after this uses loadCompliance and not refreshCompliance: the latter waits on
          // ready, which waits for this load to finish, so neither would ever end.
          if (!signedIn()) return finish(std::nullopt);
          // A remembered session starts with its chat terms, role and blocked
          // names, as a sign-in does; the load stands without them.
          loadCompliance([finish](std::optional<AccountError>) { finish(std::nullopt); });
        });
      });
    });
  };
  // Older builds kept the credentials in the preferences; move them once.
  const auto legacyToken = trimmedOrNone(_preferences.getString(kLegacyKeys[0]));
  const auto legacyId = trimmedOrNone(_preferences.getString(kLegacyKeys[1]));
  const auto legacyName = trimmedOrNone(_preferences.getString(kLegacyKeys[2]));
  auto dropLegacy = [this] {
    for (const char* key : kLegacyKeys) _preferences.remove(key);
    _preferences.flush();
  };
  // Without an old token the old id and name are of no use, so they are removed as well and only
  // the secure store is read.
  if (!legacyToken) {
    dropLegacy();
    return readStored();
  }
  // The old keys go only once the secure store holds their credentials: a
  // failed write keeps them for the next start instead of losing the sign-in.
  auto written = [this, alive, dropLegacy, readStored](std::optional<std::string> error) {
    if (alive.expired()) return;
    if (!error) dropLegacy();
    // Runs after a failed move too, so the session then starts with whatever the secure store
    // holds.
    readStored();
  };
  _secure.write(kTokenKey, *legacyToken, [this, alive, legacyId, legacyName, written](auto error) {
    if (alive.expired()) return;
    if (error) return written(error);
    // A missing id is written as an empty text, which readStored later treats as absent; the
    // player then counts as not signed in.
    _secure.write(kIdKey, legacyId.value_or(""), [this, alive, legacyName, written](auto idError) {
      if (alive.expired()) return;
      if (idError) return written(idError);
      _secure.write(kNameKey, legacyName.value_or(""), written);
    });
  });
}

// The gate before each call that needs the stored session. done may run before this returns, or
// later when the load ends, and it receives the load's error, which the caller must handle or
// deliberately ignore.
void AccountSession::ready(AccountDone done) {
  if (_loaded) return done(_loadError);
  // Queued before load is started, because load can finish before it returns and would then miss
  // this caller.
  _waiting.push_back(std::move(done));
  if (!_loading) load();
}

// Makes the secure store match the fields in memory: it writes all three values when the login is
// to be remembered and is complete, and otherwise removes them. Change the fields first and call
// this afterwards.
void AccountSession::persistAuth(AccountDone done) {
  std::weak_ptr<bool> alive = _alive;
  auto fired = [this, alive, done](std::optional<std::string> error) {
    if (alive.expired()) return;
    // Listeners are told even when the store failed, since the session in memory has changed in
    // either case.
    notifyListeners();
    done(error ? std::optional<AccountError>(AccountError{"Secure storage is unavailable: " + *error}) : std::nullopt);
  };
  if (rememberLogin && token && accountId) {
    // Copies are taken because the writes follow one another, and a sign-out in between could
    // empty the fields.
    const std::string t = *token, id = *accountId, name = username.value_or("");
    _secure.write(kTokenKey, t, [this, alive, id, name, fired](auto error) {
      if (alive.expired()) return;
      if (error) return fired(error);
      _secure.write(kIdKey, id, [this, alive, name, fired](auto idError) {
        if (alive.expired()) return;
        if (idError) return fired(idError);
        _secure.write(kNameKey, name, fired);
      });
    });
    return;
  }
  // Unlike the writes, which stop at the first error, the removals all run. The error from
  // removing the token is the one handed on.
  _secure.remove(kTokenKey, [this, alive, fired](auto error) {
    if (alive.expired()) return;
    _secure.remove(kIdKey, [this, alive, fired, error](auto) {
      if (alive.expired()) return;
      _secure.remove(kNameKey, [fired, error](auto) { fired(error); });
    });
  });
}

// Takes no host: it puts the stored one back to loopback.
void AccountSession::setApiHost() {
  apiHost = parseAccountApiHost("127.0.0.1");
  _preferences.setString(kHostKey, apiHost);
  _preferences.flush();
}

void AccountSession::setRememberLogin(bool remember) {
  rememberLogin = remember;
  _preferences.setBool(kRememberKey, remember);
  if (!remember) {
    rememberedUsername.reset();
    _preferences.remove(kRememberedNameKey);
  }
  _preferences.flush();
  // Switching this off removes the stored credentials but leaves the player signed in for this
  // run. Switching it on stores the current ones.
  persistAuth([](auto) {});
}

// Shared by login and registration, which differ in path, fallback text and accepted statuses.
// path and fallback are kept as plain pointers until the answer arrives, so they must point to
// text that lives that long, such as a literal.
void AccountSession::signIn(const char* path, SheetJson body, const char* fallback, std::vector<int> statuses,
                            AccountDone done) {
  ready([this, path, body = std::move(body), fallback, statuses, done](std::optional<AccountError> loadError) {
    if (loadError) return done(loadError);
    send("POST", path, body, false, [this, fallback, statuses, done, path](Response r) {
      if (r.status == 0) return done(unreachable());
      if (!accepted(r.status, statuses)) return done(accountClientError(r.status, r.body, r.retryAfter, fallback));
      bool wrongType = false;
      auto newToken = textOrNull(r.body, "token", wrongType);
      auto newId = textOrNull(r.body, "accountId", wrongType);
      auto newName = textOrNull(r.body, "username", wrongType);
      // Tested before any field is assigned, so a malformed answer leaves the earlier session
      // untouched.
      if (wrongType) return done(AccountError{fallback});
      token = newToken;
      accountId = newId;
      username = newName;
      const auto terms = r.body.find("chatTermsAccepted");
      // Only a login answer can report the terms as accepted; after a registration the flag is
      // false.
      chatTermsAccepted =
          std::string(path) == "/auth/login" && terms != r.body.end() && terms->is_boolean() && terms->get<bool>();
      if (rememberLogin && username) {
        rememberedUsername = username;
        _preferences.setString(kRememberedNameKey, *username);
      } else {
        rememberedUsername.reset();
        _preferences.remove(kRememberedNameKey);
      }
      _preferences.flush();
      const bool signingIn = std::string(path) == "/auth/login";
      // The new session is already in use at this point. An error from the store therefore reaches
      // done although the player is signed in for this run. The compliance refresh is started but
      // not waited for.
      persistAuth([this, signingIn, done](std::optional<AccountError> error) {
        // The chat terms and the role come with the compliance record; its failure changes nothing here.
        if (signingIn && signedIn()) refreshCompliance([](auto) {});
        done(error);
      });
    });
  });
}

void AccountSession::login(const std::string& user, const std::string& password, AccountDone done) {
  signIn("/auth/login", SheetJson{{"username", user}, {"password", password}}, "Login failed.", {200}, std::move(done));
}

void AccountSession::registerAccount(const std::string& user, const std::string& password, const std::string& email,
                                     AccountDone done) {
  // Registration also accepts 201, the status for something newly created; login takes 200 alone.
  signIn("/auth/register", SheetJson{{"username", user}, {"password", password}, {"email", email}},
         "Account creation failed.", {200, 201}, std::move(done));
}

void AccountSession::resetPassword(const std::string& user, const std::string& email, const std::string& newPassword,
                                   AccountDone done, const std::string& resetCode) {
  ready([this, user, email, newPassword, done, resetCode](std::optional<AccountError> loadError) {
    if (loadError) return done(loadError);
    SheetJson body{{"username", user}, {"email", email}, {"password", newPassword}};
    // A code made only of blanks is left out of the body, so the service sees no code instead of
    // an empty one.
    if (const std::string_view code = sim::trimAscii(resetCode); !code.empty()) body["code"] = std::string(code);
    send("POST", "/auth/reset-password", body, false, [this, done](Response r) {
      if (r.status == 0) return done(unreachable());
      if (r.status != 200) return done(accountClientError(r.status, r.body, r.retryAfter, "Could not reset password."));
      done(std::nullopt);
    });
  });
}

// Each local end of a session comes through here. The fields have to be emptied before persistAuth
// runs, because it is the missing token that makes it delete the stored credentials. The two hooks
// come last, when the session already reads as signed out.
void AccountSession::clearLocalSession(bool forgetLogin, bool clearClientState) {
  if (forgetLogin) {
    rememberedUsername.reset();
    _preferences.remove(kRememberedNameKey);
    _preferences.flush();
  }
  token.reset();
  accountId.reset();
  username.reset();
  chatTermsAccepted = false;
  isAdmin = false;
  // Without this the ten-second pause in ensureAdminRoleLoaded would carry over to the next
  // account.
  lastAdminRoleLoadAttempt.reset();
  // The cluster chosen while signed in is forgotten for this run (the stored
  // choice stays): the next sign-in goes to the default origin.
  setSelectedClusterOrigin(std::nullopt);
  blockedNames.clear();
  persistAuth([](auto) {});
  if (clearAccountData) clearAccountData();
  if (clearClientState && clearAccountBoundState) clearAccountBoundState();
}

void AccountSession::handleAuthRevoked() {
  // The remembered name is kept, as the player did not ask to leave and will probably sign in
  // again.
  clearLocalSession(false);
}

void AccountSession::logout(AccountDone done, bool leaveGame) {
  // An error from loading is passed over: signing out must work even when the store could not be
  // read.
  ready([this, done, leaveGame](std::optional<AccountError>) {
    // With no token there is nothing to revoke at the service, so the local clean-up is all that
    // is done. Otherwise it waits for the answer, because the request needs the token for its
    // header.
    if (!token) {
      clearLocalSession(true, leaveGame);
      return done(std::nullopt);
    }
    // The answer is not read: the local session ends whatever the service says.
    send("POST", "/auth/logout", std::nullopt, true, [this, done, leaveGame](Response) {
      clearLocalSession(true, leaveGame);
      done(std::nullopt);
    });
  });
}

// Asks the service whether the token still holds and sorts the answer into three. Rejected needs a
// clear sign: a 401, a 403, or a 200 whose "valid" is false. A 200 without that field counts as
// valid, and no answer or a status such as 500 gives unknown, so a service in trouble signs nobody
// out.
void AccountSession::checkSessionAfter(int delayMs, std::function<void(AccountSessionCheck)> done) {
  if (!signedIn()) return done(AccountSessionCheck::rejected);
  std::weak_ptr<bool> alive = _alive;
  auto check = [this, alive, done] {
    // The timer is not tied to the session and may fire after it has been destroyed.
    if (alive.expired()) return;
    send("GET", "/auth/validate", std::nullopt, true, [done](Response r) {
      if (r.status == 0) return done(AccountSessionCheck::unknown);
      if (r.status == 200) {
        const auto valid = r.body.find("valid");
        return done(valid != r.body.end() && valid->is_boolean() && !valid->get<bool>() ? AccountSessionCheck::rejected
                                                                                        : AccountSessionCheck::valid);
      }
      done(r.status == 401 || r.status == 403 ? AccountSessionCheck::rejected : AccountSessionCheck::unknown);
    });
  };
  if (delayMs > 0) {
    QTimer::singleShot(delayMs, check);
  } else {
    check();
  }
}

void AccountSession::checkSession(std::function<void(AccountSessionCheck)> done) {
  ready([this, done](std::optional<AccountError>) { checkSessionAfter(0, done); });
}

void AccountSession::signOutIfRejected(std::function<void(bool)> done) {
  checkSession([this, done](AccountSessionCheck check) {
    // Unknown is treated like valid here: a failed connection must not cost the player the
    // sign-in.
    if (check != AccountSessionCheck::rejected) return done(false);
    handleAuthRevoked();
    done(true);
  });
}

// Differs from sendAuthed in what a signed-out player is told: that a login is needed, with
// sessionExpired left false, where sendAuthed reports an expired session.
void AccountSession::sendSignedIn(const char* method, const std::string& path, std::optional<SheetJson> body,
                                  std::function<void(Response, std::optional<AccountError>)> done) {
  ready([this, method, path, body, done](std::optional<AccountError> loadError) {
    if (loadError) return done({}, loadError);
    if (!signedIn()) return done({}, AccountError{kAccountLoginRequiredText, false});
    sendAuthed(method, path, body, done);
  });
}

void AccountSession::sendAuthed(const char* method, const std::string& path, std::optional<SheetJson> body,
                                std::function<void(Response, std::optional<AccountError>)> done) {
  ready([this, method, path, body, done](std::optional<AccountError> loadError) {
    if (loadError) return done({}, loadError);
    sendAuthedLoaded(method, path, body, done);
  });
}

// Does not wait on ready, so that load itself can use it. A 401 is not believed at once: after a
// pause the session is validated, and if it holds, the request is sent a second time. Only a
// rejected check or a second 401 ends the session. Other statuses, 500 included, reach done
// without an error, so each caller must test the status itself.
void AccountSession::sendAuthedLoaded(const char* method, const std::string& path, std::optional<SheetJson> body,
                                      std::function<void(Response, std::optional<AccountError>)> done) {
  if (!signedIn()) return done({}, AccountError{kSessionExpiredText, true});
  send(method, path, body, true, [this, method, path, body, done](Response first) {
    if (first.status == 0) return done(first, unreachable());
    if (first.status != 401) return done(std::move(first), std::nullopt);
    checkSessionAfter(_options.sessionRecheckDelayMs, [this, method, path, body, done](AccountSessionCheck check) {
      // The check got no clear answer, so the call fails as unreachable and the session is kept.
      if (check == AccountSessionCheck::unknown) return done({}, unreachable());
      if (check == AccountSessionCheck::rejected) {
        handleAuthRevoked();
        return done({}, AccountError{kSessionExpiredText, true});
      }
      // The copies of path and body captured above are what make this second sending possible. It
      // is the last one: its 401 leads to sign-out and not to another check.
      send(method, path, body, true, [this, done](Response second) {
        if (second.status == 0) return done(second, unreachable());
        if (second.status != 401) return done(std::move(second), std::nullopt);
        handleAuthRevoked();
        done({}, AccountError{kSessionExpiredText, true});
      });
    });
  });
}

void AccountSession::listCharacters(AccountValueDone<std::vector<ServerCharacterSummary>> done) {
  sendAuthed("GET", "/characters", std::nullopt, [done](Response r, std::optional<AccountError> error) {
    if (error) return done(std::nullopt, error);
    if (r.status != 200)
      return done(std::nullopt, accountClientError(r.status, r.body, r.retryAfter, "Could not load characters."));
    std::vector<ServerCharacterSummary> rows;
    // Rows that cannot be read are skipped, and an answer without a list gives an empty list
    // rather than an error.
    if (const auto list = r.body.find("characters"); list != r.body.end() && list->is_array()) {
      for (const SheetJson& row : *list) {
        if (auto c = serverCharacterFromJson(row)) rows.push_back(std::move(*c));
      }
    }
    done(std::move(rows), std::nullopt);
  });
}

void AccountSession::createCharacter(const std::string& name, const SheetJson& sheet,
                                     AccountValueDone<ServerCharacterSummary> done) {
  sendAuthed("POST", "/characters", SheetJson{{"name", name}, {"sheet", sheet}},
             [done](Response r, std::optional<AccountError> error) {
               if (error) return done(std::nullopt, error);
               if (r.status != 200 && r.status != 201) {
                 AccountError e = accountClientError(r.status, r.body, r.retryAfter, "Could not create character.");
                 if (r.status == 409 && e.nameTaken) e.message = "That name is already taken. Choose another.";
                 return done(std::nullopt, e);
               }
               auto row = serverCharacterFromJson(r.body);
               // A success status alone is not enough: without a usable id the caller could not
               // address the new character.
               if (!row) return done(std::nullopt, AccountError{"Could not create character."});
               done(std::move(row), std::nullopt);
             });
}

void AccountSession::deleteCharacter(const std::string& id, AccountDone done) {
  // The id is encoded, so a slash inside it cannot lead to another path. Any 2xx status counts as
  // deleted.
  sendAuthed("DELETE", "/characters/" + percentEncodePathSegment(id), std::nullopt,
             [done](Response r, std::optional<AccountError> error) {
               if (error) return done(error);
               if (r.status < 200 || r.status > 299) {
                 return done(accountClientError(r.status, r.body, r.retryAfter, "Could not delete character."));
               }
               done(std::nullopt);
             });
}

namespace {

// Both ports, each a real one, or nothing: half a relay is no way to it.
std::optional<AccountRelay> relayNamedIn(const SheetJson& body, std::string host) {
  const auto relay = body.find("relay");
  if (relay == body.end() || !relay->is_object()) return std::nullopt;
  // Returns 0 for a port that is missing, not an integer or out of range, and the test below takes
  // 0 as absent.
  const auto port = [&](const char* key) -> int {
    const auto it = relay->find(key);
    if (it == relay->end() || !it->is_number_integer()) return 0;
    // A huge unsigned value could turn negative or wrap in the cast, so it is first cut to 65536,
    // one past the highest port: 70000 becomes 65536 and then 0.
    const auto value = it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 65536))
                                                : it->get<std::int64_t>();
    return value > 0 && value < 65536 ? static_cast<int>(value) : 0;
  };
  AccountRelay named{.host = std::move(host), .tcpPort = port("tcpPort"), .wsPort = port("wsPort")};
  if (named.tcpPort == 0 || named.wsPort == 0 || named.host.empty()) return std::nullopt;
  return named;
}

}  // namespace

void AccountSession::listWorlds(AccountValueDone<std::vector<AccountWorld>> done) {
  sendAuthed("GET", "/worlds", std::nullopt, [this, done](Response r, std::optional<AccountError> error) {
    if (error) return done(std::nullopt, error);
    if (r.status != 200)
      return done(std::nullopt, accountClientError(r.status, r.body, r.retryAfter, "Could not load worlds."));
    std::vector<AccountWorld> worlds;
    if (const auto list = r.body.find("worlds"); list != r.body.end() && list->is_array()) {
      for (const SheetJson& w : *list) {
        // Without a text id a world cannot be named, so the row is skipped and the rest of the
        // list still loads.
        if (!w.is_object() || !w.contains("shardId") || !w["shardId"].is_string()) continue;
        AccountWorld world;
        // Texts with stray spaces still name their world, host and release.
        world.shardId = std::string(sim::trimAscii(w["shardId"].get_ref<const std::string&>()));
        if (w.contains("host") && w["host"].is_string()) {
          world.host = std::string(sim::trimAscii(w["host"].get_ref<const std::string&>()));
        }
        auto intOf = [&](const char* key, std::int64_t fallback) {
          const auto it = w.find(key);
          if (it == w.end() || !it->is_number()) return fallback;
          // A fraction loses its decimals, and a value that is not a number takes the fallback.
          // Unsigned values pass through saturatingInt because they can exceed the signed range.
          if (it->is_number_float()) return sim::saturatingInt(std::trunc(it->get<double>()));
          return it->is_number_unsigned() ? sim::saturatingInt(static_cast<double>(it->get<std::uint64_t>()))
                                          : it->get<std::int64_t>();
        };
        world.tcpPort = static_cast<int>(intOf("tcpPort", 8770));
        world.wsPort = static_cast<int>(intOf("wsPort", 8771));
        // A world that reports no room (or a count past any real one) still
        // lists as a world with places: a bad figure must not show it full.
        world.maxPlayers = std::clamp<std::int64_t>(intOf("maxPlayers", 70), 1, kMaxWorldPlayers);
        world.minClientSimVersion = intOf("minClientSimVersion", 0);
        world.appBuild = intOf("appBuild", 0);
        if (const auto version = w.find("appVersion"); version != w.end() && version->is_string()) {
          world.appVersion = std::string(sim::trimAscii(version->get_ref<const std::string&>()));
        }
        // A "playerCount" key wins as soon as it is present, even if its value is no number and so
        // reads as 0. Only without the key are the objects in "players" counted.
        if (w.contains("playerCount")) {
          world.playerCount = intOf("playerCount", 0);
        } else if (const auto players = w.find("players"); players != w.end() && players->is_array()) {
          world.playerCount = std::count_if(players->begin(), players->end(), [](const SheetJson& p) { return p.is_object(); });
        }
        // Keeps the figure within what the list can show: -5 becomes 0.
        world.playerCount = std::clamp<std::int64_t>(world.playerCount, 0, kMaxWorldPlayers);
        worlds.push_back(std::move(world));
      }
    }
    // Replaced after each list that loads, also with nothing when the answer names no complete
    // relay. The host is the account service's own, and the field is set before done so that the
    // caller can read it there.
    announcedRelay = relayNamedIn(r.body, base().host().toStdString());
    done(std::move(worlds), std::nullopt);
  });
}

void AccountSession::listClusters(AccountValueDone<std::vector<AccountCluster>> done) {
  ready([this, done](std::optional<AccountError> loadError) {
    if (loadError) return done(std::nullopt, loadError);
    // The list is public: no credentials go with it.
    send("GET", "/clusters", std::nullopt, false, [this, done](Response r) {
      if (r.status == 0) return done(std::nullopt, unreachable());
      // A service that does not know this path is taken to have no clusters, which is an empty
      // list and not an error.
      if (r.status == 404) return done(std::vector<AccountCluster>{}, std::nullopt);
      if (r.status != 200)
        return done(std::nullopt, accountClientError(r.status, r.body, r.retryAfter, "Could not load clusters."));
      std::vector<AccountCluster> clusters;
      const auto list = r.body.find("clusters");
      // A missing list is fine and stays empty; one of another type fails the call.
      if (list != r.body.end() && !list->is_array())
        return done(std::nullopt, AccountError{"Could not load clusters."});
      try {
        if (list != r.body.end()) {
          for (const SheetJson& c : *list) {
            // Entries that are not objects are skipped, but an object with a field of the wrong
            // type throws and fails the whole list.
            if (c.is_object()) clusters.push_back(AccountCluster::fromJson(c));
          }
        }
      } catch (const SheetFormatError&) {
        return done(std::nullopt, AccountError{"Could not load clusters."});
      }
      done(std::move(clusters), std::nullopt);
    });
  });
}

void AccountSession::fetchLeaderboard(const LeaderboardQuery& query,
                                      AccountValueDone<std::vector<LeaderboardEntry>> done) {
  ready([this, query, done](std::optional<AccountError> loadError) {
    if (loadError) return done(std::nullopt, loadError);
    // Every value is percent-encoded: a class id or skill name is never read as query syntax.
    std::string path = "/leaderboard";
    char sep = '?';
    // The separator starts as "?" and turns into "&" after the first pair, so no parameters leave
    // a bare path and two give "?a=1&b=2".
    for (const auto& [key, value] : query.toQueryParameters()) {
      path += sep + percentEncodePathSegment(key) + "=" + percentEncodePathSegment(value);
      sep = '&';
    }
    // Calls send directly and so needs no sign-in; the token goes along if there is one. A 401
    // ends the session here at once, without the second check that sendAuthedLoaded makes.
    send("GET", path, std::nullopt, true, [this, done](Response r) {
      if (r.status == 0) return done(std::nullopt, unreachable());
      if (r.status == 401) {
        handleAuthRevoked();
        return done(std::nullopt, AccountError{kSessionExpiredText, true});
      }
      if (r.status != 200)
        return done(std::nullopt, accountClientError(r.status, r.body, r.retryAfter, "Could not load leaderboard."));
      std::vector<LeaderboardEntry> rows;
      const auto list = r.body.find("entries");
      if (list != r.body.end() && !list->is_array()) {
        return done(std::nullopt, AccountError{"Could not load leaderboard."});
      }
      if (list != r.body.end()) {
        for (const SheetJson& row : *list) {
          if (row.is_object()) rows.push_back(LeaderboardEntry::fromJson(row));
        }
      }
      done(std::move(rows), std::nullopt);
    });
  });
}

// The form for use outside load: it waits for the stored session and then does the same as
// loadCompliance.
void AccountSession::refreshCompliance(AccountDone done) {
  ready([this, done](std::optional<AccountError> loadError) {
    if (loadError) return done(loadError);
    loadCompliance(done);
  });
}

void AccountSession::loadCompliance(AccountDone done) {
  sendAuthedLoaded(
      "GET", "/account/compliance", std::nullopt, [this, done](Response r, std::optional<AccountError> error) {
        if (error) return done(error);
        // Returns before any field is touched, so after a failure the last known terms, role and
        // blocked names remain.
        if (r.status != 200)
          return done(accountClientError(r.status, r.body, r.retryAfter, "Could not load account settings."));
        const auto terms = r.body.find("chatTermsAccepted");
        // A read sent before this account accepted the rules here can answer
        // after the acceptance did: it never takes the acceptance back.
        chatTermsAccepted = chatTermsAccepted || (terms != r.body.end() && terms->is_boolean() && terms->get<bool>());
        const auto role = r.body.find("role");
        // Set anew from each answer, so a role that was taken away is lost on the next refresh.
        // The terms flag above, in contrast, can only go from false to true here.
        isAdmin = role != r.body.end() && role->is_string() && role->get<std::string>() == "admin";
        // The service's list replaces the local one entirely; an answer without the list leaves no
        // blocked names.
        blockedNames.clear();
        if (const auto names = r.body.find("blockedNames"); names != r.body.end() && names->is_array()) {
          for (const SheetJson& n : *names) {
            if (n.is_string()) blockedNames.push_back(n.get<std::string>());
          }
        }
        notifyListeners();
        done(std::nullopt);
      });
}

void AccountSession::acceptChatTerms(AccountDone done) {
  sendSignedIn("POST", "/account/chat-terms", std::nullopt, [this, done](Response r, std::optional<AccountError> error) {
    if (error) return done(error);
    if (r.status != 200) return done(accountClientError(r.status, r.body, r.retryAfter, "Could not save chat rules."));
    // Set only after the service has confirmed it, so a failed call does not open the chat.
    chatTermsAccepted = true;
    done(std::nullopt);
  });
}

void AccountSession::checkChatTermsAccepted(std::function<void(bool)> done) {
  if (chatTermsAccepted) return done(true);
  // The refresh's error is not passed on: if it fails, the flag is still false and the answer is
  // no.
  refreshCompliance([this, done](std::optional<AccountError>) { done(chatTermsAccepted); });
}

void AccountSession::reportChatMessage(const std::string& characterName, const std::string& channel,
                                       const std::string& text, AccountDone done) {
  sendSignedIn("POST", "/account/chat-reports",
             SheetJson{{"characterName", characterName}, {"channel", channel}, {"messageText", text}},
             [done](Response r, std::optional<AccountError> error) {
               if (error) return done(error);
               if (r.status != 200 && r.status != 201) {
                 return done(accountClientError(r.status, r.body, r.retryAfter, "Could not report that message."));
               }
               done(std::nullopt);
             });
}

void AccountSession::blockCharacter(const std::string& characterName, AccountDone done) {
  // done receives the outcome of the refresh that follows, so when it reports success blockedNames
  // already holds the new entry as the service keeps it.
  sendSignedIn("POST", "/account/blocks", SheetJson{{"characterName", characterName}},
             [this, done](Response r, std::optional<AccountError> error) {
               if (error) return done(error);
               if (r.status != 200) {
                 return done(accountClientError(r.status, r.body, r.retryAfter, "Could not block that player."));
               }
               // The service's list is the one kept: it trims, folds case and bounds it.
               refreshCompliance(done);
             });
}

// Calls done in each case, so the caller has to look at isAdmin afterwards. Nothing is sent when
// the player is signed out or already known to be an admin.
void AccountSession::ensureAdminRoleLoaded(std::function<void()> done) {
  ready([this, done](std::optional<AccountError>) {
    if (!signedIn() || isAdmin) return done();
    const sim::Timestamp now = _options.clock ? _options.clock() : utcNow();
    // At most one refresh starts in ten seconds: of calls at 0, 4 and 11 seconds, the first and
    // the last send. The time is stored before the request goes out, so failed attempts and ones
    // still under way count too.
    if (lastAdminRoleLoadAttempt && now - *lastAdminRoleLoadAttempt < std::chrono::seconds(10)) return done();
    lastAdminRoleLoadAttempt = now;
    refreshCompliance([done](std::optional<AccountError>) { done(); });
  });
}

void AccountSession::explainAdminRefusal(std::function<void(std::string)> done) {
  ready([this, done](std::optional<AccountError>) {
    if (!signedIn()) return done("You are not signed in, so your account role cannot be checked.");
    // Read before the refresh, which can end the session and with it the chosen cluster, so the
    // message names the service that was asked.
    const std::string host = base().host().toStdString();
    refreshCompliance([this, done, host](std::optional<AccountError> error) {
      if (error) return done("Could not load your account role from " + host + ": " + error->message);
      if (isAdmin) return done("Your admin role from " + host + " has loaded now. Send the command again.");
      done("The account service at " + host + " has " + username.value_or("this account") +
           " as a player, not an admin.");
    });
  });
}

void AccountSession::deleteAccount(const std::string& password, AccountValueDone<std::string> done) {
  sendSignedIn("POST", "/account/delete", SheetJson{{"password", password}},
             [this, done](Response r, std::optional<AccountError> error) {
               if (error) return done(std::nullopt, error);
               if (r.status != 200) {
                 return done(std::nullopt,
                             accountClientError(r.status, r.body, r.retryAfter, "Could not delete the account."));
               }
               // The moment is handed on in UTC; a time the service wrote in
               // another zone, or one that does not read as a time at all,
               // must not reach the player as it came.
               std::optional<sim::Timestamp> at;
               if (const auto it = r.body.find("scheduledAt"); it != r.body.end() && it->is_string()) {
                 at = sim::parseIsoTimestamp(it->get<std::string>());
               }
               // Without a readable time the answer is 30 days from now, 24 * 30 = 720 hours.
               if (!at) at = utcNow() + std::chrono::hours(24 * 30);
               // The account is on its way out, so the remembered name goes too. This happens
               // before done, which therefore finds the player signed out.
               clearLocalSession(true);
               done(sim::formatIsoTimestamp(*at), std::nullopt);
             });
}

}  // namespace quill::client
