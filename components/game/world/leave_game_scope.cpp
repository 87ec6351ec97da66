/*
 * Leaves the game in a fixed chain: persist, disconnect, wait for a frame, close. Each step gets
 * the next as a continuation, so it may finish at once or later, and the chain checks that the
 * screen is still mounted before going on. A refusal or an exception clears the leaving flag so
 * that the player can try again.
 */
#include "components/game/world/leave_game_scope.h"

#include <exception>

#include "client/core/logout_rules.h"

namespace quill::client {
namespace {

constexpr std::string_view kInactivityWarning = "You will be kicked for inactivity in 1 minute unless you move.";
constexpr std::string_view kInactivityWarningSeconds = "You will be kicked for inactivity in ";

std::string flag(bool value) {
  return value ? "true" : "false";
}

}  // namespace

void LeaveGameScope::say(const std::string& line) const {
  if (_steps.diag) _steps.diag("[QUILL-DIAG] " + line);
}

// Covers only what runs before the step returns, so each continuation guards itself. The exception
// goes on to the caller after the state has been reset.
void LeaveGameScope::guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    fail(error);
    throw;
  }
}

void LeaveGameScope::leave(std::optional<std::string> result) {
  if (_leaving) {
    say("leave ignored: already leaving");
    return;
  }
  // Set before the first step, so a second request made while persisting is ignored.
  _leaving = true;
  guarded([&] {
    say("leave: persist start");
    run(_steps.persist, [this, result] { afterPersist(result); });
  });
}

void LeaveGameScope::leave(LeaveGameScope* found, bool contextMounted,
                           const std::function<void(const std::string&)>& diag, std::optional<std::string> result) {
  if (diag) {
    diag("[QUILL-DIAG] LeaveGameScope.leave ctxMounted=" + flag(contextMounted) +
         " stateFound=" + flag(found != nullptr) + " leaving=" + (found != nullptr ? flag(found->leaving()) : "null"));
  }
  if (found != nullptr) found->leave(std::move(result));
}

// An unset step counts as done at once.
void LeaveGameScope::run(const std::function<void(Done)>& step, Done next) {
  if (step) {
    step(std::move(next));
  } else {
    next();
  }
}

void LeaveGameScope::afterPersist(const std::optional<std::string>& result) {
  guarded([&] {
    const bool there = mounted();
    say("leave: persist done mounted=" + flag(there));
    if (!there) return;
    say("leave: disconnect start");
    run(_steps.disconnect, [this, result] { afterDisconnect(result); });
  });
}

void LeaveGameScope::afterDisconnect(const std::optional<std::string>& result) {
  guarded([&] {
    const bool there = mounted();
    say("leave: disconnect done mounted=" + flag(there));
    if (!there) return;
    // Allowed only after disconnecting, and before the frame wait, so it already holds when close
    // runs.
    _mayClose = true;
    run(_steps.afterFrame, [this, result] {
      // Asked again, because the screen may go during the wait.
      const bool still = mounted();
      say("leave: post-frame pop mounted=" + flag(still));
      if (still && _steps.close) _steps.close(result);
    });
  });
}

void LeaveGameScope::refused() {
  if (!_leaving) return;
  say("leave: refused");
  _leaving = false;
  _mayClose = false;
}

void LeaveGameScope::fail(const std::exception& error) {
  // A failure met by the steps around it too is said once.
  if (!_leaving) return;
  say(std::string("leave FAILED: ") + error.what());
  _leaving = false;
  _mayClose = false;
}

std::optional<NonFatalBanner> nonFatalErrorBanner(std::string_view text) {
  // Texts that match no case give no banner.
  if (text == kFightStatusLogoutRefusal || isLogoutRefusalText(text)) return NonFatalBanner{std::string(text), 5};
  // The server says the time left: a minute, or the seconds of a shorter limit.
  if (text == kInactivityWarning ||
      (text.starts_with(kInactivityWarningSeconds) && text.ends_with(" seconds unless you move."))) {
    return NonFatalBanner{std::string(text), 10};
  }
  return std::nullopt;
}

}  // namespace quill::client
