#include "sim/quests/task_limit.h"

#include <algorithm>
#include <chrono>

namespace quill::sim {

std::vector<Timestamp> DezoduTaskLimit::activeStarts(const std::vector<Timestamp>& starts, Timestamp now) {
  std::vector<Timestamp> out;
  for (const Timestamp s : starts) {
    const auto age = now - s;
    if (age >= std::chrono::microseconds::zero() && age < std::chrono::seconds(kWindowSeconds)) out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<Timestamp> DezoduTaskLimit::recordStart(const std::vector<Timestamp>& starts, Timestamp now) {
  std::vector<Timestamp> out = activeStarts(starts, now);
  if (std::find(out.begin(), out.end(), now) == out.end()) {
    out.insert(std::upper_bound(out.begin(), out.end(), now), now);
  }
  return out;
}

double DezoduTaskLimit::secondsUntilNextContract(const std::vector<Timestamp>& starts, Timestamp now) {
  const std::vector<Timestamp> active = activeStarts(starts, now);
  if (active.size() < kContractsPerDay) return 0;
  // The share frees up as the oldest start that keeps it full turns a day old.
  const Timestamp freeAt = active[active.size() - kContractsPerDay] + std::chrono::seconds(kWindowSeconds);
  const double seconds = std::chrono::duration<double>(freeAt - now).count();
  return seconds > 0 ? seconds : 0;
}

}  // namespace quill::sim
