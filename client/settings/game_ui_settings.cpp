/*
 * Keeps the player's interface, sound, PvP and loot choices in memory, mirrors them to the
 * preferences and reports changes. The constructor loads everything. After that a setter brings
 * its input into range where there is one, does nothing when the value stays the same, and
 * otherwise goes through changed(), which notifies and then writes the full set. The two volume
 * setters differ: they notify by themselves and write only when asked. Effective values, such as
 * the online zoom, are computed on request, so a limit does not overwrite the stored choice.
 */
#include "client/settings/game_ui_settings.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

namespace {

// load() and persist() share these names. After a rename the values already stored are no longer
// found, and players get the defaults back.
constexpr const char* kControlScheme = "ui_control_scheme_v1";
constexpr const char* kMobileWalk = "ui_mobile_walk_v1";
constexpr const char* kHotkeySpacing = "ui_mobile_hotkey_spacing_v1";
constexpr const char* kHudScale = "ui_hud_scale_v1";
constexpr const char* kHudLayout = "ui_hud_layout_v1";
constexpr const char* kStatusScale = "ui_status_scale_v2";
constexpr const char* kMinimapSize = "ui_minimap_size_v1";
constexpr const char* kViewZoom = "ui_view_zoom_v1";
constexpr const char* kShowFps = "ui_show_fps_v2";
constexpr const char* kOffscreenArrows = "ui_offscreen_attack_arrows_v1";
constexpr const char* kThreatZoomOut = "ui_threat_zoom_out_v2";
constexpr const char* kHideStatusBar = "ui_hide_status_bar_v1";
constexpr const char* kHideNavigationBar = "ui_hide_navigation_bar_v1";
constexpr const char* kTopBarCollapsed = "ui_top_bar_collapsed_v1";
constexpr const char* kSidePanes = "ui_side_panes_v1";
constexpr const char* kCompactTopBar = "ui_compact_top_bar_v1";
constexpr const char* kEnableAllSpells = "ui_enable_all_spells_v1";
constexpr const char* kPvpEnabled = "ui_pvp_enabled_v1";
constexpr const char* kArenaPvpForced = "ui_arena_pvp_forced_v1";
constexpr const char* kShowEnhanceGlow = "ui_show_enhance_glow_v1";
constexpr const char* kEnhancedLightning = "ui_enhanced_lightning_v1";
constexpr const char* kDungeonDepth = "ui_dungeon_depth_levels_v1";
constexpr const char* kAutoFollow = "ui_auto_follow_on_attack_v1";
constexpr const char* kUnlockPopups = "ui_unlock_popups_v1";
constexpr const char* kMusicVolume = "audio_music_volume_v1";
constexpr const char* kSfxVolume = "audio_sfx_volume_v1";
constexpr const char* kSfxHalvedMarker = "audio_sfx_default_halved_v1";
constexpr const char* kAudioMuted = "audio_muted_v1";
constexpr const char* kLootMinGroup = "ui_loot_filter_min_group_v1";
constexpr const char* kLootMinTier = "ui_loot_filter_min_tier_v1";
constexpr const char* kLootConsumables = "ui_loot_filter_consumables_v1";
constexpr const char* kLootGold = "ui_loot_filter_gold_v1";
constexpr const char* kLootUniques = "ui_loot_filter_uniques_v1";
constexpr const char* kLootExcludedWand = "ui_loot_filter_excluded_wand_elements_v1";
constexpr const char* kLootAutoRead = "ui_loot_filter_auto_read_recipes_v1";
constexpr const char* kLootSkipKnown = "ui_loot_filter_skip_known_recipes_v1";

// Rounds half away from zero, as the snaps and the step indicators expect.
double roundHalfAway(double v) {
  return std::round(v);
}

// Clamps in 64 bits and narrows afterwards. A stored 4294967299 with the range 0 to 4 gives 4;
// narrowed first, it would turn into 3 and pass as valid.
int clampInt(std::int64_t value, int lo, int hi) {
  return static_cast<int>(std::clamp<std::int64_t>(value, lo, hi));
}

}  // namespace

