// A piece of gear moved between the bag and the hands just before a stash
// move or a quill-coin purchase is held once after the server is killed:
// the real program on loopback, its store read after the kill and again
// through a restarted server. Those commits write the bag over the stored
// sheet, so the gear the sheet names must be the world's by then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_players.h"
#include "net_clients.h"
#include "server/stores.h"
#include "server_process.h"

namespace quill::testing {
namespace {

constexpr std::int64_t kKnife = 8712;    // a one-handed knife, worn in the main hand
constexpr std::int64_t kDraught = 288;   // Small Healing Draught, a stack
constexpr std::int64_t kJewel = 8504;    // sold for quill coins by the personal shop
constexpr std::int64_t kMainHand = 1;

Json intent(Json body) { return Json{{"t", "sim_intent"}, {"intent", std::move(body)}}; }

// How many of a class a sheet holds, in the bag and worn.
std::int64_t heldIn(const Json& sheet, std::int64_t classId) {
  std::int64_t n = 0;
  for (const char* key : {"inventory", "equipment"}) {
    if (!sheet.contains(key)) continue;
    for (const Json& row : sheet[key]) {
      if (row.is_object() && row.value("itemClassId", std::int64_t{0}) == classId) n += row.value("count", std::int64_t{1});
    }
  }
  return n;
}

enum class GearMove { unequip, equip };
enum class Commit { stashDeposit, coinPurchase };

struct GearCase {
  const char* name;
  GearMove move;
  Commit commit;
};

class GearBeforeStashCommitKill : public ::testing::TestWithParam<GearCase> {};

TEST_P(GearBeforeStashCommitKill, TheGearIsHeldOnceAfterAKill) {
  const GearCase& c = GetParam();
  const auto dir = freshDir(std::string("gear-kill-") + c.name);
  const std::uint16_t base = freePortBase();
  ASSERT_NE(base, 0);
  Player ada;
  {
    ServerProcess first(dir, base);
    ada = signUp(first.http(), std::string("ada_gear_") + c.name, "Ada");
    {
      auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
      Json bag = Json::array({Json{{"itemClassId", kDraught}, {"count", 5}}});
      Json gear = Json::object();
      const Json knife{{"itemClassId", kKnife}, {"count", 1}};
      if (c.move == GearMove::unequip) {
        gear[std::to_string(kMainHand)] = knife;
      } else {
        bag.push_back(knife);
      }
      // Beside the Quill Watch stash chest.
      ASSERT_TRUE(store->saveSheet(
          ada.accountId, ada.characterId,
          Json{{"floorId", 100}, {"tileX", 109}, {"tileY", 72}, {"gold", 100}, {"inventory", bag}, {"equipment", gear}}));
      store->replaceQuillCoins(ada.accountId, 5);
    }
    TcpLineClient a(first.tcp());
    a.send(hello(ada));
    ASSERT_TRUE(a.until("sim_welcome"));
    ASSERT_TRUE(a.until("sim_snapshot"));
    a.send(Json{{"t", "sim_ready"}});

    if (c.move == GearMove::unequip) {
      a.send(intent({{"type", "unequip_item"}, {"slotIndex", kMainHand}}));
    } else {
      a.send(intent({{"type", "equip_item"}, {"inventoryIndex", 1}, {"slotIndex", kMainHand}}));
    }
    const auto changed = a.untilEvent("equipment_changed");
    ASSERT_TRUE(changed);
    EXPECT_EQ(heldIn(*changed, kKnife), 1);

    if (c.commit == Commit::stashDeposit) {
      const Json& bag = (*changed)["inventory"];
      ASSERT_GE(bag.size(), 1u);
      ASSERT_EQ(bag[0]["itemClassId"], kDraught);
      a.send(intent({{"type", "stash_deposit"},
                     {"floorId", 100},
                     {"tileX", 110},
                     {"tileY", 72},
                     {"requestId", "deposit-1"},
                     {"inventoryIndex", 0},
                     {"itemInstanceId", bag[0]["itemInstanceId"]},
                     {"tabId", 0},
                     {"stashSlot", 0}}));
      const auto stored = a.untilEvent("stash_updated");
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->value("code", ""), "ok");
    } else {
      a.send(intent({{"type", "shop_buy_cart"},
                     {"vendorId", "personal"},
                     {"requestId", "cart-1"},
                     {"quantities", Json{{std::to_string(kJewel), 1}}}}));
      const auto bought = a.untilEvent("shop_purchase");
      ASSERT_TRUE(bought);
    }
    first.kill();  // no checkpoint, no logout
  }
  {
    auto store = server::openSqliteStore((dir / "quillmoor.sqlite").string());
    const auto stored = store->characterById(ada.characterId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(heldIn(stored->sheet, kKnife), 1) << stored->sheet.dump();
    if (c.commit == Commit::stashDeposit) {
      EXPECT_EQ(heldIn(stored->sheet, kDraught), 0);
    } else {
      EXPECT_EQ(heldIn(stored->sheet, kJewel), 1);
      EXPECT_EQ(store->load(ada.accountId).quillCoins, 4);
    }
  }

  // The restarted world gives the knife back once.
  ServerProcess second(dir, base);
  TcpLineClient again(second.tcp());
  again.send(hello(ada));
  ASSERT_TRUE(again.until("sim_welcome"));
  const auto snap = again.until("sim_snapshot");
  ASSERT_TRUE(snap);
  EXPECT_EQ(heldIn((*snap)["actor"], kKnife), 1) << (*snap)["actor"].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Moves, GearBeforeStashCommitKill,
    ::testing::Values(GearCase{"unequip_deposit", GearMove::unequip, Commit::stashDeposit},
                      GearCase{"equip_deposit", GearMove::equip, Commit::stashDeposit},
                      GearCase{"unequip_purchase", GearMove::unequip, Commit::coinPurchase},
                      GearCase{"equip_purchase", GearMove::equip, Commit::coinPurchase}),
    [](const ::testing::TestParamInfo<GearCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill::testing
