/*
 * Covers worn armour from its text form to the pixels laid over a character. Armour looks are
 * parsed, clamped and written back, and rules turn equipped items into such looks. Tables read
 * from JSON then name the sheet and palette for a look, and the compositor shifts, masks and
 * recolours raw RGBA pixels. Bad input is handled at two levels: a faulty entry in a look is
 * dropped by itself, while a value of the wrong type makes the whole table fail to load.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "appearance/armor_layers.h"

namespace quill::client {
namespace {

using sim::ArmorSubclass;

// Tiers are capped at 7 and enhancement at 20, and "+0" is left out when writing. A faulty entry
// disappears without harming its neighbours. An icon needs a piece in its slot but may come before
// it in the text. Entries are written in slot order whatever the input order, and a repeated slot
// keeps its last value.
TEST(ArmorLayerSet, WireIdsRoundTripThroughTheirClampsAndDrops) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"chest=heavy:9+30", "chest=heavy:7+20"},
      {"chest=armor:3", "chest=armor:3"},
      {"chest=armor:3+0", "chest=armor:3"},
      {"legs=armor:2:1", ""},
      {"legs=robe:2", ""},
      {"legs=armor:x", ""},
      {"legs=armor:2+", ""},
      {"cape=armor:2", ""},
      {"chest.icon=5.3", ""},
      {"chest=light:1,chest.icon=123.4", "chest=light:1"},
      {"chest=light:1,chest.icon=05.07", "chest=light:1,chest.icon=05.07"},
      {"chest.icon=1.2,chest=light:1", "chest=light:1,chest.icon=1.2"},
      {"helmet=heavy:1,legs=light:0,noequals,boots=armor:2+3", "legs=light:0,boots=armor:2+3,helmet=heavy:1"},
      {"legs=light:1,legs=heavy:2", "legs=heavy:2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ArmorLayerSet::parse(c.in).wireId(), c.out) << c.in;
}

TEST(ArmorLayerSet, AParsedLookKeepsItsNumbersAndDesign) {
  const ArmorLayerSet set = ArmorLayerSet::parse("chest=heavy:9+30,chest.icon=5.3");
  const ArmorLayerLook* chest = set[ArmorLayerSlot::chest];
  // A slot without a piece gives a null pointer, so the test has to stop here before the look is
  // read.
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(chest->subclass, ArmorSubclass::heavy);
  EXPECT_EQ(chest->tier, 7);
  EXPECT_EQ(chest->enhance, 20);
  EXPECT_EQ(chest->design, "5.3");
  // This form puts the design after "@", unlike the wire form, which writes it as a separate
  // "chest.icon" entry.
  EXPECT_EQ(chest->toString(), "heavy:7+20@5.3");
  EXPECT_EQ(set[ArmorLayerSlot::legs], nullptr);
  // Designs make sets differ; an empty set is empty.
  EXPECT_NE(set, ArmorLayerSet::parse("chest=heavy:7+20"));
  EXPECT_TRUE(ArmorLayerSet::parse("").isEmpty());
}

TEST(ChestLayerLook, ParsesTemplateAndClampedTierOnly) {
  // Tier 12 is lowered to 7, the same cap as for armour looks. Exactly one tier must follow the
  // name, so both "plate" and "plate:1:2" are refused.
  EXPECT_EQ(ChestLayerLook::parse("plate:12"), (ChestLayerLook{ChestLayerTemplate::plate, 7}));
  EXPECT_EQ(ChestLayerLook::parse("cuirass:3")->wireId(), "cuirass:3");
  EXPECT_FALSE(ChestLayerLook::parse("plate"));
  EXPECT_FALSE(ChestLayerLook::parse("plate:1:2"));
  EXPECT_FALSE(ChestLayerLook::parse("robe:1"));
  const ArmorLayerLook light{.subclass = ArmorSubclass::light, .tier = 4};
  EXPECT_EQ(ChestLayerLook::fromArmor(&light), (ChestLayerLook{ChestLayerTemplate::jerkin, 4}));
  EXPECT_FALSE(ChestLayerLook::fromArmor(nullptr));
}

TEST(ArmorLayerRules, OnlyAnItemOfTheSlotsKindWithASubclassShows) {
  const ArmorLayerEntry boots{.enhanceLevel = 25, .kind = sim::ItemKind::boots, .subclass = ArmorSubclass::armor,
                              .materialTier = 3};
  const ArmorLayerEntry bootsWithoutSubclass{.kind = sim::ItemKind::boots};
  // The callback is asked for the item in a slot, and the item's own kind must agree with that
  // slot. The boots therefore show once, under boots, with enhancement 25 lowered to 20.
  const ArmorLayerSet set = ArmorLayerRules::setFor([&](ArmorLayerSlot slot) -> std::optional<ArmorLayerEntry> {
    switch (slot) {
      case ArmorLayerSlot::boots: return boots;
      case ArmorLayerSlot::legs: return boots;  // boots in the trousers slot show nothing
      case ArmorLayerSlot::helmet: return bootsWithoutSubclass;
      default: return std::nullopt;
    }
  });
  EXPECT_EQ(set.wireId(), "boots=armor:3+20");
  EXPECT_EQ(OutfitLayerRules::chestFor(sim::ItemKind::armor, ArmorSubclass::heavy, 9),
            (ChestLayerLook{ChestLayerTemplate::plate, 7}));
  EXPECT_FALSE(OutfitLayerRules::chestFor(sim::ItemKind::helmet, ArmorSubclass::heavy, 1));
  EXPECT_FALSE(OutfitLayerRules::chestFor(sim::ItemKind::armor, std::nullopt, 1));
}

// One pixel per (x, y) of a w x h sheet; `on` says which are opaque.
Rgba sheet(int w, int h, std::uint8_t r, const std::vector<std::pair<int, int>>& on) {
  // Starts with all bytes 0, so pixels that are not listed are clear. Green and blue stay 0, and
  // the red value tells in a result which sheet a pixel came from.
  Rgba out(static_cast<std::size_t>(w * h * 4), 0);
  for (const auto& [x, y] : on) {
    // x counts across the whole sheet, not within a frame: in a sheet 8 wide, (4, 1) is pixel 12
    // and starts at byte 48.
    const std::size_t i = static_cast<std::size_t>((w * y + x) * 4);
    out[i] = r;
    out[i + 3] = 255;
  }
  return out;
}

std::uint8_t alphaAt(const Rgba& p, int w, int x, int y) {
  return p[static_cast<std::size_t>((w * y + x) * 4 + 3)];
}

TEST(ChestLayerCompositor, AnAnchoredPixelNeverSpillsIntoTheNextFrame) {
  // Two frames of 4 x 2; the layer has a pixel in the last column of frame 0.
  const Rgba layer = sheet(8, 2, 200, {{3, 0}, {4, 1}});
  const Rgba base = sheet(8, 2, 10, {});
  // The single anchor shifts both frames by one to the right. Pixel (3, 0) would land on x = 4,
  // which belongs to frame 1, so it is dropped; (4, 1) moves to (5, 1) inside its own frame.
  const Rgba out = ChestLayerCompositor::compose({{1, 0}}, 4, 2, layer, base, 8);
  EXPECT_EQ(alphaAt(out, 8, 4, 0), 0) << "frame 0's edge pixel was drawn into frame 1";
  EXPECT_EQ(alphaAt(out, 8, 5, 1), 255) << "frame 1's pixel moves one to the right";
  EXPECT_EQ(alphaAt(out, 8, 4, 1), 0);
  // Without anchors the layer lands where it is.
  const Rgba still = ChestLayerCompositor::compose({}, 4, 2, layer, base, 8);
  EXPECT_EQ(alphaAt(still, 8, 3, 0), 255);
}

TEST(ChestLayerCompositor, HairStaysInFrontOfTheGarment) {
  const Rgba layer = sheet(2, 1, 200, {{0, 0}, {1, 0}});
  // Body: pixel 0 opaque, pixel 1 transparent; both masked as hair.
  const Rgba base = sheet(2, 1, 10, {{0, 0}});
  // Two pixels of four bytes. Setting red and alpha marks a pixel as hair in this mask.
  Rgba mask(8, 0);
  for (std::size_t i = 0; i < 2; ++i) {
    mask[i * 4] = 0xFF;
    mask[i * 4 + 3] = 0xFF;
  }
  const Rgba out = ChestLayerCompositor::compose({}, 2, 1, layer, base, 2, &mask);
  // Red tells the source: 10 is the body, 200 the garment. Hair protects a pixel only where the
  // body itself is opaque; otherwise a hole would show in place of the garment.
  EXPECT_EQ(out[0], 10) << "opaque hair was covered";
  EXPECT_EQ(out[4], 200) << "a transparent body pixel under a hair code takes the garment";
  // A mask of another size is no mask.
  const Rgba shortMask(4, 0xFF);
  EXPECT_EQ(ChestLayerCompositor::compose({}, 2, 1, layer, base, 2, &shortMask)[0], 200);
}

TEST(ChestLayerCompositor, PaletteSwapKeepsAlphaAndTheLastMappingWins) {
  Rgba px = {0x11, 0x22, 0x33, 128, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 255};
  // The first colour is mapped twice, and the later target 00BB00 wins. The third source colour
  // has no partner in the shorter target list, so its pixel is left alone.
  const Rgba out = ChestLayerCompositor::paletteSwap(px, {0x112233, 0x112233, 0x445566}, {0xAA0000, 0x00BB00});
  EXPECT_EQ((Rgba{out.begin(), out.begin() + 4}), (Rgba{0x00, 0xBB, 0x00, 128}));
  EXPECT_EQ((Rgba{out.begin() + 4, out.begin() + 8}), (Rgba{0x11, 0x22, 0x33, 0})) << "a clear pixel stays";
  EXPECT_EQ((Rgba{out.begin() + 8, out.end()}), (Rgba{0x44, 0x55, 0x66, 255})) << "beyond the shorter list";
}

TEST(ChestLayerCompositor, PixelBoundsAreTheFrameLocalUnion) {
  // Two frames of 4 x 4: (1, 2) in frame 0 and (2, 1) in frame 1.
  const Rgba p = sheet(8, 4, 1, {{1, 2}, {6, 1}});
  // Sheet x = 6 is x = 2 within frame 1, so the union spans 1 to 2 both ways. Right and bottom are
  // exclusive, hence 3 and 3. A sheet with no visible pixel gives the default rectangle.
  EXPECT_EQ(ChestLayerCompositor::pixelBounds(p, 4, 4, 8, 4), (PixelRect{1, 1, 3, 3}));
  EXPECT_EQ(ChestLayerCompositor::pixelBounds(sheet(8, 4, 1, {}), 4, 4, 8, 4), PixelRect{});
}

TEST(ArmorLayerTable, ReadsPiecesAndDesignsAndFailsWholeOnAWrongType) {
  const std::string good = R"({"frameWidth": 16, "frameHeight": 32,
    "pieces": {"chest": {"heavy": {"name": "Plate", "item": 1, "layers": ["a.png", "b.png"]},
                         "robe": {"name": "x", "item": 2, "layers": ["c.png"]}},
               "cape": {"light": {"name": "x", "item": 3, "layers": ["d.png"]}}},
    "designs": {"chest": {"5.3": {"name": "Star", "items": [4], "layers": ["star.png"]}}}})";
  // The text also holds a "robe" piece and a "cape" slot, names that the look parser rejects; they
  // do not stop the table from loading.
  const auto t = ArmorLayerTable::fromText(good);
  ASSERT_TRUE(t);
  ArmorLayerLook look{.subclass = ArmorSubclass::heavy, .tier = 6};
  // Tier 6 is beyond the two listed layers, so the last one is used.
  EXPECT_EQ(t->sheetAsset(ArmorLayerSlot::chest, look), "animations/layers/items/b.png");
  look.design = "5.3";
  EXPECT_EQ(t->sheetAsset(ArmorLayerSlot::chest, look), "animations/layers/items/star.png");
  look.design = "1.1";
  // A design that the table does not know falls back to the sheet for the tier instead of giving
  // none.
  EXPECT_EQ(t->sheetAsset(ArmorLayerSlot::chest, look), "animations/layers/items/b.png");
  EXPECT_FALSE(t->sheetAsset(ArmorLayerSlot::legs, look));
  // Each text breaks one thing: a number written as a string, a layer that is not a string, a
  // missing height, and text that is not JSON at all.
  for (const char* bad : {R"({"frameWidth": "16", "frameHeight": 32, "pieces": {}})",
                          R"({"frameWidth": 16, "frameHeight": 32, "pieces": {"chest": {"heavy": {"name": "P",
                             "item": 1, "layers": [3]}}}})",
                          R"({"frameWidth": 16, "pieces": {}})", "not json"}) {
    EXPECT_FALSE(ArmorLayerTable::fromText(bad)) << bad;
  }
}

TEST(ChestLayerTable, ReadsTemplatesPalettesAndAnchors) {
  const auto t = ChestLayerTable::fromText(R"({"frameWidth": 16, "frameHeight": 32,
    "templates": {"plate": {"sheet": "plate.png", "palette": "metal"}, "cloak": {"sheet": "x", "palette": "y"}},
    "palettes": {"metal": [[[1, 2, 3]], [[4, 5, 6]]]},
    "anchors": {"hallow_ysolde": [[0, 1], [1, 0]]}})");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->sheetAsset(ChestLayerTemplate::plate), "animations/layers/chest/plate.png");
  EXPECT_FALSE(t->sheetAsset(ChestLayerTemplate::jerkin));
  const auto pal = t->paletteFor({ChestLayerTemplate::plate, 7});
  ASSERT_TRUE(pal);
  // The pair holds the colours to look for and their replacements, ready for a palette swap. Each
  // triple is packed into one number, red highest, so 1, 2, 3 becomes 0x010203.
  EXPECT_EQ(pal->first, std::vector<std::uint32_t>{0x010203});
  EXPECT_EQ(pal->second, std::vector<std::uint32_t>{0x040506}) << "a tier past the list takes its last";
  // A body fits when the table has anchors for it. The anchors section is required: the last text,
  // which lacks it, does not load.
  EXPECT_TRUE(t->fits("hallow_ysolde"));
  EXPECT_FALSE(t->fits("warrior"));
  EXPECT_FALSE(ChestLayerTable::fromText(R"({"frameWidth": 16, "frameHeight": 32, "templates": {}, "palettes": {}})"));
}

}  // namespace
}  // namespace quill::client
