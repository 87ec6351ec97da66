#pragma once
// Combat status, death and experience: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_STATUS(X)
#define QUILL_EVENTS_STATUS(X)

namespace quill::sim {}  // namespace quill::sim
