/*
 * Checks GameUiSettings, the exit message and the HUD layout offsets without any widgets. A test
 * fills an in-memory store, builds the settings on it, changes them and reads both the object and
 * the store. Setters write to the store at once, while listeners are told through frame tasks that
 * run only when a test drains them. A second object built on the same store plays the part of the
 * next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>

#include "client/core/preferences.h"
#include "client/settings/game_ui_settings.h"
#include "client/settings/hud_layout_offsets.h"

namespace quill::client {
namespace {

// Frames are run by the test, so the coalescing of notifications is visible.
struct Frames {
  std::deque<std::function<void()>> queue;
  FrameScheduler scheduler() {
    // The returned function keeps a pointer to this object, so Frames must stay in place as long
    // as settings built with it may schedule.
    return [this](std::function<void()> task) { queue.push_back(std::move(task)); };
  }
  void drain() {
    while (!queue.empty()) {
      // The task is taken out before it runs, since it may add another to the queue; the loop then
      // runs that one too.
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
};

struct SettingsFixture : ::testing::Test {
  MemoryPreferences prefs;
  Frames frames;
  std::unique_ptr<GameUiSettings> make() { return std::make_unique<GameUiSettings>(prefs, frames.scheduler()); }
};

TEST_F(SettingsFixture, FreshStoreKeepsDefaultsAndWritesOnlyTheSfxMigration) {
  auto s = make();
  EXPECT_TRUE(s->settingsReady());
  EXPECT_EQ(s->hudScalePercent(), 100);
  EXPECT_EQ(s->viewZoomPercent(), 100);
  EXPECT_EQ(s->musicVolumePercent(), 70);
  EXPECT_EQ(s->sfxVolumePercent(), 5);
  EXPECT_EQ(s->mobileWalkControl(), MobileWalkControl::arrows);
  EXPECT_TRUE(s->offscreenAttackArrows());
  EXPECT_TRUE(s->hideStatusBar());
  EXPECT_TRUE(s->hideNavigationBar());
  EXPECT_FALSE(s->compactTopBar().has_value());
  EXPECT_TRUE(s->lootFilter().pickGold);
  // Loading writes exactly these two keys; the other defaults stay in memory until a change is
  // stored.
  EXPECT_EQ(prefs.values().size(), 2u);
  EXPECT_EQ(prefs.getInt("audio_sfx_volume_v1"), 5);
  EXPECT_EQ(prefs.getBool("audio_sfx_default_halved_v1"), true);
}

// One load of the effects volume: what was stored, whether the halving was already marked as done,
// the value read, and what the store holds afterwards.
struct SfxCase {
  std::optional<std::int64_t> stored;
  bool marker;
  int expected;
  std::optional<std::int64_t> written;
};

TEST_F(SettingsFixture, SfxVolumeIsHalvedOnceFromTheOldDefault) {
  // Only an unmarked 44 is halved, to 22; 30 is left alone. With the marker set, 44 stays. An
  // empty store gives 22 with the marker and 5 without it. An unmarked 150 reads as 100, but the
  // store keeps 150.
  const SfxCase cases[] = {
      {44, false, 22, 22},         {44, true, 44, 44},     {std::nullopt, true, 22, 22},
      {std::nullopt, false, 5, 5}, {150, false, 100, 150}, {30, false, 30, 30},
  };
  for (const auto& c : cases) {
    MemoryPreferences p;
    if (c.stored) p.setInt("audio_sfx_volume_v1", *c.stored);
    if (c.marker) p.setBool("audio_sfx_default_halved_v1", true);
    GameUiSettings s(p, frames.scheduler());
    EXPECT_EQ(s.sfxVolumePercent(), c.expected) << c.stored.value_or(-1) << " marker " << c.marker;
    EXPECT_EQ(p.getInt("audio_sfx_volume_v1"), c.written);
    EXPECT_EQ(p.getBool("audio_sfx_default_halved_v1"), true);
  }
}

struct ClampCase {
  const char* key;
  std::int64_t stored;
  int expected;
  // The getter to check, so one loop can cover different settings.
  int (GameUiSettings::*field)() const;
};

TEST_F(SettingsFixture, StoredNumbersAreSnappedAndClampedOnLoad) {
  // Values are first rounded to the step and then held in range. HUD scale 87 goes to 90, and the
  // halfway value 65 goes up to 70. View zoom 203 rounds to 205 and is cut to 200. The largest and
  // smallest 64-bit numbers must end at a limit instead of wrapping round.
  const ClampCase cases[] = {
      {"ui_hud_scale_v1", 87, 90, &GameUiSettings::hudScalePercent},
      {"ui_hud_scale_v1", 65, 70, &GameUiSettings::hudScalePercent},
      {"ui_hud_scale_v1", 300, 140, &GameUiSettings::hudScalePercent},
      {"ui_hud_scale_v1", INT64_MIN, 70, &GameUiSettings::hudScalePercent},
      {"ui_status_scale_v2", 55, 60, &GameUiSettings::statusScalePercent},
      {"ui_minimap_size_v1", 95, 100, &GameUiSettings::minimapSizePercent},
      {"ui_minimap_size_v1", 90, 100, &GameUiSettings::minimapSizePercent},
      {"ui_view_zoom_v1", 12, 25, &GameUiSettings::viewZoomPercent},
      {"ui_view_zoom_v1", 102, 100, &GameUiSettings::viewZoomPercent},
      {"ui_view_zoom_v1", 203, 200, &GameUiSettings::viewZoomPercent},
      {"ui_view_zoom_v1", INT64_MAX, 200, &GameUiSettings::viewZoomPercent},
      {"ui_mobile_hotkey_spacing_v1", 9, 4, &GameUiSettings::mobileHotkeySpacing},
      {"ui_dungeon_depth_levels_v1", 1, 2, &GameUiSettings::dungeonDepthLevels},
      {"ui_dungeon_depth_levels_v1", 40, 10, &GameUiSettings::dungeonDepthLevels},
      {"audio_music_volume_v1", -5, 0, &GameUiSettings::musicVolumePercent},
  };
  for (const auto& c : cases) {
    // Each case gets its own store, so a key left by an earlier one can't affect it.
    MemoryPreferences p;
    p.setInt(c.key, c.stored);
    GameUiSettings s(p, frames.scheduler());
    EXPECT_EQ((s.*c.field)(), c.expected) << c.key << " = " << c.stored;
  }
}

TEST_F(SettingsFixture, WronglyTypedValuesReadAsAbsent) {
  prefs.setString("ui_hud_scale_v1", "big");
  // A stored number 1 isn't taken as true; a value of the wrong type, like an unknown word, leaves
  // the default.
  prefs.setInt("ui_show_fps_v2", 1);
  prefs.setString("ui_mobile_walk_v1", "hover");
  auto s = make();
  EXPECT_EQ(s->hudScalePercent(), 100);
  EXPECT_FALSE(s->showFps());
  EXPECT_EQ(s->mobileWalkControl(), MobileWalkControl::arrows);
}

TEST_F(SettingsFixture, ArenaForcingLoadsPvpOff) {
  prefs.setBool("ui_pvp_enabled_v1", true);
  prefs.setBool("ui_arena_pvp_forced_v1", true);
  auto s = make();
  // Both flags were stored as true. The forced mark survives loading, but the PvP it had switched
  // on does not.
  EXPECT_FALSE(s->pvpEnabled);
  EXPECT_TRUE(s->arenaPvpForced);
}

TEST_F(SettingsFixture, OnlineZoomOutAppliesTheFloorBeforeTheStep) {
  prefs.setInt("ui_view_zoom_v1", 40);
  auto s = make();
  EXPECT_EQ(s->effectiveViewZoomPercent(true), 60);
  // The stored 40 counts as 60 online; a step down would give 55 and is held at 60. The step up
  // then goes to 65, and that is what is stored.
  s->adjustViewZoom(-1, true);
  EXPECT_EQ(s->viewZoomPercent(), 60);
  s->adjustViewZoom(+1, true);
  EXPECT_EQ(s->viewZoomPercent(), 65);
  EXPECT_EQ(prefs.getInt("ui_view_zoom_v1"), 65);
}

struct HotkeyClusterCase {
  int spacing;
  int hudScale;
  double cluster;
  double arcRadius;
};

TEST_F(SettingsFixture, TouchHotkeyClusterGrowsWithSpacingAndHudSize) {
  // At 100% the arc radius is 100 plus 20 for each spacing step, and the cluster is 142 larger;
  // both are then scaled. Spacing 4 at 140% gives 180 * 1.4 = 252 and 322 * 1.4 = 450.8.
  const HotkeyClusterCase cases[] = {
      {0, 100, 242, 100},
      {2, 100, 282, 140},
      {4, 140, 450.8, 252},
      {2, 70, 197.4, 98},
  };
  for (const auto& c : cases) {
    prefs.setInt("ui_mobile_hotkey_spacing_v1", c.spacing);
    prefs.setInt("ui_hud_scale_v1", c.hudScale);
    auto s = make();
    SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << ", HUD " << c.hudScale);
    const double scale = s->hudScalePercent() / 100.0;
    EXPECT_NEAR(GameUiSettings::hotkeyClusterSizeAt(s->mobileHotkeySpacing(), scale), c.cluster, 1e-9);
    EXPECT_NEAR(GameUiSettings::hotkeyArcRadiusAt(s->mobileHotkeySpacing(), scale), c.arcRadius, 1e-9);
  }
}

TEST_F(SettingsFixture, VolumeChangeUnmutesAndPersistsOnlyWhenAsked) {
  prefs.setBool("audio_muted_v1", true);
  auto s = make();
  ASSERT_TRUE(s->audioMuted());
  // Counted after loading, because loading itself writes the volume migration.
  const int before = prefs.writeCount();
  // Without persist the change stays in memory, the lifted mute included, as while a slider is
  // being dragged.
  s->setMusicVolumePercent(55, /*persist=*/false);
  EXPECT_FALSE(s->audioMuted());
  EXPECT_EQ(prefs.writeCount(), before);
  EXPECT_FALSE(prefs.containsKey("audio_music_volume_v1"));
  s->setMusicVolumePercent(55, /*persist=*/true);
  // The value is 55 already, yet persist still writes, and it writes the whole set of settings,
  // hence more than 30 writes for one volume.
  EXPECT_GT(prefs.writeCount(), before + 30);
  EXPECT_EQ(prefs.getInt("audio_music_volume_v1"), 55);
  EXPECT_EQ(prefs.getBool("audio_muted_v1"), false);
}

