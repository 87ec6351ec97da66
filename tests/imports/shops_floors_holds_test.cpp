// Shops, the two floor readers and the held weapon holds.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>

#include "catalog_fixture.h"
#include "imports/content_json.h"
#include "imports/coop_world_content.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "imports/held_weapon_holds.h"
#include "imports/item_catalog.h"
#include "imports/shop_catalog.h"
#include "sim/map/tile_collision.h"

namespace quill::sim {
namespace {

using testing::CatalogTest;

// Sell groups are turned into offers by looking up the items of each group, so the item catalog
// must be filled before a test loads shops. Items 11 and 12 share group 1, and 13 is alone in
// group 2.
class ShopTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ItemImport::ingestDocument(R"({"items": [{"id": 11, "name": "a", "kind": "weapon", "group": 1},
                                             {"id": 12, "name": "b", "kind": "weapon", "group": 1},
                                             {"id": 13, "name": "c", "kind": "ring", "group": 2}]})",
                               "i.json", false);
  }
};

TEST_F(ShopTest, VendorsOffersCurrenciesAndSellGroups) {
  ShopImport::loadFromJsonString(R"({"vendors": {
      "ulf": {"offers": [{"itemId": 12, "price": 99}, {"itemId": 5, "currency": "coins", "lands": ["", 3]}],
              "sellGroups": [{"itemGroup": 1, "price": 40}, {"itemGroup": 0, "price": 5}, {"itemGroup": 2, "price": 0}]},
      "personal": {"title": "Coins", "offers": [{"itemId": 5, "price": 2}, {"itemId": 6, "currency": "gold", "lands": ["mainland"]}]}}})");
  const ShopVendorDef* ulf = ShopImport::forVendor(ShopVendor::ulf);
  ASSERT_NE(ulf, nullptr);
  // A vendor without a title is shown under its key.
  EXPECT_EQ(ulf->title, "ulf");
  // Two offers are written out and one comes from the sell groups. Group 1 holds 11 and 12, but 12
  // already has its own offer at 99, which wins over the group price of 40. Group 2 has a price of
  // 0 and so adds nothing for item 13, and group 0 has no members.
  ASSERT_EQ(ulf->offers.size(), 3u);
  EXPECT_EQ(ulf->offers[0], (ShopOffer{12, 99, 1, ShopCurrency::gold, std::nullopt}));
  // The gaps are filled rather than refused: no price reads as 0 and the unknown currency "coins"
  // as gold. The lands list holds no usable name, so it counts as no list.
  EXPECT_EQ(ulf->offers[1], (ShopOffer{5, 0, 1, ShopCurrency::gold, std::nullopt}));
  EXPECT_EQ(ulf->offers[2], (ShopOffer{11, 40, 1, ShopCurrency::gold, std::nullopt})) << "item 12 is offered once";
  const ShopVendorDef* personal = ShopImport::forVendor(ShopVendor::personal);
  ASSERT_NE(personal, nullptr);
  // The default currency depends on the vendor: the personal shop falls back to quillCoins where
  // ulf falls back to gold. A currency written in the offer still decides, as the next offer
  // shows.
  EXPECT_EQ(personal->offers[0].currency, ShopCurrency::quillCoins);
  EXPECT_EQ(personal->offers[1].currency, ShopCurrency::gold);
  EXPECT_EQ(personal->offers[1].lands, std::vector<std::string>{"mainland"});
  // The price list expands the sell groups too, so it finds item 11 at 40 although no offer in the
  // text names it.
  EXPECT_EQ(ShopBalanceData::offerFor("ulf", 11)->price, 40);
  EXPECT_FALSE(ShopImport::isLoaded()) << "a text load is not a load from the assets";
}

