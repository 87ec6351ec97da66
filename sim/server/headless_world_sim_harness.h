#pragma once
// A world, its simulation facade and an event applier bound together, as a
// server shard runs them: every list of events the facade returns is written
// back into the world before it goes out.
#include <memory>
#include <vector>

#include "sim/server/mutable_world_sim.h"
#include "sim/world/headless_event_applier.h"

namespace quill::sim {

class HeadlessWorldSimHarness {
 public:
  explicit HeadlessWorldSimHarness(std::unique_ptr<HeadlessDungeonState> world);

  [[nodiscard]] HeadlessDungeonState& world() noexcept { return *_world; }
  [[nodiscard]] MutableWorldSim& sim() noexcept { return _sim; }

  [[nodiscard]] std::vector<SimEvent> submit(const SimIntent& intent);
  [[nodiscard]] std::vector<SimEvent> tick(double dt = 0.05);

 private:
  std::unique_ptr<HeadlessDungeonState> _world;
  MutableWorldSim _sim;
  HeadlessEventApplier _applier;
};

}  // namespace quill::sim
