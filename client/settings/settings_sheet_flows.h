#pragma once
// The settings sheet's flows without widgets: leaving the game (with the
// local and the server's logout refusals), exiting without logout, and the
// account deletion. Every step after a wait checks that the sheet and the
// game view are still there, and stops short when they are not.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quill::client {

struct CombatStatusSnapshot {
  bool combatActive = false;  // the character's combat status is running
  bool targetedNow = false;   // a monster targets it now
  double combatSecondsLeft = 0;
  double fightSecondsLeft = 0;
};

struct DeletionDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// What the sheet reaches of the game, the simulation link and the account
// service. Anything left empty counts as absent: offline, no character, no
// link, nobody signed in.
struct SettingsSheetServices {
  std::function<bool()> online;
  // Throws, or answers none, when there is no local character.
  std::function<std::optional<CombatStatusSnapshot>()> localCombatStatus;
  // The server's refusal text, or none (accepted, no link, or no answer in time).
  std::function<void(std::function<void(std::optional<std::string>)>)> requestLogout;
  std::function<void(const std::string& text, int seconds)> showBanner;
  // Saves, disconnects and leaves the game view. None: the sheet was opened
  // outside a game (the title), and offers no way out.
  std::function<void(std::function<void()> done)> leaveGame;
  // Leaves a server's world without logging the character out; none: as `leaveGame`.
  std::function<void(std::function<void()> done)> exitGame;
  std::function<bool()> gameMounted;
  std::function<void(bool)> playerSetPvpEnabled;
  std::function<void()> openLootFilterDialog;
  std::function<void(bool)> setHudLayoutEditing;
  std::function<bool()> signedIn;
  std::function<std::optional<std::string>()> username;
  // Shows the account sign-in over the sheet; answers whether it ended signed in.
  std::function<void(std::function<void(bool)>)> signIn;
  // Ends the account session; a running game is left alone.
  std::function<void(std::function<void()>)> logOut;
  // The scheduled deletion time as a local date, or none on any failure.
  std::function<void(const std::string& password, std::function<void(std::optional<DeletionDate>)>)> deleteAccount;
  std::function<void(const std::string&)> diag;
  // The relay the player named for co-op rooms and friend requests, as
  // written back (none: the game server's), and how a written one is
  // stored: false refuses the text. None: the sheet offers no relay row.
  std::function<std::optional<std::string>()> relayHost;
  std::function<bool(const std::string& text)> setRelayHost;
};

// Held by a shared pointer: an answer that arrives after the sheet is gone finds it gone.
class SettingsSheetFlows : public std::enable_shared_from_this<SettingsSheetFlows> {
 public:
  // `sheetMounted` and `closeSheet` are the sheet's own.
  SettingsSheetFlows(SettingsSheetServices services, std::function<bool()> sheetMounted,
                     std::function<void()> closeSheet);

  [[nodiscard]] bool online() const { return _services.online && _services.online(); }
  void leave();
  void exitWithoutLogout();
  // After the password dialog: `confirmed` only for "Delete".
  void confirmDeleteAccount(bool confirmed, const std::string& password);

  [[nodiscard]] static std::string deletionScheduledText(const DeletionDate& date);
  // The banners after the account actions; none when nobody is named.
  [[nodiscard]] static std::string signedInText(const std::optional<std::string>& username);
  [[nodiscard]] static std::string loggedOutText(const std::optional<std::string>& username);

 private:
  void diag(const std::string& line) const;
  void banner(const std::string& text, int seconds) const;
  void closeAndLeave(const std::string& after, bool logout = true);
  [[nodiscard]] bool gameMounted() const { return _services.gameMounted && _services.gameMounted(); }

  SettingsSheetServices _services;
  std::function<bool()> _sheetMounted;
  std::function<void()> _closeSheet;
};

}  // namespace quill::client
