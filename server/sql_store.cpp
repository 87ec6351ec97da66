// The server store over SQL: one schema and one set of statements for SQLite
// and PostgreSQL. Every value travels as a bound parameter, never inside the
// statement text, so no name or sheet a player sends can change a statement.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <nlohmann/json.hpp>

#include "server/sql_connection.h"
#include "server/stores.h"
#include "sim/items/sheet_revision.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/record_json.h"
#include "sim/core/text.h"
#include "sim/protocol/wire_parse.h"

namespace quill::server {
namespace {

// ---------------------------------------------------------------------------
// The store.

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts (account_id TEXT PRIMARY KEY, username TEXT NOT NULL,"
    " username_key TEXT NOT NULL UNIQUE, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
    " role TEXT NOT NULL, chat_terms INTEGER NOT NULL, created_at BIGINT NOT NULL, deletion_at BIGINT)",
    "CREATE TABLE IF NOT EXISTS characters (character_id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " name TEXT NOT NULL, name_key TEXT NOT NULL, world_id TEXT NOT NULL, created_at BIGINT NOT NULL,"
    " sheet TEXT NOT NULL, UNIQUE (world_id, name_key))",
    "CREATE TABLE IF NOT EXISTS leases (character_id TEXT PRIMARY KEY, session_id TEXT NOT NULL,"
    " server_id TEXT NOT NULL, expires_at BIGINT NOT NULL, generation BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS cluster_worlds (server_id TEXT NOT NULL, shard_id TEXT NOT NULL, row TEXT NOT NULL,"
    " heard_at BIGINT NOT NULL, PRIMARY KEY (server_id, shard_id))",
    "CREATE TABLE IF NOT EXISTS reset_codes (account_id TEXT PRIMARY KEY, code_hash TEXT NOT NULL,"
    " expires_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS revoked_sessions (session_id TEXT PRIMARY KEY, expires_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS account_sessions (account_id TEXT PRIMARY KEY, valid_from BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS blocks (account_id TEXT NOT NULL, name_key TEXT NOT NULL, name TEXT NOT NULL,"
    " created_at BIGINT NOT NULL, PRIMARY KEY (account_id, name_key))",
    "CREATE TABLE IF NOT EXISTS account_stashes (account_id TEXT PRIMARY KEY, version BIGINT NOT NULL,"
    " stash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS stash_requests (request_key TEXT PRIMARY KEY, character_id TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS stash_commits (character_id TEXT PRIMARY KEY, inventory TEXT NOT NULL, gold BIGINT)",
    "CREATE TABLE IF NOT EXISTS social_snapshots (account_id TEXT PRIMARY KEY, snapshot TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS friend_requests (request_id TEXT PRIMARY KEY, request TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS social_client_requests (request_key TEXT PRIMARY KEY, request_id TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS trade_transactions (transaction_id TEXT PRIMARY KEY,"
    " initiator_character_id TEXT NOT NULL, partner_character_id TEXT NOT NULL, result TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS market_offers (offer_id TEXT PRIMARY KEY, seq BIGINT NOT NULL, status TEXT NOT NULL,"
    " offer TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS market_inbox (entry_id TEXT PRIMARY KEY, seq BIGINT NOT NULL, owner_id TEXT NOT NULL,"
    " entry TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS market_totals (total_id TEXT PRIMARY KEY, gold_burned BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS market_requests (request_key TEXT PRIMARY KEY)",
};

// The refusal that stash, trade and market commits share when leaseStands says no. saveSheet
// throws LeaseLost instead.
constexpr const char* kLeaseMoved = "the character plays on another server now";

std::string num(std::int64_t v) { return std::to_string(v); }
// Integers cross the connection as decimal text in both directions. NULL reads as 0, so a caller
// for whom the two differ must test the column first, as oneAccount does for the deletion time.
std::int64_t toInt(const std::optional<std::string>& v) { return v ? std::stoll(*v) : 0; }
// Names and e-mail addresses are compared through this key, so " Bob " and "bob" are the same
// user. Each lookup and insert must build the key the same way, or the unique constraints stop
// catching duplicates.
std::string keyOf(std::string_view s) { return sim::toLowerAscii(sim::trimAscii(s)); }

class SqlServerStore final : public ServerStore {
 public:
  // The whole schema step is one transaction, with the schema lock taken first, so servers
  // starting together on one database go through it in turn. CREATE TABLE IF NOT EXISTS leaves an
  // existing table as it is. A new column therefore needs both its place in the schema text and a
  // hasColumn step like the one for generation.
  explicit SqlServerStore(std::unique_ptr<SqlConnection> db) : _db(std::move(db)) {
    transaction([&] {
      _db->lockSchema();
      for (const char* statement : kSchema) (void)_db->run(statement, {}, nullptr);
      // Stores made before leases counted their takings.
      if (!_db->hasColumn("leases", "generation")) {
        (void)_db->run("ALTER TABLE leases ADD COLUMN generation BIGINT NOT NULL DEFAULT 0", {}, nullptr);
      }
      // transaction stores what the callback returns, so a callback with nothing to tell still
      // returns a value.
      return 0;
    });
  }

  [[nodiscard]] std::string describe() const override { return _db->describe(); }

  // False means the account id, the name or the e-mail address is in use; the constraints decide,
  // not an earlier look. The address is stored only in its key form, so that is what a later read
  // returns. A single INSERT needs no transaction of its own.
  bool createAccount(const AccountRecord& a) override {
    const std::lock_guard lock(_mutex);
    try {
      (void)_db->run(
          "INSERT INTO accounts (account_id, username, username_key, email, password_hash, role, chat_terms,"
          " created_at, deletion_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, NULL)",
          {a.accountId, a.username, keyOf(a.username), keyOf(a.email), a.passwordHash, a.role,
           a.chatTermsAccepted ? "1" : "0", num(a.createdAtMs)},
          nullptr);
      return true;
    } catch (const UniqueViolation&) {
      return false;
    }
  }

  std::optional<AccountRecord> accountByName(const std::string& username) override {
    const std::lock_guard lock(_mutex);
    return oneAccount("username_key", keyOf(username));
  }
  // The answer can be out of date at once when another server registers the same name.
  // createAccount remains the deciding step, and its result has to be checked even after a false
  // here.
  bool accountTaken(const std::string& username, const std::string& email) override {
    const std::lock_guard lock(_mutex);
    return !_db->run("SELECT 1 FROM accounts WHERE username_key = $1 OR email = $2", {keyOf(username), keyOf(email)},
                     nullptr)
                .empty();
  }
  std::optional<AccountRecord> accountById(const std::string& accountId) override {
    const std::lock_guard lock(_mutex);
    return oneAccount("account_id", accountId);
  }

