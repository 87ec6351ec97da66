#include "sim/protocol/messages_instance.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Instance, QUILL_INTENTS_INSTANCE, QUILL_EVENTS_INSTANCE)

}  // namespace quill::sim::wire