// Snaps to a grid that starts at min, not at 0. With min 40, max 100 and step 5, 47 is 1.4 steps
// up and gives 45, while 48 is 1.6 steps up and gives 50. The step must not be 0.
int GameUiSettings::snapPercent(std::int64_t value, int min, int max, int step) {
  // In doubles, so that a stored value at the edge of the 64-bit range cannot overflow.
  const double steps = roundHalfAway((static_cast<double>(value) - min) / step);
  const double snapped = min + step * steps;
  // Clamped after snapping, so a value far outside ends at min or max exactly, even when max is
  // not on the grid.
  return static_cast<int>(std::clamp(snapped, static_cast<double>(min), static_cast<double>(max)));
}

int GameUiSettings::clampDungeonDepthLevels(std::int64_t value) {
  return clampInt(value, 2, 10);
}

// The effect's id is part of the stored name, so changing an id loses the player's choice for that
// effect.
std::string GameUiSettings::lightingEffectKey(LightingEffect effect) {
  return "ui_lighting_" + std::string(lightingEffectInfo(effect).id) + "_v1";
}

GameUiSettings::GameUiSettings(Preferences& preferences, FrameScheduler scheduler, GameUiSettingsHooks hooks)
    : _preferences(preferences), _notifier(std::move(scheduler)), _hooks(std::move(hooks)) {
  load();
}

