#pragma once
// Party, activity summon, arena and night reign: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_PARTY(X)
#define QUILL_EVENTS_PARTY(X)

namespace quill::sim {}  // namespace quill::sim
