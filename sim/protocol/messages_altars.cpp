#include "sim/protocol/messages_altars.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Altars, QUILL_INTENTS_ALTARS, QUILL_EVENTS_ALTARS)

}  // namespace quill::sim::wire
