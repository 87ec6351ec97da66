/*
 * Turns raw pointer events into tap callbacks and drag objects, with one map entry per pointer
 * from its press to its release or cancellation. A press with the allowed buttons makes the entry,
 * and later events for a pointer without one are ignored. The tap recognizer reports at once and
 * gives up when the pointer strays, while the drag recognizer stays silent until then. Entries
 * leave the map before the closing callback runs, so that callback finds the gesture already over.
 */
#include "engine/events/recognizers.h"

#include <algorithm>

namespace quill::engine {

void MultiTapGestureRecognizer::addPointer(const PointerEventData& down) {
  // A pointer that goes down again never came up (its release went to a
  // window or dialog that took the mouse): its old tap is cancelled, not
  // left for a release that will not come.
  handlePointerCancel(down.pointer);
  if (down.buttons != allowedButtons) return;
  _pointers[down.pointer] = {down.position, down.timestamp, down.kind, false};
  if (onTapDown) onTapDown(down.pointer, {down.position, down.kind});
}

void MultiTapGestureRecognizer::handlePointerMove(const PointerEventData& move) {
  const auto it = _pointers.find(move.pointer);
  if (it == _pointers.end()) return;
  // Measured straight from the press point, not along the path: 10 pixels out and back remains a
  // tap, and so does a distance of exactly 18.
  if ((move.position - it->second.initial).length() > kTouchSlop) {
    _pointers.erase(it);
    if (onTapCancel) onTapCancel(move.pointer);
  }
}

void MultiTapGestureRecognizer::handlePointerUp(const PointerEventData& up) {
  const auto it = _pointers.find(up.pointer);
  if (it == _pointers.end()) return;
  const PointerDeviceKind kind = it->second.kind;
  _pointers.erase(it);
  if (onTapUp) onTapUp(up.pointer, {up.position, kind});
  if (onTap) onTap(up.pointer);
}

void MultiTapGestureRecognizer::handlePointerCancel(int pointer) {
  // A pointer that is not tracked cancels silently, which lets addPointer call this on every
  // press.
  if (_pointers.erase(pointer) > 0 && onTapCancel) onTapCancel(pointer);
}

void MultiTapGestureRecognizer::advanceTime(double now) {
  if (longTapDelay <= 0) return;
  // Due pointers are collected first because a callback may add or remove pointers, which could
  // invalidate an iteration over the map.
  std::vector<std::pair<int, TapDownDetails>> due;
  for (auto& [pointer, t] : _pointers) {
    if (!t.longTapFired && now - t.downTime >= longTapDelay) {
      t.longTapFired = true;
      due.push_back({pointer, {t.initial, t.kind}});
    }
  }
  for (const auto& [pointer, details] : due) {
    if (onLongTapDown) onLongTapDown(pointer, details);
  }
}

// With a delay of 0.3, presses at 1.0 and 1.2 give 1.3, then 1.5 once the first has fired.
std::optional<double> MultiTapGestureRecognizer::nextDeadline() const {
  if (longTapDelay <= 0) return std::nullopt;
  std::optional<double> next;
  for (const auto& [pointer, t] : _pointers) {
    if (t.longTapFired) continue;
    const double at = t.downTime + longTapDelay;
    if (!next || at < *next) next = at;
  }
  return next;
}

void ImmediateMultiDragGestureRecognizer::addPointer(const PointerEventData& down) {
  // As for taps: the drag of a pointer that never came up ends as cancelled.
  handlePointerCancel(down.pointer);
  if (down.buttons != allowedButtons) return;
  Tracked t;
  t.initial = down.position;
  t.last = down.position;
  t.kind = down.kind;
  t.samples.push_back({down.timestamp, down.position});
  _pointers[down.pointer] = std::move(t);
}

void ImmediateMultiDragGestureRecognizer::handlePointerMove(const PointerEventData& move) {
  const auto it = _pointers.find(move.pointer);
  if (it == _pointers.end()) return;
  Tracked& t = it->second;
  const Vector2 delta = move.position - t.last;
  t.last = move.position;
  t.samples.push_back({move.timestamp, move.position});
  // Only the last 100 ms count for the release velocity.
  std::erase_if(t.samples, [&](const Sample& s) { return move.timestamp - s.time > 0.1; });
  if (!t.accepted) {
    // Moves of 10 and 10 pixels in one direction add up to 20, past the slop of 18. The drag then
    // starts at the press point and its first update carries all 20, so no movement is lost.
    t.pendingDelta += delta;
    if (t.pendingDelta.length() <= kTouchSlop) return;
    t.accepted = true;
    if (onStart) t.drag = onStart(t.initial, t.kind);
    // onStart may have changed the pointers; look the pointer up again.
    const auto again = _pointers.find(move.pointer);
    if (again == _pointers.end() || !again->second.drag) return;
    again->second.drag->update({move.position, again->second.pendingDelta, move.timestamp});
    return;
  }
  if (t.drag) t.drag->update({move.position, delta, move.timestamp});
}

Vector2 ImmediateMultiDragGestureRecognizer::velocityOf(const Tracked& t) {
  if (t.samples.size() < 2) return {};
  const Sample& first = t.samples.front();
  const Sample& last = t.samples.back();
  const double span = last.time - first.time;
  // Samples with equal times would divide by zero, so they give no velocity.
  if (!(span > 0)) return {};
  return (last.position - first.position) / span;
}

void ImmediateMultiDragGestureRecognizer::handlePointerUp(const PointerEventData& up) {
  const auto it = _pointers.find(up.pointer);
  if (it == _pointers.end()) return;
  Tracked t = std::move(it->second);
  _pointers.erase(it);
  // The release is sampled before old samples are dropped, so a pointer held still for over 100 ms
  // keeps only this one and ends with zero velocity.
  t.samples.push_back({up.timestamp, up.position});
  std::erase_if(t.samples, [&](const Sample& s) { return up.timestamp - s.time > 0.1; });
  if (t.drag) t.drag->end({velocityOf(t)});
}

void ImmediateMultiDragGestureRecognizer::handlePointerCancel(int pointer) {
  const auto it = _pointers.find(pointer);
  if (it == _pointers.end()) return;
  Tracked t = std::move(it->second);
  _pointers.erase(it);
  if (t.drag) t.drag->cancel();
}

}  // namespace quill::engine