TEST_F(ShopTest, GroupRulesAndLands) {
  const auto rules = ShopBalanceData::parseGroupPriceRules(
      Json::parse(R"([{"itemGroup": 1, "price": 10}, {"itemGroup": -1, "price": 10}, {"price": 3}, 7])"));
  // A negative group and an entry that is no object are dropped. A rule without a group is kept as
  // group 0, although such a rule brings no offers when a vendor is built.
  EXPECT_EQ(rules, (std::vector<ShopGroupPriceRule>{{1, 10}, {0, 3}}));
  EXPECT_TRUE(ShopBalanceData::parseGroupPriceRules(Json::parse("{}")).empty());
  EXPECT_EQ(ShopBalanceData::parseLands(Json::parse(R"(["", "kemet", 4])")), std::vector<std::string>{"kemet"});
  // A list with nothing usable in it becomes nullopt, not an empty list. The difference matters:
  // nullopt means sold everywhere, while a list allows only the lands it names.
  EXPECT_EQ(ShopBalanceData::parseLands(Json::parse(R"([""])")), std::nullopt);
  EXPECT_EQ(ShopBalanceData::parseLands(Json::parse("3")), std::nullopt);

  // One combination of an offer's lands and the buyer's land. Either side may be absent, and the
  // two absences mean different things.
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> lands;
    std::optional<std::string> landId;
    bool allowed;
  };
  // Without a list even a buyer in no land may buy; with a list, a buyer in no land is refused.
  const Case cases[] = {
      {"no list, a land", std::nullopt, "kemet", true},
      {"no list, no land", std::nullopt, std::nullopt, true},
      {"a list naming the land", std::vector<std::string>{"north", "kemet"}, "kemet", true},
      {"a list without it", std::vector<std::string>{"north"}, "kemet", false},
      {"a list and no land", std::vector<std::string>{"north"}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShopBalanceData::landsAllow(c.lands, c.landId), c.allowed) << c.name;
    // The offer's own check has to agree with the static rule, so both run on the same rows.
    EXPECT_EQ((ShopOffer{1, 1, 1, ShopCurrency::gold, c.lands}).soldInLand(c.landId), c.allowed) << c.name;
  }
}

TEST_F(ShopTest, BrokenVendorFailsTheLoadNamingItAndKeepsTheVendorsBefore) {
  // The broken vendor stands between two good ones, which shows where reading stops: ulf is
  // stored, "bad" fails for want of an itemId, and "late" is never reached by ShopImport.
  put("assets/import/shops.json",
      R"({"vendors": {"ulf": {"offers": [{"itemId": 11}]}, "bad": {"offers": [{"price": 3}]},
                                                 "late": {}}})");
  ShopImport::load();
  EXPECT_FALSE(ShopImport::isLoaded());
  EXPECT_EQ(ShopImport::lastError(), "assets/import/shops.json: vendor \"bad\": offer #0 has no \"itemId\"");
  EXPECT_NE(ShopImport::vendors().get("ulf"), nullptr);
  EXPECT_EQ(ShopImport::vendors().get("late"), nullptr);
  EXPECT_NE(ShopBalanceData::vendors().get("late"), nullptr) << "the price list read the whole file";
  // A price written as text fails the load as well. ShopImport reports such faults through
  // lastError and doesn't throw, so each load here is followed by a look at its state.
  put("assets/import/shops.json", R"({"vendors": {"ulf": {"offers": [{"itemId": 11, "price": "9"}]}}})");
  ShopImport::load();
  EXPECT_EQ(ShopImport::lastError(),
            "assets/import/shops.json: vendor \"ulf\": \"price\" must be a number, not a text");
  // A document that is a list is not an error. The load succeeds with no vendors, and those of the
  // earlier loads are gone.
  put("assets/import/shops.json", "[1]");
  ShopImport::load();
  EXPECT_TRUE(ShopImport::isLoaded());
  EXPECT_TRUE(ShopImport::vendors().empty());
}

// The groups are expanded while the shops load, against the catalog as it is at that moment. With
// no items yet, group 1 is empty and the vendor gets no offers, so items have to be loaded before
// shops.
TEST_F(CatalogTest, ShopsLoadedBeforeTheItemsHaveNoSellGroupOffers) {
  ShopImport::loadFromJsonString(R"({"vendors": {"ulf": {"sellGroups": [{"itemGroup": 1, "price": 4}]}}})");
  EXPECT_TRUE(ShopImport::forVendor(ShopVendor::ulf)->offers.empty());
}

