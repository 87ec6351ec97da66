// What a world tells a client of another player's combat sheet: the world's
// own figures, to the clients that hold that player, when they change, and
// to no one else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim::testing {
namespace {

using Json = wire::Json;

const CoopWorldContent& peerContent() {
  static const CoopWorldContent c = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    return loadCoopWorldContent(&bundle);
  }();
  return c;
}

// Three players of one hosted world: Ada and Bram side by side, Cid far off
// on the same floor. Each client's events, as its batches brought them.
struct ThreeInAWorld {
  ManualClock clock{timestampFromMillis(1'700'000'000'000)};
  CoopWorldHost host{peerContent(), 5, clock};
  std::vector<Json> toAda, toBram, toCid;
  std::shared_ptr<CoopClientLink> ada, bram, cid;

  ThreeInAWorld() {
    host.admit("t-a", {.accountId = "acc-a", .characterId = "c-a", .sessionId = "s1", .name = "Ada"},
               Json{{"floorId", 100}, {"tileX", 105}, {"tileY", 70}});
    host.admit("t-b", {.accountId = "acc-b", .characterId = "c-b", .sessionId = "s2", .name = "Bram"},
               Json{{"floorId", 100}, {"tileX", 106}, {"tileY", 70}});
    host.admit("t-c", {.accountId = "acc-c", .characterId = "c-c", .sessionId = "s3", .name = "Cid"},
               Json{{"floorId", 100}, {"tileX", 105 + 60}, {"tileY", 70}});
    ada = connect(toAda, "t-a", "c-a");
    bram = connect(toBram, "t-b", "c-b");
    cid = connect(toCid, "t-c", "c-c");
    run(0.5);
  }
  std::shared_ptr<CoopClientLink> connect(std::vector<Json>& into, const std::string& token, const std::string& id) {
    auto link = host.connect(
        [&into](std::string text) {
          const Json m = wire::parseWireJson(text);
          if (m.value("t", "") != "sim_events") return;
          for (const Json& e : m["events"]) into.push_back(e);
        },
        [] {});
    link->receive(Json{{"t", "sim_hello"}, {"clientSimVersion", 1}, {"shardId", "coop"}, {"token", token},
                       {"characterId", id}}
                      .dump());
    link->receive(R"({"t":"sim_ready"})");
    return link;
  }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      clock.advanceMillis(50);
      host.advance(0.05);
    }
  }
  HeadlessDungeonState& world() { return host.shard().shardWorld().world(); }
  HeadlessActor& bramInWorld() { return *world().actorState("chr-c-b"); }
  static std::vector<Json> of(const std::vector<Json>& events, const std::string& type, const std::string& actorId) {
    std::vector<Json> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out), [&](const Json& e) {
      return e.value("type", "") == type && e.value("actorId", "") == actorId;
    });
    return out;
  }
};

