#pragma once
// The node of the engine's component tree. Structural changes to a live tree
// are never applied on the spot: they are queued on the tree root and applied
// at the start of the next update pass, so no walk over a child set is
// disturbed by a change made from inside it, and siblings mount in the order
// they were added even when their loads finish in another order.
//
// Ownership: a parent owns its children (shared pointers in its child set);
// queued lifecycle events, pointer records and collision bookkeeping hold
// their own references, so a component they name stays alive until they are
// done with it. The parent link is a plain pointer that a parent clears in its
// children when it is destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/core/component_set.h"
#include "engine/core/future.h"
#include "engine/math/vector2.h"

namespace quill::engine {

class Canvas;
class QuarryGame;
class ComponentTreeRoot;

enum class ChildrenChangeType { added, removed };

// A location of the hit-test walk: a point (start and end equal) or the two
// ends of a displacement.
struct HitLocation {
  Vector2 start;
  Vector2 end;
};

// Maps a location into a child's coordinates; none skips the child's subtree.
using HitTransform = std::optional<HitLocation> (*)(const Component& child, const HitLocation& location);
using HitContains = bool (*)(const Component& component, const HitLocation& location);
// Called with each component hit; false stops the walk.
using HitVisitor = std::function<bool(Component&)>;

class Component : public std::enable_shared_from_this<Component> {
 public:
  using Ptr = std::shared_ptr<Component>;

  static constexpr int kLoading = 1;
  static constexpr int kLoaded = 2;
  static constexpr int kMounted = 4;
  static constexpr int kRemoving = 8;
  static constexpr int kRemoved = 16;
  static constexpr int kMounting = 32;

  explicit Component(std::int64_t priority = 0);
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  // ---- tree ----
  [[nodiscard]] Component* parent() const { return _parent; }
  // The child set, made on first access.
  [[nodiscard]] ComponentSet& children();
  // The child set when it was ever made, else null; passes use this so that
  // they never create a set.
  [[nodiscard]] ComponentSet* childrenOrNull() const { return _children.get(); }
  [[nodiscard]] bool hasChildren() const { return _children && !_children->empty(); }

  // The handle of the child's load when this call started it, else an empty one.
  Future<void> add(Ptr child);
  void remove(Component& child);
  void removeFromParent();

  [[nodiscard]] std::int64_t priority() const { return _priority; }
  void setPriority(std::int64_t priority);

  [[nodiscard]] int state() const { return _state; }
  [[nodiscard]] bool isLoading() const { return (_state & kLoading) != 0; }
  [[nodiscard]] bool isLoaded() const { return (_state & kLoaded) != 0; }
  [[nodiscard]] bool isMounted() const { return (_state & kMounted) != 0; }
  [[nodiscard]] bool isRemoving() const { return (_state & kRemoving) != 0; }
  [[nodiscard]] bool isRemoved() const { return (_state & kRemoved) != 0; }

  // This component when it is a game, else the nearest game above it.
  [[nodiscard]] virtual QuarryGame* findGame();
  // The outermost game above this component.
  [[nodiscard]] QuarryGame* findRootGame();

  // Walks the subtree: forward is pre-order in set order; reversed is
  // post-order over the reversed views, each component after its own
  // descendants. `visit` returns false to stop; the result is false then.
  template <class F>
  bool forEachDescendant(F&& visit, bool includeSelf = false, bool reversed = false);
  [[nodiscard]] std::vector<Component*> descendants(bool includeSelf = false, bool reversed = false);

  // Calls `handler` on every descendant of type T in reversed order until one
  // returns false; true when none did.
  template <class T, class F>
  bool propagateToChildren(F&& handler, bool includeSelf = false) {
    return forEachDescendant(
        [&](Component& c) {
          if (auto* t = dynamic_cast<T*>(&c)) return static_cast<bool>(handler(*t));
          return true;
        },
        includeSelf, true);
  }

