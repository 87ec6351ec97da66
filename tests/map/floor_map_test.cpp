// Parsing a floor map: the layers, the water split and the door layers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "imports/content_json.h"
#include "sim/map/floor_map.h"

namespace quill::sim {
namespace {

// A document of one row per string, layers by name.
std::string mapText(int width, int height, const std::vector<std::pair<std::string, std::vector<int>>>& layers) {
  Json doc = {{"width", width}, {"height", height}, {"layers", Json::array()}};
  for (const auto& [name, data] : layers) doc["layers"].push_back({{"class", name}, {"data", data}});
  return doc.dump();
}

// A flat index is row * width + column, so the 13.9 at index 5 lands at [1][2] and is cut, not
// rounded, to 13. The second items layer replaces the first whole, and its 12.0 is accepted like
// the integers beside it.
TEST(FloorMapTest, LayersAreRowMajorTruncatedAndTheLaterLayerOfAClassWins) {
  const CachedFloorMap m = parseTiledMapJson(R"({"width": 3, "height": 2, "layers": [
      {"class": "items", "data": [1, 2, 3, 4, 5, 6]},
      {"class": "items", "data": [7, 8, 9, 10, 11, 12.0]},
      {"class": "decals", "data": [0, 0, 0, 0, 0, 13.9]}]})");
  EXPECT_EQ(m.width, 3);
  EXPECT_EQ(m.height, 2);
  EXPECT_EQ(*m.layer("items"), (TileMatrix{{7, 8, 9}, {10, 11, 12}}));
  EXPECT_EQ((*m.layer("decals"))[1][2], 13);
}

TEST(FloorMapTest, AMapTheEditorSavedReadsByLayerNameBesideItsOwnKeys) {
  // The editor writes a layer's class only when one is set, and keys of its
  // own everywhere: tilesets, layer types, ids, properties.
  const std::string text = R"({"type": "map", "orientation": "orthogonal", "width": 2, "height": 1,
      "tilewidth": 16, "tileheight": 16, "infinite": false, "version": "1.10",
      "tilesets": [{"firstgid": 1, "name": "dungeon", "image": "../images/tileset/dungeon_tileset.png",
                    "columns": 32, "tiles": [{"id": 0, "properties": [{"name": "a", "value": 1}]}]}],
      "layers": [{"id": 1, "name": "ground", "type": "tilelayer", "width": 2, "height": 1, "opacity": 1,
                  "visible": true, "x": 0, "y": 0, "data": [3922, 3922]},
                 {"id": 2, "name": "shown as", "class": "items", "type": "tilelayer", "data": [0, 2001],
                  "properties": [{"name": "note", "type": "string", "value": "x"}]}]})";
  for (const CachedFloorMap& m : {parseTiledMapJson(text), assembleCachedFloorMap(Json::parse(text))}) {
    ASSERT_NE(m.layer("ground"), nullptr);
    EXPECT_EQ((*m.layer("ground"))[0][1], 3922);
    // A class that is set names the layer, whatever its name.
    ASSERT_NE(m.layer("items"), nullptr);
    EXPECT_EQ((*m.layer("items"))[0][1], 2001);
    EXPECT_EQ(m.layer("shown as"), nullptr);
  }
  // A layer with neither a class nor a name is still refused.
  EXPECT_THROW((void)parseTiledMapJson(R"({"width": 1, "height": 1, "layers": [{"data": [1]}]})"), ContentError);
}

TEST(FloorMapTest, LengthMismatchIsAnArgumentErrorWithTheExactText) {
  try {
    (void)parseTiledMapJson(R"({"width": 3, "height": 2, "layers": [{"class": "ground", "data": [1, 2, 3]}]})");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "List size does not match the matrix size");
  }
}

