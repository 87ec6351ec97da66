#pragma once
// Movement and travel: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_MOVEMENT(X)
#define QUILL_EVENTS_MOVEMENT(X)

namespace quill::sim {}  // namespace quill::sim
