#include "sim/protocol/messages_session.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Session, QUILL_INTENTS_SESSION, QUILL_EVENTS_SESSION)

}  // namespace quill::sim::wire
