/*
 * Runs the steps behind the settings sheet's leave, exit and delete-account actions, reaching the
 * game only through the callbacks in the services. Leaving online asks the local combat state
 * first and the server second; a refusal from either becomes a banner, and otherwise the sheet
 * closes before the game is left. Answers that come later hold only a weak pointer, so the object
 * must be owned by a shared pointer for them to take effect.
 */
#include "client/settings/settings_sheet_flows.h"

#include "client/settings/game_ui_settings.h"
#include "client/settings/settings_models.h"

namespace quill::client {

// Both sheet callbacks are called without a test for emptiness, so they must be set; an empty
// std::function would throw. The services, by contrast, are tested before use.
SettingsSheetFlows::SettingsSheetFlows(SettingsSheetServices services, std::function<bool()> sheetMounted,
                                       std::function<void()> closeSheet)
    : _services(std::move(services)), _sheetMounted(std::move(sheetMounted)), _closeSheet(std::move(closeSheet)) {}

void SettingsSheetFlows::diag(const std::string& line) const {
  if (_services.diag) _services.diag(line);
}

void SettingsSheetFlows::banner(const std::string& text, int seconds) const {
  if (_services.showBanner) _services.showBanner(text, seconds);
}

std::string SettingsSheetFlows::deletionScheduledText(const DeletionDate& date) {
  return "Account deletion scheduled for " + formatDeletionDate(date.year, date.month, date.day) +
         ". Sign in within 30 days to cancel it.";
}

void SettingsSheetFlows::leave() {
  diag("[QUILL-DIAG] Logout tapped");
  const bool isOnline = online();
  std::optional<std::string> refusal;
  if (isOnline) {
    try {
      // A local refusal saves the request to the server. A missing callback or an empty status
      // leaves the refusal unset, which lets the server decide.
      if (_services.localCombatStatus) {
        if (auto status = _services.localCombatStatus()) {
          refusal = settingsExitBlockedMessage(status->combatActive, status->targetedNow, status->combatSecondsLeft,
                                               status->fightSecondsLeft);
        }
      }
    } catch (...) {
      // No character, or no way to read it: the server is asked instead.
      refusal.reset();
    }
  }
  diag("[QUILL-DIAG] Logout blocked=" + refusal.value_or("null") + " sheetMounted=" +
       (_sheetMounted() ? "true" : "false") + " gameCtxMounted=" + (gameMounted() ? "true" : "false"));
  std::weak_ptr<SettingsSheetFlows> weak = weak_from_this();
  // Shared by the direct path and the server's answer: a text means refused and keeps the sheet
  // open, none means go on. Offline it runs at once with none.
  auto finish = [weak](const std::optional<std::string>& text) {
    auto self = weak.lock();
    if (!self) return;
    if (text) {
      self->banner(*text, 5);
      return;
    }
    self->closeAndLeave("[QUILL-DIAG] Logout after pop gameCtxMounted=");
  };
  if (isOnline && !refusal && _services.requestLogout) {
    _services.requestLogout(finish);
    return;
  }
  finish(refusal);
}

// The shared last step of both ways out. An empty `after` writes no diagnostic line, as
// exitWithoutLogout has already logged its own.
void SettingsSheetFlows::closeAndLeave(const std::string& after, bool logout) {
  // A sheet closed meanwhile ends the flow: the game is not left.
  if (!_sheetMounted()) return;
  // Everything needed later is copied into locals before the sheet closes, since closing it may
  // release this object. After _closeSheet() no member may be touched.
  const bool gameThere = gameMounted();
  // exitGame is used only for an exit without logout, and falls back to leaveGame when it is not
  // set.
  auto leaveGame = !logout && _services.exitGame ? _services.exitGame : _services.leaveGame;
  auto diagnostics = _services.diag;
  _closeSheet();
  if (!after.empty() && diagnostics) diagnostics(after + (gameThere ? "true" : "false"));
  if (gameThere && leaveGame) leaveGame([] {});
}

void SettingsSheetFlows::exitWithoutLogout() {
  diag(std::string("[QUILL-DIAG] Exit w/o logout tapped sheetMounted=") + (_sheetMounted() ? "true" : "false") +
       " gameCtxMounted=" + (gameMounted() ? "true" : "false"));
  closeAndLeave("", false);
}

void SettingsSheetFlows::confirmDeleteAccount(bool confirmed, const std::string& password) {
  if (!confirmed || !_sheetMounted()) return;
  if (!_services.deleteAccount) {
    banner("Could not delete the account.", 3);
    return;
  }
  std::weak_ptr<SettingsSheetFlows> weak = weak_from_this();
  // The sheet may close while the request runs; the answer is then dropped without a banner,
  // though the deletion itself may have been scheduled.
  _services.deleteAccount(password, [weak](std::optional<DeletionDate> date) {
    auto self = weak.lock();
    if (!self || !self->_sheetMounted()) return;
    if (date) {
      self->banner(deletionScheduledText(*date), 8);
    } else {
      self->banner("Could not delete the account.", 3);
    }
  });
}

std::string SettingsSheetFlows::signedInText(const std::optional<std::string>& username) {
  return "Signed in as " + (username && !username->empty() ? *username : std::string("your account")) + ".";
}

std::string SettingsSheetFlows::loggedOutText(const std::optional<std::string>& username) {
  if (!username || username->empty()) return "Logged out.";
  return "Logged out of " + *username + ".";
}

}  // namespace quill::client
