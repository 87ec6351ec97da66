/*
 * Keeps waiting characters in order of arrival and drops those who stop retrying. Time comes from
 * the caller, and places expire when mayEnter or wait is called, so size alone may still count
 * stale ones.
 */
#include "sim/server/login_queue.h"

#include <algorithm>

namespace quill::sim {

void LoginQueue::expire(std::int64_t nowMs) {
  // With a hold of 30000 ms, a place last seen at 0 survives at 30000 and goes at 30001.
  std::erase_if(_entries, [&](const Entry& e) { return nowMs - e.lastSeenMs > _options.holdMs; });
}

bool LoginQueue::mayEnter(const std::string& characterId, std::int64_t nowMs) {
  expire(nowMs);
  return _entries.empty() || _entries.front().characterId == characterId;
}

std::optional<LoginQueue::Place> LoginQueue::wait(const std::string& characterId, std::int64_t nowMs) {
  expire(nowMs);
  auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.characterId == characterId; });
  if (it == _entries.end()) {
    if (_entries.size() >= _options.capacity) return std::nullopt;
    _entries.push_back({characterId, nowMs});
    it = std::prev(_entries.end());
  }
  // Renews the hold without moving the place.
  it->lastSeenMs = nowMs;
  const auto position = static_cast<std::int64_t>(it - _entries.begin()) + 1;
  return Place{position, static_cast<std::int64_t>(_entries.size()), _options.retryAfterMs};
}

void LoginQueue::leave(const std::string& characterId) {
  std::erase_if(_entries, [&](const Entry& e) { return e.characterId == characterId; });
}

}  // namespace quill::sim
