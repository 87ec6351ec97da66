// The server store, on SQLite always and on PostgreSQL when the environment
// names a database (PGHOST or PGDATABASE, as pg_virtualenv sets them).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "server/session_tokens.h"
#include "server/stores.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "tests/support/temp_dir.h"

namespace quill::server {
namespace {

using sim::wire::Json;

// Runs one set of store checks against two database backends through the same interface, then
// checks session tokens and their secret file by themselves. The fixture opens a store for each
// test, and a test may open a second one on the same database to play another server or a restart.
// PostgreSQL rows can outlive a test, so ids there mostly carry a random suffix. Times are handed
// in as plain milliseconds or come from a manual clock, so expiry is reached without waiting.
enum class Backend { sqlite, postgres };

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  // A skip returns from here with no store opened; the test body then does not run, but TearDown
  // still does and must cope with the null store.
  void SetUp() override {
    if (GetParam() == Backend::sqlite) {
      _folder.emplace("store");
      _dir = _folder->path();
      // Nothing here creates "nested", so opening the store has to make the missing parent folder
      // itself.
      store = openSqliteStore((_dir / "nested" / "store.sqlite").string());
      return;
    }
    if (std::getenv("PGHOST") == nullptr && std::getenv("PGDATABASE") == nullptr) {
      GTEST_SKIP() << "no PostgreSQL in the environment (run under pg_virtualenv)";
    }
    store = openPostgresStore("");
    wipePostgres();
  }
  void TearDown() override {
    // The store goes first, so its database file is closed before the folder holding it is
    // removed.
    store.reset();
    _folder.reset();
  }
  void wipePostgres();

  // Leaves the role unset, so a test that reads "player" back sees the default. The password hash
  // is a mere filler: no test here signs in with it.
  static AccountRecord account(const std::string& id, const std::string& name, const std::string& email) {
    return {.accountId = id, .username = name, .email = email, .passwordHash = "h", .createdAtMs = 1};
  }

  std::unique_ptr<ServerStore> store;
  std::optional<testing::TempDir> _folder;  // the SQLite store's, gone after each test
  // Kept so that a test can open the same SQLite file again; stays empty under PostgreSQL.
  std::filesystem::path _dir;
};

// Clears only the characters of three fixed accounts and three fixed leases. Accounts, stashes and
// other rows stay in the database, so a new test must use random ids or add its fixed ones here.
void StoreTest::wipePostgres() {
  // Old rows of an earlier run would make the uniqueness checks lie.
  const std::string ids[] = {"acc-1", "acc-2", "acc-3"};
  for (const std::string& id : ids) {
    for (const auto& c : store->charactersOf(id)) (void)store->deleteCharacter(id, c.characterId);
  }
  for (const char* ch : {"c1", "c2", "c3"}) {
    // A release takes effect only for the session that holds the lease, so the holder is looked up
    // first.
    if (const auto l = store->lease(ch)) store->releaseLease(ch, l->sessionId);
  }
}

TEST_P(StoreTest, AccountNamesAndEmailsAreUniqueWithoutRegardToCase) {
  const std::string suffix = randomHex(4);
  ASSERT_TRUE(store->createAccount(account("a" + suffix, "Ada_" + suffix, "ada" + suffix + "@x.org")));
  // This account repeats only the name and the next only the e-mail, so each of the two rules has
  // to refuse by itself.
  EXPECT_FALSE(store->createAccount(account("b" + suffix, "ADA_" + suffix, "other" + suffix + "@x.org")));
  EXPECT_FALSE(store->createAccount(account("c" + suffix, "Someone" + suffix, "ADA" + suffix + "@X.ORG")));
  const auto found = store->accountByName("ada_" + suffix);
  ASSERT_TRUE(found);
  // Lookup ignores case, but the spelling chosen at sign-up is what comes back.
  EXPECT_EQ(found->username, "Ada_" + suffix);
  EXPECT_EQ(found->role, "player");
  EXPECT_TRUE(store->setRole("ADA_" + suffix, "admin"));
  EXPECT_EQ(store->accountById("a" + suffix)->role, "admin");
  EXPECT_FALSE(store->setRole("nobody-" + suffix, "admin"));
  // Text that looks like SQL is only text.
  const std::string sly = "x'); DROP TABLE accounts; --" + suffix;
  // The name is both written and looked up below, so the insert and the query must each treat the
  // quote as data.
  ASSERT_TRUE(store->createAccount(account("d" + suffix, sly, "d" + suffix + "@x.org")));
  EXPECT_EQ(store->accountByName(sly)->accountId, "d" + suffix);
}

TEST_P(StoreTest, CharactersBelongToTheirAccountAndNamesAreUniquePerWorld) {
  const std::string s = randomHex(4);
  const CharacterRecord ada{"ch1" + s, "acc-1", "Ada" + s, "world-1", 1, Json{{"gold", 5}}};
  ASSERT_TRUE(store->createCharacter(ada));
  // Same name in the same world under another account: the name rule spans accounts. In "world-2"
  // below the same name is free.
  EXPECT_FALSE(store->createCharacter({"ch2" + s, "acc-2", "ADA" + s, "world-1", 2, Json::object()}));
  EXPECT_TRUE(store->createCharacter({"ch3" + s, "acc-2", "ada" + s, "world-2", 3, Json::object()}));
  EXPECT_FALSE(store->saveSheet("acc-2", "ch1" + s, Json{{"gold", 999}}));  // not the account's
  // Both kinds of quote and the backslash have to survive the JSON text and the SQL around it
  // unchanged.
  EXPECT_TRUE(store->saveSheet("acc-1", "ch1" + s, Json{{"gold", 6}, {"name", "quote ' \" and \\"}}));
  const auto back = store->characterById("ch1" + s);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sheet["gold"], 6);
  EXPECT_EQ(back->sheet["name"], "quote ' \" and \\");
  // A move keeps a world's names unique and the character its account's.
  EXPECT_FALSE(store->moveCharacter("acc-1", "ch1" + s, "world-2"));  // "ada" is taken there
  // No one holds the name in "world-3", so only the wrong account can refuse this move; the next
  // line makes the same move with the right one.
  EXPECT_FALSE(store->moveCharacter("acc-2", "ch1" + s, "world-3"));
  EXPECT_TRUE(store->moveCharacter("acc-1", "ch1" + s, "world-3"));
  EXPECT_EQ(store->characterById("ch1" + s)->worldId, "world-3");
  EXPECT_EQ(store->characterById("ch1" + s)->sheet["gold"], 6);
  const auto all = store->allCharacters();
  // "ch1" and "ch3" remain, as the refused "ch2" was never stored. The suffix filter leaves out
  // rows of other tests.
  EXPECT_GE(std::count_if(all.begin(), all.end(), [&](const CharacterRecord& c) { return c.characterId.ends_with(s); }),
            2);
  // Deleting asks for the owning account too, and a refusal leaves the character in place for the
  // owner's delete below.
  EXPECT_FALSE(store->deleteCharacter("acc-2", "ch1" + s));
  EXPECT_TRUE(store->deleteCharacter("acc-1", "ch1" + s));
  EXPECT_FALSE(store->characterById("ch1" + s));
  (void)store->deleteCharacter("acc-2", "ch3" + s);
}

