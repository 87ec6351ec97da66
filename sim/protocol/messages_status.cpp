#include "sim/protocol/messages_status.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Status, QUILL_INTENTS_STATUS, QUILL_EVENTS_STATUS)

}  // namespace quill::sim::wire
