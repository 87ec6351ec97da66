/*
 * Loads character looks through LayeredCharacterSheets, paints single frames into small pictures
 * and compares them row by row, so a test can tell which part of the body a worn piece changed. A
 * look is loaded with no armour set, an empty one or one parsed from text, and these lead to
 * different bodies. The loaded sheets are kept in a store shared by the whole program, which the
 * fixture empties before each test. The glow tests paint PieceGlow over the same sheets and count
 * lit pixels within the bounds recorded for each enhanced piece.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <map>

#include "appearance/character_sheets.h"
#include "appearance/layered_character_sheets.h"
#include "components/game/creatures/piece_glow.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/appearance/character_piece_catalog.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

using sim::CharacterPieceAppearance;

// One frame of a view painted 1:1 into a 16 x 32 picture.
QImage frameOf(CharacterSheets& sheets, int frame, SheetView view) {
  // A new QImage holds undefined pixels, so it is filled with transparency before painting;
  // otherwise two pictures of the same frame could differ. The inner block ends the canvas before
  // the painter it draws through is ended.
  QImage out(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  {
    engine::QPainterCanvas canvas(painter);
    sheets.paint(canvas, engine::Rect::fromLTWH(0, 0, kSheetFrameWidth, kSheetFrameHeight), frame, view, false);
  }
  painter.end();
  return out;
}

// Counts rows y0 up to but not including y1, so 29 to 32 means the last three rows of a frame. The
// width comes from the first picture, so both must be the same size.
int differingPixels(const QImage& a, const QImage& b, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return n;
}

// The store of loaded looks outlives a single test, and tests here check its exact size. Clearing
// it in SetUp keeps those counts free of what an earlier test loaded.
class LayeredSheets : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    LayeredCharacterSheets::clear();
  }
};

TEST_F(LayeredSheets, TheLayerTablesOfThePackLoad) {
  ASSERT_TRUE(ArmorLayerSheets::table());
  ASSERT_TRUE(ChestLayerSheets::table());
  for (const ArmorLayerSlot slot : kArmorLayerSlots) {
    for (const auto sub : {sim::ArmorSubclass::light, sim::ArmorSubclass::armor, sim::ArmorSubclass::heavy}) {
      EXPECT_TRUE(ArmorLayerSheets::table()->sheetAsset(slot, {.subclass = sub, .tier = 7}))
          << armorLayerSlotName(slot);
    }
  }
  EXPECT_TRUE(ChestLayerSheets::table()->fits("hallow_ysolde"));
}

TEST_F(LayeredSheets, NoArmourAndAnEmptySetLoadApart) {
  const CharacterPieceAppearance look = sim::CharacterPieceCatalog::appearanceFor("warrior");
  // The ending of the key tells no armour set ("|-") from a set with nothing in it ("|"). If both
  // gave one key, the second load would return the first one's sheets: the warrior's own outfit
  // where the bare ragdoll belongs, or the other way round.
  EXPECT_TRUE(LayeredCharacterSheets::key(look, std::nullopt).ends_with("|-"));
  EXPECT_TRUE(LayeredCharacterSheets::key(look, ArmorLayerSet{}).ends_with("|"));
  const auto outfit = LayeredCharacterSheets::load(look, std::nullopt);
  const auto ragdoll = LayeredCharacterSheets::load(look, ArmorLayerSet{});
  ASSERT_TRUE(outfit && ragdoll);
  EXPECT_EQ(outfit->paths().front(), "animations/outfits/warrior/warrior_outfit_animation.png");
  EXPECT_EQ(ragdoll->paths().front(), "animations/outfits/ragdoll/ragdoll_outfit_animation.png");
  EXPECT_EQ(LayeredCharacterSheets::size(), 2u);
  EXPECT_EQ(LayeredCharacterSheets::load(look, ArmorLayerSet{}), ragdoll) << "made once and shared";
}

TEST_F(LayeredSheets, WornPiecesDressTheRagdollWhereTheyCover) {
  const CharacterPieceAppearance look = sim::CharacterPieceCatalog::appearanceFor("boy");
  const auto bare = LayeredCharacterSheets::load(look, ArmorLayerSet{});
  // Each entry reads slot=subclass:tier, and a later test adds +level for an enhanced piece.
  const auto boots = LayeredCharacterSheets::load(look, ArmorLayerSet::parse("boots=heavy:0"));
  const auto full =
      LayeredCharacterSheets::load(look, ArmorLayerSet::parse("legs=armor:1,chest=heavy:2,boots=light:0,helmet=heavy:3"));
  ASSERT_TRUE(bare && boots && full);
  for (const SheetView view : {SheetView::side, SheetView::front, SheetView::back}) {
    // The same frame and view is used for all three pictures, so a difference can come only from
    // the pieces worn and not from the pose.
    const QImage b = frameOf(*bare, 3, view);
    const QImage o = frameOf(*boots, 3, view);
    const QImage f = frameOf(*full, 3, view);
    // Boots change only the feet; the full set changes head, torso and legs.
    EXPECT_EQ(differingPixels(b, o, 0, 29), 0) << static_cast<int>(view);
    EXPECT_GT(differingPixels(b, o, 29, 32), 0) << static_cast<int>(view);
    EXPECT_GT(differingPixels(b, f, 6, 12), 0) << "helmet " << static_cast<int>(view);
    EXPECT_GT(differingPixels(b, f, 19, 26), 0) << "chest " << static_cast<int>(view);
    EXPECT_GT(differingPixels(b, f, 26, 30), 0) << "legs " << static_cast<int>(view);
  }
}

// Glow pixels of a 16 x 32 picture on rows y0 .. y1 (every column).
int glowingPixels(const QImage& glow, int y0, int y1) {
  // Any alpha above zero counts, however faint. A picture that was never created has width 0 and
  // counts none.
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < glow.width(); ++x) n += qAlpha(glow.pixel(x, y)) > 0 ? 1 : 0;
  }
  return n;
}

TEST_F(LayeredSheets, EachWornPieceGlowsOverItsOwnPixelsAtItsOwnLevel) {
  const CharacterPieceAppearance look = sim::CharacterPieceCatalog::appearanceFor("boy");
  const auto full = LayeredCharacterSheets::load(
      look, ArmorLayerSet::parse("legs=armor:1,chest=heavy:2+14,boots=light:0,helmet=heavy:3+6"));
  ASSERT_TRUE(full);
  // Four pieces are worn but only the chest (+14) and the helmet (+6) have a level, so the legs
  // and the boots are not in this list.
  ASSERT_EQ(full->pieces().size(), 2u) << "the enhanced pieces are kept with the body";
  std::map<ArmorLayerSlot, const CharacterSheets::WornPiece*> bySlot;
  for (const auto& piece : full->pieces()) bySlot[piece.slot] = &piece;
  // A second piece for the same slot would overwrite the first in the map, so a size of 2 also
  // shows that the two slots differ.
  ASSERT_EQ(bySlot.size(), 2u);
  ASSERT_TRUE(bySlot.contains(ArmorLayerSlot::chest) && bySlot.contains(ArmorLayerSlot::helmet));
  EXPECT_EQ(bySlot[ArmorLayerSlot::chest]->enhance, 14);
  EXPECT_EQ(bySlot[ArmorLayerSlot::helmet]->enhance, 6);
  EXPECT_EQ(full->pieces().front().slot, ArmorLayerSlot::chest) << "in the order they were dressed";
  const PixelRect helmet = bySlot[ArmorLayerSlot::helmet]->bounds;
  const PixelRect chest = bySlot[ArmorLayerSlot::chest]->bounds;
  ASSERT_FALSE(helmet.isEmpty());
  ASSERT_FALSE(chest.isEmpty());
  // The bottom of a PixelRect lies just past its last row, so equal values mean touching, not
  // overlapping. Without this the two glow counts below could be counting the same rows.
  ASSERT_LE(helmet.bottom, chest.top) << "the helmet's pixels lie above the chest's";
  const int row = static_cast<int>(SheetView::front);
  // Maps a piece's real level to the level shown. Here it passes the level through; the one
  // further down returns 0 to switch the glow off.
  const auto shown = [](std::int64_t level) { return level; };
  QImage glow;
  ASSERT_TRUE(PieceGlow::paint(glow, *full, 3, row, 0.4, shown));
  EXPECT_GT(glowingPixels(glow, helmet.top, helmet.bottom), 0) << "the helmet glows";
  EXPECT_GT(glowingPixels(glow, chest.top, chest.bottom), 0) << "the chest glows";
  // Nothing glows below the chest and the hands over it: the legs and the
  // boots are not enhanced.
  const int handsBottom = PieceGlow::handRects(3)[0].bottom() + 1;
  // On frame 3 the first hand covers rows 25 and 26, and QRect::bottom() gives the last row, 26,
  // so the hands end at 27. The chest gets one more row for the pixel of glow about a piece, and
  // the count starts at the lower of the two.
  EXPECT_EQ(glowingPixels(glow, std::max(chest.bottom + 1, handsBottom), kSheetFrameHeight), 0);
  // A helmet alone: its glow and nothing of the chest's.
  const auto helmOnly = LayeredCharacterSheets::load(look, ArmorLayerSet::parse("chest=heavy:2,helmet=heavy:3+6"));
  ASSERT_TRUE(helmOnly);
  QImage helm;
  ASSERT_TRUE(PieceGlow::paint(helm, *helmOnly, 3, row, 0.4, shown));
  EXPECT_GT(glowingPixels(helm, helmet.top, helmet.bottom), 0);
  // The chest is worn here too, but without a level. The count starts one row below the helmet's
  // bounds because its own glow may reach that far.
  EXPECT_EQ(glowingPixels(helm, helmet.bottom + 1, kSheetFrameHeight), 0) << "the chest's glow is its own";
  // With the glow switched off no piece glows.
  QImage off;
  EXPECT_FALSE(PieceGlow::paint(off, *full, 3, row, 0.4, [](std::int64_t) { return std::int64_t{0}; }));
  EXPECT_EQ(glowingPixels(off, 0, kSheetFrameHeight), 0);
  // A look without pieces has none to glow over.
  const auto outfit = LayeredCharacterSheets::load(look, std::nullopt);
  ASSERT_TRUE(outfit);
  EXPECT_TRUE(outfit->pieces().empty());
}

TEST(PieceGlow, TheHandsOverTheChestSitARowLowerOnOddFramesAndAreaKeepsAPixelAboutThePiece) {
  for (const int frame : {0, 1, 2, 3, 4}) {
    const auto hands = PieceGlow::handRects(frame);
    // Odd frames sit one row lower: on frame 3 the hands start at row 25, on frame 2 at row 24.
    const int bob = frame % 2;
    EXPECT_EQ(hands[0], QRect(3, 24 + bob, 4, 2)) << frame;
    EXPECT_EQ(hands[1], QRect(11, 24 + bob, 5, 2)) << frame;
  }
  EXPECT_EQ(PieceGlow::pieceArea(PixelRect{4, 18, 12, 26}), QRectF(3, 17, 10, 10));
  // The margin is not cut at the edge of the frame: a piece touching the top left corner gets an
  // area that starts at -1, 18 wide and 11 high.
  EXPECT_EQ(PieceGlow::pieceArea(PixelRect{0, 0, 16, 9}), QRectF(-1, -1, 18, 11));
  EXPECT_EQ(PieceGlow::pieceArea(PixelRect{}), QRectF(0, 0, 16, 32)) << "a piece without pixels: the frame";
}

TEST_F(LayeredSheets, AStoryBodyWearsTheChestGarmentOfItsArmour) {
  const CharacterPieceAppearance ysolde = sim::CharacterPieceCatalog::appearanceFor("hallow_ysolde");
  // This has to be a body that is not a ragdoll, since the test is about armour on a body that
  // keeps its own outfit.
  ASSERT_FALSE(sim::ragdollAppearance(ysolde));
  const auto plain = LayeredCharacterSheets::load(ysolde, std::nullopt);
  const auto plate = LayeredCharacterSheets::load(ysolde, ArmorLayerSet::parse("chest=heavy:3"));
  const auto booted = LayeredCharacterSheets::load(ysolde, ArmorLayerSet::parse("boots=heavy:3"));
  ASSERT_TRUE(plain && plate && booted);
  EXPECT_EQ(plate->paths(), plain->paths()) << "its own outfit";
  // The paths are the same for both, so only the painted pixels show that the garment lies over
  // the outfit.
  EXPECT_GT(differingPixels(frameOf(*plain, 0, SheetView::front), frameOf(*plate, 0, SheetView::front), 18, 27), 0);
  EXPECT_EQ(differingPixels(frameOf(*plain, 0, SheetView::front), frameOf(*booted, 0, SheetView::front), 0, 32), 0)
      << "only a chest shows on a story body";
}

TEST_F(LayeredSheets, LooksFromPeersAreKeptBounded) {
  CharacterPieceAppearance look = sim::CharacterPieceCatalog::appearanceFor("warrior");
  // Each round has its own robe colour and so makes a look of its own, ten more than the store may
  // hold. Loading must still succeed once the store is full, while its size stops at the limit.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(LayeredCharacterSheets::kMaxLooks) + 10; ++i) {
    look.robeColor = 0x100000 + i;
    ASSERT_TRUE(LayeredCharacterSheets::load(look, ArmorLayerSet::parse("chest=light:0")));
  }
  EXPECT_EQ(LayeredCharacterSheets::size(), LayeredCharacterSheets::kMaxLooks);
}

}  // namespace
}  // namespace quill::client
