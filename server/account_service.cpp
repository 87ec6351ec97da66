#include "server/account_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <iterator>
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
HttpReply error(int status, std::string_view code) { return reply(status, Json{{"error", std::string(code)}}); }

std::optional<std::string> text(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool validUsername(std::string_view u) {
  if (u.size() < 6 || u.size() > 32) return false;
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
    _options.deliverResetCode = [this](const std::string& username, const std::string& email, const std::string& code) {
      _log->warn("password reset code issued", {{"username", username}, {"email", email}, {"code", code}});
    };
  }
}

std::optional<std::int64_t> AccountService::limited(const std::string& key) {
  const std::lock_guard lock(_attemptsMutex);
  const std::int64_t now = _clock->nowMillis();
  const auto it = _attempts.find(key);
  if (it == _attempts.end()) return std::nullopt;
  if (now - it->second.windowStartMs >= _options.attemptWindowMs) {
    _attempts.erase(it);
    return std::nullopt;
  }
  if (it->second.failures < _options.attemptsPerWindow) return std::nullopt;
  return (it->second.windowStartMs + _options.attemptWindowMs - now + 999) / 1000;
}

void AccountService::noteFailure(const std::string& key) {
  const std::lock_guard lock(_attemptsMutex);
  const std::int64_t now = _clock->nowMillis();
  // Old windows go first, so the table cannot grow with every address that ever tried.
  if (_attempts.size() > 100'000) {
    std::erase_if(_attempts, [&](const auto& kv) { return now - kv.second.windowStartMs >= _options.attemptWindowMs; });
  }
  Attempts& a = _attempts[key];
  if (a.failures == 0 || now - a.windowStartMs >= _options.attemptWindowMs) a = {now, 0};
  ++a.failures;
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
  if (!account || account->deletionAtMs) return std::nullopt;
  return Caller{claims->accountId, claims->sessionId, claims->expiresAtMs};
}

std::optional<sim::SimPlayerIdentity> AccountService::authenticate(const std::string& token,
                                                                   const std::optional<std::string>& characterId) {
  try {
    const auto claims = _tokens->verify(token);
    if (!claims || !characterId || _store->isSessionRevoked(claims->sessionId)) return std::nullopt;
    if (claims->characterId != "*" && claims->characterId != *characterId) return std::nullopt;
    const auto account = _store->accountById(claims->accountId);
    const auto character = _store->characterById(*characterId);
    if (!account || account->deletionAtMs || !character || character->accountId != account->accountId) {
      return std::nullopt;
    }
    return sim::SimPlayerIdentity{account->accountId, character->characterId, claims->sessionId, character->name,
                                  account->role == "admin", character->worldId};
  } catch (const StoreError& e) {
    _log->error("token check failed", {{"cause", e.what()}});
    return std::nullopt;
  }
}

