/*
 * Decides which receivers may get each event of a batch. Building the plan gives a rule to the
 * events that need one, stored under the event's index, and a batch without such events yields no
 * plan at all. Each receiver is then checked by index against those rules. The plan keeps a
 * pointer to the world and reads the receiver's floor and position at the time of the check, so
 * the world must outlive it.
 */
#include "sim/server/night_reign_delivery_plan.h"

#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// An empty result means the event is not restricted. The floor question is passed as a callable,
// so the actors need not be walked for events that never ask it.
template <class AnyoneOnEventFloor>
std::optional<NightReignDeliveryPlan::Rule> NightReignDeliveryPlan::_ruleFor(const SimEvent& event,
                                                                          AnyoneOnEventFloor&& anyoneOnEventFloor) {
  if (const auto* e = event.as<NightReignResultEvent>()) return Rule{Kind::actor, e->actorId};
  if (const auto* e = event.as<NightReignWaveIncomingEvent>()) return Rule{Kind::actor, e->actorId};
  if (const auto* e = event.as<NightReignRunEvent>()) return Rule{Kind::actor, e->actorId};
  if (const auto* e = event.as<NightReignEnlistmentEvent>()) return Rule{Kind::actor, e->actorId};
  if (const auto* e = event.as<NightReignMarkersEvent>()) return Rule{Kind::quadrant, {}, e->tierIndex};
  if (const auto* e = event.as<EntitySnapshotEvent>()) return snapshotRule(e->floorId, anyoneOnEventFloor);
  return std::nullopt;
}

bool NightReignDeliveryPlan::isEventFloor(std::int64_t floorId) noexcept {
  return NightReignRules::isEventFloor(floorId);
}

bool NightReignDeliveryPlan::anyoneOnEventFloor(const HeadlessDungeonState& world) {
  bool anyone = false;
  world.actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
    if (a != nullptr && NightReignRules::isEventFloor(a->floorId)) anyone = true;
  });
  return anyone;
}

std::optional<NightReignDeliveryPlan> NightReignDeliveryPlan::forBatch(const std::vector<SimEvent>& events,
                                                                       const HeadlessDungeonState& world) {
  // Filled on first use and then kept, so the actors are walked at most once per batch, however
  // many snapshots it holds.
  std::optional<bool> anyone;
  const auto anyoneThere = [&] {
    if (!anyone) anyone = anyoneOnEventFloor(world);
    return *anyone;
  };
  NightReignDeliveryPlan plan;
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::optional<Rule> rule = _ruleFor(events[i], anyoneThere);
    if (!rule) continue;
    // Sized to the whole batch at the first rule, so that rule indexes match event indexes; events
    // without a rule keep an empty slot.
    if (plan._rules.empty()) plan._rules.resize(events.size());
    plan._rules[i] = std::move(rule);
  }
  if (plan._rules.empty()) return std::nullopt;
  plan._world = &world;
  return plan;
}

const std::optional<NightReignDeliveryPlan::Rule>& NightReignDeliveryPlan::ruleAt(std::size_t index) const {
  // Static because the function returns a reference, which must stay valid for an index past the
  // end too.
  static const std::optional<Rule> kNone;
  return index < _rules.size() ? _rules[index] : kNone;
}

bool NightReignDeliveryPlan::allows(std::size_t index, std::string_view receiverActorId) const {
  const std::optional<Rule>& rule = ruleAt(index);
  // No rule means delivery to everyone, and an index outside the batch is treated the same way.
  return !rule || ruleAllows(*rule, *_world, receiverActorId);
}

bool NightReignDeliveryPlan::ruleAllows(const Rule& rule, const HeadlessDungeonState& world,
                                        std::string_view receiverActorId) {
  // Settled before the world lookup, so the receiver need not have an actor there. An event with
  // an empty actor id reaches nobody.
  if (rule.kind == Kind::actor) return !rule.actorId.empty() && rule.actorId == receiverActorId;
  const HeadlessActor* receiver = world.actorState(std::string(receiverActorId));
  const bool onFloor = receiver != nullptr && NightReignRules::isEventFloor(receiver->floorId);
  switch (rule.kind) {
    case Kind::quadrant: {
      if (!onFloor) return false;
      // The tile as the pixel position truncated, as the run's own rules place players.
      const auto tx = static_cast<std::int64_t>(receiver->x / 16), ty = static_cast<std::int64_t>(receiver->y / 16);
      // At x = 100 the tile is 6, since 100 / 16 = 6.25 loses its fraction.
      return NightReignRules::quadrantAt(tx, ty) == rule.tierIndex;
    }
    case Kind::onEventFloor:
      return onFloor;
    // A receiver with no actor in the world counts as off the event floor, so it passes here and
    // fails the two floor-bound rules.
    case Kind::offEventFloor:
      return !onFloor;
    case Kind::actor:
      break;
  }
  return false;
}

}  // namespace quill::sim
