/*
 * Chains the family lists into one list of intents and one of events, so that a macro passed as X
 * is applied to each record with its tag. It also declares one registration function per family,
 * each filling the WireTables it is handed. A new family needs its include, a line in both lists
 * and its declaration here.
 */
#pragma once
// The closed vocabularies of the simulation: every intent and event, family
// by family. Each family header lists its messages as X(Record, "tag").

#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_status.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_instance.h"

// The last entry also ends in a backslash, so the blank line below it is part of the macro. Keep
// it blank: without it the next #define would be swallowed into this list.
#define QUILL_SIM_INTENTS(X) \
  QUILL_INTENTS_PROGRESSION(X) \
  QUILL_INTENTS_SESSION(X) \
  QUILL_INTENTS_MOVEMENT(X) \
  QUILL_INTENTS_ITEMS(X) \
  QUILL_INTENTS_ALTARS(X) \
  QUILL_INTENTS_COMBAT(X) \
  QUILL_INTENTS_FORGE(X) \
  QUILL_INTENTS_STATUS(X) \
  QUILL_INTENTS_STASH_TRADE(X) \
  QUILL_INTENTS_MARKET(X) \
  QUILL_INTENTS_PARTY(X) \
  QUILL_INTENTS_QUEST(X) \
  QUILL_INTENTS_INSTANCE(X) \

#define QUILL_SIM_EVENTS(X) \
  QUILL_EVENTS_PROGRESSION(X) \
  QUILL_EVENTS_SESSION(X) \
  QUILL_EVENTS_MOVEMENT(X) \
  QUILL_EVENTS_ITEMS(X) \
  QUILL_EVENTS_ALTARS(X) \
  QUILL_EVENTS_COMBAT(X) \
  QUILL_EVENTS_FORGE(X) \
  QUILL_EVENTS_STATUS(X) \
  QUILL_EVENTS_STASH_TRADE(X) \
  QUILL_EVENTS_MARKET(X) \
  QUILL_EVENTS_PARTY(X) \
  QUILL_EVENTS_QUEST(X) \
  QUILL_EVENTS_INSTANCE(X) \

namespace quill::sim::wire {
// Declared only by name, which is enough for functions that take it by reference.
struct WireTables;
void registerProgressionWire(WireTables& tables);
void registerSessionWire(WireTables& tables);
void registerMovementWire(WireTables& tables);
void registerItemsWire(WireTables& tables);
void registerAltarsWire(WireTables& tables);
void registerCombatWire(WireTables& tables);
void registerForgeWire(WireTables& tables);
void registerStatusWire(WireTables& tables);
void registerStashTradeWire(WireTables& tables);
void registerMarketWire(WireTables& tables);
void registerPartyWire(WireTables& tables);
void registerQuestWire(WireTables& tables);
void registerInstanceWire(WireTables& tables);
}  // namespace quill::sim::wire