TEST_F(SettingsFixture, NotificationsAreCoalescedUntilTheNextFrame) {
  auto s = make();
  // Clears whatever loading may have queued, so that only the changes below are counted.
  frames.drain();
  int heard = 0;
  auto id = s->notifier().addListener([&] { ++heard; });
  s->setShowFps(true);
  s->setThreatZoomOut(true);
  s->setShowFps(true);  // unchanged: guarded
  EXPECT_EQ(heard, 0);
  // Two real changes end in a single call to the listener.
  frames.drain();
  EXPECT_EQ(heard, 1);
  s->notifier().removeListener(id);
}

TEST_F(SettingsFixture, GuardedSetterWritesNothingWhenUnchanged) {
  auto s = make();
  const int before = prefs.writeCount();
  s->setShowFps(false);
  s->setHudScalePercent(104);  // snaps to 100, the current value
  // An offset of 0, 0 is the default place, so this layout equals the empty one already set.
  s->setHudLayout(HudLayoutOffsets().withOffset(HudControl::walk, {0, 0}, true));
  EXPECT_EQ(prefs.writeCount(), before);
}

TEST_F(SettingsFixture, PersistWritesEveryKeyAndRemovesAnUnsetCompactTopBar) {
  prefs.setBool("ui_compact_top_bar_v1", true);
  auto s = make();
  EXPECT_EQ(s->compactTopBar(), true);
  // Unset differs from false: the key is removed, so the next load finds no choice. The loop below
  // shows that the same call stored settings nobody touched.
  s->setCompactTopBar(std::nullopt);
  EXPECT_FALSE(prefs.containsKey("ui_compact_top_bar_v1"));
  for (const char* key :
       {"ui_mobile_walk_v1", "ui_hud_layout_v1", "ui_enable_all_spells_v1", "ui_lighting_cave_light_v1",
        "ui_loot_filter_excluded_wand_elements_v1", "ui_loot_filter_skip_known_recipes_v1"}) {
    EXPECT_TRUE(prefs.containsKey(key)) << key;
  }
  EXPECT_EQ(prefs.getString("ui_mobile_walk_v1"), "arrows");
}

