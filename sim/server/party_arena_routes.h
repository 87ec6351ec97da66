#pragma once
// The facade's routes and tick step for parties and the arena: the six party
// intents, arena starts, the PvP switch (held on during a match), the match
// clock, the settling of an arena match its player leaves by a move, and the
// night reign's three intents and its step after the arena's.
namespace quill::sim {

class MutableWorldSim;

void installPartyAndArenaRoutes(MutableWorldSim& sim);

}  // namespace quill::sim
