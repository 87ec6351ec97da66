#pragma once
// Collision detection over the world's hitboxes, once a frame: a sweep along x
// finds the pairs whose boxes overlap in x, their outlines are tested, and
// collisions start and end. Pairs are keyed by the two hitboxes themselves, so
// no two pairs can share a key.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/change_notifier.h"
#include "engine/geometry/shapes.h"

namespace quill::engine {

class ShapeHitbox;
class CollisionDetection;

enum class CollisionType { active, passive, inactive };

class CollisionTypeNotifier final : public ChangeNotifier {
 public:
  [[nodiscard]] CollisionType value() const { return _value; }
  void setValue(CollisionType v) {
    if (v == _value) return;
    _value = v;
    notifyListeners();
  }

 private:
  CollisionType _value = CollisionType::active;
};

// The world-space axis-aligned box of a hitbox.
struct Aabb2 {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
  // Inclusive: boxes that touch intersect.
  [[nodiscard]] bool intersects(const Aabb2& o) const {
    return minX <= o.maxX && maxX >= o.minX && minY <= o.maxY && maxY >= o.minY;
  }
};

// An unordered pair of hitboxes.
struct HitboxPair {
  const ShapeHitbox* low = nullptr;
  const ShapeHitbox* high = nullptr;
  HitboxPair() = default;
  HitboxPair(const ShapeHitbox* a, const ShapeHitbox* b)
      : low(std::less<>{}(a, b) ? a : b), high(std::less<>{}(a, b) ? b : a) {}
  [[nodiscard]] bool operator==(const HitboxPair&) const = default;
};

struct HitboxPairHash {
  std::size_t operator()(const HitboxPair& p) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p.low);
    const auto b = reinterpret_cast<std::uintptr_t>(p.high);
    return std::hash<std::uintptr_t>{}(a) ^ (std::hash<std::uintptr_t>{}(b)*0x9E3779B97F4A7C15ull);
  }
};

struct CollisionProspect {
  ShapeHitbox* a = nullptr;
  ShapeHitbox* b = nullptr;
  [[nodiscard]] HitboxPair key() const { return {a, b}; }
};

// Reusable prospects, grown 1000 at a time, so a steady scene allocates none.
// A deque: growing it leaves the prospects handed out where they are.
class ProspectPool {
 public:
  static constexpr std::size_t incrementSize = 1000;
  [[nodiscard]] std::size_t length() const { return _prospects.size(); }
  void expand(ShapeHitbox* filler) { _prospects.resize(_prospects.size() + incrementSize, {filler, filler}); }
  [[nodiscard]] CollisionProspect& operator[](std::size_t i) { return _prospects[i]; }

 private:
  std::deque<CollisionProspect> _prospects;
};

// The broad phase.
class Sweep {
 public:
  void add(ShapeHitbox* hitbox) { items.push_back(hitbox); }
  void remove(ShapeHitbox* hitbox);
  // Sorts by the left edge of the boxes (a nearly sorted list sorts quickly).
  void update();
  // The pairs whose boxes overlap in x with at least one active hitbox; valid
  // until the next query.
  [[nodiscard]] const std::vector<CollisionProspect*>& query();
  [[nodiscard]] const ProspectPool& prospectPool() const { return _prospectPool; }

  std::vector<ShapeHitbox*> items;

 private:
  std::vector<ShapeHitbox*> _active;
  std::vector<CollisionProspect*> _potentials;
  ProspectPool _prospectPool;
};

class CollisionDetection {
 public:
  CollisionDetection() = default;
  CollisionDetection(const CollisionDetection&) = delete;
  CollisionDetection& operator=(const CollisionDetection&) = delete;
  virtual ~CollisionDetection();

  void add(ShapeHitbox& hitbox);
  void remove(ShapeHitbox& hitbox);
  virtual void run() = 0;
  [[nodiscard]] Sweep& broadphase() { return _broadphase; }
  [[nodiscard]] std::size_t itemCount() const { return _broadphase.items.size(); }

 protected:
  Sweep _broadphase;
};

class StandardCollisionDetection final : public CollisionDetection {
 public:
  void run() override;
  [[nodiscard]] ChangeNotifier& collisionsCompletedNotifier() { return _collisionsCompletedNotifier; }
  // The prospects of the last run, and how many of them collide.
  [[nodiscard]] std::size_t lastPotentialCount() const { return _lastPotentialCount; }
  [[nodiscard]] std::size_t lastCollidingCount() const { return _lastPotentials.size(); }

