/*
 * Gives the import tests an asset bundle in memory and a log of what is read from it. SetUp
 * installs the bundle before emptying the catalogs, and the bundle reports store reads to logRead,
 * which appends the path to reads and then runs onRead. Tests fill the bundle through put or
 * putMinimalPack, run the importers and then look at reads or readsOf.
 */
#pragma once
// Every catalog is process-wide; each test starts from empty catalogs and
// reads through its own in-memory bundle.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imports/catalog_bootstrap.h"
#include "imports/content_versions.h"
#include "imports/creature_catalog.h"
#include "imports/dungeon_floors.h"
#include "sim/core/asset_bundle.h"

namespace quill::sim::testing {

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = std::make_shared<MemoryAssetBundle>();
    // The hook is a plain function with a context pointer, so this object travels along and comes
    // back in logRead as self.
    bundle->setReadHook(&CatalogTest::logRead, this);
    setApplicationAssetBundle(bundle);
    resetCatalogs();
  }
  void TearDown() override {
    resetCatalogs();
    // The hook of the test's bundle points at this object, so another bundle takes its place
    // before the object is destroyed.
    setApplicationAssetBundle(std::make_shared<FolderAssetBundle>("."));
  }
  static void resetCatalogs() {
    CatalogBootstrap::reset();
    QuestImport::reset();
    CreatureImport::reset();
    DungeonFloors::reset();
    LoadedContentVersions::reset();
  }
  // Store reads of one path so far.
  [[nodiscard]] int readsOf(const std::string& path) const {
    int n = 0;
    for (const auto& p : reads) n += p == path ? 1 : 0;
    return n;
  }
  void put(const std::string& path, std::string text) {
    bundle->put(path, std::move(text));
    // Clearing the cache lets a text put under a known path reach the next load.
    bundle->clearCache();
  }

  // A minimal pack every boot catalog loads from.
  void putMinimalPack() {
    put("assets/import/items.json", R"({"items": [{"id": 288, "name": "Draught", "kind": "healing", "healHp": 50}]})");
    put("assets/import/armor_items.json", R"({"items": []})");
    put("assets/import/item_looks.json", R"({"looks": []})");
    put("assets/import/gear_sprites.json", R"({"version": 1})");
    put("assets/import/spells.json", R"({"spells": [{"id": 9001}]})");
    put("assets/import/held_weapon_holds.json", R"({"families": {}})");
    // The offer names item 288, the one item in this pack.
    put("assets/import/shops.json", R"({"vendors": {"ulf": {"offers": [{"itemId": 288, "price": 5}]}}})");
    put("assets/import/dungeon_classes.json",
        R"({"classes": [{"id": "cave", "levels": [{"name": "Cave I", "creatureIds": [1]}]}]})");
    put("assets/import/unique_abilities.json", R"({"abilities": [{"itemClassId": 530, "killHealPercent": 4}]})");
  }

  std::shared_ptr<MemoryAssetBundle> bundle;
  std::vector<std::string> reads;
  // Runs inside every store read, after it is logged.
  std::function<void(const std::string&)> onRead;

 private:
  static void logRead(const std::string& path, void* self) {
    auto* test = static_cast<CatalogTest*>(self);
    test->reads.push_back(path);
    if (test->onRead) test->onRead(path);
  }
};

}  // namespace quill::sim::testing
