#pragma once
// Items, loot and equipment: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_ITEMS(X)
#define QUILL_EVENTS_ITEMS(X)

namespace quill::sim {}  // namespace quill::sim
