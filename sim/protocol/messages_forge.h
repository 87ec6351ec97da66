#pragma once
// Forge, enhancement and salvage: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_FORGE(X)
#define QUILL_EVENTS_FORGE(X)

namespace quill::sim {}  // namespace quill::sim
