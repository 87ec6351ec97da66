#pragma once
// The night reign's hold on a player's gold, kept in the player's own sheet:
// the fee of an enlistment still waiting for its start, and a refund owed.
// The fee leaves the purse in the world, so it is stored in the same sheet
// write as the purse it left: a restart, a kill or a move to another server
// then finds either both or neither, and the fee is never lost with the
// world's memory of the enlistment.
#include <string>

#include "sim/protocol/wire_json.h"

namespace quill::sim {

class HeadlessDungeonState;

class NightReignClaims {
 public:
  // Writes "nightReign" into the sheet as the world holds the actor's claim
  // now, or removes it when there is none.
  static void writeInto(const HeadlessDungeonState& world, const std::string& actorId, wire::Json& sheet);
  // A joining actor's stored claim back into a world that has forgotten it
  // (a world that still holds a claim for the actor keeps its own): an
  // enlistment whose start is still ahead is held again, one whose start
  // passed meanwhile is owed back with any refund stored, and the world pays
  // what is owed once the player is ready.
  static void restoreFrom(HeadlessDungeonState& world, const std::string& actorId, const wire::Json& sheet);
};

}  // namespace quill::sim
