#pragma once
// The multiplayer sign-in page and the world list: thin widgets over
// `MultiplayerAuthState` and `WorldSelectionState`.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "client/ui/ui_text.h"
#include "components/ui/characters/account_screen_models.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quill::client {

class GameUiSettings;
class SelectionCard;
class SelectionListPage;
class UiButton;

// The sign-in page in a modal dialog that a click outside does not close, at
// most 620 x 720, with a close button ("account-sign-in-close") over its
// top-right corner. `done` gets true only when it closed after a successful
// sign-in or registration.
void openAccountSignIn(QWidget* over, const AccountAccess& access, std::function<void(bool)> done);

class MultiplayerAuthPage final : public QWidget {
 public:
  MultiplayerAuthPage(AuthPageServices services, std::function<void()> signedIn, std::function<void()> back,
                      std::optional<std::string> notice = std::nullopt, QWidget* parent = nullptr);
  ~MultiplayerAuthPage() override;
  [[nodiscard]] MultiplayerAuthState& state() { return *_state; }
  // Fills the user name the session remembers and the remember choice.
  void setRemembered(const std::optional<std::string>& username, bool remember);
  // The sound mute button at the right of the app bar.
  void setSoundSettings(GameUiSettings& settings);
  void attemptSubmit();
  [[nodiscard]] QLineEdit* field(const char* name) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  [[nodiscard]] AuthFields fields() const;

  std::shared_ptr<MultiplayerAuthState> _state;
  Subscription _subscription;
  std::function<void()> _signedIn;
  QHBoxLayout* _bar = nullptr;
  QLabel* _heading = nullptr;
  QLabel* _lede = nullptr;
  QLabel* _recoveryCaption = nullptr;
  QLabel* _recoveryLine = nullptr;
  QLabel* _server = nullptr;
  std::function<std::string()> _serverOrigin;
  QLineEdit* _username = nullptr;
  QLineEdit* _password = nullptr;
  QLineEdit* _email = nullptr;
  QLineEdit* _emailRetype = nullptr;
  QLineEdit* _newPassword = nullptr;
  QLineEdit* _confirmPassword = nullptr;
  QLineEdit* _resetCode = nullptr;
  QCheckBox* _remember = nullptr;
  std::unique_ptr<L10nScope> _rememberScope;
  UiButton* _submit = nullptr;
  UiButton* _toRegister = nullptr;
  UiButton* _toReset = nullptr;
  UiButton* _toLogin = nullptr;
  QLabel* _error = nullptr;
  QLabel* _notice = nullptr;
  UiButton* _privacy = nullptr;
};

class WorldSelectionPage final : public QWidget {
 public:
  // How often the shown list asks again for the worlds' player counts.
  static constexpr int kCountsRefreshMs = 10'000;
  // No `back`: the page was not opened from the cluster list, and shows no back button.
  WorldSelectionPage(WorldSelectionState::List list, std::function<void(const WorldRow&)> choose,
                     std::function<void()> back, QWidget* parent = nullptr, int countsRefreshMs = kCountsRefreshMs);
  ~WorldSelectionPage() override;
  [[nodiscard]] WorldSelectionState& state() { return *_state; }
  // What the update buttons of the release dialogs ask for.
  void setUpdateRequester(UpdateRequester requester) { _requester = std::move(requester); }
  // What the log-out button runs.
  void setLogout(std::function<void()> logout) { _logout = std::move(logout); }
  // The sound mute button at the right of the app bar.
  void setSoundSettings(GameUiSettings& settings);
  // A world that needs a newer client shows the update notice; one of another
  // release is entered only once the player confirms; any other is chosen.
  void select(const WorldRow& world);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  // The cards already shown for exactly these worlds take their new figures.
  bool updateCardsInPlace(const std::vector<WorldRow>& worlds);

  std::shared_ptr<WorldSelectionState> _state;
  QTimer _countsTimer;
  std::vector<QPointer<SelectionCard>> _cards;
  Subscription _subscription;
  std::function<void(const WorldRow&)> _choose;
  std::function<void()> _logout;
  UpdateRequester _requester;
  bool _loadedOnce = false;
  SelectionListPage* _list = nullptr;
  UiButton* _otherReleases = nullptr;
};

// The clusters of the account service, easiest first. A first load that
// finds at most one cluster hands it to `skipTo` and shows nothing.
class ClusterSelectionPage final : public QWidget {
 public:
  ClusterSelectionPage(ClusterSelectionState::List list, std::function<void(const ClusterRow&)> skipTo,
                       std::function<void(const ClusterRow&)> choose, std::function<void()> logout,
                       QWidget* parent = nullptr);
  ~ClusterSelectionPage() override;
  [[nodiscard]] ClusterSelectionState& state() { return *_state; }
  // An offline cluster explains itself in a dialog; an online one is chosen.
  void select(const ClusterRow& cluster);
  // The sound mute button at the right of the app bar.
  void setSoundSettings(GameUiSettings& settings);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  std::shared_ptr<ClusterSelectionState> _state;
  Subscription _subscription;
  std::function<void(const ClusterRow&)> _choose;
  bool _loadedOnce = false;
  SelectionListPage* _list = nullptr;
};

// "Sign In" while nobody is signed in, nothing while someone is.
class AccountSignInButton final : public QWidget {
 public:
  AccountSignInButton(AccountAccess access, std::function<void()> onSignedIn, QWidget* parent = nullptr);
  ~AccountSignInButton() override;
  [[nodiscard]] UiButton* button() const { return _button; }

 private:
  void refresh();
  std::shared_ptr<AccountButtonState> _state;
  Subscription _subscription;
  UiButton* _button = nullptr;
};

// "Log Out" while someone is signed in, nothing otherwise.
class AccountLogoutButton final : public QWidget {
 public:
  AccountLogoutButton(AccountAccess access, std::function<void()> onLoggedOut, QWidget* parent = nullptr);
  ~AccountLogoutButton() override;
  [[nodiscard]] UiButton* button() const { return _button; }

 private:
  void refresh();
  std::shared_ptr<AccountButtonState> _state;
  Subscription _subscription;
  UiButton* _button = nullptr;
};

}  // namespace quill::client
