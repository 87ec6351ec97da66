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
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::sim {
struct ChatEvent;
struct ChatRejectedEvent;
class SimIntent;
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

// One typed line once its command prefix is read: what is said, and to
// whom when it is whispered.
struct ChatSendInput {
  ChatChannelType channel = ChatChannelType::say;
  std::string text;
  std::optional<std::string> whisperTarget;
  bool operator==(const ChatSendInput&) const = default;
};

// What the sending half of the chat needs of the game around it. Every port
// may be left unset: an unset question answers no, an unset action does
// nothing.
struct ChatSendPorts {
  // The actor the player's intents name.
  std::function<std::string()> localActorId;
  // Who is speaking and where, read at the moment of sending.
  std::function<std::string()> senderName;
  std::function<std::int64_t()> senderFloor;
  // Whether a session with a simulation server (or a co-op host) is up.
  std::function<bool()> sessionConnected;
  // Whether this program runs the world itself (solo, or hosting co-op).
  std::function<bool()> runsSimulation;
  // Whether the world is set up to take intents at all, and whether it can
  // take one right now (the link may be down while the world is set up).
  std::function<bool()> worldReady;
  std::function<bool()> canSubmitNow;
  // Sends one chat intent ("say", "yell" or "whisper") to the world.
  std::function<void(const std::string& channel, const std::string& text, const std::optional<std::string>& target)>
      submitChat;
  // Any other intent (bot spawns).
  std::function<void(const sim::SimIntent&)> submitIntent;
  // The names of the session's players (co-op peers, players whose poses
  // are known, the server's roster), for finding where a name ends.
  std::function<std::vector<std::string>()> sessionNames;
  // The stored form of a player of the session with that name, any case.
  std::function<std::optional<std::string>(std::string_view name)> resolvePeerName;
  // The local speech bubble over the hero.
  std::function<void(ChatChannelType channel, const std::string& text)> showLocalBubble;
  // Party commands.
  std::function<void(const std::string& name)> partyInvite;
  std::function<void(const std::string& name)> partyKick;
  std::function<void()> partyLeave;
  std::function<void()> partyAccept;
  std::function<void()> partyDecline;
  // The account service: makes sure the administrator role is loaded, and
  // says why a command was refused as an administrator's.
  std::function<void(std::function<void()> done)> ensureAdminRoleLoaded;
  std::function<void(std::function<void(std::string)> done)> explainAdminRefusal;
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

  // The sending half: one line the player typed. Commands (administrator,
  // party, bot) are answered or sent as theirs; anything else is said,
  // yelled or whispered. All feedback is system lines.
  void setSendPorts(ChatSendPorts ports) { _send = std::move(ports); }
  void sendRaw(std::string_view line);
  // "/y " or "/yell " yells, "/w " or "/whisper " whispers (the name found
  // against the private tabs' names), anything else is said; the prefixes
  // are matched as typed, case and all.
  [[nodiscard]] ChatSendInput parseInput(std::string_view line) const;
  // As parseInput, but a line said while a private tab is selected is
  // whispered to that tab's player.
  [[nodiscard]] ChatSendInput resolveSendInput(std::string_view line) const;
  // The world's refusal of one of the local player's lines or commands.
  void applyChatRejected(const sim::ChatRejectedEvent& event);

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
  [[nodiscard]] bool looking() const { return _looking; }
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
  bool handleAdminCommand(std::string_view line);
  bool handlePartyCommand(std::string_view line);
  bool handleVirtualPlayerCommand(std::string_view line);
  [[nodiscard]] std::vector<std::string> tabWhisperNames() const;
  [[nodiscard]] std::string localActorId() const;

  ChatSendPorts _send;
  // Answers that come later (the account service's) check it is still here.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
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

// Where a whispered name ends in the rest of a "/w" line: a name in double
// quotes is taken whole; otherwise the longest candidate the rest starts
// with (any case, then a space or the end), else the first word. Gives the
// name and the message.
[[nodiscard]] std::pair<std::string, std::string> splitWhisperRest(std::string_view rest,
                                                                 const std::vector<std::string>& candidates);

// The system line for a refusal of a chat line or command; none for one
// that says nothing ("empty").
[[nodiscard]] std::optional<std::string> chatRejectionLine(std::string_view reason);

// The colour a line is drawn in (0xAARRGGBB): say gold, a yell red, a
// received whisper violet, a sent one light blue, the game's own lines grey.
[[nodiscard]] std::uint32_t chatLineArgb(const ChatState::Line& line) noexcept;

// The chat line's hint, as the English source to translate: whom a line
// goes to, and how the commands are typed when other players can hear.
struct ChatHint {
  std::string text;
  std::optional<std::string> privateName;  // fills "{pm}"
};
[[nodiscard]] ChatHint chatHint(const ChatState& chat, bool sessionConnected);

// The name the rest of the game knew the log by.
using ChatLog = ChatState;

}  // namespace quill::client
