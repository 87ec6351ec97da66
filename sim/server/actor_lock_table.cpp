/*
 * Takes an operation's ids one queue at a time and runs its action once its ticket is at the front
 * of each. A waiter stopped at a busy id stays parked there until the Hold in front is released,
 * which sends it through advance again. That wake-up happens inside the release call, so releasing
 * a Hold can run other operations' actions before it returns.
 */
#include "sim/server/actor_lock_table.h"

#include <algorithm>

namespace quill::sim {

ActorLockTable::Hold::Hold(std::weak_ptr<ActorLockTable*> table, std::vector<std::string> ids, std::size_t ticket)
    : _table(std::move(table)), _ids(std::move(ids)), _ticket(ticket) {}

ActorLockTable::Hold::~Hold() {
  release();
}

void ActorLockTable::Hold::release() {
  if (_released) return;
  _released = true;
  if (const auto table = _table.lock()) (*table)->releaseHold(_ids, _ticket);
}

ActorLockTable::ActorLockTable() : _self(std::make_shared<ActorLockTable*>(this)) {}

ActorLockTable::~ActorLockTable() = default;

void ActorLockTable::withLocks(std::vector<std::string> actorIds, Action action, OnError onError) {
  std::erase(actorIds, std::string());
  std::sort(actorIds.begin(), actorIds.end());
  actorIds.erase(std::unique(actorIds.begin(), actorIds.end()), actorIds.end());
  auto waiter =
      std::make_shared<Waiter>(Waiter{_nextTicket++, std::move(actorIds), 0, std::move(action), std::move(onError)});
  advance(std::move(waiter), false);
}

void ActorLockTable::advance(std::shared_ptr<Waiter> waiter, bool deferred) {
  // Queue on each id in order; stop at the first one held by an earlier
  // operation, which wakes this waiter when it lets go.
  while (waiter->next < waiter->ids.size()) {
    Queue& q = _queues[waiter->ids[waiter->next]];
    // A woken waiter resumes at the id it parked on, where its ticket already stands; a second
    // entry would outlive the single pop on release and block that actor.
    const bool alreadyQueued =
        !q.tickets.empty() && std::find(q.tickets.begin(), q.tickets.end(), waiter->ticket) != q.tickets.end();
    if (!alreadyQueued) q.tickets.push_back(waiter->ticket);
    if (q.tickets.front() != waiter->ticket) {
      q.parked[waiter->ticket] = std::move(waiter);
      return;
    }
    ++waiter->next;
  }
  auto hold = std::shared_ptr<Hold>(new Hold(_self, waiter->ids, waiter->ticket));
  // The action and this hold are locals, so an action that keeps no copy of the hold frees its
  // locks as advance returns.
  Action action = std::move(waiter->action);
  try {
    action(hold);
  } catch (...) {
    hold->release();
    if (waiter->onError) {
      waiter->onError(std::current_exception());
    } else if (!deferred) {
      throw;
    } else {
      ++_unhandledFaults;
    }
  }
}

void ActorLockTable::releaseHold(const std::vector<std::string>& ids, std::size_t ticket) {
  // Ticket 1 holding a and b, with 3 parked on a and 2 on b, collects 3 then 2; sorting runs 2
  // first.
  std::vector<std::shared_ptr<Waiter>> woken;
  for (const std::string& id : ids) {
    const auto it = _queues.find(id);
    if (it == _queues.end()) continue;
    Queue& q = it->second;
    if (!q.tickets.empty() && q.tickets.front() == ticket) q.tickets.pop_front();
    if (q.tickets.empty()) {
      _queues.erase(it);
      continue;
    }
    const auto parked = q.parked.find(q.tickets.front());
    if (parked != q.parked.end()) {
      woken.push_back(std::move(parked->second));
      q.parked.erase(parked);
    }
  }
  // Woken after every lock of this operation is let go, in call order.
  std::sort(woken.begin(), woken.end(), [](const auto& a, const auto& b) { return a->ticket < b->ticket; });
  for (auto& w : woken) advance(std::move(w), true);
}

}  // namespace quill::sim
