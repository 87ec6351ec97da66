/*
 * Checks the functions that turn settings into what the settings screen shows: labels, usable step
 * buttons, dot rows, captions and dates. The zoom cases build GameUiSettings on an in-memory store
 * and pass it to the model; the others call functions with plain values.
 */
#include <gtest/gtest.h>

#include <deque>

#include "client/core/preferences.h"
#include "client/l10n/l10n.h"
#include "client/settings/settings_models.h"

namespace quill::client {
namespace {

struct ModelFixture : ::testing::Test {
  MemoryPreferences prefs;
  std::unique_ptr<GameUiSettings> make() {
    // The scheduler drops its tasks, so no listener hears of a change; the models read the
    // settings directly and need no frame.
    return std::make_unique<GameUiSettings>(prefs, [](std::function<void()>) {});
  }
};

TEST_F(ModelFixture, ViewZoomAtTheOfflineBottom) {
  prefs.setInt("ui_view_zoom_v1", 25);
  auto s = make();
  const auto m = viewZoomModel(*s, false);
  EXPECT_EQ(m.label, "25% (0.75×)");
  EXPECT_FALSE(m.canDecrease);
  EXPECT_TRUE(m.canIncrease);
  // Steps of 5 from 25 to 200 make (200 - 25) / 5 + 1 = 36 dots.
  EXPECT_EQ(m.dots.steps, 36);
  EXPECT_EQ(m.dots.current, 0);
}

TEST_F(ModelFixture, ViewZoomOnlineIsRaisedToTheFloor) {
  prefs.setInt("ui_view_zoom_v1", 40);
  auto s = make();
  const auto m = viewZoomModel(*s, true);
  EXPECT_EQ(m.label, "60% (1.80×)");
  // The online floor of 60 shortens the row to (200 - 60) / 5 + 1 = 29 dots, and the stored 40
  // lands on the first.
  EXPECT_EQ(m.dots.steps, 29);
  EXPECT_EQ(m.dots.current, 0);
  EXPECT_FALSE(m.canDecrease);
  MemoryPreferences fresh;
  EXPECT_EQ(viewZoomModel(GameUiSettings(fresh, [](std::function<void()>) {}), false).label, "100% (3.00×)");
}

TEST(StepperModels, PercentAndHotkeySpacingEnds) {
  const auto hud = percentStepModel(140, 70, 140);
  EXPECT_FALSE(hud.canIncrease);
  EXPECT_EQ(hud.dots.steps, 8);
  EXPECT_EQ(hud.dots.current, 7);
  EXPECT_EQ(hud.label, "140%");
  EXPECT_EQ(hotkeySpacingModel(0).label, "Tight");
  EXPECT_FALSE(hotkeySpacingModel(0).canDecrease);
  EXPECT_EQ(hotkeySpacingModel(4).label, "Spacious");
  EXPECT_FALSE(hotkeySpacingModel(4).canIncrease);
}

TEST(StepDots, ShrinksThenTurnsIntoABar) {
  const StepDotsSpec spec{8, 3, 8, 5, 4};
  const auto roomy = layoutStepDots(spec);
  EXPECT_FALSE(roomy.bar);
  EXPECT_DOUBLE_EQ(roomy.rowWidth, 8 * 8 + 7 * 5);
  // The full row is 99 wide, so 0.6 of it shrinks the dots from 8 to 4.8. At width 20 they would
  // be about 1.6, below the spec's last value of 4, and a bar takes their place.
  const auto scaled = layoutStepDots(spec, 99.0 * 0.6);
  EXPECT_FALSE(scaled.bar);
  EXPECT_NEAR(scaled.dotDiameter, 4.8, 1e-9);
  const auto narrow = layoutStepDots({8, 7, 8, 5, 4}, 20);
  EXPECT_TRUE(narrow.bar);
  EXPECT_DOUBLE_EQ(narrow.fill, 1.0);
  // One step leaves no range to divide by, so the fill is 1 rather than 0 / 0.
  EXPECT_DOUBLE_EQ(layoutStepDots({1, 0, 8, 5, 9}, 4).fill, 1.0);
}

TEST(VolumeIcon, MutedAtZeroQuietBelowHalf) {
  EXPECT_EQ(volumeIcon(0), SpeakerIcon::muted);
  EXPECT_EQ(volumeIcon(49), SpeakerIcon::quiet);
  EXPECT_EQ(volumeIcon(50), SpeakerIcon::loud);
}

TEST(LanguageChoices, DeviceRowThenSixteenNativeNames) {
  L10n::install(QStringLiteral("de"),
                {{QStringLiteral("Device language ({name})"), QStringLiteral("Gerätesprache ({name})")}});
  const auto choices = languageChoices("English");
  // English goes back before the ASSERT, which on failure would leave the test with German still
  // installed.
  L10n::install(QStringLiteral("en"), {});
  ASSERT_EQ(choices.size(), 17u);
  EXPECT_EQ(choices[0].label, "Gerätesprache (English)");
  EXPECT_EQ(choices[0].value, "");
  EXPECT_EQ(choices[1].value, "en");
  EXPECT_EQ(choices[15].label, "ไทย");
}

TEST(SheetTexts, DependOnSchemeOnlineAndDates) {
  EXPECT_EQ(viewZoomHint(true), "Lower to see more of the map (100% = default, online down to 60%)");
  EXPECT_EQ(touchControlsCaption(ControlScheme::keyboard, MobileWalkControl::arrows),
            "Desktop: WASD or arrow keys + hotkeys 1–0");
  EXPECT_EQ(touchControlsCaption(ControlScheme::mobile, MobileWalkControl::joystick),
            "Touch: left joystick + right ability arc");
  EXPECT_EQ(leaveButtonLabel(false), "Save and Exit");
  EXPECT_EQ(formatDeletionDate(2027, 1, 5), "2027-01-05");
}

}  // namespace
}  // namespace quill::client
