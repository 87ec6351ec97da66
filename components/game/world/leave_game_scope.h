#pragma once
// Leaving the game screen: the hero is saved, the link to the world is let
// go, and then, a frame later, the screen closes with its result. Each step
// may take its time; a second request while one runs is refused, a view that
// went away meanwhile ends the leave where it stands, and a step that fails
// says so and lets the player try again.
//
// Also here: which of the server's passing complaints the game shows, and for
// how long.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill::client {

class LeaveGameScope {
 public:
  using Done = std::function<void()>;
  struct Steps {
    // Saves the hero, then calls done.
    std::function<void(Done done)> persist;
    // Lets the world's link go (nothing to do in a world of one's own), then calls done.
    std::function<void(Done done)> disconnect;
    // Runs a task after the next frame.
    std::function<void(Done task)> afterFrame;
    // Closes the game screen with its result.
    std::function<void(const std::optional<std::string>& result)> close;
    // Whether the view is still there.
    std::function<bool()> mounted;
    // Where the diagnostic lines go.
    std::function<void(const std::string& line)> diag;
  };

  explicit LeaveGameScope(Steps steps) : _steps(std::move(steps)) {}

  // Refused (with its line) while a leave runs. A step that throws clears
  // the leave, says "leave FAILED: " and rethrows.
  void leave(std::optional<std::string> result = std::nullopt);
  // A leave asked from outside the game view (the settings sheet, the co-op
  // card), of a view that may be gone: says what it found, then leaves
  // through the scope found, if any.
  static void leave(LeaveGameScope* found, bool contextMounted, const std::function<void(const std::string&)>& diag,
                    std::optional<std::string> result = std::nullopt);
  // The way out was refused (a logout the world turned down): the player
  // stays and may ask again.
  void refused();
  [[nodiscard]] bool leaving() const { return _leaving; }

  // Tests look inside through these.
  // The screen may close now: the save and the disconnect are done.
  [[nodiscard]] bool mayClose() const { return _mayClose; }

 private:
  void afterPersist(const std::optional<std::string>& result);
  void afterDisconnect(const std::optional<std::string>& result);
  void fail(const std::exception& error);
  // Runs a step; one that throws ends the leave, says so, and passes the error on.
  void guarded(const std::function<void()>& step);
  static void run(const std::function<void(Done)>& step, Done next);
  void say(const std::string& line) const;
  [[nodiscard]] bool mounted() const { return !_steps.mounted || _steps.mounted(); }

  Steps _steps;
  bool _leaving = false;
  bool _mayClose = false;
};

// A passing complaint of the server shown as a banner, with its seconds;
// none for those the game keeps to itself.
struct NonFatalBanner {
  std::string text;
  int seconds = 0;
  bool operator==(const NonFatalBanner&) const = default;
};
[[nodiscard]] std::optional<NonFatalBanner> nonFatalErrorBanner(std::string_view text);

}  // namespace quill::client
