// A dungeon scroll read through the real server on loopback: the player's
// client sends the reading, the world opens the scroll's dungeon where the
// player stands and moves it in, and the stored sheet keeps one scroll less.
#include <gtest/gtest.h>

#include <string>

#include "loopback_players.h"
#include "net_clients.h"
#include "server/stores.h"
#include "server_process.h"

namespace quill::testing {
namespace {

constexpr std::int64_t kCaveScroll = 10501;  // the pack's Scroll of the Shallow Cave

Json dungeonIntent(Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; }

std::int64_t storedScrolls(const std::filesystem::path& dir, const Player& p) {
  auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
  const auto c = store->characterById(p.characterId);
  std::int64_t n = 0;
  if (!c || !c->sheet.contains("inventory")) return n;
  for (const Json& row : c->sheet["inventory"]) {
    if (row.value("itemClassId", std::int64_t{0}) == kCaveScroll) n += row.value("count", std::int64_t{1});
  }
  return n;
}

TEST(DungeonScrollServer, AScrollReadOnTheServerOpensItsDungeonWhereThePlayerStandsAndTakesThePlayerIn) {
  const auto dir = freshDir("dungeon-scroll");
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  ServerProcess server(dir, base);
  const Player ada = signUp(server.http(), "ada_scroll", "Ada");
  {
    auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
    ASSERT_TRUE(store->saveSheet(
        ada.accountId, ada.characterId,
        Json{{"floorId", 101},
             {"tileX", 101},
             {"tileY", 107},
             {"inventory", Json::array({Json{{"itemClassId", kCaveScroll}, {"count", 2}}})}}));
  }
  TcpLineClient a(server.tcp());
  a.send(hello(ada));
  ASSERT_TRUE(a.until("sim_welcome"));
  const auto snap = a.until("sim_snapshot");
  ASSERT_TRUE(snap);
  // The world may set a signing-in player beside its stored tile.
  const Json at = (*snap)["actor"];
  a.send(Json{{"t", "sim_ready"}});

  a.send(dungeonIntent({{"type", "use_dungeon_scroll"}, {"itemClassId", kCaveScroll}}));
  const auto opened = a.untilEvent("instance_opened");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["classId"], "shallow_cave");
  EXPECT_EQ((*opened)["cityFloorId"], 101);
  EXPECT_EQ((*opened)["cityX"], at["tileX"]);
  EXPECT_EQ((*opened)["cityY"], at["tileY"]);
  const auto travel = a.untilEvent("travel");
  ASSERT_TRUE(travel);
  EXPECT_LT((*travel)["floorId"].get<std::int64_t>(), -999) << "a generated dungeon floor";

  a.send(Json{{"t", "sim_checkpoint"}});
  ASSERT_TRUE(a.until("sim_checkpoint_ack"));
  EXPECT_EQ(storedScrolls(dir, ada), 1);
}

}  // namespace
}  // namespace quill::testing
