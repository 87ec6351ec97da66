#pragma once
// What the administrator commands share: the parsed line and the two answer
// shapes. Private to the command files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

namespace admin {

// One command line: its lower-cased first word, every word as typed, and
// the text after the first word, trimmed.
struct Line {
  std::string word;
  std::vector<std::string> words;
  std::string rest;
};

[[nodiscard]] Line parseLine(std::string_view text);
[[nodiscard]] std::optional<std::int64_t> parseInt(std::string_view s);

inline std::vector<SimEvent> refuse(const std::string& actorId, const char* code) {
  return {SimEvent(ChatRejectedEvent{actorId, code})};
}
inline SimEvent applied(const std::string& actorId, std::string_view command, std::string message) {
  return AdminCommandAppliedEvent{actorId, std::string(command), std::move(message)};
}

// The commands of admin_grant_commands.cpp: grants and the world's weather
// and clock. Each runs for an administrator the caller has checked.
[[nodiscard]] std::vector<SimEvent> item(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
// What the forge asks for one tier's items, or one group of its materials.
[[nodiscard]] std::vector<SimEvent> forgeKit(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
[[nodiscard]] std::vector<SimEvent> rites(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
[[nodiscard]] std::vector<SimEvent> skins(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
[[nodiscard]] std::vector<SimEvent> monster(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
[[nodiscard]] std::vector<SimEvent> unlockWarps(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
[[nodiscard]] std::vector<SimEvent> time(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);
[[nodiscard]] std::vector<SimEvent> rain(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);

// The command of admin_story_commands.cpp: a character moved along a story line.
[[nodiscard]] std::vector<SimEvent> questLine(HeadlessDungeonState& world, HeadlessActor& a, const Line& line);

}  // namespace admin
}  // namespace quill::sim
