#pragma once
// Which other players' moves one viewer is sent at a step. In a crowd most
// of what a client is written is the walking of players at the edge of its
// view, a few steps apart; it draws them as well from their latest move a
// little later. So the moves of players near the viewer go out at the step
// they happen, and those further off are held, one latest move a player
// (a newer one replaces the older: it starts where the older ended, so the
// figure is still drawn where it truly is), let out no oftener than an
// interval for each player, a few a step: first those held past a bound,
// longest held first, then the nearest. The few a step bound what a crowd
// costs a viewer however large it is; the bound's turn makes sure each
// player's latest move goes out (within the bound while the crowd's held
// ones fit the allowance, in its turn after the others held longer when
// they do not).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

class ViewerMoveBudget {
 public:
  struct Limits {
    // Within this many tiles a move goes out at once, however many there are.
    std::int64_t nearTiles = 6;
    // Held moves of farther players let out a step, at most.
    std::size_t farPerStep = 6;
    // A farther player's move waits this many steps after the last of its
    // moves that went out: the ones between are replaced, not sent. At most
    // kMaxIntervalSteps.
    std::int64_t farIntervalSteps = 4;
    // A move held this many steps goes before any other not held as long.
    std::int64_t longestHoldSteps = 10;
    // With a burst the allowance is a store of at most this many, filled by
    // farPerStep every farRefillSteps steps: a quiet view spends it at once,
    // a crowded one at the pace it fills. 0: farPerStep each step.
    std::size_t farBurst = 0;
    std::int64_t farRefillSteps = 1;
  };

  using Text = std::shared_ptr<const std::string>;

  // Each player's latest move, by slot. The viewers of a crowd can share
  // one: a move offered to hundreds of viewers is then written once, and a
  // viewer that holds the player already touches nothing but its own bit.
  struct Latest {
    std::vector<Text> texts;
  };

  ViewerMoveBudget() : _latest(std::make_shared<Latest>()) {}
  // Shares `latest` with the other budgets given it; every move of a
  // player must then be offered to each of them that holds the player.
  explicit ViewerMoveBudget(std::shared_ptr<Latest> latest) : _latest(std::move(latest)) {}

  // A move of the player in `subjectSlot`, `distanceTiles` from the viewer,
  // at `step`. True when it is to go out now; false when it is held (the
  // distance it is let out by is the one of when it was first held).
  bool offer(std::uint32_t subjectSlot, std::int64_t distanceTiles, const Text& text, std::int64_t step,
             const Limits& limits);

  // The held moves to go out at `step`, nearest first (the longest held
  // first among equals), each taken out of the budget. `holds(slot)` says
  // whether the viewer still holds that player: a move of one it was told
  // is gone is dropped.
  template <class Holds>
  std::vector<Text> release(std::int64_t step, const Limits& limits, Holds&& holds) {
    return release(step, limits, holds, [](std::uint32_t) { return false; });
  }
  // As above; a held one whose `waits(slot)` is true stays held this step,
  // counted against neither the allowance nor the bound (a pose waits for
  // the move that brings its player to where it was drawn).
  template <class Holds, class Waits>
  std::vector<Text> release(std::int64_t step, const Limits& limits, Holds&& holds, Waits&& waits);

  // Drops a player's held move and what went out of it: the viewer was told
  // it left, or it was placed again by a whole snapshot.
  void forget(std::uint32_t subjectSlot);
  void clear();

  [[nodiscard]] std::size_t held() const noexcept { return _count; }
  // How many held moves the store would let out at `step`, spending none.
  [[nodiscard]] std::size_t allowanceAt(std::int64_t step, const Limits& limits) const noexcept;
  // Slots from this one on are never held: their moves go out at once.
  static constexpr std::uint32_t kMaxSlots = 0xFFFF;
  // The longest interval a node counts; a longer one is taken as this.
  static constexpr std::int64_t kMaxIntervalSteps = 0xFF;

  [[nodiscard]] bool holds(std::uint32_t subjectSlot) const noexcept {
    return subjectSlot / 64 < _bits.size() && ((_bits[subjectSlot / 64] >> (subjectSlot % 64)) & 1U) != 0;
  }

