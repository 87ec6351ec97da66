#pragma once
// Chat lines: checked, masked, and who hears them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class ContentFilter;
class HeadlessActor;
class HeadlessDungeonState;

inline constexpr std::size_t kMaxChatLength = 255;  // UTF-16 units
inline constexpr std::int64_t kSayRangeTiles = 4;
inline constexpr std::int64_t kYellRangeTiles = 12;
// A player may say a few lines at once, then about one a second: more
// would scroll everyone else's chat away.
inline constexpr double kChatBurstLines = 4;
inline constexpr double kChatLinesPerSecond = 1;

// One speaker's allowance of chat lines; a line past it is refused with
// "too_fast" and reaches nobody.
class ChatFloodGate {
 public:
  [[nodiscard]] bool admit(double nowSeconds);

 private:
  double _lines = kChatBurstLines;
  double _at = 0;
  bool _started = false;
};

class ChatAuthority {
 public:
  // A ChatEvent, or a ChatRejectedEvent with "invalid_channel", "empty",
  // "too_long" or "unknown_player".
  [[nodiscard]] static std::vector<SimEvent> apply(const ChatIntent& intent, HeadlessDungeonState& world,
                                                   const ContentFilter& filter);

  // The line the speaker says, masked, before it has an addressee; the
  // intent has passed apply's checks.
  [[nodiscard]] static ChatEvent lineOf(const ChatIntent& intent, const HeadlessActor& speaker,
                                        const ContentFilter& filter);

  // The first actor in world order, other than the requester, whose name
  // matches without regard to ASCII case.
  [[nodiscard]] static const HeadlessActor* resolveActorByName(std::string_view requesterId, std::string_view name,
                                                               const HeadlessDungeonState& world);

  struct Position {
    std::string actorId;
    std::int64_t floorId = 0;
    double x = 0;  // world pixels
    double y = 0;
  };
  // Never the speaker; a whisper only its addressee; otherwise the same
  // floor, and within 4 tiles for say and 12 for yell (Chebyshev, rounded
  // tiles); an entity bubble is heard anywhere on the floor.
  [[nodiscard]] static bool visibleToListener(const ChatEvent& line, const Position& speaker, const Position& listener);
};

}  // namespace quill::sim