HttpReply AccountService::handle(const HttpRequestView& r) {
  try {
    Json body = Json::object();
    if (!r.body.empty()) {
      try {
        body = sim::wire::parseWireJson(r.body);
      } catch (const sim::wire::WireDecodeError&) {
        return error(400, "invalid request");
      }
    }
    if (r.method == "POST" && r.path == "/auth/register") return registerAccount(body);
    if (r.method == "POST" && r.path == "/auth/login") return login(body, r.remoteAddress);
    if (r.method == "POST" && r.path == "/auth/reset-password") return resetPassword(body, r.remoteAddress);
    if (r.method == "GET" && r.path == "/clusters") {
      const Json worlds = _options.worlds ? _options.worlds() : Json::array();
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
    if (r.method == "GET" && r.path == "/auth/validate") {
      if (!who) return error(401, "unauthorized");
      return reply(200, Json{{"valid", true}, {"accountId", who->accountId}});
    }
    if (!who) return error(401, "unauthorized");
    if (r.method == "POST" && r.path == "/auth/logout") {
      _store->revokeSession(who->sessionId, who->expiresAtMs);
      return reply(200, Json::object());
    }
    if (r.method == "GET" && r.path == "/characters") return listCharacters(*who);
    if (r.method == "POST" && r.path == "/characters") return createCharacter(*who, body);
    if (r.method == "DELETE" && r.path.rfind("/characters/", 0) == 0) {
      const std::string id = r.path.substr(std::string_view("/characters/").size());
      if (id.empty() || !_store->deleteCharacter(who->accountId, id)) return error(404, "not found");
      return {204, "", {}};
    }
    if (r.method == "GET" && r.path == "/worlds") {
      return reply(200, Json{{"worlds", _options.worlds ? _options.worlds() : Json::array()}});
    }
    if (r.method == "GET" && r.path == "/account/compliance") {
      const auto account = _store->accountById(who->accountId);
      Json blocked = Json::array();
      for (const std::string& name : _store->blockedNames(who->accountId)) blocked.push_back(sim::wire::writeString(name));
      return reply(200, Json{{"chatTermsAccepted", account->chatTermsAccepted},
                             {"role", account->role},
                             {"blockedNames", std::move(blocked)}});
    }
    if (r.method == "POST" && r.path == "/account/blocks") return block(*who, body);
    if (r.method == "GET" && r.path == "/leaderboard") return leaderboard(*who, r.query);
    if (r.method == "POST" && r.path == "/account/chat-terms") {
      _store->setChatTermsAccepted(who->accountId);
      return reply(200, Json::object());
    }
    if (r.method == "POST" && r.path == "/account/chat-reports") {
      const auto name = text(body, "characterName"), channel = text(body, "channel"), line = text(body, "messageText");
      if (!name || !channel || !line) return error(400, "invalid request");
      _log->warn("chat report", {{"reporter", who->accountId},
                                 {"character", sim::truncateUtf16(*name, 64)},
                                 {"channel", sim::truncateUtf16(*channel, 16)},
                                 {"text", sim::truncateUtf16(*line, 255)}});
      return reply(201, Json::object());
    }
    if (r.method == "POST" && r.path == "/account/delete") return deleteAccount(*who, body);
    return error(404, "not found");
  } catch (const StoreError& e) {
    _log->error("account request failed", {{"path", r.path}, {"cause", e.what()}});
    return error(500, "server error");
  }
}

HttpReply AccountService::registerAccount(const Json& body) {
  const auto username = text(body, "username"), password = text(body, "password"), email = text(body, "email");
  if (!username || !password || !email) return error(400, "invalid request");
  const std::string name(sim::trimAscii(*username));
  if (!validUsername(name)) return error(400, "invalid username");
  if (!validPassword(*password)) return error(400, "invalid password");
  const std::string mail = sim::toLowerAscii(sim::trimAscii(*email));
  if (!validEmail(mail)) return error(400, "invalid email");
  if (!_filter->nameAllowed(name)) return error(400, "name not allowed");
  AccountRecord a{.accountId = "acc-" + randomHex(12),
                  .username = name,
                  .email = mail,
                  .passwordHash = hashPassword(*password, _options.passwordCost),
                  .createdAtMs = _clock->nowMillis()};
  if (!_store->createAccount(a)) {
    return error(409, _store->accountByName(name) ? "username taken" : "email taken");
  }
  std::string sessionId;
  const std::string token = issueToken(a.accountId, sessionId);
  _log->info("account registered", {{"accountId", a.accountId}, {"username", name}});
  return reply(201, Json{{"token", token}, {"accountId", a.accountId}, {"username", name}});
}

HttpReply AccountService::login(const Json& body, const std::string& address) {
  const auto username = text(body, "username"), password = text(body, "password");
  if (!username || !password) return error(400, "invalid request");
  const std::string accountKey = "login:" + sim::toLowerAscii(sim::trimAscii(*username));
  const std::string addressKey = "addr:" + address;
  for (const std::string* key : {&accountKey, &addressKey}) {
    if (const auto wait = limited(*key)) {
      return reply(429, Json{{"error", "too many attempts"}, {"retryAfterSeconds", *wait}});
    }
  }
  const auto account = _store->accountByName(std::string(sim::trimAscii(*username)));
  if (!account || account->deletionAtMs || !verifyPassword(*password, account->passwordHash)) {
    noteFailure(accountKey);
    noteFailure(addressKey);
    return error(401, "invalid credentials");
  }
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
  const std::string accountKey = "reset:" + sim::toLowerAscii(sim::trimAscii(*username));
  const std::string addressKey = "addr:" + address;
  for (const std::string* key : {&accountKey, &addressKey}) {
    if (const auto wait = limited(*key)) {
      return reply(429, Json{{"error", "too many attempts"}, {"retryAfterSeconds", *wait}});
    }
  }
  const auto account = _store->accountByName(std::string(sim::trimAscii(*username)));
  if (!account || account->email != sim::toLowerAscii(sim::trimAscii(*email))) {
    noteFailure(accountKey);
    noteFailure(addressKey);
    return error(400, "invalid account details");
  }
  if (!validPassword(*password)) return error(400, "invalid password");
  const auto code = text(body, "code");
  if (!code || code->empty()) {
    // Name and e-mail alone prove nothing: a one-time code goes to the
    // operator (or the mail hook), and only that code lets the reset through.
    const std::string issued = randomHex(5);
    _store->putResetCode(account->accountId, sha256Hex(issued), _clock->nowMillis() + _options.resetCodeLifetimeMs);
    _options.deliverResetCode(account->username, account->email, issued);
    return error(403, "A reset code was sent to the account's e-mail. Send it with the new password.");
  }
  const auto stored = _store->takeResetCode(account->accountId, _clock->nowMillis());
  const std::string given = sha256Hex(sim::toLowerAscii(sim::trimAscii(*code)));
  if (!stored || stored->size() != given.size() || CRYPTO_memcmp(stored->data(), given.data(), given.size()) != 0) {
    noteFailure(accountKey);
    noteFailure(addressKey);
    return error(403, "The reset code is wrong or has expired. Ask for a new one.");
  }
  _store->setPasswordHash(account->accountId, hashPassword(*password, _options.passwordCost));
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
  struct Row {
    std::int64_t value, level, experience;
    std::string name, lowerName, classId;
    bool mine;
  };
  std::vector<Row> rows;
  for (const CharacterRecord& c : _store->allCharacters()) {
    // A sheet saved before the server wrote stats ranks by its experience alone.
    const Json stats = c.sheet.is_object() && c.sheet.contains("leaderboard") && c.sheet["leaderboard"].is_object()
                           ? c.sheet["leaderboard"]
                           : Json::object();
    const std::int64_t experience =
        std::max<std::int64_t>(0, stats.contains("experience") ? integerOf(stats, "experience")
                                                               : (c.sheet.is_object() ? integerOf(c.sheet, "experience") : 0));
    const std::int64_t level = sim::CharacterProgress::levelFromExperience(experience);
    const std::string classId = sim::LeaderboardStats::normalizeClassId(
        stats.contains("classId") && stats["classId"].is_string() ? stats["classId"].get<std::string>() : "");
    if (classFilter && *classFilter != classId) continue;
    std::int64_t value = level;
    if (category == "proficiency") {
      value = stats.contains("proficiency") && stats["proficiency"].is_object()
                  ? integerOf(stats["proficiency"], skill.c_str())
                  : 0;
    } else if (category == "pvpKillsWeek") {
      value = stats.value("pvpWeek", Json()) == week ? integerOf(stats, "pvpKills") : 0;
    }
    if (category != "level" && value <= 0) continue;
    rows.push_back({value, level, experience, c.name, sim::toLowerAscii(c.name), classId, c.accountId == who.accountId});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.value != b.value) return a.value > b.value;
    if (a.level != b.level) return a.level > b.level;
    if (a.experience != b.experience) return a.experience > b.experience;
    return a.lowerName < b.lowerName;
  });
  Json entries = Json::array();
  for (std::size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < limit; ++i) {
    entries.push_back(Json{{"rank", static_cast<std::int64_t>(i + 1)},
                           {"name", sim::wire::writeString(rows[i].name)},
                           {"level", rows[i].level},
                           {"classId", rows[i].classId},
                           {"value", rows[i].value},
                           {"mine", rows[i].mine}});
  }
  return reply(200, Json{{"entries", std::move(entries)}});
}

