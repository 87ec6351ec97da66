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
    // moves that went out: the ones between are replaced, not sent.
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

  // A move of the player in `subjectSlot`, `distanceTiles` from the viewer,
  // at `step`. True when it is to go out now; false when it is held.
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

  [[nodiscard]] std::size_t held() const noexcept { return _held.size(); }
  [[nodiscard]] bool holds(std::uint32_t subjectSlot) const noexcept;

 private:
  struct Held {
    std::uint32_t slot = 0;
    std::int64_t distance = 0;
    std::int64_t since = 0;
    std::int64_t readyAt = 0;
    Text text;
  };
  std::vector<Held> _held;
  // Index of each slot's held move in _held, plus one; 0 for none.
  std::vector<std::uint32_t> _at;
  // The step each slot's last move went out, plus one; 0 for never.
  std::vector<std::int64_t> _sentAt;

  // `waiting[i]` says the held move at i stays held this step; at most
  // `allowance` go.
  std::vector<std::size_t> _releaseOrder(std::int64_t step, const Limits& limits, const std::vector<bool>& waiting,
                                         std::size_t allowance) const;
  // The allowance at `step`, the store filled for the steps since the last.
  std::size_t _fill(std::int64_t step, const Limits& limits);
  void _eraseAt(std::size_t index);
  // After a release at `step`: the first step at which a held one may go.
  void _settleNextDue(std::int64_t step, const Limits& limits);
  // No held one may go before this step: a viewer's release is skipped
  // until then. Never later than the truth (a forgotten one may leave it
  // early, which costs one look).
  std::int64_t _nextDue = std::numeric_limits<std::int64_t>::max();
  // The store of a budget with a burst, and the step it was last filled
  // (none yet: it starts full).
  double _store = 0;
  std::optional<std::int64_t> _filledAt;
};

template <class Holds, class Waits>
std::vector<ViewerMoveBudget::Text> ViewerMoveBudget::release(std::int64_t step, const Limits& limits,
                                                              Holds&& holds, Waits&& waits) {
  std::vector<Text> out;
  if (_held.empty() || step < _nextDue) return out;
  std::vector<bool> waiting(_held.size(), false);
  for (std::size_t i = 0; i < _held.size(); ++i) waiting[i] = waits(_held[i].slot);
  std::vector<std::size_t> order = _releaseOrder(step, limits, waiting, _fill(step, limits));
  if (limits.farBurst > 0) _store -= static_cast<double>(order.size());
  out.reserve(order.size());
  std::vector<std::uint32_t> slots;
  slots.reserve(order.size());
  for (std::size_t index : order) {
    if (holds(_held[index].slot)) out.push_back(_held[index].text);
    slots.push_back(_held[index].slot);
  }
  for (std::uint32_t slot : slots) {
    forget(slot);
    _sentAt[slot] = step + 1;
  }
  _settleNextDue(step, limits);
  return out;
}

}  // namespace quill::sim
