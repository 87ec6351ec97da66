/*
 * Checks how a character's look is put together, from piece ids to painted pixels. The catalog
 * resolves ids, with different fallbacks for different lookups, and looks, sprite ids, ragdolls
 * and colours are derived from the result. The sheet tests then turn a look into image paths in
 * paint order and record the draw commands for one frame. The catalog tests need the catalog
 * installed first, which their fixture does.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "appearance/character_sheets.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/appearance/character_piece_catalog.h"

namespace quill::client {
namespace {

using sim::CharacterPieceAppearance;
using sim::CharacterPieceCatalog;

class PieceCatalog : public ::testing::Test {
 protected:
  void SetUp() override { CharacterPieceCatalog::install(); }
  // The resolver is shared by the whole process, so it is cleared again and later tests do not
  // depend on which ones ran before.
  void TearDown() override { sim::installPieceIdResolver(nullptr); }
};

// Two lookups with different rules: byId keeps "ragdoll" and turns an unknown id into "boy", while
// resolveId replaces "ragdoll" and a missing id with "warrior". appearanceFor sides with byId on
// unknown ids.
TEST_F(PieceCatalog, HoldsTheFortyFourSetsAndFallsBackByTheRules) {
  EXPECT_EQ(CharacterPieceCatalog::sets().size(), 44u);
  EXPECT_EQ(CharacterPieceCatalog::byId("nope").id, "boy");
  EXPECT_EQ(CharacterPieceCatalog::byId("ragdoll").id, "ragdoll");
  EXPECT_EQ(CharacterPieceCatalog::resolveId("ragdoll"), "warrior");
  EXPECT_EQ(CharacterPieceCatalog::resolveId(std::nullopt), "warrior");
  EXPECT_EQ(CharacterPieceCatalog::resolveId("fairy"), "fairy");
  EXPECT_EQ(CharacterPieceCatalog::appearanceFor("nope").bodyId, "boy");
}

// Ids read from JSON go through the resolver, so neither "ragdoll" nor the unknown "x" survives.
// An empty object gives the default look instead of an error.
TEST_F(PieceCatalog, ReadingAnAppearanceResolvesItsIds) {
  const auto a = CharacterPieceAppearance::fromJson(nlohmann::ordered_json{{"bodyId", "ragdoll"}, {"faceId", "x"}});
  EXPECT_EQ(a.bodyId, "warrior");
  EXPECT_EQ(a.faceId, "warrior");
  EXPECT_EQ(CharacterPieceAppearance::fromJson(nlohmann::ordered_json::object()), CharacterPieceAppearance{});
}

TEST_F(PieceCatalog, DerivedLooks) {
  struct Case {
    const char* body;
    int spriteId;
    const char* ragdoll;  // empty: none
  };
  const Case cases[] = {{"fairy", 46, "ragdoll_female"}, {"boy", 45, "ragdoll"}, {"hallow_ysolde", 46, ""},
                        {"hallow_captain", 45, ""},      {"lady", 46, "ragdoll_female"}};
  for (const Case& c : cases) {
    const auto a = CharacterPieceCatalog::appearanceFor(c.body);
    EXPECT_EQ(sim::spriteId(a), c.spriteId) << c.body;
    const auto* r = sim::ragdoll(a);
    // A null result is compared as an empty string, so the table can list looks with and without a
    // ragdoll in one column.
    EXPECT_EQ(r == nullptr ? std::string() : std::string(r->id), c.ragdoll) << c.body;
  }
  // Three different parts still lead to one fixed outfit, here the warrior, and the mixture cannot
  // be recoloured, though warrior in all three parts can. The elf look has no fixed outfit, hence
  // the null pointer.
  CharacterPieceAppearance mixed{.bodyId = "boy", .faceId = "lady", .hairId = "warrior"};
  ASSERT_NE(sim::fixedOutfit(mixed), nullptr);
  EXPECT_EQ(sim::fixedOutfit(mixed)->id, "warrior");
  EXPECT_FALSE(CharacterPieceCatalog::isColorizableAppearance(mixed.bodyId, mixed.faceId, mixed.hairId));
  EXPECT_TRUE(CharacterPieceCatalog::isColorizableAppearance("warrior", "warrior", "warrior"));
  EXPECT_EQ(sim::fixedOutfit(CharacterPieceCatalog::appearanceFor("elf")), nullptr);
}

TEST_F(PieceCatalog, RegionColoursAndTheNameThatGrantsALook) {
  CharacterPieceAppearance a{.hairColor = 1, .shoeColor = 2};
  // Passing nullopt removes the colour of that one region; the hair colour stays as it was.
  const auto cleared = sim::appearanceWithRegionColor(a, sim::OutfitColorRegion::shoes, std::nullopt);
  EXPECT_FALSE(cleared.shoeColor.has_value());
  EXPECT_EQ(cleared.hairColor, 1);
  // The name is matched without regard to case or surrounding spaces. A name that differs in one
  // digit gets the fallback unchanged.
  EXPECT_EQ(sim::forCharacterName("  LUMEN42 ").bodyId, "necromancer_epic");
  const auto fallback = CharacterPieceCatalog::appearanceFor("elf");
  EXPECT_EQ(sim::forCharacterName("lumen43", fallback), fallback);
  // The pieces come from the first argument and the colours from the second.
  const auto coloured = sim::withColorsOf(CharacterPieceCatalog::appearanceFor("mage"), a);
  EXPECT_EQ(coloured.bodyId, "mage");
  EXPECT_EQ(coloured.hairColor, 1);
}

TEST(CharacterSheets, FramesMapOntoTheLookAndViewsFollowTheHeading) {
  // Frames are scaled and rounded down: 5 * 9 / 6 = 7.5 gives 7. A frame past the end is held at
  // the last one, so 12 also gives 7 and does not wrap round to 0. A frame count of 0 yields 0,
  // without a division.
  EXPECT_EQ(pieceFrameFor(5, 6, 9), 7);
  EXPECT_EQ(pieceFrameFor(12, 6, 9), 7);
  EXPECT_EQ(pieceFrameFor(0, 0, 9), 0);
  EXPECT_EQ(sheetViewFor(0, 1), SheetView::front);
  EXPECT_EQ(sheetViewFor(0, -1), SheetView::back);
  // On a diagonal the sideways part wins; front and back need a heading with no horizontal
  // movement.
  EXPECT_EQ(sheetViewFor(1, 1), SheetView::side);
  EXPECT_EQ(sheetViewFor(-1, 0), SheetView::side);
}

TEST(CharacterSheets, AnOutfitIsOneSheetAndACustomisableLookFourInPaintOrder) {
  EXPECT_EQ(characterSheetPaths(CharacterPieceCatalog::appearanceFor("knight_outfit")),
            (std::vector<std::string>{"animations/outfits/knight_outfit/knight_outfit_animation.png"}));
  const sim::CharacterPieceAppearance mixed{.bodyId = "elf", .faceId = "dwarf", .hairId = "fairy"};
  // The order is the paint order: later sheets cover earlier ones, so the hair is split into a
  // part behind the face and body and a part in front. Both hair sheets come from hairId.
  EXPECT_EQ(characterSheetPaths(mixed), (std::vector<std::string>{"animations/pieces/fairy/fairy_hair_back_animation.png",
                                                                  "animations/pieces/dwarf/dwarf_face_animation.png",
                                                                  "animations/pieces/elf/elf_body_animation.png",
                                                                  "animations/pieces/fairy/fairy_hair_front_animation.png"}));
}

TEST(CharacterSheets, PaintsTheViewsRowAndMirrorsTheSideView) {
  CharacterSheets sheets({"a.png", "b.png"});
  // 9 frames of three views, and one sheet with the side view only.
  sheets.setImages({std::make_shared<engine::SizedImage>(144, 96), std::make_shared<engine::SizedImage>(160, 32)});
  EXPECT_EQ(sheets.frameCount(), 9);
  engine::RecordingCanvas canvas;
  sheets.paint(canvas, engine::Rect::fromLTWH(16, 0, 16, 32), 3, SheetView::back, true);
  std::vector<engine::Rect> sources;
  bool mirrored = false;
  for (const auto& c : canvas.commands()) {
    // Only the source rectangles are collected; a scale command anywhere in the recording is taken
    // as the sign of mirroring.
    if (c.op == engine::RecordingCanvas::Op::drawImageRect) sources.push_back(c.source);
    if (c.op == engine::RecordingCanvas::Op::scale) mirrored = true;
  }
  ASSERT_EQ(sources.size(), 2u);
  // Frame 3 starts at 3 * 16 = 48, and the back view is the third row, at 2 * 32 = 64. The sheet
  // with a single row has no back view, so its row at 0 is used.
  EXPECT_EQ(sources[0], engine::Rect::fromLTWH(48, 64, 16, 32));
  EXPECT_EQ(sources[1], engine::Rect::fromLTWH(48, 0, 16, 32));
  EXPECT_TRUE(mirrored);
}

}  // namespace
}  // namespace quill::client
