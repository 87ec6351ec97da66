#include "components/game/creatures/creature_manager.h"

#include <algorithm>
#include <unordered_set>

#include "components/game/effects/body_spark_bursts.h"
#include "sim/map/floor_stacks.h"
#include "sim/monsters/monster_presentation.h"

namespace quill::client {
namespace {

const engine::Vector2 kActorSize(kTileSize, kTileSize);

bool sameOrigin(engine::Vector2 a, engine::Vector2 b) {
  const engine::Vector2 d = a - b;
  return d.x * d.x + d.y * d.y < 0.01;
}

}  // namespace

Creature* CreatureHandle::get() const {
  const auto c = _ref.lock();
  // The manager holds the other reference, so the pointer stays valid while
  // the caller uses it within the frame.
  return c != nullptr && c->alive() ? c.get() : nullptr;
}

CreatureManager::Ptr CreatureManager::upsert(const CreatureSnapshot& snapshot) {
  if (const auto it = _byId.find(snapshot.netId); it != _byId.end()) {
    const Ptr c = it->second;
    const bool wasAlive = c->alive();
    c->applySnapshot(snapshot);
    _index.update(snapshot.netId, c->position(), kActorSize);
    if (wasAlive && !c->alive()) tellDeathBegun(c);
    return c;
  }
  auto c = std::make_shared<Creature>(snapshot);
  _order.push_back(c);
  _byId.emplace(snapshot.netId, c);
  _index.update(snapshot.netId, c->position(), kActorSize);
  // Listeners may register or remove creatures themselves: they get a copy.
  const auto listeners = _added;
  for (const Listener& l : listeners) l(c);
  return c;
}

void CreatureManager::syncKind(CreatureKind kind, const std::vector<CreatureSnapshot>& snapshots) {
  std::unordered_set<std::int64_t> listed;
  listed.reserve(snapshots.size());
  for (const CreatureSnapshot& s : snapshots) {
    listed.insert(s.netId);
    const auto known = _byId.find(s.netId);
    if (s.kind == CreatureKind::monster) {
      // The monsters listed are those of the floor shown.
      const Creature* held = known != _byId.end() ? known->second.get() : nullptr;
      switch (sim::monsterVisualReconcileAction(held != nullptr, held != nullptr && !held->alive(),
                                                held != nullptr && held->finishedDying(), s.alive, true)) {
        case sim::MonsterVisualReconcileAction::skip:
          continue;
        case sim::MonsterVisualReconcileAction::removeAndSkip:
          remove(s.netId);
          continue;
        case sim::MonsterVisualReconcileAction::replace:
          remove(s.netId);
          break;
        case sim::MonsterVisualReconcileAction::reuse:
          // A fall that is playing keeps its place: a stale listing, or the
          // same id risen elsewhere, does not drag the body away.
          if (!held->alive()) continue;
          break;
        case sim::MonsterVisualReconcileAction::create:
          break;
      }
      (void)upsert(s);
      continue;
    }
    if (known != _byId.end() && !known->second->alive()) {
      // A fallen player lies until the world raises it; another creature
      // that is fading out stays dead even if a stale snapshot still lists
      // it alive.
      if (s.kind != CreatureKind::remotePlayer || !s.alive) continue;
      known->second->revive(s.hp, s.maxHp);
      known->second->snapTo(engine::Vector2(s.x, s.y));
    }
    (void)upsert(s);
  }
  // Iterate over a copy of the ids: removal changes the registry. A fallen
  // player the world no longer holds goes too; a monster fades out.
  std::vector<std::int64_t> gone;
  for (const Ptr& c : _order) {
    if (c->kind() == kind && (c->alive() || kind == CreatureKind::remotePlayer) && !listed.contains(c->netId())) {
      gone.push_back(c->netId());
    }
  }
  for (const std::int64_t id : gone) remove(id);
}

void CreatureManager::markKilled(std::int64_t netId) {
  Creature* c = find(netId);
  // A death already begun plays out on its own time: nothing is left to do.
  if (c == nullptr ||
      sim::lethalMonsterDeathAction(!c->alive(), c->finishedDying()) != sim::LethalMonsterDeathAction::beginDeath) {
    return;
  }
  c->beginDeath();
  detachNumbers(*c);
  if (const auto it = _byId.find(netId); it != _byId.end()) tellDeathBegun(it->second);
}

void CreatureManager::tellDeathBegun(const Ptr& c) {
  const auto listeners = _dying;
  for (const Listener& l : listeners) l(c);
}

void CreatureManager::detachNumbers(Creature& c) {
  rememberOrigin(c.netId(), c.position());
  if (c.numbers().empty()) return;
  _detached.push_back(DetachedDamageHud::takeFrom(c.position(), c.numbers()));
  while (_detached.size() > kMaxDetachedHuds) _detached.pop_front();
}

void CreatureManager::rememberOrigin(std::int64_t netId, engine::Vector2 origin) {
  if (!_lastOrigins.contains(netId)) _originOrder.push_back(netId);
  _lastOrigins[netId] = origin;
  // The oldest origins go first: numbers for a creature that left long ago
  // are not worth keeping memory for.
  while (_originOrder.size() > kMaxRememberedOrigins) {
    _lastOrigins.erase(_originOrder.front());
    _originOrder.pop_front();
  }
}

std::optional<engine::Vector2> CreatureManager::lastHudOrigin(std::int64_t netId) const {
  const auto it = _lastOrigins.find(netId);
  if (it == _lastOrigins.end()) return std::nullopt;
  return it->second;
}

void CreatureManager::remove(std::int64_t netId) {
  const auto it = std::find_if(_order.begin(), _order.end(), [&](const Ptr& c) { return c->netId() == netId; });
  if (it == _order.end()) return;
  erase(static_cast<std::size_t>(it - _order.begin()));
}

void CreatureManager::erase(std::size_t index) {
  Ptr c = _order[index];
  detachNumbers(*c);
  _order.erase(_order.begin() + static_cast<std::ptrdiff_t>(index));
  _byId.erase(c->netId());
  _index.remove(c->netId());
  const auto listeners = _removed;
  for (const Listener& l : listeners) l(c);
}

void CreatureManager::clearKeepHero() {
  _held.clear();
  for (std::size_t i = _order.size(); i-- > 0;) {
    if (_order[i]->kind() != CreatureKind::hero) erase(i);
  }
  _detached.clear();
}

void CreatureManager::update(double dt) {
  // A creature's update may not change the registry, but listeners on
  // removal might: walk by index and re-check the size.
  for (std::size_t i = 0; i < _order.size(); ++i) {
    Creature& c = *_order[i];
    c.update(dt);
    _index.update(c.netId(), c.position(), kActorSize);
  }
  for (std::size_t i = _order.size(); i-- > 0;) {
    // The hero and the other players lie where they fell until they rise.
    if (i < _order.size() && _order[i]->finishedDying() && _order[i]->kind() != CreatureKind::hero &&
        _order[i]->kind() != CreatureKind::remotePlayer) {
      erase(i);
    }
  }
  for (DetachedDamageHud& hud : _detached) hud.numbers.update(dt);
  std::erase_if(_detached, [](const DetachedDamageHud& h) { return h.numbers.empty(); });
}

void CreatureManager::presentDetached(engine::Vector2 origin, DamageAnimation number) {
  for (DetachedDamageHud& hud : _detached) {
    if (sameOrigin(hud.origin, origin)) {
      hud.numbers.add(DamageAnimation::make(number.value, hud.numbers.stackIndex(),
                                            {.colorOverride = number.color,
                                             .crit = number.crit,
                                             .element = number.element,
                                             .prefix = number.prefix,
                                             .label = number.label}));
      return;
    }
  }
  _detached.push_back(DetachedDamageHud{origin, {}});
  _detached.back().numbers.add(std::move(number));
  while (_detached.size() > kMaxDetachedHuds) _detached.pop_front();
}

void CreatureManager::holdHits(std::int64_t netId) {
  (void)_held.try_emplace(netId);
}

std::vector<CreatureManager::HeldHit> CreatureManager::takeHeldHits(std::int64_t netId) {
  const auto it = _held.find(netId);
  if (it == _held.end()) return {};
  std::vector<HeldHit> hits = std::move(it->second);
  _held.erase(it);
  return hits;
}

void CreatureManager::presentDamage(std::int64_t netId, std::int64_t amount, std::string_view element, bool crit) {
  if (amount <= 0) return;
  if (const auto held = _held.find(netId); held != _held.end()) {
    // A shot carries one strike; a flood of reports keeps only the first few.
    if (held->second.size() < kMaxHeldHits) held->second.push_back({amount, std::string(element), crit});
    return;
  }
  const DamageAnimation::Options look{.crit = crit, .element = damageElementFromName(element)};
  if (Creature* c = find(netId); c != nullptr && c->alive()) {
    c->showHit(DamageAnimation::make(amount, c->numbers().stackIndex(), look));
    return;
  }
  if (const auto origin = lastHudOrigin(netId)) presentDetached(*origin, DamageAnimation::make(amount, 0, look));
}

void CreatureManager::presentHeal(std::int64_t netId, std::int64_t amount) {
  Creature* c = find(netId);
  if (amount <= 0 || c == nullptr || !c->alive()) return;
  c->numbers().add(DamageAnimation::heal(amount, c->numbers().stackIndex()));
  (void)addFx(std::make_shared<ExuraEffect>(handle(netId)));
}

bool CreatureManager::isGhostPresentationFloor(std::int64_t floorId) const {
  const std::optional<std::int64_t> view = _fx.viewFloorId ? _fx.viewFloorId() : std::nullopt;
  if (!view || !_fx.lowerGhostFloorIds) return false;
  return sim::FloorStacks::isLowerFloorGhostFloor(_fx.lowerGhostFloorIds(), floorId, *view);
}

bool CreatureManager::shouldPresentFxOnFloor(std::int64_t floorId) const {
  const std::optional<std::int64_t> view = _fx.viewFloorId ? _fx.viewFloorId() : std::nullopt;
  return !view || floorId == *view || isGhostPresentationFloor(floorId);
}

bool CreatureManager::addFx(std::shared_ptr<engine::Component> effect, std::optional<std::int64_t> floorId) {
  if (effect == nullptr) return false;
  const auto* lasting = dynamic_cast<const PersistentGroundFx*>(effect.get());
  if (!floorId) floorId = _fxFloorOverride;
  if (!floorId && lasting != nullptr) floorId = lasting->groundFloorId();
  const bool below = floorId && isGhostPresentationFloor(*floorId);
  // On the ground of the floor shown, among the creatures that cover it.
  if (!below && dynamic_cast<const UnderCreatureFx*>(effect.get()) != nullptr) {
    const auto ground = _fx.ground.lock();
    return ground != nullptr && addBoundedEffect(*ground, std::move(effect), CombatFxLayer::kMostEffects);
  }
  if (below && _fx.addGhostFloorFx) return _fx.addGhostFloorFx(*floorId, std::move(effect));
  // Mounted: in the world's tree (a tree drawn off screen is never mounted
  // into a game, and draws all the same).
  if (const auto layer = _combatFx.lock(); layer != nullptr && layer->parent() != nullptr) {
    return addBoundedEffect(*layer, std::move(effect), CombatFxLayer::kMostEffects);
  }
  const auto stage = _fx.stage.lock();
  return stage != nullptr && addBoundedEffect(*stage, std::move(effect), CombatFxLayer::kMostEffects);
}

void CreatureManager::rehomePersistentGroundFx() {
  const std::optional<std::int64_t> view = _fx.viewFloorId ? _fx.viewFloorId() : std::nullopt;
  if (!view) return;
  const auto ground = _fx.ground.lock();
  std::vector<std::shared_ptr<engine::Component>> held;
  const auto collect = [&held](const engine::Component* host) {
    if (host == nullptr) return;
    if (const engine::ComponentSet* children = host->childrenOrNull()) {
      for (std::size_t i = 0; i < children->size(); ++i) held.push_back(children->at(i));
    }
  };
  collect(ground.get());
  collect(_fx.stage.lock().get());
  collect(_combatFx.lock().get());
  if (_fx.ghostFxChildren) _fx.ghostFxChildren(held);
  for (const std::shared_ptr<engine::Component>& e : held) {
    const auto* lasting = dynamic_cast<const PersistentGroundFx*>(e.get());
    if (lasting == nullptr) continue;
    const std::int64_t floor = lasting->groundFloorId();
    if (floor == *view) {
      // Adding it moves it from where it was.
      if (ground != nullptr && e->parent() != ground.get()) (void)ground->add(e);
    } else if (isGhostPresentationFloor(floor) && _fx.addGhostFloorFx) {
      (void)_fx.addGhostFloorFx(floor, e);
    }
  }
}

Creature* CreatureManager::find(std::int64_t netId) const {
  const auto it = _byId.find(netId);
  return it == _byId.end() ? nullptr : it->second.get();
}

CreatureHandle CreatureManager::handle(std::int64_t netId) const {
  const auto it = _byId.find(netId);
  return it == _byId.end() ? CreatureHandle() : CreatureHandle(it->second);
}

std::vector<Creature*> CreatureManager::getCreaturesNear(engine::Vector2 center, double radius) const {
  struct Hit {
    double d2;
    std::size_t order;
    Creature* c;
  };
  std::vector<Hit> hits;
  const engine::Rect box = engine::Rect::fromLTRB(center.x - radius, center.y - radius, center.x + radius + kTileSize,
                                                  center.y + radius + kTileSize);
  std::unordered_map<std::int64_t, std::size_t> rank;
  for (std::size_t i = 0; i < _order.size(); ++i) rank.emplace(_order[i]->netId(), i);
  _index.forEachIn(box, [&](std::int64_t id) {
    Creature* c = find(id);
    if (c != nullptr && c->alive()) {
      const engine::Vector2 d = c->position() - center;
      const double d2 = d.x * d.x + d.y * d.y;
      if (d2 <= radius * radius) hits.push_back({d2, rank[id], c});
    }
    return true;
  });
  std::sort(hits.begin(), hits.end(),
            [](const Hit& a, const Hit& b) { return a.d2 != b.d2 ? a.d2 < b.d2 : a.order < b.order; });
  std::vector<Creature*> out;
  out.reserve(hits.size());
  for (const Hit& h : hits) out.push_back(h.c);
  return out;
}

}  // namespace quill::client