// Reads every setting, and an absent or unusable value falls back to a default. Enumerations and
// numbers keep the value the field already has, and switches name their default here. Apart from
// the sound effect volume and its marker, nothing is written back.
void GameUiSettings::load() {
  Preferences& p = _preferences;
  // A player on a touch screen should not have to choose touch again at every start.
  if (auto scheme = p.getString(kControlScheme)) {
    // A word that is neither of the two leaves the field as it was, so an unknown stored scheme
    // does no harm.
    if (*scheme == "keyboard") _scheme = ControlScheme::keyboard;
    if (*scheme == "mobile") _scheme = ControlScheme::mobile;
  }
  if (auto walk = p.getString(kMobileWalk)) {
    if (*walk == "joystick") _mobileWalkControl = MobileWalkControl::joystick;
    if (*walk == "arrows") _mobileWalkControl = MobileWalkControl::arrows;
  }
  if (auto v = p.getInt(kHotkeySpacing)) _mobileHotkeySpacing = clampInt(*v, 0, 4);
  if (auto v = p.getInt(kHudScale)) _hudScalePercent = clampHudScale(*v);
  _hudLayout = HudLayoutOffsets::fromJson(p.getString(kHudLayout));
  if (auto v = p.getInt(kStatusScale)) _statusScalePercent = clampStatusScale(*v);
  if (auto v = p.getInt(kMinimapSize)) _minimapSizePercent = clampMinimapSize(*v);
  if (auto v = p.getInt(kViewZoom)) _viewZoomPercent = clampViewZoom(*v);
  _showFps = p.getBool(kShowFps).value_or(false);
  _offscreenAttackArrows = p.getBool(kOffscreenArrows).value_or(true);
  _threatZoomOut = p.getBool(kThreatZoomOut).value_or(false);
  _hideStatusBar = p.getBool(kHideStatusBar).value_or(true);
  _hideNavigationBar = p.getBool(kHideNavigationBar).value_or(true);
  _topBarCollapsed = p.getBool(kTopBarCollapsed).value_or(false);
  _sidePanes = p.getBool(kSidePanes).value_or(false);
  // Stays empty when nothing is stored: no choice is a state of its own, which compactTopBarFor()
  // resolves from the room in the pane.
  _compactTopBar = p.getBool(kCompactTopBar);
  _enableAllSpells = p.getBool(kEnableAllSpells).value_or(false);
  // PvP before the arena flag, so that the forcing rule wins.
  pvpEnabled = p.getBool(kPvpEnabled).value_or(false);
  arenaPvpForced = p.getBool(kArenaPvpForced).value_or(false);
  // A run that starts with the arena flag stored begins with PvP off, whatever was stored for PvP
  // itself. The flag stays set.
  if (arenaPvpForced) pvpEnabled = false;
  _showEnhanceGlow = p.getBool(kShowEnhanceGlow).value_or(true);
  _enhancedLightning = p.getBool(kEnhancedLightning).value_or(true);
  for (const auto& info : kLightingEffects) {
    // The enum value is the index, so each value in kLightingEffects has to lie within the array.
    _lightingEffects[static_cast<std::size_t>(info.value)] = p.getBool(lightingEffectKey(info.value)).value_or(true);
  }
  if (auto v = p.getInt(kDungeonDepth)) _dungeonDepthLevels = clampDungeonDepthLevels(*v);
  _autoFollowOnAttack = p.getBool(kAutoFollow).value_or(false);
  _unlockPopups = p.getBool(kUnlockPopups).value_or(true);
  if (auto v = p.getInt(kMusicVolume)) _musicVolumePercent = clampInt(*v, 0, 100);

  // The old default of 44 was too loud: it is halved once, and a fresh store starts at 5.
  const std::optional<std::int64_t> storedSfx = p.getInt(kSfxVolume);
  const bool halved = p.getBool(kSfxHalvedMarker).value_or(false);
  if (!storedSfx) {
    // With nothing stored, the marker tells the cases apart: a store already marked gets 22, the
    // halved old default, and a fresh one gets 5.
    _sfxVolumePercent = halved ? 22 : 5;
    p.setInt(kSfxVolume, _sfxVolumePercent);
  } else {
    _sfxVolumePercent = clampInt(*storedSfx, 0, 100);
  }
  if (!halved) {
    // Only an untouched 44 is halved. A stored 60 stays 60, and a 44 chosen after the marker was
    // set is kept as the player's own.
    if (storedSfx && *storedSfx == 44) {
      _sfxVolumePercent = 22;
      p.setInt(kSfxVolume, 22);
    }
    // Set whether or not anything was halved, so this step runs once per store.
    p.setBool(kSfxHalvedMarker, true);
  }

  _audioMuted = p.getBool(kAudioMuted).value_or(false);
  // The stored values go in as read, and sanitize() checks them together; setLootFilter() passes
  // its input through sanitized() in the same way.
  _lootFilter = sim::LootFilterConfig::sanitize({
      .minGroup = p.getInt(kLootMinGroup).value_or(0),
      .minMaterialTier = p.getInt(kLootMinTier).value_or(0),
      .pickConsumables = p.getBool(kLootConsumables).value_or(true),
      .pickGold = p.getBool(kLootGold).value_or(true),
      .pickUniques = p.getBool(kLootUniques).value_or(true),
      .excludedWandElements = p.getStringList(kLootExcludedWand).value_or(std::vector<std::string>{}),
      .autoReadRecipes = p.getBool(kLootAutoRead).value_or(false),
      .skipKnownRecipes = p.getBool(kLootSkipKnown).value_or(false),
  });
  // Set before the notification, so that a listener finds the settings ready.
  _ready = true;
  _notifier.notify();
}