TEST_P(StoreTest, BlockedNamesArePerAccountAndKeptOnce) {
  const std::string a = "acc-b" + randomHex(4), b = "acc-b" + randomHex(4);
  store->addBlock(a, "Bram", 1);
  // Differs from the first only in case, so it adds nothing: the first spelling stays, and the
  // list keeps the order of adding.
  store->addBlock(a, "bram", 2);
  store->addBlock(a, "Cleo", 3);
  EXPECT_EQ(store->blockedNames(a), (std::vector<std::string>{"Bram", "Cleo"}));
  EXPECT_TRUE(store->blockedNames(b).empty());
}

TEST_P(StoreTest, LeasesGoToOneServerAtATime) {
  const std::string ch = "c1";
  // The lease lists character, session, server and expiry; the last argument is the current time.
  // All times here are made-up milliseconds.
  ASSERT_TRUE(store->acquireLease({ch, "s1", "server-a", 1000}, 0));
  EXPECT_TRUE(store->acquireLease({ch, "s2", "server-a", 1000}, 10));   // a newer sign-in on the same server
  EXPECT_FALSE(store->acquireLease({ch, "s3", "server-b", 2000}, 20));  // another server while it lives
  EXPECT_EQ(store->lease(ch)->sessionId, "s2");
  store->releaseLease(ch, "s1");  // not the holder: nothing happens
  EXPECT_TRUE(store->lease(ch));
  // The lease ends at 1000 and the time is exactly 1000: a lease is dead at its expiry, not one
  // millisecond later.
  EXPECT_TRUE(store->acquireLease({ch, "s3", "server-b", 3000}, 1000));  // expired: taken over
  // Renewal goes by server and names no character: what "server-b" holds through this store moves
  // from 3000 to 9000.
  store->renewLeases("server-b", 9000);
  EXPECT_EQ(store->lease(ch)->expiresAtMs, 9000);
  store->releaseLease(ch, "s3");
  EXPECT_FALSE(store->lease(ch));
}

