#pragma once
// Administrator chat commands. The right to run them is the actor's isAdmin,
// which the server sets from the account's verified role and never from
// anything the client sends.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

class AdminCommandAuthority {
 public:
  [[nodiscard]] static bool isAdminCommand(std::string_view text);
  // "This server does not know /word. It was sent as chat." for a command line.
  [[nodiscard]] static std::optional<std::string> unknownToServerNotice(std::string_view text);
  // None for an administrator, else the "admin_only" refusal.
  [[nodiscard]] static std::optional<SimEvent> rejectUnlessAdmin(const HeadlessActor& actor);

  // The events of a command this server runs; none for a line that is no
  // command, or one this server does not run (it is relayed as chat).
  [[nodiscard]] static std::optional<std::vector<SimEvent>> tryApply(const ChatIntent& intent,
                                                                     HeadlessDungeonState& world);

  // "Usage: /forgekit <TIER 1-8>, or one of " and the forge kit groups' names.
  [[nodiscard]] static std::string forgeKitUsage();

  // The commands this server runs, for "/commands".
  [[nodiscard]] static std::vector<std::string_view> served();
};

}  // namespace quill::sim
