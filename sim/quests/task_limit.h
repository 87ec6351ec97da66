#pragma once
// The contracts of the task board a hero took in the last day, as the
// character record keeps them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/core/timestamp.h"

namespace quill::sim {

// The task board's contracts of the last day: each contract taken is
// recorded with its start, and starts older than a day fall away.
class DezoduTaskLimit {
 public:
  static constexpr std::int64_t kWindowSeconds = 86'400;

  // The starts s with 0 <= now - s < one day, ascending.
  [[nodiscard]] static std::vector<Timestamp> activeStarts(const std::vector<Timestamp>& starts, Timestamp now);
  // The active starts with now added once, ascending.
  [[nodiscard]] static std::vector<Timestamp> recordStart(const std::vector<Timestamp>& starts, Timestamp now);
};

}  // namespace quill::sim
