#pragma once
// Instances and friend teleports: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_INSTANCE(X)
#define QUILL_EVENTS_INSTANCE(X)

namespace quill::sim {}  // namespace quill::sim