// Cells are stored row by row, so the index is y * 4 + x. In the items layer 2009 has index 0,
// tile (0,0), and 2002 has index 11, tile (3,2), since 2 * 4 + 3 is 11. The stairs of the floors
// below are kept or dropped by these two tiles.
constexpr const char* kFloorMap = R"({"width": 4, "height": 3, "layers": [
    {"class": "ground", "data": [3901,3901,3901,3901, 3901,3901,3901,3901, 3901,3901,3901,3901]},
    {"class": "obstacles", "data": [0,0,0,0, 0,0,0,0, 0,0,0,0]},
    {"class": "items", "data": [2009,0,0,0, 0,0,0,0, 0,0,0,2002]}]})";

// Both floors share one map. Floor 100 has two stairs on tile (0,0) that differ only in their
// facing, and a teleport on a tile without any stair. Floor 101 leaves out name and start to bring
// out the defaults.
constexpr const char* kFloors = R"({"floors": [
    {"id": 100, "name": "City", "map": "assets/maps/a.json", "zones": "assets/maps/a_zones.json", "creatures": [5],
     "start": {"x": 1, "y": 1},
     "stairs": [{"x": 0, "y": 0, "dir": "down", "facing": "south", "toFloor": 101, "toX": 3, "toY": 2},
                {"x": 0, "y": 0, "dir": "down", "toFloor": 101, "toX": 3, "toY": 2},
                {"x": 2, "y": 1, "dir": "up", "kind": "teleport", "toFloor": 101, "toX": 1, "toY": 1, "opensInstance": "cave"}],
     "levelGates": [{"x": 2, "y": 2, "requiredLevel": 5, "requiresFlag": ""}],
     "teleportStones": [{"id": "s1", "name": "  ", "goldPrice": 2000000, "x": 1, "y": 1}],
     "indoorAreas": [{"x": 1, "y": 0, "width": 2, "height": 2}]},
    {"id": 101, "map": "assets/maps/a.json", "zones": "",
     "stairs": [{"x": 3, "y": 2, "dir": "up", "toFloor": 100, "toX": 0, "toY": 0}]}]})";

