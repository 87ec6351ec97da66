// A shard's viewers get the walks of the players near them at once and
// the latest walk of those farther off a little later, never none.
#include <gtest/gtest.h>

#include <algorithm>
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

class KeepingLink final : public SimClientLink {
 public:
  void sendText(std::string text) override { sent.push_back(wire::parseWireJson(text)); }
  void close() override {}
  [[nodiscard]] std::string peer() const override { return "test"; }
  // The destinations of one actor's moves this client was sent, in order.
  [[nodiscard]] std::vector<std::int64_t> movesOf(const std::string& actorId) const {
    std::vector<std::int64_t> out;
    for (const Json& m : sent) {
      if (envelopeType(m) != "sim_events") continue;
      for (const Json& e : m["events"]) {
        if (e["type"] == "move_started" && e.value("actorId", std::string()) == actorId) {
          out.push_back(e["toX"].get<std::int64_t>());
        }
      }
    }
    return out;
  }
  std::vector<Json> sent;
};

class Services final : public ShardServices {
 public:
  std::optional<SimPlayerIdentity> authenticate(const std::string& token, const std::optional<std::string>&) override {
    return SimPlayerIdentity{"acc-" + token, token, "s", "Player " + token, false, ""};
  }
  Json loadSheet(const SimPlayerIdentity&) override { return Json::object(); }
  bool saveSheet(const SimPlayerIdentity&, const Json&) override { return true; }
  bool acquireLease(const SimPlayerIdentity&) override { return true; }
  void releaseLease(const SimPlayerIdentity&) override {}
};

// One shard of the town with a clock the test moves, and its players.
class ShardMoveBudget : public ::testing::Test {
 protected:
  struct Player {
    std::shared_ptr<KeepingLink> link;
    SimShard::ClientId id = 0;
    std::string actorId;
  };

  static CoopWorldContent townContent() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }

  // `count` players, each said hello to the shard and ready, characters
  // "<prefix>0", "<prefix>1", ...
  void join(int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + std::to_string(i);
      Player p{std::make_shared<KeepingLink>(), 0, "chr-" + name};
      p.id = shard.attach(p.link);
      shard.receive(p.id, wire::dumpWireJson(SimHelloMessage{.token = name, .characterId = name}.toJson()));
      shard.receive(p.id, R"({"t":"sim_ready"})");
      players.push_back(std::move(p));
    }
  }

  const CoopWorldContent content = townContent();
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  WorldSimLog log{[](std::string_view) {}, &clock, 10'000};
  Services services;
  SimShard shard{std::make_unique<ShardWorld>(content, 42, 1'700'000'000'000), services, clock, log, {}};
  std::vector<Player> players;
  HeadlessDungeonState& world = shard.shardWorld().world();
};

TEST_F(ShardMoveBudget, NearWalksGoOutAtOnceAndTheLatestFarWalkFollowsWithinASecond) {
  join(7, "c");
  HeadlessActor* viewer = world.actorState(players[0].actorId);
  ASSERT_NE(viewer, nullptr);
  const std::int64_t home = viewer->tileX(), row = viewer->tileY();
  // One walker three tiles east of the viewer, five from seven to eleven.
  const std::vector<std::int64_t> east = {3, 7, 8, 9, 10, 11};
  for (std::size_t i = 0; i < east.size(); ++i) {
    HeadlessActor* a = world.actorState(players[i + 1].actorId);
    ASSERT_NE(a, nullptr);
    a->x = static_cast<double>((home + east[i]) * 16);
    a->y = static_cast<double>(row * 16);
  }
  for (int i = 0; i < 20; ++i) shard.tick();
  std::map<std::string, std::int64_t> seq;
  const auto step = [&](std::size_t walker, int dirX) {
    const Player& p = players[walker];
    const HeadlessActor* a = world.actorState(p.actorId);
    const Json intent{{"type", "move_start"}, {"floorId", a->floorId}, {"fromX", a->tileX()}, {"fromY", a->tileY()},
                      {"dirX", dirX},         {"dirY", 0},             {"moveSeq", ++seq[p.actorId]}};
    shard.receive(p.id, wire::dumpWireJson(SimIntentMessage{.intent = intent}.toJson()));
    return a->tileX() - home;
  };
  for (Player& p : players) p.link->sent.clear();
  // All walk one tile: the near one west, the far ones east, farthest first
  // so none steps onto a tile still taken.
  ASSERT_EQ(step(1, -1), 2);
  for (std::size_t i = east.size(); i >= 2; --i) ASSERT_EQ(step(i, 1), east[i - 1] + 1) << i;
  shard.tick();
  // Nothing else crowds the view: every walk goes out at once.
  for (std::size_t i = 1; i <= east.size(); ++i) {
    EXPECT_EQ(players[0].link->movesOf(players[i].actorId).size(), 1U) << i;
  }
  // Back again as soon as the walks end: the near walk at once, each far
  // one held, for it follows its last so closely.
  int waited = 0;
  const auto ready = [&] {
    for (std::size_t i = 1; i <= east.size(); ++i) {
      const HeadlessActor* a = world.actorState(players[i].actorId);
      if (world.elapsedSeconds + 1e-9 < a->moveReadyAtSeconds) return false;
    }
    return true;
  };
  while (!ready() && waited < 20) {
    clock.advanceMillis(50);
    shard.tick();
    ++waited;
  }
  ASSERT_LT(waited, 8) << "the walks took too long for the far ones to be held";
  for (Player& p : players) p.link->sent.clear();
  ASSERT_EQ(step(1, 1), 3);
  for (std::size_t i = 2; i <= east.size(); ++i) ASSERT_EQ(step(i, -1), east[i - 1]) << i;
  shard.tick();
  EXPECT_EQ(players[0].link->movesOf(players[1].actorId), (std::vector<std::int64_t>{home + 3}));
  std::size_t heldFar = 0;
  for (std::size_t i = 2; i <= east.size(); ++i) heldFar += players[0].link->movesOf(players[i].actorId).empty();
  EXPECT_EQ(heldFar, east.size() - 1) << "far walks this close after the last are held";
  // Each walker's own client hears its walk at once.
  for (std::size_t i = 1; i <= east.size(); ++i) EXPECT_EQ(players[i].link->movesOf(players[i].actorId).size(), 1U);
  // Within a second every far walker's latest walk reaches the viewer, once.
  for (int i = 0; i < 20; ++i) {
    clock.advanceMillis(50);
    shard.tick();
  }
  for (std::size_t i = 2; i <= east.size(); ++i) {
    EXPECT_EQ(players[0].link->movesOf(players[i].actorId), (std::vector<std::int64_t>{home + east[i - 1]})) << i;
  }
}

