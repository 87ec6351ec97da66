#include "sim/server/viewer_move_budget.h"

#include <algorithm>
#include <cmath>

namespace quill::sim {

bool ViewerMoveBudget::offer(std::uint32_t subjectSlot, std::int64_t distanceTiles, const Text& text,
                             std::int64_t step, const Limits& limits) {
  if (distanceTiles <= limits.nearTiles) {
    // Its own move supersedes one held from farther off. Read for every
    // near move of a crowd: it touches only what a held move left.
    if (subjectSlot < _at.size() && _at[subjectSlot] != 0) _eraseAt(_at[subjectSlot] - 1);
    return true;
  }
  if (subjectSlot >= _at.size()) {
    _at.resize(static_cast<std::size_t>(subjectSlot) + 1, 0);
    _sentAt.resize(_at.size(), 0);
  }
  if (const std::uint32_t at = _at[subjectSlot]; at != 0) {
    // The newer move starts where the held one ended: the figure loses
    // nothing it needs, and keeps its place in the queue.
    Held& h = _held[at - 1];
    h.distance = distanceTiles;
    h.text = text;
    return false;
  }
  const std::int64_t sent = _sentAt[subjectSlot];
  const std::int64_t readyAt = sent == 0 ? step : sent - 1 + limits.farIntervalSteps;
  _held.push_back({subjectSlot, distanceTiles, step, readyAt, text});
  _nextDue = std::min(_nextDue, std::min(readyAt, step + limits.longestHoldSteps));
  _at[subjectSlot] = static_cast<std::uint32_t>(_held.size());
  return false;
}

std::size_t ViewerMoveBudget::_fill(std::int64_t step, const Limits& limits) {
  if (limits.farBurst == 0) return limits.farPerStep;
  const double burst = static_cast<double>(limits.farBurst);
  if (!_filledAt) {
    _store = burst;
  } else if (step > *_filledAt) {
    const double perStep = static_cast<double>(limits.farPerStep) /
                           static_cast<double>(std::max<std::int64_t>(limits.farRefillSteps, 1));
    _store = std::min(burst, _store + static_cast<double>(step - *_filledAt) * perStep);
  }
  _filledAt = step;
  return static_cast<std::size_t>(std::max(0.0, _store));
}

std::vector<std::size_t> ViewerMoveBudget::_releaseOrder(std::int64_t step, const Limits& limits,
                                                         const std::vector<bool>& waiting,
                                                         std::size_t allowance) const {
  const auto nearer = [&](std::size_t a, std::size_t b) {
    if (_held[a].distance != _held[b].distance) return _held[a].distance < _held[b].distance;
    if (_held[a].since != _held[b].since) return _held[a].since < _held[b].since;
    return _held[a].slot < _held[b].slot;
  };
  // The ones held too long go first, longest held first, then of those
  // whose interval is up the nearest, all within the step's allowance: a
  // crowd's far walks reach a viewer at a bounded pace however large it
  // is, and each player's latest one is let out in its turn. Run for every
  // viewer with a crowd held: only the few that go are ordered.
  const auto older = [&](std::size_t a, std::size_t b) {
    if (_held[a].since != _held[b].since) return _held[a].since < _held[b].since;
    return nearer(a, b);
  };
  std::vector<std::size_t> overdue, ready;
  for (std::size_t i = 0; i < _held.size(); ++i) {
    if (waiting[i]) continue;
    if (step - _held[i].since >= limits.longestHoldSteps) {
      overdue.push_back(i);
    } else if (step >= _held[i].readyAt) {
      ready.push_back(i);
    }
  }
  const auto keep = [](std::vector<std::size_t>& v, std::size_t n, const auto& first) {
    if (v.size() <= n) return;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), v.end(), first);
    v.resize(n);
  };
  keep(overdue, allowance, older);
  keep(ready, allowance - overdue.size(), nearer);
  std::vector<std::size_t> out = std::move(overdue);
  out.insert(out.end(), ready.begin(), ready.end());
  std::sort(out.begin(), out.end(), nearer);
  return out;
}

void ViewerMoveBudget::_settleNextDue(std::int64_t step, const Limits& limits) {
  // One that waited, or was ready beyond the step's allowance, is looked at
  // again at the next step.
  _nextDue = std::numeric_limits<std::int64_t>::max();
  for (const Held& h : _held) {
    _nextDue = std::min(_nextDue, std::max(step + 1, std::min(h.readyAt, h.since + limits.longestHoldSteps)));
  }
  // An empty store: none goes before it holds one again.
  if (limits.farBurst > 0 && !_held.empty() && _store < 1) {
    const double perStep = static_cast<double>(limits.farPerStep) /
                           static_cast<double>(std::max<std::int64_t>(limits.farRefillSteps, 1));
    if (perStep > 0) {
      _nextDue = std::max(_nextDue, step + static_cast<std::int64_t>(std::ceil((1 - _store) / perStep)));
    }
  }
}

void ViewerMoveBudget::_eraseAt(std::size_t index) {
  _at[_held[index].slot] = 0;
  if (index + 1 != _held.size()) {
    _held[index] = std::move(_held.back());
    _at[_held[index].slot] = static_cast<std::uint32_t>(index + 1);
  }
  _held.pop_back();
}

void ViewerMoveBudget::forget(std::uint32_t subjectSlot) {
  if (subjectSlot >= _at.size()) return;
  _sentAt[subjectSlot] = 0;
  if (_at[subjectSlot] == 0) return;
  _eraseAt(_at[subjectSlot] - 1);
}

void ViewerMoveBudget::clear() {
  _held.clear();
  _nextDue = std::numeric_limits<std::int64_t>::max();
  _filledAt.reset();
  std::fill(_at.begin(), _at.end(), 0);
  std::fill(_sentAt.begin(), _sentAt.end(), 0);
}

bool ViewerMoveBudget::holds(std::uint32_t subjectSlot) const noexcept {
  return subjectSlot < _at.size() && _at[subjectSlot] != 0;
}

}  // namespace quill::sim
