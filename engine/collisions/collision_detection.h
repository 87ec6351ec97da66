#pragma once
// Collision detection over hitboxes: a sweep along x finds the pairs whose
// boxes overlap in x, their boxes and outlines are tested, and collisions are
// started and ended. The outcome is each hitbox's set of active collisions.
//
// Pairs are keyed by the two hitboxes themselves (ordered by address), not by
// a combination of identity codes that two different pairs could share.
// Prospects kept from the previous run hold their hitboxes alive, so a hitbox
// removed while colliding is still there when the next run ends its collisions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/change_notifier.h"
#include "engine/geometry/shapes.h"

namespace quill::engine {

enum class CollisionType { active, passive, inactive };

class CollisionTypeNotifier : public ChangeNotifier {
 public:
  [[nodiscard]] CollisionType value() const { return _value; }
  // Notifies only when the type changes.
  void setValue(CollisionType type);

 private:
  CollisionType _value = CollisionType::active;
};

// An axis-aligned box in world coordinates.
struct Aabb2 {
  Vector2 min;
  Vector2 max;
  // Inclusive: boxes that touch intersect.
  [[nodiscard]] bool intersectsWithAabb2(const Aabb2& other) const {
    return min.x <= other.max.x && min.y <= other.max.y && max.x >= other.min.x && max.y >= other.min.y;
  }
};

class CollisionDetection;

class RectangleHitbox : public RectangleComponent {
 public:
  explicit RectangleHitbox(Vector2 size = {}, Anchor anchor = Anchor::topLeft);
  ~RectangleHitbox() override;

  [[nodiscard]] CollisionType collisionType() const { return _collisionType.value(); }
  void setCollisionType(CollisionType type) { _collisionType.setValue(type); }

  // The box of the hitbox in world coordinates, recomputed after a change of
  // its own transform or of a positioned ancestor's.
  const Aabb2& aabb();
  [[nodiscard]] const std::unordered_set<const RectangleHitbox*>& activeCollisions() const {
    return _activeCollisions;
  }
  [[nodiscard]] bool isCollidingWith(const RectangleHitbox& other) const { return _activeCollisions.contains(&other); }
  [[nodiscard]] CollisionDetection* collisionDetection() const { return _collisionDetection; }
  [[nodiscard]] PositionComponent* hitboxParent() const { return _hitboxParent; }

  void onMount() override;
  void onRemove() override;
  virtual void onCollisionStart(RectangleHitbox& other);
  virtual void onCollisionEnd(RectangleHitbox& other);

 private:
  friend class CollisionDetection;

  void _invalidateAabb() { _validAabb = false; }
  void _recalculateAabb();
  void _unlisten();

  CollisionTypeNotifier _collisionType;
  Aabb2 _aabb;
  bool _validAabb = false;
  std::unordered_set<const RectangleHitbox*> _activeCollisions;
  CollisionDetection* _collisionDetection = nullptr;
  std::vector<Transform2D*> _listenables;
  PositionComponent* _hitboxParent = nullptr;
};

// A candidate pair of the broad phase.
struct CollisionProspect {
  RectangleHitbox* a = nullptr;
  RectangleHitbox* b = nullptr;
  // The same for (a, b) and (b, a).
  [[nodiscard]] std::pair<const void*, const void*> key() const {
    return a < b ? std::pair<const void*, const void*>{a, b} : std::pair<const void*, const void*>{b, a};
  }
};

// The broad phase: hitboxes sorted by the left edge of their boxes, swept
// along x.
class Sweep {
 public:
  [[nodiscard]] std::vector<RectangleHitbox*>& items() { return _items; }
  // Sorts the hitboxes by left edge; a nearly sorted list sorts quickly.
  void update();
  // The pairs whose boxes overlap in x and of which one at least is active;
  // boxes that only touch are paired.
  const std::vector<CollisionProspect>& query();

 private:
  std::vector<RectangleHitbox*> _items;
  std::vector<RectangleHitbox*> _active;
  std::vector<CollisionProspect> _potentials;
};

class CollisionDetection {
 public:
  CollisionDetection() = default;
  CollisionDetection(const CollisionDetection&) = delete;
  CollisionDetection& operator=(const CollisionDetection&) = delete;
  ~CollisionDetection();

  void add(RectangleHitbox& hitbox);
  void remove(RectangleHitbox& hitbox);
  // One detection pass: broad phase, narrow phase, then the collisions of
  // pairs the sweep no longer reports are ended.
  void run();

 private:
  struct KeptProspect {
    std::shared_ptr<Component> a;
    std::shared_ptr<Component> b;
    RectangleHitbox* ha = nullptr;
    RectangleHitbox* hb = nullptr;
  };
  struct PairHash {
    std::size_t operator()(const std::pair<const void*, const void*>& k) const {
      const auto x = reinterpret_cast<std::uintptr_t>(k.first);
      const auto y = reinterpret_cast<std::uintptr_t>(k.second);
      return std::hash<std::uintptr_t>{}(x * 0x9E3779B97F4A7C15ULL ^ y);
    }
  };

  Sweep _broadphase;
  std::vector<KeptProspect> _lastPotentials;
  std::unordered_set<std::pair<const void*, const void*>, PairHash> _keys;
};

// What a world has to run collision detection over the hitboxes below it.
class HasCollisionDetection {
 public:
  virtual ~HasCollisionDetection() = default;
  [[nodiscard]] CollisionDetection& collisionDetection() { return _collisionDetection; }

 private:
  CollisionDetection _collisionDetection;
};

}  // namespace quill::engine
