/*
 * Decides which hitboxes of a world touch and tells both members of a pair when contact starts or
 * ends. A mounting hitbox registers with the nearest detection above it and listens to the
 * transforms that place it, so its cached box is rebuilt after a change. A run sorts the hitboxes
 * by left edge, sweeps them into candidate pairs, then tests boxes and outlines. The result is
 * compared with the active sets stored in the hitboxes, which turns a lasting overlap into one
 * start and one end.
 */
#include "engine/collisions/collision_detection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quill::engine {

void CollisionTypeNotifier::setValue(CollisionType type) {
  if (type == _value) return;
  // Stored before the listeners run, so they read the new type.
  _value = type;
  notifyListeners();
}

// ---- hitbox ----

RectangleHitbox::RectangleHitbox(Vector2 size, Anchor anchor) : RectangleComponent(size, anchor) {}

RectangleHitbox::~RectangleHitbox() {
  // The transforms listened to belong to ancestors, which may be gone by now:
  // a removal unregisters from them, a destroyed tree has nobody left to notify.
  if (_collisionDetection != nullptr) _collisionDetection->remove(*this);
}

const Aabb2& RectangleHitbox::aabb() {
  if (!_validAabb) _recalculateAabb();
  return _aabb;
}

void RectangleHitbox::_recalculateAabb() {
  const Vector2 s = absoluteScaledSize();
  // Even a hitbox of size 0 gets a box of some size.
  const double hx = static_cast<double>(s.x) / 2 + 1e-15;
  const double hy = static_cast<double>(s.y) / 2 + 1e-15;
  const double angle = absoluteAngle();
  const double c = std::abs(std::cos(angle));
  const double sn = std::abs(std::sin(angle));
  // Half extents of the rotated rectangle; the absolute cosine and sine keep them positive at any
  // angle. A 4 by 2 box turned 90 degrees has hx 2, hy 1, c 0 and sn 1, giving ex 1 and ey 2.
  const double ex = c * hx + sn * hy;
  const double ey = sn * hx + c * hy;
  _validAabb = true;
  const Vector2 centre = absoluteCenter();
  _aabb.min = Vector2{centre.x - ex, centre.y - ey};
  _aabb.max = Vector2{centre.x + ex, centre.y + ey};
}

void RectangleHitbox::onMount() {
  _hitboxParent = nullptr;
  for (Component* a = parent(); a != nullptr; a = a->parent()) {
    if (auto* pc = dynamic_cast<PositionComponent*>(a)) {
      _hitboxParent = pc;
      break;
    }
  }
  // Thrown before any listener or detection is registered, so a failed mount adds no registration.
  if (_hitboxParent == nullptr) throw std::logic_error("A ShapeHitbox needs a PositionComponent ancestor");
  // Drops earlier registrations, so that mounting again does not listen to a transform twice.
  _unlisten();
  _validAabb = false;
  // Starts at the hitbox itself, since its own transform moves the box as much as an ancestor's
  // does.
  for (Component* c = this; c != nullptr; c = c->parent()) {
    if (auto* pc = dynamic_cast<PositionComponent*>(c)) {
      pc->transform().addListener<&RectangleHitbox::_invalidateAabb>(this);
      _listenables.push_back(&pc->transform());
    }
  }
  for (Component* a = parent(); a != nullptr; a = a->parent()) {
    if (auto* world = dynamic_cast<HasCollisionDetection*>(a)) {
      _collisionDetection = &world->collisionDetection();
      _collisionDetection->add(*this);
      break;
    }
  }
}

void RectangleHitbox::_unlisten() {
  for (Transform2D* t : _listenables) t->removeListener<&RectangleHitbox::_invalidateAabb>(this);
  _listenables.clear();
}

// Leaves the active collisions alone: the next run ends them through its kept pairs. Clearing the
// pointer spares the destructor a second removal.
void RectangleHitbox::onRemove() {
  _unlisten();
  if (_collisionDetection != nullptr) {
    _collisionDetection->remove(*this);
    _collisionDetection = nullptr;
  }
}

void RectangleHitbox::onCollisionStart(RectangleHitbox& other) {
  if (_hitboxParent == nullptr) throw std::logic_error("A hitbox that never mounted cannot collide");
  // An override must still reach this insert, because run() reads the set to tell a new contact
  // from a lasting one; without it the start would be reported on each run.
  _activeCollisions.insert(&other);
}

void RectangleHitbox::onCollisionEnd(RectangleHitbox& other) {
  if (_hitboxParent == nullptr) throw std::logic_error("A hitbox that never mounted cannot collide");
  _activeCollisions.erase(&other);
}

// ---- broad phase ----