TEST_F(CatalogTest, ClientFloorCatalogDropsStairsWithoutTheirTile) {
  put("assets/import/dungeon_floors.json", kFloors);
  put("assets/maps/a.json", kFloorMap);
  put("assets/import/tile_collision.json", R"({"gids": {"7": "collide"}})");
  DungeonFloors::load();
  // Fatal checks come before the lines that index or dereference, so a wrong count is reported and
  // not followed by a crash.
  ASSERT_EQ(DungeonFloors::floors().size(), 2u);
  const DungeonFloor* city = DungeonFloors::city();
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(city->name, "City");
  ASSERT_EQ(city->stairs.size(), 2u) << "the stair facing west has no west gid on its tile";
  EXPECT_EQ(city->stairs[0].facing, "south");
  // The teleport stays although tile (2,1) is empty in the items layer: only real stairs need
  // their tile.
  EXPECT_TRUE(city->stairs[1].isTeleport());
  // An empty flag means that no flag is required, and a name of blanks falls back to "Warp Stone"
  // just as if it held nothing. The price of 2000000 is cut to the ceiling of 999999.
  EXPECT_EQ(city->levelGates[0].requiresFlag, std::nullopt);
  EXPECT_EQ(city->teleportStones[0].name, "Warp Stone");
  EXPECT_EQ(city->teleportStones[0].goldPrice, 999999);
  ASSERT_EQ(city->indoorAreas.size(), 1u);
  EXPECT_EQ(city->indoorAreas[0], (IndoorArea{.x = 1, .y = 0, .width = 2, .height = 2}));
  EXPECT_FALSE(city->indoor) << "a town with a house is still open to the sky";
  // The area's tiles, its edges included, and none beside it.
  for (const auto& [x, y, inside] :
       {std::tuple{1, 0, true}, {2, 1, true}, {0, 0, false}, {3, 0, false}, {1, 2, false}, {1, -1, false}}) {
    EXPECT_EQ(city->indoorAreas[0].contains(x, y), inside) << x << "," << y;
  }
  // The largest int64 minus -5 does not fit in 64 bits. A containment check built on that
  // difference could wrap round to a negative number and take the point for one inside.
  EXPECT_FALSE(
      (IndoorArea{.x = -5, .y = 0, .width = 3, .height = 1}.contains(std::numeric_limits<std::int64_t>::max(), 0)))
      << "no distance overflows into the area";
  EXPECT_TRUE(DungeonFloors::byId(101)->indoorAreas.empty());
  EXPECT_EQ(DungeonFloors::byId(101)->name, "Floor");
  // Floor 101 has no "start", so x takes the default of 10, although its map is only 4 tiles wide.
  EXPECT_EQ(DungeonFloors::byId(101)->x, 10);
  // The stones of the floors can be looked up by their id alone, and each one knows the floor it
  // stands on.
  EXPECT_EQ(TeleportStoneCatalog::byId("s1")->floorId, 100);
  // Loading the floors also installs the tile collision table, so there is no separate call for it
  // here.
  EXPECT_EQ(TileCollision::instance().kindForGid(7), TileCollisionKind::collide);
  EXPECT_EQ(DungeonFloors::stairDownId(), 2001);
  EXPECT_EQ(DungeonFloors::cityFloorId(), 100);
}

// The floors are loaded again for every world built, and a map read once is
// not parsed again: a map whose text changed between loads must still be read
// anew, its stairs kept or dropped by what it holds now, and a map that no
// longer parses must fail the load however often it parsed before.
TEST_F(CatalogTest, ClientFloorCatalogReadsAChangedMapAgain) {
  put("assets/import/dungeon_floors.json", kFloors);
  put("assets/maps/a.json", kFloorMap);
  DungeonFloors::load();
  ASSERT_EQ(DungeonFloors::city()->stairs.size(), 2u);
  ASSERT_EQ(DungeonFloors::byId(101)->stairs.size(), 1u);
  std::string withoutStairs = kFloorMap;
  // Each number occurs once in the map text and is four characters long, so replacing four
  // characters at the first hit removes just that tile and leaves valid JSON.
  for (const char* gid : {"2009", "2002"}) withoutStairs.replace(withoutStairs.find(gid), 4, "0");
  // The map loses its stair tiles and then gets them back, under the same path each time.
  // Remembering maps by path alone would fail the first round with the old counts of 2 and 1
  // instead of 1 and 0.
  for (const auto& [text, city, lower] : {std::tuple{withoutStairs, 1u, 0u}, {std::string(kFloorMap), 2u, 1u}}) {
    put("assets/maps/a.json", text);
    DungeonFloors::load();
    EXPECT_EQ(DungeonFloors::city()->stairs.size(), city) << "the teleport stays, a stair goes with its tile";
    EXPECT_EQ(DungeonFloors::byId(101)->stairs.size(), lower);
  }
  // The text breaks off after "layers", so it can't be parsed. Falling back on the copy that
  // parsed before would hide this.
  put("assets/maps/a.json", R"({"width": 4, "layers": )");
  EXPECT_THROW(DungeonFloors::load(), ContentError);
  // After the failed load the good text must load again, which shows that the failure leaves
  // nothing behind that blocks later loads.
  put("assets/maps/a.json", kFloorMap);
  DungeonFloors::load();
  EXPECT_EQ(DungeonFloors::city()->stairs.size(), 2u);
}

