#include "sim/protocol/messages_stash_trade.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

QUILL_WIRE_FAMILY(StashTrade, QUILL_INTENTS_STASH_TRADE, QUILL_EVENTS_STASH_TRADE)

}  // namespace quill::sim::wire
