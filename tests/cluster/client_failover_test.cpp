// The client's simulation link through a drain: two real server processes
// on one throwaway PostgreSQL (the run is started under pg_virtualenv), the
// player signed in to the account service of the server that stays, playing
// in the world of the one that closes. The link takes the world list from
// the account service and lands in the other world with its character; a
// party invitation from another world takes it to the inviter's world.
#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "net/account_world_lister.h"
#include "net/sim_session.h"
#include "net_clients.h"
#include "save/account_session.h"
#include "server_process.h"
#include "sim/protocol/messages_party.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testing::httpCall;
using testing::Json;
using testsupport::waitFor;

// Makes the process's one QCoreApplication at the first call and hands the same one to later
// calls. Qt keeps referring to argc and argv for as long as the application lives, so they are
// static too; as locals they would dangle once this function returned.
QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "cluster_client_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Asks the account service anew on each call, so the answer is the world it has on record and not
// what the link believes. A reply without a character list counts as an empty one, and a character
// that is not listed gives an empty string, which matches no world id in these tests.
std::string worldOfCharacter(std::uint16_t http, const std::string& token, const std::string& characterId) {
  const auto listed = httpCall(http, "GET", "/characters", nullptr, token);
  for (const Json& c : listed.body.value("characters", Json::array())) {
    if (c.value("id", "") == characterId) return c.value("worldId", "");
  }
  return "";
}

TEST(Cluster, TwoServersDrainMovesTheClientLinkToTheOtherWorldWithItsCharacter) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  (void)qtApp();
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  // Names just the database; a libpq connection string takes what it leaves out, such as host and
  // port, from the PG* variables.
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = testing::freshDir("failover-a");
  const auto dirB = testing::freshDir("failover-b");
  const std::uint16_t baseA = testing::freePortBase();
  ASSERT_NE(baseA, 0);
  auto closing = std::make_unique<testing::ServerProcess>(
      dirA.path(), baseA,
      std::vector<std::string>{"--postgres", postgres, "--shard", "world-31", "--drain-seconds", "1"});
  const std::uint16_t baseB = testing::freePortBase();
  ASSERT_NE(baseB, 0);
  testing::ServerProcess staying(dirB.path(), baseB,
                                 std::vector<std::string>{"--postgres", postgres, "--shard", "world-32"});

  // The account and the character are made through the server that stays, though the character's
  // world, world-31, is run by the other one. This works because both servers keep their records
  // in the same database.
  const auto reg = httpCall(staying.http(), "POST", "/auth/register",
                            Json{{"username", "ada_migrant"}, {"password", "correct horse"},
                                 {"email", "ada_migrant@example.org"}});
  ASSERT_EQ(reg.status, 201) << reg.body.dump();
  const auto made = httpCall(staying.http(), "POST", "/characters",
                             Json{{"name", "Adamigrant"}, {"worldId", "world-31"}, {"sheet", Json::object()}},
                             reg.body.value("token", ""));
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string characterId = made.body.value("id", "");

  MemoryPreferences prefs;
  MemorySecureStorage secure;
  const QUrl origin(QString::fromStdString("http://127.0.0.1:" + std::to_string(staying.http())));
  AccountSession account(prefs, secure, {.origin = [origin] { return std::optional<QUrl>(origin); }});
  // Two layers: the outer optional stays empty until the login callback has run, the inner one
  // holds an error if the login failed. The wait below looks at the outer layer, the assertion
  // after it at the inner; a refused password would end the wait and then fail the assertion with
  // its message.
  std::optional<std::optional<AccountError>> signedIn;
  account.login("ada_migrant", "correct horse", [&](std::optional<AccountError> e) { signedIn = e; });
  ASSERT_TRUE(waitFor([&] { return signedIn.has_value(); }));
  ASSERT_FALSE(*signedIn) << (*signedIn)->message;
  // Both worlds are listed before the drain starts.
  ASSERT_TRUE(waitFor([&] {
    const auto worlds = httpCall(staying.http(), "GET", "/worlds", nullptr, *account.token);
    // The count is exact, so a third world listed on this database would make the wait time out.
    return worlds.body.value("worlds", Json::array()).size() == 2;
  }));

  // The link holds a pointer to prefs, so prefs is declared earlier and is destroyed after it.
  SimSession link(&prefs, {.helloTimeoutMs = 6000, .backoffUnitMs = 50});
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  const auto owner = std::make_shared<bool>(true);
  // The lister asks through the signed-in account, whose origin is the staying server, so the list
  // can still be had once the closing server is gone.
  link.listWorlds = accountWorldLister(account, owner);
  int disconnects = 0;
  link.onDisconnected = [&] { ++disconnects; };
  std::vector<SimWorldSnapshot> snapshots;
  link.onSnapshot = [&](const SimWorldSnapshot& s) { snapshots.push_back(s); };
  std::vector<std::string> movedTo;
  link.onWorldMoved = [&](const std::string& world) { movedTo.push_back(world); };
  SimConnectOptions options;
  options.characterId = QString::fromStdString(characterId);
  options.name = QStringLiteral("Adamigrant");
  options.token = QString::fromStdString(*account.token);
  options.shardId = QStringLiteral("world-31");
  // The play link starts on the closing server's ports while the account's calls go to the staying
  // one.
  options.endpoint = SimEndpoint{"world-31", "127.0.0.1", closing->tcp(), closing->ws()};
  std::optional<SimConnectResult> entered;
  link.connect(options, [&](SimConnectResult r) { entered = r; });
  ASSERT_TRUE(waitFor([&] { return entered.has_value(); }));
  ASSERT_TRUE(entered->ok()) << entered->error.toStdString();
  link.markGameplayReady();
  ASSERT_EQ(link.shardId, "world-31");

  snapshots.clear();
  // SIGTERM begins the orderly drain, in which players are told to move; a sudden death would not
  // send that word.
  closing->kill(SIGTERM);
  // A lost link ends the wait as well, so a failure shows at once and not after 30 seconds. The
  // wait alone therefore does not prove the move; the checks after it tell the two outcomes apart.
  ASSERT_TRUE(waitFor([&] { return link.shardId == "world-32" || link.linkLost; }, 30000))
      << link.lastError.value_or("");
  EXPECT_FALSE(link.linkLost) << link.lastError.value_or("");
  EXPECT_EQ(link.shardId, "world-32");
  EXPECT_TRUE(link.isConnected());
  EXPECT_TRUE(link.sessionActive);
  EXPECT_FALSE(link.lastError);
  // The link has changed servers by now, yet its owner must not hear of a disconnect: a move that
  // succeeds is told through onWorldMoved alone.
  EXPECT_EQ(disconnects, 0);
  // The player is told which world it is in now, once.
  EXPECT_EQ(movedTo, std::vector<std::string>{"world-32"});
  // The character, not a fresh one, is the link's actor there: the other
  // world's snapshot names it, and the account service moved it.
  ASSERT_TRUE(waitFor([&] { return !snapshots.empty(); }));
  EXPECT_EQ(snapshots.back().actor.value("name", ""), "Adamigrant");
  EXPECT_TRUE(link.actorId.has_value());
  EXPECT_EQ(worldOfCharacter(staying.http(), *account.token, characterId), "world-32");
}

