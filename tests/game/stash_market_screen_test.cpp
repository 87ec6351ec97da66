/*
 * Drives the stash, market and exchange screens inside a solo world and checks them by their
 * effects. Keys go in through the world root's key handler, or a test calls a screen directly; the
 * screen passes its request to the world, and the test reads back the hero's bag and gold, the
 * screen's snapshot, and its error or panel text. The tests on the shared fixture must start the
 * world before they use the hero or a screen, because the world and its root do not exist until
 * then. The remaining tests build what they need themselves: a bare number entry, a root with its
 * controls, or a stash screen with no world behind it.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/tap_interactions.h"
#include "components/game/creatures/world_population.h"
#include "components/game/panels/exchange_screen.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/world/hero_screen_controls.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/economy/stash_authority.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::digit;
using testsupport::press;

// x is the column and y the row, the reverse of the order in which a map layer is indexed.
struct Tile {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The first stash tile of a floor's map, looked for in every layer.
std::optional<Tile> stashTileOn(const sim::CachedFloorMap* map) {
  // A floor without a map counts as one without a stash, so callers may pass on the result of
  // floorMap unchecked.
  if (map == nullptr) return std::nullopt;
  for (const auto& [name, layer] : map->layers) {
    for (std::size_t y = 0; y < layer.size(); ++y) {
      for (std::size_t x = 0; x < layer[y].size(); ++x) {
        // Rows come first in a layer, so the indices are swapped on the way into the Tile. Within
        // a layer the topmost row wins, then the leftmost column.
        if (layer[y][x] == sim::kStashTileGid) return Tile{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
      }
    }
  }
  return std::nullopt;
}

// A class the market takes, from the item catalog.
std::int64_t marketableItem() {
  // Takes the first match in the catalog's own order, so the tests name no class and rely only on
  // what the market accepts.
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (sim::isMarketableItem(id, 0, 0)) return id;
  }
  // Zero means that no class fits; callers compare with 0 before they use the result.
  return 0;
}

// A class the stash stacks and the market takes.
std::int64_t stackableItem() {
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    // Both rules must hold, because the same class is deposited as a stack in the stash tests and
    // listed by amount in the market tests.
    if (sim::StashAuthority::isStackableItem(id) && sim::isMarketableItem(id, 0, 0)) return id;
  }
  return 0;
}

// Builds a world only to read its map. The tile is returned by value, so it stays valid after that
// world is gone. The position has to be known before start, which needs it to place the hero
// beside the stash.
std::optional<Tile> cityStashTile() {
  const auto world = std::make_shared<SoloWorld>(dataFolder());
  return stashTileOn(world->floorMap(sim::kCityFloorId));
}

// GoogleTest makes a fresh fixture for each test, so bags, gold and offers do not carry over from
// one test to the next through these members. Both pointers are null until start has run, and the
// other helpers dereference them.
class ScreenPlay : public ::testing::Test {
 protected:
  // The hero enters the floor before the root is built on the world, and two updates then run so
  // that a test meets a root that is already going.
  void start(std::int64_t floorId, std::int64_t x, std::int64_t y) {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(floorId, x, y);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }
  void frames(int n) {
    // One frame is a sixtieth of a second, so frames(60) plays one second.
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  // True means the key was handled, not that it changed anything: a digit that an open entry
  // refuses is still swallowed and gives true. Tests that must tell the two apart call the
  // screen's onTypedKey or read the entry's text.
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  // Types a number digit by digit, as the keyboard sends it.
  void type(const std::string& digits) {
    for (const char c : digits) {
      // Relies on the digit keys having consecutive values from digit0: '7' - '0' is 7, seven
      // places on. The string may hold decimal digits only.
      const auto k = static_cast<engine::LogicalKey>(static_cast<std::uint32_t>(engine::LogicalKey::digit0) +
                                                     static_cast<std::uint32_t>(c - '0'));
      // Checks that the key was consumed, not that the digit entered the text, so a digit over the
      // bound can be typed here without a failure.
      EXPECT_TRUE(key(k)) << c;
    }
  }
  // Adds up every entry of the class, so stacks of 3 and 5 count as 8. Bag size counts entries
  // instead, and the two must not be mixed up.
  std::int64_t heldInBag(std::int64_t classId) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& e : hero().inventory) n += e.itemClassId == classId ? e.count : 0;
    return n;
  }
  // A reference into the world's own state: writing gold or inventory through it changes the world
  // at once, without any intent. Valid only after start.
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  // The hero two tiles below the auctioneer holding one item the market
  // takes; that item's class, or 0 when there is no auctioneer or no such item.
  std::int64_t besideTheAuctioneerWithAnItem() {
    const sim::NpcCatalogEntry* auctioneer = sim::NpcCatalog::byId("auctioneer");
    const std::int64_t item = marketableItem();
    // The check comes before start, so on 0 the world and root are still null. A test must assert
    // on the result before it touches either.
    if (auctioneer == nullptr || item == 0) return 0;
    start(auctioneer->floorId, auctioneer->spawnTileX(), auctioneer->spawnTileY() + 2);
    giveItem(item, 1);
    return item;
  }
  // The hero two tiles below the auctioneer with none of the stackable goods
  // the market takes in its bag; their class, or 0 when there is no
  // auctioneer or no such goods.
  std::int64_t besideTheAuctioneerWithoutStackableGoods() {
    const sim::NpcCatalogEntry* auctioneer = sim::NpcCatalog::byId("auctioneer");
    const std::int64_t item = stackableItem();
    if (auctioneer == nullptr || item == 0) return 0;
    start(auctioneer->floorId, auctioneer->spawnTileX(), auctioneer->spawnTileY() + 2);
    // Runs after start, because that is what creates the hero and its bag. With the class cleared
    // out, the bag holds exactly what a test gives, and amounts such as 3 + 5 = 8 can be checked
    // as totals.
    std::erase_if(hero().inventory, [&](const sim::HeadlessInventoryEntry& e) { return e.itemClassId == item; });
    return item;
  }
  // The hero below the city's stash, its screen shown, with a stack of five
  // stackable goods deposited from the bag; their class, or 0 when the city
  // has no stash, there are no such goods or the deposit failed.
  std::int64_t fiveDepositedAtTheCityStash() {
    const std::optional<Tile> stash = cityStashTile();
    const std::int64_t item = stackableItem();
    // As with the auctioneer helpers, 0 from here leaves no world or root built.
    if (!stash || item == 0) return 0;
    start(sim::kCityFloorId, stash->x, stash->y + 1);
    giveItem(item, 5);
    StashScreenState& screen = root->stashScreen();
    // The screen is opened at the stash's tile first and then shown as the current panel, the same
    // two steps the first stash test takes.
    screen.openAt(sim::kCityFloorId, stash->x, stash->y);
    root->npcs().showScreen(screen);
    // giveItem appends, so the goods just given sit at the last index. The bag cannot be empty
    // here, so size() - 1 does not wrap.
    return screen.deposit(static_cast<std::int64_t>(hero().inventory.size() - 1)) ? item : 0;
  }
  // Puts the entry straight into the bag and does not merge it with an equal one: giving 3 and
  // then 5 makes two stacks, which the amount test depends on.
  void giveItem(std::int64_t classId, std::int64_t count) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = classId;
    e.count = count;
    // The id is made from the class alone, so two calls for one unstackable class would give equal
    // ids. A test that wants a second copy sets another id itself.
    e.itemInstanceId = "test-item-" + std::to_string(classId);
    // Goods that stack carry no instance id, so the one set above is taken off again for them.
    if (sim::StashAuthority::isStackableItem(classId)) e.itemInstanceId.reset();
    hero().inventory.push_back(e);
  }

  std::shared_ptr<SoloWorld> solo;
  // Declared after the world, so it is destroyed before the fixture lets go of its share of the
  // world.
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(ScreenPlay, TheStashDepositsAndWithdrawsThroughTheWorldAndNamesARefusal) {
  auto world = std::make_shared<SoloWorld>(dataFolder());
  const std::optional<Tile> stash = stashTileOn(world->floorMap(sim::kCityFloorId));
  ASSERT_TRUE(stash.has_value()) << "the city has a stash";
  // The lookup world is dropped before start builds the one under test; only the copied tile is
  // kept.
  world.reset();
  start(sim::kCityFloorId, stash->x, stash->y + 1);
  const std::int64_t item = marketableItem();
  ASSERT_GT(item, 0);
  giveItem(item, 1);
  // Counted with the given item already in the bag, so its index is bagBefore - 1, and bagBefore
  // is also the size to expect once it has been withdrawn.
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
  // The deposit lands in the first slot, the one that digit 1 picks once Tab has turned to the
  // stash's side.
  ASSERT_TRUE(tab->slots.front().has_value());
  EXPECT_EQ(tab->slots.front()->itemClassId, item);

  ASSERT_TRUE(key(engine::LogicalKey::tab));
  EXPECT_FALSE(screen.showingBag());
  // A single item comes back at once; only a stack opens the amount entry, as the test with five
  // shows.
  ASSERT_TRUE(key(digit(1)));
  EXPECT_EQ(hero().inventory.size(), bagBefore) << "withdrawn back into the bag";

  // Gold in and out: the purse and the stash's gold move together at once.
  hero().gold = 100;
  // Read rather than taken to be zero, so the checks below are on differences: 40 in and 15 out
  // leave the stash 25 up, and the purse goes 100, 60, 75.
  const std::int64_t stashGold = screen.snapshot()->gold;
  ASSERT_TRUE(screen.depositGold(40));
  // GoogleTest evaluates the streamed message only when the check fails, so the error is
  // dereferenced only when there is one.
  EXPECT_FALSE(screen.error().has_value()) << *screen.error();
  EXPECT_EQ(hero().gold, 60);
  EXPECT_EQ(screen.snapshot()->gold, stashGold + 40);
  ASSERT_TRUE(screen.withdrawGold(15));
  EXPECT_EQ(hero().gold, 75);
  EXPECT_EQ(screen.snapshot()->gold, stashGold + 25);

  // More gold than the stash holds: the refusal's reason is shown.
  ASSERT_TRUE(screen.withdrawGold(1'000'000));
  // withdrawGold returned true although the world refused: true says the request went out, and the
  // outcome is read from error(). The refusal must also end the busy state.
  EXPECT_FALSE(screen.busy());
  EXPECT_EQ(screen.error(), "Not enough gold");

  // Walking off closes it.
  root->placeHero(sim::kCityFloorId, stash->x + 10, stash->y + 10);
  // The update gives the root a chance to notice that the hero now stands ten tiles off on both
  // axes.
  frames(1);
  EXPECT_FALSE(screen.isOpen());
  EXPECT_FALSE(root->npcs().panelOpen());
}

TEST_F(ScreenPlay, TheAuctioneersMarketListsCancelsAndSaysWhyItRefuses) {
  const std::int64_t item = besideTheAuctioneerWithAnItem();
  ASSERT_GT(item, 0);
  // The way to the market takes two steps: E opens the auctioneer's dialogue, and the first option
  // in it opens the market screen.
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the auctioneer is in reach";
  ASSERT_TRUE(root->npcs().dialogue().isOpen());
  ASSERT_TRUE(key(digit(1))) << "its service";
  MarketScreenState& market = root->marketScreen();
  ASSERT_TRUE(market.isOpen());
  ASSERT_TRUE(market.snapshot().has_value()) << "the world answered the browse";

  // Tab steps through the modes in order: one press from the opened market gives the listing side,
  // the next the hero's own offers.
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_EQ(market.mode(), MarketScreenState::Mode::list);
  // Taken before the listing, so bag - 1 is both the index of the goods and the bag size while
  // they are in escrow.
  const std::size_t bag = hero().inventory.size();
  // Rows are counted from 0 here, while the digit keys count them from 1. For a single item the
  // price is asked straight away, without an amount.
  ASSERT_TRUE(market.choose(bag - 1)) << "picking the goods asks for their price";
  type("25");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(market.error().has_value()) << market.error().value_or("");
  EXPECT_EQ(hero().inventory.size(), bag - 1) << "the goods went into escrow";
  ASSERT_EQ(market.snapshot()->myOffers.size(), 1u);
  EXPECT_EQ(market.snapshot()->myOffers.front().unitPriceGold, 25);

  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_EQ(market.mode(), MarketScreenState::Mode::mine);
  // Cancelling does not put the goods back in the bag; they arrive in the inbox and have to be
  // collected.
  ASSERT_TRUE(key(digit(1))) << "cancel the offer";
  ASSERT_FALSE(market.snapshot()->inbox.empty()) << "the escrow came back as a parcel";
  const auto panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  ASSERT_FALSE(panel->options.empty());
  EXPECT_NE(panel->options.back().find("Collect"), std::string::npos) << panel->options.back();
  // Collect is the last row, so its number equals the count of rows. This works through one digit
  // key only while there are at most nine rows.
  ASSERT_TRUE(key(digit(static_cast<int>(panel->options.size()))));
  EXPECT_EQ(hero().inventory.size(), bag) << "the parcel is back in the bag";

  // An unknown offer id still returns true because the request is sent; the refusal shows up in
  // error(). Only its presence is checked, not its wording.
  ASSERT_TRUE(market.fill("mkt_no_such_offer", 1));
  ASSERT_TRUE(market.error().has_value()) << "the world's refusal is shown";
  EXPECT_FALSE(market.error()->empty());
}

// The rune desk of the city: E opens its screen straight away (a desk has
// nothing to say), a number picks what is given and what is taken, the
// count is typed, and the world makes the trade and says so.
TEST_F(ScreenPlay, TheRuneDeskTradesATypedCountOfRunesThroughTheWorld) {
  const sim::NpcCatalogEntry* desk = sim::NpcCatalog::byId("rune_trader_quill_watch");
  ASSERT_NE(desk, nullptr);
  start(desk->floorId, desk->spawnTileX(), desk->spawnTileY() + 2);
  // Clears all six rune classes, both ends of the range included, so the counts of 7 and 0 in the
  // rows below come from this test alone.
  std::erase_if(hero().inventory, [](const sim::HeadlessInventoryEntry& e) {
    return e.itemClassId >= 8601 && e.itemClassId <= 8606;
  });
  giveItem(8601, 7);
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the desk is in reach";
  ExchangeScreenState& screen = root->exchangeScreen();
  ASSERT_TRUE(screen.isOpen());
  EXPECT_FALSE(root->npcs().dialogue().isOpen());
  // The model is a copy made at the time of the call, so it is fetched again after a key has
  // changed the screen.
  PanelScreenModel m = screen.model();
  EXPECT_EQ(m.title, std::string(desk->name));
  ASSERT_EQ(m.options.size(), 6u);
  EXPECT_EQ(m.options[0], "Fire Rune (you have 7)");
  // The desk names each rune as the bag does.
  EXPECT_EQ(m.options[1], "Frost Rune (you have 0)");

  ASSERT_TRUE(key(digit(1))) << "give Fire Runes";
  m = screen.model();
  // Still six rows, but different ones: the rune being given is left out and Back is added, 6 - 1
  // + 1. Frost Rune therefore moves up to the first row.
  ASSERT_EQ(m.options.size(), 6u);
  EXPECT_EQ(m.options[0], "Frost Rune");
  EXPECT_EQ(m.options[5], "Back");
  ASSERT_TRUE(key(digit(1))) << "take Frost Runes";
  ASSERT_TRUE(screen.typing());
  // The rate is three for one: 7 / 3 gives 2, with one rune left over.
  EXPECT_EQ(screen.countEntry().maximum(), 2) << "seven runes pay for two";
  // The entry opened with 1 offered. The 3 is over the bound of 2, so it is swallowed and the 1
  // stays; Backspace then empties the text before 2 is typed.
  type("3");
  EXPECT_EQ(screen.countEntry().text(), "1") << "three is more than the bag pays for";
  EXPECT_TRUE(key(engine::LogicalKey::backspace));
  type("2");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(screen.typing());
  // Two trades at three runes each take 6 of the 7.
  EXPECT_EQ(heldInBag(8601), 1);
  EXPECT_EQ(heldInBag(8602), 2);
  EXPECT_EQ(root->hudState().banner.text(), std::optional<std::string>("You trade 6 Fire Rune for 2 Frost Rune."));

  // One rune left: a pick is sent at once, and the world says what is short.
  ASSERT_TRUE(screen.isOpen());
  // The screen stays on the list of what to take, with Fire Rune still the one given, so the next
  // digit asks for another trade at once. One rune pays for none, so there is no count to type.
  ASSERT_TRUE(key(digit(2))) << "take Earth Runes";
  EXPECT_FALSE(screen.typing());
  EXPECT_EQ(root->hudState().banner.text(), std::optional<std::string>("You need 3 Fire Rune."));
  EXPECT_EQ(heldInBag(8601), 1);
  ASSERT_TRUE(key(digit(6))) << "back";
  EXPECT_EQ(screen.model().options.size(), 6u);
  // Both lists have six rows, so the row count alone would not show that Back worked; the cleared
  // choice does.
  EXPECT_EQ(screen.givenItem(), std::nullopt);
}

// The market's tabs, rows and refusals are in the player's language; the
// goods keep their names.
TEST_F(ScreenPlay, TheMarketSpeaksThePlayersLanguage) {
  const std::int64_t item = besideTheAuctioneerWithAnItem();
  ASSERT_GT(item, 0);
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(key(digit(1)));
  MarketScreenState& market = root->marketScreen();
  ASSERT_TRUE(market.isOpen());
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_EQ(market.mode(), MarketScreenState::Mode::list);
  // Looked up before any language is set and used for both languages below, which is how the test
  // shows that the goods keep their name.
  const std::string goods = sim::ItemDisplay::nameForId(item);
  // Fetches the panel anew on each call, so it shows the current language and bag. It needs an
  // open panel with at least one row.
  const auto lastRow = [&] { return root->npcs().panel()->options.back(); };
  {
    // The block ends the German object's life before the Japanese one is made, so the two are
    // never in force together.
    const testsupport::ShippedLanguage german(dataFolder(), "de");
    const auto panel = root->npcs().panel();
    ASSERT_TRUE(panel.has_value());
    // The first line of the panel text holds the tabs, with the current one in brackets.
    EXPECT_EQ(panel->text.substr(0, panel->text.find('\n')), "Stöbern  [Anbieten]  Meine");
    EXPECT_NE(panel->text.find("Dein Gold: "), std::string::npos) << panel->text;
    EXPECT_NE(lastRow().find(goods + " anbieten (kein Preis festgelegt)"), std::string::npos) << lastRow();
    // A second one of the goods, listed at 25: the market's asking price
    // for them is now 25, and the row of the one left says so.
    sim::HeadlessInventoryEntry second = hero().inventory.back();
    // The copy gets its own instance id, so the bag holds two separate items of one class and not
    // the same one twice.
    second.itemInstanceId = "test-item-second";
    hero().inventory.push_back(second);
    ASSERT_TRUE(market.choose(hero().inventory.size() - 1));
    // Each of the two entries has a count of 1, yet an amount is asked: what matters is the total
    // the bag holds of the goods, not the picked entry.
    ASSERT_TRUE(market.quantityEntry().active()) << "the bag holds two";
    type("1");
    ASSERT_TRUE(key(engine::LogicalKey::enter));
    // The first Enter took the amount and opened the price entry, so the same keys now type the
    // price.
    type("25");
    ASSERT_TRUE(key(engine::LogicalKey::enter));
    ASSERT_FALSE(market.typing());
    ASSERT_FALSE(market.error().has_value()) << market.error().value_or("");
    EXPECT_NE(lastRow().find(goods + " anbieten, je 25 Gold"), std::string::npos) << lastRow();
    // The footer goes through L10n::render at this point, so the check belongs inside the block
    // where German is in force.
    EXPECT_EQ(L10n::render(QString::fromStdString(panel->footer)).toStdString(),
              "1-9 wählen   Tab Stöbern/Anbieten/Meine   Bild↑/Bild↓ Seite   Esc verlassen");
  }
  const testsupport::ShippedLanguage japanese(dataFolder(), "ja");
  // Nothing is listed again: the same market state is read in Japanese, and the price of 25 set
  // under German still stands.
  EXPECT_EQ(root->npcs().panel()->text.substr(0, root->npcs().panel()->text.find('\n')), "閲覧  [出品]  自分の出品");
  EXPECT_NE(lastRow().find(goods + "を1つ 25 ゴールドで出品"), std::string::npos) << lastRow();
}

TEST_F(ScreenPlay, AnUnlistedItemIsListedAtAPriceTypedIntoTheMarket) {
  const std::int64_t item = besideTheAuctioneerWithAnItem();
  ASSERT_GT(item, 0);
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the auctioneer is in reach";
  ASSERT_TRUE(key(digit(1))) << "its service";
  MarketScreenState& market = root->marketScreen();
  ASSERT_TRUE(market.isOpen());
  ASSERT_TRUE(market.snapshot().has_value());
  market.setMode(MarketScreenState::Mode::list);
  const std::size_t bag = hero().inventory.size();
  // Guards the premise of the test: with a market price for the goods, the price entry would not
  // open empty.
  ASSERT_FALSE(market.listingPriceFor({.itemClassId = item}).has_value()) << "nobody lists it";

  // Picking the goods asks for their price; Escape goes back to the list, not out.
  ASSERT_TRUE(market.choose(bag - 1));
  ASSERT_TRUE(market.typing());
  EXPECT_FALSE(market.priceEntry().value().has_value()) << "no market price to offer";
  auto panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  EXPECT_NE(panel->text.find("Price for"), std::string::npos) << panel->text;
  EXPECT_TRUE(panel->options.empty()) << "digits type, they pick nothing";
  // Escape undoes one step at a time. While an entry is open it ends only the entry, and neither
  // the screen nor the panel closes.
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(market.typing());
  EXPECT_TRUE(market.isOpen());
  EXPECT_TRUE(root->npcs().panelOpen());
  EXPECT_EQ(hero().inventory.size(), bag);

  // A zero and an empty entry list nothing; 40 lists at 40 gold each.
  ASSERT_TRUE(market.choose(bag - 1));
  // The two bounds are enforced at different moments: a digit that would pass the maximum is
  // refused as it is typed, while the minimum is checked on Enter. So 0 can be typed but not
  // confirmed.
  type("0");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_TRUE(market.typing()) << "a price below 1 stays in the entry";
  ASSERT_TRUE(market.error().has_value());
  EXPECT_EQ(*market.error(), "Type a price from 1 to 100000000000 gold");
  // The refused zero is still in the entry, so it has to be erased before the new price.
  ASSERT_TRUE(key(engine::LogicalKey::backspace));
  type("40");
  EXPECT_EQ(market.priceEntry().text(), "40");
  // The panel draws the entry as a prompt, the typed text and an underscore for the cursor.
  EXPECT_NE(root->npcs().panel()->text.find("> 40_"), std::string::npos);
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(market.typing());
  EXPECT_FALSE(market.error().has_value()) << market.error().value_or("");
  EXPECT_EQ(hero().inventory.size(), bag - 1) << "the goods went into escrow";
  ASSERT_EQ(market.snapshot()->myOffers.size(), 1u);
  EXPECT_EQ(market.snapshot()->myOffers.front().unitPriceGold, 40);
  EXPECT_EQ(market.snapshot()->myOffers.front().key.itemClassId, item);
}

TEST_F(ScreenPlay, AStackIsListedByATypedAmountOfWhatTheBagHoldsThenAtATypedPrice) {
  const std::int64_t item = besideTheAuctioneerWithoutStackableGoods();
  ASSERT_GT(item, 0) << "the auctioneer and goods it takes in stacks";
  giveItem(item, 3);
  giveItem(item, 5);
  // The stacks of 3 and 5 together; the helper made sure the bag held none of the class before.
  const std::int64_t owned = 8;
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the auctioneer is in reach";
  ASSERT_TRUE(key(digit(1))) << "its service";
  MarketScreenState& market = root->marketScreen();
  ASSERT_TRUE(market.isOpen());
  market.setMode(MarketScreenState::Mode::list);
  // The stack of five was given last, so it is the last row.
  const std::size_t slot = hero().inventory.size() - 1;

  // Picking the stack of five asks how many first, offering the stack; the
  // bound is what the bag holds of the goods over both stacks.
  ASSERT_TRUE(market.choose(slot));
  ASSERT_TRUE(market.typing());
  ASSERT_TRUE(market.quantityEntry().active());
  EXPECT_FALSE(market.priceEntry().active());
  // The offer and the bound differ on purpose: the picked stack gives the offered 5, the whole bag
  // the maximum of 8.
  EXPECT_EQ(market.quantityEntry().text(), "5");
  EXPECT_EQ(market.quantityEntry().maximum(), owned);
  EXPECT_NE(root->npcs().panel()->text.find("How many"), std::string::npos) << root->npcs().panel()->text;
  EXPECT_TRUE(root->npcs().panel()->options.empty()) << "digits type, they pick nothing";

  // Escape goes back to the list with nothing listed.
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(market.typing());
  EXPECT_TRUE(market.isOpen());
  EXPECT_EQ(heldInBag(item), owned);

  // Zero stays in the entry; a digit past the bag is refused.
  ASSERT_TRUE(market.choose(slot));
  // The first digit replaces the offered 5, so the text is "0". Were it appended, it would make
  // 50, which is over the bound of 8.
  type("0");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_TRUE(market.quantityEntry().active());
  EXPECT_EQ(market.error(), "Type an amount from 1 to " + std::to_string(owned));
  ASSERT_TRUE(key(engine::LogicalKey::backspace));
  // Asked of the market directly, because the root reports a refused digit as handled and key()
  // could not show the refusal.
  EXPECT_FALSE(market.onTypedKey(digit(9))) << "more than the bag holds";
  type("7");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  ASSERT_TRUE(market.priceEntry().active()) << "the amount taken, the price is asked";
  // The amount is kept while the entry turns to the price; the listing is sent only when both are
  // confirmed.
  EXPECT_EQ(market.listingQuantity(), 7);
  EXPECT_NE(root->npcs().panel()->text.find(" x7, gold each"), std::string::npos) << root->npcs().panel()->text;
  type("12");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(market.typing());
  EXPECT_FALSE(market.error().has_value()) << market.error().value_or("");
  ASSERT_TRUE(market.snapshot().has_value());
  ASSERT_EQ(market.snapshot()->myOffers.size(), 1u);
  EXPECT_EQ(market.snapshot()->myOffers.front().remainingQuantity, 7);
  EXPECT_EQ(market.snapshot()->myOffers.front().unitPriceGold, 12);
  // Seven is more than either stack holds, so the escrow had to draw on both: 8 - 7 leaves 1.
  EXPECT_EQ(heldInBag(item), owned - 7) << "seven went into escrow, the rest stays";
}

TEST_F(ScreenPlay, AListingWhoseBagNoLongerHoldsTheAmountListsNothing) {
  const std::int64_t item = besideTheAuctioneerWithoutStackableGoods();
  ASSERT_GT(item, 0) << "the auctioneer and goods it takes in stacks";
  giveItem(item, 6);
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(key(digit(1)));
  MarketScreenState& market = root->marketScreen();
  market.setMode(MarketScreenState::Mode::list);
  // Used both to pick the stack and, further down, to shrink that same entry behind the screen's
  // back.
  const std::size_t slot = hero().inventory.size() - 1;
  ASSERT_TRUE(market.choose(slot));
  // Enter with nothing typed accepts the offered amount, here the full stack.
  ASSERT_TRUE(key(engine::LogicalKey::enter)) << "the offered stack of six";
  ASSERT_TRUE(market.priceEntry().active());
  // The stack shrinks while the price is typed.
  hero().inventory[slot].count = 2;
  type("30");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  // The bag is looked at again when the price is confirmed: 6 were promised and 2 are left, so the
  // listing is dropped rather than cut down to 2.
  EXPECT_EQ(market.error(), "Your bag changed; pick the goods again");
  EXPECT_EQ(heldInBag(item), 2) << "nothing went into escrow";
  ASSERT_TRUE(market.snapshot().has_value());
  EXPECT_TRUE(market.snapshot()->myOffers.empty());
}

TEST_F(ScreenPlay, AnOfferIsFilledByATypedAmountBoundedByWhatTheGoldPaysFor) {
  const std::int64_t item = besideTheAuctioneerWithoutStackableGoods();
  ASSERT_GT(item, 0) << "the auctioneer and goods it takes in stacks";
  ASSERT_TRUE(key(engine::LogicalKey::keyE)) << "the auctioneer is in reach";
  ASSERT_TRUE(key(digit(1))) << "its service";
  MarketScreenState& market = root->marketScreen();
  ASSERT_TRUE(market.isOpen());

  // The seller: a copy of the hero, standing where it stands, who spoke to the auctioneer too.
  sim::HeadlessActor seller = hero();
  // The copy keeps the hero's position and state but must have an id of its own, which the intents
  // below use to name their actor.
  seller.id = "seller";
  // Emptied so that the goods pushed next are at index 0, the index the sell intent gives.
  seller.inventory.clear();
  sim::HeadlessInventoryEntry goods;
  goods.itemClassId = item;
  goods.count = 10;
  seller.inventory.push_back(goods);
  // The actor is moved into the world, so the local variable must not be used from here on; the
  // world's copy is found by its id.
  solo->world().addActor(std::move(seller));
  sim::CreateMarketplaceSellOfferIntent sell;
  sell.actorId = "seller";
  sell.requestId = "seller-1";
  sell.inventoryIndex = 0;
  sell.itemClassId = item;
  sell.quantity = 10;
  sell.unitPriceGold = 7;
  (void)solo->submit(sell);
  // The offer was submitted to the world directly and not through this screen, so the market is
  // asked for a fresh listing before it is read.
  ASSERT_TRUE(market.browse());
  ASSERT_TRUE(market.snapshot().has_value());
  ASSERT_EQ(market.snapshot()->offers.size(), 1u) << "the seller's offer stands";
  // A copy of the id, because the snapshot it comes from changes with later answers while the id
  // is used to the end of the test.
  const std::string offerId = market.snapshot()->offers.front().id;

  // 30 gold pays for four of the ten at 7 gold each.
  hero().gold = 30;
  market.setMode(MarketScreenState::Mode::browse);
  auto panel = root->npcs().panel();
  ASSERT_TRUE(panel.has_value());
  ASSERT_EQ(panel->options.size(), 1u);
  EXPECT_NE(panel->options.front().find("7 gold each (10 left)"), std::string::npos) << panel->options.front();
  ASSERT_TRUE(key(digit(1)));
  ASSERT_TRUE(market.typing());
  ASSERT_TRUE(market.fillEntry().active());
  // The smaller of what is left and what the purse pays for: 30 / 7 gives 4, and the offer has 10.
  EXPECT_EQ(market.fillEntry().maximum(), 4);
  panel = root->npcs().panel();
  EXPECT_NE(panel->text.find("your gold pays for 4"), std::string::npos) << panel->text;
  EXPECT_TRUE(panel->options.empty()) << "digits type, they pick nothing";

  // Five is past what the gold pays for: the digit is refused, zero stays in the entry.
  EXPECT_FALSE(market.onTypedKey(digit(5)));
  type("0");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_TRUE(market.fillEntry().active());
  EXPECT_EQ(market.error(), "Type an amount from 1 to 4");
  ASSERT_TRUE(key(engine::LogicalKey::backspace));
  type("3");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(market.typing());
  EXPECT_FALSE(market.error().has_value()) << market.error().value_or("");
  // 30 - 21 leaves 9, and the offer goes from 10 to 7.
  EXPECT_EQ(hero().gold, 30 - 3 * 7) << "three paid for";
  ASSERT_EQ(market.snapshot()->offers.size(), 1u);
  EXPECT_EQ(market.snapshot()->offers.front().remainingQuantity, 7);
  // Bought goods wait in the inbox until they are collected, so the bag is counted only after
  // this.
  ASSERT_TRUE(market.collectInbox());
  EXPECT_EQ(heldInBag(item), 3) << "the three bought came as a parcel";

  // Gold lost while the amount is typed: refused before anything is sent.
  hero().gold = 14;
  // 14 gold pays for exactly two at 7, so the 2 is accepted as it is typed. The purse then drops
  // to 13, and only the check on Enter can catch it.
  ASSERT_TRUE(market.beginFill(offerId));
  type("2");
  hero().gold = 13;
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_EQ(market.error(), "Not enough gold for 2 at 7 gold each");
  // Unlike a zero, which leaves the entry open to be corrected, a purse that has shrunk ends the
  // entry.
  EXPECT_FALSE(market.typing());
  EXPECT_EQ(market.snapshot()->offers.front().remainingQuantity, 7) << "nothing was bought";

  // Too little gold for one: refused at the pick, with the price.
  hero().gold = 6;
  // Here beginFill returns false, since nothing was opened or sent: 6 gold does not pay for one at
  // 7.
  EXPECT_FALSE(market.beginFill(offerId));
  EXPECT_FALSE(market.typing());
  EXPECT_EQ(market.error(), "Not enough gold: one costs 7 gold");

  // Gold for one fills one at once; the world refuses an amount the purse
  // cannot pay for, and its reason is shown.
  hero().gold = 7;
  // With a maximum of one there is no amount to choose, so the purchase is made without an entry.
  // It takes the purse from 7 to 0 and the offer from 7 to 6.
  ASSERT_TRUE(market.beginFill(offerId));
  EXPECT_FALSE(market.typing());
  EXPECT_EQ(hero().gold, 0);
  EXPECT_EQ(market.snapshot()->offers.front().remainingQuantity, 6);
  // Calling fill directly goes round the purse check that beginFill makes, so the request for two
  // reaches the world with an empty purse. The call returns true and the world's reason appears in
  // error().
  ASSERT_TRUE(market.fill(offerId, 2));
  EXPECT_EQ(market.error(), "insufficient_gold");
  EXPECT_EQ(market.snapshot()->offers.front().remainingQuantity, 6);

  // An offer to buy five is filled from the bag, up to what the bag holds;
  // Escape leaves the entry with nothing sold.
  solo->world().actorState("seller")->gold = 1'000;
  // The gold just given to the seller covers the whole offer, 5 at 9 gold each, which is 45.
  sim::CreateMarketplaceBuyOfferIntent buy;
  buy.actorId = "seller";
  buy.requestId = "seller-2";
  buy.itemClassId = item;
  buy.quantity = 5;
  buy.unitPriceGold = 9;
  (void)solo->submit(buy);
  ASSERT_TRUE(market.browse());
  std::string buyId;
  // The earlier sell offer is still listed with 6 left, so the new one is found by its side and
  // not by its position.
  for (const sim::MarketplaceOffer& o : market.snapshot()->offers) {
    if (o.side == sim::MarketplaceSide::buy) buyId = o.id;
  }
  ASSERT_FALSE(buyId.empty()) << "the seller's offer to buy stands";
  ASSERT_TRUE(market.beginFill(buyId));
  // The smaller of the 5 wanted and the 3 held. The single item bought at 7 gold was not
  // collected, so it does not count.
  EXPECT_EQ(market.fillEntry().maximum(), 3) << "the three in the bag";
  EXPECT_NE(root->npcs().panel()->text.find("to sell at 9 gold each"), std::string::npos) << root->npcs().panel()->text;
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(market.typing());
  EXPECT_EQ(heldInBag(item), 3);
  ASSERT_TRUE(market.beginFill(buyId));
  type("2");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(market.error().has_value()) << market.error().value_or("");
  EXPECT_EQ(heldInBag(item), 1) << "two sold into the offer";
}

TEST_F(ScreenPlay, AStackIsWithdrawnByATypedAmountAndEscapeKeepsTheStashOpen) {
  const std::int64_t item = fiveDepositedAtTheCityStash();
  ASSERT_GT(item, 0) << "the city's stash and a stackable marketable item";
  StashScreenState& screen = root->stashScreen();
  ASSERT_TRUE(screen.snapshot().has_value());
  // The helper does not clear the bag first, so this makes sure that the hero holds none of its
  // own. The counts below depend on it.
  ASSERT_EQ(heldInBag(item), 0);
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_FALSE(screen.showingBag());
  const sim::StashTabSnapshot* tab = screen.activeTab();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->slots.front().has_value());
  ASSERT_EQ(tab->slots.front()->count, 5);

  // The stack asks how many, offering all five; a typed 9 passes the stack and is refused.
  ASSERT_TRUE(key(digit(1)));
  ASSERT_TRUE(screen.typing());
  EXPECT_EQ(screen.amountEntry().text(), "5");
  EXPECT_NE(root->npcs().panel()->text.find("How many to withdraw"), std::string::npos);
  type("2");
  EXPECT_EQ(screen.amountEntry().text(), "2") << "the first digit replaces the offered amount";
  // A 9 after the 2 would make 29, over the stack of 5. It is refused but still handled, so it
  // does not act as a row pick.
  EXPECT_TRUE(key(digit(9))) << "swallowed while typing";
  EXPECT_EQ(screen.amountEntry().text(), "2");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_FALSE(screen.typing());
  EXPECT_EQ(heldInBag(item), 2);
  // The tab is fetched again, because the withdrawal changed the stash and the earlier pointer
  // should not be relied on.
  tab = screen.activeTab();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->slots.front().has_value());
  EXPECT_EQ(tab->slots.front()->count, 3) << "the rest stays in the stash";

  // Escape leaves the entry and keeps the stash open; Enter on the offer takes the rest.
  ASSERT_TRUE(key(digit(1)));
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(screen.typing());
  EXPECT_TRUE(screen.isOpen());
  EXPECT_EQ(heldInBag(item), 2);
  ASSERT_TRUE(key(digit(1)));
  // The offer follows what is left in the stack: 5 - 2 = 3.
  EXPECT_EQ(screen.amountEntry().text(), "3");
  ASSERT_TRUE(key(engine::LogicalKey::enter));
  EXPECT_EQ(heldInBag(item), 5);
}

TEST_F(ScreenPlay, KeysHeldWhileAnAmountIsTypedNeitherWalkTheHeroNorCast) {
  ASSERT_GT(fiveDepositedAtTheCityStash(), 0);
  StashScreenState& screen = root->stashScreen();
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  ASSERT_TRUE(key(digit(1)));
  ASSERT_TRUE(screen.typing());
  // The root reports a focused text field while the amount is open and stops doing so once Escape
  // has ended it.
  EXPECT_TRUE(root->textFieldFocused());
  const std::int64_t x = hero().tileX(), y = hero().tileY();
  // The key the player holds down while typing is never a walk.
  engine::KeySet held{engine::LogicalKey::arrowDown};
  root->setHeldKeys(&held);
  // One second of play with the key held, so a walk would have had time to show as a change of
  // tile.
  frames(60);
  // The root was given the address of a local set and outlives this function, so the pointer is
  // taken back before the set goes out of scope.
  root->setHeldKeys(nullptr);
  EXPECT_EQ(hero().tileX(), x);
  EXPECT_EQ(hero().tileY(), y);
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  EXPECT_FALSE(screen.typing());
  EXPECT_FALSE(root->textFieldFocused());
}

TEST(PanelNumberEntry, DigitsStayWithinTheBoundsAndTheOfferedAmountIsReplaced) {
  // One entry opened with the bounds and the offer, the keys then typed, and the text and verdict
  // expected at the end. Without an offered value the entry opens empty.
  struct Case {
    const char* name;
    std::int64_t minimum;
    std::int64_t maximum;
    std::optional<std::int64_t> offered;
    std::string typed;  // 'b' erases
    std::string shown;
    bool acceptable;
  };
  // "1001" under a bound of 100 grows to 1, 10 and 100, and the last 1 is dropped. "b3" on an
  // offered 45 erases to 4 and then appends, giving 43, because after an erase the rest no longer
  // counts as an offer to replace. In the last case 18 nines stay, since a nineteenth would pass
  // the 64-bit maximum; the bound has to be checked without computing a number that overflows.
  const std::vector<Case> cases{
      {"typed within", 1, 100, std::nullopt, "42", "42", true},
      {"a digit past the bound is refused", 1, 100, std::nullopt, "1001", "100", true},
      {"below the minimum", 1, 100, std::nullopt, "0", "0", false},
      {"empty", 1, 100, std::nullopt, "", "", false},
      {"erased to empty", 1, 100, std::nullopt, "7b", "", false},
      {"the offer stands", 1, 5, 5, "", "5", true},
      {"the first digit replaces the offer", 1, 5, 5, "3", "3", true},
      {"an erase keeps the rest of the offer", 1, 50, 45, "b3", "43", true},
      {"an offer past the bound is not offered", 1, 5, 9, "", "", false},
      {"a first digit past a small bound is refused", 1, 8, std::nullopt, "9", "", false},
      {"a digit past a small bound after an erase", 1, 5, 5, "b7", "", false},
      {"the market's top price and no further", 1, sim::MarketplaceAuthority::kMaxUnitPrice, std::nullopt,
       "1000000000000", "100000000000", true},
      {"the largest amount does not overflow", 1, std::numeric_limits<std::int64_t>::max(), std::nullopt,
       "99999999999999999999", "999999999999999999", true},
  };
  for (const Case& c : cases) {
    PanelNumberEntry entry;
    entry.begin(c.minimum, c.maximum, c.offered);
    for (const char ch : c.typed) {
      if (ch == 'b') {
        entry.erase();
      } else {
        (void)entry.typeDigit(ch - '0');
      }
    }
    EXPECT_EQ(entry.text(), c.shown) << c.name;
    EXPECT_EQ(entry.acceptable(), c.acceptable) << c.name;
    // An empty entry has no value, so there is nothing to hold against the bound.
    if (entry.value()) {
      EXPECT_LE(*entry.value(), c.maximum) << c.name;
    }
  }
  // begin was not called, so there are no bounds to type within.
  PanelNumberEntry closed;
  EXPECT_FALSE(closed.typeDigit(1)) << "nothing is typed into a closed entry";
}

TEST(PanelNumberEntry, KeysTypeEraseEndTheEntryOrAskTheScreenToConfirm) {
  using engine::LogicalKey;
  using Typed = PanelNumberEntry::Typed;
  PanelNumberEntry entry;
  EXPECT_EQ(entry.typeKey(LogicalKey::digit1), Typed::ignored) << "a closed entry takes nothing";
  // Without a third argument nothing is offered, and the first digit starts an empty text.
  entry.begin(1, 50);
  EXPECT_EQ(entry.typeKey(LogicalKey::digit4), Typed::taken);
  EXPECT_EQ(entry.typeKey(LogicalKey::digit7), Typed::taken);
  EXPECT_EQ(entry.typeKey(LogicalKey::digit1), Typed::ignored) << "471 would pass the bound";
  EXPECT_EQ(entry.text(), "47");
  EXPECT_EQ(entry.typeKey(LogicalKey::backspace), Typed::taken);
  EXPECT_EQ(entry.text(), "4");
  EXPECT_EQ(entry.typeKey(LogicalKey::keyA), Typed::ignored);
  // The entry only reports the confirmation and stays active. The screen must check the value and
  // then end the entry or keep it open, which is how a refused zero can stay in place.
  EXPECT_EQ(entry.typeKey(LogicalKey::enter), Typed::confirm);
  EXPECT_TRUE(entry.active()) << "what a confirmation does is the screen's";
  // Escape ends the entry and counts as taken, so a screen can tell that the key is used up and
  // need not close itself.
  EXPECT_EQ(entry.typeKey(LogicalKey::escape), Typed::taken);
  EXPECT_FALSE(entry.active());
}

TEST(HeroScreenControls, InstallingAndRemovingTheAltarPanelsKeepsTheStashOpeningTheStash) {
  engine::installQtEngineServices(dataFolder());
  const std::optional<Tile> stash = cityStashTile();
  ASSERT_TRUE(stash.has_value());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enter(sim::kCityFloorId, stash->x, stash->y + 1);
  // Shared rather than unique, because the controls below are handed the same pointer.
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->update(1.0 / 60);
  QWidget view;
  view.resize(1280, 720);
  Character& hero = root->population().hero();
  // The hook is there before any controls exist, so the later checks show that it survives both
  // their arrival and their removal.
  ASSERT_TRUE(hero.interactionPanels().openStash) << "the world root's own hook";

  // Closes the stash first, since the previous call left it open; otherwise the checks could pass
  // without the hook doing anything. A failed ASSERT leaves only this lambda, and the test goes on
  // after it.
  const auto stashOpens = [&](const char* when) {
    root->stashScreen().close();
    ASSERT_EQ(root->npcs().openPanelScreen(), nullptr) << when;
    const InteractionPanels panels = hero.interactionPanels();
    ASSERT_TRUE(panels.openStash) << when;
    panels.openStash(sim::kCityFloorId, stash->x, stash->y);
    EXPECT_TRUE(root->stashScreen().isOpen()) << when;
    EXPECT_TRUE(root->stashScreen().snapshot().has_value()) << when << ": the world answered";
    EXPECT_EQ(root->npcs().openPanelScreen(), &root->stashScreen()) << when;
  };
  // The callback gives no touch walk control for either value of its argument.
  auto* controls = new HeroScreenControls(root, &view, [](bool) { return std::optional<TouchWalkControl>(); });
  EXPECT_TRUE(hero.interactionPanels().openOfferAltar);
  EXPECT_TRUE(hero.interactionPanels().openSummonAltar);
  stashOpens("with the altar panels installed");
  // Deleted by hand in the middle of the test, because taking the panels down again is the step
  // being checked.
  delete controls;
  // Both altar hooks must be empty again, while the stash hook, which the controls did not bring,
  // still has to work.
  EXPECT_FALSE(hero.interactionPanels().openOfferAltar);
  EXPECT_FALSE(hero.interactionPanels().openSummonAltar);
  stashOpens("after the altar panels are removed");
}

TEST(StashScreenState, AnErrorWithoutAMessageIsSaidInWordsAndNoSenderSaysSo) {
  StashScreenState screen;
  // No ports are set yet, so there is nobody to send to: the opening fails on the spot and must
  // not leave the screen busy waiting for an answer.
  screen.openAt(100, 5, 5);
  EXPECT_EQ(screen.error(), "Not connected to server");
  EXPECT_FALSE(screen.busy());
  std::vector<sim::SimIntent> sent;
  // The clock is fixed at 42 so that the request id can be foretold, and the sender only records
  // what it is given.
  screen.setPorts({.send = [&](const sim::SimIntent& i) { sent.push_back(i); }, .nowMicros = [] { return 42; }});
  ASSERT_TRUE(screen.expandNextTab());
  ASSERT_EQ(sent.size(), 1u);
  const auto* expand = sent.front().as<sim::StashExpandIntent>();
  ASSERT_NE(expand, nullptr);
  // The refused opening took the first id.
  EXPECT_EQ(expand->requestId, "stash-42-2");
  // The floor passed to openAt is kept even though that opening could not be sent.
  EXPECT_EQ(expand->floorId, 100);
  // The recorder does not answer, so the screen stays busy until an event is applied by hand.
  EXPECT_TRUE(screen.busy());
  screen.applyEvent(sim::StashErrorEvent{"local", sim::StashResultCode::notNearStash, std::nullopt});
  EXPECT_FALSE(screen.busy());
  EXPECT_EQ(screen.error(), "Stand beside the stash to use it");
  // When the event carries a message, that text is shown in place of the words for its code;
  // without one, as above, the code decides the words.
  screen.applyEvent(sim::StashErrorEvent{"local", sim::StashResultCode::invalidTab, std::string("store failed")});
  EXPECT_EQ(screen.error(), "store failed");
}

}  // namespace
}  // namespace quill::client
