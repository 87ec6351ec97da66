// Servers as one cluster: two real server processes on one throwaway
// PostgreSQL (the run is started under pg_virtualenv, which names it in the
// PG* variables), sharing accounts, the world list, leases and whispers; a
// drain and a death that send the players on to the other server.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "live_server.h"
#include "loopback_players.h"
#include "net_clients.h"
#include "server/stores.h"
#include "server_process.h"

namespace quill::testing {
namespace {

// The shard ids a server's world list names, sorted.
std::vector<std::string> listedWorlds(std::uint16_t http, const std::string& token) {
  std::vector<std::string> out;
  const auto worlds = httpCall(http, "GET", "/worlds", nullptr, token);
  for (const Json& w : worlds.body["worlds"]) out.push_back(w.value("shardId", ""));
  std::sort(out.begin(), out.end());
  return out;
}

// Polls until the list is `wanted` or the time is up; the list as last read.
std::vector<std::string> waitForWorlds(std::uint16_t http, const std::string& token,
                                       const std::vector<std::string>& wanted, std::chrono::seconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  std::vector<std::string> got = listedWorlds(http, token);
  while (got != wanted && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    got = listedWorlds(http, token);
  }
  return got;
}

Player accountOn(std::uint16_t http, const std::string& user, const std::string& character, const std::string& world) {
  const auto reg = httpCall(http, "POST", "/auth/register",
                            Json{{"username", user}, {"password", "correct horse"}, {"email", user + "@example.org"}});
  EXPECT_EQ(reg.status, 201) << reg.body.dump();
  Player p{reg.body.value("token", ""), reg.body.value("accountId", ""), ""};
  const auto made = httpCall(http, "POST", "/characters",
                             Json{{"name", character}, {"worldId", world}, {"sheet", Json::object()}}, p.token);
  EXPECT_EQ(made.status, 201) << made.body.dump();
  p.characterId = made.body.value("id", "");
  return p;
}

Json helloTo(const Player& p, const std::string& world) {
  Json h = hello(p);
  h["shardId"] = world;
  return h;
}

// A hello to a world, tried again while the world refuses it, until the
// welcome comes or the time is up; the client that was welcomed.
std::unique_ptr<TcpLineClient> enterWhenLetIn(std::uint16_t tcpPort, const Player& p, const std::string& world,
                                              std::chrono::seconds within, std::string& lastRefusal,
                                              Json* welcome = nullptr) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    auto link = std::make_unique<TcpLineClient>(tcpPort);
    link->send(helloTo(p, world));
    for (auto m = link->next(std::chrono::milliseconds(3000)); m; m = link->next(std::chrono::milliseconds(3000))) {
      const std::string t = m->value("t", "");
      if (t == "sim_welcome") {
        if (welcome != nullptr) *welcome = *m;
        link->send(Json{{"t", "sim_ready"}});
        return link;
      }
      if (t == "sim_error") {
        lastRefusal = m->value("message", "");
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return nullptr;
}

TEST(Cluster, TwoServersOnOneDatabaseShareAccountsWorldsLeasesWhispersAndPlayers) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  // One secret for the cluster: a token of one server is good on the other.
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("cluster-a");
  const auto dirB = freshDir("cluster-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  auto a = std::make_unique<ServerProcess>(
      dirA.path(), baseA,
      std::vector<std::string>{"--postgres", postgres, "--shard", "world-1", "--drain-seconds", "1"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  auto b = std::make_unique<ServerProcess>(dirB.path(), baseB,
                                           std::vector<std::string>{"--postgres", postgres, "--shard", "world-2"});

  // An account made on one server signs in on the other.
  const Player ada = accountOn(a->http(), "ada_lovelace", "Ada", "world-1");
  const Player bram = accountOn(b->http(), "bram_stoker", "Bram", "world-2");
  const auto onB =
      httpCall(b->http(), "POST", "/auth/login", Json{{"username", "ada_lovelace"}, {"password", "correct horse"}});
  EXPECT_EQ(onB.status, 200) << onB.body.dump();
  // Either server's list holds both worlds, and so does its clusters page.
  EXPECT_EQ(waitForWorlds(a->http(), ada.token, {"world-1", "world-2"}, std::chrono::seconds(5)),
            (std::vector<std::string>{"world-1", "world-2"}));
  EXPECT_EQ(waitForWorlds(b->http(), ada.token, {"world-1", "world-2"}, std::chrono::seconds(5)),
            (std::vector<std::string>{"world-1", "world-2"}));
  EXPECT_EQ(httpCall(b->http(), "GET", "/clusters").body["clusters"][0]["worlds"], 2);

  std::string refusal;
  auto adaLink = enterWhenLetIn(a->tcp(), ada, "world-1", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(adaLink) << refusal;
  auto bramLink = enterWhenLetIn(b->tcp(), bram, "world-2", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(bramLink) << refusal;
  // While she plays on the first server, the other will not take her.
  {
    TcpLineClient second(b->tcp());
    second.send(helloTo(ada, "world-2"));
    const auto refused = second.until("sim_error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["fatal"], true);
    EXPECT_FALSE(second.until("sim_welcome", std::chrono::milliseconds(500)));
  }

  // A whisper crosses from one server to the other.
  adaLink->send(
      Json{{"t", "sim_intent"},
           {"intent", {{"type", "chat"}, {"channel", "whisper"}, {"text", "over here"}, {"whisperTarget", "Bram"}}}});
  const auto whisper = bramLink->untilEvent("chat", std::chrono::seconds(5));
  ASSERT_TRUE(whisper);
  EXPECT_EQ((*whisper)["channel"], "whisper");
  EXPECT_EQ((*whisper)["fromName"], "Ada");
  EXPECT_EQ((*whisper)["text"], "over here");

  // The first server drains: she is told to move, and the other takes her.
  a->kill(SIGTERM);
  EXPECT_TRUE(adaLink->until("sim_world_migrate", std::chrono::seconds(5)));
  adaLink.reset();
  auto moved = enterWhenLetIn(b->tcp(), ada, "world-2", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(moved) << refusal;
  // The stopped server's world leaves the list.
  EXPECT_EQ(waitForWorlds(b->http(), ada.token, {"world-2"}, std::chrono::seconds(5)),
            std::vector<std::string>{"world-2"});

  // It comes back; then the other dies without a word, players and all.
  a = std::make_unique<ServerProcess>(dirA.path(), baseA,
                                      std::vector<std::string>{"--postgres", postgres, "--shard", "world-1"});
  EXPECT_EQ(waitForWorlds(a->http(), ada.token, {"world-1", "world-2"}, std::chrono::seconds(5)),
            (std::vector<std::string>{"world-1", "world-2"}));
  b->kill();
  moved.reset();
  bramLink.reset();
  // Within seconds the dead server is out of the list, and its players,
  // whose leases it can no longer hold, come in on the living one.
  EXPECT_EQ(waitForWorlds(a->http(), ada.token, {"world-1"}, std::chrono::seconds(10)),
            std::vector<std::string>{"world-1"});
  auto rescued = enterWhenLetIn(a->tcp(), bram, "world-1", std::chrono::seconds(10), refusal);
  EXPECT_TRUE(rescued) << refusal;
  auto adaBack = enterWhenLetIn(a->tcp(), ada, "world-1", std::chrono::seconds(10), refusal);
  EXPECT_TRUE(adaBack) << refusal;
}

// A boss summon notice is a global event: one published on the cluster's
// channel by a server of the cluster reaches the players of every server.
TEST(Cluster, TwoServersHandABossSummonNoticeOfTheClusterToEveryPlayer) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("notice-a");
  const auto dirB = freshDir("notice-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  ServerProcess a(dirA.path(), baseA, {"--postgres", postgres, "--shard", "world-1"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  ServerProcess b(dirB.path(), baseB, {"--postgres", postgres, "--shard", "world-2"});
  const Player ada = accountOn(a.http(), "corra_notices", "Corra", "world-1");
  const Player bram = accountOn(b.http(), "dunstan_notices", "Dunstan", "world-2");
  std::string refusal;
  auto adaLink = enterWhenLetIn(a.tcp(), ada, "world-1", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(adaLink) << refusal;
  auto bramLink = enterWhenLetIn(b.tcp(), bram, "world-2", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(bramLink) << refusal;

  PGconn* peer = PQconnectdb(postgres.c_str());
  ASSERT_EQ(PQstatus(peer), CONNECTION_OK) << PQerrorMessage(peer);
  const auto publish = [peer](const Json& message) {
    const std::string payload = message.dump();
    const char* params[] = {payload.c_str()};
    PGresult* r =
        PQexecParams(peer, "SELECT pg_notify('quillmoor_cluster', $1)", 1, nullptr, params, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
  };
  // A notice another server got wrong is dropped; the next one still comes.
  ASSERT_TRUE(publish(Json{{"kind", "boss_summoned"}, {"from", "world-9-server"}, {"text", 5}}));
  ASSERT_TRUE(publish(Json{{"kind", "boss_summoned"},
                           {"from", "world-9-server"},
                           {"worldId", "world-9"},
                           {"creatureId", 901},
                           {"floorId", 5},
                           {"text", "The Watch Guard rises in the old pit"}}));
  PQfinish(peer);
  for (TcpLineClient* link : {adaLink.get(), bramLink.get()}) {
    const auto notice = link->untilEvent("boss_summoned", std::chrono::seconds(5));
    ASSERT_TRUE(notice);
    EXPECT_EQ((*notice)["text"], "The Watch Guard rises in the old pit");
    EXPECT_EQ((*notice)["creatureId"], 901);
  }
  // Both servers are still at work: a whisper crosses after it.
  adaLink->send(Json{
      {"t", "sim_intent"},
      {"intent", {{"type", "chat"}, {"channel", "whisper"}, {"text", "did you see"}, {"whisperTarget", "Dunstan"}}}});
  const auto whisper = bramLink->untilEvent("chat", std::chrono::seconds(5));
  ASSERT_TRUE(whisper);
  EXPECT_EQ((*whisper)["text"], "did you see");
}

// What the night reign statuses a player hears within `within` say while
// enlistment is open: the instant the reign starts, in milliseconds since the
// epoch, and the whole seconds left, in order.
struct ReignStatus {
  std::int64_t startsAtMs = 0;
  std::int64_t wholeSeconds = 0;
};
std::vector<ReignStatus> reignStatusesHeard(TcpLineClient& link, std::chrono::milliseconds within) {
  std::vector<ReignStatus> out;
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const auto status = link.untilEvent("night_reign_status", left);
    if (!status || (*status)["phase"] != "enlisting") continue;
    const double seconds = (*status)["secondsUntilStart"].get<double>();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    out.push_back({now + static_cast<std::int64_t>(seconds * 1000), static_cast<std::int64_t>(std::ceil(seconds))});
  }
  return out;
}

// The statuses of the start at `at`; a whole second is told once, so each
// says fewer seconds than the one before.
std::vector<ReignStatus> statusesOfTheStart(const std::vector<ReignStatus>& heard, std::int64_t at) {
  std::vector<ReignStatus> out;
  for (const ReignStatus& s : heard) {
    if (std::llabs(s.startsAtMs - at) < 3'000) out.push_back(s);
  }
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i].wholeSeconds, out[i - 1].wholeSeconds);
  return out;
}

// Every world runs the night reign on one UTC schedule; an administrator's
// start in one world is the whole cluster's: each world, of the same server
// or another, starts its own reign at that instant and tells its own players.
// The instant crosses, not the status, so no world tells its players twice.
TEST(Cluster, TwoServersStartAnAdministratorsNightReignInEveryWorldOnce) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("reign-a");
  const auto dirB = freshDir("reign-b");
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  ServerProcess b(dirB.path(), baseB, {"--postgres", postgres, "--shard", "world-2"});
  // The administrator's account is there before her server names her.
  const auto reg = httpCall(b.http(), "POST", "/auth/register",
                            Json{{"username", "corra_reign"}, {"password", "correct horse"},
                                 {"email", "corra_reign@example.org"}});
  ASSERT_EQ(reg.status, 201) << reg.body.dump();
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  ServerProcess a(dirA.path(), baseA,
                  {"--postgres", postgres, "--shard", "world-1", "--shard", "world-3", "--admin", "corra_reign"});
  Player corra{reg.body.value("token", ""), reg.body.value("accountId", ""), ""};
  const auto made = httpCall(a.http(), "POST", "/characters",
                             Json{{"name", "Ysolde"}, {"worldId", "world-1"}, {"sheet", Json::object()}}, corra.token);
  ASSERT_EQ(made.status, 201) << made.body.dump();
  corra.characterId = made.body.value("id", "");
  const Player dunstan = accountOn(b.http(), "dunstan_reign", "Tobin", "world-2");
  const Player edda = accountOn(a.http(), "edda_reign", "Edda", "world-3");
  std::string refusal;
  auto corraLink = enterWhenLetIn(a.tcp(), corra, "world-1", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(corraLink) << refusal;
  auto eddaLink = enterWhenLetIn(a.tcp(), edda, "world-3", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(eddaLink) << refusal;
  auto dunstanLink = enterWhenLetIn(b.tcp(), dunstan, "world-2", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(dunstanLink) << refusal;

  // A start well apart from the scheduled one, so the two cannot be taken
  // for each other.
  constexpr std::int64_t kPeriodMs = 5'400'000;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::int64_t scheduled = (now / kPeriodMs + 1) * kPeriodMs;
  std::int64_t seconds = 300;
  if (std::llabs(now + seconds * 1000 - scheduled) < 60'000) seconds = 600;
  const std::int64_t startsAt = now + seconds * 1000;
  corraLink->send(chatLine("/nightreign " + std::to_string(seconds)));
  const auto applied = corraLink->untilEvent("admin_command_applied");
  ASSERT_TRUE(applied);
  EXPECT_EQ((*applied)["command"], "/nightreign");

  // Her world, the other world of her server and the other server's world
  // each open enlistment for that start.
  // Her own world is not handed its start back: one status a whole second.
  // The three are heard over the same four seconds, each status timed as it
  // comes: a link read only after another's turn would hand over statuses
  // that waited in its socket, timed seconds late.
  std::vector<ReignStatus> heardByCorra, heardByEdda, heardByDunstan;
  {
    std::thread edda([&] { heardByEdda = reignStatusesHeard(*eddaLink, std::chrono::milliseconds(4000)); });
    std::thread dunstan([&] { heardByDunstan = reignStatusesHeard(*dunstanLink, std::chrono::milliseconds(4000)); });
    heardByCorra = reignStatusesHeard(*corraLink, std::chrono::milliseconds(4000));
    edda.join();
    dunstan.join();
  }
  EXPECT_FALSE(statusesOfTheStart(heardByCorra, startsAt).empty());
  EXPECT_FALSE(statusesOfTheStart(heardByEdda, startsAt).empty()) << "the other world of her server";
  EXPECT_FALSE(statusesOfTheStart(heardByDunstan, startsAt).empty()) << "the world of the other server";

  // The same start again from a peer, one that is not a start, and one
  // already past: none tells anyone anything again, and none moves the start.
  PGconn* peer = PQconnectdb(postgres.c_str());
  ASSERT_EQ(PQstatus(peer), CONNECTION_OK) << PQerrorMessage(peer);
  for (const Json& message : {Json{{"kind", "night_reign_start"}, {"from", "world-9-server"}, {"startsAtMs", startsAt}},
                              Json{{"kind", "night_reign_start"}, {"from", "world-9-server"}, {"startsAtMs", "soon"}},
                              Json{{"kind", "night_reign_start"}, {"from", "world-9-server"}, {"startsAtMs", now - 1}}}) {
    const std::string payload = message.dump();
    const char* params[] = {payload.c_str()};
    PGresult* r =
        PQexecParams(peer, "SELECT pg_notify('quillmoor_cluster', $1)", 1, nullptr, params, nullptr, nullptr, 0);
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
  }
  PQfinish(peer);
  const std::vector<ReignStatus> after = reignStatusesHeard(*dunstanLink, std::chrono::milliseconds(3000));
  EXPECT_FALSE(after.empty());
  EXPECT_EQ(statusesOfTheStart(after, startsAt).size(), after.size()) << "the start stays where it was";
}

// The first social message whose snapshot passes the test, or none in time.
std::optional<Json> socialUntil(TcpLineClient& link, const std::function<bool(const Json&)>& wanted,
                                std::chrono::seconds within = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    const auto m = link.until("sim_social", std::chrono::milliseconds(1000));
    if (m && wanted((*m)["social"])) return (*m)["social"];
  }
  return std::nullopt;
}

TEST(Cluster, TwoServersShowFriendsAndWhoIsOnlineAcrossThem) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("friends-a");
  const auto dirB = freshDir("friends-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  ServerProcess a(dirA.path(), baseA, std::vector<std::string>{"--postgres", postgres, "--shard", "world-3"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  auto b = std::make_unique<ServerProcess>(dirB.path(), baseB,
                                           std::vector<std::string>{"--postgres", postgres, "--shard", "world-4"});
  const Player cora = accountOn(a.http(), "cora_pearl", "Cora", "world-3");
  const Player dov = accountOn(b->http(), "dov_baer", "Dov", "world-4");
  std::string refusal;
  auto coraLink = enterWhenLetIn(a.tcp(), cora, "world-3", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(coraLink) << refusal;
  auto dovLink = enterWhenLetIn(b->tcp(), dov, "world-4", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(dovLink) << refusal;
  const auto dovsOwn = socialUntil(*dovLink, [](const Json& s) { return s.contains("friendCode"); });
  ASSERT_TRUE(dovsOwn);

  // Cora asks by the code Dov's server gave him; his server shows it to him.
  coraLink->send(Json{{"t", "sim_social_request"},
                      {"action", "send"},
                      {"clientRequestId", "f1"},
                      {"friendCode", (*dovsOwn)["friendCode"]}});
  const auto asked = socialUntil(*dovLink, [](const Json& s) {
    return s.contains("incoming") && !s["incoming"].empty();
  });
  ASSERT_TRUE(asked);
  dovLink->send(Json{{"t", "sim_social_request"},
                     {"action", "accept"},
                     {"clientRequestId", "f2"},
                     {"requestId", (*asked)["incoming"][0]["id"]},
                     {"accountId", dov.accountId}});
  // Cora sees the friend she made, online on the other server.
  const auto friends = socialUntil(*coraLink, [&](const Json& s) {
    return s.value("onlineAccountIds", Json::array()) == Json::array({dov.accountId});
  });
  ASSERT_TRUE(friends);
  EXPECT_EQ((*friends)["friends"][0]["accountId"], dov.accountId);

  // His server dies without a word: once it is no longer heard from, she
  // sees him offline.
  b->kill();
  dovLink.reset();
  const auto offline = socialUntil(
      *coraLink, [](const Json& s) { return s.value("onlineAccountIds", Json::array()).empty(); },
      std::chrono::seconds(20));
  ASSERT_TRUE(offline);
  EXPECT_EQ((*offline)["friends"][0]["accountId"], dov.accountId);
}

Json partyIntent(Json intent) { return Json{{"t", "sim_intent"}, {"intent", std::move(intent)}}; }

// The party update of the reason that comes next, past the others.
std::optional<Json> partyUpdate(TcpLineClient& link, const std::string& reason,
                                std::chrono::seconds within = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    auto e = link.untilEvent("party_updated", left);
    if (!e) return std::nullopt;
    if (e->value("reason", "") == reason) return e;
  }
  return std::nullopt;
}

std::vector<std::string> memberNames(const Json& update) {
  std::vector<std::string> out;
  for (const Json& m : update["members"]) out.push_back(m.value("name", ""));
  return out;
}

TEST(Cluster, TwoServersJoinAPartyAcrossTheirWorldsByMovingTheInvitedPlayer) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("party-a");
  const auto dirB = freshDir("party-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  ServerProcess a(dirA.path(), baseA, {"--postgres", postgres, "--shard", "world-5"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  ServerProcess b(dirB.path(), baseB, {"--postgres", postgres, "--shard", "world-6"});
  const Player ada = accountOn(a.http(), "ada_parties", "Ada", "world-5");
  const Player bram = accountOn(b.http(), "bram_parties", "Bram", "world-6");
  const Player cleo = accountOn(b.http(), "cleo_parties", "Cleo", "world-6");
  const Player dunstan = accountOn(b.http(), "dunstan_parties", "Dunstan", "world-6");
  std::string refusal;
  Json adaWelcome, bramWelcome;
  auto adaLink = enterWhenLetIn(a.tcp(), ada, "world-5", std::chrono::seconds(5), refusal, &adaWelcome);
  ASSERT_TRUE(adaLink) << refusal;
  auto bramLink = enterWhenLetIn(b.tcp(), bram, "world-6", std::chrono::seconds(5), refusal, &bramWelcome);
  ASSERT_TRUE(bramLink) << refusal;
  auto cleoLink = enterWhenLetIn(b.tcp(), cleo, "world-6", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(cleoLink) << refusal;
  auto dunstanLink = enterWhenLetIn(b.tcp(), dunstan, "world-6", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(dunstanLink) << refusal;
  const std::string adaActor = adaWelcome.value("actorId", "");
  ASSERT_FALSE(adaActor.empty());

  // A name no world answers to is refused once no world found it.
  adaLink->send(partyIntent({{"type", "invite_party"}, {"targetName", "Nobody"}}));
  const auto unknown = adaLink->untilEvent("party_action_rejected", std::chrono::seconds(10));
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)["reason"], "unknown_player");

  // The invitation reaches Bram in the other world, saying where it is from;
  // Ada is told it went out. Bram declines, and Ada hears it.
  adaLink->send(partyIntent({{"type", "invite_party"}, {"targetName", "bram"}}));
  const auto invited = bramLink->untilEvent("party_invite_received", std::chrono::seconds(5));
  ASSERT_TRUE(invited);
  EXPECT_EQ((*invited)["fromName"], "Ada");
  EXPECT_EQ((*invited)["fromWorldId"], "world-5");
  EXPECT_EQ((*invited)["toActorId"], bramWelcome.value("actorId", ""));
  const auto sent = adaLink->untilEvent("party_invite_received", std::chrono::seconds(5));
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)["fromActorId"], adaActor);
  EXPECT_EQ((*sent)["toName"], "Bram");
  bramLink->send(partyIntent({{"type", "decline_party_invite"}}));
  const auto declined = adaLink->untilEvent("party_invite_declined", std::chrono::seconds(5));
  ASSERT_TRUE(declined);
  EXPECT_EQ((*declined)["fromActorId"], adaActor);
  EXPECT_EQ((*declined)["toName"], "Bram");

  // Asked again, he accepts: his world sends him to hers, by name.
  adaLink->send(partyIntent({{"type", "invite_party"}, {"targetName", "Bram"}}));
  ASSERT_TRUE(bramLink->untilEvent("party_invite_received", std::chrono::seconds(5)));
  bramLink->send(partyIntent({{"type", "accept_party_invite"}}));
  const auto move = bramLink->until("sim_world_migrate", std::chrono::seconds(5));
  ASSERT_TRUE(move);
  EXPECT_EQ((*move)["shardId"], "world-5");
  bramLink.reset();

  // Her world takes him in, his character now its own, and the two are a party.
  Json arrived;
  auto bramThere = enterWhenLetIn(a.tcp(), bram, "world-5", std::chrono::seconds(10), refusal, &arrived);
  ASSERT_TRUE(bramThere) << refusal;
  const auto joined = partyUpdate(*bramThere, "joined");
  ASSERT_TRUE(joined);
  EXPECT_EQ((*joined)["leaderActorId"], adaActor);
  EXPECT_EQ(memberNames(*joined), (std::vector<std::string>{"Ada", "Bram"}));
  const auto adaSees = partyUpdate(*adaLink, "joined");
  ASSERT_TRUE(adaSees);
  EXPECT_EQ(memberNames(*adaSees), (std::vector<std::string>{"Ada", "Bram"}));
  const auto listed = httpCall(a.http(), "GET", "/characters", nullptr, bram.token);
  ASSERT_EQ(listed.status, 200) << listed.body.dump();
  ASSERT_FALSE(listed.body["characters"].empty()) << listed.body.dump();
  EXPECT_EQ(listed.body["characters"][0]["worldId"], "world-5") << listed.body.dump();

  // A player of the other world who is in a party of his own is refused
  // with that reason, and nothing reaches him.
  cleoLink->send(partyIntent({{"type", "invite_party"}, {"targetName", "Dunstan"}}));
  ASSERT_TRUE(dunstanLink->untilEvent("party_invite_received", std::chrono::seconds(5)));
  dunstanLink->send(partyIntent({{"type", "accept_party_invite"}}));
  ASSERT_TRUE(partyUpdate(*dunstanLink, "joined"));
  adaLink->send(partyIntent({{"type", "invite_party"}, {"targetName", "Dunstan"}}));
  const auto taken = adaLink->untilEvent("party_action_rejected", std::chrono::seconds(5));
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["reason"], "already_in_party");
  EXPECT_FALSE(dunstanLink->untilEvent("party_invite_received", std::chrono::milliseconds(500)));
}

// Once a world begins to close, a newcomer is sent to choose another; a
// player already in it stays until the move.
TEST(Cluster, AClosingWorldAdmitsNoNewSignIns) {
  LiveServer s("cluster-closing", server::ServerConfig{.drainSeconds = 30});
  const Player ada = signUp(s.http(), "ada_lovelace", "Ada");
  const Player bram = signUp(s.http(), "bram_stoker", "Bram");
  TcpLineClient inside(s.tcp());
  inside.send(hello(ada));
  ASSERT_TRUE(inside.until("sim_welcome"));
  inside.send(Json{{"t", "sim_ready"}});
  ASSERT_TRUE(inside.until("sim_snapshot"));
  s.app().stop();  // the first stop begins the drain
  ASSERT_TRUE(inside.untilEvent("world_drain_notice"));
  TcpLineClient late(s.tcp());
  late.send(hello(bram));
  const auto refused = late.until("sim_error");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["message"], "this world is closing; choose another");
  EXPECT_EQ((*refused)["fatal"], true);
  // The closing world leaves the list the players choose from.
  std::vector<std::string> listed = {"world-1"};
  for (int i = 0; i < 30 && !listed.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    listed = listedWorlds(s.http(), ada.token);
  }
  EXPECT_TRUE(listed.empty());
}

// The count of an item class a stored sheet holds in its bag.
std::int64_t heldIn(server::ServerStore& store, const std::string& characterId, int itemClassId) {
  const auto c = store.characterById(characterId);
  if (!c) return 0;
  std::int64_t n = 0;
  for (const Json& row : c->sheet.value("inventory", Json::array())) {
    if (row.value("itemClassId", 0) == itemClassId) n += row.value("count", std::int64_t{1});
  }
  return n;
}

// Reads what arrives (into the link's `seen`) for a while, or until it closes.
void readFor(TcpLineClient& link, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    const auto m = link.next(std::chrono::milliseconds(200));
    if (m) link.seen.push_back(*m);
    if (link.closed()) return;
  }
}

// The giver offers `count` of one of its items and the taker nothing; true
// when the trade completed. `tag` keeps each trade's request ids its own.
bool giveInTrade(TcpLineClient& giver, TcpLineClient& taker, const std::string& takerActorId,
                 const std::string& itemInstanceId, int count, const std::string& tag) {
  const auto intent = [&tag](const std::string& id, Json body) {
    body["requestId"] = tag + id;
    return Json{{"t", "sim_intent"}, {"intent", std::move(body)}};
  };
  const auto untilRevision = [](TcpLineClient& c, std::int64_t revision, bool confirmed) {
    for (int i = 0; i < 10; ++i) {
      const auto e = c.untilEvent("trade_updated");
      if (!e) return false;
      if ((*e)["offerRevision"] == revision && (*e)["partnerConfirmed"] == confirmed) return true;
    }
    return false;
  };
  giver.send(intent("-1", {{"type", "request_trade"}, {"targetActorId", takerActorId}}));
  if (!taker.untilEvent("trade_invite_received")) return false;
  taker.send(intent("-2", {{"type", "accept_trade"}}));
  if (!giver.untilEvent("trade_opened")) return false;
  giver.send(intent("-3", {{"type", "update_trade_offer"},
                           {"expectedRevision", 0},
                           {"gold", 0},
                           {"items", Json::array({Json{{"itemInstanceId", itemInstanceId}, {"quantity", count}}})}}));
  if (!untilRevision(taker, 1, false)) return false;
  giver.send(intent("-4", {{"type", "confirm_trade"}}));
  if (!untilRevision(taker, 1, true)) return false;
  taker.send(intent("-5", {{"type", "confirm_trade"}}));
  return taker.untilEvent("trade_completed").has_value();
}

// A server paused past the cluster's liveness window while the other took
// its player (with the same token) neither keeps the player nor writes a
// sheet when it runs again: what it traded in the meantime is refused, and
// the items are where the other server's trade put them, once.
TEST(Cluster, TwoServersFenceTheSheetsOfAPausedServerByTheLease) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("fence-a");
  const auto dirB = freshDir("fence-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  ServerProcess one(dirA.path(), baseA,
                    std::vector<std::string>{"--postgres", postgres, "--server-id", "lease-s1", "--shard", "world-13"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  // Its players stay connected through the pause.
  ServerProcess two(dirB.path(), baseB,
                    std::vector<std::string>{"--postgres", postgres, "--server-id", "lease-s2", "--shard", "world-14",
                                             "--silence-seconds", "120"});
  const Player ada = accountOn(two.http(), "ada_fenced", "Adafence", "world-14");
  const Player bram = accountOn(two.http(), "bram_fenced", "Bramfence", "world-14");
  const Player cora = accountOn(one.http(), "cora_fenced", "Corafence", "world-13");
  constexpr int kArrows = 436;
  auto store = server::openPostgresStore(postgres);
  ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                               Json{{"floorId", 100},
                                    {"tileX", 105},
                                    {"tileY", 70},
                                    {"inventory", Json::array({Json{{"itemClassId", kArrows}, {"count", 9}}})}}));
  for (const Player* p : {&bram, &cora}) {
    ASSERT_TRUE(store->saveSheet(p->accountId, p->characterId, Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}}));
  }
  std::string refusal;
  Json welcome;
  auto adaOnTwo = enterWhenLetIn(two.tcp(), ada, "world-14", std::chrono::seconds(5), refusal);
  ASSERT_TRUE(adaOnTwo) << refusal;
  auto bramOnTwo = enterWhenLetIn(two.tcp(), bram, "world-14", std::chrono::seconds(5), refusal, &welcome);
  ASSERT_TRUE(bramOnTwo) << refusal;
  const std::string bramActor = welcome.value("actorId", "");
  auto coraOnOne = enterWhenLetIn(one.tcp(), cora, "world-13", std::chrono::seconds(5), refusal, &welcome);
  ASSERT_TRUE(coraOnOne) << refusal;
  const std::string coraActor = welcome.value("actorId", "");
  // The sign-in gave the stored row its instance id.
  const std::string arrows = store->characterById(ada.characterId)->sheet["inventory"][0].value("itemInstanceId", "");
  ASSERT_FALSE(arrows.empty());

  // The second server stands still; once it is no longer heard from, the
  // first takes her in, with the token she signed in with.
  two.pause();
  EXPECT_EQ(waitForWorlds(one.http(), ada.token, {"world-13"}, std::chrono::seconds(10)),
            std::vector<std::string>{"world-13"});
  auto adaOnOne = enterWhenLetIn(one.tcp(), ada, "world-13", std::chrono::seconds(10), refusal);
  if (!adaOnOne) two.resume();
  ASSERT_TRUE(adaOnOne) << refusal;
  const auto taken = store->lease(ada.characterId);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->serverId, "lease-s1");
  const bool tradedOnOne = giveInTrade(*adaOnOne, *coraOnOne, coraActor, arrows, 3, "one");
  EXPECT_TRUE(tradedOnOne);
  EXPECT_EQ(heldIn(*store, ada.characterId, kArrows), 6);
  EXPECT_EQ(heldIn(*store, cora.characterId, kArrows), 3);

  // The paused server runs again, where it stood: she is still in its world
  // there, and trades the same three arrows to Bram.
  two.resume();
  bool tradedOnTwo = false;
  try {
    tradedOnTwo = giveInTrade(*adaOnTwo, *bramOnTwo, bramActor, arrows, 3, "two");
  } catch (const std::exception&) {
    // Her link to it may be closed already.
  }
  EXPECT_FALSE(tradedOnTwo);
  // She is sent away there, told why.
  readFor(*adaOnTwo, std::chrono::seconds(2));
  const bool told = std::any_of(adaOnTwo->seen.begin(), adaOnTwo->seen.end(), [](const Json& m) {
    return m.value("t", "") == "sim_error" && m.value("fatal", false) &&
           m.value("message", "") == "signed in on another device or session expired";
  });
  EXPECT_TRUE(told);
  EXPECT_EQ(heldIn(*store, ada.characterId, kArrows), 6);
  EXPECT_EQ(heldIn(*store, bram.characterId, kArrows), 0);
  EXPECT_EQ(heldIn(*store, cora.characterId, kArrows), 3);
  // The lease stays with the server that plays her.
  const auto after = store->lease(ada.characterId);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->serverId, "lease-s1");
  // And she plays on there, never sent away.
  readFor(*adaOnOne, std::chrono::seconds(1));
  EXPECT_FALSE(adaOnOne->closed());
  EXPECT_TRUE(std::none_of(adaOnOne->seen.begin(), adaOnOne->seen.end(),
                           [](const Json& m) { return m.value("t", "") == "sim_error"; }));
}

// Servers started at the same moment on an empty database both create the
// tables, neither failing on the other's.
TEST(Cluster, TwoServersStartingAtOnceOnAnEmptyDatabaseBothOpenIt) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  const std::string postgres = std::string("dbname=") + database;
  PGconn* admin = PQconnectdb(postgres.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  const auto exec = [admin](const std::string& sql) {
    PGresult* r = PQexec(admin, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE(attempt);
    // Each attempt on a schema of its own, empty.
    const std::string schema = "first_start_" + std::to_string(attempt);
    ASSERT_TRUE(exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE"));
    ASSERT_TRUE(exec("CREATE SCHEMA " + schema));
    const std::string conninfo = postgres + " options='-csearch_path=" + schema + "'";
    constexpr int kServers = 4;
    std::atomic<int> ready{0};
    std::vector<std::string> failures(kServers);
    std::vector<std::thread> servers;
    for (int i = 0; i < kServers; ++i) {
      servers.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < kServers) std::this_thread::yield();
        try {
          auto opened = server::openPostgresStore(conninfo);
          // The tables are there and in use.
          if (opened->accountById("nobody")) failures[i] = "a made-up account was found";
        } catch (const std::exception& e) {
          failures[i] = e.what();
        }
      });
    }
    for (std::thread& t : servers) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    EXPECT_TRUE(exec("DROP SCHEMA " + schema + " CASCADE"));
  }
  PQfinish(admin);
}

