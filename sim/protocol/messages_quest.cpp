#include "sim/protocol/messages_quest.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Quest, QUILL_INTENTS_QUEST, QUILL_EVENTS_QUEST)

}  // namespace quill::sim::wire
