#pragma once
// Quest, story and NPC: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_QUEST(X)
#define QUILL_EVENTS_QUEST(X)

namespace quill::sim {}  // namespace quill::sim
