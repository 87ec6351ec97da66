/*
 * Turns recognised taps and drags into events for the components of a game, and formats those
 * events as text. A press or drag start is delivered by position, and each receiver it reaches is
 * stored in _records with its pointer or drag id. Later callbacks use these records to decide who
 * hears of a long press, lift, move, end or cancel. registerInputDispatchers creates the
 * dispatchers on demand, and their onMount connects them to the gesture recognizers. For drags, a
 * QuarryDragAdapter stands between recognizer and dispatcher and carries the drag's id.
 */
#include "engine/events/dispatchers.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "engine/game/quarry_game.h"

namespace quill::engine {

// ---- event texts ----

const char* toString(PointerDeviceKind kind) {
  switch (kind) {
    case PointerDeviceKind::touch:
      return "PointerDeviceKind.touch";
    case PointerDeviceKind::mouse:
      return "PointerDeviceKind.mouse";
    case PointerDeviceKind::stylus:
      return "PointerDeviceKind.stylus";
    case PointerDeviceKind::invertedStylus:
      return "PointerDeviceKind.invertedStylus";
    case PointerDeviceKind::trackpad:
      return "PointerDeviceKind.trackpad";
    case PointerDeviceKind::unknown:
      return "PointerDeviceKind.unknown";
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "PointerDeviceKind.unknown";
}

Vector2 PositionEvent::canvasPosition() const {
  // Converted on first use and cached, so receivers that share one event do not repeat the
  // conversion.
  if (!_canvasPosition) _canvasPosition = _game->convertGlobalToLocalCoordinate(_devicePosition);
  return *_canvasPosition;
}

Vector2 DisplacementEvent::canvasStartPosition() const {
  if (!_canvasStart) _canvasStart = _game->convertGlobalToLocalCoordinate(_deviceStart);
  return *_canvasStart;
}

Vector2 DisplacementEvent::canvasEndPosition() const {
  if (!_canvasEnd) _canvasEnd = _game->convertGlobalToLocalCoordinate(_deviceEnd);
  return *_canvasEnd;
}

std::string TapDownEvent::toString() const {
  return "TapDownEvent(canvasPosition: " + engine::toString(canvasPosition()) +
         ", devicePosition: " + engine::toString(devicePosition()) + ", pointerId: " + std::to_string(pointerId) +
         ", deviceKind: " + engine::toString(deviceKind) + ")";
}

std::string TapUpEvent::toString() const {
  return "TapUpEvent(canvasPosition: " + engine::toString(canvasPosition()) +
         ", devicePosition: " + engine::toString(devicePosition()) + ", pointerId: " + std::to_string(pointerId) +
         ", deviceKind: " + engine::toString(deviceKind) + ")";
}

std::string TapCancelEvent::toString() const {
  return "TapCancelEvent(pointerId: " + std::to_string(pointerId) + ")";
}

std::string DragStartEvent::toString() const {
  return "DragStartEvent(canvasPosition: " + engine::toString(canvasPosition()) +
         ", devicePosition: " + engine::toString(devicePosition()) + ", pointedId: " + std::to_string(pointerId) +
         ", deviceKind: " + engine::toString(deviceKind) + ")";
}

std::string DragUpdateEvent::toString() const {
  std::ostringstream ts;
  ts << timestamp;
  // The two positions printed are where this step of the drag started; the delta tells how far it
  // went.
  return "DragUpdateEvent(devicePosition: " + engine::toString(deviceStartPosition()) +
         ", canvasPosition: " + engine::toString(canvasStartPosition()) + ", delta: " + engine::toString(localDelta()) +
         ", pointerId: " + std::to_string(pointerId) + ", timestamp: " + ts.str() + ")";
}

std::string DragEndEvent::toString() const {
  return "DragEndEvent(pointerId: " + std::to_string(pointerId) + ", velocity: " + engine::toString(velocity) + ")";
}

std::string DragCancelEvent::toString() const {
  return "DragCancelEvent(pointerId: " + std::to_string(pointerId) + ")";
}

// ---- taps ----

QuarryGame& MultiTapDispatcher::game() {
  QuarryGame* g = findGame();
  if (g == nullptr) throw std::logic_error("MultiTapDispatcher outside a game");
  return *g;
}

void MultiTapDispatcher::onMount() {
  // The callbacks below outlive this call and hold the dispatcher weakly, so the recognizer does
  // not keep it alive and a late callback does nothing. shared_from_this() needs the dispatcher to
  // be owned by a shared_ptr, as registerInputDispatchers arranges.
  std::weak_ptr<MultiTapDispatcher> self = std::static_pointer_cast<MultiTapDispatcher>(shared_from_this());
  game().gestureDetectors().add<MultiTapGestureRecognizer>([] { return std::make_shared<MultiTapGestureRecognizer>(); },
                                                           [self](MultiTapGestureRecognizer& r) {
                                                             r.allowedButtons = kPrimaryButton;
                                                             r.longTapDelay = TapConfig::longTapDelay;
                                                             r.onTapDown = [self](int p, const TapDownDetails& d) {
                                                               if (auto s = self.lock()) s->handleTapDown(p, d);
                                                             };
                                                             r.onTapUp = [self](int p, const TapUpDetails& d) {
                                                               if (auto s = self.lock()) s->handleTapUp(p, d);
                                                             };
                                                             r.onTapCancel = [self](int p) {
                                                               if (auto s = self.lock()) s->handleTapCancel(p);
                                                             };
                                                             r.onLongTapDown = [self](int p, const TapDownDetails& d) {
                                                               if (auto s = self.lock()) s->handleLongTapDown(p, d);
                                                             };
                                                             r.onTap = [](int) {};
                                                           });
}

void MultiTapDispatcher::onRemove() {
  QuarryGame& g = game();
  g.gestureDetectors().remove<MultiTapGestureRecognizer>();
  // With the key gone, the next tap component to register gets a new dispatcher instead of finding
  // this removed one.
  g.unregisterKey(MultiTapDispatcherKey);
}

void MultiTapDispatcher::handleTapDown(int pointerId, const TapDownDetails& details) {
  // game() throws when there is no game, so the later dereference of findGame() is not reached
  // without one.
  TapDownEvent event(pointerId, game(), details);
  event.deliverAtPoint<TapCallbacks>(*findGame(), [&](TapCallbacks& receiver, Component& c) {
    // Recorded before the callback runs, so a cancel raised from inside it already finds the
    // record. The shared pointer keeps the component alive until the lift or cancel, which the raw
    // receiver pointer into it depends on. Two fingers on one component make two records.
    _records.push_back({pointerId, c.shared_from_this(), &receiver});
    receiver.onTapDown(event);
  });
}

void MultiTapDispatcher::handleLongTapDown(int pointerId, const TapDownDetails& details) {
  TapDownEvent event(pointerId, game(), details);
  event.deliverAtPoint<TapCallbacks>(
      *findGame(),
      [&](TapCallbacks& receiver, Component& c) {
        for (const auto& r : _records) {
          // A component under the pointer that did not receive the press has no record and is
          // passed over.
          if (r.pointerId == pointerId && r.component.get() == &c) {
            receiver.onLongTapDown(event);
            return;
          }
        }
      },
      true);
}

void MultiTapDispatcher::handleTapUp(int pointerId, const TapUpDetails& details) {
  TapUpEvent event(pointerId, game(), details);
  event.deliverAtPoint<TapCallbacks>(
      *findGame(),
      [&](TapCallbacks& receiver, Component& c) {
        for (auto it = _records.begin(); it != _records.end(); ++it) {
          if (it->pointerId == pointerId && it->component.get() == &c) {
            // Keeps the component alive through onTapUp once its record is erased.
            const auto hold = it->component;
            // Erased before the call: the handler may change _records, and the cancel pass below
            // must not find this receiver again.
            _records.erase(it);
            receiver.onTapUp(event);
            return;
          }
        }
      },
      true);
  // The rest of this pointer's records were not under the lift point.
  std::vector<TaggedComponent<TapCallbacks>> left;
  // If pointer 3 pressed A and B and lifts over A alone, A has had its onTapUp and B is cancelled
  // here. Records are moved out before any handler runs, so handlers can change _records freely.
  std::erase_if(_records, [&](const TaggedComponent<TapCallbacks>& r) {
    if (r.pointerId != pointerId) return false;
    left.push_back(r);
    return true;
  });
  for (auto& r : left) {
    TapCancelEvent cancel = event.toTapCancel();
    r.receiver->onTapCancel(cancel);
  }
}

void MultiTapDispatcher::handleTapCancel(int pointerId) {
  std::vector<TaggedComponent<TapCallbacks>> cancelled;
  // Same order as after a lift: collect and erase first, then call. The copies in `cancelled` keep
  // the components alive meanwhile.
  std::erase_if(_records, [&](const TaggedComponent<TapCallbacks>& r) {
    if (r.pointerId != pointerId) return false;
    cancelled.push_back(r);
    return true;
  });
  for (auto& r : cancelled) {
    TapCancelEvent event(pointerId);
    r.receiver->onTapCancel(event);
  }
}

// ---- drags ----

QuarryGame& MultiDragDispatcher::game() {
  QuarryGame* g = findGame();
  if (g == nullptr) throw std::logic_error("MultiDragDispatcher outside a game");
  return *g;
}

void MultiDragDispatcher::onMount() {
  std::weak_ptr<MultiDragDispatcher> self = std::static_pointer_cast<MultiDragDispatcher>(shared_from_this());
  game().gestureDetectors().add<ImmediateMultiDragGestureRecognizer>(
      [] { return std::make_shared<ImmediateMultiDragGestureRecognizer>(); },
      [self](ImmediateMultiDragGestureRecognizer& r) {
        r.allowedButtons = kPrimaryButton;
        r.onStart = [self](Vector2 position, PointerDeviceKind kind) -> std::unique_ptr<Drag> {
          // Each drag gets its own adapter and therefore its own id, which keeps simultaneous
          // drags apart in _records. The start is delivered before the recognizer receives the
          // adapter.
          auto adapter = std::make_unique<QuarryDragAdapter>(self);
          adapter->start(position, kind);
          return adapter;
        };
      });
}

void MultiDragDispatcher::onRemove() {
  QuarryGame& g = game();
  g.gestureDetectors().remove<ImmediateMultiDragGestureRecognizer>();
  // Frees the key so that a later drag component can bring up a new dispatcher.
  g.unregisterKey(MultiDragDispatcherKey);
}

void MultiDragDispatcher::handleDragStart(int dragId, const DragStartDetails& details) {
  DragStartEvent event(dragId, game(), details);
  event.deliverAtPoint<DragCallbacks>(*findGame(), [&](DragCallbacks& receiver, Component& c) {
    // This record ties the component to the drag: it gets the updates and the end even after the
    // pointer has left its area.
    _records.push_back({dragId, c.shared_from_this(), &receiver});
    receiver.onDragStart(event);
  });
}

void MultiDragDispatcher::handleDragUpdate(int dragId, const DragUpdateDetails& details) {
  DragUpdateEvent event(dragId, game(), details);
  std::vector<const Component*> updated;
  event.deliverAtPoint<DragCallbacks>(
      *findGame(),
      [&](DragCallbacks& receiver, Component& c) {
        for (const auto& r : _records) {
          if (r.pointerId == dragId && r.component.get() == &c) {
            // Noted before the call, so the second pass skips this component whatever its handler
            // does to the records.
            updated.push_back(&c);
            receiver.onDragUpdate(event);
            return;
          }
        }
      },
      true);
  // Holders that the walk did not reach still get every update once.
  const auto holders = _records;
  // Walks a copy, since a handler may start or end drags and so change _records. If A and B hold
  // the drag and only A is under the pointer, A was served above and B is served here.
  for (const auto& r : holders) {
    if (r.pointerId != dragId) continue;
    if (std::find(updated.begin(), updated.end(), r.component.get()) != updated.end()) continue;
    r.receiver->onDragUpdate(event);
  }
}

void MultiDragDispatcher::handleDragEnd(int dragId, const DragEndDetails& details) {
  std::vector<TaggedComponent<DragCallbacks>> ended;
  // The end needs no hit test: all holders of this drag get it, wherever the pointer was released.
  // Their records are gone before the first handler runs.
  std::erase_if(_records, [&](const TaggedComponent<DragCallbacks>& r) {
    if (r.pointerId != dragId) return false;
    ended.push_back(r);
    return true;
  });
  for (auto& r : ended) {
    DragEndEvent event(dragId, details);
    r.receiver->onDragEnd(event);
  }
}

void MultiDragDispatcher::handleDragCancel(int dragId) {
  std::vector<TaggedComponent<DragCallbacks>> cancelled;
  std::erase_if(_records, [&](const TaggedComponent<DragCallbacks>& r) {
    if (r.pointerId != dragId) return false;
    cancelled.push_back(r);
    return true;
  });
  for (auto& r : cancelled) {
    // A new event for each receiver, so nothing a handler does to it reaches the next one.
    DragCancelEvent event(dragId);
    r.receiver->onDragCancel(event);
  }
}

namespace {
// Shared by the adapters of all dispatchers, so ids do not restart when a dispatcher is replaced.
int nextDragId = 1;
}  // namespace

void QuarryDragAdapter::start(Vector2 globalPosition, PointerDeviceKind kind) {
  // A negative id means that none has been assigned; a repeated start keeps the first id, which
  // later calls use to find the records.
  if (_dragId < 0) _dragId = nextDragId++;
  if (auto d = _dispatcher.lock()) d->handleDragStart(_dragId, {globalPosition, 0, kind});
}

void QuarryDragAdapter::update(const DragUpdateDetails& details) {
  if (auto d = _dispatcher.lock()) d->handleDragUpdate(_dragId, details);
}

void QuarryDragAdapter::end(const DragEndDetails& details) {
  if (auto d = _dispatcher.lock()) d->handleDragEnd(_dragId, details);
}

void QuarryDragAdapter::cancel() {
  if (auto d = _dispatcher.lock()) d->handleDragCancel(_dragId);
}

// ---- dispatcher creation ----

namespace detail {

void registerInputDispatchers(Component& component) {
  // The checks are independent, so a component with both callback types brings up both
  // dispatchers.
  const bool taps = dynamic_cast<TapCallbacks*>(&component) != nullptr;
  const bool drags = dynamic_cast<DragCallbacks*>(&component) != nullptr;
  if (!taps && !drags) return;
  QuarryGame* game = component.findRootGame();
  // Outside a game there is nowhere to register, so the call has no effect.
  if (game == nullptr) return;
  // The key is what limits a game to one tap dispatcher, however many components ask for it.
  if (taps && !game->findByKey<Component>(MultiTapDispatcherKey)) {
    auto dispatcher = std::make_shared<MultiTapDispatcher>();
    // Registered before it is added, so the lookup above finds it for the next component even if
    // it has not mounted yet.
    game->registerKey(MultiTapDispatcherKey, dispatcher);
    game->add(dispatcher);
  }
  if (drags && !game->findByKey<Component>(MultiDragDispatcherKey)) {
    auto dispatcher = std::make_shared<MultiDragDispatcher>();
    game->registerKey(MultiDragDispatcherKey, dispatcher);
    game->add(dispatcher);
  }
}

}  // namespace detail

}  // namespace quill::engine
