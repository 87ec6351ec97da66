#pragma once
// What each player of a completed run takes home: the class's bonus
// experience, one item of its reward pool and, by its chance, a bonus gem.
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;

class DungeonCompletionRewardAuthority {
 public:
  // For each listed actor still in the world, in the event's order: the
  // bonus experience (counted like kill experience, by the hero's
  // multiplier and the world's rate), the item and gem rolled from the
  // world's random source, one `DungeonRewardGrantedEvent` unless the actor
  // gained nothing, then its equipment state when an item reached the bag.
  // A reward the bag cannot hold is laid at the hero's feet, reserved for
  // it, rather than lost. An unknown class rewards nothing.
  [[nodiscard]] static std::vector<SimEvent> grant(HeadlessDungeonState& world,
                                                   const InstanceCompletedEvent& completion);
};

}  // namespace quill::sim
