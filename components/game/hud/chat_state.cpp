/*
 * Keeps the chat log and derives the panel's views from it. Incoming, outgoing and system lines
 * all end in push, which stamps them, drops the oldest beyond kMaxLines and bumps _revision;
 * whispers first pass through noteWhisperTab, which opens tabs and raises the notice. The views
 * are filtered afresh from _lines on each call, so closing a tab loses no lines. Names are
 * compared through keyOf, while the tabs keep a readable form. Notices expire by _clock, which
 * moves only when update is fed frame time.
 */
#include "components/game/hud/chat_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "sim/core/text.h"
#include "sim/protocol/messages_session.h"
#include "sim/server/admin_command_authority.h"

namespace quill::client {
namespace {

// The form in which names are compared: " Ann " and "ann" give the same key, and a blank name
// gives an empty one, which callers treat as no name.
std::string keyOf(std::string_view name) { return sim::toLowerAscii(sim::trimAscii(name)); }

std::int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The other party of a whisper, by key; empty when the line names none.
std::string whisperPeerKey(const ChatState::Line& line) {
  if (line.channel != ChatChannelType::whisper) return {};
  // The sender of an outgoing line is the local player, so the other party is the target.
  if (line.outgoing) return line.targetName ? keyOf(*line.targetName) : std::string();
  return keyOf(line.senderName);
}

// At most `limit` code points, cut with an ellipsis.
std::string shortened(std::string_view text, std::size_t limit) {
  std::size_t points = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so points counts characters and a cut never
    // lands inside one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Remembers where the last allowed code point starts, because the ellipsis takes its place.
    // With limit 4, "abcd" is returned whole, while "abcdef" sets the cut at 3 and becomes "abc…".
    if (points == limit - 1) cut = i;
    if (++points > limit) return std::string(sim::trimAscii(text.substr(0, cut))) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

}  // namespace

const char* chatChannelName(ChatChannelType channel) noexcept {
  switch (channel) {
    case ChatChannelType::yell:
      return "yell";
    case ChatChannelType::whisper:
      return "whisper";
    case ChatChannelType::system:
      return "system";
    case ChatChannelType::say:
      break;
  }
  return "say";
}

ChatChannelType chatChannelOf(std::string_view name) noexcept {
  if (name == "yell") return ChatChannelType::yell;
  if (name == "whisper") return ChatChannelType::whisper;
  if (name == "system") return ChatChannelType::system;
  return ChatChannelType::say;
}

void ChatSafety::replaceBlocked(const std::vector<std::string>& names) {
  // The new list replaces the old one entirely, so a name missing from it is no longer blocked.
  _blocked.clear();
  for (const std::string& n : names) {
    std::string key = keyOf(n);
    // Blank names are left out, and names differing only in ASCII case or outer spaces collapse
    // into one entry.
    if (!key.empty()) _blocked.insert(std::move(key));
  }
}

bool ChatSafety::blocks(std::string_view name) const {
  const std::string key = keyOf(name);
  return !key.empty() && _blocked.contains(key);
}

void ChatState::addSystem(std::string text) {
  push(Line{.text = std::move(text), .channel = ChatChannelType::system});
}

// Keeps "no target" apart from a blank target: nullopt stays nullopt, while a name of spaces
// becomes an empty string.
static std::optional<std::string> trimmedName(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return std::string(sim::trimAscii(*name));
}

bool ChatState::receive(ChatChannelType channel, std::string text, std::string senderName,
                        std::optional<std::string> targetName, std::int64_t floorId) {
  // The check comes before anything is stored, so a blocked sender leaves no line, tab, unread
  // mark or notice.
  if (_safety.blocks(senderName)) return false;
  senderName = std::string(sim::trimAscii(senderName));
  targetName = trimmedName(targetName);
  Line line{.text = std::move(text),
            .channel = channel,
            .senderName = std::move(senderName),
            .targetName = std::move(targetName),
            .floorId = floorId};
  // Must run before push, since the line is moved away there. It also relies on push to bump
  // _revision for the tab and notice it changes.
  noteWhisperTab(line);
  push(std::move(line));
  return true;
}

void ChatState::addOutgoing(ChatChannelType channel, std::string text, std::string senderName,
                            std::optional<std::string> targetName, std::int64_t floorId) {
  targetName = trimmedName(targetName);
  Line line{.text = std::move(text),
            .channel = channel,
            .senderName = std::move(senderName),
            .targetName = std::move(targetName),
            .floorId = floorId,
            .outgoing = true};
  noteWhisperTab(line);
  push(std::move(line));
}

void ChatState::applySimChat(const sim::ChatEvent& e, bool fromLocalActor) {
  if (e.text.empty()) return;
  const ChatChannelType channel = chatChannelOf(e.channel);
  if (fromLocalActor) {
    // A whisper without a toName reached nobody and is not logged. Say and yell are skipped
    // because they were logged when sent, and would otherwise appear twice.
    if (channel == ChatChannelType::whisper && e.toName) addOutgoing(channel, e.text, e.fromName, e.toName, e.floorId);
    // A command the world does not run comes back as the player's own line.
    if (auto notice = sim::AdminCommandAuthority::unknownToServerNotice(e.text)) addSystem(std::move(*notice));
    return;
  }
  // A blank name is replaced before receive sees it, so a nameless whisper still gets a tab and
  // its line a speaker.
  const std::string sender = sim::trimAscii(e.fromName).empty() ? std::string("Adventurer") : e.fromName;
  (void)receive(channel, e.text, sender, e.toName, e.floorId);
}

void ChatState::push(Line line) {
  // Two clocks are stamped: _clock follows the frames, and the wall clock supplies the time of day
  // the Server Log prints.
  line.at = _clock;
  line.timestampMs = wallClockMs();
  _lines.push_back(std::move(line));
  while (_lines.size() > kMaxLines) _lines.pop_front();
  ++_revision;
}

void ChatState::update(double dt) {
  // Zero, negative and non-finite steps are ignored. A NaN added once would stay in _clock, and no
  // notice would ever reach its end.
  if (std::isfinite(dt) && dt > 0) _clock += dt;
  if (_notice && _clock >= _noticeEndsAt) {
    _notice.reset();
    ++_revision;
  }
}

// Finds or creates the tab for a name, returning null for a blank one. "ann" finds a tab opened as
// "Ann" and leaves its spelling alone. The pointer leads into _tabs, so it holds only until a tab
// is added or removed. _revision is not bumped here; that is left to the callers.
PrivateChatTab* ChatState::ensurePrivateTab(std::string_view name, bool activate) {
  const std::string trimmed(sim::trimAscii(name));
  if (trimmed.empty()) return nullptr;
  const std::string key = keyOf(trimmed);
  auto it = std::find_if(_tabs.begin(), _tabs.end(), [&](const PrivateChatTab& t) { return keyOf(t.name) == key; });
  if (it == _tabs.end()) {
    _tabs.push_back(PrivateChatTab{trimmed, false});
    it = _tabs.end() - 1;
  }
  if (activate) {
    // The selection is held as a key, not a pointer or index, so it survives changes to _tabs.
    _activePrivateKey = key;
    it->unread = false;
  }
  return &*it;
}

void ChatState::noteWhisperTab(const Line& line) {
  if (line.channel != ChatChannelType::whisper) return;
  const std::string& other = line.outgoing ? line.targetName.value_or(std::string()) : line.senderName;
  if (sim::trimAscii(other).empty()) return;
  // Only an outgoing whisper selects its tab. One received from Bob while Ann's tab is open marks
  // Bob's tab without moving the player's view.
  PrivateChatTab* tab = ensurePrivateTab(other, line.outgoing);
  if (line.outgoing || tab == nullptr) return;
  // Both conditions are needed: a selected tab still counts as unread when the panel is not
  // showing the log.
  if (_looking && _activePrivateKey == keyOf(other)) return;
  tab->unread = true;
  const std::string text(sim::trimAscii(line.text));
  const std::string name(sim::trimAscii(other));
  // Only the message is limited to kNoticeTextLength; the name comes on top. A newer whisper
  // replaces the notice and restarts its time.
  _notice = text.empty() ? "Message from " + name : name + ": " + shortened(text, kNoticeTextLength);
  _noticeEndsAt = _clock + kNoticeSeconds;
}

std::vector<ChatState::Line> ChatState::messagesForTab(ChatViewTab tab) const {
  std::vector<Line> out;
  for (const Line& l : _lines) {
    // Whispers match neither view; they are reached through their private tab only.
    const bool wanted = tab == ChatViewTab::serverLog
                            ? l.channel == ChatChannelType::system
                            : l.channel == ChatChannelType::say || l.channel == ChatChannelType::yell;
    if (wanted) out.push_back(l);
  }
  return out;
}

std::vector<ChatState::Line> ChatState::messagesForPrivateChat(std::string_view name) const {
  const std::string key = keyOf(name);
  std::vector<Line> out;
  // whisperPeerKey gives an empty key for every line that is not a whisper, so an empty name would
  // otherwise match all of them.
  if (key.empty()) return out;
  for (const Line& l : _lines) {
    if (whisperPeerKey(l) == key) out.push_back(l);
  }
  return out;
}

std::vector<ChatState::Line> ChatState::messagesForActiveTab() const {
  // When no private tab is selected, or the selected key no longer matches one, the last chosen
  // view is shown.
  if (const auto name = activePrivateDisplayName()) return messagesForPrivateChat(*name);
  return messagesForTab(_viewTab);
}

std::optional<std::string> ChatState::activePrivateDisplayName() const {
  if (!_activePrivateKey) return std::nullopt;
  for (const PrivateChatTab& t : _tabs) {
    if (keyOf(t.name) == *_activePrivateKey) return t.name;
  }
  return std::nullopt;
}

bool ChatState::hasUnreadPrivate() const {
  return std::any_of(_tabs.begin(), _tabs.end(), [](const PrivateChatTab& t) { return t.unread; });
}

void ChatState::setViewTab(ChatViewTab tab) {
  // Choosing the same view still counts as a change while a private tab covers it.
  if (!_activePrivateKey && tab == _viewTab) return;
  _activePrivateKey.reset();
  _viewTab = tab;
  ++_revision;
}

void ChatState::selectPrivateChat(std::string_view name) {
  if (ensurePrivateTab(name, true) != nullptr) ++_revision;
}

void ChatState::closePrivateChat(std::string_view name) {
  // The key is a copy made before the erase, so name may safely view the string of the very tab
  // being closed.
  const std::string key = keyOf(name);
  if (key.empty()) return;
  std::erase_if(_tabs, [&](const PrivateChatTab& t) { return keyOf(t.name) == key; });
  // Closing the selected tab falls back to the Default view, even if the Server Log was open
  // before it.
  if (_activePrivateKey == key) {
    _activePrivateKey.reset();
    _viewTab = ChatViewTab::defaultView;
  }
  ++_revision;
}

std::string ChatState::formattedLine(const Line& line, bool showTimestamp) {
  const std::string sender = line.senderName.empty() ? std::string("Someone") : line.senderName;
  switch (line.channel) {
    case ChatChannelType::system:
      if (showTimestamp && line.timestampMs > 0) return "[" + formatTimestamp(line.timestampMs) + "] " + line.text;
      return line.text;
    case ChatChannelType::whisper:
      // An outgoing whisper without a usable target falls through to the sender form below.
      if (line.outgoing && line.targetName && !line.targetName->empty()) {
        return "To " + *line.targetName + ": " + line.text;
      }
      return sender + ": " + line.text;
    case ChatChannelType::yell:
      return sender + " yells: " + line.text;
    case ChatChannelType::say:
      break;
  }
  return sender + " says: " + line.text;
}

std::uint32_t chatLineArgb(const ChatState::Line& line) noexcept {
  switch (line.channel) {
    case ChatChannelType::whisper:
      return line.outgoing ? 0xFFA8C8FF : 0xFFD4A0FF;
    case ChatChannelType::yell:
      return 0xFFE87878;
    case ChatChannelType::system:
      return 0xFF9A9080;
    case ChatChannelType::say:
      break;
  }
  return 0xFFE8C872;
}

ChatHint chatHint(const ChatState& chat, bool sessionConnected) {
  // A selected private tab wins over the connection state. The "{pm}" mark stays in the text and
  // the name travels beside it, so the sentence can be translated before the name is filled in.
  if (auto name = chat.activePrivateDisplayName()) return {"Message {pm}…", std::move(*name)};
  if (sessionConnected) return {"Say…  /y yell  /w Name  /invite Name", std::nullopt};
  return {"Say… (solo)", std::nullopt};
}

std::string ChatState::formatTimestamp(std::int64_t ms) {
  // Division drops the milliseconds: 3,599,999 ms becomes 3599 s, which reads 00:59:59 where local
  // time is UTC.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return out;
}

}  // namespace quill::client
