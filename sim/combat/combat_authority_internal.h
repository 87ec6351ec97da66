#pragma once
// What the attack paths and the outgoing damage of combat share between
// their two files: the heavy missile's spell id (a rune hits as one) and the
// step that moves one list of events onto another.
#include <cstdint>
#include <iterator>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim::combat_authority_internal {

constexpr std::int64_t kHeavyMissileSpellId = 9002;

inline void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace quill::sim::combat_authority_internal
