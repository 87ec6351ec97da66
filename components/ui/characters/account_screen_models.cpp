/*
 * Drives the sign-in form, the account buttons, the cluster list and the world list as state
 * objects without widgets. A method sets its fields, tells the listeners and starts a call through
 * a function it was given; the answer arrives in a callback that holds only a weak_ptr, so a state
 * that is gone or closed lets it drop. That pointer comes from weak_from_this, so these states
 * must be owned by a shared_ptr or no answer reaches them. The free functions turn cluster and
 * world rows into an order, colours, labels and the step that follows a choice.
 */
#include "components/ui/characters/account_screen_models.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "sim/server/world_services.h"

namespace quill::client {
namespace {

std::string trimmedLower(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text ends here, before npos could reach substr as a start position.
  if (first == std::string::npos) return {};
  std::string out = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which bytes above 127 are where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Case and surrounding white space are ignored in the comparison only; submit hands the email on
// as typed. Two blank fields are equal but still fail.
bool registrationEmailsMatch(const std::string& email, const std::string& retyped) {
  const std::string a = trimmedLower(email);
  return !a.empty() && a == trimmedLower(retyped);
}

// Refused while a call runs, since its answer writes the mode and the messages itself. Both
// messages belong to the form being left and go with it.
void MultiplayerAuthState::setMode(AuthFormMode mode) {
  if (_busy) return;
  _mode = mode;
  _error.reset();
  _notice.reset();
  notifyListeners();
}

void MultiplayerAuthState::setRememberLogin(bool remember) {
  _rememberLogin = remember;
  if (_services.setRememberLogin) _services.setRememberLogin(remember);
  notifyListeners();
}

void MultiplayerAuthState::attemptSubmit(const AuthFields& fields, std::function<void()> signedIn,
                                         std::function<void()> cleared) {
  if (_busy) return;
  // The reset form has its own checks and its own success callback; login and registration share
  // submit.
  if (_mode == AuthFormMode::reset) return resetPassword(fields, std::move(cleared));
  submit(fields, std::move(signedIn));
}

void MultiplayerAuthState::submit(const AuthFields& fields, std::function<void()> signedIn) {
  if (_busy) return;
  const bool registering = _mode == AuthFormMode::registerAccount;
  // Checked before _busy is set, so a mismatch makes no service call and leaves the form usable.
  if (registering && !registrationEmailsMatch(fields.email, fields.emailRetype)) {
    _error = "Email addresses do not match.";
    _notice.reset();
    return notifyListeners();
  }
  // Set before the service is called: it may answer inside the call, and setting _busy afterwards
  // would then lock the form for good.
  _busy = true;
  _error.reset();
  _notice.reset();
  notifyListeners();
  // These two hooks are optional and run before the account call. login and registerAccount are
  // called without a check, so they must be set.
  if (_services.setApiHost) _services.setApiHost();
  if (_services.setRememberLogin) _services.setRememberLogin(_rememberLogin);
  std::weak_ptr<MultiplayerAuthState> weak = weak_from_this();
  auto done = [weak, signedIn = std::move(signedIn)](std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    // _busy stays true on success, so a second press does nothing while the page leaves. signedIn
    // must hold a function here, unlike the optional cleared of resetPassword.
    if (!error) return signedIn();
    // Never the password, never the token: only the service's sentence.
    self->_error = *error;
    self->_busy = false;
    self->notifyListeners();
  };
  if (registering) {
    _services.registerAccount(fields.username, fields.password, fields.email, std::move(done));
  } else {
    _services.login(fields.username, fields.password, std::move(done));
  }
}

// Takes the same path as submit, but releases _busy on both outcomes because the form stays in use
// after a success too.
void MultiplayerAuthState::resetPassword(const AuthFields& fields, std::function<void()> cleared) {
  if (_busy) return;
  if (fields.newPassword != fields.confirmPassword) {
    _error = "New passwords do not match.";
    _notice.reset();
    return notifyListeners();
  }
  _busy = true;
  _error.reset();
  _notice.reset();
  notifyListeners();
  if (_services.setApiHost) _services.setApiHost();
  std::weak_ptr<MultiplayerAuthState> weak = weak_from_this();
  _services.resetPassword(fields.username, fields.email, fields.newPassword, fields.resetCode,
                          [weak, cleared = std::move(cleared)](std::optional<std::string> error) {
                            auto self = weak.lock();
                            if (!self || self->_closed) return;
                            self->_busy = false;
                            if (error) {
                              self->_error = *error;
                            } else {
                              // Assigned directly: setMode would notify the listeners once more,
                              // before the notice is in place.
                              self->_mode = AuthFormMode::login;
                              self->_notice = "Password updated. You can log in now.";
                              // Runs before the listeners are told, so they rebuild with the
                              // password fields already emptied.
                              if (cleared) cleared();
                            }
                            self->notifyListeners();
                          });
}

void ensureAccountSignedIn(const AccountAccess& access, std::function<bool()> stillShown, const OpenSignIn& open,
                           std::function<void(bool)> done) {
  if (!access.available()) return done(false);
  // access and open are copied into the callback, since the wait for the stored session can
  // outlast the caller's references.
  access.ready([access, stillShown = std::move(stillShown), open, done = std::move(done)] {
    // Asked before stillShown: a player already signed in gets true even when the page has gone
    // meanwhile.
    if (access.signedIn()) return done(true);
    if (stillShown && !stillShown()) return done(false);
    open([access, done](bool closedWithSuccess) { done(closedWithSuccess && access.signedIn()); });
  });
}

// With an incomplete access nothing happens: _loaded stays false, and signedIn() keeps answering
// false.
void AccountButtonState::load() {
  if (!_access.available()) return;
  std::weak_ptr<AccountButtonState> weak = weak_from_this();
  _access.ready([weak] {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_loaded = true;
    self->notifyListeners();
  });
}

void AccountButtonState::signIn(const OpenSignIn& open, std::function<void()> onSignedIn) {
  if (_busy || !_access.available()) return;
  _busy = true;
  notifyListeners();
  std::weak_ptr<AccountButtonState> weak = weak_from_this();
  ensureAccountSignedIn(
      _access,
      [weak] {
        // A closed or destroyed state counts as no longer shown, so no sign-in opens for a page
        // the player has left.
        auto self = weak.lock();
        return self && !self->_closed;
      },
      open,
      [weak, onSignedIn = std::move(onSignedIn)](bool signedIn) {
        auto self = weak.lock();
        if (!self || self->_closed) return;
        self->_busy = false;
        // The answer comes after the wait for the stored session, so the state counts as loaded
        // even if load() was never called. With _loaded false, signedIn() would hide the new
        // sign-in.
        self->_loaded = true;
        self->notifyListeners();
        // Runs last, with _busy already released, so the callback may start another action on this
        // state.
        if (signedIn && onSignedIn) onSignedIn();
      });
}

// Leaves _loaded alone: signedIn() asks the access anew each time and so follows the ended
// session.
void AccountButtonState::logout(std::function<void()> onLoggedOut) {
  if (_busy || !_access.available()) return;
  _busy = true;
  notifyListeners();
  std::weak_ptr<AccountButtonState> weak = weak_from_this();
  _access.logout([weak, onLoggedOut = std::move(onLoggedOut)] {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_busy = false;
    self->notifyListeners();
    if (onLoggedOut) onLoggedOut();
  });
}

ClusterDifficulty clusterDifficulty(const ClusterRow& cluster) {
  // The space keeps the end of the name and the start of the id from forming a word together. Any
  // occurrence counts, so "Hardcore" is hard.
  const std::string text = trimmedLower(cluster.name + " " + cluster.id);
  if (text.find("easy") != std::string::npos) return ClusterDifficulty::easy;
  if (text.find("hard") != std::string::npos) return ClusterDifficulty::hard;
  return ClusterDifficulty::normal;
}

std::vector<ClusterRow> orderClusters(std::vector<ClusterRow> clusters) {
  // Relies on the enum order easy 0, normal 1, hard 2. The default easy cluster ranks 0, other
  // easy ones 1, normal 2 and 3, hard 4 and 5, so difficulty outweighs the default flag.
  auto rank = [](const ClusterRow& c) { return 2 * static_cast<int>(clusterDifficulty(c)) + (c.isDefault ? 0 : 1); };
  // Stable, so clusters of equal rank keep the order they came in.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [&](const ClusterRow& a, const ClusterRow& b) { return rank(a) < rank(b); });
  return clusters;
}

std::uint32_t clusterAccent(const ClusterRow& cluster) {
  if (!cluster.online) return 0xC4B49A;
  switch (clusterDifficulty(cluster)) {
    case ClusterDifficulty::easy:
      return 0x7FCB8A;
    case ClusterDifficulty::hard:
      return 0xC45C5C;
    case ClusterDifficulty::normal:
      break;
  }
  return 0xD4A84B;
}

std::string clusterSubtitle(const ClusterRow& cluster) {
  if (!cluster.online) return "Offline";
  return std::to_string(cluster.worlds) + (cluster.worlds == 1 ? " world" : " worlds");
}

namespace {

// Two decimals at most, without trailing zeros: 1.5 becomes "1.50", then "1.5x". For 10 the text
// "10.00" loses zeros only as far as the point, then the point itself, which leaves "10x" and not
// "1x".
std::string rateText(double rate) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", rate);
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + "x";
}

}  // namespace

std::string clusterRatesLabel(const ClusterRow& cluster) {
  std::string label = "XP " + rateText(cluster.xpRate) + " · Loot " + rateText(cluster.dropRate);
  switch (clusterDifficulty(cluster)) {
    case ClusterDifficulty::easy:
      label += " · Easy";
      break;
    case ClusterDifficulty::hard:
      label += " · Hard";
      break;
    case ClusterDifficulty::normal:
      break;
  }
  // An exact comparison works for the default, as a double holds 1 exactly. With XP 2, loot 1,
  // easy and regeneration 1.5 the label reads "XP 2x · Loot 1x · Easy · Regen 1.5x".
  if (cluster.proficiencyRate != 1.0) label += " · Proficiency " + rateText(cluster.proficiencyRate);
  if (cluster.regenRate != 1.0) label += " · Regen " + rateText(cluster.regenRate);
  return label;
}

void ClusterSelectionState::load(bool skipSingle) {
  _loading = true;
  _error.reset();
  notifyListeners();
  std::weak_ptr<ClusterSelectionState> weak = weak_from_this();
  _list([weak, skipSingle](std::optional<std::vector<ClusterRow>> clusters, std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    // No list means failure; the rows of an earlier load stay in _clusters beside the error.
    if (!clusters) {
      self->_error = error.value_or("Could not load clusters.");
      self->_loading = false;
      return self->notifyListeners();
    }
    if (skipSingle && clusters->size() <= 1 && self->_skipTo) {
      // The page is replaced by the world list of that one cluster and keeps its spinner.
      return self->_skipTo(clusters->empty() ? ClusterRow{} : clusters->front());
    }
    self->_clusters = orderClusters(std::move(*clusters));
    self->_loading = false;
    self->notifyListeners();
  });
}

void WorldSelectionState::reload() {
  _loading = true;
  _error.reset();
  // Each load keeps its own number. If two reloads take 1 and 2, the answer to 1 finds _generation
  // at 2 and is dropped, however late it comes.
  const std::uint64_t generation = ++_generation;
  notifyListeners();
  std::weak_ptr<WorldSelectionState> weak = weak_from_this();
  _list([weak, generation](std::optional<std::vector<WorldRow>> worlds, std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self || self->_closed || generation != self->_generation) return;
    self->_loading = false;
    if (worlds) {
      self->_worlds = std::move(*worlds);
    } else {
      self->_error = error.value_or("Could not load worlds.");
    }
    self->notifyListeners();
  });
}

void WorldSelectionState::refreshCounts() {
  if (_loading || _refreshing || _closed) return;
  _refreshing = true;
  // Takes a number as reload does, so a reload started during the refresh wins over it. The
  // listeners are not told, as nothing shown has changed yet.
  const std::uint64_t generation = ++_generation;
  std::weak_ptr<WorldSelectionState> weak = weak_from_this();
  _list([weak, generation](std::optional<std::vector<WorldRow>> worlds, std::optional<std::string>) {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before the checks below: a refresh overtaken by a reload would otherwise leave the
    // flag set and block every later refresh.
    self->_refreshing = false;
    if (self->_closed || generation != self->_generation || !worlds) return;
    // Fresh rows also remove the error of an earlier failed load.
    self->_error.reset();
    self->_worlds = std::move(*worlds);
    self->notifyListeners();
  });
}

// The pointer leads into _worlds and is valid only until the next answer replaces the rows; null
// when no row has the id.
const WorldRow* WorldSelectionState::world(const std::string& shardId) const {
  for (const WorldRow& w : _worlds) {
    if (w.shardId == shardId) return &w;
  }
  return nullptr;
}

// Needs no new load, since shownWorlds filters the stored rows on each call.
void WorldSelectionState::toggleOtherReleases() {
  _showOtherReleases = !_showOtherReleases;
  notifyListeners();
}

std::int64_t worldIndex(const std::string& shardId) {
  constexpr std::string_view kPrefix = "world-";
  // "world-" without digits is refused by the length check, so the loop below sees at least one
  // character.
  if (shardId.size() <= kPrefix.size() || shardId.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  std::int64_t n = 0;
  for (std::size_t i = kPrefix.size(); i < shardId.size(); ++i) {
    const char c = shardId[i];
    if (c < '0' || c > '9') return 0;
    // Digits past the integer range are no index.
    if (n > (INT64_MAX - (c - '0')) / 10) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "world-007" becomes "World 7"; "world-0" keeps its shard id.
std::string worldTitle(const WorldRow& world) {
  const std::int64_t index = worldIndex(world.shardId);
  return index >= 1 ? "World " + std::to_string(index) : world.shardId;
}

std::optional<std::string> worldReleaseLabel(const WorldRow& world) {
  if (world.appVersion.empty()) return std::nullopt;
  return "v" + world.appVersion;
}

// Maps the simulation's enum to the client's enum of the same name; what is not matched ends as
// unknown.
WorldReleaseMatch worldReleaseMatch(const WorldRow& world) {
  switch (sim::worldReleaseMatchOf(world.appBuild, world.appVersion)) {
    case sim::WorldReleaseMatch::older:
      return WorldReleaseMatch::older;
    case sim::WorldReleaseMatch::newer:
      return WorldReleaseMatch::newer;
    case sim::WorldReleaseMatch::same:
      return WorldReleaseMatch::same;
    case sim::WorldReleaseMatch::unknown:
      break;
  }
  return WorldReleaseMatch::unknown;
}

// An unknown release does not count as another one, so worldChoiceFor asks no question for it.
bool isOtherRelease(WorldReleaseMatch match) {
  return match == WorldReleaseMatch::older || match == WorldReleaseMatch::newer;
}

std::vector<WorldRow> availableWorlds(const std::vector<WorldRow>& worlds, bool showOtherReleases) {
  if (showOtherReleases) return worlds;
  std::vector<WorldRow> current;
  std::copy_if(worlds.begin(), worlds.end(), std::back_inserter(current),
               [](const WorldRow& w) { return worldReleaseMatch(w) != WorldReleaseMatch::older; });
  // If every world is older than this client, all are returned, so the list does not look empty.
  return current.empty() ? worlds : current;
}

WorldChoice worldChoiceFor(const WorldRow& world) {
  // Comes first because a world that requires an update may also run another release, and the
  // question would then hide the update notice.
  if (world.requiresUpdate) return WorldChoice::updateRequired;
  if (isOtherRelease(worldReleaseMatch(world))) return WorldChoice::confirmRelease;
  return WorldChoice::enter;
}

std::string WorldSelectionState::label(const WorldRow& world) {
  std::string text = worldTitle(world) + " - " + std::to_string(world.playerCount) + " / " +
                     std::to_string(world.maxPlayers) + " players";
  // A count above the limit is full too. Both additions can follow each other, as in "World 3 - 70
  // / 70 players (full: you will wait in the queue) (update required)".
  if (world.playerCount >= world.maxPlayers) text += " (full: you will wait in the queue)";
  if (world.requiresUpdate) text += " (update required)";
  return text;
}

}  // namespace quill::client
