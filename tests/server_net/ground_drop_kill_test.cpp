// A stack one player drops and another picks up is held once after the
// server is killed: the real program on loopback, its store read after the
// kill and again through a restarted server.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "loopback_players.h"
#include "net_clients.h"
#include "server/stores.h"
#include "server_process.h"

namespace quill::testing {
namespace {

constexpr std::int64_t kDraught = 288;  // Small Healing Draught, a stack
constexpr std::int64_t kStack = 6;

Json intent(Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; }

// The draughts in the stored sheets of both players, by instance id.
std::map<std::string, std::int64_t> storedDraughts(const std::filesystem::path& dir,
                                                   const std::vector<const Player*>& players) {
  auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
  std::map<std::string, std::int64_t> byId;
  for (const Player* p : players) {
    const auto c = store->characterById(p->characterId);
    if (!c || !c->sheet.contains("inventory")) continue;
    for (const Json& row : c->sheet["inventory"]) {
      if (row.value("itemClassId", std::int64_t{0}) != kDraught) continue;
      byId[row.value("itemInstanceId", std::string())] += row.value("count", std::int64_t{1});
    }
  }
  return byId;
}

std::int64_t total(const std::map<std::string, std::int64_t>& byId) {
  std::int64_t n = 0;
  for (const auto& [id, count] : byId) n += count;
  return n;
}

struct DropCase {
  const char* name;
  std::int64_t dropped;  // of the six
  // Whether Bram asks for a checkpoint after the pickup: without one, the
  // pickup alone must have stored what he took.
  bool checkpoint = true;
};

class GroundDropKill : public ::testing::TestWithParam<DropCase> {};

// Ada drops draughts, Bram picks them up (and asks for a checkpoint, or
// not), and the server dies before anything else is saved: the six are held
// once, the whole stack by one id in one sheet, a part split between the two.
TEST_P(GroundDropKill, APickedUpStackIsHeldOnceAfterAKill) {
  const DropCase& c = GetParam();
  const auto dir = freshDir(std::string("drop-kill-") + c.name);
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  Player ada, bram;
  {
    ServerProcess first(dir, base);
    ada = signUp(first.http(), std::string("ada_drop_") + c.name, "Ada");
    bram = signUp(first.http(), std::string("bram_drop_") + c.name, "Bram");
    {
      auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
      ASSERT_TRUE(store->saveSheet(ada.accountId, ada.characterId,
                                   Json{{"floorId", 100},
                                        {"tileX", 105},
                                        {"tileY", 70},
                                        {"inventory", Json::array({Json{{"itemClassId", kDraught}, {"count", kStack}}})}}));
      // On Ada's tile: the pile may lie beside it, within reach of both.
      ASSERT_TRUE(store->saveSheet(bram.accountId, bram.characterId,
                                   Json{{"floorId", 100}, {"tileX", 105}, {"tileY", 70}}));
    }
    TcpLineClient a(first.tcp());
    a.send(hello(ada));
    ASSERT_TRUE(a.until("sim_welcome"));
    ASSERT_TRUE(a.until("sim_snapshot"));
    a.send(Json{{"t", "sim_ready"}});
    TcpLineClient b(first.tcp());
    b.send(hello(bram));
    ASSERT_TRUE(b.until("sim_welcome"));
    ASSERT_TRUE(b.until("sim_snapshot"));
    b.send(Json{{"t", "sim_ready"}});
    // The sign-in gave the stored stack its instance id, and stored it.
    const auto before = storedDraughts(dir, {&ada, &bram});
    ASSERT_EQ(before.size(), 1u);
    const std::string stack = before.begin()->first;
    ASSERT_FALSE(stack.empty());

    a.send(intent({{"type", "drop_item"},
                   {"itemClassId", kDraught},
                   {"itemInstanceId", stack},
                   {"inventoryIndex", 0},
                   {"count", c.dropped}}));
    const auto pile = b.untilEvent("ground_loot_spawned");
    ASSERT_TRUE(pile);
    EXPECT_EQ((*pile)["count"], c.dropped);
    b.send(intent({{"type", "pickup_loot"},
                   {"tileX", (*pile)["tileX"]},
                   {"tileY", (*pile)["tileY"]},
                   {"lootKey", (*pile)["lootKey"]}}));
    const auto granted = b.untilEvent("loot_granted");
    ASSERT_TRUE(granted);
    EXPECT_EQ((*granted)["count"], c.dropped);
    if (c.checkpoint) {
      b.send(Json{{"t", "sim_checkpoint"}});
      ASSERT_TRUE(b.until("sim_checkpoint_ack"));
    }
    first.kill();  // no save of Ada, no logout
  }
  const auto after = storedDraughts(dir, {&ada, &bram});
  EXPECT_EQ(total(after), kStack) << "the store holds " << total(after) << " draughts";
  EXPECT_EQ(after.size(), c.dropped == kStack ? 1u : 2u);

  // What the restarted world gives the two back is the same six.
  ServerProcess second(dir, base);
  std::int64_t inPlay = 0;
  for (const Player* p : {&ada, &bram}) {
    TcpLineClient client(second.tcp());
    client.send(hello(*p));
    ASSERT_TRUE(client.until("sim_welcome"));
    const auto snap = client.until("sim_snapshot");
    ASSERT_TRUE(snap);
    for (const Json& row : (*snap)["actor"]["inventory"]) {
      if (row.value("itemClassId", std::int64_t{0}) == kDraught) inPlay += row.value("count", std::int64_t{1});
    }
  }
  EXPECT_EQ(inPlay, kStack);
}

INSTANTIATE_TEST_SUITE_P(Stacks, GroundDropKill,
                         ::testing::Values(DropCase{"whole", kStack}, DropCase{"part", 2},
                                           DropCase{"whole_unsaved", kStack, false},
                                           DropCase{"part_unsaved", 2, false}),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill::testing
