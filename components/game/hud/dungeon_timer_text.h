#pragma once
// The dungeon timer's plate: "Dungeon closes in " and the whole seconds left,
// red for the last ten.
#include <cstdint>
#include <string>

namespace quill::client {

struct DungeonTimerLine {
  std::string text;
  std::int64_t seconds = 0;
  bool urgent = false;
  bool operator==(const DungeonTimerLine&) const = default;
};

// The seconds rounded up and kept within 1 to 999999.
[[nodiscard]] DungeonTimerLine dungeonTimerLine(double remainingSeconds);

}  // namespace quill::client
