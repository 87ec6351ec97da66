/*
 * Turns a typed bot command into a chat reply, an intent for the world, or both. A line the parser
 * does not know returns false with nothing touched. Usage replies come before the check for a
 * reachable world, so they work offline; spawn and despawn need that world and a submit callback.
 */
#include "components/game/hud/bot_chat_commands.h"

#include "components/game/hud/hud_state.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {

bool applyBotChatCommand(std::string_view line, const BotChatContext& context, ChatState& chat) {
  const auto command = sim::parseVirtualPlayerChatCommand(line);
  if (!command) return false;
  if (command->kind == sim::VirtualPlayerChatKind::usage) {
    chat.addSystem(command->message.empty() ? std::string(sim::kVirtualPlayerUsage) : command->message);
    return true;
  }
  if (!context.worldReachable || !context.submit) {
    chat.addSystem(kBotsNeedAWorldLine);
    return true;
  }
  if (command->kind == sim::VirtualPlayerChatKind::despawn) {
    context.submit(sim::DespawnVirtualPlayerIntent{.botActorId = "", .actorId = context.actorId});
    chat.addSystem(kBotsDespawnedLine);
    return true;
  }
  context.submit(sim::SpawnVirtualPlayerIntent{
      .actorId = context.actorId,
      .classId = command->classId.empty() ? std::string("brawler") : command->classId,
      .level = command->level,
      .weaponProficiency = command->weaponProficiency,
      .equipmentGroup = command->equipmentGroup,
      .summonCreatureId = command->summonCreatureId,
  });
  return true;
}

}  // namespace quill::client