 private:
  using Link = std::uint16_t;
  static constexpr Link kNone = 0xFFFF;
  // A held move, by its player's slot, in a list in the order they were
  // first held: the ones held longest are at its head, so the release of a
  // crowd reads only the few it lets out, not every one held.
  // A viewer has a node for every player of a crowd, in two budgets (its
  // moves and its poses): at a thousand players those were most of what a
  // player cost the shard, so a node is kept to 8 bytes: its links are slots
  // (below kMaxSlots), and its step counts in 16 bits from the budget's
  // `_base`, which moves on with the steps (see _moveBase). The distance in
  // tiles is clamped to 255 (a view is a few dozen tiles across), and when
  // its interval is up is kept as steps after `since` (one whose interval
  // was up when it was held is ready at once, as it is at any step from
  // `since` on; an interval is at most kMaxIntervalSteps). When a player's
  // last move went out is needed only until its interval is up, so it is
  // kept for the few let out that recently (`_sent`), not in every node.
  struct Node {
    Link prev = kNone, next = kNone;
    std::int16_t since = 0;
    std::uint8_t distance = 0;
    std::uint8_t readyAfter = 0;
    [[nodiscard]] std::int64_t readyAt() const noexcept {
      return static_cast<std::int64_t>(since) + static_cast<std::int64_t>(readyAfter);
    }
  };
  static_assert(sizeof(Node) == 8);
  // The step a slot's last move went out, while its interval may not be up.
  struct Sent {
    std::uint32_t slot = 0;
    std::int64_t step = 0;
  };
  std::vector<Sent> _sent;
  [[nodiscard]] const Sent* _sentOf(std::uint32_t slot) const noexcept;
  // Keeps when the slots let out at `step` went, and drops the ones whose
  // interval is up by then.
  void _markSent(const std::vector<std::uint32_t>& slots, std::int64_t step, const Limits& limits);
  std::shared_ptr<Latest> _latest;
  std::vector<Node> _nodes;
  // Which slots are held, read for every move of a crowd: a few lines a
  // viewer, where the nodes are many.
  std::vector<std::uint64_t> _bits;
  std::uint32_t _head = kNone, _tail = kNone;
  // A node's steps lie in [0, 4 * kQuarterSteps) after the base, the ones
  // held from before it just below.
  static constexpr std::int64_t kQuarterSteps = std::int64_t{1} << 13;
  std::size_t _count = 0;
  // The step the nodes' steps count from, set by the first offered.
  std::int64_t _base = 0;
  bool _baseSet = false;
  // Moves the base on when `step` nears the end of what a node can count.
  void _moveBase(std::int64_t step);
  [[nodiscard]] std::int64_t _local(std::int64_t step) const noexcept { return step - _base; }
  [[nodiscard]] std::int64_t _global(std::int64_t local) const noexcept {
    return local == std::numeric_limits<std::int64_t>::max() ? local : _base + local;
  }

  void _grow(std::uint32_t slot);
  void _link(std::uint32_t slot, std::int64_t distance, std::int64_t since, std::int64_t readyAt);
  void _unlink(std::uint32_t slot);
  // The allowance at `step`, the store filled for the steps since the last.
  std::size_t _fill(std::int64_t step, const Limits& limits);
  // The first step the store holds one again, or `step` when it does now.
  [[nodiscard]] std::int64_t _storeReadyAt(std::int64_t step, const Limits& limits) const;
  // The slots to let out at `step`, at most `allowance`, nearest first;
  // sets when the next may go.
  template <class Waits>
  std::vector<std::uint32_t> _releaseOrder(std::int64_t step, const Limits& limits, Waits&& waits,
                                           std::size_t allowance);
  // No held one may go before this step: a viewer's release is skipped
  // until then. Never later than the truth (a forgotten one may leave it
  // early, which costs one look).
  std::int64_t _nextDue = std::numeric_limits<std::int64_t>::max();
  // The store of a budget with a burst, in shares of a move (farRefillSteps
  // to one, each step adds farPerStep; counted whole, so it never drifts),
  // and the step it was last filled (none yet: it starts full).
  std::int64_t _store = 0;
  std::optional<std::int64_t> _filledAt;
};

