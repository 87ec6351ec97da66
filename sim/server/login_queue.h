#pragma once
// The queue of a full world. A player keeps its place by retrying within the
// hold time; one who stops retrying loses it. Only the front of the queue
// may take a place that frees up, so nobody jumps the line.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace quill::sim {

class LoginQueue {
 public:
  struct Options {
    std::size_t capacity = 1000;
    std::int64_t retryAfterMs = 5'000;
    std::int64_t holdMs = 30'000;  // a place is kept this long after the last retry
  };
  struct Place {
    std::int64_t position = 1;  // from 1
    std::int64_t length = 1;
    std::int64_t retryAfterMs = 5'000;
  };

  LoginQueue() : LoginQueue(Options{}) {}
  explicit LoginQueue(Options options) : _options(options) {}

  // Whether the character may take a free place now: the queue is empty, or
  // it is at its front. Drops places not retried within the hold time first.
  [[nodiscard]] bool mayEnter(const std::string& characterId, std::int64_t nowMs);
  // Keeps (or makes) the character's place; none when the queue is full.
  [[nodiscard]] std::optional<Place> wait(const std::string& characterId, std::int64_t nowMs);
  void leave(const std::string& characterId);
  [[nodiscard]] std::size_t size() const noexcept { return _entries.size(); }

 private:
  struct Entry {
    std::string characterId;
    std::int64_t lastSeenMs = 0;
  };
  void expire(std::int64_t nowMs);

  Options _options;
  std::deque<Entry> _entries;
};

}  // namespace quill::sim
