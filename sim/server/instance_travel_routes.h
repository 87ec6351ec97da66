#pragma once
// The facade's routes and tick steps for instances and the jumps across the
// world: opening and closing instances, stones, ships, respawn and home,
// friend and party teleports; the completion cooldown and timer ticks.
namespace quill::sim {

class MutableWorldSim;

void installInstanceAndTravelRoutes(MutableWorldSim& sim);

}  // namespace quill::sim
