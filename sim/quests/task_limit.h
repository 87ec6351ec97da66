#pragma once
// The contracts of the task board a hero took in the last day, as the
// character record keeps them, and the day's share they are counted against.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/core/timestamp.h"

namespace quill::sim {

// The task board's contracts of the last day: each contract taken is
// recorded, and a hero who has taken the day's share waits until the oldest
// of them is a day old. The board's tasks are quick kills meant to be
// repeated; the share keeps one hero from farming them without end.
class DezoduTaskLimit {
 public:
  static constexpr std::int64_t kWindowSeconds = 86'400;
  static constexpr std::size_t kContractsPerDay = 10;

  // The starts s with 0 <= now - s < one day, ascending.
  [[nodiscard]] static std::vector<Timestamp> activeStarts(const std::vector<Timestamp>& starts, Timestamp now);
  // The active starts with now added once, ascending.
  [[nodiscard]] static std::vector<Timestamp> recordStart(const std::vector<Timestamp>& starts, Timestamp now);
  // Seconds until one more contract may be taken: 0 below the day's share,
  // else until the oldest active start is a day old.
  [[nodiscard]] static double secondsUntilNextContract(const std::vector<Timestamp>& starts, Timestamp now);
};

}  // namespace quill::sim