TEST_F(SettingsFixture, LootFilterIsSanitisedAndStoredSorted) {
  auto s = make();
  std::optional<sim::LootFilterConfig> told;
  s->onLootFilterChanged = [&](const sim::LootFilterConfig& f) { told = f; };
  sim::LootFilterConfig filter;
  filter.minGroup = 99;
  // "physical" is dropped from the exclusions, and the other two are stored in alphabetical order,
  // which keeps the stored list independent of the set's own order.
  filter.excludedWandElements = {"ice", "physical", "fire"};
  s->setLootFilter(filter);
  EXPECT_EQ(s->lootFilter().minGroup, 10);
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(prefs.getStringList("ui_loot_filter_excluded_wand_elements_v1"), (std::vector<std::string>{"fire", "ice"}));
  EXPECT_EQ(prefs.getInt("ui_loot_filter_min_group_v1"), 10);
}

TEST_F(SettingsFixture, LightingEffectsFollowTheMasterSwitchWithoutLosingChoices) {
  auto s = make();
  s->setLightingEffect(LightingEffect::fog, false);
  EXPECT_EQ(prefs.getBool("ui_lighting_fog_v1"), false);
  EXPECT_EQ(prefs.getBool("ui_lighting_weather_v1"), true);
  s->setEnhancedLightning(false);
  // What takes effect is the choice and the master switch together. The choice alone is kept
  // apart, so weather still reads as chosen here and fog as not.
  for (const auto& info : kLightingEffects) EXPECT_FALSE(s->lightingEffect(info.value));
  EXPECT_TRUE(s->lightingEffectChoice(LightingEffect::weather));
  EXPECT_FALSE(s->lightingEffectChoice(LightingEffect::fog));
  EXPECT_EQ(GameUiSettings::lightingEffectKey(LightingEffect::caveLight), "ui_lighting_cave_light_v1");
}

