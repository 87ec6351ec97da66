/*
 * Checks the layered character preview from its state object up to the widget and dialog that show
 * it. The state hands out an id with beginLoad, takes it back with the images in applyLoad, and
 * derives the cell count, the current frame and the drawing from what was applied. Those tests use
 * images that have just a size. The fixture tests install the engine services first, because they
 * load real sheets, and they wait for each result before checking it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/layered_character_preview.h"
#include "components/game/character/layered_preview_model.h"
#include "engine/cache/images.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "save/starting_weapon.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// The default height is one cell: a cell is 16 wide and 32 high, so a 64 wide sheet holds 4 cells.
// The weapon icon is made here too, with its own height.
std::shared_ptr<engine::Image> sheet(int width, int height = 32) {
  return std::make_shared<engine::SizedImage>(width, height);
}

// Layers keep the order of the widths, which is also the order they are painted in. The weapon
// stays unset, so a test that wants one must add it.
LayeredPreviewImages imagesOf(std::vector<int> widths) {
  LayeredPreviewImages images;
  for (const int w : widths) images.layers.push_back(sheet(w));
  return images;
}

// Scale 5 turns the 16 x 32 cell into an 80 x 160 box, the size the paint and widget tests expect.
LayeredPreviewFields starterFields(bool animate = false) {
  LayeredPreviewFields fields;
  fields.appearance = starterAppearance(CharacterSex::male);
  fields.scale = 5;
  fields.animate = animate;
  return fields;
}

TEST(LayeredPreviewModel, ShortestSheetSetsTheCellCountWithinOneToThirtyTwo) {
  struct Case {
    std::vector<int> widths;
    int cells;
  };
  const Case cases[] = {
      {{8}, 1},               // narrower than one cell still gives one
      {{16 * 40}, 32},        // more than 32 cells plays only the first 32
      {{64, 48, 80, 64}, 3},  // the shortest of four sets the count for all
      {{16 * 9 + 15}, 9},     // a partial cell does not count
  };
  for (const Case& c : cases) {
    LayeredPreviewState state(starterFields());
    ASSERT_TRUE(state.applyLoad(state.beginLoad(), imagesOf(c.widths)));
    // For widths 64, 48, 80 and 64 the shortest sheet gives 48 / 16 = 3, so no layer is asked for
    // a cell it lacks. The first width is printed to tell which case failed.
    EXPECT_EQ(state.frameCount(), c.cells) << c.widths.front();
    // Each cell lasts 120 ms, so 3 cells take 360 ms and the cap of 32 gives 3840 ms.
    EXPECT_EQ(state.cycleMs(), c.cells * 120);
  }
}

TEST(LayeredPreviewModel, OnlyTheLatestLoadIsApplied) {
  LayeredPreviewState state(starterFields());
  const auto first = state.beginLoad();
  // Starting a second load makes the first id stale, whichever of the two finishes first.
  const auto second = state.beginLoad();
  ASSERT_TRUE(state.applyLoad(second, imagesOf({64})));
  // The first load finishing last is dropped.
  EXPECT_FALSE(state.applyLoad(first, imagesOf({160})));
  // 64 / 16 = 4 cells come from the second load; the dropped one would have given 10.
  EXPECT_EQ(state.frameCount(), 4);
}

TEST(LayeredPreviewModel, AnIncompleteLoadOrARemovedPreviewChangesNothing) {
  LayeredPreviewState state(starterFields());
  EXPECT_FALSE(state.ready());
  LayeredPreviewImages missing = imagesOf({64, 64});
  missing.layers[1] = nullptr;
  // Each attempt passes a fresh id, so the refusal comes from the null or absent layers and not
  // from a stale load.
  EXPECT_FALSE(state.applyLoad(state.beginLoad(), missing));
  EXPECT_FALSE(state.applyLoad(state.beginLoad(), LayeredPreviewImages{}));
  EXPECT_FALSE(state.ready());
  // A good load goes in first so that the refused one can be told apart: the count stays 4, where
  // a 32 wide sheet would make it 2.
  ASSERT_TRUE(state.applyLoad(state.beginLoad(), imagesOf({64})));
  // This id is the latest one, so remove() alone is what makes its result unwelcome.
  const auto late = state.beginLoad();
  state.remove();
  EXPECT_FALSE(state.applyLoad(late, imagesOf({32})));
  EXPECT_EQ(state.frameCount(), 4);
}

TEST(LayeredPreviewModel, FieldChangesReloadOnlyForTheLookAndTheWeapon) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer, so a case cannot carry
    // state of its own.
    void (*change)(LayeredPreviewFields&);
    LayeredPreviewChange expected;
  };
  const Case cases[] = {
      {"scale", [](LayeredPreviewFields& f) { f.scale = 3; }, {false, false, true}},
      {"animate", [](LayeredPreviewFields& f) { f.animate = true; }, {false, true, true}},
      {"colour", [](LayeredPreviewFields& f) { f.appearance.hairColor = 0x112233; }, {true, false, true}},
      {"weapon", [](LayeredPreviewFields& f) { f.weaponItemId = 435; }, {true, false, true}},
      {"element", [](LayeredPreviewFields& f) { f.weaponElement = "fire"; }, {true, false, true}},
      {"nothing", [](LayeredPreviewFields&) {}, {false, false, false}},
  };
  for (const Case& c : cases) {
    LayeredPreviewState state(starterFields());
    // Starts from the state's own fields, so the case's change is the one difference setFields can
    // find. With no change, all three flags must stay false.
    LayeredPreviewFields fields = state.fields();
    c.change(fields);
    const LayeredPreviewChange got = state.setFields(fields);
    EXPECT_EQ(got.reload, c.expected.reload) << c.what;
    EXPECT_EQ(got.syncPlayback, c.expected.syncPlayback) << c.what;
    EXPECT_EQ(got.repaint, c.expected.repaint) << c.what;
  }
}

TEST(LayeredPreviewModel, FrameFollowsTheAnimationOnlyWhileAnimated) {
  LayeredPreviewState still(starterFields(false));
  ASSERT_TRUE(still.applyLoad(still.beginLoad(), imagesOf({64})));
  // With 4 cells, 0.8 would land in cell 3 if the preview were animated.
  EXPECT_EQ(still.frameAt(0.8), 0);
  LayeredPreviewState moving(starterFields(true));
  ASSERT_TRUE(moving.applyLoad(moving.beginLoad(), imagesOf({64})));
  EXPECT_EQ(moving.frameAt(0.0), 0);
  // The position is a fraction of the cycle: 0.3 * 4 = 1.2, which rounds down to cell 1.
  EXPECT_EQ(moving.frameAt(0.3), 1);
  EXPECT_EQ(moving.frameAt(0.99), 3);
  // 1.0 * 4 = 4 is one past the last cell, so it is held at 3; a negative position is held at 0.
  EXPECT_EQ(moving.frameAt(1.0), 3);
  EXPECT_EQ(moving.frameAt(-0.5), 0);
}

TEST(LayeredPreviewModel, PaintsTheWeaponFirstThenOneCellOfEveryLayerScaledUnfiltered) {
  LayeredPreviewFields fields = starterFields(true);
  fields.weaponItemId = 435;
  LayeredPreviewState state(fields);
  LayeredPreviewImages images = imagesOf({64, 64, 64, 64});
  images.weapon = sheet(16, 16);
  ASSERT_TRUE(state.applyLoad(state.beginLoad(), images));

  engine::RecordingCanvas canvas;
  state.paint(canvas, 2);
  const auto draws = canvas.draws();
  ASSERT_EQ(draws.size(), 5u);
  EXPECT_EQ(draws[0].image, images.weapon.get());
  // Draw 0 is the weapon, so layer i is draw i + 1. Frame 2 starts at 2 * 16 = 32 and ends at 48,
  // and scale 5 stretches the cell to 80 x 160.
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& d = draws[i + 1];
    EXPECT_EQ(d.image, images.layers[i].get());
    EXPECT_DOUBLE_EQ(d.source.left, 32);
    EXPECT_DOUBLE_EQ(d.source.right, 48);
    EXPECT_DOUBLE_EQ(d.source.bottom, 32);
    EXPECT_DOUBLE_EQ(d.rect.right, 80);
    EXPECT_DOUBLE_EQ(d.rect.bottom, 160);
    EXPECT_EQ(d.paint.filterQuality, engine::FilterQuality::none);
  }

  // Without the weapon's icon the body is drawn alone.
  LayeredPreviewState unarmed(fields);
  // The fields still name a weapon, but these images hold no icon, so just the single layer is
  // drawn.
  ASSERT_TRUE(unarmed.applyLoad(unarmed.beginLoad(), imagesOf({64})));
  engine::RecordingCanvas bare;
  unarmed.paint(bare, 9);
  ASSERT_EQ(bare.draws().size(), 1u);
  // Frame 9 of a 4 cell sheet is held at cell 3, and 3 * 16 = 48.
  EXPECT_DOUBLE_EQ(bare.draws()[0].source.left, 48) << "a frame past the end shows the last cell";
}

class LayeredPreviewLoad : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture; the model tests above use plain TEST and do
  // without it.
  static void SetUpTestSuite() { engine::installQtEngineServices(dataFolder()); }
};

TEST_F(LayeredPreviewLoad, LoadsTheOutfitOrTheFourPieceSheetsAndTheWeaponIcon) {
  struct Case {
    const char* what;
    sim::CharacterPieceAppearance appearance;
    std::size_t layers;
  };
  sim::CharacterPieceAppearance pieces;
  pieces.bodyId = pieces.faceId = pieces.hairId = "mage";
  sim::CharacterPieceAppearance coloured = starterAppearance(CharacterSex::female);
  coloured.robeColor = 0x2F4F7F;
  const Case cases[] = {{"starter outfit", starterAppearance(CharacterSex::male), 1},
                        {"recoloured outfit", coloured, 1},
                        {"piece sheets", pieces, 4}};
  for (const Case& c : cases) {
    LayeredPreviewFields fields;
    fields.appearance = c.appearance;
    fields.weaponItemId = StartingWeapon::byIndex(0).itemId;
    // The outer optional says whether the callback has run, the inner one whether the load
    // produced images. A failed load therefore ends the wait too, instead of looking like one
    // still under way.
    std::optional<std::optional<LayeredPreviewImages>> result;
    loadLayeredPreviewImages(fields, [&](std::optional<LayeredPreviewImages> images) { result = std::move(images); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << c.what;
    ASSERT_TRUE(result->has_value()) << c.what;
    EXPECT_EQ((*result)->layers.size(), c.layers) << c.what;
    EXPECT_NE((*result)->weapon, nullptr) << c.what;
    EXPECT_GE(layeredPreviewFrameCount((*result)->layers), 1) << c.what;
  }
}

TEST_F(LayeredPreviewLoad, ASheetThatCannotBeReadEndsTheLoadWithNothing) {
  // Handed to the loader by pointer, so it has to outlive the load; the wait below keeps it in
  // scope until the callback has run.
  engine::Images nowhere("no-such-folder/");
  std::optional<std::optional<LayeredPreviewImages>> result;
  loadLayeredPreviewImages(
      starterFields(), [&](std::optional<LayeredPreviewImages> images) { result = std::move(images); }, &nowhere);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());
}

TEST_F(LayeredPreviewLoad, AWeaponWithoutAnIconDrawsTheCharacterAlone) {
  LayeredPreviewFields fields = starterFields();
  fields.weaponItemId = 987654321;
  std::optional<std::optional<LayeredPreviewImages>> result;
  loadLayeredPreviewImages(fields, [&](std::optional<LayeredPreviewImages> images) { result = std::move(images); });
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  // A missing icon leaves the weapon null and the load still succeeds, unlike a missing sheet,
  // which ends it with nothing.
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->weapon, nullptr);
  EXPECT_EQ((*result)->layers.size(), 1u);
}

// Counts every pixel with alpha above zero, so partly transparent ones are included.
int opaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return n;
}

// The buffer holds size * dpr pixels while painting stays in widget units: an 80 x 160 widget at
// dpr 2 gives a 160 x 320 image. A new QImage has undefined contents, so it is cleared first.
// Passing DrawChildren alone leaves out the window background, which would otherwise count as
// drawn pixels.
QImage render(QWidget& widget, qreal dpr = 1) {
  QImage image((widget.size() * dpr), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(LayeredPreviewLoad, TheWidgetDrawsTheCharacterOnceShownAndStillWhenNotAnimated) {
  LayeredCharacterPreview preview(starterFields(false));
  EXPECT_EQ(preview.size(), QSize(80, 160));
  EXPECT_EQ(preview.loadsStarted(), 0) << "nothing loads before the first show";
  preview.show();
  ASSERT_TRUE(waitFor([&] { return preview.state().ready(); }));
  EXPECT_FALSE(preview.playing());
  EXPECT_EQ(preview.frame(), 0);
  const QImage still = render(preview);
  // The threshold is a twentieth of the box, 640 of 12800 pixels.
  EXPECT_GT(opaquePixels(still), 80 * 160 / 20) << "the character covers part of its box";
  // Drawn without smoothing: at scale 5 every source pixel is a 5 x 5 block.
  for (int y = 0; y < 160; y += 5) {
    for (int x = 0; x < 80; x += 5) {
      ASSERT_EQ(still.pixel(x, y), still.pixel(x + 4, y + 4)) << x << "," << y;
    }
  }

  // Only the scale: a repaint at the new size, no reload.
  LayeredPreviewFields smaller = preview.state().fields();
  smaller.scale = 2;
  preview.setFields(smaller);
  EXPECT_EQ(preview.size(), QSize(32, 64));
  EXPECT_EQ(preview.loadsStarted(), 1);

  // Switching the animation on starts it without reloading.
  LayeredPreviewFields moving = smaller;
  // Copied from the smaller fields, so the scale stays at 2 and animate is the one change.
  moving.animate = true;
  preview.setFields(moving);
  EXPECT_TRUE(preview.playing());
  EXPECT_EQ(preview.loadsStarted(), 1);
  // Stopping also returns to frame 0 rather than freezing on the current cell.
  moving.animate = false;
  preview.setFields(moving);
  EXPECT_FALSE(preview.playing());
  EXPECT_EQ(preview.frame(), 0);
}

TEST_F(LayeredPreviewLoad, TheCreateDialogShowsTheNewCharacterInTheChosenColours) {
  CreateCharacterDialog dialog(true, nullptr);
  dialog.show();
  LayeredCharacterPreview* preview = dialog.preview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(waitFor([&] { return preview->state().ready(); }));
  EXPECT_TRUE(preview->playing());
  EXPECT_EQ(preview->size(), QSize(80, 160));
  EXPECT_EQ(preview->state().fields().weaponItemId, StartingWeapon::byIndex(0).itemId);
  EXPECT_NE(preview->state().images().weapon, nullptr);
  const QImage before = render(*preview).convertToFormat(QImage::Format_ARGB32);

  dialog.state().setRegionColor(3, 0x7A1F1F);
  EXPECT_EQ(preview->state().fields().appearance.robeColor, 0x7A1F1F);
  // One load from the first show and one from the colour; the count goes up at once, before the
  // new images arrive.
  EXPECT_EQ(preview->loadsStarted(), 2);
  dialog.state().stepWeapon(+1);
  EXPECT_EQ(preview->state().fields().weaponItemId, StartingWeapon::byIndex(1).itemId);
  // ready() was already reached with the first images, so this waits for settled() to cover the
  // loads the colour and the weapon started.
  ASSERT_TRUE(waitFor([&] { return preview->state().settled(); }));
  EXPECT_NE(preview->state().images().weapon, nullptr);
  // Rendered at both pixel ratios, the new shirt colour shows.
  for (const qreal dpr : {1.0, 2.0}) {
    const QImage after = render(*preview, dpr).convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(opaquePixels(after), 0) << dpr;
    // Compared at ratio 1 only, since at 2 the image has other dimensions and would differ from
    // the earlier one whatever it showed.
    if (dpr == 1.0) {
      EXPECT_NE(after, before);
    }
  }
  // Writes pictures for viewing by hand when the variable names a folder. The folder must exist,
  // as saving does not create it.
  if (const char* shots = std::getenv("QUILL_TEST_SHOTS")) {
    render(*preview, 2).save(QString::fromUtf8(shots) + QStringLiteral("/create_preview.png"));
    dialog.grab().save(QString::fromUtf8(shots) + QStringLiteral("/create_dialog.png"));
  }
}

}  // namespace
}  // namespace quill::client