// Writes every setting, not just the changed one, so a new setting needs a line here as well as in
// load(). The marker of the halved volume is missing on purpose from this list's duties: load()
// alone sets it.
void GameUiSettings::persist() {
  Preferences& p = _preferences;
  p.setString(kControlScheme, _scheme == ControlScheme::mobile ? "mobile" : "keyboard");
  p.setString(kMobileWalk, _mobileWalkControl == MobileWalkControl::joystick ? "joystick" : "arrows");
  p.setInt(kHotkeySpacing, _mobileHotkeySpacing);
  p.setInt(kHudScale, _hudScalePercent);
  p.setString(kHudLayout, _hudLayout.toJson());
  p.setInt(kStatusScale, _statusScalePercent);
  p.setInt(kMinimapSize, _minimapSizePercent);
  p.setInt(kViewZoom, _viewZoomPercent);
  p.setBool(kShowFps, _showFps);
  p.setBool(kOffscreenArrows, _offscreenAttackArrows);
  p.setBool(kThreatZoomOut, _threatZoomOut);
  p.setBool(kHideStatusBar, _hideStatusBar);
  p.setBool(kHideNavigationBar, _hideNavigationBar);
  p.setBool(kTopBarCollapsed, _topBarCollapsed);
  p.setBool(kSidePanes, _sidePanes);
  if (_compactTopBar) {
    p.setBool(kCompactTopBar, *_compactTopBar);
  } else {
    // Removing the key keeps "no choice" apart from false; a stored false would be read back as
    // the player's decision.
    p.remove(kCompactTopBar);
  }
  p.setBool(kEnableAllSpells, _enableAllSpells);
  p.setBool(kPvpEnabled, pvpEnabled);
  p.setBool(kArenaPvpForced, arenaPvpForced);
  p.setBool(kShowEnhanceGlow, _showEnhanceGlow);
  p.setBool(kEnhancedLightning, _enhancedLightning);
  // Stores the choice for each effect, not lightingEffect(), which is false while the main switch
  // is off. Turning the main switch on again thus brings the single choices back.
  for (const auto& info : kLightingEffects) p.setBool(lightingEffectKey(info.value), lightingEffectChoice(info.value));
  p.setInt(kDungeonDepth, _dungeonDepthLevels);
  p.setBool(kAutoFollow, _autoFollowOnAttack);
  p.setBool(kUnlockPopups, _unlockPopups);
  p.setInt(kMusicVolume, _musicVolumePercent);
  p.setInt(kSfxVolume, _sfxVolumePercent);
  p.setBool(kAudioMuted, _audioMuted);
  p.setInt(kLootMinGroup, _lootFilter.minGroup);
  p.setInt(kLootMinTier, _lootFilter.minMaterialTier);
  p.setBool(kLootConsumables, _lootFilter.pickConsumables);
  p.setBool(kLootGold, _lootFilter.pickGold);
  p.setBool(kLootUniques, _lootFilter.pickUniques);
  std::vector<std::string> excluded = _lootFilter.excludedWandElements;
  // Sorts a copy, so the same elements are stored as the same list and the filter in memory keeps
  // its order.
  std::sort(excluded.begin(), excluded.end());
  p.setStringList(kLootExcludedWand, excluded);
  p.setBool(kLootAutoRead, _lootFilter.autoReadRecipes);
  p.setBool(kLootSkipKnown, _lootFilter.skipKnownRecipes);
}

// The common end of a change. The fields must be final before this call, because the notification
// goes out first and the write takes whatever they hold.
void GameUiSettings::changed() {
  _notifier.notify();
  persist();
}

void GameUiSettings::clearWalkInput() {
  // The hook is optional; without one there is no walk to clear.
  if (!_hooks.clearWalkInput) return;
  try {
    _hooks.clearWalkInput();
  } catch (...) {
    // Before the world exists there is no character whose walk could be stopped.
  }
}

void GameUiSettings::setScheme(ControlScheme value) {
  if (value == _scheme) return;
  _scheme = value;
  // The walk is cleared once the new scheme is in place, so the hook already sees it, and before
  // the change is announced.
  clearWalkInput();
  changed();
}

void GameUiSettings::setMobileWalkControl(MobileWalkControl value) {
  if (value == _mobileWalkControl) return;
  _mobileWalkControl = value;
  clearWalkInput();
  changed();
}