template <class Waits>
std::vector<std::uint32_t> ViewerMoveBudget::_releaseOrder(std::int64_t step, const Limits& limits, Waits&& waits,
                                                           std::size_t allowance) {
  const auto nearer = [&](std::uint32_t a, std::uint32_t b) {
    const Node &x = _nodes[a], &y = _nodes[b];
    if (x.distance != y.distance) return x.distance < y.distance;
    if (x.since != y.since) return x.since < y.since;
    return a < b;
  };
  const auto older = [&](std::uint32_t a, std::uint32_t b) {
    if (_nodes[a].since != _nodes[b].since) return _nodes[a].since < _nodes[b].since;
    return nearer(a, b);
  };
  const auto keep = [](std::vector<std::uint32_t>& v, std::size_t n, const auto& first) {
    if (v.size() <= n) return;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), v.end(), first);
    v.resize(n);
  };
  // The ones held too long go first, longest held first: the list's head,
  // read up to the allowance and the rest of the last step's group held as
  // long (they are told apart by distance).
  // The nodes count their steps from the base.
  const std::int64_t now = _local(step);
  std::vector<std::uint32_t> out;
  std::uint32_t at = _head;
  for (; at != kNone && now - _nodes[at].since >= limits.longestHoldSteps; at = _nodes[at].next) {
    if (out.size() >= allowance && _nodes[at].since != _nodes[out.back()].since) break;
    if (!waits(at)) out.push_back(at);
  }
  keep(out, allowance, older);
  if (out.size() < allowance) {
    // Room left: of those whose interval is up, the nearest. This reads
    // every one held from `at` on, which reading them all tells when the
    // next may go. The list is in the order they were first held and `at`
    // starts a group held as long, so those are the ones held no longer
    // than it: read in the order of their slots, which walks the nodes
    // straight through memory (following the list was a miss a node, and
    // a crowd's viewers come to this all at the same steps).
    std::vector<std::uint32_t> ready;
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    if (at != kNone) {
      const std::int64_t from = _nodes[at].since;
      for (std::size_t word = 0; word < _bits.size(); ++word) {
        for (std::uint64_t bits = _bits[word]; bits != 0; bits &= bits - 1) {
          const auto slot = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
          const Node& n = _nodes[slot];
          if (n.since < from) continue;
          if (now >= n.readyAt() && !waits(slot)) {
            ready.push_back(slot);
          } else {
            next = std::min(next, std::min(n.readyAt(), n.since + limits.longestHoldSteps));
          }
        }
      }
    }
    // The ones left ready, and an overdue one that waited, may go at the
    // next step.
    if (ready.size() > allowance - out.size()) next = now + 1;
    if (_head != kNone && now - _nodes[_head].since >= limits.longestHoldSteps) next = now + 1;
    keep(ready, allowance - out.size(), nearer);
    out.insert(out.end(), ready.begin(), ready.end());
    _nextDue = std::max(step + 1, _global(next));
  } else {
    // Overdue ones filled the allowance; more are likely held.
    _nextDue = step + 1;
  }
  std::sort(out.begin(), out.end(), nearer);
  return out;
}

template <class Holds, class Waits>
std::vector<ViewerMoveBudget::Text> ViewerMoveBudget::release(std::int64_t step, const Limits& limits,
                                                              Holds&& holds, Waits&& waits) {
  std::vector<Text> out;
  if (_count == 0 || step < _nextDue) return out;
  const std::size_t allowance = _fill(step, limits);
  if (allowance == 0) {
    _nextDue = std::max(step + 1, _storeReadyAt(step, limits));
    return out;
  }
  _moveBase(step);
  const std::vector<std::uint32_t> order = _releaseOrder(step, limits, waits, allowance);
  if (limits.farBurst > 0) {
    _store -= static_cast<std::int64_t>(order.size()) * std::max<std::int64_t>(limits.farRefillSteps, 1);
  }
  out.reserve(order.size());
  for (const std::uint32_t slot : order) {
    if (holds(slot)) out.push_back(_latest->texts[slot]);
    _unlink(slot);
  }
  _markSent(order, step, limits);
  if (_count == 0) {
    _nextDue = std::numeric_limits<std::int64_t>::max();
  } else {
    _nextDue = std::max(_nextDue, _storeReadyAt(step, limits));
  }
  return out;
}

}  // namespace quill::sim
