#include "sim/protocol/messages_market.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(Market, QUILL_INTENTS_MARKET, QUILL_EVENTS_MARKET)

}  // namespace quill::sim::wire
