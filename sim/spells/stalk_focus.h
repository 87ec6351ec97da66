#pragma once
// The stalk focus's step: while stalking the bonus grows at three tiles from
// the mark; after stalking it lingers, then is gone.
#include "sim/combat/stalk_focus_state.h"

namespace quill::sim {

class HeadlessDungeonState;
class SpellRulePorts;

void tickStalkFocus(HeadlessActor& actor, HeadlessDungeonState& world, SpellRulePorts& ports, double dt);

}  // namespace quill::sim