TEST_F(SettingsFixture, CompactTopBarFollowsTheLayoutWhenUnset) {
  auto s = make();
  EXPECT_FALSE(s->compactTopBarFor());
  // With no stored choice, the answer is worked out from this flag at each call, so it follows the
  // layout both ways.
  s->rightPaneHasRoomForSpells = false;
  EXPECT_TRUE(s->compactTopBarFor());
  s->rightPaneHasRoomForSpells = true;
  EXPECT_FALSE(s->compactTopBarFor());
}

TEST_F(SettingsFixture, PvpOffTellsThePolicyAndArenaLeaveClearsBoth) {
  int disabled = 0;
  GameUiSettings s(prefs, frames.scheduler(), {.onPvpDisabled = [&] { ++disabled; }});
  s.enterArenaPvp();
  EXPECT_TRUE(s.pvpEnabled);
  EXPECT_TRUE(s.arenaPvpForced);
  s.leaveArenaPvp();
  EXPECT_FALSE(s.pvpEnabled);
  EXPECT_FALSE(s.arenaPvpForced);
  EXPECT_EQ(disabled, 1);
  // PvP is already off, so leaving again does not call the policy a second time.
  s.leaveArenaPvp();
  EXPECT_EQ(disabled, 1);
}

TEST_F(SettingsFixture, SchemeChangeStopsWalkingEvenBeforeTheWorldExists) {
  // The callback counts and then throws. setScheme() must swallow that and still make the change,
  // since clearing the walk input can fail before a world exists.
  int cleared = 0;
  GameUiSettings s(prefs, frames.scheduler(), {.clearWalkInput = [&] {
                     ++cleared;
                     throw std::logic_error("EquipmentStateManager.character used before world init");
                   }});
  s.setScheme(ControlScheme::mobile);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(s.scheme(), ControlScheme::mobile);
  EXPECT_TRUE(s.useWalkArrows());
}

TEST_F(SettingsFixture, AutoFollowStartsOffAndEachToggleIsStored) {
  auto s = make();
  EXPECT_FALSE(s->autoFollowOnAttack());
  s->toggleAutoFollowOnAttack();
  EXPECT_EQ(prefs.getBool("ui_auto_follow_on_attack_v1"), true);
  // A new object on the same store reads the value back, so the toggle was stored at once without
  // a frame.
  EXPECT_TRUE(make()->autoFollowOnAttack());
  s->toggleAutoFollowOnAttack();
  EXPECT_EQ(prefs.getBool("ui_auto_follow_on_attack_v1"), false);
  EXPECT_FALSE(make()->autoFollowOnAttack());
}