TEST_F(CatalogTest, ClientFloorCatalogWantsWholeNumbersAndRequiredKeys) {
  put("assets/maps/a.json", kFloorMap);
  // Each message leads from the file to the floor and then to the fault. "zones" may be empty but
  // not left out. The id 100.0 is refused for the way it is written, though its value is whole. An
  // area's size of 0 and a missing size are reported as different faults.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"floors": [{"id": 100.0, "map": "assets/maps/a.json", "zones": ""}]})",
       "assets/import/dungeon_floors.json: floor 100.0: \"id\" must be a whole number, not the number 100.0"},
      {R"({"floors": [{"id": 100, "map": "assets/maps/a.json"}]})",
       "assets/import/dungeon_floors.json: floor 100: missing \"zones\""},
      {R"({"floors": [{"id": 100, "map": "assets/maps/none.json", "zones": ""}]})",
       "assets/import/dungeon_floors.json: floor 100: Asset not found: assets/maps/none.json"},
      {R"({"floors": [{"id": 100, "map": "assets/maps/a.json", "zones": "",
                       "indoorAreas": [{"x": 1, "y": 1, "width": 0, "height": 2}]}]})",
       "assets/import/dungeon_floors.json: floor 100: indoorAreas[]: width and height must be at least one tile"},
      {R"({"floors": [{"id": 100, "map": "assets/maps/a.json", "zones": "",
                       "indoorAreas": [{"x": 1, "y": 1, "width": 2}]}]})",
       "assets/import/dungeon_floors.json: floor 100: missing \"height\""},
  };
  for (const auto& [text, message] : cases) {
    put("assets/import/dungeon_floors.json", text);
    try {
      // DungeonFloors::load throws on bad content, unlike the item and shop loads, which keep the
      // message in lastError.
      DungeonFloors::load();
      FAIL() << text;
    } catch (const ContentError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(CatalogTest, MissingCollisionFileInstallsAnEmptyTable) {
  // A table with one entry is installed first. Without it the check at the end would also pass if
  // the load left the table alone, because it would have been empty all along.
  TileCollision::install(TileCollision::fromJson(Json::parse(R"({"gids": {"7": "walk"}})")));
  put("assets/import/dungeon_floors.json", R"({"floors": []})");
  DungeonFloors::load();
  EXPECT_TRUE(TileCollision::instance().empty());
}

TEST_F(CatalogTest, CityPortalRegistrationAndFloorMigration) {
  put("assets/import/dungeon_floors.json", kFloors);
  put("assets/maps/a.json", kFloorMap);
  DungeonFloors::load();
  DungeonFloors::setCityEntryPortal("inst_cave_1", -1000, 5, 6, 99, 97);
  DungeonFloors::setCityEntryPortal("inst_cave_2", -1016, 5, 6, 99, 97);
  const auto& stairs = DungeonFloors::city()->stairs;
  // Before the calls the city has one real stair and the file's "cave" teleport. The first portal
  // takes the place of that teleport and the second the place of the first, so the count stays at
  // 2.
  ASSERT_EQ(stairs.size(), 2u) << "the file's instance teleport goes too, one portal stays";
  EXPECT_EQ(stairs.back().opensInstance, "inst_cave_2");
  DungeonFloors::clearCityEntryPortal();
  // Clearing removes the portal and doesn't bring the file's teleport back: only the real stair is
  // left.
  EXPECT_EQ(DungeonFloors::city()->stairs.size(), 1u);
  // The old numbers 1 and -2 are led to the city floor. Other numbers pass through unchanged, even
  // 55, which no loaded floor has.
  EXPECT_EQ(DungeonFloors::migrateFloorId(1), 100);
  EXPECT_EQ(DungeonFloors::migrateFloorId(-2), 100);
  EXPECT_EQ(DungeonFloors::migrateFloorId(55), 55);
  DungeonFloor generated;
  generated.id = 100;
  generated.name = "Generated";
  // Registering a floor under an id already in use replaces the old one. The count stays 2, but
  // the new floor goes to the end of the list, so positions in it shift.
  DungeonFloors::registerFloor(generated);
  EXPECT_EQ(DungeonFloors::floors().back().name, "Generated");
  EXPECT_EQ(DungeonFloors::floors().size(), 2u);
  DungeonFloors::reset();
  EXPECT_EQ(DungeonFloors::migrateFloorId(-2), -2) << "no floors loaded";
  // No floors are loaded any more at this point, so these answers rest on the item number alone.
  EXPECT_TRUE(DungeonFloors::isFixedMapItem(4767));
  EXPECT_FALSE(DungeonFloors::isFixedMapItem(6110));
  EXPECT_TRUE(DungeonFloors::isFixedMapItem(3833));
  EXPECT_TRUE(DungeonFloors::isFixedMapItem(4150));
  EXPECT_FALSE(DungeonFloors::isFixedMapItem(2151));
}

TEST(HeadlessFloorsTest, SimulationReaderIsLenientAboutNumbersAndZones) {
  const auto map = std::make_shared<const CachedFloorMap>(parseTiledMapJson(kFloorMap));
  // The loader ignores the path and hands out one parsed map, so the reader runs without any
  // assets on disk.
  const FloorMapLoader loader = [&](const std::string&) { return map; };
  // This reader takes what the client catalog refuses: an id of 100.0 and a floor without "zones".
  // The start x of 2.9 is cut to 2, and the absent y becomes 10.
  const auto entries = HeadlessFloorRegistry::fromJson(
      Json::parse(R"({"cityFloorId": 100, "floors": [{"id": 100.0, "map": "m", "start": {"x": 2.9},
          "stairs": [{"x": 3, "y": 2, "dir": "up", "toFloor": 101, "toX": 1, "toY": 1},
                     {"x": 3, "y": 2, "dir": "up", "kind": "teleport", "toFloor": 102, "toX": 1, "toY": 1},
                     {"x": 1, "y": 1, "dir": "up", "toFloor": 101, "toX": 1, "toY": 1}]}]})"),
      loader, "f.json");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, 100);
  EXPECT_EQ(entries[0].zones, "");
  EXPECT_EQ(entries[0].x, 2);
  EXPECT_EQ(entries[0].y, 10);
  // Of three links two stay. The stair at (3,2) has its tile 2002, the teleport needs none, and
  // the stair at (1,1) is dropped because its tile is empty.
  ASSERT_EQ(entries[0].stairs.size(), 2u);
  // Two links share this tile, so the order in the file decides: the one to 101 is listed before
  // the one to 102.
  EXPECT_EQ(entries[0].stairAt(3, 2)->toFloor, 101) << "the first link of a tile";
  // fromJson only returns the entries and installs nothing, so the shared floor table still
  // doesn't know floor 100.
  EXPECT_EQ(DungeonFloorsBalance::byId(100), nullptr);
  // Leniency ends at text: a city id in quotes throws, though 100.0 would pass as a number.
  EXPECT_THROW((void)HeadlessFloorRegistry::fromJson(Json::parse(R"({"cityFloorId": "100"})"), loader, "f.json"),
               ContentError);
}