// An invitation from a world of another server, accepted through the real
// link: the link goes to the inviter's world, not to the emptiest other one
// a drain would pick, and the player is in the party there.
TEST(Cluster, TwoServersMoveTheClientLinkIntoTheWorldOfThePartyItAccepted) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  (void)qtApp();
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = testing::freshDir("party-move-a");
  const auto dirB = testing::freshDir("party-move-b");
  const std::uint16_t baseA = testing::freePortBase();
  ASSERT_NE(baseA, 0);
  // Her server runs two worlds so that the choice means something. Ada plays in world-42 and
  // nobody in world-41, so a pick of the emptiest world would land in world-41.
  testing::ServerProcess hers(dirA.path(), baseA,
                              std::vector<std::string>{"--postgres", postgres, "--shard", "world-41", "--shard", "world-42"});
  const std::uint16_t baseB = testing::freePortBase();
  ASSERT_NE(baseB, 0);
  testing::ServerProcess his(dirB.path(), baseB, std::vector<std::string>{"--postgres", postgres, "--shard", "world-43"});

  // Registers a user, makes a character in the given world and returns the token and the character
  // id. The checks are EXPECT because ASSERT returns without a value, which a function returning a
  // pair cannot do; after a failure the strings may be empty and the later sign-in fails.
  const auto account = [](std::uint16_t http, const std::string& user, const std::string& name, const std::string& world) {
    const auto reg = httpCall(http, "POST", "/auth/register",
                              Json{{"username", user}, {"password", "correct horse"}, {"email", user + "@example.org"}});
    EXPECT_EQ(reg.status, 201) << reg.body.dump();
    const auto made = httpCall(http, "POST", "/characters",
                               Json{{"name", name}, {"worldId", world}, {"sheet", Json::object()}},
                               reg.body.value("token", ""));
    EXPECT_EQ(made.status, 201) << made.body.dump();
    return std::make_pair(reg.body.value("token", ""), made.body.value("id", ""));
  };
  const auto [adaToken, adaCharacter] = account(hers.http(), "ada_host", "Adahost", "world-42");
  const auto [bramToken, bramCharacter] = account(his.http(), "bram_guest", "Bramguest", "world-43");
  // Ada speaks the line protocol by hand, which leaves Bram's as the one real client link in the
  // test.
  testing::TcpLineClient ada(hers.tcp());
  ada.send(Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"name", "Adahost"}, {"shardId", "world-42"},
                {"token", adaToken}, {"characterId", adaCharacter}});
  ASSERT_TRUE(ada.until("sim_welcome", std::chrono::seconds(5)));
  ada.send(Json{{"t", "sim_ready"}});

  MemoryPreferences prefs;
  MemorySecureStorage secure;
  const QUrl origin(QString::fromStdString("http://127.0.0.1:" + std::to_string(his.http())));
  AccountSession session(prefs, secure, {.origin = [origin] { return std::optional<QUrl>(origin); }});
  std::optional<std::optional<AccountError>> signedIn;
  session.login("bram_guest", "correct horse", [&](std::optional<AccountError> e) { signedIn = e; });
  ASSERT_TRUE(waitFor([&] { return signedIn.has_value(); }));
  ASSERT_FALSE(*signedIn) << (*signedIn)->message;
  // Waits until Bram's server lists all three worlds and counts Ada in world-42. Before that count
  // arrives world-42 would look as empty as world-41, and landing there would not show that the
  // invitation decided it. A row lacking either field reads as an empty id or zero players and
  // cannot match.
  ASSERT_TRUE(waitFor([&] {
    const auto worlds = httpCall(his.http(), "GET", "/worlds", nullptr, *session.token);
    const Json rows = worlds.body.value("worlds", Json::array());
    return rows.size() == 3 && std::any_of(rows.begin(), rows.end(), [](const Json& w) {
             return w.value("shardId", "") == "world-42" && w.value("playerCount", 0) == 1;
           });
  }, 15000));

  SimSession link(&prefs, {.helloTimeoutMs = 6000, .backoffUnitMs = 50});
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  const auto owner = std::make_shared<bool>(true);
  link.listWorlds = accountWorldLister(session, owner);
  std::vector<std::string> movedTo;
  link.onWorldMoved = [&](const std::string& world) { movedTo.push_back(world); };
  std::vector<sim::SimEvent> events;
  // Batches are appended and never dropped, so the searches below also find an event that came
  // before their wait began.
  link.onEvents = [&](const std::vector<sim::SimEvent>& batch) { events.insert(events.end(), batch.begin(), batch.end()); };
  SimConnectOptions options;
  options.characterId = QString::fromStdString(bramCharacter);
  options.name = QStringLiteral("Bramguest");
  options.token = QString::fromStdString(*session.token);
  options.shardId = QStringLiteral("world-43");
  options.endpoint = SimEndpoint{"world-43", "127.0.0.1", his.tcp(), his.ws()};
  std::optional<SimConnectResult> entered;
  link.connect(options, [&](SimConnectResult r) { entered = r; });
  ASSERT_TRUE(waitFor([&] { return entered.has_value(); }));
  ASSERT_TRUE(entered->ok()) << entered->error.toStdString();
  link.markGameplayReady();

  // Bram is invited by name, since he is in another server's world and not in hers.
  ada.send(Json{{"t", "sim_intent"}, {"intent", {{"type", "invite_party"}, {"targetName", "Bramguest"}}}});
  const auto invited = [&] {
    return std::any_of(events.begin(), events.end(), [](const sim::SimEvent& e) {
      const auto* i = e.as<sim::PartyInviteReceivedEvent>();
      // Events of other kinds give null here and are passed over. The world id must be present and
      // be hers, so an invitation that does not say where it comes from fails the wait.
      return i != nullptr && i->fromName == "Adahost" && i->fromWorldId == std::optional<std::string>("world-42");
    });
  };
  ASSERT_TRUE(waitFor(invited, 10000));
  // The intent is given just Bram's own actor id, neither the inviter nor her world; where to go
  // has to come from the servers' side.
  link.sendIntent(sim::SimIntent(sim::AcceptPartyInviteIntent{*link.actorId}));
  ASSERT_TRUE(waitFor([&] { return link.shardId == "world-42" || link.linkLost; }, 30000))
      << link.lastError.value_or("");
  EXPECT_FALSE(link.linkLost) << link.lastError.value_or("");
  // The whole list is compared, so a stop in another world on the way, such as world-41 and then
  // world-42, would fail too.
  EXPECT_EQ(movedTo, std::vector<std::string>{"world-42"});
  const auto joined = [&] {
    return std::any_of(events.begin(), events.end(), [](const sim::SimEvent& e) {
      const auto* u = e.as<sim::PartyUpdatedEvent>();
      // Two members means Ada and Bram together; an update for another reason or with another head
      // count does not end the wait.
      return u != nullptr && u->reason == "joined" && u->members.size() == 2;
    });
  };
  // Arriving in the world and joining the party are separate messages, so the party update gets a
  // wait of its own after the move.
  EXPECT_TRUE(waitFor(joined, 10000));
  // Asked of Bram's first server, which does not run world-42: the character's new world must be
  // visible there as well.
  EXPECT_EQ(worldOfCharacter(his.http(), *session.token, bramCharacter), "world-42");
}

}  // namespace
}  // namespace quill::client
