// The sending half of the chat: what becomes of one line the player typed.
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "components/game/hud/bot_chat_commands.h"
#include "components/game/hud/chat_state.h"
#include "sim/core/text.h"
#include "sim/party/party_authority.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"
#include "sim/server/admin_command_authority.h"

namespace quill::client {
namespace {

// Measured on the message alone, once a command prefix and a whisper name are taken off: 255 units
// pass, 256 are refused.
constexpr std::size_t kMaxChatUnits = 255;
constexpr const char* kWhisperUsage = "Whisper usage: /w PlayerName message";
constexpr const char* kTooLong = "Message too long (max 255 characters).";

// Length as the text box counts it: UTF-16 code units, so a character
// outside the basic plane counts twice.
std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    // A byte from 0xF0 up starts a four-byte character, which takes two UTF-16 units. A letter, a
    // three-byte sign and an emoji are 8 bytes but count 1 + 1 + 2 = 4.
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool yes(const std::function<bool()>& question) { return question && question(); }

std::string trimmed(std::string_view text) { return std::string(sim::trimAscii(text)); }

// The rest of a "/w " or "/whisper " line, trimmed; none for another line.
std::optional<std::string> whisperCommandRest(std::string_view line) {
  line = sim::trimAscii(line);
  // The space is part of the prefix, so "/wave" is no whisper. parseInput tests the same two
  // prefixes and has to stay in step.
  for (const std::string_view prefix : {std::string_view("/w "), std::string_view("/whisper ")}) {
    if (line.starts_with(prefix)) return trimmed(line.substr(prefix.size()));
  }
  return std::nullopt;
}

struct Rejection {
  std::string_view reason;
  std::string_view line;
};

// The array takes its size from its rows, so a new row needs no count. chatRejectionLine settles
// "empty" and "admin_forgekit_usage" before it searches here.
constexpr std::array kChatRejections = {
    Rejection{"unknown_player", "Player not found."},
    Rejection{"too_long", kTooLong},
    Rejection{"too_fast", "You are sending messages too fast. Wait a moment before the next one."},
    Rejection{"virtual_player_no_spawner", "Could not spawn the bot — no local player in the sim."},
    Rejection{"virtual_player_unknown_class", "Unknown bot class."},
    Rejection{"virtual_player_summon_required",
              "Usage: /spawn necromancer <level> <proficiency> <gearGroup> <summon>  e.g. /spawn necro 70 100 4 "
              "goblin"},
    Rejection{"virtual_player_too_many", "You already have the maximum number of bots spawned."},
    Rejection{"virtual_player_no_tile", "Could not spawn the bot — no walkable tile nearby."},
    Rejection{"virtual_player_not_allowed", "Only the server's administrators can spawn bots here."},
    Rejection{"arena_clear_need_master", "Stand near the Arena Master to reset the arena cooldown."},
    Rejection{"admin_no_actor", "Your character is not in this world, so the command did not run."},
    Rejection{"admin_only", "That command requires an admin account."},
    Rejection{"admin_item_usage",
              "Usage: /item <ID or 'NAME'> [AMOUNT] [ELEMENT], amount 1 to 10000, element one of blood, fire, ice, "
              "lightning, earth, death"},
    Rejection{"admin_item_unknown_name", "No item has that name."},
    Rejection{"admin_item_not_wand", "Only elemental wands take an element."},
    Rejection{"admin_rites_usage", "Usage: /rites"},
    Rejection{"admin_skins_usage", "Usage: /skins"},
    Rejection{"admin_nightreign_usage", "Usage: /nightreign [seconds], at least 35"},
    Rejection{"admin_time_usage", "Usage: /time [night | day | HOUR], hour 0 to 23.99"},
    Rejection{"admin_rain_usage", "Usage: /rain [start | stop] [quill | hallowmere | all]"},
    Rejection{"admin_rain_land",
              "Rain only falls in Quill Watch and Vozavuzovo. Name one: /rain start quill or /rain start hallowmere."},
    Rejection{"admin_item_unknown", "Unknown item ID."},
    Rejection{"admin_item_no_room", "No room in your inventory for that item."},
    Rejection{"admin_monster_usage", "Usage: /monster <ID>"},
    Rejection{"admin_monster_unknown", "Unknown monster ID."},
    Rejection{"admin_monster_no_tile", "No free tile next to you to spawn that monster."},
    Rejection{"admin_unlockwarps_usage", "Usage: /unlockwarps"},
    Rejection{"admin_questline_usage", "Usage: /questline <LINE> <STEP>"},
    Rejection{"admin_questline_unknown", "Unknown quest line. Use mainland, kemet, niflheim, quill or heartborn."},
    Rejection{"admin_questline_step", "That quest line has no such step."},
    Rejection{"admin_tp_usage", "Usage: /tp <X> <Y> <Z>"},
    Rejection{"admin_tpplayer_usage", "Usage: /tpplayer <NAME> <X> <Y> <Z>"},
    Rejection{"admin_tp_unknown_floor", "No floor exists with that Z (floor id)."},
    Rejection{"admin_tp_blocked", "That tile is blocked or out of bounds."},
    Rejection{"admin_tp_dead", "Cannot teleport a dead character."},
    Rejection{"admin_tpto_usage", "Usage: /tpto <TARGET> or /tpto <PLAYER> <TARGET>"},
    Rejection{"admin_tpto_no_tile", "No free tile next to that character."},
    Rejection{"admin_invisible_usage", "Usage: /invisible [on | off]"},
    Rejection{"admin_levelup_usage", "Usage: /levelup <LEVELS> or /levelup <PLAYER> <LEVELS>"},
    Rejection{"admin_levelup_max", "That character is already at the highest level."},
};

}  // namespace

// Splits what follows a whisper command into name and message, trying three ways in turn: a quoted
// name, the longest candidate that begins the text in any ASCII case, then the first word. With
// candidates "Sir" and "Sir Bob", "sir bob hi there" gives "Sir Bob" and "hi there"; with no
// candidates it gives "sir" and "bob hi there".
std::pair<std::string, std::string> splitWhisperRest(std::string_view rest, const std::vector<std::string>& candidates) {
  rest = sim::trimAscii(rest);
  if (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    // An empty pair of quotes has close at 1 and falls through to the other ways. For "Ann Lee" in
    // quotes close is 8, so the name is the 7 characters from position 1.
    if (close != std::string_view::npos && close >= 2) {
      return {trimmed(rest.substr(1, close - 1)), trimmed(rest.substr(close + 1))};
    }
  }
  // Keys in the order first seen; a later spelling of a key replaces the
  // stored form but keeps its place.
  std::vector<std::pair<std::string, std::string>> keys;
  for (const std::string& candidate : candidates) {
    const std::string form = trimmed(candidate);
    if (form.empty()) continue;
    const std::string key = sim::toLowerAscii(form);
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    if (it != keys.end()) {
      // sendRaw lists tab names before session names, so with "ann" from a tab and "Ann" from the
      // session, "Ann" is what remains.
      it->second = form;
    } else {
      keys.emplace_back(key, form);
    }
  }
  const std::string lowered = sim::toLowerAscii(rest);
  const std::pair<std::string, std::string>* best = nullptr;
  for (const auto& entry : keys) {
    const std::string& key = entry.first;
    // The name must end at a space or at the end of the text; otherwise "Ann" would claim "Anna
    // hello".
    const bool matches = lowered == key || (lowered.size() > key.size() && lowered.starts_with(key) &&
                                            lowered[key.size()] == ' ');
    if (matches && (best == nullptr || key.size() > best->first.size())) best = &entry;
  }
  if (best == nullptr) {
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return {std::string(rest), std::string()};
    return {trimmed(rest.substr(0, space)), trimmed(rest.substr(space + 1))};
  }
  // Lowercasing ASCII keeps the byte count, so the key is as long as the name the player typed and
  // its length marks where the message begins.
  if (rest.size() == best->first.size()) return {best->second, std::string()};
  return {best->second, trimmed(rest.substr(best->first.size()))};
}

// No value means the refusal is passed over in silence, as "empty" is. A code without a row still
// gets the general line at the end.
std::optional<std::string> chatRejectionLine(std::string_view reason) {
  if (reason == "empty") return std::nullopt;
  if (reason == "admin_forgekit_usage") return sim::AdminCommandAuthority::forgeKitUsage();
  for (const Rejection& r : kChatRejections) {
    if (r.reason == reason) return std::string(r.line);
  }
  return std::string("Chat was not delivered.");
}

std::vector<std::string> ChatState::tabWhisperNames() const {
  std::vector<std::string> names;
  for (const PrivateChatTab& tab : _tabs) {
    if (!tab.name.empty()) names.push_back(tab.name);
  }
  return names;
}

std::string ChatState::localActorId() const { return _send.localActorId ? _send.localActorId() : std::string(); }

// Sorts a line by its prefix and sends nothing. Whisper names are matched against the open private
// tabs alone, so sendRaw splits a whisper again with the session's names added.
ChatSendInput ChatState::parseInput(std::string_view line) const {
  const std::string_view text = sim::trimAscii(line);
  if (text.empty()) return {};
  for (const std::string_view prefix : {std::string_view("/y "), std::string_view("/yell ")}) {
    if (text.starts_with(prefix)) return {ChatChannelType::yell, trimmed(text.substr(prefix.size())), std::nullopt};
  }
  for (const std::string_view prefix : {std::string_view("/w "), std::string_view("/whisper ")}) {
    if (text.starts_with(prefix)) {
      auto [name, message] = splitWhisperRest(text.substr(prefix.size()), tabWhisperNames());
      return {ChatChannelType::whisper, std::move(message), std::move(name)};
    }
  }
  return {ChatChannelType::say, std::string(text), std::nullopt};
}

// Plain text typed in a private tab becomes a whisper to that player. A yell or an explicit
// whisper keeps its channel, and a blank line stays untouched, so it brings up no whisper usage.
ChatSendInput ChatState::resolveSendInput(std::string_view line) const {
  ChatSendInput input = parseInput(line);
  if (input.channel == ChatChannelType::say && !input.text.empty()) {
    if (auto tab = activePrivateDisplayName()) {
      input.channel = ChatChannelType::whisper;
      input.whisperTarget = std::move(tab);
    }
  }
  return input;
}

// Returns true for each line recognised as an admin command, even one that could not be sent,
// because after false sendRaw would go on and could say it aloud.
bool ChatState::handleAdminCommand(std::string_view line) {
  if (!sim::AdminCommandAuthority::isAdminCommand(line)) return false;
  const std::string command = trimmed(line);
  if (!yes(_send.worldReady) || !_send.submitChat) {
    addSystem("Enter the world first, then try again.");
    return true;
  }
  if (!yes(_send.runsSimulation)) {
    // A server's world judges the command; its link has to be up to hear it.
    if (!yes(_send.canSubmitNow)) {
      addSystem("Not connected to the server. Try again once you are back in the world.");
      return true;
    }
    _send.submitChat("say", command, std::nullopt);
    return true;
  }
  // This program's own world judges it, by the role the account service
  // holds: make sure it is loaded, and send the line whatever the answer.
  const auto submit = _send.submitChat;
  if (_send.ensureAdminRoleLoaded) {
    // The answer may come after this chat is gone. The callback therefore holds a copy of submit
    // instead of this, and drops the command once _lifetime has expired.
    _send.ensureAdminRoleLoaded([alive = std::weak_ptr<int>(_lifetime), submit, command] {
      if (!alive.expired()) submit("say", command, std::nullopt);
    });
  } else {
    submit("say", command, std::nullopt);
  }
  return true;
}

// Consumes every line that parses as a party command, including one that only earns a usage reply.
// Invite and kick stop at a blank name before their callbacks run.
bool ChatState::handlePartyCommand(std::string_view line) {
  const auto command = sim::parsePartyChatCommand(line);
  if (!command) return false;
  const std::string name = trimmed(command->argument);
  switch (command->kind) {
    case sim::PartyChatCommandKind::invite:
      if (name.empty()) {
        addSystem("Invite usage: /invite PlayerName");
        break;
      }
      if (_send.partyInvite) _send.partyInvite(name);
      addSystem("Invited " + name + " to your party.");
      break;
    case sim::PartyChatCommandKind::kick:
      if (name.empty()) {
        addSystem("Kick usage: /kick PlayerName");
        break;
      }
      if (_send.partyKick) _send.partyKick(name);
      break;
    case sim::PartyChatCommandKind::leave:
      if (_send.partyLeave) _send.partyLeave();
      addSystem("Leaving the party.");
      break;
    case sim::PartyChatCommandKind::accept:
      if (_send.partyAccept) _send.partyAccept();
      break;
    case sim::PartyChatCommandKind::decline:
      if (_send.partyDecline) _send.partyDecline();
      break;
  }
  return true;
}

bool ChatState::handleVirtualPlayerCommand(std::string_view line) {
  // Bots spawn where this program runs the world, or through a server it reaches.
  const bool reachable = yes(_send.worldReady) && (yes(_send.runsSimulation) || yes(_send.sessionConnected));
  // applyBotChatCommand tests both the flag and the callback, so submitIntent may be unset here;
  // the player then reads that bots need a world.
  return applyBotChatCommand(line, {.actorId = localActorId(), .worldReachable = reachable, .submit = _send.submitIntent},
                             *this);
}

// Takes one typed line to its end. Admin, party and bot commands are tried in that order, and the
// first to recognise the line finishes it. The rest gets a channel and is checked for text and
// length. A whisper then has its recipient checked and is submitted without being logged; say and
// yell are logged, shown and submitted.
void ChatState::sendRaw(std::string_view line) {
  if (handleAdminCommand(line) || handlePartyCommand(line) || handleVirtualPlayerCommand(line)) return;
  ChatSendInput input = resolveSendInput(line);
  if (const auto rest = whisperCommandRest(line)) {
    // Now against every name the session knows, so a name of several words
    // ends where a player's name does.
    std::vector<std::string> candidates = tabWhisperNames();
    if (_send.sessionNames) {
      for (std::string& name : _send.sessionNames()) {
        if (!sim::trimAscii(name).empty()) candidates.push_back(trimmed(name));
      }
    }
    auto [name, message] = splitWhisperRest(*rest, candidates);
    input = {ChatChannelType::whisper, std::move(message), std::move(name)};
  }
  if (input.text.empty()) {
    // "/w Ann" has a target but no message and brings up the usage line; a blank line has no
    // target and ends quietly.
    if (input.whisperTarget && !input.whisperTarget->empty()) addSystem(kWhisperUsage);
    return;
  }
  if (utf16Length(input.text) > kMaxChatUnits) {
    addSystem(kTooLong);
    return;
  }
  const std::string sender = _send.senderName ? _send.senderName() : std::string();
  const std::int64_t floor = _send.senderFloor ? _send.senderFloor() : 0;
  const bool connected = yes(_send.sessionConnected);
  if (input.channel == ChatChannelType::whisper) {
    std::string target = input.whisperTarget.value_or("");
    if (target.empty()) {
      addSystem(kWhisperUsage);
      return;
    }
    // A peer found here replaces the typed name. Online, a name not found still goes out as typed
    // and the world may refuse it; offline, it ends here, before the line about needing a session.
    const std::optional<std::string> peer = _send.resolvePeerName ? _send.resolvePeerName(target) : std::nullopt;
    if (peer) {
      target = *peer;
    } else if (!connected) {
      addSystem("Player \"" + target + "\" not found.");
      return;
    }
    if (!connected) {
      addSystem("Whispers require an online session.");
      return;
    }
    // Tested after the lookup, so a resolved name is compared and not the form the player typed.
    if (_safety.blocks(target)) {
      addSystem("You have blocked that player.");
      return;
    }
    // The whisper is logged when the world names who took it (the echo in
    // applySimChat): one to a player nobody can find is never shown as sent.
    if (_send.submitChat) _send.submitChat("whisper", input.text, target);
    return;
  }
  // Logged before submitting and without waiting for the world, unlike a whisper, so the line
  // appears even when no submit callback is set.
  addOutgoing(input.channel, input.text, sender, std::nullopt, floor);
  if (_send.showLocalBubble) _send.showLocalBubble(input.channel, input.text);
  if (_send.submitChat) _send.submitChat(chatChannelName(input.channel), input.text, std::nullopt);
}

void ChatState::applyChatRejected(const sim::ChatRejectedEvent& event) {
  const std::string local = localActorId();
  // The id "local" is accepted beside our own. The test for an empty id keeps an event without one
  // from matching while our own is unknown.
  if (event.actorId != "local" && (local.empty() || event.actorId != local)) return;
  const std::optional<std::string> line = chatRejectionLine(event.reason);
  if (!line) return;
  addSystem(*line);
  if (event.reason == "admin_only" && _send.explainAdminRefusal) {
    // The account service may answer after this chat is gone.
    _send.explainAdminRefusal([this, alive = std::weak_ptr<int>(_lifetime)](std::string why) {
      if (!alive.expired() && !why.empty()) addSystem(std::move(why));
    });
  }
}

}  // namespace quill::client
