#pragma once
// What the server keeps: accounts, characters with their sheets, character
// leases, password reset codes and revoked sessions. Behind interfaces, so
// one server runs on its embedded SQLite file and several share PostgreSQL.
// Every write is one transaction: a save either lands whole or not at all.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/protocol/wire_json.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/marketplace_store.h"
#include "sim/server/social_coordinator.h"
#include "sim/server/trade_transaction_store.h"

namespace quill::server {

// A store that failed (I/O, a broken database, a lost connection).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write of a sheet refused because the lease it was played under has
// moved to another server.
class LeaseLost : public StoreError {
 public:
  using StoreError::StoreError;
};

struct AccountRecord {
  std::string accountId;
  std::string username;  // as typed; unique without regard to case
  std::string email;     // lower-cased
  std::string passwordHash;
  std::string role = "player";
  bool chatTermsAccepted = false;
  std::int64_t createdAtMs = 0;
  std::optional<std::int64_t> deletionAtMs;
  // Tokens issued before this moment are void (a password reset ends every
  // session the old password opened).
  std::int64_t sessionsValidFromMs = 0;
};

struct CharacterRecord {
  std::string characterId;
  std::string accountId;
  std::string name;  // unique per world without regard to case
  std::string worldId = "world-1";
  std::int64_t createdAtMs = 0;
  sim::wire::Json sheet;
  // The stored sheet is not JSON: `sheet` is empty and the stored text stays
  // as it is, for the operator to mend. Such a character is shown nowhere and
  // never played, but still holds its name and its room in the account.
  bool sheetUnreadable = false;
};

class AccountStore {
 public:
  virtual ~AccountStore() = default;
  // False when the user name or the e-mail is taken.
  [[nodiscard]] virtual bool createAccount(const AccountRecord& account) = 0;
  [[nodiscard]] virtual std::optional<AccountRecord> accountByName(const std::string& username) = 0;
  // An account already holds the user name or the e-mail: a sign-up learns
  // it before it spends a password hash.
  [[nodiscard]] virtual bool accountTaken(const std::string& username, const std::string& email) = 0;
  [[nodiscard]] virtual std::optional<AccountRecord> accountById(const std::string& accountId) = 0;
  virtual void setPasswordHash(const std::string& accountId, const std::string& hash) = 0;
  virtual void setChatTermsAccepted(const std::string& accountId) = 0;
  // False when there is no such account.
  [[nodiscard]] virtual bool setRole(const std::string& username, const std::string& role) = 0;
  virtual void scheduleDeletion(const std::string& accountId, std::int64_t atMs) = 0;
  // One code per account; a new one replaces the old. Only its hash is kept.
  virtual void putResetCode(const std::string& accountId, const std::string& codeHash, std::int64_t expiresAtMs) = 0;
  // Removes and returns the code hash when it has not expired.
  [[nodiscard]] virtual std::optional<std::string> takeResetCode(const std::string& accountId, std::int64_t nowMs) = 0;
  virtual void revokeSession(const std::string& sessionId, std::int64_t expiresAtMs) = 0;
  // Character names the account does not want to hear from; adding one twice keeps one.
  virtual void addBlock(const std::string& accountId, const std::string& characterName, std::int64_t atMs) = 0;
  [[nodiscard]] virtual std::vector<std::string> blockedNames(const std::string& accountId) = 0;
  [[nodiscard]] virtual bool isSessionRevoked(const std::string& sessionId) = 0;
  // Voids every token of the account issued before `atMs`.
  virtual void revokeSessionsBefore(const std::string& accountId, std::int64_t atMs) = 0;
  // Removes what has run out by `nowMs`: revoked sessions past their expiry,
  // expired reset codes, and accounts whose deletion is due, with their
  // characters, leases, blocks and stash. Returns the accounts removed.
  virtual std::size_t purgeExpired(std::int64_t nowMs) = 0;
};

class CharacterStore {
 public:
  virtual ~CharacterStore() = default;
  // False when the name is taken in that world.
  [[nodiscard]] virtual bool createCharacter(const CharacterRecord& character) = 0;
  // Every character of the account, those whose sheet cannot be read marked so.
  [[nodiscard]] virtual std::vector<CharacterRecord> charactersOf(const std::string& accountId) = 0;
  // Throws StoreError when the sheet cannot be read: it is never played as an empty one.
  [[nodiscard]] virtual std::optional<CharacterRecord> characterById(const std::string& characterId) = 0;
  // False when the character is not the account's.
  [[nodiscard]] virtual bool deleteCharacter(const std::string& accountId, const std::string& characterId) = 0;
  // Every character of an account not awaiting deletion, for the leaderboards;
  // one whose sheet cannot be read is left out.
  [[nodiscard]] virtual std::vector<CharacterRecord> allCharacters() = 0;
  // Moves the account's character to another world; false when it is not the
  // account's or its name is taken there.
  [[nodiscard]] virtual bool moveCharacter(const std::string& accountId, const std::string& characterId,
                                           const std::string& worldId) = 0;
  // The sheet of the account's character; false when it is not the account's.
  [[nodiscard]] virtual bool saveSheet(const std::string& accountId, const std::string& characterId,
                                       const sim::wire::Json& sheet) = 0;
};

struct LeaseRecord {
  std::string characterId;
  std::string sessionId;
  std::string serverId;
  std::int64_t expiresAtMs = 0;
  // Raised by every taking of the lease (an acquire or a take-over), so a
  // holder that was paused can tell its lease from the one taken after it.
  std::int64_t generation = 0;
};

// A store remembers the leases taken through it. While it holds a
// character's lease, every write of that character's sheet (a save, a
// trade, a stash, shop or market commit) lands only while the lease stands
// as it was taken: a server that was paused or cut off while another took
// its player writes nothing over the newer play.
class LeaseStore {
 public:
  // The lease taken through this store that was found to have moved on, by
  // a refused write or a renewal; called once per lease on the thread of
  // that call, with the store busy: it should only hand the news on.
  using LeaseLostHandler = std::function<void(const LeaseRecord& lost)>;