// Two stores of one database stand for two servers: the first paused, the
// second taking its player meanwhile with the same session.
TEST_P(StoreTest, AWriteUnderALeaseThatMovedOnIsRefusedAndReported) {
  // Opened on the same database while the first store stays open, so each has its own idea of
  // which leases it holds.
  std::unique_ptr<ServerStore> other = GetParam() == Backend::sqlite
                                           ? openSqliteStore((_dir / "nested" / "store.sqlite").string())
                                           : openPostgresStore("");
  const std::string s = randomHex(4);
  const std::string acc = "acc-lease-" + s, otherAccount = "acc-partner-" + s;
  const std::string ch = "chl" + s, partner = "chp" + s, renewed = "chr" + s;
  for (const std::string& id : {ch, partner, renewed}) {
    // The partner sits under another account, because the trades below need two parties. Each
    // character starts with 10 gold.
    ASSERT_TRUE(store->createCharacter(
        {id, id == partner ? otherAccount : acc, "Fenced" + id, "world-1", 1, Json{{"gold", 10}}}));
  }
  std::vector<LeaseRecord> lost;
  // The callback writes into a local list, whose length later shows how often a loss was told.
  store->onLeaseLost([&](const LeaseRecord& l) { lost.push_back(l); });
  ASSERT_TRUE(store->acquireLease({ch, "sess", "server-a", 60'000}, 0));
  EXPECT_TRUE(store->saveSheet(acc, ch, Json{{"gold", 11}}));
  // While the lease lives the same session is refused on another server,
  // and the lease goes on naming its holder.
  EXPECT_FALSE(other->acquireLease({ch, "sess", "server-b", 60'000}, 1'000));
  EXPECT_EQ(other->lease(ch)->serverId, "server-a");
  // Once the holder is no longer heard from it is taken over.
  const std::int64_t taken = store->lease(ch)->generation;
  // Works although the lease has not run out, since the caller names the server it takes it from.
  // Session and expiry stay the same, so the old holder cannot notice the loss by those.
  ASSERT_TRUE(other->takeOverLease({ch, "sess", "server-b", 60'000}, "server-a"));
  EXPECT_EQ(other->lease(ch)->serverId, "server-b");
  EXPECT_GT(other->lease(ch)->generation, taken);
  EXPECT_TRUE(other->saveSheet(acc, ch, Json{{"gold", 20}}));

  // The paused holder writes nothing more of it: no save, no trade.
  EXPECT_THROW((void)store->saveSheet(acc, ch, Json{{"gold", 99}}), LeaseLost);
  // The record passed on is the lease the paused store believed it held, naming "server-a", not
  // the new holder's.
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].characterId, ch);
  EXPECT_EQ(lost[0].sessionId, "sess");
  EXPECT_EQ(lost[0].serverId, "server-a");
  // A side of a trade is gold first, then items: here 5 gold against nothing.
  const sim::TradeSideOffer give{5, {}}, nothing{0, {}};
  EXPECT_THROW((void)store->commitTransaction(acc, ch, 0, give, otherAccount, partner, 0, nothing, "t" + s),
               sim::TradeStoreException);
  // 20 is what the new holder saved and 10 is the partner's starting gold: neither the refused
  // save nor the refused trade left a trace.
  EXPECT_EQ(store->characterById(ch)->sheet["gold"], 20);
  EXPECT_EQ(store->characterById(partner)->sheet["gold"], 10);
  // Its renewal and its release leave the new holder's lease alone, and a
  // loss is told once.
  store->renewLeases("server-a", 90'000);
  store->releaseLease(ch, "sess");
  EXPECT_EQ(lost.size(), 1u);
  ASSERT_TRUE(store->lease(ch));
  EXPECT_EQ(store->lease(ch)->serverId, "server-b");
  // Had the old holder's renewal gone through, this would read 90,000.
  EXPECT_EQ(store->lease(ch)->expiresAtMs, 60'000);

  // A renewal finds a lease taken while its holder wrote nothing.
  ASSERT_TRUE(store->acquireLease({renewed, "sess2", "server-a", 60'000}, 0));
  ASSERT_TRUE(other->takeOverLease({renewed, "sess2", "server-b", 60'000}, "server-a"));
  store->renewLeases("server-a", 90'000);
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_EQ(lost[1].characterId, renewed);
  // The lease's new holder writes on.
  EXPECT_TRUE(other->saveSheet(acc, renewed, Json{{"gold", 30}}));
  // Uses the transaction id the paused store was refused with. It is not a replay, so the refusal
  // did not record the id, and the partner goes from 10 to 15 gold.
  EXPECT_FALSE(other->commitTransaction(acc, ch, 0, give, otherAccount, partner, 0, nothing, "t" + s).replayed);
  EXPECT_EQ(store->characterById(partner)->sheet["gold"], 15);
  // Each release must name the holding session, and the two characters were leased under different
  // ones.
  for (const std::string& id : {ch, renewed}) other->releaseLease(id, id == ch ? "sess" : "sess2");
  EXPECT_FALSE(store->lease(ch));
  for (const std::string& id : {ch, renewed}) (void)store->deleteCharacter(acc, id);
  (void)store->deleteCharacter(otherAccount, partner);
}

TEST_P(StoreTest, ResetCodesExpireAndAreUsedOnceAndSessionsCanBeRevoked) {
  const std::string acc = "acc-" + randomHex(4);
  store->putResetCode(acc, "hash1", 100);
  // A new code replaces the old one. After "hash2" is taken nothing is left, so "hash1" does not
  // come back into force.
  store->putResetCode(acc, "hash2", 100);
  EXPECT_EQ(store->takeResetCode(acc, 50), "hash2");
  EXPECT_EQ(store->takeResetCode(acc, 50), std::nullopt);
  store->putResetCode(acc, "hash3", 100);
  // Taken at exactly its expiry of 100, the code is already dead.
  EXPECT_EQ(store->takeResetCode(acc, 100), std::nullopt);
  const std::string sid = randomHex(8);
  EXPECT_FALSE(store->isSessionRevoked(sid));
  store->revokeSession(sid, 5);
  // Revoking the same session again must neither fail nor undo the first.
  store->revokeSession(sid, 5);
  EXPECT_TRUE(store->isSessionRevoked(sid));
}

TEST_P(StoreTest, APasswordResetsFloorVoidsOlderSessionsOfThatAccountOnly) {
  const std::string s = randomHex(4);
  ASSERT_TRUE(store->createAccount(account("acc-f" + s, "floor" + s, "floor" + s + "@example.org")));
  ASSERT_TRUE(store->createAccount(account("acc-g" + s, "other" + s, "other" + s + "@example.org")));
  EXPECT_EQ(store->accountById("acc-f" + s)->sessionsValidFromMs, 0);
  store->revokeSessionsBefore("acc-f" + s, 500);
  // The floor moves from 0 to 500 and then to 700; the lookups by id and by name must both show
  // the last value.
  store->revokeSessionsBefore("acc-f" + s, 700);
  EXPECT_EQ(store->accountById("acc-f" + s)->sessionsValidFromMs, 700);
  EXPECT_EQ(store->accountByName("FLOOR" + s)->sessionsValidFromMs, 700);
  // The second account was created alongside and never touched, so its floor has to stay at 0.
  EXPECT_EQ(store->accountById("acc-g" + s)->sessionsValidFromMs, 0);
}

TEST_P(StoreTest, ADueDeletionRemovesTheAccountAndFreesItsNamesWhileALaterOneWaits) {
  const std::string s = randomHex(4);
  const std::string gone = "acc-d" + s, kept = "acc-k" + s, waiting = "acc-w" + s;
  ASSERT_TRUE(store->createAccount(account(gone, "gone" + s, "gone" + s + "@example.org")));
  ASSERT_TRUE(store->createAccount(account(kept, "kept" + s, "kept" + s + "@example.org")));
  ASSERT_TRUE(store->createAccount(account(waiting, "wait" + s, "wait" + s + "@example.org")));
  ASSERT_TRUE(store->createCharacter({"chd" + s, gone, "Gone" + s, "world-1", 1, Json::object()}));
  ASSERT_TRUE(store->createCharacter({"chk" + s, kept, "Kept" + s, "world-1", 1, Json::object()}));
  ASSERT_TRUE(store->createCharacter({"chw" + s, waiting, "Wait" + s, "world-1", 1, Json::object()}));
  // The lease, the block and the reset code hang on the doomed account, so that the purge has
  // something of each kind to remove.
  ASSERT_TRUE(store->acquireLease({"chd" + s, "sid", "srv", 5'000}, 1'000));
  store->addBlock(gone, "Somebody", 1);
  store->putResetCode(gone, "hash", 9'000'000);
  // Due at 2,000, and the waiting account's at 8,000; the purge at 3,000 below falls between the
  // two.
  store->scheduleDeletion(gone, 2'000);
  store->scheduleDeletion(waiting, 8'000);
  // Reads the list of all characters afresh on each call; characters of an account awaiting
  // deletion are left out of it, though a lookup by id still finds them.
  const auto named = [&](const std::string& id) {
    const auto all = store->allCharacters();
    return std::any_of(all.begin(), all.end(), [&](const CharacterRecord& c) { return c.characterId == id; });
  };
  // Awaiting deletion: off the boards already, still kept.
  EXPECT_FALSE(named("chd" + s));
  EXPECT_FALSE(named("chw" + s));
  EXPECT_TRUE(named("chk" + s));

  const std::string revoked = randomHex(8);
  // The second argument is when the session's token runs out, here 2,500, before the purge at
  // 3,000.
  store->revokeSession(revoked, 2'500);
  // One millisecond before the deletion is due nothing goes. The result counts the accounts
  // removed.
  EXPECT_EQ(store->purgeExpired(1'999), 0u);
  EXPECT_TRUE(store->accountById(gone));
  EXPECT_GE(store->purgeExpired(3'000), 1u);
  EXPECT_FALSE(store->accountById(gone));
  EXPECT_FALSE(store->characterById("chd" + s));
  // The lease would have run until 5,000, so at 3,000 it is the purge that removed it and not its
  // expiry.
  EXPECT_FALSE(store->lease("chd" + s));
  EXPECT_TRUE(store->blockedNames(gone).empty());
  // The code was good until 9,000,000, so its absence too comes from the purge.
  EXPECT_FALSE(store->takeResetCode(gone, 3'000));
  // A revoked session is forgotten once its token could no longer be used anyway.
  EXPECT_FALSE(store->isSessionRevoked(revoked));
  EXPECT_TRUE(store->accountById(waiting));
  EXPECT_TRUE(store->characterById("chw" + s));
  EXPECT_TRUE(store->accountById(kept));
  // The names and the e-mail are free again.
  EXPECT_TRUE(store->createAccount(account("acc-n" + s, "GONE" + s, "gone" + s + "@example.org")));
  EXPECT_TRUE(store->createCharacter({"chn" + s, "acc-n" + s, "gone" + s, "world-1", 1, Json::object()}));
}

TEST_P(StoreTest, WritesSurviveReopening) {
  // The test needs a file of its own to close and open again, and its fixed ids need an empty
  // database.
  if (GetParam() != Backend::sqlite) GTEST_SKIP();
  ASSERT_TRUE(store->createCharacter({"keep", "acc-1", "Keeper", "world-1", 1, Json{{"gold", 42}}}));
  // The first store is gone before the second opens, so the value can only come from the file.
  store.reset();
  store = openSqliteStore((_dir / "nested" / "store.sqlite").string());
  EXPECT_EQ(store->characterById("keep")->sheet["gold"], 42);
}

TEST_P(StoreTest, ANewSqliteFileIsReadableByItsOwnerOnly) {
  if (GetParam() != Backend::sqlite) GTEST_SKIP();
  ASSERT_TRUE(store->createAccount(account("acc-p", "private", "private@example.org")));
  const auto perms = std::filesystem::status(_dir / "nested" / "store.sqlite").permissions();
  // Masks out the owner's bits, so what is left must be zero: mode 0600 passes, while 0640 would
  // leave the group's read bit.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST_P(StoreTest, StashCommitsAreAtomicCheckedAndCarryTheCharactersBag) {
  const std::string s = randomHex(4);
  const std::string acc = "acc-s" + s, ch = "chs" + s;
  ASSERT_TRUE(store->createCharacter({ch, acc, "Stasher" + s, "world-1", 1, Json{{"gold", 70}, {"hp", 9}}}));
  // An account that never stored anything loads as an empty stash rather than failing. Its version
  // is 1, which the first commit below expects.
  EXPECT_EQ(store->load(acc), sim::emptyAccountStash());

  sim::AccountStashSnapshot next = sim::emptyAccountStash(2);
  next.gold = 30;
  const Json rows = Json::array({Json{{"itemClassId", 436}, {"count", 5}}});
  // Expects version 1 and brings version 2. 30 gold goes into the stash and the sheet's gold is
  // set to 40, so the 70 the character began with is split and not doubled.
  const auto first = store->commitTransaction(acc, ch, 1, rows, "r1", next, {.gold = 40});
  EXPECT_FALSE(first.replayed);
  EXPECT_EQ(store->load(acc), next);
  // The sheet follows the commit, so a kill before the next save duplicates nothing.
  const Json sheet = store->characterById(ch)->sheet;
  EXPECT_EQ(sheet["gold"], 40);
  EXPECT_EQ(sheet["inventory"], rows);
  // The commit replaces the bag and the gold within the stored sheet; a field it does not name,
  // such as "hp", stays as it was.
  EXPECT_EQ(sheet["hp"], 9);

  // The same request id with other contents: the first result is returned and the new bag and
  // stash are ignored, so the version stays 2 and does not become 3.
  const auto replay = store->commitTransaction(acc, ch, 2, Json::array(), "r1", sim::emptyAccountStash(3));
  EXPECT_TRUE(replay.replayed);
  EXPECT_EQ(replay.inventory, rows);
  EXPECT_EQ(replay.gold, 40);
  EXPECT_EQ(store->load(acc).version, 2);

  // Runs a commit and returns the text of its refusal, or an empty string if it went through, so
  // one comparison checks both that it failed and why.
  const auto refused = [&](auto&& commit) -> std::string {
    try {
      commit();
    } catch (const sim::StashStoreException& e) {
      return e.text();
    }
    return "";
  };
  // Request ids belong to the account, so another of its characters cannot use "r1" to fetch a
  // result that is not its own.
  EXPECT_EQ(refused([&] { (void)store->commitTransaction(acc, "other", 2, rows, "r1", next); }),
            "StashStoreException(null): request replay across characters");
  // The stash is at version 2 since "r1", so a commit that still expects 1 was worked out from an
  // outdated state.
  EXPECT_EQ(refused([&] { (void)store->commitTransaction(acc, ch, 1, rows, "r2", sim::emptyAccountStash(2)); }),
            "StashStoreException(409): stash version conflict");
  EXPECT_EQ(store->load(acc).gold, 30);  // refusals write nothing

  // Setting the coins raises the stash version from 2 to 3, so a snapshot taken before this call
  // could no longer be committed.
  store->replaceQuillCoins(acc, 25);
  sim::AccountStashSnapshot paid = store->load(acc);
  EXPECT_EQ(paid.version, 3);
  EXPECT_EQ(paid.quillCoins, 25);
  // A commit's snapshot carries the version after the one it expects: 3 is expected, 4 is written.
  paid.version = 4;
  (void)store->commitTransaction(acc, ch, 3, rows, "r3", paid, {.quillCoinMutation = {{-20}}});
  // The snapshot still said 25 coins, but the mutation of -20 decides: 25 - 20 = 5.
  EXPECT_EQ(store->load(acc).quillCoins, 5);
  (void)store->deleteCharacter(acc, ch);
}

TEST_P(StoreTest, AStashWrittenByAnotherServerMeanwhileIsAConflictNotAnOverwrite) {
  const std::string acc = "acc-t" + randomHex(4);
  std::unique_ptr<ServerStore> other =
      GetParam() == Backend::sqlite ? openSqliteStore((_dir / "nested" / "store.sqlite").string()) : openPostgresStore("");
  // Both servers work from this one snapshot, so both commits expect the same version and only the
  // first can match.
  const sim::AccountStashSnapshot seen = store->load(acc);
  sim::AccountStashSnapshot theirs = seen;
  theirs.version = 2;
  theirs.gold = 11;
  (void)other->commitTransaction(acc, "c-other", seen.version, Json::array(), "their", theirs);
  sim::AccountStashSnapshot mine = seen;
  mine.version = 2;
  mine.gold = 99;
  // The other server has already raised the version to 2. This store made no write of its own, so
  // it has to compare with the database and not with what it loaded earlier.
  EXPECT_THROW((void)store->commitTransaction(acc, "c-mine", seen.version, Json::array(), "mine", mine),
               sim::StashStoreException);
  EXPECT_EQ(store->load(acc).gold, 11);
}

TEST_P(StoreTest, StashesSurviveReopening) {
  if (GetParam() != Backend::sqlite) GTEST_SKIP();
  sim::AccountStashSnapshot kept = sim::emptyAccountStash(2);
  // The stash is filled with a recognisable amount, so equality after reopening cannot hold for an
  // empty one.
  kept.gold = 123;
  (void)store->commitTransaction("acc-k", "ck", 1, Json::array(), "r1", kept);
  store.reset();
  store = openSqliteStore((_dir / "nested" / "store.sqlite").string());
  EXPECT_EQ(store->load("acc-k"), kept);
  // Request ids are kept in the file as well, so a request sent again after a restart is not
  // carried out a second time.
  EXPECT_TRUE(store->commitTransaction("acc-k", "ck", 2, Json::array(), "r1", kept).replayed);
}

TEST_P(StoreTest, FriendshipsAreKeptAcrossARestart) {
  const std::string s = randomHex(4);
  const std::string ada = "acc-fa" + s, bram = "acc-fb" + s;
  sim::ManualClock clock(sim::timestampFromMillis(5000));
  std::string requestId = "req-" + s;
  {
    // Lives in its own block: its memory is gone before the next one is made, and only what it
    // wrote through the store is left.
    sim::MemoryAccountSocialStore social(clock, store.get());
    (void)social.sendRequest("c1", ada, "Ada", "", requestId, bram, "Bram");
    (void)social.respondRequest(true, bram, "c2", requestId);
  }
  if (GetParam() == Backend::sqlite) {
    // Closed first, so that the reopened file stands for a real restart.
    store.reset();
    store = openSqliteStore((_dir / "nested" / "store.sqlite").string());
  } else {
    store = openPostgresStore("");
  }
  // Starts with no memory of the first one, so the friendship below must come from the database.
  sim::MemoryAccountSocialStore social(clock, store.get());
  EXPECT_TRUE(social.load(ada).hasFriend(bram));
  EXPECT_TRUE(social.load(bram).hasFriend(ada));
  // An answered request is not dropped; it stays in the receiver's list, marked as accepted.
  ASSERT_EQ(social.load(bram).incoming.size(), 1u);
  EXPECT_EQ(social.load(bram).incoming[0].status, sim::FriendRequestStatus::accepted);
  // The guard against retries came back too: a retried send is refused and
  // sends nothing to anyone else.
  EXPECT_THROW((void)social.sendRequest("c1", ada, "Ada", "", "req-again" + s, "acc-fc" + s, "Cleo"),
               sim::SocialStoreException);
  EXPECT_TRUE(social.load("acc-fc" + s).incoming.empty());
  EXPECT_TRUE(social.load(ada).hasFriend(bram));
  (void)social.removeFriend(ada, bram);
  // A third instance on the same store shows that the removal was written too and not only
  // remembered.
  sim::MemoryAccountSocialStore after(clock, store.get());
  EXPECT_FALSE(after.load(bram).hasFriend(ada));
}

TEST_P(StoreTest, ATradeWritesBothSheetsAtOnceAndReplaysOnlyForItsPair) {
  const std::string s = randomHex(4);
  const std::string accA = "acc-ta" + s, accB = "acc-tb" + s, a = "cta" + s, b = "ctb" + s;
  // The id of one piece in the seller's bag, used below to follow it into the buyer's.
  const std::string sword = "itm_" + std::string(31, 'a') + "1";
  // The commit checks classes against the item catalog.
  auto bundle = std::make_shared<sim::MemoryAssetBundle>();
  // A catalog with a single class, stackable to 100, is enough for the five pieces traded here.
  bundle->put("assets/import/items.json", R"({"items": [{"id": 436, "name": "Arrow", "kind": "ammo", "stackSize": 100}]})");
  bundle->put("assets/import/armor_items.json", R"({"items": []})");
  bundle->put("assets/import/item_looks.json", R"({"looks": []})");
  sim::setApplicationAssetBundle(bundle);
  // The bundle is set first, then the catalog state is reset, then loaded, so the load reads this
  // bundle and not entries left by an earlier test.
  sim::CatalogBootstrap::reset();
  sim::ItemImport::load();
  ASSERT_TRUE(store->createCharacter(
      {a, accA, "Seller" + s, "world-1", 1,
       Json{{"gold", 10}, {"sheetRevision", 3}, {"inventory", Json::array({Json{{"itemClassId", 436}, {"count", 5},
                                                                               {"itemInstanceId", sword}}})}}}));
  ASSERT_TRUE(store->createCharacter({b, accB, "Buyer" + s, "world-1", 1, Json{{"gold", 90}, {"hp", 7}}}));
  // The seller gives five pieces and no gold, the buyer 60 gold and no items.
  const sim::TradeSideOffer give{0, {{sword, 5, {}}}}, pay{60, {}};
  // Same idea as for the stash, but catches trade refusals only; any other exception still fails
  // the test.
  const auto refused = [&](auto&& commit) -> std::string {
    try {
      commit();
    } catch (const sim::TradeStoreException& e) {
      return e.text();
    }
    return "";
  };
  // The revision is right and only the account is wrong, so the check on the owner is what
  // refuses.
  EXPECT_EQ(refused([&] { (void)store->commitTransaction(accB, a, 3, give, accB, b, 0, pay, "t" + s); }),
            "TradeStoreException(null): character account mismatch");
  // The seller's sheet is at revision 3, and an offer made against 2 is out of date.
  EXPECT_EQ(refused([&] { (void)store->commitTransaction(accA, a, 2, give, accB, b, 0, pay, "t" + s); }),
            "TradeStoreException(409): initiator revision conflict");
  // The buyer's sheet has no revision field and counts as 0. The id was used in both refusals
  // above, yet this is no replay.
  const auto done = store->commitTransaction(accA, a, 3, give, accB, b, 0, pay, "t" + s);
  EXPECT_FALSE(done.replayed);
  // Each committed trade raises the sheet's revision by one, here from 3 to 4.
  EXPECT_EQ(done.initiatorRevision, 4);
  const Json seller = store->characterById(a)->sheet, buyer = store->characterById(b)->sheet;
  // 10 + 60 = 70 for the seller and 90 - 60 = 30 for the buyer: the sum stays 100.
  EXPECT_EQ(seller["gold"], 70);
  EXPECT_TRUE(seller["inventory"].empty());
  EXPECT_EQ(buyer["gold"], 30);
  EXPECT_EQ(buyer["hp"], 7);
  ASSERT_EQ(buyer["inventory"].size(), 1u);
  // The piece keeps its instance id when it changes hands; it is moved, not made anew.
  EXPECT_EQ(buyer["inventory"][0]["itemInstanceId"], sword);
  // Still names revisions 3 and 0, which are outdated by now. A known id is answered before the
  // revisions are compared, or a retry would end in a conflict.
  const auto again = store->commitTransaction(accA, a, 3, give, accB, b, 0, pay, "t" + s);
  EXPECT_TRUE(again.replayed);
  EXPECT_EQ(again.partnerSheet, buyer);
  EXPECT_EQ(store->characterById(b)->sheet["gold"], 30);  // nothing traded twice
  // The revisions 1 and 4 are the current ones, so only the swapped pair can be the reason for the
  // refusal.
  EXPECT_EQ(refused([&] { (void)store->commitTransaction(accB, b, 1, pay, accA, a, 4, give, "t" + s); }),
            "TradeStoreException(null): transaction id was committed by other characters");
  (void)store->deleteCharacter(accA, a);
  (void)store->deleteCharacter(accB, b);
  // Bundle and catalog are shared by the whole process, so later tests get the folder bundle back
  // and no leftover of the one-class catalog.
  sim::CatalogBootstrap::reset();
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>("."));
}

TEST_P(StoreTest, AMarketCommitWritesTheMarketSheetAndCoinsTogetherOrNotAtAll) {
  const std::string s = randomHex(4);
  const std::string acc = "acc-m" + s, ch = "chm" + s;
  ASSERT_TRUE(store->createCharacter({ch, acc, "Trader" + s, "world-1", 1, Json{{"gold", 100}, {"hp", 4}}}));
  // Comes before the version is read, because setting the coins changes it.
  store->replaceQuillCoins(acc, 50);
  const std::int64_t stashVersion = store->load(acc).version;
  sim::MarketplaceStore& market = store->marketplace();
  sim::MarketplaceOffer o;
  o.id = "mkt_" + s;
  o.ownerId = ch;
  o.ownerAccountId = acc;
  o.key = sim::MarketplaceItemKey::coin();
  o.unitPriceGold = 3;
  o.remainingQuantity = o.originalQuantity = 20;
  // Escrow holds what is on sale: 20 of the 50 coins leave the account, and the request below sets
  // the rest to 30.
  o.escrowQuillCoins = 20;
  o.escrowItems = {sim::HeadlessInventoryEntry::sample(1)};
  sim::MarketplaceCommitRequest post{.accountId = acc, .characterId = ch, .requestId = "p" + s};
  // Each mutation pairs an offer with the remaining quantity expected in the store; no value
  // stands for an offer that is not there yet.
  post.offerMutations = {{o, std::nullopt}};
  post.quillCoins = 30;
  post.expectedStashVersion = stashVersion;
  post.gold = 90;
  // The new sheet has no revision field and counts as 0; the commit writes 1.
  post.expectedSheetRevision = 0;
  EXPECT_FALSE(market.commit(post).replayed);
  // The identical request again is a replay, although stash version and sheet revision have both
  // moved on since.
  EXPECT_TRUE(market.commit(post).replayed);
  EXPECT_TRUE(market.isRequestCommitted(acc, "p" + s));
  EXPECT_EQ(store->load(acc).quillCoins, 30);
  const Json sheet = store->characterById(ch)->sheet;
  EXPECT_EQ(sheet["gold"], 90);
  EXPECT_EQ(sheet["sheetRevision"], 1);
  EXPECT_EQ(sheet["hp"], 4);
  const sim::MarketplaceState loaded = market.load(ch);
  const sim::MarketplaceOffer* back = loaded.offers.get(o.id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->escrowQuillCoins, 20);
  // The items in escrow must come back equal as well, not only the numbers.
  EXPECT_EQ(back->escrowItems, o.escrowItems);

  // A fill expecting a quantity the offer no longer has changes nothing at all.
  sim::MarketplaceOffer part = o;
  part.remainingQuantity = 15;
  part.escrowQuillCoins = 15;
  sim::MarketplaceCommitRequest fill{.accountId = acc, .characterId = ch, .requestId = "f" + s};
  // Expects 21 remaining where 20 are stored, so the fill has to be refused.
  fill.offerMutations = {{part, 21}};
  fill.inboxUpserts = {sim::MarketplaceInboxEntry{.id = "ibx_" + s, .ownerId = ch, .ownerAccountId = acc, .gold = 14}};
  // Five coins at 3 gold make 15: 14 go to the seller's inbox and 1 is burned.
  fill.goldBurnedDelta = 1;
  fill.gold = 1;
  fill.expectedSheetRevision = 1;
  try {
    (void)market.commit(fill);
    // Reached only if the commit did not throw; without this line a stale fill that went through
    // would pass unseen.
    ADD_FAILURE() << "a stale fill committed";
  } catch (const sim::MarketplaceStoreException& e) {
    EXPECT_EQ(e.text(), "MarketplaceStoreException(409): revision conflict");
  }
  EXPECT_TRUE(market.load(ch).inbox.empty());
  EXPECT_EQ(store->characterById(ch)->sheet["gold"], 90);
  // The refused request's id is not recorded either, which is why the corrected fill below may use
  // it again.
  EXPECT_FALSE(market.isRequestCommitted(acc, "f" + s));
  // Expecting what is stored, it lands whole, the sheet included.
  fill.offerMutations = {{part, 20}};
  EXPECT_FALSE(market.commit(fill).replayed);
  EXPECT_EQ(market.load(ch).inbox.size(), 1u);
  EXPECT_EQ(market.load(ch).offers.get(o.id)->remainingQuantity, 15);
  // The sheet is written with the market, so its revision is now 2.
  EXPECT_EQ(store->characterById(ch)->sheet["gold"], 1);
  // A sheet revision that moved refuses the commit, the coins with it.
  sim::MarketplaceCommitRequest stale{.accountId = acc, .characterId = ch, .requestId = "s" + s};
  stale.gold = 5;
  // The sheet is at 2 by now, so 1 is out of date.
  stale.expectedSheetRevision = 1;
  stale.quillCoins = 0;
  // Read fresh so that the stash version is right and only the sheet revision can refuse. Were the
  // two written separately, the coins would now be 0 and not 30.
  stale.expectedStashVersion = store->load(acc).version;
  EXPECT_THROW((void)market.commit(stale), sim::MarketplaceStoreException);
  EXPECT_EQ(store->load(acc).quillCoins, 30);
  (void)store->deleteCharacter(acc, ch);
}

// A store file written before leases counted their takings opens, keeps
// its leases, and counts from there.
TEST(SqliteStore, AStoreFromBeforeLeaseGenerationsOpensAndKeepsItsLeases) {
  testing::TempDir folder("old-store");
  const std::string path = (folder.path() / "quillmoor.sqlite").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Builds the old table by hand, without a column for the generation, and puts one living lease
  // into it.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE leases (character_id TEXT PRIMARY KEY, session_id TEXT NOT NULL,"
                         " server_id TEXT NOT NULL, expires_at BIGINT NOT NULL);"
                         "INSERT INTO leases VALUES ('c1', 's1', 'server-a', 5000);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Opened twice: the first opening has to add what is missing, the second must find it there and
  // neither fail nor reset the count.
  for (int opening = 0; opening < 2; ++opening) {
    auto store = openSqliteStore(path);
    const auto held = store->lease("c1");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->serverId, "server-a");
    // The old lease starts at 0 and the acquire below makes it 1; the second opening finds that 1
    // and makes it 2.
    EXPECT_EQ(held->generation, opening);
    // The same session on the same server takes its own lease again at 1000, long before it
    // expires; that counts as a taking too.
    EXPECT_TRUE(store->acquireLease({"c1", "s1", "server-a", 6000}, 1000));
    EXPECT_EQ(store->lease("c1")->generation, opening + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& info) { return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL"; });

// The token with the lowest (unused) bit of its last character flipped.
std::string respelled(const std::string& token) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out = token;
  // Flips the lowest bit of the character's index, so "8" (60) becomes "9" (61). The 43 characters
  // of a signature carry 258 bits for 32 bytes, which leaves the last two unused.
  out.back() = alphabet[alphabet.find(out.back()) ^ 1];
  return out;
}

TEST(SessionTokens, SignedClaimsVerifyAndAnythingElseDoesNot) {
  sim::ManualClock clock(sim::timestampFromMillis(10'000));
  SessionTokenSigner signer("k1", std::string(32, 's'), clock);
  const std::string token = signer.issue({.accountId = "a", .characterId = "c", .sessionId = "s", .expiresAtMs = 20'000});
  const auto claims = signer.verify(token);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->accountId, "a");
  EXPECT_EQ(claims->characterId, "c");
  // The caller gives no time of issue; the signer takes it from its clock.
  EXPECT_EQ(claims->issuedAtMs, 10'000);
  EXPECT_EQ(claims->keyId, "k1");

  // The same key id with another secret: a matching id must not be enough to pass.
  SessionTokenSigner other("k1", std::string(32, 't'), clock);
  // The dot and the signature of a real token, to be joined below to a payload it was not made
  // for.
  const std::string dot = token.substr(token.find('.'));
  const std::string cases[] = {
      "",
      "garbage",
      token + "x",
      token.substr(0, token.size() - 2),
      other.issue({.accountId = "a", .sessionId = "s", .expiresAtMs = 20'000}),
      base64UrlEncode(R"({"acc":"root","chr":"*","sid":"s","iat":1,"exp":99999999,"kid":"k1"})") + dot,
      token + "." + token,
      // The spare bits of the last character: another spelling of the same signature.
      respelled(token),
  };
  for (const std::string& bad : cases) EXPECT_FALSE(signer.verify(bad)) << bad;
  // The clock now stands at 20,000, the very expiry: a token is dead from that moment on.
  clock.advanceMillis(10'000);
  EXPECT_FALSE(signer.verify(token));  // expired
  EXPECT_THROW(SessionTokenSigner("k", "short", clock), std::invalid_argument);
}

TEST(SessionTokens, Base64UrlIsUnpaddedAndRefusesOtherSpellings) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // One, two and three bytes give two, three and four characters, with no padding. The zero bytes
  // need an explicit length, as a plain literal would end at the first. FB FF gives indexes 62, 63
  // and 60, hence "-_8".
  const Case cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xFB\xFF", "-_8"},
      {std::string("\0\0\0", 3), "AAAA"}, {"\xFF\xFF\xFF", "____"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64UrlEncode(c.bytes), c.text) << c.text;
    EXPECT_EQ(base64UrlDecode(c.text), c.bytes) << c.text;
  }
  // Padding, the "+" and "/" of plain base64, and white space within or after the text are all
  // refused and not skipped.
  for (const char* bad : {"Zg==", "Zg=", "Zm9v=", "Zm+v", "Zm/v", "Zm9 v", "Zm9v\n"}) {
    EXPECT_FALSE(base64UrlDecode(bad)) << bad;
  }
  // A lone last character, or spare bits that are not zero: spellings this
  // server never writes, so a token has one text only.
  for (const char* respelled : {"Z", "Zm9vY", "Zh", "Zm9", "-_9"}) {
    EXPECT_FALSE(base64UrlDecode(respelled)) << respelled;
  }
}

// A token issued before keeps its exact text: clients hold them across a
// server upgrade.
TEST(SessionTokens, IssuedTokensKeepTheirText) {
  sim::ManualClock clock(sim::timestampFromMillis(1'767'323'045'000));
  // Clock, key id, secret and claims are all fixed, so the token comes out the same on every run.
  SessionTokenSigner signer("k1", std::string(32, 's'), clock);
  const std::string token =
      signer.issue({.accountId = "acc-1", .characterId = "chr-\xC3\xA9", .sessionId = "s-9", .expiresAtMs = 1'767'326'645'000});
  // Compared as whole text: another field order or spacing in the claims would change the payload
  // and, with it, the signature.
  EXPECT_EQ(token,
            "eyJhY2MiOiJhY2MtMSIsImNociI6ImNoci3DqSIsInNpZCI6InMtOSIsImlhdCI6MTc2NzMyMzA0NTAwMCwiZXhwIjoxNzY3MzI2NjQ1MDAw"
            "LCJraWQiOiJrMSJ9.LGEw1qOTdv-7RU0rsM5ig8o-bhG2rRbMxwLP63XMyB8");
  const auto claims = signer.verify(token);
  ASSERT_TRUE(claims);
  // The id with a character outside ASCII has to come back as the same UTF-8 bytes.
  EXPECT_EQ(claims->characterId, "chr-\xC3\xA9");
}

TEST(SessionTokens, SecretFileMustBePrivate) {
  const testing::TempDir dir("secret");
  const std::string path = (dir / "token.secret").string();
  // With no setting and no file yet, the call makes a secret and stores it.
  const std::string made = loadTokenSecret("", path);
  EXPECT_EQ(made.size(), 64u);
  // Compared for equality, so a missing owner bit fails as much as an extra one.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The second call reads the file and does not make a new secret, so tokens stay valid across a
  // restart.
  EXPECT_EQ(loadTokenSecret("", path), made);
  // One extra read bit for the group is enough for the file to be refused.
  std::filesystem::permissions(path, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
  try {
    (void)loadTokenSecret("", path);
    ADD_FAILURE() << "a group-readable secret was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find(made), std::string::npos);  // never in a message
  }
  // A secret from the settings wins without a look at the file, which is still readable by the
  // group at this point.
  EXPECT_EQ(loadTokenSecret("from-setting", path), "from-setting");
}

}  // namespace
}  // namespace quill::server
