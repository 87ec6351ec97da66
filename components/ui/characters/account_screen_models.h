#pragma once
// The logic of the multiplayer sign-in page and the world list, without
// widgets. The account calls come in as functions.
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "client/update/update_dialog_states.h"

namespace quill::client {

enum class AuthFormMode { login, reset, registerAccount };

struct AuthFields {
  std::string username;
  std::string password;
  std::string email;
  std::string emailRetype;
  std::string newPassword;
  std::string confirmPassword;
  // The one-time code the service issued for a reset; empty asks for one.
  std::string resetCode;
};

struct AuthPageServices {
  using Done = std::function<void(std::optional<std::string> error)>;
  std::function<void(const std::string& user, const std::string& password, Done)> login;
  std::function<void(const std::string& user, const std::string& password, const std::string& email, Done)>
      registerAccount;
  std::function<void(const std::string& user, const std::string& email, const std::string& password,
                     const std::string& resetCode, Done)>
      resetPassword;
  std::function<void(bool)> setRememberLogin;
  std::function<void()> setApiHost;
  // The account service the page signs in to, as an origin ("http://127.0.0.1:8780"); none: not shown.
  std::function<std::string()> serverOrigin;
  // Opens a page of the web site; none: the system's browser.
  std::function<bool(const QUrl&)> openUrl;
};

[[nodiscard]] bool registrationEmailsMatch(const std::string& email, const std::string& retyped);

// What the screens before the game use of the signed-in account. The online
// flow owns the account session and fills this in; the screens below it only
// see these functions.
struct AccountAccess {
  // Waits until the stored session has loaded; a failed load counts as signed out.
  std::function<void(std::function<void()>)> ready;
  // Token and account id both held.
  std::function<bool()> signedIn;
  // Ends the account session and leaves a running game alone; never fails.
  std::function<void(std::function<void()>)> logout;
  // The calls of the sign-in page, and what it fills its form with.
  std::function<AuthPageServices()> authServices;
  std::function<std::optional<std::string>()> rememberedUsername;
  std::function<bool()> rememberLogin;
  // Schedules the signed-in account's deletion; answers the scheduled time
  // (ISO 8601, UTC), or none on any failure. The session ends on success.
  std::function<void(const std::string& password, std::function<void(std::optional<std::string>)>)> deleteAccount;
  // The administrator role the service holds for the account: loaded again
  // before a command the program's own world judges (never fails), read
  // then, and explained when a command was refused.
  std::function<void(std::function<void()>)> ensureAdminRoleLoaded;
  std::function<bool()> isAdministrator;
  std::function<void(std::function<void(std::string)>)> explainAdminRefusal;
  [[nodiscard]] bool available() const { return ready && signedIn && logout && authServices; }
};

// Shows the sign-in (a page or a dialog) and answers whether it closed after
// a successful sign-in.
using OpenSignIn = std::function<void(std::function<void(bool)>)>;

// Makes sure a player is signed in before a feature that needs an account:
// true at once when one is, else the sign-in is shown and the answer is
// whether the session holds a token and an account id afterwards (a sign-in
// that reported success without them counts as failed). `stillShown` false
// after the wait: false, and nothing is opened.
void ensureAccountSignedIn(const AccountAccess& access, std::function<bool()> stillShown, const OpenSignIn& open,
                           std::function<void(bool)> done);

// The sign-in and sign-out buttons: each shows itself only in the state where
// it makes sense, and while busy a second press does nothing.
class AccountButtonState : public Notifier, public std::enable_shared_from_this<AccountButtonState> {
 public:
  explicit AccountButtonState(AccountAccess access) : _access(std::move(access)) {}
  // Builds from the start state (signed out) and notifies once the stored session has loaded.
  void load();
  void signIn(const OpenSignIn& open, std::function<void()> onSignedIn);
  void logout(std::function<void()> onLoggedOut);
  void close() { _closed = true; }

  [[nodiscard]] bool signedIn() const { return _loaded && _access.signedIn && _access.signedIn(); }
  [[nodiscard]] bool busy() const { return _busy; }

