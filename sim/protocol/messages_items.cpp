#include "sim/protocol/messages_items.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Items, QUILL_INTENTS_ITEMS, QUILL_EVENTS_ITEMS)

}  // namespace quill::sim::wire
