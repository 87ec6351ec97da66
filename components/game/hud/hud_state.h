#pragma once
// The small interface states that the bridge's handlers write and the world
// root's HUD draws: the banner over the world, the chat's system lines, the
// information popup and the dungeon timer. Each is a plain model with a clock
// fed by the frames, so its rules are tested without a display.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "components/game/hud/activity_summon_state.h"
#include "components/game/hud/chat_state.h"
#include "components/game/hud/friend_teleport_state.h"
#include "components/game/hud/hud_popup_placement.h"
#include "components/game/hud/quest_complete_state.h"
#include "components/game/hud/status_chips.h"

namespace quill::client {

// A line across the top of the world for a few seconds. A new banner takes
// the place of the one shown; each banner is also a chat line.
class GameBannerState {
 public:
  static constexpr double kDefaultSeconds = 3;

  explicit GameBannerState(ChatState* chat = nullptr) : _chat(chat) {}
  void show(std::string text, double seconds = kDefaultSeconds);
  void update(double dt);
  void clear() { _text.reset(); }
  [[nodiscard]] const std::optional<std::string>& text() const { return _text; }
  [[nodiscard]] double remainingSeconds() const { return _text ? _remaining : 0; }

 private:
  ChatState* _chat;
  std::optional<std::string> _text;
  double _remaining = 0;
};

// The information popup: lasts 4 s unless told otherwise, ignores an empty text.
class InfoPopupState {
 public:
  static constexpr double kDefaultSeconds = 4;
  void show(std::string text, double seconds = kDefaultSeconds);
  void update(double dt);
  [[nodiscard]] const std::optional<std::string>& text() const { return _text; }

 private:
  std::optional<std::string> _text;
  double _remaining = 0;
};

// The countdown of a timed dungeon; hidden for a dungeon without one.
class DungeonTimerState {
 public:
  static constexpr double kMaxSeconds = 31'536'000;  // one year
  // Shows `seconds` clamped to a year when above 0 (or not a number, which
  // shows the year), hides the timer otherwise.
  void apply(double seconds);
  void update(double dt);
  void hide() { _remaining.reset(); }
  [[nodiscard]] const std::optional<double>& remainingSeconds() const { return _remaining; }

 private:
  std::optional<double> _remaining;
};

// The world's loading screen: who is entering, then each stage's text.
class GameBootState {
 public:
  static constexpr const char* kDefaultHeadline = "Entering the world…";
  // Empty or no name: the headline without one.
  void begin(const std::string& characterName = {});
  // Only while active, and only a text that differs.
  void setDetail(const std::string& text);
  // Keeps the last headline for the next look.
  void end();
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] const std::string& headline() const { return _headline; }
  [[nodiscard]] const std::string& detail() const { return _detail; }
  // Told after every change.
  std::function<void()> changed;

 private:
  bool _active = false;
  std::string _headline = kDefaultHeadline;
  std::string _detail;
};

// Lets a cooldown tell the hotbar at most ten times a second, and at once
// when a cooldown has just ended.
class HudNotifyThrottle {
 public:
  static constexpr double kIntervalSeconds = 0.1;
  [[nodiscard]] bool allow(bool force, double dt);

 private:
  double _accumulated = 0;
};

// "m:ss" under an hour, "h:mm:ss" from an hour on; whole seconds rounded up,
// so a timer shows 0:00 only when it has run out.
[[nodiscard]] std::string formatCountdown(double seconds);

// Every interface state the world root's HUD holds, fed once a frame.
struct GameHudState {
  ChatState chat;
  GameBannerState banner{&chat};
  InfoPopupState popup;
  DungeonTimerState dungeonTimer;
  // The friend's teleport request waiting for the player's answer.
  FriendTeleportState friendTeleport;
  // A party member's summons into the activity they opened.
  ActivitySummonState activitySummon;
  // The reward of the quest just turned in, while its card shows.
  QuestCompleteState questComplete;
  // The hero's rite stacks and resting unique passives, as the world last said.
  RiteStackTracker riteStacks;
  PassiveCooldownTracker passiveCooldowns;

  GameHudState() = default;
  GameHudState(const GameHudState&) = delete;
  GameHudState& operator=(const GameHudState&) = delete;
  void update(double dt);
};

}  // namespace quill::client
