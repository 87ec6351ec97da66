/*
 * Runs OutfitColorizer on tiny hand-made RGBA buffers, where each expected pixel can be worked
 * out, and then RecoloredSheets on a real sheet from the data folder. A mask of the sheet's size
 * picks the region of each pixel by colour code, and a mask of another size hands over to a
 * heuristic. RecoloredSheets is a cache shared by the whole process, so tests that look at its
 * size or contents clear it first.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "appearance/character_sheets.h"
#include "appearance/outfit_colorizer.h"
#include "appearance/recolored_sheets.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

using Rgba = OutfitColorizer::Rgba;
using sim::CharacterPieceAppearance;

CharacterPieceAppearance warrior() {
  return sim::CharacterPieceCatalog::appearanceFor("warrior");
}

// A sheet of w x h pixels all of one colour, and a mask all of one code.
Rgba fill(int w, int h, std::uint32_t rgb, std::uint8_t alpha = 255) {
  // Bytes go in as red, green, blue, alpha: 0x8A3A2A becomes 138, 58, 42, 255, each cast keeping
  // the low byte of its shift.
  Rgba out;
  for (int i = 0; i < w * h; ++i) {
    out.insert(out.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb), alpha});
  }
  return out;
}

std::uint32_t rgbAt(const Rgba& p, int w, int x, int y) {
  // Rows are packed without padding: in a sheet 3 wide, pixel (1, 1) starts at byte (3 * 1 + 1) *
  // 4 = 16. Alpha is left out of the result, so comparisons made through it do not see alpha.
  const std::size_t i = (static_cast<std::size_t>(w) * y + x) * 4;
  return static_cast<std::uint32_t>(p[i]) << 16 | static_cast<std::uint32_t>(p[i + 1]) << 8 | p[i + 2];
}

TEST(OutfitColorizer, TheCacheKeyListsIdsAndColoursInOrder) {
  CharacterPieceAppearance a = warrior();
  a.hairColor = 16711680;
  // 16711680 is 0xFF0000 in decimal. The five unset fields behind it stay empty but keep their
  // separators, so a colour in one field cannot read as the same colour in another.
  EXPECT_EQ(OutfitColorizer::cacheKey(a), "regions-v4|warrior|warrior|warrior|16711680|||||");
}

TEST(OutfitColorizer, OnlyColourisableOutfitsWithColoursAreTouched) {
  const Rgba pixels = fill(4, 4, 0x8A3A2A);
  // The robe colour is set so that the mix of three outfits is the one thing that can stop the
  // recolouring.
  CharacterPieceAppearance mixed{.bodyId = "boy", .faceId = "lady", .hairId = "warrior", .robeColor = 0x0000FF};
  EXPECT_EQ(OutfitColorizer::recolorRgba(pixels, mixed, 4, 4, nullptr), pixels);
  EXPECT_EQ(OutfitColorizer::recolorRgba(pixels, warrior(), 4, 4, nullptr), pixels);
  CharacterPieceAppearance story = sim::CharacterPieceCatalog::appearanceFor("hallow_ysolde");
  story.robeColor = 0x0000FF;
  EXPECT_FALSE(OutfitColorizer::supports(story));
  // Without colours the look keeps the plain sheet; no recoloured copy is made.
  RecoloredSheets::clear();
  const auto plain = CharacterSheets::forAppearance(warrior());
  EXPECT_EQ(plain->paths().size(), 1u);
  EXPECT_EQ(RecoloredSheets::size(), 0u);
}

TEST(OutfitColorizer, AUniformMaskedRegionBecomesExactlyTheAskedColour) {
  const Rgba pixels = fill(3, 2, 0x6B4226);
  const Rgba mask = fill(3, 2, 0xFF0000);  // all hair
  CharacterPieceAppearance a = warrior();
  a.hairColor = 0x3060C0;
  // In a region of one colour no pixel differs from the region's mean, so the requested colour
  // comes out unshifted.
  const Rgba out = OutfitColorizer::recolorRgba(pixels, a, 3, 2, &mask);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rgbAt(out, 3, x, y), 0x3060C0u);
  }
}

TEST(OutfitColorizer, ShadingKeepsItsOffsetFromTheRegionsMean) {
  Rgba pixels = fill(2, 1, 0x808080);
  // One lighter and one darker robe pixel of one hue.
  pixels = {200, 100, 100, 255, 100, 50, 50, 255};
  const Rgba mask = fill(2, 1, 0xFFFF00);
  CharacterPieceAppearance a = warrior();
  a.robeColor = 0x00FF00;
  const Rgba out = OutfitColorizer::recolorRgba(pixels, a, 2, 1, &mask);
  // Both source pixels have hue 0 and saturation 0.5 and differ in value, 200 against 100.
  // Recoloured, both take green's hue of 120, within 1 for rounding to bytes, and the first must
  // stay the brighter.
  const Hsv light = OutfitColorizer::rgbToHsv(out[0], out[1], out[2]);
  const Hsv dark = OutfitColorizer::rgbToHsv(out[4], out[5], out[6]);
  EXPECT_NEAR(light.h, 120, 1);
  EXPECT_NEAR(dark.h, 120, 1);
  EXPECT_GT(light.v, dark.v);
}

TEST(OutfitColorizer, AMaskOfAnotherSizeFallsBackToTheHeuristicWhichNeverTouchesEyesOrShoes) {
  const int w = 2, h = 4;
  // Warm and saturated: hair in the upper half, decal in the lower half.
  const Rgba pixels = fill(w, h, 0xC0A020);
  // One row too many makes the mask 40 bytes against the sheet's 32, so it cannot be matched pixel
  // by pixel.
  const Rgba wrongMask = fill(w, h + 1, 0x00FFFF);
  CharacterPieceAppearance a = warrior();
  a.eyeColor = 0x00FF00;
  a.shoeColor = 0x00FF00;
  EXPECT_EQ(OutfitColorizer::recolorRgba(pixels, a, w, h, &wrongMask), pixels);
  a.hairColor = 0x0000FF;
  // With h = 4 the heuristic's halves meet between rows 1 and 2, the two rows checked below.
  const Rgba out = OutfitColorizer::recolorRgba(pixels, a, w, h, &wrongMask);
  EXPECT_NE(rgbAt(out, w, 0, h / 2 - 1), 0xC0A020u);  // row height/2 - 1 is hair
  EXPECT_EQ(rgbAt(out, w, 0, h / 2), 0xC0A020u);      // row height/2 is decal, which has no colour
}

TEST(OutfitColorizer, TransparentPixelsAndUnmaskedPixelsStayAsTheyAre) {
  Rgba pixels = fill(2, 1, 0x6B4226, 0);
  Rgba mask = fill(2, 1, 0xFF0000);
  // Byte 4 + 3 = 7 is the second pixel's alpha. The first pixel is masked but transparent, the
  // second opaque but unmasked, so each is left alone for a different reason.
  mask[4 + 3] = 0;  // the second mask pixel marks nothing
  pixels[4 + 3] = 255;
  CharacterPieceAppearance a = warrior();
  a.hairColor = 0x0000FF;
  EXPECT_EQ(OutfitColorizer::recolorRgba(pixels, a, 2, 1, &mask), pixels);
}

TEST(OutfitColorizer, MaskPathsOfTheColourisableOutfits) {
  EXPECT_EQ(OutfitColorizer::maskPathFor("animations/outfits/ragdoll/ragdoll_outfit_animation.png"),
            "animations/outfits/ragdoll/ragdoll_outfit_regions.png");
  EXPECT_EQ(OutfitColorizer::maskPathFor("animations/outfits/legendary/female_archmage_outfit_animation.png"),
            "animations/outfits/legendary/female_archmage_outfit_regions.png");
  EXPECT_FALSE(OutfitColorizer::maskPathFor("animations/outfits/hallowmere/hallow_ysolde_outfit_animation.png"));
}

TEST(OutfitColorizer, HsvConversionsMatchTheLegacyPalette) {
  // The arguments come to hue 0, saturation 1 and value 0.28; 0.28 * 255 = 71.4, which is stored
  // as 71, or 0x47.
  EXPECT_EQ(OutfitColorizer::hsvToRgb(0, 0.82 * 1 + 0.18, (1 - 1) * 0.62 + 0.28), 0x470000u);  // palette 31
  const Hsv red = OutfitColorizer::rgbToHsv(255, 0, 0);
  EXPECT_DOUBLE_EQ(red.h, 0);
  EXPECT_DOUBLE_EQ(red.s, 1);
  const Hsv magenta = OutfitColorizer::rgbToHsv(255, 0, 255);
  // Measured from red, magenta lies at -60 degrees, so this also checks that the hue is wrapped
  // into the range from 0 up to 360.
  EXPECT_DOUBLE_EQ(magenta.h, 300);
}

TEST(RecoloredSheets, TheWarriorTakesItsRobeColourThroughItsMaskAndTheCacheIsBounded) {
  engine::installQtEngineServices(dataFolder());
  RecoloredSheets::clear();
  CharacterPieceAppearance blue = warrior();
  blue.robeColor = 0x2040E0;
  const auto image = RecoloredSheets::get("animations/outfits/warrior/warrior_outfit_animation.png", blue);
  ASSERT_NE(image, nullptr);
  const QImage& q = dynamic_cast<const engine::QtImage&>(*image).image();
  // The torso of the standing side view is robe.
  int bluish = 0;
  // The window holds 8 * 6 = 48 pixels, and more than 10 must be clearly blue, which leaves room
  // for outlines and transparent gaps.
  for (int y = 18; y < 26; ++y) {
    for (int x = 5; x < 11; ++x) {
      const QColor c = q.pixelColor(x, y);
      if (c.alpha() > 0 && c.blue() > c.red() && c.blue() > c.green()) ++bluish;
    }
  }
  EXPECT_GT(bluish, 10);
  // The same pointer coming back shows that the second request was answered from the cache.
  EXPECT_EQ(RecoloredSheets::get("animations/outfits/warrior/warrior_outfit_animation.png", blue), image);
  // A hundred hair colours and the blue robe make 101 different looks, of which at most kMaxLooks
  // may stay cached.
  for (int i = 0; i < 100; ++i) {
    CharacterPieceAppearance a = warrior();
    a.hairColor = i;
    (void)RecoloredSheets::get("animations/outfits/warrior/warrior_outfit_animation.png", a);
  }
  EXPECT_LE(RecoloredSheets::size(), RecoloredSheets::kMaxLooks);
  EXPECT_EQ(RecoloredSheets::get("animations/outfits/none/none_outfit_animation.png", blue), nullptr);
  EXPECT_LE(RecoloredSheets::size(), RecoloredSheets::kMaxLooks);
}

}  // namespace
}  // namespace quill::client
