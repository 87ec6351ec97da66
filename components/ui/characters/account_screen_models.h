#pragma once
// The logic of the multiplayer sign-in page and the world list, without
// widgets. The account calls come in as functions.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/notifier.h"

namespace quill::client {

enum class AuthFormMode { login, reset, registerAccount };

struct AuthFields {
  std::string username;
  std::string password;
  std::string email;
  std::string emailRetype;
  std::string newPassword;
  std::string confirmPassword;
};

struct AuthPageServices {
  using Done = std::function<void(std::optional<std::string> error)>;
  std::function<void(const std::string& user, const std::string& password, Done)> login;
  std::function<void(const std::string& user, const std::string& password, const std::string& email, Done)>
      registerAccount;
  std::function<void(const std::string& user, const std::string& email, const std::string& password, Done)>
      resetPassword;
  std::function<void(bool)> setRememberLogin;
  std::function<void()> setApiHost;
};

[[nodiscard]] bool registrationEmailsMatch(const std::string& email, const std::string& retyped);

class MultiplayerAuthState : public Notifier, public std::enable_shared_from_this<MultiplayerAuthState> {
 public:
  MultiplayerAuthState(AuthPageServices services, std::optional<std::string> notice = std::nullopt)
      : _services(std::move(services)), _notice(std::move(notice)) {}

  void setMode(AuthFormMode mode);
  void setRememberLogin(bool remember);
  // Signs in or registers; `signedIn` runs on success (the page then leaves).
  void submit(const AuthFields& fields, std::function<void()> signedIn);
  // On success the form returns to sign-in with a notice and `cleared` empties the new passwords.
  void resetPassword(const AuthFields& fields, std::function<void()> cleared);
  void attemptSubmit(const AuthFields& fields, std::function<void()> signedIn, std::function<void()> cleared);
  void close() { _closed = true; }

  [[nodiscard]] AuthFormMode mode() const { return _mode; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] const std::optional<std::string>& notice() const { return _notice; }
  [[nodiscard]] bool rememberLogin() const { return _rememberLogin; }
  void loadRemembered(bool remember) {
    _rememberLogin = remember;
    notifyListeners();
  }

 private:
  AuthPageServices _services;
  AuthFormMode _mode = AuthFormMode::login;
  bool _busy = false;
  std::optional<std::string> _error;
  std::optional<std::string> _notice;
  bool _rememberLogin = true;
  bool _closed = false;
};

struct WorldRow {
  std::string shardId;
  std::int64_t playerCount = 0;
  std::int64_t maxPlayers = 70;
  bool requiresUpdate = false;
};

class WorldSelectionState : public Notifier, public std::enable_shared_from_this<WorldSelectionState> {
 public:
  using List =
      std::function<void(std::function<void(std::optional<std::vector<WorldRow>>, std::optional<std::string>)>)>;
  explicit WorldSelectionState(List list) : _list(std::move(list)) {}
  void reload();
  void close() { _closed = true; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] const std::vector<WorldRow>& worlds() const { return _worlds; }
  [[nodiscard]] static std::string label(const WorldRow& world);

 private:
  List _list;
  bool _loading = true;
  std::optional<std::string> _error;
  std::vector<WorldRow> _worlds;
  bool _closed = false;
};

}  // namespace quill::client
