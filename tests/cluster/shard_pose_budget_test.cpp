// A shard's viewers get the poses of the players beside them at once and
// the latest pose of those farther off later, after the walk that takes
// the figure to where it was drawn; and in a crowd the ring of players
// whose walks go out at once shrinks to those nearest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/shard_world.h"
#include "sim/server/sim_shard.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using wire::Json;

class ShardKeepingLink final : public SimClientLink {
 public:
  void sendText(std::string text) override { sent.push_back(wire::parseWireJson(text)); }
  void close() override {}
  [[nodiscard]] std::string peer() const override { return "test"; }
  // The facings of one player's poses this client was sent, in order.
  [[nodiscard]] std::vector<std::int64_t> posesOf(const std::string& actorId) const {
    std::vector<std::int64_t> out;
    for (const Json& m : sent) {
      if (envelopeType(m) == "sim_pose" && m["pose"].value("peerId", std::string()) == actorId) {
        out.push_back(m["pose"]["facingX"].get<std::int64_t>() * 10 + m["pose"]["facingY"].get<std::int64_t>());
      }
    }
    return out;
  }
  // Where in what was sent the first pose of the player, and its last move, are.
  [[nodiscard]] std::optional<std::size_t> firstPoseAt(const std::string& actorId) const {
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (envelopeType(sent[i]) == "sim_pose" && sent[i]["pose"].value("peerId", std::string()) == actorId) return i;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::size_t> lastMoveAt(const std::string& actorId) const {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (envelopeType(sent[i]) != "sim_events") continue;
      for (const Json& e : sent[i]["events"]) {
        if (e["type"] == "move_started" && e.value("actorId", std::string()) == actorId) at = i;
      }
    }
    return at;
  }
  [[nodiscard]] std::size_t movesOf(const std::string& actorId) const {
    std::size_t n = 0;
    for (const Json& m : sent) {
      if (envelopeType(m) != "sim_events") continue;
      for (const Json& e : m["events"]) n += e["type"] == "move_started" && e.value("actorId", std::string()) == actorId;
    }
    return n;
  }
  [[nodiscard]] bool toldLeft(const std::string& actorId) const {
    for (const Json& m : sent) {
      if (envelopeType(m) != "sim_events") continue;
      for (const Json& e : m["events"]) {
        if (e["type"] == "actor_left" && e.value("actorId", std::string()) == actorId) return true;
      }
    }
    return false;
  }
  std::vector<Json> sent;
};

class ShardPoseServices final : public ShardServices {
 public:
  std::optional<SimPlayerIdentity> authenticate(const std::string& token, const std::optional<std::string>&) override {
    return SimPlayerIdentity{"acc-" + token, token, "s", "Player " + token, false, ""};
  }
  Json loadSheet(const SimPlayerIdentity&) override { return Json::object(); }
  bool saveSheet(const SimPlayerIdentity&, const Json&) override { return true; }
  bool acquireLease(const SimPlayerIdentity&) override { return true; }
  void releaseLease(const SimPlayerIdentity&) override {}
};

struct Player {
  std::shared_ptr<ShardKeepingLink> link;
  SimShard::ClientId id = 0;
  std::string actorId;
};

class ShardBudgets : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(loadCoopWorldContent(&bundle));
    shard = std::make_unique<SimShard>(std::make_unique<ShardWorld>(*content, 42, 1'700'000'000'000), services, clock,
                                       log, SimShardOptions{});
  }
  void join(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string id = "c" + std::to_string(players.size());
      Player p{std::make_shared<ShardKeepingLink>(), 0, "chr-" + id};
      p.id = shard->attach(p.link);
      shard->receive(p.id, wire::dumpWireJson(SimHelloMessage{.token = id, .characterId = id}.toJson()));
      shard->receive(p.id, R"({"t":"sim_ready"})");
      players.push_back(std::move(p));
    }
  }
  HeadlessDungeonState& world() { return shard->shardWorld().world(); }
  HeadlessActor& actor(std::size_t i) { return *world().actorState(players[i].actorId); }
  // Puts player i at (dx, dy) tiles from the first player's start.
  void stand(std::size_t i, std::int64_t dx, std::int64_t dy) {
    actor(i).x = static_cast<double>((homeX + dx) * 16);
    actor(i).y = static_cast<double>((homeY + dy) * 16);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advanceMillis(50);
      shard->tick();
    }
  }
  void pose(std::size_t i, int facingX, int facingY) {
    const HeadlessActor& a = actor(i);
    const Json p{{"floorId", a.floorId}, {"x", a.x},       {"y", a.y},      {"facingX", facingX},
                 {"facingY", facingY},   {"moving", false}, {"hp", a.hp}, {"maxHp", a.maxHp}};
    shard->receive(players[i].id, wire::dumpWireJson(SimPoseMessage{.pose = p}.toJson()));
  }
  void walk(std::size_t i, int dirX) {
    const HeadlessActor& a = actor(i);
    const Json intent{{"type", "move_start"}, {"floorId", a.floorId}, {"fromX", a.tileX()}, {"fromY", a.tileY()},
                      {"dirX", dirX},         {"dirY", 0},            {"moveSeq", ++seq[i]}};
    shard->receive(players[i].id, wire::dumpWireJson(SimIntentMessage{.intent = intent}.toJson()));
  }
  void waitWalkable(std::size_t i) {
    for (int n = 0; n < 20 && world().elapsedSeconds + 1e-9 < actor(i).moveReadyAtSeconds; ++n) ticks(1);
  }
  void clearSent() {
    for (Player& p : players) p.link->sent.clear();
  }

  std::unique_ptr<CoopWorldContent> content;
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  WorldSimLog log{[](std::string_view) {}, &clock, 10'000};
  ShardPoseServices services;
  std::unique_ptr<SimShard> shard;
  std::vector<Player> players;
  std::map<std::size_t, std::int64_t> seq;
  std::int64_t homeX = 0, homeY = 0;
};