TEST(PeerSheet, TheWorldsSheetOfAPlayerReachesThoseWhoHoldItWhenItChangesAndNoOneElse) {
  ThreeInAWorld w;
  ASSERT_NE(w.world().actorState("chr-c-b"), nullptr);
  // Introduced to Bram, Ada's client was sent his sheet as the world holds
  // it, after the travel with his health; Cid, far off, holds him not and
  // was sent nothing.
  const auto first = ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-b");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["level"], w.world().levelOf(w.bramInWorld()));
  EXPECT_FALSE(first[0].contains("proficiencyProgress")) << "his progress within a level is his own";
  EXPECT_FALSE(first[0].contains("regenHpPerTick"));
  const auto placed = ThreeInAWorld::of(w.toAda, "travel", "chr-c-b");
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed.back()["maxHp"], w.bramInWorld().maxHp);
  EXPECT_TRUE(ThreeInAWorld::of(w.toCid, "combat_state", "chr-c-b").empty());
  // A client is never sent its own player's sheet as another's.
  EXPECT_TRUE(ThreeInAWorld::of(w.toBram, "combat_state", "chr-c-b").empty());

  // What Bram's client claims of himself changes nothing of it.
  w.bram->receive(Json{{"t", "sim_pose"},
                       {"pose", {{"floorId", 100}, {"x", 106 * 16.0}, {"y", 70 * 16.0}, {"level", 99}, {"hp", 9999},
                                 {"maxHp", 9999}}}}
                      .dump());
  // Nothing changed: three seconds bring Ada no sheet of Bram again, nor do
  // the health and mana of the moment.
  w.toAda.clear();
  w.bramInWorld().hp = std::max<std::int64_t>(1, w.bramInWorld().hp - 3);
  w.run(3);
  EXPECT_TRUE(ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-b").empty());

  // He rises three levels: within a second Ada's client has the one sheet
  // that says so, with the maximum the levels gave; Cid's has none.
  const std::int64_t before = w.world().levelOf(w.bramInWorld());
  (void)w.world().adminGrantLevels("chr-c-b", 3);
  const std::int64_t after = w.world().levelOf(w.bramInWorld());
  ASSERT_EQ(after, before + 3);
  w.bramInWorld().maxHp += 40;
  w.toAda.clear();
  w.run(1.05);
  const auto risen = ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-b");
  ASSERT_EQ(risen.size(), 1u);
  EXPECT_EQ(risen[0]["level"], after);
  const auto raised = ThreeInAWorld::of(w.toAda, "actor_healed", "chr-c-b");
  ASSERT_FALSE(raised.empty());
  EXPECT_EQ(raised.back()["maxHp"], w.bramInWorld().maxHp);
  EXPECT_TRUE(ThreeInAWorld::of(w.toCid, "combat_state", "chr-c-b").empty());
  w.toAda.clear();
  w.run(2);
  EXPECT_TRUE(ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-b").empty()) << "one change, one sheet";
}

TEST(PeerSheet, APlayerWhoComesIntoViewBringsItsSheetAsItStandsThen) {
  ThreeInAWorld w;
  // Cid's sheet changed while nobody held him.
  (void)w.world().adminGrantLevels("chr-c-c", 2);
  w.run(1.5);
  EXPECT_TRUE(ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-c").empty());
  // He comes beside Ada: her client is introduced to him with his sheet of now.
  HeadlessActor& cidInWorld = *w.world().actorState("chr-c-c");
  cidInWorld.x = 107 * 16.0 + 8;
  w.world().syncActorOccupancy("chr-c-c");
  w.run(0.2);
  const auto sheets = ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-c");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]["level"], w.world().levelOf(cidInWorld));
  // The arrival comes first, so the client places him before it takes his sheet.
  const auto at = [&](const std::string& type) {
    return std::find_if(w.toAda.begin(), w.toAda.end(), [&](const Json& e) {
      return e.value("type", "") == type && e.value("actorId", "") == "chr-c-c";
    });
  };
  EXPECT_LT(at("actor_joined"), at("combat_state"));

  // He walks off and comes back unchanged: Ada's client kept his sheet, and
  // is not sent it again.
  const auto away = [&] {
    cidInWorld.x = (105 + 60) * 16.0 + 8;
    w.world().syncActorOccupancy("chr-c-c");
    w.run(0.2);
    ASSERT_FALSE(ThreeInAWorld::of(w.toAda, "actor_left", "chr-c-c").empty());
  };
  const auto back = [&] {
    w.toAda.clear();
    cidInWorld.x = 107 * 16.0 + 8;
    w.world().syncActorOccupancy("chr-c-c");
    w.run(0.2);
    ASSERT_FALSE(ThreeInAWorld::of(w.toAda, "actor_joined", "chr-c-c").empty());
  };
  away();
  back();
  EXPECT_TRUE(ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-c").empty());
  // He rose while away: he comes back with the sheet that says so.
  away();
  (void)w.world().adminGrantLevels("chr-c-c", 1);
  w.run(1.1);
  back();
  const auto again = ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-c");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["level"], w.world().levelOf(cidInWorld));
}

TEST(PeerSheet, OneWhoMeetsAPlayerJustAsHeRisesHasHisNewSheetWithinASecond) {
  ThreeInAWorld w;
  // Bram rises, and Cid walks up beside him in that very step: whatever
  // sheet of Bram Cid's client is introduced with, within a second it holds
  // the one the world now has, and Ada's was sent that one once.
  const std::int64_t before = w.world().levelOf(w.bramInWorld());
  w.toAda.clear();
  (void)w.world().adminGrantLevels("chr-c-b", 2);
  HeadlessActor& cidInWorld = *w.world().actorState("chr-c-c");
  cidInWorld.x = 107 * 16.0 + 8;
  w.world().syncActorOccupancy("chr-c-c");
  w.run(1.05);
  const auto toCid = ThreeInAWorld::of(w.toCid, "combat_state", "chr-c-b");
  ASSERT_FALSE(toCid.empty());
  EXPECT_EQ(toCid.back()["level"], before + 2);
  EXPECT_LE(toCid.size(), 2u);
  const auto toAda = ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-b");
  ASSERT_EQ(toAda.size(), 1u);
  EXPECT_EQ(toAda[0]["level"], before + 2);
  // And Cid, met by Ada at the same time, reached her with his own.
  const auto cidToAda = ThreeInAWorld::of(w.toAda, "combat_state", "chr-c-c");
  ASSERT_EQ(cidToAda.size(), 1u);
  EXPECT_EQ(cidToAda[0]["level"], w.world().levelOf(cidInWorld));
}

}  // namespace
}  // namespace quill::sim::testing
