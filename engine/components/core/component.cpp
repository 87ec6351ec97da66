/*
 * Carries a component through loading, mounting, updating, drawing, hit testing and removal. While
 * a tree is not live, adding and removing edit the child sets directly; under a mounted parent
 * they go through the game's queue, with _mount and _remove doing the actual joining and leaving.
 * The bits in _state decide which path a request takes and keep a load or a removal from being
 * started twice. When a component mounts, its children are added anew, which queues them in turn
 * and starts loads that had to wait for a game with a layout.
 */
#include "engine/components/core/component.h"

#include <stdexcept>
#include <typeinfo>

#include "engine/components/core/component_tree_root.h"
#include "engine/game/quarry_game.h"

namespace quill::engine {

namespace detail {
// Input mixins make their dispatchers when they mount (events/dispatchers.cpp).
void registerInputDispatchers(Component& component);
}  // namespace detail

Component::Component(std::int64_t priority) : _priority(priority) {}

Component::~Component() {
  // Children that outlive this component (held elsewhere) must not keep a
  // link to it.
  if (_children) {
    for (std::size_t i = 0; i < _children->size(); ++i) {
      Component& child = *_children->at(i);
      // A child already linked to another parent keeps that link.
      if (child._parent == this) child._parent = nullptr;
    }
  }
}

ComponentSet& Component::children() {
  if (!_children) _children = std::make_unique<ComponentSet>();
  return *_children;
}

Future<void> Component::add(Ptr child) {
  if (!child) throw std::invalid_argument("Component::add: null child");
  return _addChild(std::move(child));
}

void Component::remove(Component& child) {
  _removeChild(child);
}

void Component::removeFromParent() {
  if (_parent != nullptr) _parent->_removeChild(*this);
}

void Component::setPriority(std::int64_t priority) {
  if (priority == _priority) return;
  _priority = priority;
  if (_parent == nullptr) return;
  // The new value is readable at once, while the reordering of the parent's set waits in the queue
  // so that a running walk is not disturbed.
  if (QuarryGame* game = findGame()) game->enqueuePriorityChange(*_parent, shared_from_this());
}

QuarryGame* Component::findGame() {
  return _parent != nullptr ? _parent->findGame() : nullptr;
}

QuarryGame* Component::findRootGame() {
  QuarryGame* game = findGame();
  while (game != nullptr && game->parent() != nullptr) {
    // Steps to the parent first, because findGame on a game returns that game and the loop would
    // not climb.
    QuarryGame* outer = game->parent()->findGame();
    if (outer == nullptr) break;
    game = outer;
  }
  return game;
}

// The result holds plain pointers; a caller that runs hooks over it must take references first, as
// _remove does.
std::vector<Component*> Component::descendants(bool includeSelf, bool reversed) {
  std::vector<Component*> out;
  forEachDescendant(
      [&](Component& c) {
        out.push_back(&c);
        return true;
      },
      includeSelf, reversed);
  return out;
}

void Component::updateTree(double dt) {
  update(dt);
  if (_children) {
    for (std::size_t i = 0; i < _children->size(); ++i) {
      // The copied pointer keeps the child alive through its own update, and the size is read
      // again on each step.
      const Ptr child = _children->at(i);
      child->updateTree(dt);
    }
  }
}

void Component::renderTree(Canvas& canvas) {
  render(canvas);
  if (_children) {
    for (std::size_t i = 0; i < _children->size(); ++i) {
      const Ptr child = _children->at(i);
      child->renderTree(canvas);
    }
  }
}

void Component::handleResize(Vector2 size) {
  if (!_children) return;
  for (std::size_t i = 0; i < _children->size(); ++i) {
    const Ptr child = _children->at(i);
    // A child whose load has not begun is passed over; it receives the size in _mount.
    if (child->isLoading() || child->isLoaded()) child->onGameResize(size);
  }
}

std::string Component::debugName() const {
  // Names the dynamic type, in a spelling that depends on the compiler.
  return typeid(*this).name();
}

// ---- hit testing ----

std::optional<HitLocation> Component::pointTransform(const Component& child, const HitLocation& location) {
  const auto p = child.parentToLocal(location.start);
  if (!p) return std::nullopt;
  return HitLocation{*p, *p};
}

bool Component::pointContains(const Component& component, const HitLocation& location) {
  return component.containsLocalPoint(location.start);
}

std::optional<HitLocation> Component::displacementTransform(const Component& child, const HitLocation& location) {
  const auto a = child.parentToLocal(location.start);
  const auto b = child.parentToLocal(location.end);
  // Both ends must map, otherwise the child and its subtree are skipped.
  if (!a || !b) return std::nullopt;
  return HitLocation{*a, *b};
}

bool Component::alwaysContains(const Component&, const HitLocation&) {
  return true;
}

bool Component::childrenAtLocation(const HitLocation& location, std::vector<HitLocation>& nested,
                                   HitTransform transform, HitContains contains, const HitVisitor& visit) {
  if (!_children || _children->empty()) return true;
  const std::vector<Component*> view = _children->reversed();
  for (Component* child : view) {
    const Ptr hold = child->shared_from_this();
    std::optional<HitLocation> childLocation = location;
    // Other children share this component's coordinates, so the location passes to them unchanged.
    if (child->isCoordinateTransform()) childLocation = transform(*child, location);
    if (!childLocation) continue;
    if (!child->componentsAtLocation(*childLocation, nested, transform, contains, visit)) return false;
  }
  return true;
}

bool Component::componentsAtLocation(const HitLocation& location, std::vector<HitLocation>& nested,
                                     HitTransform transform, HitContains contains, const HitVisitor& visit) {
  nested.push_back(location);
  bool go = childrenAtLocation(location, nested, transform, contains, visit);
  // The containment test comes after the children, so a child lying outside its parent's bounds
  // can still be hit. Falling through to the pop keeps `nested` balanced when the walk is stopped.
  if (go && contains(*this, location)) go = visit(*this);
  nested.pop_back();
  return go;
}

bool Component::componentsAtPoint(Vector2 point, std::vector<HitLocation>& nested, const HitVisitor& visit) {
  return componentsAtLocation({point, point}, nested, &pointTransform, &pointContains, visit);
}

// ---- lifecycle ----

void Component::setMounted() {
  // Set before the children are added again, so that _addChild sees a mounted parent and queues
  // them.
  _state |= kMounted;
  _reAddChildren();
}

Future<void> Component::_addChild(Ptr child) {
  Component& c = *child;
  QuarryGame* game = findGame();
  // The child may itself be a game, or still hang below one.
  if (game == nullptr) game = c.findGame();
  if ((!isMounted() && !c.isMounted()) || game == nullptr) {
    // The tree is not live: nothing is queued.
    if (c._parent != nullptr && c._parent->_children) c._parent->_children->remove(c);
    c._parent = this;
    children().insert(child);
  } else if (c._parent != nullptr) {
    // Adding a child that waits to be removed cancels the removal and turns it into a move.
    if (c.isRemoving()) {
      game->dequeueRemove(c);
      c._state &= ~kRemoving;
    }
    game->enqueueMove(child, *this);
  } else if (isMounted() && !c.isMounted()) {
    // The link is set now, but the child enters the set in _mount; until then walks over the
    // children do not meet it.
    c._parent = this;
    game->enqueueAdd(child, *this);
  } else {
    // What remains is a mounted child without a parent, such as a root that called setMounted.
    c._parent = this;
    children().insert(child);
  }
  // Without a game that has a layout the load is put off until the child is added again as its
  // parent mounts. The loaded flag survives removal, so a component that returns does not run
  // onLoad twice.
  if (!c.isLoaded() && !c.isLoading() && game != nullptr && game->hasLayout()) return c._startLoading();
  return {};
}

Future<void> Component::_startLoading() {
  // Set ahead of onLoad, so an add made from inside it does not start a second load.
  _state |= kLoading;
  Future<void> handle = onLoad();
  if (!handle.valid()) {
    _finishLoading();
    return {};
  }
  // A weak reference: a pending load does not keep the component alive, and one that ends after
  // its destruction does nothing.
  std::weak_ptr<Component> self = weak_from_this();
  return handle.thenRun([self](const Future<void>&) {
    if (auto c = self.lock()) c->_finishLoading();
  });
}

void Component::_finishLoading() {
  _state &= ~kLoading;
  _state |= kLoaded;
}

void Component::_mount() {
  Component* p = _parent;
  if (p == nullptr) throw std::logic_error("Component mounted without a parent");
  QuarryGame* game = p->findGame();
  if (game == nullptr) throw std::logic_error("Component mounted without a game above its parent");
  // Set before the hooks, so that a removal requested from onGameResize or onMount is queued as a
  // removal instead of being treated as a cancelled add.
  _state |= kMounting;
  onGameResize(game->canvasSize());
  if (isRemoved()) {
    _state &= ~kRemoved;
  } else if (isRemoving()) {
    // Removed while it waited to mount: it never joins the tree.
    _parent = nullptr;
    _state &= ~(kRemoving | kMounting);
    _state |= kRemoved;
    return;
  }
  onMount();
  detail::registerInputDispatchers(*this);
  _state |= kMounted;
  p->children().insert(shared_from_this());
  // Needs the mounted flag set above; the children then wait for their own mount.
  _reAddChildren();
  p->onChildrenChanged(*this, ChildrenChangeType::added);
  _state &= ~kMounting;
}

void Component::_reAddChildren() {
  if (!hasChildren()) return;
  // The copy owns the children while the set is emptied.
  const std::vector<Ptr> members = _children->toList();
  _children->clear();
  for (const auto& child : members) {
    // With the link cleared, _addChild queues an add; a child that still had a parent would be
    // queued as a move.
    child->_parent = nullptr;
    _addChild(child);
  }
}

void Component::_removeChild(Component& child) {
  if (isMounted()) {
    QuarryGame* game = findGame();
    if (game == nullptr) throw std::logic_error("Component::remove on a mounted parent without a game");
    if (child.isMounted() || child.isMounting()) {
      // A repeated request adds no second queue entry. The child stays in the tree until the queue
      // is applied.
      if (!child.isRemoving()) {
        game->enqueueRemove(child.shared_from_this(), *this);
        child._state |= kRemoving;
      }
      return;
    }
    if (child.isRemoved()) return;
    // The child has not begun to mount, so withdrawing its queued add is enough and onRemove is
    // not called.
    game->dequeueAdd(child, *this);
    child._parent = nullptr;
  } else {
    if (_children) _children->remove(child);
    child._parent = nullptr;
  }
}

void Component::_remove(Component& parent) {
  // The parent's set may own the last reference, which the next line gives up.
  const Ptr hold = shared_from_this();
  if (parent._children) parent._children->remove(*this);
  // Children before their parents, higher priority first; collected first so
  // that hooks changing sets cannot disturb the walk.
  const std::vector<Component*> leaving = descendants(true, true);
  std::vector<Ptr> holds;
  holds.reserve(leaving.size());
  // Keeps the whole subtree alive even if an onRemove hook lets go of some of it.
  for (Component* c : leaving) holds.push_back(c->shared_from_this());
  for (Component* c : leaving) {
    c->onRemove();
    // The loaded flag stays, so a later add goes straight to mounting.
    c->_state &= ~(kMounted | kRemoving);
    c->_state |= kRemoved;
    if (c == this) {
      parent.onChildrenChanged(*c, ChildrenChangeType::removed);
    } else if (c->_parent != nullptr) {
      c->_parent->onChildrenChanged(*c, ChildrenChangeType::removed);
    }
  }
  // Descendants keep their links and their places in the sets below, so the subtree can be mounted
  // again as a whole.
  _parent = nullptr;
}

}  // namespace quill::engine
