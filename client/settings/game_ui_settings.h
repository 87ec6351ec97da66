#pragma once
// The client's one store of interface and audio preferences. It loads when it
// is made, writes every stored value back after each change, and tells its
// listeners through a coalescing notifier (once, after the next frame).
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/core/logout_rules.h"
#include "client/core/notifier.h"
#include "client/core/preferences.h"
#include "client/settings/hud_layout_offsets.h"
#include "client/settings/lighting_effect.h"
#include "sim/items/loot_filter_config.h"

namespace quill::client {

enum class ControlScheme { keyboard, mobile };
enum class MobileWalkControl { joystick, arrows };

// What the store reaches of the game; each may be left empty.
struct GameUiSettingsHooks {
  // Stops the local character's joystick walk; may throw when there is no character yet.
  std::function<void()> clearWalkInput;
  // The player-versus-player policy's reaction to PvP being switched off.
  std::function<void()> onPvpDisabled;
};

class GameUiSettings {
 public:
  static constexpr int mmoViewZoomMin = 60;
  static constexpr int kHotkeySpacingStep = 20;
  static constexpr int kHotkeyClusterBase = 242;
  static constexpr int kHotkeyArcBase = 100;

  // Loads from `preferences` at once; `settingsReady()` is true when that ended.
  GameUiSettings(Preferences& preferences, FrameScheduler scheduler, GameUiSettingsHooks hooks = {});
  GameUiSettings(const GameUiSettings&) = delete;
  GameUiSettings& operator=(const GameUiSettings&) = delete;

  [[nodiscard]] CoalescingNotifier& notifier() { return _notifier; }
  [[nodiscard]] bool settingsReady() const { return _ready; }

  // Fields.
  [[nodiscard]] ControlScheme scheme() const { return _scheme; }
  [[nodiscard]] MobileWalkControl mobileWalkControl() const { return _mobileWalkControl; }
  [[nodiscard]] int mobileHotkeySpacing() const { return _mobileHotkeySpacing; }
  [[nodiscard]] int hudScalePercent() const { return _hudScalePercent; }
  [[nodiscard]] const HudLayoutOffsets& hudLayout() const { return _hudLayout; }
  [[nodiscard]] int statusScalePercent() const { return _statusScalePercent; }
  [[nodiscard]] int minimapSizePercent() const { return _minimapSizePercent; }
  [[nodiscard]] int viewZoomPercent() const { return _viewZoomPercent; }
  [[nodiscard]] bool showFps() const { return _showFps; }
  [[nodiscard]] bool offscreenAttackArrows() const { return _offscreenAttackArrows; }
  [[nodiscard]] bool threatZoomOut() const { return _threatZoomOut; }
  [[nodiscard]] bool sidePanes() const { return _sidePanes; }
  [[nodiscard]] std::optional<bool> compactTopBar() const { return _compactTopBar; }
  [[nodiscard]] bool enableAllSpells() const { return _enableAllSpells; }
  [[nodiscard]] bool showEnhanceGlow() const { return _showEnhanceGlow; }
  [[nodiscard]] bool enhancedLightning() const { return _enhancedLightning; }
  [[nodiscard]] int dungeonDepthLevels() const { return _dungeonDepthLevels; }
  [[nodiscard]] bool autoFollowOnAttack() const { return _autoFollowOnAttack; }
  // Whether each spell a level unlocks is shown on a card of its own.
  [[nodiscard]] bool unlockPopups() const { return _unlockPopups; }
  [[nodiscard]] int musicVolumePercent() const { return _musicVolumePercent; }
  [[nodiscard]] int sfxVolumePercent() const { return _sfxVolumePercent; }
  [[nodiscard]] bool audioMuted() const { return _audioMuted; }
  [[nodiscard]] const sim::LootFilterConfig& lootFilter() const { return _lootFilter; }

  // Written directly by their users: storing one neither notifies nor persists.
  bool pvpEnabled = false;
  bool arenaPvpForced = false;
  std::optional<bool> rightPaneHasRoomForSpells;
  std::function<void(const sim::LootFilterConfig&)> onLootFilterChanged;
  std::function<void()> presentLootFilter;

  // Changes.
  void setScheme(ControlScheme value);
  void setMobileWalkControl(MobileWalkControl value);
  void setMobileHotkeySpacing(int value);
  void adjustMobileHotkeySpacing(int delta) { setMobileHotkeySpacing(_mobileHotkeySpacing + delta); }
  void setHudScalePercent(int value);
  void adjustHudScale(int steps) { setHudScalePercent(_hudScalePercent + steps * 10); }
  void setStatusScalePercent(int value);
  void adjustStatusScale(int steps) { setStatusScalePercent(_statusScalePercent + steps * 10); }
  void setMinimapSizePercent(int value);
  void adjustMinimapSize(int steps) { setMinimapSizePercent(_minimapSizePercent + steps * 20); }
  void setViewZoomPercent(int value);
  void adjustViewZoom(int steps, bool online);
  void setHudLayout(const HudLayoutOffsets& value);
  void setShowFps(bool value);
  void setOffscreenAttackArrows(bool value);
  void setThreatZoomOut(bool value);
  void setShowEnhanceGlow(bool value);
  void setEnhancedLightning(bool value);
  void setAutoFollowOnAttack(bool value);
  void setUnlockPopups(bool value);
  void setAudioMuted(bool value);
  void toggleAutoFollowOnAttack() { setAutoFollowOnAttack(!_autoFollowOnAttack); }
  void toggleAudioMuted() { setAudioMuted(!_audioMuted); }
  void setSidePanes(bool value);
  void setTopBarCollapsed(bool value);
  void setCompactTopBar(std::optional<bool> value);
  void setLightingEffect(LightingEffect effect, bool value);
  void setMusicVolumePercent(int percent, bool persist = true);
  void setSfxVolumePercent(int percent, bool persist = true);
  void setPvpEnabled(bool value);
  void leaveArenaPvp();
  void enterArenaPvp();
  void setLootFilter(const sim::LootFilterConfig& value);

