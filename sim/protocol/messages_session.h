#pragma once
// Session, presence and world notices: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_SESSION(X)
#define QUILL_EVENTS_SESSION(X)

namespace quill::sim {}  // namespace quill::sim