  virtual ~LeaseStore() = default;
  // Takes the lease when it is free, expired, or held by another session of
  // this server (a newer sign-in takes over), and renews it for this
  // session on this server. A live lease of another server is refused, the
  // same session's too: the character plays there.
  [[nodiscard]] virtual bool acquireLease(const LeaseRecord& lease, std::int64_t nowMs) = 0;
  // Releases only the holder's own lease: one this store took and lost is
  // left to its new holder.
  virtual void releaseLease(const std::string& characterId, const std::string& sessionId) = 0;
  // Extends every lease this server holds; the ones taken through this store
  // that no longer stand go to the lost-lease handler.
  virtual void renewLeases(const std::string& serverId, std::int64_t expiresAtMs) = 0;
  [[nodiscard]] virtual std::optional<LeaseRecord> lease(const std::string& characterId) = 0;
  virtual void onLeaseLost(LeaseLostHandler handler) = 0;
};

// The worlds every server of one store runs, each row written by its own
// server every second: any server's world list shows them all, and a
// server that stopped writing drops out of it. Rows are the world list's own
// JSON objects; the store reads only the server and the heartbeat.
class ClusterStore {
 public:
  virtual ~ClusterStore() = default;
  // Replaces this server's rows with `worlds` (shard id, row), heard at `nowMs`.
  virtual void publishWorlds(const std::string& serverId,
                             const std::vector<std::pair<std::string, sim::wire::Json>>& worlds,
                             std::int64_t nowMs) = 0;
  // This server's rows go: it is stopping.
  virtual void withdrawWorlds(const std::string& serverId) = 0;
  // The rows of every server heard since `sinceMs`, by server and shard id.
  [[nodiscard]] virtual std::vector<sim::wire::Json> liveWorlds(std::int64_t sinceMs) = 0;
  // The server has written its rows since `sinceMs`.
  [[nodiscard]] virtual bool serverAlive(const std::string& serverId, std::int64_t sinceMs) = 0;
  // Takes the lease held by `deadServerId` (a server no longer heard from,
  // or a closed world's hand-over) for `lease`'s session and server; false
  // when another server took it first or it moved on.
  [[nodiscard]] virtual bool takeOverLease(const LeaseRecord& lease, const std::string& deadServerId) = 0;
};

// The account stashes (sim::AccountStashStore): a commit also writes the
// committing character's bag and gold into its stored sheet in the same
// transaction, so a kill between a stash commit and the next sheet save can
// neither lose an item nor keep it in both places. Friendships
// (sim::AccountSocialPersistence) are kept too, each change in one transaction.
// A trade (sim::TradeTransactionStore) writes both characters' sheets and
// its replay record in one transaction. The market (sim::MarketplaceStore)
// commits with the character's sheet and the account's coins, likewise.
class ServerStore : public AccountStore,
                    public CharacterStore,
                    public LeaseStore,
                    public ClusterStore,
                    public sim::AccountStashStore,
                    public sim::TradeTransactionStore,
                    public sim::AccountSocialPersistence {
 public:
  // Both commits are called by their arguments: a stash's or a trade's.
  using sim::AccountStashStore::commitTransaction;
  using sim::TradeTransactionStore::commitTransaction;
  [[nodiscard]] virtual std::string describe() const = 0;
  // The market, in the same database and transactions as the sheets and stashes.
  [[nodiscard]] virtual sim::MarketplaceStore& marketplace() = 0;
};

// The embedded store: one SQLite file, created with its folder when missing.
[[nodiscard]] std::unique_ptr<ServerStore> openSqliteStore(const std::string& path);
// A PostgreSQL database by its connection string; the tables are created when missing.
[[nodiscard]] std::unique_ptr<ServerStore> openPostgresStore(const std::string& connectionString);

}  // namespace quill::server
