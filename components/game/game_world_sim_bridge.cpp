/*
 * Runs intents and frame time through a local world and hands the resulting events to handlers
 * kept by event kind. submitAndApply() and tick() both stop unless this side holds the authority,
 * then pass their batch to applyEvents(), which runs damage first, the rest next and the batch
 * hooks last.
 */
#include "components/game/game_world_sim_bridge.h"

#include <exception>

#include "components/game/solo_world.h"

namespace quill::client {

GameWorldSimBridge::GameWorldSimBridge(std::shared_ptr<SoloWorld> solo, Session session)
    : _solo(std::move(solo)), _session(std::move(session)) {}

GameWorldSimBridge::~GameWorldSimBridge() = default;

// A session without a linkConnected callback counts as offline.
bool GameWorldSimBridge::offline() const {
  return !_session.linkConnected || !_session.linkConnected();
}

// Without a local world there is nothing to run, whatever the session says. Otherwise the
// session's own answer, when it has one, outranks the offline rule.
bool GameWorldSimBridge::isSimAuthority() const {
  if (_solo == nullptr) return false;
  return _session.isSimAuthority ? _session.isSimAuthority() : offline();
}

std::string GameWorldSimBridge::actorIdForLocal() const {
  if (!offline() && _session.sessionActorId) {
    std::string id = _session.sessionActorId();
    if (!id.empty()) return id;
  }
  return kLocalActorId;
}

// The fixed local id keeps matching while a session id is in use, so events under either name are
// recognised.
bool GameWorldSimBridge::isLocalActor(const std::string& actorId) const {
  return actorId == kLocalActorId || actorId == actorIdForLocal();
}

std::vector<sim::SimEvent> GameWorldSimBridge::submitAndApply(const sim::SimIntent& intent) {
  if (!isSimAuthority()) return {};
  std::vector<sim::SimEvent> events = _solo->submit(intent);
  applyEvents(events);
  return events;
}

void GameWorldSimBridge::tick(double frameSeconds) {
  if (!isSimAuthority()) return;
  const std::vector<sim::SimEvent> events = _solo->frame(frameSeconds);
  applyEvents(events);
}

// A throwing handler is counted and its message kept, so the remaining handlers and events of the
// batch still run.
void GameWorldSimBridge::runGuarded(const Handler& handler, const sim::SimEvent& event) {
  try {
    handler(event);
  } catch (const std::exception& e) {
    ++_handlerFaults;
    _lastHandlerFault = std::string(event.tag()) + ": " + e.what();
  } catch (...) {
    ++_handlerFaults;
    _lastHandlerFault = std::string(event.tag()) + ": unknown fault";
  }
}

void GameWorldSimBridge::applyEvents(const std::vector<sim::SimEvent>& events) {
  if (events.empty()) return;
  // A handler may apply a nested batch (a submission from inside a handler),
  // so the order is built in a local copy of the reused buffer.
  std::vector<const sim::SimEvent*> ordered;
  ordered.swap(_ordered);
  ordered.clear();
  ordered.reserve(events.size());
  // Two passes keep the order within each group: X, damage 1, Y, damage 2 is handled as damage 1,
  // damage 2, X, Y. The pointers refer into the caller's vector, which must stay unchanged until
  // the handlers are done.
  for (const sim::SimEvent& e : events) {
    if (e.is<sim::EntityDamagedEvent>()) ordered.push_back(&e);
  }
  for (const sim::SimEvent& e : events) {
    if (!e.is<sim::EntityDamagedEvent>()) ordered.push_back(&e);
  }
  for (const sim::SimEvent* e : ordered) {
    for (const Handler& h : _handlers[static_cast<std::size_t>(e->kind())]) runGuarded(h, *e);
  }
  ordered.swap(_ordered);
  // Hooks run after all handlers and get the batch in its original order.
  for (const BatchHook& hook : _afterBatch) {
    try {
      hook(events);
    } catch (const std::exception& e) {
      ++_handlerFaults;
      _lastHandlerFault = std::string("after batch: ") + e.what();
    }
  }
}

}  // namespace quill::client
