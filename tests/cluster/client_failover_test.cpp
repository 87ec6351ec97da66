// The client's simulation link through a drain: two real server processes
// on one throwaway PostgreSQL (the run is started under pg_virtualenv), the
// player signed in to the account service of the server that stays, playing
// in the world of the one that closes. The link takes the world list from
// the account service and lands in the other world with its character.
#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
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
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testing::httpCall;
using testing::Json;
using testsupport::waitFor;

QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "cluster_client_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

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
  std::optional<std::optional<AccountError>> signedIn;
  account.login("ada_migrant", "correct horse", [&](std::optional<AccountError> e) { signedIn = e; });
  ASSERT_TRUE(waitFor([&] { return signedIn.has_value(); }));
  ASSERT_FALSE(*signedIn) << (*signedIn)->message;
  // Both worlds are listed before the drain starts.
  ASSERT_TRUE(waitFor([&] {
    const auto worlds = httpCall(staying.http(), "GET", "/worlds", nullptr, *account.token);
    return worlds.body.value("worlds", Json::array()).size() == 2;
  }));

  SimSession link(&prefs, {.helloTimeoutMs = 6000, .backoffUnitMs = 50});
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  const auto owner = std::make_shared<bool>(true);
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
  options.endpoint = SimEndpoint{"world-31", "127.0.0.1", closing->tcp(), closing->ws()};
  std::optional<SimConnectResult> entered;
  link.connect(options, [&](SimConnectResult r) { entered = r; });
  ASSERT_TRUE(waitFor([&] { return entered.has_value(); }));
  ASSERT_TRUE(entered->ok()) << entered->error.toStdString();
  link.markGameplayReady();
  ASSERT_EQ(link.shardId, "world-31");

  snapshots.clear();
  closing->kill(SIGTERM);
  ASSERT_TRUE(waitFor([&] { return link.shardId == "world-32" || link.linkLost; }, 30000))
      << link.lastError.value_or("");
  EXPECT_FALSE(link.linkLost) << link.lastError.value_or("");
  EXPECT_EQ(link.shardId, "world-32");
  EXPECT_TRUE(link.isConnected());
  EXPECT_TRUE(link.sessionActive);
  EXPECT_FALSE(link.lastError);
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

}  // namespace
}  // namespace quill::client
