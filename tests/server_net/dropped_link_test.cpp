// A player whose link drops (its program killed) keeps its body in the world
// for the grace time and may come back to it. What the other player sees in
// that while, over the real server: an open trade ends at once, and the
// party the two are in stands for the one who comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "live_server.h"
#include "loopback_players.h"
#include "net_clients.h"

namespace quill::testing {
namespace {

Json linkIntent(Json body) {
  return Json{{"t", "sim_intent"}, {"intent", std::move(body)}};
}

// Greets the world as `p` and waits until it is in; the actor id it is given.
std::string enterWorld(SimTestClient& c, const Player& p) {
  c.send(hello(p));
  const auto welcome = c.until("sim_welcome");
  EXPECT_TRUE(welcome);
  c.send(Json{{"t", "sim_ready"}});
  EXPECT_TRUE(c.until("sim_snapshot"));
  return welcome ? welcome->value("actorId", "") : "";
}

// The first party update of two members, past the sign-in's empty one.
std::optional<Json> partyOfTwo(SimTestClient& c) {
  for (int i = 0; i < 4; ++i) {
    auto e = c.untilEvent("party_updated");
    if (!e || (*e)["members"].size() == 2) return e;
  }
  return std::nullopt;
}

// Both greeted, Bram brought next to Ada so the two may trade.
struct TradingPair {
  explicit TradingPair(LiveServer& s, const std::string& tag)
      : ada(signUp(s.app().httpPort(), "ada_" + tag, "Ada")), bram(signUp(s.app().httpPort(), "bram_" + tag, "Bram")) {
    a = std::make_unique<TcpLineClient>(s.app().tcpPort());
    b = std::make_unique<TcpLineClient>(s.app().tcpPort());
    adaActor = enterWorld(*a, ada);
    bramActor = enterWorld(*b, bram);
  }
  Player ada, bram;
  std::unique_ptr<TcpLineClient> a, b;
  std::string adaActor, bramActor;
};

TEST(DroppedLink, AnOpenTradeEndsForThePartnerAsSoonAsTheLinkDrops) {
  const auto dir = freshDir("dropped-trade");
  LiveServer s({.dataDir = dir.string()});
  TradingPair p(s, "trade");
  p.a->send(linkIntent({{"type", "request_trade"}, {"requestId", "t1"}, {"targetActorId", p.bramActor}}));
  ASSERT_TRUE(p.b->untilEvent("trade_invite_received"));
  p.b->send(linkIntent({{"type", "accept_trade"}, {"requestId", "t2"}}));
  ASSERT_TRUE(p.a->untilEvent("trade_opened"));
  p.a->send(linkIntent({{"type", "confirm_trade"}, {"requestId", "t3"}}));
  ASSERT_TRUE(p.a->untilEvent("trade_updated"));

  // Bram's program dies: the socket closes with nothing said.
  p.b->disconnect();
  const auto cancelled = p.a->untilEvent("trade_cancelled", std::chrono::milliseconds(3000));
  ASSERT_TRUE(cancelled) << "the trade outlived the partner's link";
  EXPECT_EQ((*cancelled)["actorId"], p.adaActor);
  EXPECT_EQ((*cancelled)["reason"], "partner_disconnected");

  // Bram comes back to the body the grace time kept; there is no trade to
  // resume, and Ada may open a new one with him.
  TcpLineClient again(s.app().tcpPort());
  EXPECT_EQ(enterWorld(again, p.bram), p.bramActor);
  p.a->send(linkIntent({{"type", "confirm_trade"}, {"requestId", "t4"}}));
  const auto stale = p.a->untilEvent("trade_error");
  ASSERT_TRUE(stale);
  EXPECT_EQ((*stale)["code"], "notInTrade") << stale->dump();
  p.a->send(linkIntent({{"type", "request_trade"}, {"requestId", "t5"}, {"targetActorId", p.bramActor}}));
  EXPECT_TRUE(again.untilEvent("trade_invite_received"));
}

TEST(DroppedLink, ThePartyStandsForTheMemberWhoComesBackToItsBody) {
  const auto dir = freshDir("dropped-party");
  LiveServer s({.dataDir = dir.string()});
  TradingPair p(s, "party");
  p.a->send(linkIntent({{"type", "invite_party"}, {"targetActorId", p.bramActor}}));
  ASSERT_TRUE(p.b->untilEvent("party_invite_received"));
  p.b->send(linkIntent({{"type", "accept_party_invite"}}));
  const auto formed = partyOfTwo(*p.a);
  ASSERT_TRUE(formed);
  ASSERT_EQ((*formed)["members"].size(), 2u) << formed->dump();

  p.b->disconnect();
  // A new program of Bram's: it knows no batch and no party of its own.
  TcpLineClient again(s.app().tcpPort());
  EXPECT_EQ(enterWorld(again, p.bram), p.bramActor);
  const auto told = partyOfTwo(again);
  ASSERT_TRUE(told) << "the member who came back was not told of its party";
  EXPECT_EQ((*told)["partyId"], (*formed)["partyId"]);
  EXPECT_EQ((*told)["members"].size(), 2u) << told->dump();
  // Asked, as a loading client asks, the answer is the same party.
  again.send(linkIntent({{"type", "request_party_state"}}));
  const auto synced = again.untilEvent("party_updated");
  ASSERT_TRUE(synced);
  EXPECT_EQ((*synced)["reason"], "sync");
  EXPECT_EQ((*synced)["members"].size(), 2u) << synced->dump();
}

}  // namespace
}  // namespace quill::testing