 private:
  // A colliding pair of the previous run. It remembers its hitboxes weakly:
  // one may have been removed and freed since, and then it is not touched.
  struct LastProspect {
    ShapeHitbox* a = nullptr;
    ShapeHitbox* b = nullptr;
    std::weak_ptr<Component> holdA;
    std::weak_ptr<Component> holdB;
  };
  void _updateLastPotentials(const std::vector<CollisionProspect*>& potentials);

  std::vector<LastProspect> _lastPotentials;
  std::vector<HitboxPair> _seenColliding;
  std::size_t _lastPotentialCount = 0;
  ChangeNotifier _collisionsCompletedNotifier;
};

// Found by hitboxes on their nearest ancestor when they mount.
class CollisionDetectionHolder {
 public:
  virtual ~CollisionDetectionHolder() = default;
  [[nodiscard]] virtual CollisionDetection& collisionDetection() = 0;
};

// The hitbox behaviour of a shape.
class ShapeHitbox {
 public:
  explicit ShapeHitbox(PolygonComponent& shape) : _shape(shape) {}
  virtual ~ShapeHitbox();
  ShapeHitbox(const ShapeHitbox&) = delete;
  ShapeHitbox& operator=(const ShapeHitbox&) = delete;

  [[nodiscard]] PolygonComponent& shape() const { return _shape; }
  [[nodiscard]] CollisionType collisionType() const { return _collisionType.value(); }
  // Counts from the next run.
  void setCollisionType(CollisionType type) { _collisionType.setValue(type); }
  [[nodiscard]] CollisionTypeNotifier& collisionTypeNotifier() { return _collisionType; }

  [[nodiscard]] const Aabb2& aabb();
  [[nodiscard]] bool isAabbValid() const { return _validAabb; }
  [[nodiscard]] const std::vector<ShapeHitbox*>& activeCollisions() const { return _activeCollisions; }
  [[nodiscard]] bool isCollidingWith(const ShapeHitbox& other) const;
  [[nodiscard]] CollisionDetection* collisionDetection() const { return _collisionDetection; }
  [[nodiscard]] const PositionComponent* hitboxParent() const { return _hitboxParent; }
  [[nodiscard]] bool hasBeenMounted() const { return _hitboxParent != nullptr; }

  // Fail for a hitbox that never mounted.
  void onCollisionStart(ShapeHitbox& other);
  void onCollisionEnd(ShapeHitbox& other);

 protected:
  void hitboxMount();
  void hitboxRemove();

 private:
  friend class CollisionDetection;
  void _onTransformChanged() { _validAabb = false; }
  void _recalculateAabb();

  PolygonComponent& _shape;
  CollisionTypeNotifier _collisionType;
  Aabb2 _aabb;
  bool _validAabb = false;
  std::vector<ShapeHitbox*> _activeCollisions;
  // The hitboxes whose active collisions hold this one: a hitbox that is freed
  // takes itself out of every such list.
  std::vector<ShapeHitbox*> _heldBy;
  CollisionDetection* _collisionDetection = nullptr;
  struct Listened {
    std::weak_ptr<Component> owner;
    Transform2D* transform;
  };
  std::vector<Listened> _listenables;
  const PositionComponent* _hitboxParent = nullptr;
};

class RectangleHitbox final : public RectangleComponent, public ShapeHitbox {
 public:
  explicit RectangleHitbox(Anchor anchor = Anchor::topLeft, Vector2 size = {});
  void onMount() override { hitboxMount(); }
  void onRemove() override { hitboxRemove(); }
};

// The collision ability of a world: every update runs detection over the
// hitboxes below it.
template <class Base>
class HasCollisionDetection : public Base, public CollisionDetectionHolder {
 public:
  using Base::Base;
  [[nodiscard]] CollisionDetection& collisionDetection() override { return _collisionDetection; }
  [[nodiscard]] StandardCollisionDetection& standardCollisionDetection() { return _collisionDetection; }
  void update(double dt) override {
    Base::update(dt);
    _collisionDetection.run();
  }

 private:
  StandardCollisionDetection _collisionDetection;
};

}  // namespace quill::engine
