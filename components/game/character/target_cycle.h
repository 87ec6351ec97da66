#pragma once
// The target key's walk over what is in reach: nearest first, never the same
// one twice in a row, and starting over when the player picked a target of
// their own in between (a click), so the next press goes on from there.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quill::client {

template <class T>
class TargetCycle {
 public:
  using Distance = std::function<double(const T&)>;

  // The candidates by distance, ties kept in their given order.
  [[nodiscard]] static std::vector<T> nearestFirst(const std::vector<T>& candidates, const Distance& distanceOf) {
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) keyed.emplace_back(distanceOf(candidates[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> out;
    out.reserve(candidates.size());
    for (const auto& [distance, index] : keyed) out.push_back(candidates[index]);
    return out;
  }

  // The next target to select, or none when nothing is in reach.
  [[nodiscard]] std::optional<T> next(const std::vector<T>& candidates, const std::optional<T>& currentTarget,
                                      const Distance& distanceOf) {
    if (candidates.empty()) {
      reset();
      return std::nullopt;
    }
    const std::vector<T> ordered = nearestFirst(candidates, distanceOf);
    const auto isCandidate = [&](const T& t) { return std::find(ordered.begin(), ordered.end(), t) != ordered.end(); };
    if (!_last || !isCandidate(*_last) || (currentTarget && *currentTarget != *_last)) _picked.clear();
    for (auto it = _picked.begin(); it != _picked.end();) it = isCandidate(*it) ? std::next(it) : _picked.erase(it);
    if (currentTarget && isCandidate(*currentTarget)) _picked.insert(*currentTarget);
    std::vector<T> pool;
    for (const T& t : ordered) {
      if (!_picked.contains(t)) pool.push_back(t);
    }
    if (pool.empty()) {
      _picked.clear();
      for (const T& t : ordered) {
        if (ordered.size() < 2 || !currentTarget || t != *currentTarget) pool.push_back(t);
      }
    }
    const T pick = pool.front();
    _picked.insert(pick);
    _last = pick;
    return pick;
  }

  void reset() {
    _picked.clear();
    _last.reset();
  }

 private:
  std::set<T> _picked;
  std::optional<T> _last;
};

}  // namespace quill::client
