#include "sim/protocol/messages_combat.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Combat, QUILL_INTENTS_COMBAT, QUILL_EVENTS_COMBAT)

}  // namespace quill::sim::wire