TEST_F(ShardBudgets, ANearPoseGoesOutAtOnceAndAFarPlayersLatestPoseFollowsInItsTurn) {
  join(3);
  homeX = actor(0).tileX();
  homeY = actor(0).tileY();
  stand(1, 1, 0);
  stand(2, 9, 0);
  ticks(20);
  clearSent();
  // The first pose of each goes out at once or within a few steps.
  pose(1, 1, 0);
  pose(2, 1, 0);
  EXPECT_EQ(players[0].link->posesOf(players[1].actorId), (std::vector<std::int64_t>{10}));
  EXPECT_TRUE(players[0].link->posesOf(players[2].actorId).empty()) << "a far pose waits for the release";
  ticks(5);
  EXPECT_EQ(players[0].link->posesOf(players[2].actorId), (std::vector<std::int64_t>{10}));
  // Two turns soon after: the near ones both go out at once; of the far
  // ones only the latest, once its interval is up, and not before.
  pose(1, 0, 1);
  pose(1, -1, 0);
  pose(2, 0, 1);
  pose(2, -1, 0);
  EXPECT_EQ(players[0].link->posesOf(players[1].actorId), (std::vector<std::int64_t>{10, 1, -10}));
  ticks(40);
  EXPECT_EQ(players[0].link->posesOf(players[2].actorId), (std::vector<std::int64_t>{10}));
  ticks(30);
  EXPECT_EQ(players[0].link->posesOf(players[2].actorId), (std::vector<std::int64_t>{10, -10}));
  // The sender's own client is never sent its pose back, and the far one
  // sees the near one's poses as they came.
  EXPECT_TRUE(players[2].link->posesOf(players[2].actorId).empty());
  EXPECT_FALSE(players[2].link->posesOf(players[1].actorId).empty());
}

TEST_F(ShardBudgets, AHeldPoseFollowsTheHeldWalkOfItsPlayerAndIsDroppedWhenThePlayerLeavesTheView) {
  join(3);
  homeX = actor(0).tileX();
  homeY = actor(0).tileY();
  stand(1, 9, 0);
  stand(2, 8, 2);
  ticks(20);
  // A first walk goes out; a second so soon after it is held, and the pose
  // sent after it waits for it.
  walk(1, 1);
  ticks(1);
  waitWalkable(1);
  clearSent();
  walk(1, -1);
  pose(1, -1, 0);
  ticks(1);
  ASSERT_EQ(players[0].link->movesOf(players[1].actorId), 0U) << "the second walk is held";
  ticks(40);
  const auto poseAt = players[0].link->firstPoseAt(players[1].actorId);
  const auto moveAt = players[0].link->lastMoveAt(players[1].actorId);
  ASSERT_TRUE(poseAt.has_value());
  ASSERT_TRUE(moveAt.has_value());
  EXPECT_LT(*moveAt, *poseAt) << "the pose came before the walk that brings the figure to it";
  // A pose held for a player who then leaves the view never reaches it.
  pose(2, 1, 0);
  ticks(5);
  ASSERT_EQ(players[0].link->posesOf(players[2].actorId).size(), 1U);
  pose(2, 0, 1);
  stand(2, 40, 2);
  ticks(100);
  EXPECT_TRUE(players[0].link->toldLeft(players[2].actorId));
  EXPECT_EQ(players[0].link->posesOf(players[2].actorId), (std::vector<std::int64_t>{10}));
}