  // ---- hooks ----
  // Runs once, when loading starts; an empty handle means it finished already.
  virtual Future<void> onLoad() { return {}; }
  // With the game's canvas size at mount and on every resize.
  virtual void onGameResize(Vector2 size) { handleResize(size); }
  virtual void onMount() {}
  virtual void onRemove() {}
  virtual void onChildrenChanged(Component& /*child*/, ChildrenChangeType /*type*/) {}
  virtual void update(double /*dt*/) {}
  virtual void render(Canvas& /*canvas*/) {}
  // Own update, then each child's in ascending priority.
  virtual void updateTree(double dt);
  // Own render, then each child's: a parent is drawn beneath its children.
  virtual void renderTree(Canvas& canvas);
  [[nodiscard]] virtual bool containsLocalPoint(Vector2 /*point*/) const { return false; }
  // Gives the size to every child that is loading or loaded.
  virtual void handleResize(Vector2 size);

  // ---- hit testing ----
  // Positioned components, viewports, viewfinders and worlds are coordinate
  // transforms; the walk maps a location into them with parentToLocal.
  [[nodiscard]] virtual bool isCoordinateTransform() const { return false; }
  [[nodiscard]] virtual std::optional<Vector2> parentToLocal(Vector2 point) const { return point; }
  // Visits the components at `location`, deepest and topmost first, a parent
  // after its descendants that were hit. While a component is visited,
  // `nested` holds the location at every level down to it, the last entry
  // being its own. False when the visitor stopped the walk.
  virtual bool componentsAtLocation(const HitLocation& location, std::vector<HitLocation>& nested,
                                    HitTransform transform, HitContains contains, const HitVisitor& visit);
  // The walk for one point, with parentToLocal and containsLocalPoint.
  bool componentsAtPoint(Vector2 point, std::vector<HitLocation>& nested, const HitVisitor& visit);
  // Walks the children only (steps 2 of the walk), for overrides.
  bool childrenAtLocation(const HitLocation& location, std::vector<HitLocation>& nested, HitTransform transform,
                          HitContains contains, const HitVisitor& visit);

  [[nodiscard]] virtual std::string debugName() const;

  // The transform steps of point and displacement walks.
  static std::optional<HitLocation> pointTransform(const Component& child, const HitLocation& location);
  static bool pointContains(const Component& component, const HitLocation& location);
  static std::optional<HitLocation> displacementTransform(const Component& child, const HitLocation& location);
  static bool alwaysContains(const Component& component, const HitLocation& location);

 protected:
  // For roots that are never added to a parent (the game object).
  void setLoaded() { _state |= kLoaded; }
  void setMounted();
  void setRemoved() { _state |= kRemoved; }

 private:
  friend class ComponentTreeRoot;

  [[nodiscard]] bool isMounting() const { return (_state & kMounting) != 0; }

  Future<void> _addChild(Ptr child);
  void _removeChild(Component& child);
  Future<void> _startLoading();
  void _finishLoading();
  void _mount();
  // Takes this component and its subtree out of the live tree under `parent`.
  void _remove(Component& parent);
  void _reAddChildren();

  int _state = 0;
  Component* _parent = nullptr;
  std::unique_ptr<ComponentSet> _children;
  std::int64_t _priority;
};

template <class F>
bool Component::forEachDescendant(F&& visit, bool includeSelf, bool reversed) {
  if (!reversed) {
    if (includeSelf && !visit(*this)) return false;
    if (_children) {
      for (std::size_t i = 0; i < _children->size(); ++i) {
        const Ptr child = _children->at(i);
        if (!child->forEachDescendant(visit, true, false)) return false;
      }
    }
    return true;
  }
  if (_children && !_children->empty()) {
    // A copy: a visitor may change the set, which rebuilds the cached view.
    const std::vector<Component*> view = _children->reversed();
    for (Component* child : view) {
      const Ptr hold = child->shared_from_this();
      if (!child->forEachDescendant(visit, true, true)) return false;
    }
  }
  return !includeSelf || visit(*this);
}

}  // namespace quill::engine