// A sign-out or an account deletion sent through one server ends the
// player's world session on the other, saved, its lease given back.
TEST(Cluster, TwoServersEndAPlayerSignedOutOrDeletedThroughTheOther) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("signout-a");
  const auto dirB = freshDir("signout-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  ServerProcess one(dirA.path(), baseA, std::vector<std::string>{"--postgres", postgres, "--shard", "world-15"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  ServerProcess two(dirB.path(), baseB, std::vector<std::string>{"--postgres", postgres, "--shard", "world-16"});
  auto store = server::openPostgresStore(postgres);
  struct Case {
    const char* user;
    const char* character;
    const char* path;
    Json body;
  };
  const Case cases[] = {{"erin_signout", "Erinout", "/auth/logout", Json::object()},
                        {"finn_deleted", "Finnout", "/account/delete", Json{{"password", "correct horse"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Player p = accountOn(two.http(), c.user, c.character, "world-16");
    std::string refusal;
    auto link = enterWhenLetIn(two.tcp(), p, "world-16", std::chrono::seconds(5), refusal);
    ASSERT_TRUE(link) << refusal;
    ASSERT_TRUE(link->until("sim_snapshot"));
    ASSERT_TRUE(store->lease(p.characterId));
    const auto answer = httpCall(one.http(), "POST", c.path, c.body, p.token);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(httpCall(two.http(), "GET", "/auth/validate", nullptr, p.token).status, 401);
    const auto ended = link->until("sim_error", std::chrono::seconds(5));
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["message"], "invalid token");
    EXPECT_EQ((*ended)["fatal"], true);
    EXPECT_FALSE(link->next(std::chrono::milliseconds(2000)));
    EXPECT_TRUE(link->closed());
    // The world let the character go: saved, and its lease free.
    EXPECT_FALSE(store->lease(p.characterId));
  }
}

// A character made through a server's account service without a world
// named goes into a world that server runs, not the cluster's first.
TEST(Cluster, TwoServersMakeACharacterWithoutAWorldInOneOfTheirOwn) {
  const char* database = std::getenv("PGDATABASE");
  if (std::getenv("PGHOST") == nullptr || database == nullptr) GTEST_SKIP() << "run under pg_virtualenv";
  ::setenv("QUILLMOOR_TOKEN_SECRET", "cluster-test-secret-0123456789abcdef", 1);
  const std::string postgres = std::string("dbname=") + database;
  const auto dirA = freshDir("own-world-a");
  const auto dirB = freshDir("own-world-b");
  const std::uint16_t baseA = freePortBase();
  ASSERT_NE(baseA, 0);
  // The first server's id comes first in the cluster's list.
  ServerProcess one(
      dirA.path(), baseA,
      std::vector<std::string>{"--postgres", postgres, "--server-id", "aaa-own-world-1", "--shard", "world-17"});
  const std::uint16_t baseB = freePortBase();
  ASSERT_NE(baseB, 0);
  ServerProcess two(
      dirB.path(), baseB,
      std::vector<std::string>{"--postgres", postgres, "--server-id", "aaa-own-world-2", "--shard", "world-18"});
  const auto reg =
      httpCall(two.http(), "POST", "/auth/register",
               Json{{"username", "gwen_own"}, {"password", "correct horse"}, {"email", "gwen@example.org"}});
  ASSERT_EQ(reg.status, 201) << reg.body.dump();
  const std::string token = reg.body.value("token", "");
  const auto listed = waitForWorlds(two.http(), token, {"world-17", "world-18"}, std::chrono::seconds(5));
  ASSERT_TRUE(std::find(listed.begin(), listed.end(), "world-17") != listed.end());
  for (const auto& [http, name, world] :
       {std::tuple{two.http(), "Gwentwo", "world-18"}, std::tuple{one.http(), "Gwenone", "world-17"}}) {
    const auto made = httpCall(http, "POST", "/characters", Json{{"name", name}, {"sheet", Json::object()}}, token);
    ASSERT_EQ(made.status, 201) << made.body.dump();
    EXPECT_EQ(made.body.value("worldId", ""), world);
  }
}

}  // namespace
}  // namespace quill::testing
