#include "sim/protocol/messages_party.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Party, QUILL_INTENTS_PARTY, QUILL_EVENTS_PARTY)

}  // namespace quill::sim::wire
