/*
 * Structural changes are queued here as events and applied in processLifecycleEvents, which sweeps
 * the queue until a full sweep completes nothing. Each event is either done and removed, or
 * blocked and left for a later sweep or call. A blocked event also holds back later events that
 * name the same components, so changes to one component keep their order while unrelated ones go
 * ahead. Cancelling turns an event into a no-op in place, and re-sorting of children is gathered
 * up and done last.
 */
#include "engine/components/core/component_tree_root.h"

#include <algorithm>
#include <stdexcept>

#include "engine/game/quarry_game.h"

namespace quill::engine {

namespace {

const char* kindName(LifecycleEventKind kind) {
  switch (kind) {
    case LifecycleEventKind::unknown:
      return "unknown";
    case LifecycleEventKind::add:
      return "add";
    case LifecycleEventKind::remove:
      return "remove";
    case LifecycleEventKind::move:
      return "move";
    case LifecycleEventKind::rebalance:
      return "rebalance";
  }
  return "unknown";
}

// Cancelled or recycled events can carry no child or parent, hence the null case.
std::string describe(const Component* c) {
  return c != nullptr ? c->debugName() : "null";
}

}  // namespace

std::string LifecycleEvent::toString() const {
  return std::string("LifecycleEvent.") + kindName(kind) + "(child: " + describe(child.get()) +
         ", parent: " + describe(parent) + ")";
}

ComponentTreeRoot::ComponentTreeRoot(std::int64_t priority)
    : Component(priority), _queue([] { return LifecycleEvent{}; }) {}

ComponentTreeRoot::~ComponentTreeRoot() {
  // A child waiting in the queue links to its parent before it is a member of
  // the parent's set; when that parent is this root, the link must not outlive it.
  _queue.forEachLive([this](LifecycleEvent& e) {
    if (e.child && e.child->parent() == this) e.child->_parent = nullptr;
  });
}

LifecycleEvent& ComponentTreeRoot::queue(LifecycleEventKind kind, std::shared_ptr<Component> child, Component& parent) {
  LifecycleEvent& e = _queue.addLast();
  e.kind = kind;
  e.child = std::move(child);
  e.parent = &parent;
  // A parent other than this root must already be owned by a shared_ptr, as shared_from_this
  // requires.
  if (&parent != this) e.parentHold = parent.shared_from_this();
  return e;
}

void ComponentTreeRoot::enqueueAdd(std::shared_ptr<Component> child, Component& parent) {
  queue(LifecycleEventKind::add, std::move(child), parent);
}

void ComponentTreeRoot::enqueueRemove(std::shared_ptr<Component> child, Component& parent) {
  queue(LifecycleEventKind::remove, std::move(child), parent);
}

void ComponentTreeRoot::enqueueMove(std::shared_ptr<Component> child, Component& newParent) {
  queue(LifecycleEventKind::move, std::move(child), newParent);
}

void ComponentTreeRoot::enqueuePriorityChange(Component& parent, std::shared_ptr<Component> child) {
  queue(LifecycleEventKind::rebalance, std::move(child), parent);
}

void ComponentTreeRoot::dequeueAdd(const Component& child, const Component& parent) {
  bool found = false;
  _queue.forEachLive([&](LifecycleEvent& e) {
    if (!found && e.kind == LifecycleEventKind::add && e.child.get() == &child && e.parent == &parent) {
      // The event is neutralised, not taken out: it still counts in the queue and holds its
      // references until a processing sweep drops it. With two equal adds queued, only the first
      // is cancelled.
      e.kind = LifecycleEventKind::unknown;
      found = true;
    }
  });
  if (!found) {
    throw std::logic_error("Cannot find a lifecycle event Add(child=" + child.debugName() +
                           ", parent=" + parent.debugName() + ")");
  }
}

void ComponentTreeRoot::dequeueRemove(const Component& child) {
  _queue.forEachLive([&](LifecycleEvent& e) {
    if (e.kind == LifecycleEventKind::remove && e.child.get() == &child) e.kind = LifecycleEventKind::unknown;
  });
}

std::vector<std::shared_ptr<Component>> ComponentTreeRoot::pendingAdds(const Component* parent) {
  std::vector<std::shared_ptr<Component>> out;
  _queue.forEachLive([&](LifecycleEvent& e) {
    if (e.kind == LifecycleEventKind::add && e.child && (parent == nullptr || e.parent == parent)) {
      out.push_back(e.child);
    }
  });
  return out;
}

// Mounts the child if both sides are ready, and otherwise says whether the event is finished.
// `done` removes it from the queue; `block` keeps it, so this runs again for the same pair and
// must cope with a child that is already loading.
LifecycleEventStatus ComponentTreeRoot::handleAdd(Component& child, Component& parent) {
  if (parent.isMounted() && child.isLoaded()) {
    if (child._parent == nullptr) child._parent = &parent;
    child._mount();
    return LifecycleEventStatus::done;
  }
  // Loading starts once; while it runs, later calls fall through to the final `block`, and the
  // first call that finds the child loaded mounts it.
  if (parent.isMounted() && !child.isLoading()) {
    child._startLoading();
    return LifecycleEventStatus::block;
  }
  if (parent.isRemoved()) {
    // The child goes along with its removed parent and mounts when the parent
    // is added back.
    child._parent = &parent;
    parent.children().insert(child.shared_from_this());
    return LifecycleEventStatus::done;
  }
  return LifecycleEventStatus::block;
}

// Example: add(A), remove(A), add(B), where A still has to load and B is loaded under another
// mounted parent. The first sweep blocks on A, skips its removal and mounts B. That progress
// causes a second sweep, which retries A; if A is still loading, nothing completes and the loop
// ends with both A events queued.
void ComponentTreeRoot::processLifecycleEvents() {
  // Parents to re-sort, each with the reference that keeps it alive (none for the root).
  std::vector<std::pair<Component*, std::shared_ptr<Component>>> toRebalance;
  bool repeat = true;
  while (repeat) {
    repeat = false;
    _queue.iterator();
    while (_queue.moveNext()) {
      // Copies: handling may add events, which can move the ring's storage.
      const LifecycleEvent& current = _queue.current();
      const LifecycleEventKind kind = current.kind;
      const std::shared_ptr<Component> child = current.child;
      Component* const parent = current.parent;
      const std::shared_ptr<Component> parentHold = current.parentHold;
      // Both names are checked, because a component can be the child in one event and the parent
      // in another. Without this, a removal could overtake the add it was queued after.
      if ((child && _blocked.contains(child.get())) || (parent != nullptr && _blocked.contains(parent))) continue;

      LifecycleEventStatus status = LifecycleEventStatus::done;
      switch (kind) {
        case LifecycleEventKind::unknown:
          break;
        case LifecycleEventKind::add:
          status = handleAdd(*child, *parent);
          break;
        case LifecycleEventKind::remove:
          // With no parent link there is nothing to unmount, so the child is only taken out of the
          // parent's set, if that set exists.
          if (child->parent() == nullptr) {
            if (ComponentSet* set = parent->childrenOrNull()) set->remove(*child);
          } else {
            child->_remove(*parent);
          }
          break;
        case LifecycleEventKind::move:
          // The child leaves its old parent before it is linked to the new one.
          if (Component* old = child->parent()) child->_remove(*old);
          if (parent->isMounted()) {
            child->_parent = parent;
            child->_mount();
          } else {
            parent->add(child);
          }
          break;
        case LifecycleEventKind::rebalance:
          // Compared by parent, so five children changing priority under one parent cost a single
          // re-sort.
          if (std::none_of(toRebalance.begin(), toRebalance.end(), [&](const auto& p) { return p.first == parent; })) {
            toRebalance.emplace_back(parent, parentHold);
          }
          break;
      }
      if (status == LifecycleEventStatus::done) {
        _queue.removeCurrent();
        // Finishing one event may unblock an earlier one, so the queue is swept again from the
        // start.
        repeat = true;
      } else {
        if (child) _blocked.insert(child.get());
        if (parent != nullptr) _blocked.insert(parent);
      }
    }
    // Blocks last for one sweep; kept longer, they would stop the retry.
    _blocked.clear();
  }
  // Once per affected parent, after every other change of this frame.
  for (const auto& [target, hold] : toRebalance) {
    if (ComponentSet* set = target->childrenOrNull()) set->rebalanceAll();
  }
}

void ComponentTreeRoot::handleResize(Vector2 size) {
  Component::handleResize(size);
  // Children waiting in the queue may not be in any children set yet, so the call above can miss
  // them. They are collected first because a resize handler may queue further events, which must
  // not happen while the queue is being walked. Children that have not begun loading are left out.
  std::vector<std::shared_ptr<Component>> queued;
  _queue.forEachLive([&](LifecycleEvent& e) {
    if (e.kind == LifecycleEventKind::add && e.child && (e.child->isLoading() || e.child->isLoaded())) {
      queued.push_back(e.child);
    }
  });
  for (const auto& c : queued) c->onGameResize(size);
}

void ComponentTreeRoot::registerKey(const ComponentKey& key, const std::shared_ptr<Component>& component) {
  // A second registration under the same key replaces the first. The index holds weak references,
  // so it does not keep a component alive.
  _index[key] = component;
}

void ComponentTreeRoot::unregisterKey(const ComponentKey& key) {
  _index.erase(key);
}

}  // namespace quill::engine
