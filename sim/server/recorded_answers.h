#pragma once
// The answers a coordinator gave to requests, by request key, so a repeated
// request is answered as the first one was without running again. Answers are
// kept for a lifetime and at most a number at a time (the oldest go first),
// so the record cannot grow with what peers send; past that a repeat reaches
// the store, which still knows what it committed.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class RecordedAnswers {
 public:
  // Ten minutes and 20,000 answers serve every coordinator.
  static constexpr std::int64_t kDefaultLifetimeMicros = 600'000'000;
  static constexpr std::size_t kDefaultCapacity = 20'000;

  explicit RecordedAnswers(std::int64_t lifetimeMicros = kDefaultLifetimeMicros,
                           std::size_t capacity = kDefaultCapacity) noexcept
      : _lifetimeMicros(lifetimeMicros), _capacity(capacity) {}

  // The answer recorded for the key; null when there is none.
  [[nodiscard]] const std::vector<SimEvent>* find(const std::string& key) const;
  // Records (or replaces) the key's answer; a key keeps its first place in
  // the order of expiry.
  void remember(const std::string& key, std::vector<SimEvent> events, Timestamp now);
  void discardExpired(Timestamp now);
  [[nodiscard]] std::size_t size() const noexcept { return _byKey.size(); }

 private:
  std::int64_t _lifetimeMicros;
  std::size_t _capacity;
  std::map<std::string, std::vector<SimEvent>> _byKey;
  std::deque<std::pair<Timestamp, std::string>> _order;
};

}  // namespace quill::sim