void Sweep::update() {
  for (RectangleHitbox* h : _items) (void)h->aabb();
  // Insertion sort: the list stays nearly sorted from frame to frame.
  for (std::size_t i = 1; i < _items.size(); ++i) {
    RectangleHitbox* h = _items[i];
    const float left = h->aabb().min.x;
    std::size_t j = i;
    // The strict comparison keeps equal left edges in their order. With edges 1, 5, 3 the 5 shifts
    // right and 3 lands in the second slot.
    while (j > 0 && _items[j - 1]->aabb().min.x > left) {
      _items[j] = _items[j - 1];
      --j;
    }
    _items[j] = h;
  }
}

const std::vector<CollisionProspect>& Sweep::query() {
  _active.clear();
  _potentials.clear();
  for (RectangleHitbox* h : _items) {
    const CollisionType type = h->collisionType();
    // Skipped before it can join the active list, so a hitbox turned inactive forms no pairs and
    // run() ends its old collisions.
    if (type == CollisionType::inactive) continue;
    if (_active.empty()) {
      _active.push_back(h);
      continue;
    }
    const float left = h->aabb().min.x;
    // Walks backwards, so an erase shifts just the entries already examined.
    for (std::size_t i = _active.size(); i-- > 0;) {
      RectangleHitbox* o = _active[i];
      // Left edges ascend, so a box that ends before this one begins cannot meet a later one
      // either. A box ending at 4 is still paired with one starting at 4, and dropped for one
      // starting at 5.
      if (o->aabb().max.x < left) {
        _active.erase(_active.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (type == CollisionType::active || o->collisionType() == CollisionType::active) {
        _potentials.push_back({h, o});
      }
    }
    _active.push_back(h);
  }
  return _potentials;
}

// ---- detection ----

CollisionDetection::~CollisionDetection() {
  // Hitboxes may outlive the detection; with the link cleared their destructors do not call into
  // it.
  for (RectangleHitbox* h : _broadphase.items()) h->_collisionDetection = nullptr;
}

void CollisionDetection::add(RectangleHitbox& hitbox) {
  _broadphase.items().push_back(&hitbox);
}

void CollisionDetection::remove(RectangleHitbox& hitbox) {
  auto& items = _broadphase.items();
  const auto it = std::find(items.begin(), items.end(), &hitbox);
  if (it != items.end()) items.erase(it);
}

void CollisionDetection::run() {
  _broadphase.update();
  const std::vector<CollisionProspect>& potentials = _broadphase.query();
  _keys.clear();
  for (const CollisionProspect& p : potentials) _keys.insert(p.key());

  for (const CollisionProspect& p : potentials) {
    RectangleHitbox& a = *p.a;
    RectangleHitbox& b = *p.b;
    if (a.hitboxParent() == nullptr || b.hitboxParent() == nullptr) {
      throw std::logic_error("A hitbox that never mounted cannot collide");
    }
    bool colliding = false;
    // Hitboxes under the same positioned ancestor do not collide with each other. The cheap box
    // test spares distant pairs the outline test.
    if (a.hitboxParent() != b.hitboxParent() && a.aabb().intersectsWithAabb2(b.aabb())) {
      colliding = !intersections(a, b).empty();
    }
    if (colliding) {
      if (!a.isCollidingWith(b)) {
        a.onCollisionStart(b);
        b.onCollisionStart(a);
      }
    } else if (a.isCollidingWith(b)) {
      a.onCollisionEnd(b);
      b.onCollisionEnd(a);
    }
  }

  // A pair that moved apart in x is missing from the sweep, and this record is what still
  // remembers it. The loop must come before the resize below, which can release the last reference
  // to a removed hitbox.
  for (const KeptProspect& kept : _lastPotentials) {
    const CollisionProspect p{kept.ha, kept.hb};
    if (_keys.contains(p.key())) continue;
    if (kept.ha->isCollidingWith(*kept.hb)) {
      kept.ha->onCollisionEnd(*kept.hb);
      kept.hb->onCollisionEnd(*kept.ha);
    }
  }

  // Copies of this run's pairs, reusing the slots of the last run's.
  _lastPotentials.resize(potentials.size());
  for (std::size_t i = 0; i < potentials.size(); ++i) {
    KeptProspect& kept = _lastPotentials[i];
    // Comparing addresses is enough: the kept reference holds the old hitbox alive, so no new one
    // can take its address. An unchanged slot skips the reference count.
    if (kept.ha != potentials[i].a) {
      kept.ha = potentials[i].a;
      kept.a = kept.ha->shared_from_this();
    }
    if (kept.hb != potentials[i].b) {
      kept.hb = potentials[i].b;
      kept.b = kept.hb->shared_from_this();
    }
  }
}

}  // namespace quill::engine
