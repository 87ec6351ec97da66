#include "sim/server/chat_authority.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/core/display_text.h"
#include "sim/core/text.h"
#include "sim/server/content_filter.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

SimEvent rejected(const std::string& actorId, const char* reason) { return ChatRejectedEvent{actorId, reason}; }

std::int64_t tileOf(double px) { return static_cast<std::int64_t>(std::llround(px / 16.0)); }

}  // namespace

bool ChatFloodGate::admit(double nowSeconds) {
  if (_started) _lines = std::min(kChatBurstLines, _lines + std::max(0.0, nowSeconds - _at) * kChatLinesPerSecond);
  _started = true;
  _at = nowSeconds;
  if (_lines < 1) return false;
  _lines -= 1;
  return true;
}

std::vector<SimEvent> ChatAuthority::apply(const ChatIntent& intent, HeadlessDungeonState& world,
                                           const ContentFilter& filter) {
  const std::string channel = toLowerAscii(trimAscii(intent.channel));
  if (channel != "say" && channel != "yell" && channel != "whisper") return {rejected(intent.actorId, "invalid_channel")};
  const std::string_view text = trimAscii(intent.text);
  if (text.empty()) return {rejected(intent.actorId, "empty")};
  if (utf16Length(text) > kMaxChatLength) return {rejected(intent.actorId, "too_long")};
  // What steers a terminal or the direction of the line never reaches
  // the other players; a line of nothing else is an empty one.
  const std::string shown(trimAscii(displayText(text)));
  if (shown.empty()) return {rejected(intent.actorId, "empty")};
  const HeadlessActor* speaker = world.actorState(intent.actorId);
  if (speaker == nullptr) return {};
  ChatEvent line = lineOf(intent, *speaker, filter);
  if (channel == "whisper") {
    // The trimmed view looks into the intent's own text; value_or would hand it
    // a copy that dies before the lookup reads it.
    const std::string_view target = intent.whisperTarget ? trimAscii(*intent.whisperTarget) : std::string_view{};
    if (target.empty()) return {rejected(intent.actorId, "empty")};
    const HeadlessActor* to = resolveActorByName(intent.actorId, target, world);
    if (to == nullptr) return {rejected(intent.actorId, "unknown_player")};
    line.toActorId = to->id;
    line.toName = to->name;
  }
  return {SimEvent(std::move(line))};
}

ChatEvent ChatAuthority::lineOf(const ChatIntent& intent, const HeadlessActor& speaker, const ContentFilter& filter) {
  return ChatEvent{.actorId = intent.actorId,
                   .channel = toLowerAscii(trimAscii(intent.channel)),
                   .text = filter.mask(std::string(trimAscii(displayText(trimAscii(intent.text))))),
                   .fromName = trimAscii(speaker.name).empty() ? std::string("Adventurer") : speaker.name,
                   .floorId = speaker.floorId,
                   .x = speaker.x,
                   .y = speaker.y};
}

const HeadlessActor* ChatAuthority::resolveActorByName(std::string_view requesterId, std::string_view name,
                                                       const HeadlessDungeonState& world) {
  const std::string wanted = toLowerAscii(trimAscii(name));
  const HeadlessActor* found = nullptr;
  world.actors.forEach([&](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
    if (found != nullptr || id == requesterId) return;
    if (toLowerAscii(trimAscii(a->name)) == wanted) found = a.get();
  });
  return found;
}

bool ChatAuthority::visibleToListener(const ChatEvent& line, const Position& speaker, const Position& listener) {
  if (speaker.actorId == listener.actorId) return false;
  if (line.channel == "whisper") return line.toActorId && *line.toActorId == listener.actorId;
  if (speaker.floorId != listener.floorId) return false;
  if (line.entityBubbleKey) return true;
  const std::int64_t dx = std::llabs(tileOf(speaker.x) - tileOf(listener.x));
  const std::int64_t dy = std::llabs(tileOf(speaker.y) - tileOf(listener.y));
  const std::int64_t d = std::max(dx, dy);
  if (line.channel == "say") return d <= kSayRangeTiles;
  if (line.channel == "yell") return d <= kYellRangeTiles;
  return true;
}

}  // namespace quill::sim
