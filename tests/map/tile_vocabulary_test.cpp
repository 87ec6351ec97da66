// Biome themes, outdoor gid tests and the editor autotile categories.
#include <gtest/gtest.h>

#include <set>

#include "dungeon/biome_tiles.h"
#include "dungeon/editor_autotile.h"
#include "dungeon/outdoor_tiles.h"

namespace quill::sim {
namespace {

TEST(BiomeTilesTest, ThemesAndDerivedSets) {
  EXPECT_EQ(BiomeTiles::themes().size(), 28u);
  // The north sea has its own tile class and is not a theme; unknown and missing ids both give a
  // null pointer, so callers have to check before use.
  EXPECT_EQ(BiomeTiles::theme("north_sea"), nullptr);
  EXPECT_EQ(BiomeTiles::theme(std::nullopt), nullptr);
  const BiomeTileTheme* crystal = BiomeTiles::theme("crystal");
  ASSERT_NE(crystal, nullptr);
  EXPECT_EQ(crystal->floorGid, 3300);
  EXPECT_EQ(crystal->wallGid, 3304);
  EXPECT_EQ(BiomeTiles::theme("elvish_forest")->forestTreeTiles(), std::vector<std::int32_t>{3392});
  EXPECT_EQ(BiomeTiles::theme("graveyard")->forestTreeTiles(), (std::vector<std::int32_t>{3440, 3441, 3442, 3443}));
  // Counts first and names the theme afterwards, so additions in a second theme would fail here.
  int withAdditions = 0;
  for (const auto& t : BiomeTiles::themes()) withAdditions += t.hasBaseGroundAdditions() ? 1 : 0;
  EXPECT_EQ(withAdditions, 1);
  EXPECT_TRUE(BiomeTiles::theme("hadal_trench")->hasBaseGroundAdditions());
  EXPECT_TRUE(isProceduralWalkGid(3391));
  EXPECT_TRUE(isProceduralWalkGid(131));
  EXPECT_TRUE(isProceduralBlockingDecorGid(3350));
  EXPECT_TRUE(isProceduralBlockingDecorGid(3830));
  // 3304 is the crystal wall. Walls belong to neither set, so a false answer from one test doesn't
  // imply a true one from the other.
  EXPECT_FALSE(isProceduralWalkGid(3304));
  EXPECT_FALSE(isProceduralBlockingDecorGid(3304));
  EXPECT_TRUE(BiomeTiles::isWalkableDecor(3833));
  EXPECT_FALSE(BiomeTiles::isWalkableDecor(3830));
  EXPECT_EQ(NorthSeaTiles::walkableDecor(),
            (std::vector<std::int32_t>{3210, 3211, 3212, 3213, 3214, 3215, 3224, 3227}));
}

TEST(BiomeTilesTest, WalkAndBlockingSetsAreDisjointAndAssetsFollowTheListing) {
  std::set<std::int32_t> gids;
  for (const auto& [gid, path] : BiomeTiles::allAssetPaths()) {
    // A gid in both sets would be walkable or blocking depending on which test runs first.
    EXPECT_FALSE(isProceduralWalkGid(gid) && isProceduralBlockingDecorGid(gid)) << gid;
    gids.insert(gid);
  }
  EXPECT_EQ(BiomeTiles::allAssetPaths().size(), 201u);
  // The set drops repeated gids, so equal sizes prove that no gid is listed twice. A new asset
  // changes both numbers.
  EXPECT_EQ(gids.size(), 201u) << "one entry per gid";
  EXPECT_EQ(BiomeTiles::allAssetPaths().front(),
            (std::pair<std::int32_t, std::string>{3300, "tileset/crystal/crystal_floor.png"}));
  const auto& hadal = BiomeTiles::theme("hadal_trench")->assets;
  // A theme's art may lie in a folder not named after it.
  EXPECT_EQ(hadal[3].second, "tileset/underwater/coral_rubble.png");
  EXPECT_EQ(NorthSeaTiles::assetPaths().front().second, "tileset/underwater/beach_sand.png");
}

TEST(OutdoorTilesTest, GidRanges) {
  EXPECT_TRUE(OutdoorTiles::isWaterGid(6960));
  EXPECT_TRUE(OutdoorTiles::isWaterGid(13200));
  EXPECT_TRUE(OutdoorTiles::isWaterGid(5800));
  // Being water doesn't imply being animated; in the same way 3907 below is a lava floor but no
  // lava tile.
  EXPECT_FALSE(WaterAnimation::isAnimated(6960));
  EXPECT_TRUE(OutdoorTiles::isLavaFloorGid(3907));
  EXPECT_FALSE(OutdoorTiles::isLavaTileGid(3907));
  EXPECT_EQ(VozavuzovoTiles::footstep(13240), "grass");
  EXPECT_EQ(VozavuzovoTiles::footstep(13185), "water");
  EXPECT_EQ(VozavuzovoTiles::footstep(13016), std::nullopt);
  // When two layers hold a door, the second value wins over the first. Values that are no door
  // gids give 0.
  EXPECT_EQ(WorldTiles::doorGidFromLayers(6101, 6112, 0), 6112);
  EXPECT_EQ(WorldTiles::doorGidFromLayers(6101, 0, 0), 6101);
  EXPECT_EQ(WorldTiles::doorGidFromLayers(7, 8, 9), 0);
  // A frame lasts 0.6, and the change falls exactly on the boundary. At 2.4, four frame lengths
  // on, the cycle is back at 0.
  EXPECT_EQ(WaterAnimation::frameAt(0.59), 0);
  EXPECT_EQ(WaterAnimation::frameAt(0.6), 1);
  EXPECT_EQ(WaterAnimation::frameAt(2.4), 0);
  EXPECT_TRUE(WorldTiles::isOverlayDecor(14206));
  EXPECT_EQ(LandTileSets::animatedTileFor(13034)->lightColor, 0x58FFBE50u);
}

TEST(OutdoorTilesTest, StreetLampsStandingInTheObstaclesLightUnlessTheOverlayLightsThemAlready) {
  // The matrices are indexed row first, while a light cell is written x first: obstacles[3][0]
  // becomes {0, 3}.
  TileMatrix obstacles(4, TileRow(6, 0));
  TileMatrix overlay(4, TileRow(6, 0));
  obstacles[1][1] = 219;  // a post, nothing hung over it
  obstacles[1][3] = 219;  // a post whose lit head hangs in the overlay above it
  overlay[0][3] = 13034;
  obstacles[2][5] = 219;  // a post under a torch on its own tile
  overlay[2][5] = 6100;
  obstacles[3][0] = 248;  // a hanging lantern
  obstacles[3][2] = 219;  // a post under a plain overlay piece
  overlay[3][2] = 6110;
  obstacles[0][0] = 4042;  // a wall
  // The post at (3, 1) is left out for the lit head above it, and the one at (5, 2) for the torch
  // on its tile, so no lamp gives two lights. The piece 6110 gives no light and so doesn't silence
  // (2, 3). Cells come row by row.
  EXPECT_EQ(WorldTiles::streetLampLightCells(&obstacles, &overlay),
            (std::vector<OutdoorTiles::LightCell>{{1, 1}, {0, 3}, {2, 3}}));
  EXPECT_EQ(WorldTiles::streetLampLightCells(&obstacles, nullptr),
            (std::vector<OutdoorTiles::LightCell>{{1, 1}, {3, 1}, {5, 2}, {0, 3}, {2, 3}}))
      << "with no overlay every lamp lights";
  // Lamps are looked for in the obstacles, so without that layer there are none, whatever the
  // overlay holds.
  EXPECT_TRUE(WorldTiles::streetLampLightCells(nullptr, &overlay).empty());
  EXPECT_FALSE(WorldTiles::isStreetLamp(0));
  EXPECT_FALSE(WorldTiles::isStreetLamp(4042));
}

TEST(OutdoorTilesTest, LightCells) {
  const TileMatrix overlay = {{14210, 14206, 6103}, {0, 6100, 14209}};
  // 14206 and 14209 are overlay pieces without light, so three of the six cells remain.
  EXPECT_EQ(WorldTiles::overlayLightCells(&overlay), (std::vector<OutdoorTiles::LightCell>{{0, 0}, {2, 0}, {1, 1}}));
  // 100 blocks of 4 x 4, each with lava on its first cell.
  TileMatrix lava(40, TileRow(40, 0));
  for (int y = 0; y < 40; y += 4) {
    for (int x = 0; x < 40; x += 4) lava[y][x] = 6800;
  }
  const auto cells = OutdoorTiles::lavaLightCells(&lava, 40, 40, 0, 0);
  // 100 blocks could each give a light, but the list stops at 48, starting from the first cell.
  ASSERT_EQ(cells.size(), 48u);
  EXPECT_EQ(cells.front(), (OutdoorTiles::LightCell{0, 0}));
  // An extent of 0 has no cells to scan and gives an empty list.
  EXPECT_TRUE(OutdoorTiles::lavaLightCells(&lava, 0, 40, 5, 0).empty());
  // The mark is the overlay gid 6110 at x 1; the empty cell beside it shows that it holds per
  // tile.
  const TileLayers layers = {{"overlay", TileMatrix{{0, 6110}}}};
  EXPECT_TRUE(WorldTiles::layersMarkNonPvp(layers, 1, 0));
  EXPECT_FALSE(WorldTiles::layersMarkNonPvp(layers, 0, 0));
}

TEST(EditorAutotileTest, CategoryBlocks) {
  const auto all = EditorAutotileCategories::buildAll();
  // Blocks start 128 gids apart from 9600 on, so the last of the 26 starts at 9600 + 25 * 128 =
  // 12800. Inserting a category in the middle would shift the gids of those after it.
  ASSERT_EQ(all.size(), 26u);
  EXPECT_EQ(all[0].id, "cave");
  EXPECT_EQ(all[1].id, "coilvine_jungle");
  EXPECT_EQ(all[25].id, "north_sea");
  EXPECT_EQ(EditorAutotileCategories::categoryForGid(9600)->id, "cave");
  // A block has its fill gid first, then 55 tile gids (9601 to 9655) and 55 wall gids (9656 to
  // 9710). The gids from 9711 to 9727 are a gap that belongs to no category.
  EXPECT_EQ(all[0].roleForGid(9601), EditorAutotileRole::tile);
  EXPECT_EQ(all[0].roleForGid(9655), EditorAutotileRole::tile);
  EXPECT_EQ(all[0].roleForGid(9656), EditorAutotileRole::wall);
  EXPECT_EQ(all[0].roleForGid(9710), EditorAutotileRole::wall);
  EXPECT_EQ(EditorAutotileCategories::categoryForGid(9711), std::nullopt);
  EXPECT_EQ(EditorAutotileCategories::categoryForGid(9728)->id, "coilvine_jungle");
  EXPECT_EQ(all[25].fillGid(), 12800);
  EXPECT_EQ(all[25].tileBase(), 12801);
  // The end is exclusive: the last wall gid is 12910, as 12800 + 1 + 55 + 55 = 12911.
  EXPECT_EQ(all[25].wallEndExclusive(), 12911);
  EXPECT_EQ(EditorAutotileCategories::categoryForGid(9599), std::nullopt);
  EXPECT_EQ(EditorAutotileCategories::categoryForGid(12928), std::nullopt);
  // The folder keeps the id as it is, while the file name joins its words with capitals.
  EXPECT_EQ(EditorAutotileCategories::wallAssetFor("underworld_necromancer"),
            "tileset/outdoors/underworld_necromancer/UnderworldNecromancerWall.png");
  EXPECT_EQ(toString(EditorAutotileRole::wall), "EditorAutotileRole.wall");
}

}  // namespace
}  // namespace quill::sim
