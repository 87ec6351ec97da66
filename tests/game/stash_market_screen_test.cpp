#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/game/game_world_sim_bridge.h"
#include "components/game/market_screen.h"
#include "components/game/npc_proxies.h"
#include "components/game/solo_world.h"
#include "components/game/stash_screen.h"
#include "components/game/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/item_catalog.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/economy/stash_authority.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

engine::KeyEvent press(engine::LogicalKey key) {
  return engine::KeyEvent{engine::KeyEventType::down, key, {}};
}

engine::LogicalKey digit(int n) {
  return static_cast<engine::LogicalKey>(static_cast<std::uint32_t>(engine::LogicalKey::digit1) + (n - 1));
}

struct Tile {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The first stash tile of a floor's map, looked for in every layer.
std::optional<Tile> stashTileOn(const sim::CachedFloorMap* map) {
  if (map == nullptr) return std::nullopt;
  for (const auto& [name, layer] : map->layers) {
    for (std::size_t y = 0; y < layer.size(); ++y) {
      for (std::size_t x = 0; x < layer[y].size(); ++x) {
        if (layer[y][x] == sim::kStashTileGid) return Tile{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
      }
    }
  }
  return std::nullopt;
}

// A class the market takes, from the item catalog.
std::int64_t marketableItem() {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (sim::isMarketableItem(id, 0, 0)) return id;
  }
  return 0;
}

class ScreenPlay : public ::testing::Test {
 protected:
  void start(std::int64_t floorId, std::int64_t x, std::int64_t y) {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(floorId, x, y);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  void giveItem(std::int64_t classId, std::int64_t count) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = classId;
    e.count = count;
    e.itemInstanceId = "test-item-" + std::to_string(classId);
    hero().inventory.push_back(e);
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(ScreenPlay, TheStashDepositsAndWithdrawsThroughTheWorldAndNamesARefusal) {
  auto world = std::make_shared<SoloWorld>(dataFolder());
  const std::optional<Tile> stash = stashTileOn(world->floorMap(sim::kCityFloorId));
  ASSERT_TRUE(stash.has_value()) << "the city has a stash";
  world.reset();
  start(sim::kCityFloorId, stash->x, stash->y + 1);
  const std::int64_t item = marketableItem();
  ASSERT_GT(item, 0);
  giveItem(item, 1);
  const std::size_t bagBefore = hero().inventory.size();

  StashScreenState& screen = root->stashScreen();
  screen.openAt(sim::kCityFloorId, stash->x, stash->y);
  root->npcs().showScreen(screen);
  ASSERT_TRUE(root->npcs().panelOpen());
  ASSERT_TRUE(screen.snapshot().has_value()) << "the world answered the opening";
  EXPECT_FALSE(screen.busy());
  ASSERT_TRUE(screen.showingBag());

  // The bag's last row is the item just given.
  const auto panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  ASSERT_TRUE(screen.deposit(static_cast<std::int64_t>(bagBefore - 1)));
  EXPECT_EQ(hero().inventory.size(), bagBefore - 1) << "the item left the bag";
  const sim::StashTabSnapshot* tab = screen.activeTab();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->slots.front().has_value());
  EXPECT_EQ(tab->slots.front()->itemClassId, item);

  ASSERT_TRUE(key(engine::LogicalKey::tab));
  EXPECT_FALSE(screen.showingBag());
  ASSERT_TRUE(key(digit(1)));
  EXPECT_EQ(hero().inventory.size(), bagBefore) << "withdrawn back into the bag";

  // More gold than the stash holds: the refusal's reason is shown.
  ASSERT_TRUE(screen.withdrawGold(1'000'000));
  EXPECT_FALSE(screen.busy());
  EXPECT_EQ(screen.error(), "insufficientGold");

  // Walking off closes it.
  root->placeHero(sim::kCityFloorId, stash->x + 10, stash->y + 10);
  frames(1);
  EXPECT_FALSE(screen.isOpen());
  EXPECT_FALSE(root->npcs().panelOpen());
}

TEST_F(ScreenPlay, TheAuctioneersMarketListsCancelsAndSaysWhyItRefuses) {
  const sim::NpcCatalogEntry* auctioneer = sim::NpcCatalog::byId("auctioneer");
  ASSERT_NE(auctioneer, nullptr);
  start(auctioneer->floorId, auctioneer->spawnTileX(), auctioneer->spawnTileY() + 2);
  const std::int64_t item = marketableItem();
  ASSERT_GT(item, 0);
  giveItem(item, 1);
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the auctioneer is in reach";
  ASSERT_TRUE(root->npcs().dialogue().isOpen());
  ASSERT_TRUE(key(digit(1))) << "its service";
  MarketScreenState& market = root->marketScreen();
  ASSERT_TRUE(market.isOpen());
  ASSERT_TRUE(market.snapshot().has_value()) << "the world answered the browse";

  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_EQ(market.mode(), MarketScreenState::Mode::list);
  const std::size_t bag = hero().inventory.size();
  EXPECT_FALSE(market.listFromBag(static_cast<std::int64_t>(bag - 1))) << "no price, nothing listed";
  EXPECT_EQ(market.error(), "Set a price first");
  market.setListingPrice(25);
  ASSERT_TRUE(market.listFromBag(static_cast<std::int64_t>(bag - 1)));
  EXPECT_EQ(hero().inventory.size(), bag - 1) << "the goods went into escrow";
  ASSERT_EQ(market.snapshot()->myOffers.size(), 1u);
  EXPECT_EQ(market.snapshot()->myOffers.front().unitPriceGold, 25);

  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_EQ(market.mode(), MarketScreenState::Mode::mine);
  ASSERT_TRUE(key(digit(1))) << "cancel the offer";
  ASSERT_FALSE(market.snapshot()->inbox.empty()) << "the escrow came back as a parcel";
  const auto panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  ASSERT_FALSE(panel->options.empty());
  EXPECT_NE(panel->options.back().find("Collect"), std::string::npos) << panel->options.back();
  ASSERT_TRUE(key(digit(static_cast<int>(panel->options.size()))));
  EXPECT_EQ(hero().inventory.size(), bag) << "the parcel is back in the bag";

  ASSERT_TRUE(market.fill("mkt_no_such_offer", 1));
  ASSERT_TRUE(market.error().has_value()) << "the world's refusal is shown";
  EXPECT_FALSE(market.error()->empty());
}

TEST(StashScreenState, AnErrorWithoutAMessageShowsItsCodeAndNoSenderSaysSo) {
  StashScreenState screen;
  screen.openAt(100, 5, 5);
  EXPECT_EQ(screen.error(), "Not connected to server");
  EXPECT_FALSE(screen.busy());
  std::vector<sim::SimIntent> sent;
  screen.setPorts({.send = [&](const sim::SimIntent& i) { sent.push_back(i); }, .nowMicros = [] { return 42; }});
  ASSERT_TRUE(screen.expandNextTab());
  ASSERT_EQ(sent.size(), 1u);
  const auto* expand = sent.front().as<sim::StashExpandIntent>();
  ASSERT_NE(expand, nullptr);
  // The refused opening took the first id.
  EXPECT_EQ(expand->requestId, "stash-42-2");
  EXPECT_EQ(expand->floorId, 100);
  EXPECT_TRUE(screen.busy());
  screen.applyEvent(sim::StashErrorEvent{"local", sim::StashResultCode::notNearStash, std::nullopt});
  EXPECT_FALSE(screen.busy());
  EXPECT_EQ(screen.error(), "notNearStash");
  screen.applyEvent(sim::StashErrorEvent{"local", sim::StashResultCode::invalidTab, std::string("store failed")});
  EXPECT_EQ(screen.error(), "store failed");
}

}  // namespace
}  // namespace quill::client
