#include "sim/server/viewer_move_budget.h"

#include <algorithm>

namespace quill::sim {

void ViewerMoveBudget::_grow(std::uint32_t slot) {
  if (slot < _nodes.size()) return;
  // Slots are few and reused, so the arrays grow to the highest one seen,
  // a word of bits at a time, and no further.
  const std::size_t size = (static_cast<std::size_t>(slot) / 64 + 1) * 64;
  _nodes.reserve(size);
  _nodes.resize(size);
  _bits.resize(size / 64, 0);
}

void ViewerMoveBudget::_moveBase(std::int64_t step) {
  // A step is kept a quarter of the range after the base: a little earlier
  // ones count as well, and the base moves once in 2^14 steps (about 14
  // minutes), which reads the nodes once.
  constexpr std::int64_t kQuarter = kQuarterSteps;
  if (!_baseSet) {
    _base = step - kQuarter;
    _baseSet = true;
    return;
  }
  const std::int64_t local = step - _base;
  if (local >= 0 && local < 3 * kQuarter) return;
  const std::int64_t delta = (step - kQuarter) - _base;
  // The held ones from before the new base are long overdue: all that is
  // read of them is which was held first, so they keep their order (and
  // which were held at one step) just below it.
  std::vector<std::pair<std::uint32_t, std::int64_t>> older;
  std::vector<std::int64_t> steps;
  for (std::uint32_t at = _head; at != kNone; at = _nodes[at].next) {
    Node& n = _nodes[at];
    const std::int64_t moved = n.since - delta;
    if (moved < 0) {
      older.emplace_back(at, moved);
      steps.push_back(moved);
    } else {
      n.since = static_cast<std::int16_t>(std::min(moved, 4 * kQuarter - 1));
    }
  }
  std::sort(steps.begin(), steps.end());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  for (const auto& [slot, moved] : older) {
    const auto rank = std::lower_bound(steps.begin(), steps.end(), moved) - steps.begin();
    // More held steps than 16 bits count below the base (a view of tens of
    // thousands) share the lowest: all of them are long overdue.
    _nodes[slot].since = static_cast<std::int16_t>(
        std::max<std::ptrdiff_t>(rank - static_cast<std::ptrdiff_t>(steps.size()), -(kQuarter * 4)));
  }
  _base += delta;
}

bool ViewerMoveBudget::offer(std::uint32_t subjectSlot, std::int64_t distanceTiles, const Text& text,
                             std::int64_t step, const Limits& limits) {
  // The latest is kept even for a move that goes out at once: another
  // viewer sharing it may hold this player, and must not be let out an
  // older move after it.
  std::vector<Text>& latest = _latest->texts;
  if (subjectSlot >= latest.size()) latest.resize(std::max<std::size_t>(subjectSlot + 1, latest.size() * 2));
  if (latest[subjectSlot] != text) latest[subjectSlot] = text;
  if (distanceTiles <= limits.nearTiles) {
    // Its own move supersedes one held from farther off.
    if (holds(subjectSlot)) _unlink(subjectSlot);
    return true;
  }
  // The newer move starts where the held one ended: the figure loses
  // nothing it needs, and keeps its place in the queue.
  if (holds(subjectSlot)) return false;
  // A slot no node can link to is not held.
  if (subjectSlot >= kMaxSlots) return true;
  _grow(subjectSlot);
  _moveBase(step);
  const std::int64_t now = _local(step);
  // One whose last move went out longer than an interval ago is ready now,
  // as one never let out is.
  const Sent* sent = _sentOf(subjectSlot);
  const std::int64_t readyAt =
      sent == nullptr ? now : _local(sent->step) + std::min(limits.farIntervalSteps, kMaxIntervalSteps);
  _link(subjectSlot, distanceTiles, now, readyAt);
  _nextDue = std::min(_nextDue, std::min(_global(readyAt), step + limits.longestHoldSteps));
  return false;
}

void ViewerMoveBudget::_link(std::uint32_t slot, std::int64_t distance, std::int64_t since, std::int64_t readyAt) {
  Node& n = _nodes[slot];
  // A view is a few dozen tiles across and an interval a few steps: the
  // clamps keep the order of everything a viewer is sent.
  constexpr std::int64_t kFar = std::numeric_limits<std::uint8_t>::max();
  n.since = static_cast<std::int16_t>(since);
  n.distance = static_cast<std::uint8_t>(std::clamp<std::int64_t>(distance, 0, kFar));
  n.readyAfter = static_cast<std::uint8_t>(std::clamp<std::int64_t>(readyAt - since, 0, kMaxIntervalSteps));
  // Moves are offered in the order of their steps, so a new one goes last;
  // one offered for an earlier step is put where its step puts it.
  std::uint32_t after = _tail;
  while (after != kNone && _nodes[after].since > since) after = _nodes[after].prev;
  n.prev = static_cast<Link>(after);
  n.next = static_cast<Link>(after == kNone ? _head : _nodes[after].next);
  if (n.next == kNone) {
    _tail = slot;
  } else {
    _nodes[n.next].prev = static_cast<Link>(slot);
  }
  if (after == kNone) {
    _head = slot;
  } else {
    _nodes[after].next = static_cast<Link>(slot);
  }
  _bits[slot / 64] |= std::uint64_t{1} << (slot % 64);
  ++_count;
}

void ViewerMoveBudget::_unlink(std::uint32_t slot) {
  Node& n = _nodes[slot];
  if (n.prev == kNone) {
    _head = n.next;
  } else {
    _nodes[n.prev].next = n.next;
  }
  if (n.next == kNone) {
    _tail = n.prev;
  } else {
    _nodes[n.next].prev = n.prev;
  }
  n.prev = n.next = kNone;
  _bits[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
  --_count;
}

std::size_t ViewerMoveBudget::_fill(std::int64_t step, const Limits& limits) {
  if (limits.farBurst == 0) return limits.farPerStep;
  const std::int64_t per = std::max<std::int64_t>(limits.farRefillSteps, 1);
  const std::int64_t full = static_cast<std::int64_t>(limits.farBurst) * per;
  if (!_filledAt) {
    _store = full;
  } else if (step > *_filledAt) {
    _store = std::min(full, _store + (step - *_filledAt) * static_cast<std::int64_t>(limits.farPerStep));
  }
  _filledAt = step;
  return static_cast<std::size_t>(std::max<std::int64_t>(0, _store / per));
}

std::size_t ViewerMoveBudget::allowanceAt(std::int64_t step, const Limits& limits) const noexcept {
  if (limits.farBurst == 0) return limits.farPerStep;
  const std::int64_t per = std::max<std::int64_t>(limits.farRefillSteps, 1);
  const std::int64_t full = static_cast<std::int64_t>(limits.farBurst) * per;
  std::int64_t store = full;
  if (_filledAt) {
    store = step > *_filledAt
                ? std::min(full, _store + (step - *_filledAt) * static_cast<std::int64_t>(limits.farPerStep))
                : _store;
  }
  return static_cast<std::size_t>(std::max<std::int64_t>(0, store / per));
}

std::int64_t ViewerMoveBudget::_storeReadyAt(std::int64_t step, const Limits& limits) const {
  const std::int64_t per = std::max<std::int64_t>(limits.farRefillSteps, 1);
  if (limits.farBurst == 0 || _store >= per) return step;
  if (limits.farPerStep == 0) return std::numeric_limits<std::int64_t>::max();
  const auto fill = static_cast<std::int64_t>(limits.farPerStep);
  return step + (per - _store + fill - 1) / fill;
}

const ViewerMoveBudget::Sent* ViewerMoveBudget::_sentOf(std::uint32_t slot) const noexcept {
  for (const Sent& s : _sent) {
    if (s.slot == slot) return &s;
  }
  return nullptr;
}

void ViewerMoveBudget::_markSent(const std::vector<std::uint32_t>& slots, std::int64_t step, const Limits& limits) {
  const std::int64_t interval = std::min(limits.farIntervalSteps, kMaxIntervalSteps);
  std::erase_if(_sent, [&](const Sent& s) { return s.step + interval <= step; });
  for (const std::uint32_t slot : slots) {
    const auto it = std::find_if(_sent.begin(), _sent.end(), [slot](const Sent& s) { return s.slot == slot; });
    if (it != _sent.end()) {
      it->step = step;
    } else {
      _sent.push_back({slot, step});
    }
  }
}

void ViewerMoveBudget::forget(std::uint32_t subjectSlot) {
  std::erase_if(_sent, [subjectSlot](const Sent& s) { return s.slot == subjectSlot; });
  if (subjectSlot >= _nodes.size()) return;
  if (holds(subjectSlot)) _unlink(subjectSlot);
}

void ViewerMoveBudget::clear() {
  while (_head != kNone) _unlink(_head);
  _nextDue = std::numeric_limits<std::int64_t>::max();
  _filledAt.reset();
  _sent.clear();
}

}  // namespace quill::sim
