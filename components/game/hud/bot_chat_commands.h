#pragma once
// The chat's bot commands ("/spawn …", "/despawn"): a typed line that names
// one is answered here and never said aloud.
#include <functional>
#include <string>
#include <string_view>

#include "sim/protocol/sim_message.h"

namespace quill::client {

class ChatState;

struct BotChatContext {
  std::string actorId;
  // The client holds the world or is connected to the server that does.
  bool worldReachable = false;
  std::function<void(const sim::SimIntent&)> submit;
};

inline constexpr const char* kBotsNeedAWorldLine = "Connect to the world sim, or play local solo, to spawn bots.";
inline constexpr const char* kBotsDespawnedLine = "Despawned your virtual players";

// True when the line was a bot command (answered in the chat, or sent as its
// intent); false leaves the line to the ordinary chat.
bool applyBotChatCommand(std::string_view line, const BotChatContext& context, ChatState& chat);

}  // namespace quill::client
