// The load pattern of every importer and the boot sequence built on it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "catalog_fixture.h"
#include "dungeon/dungeon_class.h"
#include "imports/content_json.h"
#include "imports/held_weapon_holds.h"
#include "imports/item_catalog.h"
#include "imports/memoised_load.h"
#include "imports/quest_content.h"
#include "imports/shop_catalog.h"
#include "imports/spell_balance.h"
#include "imports/unique_ability_import.h"

namespace quill::sim {
namespace {

using testing::CatalogTest;

// readsOf and the reads log compare paths as plain text, so these must be spelled exactly as the
// importers ask for them. With another spelling a count would stay at 0, and a check that a file
// was not read would pass without proving it.
constexpr const char* kItems = "assets/import/items.json";
constexpr const char* kHolds = "assets/import/held_weapon_holds.json";
constexpr const char* kShops = "assets/import/shops.json";
constexpr const char* kClasses = "assets/import/dungeon_classes.json";
constexpr const char* kUnique = "assets/import/unique_abilities.json";

// A lenient load catches what its body throws, keeps the message for lastError and stays open, so
// the next run calls its body again. A success clears the message and closes the load.
TEST(MemoisedLoadTest, LenientFailureIsSwallowedKeptAndRetried) {
  MemoisedLoad load(LoadFlavour::lenient);
  int runs = 0;
  load.run([&]() -> bool {
    ++runs;
    throw ContentError("items.json: item 7: broken");
  });
  EXPECT_FALSE(load.loaded());
  EXPECT_FALSE(load.pending());
  EXPECT_EQ(load.lastError(), "items.json: item 7: broken");
  // The throwing body has already raised runs to 1, so this one raises it to 2 and returns true,
  // which counts as success.
  load.run([&] { return ++runs > 0; });
  EXPECT_TRUE(load.loaded());
  EXPECT_TRUE(load.lastError().empty());
  // This body must not be called at all. If it were, runs would reach 3.
  load.run([&] { return ++runs > 0; });
  EXPECT_EQ(runs, 2);
}

// The exception passes through run to the caller, but the load must not stay pending or count as
// loaded, so that a later run starts afresh.
TEST(MemoisedLoadTest, StrictFailureReachesTheCallerAndTheNextCallStartsOver) {
  MemoisedLoad load(LoadFlavour::strict);
  EXPECT_THROW(load.run([]() -> bool { throw ContentError("bad"); }), ContentError);
  EXPECT_FALSE(load.pending());
  EXPECT_FALSE(load.loaded());
  load.run([] { return true; });
  EXPECT_TRUE(load.loaded());
  // attempts counts failed runs too: one that threw and one that succeeded make 2.
  EXPECT_EQ(load.attempts(), 2u);
}

// A body reports success by its return value. False leaves the load open with no error text, even
// in the strict flavour, so an empty lastError alone does not mean that the load succeeded.
TEST(MemoisedLoadTest, BodyThatEndsWithoutSuccessLeavesNoErrorAndRetries) {
  MemoisedLoad load(LoadFlavour::strict);
  load.run([] { return false; });
  EXPECT_FALSE(load.loaded());
  EXPECT_TRUE(load.lastError().empty());
  load.run([] { return true; });
  EXPECT_TRUE(load.loaded());
}

TEST_F(CatalogTest, CallDuringALoadSharesItAndEveryFileIsReadOnce) {
  putMinimalPack();
  int nested = 0;
  onRead = [&](const std::string& path) {
    // The hook runs inside the read of items.json, so this call arrives while the outer boot is
    // still loading the items. It has to come back without starting a second load. The counter
    // limits the nesting to one call, since a repeated read of the file would otherwise nest again
    // and again.
    if (path == kItems && nested++ == 0) CatalogBootstrap::ensureLoaded();
  };
  CatalogBootstrap::ensureLoaded();
  EXPECT_TRUE(CatalogBootstrap::isLoaded());
  for (const char* path : {kItems, kHolds, kShops, kClasses, kUnique, "assets/import/spells.json"}) {
    EXPECT_EQ(readsOf(path), 1) << path;
  }
}

TEST_F(CatalogTest, BootSequenceRunsInItsFixedOrder) {
  putMinimalPack();
  // The rebuild lambda captures nothing, so whatever it uses needs static storage. It reaches this
  // test's reads through the log pointer, which is set before the boot starts.
  static std::size_t readsAtRebuild = 0;
  static std::vector<std::string>* log = nullptr;
  log = &reads;
  CatalogBootstrap::setSpellTableRebuild([] { readsAtRebuild = log->size(); });
  CatalogBootstrap::ensureLoaded();
  // The hook is taken out again because log points into this fixture object, which is gone once
  // the test ends.
  CatalogBootstrap::setSpellTableRebuild(nullptr);
  const std::vector<std::string> expected = {kItems,
                                             "assets/import/armor_items.json",
                                             "assets/import/item_looks.json",
                                             "assets/import/gear_sprites.json",
                                             "assets/import/spells.json",
                                             kHolds,
                                             kShops,
                                             kClasses,
                                             kUnique};
  EXPECT_EQ(reads, expected);
  // Five reads come before the rebuild: the four item files and spells.json. A count of 6 would
  // mean that the holds had been read first.
  EXPECT_EQ(readsAtRebuild, 5u) << "the spell table is rebuilt right after the spell balance";
}

// The item import fails quietly, so the boot goes on through the spells, holds, shops and classes.
// Only the combined flag shows that something is missing; the reason has to be fetched from the
// importer's own lastError.
TEST_F(CatalogTest, MissingItemFileLeavesBootIncompleteAndOnlyItemsAreRetried) {
  putMinimalPack();
  bundle->remove(kItems);
  EXPECT_NO_THROW(CatalogBootstrap::ensureLoaded());
  EXPECT_FALSE(CatalogBootstrap::isLoaded());
  EXPECT_FALSE(ItemImport::isLoaded());
  EXPECT_EQ(ItemImport::lastError(), "Asset not found: assets/import/items.json");
  EXPECT_TRUE(SpellImport::isLoaded());
  EXPECT_TRUE(HeldWeaponHoldImport::isLoaded());
  EXPECT_TRUE(ShopImport::isLoaded());
  EXPECT_TRUE(DungeonClassImport::isLoaded());

  put(kItems, R"({"items": [{"id": 288, "name": "Draught"}]})");
  // The log is emptied so that the counts below cover the second boot alone.
  reads.clear();
  CatalogBootstrap::ensureLoaded();
  EXPECT_TRUE(CatalogBootstrap::isLoaded());
  EXPECT_EQ(readsOf(kItems), 1);
  EXPECT_EQ(readsOf(kHolds), 0);
  EXPECT_EQ(readsOf(kShops), 0);
  EXPECT_EQ(readsOf("assets/import/spells.json"), 0);
}

// The holds import throws, unlike the items. Because the boot runs in a fixed order, the exception
// leaves the shops and classes unread while the items and spells before it stay loaded. The next
// boot therefore passes over those and picks up at the holds.
TEST_F(CatalogTest, MissingHoldsFileFailsBootBeforeShopsAndClasses) {
  putMinimalPack();
  bundle->remove(kHolds);
  EXPECT_THROW(CatalogBootstrap::ensureLoaded(), AssetNotFoundError);
  EXPECT_EQ(readsOf(kShops), 0);
  EXPECT_EQ(readsOf(kClasses), 0);
  EXPECT_FALSE(ShopImport::isLoaded());

  // An empty families object is enough for the holds to count as loaded.
  put(kHolds, R"({"families": {}})");
  reads.clear();
  CatalogBootstrap::ensureLoaded();
  EXPECT_TRUE(CatalogBootstrap::isLoaded());
  EXPECT_EQ(readsOf(kItems), 0) << "loaded importers return at once";
  EXPECT_EQ(readsOf(kHolds), 1);
}

// An importer's own load and the whole boot heed the same loaded state, so calling either one
// again costs no read.
TEST_F(CatalogTest, LoadAfterSuccessReadsNothing) {
  putMinimalPack();
  CatalogBootstrap::ensureLoaded();
  reads.clear();
  ItemImport::load();
  ShopImport::load();
  HeldWeaponHoldImport::load();
  CatalogBootstrap::ensureLoaded();
  EXPECT_TRUE(reads.empty());
}

// A missing "classes" key is read as an empty list, not as an error. No other file is put, so the
// class import does not need the item or shop catalogs.
TEST_F(CatalogTest, ClassFileWithoutClassesLoadsAnEmptyRegistry) {
  put(kClasses, "{}");
  DungeonClassImport::load();
  EXPECT_TRUE(DungeonClassImport::isLoaded());
  EXPECT_TRUE(DungeonClasses::all()->empty());
}

TEST_F(CatalogTest, BrokenClassFileKeepsThePreviousRegistryAndNamesTheClass) {
  put(kClasses, R"({"classes": [{"id": "cave", "levels": [{"creatureIds": [1]}]}]})");
  DungeonClassImport::load();
  ASSERT_NE(DungeonClasses::byId("cave"), nullptr);
  // Without this reset the second load would return at once and never look at the broken file. It
  // reopens the import but leaves the registry filled, which is why "cave" can still be found at
  // the end.
  DungeonClassImport::reset();
  // The good class stands before the broken one. If the registry were filled row by row, "ok"
  // would be found after the failure; it is not, so the new registry takes over only once the
  // whole list has been read.
  put(kClasses, R"({"classes": [{"id": "ok", "levels": [{"creatureIds": [1]}]}, {"id": "flat", "levels": "none"}]})");
  try {
    DungeonClassImport::load();
    FAIL() << "a class of the wrong shape must not load";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("dungeon class \"flat\""), std::string::npos) << e.what();
  }
  EXPECT_NE(DungeonClasses::byId("cave"), nullptr);
  EXPECT_EQ(DungeonClasses::byId("ok"), nullptr);
  EXPECT_FALSE(DungeonClassImport::isLoaded());
}

// A class the generator cannot build loads with the rest: opening it is
// refused, but every other class and game mode stays available.
TEST_F(CatalogTest, UngeneratableClassLoadsBesideTheOthers) {
  put(kClasses, R"({"classes": [{"id": "ok", "levels": [{"creatureIds": [1]}]}, {"id": "flat", "levels": []}]})");
  DungeonClassImport::load();
  EXPECT_TRUE(DungeonClassImport::isLoaded());
  ASSERT_NE(DungeonClasses::byId("ok"), nullptr);
  ASSERT_NE(DungeonClasses::byId("flat"), nullptr);
  // An empty list has the right shape, so it passes the reader and the problem shows only here.
  // Levels given as a text, as in the test before, fail the whole file.
  EXPECT_EQ(DungeonClasses::byId("flat")->generationProblem(),
            "lists no levels; a class needs at least one level to be generated");
  EXPECT_EQ(DungeonClasses::byId("ok")->generationProblem(), std::nullopt);
}

TEST_F(CatalogTest, QuestContentLoadsStepByStep) {
  put("assets/import/quests.json", R"({"portalGoldCost": 250.9, "quests": [{"id": "q1"}, {"title": "no id"}]})");
  put("assets/import/lore.json", R"({"lore": [{"id": "l1"}]})");
  put("assets/import/npc_placements.json", R"({"npcs": {"ulf": {"x": 3, "y": 4}}})");
  QuestImport::load();
  EXPECT_TRUE(QuestImport::isLoaded()) << "a missing dialogue file does not stop the quest content";
  // The dialogues and the lore are one step: without the dialogues the lore is not read.
  EXPECT_EQ(readsOf("assets/import/lore.json"), 0);
  EXPECT_EQ(QuestContent::lore().get("l1"), nullptr);
  EXPECT_EQ(readsOf("assets/import/npc_placements.json"), 1);
  // The fraction is cut, not rounded: 250.9 gives 250, where rounding would give 251.
  EXPECT_EQ(QuestContent::portalGoldCost(), 250);
  // The row that has a title but no id is left out without failing the load.
  EXPECT_EQ(QuestContent::quests().size(), 1u);
  EXPECT_EQ(QuestContent::npcPlacements().get("ulf")->x, 3);
  // A failed step has an error slot of its own, so this text can be set while isLoaded is true.
  EXPECT_EQ(QuestImport::lastStepError(), "Asset not found: assets/import/dialogues.json");
}

// The dialogue file is present, so it stays unread only because the load ends at the missing
// quests.json. This failure goes to lastError and is not thrown.
TEST_F(CatalogTest, MissingQuestFileReadsNothingElseAndLoadsNothing) {
  put("assets/import/dialogues.json", R"({"npcs": {}})");
  QuestImport::load();
  EXPECT_FALSE(QuestImport::isLoaded());
  EXPECT_EQ(readsOf("assets/import/dialogues.json"), 0);
  EXPECT_EQ(QuestImport::lastError(), "Asset not found: assets/import/quests.json");
}

// A lenient catalog that failed says nothing itself; the report of what did
// not load names each with its error, so a server can refuse such a pack.
TEST_F(CatalogTest, ContentLoadFailuresNameWhatDidNotLoad) {
  putMinimalPack();
  put("assets/import/quests.json", R"({"quests": []})");
  CatalogBootstrap::ensureLoaded();
  QuestImport::load();
  // No dialogue file was put, so the quest content has a step error here, yet the report is empty:
  // it lists content that did not load, not steps that failed within loaded content.
  EXPECT_EQ(contentLoadFailures(), "");

  CatalogBootstrap::reset();
  // The quest content is not part of the boot, so it gets its own reset and its own load below.
  QuestImport::reset();
  put(kItems, R"({"items": [{"id": 1}]})");
  put("assets/import/spells.json", R"({"spells": [{"id": "x"}]})");
  bundle->remove("assets/import/quests.json");
  CatalogBootstrap::ensureLoaded();
  QuestImport::load();
  EXPECT_EQ(contentLoadFailures(),
            "items: assets/import/items.json: item 1: \"name\" must be a text; "
            "spells: assets/import/spells.json: spell \"x\": \"id\" must be a number, not a text; "
            "quests: Asset not found: assets/import/quests.json");
  // The options can leave the quests out of the report, and then no separator is left at the end.
  EXPECT_EQ(contentLoadFailures({.quests = false}),
            "items: assets/import/items.json: item 1: \"name\" must be a text; "
            "spells: assets/import/spells.json: spell \"x\": \"id\" must be a number, not a text");
}

// The boot is the five catalogs every game mode needs; a pack without unique
// abilities of its own is a whole pack, its unique items simply grant none.
TEST_F(CatalogTest, PackWithoutUniqueAbilitiesBootsComplete) {
  putMinimalPack();
  bundle->remove(kUnique);
  EXPECT_NO_THROW(CatalogBootstrap::ensureLoaded());
  EXPECT_TRUE(CatalogBootstrap::isLoaded());
  EXPECT_TRUE(UniqueAbilityImport::isLoaded());
  // Loaded does not imply a document: without the file the pointer is null, so callers have to
  // check it even after isLoaded returns true.
  EXPECT_EQ(UniqueAbilityImport::document(), nullptr);
  reads.clear();
  CatalogBootstrap::ensureLoaded();
  EXPECT_TRUE(reads.empty()) << "a finished boot reads nothing again";
}

// isLoaded is the five catalogs' flags; a unique-ability file that failed
// still has the next boot read it again.
TEST_F(CatalogTest, FailedUniqueAbilitiesAreReadAgainByTheNextBoot) {
  putMinimalPack();
  put(kUnique, R"({"abilities": [3]})");
  EXPECT_THROW(CatalogBootstrap::ensureLoaded(), ContentError);
  // The unique abilities come last in the boot, so the five catalogs are already loaded when the
  // exception leaves it.
  EXPECT_TRUE(CatalogBootstrap::isLoaded());
  EXPECT_FALSE(UniqueAbilityImport::isLoaded());
  put(kUnique, R"({"abilities": [{"itemClassId": 5}]})");
  reads.clear();
  CatalogBootstrap::ensureLoaded();
  // ensureLoaded must not return early on isLoaded alone, or the corrected file would never be
  // read.
  EXPECT_EQ(reads, std::vector<std::string>{kUnique});
  EXPECT_TRUE(UniqueAbilityImport::isLoaded());
}

// Each broken unique-ability document fails the boot naming the file and the
// row, and the next boot reads it again.
TEST_F(CatalogTest, BrokenUniqueAbilitiesFailTheBootNamingTheRow) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Rows are counted from zero, so the second of two rows with the same item class is reported as
  // ability #1.
  const Case cases[] = {
      {R"([])", "assets/import/unique_abilities.json: the top level must be an object"},
      {R"({"abilities": {}})", "assets/import/unique_abilities.json: top level: \"abilities\" must be a list"},
      {R"({"abilities": [3]})", "assets/import/unique_abilities.json: ability #0: must be an object"},
      {R"({"abilities": [{"label": "x"}]})",
       "assets/import/unique_abilities.json: ability #0: missing \"itemClassId\""},
      {R"({"abilities": [{"itemClassId": 5}, {"itemClassId": 5}]})",
       "assets/import/unique_abilities.json: ability #1: item class 5 listed twice"},
      {R"({"abilities": [{"itemClassId": 5, "thornsPercent": "lots"}]})",
       "assets/import/unique_abilities.json: ability #0: "},
  };
  for (const Case& c : cases) {
    // The round before has already loaded the other catalogs. The reset makes each case go through
    // a full boot.
    CatalogBootstrap::reset();
    putMinimalPack();
    put(kUnique, c.text);
    try {
      CatalogBootstrap::ensureLoaded();
      ADD_FAILURE() << c.text << " loaded";
    } catch (const ContentError& e) {
      // Only as much of the message is compared as the expected text is long. The last case
      // therefore fixes the file and the row and leaves the wording after them open.
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.error).size()), c.error) << c.text;
    }
    EXPECT_FALSE(UniqueAbilityImport::isLoaded()) << c.text;
    EXPECT_TRUE(DungeonClassImport::isLoaded()) << c.text;
  }
  // There is no reset here: the last case left just the unique abilities unloaded, and this boot
  // has to take them up from there.
  put(kUnique, R"({"abilities": [{"itemClassId": 5, "thornsPercent": 10}]})");
  CatalogBootstrap::ensureLoaded();
  ASSERT_TRUE(UniqueAbilityImport::isLoaded());
  EXPECT_EQ(UniqueAbilityImport::document()->at("abilities").size(), 1u);
}

}  // namespace
}  // namespace quill::sim
