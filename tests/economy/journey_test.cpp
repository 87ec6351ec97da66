// Two players on one real server, from a party to the night reign: they form
// a party, share a kill's experience, trade gems for gold, deal on the market, and then one goes into
// the arena against a bot while the other answers the night reign's call.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/stores.h"
#include "server_net/live_server.h"
#include "server_net/loopback_players.h"
#include "server_net/net_clients.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

Json intent(Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; }

// Joined, ready and with the login snapshot read: the actor id.
std::string enter(TcpLineClient& c, const Player& p) {
  c.send(hello(p));
  const auto welcome = c.until("sim_welcome");
  EXPECT_TRUE(welcome);
  c.send(Json{{"t", "sim_ready"}});
  EXPECT_TRUE(c.until("sim_snapshot"));
  return welcome ? (*welcome)["actorId"].get<std::string>() : std::string();
}

// The next event of the type for the actor, skipping those for others.
std::optional<Json> eventFor(TcpLineClient& c, const std::string& type, const std::string& actorId,
                             std::chrono::milliseconds wait = 4000ms) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    auto e = c.untilEvent(type, left);
    if (!e) return std::nullopt;
    if (e->value("actorId", actorId) == actorId) return e;
  }
  return std::nullopt;
}

TEST(EconomyJourney, APartyTradesDealsAndGoesToTheArenaAndTheNightReign) {
  const auto dir = freshDir("journey");
  const auto [ada, bram] = signUpBeforeTheAdministratorIsNamed(dir.path());
  {
    // Both stand beside the auctioneer; Ada carries gems, Bram a purse.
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
  server::ServerConfig config{.dataDir = dir.path().string(), .admins = {"ada_lovelace", "bram_stoker"}};
  // These raw links send no heartbeat while they wait out the night reign's
  // countdown; the silence check is not what this journey is about.
  config.silenceSeconds = 0;
  LiveServer server(std::move(config));
  TcpLineClient a(server.tcp());
  TcpLineClient b(server.tcp());
  const std::string adaId = enter(a, ada);
  const std::string bramId = enter(b, bram);
  ASSERT_FALSE(adaId.empty());
  ASSERT_FALSE(bramId.empty());

  // A party of two.
  a.send(intent({{"type", "invite_party"}, {"targetActorId", bramId}}));
  ASSERT_TRUE(b.untilEvent("party_invite_received"));
  b.send(intent({{"type", "accept_party_invite"}}));
  // Each sign-in was told first which party stood (none); the party formed follows.
  auto party = a.untilEvent("party_updated");
  while (party && (*party)["reason"] == "sync") party = a.untilEvent("party_updated");
  ASSERT_TRUE(party);
  EXPECT_EQ((*party)["members"].size(), 2u) << party->dump();
  EXPECT_EQ((*party)["leaderActorId"], adaId);

  // A kill shared: out in the meadows beyond the ward, where fights may
  // start, Ada calls up a moss rat beside her and strikes it down; Bram, the
  // party's other member, stands beside her, deals nothing and takes half
  // its experience.
  // Wild rats roam there: both are made strong enough first.
  a.send(chatLine("/levelup 40"));
  ASSERT_TRUE(eventFor(a, "admin_command_applied", adaId));
  b.send(chatLine("/levelup 40"));
  ASSERT_TRUE(eventFor(b, "admin_command_applied", bramId));
  a.send(chatLine("/tp 44 36 101"));
  ASSERT_TRUE(eventFor(a, "admin_command_applied", adaId));
  b.send(chatLine("/tpto Ada"));
  ASSERT_TRUE(eventFor(b, "admin_command_applied", bramId));
  a.send(chatLine("/monster 1128"));
  const auto spawned = eventFor(a, "admin_command_applied", adaId);
  ASSERT_TRUE(spawned);
  // "Spawned Moss Rat (entity N) next to you."
  const std::string said = (*spawned).value("message", std::string());
  const std::size_t at = said.find("(entity ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::int64_t rat = std::stoll(said.substr(at + 8));
  ASSERT_NE(rat, 0);
  std::optional<Json> killed;
  for (int i = 0; i < 80 && !killed; ++i) {
    a.send(intent({{"type", "attack_entity"}, {"entityId", rat}, {"attackKind", "melee"}}));
    for (auto e = a.untilEvent("entity_killed", 300ms); e && !killed; e = a.untilEvent("entity_killed", 50ms)) {
      if ((*e)["entityId"] == rat) killed = e;
    }
  }
  ASSERT_TRUE(killed) << "the rat never fell to Ada's blows";
  EXPECT_EQ((*killed)["actorId"], adaId);
  // Ada's share comes in the batch of the kill or after it; the wait for the
  // kill passed over it.
  std::optional<Json> adaShare;
  bool fallen = false;
  for (const Json& m : a.seen) {
    if (!m.contains("events") || adaShare) continue;
    for (const Json& e : m["events"]) {
      if (e.value("type", "") == "entity_killed" && e["entityId"] == rat) fallen = true;
    }
    for (const Json& e : m["events"]) {
      if (fallen && e.value("type", "") == "experience_granted" && e.value("actorId", "") == adaId) adaShare = e;
    }
  }
  if (!adaShare) adaShare = eventFor(a, "experience_granted", adaId);
  const auto bramShare = eventFor(b, "experience_granted", bramId);
  ASSERT_TRUE(adaShare);
  ASSERT_TRUE(bramShare) << "the party member beside the kill had no share";
  EXPECT_GT((*bramShare)["gainedExperience"].get<std::int64_t>(), 0);
  // An even split of the kill's experience: the killer takes the odd point of an odd total.
  const std::int64_t adaGot = (*adaShare)["baseExperience"].get<std::int64_t>();
  const std::int64_t bramGot = (*bramShare)["baseExperience"].get<std::int64_t>();
  EXPECT_EQ(adaGot + bramGot, (*killed)["baseExperience"].get<std::int64_t>()) << "the kill's experience, all of it";
  EXPECT_GE(adaGot, bramGot);
  EXPECT_LE(adaGot - bramGot, 1);
  // Back to the auctioneer.
  a.send(chatLine("/tp 99 100 101"));
  ASSERT_TRUE(eventFor(a, "admin_command_applied", adaId));
  b.send(chatLine("/tp 99 101 101"));
  ASSERT_TRUE(eventFor(b, "admin_command_applied", bramId));

  // Five gems for 1,000 gold.
  std::string gems;
  for (const Json& m : a.seen) {
    if (m.value("t", "") == "sim_snapshot") gems = m["actor"]["inventory"][0].value("itemInstanceId", "");
  }
  ASSERT_FALSE(gems.empty());
  a.send(intent({{"type", "request_trade"}, {"requestId", "t1"}, {"targetActorId", bramId}}));
  ASSERT_TRUE(b.untilEvent("trade_invite_received"));
  b.send(intent({{"type", "accept_trade"}, {"requestId", "t2"}}));
  ASSERT_TRUE(a.untilEvent("trade_opened"));
  a.send(intent({{"type", "update_trade_offer"},
                 {"requestId", "t3"},
                 {"expectedRevision", 0},
                 {"gold", 0},
                 {"items", Json::array({Json{{"itemInstanceId", gems}, {"quantity", 5}}})}}));
  const auto untilRevision = [](TcpLineClient& c, std::int64_t revision, bool confirmed = false) {
    for (int i = 0; i < 10; ++i) {
      const auto e = c.untilEvent("trade_updated");
      if (!e) return false;
      if ((*e)["offerRevision"] == revision && (*e)["partnerConfirmed"] == confirmed) return true;
    }
    return false;
  };
  ASSERT_TRUE(untilRevision(b, 1));
  b.send(intent({{"type", "update_trade_offer"}, {"requestId", "t4"}, {"expectedRevision", 1}, {"gold", 1000}}));
  ASSERT_TRUE(untilRevision(a, 2));
  a.send(intent({{"type", "confirm_trade"}, {"requestId", "t5"}}));
  ASSERT_TRUE(untilRevision(b, 2, true));
  b.send(intent({{"type", "confirm_trade"}, {"requestId", "t6"}}));
  const auto adaTraded = eventFor(a, "trade_completed", adaId);
  ASSERT_TRUE(adaTraded);
  EXPECT_EQ((*adaTraded)["gold"], 1000);
  const auto bramTraded = eventFor(b, "trade_completed", bramId);
  ASSERT_TRUE(bramTraded);
  EXPECT_EQ((*bramTraded)["gold"], 5000);
  ASSERT_EQ((*bramTraded)["inventory"].size(), 1u);
  EXPECT_EQ((*bramTraded)["inventory"][0]["count"], 5);

  // Ada lists the other five gems at 100 each; Bram buys them all and
  // collects; Ada collects the price less the market's fee.
  for (TcpLineClient* c : {&a, &b}) {
    c->send(intent({{"type", "interact_npc"}, {"npcId", "auctioneer"}, {"requestId", "talk"}}));
    ASSERT_TRUE(c->untilEvent("npc_interact_accepted"));
  }
  a.send(intent({{"type", "create_marketplace_sell_offer"},
                 {"requestId", "m1"},
                 {"commodityKind", "item"},
                 {"inventoryIndex", 0},
                 {"itemClassId", 8505},
                 {"quantity", 5},
                 {"unitPriceGold", 100}}));
  const auto posted = eventFor(a, "marketplace_snapshot", adaId);
  ASSERT_TRUE(posted);
  ASSERT_EQ((*posted)["myOffers"].size(), 1u) << posted->dump();
  const std::string offer = (*posted)["myOffers"][0]["id"];
  b.send(intent({{"type", "fill_marketplace_offer"}, {"requestId", "m2"}, {"offerId", offer}, {"quantity", 5}}));
  const auto bought = eventFor(b, "marketplace_snapshot", bramId);
  ASSERT_TRUE(bought);
  EXPECT_EQ((*bought)["goldAfter"], 4500);
  b.send(intent({{"type", "collect_marketplace_inbox"}, {"requestId", "m3"}}));
  const auto collected = eventFor(b, "marketplace_snapshot", bramId);
  ASSERT_TRUE(collected);
  std::int64_t bramGems = 0;
  for (const Json& row : (*collected)["inventory"]) bramGems += row.value("count", std::int64_t{0});
  EXPECT_EQ(bramGems, 10);
  // Ada is shown the sale as it happens, her market view fresh without a
  // refresh; then she collects.
  ASSERT_TRUE(eventFor(a, "marketplace_snapshot", adaId));
  a.send(intent({{"type", "collect_marketplace_inbox"}, {"requestId", "m4"}}));
  const auto proceeds = eventFor(a, "marketplace_snapshot", adaId);
  ASSERT_TRUE(proceeds);
  EXPECT_EQ((*proceeds)["goldAfter"].get<std::int64_t>() + (*proceeds)["goldBurned"].get<std::int64_t>(), 1500);

  // The night reign calls: Bram leaves the party so the arena takes Ada
  // alone, and enlists.
  b.send(intent({{"type", "leave_party"}}));
  ASSERT_TRUE(b.untilEvent("party_updated"));
  // The shortest countdown the command takes: the enlistment and the match
  // below need a second of it, and the journey waits out the rest.
  a.send(chatLine("/nightreign 35"));
  ASSERT_TRUE(eventFor(a, "admin_command_applied", adaId));
  b.send(intent({{"type", "night_reign_enlist"}, {"tierIndex", 0}}));
  const auto enlisted = eventFor(b, "night_reign_enlistment", bramId);
  ASSERT_TRUE(enlisted);
  EXPECT_EQ((*enlisted)["tierIndex"], 0);
  EXPECT_EQ((*enlisted)["goldDelta"], -2000);

  // Ada goes to the arena master and starts a match against one bot.
  a.send(chatLine("/tp 101 101 102"));
  ASSERT_TRUE(eventFor(a, "admin_command_applied", adaId));
  a.send(intent({{"type", "start_arena_match"}}));
  const auto match = eventFor(a, "arena_match_started", adaId);
  ASSERT_TRUE(match);
  EXPECT_EQ((*match)["floorId"], 103);
  EXPECT_EQ((*match)["botActorId"].get<std::string>().rfind("vp-", 0), 0u);

  // At the start Bram is taken into his tier's quarter of the event floor.
  const auto run = eventFor(b, "night_reign_run", bramId, 50s);
  ASSERT_TRUE(run);
  EXPECT_EQ((*run)["tierIndex"], 0);
}

}  // namespace
}  // namespace quill::testing