 private:
  AccountAccess _access;
  bool _loaded = false;
  bool _busy = false;
  bool _closed = false;
};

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

struct ClusterRow {
  std::string id = "default";
  std::string name = "Classic";
  bool isDefault = true;
  bool online = true;
  std::int64_t worlds = 0;
  std::int64_t players = 0;
  std::int64_t maxPlayers = 0;
  double xpRate = 1;
  double dropRate = 1;
  double proficiencyRate = 1;
  double regenRate = 1;
};

enum class ClusterDifficulty { easy, normal, hard };

// From the name and the id, lower-cased: "easy" first, then "hard", else normal.
[[nodiscard]] ClusterDifficulty clusterDifficulty(const ClusterRow& cluster);
// Easy, normal, hard; within each the default cluster first; else the service's order.
[[nodiscard]] std::vector<ClusterRow> orderClusters(std::vector<ClusterRow> clusters);
// 0xRRGGBB: grey-brown offline, else green, gold or red by difficulty.
[[nodiscard]] std::uint32_t clusterAccent(const ClusterRow& cluster);
// "1 world", "3 worlds", or "Offline".
[[nodiscard]] std::string clusterSubtitle(const ClusterRow& cluster);
// "XP 2x · Loot 1x", with the difficulty when not normal and the proficiency
// and regeneration rates when not 1.
[[nodiscard]] std::string clusterRatesLabel(const ClusterRow& cluster);

class ClusterSelectionState : public Notifier, public std::enable_shared_from_this<ClusterSelectionState> {
 public:
  using List =
      std::function<void(std::function<void(std::optional<std::vector<ClusterRow>>, std::optional<std::string>)>)>;
  // `skipTo` gets the one cluster (or the built-in default one when the
  // service lists none) when a first load finds at most one.
  ClusterSelectionState(List list, std::function<void(const ClusterRow&)> skipTo)
      : _list(std::move(list)), _skipTo(std::move(skipTo)) {}
  void load(bool skipSingle = false);
  void close() { _closed = true; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] const std::vector<ClusterRow>& clusters() const { return _clusters; }

 private:
  List _list;
  std::function<void(const ClusterRow&)> _skipTo;
  bool _loading = true;
  std::optional<std::string> _error;
  std::vector<ClusterRow> _clusters;
  bool _closed = false;
};

struct WorldRow {
  std::string shardId;
  std::int64_t playerCount = 0;
  std::int64_t maxPlayers = 70;
  bool requiresUpdate = false;
  // The release the world runs: its version text (may be empty) and build.
  std::string appVersion;
  std::int64_t appBuild = 0;
};

// The number after "world-" when the shard id is "world-" and digits only, else 0.
[[nodiscard]] std::int64_t worldIndex(const std::string& shardId);
// "World 12", or the shard id when it has no index of at least 1.
[[nodiscard]] std::string worldTitle(const WorldRow& world);
// "v" and the world's version, none without one.
[[nodiscard]] std::optional<std::string> worldReleaseLabel(const WorldRow& world);
// The world's release against this client's: its major and minor numbers,
// else its build number.
[[nodiscard]] WorldReleaseMatch worldReleaseMatch(const WorldRow& world);
[[nodiscard]] bool isOtherRelease(WorldReleaseMatch match);
// All worlds while other releases are shown; otherwise those not older than
// this client, or all when that leaves none. The service's order is kept.
[[nodiscard]] std::vector<WorldRow> availableWorlds(const std::vector<WorldRow>& worlds, bool showOtherReleases);

// What choosing a world leads to: the update notice for a world that needs
// a newer client, a question for one of another release, else the world.
enum class WorldChoice { updateRequired, confirmRelease, enter };
[[nodiscard]] WorldChoice worldChoiceFor(const WorldRow& world);

class WorldSelectionState : public Notifier, public std::enable_shared_from_this<WorldSelectionState> {
 public:
  using List =
      std::function<void(std::function<void(std::optional<std::vector<WorldRow>>, std::optional<std::string>)>)>;
  explicit WorldSelectionState(List list) : _list(std::move(list)) {}
  void reload();
  // Lists the worlds again behind the rows shown: no progress ring, and a
  // failure keeps the rows as they were. Nothing while a load runs.
  void refreshCounts();
  void close() { _closed = true; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] const std::vector<WorldRow>& worlds() const { return _worlds; }
  [[nodiscard]] const WorldRow* world(const std::string& shardId) const;
  // The rows shown, by the release toggle.
  [[nodiscard]] std::vector<WorldRow> shownWorlds() const { return availableWorlds(_worlds, _showOtherReleases); }
  [[nodiscard]] bool showOtherReleases() const { return _showOtherReleases; }
  void toggleOtherReleases();
  [[nodiscard]] static std::string label(const WorldRow& world);

 private:
  List _list;
  bool _showOtherReleases = false;
  bool _loading = true;
  std::optional<std::string> _error;
  std::vector<WorldRow> _worlds;
  bool _closed = false;
  // Bumped by every load: an answer to an older one is dropped.
  std::uint64_t _generation = 0;
  bool _refreshing = false;
};

}  // namespace quill::client
