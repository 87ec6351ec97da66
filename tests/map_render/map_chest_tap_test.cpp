/*
 * Plays one chest visit from tap to reload, through the world root and the solo world behind it. A
 * probe of the floor picks a chest and a standing tile, the hero enters there, and a tap has to
 * lead to a walk, an open screen and a take that changes the inventory. The baseline count is read
 * after entering and before the first tap, since later checks compare against it. The end passes
 * the hero through a JSON save into a second world, where the chest must refuse to open again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/world_root.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/qt_engine_services.h"
#include "save/character_capture.h"
#include "save/character_save.h"
#include "save/starting_weapon.h"
#include "sim/items/map_chest_records.h"
#include "sim/protocol/messages_altars.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// A chest the pack places on the start floor, with a tile a few steps off
// it in a clear straight line, so the hero has to walk before it can open it.
struct PackChest {
  std::int64_t floorId = SoloWorld::kStartFloor;
  sim::MapChest chest;
  std::int64_t standX = 0, standY = 0;

  // Takes the first chest with four walkable tiles in a row on one side, trying left, right, down,
  // then up. For a chest at (20, 30) with the left side clear, tiles 19 to 16 are tested and the
  // hero stands at (16, 30). The chest's own tile is not tested. With no match the chest keeps its
  // empty item list, which is what found() reads.
  explicit PackChest(SoloWorld& probe) {
    const std::vector<sim::MapChest>* chests = probe.world().mapChestsByFloor.get(floorId);
    if (chests == nullptr) return;
    for (const sim::MapChest& c : *chests) {
      for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, 1}, {0, -1}}) {
        bool clear = true;
        for (int i = 1; i <= 4 && clear; ++i) clear = probe.world().canWalkTile(floorId, c.x + dx * i, c.y + dy * i);
        if (!clear) continue;
        chest = c;
        standX = c.x + dx * 4;
        standY = c.y + dy * 4;
        return;
      }
    }
  }
  [[nodiscard]] bool found() const { return !chest.items.empty(); }
};

// Adds up stacks, so entries of 3 and 4 of one class give 7. A hero must already have entered, as
// the pointer is not tested.
std::int64_t countOf(const SoloWorld& solo, std::int64_t classId) {
  std::int64_t n = 0;
  for (const auto& e : solo.hero()->inventory) {
    if (e.itemClassId == classId) n += e.count;
  }
  return n;
}

// One id per chest entry, in the chest's order; an entry's count does not enter the text.
std::string foundText(const sim::MapChest& chest) {
  std::vector<std::int64_t> ids;
  for (const sim::MapChestItem& item : chest.items) ids.push_back(item.itemClassId);
  return mapChestOpenedText(true, "", ids);
}

TEST(MapChestTap, TappingAChestOfThePackWalksTheHeroBesideItAndShowsWhatItHoldsUntilTakenAsTheWorldDecides) {
  engine::Images images("assets/images/", std::make_shared<engine::FolderAssetBundle>(dataFolder()),
                        std::make_shared<engine::QtImageDecoder>());
  auto tiles = TileSet::load(images);
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const PackChest pack(*solo);
  ASSERT_TRUE(pack.found()) << "the start floor places no chest with a clear approach";
  const sim::MapChestItem& first = pack.chest.items.front();
  solo->enter(pack.floorId, pack.standX, pack.standY);
  const std::int64_t before = countOf(*solo, first.itemClassId);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{}, tiles);
  root->update(1.0 / 60);
  const std::shared_ptr<GroundItem> chest =
      root->worldManager().getItem(static_cast<std::int32_t>(pack.chest.x), static_cast<std::int32_t>(pack.chest.y));
  ASSERT_NE(chest, nullptr);
  ASSERT_TRUE(chest->chest);
  // The middle of the chest's tile in world pixels: tile 10 gives 10 * 16 + 8 = 168.
  const engine::Vector2 onChest(pack.chest.x * 16.0 + 8, pack.chest.y * 16.0 + 8);
  ChestScreenState& screen = root->chestScreen();

  // Out of reach: the hero walks there first and looks in on arrival; what
  // it sees is what the floor's zones put in the chest, and nothing is taken yet.
  root->tapWorld(onChest);
  // At most ten simulated seconds; the loop ends on the frame the screen opens.
  for (int frame = 0; frame < 600 && !screen.isOpen(); ++frame) root->update(1.0 / 60);
  ASSERT_TRUE(screen.isOpen());
  // The hero started four tiles away, so a distance of 2 or less proves that it walked.
  EXPECT_LE(sim::tileChebyshev(solo->hero()->tileX(), solo->hero()->tileY(), pack.chest.x, pack.chest.y), 2);
  // Fatal on a mismatch, because front() below needs at least one row.
  ASSERT_EQ(screen.rows().size(), pack.chest.items.size());
  EXPECT_EQ(screen.rows().front().itemClassId, first.itemClassId);
  EXPECT_EQ(countOf(*solo, first.itemClassId), before);

  // Taking everything goes through the world, which says what was found.
  ASSERT_TRUE(screen.takeAll());
  for (int frame = 0; frame < 30 && screen.busy(); ++frame) root->update(1.0 / 60);
  // Holds when the chest lists this class in a single entry, since countOf sums the whole
  // inventory.
  EXPECT_EQ(countOf(*solo, first.itemClassId), before + first.count);
  EXPECT_TRUE(screen.rows().empty());
  ASSERT_TRUE(root->hudState().banner.text().has_value());
  EXPECT_EQ(*root->hudState().banner.text(), foundText(pack.chest));

  // Once per player: looked into again, it is empty.
  screen.close();
  root->tapWorld(onChest);
  for (int frame = 0; frame < 30 && !screen.isOpen(); ++frame) root->update(1.0 / 60);
  ASSERT_TRUE(screen.isOpen());
  EXPECT_TRUE(screen.rows().empty());
  EXPECT_EQ(countOf(*solo, first.itemClassId), before + first.count);

  // Saved and played again in a new world, the chest stays emptied.
  CharacterSave save =
      CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, sim::Timestamp{});
  save.world = captureFromCharacter(*solo->hero(), save.world, {.playTimeSeconds = 60});
  // Going through JSON leaves the second world only what the save really writes out.
  const CharacterSave stored = CharacterSave::fromJson(save.toJson());
  root.reset();
  auto again = std::make_shared<SoloWorld>(dataFolder());
  sim::HeadlessActor hero("local", 0, 0, 0);
  applyToCharacter(stored, hero);
  again->enterHero(std::move(hero));
  // Counted afresh in the new world, so the last check tests the refused opening alone and not how
  // the inventory was restored.
  const std::int64_t carried = countOf(*again, first.itemClassId);
  // Submitted straight to the world, with no screen or walk; the id matches the actor built above.
  const std::vector<sim::SimEvent> events = again->submit(sim::OpenMapChestIntent{"local", pack.chest.x, pack.chest.y});
  // Stays empty if no opened event arrives, which fails the comparison below.
  std::string reason;
  for (const sim::SimEvent& e : events) {
    if (const auto* opened = e.as<sim::MapChestOpenedEvent>()) reason = opened->reason;
  }
  EXPECT_EQ(reason, "already_opened");
  EXPECT_EQ(countOf(*again, first.itemClassId), carried);
}

}  // namespace
}  // namespace quill::client
