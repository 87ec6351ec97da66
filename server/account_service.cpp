#include "server/account_service.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <string_view>
#include <nlohmann/json.hpp>

#include "server/session_tokens.h"
#include "server/stores.h"
#include "sim/core/clock.h"
#include "sim/core/text.h"
#include "sim/core/timestamp.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"
#include "sim/server/content_filter.h"
#include "sim/server/leaderboard_stats.h"
#include "sim/server/starting_kit.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {
namespace {

using sim::wire::Json;

constexpr std::size_t kMaxSheetChars = 524'288;

HttpReply reply(int status, const Json& body) { return {status, sim::wire::dumpWireJson(body), {}}; }
// The client turns the codes it knows into sentences and shows any other
// code as it stands, so the codes of this service's own refusals are sentences.
HttpReply error(int status, std::string_view code) { return reply(status, Json{{"error", std::string(code)}}); }

constexpr std::string_view kAccountTaken = "That username or email is already in use.";
constexpr std::string_view kResetCodeSent =
    "If the name and e-mail belong to an account, a reset code was sent to that e-mail. Send it with the new "
    "password.";

HttpReply tooManyAttempts(std::int64_t waitSeconds) {
  HttpReply r = reply(429, Json{{"error", "too many attempts"}, {"retryAfterSeconds", waitSeconds}});
  r.headers.emplace_back("Retry-After", std::to_string(waitSeconds));
  return r;
}

// The methods each path answers; a path missing here is unknown.
std::string_view allowedMethods(std::string_view path) {
  if (path == "/auth/register" || path == "/auth/login" || path == "/auth/reset-password" || path == "/auth/logout" ||
      path == "/account/chat-terms" || path == "/account/blocks" || path == "/account/chat-reports" ||
      path == "/account/delete") {
    return "POST";
  }
  if (path == "/auth/validate" || path == "/worlds" || path == "/clusters" || path == "/leaderboard" ||
      path == "/account/compliance") {
    return "GET";
  }
  if (path == "/characters") return "GET, POST";
  if (path.starts_with("/characters/") && path.size() > std::string_view("/characters/").size() &&
      path.find('/', std::string_view("/characters/").size()) == std::string_view::npos) {
    return "DELETE";
  }
  return {};
}

bool methodAllowed(std::string_view allowed, std::string_view method) {
  while (!allowed.empty()) {
    const std::size_t comma = allowed.find(',');
    if (sim::trimAscii(allowed.substr(0, comma)) == method) return true;
    if (comma == std::string_view::npos) break;
    allowed.remove_prefix(comma + 1);
  }
  return false;
}

// Text a person typed for a name: valid UTF-8 with no control characters,
// which would break a log line or a chat row.
bool plainText(std::string_view t) {
  return sim::isValidUtf8(t) && std::none_of(t.begin(), t.end(), [](char c) {
           const auto u = static_cast<unsigned char>(c);
           return u < 0x20 || u == 0x7F;
         });
}

// A character's name as the store keeps it: ASCII letters and digits in at
// most three words with single spaces, starting with a letter, 3 to 16
// characters. Uniqueness ignores case only for ASCII, and look-alike letters
// of other scripts would let one player pass for another.
bool validCharacterName(std::string_view n) {
  if (n.size() < 3 || n.size() > 16) return false;
  if (!((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= 'A' && n[0] <= 'Z'))) return false;
  int words = 1;
  for (std::size_t i = 0; i < n.size(); ++i) {
    const char c = n[i];
    if (c == ' ') {
      if (n[i - 1] == ' ' || i + 1 == n.size()) return false;
      ++words;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return words <= 3;
}

// A reset code as typed back: case, spaces and the dashes between its groups do not count.
std::string normalizedCode(std::string_view code) {
  std::string out;
  for (const char c : code) {
    if (c == '-' || c == ' ' || c == '\t') continue;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

// 80 random bits in four groups: its stored hash is beyond guessing offline.
std::string newResetCode() {
  const std::string hex = randomHex(10);
  return hex.substr(0, 5) + "-" + hex.substr(5, 5) + "-" + hex.substr(10, 5) + "-" + hex.substr(15, 5);
}

constexpr std::size_t kUsernameMaxLength = 32;

// A user name as typed, fit for the operator's log: without control
// characters and no longer than the field, so a guess can carry neither
// escapes nor a page of text into it. Bytes that are not UTF-8 become "?".
std::string loggedUsername(std::string_view typed) {
  const bool utf8 = sim::isValidUtf8(typed);
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < typed.size() && chars < kUsernameMaxLength;) {
    const auto lead = static_cast<unsigned char>(typed[i]);
    std::size_t n = 1;
    if (utf8 && lead >= 0xC0) n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string_view piece = typed.substr(i, n);
    i += n;
    if (lead < 0x20 || lead == 0x7F) continue;
    if (n == 2 && lead == 0xC2 && static_cast<unsigned char>(piece[1]) <= 0x9F) continue;  // a C1 control
    if (utf8 || lead < 0x80) {
      out += piece;
    } else {
      out += '?';
    }
    ++chars;
  }
  return out;
}

std::optional<std::string> text(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool validUsername(std::string_view u) {
  if (u.size() < 6 || u.size() > kUsernameMaxLength) return false;
  return std::all_of(u.begin(), u.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool validPassword(std::string_view p) {
  const std::size_t n = sim::utf16Length(p);
  return n >= 7 && n <= 128 && sim::isValidUtf8(p);
}

bool validEmail(std::string_view e) {
  if (e.size() < 3 || e.size() > 254) return false;
  const std::size_t at = e.find('@');
  if (at == 0 || at == std::string_view::npos || e.find('@', at + 1) != std::string_view::npos) return false;
  const std::size_t dot = e.find('.', at);
  return dot != std::string_view::npos && dot > at + 1 && dot + 1 < e.size() &&
         e.find_first_of(" \t\r\n") == std::string_view::npos;
}

std::string sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

Json characterJson(const CharacterRecord& c) {
  Json j = Json::object();
  j["id"] = c.characterId;
  j["name"] = sim::wire::writeString(c.name);
  j["worldId"] = c.worldId;
  j["createdAt"] = sim::formatIsoTimestamp(sim::timestampFromMillis(c.createdAtMs));
  j["sheet"] = c.sheet.is_object() ? c.sheet : Json::object();
  return j;
}

std::string bearer(const std::string& header) {
  constexpr std::string_view prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return {};
  return header.substr(prefix.size());
}

}  // namespace

AccountService::AccountService(ServerStore& store, SessionTokenSigner& tokens, const sim::Clock& clock,
                               sim::WorldSimLog& log, const sim::ContentFilter& filter, AccountServiceOptions options)
    : _store(&store), _tokens(&tokens), _clock(&clock), _log(&log), _filter(&filter), _options(std::move(options)) {
  if (!_options.deliverResetCode) {
    // The operator hands the code to the owner of the account's e-mail; it
    // proves nothing by itself without the name and e-mail that go with it.
    // The code is a secret: the log, which more eyes read, never holds it.
    _options.deliverResetCode = [this](const std::string& username, const std::string& email, const std::string& code) {
      writeToOutbox(username, email, code);
    };
  }
}

void AccountService::writeToOutbox(const std::string& username, const std::string& email, const std::string& code) {
  const std::string& path = _options.resetCodeOutbox;
  bool written = false;
  if (!path.empty()) {
    const std::lock_guard lock(_outboxMutex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // An outbox made by hand with a wider mode is narrowed before a code goes in.
      const std::string line = sim::formatIsoTimestamp(_clock->now()) + " username=" + username + " email=" + email +
                               " code=" + code + "\n";
      written = ::fchmod(fd, 0600) == 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      ::close(fd);
    }
  }
  if (written) {
    _log->warn("password reset code issued", {{"username", username}, {"outbox", path}});
  } else {
    _log->error("password reset code not delivered", {{"username", username}, {"outbox", path}});
  }
}

std::optional<std::int64_t> AccountService::limited(const std::string& key, int allowed, std::int64_t windowMs) {
  if (allowed <= 0) return std::nullopt;
  const std::lock_guard lock(_attemptsMutex);
  const std::int64_t now = _clock->nowMillis();
  const auto it = _attempts.find(key);
  if (it == _attempts.end()) return std::nullopt;
  if (now - it->second.windowStartMs >= windowMs) {
    _attempts.erase(it);
    return std::nullopt;
  }
  if (it->second.failures < allowed) return std::nullopt;
  return (it->second.windowStartMs + windowMs - now + 999) / 1000;
}

void AccountService::noteFailure(const std::string& key, std::int64_t windowMs) {
  const std::lock_guard lock(_attemptsMutex);
  const std::int64_t now = _clock->nowMillis();
  // Old windows go first, so the table cannot grow with every address that ever tried.
  if (_attempts.size() > 100'000) {
    const std::int64_t longest = std::max(_options.attemptWindowMs, _options.registrationWindowMs);
    std::erase_if(_attempts, [&](const auto& kv) { return now - kv.second.lastFailureMs >= longest; });
  }
  Attempts& a = _attempts[key];
  if (a.failures == 0 || now - a.windowStartMs >= windowMs) a = Attempts{.windowStartMs = now, .lastFailureMs = now};
  a.lastFailureMs = now;
  ++a.failures;
}

std::optional<std::int64_t> AccountService::admitTry(const std::string& pairKey, const std::string& addressKey) {
  const std::lock_guard lock(_attemptsMutex);
  const std::int64_t now = _clock->nowMillis();
  // The window runs from the last failure: a guesser that keeps on never
  // sees its count fall back to nothing.
  const auto live = [&](const std::string& key) -> Attempts* {
    const auto it = _attempts.find(key);
    if (it == _attempts.end()) return nullptr;
    if (now - it->second.lastFailureMs >= _options.attemptWindowMs) {
      _attempts.erase(it);
      return nullptr;
    }
    return &it->second;
  };
  const auto secondsLeft = [&](std::int64_t sinceMs, std::int64_t waitMs) -> std::optional<std::int64_t> {
    const std::int64_t left = sinceMs + waitMs - now;
    if (left <= 0) return std::nullopt;
    return (left + 999) / 1000;
  };
  Attempts* address = live(addressKey);
  Attempts* pair = live(pairKey);
  // Past its share the address as a whole is paced, whatever name it tries:
  // each try of a fresh name costs a hash like any other, and a name never
  // tried before is all a guesser over many names needs.
  const bool addressOver = address != nullptr && address->failures >= _options.attemptsPerAddressWindow;
  if (addressOver) {
    if (const auto wait = secondsLeft(std::max(address->lastFailureMs, address->lastTryMs), _options.addressPaceMs)) {
      return wait;
    }
  }
  if (pair != nullptr) {
    const int over = pair->failures - std::max(addressOver ? 1 : _options.attemptsPerWindow, 1);
    if (over >= 0) {
      const std::int64_t waitMs = std::min<std::int64_t>(_options.slowdownCapMs, 1000LL << std::min(over, 20));
      if (const auto wait = secondsLeft(std::max(pair->lastFailureMs, pair->lastTryMs), waitMs)) return wait;
    }
  }
  // The try holds its place while it hashes, so tries sent at once cannot all
  // pass through the same opening.
  if (address != nullptr) address->lastTryMs = now;
  if (pair != nullptr) pair->lastTryMs = now;
  return std::nullopt;
}

int AccountService::failuresFrom(const std::string& address) {
  const std::lock_guard lock(_attemptsMutex);
  const auto it = _attempts.find("addr:" + address);
  if (it == _attempts.end() || _clock->nowMillis() - it->second.lastFailureMs >= _options.attemptWindowMs) return 0;
  return it->second.failures;
}

void AccountService::forget(const std::string& key) {
  const std::lock_guard lock(_attemptsMutex);
  _attempts.erase(key);
}

void AccountService::purgeWhenDue() {
  const std::int64_t now = _clock->nowMillis();
  {
    const std::lock_guard lock(_purgeMutex);
    if (_lastPurgeMs != 0 && now - _lastPurgeMs < 60'000) return;
    _lastPurgeMs = now;
  }
  const std::size_t removed = _store->purgeExpired(now);
  if (removed > 0) _log->info("accounts deleted", {{"count", std::to_string(removed)}});
}

const std::string& AccountService::decoyHash() {
  std::call_once(_decoyOnce, [this] { _decoyHash = hashPassword(randomHex(16), _options.passwordCost); });
  return _decoyHash;
}

std::string AccountService::issueToken(const std::string& accountId, std::string& sessionId) {
  sessionId = randomHex(16);
  const std::int64_t now = _clock->nowMillis();
  return _tokens->issue({.accountId = accountId,
                         .characterId = "*",
                         .sessionId = sessionId,
                         .issuedAtMs = now,
                         .expiresAtMs = now + _options.tokenLifetimeMs});
}

std::optional<AccountService::Caller> AccountService::caller(const HttpRequestView& request) {
  const std::string token = bearer(request.authorization);
  if (token.empty()) return std::nullopt;
  const auto claims = _tokens->verify(token);
  if (!claims || _store->isSessionRevoked(claims->sessionId)) return std::nullopt;
  const auto account = _store->accountById(claims->accountId);
  if (!account || account->deletionAtMs || claims->issuedAtMs < account->sessionsValidFromMs) return std::nullopt;
  return Caller{claims->accountId, claims->sessionId, claims->expiresAtMs};
}

std::optional<std::string> AccountService::accountOf(const std::string& token) {
  try {
    HttpRequestView view;
    const std::string header = "Bearer " + token;
    view.authorization = header;
    const auto who = caller(view);
    if (!who) return std::nullopt;
    return who->accountId;
  } catch (const StoreError& e) {
    _log->error("token check failed", {{"cause", e.what()}});
    return std::nullopt;
  }
}

std::optional<sim::SimPlayerIdentity> AccountService::authenticate(const std::string& token,
                                                                   const std::optional<std::string>& characterId) {
  try {
    const auto claims = _tokens->verify(token);
    if (!claims || !characterId || _store->isSessionRevoked(claims->sessionId)) return std::nullopt;
    if (claims->characterId != "*" && claims->characterId != *characterId) return std::nullopt;
    const auto account = _store->accountById(claims->accountId);
    const auto character = _store->characterById(*characterId);
    if (!account || account->deletionAtMs || claims->issuedAtMs < account->sessionsValidFromMs || !character ||
        character->accountId != account->accountId) {
      return std::nullopt;
    }
    return sim::SimPlayerIdentity{account->accountId, character->characterId, claims->sessionId, character->name,
                                  account->role == "admin", character->worldId, claims->issuedAtMs};
  } catch (const StoreError& e) {
    _log->error("token check failed", {{"cause", e.what()}});
    return std::nullopt;
  }
}

HttpReply AccountService::handle(const HttpRequestView& r) {
  try {
    // Unknown paths and wrong methods are told apart before any token is
    // looked at, so a caller learns what it did wrong, not that it lacks a session.
    const std::string_view allowed = allowedMethods(r.path);
    if (allowed.empty()) return error(404, "not found");
    if (!methodAllowed(allowed, r.method)) {
      HttpReply refused = error(405, "method not allowed");
      refused.headers.emplace_back("Allow", std::string(allowed));
      return refused;
    }
    purgeWhenDue();
    Json body = Json::object();
    if (!r.body.empty()) {
      try {
        body = sim::wire::parseWireJson(r.body);
      } catch (const sim::wire::WireDecodeError&) {
        return error(400, "invalid request");
      }
    }
    return route(r, body);
  } catch (const StoreError& e) {
    _log->error("account request failed", {{"path", r.path}, {"cause", e.what()}});
    return error(500, "server error");
  }
}

HttpReply AccountService::route(const HttpRequestView& r, const Json& body) {
  if (r.path == "/auth/register") return registerAccount(body, r.remoteAddress);
  if (r.path == "/auth/login") return login(body, r.remoteAddress);
  if (r.path == "/auth/reset-password") return resetPassword(body, r.remoteAddress);
  if (r.path == "/clusters") {
    const auto& source = _options.clusterWorlds ? _options.clusterWorlds : _options.worlds;
    const Json worlds = source ? source() : Json::array();
    std::int64_t players = 0, maxPlayers = 0;
    for (const Json& w : worlds) {
      players += w.value("playerCount", std::int64_t{0});
      maxPlayers += w.value("maxPlayers", std::int64_t{0});
    }
    Json cluster{{"id", "default"},       {"name", "default"},
                 {"publicUrl", ""},       {"default", true},
                 {"status", "online"},    {"worlds", worlds.size()},
                 {"players", players},    {"maxPlayers", maxPlayers}};
    return reply(200, Json{{"clusters", Json::array({cluster})}});
  }
  const std::optional<Caller> who = caller(r);
  if (!who) return error(401, "unauthorized");
  if (r.path == "/auth/validate") return reply(200, Json{{"valid", true}, {"accountId", who->accountId}});
  if (r.path == "/auth/logout") {
    _store->revokeSession(who->sessionId, who->expiresAtMs);
    // The token no longer signs in, and the player it let into a world goes as well.
    if (_options.sessionEnded) _options.sessionEnded(who->accountId, who->sessionId);
    return reply(200, Json::object());
  }
  if (r.path == "/characters") return r.method == "GET" ? listCharacters(*who) : createCharacter(*who, body);
  if (r.path.starts_with("/characters/")) {
    return deleteCharacter(*who, r.path.substr(std::string_view("/characters/").size()));
  }
  if (r.path == "/worlds") {
    Json listed{{"worlds", _options.worlds ? _options.worlds() : Json::array()}};
    if (_options.relay) {
      if (Json relay = _options.relay(); relay.is_object()) listed["relay"] = std::move(relay);
    }
    return reply(200, listed);
  }
  if (r.path == "/account/compliance") {
    const auto account = _store->accountById(who->accountId);
    if (!account) return error(401, "unauthorized");
    Json blocked = Json::array();
    for (const std::string& name : _store->blockedNames(who->accountId)) blocked.push_back(sim::wire::writeString(name));
    return reply(200, Json{{"chatTermsAccepted", account->chatTermsAccepted},
                           {"role", account->role},
                           {"blockedNames", std::move(blocked)}});
  }
  if (r.path == "/account/blocks") return block(*who, body);
  if (r.path == "/leaderboard") return leaderboard(*who, r.query);
  if (r.path == "/account/chat-terms") {
    _store->setChatTermsAccepted(who->accountId);
    return reply(200, Json::object());
  }
  if (r.path == "/account/chat-reports") {
    const auto name = text(body, "characterName"), channel = text(body, "channel"), line = text(body, "messageText");
    if (!name || !channel || !line || !plainText(*name)) return error(400, "invalid request");
    if (*channel != "say" && *channel != "yell" && *channel != "whisper") return error(400, "invalid request");
    _log->warn("chat report", {{"reporter", who->accountId},
                               {"character", sim::truncateUtf16(*name, 64)},
                               {"channel", *channel},
                               {"text", sim::truncateUtf16(*line, 255)}});
    return reply(201, Json::object());
  }
  return deleteAccount(*who, body);  // "/account/delete", the last path the table allows
}

HttpReply AccountService::deleteCharacter(const Caller& who, const std::string& characterId) {
  const auto character = _store->characterById(characterId);
  if (!character || character->accountId != who.accountId) return error(404, "not found");
  // A character in play would be saved again by its world after it is gone.
  if (const auto held = _store->lease(characterId); held && held->expiresAtMs > _clock->nowMillis()) {
    return error(409, "That character is in a world now. Log it out and try again.");
  }
  if (!_store->deleteCharacter(who.accountId, characterId)) return error(404, "not found");
  return {204, "", {}};
}

HttpReply AccountService::registerAccount(const Json& body, const std::string& address) {
  const auto username = text(body, "username"), password = text(body, "password"), email = text(body, "email");
  if (!username || !password || !email) return error(400, "invalid request");
  // Each account costs a password hash and a row: one address cannot make them without end.
  const std::string addressKey = "register:" + address;
  if (const auto wait = limited(addressKey, _options.registrationsPerWindow, _options.registrationWindowMs)) {
    return tooManyAttempts(*wait);
  }
  const std::string name(sim::trimAscii(*username));
  if (!validUsername(name)) return error(400, "invalid username");
  if (!validPassword(*password)) return error(400, "invalid password");
  const std::string mail = sim::toLowerAscii(sim::trimAscii(*email));
  if (!validEmail(mail)) return error(400, "invalid email");
  if (!_filter->nameAllowed(name)) return error(400, "name not allowed");
  // A taken name or e-mail is told before any hash is spent, counts against
  // the address as a made account does, and gets one answer for both, so a
  // stranger learns no more than that the pair cannot be used.
  const auto taken = [&] {
    noteFailure(addressKey, _options.registrationWindowMs);
    return error(409, kAccountTaken);
  };
  if (_store->accountTaken(name, mail)) return taken();
  AccountRecord a{.accountId = "acc-" + randomHex(12),
                  .username = name,
                  .email = mail,
                  .passwordHash = hashPassword(*password, _options.passwordCost),
                  .createdAtMs = _clock->nowMillis()};
  if (namedAdmin(name)) a.role = "admin";
  // Another sign-up may have taken the name while this one hashed.
  if (!_store->createAccount(a)) return taken();
  noteFailure(addressKey, _options.registrationWindowMs);
  std::string sessionId;
  const std::string token = issueToken(a.accountId, sessionId);
  _log->info("account registered", {{"accountId", a.accountId}, {"username", name}, {"role", a.role}});
  return reply(201, Json{{"token", token}, {"accountId", a.accountId}, {"username", name}});
}

bool AccountService::namedAdmin(const std::string& username) const {
  const std::string key = sim::toLowerAscii(sim::trimAscii(username));
  return std::any_of(_options.admins.begin(), _options.admins.end(),
                     [&](const std::string& admin) { return sim::toLowerAscii(sim::trimAscii(admin)) == key; });
}

HttpReply AccountService::login(const Json& body, const std::string& address) {
  const auto username = text(body, "username"), password = text(body, "password");
  // Every refusal is told to the operator by the name tried and the peer,
  // never by the password.
  const auto refused = [&](HttpReply answer, std::string_view reason) {
    _log->writeLimited("sign-in failed", sim::LogLevel::warn, "sign-in failed",
                       {{"reason", reason}, {"username", loggedUsername(username.value_or(""))}, {"peer", address}});
    return answer;
  };
  if (!username || !password) return refused(error(400, "invalid request"), "invalid request");
  const std::string pairKey = "login:" + sim::toLowerAscii(sim::trimAscii(*username)) + "|" + address;
  const std::string addressKey = "addr:" + address;
  if (const auto wait = admitTry(pairKey, addressKey)) return refused(tooManyAttempts(*wait), "too many attempts");
  const auto account = _store->accountByName(std::string(sim::trimAscii(*username)));
  // An unknown name is checked against a hash of the same cost, so the
  // answer's time does not tell whether the name has an account.
  const bool known = account && !account->deletionAtMs;
  const bool matches = verifyPassword(*password, known ? account->passwordHash : decoyHash());
  if (!known || !matches) {
    noteFailure(pairKey);
    noteFailure(addressKey);
    return refused(error(401, "invalid credentials"), "invalid credentials");
  }
  forget(pairKey);
  std::string sessionId;
  const std::string token = issueToken(account->accountId, sessionId);
  return reply(200, Json{{"token", token},
                         {"accountId", account->accountId},
                         {"username", account->username},
                         {"chatTermsAccepted", account->chatTermsAccepted}});
}

HttpReply AccountService::resetPassword(const Json& body, const std::string& address) {
  const auto username = text(body, "username"), email = text(body, "email"), password = text(body, "password");
  if (!username || !email || !password) return error(400, "invalid request");
  std::optional<std::string> code;
  if (const auto it = body.find("code"); it != body.end() && !it->is_null()) {
    if (!it->is_string() || it->get_ref<const std::string&>().size() > 64) return error(400, "invalid request");
    code = it->get<std::string>();
  }
  // Counted per name and address as sign-ins are, so no stranger can keep the owner from a reset.
  const std::string accountKey = "reset:" + sim::toLowerAscii(sim::trimAscii(*username)) + "|" + address;
  const std::string addressKey = "addr:" + address;
  if (const auto wait = admitTry(accountKey, addressKey)) return tooManyAttempts(*wait);
  // Told before the account is looked up: told after, it would say the name and e-mail match.
  if (!validPassword(*password)) return error(400, "invalid password");
  const auto account = _store->accountByName(std::string(sim::trimAscii(*username)));
  const bool matches =
      account && !account->deletionAtMs && account->email == sim::toLowerAscii(sim::trimAscii(*email));
  // A name and e-mail that match no account are answered as a pair that
  // does, and counted alike, so a stranger cannot learn which pairs exist.
  noteFailure(accountKey);
  noteFailure(addressKey);
  if (!code || code->empty()) {
    // Name and e-mail alone prove nothing: a one-time code goes to the
    // operator (or the mail hook), and only that code lets the reset through.
    // Each code asked for counts against the name, so a stranger cannot
    // flood its owner's mailbox.
    if (matches) {
      const std::string issued = newResetCode();
      _store->putResetCode(account->accountId, sha256Hex(normalizedCode(issued)),
                           _clock->nowMillis() + _options.resetCodeLifetimeMs);
      _options.deliverResetCode(account->username, account->email, issued);
    }
    return error(403, kResetCodeSent);
  }
  const auto stored = matches ? _store->takeResetCode(account->accountId, _clock->nowMillis()) : std::nullopt;
  const std::string given = sha256Hex(normalizedCode(*code));
  if (!stored || stored->size() != given.size() || CRYPTO_memcmp(stored->data(), given.data(), given.size()) != 0) {
    return error(403, "The reset code is wrong or has expired. Ask for a new one.");
  }
  forget(accountKey);
  const std::int64_t now = _clock->nowMillis();
  _store->setPasswordHash(account->accountId, hashPassword(*password, _options.passwordCost));
  // Whoever knew the old password may hold a session it opened: those end here.
  _store->revokeSessionsBefore(account->accountId, now);
  if (_options.sessionsVoided) _options.sessionsVoided(account->accountId, now);
  _log->info("password reset", {{"accountId", account->accountId}});
  return reply(200, Json::object());
}

namespace {

// One query-string value, percent-decoded; none when absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) {
      const std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      std::string out;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          out += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
          out += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        } else {
          out += raw[i];
        }
      }
      return out;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::int64_t integerOf(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

}  // namespace

HttpReply AccountService::leaderboard(const Caller& who, const std::string& query) {
  const std::string category = queryValue(query, "category").value_or("level");
  if (category != "level" && category != "proficiency" && category != "pvpKillsWeek") return error(400, "invalid request");
  const std::string skill = queryValue(query, "skill").value_or("sword");
  const auto& rated = sim::LeaderboardStats::ratedSkills();
  if (std::find(rated.begin(), rated.end(), skill) == rated.end()) return error(400, "invalid request");
  const std::optional<std::string> classFilter = queryValue(query, "class");
  std::int64_t limit = 50;
  if (const auto l = queryValue(query, "limit")) {
    try {
      limit = std::clamp<std::int64_t>(std::stoll(*l), 1, 100);
    } catch (const std::exception&) {
      return error(400, "invalid request");
    }
  }
  const std::string week = sim::IsoWeek::idFor(_clock->now());
  // Shared, not copied: a newer read replaces it while this request still ranks from it.
  std::shared_ptr<const std::vector<BoardCandidate>> candidates;
  {
    const std::lock_guard lock(_boardMutex);
    const std::int64_t now = _clock->nowMillis();
    if (!_boardReadAtMs || now - *_boardReadAtMs >= _options.leaderboardRefreshMs || now < *_boardReadAtMs) {
      std::vector<BoardCandidate> read;
      for (const CharacterRecord& c : _store->allCharacters()) {
        // A sheet saved before the server wrote stats ranks by its experience alone.
        const Json stats = c.sheet.is_object() && c.sheet.contains("leaderboard") && c.sheet["leaderboard"].is_object()
                               ? c.sheet["leaderboard"]
                               : Json::object();
        BoardCandidate b{.accountId = c.accountId, .name = c.name, .lowerName = sim::toLowerAscii(c.name)};
        b.experience = std::max<std::int64_t>(
            0, stats.contains("experience") ? integerOf(stats, "experience")
                                            : (c.sheet.is_object() ? integerOf(c.sheet, "experience") : 0));
        b.level = sim::CharacterProgress::levelFromExperience(b.experience);
        b.classId = sim::LeaderboardStats::normalizeClassId(
            stats.contains("classId") && stats["classId"].is_string() ? stats["classId"].get<std::string>() : "");
        if (stats.contains("proficiency") && stats["proficiency"].is_object()) {
          for (const std::string_view rated : sim::LeaderboardStats::ratedSkills()) {
            const std::string skillName(rated);
            if (const std::int64_t v = integerOf(stats["proficiency"], skillName.c_str()); v > 0) {
              b.proficiency[skillName] = v;
            }
          }
        }
        if (stats.contains("pvpWeek") && stats["pvpWeek"].is_string()) b.pvpWeek = stats["pvpWeek"].get<std::string>();
        b.pvpKills = integerOf(stats, "pvpKills");
        read.push_back(std::move(b));
      }
      _board = std::make_shared<const std::vector<BoardCandidate>>(std::move(read));
      _boardReadAtMs = now;
    }
    candidates = _board;
  }
  struct Row {
    std::int64_t value, level, experience;
    const BoardCandidate* who;
    bool mine;
  };
  std::vector<Row> rows;
  for (const BoardCandidate& c : *candidates) {
    if (classFilter && *classFilter != c.classId) continue;
    std::int64_t value = c.level;
    if (category == "proficiency") {
      const auto it = c.proficiency.find(skill);
      value = it == c.proficiency.end() ? 0 : it->second;
    } else if (category == "pvpKillsWeek") {
      value = c.pvpWeek == week ? c.pvpKills : 0;
    }
    if (category != "level" && value <= 0) continue;
    rows.push_back({value, c.level, c.experience, &c, c.accountId == who.accountId});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.value != b.value) return a.value > b.value;
    if (a.level != b.level) return a.level > b.level;
    if (a.experience != b.experience) return a.experience > b.experience;
    return a.who->lowerName < b.who->lowerName;
  });
  Json entries = Json::array();
  for (std::size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < limit; ++i) {
    entries.push_back(Json{{"rank", static_cast<std::int64_t>(i + 1)},
                           {"name", sim::wire::writeString(rows[i].who->name)},
                           {"level", rows[i].level},
                           {"classId", rows[i].who->classId},
                           {"value", rows[i].value},
                           {"mine", rows[i].mine}});
  }
  return reply(200, Json{{"entries", std::move(entries)}});
}

HttpReply AccountService::block(const Caller& who, const Json& body) {
  const auto raw = text(body, "characterName");
  if (!raw) return error(400, "invalid request");
  const std::string name(sim::trimAscii(*raw));
  if (name.empty() || sim::utf16Length(name) > 32 || !plainText(name)) return error(400, "invalid request");
  const auto blocked = _store->blockedNames(who.accountId);
  const std::string key = sim::toLowerAscii(name);
  const bool known = std::any_of(blocked.begin(), blocked.end(),
                                 [&](const std::string& b) { return sim::toLowerAscii(b) == key; });
  // A peer cannot grow the list without bound.
  if (!known && blocked.size() >= _options.maxBlocksPerAccount) return error(400, "Your block list is full.");
  _store->addBlock(who.accountId, name, _clock->nowMillis());
  return reply(200, Json::object());
}

HttpReply AccountService::listCharacters(const Caller& who) {
  Json rows = Json::array();
  for (const CharacterRecord& c : _store->charactersOf(who.accountId)) {
    if (!c.sheetUnreadable) {
      rows.push_back(characterJson(c));
      continue;
    }
    // Told once a run, not at every list a client asks for.
    const std::lock_guard lock(_unreadableMutex);
    if (_unreadableSheetsTold.insert(c.characterId).second) {
      _log->error("stored character sheet is not JSON; the character is left out of its account's list",
                  {{"characterId", c.characterId}, {"accountId", c.accountId}});
    }
  }
  return reply(200, Json{{"characters", rows}});
}

HttpReply AccountService::createCharacter(const Caller& who, const Json& body) {
  const auto rawName = text(body, "name");
  if (!rawName) return error(400, "invalid request");
  const std::string name(sim::trimAscii(*rawName));
  if (name.empty()) return error(400, "invalid request");
  if (!validCharacterName(name) || !_filter->nameAllowed(name)) return error(400, "name not allowed");
  Json sheet = Json::object();
  if (const auto it = body.find("sheet"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return error(400, "invalid request");
    sheet = *it;
  }
  if (sim::wire::dumpWireJson(sheet).size() > kMaxSheetChars) return error(400, "The character sheet is too large.");
  // The server owns a sheet's revision and the world's view of it, and
  // everything the world grants: a new character starts with no purse, bag,
  // experience or place of the client's choosing (a made-up purse would
  // otherwise reach the account stash and every character of the account).
  for (const char* owned : {"sheetRevision", "gold", "quillCoins", "inventory", "equipment", "experience", "floorId",
                            "tileX", "tileY", "hp", "maxHp", "mana", "maxManaPoints", "leaderboard", "pvpWeeklyKills",
                            "outfits", "questLog"}) {
    sheet.erase(owned);
  }
  // The bag and gear of sheets written before their rows ("inventoryItemIds",
  // "equipmentItemIds" and their companions) are read where the rows are
  // missing: a request carrying them would make up its own gear.
  for (auto it = sheet.begin(); it != sheet.end();) {
    const std::string_view key = it.key();
    it = key.starts_with("inventory") || key.starts_with("equipment") ? sheet.erase(it) : std::next(it);
  }
  // It starts with the weapon its player chose, the one thing of the world
  // it takes from the request.
  sim::writeStartingKit(sheet);
  // A character is made in a world this server runs: one of any other
  // name could never be played (its world is the only one that takes it).
  // Without a world named, it is one of this server's own: the list holds
  // the whole cluster's, in the order of their servers.
  std::vector<std::string> served, own;
  for (const Json& row : _options.worlds ? _options.worlds() : Json::array()) {
    if (!row.is_object() || !row.contains("shardId") || !row["shardId"].is_string()) continue;
    served.push_back(row["shardId"]);
    if (row.value("serverId", std::string()) == _options.serverId) own.push_back(row["shardId"]);
  }
  std::string world = !own.empty() ? own.front() : served.empty() ? "world-1" : served.front();
  if (const auto it = body.find("worldId"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return error(400, "invalid request");
    world = it->get<std::string>();
    if (std::find(served.begin(), served.end(), world) == served.end()) return error(400, "That world is not served here.");
  }
  if (_store->charactersOf(who.accountId).size() >= _options.maxCharactersPerAccount) {
    return error(400, "An account holds at most " + std::to_string(_options.maxCharactersPerAccount) +
                          " characters. Delete one first.");
  }
  // "chr-": the client tells server characters from its local saves by this prefix and never stores them locally.
  CharacterRecord c{"chr-" + randomHex(12), who.accountId, name, world, _clock->nowMillis(), sheet};
  if (!_store->createCharacter(c)) return error(409, "name taken");
  return reply(201, characterJson(c));
}

HttpReply AccountService::deleteAccount(const Caller& who, const Json& body) {
  const auto password = text(body, "password");
  if (!password) return error(400, "invalid request");
  // A stolen token must not become a way to guess the password.
  const std::string key = "delete:" + who.accountId;
  if (const auto wait = limited(key)) return tooManyAttempts(*wait);
  const auto account = _store->accountById(who.accountId);
  if (!account || !verifyPassword(*password, account->passwordHash)) {
    noteFailure(key);
    return error(403, "invalid credentials");
  }
  const std::int64_t now = _clock->nowMillis();
  const std::int64_t at = now + 30LL * 24 * 3600 * 1000;
  _store->scheduleDeletion(who.accountId, at);
  _store->revokeSession(who.sessionId, who.expiresAtMs);
  _store->revokeSessionsBefore(who.accountId, now + 1);
  // Every session ends, however new: the account no longer signs in at all.
  if (_options.sessionsVoided) _options.sessionsVoided(who.accountId, std::numeric_limits<std::int64_t>::max());
  return reply(200, Json{{"scheduledAt", sim::formatIsoTimestamp(sim::timestampFromMillis(at))}});
}

}  // namespace quill::server