TEST(FloorMapTest, WrongKindsAreTypeErrors) {
  // The -2 by -2 map is the subtle entry: its product is 4, which matches the four tiles given, so
  // a check of the count alone would let it pass and the sign has to be refused by itself.
  const char* bad[] = {
      R"({"width": 1.5, "height": 1, "layers": []})",
      R"({"width": 1, "height": 1, "layers": {}})",
      R"({"width": 1, "height": 1, "layers": [3]})",
      R"({"width": 1, "height": 1, "layers": [{"class": 3, "data": [0]}]})",
      R"({"width": 1, "height": 1, "layers": [{"class": "ground", "data": ["0"]}]})",
      R"({"width": -2, "height": -2, "layers": [{"class": "ground", "data": [0, 0, 0, 0]}]})",
      R"([1, 2])",
      "not json",
  };
  for (const char* text : bad) EXPECT_THROW((void)parseTiledMapJson(text), ContentError) << text;
}

// 5800 and 5810 count as water and move to a water layer the input doesn't have, with 0 where
// there is none. The ground under them becomes 3900, while 3901 keeps its number.
TEST(FloorMapTest, PondWithoutGrassSitsOnPlainGround) {
  const CachedFloorMap m = parseTiledMapJson(mapText(3, 1, {{"ground", {5800, 5810, 3901}}}));
  EXPECT_EQ(*m.layer("ground"), (TileMatrix{{3900, 3900, 3901}}));
  EXPECT_EQ(*m.layer("water"), (TileMatrix{{5800, 5810, 0}}));
}

TEST(FloorMapTest, PondTouchingGrassGetsGrassUnderItAndTheGrassIsRetiled) {
  // Grass on the left, water in the middle and on the right.
  const CachedFloorMap m = parseTiledMapJson(mapText(3, 1, {{"ground", {3922, 5800, 6960}}}));
  // Cell 2 touches no grass in the input, just the water in cell 1, and still ends up as grass, so
  // the fill reaches across the pond. The old 3922 isn't kept either: the three masks give 3943,
  // 3944 and 3945.
  const TileMatrix& ground = *m.layer("ground");
  // After the split the row is all grass: masks 4 (right), 5 (left and right), 1 (left).
  EXPECT_EQ(ground, (TileMatrix{{3910 + 33, 3910 + 34, 3910 + 35}}));
  EXPECT_EQ(*m.layer("water"), (TileMatrix{{0, 5800, 6960}}));
}

TEST(FloorMapTest, WaterAlreadyInTheWaterLayerStays) {
  const CachedFloorMap m = parseTiledMapJson(mapText(1, 1, {{"ground", {5801}}, {"water", {5850}}}));
  EXPECT_EQ((*m.layer("water"))[0][0], 5850);
  EXPECT_EQ((*m.layer("ground"))[0][0], 3900);
}

TEST(FloorMapTest, DoorsMoveToTheirLayers) {
  // Cell 0: an open second-pair door on the items layer only; cell 1: a closed
  // door on the overlay; cell 2: an open door on a -2 obstacle mark.
  const CachedFloorMap m = parseTiledMapJson(mapText(3, 1, {{"obstacles", {5, 0, -2}}, {"items", {6113, 0, 6102}}}));
  // The open door in cell 0 wipes the obstacle 5, but the -2 in cell 2 outlives its door. Both
  // doors leave items for an overlay layer that the input doesn't name.
  EXPECT_EQ(*m.layer("obstacles"), (TileMatrix{{0, 0, -2}}));
  EXPECT_EQ(*m.layer("overlay"), (TileMatrix{{6113, 0, 6102}}));
  EXPECT_EQ(*m.layer("items"), (TileMatrix{{0, 0, 0}}));

  // Cell 0 carries 6101 on the overlay and 6102 on items: the closed 6101 wins and goes to
  // obstacles, and the open 6102 is dropped. In cell 1 the open 6113 is already on the overlay and
  // stays there.
  const CachedFloorMap closed =
      parseTiledMapJson(mapText(2, 1, {{"obstacles", {0, 0}}, {"overlay", {6101, 6113}}, {"items", {6102, 0}}}));
  EXPECT_EQ(*closed.layer("obstacles"), (TileMatrix{{6101, 0}}));
  EXPECT_EQ(*closed.layer("overlay"), (TileMatrix{{0, 6113}}));
  EXPECT_EQ(*closed.layer("items"), (TileMatrix{{0, 0}}));
}

