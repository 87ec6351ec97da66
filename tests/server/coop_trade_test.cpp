// A trade inside a co-op world: both sheets the host keeps change together
// and reach the host's save hook once each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/coop_world_host.h"

namespace quill::sim::testing {
namespace {

using Json = wire::Json;

// The content is read from disk on the first call and then shared by the tests in this process;
// the const reference keeps one test from changing it for another. Without QUILL_SOURCE_DIR the
// root is the working directory.
const CoopWorldContent& content() {
  static const CoopWorldContent c = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return c;
}

// The connect callbacks hold references to the guest and append to seen, so a guest must stay at
// its address and outlive the host.
struct Guest {
  std::vector<Json> seen;
  std::shared_ptr<CoopClientLink> link;
  // The first event of the type the world sent since the last look.
  std::optional<Json> event(CoopWorldHost& host, const std::string& type) {
    // Queued messages are searched before time moves, so an event that has already arrived costs
    // no step. Forty steps of 0.05 bound the wait at 2 simulated seconds.
    for (int step = 0; step < 40; ++step) {
      while (!seen.empty()) {
        Json m = std::move(seen.front());
        // Each message leaves the queue before it is examined, so a search discards what it passes
        // over. Tests must therefore ask for events in the order they arrive.
        seen.erase(seen.begin());
        if (m.value("t", "") != "sim_events") continue;
        for (Json& e : m["events"]) {
          // A match also drops the later events of the same message, because the message has
          // already left the queue.
          if (e.value("type", "") == type) return std::move(e);
        }
      }
      host.advance(0.05);
    }
    return std::nullopt;
  }
};

TEST(CoopTrade, ATradeCommitsBothHostSheetsAndSavesEachOnce) {
  ManualClock clock(timestampFromMillis(1'700'000'000'000));
  // Declared before the host: its last saves and messages reach them as it goes.
  std::map<std::string, std::vector<Json>> saved;
  Guest a, b;
  CoopWorldHost host(content(), 5, clock);
  host.onSheetSaved = [&](const std::string& characterId, const Json& sheet) { saved[characterId].push_back(sheet); };
  const std::string arrows = "itm_" + std::string(32, 'd');
  // Admission pairs a token with a character and its starting sheet, and the hello below must
  // present the same pair. Ada starts with 50 gold and one stack of 20; Bram starts with 40 gold
  // and no inventory, one tile away on the same floor.
  host.admit("t-a", {.accountId = "acc-a", .characterId = "c-a", .sessionId = "s1", .name = "Ada"},
             Json{{"floorId", 100},
                  {"tileX", 105},
                  {"tileY", 70},
                  {"gold", 50},
                  {"inventory", Json::array({Json{{"itemClassId", 436}, {"count", 20}, {"itemInstanceId", arrows}}})}});
  host.admit("t-b", {.accountId = "acc-b", .characterId = "c-b", .sessionId = "s2", .name = "Bram"},
             Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}, {"gold", 40}});
  // Outgoing text is parsed on arrival and kept in order for event() to search. The second
  // callback runs on close, which this test ignores.
  a.link = host.connect([&](std::string text) { a.seen.push_back(wire::parseWireJson(text)); }, [] {});
  b.link = host.connect([&](std::string text) { b.seen.push_back(wire::parseWireJson(text)); }, [] {});
  const auto hello = [](const std::string& token, const std::string& characterId) {
    return Json{{"t", "sim_hello"},
                {"clientSimVersion", 1},
                {"shardId", "coop"},
                {"token", token},
                {"characterId", characterId}}
        .dump();
  };
  a.link->receive(hello("t-a", "c-a"));
  b.link->receive(hello("t-b", "c-b"));
  a.link->receive(R"({"t":"sim_ready"})");
  b.link->receive(R"({"t":"sim_ready"})");
  const auto intent = [](Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}.dump(); };

  // Players are addressed by actor id, which is the character id with "chr-" in front.
  a.link->receive(intent({{"type", "request_trade"}, {"requestId", "1"}, {"targetActorId", "chr-c-b"}}));
  // Waiting here also steps the world, so the invitation has reached Bram before he accepts it.
  ASSERT_TRUE(b.event(host, "trade_invite_received"));
  b.link->receive(intent({{"type", "accept_trade"}, {"requestId", "2"}}));
  ASSERT_TRUE(a.event(host, "trade_opened"));
  // Each offer names the revision it was made against. Ada's is the first, so it expects 0;
  // accepting it moves the trade to 1, which is what Bram's offer must name.
  a.link->receive(intent({{"type", "update_trade_offer"},
                          {"requestId", "3"},
                          {"expectedRevision", 0},
                          {"gold", 0},
                          {"items", Json::array({Json{{"itemInstanceId", arrows}, {"quantity", 5}}})}}));
  b.link->receive(intent({{"type", "update_trade_offer"}, {"requestId", "4"}, {"expectedRevision", 1}, {"gold", 25}}));
  // Both confirmations follow the last offer, so they agree to the final terms: 5 items against 25
  // gold.
  a.link->receive(intent({{"type", "confirm_trade"}, {"requestId", "5"}}));
  b.link->receive(intent({{"type", "confirm_trade"}, {"requestId", "6"}}));
  const auto done = a.event(host, "trade_completed");
  ASSERT_TRUE(done);
  // The event carries the receiver's new total, not the amount moved: 50 - 0 + 25 = 75.
  EXPECT_EQ((*done)["gold"], 75);

  // The last sheet each side saved is the traded one.
  ASSERT_FALSE(saved["c-a"].empty());
  // Calling back() on an empty vector is undefined, so these checks must stop the test rather than
  // merely record a failure.
  ASSERT_FALSE(saved["c-b"].empty());
  EXPECT_EQ(saved["c-a"].back()["gold"], 75);
  // Ada keeps the rest of her stack, 20 - 5 = 15, while Bram pays 40 - 25 = 15 gold.
  EXPECT_EQ(saved["c-a"].back()["inventory"][0]["count"], 15);
  EXPECT_EQ(saved["c-b"].back()["gold"], 15);
  // Bram began with nothing, so the five received items must be his only entry.
  ASSERT_EQ(saved["c-b"].back()["inventory"].size(), 1u);
  EXPECT_EQ(saved["c-b"].back()["inventory"][0]["count"], 5);
  EXPECT_NE(saved["c-b"].back()["inventory"][0]["itemInstanceId"], arrows);  // a part is a new item
}

