/*
 * Checks the process-wide cache of parsed floor maps, both through GameMap's loading calls and
 * through FloorMapAssets itself, and then the worlds that are built on it. The MemoryAssets tests
 * feed the cache short texts from a bundle in memory and count reads and parses, so a hit, a miss,
 * a failed load or an eviction can be told apart. The FloorMapAssetsWorld tests build whole worlds
 * over the shipped pack. Cache, application bundle and catalogs are shared static state, so a test
 * that changes them has to put them back before the next one runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "components/game/map/boot_asset_preload.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/game_map.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// Each layer's data is a flat list, row by row. With width 2 the second entry is tile (1, 0), so
// item 6110 lies there and tile (0, 0) holds no item.
constexpr const char* kSmallMap = R"({"width": 2, "height": 1, "layers": [
    {"name": "ground", "data": [3922, 3922]},
    {"name": "items", "data": [0, 6110]}]})";

// A cache over texts of its own, emptied for each test.
struct MemoryAssets : ::testing::Test {
  // Shared with the cache, so a test can still add texts after SetUp and ask how many reads were
  // made.
  std::shared_ptr<sim::MemoryAssetBundle> bundle = std::make_shared<sim::MemoryAssetBundle>();
  void SetUp() override {
    // Changing the source alone would not empty the cache, since generated maps outlive such a
    // change.
    FloorMapAssets::clear();
    // The source key carries the running test's name, so a test does not pass for the same source
    // as the one before it.
    FloorMapAssets::useAssets(bundle, "memory:" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    bundle->put("assets/maps/small.json", kSmallMap);
  }
  // The world tests run in the same process and must not find these small maps in the cache.
  void TearDown() override { FloorMapAssets::clear(); }
};

TEST_F(MemoryAssets, ANameLoadedTwiceIsReadAndParsedOnce) {
  // The count runs on across tests, so only its growth from here says anything.
  const std::size_t parses = FloorMapAssets::parses();
  const auto first = GameMap::loadCacheEntry("assets/maps/small.json");
  const auto second = GameMap::loadCacheEntry("assets/maps/small.json");
  ASSERT_NE(first, nullptr);
  // Compares the pointers: both calls must hand out the same object, not two equal maps.
  EXPECT_EQ(first, second);
  EXPECT_EQ(FloorMapAssets::parses(), parses + 1);
  EXPECT_EQ(bundle->storeReads(), 1U);
  EXPECT_EQ(first->width, 2);
  EXPECT_TRUE(GameMap::cachedMapTileIsNonPvp("assets/maps/small.json", 1, 0));
  EXPECT_FALSE(GameMap::cachedMapTileIsNonPvp("assets/maps/small.json", 0, 0));
  // Asking about a map that is not cached answers false; it neither loads the map nor throws, even
  // though the bundle lacks this name.
  EXPECT_FALSE(GameMap::cachedMapTileIsNonPvp("assets/maps/never.json", 1, 0)) << "not cached";
}

TEST_F(MemoryAssets, AGeneratedNameMissingFromTheCacheIsAnErrorNamingIt) {
  try {
    (void)GameMap::loadCacheEntry("proc://inst-7/floor/2.json");
    FAIL() << "a generated map is never read from the assets";
  } catch (const std::logic_error& e) {
    // The whole message is compared, so its wording and the full name at its end are both fixed.
    EXPECT_STREQ(e.what(), "Procedural map missing from cache: proc://inst-7/floor/2.json");
  }
  // The name is refused with no read counted, so the error is the cache's own and not the bundle's
  // not-found error.
  EXPECT_EQ(bundle->storeReads(), 0U);
}

TEST_F(MemoryAssets, AFailedLoadKeepsNothingAndTheNextCallTriesAgain) {
  // A missing file and one that exists but cannot be read, further down, give different error
  // types, which callers can tell apart.
  EXPECT_THROW((void)GameMap::loadCacheEntry("assets/maps/absent.json"), sim::AssetNotFoundError);
  // The text breaks off inside the layers array, so the read succeeds and the parse fails.
  bundle->put("assets/maps/broken.json", "{\"width\": 2, \"layers\": [");
  EXPECT_ANY_THROW((void)GameMap::loadCacheEntry("assets/maps/broken.json"));
  // A failed load must leave no entry behind; a kept one would answer later calls in place of a
  // new try.
  EXPECT_EQ(FloorMapAssets::find("assets/maps/absent.json"), nullptr);
  EXPECT_EQ(FloorMapAssets::find("assets/maps/broken.json"), nullptr);
  bundle->putUnreadable("assets/maps/locked.json");
  EXPECT_THROW((void)GameMap::loadCacheEntry("assets/maps/locked.json"), sim::AssetReadError);

  // The bundle keeps texts it read; a fresh bundle with the mended file is read anew.
  auto mended = std::make_shared<sim::MemoryAssetBundle>();
  mended->put("assets/maps/broken.json", kSmallMap);
  // The bundle changes but the key stays the same. The load below therefore succeeds because the
  // failure was never stored, not because a new source emptied the cache.
  FloorMapAssets::useAssets(mended, FloorMapAssets::sourceKey());
  EXPECT_NE(GameMap::loadCacheEntry("assets/maps/broken.json"), nullptr);
}

TEST_F(MemoryAssets, PreloadReadsOnlyWhatIsNotCachedInListOrderAndStopsAtAFailure) {
  bundle->put("assets/maps/b.json", kSmallMap);
  (void)GameMap::loadCacheEntry("assets/maps/small.json");
  // Of the three names, small.json is cached already, the first b.json is read, and the second
  // b.json finds that result, so the count is 1.
  EXPECT_EQ(GameMap::preloadAssets({"assets/maps/small.json", "assets/maps/b.json", "assets/maps/b.json"}), 1U);
  EXPECT_EQ(bundle->storeReads(), 2U);
  bundle->put("assets/maps/c.json", kSmallMap);
  // The text of c.json is in the bundle, so its absence afterwards can only come from the stop at
  // missing.json.
  EXPECT_THROW((void)GameMap::preloadAssets({"assets/maps/missing.json", "assets/maps/c.json"}),
               sim::AssetNotFoundError);
  EXPECT_EQ(FloorMapAssets::find("assets/maps/c.json"), nullptr) << "what follows a failure waits for the next call";
}

TEST_F(MemoryAssets, AnotherSourceDropsTheAssetMapsAndKeepsTheGeneratedOnes) {
  const auto asset = GameMap::loadCacheEntry("assets/maps/small.json");
  auto generated = std::make_shared<const sim::CachedFloorMap>();
  FloorMapAssets::put("proc://inst-1/floor/1.json", generated);
  FloorMapAssets::useAssets(bundle, FloorMapAssets::sourceKey());
  EXPECT_EQ(FloorMapAssets::find("assets/maps/small.json"), asset) << "the same source keeps its maps";

  auto other = std::make_shared<sim::MemoryAssetBundle>();
  other->put("assets/maps/small.json", R"({"width": 5, "height": 1, "layers": [{"name": "ground", "data": [1,1,1,1,1]}]})");
  // A new key makes the cached asset maps stale, since the same name may now hold another text:
  // here small.json goes from width 2 to width 5.
  FloorMapAssets::useAssets(other, "memory:another pack");
  EXPECT_EQ(FloorMapAssets::find("assets/maps/small.json"), nullptr);
  EXPECT_EQ(FloorMapAssets::find("proc://inst-1/floor/1.json"), generated);
  EXPECT_EQ(GameMap::loadCacheEntry("assets/maps/small.json")->width, 5);
  EXPECT_EQ(asset->width, 2) << "a holder of the old map keeps it whole";
}

TEST_F(MemoryAssets, GeneratedMapsAreBoundedOldestFirst) {
  // The loop runs up to and including the limit, so it puts one map too many and inst-0, the
  // oldest, has to go.
  for (std::size_t i = 0; i <= FloorMapAssets::kMaxProcedural; ++i) {
    FloorMapAssets::put("proc://inst-" + std::to_string(i) + "/floor/1.json",
                        std::make_shared<const sim::CachedFloorMap>());
  }
  EXPECT_EQ(FloorMapAssets::proceduralCount(), FloorMapAssets::kMaxProcedural);
  EXPECT_EQ(FloorMapAssets::find("proc://inst-0/floor/1.json"), nullptr);
  EXPECT_NE(FloorMapAssets::find("proc://inst-1/floor/1.json"), nullptr);
  // Putting a name again makes it the newest.
  FloorMapAssets::put("proc://inst-1/floor/1.json", std::make_shared<const sim::CachedFloorMap>());
  // With inst-1 renewed, inst-2 is now the oldest, so it is the one this put pushes out.
  FloorMapAssets::put("proc://inst-new/floor/1.json", std::make_shared<const sim::CachedFloorMap>());
  EXPECT_NE(FloorMapAssets::find("proc://inst-1/floor/1.json"), nullptr);
  EXPECT_EQ(FloorMapAssets::find("proc://inst-2/floor/1.json"), nullptr);
  FloorMapAssets::remove("proc://inst-new/floor/1.json");
  EXPECT_EQ(FloorMapAssets::proceduralCount(), FloorMapAssets::kMaxProcedural - 1);
}

// The boss floor's stair is taken out of its cached map by name while the
// fight lasts: a map the cache read, or one handed in changeable, is patched
// where it lies, so every holder sees it; a read-only one is replaced by a
// patched copy and its holders keep the old.
TEST_F(MemoryAssets, AnItemsTileIsPatchedByTheNameOfItsCachedMap) {
  const auto asset = GameMap::loadCacheEntry("assets/maps/small.json");
  // Rows come before columns, so [0][1] is tile (1, 0). The -1 stands for a missing layer and
  // stops the test at the next line, before the layer is used again.
  const std::int32_t before = asset->layer("items") != nullptr ? (*asset->layer("items"))[0][1] : -1;
  ASSERT_GE(before, 0) << "the small map has an items layer";
  EXPECT_TRUE(GameMap::patchCachedItemsTile("assets/maps/small.json", 1, 0, 2009));
  EXPECT_EQ((*asset->layer("items"))[0][1], 2009) << "the holder sees the patch";
  // The result tells whether a tile changed, not whether the map was found: writing the value
  // already there gives false.
  EXPECT_FALSE(GameMap::patchCachedItemsTile("assets/maps/small.json", 1, 0, 2009)) << "nothing changed";
  EXPECT_TRUE(GameMap::patchCachedItemsTile("assets/maps/small.json", 1, 0, before));

  // Held through a pointer to a non-const map, which is what lets the cache patch it in place;
  // compare the make_shared of a const map further down.
  auto generated = std::make_shared<sim::CachedFloorMap>();
  generated->width = 3;
  generated->height = 2;
  generated->layers["items"] = sim::TileMatrix{{0, 2006, 0}, {0, 0, 0}};
  // A read-only view of the same object, standing for any other holder of the map.
  const std::shared_ptr<const sim::CachedFloorMap> held = generated;
  FloorMapAssets::put("proc://floor/9001.json", generated);
  EXPECT_TRUE(GameMap::patchCachedItemsTile("proc://floor/9001.json", 1, 0, 0));
  EXPECT_EQ((*held->layer("items"))[0][1], 0);
  EXPECT_EQ(FloorMapAssets::find("proc://floor/9001.json"), held);

  // Copied after the patch above, so this map has no item left and its tile (2, 1) starts at 0.
  auto readOnly = std::make_shared<const sim::CachedFloorMap>(*generated);
  FloorMapAssets::put("proc://floor/9002.json", readOnly);
  EXPECT_TRUE(GameMap::patchCachedItemsTile("proc://floor/9002.json", 2, 1, 2006));
  EXPECT_EQ((*readOnly->layer("items"))[1][2], 0) << "a read-only map is not written";
  // The name must be looked up again, because the patched copy took the entry and readOnly still
  // points at the old map.
  EXPECT_EQ((*FloorMapAssets::find("proc://floor/9002.json")->layer("items"))[1][2], 2006);

  struct Case {
    const char* name;
    std::int64_t x, y;
  };
  // The map is 3 by 2, so x = 3 and y = 2 are the first tiles outside it, and -1 lies just before
  // it. The last two names are not cached, and a patch does not load them.
  for (const Case& c : {Case{"proc://floor/9001.json", 3, 0}, Case{"proc://floor/9001.json", -1, 0},
                        Case{"proc://floor/9001.json", 0, 2}, Case{"proc://floor/9001.json", 0, -1},
                        Case{"proc://floor/404.json", 0, 0}, Case{"assets/maps/b.json", 0, 0}}) {
    EXPECT_FALSE(GameMap::patchCachedItemsTile(c.name, c.x, c.y, 7)) << c.name << " " << c.x << "," << c.y;
  }
  auto bare = std::make_shared<sim::CachedFloorMap>();
  bare->layers["ground"] = sim::TileMatrix{{1}};
  FloorMapAssets::put("proc://floor/9003.json", bare);
  EXPECT_FALSE(GameMap::patchCachedItemsTile("proc://floor/9003.json", 0, 0, 7)) << "no items layer";
}

TEST_F(MemoryAssets, ThePreloadKeepsAFailureAndGoesOnWithTheRest) {
  bundle->put("assets/maps/b.json", kSmallMap);
  // Three maps take three steps: the missing one and small.json return true, and b.json, the last,
  // returns false. The loop thus counts 2 while two maps are parsed.
  BootAssetPreload preload({"assets/maps/missing.json", "assets/maps/small.json", "assets/maps/b.json"}, {}, nullptr);
  int steps = 0;
  while (preload.step()) ++steps;
  EXPECT_EQ(steps, 2) << "one piece a frame, the last one ending it";
  EXPECT_TRUE(preload.done());
  EXPECT_EQ(preload.parsed(), 2U);
  ASSERT_EQ(preload.errors().size(), 1U);
  EXPECT_NE(preload.errors()[0].find("assets/maps/missing.json"), std::string::npos) << preload.errors()[0];
  // Stepping on after the end is allowed and does nothing more.
  EXPECT_FALSE(preload.step());
}

TEST(FloorMapAssetsWorld, ASecondWorldOverTheSameFolderParsesNoMapAndSharesTheFirstsMaps) {
  auto first = std::make_shared<SoloWorld>(dataFolder());
  // Taken after the first world stands, so whatever that one had to parse is not counted.
  const std::size_t parses = FloorMapAssets::parses();
  auto second = std::make_shared<SoloWorld>(dataFolder());
  EXPECT_EQ(FloorMapAssets::parses(), parses);
  for (const sim::DungeonFloor& floor : sim::DungeonFloors::floors()) {
    const sim::CachedFloorMap* shown = second->floorMap(floor.id);
    ASSERT_NE(shown, nullptr) << floor.id;
    // Pointers again: both worlds and the cache must share one object for each floor.
    EXPECT_EQ(shown, first->floorMap(floor.id)) << floor.id;
    EXPECT_EQ(shown, GameMap::loadCacheEntry(floor.map).get()) << floor.id;
  }
}

TEST(FloorMapAssetsWorld, TheRunningWorldPreloadsEveryFloorsMapAndNavigationBehindTheFirstFrames) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  const std::size_t floors = sim::DungeonFloors::floors().size();
  ASSERT_GT(floors, 1U);
  EXPECT_FALSE(root->assetPreload().done());
  const std::size_t before = root->floorNav().size();
  // The bound leaves one update for each floor's map, one for its navigation and one to spare, so
  // a preload that never ends fails the test instead of hanging it.
  for (std::size_t i = 0; i < 2 * floors + 1 && !root->assetPreload().done(); ++i) root->update(1.0 / 60);
  EXPECT_TRUE(root->assetPreload().done());
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(root->assetPreload().errors().empty()) << root->assetPreload().errors().front();
  EXPECT_EQ(root->assetPreload().parsed(), 0U) << "the world's content read every map through the cache";
  EXPECT_GT(root->floorNav().size(), before);
  for (const sim::DungeonFloor& floor : sim::DungeonFloors::floors()) {
    EXPECT_NE(FloorMapAssets::find(floor.map), nullptr) << floor.map;
    EXPECT_NE(root->floorNav().pathfinder(floor.id), nullptr) << floor.id;
  }
}

// The shipped pack with one file of it replaced.
class PackWithOneFileChanged final : public sim::AssetBundle {
 public:
  PackWithOneFileChanged(std::string path, std::string text) : _path(std::move(path)), _text(std::move(text)) {}

 protected:
  // Overrides the hook behind readText: the one changed path gets its own text, the rest comes
  // from the folder.
  std::string load(const std::string& path) override { return path == _path ? _text : _pack.readText(path); }

 private:
  std::string _path, _text;
  // Relative to the working directory, so the tests have to be started where the assets folder
  // lies.
  sim::FolderAssetBundle _pack{"."};
};

// A catalog file that does not read leaves its catalog empty without a word;
// the world built over it would lack what the file holds. No world is
// built: the player is told which file and which record are at fault.
TEST(FloorMapAssetsWorld, APackWhoseCatalogDoesNotLoadBuildsNoWorldAndSaysWhatIsBroken) {
  struct Case {
    const char* path;
    const char* text;
    // The part of the error that must name the catalog and, for the first two cases, the file; the
    // first also names the record.
    const char* named;
  };
  const Case cases[] = {
      {"assets/import/items.json", R"({"items": [{"id": 1}]})", "items: assets/import/items.json: item 1"},
      {"assets/import/shops.json", "{not json", "shops: assets/import/shops.json"},
      {"assets/import/quests.json", "[", "quests: "},
  };
  // The bundle goes back first and the catalogs are reset after it, so that what they load next
  // comes from the whole pack.
  const auto restore = [] {
    sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>("."));
    sim::CatalogBootstrap::reset();
    sim::QuestImport::reset();
  };
  for (const Case& c : cases) {
    // Resetting matters as much as the changed bundle: catalogs already loaded by an earlier test
    // would hide the broken file.
    sim::setApplicationAssetBundle(std::make_shared<PackWithOneFileChanged>(c.path, c.text));
    sim::CatalogBootstrap::reset();
    sim::QuestImport::reset();
    try {
      const SoloWorld world(dataFolder());
      // ADD_FAILURE lets the test run on, where FAIL would return at once and skip the restore
      // below.
      ADD_FAILURE() << c.path << ": a world was built over a broken pack";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with("The game's content did not load: ")) << what;
      EXPECT_NE(what.find(c.named), std::string::npos) << what;
    }
    restore();
  }
  // The whole pack builds its world again.
  EXPECT_NO_THROW(SoloWorld{dataFolder()});
  // An empty text means no failure is left over from the broken packs.
  EXPECT_EQ(sim::contentLoadFailures(), "");
}

}  // namespace
}  // namespace quill::client
