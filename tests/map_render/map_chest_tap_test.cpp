#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "components/game/hud_state.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "components/game/solo_world.h"
#include "components/game/world_root.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

namespace fs = std::filesystem;

using testsupport::dataFolder;

constexpr std::int64_t kAxe = 342;

// The pack with one chest put into the start floor's items layer, a few
// steps east of the start tile, in a data folder of its own.
struct ChestPack {
  fs::path root = fs::temp_directory_path() / ("quill_chest_pack_" + std::to_string(::getpid()));
  std::int64_t floorId = 0;
  std::int64_t startX = 0, startY = 0, chestX = 0, chestY = 0;

  ChestPack() {
    fs::remove_all(root);
    const fs::path from = fs::absolute(dataFolder()) / "assets";
    fs::create_directories(root / "assets");
    for (const auto& entry : fs::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      if (name == "maps" || name == "import") {
        fs::copy(entry.path(), root / "assets" / name, fs::copy_options::recursive);
      } else {
        fs::create_directory_symlink(entry.path(), root / "assets" / name);
      }
    }
    SoloWorld probe(dataFolder());
    const sim::HeadlessFloorEntry* start = probe.floor(SoloWorld::kStartFloor);
    floorId = start->id;
    startX = start->x;
    startY = start->y;
    // Four walkable steps in a row east (or west) of the start, none a stair.
    for (const int dir : {1, -1}) {
      bool clear = true;
      for (int i = 1; i <= 5 && clear; ++i) {
        clear = probe.world().canWalkTile(floorId, startX + dir * i, startY) &&
                start->stairAt(startX + dir * i, startY) == nullptr;
      }
      if (clear) {
        chestX = startX + dir * 5;
        chestY = startY;
        break;
      }
    }
    const fs::path map = root / sim::DungeonFloors::byId(floorId)->map;
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(std::ifstream(map));
    for (auto& layer : doc["layers"]) {
      if (layer.value("name", "") != "items") continue;
      layer["data"][chestY * doc["width"].get<std::int64_t>() + chestX] = 854;
    }
    std::ofstream(map) << doc.dump();
  }
  ~ChestPack() { fs::remove_all(root); }
};

std::int64_t axesOf(const SoloWorld& solo) {
  std::int64_t n = 0;
  for (const auto& e : solo.hero()->inventory) {
    if (e.itemClassId == kAxe) n += e.count;
  }
  return n;
}

TEST(MapChestTap, TappingAChestWalksTheHeroBesideItAndOpensItOnceAsTheWorldDecides) {
  ChestPack pack;
  ASSERT_NE(pack.chestX, 0) << "no clear row beside the start tile";
  engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(pack.root.string()),
                        std::make_shared<engine::QtImageDecoder>());
  auto tiles = TileSet::load(images);
  auto solo = std::make_shared<SoloWorld>(pack.root.string());
  solo->enter(pack.floorId, pack.startX, pack.startY);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{}, tiles);
  root->update(1.0 / 60);
  const std::shared_ptr<GroundItem> chest = root->worldManager().getItem(static_cast<std::int32_t>(pack.chestX),
                                                                          static_cast<std::int32_t>(pack.chestY));
  ASSERT_NE(chest, nullptr);
  ASSERT_TRUE(chest->chest);
  const engine::Vector2 onChest(pack.chestX * 16.0 + 8, pack.chestY * 16.0 + 8);

  // Out of reach: the hero walks there first and opens it on arrival.
  root->tapWorld(onChest);
  for (int frame = 0; frame < 600 && axesOf(*solo) == 0; ++frame) root->update(1.0 / 60);
  EXPECT_EQ(axesOf(*solo), 1);
  EXPECT_LE(sim::tileChebyshev(solo->hero()->tileX(), solo->hero()->tileY(), pack.chestX, pack.chestY), 2);
  ASSERT_TRUE(root->hudState().banner.text().has_value());
  EXPECT_EQ(*root->hudState().banner.text(), "You found Notched Test Axe in the chest.");

  // Once per player: a second tap finds it emptied.
  root->tapWorld(onChest);
  for (int frame = 0; frame < 10; ++frame) root->update(1.0 / 60);
  EXPECT_EQ(axesOf(*solo), 1);
  EXPECT_EQ(root->hudState().banner.text().value_or(""), "You have emptied this chest already.");
}

}  // namespace
}  // namespace quill::client
