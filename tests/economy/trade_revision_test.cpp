// A trade confirmation names the offers it confirms, through the real server
// on loopback: a confirmation of offers that changed on the way is refused,
// so nobody accepts a trade that moved under them, while a confirmation from
// an older client that names no revision still trades as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "server/stores.h"
#include "server_net/live_server.h"
#include "server_net/loopback_players.h"
#include "server_net/net_clients.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

Json tradeIntent(Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; }

std::string tradeEnter(TcpLineClient& c, const Player& p) {
  c.send(hello(p));
  const auto welcome = c.until("sim_welcome");
  EXPECT_TRUE(welcome);
  c.send(Json{{"t", "sim_ready"}});
  EXPECT_TRUE(c.until("sim_snapshot"));
  return welcome ? (*welcome)["actorId"].get<std::string>() : std::string();
}

// A player's link with the events it has not looked at yet, in order.
struct Seat {
  explicit Seat(int port) : link(static_cast<std::uint16_t>(port)) {}
  // The first event addressed to this player for which `wanted` holds;
  // those before it are dropped, those after it kept.
  std::optional<Json> next(const std::function<bool(const Json&)>& wanted) {
    const auto end = std::chrono::steady_clock::now() + 4000ms;
    for (;;) {
      while (!pending.empty()) {
        Json e = std::move(pending.front());
        pending.pop_front();
        if (e.value("actorId", actorId) == actorId && wanted(e)) return e;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) return std::nullopt;
      auto m = link.until("sim_events", std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
      if (!m) return std::nullopt;
      for (Json& e : (*m)["events"]) pending.push_back(std::move(e));
    }
  }
  std::optional<Json> next(std::initializer_list<std::string_view> types) {
    const std::vector<std::string_view> of(types);
    return next([of](const Json& e) {
      const std::string t = e.value("type", "");
      return std::find(of.begin(), of.end(), t) != of.end();
    });
  }
  // The trade as this player sees it once it stands at `revision`.
  std::optional<Json> atRevision(std::int64_t revision) {
    return next([revision](const Json& e) {
      return e.value("type", "") == "trade_error" ||
             (e.value("type", "") == "trade_updated" && e.value("offerRevision", std::int64_t{-1}) == revision);
    });
  }
  void send(Json body) { link.send(tradeIntent(std::move(body))); }

  TcpLineClient link;
  std::string actorId;
  std::deque<Json> pending;
};

struct TwoTraders : ::testing::Test {
  void SetUp() override {
    const auto pair = signUpBeforeTheAdministratorIsNamed(dir.path());
    ada = pair.first;
    bram = pair.second;
    auto store = server::openSqliteStore((dir.path() / "quillmoor.sqlite").string());
    ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                 Json{{"floorId", 101},
                                      {"tileX", 99},
                                      {"tileY", 100},
                                      {"gold", 0},
                                      {"inventory", Json::array({Json{{"itemClassId", 8505}, {"count", 10}}})}}));
    ASSERT_TRUE(store->saveSheet(bram.accountId, bram.characterId,
                                 Json{{"floorId", 101}, {"tileX", 99}, {"tileY", 101}, {"gold", 6000}}));
  }
  // Both in the world, and a trade in which Ada offers her ten gems and
  // Bram `gold` standing at revision 2.
  void openTrade(Seat& a, Seat& b, std::int64_t gold) {
    a.actorId = tradeEnter(a.link, ada);
    b.actorId = tradeEnter(b.link, bram);
    ASSERT_FALSE(a.actorId.empty());
    ASSERT_FALSE(b.actorId.empty());
    std::string gems;
    for (const Json& m : a.link.seen) {
      if (m.value("t", "") == "sim_snapshot") gems = m["actor"]["inventory"][0].value("itemInstanceId", "");
    }
    ASSERT_FALSE(gems.empty());
    a.send({{"type", "request_trade"}, {"requestId", "r1"}, {"targetActorId", b.actorId}});
    ASSERT_TRUE(b.next({"trade_invite_received"}));
    b.send({{"type", "accept_trade"}, {"requestId", "r2"}});
    const auto opened = a.next({"trade_opened"});
    ASSERT_TRUE(opened);
    a.send({{"type", "update_trade_offer"},
            {"requestId", "r3"},
            {"expectedRevision", (*opened)["offerRevision"]},
            {"items", Json::array({Json{{"itemInstanceId", gems}, {"quantity", 10}}})}});
    ASSERT_TRUE(b.atRevision(1));
    b.send({{"type", "update_trade_offer"}, {"requestId", "r4"}, {"expectedRevision", 1}, {"gold", gold}});
    for (Seat* s : {&a, &b}) {
      const auto u = s->atRevision(2);
      ASSERT_TRUE(u && (*u)["type"] == "trade_updated") << (u ? u->dump() : "no answer");
    }
  }

  TempDir dir = freshDir("trade-revision");
  Player ada, bram;
};

