#pragma once
// The client's start-up in its fixed order: the settings store (loading as
// it is made), the interface language booted before the first page, then the
// root view with the welcome page. Whatever else the start needs (the
// content catalogs, the audio, the simulation link) hooks in here.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/root_view.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/l10n/game_locale.h"
#include "client/settings/game_ui_settings.h"
#include "client/settings/global_event_mutes.h"
#include "client/settings/settings_sheet_flows.h"
#include "components/ui/characters/account_screen_models.h"
#include "components/ui/characters/leaderboard_model.h"
#include "components/ui/welcome/welcome_model.h"
#include "save/character_save.h"
#include "save/coop_launch.h"

namespace quill::client {

struct ShellOptions {
  std::string dataFolder;
  // The user's INI file when none is given.
  std::unique_ptr<Preferences> preferences;
  // The platform keychain when none is given, with the key file of the
  // user's data folder when no keychain answers (or the file that
  // QUILLMOOR_INSECURE_KEYSTORE names).
  std::unique_ptr<SecureStorage> secureStorage;
  // The keychain tried first when `secureStorage` is none; the platform's when none.
  std::unique_ptr<SecureStorage> keyring;
  // Where the key file lives when no keychain answers; the platform's
  // application data folder when empty.
  std::string userDataFolder;
};

class GameView;
class HotbarLocalStore;
struct SocialPanelPorts;
class SettingsSheet;
class SaveRepository;
class SaveSession;
struct ServerPlaySession;

class ClientShell {
 public:
  explicit ClientShell(ShellOptions options);
  ~ClientShell();

  // The steps of `main` up to the root view.
  void start();
  [[nodiscard]] std::unique_ptr<RootView> makeRootView();
  // The solo character list, pushed by the welcome page's first button.
  void openSoloCharacters(RootView& view);

  [[nodiscard]] GameUiSettings& settings() { return *_settings; }
  [[nodiscard]] GameLocale& locale() { return *_locale; }
  [[nodiscard]] Preferences& preferences() { return *_preferences; }
  // Which world-wide notices the player keeps off the screen, in solo and online play alike.
  [[nodiscard]] GlobalEventMutes& eventMutes() { return *_eventMutes; }
  [[nodiscard]] const std::string& dataFolder() const { return _dataFolder; }
  [[nodiscard]] WelcomeServices welcomeServices() const;
  [[nodiscard]] SaveRepository& saves() { return *_saves; }
  [[nodiscard]] SaveSession& saveSession() { return *_session; }
  [[nodiscard]] SecureStorage& secureStorage() { return *_secure; }
  [[nodiscard]] HotbarLocalStore& hotbars() { return *_hotbars; }
  [[nodiscard]] ServerPlaySession& serverPlay() { return *_serverPlay; }
  // Where the welcome page's second button leads; set by the program before
  // the root view is made (the online screens live above the shell).
  std::function<void(RootView&)> openMultiplayer;
  // Co-op from solo play, set by the program (the co-op session lives above
  // the shell); without both the solo game offers no co-op. `openCoopRoom`
  // opens a room for the save's character in the role (a guest names the
  // room's code, a host gets one) and answers with the error text, none once
  // the room is open; `enterCoopWorld` then plays the save in the co-op
  // world and answers with the line for the list.
  std::function<void(const CharacterSave&, CoopRole, const std::string& code,
                     std::function<void(std::optional<std::string>)>)>
      openCoopRoom;
  std::function<void(RootView&, const CharacterSave&, CoopRole, std::function<void(std::optional<std::string>)>)>
      enterCoopWorld;
  // The account session as the screens below the online flow use it, and its
  // leaderboard request; set by the online flow, which owns the session.
  AccountAccess accountAccess;
  // The device's friends, its friend code and relay presence, for the social
  // panel of solo play too; set by the online flow, which owns them.
  std::function<void(SocialPanelPorts&)> relaySocial;
  // Puts the player on the relay under the device's code (a world is up).
  std::function<void(const std::string& playerName)> startPresence;
  // Takes the player off the relay (a co-op room is about to open).
  std::function<void()> stopPresence;
  std::function<void(const LeaderboardQuery&, LoadDone<std::vector<LeaderboardEntry>>)> fetchGlobalLeaderboard;
  // The leaderboards over the current page; the device board ranks the local saves.
  void openLeaderboard(RootView& view, LeaderboardSource source);
  // Where the leaderboards come from: the account service's ranking for the
  // global board, the local saves for the device's.
  [[nodiscard]] LeaderboardFunctions leaderboardFunctions();
  // The settings sheet over the window of `over`; null when one is open
  // already. Without a `leaveGame` in `services` (the title) it offers no
  // way out; the account state is the shell's unless `services` names one.
  SettingsSheet* openSettings(QWidget* over, SettingsSheetServices services = {});
  // The sheet's sign-in, log-out and account deletion, through the account
  // session of the online flow; left empty while no account service is set up.
  void installAccountActions(SettingsSheetServices& services, QWidget* over) const;
  // The game's settings entry (its button and Escape): the sheet's "Save and
  // Exit" or "Logout" runs `leave`, "Exit without Logout" runs `exit` (none:
  // `leave`), and the keyboard goes back to the world when the sheet closes.
  void installGameSettings(GameView& game, std::function<void()> leave, std::function<void()> exit = nullptr);
  // The sign-in page over the current page; `done` gets whether it closed after a sign-in.
  void pushSignIn(RootView& view, std::function<void(bool)> done);

  // The text of an asset under the data folder; throws std::runtime_error when it cannot be read.
  [[nodiscard]] std::string readTextAsset(const std::string& path) const;
  // The build's version text, or "Unknown".
  [[nodiscard]] std::string loadBuildVersion() const;

  // Remembered once the player has been told that the save key lives in a file.
  static constexpr const char* kKeyFileNoticeKey = "save_key_file_notice_v1";
  static constexpr const char* kKeyFileName = "keystore.json";

 private:
  void keyringFellBack(const std::string& path, const std::string& error);
  void showPendingNotice();
  QPointer<QWidget> _noticeAnchor;
  std::optional<std::string> _pendingKeyFileNotice;
  std::string _dataFolder;
  std::unique_ptr<Preferences> _preferences;
  std::unique_ptr<GlobalEventMutes> _eventMutes;
  std::unique_ptr<GameUiSettings> _settings;
  std::unique_ptr<GameLocale> _locale;
  std::unique_ptr<SecureStorage> _secure;
  std::unique_ptr<HotbarLocalStore> _hotbars;
  std::unique_ptr<ServerPlaySession> _serverPlay;
  std::unique_ptr<SaveRepository> _saves;
  std::unique_ptr<SaveSession> _session;
};

// Opens a link in the system's browser; false when it could not.
[[nodiscard]] bool launchExternalUrl(const std::string& url);

struct GlobalEventsPorts;
// A game's Events tab: the player's mutes and the world's word on the night
// reign; "Open" runs `openNightReign`.
[[nodiscard]] GlobalEventsPorts gameEventsPorts(GlobalEventMutes& mutes, std::function<void()> openNightReign);

class GameView;
// Puts the title screens' moving landscape and title mark behind a game
// view's loading words.
void lendBootScenery(GameView& game, const std::string& dataFolder);

}  // namespace quill::client