TEST_F(SettingsFixture, TheChosenControlSchemeIsKeptForTheNextRun) {
  EXPECT_EQ(make()->scheme(), ControlScheme::keyboard);
  // This object is gone at the end of the line, so the scheme has to be in the store by then.
  make()->setScheme(ControlScheme::mobile);
  EXPECT_EQ(prefs.getString("ui_control_scheme_v1"), "mobile");
  auto next = make();
  EXPECT_EQ(next->scheme(), ControlScheme::mobile);
  next->setScheme(ControlScheme::keyboard);
  EXPECT_EQ(make()->scheme(), ControlScheme::keyboard);
  // A value this version does not know leaves the default.
  prefs.setString("ui_control_scheme_v1", "gamepad");
  EXPECT_EQ(make()->scheme(), ControlScheme::keyboard);
}

// The reasons have an order: fight status comes before a targeting monster, and that before the
// countdown. With no combat and a NaN for the fight status, nothing blocks.
TEST(SettingsExitBlocked, FightStatusCombatAndFreeLeave) {
  EXPECT_EQ(settingsExitBlockedMessage(true, true, 5, 2.0), "Cannot log out while fight status is active.");
  EXPECT_EQ(settingsExitBlockedMessage(false, false, 0, std::nan("")), std::nullopt);
  EXPECT_EQ(settingsExitBlockedMessage(true, true, 3, 0), "Cannot log out while a monster is targeting you.");
  // Seconds are rounded up, so 2.2 becomes 3 and the player is never told too short a wait; at 0
  // the text says "a moment" instead.
  EXPECT_EQ(settingsExitBlockedMessage(true, false, 2.2, 0),
            "Cannot log out yet. Wait 3s after monsters stop targeting you.");
  EXPECT_EQ(settingsExitBlockedMessage(true, false, 0, 0),
            "Cannot log out yet. Wait a moment after monsters stop targeting you.");
}

TEST(HudLayoutOffsets, ReadsOnlyWellFormedEntries) {
  // No text, an empty one, broken JSON and JSON that isn't an object all give the empty layout and
  // don't throw.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("{not json"),
        std::optional<std::string>("[1,2]"), std::optional<std::string>("42")}) {
    EXPECT_TRUE(HudLayoutOffsets::fromJson(text).empty()) << text.value_or("<none>");
  }
  const auto layout =
      HudLayoutOffsets::fromJson(R"({"walk_portrait":[12,-30],"actions_landscape":[0,0],"walk_landscape":[1,2,3],)"
                                 R"("actions_portrait":["a",1],"other":[1,1]})");
  // One of the five entries stays. The others go because they are 0, 0, have three numbers, hold a
  // string, or use an unknown key.
  ASSERT_EQ(layout.offsets().size(), 1u);
  EXPECT_EQ(layout.of(HudControl::walk, true), (HudOffset{12.0, -30.0}));
  // A control without an entry reads as 0, 0, so callers need no check for missing ones.
  EXPECT_EQ(layout.of(HudControl::actions, false), (HudOffset{0, 0}));
}

TEST(HudLayoutOffsets, EditsResetsEqualityAndRoundTrip) {
  const auto a = HudLayoutOffsets()
                     .withOffset(HudControl::walk, {3, 4}, true)
                     .withOffset(HudControl::actions, {5, 6}, false)
                     .withOffset(HudControl::actions, {1, 1}, true);
  // The same three edits in another order must give an equal layout and an equal hash.
  const auto b = HudLayoutOffsets()
                     .withOffset(HudControl::actions, {1, 1}, true)
                     .withOffset(HudControl::actions, {5, 6}, false)
                     .withOffset(HudControl::walk, {3, 4}, true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Resetting portrait drops both of its entries and leaves the landscape one.
  const auto reset = a.resetOrientation(true);
  EXPECT_EQ(reset.offsets().size(), 1u);
  EXPECT_EQ(reset.of(HudControl::actions, false), (HudOffset{5, 6}));
  EXPECT_EQ(HudLayoutOffsets::fromJson(a.toJson()), a);
  EXPECT_EQ(HudLayoutOffsets().toJson(), "{}");
  // A zero offset leaves no entry behind, so moving a control back to its place makes the layout
  // equal to an untouched one.
  EXPECT_EQ(HudLayoutOffsets().withOffset(HudControl::walk, {0, 0}, false), HudLayoutOffsets());
}

}  // namespace
}  // namespace quill::client
