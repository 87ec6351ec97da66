#pragma once
// Stash and trade: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_STASH_TRADE(X)
#define QUILL_EVENTS_STASH_TRADE(X)

namespace quill::sim {}  // namespace quill::sim
