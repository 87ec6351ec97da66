/*
 * Reads the system clock and cuts its value to whole microseconds.
 */
#include "sim/core/clock.h"

#include <chrono>

namespace quill::sim {

Timestamp SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace quill::sim
