#pragma once
// A co-op host's hold on a trade with a guest. The guest's save lives on the
// guest's machine, so the two sides of a trade are written by two programs
// one after the other. The host's save records the hold before the guest's
// sheet leaves the host, and keeps what the host received out of its bag
// until the guest's machine says it stored the traded sheet; a kill of
// either program in between then never leaves an item in both saves. A
// hold whose world ended before that word stays in the host's save until
// the guest joins this host again and names the trades its save holds:
// stored, the host gets what it received; not stored, it gets back what it
// gave. Settled goods reach the bag when the save next enters a world.
#include <cstdint>
#include <string>

#include "save/character_world_state.h"

namespace quill::client {

struct TradeHoldDelta {
  SheetJson received = SheetJson::array();  // item rows in the world's form
  std::int64_t receivedGold = 0;
  SheetJson given = SheetJson::array();
  std::int64_t givenGold = 0;

  [[nodiscard]] bool empty() const { return received.empty() && given.empty() && receivedGold == 0 && givenGold == 0; }
};

// What a trade moved into and out of one side's bag and purse, from its
// sheets (the world's form, rows keyed by item instance) before and after.
[[nodiscard]] TradeHoldDelta tradeHoldDelta(const SheetJson& before, const SheetJson& after);

// The sheet without what a hold received: the rows' counts taken off the
// same items, and the gold off the purse (never below nothing).
[[nodiscard]] SheetJson withoutReceived(SheetJson sheet, const SheetJson& received, std::int64_t receivedGold);

// The hold's record as the host's save keeps it.
[[nodiscard]] SheetJson tradeHoldRecord(const std::string& id, const std::string& guestCharacterId,
                                        const TradeHoldDelta& delta);
inline constexpr const char* kTradeHoldReceived = "received";
inline constexpr const char* kTradeHoldReturned = "returned";

// Puts the goods of the settled holds into the bag and purse and drops those
// holds; true when there was any.
bool applySettledTradeHolds(CharacterWorldState& world);

}  // namespace quill::client