TEST_F(TwoTraders, AConfirmationOfOffersThatChangedOnTheWayIsRefusedAndTheNewTermsAreConfirmedAgain) {
  LiveServer server({.dataDir = dir.path().string()});
  Seat a(server.tcp()), b(server.tcp());
  ASSERT_NO_FATAL_FAILURE(openTrade(a, b, 2000));

  // Bram lowers his gold to 10, and Ada's confirmation of the 2,000 she saw
  // reaches the world after his change.
  b.send({{"type", "update_trade_offer"}, {"requestId", "r5"}, {"expectedRevision", 2}, {"gold", 10}});
  ASSERT_TRUE(b.atRevision(3));
  a.send({{"type", "confirm_trade"}, {"requestId", "c1"}, {"expectedRevision", 2}});
  const auto refused = a.next({"trade_error", "trade_completed"});
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["type"], "trade_error") << refused->dump();
  EXPECT_EQ((*refused)["code"], "staleRevision");
  // Bram confirms his new terms: Ada's press counted for nothing, so there
  // is no trade yet and she stands unconfirmed.
  b.send({{"type", "confirm_trade"}, {"requestId", "c2"}, {"expectedRevision", 3}});
  const auto half = b.next({"trade_updated", "trade_completed", "trade_error"});
  ASSERT_TRUE(half);
  ASSERT_EQ((*half)["type"], "trade_updated") << half->dump();
  EXPECT_EQ((*half)["selfConfirmed"], true);
  EXPECT_EQ((*half)["partnerConfirmed"], false);
  // Ada has seen the 10 and takes them: the trade is made on those terms.
  a.send({{"type", "confirm_trade"}, {"requestId", "c3"}, {"expectedRevision", 3}});
  const auto done = a.next({"trade_completed", "trade_error"});
  ASSERT_TRUE(done);
  ASSERT_EQ((*done)["type"], "trade_completed") << done->dump();
  EXPECT_EQ((*done)["gold"], 10);
  const auto bramDone = b.next({"trade_completed"});
  ASSERT_TRUE(bramDone);
  EXPECT_EQ((*bramDone)["gold"], 5990);
}

TEST_F(TwoTraders, AnOlderClientsConfirmationWithoutARevisionStillTrades) {
  LiveServer server({.dataDir = dir.path().string()});
  Seat a(server.tcp()), b(server.tcp());
  ASSERT_NO_FATAL_FAILURE(openTrade(a, b, 700));
  // Ada's client names the revision; Bram's is of the older kind and names none.
  a.send({{"type", "confirm_trade"}, {"requestId", "c1"}, {"expectedRevision", 2}});
  const auto seen = b.next({"trade_updated"});
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["partnerConfirmed"], true);
  b.send({{"type", "confirm_trade"}, {"requestId", "c2"}});
  const auto done = b.next({"trade_completed", "trade_error"});
  ASSERT_TRUE(done);
  ASSERT_EQ((*done)["type"], "trade_completed") << done->dump();
  EXPECT_EQ((*done)["gold"], 5300);
  ASSERT_EQ((*done)["inventory"].size(), 1u);
  EXPECT_EQ((*done)["inventory"][0]["count"], 10);
}

}  // namespace
}  // namespace quill::testing
