#include "engine/collisions/collision_detection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quill::engine {

namespace {

bool pairLess(const HitboxPair& x, const HitboxPair& y) {
  const std::less<const ShapeHitbox*> less;
  if (x.low != y.low) return less(x.low, y.low);
  return less(x.high, y.high);
}

void eraseOne(std::vector<ShapeHitbox*>& list, const ShapeHitbox* h) {
  const auto it = std::find(list.begin(), list.end(), h);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- Sweep ----

void Sweep::remove(ShapeHitbox* hitbox) {
  const auto it = std::find(items.begin(), items.end(), hitbox);
  if (it != items.end()) items.erase(it);
}

void Sweep::update() {
  for (ShapeHitbox* h : items) (void)h->aabb();
  // Insertion sort: frame to frame the list is nearly sorted already.
  for (std::size_t i = 1; i < items.size(); ++i) {
    ShapeHitbox* h = items[i];
    const double key = h->aabb().minX;
    std::size_t j = i;
    while (j > 0 && items[j - 1]->aabb().minX > key) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = h;
  }
}

const std::vector<CollisionProspect*>& Sweep::query() {
  _active.clear();
  _potentials.clear();
  for (ShapeHitbox* h : items) {
    if (h->collisionType() == CollisionType::inactive) continue;
    if (_active.empty()) {
      _active.push_back(h);
      continue;
    }
    const double left = h->aabb().minX;
    for (std::size_t k = _active.size(); k-- > 0;) {
      ShapeHitbox* o = _active[k];
      if (o->aabb().maxX < left) {
        _active.erase(_active.begin() + static_cast<std::ptrdiff_t>(k));
        continue;
      }
      if (h->collisionType() == CollisionType::active || o->collisionType() == CollisionType::active) {
        if (_potentials.size() == _prospectPool.length()) _prospectPool.expand(h);
        CollisionProspect& p = _prospectPool[_potentials.size()];
        p.a = h;
        p.b = o;
        _potentials.push_back(&p);
      }
    }
    _active.push_back(h);
  }
  return _potentials;
}

// ---- CollisionDetection ----

CollisionDetection::~CollisionDetection() {
  // Hitboxes that outlive the detection must not reach back into it.
  for (ShapeHitbox* h : _broadphase.items) {
    if (h->_collisionDetection == this) h->_collisionDetection = nullptr;
  }
}

void CollisionDetection::add(ShapeHitbox& hitbox) {
  _broadphase.add(&hitbox);
  hitbox._collisionDetection = this;
}

void CollisionDetection::remove(ShapeHitbox& hitbox) {
  _broadphase.remove(&hitbox);
  if (hitbox._collisionDetection == this) hitbox._collisionDetection = nullptr;
}

void StandardCollisionDetection::run() {
  _broadphase.update();
  const std::vector<CollisionProspect*>& potentials = _broadphase.query();
  _lastPotentialCount = potentials.size();

  // The pairs of this run that were colliding when the run began; only such
  // pairs can end through the previous-run check below.
  _seenColliding.clear();
  for (const CollisionProspect* p : potentials) {
    ShapeHitbox& a = *p->a;
    ShapeHitbox& b = *p->b;
    if (!a.hasBeenMounted() || !b.hasBeenMounted()) {
      throw std::logic_error("Collision detection over a hitbox that was never mounted");
    }
    const bool wasColliding = a.isCollidingWith(b);
    if (wasColliding) _seenColliding.push_back(p->key());
    bool colliding = false;
    if (a.hitboxParent() != b.hitboxParent() && a.aabb().intersects(b.aabb())) {
      colliding = !intersections(a.shape(), b.shape()).empty();
    }
    if (colliding) {
      if (!wasColliding) {
        a.onCollisionStart(b);
        b.onCollisionStart(a);
      }
    } else if (wasColliding) {
      a.onCollisionEnd(b);
      b.onCollisionEnd(a);
    }
  }

  // Pairs of the previous run that the sweep no longer reports (apart in x,
  // inactive, or removed): a collision between them ends. Every collision of
  // the previous run is among its colliding pairs, so only those are kept.
  std::sort(_seenColliding.begin(), _seenColliding.end(), pairLess);
  for (const LastProspect& last : _lastPotentials) {
    if (std::binary_search(_seenColliding.begin(), _seenColliding.end(), HitboxPair(last.a, last.b), pairLess)) {
      continue;
    }
    const auto holdA = last.holdA.lock();
    const auto holdB = last.holdB.lock();
    if (!holdA || !holdB) continue;
    if (last.a->isCollidingWith(*last.b)) {
      last.a->onCollisionEnd(*last.b);
      last.b->onCollisionEnd(*last.a);
    }
  }

  _updateLastPotentials(potentials);
  _collisionsCompletedNotifier.notifyListeners();
}

void StandardCollisionDetection::_updateLastPotentials(const std::vector<CollisionProspect*>& potentials) {
  _lastPotentials.clear();
  for (const CollisionProspect* p : potentials) {
    if (!p->a->isCollidingWith(*p->b)) continue;
    _lastPotentials.push_back({p->a, p->b, p->a->shape().weak_from_this(), p->b->shape().weak_from_this()});
  }
}

// ---- ShapeHitbox ----

ShapeHitbox::~ShapeHitbox() {
  for (ShapeHitbox* holder : _heldBy) eraseOne(holder->_activeCollisions, this);
  for (ShapeHitbox* other : _activeCollisions) eraseOne(other->_heldBy, this);
  if (_collisionDetection != nullptr) _collisionDetection->remove(*this);
}

const Aabb2& ShapeHitbox::aabb() {
  if (!_validAabb) _recalculateAabb();
  return _aabb;
}

void ShapeHitbox::_recalculateAabb() {
  const Vector2 s = _shape.absoluteScaledSize();
  const double hx = s.x / 2.0 + 1e-15;
  const double hy = s.y / 2.0 + 1e-15;
  const double angle = _shape.absoluteAngle();
  _validAabb = true;
  const Vector2 c = _shape.absoluteCenter();
  const double cs = std::abs(std::cos(angle));
  const double sn = std::abs(std::sin(angle));
  const double ex = cs * hx + sn * hy;
  const double ey = sn * hx + cs * hy;
  _aabb = {c.x - ex, c.y - ey, c.x + ex, c.y + ey};
}

bool ShapeHitbox::isCollidingWith(const ShapeHitbox& other) const {
  return std::find(_activeCollisions.begin(), _activeCollisions.end(), &other) != _activeCollisions.end();
}

void ShapeHitbox::onCollisionStart(ShapeHitbox& other) {
  if (!hasBeenMounted()) throw std::logic_error("onCollisionStart on a hitbox that was never mounted");
  if (isCollidingWith(other)) return;
  _activeCollisions.push_back(&other);
  other._heldBy.push_back(this);
}

void ShapeHitbox::onCollisionEnd(ShapeHitbox& other) {
  if (!hasBeenMounted()) throw std::logic_error("onCollisionEnd on a hitbox that was never mounted");
  eraseOne(_activeCollisions, &other);
  eraseOne(other._heldBy, this);
}

void ShapeHitbox::hitboxMount() {
  _hitboxParent = _shape.findParent<PositionComponent>();
  if (_hitboxParent == nullptr) throw std::logic_error("A ShapeHitbox needs a PositionComponent ancestor");
  _listenables.clear();
  auto listen = [this](PositionComponent& pc) {
    pc.transform().addListener<&ShapeHitbox::_onTransformChanged>(this);
    _listenables.push_back({pc.weak_from_this(), &pc.transform()});
  };
  listen(_shape);
  for (Component* a = _shape.parent(); a != nullptr; a = a->parent()) {
    if (auto* pc = dynamic_cast<PositionComponent*>(a)) listen(*pc);
  }
  _validAabb = false;
  if (auto* holder = _shape.findParent<CollisionDetectionHolder>()) holder->collisionDetection().add(*this);
}

void ShapeHitbox::hitboxRemove() {
  for (const Listened& l : _listenables) {
    if (const auto owner = l.owner.lock()) l.transform->removeListener<&ShapeHitbox::_onTransformChanged>(this);
  }
  _listenables.clear();
  if (_collisionDetection != nullptr) _collisionDetection->remove(*this);
}

RectangleHitbox::RectangleHitbox(Anchor anchor, Vector2 size)
    : RectangleComponent(anchor, size), ShapeHitbox(static_cast<PolygonComponent&>(*this)) {}

}  // namespace quill::engine