  void setPasswordHash(const std::string& accountId, const std::string& hash) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run("UPDATE accounts SET password_hash = $1 WHERE account_id = $2", {hash, accountId}, nullptr);
  }
  void setChatTermsAccepted(const std::string& accountId) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run("UPDATE accounts SET chat_terms = 1 WHERE account_id = $1", {accountId}, nullptr);
  }
  // The count covers rows matched, not rows that differ. Giving an account the role it already has
  // is therefore true, and false means no such user name.
  bool setRole(const std::string& username, const std::string& role) override {
    const std::lock_guard lock(_mutex);
    std::int64_t n = 0;
    (void)_db->run("UPDATE accounts SET role = $1 WHERE username_key = $2", {role, keyOf(username)}, &n);
    return n > 0;
  }
  // This only sets the time. The account stays readable and keeps its rows until a purgeExpired
  // call at or after atMs, while allCharacters leaves its characters out straight away.
  void scheduleDeletion(const std::string& accountId, std::int64_t atMs) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run("UPDATE accounts SET deletion_at = $1 WHERE account_id = $2", {num(atMs), accountId}, nullptr);
  }

  // An account has one code at a time: a new one replaces the old hash and its expiry together.
  void putResetCode(const std::string& accountId, const std::string& codeHash, std::int64_t expiresAtMs) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run(
        "INSERT INTO reset_codes (account_id, code_hash, expires_at) VALUES ($1, $2, $3)"
        " ON CONFLICT (account_id) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at",
        {accountId, codeHash, num(expiresAtMs)}, nullptr);
  }

  // The row is deleted in the same transaction that reads it, whether or not the code was still
  // good, so a later call finds nothing. The hash is handed back for the caller to compare, which
  // means a wrong guess uses the code up as well.
  std::optional<std::string> takeResetCode(const std::string& accountId, std::int64_t nowMs) override {
    const std::lock_guard lock(_mutex);
    return transaction([&]() -> std::optional<std::string> {
      const auto rows =
          _db->run("SELECT code_hash, expires_at FROM reset_codes WHERE account_id = $1", {accountId}, nullptr);
      (void)_db->run("DELETE FROM reset_codes WHERE account_id = $1", {accountId}, nullptr);
      // The expiry instant is already too late: a code that expires at 5000 is refused when nowMs
      // is 5000. purgeExpired draws the line at the same place.
      if (rows.empty() || toInt(rows[0][1]) <= nowMs) return std::nullopt;
      return rows[0][0];
    });
  }

  // A session revoked twice keeps its first row and expiry. The expiry should not lie before that
  // of the session's tokens, since purgeExpired drops the row then and the session would no longer
  // count as revoked.
  void revokeSession(const std::string& sessionId, std::int64_t expiresAtMs) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run(
        "INSERT INTO revoked_sessions (session_id, expires_at) VALUES ($1, $2) ON CONFLICT (session_id) DO NOTHING",
        {sessionId, num(expiresAtMs)}, nullptr);
  }
  // The expiry is not looked at, so a session stays revoked until purgeExpired removes its row.
  bool isSessionRevoked(const std::string& sessionId) override {
    const std::lock_guard lock(_mutex);
    return !_db->run("SELECT 1 FROM revoked_sessions WHERE session_id = $1", {sessionId}, nullptr).empty();
  }
  // One time per account stands for all its sessions, and the latest call replaces it. Nothing is
  // checked here: oneAccount hands the time out as sessionsValidFromMs for the caller to compare
  // with a token's issue time.
  void revokeSessionsBefore(const std::string& accountId, std::int64_t atMs) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run(
        "INSERT INTO account_sessions (account_id, valid_from) VALUES ($1, $2)"
        " ON CONFLICT (account_id) DO UPDATE SET valid_from = excluded.valid_from",
        {accountId, num(atMs)}, nullptr);
  }
  // Drops what has run out at nowMs, that instant included, and then the accounts whose deletion
  // is due. The result counts those accounts only, not the sessions and codes removed. One failing
  // statement undoes the whole purge, and the next call finds the same rows due again.
  std::size_t purgeExpired(std::int64_t nowMs) override {
    const std::lock_guard lock(_mutex);
    return transaction([&] {
      const std::string now = num(nowMs);
      (void)_db->run("DELETE FROM revoked_sessions WHERE expires_at <= $1", {now}, nullptr);
      (void)_db->run("DELETE FROM reset_codes WHERE expires_at <= $1", {now}, nullptr);
      const auto due = _db->run("SELECT account_id FROM accounts WHERE deletion_at IS NOT NULL AND deletion_at <= $1",
                                {now}, nullptr);
      for (const Row& r : due) {
        const std::string& id = *r[0];
        // The order matters. Leases and stash commits are found through the characters table, so
        // they must go before the characters do; the other way round their subqueries would find
        // nothing and the rows would stay. A new table keyed by character belongs ahead of the
        // characters too.
        for (const char* statement :
             {"DELETE FROM leases WHERE character_id IN (SELECT character_id FROM characters WHERE account_id = $1)",
              "DELETE FROM stash_commits WHERE character_id IN (SELECT character_id FROM characters WHERE account_id = $1)",
              "DELETE FROM characters WHERE account_id = $1", "DELETE FROM blocks WHERE account_id = $1",
              "DELETE FROM reset_codes WHERE account_id = $1", "DELETE FROM account_sessions WHERE account_id = $1",
              "DELETE FROM account_stashes WHERE account_id = $1", "DELETE FROM accounts WHERE account_id = $1"}) {
          (void)_db->run(statement, {id}, nullptr);
        }
      }
      return due.size();
    });
  }

  // The name is unique within one world only: "Bob" may exist once in world-1 and once in another
  // world, but "bob" beside "Bob" in one world gives false. A duplicate character id gives false
  // as well.
  bool createCharacter(const CharacterRecord& c) override {
    const std::lock_guard lock(_mutex);
    try {
      (void)_db->run(
          "INSERT INTO characters (character_id, account_id, name, name_key, world_id, created_at, sheet)"
          " VALUES ($1, $2, $3, $4, $5, $6, $7)",
          {c.characterId, c.accountId, c.name, keyOf(c.name), c.worldId, num(c.createdAtMs), sheetText(c.sheet)},
          nullptr);
      return true;
    } catch (const UniqueViolation&) {
      return false;
    }
  }

  // The id settles the order of characters made in the same millisecond, so the list does not
  // change between calls. A character with a damaged sheet stays in it, marked sheetUnreadable,
  // with an empty sheet.
  std::vector<CharacterRecord> charactersOf(const std::string& accountId) override {
    const std::lock_guard lock(_mutex);
    std::vector<CharacterRecord> out;
    for (const Row& r : _db->run(std::string(kCharacterColumns) + " WHERE account_id = $1 ORDER BY created_at, character_id",
                                 {accountId}, nullptr)) {
      out.push_back(listedCharacterOf(r));
    }
    return out;
  }

  // Unlike the lists, a damaged sheet throws StoreError here. An empty sheet handed out in its
  // place could be saved back over the stored one.
  std::optional<CharacterRecord> characterById(const std::string& characterId) override {
    const std::lock_guard lock(_mutex);
    const auto rows = _db->run(std::string(kCharacterColumns) + " WHERE character_id = $1", {characterId}, nullptr);
    if (rows.empty()) return std::nullopt;
    return characterOf(rows[0]);
  }

  // The account id in the condition is the ownership check: the id of someone else's character
  // matches no row and gives false, the same answer as for an unknown id.
  bool deleteCharacter(const std::string& accountId, const std::string& characterId) override {
    const std::lock_guard lock(_mutex);
    std::int64_t n = 0;
    (void)_db->run("DELETE FROM characters WHERE character_id = $1 AND account_id = $2", {characterId, accountId}, &n);
    return n > 0;
  }

  std::vector<CharacterRecord> allCharacters() override {
    const std::lock_guard lock(_mutex);
    std::vector<CharacterRecord> out;
    for (const Row& r : _db->run(std::string(kCharacterColumns) +
                                     " WHERE account_id NOT IN (SELECT account_id FROM accounts WHERE deletion_at IS NOT NULL)"
                                     " ORDER BY created_at, character_id",
                                 {}, nullptr)) {
      // Unreadable characters are dropped here, where charactersOf keeps them marked.
      if (CharacterRecord c = listedCharacterOf(r); !c.sheetUnreadable) out.push_back(std::move(c));
    }
    return out;
  }

  // Blocking the same name again changes nothing. The first spelling and time stay, and with them
  // the place of the name in blockedNames. The name is not checked against the characters table.
  void addBlock(const std::string& accountId, const std::string& characterName, std::int64_t atMs) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run(
        "INSERT INTO blocks (account_id, name_key, name, created_at) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (account_id, name_key) DO NOTHING",
        {accountId, keyOf(characterName), characterName, num(atMs)},
        nullptr);
  }

  std::vector<std::string> blockedNames(const std::string& accountId) override {
    const std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    for (const Row& r : _db->run("SELECT name FROM blocks WHERE account_id = $1 ORDER BY created_at, name_key",
                                 {accountId}, nullptr)) {
      out.push_back(r[0].value_or(""));
    }
    return out;
  }

  // The name key goes along unchanged, so the (world_id, name_key) constraint is what finds a
  // namesake in the target world. False covers that case as well as an unknown character or one of
  // another account.
  bool moveCharacter(const std::string& accountId, const std::string& characterId, const std::string& worldId) override {
    const std::lock_guard lock(_mutex);
    std::int64_t n = 0;
    try {
      (void)_db->run("UPDATE characters SET world_id = $1 WHERE character_id = $2 AND account_id = $3",
                     {worldId, characterId, accountId}, &n);
    } catch (const UniqueViolation&) {
      return false;  // the name is taken in that world
    }
    return n > 0;
  }

  // The lease check and the UPDATE share one transaction, so a server that lost the character
  // cannot write an old sheet over its new holder's. A lost lease throws, while false means that
  // no such character belongs to the account.
  bool saveSheet(const std::string& accountId, const std::string& characterId, const sim::wire::Json& sheet) override {
    const std::lock_guard lock(_mutex);
    return transaction([&] {
      if (!leaseStands(characterId)) throw LeaseLost("the lease of " + characterId + " was taken by another server");
      std::int64_t n = 0;
      (void)_db->run("UPDATE characters SET sheet = $1 WHERE character_id = $2 AND account_id = $3",
                     {sheetText(sheet), characterId, accountId}, &n);
      return n > 0;
    });
  }

  // The lease can be taken when there is no row, when the old one has run out, or when this server
  // already holds it, even for another session. The first taking has generation 1 and each later
  // one adds 1. If server A holds generation 3 until 1000, server B is refused at 999 and gets
  // generation 4 at 1000.
  bool acquireLease(const LeaseRecord& l, std::int64_t nowMs) override {
    const std::lock_guard lock(_mutex);
    return transaction([&] {
      // One statement, so two servers racing for a character cannot both win.
      (void)_db->run(
          "INSERT INTO leases (character_id, session_id, server_id, expires_at, generation) VALUES ($1, $2, $3, $4, 1)"
          " ON CONFLICT (character_id) DO UPDATE SET session_id = excluded.session_id,"
          " server_id = excluded.server_id, expires_at = excluded.expires_at, generation = leases.generation + 1"
          " WHERE leases.expires_at <= $5 OR leases.server_id = excluded.server_id",
          {l.characterId, l.sessionId, l.serverId, num(l.expiresAtMs), num(nowMs)}, nullptr);
      // The same session held on another server is not this one's to play:
      // it is taken over only once that server is gone.
      const auto held = readLease(l.characterId);
      // A refused upsert raises no error and leaves the old row alone, so reading the row back is
      // how the outcome is known. It also brings the generation, which leaseStands and
      // releaseLease compare later.
      if (!held || held->sessionId != l.sessionId || held->serverId != l.serverId) return false;
      // The entry replaces any earlier one, including one marked lost: a fresh taking makes writes
      // possible again.
      _held[l.characterId] = {*held, false};
      return true;
    });
  }

  // A lease this store knows is deleted only in the generation it was taken in, so a late release
  // cannot remove a newer taking by the same session. Without a matching entry, as after a
  // restart, the session id alone has to match.
  void releaseLease(const std::string& characterId, const std::string& sessionId) override {
    const std::lock_guard lock(_mutex);
    const auto it = _held.find(characterId);
    if (it == _held.end() || it->second.lease.sessionId != sessionId) {
      (void)_db->run("DELETE FROM leases WHERE character_id = $1 AND session_id = $2", {characterId, sessionId},
                     nullptr);
      return;
    }
    const HeldLease held = it->second;
    // The entry goes before the DELETE runs. From here on leaseStands treats the character as one
    // this store took no lease of, so the last save has to come before the release.
    _held.erase(it);
    if (held.lost) return;  // its new holder keeps it
    (void)_db->run(
        "DELETE FROM leases WHERE character_id = $1 AND session_id = $2 AND server_id = $3 AND generation = $4",
        {characterId, sessionId, held.lease.serverId, num(held.lease.generation)}, nullptr);
  }

  // Extends the rows that still name this server, then checks the leases in memory against them.
  // This finds a take-over even for a character that nobody is saving. A lease past its expiry
  // that no one has taken is simply extended again.
  void renewLeases(const std::string& serverId, std::int64_t expiresAtMs) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run("UPDATE leases SET expires_at = $1 WHERE server_id = $2", {num(expiresAtMs), serverId}, nullptr);
    // One query fetches the session and generation of every lease the server still has, instead of
    // one query for each held character.
    std::map<std::string, std::pair<std::string, std::int64_t>> standing;
    for (const Row& r :
         _db->run("SELECT character_id, session_id, generation FROM leases WHERE server_id = $1", {serverId}, nullptr)) {
      standing[r[0].value_or("")] = {r[1].value_or(""), toInt(r[2])};
    }
    for (auto& [characterId, held] : _held) {
      // A lost entry was reported when it was marked, so it is passed over and not reported again
      // at each renewal.
      if (held.lost || held.lease.serverId != serverId) continue;
      const auto at = standing.find(characterId);
      // Session and generation must both match. Held as generation 3 but stored as 5, the lease
      // went elsewhere and came back, so the sheet in memory may be old. A missing row counts as
      // lost too.
      if (at != standing.end() && at->second == std::pair{held.lease.sessionId, held.lease.generation}) continue;
      leaseLost(held);
    }
  }

  // The row is returned even when it has run out. The caller compares expiresAtMs with its own
  // time.
  std::optional<LeaseRecord> lease(const std::string& characterId) override {
    const std::lock_guard lock(_mutex);
    return readLease(characterId);
  }

  // There is one handler, and a new one replaces it. It runs with the mutex held and possibly
  // inside an open transaction. It must not start another transaction, nor take or release leases,
  // because renewLeases may be walking through them.
  void onLeaseLost(LeaseLostHandler handler) override {
    const std::lock_guard lock(_mutex);
    _onLeaseLost = std::move(handler);
  }

  // The server's rows are replaced as a whole, so a world that is no longer listed disappears. In
  // one transaction, other servers see the old list or the new one and never an empty gap. Each
  // call also stamps the rows with nowMs, which makes it the heartbeat liveWorlds and serverAlive
  // go by.
  void publishWorlds(const std::string& serverId, const std::vector<std::pair<std::string, sim::wire::Json>>& worlds,
                     std::int64_t nowMs) override {
    const std::lock_guard lock(_mutex);
    transaction([&] {
      (void)_db->run("DELETE FROM cluster_worlds WHERE server_id = $1", {serverId}, nullptr);
      for (const auto& [shardId, row] : worlds) {
        (void)_db->run("INSERT INTO cluster_worlds (server_id, shard_id, row, heard_at) VALUES ($1, $2, $3, $4)",
                       {serverId, shardId, sim::wire::dumpWireJson(row), num(nowMs)}, nullptr);
      }
      return 0;
    });
  }
  void withdrawWorlds(const std::string& serverId) override {
    const std::lock_guard lock(_mutex);
    (void)_db->run("DELETE FROM cluster_worlds WHERE server_id = $1", {serverId}, nullptr);
  }
  // Worlds last heard from at exactly sinceMs are still included. The list is sorted by server and
  // shard, so it stays in the same order from call to call.
  std::vector<sim::wire::Json> liveWorlds(std::int64_t sinceMs) override {
    const std::lock_guard lock(_mutex);
    std::vector<sim::wire::Json> out;
    for (const Row& r : _db->run("SELECT row FROM cluster_worlds WHERE heard_at >= $1 ORDER BY server_id, shard_id",
                                 {num(sinceMs)}, nullptr)) {
      try {
        out.push_back(sim::wire::parseWireJson(*r[0]));
      } catch (const sim::wire::WireDecodeError&) {
        // A row this server cannot read is left out, not the whole list.
      }
    }
    return out;
  }
  // Life is judged by published worlds alone: a server that published an empty list, or withdrew
  // its worlds, is not alive here even while its process runs.
  bool serverAlive(const std::string& serverId, std::int64_t sinceMs) override {
    const std::lock_guard lock(_mutex);
    return !_db->run("SELECT 1 FROM cluster_worlds WHERE server_id = $1 AND heard_at >= $2", {serverId, num(sinceMs)},
                     nullptr)
                .empty();
  }
  // Takes a lease before its expiry from a server the caller has found dead, usually through
  // serverAlive; the expiry is not looked at here. The raised generation makes the old holder's
  // next leaseStands fail, should it still be running.
  bool takeOverLease(const LeaseRecord& l, const std::string& deadServerId) override {
    const std::lock_guard lock(_mutex);
    return transaction([&] {
      std::int64_t n = 0;
      // Conditional on the dead holder, so two servers taking over at once cannot both win.
      (void)_db->run(
          "UPDATE leases SET session_id = $1, server_id = $2, expires_at = $3, generation = generation + 1"
          " WHERE character_id = $4 AND server_id = $5",
          {l.sessionId, l.serverId, num(l.expiresAtMs), l.characterId, deadServerId}, &n);
      // No row changed: the lease is gone, or another server took it first and its server_id is no
      // longer the dead one.
      if (n == 0) return false;
      if (const auto held = readLease(l.characterId)) _held[l.characterId] = {*held, false};
      return true;
    });
  }

  sim::AccountStashSnapshot load(const std::string& accountId) override {
    const std::lock_guard lock(_mutex);
    return loadStash(accountId);
  }

  // Writes the snapshot over whatever is stored, with no version check. Changes made from an
  // earlier read belong in commitTransaction or replaceQuillCoins, which notice a writer in
  // between.
  void replaceSnapshot(const std::string& accountId, const sim::AccountStashSnapshot& stash) override {
    const std::lock_guard lock(_mutex);
    writeStash(accountId, stash, std::nullopt);
  }

  // Gathers what is stored, lets planStashCommit decide, then writes the stash, the request key,
  // the last committed bag and the character's sheet in one transaction. The planner touches no
  // table, so all it may consider has to be read into state first. Any exception on the way undoes
  // every write.
  sim::StashCommitResult commitTransaction(const std::string& accountId, const std::string& characterId,
                                           std::int64_t expectedVersion, const sim::wire::Json& inventoryRows,
                                           const std::string& requestId, const sim::AccountStashSnapshot& stash,
                                           const sim::StashCommitOptions& options) override {
    const std::lock_guard lock(_mutex);
    const std::string key = sim::stashRequestKey(accountId, requestId);
    return transaction([&] {
      sim::StashCommitState state;
      state.current = loadStash(accountId);
      if (const auto rows = _db->run("SELECT character_id FROM stash_requests WHERE request_key = $1", {key}, nullptr);
          !rows.empty()) {
        // A stored key means this request was committed before. Which character did it is passed
        // on, so that the planner can tell a repeat from the reuse of the id by another character.
        state.committedBy = rows[0][0].value_or("");
      }
      if (const auto rows =
              _db->run("SELECT inventory, gold FROM stash_commits WHERE character_id = $1", {characterId}, nullptr);
          !rows.empty()) {
        state.committedInventory = parseStored(rows[0][0].value_or("[]"), "stash commit of " + characterId);
        // No stored gold is different from 0: a commit that left the gold alone recorded NULL, and
        // the planner then sees no value.
        if (rows[0][1]) state.committedGold = toInt(rows[0][1]);
      }
      sim::StashCommitPlan plan =
          sim::planStashCommit(state, characterId, expectedVersion, inventoryRows, stash, options);
      // The plan may already be the full answer, with nothing to write. It is returned before the
      // lease check, so such an answer does not depend on who holds the character now.
      if (!plan.write) return std::move(plan.result);
      if (!leaseStands(characterId)) throw sim::StashStoreException(kLeaseMoved);
      // Conditional on the version read above: a writer on another server
      // that committed in between makes this a conflict, never an overwrite.
      writeStash(accountId, plan.result.snapshot, state.current.version);
      // The key was not there when it was read above, so a duplicate now means that another server
      // committed the same request in between. It has to throw: PostgreSQL accepts no further
      // statement in a transaction after an error, and the stash written above must be undone.
      try {
        (void)_db->run("INSERT INTO stash_requests (request_key, character_id) VALUES ($1, $2)", {key, characterId},
                       nullptr);
      } catch (const UniqueViolation&) {
        throw sim::StashStoreException(sim::kStashVersionConflict, 409);
      }
      const std::string rowsText = sim::wire::dumpWireJson(inventoryRows.is_array() ? inventoryRows
                                                                                     : sim::wire::Json::array());
      // Without a gold amount this is NULL, and COALESCE keeps the stored one: with 120 stored, a
      // commit without gold leaves 120 and one with 80 makes it 80.
      const Param gold = options.gold ? Param(num(*options.gold)) : Param();
      (void)_db->run(
          "INSERT INTO stash_commits (character_id, inventory, gold) VALUES ($1, $2, $3)"
          " ON CONFLICT (character_id) DO UPDATE SET inventory = excluded.inventory,"
          " gold = COALESCE(excluded.gold, stash_commits.gold)",
          {characterId, rowsText, gold}, nullptr);
      // The character's stored bag and gold follow the commit.
      const auto sheetRows =
          _db->run("SELECT sheet FROM characters WHERE character_id = $1 AND account_id = $2", {characterId, accountId},
                   nullptr);
      if (!sheetRows.empty()) {
        sim::wire::Json sheet = parseStored(sheetRows[0][0].value_or("{}"), "sheet of " + characterId);
        // Only the bag and, when given, the gold are replaced; every other field of the stored
        // sheet is carried over. If the character has no row, the stash part is committed all the
        // same.
        if (!sheet.is_object()) sheet = sim::wire::Json::object();
        sheet["inventory"] = inventoryRows.is_array() ? inventoryRows : sim::wire::Json::array();
        if (options.gold) sheet["gold"] = *options.gold;
        (void)_db->run("UPDATE characters SET sheet = $1 WHERE character_id = $2 AND account_id = $3",
                       {sheetText(sheet), characterId, accountId}, nullptr);
      }
      return std::move(plan.result);
    });
  }

  // The coins are part of the stash snapshot, so this reads, replans and writes the whole of it.
  // Writing over current.version catches a writer in between even when the caller gave no expected
  // version.
  void replaceQuillCoins(const std::string& accountId, std::int64_t balance,
                         std::optional<std::int64_t> expectedVersion) override {
    const std::lock_guard lock(_mutex);
    transaction([&] {
      const sim::AccountStashSnapshot current = loadStash(accountId);
      writeStash(accountId, sim::planQuillCoinReplacement(current, balance, expectedVersion), current.version);
      return 0;
    });
  }

  // First looks for the transaction id. If it is known, only the stored result is loaded and
  // handed to planTradeCommit; otherwise both sheets, their owners and the stashes are. The
  // stashes serve the checks alone, as a trade writes the two sheets and its own record.
  sim::TradeCommitResult commitTransaction(const std::string& initiatorAccountId,
                                           const std::string& initiatorCharacterId,
                                           std::int64_t initiatorExpectedRevision,
                                           const sim::TradeSideOffer& initiatorOffer,
                                           const std::string& partnerAccountId, const std::string& partnerCharacterId,
                                           std::int64_t partnerExpectedRevision,
                                           const sim::TradeSideOffer& partnerOffer,
                                           const std::string& transactionId) override {
    const std::lock_guard lock(_mutex);
    // Both sheets, the replay record and the checks in one transaction: a
    // kill after the commit finds both sides traded, before it neither.
    return transaction([&] {
      sim::TradeCommitInputs in;
      if (const auto rows = _db->run(
              "SELECT initiator_character_id, partner_character_id, result FROM trade_transactions"
              " WHERE transaction_id = $1",
              {transactionId}, nullptr);
          !rows.empty()) {
        // The characters of the first run come along with its result, so the planner can compare
        // them with those of this call.
        in.stored = sim::StoredTrade{rows[0][0].value_or(""), rows[0][1].value_or(""),
                                     sim::tradeResultFromJson(parseStored(rows[0][2].value_or("{}"),
                                                                          "trade " + transactionId))};
      } else {
        const auto side = [&](const std::string& characterId, std::optional<sim::wire::Json>& sheet,
                              std::optional<std::string>& owner) {
          const auto rows =
              _db->run("SELECT account_id, sheet FROM characters WHERE character_id = $1", {characterId}, nullptr);
          // A character that does not exist leaves sheet and owner empty. The planner judges that,
          // as it does an owner who is not the account named in the call.
          if (rows.empty()) return;
          owner = rows[0][0].value_or("");
          sheet = parseStored(rows[0][1].value_or("{}"), "sheet of " + characterId);
        };
        side(initiatorCharacterId, in.initiatorSheet, in.initiatorOwner);
        side(partnerCharacterId, in.partnerSheet, in.partnerOwner);
        in.initiatorStash = loadStash(initiatorAccountId);
        // One account's stash is looked at once: both characters share it.
        if (partnerAccountId != initiatorAccountId) in.partnerStash = loadStash(partnerAccountId);
      }
      sim::TradeCommitPlan plan =
          sim::planTradeCommit(in, initiatorAccountId, initiatorCharacterId, initiatorExpectedRevision,
                               initiatorOffer, partnerAccountId, partnerCharacterId, partnerExpectedRevision,
                               partnerOffer);
      if (!plan.write) return std::move(plan.result);
      // Both leases have to stand before anything is written, and each stays locked until the
      // commit. If either character has moved to another server, neither sheet changes.
      for (const std::string* side : {&initiatorCharacterId, &partnerCharacterId}) {
        if (!leaseStands(*side)) throw sim::TradeStoreException(kLeaseMoved);
      }
      // The sheets come out of the plan complete, so nothing is merged here. The account id in
      // each UPDATE repeats the ownership condition.
      for (const auto& [characterId, accountId, sheet] :
           {std::tuple{&initiatorCharacterId, &initiatorAccountId, &plan.result.initiatorSheet},
            std::tuple{&partnerCharacterId, &partnerAccountId, &plan.result.partnerSheet}}) {
        (void)_db->run("UPDATE characters SET sheet = $1 WHERE character_id = $2 AND account_id = $3",
                       {sheetText(*sheet), *characterId, *accountId}, nullptr);
      }
      (void)_db->run(
          "INSERT INTO trade_transactions (transaction_id, initiator_character_id, partner_character_id, result)"
          " VALUES ($1, $2, $3, $4)",
          {transactionId, initiatorCharacterId, partnerCharacterId,
           sim::wire::dumpWireJson(sim::tradeResultToJson(plan.result))},
          nullptr);
      return std::move(plan.result);
    });
  }

  sim::MarketplaceStore& marketplace() override { return _market; }

  // Loads the active offers of all sellers but the parcels of one owner only. One stored offer or
  // parcel that cannot be read fails the whole load. Store errors are passed on as
  // MarketplaceStoreException, the type of the marketplace interface.
  sim::MarketplaceState marketLoad(const std::string& ownerId) {
    const std::lock_guard lock(_mutex);
    try {
      return transaction([&] {
        sim::MarketplaceState state;
        state.goldBurned = goldBurned();
        for (const Row& r :
             _db->run("SELECT offer FROM market_offers WHERE status = 'active' ORDER BY seq", {}, nullptr)) {
          sim::MarketplaceOffer o = offerFromStored(r[0].value_or("{}"));
          // The id is copied out first, because the offer that holds it is moved into the map in
          // the same call.
          const std::string id = o.id;
          state.offers.insert_or_assign(id, std::move(o));
        }
        for (const Row& r :
             _db->run("SELECT entry FROM market_inbox WHERE owner_id = $1 ORDER BY seq", {ownerId}, nullptr)) {
          sim::MarketplaceInboxEntry e = entryFromStored(r[0].value_or("{}"));
          const std::string id = e.id;
          state.inbox.insert_or_assign(id, std::move(e));
        }
        return state;
      });
    } catch (const StoreError& e) {
      throw sim::MarketplaceStoreException(e.what());
    }
  }

  bool marketIsRequestCommitted(const std::string& accountId, const std::string& requestId) {
    const std::lock_guard lock(_mutex);
    try {
      return !_db->run("SELECT 1 FROM market_requests WHERE request_key = $1",
                       {sim::marketplaceRequestKey(accountId, requestId)}, nullptr)
                  .empty();
    } catch (const StoreError& e) {
      throw sim::MarketplaceStoreException(e.what());
    }
  }

  // A request id takes effect once: its key is looked up first and inserted last, in the same
  // transaction as the changes. After a failure the key is not there either, so the client can
  // send the same request again.
  sim::MarketplaceCommitResult marketCommit(const sim::MarketplaceCommitRequest& r) {
    const std::lock_guard lock(_mutex);
    const std::string key = sim::marketplaceRequestKey(r.accountId, r.requestId);
    // The market, the character's bag and gold and the account's coins in
    // one transaction: a kill leaves all of it or none of it.
    return transaction([&]() -> sim::MarketplaceCommitResult {
      if (!_db->run("SELECT 1 FROM market_requests WHERE request_key = $1", {key}, nullptr).empty()) {
        // A repeat succeeds without applying anything and carries no sheet revision, since no
        // sheet was written this time.
        return {true, std::nullopt};
      }
      if (!leaseStands(r.characterId)) throw sim::MarketplaceStoreException(kLeaseMoved);
      // The check runs before the first write and sees the stored offers and parcels through the
      // two lookups, inside this transaction. No result is taken from it, so an exception is the
      // only way it can stop the commit.
      sim::checkMarketplaceCommit(
          r,
          [&](const std::string& id) -> std::optional<sim::MarketplaceOffer> {
            const auto rows = _db->run("SELECT offer FROM market_offers WHERE offer_id = $1", {id}, nullptr);
            if (rows.empty()) return std::nullopt;
            return offerFromStored(rows[0][0].value_or("{}"));
          },
          [&](const std::string& id) -> std::optional<sim::MarketplaceInboxEntry> {
            const auto rows = _db->run("SELECT entry FROM market_inbox WHERE entry_id = $1", {id}, nullptr);
            if (rows.empty()) return std::nullopt;
            return entryFromStored(rows[0][0].value_or("{}"));
          });
      sim::MarketplaceCommitResult result;
      if (r.gold || r.inventory) {
        const auto rows =
            _db->run("SELECT account_id, sheet FROM characters WHERE character_id = $1", {r.characterId}, nullptr);
        // A missing character and one of another account get the same refusal.
        if (rows.empty() || rows[0][0].value_or("") != r.accountId) {
          throw sim::MarketplaceStoreException("character account mismatch");
        }
        const sim::wire::Json sheet =
            sim::marketplaceSheetAfter(r, parseStored(rows[0][1].value_or("{}"), "sheet of " + r.characterId));
        // The revision is taken from the very sheet being written, so the caller can go on from
        // the stored state without reading it again. It stays empty when neither gold nor bag
        // changes.
        result.sheetRevision = sim::sheetRevisionFrom(sheet);
        (void)_db->run("UPDATE characters SET sheet = $1 WHERE character_id = $2 AND account_id = $3",
                       {sheetText(sheet), r.characterId, r.accountId}, nullptr);
      }
      if (r.quillCoins) {
        try {
          // The coins live in the account's stash. They go through the same versioned write as
          // replaceQuillCoins, within this transaction, so a version conflict also undoes the
          // sheet written above.
          const sim::AccountStashSnapshot current = loadStash(r.accountId);
          writeStash(r.accountId, sim::planQuillCoinReplacement(current, *r.quillCoins, r.expectedStashVersion),
                     current.version);
        } catch (const sim::StashStoreException& e) {
          // The status code is kept, so a version conflict still arrives as 409 under the
          // marketplace's own exception type.
          throw sim::MarketplaceStoreException(e.what(), e.statusCode());
        }
      }
      // A new offer goes to the end of the list: with 7 as the highest seq it gets 8. An update
      // leaves seq alone, so the offer keeps its place. The status is stored beside the JSON
      // because marketLoad filters on the column, where the name for an active offer has to read
      // 'active'.
      for (const sim::MarketplaceOfferMutation& m : r.offerMutations) {
        (void)_db->run(
            "INSERT INTO market_offers (offer_id, seq, status, offer)"
            " VALUES ($1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM market_offers), $2, $3)"
            " ON CONFLICT (offer_id) DO UPDATE SET status = excluded.status, offer = excluded.offer",
            {m.offer.id, std::string(sim::kMarketplaceOfferStatusNames[static_cast<std::size_t>(m.offer.status)]),
             offerToStored(m.offer)},
            nullptr);
      }
      // An update replaces the parcel's content but neither its place nor its owner_id column, so
      // a parcel stays in the inbox it was first put into.
      for (const sim::MarketplaceInboxEntry& e : r.inboxUpserts) {
        (void)_db->run(
            "INSERT INTO market_inbox (entry_id, seq, owner_id, entry)"
            " VALUES ($1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM market_inbox), $2, $3)"
            " ON CONFLICT (entry_id) DO UPDATE SET entry = excluded.entry",
            {e.id, e.ownerId, entryToStored(e)}, nullptr);
      }
      // Removals come after the upserts: an id found in both lists ends up removed. Removing an
      // unknown id does nothing.
      for (const std::string& id : r.inboxRemovals) {
        (void)_db->run("DELETE FROM market_inbox WHERE entry_id = $1", {id}, nullptr);
      }
      // The total is added to within the statement, not read and written back, so commits from two
      // servers both count: 100 stored plus deltas of 5 and 7 gives 112.
      if (r.goldBurnedDelta != 0) {
        (void)_db->run(
            "INSERT INTO market_totals (total_id, gold_burned) VALUES ('market', $1)"
            " ON CONFLICT (total_id) DO UPDATE SET gold_burned = market_totals.gold_burned + excluded.gold_burned",
            {num(r.goldBurnedDelta)}, nullptr);
      }
      (void)_db->run("INSERT INTO market_requests (request_key) VALUES ($1)", {key}, nullptr);
      return result;
    });
  }

  // Reads all three social tables into memory. A single snapshot or request that cannot be read
  // stops the load with StoreError, so no player starts from a list that silently lacks friends.
  State loadSocialState() override {
    const std::lock_guard lock(_mutex);
    State state;
    try {
      for (const Row& r : _db->run("SELECT account_id, snapshot FROM social_snapshots", {}, nullptr)) {
        state.snapshots[r[0].value_or("")] =
            sim::SocialSnapshot::fromJson(parseStored(r[1].value_or("{}"), "friendships of " + r[0].value_or("")));
      }
      for (const Row& r : _db->run("SELECT request_id, request FROM friend_requests", {}, nullptr)) {
        state.requests[r[0].value_or("")] =
            sim::FriendRequest::fromJson(parseStored(r[1].value_or("{}"), "friend request " + r[0].value_or("")));
      }
    } catch (const sim::SocialJsonError& e) {
      throw StoreError(std::string("the stored friendships cannot be read: ") + e.what());
    }
    for (const Row& r : _db->run("SELECT request_key, request_id FROM social_client_requests", {}, nullptr)) {
      state.clientRequests[r[0].value_or("")] = r[1].value_or("");
    }
    return state;
  }

  // Nothing stored gives nullopt, which differs from a stored but empty snapshot. A row that
  // cannot be read throws.
  std::optional<sim::SocialSnapshot> loadSocialSnapshot(const std::string& accountId) override {
    const std::lock_guard lock(_mutex);
    const auto rows = _db->run("SELECT snapshot FROM social_snapshots WHERE account_id = $1", {accountId}, nullptr);
    if (rows.empty()) return std::nullopt;
    try {
      return sim::SocialSnapshot::fromJson(parseStored(rows[0][0].value_or("{}"), "friendships of " + accountId));
    } catch (const sim::SocialJsonError& e) {
      throw StoreError(std::string("the stored friendships cannot be read: ") + e.what());
    }
  }

  std::optional<sim::FriendRequest> loadFriendRequest(const std::string& requestId) override {
    const std::lock_guard lock(_mutex);
    const auto rows = _db->run("SELECT request FROM friend_requests WHERE request_id = $1", {requestId}, nullptr);
    if (rows.empty()) return std::nullopt;
    try {
      return sim::FriendRequest::fromJson(parseStored(rows[0][0].value_or("{}"), "friend request " + requestId));
    } catch (const sim::SocialJsonError& e) {
      throw StoreError(std::string("the stored friend request cannot be read: ") + e.what());
    }
  }

  std::optional<std::string> accountOfFriendCode(const std::string& code) override {
    // Codes are letters and digits only; anything else is no code of ours
    // and is never put into a pattern.
    if (code.empty() || !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) {
      return std::nullopt;
    }
    const std::lock_guard lock(_mutex);
    // The code lives inside the stored snapshot; the pattern only narrows the
    // rows, the parsed snapshot decides.
    const auto rows = _db->run("SELECT account_id, snapshot FROM social_snapshots WHERE snapshot LIKE $1",
                               {"%" + code + "%"}, nullptr);
    for (const Row& r : rows) {
      try {
        const auto snapshot = sim::SocialSnapshot::fromJson(parseStored(r[1].value_or("{}"), "friendships"));
        // The pattern can also hit the code in another part of someone's snapshot, and SQLite's
        // LIKE ignores the case of ASCII letters. Only an exact match with the snapshot's own code
        // counts.
        if (snapshot.friendCode == code) return r[0].value_or("");
      } catch (const std::exception&) {  // an unreadable row is nobody's code
        continue;
      }
    }
    return std::nullopt;
  }

  // The change holds just the entries to write. Each is inserted or replaced, and an entry left
  // out stays as stored, so nothing can be deleted this way. One transaction keeps the two sides
  // of a friendship in step.
  void saveSocialChange(const State& change) override {
    const std::lock_guard lock(_mutex);
    transaction([&] {
      for (const auto& [accountId, snapshot] : change.snapshots) {
        (void)_db->run(
            "INSERT INTO social_snapshots (account_id, snapshot) VALUES ($1, $2)"
            " ON CONFLICT (account_id) DO UPDATE SET snapshot = excluded.snapshot",
            {accountId, sim::wire::dumpWireJson(snapshot.toJson())}, nullptr);
      }
      for (const auto& [id, request] : change.requests) {
        (void)_db->run(
            "INSERT INTO friend_requests (request_id, request) VALUES ($1, $2)"
            " ON CONFLICT (request_id) DO UPDATE SET request = excluded.request",
            {id, sim::wire::dumpWireJson(request.toJson())}, nullptr);
      }
      for (const auto& [key, id] : change.clientRequests) {
        (void)_db->run(
            "INSERT INTO social_client_requests (request_key, request_id) VALUES ($1, $2)"
            " ON CONFLICT (request_key) DO UPDATE SET request_id = excluded.request_id",
            {key, id}, nullptr);
      }
      return 0;
    });
  }

 private:
  // The row appears with the first gold burned; until then the total is 0.
  std::int64_t goldBurned() {
    const auto rows = _db->run("SELECT gold_burned FROM market_totals WHERE total_id = 'market'", {}, nullptr);
    return rows.empty() ? 0 : toInt(rows[0][0]);
  }

  // Escrow and parcels are stored as sheet rows, which keep wear, bindings
  // and craft data; the marketplace's own entry form leaves them out.
  static std::string offerToStored(const sim::MarketplaceOffer& o) {
    sim::wire::Json j = sim::MarketplaceOffer::toJson(o);
    j["escrowItems"] = sim::inventoryToSheet(o.escrowItems);
    return sim::wire::dumpWireJson(j);
  }
  static sim::MarketplaceOffer offerFromStored(const std::string& text) {
    const sim::wire::Json j = parseStored(text, "marketplace offer");
    try {
      sim::MarketplaceOffer o = sim::MarketplaceOffer::fromJson(j);
      // fromJson fills the items from the marketplace's own form first; they are then replaced
      // from the sheet rows offerToStored wrote under the same key. A missing key gives an empty
      // list.
      o.escrowItems = sim::inventoryEntriesFromSheet(j.value("escrowItems", sim::wire::Json::array()));
      return o;
    } catch (const sim::RecordFormatError& e) {
      throw StoreError(std::string("a stored marketplace offer cannot be read: ") + e.what());
    }
  }
  static std::string entryToStored(const sim::MarketplaceInboxEntry& e) {
    sim::wire::Json j = sim::MarketplaceInboxEntry::toJson(e);
    j["items"] = sim::inventoryToSheet(e.items);
    return sim::wire::dumpWireJson(j);
  }
  static sim::MarketplaceInboxEntry entryFromStored(const std::string& text) {
    const sim::wire::Json j = parseStored(text, "marketplace parcel");
    try {
      sim::MarketplaceInboxEntry e = sim::MarketplaceInboxEntry::fromJson(j);
      e.items = sim::inventoryEntriesFromSheet(j.value("items", sim::wire::Json::array()));
      return e;
    } catch (const sim::RecordFormatError& e) {
      throw StoreError(std::string("a stored marketplace parcel cannot be read: ") + e.what());
    }
  }

  // Turns a parse failure into a StoreError that names the record through what, so an operator can
  // find the row. The stored text itself is not put into the message.
  static sim::wire::Json parseStored(const std::string& text, const std::string& what) {
    try {
      return sim::wire::parseWireJson(text);
    } catch (const sim::wire::WireDecodeError&) {
      throw StoreError("the stored " + what + " is not JSON");
    }
  }

  sim::AccountStashSnapshot loadStash(const std::string& accountId) {
    const auto rows = _db->run("SELECT stash FROM account_stashes WHERE account_id = $1", {accountId}, nullptr);
    // An account without a row has an empty stash and is not an error. The row is made by the
    // first writeStash.
    if (rows.empty()) return sim::emptyAccountStash();
    try {
      return sim::stashSnapshotFromJson(parseStored(rows[0][0].value_or("{}"), "stash of " + accountId));
    } catch (const sim::RecordFormatError& e) {
      throw StoreError("the stored stash of " + accountId + " cannot be read: " + e.what());
    }
  }

  // With an expected version, the write lands only over that version (or
  // where no stash was stored yet); otherwise it is a version conflict.
  void writeStash(const std::string& accountId, const sim::AccountStashSnapshot& stash,
                  std::optional<std::int64_t> expectedVersion) {
    // The version is stored twice, inside the JSON and in its own column, because the condition
    // below can only compare a column. Both come from the same snapshot and must always be written
    // together.
    const std::string text = sim::wire::dumpWireJson(sim::stashSnapshotToJson(stash));
    std::int64_t n = 0;
    if (!expectedVersion) {
      (void)_db->run(
          "INSERT INTO account_stashes (account_id, version, stash) VALUES ($1, $2, $3)"
          " ON CONFLICT (account_id) DO UPDATE SET version = excluded.version, stash = excluded.stash",
          {accountId, num(stash.version), text}, nullptr);
      return;
    }
    (void)_db->run(
        "INSERT INTO account_stashes (account_id, version, stash) VALUES ($1, $2, $3)"
        " ON CONFLICT (account_id) DO UPDATE SET version = excluded.version, stash = excluded.stash"
        " WHERE account_stashes.version = $4",
        {accountId, num(stash.version), text, num(*expectedVersion)}, &n);
    // No row changed means the condition failed: read at version 7, but another server has stored
    // 8 since, so 8 = 7 matches nothing. The exception undoes the caller's transaction.
    if (n == 0) throw sim::StashStoreException(sim::kStashVersionConflict, 409);
  }

  // characterOf reads these columns by position, so their order here and the indexes there have to
  // change together.
  static constexpr const char* kCharacterColumns =
      "SELECT character_id, account_id, name, world_id, created_at, sheet FROM characters";

  // Anything but an object is stored as {}, so later reads can rely on finding fields.
  static std::string sheetText(const sim::wire::Json& sheet) {
    return sim::wire::dumpWireJson(sheet.is_object() ? sheet : sim::wire::Json::object());
  }

  // The first five columns are NOT NULL or the key, so they are read without a test. Text that is
  // not JSON throws, while valid JSON of another kind, such as [], becomes an empty sheet.
  static CharacterRecord characterOf(const Row& r) {
    CharacterRecord c{*r[0], *r[1], *r[2], *r[3], toInt(r[4]), sim::wire::Json::object()};
    try {
      c.sheet = sim::wire::parseWireJson(r[5].value_or("{}"));
    } catch (const sim::wire::WireDecodeError&) {
      throw StoreError("the stored sheet of " + c.characterId + " is not JSON");
    }
    if (!c.sheet.is_object()) c.sheet = sim::wire::Json::object();
    return c;
  }

  // The same for a list, where one damaged sheet must not hide the others.
  static CharacterRecord listedCharacterOf(const Row& r) {
    try {
      return characterOf(r);
    } catch (const StoreError&) {
      // Only parsing the sheet throws StoreError in characterOf, so the other columns are good and
      // the record is built again from them.
      CharacterRecord c{*r[0], *r[1], *r[2], *r[3], toInt(r[4]), sim::wire::Json::object()};
      c.sheetUnreadable = true;
      return c;
    }
  }

  // The column name is put into the statement text, so it must be a literal from this class and
  // never a value from outside. The LEFT JOIN keeps accounts that never had their sessions ended;
  // their valid_from is NULL and reads as 0, which rules out no session.
  std::optional<AccountRecord> oneAccount(const char* column, const std::string& value) {
    const auto rows = _db->run(std::string("SELECT a.account_id, a.username, a.email, a.password_hash, a.role,"
                                           " a.chat_terms, a.created_at, a.deletion_at, s.valid_from FROM accounts a"
                                           " LEFT JOIN account_sessions s ON s.account_id = a.account_id WHERE a.") +
                                   column + " = $1",
                               {value}, nullptr);
    if (rows.empty()) return std::nullopt;
    const Row& r = rows[0];
    AccountRecord a{*r[0], *r[1], *r[2], *r[3], *r[4], toInt(r[5]) != 0, toInt(r[6]), std::nullopt};
    // NULL stays an empty optional: through toInt it would become 0, a deletion long overdue.
    if (r[7]) a.deletionAtMs = toInt(r[7]);
    a.sessionsValidFromMs = toInt(r[8]);
    return a;
  }

  // The leases taken through this store, by character, as they were taken.
  struct HeldLease {
    LeaseRecord lease;
    bool lost = false;  // found moved on: this store writes nothing more under it
  };

  // Returns the row whether or not it has run out, and takes no lock. Its callers in acquireLease
  // and takeOverLease read back a row their own transaction has just written.
  std::optional<LeaseRecord> readLease(const std::string& characterId) {
    const auto rows = _db->run(
        "SELECT character_id, session_id, server_id, expires_at, generation FROM leases WHERE character_id = $1",
        {characterId}, nullptr);
    if (rows.empty()) return std::nullopt;
    return LeaseRecord{*rows[0][0], *rows[0][1], *rows[0][2], toInt(rows[0][3]), toInt(rows[0][4])};
  }

  // Inside the transaction of a write of the character's sheet: true when
  // this store took no lease of the character, or when the one it took
  // still stands, held so until the transaction ends (a take-over waits for
  // the write, and the new holder reads the sheet after it). A lease that
  // moved on is reported lost.
  bool leaseStands(const std::string& characterId) {
    const auto it = _held.find(characterId);
    if (it == _held.end()) return true;
    HeldLease& held = it->second;
    // Once lost, the answer is no without asking the database. That lasts until the lease is taken
    // anew or released.
    if (!held.lost) {
      const LeaseRecord& l = held.lease;
      // The expiry is left out on purpose of this condition: a lease past its time that nobody
      // took is still this store's. Any taking raises the generation, so the comparison fails as
      // soon as someone else has had the character.
      if (!_db->run(std::string("SELECT 1 FROM leases WHERE character_id = $1 AND session_id = $2 AND server_id = $3"
                                " AND generation = $4") +
                        _db->sharedRowLock(),
                    {characterId, l.sessionId, l.serverId, num(l.generation)}, nullptr)
               .empty()) {
        return true;
      }
      leaseLost(held);
    }
    return false;
  }

  void leaseLost(HeldLease& held) {
    // The mark is set before the handler runs, so a call back into the store from it finds the
    // lease already lost and does not report it again.
    held.lost = true;
    if (!_onLeaseLost) return;
    try {
      _onLeaseLost(held.lease);
    } catch (const std::exception&) {
      // The refusal stands whether or not the news could be handed on.
    }
  }

  template <class F>
  std::invoke_result_t<F> transaction(F&& f) {
    // begin stands outside the try, since a transaction that never started has nothing to roll
    // back. Callers hold the mutex, apart from the constructor, and must not nest: a second BEGIN
    // on the same connection opens no transaction of its own.
    _db->begin();
    try {
      auto result = f();
      // A commit that fails is rolled back as well, and the caller gets its exception instead of a
      // result that was never stored.
      _db->commit();
      return result;
    } catch (...) {
      _db->rollback();
      throw;
    }
  }

  // The account service runs on its own thread beside the game loop; one
  // statement or transaction at a time.
  mutable std::recursive_mutex _mutex;
  std::unique_ptr<SqlConnection> _db;

  // Held in memory only, so it is empty after a restart. Lost entries stay in it on purpose,
  // because they are what keeps refusing late writes.
  std::map<std::string, HeldLease> _held;
  LeaseLostHandler _onLeaseLost;

  // The market's interface over this store (its "load" would clash with the stash's).
  class Market final : public sim::MarketplaceStore {
   public:
    explicit Market(SqlServerStore& store) : _store(&store) {}
    sim::MarketplaceState load(const std::string& ownerId) override { return _store->marketLoad(ownerId); }
    sim::MarketplaceCommitResult commit(const sim::MarketplaceCommitRequest& r) override {
      return _store->marketCommit(r);
    }
    bool isRequestCommitted(const std::string& accountId, const std::string& requestId) override {
      return _store->marketIsRequestCommitted(accountId, requestId);
    }

   private:
    SqlServerStore* _store;
  };
  // Built with a pointer to this store, which therefore has to stay at its address. Both open
  // functions keep it behind a unique_ptr.
  Market _market{*this};
};

}  // namespace

// Opening connects and brings the schema up to date before it returns; a failure in either throws
// and leaves no store behind.
std::unique_ptr<ServerStore> openSqliteStore(const std::string& path) {
  return std::make_unique<SqlServerStore>(openSqliteConnection(path));
}

std::unique_ptr<ServerStore> openPostgresStore(const std::string& connectionString) {
  return std::make_unique<SqlServerStore>(openPostgresConnection(connectionString));
}

}  // namespace quill::server
