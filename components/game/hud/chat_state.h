#pragma once
// The chat of a session: one log of every line heard, said or posted by the
// game, shared by say, yell, whisper and system lines, and the views the chat
// panel shows of it (the Default view, the Server Log and one private tab per
// whisper partner) with their unread marks. Lines from blocked names never
// enter it. Plain model with a clock fed by the frames, so it is tested
// without a display.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::sim {
struct ChatEvent;
}

namespace quill::client {

// The value names are the channel strings on the wire.
enum class ChatChannelType { say, yell, whisper, system };
enum class ChatViewTab { defaultView, serverLog };

[[nodiscard]] const char* chatChannelName(ChatChannelType channel) noexcept;
// Any other string counts as say.
[[nodiscard]] ChatChannelType chatChannelOf(std::string_view name) noexcept;

// The names a signed-in player blocked, trimmed and lower-cased; a copy of
// what the account service keeps.
class ChatSafety {
 public:
  void replaceBlocked(const std::vector<std::string>& names);
  [[nodiscard]] bool blocks(std::string_view name) const;
  [[nodiscard]] bool empty() const { return _blocked.empty(); }

 private:
  std::set<std::string> _blocked;
};

struct PrivateChatTab {
  std::string name;  // trimmed, in the form first seen
  bool unread = false;
};

class ChatState {
 public:
  // One limit for the whole log: traffic on one channel can push out old
  // lines of another.
  static constexpr std::size_t kMaxLines = 300;
  static constexpr double kNoticeSeconds = 3;
  static constexpr std::size_t kNoticeTextLength = 64;

  struct Line {
    std::string text;  // as said or received; system lines hold the English source
    double at = 0;     // the log's clock when the line was added
    ChatChannelType channel = ChatChannelType::system;
    std::string senderName;
    std::optional<std::string> targetName;
    std::int64_t floorId = 0;
    std::int64_t timestampMs = 0;  // wall clock, for the Server Log's times
    bool outgoing = false;
  };

  void addSystem(std::string text);
  // A line another player (or an NPC) said; false when it was dropped
  // because its sender is blocked. A whisper opens its sender's tab.
  bool receive(ChatChannelType channel, std::string text, std::string senderName,
               std::optional<std::string> targetName = std::nullopt, std::int64_t floorId = 0);
  // A line the local player said, logged as it was sent; an outgoing
  // whisper opens and selects its addressee's tab.
  void addOutgoing(ChatChannelType channel, std::string text, std::string senderName,
                   std::optional<std::string> targetName = std::nullopt, std::int64_t floorId = 0);
  // A line the simulation relayed. The hero's say and yell were logged when
  // sent; its whisper is logged here, when the world names who took it, so a
  // whisper to nobody is never shown as sent.
  void applySimChat(const sim::ChatEvent& event, bool fromLocalActor);
  void update(double dt);

  [[nodiscard]] const std::deque<Line>& lines() const { return _lines; }
  [[nodiscard]] double clock() const { return _clock; }
  // Bumped on every change, so a view relays out only when it must.
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

  // Views: Default holds say and yell, the Server Log system lines, a
  // private tab the whispers with that name either way.
  [[nodiscard]] std::vector<Line> messagesForTab(ChatViewTab tab) const;
  [[nodiscard]] std::vector<Line> messagesForPrivateChat(std::string_view name) const;
  [[nodiscard]] std::vector<Line> messagesForActiveTab() const;

  [[nodiscard]] const std::vector<PrivateChatTab>& privateTabs() const { return _tabs; }
  [[nodiscard]] std::optional<std::string> activePrivateDisplayName() const;
  [[nodiscard]] bool hasUnreadPrivate() const;
  [[nodiscard]] ChatViewTab viewTab() const { return _viewTab; }
  void setViewTab(ChatViewTab tab);
  void selectPrivateChat(std::string_view name);
  void closePrivateChat(std::string_view name);

  // Whether the panel shows the log (a received whisper in the tab looked at
  // is not unread).
  void setLooking(bool looking) { _looking = looking; }
  // The short "Name: text" notice of the newest whisper not looked at, for a
  // few seconds.
  [[nodiscard]] const std::optional<std::string>& incomingPrivateNotice() const { return _notice; }

  ChatSafety& safety() { return _safety; }
  [[nodiscard]] const ChatSafety& safety() const { return _safety; }

  // The line as the panel shows it, translated; the Server Log puts the
  // time in front.
  [[nodiscard]] static std::string formattedLine(const Line& line, bool showTimestamp = false);
  // Local time as hh:mm:ss.
  [[nodiscard]] static std::string formatTimestamp(std::int64_t ms);

 private:
  void push(Line line);
  void noteWhisperTab(const Line& line);
  PrivateChatTab* ensurePrivateTab(std::string_view name, bool activate);

  std::deque<Line> _lines;
  std::vector<PrivateChatTab> _tabs;
  std::optional<std::string> _activePrivateKey;
  ChatViewTab _viewTab = ChatViewTab::defaultView;
  bool _looking = false;
  std::optional<std::string> _notice;
  double _noticeEndsAt = 0;
  ChatSafety _safety;
  double _clock = 0;
  std::uint64_t _revision = 0;
};

// "/w Name text" (or "/whisper"): the addressee (the first word) and the
// text; none for any other line or one without both.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parseWhisperLine(std::string_view line);

// The colour a line is drawn in (0xAARRGGBB): a received whisper violet, a
// sent one light blue, a yell amber, the rest parchment.
[[nodiscard]] std::uint32_t chatLineArgb(const ChatState::Line& line) noexcept;

// The name the rest of the game knew the log by.
using ChatLog = ChatState;

}  // namespace quill::client
