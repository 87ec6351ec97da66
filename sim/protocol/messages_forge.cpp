#include "sim/protocol/messages_forge.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Forge, QUILL_INTENTS_FORGE, QUILL_EVENTS_FORGE)

}  // namespace quill::sim::wire
