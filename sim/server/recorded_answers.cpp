#include "sim/server/recorded_answers.h"

namespace quill::sim {

const std::vector<SimEvent>* RecordedAnswers::find(const std::string& key) const {
  const auto it = _byKey.find(key);
  return it != _byKey.end() ? &it->second : nullptr;
}

void RecordedAnswers::remember(const std::string& key, std::vector<SimEvent> events, Timestamp now) {
  // A key enters the order once, so dropping the oldest entry drops its
  // answer and nothing newer.
  const auto [it, fresh] = _byKey.insert_or_assign(key, std::move(events));
  if (fresh) _order.emplace_back(now, key);
  discardExpired(now);
  while (_order.size() > _capacity) {
    _byKey.erase(_order.front().second);
    _order.pop_front();
  }
}

void RecordedAnswers::discardExpired(Timestamp now) {
  while (!_order.empty() && (now - _order.front().first).count() > _lifetimeMicros) {
    _byKey.erase(_order.front().second);
    _order.pop_front();
  }
}

}  // namespace quill::sim
