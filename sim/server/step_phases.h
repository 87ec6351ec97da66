#pragma once

namespace quill::sim {

// The processor time of one step's phases on the loop's thread, in
// milliseconds: where a slow step went.
struct StepPhases {
  float world = 0;         // the world's own step
  float deliver = 0;       // its events to their receivers
  float views = 0;         // who sees whom, and the monsters newly in view
  float housekeeping = 0;  // combat-state coalescing, grace, inactivity
  float flush = 0;         // the held walks and poses let out, the batches written
  // The players who moved, those of them who did more than walk a tile
  // (each read against every player near where it was and where it is),
  // and the pairs of players read for who sees whom.
  float stepped = 0, jumped = 0, pairsRead = 0;
  StepPhases& operator+=(const StepPhases& o) {
    world += o.world, deliver += o.deliver, views += o.views, housekeeping += o.housekeeping, flush += o.flush;
    stepped += o.stepped, jumped += o.jumped, pairsRead += o.pairsRead;
    return *this;
  }
};

}  // namespace quill::sim
