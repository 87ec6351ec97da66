#pragma once
// Boss chests and altars: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_ALTARS(X)
#define QUILL_EVENTS_ALTARS(X)

namespace quill::sim {}  // namespace quill::sim
