/*
 * Filters a list of start times down to the last day and adds new ones, leaving the input
 * untouched.
 */
#include "sim/quests/task_limit.h"

#include <algorithm>
#include <chrono>

namespace quill::sim {

std::vector<Timestamp> DezoduTaskLimit::activeStarts(const std::vector<Timestamp>& starts, Timestamp now) {
  std::vector<Timestamp> out;
  for (const Timestamp s : starts) {
    const auto age = now - s;
    // A start later than now has a negative age and is dropped, as is one exactly 86,400 seconds
    // old.
    if (age >= std::chrono::microseconds::zero() && age < std::chrono::seconds(kWindowSeconds)) out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<Timestamp> DezoduTaskLimit::recordStart(const std::vector<Timestamp>& starts, Timestamp now) {
  std::vector<Timestamp> out = activeStarts(starts, now);
  // A start equal to now has age 0 and survives the filter, so it must not be inserted again.
  if (std::find(out.begin(), out.end(), now) == out.end()) {
    out.insert(std::upper_bound(out.begin(), out.end(), now), now);
  }
  return out;
}

}  // namespace quill::sim
