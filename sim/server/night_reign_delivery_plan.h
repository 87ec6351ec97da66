#pragma once
// Keeps a night reign run's traffic with the players it concerns: a run's
// status, waves and result go to its runner only, a quarter's markers to the
// players standing in that quarter, and the event floor's monster snapshots
// to the players on that floor (and other floors' snapshots to the others).
// Built once per batch of events, then asked per receiver, whose position is
// read when it is asked, not when the event arose.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

class NightReignDeliveryPlan {
 public:
  enum class Kind : std::uint8_t { actor, quadrant, onEventFloor, offEventFloor };
  struct Rule {
    Kind kind = Kind::actor;
    std::string actorId;         // for actor rules
    std::int64_t tierIndex = -1;  // for quadrant rules
    bool operator==(const Rule&) const = default;
  };

  // None when no event of the batch has a rule: the batch then goes out as it
  // is. The world is read again at each question, so it must outlive the plan.
  [[nodiscard]] static std::optional<NightReignDeliveryPlan> forBatch(const std::vector<SimEvent>& events,
                                                                      const HeadlessDungeonState& world);

  [[nodiscard]] bool allows(std::size_t index, std::string_view receiverActorId) const;
  // The rule of the event at index; none when it goes to everyone its audience names.
  [[nodiscard]] const std::optional<Rule>& ruleAt(std::size_t index) const;

  // The items (aligned with the batch's events) the receiver may get; a copy
  // is made only from the first refused item on.
  template <class T>
  [[nodiscard]] std::vector<T> filter(const std::vector<T>& items, std::string_view receiverActorId) const {
    std::vector<T> out;
    bool copying = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool allowed = allows(i, receiverActorId);
      if (!allowed && !copying) {
        out.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
        copying = true;
      } else if (allowed && copying) {
        out.push_back(items[i]);
      }
    }
    return copying ? out : items;
  }

  // The rule of a monster snapshot on the floor; anyoneOnEventFloor is asked
  // only for another floor than the event floor.
  template <class AnyoneOnEventFloor>
  [[nodiscard]] static std::optional<Rule> snapshotRule(std::int64_t floorId, AnyoneOnEventFloor&& anyoneOnEventFloor);
  [[nodiscard]] static bool anyoneOnEventFloor(const HeadlessDungeonState& world);

  // Whether a receiver standing where it stands now may get an event of this
  // rule; an actor rule without an actor id reaches nobody.
  [[nodiscard]] static bool ruleAllows(const Rule& rule, const HeadlessDungeonState& world,
                                       std::string_view receiverActorId);

 private:
  // anyoneOnEventFloor is asked only for another floor's snapshot, and the
  // world is scanned for it at most once a batch.
  template <class AnyoneOnEventFloor>
  [[nodiscard]] static std::optional<Rule> _ruleFor(const SimEvent& event, AnyoneOnEventFloor&& anyoneOnEventFloor);

  [[nodiscard]] static bool isEventFloor(std::int64_t floorId) noexcept;

  const HeadlessDungeonState* _world = nullptr;
  std::vector<std::optional<Rule>> _rules;
};

template <class AnyoneOnEventFloor>
std::optional<NightReignDeliveryPlan::Rule> NightReignDeliveryPlan::snapshotRule(
    std::int64_t floorId, AnyoneOnEventFloor&& anyoneOnEventFloor) {
  if (isEventFloor(floorId)) return Rule{Kind::onEventFloor};
  if (anyoneOnEventFloor()) return Rule{Kind::offEventFloor};
  return std::nullopt;
}

}  // namespace quill::sim
