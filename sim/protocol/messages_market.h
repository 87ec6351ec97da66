#pragma once
// Marketplace, shop and player inspection: intents and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/shared_payloads.h"

#define QUILL_INTENTS_MARKET(X)
#define QUILL_EVENTS_MARKET(X)

namespace quill::sim {}  // namespace quill::sim
