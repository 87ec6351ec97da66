#pragma once
// Orders the asynchronous economy operations of a shard (trades, stash,
// shop purchases, marketplace) that touch the same actors: an operation names
// every actor it touches and runs only while it holds all their locks, across
// every wait inside it. Everything runs on the shard's one event loop; the
// locks order operations, not threads.
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quill::sim {

class ActorLockTable {
 public:
  // Held by the running operation; its locks are released when the last copy
  // is dropped or `release` is called, whichever comes first. An operation
  // that waits on storage keeps a copy in its continuation.
  class Hold {
   public:
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void release();

   private:
    friend class ActorLockTable;
    Hold(std::weak_ptr<ActorLockTable*> table, std::vector<std::string> ids, std::size_t ticket);
    std::weak_ptr<ActorLockTable*> _table;
    std::vector<std::string> _ids;
    std::size_t _ticket;
    bool _released = false;
  };
  using Action = std::function<void(std::shared_ptr<Hold>)>;
  using OnError = std::function<void(std::exception_ptr)>;

  ActorLockTable();
  ~ActorLockTable();
  ActorLockTable(const ActorLockTable&) = delete;
  ActorLockTable& operator=(const ActorLockTable&) = delete;

  // Runs `action` once every named lock is held: at once when they are free,
  // else when the operations queued before it on those actors are done, in
  // the order they called. Empty ids are dropped and the rest taken in one
  // sorted order, so two operations sharing actors never wait on each other
  // in a cycle. An action that throws releases its locks and its error goes
  // to `onError`; without one, an action run at once rethrows to the caller,
  // and one run later (its caller returned long ago) is counted in
  // `unhandledFaults`, so a failure never stalls the operations behind it.
  void withLocks(std::vector<std::string> actorIds, Action action, OnError onError = nullptr);

  [[nodiscard]] std::size_t unhandledFaults() const { return _unhandledFaults; }

  // Tests look inside through these.
  // Actors someone holds or waits for; empty when the shard is idle.
  // Read only: tests check through it that nothing stays locked.
  [[nodiscard]] std::size_t lockedActorCount() const { return _queues.size(); }

 private:
  struct Waiter {
    std::size_t ticket;
    std::vector<std::string> ids;
    std::size_t next;  // the index of the next id to take
    Action action;
    OnError onError;
  };

  void advance(std::shared_ptr<Waiter> waiter, bool deferred);
  void releaseHold(const std::vector<std::string>& ids, std::size_t ticket);

  // Per actor, the tickets of the operation holding its lock (front) and of
  // those waiting, in call order, with the waiters parked on it.
  struct Queue {
    std::deque<std::size_t> tickets;
    std::map<std::size_t, std::shared_ptr<Waiter>> parked;
  };
  std::map<std::string, Queue> _queues;
  std::size_t _nextTicket = 1;
  std::size_t _unhandledFaults = 0;
  // Holds outlive the table safely: they release through this handle only
  // while the table exists.
  std::shared_ptr<ActorLockTable*> _self;
};

}  // namespace quill::sim
