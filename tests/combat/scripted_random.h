#pragma once
// A random source that hands out the given numbers in turn, then `whenEmpty`
// for ever, and counts every draw: proc tests fix the roll and check how many
// rolls a rule spent.
#include <cstdint>
#include <deque>
#include <utility>

#include "sim/core/random.h"

namespace quill::sim::testing {

class ScriptedRandom : public Random {
 public:
  explicit ScriptedRandom(std::deque<double> values, double whenEmpty = 0.5)
      : _values(std::move(values)), _whenEmpty(whenEmpty) {}
  double nextDouble() override {
    ++draws;
    if (_values.empty()) return _whenEmpty;
    const double v = _values.front();
    _values.pop_front();
    return v;
  }
  std::int64_t nextInt(std::int64_t bound) override {
    return bound < 1 ? 0 : static_cast<std::int64_t>(nextDouble() * static_cast<double>(bound));
  }
  int draws = 0;

 private:
  std::deque<double> _values;
  double _whenEmpty;
};

}  // namespace quill::sim::testing