HttpReply AccountService::block(const Caller& who, const Json& body) {
  const auto raw = text(body, "characterName");
  if (!raw) return error(400, "invalid request");
  const std::string name(sim::trimAscii(*raw));
  if (name.empty() || sim::utf16Length(name) > 32 || !sim::isValidUtf8(name)) return error(400, "invalid request");
  const auto blocked = _store->blockedNames(who.accountId);
  const std::string key = sim::toLowerAscii(name);
  const bool known = std::any_of(blocked.begin(), blocked.end(),
                                 [&](const std::string& b) { return sim::toLowerAscii(b) == key; });
  // A peer cannot grow the list without bound.
  if (!known && blocked.size() >= _options.maxBlocksPerAccount) return error(400, "too many blocks");
  _store->addBlock(who.accountId, name, _clock->nowMillis());
  return reply(200, Json::object());
}

HttpReply AccountService::listCharacters(const Caller& who) {
  Json rows = Json::array();
  for (const CharacterRecord& c : _store->charactersOf(who.accountId)) rows.push_back(characterJson(c));
  return reply(200, Json{{"characters", rows}});
}

HttpReply AccountService::createCharacter(const Caller& who, const Json& body) {
  const auto rawName = text(body, "name");
  if (!rawName) return error(400, "invalid request");
  const std::string name(sim::trimAscii(*rawName));
  if (name.empty() || sim::utf16Length(name) > 32 || !sim::isValidUtf8(name)) return error(400, "invalid request");
  if (!_filter->nameAllowed(name)) return error(400, "name not allowed");
  Json sheet = Json::object();
  if (const auto it = body.find("sheet"); it != body.end() && it->is_object()) sheet = *it;
  if (sim::wire::dumpWireJson(sheet).size() > kMaxSheetChars) return error(400, "sheet too large");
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
  std::string world = text(body, "worldId").value_or("world-1");
  if (world.empty() || world.size() > 64) world = "world-1";
  if (_store->charactersOf(who.accountId).size() >= _options.maxCharactersPerAccount) {
    return error(400, "too many characters");
  }
  // "chr-": the client tells server characters from its local saves by this prefix and never stores them locally.
  CharacterRecord c{"chr-" + randomHex(12), who.accountId, name, world, _clock->nowMillis(), sheet};
  if (!_store->createCharacter(c)) return error(409, "name taken");
  return reply(201, characterJson(c));
}

HttpReply AccountService::deleteAccount(const Caller& who, const Json& body) {
  const auto password = text(body, "password");
  const auto account = _store->accountById(who.accountId);
  if (!password || !account || !verifyPassword(*password, account->passwordHash)) {
    return error(403, "invalid credentials");
  }
  const std::int64_t at = _clock->nowMillis() + 30LL * 24 * 3600 * 1000;
  _store->scheduleDeletion(who.accountId, at);
  _store->revokeSession(who.sessionId, who.expiresAtMs);
  return reply(200, Json{{"scheduledAt", sim::formatIsoTimestamp(sim::timestampFromMillis(at))}});
}

}  // namespace quill::server