TEST_F(ShardBudgets, InACrowdOnlyTheWalksOfThePlayersBesideTheViewerGoOutAtOnce) {
  // The viewer, a walker four tiles off, and, in the second case, eight
  // players standing around the viewer.
  for (const bool crowded : {false, true}) {
    SCOPED_TRACE(crowded ? "crowded" : "alone");
    SetUp();
    players.clear();
    seq.clear();
    join(crowded ? 10 : 2);
    homeX = actor(0).tileX();
    homeY = actor(0).tileY();
    stand(1, 4, 0);
    if (crowded) {
      const std::vector<std::pair<int, int>> around = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                       {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
      for (std::size_t i = 0; i < around.size(); ++i) stand(i + 2, around[i].first, around[i].second);
    }
    ticks(20);
    // A tile towards the viewer and back, the second walk soon after the first.
    walk(1, -1);
    ticks(1);
    ASSERT_EQ(actor(1).tileX() - homeX, 3);
    waitWalkable(1);
    clearSent();
    walk(1, 1);
    ticks(1);
    ASSERT_EQ(actor(1).tileX() - homeX, 4);
    // Alone, four tiles is near: the walk goes out at once. In the crowd the
    // near ring is the eight beside the viewer, and it waits its turn.
    EXPECT_EQ(players[0].link->movesOf(players[1].actorId), crowded ? 0U : 1U);
    ticks(30);
    EXPECT_EQ(players[0].link->movesOf(players[1].actorId), 1U) << "every walk is delivered in the end";
  }
}

TEST_F(ShardBudgets, AsACrowdWalksAcrossTheEdgesOfEachOthersViewsEveryClientHoldsThePlayersInItsViewAndKeepsThemAWhile) {
  // A row of players three tiles apart, so that many stand near the edge
  // of another's view, walking to and fro; now and then one is put
  // somewhere else at once, as a teleport does. After every step each
  // client holds, by what it was told, exactly this: every player within
  // its view, and of the others within eight tiles past its edge those it
  // held at the step before; none farther off.
  constexpr std::int64_t kView = 12;
  constexpr std::int64_t kKept = kView + 8;
  join(16);
  homeX = actor(0).tileX();
  homeY = actor(0).tileY();
  for (std::size_t i = 0; i < players.size(); ++i) stand(i, static_cast<std::int64_t>(i) * 3 - 20, i % 2 == 0 ? 0 : 1);
  ticks(20);
  std::vector<std::map<std::string, bool>> holds(players.size());
  std::vector<std::size_t> read(players.size(), 0);
  const auto follow = [&](std::size_t viewer) {
    const auto& sent = players[viewer].link->sent;
    for (; read[viewer] < sent.size(); ++read[viewer]) {
      const Json& m = sent[read[viewer]];
      if (envelopeType(m) == "sim_snapshot" && m.contains("players")) {
        holds[viewer].clear();
        for (const Json& p : m["players"]) holds[viewer][p.value("actorId", std::string())] = true;
      }
      if (envelopeType(m) != "sim_events") continue;
      for (const Json& e : m["events"]) {
        const std::string id = e.value("actorId", std::string());
        if (e["type"] == "actor_joined") holds[viewer][id] = true;
        if (e["type"] == "actor_left") holds[viewer].erase(id);
      }
    }
  };
  for (std::size_t v = 0; v < players.size(); ++v) {
    follow(v);
    holds[v].erase(players[v].actorId);
  }
  // What each client held at the step before, by the rule.
  std::vector<std::map<std::string, bool>> expected = holds;
  std::size_t crossings = 0, keptPastTheEdge = 0;
  std::vector<std::vector<bool>> sawBefore(players.size(), std::vector<bool>(players.size(), false));
  for (int step = 0; step < 240; ++step) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      if (world().elapsedSeconds + 1e-9 < actor(i).moveReadyAtSeconds) continue;
      walk(i, ((step / 20 + static_cast<int>(i)) % 2) == 0 ? 1 : -1);
    }
    if (step % 60 == 30) stand(static_cast<std::size_t>(step / 60) * 5 % players.size(), 40, 0);
    if (step % 60 == 45) stand(static_cast<std::size_t>(step / 60) * 5 % players.size(), 0, 0);
    ticks(1);
    for (std::size_t v = 0; v < players.size(); ++v) {
      follow(v);
      const HeadlessActor& me = actor(v);
      for (std::size_t o = 0; o < players.size(); ++o) {
        if (o == v) continue;
        const HeadlessActor& a = actor(o);
        const std::int64_t d = a.floorId != me.floorId
                                   ? kKept + 1
                                   : std::max(std::abs(a.tileX() - me.tileX()), std::abs(a.tileY() - me.tileY()));
        const std::string& id = players[o].actorId;
        if (d <= kView) {
          expected[v][id] = true;
        } else if (d > kKept) {
          expected[v].erase(id);
        } else if (expected[v].contains(id)) {
          ++keptPastTheEdge;
        }
        crossings += (d <= kView) != sawBefore[v][o];
        sawBefore[v][o] = d <= kView;
      }
      holds[v].erase(players[v].actorId);
      ASSERT_EQ(holds[v], expected[v]) << "viewer " << v << " after step " << step;
    }
  }
  // The walks did cross the views' edges, many times, and players were
  // kept past them.
  EXPECT_GT(crossings, 100U);
  EXPECT_GT(keptPastTheEdge, 100U);
}

}  // namespace
}  // namespace quill::sim