TEST(HeadlessFloorsTest, CoopContentNeedsMapsButNotZones) {
  CatalogMap<std::string, std::string> files;
  files.insert_or_assign("assets/maps/a.json", kFloorMap);
  const std::string floors =
      R"({"floors": [{"id": 100, "map": "assets/maps/a.json", "zones": "assets/maps/z.json"}, 7]})";
  // Listing the paths skips the bare 7, while building the content from the same text throws on
  // it. A list of paths is therefore no proof that the floors are valid.
  EXPECT_EQ(CoopWorldContent::requiredPaths(floors),
            (std::vector<std::string>{"assets/maps/a.json", "assets/maps/z.json"}));
  EXPECT_THROW((void)CoopWorldContent::fromFiles(floors, files), ContentError) << "every floor must be an object";
  const std::string one = R"({"floors": [{"id": 100, "map": "assets/maps/a.json", "zones": "assets/maps/z.json"}]})";
  const CoopWorldContent content = CoopWorldContent::fromFiles(one, files);
  // The zones file is named by the floor but not among the files. That is no error; the floor just
  // has no zones, and once the file is added it gets its entry.
  EXPECT_TRUE(content.zonesByFloor.empty());
  ASSERT_NE(content.mapFor("assets/maps/a.json"), nullptr);
  files.insert_or_assign("assets/maps/z.json", R"({"spawns": []})");
  EXPECT_EQ(CoopWorldContent::fromFiles(one, files).zonesByFloor.size(), 1u);
  try {
    (void)CoopWorldContent::fromFiles(R"({"floors": [{"id": 100, "map": "assets/maps/b.json"}]})", files);
    FAIL();
  } catch (const MissingWorldFileError& e) {
    EXPECT_STREQ(e.what(), "Missing world file: assets/maps/b.json");
  }
  // The root must be an object. An empty one is accepted and simply needs no files.
  EXPECT_THROW((void)CoopWorldContent::requiredPaths("[]"), ContentError);
  EXPECT_TRUE(CoopWorldContent::requiredPaths("{}").empty());
}