  // Derived values.
  [[nodiscard]] bool compactTopBarFor() const;
  [[nodiscard]] bool topBarCollapsedNow() const { return _scheme == ControlScheme::mobile && _topBarCollapsed; }
  [[nodiscard]] bool useWalkArrows() const {
    return _scheme == ControlScheme::mobile && _mobileWalkControl == MobileWalkControl::arrows;
  }
  // The touch action cluster's side and its arc's radius in logical pixels at
  // a spacing step and a HUD scale factor (the HUD size over 100): each step
  // widens both by 20. The action arc is handed both from the settings.
  [[nodiscard]] static double hotkeyClusterSizeAt(int spacing, double scale) {
    return (std::clamp(spacing, 0, 4) * kHotkeySpacingStep + kHotkeyClusterBase) * scale;
  }
  [[nodiscard]] static double hotkeyArcRadiusAt(int spacing, double scale) {
    return (std::clamp(spacing, 0, 4) * kHotkeySpacingStep + kHotkeyArcBase) * scale;
  }
  [[nodiscard]] static int viewZoomMinFor(bool online) { return online ? mmoViewZoomMin : 25; }
  [[nodiscard]] int effectiveViewZoomPercent(bool online) const;
  [[nodiscard]] bool lightingEffectChoice(LightingEffect effect) const;
  [[nodiscard]] bool lightingEffect(LightingEffect effect) const;

  // The clamps, exposed for their tests and for the controls that show ranges.
  [[nodiscard]] static int snapPercent(std::int64_t value, int min, int max, int step);
  [[nodiscard]] static int clampHudScale(std::int64_t value) { return snapPercent(value, 70, 140, 10); }
  [[nodiscard]] static int clampStatusScale(std::int64_t value) { return snapPercent(value, 60, 150, 10); }
  [[nodiscard]] static int clampMinimapSize(std::int64_t value) { return snapPercent(value, 80, 200, 20); }
  [[nodiscard]] static int clampViewZoom(std::int64_t value) { return snapPercent(value, 25, 200, 5); }
  [[nodiscard]] static int clampDungeonDepthLevels(std::int64_t value);

  [[nodiscard]] static std::string lightingEffectKey(LightingEffect effect);

  // Tests look inside through these.
  [[nodiscard]] bool hideStatusBar() const { return _hideStatusBar; }
  [[nodiscard]] bool hideNavigationBar() const { return _hideNavigationBar; }
  [[nodiscard]] bool topBarCollapsed() const { return _topBarCollapsed; }

 private:
  void load();
  void persist();
  void changed();  // notifies, then persists
  void clearWalkInput();

  Preferences& _preferences;
  CoalescingNotifier _notifier;
  GameUiSettingsHooks _hooks;
  bool _ready = false;

  ControlScheme _scheme = ControlScheme::keyboard;
  MobileWalkControl _mobileWalkControl = MobileWalkControl::arrows;
  int _mobileHotkeySpacing = 2;
  int _hudScalePercent = 100;
  HudLayoutOffsets _hudLayout;
  int _statusScalePercent = 100;
  int _minimapSizePercent = 100;
  int _viewZoomPercent = 100;
  bool _showFps = false;
  bool _offscreenAttackArrows = true;
  bool _threatZoomOut = false;
  bool _hideStatusBar = true;
  bool _hideNavigationBar = true;
  bool _topBarCollapsed = false;
  // Off until the docks hold the real bag and pane: the world fills the view.
  bool _sidePanes = false;
  std::optional<bool> _compactTopBar;
  bool _enableAllSpells = false;
  bool _showEnhanceGlow = true;
  bool _enhancedLightning = true;
  // Unset entries count as on.
  std::array<std::optional<bool>, kLightingEffects.size()> _lightingEffects{};
  int _dungeonDepthLevels = 3;
  bool _autoFollowOnAttack = false;
  bool _unlockPopups = true;
  int _musicVolumePercent = 70;
  int _sfxVolumePercent = 5;
  bool _audioMuted = false;
  sim::LootFilterConfig _lootFilter{};
};

// The text that refuses a logout from the settings sheet, or none when the
// player may leave. `logoutRejectedMessage` is the combat status rule's text
// for a player still in combat (targeted, combat seconds left).
[[nodiscard]] std::optional<std::string> settingsExitBlockedMessage(bool inCombat, bool targetedNow,
                                                                    double combatSecondsLeft,
                                                                    double fightStatusSecondsLeft);

}  // namespace quill::client