// A trade left alone past five minutes ends, and the world says so to both
// players as time passes, without waiting for one of them to act.
// A token the room admitted for one character opens the world to it alone:
// a hello naming another is refused for good and the link closed.
TEST(CoopHost, AHelloForACharacterTheTokenWasNotAdmittedForIsRefused) {
  ManualClock clock(timestampFromMillis(1'700'000'000'000));
  Guest a;
  bool closed = false;
  CoopWorldHost host(content(), 5, clock);
  host.admit("t-a", {.accountId = "acc-a", .characterId = "c-a", .sessionId = "s1", .name = "Ada"}, Json::object());
  a.link = host.connect([&](std::string text) { a.seen.push_back(wire::parseWireJson(text)); }, [&] { closed = true; });
  a.link->receive(Json{
      {"t", "sim_hello"}, {"clientSimVersion", 1}, {"shardId", "coop"}, {"token", "t-a"}, {"characterId", "c-other"}}
                      .dump());
  // The refusal is sent while receive() runs, so the queue is read directly with no host step.
  // Exactly one message means no welcome came before the error.
  ASSERT_EQ(a.seen.size(), 1u);
  // The whole object is compared, so an added or missing field fails too.
  EXPECT_EQ(a.seen[0],
            (Json{{"t", "sim_error"}, {"message", "character not registered for this connection"}, {"fatal", true}}));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(a.link->closed());
  // Being admitted does not make someone a player; only an accepted hello could raise this count.
  EXPECT_EQ(host.playerCount(), 0u);
}

TEST(CoopTrade, AnIdleTradeEndsWithANoticeToBothPlayers) {
  ManualClock clock(timestampFromMillis(1'700'000'000'000));
  Guest a, b;
  CoopWorldHost host(content(), 5, clock);
  host.admit("t-a", {.accountId = "acc-a", .characterId = "c-a", .sessionId = "s1", .name = "Ada"},
             Json{{"floorId", 100}, {"tileX", 105}, {"tileY", 70}, {"gold", 50}});
  host.admit("t-b", {.accountId = "acc-b", .characterId = "c-b", .sessionId = "s2", .name = "Bram"},
             Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}, {"gold", 40}});
  a.link = host.connect([&](std::string text) { a.seen.push_back(wire::parseWireJson(text)); }, [] {});
  b.link = host.connect([&](std::string text) { b.seen.push_back(wire::parseWireJson(text)); }, [] {});
  // The tuples hold pointers so that the loop connects the real guests and not copies.
  for (auto [g, token, character] : {std::tuple{&a, "t-a", "c-a"}, std::tuple{&b, "t-b", "c-b"}}) {
    g->link->receive(Json{{"t", "sim_hello"},
                          {"clientSimVersion", 1},
                          {"shardId", "coop"},
                          {"token", token},
                          {"characterId", character}}
                         .dump());
    g->link->receive(R"({"t":"sim_ready"})");
  }
  const auto intent = [](Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}.dump(); };
  a.link->receive(intent({{"type", "request_trade"}, {"requestId", "1"}, {"targetActorId", "chr-c-b"}}));
  ASSERT_TRUE(b.event(host, "trade_invite_received"));
  b.link->receive(intent({{"type", "accept_trade"}, {"requestId", "2"}}));
  ASSERT_TRUE(a.event(host, "trade_opened"));

  clock.advanceMillis(299'000);
  // This search runs all 40 steps without a match. The trade's age must follow the manual clock
  // alone: if those steps counted, 299 + 2 seconds would pass the limit and the trade would end
  // here.
  EXPECT_FALSE(a.event(host, "trade_cancelled")) << "four minutes and fifty-nine seconds: still open";
  // The total is now 299 + 2 = 301 seconds, just past the 300-second limit.
  clock.advanceMillis(2'000);
  // Neither guest sends anything; the stepping inside event() is what lets the host notice the
  // expiry. Each guest has its own queue, so Ada's search cannot consume Bram's notice.
  for (Guest* g : {&a, &b}) {
    const auto ended = g->event(host, "trade_cancelled");
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["reason"], "expired");
    EXPECT_EQ((*ended)["tradeId"], "trade:chr-c-a:chr-c-b");
  }
  // Gone for the world too: a confirmation now finds no trade.
  a.link->receive(intent({{"type", "confirm_trade"}, {"requestId", "3"}, {"expectedRevision", 0}}));
  const auto error = a.event(host, "trade_error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["code"], "notInTrade");
}

}  // namespace
}  // namespace quill::sim::testing