// A crowded view's far walks go out in batches the viewer is sent anyway,
// or two together: a lone one was a batch whose envelope was a third of it.
TEST_F(ShardMoveBudget, ACrowdedViewsFarWalksShareTheirBatchesAndEachLatestStillArrives) {
  join(9, "f");
  HeadlessActor* viewer = world.actorState(players[0].actorId);
  ASSERT_NE(viewer, nullptr);
  const std::int64_t home = viewer->tileX(), row = viewer->tileY();
  // Eight walkers past the near ring and within the view, each on a tile
  // of its own with an open one east of it, stepping there and back as soon
  // as its last step ended, each starting a little after the one before:
  // more far walks than the view lets out, not all at the same steps.
  std::vector<std::pair<std::int64_t, std::int64_t>> spots;
  const auto apart = [&](std::int64_t x, std::int64_t y) {
    return std::all_of(spots.begin(), spots.end(),
                       [&](const auto& o) { return std::abs(o.first - x) > 2 || std::abs(o.second - y) > 1; });
  };
  for (std::int64_t dy = -10; dy <= 10 && spots.size() + 1 < players.size(); ++dy) {
    for (std::int64_t dx = -10; dx <= 9 && spots.size() + 1 < players.size(); ++dx) {
      if (std::max(std::abs(dx), std::abs(dy)) < 8 || std::max(std::abs(dx + 1), std::abs(dy)) < 8) continue;
      const std::int64_t x = home + dx, y = row + dy;
      if (!world.canWalkTile(viewer->floorId, x, y) || !world.canWalkTile(viewer->floorId, x + 1, y)) continue;
      if (apart(x, y)) spots.emplace_back(x, y);
    }
  }
  ASSERT_EQ(spots.size() + 1, players.size()) << "the town has room for the walkers";
  for (std::size_t i = 1; i < players.size(); ++i) {
    HeadlessActor* a = world.actorState(players[i].actorId);
    ASSERT_NE(a, nullptr);
    a->x = static_cast<double>(spots[i - 1].first * 16);
    a->y = static_cast<double>(spots[i - 1].second * 16);
  }
  for (int i = 0; i < 20; ++i) shard.tick();
  std::map<std::string, std::int64_t> seq;
  std::vector<std::int64_t> lastTo(players.size(), 0);
  int stepsWalked = 0;
  const auto walk = [&] {
    ++stepsWalked;
    for (std::size_t i = 1; i < players.size(); ++i) {
      if (stepsWalked < 3 * static_cast<int>(i)) continue;
      const Player& p = players[i];
      const HeadlessActor* a = world.actorState(p.actorId);
      if (world.elapsedSeconds + 1e-9 < a->moveReadyAtSeconds) continue;
      const std::int64_t dirX = a->tileX() > spots[i - 1].first ? -1 : 1;
      const Json intent{{"type", "move_start"},       {"floorId", a->floorId}, {"fromX", a->tileX()},
                        {"fromY", a->tileY()},        {"dirX", dirX},          {"dirY", 0},
                        {"moveSeq", ++seq[p.actorId]}};
      shard.receive(p.id, wire::dumpWireJson(SimIntentMessage{.intent = intent}.toJson()));
      lastTo[i] = a->tileX();
    }
  };
  const auto advance = [&](int steps, bool walking) {
    for (int i = 0; i < steps; ++i) {
      if (walking) walk();
      clock.advanceMillis(50);
      shard.tick();
    }
  };
  // The view's store of far walks is spent in the first seconds.
  advance(60, true);
  players[0].link->sent.clear();
  advance(100, true);
  std::size_t batches = 0, farWalks = 0, alone = 0;
  for (const Json& m : players[0].link->sent) {
    if (envelopeType(m) != "sim_events") continue;
    ++batches;
    std::size_t walks = 0;
    for (const Json& e : m["events"]) walks += e["type"] == "move_started";
    farWalks += walks;
    alone += m["events"].size() == 1 && walks == 1;
  }
  ASSERT_GE(farWalks, 18U) << "the crowd's far walks reach the viewer at the view's pace";
  ASSERT_LE(farWalks, 22U) << "more walks were offered than the view lets out";
  EXPECT_EQ(alone, 0U) << "of " << batches << " batches";
  // Once they stop, each walker's latest walk reaches the viewer in its turn.
  advance(60, false);
  for (std::size_t i = 1; i < players.size(); ++i) {
    const std::vector<std::int64_t> moves = players[0].link->movesOf(players[i].actorId);
    ASSERT_FALSE(moves.empty()) << i;
    EXPECT_EQ(moves.back(), lastTo[i]) << i;
  }
}

}  // namespace
}  // namespace quill::sim
