#pragma once
// Combat and spells: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_COMBAT(X)
#define QUILL_EVENTS_COMBAT(X)

namespace quill::sim {}  // namespace quill::sim
