#pragma once
// The client's registry of the actors it shows on the viewed floor: the hero,
// monsters and NPCs. It owns them; everything else holds a CreatureHandle,
// which knows when its creature is gone, so no target, projectile or effect
// can reach a creature after the manager dropped it. The manager files each
// actor in the spatial index as it moves, keeps the numbers of actors that
// died or left (detached numbers rise where the actor was), and tells its
// listeners when actors come and go, so the stage can add and remove their
// sprites.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/game/creatures/actor_spatial_index.h"
#include "components/game/creatures/creature.h"
#include "components/game/effects/combat_fx_layer.h"

namespace quill::client {

// A reference to a creature that can tell it is gone.
class CreatureHandle {
 public:
  CreatureHandle() = default;
  explicit CreatureHandle(const std::shared_ptr<Creature>& c) : _ref(c), _netId(c ? c->netId() : 0) {}
  // The creature while the manager holds it and it lives, else null.
  [[nodiscard]] Creature* get() const;
  // The creature while the manager holds it, dying or not.
  [[nodiscard]] std::shared_ptr<Creature> lock() const { return _ref.lock(); }
  [[nodiscard]] bool expired() const { return _ref.expired(); }
  [[nodiscard]] std::int64_t netId() const { return _netId; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::weak_ptr<Creature> _ref;
  std::int64_t _netId = 0;
};

class CreatureManager {
 public:
  using Ptr = std::shared_ptr<Creature>;
  using Listener = std::function<void(const Ptr&)>;
  // Bounds on what a stream of events can make the manager keep.
  static constexpr std::size_t kMaxDetachedHuds = 64;
  static constexpr std::size_t kMaxRememberedOrigins = 256;

  void onAdded(Listener listener) { _added.push_back(std::move(listener)); }
  void onRemoved(Listener listener) { _removed.push_back(std::move(listener)); }
  // Once per death, as a creature begins to die: killed by the world's word
  // or reported dead by a snapshot.
  void onDeathBegun(Listener listener) { _dying.push_back(std::move(listener)); }

  // Registers a creature, or updates the one with that net id.
  Ptr upsert(const CreatureSnapshot& snapshot);
  // Makes the creatures of one kind match the authority's list: new ones are
  // added, known ones follow their snapshot, and those no longer listed die
  // (when the list says so) or leave.
  void syncKind(CreatureKind kind, const std::vector<CreatureSnapshot>& snapshots);
  // Drops a creature at once; its numbers stay on screen, detached.
  void remove(std::int64_t netId);
  // Drops everything but the hero (a floor change).
  void clearKeepHero();
  void update(double dt);

  void markKilled(std::int64_t netId);
  // Shows a number on the creature, or where it last stood when it is gone.
  void presentDamage(std::int64_t netId, std::int64_t amount, std::string_view element, bool crit);
  // A heal on a creature shown: its green number, and the heal's sparks
  // through addFx.
  void presentHeal(std::int64_t netId, std::int64_t amount);
  // A hit the world reports while a shot is still on its way to it shows
  // when the shot lands: while a creature's hits are held, its numbers and
  // splashes wait, to be taken for the shot's landing.
  struct HeldHit {
    std::int64_t amount = 0;
    std::string element;
    bool crit = false;
  };
  static constexpr std::size_t kMaxHeldHits = 8;
  void holdHits(std::int64_t netId);
  // What was held for the creature since; its hits are no longer held.
  [[nodiscard]] std::vector<HeldHit> takeHeldHits(std::int64_t netId);

  [[nodiscard]] Creature* find(std::int64_t netId) const;
  [[nodiscard]] CreatureHandle handle(std::int64_t netId) const;
  [[nodiscard]] const std::vector<Ptr>& creatures() const { return _order; }
  [[nodiscard]] std::size_t size() const { return _order.size(); }
  // Living creatures within `radius` pixels of `center` (Euclidean, between
  // top-left corners), nearest first, ties by registration order.
  [[nodiscard]] std::vector<Creature*> getCreaturesNear(engine::Vector2 center, double radius) const;
  [[nodiscard]] const ActorSpatialIndex& spatialIndex() const { return _index; }
  [[nodiscard]] const std::deque<DetachedDamageHud>& detachedHuds() const { return _detached; }
  [[nodiscard]] std::optional<engine::Vector2> lastHudOrigin(std::int64_t netId) const;