TEST_F(CatalogTest, HeldWeaponHolds) {
  // Family names match by exact case, so "Sword" is skipped and its 99 can't overwrite the hold of
  // "sword". That is also why only two holds are counted further down.
  put("assets/import/held_weapon_holds.json", R"({"families": {
      "sword": {"mainHand": {"handX": 10, "handY": 20.5, "gripX": "7", "rotationDegrees": 45, "mirrorVertical": true}},
      "Sword": {"mainHand": {"handX": 99}},
      "dagger": {"mainHand": {"handX": 1}, "offHand": {"handX": 2, "mirrorHorizontal": "true"}}}})");
  HeldWeaponHoldImport::load();
  ASSERT_TRUE(HeldWeaponHoldImport::isLoaded());
  const HeldWeaponClassPose sword = HeldWeaponHoldImport::forFamily(WeaponFamily::sword);
  EXPECT_EQ(sword.mainHand.hand, (HeldPoint{10, 20.5}));
  // The grip's x is the text "7", which is not read as a number, and its y is left out. Both take
  // their defaults, 6 and 13.
  EXPECT_EQ(sword.mainHand.grip, (HeldPoint{6, 13}));
  EXPECT_TRUE(sword.mainHand.mirrorVertical);
  // A family without an "offHand" uses its main hand hold for both hands.
  EXPECT_EQ(sword.offHand, sword.mainHand);
  // The text "true" is no bool and leaves the mirror off, without an error.
  EXPECT_FALSE(HeldWeaponHoldImport::forFamily(WeaponFamily::dagger).offHand.mirrorHorizontal);
  EXPECT_EQ(HeldWeaponHoldImport::holds().size(), 2u);
  // An unknown family and a family the file doesn't list, such as axe, get the same built-in pose,
  // so callers always have something to draw.
  const HeldWeaponClassPose fallback = HeldWeaponHoldImport::forFamily(std::nullopt);
  EXPECT_EQ(fallback.offHand.hand, (HeldPoint{6, 19}));
  EXPECT_EQ(HeldWeaponHoldImport::forFamily(WeaponFamily::axe), fallback);
}

// Strict here means the file itself: it has to exist and to parse. Its contents are read
// leniently, so "families" given as a list counts as a successful load with no holds.
TEST_F(CatalogTest, HeldWeaponHoldsAreStrict) {
  EXPECT_THROW(HeldWeaponHoldImport::load(), AssetNotFoundError);
  put("assets/import/held_weapon_holds.json", "{nope");
  EXPECT_THROW(HeldWeaponHoldImport::load(), ContentError);
  put("assets/import/held_weapon_holds.json", R"({"families": []})");
  HeldWeaponHoldImport::load();
  EXPECT_TRUE(HeldWeaponHoldImport::isLoaded());
  EXPECT_TRUE(HeldWeaponHoldImport::holds().empty());
}

}  // namespace
}  // namespace quill::sim