namespace {
// Reports whether the field really changed. The setters pass the clamped value, so asking for a
// spacing of 9 when 4 is set compares 4 with 4 and causes neither a notification nor a write.
template <class T>
bool assignIfDifferent(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void GameUiSettings::setMobileHotkeySpacing(int value) {
  if (assignIfDifferent(_mobileHotkeySpacing, std::clamp(value, 0, 4))) changed();
}
void GameUiSettings::setHudScalePercent(int value) {
  if (assignIfDifferent(_hudScalePercent, clampHudScale(value))) changed();
}
void GameUiSettings::setStatusScalePercent(int value) {
  if (assignIfDifferent(_statusScalePercent, clampStatusScale(value))) changed();
}
void GameUiSettings::setMinimapSizePercent(int value) {
  if (assignIfDifferent(_minimapSizePercent, clampMinimapSize(value))) changed();
}
void GameUiSettings::setViewZoomPercent(int value) {
  if (assignIfDifferent(_viewZoomPercent, clampViewZoom(value))) changed();
}

void GameUiSettings::adjustViewZoom(int steps, bool online) {
  // The online floor applies before the step: 40 stored, online, one step out gives 60.
  const int floor = viewZoomMinFor(online);
  // Steps from the zoom in effect, not from the stored one. With a floor of 60 and 40 stored, one
  // step in gives 65; from the stored value it would give 45, and the player would see no change.
  const int target = effectiveViewZoomPercent(online) + steps * 5;
  // The result replaces the stored zoom, so a step made online also raises a lower value kept for
  // offline play.
  setViewZoomPercent(std::max(target, floor));
}

void GameUiSettings::setHudLayout(const HudLayoutOffsets& value) {
  if (value == _hudLayout) return;
  _hudLayout = value;
  changed();
}

void GameUiSettings::setShowFps(bool value) {
  if (assignIfDifferent(_showFps, value)) changed();
}
void GameUiSettings::setOffscreenAttackArrows(bool value) {
  if (assignIfDifferent(_offscreenAttackArrows, value)) changed();
}
void GameUiSettings::setThreatZoomOut(bool value) {
  if (assignIfDifferent(_threatZoomOut, value)) changed();
}
void GameUiSettings::setShowEnhanceGlow(bool value) {
  if (assignIfDifferent(_showEnhanceGlow, value)) changed();
}
void GameUiSettings::setEnhancedLightning(bool value) {
  if (assignIfDifferent(_enhancedLightning, value)) changed();
}
void GameUiSettings::setAutoFollowOnAttack(bool value) {
  if (assignIfDifferent(_autoFollowOnAttack, value)) changed();
}

void GameUiSettings::setUnlockPopups(bool value) {
  if (assignIfDifferent(_unlockPopups, value)) changed();
}
void GameUiSettings::setAudioMuted(bool value) {
  if (assignIfDifferent(_audioMuted, value)) changed();
}
void GameUiSettings::setSidePanes(bool value) {
  if (assignIfDifferent(_sidePanes, value)) changed();
}
void GameUiSettings::setTopBarCollapsed(bool value) {
  if (assignIfDifferent(_topBarCollapsed, value)) changed();
}
void GameUiSettings::setCompactTopBar(std::optional<bool> value) {
  if (assignIfDifferent(_compactTopBar, value)) changed();
}

void GameUiSettings::setLightingEffect(LightingEffect effect, bool value) {
  // An effect without a choice counts as on, so switching it on changes nothing and sends no
  // notification.
  if (lightingEffectChoice(effect) == value) return;
  _lightingEffects[static_cast<std::size_t>(effect)] = value;
  changed();
}

// Separates the audible change from the write: a caller can pass false while a slider moves and
// true at its end.
void GameUiSettings::setMusicVolumePercent(int percent, bool persistNow) {
  const int v = std::clamp(percent, 0, 100);
  if (v != _musicVolumePercent) {
    _musicVolumePercent = v;
    // A new volume also lifts the mute. Setting the same volume again leaves the mute as it is.
    _audioMuted = false;
    _notifier.notify();
  }
  // Outside the test above, so a last call with an unchanged value still stores the steps that
  // were not written.
  if (persistNow) persist();
}

void GameUiSettings::setSfxVolumePercent(int percent, bool persistNow) {
  const int v = std::clamp(percent, 0, 100);
  if (v != _sfxVolumePercent) {
    _sfxVolumePercent = v;
    _audioMuted = false;
    _notifier.notify();
  }
  // As for the music, this writes even when the value is the same, which is how earlier unwritten
  // steps reach the store.
  if (persistNow) persist();
}

void GameUiSettings::setPvpEnabled(bool value) {
  if (value == pvpEnabled) return;
  pvpEnabled = value;
  // The hook runs only on switching off, with pvpEnabled already false and before the listeners
  // are notified.
  if (!value && _hooks.onPvpDisabled) _hooks.onPvpDisabled();
  changed();
}

void GameUiSettings::leaveArenaPvp() {
  if (!arenaPvpForced && !pvpEnabled) return;
  // Taken before the fields are cleared, because the hook is meant for a real change from on to
  // off and not for dropping the arena flag alone.
  const bool wasEnabled = pvpEnabled;
  arenaPvpForced = false;
  pvpEnabled = false;
  if (wasEnabled && _hooks.onPvpDisabled) _hooks.onPvpDisabled();
  changed();
}

void GameUiSettings::enterArenaPvp() {
  // Both must be set to return early. After load() the arena flag can be set with PvP off, and
  // entering then still has to switch PvP on.
  if (arenaPvpForced && pvpEnabled) return;
  arenaPvpForced = true;
  pvpEnabled = true;
  changed();
}

void GameUiSettings::setLootFilter(const sim::LootFilterConfig& value) {
  // Cleaned before the comparison, so input that differs only in what the cleaning removes counts
  // as unchanged.
  const sim::LootFilterConfig next = value.sanitized();
  if (next == _lootFilter) return;
  _lootFilter = next;
  changed();
  // Called last, with the filter already in place and written, and given the cleaned filter
  // instead of the caller's value.
  if (onLootFilterChanged) onLootFilterChanged(_lootFilter);
}

// The player's choice wins. Without one the bar is compact only when the pane is known to lack
// room; while the room is unknown the answer is false.
bool GameUiSettings::compactTopBarFor() const {
  if (_compactTopBar) return *_compactTopBar;
  return rightPaneHasRoomForSpells.has_value() && !*rightPaneHasRoomForSpells;
}

int GameUiSettings::effectiveViewZoomPercent(bool online) const {
  // The floor is applied on reading and the stored zoom stays: with 40 stored and an online floor
  // of 60 this gives 60 online, and the 40 is still there afterwards.
  return std::max(_viewZoomPercent, viewZoomMinFor(online));
}

bool GameUiSettings::lightingEffectChoice(LightingEffect effect) const {
  // No choice means on, the same default that load() uses.
  return _lightingEffects[static_cast<std::size_t>(effect)].value_or(true);
}

bool GameUiSettings::lightingEffect(LightingEffect effect) const {
  // The main switch overrules the single choice without changing it.
  return _enhancedLightning && lightingEffectChoice(effect);
}

// Gives the reason why the player may not leave now, or none when leaving is allowed. The fight
// status is tested first and blocks even when inCombat is false; its message also wins when both
// apply.
std::optional<std::string> settingsExitBlockedMessage(bool inCombat, bool targetedNow, double combatSecondsLeft,
                                                      double fightStatusSecondsLeft) {
  // A NaN is not greater than 0, so it does not block.
  if (fightStatusSecondsLeft > 0) return std::string(kFightStatusLogoutRefusal);
  if (!inCombat) return std::nullopt;
  return logoutRejectedMessage(targetedNow, combatSecondsLeft);
}

}  // namespace quill::client