  // Where the effects handed to the manager are drawn; the world root binds
  // them as it sets the world up.
  struct FxHosts {
    // The floor the view shows; none while no floor is shown.
    std::function<std::optional<std::int64_t>()> viewFloorId;
    // The floors below seen through holes of the viewed floor.
    std::function<std::vector<std::int64_t>()> lowerGhostFloorIds;
    // Puts an effect under the ghost layer's host of a floor seen below;
    // false when it was not taken.
    std::function<bool(std::int64_t floorId, std::shared_ptr<engine::Component> effect)> addGhostFloorFx;
    // The effects the ghost layer holds for the floors seen below.
    std::function<void(std::vector<std::shared_ptr<engine::Component>>& out)> ghostFxChildren;
    // The ground of the viewed floor, drawn under the creatures, and the
    // stage they stand on: the manager's own places for effects.
    std::weak_ptr<engine::Component> ground;
    std::weak_ptr<engine::Component> stage;
  };
  void setFxHosts(FxHosts hosts) { _fx = std::move(hosts); }
  void setCombatFxLayer(const std::shared_ptr<CombatFxLayer>& layer) { _combatFx = layer; }
  // Puts an effect where it is drawn, by its floor (`floorId`, else the
  // floor of the runFxOnFloor around the call, else the floor of a lasting
  // ground effect, else unknown): a ground effect not
  // meant for a floor below lies on the ground under the creatures; an
  // effect of a floor seen below goes to that floor's ghost host; any other
  // to the combat effect layer while it is mounted, else onto the stage.
  // False when no place took it (each keeps a bounded number).
  bool addFx(std::shared_ptr<engine::Component> effect, std::optional<std::int64_t> floorId = std::nullopt);
  // Runs `action` with every effect it adds without a floor of its own
  // counted as `floorId`'s: a cast played for a floor seen below puts what
  // it adds in that floor's ghost host. The floor before is back
  // afterwards, also when `action` throws.
  template <typename Action>
  void runFxOnFloor(std::int64_t floorId, Action&& action) {
    struct Restore {
      std::optional<std::int64_t>& slot;
      std::optional<std::int64_t> before;
      ~Restore() { slot = before; }
    } restore{_fxFloorOverride, _fxFloorOverride};
    _fxFloorOverride = floorId;
    std::forward<Action>(action)();
  }
  // Whether effects of a floor are shown at all: those of the floor shown
  // and of the floors seen below it; every floor's while none is shown.
  [[nodiscard]] bool shouldPresentFxOnFloor(std::int64_t floorId) const;
  // After a change of the viewed floor: each lasting ground effect of the
  // floor now shown goes back on the ground under the creatures, and each
  // of a floor now seen below to that floor's ghost host; others stay.
  void rehomePersistentGroundFx();

 private:
  [[nodiscard]] bool isGhostPresentationFloor(std::int64_t floorId) const;
  void detachNumbers(Creature& c);
  void rememberOrigin(std::int64_t netId, engine::Vector2 origin);
  void erase(std::size_t index);
  void presentDetached(engine::Vector2 origin, DamageAnimation number);
  void tellDeathBegun(const Ptr& c);

  std::vector<Ptr> _order;
  std::unordered_map<std::int64_t, Ptr> _byId;
  ActorSpatialIndex _index;
  std::deque<DetachedDamageHud> _detached;
  std::unordered_map<std::int64_t, engine::Vector2> _lastOrigins;
  std::deque<std::int64_t> _originOrder;
  std::vector<Listener> _added;
  std::vector<Listener> _removed;
  std::vector<Listener> _dying;
  std::unordered_map<std::int64_t, std::vector<HeldHit>> _held;
  FxHosts _fx;
  std::weak_ptr<CombatFxLayer> _combatFx;
  // The floor effects added now count as: runFxOnFloor's, none outside it.
  std::optional<std::int64_t> _fxFloorOverride;
};

}  // namespace quill::client