TEST(FloorMapTest, DoorNormalisationIsIdempotent) {
  CachedFloorMap m = parseTiledMapJson(
      mapText(3, 1, {{"obstacles", {6112, 0, 0}}, {"items", {0, 6102, 0}}, {"overlay", {6101, 0, 0}}}));
  // Parsing has already normalised the doors, so this is the state after one pass and the call
  // below is the second. Cell 0 started with 6112 on obstacles and 6101 on the overlay, one door
  // from each pair.
  const TileLayers once = m.layers;
  normalizeDoorLayers(m.layers);
  EXPECT_EQ(m.layers, once);
  EXPECT_EQ((*m.layer("obstacles"))[0][0], 6112) << "the second pair wins when both pairs meet";
}

TEST(FloorMapTest, StreamingReaderAgreesWithTheDocumentReader) {
  // Cases where reading keys as they come could differ from having the whole document: unknown
  // nested values, data ahead of class, layers ahead of the size, and a repeated width. In the
  // last text the later width 1 must count, since one tile can't fill 3 by 1.
  const char* good[] = {
      R"({"width": 2, "height": 1, "tiledversion": "1.10", "properties": [{"a": [1, {"b": 2}]}],
          "layers": [{"class": "ground", "opacity": 1, "extra": {"x": [3]}, "data": [3922, 5800]},
                     {"data": [1, 2.7], "class": "items", "name": "things"}, {"class": "items", "data": [4, 5]}]})",
      R"({"layers": [], "height": 0, "width": 0})",
      R"({"width": 3, "height": 1, "width": 1, "layers": [{"class": "obstacles", "data": [6102]}]})",
  };
  for (const char* text : good) EXPECT_EQ(parseTiledMapJson(text), assembleCachedFloorMap(Json::parse(text))) << text;
  // Each of these is valid JSON, so Json::parse accepts it and the error has to come from
  // assembling the map. Broken JSON would throw the library's own parse error, which the handlers
  // below don't catch.
  const char* bad[] = {
      R"({"width": 1, "height": 1})",
      R"({"width": 1, "height": 1, "layers": null})",
      R"({"width": null, "height": 1, "layers": []})",
      R"({"width": 1, "height": 1, "layers": [{"class": "ground"}]})",
      R"({"width": 1, "height": 1, "layers": [{"data": [0]}]})",
      R"({"width": 1, "height": 1, "layers": [{"class": "g", "data": [[0]]}]})",
      R"({"width": 1, "height": 1, "layers": [{"class": ["g"], "data": [0]}]})",
      R"({"width": 1, "height": 1, "layers": [{"class": "g", "data": {"0": 1}}]})",
      R"({"width": 1, "height": 1, "layers": [[]]})",
      R"("map")",
  };
  for (const char* text : bad) {
    std::string streamed;
    std::string document;
    try {
      (void)parseTiledMapJson(text);
    } catch (const ContentError& e) {
      streamed = e.what();
    }
    try {
      (void)assembleCachedFloorMap(Json::parse(text));
    } catch (const ContentError& e) {
      document = e.what();
    }
    // Two empty strings would also be equal, so this line is what proves that the text was refused
    // at all.
    EXPECT_FALSE(streamed.empty()) << text;
    EXPECT_EQ(streamed, document) << text;
  }
}

TEST(FloorMapTest, GrassMaskAndZeroLayers) {
  const TileMatrix g = {{3922, 3922, 0}, {3922, 3922, 3922}, {0, 3922, 0}};
  // The centre has grass on all four sides. The top left corner has it on its right, 4, and
  // beneath, 2; with left as 1 that leaves 8 for above, and 1 + 2 + 4 + 8 = 15.
  EXPECT_EQ(grassNeighborMask(g, 1, 1), 15);
  EXPECT_EQ(grassNeighborMask(g, 0, 0), 4 + 2);
  EXPECT_EQ(grassNeighborMask(TileMatrix{}, 0, 0), 0);
  EXPECT_EQ(zeroLayerLike(TileMatrix{{1, 2}, {3}}), (TileMatrix{{0, 0}, {0}}));
}

}  // namespace
}  // namespace quill::sim
