#include "sim/protocol/messages_movement.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Movement, QUILL_INTENTS_MOVEMENT, QUILL_EVENTS_MOVEMENT)

}  // namespace quill::sim::wire
